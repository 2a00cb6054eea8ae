// Random effects by feasible GLS on quasi-demeaned data, with the
// variance components of Swamy and Arora (or Nerlove), the Breusch-Pagan
// LM test for unit effects and the Hausman test against fixed effects.
#include <cmath>

#include "panel_internal.h"

namespace panel {

namespace {

struct components {
    double s2e = NAN, s2u = NAN;
};

// The between variance from the regression on unit means, less the share
// of the idiosyncratic variance; with OPT_X the variant for unbalanced
// panels that corrects by the trace of the expanded between regression.
int swamy_arora(const panel_data &p, const within_fit &w, sikvo_opt opt, components &c)
{
    const Eigen::MatrixXd Xm = unit_means(p, p.rd.X);
    const Eigen::VectorXd ym = unit_means(p, p.rd.y);
    models::ls_fit bf;
    int err = models::ls_solve(Xm, ym, bf);
    if (err) return err;
    const int K = (int) bf.kept.size();
    if (p.N <= K) {
        sikvo_errmsg_sprintf("Random effects need more units (%d) than parameters (%d)", p.N, K);
        return ERR_TOO_FEW_OBS;
    }
    c.s2e = w.ess / w.dfd;
    if (opt & OPT_X) {
        Eigen::MatrixXd Xe(p.n(), K);
        const Eigen::MatrixXd Xall = expand_means(p, Xm);
        for (int j = 0; j < K; j++) Xe.col(j) = Xall.col(bf.kept[(size_t) j]);
        const Eigen::VectorXd ye = expand_means(p, ym);
        const double qb = models::aux_ess(Xe, ye);
        Eigen::VectorXd Ti(p.n());
        for (int i = 0; i < p.n(); i++) Ti(i) = p.T[(size_t) p.unit[(size_t) i]];
        const Eigen::MatrixXd XtXi = (Xe.transpose() * Xe).ldlt().solve(Eigen::MatrixXd::Identity(K, K));
        const double tr = (XtXi * (Xe.transpose() * Ti.asDiagonal() * Xe)).trace();
        c.s2u = (qb - (p.N - K) * c.s2e) / (p.n() - tr);
    } else {
        double inv_T = 0;
        for (int T : p.T) inv_T += 1.0 / T;
        c.s2u = bf.ess / (p.N - K) - c.s2e * inv_T / p.N;
    }
    return 0;
}

// Nerlove: the variance of the estimated unit intercepts (over the
// observations, so weighted by the units' lengths) and the within
// residual variance over all observations.
void nerlove(const panel_data &p, const within_fit &w, components &c)
{
    double abar = 0;
    for (int u = 0; u < p.N; u++) abar += p.T[(size_t) u] * w.ahat(u) / p.n();
    double ss = 0;
    for (int u = 0; u < p.N; u++) ss += p.T[(size_t) u] * (w.ahat(u) - abar) * (w.ahat(u) - abar);
    c.s2u = ss / p.n() * p.N / (p.N - 1);
    c.s2e = w.ess / p.n();
}

Eigen::VectorXd row_theta(const panel_data &p, const components &c)
{
    Eigen::VectorXd th(p.n());
    for (int i = 0; i < p.n(); i++) {
        const double T = p.T[(size_t) p.unit[(size_t) i]];
        th(i) = 1.0 - std::sqrt(c.s2e / (c.s2e + T * c.s2u));
    }
    return th;
}

// Log-likelihood of the normal random-effects model, where ess_star is
// the sum of squared quasi-demeaned residuals.
double re_loglik(const panel_data &p, const components &c, double ess_star)
{
    double ll = -0.5 * p.n() * std::log(2.0 * M_PI) - 0.5 * ess_star / c.s2e;
    for (int T : p.T) ll -= 0.5 * ((T - 1) * std::log(c.s2e) + std::log(c.s2e + T * c.s2u));
    return ll;
}

// Positions in the model's regressors of the within fit's columns.
std::vector<int> positions_in_model(const panel_data &p, const within_fit &w, const MODEL *pmod)
{
    const std::vector<int> mx = models::model_xvars(pmod);
    std::vector<int> pos;
    for (int c : w.cols) {
        for (size_t j = 0; j < mx.size(); j++) {
            if (mx[j] == p.rd.xvars[(size_t) c]) pos.push_back((int) j);
        }
    }
    return pos;
}

void set_hausman(const panel_data &p, const within_fit &w, const MODEL *pmod, const Eigen::MatrixXd &V,
                 panel_info &info)
{
    const std::vector<int> pos = positions_in_model(p, w, pmod);
    if (pos.size() != w.cols.size()) return;
    const int k = (int) pos.size();
    Eigen::VectorXd b(k);
    Eigen::MatrixXd Vr(k, k);
    for (int i = 0; i < k; i++) {
        b(i) = pmod->coeff[pos[(size_t) i]];
        for (int j = 0; j < k; j++) Vr(i, j) = V(pos[(size_t) i], pos[(size_t) j]);
    }
    info.hausman = hausman_stat(w, b, Vr);
    info.hausman_df = k;
}

} // namespace

double breusch_pagan_lm(const panel_data &p, const Eigen::VectorXd &e)
{
    const Eigen::MatrixXd sums = unit_means(p, e) ;
    double A = 0, TT = 0;
    for (int u = 0; u < p.N; u++) {
        const double s = sums(u, 0) * p.T[(size_t) u];
        A += s * s;
        TT += (double) p.T[(size_t) u] * (p.T[(size_t) u] - 1);
    }
    if (!(TT > 0)) return NAN;
    A /= e.squaredNorm();
    const double n = p.n();
    return n * n / (2.0 * TT) * (A - 1.0) * (A - 1.0);
}

double hausman_stat(const within_fit &w, const Eigen::VectorXd &b_re, const Eigen::MatrixXd &V_re)
{
    const Eigen::VectorXd d = w.b - b_re;
    const Eigen::MatrixXd D = w.V - V_re;
    Eigen::LLT<Eigen::MatrixXd> llt(D);
    if (llt.info() != Eigen::Success) return NAN;
    return d.dot(llt.solve(d));
}

int random_effects(MODEL *pmod, panel_data &p, const dataset_record *dset, sikvo_opt opt, panel_info &info)
{
    within_fit w;
    int err = fit_within(p, p.rd.xvars, w);
    components c;
    if (!err && (opt & OPT_E)) nerlove(p, w, c);
    else if (!err) err = swamy_arora(p, w, opt, c);
    if (err) return err;
    if (c.s2u < 0) c.s2u = 0;
    const Eigen::VectorXd th = row_theta(p, c);
    models::reg_data rd = p.rd;
    rd.X = p.rd.X - th.asDiagonal() * row_means(p, p.rd.X);
    rd.y = p.rd.y - th.asDiagonal() * row_means(p, p.rd.y);
    err = models::lsq_on_data(pmod, rd, dset, PANEL, OPT_NONE);
    if (err) return err;
    pmod->opt = opt | OPT_U;
    const int k = pmod->ncoeff;
    const Eigen::Map<const Eigen::VectorXd> b(pmod->coeff, k);
    const Eigen::VectorXd ustar = rd.y - rd.X * b;
    const Eigen::MatrixXd V_classic = models::model_vcv(pmod);
    set_panel_vcv(pmod, p, rd.X, ustar, opt);
    // the tests against the fixed-effects and pooled fits compare with
    // unrestricted fits: none under restrictions
    const bool tests = !restricted(k);
    if (tests) set_hausman(p, w, pmod, V_classic, info);

    const Eigen::MatrixXd Xk = kept_columns(p, models::model_xvars(pmod));
    const Eigen::VectorXd e = p.rd.y - Xk * b;
    for (int i = 0; i < p.n(); i++) {
        const int t = p.rd.obs[(size_t) i];
        pmod->uhat[t] = e(i);
        pmod->yhat[t] = p.rd.y(i) - e(i);
    }
    // the units' effects predicted from their mean residuals
    const Eigen::MatrixXd ebar = unit_means(p, e);
    Eigen::VectorXd a(p.N);
    for (int u = 0; u < p.N; u++) {
        const double T = p.T[(size_t) u];
        a(u) = T * c.s2u / (T * c.s2u + c.s2e) * ebar(u, 0);
    }
    set_ahat(pmod, p, a);
    pmod->ybar = p.rd.y.mean();
    pmod->sdy = std::sqrt((p.rd.y.array() - pmod->ybar).square().sum() / (p.n() - 1));
    pmod->rsq = pmod->adjrsq = NAN;
    pmod->lnL = re_loglik(p, c, pmod->ess);
    models::set_info_criteria(pmod);

    Eigen::VectorXd e_pooled;
    models::aux_ess(Xk, p.rd.y, &e_pooled);
    if (tests) info.bp = breusch_pagan_lm(p, e_pooled);
    info.s2e = c.s2e;
    info.s2u = c.s2u;
    if (p.balanced()) info.theta = th(0);
    return 0;
}

} // namespace panel
