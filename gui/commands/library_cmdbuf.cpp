// The command buffer: composing tuvik lines for menu actions, the shared
// command record, and recording what ran in the command log.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "sikvo.h"

// Holds the one command line being composed and the one parsed command that the menu actions
// share. The composing functions fill libline and refuse while events are being pumped for a
// running command; the line is then parsed into libcmd or logged as it stands.
// real_record_lib_command reads libcmd and libline together, so both must still belong to the same
// command when it runs. A new line overwrites the one before, so log a line before composing
// another. Helpers write strings and numbers as command text and show errors.
char libline[MAXLINE];
sikvo_cmd libcmd;

namespace {

int original_n;
// Depth of event pumping on behalf of a running command.
int pump_depth;
gint64 last_pump;

// Empties libline so that a later call can't log or extend a refused command. The composing
// functions pass the -1 straight back.
int refuse_too_long(void)
{
    libline[0] = '\0';
    errbox_printf(_("Maximum length of command line (%d bytes) exceeded"), MAXLINE);
    return -1;
}

struct print_holder {
    PRN *prn = nullptr;
    ~print_holder() { sikvo_print_destroy(prn); }
};

void record_line(const char *line, int model_id, int flag)
{
    if (model_id > 0) {
        add_model_command_to_stack(line, model_id, flag);
    } else {
        add_command_to_stack(line, flag);
    }
}

// A comma between two digits, not first: the user typed a decimal comma.
bool has_decimal_comma(const char *s)
{
    // Starts at the second character so that p[-1] exists. "1,5" matches and "x,5" doesn't, but
    // the arguments in "f(1,2)" match too, so the result can only justify a hint.
    for (const char *p = s + 1; *p; p++) {
        if (*p == ',' && g_ascii_isdigit(p[-1]) && g_ascii_isdigit(p[1])) {
            return true;
        }
    }
    return false;
}

} // namespace

// Returns a new string to be released with g_free, or null when the text holds a line break. *err
// is written only on that failure, so a caller that tests it must clear it first. A null s gives
// an empty pair of quotes.
gchar *tuvik_string_literal(const char *s, int *err)
{
    if (s == nullptr) {
        s = "";
    }
    if (strpbrk(s, "\r\n") != nullptr) {
        if (err != nullptr) {
            *err = ERR_INVALID_ARG;
        }
        return nullptr;
    }
    GString *out = g_string_new("\"");
    for (const char *p = s; *p; p++) {
        if (*p == '"' || *p == '\\') {
            g_string_append_c(out, '\\');
        }
        g_string_append_c(out, *p);
    }
    g_string_append_c(out, '"');
    return g_string_free(out, FALSE);
}

char *tuvik_number_into(char *buf, size_t size, double x)
{
    // NaN doesn't compare equal to itself, so the read-back test below could not settle on a form
    // for it.
    if (std::isnan(x)) {
        g_strlcpy(buf, "NA", size);
    } else if (std::isinf(x)) {
        g_strlcpy(buf, x > 0 ? "inf" : "-inf", size);
    } else {
        // g_ascii_formatd ignores the locale, so no decimal comma creeps in;
        // the shortest form that reads back to the same value is kept
        for (int prec = 1; prec <= 17; prec++) {
            char fmt[8];
            g_snprintf(fmt, sizeof fmt, "%%.%dg", prec);
            g_ascii_formatd(buf, (int) size, fmt, x);
            // For 0.1 one digit is enough, while one third needs 16. With 17 digits a double reads
            // back unchanged, so the loop ends with an exact form.
            if (g_ascii_strtod(buf, nullptr) == x) {
                break;
            }
        }
    }
    return buf;
}

gchar *tuvik_number(double x)
{
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    return g_strdup(tuvik_number_into(buf, sizeof buf, x));
}

int gui_commands_blocked(void)
{
    if (pump_depth > 0) {
        warnbox(_("A script is running"));
        return 1;
    }
    return 0;
}

void gui_pump_events(int force)
{
    gint64 now = g_get_monotonic_time();
    // The clock counts microseconds, so an unforced call within 20 ms of the last pump returns at
    // once.
    if (!force && now - last_pump < 20000) {
        return;
    }
    last_pump = now;
    // While this is above zero, callbacks run from the loop below are refused by the composing
    // functions and can't overwrite libline that way. Being a counter, it lets a nested pump end
    // without lifting the outer block.
    pump_depth++;
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
    pump_depth--;
}

int lib_command_sprintf(const char *format, ...)
{
    if (gui_commands_blocked()) {
        libline[0] = '\0';
        return -1;
    }
    va_list ap;
    va_start(ap, format);
    // Formatting to the heap first gives the full length to test, and lets libline itself be one
    // of the arguments.
    gchar *s = g_strdup_vprintf(format, ap);
    va_end(ap);
    size_t len = strlen(s);
    if (len >= MAXLINE) {
        g_free(s);
        return refuse_too_long();
    }
    memcpy(libline, s, len + 1);
    g_free(s);
    // Success is the length here but 0 in lib_command_strcpy and lib_command_strcat, so callers
    // must test for a negative result.
    return (int) len;
}

int lib_command_strcpy(const char *s)
{
    if (gui_commands_blocked()) {
        libline[0] = '\0';
        return -1;
    }
    if (strlen(s) >= MAXLINE) {
        return refuse_too_long();
    }
    g_strlcpy(libline, s, MAXLINE);
    return 0;
}

int lib_command_strcat(const char *s)
{
    if (gui_commands_blocked()) {
        libline[0] = '\0';
        return -1;
    }
    if (strlen(libline) + strlen(s) >= MAXLINE) {
        return refuse_too_long();
    }
    g_strlcat(libline, s, MAXLINE);
    return 0;
}

char *get_lib_cmdline(void) { return libline; }

sikvo_cmd *get_lib_cmd(void) { return &libcmd; }

int library_command_init(void)
{
    return sikvo_cmd_init(&libcmd);
}

void library_command_free(void)
{
    sikvo_cmd_free(&libcmd);
}

int lib_cmd_destroy_context(void)
{
    sikvo_cmd_destroy_context(&libcmd);
    return 0;
}

void set_original_n(int n) { original_n = n; }

int get_original_n(void) { return original_n; }

void real_record_lib_command(int model_id)
{
    print_holder h;
    if (bufopen(&h.prn)) {
        return;
    }
    sikvo_record_command(&libcmd, libline, h.prn);
    // The text now belongs to this function, which frees it below; h still destroys the printer.
    char *text = sikvo_print_steal_buffer(h.prn);
    if (text != nullptr && *text) {
        record_line(text, model_id, 1);
    }
    free(text);
}

int record_command_verbatim(void)
{
    return add_command_to_stack(libline, 0);
}

int record_model_command_verbatim(int model_id)
{
    return add_model_command_to_stack(libline, model_id, 0);
}

// Uses libline as its work buffer, so the former content is lost and buf must not point into it.
// Blank lines are dropped.
int record_command_block_from_buf(const char *buf, const char *startline,
                                  const char *endline, int model_id)
{
    if (startline != nullptr) {
        g_strlcpy(libline, startline, MAXLINE);
        record_line(libline, model_id, 0);
    }
    if (buf != nullptr && *buf) {
        bufgets_init(buf);
        while (bufgets(libline, MAXLINE, buf) != nullptr) {
            if (string_is_blank(libline)) {
                continue;
            }
            int err = 0;
            top_n_tail(libline, MAXLINE, &err);
            record_line(libline, model_id, 0);
        }
        bufgets_finalize(buf);
    }
    if (endline != nullptr) {
        g_strlcpy(libline, endline, MAXLINE);
        record_line(libline, model_id, 0);
    }
    return 0;
}

int *command_list_from_string(const char *s, int *err)
{
    int *list = generate_list(s, dataset, 0, err);
    if (*err) {
        gui_errmsg(*err);
    }
    return list;
}

int user_fopen(const char *fname, char *fullname, PRN **pprn)
{
    int err = 0;
    sikvo_build_path(fullname, sikvo_dotdir(), fname, NULL);
    *pprn = sikvo_print_new_with_filename(fullname, &err);
    if (err) {
        gui_errmsg(err);
    }
    return err;
}

void errmsg_plus(int err, const char *plus)
{
    if (plus == nullptr || *plus == '\0') {
        gui_errmsg(err);
        return;
    }
    std::string msg = errmsg_get_with_default(err) ? errmsg_get_with_default(err) : "";
    gchar *text = g_strstrip(g_strdup(plus));
    const char *note = _("Please note: the decimal character must be '.'\nin this context");
    // The note about the decimal character needs all three: a parse error, a local decimal comma
    // and a comma between digits in the text. If the text only repeats the standard message, that
    // message is shown once, without the note.
    if (err == ERR_PARSE && get_local_decpoint() == ',' && has_decimal_comma(text)) {
        if (msg.empty()) {
            errbox_printf("%s\n\n%s", text, note);
        } else if (msg == text) {
            gui_errmsg(err);
        } else {
            errbox_printf("%s\n\n%s\n\n%s", msg.c_str(), text, note);
        }
    } else if (msg.empty()) {
        if (*text) {
            errbox(text);
        } else {
            gui_errmsg(err);
        }
    } else if (*text == '\0' || msg == text) {
        gui_errmsg(err);
    } else {
        errbox_printf("%s\n\n%s", msg.c_str(), text);
    }
    g_free(text);
}
