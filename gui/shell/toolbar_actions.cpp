// Row actions of the viewer toolbars that open dialogs or switch a window's
// mode: preferences, help, the confidence level of coefficient intervals,
// the markdown preview of package help texts and results kept as matrices.
#include <cmath>
#include <glib/gi18n.h>

#include "gui_hooks.h"
#include "toolbar.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "winstack.h"
#include "library.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "series_view.h"
#include "ssheet.h"
#include "join-gui.h"
#include "fnsave.h"
#include "helpfiles.h"
#include "settings.h"
#include "sikvo.h"
#include "textbuf.h"
#include "viewers.h"
#include "sikvo/libsikvo.h"
#include "callbacks.h"
#include "textutil.h"
#include "session.h"
#include "bundle_menus.h"
#include "gpt_control.h"
#include "sikvo/describe.h"

// The role picks the dialog: CONSOLE gets its own, and windows of other roles share the general
// preferences dialog.
void editor_prefs_callback(GtkWidget *, windata_t *vwin)
{
    if (vwin->role == CONSOLE) {
        console_prefs_dialog(vwin->toplevel);
    } else {
        preferences_dialog(4, nullptr, vwin_toplevel(vwin));
    }
}

void build_pkg_callback(GtkWidget *, windata_t *vwin)
{
    // Unsaved edits are settled before the build: Cancel stops here, Yes saves first, and No goes
    // on without saving. An unchanged window goes straight to the hook.
    if (vwin->flags & VW_CHANGED) {
        int resp = yes_no_cancel_dialog(_("sikvo"), _("Save changes?"), vwin_toplevel(vwin));
        if (resp == SIKVO_CANCEL) {
            return;
        }
        if (resp == SIKVO_YES) {
            vwin_save_callback(nullptr, vwin);
        }
    }
    gui_hooks.build_package_from_spec_file(vwin);
}

void window_help(GtkWidget *, windata_t *vwin)
{
    show_gui_help(vwin->role);
}

void markdown_help(GtkWidget *, windata_t *)
{
    show_gui_help(MDHELP);
}

void activate_script_help(GtkWidget *, windata_t *vwin)
{
    // The text window is NULL until the view is realized, so the cursor change is optional; the
    // help mode flag below is set in either case.
    GdkWindow *w = gtk_text_view_get_window(GTK_TEXT_VIEW(vwin->text), GTK_TEXT_WINDOW_TEXT);
    if (w != nullptr) {
        GdkCursor *c = gdk_cursor_new_for_display(gdk_window_get_display(w), GDK_QUESTION_ARROW);
        gdk_window_set_cursor(w, c);
        // The window holds its own reference to the cursor, so the one from its creation is
        // dropped here.
        g_object_unref(c);
    }
    vwin->flags |= VW_HELP_MODE;
}

// ---- confidence level of coefficient intervals ----

namespace {

// Lives on the stack of confidence_level_dialog and is shared with the signal handlers. They keep
// level current as the user clicks, so nothing has to be read from the widgets once the dialog is
// gone.
struct level_choice {
    double level;     // the level chosen, 1 - alpha
    GtkWidget *spin;  // the "Other" level
};

void level_radio_toggled(GtkToggleButton *b, level_choice *lc)
{
    // A switch within a radio group emits "toggled" for the button let go as well as for the one
    // picked; just the active one may set the level.
    if (!gtk_toggle_button_get_active(b)) {
        return;
    }
    bool other = g_object_get_data(G_OBJECT(b), "other") != nullptr;
    gtk_widget_set_sensitive(lc->spin, other);
    // A preset button carries a pointer to its level, while "Other" takes what the spin button
    // shows at that moment. Going from 0.95 to "Other" with 0.80 in the spin button gives 0.80.
    lc->level = other ? gtk_spin_button_get_value(GTK_SPIN_BUTTON(lc->spin))
                      : *(const double *) g_object_get_data(G_OBJECT(b), "level");
}

void level_spin_changed(GtkSpinButton *s, level_choice *lc)
{
    // The spin button is sensitive just while "Other" is picked, so a change of its value cannot
    // override a preset.
    if (gtk_widget_get_sensitive(GTK_WIDGET(s))) {
        lc->level = gtk_spin_button_get_value(s);
    }
}

void set_ok_result(GtkWidget *, int *ret)
{
    *ret = 0;
}

// The level chosen in the dialog, or a negative value when cancelled.
double confidence_level_dialog(double current, GtkWidget *parent)
{
    // Static because the radio buttons keep pointers to these elements as their "level" data.
    static const double levels[] = {0.90, 0.95, 0.99};
    level_choice lc = {current, nullptr};
    // Stays -1 unless OK is clicked, so closing the dialog in another way counts as a cancel.
    int ret = -1;
    GtkWidget *dlg = sikvo_dialog_new(_("sikvo: coefficient confidence intervals"), parent,
                                      DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    gtk_box_pack_start(GTK_BOX(vbox), gtk_label_new(_("Confidence level")), FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), gtk_label_new(_("1 - α :")), FALSE, FALSE, 0);
    lc.spin = gtk_spin_button_new_with_range(0.60, 0.99, 0.01);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(lc.spin), 2);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(lc.spin), current);
    GSList *group = nullptr;
    bool preset = false;
    for (const double &lev : levels) {
        gchar *label = g_strdup_printf("%.2f", lev);
        GtkWidget *b = gtk_radio_button_new_with_label(group, label);
        g_free(label);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        g_object_set_data(G_OBJECT(b), "level", (gpointer) &lev);
        // Exact comparison works for a level chosen here before: 1 - level loses no bits for
        // levels from 0.5 to 1, so 0.95 turned into alpha and back is the same double. Other
        // values leave preset false and select "Other".
        bool on = lev == current;
        preset = preset || on;
        // The state is set before the handler is connected, so building the group does not alter
        // lc.level. Buttons connected earlier may still be switched off by a later one, which the
        // handler ignores.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), on);
        g_signal_connect(b, "toggled", G_CALLBACK(level_radio_toggled), &lc);
        gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 0);
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    GtkWidget *other = gtk_radio_button_new_with_label(group, _("Other"));
    g_object_set_data(G_OBJECT(other), "other", GINT_TO_POINTER(1));
    // With no preset matched, "Other" starts active and the spin button is usable; its value was
    // set from current above, within the range 0.60 to 0.99.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(other), !preset);
    gtk_widget_set_sensitive(lc.spin, !preset);
    g_signal_connect(other, "toggled", G_CALLBACK(level_radio_toggled), &lc);
    g_signal_connect(lc.spin, "value-changed", G_CALLBACK(level_spin_changed), &lc);
    gtk_box_pack_start(GTK_BOX(hbox), other, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), lc.spin, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    cancel_delete_button(bbox, dlg);
    GtkWidget *ok = ok_button(bbox);
    // Handlers run in the order they were connected: the result must be stored before the next one
    // destroys the dialog.
    g_signal_connect(ok, "clicked", G_CALLBACK(set_ok_result), &ret);
    g_signal_connect_swapped(ok, "clicked", G_CALLBACK(gtk_widget_destroy), dlg);
    gtk_widget_grab_default(ok);
    // The handlers write to lc and ret on this stack frame, so the dialog must be blocking: this
    // call may not return before it is closed.
    gtk_widget_show_all(dlg);
    return ret == 0 ? lc.level : -1.0;
}

} // namespace

void coeffint_set_alpha(GtkWidget *, windata_t *vwin)
{
    CoeffIntervals *cf = (CoeffIntervals *) vwin->data;
    // No level is asked for without interval data, or when maybe_raise_dialog reports true.
    if (cf == nullptr || maybe_raise_dialog()) {
        return;
    }
    // The record holds alpha while the dialog works with 1 - alpha: alpha 0.05 is offered as 0.95,
    // and a choice of 0.90 goes back as alpha 0.10.
    double level = confidence_level_dialog(1.0 - cf->alpha, vwin_toplevel(vwin));
    if (level <= 0) {
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    // The intervals are recomputed in place in the window's own record, so printing must follow.
    // On an error the old text stays in the view.
    int err = reset_coeff_intervals(cf, 1.0 - level);
    if (err) {
        gui_errmsg(err);
    } else {
        print_coeff_intervals(cf, prn);
        const char *buf = sikvo_print_get_trimmed_buffer(prn);
        textview_set_text(vwin->text, buf != nullptr ? buf : "");
    }
    // Destroyed after the view has been filled, as buf was obtained from this printer.
    sikvo_print_destroy(prn);
}

// ---- markdown editing of package help texts ----

namespace {

GtkWidget *eye_button(windata_t *vwin)
{
    // May be NULL when the toolbar has no such button, so callers test it.
    return (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toolbar), "eye_button");
}

void block_change_handler(windata_t *vwin, bool block)
{
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    // The id of the buffer's "changed" handler, kept on the buffer itself. GObject ids are never
    // 0, so 0 means none was recorded and there is nothing to block.
    gulong id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(tbuf), "changed_id"));
    if (id == 0) {
        return;
    }
    // GObject counts blocks, so each block needs exactly one unblock. toggle_md_preview pairs
    // them: one on entering the preview, one on leaving it.
    if (block) {
        g_signal_handler_block(tbuf, id);
    } else {
        g_signal_handler_unblock(tbuf, id);
    }
}

void enable_markdown_editor(windata_t *vwin, bool editing)
{
    GtkToolbar *tb = GTK_TOOLBAR(vwin->toolbar);
    int n = gtk_toolbar_get_n_items(tb);
    // The last item is left alone: of 5 items, 0 to 3 are switched and item 4 keeps its state
    // during the preview. Inserting or moving toolbar items changes which one that is.
    for (int i = 0; i < n - 1; i++) {
        GtkWidget *item = GTK_WIDGET(gtk_toolbar_get_nth_item(tb, i));
        // Item 0 needs unsaved changes as well as editing mode, so returning from a preview does
        // not enable it for an unchanged text.
        bool on = i == 0 ? editing && (vwin->flags & VW_CHANGED) : editing;
        gtk_widget_set_sensitive(item, on);
    }
    gtk_text_view_set_editable(GTK_TEXT_VIEW(vwin->text), editing);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(vwin->text), editing);
    g_object_set_data(G_OBJECT(vwin->text), "preview_on", GINT_TO_POINTER(!editing));
}

} // namespace

void set_md_status(GtkWidget *, windata_t *vwin)
{
    const char *opts[] = {N_("plain literal text"), N_("markdown")};
    // Unset data reads as 0, the index of "plain literal text" in opts; the stored value is the
    // option's index, so the order of opts matters. A negative answer leaves it as it was.
    int md = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(vwin->text), "md"));
    int resp = radio_dialog(_("sikvo"), _("Text status"), opts, 2, md, 0, vwin_toplevel(vwin));
    if (resp >= 0 && resp != md) {
        g_object_set_data(G_OBJECT(vwin->text), "md", GINT_TO_POINTER(resp));
    }
}

void toggle_md_preview(GtkWidget *, windata_t *vwin)
{
    GtkWidget *eye = eye_button(vwin);
    // The presence of "raw_text" is the mode itself: set means the preview is on and holds the
    // source to go back to. The test is for NULL, so an empty source still counts as a preview.
    const char *raw = (const char *) g_object_get_data(G_OBJECT(vwin->toolbar), "raw_text");
    if (raw != nullptr) {
        textview_set_text(vwin->text, raw);
        if (eye != nullptr) {
            gtk_tool_button_set_stock_id(GTK_TOOL_BUTTON(eye), "sikvo-eye");
            gtk_widget_set_tooltip_text(eye, _("Preview as markdown"));
        }
        enable_markdown_editor(vwin, true);
        // Clearing the data frees raw through the g_free given when it was stored, so this must
        // come after the text has been put back.
        g_object_set_data(G_OBJECT(vwin->toolbar), "raw_text", nullptr);
        // Unblocked last, so that restoring the source is not taken for an edit by the user.
        block_change_handler(vwin, false);
        return;
    }
    gchar *text = textview_get_text(vwin->text);
    PRN *prn = nullptr;
    if (text == nullptr || bufopen(&prn)) {
        g_free(text);
        return;
    }
    // The conversion goes to a separate printer before the window is touched; if it fails, the
    // user stays in the editor with the text intact.
    int err = md_to_sikvo(text, prn);
    if (err) {
        gui_errmsg(err);
        g_free(text);
        sikvo_print_destroy(prn);
        return;
    }
    // Blocked before the text is replaced, and left so for the whole preview, since none of these
    // changes are edits.
    block_change_handler(vwin, true);
    // The toolbar takes ownership of text here, so this path does not free it, unlike the error
    // paths above.
    g_object_set_data_full(G_OBJECT(vwin->toolbar), "raw_text", text, g_free);
    textview_set_text(vwin->text, "");
    sikvo_viewer_set_formatted_buffer(vwin, sikvo_print_get_buffer(prn));
    sikvo_print_destroy(prn);
    if (eye != nullptr) {
        gtk_tool_button_set_stock_id(GTK_TOOL_BUTTON(eye), "sikvo-eye-off");
        gtk_widget_set_tooltip_text(eye, _("Return to editing"));
    }
    enable_markdown_editor(vwin, false);
}

// ---- results saved as a user matrix ----

namespace {

void name_new_matrix(GtkWidget *, edit_dialog_info *info)
{
    const gchar *name = edit_dialog_get_text(info);
    if (name == nullptr) {
        return;
    }
    // Zero means the name is accepted. It is copied into the caller's buffer of VNAMELEN bytes,
    // and the dialog closes; a refused name leaves that buffer untouched.
    if (gui_hooks.gui_validate_varname(name, TYPE_MATRIX, edit_dialog_get_window(info)) == 0) {
        g_strlcpy((char *) edit_dialog_get_data(info), name, VNAMELEN);
        edit_dialog_close(info);
    } else {
        edit_dialog_reset(info);
    }
}

// A new matrix of what the window shows, or NULL.
sikvo_matrix *window_matrix(windata_t *vwin)
{
    if (vwin->data == nullptr) {
        return nullptr;
    }
    switch (vwin->role) {
    case XTAB: return xtab_to_matrix((const Xtab *) vwin->data);
    case COEFF_INTERVALS: return conf_intervals_matrix((const CoeffIntervals *) vwin->data);
    // These windows hold a plain matrix, which is copied: the caller gives the result away or
    // frees it, and the window must keep its own.
    case ALAGSEL: case VLAGSEL: return sikvo_matrix_copy((const sikvo_matrix *) vwin->data);
    default: return nullptr;
    }
}

} // namespace

void add_matrix_callback(GtkWidget *, windata_t *vwin)
{
    char name[VNAMELEN] = "";
    int canceled = 0;
    blocking_edit_dialog(0, _("sikvo: save matrix"), _("Enter a name"), nullptr, name_new_matrix,
                         name, 0, vwin_toplevel(vwin), &canceled);
    // The name buffer starts empty and is filled by name_new_matrix just for an accepted name, so
    // an empty one also means there is nothing to save.
    if (canceled || name[0] == '\0') {
        return;
    }
    sikvo_matrix *m = window_matrix(vwin);
    if (m == nullptr) {
        nomem();
        return;
    }
    int err = user_var_add_or_replace(name, TYPE_MATRIX, m);
    if (err) {
        gui_errmsg(err);
        // After a failed add the matrix is still ours to free; after a success it belongs to the
        // user variable.
        sikvo_matrix_free(m);
    } else {
        infobox_printf(_("Saved matrix as %s"), name);
    }
}

void toolbar_plot_callback(GtkWidget *w, windata_t *vwin)
{
    // Each special role has its own plot routine; a role not named here falls through to the
    // series graph, which expects a series window.
    if (vwin->role == CORR) {
        gui_hooks.gui_graph_handler(plot_corrmat((const VMatrix *) vwin->data, OPT_NONE));
    } else if (vwin->role == LOESS || vwin->role == NADARWAT) {
        gui_hooks.do_nonparam_plot(vwin);
    } else if (vwin->role == BUNDLE_VIEW) {
        gui_hooks.exec_bundle_special_function(vwin->data, "bundle-plot", nullptr, vwin);
    } else if (vwin->role == DBNOMICS_DATA) {
        gui_hooks.show_dbnomics_data(vwin, 1);
    } else {
        gui_hooks.series_view_graph(w, vwin);
    }
}
