// Cointegration by reduced-rank regression: the Johansen test and the
// vector error-correction model estimated by maximum likelihood.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <unsupported/Eigen/KroneckerProduct>

#include "models_internal.h"
#include "var_internal.h"
#include "sikvo/strutils.h"

namespace {

// What a test or VECM command asks for.
struct jspec {
    std::vector<int> y;    // endogenous series
    std::vector<int> ux;   // unrestricted exogenous series
    std::vector<int> rx;   // exogenous series restricted to the relations
    int p = 0;             // lag order in levels
    // The code compares these cases with >=, so the numeric order of the J_ constants matters.
    int jcase = J_UNREST_CONST;
    int nseas = 0;
};

// The data of the regression, one row per observation t1..t2:
// Z0 differences, Z1 lagged levels (with the restricted terms), Z2 the
// short-run regressors.
struct jdata {
    // Dataset indices, both ends included; row i of each matrix is observation t1 + i. The
    // starting values describe an empty sample.
    int t1 = 0, t2 = -1;
    Eigen::MatrixXd Z0, Z1, Z2;
    // One name per column of Z2, in column order. Later code looks for "const" in front to tell
    // whether the first column is the constant.
    std::vector<std::string> z2names;
};

// The eigen-problem's solution.
struct jsolution {
    // One value per column of Z1, so more than the number of endogenous series when there are
    // restricted terms.
    Eigen::VectorXd lambda;   // all eigenvalues, largest first
    Eigen::MatrixXd V;        // eigenvectors, V' S11 V = I
    Eigen::MatrixXd S11;      // moments of the lagged levels, short run partialled out
    // Log determinant of the moments of the differences after the short run is partialled out;
    // johansen_test builds the rank 0 likelihood from it.
    double ldet00 = 0;
};

int case_from_options(sikvo_opt opt, int *jcase)
{
    // The two arrays run in parallel, and spec_list_of holds the inverse mapping, so a change here
    // needs one there.
    const sikvo_opt bits[] = {OPT_N, OPT_R, OPT_A, OPT_T};
    const int cases[] = {J_NO_CONST, J_REST_CONST, J_REST_TREND, J_UNREST_TREND};
    *jcase = J_UNREST_CONST;
    int nset = 0;
    for (int i = 0; i < 4; i++) {
        if (opt & bits[i]) {
            *jcase = cases[i];
            nset++;
        }
    }
    // Two case options are an error; otherwise the later entry in the table would win silently.
    if (nset > 1) {
        sikvo_errmsg_set("Conflicting options: give one deterministic case");
        return ERR_BAD_OPTS;
    }
    return 0;
}

int parse_jspec(int order, const int *list, const dataset_record *dset, sikvo_opt opt, jspec &sp)
{
    if (dset == nullptr || dset->Z == nullptr || dset->n == 0) {
        sikvo_errmsg_set("No data are loaded");
        return ERR_NO_DATA;
    }
    int part = 0;
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        const int v = list[i];
        // The separator is tested first so that it is not taken for a series number. Parts are y,
        // then ux, then rx, and anything after a further separator also goes to rx.
        if (v == LISTSEP) {
            part++;
        } else if (v < 0 || v >= dset->v) {
            sikvo_errmsg_sprintf("Series number %d is out of range", v);
            // Series 0 passes this test but is not stored: the constant comes from the
            // deterministic case and not from the list.
            return ERR_UNKNOWN_SERIES;
        } else if (v > 0) {
            (part == 0 ? sp.y : part == 1 ? sp.ux : sp.rx).push_back(v);
        }
    }
    if (sp.y.size() < 2) {
        sikvo_errmsg_set("Cointegration needs at least two endogenous series");
        return ERR_ARG_COUNT;
    }
    if (order < 1) {
        sikvo_errmsg_set("The lag order must be at least 1");
        return ERR_INVALID_ARG;
    }
    sp.p = order;
    // One dummy fewer than the periods in a year, so quarterly data get three. OPT_D has no effect
    // on data that are not seasonal.
    if ((opt & OPT_D) && varx::seasonal_data(dset)) sp.nseas = dset->pd - 1;
    return case_from_options(opt, &sp.jcase);
}

// With p = 2 a row needs the levels at t, t-1 and t-2, since its longest lagged difference is
// Z[t-1] - Z[t-2]. Unrestricted series enter at t and restricted ones at t-1, as in fill_data.
bool row_ok(const jspec &sp, const dataset_record *dset, int t)
{
    if (t - sp.p < 0) return false;
    for (int v : sp.y) {
        for (int l = 0; l <= sp.p; l++) {
            if (!std::isfinite(dset->Z[v][t - l])) return false;
        }
    }
    for (int v : sp.ux) {
        if (!std::isfinite(dset->Z[v][t])) return false;
    }
    for (int v : sp.rx) {
        if (!std::isfinite(dset->Z[v][t - 1])) return false;
    }
    return true;
}

int n_restricted(const jspec &sp)
{
    return (int) sp.rx.size() + (sp.jcase == J_REST_CONST || sp.jcase == J_REST_TREND);
}

// Must equal the number of columns that fill_data writes to Z2. Three series with p = 2, an
// unrestricted constant and three seasonals give 1 + 3 + 0 + 3 = 7.
int n_shortrun(const jspec &sp)
{
    const int n = (int) sp.y.size();
    return (sp.jcase >= J_UNREST_CONST) + n * (sp.p - 1) + (sp.jcase == J_UNREST_TREND) + sp.nseas
           + (int) sp.ux.size();
}

int find_sample(const jspec &sp, const dataset_record *dset, int rank, jdata &d)
{
    // No row can start before index p, because it reaches back p observations. Bad rows are
    // trimmed from both ends only.
    int t1 = std::max(dset->t1, sp.p), t2 = dset->t2;
    while (t1 <= t2 && !row_ok(sp, dset, t1)) t1++;
    while (t2 >= t1 && !row_ok(sp, dset, t2)) t2--;
    // A gap inside the sample is refused, not skipped, since later code finds an observation as t1
    // plus the row number.
    for (int t = t1; t <= t2; t++) {
        if (!row_ok(sp, dset, t)) return models::refuse_hole(dset, -1, t);
    }
    const int T = t2 - t1 + 1;
    // Partialling out uses up one degree of freedom per short-run column, and the lagged levels
    // need as many again for S11 to be invertible. Three series with p = 2 and an unrestricted
    // constant need 4 + 3 = 7, so T must be at least 8.
    const int need = n_shortrun(sp) + std::max(rank, (int) sp.y.size() + n_restricted(sp));
    if (T <= need) {
        sikvo_errmsg_sprintf("Insufficient observations: %d for %d parameters per equation",
                             T > 0 ? T : 0, need);
        return ERR_TOO_FEW_OBS;
    }
    d.t1 = t1;
    d.t2 = t2;
    return 0;
}

// Needs t of at least 1. The callers keep to that: t starts at p or later and is lagged by at most
// p - 1.
double dz(const dataset_record *dset, int v, int t) { return dset->Z[v][t] - dset->Z[v][t - 1]; }

// Needs the sample set by find_sample and a fresh jdata, since the names are appended. The column
// order is a contract: finish_vecm looks for the lagged differences right after the constant, and
// sikvo_VECM_get_EC walks the rows of beta in the order of Z1.
void fill_data(const jspec &sp, const dataset_record *dset, jdata &d)
{
    const int T = d.t2 - d.t1 + 1, n = (int) sp.y.size();
    d.Z0.resize(T, n);
    d.Z1.resize(T, n + n_restricted(sp));
    d.Z2.resize(T, n_shortrun(sp));
    for (int i = 0; i < T; i++) {
        const int t = d.t1 + i;
        int c = 0;
        for (int j = 0; j < n; j++) {
            d.Z0(i, j) = dz(dset, sp.y[(size_t) j], t);
            d.Z1(i, c++) = dset->Z[sp.y[(size_t) j]][t - 1];
        }
        if (sp.jcase == J_REST_CONST) d.Z1(i, c++) = 1.0;
        // The restricted trend is lagged like the levels beside it: at t = 10 it is 10, while the
        // unrestricted trend below is 11.
        if (sp.jcase == J_REST_TREND) d.Z1(i, c++) = t;
        for (int v : sp.rx) d.Z1(i, c++) = dset->Z[v][t - 1];
        c = 0;
        if (sp.jcase >= J_UNREST_CONST) d.Z2(i, c++) = 1.0;
        for (int l = 1; l < sp.p; l++) {
            for (int v : sp.y) d.Z2(i, c++) = dz(dset, v, t - l);
        }
        if (sp.jcase == J_UNREST_TREND) d.Z2(i, c++) = t + 1;
        for (int s = 0; s < sp.nseas; s++) d.Z2(i, c++) = varx::season_of(dset, t) == s ? 1.0 : 0.0;
        for (int v : sp.ux) d.Z2(i, c++) = dset->Z[v][t];
    }
    // These pushes repeat the order of the Z2 columns above and must change with them.
    if (sp.jcase >= J_UNREST_CONST) d.z2names.push_back("const");
    for (int l = 1; l < sp.p; l++) {
        for (int v : sp.y) {
            d.z2names.push_back(std::string("d_") + dset->varname[v] + "_" + std::to_string(l));
        }
    }
    if (sp.jcase == J_UNREST_TREND) d.z2names.push_back("time");
    for (int s = 0; s < sp.nseas; s++) d.z2names.push_back("S" + std::to_string(s + 1));
    for (int v : sp.ux) d.z2names.push_back(dset->varname[v]);
}

// Residuals of A on the short-run regressors.
Eigen::MatrixXd partial_out(const Eigen::MatrixXd &Z2, const Eigen::MatrixXd &A)
{
    // Without short-run regressors there is nothing to project on, and the data are their own
    // residuals.
    if (Z2.cols() == 0) return A;
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(Z2);
    return A - Z2 * qr.solve(A);
}

int solve_rrr(const jdata &d, jsolution &js)
{
    const double T = (double) d.Z0.rows();
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr2(d.Z2);
    // An exact collinearity is reported here, before the residuals are formed, instead of letting
    // the pivoted solver pick one of many solutions.
    if (d.Z2.cols() > 0 && qr2.rank() < d.Z2.cols()) {
        sikvo_errmsg_set("The short-run regressors are exactly collinear");
        return ERR_SINGULAR;
    }
    const Eigen::MatrixXd R0 = partial_out(d.Z2, d.Z0), R1 = partial_out(d.Z2, d.Z1);
    const Eigen::MatrixXd S00 = R0.transpose() * R0 / T, S01 = R0.transpose() * R1 / T;
    const Eigen::MatrixXd S11 = R1.transpose() * R1 / T;
    Eigen::LLT<Eigen::MatrixXd> l11(S11), l00(S00);
    // The Cholesky factorisation succeeds only for positive definite matrices, so this catches,
    // for instance, a series that is an exact combination of others.
    if (l11.info() != Eigen::Success || l00.info() != Eigen::Success) {
        sikvo_errmsg_set("The moment matrices of the cointegration test are singular");
        return ERR_SINGULAR;
    }
    // With S11 = L L', the eigenvalues of L^-1 S10 S00^-1 S01 L^-T.
    const Eigen::MatrixXd Li = l11.matrixL().solve(Eigen::MatrixXd::Identity(S11.rows(), S11.cols()));
    Eigen::MatrixXd C = Li * S01.transpose() * l00.solve(S01) * Li.transpose();
    // Averaging with the transpose removes the small asymmetry that rounding leaves in the
    // product.
    C = 0.5 * (C + C.transpose());
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(C);
    const int m = (int) C.rows();
    js.lambda.resize(m);
    js.V.resize(m, m);
    for (int k = 0; k < m; k++) {
        // The solver returns eigenvalues in ascending order, so index m-1-k puts the largest
        // first. Clamping to 0..1 keeps rounding from giving log(1 - lambda) a negative argument
        // in make_info.
        js.lambda(k) = std::min(1.0, std::max(0.0, es.eigenvalues()(m - 1 - k)));
        // Multiplying by the transposed inverse factor turns orthonormal eigenvectors u into
        // vectors v with v' S11 v = 1.
        js.V.col(k) = Li.transpose() * es.eigenvectors().col(m - 1 - k);
    }
    js.S11 = S11;
    int err = 0;
    js.ldet00 = varx::log_det(S00, &err);
    return err;
}

sikvo_matrix *vec_matrix(const Eigen::VectorXd &v) { return varx::matrix_from(Eigen::MatrixXd(v)); }

// Builds the test results for both commands. Returns null only when memory runs out, after freeing
// what it had made.
johansen_info *make_info(const jspec &sp, const jdata &d, const jsolution &js, int rank)
{
    const int n = (int) sp.y.size();
    const double T = (double) d.Z0.rows();
    johansen_info *j = (johansen_info *) calloc(1, sizeof(johansen_info));
    if (j == nullptr) return nullptr;
    j->jcase = sp.jcase;
    j->rank = rank;
    j->m1 = (int) d.Z1.cols();
    j->T = T;
    Eigen::VectorXd trace(n), lmax(n);
    // Only n eigenvalues can differ from zero, so extra restricted terms add no statistics. With T
    // = 100 and eigenvalues 0.2 and 0.05, lmax is 22.31 and 5.13, and trace, which sums from k on,
    // is 27.44 and 5.13.
    for (int k = 0; k < n; k++) {
        lmax(k) = -T * std::log(1.0 - js.lambda(k));
        trace(k) = 0;
        for (int i = k; i < n; i++) trace(k) -= T * std::log(1.0 - js.lambda(i));
    }
    j->lambda = vec_matrix(js.lambda.head(n));
    j->trace = vec_matrix(trace);
    j->lmax = vec_matrix(lmax);
    // All n eigenvectors, as they come from the solver. For a VECM, vecm_given_beta replaces them
    // with the rank vectors it is given.
    j->Beta = varx::matrix_from(js.V.leftCols(n));
    if (j->lambda == nullptr || j->trace == nullptr || j->lmax == nullptr || j->Beta == nullptr) {
        varx::johansen_info_free(j);
        return nullptr;
    }
    return j;
}

// Fills in what the test and the VECM have in common. Both callers check ylist for a failed
// allocation as well as the record itself.
VAR_model *record_new(int ci, const jspec &sp, const jdata &d, const dataset_record *dset)
{
    VAR_model *var = (VAR_model *) calloc(1, sizeof(VAR_model));
    if (var == nullptr) return nullptr;
    var->ci = ci;
    var->neqns = (int) sp.y.size();
    var->order = sp.p;
    var->t1 = d.t1;
    var->t2 = d.t2;
    var->T = d.t2 - d.t1 + 1;
    var->full_n = dset->n;
    var->nseas = sp.nseas;
    // The comparisons rest on the order of the cases: J_REST_TREND sets both the constant and the
    // trend flag, although only its trend lies inside the relations.
    var->detflags = (sp.jcase >= J_REST_CONST ? VAR_DET_CONST : 0)
                    | (sp.jcase >= J_REST_TREND ? VAR_DET_TREND : 0) | (sp.nseas ? VAR_DET_SEAS : 0);
    var->ylist = models::make_list(sp.y);
    if (!sp.ux.empty()) var->xlist = models::make_list(sp.ux);
    if (!sp.rx.empty()) var->rlist = models::make_list(sp.rx);
    return var;
}

// Sets up spec, sample and data, and solves the eigen-problem.
int prepare(int order, const int *list, const dataset_record *dset, sikvo_opt opt, int rank,
            jspec &sp, jdata &d, jsolution &js)
{
    int err = parse_jspec(order, list, dset, opt, sp);
    // Rank 0 is let through because johansen_test passes it for "no rank chosen"; sikvo_VECM turns
    // it away before calling.
    if (!err && (rank < 0 || rank > (int) sp.y.size())) {
        sikvo_errmsg_sprintf("The cointegration rank must be between 1 and %d", (int) sp.y.size());
        err = ERR_INVALID_ARG;
    }
    if (!err) err = find_sample(sp, dset, rank, d);
    if (!err) {
        fill_data(sp, dset, d);
        err = solve_rrr(d, js);
    }
    return err;
}

// ---- the VECM ----

int estimate_equation(VAR_model *var, const jdata &d, const Eigen::MatrixXd &X,
                      const std::vector<std::string> &names, const dataset_record *dset, int i)
{
    models::reg_data rd;
    rd.t1 = d.t1;
    rd.t2 = d.t2;
    rd.X = X;
    rd.y = d.Z0.col(i);
    rd.yvar = var->ylist[i + 1];
    // -1 marks a column that is not a dataset series, such as a lagged difference or an
    // error-correction term. The constant is series 0.
    rd.xvars.assign((size_t) X.cols(), -1);
    if (!d.z2names.empty() && d.z2names[0] == "const") rd.xvars[0] = 0;
    for (int r = 0; r < X.rows(); r++) rd.obs.push_back(d.t1 + r);
    MODEL *eq = sikvo_model_new();
    if (eq == nullptr) return ERR_NO_MEMORY;
    // Attached before estimation, so that on failure the equation is freed along with the VECM.
    var->models[i] = eq;
    sikvo_model_init(eq, dset);
    int err = models::lsq_on_data(eq, rd, dset, OLS, OPT_NONE);
    // The equations must keep the same k coefficients for finish_vecm to stack them, so a dropped
    // regressor is an error here.
    if (!err && eq->dropped != nullptr) {
        sikvo_errmsg_sprintf("VECM: the regressors are exactly collinear (%s)", eq->dropped);
        err = ERR_SINGULAR;
    }
    if (err) return err;
    // The names set by the regression are replaced with the VECM's own, and the list is cut to the
    // dependent series, since most regressors have no series number.
    strings_array_free(eq->params, eq->nparams);
    eq->nparams = (int) names.size();
    eq->params = (char **) calloc(names.size() + 1, sizeof(char *));
    for (size_t j = 0; j < names.size(); j++) eq->params[j] = models::dupstr(names[j]);
    free(eq->list);
    eq->list = models::make_list({rd.yvar});
    free(eq->depvar);
    eq->depvar = models::dupstr(std::string("d_") + dset->varname[rd.yvar]);
    eq->ci = VECM;
    eq->ID = i + 1;
    return 0;
}

// The levels VAR that the VECM implies, in companion form.
Eigen::MatrixXd implied_companion(const VAR_model *var, const Eigen::MatrixXd &B, int c0,
                                  const Eigen::MatrixXd &Pi)
{
    const int n = var->neqns, p = var->order;
    std::vector<Eigen::MatrixXd> G((size_t) p);   // G[l] = Gamma_l, l = 1..p-1
    // B holds one equation per column, so each n by n block is transposed to have equations in
    // rows. c0 skips the constant.
    for (int l = 1; l < p; l++) G[(size_t) l] = B.block(c0 + (l - 1) * n, 0, n, n).transpose();
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n * p, n * p);
    for (int l = 1; l <= p; l++) {
        Eigen::MatrixXd Al = Eigen::MatrixXd::Zero(n, n);
        // From differences back to levels: A_1 = I + Pi + Gamma_1, A_l = Gamma_l - Gamma_(l-1),
        // and A_p = -Gamma_(p-1). With p = 2 that is I + Pi + Gamma_1 and -Gamma_1; with p = 1
        // only I + Pi is left.
        if (l == 1) Al += Eigen::MatrixXd::Identity(n, n) + Pi;
        if (l < p) Al += G[(size_t) l];
        if (l > 1) Al -= G[(size_t) l - 1];
        A.block(0, (l - 1) * n, n, n) = Al;
    }
    // The identity blocks below the first row shift each lag down by one period.
    if (p > 1) A.block(n, 0, n * (p - 1), n * (p - 1)).setIdentity();
    return A;
}

// The ML covariance of the free elements of beta (rows rank+1..m1 of
// each column, column by column), Johansen (1995, ch. 13):
// (alpha' Omega^-1 alpha)^-1 (x) (H' S11 H)^-1 / T, H selecting the free rows.
Eigen::MatrixXd beta_variance(const Eigen::MatrixXd &alpha, const Eigen::MatrixXd &Omega, const Eigen::MatrixXd &S11,
                              double T)
{
    const int r = (int) alpha.cols(), m = (int) S11.rows() - r;
    const Eigen::MatrixXd A = (alpha.transpose() * Omega.ldlt().solve(alpha)).inverse();
    // The first r rows of beta are fixed at the identity, so the free rows are the last m, and
    // picking them out of S11 takes just its lower right corner.
    const Eigen::MatrixXd B = S11.bottomRightCorner(m, m).inverse();
    Eigen::MatrixXd V(r * m, r * m);
    for (int i = 0; i < r; i++) {
        for (int j = 0; j < r; j++) V.block(i * m, j * m, m, m) = A(i, j) * B / T;
    }
    return V;
}

int finish_vecm(VAR_model *var, const jspec &sp, const jdata &d, const Eigen::MatrixXd &beta,
                const Eigen::MatrixXd &S11)
{
    // Gathers the fitted equations into the record's matrices and the system's likelihood. It
    // assigns the matrices without freeing earlier ones, so they must be null on entry.
    const int n = var->neqns, k = var->ncoeff, T = var->T, r = (int) beta.cols();
    Eigen::MatrixXd B(k, n), E(T, n);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < k; j++) B(j, i) = var->models[i]->coeff[j];
        // uhat is indexed by dataset observation, E by row of the sample.
        for (int t = 0; t < T; t++) E(t, i) = var->models[i]->uhat[var->t1 + t];
    }
    const Eigen::MatrixXd S = E.transpose() * E / T;
    int err = 0;
    var->ldet = varx::log_det(S, &err);
    if (err) return err;
    const int k2 = (int) d.Z2.cols();
    // The error-correction terms are the last r columns of the regressors, so their coefficients
    // are the last r rows of B.
    const Eigen::MatrixXd alpha = B.bottomRows(r).transpose();
    var->jinfo->Alpha = varx::matrix_from(alpha);
    // When the rank equals the number of rows of beta, the normalisation fixes every element and
    // no variance is stored.
    if (S11.rows() > r) var->jinfo->Bvar = varx::matrix_from(beta_variance(alpha, S, S11, T));
    var->B = varx::matrix_from(B);
    var->E = varx::matrix_from(E);
    var->S = varx::matrix_from(S);
    const int c0 = sp.jcase >= J_UNREST_CONST ? 1 : 0;
    // Only the first n rows of beta belong to the endogenous levels; restricted terms have no
    // place in the companion matrix.
    var->A = varx::matrix_from(implied_companion(var, B, c0, alpha * beta.topRows(n).transpose()));
    if (!var->jinfo->Alpha || !var->B || !var->E || !var->S || !var->A) return ERR_NO_MEMORY;
    var->ll = -0.5 * T * n * (1.0 + std::log(2.0 * M_PI)) - 0.5 * T * var->ldet;
    // Coefficients of the equations plus the free elements of beta. With n = 3, k2 = 4, r = 1 and
    // three rows in beta that is 3 * 5 + 1 * 2 = 17.
    const int npar = n * (k2 + r) + r * ((int) beta.rows() - r);
    varx::set_criteria(var->ll, npar, T, &var->AIC, &var->BIC, &var->HQC);
    return 0;
}

// The VECM whose cointegrating vectors are beta: the equations by least
// squares on the short-run regressors and the error-correction terms.
VAR_model *vecm_given_beta(const jspec &sp, const jdata &d, const jsolution &js, const Eigen::MatrixXd &beta,
                           const dataset_record *dset, int *err)
{
    const int rank = (int) beta.cols();
    VAR_model *var = record_new(VECM, sp, d, dset);
    if (var == nullptr || var->ylist == nullptr) {
        sikvo_VAR_free(var);
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    var->jinfo = make_info(sp, d, js, rank);
    const int n = var->neqns;
    var->models = (MODEL **) calloc((size_t) n, sizeof(MODEL *));
    if (var->jinfo == nullptr || var->models == nullptr) {
        sikvo_VAR_free(var);
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    // make_info stored the raw eigenvectors here; they are released before the given beta takes
    // their place.
    sikvo_matrix_free(var->jinfo->Beta);
    var->jinfo->Beta = varx::matrix_from(beta);
    const int k2 = (int) d.Z2.cols();
    Eigen::MatrixXd X(d.Z0.rows(), k2 + rank);
    // The error-correction terms must come last, after Z2: finish_vecm and restrict_alpha find the
    // adjustments by that position.
    X << d.Z2, d.Z1 * beta;
    std::vector<std::string> names = d.z2names;
    for (int j = 0; j < rank; j++) names.push_back("EC" + std::to_string(j + 1));
    var->ncoeff = (int) X.cols();
    // The loop tests *err and nothing above clears it, so callers must pass it in as 0.
    for (int i = 0; i < n && !*err; i++) *err = estimate_equation(var, d, X, names, dset, i);
    if (!*err) *err = var->jinfo->Beta ? finish_vecm(var, sp, d, beta, js.S11) : ERR_NO_MEMORY;
    if (*err) {
        sikvo_VAR_free(var);
        return nullptr;
    }
    return var;
}

// The equations of a VECM whose adjustments are restricted to vec(alpha)
// = Ga psi + ga: the short-run coefficients and psi by generalised least
// squares on the regressors [Z2, Z1 beta], iterated on Omega to the
// maximum of the likelihood given beta; each equation gets its part of
// the estimate and of its covariance.
int restrict_alpha(VAR_model *var, const jdata &d, const Eigen::MatrixXd &beta, const Eigen::MatrixXd &Ga,
                   const Eigen::VectorXd &ga, const dataset_record *dset)
{
    // Works on a VECM already fitted by vecm_given_beta, whose equations hold K coefficients each,
    // and overwrites their estimates in place.
    const int n = var->neqns, r = (int) beta.cols(), k2 = (int) d.Z2.cols(), K = k2 + r, a = (int) Ga.cols();
    const double T = (double) d.Z0.rows();
    Eigen::MatrixXd X(d.Z0.rows(), K);
    X << d.Z2, d.Z1 * beta;
    // vec of the coefficients, equation by equation, = Q theta + q0 with
    // theta the short-run coefficients and psi
    Eigen::MatrixXd Q = Eigen::MatrixXd::Zero(n * K, n * k2 + a);
    Eigen::VectorXd q0 = Eigen::VectorXd::Zero(n * K);
    for (int i = 0; i < n; i++) {
        for (int g = 0; g < k2; g++) Q(i * K + g, i * k2 + g) = 1;
        for (int j = 0; j < r; j++) {
            // Coefficients are stacked by equation, vec(alpha) by relation, so adjustment (i, j)
            // moves from position j*n + i to i*K + k2 + j. With n = 2, r = 1 and k2 = 1, the
            // second equation's adjustment goes from 1 to 3.
            Q.block(i * K + k2 + j, n * k2, 1, a) = Ga.row(j * n + i);
            q0(i * K + k2 + j) = ga(j * n + i);
        }
    }
    const Eigen::MatrixXd XX = X.transpose() * X, XY = X.transpose() * d.Z0;
    // The iteration starts from the residuals of the unrestricted least squares fit.
    Eigen::MatrixXd E = d.Z0 - X * XX.ldlt().solve(XY), Bf, Vt;
    double prev = INFINITY;
    for (int it = 0; it < 1000; it++) {
        const Eigen::MatrixXd Oi = (E.transpose() * E / T).inverse();
        const Eigen::MatrixXd OX = Eigen::kroneckerProduct(Oi, XX);
        const Eigen::MatrixXd W = XY * Oi;
        Vt = (Q.transpose() * OX * Q).inverse();
        // The fixed part q0 is moved to the right-hand side, leaving a system in theta alone.
        const Eigen::VectorXd w = Eigen::Map<const Eigen::VectorXd>(W.data(), W.size()) - OX * q0;
        const Eigen::VectorXd theta = Vt * (Q.transpose() * w);
        const Eigen::VectorXd vb = Q * theta + q0;
        Bf = Eigen::Map<const Eigen::MatrixXd>(vb.data(), K, n);
        E = d.Z0 - X * Bf;
        int err = 0;
        const double ld = varx::log_det(E.transpose() * E / T, &err);
        if (err) return err;
        // Stops once the log determinant of the residual covariance, and with it the likelihood,
        // no longer changes. The infinite starting value of prev rules out a stop on the first
        // pass.
        if (std::fabs(ld - prev) < 1e-13) break;
        prev = ld;
    }
    // Carries the covariance of theta over to all the coefficients; one that the restriction fixes
    // gets zero variance. The i-th diagonal block of size K belongs to equation i.
    const Eigen::MatrixXd V = Q * Vt * Q.transpose();
    for (int i = 0; i < n; i++) {
        MODEL *eq = var->models[i];
        models::reg_data rd;
        rd.y = d.Z0.col(i);
        for (int t = 0; t < (int) T; t++) rd.obs.push_back(d.t1 + t);
        rd.xvars.assign((size_t) K, -1);
        if (!d.z2names.empty() && d.z2names[0] == "const") rd.xvars[0] = 0;
        const Eigen::VectorXd b = Bf.col(i), u = E.col(i);
        for (int j = 0; j < K; j++) eq->coeff[j] = b(j);
        models::set_vcv(eq, V.block(i * K, i * K, K, K));
        for (int t = 0; t < (int) T; t++) {
            eq->uhat[d.t1 + t] = u(t);
            eq->yhat[d.t1 + t] = rd.y(t) - u(t);
        }
        // Comes before the lines below because they read eq->ess. The likelihood is in turn set
        // before the information criteria.
        models::set_fit_stats(eq, rd, u, u.squaredNorm());
        const double tss = (rd.y.array() - rd.y.mean()).square().sum();
        // A dependent variable without variation has no R-squared, so it becomes NAN instead of a
        // division by zero.
        eq->rsq = tss > 0 ? 1 - eq->ess / tss : NAN;
        eq->adjrsq = 1 - (1 - eq->rsq) * (T - eq->ifc) / eq->dfd;
        models::set_overall_F(eq, rd.xvars, b, V.block(i * K, i * K, K, K));
        eq->lnL = -0.5 * T * (1 + std::log(2 * M_PI) + std::log(eq->ess / T));
        models::set_info_criteria(eq);
    }
    (void) dset;
    return 0;
}

VAR_model *estimate_vecm(const jspec &sp, const jdata &d, const jsolution &js, int rank,
                         const dataset_record *dset, int *err)
{
    // beta normalised so that its first rank rows are the identity
    const Eigen::MatrixXd Vr = js.V.leftCols(rank);
    const Eigen::MatrixXd top = Vr.topRows(rank);
    Eigen::FullPivLU<Eigen::MatrixXd> lu(top);
    // Multiplying by the inverse of the top block changes the basis but not the space the vectors
    // span. It fails when some combination of them gives no weight to the first rank series, so
    // the order of the list matters.
    if (!lu.isInvertible()) {
        sikvo_errmsg_set("VECM: the cointegrating vectors cannot be normalised on the first series");
        *err = ERR_SINGULAR;
        return nullptr;
    }
    return vecm_given_beta(sp, d, js, Vr * lu.inverse(), dset, err);
}

// The command list and options a VECM record was estimated from.
void spec_list_of(const VAR_model *var, std::vector<int> &list, sikvo_opt *opt)
{
    const int *parts[] = {var->ylist, var->xlist, var->rlist};
    list.assign(1, 0);
    for (int i = 0; i < 3; i++) {
        // An empty second part still gets its separator if there is a third, so that rx is not
        // read back as ux: y = 1, 2 with only series 5 restricted gives 1, 2, separator,
        // separator, 5.
        if (i > 0 && parts[i] == nullptr && (i == 2 || var->rlist == nullptr)) continue;
        if (i > 0) list.push_back(LISTSEP);
        for (int j = 1; parts[i] != nullptr && j <= parts[i][0]; j++) list.push_back(parts[i][j]);
    }
    list[0] = (int) list.size() - 1;
    // Indexed by the case number, the inverse of case_from_options. OPT_Q is always added, as the
    // list serves only to set up the data again.
    const sikvo_opt by_case[] = {OPT_NONE, OPT_N, OPT_R, OPT_NONE, OPT_A, OPT_T};
    *opt = by_case[var->jinfo->jcase] | (var->nseas > 0 ? OPT_D : OPT_NONE) | OPT_Q;
}

} // namespace

namespace varx {

// Also used by make_info on a record with only some of its matrices made.
void johansen_info_free(johansen_info *j)
{
    if (j == nullptr) return;
    sikvo_matrix_free(j->lambda);
    sikvo_matrix_free(j->trace);
    sikvo_matrix_free(j->lmax);
    sikvo_matrix_free(j->Beta);
    sikvo_matrix_free(j->Alpha);
    sikvo_matrix_free(j->Bvar);
    free(j);
}

} // namespace varx

VAR_model *johansen_test(int order, const int *list, const dataset_record *dset, sikvo_opt opt,
                         PRN *prn)
{
    jspec sp;
    jdata d;
    jsolution js;
    const int err = prepare(order, list, dset, opt, 0, sp, d, js);
    if (err) {
        // An error comes back inside an otherwise empty record, in err, so callers must look
        // there; a null result means that memory ran out.
        VAR_model *var = (VAR_model *) calloc(1, sizeof(VAR_model));
        if (var != nullptr) {
            var->ci = COINT2;
            var->err = err;
        }
        return var;
    }
    VAR_model *var = record_new(COINT2, sp, d, dset);
    if (var == nullptr) return nullptr;
    var->jinfo = make_info(sp, d, js, 0);
    if (var->jinfo == nullptr || var->ylist == nullptr) {
        sikvo_VAR_free(var);
        return nullptr;
    }
    // The maximised likelihood at rank 0, where the lagged levels play no part.
    var->ll = -0.5 * var->T * (var->neqns * (1.0 + std::log(2.0 * M_PI)) + js.ldet00);
    if (!(opt & OPT_Q)) varx::print_johansen(var, dset, prn);
    return var;
}

VAR_model *sikvo_VECM(int order, int rank, int *list, const dataset_record *dset, sikvo_opt opt,
                      PRN *prn, int *err)
{
    int myerr = 0;
    int *perr = err ? err : &myerr;
    jspec sp;
    jdata d;
    jsolution js;
    *perr = 0;
    // Needed here because prepare accepts rank 0 for the test.
    if (rank < 1) {
        sikvo_errmsg_set("The cointegration rank of a VECM must be at least 1");
        *perr = ERR_INVALID_ARG;
        return nullptr;
    }
    *perr = prepare(order, list, dset, opt, rank, sp, d, js);
    if (*perr) return nullptr;
    VAR_model *var = estimate_vecm(sp, d, js, rank, dset, perr);
    if (var != nullptr && !(opt & OPT_Q)) varx::print_vecm(var, dset, opt, prn);
    return var;
}

namespace varx {

// Rebuilds the data and the eigen-solution from what the record stores, then hands out functions
// that refit the VECM under a given beta or restricted adjustments.
int vecm_problem_of(const VAR_model *var, const dataset_record *dset, vecm_problem &vp)
{
    if (var == nullptr || var->ci != VECM || var->jinfo == nullptr) {
        sikvo_errmsg_set("This is not a VECM");
        return ERR_BAD_DATA;
    }
    if (dset == nullptr || dset->Z == nullptr || dset->n != var->full_n) {
        sikvo_errmsg_set("The dataset has changed since the VECM was estimated");
        return ERR_BAD_DATA;
    }
    std::vector<int> list;
    sikvo_opt opt = OPT_NONE;
    spec_list_of(var, list, &opt);
    struct state {
        jspec sp;
        jdata d;
        jsolution js;
    };
    // The functions below hold this state by shared pointer and may outlive the call. They hold
    // dset as a plain pointer, so the dataset must stay alive as long as they are used.
    auto st = std::make_shared<state>();
    vp.owner = st;
    // A shallow copy, so the sample can be set to the VECM's without touching the caller's
    // dataset.
    dataset_record sub = *dset;
    sub.t1 = var->t1;
    sub.t2 = var->t2;
    int err = prepare(var->order, list.data(), &sub, opt, var->jinfo->rank, st->sp, st->d, st->js);
    if (err) return err;
    const jdata *d = &st->d;
    // find_sample trims rows that have since lost a value, and a shorter sample would no longer be
    // the estimated model's.
    if (d->t1 != var->t1 || d->t2 != var->t2) {
        sikvo_errmsg_set("The VECM's sample is no longer available");
        return ERR_BAD_DATA;
    }
    vp.R0 = partial_out(d->Z2, d->Z0);
    vp.R1 = partial_out(d->Z2, d->Z1);
    vp.Z0 = d->Z0;
    vp.Z1 = d->Z1;
    vp.Z2 = d->Z2;
    vp.lambda = st->js.lambda.head(var->neqns);
    vp.rank = var->jinfo->rank;
    // The int behind e must be 0 on entry, as vecm_given_beta does not clear it.
    vp.fit_with_beta = [st, dset](const Eigen::MatrixXd &beta, int *e) {
        return vecm_given_beta(st->sp, st->d, st->js, beta, dset, e);
    };
    vp.fit_restricted = [st, dset](const Eigen::MatrixXd &beta, const Eigen::MatrixXd &Ga, const Eigen::VectorXd &ga,
                                   int *e) -> VAR_model * {
        // The unrestricted fit supplies a complete record, whose equations restrict_alpha then
        // overwrites.
        VAR_model *v = vecm_given_beta(st->sp, st->d, st->js, beta, dset, e);
        if (v == nullptr) return nullptr;
        *e = restrict_alpha(v, st->d, beta, Ga, ga, dset);
        if (!*e) {
            // finish_vecm assigns new matrices over these pointers, so the old ones are freed
            // first. Setting them to null keeps sikvo_VAR_free from releasing them again if
            // finish_vecm fails before replacing them.
            for (sikvo_matrix **m : {&v->A, &v->B, &v->E, &v->S}) {
                sikvo_matrix_free(*m);
                *m = nullptr;
            }
            sikvo_matrix_free(v->jinfo->Alpha);
            sikvo_matrix_free(v->jinfo->Bvar);
            v->jinfo->Alpha = v->jinfo->Bvar = nullptr;
            *e = finish_vecm(v, st->sp, st->d, beta, st->js.S11);
        }
        if (*e) {
            sikvo_VAR_free(v);
            return nullptr;
        }
        return v;
    };
    return 0;
}

} // namespace varx

int sikvo_VECM_rank(const VAR_model *var)
{
    // 0 also stands for a Johansen test record, which has jinfo but no chosen rank.
    return (var != nullptr && var->jinfo != nullptr) ? var->jinfo->rank : 0;
}

// Returns a copy that belongs to the caller; the VECM's own matrix stays untouched.
sikvo_matrix *sikvo_VAR_get_matrix(const VAR_model *var, int code, int *err)
{
    int myerr = 0;
    int *perr = err ? err : &myerr;
    *perr = 0;
    if (var == nullptr || var->ci != VECM || var->jinfo == nullptr) {
        sikvo_errmsg_set("This is not a VECM");
        *perr = ERR_BAD_DATA;
        return nullptr;
    }
    const johansen_info *ji = var->jinfo;
    const sikvo_matrix *m = code == 73 ? ji->Alpha : code == 74 ? ji->Beta : code == 75 ? ji->Bvar : nullptr;
    // Code 75 is valid even if nothing is stored for it, so it gets its own message, apart from
    // unknown codes.
    if (m == nullptr && code == 75) {
        sikvo_errmsg_set(ji->rank >= ji->m1 ? "The VECM's cointegrating vectors have no free elements"
                                            : "The variance of beta is not available for this VECM");
        *perr = ERR_BAD_DATA;
        return nullptr;
    }
    if (m == nullptr) {
        sikvo_errmsg_sprintf("Invalid matrix code %d", code);
        *perr = ERR_INVALID_ARG;
        return nullptr;
    }
    sikvo_matrix *c = sikvo_matrix_copy(m);
    if (c == nullptr) *perr = ERR_NO_MEMORY;
    return c;
}

// The term's value at observation s uses the levels at s, as the
// regression uses it one period later.
double *sikvo_VECM_get_EC(const VAR_model *var, int j, const dataset_record *dset, int *err)
{
    int myerr = 0;
    int *perr = err ? err : &myerr;
    *perr = 0;
    if (var == nullptr || var->jinfo == nullptr || var->ci != VECM || dset == nullptr) {
        sikvo_errmsg_set("This is not a VECM");
        *perr = ERR_BAD_DATA;
        return nullptr;
    }
    const johansen_info *ji = var->jinfo;
    // j counts from 0, while the message counts from 1 like the names EC1, EC2.
    if (j < 0 || j >= ji->rank) {
        sikvo_errmsg_sprintf("EC term %d is out of range", j + 1);
        *perr = ERR_INVALID_ARG;
        return nullptr;
    }
    const int n = var->neqns;
    std::vector<int> vars(var->ylist + 1, var->ylist + 1 + n);
    for (int i = 1; var->rlist != nullptr && i <= var->rlist[0]; i++) vars.push_back(var->rlist[i]);
    for (int v : vars) {
        if (v >= dset->v) {
            sikvo_errmsg_set("The VECM's series are no longer in the dataset");
            *perr = ERR_BAD_DATA;
            return nullptr;
        }
    }
    // Belongs to the caller, who releases it with free. It covers the whole dataset, not just the
    // estimation sample.
    double *x = (double *) malloc(sizeof(double) * (size_t) std::max(1, dset->n));
    if (x == nullptr) {
        *perr = ERR_NO_MEMORY;
        return nullptr;
    }
    const bool rdet = ji->jcase == J_REST_CONST || ji->jcase == J_REST_TREND;
    for (int s = 0; s < dset->n; s++) {
        double ec = 0;
        int row = 0;
        for (int i = 0; i < n; i++) ec += sikvo_matrix_get(ji->Beta, row++, j) * dset->Z[vars[i]][s];
        // The row order is that of Z1: endogenous levels, restricted constant or trend, restricted
        // series. The trend is s + 1 here, which for s = t - 1 equals the t that fill_data used.
        if (rdet) ec += sikvo_matrix_get(ji->Beta, row++, j) * (ji->jcase == J_REST_CONST ? 1.0 : s + 1);
        for (size_t i = (size_t) n; i < vars.size(); i++) {
            ec += sikvo_matrix_get(ji->Beta, row++, j) * dset->Z[vars[i]][s];
        }
        // A missing level makes the term NAN at that observation only.
        x[s] = std::isfinite(ec) ? ec : NAN;
    }
    return x;
}
