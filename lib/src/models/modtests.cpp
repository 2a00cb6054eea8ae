// Diagnostic tests on linear models: heteroskedasticity, autocorrelation,
// ARCH, normality, RESET, Chow, non-linearity.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "models_internal.h"
#include "sikvo/exec.h"
#include "sikvo/genr.h"
#include "sikvo/modelprint.h"
#include "sikvo/modeltests.h"

namespace models {
namespace {

// Model data and residuals over the model's own observations.
struct model_rows {
    reg_data rd;
    // Element i belongs to row i of rd, that is, to observation rd.obs[i] of the dataset.
    Eigen::VectorXd u;
};

// Each test starts here or in gather_lagged, so that its matrices hold the model's own
// observations even if the dataset's current sample has changed since estimation.
int load_rows(const MODEL *pmod, const dataset_record *dset, model_rows &mr)
{
    if (pmod == nullptr || pmod->uhat == nullptr || pmod->list == nullptr) {
        sikvo_errmsg_set("There is no model to test");
        return ERR_INVALID_ARG;
    }
    int err = model_data(pmod, dset, mr.rd);
    if (err) return err;
    const int n = (int) mr.rd.obs.size();
    mr.u.resize(n);
    // uhat is indexed by dataset observation, not by row. If observation 4 was left out of a
    // sample starting at 3, row 1 takes uhat[5].
    for (int i = 0; i < n; i++) mr.u(i) = pmod->uhat[mr.rd.obs[i]];
    return 0;
}

// Regressors without the constant.
std::vector<int> slopes(const reg_data &rd)
{
    // The result holds column positions in X, not series numbers. Series 0 is the constant, so
    // xvars {0, 5, 7} gives {1, 2}.
    std::vector<int> idx;
    for (size_t j = 0; j < rd.xvars.size(); j++) {
        if (rd.xvars[j] != 0) idx.push_back((int) j);
    }
    return idx;
}

Eigen::MatrixXd with_const(const Eigen::MatrixXd &Z)
{
    Eigen::MatrixXd A(Z.rows(), Z.cols() + 1);
    // The constant goes first because ls_solve drops a column that depends on earlier ones; a
    // regressor that is itself constant is then dropped and not the intercept.
    A.col(0).setOnes();
    A.rightCols(Z.cols()) = Z;
    return A;
}

// Number of columns ls_solve keeps.
int rank_of(const Eigen::MatrixXd &X)
{
    ls_fit fit;
    // Which columns are kept depends on X alone, so a zero y will do. A failed solve counts as
    // rank 0, which callers see as no degrees of freedom.
    Eigen::VectorXd y = Eigen::VectorXd::Zero(X.rows());
    return ls_solve(X, y, fit) == 0 ? (int) fit.kept.size() : 0;
}

void report(MODEL *pmod, sikvo_opt opt, PRN *prn, int type, int stat, int order, int dfn, int dfd,
            double value, double pv, const char *param)
{
    // This record lives on the stack and borrows param, so it must not be handed to
    // maybe_add_test_to_model or model_test_free. The cast is harmless because printing only reads
    // the string.
    ModelTest t{type, stat, order, dfn, dfd, value, pv, const_cast<char *>(param)};
    if (!(opt & OPT_I)) {
        pputc(prn, '\n');
        print_model_test(&t, prn);
    }
    // Attaching does not depend on printing: OPT_I silences the output, while attach_test looks at
    // OPT_S and makes its own copy.
    attach_test(pmod, opt, type, stat, order, dfn, dfd, value, pv, param);
}

// F test of q extra regressors Z added to the model's X.
int added_regressors_F(const model_rows &mr, const Eigen::MatrixXd &Z, double *F, int *q, int *dfd)
{
    const Eigen::MatrixXd &X = mr.rd.X;
    Eigen::MatrixXd A(X.rows(), X.cols() + Z.cols());
    A << X, Z;
    // The numerator degrees of freedom are the rank gained, not the columns added. With 50 rows, 3
    // columns in X and 2 in Z of which one repeats a column of X, the rank is 4, so q = 1 and dfd
    // = 50 - 3 - 1 = 46. This counts on X having full column rank.
    const double ess_r = aux_ess(X, mr.rd.y), ess_u = aux_ess(A, mr.rd.y);
    *q = rank_of(A) - (int) X.cols();
    *dfd = (int) X.rows() - (int) X.cols() - *q;
    if (*q <= 0 || *dfd <= 0 || std::isnan(ess_u)) {
        sikvo_errmsg_set("The test regression could not be estimated");
        return ERR_SINGULAR;
    }
    *F = ((ess_r - ess_u) / *q) / (ess_u / *dfd);
    return 0;
}

} // namespace
} // namespace models

using namespace models;

// Regresses the squared residuals on a constant and terms built from the regressors. OPT_B keeps
// the regressors themselves (Breusch-Pagan), OPT_X adds their squares, and the default adds cross
// products as well.
int whites_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    model_rows mr;
    int err = load_rows(pmod, dset, mr);
    if (err) return err;
    const int n = (int) mr.u.size();
    std::vector<int> s = slopes(mr.rd);
    Eigen::VectorXd u2 = mr.u.array().square();
    std::vector<Eigen::VectorXd> cols;
    for (int j : s) cols.push_back(mr.rd.X.col(j));
    // Three slopes a, b, c give 3 columns with OPT_B, 6 with OPT_X, and 9 in the full form, where
    // ab, ac and bc join. Starting b at a + 1 takes each product once.
    if (!(opt & OPT_B)) {
        for (size_t a = 0; a < s.size(); a++) {
            cols.push_back(mr.rd.X.col(s[a]).array().square());
            for (size_t b = a + 1; b < s.size() && !(opt & OPT_X); b++) {
                cols.push_back(mr.rd.X.col(s[a]).array() * mr.rd.X.col(s[b]).array());
            }
        }
    }
    Eigen::MatrixXd Z(n, (Eigen::Index) cols.size());
    for (size_t j = 0; j < cols.size(); j++) Z.col((Eigen::Index) j) = cols[j];
    Eigen::MatrixXd A = with_const(Z);
    // The constant is not counted. Redundant terms are not either: the square of a 0/1 dummy
    // equals the dummy, so ls_solve drops it and the chi-square loses one degree of freedom.
    const int df = rank_of(A) - 1;
    double rsq = NAN, stat;
    int type;
    if ((opt & OPT_B) && !(opt & OPT_R)) {
        // Dividing by the mean squared residual gives g a mean of 1. The statistic is then half
        // the explained sum of squares, total minus residual, which relies on normal errors; the
        // Koenker form below uses n times R-squared instead.
        Eigen::VectorXd g = u2 / (mr.u.squaredNorm() / n);
        double ess = aux_ess(A, g);
        stat = 0.5 * ((g.array() - g.mean()).square().sum() - ess);
        type = TEST_BP;
    } else {
        aux_ess(A, u2, nullptr, &rsq);
        stat = n * rsq;
        type = (opt & OPT_B) ? TEST_KOENKER : (opt & OPT_X) ? TEST_WHITES_NOX : TEST_WHITES;
    }
    // This also catches a model with the constant as its only regressor, where nothing is left to
    // test.
    if (df <= 0 || !std::isfinite(stat)) {
        sikvo_errmsg_set("The test regression could not be estimated");
        return ERR_SINGULAR;
    }
    report(pmod, opt, prn, type, TESTSTAT_CHISQ, 0, df, 0, stat, chisq_pvalue(stat, df), nullptr);
    return 0;
}

int autocorr_test(MODEL *pmod, int order, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    model_rows mr;
    int err = load_rows(pmod, dset, mr);
    // Lags are taken by row below, and row i - p is p periods earlier only when no observation was
    // left out in between.
    if (!err) err = need_consecutive_obs(pmod, dset, "The test for autocorrelation");
    if (err) return err;
    // Without a given order, one full seasonal cycle is tested, for example 4 lags for quarterly
    // data, or 1 lag when the data have no periodicity.
    if (order <= 0) order = (dset && dset->pd > 1) ? dset->pd : 1;
    const int n = (int) mr.u.size(), k = (int) mr.rd.X.cols();
    if (n - k - order <= 0) {
        sikvo_errmsg_sprintf("Insufficient observations for autocorrelation of order %d", order);
        return ERR_TOO_FEW_OBS;
    }
    // Lags reaching before the sample stay zero, so all n rows are kept. With order 2, row 0 is
    // (0, 0), row 1 is (u0, 0) and row 2 is (u1, u0).
    Eigen::MatrixXd L = Eigen::MatrixXd::Zero(n, order);
    for (int p = 1; p <= order; p++) {
        for (int i = p; i < n; i++) L(i, p - 1) = mr.u(i - p);
    }
    Eigen::MatrixXd A(n, k + order);
    A << mr.rd.X, L;
    // Least squares residuals are orthogonal to X, so regressing them on X alone explains nothing
    // and their own sum of squares serves as the restricted one.
    double ess_u = aux_ess(A, mr.u), ess_r = mr.u.squaredNorm();
    const int dfd = n - k - order;
    double F = ((ess_r - ess_u) / order) / (ess_u / dfd);
    double lm = n * (1.0 - ess_u / ess_r);
    // The F form is what a saved record holds; the TR^2 form is only printed.
    report(pmod, opt, prn, TEST_AUTOCORR, TESTSTAT_F, order, order, dfd, F, f_pvalue(F, order, dfd), nullptr);
    pprintf(prn, "  Alternative statistic: TR^2 = %f,\n  with p-value = P(Chi-square(%d) > %g) = %g\n\n", lm,
            order, lm, chisq_pvalue(lm, order));
    return 0;
}

int arch_test(MODEL *pmod, int order, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    model_rows mr;
    int err = load_rows(pmod, dset, mr);
    if (!err) err = need_consecutive_obs(pmod, dset, "The ARCH test");
    if (err) return err;
    if (order <= 0) order = (dset && dset->pd > 1) ? dset->pd : 1;
    // Unlike the autocorrelation test, the first order rows are given up here instead of padding
    // the lags with zeros.
    const int n = (int) mr.u.size(), m = n - order;
    // The auxiliary regression has order slopes and a constant, and needs at least one degree of
    // freedom beyond them.
    if (m - order - 1 <= 0) {
        sikvo_errmsg_sprintf("Insufficient observations for ARCH of order %d", order);
        return ERR_TOO_FEW_OBS;
    }
    Eigen::VectorXd u2 = mr.u.array().square();
    Eigen::MatrixXd L(m, order);
    // With n = 10 and order = 2, m is 8: the dependent variable is u2[2..9], the first column
    // u2[1..8] and the second u2[0..7], so each row lines up t with t-1 and t-2.
    for (int p = 1; p <= order; p++) L.col(p - 1) = u2.segment(order - p, m);
    double rsq = NAN;
    aux_ess(with_const(L), u2.tail(m), nullptr, &rsq);
    // The multiplier is the m rows really used, not n.
    double lm = m * rsq;
    report(pmod, opt, prn, TEST_ARCH, TESTSTAT_CHISQ, order, order, 0, lm, chisq_pvalue(lm, order), nullptr);
    return 0;
}

namespace models {

// The probit's latent error e is standard normal under the null. With
// z = x'b and the generalized residual
//     g = phi(z) (y - Phi(z)) / (Phi(z) (1 - Phi(z))),
// E[e^3 | y] = (2 + z^2) g and E[e^4 - 3 | y] = -(3z + z^3) g, which must
// have mean zero. The LM statistic is n - SSR (n times the uncentered
// R-squared) of the regression of a column of ones on the score g x and
// those two moments; chi-square with 2 degrees of freedom.
double probit_normality_stat(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, const Eigen::VectorXd &b)
{
    const Eigen::Index n = X.rows(), k = X.cols();
    Eigen::MatrixXd G(n, k + 2);
    for (Eigen::Index i = 0; i < n; i++) {
        const double z = X.row(i).dot(b), P = normal_cdf(z);
        const double g = normal_pdf(z) * (y(i) - P) / (P * (1.0 - P));
        G.row(i).head(k) = g * X.row(i);
        G(i, k) = (2.0 + z * z) * g;
        // The sign differs from the moment in the formula, which does not matter: negating a
        // column leaves the space spanned by G, and so the residual sum of squares, unchanged.
        G(i, k + 1) = (3.0 * z + z * z * z) * g;
    }
    Eigen::VectorXd u;
    const Eigen::VectorXd ones = Eigen::VectorXd::Ones(n);
    const double ssr = aux_ess(G, ones, &u);
    // The column of ones has a sum of squares of n, so this difference is the part explained by
    // the scores and moments.
    return (double) n - ssr;
}

} // namespace models

int sikvo_model_get_normality_test(const MODEL *pmod, PRN *prn)
{
    // Searches from the newest record back. A null model starts at -1, skips the loop and gets the
    // error below.
    for (int i = pmod ? pmod->ntests - 1 : -1; i >= 0; i--) {
        if (pmod->tests[i].type == TEST_NORMAL) {
            print_model_test(&pmod->tests[i], prn);
            return 0;
        }
    }
    sikvo_errmsg_set("There is no normality test for this model");
    return ERR_INVALID_ARG;
}

int model_normality_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    // the probit's own test was computed with the estimates
    if (pmod != nullptr && pmod->ci == PROBIT) return sikvo_model_get_normality_test(pmod, prn);
    model_rows mr;
    int err = load_rows(pmod, dset, mr);
    if (err) return err;
    const double n = (double) mr.u.size();
    // Residuals of a model without a constant need not average zero, so the moments are taken
    // about their mean.
    Eigen::ArrayXd e = mr.u.array() - mr.u.mean();
    // The moments divide by n, with no correction for the number of coefficients.
    double m2 = e.square().mean(), m3 = e.cube().mean(), m4 = e.square().square().mean();
    double skew = m3 / std::pow(m2, 1.5), exkurt = m4 / (m2 * m2) - 3.0;
    // With n = 120, skewness 0.5 and excess kurtosis 1, this is 120 (0.25/6 + 1/24) = 10.
    double jb = n * (skew * skew / 6.0 + exkurt * exkurt / 24.0);
    report(pmod, opt, prn, TEST_NORMAL, TESTSTAT_CHISQ, 0, 2, 0, jb, chisq_pvalue(jb, 2), "Jarque-Bera");
    return 0;
}

int reset_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    model_rows mr;
    int err = load_rows(pmod, dset, mr);
    if (err) return err;
    // The fitted values are rebuilt as actual minus residual, row by row over the model's
    // observations.
    Eigen::VectorXd yh = mr.rd.y - mr.u;
    std::vector<Eigen::VectorXd> cols;
    // Each option removes the other power: OPT_C leaves the cubes, OPT_U the squares, and neither
    // leaves both, so q is normally 2.
    if (!(opt & OPT_C)) cols.push_back(yh.array().square());
    if (!(opt & OPT_U)) cols.push_back(yh.array().cube());
    Eigen::MatrixXd Z(yh.size(), (Eigen::Index) cols.size());
    for (size_t j = 0; j < cols.size(); j++) Z.col((Eigen::Index) j) = cols[j];
    double F;
    int q, dfd;
    err = added_regressors_F(mr, Z, &F, &q, &dfd);
    if (err) return err;
    const char *what = (opt & OPT_U) ? "squares only" : (opt & OPT_C) ? "cubes only" : "squares and cubes";
    report(pmod, opt, prn, TEST_RESET, TESTSTAT_F, 0, q, dfd, F, f_pvalue(F, q, dfd), what);
    return 0;
}

namespace {

// The columns of the regressors to interact with the dummy: all of them,
// or with OPT_L those of the named list given as the option's value.
int chow_columns(const model_rows &mr, const dataset_record *dset, sikvo_opt opt,
                 std::vector<Eigen::Index> *cols)
{
    const Eigen::Index k = mr.rd.X.cols();
    // The constant is among these columns, so the default lets the intercept shift as well as the
    // slopes.
    if (!(opt & OPT_L)) {
        for (Eigen::Index j = 0; j < k; j++) cols->push_back(j);
        return 0;
    }
    const char *lname = get_optval_string(CHOW, OPT_L);
    const int *list = lname != nullptr ? get_list_by_name(lname) : nullptr;
    if (list == nullptr || list[0] == 0) {
        sikvo_errmsg_sprintf("chow: --limit-to needs the name of a list of regressors%s%s",
                             lname != nullptr ? ": " : "", lname != nullptr ? lname : "");
        return ERR_INVALID_ARG;
    }
    for (int i = 1; i <= list[0]; i++) {
        // Turns a series number into a column position. With xvars {0, 5, 7}, a list holding 7
        // gives column 2, and one holding 6 is refused.
        const auto at = std::find(mr.rd.xvars.begin(), mr.rd.xvars.end(), list[i]);
        if (at == mr.rd.xvars.end() || at - mr.rd.xvars.begin() >= k) {
            const bool named = list[i] >= 0 && dset != nullptr && list[i] < dset->v;
            sikvo_errmsg_sprintf("chow: %s is not a regressor in the model",
                                 named ? dset->varname[list[i]] : "a series in the list");
            return ERR_INVALID_ARG;
        }
        const Eigen::Index j = at - mr.rd.xvars.begin();
        // A series named twice in the list is taken once.
        if (std::find(cols->begin(), cols->end(), j) == cols->end()) cols->push_back(j);
    }
    return 0;
}

// Both Chow forms end here. X keeps the coefficients of the rows with d = 0, and each column of X
// times d measures how far a coefficient moves where d = 1; the F test asks whether all these
// shifts are zero.
int chow_on_dummy(MODEL *pmod, dataset_record *dset, const model_rows &mr, const Eigen::VectorXd &d,
                  sikvo_opt opt, PRN *prn, const std::string &what)
{
    std::vector<Eigen::Index> cols;
    int err = chow_columns(mr, dset, opt, &cols);
    if (err) return err;
    Eigen::MatrixXd Z(mr.rd.X.rows(), (Eigen::Index) cols.size());
    for (size_t j = 0; j < cols.size(); j++) {
        Z.col((Eigen::Index) j) = mr.rd.X.col(cols[j]).cwiseProduct(d);
    }
    double F;
    int q, dfd;
    // If d is the same on all rows, the products add no rank and the call fails with its singular
    // error.
    err = added_regressors_F(mr, Z, &F, &q, &dfd);
    if (err) return err;
    report(pmod, opt, prn, TEST_CHOW, TESTSTAT_F, 0, q, dfd, F, f_pvalue(F, q, dfd), what.c_str());
    return 0;
}

} // namespace

int chow_test(int split, MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    model_rows mr;
    int err = load_rows(pmod, dset, mr);
    if (err) return err;
    // split is the first observation of the second part. At t1 or below, the first part would be
    // empty, so t1 + 1 is the earliest break allowed and t2 the latest.
    if (split <= pmod->t1 || split > pmod->t2) {
        sikvo_errmsg_set("The break point must lie inside the model's sample");
        return ERR_INVALID_ARG;
    }
    Eigen::VectorXd d(mr.u.size());
    // Compares dataset indices, not row numbers, so observations left out of the model do not move
    // the break.
    for (int i = 0; i < d.size(); i++) d(i) = mr.rd.obs[i] >= split ? 1.0 : 0.0;
    char lbl[OBSLEN];
    return chow_on_dummy(pmod, dset, mr, d, opt, prn,
                         std::string("break at observation ") + model_obs_label(dset, split, lbl));
}

int chow_test_from_dummy(int dummy, MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    model_rows mr;
    int err = load_rows(pmod, dset, mr);
    if (err) return err;
    // Series 0 is the constant and cannot split the sample, so it is refused along with numbers
    // out of range.
    if (dset == nullptr || dummy <= 0 || dummy >= dset->v) {
        sikvo_errmsg_set("chow: the dummy variable is not a series");
        return ERR_UNKNOWN_SERIES;
    }
    Eigen::VectorXd d(mr.u.size());
    for (int i = 0; i < d.size(); i++) {
        double x = dset->Z[dummy][mr.rd.obs[i]];
        // A missing value stored as NaN differs from both 0 and 1 and is refused too. Only the
        // model's own observations are checked.
        if (x != 0.0 && x != 1.0) {
            sikvo_errmsg_sprintf("chow: %s is not a 0/1 variable", dset->varname[dummy]);
            return ERR_INVALID_ARG;
        }
        d(i) = x;
    }
    return chow_on_dummy(pmod, dset, mr, d, opt, prn, std::string("split on ") + dset->varname[dummy]);
}

// An LM test: the residuals are regressed on X and the transformed slopes, logs when aux is 2 and
// squares otherwise, and n times R-squared is compared with a chi-square.
int nonlinearity_test(MODEL *pmod, dataset_record *dset, int aux, sikvo_opt opt, PRN *prn)
{
    model_rows mr;
    int err = load_rows(pmod, dset, mr);
    if (err) return err;
    std::vector<int> s = slopes(mr.rd);
    std::vector<Eigen::VectorXd> cols;
    for (int j : s) {
        Eigen::ArrayXd x = mr.rd.X.col(j).array();
        // A regressor with a zero or negative value has no log on some row, so it is passed over
        // while the others are still tested.
        if (aux == 2 && (x <= 0).any()) continue;
        cols.push_back(aux == 2 ? Eigen::VectorXd(x.log()) : Eigen::VectorXd(x.square()));
    }
    if (cols.empty()) {
        sikvo_errmsg_set("No regressors can be transformed for this test");
        return ERR_INVALID_ARG;
    }
    const int n = (int) mr.u.size();
    Eigen::MatrixXd A(n, mr.rd.X.cols() + (Eigen::Index) cols.size());
    A.leftCols(mr.rd.X.cols()) = mr.rd.X;
    for (size_t j = 0; j < cols.size(); j++) A.col(mr.rd.X.cols() + (Eigen::Index) j) = cols[j];
    double rsq = NAN;
    aux_ess(A, mr.u, nullptr, &rsq);
    // Counts the rank added to X, so a square that repeats a regressor, such as that of a 0/1
    // dummy, takes up no degree of freedom.
    const int df = rank_of(A) - (int) mr.rd.X.cols();
    double lm = n * rsq;
    report(pmod, opt, prn, aux == 2 ? TEST_LOGS : TEST_SQUARES, TESTSTAT_CHISQ, 0, df, 0, lm,
           chisq_pvalue(lm, df), nullptr);
    return 0;
}

namespace {

// The rows of a model with AR(1) errors and the lags of its data: y, X at
// t and at t-1 for each observation t of the model's sample.
struct lagged_rows {
    models::reg_data rd;
    Eigen::VectorXd ylag;
    Eigen::MatrixXd Xlag;
};

int gather_lagged(const MODEL *pmod, const dataset_record *dset, lagged_rows &lr)
{
    int err = models::model_data(pmod, dset, lr.rd);
    if (err) return err;
    const Eigen::Index n = lr.rd.y.size(), k = lr.rd.X.cols();
    lr.ylag.resize(n);
    lr.Xlag.resize(n, k);
    const int yv = models::model_yvar(pmod);
    for (Eigen::Index i = 0; i < n; i++) {
        // The lag comes from the dataset, not from the row before, so the first row can use an
        // observation just ahead of the model's sample.
        const int t = lr.rd.obs[(size_t) i] - 1;
        // ok is settled before any lagged regressor is read, which keeps t = -1 from being used as
        // an index.
        bool ok = t >= 0 && std::isfinite(dset->Z[yv][t]);
        for (Eigen::Index j = 0; ok && j < k; j++) {
            const int v = lr.rd.xvars[(size_t) j];
            // The constant's lag is 1 and needs no look at the dataset.
            lr.Xlag(i, j) = v == 0 ? 1.0 : dset->Z[v][t];
            ok = std::isfinite(lr.Xlag(i, j));
        }
        if (!ok) {
            sikvo_errmsg_set("comfac: the lags of the data are missing at the start of the sample");
            return ERR_MISSING;
        }
        lr.ylag(i) = dset->Z[yv][t];
    }
    return 0;
}

} // namespace

// AR(1) errors amount to a regression on y(-1) and lagged regressors in which each lag coefficient
// equals -rho times the current one. The test compares the sum of squares under that restriction
// with the one where the lag coefficients are free.
int comfac_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (pmod == nullptr || pmod->ci != AR1 || (pmod->opt & OPT_P)) {
        sikvo_errmsg_set("The common factor test needs a Cochrane-Orcutt or Hildreth-Lu model");
        return ERR_INVALID_ARG;
    }
    lagged_rows lr;
    int err = gather_lagged(pmod, dset, lr);
    if (err) return err;
    const Eigen::MatrixXd &X = lr.rd.X;
    const Eigen::Index n = X.rows(), k = X.cols();
    // restricted: the model's own quasi-differenced residuals
    const double rho = pmod->rho_gls;
    // A view of the model's coefficients, not a copy; it needs them in the order of the columns of
    // X.
    const Eigen::Map<const Eigen::VectorXd> b(pmod->coeff, k);
    const Eigen::VectorXd e = (lr.rd.y - rho * lr.ylag) - (X - rho * lr.Xlag) * b;
    const double ess_r = e.squaredNorm();
    // unrestricted: y on X, y(-1) and the lags of the regressors other
    // than the constant
    std::vector<Eigen::Index> lagged;
    // The lag of the constant is the constant again and would make the regression collinear.
    for (Eigen::Index j = 0; j < k; j++) {
        if (lr.rd.xvars[(size_t) j] != 0) lagged.push_back(j);
    }
    // One restriction for each lagged regressor. With a constant and two slopes, the free
    // regression has 3 + 1 + 2 = 6 coefficients and the restricted one 4 (three and rho), a
    // difference of q = 2.
    const int q = (int) lagged.size();
    Eigen::MatrixXd A(n, k + 1 + q);
    A.leftCols(k) = X;
    A.col(k) = lr.ylag;
    for (int j = 0; j < q; j++) A.col(k + 1 + j) = lr.Xlag.col(lagged[(size_t) j]);
    const int dfd = (int) n - (int) A.cols();
    if (q == 0 || dfd <= 0) {
        sikvo_errmsg_set("comfac: insufficient observations or no regressors to test");
        return ERR_TOO_FEW_OBS;
    }
    models::ls_fit fit;
    err = models::ls_solve(A, lr.rd.y, fit);
    // q and dfd were counted from the columns, so a dropped column would make them wrong; the test
    // stops instead of adjusting them.
    if (!err && (Eigen::Index) fit.kept.size() < A.cols()) {
        sikvo_errmsg_set("comfac: the unrestricted regression is collinear");
        err = ERR_SINGULAR;
    }
    if (err) return err;
    const double F = ((ess_r - fit.ess) / q) / (fit.ess / dfd);
    report(pmod, opt, prn, TEST_COMFAC, TESTSTAT_F, 0, q, dfd, F, f_pvalue(F, q, dfd), nullptr);
    return 0;
}
