// The command layer: commands composed from menus and dialogs, run in the core and recorded.
#include <glib/gi18n.h>

#include "library.h"
#include "notyet.h"

// Callbacks with the signature of a GTK action's "activate" handler, declared in library.h so that
// menu code elsewhere can connect them by address. Control takes the same short path in each: the
// GtkAction that was activated goes on to action_not_available_yet, and the callback returns. They
// share no state, read neither the dataset nor the data pointer, and need no order of calls.
// Because they return nothing, a caller cannot learn the outcome from them.
void display_selected(GtkAction *action, gpointer data)
{
    // The action is the one thing passed on, so it has to be the action the user activated; data
    // is not read and may be null.
    action_not_available_yet(action);
}

void display_var(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_add_obs(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_remove_obs(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void string_tables(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void gui_transpose_data(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void gui_sort_data(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void gui_resample_data(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void logs_etc_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void add_index(GtkAction *action, gpointer data)
{
    // The second parameter stays in the signature though it is not read: GTK passes an "activate"
    // handler both the action and the user data, and the declaration in library.h has to match.
    action_not_available_yet(action);
}

void add_dummies(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_freq_dist(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_range_mean(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void ts_plot_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_fractint(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_corrgm(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_pergm(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_tramo_x12a(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_hurst(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void dataset_info(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void markers_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void labels_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void count_missing(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_gini(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_qqplot(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_kernel(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void menu_op_action(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void drop_missing_data(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void perma_sample_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void ur_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
