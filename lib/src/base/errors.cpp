// The error state: the message of the last error and a pending warning,
// kept per thread so that worker threads of the editor do not trample the
// main thread's message.
#include <cstdarg>
#include <cstring>
#include <string>

#include "sikvo/base.h"
#include "sikvo/print.h"

namespace {

// Keeps the text of the last error, a pending warning, a numeric error code and a stop flag for
// the rest of the library. Failing code sets or extends the error text and returns a code; errmsg
// later prints the text, or a standard one for the code, and clears it. Warnings have their own
// text and flag, and fetching one uses up the flag. The numeric code and the stop flag are shared
// by all threads, unlike the texts.
thread_local std::string err_text;
thread_local std::string warn_text;
thread_local bool warn_pending = false;
int sikvo_errno_value = 0;
volatile int user_stop = 0;

// Gives an empty string for 0 and null for a code without an entry, so callers must be ready for
// both.
const char *standard_text(int err)
{
    switch (err) {
    case 0: return "";
    case E_GENERIC: return "Unspecified error";
    case ERR_BAD_DATA: return "Data error";
    case 3: return "Exact or near collinearity encountered";
    case 4: return "Zero denominator";
    case 5: return "Too few observations";
    case 6: return "Series is constant";
    case 7: return "Too many variables";
    case 8: return "Degrees of freedom exhausted";
    case 9: return "Dependent variable is all zeros";
    case 10: return "Not defined for this model";
    case ERR_FILE_OPEN: return "Couldn't open file";
    case ERR_NO_MEMORY: return "Out of memory!";
    case ERR_EMPTY_FORMULA: return "Empty formula";
    case ERR_UNKNOWN_SERIES: return "Unknown variable name";
    case ERR_ARG_COUNT: return "Wrong number of arguments";
    case 16: return "Unknown command";
    case ERR_INVALID_ARG: return "Invalid argument";
    case ERR_PARSE: return "Syntax error";
    case 19: return "Invalid option";
    case ERR_WARN_RESULT: return "Warning";
    case 21: return "Missing values encountered";
    case 22: return "Data types not conformable for operation";
    case 23: return "Type mismatch";
    case 24: return "Matrix is not positive definite";
    case 25: return "Failed to converge";
    case 26: return "Non-conformable operands";
    case ERR_CANCEL: return "Cancelled";
    case ERR_MISSING: return "No valid values";
    case 35: return "Numerical result out of range";
    case 36: return "Invalid observation";
    case 37: return "Unknown option";
    case ERR_BAD_OPTS: return "Incompatible options";
    case ERR_EXTERNAL: return "Failed to run outside program";
    case ERR_LINE_TOO_LONG: return "Line is too long";
    case ERR_NO_DATA: return "No dataset is in place";
    case ERR_SINGULAR: return "Matrix is singular";
    case ERR_TOO_FEW_OBS: return "Insufficient observations for this operation";
    case ERR_MPI: return "MPI error";
    case ERR_WARNING_ONLY: return "Execution was stopped by the user";
    case ERR_PKG_WARNING: return "Function package loaded with a warning";
    case ERR_DB_EXISTS: return "Database series exist";
    case ERR_MISSING_OBS: return "Missing observations in series";
    case ERR_NOT_IMPL: return "Not available in this build";
    default: return nullptr;
    }
}

} // namespace

// The pointer refers to this thread's own string, so it holds only until that text is next
// changed; copy it to keep it longer.
const char *sikvo_errmsg_get(void)
{
    return err_text.c_str();
}

// Text set by the failing code wins over the standard text, because it can say more than the code
// does. The result is null when no text is set and the code is unknown.
const char *errmsg_get_with_default(int err)
{
    if (!err_text.empty()) {
        return err_text.c_str();
    }
    return standard_text(err);
}

// With no text set, code 5 prints "Too few observations", while a code with no standard text
// prints as "Error" and its number.
void errmsg(int err, PRN *prn)
{
    const char *msg = errmsg_get_with_default(err);

    if (msg == nullptr || *msg == '\0') {
        pprintf(prn, "Error %d\n", err);
    } else {
        size_t n = strlen(msg);
        pputs(prn, msg);
        // The empty case was handled above, so n is at least 1 and the index is valid. The test
        // avoids a blank line after text that already ends in a newline.
        if (msg[n - 1] != '\n') {
            pputc(prn, '\n');
        }
    }
    // Clearing has to come after the printing, since msg may point into err_text. It also keeps
    // this message from being reported again for a later error.
    sikvo_error_clear();
}

void sikvo_errmsg_set(const char *text)
{
    err_text = text ? text : "";
}

void sikvo_errmsg_sprintf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The new text is formatted in full before err_text changes, so an argument may point into the
    // current message.
    gchar *s = g_strdup_vprintf(fmt, ap);
    va_end(ap);
    err_text = s;
    g_free(s);
}

// Fills in a general message at an outer level without overwriting a more exact one set deeper
// down.
void sikvo_errmsg_ensure(const char *text)
{
    if (err_text.empty() && text) {
        err_text = text;
    }
}

// Puts a line of context before the current message, or before the standard text for err when none
// is set. With no text set, "In loop" and code 5 give "In loop", a newline and "Too few
// observations".
void sikvo_errmsg_prepend(const char *line, int err)
{
    std::string rest = err_text.empty() ?
        std::string(standard_text(err) ? standard_text(err) : "") : err_text;
    std::string head = line ? line : "";
    if (!head.empty() && head.back() != '\n') {
        head += '\n';
    }
    err_text = head + rest;
}

// Adds text on a new line, without a double break if the message already ends in one. With no
// message yet, the text becomes the message.
void sikvo_errmsg_append(const char *text)
{
    if (text) {
        if (!err_text.empty() && err_text.back() != '\n') {
            err_text += '\n';
        }
        err_text += text;
    }
}

int sikvo_errmsg_is_set(void)
{
    return !err_text.empty();
}

void sikvo_error_clear(void)
{
    err_text.clear();
    sikvo_errno_value = 0;
}

// Null or empty text cancels a pending warning, because the flag follows whether there is text.
void sikvo_warnmsg_set(const char *text)
{
    warn_text = text ? text : "";
    warn_pending = !warn_text.empty();
}

void sikvo_warnmsg_sprintf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    gchar *s = g_strdup_vprintf(fmt, ap);
    va_end(ap);
    sikvo_warnmsg_set(s);
    g_free(s);
}

int check_sikvo_warning(void)
{
    return warn_pending ? 1 : 0;
}

// Returns a warning once: a second call gives null until another is set. Use check_sikvo_warning
// to look without using it up.
const char *sikvo_warnmsg_get(void)
{
    if (!warn_pending) {
        return nullptr;
    }
    // Only the flag is dropped; the text stays so that the returned pointer remains valid until
    // the next warning is set in this thread.
    warn_pending = false;
    return warn_text.c_str();
}

void warnmsg(PRN *prn)
{
    const char *w = sikvo_warnmsg_get();
    if (w != nullptr && *w != '\0') {
        pprintf(prn, "Warning: %s\n", w);
    }
}

// ERR_WARNING_ONLY counts as fatal here despite its name; its standard text is the one for a stop
// by the user.
int sikvo_error_is_fatal(int err)
{
    // A stop by the user and a failure to get memory end a script; so do
    // most others unless the script catches them. Warnings-only are not.
    return err != 0 && err != ERR_WARN_RESULT && err != ERR_PKG_WARNING;
}

void set_sikvo_errno(int err)
{
    sikvo_errno_value = err;
}

int get_sikvo_errno(void)
{
    return sikvo_errno_value;
}

void set_user_stop(int flag)
{
    user_stop = flag;
}

int get_user_stop(void)
{
    return user_stop;
}

// Sets the message and returns the matching code, so an unsupported function can end with a single
// return statement.
int sikvo_not_implemented(const char *what)
{
    sikvo_errmsg_sprintf("%s: not available in this build", what ? what : "this feature");
    return ERR_NOT_IMPL;
}
