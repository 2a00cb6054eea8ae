// ARIMA estimation: exact maximum likelihood by the Kalman filter,
// started from the conditional (least-squares) estimates, or conditional
// ML alone with OPT_C. Newton steps on a numerical gradient.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arma_internal.h"
#include "ml_constraint.h"
#include "models_internal.h"
#include "sikvo/estimators.h"

namespace {

using arima::spec;

// The starting point: the regression coefficients by least squares, the
// ARMA terms at zero.
Eigen::VectorXd start_values(const spec &sp, const arima::data &dd)
{
    // Coefficients are ordered constant, ARMA terms, regressors, while X has just the constant and
    // the regressors. With two ARMA terms and one regressor the result is (fit 0, 0, 0, fit 1). A
    // failed or rank-deficient fit leaves the whole vector at zero.
    Eigen::VectorXd b = Eigen::VectorXd::Zero(sp.ncoeff());
    if (dd.X.cols() == 0) return b;
    models::ls_fit fit;
    if (models::ls_solve(dd.X, dd.w, fit) != 0 || fit.kept.size() < (size_t) dd.X.cols()) return b;
    Eigen::Index i = 0;
    if (sp.ifc) b(i++) = fit.b(0);
    b.tail((Eigen::Index) sp.xvars.size()) = fit.b.tail((Eigen::Index) sp.xvars.size());
    return b;
}

// What run_estimation hands to fill_model. e has one entry per row of the differenced data, NaN in
// the rows a conditional fit leaves out, and iters adds up both maximisations.
struct estimate {
    Eigen::VectorXd b;
    Eigen::MatrixXd V;
    double ll = NAN, s2 = NAN;
    Eigen::VectorXd e;
    int iters = 0;
};

// Covariance from the outer products of the per-row gradients of the
// log-likelihood contributions; under restrictions, of their gradients
// in the free parameters, given back on the coefficients.
int opg_covariance(const spec &sp, const arima::data &dd, estimate &est)
{
    // The constant in log 2 pi is dropped because it cancels in the differences taken below. s2 is
    // computed afresh at each b, since the variance is concentrated out.
    auto contrib = [&](const Eigen::VectorXd &b) {
        Eigen::VectorXd e;
        double s2 = NAN;
        if (sp.conditional) arima::css_loglik(sp, dd, b, &e, &s2);
        else arima::exact_loglik(sp, dd, b, &e, &s2);
        return Eigen::VectorXd((-0.5 * (std::log(s2) + e.array().square() / s2)).matrix());
    };
    const Eigen::Index k = est.b.size();
    const Eigen::VectorXd l0 = contrib(est.b);
    Eigen::MatrixXd G(l0.size(), k);
    for (Eigen::Index j = 0; j < k; j++) {
        // The step grows with the coefficient: 1e-6 at zero, 1e-4 at 99.
        const double h = 1e-6 * (1.0 + std::fabs(est.b(j)));
        Eigen::VectorXd bp = est.b, bm = est.b;
        bp(j) += h;
        bm(j) -= h;
        G.col(j) = (contrib(bp) - contrib(bm)) / (2 * h);
    }
    // The leading rows of a conditional fit are NaN and would spoil the whole cross product.
    const int skip = sp.conditional ? arima::css_skip(sp) : 0;
    const models::linear_constraint *c = models::active_constraint(k);
    Eigen::MatrixXd Gu = G.bottomRows(G.rows() - skip);
    // Chain rule: the columns of N turn gradients in the coefficients into gradients in the free
    // parameters.
    if (c != nullptr) Gu = Gu * c->N;
    Eigen::LDLT<Eigen::MatrixXd> ldlt(Gu.transpose() * Gu);
    if (ldlt.info() != Eigen::Success || !ldlt.isPositive()) {
        sikvo_errmsg_set("arima: the outer product of the gradient is singular");
        return ERR_SINGULAR;
    }
    est.V = ldlt.solve(Eigen::MatrixXd::Identity(Gu.cols(), Gu.cols()));
    if (c != nullptr) est.V = c->full_covariance(est.V);
    return 0;
}

// Maximises the conditional likelihood first and, unless OPT_C asked for that alone, goes on to
// the exact one from there. The covariance is taken at the final coefficients.
int run_estimation(const spec &sp, const arima::data &dd, sikvo_opt opt, PRN *prn, estimate &est)
{
    const auto css = [&](const Eigen::VectorXd &b) { return arima::css_loglik(sp, dd, b, nullptr, nullptr); };
    const auto exact = [&](const Eigen::VectorXd &b) { return arima::exact_loglik(sp, dd, b, nullptr, nullptr); };
    const models::iteration_logger log = [prn](int it, double ll, const Eigen::VectorXd &b) {
        models::print_iteration(prn, it, ll, b);
    };
    const models::iteration_logger *plog = (opt & OPT_V) && prn != nullptr ? &log : nullptr;
    est.b = start_values(sp, dd);
    int err = 0;
    // Without ARMA terms the exact fit needs no conditional stage and starts straight from the
    // regression.
    if (sp.n_arma() > 0 || sp.conditional) {
        if (plog) pputs(prn, "Conditional ML (least squares):\n");
        err = models::newton_maximize(models::with_numeric_gradient(css), est.b, &est.ll, &est.iters, "arima",
                                      plog);
        // for exact ML the conditional estimates are only a start: when
        // they are not found, exact ML starts from the regression
        if (err && !sp.conditional) {
            // Clears the message too, so that a failed start does not show up as an error of the
            // exact fit.
            sikvo_error_clear();
            err = 0;
            est.b = start_values(sp, dd);
        }
    }
    if (!err && !sp.conditional) {
        // The conditional likelihood checks the MA part but not whether the AR part is stationary.
        // A single AR coefficient of 1.02 can come out of it, yet the exact likelihood is NaN
        // there, so the search goes back to zero ARMA terms.
        if (!std::isfinite(exact(est.b))) est.b = start_values(sp, dd);
        if (plog) pputs(prn, "Exact ML (Kalman filter):\n");
        int it = 0;
        err = models::newton_maximize(models::with_numeric_gradient(exact), est.b, &est.ll, &it, "arima", plog);
        est.iters += it;
    }
    if (err) return err;
    // The maximisers pass null for the residuals and the variance, so one more evaluation at the
    // final b is needed to fill them.
    if (sp.conditional) est.ll = arima::css_loglik(sp, dd, est.b, &est.e, &est.s2);
    else est.ll = arima::exact_loglik(sp, dd, est.b, &est.e, &est.s2);
    if (opt & OPT_G) return opg_covariance(sp, dd, est);
    // The two lambdas have different types, so both are converted to scalar_fn to give the
    // conditional expression one type.
    const models::scalar_fn ll = sp.conditional ? models::scalar_fn(css) : models::scalar_fn(exact);
    return models::ml_covariance(models::with_numeric_gradient(ll), est.b, est.V, "arima");
}

std::string lag_name(const char *stem, int lag)
{
    return std::string(stem) + "_" + std::to_string(lag);
}

// const, phi_i, Phi_j, theta_i, Theta_j, then the regressors.
void set_arma_param_names(MODEL *m, const spec &sp, const dataset_record *dset)
{
    // Must follow the order of the coefficient vector, as names are matched by position. Lags 1
    // and 3 with P = 1 and a constant give const, phi_1, phi_3, Phi_1; seasonal terms are numbered
    // by j, not by j times the period.
    std::vector<std::string> names;
    if (sp.ifc) names.push_back("const");
    for (int l : sp.arlags) names.push_back(lag_name("phi", l));
    for (int j = 1; j <= sp.P; j++) names.push_back(lag_name("Phi", j));
    for (int l : sp.malags) names.push_back(lag_name("theta", l));
    for (int j = 1; j <= sp.Q; j++) names.push_back(lag_name("Theta", j));
    for (int v : sp.xvars) names.push_back(models::series_name(dset, v));
    models::set_param_names(m, names);
}

// '1' at position i - 1 for each lag i estimated, when some are left out.
char *lag_mask(const std::vector<int> &lags, int top)
{
    // Lags 1 and 3 with top 3 give "101". Each lag must lie between 1 and top, or the write falls
    // outside the string.
    std::string s((size_t) top, '0');
    for (int l : lags) s[(size_t) l - 1] = '1';
    return models::dupstr(s);
}

int set_arma_data(MODEL *m, const spec &sp)
{
    int err = sikvo_model_set_string_data(m, "ainfo", models::dupstr(arima::spec_text(sp)));
    // A mask is stored only when some lag is left out; without one the order alone tells which
    // lags were estimated.
    if (!err && sp.gaps && sp.p > 0) err = sikvo_model_set_string_data(m, "pmask", lag_mask(sp.arlags, sp.p));
    if (!err && sp.gaps && sp.q > 0) err = sikvo_model_set_string_data(m, "qmask", lag_mask(sp.malags, sp.q));
    return err;
}

void fill_series_values(MODEL *m, const spec &sp, const arima::data &dd, const estimate &est,
                        const dataset_record *dset)
{
    m->uhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    m->yhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    // Rows outside the estimation sample stay NaN over the full length of the dataset.
    for (int t = 0; t < dset->n; t++) m->uhat[t] = m->yhat[t] = NAN;
    // With AR lags 1 and 2, P = 1 and period 4, a conditional fit skips 2 + 4 = 6 rows.
    const int skip = sp.conditional ? arima::css_skip(sp) : 0;
    double ssq = 0, wsum = 0, wssq = 0;
    const int n = (int) dd.obs.size() - skip;
    for (int i = skip; i < (int) dd.obs.size(); i++) {
        const int t = dd.obs[(size_t) i];
        const double u = est.e(i), y = dset->Z[sp.yvar][t];
        m->uhat[t] = u;
        // Differencing takes only past values away from y, so subtracting the residual from the
        // level gives a fitted level.
        m->yhat[t] = y - u;
        ssq += u * u;
        wsum += dd.w(i);
        wssq += dd.w(i) * dd.w(i);
    }
    m->ess = ssq;
    m->ybar = wsum / n;
    // The mean and deviation are those of the differenced series: 1, 2, 3 gives (14 - 3 * 4) / 2 =
    // 1. The floor at zero guards against rounding when the series hardly varies.
    m->sdy = std::sqrt(std::max(0.0, (wssq - n * m->ybar * m->ybar) / (n - 1)));
    m->t1 = dd.obs[(size_t) skip];
    m->t2 = dd.obs.back();
    m->nobs = n;
}

int fill_model(MODEL *m, const spec &sp, const arima::data &dd, const estimate &est, const int *list,
               const dataset_record *dset, sikvo_opt opt)
{
    m->ci = ARIMA;
    m->opt = opt;
    m->ifc = sp.ifc;
    std::vector<int> l(list + 1, list + list[0] + 1);
    m->list = models::make_list(l);
    m->ncoeff = sp.ncoeff();
    m->coeff = (double *) malloc(sizeof(double) * (size_t) m->ncoeff);
    for (int i = 0; i < m->ncoeff; i++) m->coeff[i] = est.b(i);
    models::set_vcv(m, est.V);
    // Sets nobs, which the degrees of freedom and the criteria below depend on.
    fill_series_values(m, sp, dd, est, dset);
    m->sigma = std::sqrt(est.s2);
    m->lnL = est.ll;
    m->iters = est.iters;
    m->dfd = m->nobs - m->ncoeff;
    m->dfn = m->ncoeff - (sp.ifc ? 1 : 0);
    m->rsq = m->adjrsq = m->fstt = m->chisq = m->dw = NAN;
    // the error variance counts as a parameter
    const double k = m->ncoeff + 1, n = m->nobs;
    // With lnL = -100 and three coefficients k is 4, so the first criterion is 200 + 8 = 208.
    m->criteria[0] = -2 * m->lnL + 2 * k;
    m->criteria[1] = -2 * m->lnL + k * std::log(n);
    m->criteria[2] = -2 * m->lnL + 2 * k * std::log(std::log(n));
    m->depvar = models::dupstr(models::series_name(dset, sp.yvar));
    set_arma_param_names(m, sp, dset);
    return set_arma_data(m, sp);
}

} // namespace

// Each stage runs only if the ones before it succeeded, and the first error code is the one
// returned.
MODEL arma(const int *list, const int *auxlist, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    spec sp;
    arima::data dd;
    estimate est;
    int err = arima::parse_spec(list, auxlist, dset, opt, sp);
    if (!err) err = arima::make_data(sp, dset, dd);
    if (!err) err = run_estimation(sp, dd, opt, prn, est);
    if (!err) err = fill_model(&m, sp, dd, est, list, dset, opt);
    if (err) {
        // fill_model can fail after it has allocated arrays, so the model is emptied and set up
        // again before it carries the error code.
        clear_model(&m);
        sikvo_model_init(&m, dset);
        m.errcode = err;
    }
    return m;
}
