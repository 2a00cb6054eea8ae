// The line executor: one tuvik line run on behalf of the GUI, with the
// commands whose effect reaches windows, data or the session handled here.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "datafiles.h"
#include "library.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "console.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "winstack.h"
#include "gui_utils.h"
#include "model_table.h"
#include "graph_page.h"
#include "helpfiles.h"
#include "database.h"
#include "selector.h"
#include "session.h"
#include "session_xml.h"
#include "menustate.h"
#include "objectsave.h"
#include "settings.h"
#include "sikvo.h"
#include "ssheet.h"
#include "viewers.h"

// Runs one line of tuvik input for the GUI. gui_exec_line first deals with a function body being
// compiled, blank lines, saved-object commands and lines of an open loop; what remains goes to
// dispatch_line, which picks a do_ helper or passes the command to sikvo_cmd_exec. The helpers
// return 0, an error code or REFUSED, and gui_exec_line turns that result into a message, a
// command log entry and a saved text. The one-line dialog in do_minibuf and the script output
// handler both enter through gui_exec_line, with exec_state holding the parsed command, the flags
// and the printer.
GtkWidget *pkgview_parent = nullptr;

namespace {

// Commands whose printed output a save name keeps as a session text.
const int printing_commands[] = {2, 9, 11, 14, 16, 17, 18, 20, 21, 22, 41, 45, 67, 72,
                                 73, 81, 86, 88, 91, 100, 101, 102, 105, 106, 108, 110,
                                 114, 116, 118, 128, 132, 135, 140, 142, 144, 145};

// A command that was refused after its own message: no error, and nothing
// to record.
const int REFUSED = -1;

bool saves_text(const sikvo_cmd *cmd)
{
    // The name is tested first, so a command without one skips the search. The search is linear,
    // so the table does not have to stay sorted.
    return cmd->savename[0] != '\0' &&
           std::find(std::begin(printing_commands), std::end(printing_commands), cmd->ci) !=
               std::end(printing_commands);
}

bool console_exec(const exec_state *s)
{
    // Decides whether lines go to the command log and whether console prompts and console help are
    // used. do_minibuf sets the same flag by hand.
    return (s->flags & CONSOLE_EXEC) != 0;
}

bool ends_with(const char *s, const char *tail)
{
    // A null s counts as length 0. The length test must come before the pointer arithmetic, or s +
    // n - m could point before the string. For "a.sikvo" and ".sikvo", n is 7 and m is 6, so the
    // comparison starts at index 1.
    size_t n = s != nullptr ? strlen(s) : 0, m = strlen(tail);
    return n >= m && strcmp(s + n - m, tail) == 0;
}

// The canonical text of the command just run goes to the command log.
void record_console_line(exec_state *s)
{
    PRN *prn = nullptr;
    // The text is taken out of the buffer before the printer is destroyed, so this function owns
    // it and frees it. If no buffer can be opened, the log entry is skipped but the scalars window
    // is still brought up to date.
    if (bufopen(&prn) == 0) {
        sikvo_record_command(s->cmd, s->line, prn);
        char *text = sikvo_print_steal_buffer(prn);
        sikvo_print_destroy(prn);
        if (text != nullptr && *text) {
            add_command_to_stack(text, 0);
        }
        free(text);
    }
    sync_scalars_window();
}

int handle_parse_error(exec_state *s, int err)
{
    sikvo_exec_state_uncomment(s);
    errmsg(err, s->prn);
    // Tested before the catch flag, so running out of memory stops the script even when the
    // command was to be caught.
    if (err == ERR_NO_MEMORY) {
        return err;
    }
    // The message has been printed by now, so catch does not silence it. It only keeps the code
    // through set_sikvo_errno and returns 0 so that execution goes on.
    if (s->cmd->flags & CMD_CATCH) {
        set_sikvo_errno(err);
        return 0;
    }
    return err;
}

int append_to_loop(exec_state *s, dataset_record *dset)
{
    // The hint appears for a loop line typed at the console, not while a script is running.
    if (s->cmd->ci == LOOP && console_exec(s) && !gui_script_running()) {
        pputs(s->prn, _("Enter commands for loop.  Type 'endloop' to get out\n"));
    }
    // The line is stored, not run, and is logged only once the loop has accepted it. gui_exec_line
    // returns this result directly, without going through failure_witness, so the error has to be
    // printed here.
    int err = sikvo_loop_append_line(s, dset);
    if (err) {
        errmsg(err, s->prn);
    } else if (console_exec(s)) {
        add_command_to_stack(s->line, 0);
    }
    return err;
}

int do_open_or_append(exec_state *s, dataset_record *dset)
{
    // gui_exec_line turns REFUSED into 0 and leaves before logging, so a refused open leaves no
    // trace in the command log.
    if (dataset_locked()) {
        return REFUSED;
    }
    // A session file is opened by the GUI itself and never reaches sikvo_cmd_exec, for append as
    // well as for open.
    if (ends_with(s->cmd->param, ".sikvo")) {
        return script_open_session_file(s->cmd);
    }
    int err = sikvo_cmd_exec(s, dset);
    if (!err && s->cmd->ci == APPEND) {
        set_dataset_is_changed(dset, 1);
        populate_varlist();
    }
    return err;
}

int do_clear(exec_state *s)
{
    sikvo_opt opt = s->cmd->opt;
    // Conflicting options are rejected before anything is closed, so a bad line leaves the session
    // and the functions as they were.
    int err = incompatible_options(opt, OPT_A | OPT_D | OPT_F);
    if (err) {
        return err;
    }
    // OPT_A drops functions and session, OPT_F the functions alone. Otherwise only the session is
    // closed, and OPT_D is translated to the OPT_P that close_session receives.
    if (opt & OPT_A) {
        sikvo_functions_cleanup();
        close_session(0);
    } else if (opt & OPT_F) {
        sikvo_functions_cleanup();
    } else {
        close_session((opt & OPT_D) ? (sikvo_opt) OPT_P : (sikvo_opt) 0);
    }
    return 0;
}

// The names of the series of asked that the pruned list no longer has.
std::string kept_series(const std::vector<int> &asked, const int *list)
{
    std::string names;
    // Element 0 of a list is its count, so the names start at 1. With asked {3, 4, 5, 6} and a
    // pruned list {1, 6}, the result names series 4 and 5.
    for (size_t i = 1; i < asked.size(); i++) {
        if (!in_sikvo_list(list, asked[i])) {
            names += (names.empty() ? "" : " ") + std::string(dataset->varname[asked[i]]);
        }
    }
    return names;
}

// Series that open models, session models or saved objects use (and those
// below them, which a deletion would renumber) are kept, with a message
// naming them and a model that uses them.
int do_delete(exec_state *s, dataset_record *dset)
{
    sikvo_cmd *cmd = s->cmd;
    std::vector<int> asked;
    // With OPT_D the in-use checks are skipped and asked stays empty, which later also skips
    // clearing the selector. The database windows are refreshed instead.
    if (cmd->list != nullptr && !(cmd->opt & OPT_D)) {
        if (dataset_locked()) {
            return ERR_BAD_DATA;
        }
        // Pruning changes cmd->list in place, so the request is copied first. The count takes a
        // slot too: a list[0] of 3 means four ints are copied.
        asked.assign(cmd->list, cmd->list + cmd->list[0] + 1);
        int limit = series_in_use_limit();
        if (maybe_prune_delete_list(cmd->list)) {
            pprintf(s->prn, _("Cannot delete %s: in use by %s\n"), kept_series(asked, cmd->list).c_str(),
                    series_in_use_holder(limit).c_str());
            // With nothing left to delete, the engine is not called with an empty list, and the
            // command ends as a success after its message.
            if (cmd->list[0] == 0) {
                pprintf(s->prn, "%s", _("No series were deleted"));
                pprintf(s->prn, " (%s)\n", _("some data were in use"));
                return 0;
            }
        }
    }
    int err = sikvo_cmd_exec(s, dset);
    if (!err) {
        // remembered dialog choices may name the deleted or renumbered series
        if (!asked.empty()) maybe_clear_selector(asked.data());
        populate_varlist();
        if (cmd->opt & OPT_D) {
            sync_db_windows();
        }
    }
    return err;
}

// "dataset renumber name ID": the series that models in windows and in the
// session use keep their numbers.
int do_renumber(exec_state *s, dataset_record *dset)
{
    int n = 0;
    char **w = sikvo_string_split(s->cmd->parm2 != nullptr ? s->cmd->parm2 : "", &n, " ");
    // Exactly two words are needed. Any other number leaves v at -1, and the test v > 0 below also
    // turns away series 0, so both cases end as ERR_INVALID_ARG without a renumbering.
    int v = n == 2 ? current_series_index(dset, w[0]) : -1;
    int list[] = {1, v};
    int err = v > 0 ? renumber_series_with_checks(list, w[1], series_in_use_limit(), dset, s->prn)
                    : ERR_INVALID_ARG;
    // Moving series 7 to 3 shifts those between them as well, so the selector is cleared from 3,
    // the lower number, on. w[1] is read here, so the strings are freed only afterwards.
    if (!err) {
        // every series from the lower of the two numbers on may have moved
        int moved[] = {1, std::min(v, atoi(w[1]))};
        maybe_clear_selector(moved);
        populate_varlist();
    }
    strings_array_free(w, n);
    return err;
}

int do_help(exec_state *s)
{
    sikvo_cmd *cmd = s->cmd;
    // The console shortcut is tried for a single word without options. If gui_console_help finds
    // nothing, its nonzero result lets the line fall through to cli_help.
    if (console_exec(s) && cmd->param != nullptr && cmd->parm2 == nullptr && cmd->opt == 0 &&
        gui_console_help(cmd->param) == 0) {
        return 0;
    }
    char *text = nullptr;
    int err = cli_help(cmd->param, cmd->parm2, cmd->opt, &text, s->prn);
    // Text handed back by cli_help is shown in a viewer and freed here; when there is none, no
    // window opens.
    if (text != nullptr) {
        view_formatted_text_buffer(cmd->param, text, 80, 400, PKG_INFO_VIEW);
        free(text);
    }
    return err;
}

// A relative package file name is looked for first in the folder the
// local package browser lists instead of the installed packages.
bool alt_spk_path(const char *param, char *path)
{
    // On false, path has not been written, and do_include goes on to the ordinary file search.
    if (param == nullptr || !ends_with(param, ".spk") || g_path_is_absolute(param)) {
        return false;
    }
    char *alt = spk_browser_get_alt_path();
    if (alt == nullptr) {
        return false;
    }
    // directly in the folder, or in a folder of its own there
    gchar *stem = g_strndup(param, strlen(param) - 4);
    // For the folder /p and the parameter foo.spk these are /p/foo.spk and /p/foo/foo.spk. The 4
    // cut off for the stem is the length of ".spk", which the test above has ensured is there.
    gchar *tries[] = {g_build_filename(alt, param, nullptr), g_build_filename(alt, stem, param, nullptr)};
    bool ok = false;
    // The loop does not stop at the first hit because both names must be freed; the ok test keeps
    // a later one from replacing it.
    for (gchar *full : tries) {
        if (!ok && sikvo_test_fopen(full, "r") == 0) {
            g_strlcpy(path, full, MAXLEN);
            ok = true;
        }
        g_free(full);
    }
    g_free(stem);
    free(alt);
    return ok;
}

int do_include(exec_state *s, GtkWidget *parent)
{
    sikvo_cmd *cmd = s->cmd;
    char path[MAXLEN];
    int err = 0;
    // Only include looks in the browser's folder. When that succeeds, err is still 0 and path is
    // filled, so the ordinary search is skipped.
    if (cmd->ci != INCLUDE || !alt_spk_path(cmd->param, path)) {
        err = get_full_filename(cmd->param, path, cmd->ci == INCLUDE ? OPT_I : OPT_S);
    }
    if (err) {
        return run_include_error(s, cmd->param, err, s->prn);
    }
    if (sikvo_messages_on()) {
        pprintf(s->prn, " %s\n", path);
    }
    // An XML file is taken as a function package, and one already loaded is accepted without being
    // read again. Everything else, and whatever run names, is executed as a script.
    if (cmd->ci == INCLUDE && sikvo_is_xml_file(path)) {
        if (spk_is_loaded(path)) {
            return 0;
        }
        err = load_XML_functions_file(path, cmd->opt, s->prn);
        return err ? run_include_error(s, path, err, s->prn) : 0;
    }
    // Without this test a script that includes itself would start itself again without end.
    if (script_is_running_file(path)) {
        pputs(s->prn, _("Infinite loop detected in script\n"));
        return 1;
    }
    return try_run_include(s, path, nullptr, s->prn, parent);
}

int do_nulldata(exec_state *s, dataset_record *dset)
{
    if (dataset_locked()) {
        return 0;
    }
    // The length is checked before close_session, so a missing or invalid count does not cost the
    // user the open session.
    if (s->cmd->order < 1) {
        pputs(s->prn, _("Data series length count missing or invalid\n"));
        return 1;
    }
    close_session(s->cmd->opt);
    int err = sikvo_cmd_exec(s, dset);
    if (err) {
        errmsg(err, s->prn);
        return err;
    }
    register_data((swallow && console_exec(s)) ? 0x50 : 0x10);
    return 0;
}

int do_store(exec_state *s, dataset_record *dset)
{
    sikvo_cmd *cmd = s->cmd;
    // Only a .sikvo name without a series list saves the session. A list means that data are to be
    // written, which is left to the engine.
    if (cmd->param == nullptr || cmd->list != nullptr || !ends_with(cmd->param, ".sikvo")) {
        return sikvo_cmd_exec(s, dset);
    }
    char path[MAXLEN] = {0};
    // The name is copied because sikvo_maybe_prepend_dir may change it in place, and the message
    // below reports the path really written.
    g_strlcpy(path, cmd->param, sizeof path);
    sikvo_maybe_prepend_dir(path);
    // a session that could not be written is a failed command
    int err = save_session(path);
    if (!err) {
        pprintf(s->prn, _("wrote %s\n"), path);
    }
    return err;
}

int do_pkg(exec_state *s, dataset_record *dset, GtkWidget *parent)
{
    sikvo_cmd *cmd = s->cmd;
    const char *p = cmd->param != nullptr ? cmd->param : "";
    if (!strcmp(p, "unload") || !strcmp(p, "remove")) {
        return script_delete_function_package(p, cmd->parm2, s->prn);
    }
    if (!strcmp(p, "run-sample")) {
        char *text = nullptr;
        int err = grab_package_sample(cmd->parm2, &text);
        if (err) {
            gui_errmsg(err);
            return err;
        }
        // The sample is run from memory: there is no path, only the text, which stays owned here
        // and is freed after the run.
        err = try_run_include(s, nullptr, text, s->prn, parent);
        free(text);
        return err;
    }
    // sikvo_cmd_exec takes no window argument, so the parent is passed through this global. It is
    // set only for the duration of the call, so a later command cannot pick up an old window.
    pkgview_parent = parent;
    int err = sikvo_cmd_exec(s, dset);
    pkgview_parent = nullptr;
    return err;
}

// The catch option turns an error into a recorded error code.
int caught(const exec_state *s, int err)
{
    if (err && (s->cmd->flags & CMD_CATCH)) {
        set_sikvo_errno(err);
        return 0;
    }
    return err;
}

// A condition may have been split by the parser at its first space.
std::string joined_condition(const sikvo_cmd *cmd)
{
    std::string cond = cmd->param != nullptr ? cmd->param : "";
    // A param of "x" and a parm2 of "> 3" give back "x > 3". If both are null the result is empty,
    // which the callers pass on as a null condition.
    if (cmd->parm2 != nullptr) cond += (cond.empty() ? "" : " ") + std::string(cmd->parm2);
    return cond;
}

// The sample change an smpl line asks for; *restricted says whether it
// went through a restriction (which makes itself permanent).
int change_sample(exec_state *s, dataset_record *dset, int *count, bool *restricted)
{
    sikvo_cmd *cmd = s->cmd;
    sikvo_opt opt = cmd->opt;
    const sikvo_opt plain = OPT_D | OPT_Q | OPT_T;
    *restricted = false;
    // The order of these tests matters: the panel options win over the others, and only what is
    // left is tested for a restriction.
    if (opt & (OPT_U | OPT_X)) {
        return set_panel_sample(cmd->param, cmd->parm2, opt & (OPT_U | OPT_X), dset, nullptr,
                                nullptr);
    }
    // An option outside plain turns the line into a restriction. OPT_T with OPT_Q alone still sets
    // a range, while one further option sends the line to restrict_sample.
    if (opt & ~plain) {
        *restricted = true;
        std::string cond = joined_condition(cmd);
        return restrict_sample(cond.empty() ? nullptr : cond.c_str(), cmd->list, dset, nullptr,
                               opt, s->prn, count);
    }
    int err = 0;
    if (cmd->param != nullptr || cmd->parm2 != nullptr) {
        err = set_sample(cmd->param, cmd->parm2, dset, opt);
    }
    // Making the sample permanent waits until the range is set without error. With no range given,
    // it applies to the sample already in force.
    if (!err && (opt & OPT_T)) {
        err = perma_sample(dset, OPT_T, s->prn, count);
    }
    return err;
}

int do_smpl(exec_state *s, dataset_record *dset)
{
    sikvo_cmd *cmd = s->cmd;
    if (dset == nullptr || dset->n == 0) {
        errmsg(ERR_NO_DATA, s->prn);
        return caught(s, ERR_NO_DATA);
    }
    if (cmd->opt == 0 && cmd->param == nullptr && cmd->parm2 == nullptr) {
        print_smpl(dset, get_full_length_n(), OPT_F, s->prn);
        return 0;
    }
    // This needs OPT_F alone; combined with another option, the line goes through change_sample
    // instead.
    if (cmd->opt == OPT_F) {
        // the restore shows its own error
        int err = gui_restore_sample(dset);
        if (err) return caught(s, err);
        print_smpl(dset, get_full_length_n(), OPT_NONE, s->prn);
        set_sample_label(dset);
        return 0;
    }
    int count = 0;
    bool restricted = false;
    int err = change_sample(s, dset, &count, &restricted);
    if (err == ERR_SAMPLE_DROPS_MODELS && (cmd->opt & OPT_T)) {
        // the user may keep the session's models and leave the data alone
        int cancel = 0;
        std::string cond = restricted ? joined_condition(cmd) : "";
        err = perma_sample_options(cond.empty() ? nullptr : cond.c_str(), cmd->list, dset,
                                   restricted ? cmd->opt : OPT_T, s->prn, &count, &cancel);
        if (cancel) {
            return 0;
        }
    }
    // As with parse errors, running out of memory is returned even under catch.
    if (err) {
        errmsg(err, s->prn);
        return err == ERR_NO_MEMORY ? err : caught(s, err);
    }
    print_smpl(dset, get_full_length_n(), OPT_NONE, s->prn);
    // A permanent sample changes the dataset itself, so it is marked as modified; a temporary one
    // only needs the sample label redrawn.
    if (cmd->opt & OPT_T) {
        mark_dataset_as_modified();
    } else {
        set_sample_label(dset);
    }
    return 0;
}

// Labels of database series written in Latin-1 are given again in UTF-8.
void reencode_series_labels(dataset_record *dset)
{
    for (int i = 1; i < dset->v; i++) {
        const char *label = series_get_label(dset, i);
        // Plain ASCII is already valid UTF-8 and is left alone, as is a missing label. If the
        // conversion fails, the old label stays.
        if (label == nullptr || g_utf8_validate(label, -1, nullptr)) continue;
        gchar *u = g_convert(label, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
        if (u != nullptr) series_set_label(dset, i, u);
        g_free(u);
    }
}

int do_data(exec_state *s, dataset_record *dset)
{
    int err = db_get_series(s->cmd->param, dset, s->cmd->opt, s->prn);
    if (err) {
        errmsg(err, s->prn);
        return err;
    }
    // Done before the listing below, so that it prints the converted labels.
    reencode_series_labels(dset);
    register_data(DATA_REG_MODIFIED);
    if (sikvo_messages_on()) {
        list_series(dset, OPT_NONE, s->prn);
    }
    return 0;
}

int dispatch_line(exec_state *s, dataset_record *dset, GtkWidget *parent)
{
    sikvo_cmd *cmd = s->cmd;
    switch (cmd->ci) {
    case APPEND: case OPEN: return do_open_or_append(s, dset);
    case CLEAR: return do_clear(s);
    case DATA: return do_data(s, dset);
    case DATASET:
        // This form of dataset closes the session and does not reach the engine.
        if (cmd->aux == 8) {
            close_session(cmd->opt);
            return 0;
        }
        if (cmd->aux == 9 || (cmd->param != nullptr && !strcmp(cmd->param, "renumber"))) {
            return do_renumber(s, dset);
        }
        return sikvo_cmd_exec(s, dset);
    case DELETE: return do_delete(s, dset);
    case HELP: return do_help(s);
    case INCLUDE: case RUN: return do_include(s, parent);
    case NULLDATA: return do_nulldata(s, dset);
    case QUIT:
        pputs(s->prn, _("Script done\n"));
        // Clears the conditional state, so an if block left open by the script does not affect
        // lines run later.
        sikvo_if_state_clear();
        return 0;
    case SMPL: return do_smpl(s, dset);
    case STORE: return do_store(s, dset);
    case PKG: return do_pkg(s, dset, parent);
    default: return sikvo_cmd_exec(s, dset);
    }
}

// What the user has seen of a command by the time it fails: its message
// goes into the output, as the console program prints it, unless the
// command has printed or shown it already.
struct failure_witness {
    PRN *prn;
    int printed;
    int boxes;
    explicit failure_witness(PRN *p)
        : prn(p), printed(sikvo_print_tell(p)), boxes(dialogs_n_messages())
    {
    }
    void tell_unless_told(int err)
    {
        // A pending error message is printed even if the command has written something. Without
        // one, a changed output position or dialog count means the user has been told, and nothing
        // is added.
        const char *pending = sikvo_errmsg_get();
        bool told = sikvo_print_tell(prn) != printed || dialogs_n_messages() != boxes;
        if ((pending != nullptr && *pending != '\0') || !told) {
            errmsg(err, prn);
        }
    }
};

int try_object_command(exec_state *s)
{
    // Lines that are being stored, commented out or skipped by a false condition must not act on
    // saved objects. Returning 0 sends them on to the normal parsing.
    if (sikvo_compiling_loop() || s->in_comment || s->cmd->context != 0 ||
        sikvo_if_state_false()) {
        return 0;
    }
    return gui_saved_object_action(s->line, s->prn);
}

} // namespace

void gui_exec_callback_init(void)
{
    set_gui_callback(gui_exec_callback);
    set_gui_model_list_callback(get_or_send_gui_models);
    // Lets the GUI handle its events while a long computation reports activity.
    set_show_activity_func([]() { gui_pump_events(0); });
}

int gui_exec_line(exec_state *s, dataset_record *dset, GtkWidget *parent)
{
    // This comes first because blank lines and lines that look like commands also belong to the
    // function body and must be stored, not run.
    if (sikvo_compiling_function()) {
        int err = sikvo_function_append_line(s);
        if (err) {
            errmsg(err, s->prn);
        } else if (console_exec(s)) {
            add_command_to_stack(s->line, 0);
        }
        return err;
    }
    if (string_is_blank(s->line)) {
        return 0;
    }
    sikvo_exec_state_set_callback(s, gui_exec_callback, OPT_G);
    // A result of 1 is passed on as an error, another nonzero value means the line has been dealt
    // with, and 0 means it is not an object command.
    int obj = try_object_command(s);
    if (obj == 1) {
        return 1;
    } else if (obj != 0) {
        return 0;
    }
    // While a loop is being compiled only the command itself is identified; the line is not parsed
    // in full because it is stored for later.
    int err = sikvo_compiling_loop() ? get_command_index(s, LOOP, nullptr)
                                     : parse_command_line(s, dset, nullptr);
    if (err) {
        return handle_parse_error(s, err);
    }
    sikvo_exec_state_transcribe_flags(s, s->cmd);
    sikvo_cmd *cmd = s->cmd;
    if (cmd->ci < 0) {
        return 0;
    }
    if (cmd->ci == LOOP || sikvo_compiling_loop()) {
        return append_to_loop(s, dset);
    }
    // The output position is taken before the command runs, so only its own output is saved. The
    // value -1 means nothing is to be saved.
    int pos = saves_text(cmd) ? sikvo_print_tell(s->prn) : -1;
    check_for_loop_only_options(cmd->ci, cmd->opt, s->prn);
    // Must be built before the dispatch, since it compares the output position and dialog count
    // from before the command with those after it.
    failure_witness seen(s->prn);
    err = dispatch_line(s, dset, parent);
    if (err) {
        if (err != REFUSED) {
            seen.tell_unless_told(err);
        }
        return err == REFUSED ? 0 : err;
    }
    if (console_exec(s)) {
        record_console_line(s);
    }
    if (pos >= 0) {
        save_text_buffer(cmd->savename, s->prn, pos);
    }
    return 0;
}

namespace {

// Commands the one-line dialog does not take: blocks, loops and model
// tests that need a dialog of their own.
const int minibuf_refused[] = {ADD, ARCH, CHOW, 22, 38, FCAST, GMM, LEVERAGE, LOOP, MLE,
                               MODTEST, NLS, OMIT, RESTRICT, SYSTEM, VAR, VECM, 142};
// Estimators, run as if chosen from the model menus.
const int minibuf_models[] = {AR, AR1, ARIMA, BIPROBIT, DPANEL, DURATION, GARCH, HECKIT,
                              HSK, INTREG, LAD, LOGISTIC, LOGIT, MIDASREG, MPOLS, NEGBIN,
                              OLS, PANEL, POISSON, PROBIT, QUANTREG, TOBIT, TSLS, WLS};

template <size_t N> bool among(const int (&set)[N], int ci)
{
    // The array's size comes from the template argument, so the tables can grow without a separate
    // count.
    return std::find(std::begin(set), std::end(set), ci) != std::end(set);
}

} // namespace

void do_minibuf(GtkWidget *, edit_dialog_info *info)
{
    const gchar *typed = edit_dialog_get_text(info);
    if (typed == nullptr) {
        return;
    }
    // The text is copied before the dialog is closed, so nothing below depends on the dialog still
    // existing.
    std::string text = typed;
    edit_dialog_close(info);
    // Eight characters and the terminator fill the array, which is why the scan is limited to %8s.
    char word[9] = {0};
    sscanf(text.c_str(), "%8s", word);
    int ci = sikvo_command_number(word);
    // A word that is not a command gives no positive number and passes both tables, so
    // gui_exec_line gets to judge the line.
    if (ci > 0 && among(minibuf_refused, ci)) {
        dummy_call();
        return;
    }
    if (ci > 0 && among(minibuf_models, ci)) {
        if (lib_command_strcpy(text.c_str()) >= 0) {
            real_do_model(ci);
        }
        return;
    }
    exec_state state;
    sikvo_exec_state_init(&state, 1, libline, &libcmd, model, nullptr);
    // recorded as a console line is
    state.flags = CONSOLE_EXEC;
    if (lib_command_strcpy(text.c_str()) < 0) {
        return;
    }
    // Notes the sample before the line runs; console_sample_changed below compares against it to
    // decide whether the label needs redrawing.
    console_record_sample(dataset);
    int err = gui_exec_line(&state, dataset, mdata != nullptr ? mdata->toplevel : nullptr);
    if (err) {
        gui_errmsg(err);
        return;
    }
    if (check_dataset_is_changed(dataset)) {
        mark_dataset_as_modified();
        populate_varlist();
    }
    if (console_sample_changed(dataset)) {
        set_sample_label(dataset);
    }
    sheets_follow_dataset();
}

int exec_line_with_output_handler(exec_state *s, dataset_record *dset, const char *title,
                                  windata_t **pvwin)
{
    // Only one output handler can be active, so a second script is turned away before a window is
    // opened for it.
    if (output_handler_prn() != nullptr) {
        errbox(_("Script already running?!"));
        return 1;
    }
    if (start_script_output_handler(s->prn, FUNC_OUTPUT, title, pvwin)) {
        return ERR_NO_MEMORY;
    }
    GtkWidget *parent = (pvwin != nullptr && *pvwin != nullptr) ? vwin_toplevel(*pvwin)
                        : mdata != nullptr                     ? mdata->toplevel
                                                               : nullptr;
    return gui_exec_line(s, dataset, parent);
}
