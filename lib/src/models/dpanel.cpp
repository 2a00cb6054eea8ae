// Dynamic panel models by GMM: Arellano-Bond difference GMM and
// Blundell-Bond system GMM in one or two steps, with robust standard
// errors (Windmeijer's correction after two steps), the Arellano-Bond
// tests of AR(1) and AR(2) in the differenced residuals, the Sargan and
// Hansen tests of the over-identifying restrictions and Wald tests. Under
// linear restrictions R b = q each step is the restricted GMM estimate at
// that step's weights; the second step keeps the weights of the
// unrestricted one-step residuals, so that the restricted and
// unrestricted two-step estimates minimise the same criterion.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dpanel_internal.h"
#include "limdep_internal.h"
#include "ml_constraint.h"
#include "sikvo/estimators.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;
using dpd::panel_eqs;
using dpd::unit_eqs;

// The inverse of a symmetric positive semi-definite matrix, generalised
// where it is singular.
MatrixXd sym_inverse(const MatrixXd &A)
{
    Eigen::SelfAdjointEigenSolver<MatrixXd> es(A);
    const VectorXd &ev = es.eigenvalues();
    const double tol = 1e-12 * std::max(1.0, ev.cwiseAbs().maxCoeff());
    VectorXd inv(ev.size());
    for (Eigen::Index i = 0; i < ev.size(); i++) inv(i) = ev(i) > tol ? 1.0 / ev(i) : 0.0;
    return es.eigenvectors() * inv.asDiagonal() * es.eigenvectors().transpose();
}

// One GMM estimate with weights A (inverse of the instruments' moment
// matrix): b = (X'Z A Z'X)^-1 X'Z A Z'y.
struct gmm_step {
    MatrixXd A;
    MatrixXd B;                  // (X'Z A Z'X)^-1
    VectorXd b;
    std::vector<VectorXd> u;     // residuals by unit
};

struct moments {
    MatrixXd ZX;
    VectorXd Zy;
};

moments cross_moments(const panel_eqs &pe)
{
    const unit_eqs &u0 = pe.units[0];
    moments mo{MatrixXd::Zero(u0.Z.cols(), u0.X.cols()), VectorXd::Zero(u0.Z.cols())};
    for (const unit_eqs &u : pe.units) {
        mo.ZX += u.Z.transpose() * u.X;
        mo.Zy += u.Z.transpose() * u.y;
    }
    return mo;
}

// The restricted estimate at the same weights, b - B R'(R B R')^-1 (R b - q),
// whose B becomes B - B R'(R B R')^-1 R B: the part of (X'Z A Z'X)^-1 in
// the directions the restrictions leave free, which then stands for it in
// the covariances and tests.
void restrict_step(const models::linear_constraint &c, gmm_step &st)
{
    models::restrict_gmm_estimate(c, st.b, st.B);
}

int estimate_step(const panel_eqs &pe, const moments &mo, MatrixXd A, gmm_step &st,
                  const models::linear_constraint *c = nullptr)
{
    const MatrixXd XZA = mo.ZX.transpose() * A;
    Eigen::FullPivLU<MatrixXd> lu(XZA * mo.ZX);
    if (!lu.isInvertible()) {
        sikvo_errmsg_set("dpanel: the coefficients are not identified by the instruments");
        return ERR_SINGULAR;
    }
    st.B = lu.inverse();
    st.b = st.B * (XZA * mo.Zy);
    if (c != nullptr) restrict_step(*c, st);
    st.A = std::move(A);
    st.u.clear();
    for (const unit_eqs &u : pe.units) st.u.push_back(u.y - u.X * st.b);
    return 0;
}

// Sum over units of Z'u u'Z.
MatrixXd score_moments(const panel_eqs &pe, const std::vector<VectorXd> &res)
{
    const Eigen::Index m = pe.units[0].Z.cols();
    MatrixXd S = MatrixXd::Zero(m, m);
    for (size_t i = 0; i < pe.units.size(); i++) {
        const VectorXd zu = pe.units[i].Z.transpose() * res[i];
        S += zu * zu.transpose();
    }
    return S;
}

VectorXd sum_zu(const panel_eqs &pe, const std::vector<VectorXd> &res)
{
    VectorXd z = VectorXd::Zero(pe.units[0].Z.cols());
    for (size_t i = 0; i < pe.units.size(); i++) z += pe.units[i].Z.transpose() * res[i];
    return z;
}

// The one-step covariance robust to heteroskedasticity and correlation
// within units: B X'Z A S A Z'X B.
MatrixXd robust_one_step(const moments &mo, const gmm_step &s1, const MatrixXd &S)
{
    const MatrixXd P = s1.B * mo.ZX.transpose() * s1.A;
    return P * S * P.transpose();
}

// Windmeijer's (2005) finite-sample correction of the two-step covariance.
MatrixXd windmeijer(const panel_eqs &pe, const moments &mo, const gmm_step &s1, const gmm_step &s2,
                    const MatrixXd &V1)
{
    const Eigen::Index k = mo.ZX.cols(), m = mo.ZX.rows();
    const VectorXd We = sum_zu(pe, s2.u);
    const MatrixXd lead = -s2.B * mo.ZX.transpose() * s2.A;
    MatrixXd D(k, k);
    for (Eigen::Index j = 0; j < k; j++) {
        MatrixXd W = MatrixXd::Zero(m, m);
        for (size_t i = 0; i < pe.units.size(); i++) {
            const unit_eqs &u = pe.units[i];
            const VectorXd zx = u.Z.transpose() * u.X.col(j), zu = u.Z.transpose() * s1.u[i];
            W -= zx * zu.transpose() + zu * zx.transpose();
        }
        D.col(j) = lead * W * s2.A * We;
    }
    const MatrixXd DB = D * s2.B;
    return s2.B + DB + DB.transpose() + D * V1 * D.transpose();
}

// The Arellano-Bond test of autocorrelation of order m in the residuals
// of the differenced equations, with V the covariance of the estimate.
double ar_test(const panel_eqs &pe, const moments &mo, const gmm_step &st, const MatrixXd &V, int order)
{
    double num = 0, eve = 0;
    VectorXd ex = VectorXd::Zero(mo.ZX.cols()), zve = VectorXd::Zero(mo.ZX.rows());
    int pairs = 0;
    for (size_t i = 0; i < pe.units.size(); i++) {
        const unit_eqs &u = pe.units[i];
        VectorXd e = VectorXd::Zero(u.y.size()), el = VectorXd::Zero(u.y.size());
        for (int r = 0; r < u.nd; r++) {
            e(r) = st.u[i](r);
            for (int q = 0; q < u.nd; q++) {
                if (u.period[(size_t) q] == u.period[(size_t) r] - order) el(r) = st.u[i](q);
            }
        }
        const double ee = e.dot(el);
        pairs += (el.array() != 0).count();
        num += ee;
        eve += ee * ee;
        ex += u.X.transpose() * el;
        zve += u.Z.transpose() * e * ee;
    }
    if (pairs == 0) return NAN;
    const double denom = eve - 2 * ex.dot(st.B * mo.ZX.transpose() * st.A * zve) + ex.dot(V * ex);
    return denom > 0 ? num / std::sqrt(denom) : NAN;
}

// The residual variance the classical one-step covariance uses: of the
// differenced residuals (halved) or of those in levels, with nr
// restrictions taking as many degrees of freedom back.
double one_step_sigma2(const panel_eqs &pe, const gmm_step &s1, bool system, int nr)
{
    double ss = 0;
    int n = 0;
    for (size_t i = 0; i < pe.units.size(); i++) {
        const unit_eqs &u = pe.units[i];
        const Eigen::Index r0 = system ? u.nd : 0, nr = system ? u.y.size() - u.nd : u.nd;
        ss += s1.u[i].segment(r0, nr).squaredNorm();
        n += (int) nr;
    }
    const int k = (int) s1.b.size() - nr;
    return system ? ss / (n - k) : ss / (2.0 * (n - k));
}

// The Wald test that the coefficients idx are zero, with its degrees of
// freedom. Under restrictions their covariance is singular: the test is of
// the combinations the restrictions leave free, by the generalised inverse,
// on as many degrees of freedom.
double wald_of(const VectorXd &b, const MatrixXd &V, const std::vector<int> &idx, bool restricted, int *df)
{
    *df = (int) idx.size();
    if (idx.empty()) return NAN;
    if (!restricted) return limdep::wald_zero(b, V, idx);
    const Eigen::Index q = (Eigen::Index) idx.size();
    VectorXd r(q);
    MatrixXd S(q, q);
    for (Eigen::Index i = 0; i < q; i++) {
        r(i) = b(idx[(size_t) i]);
        for (Eigen::Index j = 0; j < q; j++) S(i, j) = V(idx[(size_t) i], idx[(size_t) j]);
    }
    Eigen::SelfAdjointEigenSolver<MatrixXd> es(S);
    const VectorXd &ev = es.eigenvalues();
    const double tol = 1e-10 * std::max(1e-300, ev.cwiseAbs().maxCoeff());
    double w = 0;
    *df = 0;
    for (Eigen::Index i = 0; i < q; i++) {
        if (ev(i) <= tol) continue;
        const double z = es.eigenvectors().col(i).dot(r);
        w += z * z / ev(i);
        (*df)++;
    }
    return *df > 0 ? w : NAN;
}

struct dpd_result {
    gmm_step fin;                // the reported estimate
    MatrixXd V;
    double ar1 = NAN, ar2 = NAN, sargan = NAN, hansen = NAN, wald = NAN, wald_td = NAN;
    int df_over = 0, df_wald = 0, df_td = 0;
    int restrictions = 0;
};

int estimate(const dpd::spec &sp, const panel_eqs &pe, dpd_result &r)
{
    const moments mo = cross_moments(pe);
    const Eigen::Index m = mo.ZX.rows();
    const models::linear_constraint *c = models::active_constraint(mo.ZX.cols());
    const int nr = c != nullptr ? (int) c->R.rows() : 0;
    MatrixXd ZHZ = MatrixXd::Zero(m, m);
    for (const unit_eqs &u : pe.units) ZHZ += u.Z.transpose() * u.H * u.Z;
    // the unrestricted one-step estimate gives the second-step weights (and
    // the Hansen test's); the restricted one is the model's first step
    gmm_step s1u;
    int err = estimate_step(pe, mo, sym_inverse(ZHZ), s1u);
    if (err) return err;
    gmm_step s1 = s1u;
    if (c != nullptr) err = estimate_step(pe, mo, s1u.A, s1, c);
    if (err) return err;
    const MatrixXd S1u = score_moments(pe, s1u.u);
    const MatrixXd V1u = robust_one_step(mo, s1u, S1u);
    const MatrixXd A2 = sym_inverse(S1u);
    if (sp.two_step) {
        gmm_step s2;
        err = estimate_step(pe, mo, A2, s2, c);
        if (err) return err;
        // Windmeijer's correction for the dependence of A2 on the
        // unrestricted one-step estimate
        r.V = sp.asymptotic ? s2.B : windmeijer(pe, mo, s1u, s2, V1u);
        r.fin = std::move(s2);
    } else {
        r.V = sp.asymptotic ? MatrixXd(one_step_sigma2(pe, s1, sp.system, nr) * s1.B)
              : c != nullptr ? robust_one_step(mo, s1, score_moments(pe, s1.u))
                             : V1u;
        r.fin = s1;
    }
    r.ar1 = ar_test(pe, mo, r.fin, r.V, 1);
    r.ar2 = ar_test(pe, mo, r.fin, r.V, 2);
    const int k = (int) mo.ZX.cols();
    r.df_over = (int) m - k + nr;
    const VectorXd z = sum_zu(pe, r.fin.u);
    r.hansen = z.dot(A2 * z);
    if (!sp.two_step) {
        const VectorXd z1 = sum_zu(pe, s1.u);
        r.sargan = z1.dot(s1.A * z1) / one_step_sigma2(pe, s1, sp.system, nr);
    }
    std::vector<int> slopes;
    for (int j = 0; j < k; j++) {
        if (std::find(pe.dummy_cols.begin(), pe.dummy_cols.end(), j) == pe.dummy_cols.end()
            && std::find(pe.const_cols.begin(), pe.const_cols.end(), j) == pe.const_cols.end()) {
            slopes.push_back(j);
        }
    }
    r.wald = wald_of(r.fin.b, r.V, slopes, c != nullptr, &r.df_wald);
    r.wald_td = wald_of(r.fin.b, r.V, pe.dummy_cols, c != nullptr, &r.df_td);
    r.restrictions = nr;
    return 0;
}

// The rows whose residuals the model keeps: the differences, or for
// system GMM the levels.
bool reported_row(const unit_eqs &u, int r, bool system)
{
    return system ? r >= u.nd : r < u.nd;
}

void fill_model(MODEL *m, const dpd::spec &sp, const panel_eqs &pe, const dpd_result &r, const dataset_record *dset,
                sikvo_opt opt)
{
    const int k = (int) r.fin.b.size();
    m->ci = DPANEL;
    m->opt = opt & (OPT_T | OPT_L | OPT_D | OPT_C | OPT_A | OPT_X);
    std::vector<int> l{sp.yvar};
    l.insert(l.end(), sp.x.begin(), sp.x.end());
    m->list = models::make_list(l);
    m->ncoeff = k;
    m->coeff = (double *) malloc(sizeof(double) * (size_t) k);
    for (int i = 0; i < k; i++) m->coeff[i] = r.fin.b(i);
    models::set_vcv(m, r.V);
    models::set_param_names(m, pe.names);
    m->uhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    m->yhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    for (int t = 0; t < dset->n; t++) m->uhat[t] = m->yhat[t] = NAN;
    m->t1 = dset->n;
    m->t2 = 0;
    double ess = 0, sy = 0, syy = 0;
    int n = 0;
    for (size_t i = 0; i < pe.units.size(); i++) {
        const unit_eqs &u = pe.units[i];
        for (int q = 0; q < (int) u.y.size(); q++) {
            const int t = u.obs[(size_t) q];
            m->t1 = std::min(m->t1, t);
            m->t2 = std::max(m->t2, t);
            if (!reported_row(u, q, sp.system)) continue;
            m->uhat[t] = r.fin.u[i](q);
            m->yhat[t] = u.y(q) - r.fin.u[i](q);
            ess += r.fin.u[i](q) * r.fin.u[i](q);
            sy += dset->Z[sp.yvar][t];
            syy += dset->Z[sp.yvar][t] * dset->Z[sp.yvar][t];
            n++;
        }
    }
    m->nobs = pe.nd + pe.nl;
    m->full_n = dset->n;
    m->dfd = n - k;
    m->dfn = r.df_wald;
    m->ess = ess;
    m->sigma = std::sqrt(ess / std::max(1, n - k));
    m->ybar = sy / n;
    m->sdy = n > 1 ? std::sqrt(std::max(0.0, (syy - sy * sy / n) / (n - 1))) : NAN;
    m->ifc = !pe.const_cols.empty();
    m->rsq = m->adjrsq = m->fstt = m->lnL = m->rho = m->dw = NAN;
    m->chisq = r.wald;
    m->depvar = models::dupstr(models::series_name(dset, sp.yvar));
    const std::pair<const char *, double> items[] = {
        {"AR1", r.ar1}, {"AR2", r.ar2}, {"sargan", r.sargan}, {"hansen", r.hansen}, {"wald", r.wald},
        {"wald_time", r.wald_td}, {"df_over", (double) r.df_over}, {"df_wald", (double) r.df_wald},
        {"df_time", (double) r.df_td}, {"n_inst", (double) pe.n_inst}, {"n_units", (double) pe.units.size()},
        {"nobs_diff", (double) pe.nd}, {"nobs_levels", (double) pe.nl}, {"restrictions", (double) r.restrictions},
    };
    for (const auto &[key, x] : items) limdep::set_model_scalar(m, key, x);
}

// The command's list (with the lags of the dependent variable in it) and
// its instrument blocks, so that the model can be estimated again.
void keep_command(MODEL *m, const int *list, const int *laglist, const char *ispec)
{
    std::vector<int> full;
    if (laglist != nullptr) {
        full.assign(laglist + 1, laglist + 1 + laglist[0]);
        full.push_back(LISTSEP);
    }
    full.insert(full.end(), list + 1, list + 1 + list[0]);
    sikvo_matrix *l = sikvo_matrix_alloc(1, (int) full.size() + 1);
    if (l == nullptr) return;
    l->val[0] = (double) full.size();
    for (size_t i = 0; i < full.size(); i++) l->val[i + 1] = full[i];
    sikvo_model_set_matrix_data(m, "dpd_list", l);
    if (ispec != nullptr && *ispec != '\0') sikvo_model_set_string_data(m, "dpd_blocks", models::dupstr(ispec));
}

} // namespace

MODEL dpd_model(const int *list, const int *laglist, const char *ispec, dataset_record *dset, sikvo_opt opt,
                PRN *)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    if (dset == nullptr || dset->Z == nullptr || !dataset_is_panel(dset)) {
        sikvo_errmsg_set("dpanel: the dataset must be a panel");
        return limdep::failed(m, ERR_INVALID_ARG);
    }
    dpd::spec sp;
    int err = dpd::parse_spec(list, laglist, ispec, opt, dset, sp);
    panel_eqs pe;
    if (!err) err = dpd::build_equations(sp, dset, pe);
    dpd_result r;
    if (!err) err = estimate(sp, pe, r);
    if (err) return limdep::failed(m, err);
    fill_model(&m, sp, pe, r, dset, opt);
    keep_command(&m, list, laglist, ispec);
    return m;
}

MODEL models::dpd_rerun(const MODEL *orig, dataset_record *dset)
{
    const sikvo_matrix *l = matrix_data_item(orig, "dpd_list");
    if (l == nullptr) {
        MODEL m;
        sikvo_model_init(&m, dset);
        sikvo_errmsg_set("dpanel: the model does not keep the command it was estimated by");
        return limdep::failed(m, ERR_INVALID_ARG);
    }
    std::vector<int> list(l->val, l->val + l->rows * l->cols);
    const char *blocks = static_cast<const char *>(sikvo_model_get_data(orig, "dpd_blocks"));
    return dpd_model(list.data(), nullptr, blocks, dset, orig->opt, nullptr);
}
