// What the core asks of the GUI while commands run, and the streaming of
// script output into an output window.
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "toolbar.h"
#include "base_utils.h"
#include "datafiles.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "winstack.h"
#include "objectsave.h"
#include "model_table.h"
#include "graph_page.h"
#include "helpfiles.h"
#include "ssheet.h"
#include "database.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "series_view.h"
#include "join-gui.h"
#include "fnsave.h"
#include "gui_utils.h"
#include "menustate.h"
#include "session.h"
#include "session_xml.h"
#include "sikvo.h"
#include "settings.h"
#include "textbuf.h"
#include "viewers.h"

namespace {

// Does the GUI's part of commands run by the core and streams script output into a window.
// gui_exec_callback picks a handler by command and object type. Streaming rests on one shared
// record, oh: start_script_output_handler fills it, handle_flush_callback moves new text from its
// PRN to the window, and clear_output_handler resets it, in that order. Opening data also uses oh,
// to hide the window during the question and to note a refusal. Other functions fetch and echo
// script lines, open session files, and unload or remove packages.
struct output_handler {
    PRN *prn;
    windata_t *vwin;
    // Identifies the delete-event connection, so that clear_output_handler can let the window be
    // closed again.
    gulong handler_id;
    // Set after the first flush that is not final; until then a progress line has no earlier one
    // to overwrite.
    int flushed;
    // Set when the user refuses to open new data; callers read it through
    // output_handler_close_at_end.
    int close_at_end;
};

// There is one record, so one output window is streamed to at a time. It starts zeroed, and a null
// vwin means that no streaming is under way.
output_handler oh;

// Single bits of data_status, tested with & and added with | so that the other bits survive.
const int DATA_MODIFIED = 0x20;
const int DATA_IMPORTED = 0x08;

void hide_output_window(bool hide)
{
    if (oh.vwin == nullptr || oh.vwin->toplevel == nullptr) {
        return;
    }
    if (hide) {
        gtk_widget_hide(oh.vwin->toplevel);
    } else {
        gtk_window_present(GTK_WINDOW(oh.vwin->toplevel));
    }
}

// Asks only if the current data has unsaved changes. Returns 1 on refusal, with the output window
// left hidden, or 0 after the session has been closed.
int confirm_open(exec_state *s)
{
    if (data_status & DATA_MODIFIED) {
        hide_output_window(true);
        int resp = yes_no_dialog(_("sikvo: open data"),
                                 _("Opening a new data file will automatically\n"
                                   "close the current one.  Any unsaved work\n"
                                   "will be lost.  Proceed to open data file?"),
                                 nullptr);
        if (resp != SIKVO_YES) {
            oh.close_at_end = 1;
            return 1;
        }
        hide_output_window(false);
    }
    sikvo_opt opt = s->cmd->opt;
    if (sikvo_looping() || csv_open_needs_matrix(opt)) {
        opt |= OPT_P;
    }
    // The session is closed before the new data arrives, with the command's options plus OPT_P
    // inside a loop or when the CSV options call for a matrix.
    close_session(opt);
    return 0;
}

void note_opened_file(const open_file_info *info)
{
    // Data marked as modified leaves the stored file name as it was; the name is taken over only
    // in the other case.
    if (info->mark_modified) {
        data_status |= DATA_MODIFIED;
    } else if (*info->name) {
        // The strict comparison leaves room for the terminating zero: with a 512-byte buffer, 511
        // characters fit and 512 do not.
        if (strlen(info->name) < sizeof datafile) {
            g_strlcpy(datafile, info->name, sizeof datafile);
        } else {
            // a cut name would make a later save write somewhere else
            datafile[0] = '\0';
            warnbox(_("The name of the data file is too long to keep: the data are untitled"));
        }
    }
    // Kinds 2 to 12 and 22 count as imported; 1 and 13, for example, do not.
    if ((info->kind >= 2 && info->kind <= 12) || info->kind == 22) {
        data_status |= DATA_IMPORTED;
    }
    if (dataset->v > 0 && !info->dont_register) {
        register_data(2);
    }
}

// Only the confirmation passes an answer back; the other types return 0. For type 19, ptr must
// point to an open_file_info.
int open_callback(exec_state *s, void *ptr, int type)
{
    switch (type) {
    case 4: return confirm_open(s);
    case 18: script_open_session_file(s->cmd); return 0;
    case 19: note_opened_file(static_cast<const open_file_info *>(ptr)); return 0;
    default: return 0;
    }
}

void data_changed(void)
{
    mark_dataset_as_modified();
    populate_varlist();
}

// A package that the installed one replaces goes only when the user agrees.
void maybe_remove_conflict(sikvo_bundle *b)
{
    int err = 0;
    const char *conflict = sikvo_bundle_has_key(b, "conflict") ? sikvo_bundle_get_string(b, "conflict", &err) : nullptr;
    if (err || conflict == nullptr) {
        return;
    }
    const char *path = get_function_package_path_by_name(conflict);
    // This lookup runs only if the first one found nothing. Its result is freed below, while path
    // is left alone.
    char *installed = path ? nullptr : sikvo_function_package_get_path(conflict, 0);
    gchar *msg = g_strdup_printf(_("The new package replaces the package %s (%s).\nRemove it?"), conflict,
                                 path ? path : installed ? installed : conflict);
    if (yes_no_dialog("sikvo", msg, pkgview_parent) == SIKVO_YES) {
        // The null printer keeps the deletion from writing messages into the script output.
        script_delete_function_package("remove", conflict, nullptr);
    }
    g_free(msg);
    free(installed);
}

// Takes over the bundle and destroys it at the end, whichever kind of package it describes, so the
// caller must not use it afterwards.
void finish_pkg_install(sikvo_bundle *b)
{
    if (b == nullptr) {
        fputs("handle_gui_pkg_install: got a NULL bundle\n", stderr);
        return;
    }
    int err = 0;
    if (sikvo_bundle_get_int(b, "binpkg", &err) > 0) {
        // Cleared so that a failed look for "binpkg" does not count against the reads that follow.
        err = 0;
        const char *id = sikvo_bundle_get_string(b, "path_id", &err);
        if (!err && id != nullptr) {
            sync_path_from_lib(id);
        }
    } else {
        err = 0;
        const char *fname = sikvo_bundle_get_string(b, "filename", &err);
        // Each read is skipped once an earlier one has failed, so err keeps the first failure.
        const char *pkgname = err ? nullptr : sikvo_bundle_get_string(b, "pkgname", &err);
        int zipfile = err ? 0 : sikvo_bundle_get_int(b, "zipfile", &err);
        if (!err && fname != nullptr &&
            (strstr(fname, ".tar.gz") != nullptr || sikvo_bundle_get_bool(b, "scripts", 0))) {
            // Archives and script collections only make the cached file lists stale; function
            // packages take the next branch.
            destroy_file_collections();
        } else if (!err && fname != nullptr && pkgname != nullptr) {
            // The conflicting package is dealt with before the package window is updated for the
            // new one.
            maybe_remove_conflict(b);
            maybe_update_pkgview(fname, pkgname, zipfile, pkgview_parent);
        }
    }
    sikvo_bundle_destroy(b);
}

// A plot file the command has just written is kept under its save name,
// or shown.
void show_or_keep_plot(exec_state *s, sikvo_cmd *cmd)
{
    int kind = is_plotting_command(cmd);
    if (kind == 0) {
        return;
    }
    // A save name wins over the setting that suppresses plots, which matters only for showing
    // them.
    if (cmd->savename[0] != '\0') {
        maybe_save_graph(cmd->savename, kind, cmd->opt, s->prn);
    } else if (!sikvo_no_plots()) {
        register_graph();
    }
}

// Updates the GUI after commands that need no object from the core. Commands not listed are
// checked for a plot, and an error is shown here because gui_exec_callback returns 0 regardless.
void run_by_command(exec_state *s, sikvo_cmd *cmd)
{
    int err = 0;
    switch (cmd->ci) {
    case DATA: case DATASET: case 68:
        data_changed();
        break;
    case 80: case SETOBS:
        mark_dataset_as_modified();
        break;
    case GRAPHPG:
        err = graph_page_exec(cmd->param, cmd->parm2, cmd->opt);
        break;
    case MODELTAB:
        err = modeltab_exec(cmd->param, cmd->opt, s->prn);
        break;
    case SMPL:
        set_sample_label(dataset);
        break;
    default:
        show_or_keep_plot(s, cmd);
        break;
    }
    if (err) {
        gui_errmsg(err);
    }
}

// Deletes from the start of the last line to the end of the buffer and puts the new text there.
// Earlier lines stay, which lets a counter change in place.
void replace_last_line(GtkWidget *view, const char *text)
{
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start, end;
    gtk_text_buffer_get_end_iter(tbuf, &end);
    start = end;
    gtk_text_iter_set_line_offset(&start, 0);
    gtk_text_buffer_delete(tbuf, &start, &end);
    gtk_text_buffer_get_end_iter(tbuf, &end);
    gtk_text_buffer_insert(tbuf, &end, text, -1);
}

bool ends_with(const char *s, const char *tail)
{
    size_t n = strlen(s), m = strlen(tail);
    // The length test comes first, since n - m would wrap around for a string shorter than the
    // tail.
    return n >= m && strcmp(s + n - m, tail) == 0;
}

bool starts_with(const char *s, const char *head)
{
    return strncmp(s, head, strlen(head)) == 0;
}

// Picks out lines whose echo would only clutter the output. A print of a quoted string is hidden,
// while "print x" is still echoed.
bool not_echoed(const char *line)
{
    return !strcmp(line, "set echo off") || !strcmp(line, "set verbose off") ||
           !strcmp(line, "flush") || starts_with(line, "printf") ||
           (starts_with(line, "print ") && strchr(line, '"') != nullptr);
}

} // namespace

int gui_exec_callback(exec_state *s, void *ptr, int type)
{
    if (s == nullptr || s->cmd == nullptr) {
        return 0;
    }
    sikvo_cmd *cmd = s->cmd;
    // OPEN is tested first because its type codes and ptr have their own meaning and must not
    // reach the model test below.
    if (cmd->ci == OPEN) {
        return open_callback(s, ptr, type);
    }
    if (cmd->ci == FLUSH) {
        if (oh.vwin != nullptr) {
            handle_flush_callback(cmd->opt);
        }
    } else if (cmd->ci == JOIN) {
        data_changed();
    } else if (ptr != nullptr && type >= 1 && type <= 3) {
        add_model_to_session_callback(ptr, type, cmd->opt);
    } else if (cmd->ci == PKG) {
        finish_pkg_install(static_cast<sikvo_bundle *>(ptr));
    } else if (cmd->ci == FREQ && ((s->flags & CONSOLE_EXEC) || (cmd->opt & OPT_G))) {
        register_graph();
    } else {
        run_by_command(s, cmd);
    }
    return 0;
}

// Begins streaming into the window given through pvwin, or into a new one that is handed back
// through it. If no window can be made, oh stays unchanged and the caller still has its printer.
int start_script_output_handler(PRN *prn, int role, const char *title, windata_t **pvwin)
{
    windata_t *vwin = pvwin != nullptr ? *pvwin : nullptr;
    if (vwin != nullptr) {
        if (vwin->role != CONSOLE) {
            vwin_add_tmpbar(vwin);
        }
    } else {
        vwin = tuvik_output_viewer_new(prn, role, title);
        if (vwin == nullptr) {
            return ERR_NO_MEMORY;
        }
        if (pvwin != nullptr) {
            *pvwin = vwin;
        }
    }
    oh.prn = prn;
    oh.vwin = vwin;
    oh.flushed = 0;
    oh.close_at_end = 0;
    // Marks the position from which the first flush takes its chunk.
    sikvo_print_set_save_position(prn);
    // Closing the window during a run would leave oh.vwin pointing at a destroyed window, so the
    // request is blocked until the handler is cleared.
    oh.handler_id = g_signal_connect(G_OBJECT(vwin->toplevel), "delete-event",
                                     G_CALLBACK(block_deletion), nullptr);
    return 0;
}

void handle_flush_callback(sikvo_opt opt)
{
    if (oh.vwin == nullptr || oh.prn == nullptr) {
        return;
    }
    GtkWidget *view = oh.vwin->text;
    char *chunk = sikvo_print_get_chunk(oh.prn);
    bool progress = false;
    if (chunk != nullptr && *chunk) {
        size_t n = strlen(chunk);
        // A trailing carriage return marks a progress line. "50%\r" becomes "50%" and, after an
        // earlier flush, replaces the last line; other text is appended.
        progress = chunk[n - 1] == '\r';
        if (progress) {
            chunk[n - 1] = '\0';
        }
        if (progress && oh.flushed) {
            replace_last_line(view, chunk);
        } else {
            textview_delete_processing_message(view);
            textview_append_text_colorized(view, chunk, 0);
        }
    }
    free(chunk);
    // OPT_F marks the last flush. The printer is destroyed and its pointer cleared, so a further
    // flush returns at once, while the window stays in oh until clear_output_handler.
    if (opt & OPT_F) {
        if (oh.flushed) {
            scroll_to_foot(oh.vwin);
        }
        sikvo_print_destroy(oh.prn);
        oh.prn = nullptr;
    } else {
        if (!progress && !(opt & OPT_Q)) {
            textview_add_processing_message(view);
        }
        // Moves the mark forward, so that the next chunk holds only text printed after this flush.
        sikvo_print_set_save_position(oh.prn);
        oh.flushed = 1;
    }
    // Lets GTK draw the new text while the script still keeps the main loop waiting.
    gui_pump_events(1);
}

void clear_output_handler(void)
{
    if (oh.vwin != nullptr) {
        if (oh.vwin->role != CONSOLE) {
            maybe_view_session();
        }
        // The signal must be disconnected before the record is wiped, as the ID is held nowhere
        // else and the window would keep refusing to close.
        if (oh.handler_id > 0 && oh.vwin->toplevel != nullptr) {
            g_signal_handler_disconnect(G_OBJECT(oh.vwin->toplevel), oh.handler_id);
        }
    }
    memset(&oh, 0, sizeof oh);
}

windata_t *output_handler_window(void)
{
    return oh.vwin;
}

PRN *output_handler_prn(void)
{
    return oh.prn;
}

int output_handler_close_at_end(void)
{
    return oh.close_at_end;
}

// Returning TRUE tells GTK that the event was handled, so its default action of destroying the
// window does not run.
gboolean block_deletion(GtkWidget *w, GdkEvent *event, gpointer data)
{
    return TRUE;
}

char *gui_get_input_line(char *line, FILE *fp, const char *buf, int *err)
{
    line[0] = '\0';
    char *got = fp != nullptr ? fgets(line, MAXLINE, fp) : bufgets(line, MAXLINE, buf);
    if (got != nullptr) {
        size_t n = strlen(line);
        // At most MAXLINE - 1 characters fit. A full buffer without a newline is treated as a cut
        // line and sets *err, though the text read so far is still returned.
        if (n > MAXLINE - 2 && line[n - 1] != '\n') {
            *err = ERR_LINE_TOO_LONG;
        }
    }
    return got;
}

void gui_output_line(const char *line, exec_state *s, PRN *prn)
{
    if (not_echoed(line)) {
        return;
    }
    // Lines being collected into a function or loop get "> "; lines run directly get "? " further
    // down.
    bool contd = sikvo_compiling_function() || sikvo_compiling_loop();
    if (contd) {
        pputs(prn, "> ");
    }
    // Comments are printed as they stand, without the "? " prompt.
    if (s->in_comment || starts_with(line, "/*") || ends_with(line, "*/") || *line == '#') {
        pprintf(prn, "%s\n", line);
        return;
    }
    if (string_is_blank(line)) {
        return;
    }
    if (!contd) {
        pputs(prn, "? ");
    }
    safe_print_line(line, prn);
    pputc(prn, '\n');
}

int run_include_error(exec_state *s, const char *param, int err, PRN *prn)
{
    if (s->cmd->ci == INCLUDE) {
        const char *p = strrchr(param, '\\');
        pprintf(prn, _("Error loading %s\n"), p != nullptr ? p + 1 : param);
    } else {
        pprintf(prn, _("Error reading %s\n"), param);
    }
    // The core's own message, when there is one, follows the general line and gives the cause.
    const char *msg = sikvo_errmsg_get();
    if (msg != nullptr && *msg) {
        pprintf(prn, "%s\n", msg);
    }
    return process_command_error(s, err);
}

int script_open_session_file(sikvo_cmd *cmd)
{
    char path[MAXLEN];
    int err = get_full_filename(cmd->param, path, 0);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    if (!sikvo_is_pkzip_file(path)) {
        errbox(_("Expected a sikvo session file"));
        return ERR_BAD_DATA;
    }
    if (cmd->ci == APPEND) {
        errbox(_("Can't append a sikvo session file"));
        return ERR_BAD_DATA;
    }
    if (cmd->opt & OPT_U) {
        const char *name = get_optval_string(cmd->ci, OPT_U);
        // The name is checked before the file is opened, so a bad one ends the command without
        // loading anything.
        err = gui_validate_varname(name, TYPE_BUNDLE, nullptr);
        if (err) {
            return err;
        }
        set_tryfile(path);
        sikvo_bundle *b = open_session_as_bundle();
        return b != nullptr ? user_var_add_or_replace(name, TYPE_BUNDLE, b) : 0;
    }
    // verify_open_session takes no path argument, so the file to open must be set first.
    set_tryfile(path);
    verify_open_session();
    return 0;
}

// Unloads a function package and, if the action is "remove", deletes its file too. A null prn
// suppresses the messages, but the error code is still returned.
int script_delete_function_package(const char *action, const char *param, PRN *prn)
{
    // The parameter must be a bare package name: path separators and ".." are refused because the
    // name leads to a file that may be deleted.
    if (param == nullptr || strchr(param, '/') != nullptr || strchr(param, '\\') != nullptr ||
        strstr(param, "..") != nullptr) {
        if (prn != nullptr) {
            pprintf(prn, _("Invalid package name '%s'\n"), param ? param : "");
        }
        return ERR_BAD_DATA;
    }
    // The name may come with or without its suffix: "abc" and "abc.spk" both give the file
    // abc.spk, and the four characters are cut off again below to give "abc".
    std::string fname = ends_with(param, ".spk") ? param : std::string(param) + ".spk";
    char path[MAXLEN];
    int err = get_full_filename(fname.c_str(), path, OPT_I);
    if (!err && !sikvo_file_exists(path)) {
        sikvo_errmsg_sprintf(_("Couldn't find %s\n"), fname.c_str());
        err = ERR_FILE_OPEN;
    }
    if (err) {
        if (prn != nullptr) {
            errmsg(err, prn);
        }
        return err;
    }
    std::string name = fname.substr(0, fname.size() - 4);
    // The package is unloaded and unregistered before its file goes, so the program does not keep
    // a loaded package whose file has been deleted.
    function_package_unload_full_by_filename(path);
    gui_function_pkg_unregister(name.c_str());
    bool remove = strcmp(action, "remove") == 0;
    if (remove) {
        err = delete_function_package(path);
        if (err) {
            if (prn != nullptr) {
                errmsg(err, prn);
            }
            return err;
        }
        gchar *dir = g_path_get_dirname(path);
        // The browser is told only after the deletion has succeeded; a mere unload leaves the file
        // and its listing in place.
        maybe_update_spk_browser(name.c_str(), nullptr, nullptr, nullptr, nullptr, dir, 0, 0);
        g_free(dir);
    }
    if (prn != nullptr) {
        pprintf(prn, remove ? _("Removed %s\n") : _("Unloaded %s\n"), name.c_str());
    }
    return 0;
}
