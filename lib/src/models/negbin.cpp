// Negative binomial regression by maximum likelihood: NegBin 2 (variance
// mu(1 + alpha mu)) or, with OPT_M, NegBin 1 (variance mu(1 + alpha)).
// Newton steps on (beta, log alpha) from the Poisson estimates.
#include <boost/math/special_functions/digamma.hpp>
#include <cmath>
#include <cstdlib>

#include "models_internal.h"
#include "sikvo/estimators.h"

namespace {

using boost::math::digamma;

// The members are references, so the matrix and vectors must outlive the problem and any function
// object that captures it.
struct nb_problem {
    const Eigen::MatrixXd &X;
    const Eigen::VectorXd &y;
    const Eigen::VectorXd &off;   // offset of each row, or empty
    bool nb1;
};

Eigen::VectorXd linear_index(const nb_problem &p, const Eigen::VectorXd &b)
{
    // The offset enters with a fixed coefficient of one and therefore has no entry in b.
    Eigen::VectorXd eta = p.X * b;
    if (p.off.size() > 0) eta += p.off;
    return eta;
}

// The log-likelihood at theta = (beta, log alpha); the gradient into g.
double nb_loglik(const nb_problem &p, const Eigen::VectorXd &theta, Eigen::VectorXd *g)
{
    const int k = (int) p.X.cols();
    // Searching over log alpha keeps alpha positive whatever step the optimizer takes.
    const double alpha = std::exp(theta(k));
    const Eigen::VectorXd eta = linear_index(p, theta.head(k));
    double ll = 0, ga = 0;
    Eigen::VectorXd geta(p.y.size());
    for (Eigen::Index i = 0; i < p.y.size(); i++) {
        const double y = p.y(i), mu = std::exp(eta(i));
        if (p.nb1) {
            // In NegBin 1 the shape r differs by row because it follows mu. c is the derivative of
            // the row's log-likelihood with respect to r, and both gradient parts reuse it.
            const double r = mu / alpha, c = digamma(y + r) - digamma(r) - std::log1p(alpha);
            ll += std::lgamma(y + r) - std::lgamma(r) - std::lgamma(y + 1) - r * std::log1p(alpha)
                  + y * (std::log(alpha) - std::log1p(alpha));
            // r is proportional to exp(eta), so its derivative with respect to eta is r itself.
            geta(i) = r * c;
            // The bracket is the derivative with respect to alpha: through r, whose derivative is
            // -r / alpha, and then directly. The leading alpha converts it to log alpha.
            ga += alpha * (-(r / alpha) * c - r / (1 + alpha) + y / (alpha * (1 + alpha)));
        } else {
            // In NegBin 2 the shape is the same for every row, so mu and alpha have separate
            // derivatives. For alpha = 0.5, mu = 2 and y = 4, geta is (4 - 2) / (1 + 1) = 1.
            const double r = 1.0 / alpha;
            ll += std::lgamma(y + r) - std::lgamma(r) - std::lgamma(y + 1) + r * std::log(r / (r + mu))
                  + y * std::log(mu / (r + mu));
            geta(i) = (y - mu) / (1 + alpha * mu);
            // The factor -r is the derivative of r = 1 / alpha with respect to log alpha.
            ga += -r * (digamma(y + r) - digamma(r) + std::log(r / (r + mu)) + (mu - y) / (r + mu));
        }
    }
    if (g != nullptr) {
        g->resize(k + 1);
        // The chain rule: derivatives by row index become derivatives by coefficient through X'.
        g->head(k) = p.X.transpose() * geta;
        (*g)(k) = ga;
    }
    return ll;
}

void fill_nb(MODEL *m, const nb_problem &p, const models::reg_data &rd, const dataset_record *dset,
             const Eigen::VectorXd &theta, const Eigen::MatrixXd &Vt, double ll)
{
    const int k = (int) rd.X.cols(), n = (int) rd.y.size();
    const double alpha = std::exp(theta(k));
    // m still holds the Poisson results, which are replaced here. Its coeff array must already
    // have room for k + 1 values.
    for (int i = 0; i < k; i++) m->coeff[i] = theta(i);
    m->coeff[k] = alpha;
    Eigen::MatrixXd J = Eigen::MatrixXd::Identity(k + 1, k + 1);
    // The delta method: with alpha = 0.5, a variance of 0.04 for log alpha becomes 0.5 * 0.04 *
    // 0.5 = 0.01, and its covariances with beta are halved.
    J(k, k) = alpha;                       // from log alpha to alpha
    models::set_vcv(m, J * Vt * J);
    const Eigen::VectorXd mu = linear_index(p, theta.head(k)).array().exp();
    const Eigen::VectorXd u = rd.y - mu;
    models::fill_series(m->uhat, dset->n, rd, u);
    models::fill_series(m->yhat, dset->n, rd, mu);
    m->ncoeff = k + 1;
    m->dfd = n - k - 1;
    m->lnL = ll;
    models::set_info_criteria(m);
    // These statistics are blanked so that no Poisson values remain beside the new estimates.
    m->chisq = m->rsq = m->adjrsq = NAN;
    m->ess = u.squaredNorm();
    // Room for the k names, alpha and a closing null. The name strings move to the new array, so
    // the old pointer array alone is freed.
    char **names = (char **) calloc((size_t) k + 2, sizeof(char *));
    for (int i = 0; i < k; i++) names[i] = m->params[i];
    names[k] = models::dupstr("alpha");
    free(m->params);
    m->params = names;
    m->nparams = k + 1;
}

} // namespace

namespace models {

MODEL negbin_model(const int *list, dataset_record *dset, sikvo_opt opt)
{
    // the Poisson estimates (which check the list and its offset) start
    MODEL m = count_model(list, POISSON, dset, opt & ~OPT_M, nullptr);
    if (m.errcode) return m;
    std::vector<int> x = model_xvars(&m);
    const int offv = sikvo_model_get_int(&m, "offset_var");
    reg_data rd;
    int err = gather_data(list[1], x, 0, offv ? std::vector<int>{offv} : std::vector<int>{}, dset, rd);
    Eigen::VectorXd off;
    if (!err && offv > 0) {
        off.resize(rd.y.size());
        // Row i of the estimation sample need not be row i of the dataset; rd.obs gives the
        // dataset row.
        for (Eigen::Index i = 0; i < off.size(); i++) off(i) = dset->Z[offv][rd.obs[(size_t) i]];
    }
    const int k = (int) x.size();
    Eigen::VectorXd theta(k + 1);
    for (int i = 0; i < k; i++) theta(i) = m.coeff[i];
    // The search begins at alpha = 0.5, as the Poisson model supplies no estimate of it.
    theta(k) = std::log(0.5);
    const nb_problem p{rd.X, rd.y, off, (opt & OPT_M) != 0};
    const loglik_fn f = [&p](const Eigen::VectorXd &t, Eigen::VectorXd *g) { return nb_loglik(p, t, g); };
    double ll = NAN;
    Eigen::MatrixXd Vt;
    if (!err) err = newton_maximize(f, theta, &ll, &m.iters, "negbin");
    if (!err) err = ml_covariance(f, theta, Vt, "negbin");
    if (!err) {
        // Enlarged before fill_nb, which writes alpha into the extra slot at index k.
        m.coeff = (double *) realloc(m.coeff, sizeof(double) * (size_t) (k + 1));
        fill_nb(&m, p, rd, dset, theta, Vt, ll);
        m.ci = NEGBIN;
        m.opt = opt;
    } else {
        clear_model(&m);
        // Set after clear_model so that clearing cannot erase it.
        m.errcode = err;
    }
    return m;
}

} // namespace models
