// Numbers typed into entries of the calculator and the plot editor.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "numeric_entry.h"
#include "dialogs.h"
#include "sikvo/libsikvo.h"

namespace {

bool is_int_kind(int kind) { return kind == ENTRY_INT_NONNEG || kind == ENTRY_INT_POS; }

double failure_value(int kind) { return is_int_kind(kind) ? -1 : NAN; }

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

// 0 with the value, or non-zero; an empty text is the caller's affair.
int parse_text(std::string s, int kind, double *x)
{
    if (!is_int_kind(kind)) {
        if (s == "e") { *x = M_E; return 0; }
        if (s == "pi") { *x = M_PI; return 0; }
    }
    if (s.find('.') != std::string::npos && get_local_decpoint() == ',') {
        for (char &c : s) if (c == '.') c = ',';
    }
    double v;
    if (s[0] == '=') {
        int err = 0;
        v = generate_scalar(s.c_str() + 1, nullptr, &err);
        if (err || !std::isfinite(v)) return err ? err : ERR_INVALID_ARG;
        if (is_int_kind(kind)) v = std::trunc(v);
    } else if (is_int_kind(kind)) {
        if (check_atoi(s.c_str())) return ERR_INVALID_ARG;
        v = atoi(s.c_str());
    } else {
        if (check_atof(s.c_str())) return ERR_INVALID_ARG;
        v = atof(s.c_str());
    }
    if (!in_range(v, kind)) return ERR_INVALID_ARG;
    *x = v;
    return 0;
}

} // namespace

int numeric_text_value(const char *text, int kind, double *x)
{
    if (text == nullptr) return ERR_INVALID_ARG;
    gchar *copy = g_strstrip(g_strdup(text));
    int err = *copy == '\0' ? ERR_INVALID_ARG : parse_text(copy, kind, x);
    g_free(copy);
    return err;
}

double entry_get_numeric_value(GtkWidget *entry, int kind)
{
    sikvo_error_clear();
    const char *text = entry != nullptr ? gtk_entry_get_text(GTK_ENTRY(entry)) : nullptr;
    gchar *copy = text != nullptr ? g_strstrip(g_strdup(text)) : nullptr;
    if (copy == nullptr || *copy == '\0') {
        g_free(copy);
        warnbox(_("Incomplete entry"));
        if (entry != nullptr) gtk_widget_grab_focus(entry);
        return failure_value(kind);
    }
    double x = 0;
    int err = parse_text(copy, kind, &x);
    g_free(copy);
    if (err) {
        const char *msg = sikvo_errmsg_get();
        warnbox(msg != nullptr && *msg ? msg : _("Invalid entry"));
        gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
        gtk_widget_grab_focus(entry);
        sikvo_error_clear();
        return failure_value(kind);
    }
    sikvo_error_clear();
    return x;
}
