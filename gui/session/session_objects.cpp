// What the icon view does to one saved object: rename, delete after a
// question, show a bundle, and the session notes.
#include <cstring>
#include <glib/gi18n.h>

#include "iconview.h"
#include "graph_page.h"
#include "session.h"
#include "session_objects.h"
#include "base_utils.h"
#include "bundle_menus.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "notyet.h"
#include "sikvo.h"
#include "viewers.h"
#include "winstack.h"

namespace {

// The limit named in the prompts; with the terminator it matches the size of 32 passed when graph
// and text names are copied.
const int NAME_MAX_LEN = 31;

// Names need to differ within a group, not across the session: models, systems and VARs form one
// group, graphs and boxplots another, texts a third. Thus a graph and a model may both be called
// "gdp". The object itself is skipped in the search.
bool name_taken(const gui_obj *obj, const char *name)
{
    if (obj->sort == ICON_MODEL || obj->sort == ICON_SYSTEM || obj->sort == ICON_VAR) {
        for (const session_model *m : session.models) {
            if (m != obj->data && !strcmp(m->name, name)) return true;
        }
    } else if (obj->sort == ICON_GRAPH || obj->sort == ICON_BOXPLOT) {
        for (const session_graph *g : session.graphs) {
            if (g != obj->data && !strcmp(g->name, name)) return true;
        }
    } else if (obj->sort == ICON_TEXT) {
        for (const session_text *t : session.texts) {
            if (t != obj->data && !strcmp(t->name, name)) return true;
        }
    } else {
        // Matrices and bundles share their names with user variables of other types too, so the
        // search goes by name without regard to type.
        user_var *uv = get_user_var_by_name(name);
        return uv != nullptr && uv != obj->data;
    }
    return false;
}

// For copies: graphs against graphs, matrices against every user variable.
bool name_taken_by_any(const gui_obj *obj, const char *name)
{
    // Unlike name_taken(), this does not skip the source object: a copy cannot have the name of
    // its original.
    if (obj->sort == ICON_MATRIX) return get_user_var_by_name(name) != nullptr;
    for (const session_graph *g : session.graphs) {
        if (!strcmp(g->name, name)) return true;
    }
    return false;
}

// The new name on the object itself; 0 or an error (shown).
int apply_new_name(gui_obj *obj, const char *name)
{
    switch (obj->sort) {
    case ICON_MODEL: case ICON_SYSTEM: case ICON_VAR: {
        session_model *mod = (session_model *) obj->data;
        // The object is renamed before the session record. If that fails the record keeps its old
        // name, so the two stay in step.
        int err = sikvo_object_rename(mod->ptr, mod->type, name);
        if (err) {
            gui_errmsg(err);
            return err;
        }
        session_copy_name(mod->name, name, sizeof mod->name);
        // An open viewer has the name in its title, which is rebuilt from the record so that it
        // shows the name as stored.
        windata_t *vwin = get_viewer_for_data(mod->ptr);
        if (vwin != nullptr) {
            gchar *title = g_strdup_printf("sikvo: %s", mod->name);
            sikvo_viewer_set_title(vwin, title);
            g_free(title);
        }
        return 0;
    }
    case ICON_GRAPH: case ICON_BOXPLOT:
        session_copy_name(((session_graph *) obj->data)->name, name, 32);
        return 0;
    case ICON_TEXT:
        session_copy_name(((session_text *) obj->data)->name, name, 32);
        return 0;
    default: {
        // User variables have no session record with a name here; the variable itself carries it,
        // and it may refuse the new one.
        int err = user_var_set_name((user_var *) obj->data, name);
        if (err) gui_errmsg(err);
        return err;
    }
    }
}

// Runs when the rename dialog is confirmed. The checks go from the name's form to clashes to the
// renaming itself, and a failure at one of them leaves the dialog open for another try.
void rename_ok(GtkWidget *, edit_dialog_info *info)
{
    gui_obj *obj = (gui_obj *) edit_dialog_get_data(info);
    const gchar *text = edit_dialog_get_text(info);
    if (text == nullptr) return;
    // g_strstrip works in place, hence the copy: the dialog's own text stays untouched, and the
    // pointer returned is the one to free.
    gchar *name = g_strstrip(g_strdup(text));
    // A blank or unchanged name counts as nothing to do: the dialog closes and the session is not
    // marked changed.
    if (*name == '\0' || !strcmp(name, obj->name)) {
        g_free(name);
        edit_dialog_close(info);
        return;
    }
    // Matrices and bundles are variables that scripts refer to, so their names must be valid
    // identifiers. Names of models, graphs and texts skip this check.
    bool uvar = obj->sort == ICON_MATRIX || obj->sort == ICON_BUNDLE;
    if (uvar && gui_validate_varname_strict(name, obj->sort == ICON_MATRIX ? TYPE_MATRIX : TYPE_BUNDLE,
                                            edit_dialog_get_window(info)) != 0) {
        // its own message; the dialog stays open
    } else if (name_taken(obj, name)) {
        errbox_printf(_("'%s': there is already an object of this name"), name);
    } else if (apply_new_name(obj, name) == 0) {
        // Comes after apply_new_name(), because the icon reads its name back from the renamed
        // object.
        session_icon_renamed(obj);
        mark_session_changed();
        edit_dialog_close(info);
    }
    g_free(name);
}

// A window that shows the object, or NULL.
GtkWidget *object_window(const gui_obj *obj)
{
    switch (obj->sort) {
    case ICON_MODEL: case ICON_SYSTEM: case ICON_VAR: {
        windata_t *vwin = get_viewer_for_data(((session_model *) obj->data)->ptr);
        return vwin != nullptr ? vwin->toplevel : nullptr;
    }
    case ICON_GRAPH: case ICON_BOXPLOT: {
        session_graph *graph = (session_graph *) obj->data;
        // A graph can be on screen in three ways, tried in turn: its plot window, an editor
        // holding its command file, and a viewer of that file. The last two are found by path,
        // which is why the path is built.
        GtkWidget *w = get_window_for_plot(graph);
        if (w != nullptr) return w;
        char *path = session_graph_get_filename(graph);
        windata_t *ed = get_editor_for_file(path);
        w = ed != nullptr ? ed->toplevel : get_viewer_for_plot(path);
        g_free(path);
        return w;
    }
    case ICON_TEXT: {
        windata_t *vwin = get_viewer_for_data(obj->data);
        return vwin != nullptr ? vwin->toplevel : nullptr;
    }
    case ICON_MATRIX:
        // Windows of matrices and bundles are found by the variable's value, not by the user_var
        // that holds it.
        return get_window_for_data(user_var_get_value((user_var *) obj->data));
    case ICON_BUNDLE: {
        windata_t *vwin = get_viewer_for_data(user_var_get_value((user_var *) obj->data));
        return vwin != nullptr ? vwin->toplevel : nullptr;
    }
    default:
        return nullptr;
    }
}

// A copy of a graph (without its data file) or a user matrix under name;
// 0, or non-zero with the reason shown.
int copy_session_object(gui_obj *obj, const char *name)
{
    if (name_taken_by_any(obj, name)) {
        errbox_printf(_("'%s': there is already an object of this name"), name);
        // Negative means the user has already been told; copy_ok() adds its general message for
        // positive values.
        return -1;
    }
    if (obj->sort == ICON_MATRIX) {
        const sikvo_matrix *m = (const sikvo_matrix *) user_var_get_value((user_var *) obj->data);
        return copy_matrix_as(m, name, 0);
    }
    if (!session_dir_ok()) return 1;
    const session_graph *src = (const session_graph *) obj->data;
    char fname[1024];
    make_graph_filename(fname);
    char *from = session_graph_get_filename((session_graph *) src);
    char to[2048];
    session_file_make_path(to, fname, session.dirname);
    // The file is copied before the record is made, so a failed copy leaves no record pointing to
    // a missing file.
    int err = copyfile(from, to);
    g_free(from);
    if (err) return err;
    // The comparison turns a null record into 1, which copy_ok() reports, and a good one into 0.
    return session_append_graph(name, fname, src->type) == nullptr;
}

void copy_ok(GtkWidget *, edit_dialog_info *info)
{
    gui_obj *obj = (gui_obj *) edit_dialog_get_data(info);
    const gchar *text = edit_dialog_get_text(info);
    if (text == nullptr) return;
    gchar *name = g_strstrip(g_strdup(text));
    // An empty name gives 0 without copying, so the dialog simply closes and the session stays
    // unmarked.
    int err = *name != '\0' ? copy_session_object(obj, name) : 0;
    if (err > 0) errbox(_("Failed to copy object"));
    if (err == 0) {
        if (*name != '\0') mark_session_changed();
        edit_dialog_close(info);
    }
    g_free(name);
}

// The object goes from the session; its icon is removed with it.
void delete_session_object(gui_obj *obj)
{
    // The record and its kind are read first, because obj must not be used once its icon has been
    // deleted.
    void *data = obj->data;
    int sort = obj->sort;
    session_delete_icon(obj);
    switch (sort) {
    case ICON_MODEL: case ICON_SYSTEM: case ICON_VAR: {
        real_delete_model_from_session((session_model *) data);
        break;
    }
    case ICON_GRAPH: case ICON_BOXPLOT:
        delete_graph_from_session((session_graph *) data);
        break;
    case ICON_TEXT:
        delete_text_from_session((session_text *) data);
        break;
    default: {
        // The variable is removed by name and sort, and the change is marked here; for graphs,
        // delete_graph_from_session() does the marking itself.
        session_user_var_destroy_by_name(user_var_get_name((user_var *) data), sort);
        mark_session_changed();
        break;
    }
    }
}

// The open notes editor's window, or null when there is none; the "destroy" handler set in
// edit_session_notes() resets it.
GtkWidget *notes_window;

} // namespace

// Takes the name from the renamed object rather than from the caller, so the object must already
// carry it. obj->name gets the full name even where the label is shortened.
void session_icon_renamed(gui_obj *obj)
{
    const char *name = obj->sort == ICON_MATRIX || obj->sort == ICON_BUNDLE
                           ? user_var_get_name((user_var *) obj->data)
                       : obj->sort == ICON_GRAPH || obj->sort == ICON_BOXPLOT
                           ? ((session_graph *) obj->data)->name
                       : obj->sort == ICON_TEXT ? ((session_text *) obj->data)->name
                                                : ((session_model *) obj->data)->name;
    g_free(obj->name);
    obj->name = g_strdup(name);
    // Lengths are counted in characters, not bytes, so a multibyte letter is not split. Up to 15
    // characters are shown whole; "quarterly_output_gap" has 20 and becomes "quarterly_ou...",
    // again 15 wide.
    if (g_utf8_strlen(name, -1) < 16) {
        gtk_label_set_text(GTK_LABEL(obj->label), name);
    } else {
        gchar *head = g_utf8_substring(name, 0, 12);
        gchar *shown = g_strconcat(head, "...", nullptr);
        gtk_label_set_text(GTK_LABEL(obj->label), shown);
        g_free(shown);
        g_free(head);
    }
    session_icon_set_accessible_name(obj);
}

void rename_object_dialog(gui_obj *obj)
{
    gchar *prompt = g_strdup_printf(_("Enter new name\n(max. %d characters)"), NAME_MAX_LEN);
    // The object travels with the dialog as its data, and rename_ok() fetches it from there; the
    // current name is offered as the starting text.
    edit_dialog(0, _("sikvo: rename object"), prompt, obj->name, rename_ok, obj, 0,
                iconview_window());
    g_free(prompt);
}

void copy_object_dialog(gui_obj *obj)
{
    gchar *prompt = g_strdup_printf(_("Enter new name\n(max. %d characters)"), NAME_MAX_LEN);
    // The source's own name is the starting text, but copy_ok() refuses it unchanged, since the
    // copy needs a different one.
    edit_dialog(0, _("sikvo: copy object"), prompt, obj->name, copy_ok, obj, 0, iconview_window());
    g_free(prompt);
}

// Deletion is refused while a window shows the object, as that window still depends on it. The
// window is raised so the user can see which one to close; without one, deletion goes ahead on a
// clear yes.
void maybe_delete_session_object(gui_obj *obj)
{
    GtkWidget *open = object_window(obj);
    if (open != nullptr) {
        gtk_window_present(GTK_WINDOW(open));
        warnbox_printf(_("%s: please close this object's window first"), obj->name);
        return;
    }
    gchar *msg = g_strdup_printf(_("Really delete %s?"), obj->name);
    int resp = yes_no_dialog(_("sikvo: delete"), msg, iconview_window());
    g_free(msg);
    if (resp == SIKVO_YES) delete_session_object(obj);
}

namespace {

// A series fetched from DB.NOMICS: its window has the series' own menus.
bool is_dbnomics_series_bundle(const sikvo_bundle *b)
{
    // One missing key is enough to treat the bundle as an ordinary one.
    for (const char *key : {"series_code", "provider_code", "dataset_code", "value"}) {
        if (!sikvo_bundle_has_key(b, key)) return false;
    }
    return true;
}

} // namespace

void open_bundle(user_var *uv)
{
    sikvo_bundle *b = (sikvo_bundle *) user_var_get_value(uv);
    // A bundle already on screen has its window raised instead of being printed into a second one.
    windata_t *vwin = get_viewer_for_data(b);
    if (vwin != nullptr) {
        sikvo_viewer_present(vwin);
        return;
    }
    if (b == nullptr || !sikvo_bundle_has_content(b)) {
        warnbox(_("Bundle is empty"));
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn) != 0) return;
    // printed as it was when it came from its package, in the window of
    // its kind
    if (try_exec_bundle_print_function(b, prn) != 0 || *sikvo_print_get_buffer(prn) == '\0') {
        sikvo_print_reset_buffer(prn);
        sikvo_bundle_print(b, prn);
    }
    view_buffer(prn, 80, 400, user_var_get_name(uv), is_dbnomics_series_bundle(b) ? DBNOMICS_DATA : BUNDLE_VIEW, b);
}

void edit_session_notes(void)
{
    // One editor at a time: a second request raises the window that is open.
    if (notes_window != nullptr) {
        gtk_window_present(GTK_WINDOW(notes_window));
        return;
    }
    // The address of session.notes is passed, not the text, so the editor works with the session's
    // own pointer.
    windata_t *vwin = edit_buffer(&session.notes, 80, 400, _("sikvo: session notes"),
                                  SESSION_NOTES_EDIT);
    if (vwin == nullptr) return;
    notes_window = vwin->toplevel;
    // gtk_widget_destroyed sets notes_window to null when the window goes. Without it the next
    // request would present a destroyed widget.
    g_signal_connect(notes_window, "destroy", G_CALLBACK(gtk_widget_destroyed), &notes_window);
}

// Both paths come from the record, so this must run before the record is freed. The data file's
// name is the command file's with ".dat" added: "graph.3" has "graph.3.dat".
void remove_session_graph_file(session_graph *graph)
{
    char *path = session_graph_get_filename(graph);
    sikvo_remove(path);
    if (graph->has_datafile) {
        gchar *dat = g_strconcat(path, ".dat", nullptr);
        sikvo_remove(dat);
        g_free(dat);
    }
    g_free(path);
}

// A pointer that is not in session.graphs is ignored and nothing is freed.
void delete_graph_from_session(session_graph *graph)
{
    for (auto it = session.graphs.begin(); it != session.graphs.end(); ++it) {
        if (*it == graph) {
            // The graph page knows the graph by its file name, so its entry goes first. The icon
            // and list entry follow, then the files, and the record is freed last because the
            // earlier steps still read it.
            if (in_graph_page(graph->fname)) graph_page_delete_file(graph->fname);
            session_delete_icon(session_icon_for_data(graph));
            session.graphs.erase(it);
            remove_session_graph_file(graph);
            free(graph);
            mark_session_changed();
            // The loop must end here, since erasing the entry has made the iterator invalid.
            return;
        }
    }
}

GtkWidget *session_notes_window(void)
{
    return notes_window;
}

void session_notes_callback(GtkWidget *, windata_t *vwin)
{
    const char *opts[] = {_("Display notes on opening session file")};
    // The dialog works on a copy of the switch. Cancelling, or confirming without a change, leaves
    // the session as it was and unmarked.
    int active = session.show_notes;
    int resp = checks_only_dialog("sikvo", nullptr, opts, 1, &active, 0,
                                  vwin != nullptr ? vwin->toplevel : nullptr);
    if (resp >= 0 && active != session.show_notes) {
        session.show_notes = active;
        mark_session_changed();
    }
}

void delete_text_from_session(session_text *text)
{
    // the record's deletion takes the icon along when the icon view shows it
    if (text != nullptr) real_delete_text_from_session(text);
}
