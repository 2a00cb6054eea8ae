// The argument dialog of a package call: one row per parameter with a
// widget that suits its type, preset from the declarations, the package's
// ui-maker bundle and the last call's arguments, and the return row.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fncall.h"
#include "fncall_priv.h"
#include "focus.h"
#include "helpfiles.h"
#include "sikvo.h"
#include "spk_arglists.h"

namespace {

// NAN stands for "not set" in each field, which is why users of this struct test with isfinite
// before they rely on a limit.
struct limits {
    double min = NAN, max = NAN, deflt = NAN;
};

// Reads back what tag_widget stored. An untagged widget would give 0, which is also the first
// parameter, so tagging must come before any handler runs.
int argnum_of(GtkWidget *w)
{
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "argnum"));
}

fncall_info *cinfo_of(GtkWidget *w)
{
    return static_cast<fncall_info *>(g_object_get_data(G_OBJECT(w), "cinfo"));
}

// NULL and texts of blanks alone both give an empty string, which set_text_arg then turns into "no
// argument".
std::string trimmed(const char *s)
{
    std::string t = s ? s : "";
    size_t a = t.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = t.find_last_not_of(" \t\r\n");
    return t.substr(a, b - a + 1);
}

void set_text_arg(GtkWidget *w, const std::string &text)
{
    // An empty text is stored as NULL, so clearing a box removes the argument and does not pass an
    // empty string.
    cinfo_set_arg(cinfo_of(w), argnum_of(w), text.empty() ? nullptr : text.c_str());
}

// ---- value handlers: each widget keeps its argument's text current ----

void update_bool_arg(GtkToggleButton *b, gpointer)
{
    set_text_arg(GTK_WIDGET(b), gtk_toggle_button_get_active(b) ? "1" : "0");
}

void update_int_arg(GtkSpinButton *b, gpointer)
{
    set_text_arg(GTK_WIDGET(b), std::to_string(gtk_spin_button_get_value_as_int(b)));
}

void update_double_arg(GtkSpinButton *b, gpointer)
{
    char buf[64];
    // Formatted with a decimal point whatever the locale, so that the text can be read back as a
    // number by g_ascii_strtod.
    g_ascii_formatd(buf, sizeof buf, "%g", gtk_spin_button_get_value(b));
    set_text_arg(GTK_WIDGET(b), buf);
}

void update_enum_arg(GtkComboBox *c, gpointer)
{
    int minv = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(c), "minv"));
    // The combo box counts from 0, the parameter from its minimum: with a minimum of 1, the third
    // label (index 2) is stored as "3".
    set_text_arg(GTK_WIDGET(c), std::to_string(gtk_combo_box_get_active(c) + minv));
}

void update_string_arg(GtkEntry *e, gpointer)
{
    set_text_arg(GTK_WIDGET(e), trimmed(gtk_entry_get_text(e)));
}

void update_arg(GtkComboBox *c, gpointer)
{
    gchar *s = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(c));
    std::string t = trimmed(s);
    g_free(s);
    int ptype = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(c), "ptype"));
    // A decimal comma typed into a number becomes a point, as in "0,5" to "0.5". The first
    // character decides, so a text that starts with a letter, such as a variable name, keeps its
    // commas. The empty test matters because strchr would find the terminating null.
    if (ptype == TYPE_SCALAR && !t.empty() && strchr("0123456789+,-", t[0]) != nullptr) {
        for (char &ch : t) {
            if (ch == ',') ch = '.';
        }
    }
    set_text_arg(GTK_WIDGET(c), t);
}

// Serves both forms of the return row, the plain entry and the combo box with an entry. An empty
// text resets the name, which means no assignment.
void update_return(GtkWidget *w, fncall_info *cinfo)
{
    const char *s = GTK_IS_ENTRY(w) ? gtk_entry_get_text(GTK_ENTRY(w)) : nullptr;
    gchar *c = GTK_IS_COMBO_BOX_TEXT(w) ? gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(w)) : nullptr;
    std::string t = trimmed(c ? c : s);
    g_free(c);
    if (t.empty()) cinfo->ret.reset();
    else cinfo->ret = t;
}

// Must be called before the widget's value handler first runs, since the handlers find their call
// and argument number through this data. The parameter name is stored as a pointer into the
// function's own data, so the package has to stay loaded while the dialog is open.
void tag_widget(GtkWidget *w, fncall_info *cinfo, int i)
{
    g_object_set_data(G_OBJECT(w), "cinfo", cinfo);
    g_object_set_data(G_OBJECT(w), "argnum", GINT_TO_POINTER(i));
    g_object_set_data(G_OBJECT(w), "parname", (gpointer) fn_param_name(cinfo->func, i));
    g_object_set_data(G_OBJECT(w), "ptype", GINT_TO_POINTER(fn_param_type(cinfo->func, i)));
}

// The ui bundle holds one sub-bundle per parameter, keyed by the parameter's name. NULL covers
// three cases alike: no ui bundle, no entry for this parameter, or an entry that is not a bundle.
sikvo_bundle *ui_sub(const fncall_info *cinfo, int i)
{
    int err = 0;
    const char *name = fn_param_name(cinfo->func, i);
    if (cinfo->ui == nullptr || !sikvo_bundle_has_key(cinfo->ui, name)) return nullptr;
    sikvo_bundle *b = sikvo_bundle_get_bundle(cinfo->ui, name, &err);
    return err ? nullptr : b;
}

// Minimum, maximum and default of parameter i, the ui bundle's
// expressions taking the declaration's place.
int fn_min_max_deflt(fncall_info *cinfo, int i, sikvo_bundle *sub, limits *l)
{
    l->min = fn_param_minval(cinfo->func, i);
    l->max = fn_param_maxval(cinfo->func, i);
    l->deflt = fn_param_default(cinfo->func, i);
    if (sub == nullptr) return 0;
    int err = 0;
    const char *keys[] = {"minimum", "maximum", "default"};
    double *vals[] = {&l->min, &l->max, &l->deflt};
    for (int k = 0; k < 3 && !err; k++) {
        if (!sikvo_bundle_has_key(sub, keys[k])) continue;
        const char *expr = sikvo_bundle_get_string(sub, keys[k], &err);
        // The ui values are expressions, so a limit can depend on the data in use; a key that is
        // absent leaves the declared value.
        if (!err && expr) *vals[k] = generate_scalar(expr, dataset, &err);
    }
    // Comparisons with NAN are false, so a limit that is not set never fails: no minimum, maximum
    // 5, default 3 passes, while default 7 is refused.
    bool bad = err || (l->min > l->max) || (l->deflt < l->min) || (l->deflt > l->max);
    if (bad) {
        errbox(_("Invalid min/max/default conditions"));
        return 1;
    }
    return 0;
}

// Looks up key, then its alternative name alt, then falls back to deflt; key wins when both are
// present.
bool bundle_flag(sikvo_bundle *sub, const char *key, const char *alt, bool deflt)
{
    if (sub == nullptr) return deflt;
    if (sikvo_bundle_has_key(sub, key)) return sikvo_bundle_get_bool(sub, key, deflt) != 0;
    if (alt != nullptr && sikvo_bundle_has_key(sub, alt)) return sikvo_bundle_get_bool(sub, alt, deflt) != 0;
    return deflt;
}

} // namespace

bool list_exclude_singleton(sikvo_bundle *sub)
{
    // The positive key "singleton" counts only when neither negative form is given, and its sense
    // is turned round: singleton = 0 excludes one-element lists, while an absent key allows them.
    if (sub != nullptr && !sikvo_bundle_has_key(sub, "list_no_singleton") && !sikvo_bundle_has_key(sub, "no_singleton")) {
        return !bundle_flag(sub, "singleton", nullptr, true);
    }
    return bundle_flag(sub, "list_no_singleton", "no_singleton", false);
}

bool list_exclude_const(sikvo_bundle *sub)
{
    return bundle_flag(sub, "list_no_const", "no_const", false);
}

// The names a selector of the type offers.
std::vector<std::string> get_selection_list(int type, sikvo_bundle *sub)
{
    std::vector<std::string> out;
    // A reference parameter is filled from variables of the type it refers to. Series references
    // are handled with plain series below.
    int vt = type == TYPE_SCALAR_REF ? TYPE_SCALAR : type == TYPE_MATRIX_REF ? TYPE_MATRIX
        : type == TYPE_BUNDLE_REF ? TYPE_BUNDLE : type == TYPE_ARRAY_REF ? TYPE_ARRAY : type;
    if (vt == TYPE_SERIES || vt == TYPE_SERIES_REF) {
        bool binary = sub && sikvo_bundle_get_bool(sub, "binary", 0);
        bool discrete = sub && sikvo_bundle_get_bool(sub, "discrete", 0);
        // When series 1 is called "index" the loop starts at 2 and the name is added last, so real
        // data come first: const, index, y, x is offered as y, x, const, index.
        int start = dataset && dataset->v > 1 && strcmp(dataset->varname[1], "index") == 0 ? 2 : 1;
        for (int v = start; dataset && v < dataset->v; v++) {
            if (series_is_hidden(dataset, v)) continue;
            // Tested over the current sample, so the offer changes with the sample range.
            if (binary && !sikvo_isdummy(dataset->t1, dataset->t2, dataset->Z[v])) continue;
            if (discrete && !sikvo_isdiscrete(dataset->t1, dataset->t2, dataset->Z[v])) continue;
            out.push_back(dataset->varname[v]);
        }
        // The constant is left out as soon as the package asks for binary or discrete series.
        if (!binary && !discrete) out.push_back("const");
        if (start == 2) out.push_back("index");
        return out;
    }
    if (vt == TYPE_LIST || vt == TYPE_SCALAR || vt == TYPE_MATRIX || vt == TYPE_BUNDLE ||
        sikvo_is_array_type(vt)) {
        const bool no_single = vt == TYPE_LIST && list_exclude_singleton(sub);
        const bool no_const = vt == TYPE_LIST && list_exclude_const(sub);
        GList *names = user_var_names_for_type(vt);
        for (GList *l = names; l; l = l->next) {
            const char *name = (const char *) l->data;
            const int *list = vt == TYPE_LIST ? get_list_by_name(name) : nullptr;
            // list[0] is the number of members, so 1 marks a singleton.
            if (no_single && list != nullptr && list[0] == 1) continue;
            // Series 0 is the constant.
            if (no_const && list != nullptr && in_sikvo_list(list, 0)) continue;
            out.push_back(name);
        }
        // Frees the cells only; the names are copied into out before this point.
        g_list_free(names);
    }
    return out;
}

namespace {

const char *type_name(int t)
{
    const char *n = sikvo_type_get_name(t);
    return n && *n ? n : "";
}

// The label of parameter i.
std::string param_label(fncall_info *cinfo, int i, sikvo_bundle *sub)
{
    const char *d = fn_param_descrip(cinfo->func, i);
    // The descriptions of add-ons are run through the translation; those of other packages are
    // shown as written.
    std::string descr = d ? ((cinfo->flags & CALL_ADDON) ? _(d) : d) : "";
    int err = 0;
    // The ui bundle's label serves only when the declaration has no description.
    if (descr.empty() && sub && sikvo_bundle_has_key(sub, "label")) {
        const char *s = sikvo_bundle_get_string(sub, "label", &err);
        descr = s ? s : "";
    }
    int t = fn_param_type(cinfo->func, i);
    bool finite_scalar = t == TYPE_SCALAR && std::isfinite(fn_param_minval(cinfo->func, i)) &&
        std::isfinite(fn_param_maxval(cinfo->func, i)) && std::isfinite(fn_param_step(cinfo->func, i));
    // These types get a check box, a spinner or a list of labels, which speaks for itself, so no
    // type name is added.
    if (t == TYPE_BOOL || t == TYPE_INT || t == TYPE_OBS || finite_scalar) {
        return descr.empty() ? fn_param_name(cinfo->func, i) : descr;
    }
    std::string tn = type_name(t);
    if (descr.empty()) return std::string(fn_param_name(cinfo->func, i)) + " (" + tn + ")";
    // Avoids naming the type twice: "Matrix of weights (matrix)" is formed, but a description that
    // already contains "matrix" is left as it is.
    if (descr.find(tn) != std::string::npos || descr.find("level") != std::string::npos) return descr;
    return descr + " (" + tn + ")";
}

GtkWidget *bool_widget(fncall_info *cinfo, int i, const char *r, sikvo_bundle *sub)
{
    GtkWidget *b = gtk_check_button_new();
    bool on;
    // A remembered value goes before any default; it is on only if the text starts with "1".
    if (r != nullptr) {
        on = r[0] == '1';
    } else {
        double d = fn_param_default(cinfo->func, i);
        int err = 0;
        if (sub && sikvo_bundle_has_key(sub, "default")) {
            const char *expr = sikvo_bundle_get_string(sub, "default", &err);
            // NAN marks a missing expression, so the finite test below catches both that and a
            // failed evaluation; the declared default then stays.
            double x = err || expr == nullptr ? NAN : generate_boolean(expr, dataset, nullptr, &err);
            if (!err && std::isfinite(x)) d = x;
            else fputs("ui: default_from_ui failed\n", stderr);
        }
        on = std::isfinite(d) && d != 0;
    }
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), on);
    tag_widget(b, cinfo, i);
    // The start value is recorded directly, because the handler is connected only on the next line
    // and would not see it.
    cinfo_set_arg(cinfo, i, on ? "1" : "0");
    g_signal_connect(b, "toggled", G_CALLBACK(update_bool_arg), nullptr);
    return b;
}

// The observation spinner shows labels while it holds 0-based indices.
gboolean show_obs_label(GtkSpinButton *spin, gpointer)
{
    char label[OBSLEN];
    int t = gtk_spin_button_get_value_as_int(spin);
    // Turns the index into the observation's label, for example 0 into the first period. Returning
    // TRUE tells GTK that the text has been set and its own number must not replace it.
    gtk_entry_set_text(GTK_ENTRY(spin), ntolabel(label, t, dataset));
    return TRUE;
}

gint read_obs_label(GtkSpinButton *spin, gdouble *value, gpointer)
{
    int t = dateton(gtk_entry_get_text(GTK_ENTRY(spin)), dataset);
    // A text that matches no observation is reported to GTK as an input error, so the spinner does
    // not take a value from it.
    if (t < 0) return GTK_INPUT_ERROR;
    *value = t;
    return TRUE;
}

// The predictions package offers one choice fewer after an ordered or
// multinomial model.
bool drops_last_label(const fncall_info *cinfo)
{
    if (cinfo->pkgname != "qo-tuz" || g_ascii_strtod(cinfo->version.c_str(), nullptr) < 1) return false;
    // This applies only if the call was started from a model window that holds a model; otherwise
    // the full set of labels stays.
    if (cinfo->caller == nullptr || cinfo->caller->role != MODEL_WINDOW || cinfo->caller->data == nullptr) {
        return false;
    }
    auto *pmod = (const MODEL *) cinfo->caller->data;
    return sikvo_model_get_int(pmod, "ordered") || sikvo_model_get_int(pmod, "multinom");
}

// Builds a list of labels or a spinner. The labels are used for an integer with both limits and
// value labels; other cases, observations included, get a spinner. NULL means the limits were
// refused, after a message.
GtkWidget *int_widget(fncall_info *cinfo, int i, const char *r, sikvo_bundle *sub)
{
    limits l;
    if (fn_min_max_deflt(cinfo, i, sub, &l)) return nullptr;
    int t = fn_param_type(cinfo->func, i);
    double lo, hi;
    int n = dataset ? dataset->n : 1;
    if (t == TYPE_OBS) {
        // the spinner counts from 0: limits and defaults alike shift by one
        lo = !std::isfinite(l.min) || l.min < 1 ? 0 : l.min - 1;
        // With 100 observations a maximum of 50 becomes index 49, while a maximum of 500 or none
        // at all becomes 99, the last observation.
        hi = !std::isfinite(l.max) || l.max > n ? n - 1 : l.max - 1;
        if (std::isfinite(l.deflt)) l.deflt -= 1;
        if (std::isfinite(l.min)) l.min -= 1;
    } else {
        // Without declared limits the spinner gets the full range of a 32-bit integer, since GTK
        // needs real bounds.
        lo = std::isfinite(l.min) ? l.min : -2147483648.0;
        hi = std::isfinite(l.max) ? l.max : 2147483647.0;
    }
    // The order of preference is the remembered text, the default, the minimum, then 0. For an
    // observation the default and minimum have already been shifted, and the remembered text is
    // taken as the index it was stored as.
    int v = r ? atoi(r) : std::isfinite(l.deflt) ? (int) l.deflt : std::isfinite(l.min) ? (int) l.min : 0;
    int nl = 0;
    const char **labels = fn_param_value_labels(cinfo->func, i, &nl);
    GtkWidget *w;
    if (t == TYPE_INT && std::isfinite(l.min) && std::isfinite(l.max) && labels != nullptr) {
        w = gtk_combo_box_text_new();
        // Never more labels than the package gave or than the range has room for: limits 1 to 3
        // with five labels give 3 entries, or 2 when the last is dropped.
        int count = std::min(nl, (int) (l.max - l.min + 1)) - (drops_last_label(cinfo) ? 1 : 0);
        for (int k = 0; k < count; k++) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), (cinfo->flags & CALL_ADDON) ? _(labels[k]) : labels[k]);
        }
        g_object_set_data(G_OBJECT(w), "minv", GINT_TO_POINTER((int) lo));
        g_object_set_data(G_OBJECT(w), "jmax", GINT_TO_POINTER(count));
        // A value past the end, such as a remembered choice that is no longer offered, falls back
        // to the last label.
        gtk_combo_box_set_active(GTK_COMBO_BOX(w), std::min(v - (int) lo, count - 1));
        tag_widget(w, cinfo, i);
        // Records the start value. It needs "minv" and the tags, so it comes after both, and
        // before the signal is connected.
        update_enum_arg(GTK_COMBO_BOX(w), nullptr);
        g_signal_connect(w, "changed", G_CALLBACK(update_enum_arg), nullptr);
        return w;
    }
    // The page size has to be 0: GTK takes it off the upper bound, so the maximum could not be
    // reached otherwise.
    GtkAdjustment *adj = gtk_adjustment_new(v, lo, hi, 1, 1, 0);
    w = gtk_spin_button_new(adj, 1, 0);
    if (t == TYPE_OBS && dataset != nullptr) {
        gtk_entry_set_width_chars(GTK_ENTRY(w), 10);
        g_signal_connect(w, "output", G_CALLBACK(show_obs_label), nullptr);
        g_signal_connect(w, "input", G_CALLBACK(read_obs_label), nullptr);
    }
    tag_widget(w, cinfo, i);
    update_int_arg(GTK_SPIN_BUTTON(w), nullptr);
    g_signal_connect(w, "value-changed", G_CALLBACK(update_int_arg), nullptr);
    return w;
}

// Finds how many decimals the spinner must show from the value one step below the maximum: max 1
// and step 0.01 give "0.99", so 2; max 10 and step 1 give "9", so 0. Both separators are looked
// for because snprintf follows the locale.
int decimals_of(double max, double step)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%g", max - step);
    const char *p = strpbrk(buf, ".,");
    return p ? (int) strlen(p + 1) : 0;
}

// Used for a scalar whose declared minimum, maximum and step are all finite, which
// selector_for_param checks. The start value is the remembered one, then the default, then the
// minimum.
GtkWidget *scalar_spin(fncall_info *cinfo, int i, const char *r, sikvo_bundle *sub)
{
    limits l;
    if (fn_min_max_deflt(cinfo, i, sub, &l)) return nullptr;
    double step = fn_param_step(cinfo->func, i);
    double v = r ? g_ascii_strtod(r, nullptr) : l.deflt;
    if (!std::isfinite(v)) v = l.min;
    GtkAdjustment *adj = gtk_adjustment_new(v, l.min, l.max, step, step, 0);
    GtkWidget *w = gtk_spin_button_new(adj, 1, decimals_of(l.max, step));
    tag_widget(w, cinfo, i);
    update_double_arg(GTK_SPIN_BUTTON(w), nullptr);
    g_signal_connect(w, "value-changed", G_CALLBACK(update_double_arg), nullptr);
    return w;
}

GtkWidget *string_widget(fncall_info *cinfo, int i)
{
    GtkWidget *e = gtk_entry_new();
    // The length limit here matches that of the return name box, 31 characters.
    gtk_entry_set_max_length(GTK_ENTRY(e), 31);
    // The placeholder only tells what an empty box means; the argument itself stays unset until
    // something is typed.
    if (fn_param_automatic(cinfo->func, i)) set_placeholder_text(e, _("automatic"));
    else if (fn_param_optional(cinfo->func, i)) set_placeholder_text(e, _("null"));
    gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
    tag_widget(e, cinfo, i);
    g_signal_connect(e, "changed", G_CALLBACK(update_string_arg), nullptr);
    return e;
}

// A series whose first three values in the sample change by the same
// whole number at each step looks like a trend (or an index).
bool series_is_trendlike(int v)
{
    // Fewer than three observations give no two steps to compare.
    if (dataset->t2 - dataset->t1 + 1 < 3) return false;
    const double *x = dataset->Z[v] + dataset->t1;
    double d1 = x[1] - x[0], d2 = x[2] - x[1];
    // 1990, 1991, 1992 has steps 1 and 1 and counts as a trend; 0.5, 1.0, 1.5 does not, as the
    // step is no whole number. Three equal values count too, with a step of 0. Missing values fail
    // the finite test.
    return std::isfinite(d1) && d1 == d2 && d1 == std::floor(d1);
}

// Whether an earlier selector of a type this one takes shows text.
bool shown_before(fncall_info *cinfo, int i, const std::string &text)
{
    const int t = fn_param_type(cinfo->func, i);
    for (int k = 0; k < i; k++) {
        GtkWidget *w = cinfo->selectors[(size_t) k];
        // Check boxes, spinners and label lists hold no object name, so only combo boxes with an
        // entry are compared.
        if (w == nullptr || !GTK_IS_COMBO_BOX(w) || !gtk_combo_box_get_has_entry(GTK_COMBO_BOX(w))) continue;
        // Selectors of unrelated types may show the same text without being in each other's way.
        if (sikvo_type_mismatch(t, fn_param_type(cinfo->func, k))) continue;
        if (text == gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(w))))) return true;
    }
    return false;
}

// The entry an object selector starts on: the first that no earlier
// selector shows, series passing over trends and the constant; -1 for none.
int first_choice(fncall_info *cinfo, int i, const std::vector<std::string> &entries, bool optional,
                 sikvo_bundle *sub)
{
    const int t = fn_param_type(cinfo->func, i);
    const bool series = t == TYPE_SERIES || t == TYPE_SERIES_REF;
    // An optional series starts on its empty choice, which is the first entry.
    if (series && optional) return 0;
    const bool any = sub && (sikvo_bundle_get_bool(sub, "binary", 0) || sikvo_bundle_get_bool(sub, "discrete", 0));
    for (size_t j = 0; j < entries.size(); j++) {
        // The "[null]" and "automatic" entries may appear in several selectors at once; only real
        // names are kept apart.
        if (!is_nullarg_label(entries[j]) && shown_before(cinfo, i, entries[j])) continue;
        // Trends and the constant are passed over only if there is another entry to take, and not
        // when the package has narrowed the series to binary or discrete ones.
        if (series && !any && entries.size() >= 2) {
            int v = current_series_index(dataset, entries[j].c_str());
            // Index 0 is the constant; a negative index means the entry is not a series, and it is
            // taken as it is.
            if (v == 0 || (v > 0 && series_is_trendlike(v))) continue;
        }
        return (int) j;
    }
    return -1;
}

int n_list_params(const fncall_info *cinfo)
{
    int n = 0;
    for (int j = 0; j < cinfo->n_params; j++) n += fn_param_type(cinfo->func, j) == TYPE_LIST;
    return n;
}

// Builds a combo box whose entry also takes typed text, for parameters that name an object or give
// a scalar. The steps have an order: tags first, then the entries, then the start text, and the
// handler last, so the start value is recorded once. Returns NULL if the limits are refused.
GtkWidget *object_selector(fncall_info *cinfo, int i, const char *r, sikvo_bundle *sub)
{
    int t = fn_param_type(cinfo->func, i);
    GtkWidget *w = combo_box_text_new_with_entry();
    GtkWidget *entry = gtk_bin_get_child(GTK_BIN(w));
    tag_widget(w, cinfo, i);
    g_object_set_data(G_OBJECT(entry), "cinfo", cinfo);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    if (t == TYPE_SCALAR && fn_param_has_default(cinfo->func, i)) {
        limits l;
        // The limits are checked before anything else is filled in, and the box has no parent yet,
        // so it is destroyed here.
        if (fn_min_max_deflt(cinfo, i, sub, &l)) {
            gtk_widget_destroy(w);
            return nullptr;
        }
        if (std::isfinite(l.min) || std::isfinite(l.max)) {
            sikvo_matrix *mm = sikvo_matrix_alloc(1, 2);
            mm->val[0] = l.min;
            mm->val[1] = l.max;
            // The widget owns the matrix from here on and frees it when it is destroyed. An
            // element may be NAN where only one limit is set.
            g_object_set_data_full(G_OBJECT(w), "minmax", mm, (GDestroyNotify) sikvo_matrix_free);
        }
    }
    bool optional = fn_param_optional(cinfo->func, i) || fn_param_automatic(cinfo->func, i);
    std::vector<std::string> entries;
    if (optional) {
        bool autom = fn_param_automatic(cinfo->func, i);
        // 1 means the argument may be null, 2 that it may be automatic; refill_selector uses the
        // value to write the right label again, and combo_dependency to see whether there is an
        // empty choice.
        g_object_set_data(G_OBJECT(w), "null_OK", GINT_TO_POINTER(autom ? 2 : 1));
        entries.push_back(autom ? "automatic" : "[null]");
    }
    std::vector<std::string> names = get_selection_list(t, sub);
    // With two or more series marked in the main window, their selection is offered as a list,
    // ahead of the saved lists. If the function takes several lists it would be unclear which one
    // is meant, so it is left out.
    if (t == TYPE_LIST && mdata_selection_count() > 1 && n_list_params(cinfo) <= 1) {
        names.insert(names.begin(), "selected_series");
    }
    // Without any object to choose, the box stays empty and does not offer the empty choice
    // either, so first_choice finds nothing and returns -1.
    if (names.empty()) entries.clear();
    if (optional && !entries.empty()) g_object_set_data(G_OBJECT(w), "nullpos", GINT_TO_POINTER(0));
    entries.insert(entries.end(), names.begin(), names.end());
    for (const std::string &n : entries) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), n.c_str());
    int k = first_choice(cinfo, i, entries, optional && !names.empty(), sub);
    if (k >= 0) gtk_combo_box_set_active(GTK_COMBO_BOX(w), k);
    // A remembered text or a declared default replaces what first_choice selected. It need not be
    // among the entries, since the entry accepts free text.
    if (r != nullptr) {
        gtk_entry_set_text(GTK_ENTRY(entry), r);
    } else if (t == TYPE_SCALAR && fn_param_has_default(cinfo->func, i)) {
        char buf[64];
        double d = fn_param_default(cinfo->func, i);
        // A default of NAN is written as "NA"; other numbers get a decimal point in any locale.
        gtk_entry_set_text(GTK_ENTRY(entry), std::isnan(d) ? "NA" : g_ascii_formatd(buf, sizeof buf, "%g", d));
    }
    g_signal_connect(w, "changed", G_CALLBACK(update_arg), nullptr);
    // The handler was not connected while the text was being set, so the start value is recorded
    // by calling it once.
    update_arg(GTK_COMBO_BOX(w), nullptr);
    return w;
}

// ---- model-regressor and list-maker arguments ----

// The list the package's list-maker gave, for the selector of the
// dialog open now.
std::vector<int> &mylist()
{
    // A static, because update_mylist_arg gets only the widget. mylist_widget clears it and fills
    // it anew each time, so it serves one such selector at a time.
    static std::vector<int> list;
    return list;
}

void update_xlist_arg(GtkComboBox *c, gpointer)
{
    int ifc = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(c), "ifc"));
    // With a constant in the model, coefficient 1 is the constant, so the first regressor (index
    // 0) is stored as "2"; without one it is "1".
    set_text_arg(GTK_WIDGET(c), std::to_string(gtk_combo_box_get_active(c) + ifc + 1));
}

void update_mylist_arg(GtkComboBox *c, gpointer)
{
    int k = gtk_combo_box_get_active(c);
    const std::vector<int> &l = mylist();
    // The argument is the series' ID number, not its place in the box. The range test covers an
    // index of -1, when nothing is selected.
    if (k >= 0 && k < (int) l.size()) set_text_arg(GTK_WIDGET(c), std::to_string(l[(size_t) k]));
}

// A combo box of series names, the first chosen; handler follows it.
GtkWidget *series_choice(fncall_info *cinfo, int i, const std::vector<int> &vars, GCallback handler)
{
    GtkWidget *w = gtk_combo_box_text_new();
    tag_widget(w, cinfo, i);
    for (int v : vars) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), dataset->varname[v]);
    }
    // The first entry is chosen before the handler is connected, so callers must run the handler
    // once themselves, after setting any data it reads.
    gtk_combo_box_set_active(GTK_COMBO_BOX(w), 0);
    g_signal_connect(w, "changed", handler, nullptr);
    return w;
}

// The regressors of the calling model (series above the constant); the
// argument is the chosen one's coefficient position, from 1.
GtkWidget *xlist_widget(fncall_info *cinfo, int i)
{
    // A regressor can be offered only for a call that comes from a model window; in other cases
    // the dialog cannot be built and NULL says so.
    if (cinfo->caller == nullptr || cinfo->caller->role != MODEL_WINDOW || cinfo->caller->data == nullptr ||
        dataset == nullptr) {
        return nullptr;
    }
    auto *pmod = (MODEL *) cinfo->caller->data;
    int *xlist = sikvo_model_get_x_list(pmod);
    std::vector<int> vars;
    for (int j = 1; xlist != nullptr && j <= xlist[0]; j++) {
        // ID 0 is the constant and negative entries are no series; series that are no longer in
        // the dataset are dropped too.
        if (xlist[j] > 0 && xlist[j] < dataset->v) vars.push_back(xlist[j]);
    }
    free(xlist);
    if (vars.empty()) return nullptr;
    GtkWidget *w = series_choice(cinfo, i, vars, G_CALLBACK(update_xlist_arg));
    // Has to be set before update_xlist_arg runs on the next line, which adds it to the position.
    g_object_set_data(G_OBJECT(w), "ifc", GINT_TO_POINTER(pmod->ifc ? 1 : 0));
    update_xlist_arg(GTK_COMBO_BOX(w), nullptr);
    return w;
}

// The series of the list the package's "list-maker" function gives (of
// all series, when it takes one argument).
GtkWidget *mylist_widget(fncall_info *cinfo, int i)
{
    char *maker = nullptr;
    function_package_get_properties(cinfo->pkg, "list-maker", &maker, nullptr);
    ufunc *fn = maker != nullptr ? get_function_from_package(maker, cinfo->pkg) : nullptr;
    free(maker);
    // Cleared before any early return, so a failed setup leaves no series from an earlier dialog
    // behind.
    mylist().clear();
    if (fn == nullptr || dataset == nullptr) return nullptr;
    fncall *call = fncall_new(fn, 0);
    int err = 0;
    // A list-maker with one parameter is given all series to choose from; otherwise it is called
    // without arguments.
    if (fn_n_params(fn) == 1) {
        int nvars = 0;
        int *all = full_var_list(dataset, &nvars);
        err = all != nullptr ? push_anon_function_arg(call, TYPE_LIST, all) : ERR_NO_DATA;
        free(all);
    }
    int kind = (cinfo->flags & CALL_MODEL_CALLER) ? caller_model_kind(cinfo->caller) : 0;
    // Lets the list-maker refer to the model of the calling window. The setting is global, so it
    // is undone straight after the call, before the error is looked at.
    if (kind > 0) set_genr_model(cinfo->caller->data, kind);
    int *list = nullptr;
    PRN *prn = nullptr;
    if (!err) err = bufopen(&prn);
    if (!err) err = sikvo_function_exec(call, TYPE_LIST, dataset, &list, prn);
    if (kind > 0) unset_genr_model();
    fncall_destroy(call);
    sikvo_print_destroy(prn);
    if (err) {
        gui_errmsg(err);
        free(list);
        return nullptr;
    }
    for (int j = 1; list != nullptr && j <= list[0]; j++) {
        // Unlike the model's regressors above, the constant (ID 0) may appear here if the
        // list-maker returned it.
        if (list[j] >= 0 && list[j] < dataset->v) mylist().push_back(list[j]);
    }
    free(list);
    if (mylist().empty()) return nullptr;
    GtkWidget *w = series_choice(cinfo, i, mylist(), G_CALLBACK(update_mylist_arg));
    update_mylist_arg(GTK_COMBO_BOX(w), nullptr);
    return w;
}

// Picks the kind of widget for parameter i. The tests for model regressors and list-maker series
// come first, as those marks count more than the declared type. Whichever widget is built records
// its own start value, except a string box, which starts empty and unset.
GtkWidget *selector_for_param(fncall_info *cinfo, int i, const char *r, sikvo_bundle *sub)
{
    if (fn_param_uses_xlist(cinfo->func, i)) return xlist_widget(cinfo, i);
    if (fn_param_uses_mylist(cinfo->func, i)) return mylist_widget(cinfo, i);
    int t = fn_param_type(cinfo->func, i);
    if (t == TYPE_BOOL) return bool_widget(cinfo, i, r, sub);
    if (t == TYPE_INT || t == TYPE_OBS) return int_widget(cinfo, i, r, sub);
    if (t == TYPE_SCALAR && std::isfinite(fn_param_minval(cinfo->func, i)) &&
        std::isfinite(fn_param_maxval(cinfo->func, i)) && std::isfinite(fn_param_step(cinfo->func, i))) {
        return scalar_spin(cinfo, i, r, sub);
    }
    if (t == TYPE_STRING) return string_widget(cinfo, i);
    return object_selector(cinfo, i, r, sub);
}

// ---- "depends" of the ui-maker: a widget sensitive on an earlier one ----

enum cond_op { COND_EQ, COND_LT, COND_GT, COND_NE };

} // namespace

// The argument widget of the parameter named name among the first n
// (all when n is -1), or NULL.
GtkWidget *get_selector_for_param(fncall_info *cinfo, const char *name, int n)
{
    // n is cut to the number of selectors, so the loop cannot run past the vector.
    const int top = n < 0 ? (int) cinfo->selectors.size() : std::min(n, (int) cinfo->selectors.size());
    for (int j = 0; j < top; j++) {
        const char *pn = fn_param_name(cinfo->func, j);
        // Slots whose widget has not been built yet are NULL and are skipped.
        if (cinfo->selectors[(size_t) j] != nullptr && pn != nullptr && strcmp(pn, name) == 0) {
            return cinfo->selectors[(size_t) j];
        }
    }
    return nullptr;
}

namespace {

bool condition_holds(GtkWidget *target, GtkWidget *dependent)
{
    int val = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dependent), "condval"));
    const int op = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dependent), "condop"));
    int x = gtk_combo_box_get_active(GTK_COMBO_BOX(target));
    // Two ways to compare: normally the index is turned into the parameter's value through "minv",
    // so index 1 with a minimum of 1 gives 2. With "cond_on_index" set, the raw index is compared
    // with the place of the empty choice.
    if (g_object_get_data(G_OBJECT(dependent), "cond_on_index") == nullptr) {
        x += GPOINTER_TO_INT(g_object_get_data(G_OBJECT(target), "minv"));
    } else {
        // the empty choice moves to the end when the list is refilled
        val = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(target), "nullpos"));
    }
    switch (op) {
    case COND_LT: return x < val;
    case COND_GT: return x > val;
    case COND_NE: return x != val;
    default: return x == val;
    }
}

void cb_toggle_sensitivity(GtkWidget *target, GtkWidget *dependent)
{
    const bool on = condition_holds(target, dependent);
    gtk_widget_set_sensitive(dependent, on);
    // An option that no longer applies must not stay ticked. Unticking fires its "toggled" signal,
    // so the stored argument becomes "0" as well.
    if (!on && GTK_IS_TOGGLE_BUTTON(dependent) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dependent))) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dependent), FALSE);
    }
}

// Reads "name" or "name op value"; false (with the message written) when
// the text is not one of these.
bool parse_depends(const char *dep, std::string &name, int *op, int *val, bool *plain)
{
    *plain = dep[sikvo_namechar_spn(dep)] == '\0';
    // A name alone leaves op and val untouched; the caller has set them to "equal to 1", which
    // fits a check box that must be on.
    if (*plain) {
        name = dep;
        return true;
    }
    // Each size is one more than the width in the sscanf format below, for the terminating null;
    // change the two together.
    char nm[32], ops[3], vs[16];
    // "mode = 2" gives "mode", "=" and "2", and "mode=2" gives the same, since the blanks may be
    // left out. The result must be 3, so a missing operator or value is refused.
    if (sscanf(dep, "%31[^=<>! ] %2[=<>!]%15s", nm, ops, vs) != 3) {
        fprintf(stderr, "ui-maker depends: invalid depends '%s'\n", dep);
        return false;
    }
    name = nm;
    *val = !strcmp(vs, "TRUE") ? 1 : !strcmp(vs, "FALSE") ? 0 : atoi(vs);
    if (*val < 0) {
        fprintf(stderr, "ui-maker depends: invalid value '%s'\n", vs);
        return false;
    }
    if (!strcmp(ops, "=") || !strcmp(ops, "==")) *op = COND_EQ;
    else if (!strcmp(ops, "<")) *op = COND_LT;
    else if (!strcmp(ops, ">")) *op = COND_GT;
    else if (!strcmp(ops, "!=")) *op = COND_NE;
    else {
        fprintf(stderr, "ui-maker depends: invalid operator '%s'\n", ops);
        return false;
    }
    return true;
}

// Makes w sensitive according to a combo box. A plain name means "something other than the empty
// choice is selected"; otherwise the value is compared with the operator given. A specification
// that does not fit is logged and w stays sensitive.
void combo_dependency(GtkWidget *target, GtkWidget *w, const char *dep, bool plain, int op, int val)
{
    if (plain) {
        // Without an empty choice a plain name would have nothing to test.
        if (g_object_get_data(G_OBJECT(target), "null_OK") == nullptr) {
            fprintf(stderr, "ui-maker depends: invalid combo-box spec '%s'\n", dep);
            return;
        }
        // the empty choice is the first entry
        op = COND_NE;
        val = 0;
        // Tells condition_holds to take the place of the empty choice from the target each time,
        // so the val of 0 set here serves only as a start.
        g_object_set_data(G_OBJECT(w), "cond_on_index", GINT_TO_POINTER(1));
    } else {
        const int minv = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(target), "minv"));
        const int jmax = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(target), "jmax"));
        if (val < minv || val > jmax) {
            fprintf(stderr, "ui-maker depends: invalid combo-box spec '%s'\n", dep);
            return;
        }
    }
    g_object_set_data(G_OBJECT(w), "condval", GINT_TO_POINTER(val));
    g_object_set_data(G_OBJECT(w), "condop", GINT_TO_POINTER(op));
    // Sets the state for the current choice; the signal connected next fires only on later
    // changes. Both condition marks must be in place by now.
    cb_toggle_sensitivity(target, w);
    g_signal_connect(target, "changed", G_CALLBACK(cb_toggle_sensitivity), w);
}

// The "depends" of parameter i's ui bundle, against the parameters before it.
void setup_dependency(fncall_info *cinfo, int i, GtkWidget *w, sikvo_bundle *sub)
{
    int err = 0;
    const char *dep = sub != nullptr && sikvo_bundle_has_key(sub, "depends")
                      ? sikvo_bundle_get_string(sub, "depends", &err) : nullptr;
    if (dep == nullptr || err) return;
    std::string name;
    int op = COND_EQ, val = 1;
    bool plain = false;
    if (!parse_depends(dep, name, &op, &val, &plain)) return;
    // Only the i parameters before this one are searched, as later widgets do not exist yet. A
    // dependency must therefore point backwards in the parameter order.
    GtkWidget *target = get_selector_for_param(cinfo, name.c_str(), i);
    if (target == nullptr) {
        fprintf(stderr, "ui-maker depends: couldn't find '%s'\n", name.c_str());
    } else if (GTK_IS_TOGGLE_BUTTON(target)) {
        // A check box knows only on and off, so just a plain name or an equality makes sense.
        if (!plain && op != COND_EQ) {
            fprintf(stderr, "ui-maker depends: invalid op for toggle '%s'\n", dep);
        } else {
            // "flag" and "flag = TRUE" make w sensitive while the box is ticked, "flag = FALSE"
            // while it is not.
            const bool when_on = plain || val != 0;
            const bool on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(target));
            gtk_widget_set_sensitive(w, when_on ? on : !on);
            if (when_on) sensitize_conditional_on(w, target);
            else desensitize_conditional_on(w, target);
        }
    } else if (GTK_IS_COMBO_BOX(target)) {
        combo_dependency(target, w, dep, plain, op, val);
    } else {
        fprintf(stderr, "ui-maker depends: unsupported usage '%s'\n", dep);
    }
}

// The header spans the three columns of the grid: label, widget and the button for a new object.
void add_table_header(GtkWidget *grid, const char *text, int row)
{
    GtkWidget *l = gtk_label_new(text);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_widget_set_margin_start(l, 5);
    gtk_widget_set_margin_top(l, 3);
    gtk_grid_attach(GTK_GRID(grid), l, 0, row, 3, 1);
}

void attach_cell(GtkWidget *grid, GtkWidget *w, int col, int row)
{
    gtk_widget_set_margin_start(w, 5);
    gtk_widget_set_margin_end(w, 5);
    gtk_widget_set_margin_top(w, 3);
    gtk_widget_set_margin_bottom(w, 3);
    // Only the middle column grows with the window, so labels and buttons keep their width.
    gtk_widget_set_hexpand(w, col == 1);
    gtk_grid_attach(GTK_GRID(grid), w, col, row, 1, 1);
}

// The ui-maker's bundle and its auto-assign marks; false ends the call.
bool read_ui_maker(fncall_info *cinfo)
{
    char *maker = nullptr;
    function_package_get_properties(cinfo->pkg, "ui-maker", &maker, nullptr);
    ufunc *fn = maker ? get_function_from_package(maker, cinfo->pkg) : nullptr;
    free(maker);
    // A package without a ui-maker is the normal case: the call goes on with the declarations
    // alone.
    if (fn == nullptr) return true;
    fncall *call = fncall_new(fn, 0);
    sikvo_bundle *b = nullptr;
    // A ui-maker that fails does not stop the call either: cinfo->ui is left as it was and the
    // core's error state is cleared below.
    if (sikvo_function_exec(call, TYPE_BUNDLE, dataset, &b, nullptr) == 0) cinfo->ui = b;
    fncall_destroy(call);
    sikvo_error_clear();
    bool bad = false;
    for (int i = 0; i < cinfo->n_params && cinfo->ui; i++) {
        sikvo_bundle *sub = ui_sub(cinfo, i);
        int err = 0;
        int aa = sub && sikvo_bundle_has_key(sub, "auto_assign") ? sikvo_bundle_get_int(sub, "auto_assign", &err) : 0;
        if (aa == 0) continue;
        if (aa < 0 || aa > cinfo->n_params) {
            errbox_printf(_("package error: invalid 'auto_assign' value %d"), aa);
        } else if (fn_param_type(cinfo->func, i) == TYPE_STRING) {
            // The flag has to be set here, before the widgets are made, because mark_ui_widget and
            // wants_return_row both test it.
            cinfo->flags |= CALL_AUTO_ASSIGN;
        } else {
            errbox(_("package error: auto_assign parameter must be a string"));
            // The loop goes on after this, so several wrong parameters are reported in one go
            // before the call is ended.
            bad = true;
        }
    }
    if (bad) gui_errmsg(ERR_INVALID_ARG);
    return !bad;
}

// What a parameter's ui bundle puts on its widget: the bundle itself,
// its place among the strings that name the return value, a dependency.
void mark_ui_widget(fncall_info *cinfo, int i, GtkWidget *w, sikvo_bundle *sub)
{
    int err = 0;
    int order = sikvo_bundle_has_key(sub, "auto_assign") ? sikvo_bundle_get_int(sub, "auto_assign", &err) : 0;
    if ((cinfo->flags & CALL_AUTO_ASSIGN) && order > 0) {
        fprintf(stderr, "set assign-order %d on selector %d\n", order, i);
        // The position comes from the package: 1 marks the string that is first in naming the
        // return value, and 0 means the string has no part in it.
        g_object_set_data(G_OBJECT(w), "assign-order", GINT_TO_POINTER(order));
    }
    g_object_set_data(G_OBJECT(w), "ui", sub);
    // The target is looked up among cinfo->selectors, so this must run after the earlier widgets
    // have been stored there.
    setup_dependency(cinfo, i, w, sub);
}

// There is no row if nothing is returned, if a bundle is returned to a call started from the main
// window, or if the package's own string arguments name the result.
bool wants_return_row(const fncall_info *cinfo)
{
    if (cinfo->rettype == TYPE_NONE || cinfo->rettype == TYPE_VOID) return false;
    if (cinfo->rettype == TYPE_BUNDLE && (cinfo->flags & CALL_GUI_MAIN)) return false;
    return !(cinfo->flags & CALL_AUTO_ASSIGN);
}

std::string free_list_name(void)
{
    for (int k = 1; k < 100; k++) {
        char name[16];
        snprintf(name, sizeof name, "List%02d", k);
        // A name is free only if neither a user variable nor a series has it: with List01 in use,
        // List02 is proposed.
        if (!sikvo_is_user_var(name) && current_series_index(dataset, name) < 0) return name;
    }
    return "List99";
}

// Takes two grid rows, the header at row and the box below it. A list that need not be assigned
// gets a combo box with a free name proposed and an empty entry to decline it; other types get a
// plain, empty entry.
void add_return_row(fncall_info *cinfo, GtkWidget *grid, int row)
{
    const char *head = user_func_must_assign(cinfo->func) ? _("Assign return value:")
        : cinfo->rettype == TYPE_LIST ? _("Save return value (optional, clear box for no assignment):")
        : _("Assign return value (optional):");
    add_table_header(grid, head, row);
    GtkWidget *label = gtk_label_new(type_name(cinfo->rettype));
    gtk_widget_set_halign(label, GTK_ALIGN_END);
    attach_cell(grid, label, 0, row + 1);
    GtkWidget *w, *entry;
    if (cinfo->rettype == TYPE_LIST && !user_func_must_assign(cinfo->func)) {
        w = combo_box_text_new_with_entry();
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), "");
        std::string name = free_list_name();
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), name.c_str());
        // Entry 0 is the empty one, so 1 selects the proposed name.
        gtk_combo_box_set_active(GTK_COMBO_BOX(w), 1);
        entry = gtk_bin_get_child(GTK_BIN(w));
        g_signal_connect(w, "changed", G_CALLBACK(update_return), cinfo);
        // The proposed name is already shown, so it must be recorded at once; otherwise the list
        // would be saved only after an edit. The plain entry below starts empty and needs no such
        // call.
        update_return(w, cinfo);
    } else {
        w = entry = gtk_entry_new();
        g_signal_connect(w, "changed", G_CALLBACK(update_return), cinfo);
    }
    gtk_entry_set_max_length(GTK_ENTRY(entry), 31);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 35);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    // Holds the whole widget, which is the combo box for a list and the entry itself otherwise.
    cinfo->ret_entry = w;
    attach_cell(grid, w, 1, row + 1);
}

// The handler gets cinfo as its data and the button as its first argument, so one handler can tell
// buttons apart by what is stored on them.
GtkWidget *add_button(GtkWidget *bbox, const char *stock, GCallback cb, fncall_info *cinfo)
{
    GtkWidget *b = gtk_button_new_from_stock(stock);
    gtk_widget_set_can_default(b, TRUE);
    gtk_box_pack_start(GTK_BOX(bbox), b, FALSE, FALSE, 0);
    g_signal_connect(b, "clicked", cb, cinfo);
    return b;
}

void add_heading(fncall_info *cinfo, GtkWidget *vbox)
{
    cinfo->top_hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    std::string text = cinfo->label ? *cinfo->label : user_func_get_name(cinfo->func);
    if (cinfo->label && (cinfo->flags & CALL_ADDON)) text = _(text.c_str());
    // The escaping variant is needed because a label may contain characters such as & or <, which
    // would break the markup.
    gchar *markup = cinfo->pkgname == "RDmox"
        ? g_markup_printf_escaped("<span weight=\"bold\">%s</span> (%s)", _("State space model"), _("see Help for more"))
        : g_markup_printf_escaped("<span weight=\"bold\">%s</span>", text.c_str());
    GtkWidget *l = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(l), markup);
    g_free(markup);
    gtk_box_pack_start(GTK_BOX(cinfo->top_hbox), l, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), cinfo->top_hbox, FALSE, FALSE, 5);
}

} // namespace

// Builds the dialog and stores its widgets in cinfo. The order matters: the ui bundle is read
// first, as it shapes the widgets; selectors are made in parameter order, as each looks back at
// the earlier ones; the destroy handler comes last. Returns 0 once the window is shown, or 1 after
// a message.
int fncall_build_dialog(fncall_info *cinfo)
{
    if (!read_ui_maker(cinfo)) return 1;
    arglist *remembered = arglist_lookup(cinfo->pkgname.c_str(), cinfo->func);
    GtkWidget *dlg = sikvo_gtk_window();
    gchar *title = g_strdup_printf("sikvo: %s %s", cinfo->pkgname.c_str(), cinfo->version.c_str());
    gtk_window_set_title(GTK_WINDOW(dlg), title);
    g_free(title);
    GtkWidget *vbox = nullptr, *bbox = nullptr;
    sikvo_emulated_dialog_add_structure(dlg, &vbox, &bbox);
    cinfo->dlg = dlg;
    // Lets code that has only the window find the call that belongs to it.
    g_object_set_data(G_OBJECT(dlg), "cinfo", cinfo);
    add_heading(cinfo, vbox);

    GtkWidget *grid = gtk_grid_new();
    int row = 0;
    if (cinfo->n_params >= 2) add_table_header(grid, _("Select arguments:"), row);
    row++;
    // Each parameter moves the row on by two, so the widgets sit on rows 1, 3, 5 and so on below
    // the header on row 0.
    for (int i = 0; i < cinfo->n_params; i++, row += 2) {
        sikvo_bundle *sub = ui_sub(cinfo, i);
        if (sub != nullptr) fprintf(stderr, "arg %d (%s), got ui bundle\n", i, fn_param_name(cinfo->func, i));
        const char *r = arglist_lookup_val(remembered, i);
        int t = fn_param_type(cinfo->func, i);
        // Strings are not preset from the last call; other types are given the remembered text, if
        // there is one.
        GtkWidget *w = selector_for_param(cinfo, i, t == TYPE_STRING ? nullptr : r, sub);
        // The destroy handler is not connected yet, so taking the window down here does not run
        // fncall_dialog_destruction and cinfo stays with the caller. The grid is not in the window
        // at this point and is destroyed on its own.
        if (w == nullptr) {
            errbox(_("Setup of function failed"));
            cinfo->dlg = nullptr;
            gtk_widget_destroy(dlg);
            gtk_widget_destroy(grid);
            return 1;
        }
        // Stored by index, which does not enlarge the vector, so it must already have a slot for
        // each parameter. Later selectors and dependencies read these slots.
        cinfo->selectors[i] = w;
        if (sub != nullptr) mark_ui_widget(cinfo, i, w, sub);
        GtkWidget *label = gtk_label_new(param_label(cinfo, i, sub).c_str());
        gtk_widget_set_halign(label, GTK_ALIGN_END);
        attach_cell(grid, label, 0, row);
        attach_cell(grid, w, 1, row);
        // Not every type gets a button for making a new object; NULL leaves the third column
        // empty.
        if (GtkWidget *plus = add_new_object_button(t, w, fn_param_name(cinfo->func, i))) {
            gtk_widget_set_hexpand(plus, FALSE);
            gtk_grid_attach(GTK_GRID(grid), plus, 2, row, 1, 1);
        }
    }
    if (wants_return_row(cinfo)) add_return_row(cinfo, grid, row + (cinfo->n_params > 0 ? 1 : 0));
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 0);

    // The option means something only when the sample is shorter than the data: t1 = 10 and t2 =
    // 59 cover 50 observations, so it is shown if n is 100 and not if n is 50.
    if ((cinfo->flags & CALL_DATA_ACCESS) && dataset && dataset->t2 - dataset->t1 + 1 < dataset->n) {
        GtkWidget *check = gtk_check_button_new_with_label(_("allow access to out-of-sample data"));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), fncall_allow_full_data());
        // Applies the current setting directly, since the check box was set before its handler was
        // connected.
        allow_full_data_access(fncall_allow_full_data());
        g_signal_connect(check, "toggled", G_CALLBACK(set_allow_full_data), nullptr);
        gtk_box_pack_start(GTK_BOX(vbox), check, FALSE, FALSE, 5);
    }

    add_button(bbox, "gtk-apply", G_CALLBACK(fncall_exec_callback), cinfo);
    add_button(bbox, "gtk-close", G_CALLBACK(fncall_close), cinfo);
    GtkWidget *ok = add_button(bbox, "gtk-ok", G_CALLBACK(fncall_exec_callback), cinfo);
    // Apply and OK share one handler; the "close" mark, set on OK alone, is what tells them apart.
    g_object_set_data(G_OBJECT(ok), "close", GINT_TO_POINTER(1));
    gtk_widget_grab_default(ok);
    if (cinfo->pkgname == "RDmox") {
        context_help_button(bbox, KALMAN);
    } else {
        GtkWidget *help = add_button(bbox, "gtk-help", G_CALLBACK(fncall_help), cinfo);
        gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(bbox), help, TRUE);
    }
    // Connected only now that the dialog is complete, so a failed setup above never reaches this
    // handler.
    g_signal_connect(dlg, "destroy", G_CALLBACK(fncall_dialog_destruction), cinfo);
    if (cinfo->caller != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(dlg), GTK_WINDOW(vwin_toplevel(cinfo->caller)));
    }
    gtk_widget_show_all(dlg);
    return 0;
}

// ---- refilling the selectors once a new object exists ----

namespace {

// Maps a reference type to the type it refers to, so that a new matrix, for example, reaches both
// matrix and matrix-reference selectors.
int value_type(int t)
{
    switch (t) {
    case TYPE_SCALAR_REF: return TYPE_SCALAR;
    case TYPE_SERIES_REF: return TYPE_SERIES;
    case TYPE_MATRIX_REF: return TYPE_MATRIX;
    case TYPE_BUNDLE_REF: return TYPE_BUNDLE;
    case TYPE_ARRAY_REF: return TYPE_ARRAY;
    default: return t;
    }
}

int index_of(const std::vector<std::string> &v, const std::string &s)
{
    // Returns the place of the first match, or -1 if s is not there.
    auto it = std::find(v.begin(), v.end(), s);
    return it == v.end() ? -1 : (int) (it - v.begin());
}

// The entry the launching selector takes: the new object's, or the last
// made (for series, the one before "const").
int launched_choice(const std::vector<std::string> &names, int type, const char *name)
{
    // When the new object is not among the names offered, the first entry is taken.
    if (name != nullptr) return std::max(index_of(names, name), 0);
    int k = (int) names.size() - 1;
    if (value_type(type) == TYPE_SERIES) {
        int c = index_of(names, "const");
        // In y, x, const, index the constant is at 2, so 1 is chosen: x, the newest series. If the
        // constant is first there is nothing before it, and the last entry stays the choice.
        if (c > 0) k = c - 1;
    }
    return k;
}

void refill_selector(GtkWidget *w, int ptype, bool launching, int type, const char *name)
{
    GtkComboBoxText *box = GTK_COMBO_BOX_TEXT(w);
    GtkEntry *entry = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(w)));
    // Read before the entries are removed, so that the user's choice or typed text can be put back
    // afterwards.
    const std::string shown = trimmed(gtk_entry_get_text(entry));
    std::vector<std::string> names = get_selection_list(ptype, nullptr);
    gtk_combo_box_text_remove_all(box);
    for (const std::string &n : names) gtk_combo_box_text_append_text(box, n.c_str());
    const int null_ok = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "null_OK"));
    int nullpos = -1;
    if (null_ok) {
        // The empty choice goes to the end here, while object_selector puts it first. "nullpos" is
        // updated to match, because condition_holds relies on it: with three names it becomes 3.
        nullpos = (int) names.size();
        gtk_combo_box_text_append_text(box, null_ok == 2 ? "automatic" : "[null]");
        g_object_set_data(G_OBJECT(w), "nullpos", GINT_TO_POINTER(nullpos));
    }
    int k = -1;
    // The selector that started the new object takes it; the others keep what they showed, if it
    // is still offered.
    if (launching) {
        k = launched_choice(names, type, name);
    } else if ((k = index_of(names, shown)) < 0) {
        if (is_nullarg_label(shown)) {
            k = nullpos;
        } else if (shown.empty()) {
            gtk_combo_box_text_prepend_text(box, "");
            // The blank entry put in front moves the others down by one, so the stored place of
            // the empty choice must move too.
            if (nullpos >= 0) g_object_set_data(G_OBJECT(w), "nullpos", GINT_TO_POINTER(nullpos + 1));
            k = 0;
        }
    }
    // Selecting an entry or setting the text fires "changed", so the stored argument follows. Text
    // that matches no entry, such as a typed expression, is written back unchanged.
    if (k >= 0) gtk_combo_box_set_active(GTK_COMBO_BOX(w), k);
    else gtk_entry_set_text(entry, shown.c_str());
}

} // namespace

// Called after an object of the given type has been made. launching is the selector it was made
// from and may match none; name may be NULL, in which case launched_choice works out the newest
// entry.
void update_combo_selectors(fncall_info *cinfo, GtkWidget *launching, int type, const char *name)
{
    for (int i = 0; i < cinfo->n_params && i < (int) cinfo->selectors.size(); i++) {
        GtkWidget *w = cinfo->selectors[(size_t) i];
        // Only boxes with an entry list objects. Label lists and the regressor choices have none
        // and must keep their entries, as their arguments are worked out from the position.
        if (w == nullptr || !GTK_IS_COMBO_BOX_TEXT(w) || !gtk_combo_box_get_has_entry(GTK_COMBO_BOX(w))) continue;
        const int ptype = fn_param_type(cinfo->func, i);
        if (value_type(ptype) != value_type(type)) continue;
        refill_selector(w, ptype, w == launching, type, name);
    }
}

