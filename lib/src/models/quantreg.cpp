// Quantile regression and LAD: an exact fit by basis exchange (each step
// moves along the edge of steepest descent to the next vertex), with
// standard errors from the sparsity at the quantile.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ml_constraint.h"
#include "models_internal.h"
#include "sikvo/estimators.h"
#include "sikvo/stats.h"
#include "sikvo/cmd.h"

namespace {

double check_loss(double u, double tau) { return u >= 0 ? tau * u : (tau - 1.0) * u; }

// A vertex of the problem: k observations fitted exactly.
struct vertex {
    std::vector<int> basis;
    Eigen::VectorXd b;
    Eigen::MatrixXd Hinv;        // inverse of the basis rows of X
};

bool set_vertex(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, vertex &v)
{
    const int k = (int) X.cols();
    Eigen::MatrixXd H(k, k);
    Eigen::VectorXd yh(k);
    for (int j = 0; j < k; j++) {
        H.row(j) = X.row(v.basis[(size_t) j]);
        yh(j) = y(v.basis[(size_t) j]);
    }
    Eigen::FullPivLU<Eigen::MatrixXd> lu(H);
    if (!lu.isInvertible()) return false;
    v.Hinv = lu.inverse();
    v.b = v.Hinv * yh;
    return true;
}

// k linearly independent observations, those nearest the start fit first.
int first_vertex(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, const Eigen::VectorXd &b0,
                 vertex &v)
{
    const int n = (int) X.rows(), k = (int) X.cols();
    Eigen::VectorXd r = (y - X * b0).cwiseAbs();
    std::vector<int> idx((size_t) n);
    for (int i = 0; i < n; i++) idx[(size_t) i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&r](int a, int c) { return r(a) < r(c); });
    Eigen::MatrixXd rows(0, k);
    v.basis.clear();
    for (int i : idx) {
        if ((int) v.basis.size() == k) break;
        Eigen::MatrixXd next(rows.rows() + 1, k);
        next << rows, X.row(i);
        Eigen::FullPivLU<Eigen::MatrixXd> lu(next);
        lu.setThreshold(1e-10);
        if (lu.rank() == next.rows()) {
            rows = next;
            v.basis.push_back(i);
        }
    }
    if ((int) v.basis.size() < k || !set_vertex(X, y, v)) {
        sikvo_errmsg_set("The regressors are exactly collinear");
        return ERR_SINGULAR;
    }
    return 0;
}

struct edge {
    int leave = -1;              // position in the basis
    int enter = -1;              // observation
    double slope = 0;
};

// The best descent along the edges that free basis observation j.
edge try_edge(const Eigen::MatrixXd &X, const Eigen::VectorXd &r, const vertex &v,
              const std::vector<char> &in_basis, int j, double sign, double tau)
{
    const int n = (int) X.rows();
    const Eigen::VectorXd d = sign * v.Hinv.col(j);
    const Eigen::VectorXd a = X * d;
    double slope = sign > 0 ? 1.0 - tau : tau;
    std::vector<std::pair<double, double>> breaks;
    for (int i = 0; i < n; i++) {
        if (in_basis[(size_t) i] || a(i) == 0) continue;
        const double ri = r(i);
        if (ri == 0) {
            slope += std::max(-a(i) * tau, -a(i) * (tau - 1.0));
            continue;
        }
        slope -= a(i) * (ri > 0 ? tau : tau - 1.0);
        if (ri / a(i) > 0) breaks.push_back({ri / a(i), (double) i});
    }
    edge e;
    e.slope = slope;
    if (slope >= -1e-12) return e;
    std::sort(breaks.begin(), breaks.end());
    double s = slope;
    for (const auto &bk : breaks) {
        s += std::fabs(a((int) bk.second));
        if (s >= 0) {
            e.leave = j;
            e.enter = (int) bk.second;
            return e;
        }
    }
    e.slope = -INFINITY;         // unbounded: cannot happen with a full-rank X
    return e;
}

int descend(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, double tau, vertex &v)
{
    const int n = (int) X.rows(), k = (int) X.cols();
    for (int iter = 0; iter < 50 * (n + k); iter++) {
        std::vector<char> in_basis((size_t) n, 0);
        for (int i : v.basis) in_basis[(size_t) i] = 1;
        const Eigen::VectorXd r = y - X * v.b;
        edge best;
        for (int j = 0; j < k; j++) {
            for (double sign : {1.0, -1.0}) {
                edge e = try_edge(X, r, v, in_basis, j, sign, tau);
                if (e.leave >= 0 && e.slope < best.slope) best = e;
            }
        }
        if (best.leave < 0) return 0;
        const int old = v.basis[(size_t) best.leave];
        v.basis[(size_t) best.leave] = best.enter;
        if (!set_vertex(X, y, v)) {
            v.basis[(size_t) best.leave] = old;
            set_vertex(X, y, v);
            return 0;
        }
    }
    sikvo_errmsg_set("Quantile regression: no convergence");
    return E_GENERIC;
}

} // namespace

namespace models {

int rq_fit(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, double tau, Eigen::VectorXd &b)
{
    ls_fit start;
    int err = ls_solve(X, y, start);
    if (err) return err;
    if ((int) start.kept.size() < X.cols()) {
        sikvo_errmsg_set("The regressors are exactly collinear");
        return ERR_SINGULAR;
    }
    vertex v;
    err = first_vertex(X, y, start.b, v);
    if (!err) err = descend(X, y, tau, v);
    if (!err) b = v.b;
    return err;
}

} // namespace models

namespace {

// Hall-Sheather bandwidth at quantile tau for n observations (alpha .05).
double hs_bandwidth(double tau, int n)
{
    const double x0 = normal_cdf_inverse(tau), f0 = normal_pdf(x0);
    const double z = normal_cdf_inverse(0.975);
    return std::pow(n, -1.0 / 3) * std::pow(z, 2.0 / 3) * std::pow(1.5 * f0 * f0 / (2 * x0 * x0 + 1), 1.0 / 3);
}

// Sparsity 1/f(F^-1(tau)) of the errors: the slope of the ordered
// residuals near the quantile, fitted by LAD.
int sparsity(const Eigen::VectorXd &u, int k, double tau, double *s)
{
    const int n = (int) u.size();
    std::vector<double> au(u.data(), u.data() + n);
    int pz = 0;
    for (double x : au) pz += std::fabs(x) < 1e-9 * (1.0 + u.cwiseAbs().maxCoeff());
    const int h = std::max(k + 1, (int) std::ceil(n * hs_bandwidth(tau, n)));
    std::vector<double> byabs(au);
    std::stable_sort(byabs.begin(), byabs.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    const int lo = pz + 1, hi = std::min(h + pz + 1, n);
    if (hi - lo + 1 < 3) {
        sikvo_errmsg_set("Quantile regression: too few observations for the standard errors");
        return ERR_TOO_FEW_OBS;
    }
    std::vector<double> ord(byabs.begin() + (lo - 1), byabs.begin() + hi);
    std::sort(ord.begin(), ord.end());
    const int m = (int) ord.size();
    Eigen::MatrixXd Z(m, 2);
    Eigen::VectorXd w(m);
    for (int i = 0; i < m; i++) {
        Z(i, 0) = 1.0;
        Z(i, 1) = (double) (lo + i) / (n - k);
        w(i) = ord[(size_t) i];
    }
    Eigen::VectorXd c;
    int err = models::rq_fit(Z, w, 0.5, c);
    if (!err) *s = c(1);
    return err;
}

// The change of the fitted quantile at each observation between the fits
// at tau - h and tau + h (Hall-Sheather h), for local densities 2h/dy;
// what names the use in the error message.
int local_spread(const models::reg_data &rd, double tau, const char *what, double *h, Eigen::ArrayXd &dy)
{
    *h = hs_bandwidth(tau, (int) rd.y.size());
    if (tau - *h <= 0 || tau + *h >= 1) {
        sikvo_errmsg_sprintf("Quantile regression: tau = %g is too close to 0 or 1 for robust %s", tau, what);
        return ERR_INVALID_ARG;
    }
    Eigen::VectorXd hi, lo;
    int err = models::rq_fit(rd.X, rd.y, tau + *h, hi);
    if (!err) err = models::rq_fit(rd.X, rd.y, tau - *h, lo);
    if (!err) dy = (rd.X * (hi - lo)).array();
    return err;
}

// Sandwich covariance for errors whose density differs between
// observations: the local densities come from the fits at tau +- h.
int nid_vcv(const models::reg_data &rd, double tau, Eigen::MatrixXd &V)
{
    const Eigen::MatrixXd &X = rd.X;
    double h = 0;
    Eigen::ArrayXd dy;
    const int err = local_spread(rd, tau, "standard errors", &h, dy);
    if (err) return err;
    const Eigen::ArrayXd f = (2 * h / (dy - std::sqrt(DBL_EPSILON))).max(0.0);
    const Eigen::MatrixXd Xf = X.array().colwise() * f.sqrt();
    const Eigen::MatrixXd D = (Xf.transpose() * Xf).ldlt().solve(Eigen::MatrixXd::Identity(X.cols(), X.cols()));
    V = tau * (1 - tau) * D * (X.transpose() * X) * D;
    return V.allFinite() ? 0 : ERR_SINGULAR;
}

std::vector<double> parse_taus(const char *s, int *err)
{
    std::vector<double> taus;
    std::string t = s ? s : "";
    for (char &c : t) {
        if (c == '{' || c == '}' || c == ',' || c == ';') c = ' ';
    }
    const char *p = t.c_str();
    for (;;) {
        while (*p == ' ') p++;
        if (*p == '\0') break;
        char *end = nullptr;
        double x = strtod(p, &end);
        if (end == p || !(x > 0 && x < 1)) {
            sikvo_errmsg_sprintf("Invalid quantile \"%s\": a number between 0 and 1 is needed", p);
            *err = ERR_INVALID_ARG;
            return {};
        }
        taus.push_back(x);
        p = end;
    }
    if (taus.empty()) {
        sikvo_errmsg_set("quantreg: no quantile was given");
        *err = ERR_ARG_COUNT;
    }
    return taus;
}

int check_list(const int *list)
{
    if (list == nullptr || list[0] < 2) {
        sikvo_errmsg_set("A dependent variable and at least one regressor are needed");
        return ERR_ARG_COUNT;
    }
    return 0;
}

// The denominators of the rank-score statistics: the residual sums of
// squares of each regressor on the others, weighted by the local densities
// when the errors are not taken to be iid.
int rank_test_scales(const models::reg_data &rd, double tau, bool iid, Eigen::VectorXd &qn)
{
    const Eigen::MatrixXd &X = rd.X;
    const int k = (int) X.cols();
    qn.resize(k);
    if (iid) {
        qn = (X.transpose() * X).inverse().diagonal().cwiseInverse();
        return 0;
    }
    double h = 0;
    Eigen::ArrayXd dy;
    const int err = local_spread(rd, tau, "intervals", &h, dy);
    if (err) return err;
    const double eps = std::pow(DBL_EPSILON, 2.0 / 3);
    const Eigen::ArrayXd f = (2 * h / (dy - eps)).max(eps);
    for (int j = 0; j < k; j++) {
        Eigen::MatrixXd X1(X.rows(), k - 1);
        X1 << X.leftCols(j), X.rightCols(k - 1 - j);
        const Eigen::ArrayXd sw = f.sqrt();
        const Eigen::MatrixXd W1 = X1.array().colwise() * sw;
        const Eigen::VectorXd wx = X.col(j).array() * sw;
        const Eigen::VectorXd g = W1.colPivHouseholderQr().solve(wx);
        qn(j) = (X.col(j) - X1 * g).squaredNorm();
    }
    return 0;
}

// The confidence level of --intervals, 0.9 by default.
int interval_level(double *level)
{
    int err = 0;
    const double x = get_optval_double(QUANTREG, OPT_I, &err);
    *level = (err || x == 0 || std::isnan(x)) ? 0.9 : x;
    if (!(*level > 0 && *level < 1)) {
        sikvo_errmsg_sprintf("quantreg --intervals: the confidence level must be between 0 and 1, not %g", x);
        return ERR_INVALID_ARG;
    }
    return 0;
}

// Estimates at one tau: coefficients and either standard errors (in se)
// or interval bounds (in lo, hi).
struct rq_estimate {
    Eigen::VectorXd b, lo, hi;
    Eigen::MatrixXd V;
};

int rq_at(const models::reg_data &rd, double tau, sikvo_opt opt, double level, rq_estimate &e)
{
    int err = models::rq_fit(rd.X, rd.y, tau, e.b);
    if (err) return err;
    const int k = (int) e.b.size();
    if (opt & OPT_R) {
        err = nid_vcv(rd, tau, e.V);
    } else {
        double s = NAN;
        err = sparsity(rd.y - rd.X * e.b, k, tau, &s);
        e.V = s * s * tau * (1.0 - tau) * (rd.X.transpose() * rd.X).inverse();
    }
    if (err) return err;
    if (opt & OPT_I) {
        Eigen::VectorXd qn;
        Eigen::MatrixXd ci;
        err = rank_test_scales(rd, tau, !(opt & OPT_R), qn);
        if (!err) err = models::rq_rank_intervals(rd.X, rd.y, tau, e.b, qn, level, ci);
        if (err) return err;
        e.lo = ci.col(0);
        e.hi = ci.col(1);
    }
    return 0;
}

// The estimate under restrictions R b = q being imposed: the quantile
// regression of y - X b0 on X N, whose free coefficients t give
// b = b0 + N t with covariance N V_t N' by the model's own method.
int restricted_rq_at(const models::linear_constraint &c, const models::reg_data &rd, double tau, sikvo_opt opt,
                     double level, rq_estimate &e)
{
    models::reg_data free = rd;
    free.X = rd.X * c.N;
    free.y = rd.y - rd.X * c.b0;
    rq_estimate t;
    int err = rq_at(free, tau, opt, level, t);
    if (err) return err;
    e.b = c.full(t.b);
    e.V = c.full_covariance(t.V);
    return 0;
}

// Fills the model: coefficients, residuals, fit statistics and errors.
int fill_rq(MODEL *m, models::reg_data &rd, const dataset_record *dset, double tau, int ci, sikvo_opt opt,
            double level)
{
    rq_estimate e;
    const models::linear_constraint *c = models::active_constraint(rd.X.cols());
    int err = c != nullptr ? restricted_rq_at(*c, rd, tau, opt, level, e) : rq_at(rd, tau, opt, level, e);
    if (err) return err;
    const Eigen::VectorXd &b = e.b;
    // least squares fills the common fields; the estimates are then ours
    err = models::lsq_on_data(m, rd, dset, OLS, OPT_NONE);
    if (err) return err;
    const int n = (int) rd.y.size(), k = (int) b.size();
    const Eigen::VectorXd u = rd.y - rd.X * b;
    for (int i = 0; i < k; i++) m->coeff[i] = b(i);
    models::fill_series(m->uhat, dset->n, rd, u);
    models::fill_series(m->yhat, dset->n, rd, rd.y - u);
    models::set_fit_stats(m, rd, u, u.squaredNorm());
    m->tau = tau;
    m->ladsum = 0;
    for (int i = 0; i < n; i++) m->ladsum += check_loss(u(i), tau);
    if (ci == LAD) m->ladsum = u.cwiseAbs().sum();
    m->rsq = m->adjrsq = m->fstt = NAN;
    const double sig = m->ladsum / n;
    m->lnL = ci == LAD ? -n * (1.0 + std::log(2.0 * sig)) : NAN;
    models::set_info_criteria(m);
    models::set_vcv(m, e.V);
    m->ci = ci;
    if (opt & OPT_I) {
        sikvo_matrix *cm = sikvo_matrix_alloc(k, 2);
        if (cm == nullptr) return ERR_NO_MEMORY;
        Eigen::Map<Eigen::MatrixXd>(cm->val, k, 2) << e.lo, e.hi;
        sikvo_model_set_matrix_data(m, "coeff_intervals", cm);
        sikvo_matrix *lv = sikvo_matrix_alloc(1, 1);
        if (lv == nullptr) return ERR_NO_MEMORY;
        lv->val[0] = level;
        sikvo_model_set_matrix_data(m, "rq_level", lv);
    }
    return 0;
}

// The estimates at every tau: "rq_tauvec" (the taus, a column) and
// "rq_sequence", one row per coefficient and tau (coefficient by
// coefficient, tau running fastest), columns coefficient and std. error,
// or coefficient, lower and upper bound with --intervals.
int fill_sequence(MODEL *m, const models::reg_data &rd, const std::vector<double> &taus, sikvo_opt opt,
                  double level)
{
    const int nt = (int) taus.size(), k = (int) rd.X.cols(), nc = (opt & OPT_I) ? 3 : 2;
    sikvo_matrix *tv = sikvo_matrix_alloc(nt, 1);
    sikvo_matrix *seq = sikvo_matrix_alloc(k * nt, nc);
    if (tv == nullptr || seq == nullptr) {
        sikvo_matrix_free(tv);
        sikvo_matrix_free(seq);
        return ERR_NO_MEMORY;
    }
    Eigen::Map<Eigen::MatrixXd> S(seq->val, k * nt, nc);
    for (int t = 0; t < nt; t++) {
        rq_estimate e;
        const int err = rq_at(rd, taus[(size_t) t], opt, level, e);
        if (err) {
            sikvo_matrix_free(tv);
            sikvo_matrix_free(seq);
            return err;
        }
        tv->val[t] = taus[(size_t) t];
        for (int j = 0; j < k; j++) {
            S(j * nt + t, 0) = e.b(j);
            if (nc == 2) {
                S(j * nt + t, 1) = std::sqrt(e.V(j, j));
            } else {
                S(j * nt + t, 1) = e.lo(j);
                S(j * nt + t, 2) = e.hi(j);
            }
        }
    }
    sikvo_model_set_matrix_data(m, "rq_tauvec", tv);
    sikvo_model_set_matrix_data(m, "rq_sequence", seq);
    return 0;
}

MODEL rq_model(const int *list, dataset_record *dset, const std::vector<double> &taus, int ci, sikvo_opt opt)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    m.errcode = check_list(list);
    if (m.errcode) return m;
    double level = 0.9;
    if (opt & OPT_I) m.errcode = interval_level(&level);
    if (m.errcode) return m;
    std::vector<int> x;
    for (int i = 2; i <= list[0] && list[i] != LISTSEP; i++) x.push_back(list[i]);
    models::reg_data rd;
    int err = models::gather_data(list[1], x, 0, {}, dset, rd);
    if (!err) err = fill_rq(&m, rd, dset, taus[0], ci, opt, level);
    if (!err && taus.size() > 1) err = fill_sequence(&m, rd, taus, opt, level);
    if (err) {
        clear_model(&m);
        m.errcode = err;
    }
    m.opt = opt;
    return m;
}

} // namespace

MODEL lad_model(const int *list, dataset_record *dset, sikvo_opt opt)
{
    return rq_model(list, dset, {0.5}, LAD, opt & ~OPT_I);
}

MODEL quantreg_driver(const char *taus, const int *list, dataset_record *dset, sikvo_opt opt, PRN *)
{
    int err = 0;
    std::vector<double> t = parse_taus(taus, &err);
    if (err) {
        MODEL m;
        sikvo_model_init(&m, dset);
        m.errcode = err;
        return m;
    }
    return rq_model(list, dset, t, QUANTREG, opt);
}
