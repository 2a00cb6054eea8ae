// The command log: every command the user ran, as a replayable script.
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "cmdstack.h"
#include "base_utils.h"
#include "dialogs.h"
#include "textbuf.h"
#include "viewers.h"

namespace {

// Keeps the command log in a file through one shared printer, logprn, opened by the first entry or
// by the viewer. It writes to a temporary file or, when session_open is set and logname is filled,
// to the session's own file, reopened for appending. Entries pass through real_write_log_entry,
// which breaks long lines, writes, flushes and copies the text to an open log window. A null
// logprn means closed, not empty: logname and session_open decide what the next write opens, so
// code that closes or moves the log must keep the three in step.
PRN *logprn;
char logname[MAXLEN];
int session_open;
// The model whose heading was written last, 0 for none. Ordinary commands and a newly opened log
// reset it, so that the next model command gets a heading again.
int prev_ID;
int n_cmds;
int n_entries;
int commands_recorded;
// Not reset anywhere, so a lasting write failure brings up one warning box rather than one for
// each command.
bool warned_write;
windata_t *logview;

const int FIRST_COLS = 74;
const int LATER_COLS = 72;

void warn_log_failure(void)
{
    if (!warned_write) {
        warned_write = true;
        warnbox_printf(_("The command log could not be written: %s"), logname);
    }
}

void forget_log(void)
{
    sikvo_print_destroy(logprn);
    logprn = nullptr;
    logname[0] = '\0';
    prev_ID = 0;
    n_cmds = 0;
    n_entries = 0;
}

int reopen_session_log(void)
{
    // Append mode keeps what the file already holds and creates it when it does not exist yet.
    FILE *fp = sikvo_fopen(logname, "a+b");
    if (fp == nullptr) {
        return ERR_FILE_OPEN;
    }
    logprn = sikvo_print_new_with_stream(fp);
    if (logprn == nullptr) {
        fclose(fp);
        return ERR_FILE_OPEN;
    }
    prev_ID = 0;
    char tstr[64];
    pprintf(logprn, _("# Log re-started %s\n"), print_time(tstr));
    return 0;
}

int start_temp_log(void)
{
    prev_ID = 0;
    n_cmds = 0;
    n_entries = 0;
    logname[0] = '\0';
    int err = 0;
    logprn = sikvo_print_new_with_tempfile(&err);
    if (err) {
        return err;
    }
    const char *name = sikvo_print_get_tempfile_name(logprn);
    if (name == nullptr || *name == '\0') {
        sikvo_print_destroy(logprn);
        logprn = nullptr;
        return ERR_FILE_OPEN;
    }
    g_strlcpy(logname, name, sizeof logname);
    char tstr[64];
    pprintf(logprn, _("# Log started %s\n"), print_time(tstr));
    pputs(logprn, _("# Record of session commands.  Please note that this will\n"
                    "# likely require editing if it is to be run as a script.\n"));
    return 0;
}

int logfile_init(void)
{
    if (session_open && *logname) {
        return reopen_session_log();
    }
    return start_temp_log();
}

// Where a piece that begins at s and may hold at most lim columns is cut:
// at the last blank outside quotes below lim, else at the first one beyond.
// A piece without such a blank is never cut (a cut inside a token or a
// string would change the command).
size_t cut_position(const char *s, size_t lim)
{
    size_t len = strlen(s);
    if (len <= lim) {
        return len;
    }
    size_t cand = 0;
    bool quoted = false;
    // Starting at 1 keeps s[i - 1] inside the string and skips the blank that a later piece begins
    // with, so a cut is at least one character long and broken_text advances.
    for (size_t i = 1; i + 1 < len; i++) {
        if (s[i] == '"' && s[i - 1] != '\\') {
            quoted = !quoted;
        } else if (s[i] == ' ' && !quoted) {
            if (i < lim) {
                cand = i;
            } else {
                // With blanks at 60 and 80 and a lim of 74 the cut falls at 60; with the first
                // blank at 80 it falls there, and the piece is longer than lim.
                return cand > 0 ? cand : i;
            }
        }
    }
    return cand > 0 ? cand : len;
}

bool only_white(const std::string &s)
{
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The pieces of a long line, each without leading blanks, blank ones dropped.
std::string broken_text(const char *s)
{
    std::string out;
    bool first = true;
    size_t lim = FIRST_COLS;
    while (*s) {
        size_t n = cut_position(s, lim);
        std::string piece(s, n);
        s += n;
        size_t lead = piece.find_first_not_of(' ');
        piece.erase(0, lead == std::string::npos ? piece.size() : lead);
        size_t last = piece.find_last_not_of(" \t");
        piece.erase(last == std::string::npos ? 0 : last + 1);
        // Later pieces are indented by two columns, hence the smaller limit.
        lim = LATER_COLS;
        if (only_white(piece)) {
            continue;
        }
        if (!first) {
            // The backslash goes in before a further piece, not after the last one, so a blank
            // remainder leaves no dangling continuation.
            out += " \\\n  ";
        }
        out += piece;
        first = false;
    }
    return out;
}

// The entry as the log file has it, on a line of its own: the window may
// have been filled with a text whose last line end was dropped.
void echo_to_viewer(const std::string &s)
{
    if (logview == nullptr || s.empty()) {
        return;
    }
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(logview->text));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    bool open_line = gtk_text_iter_backward_char(&end) && gtk_text_iter_get_char(&end) != '\n';
    std::string text = (open_line ? "\n" : "") + s;
    if (text.back() != '\n') {
        text += '\n';
    }
    textview_append_text(logview->text, text.c_str());
    scroll_to_foot(logview);
}

int real_write_log_entry(const char *s, int unbroken)
{
    if (logprn == nullptr) {
        int err = logfile_init();
        if (err) {
            warn_log_failure();
            return err;
        }
    }
    std::string text = (unbroken || strlen(s) <= (size_t) FIRST_COLS) ? s : broken_text(s);
    pputs(logprn, text.c_str());
    if (text.empty() || text.back() != '\n') {
        pputc(logprn, '\n');
    }
    // Flushed after each entry, so that a write error shows up in ferror at once and the file is
    // current for anyone who reads it by name.
    sikvo_print_flush_stream(logprn);
    FILE *fp = sikvo_print_get_stream(logprn);
    if (fp != nullptr && ferror(fp)) {
        warn_log_failure();
    }
    n_entries++;
    echo_to_viewer(text);
    return 0;
}

// The first word when it is exactly four name characters.
std::string four_letter_word(const char *s)
{
    char word[6] = {0};
    // Five characters are enough to tell a four-letter word from a longer one: "open x" gives
    // "open", while "opens" gives an empty string.
    strncpy(word, s, 5);
    if (sikvo_namechar_spn(word) == 4 && (word[4] == '\0' || g_ascii_isspace(word[4]))) {
        word[4] = '\0';
        return word;
    }
    return "";
}

void logview_destroyed(GtkWidget *w, gpointer p)
{
    logview = nullptr;
}

char *read_log_text(int *err)
{
    if (logprn != nullptr && sikvo_print_has_tempfile(logprn)) {
        return sikvo_print_read_tempfile(logprn, err);
    }
    if (logprn != nullptr) {
        sikvo_print_flush_stream(logprn);
    }
    // Reading by name also works while maybe_suspend_session_log has the session log closed.
    gchar *text = nullptr;
    if (!g_file_get_contents(logname, &text, nullptr, nullptr)) {
        *err = ERR_FILE_OPEN;
        return nullptr;
    }
    char *out = strdup(text);
    g_free(text);
    return out;
}

// Moves the temporary log to path; when the file cannot be renamed its
// text is copied there, and when that fails too the temporary log stays.
void move_log_to(const char *path)
{
    if (strcmp(path, logname) == 0) {
        return;
    }
    if (logprn != nullptr && sikvo_print_has_tempfile(logprn)) {
        if (sikvo_print_rename_file(logprn, logname, path) != 0) {
            // The open printer may still hold unwritten text, which has to reach the file before
            // it is copied.
            sikvo_print_flush_stream(logprn);
            if (sikvo_copy_file(logname, path) != 0) {
                warnbox_printf(_("The command log could not be moved to %s"), path);
                return;
            }
            // The printer still writes to the old file, so it goes; the next entry finds logprn
            // null and reopens the log at the new path in append mode.
            sikvo_print_destroy(logprn);
            logprn = nullptr;
            g_remove(logname);
        }
    }
    g_strlcpy(logname, path, sizeof logname);
    session_open = 1;
}

} // namespace

int add_command_to_stack(const char *s, int unbroken)
{
    if (s == nullptr || *s == '\0') {
        return 1;
    }
    std::string word = four_letter_word(s);
    if (word == "quit" || word == "exit") {
        return 0;
    }
    prev_ID = 0;
    int err = real_write_log_entry(s, unbroken);
    if (err) {
        return err;
    }
    n_cmds++;
    // Comments, texts under three characters and the words help, info and open are logged, but do
    // not mark the session as having work to save.
    if (strlen(s) >= 3 && *s != '#' && word != "help" && word != "info" && word != "open") {
        set_commands_recorded();
    }
    return 0;
}

int add_model_command_to_stack(const char *s, int model_id, int unbroken)
{
    if (s == nullptr || *s == '\0') {
        return 1;
    }
    // Opened here already, since the heading below goes to logprn before real_write_log_entry
    // would open it.
    if (logprn == nullptr) {
        int err = logfile_init();
        if (err) {
            warn_log_failure();
            return err;
        }
    }
    if (model_id != prev_ID) {
        pprintf(logprn, "# %s %d\n", _("model"), model_id);
        prev_ID = model_id;
    }
    int err = real_write_log_entry(s, unbroken);
    if (!err) {
        set_commands_recorded();
    }
    return err;
}

char *get_logfile_content(int *err)
{
    // a log of model commands only is still the user's work
    if (n_entries < 1) {
        return nullptr;
    }
    return read_log_text(err);
}

void view_command_log(GtkAction *action, gpointer data)
{
    if (logview != nullptr) {
        sikvo_viewer_present(logview);
        return;
    }
    if (logprn == nullptr) {
        int err = logfile_init();
        if (err) {
            gui_errmsg(err);
            return;
        }
    }
    int err = 0;
    char *text = read_log_text(&err);
    if (text == nullptr) {
        gui_errmsg(err ? err : ERR_FILE_OPEN);
        return;
    }
    PRN *prn = sikvo_print_new_with_buffer(text);
    if (prn == nullptr) {
        free(text);
        gui_errmsg(ERR_NO_MEMORY);
        return;
    }
    logview = view_buffer(prn, 78, 370, nullptr, CMDLOG_VIEW, nullptr);
    if (logview != nullptr) {
        g_signal_connect(G_OBJECT(logview->toplevel), "destroy", G_CALLBACK(logview_destroyed),
                         nullptr);
    }
}

int is_command_log_viewer(GtkWidget *w)
{
    return logview != nullptr && w != nullptr && w == logview->toplevel;
}

// Codes 0 and 1 carry the present log over to the session directory, 2 drops it and takes up the
// file there, 3 drops it so that the next entry starts a temporary log, and 4 only clears
// session_open. Codes up to 2 need a directory and do nothing without one.
void set_session_log(const char *dirname, int code)
{
    char path[MAXLEN] = "";
    if (dirname != nullptr) {
        sikvo_build_path(path, dirname, "session.inp", NULL);
    } else if (code <= 2) {
        return;
    }
    switch (code) {
    case 0:
        move_log_to(path);
        break;
    case 1:
        if (logprn != nullptr) {
            move_log_to(path);
        } else {
            g_strlcpy(logname, path, sizeof logname);
            session_open = 1;
        }
        break;
    case 2:
        forget_log();
        // Must follow forget_log, which empties logname.
        g_strlcpy(logname, path, sizeof logname);
        session_open = 1;
        break;
    case 3:
        forget_log();
        session_open = 0;
        break;
    case 4:
        session_open = 0;
        break;
    default:
        break;
    }
}

void maybe_suspend_session_log(void)
{
    // A temporary log stays open: with no session to return to, logfile_init would start a fresh
    // file and the entries so far would drop out of the log.
    if (logprn != nullptr && !sikvo_print_has_tempfile(logprn)) {
        sikvo_print_destroy(logprn);
        logprn = nullptr;
    }
}

void free_command_stack(void)
{
    forget_log();
}

void set_commands_recorded(void) { commands_recorded = 1; }

void reset_commands_recorded(void) { commands_recorded = 0; }

int get_commands_recorded(void) { return commands_recorded; }
