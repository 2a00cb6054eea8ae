// The single-series slots and order spins of the selection dialog, and
// reading them back on OK.
#include <cmath>
#include <cstring>
#include <glib/gi18n.h>

#include "selector_priv.h"
#include "dialogs.h"
#include "lagpref.h"
#include "library_stats.h"
#include "sikvo.h"

// Creates the widgets for a dialog's additional inputs, such as a single named series, a lag order
// or a rank, and later turns their contents into command text, option values and remembered
// defaults. Most widgets sit in sr->extra, where the meaning of a slot depends on sr->ci, so
// builder, callback and parser must agree on the index. parse_extra_widgets drives the reading:
// option values first, then at most one parser for command text. Parsers append to the command
// list or fill tail, and several save accepted input in sel_mem. Bad input is reported to the user
// and marked in sr->error.
GtkWidget *multiplot_menu = nullptr;
GtkWidget *multiplot_label = nullptr;

namespace {

void flip_multiplot_axis(GtkComboBox *combo, gpointer)
{
    if (multiplot_label != nullptr) {
        // The label names the axis left for the list: when the combo gives the single series the X
        // axis, the list holds the Y-axis variables.
        gtk_label_set_text(GTK_LABEL(multiplot_label),
                           gtk_combo_box_get_active(combo) > 0 ? _("Y-axis variables")
                                                               : _("X-axis variables"));
    }
}

// Runs when the combo is destroyed; clearing both pointers keeps later code from touching widgets
// that are gone.
void forget_multiplot(GtkWidget *, gpointer)
{
    multiplot_menu = nullptr;
    multiplot_label = nullptr;
}

// Keeps the visible name and the number stored under "data" in step. The index is not checked
// here, so v must be a valid series number.
void set_slot(GtkWidget *entry, int v)
{
    gtk_entry_set_text(GTK_ENTRY(entry), dataset->varname[v]);
    g_object_set_data(G_OBJECT(entry), "data", GINT_TO_POINTER(v));
}

// Applies fn to the series of every selected row of the left list.
template <class F> void for_selected_series(selector *sr, F fn)
{
    GtkTreeModel *model = nullptr;
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(sr->left_list));
    GList *rows = gtk_tree_selection_get_selected_rows(sel, &model);
    for (GList *l = rows; l != nullptr; l = l->next) {
        GtkTreeIter iter;
        // Stays -1 if the row cannot be read, and fn is then not called for it.
        int id = -1;
        if (gtk_tree_model_get_iter(model, &iter, (GtkTreePath *) l->data)) {
            gtk_tree_model_get(model, &iter, COL_ID, &id, -1);
        }
        if (id >= 0) {
            fn(id);
        }
    }
    // GTK hands over both the list and the paths in it, so both are freed here.
    g_list_free_full(rows, (GDestroyNotify) gtk_tree_path_free);
}

// Gives the series to prefill in the extra slot, with 0 meaning nothing to offer.
int remembered_extra_series(int ci)
{
    switch (ci) {
    case WLS: return sel_mem.wtvar;
    case HECKIT: return sel_mem.selvar;
    case INTREG: return sel_mem.hivar;
    case COUNTMOD: return sel_mem.offvar;
    case DURATION: return sel_mem.censvar;
    case BIPROBIT: return sel_mem.y2var;
    case LOESS: case NADARWAT:
        if (sel_mem.np_xvar > 0) {
            return sel_mem.np_xvar;
        }
        // Without a remembered regressor, the first nonzero member of the last list is taken.
        // Element 0 is the count, so {2, 0, 5} yields 5.
        for (int i = 1; sel_mem.xlist != nullptr && i <= sel_mem.xlist[0]; i++) {
            if (sel_mem.xlist[i] != 0) {
                return sel_mem.xlist[i];
            }
        }
        return 0;
    default: return 0;
    }
}

// The series an entry names, or -1 when it is empty or no series.
int slot_series(GtkWidget *entry)
{
    const char *s = gtk_entry_get_text(GTK_ENTRY(entry));
    if (s == nullptr || *s == '\0') {
        return -1;
    }
    int v = current_series_index(dataset, s);
    // Series 0 is refused along with unknown names, so a valid result is always positive.
    return (v > 0 && v < dataset->v) ? v : -1;
}

// Describes how one command's single-series slot is read: the message if it is empty, where the
// series is written, and where it is remembered. A null memory means that this table saves
// nothing.
struct slot_rule {
    int ci;
    const char *missing; // null: optional
    int place;           // where the series goes
    int *memory;
};

// The LIST places write straight to the command list and differ in which side gets a blank. The
// TAIL places fill the caller's tail string instead, as " name" or, with a separator, " ; name".
enum { TO_LIST_BLANK_FIRST, TO_LIST_BLANK_AFTER, TO_TAIL, TO_TAIL_SEP, TO_LIST_BOTH };

// Returns null for a command that has no slot of this kind, which parse_extra_widgets takes as
// nothing to do. The table is static, so the returned pointer stays valid.
const slot_rule *rule_for(int ci)
{
    static const slot_rule rules[] = {
        {ANOVA, N_("You must specify a treatment variable"), TO_LIST_BLANK_FIRST, nullptr},
        {BIPROBIT, N_("You must specify a second dependent variable"), TO_TAIL, &sel_mem.y2var},
        {HECKIT, N_("You must specify a selection variable"), TO_TAIL, &sel_mem.selvar},
        {INTREG, N_("You must specify an upper bound variable"), TO_LIST_BOTH, &sel_mem.hivar},
        {WLS, N_("You must select a weight variable"), TO_LIST_BLANK_AFTER, &sel_mem.wtvar},
        {DURATION, nullptr, TO_TAIL_SEP, &sel_mem.censvar},
        {COUNTMOD, nullptr, TO_TAIL_SEP, &sel_mem.offvar},
        {LOESS, N_("You must specify an independent variable"), TO_TAIL, nullptr},
        {NADARWAT, N_("You must specify an independent variable"), TO_TAIL, nullptr},
        {FactorPlot, "You must select a Y-axis variable", TO_LIST_BLANK_AFTER, nullptr},
        {FrischPlot, "You must select a Y-axis variable", TO_LIST_BLANK_AFTER, nullptr},
        {ThreeDPlot, "You must select a Y-axis variable", TO_LIST_BLANK_AFTER, nullptr},
    };
    for (const slot_rule &r : rules) {
        if (r.ci == ci) {
            return &r;
        }
    }
    return nullptr;
}

// Only warns and marks the selection as failed; it does not stop the caller, which must return or
// skip its own output.
void refuse(selector *sr, const char *msg)
{
    warnbox(msg);
    sr->error = 1;
}

// An empty or unknown name is an error only if the rule has a message. For DURATION and COUNTMOD
// the slot is optional, and tail and memory are then left unchanged.
void parse_series_slot(selector *sr, const slot_rule *r, std::string &tail)
{
    int v = sr->extra[0] != nullptr ? slot_series(sr->extra[0]) : -1;
    if (v < 0) {
        if (r->missing != nullptr) {
            // The plot messages are shown as they are, the others translated.
            refuse(sr, (r->ci == FactorPlot || r->ci == FrischPlot || r->ci == ThreeDPlot)
                           ? r->missing : _(r->missing));
        }
        return;
    }
    const char *name = dataset->varname[v];
    switch (r->place) {
    case TO_LIST_BLANK_FIRST: cmdlist_append_series(sr, " ", v); break;
    case TO_LIST_BLANK_AFTER:
        cmdlist_append_series(sr, nullptr, v);
        add_to_cmdlist(sr, " ");
        break;
    case TO_LIST_BOTH:
        cmdlist_append_series(sr, " ", v);
        add_to_cmdlist(sr, " ");
        break;
    case TO_TAIL: tail = std::string(" ") + name; break;
    case TO_TAIL_SEP: tail = std::string(" ; ") + name; break;
    }
    if (r->memory != nullptr) {
        *r->memory = v;
    }
    // Both nonparametric estimators share np_xvar, which remembered_extra_series tries first the
    // next time.
    if (r->ci == LOESS || r->ci == NADARWAT) {
        sel_mem.np_xvar = v;
    }
}

void parse_ar_lags(selector *sr)
{
    const char *s = gtk_entry_get_text(GTK_ENTRY(sr->extra[0]));
    // The text is copied because g_strstrip edits in place, and the entry owns its own string.
    gchar *t = g_strstrip(g_strdup(s != nullptr ? s : ""));
    if (*t == '\0') {
        refuse(sr, _("You must specify a list of lags"));
    } else {
        add_to_cmdlist(sr, t);
        // The semicolon closes the lag list, so that "1 4" becomes "1 4 ; " in the command.
        add_to_cmdlist(sr, " ; ");
        // sel_mem owns its copy, so the old string is released before it is replaced.
        g_free(sel_mem.arlags);
        sel_mem.arlags = g_strdup(t);
    }
    g_free(t);
}

void parse_quantiles(selector *sr)
{
    const char *s = gtk_entry_get_text(GTK_ENTRY(sr->extra[0]));
    gchar *t = g_strstrip(g_strdup(s != nullptr ? s : ""));
    if (*t == '\0') {
        refuse(sr, _("You must specify a quantile"));
        g_free(t);
        return;
    }
    // The braces turn the typed numbers into a matrix literal: ".25 .5" becomes "{.25 .5}", to
    // which commas are then added.
    gchar *wrapped = g_strdup_printf("{%s}", t);
    g_free(t);
    char *csv = comma_separate_numbers(wrapped);
    int err = 0;
    // The matrix is built only to learn whether the text parses. It is freed at once, and the text
    // itself goes into the command.
    sikvo_matrix *m = generate_matrix(csv, dataset, &err);
    sikvo_matrix_free(m);
    if (err) {
        warnbox(_("Invalid quantile specification"));
        sr->error = err;
    } else {
        add_to_cmdlist(sr, csv);
        add_to_cmdlist(sr, " ");
    }
    g_free(wrapped);
}

// The text of a Tobit bound entry: 1 empty, 2 "NA", 0 a number in *x, -1
// a bad number (the message shown).
int read_bound(selector *sr, GtkWidget *entry, double *x)
{
    // Works on a stripped copy, so surrounding blanks do not matter. *x is written only when 0 is
    // returned; otherwise the caller's starting value stands.
    gchar *t = g_strstrip(g_strdup(gtk_entry_get_text(GTK_ENTRY(entry))));
    int ret = 0;
    if (*t == '\0') {
        ret = 1;
    } else if (strcmp(t, "NA") == 0) {
        ret = 2;
    } else if (check_atof(t)) {
        refuse(sr, sikvo_errmsg_get());
        ret = -1;
    } else {
        *x = g_ascii_strtod(t, nullptr);
    }
    g_free(t);
    return ret;
}

void set_tobit_option(selector *sr, sikvo_opt opt, double x)
{
    // The value and the option bit are set together, so the bound is both stored and switched on.
    set_optval_double(TOBIT, opt, x);
    sr->opts |= opt;
}

// The bounds a Tobit model is censored at; NaN stands for no limit.
void parse_tobit_bounds(selector *sr)
{
    double lo = 0, hi = NAN;
    int lk = read_bound(sr, sr->extra[0], &lo);
    // The upper entry is not read after a bad lower one, so the user gets a single message.
    int hk = lk < 0 ? -1 : read_bound(sr, sr->extra[1], &hi);
    if (lk < 0 || hk < 0) {
        return;
    }
    // Typing -1e300 counts as no lower limit, the same as "NA".
    bool lo_na = lk == 2 || (lk == 0 && lo == -1e300);
    // An empty lower entry means 0, whereas "NA" means no lower limit at all.
    if (lk == 1) {
        lo = 0;
    }
    sel_mem.tobit_lo = lo_na ? NAN : lo;
    sel_mem.tobit_hi = hk == 0 ? hi : NAN;
    // No upper limit was given. A lower bound of 0 needs no option here, being the estimator's
    // default; another value is passed under OPT_L.
    if (hk != 0) {
        if (lo_na) {
            // the estimator's lower limit defaults to 0: say "none" outright
            set_optval_string(TOBIT, OPT_L, "NA");
            sr->opts |= OPT_L;
        } else if (lo != 0) {
            set_tobit_option(sr, OPT_L, lo);
        }
        return;
    }
    if (lo_na) {
        if (std::isfinite(hi)) {
            set_tobit_option(sr, OPT_M, hi);
        }
        return;
    }
    // With a finite upper bound the lower one is stated even when it is 0: an empty lower entry
    // and an upper entry of 10 give OPT_L with 0 and OPT_M with 10.
    if (lo != 0 || std::isfinite(hi)) {
        set_tobit_option(sr, OPT_L, lo);
    }
    if (std::isfinite(hi)) {
        set_tobit_option(sr, OPT_M, hi);
    }
}

// A greyed-out widget counts as absent, so the value it still displays is not taken as an option.
bool usable(GtkWidget *w)
{
    return w != nullptr && gtk_widget_get_sensitive(w);
}

double spin_double(GtkWidget *w)
{
    return gtk_spin_button_get_value(GTK_SPIN_BUTTON(w));
}

void parse_cluster(selector *sr)
{
    // The dialog's code is mapped first, because the option value is stored under the resulting
    // command code.
    int ci = selector_code_for_core(sr->ci);
    // Clustering needs cross-sectional data, a command that accepts it, and the choice being
    // active in the robust combo.
    if (dataset != nullptr && dataset->structure == CROSS_SECTION && cluster_option_ok(ci) &&
        cluster_option_is_active(sr->robust_combo)) {
        set_optval_string(ci, OPT_C, sel_mem.cluster_var);
        sr->opts |= OPT_C;
    }
}

void parse_stepwise_add(selector *sr)
{
    GtkWidget *combo = sr->extra[0], *alpha = sr->extra[1];
    if (!usable(combo) || !GTK_IS_COMBO_BOX(combo)) {
        return;
    }
    // A usable alpha spin supplies a number; otherwise the text chosen in the combo is itself the
    // option value.
    if (usable(alpha)) {
        gchar buf[G_ASCII_DTOSTR_BUF_SIZE];
        // Formats with a decimal point whatever the locale, so 0.1 is not written as "0,1".
        g_ascii_formatd(buf, sizeof buf, "%g", spin_double(alpha));
        set_optval_string(ADD, OPT_A, buf);
    } else {
        gchar *s = combo_box_get_active_text(combo);
        set_optval_string(ADD, OPT_A, s);
        g_free(s);
    }
}

void parse_stepwise_omit(selector *sr)
{
    GtkWidget *pspin = sr->extra[1], *crit = sr->extra[3];
    if (usable(pspin) && GTK_IS_SPIN_BUTTON(pspin)) {
        int err = 0;
        double x = spin_double(pspin);
        // Writes only if the stored value differs or could not be read, leaving an identical
        // setting alone.
        if (get_optval_double(OMIT, OPT_A, &err) != x || err) {
            set_optval_double(OMIT, OPT_A, x);
        }
    } else if (usable(crit) && GTK_IS_COMBO_BOX(crit)) {
        gchar *s = combo_box_get_active_text(crit);
        if (g_strcmp0(get_optval_string(OMIT, OPT_A), s) != 0) {
            set_optval_string(OMIT, OPT_A, s);
        }
        g_free(s);
    }
}

// The values of the option widgets that are read as numbers.
void parse_option_values(selector *sr)
{
    GtkWidget **x = sr->extra;
    switch (sr->ci) {
    case ADD: parse_stepwise_add(sr); break;
    case OMIT: parse_stepwise_omit(sr); break;
    case QUANTREG:
        if (usable(x[1]) && GTK_IS_SPIN_BUTTON(x[1])) {
            set_optval_double(QUANTREG, OPT_I, spin_double(x[1]));
        }
        break;
    case LOGISTIC: case FE_LOGISTIC:
        if (usable(x[1]) && GTK_IS_SPIN_BUTTON(x[1])) {
            // Stored under LOGISTIC for the fixed-effects variant too. REPROBIT below likewise
            // stores its value under PROBIT.
            set_optval_double(LOGISTIC, OPT_M, spin_double(x[1]));
        }
        break;
    case REPROBIT:
        if (x[0] != nullptr && GTK_IS_SPIN_BUTTON(x[0])) {
            set_optval_int(PROBIT, OPT_G, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(x[0])));
        }
        break;
    default: break;
    }
}

} // namespace

// Returns the box to be packed and hands back the entry inside it through pentry, since callers
// need the entry to read or fill it.
GtkWidget *name_entry_in_hbox(GtkWidget **pentry)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget *e = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(e), 31);
    gtk_entry_set_width_chars(GTK_ENTRY(e), 18);
    gtk_box_pack_start(GTK_BOX(hbox), e, TRUE, TRUE, 0);
    *pentry = e;
    return hbox;
}

// With multiplot set, an axis combo takes the place of the label, and label is ignored. The entry
// is returned without being stored, so the caller must keep it.
GtkWidget *entry_with_label_and_chooser(selector *sr, const char *label, int multiplot,
                                        GCallback chooser)
{
    bool labelled = false;
    if (multiplot) {
        GtkWidget *combo = gtk_combo_box_text_new();
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _("Y-axis variable"));
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _("X-axis variable"));
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
        g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(flip_multiplot_axis), nullptr);
        g_signal_connect(G_OBJECT(combo), "destroy", G_CALLBACK(forget_multiplot), nullptr);
        multiplot_menu = combo;
        table_add_right(sr, combo, 1);
        labelled = true;
    } else if (label != nullptr) {
        table_add_right(sr, gtk_label_new(label), 1);
        labelled = true;
    }
    GtkWidget *b = pix_button(PIX_CHOOSE, _("Choose"));
    g_signal_connect(G_OBJECT(b), "clicked", chooser, sr);
    table_add_mid(sr, b);
    GtkWidget *entry = nullptr;
    table_add_right(sr, name_entry_in_hbox(&entry), 1);
    // The spacer is added only below a labelled slot, and not for the third-variable slot.
    if (labelled && chooser != G_CALLBACK(set_third_var_callback)) {
        table_add_vwedge(sr);
    }
    return entry;
}

void extra_var_box(selector *sr, const char *)
{
    GtkWidget *entry = entry_with_label_and_chooser(sr, nullptr, 0,
                                                    G_CALLBACK(set_extra_var_callback));
    sr->extra[0] = entry;
    int v = remembered_extra_series(sr->ci);
    // The remembered number may come from a dataset with more series, so it is checked against the
    // current one before use.
    if (v > 0 && v < dataset->v) {
        set_slot(entry, v);
    }
}

// Fills the slot from the left list. If several rows are selected, each accepted one overwrites
// the last, so the final one stays.
void set_extra_var_callback(GtkWidget *, selector *sr)
{
    GtkWidget *entry = sr->extra[0];
    if (entry == nullptr || !GTK_IS_ENTRY(entry)) {
        return;
    }
    int ci = sr->ci;
    for_selected_series(sr, [&](int v) {
        // These two models need a binary series here; one that fails the check is passed over and
        // the slot keeps its content.
        if ((ci == HECKIT || ci == BIPROBIT) && binary_var_check(v, dataset->varname[v])) {
            return;
        }
        // A series cannot be both dependent and independent, so choosing it here empties the
        // dependent variable entry.
        if ((ci == LOESS || ci == NADARWAT) && sr->depvar_entry != nullptr &&
            strcmp(gtk_entry_get_text(GTK_ENTRY(sr->depvar_entry)), dataset->varname[v]) == 0) {
            gtk_entry_set_text(GTK_ENTRY(sr->depvar_entry), "");
        }
        set_slot(entry, v);
    });
}

void set_third_var_callback(GtkWidget *, selector *sr)
{
    // right_list1 may hold something other than an entry in other dialogs, hence the type check.
    GtkWidget *entry = sr->right_list1;
    if (entry == nullptr || !GTK_IS_ENTRY(entry)) {
        return;
    }
    for_selected_series(sr, [&](int v) { set_slot(entry, v); });
}

GtkWidget *AR_order_spin(selector *sr)
{
    int ci = sr->ci;
    int lo = 1, hi, val;
    const char *label = _("AR order:");
    if (ci == ARCH) {
        label = _("ARCH order:");
        val = dataset->pd;
        // The range follows the data frequency: quarterly data start at 4 and allow up to 8.
        hi = 2 * dataset->pd;
    } else if (ci == MIDASREG) {
        lo = 0, hi = 100, val = sel_mem.mds_order;
    } else {
        // With a frequency above 12 the limit is two less than it, so 24 gives 22; otherwise it is
        // 10.
        hi = dataset->pd > 12 ? dataset->pd - 2 : 10;
        val = sel_mem.dpd_p;
    }
    // A default order replaces the value chosen above only if it is positive and fits the range.
    if (sel_mem.default_order > 0 && sel_mem.default_order <= hi) {
        val = sel_mem.default_order;
    }
    GtkWidget *spin = gtk_spin_button_new_with_range(lo, hi, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), val);
    labelled_row(sr, label, spin, 5);
    sr->extra[0] = spin;
    return spin;
}

GtkWidget *lag_order_spin(selector *sr, int with_rank)
{
    int ci = sr->ci;
    // Caps the lag at 36 for more than 71 observations, otherwise at half their number, so 40
    // observations allow 20.
    int maxlag = dataset->n > 71 ? 36 : dataset->n / 2;
    int val = (sel_mem.default_order > 0 && sel_mem.default_order <= maxlag)
                  ? sel_mem.default_order : MIN(dataset->pd, 12);
    int lo = ci == COINT ? 0 : 1;
    const char *label = _("lag order:");
    if (ci == VLAGSEL) {
        lo = 2;
        // Lag selection looks further than the usual order: with quarterly data and no default, 4
        // becomes 8, still limited by maxlag.
        val = MIN(2 * val, maxlag);
        label = _("maximum lag:");
    }
    // A very short dataset could put the limit below the minimum; raising it keeps the spin's
    // range valid.
    maxlag = MAX(maxlag, lo);
    GtkWidget *spin = gtk_spin_button_new_with_range(lo, maxlag, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), val);
    // The single order is locked while a specific list of VAR lags is in force.
    gtk_widget_set_sensitive(spin, get_VAR_lags_list() == nullptr);
    g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(lag_order_sync), sr);
    labelled_row(sr, label, spin, 5);
    sr->extra[0] = spin;
    if (with_rank) {
        GtkWidget *rank = gtk_spin_button_new_with_range(1, 10, 1);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(rank), sel_mem.jrank);
        gtk_widget_set_tooltip_text(labelled_row(sr, _("rank:"), rank, 5),
                                    _("Number of cointegrating vectors"));
        sr->extra[1] = rank;
    }
    return spin;
}

void new_var_callback(GtkWidget *, selector *sr)
{
    edit_dialog(GENR, _("sikvo: add var"), _("Enter formula for new variable"), nullptr,
                do_selector_genr, sr, 2, sr->dialog);
}

// Clustering and option values are read for every command, before the one branch that writes
// command text. The named cases are tested before the rule table, which covers the single-series
// slots.
void parse_extra_widgets(selector *sr, std::string &tail)
{
    int ci = sr->ci;
    parse_cluster(sr);
    parse_option_values(sr);
    if (ci == AR && sr->extra[0] != nullptr) {
        parse_ar_lags(sr);
    } else if (ci == QUANTREG && sr->extra[0] != nullptr) {
        parse_quantiles(sr);
    } else if (ci == TOBIT && sr->extra[0] != nullptr && sr->extra[1] != nullptr) {
        parse_tobit_bounds(sr);
    } else if (ci == KUPOD) {
        parse_kupod_block(sr);
    } else if (const slot_rule *r = rule_for(ci)) {
        parse_series_slot(sr, r, tail);
    }
}

void parse_third_var_slot(selector *sr)
{
    // Gives -1 if the slot is missing, is not an entry or names no usable series, so one test
    // below covers all three.
    int v = (sr->right_list1 != nullptr && GTK_IS_ENTRY(sr->right_list1))
                ? slot_series(sr->right_list1) : -1;
    if (v > 0) {
        cmdlist_append_series(sr, " ", v);
        return;
    }
    int ci = sr->ci;
    // The third variable is optional for ANOVA; the other commands are refused with a message that
    // names the role to fill.
    if (ci == ANOVA) {
        return;
    }
    if (ci == ThreeDPlot) {
        refuse(sr, _("You must select a Z-axis variable"));
    } else if (ci == GR_FBOX || ci == Fsummary || ci == FactorPlot) {
        refuse(sr, _("You must select a factor variable"));
    } else {
        refuse(sr, _("You must select a control variable"));
    }
}
