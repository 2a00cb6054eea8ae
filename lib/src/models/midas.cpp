// MIDAS regression: a low-frequency dependent variable on low-frequency
// regressors and terms of high-frequency lags. A term "mds(list, from, to,
// type[, k])" takes the lags from..to of the high-frequency variable held
// by a MIDAS list (its members run from the last sub-period of each
// period back to the first). Lag 0 is the last sub-period of the current
// period, lag 1 the one before it, lag m the last sub-period of the
// previous period. Types: 0 unrestricted (a coefficient per lag),
// 1 normalized exponential Almon (slope and k parameters), 2 normalized
// beta with a zero last lag (slope and 2), 3 normalized beta with a
// non-zero last lag (slope and 3), 4 Almon polynomial (k parameters, no
// slope). With --clamp-beta the first beta parameter is fixed at 1.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <Eigen/Dense>

#include "ml_constraint.h"
#include "models_internal.h"
#include "sikvo/bundle.h"
#include "sikvo/estimators.h"
#include "sikvo/forecast.h"
#include "sikvo/genr.h"
#include "sikvo/strutils.h"

namespace {

enum { U_MIDAS, NEALMON, BETA0, BETAN, ALMONP };

struct hf_term {
    std::string name;
    std::vector<int> members;    // last sub-period first
    int from = 0, to = 0, type = 0, k = 0;
    Eigen::MatrixXd X;           // rows x lags from..to
    int nlags() const { return to - from + 1; }
    bool linear() const { return type == U_MIDAS || type == ALMONP; }
    int nparams(bool clamp) const
    {
        switch (type) {
        case U_MIDAS: return nlags();
        case ALMONP: return k;
        case NEALMON: return 1 + k;
        case BETA0: return clamp ? 2 : 3;
        default: return clamp ? 3 : 4;
        }
    }
};

int fail(const std::string &msg, int err = ERR_INVALID_ARG)
{
    sikvo_errmsg_set(msg.c_str());
    return err;
}

std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

int read_int(const std::string &s, int *v)
{
    char *end = nullptr;
    long x = strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || *end != '\0') return fail("mds: invalid integer '" + s + "'");
    *v = (int) x;
    return 0;
}

int parse_term(const std::string &args, const dataset_record *dset, hf_term &t)
{
    std::vector<std::string> a;
    size_t p = 0;
    for (size_t c; (c = args.find(',', p)) != std::string::npos; p = c + 1) a.push_back(trim(args.substr(p, c - p)));
    a.push_back(trim(args.substr(p)));
    if (a.size() < 4 || a.size() > 5) return fail("mds: expected 4 or 5 arguments");
    t.name = a[0];
    const int *list = get_list_by_name(a[0].c_str());
    if (list == nullptr || list[0] < 2 || !sikvo_is_midas_list(list, dset)) {
        return fail("mds: '" + a[0] + "' is not a MIDAS list");
    }
    t.members.assign(list + 1, list + 1 + list[0]);
    int err = read_int(a[1], &t.from);
    if (!err) err = read_int(a[2], &t.to);
    if (!err) err = read_int(a[3], &t.type);
    if (err) return err;
    if (t.to < t.from) return fail("mds: the last lag is below the first");
    if (t.type < U_MIDAS || t.type > ALMONP) return fail("mds: invalid type " + a[3]);
    t.k = t.type == BETA0 ? 2 : t.type == BETAN ? 3 : 0;
    if (t.type == NEALMON || t.type == ALMONP) {
        if (a.size() < 5 || a[4] == "null") return fail("mds: the number of parameters is needed");
        if ((err = read_int(a[4], &t.k)) != 0) return err;
        if (t.k < 1 || t.k > t.nlags()) return fail("mds: invalid number of parameters");
    }
    return 0;
}

int parse_terms(const char *text, const dataset_record *dset, std::vector<hf_term> &terms)
{
    std::string s = text != nullptr ? text : "";
    size_t p = 0;
    while ((p = s.find_first_not_of(" \t", p)) != std::string::npos) {
        if (s.compare(p, 4, "mds(") != 0) return fail("midasreg: expected a term mds(...)");
        size_t close = s.find(')', p);
        if (close == std::string::npos) return fail("midasreg: unmatched '(' in a term");
        hf_term t;
        int err = parse_term(s.substr(p + 4, close - p - 4), dset, t);
        if (err) return err;
        terms.push_back(t);
        p = close + 1;
    }
    if (terms.empty()) return fail("midasreg: no high-frequency terms were given");
    return 0;
}

// The high-frequency value at lag L of period t, or NaN.
double hf_value(const hf_term &t, const dataset_record *dset, int row, int L)
{
    const int m = (int) t.members.size();
    int back = L >= 0 ? L / m : -((-L + m - 1) / m);
    int j = L - back * m;
    int s = row - back;
    if (s < 0 || s >= dset->n) return NAN;
    return dset->Z[t.members[(size_t) j]][s];
}

bool row_complete(const std::vector<hf_term> &terms, const dataset_record *dset, int t)
{
    for (const hf_term &h : terms) {
        for (int L = h.from; L <= h.to; L++) {
            if (!std::isfinite(hf_value(h, dset, t, L))) return false;
        }
    }
    return true;
}

// The weights of a parameterized term over its lags.
Eigen::VectorXd weights(const hf_term &h, const Eigen::VectorXd &theta, bool clamp)
{
    const int K = h.nlags();
    Eigen::VectorXd w(K);
    if (h.type == NEALMON) {
        for (int i = 0; i < K; i++) {
            double z = 0, pw = 1;
            for (int j = 0; j < theta.size(); j++) z += theta(j) * (pw *= (i + 1));
            w(i) = z;
        }
        w = (w.array() - w.maxCoeff()).exp();
        return w / w.sum();
    }
    if (h.type == ALMONP) {
        for (int i = 0; i < K; i++) {
            double z = 0, pw = 1;
            for (int j = 0; j < theta.size(); j++, pw *= (i + 1)) z += theta(j) * pw;
            w(i) = z;
        }
        return w;
    }
    // beta: on a grid of K points of [0, 1] kept off the ends
    const double a = clamp ? 1.0 : theta(0), b = clamp ? theta(0) : theta(1);
    for (int i = 0; i < K; i++) {
        double x = K > 1 ? (double) i / (K - 1) : 0.0;
        x = DBL_EPSILON + (1 - 2 * DBL_EPSILON) * x;
        w(i) = std::pow(x, a - 1) * std::pow(1 - x, b - 1);
    }
    double s = w.sum();
    w /= s;
    if (h.type == BETAN) {
        w.array() += theta(clamp ? 1 : 2);
        w /= w.sum();
    }
    return w;
}

struct midas_problem {
    Eigen::VectorXd y;
    Eigen::MatrixXd X;             // low-frequency regressors
    std::vector<hf_term> terms;
    bool clamp = false;

    // Fitted values at the parameters p (X's coefficients first).
    Eigen::VectorXd fitted(const Eigen::VectorXd &p) const
    {
        Eigen::VectorXd f = X * p.head(X.cols());
        Eigen::Index at = X.cols();
        for (const hf_term &h : terms) {
            const int np = h.nparams(clamp);
            if (h.type == U_MIDAS) {
                f += h.X * p.segment(at, np);
            } else if (h.type == ALMONP) {
                f += h.X * weights(h, p.segment(at, np), clamp);
            } else {
                f += p(at) * (h.X * weights(h, p.segment(at + 1, np - 1), clamp));
            }
            at += np;
        }
        return f;
    }
    Eigen::MatrixXd jacobian(const Eigen::VectorXd &p) const
    {
        Eigen::MatrixXd J(y.size(), p.size());
        for (Eigen::Index j = 0; j < p.size(); j++) {
            double h = 1e-6 * std::max(1.0, std::fabs(p(j)));
            Eigen::VectorXd a = p, b = p;
            a(j) += h;
            b(j) -= h;
            J.col(j) = (fitted(a) - fitted(b)) / (2 * h);
        }
        return J;
    }
};

// The regressors of the least squares that starts the search: X, then a
// column per parameter of a linear term and the mean of the lags of any
// other (its weights flat). Where all terms are linear, the fit is this
// regression.
Eigen::MatrixXd start_design(const midas_problem &pr)
{
    Eigen::MatrixXd Z = pr.X;
    for (const hf_term &h : pr.terms) {
        const int np = h.nparams(pr.clamp);
        Eigen::MatrixXd cols;
        if (h.type == U_MIDAS) {
            cols = h.X;
        } else if (h.type == ALMONP) {
            cols.resize(h.X.rows(), np);
            for (int j = 0; j < np; j++) {
                Eigen::VectorXd e = Eigen::VectorXd::Zero(np);
                e(j) = 1;
                cols.col(j) = h.X * weights(h, e, pr.clamp);
            }
        } else {
            cols = h.X.rowwise().mean();
        }
        Eigen::MatrixXd Zn(Z.rows(), Z.cols() + cols.cols());
        Zn << Z, cols;
        Z = Zn;
    }
    return Z;
}

// Starting values: flat weights, then least squares on the aggregates.
Eigen::VectorXd start_values(const midas_problem &pr)
{
    Eigen::VectorXd b = start_design(pr).colPivHouseholderQr().solve(pr.y);
    Eigen::VectorXd p(pr.X.cols() + [&] {
        Eigen::Index n = 0;
        for (const hf_term &h : pr.terms) n += h.nparams(pr.clamp);
        return n;
    }());
    Eigen::Index at = 0, bat = 0;
    p.head(pr.X.cols()) = b.head(pr.X.cols());
    at = bat = pr.X.cols();
    for (const hf_term &h : pr.terms) {
        const int np = h.nparams(pr.clamp);
        if (h.linear()) {
            p.segment(at, np) = b.segment(bat, np);
            bat += np;
        } else {
            p(at) = b(bat++);
            Eigen::VectorXd th = Eigen::VectorXd::Zero(np - 1);
            if (h.type == BETA0 || h.type == BETAN) {
                th.head(pr.clamp ? 1 : 2).setOnes();
            }
            p.segment(at + 1, np - 1) = th;
        }
        at += np;
    }
    return p;
}

double ssr_at(const midas_problem &pr, const Eigen::VectorXd &p)
{
    double s = (pr.y - pr.fitted(p)).squaredNorm();
    return std::isfinite(s) ? s : INFINITY;
}

// The parameters of a fit as the search sees them: all of them, or under
// linear restrictions the free part t of p = b0 + N t.
struct search_space {
    const midas_problem &pr;
    const models::linear_constraint *c;

    Eigen::VectorXd full(const Eigen::VectorXd &t) const { return c != nullptr ? c->full(t) : t; }
    Eigen::VectorXd free(const Eigen::VectorXd &p) const { return c != nullptr ? c->free_part(p) : p; }
    double ssr(const Eigen::VectorXd &t) const { return ssr_at(pr, full(t)); }
    Eigen::VectorXd fitted(const Eigen::VectorXd &t) const { return pr.fitted(full(t)); }
    // the Jacobian of the fitted values in t (p is affine in t)
    Eigen::MatrixXd jacobian(const Eigen::VectorXd &t) const
    {
        const Eigen::MatrixXd J = pr.jacobian(full(t));
        return c != nullptr ? Eigen::MatrixXd(J * c->N) : J;
    }
};

// The free part t of the restricted least squares of a model whose terms
// are all linear.
int restricted_linear_fit(const midas_problem &pr, const models::linear_constraint &c, Eigen::VectorXd &t)
{
    models::ls_fit fit;
    int err = models::restricted_ls_fit(c, start_design(pr), pr.y, fit);
    if (!err) t = c.free_part(fit.b);
    return err;
}

// Levenberg-Marquardt on the sum of squared residuals, over t. The first
// steps are damped: from flat weights a nearly Gauss-Newton step can leap
// to weights all on one lag, where the weights' parameters no longer move
// the fit and the search stops short of the minimum.
int levenberg(const search_space &sp, Eigen::VectorXd &t, int *iters)
{
    double ssr = sp.ssr(t), lambda = 1.0;
    for (*iters = 0; *iters < 1000; (*iters)++) {
        const Eigen::MatrixXd J = sp.jacobian(t);
        const Eigen::VectorXd u = sp.pr.y - sp.fitted(t);
        const Eigen::MatrixXd A = J.transpose() * J;
        const Eigen::VectorXd g = J.transpose() * u;
        bool moved = false;
        double before = ssr;
        for (; lambda < 1e16; lambda *= 10) {
            Eigen::MatrixXd Al = A;
            for (Eigen::Index i = 0; i < A.rows(); i++) Al(i, i) += lambda * (A(i, i) > 0 ? A(i, i) : 1.0);
            Eigen::VectorXd trial = t + Al.ldlt().solve(g);
            double s = sp.ssr(trial);
            if (s < ssr) {
                t = trial;
                ssr = s;
                lambda = std::max(lambda / 10, 1e-12);
                moved = true;
                break;
            }
        }
        if (!moved || (before - ssr) <= 1e-15 * (1 + before)) return 0;
    }
    return fail("midasreg: the iterations did not converge", E_GENERIC);
}

std::vector<std::string> param_names(const midas_problem &pr, const dataset_record *dset,
                                     const std::vector<int> &xvars)
{
    std::vector<std::string> names;
    for (int v : xvars) names.push_back(models::series_name(dset, v));
    for (const hf_term &h : pr.terms) {
        const int np = h.nparams(pr.clamp);
        if (h.type == U_MIDAS) {
            for (int L = h.from; L <= h.to; L++) names.push_back(h.name + "_" + std::to_string(L));
        } else if (h.type == ALMONP) {
            for (int j = 0; j < np; j++) names.push_back(h.name + "_a" + std::to_string(j));
        } else {
            names.push_back("HF_slope");
            for (int j = 1; j < np; j++) names.push_back(h.name + "_p" + std::to_string(j));
        }
    }
    return names;
}

// The coefficient on each lag of a term, from the term's parameters.
Eigen::VectorXd lag_coeffs(const hf_term &h, const Eigen::VectorXd &seg, bool clamp)
{
    if (h.type == U_MIDAS) return seg;
    if (h.type == ALMONP) return weights(h, seg, clamp);
    return seg(0) * weights(h, seg.tail(seg.size() - 1), clamp);
}

void destroy_array(void *p) { sikvo_array_destroy(static_cast<sikvo_array *>(p)); }
void *copy_array(const void *p)
{
    int err = 0;
    return sikvo_array_copy(static_cast<const sikvo_array *>(p), &err);
}

// "midas_info": one bundle per term with its list, lags, type and number
// of parameters, which revising the model starts from.
int set_term_info(MODEL *m, const std::vector<hf_term> &terms)
{
    int err = 0;
    sikvo_array *a = sikvo_array_new(TYPE_BUNDLES, 0, &err);
    if (a == nullptr) return err ? err : ERR_NO_MEMORY;
    for (size_t i = 0; !err && i < terms.size(); i++) {
        const hf_term &h = terms[i];
        sikvo_bundle *b = sikvo_bundle_new();
        if (b == nullptr) {
            err = ERR_NO_MEMORY;
            break;
        }
        err = sikvo_bundle_set_string(b, "lname", h.name.c_str());
        if (!err) err = sikvo_bundle_set_int(b, "minlag", h.from);
        if (!err) err = sikvo_bundle_set_int(b, "maxlag", h.to);
        if (!err) err = sikvo_bundle_set_int(b, "type", h.type);
        if (!err) err = sikvo_bundle_set_int(b, "nparm", h.k);
        if (!err) err = sikvo_array_set_data(a, (int) i, b);
        sikvo_bundle_destroy(b);
    }
    if (err) {
        sikvo_array_destroy(a);
        return err;
    }
    return models::set_copyable_data(m, "midas_info", a, destroy_array, copy_array);
}

// "midas_coeffs": the coefficient of each term on each high-frequency lag
// (a column per term, missing outside its lags), the lag last.
int set_lag_coeffs(MODEL *m, const midas_problem &pr, const Eigen::VectorXd &p)
{
    int lo = pr.terms[0].from, hi = pr.terms[0].to;
    for (const hf_term &h : pr.terms) {
        lo = std::min(lo, h.from);
        hi = std::max(hi, h.to);
    }
    const int nt = (int) pr.terms.size(), rows = hi - lo + 1;
    sikvo_matrix *c = sikvo_matrix_alloc(rows, nt + 1);
    if (c == nullptr) return ERR_NO_MEMORY;
    char **names = (char **) calloc((size_t) nt + 1, sizeof(char *));
    Eigen::Index at = pr.X.cols();
    for (int j = 0; j < nt; j++) {
        const hf_term &h = pr.terms[(size_t) j];
        const int np = h.nparams(pr.clamp);
        const Eigen::VectorXd b = lag_coeffs(h, p.segment(at, np), pr.clamp);
        for (int r = 0; r < rows; r++) {
            const int L = lo + r;
            sikvo_matrix_set(c, r, j, L >= h.from && L <= h.to ? b(L - h.from) : NAN);
        }
        if (names != nullptr) names[j] = sikvo_strdup(h.name.c_str());
        at += np;
    }
    for (int r = 0; r < rows; r++) sikvo_matrix_set(c, r, nt, lo + r);
    if (names != nullptr) {
        names[nt] = sikvo_strdup("lag");
        sikvo_matrix_set_colnames(c, names);
    }
    return sikvo_model_set_matrix_data(m, "midas_coeffs", c);
}

int estimate(const int *list, const char *text, dataset_record *dset, sikvo_opt opt, MODEL *m)
{
    if (list == nullptr || list[0] < 1) return fail("midasreg: a dependent variable is needed");
    midas_problem pr;
    pr.clamp = (opt & OPT_C) != 0;
    int err = parse_terms(text, dset, pr.terms);
    if (err) return err;
    const int yv = list[1];
    std::vector<int> xvars(list + 2, list + 1 + list[0]);
    int t1 = dset->t1, t2 = dset->t2;
    auto ok = [&](int t) {
        if (!std::isfinite(dset->Z[yv][t])) return false;
        for (int v : xvars) if (!std::isfinite(dset->Z[v][t])) return false;
        return row_complete(pr.terms, dset, t);
    };
    while (t1 <= t2 && !ok(t1)) t1++;
    while (t2 >= t1 && !ok(t2)) t2--;
    // a regression on the complete observations, unless a lag of y ties
    // each one to the one before
    const bool consecutive = models::has_lag_of(dset, yv, xvars);
    models::reg_data rd;
    rd.t1 = t1;
    rd.t2 = t2;
    for (int t = t1; t <= t2; t++) {
        if (ok(t)) rd.obs.push_back(t);
        else if (consecutive) return models::refuse_hole(dset, -1, t);
        else rd.incomplete.push_back(t);
    }
    const int n = (int) rd.obs.size();
    pr.y.resize(n);
    pr.X.resize(n, (Eigen::Index) xvars.size());
    for (int i = 0; i < n; i++) {
        const int t = rd.obs[(size_t) i];
        pr.y(i) = dset->Z[yv][t];
        for (size_t j = 0; j < xvars.size(); j++) pr.X(i, (Eigen::Index) j) = dset->Z[xvars[j]][t];
    }
    int k = (int) xvars.size();
    for (hf_term &h : pr.terms) {
        h.X.resize(n, h.nlags());
        for (int i = 0; i < n; i++) {
            for (int L = h.from; L <= h.to; L++) h.X(i, L - h.from) = hf_value(h, dset, rd.obs[(size_t) i], L);
        }
        k += h.nparams(pr.clamp);
    }
    if (n <= k) return fail("midasreg: too few observations", ERR_TOO_FEW_OBS);
    // under restrictions R p = q the search runs over the free part of p,
    // from the unrestricted start brought onto them (the fit is then
    // nonlinear in general, and least squares on a linear one)
    const search_space space{pr, models::active_constraint(k)};
    Eigen::VectorXd t = space.free(start_values(pr));
    int iters = 0;
    bool nonlinear = std::any_of(pr.terms.begin(), pr.terms.end(), [](const hf_term &h) { return !h.linear(); });
    if (nonlinear) err = levenberg(space, t, &iters);
    else if (space.c != nullptr) err = restricted_linear_fit(pr, *space.c, t);
    if (err) return err;
    const Eigen::VectorXd p = space.full(t);
    const Eigen::VectorXd u = pr.y - pr.fitted(p);
    const double ssr = u.squaredNorm();
    // the covariance of the least-squares problem linearized at the
    // estimate, in the free parameters
    const Eigen::MatrixXd J = space.jacobian(t);
    const Eigen::Index kf = J.cols();
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> rank_of(J);
    rank_of.setThreshold(1e-9);
    if (rank_of.rank() < kf) {
        return fail(space.c != nullptr ? "midasreg: the parameters are not identified under the restrictions (some "
                                         "no longer change the fit)"
                                       : "midasreg: the parameters are not identified at the estimates: some "
                                         "do not change the fit (collinear regressors or lags, or a term's "
                                         "weights all on one lag)",
                    ERR_SINGULAR);
    }
    const Eigen::MatrixXd JtJi = (J.transpose() * J).ldlt().solve(Eigen::MatrixXd::Identity(kf, kf));
    Eigen::MatrixXd V = (ssr / (double) (n - kf)) * JtJi;
    if (opt & OPT_R) {
        m->robust = models::robust_kind_for(dset);
        m->hac_lag = m->robust == ROBUST_HAC ? models::hac_bandwidth(n) : 0;
        V = models::robust_vcv(m->robust, J, u, JtJi, m->hac_lag);
    }
    if (space.c != nullptr) V = space.c->full_covariance(V);

    m->ci = MIDASREG;
    m->opt = opt;
    models::set_model_sample(m, rd, dset);
    m->nobs = n;
    m->full_n = dset->n;
    m->ncoeff = k;
    m->dfn = k - 1;
    m->dfd = n - k;
    m->iters = iters;
    m->ifc = std::find(xvars.begin(), xvars.end(), 0) != xvars.end();
    m->list = sikvo_list_copy(list);
    m->coeff = (double *) malloc(sizeof(double) * (size_t) k);
    m->uhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    m->yhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    if (m->list == nullptr || m->coeff == nullptr || m->uhat == nullptr || m->yhat == nullptr) return ERR_NO_MEMORY;
    for (int i = 0; i < k; i++) m->coeff[i] = p(i);
    models::set_param_names(m, param_names(pr, dset, xvars));
    models::set_vcv(m, V);
    models::fill_series(m->uhat, dset->n, rd, u);
    models::fill_series(m->yhat, dset->n, rd, pr.y - u);
    rd.y = pr.y;
    models::set_fit_stats(m, rd, u, ssr);
    const double tss = (pr.y.array() - pr.y.mean()).square().sum();
    m->tss = tss;
    m->rsq = 1.0 - ssr / tss;
    m->adjrsq = 1.0 - (1.0 - m->rsq) * (n - 1) / (double) (n - k);
    m->fstt = m->chisq = NAN;
    m->lnL = -0.5 * n * (1.0 + std::log(2 * M_PI) + std::log(ssr / n));
    models::set_info_criteria(m);
    m->depvar = models::dupstr(models::series_name(dset, yv));
    err = set_term_info(m, pr.terms);
    return err ? err : set_lag_coeffs(m, pr, p);
}

} // namespace

namespace models {

namespace {

// The terms of a model as its "midas_info" keeps them: name, lags, type
// and number of parameters (the lists' members are not read).
std::vector<hf_term> model_terms(const MODEL *pmod)
{
    const auto *info = static_cast<const sikvo_array *>(sikvo_model_get_data(pmod, "midas_info"));
    const int nt = info != nullptr ? sikvo_array_get_length(info) : 0;
    std::vector<hf_term> terms((size_t) nt);
    for (int j = 0; j < nt; j++) {
        const auto *b = static_cast<const sikvo_bundle *>(sikvo_array_get_data(info, j));
        int err = 0;
        hf_term &h = terms[(size_t) j];
        h.name = sikvo_bundle_get_string(b, "lname", &err);
        h.from = sikvo_bundle_get_int(b, "minlag", &err);
        h.to = sikvo_bundle_get_int(b, "maxlag", &err);
        h.type = sikvo_bundle_get_int(b, "type", &err);
        h.k = sikvo_bundle_get_int(b, "nparm", &err);
    }
    return terms;
}

} // namespace

std::string midas_terms_text(const MODEL *pmod)
{
    std::string s;
    for (const hf_term &h : model_terms(pmod)) {
        s += (s.empty() ? "" : " ") + std::string("mds(") + h.name + "," + std::to_string(h.from) + "," +
             std::to_string(h.to) + "," + std::to_string(h.type) + "," + std::to_string(h.k) + ")";
    }
    return s;
}

std::string midas_term_holding(const MODEL *pmod, int v)
{
    for (const hf_term &h : model_terms(pmod)) {
        const int *list = get_list_by_name(h.name.c_str());
        for (int i = 1; list != nullptr && i <= list[0]; i++) {
            if (list[i] == v) return h.name;
        }
    }
    return "";
}

// The forecast at t: the low-frequency regressors times their
// coefficients plus, for each term, its coefficient at each lag times
// the high-frequency value there (the lists the terms name, as now).
int midas_forecast(const MODEL *pmod, const dataset_record *dset, FITRESID_ *fr)
{
    const auto *c = static_cast<const sikvo_matrix *>(sikvo_model_get_data(pmod, "midas_coeffs"));
    std::vector<hf_term> terms = model_terms(pmod);
    const int nt = (int) terms.size();
    if (nt == 0 || c == nullptr || c->cols != nt + 1) return fail("fcast: the model has no high-frequency terms");
    const int lo = (int) sikvo_matrix_get(c, 0, nt);
    for (hf_term &h : terms) {
        const int *list = get_list_by_name(h.name.c_str());
        if (list == nullptr || list[0] < 2 || !sikvo_is_midas_list(list, dset)) {
            return fail("fcast: '" + h.name + "' is no longer a MIDAS list");
        }
        h.members.assign(list + 1, list + 1 + list[0]);
    }
    const std::vector<int> x = model_xvars(pmod);
    for (int t = fr->t0; t <= fr->t2; t++) {
        double f = 0;
        for (size_t i = 0; i < x.size(); i++) f += pmod->coeff[i] * dset->Z[x[i]][t];
        for (int j = 0; j < nt; j++) {
            const hf_term &h = terms[(size_t) j];
            for (int L = h.from; L <= h.to; L++) f += sikvo_matrix_get(c, L - lo, j) * hf_value(h, dset, t, L);
        }
        fr->fitted[t] = std::isfinite(f) ? f : NAN;
        fr->resid[t] = fr->actual[t] - fr->fitted[t];
    }
    return 0;
}

} // namespace models

int midas_weighted_series(const int *list, int minlag, int maxlag, int type, const double *theta,
                          int ntheta, const dataset_record *dset, double *out)
{
    if (list == nullptr || list[0] < 2 || !sikvo_is_midas_list(list, dset)) {
        return fail("mds: the list is not a MIDAS list");
    }
    hf_term h;
    h.members.assign(list + 1, list + 1 + list[0]);
    h.from = minlag;
    h.to = maxlag;
    h.type = type;
    if (maxlag < minlag) return fail("mds: the last lag is below the first");
    if (type < U_MIDAS || type > ALMONP) return fail("mds: invalid type " + std::to_string(type));
    const int want = type == U_MIDAS ? h.nlags() : type == BETA0 ? 2 : type == BETAN ? 3 : -1;
    if (theta == nullptr || ntheta < 1 || (want > 0 && ntheta != want)) {
        return fail(want > 0 ? "mds: the parameter vector needs " + std::to_string(want) + " elements"
                             : std::string("mds: a parameter vector is needed"));
    }
    Eigen::VectorXd th = Eigen::Map<const Eigen::VectorXd>(theta, ntheta);
    const Eigen::VectorXd w = type == U_MIDAS ? th : weights(h, th, false);
    for (int t = 0; t < dset->n; t++) {
        double s = 0;
        for (int L = minlag; L <= maxlag; L++) s += w(L - minlag) * hf_value(h, dset, t, L);
        out[t] = (t < dset->t1 || t > dset->t2) ? NAN : s;
    }
    return 0;
}

MODEL midas_model(const int *list, const char *terms, dataset_record *dset, sikvo_opt opt, PRN *)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    if (dset == nullptr || dset->Z == nullptr) {
        m.errcode = fail("No data are loaded", ERR_NO_DATA);
        return m;
    }
    m.errcode = estimate(list, terms, dset, opt, &m);
    return m;
}
