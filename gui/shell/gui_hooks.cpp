// The default hooks of the shared window modules: each answers "none", does
// nothing where nothing is lost, or says that the feature is not available.
#include <glib/gi18n.h>

#include <cstring>

#include "dialogs.h"
#include "gui_hooks.h"
#include "mailer.h"
#include "notyet.h"
#include "toolbar.h"

namespace {

// Supplies a fallback for the hooks and gathers them in the table that gui_default_hooks returns.
// Shared modules call through gui_hooks, which starts as a copy of that table, so a program can
// replace single entries and keep the rest. One fallback often serves several entries of the same
// signature, so changing its answer changes all of them. Fallbacks for features the user asked for
// show a message through not_available_yet, while those called in passing, such as notifications
// and queries, stay silent.
windata_t *no_new_script(int, const char *, const char *)
{
    not_available_yet(_("Scripts"));
    return nullptr;
}

int no_open_script(int) { return not_available_yet(_("Scripts")); }
void no_run_script(GtkWidget *, windata_t *) { not_available_yet(_("Running scripts")); }

void no_run_native_script(windata_t *, const char *, const char *, int)
{
    not_available_yet(_("Running scripts"));
}

void no_run_fragment(windata_t *, const char *) { not_available_yet(_("Running scripts")); }
// Silent, because the fallbacks that would run a script start nothing that could be stopped.
void no_stop_script(GtkWidget *, gpointer) {}
// The spinner is returned neither started nor shown; both are left to the code that receives it.
GtkWidget *plain_spinner(windata_t *) { return gtk_spinner_new(); }
int never_busy(windata_t *) { return 0; }

// Reads nothing from fp, so the position in the settings file stays where it was.
int no_file_lists(FILE *, const char *) { return 0; }
void no_save_file_lists(FILE *) {}
// The name is neither stored nor changed, so no recent list builds up under the defaults.
void no_recent_file(int, char *, int) {}
void nothing(void) {}
int not_listed(int, const char *) { return 0; }
// The list has one node, which the caller frees. The string belongs to GLib, and the cast only
// drops its const, so it must not be changed or freed.
GList *home_only(void) { return g_list_append(nullptr, (gpointer) g_get_home_dir()); }
void no_graph_font(GtkButton *, gpointer) { not_available_yet(_("Graph font")); }
// A null name means there is no file to open, and a message about the kind of file would then be
// out of place.
void no_open_file(const char *fname, int, int, gpointer)
{
    if (fname != nullptr) {
        not_available_yet(_("Opening this kind of file"));
    }
}
// The answer 0 makes the chooser go on and save the window's text. *err is left untouched.
int no_save_file(char *, int, int, gpointer, int *) { return 0; }
int no_map_plot(windata_t *, const char *, const char *) { return not_available_yet(_("Maps")); }
int no_term(gpointer, int) { return 0; }
// Callers get an empty string rather than an untouched buffer, so they can test the first
// character without having set it before the call.
void no_package_name(char *fname, gpointer, int) { *fname = '\0'; }
void no_package_dir(char *dirname, gpointer) { *dirname = '\0'; }

int first_instance(void) { return 0; }
void no_action(GtkAction *action, gpointer) { action_not_available_yet(action); }
// Stands for two different questions about a window, whether it shows a given plot file and
// whether it edits a given package; both are answered with 0.
int no_window(GtkWidget *, const char *) { return 0; }
int no_exit_stop(GtkWidget *) { return 0; }
void no_window_ui(windata_t *) {}
void no_free(gpointer) {}

// Shared by the three package entries for function code, sample script and help text, so each of
// them gives the same message.
int no_update(windata_t *) { return not_available_yet(_("Package editor")); }
void no_spec_build(windata_t *) { not_available_yet(_("Building packages")); }
void no_copy_format(windata_t *, int) { not_available_yet(_("Copy format dialog")); }
void no_file_save(windata_t *, int) { not_available_yet(_("Save as")); }
void no_text_icon(windata_t *) { not_available_yet(_("Save to session as icon")); }
int no_latex(void) { return 0; }
// Answers both the sorting and the formatting query with no, whatever the window holds.
int no_data_view(windata_t *) { return 0; }
gpointer no_special_function(gpointer, const char *) { return nullptr; }
GtkWidget *no_menu(windata_t *) { return nullptr; }
// The message names the key itself, so the user sees which function was asked for.
int no_bundle_function(gpointer, const char *key, const char *, windata_t *)
{
    not_available_yet(key);
    return 2;
}
int no_dbnomics_data(windata_t *, int)
{
    return not_available_yet(_("DB.NOMICS data"));
}
int no_dbnomics_add(windata_t *)
{
    return not_available_yet(_("DB.NOMICS data"));
}
void no_browser(int) { not_available_yet(_("Example scripts")); }
// The editor mails straight from its own dialog: it has no plug-ins.
void mail_file(const char *path)
{
    // The error code lives only inside this if, and a result of 0 shows nothing.
    if (int err = email_file(path, nullptr, nullptr)) gui_errmsg(err);
}
// The hook takes the text over, so it must be freed even though no search is made. For a next page
// the text is NULL, which g_free accepts.
int no_dbnomics_search(char *text, windata_t *, int)
{
    g_free(text);
    return not_available_yet(_("DB.NOMICS search"));
}
void no_dbnomics_link(GtkWidget *, int, const char *) { not_available_yet(_("DB.NOMICS")); }
void no_finder_text(GtkWidget *) {}
// *disable is not written, so a caller that reads it afterwards must have set it first.
GtkWidget *no_plot_menu(windata_t *, int *) { return nullptr; }
void no_fcast_data(windata_t *, int) { not_available_yet(_("Saving the forecast")); }
void no_window_data(windata_t *) { not_available_yet(_("Add to dataset")); }
int no_fit_data(windata_t *) { return not_available_yet(_("Add to dataset")); }
void no_fit_plot(windata_t *) { not_available_yet(_("Graphs")); }
// Serves the whole series toolbar and the session notes entry, so the message speaks of series
// views in either case.
void no_view_action(GtkWidget *, windata_t *) { not_available_yet(_("Series views")); }
void no_console(GtkAction *, windata_t *) {}
void no_graph(int) { not_available_yet(_("Graphs")); }
// Answers 0 without looking at the name, so no check of spelling or length takes place here.
int any_name(const char *, int, GtkWidget *) { return 0; }
int no_rich_text(windata_t *, guint, int) { return not_available_yet(_("Formatted output")); }
int no_data_copy(windata_t *, int, int) { return not_available_yet(_("Formatted data")); }
int no_graph_page(const char *) { return not_available_yet(_("Graph page")); }

// By default scripts open in windows of their own.
int own_windows(int) { return 0; }

// The foreign scripts are found by range, so their role codes must stay together between
// R_SCRIPT_EDIT and LPSOLVE_SCRIPT_EDIT. A new foreign role outside that range gets -1 and no
// tabbed window.
int group_by_role(int role)
{
    if (role == TUVIK_SCRIPT_EDIT) return 0;
    if (role >= R_SCRIPT_EDIT && role <= LPSOLVE_SCRIPT_EDIT) return 1;
    return role == MODEL_WINDOW ? 2 : -1;
}

// Must use the same role range as group_by_role, or a foreign script's window would get the wrong
// title. A role that belongs to no group also ends up with the models title, so the title means
// something only for roles that have a group.
const char *title_by_role(int role)
{
    return role == TUVIK_SCRIPT_EDIT ? _("sikvo: script editor")
           : (role >= R_SCRIPT_EDIT && role <= LPSOLVE_SCRIPT_EDIT) ? _("sikvo: foreign script editor")
                                                                   : _("sikvo: models");
}

// This and no() answer the plain yes-or-no entries. To change one of those, give its entry a
// function of its own, as editing the answer here would switch the others too.
int yes(void) { return 1; }
int no(void) { return 0; }
int script_height(void) { return 420; }
int every_tab(int) { return 1; }
// FALSE means the key was not taken, so the shared key handling still sees it.
gboolean key_not_taken(GtkWidget *, GdkEventKey *, windata_t *) { return FALSE; }
void no_popup_head(GtkWidget *, windata_t *) {}
void no_tip_extra(const char *, GtkWidget *, windata_t *) {}
gchar *numbered_title(windata_t *) { return nullptr; }

// The names are compared exactly, case included: "Registry" is caught here, while "registry" gives
// 0 and is then taken for a manual.
int no_action_link(const char *action)
{
    for (const char *a : {"LocalSpk", "RemoteSpk", "Addons", "Registry", "SetSeed"}) {
        if (strcmp(action, a) == 0) {
            not_available_yet(action);
            // 1 is returned although only a message was shown, because the name is known and must
            // not be looked up as a manual.
            return 1;
        }
    }
    return 0;
}

} // namespace

// Returns the table by value, so a program that alters its copy leaves later calls unaffected.
gui_hook_table gui_default_hooks(void)
{
    // The entries must follow the order of the fields in gui_hook_table, as C++ requires of
    // designated initializers. A field left out becomes a null pointer, and calling it would
    // crash, so a new hook needs a fallback here as well.
    gui_hook_table h = {
        .do_new_script = no_new_script,
        .do_open_script = no_open_script,
        .do_run_script = no_run_script,
        .run_script_silent = no_run_script,
        .run_native_script = no_run_native_script,
        .run_script_fragment = no_run_fragment,
        .do_stop_script = no_stop_script,
        .vwin_start_wait = plain_spinner,
        .vwin_is_busy = never_busy,
        .rc_read_file_lists = no_file_lists,
        .rc_save_file_lists = no_save_file_lists,
        .mkfilelist = no_recent_file,
        .set_workdir_label = nothing,
        .delete_from_filelist = not_listed,
        .get_working_dir_list = home_only,
        .png_font_selector = no_graph_font,
        .selector_register_hc_choice = nothing,
        .open_file = no_open_file,
        .save_file = no_save_file,
        .save_map_plot = no_map_plot,
        .gp_term_code = no_term,
        .get_default_package_name = no_package_name,
        .get_spk_dir = no_package_dir,
        .get_spk_pdf_dir = no_package_dir,
        .sikvo_sequence_number = first_instance,
        .view_command_log = no_action,
        .view_session = no_action,
        .is_shell_for_plotfile = no_window,
        .package_editor_exit_check = no_exit_stop,
        .query_package_editor = no_window,
        .add_system_ui_to_vwin = no_window_ui,
        .free_series_view = no_free,
        .mark_dataset_as_modified = nothing,
        .mark_session_changed = nothing,
        .model_add_as_icon = no_action,
        .update_func_code = no_update,
        .update_sample_script = no_update,
        .update_spk_help_text = no_update,
        .build_package_from_spec_file = no_spec_build,
        .copy_format_dialog = no_copy_format,
        .file_save = no_file_save,
        .save_output_as_text_icon = no_text_icon,
        .latex_is_ok = no_latex,
        .has_sortable_data = no_data_view,
        .can_format_data = no_data_view,
        .get_bundle_special_function = no_special_function,
        .make_bundle_content_menu = no_menu,
        .make_bundle_plot_menu = no_plot_menu,
        .make_bundle_save_menu = no_menu,
        .exec_bundle_special_function = no_bundle_function,
        .show_dbnomics_data = no_dbnomics_data,
        .add_dbnomics_data = no_dbnomics_add,
        .display_files = no_browser,
        .send_attachment = mail_file,
        .dbnomics_search = no_dbnomics_search,
        .follow_dbnomics_link = no_dbnomics_link,
        .maybe_fill_dbn_finder = no_finder_text,
        .add_fcast_data = no_fcast_data,
        .add_mahalanobis_data = no_window_data,
        .add_pca_data = no_window_data,
        .add_leverage_data = no_window_data,
        .add_nonparam_data = no_fit_data,
        .series_view_toggle_sort = no_view_action,
        .multi_series_view_sort_by = no_view_action,
        .series_view_format_dialog = no_view_action,
        .series_view_edit = no_view_action,
        .series_view_refresh = no_view_action,
        .series_view_graph = no_view_action,
        .session_notes_callback = no_view_action,
        .format_model_table = no_window_ui,
        .do_nonparam_plot = no_fit_plot,
        .clear_console = no_console,
        .gui_graph_handler = no_graph,
        .gui_validate_varname = any_name,
        .special_text_handler = no_rich_text,
        .copy_vars_formatted = no_data_copy,
        .save_graph_page = no_graph_page,
        .open_action_link = no_action_link,
        .script_opens_in_tab = own_windows,
        .tabwin_group = group_by_role,
        .tabwin_title = title_by_role,
        .tabwin_gone = nothing,
        .tabs_can_move = yes,
        .script_window_height = script_height,
        .vwin_add_toolbar = vwin_add_viewbar,
        .viewer_key = key_not_taken,
        .text_popup_head = no_popup_head,
        .add_funcdef_finder = no_tip_extra,
        .runs_script_fragments = yes,
        .completes_series = yes,
        .prefs_tab_shown = every_tab,
        .winlist_session_items = yes,
        .follows_dbnomics_links = yes,
        .uses_text_icons_only = no,
        .script_output_title = numbered_title,
        .applies_estimation_prefs = yes,
    };
    return h;
}

// Filled during static initialization, before main runs. A hook set from a static constructor in
// another source file could be overwritten by this line, because the order between files is not
// fixed; programs should set theirs from main onwards.
gui_hook_table gui_hooks = gui_default_hooks();
