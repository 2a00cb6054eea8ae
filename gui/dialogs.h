// Message boxes, questions and the exit check.
#ifndef DIALOGS_H
#define DIALOGS_H

#include <gtk/gtk.h>

void errbox(const char *msg);
void warnbox(const char *msg);
void infobox(const char *msg);
void gui_errmsg(int err);
int no_yes_dialog(const char *title, const char *msg);
int yes_no_dialog(const char *title, const char *msg, GtkWidget *parent);
int script_start_dialog(const char *msg);
gboolean exit_check(GtkWidget *w, GdkEvent *event, gpointer data);
void menu_exit_check(GtkAction *action, gpointer data);
void rand_seed_dialog(GtkAction *action, gpointer data);
void range_dummy_dialog(GtkAction *action, gpointer data);
void sample_range_dialog(GtkAction *action, gpointer data);
void sample_restrict_dialog(GtkAction *action, gpointer data);
void spk_open_dialog(const char *fname);

// In tests: message boxes are not shown, only counted.
void dialogs_set_test_mode(int on);
int dialogs_n_messages(void);
const char *dialogs_last_message(void);

#endif
