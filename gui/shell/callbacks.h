// Shared callbacks of the menu actions.
#ifndef CALLBACKS_H
#define CALLBACKS_H

#include <gtk/gtk.h>

#include "winstack.h"

// Declares the handlers behind the menu actions, together with helpers that take their subject
// directly. Most have the signature of a GtkAction "activate" handler, the action and a user
// pointer, so they can be connected to an action without a cast other than G_CALLBACK. The rest
// take what they work on as arguments, such as a model, a window or a file name, or nothing at
// all, and so are called as plain functions.
void open_data(GtkAction *action, gpointer data);
void auto_store(GtkAction *action, gpointer data);
void fsave_callback(GtkAction *action, gpointer data);
void email_data(GtkAction *action, gpointer data);
void newdata_callback(GtkAction *action, gpointer data);
void open_script_callback(GtkAction *action, gpointer data);
void open_session_callback(GtkAction *action, gpointer data);
void prefs_dialog_callback(GtkAction *action, gpointer data);
void start_R_callback(GtkAction *action, gpointer data);
void do_nistcheck(GtkAction *action, gpointer data);
void worksheet_edit(GtkAction *action, gpointer data);
void varinfo_callback(GtkAction *action, gpointer data);
void new_matrix_callback(GtkAction *action, gpointer data);
void show_sample_callback(GtkAction *action, gpointer data);
void restore_sample_callback(GtkAction *action, gpointer data);
void pc_change_callback(GtkAction *action, gpointer data);
void tdisagg_callback(GtkAction *action, gpointer data);
void bds_callback(GtkAction *action, gpointer data);
void sikvo_callback(GtkAction *action, gpointer data);
/* Reopens the block editor of an NLS, MLE or GMM model with its block. */
void revise_nl_model(MODEL *pmod, GtkWidget *parent);
// The system's block editor, for estimating it anew.
void revise_system_model(equation_system *sys, GtkWidget *parent);
void call_selector(GtkAction *action, gpointer data);
void xcorrgm_callback(GtkAction *action, gpointer data);
void boxplot_callback(GtkAction *action, gpointer data);
void model_callback(GtkAction *action, gpointer data);
void install_pkg_callback(GtkAction *action, gpointer data);
void edit_spk_callback(GtkAction *action, gpointer data);
void new_spk_callback(GtkAction *action, gpointer data);
void upload_package_callback(GtkAction *action, gpointer data);
void edit_spec_callback(GtkAction *action, gpointer data);
void about_callback(GtkAction *action, gpointer data);

// Takes the window itself and not an action, so it can't be connected as an "activate" handler.
void file_save(windata_t *vwin, int code);
void send_attachment(const char *filename);
void mailer_help(void);
void map_save_callback(GtkAction *action, gpointer data);
void cond_number_callback(GtkAction *action, gpointer data);
// The variable is named by number and no window is passed, unlike boxplot_callback, which gets an
// action and a user pointer.
void menu_boxplot_callback(int varnum);
void fit_resid_callback(GtkAction *action, gpointer data);
void model_stat_callback(GtkAction *action, gpointer data);
void model_genr_callback(GtkAction *action, gpointer data);
// With no parameters, this and minibuf_callback can be called from any place that has neither an
// action nor a window at hand.
void genr_callback(void);
void minibuf_callback(void);

#endif
