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
        if (t / dset->pd != last) units.emplace_back();
        last = t / dset->pd;
        units.back().push_back(pmod->uhat[t]);
    }
    return units;
}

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
    const double s2 = ess / n;
    double W = 0;
    int df = 0;
    for (const auto &e : units) {
        const int T = (int) e.size();
        if (T < 2) continue;
        double si = 0;
        for (double x : e) si += x * x / T;
        double v = 0;
        for (double x : e) v += (x * x - si) * (x * x - si);
        v /= (double) T * (T - 1);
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

int panel_autocorr_test(MODEL *, dataset_record *, sikvo_opt, PRN *)
{
    return sikvo_not_implemented("panel autocorrelation test");
}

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
    const sikvo_opt keep = pmod->opt & OPT_D;
    model_holder fe(panel_model(pmod->list, dset, keep, nullptr));
    model_holder re(panel_model(pmod->list, dset, keep | OPT_U, nullptr));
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
    if (std::isfinite(ri.hausman)) {
        pprintf(prn, "Hausman test statistic:\n  H = %g with p-value = prob(chi-square(%d) > %g) = %g\n", ri.hausman,
                ri.hausman_df, ri.hausman, models::chisq_pvalue(ri.hausman, ri.hausman_df));
        print_verdict(prn, "the random effects\nmodel is consistent, in favor of the fixed effects model");
    } else {
        pputs(prn, "Hausman test: the difference of the covariance matrices is not positive definite\n\n");
    }
    return 0;
}
