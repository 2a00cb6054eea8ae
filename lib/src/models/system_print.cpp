// Printing an equation system (its equations as tuvik lines, its
// estimates in plain text, TeX or RTF, the cross-equation covariance) and
// the tests on its residuals.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "models_internal.h"
#include "system_internal.h"
#include "var_internal.h"
#include "sikvo/modelprint.h"

namespace {

using Eigen::MatrixXd;
using varx::fmt;
using varx::head_line;

// Prints an equation system as commands or as a table of estimates, and runs the tests on its
// residuals. The specification can be printed before estimation; the other entry points first
// require the residual matrix. The full printout goes from header to equations, identities and
// footer, and the footer calls the public covariance printer. The residual matrix has a row for
// every observation in the sample range, so code here either skips the rows not used, strips them,
// or refuses to go on.
std::string list_text(const int *list, const dataset_record *dset, int from)
{
    std::string s;
    // Each name brings its own leading space, so callers put the keyword directly in front:
    // "equation" followed by " y x". Starting from 1 skips the count in list[0].
    for (int i = from; list != nullptr && i <= list[0]; i++) s += " " + sysx::var_name(dset, list[i]);
    return s;
}

std::string identity_text(const sys_identity *id, const dataset_record *dset)
{
    std::string s = sysx::var_name(dset, id->lhs) + " =";
    for (int j = 0; j < id->n; j++) {
        // A plus sign before the first term is left out, a minus is not: signs 1, -1 give "y = a -
        // b", and signs -1, 1 give "y = - a + b".
        if (j > 0 || id->sign[j] < 0) s += id->sign[j] < 0 ? " -" : " +";
        s += " " + sysx::var_name(dset, id->var[j]);
    }
    return s;
}

bool single_equation_method(int m)
{
    return m == SYS_METHOD_OLS || m == SYS_METHOD_TSLS || m == SYS_METHOD_LIML;
}

void print_equation(const equation_system *sys, const dataset_record *dset, int i, PRN *prn)
{
    const int *l = sys->lists[i];
    // l[0] counts the dependent variable in l[1] and the regressors from l[2] on, so k is one
    // less. The coefficients of all equations are stacked in one vector, and k0 is where this
    // equation's begin, in b as on the diagonal of vcv.
    const int k = l[0] - 1, k0 = sysx::first_coeff(sys, i), T = sys->T;
    std::vector<std::string> names;
    std::vector<const char *> np;
    std::vector<double> b, se;
    for (int j = 0; j < k; j++) {
        names.push_back(sysx::var_name(dset, l[j + 2]));
        b.push_back(sys->b->val[k0 + j]);
        se.push_back(std::sqrt(sikvo_matrix_get(sys->vcv, k0 + j, k0 + j)));
    }
    // The pointers are taken only once names is complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    for (const std::string &n : names) np.push_back(n.c_str());
    double ybar = 0, tss = 0, ess = 0;
    const int rows = sys->E->rows;
    for (int t = 0; t < rows; t++) {
        // The dependent variable is rebuilt as fitted value plus residual, so the dataset's values
        // are not needed. Rows left out hold NaN, and a single one would spoil the sums.
        if (sysx::row_used(sys, t)) ybar += sikvo_matrix_get(sys->yhat, t, i) + sikvo_matrix_get(sys->E, t, i);
    }
    ybar /= T;
    for (int t = 0; t < rows; t++) {
        if (!sysx::row_used(sys, t)) continue;
        const double u = sikvo_matrix_get(sys->E, t, i);
        const double y = sikvo_matrix_get(sys->yhat, t, i) + u;
        tss += (y - ybar) * (y - ybar);
        ess += u * u;
    }
    // Single-equation methods divide by the degrees of freedom, the system methods by T. With T =
    // 50 and k = 3 the divisor is 47 for OLS and 50 for SUR.
    const double dfd = single_equation_method(sys->method) ? T - k : T;
    const char *statnames[] = {"Mean dependent var", "S.D. dependent var", "Sum squared resid",
                               "S.E. of regression", "R-squared"};
    // Must stay in the order of statnames, and the count of five in the call below must match both
    // arrays. A constant dependent variable has tss = 0 and so no R-squared.
    const double stats[] = {ybar, T > 1 ? std::sqrt(tss / (T - 1)) : NAN, ess, std::sqrt(ess / dfd),
                            tss > 0 ? 1.0 - ess / tss : NAN};
    head_line(prn, "Equation " + std::to_string(i + 1) + ": " + system_method_full_string(sys->method));
    head_line(prn, "Dependent variable: " + sysx::var_name(dset, l[1]));
    print_coeff_table(k, np.data(), b.data(), se.data(), 5, statnames, stats, prn);
}

void print_header(const equation_system *sys, const dataset_record *dset, PRN *prn)
{
    char a[OBSLEN], b[OBSLEN];
    model_obs_label(dset, sys->t1, a);
    model_obs_label(dset, sys->t2, b);
    head_line(prn, std::string("Equation system") + (sys->name ? std::string(", ") + sys->name : ""));
    head_line(prn, std::string("Estimator: ") + system_method_full_string(sys->method));
    // The iteration count is shown only where iterating was asked for by OPT_T or the method is
    // FIML.
    if (sys->iters > 0 && ((sys->opt & OPT_T) || sys->method == SYS_METHOD_FIML)) {
        head_line(prn, "Convergence achieved after " + std::to_string(sys->iters) + " iterations");
    }
    head_line(prn, std::string("Observations ") + a + "-" + b + " (T = " + std::to_string(sys->T) + ")");
    const int dropped = sysx::dropped_count(sys);
    if (dropped > 0) head_line(prn, "Missing or incomplete observations dropped: " + std::to_string(dropped));
    if (sys->R != nullptr) head_line(prn, "Under " + std::to_string(sys->R->rows) + " cross-equation restrictions");
    pputc(prn, '\n');
}

void print_footer(const equation_system *sys, PRN *prn)
{
    system_print_sigma(sys, prn);
    head_line(prn, "Log-likelihood = " + fmt("%.8g", sys->ll));
    // A statistic that is not finite means there is no test to show. The degrees of freedom are
    // the distinct pairs of equations, so 4 equations give 4 * 3 / 2 = 6.
    if (std::isfinite(sys->X2)) {
        const int df = sys->neqns * (sys->neqns - 1) / 2;
        head_line(prn, "Breusch-Pagan test for diagonal covariance matrix:");
        head_line(prn, "  Chi-square(" + std::to_string(df) + ") = " + fmt("%g", sys->X2) + " [" +
                           fmt("%.4f", models::chisq_pvalue(sys->X2, df)) + "]");
    }
    pputc(prn, '\n');
}

int check_estimated(const equation_system *sys)
{
    if (sys == nullptr || sys->E == nullptr) {
        sikvo_errmsg_set("The system has not been estimated");
        return ERR_BAD_DATA;
    }
    return 0;
}

// Lagged residuals would reach across an observation left out.
int need_consecutive_residuals(const equation_system *sys, const char *what)
{
    for (int i = 0; i < sys->E->rows; i++) {
        if (sysx::row_used(sys, i)) continue;
        sikvo_errmsg_sprintf("%s needs consecutive residuals, but the system left out observation number %d "
                             "for a missing value; estimate it on a stretch without missing values",
                             what, sys->t1 + i + 1);
        return ERR_MISSING_OBS;
    }
    return 0;
}

} // namespace

// Writes the system in command form, from the "system" line to "end system". The endogenous and
// instrument lists appear only if they were given, so implied lists are not turned into explicit
// ones.
int print_equation_system_info(const equation_system *sys, const dataset_record *dset, sikvo_opt,
                               PRN *prn)
{
    if (sys == nullptr) return ERR_INVALID_ARG;
    std::string head = std::string("system method=") + system_method_short_string(sys->method);
    if (sys->name != nullptr) head += std::string(" name=\"") + sys->name + "\"";
    pprintf(prn, "%s\n", head.c_str());
    for (int i = 0; i < sys->neqns; i++) pprintf(prn, "equation%s\n", list_text(sys->lists[i], dset, 1).c_str());
    for (int i = 0; i < sys->nidents; i++) pprintf(prn, "identity %s\n", identity_text(sys->idents[i], dset).c_str());
    if (sys->ylist_given) pprintf(prn, "endog%s\n", list_text(sys->ylist, dset, 1).c_str());
    if (sys->ilist_given) pprintf(prn, "instr%s\n", list_text(sys->ilist, dset, 1).c_str());
    pputs(prn, "end system\n");
    return 0;
}

int sikvo_system_print(const equation_system *sys, const dataset_record *dset, sikvo_opt, PRN *prn)
{
    int err = check_estimated(sys);
    // With a null prn the result is just whether the system has been estimated.
    if (err || prn == nullptr) return err;
    print_header(sys, dset, prn);
    for (int i = 0; i < sys->neqns; i++) print_equation(sys, dset, i, prn);
    for (int i = 0; i < sys->nidents; i++) head_line(prn, "Identity: " + identity_text(sys->idents[i], dset));
    if (sys->nidents > 0) pputc(prn, '\n');
    print_footer(sys, prn);
    return 0;
}

int system_print_sigma(const equation_system *sys, PRN *prn)
{
    int err = check_estimated(sys);
    if (err || prn == nullptr) return err;
    const int n = sys->neqns;
    const bool tex = tex_format(prn) != 0;
    head_line(prn, "Cross-equation VCV for residuals");
    head_line(prn, "(correlations above the main diagonal)");
    pputc(prn, '\n');
    if (tex) pprintf(prn, "\\begin{tabular}{%s}\n", std::string((size_t) n, 'r').c_str());
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            const double sij = sikvo_matrix_get(sys->S, i, j);
            // Above the diagonal the covariance is scaled to a correlation: a covariance of 2 with
            // variances 4 and 9 gives 2 / 6, printed as (0.333). The diagonal and the cells below
            // it keep the plain covariances.
            const double x = j > i ? sij / std::sqrt(sikvo_matrix_get(sys->S, i, i) * sikvo_matrix_get(sys->S, j, j))
                                   : sij;
            const std::string cell = j > i ? fmt("(%.3f)", x) : fmt("%g", x);
            if (tex) pprintf(prn, "%s%s", j > 0 ? " & " : "", cell.c_str());
            else pprintf(prn, " %12s", cell.c_str());
        }
        pputs(prn, tex ? " \\\\\n" : "\n");
    }
    if (tex) pputs(prn, "\\end{tabular}\n");
    pputc(prn, '\n');
    head_line(prn, "log determinant = " + fmt("%g", sys->ldet));
    return 0;
}

int system_autocorrelation_test(equation_system *sys, int order, sikvo_opt, PRN *prn)
{
    int err = check_estimated(sys);
    if (!err && sys->Xtest == nullptr) {
        sikvo_errmsg_set("Autocorrelation test: the system has no regressors to test with");
        err = ERR_BAD_DATA;
    }
    // Once this passes, no row of E was left out, so its rows line up with those of Xtest, which
    // has rows for the used observations only.
    if (!err) err = need_consecutive_residuals(sys, "The test for autocorrelation");
    if (err) return err;
    // An order of zero or less falls back on the data frequency stored in the system.
    return varx::residual_autocorr_test(varx::eigen_from(sys->E), varx::eigen_from(sys->Xtest),
                                        order > 0 ? order : sys->pd, prn);
}

int system_arch_test(equation_system *sys, int order, sikvo_opt, PRN *prn)
{
    int err = check_estimated(sys);
    if (!err) err = need_consecutive_residuals(sys, "The ARCH test");
    if (err) return err;
    return varx::residual_arch_test(varx::eigen_from(sys->E), order > 0 ? order : sys->pd, prn);
}

int system_normality_test(const equation_system *sys, PRN *prn)
{
    int err = check_estimated(sys);
    if (err) return err;
    // Normality does not depend on the order of the residuals, so gaps are no obstacle here and
    // the unused rows are simply removed.
    return varx::residual_normality_test(sysx::used_residuals(sys), prn);
}
