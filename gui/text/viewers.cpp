// Viewer windows: output, files, help, mark-up text, editors of texts in
// memory, popups; their titles, child links and release.
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "gui_hooks.h"
#include "viewers.h"
#include "fileselect.h"
#include "sikvo.h"
#include "textbuf.h"
#include "menustate.h"
#include "settings.h"
#include "dialogs.h"
#include "base_utils.h"
#include "fontfilter.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "series_view.h"
#include "join-gui.h"
#include "fnsave.h"
#include "selector.h"
#include "sikvo/libsikvo.h"
#include "callbacks.h"
#include "textutil.h"
#include "bundle_menus.h"
#include "winstack.h"
#include "gui_utils.h"
#include "objectsave.h"
#include "model_table.h"
#include "graph_page.h"
#include "helpfiles.h"
#include "ssheet.h"
#include "database.h"
#include "library.h"
#include "session.h"
#include "tabwin.h"
#include "toolbar.h"
#include "sikvo/describe.h"

// The window that takes further script output, or null when there is none.
// set_reuseable_output_window sets it, and a destroy handler on that window clears it so that it
// does not dangle.
windata_t *script_out_viewer = nullptr;

namespace {

const GdkRGBA *popup_color(void)
{
    // Parsed once and kept in static storage, so the returned pointer stays valid for the life of
    // the program and must not be freed.
    static GdkRGBA rgb;
    static int done = 0;
    if (!done) {
        gdk_rgba_parse(&rgb, "#F5ECAB");
        done = 1;
    }
    return &rgb;
}

bool is_help_role(int role)
{
    // Relies on the help roles being consecutive in their enumeration. free_windata passes the
    // data of a role in this range to g_free, so a role placed between these two must also hold a
    // string from GLib's allocator.
    return role >= CMD_HELP && role <= FUNC_HELP_EN;
}

bool is_foreign_script(int role)
{
    // A range test as well: a role slotted in between is opened as tracked source by
    // file_view_kind and titled from its file name by make_viewer_title.
    return role >= R_SCRIPT_EDIT && role <= LPSOLVE_SCRIPT_EDIT;
}

// p is the address of the pointer to clear, not the window itself.
void nullify_script_out(GtkWidget *w, gpointer p)
{
    *(windata_t **) p = nullptr;
}

// Callers run this after filling the buffer, because the changed signal fires for inserted text
// too and would mark a freshly opened window as modified. close_query is false where something
// else checks for unsaved text on closing.
void track_changes(windata_t *vwin, bool close_query)
{
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    gulong id = g_signal_connect(G_OBJECT(tbuf), "changed", G_CALLBACK(content_changed), vwin);
    g_object_set_data(G_OBJECT(tbuf), "changed_id", GUINT_TO_POINTER(id));
    if (close_query) {
        g_signal_connect(G_OBJECT(vwin->toplevel), "delete-event", G_CALLBACK(query_save_text),
                         vwin);
    }
}

// The print object's text, valid UTF-8.
gchar *print_text_utf8(PRN *prn)
{
    // A print object without text gives an empty string, so the caller has a string to show, and
    // to g_free, in each case.
    const char *buf = sikvo_print_get_trimmed_buffer(prn);
    if (buf == nullptr) {
        return g_strdup("");
    }
    if (g_utf8_validate(buf, -1, nullptr)) {
        return g_strdup(buf);
    }
    // Text that is not UTF-8 is first taken to be in the locale's encoding; only when that
    // conversion yields nothing are the unreadable bytes replaced.
    gchar *conv = my_locale_to_utf8(buf);
    if (conv != nullptr) {
        return conv;
    }
    // the text view refuses invalid text: keep what can be read
    return g_utf8_make_valid(buf, -1);
}

// Puts new output into the window held in script_out_viewer, which must not be null here, and
// consumes prn. Policy 2 adds to the text already there; any other policy replaces it.
void reuse_script_output(PRN *prn)
{
    windata_t *vwin = script_out_viewer;
    gchar *text = print_text_utf8(prn);
    if (get_script_output_policy() == 2) {
        GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(tbuf, &end);
        // Left gravity keeps the mark where the old text ended while the new text goes in after
        // it, so the scroll brings the start of the new output into view and not its end. The
        // iterator could not serve for this, since inserting text invalidates it.
        GtkTextMark *mark = gtk_text_buffer_create_mark(tbuf, nullptr, &end, TRUE);
        textview_append_text_colorized(vwin->text, text, 1);
        gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(vwin->text), mark, 0.0, TRUE, 0.0, 0.05);
        gtk_text_buffer_delete_mark(tbuf, mark);
    } else {
        textview_clear_text(vwin->text);
        textview_set_text_colorized(vwin->text, text);
        cursor_to_top(vwin);
    }
    g_free(text);
    sikvo_print_destroy(prn);
    gtk_window_present(GTK_WINDOW(vwin->toplevel));
}

// Selects the routine that put_text uses to fill the window; plain is the fallback.
enum class inserter { plain, source, colorized, report, dbsearch };

// What view_buffer_with_parent has to know about a role before it builds the window. The defaults
// describe a read-only plain text window without a toolbar, narrowed to fit its text.
struct buffer_layout {
    int viewbar = -1;     // toolbar flags, -1 for none
    bool source = false;
    bool editable = false;
    // When set, the width of the printed text can narrow the window and its line count is handed
    // to the routine that makes the text widget; when clear, that count is 0.
    bool capped = true;
    // Edits raise VW_CHANGED, and closing the window asks about saving.
    bool tracked = false;
    bool close_button = false;
    inserter ins = inserter::plain;
};

buffer_layout layout_for_role(int role)
{
    buffer_layout b;
    switch (role) {
    // These stay at the defaults, without toolbar flags, because view_buffer_with_parent gives
    // them their interface through add_system_ui_to_vwin instead.
    case SYSTEM: case VAR: case VECM:
        break;
    case CMDLOG_VIEW: case PKG_CODE_VIEW: case PKG_SAMPLE_VIEW:
        b.viewbar = 0, b.source = true, b.capped = false, b.ins = inserter::source;
        break;
    case MODELTAB_VIEW:
        b.viewbar = 0;
        break;
    case DBNOMICS_SEARCH:
        b.viewbar = 0, b.ins = inserter::dbsearch;
        break;
    case PKG_CODE_EDIT: case PKG_SAMPLE_EDIT:
        b.viewbar = 1, b.source = true, b.editable = true, b.tracked = true;
        // Only the sample script is fitted to its text; package code keeps the width that was
        // asked for.
        b.capped = role == PKG_SAMPLE_EDIT, b.ins = inserter::source;
        break;
    case PKG_HELP_EDIT: case PKG_GUI_HELP_EDIT:
        b.viewbar = 1, b.editable = true, b.capped = false, b.tracked = true;
        break;
    case SCRIPT_OUTPUT:
        b.viewbar = 2, b.capped = false, b.ins = inserter::colorized;
        break;
    // No toolbar here, so a Close button below the text takes its place, as it does for the build
    // report.
    case IMPORT_LOG:
        b.close_button = true;
        break;
    case PKG_BUILD_REPORT:
        b.close_button = true, b.ins = inserter::report;
        break;
    default:
        b.viewbar = 2;
        break;
    }
    return b;
}

void close_clicked(GtkButton *b, gpointer p)
{
    gtk_widget_destroy(GTK_WIDGET(p));
}

// The text has to be valid UTF-8, since a GtkTextBuffer accepts nothing else; print_text_utf8 sees
// to that for view_buffer_with_parent.
void put_text(windata_t *vwin, inserter ins, const char *text)
{
    switch (ins) {
    case inserter::source: sourceview_insert_buffer(vwin, text); break;
    case inserter::colorized: textview_set_text_colorized(vwin->text, text); break;
    case inserter::report: textview_set_text_report(vwin->text, text); break;
    case inserter::dbsearch: textview_set_text_dbsearch(vwin, text); break;
    default: textview_set_text(vwin->text, text); break;
    }
}

// Last step for a text window. A caller that has scrolled elsewhere, such as to the foot of a
// build report, passes false so that the cursor is not sent back to the top; the window then has
// no popup menu either.
void finish_text_window(windata_t *vwin, bool popup_and_top)
{
    if (popup_and_top) {
        g_signal_connect(G_OBJECT(vwin->text), "button-press-event",
                         G_CALLBACK(text_popup_handler), vwin);
        cursor_to_top(vwin);
    }
    gtk_widget_grab_focus(vwin->text);
    connect_text_sizer(vwin);
}

} // namespace

windata_t *view_buffer_with_parent(windata_t *parent, PRN *prn, int hsize, int vsize,
                                   const char *title, int role, gpointer data)
{
    // Further script output goes to the registered window, and title, size, parent and data are
    // then ignored. Without a print object there is nothing to put there, so a new window is made.
    if (role == SCRIPT_OUTPUT && script_out_viewer != nullptr && prn != nullptr) {
        windata_t *vwin = script_out_viewer;
        reuse_script_output(prn);
        return vwin;
    }
    // make_viewer_title may give null, which is then passed on as the title. When the caller
    // supplied a title, made stays null, which g_free accepts.
    gchar *made = title == nullptr ? make_viewer_title(role, nullptr, data) : nullptr;
    windata_t *vwin = sikvo_viewer_new_with_parent(parent, role, title ? title : made, data);
    g_free(made);
    if (vwin == nullptr) {
        // the print object is consumed whatever the outcome
        sikvo_print_destroy(prn);
        return nullptr;
    }
    buffer_layout b = layout_for_role(role);
    if (role == SYSTEM || role == VAR || role == VECM) {
        gui_hooks.add_system_ui_to_vwin(vwin);
    } else if (b.viewbar >= 0) {
        gui_hooks.vwin_add_toolbar(vwin, b.viewbar);
    }
    int nlines = 0;
    if (b.capped && prn != nullptr) {
        int width = 0;
        sikvo_print_get_size(prn, &width, &nlines);
        // Two columns of margin are added, and the width is only ever reduced: text 60 wide with
        // hsize 78 gives 62, while text 77 wide would need 79 and leaves 78.
        if (width > 0 && width + 2 < hsize) {
            hsize = width + 2;
        }
    }
    if (b.source) {
        create_source(vwin, hsize, vsize, b.capped ? nlines : 0, b.editable, b.editable);
    } else {
        create_text(vwin, hsize, vsize, nlines, b.editable);
    }
    text_table_setup(vwin->vbox, vwin->text);
    if (b.close_button) {
        GtkWidget *button = gtk_button_new_with_label(_("Close"));
        gtk_box_pack_end(GTK_BOX(vwin->vbox), button, FALSE, FALSE, 0);
        g_signal_connect(G_OBJECT(button), "clicked", G_CALLBACK(close_clicked), vwin->toplevel);
    }
    if (role == SCRIPT_OUTPUT) {
        // For script output, data is taken to be the window the output came from. Linking the two
        // means that when either is freed, unlink_family removes the pointer held by the other.
        if (data != nullptr) {
            vwin_add_child(static_cast<windata_t *>(data), vwin);
        }
        // Later output will reuse this window. The fixed 1 steers clear of policy 3, which would
        // clear the pointer instead of setting it.
        set_reuseable_output_window(1, vwin);
    }
    if (prn != nullptr) {
        gchar *text = print_text_utf8(prn);
        // Help text that looks like markdown is only flagged on the widget; it is still inserted
        // as plain text, so the user edits the source and not a rendering.
        if ((role == PKG_HELP_EDIT || role == PKG_GUI_HELP_EDIT) && simple_markdown_detect(text)) {
            g_object_set_data(G_OBJECT(vwin->text), "md", GINT_TO_POINTER(1));
        }
        put_text(vwin, b.ins, text);
        g_free(text);
        sikvo_print_destroy(prn);
    }
    g_signal_connect(G_OBJECT(vwin->toplevel), "key-press-event", G_CALLBACK(catch_viewer_key),
                     vwin);
    gtk_widget_show_all(vwin->vbox);
    gtk_widget_show(vwin->toplevel);
    // Keeps the number of digits in force now with the widget, as the global setting may change
    // while the window is open.
    if (role == SUMMARY) {
        g_object_set_data(G_OBJECT(vwin->text), "digits", GINT_TO_POINTER(get_sikvo_digits()));
    }
    if (b.tracked) {
        track_changes(vwin, true);
    }
    // A build report is shown at its end, so the cursor must not be moved to the top afterwards.
    if (role == PKG_BUILD_REPORT) {
        scroll_to_foot(vwin);
        finish_text_window(vwin, false);
    } else {
        finish_text_window(vwin, true);
    }
    return vwin;
}

windata_t *view_buffer(PRN *prn, int hsize, int vsize, const char *title, int role,
                       gpointer data)
{
    return view_buffer_with_parent(nullptr, prn, hsize, vsize, title, role, data);
}

// Makes a window that can start out empty: prn may be null or without text. Unlike
// view_buffer_with_parent this only reads prn, which stays with the caller on success and on
// failure alike.
windata_t *tuvik_output_viewer_new(PRN *prn, int role, const char *title)
{
    gchar *made = title == nullptr ? make_viewer_title(role, nullptr, nullptr) : nullptr;
    windata_t *vwin = sikvo_viewer_new(role, title ? title : made, nullptr);
    g_free(made);
    if (vwin == nullptr) {
        return nullptr;
    }
    vwin_add_tmpbar(vwin);
    create_text(vwin, 72, 450, 0, FALSE);
    text_table_setup(vwin->vbox, vwin->text);
    const char *buf = prn != nullptr ? sikvo_print_get_buffer(prn) : nullptr;
    if (buf != nullptr && *buf) {
        gchar *text = print_text_utf8(prn);
        textview_set_text_colorized(vwin->text, text);
        g_free(text);
    }
    g_signal_connect(G_OBJECT(vwin->toplevel), "key-press-event", G_CALLBACK(catch_viewer_key),
                     vwin);
    g_signal_connect(G_OBJECT(vwin->text), "button-press-event", G_CALLBACK(text_popup_handler),
                     vwin);
    gtk_widget_show_all(vwin->vbox);
    gtk_widget_show(vwin->toplevel);
    gtk_widget_grab_focus(vwin->text);
    return vwin;
}

namespace {

// Destroy handler for a window whose file should go with it. p is a private copy of the path made
// when the handler was connected, so it does not depend on the window record still being there; it
// is freed here after its one use.
void delete_file(GtkWidget *w, gpointer p)
{
    sikvo_remove((const char *) p);
    g_free(p);
}

// Whether a file view of this role is tracked, and its toolbar flags.
void file_view_kind(int role, int editable, bool *tracked, int *viewbar, bool *source)
{
    *tracked = false;
    *source = editable != 0;
    *viewbar = editable ? 1 : 0;
    // The toolbar flags start as 1 for an editable view and 0 for others. A licence has no toolbar
    // at all, and the next two roles add 2, which makes 3 when editable and 2 when not.
    if (role == LICENSE_VIEW) {
        *viewbar = -1;
    } else if (role == DATA_DISPLAY || role == TEXT_FILE_VIEW) {
        *viewbar = 2 | (editable ? 1 : 0);
    } else if (role == X13_SPEC_EDIT) {
        *tracked = true;
    } else if (role == TUVIK_SCRIPT_EDIT || role == GNUPLOT_SCRIPT_EDIT ||
               is_foreign_script(role) || role == SPEC_FILE_EDIT) {
        *tracked = true;
        *source = true;
    } else if (role == CMDLOG_VIEW || role == SCRIPT_VIEW || role == PKG_CODE_VIEW ||
               role == PKG_SAMPLE_VIEW || role == FUNC_SIGNATURE || role == CONSOLE ||
               role == PKG_CODE_EDIT || role == PKG_SAMPLE_EDIT) {
        *source = true;
    }
}

} // namespace

windata_t *view_file_with_title(const char *filename, int editable, int opts, int hsize,
                                int vsize, int role, const char *given_title)
{
    // The value 2 in opts means that the file need not exist: both this check and the loading
    // further down are left out. The value 1 has the file deleted when the window is destroyed.
    if (!(opts & 2) && sikvo_test_fopen(filename, "r") != 0) {
        errbox_printf(_("Can't open %s for reading"), filename);
        return nullptr;
    }
    windata_t *vwin = nullptr;
    // Where the role opens in tabs, a tab is tried first, and the given title plays no part in it.
    // If no tab results, a separate window is made, so null is returned only when that fails too.
    if (gui_hooks.script_opens_in_tab(role)) {
        vwin = viewer_tab_new(role, filename, nullptr);
    }
    if (vwin == nullptr) {
        gchar *made = given_title == nullptr ? make_viewer_title(role, filename, nullptr) : nullptr;
        // A role for which make_viewer_title gives null falls back on the file name as it was
        // passed.
        const char *title = given_title ? given_title : made ? made : filename;
        vwin = sikvo_viewer_new(role, title, nullptr);
        g_free(made);
    }
    if (vwin == nullptr) {
        return nullptr;
    }
    // This is the name that vwin_save_callback later writes to.
    sikvo_viewer_set_fname(vwin, filename);
    bool tracked, source;
    int viewbar;
    file_view_kind(role, editable, &tracked, &viewbar, &source);
    if (viewbar >= 0) {
        gui_hooks.vwin_add_toolbar(vwin, viewbar);
    }
    if (source) {
        create_source(vwin, hsize, vsize, 0, editable, 1);
    } else {
        // An editable file never comes to this branch: file_view_kind starts source from editable
        // and does not clear it again, so the plain widget can be read-only throughout.
        create_text(vwin, hsize, vsize, 0, FALSE);
    }
    text_table_setup(vwin->vbox, vwin->text);
    if (!(opts & 2)) {
        if (source) {
            sourceview_insert_file(vwin, filename);
        } else {
            textview_insert_file(vwin, filename);
        }
    } else if (source) {
        sourceview_insert_buffer(vwin, nullptr);
    }
    if (tracked) {
        // a tab's close is checked by its tabbed window
        track_changes(vwin, !(vwin->flags & VW_IN_TAB));
        vwin->flags |= VW_FIND_BAR;
    }
    // The handler gets its own copy of the path, because the caller's string may be gone by the
    // time the window closes; delete_file frees the copy.
    if (opts & 1) {
        g_signal_connect(G_OBJECT(vwin->toplevel), "destroy", G_CALLBACK(delete_file),
                         g_strdup(filename));
    }
    g_signal_connect(G_OBJECT(vwin->toplevel), "key-press-event", G_CALLBACK(catch_viewer_key),
                     vwin);
    if (vwin->flags & VW_IN_TAB) {
        show_tabbed_viewer(vwin);
    } else {
        gtk_widget_show_all(vwin->toplevel);
    }
    finish_text_window(vwin, true);
    return vwin;
}

windata_t *view_file(const char *filename, int editable, int opts, int hsize, int vsize,
                     int role)
{
    return view_file_with_title(filename, editable, opts, hsize, vsize, role, nullptr);
}

windata_t *view_script(const char *fname, int editable, int role)
{
    // An editable script already open in a tab is brought forward, as opening it twice would give
    // two buffers that save over each other. Read-only views skip the search, so one file can be
    // viewed several times.
    windata_t *open = editable ? tabwin_page_for_file(fname) : nullptr;
    if (open != nullptr) {
        tabwin_tab_present(open);
        return open;
    }
    return view_file_with_title(fname, editable, 0, 78, gui_hooks.script_window_height(), role,
                                nullptr);
}

// Reads the file before making a window, so an unreadable file gives null and nothing appears on
// screen.
windata_t *view_help_file(const char *filename, int role)
{
    gchar *text = sikvo_file_get_contents(filename);
    if (text == nullptr) {
        return nullptr;
    }
    gchar *title = make_viewer_title(role, nullptr, nullptr);
    windata_t *vwin = sikvo_viewer_new(role, title, nullptr);
    g_free(title);
    if (vwin == nullptr) {
        g_free(text);
        return nullptr;
    }
    sikvo_viewer_set_fname(vwin, filename);
    // From here on the window owns the text, and free_windata releases it because the role passes
    // is_help_role. Before this point each failure has to free it by hand.
    vwin->data = text;
    bool gui = role == GUI_HELP || role == GUI_HELP_EN;
    // Interface help is a single scrolled text. The other help roles get a menu and a navigator
    // beside the text, and further down a popup handler of their own.
    if (gui) {
        create_text(vwin, 82, 450, 0, FALSE);
        text_table_setup(vwin->vbox, vwin->text);
    } else {
        set_up_helpview_menu(vwin);
        bool func = role == FUNC_HELP || role == FUNC_HELP_EN;
        create_text(vwin, 86, func ? 500 : 450, 0, FALSE);
        help_panes_setup(vwin, vwin->text);
    }
    g_signal_connect(G_OBJECT(vwin->text), "key-press-event", G_CALLBACK(catch_viewer_key), vwin);
    GCallback popup = gui ? G_CALLBACK(text_popup_handler) : G_CALLBACK(help_popup_handler);
    g_signal_connect(G_OBJECT(vwin->text), "button-press-event", popup, vwin);
    g_object_set_data(G_OBJECT(vwin->text), "role", GINT_TO_POINTER(role));
    connect_text_sizer(vwin);
    gtk_widget_show_all(vwin->toplevel);
    gtk_widget_grab_focus(vwin->text);
    return vwin;
}

// Packs a navigator and a scrolled text side by side. The caller creates the text widget and must
// not have packed it anywhere yet, since a GTK widget can have only one parent.
void help_panes_setup(windata_t *vwin, GtkWidget *text)
{
    GtkWidget *hp = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_box_pack_start(GTK_BOX(vwin->vbox), hp, TRUE, TRUE, 0);
    add_help_navigator(vwin, hp);
    GtkWidget *sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(sw), text);
    gtk_paned_pack2(GTK_PANED(hp), sw, TRUE, TRUE);
}

windata_t *view_formatted_text_buffer(const gchar *title, const char *buf, int hsize,
                                      int vsize, int role)
{
    windata_t *vwin = sikvo_viewer_new(role, title, nullptr);
    if (vwin == nullptr) {
        return nullptr;
    }
    create_text(vwin, hsize, vsize, 0, FALSE);
    // This role becomes a bare popup: no title bar, no scrolled frame and no key handler, which is
    // why the close button inside the text is needed to dismiss it.
    if (role == BIBITEM_VIEW) {
        gtk_box_pack_start(GTK_BOX(vwin->vbox), vwin->text, TRUE, TRUE, 0);
        gtk_widget_show(vwin->text);
        gtk_window_set_decorated(GTK_WINDOW(vwin->toplevel), FALSE);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_override_background_color(vwin->text, GTK_STATE_FLAG_NORMAL, popup_color());
        G_GNUC_END_IGNORE_DEPRECATIONS
        sikvo_viewer_set_formatted_buffer(vwin, buf);
        add_text_closer(vwin);
        gtk_widget_show_all(vwin->vbox);
    } else {
        text_table_setup(vwin->vbox, vwin->text);
        sikvo_viewer_set_formatted_buffer(vwin, buf);
        gtk_widget_show_all(vwin->toplevel);
        gtk_widget_grab_focus(vwin->text);
        connect_text_sizer(vwin);
        g_signal_connect(G_OBJECT(vwin->toplevel), "key-press-event",
                         G_CALLBACK(catch_viewer_key), vwin);
        vwin->flags |= VW_FIND_BAR;
    }
    return vwin;
}

namespace {

// Adds to the totals in place so that several strings can be measured in turn. A string counts as
// one line plus one for each line feed, so two words with a line feed between them add 2, an empty
// string adds 1 and a null one nothing.
void measure_lines(const char *s, int *width, int *lines)
{
    if (s == nullptr) {
        return;
    }
    *lines += 1;
    for (const char *p = s; *p;) {
        const char *nl = strchr(p, '\n');
        if (nl == nullptr) {
            break;
        }
        *width = MAX(*width, (int) (nl - p));
        *lines += 1;
        p = nl + 1;
    }
}

// An undecorated window has no title bar to drag it by, so pressing a mouse button in the text
// starts a move of the window p. Returning FALSE lets the text view see the press as well.
gboolean drag_to_move(GtkWidget *w, GdkEventButton *event, gpointer p)
{
    gtk_window_begin_move_drag(GTK_WINDOW(p), (gint) event->button, (gint) event->x_root,
                               (gint) event->y_root, event->time);
    return FALSE;
}

} // namespace

// Both strings are measured before either is inserted, because create_source is given the width
// and the line count when the widget is made. extra may be null.
windata_t *view_function_signature(const char *sig, const char *extra, windata_t *parent)
{
    windata_t *vwin = sikvo_viewer_new_with_parent(parent, FUNC_SIGNATURE, nullptr, nullptr);
    if (vwin == nullptr) {
        return nullptr;
    }
    int width = 0, lines = 0;
    measure_lines(sig, &width, &lines);
    measure_lines(extra, &width, &lines);
    create_source(vwin, width, 100, lines, FALSE, FALSE);
    gtk_box_pack_start(GTK_BOX(vwin->vbox), vwin->text, TRUE, TRUE, 0);
    gtk_window_set_decorated(GTK_WINDOW(vwin->toplevel), FALSE);
    // The popup colour is pale, so it would make the light text of a dark style hard to read; a
    // dark style therefore keeps its own background.
    if (!sourceview_style_is_dark(get_sourceview_style())) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_override_background_color(vwin->text, GTK_STATE_FLAG_NORMAL, popup_color());
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    sourceview_insert_buffer(vwin, sig);
    if (extra != nullptr) {
        textview_append_plain_text(vwin->text, extra);
    }
    add_text_closer(vwin);
    gui_hooks.add_funcdef_finder(sig, vwin->vbox, parent);
    gtk_widget_show_all(vwin->vbox);
    g_signal_connect(G_OBJECT(vwin->text), "button-press-event", G_CALLBACK(drag_to_move),
                     vwin->toplevel);
    return vwin;
}

namespace {

// A GtkButton draws in the GDK window of its parent, so this changes the cursor of the text area:
// clearing it gives the ordinary pointer while over the button, and leave_close_button brings back
// the text cursor.
gboolean enter_close_button(GtkWidget *w, GdkEventCrossing *e, gpointer p)
{
    gdk_window_set_cursor(gtk_widget_get_window(w), nullptr);
    return FALSE;
}

gboolean leave_close_button(GtkWidget *w, GdkEventCrossing *e, gpointer p)
{
    GdkWindow *win = gtk_widget_get_window(w);
    GdkCursor *c = gdk_cursor_new_for_display(gdk_window_get_display(win), GDK_XTERM);
    gdk_window_set_cursor(win, c);
    // gdk_window_set_cursor holds a reference of its own, so the one made here can be dropped at
    // once.
    g_object_unref(c);
    return FALSE;
}

} // namespace

// Puts a close button on a line of its own at the top of the text. It works on the buffer the view
// holds at that moment, so the callers insert their text first; setting the text afterwards would
// remove the button.
void add_text_closer(windata_t *vwin)
{
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(tbuf, &start);
    GtkTextChildAnchor *anchor = gtk_text_buffer_create_child_anchor(tbuf, &start);
    GtkWidget *button = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_add(GTK_CONTAINER(button), gtk_image_new_from_stock("sikvo-close", GTK_ICON_SIZE_MENU));
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_text_view_add_child_at_anchor(GTK_TEXT_VIEW(vwin->text), button, anchor);
    GtkTextIter after;
    gtk_text_buffer_get_iter_at_child_anchor(tbuf, &after, anchor);
    gtk_text_iter_forward_char(&after);
    gtk_text_buffer_insert(tbuf, &after, "\n", 1);
    GtkTextTag *right = gtk_text_buffer_create_tag(tbuf, nullptr, "justification",
                                                   GTK_JUSTIFY_RIGHT, nullptr);
    GtkTextIter a, b;
    gtk_text_buffer_get_start_iter(tbuf, &a);
    gtk_text_buffer_get_iter_at_line(tbuf, &b, 1);
    gtk_text_buffer_apply_tag(tbuf, right, &a, &b);
    gtk_widget_add_events(button, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(G_OBJECT(button), "enter-notify-event", G_CALLBACK(enter_close_button), nullptr);
    g_signal_connect(G_OBJECT(button), "leave-notify-event", G_CALLBACK(leave_close_button), nullptr);
    // Connected swapped, so that gtk_widget_destroy receives the toplevel as its argument and not
    // the button that was clicked.
    g_signal_connect_swapped(G_OBJECT(button), "clicked", G_CALLBACK(gtk_widget_destroy),
                             vwin->toplevel);
}

// Edits a string that is kept elsewhere. pbuf, the address of its pointer, becomes the window's
// data, and save_text_in_memory frees the old string and stores a new one through it. So pbuf must
// outlive the window, and the string must be one that g_free can release.
windata_t *edit_buffer(char **pbuf, int hsize, int vsize, const char *title, int role)
{
    windata_t *vwin = sikvo_viewer_new(role, title, pbuf);
    if (vwin == nullptr) {
        return nullptr;
    }
    vwin_add_viewbar(vwin, 1);
    create_source(vwin, hsize, vsize, 0, TRUE, TRUE);
    text_table_setup(vwin->vbox, vwin->text);
    // A null pbuf or a null string opens an empty editor.
    if (pbuf != nullptr && *pbuf != nullptr) {
        sourceview_insert_buffer(vwin, *pbuf);
    }
    g_signal_connect(G_OBJECT(vwin->text), "button-press-event", G_CALLBACK(text_popup_handler),
                     vwin);
    g_signal_connect(G_OBJECT(vwin->toplevel), "key-press-event", G_CALLBACK(catch_viewer_key),
                     vwin);
    track_changes(vwin, true);
    gtk_widget_show_all(vwin->toplevel);
    cursor_to_top(vwin);
    return vwin;
}

// Returns a new string for the caller to free. Names used for temporary scripts would tell the
// user nothing, so they are replaced by a title chosen by role, and prepend has no effect on
// those.
gchar *title_from_filename(const char *fname, int role, gboolean prepend)
{
    gchar *base = g_path_get_basename(fname != nullptr ? fname : "");
    // The first name has to match in full, the second only in its first 11 characters:
    // script_tmp.abc counts as temporary, script_tmp without the dot does not.
    bool temp = strcmp(base, "session.inp") == 0 || strncmp(base, "script_tmp.", 11) == 0;
    if (!temp) {
        gchar *t = prepend ? g_strdup_printf("sikvo: %s", base) : g_strdup(base);
        g_free(base);
        return t;
    }
    g_free(base);
    static const struct { int role; const char *title; } titles[] = {
        {GNUPLOT_SCRIPT_EDIT, N_("sikvo: edit plot commands")},
        {R_SCRIPT_EDIT, N_("sikvo: edit R script")},
        {OX_SCRIPT_EDIT, N_("sikvo: edit Ox program")},
        {OCTAVE_SCRIPT_EDIT, N_("sikvo: edit Octave script")},
        {PYTHON_SCRIPT_EDIT, N_("sikvo: edit Python script")},
        {STATA_SCRIPT_EDIT, N_("sikvo: edit Stata program")},
        {JULIA_SCRIPT_EDIT, N_("sikvo: edit Julia program")},
        {DYNARE_SCRIPT_EDIT, N_("sikvo: edit Dynare script")},
        {LPSOLVE_SCRIPT_EDIT, N_("sikvo: edit lpsolve script")},
        {SPEC_FILE_EDIT, N_("sikvo: edit package spec file")},
    };
    // N_ in the table only marks the titles for translation; the lookup has to happen here, at run
    // time, when the language is known.
    for (const auto &t : titles) {
        if (t.role == role) {
            return g_strdup(_(t.title));
        }
    }
    // A temporary file whose role has no entry in the table, such as TUVIK_SCRIPT_EDIT, ends up
    // here.
    return g_strdup(_("sikvo: untitled"));
}

// Returns a new string for the caller to free, or null where the role has no title of its own.
// What data points to depends on the role: a bundle for BUNDLE_VIEW, a window for script and
// function output. The other roles ignore it.
gchar *make_viewer_title(int role, const char *fname, gpointer data)
{
    switch (role) {
    case CMDLOG_VIEW: return g_strdup(_("sikvo: command log"));
    case DATA_DISPLAY: return g_strdup(_("sikvo: display data"));
    case SCRIPT_VIEW: case FILE_VIEW: case TEXT_FILE_VIEW: case LICENSE_VIEW:
    case TUVIK_SCRIPT_EDIT: case GNUPLOT_SCRIPT_EDIT: case SPEC_FILE_EDIT:
        return title_from_filename(fname, role, TRUE);
    case BUNDLE_VIEW: {
        const char *creator = data != nullptr
                                  ? sikvo_bundle_get_creator(static_cast<sikvo_bundle *>(data))
                                  : nullptr;
        return creator != nullptr && *creator ? g_strdup_printf("sikvo: %s bundle", creator)
                                              : nullptr;
    }
    case SCRIPT_OUTPUT: case FUNC_OUTPUT: {
        // The window behind the output may supply the title; the output is numbered only when it
        // gives none.
        gchar *own = data != nullptr ? gui_hooks.script_output_title((windata_t *) data) : nullptr;
        if (own != nullptr) {
            return own;
        }
        // The title is one ahead of the stored number: 0 gives a title without a number, and 1
        // gives "script output 2".
        int n = get_script_output_number();
        return n > 0 ? g_strdup_printf(_("sikvo: script output %d"), n + 1)
                     : g_strdup(_("sikvo: script output"));
    }
    case SESSION_NOTES_EDIT: return g_strdup(_("sikvo: session notes"));
    case CMD_HELP: return g_strdup(_("sikvo: command reference"));
    case GUI_HELP: return g_strdup(_("sikvo: help"));
    case FUNC_HELP: return g_strdup(_("sikvo: function reference"));
    // The _EN titles are not passed through gettext, so they stay English whatever the language of
    // the program.
    case CMD_HELP_EN: return g_strdup("sikvo: command reference");
    case GUI_HELP_EN: return g_strdup("sikvo: help");
    case FUNC_HELP_EN: return g_strdup("sikvo: function reference");
    default:
        if (is_foreign_script(role)) {
            return title_from_filename(fname, role, TRUE);
        }
        return nullptr;
    }
}

void vwin_set_filename(windata_t *vwin, const char *fname)
{
    gchar *title = title_from_filename(fname, vwin->role, TRUE);
    sikvo_viewer_set_title(vwin, title);
    g_free(title);
    // the window now shows the user's file: the temporary one it replaced
    // goes now, and the user's file is never deleted on close
    if ((vwin->flags & VW_TEMP_FILE) && strcmp(vwin->fname, fname) != 0) {
        sikvo_remove(vwin->fname);
        vwin->flags &= ~VW_TEMP_FILE;
    }
    // Has to come last, because the comparison and the removal above need the old name still in
    // vwin->fname.
    sikvo_viewer_set_fname(vwin, fname);
}

void set_reuseable_output_window(int policy, windata_t *vwin)
{
    // Policy 3 only forgets the current window, so the next output opens a new one; the old window
    // stays on screen.
    if (policy == 3) {
        script_out_viewer = nullptr;
        return;
    }
    // A window that is already registered is passed over, so that calling this repeatedly does not
    // connect the destroy handler again and again. A null vwin leaves the present choice alone.
    if (vwin != nullptr && vwin != script_out_viewer) {
        script_out_viewer = vwin;
        g_signal_connect(G_OBJECT(vwin->toplevel), "destroy", G_CALLBACK(nullify_script_out),
                         &script_out_viewer);
    }
}

// The two menu items are switched together, so saving and saving with closing are offered or
// withheld as one. The paths have to match the menu definition behind vwin->ui.
void set_model_save_state(windata_t *vwin, gboolean s)
{
    flip(vwin->ui, "/menubar/File/SaveAsIcon", s);
    flip(vwin->ui, "/menubar/File/SaveAndClose", s);
}

void connect_text_sizer(windata_t *vwin)
{
    g_signal_connect(G_OBJECT(vwin->toplevel), "scroll-event", G_CALLBACK(ctrl_scroll), vwin);
}

// Slots emptied by unlink_family are filled again before the array grows, so a parent whose
// children come and go does not collect an ever longer array.
void vwin_add_child(windata_t *parent, windata_t *child)
{
    for (int i = 0; i < parent->n_children; i++) {
        if (parent->children[i] == nullptr) {
            parent->children[i] = child;
            child->parent = parent;
            return;
        }
    }
    auto **c = (windata_t **) myrealloc(parent->children,
                                        (size_t) (parent->n_children + 1) * sizeof(windata_t *));
    // When the array cannot grow, the old one stays in use and the child is left without a parent,
    // so the links never exist in one direction only.
    if (c != nullptr) {
        parent->children = c;
        c[parent->n_children++] = child;
        child->parent = parent;
    }
}

// Empty slots have to be skipped: the child in slot 0 may have been closed while later slots are
// still in use, so n_children above 0 does not prove that there is a child.
windata_t *vwin_first_child(windata_t *vwin)
{
    for (int i = 0; i < vwin->n_children; i++) {
        if (vwin->children[i] != nullptr) {
            return vwin->children[i];
        }
    }
    return nullptr;
}

// Accepts a null window as well as one without a text widget. The type is checked because text
// could be a widget of another kind, on which the editable query would fail.
int vwin_is_editing(windata_t *vwin)
{
    return vwin != nullptr && vwin->text != nullptr && GTK_IS_TEXT_VIEW(vwin->text) &&
           gtk_text_view_get_editable(GTK_TEXT_VIEW(vwin->text));
}

namespace {

// Cuts the links in both directions. The slot in the parent is emptied but not removed, which
// leaves the positions of the siblings alone. Children stay open with a null parent, and that null
// is what parent_var tests before it uses the parent's data.
void unlink_family(windata_t *vwin)
{
    windata_t *parent = vwin->parent;
    if (parent != nullptr) {
        for (int i = 0; i < parent->n_children; i++) {
            if (parent->children[i] == vwin) {
                parent->children[i] = nullptr;
            }
        }
    }
    for (int i = 0; i < vwin->n_children; i++) {
        if (vwin->children[i] != nullptr) {
            vwin->children[i]->parent = nullptr;
        }
    }
    g_free(vwin->children);
    vwin->children = nullptr;
    vwin->n_children = 0;
}

// A bundle that is also a user variable belongs to that variable; destroying it along with the
// window would leave the variable pointing at freed memory.
void release_bundle_unless_user_var(gpointer data)
{
    if (data != nullptr && get_user_var_by_data(data) == nullptr) {
        sikvo_bundle_destroy(static_cast<sikvo_bundle *>(data));
    }
}

// The role alone decides how the data is freed, so the role and the type of the data must agree
// when the window is made. Data of a role without a case is normally left alone, as it should be
// for the string address that edit_buffer stores, which belongs to its caller.
void release_shown_object(windata_t *vwin)
{
    void *d = vwin->data;
    if (d == nullptr) {
        return;
    }
    switch (vwin->role) {
    case COINT2: sikvo_VAR_free(static_cast<VAR_model *>(d)); break;
    case CORR: case PCA: case COVAR_MATRIX: free_vmatrix(static_cast<VMatrix *>(d)); break;
    case LEVERAGE: case ALAGSEL: case VLAGSEL:
        sikvo_matrix_free(static_cast<sikvo_matrix *>(d));
        break;
    case MAHAL: free_mahal_dist(static_cast<MahalDist *>(d)); break;
    case FCAST: case FIT_RESID_VIEW: free_fit_resid(static_cast<FITRESID *>(d)); break;
    case SUMMARY: free_summary(static_cast<Summary *>(d)); break;
    // Reference-counted objects: the window gives up only its own hold, so an object that is also
    // kept elsewhere lives on.
    case SYSTEM: sikvo_object_unref(d, 2); break;
    case VAR: case VECM: sikvo_object_unref(d, 3); break;
    case XTAB: free_xtab(static_cast<Xtab *>(d)); break;
    case COEFF_INTERVALS: free_coeff_intervals(static_cast<CoeffIntervals *>(d)); break;
    case SERIES_VIEW: gui_hooks.free_series_view(d); break;
    case MODEL_WINDOW: sikvo_object_unref(d, 1); break;
    case BUNDLE_VIEW: case DBNOMICS_DATA: release_bundle_unless_user_var(d); break;
    case DBN_CATEGORIES: case DBN_DATASETS: case LOESS: case NADARWAT:
        sikvo_bundle_destroy(static_cast<sikvo_bundle *>(d));
        break;
    case CONSOLE: sikvo_exec_state_destroy(static_cast<exec_state *>(d)); break;
    default:
        // A window of some other role may still hold series view data; the flag tells, since the
        // role cannot.
        if (vwin->flags & VW_SERIES_VIEW) {
            gui_hooks.free_series_view(d);
        }
        break;
    }
}

} // namespace

// The record is freed last, because the steps before it read the role, flags, data and file name
// from it. Relatives are unlinked first, so that no open window is left with a pointer to this
// one.
void free_windata(GtkWidget *w, gpointer data)
{
    windata_t *vwin = static_cast<windata_t *>(data);
    if (vwin == nullptr) {
        return;
    }
    unlink_family(vwin);
    if (vwin->popup != nullptr) {
        // This runs the destroy handler connected in text_popup_handler, which writes to
        // vwin->popup, so the menu has to go while the record still exists.
        gtk_widget_destroy(vwin->popup);
        vwin->popup = nullptr;
    }
    if (vwin->ui != nullptr) {
        g_object_unref(vwin->ui);
    }
    vwin_free_toolbar_popups(vwin);
    // Help windows hold a plain string, which view_help_file read from disk; other data needs the
    // routine that fits its role.
    if (is_help_role(vwin->role)) {
        g_free(vwin->data);
    } else {
        release_shown_object(vwin);
    }
    // The flag marks a file that should not outlast its window. vwin_set_filename clears it once
    // the window has moved on to another file.
    if (vwin->flags & VW_TEMP_FILE) {
        sikvo_remove(vwin->fname);
    }
    g_free(vwin);
}

// ---- keys, mouse, copying and saving of viewer windows ----

namespace {

// Latin capitals and the second byte of the Greek capital they stand for.
const int greek_keys[26][2] = {
    {'A', 0x91}, {'B', 0x92}, {'C', 0xA7}, {'D', 0x94}, {'E', 0x95}, {'F', 0xA6},
    {'G', 0x93}, {'H', 0x97}, {'I', 0x99}, {'J', 0xA8}, {'K', 0x9A}, {'L', 0x9B},
    {'M', 0x9C}, {'N', 0x9D}, {'O', 0x9F}, {'P', 0xA0}, {'Q', 0x98}, {'R', 0xA1},
    {'S', 0xA3}, {'T', 0xA4}, {'U', 0xA5}, {'V', 0x9D}, {'W', 0xA9}, {'X', 0x9E},
    {'Y', 0xA5}, {'Z', 0x96},
};

bool view_is_editable(windata_t *vwin)
{
    return vwin->text != nullptr && GTK_IS_TEXT_VIEW(vwin->text) &&
           gtk_text_view_get_editable(GTK_TEXT_VIEW(vwin->text));
}

// The capitals whose Greek forms are not Latin look-alikes.
bool distinct_greek_capital(guint k)
{
    // strchr would also match the terminator for a k of 0; the caller passes only A to Z.
    return strchr("DFGJLPQSUWXY", (int) k) != nullptr;
}

bool insert_greek(windata_t *vwin, guint key)
{
    // Room for two bytes of UTF-8 and the terminator. For a single-byte result the second byte
    // simply stays 0.
    char s[3] = {0, 0, 0};
    if (key >= 'a' && key <= 'z') {
        // The small letters lie 0x20 above the capitals, but a UTF-8 continuation byte ends at
        // 0xBF, so larger sums move on to the lead byte 0xCF. The key a has 0x91 and gives CE B1;
        // r has 0xA1, whose sum 0xC1 is too high, and gives CF 81.
        int b = greek_keys[key - 'a'][1];
        if (b <= 0x9F) {
            s[0] = (char) 0xCE, s[1] = (char) (b + 0x20);
        } else {
            s[0] = (char) 0xCF, s[1] = (char) (b - 0x20);
        }
    } else if (key >= 'A' && key <= 'Z') {
        if (distinct_greek_capital(key)) {
            s[0] = (char) 0xCE, s[1] = (char) greek_keys[key - 'A'][1];
        } else {
            s[0] = (char) key;
        }
    } else if (key == GDK_KEY_minus) {
        s[0] = '~';
    } else {
        // False sends the key on through catch_viewer_key, so that other Alt combinations still
        // work in an editor.
        return false;
    }
    textview_insert_text(vwin->text, s);
    return true;
}

bool in_tab(windata_t *vwin)
{
    return (vwin->flags & VW_IN_TAB) != 0;
}

bool is_navigation_key(guint k)
{
    // The key is compared unchanged and not in upper case, as these are symbols and paging keys.
    return k == GDK_KEY_less || k == GDK_KEY_greater || k == GDK_KEY_Page_Up ||
           k == GDK_KEY_Page_Down;
}

// Closes a window after asking about unsaved changes; a failed or
// declined save keeps it open.
void close_after_query(windata_t *vwin)
{
    // gtk_widget_destroy does not emit delete-event, to which the check for unsaved text is
    // normally tied, so query_save_text has to be called directly. A result of TRUE means that the
    // window should stay.
    if ((vwin->flags & VW_CHANGED) && query_save_text(nullptr, nullptr, vwin)) {
        return;
    }
    GtkWidget *top = vwin_toplevel(vwin);
    if (top != nullptr) {
        gtk_widget_destroy(top);
    }
}

void go_to_line(windata_t *vwin)
{
    int n = textbuf_get_n_lines(vwin);
    // With a single line there is nowhere to go, and the dialog would offer a range of 1 to 1.
    if (n <= 1) {
        return;
    }
    int line = 1;
    // A result of -1 means that the dialog was cancelled, and the cursor then stays where it is.
    if (spin_dialog(nullptr, nullptr, &line, _("Go to line"), 1, n, 0, vwin_toplevel(vwin)) != -1) {
        scroll_to_line(vwin, line);
    }
}

// Ctrl shortcuts for editable windows other than the console. Returning FALSE leaves the key to
// the text view, whose own bindings, such as those for cut and paste, would otherwise stop
// working.
gboolean editor_ctrl_key(GtkWidget *w, windata_t *vwin, guint upk, guint key)
{
    switch (upk) {
    case 'H': text_replace(w, vwin); return TRUE;
    case 'L': go_to_line(vwin); return TRUE;
    case 'Q': case 'W':
        // Left unhandled in a tab, where unsaved text is the concern of the tabbed window and not
        // of the single page.
        if (in_tab(vwin)) {
            return FALSE;
        }
        close_after_query(vwin);
        return TRUE;
    case 'S': vwin_save_callback(w, vwin); return TRUE;
    case 'T':
        // A new script is opened from here only when the window is a tab; elsewhere the key is
        // free for others.
        if (!in_tab(vwin)) {
            return FALSE;
        }
        gui_hooks.do_new_script(vwin->role, nullptr, nullptr);
        return TRUE;
    default: break;
    }
    if (in_tab(vwin) && is_navigation_key(key)) {
        tabwin_navigate(vwin, key);
        return TRUE;
    }
    return FALSE;
}

// Closes a top-level window as its close button would: the window's own
// check (the main window's exit check for a console inside it, a console
// that is running a command) may keep it open.
static void close_as_requested(GtkWidget *top)
{
    // gtk_widget_destroy alone would pass over the delete-event handlers, so a made-up event is
    // sent to them first. Only when none of them returns TRUE is the window destroyed.
    GdkEvent *ev = gdk_event_new(GDK_DELETE);
    GdkWindow *gw = gtk_widget_get_window(top);
    // gdk_event_free releases the window stored in the event, so the event needs a reference of
    // its own; without it the toplevel's GDK window would lose one too many.
    ev->any.window = gw != nullptr ? (GdkWindow *) g_object_ref(gw) : nullptr;
    ev->any.send_event = TRUE;
    gboolean kept = gtk_widget_event(top, ev);
    gdk_event_free(ev);
    if (!kept) {
        gtk_widget_destroy(top);
    }
}

// Step 4 of the key handler: Ctrl without Alt. -1 means "go on".
int ctrl_key(GtkWidget *w, windata_t *vwin, guint key, guint upk, bool editable)
{
    // Finding, copying and text size are tested ahead of the editable branch, so they work alike
    // in editors, in the console and in read-only windows.
    if (upk == 'F') {
        text_find(nullptr, vwin);
        return TRUE;
    }
    if (upk == 'G') {
        text_find_again(nullptr, vwin);
        return TRUE;
    }
    if (upk == 'C') {
        return vwin_copy_callback(nullptr, vwin);
    }
    if (key == GDK_KEY_plus) {
        text_larger(w, vwin);
        return TRUE;
    }
    if (key == GDK_KEY_minus) {
        text_smaller(w, vwin);
        return TRUE;
    }
    // The console is editable but is kept away from the editor keys. Its Ctrl+W therefore reaches
    // close_as_requested below, where the window's own handlers can refuse.
    if (editable && vwin->role != CONSOLE) {
        return editor_ctrl_key(w, vwin, upk, key);
    }
    if (in_tab(vwin) && is_navigation_key(key)) {
        tabwin_navigate(vwin, key);
        return TRUE;
    }
    if (!in_tab(vwin) && (upk == 'Q' || upk == 'W')) {
        GtkWidget *top = vwin_toplevel(vwin);
        if (top != nullptr) {
            close_as_requested(top);
        }
        return TRUE;
    }
    // An editable view gets the unmatched keys itself. For a read-only one, -1 lets
    // catch_viewer_key carry on as far as plain_key, where Ctrl+A is dealt with.
    return editable ? FALSE : -1;
}

int tab_digit(guint key)
{
    // The main digits and the keypad digits are two separate runs of key values, so each needs its
    // own base. The digit 0 names no tab, which leaves 0 free to mean that the key is no digit.
    if (key >= GDK_KEY_1 && key <= GDK_KEY_9) {
        return (int) (key - GDK_KEY_0);
    }
    if (key >= GDK_KEY_KP_1 && key <= GDK_KEY_KP_9) {
        return (int) (key - GDK_KEY_KP_0);
    }
    return 0;
}

// Lets the user start a search by just typing, without clicking in the entry first. True means
// that the key has been used up.
bool finder_takes_key(windata_t *vwin, GdkEventKey *event)
{
    GtkWidget *f = vwin->finder;
    if (f == nullptr || !GTK_IS_ENTRY(f) || gtk_widget_has_focus(f)) {
        return false;
    }
    // Keys with a modifier are left for shortcuts. Caps Lock counts as one here, so typing with it
    // on does not start a search.
    if (event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_LOCK_MASK)) {
        return false;
    }
    // Keys that move through the text stay with the text, or reading on would throw the user into
    // the search entry.
    switch (event->keyval) {
    case GDK_KEY_Up: case GDK_KEY_Down: case GDK_KEY_Home: case GDK_KEY_Page_Up:
    case GDK_KEY_Page_Down: case GDK_KEY_End: case GDK_KEY_Begin:
    // Return follows the link at the cursor of a help text
    case GDK_KEY_Return: case GDK_KEY_KP_Enter:
        return false;
    default: break;
    }
    gtk_widget_grab_focus(f);
    const gchar *name = gdk_keyval_name(event->keyval);
    gunichar uc = gdk_keyval_to_unicode(event->keyval);
    // g_unichar_to_utf8 writes at most 6 bytes and no terminator; the length it returns is the
    // index at which the terminator belongs.
    char buf[8] = "";
    if (uc != 0 && g_unichar_isalnum(uc)) {
        buf[g_unichar_to_utf8(uc, buf)] = '\0';
        name = buf;
    }
    // The key event ends here and never reaches the entry, so its character is set by hand,
    // replacing an earlier search. The cursor goes to the end so that the next key is added after
    // it and not before.
    gtk_entry_set_text(GTK_ENTRY(f), name != nullptr ? name : "");
    gtk_editable_set_position(GTK_EDITABLE(f), -1);
    return true;
}

// Step 7: read-only viewers' single-letter keys.
gboolean plain_key(GtkWidget *w, windata_t *vwin, GdkEventKey *event, guint upk)
{
    bool ctrl = event->state & GDK_CONTROL_MASK;
    // With Alt held the letter is meant for something else, such as a menu, and must not close the
    // window.
    if (event->state & GDK_MOD1_MASK) {
        return FALSE;
    }
    if (ctrl && upk == 'A') {
        GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(tbuf, &a, &b);
        gtk_text_buffer_select_range(tbuf, &a, &b);
        return TRUE;
    }
    if (upk == 'Q' || (upk == 'W' && ctrl)) {
        // w is the widget that the handler was connected to. The test keeps the key from
        // destroying a text widget inside a window that stays open.
        if (w == vwin->toplevel) {
            gtk_widget_destroy(w);
        }
        return FALSE;
    }
    if (upk == 'S' && vwin->role == MODEL_WINDOW && data_status) {
        gui_hooks.model_add_as_icon(nullptr, vwin);
    }
    return FALSE;
}

} // namespace

// The order of the tests matters. A busy window swallows the key, then the hook may take it, then
// come Greek letters, Ctrl and Alt shortcuts. The finder and the single-letter keys are last and
// for read-only views only, because in an editor a plain letter has to reach the text.
gboolean catch_viewer_key(GtkWidget *w, GdkEventKey *event, windata_t *vwin)
{
    if (gui_hooks.vwin_is_busy(vwin)) {
        return TRUE;
    }
    if (gui_hooks.viewer_key(w, event, vwin)) {
        return TRUE;
    }
    guint key = event->keyval;
    guint upk = gdk_keyval_to_upper(key);
    bool alt = event->state & GDK_MOD1_MASK;
    bool ctrl = event->state & GDK_CONTROL_MASK;
    bool editable = view_is_editable(vwin);
    // Digits are not taken by insert_greek, so Alt+1 to Alt+9 still switch tabs from within an
    // editor.
    if (editable && alt && !ctrl && insert_greek(vwin, key)) {
        return TRUE;
    }
    if (is_control_key(key)) {
        return FALSE;
    }
    if (ctrl && !alt) {
        int ret = ctrl_key(w, vwin, key, upk, editable);
        // Both TRUE and FALSE are final answers; only -1 lets the key go on to the steps below.
        if (ret >= 0) {
            return ret;
        }
    } else {
        if (vwin->role != CONSOLE && alt) {
            if (upk == 'C' && vwin->role == SCRIPT_OUTPUT) {
                cascade_session_windows(nullptr, nullptr);
                return TRUE;
            }
            if (in_tab(vwin) && tab_digit(key) > 0) {
                tabwin_navigate(vwin, (guint) tab_digit(key));
                return TRUE;
            }
        }
        // What is left in an editor is ordinary typing and belongs to the text view.
        if (editable) {
            return FALSE;
        }
    }
    if (vwin->finder != nullptr) {
        if (finder_takes_key(vwin, event)) {
            return TRUE;
        }
        // While the user types in the finder, a letter such as Q has to go into the entry and not
        // close the window.
        if (gtk_widget_has_focus(vwin->finder)) {
            return FALSE;
        }
    }
    if (vwin->text == nullptr) {
        return FALSE;
    }
    return plain_key(w, vwin, event, upk);
}

gboolean text_popup_handler(GtkWidget *, GdkEventButton *event, gpointer data)
{
    windata_t *vwin = (windata_t *) data;
    // Other buttons are passed on, so that the text view can still place the cursor and select.
    if (event->button != 3) {
        return FALSE;
    }
    // The menu is built anew for each right click, so that it can suit the state of the window at
    // that moment; the previous one is destroyed first.
    if (vwin->popup != nullptr) {
        gtk_widget_destroy(vwin->popup);
        vwin->popup = nullptr;
    }
    vwin->popup = build_text_popup(vwin);
    if (vwin->popup != nullptr) {
        // Sets vwin->popup to null when GTK destroys the menu, so that neither the next click nor
        // free_windata destroys it a second time.
        g_signal_connect(vwin->popup, "destroy", G_CALLBACK(gtk_widget_destroyed), &vwin->popup);
        gtk_menu_popup(GTK_MENU(vwin->popup), nullptr, nullptr, nullptr, nullptr, event->button,
                       event->time);
    }
    return TRUE;
}

gboolean ctrl_scroll(GtkWidget *w, GdkEventScroll *event, gpointer data)
{
    // Without Ctrl the event goes on and scrolls the text. With Ctrl it is used up whatever its
    // direction, so the text does not scroll while its size is being changed.
    if (!(event->state & GDK_CONTROL_MASK)) {
        return FALSE;
    }
    if (event->direction == GDK_SCROLL_UP) {
        text_larger(w, data);
    } else if (event->direction == GDK_SCROLL_DOWN) {
        text_smaller(w, data);
    }
    return TRUE;
}

// The save button follows the changed state. The save-as button is only ever switched on here,
// once the text has been saved; an edit leaves it as it was.
static void set_save_buttons(windata_t *vwin, bool changed)
{
    if (vwin->toolbar == nullptr) {
        return;
    }
    GtkWidget *save = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toolbar), "save_button");
    if (save != nullptr) {
        gtk_widget_set_sensitive(save, changed);
    }
    GtkWidget *save_as = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toolbar), "save_as_button");
    if (save_as != nullptr && !changed) {
        gtk_widget_set_sensitive(save_as, TRUE);
    }
}

void mark_vwin_content_changed(windata_t *vwin)
{
    // While active_var is not 0, an edit is passed over: the flag, the buttons and the tab stay as
    // they are.
    if (vwin->active_var != 0) {
        return;
    }
    set_save_buttons(vwin, true);
    // This flag is what query_save_text and close_after_query go by.
    vwin->flags |= VW_CHANGED;
    if (vwin->flags & VW_IN_TAB) {
        tabwin_tab_set_status(vwin);
    }
}

// With the flag cleared the window closes without a question, so this should be called only once
// the text has really been stored.
void mark_vwin_content_saved(windata_t *vwin)
{
    set_save_buttons(vwin, false);
    vwin->flags &= ~VW_CHANGED;
    if (vwin->flags & VW_IN_TAB) {
        tabwin_tab_set_status(vwin);
    }
}

void content_changed(GtkWidget *, gpointer data)
{
    mark_vwin_content_changed((windata_t *) data);
}

// Used as a delete-event handler and called directly by close_after_query, which passes null for
// the first two arguments. TRUE keeps the window open; FALSE lets it close, when there is nothing
// to save, the user declines to save, or the save went through.
gboolean query_save_text(GtkWidget *, GdkEvent *, windata_t *vwin)
{
    if (!(vwin->flags & VW_CHANGED)) {
        return FALSE;
    }
    int resp = yes_no_cancel_dialog("sikvo", _("Save changes?"), vwin_toplevel(vwin));
    if (resp == SIKVO_CANCEL) {
        return TRUE;
    }
    if (resp == SIKVO_YES) {
        vwin_save_callback(nullptr, vwin);
        // the window stays when the save did not happen
        return (vwin->flags & VW_CHANGED) ? TRUE : FALSE;
    }
    return FALSE;
}

// Returns 1 only when part of the text is selected. With no selection, or with everything
// selected, the result is 0 and copying deals with the window as a whole.
int vwin_subselection_present(windata_t *vwin)
{
    if (vwin->text == nullptr || !GTK_IS_TEXT_VIEW(vwin->text)) {
        return 0;
    }
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter a, b;
    if (!gtk_text_buffer_get_selection_bounds(tbuf, &a, &b)) {
        return 0;
    }
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(tbuf, &start, &end);
    // the text without its leading and trailing white space also counts as all
    while (!gtk_text_iter_equal(&start, &end) && g_unichar_isspace(gtk_text_iter_get_char(&start))) {
        gtk_text_iter_forward_char(&start);
    }
    GtkTextIter last = end;
    while (gtk_text_iter_compare(&last, &start) > 0) {
        GtkTextIter prev = last;
        gtk_text_iter_backward_char(&prev);
        if (!g_unichar_isspace(gtk_text_iter_get_char(&prev))) {
            break;
        }
        last = prev;
    }
    // For two spaces, abc, a space and a line feed, start moves to 2 and last to 5. Selecting just
    // abc covers 2 to 5 and counts as all, giving 0; selecting ab ends at 4 and gives 1.
    bool all = gtk_text_iter_compare(&a, &start) <= 0 && gtk_text_iter_compare(&b, &last) >= 0;
    return all ? 0 : 1;
}

gboolean vwin_copy_callback(GtkWidget *, windata_t *vwin)
{
    // A partial selection is copied as it stands. Editable text and complex matrices go out as
    // plain text at once; for anything else the user is asked for a format.
    if (vwin_subselection_present(vwin)) {
        window_copy(vwin, FORMAT_SELECTION);
    } else if (view_is_editable(vwin) ||
               (vwin->role == MATRIX_VIEW && vwin->data != nullptr &&
                ((const sikvo_matrix *) vwin->data)->is_complex)) {
        window_copy(vwin, FORMAT_TXT);
    } else {
        gui_hooks.copy_format_dialog(vwin, 1);
    }
    return TRUE;
}

// Writes the text with LF line ends and a final line feed, replacing the
// file only once everything is written.
bool save_text_to_file(const char *fname, const char *text)
{
    char *mem = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&mem, &len);
    int err = fp != nullptr ? system_print_buf(text, fp) : ERR_NO_MEMORY;
    // The buffer and its length are dependable only after the stream has been flushed or closed,
    // so fclose has to come before they are used, and its failure counts as a failed write.
    if (fp != nullptr && fclose(fp) != 0) {
        err = ERR_NO_MEMORY;
    }
    GError *gerr = nullptr;
    // Not reached after an error, when mem may still be null. The error object is only cleared,
    // since file_write_errbox tells the user by file name.
    bool ok = !err && g_file_set_contents(fname, mem, (gssize) len, &gerr);
    g_clear_error(&gerr);
    // The C library allocated this buffer, hence free and not g_free.
    free(mem);
    if (!ok) {
        file_write_errbox(fname);
    }
    return ok;
}

namespace {

void save_text_in_memory(windata_t *vwin)
{
    gchar *text = textview_get_text(vwin->text);
    // An empty text is refused: the stored string stays as it was and the window remains marked as
    // changed.
    if (text == nullptr || *text == '\0') {
        g_free(text);
        errbox(_("Buffer is empty"));
        return;
    }
    char **pbuf = (char **) vwin->data;
    if (pbuf != nullptr) {
        // The old string is released and the new one passes to whoever owns the pointer, so text
        // must not be freed on this path.
        g_free(*pbuf);
        *pbuf = text;
    } else {
        g_free(text);
    }
    mark_vwin_content_saved(vwin);
    if (vwin->role == DATA_DESCRIPTION_EDIT) {
        gui_hooks.mark_dataset_as_modified();
    } else {
        gui_hooks.mark_session_changed();
    }
}

} // namespace

// Gives the file selector's action for a role. 0 means that the role has none, and
// vwin_save_callback then opens no selector.
int save_action_for_role(int role)
{
    switch (role) {
    case CONSOLE: return SAVE_CONSOLE;
    case TUVIK_SCRIPT_EDIT: return SAVE_SCRIPT;
    case GNUPLOT_SCRIPT_EDIT: return SAVE_GNUPLOT;
    case R_SCRIPT_EDIT: return SAVE_R_SCRIPT;
    case OX_SCRIPT_EDIT: return SAVE_OX;
    case OCTAVE_SCRIPT_EDIT: return SAVE_OCTAVE;
    case PYTHON_SCRIPT_EDIT: return SAVE_PYTHON;
    case STATA_SCRIPT_EDIT: return SAVE_STATA;
    case JULIA_SCRIPT_EDIT: return SAVE_JULIA;
    case DYNARE_SCRIPT_EDIT: return SAVE_DYNARE;
    case LPSOLVE_SCRIPT_EDIT: return SAVE_LPSOLVE;
    default: return 0;
    }
}

namespace {

} // namespace

// Depending on the role, the text goes to a string in memory, to the package being edited or to a
// file. Callers learn the outcome from VW_CHANGED and not from a return value: a failed save
// leaves the flag set, and query_save_text then keeps the window open.
void vwin_save_callback(GtkWidget *, windata_t *vwin)
{
    int role = vwin->role;
    if (role == DATA_DESCRIPTION_EDIT || role == SESSION_NOTES_EDIT) {
        save_text_in_memory(vwin);
        return;
    }
    if (role == PKG_SAMPLE_EDIT || role == PKG_CODE_EDIT || role == PKG_HELP_EDIT ||
        role == PKG_GUI_HELP_EDIT) {
        int err = role == PKG_SAMPLE_EDIT ? gui_hooks.update_sample_script(vwin)
                  : role == PKG_CODE_EDIT ? gui_hooks.update_func_code(vwin)
                                          : gui_hooks.update_spk_help_text(vwin);
        // The hooks return 0 on success; after any other result the window stays marked as
        // changed.
        if (err == 0) {
            mark_vwin_content_saved(vwin);
        }
        return;
    }
    // Text that already has a file of its own is written straight back to it. Without a name, or
    // with a temporary script's name, it goes on to the selector below, so that the user can
    // choose where to keep it.
    if (*vwin->fname != '\0' && strstr(vwin->fname, "script_tmp") == nullptr) {
        gchar *text = textview_get_text(vwin->text);
        bool ok = save_text_to_file(vwin->fname, text != nullptr ? text : "");
        g_free(text);
        if (ok) {
            mark_vwin_content_saved(vwin);
            if (role == GNUPLOT_SCRIPT_EDIT && (vwin->flags & VW_PLOT_CMDS)) {
                gui_hooks.mark_session_changed();
            }
        }
        return;
    }
    int action = save_action_for_role(role);
    if (action != 0) {
        file_selector(action, 2 /* the record as data */, vwin);
    }
}
