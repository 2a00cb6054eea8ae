// Tests on a VAR: multivariate LM tests for autocorrelation and ARCH in
// the residuals, the Doornik-Hansen test of their joint normality, and
// Wald tests that deterministic or exogenous terms can be dropped (with
// the VAR re-estimated without them).
#include <cmath>
#include <string>
#include <vector>

#include "models_internal.h"
#include "var_internal.h"
#include "sikvo/describe.h"

namespace {

// Tests that need the VAR's own regressors refuse an error-correction
// model; those on the residuals alone take either.
int check_var(const VAR_model *var, const char *what, bool residuals_only = false)
{
    if (var == nullptr || var->E == nullptr || var->neqns < 1) {
        sikvo_errmsg_sprintf("%s: there is no VAR to test", what);
        return ERR_INVALID_ARG;
    }
    if (var->ci != VAR && !(residuals_only && var->ci == VECM)) {
        sikvo_errmsg_sprintf("%s: only available for a VAR", what);
        return ERR_INVALID_ARG;
    }
    return 0;
}

// An order of zero or less means the default: one year of lags for data with several periods per
// year, such as 4 for quarterly data, and otherwise 1.
int default_order(int order, const dataset_record *dset)
{
    return order > 0 ? order : (dset != nullptr && dset->pd > 1 ? dset->pd : 1);
}

// Wilks' lambda turned into Rao's F for p equations and q added
// regressors per equation, with dfe error degrees of freedom in the
// larger regression.
struct rao_f {
    double F, df1, df2;
};

rao_f rao_from_lambda(double lambda, int p, int q, int dfe)
{
    const double pq = (double) p * q, den = (double) p * p + (double) q * q - 5.0;
    // The formula for s breaks down when p squared plus q squared is 5 or less, where s is set to
    // 1. For p = 1 and q = 2 the denominator is 0; for p = q = 2 it is 3 and s = sqrt(12 / 3) = 2.
    const double s = den > 0 ? std::sqrt((pq * pq - 4.0) / den) : 1.0;
    const double r = dfe - (p - q + 1) / 2.0;
    rao_f f;
    f.df1 = pq;
    // The second degrees of freedom need not be whole, hence the double. With p = q = 2 and dfe =
    // 95, r is 94.5 and s is 2, so df2 = 189 - 2 + 1 = 188 and df1 = 4.
    f.df2 = r * s - pq / 2.0 + 1.0;
    // Lambda lies between 0 and 1; the smaller it is, the more the added regressors explain and
    // the larger F becomes.
    f.F = (std::pow(lambda, -1.0 / s) - 1.0) * f.df2 / f.df1;
    return f;
}

// Regresses every column of Y on Z at once. The pivoted QR avoids forming Z'Z, which would square
// the condition number.
Eigen::MatrixXd ols_resid(const Eigen::MatrixXd &Z, const Eigen::MatrixXd &Y)
{
    return Y - Z * Z.colPivHouseholderQr().solve(Y);
}

// The original regressors of the equations, on the VAR's sample.
Eigen::MatrixXd var_regressors(const VAR_model *var, const dataset_record *dset, int *err)
{
    varx::var_spec sp;
    *err = varx::spec_of(var, dset, sp);
    if (*err) return Eigen::MatrixXd();
    // The sample is the one used in estimation, so the rows of X match the rows of var->E.
    return varx::regressors(sp, dset, var->t1, var->t2);
}

void print_test_head(PRN *prn, const char *title, int order)
{
    pprintf(prn, "%s of order %d\n\n", title, order);
}

} // namespace

namespace varx {

// The set-up a VAR record was estimated from.
int spec_of(const VAR_model *var, const dataset_record *dset, var_spec &sp)
{
    // The record refers to series by number and to observations by index, so it can be read back
    // only against a dataset of the same length.
    if (dset == nullptr || dset->Z == nullptr || var->full_n != dset->n) {
        sikvo_errmsg_set("The dataset has changed since the VAR was estimated");
        return ERR_BAD_DATA;
    }
    sp = var_spec();
    // These lists hold their length in element 0 and their members from 1 on.
    for (int i = 1; i <= var->ylist[0]; i++) sp.y.push_back(var->ylist[i]);
    for (int i = 1; var->xlist != nullptr && i <= var->xlist[0]; i++) sp.x.push_back(var->xlist[i]);
    if (var->lags != nullptr) {
        for (int i = 1; i <= var->lags[0]; i++) sp.lags.push_back(var->lags[i]);
    } else {
        // Without an explicit list the lags are 1 to the order, with no gaps. Filling them in lets
        // later code use sp.lags in both cases.
        for (int l = 1; l <= var->order; l++) sp.lags.push_back(l);
    }
    sp.maxlag = var->order;
    sp.detflags = var->detflags;
    sp.nseas = var->nseas;
    for (int v : sp.y) {
        // A number beyond the last series means that the series has been deleted since estimation,
        // and reading its data would run past the array.
        if (v >= dset->v) return ERR_BAD_DATA;
    }
    for (int v : sp.x) {
        if (v >= dset->v) return ERR_BAD_DATA;
    }
    return 0;
}

// For each h from 1 to order, regresses the residuals on the original regressors and h lags of the
// residuals, and compares the residual covariance with the original one. Both an LM statistic and
// Rao's F are reported. X must have the same rows as E.
int residual_autocorr_test(const Eigen::MatrixXd &E, const Eigen::MatrixXd &X, int order, PRN *prn)
{
    int err = 0;
    const int T = (int) E.rows(), n = (int) E.cols(), k = (int) X.cols();
    // Checked for the largest auxiliary regression, so the smaller ones fit as well. With n = 2, k
    // = 5 and order 4, T must be more than 15.
    if (T - k - n * order <= n) {
        sikvo_errmsg_sprintf("Insufficient observations for autocorrelation of order %d", order);
        return ERR_TOO_FEW_OBS;
    }
    const Eigen::MatrixXd Su = E.transpose() * E / T;
    const double ldu = varx::log_det(Su, &err);
    if (err) return err;
    print_test_head(prn, "Test for autocorrelation", order);
    pprintf(prn, "%-8s %12s %5s %9s %12s %16s %9s\n", "", "LM", "df", "p-value", "Rao F",
            "Approx dist.", "p-value");
    for (int h = 1; h <= order && !err; h++) {
        Eigen::MatrixXd Z(T, k + n * h);
        Z.leftCols(k) = X;
        Z.rightCols(n * h).setZero();
        for (int l = 1; l <= h; l++) {
            // Row t takes the residuals of row t - l, and the first l rows keep the zeros set
            // above. Filling with zeros keeps all T observations, so Se and Su are computed on the
            // same sample for every h.
            Z.block(l, k + (l - 1) * n, T - l, n) = E.topRows(T - l);
        }
        const Eigen::MatrixXd Ee = ols_resid(Z, E);
        const Eigen::MatrixXd Se = Ee.transpose() * Ee / T;
        // If the lagged residuals explain nothing, Se equals Su, the trace is n and the statistic
        // is 0. It grows towards T * n as the fit improves.
        const double lm = T * (n - Su.ldlt().solve(Se).trace());
        const double lde = varx::log_det(Se, &err);
        if (err) break;
        // Lambda is the ratio of the two determinants, formed from their logs. The added
        // regressors are n variables at h lags, hence q = n * h.
        const rao_f rf = rao_from_lambda(std::exp(lde - ldu), n, n * h, T - k - n * h);
        char dist[32];
        snprintf(dist, sizeof dist, "F(%g, %.1f)", rf.df1, rf.df2);
        // Each of the n equations gains n * h coefficients: two equations at lag 4 give 16.
        const int df = n * n * h;
        pprintf(prn, "lag %-4d %12.4f %5d %9.4f %12.4f %16s %9.4f\n", h, lm, df,
                models::chisq_pvalue(lm, df), rf.F, dist, models::f_pvalue(rf.F, rf.df1, rf.df2));
    }
    pputc(prn, '\n');
    return err;
}

// Regresses the squares and cross-products of the residuals on a constant and h lags of
// themselves, for each h up to order. A system of n equations has m = n(n + 1) / 2 distinct
// products, 3 for two equations.
int residual_arch_test(const Eigen::MatrixXd &E, int order, PRN *prn)
{
    const int T = (int) E.rows(), n = (int) E.cols(), m = n * (n + 1) / 2;
    // The largest regression has the fewest rows, T - order, and the most columns, 1 + m * order,
    // so checking it covers the smaller ones. The further m leaves room for a residual covariance
    // of full rank.
    if (T - order <= 1 + m * order + m) {
        sikvo_errmsg_sprintf("Insufficient observations for ARCH of order %d", order);
        return ERR_TOO_FEW_OBS;
    }
    // vech(u_t u_t'), the lower triangle by columns
    Eigen::MatrixXd V(T, m);
    for (int t = 0; t < T; t++) {
        int c = 0;
        for (int j = 0; j < n; j++) {
            // Starting i at j takes each product once. For n = 2 the columns are the square of the
            // first residual, the cross-product and the square of the second. Both triangles would
            // make the columns collinear.
            for (int i = j; i < n; i++) V(t, c++) = E(t, i) * E(t, j);
        }
    }
    print_test_head(prn, "Test for ARCH", order);
    pprintf(prn, "%-8s %12s %6s %9s\n", "", "LM", "df", "p-value");
    for (int h = 1; h <= order; h++) {
        const int Tp = T - h;
        Eigen::MatrixXd Z(Tp, 1 + m * h);
        Z.col(0).setOnes();
        // The first row of the regression is observation h, so its lag l is row h - l. With h = 2,
        // lag 1 starts at row 1 and lag 2 at row 0. No row is padded; each further lag costs one
        // observation.
        for (int l = 1; l <= h; l++) Z.block(0, 1 + (l - 1) * m, Tp, m) = V.middleRows(h - l, Tp);
        const Eigen::MatrixXd Vr = V.bottomRows(Tp);
        const Eigen::MatrixXd U = ols_resid(Z, Vr);
        // Deviations from the mean are the residuals of a regression on the constant alone, the
        // benchmark against which the lags are measured.
        const Eigen::MatrixXd U0 = Vr.rowwise() - Vr.colwise().mean();
        const Eigen::MatrixXd Om = U.transpose() * U, Om0 = U0.transpose() * U0;
        Eigen::LDLT<Eigen::MatrixXd> ldlt(Om0);
        // Written as a negated comparison so that a NaN pivot is refused too. Om0 has to be
        // positive definite for the solve below.
        if (ldlt.info() != Eigen::Success || !(ldlt.vectorD().minCoeff() > 0)) {
            sikvo_errmsg_set("ARCH test: the squared residuals are collinear");
            return ERR_SINGULAR;
        }
        // A multivariate R-squared: the factor is 1 / m, so the trace is averaged over the m
        // products. It is 0 when the lags explain nothing and 1 at a perfect fit.
        const double r2 = 1.0 - 2.0 / (n * (n + 1.0)) * ldlt.solve(Om).trace();
        const double lm = 0.5 * Tp * n * (n + 1.0) * r2;
        // Each of the m equations has m coefficients per lag, so two equations at h = 1 give 9.
        const int df = h * m * m;
        pprintf(prn, "lag %-4d %12.4f %6d %9.4f\n", h, lm, df, models::chisq_pvalue(lm, df));
    }
    pputc(prn, '\n');
    return 0;
}

// Turns the residuals into uncorrelated series of unit variance, applies the univariate
// Doornik-Hansen test to each and adds up the statistics.
int residual_normality_test(const Eigen::MatrixXd &E0, PRN *prn)
{
    Eigen::MatrixXd E = E0;
    int err = 0;
    const int T = (int) E.rows(), n = (int) E.cols();
    E.rowwise() -= E.colwise().mean();
    const Eigen::MatrixXd S = E.transpose() * E / T;
    const Eigen::VectorXd sd = S.diagonal().cwiseSqrt();
    // The scaling divides by the standard deviations, so a zero or NaN among them has to stop the
    // test here.
    if (!(sd.minCoeff() > 0)) {
        sikvo_errmsg_set("Normality test: a residual series is constant");
        return ERR_INVALID_ARG;
    }
    const Eigen::MatrixXd Vh = sd.cwiseInverse().asDiagonal();
    // Scaling on both sides by the inverse standard deviations turns the covariance into the
    // correlation matrix. Its eigenvalues do not depend on the units of the series, which gives
    // the fixed threshold below a meaning.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(Vh * S * Vh);
    if (es.info() != Eigen::Success || !(es.eigenvalues().minCoeff() > 1e-12)) {
        sikvo_errmsg_set("Normality test: the residuals are collinear");
        return ERR_SINGULAR;
    }
    const Eigen::MatrixXd H = es.eigenvectors();
    // Multiplies the scaled residuals by the inverse symmetric square root of the correlation
    // matrix. After this the columns have an identity covariance, so their statistics can be
    // added.
    const Eigen::MatrixXd R =
        E * Vh * H * es.eigenvalues().cwiseSqrt().cwiseInverse().asDiagonal() * H.transpose();
    double stat = 0;
    for (int j = 0; j < n && !err; j++) {
        const Eigen::VectorXd col = R.col(j);
        double sj = 0, pj = 0;
        err = doornik_hansen(col.data(), T, &sj, &pj);
        stat += sj;
    }
    if (err) return err;
    pputs(prn, "Test for multivariate normality of residuals\n\n");
    // Each series contributes a chi-square with 2 degrees of freedom, for skewness and kurtosis,
    // so the sum has 2n.
    pprintf(prn, "Doornik-Hansen Chi-square(%d) = %g [%.4f]\n\n", 2 * n, stat,
            models::chisq_pvalue(stat, 2 * n));
    return 0;
}

} // namespace varx

int sikvo_VAR_autocorrelation_test(VAR_model *var, int order, const dataset_record *dset,
                                   sikvo_opt opt, PRN *prn)
{
    (void) opt;
    // The auxiliary regression includes the original regressors, so a VECM is refused here, unlike
    // in the ARCH and normality tests.
    int err = check_var(var, "Autocorrelation test");
    if (err) return err;
    order = default_order(order, dset);
    const Eigen::MatrixXd X = var_regressors(var, dset, &err);
    if (err) return err;
    return varx::residual_autocorr_test(varx::eigen_from(var->E), X, order, prn);
}

int sikvo_VAR_arch_test(VAR_model *var, int order, const dataset_record *dset, sikvo_opt opt,
                        PRN *prn)
{
    (void) opt;
    int err = check_var(var, "ARCH test", true);
    if (err) return err;
    order = default_order(order, dset);
    return varx::residual_arch_test(varx::eigen_from(var->E), order, prn);
}

int sikvo_VAR_normality_test(const VAR_model *var, const dataset_record *dset, PRN *prn)
{
    (void) dset;
    int err = check_var(var, "Normality test", true);
    if (err) return err;
    return varx::residual_normality_test(varx::eigen_from(var->E), prn);
}

namespace {

// Positions of the deterministic and exogenous terms among the
// regressors of every equation, in the order regressors() builds them.
struct term_positions {
    // A value of -1 says that the model does not have the term.
    int cons = -1, trend = -1, seas0 = -1;
    std::vector<int> x;   // position of each exogenous series
};

term_positions positions_of(const varx::var_spec &sp)
{
    term_positions tp;
    int c = 0;
    if (sp.detflags & VAR_DET_CONST) tp.cons = c++;
    // The lags of the endogenous variables sit between the constant and the exogenous series and
    // cannot be omitted, so they are only counted. With a constant, two variables, two lags, one
    // exogenous series and a trend, the constant is at 0, the series at 5, the trend at 6 and the
    // first seasonal at 7.
    c += (int) (sp.y.size() * sp.lags.size());
    for (size_t i = 0; i < sp.x.size(); i++) tp.x.push_back(c++);
    if (sp.detflags & VAR_DET_TREND) tp.trend = c++;
    if (sp.nseas > 0) tp.seas0 = c;
    return tp;
}

// The regressor positions to test, with their names for the report.
int omit_positions(const varx::var_spec &sp, const int *list, const dataset_record *dset,
                   sikvo_opt opt, std::vector<int> &idx, std::vector<std::string> &names)
{
    const term_positions tp = positions_of(sp);
    // The options count only when no list is given, and the trend is tried before the seasonals.
    // The seasonal dummies enter as a block, since singly they have no meaning as a restriction.
    if (list == nullptr || list[0] == 0) {
        if ((opt & OPT_T) && tp.trend >= 0) {
            idx.push_back(tp.trend);
            names.push_back("time");
        } else if ((opt & OPT_E) && tp.seas0 >= 0) {
            for (int s = 0; s < sp.nseas; s++) {
                idx.push_back(tp.seas0 + s);
                names.push_back("S" + std::to_string(s + 1));
            }
        } else {
            sikvo_errmsg_set((opt & OPT_T)   ? "omit: the VAR has no trend"
                             : (opt & OPT_E) ? "omit: the VAR has no seasonal dummies"
                                             : "omit: no variables were given");
            return ERR_INVALID_ARG;
        }
        return 0;
    }
    for (int i = 1; i <= list[0]; i++) {
        const int v = list[i];
        int pos = -1;
        // Series number 0 is the constant. It has its own position, and without a constant in the
        // model that is -1, which leads to the error below.
        if (v == 0) {
            pos = tp.cons;
        } else {
            for (size_t j = 0; j < sp.x.size(); j++) {
                if (sp.x[j] == v) pos = tp.x[j];
            }
        }
        if (pos < 0) {
            const char *nm = (v >= 0 && v < dset->v) ? dset->varname[v] : "?";
            sikvo_errmsg_sprintf("omit: %s is not an exogenous term of the VAR", nm);
            return ERR_INVALID_ARG;
        }
        // A repeated position would give A two equal rows and make it singular, so duplicates are
        // refused before the statistic is computed.
        for (int p : idx) {
            if (p == pos) {
                sikvo_errmsg_sprintf("omit: %s is given twice", dset->varname[v]);
                return ERR_INVALID_ARG;
            }
        }
        idx.push_back(pos);
        names.push_back(dset->varname[v]);
    }
    return 0;
}

// W = tr(Sigma^-1 B_r' A^-1 B_r), A the rows and columns idx of (X'X)^-1
// and Sigma the residual covariance with degrees-of-freedom correction:
// the joint Wald statistic of B_r = 0 in every equation.
int wald_statistic(const VAR_model *var, const Eigen::MatrixXd &X, const std::vector<int> &idx,
                   double *W)
{
    const int T = var->T, k = var->ncoeff, q = (int) idx.size();
    const Eigen::MatrixXd E = varx::eigen_from(var->E), B = varx::eigen_from(var->B);
    // Divides by T - k, whereas the residual tests above divide by T.
    const Eigen::MatrixXd Sig = E.transpose() * E / (double) (T - k);
    // The columns of X must be in the same order as the rows of B, since idx selects from both.
    const Eigen::MatrixXd XtXi = (X.transpose() * X).inverse();
    Eigen::MatrixXd A(q, q), Br(q, var->neqns);
    for (int i = 0; i < q; i++) {
        // Row i holds the coefficients of one tested term in every equation, one column per
        // equation.
        Br.row(i) = B.row(idx[(size_t) i]);
        for (int j = 0; j < q; j++) A(i, j) = XtXi(idx[(size_t) i], idx[(size_t) j]);
    }
    Eigen::LDLT<Eigen::MatrixXd> la(A), ls(Sig);
    if (la.info() != Eigen::Success || ls.info() != Eigen::Success) {
        sikvo_errmsg_set("omit: the covariance matrix is singular");
        return ERR_SINGULAR;
    }
    *W = ls.solve(Br.transpose() * la.solve(Br)).trace();
    return std::isfinite(*W) ? 0 : ERR_SINGULAR;
}

// Checks the model, recovers its set-up, finds the tested positions, then computes and prints the
// statistic. On success sp and idx are left filled, so the caller can build the reduced model from
// the same positions.
int wald_report(VAR_model *var, const int *list, const dataset_record *dset, sikvo_opt opt,
                PRN *prn, varx::var_spec &sp, std::vector<int> &idx)
{
    int err = check_var(var, "omit");
    if (!err) err = varx::spec_of(var, dset, sp);
    std::vector<std::string> names;
    if (!err) err = omit_positions(sp, list, dset, opt, idx, names);
    if (err) return err;
    double W = 0;
    err = wald_statistic(var, varx::regressors(sp, dset, var->t1, var->t2), idx, &W);
    if (err) return err;
    // One restriction per term and equation: three terms in two equations give 6 degrees of
    // freedom.
    const int df = (int) idx.size() * var->neqns;
    pputs(prn, "Wald test for omission of variables\n\n");
    pputs(prn, "Null hypothesis: the parameters are zero in every equation for\n ");
    for (const std::string &nm : names) pprintf(prn, " %s", nm.c_str());
    pprintf(prn, "\n\n  Test statistic: Chi-square(%d) = %g, with p-value = %g\n\n", df, W,
            models::chisq_pvalue(W, df));
    return 0;
}

// The set-up without the terms at positions idx.
varx::var_spec reduced_spec(const varx::var_spec &sp, const std::vector<int> &idx)
{
    const term_positions tp = positions_of(sp);
    auto dropped = [&](int pos) {
        for (int p : idx) {
            if (p == pos) return true;
        }
        return false;
    };
    // Starts from a full copy, so the endogenous variables and the lags carry over unchanged.
    varx::var_spec r = sp;
    if (tp.cons >= 0 && dropped(tp.cons)) r.detflags &= ~VAR_DET_CONST;
    if (tp.trend >= 0 && dropped(tp.trend)) r.detflags &= ~VAR_DET_TREND;
    // The seasonals enter idx only as a whole block, so looking at the first one is enough. The
    // flag and the count are cleared together to keep the set-up consistent.
    if (tp.seas0 >= 0 && dropped(tp.seas0)) {
        r.detflags &= ~VAR_DET_SEAS;
        r.nseas = 0;
    }
    // The list is rebuilt from the series that stay, in their old order, so the remaining columns
    // keep their relative positions.
    r.x.clear();
    for (size_t j = 0; j < sp.x.size(); j++) {
        if (!dropped(tp.x[j])) r.x.push_back(sp.x[j]);
    }
    return r;
}

} // namespace

int sikvo_VAR_wald_omit_test(VAR_model *var, const int *list, const dataset_record *dset,
                             sikvo_opt opt, PRN *prn)
{
    varx::var_spec sp;
    std::vector<int> idx;
    return wald_report(var, list, dset, opt, prn, sp, idx);
}

// Reports the Wald test, then estimates the system again without the tested terms. The new system
// is estimated whatever the p-value is, and the one passed in is only read here.
VAR_model *sikvo_VAR_omit_test(VAR_model *var, const int *list, const dataset_record *dset,
                               sikvo_opt opt, PRN *prn, int *err)
{
    int myerr = 0;
    // Callers may pass a null err; a local variable then takes the code, so the steps below need
    // no check.
    int *perr = err ? err : &myerr;
    varx::var_spec sp;
    std::vector<int> idx;
    *perr = wald_report(var, list, dset, opt & ~(OPT_T | OPT_E), prn, sp, idx);
    if (*perr) return nullptr;
    const varx::var_spec r = reduced_spec(sp, idx);
    // Keeps the sample of the first estimation, so the two systems are comparable, and carries
    // over the choice of robust standard errors.
    VAR_model *nv = varx::estimate(r, dset, var->t1, var->t2, var->robust ? OPT_R : OPT_NONE, perr);
    if (nv != nullptr && !(opt & OPT_Q)) sikvo_VAR_print(nv, dset, OPT_NONE, prn);
    return nv;
}
