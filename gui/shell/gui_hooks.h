// The seams between the shared window modules (library sikvo_gui_common)
// and the program that links them. A shared module never calls what only
// one program has (scripts run in-process, the main window, sessions,
// models, graphs, packages, recent files); it calls the hook here instead.
// Each program fills the table once at start-up, before its first window:
// sikvo with sikvo_install_gui_hooks (sikvo_hooks.cpp), sikvo_edit with its
// own. A hook left alone does the least that is safe: it answers "none" or
// tells the user that the feature is not available.
#ifndef GUI_HOOKS_H
#define GUI_HOOKS_H

#include <cstdio>
#include <gtk/gtk.h>

#include "winstack.h"

struct gui_hook_table {
    // Scripts: made, opened, run and stopped by the program's machinery.
    windata_t *(*do_new_script)(int role, const char *buf, const char *fname);
    int (*do_open_script)(int role);
    void (*do_run_script)(GtkWidget *w, windata_t *vwin);
    void (*run_script_silent)(GtkWidget *w, windata_t *vwin);
    void (*run_native_script)(windata_t *vwin, const char *buf, const char *fname, int silent);
    void (*run_script_fragment)(windata_t *vwin, const char *buf);
    void (*do_stop_script)(GtkWidget *w, gpointer p);
    // The spinner shown while a script's output is awaited.
    GtkWidget *(*vwin_start_wait)(windata_t *vwin);
    int (*vwin_is_busy)(windata_t *vwin);

    // Settings files and the file chooser.
    // The recent-file section at the end of the user's settings file:
    // read from the line prev on, and written back.
    int (*rc_read_file_lists)(FILE *fp, const char *prev);
    void (*rc_save_file_lists)(FILE *fp);
    void (*mkfilelist)(int filetype, char *fname, int copy);
    void (*set_workdir_label)(void);
    // 1 when the path was in the recent list (and is gone from it).
    int (*delete_from_filelist)(int filetype, const char *fname);
    // The recent working directories (strings borrowed; free the list).
    GList *(*get_working_dir_list)(void);
    // The chooser of the graph font, launched from a button of a dialog.
    void (*png_font_selector)(GtkButton *button, gpointer parent);
    // An open model dialog shows the robust estimator now in force.
    void (*selector_register_hc_choice)(void);
    // A chosen file for an action the shared chooser does not carry out
    // itself (data, sessions, databases, packages...); fname is NULL when
    // no file was chosen or it could not be read.
    void (*open_file)(const char *fname, int action, int datatype, gpointer data);
    // Carries out a save action of the program's own, its result in *err;
    // 0 when the action is not one of them (the window's text is saved).
    int (*save_file)(char *fname, int action, int datatype, gpointer data, int *err);
    int (*save_map_plot)(windata_t *vwin, const char *text, const char *fname);
    int (*gp_term_code)(gpointer p, int action);
    // Suggested names and folders of a package being edited ("" for none).
    void (*get_default_package_name)(char *fname, gpointer p, int action);
    void (*get_spk_dir)(char *dirname, gpointer p);
    void (*get_spk_pdf_dir)(char *dirname, gpointer p);

    // The window list and the records behind windows.
    int (*sikvo_sequence_number)(void);
    void (*view_command_log)(GtkAction *action, gpointer data);
    void (*view_session)(GtkAction *action, gpointer data);
    int (*is_shell_for_plotfile)(GtkWidget *w, const char *fname);
    int (*package_editor_exit_check)(GtkWidget *w);
    int (*query_package_editor)(GtkWidget *w, const char *pkgname);
    void (*add_system_ui_to_vwin)(windata_t *vwin);
    void (*free_series_view)(gpointer p);
    void (*mark_dataset_as_modified)(void);
    void (*mark_session_changed)(void);

    // Viewer windows and their toolbars: what depends on the object shown.
    void (*model_add_as_icon)(GtkAction *action, gpointer data);
    int (*update_func_code)(windata_t *vwin);
    int (*update_sample_script)(windata_t *vwin);
    int (*update_spk_help_text)(windata_t *vwin);
    void (*build_package_from_spec_file)(windata_t *vwin);
    void (*copy_format_dialog)(windata_t *vwin, int action);
    void (*file_save)(windata_t *vwin, int code);
    void (*save_output_as_text_icon)(windata_t *vwin);
    int (*latex_is_ok)(void);
    int (*has_sortable_data)(windata_t *vwin);
    int (*can_format_data)(windata_t *vwin);
    gpointer (*get_bundle_special_function)(gpointer bundle, const char *key);
    GtkWidget *(*make_bundle_content_menu)(windata_t *vwin);
    GtkWidget *(*make_bundle_plot_menu)(windata_t *vwin, int *disable);
    GtkWidget *(*make_bundle_save_menu)(windata_t *vwin);
    int (*exec_bundle_special_function)(gpointer bundle, const char *key, const char *spec,
                                        windata_t *vwin);
    int (*show_dbnomics_data)(windata_t *vwin, int plot);
    int (*add_dbnomics_data)(windata_t *vwin);
    // the browser of a role (the example scripts); a file sent by mail
    void (*display_files)(int role);
    void (*send_attachment)(const char *filename);
    // DB.NOMICS searches: one typed in a list window's find entry (the
    // text taken over; NULL with scope 0 for the next page of a results
    // window), a followed link of the results (its kind and target), and
    // the first text of a new list window's find entry.
    int (*dbnomics_search)(char *text, windata_t *vwin, int scope);
    void (*follow_dbnomics_link)(GtkWidget *view, int kind, const char *target);
    void (*maybe_fill_dbn_finder)(GtkWidget *entry);
    void (*add_fcast_data)(windata_t *vwin, int which);
    void (*add_mahalanobis_data)(windata_t *vwin);
    void (*add_pca_data)(windata_t *vwin);
    void (*add_leverage_data)(windata_t *vwin);
    int (*add_nonparam_data)(windata_t *vwin);
    // the toolbar of series displays
    void (*series_view_toggle_sort)(GtkWidget *w, windata_t *vwin);
    void (*multi_series_view_sort_by)(GtkWidget *w, windata_t *vwin);
    void (*series_view_format_dialog)(GtkWidget *w, windata_t *vwin);
    void (*series_view_edit)(GtkWidget *w, windata_t *vwin);
    void (*series_view_refresh)(GtkWidget *w, windata_t *vwin);
    void (*series_view_graph)(GtkWidget *w, windata_t *vwin);
    // whether the session notes show on opening; the model table's format
    void (*session_notes_callback)(GtkWidget *w, windata_t *vwin);
    void (*format_model_table)(windata_t *vwin);
    void (*do_nonparam_plot)(windata_t *vwin);
    void (*clear_console)(GtkAction *action, windata_t *vwin);
    void (*gui_graph_handler)(int err);
    int (*gui_validate_varname)(const char *name, int type, GtkWidget *parent);

    // Copy, save and view of what a rich window shows, printed afresh from
    // its object; TeX saves of the graph page.
    int (*special_text_handler)(windata_t *vwin, guint fmt, int action);
    int (*copy_vars_formatted)(windata_t *vwin, int fmt, int action);
    int (*save_graph_page)(const char *fname);

    // Help links: an action link that opens one of the program's browsers
    // or dialogs ("LocalSpk", "RemoteSpk", "Addons", "Registry",
    // "SetSeed"); 0 when the name is none of them (it names a manual).
    int (*open_action_link)(const char *action);

    // Where the stand-alone script editor's windows differ from sikvo's.
    // The defaults are sikvo's behaviour.
    // Whether a script of the role opens as a page of a tabbed window.
    int (*script_opens_in_tab)(int role);
    // The tabbed window that takes pages of the role: 0 native scripts,
    // 1 foreign scripts, 2 models, -1 none.
    int (*tabwin_group)(int role);
    // The title of a new tabbed window of the role (also of its close question).
    const char *(*tabwin_title)(int role);
    // Called when a tabbed window is gone.
    void (*tabwin_gone)(void);
    // Whether pages move out of a tabbed window and windows back in.
    int (*tabs_can_move)(void);
    // The height in pixels of script windows.
    int (*script_window_height)(void);
    // The toolbar of a text window (flags as vwin_add_viewbar's).
    void (*vwin_add_toolbar)(windata_t *vwin, int flags);
    // A key of a text window before the shared keys: TRUE when taken.
    gboolean (*viewer_key)(GtkWidget *w, GdkEventKey *event, windata_t *vwin);
    // Items put at the top of a text window's right-click menu.
    void (*text_popup_head)(GtkWidget *menu, windata_t *vwin);
    // Extra content of a function's call-tip window (sig: its signature).
    void (*add_funcdef_finder)(const char *sig, GtkWidget *tipwin, windata_t *vwin);
    // Whether the script popup runs the current line or the selection.
    int (*runs_script_fragments)(void);
    // Whether script completion proposes the dataset's series names.
    int (*completes_series)(void);
    // Whether the preferences dialog shows the tab with this number.
    int (*prefs_tab_shown)(int tab);
    // Whether the Windows menu offers the command log and the icon view.
    int (*winlist_session_items)(void);
    // Whether help links to DB.NOMICS series and datasets are followed.
    int (*follows_dbnomics_links)(void);
    // Whether only the icons of script and text windows are registered.
    int (*uses_text_icons_only)(void);
    // The title of the window showing a script's output for owner (the
    // script's window), or nullptr for the numbered "script output" titles.
    gchar *(*script_output_title)(windata_t *owner);
    // Whether applied preferences reach the seasonal-adjustment programs'
    // status and the robust-covariance defaults.
    int (*applies_estimation_prefs)(void);
};

// The table in force; it starts with the defaults.
extern gui_hook_table gui_hooks;

// The defaults, for a program to start from before it sets its own.
gui_hook_table gui_default_hooks(void);

// sikvo's hooks (sikvo_gui): its start-up and the tests call this.
void sikvo_install_gui_hooks(void);

#endif
