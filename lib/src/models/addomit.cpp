// Adding and omitting regressors, collinearity, coefficient sums and
// leverage.
#include <cmath>
#include <cstdlib>
#include <string>

#include "models_internal.h"
#include "sikvo/estimators.h"
#include "sikvo/modelprint.h"
#include "sikvo/modeltests.h"

namespace models {
namespace {

// Re-runs the model's estimator on a new list over the model's sample.
MODEL reestimate(const MODEL *orig, const std::vector<int> &list, dataset_record *dset)
{
    const int t1 = dset->t1, t2 = dset->t2;
    dset->t1 = orig->t1;
    dset->t2 = orig->t2;
    int *l = make_list(list);
    MODEL m;
    if (orig->ci == OLS || orig->ci == WLS) {
        m = lsq(l, dset, orig->ci, orig->opt);
    } else {
        sikvo_model_init(&m, dset);
        m.errcode = sikvo_not_implemented("add/omit for this estimator");
    }
    free(l);
    dset->t1 = t1;
    dset->t2 = t2;
    return m;
}

// The list of a model with regressors removed or added.
std::vector<int> head_of(const MODEL *pmod)
{
    std::vector<int> h;
    if (pmod->ci == WLS) h.push_back(pmod->nwt);
    h.push_back(model_yvar(pmod));
    return h;
}

bool contains(const int *list, int v)
{
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        if (list[i] == v) return true;
    }
    return false;
}

// Wald F that the coefficients at idx are all zero.
int wald_zero(const MODEL *pmod, const std::vector<int> &idx, double *F)
{
    const int q = (int) idx.size();
    Eigen::MatrixXd V = model_vcv(pmod), Vq(q, q);
    Eigen::VectorXd b(q);
    for (int i = 0; i < q; i++) {
        b(i) = pmod->coeff[idx[i]];
        for (int j = 0; j < q; j++) Vq(i, j) = V(idx[i], idx[j]);
    }
    Eigen::LDLT<Eigen::MatrixXd> ldlt(Vq);
    if (ldlt.info() != Eigen::Success || !std::isfinite(Vq.sum())) {
        sikvo_errmsg_set("The covariance matrix of the tested coefficients is singular");
        return ERR_SINGULAR;
    }
    *F = b.dot(ldlt.solve(b)) / q;
    return 0;
}

std::vector<int> positions(const MODEL *pmod, const int *vars)
{
    std::vector<int> idx;
    std::vector<int> x = model_xvars(pmod);
    for (size_t i = 0; i < x.size(); i++) {
        if (contains(vars, x[i])) idx.push_back((int) i);
    }
    return idx;
}

std::string names_of(const int *vars, const dataset_record *dset)
{
    std::string s;
    for (int i = 1; vars != nullptr && i <= vars[0]; i++) s += (i > 1 ? " " : "") + std::string(series_name(dset, vars[i]));
    return s;
}

int report_wald(MODEL *target, const MODEL *unrestricted, const std::vector<int> &idx, int type,
                const int *vars, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    double F;
    int err = wald_zero(unrestricted, idx, &F);
    if (err) return err;
    const int q = (int) idx.size(), dfd = unrestricted->dfd;
    std::string what = names_of(vars, dset);
    ModelTest t{type, TESTSTAT_F, 0, q, dfd, F, f_pvalue(F, q, dfd), const_cast<char *>(what.c_str())};
    if (!(opt & OPT_I)) {
        pprintf(prn, "\nTest on Model %d:\n\n", target->ID);
        print_model_test(&t, prn);
    }
    attach_test(target, opt, type, TESTSTAT_F, 0, q, dfd, F, t.pvalue, what.c_str());
    return 0;
}

} // namespace
} // namespace models

using namespace models;

int omit_test_full(MODEL *orig, MODEL *newm, const int *omitvars, dataset_record *dset,
                   sikvo_opt opt, PRN *prn)
{
    if (orig == nullptr || orig->coeff == nullptr || omitvars == nullptr || omitvars[0] == 0) {
        sikvo_errmsg_set("omit: no variables were given");
        return ERR_ARG_COUNT;
    }
    std::vector<int> idx = positions(orig, omitvars);
    if ((int) idx.size() != omitvars[0]) {
        sikvo_errmsg_set("omit: a variable to omit is not in the model");
        return ERR_INVALID_ARG;
    }
    int err = report_wald(orig, orig, idx, TEST_OMIT, omitvars, dset, opt, prn);
    if (err || newm == nullptr || (opt & OPT_W)) return err;
    std::vector<int> list = head_of(orig);
    for (int v : model_xvars(orig)) {
        if (!contains(omitvars, v)) list.push_back(v);
    }
    if (list.size() == head_of(orig).size()) {
        sikvo_errmsg_set("omit: no regressors would be left");
        return ERR_INVALID_ARG;
    }
    *newm = reestimate(orig, list, dset);
    return newm->errcode;
}

int omit_test(MODEL *pmod, const int *omitvars, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    return omit_test_full(pmod, nullptr, omitvars, dset, opt | OPT_W, prn);
}

int add_test_full(MODEL *orig, MODEL *newm, const int *addvars, dataset_record *dset,
                  sikvo_opt opt, PRN *prn)
{
    if (orig == nullptr || orig->coeff == nullptr || addvars == nullptr || addvars[0] == 0) {
        sikvo_errmsg_set("add: no variables were given");
        return ERR_ARG_COUNT;
    }
    std::vector<int> list = head_of(orig), x = model_xvars(orig);
    list.insert(list.end(), x.begin(), x.end());
    for (int i = 1; i <= addvars[0]; i++) {
        int *ol = make_list(x);
        bool dup = contains(ol, addvars[i]);
        free(ol);
        if (dup) {
            sikvo_errmsg_sprintf("add: %s is already in the model", series_name(dset, addvars[i]));
            return ERR_INVALID_ARG;
        }
        list.push_back(addvars[i]);
    }
    MODEL tmp;
    MODEL *m = newm ? newm : &tmp;
    *m = reestimate(orig, list, dset);
    int err = m->errcode;
    if (!err && m->nobs != orig->nobs) {
        sikvo_errmsg_set("add: the added variables have missing values in the model's sample");
        err = ERR_MISSING_OBS;
    }
    if (!err) err = report_wald(orig, m, positions(m, addvars), TEST_ADD, addvars, dset, opt, prn);
    if (err || newm == nullptr) {
        clear_model(m);
        m->errcode = err;
    }
    return err;
}

int add_test(MODEL *pmod, const int *addvars, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    return add_test_full(pmod, nullptr, addvars, dset, opt, prn);
}

int print_vifs(MODEL *pmod, dataset_record *dset, PRN *prn)
{
    reg_data rd;
    int err = pmod ? model_data(pmod, dset, rd) : ERR_INVALID_ARG;
    if (err) return err;
    std::vector<int> s;
    for (size_t j = 0; j < rd.xvars.size(); j++) {
        if (rd.xvars[j] != 0) s.push_back((int) j);
    }
    if (s.size() < 2) {
        sikvo_errmsg_set("vif: the model needs at least two regressors besides the constant");
        return ERR_INVALID_ARG;
    }
    pputs(prn, "\nVariance Inflation Factors\nMinimum possible value = 1.0\n"
               "Values > 10.0 may indicate a collinearity problem\n\n");
    const Eigen::Index n = rd.X.rows();
    for (int j : s) {
        Eigen::MatrixXd others(n, (Eigen::Index) s.size());
        others.col(0).setOnes();
        for (size_t c = 0, col = 1; c < s.size(); c++) {
            if (s[c] != j) others.col((Eigen::Index) col++) = rd.X.col(s[c]);
        }
        double rsq = NAN;
        aux_ess(others, rd.X.col(j), nullptr, &rsq);
        pprintf(prn, "%12s %8.3f\n", series_name(dset, rd.xvars[j]), 1.0 / (1.0 - rsq));
    }
    pputc(prn, '\n');
    return 0;
}

int sikvo_sum_test(const int *list, MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    (void) opt;
    if (pmod == nullptr || pmod->vcv == nullptr || list == nullptr || list[0] == 0) {
        sikvo_errmsg_set("coeffsum: a model and a list of its regressors are needed");
        return ERR_INVALID_ARG;
    }
    std::vector<int> idx = positions(pmod, list);
    if ((int) idx.size() != list[0]) {
        sikvo_errmsg_set("coeffsum: a variable is not in the model");
        return ERR_INVALID_ARG;
    }
    Eigen::MatrixXd V = model_vcv(pmod);
    double sum = 0, var = 0;
    for (int i : idx) {
        sum += pmod->coeff[i];
        for (int j : idx) var += V(i, j);
    }
    double se = std::sqrt(var), t = sum / se;
    pprintf(prn, "\nVariables: %s\n   Sum of coefficients = %g\n   Standard error = %g\n", names_of(list, dset).c_str(),
            sum, se);
    pprintf(prn, "   %s = %g, with p-value = %g\n\n", reports_z(pmod->ci) ? "z" : "t", t,
            coeff_pval(pmod->ci, t, pmod->dfd));
    return 0;
}

int leverage_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    (void) opt;
    reg_data rd;
    int err = pmod ? model_data(pmod, dset, rd) : ERR_INVALID_ARG;
    if (err) return err;
    ls_fit fit;
    err = ls_solve(rd.X, rd.y, fit);
    if (err) return err;
    const int n = (int) rd.y.size(), k = (int) fit.kept.size();
    Eigen::MatrixXd Xk(n, k);
    for (int j = 0; j < k; j++) Xk.col(j) = rd.X.col(fit.kept[j]);
    Eigen::VectorXd h = ((Xk * fit.XtXi).array() * Xk.array()).rowwise().sum();
    const double s2 = fit.ess / (n - k);
    pputs(prn, "\nInfluential observations\n\n");
    pprintf(prn, "%12s %12s %10s %12s %10s\n", "", "residual", "leverage", "influence", "DFFITS");
    pprintf(prn, "%12s %12s %10s %12s\n", "", "u", "0<=h<=1", "u*h/(1-h)");
    char lbl[OBSLEN];
    for (int i = 0; i < n; i++) {
        double u = fit.u(i), hi = h(i);
        double s2i = ((n - k) * s2 - u * u / (1 - hi)) / (n - k - 1);
        double st = u / std::sqrt(s2i * (1 - hi));
        pprintf(prn, "%12s %12.6g %10.3f%s %12.6g %10.3f\n", model_obs_label(dset, rd.obs[i], lbl), u, hi,
                hi > 2.0 * k / n ? "*" : " ", u * hi / (1 - hi), st * std::sqrt(hi / (1 - hi)));
    }
    pprintf(prn, "\n('*' indicates a leverage point: h > 2k/n = %.3f)\n\n", 2.0 * k / n);
    return 0;
}
