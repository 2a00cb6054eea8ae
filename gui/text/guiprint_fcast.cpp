// Writers of fitted values, residuals and forecasts (TeX and RTF), of the
// forecast evaluation statistics, and the plain-text model equation and
// table of fitted values.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "guiprint.h"

namespace {

// The answer selects OPT_T for the statistics under the TeX residual table, and T rather than n as
// the sample-size label of the equation.
bool time_series(const dataset_record *dset)
{
    return dset->structure == TIME_SERIES || dset->structure == SPECIAL_TIME_SERIES;
}

// Infinities count as missing too, so a t-ratio with a zero standard error ends up as NA instead
// of inf.
bool missing(double x)
{
    return !std::isfinite(x);
}

// ---- fitted values and residuals ----

bool starred(const FITRESID *fr, double resid)
{
    // With sigma = 2 the limit is 5: a residual of -5.1 is starred, one of exactly 5 is not. A NaN
    // sigma makes the comparison false and stars nothing.
    return fabs(resid) > 2.5 * fr->sigma;
}

void tex_fit_resid(const FITRESID *fr, const dataset_record *dset, PRN *prn)
{
    pputs(prn, "\\begin{raggedright}\n");
    pputs(prn, _("Model estimation range:"));
    pprintf(prn, " %s--%s \\\\ \n", tex_escaped(obs_label_string(dset, fr->t1).c_str()).c_str(),
            tex_escaped(obs_label_string(dset, fr->t2).c_str()).c_str());
    pprintf(prn, _("Standard error of residuals = %g"), fr->sigma);
    pputs(prn, "\n\\end{raggedright}\n");
    // Five columns: observation, actual, fitted, residual and, left-aligned, the star. The heading
    // leaves the first cell blank and stops before the star column.
    pprintf(prn, "\n\\begin{center}\n\\begin{longtable}{rrrrl}\n & \n \\multicolumn{1}{c}{%s} & \n"
                 "  \\multicolumn{1}{c}{%s} & \n   \\multicolumn{1}{c}{%s}\\\\\n",
            tex_escaped(fr->depvar).c_str(), _("fitted"), _("residual"));
    bool any_star = false;
    for (int t = fr->t1; t <= fr->t2; t++) {
        tex_print_obs_marker(t, dset, prn);
        pputs(prn, " & ");
        double y = fr->actual[t], yh = fr->fitted[t];
        // tex_print_x ends each cell with its own separator, so after three values the row already
        // stands in the star column. A row may stop early: a missing actual value leaves just the
        // marker, a missing fitted value the marker and the actual one.
        if (!missing(y)) {
            if (missing(yh)) {
                tex_print_x(y, fr->pmax, prn);
            } else {
                double u = y - yh;
                tex_print_x(y, fr->pmax, prn);
                tex_print_x(yh, fr->pmax, prn);
                tex_print_x(u, fr->pmax, prn);
                if (starred(fr, u)) {
                    pputs(prn, " *");
                    any_star = true;
                }
            }
        }
        pputs(prn, " \\\\\n");
    }
    pputs(prn, "\\end{longtable}\n\n");
    // The note is printed only if some row was starred, which is why the loop keeps track.
    if (any_star) {
        pputs(prn, _("\\textit{Note}: * denotes a residual in excess of 2.5 standard errors\n\n"));
    }
    // Called inside the center environment, which is closed only afterwards; the statistics may
    // print nothing at all if no usable range is found.
    texprint_fcast_stats(fr, time_series(dset) ? OPT_T : OPT_NONE, prn);
    pputs(prn, "\\end{center}\n\n");
}

void rtf_fit_resid(const FITRESID *fr, const dataset_record *dset, PRN *prn)
{
    pputs(prn, "{\\rtf1\\par\n\\qc ");
    pputs(prn, _("Model estimation range:"));
    pprintf(prn, " %s - %s\\par\n", rtf_escape(obs_label_string(dset, fr->t1).c_str()).c_str(),
            rtf_escape(obs_label_string(dset, fr->t2).c_str()).c_str());
    pputs(prn, "\\qc ");
    pprintf(prn, _("Standard error of residuals = %g"), fr->sigma);
    pputs(prn, "\\par\n\\par\n");
    // Opens an inner group for the table within the document group; the first closing brace after
    // the rows ends the table, the last one the document. The \cellx values are the right edges of
    // the five cells.
    pputs(prn, "{\\trowd \\trqc \\trgaph60\\trleft-30\\trrh262\\cellx800\\cellx2400\\cellx4000"
               "\\cellx5600\\cellx6100\n\\intbl ");
    pprintf(prn, " \\qc \\cell \\qc %s\\cell \\qc %s\\cell \\qc %s\\cell \\ql \\cell \\intbl \\row\n",
            rtf_escape(fr->depvar).c_str(), _("fitted"), _("residual"));
    bool any_star = false;
    for (int t = fr->t1; t <= fr->t2; t++) {
        rtf_print_obs_marker(t, dset, prn);
        double y = fr->actual[t], yh = fr->fitted[t];
        // Unlike a TeX row, an RTF row must supply all the cells its definition declares, so each
        // branch fills up with empty cells until there are five, counting the marker.
        if (missing(y)) {
            pputs(prn, "\\qc \\cell \\qc \\cell \\qc \\cell \\ql \\cell \\intbl \\row\n");
        } else if (missing(yh)) {
            printf_rtf(y, prn, 0);
            pputs(prn, "\\qc \\cell \\qc \\cell \\ql \\cell \\intbl \\row\n");
        } else {
            double u = y - yh;
            bool star = starred(fr, u);
            any_star = any_star || star;
            printf_rtf(y, prn, 0);
            printf_rtf(yh, prn, 0);
            printf_rtf(u, prn, 0);
            pprintf(prn, "\\ql %s\\cell \\intbl \\row\n", star ? "*" : "");
        }
    }
    pputs(prn, "}\n");
    if (any_star) {
        pprintf(prn, "\\par\n\\qc %s \\par\n",
                _("Note: * denotes a residual in excess of 2.5 standard errors"));
    }
    pputs(prn, "}\n");
}

// ---- forecasts ----

struct fcast_bounds {
    double level;  // per cent
    double c;      // critical value
};

// Alpha is split between two tails: alpha = 0.05 gives a = 0.025 and a level of 95. The normal
// distribution serves when asymp is set, otherwise Student's t with df degrees of freedom.
fcast_bounds forecast_bounds(const FITRESID *fr)
{
    double a = fr->alpha / 2;
    return {(1 - fr->alpha) * 100, fr->asymp ? normal_critval(a) : student_critval(fr->df, a)};
}

// With standard errors the table has actual value, prediction, standard error and interval;
// without them, only actual value and prediction. Both run from t0, which the residual tables do
// not use, to t2, and share the ending with the evaluation statistics.
void tex_forecast(const FITRESID *fr, const dataset_record *dset, PRN *prn)
{
    const char d = get_local_decpoint();
    const int dec = fr->pmax;
    std::string name = tex_escaped(fr->depvar);
    // The five cells of a row are formatted within a single pprintf call, so each needs its own
    // buffer; a shared one would show the same text in all of them.
    char b1[64], b2[64], b3[64], b4[64], b5[64];
    if (fr->sderr != nullptr) {
        fcast_bounds fb = forecast_bounds(fr);
        pputs(prn, "\\begin{center}\n");
        if (fr->asymp) {
            pprintf(prn, _("For %g\\%% confidence intervals, $z(%g) = %.2f$\n\n"), fb.level,
                    fr->alpha / 2, fb.c);
        } else {
            pprintf(prn, _("For %g\\%% confidence intervals, $t(%d, %g) = %.3f$\n\n"), fb.level,
                    fr->df, fr->alpha / 2, fb.c);
        }
        pputs(prn, "\\end{center}\n");
        pputs(prn, "% The table below needs the \"longtable\" package\n\n");
        // Each number takes two TeX columns, an r and an l joined by the local decimal character,
        // so the digits line up on it. Five numbers and the observation make 11 columns. A doubled
        // %% yields one %, which starts a TeX comment.
        pprintf(prn, "\\begin{center}\n\\begin{longtable}{%%\nr%% col 1: obs\n  r@{%c}l%% col 2: actual\n"
                     "    r@{%c}l%% col 3: fitted\n      r@{%c}l%% col 4: std error\n"
                     "        r@{%c}l%% col 5: conf int lo\n         r@{%c}l}%% col 5: conf int hi\n",
                d, d, d, d, d);
        gchar *ilabel = g_strdup_printf(_("%g\\%% interval"), fb.level);
        // Headings span the column pairs: 1 for the observation, 2 + 2 + 2 for the single numbers
        // and 4 for both interval limits, 11 in total.
        pprintf(prn, "%s & \\multicolumn{2}{c}{%s}  & \\multicolumn{2}{c}{%s}\n"
                     "  & \\multicolumn{2}{c}{%s}\n   & \\multicolumn{4}{c}{%s} \\\\[1ex]\n",
                _("Obs"), name.c_str(), _("prediction"), _("std. error"), ilabel);
        g_free(ilabel);
        // The standard error gets one decimal more than the data up to three decimals: 2 becomes 3
        // and 3 becomes 4, while 4 or more stays. PMAX_NOT_AVAILABLE must not be shifted, as it is
        // compared as a marker value.
        const int sedec = dec < 4 ? dec + 1 : dec;
        for (int t = fr->t0; t <= fr->t2; t++) {
            double se = fr->sderr[t], yh = fr->fitted[t];
            // A missing standard error makes both limits NaN, so they are formatted as missing
            // values. With a prediction of 10, an error of 2 and a critical value of 1.96 the
            // limits are 6.08 and 13.92.
            double lo = missing(se) ? NAN : yh - fb.c * se, hi = missing(se) ? NAN : yh + fb.c * se;
            tex_print_obs_marker(t, dset, prn);
            pprintf(prn, " & %s & %s & %s & %s & %s \\\\\n", texprint_fcast_x(fr->actual[t], dec, b1),
                    texprint_fcast_x(yh, dec, b2), texprint_fcast_x(se, sedec, b3),
                    texprint_fcast_x(lo, dec, b4), texprint_fcast_x(hi, dec, b5));
        }
    } else {
        pputs(prn, "% The table below needs the \"longtable\" package\n\n");
        // the actual values, like the predictions, line up on the decimal point
        pprintf(prn, "\\begin{center}\n\\begin{longtable}{%%\nr%% col 1: obs\n  r@{%c}l%% col 2: varname\n"
                     "    r@{%c}l}%% col 3: fitted\n",
                d, d);
        pprintf(prn, "%s & \\multicolumn{2}{c}{%s} & \\multicolumn{2}{c}{%s} \\\\ [4pt] \n", _("Obs"),
                name.c_str(), _("prediction"));
        for (int t = fr->t0; t <= fr->t2; t++) {
            tex_print_obs_marker(t, dset, prn);
            pprintf(prn, " & %s & %s \\\\\n", texprint_fcast_x(fr->actual[t], dec, b1),
                    texprint_fcast_x(fr->fitted[t], dec, b2));
        }
    }
    pputs(prn, "\\end{longtable}\n\n");
    texprint_fcast_stats(fr, OPT_D, prn);
    pputs(prn, "\\end{center}\n\n");
}

void rtf_forecast(const FITRESID *fr, const dataset_record *dset, PRN *prn)
{
    std::string name = rtf_escape(fr->depvar);
    // The table without standard errors is a complete document of its own and returns early; the
    // critical value is needed only below this point.
    if (fr->sderr == nullptr) {
        pputs(prn, "{\\rtf1\\par\n\n");
        pputs(prn, "{\\trowd \\trqc \\trgaph60\\trleft-30\\trrh262\\cellx800\\cellx2200\\cellx3600\n"
                   "\\intbl ");
        pprintf(prn, " \\qc %s\\cell \\qc %s\\cell \\qc %s\\cell \\intbl \\row\n", _("Obs"),
                name.c_str(), _("prediction"));
        for (int t = fr->t0; t <= fr->t2; t++) {
            rtf_print_obs_marker(t, dset, prn);
            printf_rtf(fr->actual[t], prn, 0);
            printf_rtf(fr->fitted[t], prn, 1);
        }
        // Closes two groups at once, the table and the document.
        pputs(prn, "}}\n");
        return;
    }
    fcast_bounds fb = forecast_bounds(fr);
    pputs(prn, "{\\rtf1\\par\n\\qc ");
    if (fr->asymp) {
        pprintf(prn, _("For %g%% confidence intervals, z(%g) = %.2f"), fb.level, fr->alpha / 2, fb.c);
    } else {
        pprintf(prn, _("For %g%% confidence intervals, t(%d, %g) = %.3f"), fb.level, fr->df,
                fr->alpha / 2, fb.c);
    }
    pputs(prn, "\\par\n\\par\n");
    pputs(prn, "{\\trowd \\trqc \\trgaph60\\trleft-30\\trrh262\\cellx800\\cellx2200\\cellx3600"
               "\\cellx5000\\cellx7800\n\\intbl ");
    gchar *ilabel = g_strdup_printf(_("%g%% interval"), fb.level);
    pprintf(prn, " \\qc %s\\cell \\qc %s\\cell \\qc %s\\cell \\qc %s\\cell \\qc %s\\cell \\intbl \\row\n",
            _("Obs"), name.c_str(), _("prediction"), _("std. error"), ilabel);
    g_free(ilabel);
    // The interval is formatted here rather than by printf_rtf because both limits share one cell;
    // it uses the current digits, and # in the format keeps trailing zeros.
    const int dig = get_sikvo_digits();
    for (int t = fr->t0; t <= fr->t2; t++) {
        double se = fr->sderr[t], yh = fr->fitted[t];
        rtf_print_obs_marker(t, dset, prn);
        printf_rtf(fr->actual[t], prn, 0);
        printf_rtf(yh, prn, 0);
        printf_rtf(se, prn, 0);
        // The interval cell is left empty when there is no standard error, but is still written so
        // that the row has its five cells.
        if (missing(se)) {
            pputs(prn, "\\qc \\cell \\intbl \\row\n");
        } else {
            pprintf(prn, "\\qc (%#.*g, %#.*g)\\cell \\intbl \\row\n", dig, yh - fb.c * se, dig,
                    yh + fb.c * se);
        }
    }
    pputs(prn, "}}\n");
}

// ---- the plain-text equation ----

std::string fixed3(double x)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%#.3g", x);
    sikvo_fix_exponent(buf);
    return buf;
}

// Counts characters, not bytes: a variable name with accented letters would otherwise push the
// entries of the lower line too far right.
int width_of(const std::string &s)
{
    return (int) g_utf8_strlen(s.c_str(), -1);
}

} // namespace

void special_print_fit_resid(const FITRESID *fr, const dataset_record *dset, PRN *prn)
{
    if (fr == nullptr) {
        return;
    }
    if (tex_format(prn)) {
        tex_fit_resid(fr, dset, prn);
    } else if (rtf_format(prn)) {
        rtf_fit_resid(fr, dset, prn);
    }
}

void special_print_forecast(const FITRESID *fr, const dataset_record *dset, PRN *prn)
{
    if (fr == nullptr) {
        return;
    }
    if (tex_format(prn)) {
        tex_forecast(fr, dset, prn);
    } else if (rtf_format(prn)) {
        rtf_forecast(fr, dset, prn);
    } else if (csv_format(prn)) {
        csv_print_forecast(fr, dset, prn);
    }
}

void texprint_fcast_stats(const FITRESID *fr, sikvo_opt opt, PRN *prn)
{
    int t1 = 0, t2 = 0;
    // The statistics cover the range t1 to t2 found here; without one, nothing is printed, not
    // even the heading.
    if (fcast_get_continuous_range(fr, &t1, &t2) != 0) {
        return;
    }
    int T = 0, err = 0;
    double *stats = forecast_stats(fr->actual, fr->fitted, t1, t2, &T, opt, &err);
    // The array may come back along with an error, so it is freed on this path too; free accepts
    // null.
    if (err || stats == nullptr) {
        free(stats);
        return;
    }
    // Ten labels for nine statistics, because the root of the squared error is derived here. The
    // order must match that of the array from forecast_stats.
    const char *labels[] = {
        N_("Mean Error"), N_("Mean Squared Error"), N_("Root Mean Squared Error"),
        N_("Mean Absolute Error"), N_("Mean Percentage Error"), N_("Mean Absolute Percentage Error"),
        N_("Theil's $U_1$"), N_("Bias proportion, $U^M$"), N_("Regression proportion, $U^R$"),
        N_("Disturbance proportion, $U^D$"),
    };
    pputs(prn, _("Forecast evaluation statistics"));
    pprintf(prn, " (T = %d)", T);
    pputs(prn, "\\\\[1ex]\n\n\\begin{tabular}{ll}\n");
    // From i = 2 on, j is one ahead: stats[2] takes labels[3], stats[5] the Theil label at 6 and
    // stats[8] the last one at 9.
    int j = 0;  // the label of stats[i]; the squared error brings its root
    for (int i = 0; i < 9; i++, j++) {
        const double x = stats[i];
        const char *label = _(labels[j]);
        // The test looks at the untranslated label, so it works in any language.
        if (g_str_has_prefix(labels[j], "Theil") && (opt & OPT_T)) {
            label = _("Theil's $U_2$");
        }
        if (!missing(x)) {
            // The sign is set in math mode and the number printed by its absolute value, since a
            // plain hyphen would come out as a hyphen in TeX text.
            pprintf(prn, "%s & %s%.5g \\\\\n", label, x < 0 ? "$-$" : "", fabs(x));
            if (i == 1) {
                pprintf(prn, "%s & %.5g \\\\\n", _(labels[j + 1]), sqrt(x));
            }
        }
        // Stands outside the test for missing values: the root's label must be skipped even if the
        // squared error was not printed.
        if (i == 1) {
            j++;
        }
    }
    pputs(prn, "\\end{tabular}\n");
    free(stats);
}

int text_equation_ok(const MODEL *pmod)
{
    if (pmod == nullptr) {
        return 0;
    }
    switch (pmod->ci) {
    case AR1: case ARCH: case HSK: case LOGISTIC: case LOGIT: case OLS: case PANEL:
    case PROBIT: case TOBIT: case TSLS: case WLS:
        return 1;
    // Least absolute deviations qualifies only if the model carries no rq_tauvec data.
    case LAD:
        return sikvo_model_get_data(pmod, "rq_tauvec") == nullptr;
    default:
        return 0;
    }
}

// Writes the equation in blocks of up to five terms, each a line of terms followed by a line of
// parenthesized entries. Seven coefficients give a block of five and one of two. cur follows the
// column on the upper line, col that on the lower.
int text_print_equation(const MODEL *pmod, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    const bool tstats = (opt & OPT_T) != 0;
    std::string head = std::string("^") + sikvo_model_get_depvar_name(pmod, dset) + " = ";
    pputc(prn, '\n');
    pputs(prn, head.c_str());
    int cur = width_of(head);
    char pname[VNAMELEN];
    for (int start = 0; start < pmod->ncoeff; start += 5) {
        const int n = std::min(5, pmod->ncoeff - start);
        std::vector<int> anchor(n);
        for (int j = 0; j < n; j++) {
            const int i = start + j;
            // Puts the opening parenthesis one column before the coefficient's digits. After "^y =
            // " an intercept starts at column 5, so its anchor is 4. If that is 1.23, the next
            // term starts at 9 with space, sign and space, its digits at 12 and its anchor at 11.
            anchor[j] = j == 0 ? cur - 1 : cur + 2;
            std::string term;
            if (i == 0 && pmod->ifc) {
                term = fixed3(pmod->coeff[0]);
            } else {
                sikvo_model_get_param_name(pmod, dset, i, pname);
                // The sign is written apart as the operator between terms, hence the absolute
                // value in the number.
                term = std::string(" ") + (pmod->coeff[i] < 0 ? '-' : '+') + " " +
                       fixed3(fabs(pmod->coeff[i])) + "*" + pname;
            }
            pputs(prn, term.c_str());
            cur += width_of(term);
        }
        pputc(prn, '\n');
        int col = 0;
        for (int j = 0; j < n; j++) {
            const int i = start + j;
            // On later lines the first term also begins with space, sign and space: cur = 2 gives
            // an anchor of 1, and adding 3 puts the parenthesis at 4, just before the digits at 5.
            int target = anchor[j] + (j == 0 && start > 0 ? 3 : 0);
            // No padding is written if the previous entry already reaches the target; col then
            // simply continues from the end of that entry.
            if (target > col) {
                bufspace(target - col, prn);
                col = target;
            }
            double se = pmod->sderr[i];
            double x = tstats ? pmod->coeff[i] / se : se;
            std::string entry = missing(x) ? "(NA)" : "(" + fixed3(x) + ")";
            pputs(prn, entry.c_str());
            col += width_of(entry);
        }
        // The next block is indented by two spaces, and cur is set to match them.
        if (start + 5 < pmod->ncoeff) {
            pputs(prn, "\n\n  ");
            cur = 2;
        } else {
            pputs(prn, "\n\n");
        }
    }
    pprintf(prn, time_series(dset) ? "T = %d" : "n = %d", pmod->nobs);
    if (pmod->ci == LAD) {
        int err = 0;
        double s = sikvo_model_get_double(pmod, "ladsum", &err);
        if (!err && !missing(s)) {
            pprintf(prn, ", %s = %s ", _("sum of abs. residuals"), fixed3(s).c_str());
        }
    } else {
        // adjrsq decides whether the R-squared is shown, though rsq is the value printed; the
        // log-likelihood is the fallback when adjrsq is missing.
        if (!missing(pmod->adjrsq)) {
            pprintf(prn, ", %s = %.3f ", _("R-squared"), pmod->rsq);
        } else if (!missing(pmod->lnL)) {
            pprintf(prn, ", %s = %s ", _("loglikelihood"), fixed3(pmod->lnL).c_str());
        }
        int err = 0;
        // Rho is added only when the lookup succeeds and gives a finite value.
        double rho = sikvo_model_get_double(pmod, "rho_gls", &err);
        if (!err && !missing(rho)) {
            pprintf(prn, ", rho = %.3f", rho);
        }
    }
    pprintf(prn, "\n(%s)\n", tstats ? _("t-ratios in parentheses") : _("standard errors in parentheses"));
    return 0;
}

int text_print_x_y_fitted(int vx, int vy, const double *fitted, const dataset_record *dset,
                          PRN *prn)
{
    const double *x = dset->Z[vx], *y = dset->Z[vy];
    // Trims leading and trailing observations where x is missing. The conditions keep t1 <= t2, so
    // even a series missing throughout leaves one observation and the indexes stay within the
    // sample.
    int t1 = dset->t1, t2 = dset->t2;
    while (t1 < t2 && missing(x[t1])) t1++;
    while (t2 > t1 && missing(x[t2])) t2--;
    pprintf(prn, _("Model estimation range: %s - %s"), obs_label_string(dset, t1).c_str(),
            obs_label_string(dset, t2).c_str());
    pputs(prn, "\n\n");
    const int ow = max_obs_marker_length(dset);
    // Blank space as wide as the marker column, so that the headings stand over the numbers.
    bufspace(ow, prn);
    const char *heads[] = {dset->varname[vx], dset->varname[vy], _("fitted")};
    for (const char *h : heads) {
        // The field width is adjusted for each heading, because printf pads by bytes and a
        // translated or accented heading has more bytes than visible characters.
        pprintf(prn, "%*s", get_utf_width(h, 13), h);
    }
    pputs(prn, "\n\n");
    // Precision is taken over the full length of the series, not just the current sample. If
    // either series has no fixed number of decimals, all columns fall back to %g.
    const int px = get_precision(x, dset->n, 6), py = get_precision(y, dset->n, 6);
    const bool g = px == PMAX_NOT_AVAILABLE || py == PMAX_NOT_AVAILABLE;
    for (int t = t1; t <= t2; t++) {
        print_obs_marker(t, dset, ow, prn);
        // Missing values of x inside the trimmed range leave a row with only the marker.
        if (missing(x[t])) {
            pputc(prn, '\n');
        } else if (g) {
            if (missing(y[t])) {
                pprintf(prn, "%13g%13s%13g\n", x[t], "NA", fitted[t]);
            } else {
                pprintf(prn, "%13g%13g%13g\n", x[t], y[t], fitted[t]);
            }
        } else if (missing(y[t])) {
            // Fitted values use the precision of y, the series they are shown beside; a missing y
            // still gets its fitted value.
            pprintf(prn, "%13.*f%13s%13.*f\n", px, x[t], "NA", py, fitted[t]);
        } else {
            pprintf(prn, "%13.*f%13.*f%13.*f\n", px, x[t], py, y[t], py, fitted[t]);
        }
    }
    pputc(prn, '\n');
    return 0;
}
