// Belsley-Kuh-Welsch collinearity diagnostics: condition indices of the
// regressor matrix with columns scaled to unit length, and the share of
// each coefficient's variance that goes with each singular value. Also
// the library's collinearity plug-ins for the model window and the main
// window's collinearity check.
#include <algorithm>
#include <cmath>
#include <string>

#include "models_internal.h"
#include "sikvo/base.h"
#include "sikvo/describe.h"
#include "sikvo/matrix.h"
#include "sikvo/modeltests.h"

namespace {

const double STRONG_CONDITION = 30.0;

struct Diagnostics {
    Eigen::VectorXd lambda;  // eigenvalues of the scaled X'X, largest first
    Eigen::MatrixXd prop;    // prop(k, j): share of var(b_k) due to lambda_j
};

// From the eigenvalues and eigenvectors of the scaled cross-product.
Diagnostics from_decomposition(const Eigen::VectorXd &lambda, const Eigen::MatrixXd &V)
{
    Diagnostics d;
    d.lambda = lambda;
    const Eigen::Index k = lambda.size();
    d.prop.resize(k, k);
    for (Eigen::Index r = 0; r < k; r++) {
        for (Eigen::Index j = 0; j < k; j++) d.prop(r, j) = V(r, j) * V(r, j) / lambda(j);
        d.prop.row(r) /= d.prop.row(r).sum();
    }
    return d;
}

// By the singular values of X with unit-length columns.
int diagnostics_from_X(Eigen::MatrixXd X, Diagnostics *d)
{
    for (Eigen::Index j = 0; j < X.cols(); j++) {
        double len = X.col(j).norm();
        if (!(len > 0.0)) return ERR_SINGULAR;
        X.col(j) /= len;
    }
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(X, Eigen::ComputeThinV);
    Eigen::VectorXd sv = svd.singularValues();
    if (!(sv(sv.size() - 1) > 0.0)) return ERR_SINGULAR;
    *d = from_decomposition(sv.array().square(), svd.matrixV());
    return 0;
}

// By the eigen-decomposition of X'X scaled to unit diagonal.
int diagnostics_from_xtx(Eigen::MatrixXd S, Diagnostics *d)
{
    Eigen::VectorXd s = S.diagonal().cwiseSqrt();
    if (!(s.minCoeff() > 0.0)) return ERR_SINGULAR;
    S = s.cwiseInverse().asDiagonal() * S * s.cwiseInverse().asDiagonal();
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(S);
    if (es.info() != Eigen::Success) return ERR_SINGULAR;
    Eigen::VectorXd lambda = es.eigenvalues().reverse();
    Eigen::MatrixXd V = es.eigenvectors().rowwise().reverse();
    if (!(lambda(lambda.size() - 1) > 0.0)) return ERR_SINGULAR;
    *d = from_decomposition(lambda, V);
    return 0;
}

// Leaves the diagnostics as the last result: one row per eigenvalue,
// holding lambda, the condition index and the variance proportions.
void keep_result(const Diagnostics &d)
{
    const int k = (int) d.lambda.size();
    sikvo_matrix *m = sikvo_matrix_alloc(k, k + 2);
    if (m == nullptr) return;
    for (int j = 0; j < k; j++) {
        sikvo_matrix_set(m, j, 0, d.lambda(j));
        sikvo_matrix_set(m, j, 1, std::sqrt(d.lambda(0) / d.lambda(j)));
        for (int r = 0; r < k; r++) sikvo_matrix_set(m, j, r + 2, d.prop(r, j));
    }
    sikvo_set_last_result_matrix(m);
}

const char *const XTX_NOTE = "  lambda = eigenvalues of X'X with the columns of X scaled to unit length\n";
const char *const VCV_NOTE = "  lambda = eigenvalues of the inverse of the coefficients' covariance matrix,\n"
                             "           scaled to a unit diagonal\n";

void print_diagnostics(const Diagnostics &d, const std::vector<std::string> &names, PRN *prn,
                       const char *note = XTX_NOTE)
{
    keep_result(d);
    const Eigen::Index k = d.lambda.size();
    pputs(prn, "\nBelsley-Kuh-Welsch collinearity diagnostics\n\n");
    pprintf(prn, "%*s--- variance proportions ---\n", 22, "");
    pprintf(prn, "%10s %9s", "lambda", "cond");
    for (const auto &n : names) pprintf(prn, " %9.9s", n.c_str());
    pputc(prn, '\n');
    const double top = std::sqrt(d.lambda(0));
    for (Eigen::Index j = 0; j < k; j++) {
        pprintf(prn, "%10.4g %9.3f", d.lambda(j), top / std::sqrt(d.lambda(j)));
        for (Eigen::Index r = 0; r < k; r++) pprintf(prn, " %9.3f", d.prop(r, j));
        pputc(prn, '\n');
    }
    pputc(prn, '\n');
    pputs(prn, note);
    pputs(prn, "  cond   = condition index, the square root of the largest lambda over lambda\n\n");
    int strong = 0;
    for (Eigen::Index j = 0; j < k; j++) {
        if (top / std::sqrt(d.lambda(j)) < STRONG_CONDITION) continue;
        strong++;
        pprintf(prn, "  Condition index %.1f: variance proportions of 0.5 or more for", top / std::sqrt(d.lambda(j)));
        int any = 0;
        for (Eigen::Index r = 0; r < k; r++) {
            if (d.prop(r, j) >= 0.5) pprintf(prn, "%s %s", any++ ? "," : "", names[(size_t) r].c_str());
        }
        pputs(prn, any ? "\n" : " none\n");
    }
    pprintf(prn, "%s  Condition indices of %g or more: %d\n\n", strong ? "\n" : "", STRONG_CONDITION, strong);
}

void rows_weighted(const models::reg_data &rd, Eigen::MatrixXd *X)
{
    if (rd.w.size() == X->rows()) *X = rd.w.cwiseSqrt().asDiagonal() * *X;
}

// The plug-in that works from the inverse of X'X (names may be null).
int bkw_matrix_plugin(const sikvo_matrix *XTXinv, const char **names, PRN *prn, int *err)
{
    int e = ERR_INVALID_ARG;
    if (XTXinv != nullptr && XTXinv->rows == XTXinv->cols && XTXinv->rows > 0) {
        Eigen::Map<const Eigen::MatrixXd> A(XTXinv->val, XTXinv->rows, XTXinv->cols);
        Diagnostics d;
        e = diagnostics_from_xtx(A.inverse(), &d);
        if (!e) {
            std::vector<std::string> nm;
            for (int i = 0; i < XTXinv->rows; i++) {
                nm.push_back(names != nullptr && names[i] != nullptr ? names[i] : "x" + std::to_string(i + 1));
            }
            print_diagnostics(d, nm, prn);
        }
    }
    if (e == ERR_SINGULAR) sikvo_errmsg_set("bkw: the regressors are exactly collinear");
    if (err != nullptr) *err = e;
    return e;
}

int vif_plugin(MODEL *pmod, dataset_record *dset, sikvo_opt, PRN *prn)
{
    return print_vifs(pmod, dset, prn);
}

int bkw_plugin(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    return bkw_test(pmod, dset, opt, prn);
}

const bool registered = [] {
    register_builtin_plugin("compute_vifs", reinterpret_cast<void *>(vif_plugin));
    register_builtin_plugin("compute_bkw", reinterpret_cast<void *>(bkw_plugin));
    register_builtin_plugin("bkw_matrix", reinterpret_cast<void *>(bkw_matrix_plugin));
    return true;
}();

} // namespace

namespace {

// Models whose coefficients are not all slopes on series (ARMA terms,
// the parameters of a nonlinear function, a lagged dependent variable
// taken as an instrumented regressor): the diagnostics over the
// inverse of the coefficients' covariance, which stands in for X'X.
int bkw_from_vcv(const MODEL *pmod, const dataset_record *dset, PRN *prn)
{
    Eigen::MatrixXd V = models::model_vcv(pmod);
    Eigen::FullPivLU<Eigen::MatrixXd> lu(V);
    Diagnostics d;
    if (!lu.isInvertible() || diagnostics_from_xtx(lu.inverse(), &d) != 0) {
        sikvo_errmsg_set("bkw: the coefficients' covariance matrix is singular");
        return ERR_SINGULAR;
    }
    std::vector<std::string> names;
    char buf[VNAMELEN];
    for (int i = 0; i < pmod->ncoeff; i++) {
        sikvo_model_get_param_name(pmod, dset, i, buf);
        names.push_back(buf);
    }
    print_diagnostics(d, names, prn, VCV_NOTE);
    return 0;
}

} // namespace

int bkw_test(MODEL *pmod, dataset_record *dset, sikvo_opt, PRN *prn)
{
    if (pmod == nullptr) return ERR_INVALID_ARG;
    if (!model_test_ok(BKW, OPT_NONE, pmod, dset)) {
        sikvo_errmsg_set(pmod->ci == GARCH ? "bkw: the mean equation needs at least two coefficients"
                                           : "bkw: the model needs at least two coefficients");
        return ERR_INVALID_ARG;
    }
    // a GARCH model's variance parameters are no regressors: its mean
    // equation is what can be collinear
    const bool by_regressors = pmod->ci == GARCH || (int) models::model_xvars(pmod).size() == pmod->ncoeff;
    if (!by_regressors) return bkw_from_vcv(pmod, dset, prn);
    models::reg_data rd;
    int err = models::model_data(pmod, dset, rd);
    if (err) return err;
    Eigen::MatrixXd X = rd.X;
    rows_weighted(rd, &X);
    Diagnostics d;
    if (diagnostics_from_X(X, &d) != 0) {
        sikvo_errmsg_set("bkw: the regressors are exactly collinear");
        return ERR_SINGULAR;
    }
    std::vector<std::string> names;
    for (int v : rd.xvars) names.push_back(dset->varname[v]);
    print_diagnostics(d, names, prn);
    return 0;
}
