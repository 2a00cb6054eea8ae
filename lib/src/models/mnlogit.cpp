// Multinomial logit by Newton's method on the exact log-likelihood; the
// lowest outcome is the base.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ml_constraint.h"
#include "models_internal.h"
#include "sikvo/estimators.h"

namespace {

// Probabilities of the non-base outcomes, one column each, at B (k x J-1).
Eigen::MatrixXd mn_probs(const Eigen::MatrixXd &X, const Eigen::MatrixXd &B)
{
    Eigen::MatrixXd E = X * B;
    // scaled by the largest exponent of each row, the base included
    Eigen::VectorXd m = E.rowwise().maxCoeff().cwiseMax(0.0);
    // With every exponent at most 0 after scaling, exp cannot overflow. For exponents 800 and 0
    // with base 0, m is 800 and the first probability comes out as 1, where exp(800) would be
    // infinite.
    E = (E.colwise() - m).array().exp();
    Eigen::ArrayXd den = E.rowwise().sum().array() + (-m).array().exp();
    return E.array().colwise() / den;
}

double mn_loglik(const Eigen::MatrixXd &P, const std::vector<int> &cls)
{
    double ll = 0;
    for (Eigen::Index i = 0; i < P.rows(); i++) {
        const int c = cls[(size_t) i];
        // Class 0 has no column in P and takes what the others leave; class c is in column c - 1.
        // The floor below turns a zero, or a remainder made slightly negative by rounding, into a
        // log of about -691 instead of an infinite or undefined one.
        const double p = c == 0 ? 1.0 - P.row(i).sum() : P(i, c - 1);
        ll += std::log(std::max(p, 1e-300));
    }
    return ll;
}

// Gradient and Hessian in the stacked parameters (outcome by outcome).
void mn_derivs(const Eigen::MatrixXd &X, const Eigen::MatrixXd &P, const std::vector<int> &cls,
               Eigen::VectorXd &g, Eigen::MatrixXd &H)
{
    const Eigen::Index k = X.cols(), J = P.cols();
    // Sizes are set anew on each call, because under restrictions the caller has shrunk g and H to
    // the free part since the last one.
    g.setZero(k * J);
    H.setZero(k * J, k * J);
    for (Eigen::Index j = 0; j < J; j++) {
        Eigen::VectorXd d(X.rows());
        for (Eigen::Index i = 0; i < X.rows(); i++) d(i) = (cls[(size_t) i] == j + 1) - P(i, j);
        g.segment(j * k, k) = X.transpose() * d;
        for (Eigen::Index l = 0; l < J; l++) {
            // The weights are P_j (1 - P_j) on the diagonal blocks and -P_j P_l off them:
            // probabilities of 0.5 and 0.3 give 0.25 and -0.15.
            Eigen::VectorXd w = P.col(j).array() * ((j == l ? 1.0 : 0.0) - P.col(l).array());
            H.block(j * k, l * k, k, k) = -X.transpose() * (X.array().colwise() * w.array()).matrix();
        }
    }
}

// Under restrictions (b = b0 + N t) the steps are taken in t, with the
// gradient N'g and the Hessian N'HN.
int mn_maximize(const Eigen::MatrixXd &X, const std::vector<int> &cls, int J, Eigen::VectorXd &theta,
                Eigen::MatrixXd &V, double *ll, int *iters)
{
    const Eigen::Index k = X.cols();
    const models::linear_constraint *c = models::active_constraint(k * (J - 1));
    auto full = [c](const Eigen::VectorXd &t) { return c != nullptr ? c->full(t) : t; };
    // Eigen stores matrices by column, so the stacked vector is read in place: element j * k + i
    // is coefficient i of outcome j + 1.
    auto at = [&](const Eigen::VectorXd &b) { return mn_probs(X, Eigen::Map<const Eigen::MatrixXd>(b.data(), k, J - 1)); };
    Eigen::VectorXd t = Eigen::VectorXd::Zero(k * (J - 1));
    // Zero may break the restrictions, so the start is the restricted point nearest to it, which
    // is b0. Without restrictions the start makes all outcomes equally probable.
    if (c != nullptr) t = c->free_part(t);
    theta = full(t);
    Eigen::MatrixXd P = at(theta), H;
    Eigen::VectorXd g;
    // Works from P, which must belong to the current theta, so it has to run again whenever a step
    // has been accepted.
    auto derivs = [&]() {
        mn_derivs(X, P, cls, g, H);
        if (c == nullptr) return;
        g = c->N.transpose() * g;
        H = c->N.transpose() * H * c->N;
    };
    *ll = mn_loglik(P, cls);
    for (int it = 1; it <= 100; it++) {
        derivs();
        // The log-likelihood is concave in the coefficients, and stays so along the free part, so
        // -H needs no damping as it does in the shared Newton driver.
        Eigen::LDLT<Eigen::MatrixXd> ldlt(-H);
        if (ldlt.info() != Eigen::Success) break;
        const Eigen::VectorXd step = ldlt.solve(g);
        const double old = *ll;
        for (double lambda = 1.0; lambda > 1e-8; lambda /= 2) {
            const Eigen::VectorXd tt = t + lambda * step, b = full(tt);
            const Eigen::MatrixXd Pt = at(b);
            const double lt = mn_loglik(Pt, cls);
            if (std::isfinite(lt) && lt >= old - 1e-12 * std::fabs(old)) {
                // t, theta, P and the log-likelihood move together; derivs and the convergence
                // test rely on their describing the same point.
                t = tt;
                theta = b;
                P = Pt;
                *ll = lt;
                break;
            }
        }
        *iters = it;
        // The full step in t is compared with the largest coefficient: when that is 4, the step
        // must be below 5e-10.
        if (step.cwiseAbs().maxCoeff() < 1e-10 * (theta.cwiseAbs().maxCoeff() + 1)) {
            // P has moved since the Hessian was last computed, so without this call V would belong
            // to the previous point.
            derivs();
            V = (-H).ldlt().solve(Eigen::MatrixXd::Identity(H.rows(), H.cols()));
            if (c != nullptr) V = c->full_covariance(V);
            // Under perfect prediction the coefficients grow without bound while the steps may
            // still pass the test, so huge estimates or a covariance that is not finite end in the
            // error below.
            if (theta.cwiseAbs().maxCoeff() > 1e6 || !V.allFinite()) break;
            return 0;
        }
    }
    sikvo_errmsg_set("logit --multinomial: the iterations did not converge (perfect prediction?)");
    return ERR_SINGULAR;
}

// The outcomes: distinct values of y, which must be whole numbers.
int mn_classes(const Eigen::VectorXd &y, const char *name, std::vector<double> &vals, std::vector<int> &cls)
{
    for (Eigen::Index i = 0; i < y.size(); i++) {
        // A NaN differs from its own floor, so it is refused here as well.
        if (y(i) != std::floor(y(i))) {
            sikvo_errmsg_sprintf("logit --multinomial: %s must take whole-number values", name);
            return ERR_INVALID_ARG;
        }
    }
    vals.assign(y.data(), y.data() + y.size());
    std::sort(vals.begin(), vals.end());
    vals.erase(std::unique(vals.begin(), vals.end()), vals.end());
    if (vals.size() < 3) {
        sikvo_errmsg_sprintf("logit --multinomial: %s needs at least three outcomes", name);
        return ERR_INVALID_ARG;
    }
    cls.resize((size_t) y.size());
    for (Eigen::Index i = 0; i < y.size(); i++) {
        // The class is the position among the sorted distinct values: y = 5, 2, 9, 2 gives vals 2,
        // 5, 9 and classes 1, 0, 2, 0.
        cls[(size_t) i] = (int) (std::lower_bound(vals.begin(), vals.end(), y(i)) - vals.begin());
    }
    return 0;
}

// The outcome values ("yvals", a column) and the coefficients, one column
// per outcome but the base ("multinom").
void attach_outcomes(MODEL *pmod, const std::vector<double> &vals, const Eigen::VectorXd &theta, int k)
{
    sikvo_matrix *yv = sikvo_matrix_alloc((int) vals.size(), 1);
    sikvo_matrix *B = sikvo_matrix_alloc(k, (int) vals.size() - 1);
    if (yv != nullptr) std::copy(vals.begin(), vals.end(), yv->val);
    // theta is already stacked outcome by outcome, so a straight copy fills B column by column,
    // the layout mn_logit_probabilities reads back.
    if (B != nullptr) std::copy(theta.data(), theta.data() + theta.size(), B->val);
    if (yv != nullptr) sikvo_model_set_matrix_data(pmod, "yvals", yv);
    if (B != nullptr) sikvo_model_set_matrix_data(pmod, "multinom", B);
}

void fill_mn_model(MODEL *pmod, const models::reg_data &rd, const dataset_record *dset,
                   const std::vector<double> &vals, const std::vector<int> &cls, const Eigen::VectorXd &theta,
                   const Eigen::MatrixXd &V, double ll)
{
    const int n = (int) rd.y.size(), k = (int) rd.X.cols(), J = (int) vals.size();
    models::set_model_sample(pmod, rd, dset);
    pmod->nobs = n;
    pmod->ncoeff = k * (J - 1);
    pmod->dfd = n - pmod->ncoeff;
    // Series 0 is the constant, so ifc becomes 1 when it is among the regressors.
    for (int v : rd.xvars) pmod->ifc |= (v == 0);
    // Counts slopes only: with k = 3 including the constant and J = 4 there are 9 coefficients, of
    // which 6 are tested.
    pmod->dfn = (k - pmod->ifc) * (J - 1);
    pmod->coeff = (double *) malloc(sizeof(double) * (size_t) pmod->ncoeff);
    for (int i = 0; i < pmod->ncoeff; i++) pmod->coeff[i] = theta(i);
    models::set_vcv(pmod, V);
    // fitted: the most probable outcome; residuals are not defined
    const Eigen::MatrixXd P = mn_probs(rd.X, Eigen::Map<const Eigen::MatrixXd>(theta.data(), k, J - 1));
    Eigen::VectorXd fit(n), none = Eigen::VectorXd::Constant(n, NAN);
    pmod->correct = 0;
    for (int i = 0; i < n; i++) {
        Eigen::Index best = 0;
        const double p0 = 1.0 - P.row(i).sum();
        const double pmax = P.row(i).maxCoeff(&best);
        // The strict comparison gives a tie with the base to the base. Column best of P is outcome
        // best + 1.
        const int c = pmax > p0 ? (int) best + 1 : 0;
        fit(i) = vals[(size_t) c];
        pmod->correct += c == cls[(size_t) i];
    }
    pmod->full_n = dset->n;
    pmod->uhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    pmod->yhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    models::fill_series(pmod->uhat, dset->n, rd, none);
    models::fill_series(pmod->yhat, dset->n, rd, fit);
    pmod->ybar = rd.y.mean();
    pmod->sdy = n > 1 ? std::sqrt((rd.y.array() - pmod->ybar).square().sum() / (n - 1)) : NAN;
    pmod->ess = pmod->sigma = pmod->dw = pmod->rho = pmod->fstt = NAN;
    pmod->lnL = ll;
    // The log-likelihood with constants only has a closed form, because the fitted probabilities
    // are then the sample shares. Counts of 5, 3 and 2 give 5 ln 0.5 + 3 ln 0.3 + 2 ln 0.2 =
    // -10.30; with ll = -8 the chi-square is 4.59 and rsq 0.22. Each class occurs at least once,
    // so no log of zero arises.
    double l0 = 0;
    for (int j = 0; j < J; j++) {
        const double nj = (double) std::count(cls.begin(), cls.end(), j);
        l0 += nj * std::log(nj / n);
    }
    pmod->lnL0 = l0;
    pmod->chisq = 2.0 * (ll - l0);
    pmod->rsq = 1.0 - ll / l0;
    pmod->adjrsq = 1.0 - (ll - pmod->ncoeff) / l0;
    models::set_info_criteria(pmod);
    std::vector<int> names;
    // The regressor names repeat once per outcome other than the base, in the order of the stacked
    // coefficients.
    for (int j = 1; j < J; j++) names.insert(names.end(), rd.xvars.begin(), rd.xvars.end());
    models::set_param_names(pmod, dset, names);
    pmod->depvar = models::dupstr(models::series_name(dset, rd.yvar));
    attach_outcomes(pmod, vals, theta, k);
}

} // namespace

namespace models {

MODEL mnl_model(const int *list, dataset_record *dset, sikvo_opt opt)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    m.ci = LOGIT;
    m.opt = opt | OPT_M;
    std::vector<int> x;
    int err = 0;
    if (list == nullptr || list[0] < 2) {
        sikvo_errmsg_set("A dependent variable and at least one regressor are needed");
        err = ERR_ARG_COUNT;
    }
    for (int i = 2; !err && i <= list[0] && list[i] != LISTSEP; i++) x.push_back(list[i]);
    reg_data rd;
    std::vector<double> vals;
    std::vector<int> cls;
    if (!err) err = gather_data(list[1], x, 0, {}, dset, rd);
    if (!err) err = mn_classes(rd.y, series_name(dset, list[1]), vals, cls);
    ls_fit lf;
    // Run only to find collinear regressors, which would make the Hessian singular; the fit itself
    // is not used.
    if (!err) err = ls_solve(rd.X, rd.y, lf);
    if (!err && lf.kept.size() < x.size()) {
        sikvo_errmsg_set("The regressors are collinear");
        err = ERR_SINGULAR;
    }
    Eigen::VectorXd theta;
    Eigen::MatrixXd V;
    double ll = NAN;
    if (!err) err = mn_maximize(rd.X, cls, (int) vals.size(), theta, V, &ll, &m.iters);
    if (err) {
        clear_model(&m);
        m.errcode = err;
        return m;
    }
    std::vector<int> l{rd.yvar};
    l.insert(l.end(), x.begin(), x.end());
    m.list = make_list(l);
    fill_mn_model(&m, rd, dset, vals, cls, theta, V, ll);
    return m;
}

std::vector<double> mn_outcomes(const MODEL *pmod, const dataset_record *dset)
{
    std::vector<double> vals;
    const int y = model_yvar(pmod);
    if (dset == nullptr || y < 0 || y >= dset->v || pmod->yhat == nullptr) return vals;
    for (int t = pmod->t1; t <= pmod->t2 && t < dset->n && t < pmod->full_n; t++) {
        // A finite fitted value marks a row the estimation used, so rows inside the range without
        // one add no outcome. The values are read from dset as it stands now.
        if (std::isfinite(pmod->yhat[t])) vals.push_back(dset->Z[y][t]);
    }
    std::sort(vals.begin(), vals.end());
    vals.erase(std::unique(vals.begin(), vals.end()), vals.end());
    return vals;
}

} // namespace models

sikvo_matrix *mn_logit_probabilities(const MODEL *pmod, int t1, int t2, const dataset_record *dset, int *err)
{
    auto fail = [err](int e, const char *msg) -> sikvo_matrix * {
        sikvo_errmsg_set(msg);
        if (err != nullptr) *err = e;
        return nullptr;
    };
    const auto *B = static_cast<const sikvo_matrix *>(sikvo_model_get_data(pmod, "multinom"));
    if (pmod == nullptr || pmod->ci != LOGIT || B == nullptr) {
        return fail(ERR_INVALID_ARG, "This is not a multinomial logit model");
    }
    const std::vector<int> x = models::model_xvars(pmod);
    // The rows of B must match the regressors one for one, since the product below pairs them by
    // position.
    if (dset == nullptr || t1 < 0 || t2 < t1 || t2 >= dset->n || (int) x.size() != B->rows) {
        return fail(ERR_INVALID_ARG, "mn_logit_probabilities: invalid observation range");
    }
    for (int v : x) {
        if (v < 0 || v >= dset->v) return fail(ERR_INVALID_ARG, "The model's regressors are no longer in the dataset");
    }
    const int T = t2 - t1 + 1, k = B->rows, J = B->cols + 1;
    sikvo_matrix *P = sikvo_matrix_alloc(T, J);
    if (P == nullptr) return fail(ERR_NO_MEMORY, "Out of memory");
    const Eigen::Map<const Eigen::MatrixXd> Bm(B->val, k, J - 1);
    Eigen::Map<Eigen::MatrixXd> Pm(P->val, T, J);
    Eigen::MatrixXd xt(1, k);
    for (int i = 0; i < T; i++) {
        bool ok = true;
        for (int j = 0; j < k; j++) {
            xt(0, j) = dset->Z[x[(size_t) j]][t1 + i];
            ok = ok && std::isfinite(xt(0, j));
        }
        if (!ok) {
            // A missing regressor spoils only its own row; the other observations still get their
            // probabilities.
            Pm.row(i).setConstant(NAN);
            continue;
        }
        // the base outcome's exponent is 0
        Eigen::ArrayXXd e(1, J);
        e << 0.0, (xt * Bm).array();
        // The largest exponent is taken with the base's 0 included, so the terms lie between 0 and
        // 1 and their sum is at least 1. Column 0 of the result is the base.
        e = (e - e.maxCoeff()).exp();
        Pm.row(i) = (e / e.sum()).matrix();
    }
    // Records which observation row 0 stands for.
    sikvo_matrix_set_t1(P, t1);
    if (err != nullptr) *err = 0;
    return P;
}
