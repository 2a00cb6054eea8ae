// Tests on panel models: groupwise heteroskedasticity of the residuals,
// and the comparison of pooled, fixed and random effects estimates.
#include <cmath>
#include <vector>

#include "panel_internal.h"
#include "sikvo/estimators.h"
#include "sikvo/modelprint.h"
#include "sikvo/modeltests.h"

namespace {

// The model's residuals by panel unit (observations of its sample with a
// residual).
std::vector<std::vector<double>> residuals_by_unit(const MODEL *pmod, const dataset_record *dset)
{
    std::vector<std::vector<double>> units;
    int last = -1;
    for (int t = pmod->t1; t <= pmod->t2 && t < dset->n; t++) {
        if (!std::isfinite(pmod->uhat[t])) continue;
        // Row t belongs to unit t / pd, so with pd = 5 rows 5 to 9 are unit 1. A group is opened
        // only on a finite residual of a new unit, so no group is empty and units without
        // residuals are absent from the result.
        if (t / dset->pd != last) units.emplace_back();
        last = t / dset->pd;
        units.back().push_back(pmod->uhat[t]);
    }
    return units;
}

// Owns a fitted model and clears it on every way out of the scope, early error returns included.
// Copying is barred because two holders would clear the same model.
struct model_holder {
    MODEL m;
    explicit model_holder(MODEL x) : m(x) {}
    ~model_holder() { clear_model(&m); }
    model_holder(const model_holder &) = delete;
    model_holder &operator=(const model_holder &) = delete;
};

void print_verdict(PRN *prn, const char *alternative_of)
{
    pprintf(prn, "(A low p-value counts against the null hypothesis that %s.)\n\n", alternative_of);
}

} // namespace

// Sums over the units the squared gap between the unit's own error variance and the pooled one,
// divided by the estimated variance of the former. Each unit that enters adds one degree of
// freedom. The result is attached to the model only after all the checks have passed.
int groupwise_hetero_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (pmod == nullptr || pmod->uhat == nullptr || !dataset_is_panel(dset) || pmod->full_n != dset->n) {
        sikvo_errmsg_set("The groupwise heteroskedasticity test needs a model estimated on the current panel");
        return ERR_INVALID_ARG;
    }
    const auto units = residuals_by_unit(pmod, dset);
    double ess = 0;
    int n = 0;
    for (const auto &e : units) {
        for (double x : e) ess += x * x;
        n += (int) e.size();
    }
    // Without any residuals this is 0 / 0, but then there are no units either, and the df check
    // below returns before the value is used.
    const double s2 = ess / n;
    double W = 0;
    int df = 0;
    for (const auto &e : units) {
        const int T = (int) e.size();
        // A single residual would make the divisor T - 1 zero. Such a unit adds no term and no
        // degree of freedom, though its residual still counts in s2.
        if (T < 2) continue;
        double si = 0;
        for (double x : e) si += x * x / T;
        double v = 0;
        for (double x : e) v += (x * x - si) * (x * x - si);
        // This is the estimated variance of the mean si. Residuals 1, -1, 2, -2 have squares 1, 1,
        // 4, 4, so si = 2.5, the squared deviations sum to 9 and v = 9 / (4 * 3) = 0.75. With s2 =
        // 4 the unit adds 1.5 * 1.5 / 0.75 = 3 to W.
        v /= (double) T * (T - 1);
        // Squared residuals that are all equal, such as those of 1 and -1, give v = 0, which
        // cannot be a divisor. The negated comparison catches NaN as well.
        if (!(v > 0)) {
            sikvo_errmsg_set("The residual variance of a unit cannot be estimated");
            return ERR_INVALID_ARG;
        }
        W += (si - s2) * (si - s2) / v;
        df++;
    }
    if (df == 0) {
        sikvo_errmsg_set("The groupwise heteroskedasticity test needs units of more than one observation");
        return ERR_TOO_FEW_OBS;
    }
    const double pv = models::chisq_pvalue(W, df);
    pputs(prn, "\nDistribution free Wald test for heteroskedasticity:\n");
    pputs(prn, "  Null hypothesis: the units have a common error variance\n");
    pprintf(prn, "  Test statistic: Chi-square(%d) = %g\n  with p-value = %g\n\n", df, W, pv);
    models::attach_test(pmod, opt, TEST_GROUPWISE, TESTSTAT_CHISQ, 0, df, 0, W, pv, nullptr);
    return 0;
}

namespace {

// Requires residuals that line up row by row with the current dataset, and a regressor list from
// which the model can be estimated again. Panel models with OPT_B are turned away.
bool linear_panel_model(const MODEL *pmod, const dataset_record *dset)
{
    return pmod != nullptr && pmod->list != nullptr && pmod->uhat != nullptr && dataset_is_panel(dset)
           && pmod->full_n == dset->n && (pmod->ci == OLS || (pmod->ci == PANEL && !(pmod->opt & OPT_B)));
}

// The fixed-effects estimate of the model's specification on its sample.
MODEL fixed_effects_on_sample(const MODEL *pmod, dataset_record *dset)
{
    // The sample range of the dataset is borrowed for the estimation and put back afterwards. A
    // failed fit is reported in the model's errcode, so the range is restored in that case too.
    const int t1 = dset->t1, t2 = dset->t2;
    dset->t1 = pmod->t1;
    dset->t2 = pmod->t2;
    MODEL fe = panel_model(pmod->list, dset, OPT_NONE, nullptr);
    dset->t1 = t1;
    dset->t2 = t2;
    return fe;
}

// Pooled regression of the residuals on their own first lag (within the
// unit), with an intercept.
struct lag_regression {
    panel::panel_data p;         // rows, units
    Eigen::VectorXd b;
    Eigen::MatrixXd V;           // clustered by unit
    int periods = 0;             // distinct periods of the residuals
};

// Builds the rows and their unit index in one pass over the sample, then fits by least squares.
// Column 0 is the intercept and column 1 the lagged residual, so b(1) and V(1, 1) belong to the
// slope.
int regress_on_lag(const MODEL *fe, const dataset_record *dset, lag_regression &lr)
{
    std::vector<char> seen((size_t) dset->pd, 0);
    std::vector<double> e, e1;
    for (int t = fe->t1; t <= fe->t2; t++) {
        if (!std::isfinite(fe->uhat[t])) continue;
        // The period is marked before the lag is checked, so the first period counts although it
        // gives no row. A full unit with pd = 5 yields 5 periods but 4 rows.
        seen[(size_t) (t % dset->pd)] = 1;
        // The first period of a unit has no lag, since row t - 1 belongs to the unit before it.
        // Testing this first also keeps t = 0 from reading uhat[-1].
        if (t % dset->pd == 0 || !std::isfinite(fe->uhat[t - 1])) continue;
        const int id = t / dset->pd;
        // Units are numbered by their first usable row, so the indices run from 0 without gaps
        // even when some units have no pair of adjacent residuals.
        if (lr.p.unit_id.empty() || lr.p.unit_id.back() != id) lr.p.unit_id.push_back(id);
        lr.p.unit.push_back((int) lr.p.unit_id.size() - 1);
        lr.p.rd.obs.push_back(t);
        e.push_back(fe->uhat[t]);
        e1.push_back(fe->uhat[t - 1]);
    }
    lr.p.N = (int) lr.p.unit_id.size();
    for (char c : seen) lr.periods += c;
    const int n = (int) e.size();
    if (n < 3 || lr.periods < 3) {
        sikvo_errmsg_set("The panel autocorrelation test needs at least three periods");
        return ERR_TOO_FEW_OBS;
    }
    Eigen::MatrixXd X(n, 2);
    X.col(0).setOnes();
    X.col(1) = Eigen::Map<const Eigen::VectorXd>(e1.data(), n);
    const Eigen::VectorXd y = Eigen::Map<const Eigen::VectorXd>(e.data(), n);
    models::ls_fit fit;
    int err = models::ls_solve(X, y, fit);
    // A lagged column that is constant is collinear with the intercept and gets dropped. Without
    // this check b(1) would not exist.
    if (!err && fit.kept.size() < 2) err = ERR_SINGULAR;
    if (err) {
        sikvo_errmsg_set("The panel autocorrelation test: the lagged residuals do not vary");
        return err;
    }
    lr.b = fit.b;
    lr.V = panel::cluster_vcv(lr.p, X, fit.u, fit.XtXi);
    return 0;
}

// Correlations of the residuals of every pair of units over the periods
// both have, and the number of those periods.
struct pair_stats {
    std::vector<double> rho;
    std::vector<int> T;
};

pair_stats unit_pair_correlations(const MODEL *pmod, const dataset_record *dset)
{
    const int pd = dset->pd;
    std::vector<int> units;
    for (int t = pmod->t1; t <= pmod->t2; t++) {
        if (std::isfinite(pmod->uhat[t]) && (units.empty() || units.back() != t / pd)) units.push_back(t / pd);
    }
    pair_stats ps;
    for (size_t i = 0; i < units.size(); i++) {
        // Taking j below i visits each pair once and never pairs a unit with itself: three units
        // give three pairs.
        for (size_t j = 0; j < i; j++) {
            std::vector<double> a, b;
            for (int s = 0; s < pd; s++) {
                const double x = pmod->uhat[units[i] * pd + s], y = pmod->uhat[units[j] * pd + s];
                const int ti = units[i] * pd + s, tj = units[j] * pd + s;
                // The first and last units may lie only partly inside the model's sample, so each
                // row is checked against its range.
                if (ti < pmod->t1 || ti > pmod->t2 || tj < pmod->t1 || tj > pmod->t2) continue;
                if (std::isfinite(x) && std::isfinite(y)) {
                    a.push_back(x);
                    b.push_back(y);
                }
            }
            if (a.size() < 2) continue;   // no correlation from one period
            const Eigen::Map<const Eigen::VectorXd> va(a.data(), (Eigen::Index) a.size()),
                vb(b.data(), (Eigen::Index) b.size());
            // The means are taken over the shared periods only, not over all the periods of each
            // unit.
            const Eigen::VectorXd da = va.array() - va.mean(), db = vb.array() - vb.mean();
            const double den = std::sqrt(da.squaredNorm() * db.squaredNorm());
            // Residuals that do not vary over the shared periods have no correlation. The pair is
            // left out altogether, so it does not count in the number of pairs either.
            if (!(den > 0)) continue;
            ps.rho.push_back(da.dot(db) / den);
            ps.T.push_back((int) a.size());
        }
    }
    return ps;
}

} // namespace

// Whatever estimator the model used, the test runs on the residuals of a fresh fixed-effects fit
// of the same list and sample. The model itself only receives the result.
int panel_autocorr_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (!linear_panel_model(pmod, dset)) {
        sikvo_errmsg_set("The panel autocorrelation test needs a linear model estimated on the current panel");
        return ERR_INVALID_ARG;
    }
    model_holder fe(fixed_effects_on_sample(pmod, dset));
    if (fe.m.errcode) return fe.m.errcode;
    lag_regression lr;
    int err = regress_on_lag(&fe.m, dset, lr);
    if (err) return err;
    // Taking out unit means makes independent errors negatively correlated, by -1 / (T - 1), so
    // the null value is not zero. Five periods give -0.25; an estimate of -0.05 with standard
    // error 0.1 then gives z = 2 and F = 4.
    const double rho0 = -1.0 / (lr.periods - 1);
    const double z = (lr.b(1) - rho0) / std::sqrt(lr.V(1, 1));
    const double F = z * z;
    const int dfd = lr.p.n() - 2;
    const double pv = models::f_pvalue(F, 1, dfd);
    // OPT_I silences the printed report only; the test is still attached to the model below.
    if (!(opt & OPT_I)) {
        pputs(prn, "\nWooldridge test for autocorrelation in panel data\n");
        pprintf(prn, "  Null hypothesis: no first-order autocorrelation (rho = %g)\n", rho0);
        pprintf(prn, "  Estimated rho of the fixed-effects residuals = %g\n", lr.b(1));
        pprintf(prn, "  Test statistic: F(1, %d) = %g\n  with p-value = P(F(1, %d) > %g) = %g\n\n", dfd, F, dfd,
                F, pv);
    }
    models::attach_test(pmod, opt, TEST_PANEL_AR, TESTSTAT_F, 1, 1, dfd, F, pv, nullptr);
    return 0;
}

// Works on the model's own residuals without estimating anything again, and combines the pairwise
// correlations into one statistic that is compared with the standard normal.
int panel_xdepend_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (pmod == nullptr || pmod->uhat == nullptr || !dataset_is_panel(dset) || pmod->full_n != dset->n) {
        sikvo_errmsg_set("The test for cross-sectional dependence needs a model estimated on the current panel");
        return ERR_INVALID_ARG;
    }
    const pair_stats ps = unit_pair_correlations(pmod, dset);
    if (ps.rho.empty()) {
        sikvo_errmsg_set("The test for cross-sectional dependence needs units that share at least two periods");
        return ERR_TOO_FEW_OBS;
    }
    double sum = 0, abs_sum = 0;
    for (size_t i = 0; i < ps.rho.size(); i++) {
        // Each correlation is weighted by the root of its number of shared periods. Three pairs
        // with T = 16 and rho = 0.5 sum to 6, and 6 / sqrt(3) gives cd of about 3.46.
        sum += std::sqrt((double) ps.T[i]) * ps.rho[i];
        abs_sum += std::fabs(ps.rho[i]);
    }
    const double npairs = (double) ps.rho.size();
    const double cd = sum / std::sqrt(npairs), pv = models::normal_pvalue_2(cd);
    if (!(opt & OPT_I)) {
        pputs(prn, "\nPesaran CD test for cross-sectional dependence\n");
        pputs(prn, "  Null hypothesis: no cross-sectional dependence\n");
        pprintf(prn, "  Test statistic: z = %g\n  with p-value = P(|z| > %g) = %g\n", cd, std::fabs(cd), pv);
        pprintf(prn, "  Average absolute correlation = %.3f (%d pairs of units)\n\n", abs_sum / npairs,
                (int) npairs);
    }
    models::attach_test(pmod, opt, TEST_XDEPEND, TESTSTAT_Z, 0, 0, 0, cd, pv, nullptr);
    return 0;
}

// Estimates the list of the model anew with fixed and with random effects and prints both fits
// with their tests. Unlike the tests above, it attaches no result to the model.
int panel_diagnostics(MODEL *pmod, dataset_record *dset, sikvo_opt, PRN *prn)
{
    if (pmod == nullptr || pmod->ci != PANEL || (pmod->opt & OPT_B) || pmod->list == nullptr) {
        sikvo_errmsg_set("The panel specification tests need a model estimated with panel");
        return ERR_INVALID_ARG;
    }
    int err = model_sample_problem(pmod, dset);
    if (err) return err;
    // estimate both on the model's own sample
    const int t1 = dset->t1, t2 = dset->t2;
    dset->t1 = pmod->t1;
    dset->t2 = pmod->t2;
    // Only OPT_D is carried over from the model to both fits; adding OPT_U selects random effects.
    const sikvo_opt keep = pmod->opt & OPT_D;
    model_holder fe(panel_model(pmod->list, dset, keep, nullptr));
    model_holder re(panel_model(pmod->list, dset, keep | OPT_U, nullptr));
    // The range is restored before the first errcode check, so no return leaves the dataset on the
    // model's sample.
    dset->t1 = t1;
    dset->t2 = t2;
    if (fe.m.errcode) return fe.m.errcode;
    panel::panel_info fi, ri;
    panel::get_panel_info(&fe.m, fi);
    pprintf(prn, "\nDiagnostics: using n = %d cross-sectional units\n", fi.N);
    printmodel(&fe.m, dset, OPT_NONE, prn);
    pputs(prn, "Joint significance of differing group means:\n");
    pprintf(prn, "  F(%d, %d) = %g with p-value %g\n", fi.F_dfn, fi.F_dfd, fi.F,
            models::f_pvalue(fi.F, fi.F_dfn, fi.F_dfd));
    print_verdict(prn, "the pooled OLS model\nis adequate, in favor of the fixed effects alternative");
    // A failed random-effects fit, for example with no more units than parameters, does not fail
    // the command. The fixed-effects part is already printed, so the reason is shown, the error
    // cleared and success returned.
    if (re.m.errcode) {
        pprintf(prn, "Random effects could not be estimated: %s\n\n", sikvo_errmsg_get());
        sikvo_error_clear();
        return 0;
    }
    panel::get_panel_info(&re.m, ri);
    printmodel(&re.m, dset, OPT_NONE, prn);
    pprintf(prn, "Breusch-Pagan test statistic:\n  LM = %g with p-value = prob(chi-square(1) > %g) = %g\n", ri.bp,
            ri.bp, models::chisq_pvalue(ri.bp, 1));
    print_verdict(prn, "the pooled OLS model\nis adequate, in favor of the random effects alternative");
    // hausman_stat gives NaN when the fixed-effects covariance less the random-effects one is not
    // positive definite, and there is then no p-value to print.
    if (std::isfinite(ri.hausman)) {
        pprintf(prn, "Hausman test statistic:\n  H = %g with p-value = prob(chi-square(%d) > %g) = %g\n", ri.hausman,
                ri.hausman_df, ri.hausman, models::chisq_pvalue(ri.hausman, ri.hausman_df));
        print_verdict(prn, "the random effects\nmodel is consistent, in favor of the fixed effects model");
    } else {
        pputs(prn, "Hausman test: the difference of the covariance matrices is not positive definite\n\n");
    }
    return 0;
}
