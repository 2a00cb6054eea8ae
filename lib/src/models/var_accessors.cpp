// Accessors of a VAR or VECM: $coeff, $stderr, $vcv, $sigma and the
// other results a script reads after var or vecm.
#include <cmath>
#include <cstring>

#include "models_internal.h"
#include "var_internal.h"

namespace {

// Coefficients (which 'b') or standard errors ('s'): one column per equation.
Eigen::MatrixXd by_equation(const VAR_model *var, char which)
{
    Eigen::MatrixXd M(var->ncoeff, var->neqns);
    for (int i = 0; i < var->neqns; i++) {
        const MODEL *eq = var->models[i];
        for (int j = 0; j < var->ncoeff; j++) M(j, i) = which == 'b' ? eq->coeff[j] : eq->sderr[j];
    }
    return M;
}

// (X'X)^-1 of the common regressors, from the first equation's classical
// covariance.
Eigen::MatrixXd common_xtxi(const VAR_model *var)
{
    const MODEL *eq = var->models[0];
    return models::model_vcv(eq) / (eq->sigma * eq->sigma);
}

// The covariance of all coefficients, equation by equation (the order of
// vec($coeff)): blocks s_ij (X'X)^-1 with s_ij = e_i'e_j / (T - k), or for
// robust equations the sandwich of each pair with the equations' kind.
int joint_vcv(const VAR_model *var, const dataset_record *dset, Eigen::MatrixXd &V)
{
    const int n = var->neqns, k = var->ncoeff, T = var->T;
    const Eigen::MatrixXd E = varx::eigen_from(var->E);
    V.resize(n * k, n * k);
    const MODEL *eq0 = var->models[0];
    if (eq0->robust == ROBUST_NONE) {
        const Eigen::MatrixXd S = E.transpose() * E / (double) (T - k), XtXi = common_xtxi(var);
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) V.block(i * k, j * k, k, k) = S(i, j) * XtXi;
        }
        return 0;
    }
    varx::var_spec sp;
    int err = varx::spec_of(var, dset, sp);
    if (err) return err;
    const Eigen::MatrixXd X = varx::regressors(sp, dset, var->t1, var->t2);
    const Eigen::MatrixXd XtXi = (X.transpose() * X).inverse();
    for (int i = 0; i < n; i++) {
        for (int j = i; j < n; j++) {
            V.block(i * k, j * k, k, k) = models::robust_cross_vcv(eq0->robust, X, E.col(i), E.col(j), XtXi,
                                                                   eq0->hac_lag);
            if (j > i) V.block(j * k, i * k, k, k) = V.block(i * k, j * k, k, k).transpose();
        }
    }
    return 0;
}

bool scalar_of(const VAR_model *var, const char *key, double *x)
{
    const struct {
        const char *key;
        double value;
    } items[] = {
        {"lnl", var->ll}, {"T", (double) var->T}, {"nobs", (double) var->T}, {"neqns", (double) var->neqns},
        {"ncoeff", (double) var->ncoeff}, {"aic", var->AIC}, {"bic", var->BIC}, {"hqc", var->HQC},
        {"ldet", var->ldet},
    };
    for (const auto &it : items) {
        if (strcmp(key, it.key) == 0) {
            *x = it.value;
            return true;
        }
    }
    return false;
}

// The VECM's own matrices by name, as sikvo_VAR_get_matrix codes.
int vecm_code(const char *key)
{
    if (strcmp(key, "jalpha") == 0) return 73;
    if (strcmp(key, "jbeta") == 0) return 74;
    if (strcmp(key, "jvbeta") == 0) return 75;
    return 0;
}

} // namespace

int var_accessor(const VAR_model *var, const char *key, const dataset_record *dset, int *type, double *x,
                 sikvo_matrix **m)
{
    if (key != nullptr && *key == '$') key++;
    if (var == nullptr || var->models == nullptr || var->B == nullptr || key == nullptr) {
        sikvo_errmsg_sprintf("$%s: the VAR has not been estimated", key ? key : "");
        return ERR_INVALID_ARG;
    }
    if (scalar_of(var, key, x)) {
        *type = TYPE_SCALAR;
        return 0;
    }
    if (const int code = vecm_code(key)) {
        int err = 0;
        *m = sikvo_VAR_get_matrix(var, code, &err);
        *type = TYPE_MATRIX;
        return err;
    }
    Eigen::MatrixXd M;
    int err = 0;
    if (!strcmp(key, "coeff") || !strcmp(key, "stderr")) {
        M = by_equation(var, *key == 'c' ? 'b' : 's');
    } else if (!strcmp(key, "vcv")) {
        err = joint_vcv(var, dset, M);
    } else if (!strcmp(key, "sigma")) {
        M = varx::eigen_from(var->S);
    } else if (!strcmp(key, "uhat")) {
        M = varx::eigen_from(var->E);
    } else if (!strcmp(key, "compan")) {
        M = varx::eigen_from(var->A);
    } else {
        sikvo_errmsg_sprintf("$%s: not an accessor of a VAR", key);
        return ERR_INVALID_ARG;
    }
    if (err) return err;
    *type = TYPE_MATRIX;
    *m = varx::matrix_from(M);
    if (*m != nullptr && !strcmp(key, "uhat")) sikvo_matrix_set_t1(*m, var->t1);
    return *m ? 0 : ERR_NO_MEMORY;
}
