// Feasible GLS for AR(1) errors (Cochrane-Orcutt, Prais-Winsten,
// Hildreth-Lu) and heteroskedasticity-corrected least squares.
#include <cmath>
#include <cstdlib>

#include "ml_constraint.h"
#include "models_internal.h"
#include "sikvo/estimators.h"

namespace {

// The quasi-differenced data for rho; with Prais-Winsten the first row is
// kept, scaled by sqrt(1 - rho^2).
models::reg_data transform(const models::reg_data &rd, double rho, bool pw)
{
    // Copying rd carries over the fields that are not rebuilt below. The lagged values are read
    // from rd and not from t, so no row is differenced twice.
    models::reg_data t = rd;
    const Eigen::Index n = rd.y.size();
    const Eigen::Index first = pw ? 0 : 1;
    t.obs.assign(rd.obs.begin() + first, rd.obs.end());
    t.t1 = t.obs.front();
    t.X.resize(n - first, rd.X.cols());
    t.y.resize(n - first);
    if (pw) {
        // Needs |rho| of at most 1, or the root is NaN. At rho = 0.6 the first row is scaled by
        // 0.8.
        double s = std::sqrt(1.0 - rho * rho);
        t.X.row(0) = s * rd.X.row(0);
        t.y(0) = s * rd.y(0);
    }
    // Row 1 lands in row 0 when the first row is dropped and stays in row 1 when it is kept.
    for (Eigen::Index i = 1; i < n; i++) {
        t.X.row(i - first) = rd.X.row(i) - rho * rd.X.row(i - 1);
        t.y(i - first) = rd.y(i) - rho * rd.y(i - 1);
    }
    return t;
}

// Sum of squares of the fit at a given rho, NaN when the fit fails. The coefficients go to b only
// on success, so b may be null when just the score is wanted.
double ess_at(const models::reg_data &rd, double rho, bool pw, Eigen::VectorXd *b)
{
    models::reg_data t = transform(rd, rho, pw);
    models::ls_fit fit;
    // estimated again under restrictions, rho is found for the restricted fit
    if (models::ls_fit_as_constrained(t.X, t.y, fit) != 0) return NAN;
    if (b != nullptr) *b = fit.b;
    return fit.ess;
}

// Slope of u on its own lag without a constant, from residuals of the untransformed data. For u =
// (1, 2, 1) it is (2 + 2) / (1 + 4) = 0.8.
double resid_rho(const models::reg_data &rd, const Eigen::VectorXd &b)
{
    Eigen::VectorXd u = rd.y - rd.X * b;
    const Eigen::Index n = u.size();
    double num = u.tail(n - 1).dot(u.head(n - 1)), den = u.head(n - 1).squaredNorm();
    return den > 0 ? num / den : 0.0;
}

// Alternates between coefficients given rho and rho given the residuals until rho moves by less
// than 1e-7; rho is written only then. With OPT_H a grid supplies the starting value, otherwise
// the fit at rho = 0 does.
int find_rho(const models::reg_data &rd, sikvo_opt opt, double *rho, int *iters)
{
    const bool pw = (opt & OPT_P) != 0;
    Eigen::VectorXd b;
    double r = 0;
    if (opt & OPT_H) {
        double best = INFINITY;
        for (int i = -99; i <= 99; i++) {
            double e = ess_at(rd, i / 100.0, false, nullptr);
            // A failed fit gives NaN, which compares false and is passed over. The strict
            // comparison keeps the lowest rho among ties.
            if (e < best) { best = e; r = i / 100.0; }
        }
    } else {
        ess_at(rd, 0.0, pw, &b);
        r = resid_rho(rd, b);
    }
    for (int it = 1; it <= 100; it++) {
        if (std::isnan(ess_at(rd, r, pw, &b))) break;
        double rn = resid_rho(rd, b);
        *iters = it;
        // Tested before convergence, so a value on or outside the unit circle ends in the error
        // below and is not returned.
        if (std::fabs(rn) >= 1.0) break;
        if (std::fabs(rn - r) < 1e-7) {
            *rho = rn;
            return 0;
        }
        r = rn;
    }
    sikvo_errmsg_set("ar1: the iterations for rho did not converge to a stationary value");
    return ERR_SINGULAR;
}

bool is_time_series(const dataset_record *dset)
{
    return dset != nullptr && (dset->structure == TIME_SERIES || dset->structure == SPECIAL_TIME_SERIES);
}

MODEL fail(MODEL &m, int err)
{
    clear_model(&m);
    m.errcode = err;
    return m;
}

} // namespace

MODEL ar1_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    (void) prn;
    MODEL m;
    sikvo_model_init(&m, dset);
    if (!is_time_series(dset)) {
        sikvo_errmsg_set("ar1: time-series data are needed");
        return fail(m, ERR_INVALID_ARG);
    }
    if (list == nullptr || list[0] < 2) {
        sikvo_errmsg_set("A dependent variable and at least one regressor are needed");
        return fail(m, ERR_ARG_COUNT);
    }
    // list[0] counts the entries after it: {3, 5, 0, 7} gives dependent variable 5 and regressors
    // 0 and 7.
    std::vector<int> x(list + 2, list + 1 + list[0]);
    models::reg_data rd;
    int err = models::gather_data(list[1], x, 0, {}, dset, rd, models::incomplete_obs::refuse);
    // With 2 regressors 5 rows are enough, which leaves 4 once the first is dropped.
    if (!err && rd.y.size() < (Eigen::Index) x.size() + 3) {
        sikvo_errmsg_set("ar1: insufficient observations");
        err = ERR_TOO_FEW_OBS;
    }
    double rho = 0;
    if (!err) err = find_rho(rd, opt, &rho, &m.iters);
    if (err) return fail(m, err);
    // The same OPT_P choice as in find_rho, so that the final fit uses the rows rho was found on.
    models::reg_data t = transform(rd, rho, (opt & OPT_P) != 0);
    t.t1 = t.obs.front();
    err = models::lsq_on_data(&m, t, dset, AR1, opt);
    if (err) return fail(m, err);
    m.rho_gls = rho;
    // the fit was on quasi-differenced data: fitted values of y itself are
    // y less the innovation
    for (int t = 0; t < dset->n; t++) m.yhat[t] = dset->Z[rd.yvar][t] - m.uhat[t];
    return m;
}

// Regresses the log squared OLS residuals on the regressors and their squares, then refits with
// weights that fall as the fitted variance rises.
MODEL hsk_model(const int *list, dataset_record *dset, sikvo_opt opt)
{
    MODEL ols = lsq(list, dset, OLS, OPT_NONE);
    if (ols.errcode) return ols;
    models::reg_data rd;
    int err = models::model_data(&ols, dset, rd);
    MODEL m;
    sikvo_model_init(&m, dset);
    if (!err) {
        const Eigen::Index n = rd.y.size();
        std::vector<Eigen::Index> s;
        // Series 0 is left out because A has its own column of ones.
        for (size_t j = 0; j < rd.xvars.size(); j++) if (rd.xvars[j] != 0) s.push_back((Eigen::Index) j);
        // Two regressors give five columns: ones, two levels, two squares.
        Eigen::MatrixXd A(n, 1 + 2 * (Eigen::Index) s.size());
        A.col(0).setOnes();
        for (size_t j = 0; j < s.size(); j++) {
            A.col(1 + (Eigen::Index) j) = rd.X.col(s[j]);
            A.col(1 + (Eigen::Index) (s.size() + j)) = rd.X.col(s[j]).array().square();
        }
        Eigen::VectorXd lu2(n), e;
        // The floor keeps the logarithm finite for a zero residual. uhat is indexed by dataset
        // row, lu2 by sample row.
        for (Eigen::Index i = 0; i < n; i++) lu2(i) = std::log(std::max(ols.uhat[rd.obs[i]] * ols.uhat[rd.obs[i]], 1e-300));
        models::aux_ess(A, lu2, &e);
        // Taking e as the residuals, lu2 - e is the fitted log variance; a value of 2 gives a
        // weight of exp(-2), about 0.135.
        rd.w = (-(lu2 - e)).array().exp();
        m.nwt = 0;
        err = models::lsq_on_data(&m, rd, dset, HSK, opt);
    }
    clear_model(&ols);
    if (err) return fail(m, err);
    return m;
}
