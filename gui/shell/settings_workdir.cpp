// The working directory: the dialog that chooses it and what start-up and
// the file chooser do with it, and the paths the file chooser hands to
// the preferences dialog.
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "gui_hooks.h"
#include "sikvo/libsikvo.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fileselect.h"
#include "filelists.h"
#include "helpfiles.h"
#include "settings.h"
#include "sikvo.h"
#include "sikvowin32.h"

namespace {

// Changes the working directory and two related start-up choices, from one dialog or through
// gui_set_working_dir. workdir_dialog1 allocates the dialog's record, build_wdir_dialog fills it
// with widgets and passes it to the button handlers, and the destroy handler frees it. Apply and
// OK share apply_wdir_changes, which asks about a missing folder, hands the path to the library
// and stores the choices in the settings variables. open_wdir remembers the open dialog, so a
// second request raises it instead of building another. The two callbacks at the end put a chosen
// path into an entry without applying it.
struct wdir_dialog {
    GtkWidget *dialog = nullptr;
    GtkWidget *combo = nullptr;
    GtkWidget *shell_radio = nullptr; // on: start-up takes the shell's directory
    GtkWidget *workdir_radio = nullptr; // on: the chooser always starts in the working directory
    GtkWidget *ok = nullptr;
};

// Null while no dialog is open. workdir_dialog1 sets it and wdir_dialog_gone clears it.
wdir_dialog *open_wdir = nullptr;

void record_working_dir(const char *dir)
{
    // The hook gets its own copy, cut to fit MAXLEN, so nothing it does to the buffer reaches the
    // caller's string.
    char buf[MAXLEN];
    g_strlcpy(buf, dir, sizeof buf);
    gui_hooks.mkfilelist(FILE_LIST_WDIR, buf, 0);
}

bool radio_on(GtkWidget *b)
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b));
}

// Both fields hold the second button of their pair. For the chooser that button means "always
// start in the working directory", so keepfolder is its opposite: button on stores 0, button off
// stores 1. build_wdir_dialog inverts the value in the same way when it sets the buttons.
void take_start_up_choices(const wdir_dialog *w)
{
    *(int *) get_rc_var("usecwd")->var = radio_on(w->shell_radio);
    *(int *) get_rc_var("keepfolder")->var = !radio_on(w->workdir_radio);
}

// A folder that is not there is made (with its parents) only when the
// user says so: a typing slip would otherwise leave a new tree behind.
bool folder_may_be_used(const char *dir, GtkWidget *parent)
{
    if (*dir == '\0' || g_file_test(dir, G_FILE_TEST_EXISTS)) {
        return true;
    }
    gchar *q = g_strdup_printf(_("The folder %s does not exist.\nCreate it?"), dir);
    bool yes = yes_no_dialog(_("sikvo: working directory"), q, parent) == SIKVO_YES;
    g_free(q);
    return yes;
}

void apply_wdir_changes(GtkWidget *button, wdir_dialog *w)
{
    gchar *text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(w->combo));
    char dir[512];
    // g_strstrip trims in place, and dir keeps the result after text is freed. A null text becomes
    // an empty dir, which folder_may_be_used lets through without a question.
    g_strlcpy(dir, text != nullptr ? g_strstrip(text) : "", sizeof dir - 1);
    g_free(text);
    if (!folder_may_be_used(dir, w->dialog)) {
        return;
    }
    int err = sikvo_set_path_by_name("workdir", dir);
    // Stored before err is looked at, so a refused folder does not lose the radio choices.
    take_start_up_choices(w);
    if (err) {
        gui_errmsg(err);
        // A path the library refused is also dropped from the remembered folders; the dialog stays
        // open for another try.
        gui_hooks.delete_from_filelist(FILE_LIST_WDIR, dir);
        return;
    }
    // The setting takes the path as the library now reports it, not the text that was typed.
    g_strlcpy((char *) get_rc_var("workdir")->var, sikvo_workdir(), MAXLEN);
    record_working_dir(dir);
    gui_hooks.set_workdir_label();
    if (button == w->ok) {
        // Destroying the dialog runs wdir_dialog_gone, which deletes w, so this has to be the last
        // use of w.
        gtk_widget_destroy(w->dialog);
    }
}

void open_workdir(GtkButton *, gpointer)
{
    win32_open_file(sikvo_workdir());
}

void browse_workdir(GtkButton *, wdir_dialog *w)
{
    // The combo goes along as the selector's data; set_working_dir_callback expects a combo and
    // writes to its entry.
    file_selector_with_parent(SET_WORKDIR, FSEL_DATA_MISC, w->combo, w->dialog);
}

void wdir_dialog_gone(GtkWidget *, wdir_dialog *w)
{
    // Runs however the dialog was closed and is the one place where the record is freed.
    if (open_wdir == w) {
        open_wdir = nullptr;
    }
    delete w;
}

GtkWidget *left_label(GtkWidget *vbox, const char *text)
{
    GtkWidget *l = gtk_label_new(text);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(vbox), l, FALSE, FALSE, 0);
    return l;
}

// Two radio buttons under a heading; the second is active when second_on.
GtkWidget *radio_pair(GtkWidget *vbox, const char *head, const char *first, const char *second,
                      bool second_on)
{
    vbox_add_hsep(vbox);
    left_label(vbox, head);
    GtkWidget *a = gtk_radio_button_new_with_label(nullptr, first);
    GtkWidget *b = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(a), second);
    gtk_box_pack_start(GTK_BOX(vbox), a, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 0);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(second_on ? b : a), TRUE);
    return b;
}

GtkWidget *workdir_combo(void)
{
    GtkWidget *combo = gtk_combo_box_text_new_with_entry();
    GList *dirs = gui_hooks.get_working_dir_list();
    for (GList *l = dirs; l != nullptr; l = l->next) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), (const char *) l->data);
    }
    // Frees the list cells but not the strings, which stay with the list's owner; the combo has
    // made its own copies.
    g_list_free(dirs);
    GtkWidget *entry = gtk_bin_get_child(GTK_BIN(combo));
    char current[MAXLEN];
    g_strlcpy(current, sikvo_workdir(), sizeof current);
    // trim_slash changes its argument, hence the local copy of the library's path.
    trim_slash(current);
    gtk_entry_set_text(GTK_ENTRY(entry), current);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 32);
    // Enter in the entry presses the window's default button, which build_wdir_dialog makes the OK
    // button.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    return combo;
}

void build_wdir_dialog(wdir_dialog *w)
{
    w->dialog = sikvo_dialog_new(_("sikvo: working directory"), mdata ? mdata->toplevel : nullptr,
                                 DIALOG_BLOCKING | DIALOG_RESIZABLE);
    g_signal_connect(w->dialog, "destroy", G_CALLBACK(wdir_dialog_gone), w);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(w->dialog));
    gtk_box_set_spacing(GTK_BOX(vbox), 5);

    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Working directory:")), FALSE, FALSE, 0);
    w->combo = workdir_combo();
    gtk_box_pack_start(GTK_BOX(hbox), w->combo, TRUE, TRUE, 0);
    GtkWidget *browse = gtk_button_new_with_label(_("Browse..."));
    g_signal_connect(browse, "clicked", G_CALLBACK(browse_workdir), w);
    gtk_box_pack_start(GTK_BOX(hbox), browse, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);

    bool usecwd = *(int *) get_rc_var("usecwd")->var != 0;
    bool keepfolder = *(int *) get_rc_var("keepfolder")->var != 0;
    w->shell_radio = radio_pair(vbox, _("On start-up, sikvo should use:"),
                                _("the directory selected above"),
                                _("the current directory as determined via the shell"), usecwd);
    w->workdir_radio = radio_pair(vbox, _("The file selection dialog should:"),
                                  _("remember the last-opened folder"),
                                  _("always start in the working directory"), !keepfolder);
    vbox_add_hsep(vbox);
    GtkWidget *open = gtk_button_new_with_label(_("Open working directory"));
    g_signal_connect(open, "clicked", G_CALLBACK(open_workdir), nullptr);
    pack_in_hbox(open, vbox, 0);

    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(w->dialog));
    GtkWidget *apply = apply_button(bbox);
    g_signal_connect(apply, "clicked", G_CALLBACK(apply_wdir_changes), w);
    GtkWidget *cancel = cancel_button(bbox);
    g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(gtk_widget_destroy), w->dialog);
    w->ok = ok_button(bbox);
    g_signal_connect(w->ok, "clicked", G_CALLBACK(apply_wdir_changes), w);
    gtk_widget_grab_default(w->ok);
    context_help_button(bbox, WORKDIR);
}

} // namespace

int gui_set_working_dir(const char *dirname)
{
    // Returns the library's error code after showing it. Unlike apply_wdir_changes, this path
    // leaves the "workdir" settings variable alone.
    int err = sikvo_set_path_by_name("workdir", dirname);
    if (err) {
        gui_errmsg(err);
        gui_hooks.delete_from_filelist(FILE_LIST_WDIR, dirname);
    } else {
        record_working_dir(dirname);
        gui_hooks.set_workdir_label();
    }
    return err;
}

void note_working_dir(const char *dirname)
{
    // Has the shape sikvo_main registers as the working directory callback. The error has been
    // shown by then, so the result is dropped.
    gui_set_working_dir(dirname);
}

void workdir_dialog0(GtkAction *, gpointer)
{
    workdir_dialog1();
}

void workdir_dialog1(void)
{
    if (open_wdir != nullptr) {
        gtk_window_present(GTK_WINDOW(open_wdir->dialog));
        return;
    }
    open_wdir = new wdir_dialog;
    build_wdir_dialog(open_wdir);
    gtk_widget_show_all(open_wdir->dialog);
}

void set_path_callback(gpointer var, char *path)
{
    // The table ends at a null key. A row takes the path when it stands for this variable and has
    // an entry widget; rows without a widget are passed over.
    for (rc_var *r = rc_vars; r->key != nullptr; r++) {
        if (r->var == var && r->widget != nullptr && GTK_IS_ENTRY(r->widget)) {
            gtk_entry_set_text(GTK_ENTRY(r->widget), path);
        }
    }
}

void set_working_dir_callback(gpointer combo, char *path)
{
    // Changes the shown text alone: the folder takes effect with Apply or OK.
    GtkWidget *entry = gtk_bin_get_child(GTK_BIN(combo));
    if (entry != nullptr && GTK_IS_ENTRY(entry)) {
        gtk_entry_set_text(GTK_ENTRY(entry), path);
    }
}
