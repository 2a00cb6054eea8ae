// Reopening a session file. The archive comes from outside: member names
// must be plain names inside the unpacked folder, sample bounds and sizes
// are checked against the data, graph files that could make gnuplot run
// programs are refused, and the settings file may only hold "set" lines.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "session_xml.h"
#include "filelists.h"
#include "gui_utils.h"
#include "session.h"
#include "graph_page.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "iconview.h"
#include "menustate.h"
#include "session_objects.h"
#include "model_table.h"
#include "sikvo.h"

namespace {

// What the reader collects from "session.xml" before it applies it.
struct open_state {
    std::string dir;           // the unpacked folder, full path
    std::string datname;       // data member, "" for none
    std::string datapath;      // the data file read for it
    int t1 = 0, t2 = -1;
    bool have_sample = false;
    char *mask = nullptr;
    char *restriction = nullptr;
    unsigned long long seed = 0;  // resampled data: the seed and size
    int resample_n = 0;
    int failed = 0;
    std::string problems;      // one line per object not rebuilt
    std::vector<std::pair<session_graph *, int>> graphs; // record, position k
    std::vector<session_graph *> inpage;                 // graphs on the graph page

    ~open_state()
    {
        free(mask);
        free(restriction);
    }
    void fail(const std::string &what)
    {
        failed++;
        problems += what + "\n";
    }
};

struct xml_doc {
    xmlDocPtr doc = nullptr;
    ~xml_doc()
    {
        if (doc != nullptr) xmlFreeDoc(doc);
    }
};

bool is_named(xmlNodePtr node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && !xmlStrcmp(node->name, (const xmlChar *) name);
}

std::string prop(xmlNodePtr node, const char *name)
{
    char *s = sikvo_xml_get_prop_string(node, name);
    std::string out = s ? s : "";
    free(s);
    return out;
}

std::string member_path(const open_state &st, const std::string &name)
{
    return st.dir + "/" + name;
}

std::string last_error(void)
{
    const char *msg = sikvo_errmsg_get();
    return msg && *msg ? msg : _("unknown error");
}

// ---- unpacking ----

// The single folder that the archive unpacked into tmp, or "".
std::string only_subdir(const std::string &tmp)
{
    GDir *d = g_dir_open(tmp.c_str(), 0, nullptr);
    std::string found;
    int n = 0;
    const char *name;
    while (d != nullptr && (name = g_dir_read_name(d)) != nullptr) {
        n++;
        found = name;
    }
    if (d != nullptr) g_dir_close(d);
    if (n != 1 || !sikvo_isdir((tmp + "/" + found).c_str())) return "";
    return found;
}

// Unpacks the archive into a fresh folder tmp of the dot directory, so
// that it can never write into a folder that is in use; top is the
// archive's one folder inside tmp.
int unpack_into_fresh_folder(const char *fname, std::string &tmp, std::string &top)
{
    std::string tmpl = std::string(sikvo_dotdir()) + "/.sikvo-open-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (g_mkdtemp(buf.data()) == nullptr) {
        sikvo_errmsg_sprintf(_("Couldn't create %s"), tmpl.c_str());
        return ERR_FILE_OPEN;
    }
    tmp = buf.data();
    int err = sikvo_is_pkzip_file(fname) ? sikvo_unzip_into(fname, tmp.c_str()) : ERR_BAD_DATA;
    if (err == ERR_BAD_DATA && !sikvo_is_pkzip_file(fname)) {
        sikvo_errmsg_set(_("Expected a sikvo session file"));
    }
    top = err ? "" : only_subdir(tmp);
    if (!err && (top.empty() || !session_dirname_is_safe(top.c_str()))) {
        sikvo_errmsg_set(_("Expected a sikvo session file"));
        err = ERR_BAD_DATA;
    }
    return err;
}

// The unpacked session folder gets a name of its own in the dot
// directory.
int unpack_session(const char *fname, std::string &dirname)
{
    std::string tmp, top;
    int err = unpack_into_fresh_folder(fname, tmp, top);
    if (!err) {
        std::string name = top;
        for (int i = 2; sikvo_isdir((std::string(sikvo_dotdir()) + "/" + name).c_str()); i++) {
            name = top + "-" + std::to_string(i);
        }
        if (g_rename((tmp + "/" + top).c_str(), (std::string(sikvo_dotdir()) + "/" + name).c_str()) != 0) {
            sikvo_errmsg_sprintf(_("Couldn't create %s"), name.c_str());
            err = ERR_FILE_OPEN;
        }
        dirname = name;
    }
    if (!tmp.empty()) sikvo_deltree(tmp.c_str());
    return err;
}

// ---- the data ----

std::string first_sdx_member(const open_state &st)
{
    GDir *d = g_dir_open(st.dir.c_str(), 0, nullptr);
    std::string found;
    const char *name;
    while (d != nullptr && found.empty() && (name = g_dir_read_name(d)) != nullptr) {
        if (g_str_has_suffix(name, ".sdx")) found = name;
    }
    if (d != nullptr) g_dir_close(d);
    return found;
}

// The data member read into dset; a missing member is looked for as the
// folder's first ".sdx" file. path receives the file read.
int read_data_member(const open_state &st, dataset_record *dset, std::string &path)
{
    std::string name = st.datname;
    if (!session_member_name_ok(name.c_str()) ||
        !g_file_test(member_path(st, name).c_str(), G_FILE_TEST_IS_REGULAR)) {
        fprintf(stderr, "'%s' : not found, trying to fix\n", name.c_str());
        name = first_sdx_member(st);
    }
    if (name.empty()) {
        file_read_errbox(st.datname.c_str());
        return ERR_FILE_OPEN;
    }
    path = member_path(st, name);
    int err = sikvo_read_sdx(path.c_str(), dset, OPT_B, nullptr);
    if (err) file_read_errbox(name.c_str());
    return err;
}

// The data read when the index was checked become the session's.
void take_session_data(open_state &st, dataset_record *data)
{
    dataset_replace_contents(dataset, data);
    g_strlcpy(datafile, st.datapath.c_str(), sizeof datafile);
    data_status = DATA_FROM_SESSION_OPEN;
}

// ---- models ----

// A decimal comma between digits becomes a point, in numbers only: names
// and texts stay as written.
void points_for_commas(xmlNodePtr node)
{
    GRegex *re = g_regex_new("([0-9]),([0-9])", (GRegexCompileFlags) 0, (GRegexMatchFlags) 0, nullptr);
    GRegex *numeric = g_regex_new("^[-+0-9.,eEnaifNAIF \t\r\n]*$", (GRegexCompileFlags) 0,
                                  (GRegexMatchFlags) 0, nullptr);
    auto fix = [&](const xmlChar *s, auto set) {
        if (s == nullptr || !g_regex_match(numeric, (const char *) s, (GRegexMatchFlags) 0, nullptr)) return;
        gchar *t = g_regex_replace(re, (const char *) s, -1, 0, "\\1.\\2", (GRegexMatchFlags) 0, nullptr);
        set((const xmlChar *) t);
        g_free(t);
    };
    std::vector<xmlNodePtr> todo{node};
    while (!todo.empty()) {
        xmlNodePtr n = todo.back();
        todo.pop_back();
        for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
            xmlChar *v = xmlNodeListGetString(n->doc, a->children, 1);
            fix(v, [&](const xmlChar *t) { xmlSetProp(n, a->name, t); });
            xmlFree(v);
        }
        for (xmlNodePtr c = n->children; c != nullptr; c = c->next) {
            if (c->type == XML_TEXT_NODE) fix(c->content, [&](const xmlChar *t) { xmlNodeSetContent(c, t); });
            else if (c->type == XML_ELEMENT_NODE) todo.push_back(c);
        }
    }
    g_regex_unref(re);
    g_regex_unref(numeric);
}

const char *root_for_type(int type)
{
    return type == ICON_MODEL ? "sikvo-model" : type == ICON_VAR ? "sikvo-VAR" : "sikvo-equation-system";
}

// A system read back must fit the data it was estimated on.
void *system_from_root(xmlNodePtr root, xmlDocPtr doc, const dataset_record *dset, int *err)
{
    equation_system *sys = equation_system_from_XML(root, doc, err);
    if (sys != nullptr && dset != nullptr &&
        (sys->full_n != dset->n || highest_numbered_var_in_system(sys, dset) >= dset->v)) {
        equation_system_destroy(sys);
        sikvo_errmsg_set(_("the equation system does not fit the data"));
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    return sys;
}

void *object_from_root(xmlNodePtr root, xmlDocPtr doc, int type, const dataset_record *dset, int *err)
{
    if (type == ICON_MODEL) return sikvo_model_from_XML(root, doc, dset, err);
    if (type == ICON_SYSTEM) return system_from_root(root, doc, dset, err);
    return sikvo_VAR_from_XML(root, doc, dset, err);
}

// A model or VAR from its file, against dset; with retry, one written
// with decimal commas gets a second try with points.
void *rebuild_object(const std::string &path, int type, const dataset_record *dset, bool retry,
                     int *flags, int *err)
{
    xml_doc d;
    xmlNodePtr root = nullptr;
    *err = sikvo_xml_open_doc_root(path.c_str(), root_for_type(type), &d.doc, &root);
    if (*err) return nullptr;
    if (!sikvo_xml_get_prop_as_int(root, "saveflags", flags)) *flags = 3;
    void *obj = object_from_root(root, d.doc, type, dset, err);
    if (obj == nullptr && retry) {
        points_for_commas(root);
        obj = object_from_root(root, d.doc, type, dset, err);
    }
    return obj;
}

// The entry's type and member name, or a failure counted.
bool model_entry(open_state &st, xmlNodePtr node, std::string &fname, std::string &name, int *type)
{
    fname = prop(node, "fname");
    name = prop(node, "name");
    *type = 1;
    sikvo_xml_get_prop_as_int(node, "type", type);
    if (fname.empty() || name.empty() || !session_member_name_ok(fname.c_str())) {
        st.fail(_("a model entry without a usable file name"));
        return false;
    }
    if (*type != ICON_MODEL && *type != ICON_VAR && *type != ICON_SYSTEM) {
        sikvo_errmsg_sprintf(_("unknown kind of session object %d"), *type);
        st.fail(name + ": " + last_error());
        return false;
    }
    return true;
}

// The object joins the session, the stack of named objects and the last
// model as its save flags say.
void place_object(open_state &st, void *obj, int type, int flags, int tablepos,
                  const std::string &name)
{
    sikvo_object_ref(obj, type);
    if (flags & 1) {
        session_model *mod = session_model_new(obj, name.c_str(), type);
        if (mod == nullptr || session_append_model(mod) != 0) {
            fprintf(stderr, "error from session_model_new\n");
            st.fail(name + ": " + last_error());
        }
    } else if (flags & 2) {
        sikvo_stack_object_as(obj, type, name.c_str());
    }
    if ((flags & 4) && type == ICON_MODEL) add_to_model_table((MODEL *) obj, 2, tablepos, nullptr);
    if (flags & 8) set_as_last_model(obj, type);
    if (type == ICON_MODEL) model_count_plus();
    sikvo_object_unref(obj, type);
}

void rebuild_session_model(open_state &st, xmlNodePtr node)
{
    std::string fname, name;
    int type = 1, flags = 3, err = 0;
    if (!model_entry(st, node, fname, name, &type)) return;
    fprintf(stderr, "model file: fname='%s', type=%d\n", fname.c_str(), type);
    void *obj = rebuild_object(member_path(st, fname), type, dataset, true, &flags, &err);
    if (obj == nullptr) {
        fprintf(stderr, "rebuild_session_model: failed on %s (err = %d)\n", fname.c_str(), err);
        st.fail(name + ": " + last_error());
        return;
    }
    int tablepos = 0;
    if (type == ICON_MODEL) sikvo_xml_get_prop_as_int(node, "tablepos", &tablepos);
    place_object(st, obj, type, flags, tablepos, name);
}

// ---- graphs ----

bool old_boxplot_file(const std::string &path)
{
    FILE *fp = g_fopen(path.c_str(), "r");
    char line[32];
    bool old = fp == nullptr || fgets(line, sizeof line, fp) == nullptr ||
               !strncmp(line, "# boxplot generated", 19);
    if (fp != nullptr) fclose(fp);
    return old;
}

void restore_session_graph(open_state &st, xmlNodePtr node)
{
    std::string name = prop(node, "name"), fname = prop(node, "fname");
    int type = 0;
    if (name.empty() || fname.empty() || !sikvo_xml_get_prop_as_int(node, "type", &type) ||
        (type != ICON_GRAPH && type != ICON_BOXPLOT) || !session_member_name_ok(fname.c_str())) {
        st.fail(_("a graph entry without a usable name, type or file name"));
        return;
    }
    fprintf(stderr, "checking '%s'\n", name.c_str());
    std::string path = member_path(st, fname);
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
        st.fail(name + ": " + _("the graph file is missing"));
        return;
    }
    if (type == ICON_BOXPLOT && old_boxplot_file(path)) {
        st.fail(name + ": " + _("old boxplot file ignored"));
        return;
    }
    if (gnuplot_file_check(path.c_str()) != 0) {
        st.fail(name + ": " + last_error());
        return;
    }
    session_graph *g = session_append_graph(name.c_str(), fname.c_str(), type);
    if (g == nullptr) {
        st.fail(name);
        return;
    }
    g->has_datafile = xmlHasProp(node, (const xmlChar *) "has_datafile") != nullptr;
    if (xmlHasProp(node, (const xmlChar *) "inpage") != nullptr) st.inpage.push_back(g);
    st.graphs.push_back({g, (int) st.graphs.size() + 1});
}

// Graph files get the numbers of their places; renaming goes through
// temporary names so that no file overwrites another's.
void renumber_graphs(open_state &st)
{
    std::vector<std::pair<session_graph *, std::string>> moves;
    for (auto &gk : st.graphs) {
        char word[16];
        int num = 0;
        std::string want = "graph." + std::to_string(gk.second);
        if (sscanf(gk.first->fname, "%15[^.].%d", word, &num) == 2 && num != gk.second &&
            (!strcmp(word, "graph") || !strcmp(word, "plot")) && want != gk.first->fname) {
            moves.push_back({gk.first, want});
        }
    }
    for (size_t i = 0; i < moves.size(); i++) {
        std::string tmp = ".renumber." + std::to_string(i);
        if (g_rename(member_path(st, moves[i].first->fname).c_str(), member_path(st, tmp).c_str()) == 0) {
            g_strlcpy(moves[i].first->fname, tmp.c_str(), sizeof moves[i].first->fname);
        }
    }
    for (auto &mv : moves) {
        if (strncmp(mv.first->fname, ".renumber.", 10) != 0) continue;
        if (g_rename(member_path(st, mv.first->fname).c_str(), member_path(st, mv.second).c_str()) == 0) {
            g_strlcpy(mv.first->fname, mv.second.c_str(), sizeof mv.first->fname);
        }
    }
}

// ---- texts, notes, sample ----

char *node_text(xmlNodePtr node)
{
    xmlChar *s = xmlNodeListGetString(node->doc, node->xmlChildrenNode, 1);
    char *out = s ? sikvo_strdup((const char *) s) : nullptr;
    xmlFree(s);
    return out;
}

void read_text(open_state &st, xmlNodePtr node)
{
    std::string name = prop(node, "name");
    char *text = node_text(node);
    if (name.empty() || text == nullptr || session_append_text(name.c_str(), text) != 0) {
        if (name.empty()) free(text);
        st.fail(_("a text without a name or content"));
    }
}

void read_notes(open_state &st, xmlNodePtr node)
{
    char *text = node_text(node);
    if (text == nullptr) {
        st.fail(_("empty session notes"));
        return;
    }
    free(session.notes);
    session.notes = text;
    if (xmlHasProp(node, (const xmlChar *) "auto-show")) session.show_notes = 1;
}

int read_sample(open_state &st, xmlNodePtr node)
{
    if (!sikvo_xml_get_prop_as_int(node, "t1", &st.t1) || !sikvo_xml_get_prop_as_int(node, "t2", &st.t2)) {
        sikvo_errmsg_set(_("The session's sample has no start or end"));
        return ERR_BAD_DATA;
    }
    st.have_sample = true;
    return 0;
}

// The size of resampled data is checked against a ceiling before any
// data are drawn.
int read_resample(open_state &st, xmlNodePtr node)
{
    const int most = 10000000;
    std::string seed = prop(node, "seed");
    char *end = nullptr;
    st.seed = g_ascii_strtoull(seed.c_str(), &end, 10);
    bool ok = !seed.empty() && *end == '\0' && g_ascii_isdigit(seed[0]) &&
              sikvo_xml_get_prop_as_int(node, "n", &st.resample_n) && st.resample_n <= most;
    if (!ok) {
        sikvo_errmsg_set(_("The session's resampling is not valid"));
        return ERR_BAD_DATA;
    }
    if (st.resample_n < 1) st.seed = 0, st.resample_n = 0;
    return 0;
}

int read_children(open_state &st, xmlNodePtr root)
{
    int count = 0;
    for (xmlNodePtr c = root->xmlChildrenNode; c != nullptr; c = c->next) {
        int err = 0;
        if (is_named(c, "sample")) {
            err = read_sample(st, c);
        } else if (is_named(c, "submask") && st.mask == nullptr) {
            int n = dataset ? dataset->n : 0;
            err = sikvo_xml_get_submask(c, root->doc, n, &st.mask);
        } else if (is_named(c, "restriction")) {
            free(st.restriction);
            st.restriction = sikvo_xml_node_get_trimmed_string(c, root->doc);
        } else if (is_named(c, "resample")) {
            err = read_resample(st, c);
        } else if (is_named(c, "models") || is_named(c, "graphs") || is_named(c, "texts")) {
            if (!sikvo_xml_get_prop_as_int(c, "count", &count) || count <= 0) continue;
            for (xmlNodePtr k = c->xmlChildrenNode; k != nullptr; k = k->next) {
                if (is_named(k, "session-model")) rebuild_session_model(st, k);
                else if (is_named(k, "session-graph")) restore_session_graph(st, k);
                else if (is_named(k, "session-text")) read_text(st, k);
            }
        } else if (is_named(c, "notes")) {
            read_notes(st, c);
        }
        if (err) return err;
    }
    return 0;
}

// The sample read from the file, checked against the data; a bad range
// leaves the full range and counts as a problem.
int apply_sample(open_state &st)
{
    int err = 0;
    if (st.resample_n > 0) {
        err = dataset_resample(dataset, st.resample_n, st.seed);
    } else if (st.mask != nullptr) {
        err = restrict_sample_from_mask(st.mask, dataset, OPT_NONE);
        if (!err && st.restriction != nullptr) {
            free(dataset->restriction);
            dataset->restriction = st.restriction;
            st.restriction = nullptr;
        }
    }
    if (err) {
        errbox(_("Couldn't set sample"));
        return err;
    }
    if (st.have_sample) {
        if (st.t1 >= 0 && st.t1 <= st.t2 && st.t2 < dataset->n) {
            dataset->t1 = st.t1;
            dataset->t2 = st.t2;
        } else {
            st.fail(_("the sample range does not fit the data; the full range is used"));
        }
    }
    return 0;
}

// The data belong to the session file: saving data writes them back into
// the session, and the main window names them so.
void register_session_data(void)
{
    register_data(DATA_REG_SESSION);
}

// User variables, functions and settings. None of them can run commands:
// the settings file may hold only "set" lines.
void read_library_members(open_state &st)
{
    if (deserialize_user_vars(st.dir.c_str()) != 0) st.fail(last_error());
    std::string fpath = member_path(st, "functions.xml");
    if (g_file_test(fpath.c_str(), G_FILE_TEST_EXISTS) && read_session_functions_file(fpath.c_str()) != 0) {
        st.fail(last_error());
    }
    std::string spath = member_path(st, "settings.inp");
    if (g_file_test(spath.c_str(), G_FILE_TEST_EXISTS) && libset_read_script(spath.c_str()) != 0) {
        st.fail(last_error());
    }
}

// Reading the index shows nothing, so that it can run without a display;
// the callers say what went wrong.
int open_index_doc(const open_state &st, xml_doc &d, xmlNodePtr *root)
{
    std::string path = member_path(st, "session.xml");
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return ERR_FILE_OPEN;
    return sikvo_xml_open_doc_root(path.c_str(), "sikvo-session", &d.doc, root);
}

int read_index_entries(open_state &st, xmlNodePtr root)
{
    int err = read_children(st, root);
    if (!err) renumber_graphs(st);
    return err;
}

int open_index(const open_state &st, xml_doc &d, xmlNodePtr *root)
{
    if (!g_file_test(member_path(st, "session.xml").c_str(), G_FILE_TEST_IS_REGULAR)) {
        fprintf(stderr, "Failed on test_session_dirname\n");
        file_read_errbox("session.xml");
        return ERR_FILE_OPEN;
    }
    int err = open_index_doc(st, d, root);
    if (err) {
        fprintf(stderr, "get_session_datafile_name: err = %d\n", err);
        gui_errmsg(err);
    }
    return err;
}

int read_session(open_state &st, dataset_record *data)
{
    xml_doc d;
    xmlNodePtr root = nullptr;
    int err = open_index(st, d, &root);
    if (err) {
        destroy_dataset(data);
        return err;
    }
    if (st.datname != "none") {
        take_session_data(st, data);
    } else {
        destroy_dataset(data);
    }
    err = read_index_entries(st, root);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    // the page names its graphs by their files, as renumbered
    for (session_graph *g : st.inpage) graph_page_add_file(g->fname);
    read_library_members(st);
    return data_status ? apply_sample(st) : 0;
}

void finish_open(const open_state &st, const char *fname)
{
    if (data_status != 0) register_session_data();
    g_strlcpy(sessionfile, fname, sizeof sessionfile);
    mkfilelist(FILE_LIST_SESSION, sessionfile, 0);
    session.status = SESSION_OPEN;
    session_menu_state(TRUE);
    open_iconview();
    mark_session_saved();
    set_session_log(st.dir.c_str(), 2);
    if (session.show_notes) edit_session_notes();
    if (st.failed > 0) {
        gchar *head = g_strdup_printf(_("%d session object(s) could not be rebuilt"), st.failed);
        errbox_printf("%s\n\n%s", head, st.problems.c_str());
        g_free(head);
    }
}

// ---- the models of a session file as a bundle ----

// A bundle of one session model, named as in the file.
sikvo_bundle *model_bundle(open_state &st, xmlNodePtr node, const dataset_record *dset)
{
    std::string fname, name;
    int type = 1, flags = 0, err = 0;
    if (!model_entry(st, node, fname, name, &type)) return nullptr;
    void *obj = rebuild_object(member_path(st, fname), type, dset, false, &flags, &err);
    sikvo_bundle *b = nullptr;
    if (obj != nullptr) {
        b = type == ICON_MODEL ? bundle_from_model((MODEL *) obj, dset, &err)
                               : bundle_from_system(obj, type, &err);
        sikvo_object_ref(obj, type);
        sikvo_object_unref(obj, type);
    }
    if (b != nullptr) err = sikvo_bundle_set_string(b, "name", name.c_str());
    if (b == nullptr || err) {
        fprintf(stderr, "session_model_to_bundle: failed on %s (err = %d)\n", fname.c_str(), err);
        st.fail(name + ": " + last_error());
        sikvo_bundle_destroy(b);
        return nullptr;
    }
    return b;
}

// The "models" element's entries as an array of bundles.
int models_to_bundle(open_state &st, xmlNodePtr root, const dataset_record *dset, sikvo_bundle *out)
{
    xmlNodePtr models = root->xmlChildrenNode;
    while (models != nullptr && !is_named(models, "models")) models = models->next;
    int count = 0;
    if (models == nullptr || !sikvo_xml_get_prop_as_int(models, "count", &count) || count <= 0) return 0;
    int err = 0;
    sikvo_array *a = sikvo_array_new(TYPE_BUNDLES, 0, &err);
    if (a == nullptr) return err ? err : ERR_NO_MEMORY;
    for (xmlNodePtr k = models->xmlChildrenNode; k != nullptr && !err; k = k->next) {
        if (!is_named(k, "session-model")) continue;
        sikvo_bundle *b = model_bundle(st, k, dset);
        if (b != nullptr) err = sikvo_array_set_data(a, sikvo_array_get_length(a), b);
        sikvo_bundle_destroy(b);
    }
    if (!err) err = sikvo_bundle_donate_data(out, "models", a, TYPE_ARRAY, 0);
    else sikvo_array_destroy(a);
    return err;
}

int read_bundle(open_state &st, dataset_record *dset, sikvo_bundle *out)
{
    xml_doc d;
    xmlNodePtr root = nullptr;
    int err = open_index(st, d, &root);
    if (err) return err;
    st.datname = xmlHasProp(root, (const xmlChar *) "datafile") ? prop(root, "datafile") : "data.sdx";
    std::string path;
    if (st.datname != "none") err = read_data_member(st, dset, path);
    return err ? err : models_to_bundle(st, root, dset, out);
}

// ---- the index checked before anything is replaced ----

// The first fault found in "session.xml", as "entry: what is wrong".
struct index_check {
    std::string bad;
    int nobs = 0;           // the observations of the data member
    int sample_n = 0;       // those once the file's resampling or mask is applied
    bool have_data = false;
    bool resampled = false;
    xmlNodePtr sample = nullptr;

    bool fault(const std::string &entry, const std::string &what)
    {
        if (bad.empty()) bad = entry + ": " + what;
        return false;
    }
    // An integer attribute: absent gives dflt; present it must be a
    // number from lo to hi.
    bool int_attr(xmlNodePtr node, const std::string &entry, const char *name, int dflt, int lo,
                  int hi, int *out)
    {
        *out = dflt;
        if (!xmlHasProp(node, (const xmlChar *) name)) return true;
        if (sikvo_xml_get_prop_as_int(node, name, out) && *out >= lo && *out <= hi) return true;
        gchar *range = g_strdup_printf(_("%s=\"%s\" is not a number from %d to %d"), name,
                                       prop(node, name).c_str(), lo, hi);
        std::string what = range;
        g_free(range);
        return fault(entry, what);
    }
    // A member name must stay inside the unpacked folder.
    bool member_attr(xmlNodePtr node, const std::string &entry, const char *name)
    {
        std::string value = prop(node, name);
        if (value.empty() || session_member_name_ok(value.c_str())) return true;
        return fault(entry, std::string(name) + "=\"" + value + "\" " +
                                _("is not the name of a file in the session"));
    }
};

std::string entry_name(xmlNodePtr node)
{
    std::string name = prop(node, "name");
    return name.empty() ? std::string((const char *) node->name)
                        : std::string((const char *) node->name) + " \"" + name + "\"";
}

int count_children(xmlNodePtr node, const char *name)
{
    int n = 0;
    for (xmlNodePtr k = node->xmlChildrenNode; k != nullptr; k = k->next) n += is_named(k, name);
    return n;
}

// Each place of the model table is taken once, and only places the
// file's models can fill: a position is an index into the table.
bool check_models(index_check &ck, xmlNodePtr models)
{
    int nmodels = count_children(models, "session-model");
    std::vector<char> taken((size_t) nmodels + 1, 0);
    for (xmlNodePtr k = models->xmlChildrenNode; k != nullptr; k = k->next) {
        if (!is_named(k, "session-model")) continue;
        std::string entry = entry_name(k);
        int type = 0, pos = 0;
        if (!ck.int_attr(k, entry, "type", ICON_MODEL, ICON_MODEL, ICON_VAR, &type) ||
            !ck.int_attr(k, entry, "tablepos", 0, 0, nmodels, &pos) ||
            !ck.member_attr(k, entry, "fname")) {
            return false;
        }
        if (pos > 0 && taken[(size_t) pos]++) {
            return ck.fault(entry, _("another model holds the same place in the model table"));
        }
    }
    return true;
}

bool check_graphs(index_check &ck, xmlNodePtr graphs)
{
    for (xmlNodePtr k = graphs->xmlChildrenNode; k != nullptr; k = k->next) {
        if (is_named(k, "session-graph") && !ck.member_attr(k, entry_name(k), "fname")) {
            return false;
        }
    }
    return true;
}

// The sample range indexes the observations in force once any
// resampling or sub-sample mask of the file is applied.
bool check_sample(index_check &ck, xmlNodePtr node)
{
    int t1 = 0, t2 = 0;
    if (!xmlHasProp(node, (const xmlChar *) "t1") || !xmlHasProp(node, (const xmlChar *) "t2")) {
        return ck.fault("sample", _("The session's sample has no start or end"));
    }
    if (!ck.have_data) return true;
    int last = ck.sample_n - 1;
    return ck.int_attr(node, "sample", "t1", 0, 0, last, &t1) &&
           ck.int_attr(node, "sample", "t2", 0, t1, last, &t2);
}

bool check_submask(index_check &ck, xmlNodePtr node, xmlDocPtr doc)
{
    char *mask = nullptr;
    int err = ck.have_data ? sikvo_xml_get_submask(node, doc, ck.nobs, &mask) : ERR_BAD_DATA;
    int kept = 0;
    for (int t = 0; mask != nullptr && t < ck.nobs; t++) kept += mask[t] != 0;
    free(mask);
    if (err) return ck.fault("submask", ck.have_data ? last_error() : _("the session has no data"));
    if (!ck.resampled) ck.sample_n = kept;   // a resampling goes first
    return true;
}

bool check_child(index_check &ck, xmlNodePtr c, xmlDocPtr doc)
{
    int count = 0;
    if (is_named(c, "sample")) {
        ck.sample = c;
        return true;
    }
    if (is_named(c, "submask")) return check_submask(ck, c, doc);
    if (is_named(c, "resample")) {
        open_state scratch;
        if (read_resample(scratch, c) != 0) return ck.fault("resample", last_error());
        if (scratch.resample_n > 0) {
            ck.sample_n = scratch.resample_n;
            ck.resampled = true;
        }
        return true;
    }
    bool listing = is_named(c, "models") || is_named(c, "graphs") || is_named(c, "texts");
    if (!listing) return true;
    if (!ck.int_attr(c, (const char *) c->name, "count", 0, 0, G_MAXINT, &count)) return false;
    if (is_named(c, "models")) return check_models(ck, c);
    if (is_named(c, "graphs")) return check_graphs(ck, c);
    return true;
}

// Every number and member name of the index checked against what it
// indexes, with the data member (read into data) giving the observations;
// nothing of the current session has been touched yet.
int check_session_index(open_state &st, dataset_record *data, std::string &bad)
{
    xml_doc d;
    xmlNodePtr root = nullptr;
    int err = open_index(st, d, &root);
    if (err) return err;
    st.datname = xmlHasProp(root, (const xmlChar *) "datafile") ? prop(root, "datafile") : "data.sdx";
    index_check ck;
    if (st.datname != "none") {
        std::string path;
        err = read_data_member(st, data, path);
        if (err) return err;
        st.datapath = path;
        ck.have_data = true;
        ck.nobs = ck.sample_n = data->n;
    }
    for (xmlNodePtr c = root->xmlChildrenNode; c != nullptr && ck.bad.empty(); c = c->next) {
        check_child(ck, c, d.doc);
    }
    if (ck.bad.empty() && ck.sample != nullptr) check_sample(ck, ck.sample);
    bad = ck.bad;
    return bad.empty() ? 0 : ERR_BAD_DATA;
}

} // namespace

int read_session_index(const char *dir, int *failed)
{
    open_state st;
    st.dir = dir;
    xml_doc d;
    xmlNodePtr root = nullptr;
    int err = open_index_doc(st, d, &root);
    if (!err) err = read_index_entries(st, root);
    *failed = st.failed;
    return err;
}

int session_member_name_ok(const char *name)
{
    return name != nullptr && *name != '\0' && strcmp(name, ".") != 0 && strstr(name, "..") == nullptr &&
           strchr(name, '/') == nullptr && strchr(name, '\\') == nullptr && strchr(name, ':') == nullptr;
}

int do_open_session(void)
{
    char *pending = get_tryfile();
    if (pending == nullptr || !g_file_test(pending, G_FILE_TEST_IS_REGULAR)) {
        file_read_errbox(pending ? pending : "");
        if (pending != nullptr) delete_from_filelist(FILE_LIST_SESSION, pending);
        return 0;
    }
    gchar *cwd = g_get_current_dir();
    gchar *fname = g_path_is_absolute(pending) ? g_strdup(pending) : g_build_filename(cwd, pending, nullptr);
    g_free(cwd);
    std::string dirname;
    int err = unpack_session(fname, dirname);
    if (err) {
        gui_errmsg(err);
        delete_from_filelist(FILE_LIST_SESSION, fname);
        g_free(fname);
        return 0;
    }
    open_state st;
    st.dir = std::string(sikvo_dotdir()) + "/" + dirname;
    // the file is refused whole, before the current session is closed
    std::string bad;
    dataset_record *data = datainfo_new();
    err = data != nullptr ? check_session_index(st, data, bad) : ERR_NO_MEMORY;
    if (err) {
        destroy_dataset(data);
        sikvo_deltree(st.dir.c_str());
        if (!bad.empty()) {
            gchar *base = g_path_get_basename(fname);
            errbox_printf(_("%s is not a usable session file:\n%s"), base, bad.c_str());
            g_free(base);
        }
        delete_from_filelist(FILE_LIST_SESSION, fname);
        g_free(fname);
        return 0;
    }
    close_session(OPT_NONE);
    g_strlcpy(session.dirname, dirname.c_str(), sizeof session.dirname);
    session_name_from_session_file(fname);
    err = read_session(st, data);
    if (!err) {
        finish_open(st, fname);
    } else {
        // a failed open leaves no half-built session behind
        close_session(OPT_NONE);
        delete_from_filelist(FILE_LIST_SESSION, fname);
    }
    g_free(fname);
    return err ? 0 : 1;
}

// The models of the pending session file, read into a new bundle; the
// current session and its data stay as they are. The archive is unpacked
// into a fresh folder that is removed afterwards.
sikvo_bundle *open_session_as_bundle(void)
{
    char *pending = get_tryfile();
    if (pending == nullptr || !g_file_test(pending, G_FILE_TEST_IS_REGULAR)) {
        file_read_errbox(pending ? pending : "");
        return nullptr;
    }
    std::string tmp, top;
    int err = unpack_into_fresh_folder(pending, tmp, top);
    sikvo_bundle *b = err ? nullptr : sikvo_bundle_new();
    if (!err && b == nullptr) err = ERR_NO_MEMORY;
    open_state st;
    if (!err) {
        dataset_record *dset = datainfo_new();
        st.dir = tmp + "/" + top;
        err = dset != nullptr ? read_bundle(st, dset, b) : ERR_NO_MEMORY;
        destroy_dataset(dset);
    }
    if (!tmp.empty()) sikvo_deltree(tmp.c_str());
    fprintf(stderr, "session_xml_to_bundle: err = %d\n", err);
    if (err && b == nullptr) gui_errmsg(err);
    else if (st.failed > 0) errbox_printf(_("%d session object(s) could not be rebuilt"), st.failed);
    return b;
}
