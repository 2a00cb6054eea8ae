// Printing a model in plain text, RTF and CSV: one layout of the model
// (heading, coefficient rows, statistics, notes), written in each format.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dpanel_internal.h"
#include "limdep_internal.h"
#include "models_internal.h"
#include "sikvo/modelprint.h"

// Turns a fitted model into one format-neutral layout, then lets a plain text, RTF or CSV writer
// render it. printmodel checks the model and hands TeX output to its own printer before any layout
// exists; otherwise make_layout fills the heading, coefficients, statistics and notes, and the
// print format picks the writer. The writers walk the coefficient vectors by a shared index, ask
// block_start where a block heading is due, and pass numbers through num, so a non-finite value
// shows as NA. print_coeff_table fills a layout from bare arrays and uses the same writers, while
// ols_print_anova prints directly.
char *model_obs_label(const dataset_record *dset, int t, char *buf)
{
    // Markers win over dates, but only for t inside the dataset; an index outside it falls through
    // to the computed labels.
    if (dset != nullptr && dset->S != nullptr && dset->markers && t >= 0 && t < dset->n) {
        g_strlcpy(buf, dset->S[t], OBSLEN);
    } else if (dset != nullptr && dset->structure == TIME_SERIES && dset->pd > 1 &&
               dset->sd0 >= 1000) {
        int year = (int) dset->sd0;
        // The fraction of sd0 holds the starting sub-period, with two digits when pd is 10 or more
        // and one otherwise. It is rounded, not truncated, because a decimal such as .03 is
        // inexact in binary. For sd0 = 1990.03 and pd = 12, sub0 is 2, counted from zero.
        int sub0 = (int) std::lround((dset->sd0 - year) * (dset->pd >= 10 ? 100 : 10)) - 1;
        int k = sub0 + t;
        // Whole years carry out of k. With the start 1990:03 and t = 11, k is 13, which gives 1990
        // + 1 and 13 % 12 + 1, so "1991:02".
        snprintf(buf, OBSLEN, dset->pd >= 10 ? "%d:%02d" : "%d:%d", year + k / dset->pd,
                 k % dset->pd + 1);
    } else if (dset != nullptr && dset->structure == TIME_SERIES && dset->pd == 1 &&
               dset->sd0 >= 1000) {
        snprintf(buf, OBSLEN, "%d", (int) dset->sd0 + t);
    } else {
        // Undated data are numbered from 1, although t counts from 0.
        snprintf(buf, OBSLEN, "%d", t + 1);
    }
    return buf;
}

// The limdep and dpd lookups come first, so a name they return overrides the switch below. In the
// switch the option flags select the variant, and where several are tested the first match wins.
// An estimator without a case is called "Model".
const char *estimator_string(const MODEL *pmod, PRN *prn)
{
    (void) prn;
    if (pmod == nullptr) return "";
    if (const char *s = limdep::estimator_name(pmod)) return s;
    if (const char *s = dpd::estimator_name(pmod)) return s;
    switch (pmod->ci) {
    case OLS: return "OLS";
    case WLS: return "WLS";
    case TSLS: return (pmod->opt & OPT_L) ? "LIML" : (pmod->opt & OPT_G) ? "GMM" : "TSLS";
    case HSK: return "Heteroskedasticity-corrected";
    case AR1:
        if (pmod->opt & OPT_H) return "Hildreth-Lu";
        if (pmod->opt & OPT_P) return "Prais-Winsten";
        return "Cochrane-Orcutt";
    case LOGIT:
        if (pmod->opt & OPT_M) return "Multinomial Logit";
        return pmod->ordered ? "Ordered Logit" : "Logit";
    case PROBIT: return pmod->ordered ? "Ordered Probit" : "Probit";
    case POISSON: return "Poisson";
    case NEGBIN: return (pmod->opt & OPT_M) ? "Negative Binomial (NB1)" : "Negative Binomial";
    case LAD: return "LAD";
    case QUANTREG: return "Quantile estimates";
    case AR: return "AR";
    case ARIMA: return models::arima_differenced(pmod) ? "ARIMA" : "ARMA";
    case GARCH: return "GARCH";
    case ARCH: return "WLS (ARCH)";
    case VAR: case VECM: return "OLS";
    case NLS: return "NLS";
    case MIDASREG: return pmod->iters > 0 ? "MIDAS (NLS)" : "MIDAS (OLS)";
    case MLE: return "ML";
    case GMM: return (pmod->opt & OPT_I) ? "Iterated GMM" : (pmod->opt & OPT_T) ? "2-step GMM" : "1-step GMM";
    case PANEL:
        if (pmod->opt & OPT_P) return "Pooled OLS";
        if (pmod->opt & OPT_B) return "Between-groups";
        if (pmod->opt & OPT_H) return "WLS";
        return (pmod->opt & OPT_U) ? "Random-effects (GLS)" : "Fixed-effects";
    default: return "Model";
    }
}

namespace {

struct stat_item {
    std::string label;
    double value;
};

// One model ready for any writer. The vectors names, block, b, se, t and p have one entry per
// coefficient, and the writers index b, se, t and p by the length of names, so a row must be added
// to all of them together.
struct layout {
    std::vector<std::string> heading;
    std::string tcol;            // "t-ratio" or "z"
    std::vector<std::string> names;
    std::vector<std::string> block;   // heading of each coefficient's block, "" none
    std::vector<double> b, se, t, p;
    std::vector<stat_item> stats;
    std::vector<std::string> notes;
};

// Returns the first description that fits, or an empty string when there is nothing to say. The
// order matters: quantile fits with OPT_R are caught before the general codes, and ML returns here
// unless its errors are HAC, in which case it goes on to the bandwidth line.
std::string robust_note(const MODEL *pmod)
{
    if ((pmod->ci == QUANTREG || pmod->ci == LAD) && (pmod->opt & OPT_R)) {
        return "Robust standard errors (local densities from the fits at tau +- h)";
    }
    if (pmod->ci == MLE && pmod->robust != ROBUST_HAC) {
        return (pmod->opt & OPT_R) ? "QML standard errors"
             : (pmod->opt & OPT_H) ? "Standard errors based on the Hessian"
                                   : "Standard errors based on the outer products of the gradient";
    }
    // Indexed directly by the robust code, so it relies on ROBUST_HC0 to ROBUST_HC3A running
    // consecutively from 1. A new variant needs its entry at the matching position.
    static const char *const hc[] = {"", "HC0", "HC1", "HC2", "HC3", "HC3a"};
    if (pmod->robust == ROBUST_ARELLANO) return "Robust (clustered by unit) standard errors";
    if (pmod->robust == ROBUST_CLUSTER) {
        const char *cv = sikvo_model_get_cluster_vname(pmod);
        return "Standard errors clustered by " + std::to_string(sikvo_model_get_int(pmod, "n_clusters")) +
               " values of " + (cv != nullptr ? cv : "?");
    }
    if (pmod->robust == ROBUST_HAC) {
        return "HAC standard errors, bandwidth " + std::to_string(pmod->hac_lag) + " (Bartlett kernel)";
    }
    if (pmod->robust >= ROBUST_HC0 && pmod->robust <= ROBUST_HC3A) {
        return std::string("Heteroskedasticity-robust standard errors, variant ") + hc[pmod->robust];
    }
    return "";
}

// Lines are printed in the order they are pushed. The sample line must stay first, because the
// count of dropped observations is inserted relative to it.
void add_heading(layout &L, const MODEL *pmod, const dataset_record *dset)
{
    char a[OBSLEN], b[OBSLEN], line[256];
    model_obs_label(dset, pmod->t1, a);
    model_obs_label(dset, pmod->t2, b);
    // the labels may be long markers: the line is not cut to a buffer
    std::string head = estimator_string(pmod, nullptr);
    if (pmod->ID > 0) {
        head = std::string((pmod->ci == VAR || pmod->ci == VECM) ? "Equation " : "Model ") +
               std::to_string(pmod->ID) + ": " + head;
    }
    L.heading.push_back(head + ", using observations " + a + "-" + b);
    // The count is shown only when it differs from the length of the range. With t1 = 0, t2 = 99
    // and nobs = 97, "(T = 97)" is appended to the sample line.
    if (pmod->nobs != pmod->t2 - pmod->t1 + 1) {
        snprintf(line, sizeof line, "(T = %d)", pmod->nobs);
        L.heading.back() += std::string(" ") + line;
    }
    if (pmod->ci == PANEL) models::panel_heading(L.heading, pmod);
    const int incomplete = models::model_incomplete_count(pmod);
    if (incomplete > 0) {
        // under the sample line
        snprintf(line, sizeof line, "Missing or incomplete observations dropped: %d", incomplete);
        // Inserted at position 1 and not appended, since panel_heading may already have added
        // lines that belong below it.
        L.heading.insert(L.heading.begin() + 1, line);
    }
    dpd::add_heading_lines(pmod, L.heading);
    // With several quantiles the model's own tau is just the first of them, so the line is left
    // out when "rq_tauvec" is present.
    if (pmod->ci == QUANTREG && sikvo_model_get_data(pmod, "rq_tauvec") == nullptr) {
        snprintf(line, sizeof line, "tau = %g", pmod->tau);
        L.heading.push_back(line);
    }
    if (pmod->ci != MLE && pmod->ci != GMM && pmod->ci != INTREG && pmod->ci != BIPROBIT) {
        L.heading.push_back(std::string("Dependent variable: ") + models::ts_depvar_label(pmod, dset));
    }
    models::ts_heading(pmod, L.heading);
    if (pmod->ci == WLS || pmod->ci == HSK) {
        L.heading.push_back(std::string("Variable used as weight: ") +
                            (pmod->ci == WLS ? models::series_name(dset, pmod->nwt) : "estimated"));
    }
    if (pmod->ci == TSLS) {
        // The list keeps its count in z[0] and the series numbers from z[1] on. It is freed here
        // once the names have been copied into s; a null list leaves the bare word "Instruments:".
        int *z = sikvo_model_get_secondary_list(pmod);
        std::string s = "Instruments:";
        for (int i = 1; z != nullptr && i <= z[0]; i++) s += std::string(" ") + models::series_name(dset, z[i]);
        free(z);
        L.heading.push_back(s);
    }
    limdep::add_heading_lines(pmod, dset, L.heading);
    std::string rn = robust_note(pmod);
    if (!rn.empty()) L.heading.push_back(rn);
}

// Appends one row per coefficient to the parallel vectors, then works out the block headings,
// which need the final number of rows.
void add_coefficients(layout &L, const MODEL *pmod, const dataset_record *dset)
{
    const bool z = models::reports_z(pmod->ci);
    L.tcol = z ? "z" : "t-ratio";
    char name[VNAMELEN];
    for (int i = 0; i < pmod->ncoeff; i++) {
        sikvo_model_get_param_name(pmod, dset, i, name);
        // Without standard errors se is NaN, which carries into the ratio, so both columns print
        // as NA.
        double se = pmod->sderr ? pmod->sderr[i] : NAN;
        // a coefficient that restrictions hold fixed has no test
        double t = se == 0 ? NAN : pmod->coeff[i] / se;
        L.names.push_back(name);
        L.b.push_back(pmod->coeff[i]);
        L.se.push_back(se);
        L.t.push_back(t);
        L.p.push_back(coeff_pval(pmod->ci, t, pmod->dfd));
    }
    // multinomial logit: one block of coefficients for each outcome but the base
    L.block.assign(L.names.size(), "");
    limdep::add_coeff_blocks(pmod, dset, L.block);
    if ((pmod->ci != LOGIT && pmod->ci != PROBIT) || !(pmod->opt & OPT_M)) return;
    const std::vector<double> vals = models::mn_outcomes(pmod, dset);
    // vals[0] is the base outcome and has no coefficients. With 3 outcomes and 8 coefficients, k
    // is 4: rows 0 to 3 are headed by vals[1] and rows 4 to 7 by vals[2]. The size test prevents a
    // division by zero, and a count that does not divide evenly leaves the rows without these
    // headings.
    if (vals.size() > 1 && pmod->ncoeff % (int) (vals.size() - 1) == 0) {
        const size_t k = (size_t) pmod->ncoeff / (vals.size() - 1);
        char v[32];
        for (size_t i = 0; i < L.names.size(); i++) {
            snprintf(v, sizeof v, "%g", vals[1 + i / k]);
            L.block[i] = std::string(sikvo_model_get_depvar_name(pmod, dset)) + " = " + v;
        }
    }
}

// The heading to print before row i, or NULL.
const char *block_start(const layout &L, size_t i)
{
    if (i >= L.block.size() || L.block[i].empty()) return nullptr;
    // Only a change from the row above starts a block, so a run of equal headings prints once. The
    // pointer refers to text inside L and lasts no longer than L does.
    return (i == 0 || L.block[i] != L.block[i - 1]) ? L.block[i].c_str() : nullptr;
}

// Decides which models show residual sums, R-squared and F, and which may show Durbin-Watson. NLS
// is not included: add_stats gives it the former by a separate test, but not the latter.
bool is_ls_family(const MODEL *pmod)
{
    int ci = pmod->ci;
    return ci == OLS || ci == WLS || ci == HSK || ci == AR1 || ci == TSLS || ci == AR || ci == VAR || ci == VECM ||
           ci == LOGISTIC || ci == MPOLS || ci == ARCH || ci == PANEL;
}

// The order of the calls to add is the printed order, and print_plain sets two statistics on each
// line. A single extra entry therefore shifts the pairing of all that follow it.
void add_stats(layout &L, const MODEL *pmod, const dataset_record *dset)
{
    auto add = [&L](const std::string &label, double x) { L.stats.push_back({label, x}); };
    if (pmod->ci == GMM) return;
    if (pmod->ci != MLE) {
        add("Mean dependent var", pmod->ybar);
        add("S.D. dependent var", pmod->sdy);
    }
    // Dynamic panels stop after these two figures and get no R-squared, likelihood or criteria.
    if (pmod->ci == DPANEL) {
        add("Sum squared resid", pmod->ess);
        add("S.E. of regression", pmod->sigma);
        return;
    }
    if (is_ls_family(pmod) || pmod->ci == NLS) {
        add("Sum squared resid", pmod->ess);
        add("S.E. of regression", pmod->sigma);
        add(pmod->ci == TSLS ? "R-squared (corr)" : "R-squared", pmod->rsq);
        add("Adjusted R-squared", pmod->adjrsq);
        // A non-finite F, as when none was computed, drops both the statistic and its p-value
        // instead of printing NA twice.
        if (std::isfinite(pmod->fstt)) {
            add("F(" + std::to_string(pmod->dfn) + ", " + std::to_string(pmod->dfd) + ")", pmod->fstt);
            add("P-value(F)", models::f_pvalue(pmod->fstt, pmod->dfn, pmod->dfd));
        }
    } else if (pmod->ci == LOGIT || pmod->ci == PROBIT) {
        add("McFadden R-squared", pmod->rsq);
        add("Adjusted R-squared", pmod->adjrsq);
    } else if (pmod->ci == LAD || pmod->ci == QUANTREG) {
        // ladsum has two meanings. For residuals 2 and -4 a LAD model stores 6, the sum of
        // absolute values, while a quantile model at tau = 0.5 stores 3, the sum of the check
        // function.
        add(pmod->ci == LAD ? "Sum absolute resid" : "Sum of check function", pmod->ladsum);
        add("Sum squared resid", pmod->ess);
    }
    std::vector<std::pair<std::string, double>> own;
    models::ts_stats(pmod, own);
    for (const auto &s : own) add(s.first, s.second);
    if (pmod->ci != TSLS && pmod->ci != LAD && pmod->ci != QUANTREG) {
        add("Log-likelihood", pmod->lnL);
        add("Akaike criterion", pmod->criteria[0]);
        add("Schwarz criterion", pmod->criteria[1]);
        add("Hannan-Quinn", pmod->criteria[2]);
    }
    bool ts = dset != nullptr && dset->structure == TIME_SERIES;
    if (ts && is_ls_family(pmod) && std::isfinite(pmod->dw)) {
        add("rho", pmod->rho);
        add("Durbin-Watson", pmod->dw);
    }
    if (pmod->ci == AR1) add("rho (estimated)", pmod->rho_gls);
    // For panel models alone, every non-finite statistic is removed at the end, including those
    // added further up. Other estimators keep such a line and show NA.
    if (pmod->ci == PANEL) {
        std::vector<std::pair<std::string, double>> more;
        models::panel_stats(more, pmod);
        for (const auto &m : more) add(m.first, m.second);
        // random effects have no R-squared
        std::erase_if(L.stats, [](const stat_item &s) { return !std::isfinite(s.value); });
    }
}

void add_notes(layout &L, const MODEL *pmod)
{
    // arlist[0] is the number of lags and the lags follow it, whereas rho and sderr count from 0,
    // hence arlist[j + 1]. With arlist = {2, 1, 4}, rho[1] belongs to lag 4. The test on the
    // estimator sits in the loop condition, so other models skip the loop.
    for (int j = 0; pmod->ci == AR && pmod->arinfo != nullptr && j < pmod->arinfo->arlist[0]; j++) {
        char line[160];
        const double r = pmod->arinfo->rho[j], se = pmod->arinfo->sderr[j];
        snprintf(line, sizeof line, "rho(%d) = %.6g (std. error %.6g, t = %.4f)", pmod->arinfo->arlist[j + 1], r,
                 se, r / se);
        L.notes.push_back(line);
    }
    if (pmod->ci == GMM && std::isfinite(pmod->chisq)) {
        char line[160];
        snprintf(line, sizeof line, "Hansen J test of the overidentifying restrictions: Chi-square(%d) = %g [%.4f]",
                 pmod->dfn, pmod->chisq, models::chisq_pvalue(pmod->chisq, pmod->dfn));
        L.notes.push_back(line);
    }
    models::ts_notes(pmod, L.notes);
    if (pmod->ci == PANEL) models::panel_notes(L.notes, pmod);
    if (pmod->dropped != nullptr) {
        L.notes.push_back(std::string("Omitted due to exact collinearity: ") + pmod->dropped);
    }
    if (limdep::model_scalar(pmod, "unrestricted_weights") == 1) {
        L.notes.push_back("Restricted estimates at the weights from the unrestricted residuals");
    }
    limdep::add_notes(pmod, L.notes);
    dpd::add_notes(pmod, L.notes);
    if ((pmod->ci == LOGIT || pmod->ci == PROBIT) && !pmod->ordered && !(pmod->opt & OPT_E)) {
        char line[160];
        // The divisor falls back to 1 when nobs is 0. With 45 correct out of 60 the note reads 45
        // (75.0%).
        snprintf(line, sizeof line, "Number of cases 'correctly predicted' = %d (%.1f%%)", pmod->correct,
                 100.0 * pmod->correct / (pmod->nobs ? pmod->nobs : 1));
        L.notes.push_back(line);
        // The buffer can be reused because push_back has already copied the first note into a
        // string.
        snprintf(line, sizeof line, "Likelihood ratio test: Chi-square(%d) = %g [%.4f]", pmod->dfn,
                 pmod->chisq, models::chisq_pvalue(pmod->chisq, pmod->dfn));
        L.notes.push_back(line);
    }
}

// The four steps write to separate fields of L, so none reads what another has put there.
layout make_layout(const MODEL *pmod, const dataset_record *dset)
{
    layout L;
    add_heading(L, pmod, dset);
    add_coefficients(L, pmod, dset);
    add_stats(L, pmod, dset);
    add_notes(L, pmod);
    return L;
}

const char *stars(double p)
{
    // The first test is negated so that a NaN p-value gets no stars. The bounds are strict: 0.03
    // gives two stars and exactly 0.05 gives one. The leading blank separates them from the
    // number.
    return !(p < 0.1) ? "" : (p < 0.01 ? " ***" : (p < 0.05 ? " **" : " *"));
}

// fmt must hold exactly one conversion for a double. Infinities and NaN never reach snprintf, so
// the text for them is the same on every platform.
std::string num(double x, const char *fmt = "%.6g")
{
    if (!std::isfinite(x)) return "NA";
    char buf[64];
    snprintf(buf, sizeof buf, fmt, x);
    return buf;
}

void print_plain_coefficients(const layout &L, PRN *prn)
{
    // the names' column widens for long names
    int w = 12;
    for (const std::string &n : L.names) w = std::max(w, (int) n.size());
    pprintf(prn, "%*s %14s %14s %10s %10s\n", w + 2, "", "coefficient", "std. error", L.tcol.c_str(), "p-value");
    // The rule spans the table below it: w for the names, then 15 + 15 + 11 + 11 for the four
    // columns with their separating blanks, which makes w + 52. At the minimum width of 12 that is
    // 64 dashes. A change to a column width must be carried over here.
    pprintf(prn, "  %s\n", std::string((size_t) w + 52, '-').c_str());
    for (size_t i = 0; i < L.names.size(); i++) {
        if (const char *h = block_start(L, i)) pprintf(prn, "\n  %s\n", h);
        pprintf(prn, "  %-*s %14s %14s %10s %10s%s\n", w, L.names[i].c_str(), num(L.b[i]).c_str(),
                num(L.se[i]).c_str(), num(L.t[i], "%.4f").c_str(), num(L.p[i], "%.4g").c_str(),
                stars(L.p[i]));
    }
}

void print_plain(const layout &L, PRN *prn, sikvo_opt opt, const MODEL *pmod, const dataset_record *dset)
{
    pputc(prn, '\n');
    for (const auto &h : L.heading) pprintf(prn, "%s\n", h.c_str());
    pputc(prn, '\n');
    // A nonzero result means the quantile table has been printed and replaces the ordinary one.
    // Setting OPT_S then affects this call only, as opt is a local copy.
    if (models::print_rq_table(pmod, dset, prn)) {
        // over several quantiles the statistics of one would mislead
        if (sikvo_model_get_data(pmod, "rq_tauvec") != nullptr) opt |= OPT_S;
    } else {
        print_plain_coefficients(L, prn);
    }
    pputc(prn, '\n');
    if (!(opt & OPT_S)) {
        // Statistics go two to a line, and an odd count leaves the last one alone: five of them
        // take three lines.
        for (size_t i = 0; i < L.stats.size(); i += 2) {
            pprintf(prn, "%-20s %12s", L.stats[i].label.c_str(), num(L.stats[i].value).c_str());
            if (i + 1 < L.stats.size()) {
                pprintf(prn, "   %-20s %12s", L.stats[i + 1].label.c_str(),
                        num(L.stats[i + 1].value).c_str());
            }
            pputc(prn, '\n');
        }
    }
    for (const auto &n : L.notes) pprintf(prn, "\n%s\n", n.c_str());
    pputc(prn, '\n');
}

// Backslash and braces are RTF syntax and get a backslash in front; bytes from 0x80 up become hex
// escapes, so 0xE9 turns into \'e9. The loop variable is unsigned because a signed char would be
// negative there and fail the range test.
std::string rtf_escape(const std::string &s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += (char) c;
        } else if (c >= 0x80) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\'%02x", c);
            out += buf;
        } else {
            out += (char) c;
        }
    }
    return out;
}

void rtf_row(PRN *prn, const std::vector<std::string> &cells)
{
    pputs(prn, "{\\trowd\\trgaph60");
    // RTF wants the right edge of each cell declared before any contents, so the cells are walked
    // twice. The edges fall at 1600, 3100, 4600 and so on.
    for (size_t i = 0; i < cells.size(); i++) pprintf(prn, "\\cellx%d", (int) (1600 + 1500 * i));
    pputs(prn, "\n\\intbl");
    for (const auto &c : cells) pprintf(prn, " %s\\cell", rtf_escape(c).c_str());
    pputs(prn, " \\intbl\\row}\n");
}

void print_rtf(const layout &L, PRN *prn, sikvo_opt opt)
{
    // This brace opens the document group that the last line of the function closes. The heading
    // is centred with \qc, and \ql restores left alignment before the tables.
    pputs(prn, "{\\rtf1\\par\n\\qc ");
    for (const auto &h : L.heading) pprintf(prn, "%s\\par\n", rtf_escape(h).c_str());
    pputs(prn, "\\par\n\\ql\n");
    rtf_row(prn, {"", "Coefficient", "Std. Error", L.tcol, "p-value", ""});
    for (size_t i = 0; i < L.names.size(); i++) {
        if (const char *h = block_start(L, i)) rtf_row(prn, {h});
        rtf_row(prn, {L.names[i], num(L.b[i]), num(L.se[i]), num(L.t[i], "%.4f"), num(L.p[i], "%.4g"),
                      stars(L.p[i])});
    }
    pputs(prn, "\\par\n");
    if (!(opt & OPT_S)) {
        for (const auto &s : L.stats) rtf_row(prn, {s.label, num(s.value)});
    }
    for (const auto &n : L.notes) pprintf(prn, "\\par\n%s\\par\n", rtf_escape(n).c_str());
    pputs(prn, "}\n");
}

// A cell is quoted only when it contains a quote, a newline or the delimiter in use, so a comma
// stays bare in a semicolon file. Quotes inside are doubled: a"b becomes "a""b".
std::string csv_cell(const std::string &s, char delim)
{
    if (s.find_first_of(std::string("\"\n") + delim) == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void csv_line(PRN *prn, char delim, const std::vector<std::string> &cells)
{
    // An empty list of cells writes just the newline, which print_csv uses for its blank separator
    // lines.
    for (size_t i = 0; i < cells.size(); i++) {
        if (i > 0) pputc(prn, delim);
        pputs(prn, csv_cell(cells[i], delim).c_str());
    }
    pputc(prn, '\n');
}

void print_csv(const layout &L, PRN *prn, sikvo_opt opt)
{
    char d = prn_delim(prn);
    if (d == 0) d = ',';
    for (const auto &h : L.heading) csv_line(prn, d, {h});
    csv_line(prn, d, {});
    csv_line(prn, d, {"", "coefficient", "std. error", L.tcol, "p-value"});
    for (size_t i = 0; i < L.names.size(); i++) {
        if (const char *h = block_start(L, i)) csv_line(prn, d, {h});
        // Values carry 15 significant digits, since the file is likely to be read by another
        // program, and the stars are left out to keep the columns numeric.
        csv_line(prn, d, {L.names[i], num(L.b[i], "%.15g"), num(L.se[i], "%.15g"), num(L.t[i], "%.15g"),
                          num(L.p[i], "%.15g")});
    }
    if (!(opt & OPT_S)) {
        csv_line(prn, d, {});
        for (const auto &s : L.stats) csv_line(prn, d, {s.label, num(s.value, "%.15g")});
    }
    for (const auto &n : L.notes) csv_line(prn, d, {n});
}

void print_attached_tests(const MODEL *pmod, PRN *prn)
{
    for (int i = 0; i < pmod->ntests; i++) print_model_test(&pmod->tests[i], prn);
}

} // namespace

int printmodel(const MODEL *pmod, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    // A model that failed to estimate is refused here, so the layout code can rely on coeff being
    // present.
    if (pmod == nullptr || pmod->errcode || pmod->coeff == nullptr) {
        sikvo_errmsg_set("There is no model to print");
        return ERR_INVALID_ARG;
    }
    // Having no printer is not an error, but the model has been checked by then, so a bad one is
    // still reported.
    if (prn == nullptr) return 0;
    if (tex_format(prn)) return tex_print_model(pmod, dset, opt, prn);
    layout L = make_layout(pmod, dset);
    if (rtf_format(prn)) {
        print_rtf(L, prn, opt);
    } else if (csv_format(prn)) {
        print_csv(L, prn, opt);
    } else {
        print_plain(L, prn, opt, pmod, dset);
        // Attached tests and the covariance matrix asked for with OPT_O appear in plain text only.
        // The matrix belongs to this function and is freed after printing.
        print_attached_tests(pmod, prn);
        if (opt & OPT_O) {
            VMatrix *vm = sikvo_model_get_vcv(pmod, dset);
            text_print_vmatrix(vm, prn);
            free_vmatrix(vm);
        }
    }
    return 0;
}

// Prints estimates that have no MODEL behind them. The layout has no heading or notes, and the
// p-values come from the normal distribution, which is why the column is titled z.
int print_coeff_table(int k, const char *const *names, const double *b, const double *se,
                      int nstats, const char *const *statnames, const double *stats, PRN *prn)
{
    if (k < 1 || names == nullptr || b == nullptr || se == nullptr || (nstats > 0 && stats == nullptr)) {
        return ERR_INVALID_ARG;
    }
    layout L;
    L.tcol = "z";
    for (int i = 0; i < k; i++) {
        L.names.push_back(names[i]);
        L.b.push_back(b[i]);
        L.se.push_back(se[i]);
        // A zero standard error is not singled out as in add_coefficients; the quotient is then
        // infinite or NaN, and num shows NA.
        L.t.push_back(b[i] / se[i]);
        L.p.push_back(models::normal_pvalue_2(b[i] / se[i]));
    }
    L.block.assign(L.names.size(), "");
    if (tex_format(prn)) {
        models::tex_print_coeff_table(k, names, b, se, nstats, statnames, stats, prn);
        return 0;
    }
    for (int j = 0; j < nstats; j++) L.stats.push_back({statnames[j], stats[j]});
    if (rtf_format(prn)) print_rtf(L, prn, OPT_NONE);
    else if (csv_format(prn)) print_csv(L, prn, OPT_NONE);
    else print_plain(L, prn, OPT_NONE, nullptr, nullptr);
    return 0;
}

void ols_print_anova(const MODEL *pmod, PRN *prn)
{
    // The constant is required because the split of the total sum of squares, with nobs - 1
    // degrees of freedom, holds around the mean.
    if (pmod == nullptr || !pmod->ifc || pmod->ci != OLS) {
        pputs(prn, "Analysis of variance is available only for OLS with a constant\n");
        return;
    }
    // rss is the regression sum of squares, not the residual one, which is ess. With tss = 100,
    // ess = 40, dfn = 2 and dfd = 20 it is 60, the mean squares are 30 and 2, and their ratio is
    // 15.
    double rss = pmod->tss - pmod->ess;
    pputs(prn, "Analysis of Variance:\n\n");
    pprintf(prn, "%28s %8s %16s\n", "Sum of squares", "df", "Mean square");
    pprintf(prn, "  Regression %16g %8d %16g\n", rss, pmod->dfn, rss / pmod->dfn);
    pprintf(prn, "  Residual   %16g %8d %16g\n", pmod->ess, pmod->dfd, pmod->ess / pmod->dfd);
    pprintf(prn, "  Total      %16g %8d %16g\n\n", pmod->tss, pmod->nobs - 1, pmod->tss / (pmod->nobs - 1));
    pprintf(prn, "  R^2 = %g / %g = %f\n", rss, pmod->tss, pmod->rsq);
    pprintf(prn, "  F(%d, %d) = %g / %g = %g [p-value %.4g]\n\n", pmod->dfn, pmod->dfd,
            rss / pmod->dfn, pmod->ess / pmod->dfd, pmod->fstt,
            models::f_pvalue(pmod->fstt, pmod->dfn, pmod->dfd));
}
