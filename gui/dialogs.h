// Message boxes, questions, the exit check and the start-up question.
#ifndef DIALOGS_H
#define DIALOGS_H

#include <gtk/gtk.h>

#include "winstack.h"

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

void rand_seed_dialog(GtkAction *action, gpointer data);
void range_dummy_dialog(GtkAction *action, gpointer data);
void sample_range_dialog(GtkAction *action, gpointer data);
void sample_restrict_dialog(GtkAction *action, gpointer data);
void spk_open_dialog(const char *fname);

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

// The chosen index on OK, -1 on Cancel.
int radio_dialog(const char *title, const char *label, const char **opts, int nopts,
                 int deflt, int hcode, GtkWidget *parent);

// Delimited text: the export options (-1 cancel, 0 OK) and, before a
// delimited data file is read, how its first column is taken (-1 cancel,
// 0 observation information when its heading suits, 1 an ordinary series).
int csv_options_dialog(int ci, int datatype, GtkWidget *parent);
int csv_open_dialog(const char *fname);

#endif
