// The dialog kit: every dialog of the program is made here, with its look,
// modality, parent and, for blocking dialogs, a main loop of its own.
#ifndef DLGUTILS_H
#define DLGUTILS_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"

enum dialog_flags {
    DIALOG_MODAL = 1 << 0,
    DIALOG_BLOCKING = 1 << 1,
    DIALOG_RESIZABLE = 1 << 2,
    DIALOG_QUASI_MODAL = 1 << 3,
    DIALOG_UNDECORATED = 1 << 4
};

// A radio group (type 0) or a single check box (type 2) that sets bits of
// the caller's option word. The arrays belong to the caller.
typedef struct dialog_opts_ {
    int n;
    int type;
    sikvo_opt *optp;
    const int *vals;
    const char **strs;
} dialog_opts;

// An option combo box: entry i sets bit vals[i]; strs ends with NULL.
typedef struct opt_combo_spec_ {
    sikvo_opt *optp;
    const int *vals;
    const char **strs;
} opt_combo_spec;

GtkWidget *sikvo_dialog_new(const char *title, GtkWidget *parent, int flags);
void sikvo_dialog_set_destruction(GtkWidget *dialog, gpointer parent);
void dialog_unblock(GtkWidget *dialog, gpointer data);
int maybe_raise_dialog(void);
void set_plugin_dialog_open(int s);
void sikvo_emulated_dialog_add_structure(GtkWidget *window, GtkWidget **pvbox,
                                         GtkWidget **pbbox);
gboolean esc_kills_window(GtkWidget *w, GdkEventKey *key, gpointer data);

GtkWidget *cancel_delete_button(GtkWidget *hbox, GtkWidget *dialog);
GtkWidget *ok_button(GtkWidget *hbox);
GtkWidget *ok_validate_button(GtkWidget *hbox, int *retptr, int *valptr);
GtkWidget *apply_button(GtkWidget *hbox);
GtkWidget *cancel_button(GtkWidget *hbox);
GtkWidget *close_button(GtkWidget *hbox);
GtkWidget *next_button(GtkWidget *hbox);
GtkWidget *back_button(GtkWidget *hbox);

GtkWidget *sikvo_option_check_button(const char *label, sikvo_opt *popt, sikvo_opt val);
GtkWidget *sikvo_option_check_button_switched(const char *label, sikvo_opt *popt,
                                              sikvo_opt val);
void sensitize_conditional_on(GtkWidget *w, GtkWidget *button);
void desensitize_conditional_on(GtkWidget *w, GtkWidget *button);
void set_double_from_spin(GtkSpinButton *b, double *x);
void set_int_from_spin(GtkSpinButton *b, int *k);
dialog_opts *dialog_opts_new(int n, int type, sikvo_opt *optp, const int *vals,
                             const char **strs);
void dialog_opts_free(dialog_opts *opts);
GtkWidget *sikvo_opts_combo_full(opt_combo_spec *spec, int deflt, const int *masked,
                                 GCallback callback, gpointer data);
GtkWidget *sikvo_opts_combo(opt_combo_spec *spec, int deflt);
GtkWidget *sikvo_opts_combo_masked(opt_combo_spec *spec, int deflt, const int *masked);
GtkWidget *lang_selector_combo(const char *lang, int *ppos);

void vbox_add_hsep(GtkWidget *vbox);
GtkWidget *pack_in_hbox(GtkWidget *w, GtkWidget *vbox, int vspace);
gchar *entry_box_get_trimmed_text(GtkWidget *w);
GtkWidget *combo_box_text_new_with_entry(void);
gchar *combo_box_get_active_text(gpointer p);
void combo_box_append_text(gpointer p, const gchar *s);
void combo_box_prepend_text(gpointer p, const gchar *s);
void combo_box_remove(gpointer p, int pos);
void depopulate_combo_box(GtkComboBox *box);
void set_combo_box_strings_from_list(GtkWidget *box, GList *list);
void set_combo_box_default_text(GtkComboBox *box, const char *s);
int widget_get_pointer_info(GtkWidget *w, gint *x, gint *y, GdkModifierType *mask);

// The open blocking dialog (the newest when they nest), or NULL.
GtkWidget *get_current_dialog(void);

// For tests: every dialog that runs (questions, blocking dialogs) takes the
// next queued action once it is shown; in test mode a dialog without one
// is closed as by the window manager, so that no test can hang.
typedef void (*dialog_test_action)(GtkWidget *dialog, gpointer data);
void dialog_test_queue_action(dialog_test_action fn, gpointer data);
// Queues a response id for the next dialog; GTK_RESPONSE_DELETE_EVENT
// closes its window instead.
void dialog_test_queue_response(int response);
// Queues, for the next file chooser, the choice of path (and of its filter
// number filter when that is not negative), then accepts the chooser.
void dialog_test_queue_file(const char *path, int filter);
// Puts path into the chooser as the user's choice; FALSE when the chooser
// did not take it within a few seconds.
gboolean dialog_test_choose_file(GtkWidget *chooser, const char *path);
int dialog_test_n_queued(void);
void dialog_test_clear_queue(void);
// Called by dialogs when they are shown.
void dialog_test_attach(GtkWidget *dialog);

// ---- the edit dialog: a one-line entry or a block editor ----

typedef struct edit_dialog_info_ edit_dialog_info;
// OK handler: reads the input through the accessors below and closes the
// dialog with edit_dialog_close once the input is accepted.
typedef void (*edit_dialog_ok_func)(GtkWidget *button, edit_dialog_info *info);

// The open edit dialog's window (the newest command entry counts), or NULL.
extern GtkWidget *open_edit_dialog;

// varclick: 0 none; 1, 2, 3 make the edit widget the series-index,
// series-name or text target of clicks in the main window's series list.
// With canceled the call returns once the dialog has closed, *canceled 0
// exactly when a handler accepted the input last.
void blocking_edit_dialog(int ci, const char *title, const char *info, const char *deflt,
                          edit_dialog_ok_func okfunc, gpointer data, int varclick,
                          GtkWidget *parent, int *canceled);
void edit_dialog(int ci, const char *title, const char *info, const char *deflt,
                 edit_dialog_ok_func okfunc, gpointer data, int varclick, GtkWidget *parent);

// The entry's text (owned by the entry); NULL on empty input, which closes
// a non-blocking dialog and leaves a blocking one open.
const gchar *edit_dialog_get_text(edit_dialog_info *info);
// The block text, newly allocated; a non-empty one is remembered for the
// dialog's code. Empty: the dialog closes and NULL. NULL info only forgets.
gchar *edit_dialog_special_get_text(edit_dialog_info *info);
int edit_dialog_get_action(const edit_dialog_info *info);
sikvo_opt edit_dialog_get_opt(const edit_dialog_info *info);
gpointer edit_dialog_get_data(edit_dialog_info *info);
GtkWidget *edit_dialog_get_window(edit_dialog_info *info);
void edit_dialog_close(edit_dialog_info *info);
// Rejected input in blocking mode: the caller's flag goes back to 1.
void edit_dialog_reset(edit_dialog_info *info);

GtkWidget *get_active_edit_id(void);
GtkWidget *get_active_edit_name(void);
GtkWidget *get_active_edit_text(void);
void set_active_edit_name(GtkWidget *entry);

// "changed" handler of an entry: presents its dialog and focuses the entry.
void raise_and_focus_dialog(GtkEditable *entry, GtkWidget *dialog);
void combo_opt_changed(GtkComboBox *box, opt_combo_spec *spec);

#endif
