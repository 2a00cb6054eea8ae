// Instrumental variables: two-stage least squares, limited-information
// maximum likelihood and two-step efficient GMM.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ml_constraint.h"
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

// The data of an instrumental-variables regression.
struct iv_data {
    models::reg_data rd;     // y and the regressors X
    Eigen::MatrixXd Z;       // the instruments
    std::vector<int> x, z;
    int yvar = 0;
};

int gather_iv(const int *list, const dataset_record *dset, iv_data &iv)
{
    int err = split_iv_list(list, &iv.yvar, iv.x, iv.z);
    if (!err) err = models::gather_data(iv.yvar, iv.x, 0, iv.z, dset, iv.rd);
    if (err) return err;
    const Eigen::Index n = iv.rd.X.rows();
    if (n < (Eigen::Index) iv.z.size()) {
        sikvo_errmsg_set("tsls: fewer observations than instruments");
        return ERR_TOO_FEW_OBS;
    }
    iv.Z.resize(n, (Eigen::Index) iv.z.size());
    for (Eigen::Index i = 0; i < n; i++) {
        for (size_t j = 0; j < iv.z.size(); j++) {
            const int v = iv.z[j];
            iv.Z(i, (Eigen::Index) j) = v == 0 ? 1.0 : dset->Z[v][iv.rd.obs[(size_t) i]];
        }
    }
    return 0;
}

// Residuals of the columns of A regressed on the columns of B.
Eigen::MatrixXd resid_on(const Eigen::MatrixXd &B, const Eigen::MatrixXd &A)
{
    if (B.cols() == 0) return A;
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(B);
    return A - B * qr.solve(A);
}

// An estimate: coefficients, covariance, and the matrix playing the part
// of the regressors in a sandwich covariance (with its inverse cross
// product).
struct iv_estimate {
    Eigen::VectorXd b;
    Eigen::MatrixXd Xs, Hinv;
    double kappa = NAN;      // LIML: the smallest eigenvalue
    double J = NAN;          // GMM: Hansen's J
};

// Under restrictions b = b0 + N t (restricted 2SLS) the second stage is
// the regression of y - Xs b0 on Xs N.
int tsls_fit(const iv_data &iv, iv_estimate &e)
{
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qz(iv.Z);
    e.Xs = iv.Z * qz.solve(iv.rd.X);
    const models::linear_constraint *c = models::active_constraint(e.Xs.cols());
    models::ls_fit fit;
    int err = c != nullptr ? models::ls_solve(e.Xs * c->N, iv.rd.y - e.Xs * c->b0, fit)
                           : models::ls_solve(e.Xs, iv.rd.y, fit);
    if (err) return err;
    if ((Eigen::Index) fit.kept.size() < (c != nullptr ? c->N.cols() : iv.rd.X.cols())) {
        sikvo_errmsg_set("tsls: the regressors are not identified by the instruments");
        return ERR_SINGULAR;
    }
    e.b = c != nullptr ? c->full(fit.b) : fit.b;
    e.Hinv = c != nullptr ? c->full_covariance(fit.XtXi) : fit.XtXi;
    return 0;
}

// The robust covariance; a restricted fit's is that of its free part
// (with its own degrees of freedom and leverages) mapped back.
Eigen::MatrixXd iv_robust_vcv(int kind, const iv_estimate &e, const Eigen::VectorXd &u, int hac_lag)
{
    const models::linear_constraint *c = models::active_constraint(e.Xs.cols());
    if (c == nullptr) return models::robust_vcv(kind, e.Xs, u, e.Hinv, hac_lag);
    const Eigen::MatrixXd Ht = c->N.transpose() * e.Hinv * c->N;
    return c->full_covariance(models::robust_vcv(kind, e.Xs * c->N, u, Ht, hac_lag));
}

// The number of coefficients a restricted fit leaves free.
int free_coefficients(int k)
{
    const models::linear_constraint *c = models::active_constraint(k);
    return c != nullptr ? k - (int) c->R.rows() : k;
}

// The k-class fit of y - X b0 on X N (N = I, b0 = 0 without restrictions):
// coefficients, and the matrices of the covariance.
int kclass_fit(const iv_data &iv, const models::linear_constraint *c, double kappa, iv_estimate &e)
{
    const Eigen::MatrixXd &X = iv.rd.X;
    const Eigen::MatrixXd EX = resid_on(iv.Z, X);
    e.kappa = kappa;
    e.Xs = X - kappa * EX;
    const Eigen::MatrixXd G = c != nullptr ? Eigen::MatrixXd(X * c->N) : X;
    const Eigen::MatrixXd Gs = c != nullptr ? Eigen::MatrixXd(e.Xs * c->N) : e.Xs;
    const Eigen::VectorXd a = c != nullptr ? Eigen::VectorXd(iv.rd.y - X * c->b0) : iv.rd.y;
    const Eigen::MatrixXd H = Gs.transpose() * G;
    Eigen::FullPivLU<Eigen::MatrixXd> lu(H);
    if (lu.rank() < H.rows()) {
        sikvo_errmsg_set("tsls --liml: the regressors are not identified by the instruments");
        return ERR_SINGULAR;
    }
    const Eigen::VectorXd t = lu.solve(Gs.transpose() * a);
    e.b = c != nullptr ? c->full(t) : t;
    e.Hinv = c != nullptr ? c->full_covariance(lu.inverse()) : lu.inverse();
    return 0;
}

// LIML maximises the likelihood by minimising the variance ratio
// u'u / u'M_Z u, u = y - X b. Under R b = q, b = b0 + N t and u = a - G t
// (a = y - X b0, G = X N): the least ratio over c = (1, -t) is the least
// root kappa of |A - kappa B| = 0, A = [a G]'[a G], B = [a G]'M_Z [a G],
// found as the reciprocal of the largest root of |B - mu A| = 0, since B
// is singular when the restrictions leave exogenous directions free; t is
// then the k-class fit at kappa.
int restricted_liml_fit(const iv_data &iv, const models::linear_constraint &c, iv_estimate &e)
{
    const Eigen::MatrixXd &X = iv.rd.X;
    Eigen::MatrixXd W(X.rows(), 1 + c.N.cols());
    W.col(0) = iv.rd.y - X * c.b0;
    W.rightCols(c.N.cols()) = X * c.N;
    const Eigen::MatrixXd E = resid_on(iv.Z, W);
    Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> ges(E.transpose() * E, W.transpose() * W);
    Eigen::Index top = 0;
    if (ges.info() == Eigen::Success) ges.eigenvalues().maxCoeff(&top);
    if (ges.info() != Eigen::Success || !(ges.eigenvalues()(top) > 0)) {
        sikvo_errmsg_set("tsls --liml: the eigenvalue problem could not be solved");
        return ERR_SINGULAR;
    }
    // a root whose vector gives y no weight leaves the coefficients free
    const Eigen::VectorXd v = ges.eigenvectors().col(top);
    if (std::abs(v(0)) < 1e-10 * v.norm()) {
        sikvo_errmsg_set("tsls --liml: the regressors are not identified by the instruments");
        return ERR_SINGULAR;
    }
    return kclass_fit(iv, &c, 1.0 / ges.eigenvalues()(top), e);
}

// LIML as the k-class estimator with k the smallest root of
// |W'M_Z1 W - k W'M_Z W| = 0, W = [y, endogenous regressors].
int liml_fit(const iv_data &iv, iv_estimate &e)
{
    if (const models::linear_constraint *c = models::active_constraint(iv.rd.X.cols())) {
        return restricted_liml_fit(iv, *c, e);
    }
    const Eigen::MatrixXd &X = iv.rd.X;
    std::vector<Eigen::Index> endog, exog;
    for (size_t j = 0; j < iv.x.size(); j++) {
        const bool instrument = std::find(iv.z.begin(), iv.z.end(), iv.x[j]) != iv.z.end();
        (instrument ? exog : endog).push_back((Eigen::Index) j);
    }
    Eigen::MatrixXd W(X.rows(), 1 + (Eigen::Index) endog.size()), Z1(X.rows(), (Eigen::Index) exog.size());
    W.col(0) = iv.rd.y;
    for (size_t j = 0; j < endog.size(); j++) W.col(1 + (Eigen::Index) j) = X.col(endog[j]);
    for (size_t j = 0; j < exog.size(); j++) Z1.col((Eigen::Index) j) = X.col(exog[j]);
    const Eigen::MatrixXd E = resid_on(iv.Z, W), E1 = resid_on(Z1, W);
    Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> ges(E1.transpose() * E1, E.transpose() * E);
    if (ges.info() != Eigen::Success) {
        sikvo_errmsg_set("tsls --liml: the eigenvalue problem could not be solved");
        return ERR_SINGULAR;
    }
    return kclass_fit(iv, nullptr, ges.eigenvalues().minCoeff(), e);
}

// Two-step GMM with the heteroskedasticity-robust weight matrix from the
// 2SLS residuals. Under restrictions the weights are still those of the
// unrestricted 2SLS residuals, and the estimate is restricted GMM at them.
int gmm_fit(const iv_data &iv, iv_estimate &e)
{
    iv_estimate first;
    int err = 0;
    {
        models::constraint_set_aside aside;
        err = tsls_fit(iv, first);
    }
    if (err) return err;
    const Eigen::MatrixXd &X = iv.rd.X, &Z = iv.Z;
    const Eigen::VectorXd u1 = iv.rd.y - X * first.b;
    const Eigen::MatrixXd Zu = Z.array().colwise() * u1.array();
    Eigen::LDLT<Eigen::MatrixXd> S(Zu.transpose() * Zu);
    if (S.info() != Eigen::Success || S.rcond() < 1e-14) {
        sikvo_errmsg_set("tsls --gmm: the weight matrix is singular");
        return ERR_SINGULAR;
    }
    const Eigen::MatrixXd Q = Z.transpose() * X;
    const Eigen::MatrixXd SiQ = S.solve(Q);
    const Eigen::MatrixXd A = Q.transpose() * SiQ;
    Eigen::LDLT<Eigen::MatrixXd> Al(A);
    e.b = Al.solve(SiQ.transpose() * (Z.transpose() * iv.rd.y));
    e.Hinv = Al.solve(Eigen::MatrixXd::Identity(A.rows(), A.cols()));
    if (const models::linear_constraint *c = models::active_constraint(e.b.size())) {
        models::restrict_gmm_estimate(*c, e.b, e.Hinv);
    }
    const Eigen::VectorXd g = Z.transpose() * (iv.rd.y - X * e.b);
    e.J = g.dot(S.solve(g));
    return 0;
}

int fill_iv_model(MODEL *pmod, const int *list, const iv_data &iv, const iv_estimate &e,
                  const dataset_record *dset, sikvo_opt opt)
{
    const models::reg_data &rd = iv.rd;
    const Eigen::Index n = rd.X.rows();
    const int k = (int) iv.x.size();
    const Eigen::VectorXd u = rd.y - rd.X * e.b;
    pmod->ci = TSLS;
    pmod->opt = opt;
    models::set_model_sample(pmod, rd, dset);
    pmod->ncoeff = k;
    pmod->dfd = (int) n - free_coefficients(k);
    for (int v : iv.x) pmod->ifc |= (v == 0);
    pmod->dfn = k - pmod->ifc;
    free(pmod->list);
    pmod->list = (int *) malloc(sizeof(int) * (list[0] + 1));
    for (int i = 0; i <= list[0]; i++) pmod->list[i] = list[i];
    pmod->ldepvar = models::lagged_depvar_position(pmod, dset);
    pmod->coeff = (double *) malloc(sizeof(double) * (size_t) k);
    for (int i = 0; i < k; i++) pmod->coeff[i] = e.b(i);
    pmod->uhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    pmod->yhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    pmod->full_n = dset->n;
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
    if (opt & OPT_G) {
        V = e.Hinv;
        pmod->robust = ROBUST_HC0;
    } else if (opt & OPT_R) {
        pmod->robust = models::robust_kind_for(dset);
        pmod->hac_lag = pmod->robust == ROBUST_HAC ? models::hac_bandwidth((int) n) : 0;
        V = iv_robust_vcv(pmod->robust, e, u, pmod->hac_lag);
    } else {
        V = (ess / pmod->dfd) * e.Hinv;
    }
    models::set_vcv(pmod, V);
    models::set_param_names(pmod, dset, iv.x);
    pmod->depvar = models::dupstr(models::series_name(dset, iv.yvar));
    return 0;
}

} // namespace

MODEL ivreg(const int *list, dataset_record *dset, sikvo_opt opt)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    if ((opt & OPT_L) && (opt & OPT_G)) {
        sikvo_errmsg_set("tsls: --liml and --gmm cannot be combined");
        m.errcode = ERR_BAD_OPTS;
        return m;
    }
    iv_data iv;
    iv_estimate e;
    int err = gather_iv(list, dset, iv);
    if (!err) err = (opt & OPT_L) ? liml_fit(iv, e) : (opt & OPT_G) ? gmm_fit(iv, e) : tsls_fit(iv, e);
    if (!err) err = fill_iv_model(&m, list, iv, e, dset, opt);
    if (err) {
        clear_model(&m);
        m.errcode = err;
    }
    return m;
}
