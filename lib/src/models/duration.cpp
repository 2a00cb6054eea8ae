// Parametric duration models by maximum likelihood: log T = x'b + sigma w
// with w extreme-value (Weibull; exponential when sigma = 1), logistic
// (log-logistic) or normal (log-normal). An optional censoring series
// after ';' marks right-censored spells (non-zero). The log-likelihood is
// that of the durations themselves.
#include <cmath>

#include "limdep_internal.h"
#include "sikvo/estimators.h"
#include "sikvo/stats.h"

namespace {

// Fits the chosen duration distribution by maximising a log-likelihood over the coefficients and,
// except for the exponential, the log of sigma. Least squares on the log durations gives the
// starting point, and the optimiser then calls back for the likelihood and its scores at each
// trial vector. Those are built from the log density and log survivor function of the standardised
// error, which also supply the residuals once the estimates are known. The same mapping from
// options to distribution serves estimation and the later median forecasts, so both must see the
// same options.
enum dist { WEIBULL, EXPONENTIAL, LOGLOGISTIC, LOGNORMAL };

// The flags are tested in the order E, L, Z, so the first one set wins; with none of them the
// model is Weibull.
dist dist_of(sikvo_opt opt)
{
    return (opt & OPT_E) ? EXPONENTIAL : (opt & OPT_L) ? LOGLOGISTIC : (opt & OPT_Z) ? LOGNORMAL : WEIBULL;
}

// log f(w), log S(w) and their derivatives in w.
struct wvals {
    double logf, dlogf, logS, dlogS;
};

wvals w_values(dist d, double w)
{
    switch (d) {
    case LOGLOGISTIC: {
        const double F = 1 / (1 + std::exp(-w));
        // This is log(1 + e^w) in a form that does not overflow: at w = 800, exp(w) would be
        // infinite, while this branch gives 800.
        const double l1p = w > 0 ? w + std::log1p(std::exp(-w)) : std::log1p(std::exp(w));
        return {w - 2 * l1p, 1 - 2 * F, -l1p, -F};
    }
    case LOGNORMAL: {
        // By symmetry S(w) = Phi(-w). The derivative of log S is minus the ratio of density to
        // survivor function, formed below as a difference of logs.
        const double lS = limdep::log_normal_cdf(-w);
        return {-0.5 * w * w - 0.5 * std::log(2 * M_PI), -w, lS, -std::exp(std::log(normal_pdf(w)) - lS)};
    }
    default: {
        // Covers both Weibull and exponential, which share S(w) = exp(-e^w) and differ only in
        // whether sigma is free.
        const double ew = std::exp(w);
        return {w - ew, 1 - ew, -ew, -ew};
    }
    }
}

// The value of w at which half the spells have ended.
double w_median(dist d)
{
    // Solving exp(-e^w) = 1/2 gives w = log(log 2), about -0.367; the logistic and normal errors
    // are symmetric about 0.
    return (d == WEIBULL || d == EXPONENTIAL) ? std::log(std::log(2.0)) : 0.0;
}

// Holds references, not copies, so the matrix and vectors must outlive the optimisation.
struct dur_problem {
    const Eigen::MatrixXd &X;
    const Eigen::VectorXd &logt;
    const std::vector<char> &censored;
    dist d;
};

// Returns the log-likelihood at theta, the k coefficients followed by log sigma when it is free.
// If asked, it fills g with the gradient and G with one row of scores per spell, whose columns sum
// to g.
double dur_loglik(const dur_problem &p, const Eigen::VectorXd &theta, Eigen::VectorXd *g, Eigen::MatrixXd *G)
{
    const Eigen::Index n = p.X.rows(), k = p.X.cols();
    const bool free_scale = p.d != EXPONENTIAL;
    // Working with log sigma keeps the scale positive for whatever step the optimiser tries.
    const double s = free_scale ? std::exp(theta(k)) : 1.0;
    const Eigen::VectorXd xb = p.X * theta.head(k);
    double ll = 0;
    Eigen::VectorXd dxb(n), ds(n);
    for (Eigen::Index i = 0; i < n; i++) {
        const double w = (p.logt(i) - xb(i)) / s;
        const wvals v = w_values(p.d, w);
        if (p.censored[(size_t) i]) {
            // A censored spell is known only to have lasted this long, so it adds log S and no
            // Jacobian term.
            ll += v.logS;
            dxb(i) = -v.dlogS / s;
            ds(i) = -v.dlogS * w;
        } else {
            // The density of T is f(w) / (s T), hence the two subtractions. For an exponential
            // with xb = 0 and T = 2, w = 0.693 and logf = -1.307; less log 2 this is -2, the log
            // of e^-2.
            ll += v.logf - std::log(s) - p.logt(i);
            dxb(i) = -v.dlogf / s;
            // Since dw/dlog(s) = -w, the chain rule gives the first term; the -1 comes from
            // -log(s).
            ds(i) = -v.dlogf * w - 1;
        }
    }
    const Eigen::Index m = free_scale ? k + 1 : k;
    if (g != nullptr) {
        g->resize(m);
        g->head(k) = p.X.transpose() * dxb;
        if (free_scale) (*g)(k) = ds.sum();
    }
    if (G != nullptr) {
        G->resize(n, m);
        G->leftCols(k) = p.X.array().colwise() * dxb.array();
        if (free_scale) G->col(k) = ds;
    }
    return ll;
}

} // namespace

MODEL duration_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    const auto parts = limdep::list_parts(list);
    const bool have_cens = parts.size() == 2;
    if (parts.size() > 2 || parts[0].size() < 2 || (have_cens && parts[1].size() != 1)) {
        sikvo_errmsg_set("duration: give the duration, the regressors and optionally ';' and a censoring series");
        return limdep::failed(m, ERR_ARG_COUNT);
    }
    const std::vector<int> x(parts[0].begin() + 1, parts[0].end());
    // Zero stands for no censoring series, which is why index 0 is refused as one below.
    const int cv = have_cens ? parts[1][0] : 0;
    if (have_cens && (cv <= 0 || cv >= dset->v)) {
        sikvo_errmsg_set("duration: the censoring variable must be a series");
        return limdep::failed(m, ERR_UNKNOWN_SERIES);
    }
    models::reg_data rd;
    int err = models::gather_data(parts[0][0], x, 0, cv ? std::vector<int>{cv} : std::vector<int>{}, dset, rd);
    if (err) return limdep::failed(m, err);
    const Eigen::Index n = rd.y.size();
    std::vector<char> cens((size_t) n, 0);
    int ncens = 0;
    for (Eigen::Index i = 0; i < n; i++) {
        // Written as a negation so that NaN is refused along with zero and negative values, before
        // the logarithm is taken.
        if (!(rd.y(i) > 0)) {
            sikvo_errmsg_sprintf("duration: the durations must be positive (observation %d)", rd.obs[(size_t) i] + 1);
            return limdep::failed(m, ERR_INVALID_ARG);
        }
        if (cv) ncens += (cens[(size_t) i] = dset->Z[cv][rd.obs[(size_t) i]] != 0);
    }
    const int k = (int) x.size();
    const dist d = dist_of(opt);
    const Eigen::VectorXd logt = rd.y.array().log();
    models::ls_fit lf;
    err = models::ls_solve(rd.X, logt, lf);
    if (!err && (int) lf.kept.size() < k) {
        sikvo_errmsg_set("The regressors are collinear");
        err = ERR_SINGULAR;
    }
    // With 10 spells, 7 of them censored, and 3 regressors, 3 <= 3 and estimation is refused.
    if (!err && n - ncens <= k) {
        sikvo_errmsg_set("duration: too few uncensored spells");
        err = ERR_TOO_FEW_OBS;
    }
    if (err) return limdep::failed(m, err);
    const bool free_scale = d != EXPONENTIAL;
    Eigen::VectorXd theta(free_scale ? k + 1 : k);
    theta.head(k) = lf.b;
    // The floor of 0.1 keeps the starting log sigma finite when least squares fits perfectly; it
    // then starts at about -2.303.
    if (free_scale) theta(k) = std::log(std::max(std::sqrt(lf.ess / (double) n), 0.1));
    const dur_problem p{rd.X, logt, cens, d};
    limdep::ml_result r;
    err = limdep::ml_estimate([&p](const Eigen::VectorXd &t, Eigen::VectorXd *g, Eigen::MatrixXd *G) {
        return dur_loglik(p, t, g, G);
    }, theta, opt, "duration", r, prn);
    if (err) return limdep::failed(m, err);
    const double s = free_scale ? std::exp(r.theta(k)) : 1.0;
    limdep::ml_fill f;
    f.ci = DURATION;
    f.opt = opt;
    f.list = parts[0];
    if (cv) f.list.insert(f.list.end(), {LISTSEP, cv});
    for (int v : x) f.names.push_back(models::series_name(dset, v));
    if (free_scale) {
        limdep::take_estimates_with_scale(f, r, k, "sigma");
    } else {
        f.coeff = r.theta;
        f.V = r.V;
    }
    // fitted: the median duration; residuals: the generalized (Cox-Snell)
    // residual, minus log S at the observed duration
    const Eigen::VectorXd xb = rd.X * r.theta.head(k);
    // Quantiles carry through the exponential, so this is the median and not the mean: with xb = 0
    // and s = 1 a Weibull gives log 2 = 0.693.
    f.yhat = (xb.array() + s * w_median(d)).exp();
    f.uhat.resize(n);
    for (Eigen::Index i = 0; i < n; i++) f.uhat(i) = -w_values(d, (logt(i) - xb(i)) / s).logS;
    f.lnL = r.lnL;
    f.nx = k;
    f.iters = r.iters;
    limdep::fill_model(&m, rd, dset, f);
    // The median forecast multiplies this sigma by duration_median_w, so the exponential has to
    // store 1 here.
    m.sigma = s;
    m.chisq = limdep::slopes_wald(f, x);
    if (cv) limdep::set_model_scalar(&m, "cens_var", cv);
    limdep::set_model_scalar(&m, "n_censored", ncens);
    return m;
}

double limdep::duration_median_w(sikvo_opt opt)
{
    return w_median(dist_of(opt));
}
