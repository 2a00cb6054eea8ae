// The calculator's p-values, critical values and random series: the core
// computes and prints, these read the page and show the answer.
#include <cmath>
#include <string>
#include <glib/gi18n.h>

#include "calculator_priv.h"
#include "base_utils.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "library.h"
#include "sikvo.h"
#include "viewers.h"
#include "sikvo/codes.h"
#include "sikvo/dataset.h"
#include "sikvo/matrix.h"
#include "sikvo/print.h"
#include "sikvo/stats.h"
#include "sikvo/strutils.h"

namespace {

struct parm_kinds {
    int k1, k2;  // -1: no such parameter
};

// Gives the entry kinds in the order in which the page's entries are read. For the binomial the
// probability comes first and the number of trials second; random_command relies on the same
// order.
parm_kinds kinds_of(int code)
{
    switch (code) {
    case CALC_DIST_UNIFORM: return {ENTRY_REAL, ENTRY_REAL};
    case CALC_DIST_NORMAL: return {ENTRY_REAL, ENTRY_REAL_POS};
    case CALC_DIST_T:
    case CALC_DIST_CHISQ: return {ENTRY_INT_POS, -1};
    case CALC_DIST_F: return {ENTRY_INT_POS, ENTRY_INT_POS};
    case CALC_DIST_GAMMA:
    case CALC_DIST_WEIBULL: return {ENTRY_REAL_POS, ENTRY_REAL_POS};
    case CALC_DIST_BINOMIAL: return {ENTRY_PROB, ENTRY_INT_POS};
    case CALC_DIST_POISSON: return {ENTRY_REAL_POS, -1};
    default: return {ENTRY_INT_POS, ENTRY_INT_POS};
    }
}

// Integer entries report failure as -1, which is outside their valid range. For the real kinds -1
// can be a proper value, so there NaN marks the failure.
bool entry_failed(double x, int kind)
{
    return (kind == ENTRY_INT_NONNEG || kind == ENTRY_INT_POS) ? x == -1 : std::isnan(x);
}

// Reads one entry; false on failure (the message has been shown).
bool read_entry(GtkWidget *entry, int kind, double *x)
{
    *x = entry_get_numeric_value(entry, kind);
    return !entry_failed(*x, kind);
}

// The kind of the x value in get_pvalue: any real for the symmetric normal and t, a count for the
// discrete distributions, a positive real for the rest.
int value_kind(int code)
{
    switch (code) {
    case CALC_DIST_NORMAL:
    case CALC_DIST_T: return ENTRY_REAL;
    case CALC_DIST_BINOMIAL:
    case CALC_DIST_POISSON: return ENTRY_INT_NONNEG;
    default: return ENTRY_REAL_POS;
    }
}

// Reads n and k from the page, fetches the bounds through a plugin function and prints them. The
// cast must match the plugin's real signature, as the compiler cannot check it.
void dw_report(const dist_page &page)
{
    double n = 0, k = 0;
    if (!read_entry(page.entry[0], ENTRY_INT_POS, &n) || !read_entry(page.entry[1], ENTRY_INT_POS, &k)) {
        return;
    }
    auto lookup = (int (*)(int, int, sikvo_matrix **)) gui_get_plugin_function("dw_lookup");
    if (lookup == nullptr) return;
    sikvo_matrix *m = nullptr;
    int err = lookup((int) n, (int) k, &m);
    if (err) {
        gui_errmsg(err);
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        sikvo_matrix_free(m);
        return;
    }
    // The matrix holds dL, dU, n and k in that order. The heading takes n and k from the lookup's
    // result, not from the entries.
    pprintf(prn, "%s, n = %d, k = %d\n\n", _("5% critical values for Durbin-Watson statistic"),
            (int) m->val[2], (int) m->val[3]);
    pprintf(prn, "  dL = %6.4f\n", m->val[0]);
    pprintf(prn, "  dU = %6.4f\n", m->val[1]);
    sikvo_matrix_free(m);
    view_buffer(prn, 77, 300, _("sikvo: critical values"), STAT_TABLE, nullptr);
}

// Expects the critical value of the standard normal and rescales it for other parameters. With
// mean 100, standard deviation 15 and alpha 0.05, about 1.645 becomes 15 * 1.645 + 100 = 124.7.
void print_normal_critval(PRN *prn, const double *parms, double alpha, double value)
{
    if (parms[0] != 0 || parms[1] != 1) {
        // The second figure shown is the variance, so a standard deviation of 15 appears as N(100,
        // 225).
        pprintf(prn, "N(%g, %g)", parms[0], parms[1] * parms[1]);
        value = parms[1] * value + parms[0];
    } else {
        pputs(prn, _("Standard normal distribution"));
    }
    pputs(prn, "\n ");
    pprintf(prn, _("right-tail probability = %g"), alpha);
    pputs(prn, "\n ");
    pprintf(prn, _("complementary probability = %g"), 1 - alpha);
    // Doubling makes sense only below one half: 0.05 gives 0.1, whereas 0.6 would give 1.2, which
    // is no probability.
    if (alpha < 0.5) {
        pputs(prn, "\n ");
        pprintf(prn, _("two-tailed probability = %g"), 2 * alpha);
    }
    pputs(prn, "\n\n ");
    pprintf(prn, _("Critical value = %g"), value);
    pputc(prn, '\n');
}

// Builds the script line for the series: a normal with parameters 0 and 1 and the name x gives
// "series x = randgen(N,0,1)".
std::string random_command(int code, const char *name, const double *p)
{
    // Indexed by calc_dist, so the order must follow that enum. The table ends at
    // CALC_DIST_WEIBULL; CALC_DIST_DW must not be passed.
    static const char *forms[] = {"u,%g,%g", "N,%g,%g", "t,%g", "X,%g", "F,%g,%g",
                                  "G,%g,%g", "B,%g,%g", "P,%g", "W,%g,%g"};
    // Under a locale with a decimal comma, 0.5 would print as "0,5" and the comma would read as an
    // argument separator.
    sikvo_push_c_numeric_locale();
    // Both values are always passed; forms with a single %g ignore the second.
    gchar *args = g_strdup_printf(forms[code], p[0], p[1]);
    sikvo_pop_c_numeric_locale();
    std::string cmd = std::string("series ") + name + " = randgen(" + args + ")";
    g_free(args);
    return cmd;
}

// Returns null, with *code unset, when the notebook's page has no record. The pointer refers into
// cw->dpages, so it holds only as long as that vector is not resized.
const dist_page *current_dist_page(calculator_window *cw, int *code)
{
    int page = calc_current_page(cw);
    if (page < 0 || page >= (int) cw->dpages.size()) return nullptr;
    *code = calc_page_dist(cw->mode, page);
    return &cw->dpages[page];
}

} // namespace

// Parameters fill the first one or two entries, and *next tells callers where the page's own entry
// (x, probability or name) follows: 1 for t, 2 for the normal. An absent second parameter stays 0.
// On a bad entry *next is not written.
int get_dist_entry_vector(const dist_page *page, int code, double *parms, int *next)
{
    parm_kinds k = kinds_of(code);
    parms[0] = parms[1] = 0;
    if (!read_entry(page->entry[0], k.k1, &parms[0])) return 1;
    int used = 1;
    if (k.k2 >= 0) {
        if (!read_entry(page->entry[1], k.k2, &parms[1])) return 1;
        used = 2;
    }
    if (next != nullptr) *next = used;
    return 0;
}

void get_pvalue(GtkWidget *, calculator_window *cw)
{
    int code = 0;
    const dist_page *page = current_dist_page(cw, &code);
    double parms[2];
    int next = 0;
    if (page == nullptr || get_dist_entry_vector(page, code, parms, &next)) return;
    double x = 0;
    if (!read_entry(page->entry[next], value_kind(code), &x)) return;
    // From here on x is a z score: 130 with mean 100 and standard deviation 15 becomes 2. Both the
    // computation and the printout use it.
    if (code == CALC_DIST_NORMAL) x = (x - parms[0]) / parms[1];
    int dist = calc_core_dist(code);
    double pv = sikvo_get_pvalue(dist, parms, x);
    if (!std::isfinite(pv)) {
        errbox(_("Failed to compute p-value"));
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) return;
    print_pvalue(dist, parms, x, pv, prn);
    view_buffer(prn, 78, 200, _("sikvo: p-value"), PVALUE, nullptr);
}

void get_critical(GtkWidget *, calculator_window *cw)
{
    int code = 0;
    const dist_page *page = current_dist_page(cw, &code);
    if (page == nullptr) return;
    // This page asks for n and k and has no probability entry, so it must branch off before the
    // general reading of parameters.
    if (code == CALC_DIST_DW) {
        dw_report(*page);
        return;
    }
    double parms[2];
    int next = 0;
    double alpha = 0;
    if (get_dist_entry_vector(page, code, parms, &next) || !read_entry(page->entry[next], ENTRY_PROB, &alpha)) {
        return;
    }
    int dist = calc_core_dist(code);
    double value = sikvo_get_critval(dist, parms, alpha);
    if (!std::isfinite(value)) {
        errbox(_("Failed to compute critical value"));
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) return;
    // The core's normal value is on the standard scale, so the local printer does the rescaling.
    if (code == CALC_DIST_NORMAL) {
        print_normal_critval(prn, parms, alpha, value);
    } else {
        print_critval(dist, parms, alpha, value, prn);
    }
    view_buffer(prn, 60, 200, _("sikvo: critical values"), STAT_TABLE, nullptr);
}

void get_random(GtkWidget *, calculator_window *cw)
{
    int code = 0;
    const dist_page *page = current_dist_page(cw, &code);
    double parms[2];
    int next = 0;
    if (page == nullptr || get_dist_entry_vector(page, code, parms, &next)) return;
    std::string name = gtk_entry_get_text(GTK_ENTRY(page->entry[next]));
    // For a blank name find_first_not_of gives npos and everything is erased. On the then empty
    // string, npos + 1 wraps to 0 in the next line, which is harmless. "  x1 " becomes "x1".
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (name.empty()) {
        warnbox(_("You must give a name for the variable"));
        return;
    }
    if (gui_validate_varname(name.c_str(), TYPE_SERIES, cw->window)) return;
    // Equal bounds are refused too, since the interval would have no width.
    if (code == CALC_DIST_UNIFORM && parms[0] >= parms[1]) {
        warnbox(_("Range is non-positive!"));
        return;
    }
    // gui_run_genr is given libline and not the text itself, so the command has to be composed
    // before it runs.
    if (lib_command_sprintf("%s", random_command(code, name.c_str(), parms).c_str()) < 0) return;
    PRN *prn = nullptr;
    if (bufopen(&prn)) return;
    if (gui_run_genr(libline, dataset, OPT_NONE, prn)) {
        errbox(sikvo_print_get_buffer(prn));
        sikvo_print_destroy(prn);
        return;
    }
    // Recording waits until the series exists, so a failed command stays out of the log.
    record_command_verbatim();
    populate_varlist();
    mark_dataset_as_modified();
    sikvo_print_destroy(prn);
    int v = current_series_index(dataset, name.c_str());
    // The window is hidden first so that it does not stand behind the message, and destroyed last.
    // The name is a copy of the entry's text and does not depend on the widget.
    gtk_widget_hide(cw->window);
    infobox_printf(_("Generated series %s (ID %d)"), name.c_str(), v);
    gtk_widget_destroy(cw->window);
}
