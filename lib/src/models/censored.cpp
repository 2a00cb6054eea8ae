// Censored and interval-coded normal regressions by maximum likelihood:
// tobit (limits on the dependent variable) and interval regression (a
// lower and an upper bound series, either open). The parameters are the
// coefficients and log sigma; sigma is reported with its delta-method
// standard error.
#include <cmath>
#include <cstring>
#include <limits>

#include "limdep_internal.h"
#include "sikvo/estimators.h"
#include "sikvo/stats.h"

namespace {

// Marks an open end of an interval. The functions below test for it with isfinite before they
// multiply by a density.
constexpr double INF = std::numeric_limits<double>::infinity();

// What is known of one latent value: lo == hi exact, otherwise an interval
// with either end infinite.
struct bounds {
    double lo, hi;
};

// Holds references only, so the regressor matrix and the bounds must outlive it; row i of X
// belongs to obs[i].
struct cens_problem {
    const Eigen::MatrixXd &X;
    const std::vector<bounds> &obs;
};

// theta holds the k coefficients followed by log sigma, which keeps sigma positive without a
// constraint. The sum of log-likelihoods is returned; g receives its gradient and G the scores by
// row, and either may be null.
double cens_loglik(const cens_problem &p, const Eigen::VectorXd &theta, Eigen::VectorXd *g, Eigen::MatrixXd *G)
{
    const Eigen::Index n = p.X.rows(), k = p.X.cols();
    const double s = std::exp(theta(k));
    const Eigen::VectorXd xb = p.X * theta.head(k);
    double ll = 0;
    Eigen::VectorXd dxb(n), ds(n);
    for (Eigen::Index i = 0; i < n; i++) {
        const bounds &b = p.obs[(size_t) i];
        // An exact value contributes the normal density. The derivatives are e / s with respect to
        // the index and e * e - 1 with respect to log sigma.
        if (b.lo == b.hi) {
            const double e = (b.lo - xb(i)) / s;
            ll += -0.5 * e * e - std::log(s) - 0.5 * std::log(2 * M_PI);
            dxb(i) = e / s;
            ds(i) = e * e - 1;
            continue;
        }
        // An interval contributes the probability that the latent value falls between its ends,
        // P(za < z < zb).
        const double za = (b.lo - xb(i)) / s, zb = (b.hi - xb(i)) / s;
        const double P = limdep::normal_interval(za, zb);
        // At an infinite end both the density and z times the density are zero in the limit. They
        // are set directly because infinity times zero would give NaN.
        const double pa = std::isfinite(za) ? normal_pdf(za) : 0, pb = std::isfinite(zb) ? normal_pdf(zb) : 0;
        const double zpa = std::isfinite(za) ? za * pa : 0, zpb = std::isfinite(zb) ? zb * pb : 0;
        ll += std::log(P);
        // Example: for the bounds (-inf, 0) with index 0 and s = 1, zb = 0, P = 0.5 and pb =
        // 0.399, so the derivative is -0.798 and pulls the index down.
        dxb(i) = (pa - pb) / (s * P);
        ds(i) = (zpa - zpb) / P;
    }
    if (g != nullptr) {
        g->resize(k + 1);
        // Both derivatives are taken per row with respect to the index and log sigma; multiplying
        // by the regressors turns the first into derivatives for the coefficients.
        g->head(k) = p.X.transpose() * dxb;
        (*g)(k) = ds.sum();
    }
    if (G != nullptr) {
        G->resize(n, k + 1);
        G->leftCols(k) = p.X.array().colwise() * dxb.array();
        G->col(k) = ds;
    }
    return ll;
}

// The expected error given what is known of each latent value.
Eigen::VectorXd generalized_residuals(const std::vector<bounds> &obs, const Eigen::VectorXd &xb, double s)
{
    Eigen::VectorXd u(xb.size());
    for (Eigen::Index i = 0; i < xb.size(); i++) {
        const bounds &b = obs[(size_t) i];
        if (b.lo == b.hi) {
            // An exact value leaves nothing to average over, so its residual is the ordinary one.
            u(i) = b.lo - xb(i);
            continue;
        }
        const double za = (b.lo - xb(i)) / s, zb = (b.hi - xb(i)) / s;
        const double pa = std::isfinite(za) ? normal_pdf(za) : 0, pb = std::isfinite(zb) ? normal_pdf(zb) : 0;
        // The mean of a truncated normal error. With index 0, s = 2 and the bounds (0, inf) it is
        // 2 * 0.399 / 0.5, about 1.6.
        u(i) = s * (pa - pb) / limdep::normal_interval(za, zb);
    }
    return u;
}

// Conditional-moment test of normality: n R^2 of the regression of ones
// on the scores and the third and fourth moments of the standardised
// error given what is known of it; chi-square(2).
double normality_stat(const cens_problem &p, const Eigen::VectorXd &theta)
{
    Eigen::MatrixXd G;
    cens_loglik(p, theta, nullptr, &G);
    const Eigen::Index n = G.rows(), m = G.cols(), k = p.X.cols();
    const double s = std::exp(theta(k));
    const Eigen::VectorXd xb = p.X * theta.head(k);
    // The first m columns are the scores and the last two the moment conditions, each of which has
    // mean zero if the errors are normal.
    Eigen::MatrixXd W(n, m + 2);
    W.leftCols(m) = G;
    // The terms z^j * pdf(z) of the recursion below, again zero at an infinite end.
    auto zkp = [](double z, double pz, int j) { return std::isfinite(z) ? std::pow(z, j) * pz : 0.0; };
    for (Eigen::Index i = 0; i < n; i++) {
        const bounds &b = p.obs[(size_t) i];
        if (b.lo == b.hi) {
            const double z = (b.lo - xb(i)) / s;
            W(i, m) = z * z * z;
            // The fourth moment of a standard normal is 3, so subtracting it centres the column on
            // zero.
            W(i, m + 1) = z * z * z * z - 3;
            continue;
        }
        // the moments of the truncated normal: M[j] = E(z^j | za < z < zb)
        const double za = (b.lo - xb(i)) / s, zb = (b.hi - xb(i)) / s, P = limdep::normal_interval(za, zb);
        const double pa = std::isfinite(za) ? normal_pdf(za) : 0, pb = std::isfinite(zb) ? normal_pdf(zb) : 0;
        double M[5] = {1, (pa - pb) / P, 0, 0, 0};
        // Each moment follows from the one two places below, so j must run upwards. For za = 0 and
        // zb infinite: M[1] = 0.798, M[2] = 1, M[3] = 1.596 and M[4] = 3.
        for (int j = 2; j <= 4; j++) M[j] = (j - 1) * M[j - 2] + (zkp(za, pa, j - 1) - zkp(zb, pb, j - 1)) / P;
        W(i, m) = M[3];
        W(i, m + 1) = M[4] - 3;
    }
    // The dependent variable is a column of ones, so its total sum of squares is n, and n less the
    // residual sum of squares equals n R^2.
    return (double) n - models::aux_ess(W, Eigen::VectorXd::Ones(n));
}

// Starting values: least squares on a stand-in for each latent value.
Eigen::VectorXd start_values(const Eigen::MatrixXd &X, const std::vector<bounds> &obs)
{
    Eigen::VectorXd y(X.rows());
    for (Eigen::Index i = 0; i < y.size(); i++) {
        const bounds &b = obs[(size_t) i];
        // The midpoint of a closed interval (which is the value itself if exact), otherwise the
        // finite end. At least one end must be finite, or the least squares would be fed an
        // infinity.
        y(i) = std::isfinite(b.lo) && std::isfinite(b.hi) ? 0.5 * (b.lo + b.hi) : std::isfinite(b.lo) ? b.lo : b.hi;
    }
    models::ls_fit lf;
    Eigen::VectorXd theta(X.cols() + 1);
    if (models::ls_solve(X, y, lf) == 0 && lf.b.size() == X.cols()) {
        theta.head(X.cols()) = lf.b;
        // The floor of 0.001 on sigma keeps its logarithm finite when least squares fits
        // perfectly.
        theta(X.cols()) = std::log(std::max(std::sqrt(lf.ess / (double) y.size()), 1e-3));
    } else {
        // If least squares fails, the search starts from zero coefficients and log sigma = 0, that
        // is sigma = 1.
        theta.setZero();
    }
    return theta;
}

// What differs between the two commands when they share estimate: the command index, the name used
// in messages and the split of the list.
struct cens_spec {
    int ci;
    const char *who;
    std::vector<int> list;       // of the model
    std::vector<int> xvars;
};

int check_collinear(const Eigen::MatrixXd &X, size_t nx)
{
    models::ls_fit lf;
    // Only the rank of X matters here, so a column of zeros serves as the dependent variable.
    Eigen::VectorXd y = Eigen::VectorXd::Zero(X.rows());
    int err = models::ls_solve(X, y, lf);
    if (!err && lf.kept.size() < nx) {
        sikvo_errmsg_set("The regressors are collinear");
        err = ERR_SINGULAR;
    }
    return err;
}

// Estimates the model of obs (one per row of rd); the fitted values are
// the index x'b.
MODEL estimate(MODEL &m, const cens_spec &spec, const models::reg_data &rd, const std::vector<bounds> &obs,
               dataset_record *dset, sikvo_opt opt, bool plain_residuals, PRN *prn)
{
    const int k = (int) spec.xvars.size();
    int err = check_collinear(rd.X, spec.xvars.size());
    // There are k + 1 parameters, counting log sigma, so at least k + 2 observations are required.
    if (!err && (int) obs.size() <= k + 1) {
        sikvo_errmsg_sprintf("%s: insufficient observations", spec.who);
        err = ERR_TOO_FEW_OBS;
    }
    if (err) return limdep::failed(m, err);
    const cens_problem p{rd.X, obs};
    limdep::ml_result r;
    // The lambda refers to p, which lives until this function returns, so normality_stat can use
    // the same problem afterwards.
    err = limdep::ml_estimate([&p](const Eigen::VectorXd &t, Eigen::VectorXd *g, Eigen::MatrixXd *G) {
        return cens_loglik(p, t, g, G);
    }, start_values(rd.X, obs), opt, spec.who, r, prn);
    if (err) return limdep::failed(m, err);
    const double s = std::exp(r.theta(k));
    limdep::ml_fill f;
    f.ci = spec.ci;
    f.opt = opt;
    f.list = spec.list;
    for (int v : spec.xvars) f.names.push_back(models::series_name(dset, v));
    limdep::take_estimates_with_scale(f, r, k, "sigma");
    f.yhat = rd.X * r.theta.head(k);
    // Tobit has an observed dependent variable and reports y less the index. With interval data
    // only bounds are known, so the expected error takes its place.
    f.uhat = plain_residuals ? Eigen::VectorXd(rd.y - f.yhat) : generalized_residuals(obs, f.yhat, s);
    f.lnL = r.lnL;
    f.nx = k;
    f.iters = r.iters;
    limdep::fill_model(&m, rd, dset, f);
    m.sigma = s;
    m.chisq = limdep::slopes_wald(f, spec.xvars);
    const double cm = normality_stat(p, r.theta);
    models::attach_test(&m, OPT_S, TEST_NORMAL, TESTSTAT_CHISQ, 0, 2, 0, cm, models::chisq_pvalue(cm, 2), nullptr);
    return m;
}

// A tobit limit from the option's value: NaN when absent; "NA" is no limit.
double limit_value(sikvo_opt opt, sikvo_opt which, double dflt, int *err)
{
    // Without the option the caller's default is returned. tobit_driver passes 0 or NaN for the
    // lower limit and NaN for the upper, and it treats a limit that is not finite as no limit.
    if (!(opt & which)) return dflt;
    const char *s = get_optval_string(TOBIT, which);
    if (s != nullptr && (!strcmp(s, "NA") || !strcmp(s, "na"))) return NAN;
    const double x = get_optval_double(TOBIT, which, err);
    if (*err) sikvo_errmsg_sprintf("tobit: invalid value for --%s", which == OPT_L ? "llimit" : "rlimit");
    return x;
}

} // namespace

MODEL tobit_driver(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    const auto parts = limdep::list_parts(list);
    if (parts.size() != 1 || parts[0].size() < 2) {
        sikvo_errmsg_set("tobit: a dependent variable and at least one regressor are needed");
        return limdep::failed(m, ERR_ARG_COUNT);
    }
    int err = 0;
    // the lower limit is 0 unless given; an upper limit alone means no lower one
    const double L = limit_value(opt, OPT_L, (opt & OPT_M) ? NAN : 0.0, &err);
    // The right limit is read only if the left one was valid, so the first error and its message
    // stand.
    const double R = err ? NAN : limit_value(opt, OPT_M, NAN, &err);
    if (!err && std::isfinite(L) && std::isfinite(R) && L >= R) {
        sikvo_errmsg_set("tobit: the left limit must be below the right limit");
        err = ERR_INVALID_ARG;
    }
    // The first entry of the list is the dependent variable and the rest are regressors.
    const cens_spec spec{TOBIT, "tobit", parts[0], {parts[0].begin() + 1, parts[0].end()}};
    models::reg_data rd;
    if (!err) err = models::gather_data(parts[0][0], spec.xvars, 0, {}, dset, rd);
    if (err) return limdep::failed(m, err);
    std::vector<bounds> obs;
    int nleft = 0, nright = 0;
    for (Eigen::Index i = 0; i < rd.y.size(); i++) {
        const double y = rd.y(i);
        // A value equal to a limit counts as censored. With L = 0 and R = 10, y = 0 becomes (-inf,
        // 0), y = 12 becomes (10, inf) and y = 4 stays exact.
        if (std::isfinite(L) && y <= L) {
            obs.push_back({-INF, L});
            nleft++;
        } else if (std::isfinite(R) && y >= R) {
            obs.push_back({R, INF});
            nright++;
        } else {
            obs.push_back({y, y});
        }
    }
    // With no exactly observed value in the sample the estimation is refused.
    if (nleft + nright == (int) obs.size()) {
        sikvo_errmsg_set("tobit: every observation is at a limit");
        return limdep::failed(m, ERR_INVALID_ARG);
    }
    // Results and errors come back through m, which is passed by reference, so errcode is checked
    // there and not on the returned copy.
    estimate(m, spec, rd, obs, dset, opt, true, prn);
    if (m.errcode) return m;
    limdep::set_model_scalar(&m, "llimit", std::isfinite(L) ? L : -INF);
    limdep::set_model_scalar(&m, "rlimit", std::isfinite(R) ? R : INF);
    limdep::set_model_scalar(&m, "n_left", nleft);
    limdep::set_model_scalar(&m, "n_right", nright);
    return m;
}

// Turns each pair of bounds into an interval, drops the rows that have neither, and hands the rest
// to the same estimate as tobit. The steps between must keep rd.obs, the rows of rd.X and obs
// aligned, since they are matched by position.
MODEL interval_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    const auto parts = limdep::list_parts(list);
    if (parts.size() != 1 || parts[0].size() < 3) {
        sikvo_errmsg_set("intreg: the lower and upper bound series and at least one regressor are needed");
        return limdep::failed(m, ERR_ARG_COUNT);
    }
    const int lov = parts[0][0], hiv = parts[0][1];
    const cens_spec spec{INTREG, "intreg", parts[0], {parts[0].begin() + 2, parts[0].end()}};
    // the bounds may be missing (an open end), so the sample is that of
    // the regressors; observations with both bounds missing are skipped
    models::reg_data rd;
    // The series numbers are checked first because the loop below indexes dset->Z with them
    // directly.
    int err = (lov <= 0 || hiv <= 0 || lov >= dset->v || hiv >= dset->v) ? ERR_UNKNOWN_SERIES : 0;
    if (err) sikvo_errmsg_set("intreg: the bounds must be series");
    // Series 0 takes the place of the dependent variable in this call, so missing bounds play no
    // part in choosing the rows.
    if (!err) err = models::gather_data(0, spec.xvars, 0, {}, dset, rd);
    if (err) return limdep::failed(m, err);
    std::vector<bounds> obs;
    std::vector<int> keep;
    int counts[4] = {0, 0, 0, 0};   // point, left-open, right-open, interval
    for (size_t i = 0; i < rd.obs.size(); i++) {
        const int t = rd.obs[i];
        double lo = dset->Z[lov][t], hi = dset->Z[hiv][t];
        if (std::isnan(lo) && std::isnan(hi)) {
            rd.incomplete.push_back(t);
            continue;
        }
        // One pair of bounds in the wrong order stops the whole estimation; t + 1 is shown because
        // t counts from zero.
        if (!std::isnan(lo) && !std::isnan(hi) && lo > hi) {
            sikvo_errmsg_sprintf("intreg: the lower bound is above the upper bound at observation %d", t + 1);
            return limdep::failed(m, ERR_INVALID_ARG);
        }
        // Tests for missing bounds come before the comparison, as NaN equals nothing. Bounds (NA,
        // 5) count as left-open, (2, NA) as right-open, (3, 3) as a point and (2, 5) as an
        // interval.
        counts[std::isnan(lo) ? 1 : std::isnan(hi) ? 2 : lo == hi ? 0 : 3]++;
        obs.push_back({std::isnan(lo) ? -INF : lo, std::isnan(hi) ? INF : hi});
        keep.push_back((int) i);
    }
    if (keep.size() < rd.obs.size()) {
        // Copying rd first carries its other fields over, including the observations just added to
        // incomplete; then obs and X are rebuilt from the rows in keep.
        models::reg_data sub = rd;
        sub.obs.clear();
        sub.X.resize((Eigen::Index) keep.size(), rd.X.cols());
        for (size_t j = 0; j < keep.size(); j++) {
            sub.obs.push_back(rd.obs[(size_t) keep[j]]);
            sub.X.row((Eigen::Index) j) = rd.X.row(keep[j]);
        }
        rd = sub;
    }
    rd.yvar = lov;
    // y still has the length from before rows were skipped, so it is resized and filled anew from
    // obs.
    rd.y.resize((Eigen::Index) obs.size());
    for (size_t i = 0; i < obs.size(); i++) {
        // the midpoint, or the finite end, stands for the mean of the dependent variable
        const bounds &b = obs[i];
        rd.y((Eigen::Index) i) = std::isfinite(b.lo) && std::isfinite(b.hi) ? 0.5 * (b.lo + b.hi)
                                 : std::isfinite(b.lo) ? b.lo : b.hi;
    }
    estimate(m, spec, rd, obs, dset, opt, false, prn);
    if (m.errcode) return m;
    sikvo_model_set_string_data(&m, "lovar", models::dupstr(models::series_name(dset, lov)));
    sikvo_model_set_string_data(&m, "hivar", models::dupstr(models::series_name(dset, hiv)));
    // The names must stay in the order of counts: point, left-open, right-open, interval.
    const char *keys[4] = {"n_point", "n_left", "n_right", "n_interval"};
    for (int j = 0; j < 4; j++) limdep::set_model_scalar(&m, keys[j], counts[j]);
    return m;
}
