// The icon view window: the icons, their table, clicks and pop-up menus.
#include <cstdio>
#include <cstring>
#include <string>
#include <glib/gstdio.h>
#include <vector>
#include <glib/gi18n.h>

#include "iconview.h"
#include "graph_page.h"
#include "matrix_props.h"
#include "model_table.h"
#include "session.h"
#include "session_objects.h"
#include "session_xml.h"
#include "settings.h"
#include "base_utils.h"
#include "callbacks.h"
#include "dialogs.h"
#include "focus.h"
#include "fileselect.h"
#include "textbuf.h"
#include "toolbar.h"
#include "gui_utils.h"
#include "helpfiles.h"
#include "guiprint.h"
#include "library.h"
#include "notyet.h"
#include "sikvo.h"
#include "ssheet.h"
#include "viewers.h"
#include "winstack.h"

namespace {

// Icons per row. The packing, the appending of a new icon and the window's height all derive from
// it.
const int iconview_cols = 4;
const int ICONVIEW_ROLE = 309;

// Both pointers are null exactly while no icon window is open, which is how the other methods tell
// whether there is a table to work on.
GtkWidget *iconview;
GtkWidget *icon_table;
// Owns the gui_obj records in display order; each record only points to its session object and
// does not own it.
GList *iconlist;
// The icon whose menu was opened last. Menu handlers get no object of their own and act on this
// one, so it must be cleared when its icon goes away.
gui_obj *active_object;
// Nonzero while the pointer is over an icon; it keeps a right click there from also opening the
// window's general menu.
int in_icon;

// The picture of each kind: the program's own where it has one, else the
// theme's.
struct icon_picture {
    // Matched against the sort of an icon. A null resource means that the theme's icon is used
    // directly.
    int sort;
    const char *resource;
    const char *theme_name;
};

const icon_picture pictures[] = {
    {ICON_MODEL, "betahat.png", "applications-science"},
    {ICON_SYSTEM, "betahat.png", "applications-science"},
    {ICON_VAR, "betahat.png", "applications-science"},
    {ICON_DATASET, nullptr, "x-office-spreadsheet"},
    {ICON_INFO, nullptr, "dialog-information"},
    {ICON_SUMMARY, "calc.png", "accessories-calculator"},
    {ICON_CORR, "alpha.png", "accessories-calculator"},
    {ICON_NOTES, nullptr, "accessories-text-editor"},
    {ICON_MODELTAB, nullptr, "x-office-document"},
    {ICON_GRAPHPAGE, "tex.png", "x-office-presentation"},
    {ICON_GRAPH, "tsplot.png", "image-x-generic"},
    {ICON_BOXPLOT, "boxplot.png", "image-x-generic"},
    {ICON_TEXT, nullptr, "text-x-generic"},
    {ICON_MATRIX, nullptr, "view-grid-symbolic"},
    {ICON_SCALARS, nullptr, "x-office-spreadsheet"},
    {ICON_BUNDLE, "bundle.png", "package-x-generic"},
};

GtkWidget *icon_image(int sort)
{
    for (const icon_picture &p : pictures) {
        if (p.sort != sort) continue;
        if (p.resource != nullptr) {
            gchar *path = g_strdup_printf("/sikvo/icons/24x24/%s", p.resource);
            GdkPixbuf *pix = gdk_pixbuf_new_from_resource_at_scale(path, 32, 32, TRUE, nullptr);
            g_free(path);
            // A resource that can't be loaded falls through to the theme's icon, so a missing
            // picture costs only its look. The image holds its own reference, so the pixbuf is
            // released here.
            if (pix != nullptr) {
                GtkWidget *img = gtk_image_new_from_pixbuf(pix);
                g_object_unref(pix);
                return img;
            }
        }
        return gtk_image_new_from_icon_name(p.theme_name, GTK_ICON_SIZE_DND);
    }
    return gtk_image_new_from_icon_name("image-missing", GTK_ICON_SIZE_DND);
}

bool have_data(void)
{
    return (data_status & HAVE_DATA) != 0;
}

// The label an object's icon shows, or NULL when it has none.
const char *icon_label(void *data, int sort)
{
    // Session objects need data and give null without it, which makes session_add_icon refuse
    // them. The fixed icons take a translated label and ignore data.
    switch (sort) {
    case ICON_MODEL: case ICON_SYSTEM: case ICON_VAR:
        return data != nullptr ? ((session_model *) data)->name : nullptr;
    case ICON_GRAPH: case ICON_BOXPLOT:
        return data != nullptr ? ((session_graph *) data)->name : nullptr;
    case ICON_TEXT:
        return data != nullptr ? ((session_text *) data)->name : nullptr;
    case ICON_MATRIX: case ICON_BUNDLE:
        return data != nullptr ? user_var_get_name((user_var *) data) : nullptr;
    case ICON_DATASET: return _("Data set");
    case ICON_INFO: return _("Data info");
    case ICON_SUMMARY: return _("Summary");
    case ICON_CORR: return _("Correlations");
    case ICON_NOTES: return _("Notes");
    case ICON_MODELTAB: return _("Model table");
    case ICON_GRAPHPAGE: return _("Graph page");
    case ICON_SCALARS: return _("Scalars");
    default: return nullptr;
    }
}

void attach_icon(gui_obj *obj)
{
    gtk_grid_attach(GTK_GRID(icon_table), obj->icon, obj->col, obj->row, 1, 1);
    // Each object fills two grid rows, the picture above and its label below, which is why row
    // numbers advance by 2 elsewhere.
    gtk_grid_attach(GTK_GRID(icon_table), obj->label, obj->col, obj->row + 1, 1, 1);
}

void pack_all_icons(void)
{
    int row = 0, col = 0;
    for (GList *l = iconlist; l != nullptr; l = l->next) {
        gui_obj *obj = (gui_obj *) l->data;
        obj->row = row;
        obj->col = col;
        attach_icon(obj);
        // With four columns the sixth object lands in column 1 of row 2: four fill row 0, the
        // fifth starts the next line at column 0.
        if (++col == iconview_cols) {
            col = 0;
            row += 2;
        }
    }
}

void free_gui_obj(gui_obj *obj)
{
    g_free(obj->name);
    // Releases the references taken in session_add_icon. The session object behind data is left
    // alone.
    g_object_unref(obj->icon);
    g_object_unref(obj->label);
    g_free(obj);
}

void iconview_free(GtkWidget *, gpointer)
{
    // Runs when the window is destroyed, however that was started. The records go and the globals
    // return to null, so the next open_iconview builds everything anew.
    g_list_free_full(iconlist, (GDestroyNotify) free_gui_obj);
    iconlist = nullptr;
    iconview = icon_table = nullptr;
    active_object = nullptr;
    in_icon = 0;
}

// Shows a user matrix as text in a window of its own.
void view_user_matrix(user_var *uv)
{
    sikvo_matrix *m = (sikvo_matrix *) user_var_get_value(uv);
    const char *name = user_var_get_name(uv);
    if (m == nullptr) return;
    // Complex matrices go to the matrix window, as the text view below handles real ones only. The
    // null test has to come before this access.
    if (m->is_complex) {
        edit_or_view_matrix(name, iconview);
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn) != 0) return;
    sikvo_matrix_print_to_prn(m, name, prn);
    view_buffer(prn, 78, 400, name, MATRIX_VIEW, m);
}

void matrix_copy_csv(user_var *uv)
{
    const sikvo_matrix *m = (const sikvo_matrix *) user_var_get_value(uv);
    if (m == nullptr || m->rows == 0 || m->cols == 0) {
        warnbox(_("matrix is null"));
    } else if (m->is_complex) {
        warnbox(_("matrix is complex"));
    } else {
        matrix_to_clipboard_as_csv(m, iconview);
    }
}

// The actions of the object menus, by the item's label.
void object_menu_action(GtkMenuItem *item, gpointer)
{
    gui_obj *obj = active_object;
    if (obj == nullptr) return;
    // The action is found by the item's translated label, so each label in menu_items needs the
    // same text in a branch here. An item without one ends in the warning at the bottom.
    const char *what = gtk_menu_item_get_label(item);
    if (!strcmp(what, _("Display")) || !strcmp(what, _("View")) || !strcmp(what, _("Edit"))) {
        // A matrix has both "View" and "Edit": the first shows it as text, while the second, like
        // a double click, goes through session_icon_open to the editor.
        if (obj->sort == ICON_MATRIX && !strcmp(what, _("View"))) {
            view_user_matrix((user_var *) obj->data);
        } else {
            session_icon_open(obj);
        }
    } else if (!strcmp(what, _("Rename"))) {
        rename_object_dialog(obj);
    } else if (!strcmp(what, _("Copy"))) {
        copy_object_dialog(obj);
    } else if (!strcmp(what, _("Delete"))) {
        maybe_delete_session_object(obj);
    } else if (!strcmp(what, _("Add to model table"))) {
        // The cast relies on menu_items offering this entry to model icons alone; systems and VARs
        // also sit in a session_model but hold another type.
        add_to_model_table((MODEL *) ((session_model *) obj->data)->ptr, 0, 0, nullptr);
    } else if (!strcmp(what, _("Clear")) && obj->sort == ICON_MODELTAB) {
        clear_model_table(0, nullptr);
    } else if (!strcmp(what, _("Clear")) && obj->sort == ICON_GRAPHPAGE) {
        clear_graph_page(0);
    } else if (!strcmp(what, _("Help"))) {
        show_gui_help(obj->sort == ICON_MODELTAB ? MODELTAB : GRAPHPG);
    } else if (!strcmp(what, _("Save as TeX..."))) {
        if (graph_page_get_n_graphs() == 0) warnbox(_("The graph page is empty"));
        else file_selector(SAVE_TEX, FSEL_DATA_NONE, nullptr);
    } else if (!strcmp(what, _("Add to graph page"))) {
        const char *fname = ((session_graph *) obj->data)->fname;
        // The menu greys this item for a graph already on the page; the test is repeated so that a
        // file is not added twice.
        if (!in_graph_page(fname)) graph_page_add_file(fname);
    } else if (!strcmp(what, _("View using gnuplot"))) {
        view_using_gnuplot((session_graph *) obj->data);
    } else if (!strcmp(what, _("Edit plot commands"))) {
        view_plot_commands((session_graph *) obj->data);
    } else if (!strcmp(what, _("Export as CSV..."))) {
        file_save(mdata, EXPORT_CSV);
    } else if (!strcmp(what, _("Copy as CSV..."))) {
        if (obj->sort == ICON_DATASET) csv_to_clipboard(iconview);
        else if (obj->sort == ICON_SCALARS) scalars_to_clipboard_as_csv(iconview);
        else matrix_copy_csv((user_var *) obj->data);
    } else if (!strcmp(what, _("Properties"))) {
        user_var *uv = (user_var *) obj->data;
        view_matrix_properties((const sikvo_matrix *) user_var_get_value(uv), user_var_get_name(uv));
    } else {
        g_warning("icon view: no action for \"%s\"", what);
    }
}

// The items of each kind's menu; kinds without one have none.
std::vector<const char *> menu_items(int sort)
{
    // Positions matter as well as texts: session_icon_click greys entries by index, so adding or
    // moving items for models or graphs means adjusting it too.
    switch (sort) {
    case ICON_MODEL: return {N_("Display"), N_("Add to model table"), N_("Rename"), N_("Delete")};
    case ICON_SYSTEM: case ICON_VAR: case ICON_TEXT: return {N_("Display"), N_("Rename"), N_("Delete")};
    case ICON_GRAPH: case ICON_BOXPLOT:
        return {N_("Display"), N_("View using gnuplot"), N_("Edit plot commands"),
                N_("Add to graph page"), N_("Rename"), N_("Delete"), N_("Copy")};
    case ICON_MODELTAB: return {N_("Display"), N_("Clear"), N_("Help")};
    case ICON_GRAPHPAGE: return {N_("Display"), N_("Save as TeX..."), N_("Clear"), N_("Help")};
    case ICON_DATASET: return {N_("Edit"), N_("Export as CSV..."), N_("Copy as CSV...")};
    case ICON_INFO: return {N_("View")};
    case ICON_SCALARS: return {N_("Edit"), N_("Copy as CSV...")};
    case ICON_MATRIX:
        return {N_("View"), N_("Edit"), N_("Properties"), N_("Copy as CSV..."), N_("Rename"),
                N_("Delete"), N_("Copy")};
    case ICON_BUNDLE: return {N_("View"), N_("Rename"), N_("Delete")};
    // Summary, correlations and notes have no menu, and the empty list tells the click handler to
    // open none.
    default: return {};
    }
}

GtkWidget *make_menu(const std::vector<const char *> &items, GCallback handler)
{
    GtkWidget *menu = gtk_menu_new();
    for (const char *text : items) {
        // The texts arrive marked but untranslated and are translated here, which makes them equal
        // to the strings the handlers compare with.
        GtkWidget *item = gtk_menu_item_new_with_label(_(text));
        g_signal_connect(item, "activate", handler, nullptr);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    return menu;
}

void popup_menu(GtkWidget *menu, GdkEvent *event)
{
    // The menu is built afresh for each click, so it destroys itself once a choice is made or it
    // is dismissed.
    g_signal_connect(menu, "selection-done", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
}

// A session without a file asks for one; unsaved changes go to the
// session's file; otherwise the session is as saved.
void iconview_save_session(void)
{
    if (sessionfile[0] == '\0') {
        file_selector(SAVE_SESSION, FSEL_DATA_NONE, nullptr);
    } else if (session_is_modified()) {
        save_session(sessionfile);
    } else {
        mark_session_saved();
    }
}

void global_menu_action(GtkMenuItem *item, gpointer)
{
    const char *what = gtk_menu_item_get_label(item);
    if (!strcmp(what, _("Save session"))) {
        iconview_save_session();
    } else if (!strcmp(what, _("Arrange icons"))) {
        rearrange_icons();
    } else if (!strcmp(what, _("Add matrix..."))) {
        gui_new_matrix(iconview);
    } else if (!strcmp(what, _("Windows"))) {
        window_list_popup(iconview, nullptr, iconview);
    } else if (!strcmp(what, _("Close window"))) {
        gtk_widget_destroy(iconview);
    }
}

gboolean background_click(GtkWidget *, GdkEventButton *event, gpointer)
{
    // A click on an icon without a menu is passed on to this handler, so in_icon is needed to
    // ignore it here.
    if (event->button == 3 && !in_icon) {
        GtkWidget *menu = make_menu({N_("Save session"), N_("Arrange icons"), N_("Add matrix..."),
                                     N_("Windows"), N_("Close window")},
                                    G_CALLBACK(global_menu_action));
        // "Save session" is greyed from a save until the next change
        GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
        // The first child is the first text given to make_menu, so "Save session" has to stay at
        // the head of that list.
        gtk_widget_set_sensitive(GTK_WIDGET(items->data), !(session.status & SESSION_SAVED));
        g_list_free(items);
        popup_menu(menu, (GdkEvent *) event);
        return TRUE;
    }
    return FALSE;
}

gboolean session_icon_click(GtkWidget *, GdkEventButton *event, gpointer p)
{
    gui_obj *obj = (gui_obj *) p;
    // GTK sends the ordinary press events of a double click as well, so the type is tested
    // exactly: the icon opens once, on the double-press event.
    if (event->type == GDK_2BUTTON_PRESS) {
        session_icon_open(obj);
        return TRUE;
    }
    if (event->type == GDK_BUTTON_PRESS && event->button == 3) {
        std::vector<const char *> items = menu_items(obj->sort);
        // False lets the event travel on to background_click, which stays quiet because the
        // pointer is over an icon.
        if (items.empty()) return FALSE;
        // Set before the menu is shown, as object_menu_action finds its object only through this
        // variable.
        active_object = obj;
        GtkWidget *menu = make_menu(items, G_CALLBACK(object_menu_action));
        if (obj->sort == ICON_MODEL) {
            GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
            const MODEL *pmod = (const MODEL *) ((session_model *) obj->data)->ptr;
            // Index 1 is "Add to model table" in the model's list; it is greyed once the model is
            // in the table.
            gtk_widget_set_sensitive(GTK_WIDGET(g_list_nth_data(children, 1)), !in_model_table(pmod));
            g_list_free(children);
        } else if (obj->sort == ICON_GRAPH || obj->sort == ICON_BOXPLOT) {
            // a copy would lose the data file the commands read
            const session_graph *graph = (const session_graph *) obj->data;
            GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
            gtk_widget_set_sensitive(GTK_WIDGET(g_list_last(children)->data), !graph->has_datafile);
            // Counting from 0, index 3 is "Add to graph page", while the last child greyed above
            // is "Copy".
            gtk_widget_set_sensitive(GTK_WIDGET(g_list_nth_data(children, 3)),
                                     !in_graph_page(graph->fname));
            g_list_free(children);
        }
        popup_menu(menu, (GdkEvent *) event);
        return TRUE;
    }
    return FALSE;
}

// A graph's title, or its y and x labels, from its command file; "" when
// it has none (or the text is not UTF-8).
std::string graph_caption(session_graph *graph)
{
    char *path = session_graph_get_filename(graph);
    FILE *fp = g_fopen(path, "r");
    g_free(path);
    if (fp == nullptr) return "";
    char line[128], title[64] = "", xlabel[24] = "", ylabel[24] = "";
    int nlabels = 0;
    std::string caption;
    while (fgets(line, sizeof line, fp) != nullptr) {
        // Captions are looked for only in the head of the file: the data comments and the plot
        // command end the search, so a long file is not read through.
        if (strstr(line, "# timeseries") || strstr(line, "# frequency") || !strncmp(line, "plot", 4)) break;
        // The width of 63 fits the 64-byte buffer with its terminator, as 23 fits the 24 of the
        // labels. A title ends the search and wins over labels already read.
        if (sscanf(line, "set title '%63[^']", title) == 1) {
            caption = title;
            break;
        }
        if (sscanf(line, "set xlabel '%23[^']", xlabel) == 1) nlabels++;
        if (sscanf(line, "set ylabel '%23[^']", ylabel) == 1) nlabels++;
    }
    fclose(fp);
    // Both labels are needed. With ylabel 'price' and xlabel 'sqft' the caption reads "price
    // versus sqft"; one label alone gives no caption.
    if (caption.empty() && nlabels == 2) {
        caption = std::string(ylabel) + " " + _("versus") + " " + xlabel;
    }
    // Labels are cut by bytes, which can split a multi-byte character; such text is dropped here
    // instead of being given to GTK.
    return g_utf8_validate(caption.c_str(), -1, nullptr) ? caption : "";
}

// The model's command and series, for models small enough to say so.
std::string model_summary(const MODEL *pmod)
{
    // GMM and MLE are left out, as are models with more than ten coefficients or list entries and
    // those without a list. The empty text then means no tooltip.
    if (pmod->ci == GMM || pmod->ci == MLE || pmod->ncoeff > 10 || pmod->list == nullptr ||
        pmod->list[0] > 10) {
        return "";
    }
    char buf[512];
    // the list text starts with its own blank
    g_strlcpy(buf, sikvo_command_word(pmod->ci), sizeof buf);
    // For AR the lags come first and are closed by a semicolon, then the model's list follows in
    // the same buffer.
    if (pmod->ci == AR && pmod->arinfo != nullptr && pmod->arinfo->arlist != nullptr) {
        model_list_to_string(pmod->arinfo->arlist, buf);
        g_strlcat(buf, ";", sizeof buf);
    }
    model_list_to_string(pmod->list, buf);
    return buf;
}

void set_icon_tooltip(gui_obj *obj)
{
    std::string tip;
    if (obj->sort == ICON_MODEL) tip = model_summary((const MODEL *) ((session_model *) obj->data)->ptr);
    else if (obj->sort == ICON_GRAPH || obj->sort == ICON_BOXPLOT) tip = graph_caption((session_graph *) obj->data);
    // With no text the icon gets no tooltip at all, and its accessible name falls back to the
    // object's name.
    if (!tip.empty()) gtk_widget_set_tooltip_text(obj->icon, tip.c_str());
}


// Models are dragged onto the model table's icon by their address.
GtkTargetEntry model_target = {(gchar *) "model_ptr", GTK_TARGET_SAME_APP, 2};
// The model being dragged, held with a reference of its own, or null. The drop handler uses this
// pointer and not the bytes that were sent.
const MODEL *drag_model_src;

// The dragged model is held until the drag ends, so that a model deleted
// meanwhile is never dropped.
void model_drag_end(GtkWidget *, GdkDragContext *, gpointer)
{
    // Also called after a drop and when another model is picked up. Since the pointer is cleared
    // each time, the later drag-end signal finds null and does not release twice.
    if (drag_model_src != nullptr) sikvo_object_unref((void *) drag_model_src, OBJ_MODEL);
    drag_model_src = nullptr;
}

void model_drag_get(GtkWidget *, GdkDragContext *, GtkSelectionData *sel, guint, guint, gpointer p)
{
    const MODEL *pmod = (const MODEL *) ((session_model *) p)->ptr;
    // The data can be asked for more than once in a drag, so the reference is taken only when the
    // model differs from the one already held.
    if (drag_model_src != pmod) {
        model_drag_end(nullptr, nullptr, nullptr);
        sikvo_object_ref((void *) pmod, OBJ_MODEL);
        drag_model_src = pmod;
    }
    // What is sent is the address itself, the bytes of the pointer variable. It has a meaning only
    // inside this process, which is why the target is limited to the same application.
    gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8, (const guchar *) &pmod,
                           sizeof pmod);
}

// Graphs are dragged onto the graph page's icon by their file name.
GtkTargetEntry graph_target = {(gchar *) "graph_file", GTK_TARGET_SAME_APP, 5};

void graph_drag_get(GtkWidget *, GdkDragContext *, GtkSelectionData *sel, guint, guint, gpointer p)
{
    const char *fname = ((const session_graph *) p)->fname;
    // The length leaves out the terminating zero, so the receiver has to build its string from the
    // pointer and the length.
    gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8, (const guchar *) fname,
                           (gint) strlen(fname));
}

// Only a graph the session holds goes on the page.
bool is_session_graph_file(const std::string &fname)
{
    for (const session_graph *g : session.graphs) {
        if (fname == g->fname) return true;
    }
    return false;
}

void session_data_received(GtkWidget *, GdkDragContext *, gint, gint, GtkSelectionData *sel,
                           guint info, guint, gpointer)
{
    // The numbers 2 and 5 are the info values of the two drag targets and must match them. A model
    // is added only if the session still holds it; the reference is released either way.
    if (info == 2 && have_data() && drag_model_src != nullptr) {
        if (is_session_model((void *) drag_model_src)) add_to_model_table((MODEL *) drag_model_src, 1, 0, nullptr);
        model_drag_end(nullptr, nullptr, nullptr);
    } else if (info == 5 && sel != nullptr && gtk_selection_data_get_length(sel) > 0) {
        std::string fname((const char *) gtk_selection_data_get_data(sel),
                          (size_t) gtk_selection_data_get_length(sel));
        if (is_session_graph_file(fname) && !in_graph_page(fname.c_str())) {
            graph_page_add_file(fname.c_str());
        }
    }
}

void connect_drag(gui_obj *obj)
{
    // Models pair with the model table and graphs with the graph page. Boxplots get no target, so
    // they can't be dragged; their menu still adds them to the page.
    GtkTargetEntry *target = obj->sort == ICON_MODEL || obj->sort == ICON_MODELTAB ? &model_target
                             : obj->sort == ICON_GRAPH || obj->sort == ICON_GRAPHPAGE ? &graph_target
                                                                                     : nullptr;
    if (target == nullptr) return;
    if (obj->sort == ICON_MODEL || obj->sort == ICON_GRAPH) {
        // The sources are the two draggable kinds, and the other two with a target are where they
        // are dropped. The session object is passed to the handler, as the drag methods need it
        // and not the icon record.
        gtk_drag_source_set(obj->icon, GDK_BUTTON1_MASK, target, 1, GDK_ACTION_COPY);
        g_signal_connect(obj->icon, "drag-data-get",
                         obj->sort == ICON_MODEL ? G_CALLBACK(model_drag_get) : G_CALLBACK(graph_drag_get),
                         obj->data);
        if (obj->sort == ICON_MODEL) g_signal_connect(obj->icon, "drag-end", G_CALLBACK(model_drag_end), nullptr);
    } else {
        gtk_drag_dest_set(obj->icon, GTK_DEST_DEFAULT_ALL, target, 1, GDK_ACTION_COPY);
        g_signal_connect(obj->icon, "drag-data-received", G_CALLBACK(session_data_received), nullptr);
    }
}

gboolean icon_entered(GtkWidget *w, GdkEventCrossing *, gpointer)
{
    gtk_widget_set_state_flags(w, GTK_STATE_FLAG_PRELIGHT, FALSE);
    in_icon = 1;
    return FALSE;
}

gboolean icon_left(GtkWidget *w, GdkEventCrossing *, gpointer)
{
    gtk_widget_unset_state_flags(w, GTK_STATE_FLAG_PRELIGHT);
    in_icon = 0;
    return FALSE;
}

gboolean iconview_key(GtkWidget *w, GdkEventKey *event, gpointer)
{
    if (event->keyval == GDK_KEY_q) {
        gtk_widget_destroy(w);
        return TRUE;
    }
    return FALSE;
}

void add_user_var_icons(int type, int sort)
{
    GList *vars = user_var_list_for_type(type);
    for (GList *l = vars; l != nullptr; l = l->next) {
        // Mode 0 only lists the icons; open_iconview places them all at once afterwards. The
        // variable itself becomes the icon's data, so freeing the list below removes just the
        // nodes.
        session_add_icon(l->data, sort, 0);
    }
    g_list_free(vars);
}

void add_all_icons(void)
{
    if (have_data()) {
        // The order of the calls in this method is the order of the icons in the window. These
        // five need a dataset; scalars and notes are shown without one.
        for (int sort : {ICON_INFO, ICON_DATASET, ICON_SUMMARY, ICON_CORR, ICON_MODELTAB}) {
            session_add_icon(nullptr, sort, 0);
        }
    }
    session_add_icon(nullptr, ICON_SCALARS, 0);
    session_add_icon(nullptr, ICON_NOTES, 0);
    // the graph page needs the LaTeX program of the settings
    if (check_for_program(latex)) session_add_icon(nullptr, ICON_GRAPHPAGE, 0);
    // The stored type of a model or graph is used directly as the icon's sort, so both must use
    // the same ICON_ constants.
    for (session_model *m : session.models) session_add_icon(m, m->type, 0);
    for (session_graph *g : session.graphs) session_add_icon(g, g->type, 0);
    for (session_text *t : session.texts) session_add_icon(t, ICON_TEXT, 0);
    add_user_var_icons(TYPE_MATRIX, ICON_MATRIX);
    add_user_var_icons(TYPE_BUNDLE, ICON_BUNDLE);
}

// The icons' background: white, or see-through under a dark theme so that
// the theme's own background shows; blue under the pointer.
std::string iconview_css(bool dark)
{
    // The selectors in this text are the widget names given in open_iconview and session_add_icon;
    // renaming a widget there would lose its colours.
    const char *normal = dark ? "rgba(0, 0, 0, 0)" : "white";
    return std::string("#sikvo-icons, #sikvo-icons * { background-color: ") + normal + "; }\n" +
           "#sikvo-icons #sikvo-icon:hover { background-color: #4a90d9; }\n";
}

// One provider for the screen, made at the first opening and kept; its
// colours follow the theme of the moment.
void style_iconview(GtkWidget *w)
{
    static GtkCssProvider *css = nullptr;
    if (css == nullptr) {
        css = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(w), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    std::string text = iconview_css(dark_theme_active() != 0);
    // Loading replaces the provider's former rules, so this runs at each opening and a theme
    // changed in between is picked up.
    gtk_css_provider_load_from_data(css, text.c_str(), -1, nullptr);
}

} // namespace

void session_icon_set_accessible_name(gui_obj *obj)
{
    gchar *tip = gtk_widget_get_tooltip_text(obj->icon);
    // Uses the icon's own tooltip, so it has to be called after that is set. An object with a long
    // name has its tooltip on the label instead, and the icon is then announced by name.
    sikvo_widget_set_accessible_name(obj->icon, tip != nullptr && *tip ? tip : obj->name);
    g_free(tip);
}

gui_obj *session_add_icon(void *data, int sort, int mode)
{
    const char *text = icon_label(data, sort);
    // An object without a label gets no icon, and the caller receives null.
    if (text == nullptr) {
        fprintf(stderr, "session_add_icon: NULL name for object of sort %d\n", sort);
        return nullptr;
    }
    gui_obj *obj = g_new0(gui_obj, 1);
    obj->name = g_strdup(text);
    obj->sort = sort;
    obj->data = data;
    obj->icon = gtk_event_box_new();
    gtk_widget_set_name(obj->icon, "sikvo-icon");
    gtk_widget_set_size_request(obj->icon, 44, 36);
    gtk_container_add(GTK_CONTAINER(obj->icon), icon_image(sort));
    obj->label = gtk_label_new(text);
    gtk_label_set_width_chars(GTK_LABEL(obj->label), 12);
    gtk_label_set_max_width_chars(GTK_LABEL(obj->label), 15);
    gtk_label_set_line_wrap(GTK_LABEL(obj->label), TRUE);
    gtk_label_set_justify(GTK_LABEL(obj->label), GTK_JUSTIFY_CENTER);
    // The label wraps at 15 characters, so a longer name is given in full as the label's tooltip.
    // Such an object gets no caption or model summary on its icon.
    if (g_utf8_strlen(text, -1) > 15) {
        gtk_widget_set_tooltip_text(obj->label, text);
    } else {
        set_icon_tooltip(obj);
    }
    session_icon_set_accessible_name(obj);
    // Takes a reference of its own on both widgets, so they survive being removed from the table
    // when the icons are rearranged. free_gui_obj gives the references back.
    g_object_ref_sink(obj->icon);
    g_object_ref_sink(obj->label);
    g_signal_connect(obj->icon, "button-press-event", G_CALLBACK(session_icon_click), obj);
    g_signal_connect(obj->icon, "enter-notify-event", G_CALLBACK(icon_entered), nullptr);
    g_signal_connect(obj->icon, "leave-notify-event", G_CALLBACK(icon_left), nullptr);
    connect_drag(obj);

    // Read before the append, because the position of the new icon follows from the one that was
    // last until now.
    GList *last = g_list_last(iconlist);
    iconlist = g_list_append(iconlist, obj);
    // Mode 1 is for adding to an open window: the icon is placed and shown at once. After an icon
    // in column 3 of row 2 the next goes to column 0 of row 4; the first icon of all stays at 0,
    // 0.
    if (mode == 1 && icon_table != nullptr) {
        if (last != nullptr) {
            const gui_obj *prev = (const gui_obj *) last->data;
            obj->col = prev->col + 1;
            obj->row = prev->row;
            if (obj->col == iconview_cols) {
                obj->col = 0;
                obj->row += 2;
            }
        }
        attach_icon(obj);
        gtk_widget_show_all(obj->icon);
        gtk_widget_show(obj->label);
    }
    return obj;
}

void session_delete_icon(gui_obj *obj)
{
    if (obj == nullptr) return;
    // Keeps a menu action that comes later from using a freed record.
    if (active_object == obj) active_object = nullptr;
    if (icon_table != nullptr) {
        // Taken out of the table while the record still holds its references; the record is freed
        // only after it has left the list. The gap stays until rearrange_icons packs again.
        gtk_container_remove(GTK_CONTAINER(icon_table), obj->icon);
        gtk_container_remove(GTK_CONTAINER(icon_table), obj->label);
    }
    iconlist = g_list_remove(iconlist, obj);
    free_gui_obj(obj);
}

gui_obj *session_icon_for_data(const void *data)
{
    // The null test in the loop condition matters: the fixed icons all have null data, and a
    // search for null would otherwise return the first of them.
    for (GList *l = iconlist; l != nullptr && data != nullptr; l = l->next) {
        gui_obj *obj = (gui_obj *) l->data;
        if (obj->data == data) return obj;
    }
    return nullptr;
}

gui_obj *session_icon_for_name(const char *name, int sort)
{
    for (GList *l = iconlist; l != nullptr && name != nullptr; l = l->next) {
        gui_obj *obj = (gui_obj *) l->data;
        // The sort is compared too, as a model and a graph, say, may bear the same name.
        if (obj->sort == sort && !strcmp(obj->name, name)) return obj;
    }
    return nullptr;
}

void rearrange_icons(void)
{
    if (icon_table == nullptr) return;
    for (GList *l = iconlist; l != nullptr; l = l->next) {
        gui_obj *obj = (gui_obj *) l->data;
        // A grid child can't be attached a second time, so all are removed before packing. They
        // survive because each record holds a reference to its widgets.
        gtk_container_remove(GTK_CONTAINER(icon_table), obj->icon);
        gtk_container_remove(GTK_CONTAINER(icon_table), obj->label);
    }
    pack_all_icons();
}

void session_icon_open(gui_obj *obj)
{
    switch (obj->sort) {
    case ICON_MODEL: case ICON_SYSTEM: case ICON_VAR:
        display_session_model((session_model *) obj->data);
        break;
    // The fixed icons carry no data and act on the program's global state; the casts in the other
    // cases rely on the data that session_add_icon was given for that sort.
    case ICON_DATASET: show_worksheet(SHEET_EDIT_ALL); break;
    case ICON_INFO: dataset_info(nullptr, nullptr); break;
    case ICON_SUMMARY: do_menu_op(SUMMARY_ALL, nullptr, OPT_NONE, iconview); break;
    case ICON_CORR: do_menu_op(CORR_ALL, nullptr, OPT_NONE, iconview); break;
    case ICON_NOTES: edit_session_notes(); break;
    case ICON_MODELTAB: display_model_table(1); break;
    case ICON_GRAPHPAGE: display_graph_page(iconview); break;
    case ICON_GRAPH: case ICON_BOXPLOT:
        display_session_graph_by_data((session_graph *) obj->data);
        break;
    case ICON_TEXT: open_gui_text(obj); break;
    case ICON_MATRIX: edit_or_view_matrix(obj->name, iconview); break;
    case ICON_SCALARS: edit_scalars(); break;
    case ICON_BUNDLE: open_bundle((user_var *) obj->data); break;
    default: break;
    }
}

void open_iconview(void)
{
    // There is only one icon window; a second call brings it forward without rebuilding its icons.
    if (iconview != nullptr) {
        gtk_window_present(GTK_WINDOW(iconview));
        return;
    }
    iconview = sikvo_gtk_window();
    gchar *title = g_strdup_printf("sikvo: %s", _("icon view"));
    gtk_window_set_title(GTK_WINDOW(iconview), title);
    g_free(title);
    gtk_window_set_position(GTK_WINDOW(iconview), GTK_WIN_POS_MOUSE);
    g_signal_connect(iconview, "destroy", G_CALLBACK(iconview_free), nullptr);
    g_signal_connect(iconview, "key-press-event", G_CALLBACK(iconview_key), nullptr);
    style_iconview(iconview);

    GtkWidget *ebox = gtk_event_box_new();
    gtk_widget_set_name(ebox, "sikvo-icons");
    gtk_container_set_border_width(GTK_CONTAINER(ebox), 5);
    g_signal_connect(ebox, "button-press-event", G_CALLBACK(background_click), nullptr);
    gtk_container_add(GTK_CONTAINER(iconview), ebox);
    GtkWidget *scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(ebox), scroller);
    icon_table = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(icon_table), 5);
    gtk_grid_set_column_spacing(GTK_GRID(icon_table), 5);
    gtk_grid_set_column_homogeneous(GTK_GRID(icon_table), TRUE);
    gtk_container_add(GTK_CONTAINER(scroller), icon_table);

    active_object = nullptr;
    // The table must exist before the icons are packed into it. Icons are first collected with
    // mode 0 and then laid out together on the next line.
    add_all_icons();
    pack_all_icons();
    int rows = (int) (g_list_length(iconlist) / iconview_cols);
    int h = 90 * rows;
    // At 90 pixels a row and whole rows only, 22 icons count as 5 rows and give 450. The height is
    // at least 360 and otherwise at most half the screen; what does not fit is reached by
    // scrolling.
    gtk_window_set_default_size(GTK_WINDOW(iconview), 640, h < 360 ? 360 : MIN(h, get_screen_height() / 2));
    window_list_add(iconview, ICONVIEW_ROLE);
    gtk_widget_show_all(iconview);
    // Must come before the focus is grabbed, since a grid can't take the keyboard focus by
    // default.
    gtk_widget_set_can_focus(icon_table, TRUE);
    gtk_widget_grab_focus(icon_table);
}

int widget_is_iconview(GtkWidget *w)
{
    // The null test keeps a null widget from matching while no window is open, when iconview is
    // null as well.
    return w != nullptr && w == iconview;
}

GtkWidget *iconview_window(void)
{
    return iconview;
}

GList *iconview_icons(void)
{
    // Lends the list itself and not a copy, so callers must not free it, and it changes as icons
    // are added or deleted.
    return iconlist;
}
