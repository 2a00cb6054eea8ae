// Maximum likelihood and model filling shared by the limited dependent
// variable estimators, and the normal probabilities they need.
#include <cmath>
#include <cstdlib>

#include "limdep_internal.h"
#include "sikvo/matrix.h"
#include "sikvo/stats.h"
#include "sikvo/strutils.h"

namespace limdep {

// Carries a likelihood model from its variable list to a filled MODEL. ml_estimate maximises the
// log-likelihood and derives the covariance, take_estimates_with_scale can turn a log-scale
// parameter into the scale itself, and fill_model copies the collected results into the model.
// Wald statistics are computed from the same coefficients and covariance. The normal probability
// functions at the end are written to stay accurate in the tails and at correlations near 1 in
// absolute value.
std::vector<std::vector<int>> list_parts(const int *list)
{
    std::vector<std::vector<int>> parts(1);
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        // A separator opens a new part at once, so 1 2 LISTSEP 3 gives {1, 2} and {3}, and a NULL
        // list gives one empty part.
        if (list[i] == LISTSEP) parts.emplace_back();
        else parts.back().push_back(list[i]);
    }
    return parts;
}

int ml_estimate(const score_fn &f, const Eigen::VectorXd &theta, sikvo_opt opt, const char *who, ml_result &r,
                PRN *prn)
{
    // The maximiser and the covariance step need no scores, so the wrapper passes NULL for them.
    const models::loglik_fn lf = [&f](const Eigen::VectorXd &t, Eigen::VectorXd *g) { return f(t, g, nullptr); };
    r.theta = theta;
    int err = models::newton_maximize(lf, r.theta, &r.lnL, &r.iters, who);
    if (!err) err = models::ml_covariance(lf, r.theta, r.V, who);
    if (!err && (opt & OPT_R)) {
        Eigen::MatrixXd G;
        f(r.theta, nullptr, &G);
        // r.V holds the inverse of minus the Hessian at this point. G has one score per row, so
        // G'G is the sum of their outer products, and the scores must be taken at the final
        // estimates.
        r.V = r.V * (G.transpose() * G) * r.V;
    }
    if ((opt & OPT_V) && prn != nullptr) {
        pprintf(prn, "%s: %d Newton iterations, log-likelihood %.10g%s\n", who, r.iters, r.lnL,
                err ? " (no convergence)" : "");
    }
    return err;
}

void fill_model(MODEL *m, const models::reg_data &rd, const dataset_record *dset, const ml_fill &f)
{
    const int n = (int) rd.obs.size(), k = (int) f.coeff.size();
    m->ci = f.ci;
    m->opt = f.opt;
    models::set_model_sample(m, rd, dset);
    m->iters = f.iters;
    free(m->list);
    m->list = models::make_list(f.list);
    m->ncoeff = k;
    m->coeff = (double *) malloc(sizeof(double) * (size_t) k);
    for (int i = 0; i < k; i++) m->coeff[i] = f.coeff(i);
    models::set_vcv(m, f.V);
    strings_array_free(m->params, m->nparams);
    m->nparams = k;
    m->params = (char **) calloc((size_t) k + 1, sizeof(char *));
    for (int i = 0; i < k; i++) m->params[i] = models::dupstr(f.names[(size_t) i]);
    free(m->uhat);
    free(m->yhat);
    m->uhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    m->yhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    models::fill_series(m->uhat, dset->n, rd, f.uhat);
    models::fill_series(m->yhat, dset->n, rd, f.yhat);
    m->dfd = n - k;
    Eigen::VectorXd u = f.uhat;
    // Only this copy has its non-finite residuals zeroed, to keep the sum of squares finite; the
    // series stored in the model comes from the unaltered f.uhat.
    for (Eigen::Index i = 0; i < u.size(); i++) if (!std::isfinite(u(i))) u(i) = 0;
    models::set_fit_stats(m, rd, u, u.squaredNorm());
    m->ifc = 0;
    for (int v : rd.xvars) m->ifc |= (v == 0);
    m->dfn = f.nx - m->ifc;
    m->sigma = m->rho = m->dw = NAN;
    // Assigned after set_fit_stats so that NAN replaces whatever that call may have stored in
    // these fields.
    m->rsq = m->adjrsq = m->fstt = m->chisq = NAN;
    m->lnL = f.lnL;
    models::set_info_criteria(m);
    free(m->depvar);
    m->depvar = models::dupstr(models::series_name(dset, f.list.empty() ? 0 : f.list[0]));
}

// The derivative of exp(theta) is the scale itself, so the variance is multiplied by its square
// and the covariances by the scale: at a scale of 2, a variance of 0.01 becomes 0.04. The name is
// appended, so f.names must already hold the k names before it.
void take_estimates_with_scale(ml_fill &f, const ml_result &r, int k, const char *name)
{
    const double s = std::exp(r.theta(k));
    f.coeff = r.theta;
    f.coeff(k) = s;
    Eigen::MatrixXd J = Eigen::MatrixXd::Identity(r.theta.size(), r.theta.size());
    J(k, k) = s;
    f.V = J * r.V * J;
    f.names.push_back(name);
}

double slopes_wald(const ml_fill &f, const std::vector<int> &xvars)
{
    std::vector<int> slopes;
    // The position in xvars serves as the coefficient index, so the regressors must lead the
    // coefficient vector in the same order. For xvars {0, 3, 5} the tested indices are 1 and 2.
    for (size_t j = 0; j < xvars.size(); j++) if (xvars[j] != 0) slopes.push_back((int) j);
    return wald_zero(f.coeff, f.V, slopes);
}

MODEL failed(MODEL &m, int err)
{
    clear_model(&m);
    // Set after clear_model so that clearing cannot wipe the error code.
    m.errcode = err;
    return m;
}

int set_model_scalar(MODEL *m, const char *key, double x)
{
    sikvo_matrix *s = sikvo_matrix_alloc(1, 1);
    if (s == nullptr) return ERR_NO_MEMORY;
    s->val[0] = x;
    return sikvo_model_set_matrix_data(m, key, s);
}

double model_scalar(const MODEL *m, const char *key)
{
    const sikvo_matrix *s = models::matrix_data_item(m, key);
    return (s != nullptr && s->rows * s->cols == 1) ? s->val[0] : NAN;
}

double wald_zero(const Eigen::VectorXd &b, const Eigen::MatrixXd &V, const std::vector<int> &idx)
{
    const Eigen::Index q = (Eigen::Index) idx.size();
    // With nothing to test, as in a model with only a constant, the statistic is undefined rather
    // than zero.
    if (q == 0) return NAN;
    Eigen::VectorXd r(q);
    Eigen::MatrixXd S(q, q);
    for (Eigen::Index i = 0; i < q; i++) {
        r(i) = b(idx[(size_t) i]);
        for (Eigen::Index j = 0; j < q; j++) S(i, j) = V(idx[(size_t) i], idx[(size_t) j]);
    }
    Eigen::LDLT<Eigen::MatrixXd> ldlt(S);
    if (ldlt.info() != Eigen::Success) return NAN;
    return r.dot(ldlt.solve(r));
}

double log_normal_cdf(double z)
{
    // Far below this bound normal_cdf underflows to 0 and its logarithm would be minus infinity.
    // The series gives about -454.32 at z = -30.
    if (z > -30) return std::log(normal_cdf(z));
    // the asymptotic series of the Mills ratio
    const double z2 = z * z;
    return -0.5 * z2 - std::log(-z) - 0.5 * std::log(2 * M_PI) + std::log1p(-1 / z2 + 3 / (z2 * z2));
}

double normal_interval(double za, double zb)
{
    // in the upper tail the complements keep their precision
    if (za > 0) return normal_cdf(-za) - normal_cdf(-zb);
    return normal_cdf(zb) - normal_cdf(za);
}

namespace {

// Gauss-Legendre nodes (negative half) and weights on [-1, 1] with 6, 12
// and 20 points.
const double gl_x[3][10] = {
    {-0.9324695142031522, -0.6612093864662647, -0.2386191860831970},
    {-0.9815606342467191, -0.9041172563704750, -0.7699026741943050, -0.5873179542866171,
     -0.3678314989981802, -0.1252334085114692},
    {-0.9931285991850949, -0.9639719272779138, -0.9122344282513259, -0.8391169718222188,
     -0.7463319064601508, -0.6360536807265150, -0.5108670019508271, -0.3737060887154196,
     -0.2277858511416451, -0.07652652113349733}};
// Each row sums to 1, half the length of [-1, 1], because a weight is applied to a node and to its
// mirror image. Shorter rows are padded with zeros.
const double gl_w[3][10] = {
    {0.1713244923791705, 0.3607615730481384, 0.4679139345726904},
    {0.04717533638651177, 0.1069393259953183, 0.1600783285433464, 0.2031674267230659,
     0.2334925365383547, 0.2491470458134029},
    {0.01761400713915212, 0.04060142980038694, 0.06267204833410906, 0.08327674157670475,
     0.1019301198172404, 0.1181945319615184, 0.1316886384491766, 0.1420961093183821,
     0.1491729864726037, 0.1527533871307259}};

// P(X > h, Y > k) for standard normals with correlation r, by Gauss-Legendre
// quadrature of the integral over the correlation (Drezner and Wesolowsky;
// Genz's refinement near |r| = 1).
double bvn_upper(double h, double k, double r)
{
    const int ng = std::fabs(r) < 0.3 ? 0 : std::fabs(r) < 0.75 ? 1 : 2;
    const int lg = ng == 0 ? 3 : ng == 1 ? 6 : 10;
    const double *x = gl_x[ng], *w = gl_w[ng];
    double hk = h * k, bvn = 0;
    if (std::fabs(r) < 0.925) {
        const double hs = (h * h + k * k) / 2, asr = std::asin(r);
        for (int i = 0; i < lg; i++) {
            for (double sgn : {1.0, -1.0}) {
                // Maps a node from [-1, 1] to an angle between 0 and asin(r).
                const double sn = std::sin(asr * (sgn * x[i] + 1) / 2);
                bvn += w[i] * std::exp((sn * hk - hs) / (1 - sn * sn));
            }
        }
        // For h = k = 0 and r = 0.5 the weighted sum is 2, giving 2 * (pi / 6) / (4 * pi) = 1/12.
        // Adding the independent case, 1/4, gives 1/3.
        return bvn * asr / (4 * M_PI) + normal_cdf(-h) * normal_cdf(-k);
    }
    if (r < 0) {
        k = -k;
        hk = -hk;
    }
    if (std::fabs(r) < 1) {
        // The factored form of 1 - r * r loses fewer digits when r is close to 1 or -1.
        const double as = (1 - r) * (1 + r);
        double a = std::sqrt(as);
        const double bs = (h - k) * (h - k), c = (4 - hk) / 8, d = (12 - hk) / 16;
        bvn = a * std::exp(-(bs / as + hk) / 2) * (1 - c * (bs - as) * (1 - d * bs / 5) / 3 + c * d * as * as / 5);
        if (hk > -160) {
            const double b = std::sqrt(bs);
            bvn -= std::exp(-hk / 2) * std::sqrt(2 * M_PI) * normal_cdf(-b / a) * b * (1 - c * bs * (1 - d * bs / 5) / 3);
        }
        a /= 2;
        for (int i = 0; i < lg; i++) {
            for (double sgn : {1.0, -1.0}) {
                const double xs = std::pow(a * (sgn * x[i] + 1), 2), rs = std::sqrt(1 - xs);
                const double asr = -(bs / xs + hk) / 2;
                if (asr > -100) {
                    bvn += a * w[i] * std::exp(asr) *
                           (std::exp(-hk * (1 - rs) / (2 * (1 + rs))) / rs - (1 + c * xs * (1 + d * xs)));
                }
            }
        }
        bvn = -bvn / (2 * M_PI);
    }
    // At r = 1 the correction is 0 and what remains is P(X > max(h, k)). For negative r, k was
    // negated above, so the last term is the probability between h and the flipped k.
    if (r > 0) return bvn + normal_cdf(-std::max(h, k));
    bvn = -bvn;
    if (k > h) bvn += normal_cdf(k) - normal_cdf(h);
    return bvn;
}

} // namespace

double bvnorm_cdf(double h, double k, double r)
{
    // Negating both variables keeps their correlation, which turns the lower-tail probability into
    // an upper-tail one. The maximum removes a tiny negative rounding result.
    return std::max(0.0, bvn_upper(-h, -k, r));
}

} // namespace limdep
