// The command layer: commands composed from menus and dialogs, run in the core and recorded.
#ifndef LIBRARY_H
#define LIBRARY_H

#include <gtk/gtk.h>

#include "winstack.h"
#include "selector.h"

void library_command_init(void);
void library_command_free(void);
void gui_exec_callback_init(void);
void display_selected(GtkAction *action, gpointer data);
void display_var(GtkAction *action, gpointer data);
void do_add_obs(GtkAction *action, gpointer data);
void do_remove_obs(GtkAction *action, gpointer data);
void string_tables(GtkAction *action, gpointer data);
void gui_transpose_data(GtkAction *action, gpointer data);
void gui_sort_data(GtkAction *action, gpointer data);
void gui_resample_data(GtkAction *action, gpointer data);
void logs_etc_callback(GtkAction *action, gpointer data);
void add_index(GtkAction *action, gpointer data);
void add_dummies(GtkAction *action, gpointer data);
void do_freq_dist(GtkAction *action, gpointer data);
void do_range_mean(GtkAction *action, gpointer data);
void ts_plot_callback(GtkAction *action, gpointer data);
void do_fractint(GtkAction *action, gpointer data);
void do_corrgm(GtkAction *action, gpointer data);
void do_pergm(GtkAction *action, gpointer data);
void do_tramo_x12a(GtkAction *action, gpointer data);
void do_hurst(GtkAction *action, gpointer data);
void dataset_info(GtkAction *action, gpointer data);
void markers_callback(GtkAction *action, gpointer data);
void labels_callback(GtkAction *action, gpointer data);
void count_missing(GtkAction *action, gpointer data);
void do_gini(GtkAction *action, gpointer data);
void do_qqplot(GtkAction *action, gpointer data);
void do_kernel(GtkAction *action, gpointer data);
void menu_op_action(GtkAction *action, gpointer data);
void drop_missing_data(GtkAction *action, gpointer data);
void perma_sample_callback(GtkAction *action, gpointer data);
void ur_callback(GtkAction *action, gpointer data);

// OK callbacks of the selection dialogs: 0 when the action ran.
int do_model(selector *sr);
int do_vector_model(selector *sr);
int do_coint(selector *sr);
int do_nonparam_model(selector *sr);
int do_graph_from_selector(selector *sr);
int do_dummy_graph(selector *sr);
int do_xyz_graph(selector *sr);
int do_splot_from_selector(selector *sr);
int do_multi_plots(selector *sr);
int do_factorized_command(selector *sr);

// Script runs (one at a time): a native script's text or file, and a piece
// of script text from a window.
void run_native_script(windata_t *vwin, const char *buf, const char *fname, int silent);
void run_script_fragment(windata_t *vwin, const char *buf);

#endif
