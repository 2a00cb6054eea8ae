// Vector autoregressions: the record, estimation equation by equation and
// lag-order selection.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "models_internal.h"
#include "var_internal.h"
#include "sikvo/strutils.h"

namespace {

// Estimates a vector autoregression by running least squares on each equation over one shared
// regressor matrix, and picks a lag order by comparing fits. A series list and options are first
// parsed into a spec, then the sample is trimmed to rows where the series and their lags are
// finite, and only then is the regressor matrix built. The per-equation models feed the stacked
// coefficients, residuals, covariance, likelihood and companion matrix of one VAR_model. Column
// order is a shared contract: constant, lags grouped by series, exogenous series, trend, seasonal
// dummies. The record is reference counted and frees everything it holds when the count runs out.
void var_ref_op(void *p) { sikvo_VAR_ref(static_cast<VAR_model *>(p)); }
int var_unref_op(void *p)
{
    sikvo_VAR_unref(static_cast<VAR_model *>(p));
    return 0;
}

// Runs during static initialization, so the handlers for OBJ_VAR are registered without an
// explicit call. The ops table is static because its address must outlive the lambda.
const bool ops_registered = [] {
    static const sikvo_object_ops ops{var_ref_op, var_unref_op};
    sikvo_register_object_ops(OBJ_VAR, &ops);
    return true;
}();

bool is_seasonal_data(const dataset_record *dset)
{
    return dset != nullptr && (dset->structure == TIME_SERIES || dset->structure == SPECIAL_TIME_SERIES)
           && dset->pd > 1;
}

// The position 0..pd-1 of observation t within its year.
int period_of(const dataset_record *dset, int t)
{
    // The fraction of sd0 holds the starting period, with two digits once pd reaches 10. For
    // quarterly data with sd0 = 1990.3, sub is 3 and start is 2, so t = 0 gives position 2 and t =
    // 2 gives (2 + 2) % 4 = 0.
    const double scale = dset->pd >= 10 ? 100.0 : 10.0;
    // The small offset keeps a value stored just under a whole number from being floored to the
    // year before.
    const long maj = (long) std::floor(dset->sd0 + 1e-9);
    const long sub = std::lround((dset->sd0 - (double) maj) * scale);
    // A start with no fractional part gives sub = 0, which is treated as the first period.
    const long start = std::max(1L, sub) - 1;
    return (int) ((start + t) % dset->pd);
}

// A row is usable when every endogenous series is finite at t and at each lag up to maxlag,
// including lags a gapped spec leaves out. Exogenous series enter only at t, so their past values
// are not tested.
bool row_ok(const dataset_record *dset, const varx::var_spec &sp, int t)
{
    if (t - sp.maxlag < 0) return false;
    for (int v : sp.y) {
        for (int l = 0; l <= sp.maxlag; l++) {
            if (!std::isfinite(dset->Z[v][t - l])) return false;
        }
    }
    for (int v : sp.x) {
        if (!std::isfinite(dset->Z[v][t])) return false;
    }
    return true;
}

} // namespace

namespace varx {

bool seasonal_data(const dataset_record *dset) { return is_seasonal_data(dset); }
int season_of(const dataset_record *dset, int t) { return period_of(dset, t); }

// Turns the list and options into a spec, resetting sp first. Entries before the separator are
// endogenous and those after it exogenous: with series 1, 2, LISTSEP, 3, y becomes {1, 2} and x
// becomes {3}.
int parse_spec(int order, const int *auxlist, const int *list, const dataset_record *dset,
               sikvo_opt opt, var_spec &sp)
{
    if (dset == nullptr || dset->Z == nullptr || dset->n == 0) {
        sikvo_errmsg_set("No data are loaded");
        return ERR_NO_DATA;
    }
    sp = var_spec();
    bool exo = false;
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        const int v = list[i];
        // The separator is matched before the range check, so it is never judged as a series
        // number.
        if (v == LISTSEP) {
            exo = true;
        } else if (v < 0 || v >= dset->v) {
            sikvo_errmsg_sprintf("Series number %d is out of range", v);
            return ERR_UNKNOWN_SERIES;
        } else if (v == 0) {
            continue;   // the constant goes by the option
        } else {
            (exo ? sp.x : sp.y).push_back(v);
        }
    }
    if (sp.y.empty()) {
        sikvo_errmsg_set("A VAR needs at least one endogenous series");
        return ERR_ARG_COUNT;
    }
    // A non-empty auxlist overrides order and may leave gaps: lags 1 and 3 give two lags with
    // maxlag 3. Without it the lags run from 1 to order.
    if (auxlist != nullptr && auxlist[0] > 0) {
        for (int i = 1; i <= auxlist[0]; i++) {
            if (auxlist[i] < 1) {
                sikvo_errmsg_sprintf("Invalid lag %d", auxlist[i]);
                return ERR_INVALID_ARG;
            }
            sp.lags.push_back(auxlist[i]);
        }
    } else {
        if (order < 1) {
            sikvo_errmsg_set("The lag order of a VAR must be at least 1");
            return ERR_INVALID_ARG;
        }
        for (int l = 1; l <= order; l++) sp.lags.push_back(l);
    }
    for (int l : sp.lags) sp.maxlag = std::max(sp.maxlag, l);
    sp.detflags = (opt & OPT_N) ? 0 : VAR_DET_CONST;
    if (opt & OPT_T) sp.detflags |= VAR_DET_TREND;
    // Asking for dummies on data without a seasonal period is not an error; the flag is simply
    // left off. Otherwise one period gets no dummy, because a full set would sum to the constant
    // column.
    if ((opt & OPT_D) && is_seasonal_data(dset)) {
        sp.detflags |= VAR_DET_SEAS;
        sp.nseas = dset->pd - 1;
    }
    return 0;
}

// Counts the columns of one equation and must agree with what regressors() writes. Two endogenous
// series with two lags, one exogenous series, constant, trend and quarterly dummies give 2*2 + 1 +
// 1 + 1 + 3 = 10.
int spec_ncoeff(const var_spec &sp)
{
    return (int) (sp.y.size() * sp.lags.size() + sp.x.size()) + ((sp.detflags & VAR_DET_CONST) != 0)
           + ((sp.detflags & VAR_DET_TREND) != 0) + sp.nseas;
}

int spec_sample(const var_spec &sp, const dataset_record *dset, int t1, int t2, int *s1, int *s2)
{
    // No row before maxlag has all its lags. Unusable rows are then trimmed from both ends only.
    t1 = std::max(t1, sp.maxlag);
    while (t1 <= t2 && !row_ok(dset, sp, t1)) t1++;
    while (t2 >= t1 && !row_ok(dset, sp, t2)) t2--;
    // A gap left inside the trimmed range is refused rather than skipped, since the later code
    // treats t1..t2 as consecutive observations.
    for (int t = t1; t <= t2; t++) {
        if (!row_ok(dset, sp, t)) return models::refuse_hole(dset, -1, t);
    }
    const int T = t2 - t1 + 1, k = spec_ncoeff(sp);
    // Requires at least one residual degree of freedom. T can be zero or negative when trimming
    // used up the whole range, hence the clamp in the message.
    if (T <= k) {
        sikvo_errmsg_sprintf("Insufficient observations: %d for %d parameters per equation",
                             T > 0 ? T : 0, k);
        return ERR_TOO_FEW_OBS;
    }
    *s1 = t1;
    *s2 = t2;
    return 0;
}

// The caller must pass a range accepted by spec_sample, because t - l is used as an index without
// a check. The column order here is repeated in regressor_names, regressor_codes and
// companion_matrix, so a change must be made in all of them.
Eigen::MatrixXd regressors(const var_spec &sp, const dataset_record *dset, int t1, int t2)
{
    const int T = t2 - t1 + 1;
    Eigen::MatrixXd X(T, spec_ncoeff(sp));
    for (int i = 0; i < T; i++) {
        const int t = t1 + i;
        int c = 0;
        if (sp.detflags & VAR_DET_CONST) X(i, c++) = 1.0;
        for (int v : sp.y) {
            for (int l : sp.lags) X(i, c++) = dset->Z[v][t - l];
        }
        for (int v : sp.x) X(i, c++) = dset->Z[v][t];
        // The trend counts from the start of the dataset, not of the sample, so its values do not
        // shift when the sample is trimmed.
        if (sp.detflags & VAR_DET_TREND) X(i, c++) = t + 1;
        // Dummies cover positions 0 to pd - 2; the last period of the year is the baseline with
        // zeros in all of them.
        for (int s = 0; s < sp.nseas; s++) X(i, c++) = (period_of(dset, t) == s) ? 1.0 : 0.0;
    }
    return X;
}

std::vector<std::string> regressor_names(const var_spec &sp, const dataset_record *dset)
{
    std::vector<std::string> names;
    if (sp.detflags & VAR_DET_CONST) names.push_back("const");
    for (int v : sp.y) {
        for (int l : sp.lags) names.push_back(std::string(dset->varname[v]) + "_" + std::to_string(l));
    }
    for (int v : sp.x) names.push_back(dset->varname[v]);
    if (sp.detflags & VAR_DET_TREND) names.push_back("time");
    for (int s = 0; s < sp.nseas; s++) names.push_back("S" + std::to_string(s + 1));
    return names;
}

// Series numbers that stand for the regressors in an equation's record:
// 0 marks the constant so the equation counts its intercept.
std::vector<int> regressor_codes(const var_spec &sp)
{
    std::vector<int> codes;
    if (sp.detflags & VAR_DET_CONST) codes.push_back(0);
    // Each lag carries the number of the series it comes from, so a code can repeat: y = {1, 2}
    // with two lags and a constant gives 0, 1, 1, 2, 2.
    for (int v : sp.y) codes.insert(codes.end(), sp.lags.size(), v);
    codes.insert(codes.end(), sp.x.begin(), sp.x.end());
    const int ndet = ((sp.detflags & VAR_DET_TREND) != 0) + sp.nseas;
    // Trend and dummies have no dataset series behind them and are marked -1.
    codes.insert(codes.end(), (size_t) ndet, -1);
    return codes;
}

// Uses the Cholesky factor S = LL', so log|S| is twice the sum of the logs of L's diagonal; for
// the 1x1 matrix 4, L is 2 and the result is 2 log 2 = log 4. On failure it sets *err and returns
// NAN; on success *err is left untouched, so the caller must clear it beforehand.
double log_det(const Eigen::MatrixXd &S, int *err)
{
    Eigen::LLT<Eigen::MatrixXd> llt(S);
    if (llt.info() != Eigen::Success) {
        sikvo_errmsg_set("The residual covariance matrix is not positive definite");
        *err = ERR_SINGULAR;
        return NAN;
    }
    double ld = 0;
    for (int i = 0; i < S.rows(); i++) ld += 2.0 * std::log(llt.matrixL()(i, i));
    return ld;
}

// Least squares of each endogenous series on X; the residuals come back
// in E (T x n), without the equation records.
int residuals_only(const var_spec &sp, const dataset_record *dset, int t1, int t2,
                   Eigen::MatrixXd &E)
{
    const Eigen::MatrixXd X = regressors(sp, dset, t1, t2);
    const int T = (int) X.rows(), n = (int) sp.y.size();
    // One factorization serves all equations because they share X. The pivoting reveals the rank,
    // which is checked before solving so that collinear regressors give an error instead of an
    // arbitrary solution.
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(X);
    if (qr.rank() < X.cols()) {
        sikvo_errmsg_set("VAR: the regressors are exactly collinear");
        return ERR_SINGULAR;
    }
    Eigen::MatrixXd Y(T, n);
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < T; i++) Y(i, j) = dset->Z[sp.y[j]][t1 + i];
    }
    E = Y - X * qr.solve(Y);
    return 0;
}

// Copies into a newly allocated matrix that the caller must free; returns null if the allocation
// fails.
sikvo_matrix *matrix_from(const Eigen::MatrixXd &M)
{
    sikvo_matrix *m = sikvo_matrix_alloc((int) M.rows(), (int) M.cols());
    if (m == nullptr) return nullptr;
    for (int j = 0; j < M.cols(); j++) {
        for (int i = 0; i < M.rows(); i++) sikvo_matrix_set(m, i, j, M(i, j));
    }
    return m;
}

Eigen::MatrixXd eigen_from(const sikvo_matrix *m)
{
    Eigen::MatrixXd M(m->rows, m->cols);
    for (int j = 0; j < m->cols; j++) {
        for (int i = 0; i < m->rows; i++) M(i, j) = sikvo_matrix_get(m, i, j);
    }
    return M;
}

} // namespace varx

namespace {

using varx::var_spec;

// Replaces the parameter names and list left by the single-equation estimator with the system's
// own. The names must line up with the coefficients, and the old arrays are freed first because
// the model owns them.
void set_equation_names(MODEL *eq, const std::vector<std::string> &names, int i, int yvar)
{
    strings_array_free(eq->params, eq->nparams);
    eq->nparams = (int) names.size();
    eq->params = (char **) calloc(names.size() + 1, sizeof(char *));
    for (size_t j = 0; j < names.size(); j++) eq->params[j] = models::dupstr(names[j]);
    free(eq->list);
    eq->list = models::make_list({yvar});
    eq->ci = VAR;
    eq->ID = i + 1;
}

int estimate_equation(VAR_model *var, const var_spec &sp, const Eigen::MatrixXd &X,
                      const dataset_record *dset, int i, sikvo_opt opt)
{
    models::reg_data rd;
    rd.t1 = var->t1;
    rd.t2 = var->t2;
    rd.X = X;
    rd.y.resize(X.rows());
    rd.yvar = sp.y[(size_t) i];
    rd.xvars = varx::regressor_codes(sp);
    for (int r = 0; r < X.rows(); r++) {
        rd.obs.push_back(var->t1 + r);
        rd.y(r) = dset->Z[rd.yvar][var->t1 + r];
    }
    MODEL *eq = sikvo_model_new();
    if (eq == nullptr) return ERR_NO_MEMORY;
    // Stored in the record before estimation, so a failure further on is cleaned up by
    // sikvo_VAR_free.
    var->models[i] = eq;
    sikvo_model_init(eq, dset);
    int err = models::lsq_on_data(eq, rd, dset, OLS, opt & OPT_R);
    // A dropped regressor would leave this equation with fewer coefficients than the others, while
    // fill_system reads ncoeff from each, so it is treated as an error.
    if (!err && eq->dropped != nullptr) {
        sikvo_errmsg_sprintf("VAR: the regressors are exactly collinear (%s)", eq->dropped);
        err = ERR_SINGULAR;
    }
    if (!err) set_equation_names(eq, varx::regressor_names(sp, dset), i, rd.yvar);
    return err;
}

void fill_companion(VAR_model *var, const var_spec &sp)
{
    var->A = varx::matrix_from(varx::companion_matrix(varx::eigen_from(var->B), sp));
}

int fill_system(VAR_model *var, const var_spec &sp)
{
    const int n = var->neqns, k = var->ncoeff, T = var->T;
    Eigen::MatrixXd B(k, n), E(T, n);
    for (int i = 0; i < n; i++) {
        const MODEL *eq = var->models[i];
        for (int j = 0; j < k; j++) B(j, i) = eq->coeff[j];
        // The model's residuals are indexed by dataset observation, while row 0 of E is
        // observation t1.
        for (int t = 0; t < T; t++) E(t, i) = eq->uhat[var->t1 + t];
    }
    // Divides by T, not T - k: this is the maximum likelihood estimate, which the concentrated
    // log-likelihood below relies on.
    Eigen::MatrixXd S = E.transpose() * E / T;
    int err = 0;
    var->ldet = varx::log_det(S, &err);
    if (err) return err;
    var->B = varx::matrix_from(B);
    var->E = varx::matrix_from(E);
    var->S = varx::matrix_from(S);
    if (var->B == nullptr || var->E == nullptr || var->S == nullptr) return ERR_NO_MEMORY;
    var->ll = -0.5 * T * n * (1.0 + std::log(2.0 * M_PI)) - 0.5 * T * var->ldet;
    // The penalty counts the coefficients of the whole system, k in each of n equations.
    varx::set_criteria(var->ll, n * k, T, &var->AIC, &var->BIC, &var->HQC);
    fill_companion(var, sp);
    return var->A ? 0 : ERR_NO_MEMORY;
}

int *list_or_null(const std::vector<int> &v)
{
    return v.empty() ? nullptr : models::make_list(v);
}

VAR_model *var_new(const var_spec &sp, const dataset_record *dset)
{
    // Zeroed memory matters: refcount starts at 0, and pointers not yet filled are null, so
    // sikvo_VAR_free can take a half-built record.
    VAR_model *var = (VAR_model *) calloc(1, sizeof(VAR_model));
    if (var == nullptr) return nullptr;
    var->ci = VAR;
    var->neqns = (int) sp.y.size();
    var->order = sp.maxlag;
    var->ncoeff = varx::spec_ncoeff(sp);
    var->detflags = sp.detflags;
    var->nseas = sp.nseas;
    var->full_n = dset->n;
    var->ylist = models::make_list(sp.y);
    var->xlist = list_or_null(sp.x);
    // Lags are stored only when the list has gaps. Lags {1, 3} have 2 entries against maxlag 3 and
    // are kept; {1, 2} is fully described by order.
    if ((int) sp.lags.size() != sp.maxlag) var->lags = models::make_list(sp.lags);
    var->models = (MODEL **) calloc((size_t) var->neqns, sizeof(MODEL *));
    return var;
}

} // namespace

namespace varx {

// Builds the np x np matrix that writes the system as a first-order one. The top n rows hold the
// lag coefficients, and lags missing from the spec stay zero.
Eigen::MatrixXd companion_matrix(const Eigen::MatrixXd &B, const var_spec &sp)
{
    const int n = (int) sp.y.size(), p = sp.maxlag, nl = (int) sp.lags.size();
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n * p, n * p);
    const int c0 = (sp.detflags & VAR_DET_CONST) ? 1 : 0;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            for (int li = 0; li < nl; li++) {
                // B has equations in columns and lags grouped by series. With a constant, n = 2
                // and lags {1, 3}, the lag 3 coefficient of the second series is in row 1 + 1*2 +
                // 1 = 4 of B and goes to column (3 - 1)*2 + 1 = 5 of A.
                A(i, (sp.lags[(size_t) li] - 1) * n + j) = B(c0 + j * nl + li, i);
            }
        }
    }
    // The identity below the top rows shifts each lag down by one period; with a single lag there
    // is nothing to shift.
    if (p > 1) A.block(n, 0, n * (p - 1), n * (p - 1)).setIdentity();
    return A;
}

// Criteria are per observation, so smaller is better. With ll = -100, k = 4 and T = 50, AIC is
// (200 + 8) / 50 = 4.16.
void set_criteria(double ll, int k, int T, double *aic, double *bic, double *hqc)
{
    *aic = (-2.0 * ll + 2.0 * k) / T;
    *bic = (-2.0 * ll + k * std::log((double) T)) / T;
    *hqc = (-2.0 * ll + 2.0 * k * std::log(std::log((double) T))) / T;
}

// Expects a range already checked by spec_sample and *err equal to 0 on entry, since the equation
// loop stops as soon as it is nonzero. Returns a complete record or null, never a partial one.
VAR_model *estimate(const var_spec &sp, const dataset_record *dset, int t1, int t2,
                    sikvo_opt opt, int *err)
{
    VAR_model *var = var_new(sp, dset);
    if (var == nullptr || var->models == nullptr || var->ylist == nullptr) {
        sikvo_VAR_free(var);
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    var->t1 = t1;
    var->t2 = t2;
    var->T = t2 - t1 + 1;
    var->robust = (opt & OPT_R) != 0;
    const Eigen::MatrixXd X = regressors(sp, dset, t1, t2);
    for (int i = 0; i < var->neqns && !*err; i++) *err = estimate_equation(var, sp, X, dset, i, opt);
    if (!*err) *err = fill_system(var, sp);
    if (*err) {
        sikvo_VAR_free(var);
        return nullptr;
    }
    return var;
}

} // namespace varx

VAR_model *sikvo_VAR(int order, int *auxlist, const int *list, const dataset_record *dset,
                     sikvo_opt opt, PRN *prn, int *err)
{
    int myerr = 0;
    int *perr = err ? err : &myerr;
    *perr = 0;
    // Lag selection produces no model, so null is returned here even on success; callers must look
    // at *err to tell the cases apart.
    if (opt & OPT_L) {
        sikvo_matrix *m = nullptr;
        *perr = gui_VAR_lagsel(order, list, dset, opt, prn, &m);
        sikvo_matrix_free(m);
        return nullptr;
    }
    var_spec sp;
    int t1 = 0, t2 = 0;
    *perr = varx::parse_spec(order, auxlist, list, dset, opt, sp);
    if (!*perr) *perr = varx::spec_sample(sp, dset, dset->t1, dset->t2, &t1, &t2);
    if (*perr) return nullptr;
    VAR_model *var = varx::estimate(sp, dset, t1, t2, opt, perr);
    if (var != nullptr && !(opt & OPT_Q)) varx::print_after_estimate(var, dset, opt, prn);
    return var;
}

// Finds the largest order whose sample passes spec_sample, with a constant included. Each step
// adds a regressor per endogenous series and may cost an observation, so the search stops at the
// first failure.
int var_max_order(const int *list, const dataset_record *dset)
{
    var_spec sp;
    if (varx::parse_spec(1, nullptr, list, dset, OPT_NONE, sp) != 0) {
        sikvo_error_clear();
        return 0;
    }
    int best = 0;
    sp.lags.clear();
    for (int p = 1; p <= dset->n; p++) {
        sp.lags.push_back(p);
        sp.maxlag = p;
        int s1 = 0, s2 = 0;
        if (varx::spec_sample(sp, dset, dset->t1, dset->t2, &s1, &s2) != 0) break;
        best = p;
    }
    // The failure that ended the search is the expected way out, so its message is not left for
    // the user.
    sikvo_error_clear();
    return best;
}

int gui_VAR_lagsel(int order, const int *list, const dataset_record *dset, sikvo_opt opt,
                   PRN *prn, sikvo_matrix **m)
{
    var_spec sp;
    int t1 = 0, t2 = 0;
    int err = varx::parse_spec(order, nullptr, list, dset, opt, sp);
    // The sample is fixed by the largest order and used for all of them, so the likelihoods and
    // criteria compare fits to the same observations.
    if (!err) err = varx::spec_sample(sp, dset, dset->t1, dset->t2, &t1, &t2);
    if (err) return err;
    const int n = (int) sp.y.size(), T = t2 - t1 + 1;
    Eigen::MatrixXd crit(order, 5);
    double prev_ll = NAN;
    for (int p = 1; p <= order && !err; p++) {
        var_spec sub = sp;
        sub.lags.resize((size_t) p);
        sub.maxlag = p;
        Eigen::MatrixXd E;
        err = varx::residuals_only(sub, dset, t1, t2, E);
        if (err) break;
        double ld = varx::log_det(E.transpose() * E / T, &err);
        const double ll = -0.5 * T * n * (1.0 + std::log(2.0 * M_PI)) - 0.5 * T * ld;
        crit(p - 1, 0) = ll;
        // Likelihood ratio test of order p against p - 1. One more lag adds n coefficients to each
        // of n equations, hence n*n degrees of freedom; order 1 has nothing to be compared with.
        crit(p - 1, 1) = p > 1 ? models::chisq_pvalue(2.0 * (ll - prev_ll), n * n) : NAN;
        varx::set_criteria(ll, n * varx::spec_ncoeff(sub), T, &crit(p - 1, 2), &crit(p - 1, 3),
                           &crit(p - 1, 4));
        prev_ll = ll;
    }
    if (err) return err;
    if (m != nullptr) {
        *m = varx::matrix_from(crit);
        if (*m == nullptr) return ERR_NO_MEMORY;
    }
    varx::print_lagsel(crit, dset, t1, t2, prn);
    return 0;
}

// Accepts null and partly built records, and ignores the reference count; shared records should go
// through sikvo_VAR_unref.
void sikvo_VAR_free(VAR_model *var)
{
    if (var == nullptr) return;
    for (int i = 0; var->models != nullptr && i < var->neqns; i++) sikvo_model_free(var->models[i]);
    free(var->models);
    free(var->ylist);
    free(var->xlist);
    free(var->rlist);
    free(var->lags);
    sikvo_matrix_free(var->A);
    sikvo_matrix_free(var->B);
    sikvo_matrix_free(var->E);
    sikvo_matrix_free(var->S);
    sikvo_matrix_free(var->ord);
    varx::johansen_info_free(var->jinfo);
    free(var->name);
    free(var);
}

void sikvo_VAR_ref(VAR_model *var)
{
    if (var != nullptr) var->refcount++;
}

void sikvo_VAR_unref(VAR_model *var)
{
    if (var == nullptr) return;
    // A new record has count 0, so one that was never referenced is freed by the first unref;
    // after two refs it takes two.
    if (--var->refcount <= 0) sikvo_VAR_free(var);
}
