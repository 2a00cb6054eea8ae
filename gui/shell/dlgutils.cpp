// The dialog kit.
//
// Each blocking dialog runs a main loop of its own, from its "show" to its
// "destroy", and quits only that loop: a blocking dialog opened inside
// another one returns to its own caller, and the outer one stays the
// current dialog again once the inner one is gone.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "dlgutils.h"
#include "base_utils.h"
#include "dialogs.h"
#include "focus.h"
#include "sikvo.h"
#include "winstack.h"
#include "selector.h"
#include "helpfiles.h"
#include "tabwin.h"

namespace {
// Blocking dialogs that have been created and not yet destroyed, newest last. They enter on
// creation, not on show, so the last one may still be under construction.
std::vector<GtkWidget *> blocking_stack;
// Set from outside through set_plugin_dialog_open(); no pointer to the plugin's window is kept, so
// it can be reported but not raised.
int plugin_dialog_open = 0;

struct test_action {
    dialog_test_action fn;
    gpointer data;
};
// First in, first out: in test mode each dialog that is attached takes one entry from the front.
std::deque<test_action> test_actions;

const char *LOOP_KEY = "sikvo-loop";

// Handler of "show". GTK's own show code has run by then, so the window is already realized and
// tied to its parent when the loop starts. A dialog without a loop, or one whose loop is already
// running, is left alone, so a repeated show does not nest a second run.
void run_dialog_loop(GtkWidget *dialog, gpointer)
{
    GMainLoop *loop = (GMainLoop *) g_object_get_data(G_OBJECT(dialog), LOOP_KEY);
    if (loop == nullptr || g_main_loop_is_running(loop)) {
        return;
    }
    // The test action is an idle source and is carried out by the loop started below, so it has to
    // be queued first.
    dialog_test_attach(dialog);
    // The dialog holds a reference to the loop and may be finalized while the loop is still
    // unwinding; this second reference keeps the loop valid until g_main_loop_run() has returned.
    g_main_loop_ref(loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

// Copies the value at the time of the click, so later changes to *valptr before the click are
// seen. A null valptr stores 0.
void set_valid_response(GtkButton *button, int *valptr)
{
    int *retptr = (int *) g_object_get_data(G_OBJECT(button), "retptr");
    if (retptr != nullptr) {
        *retptr = valptr != nullptr ? *valptr : 0;
    }
}

// Adds or removes just the bits of this button: with val 4 and *popt 1, ticking gives 5 and
// unticking gives 1 again.
void toggle_sikvo_option(GtkToggleButton *button, sikvo_opt *popt)
{
    sikvo_opt val = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(button), "optval"));
    if (gtk_toggle_button_get_active(button)) {
        *popt |= val;
    } else {
        *popt &= ~val;
    }
}

// The reverse of toggle_sikvo_option(): a ticked box means the bits are absent.
void toggle_sikvo_option_switched(GtkToggleButton *button, sikvo_opt *popt)
{
    sikvo_opt val = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(button), "optval"));
    if (gtk_toggle_button_get_active(button)) {
        *popt &= ~val;
    } else {
        *popt |= val;
    }
}

// The box starts unticked and *popt is not consulted; it is written only on a toggle, so the
// caller has to make the two agree at the start. popt has to outlive the button.
GtkWidget *option_button(const char *label, sikvo_opt *popt, sikvo_opt val, GCallback cb)
{
    GtkWidget *b = gtk_check_button_new_with_label(label);
    g_object_set_data(G_OBJECT(b), "optval", GUINT_TO_POINTER(val));
    g_signal_connect(G_OBJECT(b), "toggled", cb, popt);
    return b;
}

void sensitize_widget(GtkToggleButton *b, GtkWidget *w)
{
    gtk_widget_set_sensitive(w, gtk_toggle_button_get_active(b));
}

void desensitize_widget(GtkToggleButton *b, GtkWidget *w)
{
    gtk_widget_set_sensitive(w, !gtk_toggle_button_get_active(b));
}

GtkWidget *stock_button(GtkWidget *hbox, const char *stock)
{
    GtkWidget *b = gtk_button_new_from_stock(stock);
    gtk_widget_set_can_default(b, TRUE);
    gtk_container_add(GTK_CONTAINER(hbox), b);
    return b;
}

// Runs once from the loop of the dialog. The reference taken in dialog_test_attach() keeps the
// widget valid through the action, even if the action destroys the dialog, and is given back here
// together with the pair.
gboolean run_test_action(gpointer p)
{
    auto *pending = (std::pair<GtkWidget *, test_action> *) p;
    GtkWidget *dialog = pending->first;
    if (!gtk_widget_in_destruction(dialog)) {
        pending->second.fn(dialog, pending->second.data);
    }
    g_object_unref(dialog);
    delete pending;
    return G_SOURCE_REMOVE;
}

// A delete event is sent as a request to close the window, the way a user's close button works, so
// "delete-event" handlers take part. Other codes go out as the dialog's "response" signal.
void test_respond(GtkWidget *dialog, gpointer data)
{
    int response = GPOINTER_TO_INT(data);
    if (response == GTK_RESPONSE_DELETE_EVENT) {
        gtk_window_close(GTK_WINDOW(dialog));
    } else {
        gtk_dialog_response(GTK_DIALOG(dialog), response);
    }
}
}

GtkWidget *get_current_dialog(void)
{
    return blocking_stack.empty() ? nullptr : blocking_stack.back();
}

// Connected to "destroy". Only this dialog's loop is told to quit. The dialog is removed wherever
// it stands in the stack: if {A, B} loses A first, B remains the current one, and the run of A's
// loop returns only after that of B, which is nested inside it.
void dialog_unblock(GtkWidget *dialog, gpointer)
{
    GMainLoop *loop = (GMainLoop *) g_object_get_data(G_OBJECT(dialog), LOOP_KEY);
    if (loop != nullptr) {
        g_main_loop_quit(loop);
    }
    blocking_stack.erase(std::remove(blocking_stack.begin(), blocking_stack.end(), dialog),
                         blocking_stack.end());
}

// Runs on "realize" and looks up the parent's toplevel at that moment, so parent may be a widget
// deep inside a window. The dialog then stays above that window and is destroyed with it, which
// also ends a blocking dialog's loop. If the toplevel is not a window, no tie is made.
void sikvo_dialog_set_destruction(GtkWidget *dialog, gpointer parent)
{
    GtkWidget *p = gtk_widget_get_toplevel(GTK_WIDGET(parent));
    if (!GTK_IS_WINDOW(p)) {
        return;
    }
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(p));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    if (g_object_get_data(G_OBJECT(p), "tabwin") != nullptr) {
        tabwin_register_dialog(dialog, (gpointer) p);
    }
}

// Returns the dialog unshown. With DIALOG_BLOCKING the caller has to add its contents and connect
// its handlers before showing it, since the show returns only after the destroy. A parent has to
// stay alive until the dialog is realized; a null one is replaced by the main window if there is
// one. DIALOG_MODAL wins over DIALOG_QUASI_MODAL when both are given.
GtkWidget *sikvo_dialog_new(const char *title, GtkWidget *parent, int flags)
{
    GtkWidget *d = sikvo_gtk_dialog();
    if (flags & DIALOG_UNDECORATED) {
        gtk_window_set_decorated(GTK_WINDOW(d), FALSE);
    } else {
        gtk_window_set_title(GTK_WINDOW(d), title != nullptr ? title : "sikvo");
    }
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(d));
    gtk_button_box_set_layout(GTK_BUTTON_BOX(bbox), GTK_BUTTONBOX_END);
    gtk_container_set_border_width(GTK_CONTAINER(bbox), 5);
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(d));
    gtk_container_set_border_width(GTK_CONTAINER(content), 10);
    gtk_box_set_spacing(GTK_BOX(content), 5);
    gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_MOUSE);

    if (flags & DIALOG_BLOCKING) {
        blocking_stack.push_back(d);
    }
    if (flags & DIALOG_MODAL) {
        sikvo_set_window_modal(d);
    } else if (flags & DIALOG_QUASI_MODAL) {
        sikvo_set_window_quasi_modal(d);
    }
    if (!(flags & DIALOG_RESIZABLE)) {
        gtk_window_set_resizable(GTK_WINDOW(d), FALSE);
    }
    if (parent == nullptr && mdata != nullptr) {
        parent = mdata->toplevel;
    }
    if (flags & DIALOG_BLOCKING) {
        // The dialog owns the loop: the reference is dropped when the data is cleared or the
        // dialog finalized. The null context is the default one, so the rest of the program keeps
        // receiving events while a dialog blocks.
        g_object_set_data_full(G_OBJECT(d), LOOP_KEY, g_main_loop_new(nullptr, FALSE),
                               (GDestroyNotify) g_main_loop_unref);
        g_signal_connect(G_OBJECT(d), "destroy", G_CALLBACK(dialog_unblock), nullptr);
        g_signal_connect(G_OBJECT(d), "show", G_CALLBACK(run_dialog_loop), nullptr);
    }
    if (parent != nullptr) {
        g_signal_connect(G_OBJECT(d), "realize", G_CALLBACK(sikvo_dialog_set_destruction),
                         parent);
    }
    return d;
}

// Returns 1 when the caller should not open a dialog of its own, raising the one that is in the
// way where a pointer to it is known. The checks go from the plugin flag to the current blocking
// dialog to the edit dialog, and the first that applies ends the search.
int maybe_raise_dialog(void)
{
    if (plugin_dialog_open) {
        return 1;
    }
    if (GtkWidget *d = get_current_dialog()) {
        // one still being built is not shown early: showing it runs its loop
        if (gtk_widget_get_visible(d)) {
            gtk_window_present(GTK_WINDOW(d));
        }
        return 1;
    }
    if (open_edit_dialog != nullptr) {
        gtk_window_present(GTK_WINDOW(open_edit_dialog));
        return 1;
    }
    return 0;
}

// A plain flag, not a count: a single call with 0 clears it however often it was set.
void set_plugin_dialog_open(int s)
{
    plugin_dialog_open = s;
}

// TRUE ends the handling of the key, so that nothing further acts on a window just destroyed;
// other keys pass on.
gboolean esc_kills_window(GtkWidget *w, GdkEventKey *key, gpointer)
{
    if (key->keyval == GDK_KEY_Escape) {
        gtk_widget_destroy(gtk_widget_get_toplevel(w));
        return TRUE;
    }
    return FALSE;
}

// Gives a plain window the layout of a dialog: a content box that grows with the window above a
// row of buttons that keeps its height. Both boxes are handed back for the caller to fill, and
// nothing is shown here.
void sikvo_emulated_dialog_add_structure(GtkWidget *window, GtkWidget **pvbox,
                                         GtkWidget **pbbox)
{
    g_signal_connect(G_OBJECT(window), "key-press-event", G_CALLBACK(esc_kills_window),
                     nullptr);
    GtkWidget *base = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_add(GTK_CONTAINER(window), base);
    *pvbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_set_border_width(GTK_CONTAINER(*pvbox), 5);
    gtk_box_pack_start(GTK_BOX(base), *pvbox, TRUE, TRUE, 0);
    *pbbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(*pbbox), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(*pbbox), 10);
    gtk_container_set_border_width(GTK_CONTAINER(*pbbox), 5);
    gtk_box_pack_start(GTK_BOX(base), *pbbox, FALSE, FALSE, 0);
}

// The connection is swapped so that gtk_widget_destroy() receives the dialog and not the button.
// No result is stored, so callers detect Cancel by the value they set beforehand. cancel_button()
// differs in that it connects no handler.
GtkWidget *cancel_delete_button(GtkWidget *hbox, GtkWidget *dialog)
{
    GtkWidget *b = gtk_button_new_from_stock("gtk-cancel");
    gtk_widget_set_can_default(b, TRUE);
    gtk_box_pack_start(GTK_BOX(hbox), b, TRUE, TRUE, 0);
    g_signal_connect_swapped(G_OBJECT(b), "clicked", G_CALLBACK(gtk_widget_destroy), dialog);
    return b;
}

GtkWidget *ok_button(GtkWidget *hbox) { return stock_button(hbox, "gtk-ok"); }
GtkWidget *apply_button(GtkWidget *hbox) { return stock_button(hbox, "gtk-apply"); }
GtkWidget *cancel_button(GtkWidget *hbox) { return stock_button(hbox, "gtk-cancel"); }
GtkWidget *close_button(GtkWidget *hbox) { return stock_button(hbox, "gtk-close"); }
GtkWidget *next_button(GtkWidget *hbox) { return stock_button(hbox, "gtk-go-forward"); }
GtkWidget *back_button(GtkWidget *hbox) { return stock_button(hbox, "gtk-go-back"); }

// The handler is connected here, so it runs before "clicked" handlers the caller adds later; one
// of those may destroy the dialog with *retptr already set. Both pointers have to outlive the
// button.
GtkWidget *ok_validate_button(GtkWidget *hbox, int *retptr, int *valptr)
{
    GtkWidget *b = ok_button(hbox);
    g_object_set_data(G_OBJECT(b), "retptr", retptr);
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(set_valid_response), valptr);
    return b;
}

GtkWidget *sikvo_option_check_button(const char *label, sikvo_opt *popt, sikvo_opt val)
{
    return option_button(label, popt, val, G_CALLBACK(toggle_sikvo_option));
}

GtkWidget *sikvo_option_check_button_switched(const char *label, sikvo_opt *popt,
                                              sikvo_opt val)
{
    return option_button(label, popt, val, G_CALLBACK(toggle_sikvo_option_switched));
}

// Acts only from the next toggle on; the caller sets the state w starts with. The same holds for
// desensitize_conditional_on().
void sensitize_conditional_on(GtkWidget *w, GtkWidget *button)
{
    g_signal_connect(G_OBJECT(button), "toggled", G_CALLBACK(sensitize_widget), w);
}

void desensitize_conditional_on(GtkWidget *w, GtkWidget *button)
{
    g_signal_connect(G_OBJECT(button), "toggled", G_CALLBACK(desensitize_widget), w);
}

void set_double_from_spin(GtkSpinButton *b, double *x)
{
    *x = gtk_spin_button_get_value(b);
}

void set_int_from_spin(GtkSpinButton *b, int *k)
{
    *k = gtk_spin_button_get_value_as_int(b);
}

// Returns null if the allocation fails. Only the pointers are stored, so optp, vals and strs have
// to outlive the struct; dialog_opts_free() releases the struct alone.
dialog_opts *dialog_opts_new(int n, int type, sikvo_opt *optp, const int *vals,
                             const char **strs)
{
    dialog_opts *opts = (dialog_opts *) mymalloc(sizeof *opts);
    if (opts != nullptr) {
        *opts = dialog_opts{n, type, optp, vals, strs};
    }
    return opts;
}

void dialog_opts_free(dialog_opts *opts)
{
    free(opts);
}

// The bits of the default are added to *spec->optp directly, because "changed" is connected only
// after the default row is selected and so does not report it. strs ends with a null pointer, and
// masked, if given, names the positions to leave out. spec has to outlive the combo.
GtkWidget *sikvo_opts_combo_full(opt_combo_spec *spec, int deflt, const int *masked,
                                 GCallback callback, gpointer data)
{
    *spec->optp |= (sikvo_opt) spec->vals[deflt];
    GtkWidget *combo = gtk_combo_box_text_new();
    for (int i = 0; spec->strs[i] != nullptr; i++) {
        if (masked == nullptr || !in_sikvo_list(masked, i)) {
            combo_box_append_text(combo, _(spec->strs[i]));
        }
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), deflt);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(combo_opt_changed), spec);
    if (callback != nullptr) {
        // Connected second, so it runs after combo_opt_changed() on the same change.
        g_signal_connect(G_OBJECT(combo), "changed", callback, data);
    }
    return combo;
}

GtkWidget *sikvo_opts_combo(opt_combo_spec *spec, int deflt)
{
    return sikvo_opts_combo_full(spec, deflt, nullptr, nullptr, nullptr);
}

GtkWidget *sikvo_opts_combo_masked(opt_combo_spec *spec, int deflt, const int *masked)
{
    return sikvo_opts_combo_full(spec, deflt, masked, nullptr, nullptr);
}

// With a name in lang the ids from 0 on are offered and the entry with that name is preselected;
// with null they start at 2 and the entry for the id of the default language is. If nothing
// matches, the position stays 0. A non-null ppos receives the position and the combo is left
// without a selection, so that the caller can make it.
GtkWidget *lang_selector_combo(const char *lang, int *ppos)
{
    GtkWidget *combo = gtk_combo_box_text_new();
    int first = lang != nullptr ? 0 : 2;
    int deflt = lang != nullptr ? -1 : sikvo_lang_id_from_name(nullptr);
    int pos = 0, n = 0;
    for (int id = first; id <= 22; id++) {
        const char *name = sikvo_lang_string_from_id(id);
        if (name == nullptr) {
            continue;
        }
        combo_box_append_text(combo, name);
        if ((lang != nullptr && strcmp(name, lang) == 0) || id == deflt) {
            // Rows count only the ids that have a name, so the position is n and not the id: if 2
            // and 4 have names and 3 has none, id 4 stands in row 1.
            pos = n;
        }
        n++;
    }
    if (ppos != nullptr) {
        *ppos = pos;
    } else {
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), pos);
    }
    return combo;
}

void vbox_add_hsep(GtkWidget *vbox)
{
    GtkWidget *h = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_box_pack_start(GTK_BOX(vbox), h, FALSE, FALSE, 0);
    gtk_widget_show(h);
}

// The row takes up spare height in vbox, while w keeps its natural width at the left. Returns the
// row for further packing.
GtkWidget *pack_in_hbox(GtkWidget *w, GtkWidget *vbox, int vspace)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), w, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, vspace);
    return hbox;
}

gchar *entry_box_get_trimmed_text(GtkWidget *w)
{
    return entry_box_get_real_text(w);
}

GtkWidget *combo_box_text_new_with_entry(void)
{
    return gtk_combo_box_text_new_with_entry();
}

// The caller frees the result with g_free(); it is null when no row is active.
gchar *combo_box_get_active_text(gpointer p)
{
    return gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(p));
}

void combo_box_append_text(gpointer p, const gchar *s)
{
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(p), s);
}

void combo_box_prepend_text(gpointer p, const gchar *s)
{
    gtk_combo_box_text_prepend_text(GTK_COMBO_BOX_TEXT(p), s);
}

void combo_box_remove(gpointer p, int pos)
{
    gtk_combo_box_text_remove(GTK_COMBO_BOX_TEXT(p), pos);
}

// Removes row 0 until the model has no first row; the rows move up after each removal, so the
// index stays 0.
void depopulate_combo_box(GtkComboBox *box)
{
    GtkTreeModel *model = gtk_combo_box_get_model(box);
    GtkTreeIter iter;
    while (gtk_tree_model_get_iter_first(model, &iter)) {
        combo_box_remove(box, 0);
    }
}

void set_combo_box_strings_from_list(GtkWidget *box, GList *list)
{
    for (GList *l = list; l != nullptr; l = l->next) {
        combo_box_append_text(box, (const gchar *) l->data);
    }
}

// Needs a combo made with an entry, as its child is taken to be that entry.
void set_combo_box_default_text(GtkComboBox *box, const char *s)
{
    GtkWidget *entry = gtk_bin_get_child(GTK_BIN(box));
    gtk_entry_set_text(GTK_ENTRY(entry), s);
}

// Returns 0 and leaves the outputs untouched while the widget has no window, that is before it is
// realized. Otherwise the position is relative to that window.
int widget_get_pointer_info(GtkWidget *w, gint *x, gint *y, GdkModifierType *mask)
{
    GdkWindow *window = gtk_widget_get_window(w);
    if (window == nullptr) {
        return 0;
    }
    GdkSeat *seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    gdk_window_get_device_position(window, gdk_seat_get_pointer(seat), x, y, mask);
    return 1;
}

// Queue actions before the dialog is shown, in the order in which the dialogs will appear: the
// show itself takes the entry and blocks.
void dialog_test_queue_action(dialog_test_action fn, gpointer data)
{
    test_actions.push_back(test_action{fn, data});
}

void dialog_test_queue_response(int response)
{
    dialog_test_queue_action(test_respond, GINT_TO_POINTER(response));
}

namespace {

// The path is copied, so the caller's string may go away before the chooser opens. filter is a
// position in the chooser's list of filters; a negative one keeps the current filter.
struct test_file_choice {
    std::string path;
    int filter;
};

bool chooser_holds(GtkFileChooser *fc, const char *path)
{
    gchar *got = gtk_file_chooser_get_filename(fc);
    bool same = got != nullptr && strcmp(got, path) == 0;
    g_free(got);
    return same;
}

// A file chooser may set an acceptance aside while it checks the chosen
// name in the background, and drop it when that check is cancelled: until
// the chooser is gone, accept again now and then, and in the end cancel.
struct pending_accept {
    // A reference of its own, released by the final call of accept_again().
    GtkWidget *dialog;
    int tries = 0;
};

// Called every half second. Calls 1 to 20 accept again, and call 21, after about ten seconds,
// cancels. Once the chooser is hidden or being destroyed, the next call just releases the
// reference and the struct and ends the timer.
gboolean accept_again(gpointer p)
{
    auto *a = (pending_accept *) p;
    const bool open = gtk_widget_get_visible(a->dialog) && !gtk_widget_in_destruction(a->dialog);
    if (open && ++a->tries <= 20) {
        gtk_dialog_response(GTK_DIALOG(a->dialog), GTK_RESPONSE_ACCEPT);
        return G_SOURCE_CONTINUE;
    }
    if (open) {
        g_printerr("the file chooser did not accept its file\n");
        gtk_dialog_response(GTK_DIALOG(a->dialog), GTK_RESPONSE_CANCEL);
    }
    g_object_unref(a->dialog);
    delete a;
    return G_SOURCE_REMOVE;
}

// The response may destroy the chooser at once. Taking a reference afterwards still works because
// run_test_action() holds one for as long as the action runs.
void accept_chosen_file(GtkWidget *dialog)
{
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    g_timeout_add(500, accept_again, new pending_accept{GTK_WIDGET(g_object_ref(dialog))});
}

void test_choose_file(GtkWidget *dialog, gpointer data)
{
    auto *choice = (test_file_choice *) data;
    if (choice->filter >= 0) {
        GSList *filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
        if (gpointer f = g_slist_nth_data(filters, choice->filter)) {
            gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), GTK_FILE_FILTER(f));
        }
        // Frees the list only; the filters belong to the chooser. A position past the end gave
        // null above and changed nothing.
        g_slist_free(filters);
    }
    // a chooser that never took the file is cancelled, so that no other
    // file is read or written in its place
    if (dialog_test_choose_file(dialog, choice->path.c_str())) {
        accept_chosen_file(dialog);
    } else {
        g_printerr("the file chooser did not take %s\n", choice->path.c_str());
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    delete choice;
}

} // namespace

// The choice is owned by the queued action, and test_choose_file() deletes it when it has run.
void dialog_test_queue_file(const char *path, int filter)
{
    dialog_test_queue_action(test_choose_file, new test_file_choice{path, filter});
}

// Returns TRUE if the chooser reports the file within ten seconds. When saving, folder and name
// are set separately, since the file need not exist yet, and are not set again while waiting.
gboolean dialog_test_choose_file(GtkWidget *chooser, const char *given)
{
    // the chooser reports the file by its plain path ("a//b" comes back as
    // "a/b"), so wait for that one
    gchar *plain = g_canonicalize_filename(given, nullptr);
    const char *path = plain;
    GtkFileChooser *fc = GTK_FILE_CHOOSER(chooser);
    if (gtk_file_chooser_get_action(fc) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gchar *dir = g_path_get_dirname(path);
        gchar *base = g_path_get_basename(path);
        gtk_file_chooser_set_current_folder(fc, dir);
        gtk_file_chooser_set_current_name(fc, base);
        g_free(dir);
        g_free(base);
    } else {
        gtk_file_chooser_select_filename(fc, path);
    }
    // The chooser loads its folder in the background, and a selection made
    // while it loads can be dropped when the listing is replaced: ask again
    // now and then until the chooser holds the file.
    gint64 now = g_get_monotonic_time();
    // Both the clock and G_TIME_SPAN_SECOND count microseconds, so the deadline is ten seconds
    // away and the next attempt half a second.
    const gint64 end = now + 10 * G_TIME_SPAN_SECOND;
    gint64 again = now + G_TIME_SPAN_SECOND / 2;
    while (!chooser_holds(fc, path) && (now = g_get_monotonic_time()) < end) {
        if (now >= again && gtk_file_chooser_get_action(fc) != GTK_FILE_CHOOSER_ACTION_SAVE) {
            gtk_file_chooser_select_filename(fc, path);
            again = now + G_TIME_SPAN_SECOND / 2;
        }
        // Lets the chooser's background loading proceed without blocking; the short sleep keeps
        // the wait from using a whole processor.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    const gboolean held = chooser_holds(fc, path);
    g_free(plain);
    return held;
}

// An entry leaves the queue when its dialog is attached, so an action that is pending but has not
// run yet is not counted.
int dialog_test_n_queued(void)
{
    return (int) test_actions.size();
}

void dialog_test_clear_queue(void)
{
    test_actions.clear();
}

// Does nothing outside test mode. With an empty queue the dialog is closed as by its close button,
// so that an unexpected one does not leave a test waiting for a user. The reference taken on the
// dialog passes to run_test_action().
void dialog_test_attach(GtkWidget *dialog)
{
    if (!dialogs_test_mode()) {
        return;
    }
    test_action a{test_respond, GINT_TO_POINTER(GTK_RESPONSE_DELETE_EVENT)};
    if (!test_actions.empty()) {
        a = test_actions.front();
        test_actions.pop_front();
    }
    auto *pending = new std::pair<GtkWidget *, test_action>(GTK_WIDGET(g_object_ref(dialog)), a);
    g_idle_add(run_test_action, pending);
}
