// Regression with autoregressive errors at a set of lags, by iterated
// generalised Cochrane-Orcutt: the residuals' autoregression gives rho,
// least squares on the quasi-differenced data gives the coefficients,
// until the sum of squares settles.
#include <cmath>
#include <cstdlib>

#include "ml_constraint.h"
#include "models_internal.h"
#include "sikvo/estimators.h"

namespace {

struct ar_spec {
    std::vector<int> lags;
    int maxlag = 0;
    int yvar = 0;
    std::vector<int> x;
};

int parse_ar_list(const int *list, ar_spec &sp)
{
    int i = 1;
    for (; list != nullptr && i <= list[0] && list[i] != LISTSEP; i++) {
        if (list[i] < 1) {
            sikvo_errmsg_sprintf("ar: invalid lag %d", list[i]);
            return ERR_INVALID_ARG;
        }
        sp.lags.push_back(list[i]);
        sp.maxlag = std::max(sp.maxlag, list[i]);
    }
    if (list == nullptr || sp.lags.empty() || i + 2 > list[0]) {
        sikvo_errmsg_set("ar: give the lags, then \";\", the dependent variable and the regressors");
        return ERR_ARG_COUNT;
    }
    sp.yvar = list[i + 1];
    sp.x.assign(list + i + 2, list + list[0] + 1);
    return 0;
}

// Rows maxlag.. of the data, each less the rho-weighted lagged rows.
models::reg_data quasi_difference(const models::reg_data &rd, const ar_spec &sp, const Eigen::VectorXd &rho)
{
    models::reg_data t = rd;
    const Eigen::Index n = rd.y.size(), m = n - sp.maxlag;
    t.obs.assign(rd.obs.begin() + sp.maxlag, rd.obs.end());
    t.t1 = t.obs.front();
    t.X = rd.X.bottomRows(m);
    t.y = rd.y.tail(m);
    for (size_t j = 0; j < sp.lags.size(); j++) {
        const int l = sp.lags[j];
        t.X -= rho((Eigen::Index) j) * rd.X.middleRows(sp.maxlag - l, m);
        t.y -= rho((Eigen::Index) j) * rd.y.segment(sp.maxlag - l, m);
    }
    return t;
}

// The autoregression of u at the lags, without a constant.
int residual_ar(const Eigen::VectorXd &u, const ar_spec &sp, models::ls_fit &fit)
{
    const Eigen::Index m = u.size() - sp.maxlag;
    Eigen::MatrixXd L(m, (Eigen::Index) sp.lags.size());
    for (size_t j = 0; j < sp.lags.size(); j++) L.col((Eigen::Index) j) = u.segment(sp.maxlag - sp.lags[j], m);
    int err = models::ls_solve(L, u.tail(m), fit);
    if (!err && fit.kept.size() < sp.lags.size()) {
        sikvo_errmsg_set("ar: the lagged residuals are collinear");
        err = ERR_SINGULAR;
    }
    return err;
}

int iterate(const models::reg_data &rd, const ar_spec &sp, models::ls_fit &arfit, int *iters)
{
    models::ls_fit fit;
    // estimated again under restrictions, each step is the restricted fit
    // and the rhos come from its residuals
    int err = models::ls_fit_as_constrained(rd.X, rd.y, fit);
    double prev = NAN;
    for (int it = 1; !err && it <= 100; it++) {
        err = residual_ar(rd.y - rd.X * fit.b, sp, arfit);
        if (err) break;
        models::reg_data t = quasi_difference(rd, sp, arfit.b);
        err = models::ls_fit_as_constrained(t.X, t.y, fit);
        *iters = it;
        if (!err && std::fabs(fit.ess - prev) <= 1e-12 * fit.ess) return 0;
        prev = fit.ess;
    }
    if (!err) {
        sikvo_errmsg_set("ar: the iterations did not converge");
        err = E_GENERIC;
    }
    return err;
}

struct arinfo_ *make_arinfo(const ar_spec &sp, const models::ls_fit &arfit)
{
    auto *ai = (struct arinfo_ *) calloc(1, sizeof(struct arinfo_));
    const size_t p = sp.lags.size();
    ai->arlist = models::make_list(sp.lags);
    ai->rho = (double *) malloc(sizeof(double) * p);
    ai->sderr = (double *) malloc(sizeof(double) * p);
    const double s2 = arfit.ess / (double) (arfit.u.size() - (Eigen::Index) p);
    for (size_t j = 0; j < p; j++) {
        ai->rho[j] = arfit.b((Eigen::Index) j);
        ai->sderr[j] = std::sqrt(s2 * arfit.XtXi((Eigen::Index) j, (Eigen::Index) j));
    }
    return ai;
}

} // namespace

MODEL ar_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    ar_spec sp;
    models::reg_data rd;
    models::ls_fit arfit;
    int err = parse_ar_list(list, sp);
    if (!err) err = models::gather_data(sp.yvar, sp.x, 0, {}, dset, rd, models::incomplete_obs::refuse);
    if (!err && rd.y.size() <= (Eigen::Index) (sp.maxlag + sp.x.size() + sp.lags.size())) {
        sikvo_errmsg_set("ar: insufficient observations");
        err = ERR_TOO_FEW_OBS;
    }
    if (!err) err = iterate(rd, sp, arfit, &m.iters);
    if (!err) {
        models::reg_data t = quasi_difference(rd, sp, arfit.b);
        err = models::lsq_on_data(&m, t, dset, AR, opt & OPT_R);
    }
    if (err) {
        clear_model(&m);
        m.errcode = err;
        return m;
    }
    m.opt = opt;
    m.arinfo = make_arinfo(sp, arfit);
    // the fit was on quasi-differenced data: fitted values of y itself are
    // y less the innovation
    for (int t = 0; t < dset->n; t++) m.yhat[t] = dset->Z[sp.yvar][t] - m.uhat[t];
    // the statistics of the dependent variable are those of its levels
    const Eigen::VectorXd y = rd.y.tail(rd.y.size() - sp.maxlag);
    m.ybar = y.mean();
    m.sdy = std::sqrt((y.array() - m.ybar).square().sum() / (double) (y.size() - 1));
    return m;
}
