// The session: saved objects, the session folder, its status, and the
// life of a session from start-up to closing.
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "fncall.h"
#include "session.h"
#include "graph_page.h"
#include "winstack.h"
#include "ssheet.h"
#include "dlgutils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "plot_collection.h"
#include "menustate.h"
#include "iconview.h"
#include "model_table.h"
#include "notyet.h"
#include "selector.h"
#include "sikvo.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "settings.h"
#include "library.h"

// Holds the one running session: vectors of model, graph and text records, a folder under the dot
// directory made when first needed, and status bits for changed, saved and open. The append
// functions store a record and add its icon when the icon view is open; the add functions on top
// of them also move plot files into the folder and mark the session changed. session_init sets the
// empty state and hooks into the core's user-variable events. close_session ends a session by
// clearing the data, freeing the records and folder, then resetting windows and counters.
session_record session;
char sessionfile[1024];
int session_bundle_count;

namespace {

// Goes up with each appended graph and returns to zero in session_init and close_session, never
// down when a graph is deleted. It is where the search for a free graph number starts, not the
// number of graphs held.
int session_graph_count;

// The record's reference to its object is the core's stack entry.
void free_model_record(session_model *mod)
{
    if (mod != nullptr) {
        if (mod->ptr != nullptr) sikvo_object_remove_from_stack(mod->ptr, mod->type);
        free(mod);
    }
}

void free_text_record(session_text *t)
{
    if (t != nullptr) {
        free(t->text);
        free(t);
    }
}

// Removes the session folder, but only one that is plainly ours.
void remove_session_dir(void)
{
    // An empty name would make the path the dot directory itself and ".." its parent, so the name
    // is checked before a whole tree is deleted.
    if (!session_dirname_is_safe(session.dirname)) return;
    char *path = g_build_filename(sikvo_dotdir(), session.dirname, nullptr);
    sikvo_deltree(path);
    g_free(path);
}

void menu_flip(const char *path, gboolean s)
{
    // Without a main window the call does nothing, so status changes still work when there is no
    // menu to update.
    if (mdata != nullptr && mdata->ui != nullptr) flip(mdata->ui, path, s);
}

} // namespace

void session_copy_name(char *targ, const char *src, size_t size)
{
    // A null source gives an empty name. The copy is cut by bytes, so it may end in the middle of
    // a UTF-8 character.
    g_strlcpy(targ, src ? src : "", size);
    const char *end = nullptr;
    if (!g_utf8_validate(targ, -1, &end)) {
        // end points at the first byte that is not valid UTF-8, and the name stops there. With
        // size 32, thirty ASCII letters and a two-byte letter leave 31 bytes, the last being half
        // a character; end is at index 30 and the thirty letters remain.
        targ[end - targ] = '\0';
    }
}

int session_dirname_is_safe(const char *dirname)
{
    // Both slashes are refused on every platform, so the name cannot reach beyond one element of
    // the dot directory.
    if (dirname == nullptr || *dirname == '\0' || !strcmp(dirname, ".") || !strcmp(dirname, "..") ||
        strchr(dirname, '/') != nullptr || strchr(dirname, '\\') != nullptr) {
        return 0;
    }
    char *path = g_build_filename(sikvo_dotdir(), dirname, nullptr);
    // A name with nothing on disk passes too, since only an existing link fails the test.
    int ok = !g_file_test(path, G_FILE_TEST_IS_SYMLINK);
    g_free(path);
    return ok;
}

int gui_user_var_callback(const char *name, int type, int event)
{
    GtkWidget *view = iconview_window();
    int sort = type == TYPE_MATRIX ? ICON_MATRIX : ICON_BUNDLE;
    if (event == 2 && (type == TYPE_MATRIX || type == TYPE_BUNDLE)) {
        // the core asks before it lets go: the variable is still there, and
        // its window and icon go first (the core then deletes it)
        user_var *uv = get_user_var_of_type_by_name(name, type);
        // Returns before any window or icon is touched when the core has no such variable.
        if (uv == nullptr) return ERR_UNKNOWN_SERIES;
        maybe_close_window_for_user_var(uv, sort);
        // a printed view of the matrix keeps its text, not the matrix
        for (windata_t *v = get_viewer_for_data(user_var_get_value(uv));
             type == TYPE_MATRIX && v != nullptr && v->role == MATRIX_VIEW;
             v = get_viewer_for_data(user_var_get_value(uv))) {
            // Dropping the pointer stops this window from matching the variable's value, so the
            // next lookup finds another view or none and the loop can end.
            v->data = nullptr;
        }
        if (view != nullptr) session_delete_icon(session_icon_for_data(uv));
    } else if ((type == TYPE_MATRIX || type == TYPE_BUNDLE) && view != nullptr) {
        user_var *uv = get_user_var_of_type_by_name(name, type);
        // A variable that already has an icon gets no second one when the core reports it as added
        // again.
        if (event == 1 && uv != nullptr && session_icon_for_data(uv) == nullptr) {
            session_add_icon(uv, sort, 1);
            // the new icon stays out of reach until the script's output is shown
            if (waiting_for_output()) gtk_widget_set_sensitive(view, FALSE);
        }
    } else if (type == TYPE_BUNDLE && event == 1) {
        // Reached only while the icon view is closed, because the branch above takes bundles when
        // it is open; hence the 0, as there is no view to bring forward.
        session_autoicon_step(0);
    }
    // The session file keeps every user variable. A new or deleted matrix
    // or bundle is session material (it has an icon); other kinds count
    // when a session file is open.
    if ((event == 1 || event == 2) &&
        (type == TYPE_MATRIX || type == TYPE_BUNDLE || session_file_is_open())) {
        mark_session_changed();
    }
    return 0;
}

void session_init(void)
{
    set_user_var_callback(gui_user_var_callback);
    free(session.notes);
    session.name[0] = session.dirname[0] = '\0';
    session.status = session.show_notes = 0;
    // Clearing the vectors drops the pointers without freeing the records, so a session with
    // contents must go through free_session first.
    session.models.clear();
    session.graphs.clear();
    session.texts.clear();
    session.notes = nullptr;
    sessionfile[0] = '\0';
    session_graph_count = 0;
}

int session_dir_ok(void)
{
    // Returns 1 for success and 0 for failure. A non-empty name means the folder was already made,
    // so later calls cost nothing.
    if (*session.dirname != '\0') return 1;
    // The process id keeps programs running at the same time in separate folders: process 4321
    // uses ".sikvo-4321".
    snprintf(session.dirname, sizeof session.dirname, ".sikvo-%d", (int) getpid());
    char *path = g_build_filename(sikvo_dotdir(), session.dirname, nullptr);
    int err = sikvo_mkdir(path);
    g_free(path);
    if (err) {
        // The name is emptied again on failure; otherwise the next call would take the folder as
        // existing instead of trying once more.
        session.dirname[0] = '\0';
        return 0;
    }
    return 1;
}

const char *get_session_dirname(void)
{
    return session.dirname;
}

session_model *session_model_new(void *obj, const char *name, int type)
{
    // the core's stack keeps one object per name: stacking another
    // record's name would take that record's object away from it
    char cut[32];
    // Records keep at most 31 bytes of a name, so the comparison uses the name cut the same way:
    // two names that differ only after that count as equal.
    session_copy_name(cut, name, sizeof cut);
    const session_model *other = get_session_model_by_name(cut);
    // The same object may be stacked again under its own name; only a different object is refused.
    if (other != nullptr && other->ptr != obj) {
        sikvo_errmsg_sprintf(_("The name %s is already in use"), cut);
        return nullptr;
    }
    if (sikvo_stack_object_as(obj, type, name) != 0) return nullptr;
    session_model *mod = (session_model *) calloc(1, sizeof *mod);
    if (mod == nullptr) {
        // Undoes the stacking, since no record will exist to give that reference back later.
        sikvo_object_remove_from_stack(obj, type);
        return nullptr;
    }
    session_copy_name(mod->name, sikvo_object_get_name(obj, type), sizeof mod->name);
    mod->ptr = obj;
    mod->type = type;
    return mod;
}

int session_append_model(session_model *mod)
{
    // Null is accepted so that the result of a failed session_model_new can be passed straight in.
    if (mod == nullptr) return 1;
    try {
        session.models.push_back(mod);
    } catch (const std::bad_alloc &) {
        // The function owns mod from the call on. When it fails, the record and its stack entry
        // are gone and the caller must not use mod again.
        free_model_record(mod);
        return 1;
    }
    if (iconview_window() != nullptr) session_add_icon(mod, mod->type, 1);
    return 0;
}

session_model *get_session_model_by_name(const char *name)
{
    for (session_model *m : session.models) {
        if (!strcmp(m->name, name)) return m;
    }
    return nullptr;
}

session_graph *session_append_graph(const char *grname, const char *fname, int type)
{
    session_graph *g = (session_graph *) calloc(1, sizeof *g);
    if (g == nullptr) return nullptr;
    session_copy_name(g->name, grname, sizeof g->name);
    g_strlcpy(g->fname, fname, sizeof g->fname);
    g->type = type;
    // The session owns the record from here, and the returned pointer is only borrowed. The
    // session is not marked changed at this level; real_add_graph_to_session does that.
    session.graphs.push_back(g);
    session_graph_count++;
    if (iconview_window() != nullptr) session_add_icon(g, type, 1);
    return g;
}

int session_append_text(const char *tname, char *text)
{
    session_text *t = (session_text *) calloc(1, sizeof *t);
    if (t == nullptr) {
        // text belongs to this function even when it fails, so the caller never frees it.
        free(text);
        return 1;
    }
    session_copy_name(t->name, tname, sizeof t->name);
    t->text = text;
    session.texts.push_back(t);
    if (iconview_window() != nullptr) session_add_icon(t, ICON_TEXT, 1);
    mark_session_changed();
    return 0;
}

void real_delete_model_from_session(session_model *mod)
{
    for (auto it = session.models.begin(); it != session.models.end(); ++it) {
        // Records are matched by their object, so mod may be another record that points to the
        // same object.
        if ((*it)->ptr == mod->ptr) {
            session_model *found = *it;
            // The icon is looked up by the record's address, so it goes before the record is
            // freed.
            session_delete_icon(session_icon_for_data(found));
            session.models.erase(it);
            // This gives up the session's reference and may free mod itself, so the caller should
            // use neither mod nor its object afterwards unless it holds its own reference.
            free_model_record(found);
            mark_session_changed();
            return;
        }
    }
}

void real_delete_text_from_session(session_text *junk)
{
    for (auto it = session.texts.begin(); it != session.texts.end(); ++it) {
        // Here the record itself must match. A pointer that is not in the list is left alone and
        // not freed.
        if (*it == junk) {
            session_delete_icon(session_icon_for_data(junk));
            session.texts.erase(it);
            free_text_record(junk);
            mark_session_changed();
            return;
        }
    }
}

void make_graph_filename(char *targ)
{
    // Starts after the running count and skips names in use: with a count of 2 and "graph.3"
    // taken, the result is "graph.4".
    for (int i = session_graph_count + 1;; i++) {
        sprintf(targ, "graph.%d", i);
        bool used = false;
        for (const session_graph *g : session.graphs) used = used || !strcmp(g->fname, targ);
        if (!used) return;
    }
}

void *get_session_object_by_name(const char *name, int *which)
{
    for (session_model *m : session.models) {
        // For a model the object is returned, while graphs and texts return their record. Models
        // are searched first, so they win when names are equal.
        if (!strcmp(name, m->name)) return *which = m->type, m->ptr;
    }
    for (session_graph *g : session.graphs) {
        // which is set to ICON_GRAPH whatever the graph's own type, so a boxplot is reported as a
        // graph too. It stays untouched when nothing is found.
        if (!strcmp(name, g->name)) return *which = ICON_GRAPH, g;
    }
    for (session_text *t : session.texts) {
        if (!strcmp(name, t->name)) return *which = ICON_TEXT, t;
    }
    return nullptr;
}

int is_session_model(void *p)
{
    for (session_model *m : session.models) {
        if (p != nullptr && m->ptr == p) return 1;
    }
    return 0;
}

GList *session_model_list(void)
{
    GList *list = nullptr;
    for (session_model *m : session.models) {
        // Only single models are listed, not VARs or systems. The caller frees the list but not
        // the models in it.
        if (m->type == ICON_MODEL) list = g_list_append(list, m->ptr);
    }
    return list;
}

int highest_numbered_variable_in_session(void)
{
    // The result is 0 when no model or VAR is saved; systems are not looked at.
    int vmax = 0;
    for (session_model *m : session.models) {
        if (m->ptr != nullptr && m->type == ICON_MODEL) {
            vmax = std::max(vmax, highest_numbered_var_in_model((MODEL *) m->ptr, dataset));
        } else if (m->ptr != nullptr && m->type == ICON_VAR) {
            vmax = std::max(vmax, sikvo_VAR_get_highest_variable((VAR_model *) m->ptr));
        }
    }
    return vmax;
}

const char *last_session_graph_name(void)
{
    return session.graphs.empty() ? nullptr : session.graphs.back()->fname;
}

char *session_graph_make_path(char *path, const char *fname)
{
    // A path that already contains the folder name is copied as it is. Otherwise only the last
    // element is kept: in folder ".sikvo-4321", "/tmp/graph.2" becomes ".sikvo-4321/graph.2",
    // which is relative to the dot directory.
    if (strstr(fname, session.dirname) != nullptr) {
        strcpy(path, fname);
    } else {
        const char *p = strrchr(fname, '/');
        sprintf(path, "%s/%s", session.dirname, p ? p + 1 : fname);
    }
    return path;
}

char *session_graph_get_filename(session_graph *graph)
{
    if (graph == nullptr) return nullptr;
    // Both branches return a new string that the caller releases with g_free.
    if (g_path_is_absolute(graph->fname)) return g_strdup(graph->fname);
    return g_build_filename(sikvo_dotdir(), session.dirname, graph->fname, nullptr);
}

char *session_file_make_path(char *path, const char *fname, const char *dirname)
{
    if (g_path_is_absolute(fname)) {
        strcpy(path, fname);
    } else {
        sikvo_build_path(path, sikvo_dotdir(), dirname ? dirname : session.dirname, fname, NULL);
    }
    return path;
}

void session_name_from_session_file(const char *fname)
{
    gchar *base = g_path_get_basename(fname);
    char *p = strstr(base, ".sikvo");
    // The suffix has six characters, so p[6] is the character after it, and only a suffix at the
    // very end is cut. "demo.sikvo" becomes "demo", while "demo.sikvo.bak" stays whole.
    if (p != nullptr && p[6] == '\0') *p = '\0';
    session_copy_name(session.name, base, sizeof session.name);
    g_free(base);
}

void mark_session_changed(void)
{
    iconview_menubar_state(TRUE);
    // Changed and saved exclude each other, so one is cleared whenever the other is set. The open
    // bit is left as it was.
    session.status |= SESSION_CHANGED;
    session.status &= ~SESSION_SAVED;
    menu_flip("/menubar/File/SessionFiles/SaveSession", TRUE);
    menu_flip("/menubar/File/SessionFiles/SaveSessionAs", TRUE);
    // A session without a name leaves the window title alone.
    if (*session.name != '\0') set_main_window_title(session.name, TRUE);
}

void mark_session_saved(void)
{
    session.status &= ~SESSION_CHANGED;
    session.status |= SESSION_SAVED;
    menu_flip("/menubar/File/SessionFiles/SaveSession", FALSE);
    // Saving under another name stays possible for an open session even when nothing has changed.
    menu_flip("/menubar/File/SessionFiles/SaveSessionAs", (session.status & SESSION_OPEN) != 0);
    set_main_window_title(*session.name ? session.name : nullptr, FALSE);
}

int session_is_modified(void) { return session.status & SESSION_CHANGED; }
// Returns the bit itself, here 4, so test for nonzero rather than for 1. The function below looks
// at the file name instead of this bit.
int session_is_open(void) { return session.status & SESSION_OPEN; }
int session_file_is_open(void) { return *sessionfile != '\0'; }

int have_session_objects(void)
{
    if (data_status != 0 || !session.graphs.empty() || !session.texts.empty()) return 1;
    // After free_session has emptied the lists, the answer depends on data_status and the core's
    // own variables, which is how close_session decides whether to reopen the icon view.
    return n_user_matrices() + n_user_bundles() + n_user_scalars() > 0;
}

void free_session(int on_exit)
{
    // The icon view goes first because its icons refer to the records freed below.
    if (iconview_window() != nullptr) gtk_widget_destroy(iconview_window());
    // The model table is emptied before the session gives up its references to the models.
    clear_model_table(1, nullptr);
    for (session_model *m : session.models) free_model_record(m);
    for (session_graph *g : session.graphs) free(g);
    for (session_text *t : session.texts) free_text_record(t);
    session.models.clear();
    session.graphs.clear();
    session.texts.clear();
    free(session.notes);
    session.notes = nullptr;
    session.name[0] = '\0';
    if (*session.dirname != '\0') {
        if (on_exit) set_session_log(nullptr, 3);
        remove_session_dir();
        // With the name emptied, the next session_dir_ok makes a new folder. The status bits and
        // sessionfile are not reset here; close_session does that.
        session.dirname[0] = '\0';
    }
}

void gui_clear_dataset(void)
{
    datafile[0] = '\0';
    // The dataset structure itself is kept and only its contents go, so later code must test Z or
    // v, not just the pointer.
    if (dataset != nullptr) {
        if (dataset->Z != nullptr) free_Z(dataset);
        clear_datainfo(dataset, 0);
        // the names and values are gone: a dataset of the old size would
        // still count as data in place
        dataset->v = dataset->n = 0;
        dataset->t1 = dataset->t2 = 0;
    }
    if (mdata != nullptr) {
        clear_varlist(mdata->listbox);
        clear_sample_label();
    }
    set_db_name(nullptr, 0, nullptr);
    data_status = 0;
    orig_vars = 0;
    dataset_menubar_state(FALSE);
}

void close_session(sikvo_opt opt)
{
    int logcode = 4;
    if (dataset != nullptr && dataset->v > 0) {
        // The sample is restored while the data still exist, so this must come before
        // gui_clear_dataset.
        gui_restore_sample(dataset);
        gui_clear_dataset();
        clear_model(model);
        free_command_stack();
        set_model_count(0);
        lib_cmd_destroy_context();
        logcode = 3;
    }
    // Noted now because free_session destroys the icon view.
    bool iconview_was_open = iconview_window() != nullptr;
    free_session(0);
    clear_graph_page(1);
    session_menu_state(FALSE);
    sessionfile[0] = '\0';
    scriptfile[0] = '\0';
    session.status = session.show_notes = 0;
    reset_commands_recorded();
    // model windows of the old data go: saving one as an icon would put it
    // into the next session
    close_session_windows(opt);
    selector_cleanup();
    function_call_cleanup();
    edit_dialog_special_get_text(nullptr);
    libsikvo_session_cleanup((opt & OPT_P) != 0);
    // Numbering starts over, so the first graph of the next session can again be "graph.1".
    session_graph_count = 0;
    session_bundle_count = 0;
    reset_plot_count();
    reset_collection_count();
    set_session_log(nullptr, logcode);
    // what the core keeps (user matrices, bundles) is still shown
    if (iconview_was_open && have_session_objects()) {
        dataset_menubar_state(FALSE);
        open_iconview();
    }
}

int real_add_graph_to_session(const char *fname, const char *grname, int type, session_graph **pgraph)
{
    // fname is stored as given, so the plot file must already be at its place in the session
    // folder.
    session_graph *g = session_append_graph(grname, fname, type);
    if (g == nullptr) return 2;
    mark_session_changed();
    session_autoicon_step(1);
    if (pgraph != nullptr) *pgraph = g;
    return 0;
}

namespace {

// The plot file (and its data file, when it has one) moves to target;
// false, after the error box, when it could not be copied.
bool move_plot_file(const char *fname, const std::string &target, bool *has_dat)
{
    // Copying and then deleting also works between file systems, and a failed copy leaves the
    // original in place.
    if (sikvo_copy_file(fname, target.c_str()) != 0) {
        errbox(_("Failed to copy graph file"));
        return false;
    }
    // The data file is named after the plot file: "graph.3" goes with "graph.3.dat". has_dat
    // becomes true only when that file exists and was moved.
    std::string olddat = std::string(fname) + ".dat";
    *has_dat = g_file_test(olddat.c_str(), G_FILE_TEST_IS_REGULAR) &&
               g_rename(olddat.c_str(), (target + ".dat").c_str()) == 0;
    g_remove(fname);
    return true;
}

std::string session_member_path(const char *member)
{
    gchar *p = g_build_filename(sikvo_dotdir(), session.dirname, member, nullptr);
    std::string out = p;
    g_free(p);
    return out;
}

session_graph *session_graph_by_name(const char *name)
{
    for (session_graph *g : session.graphs) {
        if (!strcmp(g->name, name)) return g;
    }
    return nullptr;
}

// The plot window showing path, if one is open.
GtkWidget *plot_window_of(const std::string &path)
{
    GtkWidget *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        if (is_shell_for_plotfile(GTK_WIDGET(l->data), path.c_str())) found = GTK_WIDGET(l->data);
    }
    g_list_free(tops);
    return found;
}

} // namespace

int cli_add_graph_to_session(const char *fname, const char *gname, int type, int show)
{
    if (!session_dir_ok()) {
        errbox(_("Failed to copy graph file"));
        return 2;
    }
    int ret = 0;
    bool has_dat = false;
    session_graph *g = session_graph_by_name(gname);
    std::string target;
    if (g != nullptr) {
        // A replaced graph keeps its record, file name and icon; only the file's contents and the
        // type change.
        target = session_member_path(g->fname);
        // The window showing the old plot is closed before its file is overwritten.
        if (GtkWidget *w = plot_window_of(target)) gtk_widget_destroy(w);
        if (!move_plot_file(fname, target, &has_dat)) return 2;
        g->type = type;
        mark_session_changed();
        ret = 1;
    } else {
        char member[32];
        make_graph_filename(member);
        target = session_member_path(member);
        if (!move_plot_file(fname, target, &has_dat) ||
            real_add_graph_to_session(member, gname, type, &g) != 0) {
            return 2;
        }
    }
    // In both branches g is the session's record by now. The flag is set again on replacement, so
    // a new plot without a data file clears the old value.
    g->has_datafile = has_dat;
    if (show) {
        if (GtkWidget *w = plot_window_of(target)) gtk_window_present(GTK_WINDOW(w));
        else display_session_graph(target.c_str(), gname, g);
    }
    return ret;
}

int real_add_text_to_session(PRN *prn, int pos, const char *tname)
{
    const char *buf = sikvo_print_get_buffer(prn);
    size_t len = buf != nullptr ? strlen(buf) : 0;
    // A position outside the buffer counts as no text. In a buffer of 10 characters, position 10
    // is still allowed but leaves an empty text, which also ends in the warning.
    const char *text = pos >= 0 && (size_t) pos <= len ? buf + pos : "";
    if (string_is_blank(text)) {
        warnbox_printf(_("%s: no text to save"), tname);
        return -1;
    }
    for (session_text *t : session.texts) {
        if (!strcmp(t->name, tname)) {
            free(t->text);
            // The text is copied, since prn keeps its buffer. The record and its icon stay the
            // same.
            t->text = sikvo_strdup(text);
            mark_session_changed();
            session_autoicon_step(1);
            return 1;
        }
    }
    if (session_append_text(tname, sikvo_strdup(text)) != 0) return -1;
    session_autoicon_step(0);
    return 0;
}

namespace {

// A graph kept without data gets an empty dataset of ten observations,
// which the session then saves, so that a reopened session has the
// dataset its graph windows work on.
int ensure_dataset_for_graph(void)
{
    // Testing Z as well matters because gui_clear_dataset leaves a structure without data, which
    // is then filled here instead of being replaced.
    if (dataset != nullptr && dataset->Z != nullptr) return 0;
    if (dataset == nullptr) dataset = datainfo_new();
    int err = dataset != nullptr ? open_nulldata(dataset, 0, 10, OPT_NONE, nullptr) : ERR_NO_MEMORY;
    if (err) {
        gui_errmsg(err);
        return 1;
    }
    register_data(DATA_REG_BUILT);
    return 0;
}

} // namespace

// The plot file moves into the session folder (its data file with it);
// fname then names the session copy.
int gui_add_graph_to_session(char *fname, char *fullname, int type, session_graph **pgraph)
{
    // Other graph types, such as boxplots, are added without this step.
    if (type == ICON_GRAPH && ensure_dataset_for_graph() != 0) return 1;
    if (!session_dir_ok()) {
        errbox(_("Failed to copy graph file"));
        return 1;
    }
    char member[32], grname[32];
    for (int n = session_graph_count + 1;; n++) {
        snprintf(member, sizeof member, "graph.%d", n);
        snprintf(grname, sizeof grname, "%s %d", _("Graph"), n);
        bool used = false;
        for (const session_graph *g : session.graphs) {
            // One number serves both file and label, so it must be free in both. If a graph is
            // already called "Graph 1", the new one gets "graph.2" and "Graph 2".
            used = used || !strcmp(g->fname, member) || !strcmp(g->name, grname);
        }
        if (!used) break;
    }
    std::string target = session_member_path(member);
    bool has_dat = false;
    if (!move_plot_file(fname, target, &has_dat)) {
        return 1;
    }
    strcpy(fname, target.c_str());
    // fullname may be the same buffer as fname, which already holds the new path.
    if (fullname != nullptr && fullname != fname) strcpy(fullname, target.c_str());
    session_graph *g = nullptr;
    if (real_add_graph_to_session(member, grname, type, &g) != 0) return 1;
    g->has_datafile = has_dat;
    if (pgraph != nullptr) *pgraph = g;
    return 0;
}

namespace {

// Appends the models of more that list does not hold yet; frees more.
GList *merge_model_lists(GList *list, GList *more)
{
    for (GList *l = more; l != nullptr; l = l->next) {
        // Models are compared by address, so one that is in a window, the session and the table
        // appears once.
        if (g_list_find(list, l->data) == nullptr) list = g_list_append(list, l->data);
    }
    g_list_free(more);
    return list;
}

} // namespace

// Given a list, the core is dropping those models: the model table, the
// windows and the session let go of them. Given none, the core asks which
// models the GUI holds.
GList *get_or_send_gui_models(GList *list)
{
    if (list == nullptr) {
        // The caller receives a new list and frees it; the models stay with their holders.
        GList *held = merge_model_lists(windowed_model_list(), session_model_list());
        return merge_model_lists(held, table_model_list());
    }
    for (GList *l = list; l != nullptr; l = l->next) {
        fprintf(stderr, "*** deleting gui model %p\n", l->data);
        if (in_model_table((const MODEL *) l->data)) {
            fputs(" removing from model table\n", stderr);
            remove_from_model_table((const MODEL *) l->data);
        }
        windata_t *vwin = get_viewer_for_data(l->data);
        if (vwin != nullptr) {
            fputs(" destroy viewer\n", stderr);
            // The window goes while the session still holds its reference to the model; that
            // reference is dropped further down.
            sikvo_viewer_destroy(vwin);
        }
        fputs(" removing from session\n", stderr);
        // Does nothing for a model without a session record, so each model in the list can be
        // passed.
        session_model_callback(l->data, OBJ_ACTION_FREE);
    }
    // The list passed in is used up here, so the caller must not free it.
    g_list_free(list);
    return nullptr;
}

void verify_clear_data(GtkAction *, gpointer)
{
    if (dataset_locked()) {
        return;
    }
    int resp = yes_no_dialog("sikvo", _("Clearing the data set will end\n"
                                        "your current session.  Continue?"), nullptr);
    // Any other answer, including closing the dialog, leaves the session as it is.
    if (resp == SIKVO_YES) close_session(OPT_NONE);
}

void view_session(GtkAction *, gpointer)
{
    open_iconview();
}
