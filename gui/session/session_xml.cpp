// Saving a session: every member file is written into the session folder,
// the folder is named after the session file, and the core packs it into
// one archive. The archive is written beside the old file and renamed over
// it, so a failed save leaves the previous session file whole.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "session_xml.h"
#include "graph_page.h"
#include "fileselect.h"
#include "filelists.h"
#include "session.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "winstack.h"
#include "selector.h"
#include "helpfiles.h"
#include "menustate.h"
#include "model_table.h"
#include "sikvo.h"

namespace {

// With member left null the argument list ends early, so the result is the folder itself;
// otherwise it is a file inside that folder. g_build_filename returns memory the caller owns, so
// it is copied into the string and freed here.
std::string dot_path(const std::string &dirname, const char *member = nullptr)
{
    gchar *p = g_build_filename(sikvo_dotdir(), dirname.c_str(), member, nullptr);
    std::string s = p;
    g_free(p);
    return s;
}

// "." plus the file's base name without ".sikvo"; the target gets the
// extension when it lacks it.
std::string session_dirname_for(std::string &target)
{
    // Only the part after the last slash names the folder. "/tmp/demo.sikvo" gives ".demo" and
    // leaves target alone; "/tmp/demo" gives ".demo" too, but target becomes "/tmp/demo.sikvo".
    const char *slash = strrchr(target.c_str(), '/');
    std::string base = slash ? slash + 1 : target.c_str();
    std::string dir = "." + base;
    size_t n = base.size();
    // The suffix is six characters, so a base name needs at least seven to have something in front
    // of it. A file called just ".sikvo" therefore counts as lacking the extension.
    if (n < 7 || base.compare(n - 6, 6, ".sikvo") != 0) {
        target += ".sikvo";
    } else {
        dir.resize(dir.size() - 6);
    }
    return dir;
}

// Gives the session folder its new name; the old name is kept for
// renaming it back when the save fails later.
int rename_session_dir(const std::string &newdir)
{
    maybe_suspend_session_log();
    std::string from = dot_path(session.dirname), to = dot_path(newdir);
    // A folder already at the new name would block the rename if it has anything in it, so it is
    // deleted first, but only when the name passes the safety check.
    if (session_dirname_is_safe(newdir.c_str()) && sikvo_isdir(to.c_str())) {
        sikvo_deltree(to.c_str());
        sikvo_error_clear();
    }
    if (g_rename(from.c_str(), to.c_str()) != 0) {
        fprintf(stderr, " failed to rename session dir: '%s' -> '%s'\n", from.c_str(), to.c_str());
        errbox_printf(_("Couldn't rename %s: %s"), from.c_str(), g_strerror(errno));
        return ERR_FILE_OPEN;
    }
    // The record changes only after the rename on disk has worked. save_session compares this
    // field with the new name to decide whether there is a rename to undo.
    g_strlcpy(session.dirname, newdir.c_str(), sizeof session.dirname);
    return 0;
}

bool is_numbered_member(const char *name, const char *prefix, int *num)
{
    size_t n = strlen(prefix);
    if (strncmp(name, prefix, n) != 0 || name[n] == '\0') return false;
    for (const char *p = name + n; *p; p++) {
        if (!g_ascii_isdigit(*p)) return false;
    }
    *num = atoi(name + n);
    // Converting the number back and comparing it rejects spellings with leading zeros: "model.7"
    // passes, but "model.07" gives 7, which prints as "7" and does not match.
    return std::to_string(*num) == name + n;
}

bool graph_file_in_use(const char *name)
{
    for (const session_graph *g : session.graphs) {
        if (!strcmp(g->fname, name)) return true;
    }
    return false;
}

// Model files and unused graph files of an earlier save go; the rest of
// the folder (graph page files, the command log) stays.
void remove_stale_members(void)
{
    std::string dir = dot_path(session.dirname);
    GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
    if (d == nullptr) return;
    const char *name;
    int num;
    while ((name = g_dir_read_name(d)) != nullptr) {
        // Model files go whether or not they are in use, since write_models numbers them afresh
        // from 1. Without this, a save with two models after one with three would leave the old
        // model.3 in the folder to be packed. Graph files keep their names between saves, so those
        // a session graph still refers to must stay.
        if (is_numbered_member(name, "model.", &num) ||
            (is_numbered_member(name, "graph.", &num) && !graph_file_in_use(name))) {
            g_remove((dir + "/" + name).c_str());
        }
    }
    g_dir_close(d);
}

// Writes the leading space itself, so calls can follow one another straight after an element name.
void put_attr(PRN *prn, const char *attr, const char *value)
{
    pprintf(prn, " %s=\"", attr);
    sikvo_xml_put_string(value, prn);
    pputs(prn, "\"");
}

// The type decides how ptr is cast, so the two must agree. Whatever is neither ICON_MODEL nor
// ICON_VAR is treated as an equation system.
int serialize_object(const session_model *m, PRN *prn)
{
    int flags = model_save_flags(m->ptr, m->type);
    if (m->type == ICON_MODEL) return sikvo_model_serialize((const MODEL *) m->ptr, flags, prn);
    if (m->type == ICON_VAR) return sikvo_VAR_serialize((const VAR_model *) m->ptr, flags, prn);
    return equation_system_serialize((const equation_system *) m->ptr, flags, prn);
}

int write_model_file(const session_model *m, int num)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    sikvo_xml_header(prn);
    int err = serialize_object(m, prn);
    const char *buf = sikvo_print_get_buffer(prn);
    std::string path = dot_path(session.dirname, ("model." + std::to_string(num)).c_str());
    // A failed serialization skips the write, so no partial model file is made. prn is destroyed
    // only after buf has been used.
    if (!err) err = sikvo_write_file_atomic(path.c_str(), buf, strlen(buf));
    if (err) fprintf(stderr, " write_session_xml: failed on '%s'\n", path.c_str());
    sikvo_print_destroy(prn);
    return err;
}

// The model table's models that no session record holds, in table order.
std::vector<MODEL *> table_only_models(void)
{
    std::vector<MODEL *> out;
    for (int i = 0; i < model_table_n_models(); i++) {
        MODEL *m = model_table_model_by_index(i);
        // Session models are left out because write_models writes them from their own records;
        // including them here would save them twice.
        if (m != nullptr && !is_session_model(m)) out.push_back(m);
    }
    return out;
}

int write_model_entry(PRN *prn, const session_model *m, int num)
{
    // The file is written before its element, so the XML gets no entry for a model whose file
    // failed. The same num goes into the file name and the fname attribute, which ties the two
    // together.
    int err = write_model_file(m, num);
    if (err) return err;
    pputs(prn, "  <session-model");
    put_attr(prn, "name", m->name);
    pprintf(prn, " fname=\"model.%d\" type=\"%d\"", num, m->type);
    // The table position is looked up for single models only, since the cast to MODEL would be
    // wrong for the other types. A position of 0 or less leaves the attribute out.
    int pos = m->type == ICON_MODEL ? model_table_position((const MODEL *) m->ptr) : 0;
    if (pos > 0) pprintf(prn, " tablepos=\"%d\"", pos);
    pputs(prn, "/>\n");
    return 0;
}

int write_models(PRN *prn)
{
    std::vector<MODEL *> extra = table_only_models();
    pprintf(prn, " <models count=\"%d\">\n", (int) (session.models.size() + extra.size()));
    // One counter runs through both loops, so numbers are not reused and the count attribute
    // covers both groups. Two session models and one table-only model give model.1 to model.3 and
    // a count of 3.
    int num = 1;
    for (const session_model *m : session.models) {
        int err = write_model_entry(prn, m, num++);
        if (err) return err;
    }
    for (MODEL *pmod : extra) {
        // A temporary record lets a table-only model take the same path as a session model. It is
        // not added to session.models, so model_save_flags, which tests the pointer, leaves bit 1
        // clear for it.
        session_model tmp{};
        const char *name = sikvo_object_get_name(pmod, OBJ_MODEL);
        g_strlcpy(tmp.name, name != nullptr && *name != '\0' ? name : "none", sizeof tmp.name);
        tmp.ptr = pmod;
        tmp.type = ICON_MODEL;
        int err = write_model_entry(prn, &tmp, num++);
        if (err) return err;
    }
    pputs(prn, " </models>\n");
    return 0;
}

void write_graphs_and_texts(PRN *prn)
{
    pprintf(prn, " <graphs count=\"%d\">\n", (int) session.graphs.size());
    for (const session_graph *g : session.graphs) {
        pputs(prn, "  <session-graph");
        put_attr(prn, "name", g->name);
        put_attr(prn, "fname", g->fname);
        pprintf(prn, " type=\"%d\"%s%s/>\n", g->type, in_graph_page(g->fname) ? " inpage=\"1\"" : "",
                g->has_datafile ? " has_datafile=\"1\"" : "");
    }
    pputs(prn, " </graphs>\n");
    pprintf(prn, " <texts count=\"%d\">\n", (int) session.texts.size());
    for (const session_text *t : session.texts) {
        pputs(prn, "  <session-text");
        put_attr(prn, "name", t->name);
        pputs(prn, ">");
        sikvo_xml_put_string(t->text, prn);
        pputs(prn, "</session-text>\n");
    }
    pputs(prn, " </texts>\n");
    // Null notes produce no element at all, while an empty but non-null string still writes one.
    if (session.notes != nullptr) {
        pprintf(prn, "<notes%s>", session.show_notes ? " auto-show=\"true\"" : "");
        sikvo_xml_put_string(session.notes, prn);
        pputs(prn, "</notes>\n");
    }
}

int write_session_xml(const std::string &datname)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    // Numbers must be written with a decimal point whatever the user's locale. The push is matched
    // by the pop near the end, which is reached on failure as well, so no early return should be
    // added between them.
    sikvo_push_c_numeric_locale();
    sikvo_xml_header(prn);
    pputs(prn, "<sikvo-session");
    put_attr(prn, "datafile", datname.c_str());
    pprintf(prn, " date=\"%s\">\n", print_today());
    if (data_status != 0) {
        pprintf(prn, " <sample t1=\"%d\" t2=\"%d\"/>\n", dataset->t1, dataset->t2);
        write_dataset_submask(dataset, prn);
    }
    // This has to run before write_models; afterwards it would delete the model files just
    // written.
    remove_stale_members();
    int err = write_models(prn);
    if (!err) {
        write_graphs_and_texts(prn);
        pputs(prn, "</sikvo-session>\n");
        std::string path = dot_path(session.dirname, "session.xml");
        const char *buf = sikvo_print_get_buffer(prn);
        err = sikvo_write_file_atomic(path.c_str(), buf, strlen(buf));
        if (err) file_write_errbox(path.c_str());
    }
    sikvo_pop_c_numeric_locale();
    sikvo_print_destroy(prn);
    return err;
}

// User variables, functions and settings: a part that cannot be saved
// fails the save, naming what was not saved.
int write_library_members(void)
{
    std::string dir = dot_path(session.dirname);
    sikvo_push_c_numeric_locale();
    // Each step runs only if the one before it succeeded, so the first error is the one returned.
    int err = serialize_user_vars(dir.c_str());
    if (!err) err = write_loaded_functions_file(dot_path(session.dirname, "functions.xml").c_str(), 0);
    if (!err) err = libset_write_script(dot_path(session.dirname, "settings.inp").c_str());
    sikvo_pop_c_numeric_locale();
    return err;
}

int write_members(const std::string &datname)
{
    int err = write_session_xml(datname);
    if (!err) {
        err = write_library_members();
        if (err) gui_errmsg(err);
    }
    // With no data loaded, datname is "none" and there is no dataset to write. Otherwise the file
    // gets the same name that write_session_xml put in the datafile attribute.
    if (!err && data_status != 0) {
        err = real_save_session_dataset(datname.c_str());
        if (err) gui_errmsg(err);
    }
    return err;
}

void note_saved(const std::string &target)
{
    // Saving again under the same name skips this block, as the session's name and path are
    // unchanged. The file list below reads sessionfile, so it must come after the copy.
    if (target != sessionfile) {
        session_name_from_session_file(target.c_str());
        g_strlcpy(sessionfile, target.c_str(), sizeof sessionfile);
        if (data_status != 0) data_status |= DATA_IN_SAVED_SESSION;
        set_sample_label(dataset);
    }
    mkfilelist(FILE_LIST_SESSION, sessionfile, 0);
    mark_session_saved();
}

} // namespace

std::string data_member_name(void)
{
    if (data_status == 0) return "none";
    if (*datafile == '\0') return "data.sdx";
    gchar *base = g_path_get_basename(datafile);
    std::string s = base;
    g_free(base);
    // Only the last extension is replaced: "gdp.q1.csv" becomes "gdp.q1.sdx". A dot in first place
    // does not count as an extension, so ".gdp" becomes ".gdp.sdx" rather than a bare ".sdx".
    size_t dot = s.rfind('.');
    if (dot != std::string::npos && dot > 0) s.resize(dot);
    return s + ".sdx";
}

// Builds a bit set: 1 for a session model, 2 for an object on the stack, 4 for a model table
// member, 8 for the last model. A session model that is also the last model, and nothing else,
// gives 1 + 8 = 9.
int model_save_flags(void *ptr, int type)
{
    int flags = is_session_model(ptr) ? 1 : 0;
    if (object_is_on_stack(ptr)) flags |= 2;
    int ltype = 0;
    if (get_last_model(&ltype) == ptr && ptr != nullptr && ltype == type) flags |= 8;
    if (type == ICON_MODEL && in_model_table((const MODEL *) ptr)) flags |= 4;
    return flags;
}

int real_save_session_dataset(const char *dname)
{
    // The sample range is noted first because the full sample is restored for writing, and the
    // user's range has to be put back afterwards.
    int t1 = dataset->t1, t2 = dataset->t2, err = 0;
    // a resampled dataset gets its resampling back after the full data
    // are written
    char *mask = dataset_is_resampled(dataset) ? RESAMPLED
                 : complex_subsampled()        ? copy_dataset_submask(dataset, &err)
                                               : nullptr;
    char *restr = dataset->restriction ? g_strdup(dataset->restriction) : nullptr;
    if (!err) err = restore_full_sample(dataset, nullptr);
    std::string path = g_path_is_absolute(dname) ? dname : dot_path(session.dirname, dname);
    // The write result is kept apart from err so that a failed write does not stop the sample from
    // being restored below.
    int werr = err ? 0 : sikvo_write_sdx(path.c_str(), nullptr, dataset, OPT_NONE, 1);
    if (mask != nullptr && !err) {
        err = restrict_sample_from_mask(mask, dataset, OPT_NONE);
        if (!err && restr != nullptr) {
            // The dataset's string is released with free, so its replacement comes from
            // sikvo_strdup, while the local copy came from g_strdup and goes to g_free.
            free(dataset->restriction);
            dataset->restriction = sikvo_strdup(restr);
        }
    }
    // RESAMPLED is a marker, not an allocated mask, so it must not be freed.
    if (mask != RESAMPLED) free(mask);
    g_free(restr);
    // The old range is put back only if it fits the current length: with n = 60, an end of 49 is
    // restored, but an end of 60 is not, since indices stop at 59.
    if (!err && t2 < dataset->n) {
        dataset->t1 = t1;
        dataset->t2 = t2;
    }
    // A failure to restore the sample takes precedence over a write error. Either one leaves
    // DATA_CHANGED set, so the data still count as unsaved.
    err = err ? err : werr;
    if (!err) data_status &= ~DATA_CHANGED;
    return err;
}

int save_session_dataset(void)
{
    gchar *base = g_path_get_basename(datafile);
    int err = real_save_session_dataset(base);
    g_free(base);
    if (err) gui_errmsg(err);
    return err;
}

int save_session(char *fname)
{
    // A null fname means saving to the current session file. The path is copied because
    // session_dirname_for may append the extension to it.
    std::string target = fname ? fname : sessionfile;
    if (target.empty()) return ERR_INVALID_ARG;
    if (!session_dir_ok()) {
        errbox(_("Couldn't make session directory"));
        return 1;
    }
    std::string newdir = session_dirname_for(target);
    std::string olddir = session.dirname;
    int logmode = 0, err = 0;
    if (newdir != olddir) {
        err = rename_session_dir(newdir);
        logmode = 1;
    }
    std::string datname = data_member_name();
    if (!err) err = write_members(datname);
    if (!err) {
        // Packing comes after the members are written and the log is set, because the archive is
        // made from the folder as it stands at that moment. logmode is 1 only when the folder was
        // renamed.
        set_session_log(dot_path(session.dirname).c_str(), logmode);
        err = sikvo_make_zipfile(target.c_str(), dot_path(session.dirname).c_str());
        if (err) {
            fprintf(stderr, " sikvo_make_zipfile: err = %d\n", err);
            gui_errmsg(err);
        }
    }
    // The last test tells whether the rename took place. If rename_session_dir failed,
    // session.dirname still holds the old name and there is nothing to undo.
    if (err && newdir != olddir && newdir == session.dirname) {
        // the record and the disk agree again
        g_rename(dot_path(session.dirname).c_str(), dot_path(olddir).c_str());
        g_strlcpy(session.dirname, olddir.c_str(), sizeof session.dirname);
    }
    if (!err) note_saved(target);
    fprintf(stderr, "save_session; returning %d\n", err);
    return err;
}

void save_session_callback(GtkAction *action, gpointer)
{
    // A null action counts as "SaveSessionAs" and so opens the file selector, as does a plain save
    // when no session file is open yet.
    const char *name = action ? gtk_action_get_name(action) : "SaveSessionAs";
    if (!strcmp(name, "SaveSession") && session_file_is_open()) {
        save_session(nullptr);
    } else {
        file_selector(SAVE_SESSION, 0, nullptr);
    }
}

int save_session_commands(char *fname)
{
    int err = 0;
    char *text = get_logfile_content(&err);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    // A null text without an error is written as an empty file.
    const char *s = text ? text : "";
    err = sikvo_write_file_atomic(fname, s, strlen(s));
    if (err) file_write_errbox(fname);
    free(text);
    // Any write error is returned as ERR_FILE_OPEN, whereas an error from reading the log is
    // returned unchanged above.
    return err ? ERR_FILE_OPEN : 0;
}
