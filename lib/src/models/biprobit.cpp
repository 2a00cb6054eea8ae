// Bivariate probit by maximum likelihood: two binary outcomes, each with
// its own regressors (the second list after ';', or the same regressors
// when there is none), errors with correlation rho, estimated as
// atanh(rho). The likelihood-ratio test of rho = 0 compares with the two
// probits apart. Under linear restrictions on the coefficients (atanh rho
// among them) the same likelihood is maximised over their free part.
#include <cmath>

#include "limdep_internal.h"
#include "ml_constraint.h"
#include "sikvo/estimators.h"
#include "sikvo/stats.h"

namespace {

struct bp_problem {
    const Eigen::MatrixXd &X1, &X2;
    const Eigen::VectorXd &y1, &y2;
};

double bp_loglik(const bp_problem &p, const Eigen::VectorXd &theta, Eigen::VectorXd *g, Eigen::MatrixXd *G)
{
    const Eigen::Index n = p.X1.rows(), k1 = p.X1.cols(), k2 = p.X2.cols();
    const double rho = std::tanh(theta(k1 + k2));
    const Eigen::VectorXd a = p.X1 * theta.head(k1), b = p.X2 * theta.segment(k1, k2);
    Eigen::MatrixXd S(n, k1 + k2 + 1);
    double ll = 0;
    for (Eigen::Index i = 0; i < n; i++) {
        const double q1 = 2 * p.y1(i) - 1, q2 = 2 * p.y2(i) - 1;
        const double w1 = q1 * a(i), w2 = q2 * b(i), r = q1 * q2 * rho, sr = std::sqrt(1 - r * r);
        const double P = std::max(limdep::bvnorm_cdf(w1, w2, r), 1e-300);
        ll += std::log(P);
        const double g1 = normal_pdf(w1) * normal_cdf((w2 - r * w1) / sr);
        const double g2 = normal_pdf(w2) * normal_cdf((w1 - r * w2) / sr);
        const double f2 = std::exp(-(w1 * w1 - 2 * r * w1 * w2 + w2 * w2) / (2 * sr * sr)) / (2 * M_PI * sr);
        S.row(i).head(k1) = (q1 * g1 / P) * p.X1.row(i);
        S.row(i).segment(k1, k2) = (q2 * g2 / P) * p.X2.row(i);
        S(i, k1 + k2) = q1 * q2 * f2 / P * (1 - rho * rho);
    }
    if (g != nullptr) *g = S.colwise().sum().transpose();
    if (G != nullptr) *G = S;
    return ll;
}

// One probit on the rows of the joint sample: coefficients and lnL.
int probit_on(const std::vector<int> &eq, dataset_record *dset, Eigen::VectorXd &b, double *lnL)
{
    // restrictions on the bivariate model are not the probit's
    models::constraint_set_aside aside;
    std::vector<int> l{(int) eq.size()};
    l.insert(l.end(), eq.begin(), eq.end());
    MODEL pm = logit_probit(l.data(), dset, PROBIT, OPT_NONE, nullptr);
    const int err = pm.errcode;
    if (!err) {
        b = Eigen::Map<Eigen::VectorXd>(pm.coeff, pm.ncoeff);
        *lnL = pm.lnL;
    }
    clear_model(&pm);
    return err;
}

int check_binary(const Eigen::VectorXd &y, const char *name)
{
    for (Eigen::Index i = 0; i < y.size(); i++) {
        if (y(i) != 0 && y(i) != 1) {
            sikvo_errmsg_sprintf("biprobit: the dependent variable %s must be binary (0 or 1)", name);
            return ERR_INVALID_ARG;
        }
    }
    return 0;
}

// The log-likelihood of the model with rho = 0, the null of its
// likelihood-ratio test. Without restrictions that is the two probits
// apart (l12); under restrictions, which may tie the equations together,
// the model itself with atanh rho = 0 added to them. NaN where the
// restrictions already fix rho.
double independence_lnL(const bp_problem &p, const Eigen::VectorXd &theta, double l12)
{
    const Eigen::Index k = theta.size();
    const models::linear_constraint *c = models::active_constraint(k);
    if (c == nullptr) return l12;
    Eigen::MatrixXd R(c->R.rows() + 1, k);
    R << c->R, Eigen::RowVectorXd::Unit(k, k - 1);
    Eigen::VectorXd q(c->q.size() + 1);
    q << c->q, 0.0;
    models::linear_constraint c0;
    if (models::make_linear_constraint(R, q, c0) != 0) {
        sikvo_error_clear();
        return NAN;
    }
    models::constrained_ml hold(c0);
    Eigen::VectorXd t = theta;
    t(k - 1) = 0;
    double ll = NAN;
    int iters = 0;
    const models::loglik_fn f = [&p](const Eigen::VectorXd &th, Eigen::VectorXd *g) {
        return bp_loglik(p, th, g, nullptr);
    };
    if (models::newton_maximize(f, t, &ll, &iters, "biprobit") != 0) {
        sikvo_error_clear();
        return NAN;
    }
    return ll;
}

} // namespace

MODEL biprobit_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    const auto parts = limdep::list_parts(list);
    if (parts.size() > 2 || parts[0].size() < 3 || (parts.size() == 2 && parts[1].empty())) {
        sikvo_errmsg_set("biprobit: give y1, y2 and the regressors, optionally ';' and the second equation's");
        return limdep::failed(m, ERR_ARG_COUNT);
    }
    const int yv1 = parts[0][0], yv2 = parts[0][1];
    const std::vector<int> x1(parts[0].begin() + 2, parts[0].end());
    const std::vector<int> x2 = parts.size() == 2 ? parts[1] : x1;
    // one sample for both equations: y2 and the second regressors are extra
    std::vector<int> extra{yv2};
    extra.insert(extra.end(), x2.begin(), x2.end());
    models::reg_data rd;
    int err = models::gather_data(yv1, x1, 0, extra, dset, rd);
    const Eigen::Index n = rd.y.size(), k1 = (Eigen::Index) x1.size(), k2 = (Eigen::Index) x2.size();
    Eigen::VectorXd y2(n);
    Eigen::MatrixXd X2(n, k2);
    for (Eigen::Index i = 0; !err && i < n; i++) {
        const int t = rd.obs[(size_t) i];
        y2(i) = dset->Z[yv2][t];
        for (Eigen::Index j = 0; j < k2; j++) X2(i, j) = dset->Z[x2[(size_t) j]][t];
    }
    if (!err) err = check_binary(rd.y, models::series_name(dset, yv1));
    if (!err) err = check_binary(y2, models::series_name(dset, yv2));
    // the two probits, on the same sample, start the estimate
    Eigen::VectorXd b1, b2;
    double l1 = 0, l2 = 0;
    const int save1 = dset->t1, save2 = dset->t2;
    // the observations left out for either equation stay out of both probits
    std::vector<char> holes;
    if (!err && !rd.incomplete.empty()) {
        holes.assign((size_t) dset->n, 0);
        for (int t : rd.incomplete) holes[(size_t) t] = 1;
    }
    if (!err) {
        models::keep_model_sample keep(holes.empty() ? nullptr : holes.data(), dset->n);
        dset->t1 = rd.t1;
        dset->t2 = rd.t2;
        std::vector<int> e1{yv1}, e2{yv2};
        e1.insert(e1.end(), x1.begin(), x1.end());
        e2.insert(e2.end(), x2.begin(), x2.end());
        err = probit_on(e1, dset, b1, &l1);
        if (!err) err = probit_on(e2, dset, b2, &l2);
        dset->t1 = save1;
        dset->t2 = save2;
    }
    if (err) return limdep::failed(m, err);
    Eigen::VectorXd theta(k1 + k2 + 1);
    theta << b1, b2, 0.0;
    const bp_problem p{rd.X, X2, rd.y, y2};
    limdep::ml_result r;
    err = limdep::ml_estimate([&p](const Eigen::VectorXd &t, Eigen::VectorXd *g, Eigen::MatrixXd *G) {
        return bp_loglik(p, t, g, G);
    }, theta, opt, "biprobit", r, prn);
    if (err) return limdep::failed(m, err);
    limdep::ml_fill f;
    f.ci = BIPROBIT;
    f.opt = opt;
    f.list = {yv1, yv2};
    f.list.insert(f.list.end(), x1.begin(), x1.end());
    f.list.push_back(LISTSEP);
    f.list.insert(f.list.end(), x2.begin(), x2.end());
    f.coeff = r.theta;
    f.V = r.V;
    for (int v : x1) f.names.push_back(models::series_name(dset, v));
    for (int v : x2) f.names.push_back(models::series_name(dset, v));
    f.names.push_back("athrho");
    // fitted: the probability that both outcomes are 1; residual y1 - P(y1 = 1)
    const double rho = std::tanh(r.theta(k1 + k2));
    const Eigen::VectorXd a = rd.X * r.theta.head(k1), b = X2 * r.theta.segment(k1, k2);
    f.yhat.resize(n);
    f.uhat.resize(n);
    for (Eigen::Index i = 0; i < n; i++) {
        f.yhat(i) = limdep::bvnorm_cdf(a(i), b(i), rho);
        f.uhat(i) = rd.y(i) - normal_cdf(a(i));
    }
    f.lnL = r.lnL;
    f.nx = (int) k1;
    f.iters = r.iters;
    limdep::fill_model(&m, rd, dset, f);
    m.rho = rho;
    m.lnL0 = independence_lnL(p, r.theta, l1 + l2);
    m.chisq = 2 * (r.lnL - m.lnL0);
    return m;
}
