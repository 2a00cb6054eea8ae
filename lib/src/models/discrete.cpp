// Maximum likelihood for binary logit and probit and for Poisson counts,
// by Newton steps with the expected information (Fisher scoring).
#include <cmath>
#include <cstdlib>

#include "limdep_internal.h"
#include "ml_constraint.h"
#include "models_internal.h"
#include "sikvo/estimators.h"

namespace {

enum family { F_LOGIT, F_PROBIT, F_POISSON };

// The state of the likelihood at one coefficient vector. The score is X' score_w and the
// information X' diag(info_w) X, so the Newton loop needs nothing else from the family.
struct glm_point {
    Eigen::VectorXd mean;     // fitted probabilities or counts
    Eigen::VectorXd score_w;  // d lnL / d eta for each row
    Eigen::VectorXd info_w;   // expected information weight per row
    double lnL = 0;
};

double clamp_p(double p)
{
    // Keeps the probability strictly between 0 and 1, so the logarithms and the divisions by pc *
    // (1 - pc) stay finite even when the index is extreme.
    return std::min(std::max(p, 1e-300), 1.0 - 1e-16);
}

// off: the offset of each row (empty: none).
glm_point evaluate(family f, const Eigen::MatrixXd &X, const Eigen::VectorXd &y, const Eigen::VectorXd &b,
                   const Eigen::VectorXd &off)
{
    const Eigen::Index n = y.size();
    glm_point g;
    g.mean.resize(n);
    g.score_w.resize(n);
    g.info_w.resize(n);
    Eigen::VectorXd eta = X * b;
    // The offset enters the index with a fixed coefficient of one and is not estimated.
    if (off.size() > 0) eta += off;
    for (Eigen::Index i = 0; i < n; i++) {
        const double e = eta(i);
        if (f == F_POISSON) {
            double mu = std::exp(e);
            g.mean(i) = mu;
            g.score_w(i) = y(i) - mu;
            g.info_w(i) = mu;
            // The lgamma term is log(y!). It does not depend on b, but leaving it out would change
            // the reported likelihood. For y = 3 and index 0 the row adds -1 - log(6) = -2.79.
            g.lnL += y(i) * e - mu - std::lgamma(y(i) + 1.0);
            continue;
        }
        double p, dens;
        if (f == F_LOGIT) {
            p = 1.0 / (1.0 + std::exp(-e));
            dens = p * (1.0 - p);
        } else {
            p = models::normal_cdf(e);
            dens = models::normal_pdf(e);
        }
        double pc = clamp_p(p);
        // The unclamped probability is reported as the fitted value; only the likelihood terms use
        // pc.
        g.mean(i) = p;
        // For the logit, dens equals p * (1 - p) and this reduces to y - p. At index 0 with y = 1
        // the score weight is 0.5 and the information weight 0.25.
        g.score_w(i) = (y(i) - pc) * dens / (pc * (1.0 - pc));
        g.info_w(i) = dens * dens / (pc * (1.0 - pc));
        g.lnL += y(i) > 0 ? std::log(pc) : std::log1p(-pc);
    }
    return g;
}

// Starts from zero coefficients and repeats scoring steps until both the likelihood and the
// coefficients settle. b, V and g are ready to use only when 0 is returned.
int maximize_free(family f, const Eigen::MatrixXd &X, const Eigen::VectorXd &y, const Eigen::VectorXd &off,
                  Eigen::VectorXd &b, Eigen::MatrixXd &V, glm_point &g, int *iters)
{
    b = Eigen::VectorXd::Zero(X.cols());
    g = evaluate(f, X, y, b, off);
    for (int it = 1; it <= 100; it++) {
        Eigen::MatrixXd I = X.transpose() * (X.array().colwise() * g.info_w.array()).matrix();
        Eigen::VectorXd s = X.transpose() * g.score_w;
        Eigen::LDLT<Eigen::MatrixXd> ldlt(I);
        if (ldlt.info() != Eigen::Success) break;
        Eigen::VectorXd step = ldlt.solve(s);
        double old = g.lnL;
        // Tries the full step first and halves it until the likelihood no longer falls; if no
        // length works, b and g stay as they were.
        for (double lambda = 1.0; lambda > 1e-8; lambda /= 2) {
            glm_point trial = evaluate(f, X, y, b + lambda * step, off);
            // The small allowance lets through a drop from rounding near the maximum: at a
            // log-likelihood of -500 it is 5e-10.
            if (std::isfinite(trial.lnL) && trial.lnL >= old - 1e-12 * std::fabs(old)) {
                b += lambda * step;
                g = trial;
                break;
            }
        }
        *iters = it;
        // The likelihood must have stopped changing and the full step, before halving, must be
        // tiny. Either alone could end the loop on a flat stretch or after a heavily shortened
        // step.
        if (std::fabs(g.lnL - old) < 1e-12 * (std::fabs(old) + 1e-10) && step.norm() < 1e-8 * (b.norm() + 1)) {
            Eigen::MatrixXd Ic = X.transpose() * (X.array().colwise() * g.info_w.array()).matrix();
            V = Ic.ldlt().solve(Eigen::MatrixXd::Identity(X.cols(), X.cols()));
            // With perfect prediction the likelihood levels off while the coefficients run away.
            // Huge coefficients or a covariance that is not finite therefore count as failure.
            if (b.cwiseAbs().maxCoeff() > 1e6 || !std::isfinite(V.sum())) break;
            return 0;
        }
    }
    sikvo_errmsg_set("The maximum likelihood iterations did not converge (perfect prediction?)");
    return ERR_SINGULAR;
}

// Under restrictions b = b0 + N t the linear predictor is X b0 + (X N) t:
// the free part is the model's fit on the regressors X N with X b0 added
// to the offset.
int maximize(family f, const Eigen::MatrixXd &X, const Eigen::VectorXd &y, const Eigen::VectorXd &off,
             Eigen::VectorXd &b, Eigen::MatrixXd &V, glm_point &g, int *iters)
{
    const models::linear_constraint *c = models::active_constraint(X.cols());
    if (c == nullptr) return maximize_free(f, X, y, off, b, V, g, iters);
    // A named object, so it lasts until the function returns and covers the inner fit as well as
    // the final evaluation.
    models::constraint_set_aside aside;
    // For b1 + b2 = 1 one choice is b0 = (1, 0) and N = (-1, 1)'; then t = 0.4 stands for b =
    // (0.6, 0.4).
    Eigen::VectorXd off_t = X * c->b0;
    if (off.size() > 0) off_t += off;
    Eigen::VectorXd t;
    Eigen::MatrixXd Vt;
    const int err = maximize_free(f, X * c->N, y, off_t, t, Vt, g, iters);
    if (err) return err;
    b = c->full(t);
    V = c->full_covariance(Vt);
    // Evaluated again with the full regressors, the full b and the caller's own offset; the index
    // is the same as in the restricted fit.
    g = evaluate(f, X, y, b, off);
    return 0;
}

int check_dependent(family f, const Eigen::VectorXd &y, const char *name)
{
    for (Eigen::Index i = 0; i < y.size(); i++) {
        double v = y(i);
        // NaN fails these comparisons too, so a missing value would be rejected.
        bool ok = (f == F_POISSON) ? (v >= 0 && v == std::floor(v)) : (v == 0 || v == 1);
        if (!ok) {
            sikvo_errmsg_sprintf(f == F_POISSON ? "The dependent variable %s must be a count (0, 1, 2, ...)"
                                                : "The dependent variable %s must be binary (0 or 1)",
                                 name);
            return ERR_INVALID_ARG;
        }
    }
    // With a single outcome the constant would run off to infinity, and null_lnL would take the
    // logarithm of zero.
    if (f != F_POISSON && (y.sum() == 0 || y.sum() == y.size())) {
        sikvo_errmsg_sprintf("The dependent variable %s takes only one value", name);
        return ERR_INVALID_ARG;
    }
    return 0;
}

// Log-likelihood of the model with a constant only (and the offset).
double null_lnL(family f, const Eigen::VectorXd &y, const Eigen::VectorXd &off)
{
    const double n = (double) y.size(), m = y.mean();
    if (f == F_POISSON) {
        const bool have_off = off.size() > 0;
        // The constant has a closed form: it makes the fitted counts add up to the observed ones.
        // For y = (1, 2, 3) without an offset it is log(6 / 3).
        const double a = std::log(y.sum() / (have_off ? off.array().exp().sum() : n));
        double l = 0;
        for (Eigen::Index i = 0; i < y.size(); i++) {
            const double eta = a + (have_off ? off(i) : 0.0);
            l += y(i) * eta - std::exp(eta) - std::lgamma(y(i) + 1.0);
        }
        return l;
    }
    // The constant-only model fits the sample mean to each row; 10 rows with mean 0.3 give -6.11.
    return n * (m * std::log(m) + (1 - m) * std::log(1 - m));
}

void fill_results(MODEL *pmod, family f, const models::reg_data &rd, const dataset_record *dset,
                  const Eigen::VectorXd &b, const Eigen::MatrixXd &V, const glm_point &g,
                  const Eigen::VectorXd &off)
{
    const int n = (int) rd.y.size(), k = (int) b.size();
    models::set_model_sample(pmod, rd, dset);
    pmod->ncoeff = k;
    pmod->dfd = n - k;
    // Series 0 is the constant, so ifc becomes 1 if it is among the regressors, and dfn then
    // counts the slopes only.
    for (int v : rd.xvars) pmod->ifc |= (v == 0);
    pmod->dfn = k - pmod->ifc;
    pmod->coeff = (double *) malloc(sizeof(double) * (size_t) k);
    for (int i = 0; i < k; i++) pmod->coeff[i] = b(i);
    models::set_vcv(pmod, V);
    // Residuals and fitted values are as long as the whole data set, not the sample, and
    // fill_series places them with the help of rd.
    pmod->uhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    pmod->yhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    Eigen::VectorXd u = rd.y - g.mean;
    models::fill_series(pmod->uhat, dset->n, rd, u);
    models::fill_series(pmod->yhat, dset->n, rd, g.mean);
    models::set_fit_stats(pmod, rd, u, u.squaredNorm());
    // These assignments come after set_fit_stats so that they have the last word on the fields
    // they touch.
    pmod->sigma = NAN;
    pmod->lnL = g.lnL;
    pmod->lnL0 = null_lnL(f, rd.y, off);
    pmod->chisq = 2.0 * (g.lnL - pmod->lnL0);
    // With lnL = -50, lnL0 = -60 and k = 3 the likelihood ratio statistic is 20, this measure
    // 0.167 and the one adjusted for k 0.117.
    pmod->rsq = 1.0 - g.lnL / pmod->lnL0;
    pmod->adjrsq = 1.0 - (g.lnL - k) / pmod->lnL0;
    pmod->fstt = NAN;
    pmod->dw = pmod->rho = NAN;
    models::set_info_criteria(pmod);
    if (f != F_POISSON) {
        // A case is correct when the fitted probability and y fall on the same side of 0.5; a
        // probability of exactly 0.5 predicts 0.
        for (int i = 0; i < n; i++) pmod->correct += ((g.mean(i) > 0.5) == (rd.y(i) > 0.5));
    }
    models::set_param_names(pmod, dset, rd.xvars);
    pmod->depvar = models::dupstr(models::series_name(dset, rd.yvar));
    if (f == F_PROBIT && rd.X.cols() == b.size()) {
        const double lm = models::probit_normality_stat(rd.X, rd.y, b);
        models::attach_test(pmod, OPT_S, TEST_NORMAL, TESTSTAT_CHISQ, 0, 2, 0, lm, models::chisq_pvalue(lm, 2),
                            nullptr);
    }
}

// Each step runs only while err is 0, so the first failure keeps its message and skips the rest.
// The model returned then carries just the error code.
MODEL estimate(family f, int ci, const int *list, dataset_record *dset, sikvo_opt opt)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    m.ci = ci;
    m.opt = opt;
    int err = 0;
    std::vector<int> x;
    if (list == nullptr || list[0] < 2) {
        sikvo_errmsg_set("A dependent variable and at least one regressor are needed");
        err = ERR_ARG_COUNT;
    }
    int i = 2;
    // list[0] is the number of entries and list[1] the dependent variable, so regressors start at
    // 2. Afterwards i is at the separator, or one past the end if there is none.
    for (; !err && i <= list[0] && list[i] != LISTSEP; i++) x.push_back(list[i]);
    // a count model's offset follows the separator
    const int offv = (!err && f == F_POISSON && i < list[0]) ? list[i + 1] : 0;
    // A separator must be followed by exactly one valid series. In the list 5, 3, 0, 4, LISTSEP, 7
    // the separator is entry 4 and entry 5, the last, is the offset.
    if (!err && f == F_POISSON && i <= list[0] && (i + 1 != list[0] || offv <= 0 || offv >= dset->v)) {
        sikvo_errmsg_set("The offset must be one series after ';'");
        err = ERR_INVALID_ARG;
    }
    models::reg_data rd;
    if (!err) err = models::gather_data(list[1], x, 0, offv ? std::vector<int>{offv} : std::vector<int>{}, dset, rd);
    Eigen::VectorXd off;
    if (!err && offv > 0) {
        off.resize(rd.y.size());
        // Read through rd.obs, so that entry r of the offset belongs to row r of X.
        for (Eigen::Index r = 0; r < off.size(); r++) off(r) = dset->Z[offv][rd.obs[(size_t) r]];
    }
    if (!err) err = check_dependent(f, rd.y, models::series_name(dset, list[1]));
    models::ls_fit lf;
    // Least squares is run only to find redundant regressors, which would make the information
    // matrix singular.
    if (!err) err = models::ls_solve(rd.X, rd.y, lf);
    if (!err && lf.kept.size() < x.size()) {
        sikvo_errmsg_set("The regressors are collinear");
        err = ERR_SINGULAR;
    }
    Eigen::VectorXd b;
    Eigen::MatrixXd V;
    glm_point g;
    if (!err) err = maximize(f, rd.X, rd.y, off, b, V, g, &m.iters);
    if (!err) {
        // Copies the dependent variable and the regressors; an offset is added back behind a
        // separator, so the stored list has the same layout as the input.
        std::vector<int> l(list + 1, list + 1 + 1 + x.size());
        if (offv > 0) l.insert(l.end(), {LISTSEP, offv});
        m.list = models::make_list(l);
        fill_results(&m, f, rd, dset, b, V, g, off);
    } else {
        clear_model(&m);
        // Set after clear_model, so that clearing the model cannot wipe the code.
        m.errcode = err;
    }
    return m;
}

} // namespace

MODEL logit_probit(int *list, dataset_record *dset, int ci, sikvo_opt opt, PRN *prn)
{
    (void) prn;
    // The order of these tests matters. An ordered outcome has to be caught before estimate, whose
    // check_dependent accepts only 0 and 1, but a request through OPT_M or OPT_E takes precedence
    // over it.
    if (!(opt & (OPT_M | OPT_E)) && ((opt & OPT_D) || models::is_ordered_outcome(list, dset))) {
        return models::ordered_model(list, dset, ci, opt);
    }
    if ((opt & OPT_M) && ci == LOGIT) return models::mnl_model(list, dset, opt);
    if ((opt & OPT_E) && !(opt & OPT_M)) return limdep::re_binary_model(list, dset, ci, opt);
    // Logit with OPT_M has already returned above, so what arrives here with that option is the
    // probit case.
    if (opt & OPT_M) return limdep::mnp_model(list, dset, opt);
    return estimate(ci == PROBIT ? F_PROBIT : F_LOGIT, ci == PROBIT ? PROBIT : LOGIT, list, dset, opt);
}

MODEL count_model(const int *list, int ci, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    (void) prn;
    // The negative binomial has its own estimator; any other ci is fitted as Poisson.
    if (ci == NEGBIN) return models::negbin_model(list, dset, opt);
    return estimate(F_POISSON, POISSON, list, dset, opt);
}
