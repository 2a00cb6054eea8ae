// Sample selection (Heckit): y = x'b + e is seen where the selection
// series is 1, selection by the probit of z'g. By default the full maximum
// likelihood; with OPT_T Heckman's two steps (the probit, then least
// squares with the inverse Mills ratio) with the corrected covariance.
// The coefficients are b, lambda (= rho sigma) and g.
#include <cmath>
#include <optional>

#include "limdep_internal.h"
#include "ml_constraint.h"
#include "sikvo/estimators.h"
#include "sikvo/stats.h"

namespace {

struct heck_data {
    models::reg_data sel;         // selection series and z, all observations
    Eigen::MatrixXd X;            // one row per selected observation
    Eigen::VectorXd y;
    std::vector<int> srow;        // row in sel of each selected observation
};

// The selected observations of the sample where y or a regressor of the
// outcome is missing: the whole model leaves them out. Empty when none.
std::vector<char> incomplete_selected(const std::vector<int> &out, int selvar, const dataset_record *dset)
{
    std::vector<char> mask;
    for (int t = dset->t1; t <= dset->t2; t++) {
        if (dset->Z[selvar][t] != 1) continue;
        bool complete = true;
        for (int v : out) complete = complete && std::isfinite(dset->Z[v][t]);
        if (complete) continue;
        if (mask.empty()) mask.assign((size_t) dset->n, 0);
        mask[(size_t) t] = 1;
    }
    return mask;
}

// Gathers the selection equation over the sample, then y and x where the
// selection series is 1 (they may be missing elsewhere).
int gather(const std::vector<int> &out, const std::vector<int> &selp, const dataset_record *dset, heck_data &h)
{
    const std::vector<int> z(selp.begin() + 1, selp.end());
    int err = models::gather_data(selp[0], z, 0, {}, dset, h.sel);
    if (err) return err;
    const std::vector<int> x(out.begin() + 1, out.end());
    std::vector<int> rows;
    for (size_t i = 0; i < h.sel.obs.size(); i++) {
        const double s = h.sel.y((Eigen::Index) i);
        if (s != 0 && s != 1) {
            sikvo_errmsg_sprintf("heckit: the selection variable %s must be binary (0 or 1)",
                                 models::series_name(dset, selp[0]));
            return ERR_INVALID_ARG;
        }
        if (s == 1) rows.push_back((int) i);
    }
    const Eigen::Index n1 = (Eigen::Index) rows.size();
    if (n1 <= (Eigen::Index) x.size() + 1 || n1 == h.sel.y.size()) {
        sikvo_errmsg_set(n1 == h.sel.y.size() ? "heckit: every observation is selected"
                                               : "heckit: too few selected observations");
        return ERR_TOO_FEW_OBS;
    }
    h.X.resize(n1, (Eigen::Index) x.size());
    h.y.resize(n1);
    for (Eigen::Index i = 0; i < n1; i++) {
        const int t = h.sel.obs[(size_t) rows[(size_t) i]];
        for (size_t j = 0; j <= x.size(); j++) {
            const int v = j == 0 ? out[0] : x[j - 1];
            const double val = dset->Z[v][t];
            if (std::isnan(val)) {
                sikvo_errmsg_sprintf("Missing value for %s at observation %d, a selected observation",
                                     models::series_name(dset, v), t + 1);
                return ERR_MISSING_OBS;
            }
            if (j == 0) h.y(i) = val;
            else h.X(i, (Eigen::Index) j - 1) = val;
        }
    }
    h.srow = rows;
    return 0;
}

// The probit of the selection equation: coefficients and covariance.
int selection_probit(const std::vector<int> &selp, dataset_record *dset, Eigen::VectorXd &g, Eigen::MatrixXd &Vg)
{
    std::vector<int> l{(int) selp.size()};
    l.insert(l.end(), selp.begin(), selp.end());
    MODEL pm = logit_probit(l.data(), dset, PROBIT, OPT_NONE, nullptr);
    int err = pm.errcode;
    if (!err) {
        g = Eigen::Map<Eigen::VectorXd>(pm.coeff, pm.ncoeff);
        Vg = models::model_vcv(&pm);
    }
    clear_model(&pm);
    return err;
}

double mills(double z)
{
    return std::exp(std::log(normal_pdf(z)) - limdep::log_normal_cdf(z));
}

struct two_step {
    Eigen::VectorXd b;            // x coefficients and lambda
    Eigen::MatrixXd Vb;
    double rho = 0, sigma = 0;
};

two_step heckman_two_step(const heck_data &h, const Eigen::VectorXd &g, const Eigen::MatrixXd &Vg, int *err)
{
    two_step r;
    const Eigen::Index n1 = h.y.size(), k = h.X.cols();
    Eigen::MatrixXd Xs(n1, k + 1), Zs(n1, h.sel.X.cols());
    Eigen::VectorXd delta(n1);
    for (Eigen::Index i = 0; i < n1; i++) {
        Zs.row(i) = h.sel.X.row(h.srow[(size_t) i]);
        const double zg = Zs.row(i).dot(g), lam = mills(zg);
        Xs.row(i) << h.X.row(i), lam;
        delta(i) = lam * (lam + zg);
    }
    models::ls_fit lf;
    *err = models::ls_solve(Xs, h.y, lf);
    if (!*err && lf.kept.size() < (size_t) k + 1) {
        sikvo_errmsg_set("heckit: the regressors and the inverse Mills ratio are collinear");
        *err = ERR_SINGULAR;
    }
    if (*err) return r;
    r.b = lf.b;
    const double bl = r.b(k);
    const double s2 = lf.ess / (double) n1 + bl * bl * delta.mean();
    r.sigma = std::sqrt(s2);
    r.rho = bl / r.sigma;
    const double r2 = r.rho * r.rho;
    // the first step's estimate of g adds the term Q
    const Eigen::MatrixXd XD = Xs.array().colwise() * delta.array();
    const Eigen::MatrixXd F = XD.transpose() * Zs;
    const Eigen::MatrixXd Q = r2 * F * Vg * F.transpose();
    const Eigen::MatrixXd A = Xs.transpose() * (Xs.array().colwise() * (1 - r2 * delta.array())).matrix() + Q;
    r.Vb = s2 * lf.XtXi * A * lf.XtXi;
    return r;
}

struct heck_problem {
    const heck_data &h;
    std::vector<Eigen::Index> out_row;   // row in X/y of each selection row, -1 unselected
};

// theta: b (k), g (kz), atanh rho, log sigma
double heck_loglik(const heck_problem &p, const Eigen::VectorXd &theta, Eigen::VectorXd *g, Eigen::MatrixXd *G)
{
    const Eigen::MatrixXd &Z = p.h.sel.X;
    const Eigen::Index n = Z.rows(), k = p.h.X.cols(), kz = Z.cols(), m = k + kz + 2;
    const double r = std::tanh(theta(k + kz)), s = std::exp(theta(k + kz + 1)), q = std::sqrt(1 - r * r);
    const Eigen::VectorXd zg = Z * theta.segment(k, kz);
    double ll = 0;
    Eigen::MatrixXd S = Eigen::MatrixXd::Zero(n, m);
    for (Eigen::Index i = 0; i < n; i++) {
        const Eigen::Index j = p.out_row[(size_t) i];
        if (j < 0) {
            ll += limdep::log_normal_cdf(-zg(i));
            S.row(i).segment(k, kz) = -mills(-zg(i)) * Z.row(i);
            continue;
        }
        const double e = (p.h.y(j) - p.h.X.row(j).dot(theta.head(k))) / s;
        const double A = (zg(i) + r * e) / q, mA = mills(A);
        ll += limdep::log_normal_cdf(A) - 0.5 * e * e - 0.5 * std::log(2 * M_PI) - std::log(s);
        S.row(i).head(k) = (e / s - mA * r / (q * s)) * p.h.X.row(j);
        S.row(i).segment(k, kz) = (mA / q) * Z.row(i);
        S(i, k + kz) = mA * (e + r * zg(i)) / q;
        S(i, k + kz + 1) = -mA * r * e / q + e * e - 1;
    }
    if (g != nullptr) *g = S.colwise().sum().transpose();
    if (G != nullptr) *G = S;
    return ll;
}

} // namespace

MODEL heckit_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    const auto parts = limdep::list_parts(list);
    if (parts.size() != 2 || parts[0].size() < 2 || parts[1].size() < 2) {
        sikvo_errmsg_set("heckit: give y and its regressors, ';', the selection variable and its regressors");
        return limdep::failed(m, ERR_ARG_COUNT);
    }
    heck_data h;
    Eigen::VectorXd gam;
    Eigen::MatrixXd Vg;
    if (dset == nullptr || dset->Z == nullptr || dset->n == 0) {
        sikvo_errmsg_set("No data are loaded");
        return limdep::failed(m, ERR_NO_DATA);
    }
    std::vector<int> named = parts[0];
    named.push_back(parts[1][0]);
    for (int v : named) {
        if (v < 0 || v >= dset->v) {
            sikvo_errmsg_sprintf("Series number %d is out of range", v);
            return limdep::failed(m, ERR_UNKNOWN_SERIES);
        }
    }
    int err = 0;
    const std::vector<char> holes = incomplete_selected(parts[0], parts[1][0], dset);
    {
        // the probit of selection on the sample of the whole model
        models::keep_model_sample keep(holes.empty() ? nullptr : holes.data(), dset->n);
        err = gather(parts[0], parts[1], dset, h);
        if (!err) err = selection_probit(parts[1], dset, gam, Vg);
    }
    two_step ts;
    if (!err) ts = heckman_two_step(h, gam, Vg, &err);
    if (err) return limdep::failed(m, err);
    const Eigen::Index k = h.X.cols(), kz = gam.size(), K = k + 1 + kz;
    limdep::ml_fill f;
    f.coeff.resize(K);
    f.V = Eigen::MatrixXd::Zero(K, K);
    f.lnL = NAN;
    double rho = ts.rho, sigma = ts.sigma;
    if (opt & OPT_T) {
        f.coeff << ts.b, gam;
        f.V.topLeftCorner(k + 1, k + 1) = ts.Vb;
        f.V.bottomRightCorner(kz, kz) = Vg;
    } else {
        heck_problem p{h, std::vector<Eigen::Index>(h.sel.obs.size(), -1)};
        for (size_t j = 0; j < h.srow.size(); j++) p.out_row[(size_t) h.srow[j]] = (Eigen::Index) j;
        Eigen::VectorXd theta(k + kz + 2);
        theta << ts.b.head(k), gam, std::atanh(std::max(-0.9, std::min(0.9, ts.rho))), std::log(ts.sigma);
        // restrictions on the coefficients (b, lambda, g) hold on the
        // parameters (b, g, atanh rho, log sigma) where they leave lambda out
        models::linear_constraint on_theta;
        std::optional<models::constrained_ml> hold;
        if (const models::linear_constraint *c = models::active_constraint(K)) {
            std::vector<Eigen::Index> pos((size_t) K);
            for (Eigen::Index j = 0; j < K; j++) pos[(size_t) j] = j < k ? j : j == k ? -1 : j - 1;
            err = c->on_parameters(pos, theta.size(), on_theta);
            if (err) return limdep::failed(m, err);
            hold.emplace(on_theta);
        }
        limdep::ml_result r;
        err = limdep::ml_estimate([&p](const Eigen::VectorXd &t, Eigen::VectorXd *g, Eigen::MatrixXd *G) {
            return heck_loglik(p, t, g, G);
        }, theta, opt, "heckit", r, prn);
        if (err) return limdep::failed(m, err);
        rho = std::tanh(r.theta(k + kz));
        sigma = std::exp(r.theta(k + kz + 1));
        f.coeff << r.theta.head(k), rho * sigma, r.theta.segment(k, kz);
        // from (b, g, atanh rho, log sigma) to (b, lambda, g)
        Eigen::MatrixXd J = Eigen::MatrixXd::Zero(K, k + kz + 2);
        J.topLeftCorner(k, k).setIdentity();
        J(k, k + kz) = sigma * (1 - rho * rho);
        J(k, k + kz + 1) = rho * sigma;
        J.bottomLeftCorner(kz, k + kz).rightCols(kz).setIdentity();
        f.V = J * r.V * J.transpose();
        f.lnL = r.lnL;
        f.iters = r.iters;
    }
    f.ci = HECKIT;
    f.opt = opt;
    f.list = parts[0];
    f.list.push_back(LISTSEP);
    f.list.insert(f.list.end(), parts[1].begin(), parts[1].end());
    for (Eigen::Index j = 0; j < K; j++) {
        const int v = j < k ? parts[0][(size_t) j + 1] : j == k ? -1 : parts[1][(size_t) (j - k)];
        f.names.push_back(v < 0 ? "lambda" : models::series_name(dset, v));
    }
    // fitted x'b wherever x is known; residuals on the selected observations
    models::reg_data &rd = h.sel;
    const Eigen::Index n = (Eigen::Index) rd.obs.size();
    f.yhat = Eigen::VectorXd::Constant(n, NAN);
    f.uhat = Eigen::VectorXd::Constant(n, NAN);
    for (Eigen::Index i = 0; i < n; i++) {
        double xb = 0;
        for (Eigen::Index j = 0; j < k; j++) xb += f.coeff(j) * dset->Z[parts[0][(size_t) j + 1]][rd.obs[(size_t) i]];
        f.yhat(i) = xb;
    }
    for (size_t j = 0; j < h.srow.size(); j++) f.uhat(h.srow[j]) = h.y((Eigen::Index) j) - f.yhat(h.srow[j]);
    f.nx = (int) k;
    rd.xvars.assign(parts[0].begin() + 1, parts[0].end());
    rd.yvar = parts[0][0];
    rd.y = f.yhat;   // the statistics of y come from the selected rows below
    limdep::fill_model(&m, rd, dset, f);
    m.ybar = h.y.mean();
    m.sdy = std::sqrt((h.y.array() - m.ybar).square().sum() / (double) (h.y.size() - 1));
    m.rho = rho;
    m.sigma = sigma;
    m.ess = (h.y - h.X * f.coeff.head(k)).squaredNorm();
    limdep::set_model_scalar(&m, "n_selected", (double) h.y.size());
    return m;
}
