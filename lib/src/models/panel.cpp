// Linear panel estimators: pooled OLS, fixed effects (within), random
// effects (in panel_re.cpp), between groups and groupwise weighted least
// squares, with cluster-robust standard errors and time dummies.
#include <cmath>
#include <cstdlib>
#include <string>

#include "ml_constraint.h"
#include "panel_internal.h"
#include "sikvo/estimators.h"

namespace panel {

namespace {

Eigen::MatrixXd xtx_inverse(const Eigen::MatrixXd &X)
{
    return (X.transpose() * X).ldlt().solve(Eigen::MatrixXd::Identity(X.cols(), X.cols()));
}

// (X'X)^-1, or under restrictions being imposed that of their free part
// mapped back.
Eigen::MatrixXd restricted_xtx_inverse(const Eigen::MatrixXd &X)
{
    const models::linear_constraint *c = models::active_constraint(X.cols());
    return c != nullptr ? c->full_covariance(xtx_inverse(X * c->N)) : xtx_inverse(X);
}

} // namespace

// The covariance of the estimate: classical, rescaled to the model's
// degrees of freedom, or clustered by unit. X are the regression's
// (transformed) rows, u its residuals.
void set_panel_vcv(MODEL *pmod, const panel_data &p, const Eigen::MatrixXd &X, const Eigen::VectorXd &u,
                   sikvo_opt opt)
{
    Eigen::MatrixXd XtXi = restricted_xtx_inverse(X);
    Eigen::MatrixXd V;
    if (opt & OPT_R) {
        pmod->robust = ROBUST_ARELLANO;
        V = panel::cluster_vcv(p, X, u, XtXi);
    } else {
        V = (pmod->ess / pmod->dfd) * XtXi;
    }
    models::set_vcv(pmod, V);
    if (restricted(X.cols())) {
        pmod->fstt = NAN;
        return;
    }
    models::set_overall_F(pmod, models::model_xvars(pmod), Eigen::Map<Eigen::VectorXd>(pmod->coeff, pmod->ncoeff), V);
}

bool restricted(Eigen::Index k)
{
    return models::active_constraint(k) != nullptr;
}

// The columns of p's regressors that the estimate kept, in its order.
Eigen::MatrixXd kept_columns(const panel_data &p, const std::vector<int> &kept_vars)
{
    Eigen::MatrixXd X(p.n(), (Eigen::Index) kept_vars.size());
    for (size_t j = 0; j < kept_vars.size(); j++) {
        for (size_t c = 0; c < p.rd.xvars.size(); c++) {
            if (p.rd.xvars[c] == kept_vars[j]) X.col((Eigen::Index) j) = p.rd.X.col((Eigen::Index) c);
        }
    }
    return X;
}

} // namespace panel

namespace {

using panel::panel_data;
using panel::panel_info;

int split_panel_list(const int *list, int *yvar, std::vector<int> &xvars)
{
    if (list == nullptr || list[0] < 2) {
        sikvo_errmsg_set("A dependent variable and at least one regressor are needed");
        return ERR_ARG_COUNT;
    }
    *yvar = list[1];
    for (int i = 2; i <= list[0] && list[i] != LISTSEP; i++) xvars.push_back(list[i]);
    return 0;
}

// Appends the period dummies dt_2 .. dt_pd (made when missing) that the
// list does not hold yet.
int add_time_dummies(dataset_record *dset, std::vector<int> &xvars)
{
    if (current_series_index(dset, "dt_1") < 0 || current_series_index(dset, ("dt_" + std::to_string(dset->pd)).c_str()) < 0) {
        int err = gen_panel_dummies(dset, OPT_T, nullptr);
        if (err) return err;
    }
    for (int k = 2; k <= dset->pd; k++) {
        const int v = current_series_index(dset, ("dt_" + std::to_string(k)).c_str());
        bool have = false;
        for (int x : xvars) have = have || x == v;
        if (v > 0 && !have) xvars.push_back(v);
    }
    return 0;
}

// The constant first, so that regressors constant within units are the
// ones dropped as collinear.
void constant_first(std::vector<int> &xvars)
{
    std::vector<int> out{0};
    for (int v : xvars) {
        if (v != 0) out.push_back(v);
    }
    xvars = out;
}

void set_depvar_stats(MODEL *pmod, const panel_data &p)
{
    const Eigen::VectorXd &y = p.rd.y;
    pmod->ybar = y.mean();
    pmod->sdy = p.n() > 1 ? std::sqrt((y.array() - pmod->ybar).square().sum() / (p.n() - 1)) : NAN;
    pmod->tss = (y.array() - pmod->ybar).square().sum();
}

int pooled(MODEL *pmod, panel_data &p, const dataset_record *dset, sikvo_opt opt)
{
    models::reg_data rd = p.rd;
    int err = models::lsq_on_data(pmod, rd, dset, PANEL, opt & ~OPT_R);
    if (err) return err;
    pmod->opt = opt;
    if (opt & OPT_R) {
        Eigen::VectorXd u(p.n());
        for (int i = 0; i < p.n(); i++) u(i) = pmod->uhat[rd.obs[(size_t) i]];
        panel::set_panel_vcv(pmod, p, rd.X, u, opt);
    }
    return 0;
}

int fixed_effects(MODEL *pmod, panel_data &p, const dataset_record *dset, sikvo_opt opt, panel_info &info)
{
    if (p.N < 2) {
        sikvo_errmsg_set("Fixed effects need at least two units");
        return ERR_TOO_FEW_OBS;
    }
    // deviations from the unit means plus the overall means: the slopes
    // and residuals of the within regression, and the mean unit's
    // intercept as the constant
    models::reg_data rd = p.rd;
    const Eigen::MatrixXd mX = panel::row_means(p, p.rd.X);
    for (Eigen::Index j = 0; j < rd.X.cols(); j++) {
        if (rd.xvars[(size_t) j] != 0) rd.X.col(j) = p.rd.X.col(j) - mX.col(j) + Eigen::VectorXd::Constant(p.n(), p.rd.X.col(j).mean());
    }
    rd.y = p.rd.y - panel::row_means(p, p.rd.y) + Eigen::VectorXd::Constant(p.n(), p.rd.y.mean());
    int err = models::lsq_on_data(pmod, rd, dset, PANEL, OPT_NONE);
    if (err) return err;
    pmod->opt = opt | OPT_F;
    const int k = pmod->ncoeff;
    pmod->dfd -= p.N - 1;
    if (pmod->dfd < 1) {
        sikvo_errmsg_sprintf("Insufficient observations: %d for %d parameters and %d units", p.n(), k, p.N);
        return ERR_TOO_FEW_OBS;
    }
    const Eigen::Map<const Eigen::VectorXd> b(pmod->coeff, k);
    const Eigen::VectorXd u = rd.y - rd.X * b;
    const Eigen::MatrixXd Xk = panel::kept_columns(p, rd.xvars);
    const double within_tss = pmod->tss;
    set_depvar_stats(pmod, p);
    pmod->sigma = std::sqrt(pmod->ess / pmod->dfd);
    pmod->rsq = 1.0 - pmod->ess / pmod->tss;
    pmod->adjrsq = 1.0 - (1.0 - pmod->rsq) * (p.n() - 1) / pmod->dfd;
    info.within_rsq = 1.0 - pmod->ess / within_tss;
    // the unit dummies count as parameters of the likelihood
    pmod->ncoeff = k + p.N - 1;
    models::set_info_criteria(pmod);
    pmod->ncoeff = k;
    panel::set_panel_vcv(pmod, p, rd.X, u, opt);

    for (int i = 0; i < p.n(); i++) pmod->yhat[rd.obs[(size_t) i]] = p.rd.y(i) - u(i);
    // the intercept of each unit: its mean of y less the slopes' part
    const Eigen::VectorXd slopes_fit = Xk * b - b(0) * Eigen::VectorXd::Ones(p.n());
    panel::set_ahat(pmod, p, panel::unit_means(p, p.rd.y - slopes_fit));
    const double pooled_ess = models::aux_ess(Xk, p.rd.y);
    info.F_dfn = p.N - 1;
    info.F_dfd = pmod->dfd;
    // the pooled fit is not restricted: no test of the unit effects under restrictions
    if (!panel::restricted(k)) info.F = ((pooled_ess - pmod->ess) / info.F_dfn) / (pmod->ess / pmod->dfd);
    return 0;
}

// Group means as a dataset of one observation per unit (the series of the
// model only), which the between model keeps as its data.
dataset_record *group_means_dataset(const panel_data &p, const dataset_record *dset, const Eigen::MatrixXd &ym,
                                    const Eigen::MatrixXd &Xm)
{
    dataset_record *md = create_new_dataset(dset->v, p.N, 0);
    if (md == nullptr) return nullptr;
    for (int v = 1; v < dset->v; v++) {
        g_strlcpy(md->varname[v], dset->varname[v], VNAMELEN);
        for (int i = 0; i < p.N; i++) md->Z[v][i] = NAN;
    }
    for (int i = 0; i < p.N; i++) {
        md->Z[p.rd.yvar][i] = ym(i, 0);
        for (size_t j = 0; j < p.rd.xvars.size(); j++) {
            if (p.rd.xvars[j] != 0) md->Z[p.rd.xvars[j]][i] = Xm(i, (Eigen::Index) j);
        }
    }
    return md;
}

int between(MODEL *pmod, panel_data &p, const dataset_record *dset, sikvo_opt opt)
{
    models::reg_data rd;
    rd.yvar = p.rd.yvar;
    rd.xvars = p.rd.xvars;
    rd.X = panel::unit_means(p, p.rd.X);
    rd.y = panel::unit_means(p, p.rd.y);
    rd.t1 = 0;
    rd.t2 = p.N - 1;
    for (int i = 0; i < p.N; i++) rd.obs.push_back(i);
    if (p.N <= (int) rd.xvars.size()) {
        sikvo_errmsg_sprintf("Insufficient observations: %d units for %d parameters", p.N, (int) rd.xvars.size());
        return ERR_TOO_FEW_OBS;
    }
    dataset_record *md = group_means_dataset(p, dset, rd.y, rd.X);
    if (md == nullptr) return ERR_NO_MEMORY;
    int err = models::lsq_on_data(pmod, rd, md, PANEL, opt & ~OPT_R);
    pmod->dataset = md;
    pmod->opt = (opt & ~OPT_R) | OPT_B;
    return err;
}

// Weights 1/s2_i from the units' pooled residual variances.
int unit_weights(MODEL *pmod, panel_data &p, const dataset_record *dset, sikvo_opt opt)
{
    Eigen::VectorXd e;
    models::aux_ess(p.rd.X, p.rd.y, &e);
    const Eigen::VectorXd s2 = panel::unit_means(p, e.array().square().matrix());
    for (int u = 0; u < p.N; u++) {
        if (!(s2(u) > 0)) {
            sikvo_errmsg_sprintf("Unit %d has no residual variance: the weights cannot be formed", p.unit_id[(size_t) u] + 1);
            return ERR_INVALID_ARG;
        }
    }
    models::reg_data rd = p.rd;
    rd.w.resize(p.n());
    for (int i = 0; i < p.n(); i++) rd.w(i) = 1.0 / s2(p.unit[(size_t) i]);
    int err = models::lsq_on_data(pmod, rd, dset, PANEL, opt & ~OPT_R);
    pmod->opt = (opt & ~OPT_R) | OPT_H;
    return err;
}

sikvo_opt estimator_bits(sikvo_opt opt)
{
    return opt & (OPT_P | OPT_U | OPT_B | OPT_H | OPT_F);
}

int check_options(sikvo_opt opt)
{
    const sikvo_opt e = estimator_bits(opt) & ~OPT_F;
    if (e & (e - 1)) {
        sikvo_errmsg_set("panel: the options --pooled, --random-effects, --between and --unit-weights "
                         "exclude each other");
        return ERR_BAD_OPTS;
    }
    if ((opt & (OPT_E | OPT_X)) && !(opt & OPT_U)) {
        sikvo_errmsg_set("panel: --nerlove and --unbalanced go with --random-effects");
        return ERR_BAD_OPTS;
    }
    return 0;
}

int estimate(MODEL *pmod, const int *list, dataset_record *dset, sikvo_opt opt)
{
    int yvar = 0;
    std::vector<int> xvars;
    int err = check_options(opt);
    if (!err) err = split_panel_list(list, &yvar, xvars);
    if (!err && (opt & OPT_D) && !(opt & OPT_B)) err = add_time_dummies(dset, xvars);
    if (err) return err;
    const bool effects = !(opt & (OPT_P | OPT_B | OPT_H));
    if (effects) constant_first(xvars);
    panel_data p;
    err = panel::gather_panel(yvar, xvars, dset, p);
    if (err) return err;
    panel_info info;
    info.N = p.N;
    info.Tmin = p.Tmin();
    info.Tmax = p.Tmax();
    if (opt & OPT_P) err = pooled(pmod, p, dset, opt);
    else if (opt & OPT_B) err = between(pmod, p, dset, opt);
    else if (opt & OPT_H) err = unit_weights(pmod, p, dset, opt);
    else if (opt & OPT_U) err = panel::random_effects(pmod, p, dset, opt, info);
    else err = fixed_effects(pmod, p, dset, opt, info);
    if (!err) panel::set_panel_info(pmod, info);
    return err;
}

} // namespace

MODEL panel_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *)
{
    MODEL mdl;
    sikvo_model_init(&mdl, dset);
    int err = estimate(&mdl, list, dset, opt);
    if (err) {
        clear_model(&mdl);
        mdl.errcode = err;
    }
    mdl.ci = PANEL;
    return mdl;
}
