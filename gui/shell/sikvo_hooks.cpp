// sikvo's hooks: the shared windows reach the main window, the command
// layer, sessions, graphs and packages of sikvo through these.
#include <cstring>

#include "gui_hooks.h"
#include "mailer.h"
#include "bundle_menus.h"
#include "dbnomics_search.h"
#include "dbnomics_data.h"
#include "callbacks.h"
#include "cmdstack.h"
#include "console.h"
#include "dialogs_tasks.h"
#include "filelists.h"
#include "fileselect.h"
#include "fnsave.h"
#include "gpt_control.h"
#include "graph_choosers.h"
#include "gui_utils.h"
#include "library.h"
#include "library_stats.h"
#include "menustate.h"
#include "selector.h"
#include "series_view.h"
#include "session.h"
#include "session_objects.h"
#include "model_table.h"
#include "sikvo.h"
#include "sikvo_ipc.h"
#include "base_utils.h"
#include "datafiles.h"
#include "dialogs.h"
#include "notyet.h"
#include "graph_page.h"
#include "guiprint.h"
#include "settings.h"
#include "textutil.h"

namespace {

// The browsers and dialogs that help texts link to.
int open_action_link(const char *action)
{
    // The match is exact and case-sensitive, so "addons" would fall through to the final branch
    // while "Addons" opens its browser. The name must be a real string, since strcmp cannot take
    // null.
    if (strcmp(action, "LocalSpk") == 0) {
        show_local_funcs();
    } else if (strcmp(action, "SetSeed") == 0) {
        // A link supplies nothing but its name, so both arguments are passed as null.
        rand_seed_dialog(nullptr, nullptr);
    } else if (strcmp(action, "RemoteSpk") == 0) {
        // RemoteSpk here is a role constant that happens to be spelled like the link name; the
        // string selects the branch, the constant tells display_files what to show.
        display_files(RemoteSpk);
    } else if (strcmp(action, "Addons") == 0) {
        display_files(Addons);
    } else if (strcmp(action, "Registry") == 0) {
        show_spk_registry();
    } else {
        // Zero tells the caller that the name matched none of the branches and that nothing was
        // opened. A new link name needs its own branch above, or it ends here.
        return 0;
    }
    // Reached after any matching branch. It reports that the name was recognised, not that the
    // window opened, because no result of the calls above is checked.
    return 1;
}

// With the tabbed editor chosen, scripts open as pages of the editor of
// their language.
int script_opens_in_tab(int role)
{
    // The preference is tested first, so with the tabbed editor off the answer is 0 for each role.
    // The range test relies on the order of the role constants: a role inserted between
    // R_SCRIPT_EDIT and LPSOLVE_SCRIPT_EDIT is treated as a script that opens in a tab, and one
    // placed outside them is not. TUVIK_SCRIPT_EDIT is compared by itself, so it need not lie in
    // that range.
    return use_tabbed_editor() &&
           (role == TUVIK_SCRIPT_EDIT || (role >= R_SCRIPT_EDIT && role <= LPSOLVE_SCRIPT_EDIT));
}

} // namespace

// Fills a local hook table and then assigns it to gui_hooks in a single step. Shared code that
// calls through gui_hooks before this has run does not reach the functions listed here. Each entry
// must match the signature of its hook, which the compiler checks at the assignment.
void sikvo_install_gui_hooks(void)
{
    register_mail_plugin();
    // Starting from the defaults means that a hook not assigned below keeps its default entry, so
    // a hook newly added to the table needs a line here only if sikvo has to override it.
    gui_hook_table h = gui_default_hooks();
    h.do_new_script = do_new_script;
    // This function, like open_action_link, has internal linkage, so code outside this source file
    // can reach it only through the table.
    h.script_opens_in_tab = script_opens_in_tab;
    h.do_open_script = do_open_script;
    h.do_run_script = do_run_script;
    h.run_script_silent = run_script_silent;
    h.run_native_script = run_native_script;
    h.run_script_fragment = run_script_fragment;
    h.do_stop_script = do_stop_script;
    h.vwin_start_wait = vwin_start_wait;
    h.vwin_is_busy = vwin_is_busy;
    h.rc_read_file_lists = rc_read_file_lists;
    h.rc_save_file_lists = rc_save_file_lists;
    h.mkfilelist = mkfilelist;
    h.set_workdir_label = set_workdir_label;
    h.delete_from_filelist = delete_from_filelist;
    h.get_working_dir_list = get_working_dir_list;
    h.png_font_selector = png_font_selector;
    // The open and save hooks go to functions with other names than the hooks themselves; most
    // entries simply share the name.
    h.open_file = sikvo_file_open_action;
    h.save_file = sikvo_file_save_action;
    h.save_map_plot = save_map_plot;
    h.gp_term_code = gp_term_code;
    h.get_default_package_name = get_default_package_name;
    h.get_spk_dir = get_spk_dir;
    h.get_spk_pdf_dir = get_spk_pdf_dir;
    h.sikvo_sequence_number = sikvo_sequence_number;
    h.view_command_log = view_command_log;
    h.view_session = view_session;
    h.is_shell_for_plotfile = is_shell_for_plotfile;
    h.package_editor_exit_check = package_editor_exit_check;
    h.query_package_editor = query_package_editor;
    h.add_system_ui_to_vwin = add_system_ui_to_vwin;
    h.free_series_view = free_series_view;
    h.mark_dataset_as_modified = mark_dataset_as_modified;
    h.mark_session_changed = mark_session_changed;
    h.model_add_as_icon = model_add_as_icon;
    h.update_func_code = update_func_code;
    h.update_sample_script = update_sample_script;
    h.update_spk_help_text = update_spk_help_text;
    h.build_package_from_spec_file = build_package_from_spec_file;
    h.copy_format_dialog = copy_format_dialog;
    h.file_save = file_save;
    h.save_output_as_text_icon = save_output_as_text_icon;
    h.latex_is_ok = latex_is_ok;
    h.has_sortable_data = has_sortable_data;
    h.can_format_data = can_format_data;
    h.get_bundle_special_function = get_bundle_special_function;
    h.make_bundle_content_menu = make_bundle_content_menu;
    h.make_bundle_plot_menu = make_bundle_plot_menu;
    h.make_bundle_save_menu = make_bundle_save_menu;
    h.exec_bundle_special_function = exec_bundle_special_function;
    h.show_dbnomics_data = show_dbnomics_data;
    h.add_dbnomics_data = add_dbnomics_data;
    h.display_files = display_files;
    h.send_attachment = send_attachment;
    h.dbnomics_search = dbnomics_search;
    h.follow_dbnomics_link = follow_dbnomics_link;
    h.maybe_fill_dbn_finder = maybe_fill_dbn_finder;
    h.add_fcast_data = add_fcast_data;
    h.add_mahalanobis_data = add_mahalanobis_data;
    h.add_pca_data = add_pca_data;
    h.add_leverage_data = add_leverage_data;
    h.selector_register_hc_choice = selector_register_hc_choice;
    h.add_nonparam_data = add_nonparam_data;
    h.series_view_toggle_sort = series_view_toggle_sort;
    h.multi_series_view_sort_by = multi_series_view_sort_by;
    h.series_view_format_dialog = series_view_format_dialog;
    h.series_view_edit = series_view_edit;
    h.series_view_refresh = series_view_refresh;
    h.series_view_graph = series_view_graph;
    h.session_notes_callback = session_notes_callback;
    h.format_model_table = format_model_table;
    h.do_nonparam_plot = do_nonparam_plot;
    h.clear_console = clear_console;
    h.gui_graph_handler = gui_graph_handler;
    h.gui_validate_varname = gui_validate_varname;
    h.special_text_handler = special_text_handler;
    h.copy_vars_formatted = copy_vars_formatted;
    h.save_graph_page = save_graph_page;
    h.open_action_link = open_action_link;
    // Only this assignment puts the entries into effect, so any further override has to be set on
    // h above it; a later change to h would be lost when the function returns.
    gui_hooks = h;
}
