// Reading a number typed into an entry.
#include <cmath>
#include <string>
#include <glib/gi18n.h>

#include "numeric_entry.h"
#include "dialogs.h"
#include "sikvo/base.h"
#include "sikvo/genr.h"
#include "sikvo/strutils.h"

namespace {

// Turns typed text into a checked number. The text is trimmed, compared with the named constants,
// passed to parse_value and then tested against the range of its kind; a failure yields that
// kind's failure value and a reason. The widget function wraps the same reading and adds the
// warning box and the focus. The core's error state is cleared before the parsing, so an old
// message cannot pass for the reason.
bool integer_kind(int kind) { return kind == ENTRY_INT_NONNEG || kind == ENTRY_INT_POS; }

double failure_value(int kind) { return integer_kind(kind) ? -1 : NAN; }

bool in_range(double x, int kind)
{
    switch (kind) {
    case ENTRY_INT_NONNEG: return x >= 0;
    case ENTRY_INT_POS: return x >= 1;
    case ENTRY_REAL_POS: return x > 0;
    case ENTRY_PROB: return x > 0 && x < 1;
    default: return true;
    }
}

std::string trimmed(const char *text)
{
    std::string s = text;
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The value of the text or NaN; the core's error state may say why.
double parse_value(std::string s, int kind)
{
    if (s[0] == '=') {
        // the expression language always writes decimals with '.' and
        // separates arguments with ',': the text goes to it unchanged
        int err = 0;
        double x = generate_scalar(s.c_str() + 1, nullptr, &err);
        if (err || !std::isfinite(x)) return NAN;
        // A computed result may have decimals even for an integer kind; they are cut toward zero,
        // so "=7.9" gives 7 and "=0.9" gives 0, which ENTRY_INT_POS then rejects.
        return integer_kind(kind) ? std::trunc(x) : x;
    }
    // A point is accepted where the locale writes a comma: "2.5" becomes "2,5" before atof reads
    // it.
    if (s.find('.') != std::string::npos && get_local_decpoint() == ',') {
        sikvo_charsub(&s[0], '.', ',');
    }
    if (integer_kind(kind)) {
        return check_atoi(s.c_str()) ? NAN : (double) atoi(s.c_str());
    }
    return check_atof(s.c_str()) ? NAN : atof(s.c_str());
}

} // namespace

double numeric_text_value(const char *text, int kind, const char **msg)
{
    // Static because *msg points into it: the text holds until a later failing call overwrites it.
    static std::string reason;
    sikvo_error_clear();
    std::string s = text != nullptr ? trimmed(text) : "";
    if (s.empty()) {
        reason = _("Incomplete entry");
        if (msg) *msg = reason.c_str();
        return failure_value(kind);
    }
    if (msg) *msg = nullptr;
    if (kind == ENTRY_REAL || kind == ENTRY_REAL_POS) {
        if (s == "e") return M_E;
        if (s == "pi") return M_PI;
    }
    double x = parse_value(s, kind);
    // "nan" and "inf" get through strtod; no kind takes them
    if (!std::isfinite(x) || !in_range(x, kind)) {
        const char *core = sikvo_errmsg_get();
        reason = (core != nullptr && *core != '\0') ? core : _("Invalid entry");
        sikvo_error_clear();
        if (msg) *msg = reason.c_str();
        return failure_value(kind);
    }
    sikvo_error_clear();
    return x;
}

double entry_get_numeric_value(GtkWidget *entry, int kind)
{
    const char *text = entry != nullptr ? gtk_entry_get_text(GTK_ENTRY(entry)) : nullptr;
    const char *msg = nullptr;
    double x = numeric_text_value(text, kind, &msg);
    // The message decides, not the value, so the caller's failure value needs no test here.
    if (msg == nullptr) return x;
    warnbox(msg);
    if (entry != nullptr) {
        if (text != nullptr && *text != '\0') {
            gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
        }
        gtk_widget_grab_focus(entry);
    }
    return x;
}
