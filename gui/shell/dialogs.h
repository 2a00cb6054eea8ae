// Message boxes, questions, the exit check, the start-up question and the
// generic check-box, radio and spin dialogs; the task dialogs of this module
// are declared in dialogs_tasks.h.
#ifndef DIALOGS_H
#define DIALOGS_H

#include <gtk/gtk.h>

#include "dlgutils.h"
#include "winstack.h"
#include "dialogs_tasks.h"

// Answers of the questions.
enum {
    SIKVO_YES = 0,
    SIKVO_NO = 1,
    SIKVO_CANCEL = -1
};

void msgbox(const char *msg, int msgtype, GtkWidget *parent);
void errbox(const char *msg);
void warnbox(const char *msg);
void infobox(const char *msg);
// A warning that does not block: Close, and Help on the topic hcode; both
// close it.
void warnbox_with_help(const char *msg, int hcode, GtkWidget *parent);
void errbox_printf(const char *fmt, ...) G_GNUC_PRINTF(1, 2);
void warnbox_printf(const char *fmt, ...) G_GNUC_PRINTF(1, 2);
void infobox_printf(const char *fmt, ...) G_GNUC_PRINTF(1, 2);
void gui_errmsg(int err);
void gui_warnmsg(int err);
void maybe_warn(void);
void file_read_errbox(const char *fname);
void file_write_errbox(const char *fname);
// The number the text denotes; NaN for "na", "nan" or "."; on a bad number
// the error is shown, *err set and 0 returned.
double gui_double_from_string(const char *str, int *err);
void sikvo_dialog_add_message(GtkWidget *dlg, const char *msg);

int real_yes_no_dialog(const char *title, const char *msg, int cancel, int hcode,
                       GtkWidget *parent, int default_no);
int yes_no_dialog(const char *title, const char *msg, GtkWidget *parent);
int yes_no_cancel_dialog(const char *title, const char *msg, GtkWidget *parent);
int yes_no_help_dialog(const char *msg, int hcode, GtkWidget *parent);
int no_yes_dialog(const char *title, const char *msg);
// "delete-event" handler of the main window: FALSE when the program may
// quit, TRUE to stay.
gboolean exit_check(GtkWidget *w, GdkEvent *event, gpointer data);
void menu_exit_check(GtkAction *action, gpointer data);
int save_session_prompt(int save_session);
int output_policy_dialog(windata_t *source, windata_t *target, int toolbar);
int real_output_policy_dlg(const char **opts, int deflt, int toolbar, GtkWidget *parent);
int script_start_dialog(const char *msg);

// In tests: message boxes are made but not run; the last one is recorded.
// Questions and blocking dialogs run and take the answers queued with
// dialog_test_queue_response or dialog_test_queue_action (dlgutils.h).
void dialogs_set_test_mode(int on);
int dialogs_test_mode(void);
int dialogs_n_messages(void);
const char *dialogs_last_message(void);
const char *dialogs_last_title(void);
int dialogs_last_type(void);
GtkWidget *dialogs_last_parent(void);

// Generic option dialogs. They block until closed and write the user's
// choices into the caller's variables as they change (also when the dialog
// is then cancelled). Check states: below 0 greyed out and kept, 0 off,
// above 0 on. A group check_min..check_max-1 of the boxes, when
// 0 <= check_min < check_max <= nchecks, needs one box ticked before OK.
// nradios below 0 places the radios before the check boxes; the labels
// follow in the order shown. The check-box dialogs return 0 on OK and -1
// on Cancel or when another dialog is open (build_checks_dialog then
// returns NULL); the radio dialogs return the chosen index or -1.
GtkWidget *build_checks_dialog(const char *title, const char *blurb, const char **opts,
                               int nchecks, int *active, int check_min, int check_max,
                               int nradios, int *rvar, int *spinvar, const char *spintxt,
                               int spinmin, int spinmax, int hcode, GtkWidget *parent,
                               int *ret);
int checks_dialog(const char *title, const char *blurb, const char **opts, int nchecks,
                  int *active, int check_min, int check_max, int nradios, int *rvar,
                  int *spinvar, const char *spintxt, int spinmin, int spinmax, int hcode,
                  GtkWidget *parent);
int checks_only_dialog(const char *title, const char *blurb, const char **opts, int nopts,
                       int *active, int hcode, GtkWidget *parent);
int spin_dialog(const char *title, const char *blurb, int *spinvar, const char *spintxt,
                int spinmin, int spinmax, int hcode, GtkWidget *parent);
// The next check-box dialog packs extra under check box i, sensitive while
// that box is ticked.
void set_checks_dialog_extra(int i, GtkWidget *extra);
void checks_dialog_ok(GtkButton *button, GtkWidget *dialog);
// A box with the optional label and a spin button (its "spin-button") that
// writes its value into *spinvar; the adjustment goes to *(GtkAdjustment **) p
// when p is given.
GtkWidget *option_spinbox(int *spinvar, const char *spintxt, int spinmin, int spinmax,
                          int hcode, gpointer p);
void checks_dialog_add_radios(GtkWidget *vbox, const char **opts, int nradios, int *rvar);
// With extravar: a spin button for it when spinmin or spinmax is non-zero,
// otherwise a check box labelled extratxt as given.
int real_radio_dialog(const char *title, const char *label, const char **opts, int nopts,
                      int deflt, int hcode, int *extravar, const char *extratxt, int spinmin,
                      int spinmax, GtkWidget *parent);
int radio_dialog(const char *title, const char *label, const char **opts, int nopts,
                 int deflt, int hcode, GtkWidget *parent);
int radio_dialog_with_check(const char *title, const char *label, const char **opts,
                            int nopts, int deflt, int hcode, int *checkvar,
                            const char *checktxt, GtkWidget *parent);
int radio_dialog_with_spin(const char *title, const char **opts, int nopts, int deflt,
                           int hcode, int *spinvar, const char *spintxt, int spinmin,
                           int spinmax, GtkWidget *parent);
// Handlers that write the caller's variables.
void set_radio_opt(GtkWidget *w, int *opt);
void set_checks_opt(GtkWidget *w, int *active);
void option_spin_set(GtkWidget *w, int *ivar);
void option_check_set(GtkWidget *w, int *checkvar);

// ---- choosing and naming ----

// The chosen series' index, or -1.
int select_var_from_list_with_opt(const int *list, const char *label, dialog_opts *opts,
                                  int hcode, GtkWidget *parent);
int select_var_from_list(const int *list, const char *label, GtkWidget *parent);
// 0 with the chosen name in listname (VNAMELEN bytes), or -1.
int select_list_dialog(char *listname);
int combo_selector_dialog(GList *list, const char *msg, int deflt, GtkWidget *parent);
// Sets the seed of the random numbers and records it.
void rand_seed_dialog(GtkAction *action, gpointer data);
// 0 on OK, -1 on Cancel or while one is open. The iteration count, the
// optimiser and the memory size follow the dialog as it changes.
int iter_control_dialog(int *optim, int *maxit, double *tol, int *lmem, GtkWidget *parent);
// 0 when a name was accepted into name (VNAMELEN bytes), else -1.
int object_name_entry_dialog(char *name, int type, const char *label, int *show,
                             GtkWidget *parent);

#endif
