// The logistic model of a share y in (0, ymax): least squares on the
// log-odds log(y / (ymax - y)). The maximum is given (OPT_M) or taken as
// 1 or 100, whichever the data allow. With OPT_F on a panel, unit fixed
// effects are swept out of the log-odds (the within estimator).
#include <cmath>
#include <map>

#include "limdep_internal.h"
#include "sikvo/estimators.h"

namespace {

int choose_ymax(const Eigen::VectorXd &y, sikvo_opt opt, double *ymax)
{
    const double ymin = y.minCoeff(), ytop = y.maxCoeff();
    if (opt & OPT_M) {
        int err = 0;
        *ymax = get_optval_double(LOGISTIC, OPT_M, &err);
        if (err || !(*ymax > 0)) {
            sikvo_errmsg_set("logistic: ymax must be a positive number");
            return ERR_INVALID_ARG;
        }
    } else {
        *ymax = ytop < 1 ? 1.0 : 100.0;
    }
    if (!(ymin > 0) || !(ytop < *ymax)) {
        sikvo_errmsg_sprintf("logistic: the dependent variable must lie strictly between 0 and %g", *ymax);
        return ERR_INVALID_ARG;
    }
    return 0;
}

// Subtracts each unit's mean from every column of M; units[i] of row i.
void sweep_units(Eigen::MatrixXd &M, const std::vector<int> &units)
{
    std::map<int, std::pair<Eigen::VectorXd, int>> sums;
    for (Eigen::Index i = 0; i < M.rows(); i++) {
        auto &s = sums[units[(size_t) i]];
        if (s.second == 0) s.first = Eigen::VectorXd::Zero(M.cols());
        s.first += M.row(i).transpose();
        s.second++;
    }
    for (Eigen::Index i = 0; i < M.rows(); i++) {
        const auto &s = sums[units[(size_t) i]];
        M.row(i) -= (s.first / s.second).transpose();
    }
}

} // namespace

MODEL logistic_driver(const int *list, dataset_record *dset, sikvo_opt opt)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    const auto parts = limdep::list_parts(list);
    if (parts.size() != 1 || parts[0].size() < 2) {
        sikvo_errmsg_set("logistic: a dependent variable and at least one regressor are needed");
        return limdep::failed(m, ERR_ARG_COUNT);
    }
    const bool fe = (opt & OPT_F) != 0;
    if (fe && !dataset_is_panel(dset)) {
        sikvo_errmsg_set("logistic: fixed effects need a panel dataset");
        return limdep::failed(m, ERR_INVALID_ARG);
    }
    std::vector<int> x;
    for (size_t i = 1; i < parts[0].size(); i++) if (!fe || parts[0][i] != 0) x.push_back(parts[0][i]);
    models::reg_data rd;
    int err = x.empty() ? ERR_ARG_COUNT : models::gather_data(parts[0][0], x, 0, {}, dset, rd);
    if (x.empty()) sikvo_errmsg_set("logistic: fixed effects need a regressor besides the constant");
    double ymax = 0;
    if (!err) err = choose_ymax(rd.y, opt, &ymax);
    if (err) return limdep::failed(m, err);
    const Eigen::VectorXd y = rd.y;
    const Eigen::VectorXd lodds = (y.array() / (ymax - y.array())).log();
    std::vector<int> units;
    int nunits = 0;
    if (fe) {
        for (int t : rd.obs) units.push_back(t / dset->pd);
        std::map<int, int> seen;
        for (int u : units) seen[u]++;
        nunits = (int) seen.size();
        Eigen::MatrixXd M(rd.X.rows(), rd.X.cols() + 1);
        M << rd.X, lodds;
        sweep_units(M, units);
        rd.X = M.leftCols(rd.X.cols());
        rd.y = M.col(M.cols() - 1);
    } else {
        rd.y = lodds;
    }
    err = models::lsq_on_data(&m, rd, dset, LOGISTIC, opt);
    if (!err && fe && m.dfd - nunits <= 0) {
        sikvo_errmsg_set("logistic: too few observations for the fixed effects");
        err = ERR_TOO_FEW_OBS;
    }
    if (err) return limdep::failed(m, err);
    if (fe) {
        // each unit's mean uses up a degree of freedom
        const double scale = (double) m.dfd / (m.dfd - nunits);
        m.dfd -= nunits;
        m.sigma = std::sqrt(m.ess / m.dfd);
        if (m.robust == ROBUST_NONE) models::set_vcv(&m, models::model_vcv(&m) * scale);
        m.adjrsq = m.fstt = NAN;
    }
    // fitted shares and their residuals, in the units of y; with fixed
    // effects the index is the log-odds less the within residual
    const Eigen::VectorXd b = Eigen::Map<Eigen::VectorXd>(m.coeff, m.ncoeff);
    const Eigen::VectorXd index = fe ? Eigen::VectorXd(lodds - (rd.y - rd.X * b)) : Eigen::VectorXd(rd.X * b);
    const Eigen::VectorXd yfit = ymax / (1 + (-index.array()).exp());
    models::fill_series(m.yhat, dset->n, rd, yfit);
    models::fill_series(m.uhat, dset->n, rd, y - yfit);
    m.ybar = y.mean();
    m.sdy = std::sqrt((y.array() - m.ybar).square().sum() / (double) (y.size() - 1));
    limdep::set_model_scalar(&m, "ymax", ymax);
    return m;
}
