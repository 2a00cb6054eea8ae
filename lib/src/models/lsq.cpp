// Least squares by QR: OLS and WLS with classical, HC and HAC standard errors.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "limdep_internal.h"
#include "ml_constraint.h"
#include "models_internal.h"
#include "sikvo/estimators.h"
#include "sikvo/modelprint.h"
#include "sikvo/commands.h"
#include "sikvo/strutils.h"

namespace models {

// The result is borrowed, either the dataset's own string or a literal "?", so it must not be
// freed; callers that store it in a model pass it through dupstr first.
const char *series_name(const dataset_record *dset, int v)
{
    if (dset == nullptr || dset->varname == nullptr || v < 0 || v >= dset->v) return "?";
    return dset->varname[v];
}

// The copy comes from malloc because the model's string fields are released with free, as
// lsq_on_data does with depvar. The extra byte holds the terminator, and a failed allocation gives
// null.
char *dupstr(const std::string &s)
{
    char *p = (char *) malloc(s.size() + 1);
    if (p != nullptr) memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Builds the counted form the model lists use: element 0 is the length and the entries start at 1,
// so {3, 0, 5} becomes 3 3 0 5. The caller frees it.
int *make_list(const std::vector<int> &v)
{
    int *list = (int *) malloc((v.size() + 1) * sizeof(int));
    if (list == nullptr) return nullptr;
    list[0] = (int) v.size();
    for (size_t i = 0; i < v.size(); i++) list[i + 1] = v[i];
    return list;
}

namespace {

std::string obs_label(const dataset_record *dset, int t)
{
    char buf[OBSLEN];
    return model_obs_label(dset, t, buf);
}

// Infinite values count as missing here just like NaN, since neither passes isfinite.
bool row_ok(const dataset_record *dset, const std::vector<int> &vars, int t)
{
    for (int v : vars) {
        if (!std::isfinite(dset->Z[v][t])) return false;
    }
    return true;
}

// Runs before any Z[v][t] is read, so the row loops can index without checks of their own. It sets
// the error message itself, except where series_refuse_text returns the error.
int check_vars(const dataset_record *dset, const std::vector<int> &vars)
{
    if (dset == nullptr || dset->Z == nullptr || dset->n == 0) {
        sikvo_errmsg_set("No data are loaded");
        return ERR_NO_DATA;
    }
    for (int v : vars) {
        if (v < 0 || v >= dset->v) {
            sikvo_errmsg_sprintf("Series number %d is out of range", v);
            return ERR_UNKNOWN_SERIES;
        }
        int err = series_refuse_text(dset, v);
        if (err) return err;
    }
    return 0;
}

// The mask that keep_model_sample puts in force for the current thread; select_rows falls back on
// it when the caller gives no mask. It is only pointed to here, not owned.
thread_local const char *kept_mask = nullptr;
thread_local int kept_mask_n = 0;

// The observations t1..t2 that are used, into rd.obs, those left out for a
// missing value into rd.incomplete.
int select_rows(const dataset_record *dset, const std::vector<int> &vars, int wvar, int t1, int t2,
                const gather_opts &go, reg_data &rd)
{
    const char *mask = go.mask;
    int mask_n = go.mask_n;
    if (mask == nullptr && kept_mask != nullptr) {
        mask = kept_mask;
        mask_n = kept_mask_n;
    }
    // a mask longer than the data was made on other data; observations
    // added at the end since it was made are not in it
    if (mask_n > dset->n) mask = nullptr;
    // A row is usable when all its series are finite and the mask, if there is one, does not mark
    // it. So a row the model once left out stays out even if its value has since been filled in.
    auto usable = [&](int t) { return row_ok(dset, vars, t) && (mask == nullptr || t >= mask_n || !mask[t]); };
    if (t1 < 0) t1 = 0;
    if (t2 >= dset->n) t2 = dset->n - 1;
    while (t1 <= t2 && !usable(t1)) t1++;
    while (t2 >= t1 && !usable(t2)) t2--;
    // Incomplete rows at either end only shorten the range; they are not holes. With rows 0 to 9
    // and gaps at 0, 4 and 9, the range becomes 1 to 8 and row 4 alone is treated as a hole.
    rd.t1 = t1;
    rd.t2 = t2;
    for (int t = t1; t <= t2; t++) {
        if (!usable(t)) {
            // The row may be out because of the mask alone, in which case first_missing_var
            // returns -1 and refuse_hole words its message without a series name.
            if (go.holes == incomplete_obs::refuse) return refuse_hole(dset, first_missing_var(dset, vars, t), t);
            rd.incomplete.push_back(t);
            continue;
        }
        if (wvar > 0) {
            double w = dset->Z[wvar][t];
            if (w < 0) {
                sikvo_errmsg_sprintf("Negative weight at observation %s", obs_label(dset, t).c_str());
                return ERR_INVALID_ARG;
            }
            // A zero weight leaves the row out without recording it as incomplete, so it does not
            // enter missmask. It also keeps log(w) finite in the WLS log-likelihood of
            // lsq_on_data.
            if (w == 0) continue;
        }
        rd.obs.push_back(t);
    }
    return 0;
}

} // namespace

int first_missing_var(const dataset_record *dset, const std::vector<int> &vars, int t)
{
    for (int v : vars) {
        if (!std::isfinite(dset->Z[v][t])) return v;
    }
    return -1;
}

// One match is enough to make gather_data_range refuse holes whatever the caller asked for. The
// test x > 0 skips series 0, the constant.
bool has_lag_of(const dataset_record *dset, int yvar, const std::vector<int> &xvars)
{
    for (int x : xvars) {
        if (x > 0 && x < dset->v && series_get_lag(dset, x) > 0 && series_get_parent_id(dset, x) == yvar) return true;
    }
    return false;
}

// Always returns ERR_MISSING_OBS, so that callers can return its result directly. A negative v
// means that no single series is to blame.
int refuse_hole(const dataset_record *dset, int v, int t)
{
    const std::string where = obs_label(dset, t);
    const char *how = "this model needs consecutive observations; set the sample to a stretch "
                      "without missing values (smpl first last) or fill the gap";
    if (v >= 0) {
        sikvo_errmsg_sprintf("Missing value for %s at observation %s, inside the sample: %s",
                             series_name(dset, v), where.c_str(), how);
    } else {
        sikvo_errmsg_sprintf("Missing values inside the sample, at observation %s: %s", where.c_str(), how);
    }
    return ERR_MISSING_OBS;
}

// Uses the dataset's current sample. A null dataset turns into the empty range 0 to -1, and
// check_vars in gather_data_range then reports it.
int gather_data(int yvar, const std::vector<int> &xvars, int wvar,
                const std::vector<int> &extra, const dataset_record *dset, reg_data &rd,
                incomplete_obs holes)
{
    gather_opts go;
    go.holes = holes;
    return gather_data_range(yvar, xvars, wvar, extra, dset, dset ? dset->t1 : 0, dset ? dset->t2 : -1, rd, go);
}

// Rebuilds the rows a fitted model was estimated on: its own list, weight, range and mask, not the
// dataset's current sample. Tests that refit or extend a model rely on getting the same
// observations.
int model_data(const MODEL *pmod, const dataset_record *dset, reg_data &rd)
{
    gather_opts go;
    go.mask = pmod->missmask;
    go.mask_n = pmod->full_n;
    return gather_data_range(model_yvar(pmod), model_xvars(pmod), pmod->nwt, {}, dset, pmod->t1,
                             pmod->t2, rd, go);
}

int gather_data_range(int yvar, const std::vector<int> &xvars, int wvar,
                      const std::vector<int> &extra, const dataset_record *dset, int t1, int t2,
                      reg_data &rd, const gather_opts &go_in)
{
    std::vector<int> vars{yvar};
    vars.insert(vars.end(), xvars.begin(), xvars.end());
    vars.insert(vars.end(), extra.begin(), extra.end());
    // The weight joins the checked series, so a missing weight makes the row incomplete like any
    // other missing value.
    if (wvar > 0) vars.push_back(wvar);
    int err = check_vars(dset, vars);
    if (err) return err;
    gather_opts go = go_in;
    if (has_lag_of(dset, yvar, xvars)) go.holes = incomplete_obs::refuse;
    // Everything the caller had put in rd is wiped here, so settings such as rd.refine have to be
    // made after gathering.
    rd = reg_data();
    rd.yvar = yvar;
    rd.xvars = xvars;
    err = select_rows(dset, vars, wvar, t1, t2, go, rd);
    if (err) return err;
    const int n = (int) rd.obs.size(), k = (int) xvars.size();
    // The separate test for n == 0 matters when there are no regressors, because front() and
    // back() below need at least one row.
    if (n == 0 || n < k) {
        sikvo_errmsg_sprintf("Insufficient observations: %d for %d parameters", n, k);
        return ERR_TOO_FEW_OBS;
    }
    // The rows are in ascending order without repeats, so the span equals n - 1 exactly when there
    // is no gap: rows 5, 6, 7 give 7 - 5 = 2, while 5, 6, 8 give 3.
    const bool consecutive = rd.obs.back() - rd.obs.front() == n - 1;
    rd.y.resize(n);
    if (wvar > 0) rd.w.resize(n);
    // column by column: the matrix is stored by columns
    auto fill = [&rd, n](double *dst, const double *src) {
        for (int i = 0; i < n; i++) dst[i] = src[rd.obs[(size_t) i]];
    };
    fill(rd.y.data(), dset->Z[yvar]);
    // Borrowed columns are pointers into the dataset, shifted to the first used row, and rd.X
    // stays empty. That works only for an unbroken run of rows, and only as long as the dataset's
    // storage stays where it is.
    if (go.borrow_x && consecutive) {
        for (int j = 0; j < k; j++) rd.xcols.push_back(dset->Z[xvars[(size_t) j]] + rd.obs.front());
    } else {
        rd.X.resize(n, k);
        for (int j = 0; j < k; j++) fill(rd.X.col(j).data(), dset->Z[xvars[(size_t) j]]);
    }
    if (wvar > 0) fill(rd.w.data(), dset->Z[wvar]);
    return 0;
}

// Makes the model's missing-value mask the default for gathering on this thread until the object
// is destroyed. A model without a mask leaves the mask already in force. The mask is not copied,
// so it has to outlive this object.
keep_model_sample::keep_model_sample(const MODEL *pmod) : prev_mask_(kept_mask), prev_n_(kept_mask_n)
{
    if (pmod != nullptr && pmod->missmask != nullptr) {
        kept_mask = pmod->missmask;
        kept_mask_n = pmod->full_n;
    }
}

keep_model_sample::keep_model_sample(const char *mask, int n) : prev_mask_(kept_mask), prev_n_(kept_mask_n)
{
    if (mask != nullptr) {
        kept_mask = mask;
        kept_mask_n = n;
    }
}

// Puts back what was in force at construction, so nested objects work as long as they are
// destroyed in reverse order, as scoped ones are.
keep_model_sample::~keep_model_sample()
{
    kept_mask = prev_mask_;
    kept_mask_n = prev_n_;
}

// Stores the range and, only if there are holes, a mask with one byte for each observation of the
// dataset. A null missmask therefore means that no row within t1 to t2 was left out for a missing
// value. Readers take the mask's length from full_n, which must equal dset->n.
void set_model_sample(MODEL *pmod, const reg_data &rd, const dataset_record *dset)
{
    pmod->t1 = rd.t1;
    pmod->t2 = rd.t2;
    free(pmod->missmask);
    pmod->missmask = nullptr;
    if (rd.incomplete.empty() || dset == nullptr) return;
    pmod->missmask = (char *) calloc((size_t) dset->n, 1);
    if (pmod->missmask == nullptr) return;
    for (int t : rd.incomplete) pmod->missmask[t] = 1;
}

int model_incomplete_count(const MODEL *pmod)
{
    int count = 0;
    for (int t = 0; pmod->missmask != nullptr && t < pmod->full_n; t++) count += pmod->missmask[t] != 0;
    return count;
}

// Stops at the first masked observation within the model's range and names it; what is the name of
// the procedure that asks, used at the start of the message. A model without a mask passes at
// once.
int need_consecutive_obs(const MODEL *pmod, const dataset_record *dset, const char *what)
{
    for (int t = pmod->t1; pmod->missmask != nullptr && t <= pmod->t2 && t < pmod->full_n; t++) {
        if (!pmod->missmask[t]) continue;
        sikvo_errmsg_sprintf("%s needs consecutive residuals, but the model left out observation %s "
                             "for a missing value; estimate it on a stretch without missing values",
                             what, obs_label(dset, t).c_str());
        return ERR_MISSING_OBS;
    }
    return 0;
}

namespace {

// The columns of X at positions cols.
Eigen::MatrixXd columns(const Eigen::MatrixXd &X, const std::vector<int> &cols)
{
    // The result is a new matrix, so a caller can assign it back to the matrix it was taken from.
    Eigen::MatrixXd Xk(X.rows(), (Eigen::Index) cols.size());
    for (size_t j = 0; j < cols.size(); j++) Xk.col((Eigen::Index) j) = X.col(cols[j]);
    return Xk;
}

} // namespace

// Adapter for data held in a matrix: only pointers to the columns are passed on, which works
// because Eigen stores a matrix by columns, each in one piece.
int ls_solve(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, ls_fit &fit)
{
    ls_columns c;
    for (Eigen::Index j = 0; j < X.cols(); j++) c.x.push_back(X.col(j).data());
    c.y = y.data();
    c.n = X.rows();
    return ls_solve_columns(c, fit);
}

// For auxiliary regressions whose failure should not stop the caller: the error message is cleared
// and NAN returned, with u and rsq left untouched. The R-squared is about the mean of y whether or
// not X has a constant.
double aux_ess(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, Eigen::VectorXd *u, double *rsq)
{
    ls_fit fit;
    if (ls_solve(X, y, fit) != 0) {
        sikvo_error_clear();
        return NAN;
    }
    if (u != nullptr) *u = fit.u;
    if (rsq != nullptr) {
        double tss = (y.array() - y.mean()).square().sum();
        *rsq = tss > 0 ? 1.0 - fit.ess / tss : NAN;
    }
    return fit.ess;
}

// The rule is floor(4 (T/100)^(2/9)), kept within 1 and T - 1: T = 100 gives 4, T = 1000 gives 6.
// With T = 1 the upper bound wins and the result is 0.
int hac_bandwidth(int T)
{
    int L = (int) std::floor(4.0 * std::pow(T / 100.0, 2.0 / 9.0));
    return L < 1 ? 1 : (L > T - 1 ? T - 1 : L);
}

namespace {

// The diagonal of X (X'X)^-1 X', taken as row sums of an elementwise product so that the n by n
// matrix is never formed.
Eigen::VectorXd leverages(const Eigen::MatrixXd &X, const Eigen::MatrixXd &XtXi)
{
    return ((X * XtXi).array() * X.array()).rowwise().sum();
}

// The meat of a sandwich for the scores X.*a against X.*b: with a = b
// that of one equation, with two equations' residuals their cross block.
Eigen::MatrixXd meat_hc(const Eigen::MatrixXd &X, const Eigen::VectorXd &a, const Eigen::VectorXd &b)
{
    const Eigen::MatrixXd Xa = X.array().colwise() * a.array(), Xb = X.array().colwise() * b.array();
    return Xa.transpose() * Xb;
}

Eigen::MatrixXd meat_hac(const Eigen::MatrixXd &X, const Eigen::VectorXd &a, const Eigen::VectorXd &b, int L)
{
    const Eigen::MatrixXd Ga = X.array().colwise() * a.array(), Gb = X.array().colwise() * b.array();
    Eigen::MatrixXd S = Ga.transpose() * Gb;
    const int n = (int) Ga.rows();
    // Bartlett weights fall linearly with the lag: for L = 4 they are 0.8, 0.6, 0.4 and 0.2. Both
    // orders of each lagged product are added, which makes S symmetric when a equals b and keeps
    // the cross block complete when they differ.
    for (int j = 1; j <= L && j < n; j++) {
        const double w = 1.0 - j / (L + 1.0);
        S += w * (Ga.bottomRows(n - j).transpose() * Gb.topRows(n - j)
                  + Ga.topRows(n - j).transpose() * Gb.bottomRows(n - j));
    }
    return S;
}

// Residuals scaled by the leverages for HC2 and HC3.
Eigen::VectorXd leverage_adjusted(int kind, const Eigen::VectorXd &u, const Eigen::VectorXd &h)
{
    if (kind == ROBUST_HC2) return u.array() / (1.0 - h.array()).sqrt();
    return u.array() / (1.0 - h.array());
}

} // namespace

// XtXi has to belong to the same X, with weighted data in both or neither, because the leverages
// and the outer parts of the sandwich use it. hac_lag matters only for ROBUST_HAC.
Eigen::MatrixXd robust_cross_vcv(int kind, const Eigen::MatrixXd &X, const Eigen::VectorXd &ua,
                                 const Eigen::VectorXd &ub, const Eigen::MatrixXd &XtXi, int hac_lag)
{
    const double n = (double) X.rows(), k = (double) X.cols();
    Eigen::MatrixXd meat;
    if (kind == ROBUST_HAC) {
        meat = meat_hac(X, ua, ub, hac_lag);
    } else if (kind == ROBUST_HC0 || kind == ROBUST_HC1) {
        meat = meat_hc(X, ua, ub);
        // The small-sample factor of HC1: n = 50 and k = 5 scale the meat by 50/45, about 1.11.
        if (kind == ROBUST_HC1) meat *= n / (n - k);
    } else {
        const Eigen::VectorXd h = leverages(X, XtXi);
        const Eigen::VectorXd ea = leverage_adjusted(kind, ua, h), eb = leverage_adjusted(kind, ub, h);
        meat = meat_hc(X, ea, eb);
        // The jackknife form: the residuals are divided by 1 - h as for HC3, then the outer
        // product of the summed scores over n is taken off, and the whole is scaled by (n - 1)/n.
        if (kind == ROBUST_HC3A) {
            const Eigen::VectorXd xa = X.transpose() * ea, xb = X.transpose() * eb;
            meat = (n - 1) / n * (meat - xa * xb.transpose() / n);
        }
    }
    return XtXi * meat * XtXi;
}

Eigen::MatrixXd robust_vcv(int kind, const Eigen::MatrixXd &X, const Eigen::VectorXd &u,
                           const Eigen::MatrixXd &XtXi, int hac_lag)
{
    return robust_cross_vcv(kind, X, u, u, XtXi, hac_lag);
}

// Time series get HAC unless FORCE_HC is set; other data, or no dataset, get the HC variant of the
// HC_VERSION setting. A setting outside 0 to 5 falls back to HC1.
int robust_kind_for(const dataset_record *dset)
{
    bool ts = dset != nullptr && (dset->structure == TIME_SERIES ||
                                  dset->structure == SPECIAL_TIME_SERIES);
    if (ts && !libset_get_bool(FORCE_HC)) return ROBUST_HAC;
    int v = libset_get_int(HC_VERSION);
    return (v >= 0 && v <= 5) ? ROBUST_HC0 + v : ROBUST_HC1;
}

// Replaces the model's covariance and standard errors together so that they stay in step. Only the
// upper triangle is read and stored, packed through ijton; a negative or NaN variance gives a NAN
// standard error.
void set_vcv(MODEL *pmod, const Eigen::MatrixXd &V)
{
    const int k = (int) V.rows();
    free(pmod->vcv);
    pmod->vcv = (double *) malloc(sizeof(double) * (size_t) (k * (k + 1) / 2 + 1));
    free(pmod->sderr);
    pmod->sderr = (double *) malloc(sizeof(double) * (size_t) (k + 1));
    for (int i = 0; i < k; i++) {
        for (int j = i; j < k; j++) pmod->vcv[ijton(i, j, k)] = V(i, j);
        pmod->sderr[i] = V(i, i) >= 0 ? std::sqrt(V(i, i)) : NAN;
    }
}

// Unpacks the stored triangle into a full symmetric matrix. Without a stored covariance every
// element is NAN, which then carries through whatever is computed from it.
Eigen::MatrixXd model_vcv(const MODEL *pmod)
{
    const int k = pmod->ncoeff;
    Eigen::MatrixXd V(k, k);
    for (int i = 0; i < k; i++) {
        for (int j = 0; j < k; j++) {
            V(i, j) = pmod->vcv ? pmod->vcv[ijton(i, j, k)] : NAN;
        }
    }
    return V;
}

// Spreads the n row values over the full length of the dataset: observations not in rd.obs,
// whether outside the range, incomplete or of zero weight, are NAN.
void fill_series(double *dst, int n, const reg_data &rd, const Eigen::VectorXd &v)
{
    for (int t = 0; t < n; t++) dst[t] = NAN;
    for (size_t i = 0; i < rd.obs.size(); i++) dst[rd.obs[i]] = v((Eigen::Index) i);
}

void set_param_names(MODEL *pmod, const std::vector<std::string> &names)
{
    // The old names have to be freed while nparams still holds their count.
    strings_array_free(pmod->params, pmod->nparams);
    pmod->nparams = (int) names.size();
    pmod->params = (char **) calloc(names.size() + 1, sizeof(char *));
    for (size_t i = 0; i < names.size(); i++) pmod->params[i] = dupstr(names[i]);
}

void set_param_names(MODEL *pmod, const dataset_record *dset, const std::vector<int> &xvars)
{
    std::vector<std::string> names;
    for (int v : xvars) names.push_back(series_name(dset, v));
    set_param_names(pmod, names);
}

// Akaike, Schwarz and Hannan-Quinn in that order, smaller being better. It reads lnL, ncoeff and
// nobs, so all three must be set beforehand.
void set_info_criteria(MODEL *pmod)
{
    const double k = pmod->ncoeff, n = pmod->nobs;
    pmod->criteria[0] = -2.0 * pmod->lnL + 2.0 * k;
    pmod->criteria[1] = -2.0 * pmod->lnL + k * std::log(n);
    pmod->criteria[2] = -2.0 * pmod->lnL + 2.0 * k * std::log(std::log(n));
}

// dfd must already be set, since sigma is the root of ess/dfd. For WLS the caller passes the
// weighted residuals in u, while the mean and standard deviation are those of the unweighted y.
void set_fit_stats(MODEL *pmod, const reg_data &rd, const Eigen::VectorXd &u, double ess)
{
    const int n = (int) rd.y.size();
    pmod->nobs = n;
    pmod->ess = ess;
    pmod->ybar = rd.y.mean();
    pmod->sdy = n > 1 ? std::sqrt((rd.y.array() - pmod->ybar).square().sum() / (n - 1)) : NAN;
    pmod->sigma = pmod->dfd > 0 ? std::sqrt(ess / pmod->dfd) : NAN;
    double num = 0, den = 0, ac = 0;
    for (int i = 1; i < n; i++) {
        double d = u(i) - u(i - 1);
        num += d * d;
        ac += u(i) * u(i - 1);
    }
    den = u.squaredNorm();
    // neighbouring rows are no neighbouring observations across a hole
    const bool defined = n > 1 && den > 0 && rd.incomplete.empty();
    pmod->dw = defined ? num / den : NAN;
    pmod->rho = defined ? ac / den : NAN;
}

// Wald F for all slopes (every coefficient except the constant).
void set_overall_F(MODEL *pmod, const std::vector<int> &xvars, const Eigen::VectorXd &b,
                   const Eigen::MatrixXd &V)
{
    std::vector<int> idx;
    for (size_t i = 0; i < xvars.size(); i++) {
        // The constant is recognised by its series number 0, so these are positions in b and V
        // rather than series numbers.
        if (xvars[i] != 0) idx.push_back((int) i);
    }
    pmod->fstt = NAN;
    if (idx.empty() || pmod->dfd <= 0) return;
    const int q = (int) idx.size();
    Eigen::VectorXd bs(q);
    Eigen::MatrixXd Vs(q, q);
    for (int i = 0; i < q; i++) {
        bs(i) = b(idx[i]);
        for (int j = 0; j < q; j++) Vs(i, j) = V(idx[i], idx[j]);
    }
    Eigen::LDLT<Eigen::MatrixXd> ldlt(Vs);
    // The statistic is b'V^-1 b / q, so with a robust V it is the robust F. If the decomposition
    // fails, fstt keeps the NAN set above.
    if (ldlt.info() == Eigen::Success) pmod->fstt = bs.dot(ldlt.solve(bs)) / q;
}

namespace {

// Walks both lists in step, which relies on kept being in ascending order. Its entries are
// positions in xvars as they were before dropping, so the call has to come before rd.xvars is cut
// down.
void note_dropped(MODEL *pmod, const dataset_record *dset, const std::vector<int> &xvars,
                  const std::vector<int> &kept)
{
    std::string names;
    size_t next = 0;
    for (size_t j = 0; j < xvars.size(); j++) {
        if (next < kept.size() && kept[next] == (int) j) {
            next++;
            continue;
        }
        names += names.empty() ? "" : " ";
        names += series_name(dset, xvars[j]);
    }
    if (!names.empty()) pmod->dropped = dupstr(names);
}

void set_model_list(MODEL *pmod, int ci, int wvar, int yvar, const std::vector<int> &xvars)
{
    std::vector<int> l;
    if (ci == WLS) l.push_back(wvar);
    l.push_back(yvar);
    l.insert(l.end(), xvars.begin(), xvars.end());
    free(pmod->list);
    pmod->list = make_list(l);
}

// The cluster-robust covariance by the values of series cv: the sandwich
// with one score sum per cluster, scaled by G/(G-1) (n-1)/(n-k).
int cluster_vcv(const Eigen::MatrixXd &X, const Eigen::VectorXd &u, const Eigen::MatrixXd &XtXi,
                const reg_data &rd, const dataset_record *dset, int cv, Eigen::MatrixXd &V,
                int *nclusters)
{
    // One running score vector per distinct value of the cluster series. Rows of a cluster need
    // not be adjacent, as the value itself is the key.
    std::map<double, Eigen::VectorXd> scores;
    const Eigen::Index n = X.rows(), k = X.cols();
    for (Eigen::Index i = 0; i < n; i++) {
        const double g = dset->Z[cv][rd.obs[(size_t) i]];
        // The cluster series was not among the series checked when the rows were chosen, so its
        // missing values have to be caught here.
        if (!std::isfinite(g)) {
            sikvo_errmsg_sprintf("The cluster variable %s has missing values in the sample",
                                 dset->varname[cv]);
            return ERR_MISSING;
        }
        auto it = scores.find(g);
        if (it == scores.end()) it = scores.emplace(g, Eigen::VectorXd::Zero(k)).first;
        it->second += X.row(i).transpose() * u(i);
    }
    const double G = (double) scores.size();
    // A single cluster would make G - 1 zero in the scaling below.
    if (G < 2) {
        sikvo_errmsg_sprintf("The cluster variable %s takes fewer than two values in the sample",
                             dset->varname[cv]);
        return ERR_INVALID_ARG;
    }
    Eigen::MatrixXd meat = Eigen::MatrixXd::Zero(k, k);
    for (const auto &sg : scores) meat += sg.second * sg.second.transpose();
    // For example, G = 10, n = 100 and k = 5 give 10/9 times 99/95, about 1.158.
    V = (G / (G - 1)) * ((double) (n - 1) / (double) (n - k)) * (XtXi * meat * XtXi);
    *nclusters = (int) G;
    return 0;
}

// The series named by the --cluster value of command ci, or an error.
int cluster_series(int ci, const dataset_record *dset, int *cv)
{
    const char *name = get_optval_string(ci, OPT_C);
    int v = (name != nullptr && dset != nullptr) ? current_series_index(dset, name) : -1;
    // Both an unknown name and series 0, the constant, are refused.
    if (v < 1) {
        sikvo_errmsg_sprintf("%s: --cluster needs the name of a series", sikvo_command_word(ci));
        return ERR_INVALID_ARG;
    }
    *cv = v;
    return 0;
}

// Sets full_n along with the two series, which have the length of the dataset and not of the
// sample. At least one element is requested, because malloc(0) may return null and would look like
// a failure.
bool alloc_series(MODEL *pmod, int n)
{
    pmod->full_n = n;
    pmod->uhat = (double *) malloc(sizeof(double) * (size_t) (n > 0 ? n : 1));
    pmod->yhat = (double *) malloc(sizeof(double) * (size_t) (n > 0 ? n : 1));
    return pmod->uhat != nullptr && pmod->yhat != nullptr;
}

} // namespace

namespace {

// The estimators fitted by least squares on (transformed) data that,
// when re-estimated under restrictions, impose them on that fit.
bool least_squares_under_restrictions(int ci)
{
    return ci == PANEL || ci == AR1 || ci == AR || ci == LOGISTIC || ci == HSK || ci == ARCH;
}

// True when the regressors are still pointers into the dataset. rd.X must not be used then; code
// that needs the matrix calls copy_borrowed first.
bool borrowed(const reg_data &rd)
{
    return rd.X.size() == 0 && !rd.xcols.empty();
}

// The borrowed columns copied into X.
void copy_borrowed(reg_data &rd)
{
    const Eigen::Index n = rd.y.size();
    rd.X.resize(n, (Eigen::Index) rd.xcols.size());
    for (size_t j = 0; j < rd.xcols.size(); j++) {
        rd.X.col((Eigen::Index) j) = Eigen::Map<const Eigen::VectorXd>(rd.xcols[j], n);
    }
    // Clearing the pointers is what makes borrowed() false, so later calls do not copy again.
    rd.xcols.clear();
}

} // namespace

// Fits the gathered data and fills in the model. rd is changed on the way: dropped regressors
// leave rd.xvars and the matrix or the borrowed pointers, and borrowed columns may be copied into
// rd.X. On an error the model can be partly filled, and lsq clears it.
int lsq_on_data(MODEL *pmod, reg_data &rd, const dataset_record *dset, int ci, sikvo_opt opt)
{
    const bool wls = rd.w.size() > 0;
    if (wls && borrowed(rd)) copy_borrowed(rd);
    // weighted data only for WLS: OLS works on the gathered matrix itself
    Eigen::MatrixXd Xw;
    Eigen::VectorXd sw, yw;
    if (wls) {
        // Multiplying each row by the square root of its weight turns WLS into OLS, because the
        // squared residual then carries the weight itself.
        sw = rd.w.array().sqrt();
        Xw = rd.X.array().colwise() * sw.array();
        yw = rd.y.array() * sw.array();
    }
    // References, not copies: when columns are dropped from Xw or rd.X below, X follows.
    const Eigen::MatrixXd &X = wls ? Xw : rd.X;
    const Eigen::VectorXd &y = wls ? yw : rd.y;
    ls_fit fit;
    ls_columns cols{rd.xcols, y.data(), y.size(), rd.refine};
    if (!borrowed(rd)) {
        cols.x.clear();
        for (Eigen::Index j = 0; j < X.cols(); j++) cols.x.push_back(X.col(j).data());
    }
    int err = ls_solve_columns(cols, fit);
    if (err) return err;
    std::vector<int> xvars;
    for (int j : fit.kept) xvars.push_back(rd.xvars[j]);
    note_dropped(pmod, dset, rd.xvars, fit.kept);
    const bool dropped = fit.kept.size() < rd.xvars.size();
    if (dropped && borrowed(rd)) {
        std::vector<const double *> cols;
        for (int j : fit.kept) cols.push_back(rd.xcols[(size_t) j]);
        // The borrowed pointers are cut to the kept columns too, so that a later copy_borrowed
        // gives a matrix with k columns that match fit.b and fit.XtXi.
        rd.xcols = cols;
    } else if (dropped) {
        if (wls) Xw = columns(Xw, fit.kept);
        rd.X = columns(rd.X, fit.kept);
    }
    rd.xvars = xvars;
    const int n = (int) y.size(), k = (int) xvars.size();
    // Looked up with the number of coefficients left after dropping, so it has to follow the
    // solve.
    const linear_constraint *c = least_squares_under_restrictions(ci) ? active_constraint(k) : nullptr;
    if (c != nullptr) {
        if (borrowed(rd)) copy_borrowed(rd);
        err = restricted_ls_fit(*c, wls ? Xw : rd.X, y, fit);
        if (err) return err;
        // the weights of these two come from the unrestricted residuals,
        // which the printed model says
        if (ci == HSK || ci == ARCH) limdep::set_model_scalar(pmod, "unrestricted_weights", 1);
    }
    pmod->ci = ci;
    pmod->opt = opt;
    pmod->ncoeff = k;
    // Each restriction gives back one degree of freedom: n = 50, k = 4 and two restrictions leave
    // 48.
    pmod->dfd = n - k + (c != nullptr ? (int) c->R.rows() : 0);
    pmod->ifc = 0;
    for (int v : xvars) pmod->ifc |= (v == 0);
    pmod->dfn = k - pmod->ifc;
    set_model_list(pmod, ci, pmod->nwt, rd.yvar, xvars);
    // Reads the list and ci of the model, so both must have been set just before.
    pmod->ldepvar = lagged_depvar_position(pmod, dset);
    pmod->coeff = (double *) malloc(sizeof(double) * (size_t) k);
    for (int i = 0; i < k; i++) pmod->coeff[i] = fit.b(i);
    if (!alloc_series(pmod, dset->n)) return ERR_NO_MEMORY;
    // Comes after alloc_series, which sets the full_n that readers of the mask go by.
    set_model_sample(pmod, rd, dset);

    // The stored residuals and fitted values are in the units of y, while the fit statistics and
    // covariances below use the weighted residuals of the fit.
    const Eigen::VectorXd uraw = wls ? Eigen::VectorXd(rd.y - rd.X * fit.b) : fit.u;
    fill_series(pmod->uhat, dset->n, rd, uraw);
    fill_series(pmod->yhat, dset->n, rd, rd.y - uraw);
    set_fit_stats(pmod, rd, fit.u, fit.ess);

    double tss;
    // With a constant the total is taken about the mean, weighted for WLS: y = (1, 3) with weights
    // (1, 3) has mean 2.5 and total 1*2.25 + 3*0.25 = 3. Without a constant it is the plain sum of
    // squares of the transformed y.
    if (pmod->ifc) {
        double wsum = wls ? rd.w.sum() : n;
        double m = wls ? rd.w.dot(rd.y) / wsum : rd.y.mean();
        Eigen::ArrayXd d = rd.y.array() - m;
        tss = wls ? (rd.w.array() * d.square()).sum() : d.square().sum();
    } else {
        tss = y.squaredNorm();
    }
    pmod->tss = tss;
    pmod->rsq = tss > 0 ? 1.0 - fit.ess / tss : NAN;
    pmod->adjrsq = (pmod->dfd > 0) ? 1.0 - (1.0 - pmod->rsq) * (n - pmod->ifc) / pmod->dfd : NAN;
    // The normal log-likelihood with the variance replaced by its estimate ess/n. For WLS the next
    // line adds half the sum of the log weights, the Jacobian of the scaling.
    pmod->lnL = -0.5 * n * (1.0 + std::log(2.0 * M_PI) + std::log(fit.ess / n));
    if (wls) pmod->lnL += 0.5 * rd.w.array().log().sum();
    set_info_criteria(pmod);

    // Despite its name, xpx receives the inverse of X'X, as a packed upper triangle.
    pmod->xpx = (double *) malloc(sizeof(double) * (size_t) (k * (k + 1) / 2 + 1));
    for (int i = 0; i < k; i++) {
        for (int j = i; j < k; j++) pmod->xpx[ijton(i, j, k)] = fit.XtXi(i, j);
    }
    Eigen::MatrixXd V;
    if (opt & OPT_C) {
        int cv = 0, G = 0;
        err = cluster_series(ci, dset, &cv);
        if (borrowed(rd)) copy_borrowed(rd);
        if (!err) err = cluster_vcv(wls ? Xw : rd.X, fit.u, fit.XtXi, rd, dset, cv, V, &G);
        if (err) return err;
        pmod->robust = ROBUST_CLUSTER;
        // Marks the model as robust as well, so that code testing OPT_R alone also sees clustered
        // errors.
        pmod->opt |= OPT_R;
        sikvo_matrix *m = sikvo_matrix_alloc(1, 1);
        if (m == nullptr) return ERR_NO_MEMORY;
        m->val[0] = G;
        sikvo_model_set_matrix_data(pmod, "n_clusters", m);
        sikvo_model_set_string_data(pmod, "cluster_vname", dupstr(dset->varname[cv]));
    } else if (opt & OPT_R) {
        pmod->robust = robust_kind_for(dset);
        // The lag depends on the number of rows used, not on the length of the dataset.
        pmod->hac_lag = (pmod->robust == ROBUST_HAC) ? hac_bandwidth(n) : 0;
        if (borrowed(rd)) copy_borrowed(rd);
        V = robust_vcv(pmod->robust, wls ? Xw : rd.X, fit.u, fit.XtXi, pmod->hac_lag);
    } else {
        double s2 = pmod->dfd > 0 ? fit.ess / pmod->dfd : NAN;
        V = s2 * fit.XtXi;
    }
    set_vcv(pmod, V);
    // Under restrictions no overall F is given: fstt is NAN.
    if (c == nullptr) set_overall_F(pmod, xvars, fit.b, V);
    else pmod->fstt = NAN;
    set_param_names(pmod, dset, xvars);
    free(pmod->depvar);
    pmod->depvar = dupstr(series_name(dset, rd.yvar));
    return 0;
}

// ARIMA, GARCH and ARCH lists start with their orders: "orders ; y x...".
static int series_start(const MODEL *pmod)
{
    int start = 1;
    if (pmod->ci == ARIMA || pmod->ci == GARCH || pmod->ci == ARCH) {
        for (int i = 1; i <= pmod->list[0]; i++) {
            // The last separator wins, as start is overwritten each time. In "1 1 ; y x" the
            // separator is entry 3, so the dependent variable is entry 4.
            if (pmod->list[i] == LISTSEP) start = i + 1;
        }
    }
    return start;
}

// Returns the regressors up to the next separator or the end of the list, and an empty vector for
// a model without a list.
std::vector<int> model_xvars(const MODEL *pmod)
{
    std::vector<int> x;
    if (pmod == nullptr || pmod->list == nullptr) return x;
    // WLS lists start with the weight, intreg and biprobit with a second series
    int start = (pmod->ci == WLS || pmod->ci == INTREG || pmod->ci == BIPROBIT) ? 3 : series_start(pmod) + 1;
    for (int i = start; i <= pmod->list[0] && pmod->list[i] != LISTSEP; i++) x.push_back(pmod->list[i]);
    return x;
}

// Gives -1 when there is no such entry, a number that check_vars refuses.
int model_yvar(const MODEL *pmod)
{
    if (pmod == nullptr || pmod->list == nullptr || pmod->list[0] < 1) return -1;
    const int i = (pmod->ci == WLS) ? 2 : series_start(pmod);
    return i <= pmod->list[0] ? pmod->list[i] : -1;
}

// The result runs parallel to model_xvars, with 0 for a regressor that is no lag of the dependent
// variable: constant, x and the second lag of y give 0, 0, 2.
std::vector<int> depvar_lag_orders(const MODEL *pmod, const dataset_record *dset)
{
    const std::vector<int> x = model_xvars(pmod);
    std::vector<int> lags(x.size(), 0);
    const int y = model_yvar(pmod);
    for (size_t j = 0; j < x.size(); j++) {
        const int L = x[j] > 0 && x[j] < dset->v ? series_get_lag(dset, x[j]) : 0;
        if (L > 0 && series_get_parent_id(dset, x[j]) == y) lags[j] = L;
    }
    return lags;
}

// The position counts from 1, so that 0 can mean there is none; only the first lag found is
// reported.
int lagged_depvar_position(const MODEL *pmod, const dataset_record *dset)
{
    const std::vector<int> lags = depvar_lag_orders(pmod, dset);
    for (size_t j = 0; j < lags.size(); j++) {
        if (lags[j] > 0) return (int) j + 1;
    }
    return 0;
}

} // namespace models

namespace {

// Splits a model list into its parts; returns an error for a malformed one.
int split_list(const int *list, int ci, int *wvar, int *yvar, std::vector<int> &xvars)
{
    int start = (ci == WLS) ? 2 : 1;
    // The count in list[0] must cover the leading series and one more entry: at least 2 for OLS
    // and 3 for WLS.
    if (list == nullptr || list[0] < start + 1) {
        sikvo_errmsg_set(ci == WLS ? "A weight, a dependent variable and regressors are needed"
                                   : "A dependent variable and at least one regressor are needed");
        return ERR_ARG_COUNT;
    }
    *wvar = (ci == WLS) ? list[1] : 0;
    *yvar = list[start];
    for (int i = start + 1; i <= list[0] && list[i] != LISTSEP; i++) xvars.push_back(list[i]);
    return 0;
}

} // namespace

MODEL lsq(const int *list, dataset_record *dset, int ci, sikvo_opt opt)
{
    MODEL mdl;
    sikvo_model_init(&mdl, dset);
    int wvar = 0, yvar = 0;
    std::vector<int> xvars;
    mdl.ci = ci;
    mdl.errcode = split_list(list, ci, &wvar, &yvar, xvars);
    if (mdl.errcode) return mdl;
    // Gathering treats a weight number of 0 as no weights at all, so without this check such a WLS
    // would quietly run unweighted.
    if (ci == WLS && wvar <= 0) {
        sikvo_errmsg_set("The weight must be a series");
        mdl.errcode = ERR_INVALID_ARG;
        return mdl;
    }
    mdl.nwt = wvar;
    models::reg_data rd;
    // plain OLS reads the regressors where they are
    const bool borrow = ci == OLS && !(opt & (OPT_R | OPT_C));
    models::gather_opts go;
    go.borrow_x = borrow;
    int err = models::gather_data_range(yvar, xvars, wvar, {}, dset, dset ? dset->t1 : 0,
                                        dset ? dset->t2 : -1, rd, go);
    // Set after gathering, because gather_data_range starts by resetting rd.
    rd.refine = true;
    if (!err) err = models::lsq_on_data(&mdl, rd, dset, ci, opt);
    if (err) {
        clear_model(&mdl);
        // Written after clear_model, so that clearing the partly filled model cannot wipe the code
        // the caller checks.
        mdl.errcode = err;
    }
    return mdl;
}
