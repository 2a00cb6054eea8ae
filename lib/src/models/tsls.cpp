// Two-stage least squares.
#include <cmath>
#include <cstdlib>

#include "models_internal.h"
#include "sikvo/estimators.h"

namespace {

int split_iv_list(const int *list, int *yvar, std::vector<int> &x, std::vector<int> &z)
{
    int sep = 0;
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        if (list[i] == LISTSEP) sep = i;
    }
    if (list == nullptr || sep < 3 || sep == list[0]) {
        sikvo_errmsg_set("tsls: the list must be: depvar regressors ; instruments");
        return ERR_PARSE;
    }
    *yvar = list[1];
    for (int i = 2; i < sep; i++) x.push_back(list[i]);
    for (int i = sep + 1; i <= list[0]; i++) z.push_back(list[i]);
    if (z.size() < x.size()) {
        sikvo_errmsg_sprintf("tsls: the order condition fails: %d instruments for %d regressors",
                             (int) z.size(), (int) x.size());
        return ERR_INVALID_ARG;
    }
    return 0;
}

int estimate_tsls(MODEL *pmod, const int *list, dataset_record *dset, sikvo_opt opt)
{
    int yvar = 0;
    std::vector<int> x, z;
    int err = split_iv_list(list, &yvar, x, z);
    if (err) return err;
    models::reg_data rd;
    err = models::gather_data(yvar, x, 0, z, dset, rd);
    if (err) return err;
    const Eigen::Index n = rd.X.rows();
    if (n < (Eigen::Index) z.size()) {
        sikvo_errmsg_set("tsls: fewer observations than instruments");
        return ERR_TOO_FEW_OBS;
    }
    Eigen::MatrixXd Z(n, (Eigen::Index) z.size());
    for (Eigen::Index i = 0; i < n; i++) {
        for (size_t j = 0; j < z.size(); j++) Z(i, (Eigen::Index) j) = dset->Z[z[j]][rd.obs[i]];
    }
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qz(Z);
    Eigen::MatrixXd Xhat = Z * qz.solve(rd.X);
    models::ls_fit fit;
    err = models::ls_solve(Xhat, rd.y, fit);
    if (err) return err;
    if ((int) fit.kept.size() < (int) x.size()) {
        sikvo_errmsg_set("tsls: the regressors are not identified by the instruments");
        return ERR_SINGULAR;
    }
    const int k = (int) x.size();
    Eigen::VectorXd u = rd.y - rd.X * fit.b;
    pmod->ci = TSLS;
    pmod->opt = opt;
    pmod->t1 = rd.t1;
    pmod->t2 = rd.t2;
    pmod->ncoeff = k;
    pmod->dfd = (int) n - k;
    for (int v : x) pmod->ifc |= (v == 0);
    pmod->dfn = k - pmod->ifc;
    free(pmod->list);
    pmod->list = (int *) malloc(sizeof(int) * (list[0] + 1));
    for (int i = 0; i <= list[0]; i++) pmod->list[i] = list[i];
    pmod->coeff = (double *) malloc(sizeof(double) * (size_t) k);
    for (int i = 0; i < k; i++) pmod->coeff[i] = fit.b(i);
    pmod->uhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    pmod->yhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    models::fill_series(pmod->uhat, dset->n, rd, u);
    models::fill_series(pmod->yhat, dset->n, rd, rd.y - u);
    const double ess = u.squaredNorm();
    models::set_fit_stats(pmod, rd, u, ess);
    Eigen::VectorXd yh = rd.y - u;
    double r = ((rd.y.array() - rd.y.mean()) * (yh.array() - yh.mean())).sum() /
               std::sqrt((rd.y.array() - rd.y.mean()).square().sum() * (yh.array() - yh.mean()).square().sum());
    pmod->rsq = r * r;
    pmod->adjrsq = 1.0 - (1.0 - pmod->rsq) * (n - pmod->ifc) / pmod->dfd;
    pmod->lnL = NAN;
    pmod->fstt = NAN;
    for (double &c : pmod->criteria) c = NAN;
    Eigen::MatrixXd V;
    if (opt & OPT_R) {
        pmod->robust = models::robust_kind_for(dset);
        pmod->hac_lag = pmod->robust == ROBUST_HAC ? models::hac_bandwidth((int) n) : 0;
        V = models::robust_vcv(pmod->robust, Xhat, u, fit.XtXi, pmod->hac_lag);
    } else {
        V = (ess / pmod->dfd) * fit.XtXi;
    }
    models::set_vcv(pmod, V);
    models::set_param_names(pmod, dset, x);
    pmod->depvar = models::dupstr(models::series_name(dset, yvar));
    return 0;
}

} // namespace

MODEL ivreg(const int *list, dataset_record *dset, sikvo_opt opt)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    if (opt & (OPT_L | OPT_G)) {
        m.errcode = sikvo_not_implemented(opt & OPT_L ? "tsls --liml" : "tsls --gmm");
        return m;
    }
    int err = estimate_tsls(&m, list, dset, opt);
    if (err) {
        clear_model(&m);
        m.errcode = err;
    }
    return m;
}
