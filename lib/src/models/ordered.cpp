// Ordered logit and probit by maximum likelihood: slopes (no constant)
// and the cut points between the ordered outcomes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "models_internal.h"
#include "sikvo/estimators.h"
#include "sikvo/stats.h"

namespace {

// Estimates the chance of each ordered outcome as the area between two neighbouring cut points,
// shifted by the row's index X * beta. The parameter vector holds the k slopes first and the J - 1
// cut points after them, and the functions here rely on that layout. ordered_model() gathers the
// data, codes the outcomes and takes starting values from their shares, then passes the
// log-likelihood with its gradient to the Newton maximizer. The covariance and the model record
// follow only if each stage succeeds.
struct ordered_problem {
    Eigen::MatrixXd X;
    std::vector<int> cat;        // outcome of each row, 0..J-1
    int J = 0;
    bool probit = false;
};

// The outermost cut points are infinite, so the limits are returned exactly and the two end
// categories need no special case.
double cdf(const ordered_problem &p, double z)
{
    if (std::isinf(z)) return z > 0 ? 1.0 : 0.0;
    return p.probit ? normal_cdf(z) : 1.0 / (1.0 + std::exp(-z));
}

double pdf(const ordered_problem &p, double z)
{
    if (std::isinf(z)) return 0.0;
    if (p.probit) return normal_pdf(z);
    // The logistic density is symmetric, so |z| gives the same value; exp(-z) itself would
    // overflow for a large negative z and turn the ratio into NaN.
    const double e = std::exp(-std::fabs(z));
    return e / ((1 + e) * (1 + e));
}

// Lower bound of category j, and with j + 1 its upper bound. For J = 3, category 0 runs from
// -infinity to theta(k), category 1 to theta(k + 1) and category 2 to infinity.
double cut(const Eigen::VectorXd &theta, int k, int J, int j)
{
    if (j <= 0) return -INFINITY;
    if (j >= J) return INFINITY;
    return theta(k + j - 1);
}

// Fills the gradient only when g is given. NaN marks a point where the likelihood cannot be
// evaluated, and g is then incomplete.
double ordered_loglik(const ordered_problem &p, const Eigen::VectorXd &theta, Eigen::VectorXd *g)
{
    const int k = (int) p.X.cols();
    const Eigen::VectorXd xb = p.X * theta.head(k);
    if (g != nullptr) *g = Eigen::VectorXd::Zero(theta.size());
    double ll = 0;
    for (Eigen::Index i = 0; i < xb.size(); i++) {
        const int j = p.cat[(size_t) i];
        const double hi = cut(theta, k, p.J, j + 1) - xb(i), lo = cut(theta, k, p.J, j) - xb(i);
        const double P = cdf(p, hi) - cdf(p, lo);
        // Cut points out of order, or a probability too small to represent, give P <= 0; the
        // negated test catches NaN as well.
        if (!(P > 0)) return NAN;
        ll += std::log(P);
        if (g == nullptr) continue;
        const double fh = pdf(p, hi), fl = pdf(p, lo);
        // The index enters both bounds with a minus sign, hence the subtraction for the slopes.
        g->head(k) -= p.X.row(i).transpose() * ((fh - fl) / P);
        // Only finite bounds are parameters: the top category has no upper cut point and the
        // bottom one no lower.
        if (j + 1 < p.J) (*g)(k + j) += fh / P;
        if (j > 0) (*g)(k + j - 1) -= fl / P;
    }
    return ll;
}

// Outcomes as categories 0..J-1 in the order of their values.
int categorise(const Eigen::VectorXd &y, ordered_problem &p, std::vector<double> &values)
{
    values.assign(y.data(), y.data() + y.size());
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    p.J = (int) values.size();
    for (Eigen::Index i = 0; i < y.size(); i++) {
        // The position in the sorted distinct values is the category: outcomes 3, 1, 3, 7 give
        // values 1, 3, 7 and categories 1, 0, 1, 2. Gaps between the values therefore play no
        // part.
        p.cat.push_back((int) (std::lower_bound(values.begin(), values.end(), y(i)) - values.begin()));
    }
    return 0;
}

// With zero slopes, these cut points reproduce the observed shares exactly. Counts of 20, 30 and
// 50 give cumulative shares 0.2 and 0.5, and logit cut points of about -1.386 and 0.
Eigen::VectorXd start_values(const ordered_problem &p, double n)
{
    const int k = (int) p.X.cols();
    Eigen::VectorXd theta = Eigen::VectorXd::Zero(k + p.J - 1);
    std::vector<double> count((size_t) p.J, 0.0);
    for (int c : p.cat) count[(size_t) c] += 1;
    double cum = 0;
    // The last category is left out because its cumulative share is 1, where the inverse is
    // infinite.
    for (int j = 0; j + 1 < p.J; j++) {
        cum += count[(size_t) j] / n;
        theta(k + j) = p.probit ? normal_cdf_inverse(cum) : std::log(cum / (1 - cum));
    }
    return theta;
}

// Log-likelihood with cut points alone, which has a closed form from the shares. The categories
// come from the data, so no count is zero and the logarithm stays finite.
double null_loglik(const ordered_problem &p)
{
    std::vector<double> count((size_t) p.J, 0.0);
    for (int c : p.cat) count[(size_t) c] += 1;
    const double n = (double) p.cat.size();
    double ll = 0;
    for (double c : count) ll += c * std::log(c / n);
    return ll;
}

void fill_ordered(MODEL *m, const models::reg_data &rd, const dataset_record *dset, const ordered_problem &p,
                  const Eigen::VectorXd &theta, const Eigen::MatrixXd &V, double ll)
{
    const int k = (int) p.X.cols(), K = (int) theta.size(), n = (int) rd.y.size();
    models::set_model_sample(m, rd, dset);
    m->nobs = n;
    m->ncoeff = K;
    m->dfn = k;
    // The cut points use up degrees of freedom too, while dfn counts the slopes alone.
    m->dfd = n - K;
    m->ordered = 1;
    m->coeff = (double *) malloc(sizeof(double) * (size_t) K);
    for (int i = 0; i < K; i++) m->coeff[i] = theta(i);
    models::set_vcv(m, V);
    m->full_n = dset->n;
    m->uhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    m->yhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    const Eigen::VectorXd xb = p.X * theta.head(k);
    models::fill_series(m->yhat, dset->n, rd, xb);
    // No residual is defined for an ordered outcome, so the series is filled with NaN.
    models::fill_series(m->uhat, dset->n, rd, Eigen::VectorXd::Constant(n, NAN));
    m->ybar = rd.y.mean();
    m->sdy = std::sqrt((rd.y.array() - m->ybar).square().sum() / (n - 1));
    m->lnL = ll;
    m->lnL0 = null_loglik(p);
    // The likelihood ratio test of all slopes being zero, then the pseudo R-squared values. With
    // ll = -80, lnL0 = -100 and K = 5 these are 40, 0.2 and 0.15.
    m->chisq = 2.0 * (ll - m->lnL0);
    m->rsq = 1.0 - ll / m->lnL0;
    m->adjrsq = 1.0 - (ll - K) / m->lnL0;
    m->fstt = m->sigma = m->dw = m->rho = NAN;
    models::set_info_criteria(m);
    m->list = models::make_list([&] { std::vector<int> l{rd.yvar}; l.insert(l.end(), rd.xvars.begin(), rd.xvars.end()); return l; }());
    m->nparams = K;
    // The zeroed extra element leaves the array of names ending in NULL.
    m->params = (char **) calloc((size_t) K + 1, sizeof(char *));
    for (int i = 0; i < k; i++) m->params[i] = models::dupstr(models::series_name(dset, rd.xvars[(size_t) i]));
    for (int j = 0; j + 1 < p.J; j++) m->params[k + j] = models::dupstr("cut" + std::to_string(j + 1));
    m->depvar = models::dupstr(models::series_name(dset, rd.yvar));
}

// Needs the distinct values from categorise(); one bad value rejects the whole variable, but
// values such as 0, 2, 5 pass.
int check_outcomes(const std::vector<double> &values, const char *name)
{
    for (double v : values) {
        if (v != std::floor(v) || v < 0) {
            sikvo_errmsg_sprintf("The dependent variable %s must take non-negative integer values", name);
            return ERR_INVALID_ARG;
        }
    }
    return 0;
}

} // namespace

namespace models {

// True once a third distinct finite value turns up in the current sample, so a binary variable
// gives false. Whether the values are integers is not tested here.
bool is_ordered_outcome(const int *list, const dataset_record *dset)
{
    if (list == nullptr || list[0] < 1 || dset == nullptr || list[1] <= 0 || list[1] >= dset->v) return false;
    std::vector<double> seen;
    for (int t = dset->t1; t <= dset->t2; t++) {
        const double v = dset->Z[list[1]][t];
        if (!std::isfinite(v) || std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
        seen.push_back(v);
        if (seen.size() > 2) return true;
    }
    return false;
}

MODEL ordered_model(const int *list, dataset_record *dset, int ci, sikvo_opt opt)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    m.ci = ci;
    m.opt = opt;
    std::vector<int> x;
    for (int i = 2; i <= list[0] && list[i] != LISTSEP; i++) {
        // A constant would shift the index just as moving all cut points together does, so the two
        // could not be told apart.
        if (list[i] != 0) x.push_back(list[i]);   // the cut points take the constant's place
    }
    reg_data rd;
    ordered_problem p;
    std::vector<double> values;
    int err = x.empty() ? ERR_ARG_COUNT : 0;
    if (err) sikvo_errmsg_set("An ordered model needs at least one regressor besides the constant");
    if (!err) err = gather_data(list[1], x, 0, {}, dset, rd);
    if (!err) err = categorise(rd.y, p, values);
    if (!err) err = check_outcomes(values, series_name(dset, list[1]));
    p.X = rd.X;
    p.probit = ci == PROBIT;
    // f refers to p rather than copying it, so p must stay alive and unchanged through both the
    // maximization and the covariance.
    const loglik_fn f = [&p](const Eigen::VectorXd &t, Eigen::VectorXd *g) { return ordered_loglik(p, t, g); };
    Eigen::VectorXd theta;
    Eigen::MatrixXd V;
    double ll = NAN;
    if (!err) {
        theta = start_values(p, (double) rd.y.size());
        err = newton_maximize(f, theta, &ll, &m.iters, "ordered model");
    }
    if (!err) err = ml_covariance(f, theta, V, "ordered model");
    if (!err) {
        fill_ordered(&m, rd, dset, p, theta, V, ll);
    } else {
        // The error code is set after clearing, so that it cannot be wiped out with the rest.
        clear_model(&m);
        m.errcode = err;
    }
    return m;
}

} // namespace models
