// The model table printed side by side: plain text for its window, TeX
// and RTF for saving and copying. One layout serves all three: a column
// per model, a head row, an estimator row when they differ, a block of
// rows per coefficient, the statistics rows, then notes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "model_table_priv.h"
#include "dialogs.h"
#include "guiprint.h"
#include "sikvo.h"

namespace {

// Prints the models of the global modeltab through one set of row and cell helpers that branch on
// the format. The public printers get a table_print from start_print, which collects the models
// and measures the widths, and pass it down to the head, coefficient, statistics and note writers.
// The widths come from modeltab.pnames, so make_full_param_list has to run before start_print. The
// notes go last because the R-squared row leaves a flag in the table_print that they read.
enum table_format { PLAIN, TEX, RTF };

// What one printing needs: the models shown (empty slots skipped), the
// format and the widths of plain text.
struct table_print {
    PRN *prn;
    table_format f;
    std::vector<MODEL *> shown;
    int namew = 8;
    int colw = 13;
    bool pseudo_rsq = false;
};

const modeltab_prefs &prefs(void)
{
    return modeltab.prefs;
}

std::string number(double x)
{
    char buf[64];
    if (prefs().fmt == 'f') {
        snprintf(buf, sizeof buf, "%.*f", prefs().figs, x);
    } else {
        // The '#' keeps trailing zeros, so 0.5 at 4 figures gives 0.5000. Unlike %f, this
        // conversion can yield an exponent, hence the fix-up that follows.
        snprintf(buf, sizeof buf, "%#.*g", prefs().figs, x);
        sikvo_fix_exponent(buf);
    }
    return buf;
}

std::string escaped(const table_print &tp, const char *s)
{
    return tp.f == TEX ? tex_escaped(s) : tp.f == RTF ? rtf_escape(s) : std::string(s);
}

// A coefficient or standard error that is not finite gives NaN instead of reaching coeff_pval;
// stars() then awards nothing and bracket_cell prints NA.
double modtab_get_pval(const MODEL *pmod, int i)
{
    double b = pmod->coeff[i], se = pmod->sderr[i];
    if (!std::isfinite(b) || !std::isfinite(se)) return NAN;
    return coeff_pval(pmod->ci, b / se, pmod->dfd);
}

// The limits are strict: a p of exactly 0.05 earns one star and 0.1 none. NaN fails each
// comparison and falls through to 0.
int stars(double p)
{
    return p < 0.01 ? 3 : p < 0.05 ? 2 : p < 0.1 ? 1 : 0;
}

// The order of the flag tests decides the name: an AR1 model with OPT_H is HILU even if OPT_P is
// set too, and a panel model with neither OPT_F nor OPT_U is called Between. WLS becomes MLE when
// the model holds a nonzero "iters".
std::string estimator_of(const MODEL *pmod)
{
    switch (pmod->ci) {
    case AR1:
        return (pmod->opt & OPT_H) ? _("HILU") : (pmod->opt & OPT_P) ? _("PWE") : _("CORC");
    case ARCH: return _("ARCH");
    case HSK: return _("HSK");
    case PANEL:
        return (pmod->opt & OPT_F) ? _("Within") : (pmod->opt & OPT_U) ? _("GLS") : _("Between");
    case WLS: return sikvo_model_get_int(pmod, "iters") ? _("MLE") : _("WLS");
    default: return _(estimator_string(pmod, nullptr));
    }
}

// Compares the displayed names, not the ci codes, so a Within and a GLS panel model count as
// different. Callers read shown[0] on a true result, so they must have ruled out an empty table.
bool same_estimators(const table_print &tp)
{
    for (const MODEL *m : tp.shown) {
        if (estimator_of(m) != estimator_of(tp.shown[0])) return false;
    }
    return true;
}

const char *const roman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};

// j counts the models shown, not the slots: with only slots 0 and 2 filled the heads are (1) and
// (2). start_print calls this too, to size the columns for model names.
std::string head_text(const MODEL *pmod, int j)
{
    char buf[64];
    switch (prefs().colheads) {
    case 1: return j < 12 ? roman[j] : "";
    case 2: snprintf(buf, sizeof buf, "%c", 'A' + j); return buf;
    case 3: {
        const char *name = sikvo_object_get_name((void *) pmod, OBJ_MODEL);
        if (name == nullptr || *name == '\0') {
            snprintf(buf, sizeof buf, _("Model %d"), pmod->ID);
            return buf;
        }
        char cut[32];
        g_strlcpy(cut, name, sizeof cut);
        sikvo_utf8_truncate(cut, 31);
        return cut;
    }
    default: snprintf(buf, sizeof buf, "(%d)", j + 1); return buf;
    }
}

// A head-row or estimator-row cell.
void head_cell(const table_print &tp, const std::string &s)
{
    std::string e = escaped(tp, s.c_str());
    if (tp.f == TEX) pprintf(tp.prn, " & %s ", e.c_str());
    else if (tp.f == RTF) pprintf(tp.prn, "\\qc %s\\cell ", e.c_str());
    else print_centered(e.c_str(), tp.colw, tp.prn);
}

void print_model_heads(const table_print &tp)
{
    for (size_t j = 0; j < tp.shown.size(); j++) head_cell(tp, head_text(tp.shown[j], (int) j));
}

void print_estimator_strings(const table_print &tp)
{
    for (const MODEL *m : tp.shown) head_cell(tp, estimator_of(m));
}

// Defines a row with one cell more than there are models, the first being for the names: two
// models give right edges at 1000, 2400 and 3800 twips. The cells written after it have to match
// that count.
void print_rtf_row_spec(const table_print &tp, bool tall)
{
    pprintf(tp.prn, "\\trowd \\trqc \\trgaph30\\trleft-30\\trrh%d", tall ? 362 : 262);
    for (size_t i = 0; i <= tp.shown.size(); i++) pprintf(tp.prn, "\\cellx%d", 1000 + 1400 * (int) i);
    pputc(tp.prn, '\n');
}

void empty_cell(const table_print &tp)
{
    if (tp.f == TEX) pputs(tp.prn, "& ");
    else if (tp.f == RTF) pputs(tp.prn, "\\qc \\cell ");
    else bufspace(tp.colw, tp.prn);
}

// Ends one row of a coefficient's block and opens the next. The plain indent is one more than the
// width name_cell fills, so the closing bracket of a right-aligned "(se)" falls one place past the
// coefficient's last digit and the digits line up.
void terminate_coeff_row(const table_print &tp)
{
    if (tp.f == TEX) {
        pputs(tp.prn, "\\\\\n");
    } else if (tp.f == RTF) {
        pputs(tp.prn, "\\intbl \\row\n");
        print_rtf_row_spec(tp, true);
        pputs(tp.prn, "\\intbl ");
    } else {
        pputc(tp.prn, '\n');
        bufspace(tp.namew + 2, tp.prn);
    }
}

void name_cell(const table_print &tp, const std::string &name)
{
    if (tp.f == TEX) {
        pprintf(tp.prn, "%s ", tex_escaped(name.c_str()).c_str());
    } else if (tp.f == RTF) {
        print_rtf_row_spec(tp, false);
        pprintf(tp.prn, "\\intbl \\qc %s\\cell ", rtf_escape(name.c_str()).c_str());
    } else if ((int) name.size() > tp.namew) {
        // Cut or padded, the cell is namew + 1 wide: a 20-character name with namew 15 gives 12
        // characters, three dots and a space.
        pprintf(tp.prn, "%.*s... ", tp.namew - 3, name.c_str());
    } else {
        pprintf(tp.prn, "%-*s ", tp.namew, name.c_str());
    }
}

void coeff_cell(const table_print &tp, double x, double p, bool *first)
{
    // Magnitudes up to 1e-13 count as zero, which also keeps a minus sign off them.
    if (std::fabs(x) <= 1e-13) x = 0;
    std::string digits = number(std::fabs(x));
    std::string full = number(x);
    int ns = prefs().do_asts ? stars(p) : 0;
    const std::string ast(ns, '*');
    if (tp.f == TEX) {
        const char *minus = x < 0 ? "$-$" : "";
        if (prefs().do_asts) {
            // The thin spaces on the left offset the stars on the right, one for each, to keep the
            // digits near the middle of a centred column. ns is at most 3, the last index of both
            // arrays.
            static const char *const spacer[] = {"", "$\\,$", "$\\,\\,$", "$\\,\\,\\,$"};
            static const char *const sup[] = {"", "$^{*}$", "$^{**}$", "$^{***}$"};
            pprintf(tp.prn, "& %s%s%s%s ", spacer[ns], minus, digits.c_str(), sup[ns]);
        } else {
            pprintf(tp.prn, "& %s%s ", minus, digits.c_str());
        }
    } else if (tp.f == RTF) {
        pprintf(tp.prn, "\\qc %s%s\\cell ", full.c_str(), ast.c_str());
    } else if (prefs().do_asts) {
        // The star field adds 3 characters after a number, so later cells give up 3 of their
        // width. With namew 8 and colw 13 the first number ends in column 22, its stars fill 23 to
        // 25, and the next number takes 10 to end in 35, 13 further on. Empty cells ahead of the
        // first number leave *first alone, so it still gets the full width.
        int w = *first ? tp.colw : tp.colw - 3;
        pprintf(tp.prn, "%*s%-3s", w, full.c_str(), ast.c_str());
    } else {
        pprintf(tp.prn, "%*s", tp.colw, full.c_str());
    }
    *first = false;
}

// A cell of the second or third row: "(se)" or "[p]".
void bracket_cell(const table_print &tp, double x, char open, char close, bool is_p)
{
    std::string s;
    if (is_p) {
        char buf[64];
        // p-values use fixed decimals whatever prefs().fmt says; NA marks one that could not be
        // computed.
        if (std::isfinite(x)) snprintf(buf, sizeof buf, "%.*f", prefs().figs, x);
        else g_strlcpy(buf, "NA", sizeof buf);
        s = buf;
    } else {
        s = number(std::fabs(x));
    }
    const char *minus = !is_p && x < 0 ? (tp.f == TEX ? "$-$" : "-") : "";
    if (tp.f == TEX) {
        // The \subsize command comes from tex_print_model_table, which defines it ahead of the
        // table.
        pprintf(tp.prn, "& \\subsize{%c%s%s%c} ", open, minus, s.c_str(), close);
    } else if (tp.f == RTF) {
        pprintf(tp.prn, "\\qc %c%s%s%c\\cell ", open, minus, s.c_str(), close);
    } else {
        std::string cell = std::string(1, open) + minus + s + close;
        pprintf(tp.prn, "%*s", tp.colw, cell.c_str());
    }
}

// Walks the union of names, so a model without a coefficient still needs an empty cell in each row
// of the block; leaving one out would shift the models to its right.
void print_model_table_coeffs(table_print &tp)
{
    for (const std::string &name : modeltab.pnames) {
        // k[j] is the position of this name in shown[j], negative if that model lacks it. Looked
        // up once, as up to three rows use it.
        std::vector<int> k;
        for (const MODEL *m : tp.shown) {
            k.push_back(sikvo_model_get_param_number(m, dataset, name.c_str()));
        }
        name_cell(tp, name);
        bool first = true;
        for (size_t j = 0; j < tp.shown.size(); j++) {
            if (k[j] < 0) empty_cell(tp);
            else coeff_cell(tp, tp.shown[j]->coeff[k[j]], modtab_get_pval(tp.shown[j], k[j]), &first);
        }
        for (int row = 0; row < (prefs().do_pvals ? 2 : 1); row++) {
            terminate_coeff_row(tp);
            if (tp.f == RTF) pputs(tp.prn, "\\qc \\cell ");
            for (size_t j = 0; j < tp.shown.size(); j++) {
                const MODEL *m = tp.shown[j];
                if (k[j] < 0) {
                    empty_cell(tp);
                } else if (row == 0) {
                    double se = m->sderr[k[j]];
                    bracket_cell(tp, prefs().use_tstats ? m->coeff[k[j]] / se : se, '(', ')', false);
                } else {
                    bracket_cell(tp, modtab_get_pval(m, k[j]), '[', ']', true);
                }
            }
        }
        if (tp.f == TEX) pputs(tp.prn, "\\\\ [4pt] \n");
        else if (tp.f == RTF) pputs(tp.prn, "\\intbl \\row\n");
        else pputs(tp.prn, "\n\n");
    }
}

void stat_label(const table_print &tp, int labelw, const char *tex, const char *rtf, const char *plain)
{
    if (tp.f == TEX) pputs(tp.prn, tex);
    else if (tp.f == RTF) pprintf(tp.prn, "\\qc %s\\cell ", rtf);
    else pprintf(tp.prn, "%*s", labelw, plain);
}

void stat_empty(const table_print &tp)
{
    if (tp.f == PLAIN) bufspace(12, tp.prn);
    else empty_cell(tp);
}

// Plain R-squared is shown only when the models share both degrees of freedom; otherwise the row
// turns to the adjusted figure, as with dfn and dfd of 2 and 47 beside 3 and 46.
void rsq_row(table_print &tp, int labelw, bool lnl_follows)
{
    bool same_df = true;
    for (const MODEL *m : tp.shown) {
        same_df = same_df && m->dfn == tp.shown[0]->dfn && m->dfd == tp.shown[0]->dfd;
    }
    if (same_df) stat_label(tp, labelw, "$R^2$", "R{\\super 2}", _("R-squared"));
    else stat_label(tp, labelw, "$\\bar R^2$ ", _("Adj. R{\\super 2}"), _("Adj. R^2"));
    for (const MODEL *m : tp.shown) {
        double r = same_df ? m->rsq : m->adjrsq;
        // Logit and probit show rsq even in an adjusted row, and the flag makes print_notes
        // explain it.
        if (m->ci == LOGIT || m->ci == PROBIT) {
            r = m->rsq;
            tp.pseudo_rsq = true;
        }
        int d = prefs().figs;
        if (!std::isfinite(r)) stat_empty(tp);
        else if (tp.f == TEX) pprintf(tp.prn, "& %.*f ", d, r);
        else if (tp.f == RTF) pprintf(tp.prn, "\\qc %.*f\\cell ", d, r);
        else pprintf(tp.prn, "%*.*f", tp.colw, d, r);
    }
    if (tp.f == TEX) pputs(tp.prn, "\\\\\n");
    else if (tp.f == RTF) pputs(tp.prn, "\\intbl \\row\n");
    else pputs(tp.prn, lnl_follows ? "\n" : "\n\n");
}

// With '#' a value whose whole part fills the precision ends in a bare point: -1234.2 at 4 figures
// gives "-1234.". It is then printed one wider and its last character dropped, so "-1234" still
// fills the asked width. A width of 0 means no padding. The comma covers locales that use it as
// decimal sign.
std::string lnl_text(double x, int width)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%#*.*g", width, prefs().figs, x);
    size_t n = strlen(buf);
    if (n > 0 && (buf[n - 1] == '.' || buf[n - 1] == ',')) {
        snprintf(buf, sizeof buf, "%#*.*g", width > 0 ? width + 1 : 0, prefs().figs, x);
        buf[strlen(buf) - 1] = '\0';
    }
    return buf;
}

void lnl_row(const table_print &tp, int labelw)
{
    stat_label(tp, labelw, "$\\ell$", "lnL", "lnL");
    for (const MODEL *m : tp.shown) {
        double x = m->lnL;
        if (!std::isfinite(x)) stat_empty(tp);
        else if (tp.f == TEX && x > 0) pprintf(tp.prn, "& %s ", lnl_text(x, 0).c_str());
        else if (tp.f == TEX) pprintf(tp.prn, "& $-$%s ", lnl_text(std::fabs(x), 0).c_str());
        else if (tp.f == RTF) pprintf(tp.prn, "\\qc %s\\cell ", lnl_text(x, 0).c_str());
        else pputs(tp.prn, lnl_text(x, tp.colw).c_str());
    }
    if (tp.f == TEX) pputs(tp.prn, "\\\\\n");
    else if (tp.f == RTF) pputs(tp.prn, "\\intbl \\row\n");
    else pputs(tp.prn, "\n\n");
}

// The n row is unconditional; each of the others appears if at least one model has a finite value
// for it. In RTF the row definition made here serves the later rows too, as neither rsq_row nor
// lnl_row writes its own.
void print_equation_stats(table_print &tp, int labelw)
{
    if (tp.f == RTF) print_rtf_row_spec(tp, false);
    const char *n = _("n");
    if (tp.f == TEX) pprintf(tp.prn, "$%s$ ", n);
    else if (tp.f == RTF) pprintf(tp.prn, "\\intbl \\qc %s\\cell ", n);
    else pprintf(tp.prn, "%*s", labelw, n);
    for (const MODEL *m : tp.shown) {
        if (tp.f == TEX) pprintf(tp.prn, "& %d ", m->nobs);
        else if (tp.f == RTF) pprintf(tp.prn, "\\qc %d\\cell ", m->nobs);
        else pprintf(tp.prn, "%*d", tp.colw, m->nobs);
    }
    pputs(tp.prn, tp.f == TEX ? "\\\\\n" : tp.f == RTF ? "\\intbl \\row\n\\intbl " : "\n");
    bool any_rsq = false, any_lnl = false;
    for (const MODEL *m : tp.shown) {
        any_rsq = any_rsq || std::isfinite(m->rsq) || std::isfinite(m->adjrsq);
        any_lnl = any_lnl || std::isfinite(m->lnL);
    }
    if (any_rsq) rsq_row(tp, labelw, any_lnl);
    if (any_lnl) lnl_row(tp, labelw);
}

// The notes under the table, each in the format's own line.
void print_notes(const table_print &tp)
{
    const char *line = tp.f == TEX ? "%s\\\\\n" : tp.f == RTF ? "\\par \\qc %s\n" : "%s\n";
    if (prefs().use_tstats) {
        pprintf(tp.prn, line, tp.f == TEX ? _("$t$-statistics in parentheses") : _("t-statistics in parentheses"));
    } else {
        pprintf(tp.prn, line, _("Standard errors in parentheses"));
    }
    if (prefs().do_pvals) {
        pprintf(tp.prn, line, tp.f == TEX ? _("$p$-values in brackets") : _("p-values in brackets"));
    }
    if (prefs().do_asts) {
        // Weakest level first, so that index i carries i + 1 stars, in agreement with stars().
        const char *levels[] = {N_("significant at the 10 percent level"),
                                N_("significant at the 5 percent level"),
                                N_("significant at the 1 percent level")};
        for (int i = 0; i < 3; i++) {
            std::string ast(i + 1, '*');
            if (tp.f == TEX) pprintf(tp.prn, "{}%s %s\\\\\n", ast.c_str(), _(levels[i]));
            else if (tp.f == RTF) pprintf(tp.prn, "\\par \\qc %s %s\n", ast.c_str(), _(levels[i]));
            else pprintf(tp.prn, "%-3s %s\n", ast.c_str(), _(levels[i]));
        }
    }
    if (tp.pseudo_rsq) {
        const char *note = tp.f == TEX ? _("For logit and probit, $R^2$ is McFadden's pseudo-$R^2$")
                           : tp.f == RTF ? _("For logit and probit, R{\\super 2} is McFadden's pseudo-R{\\super 2}")
                                         : _("For logit and probit, R-squared is McFadden's pseudo-R-squared");
        pprintf(tp.prn, line, note);
    }
}

table_print start_print(PRN *prn, table_format f)
{
    table_print tp{prn, f, {}, 8, 13, false};
    for (MODEL *m : modeltab.models) {
        if (m != nullptr) tp.shown.push_back(m);
    }
    int longest = 0;
    for (const std::string &s : modeltab.pnames) longest = std::max(longest, (int) s.size());
    // Kept between 8 and 15: a longest name of 11 gives 11, one of 20 gives 15 and is shortened by
    // name_cell.
    tp.namew = modeltab.pnames.empty() ? 8 : std::min(15, std::max(8, longest));
    int figs = prefs().figs;
    tp.colw = figs >= 1 && figs <= 3 ? figs + 9 : 13;
    // Model names can be wider than the numbers, so columns grow to the longest head plus 2: 20
    // bytes ask for 22.
    if (prefs().colheads == 3) {
        for (size_t j = 0; j < tp.shown.size(); j++) {
            tp.colw = std::max(tp.colw, (int) head_text(tp.shown[j], (int) j).size() + 2);
        }
    }
    return tp;
}

// Empty when the stored number does not fit the dataset, which guards the index into varname.
// Otherwise the pointer is into the dataset's own storage.
const char *depvar_name(void)
{
    return modeltab.depvarnum > 0 && modeltab.depvarnum < dataset->v ? dataset->varname[modeltab.depvarnum] : "";
}

// An empty table refused (as the typeset writers must), else the names
// made; 0 when the table can be printed.
int typeset_precheck(void)
{
    bool any = false;
    for (MODEL *m : modeltab.models) any = any || m != nullptr;
    if (!any) {
        errbox(_("The model table is empty"));
        fprintf(stderr, "%s\n", _("The model table is empty"));
        return 1;
    }
    return make_full_param_list() != 0;
}

} // namespace

// Rebuilds pnames as the union over the models: const, x in the first and const, z, x in the
// second give const, x, z. The old list is cleared even if the table proves empty. The dependent
// variable is taken from the first model alone.
int make_full_param_list(void)
{
    modeltab.pnames.clear();
    MODEL *first = nullptr;
    for (MODEL *m : modeltab.models) {
        if (m != nullptr && first == nullptr) first = m;
    }
    if (first == nullptr) return ERR_NO_DATA;
    modeltab.depvarnum = sikvo_model_get_depvar(first);
    for (MODEL *m : modeltab.models) {
        if (m == nullptr) continue;
        for (int i = 0; i < m->ncoeff; i++) {
            char name[32] = "";
            sikvo_model_get_param_name(m, dataset, i, name);
            bool have = false;
            for (const std::string &s : modeltab.pnames) have = have || s == name;
            if (!have) modeltab.pnames.push_back(name);
        }
    }
    return 0;
}

// Works from pnames as they stand, where the typeset writers rebuild them in typeset_precheck.
// Returns 1 for a table without models, before shown[0] is touched.
int plain_print_model_table(PRN *prn)
{
    table_print tp = start_print(prn, PLAIN);
    if (tp.shown.empty()) return 1;
    bool same = same_estimators(tp);
    if (same) pprintf(prn, _("%s estimates\n"), estimator_of(tp.shown[0]).c_str());
    pprintf(prn, _("Dependent variable: %s\n"), depvar_name());
    pputc(prn, '\n');
    bufspace(tp.namew + 4, prn);
    print_model_heads(tp);
    pputc(prn, '\n');
    if (!same) {
        bufspace(tp.namew + 4, prn);
        print_estimator_strings(tp);
        pputc(prn, '\n');
    }
    pputc(prn, '\n');
    print_model_table_coeffs(tp);
    // A label width of namew + 1 equals what name_cell fills, so the statistics end under the
    // coefficients' last digits.
    print_equation_stats(tp, tp.namew + 1);
    print_notes(tp);
    return 0;
}

int tex_print_model_table(PRN *prn)
{
    if (typeset_precheck() != 0) return 1;
    table_print tp = start_print(prn, TEX);
    // Decides between a whole document and a fragment; the preamble and the closing \end{document}
    // have to go together.
    bool doc = tex_doc_format(prn) != 0;
    if (doc) sikvo_tex_preamble(prn, FORMAT_MODELTAB);
    pputs(prn, "\n\\newcommand{\\subsize}[1]{\\footnotesize{#1}}\n\n\\begin{center}\n");
    bool same = same_estimators(tp);
    if (same) {
        pprintf(prn, _("%s estimates"), tex_escaped(estimator_of(tp.shown[0]).c_str()).c_str());
        pputs(prn, "\\\\\n");
    }
    pprintf(prn, "%s: %s \\\\\n", _("Dependent variable"), tex_escaped(depvar_name()).c_str());
    pputs(prn, "\\vspace{1em}\n\n\\begin{longtable}{l");
    for (size_t j = 0; j < tp.shown.size(); j++) pputc(prn, 'c');
    pputs(prn, "}\n");
    print_model_heads(tp);
    pputs(prn, "\\\\ ");
    if (!same) {
        pputc(prn, '\n');
        print_estimator_strings(tp);
        pputs(prn, "\\\\ ");
    }
    pputs(prn, " [6pt] \n");
    print_model_table_coeffs(tp);
    print_equation_stats(tp, 0);
    pputs(prn, "\\end{longtable}\n\n\\vspace{1em}\n");
    print_notes(tp);
    pputs(prn, "\\end{center}\n");
    if (doc) pputs(prn, "\n\\end{document}\n");
    return 0;
}

// Two groups are open while the rows are written: the outer one begun with \rtf1 and an inner
// brace, which is closed before the notes.
int rtf_print_model_table(PRN *prn)
{
    if (typeset_precheck() != 0) return 1;
    table_print tp = start_print(prn, RTF);
    pputs(prn, "{\\rtf1\n");
    bool same = same_estimators(tp);
    if (same) {
        pputs(prn, "\\par \\qc ");
        pprintf(prn, _("%s estimates"), rtf_escape(estimator_of(tp.shown[0]).c_str()).c_str());
        pputc(prn, '\n');
    }
    pprintf(prn, "\\par \\qc %s: %s\n\\par\n\\par\n{", _("Dependent variable"),
            rtf_escape(depvar_name()).c_str());
    print_rtf_row_spec(tp, true);
    pputs(prn, "\\intbl \\qc \\cell ");
    print_model_heads(tp);
    pputs(prn, "\\intbl \\row\n");
    if (!same) {
        pputs(prn, "\\intbl \\qc \\cell ");
        print_estimator_strings(tp);
        pputs(prn, "\\intbl \\row\n");
    }
    print_model_table_coeffs(tp);
    print_equation_stats(tp, 0);
    pputs(prn, "}\n\n");
    print_notes(tp);
    pputs(prn, "\\par\n}\n");
    return 0;
}
