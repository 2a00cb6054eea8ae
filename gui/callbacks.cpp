// Shared callbacks of the menu actions.
#include <glib/gi18n.h>

#include "callbacks.h"
#include "notyet.h"

void open_data(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void auto_store(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void fsave_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void email_data(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void newdata_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void open_script_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void open_session_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void prefs_dialog_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void start_R_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_nistcheck(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void worksheet_edit(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void varinfo_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void new_matrix_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void show_sample_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void restore_sample_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void pc_change_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void tdisagg_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void bds_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void sikvo_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void call_selector(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void xcorrgm_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void boxplot_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void model_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void install_pkg_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void edit_spk_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void new_spk_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void upload_package_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void edit_spec_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void about_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
