// Confidence intervals of coefficients and covariance-matrix records.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "models_internal.h"
#include "sikvo/modelprint.h"
#include "sikvo/strutils.h"

namespace {

// Turns an estimated model into records that hold their own copies of its numbers: confidence
// intervals, which can be rescaled, printed or exported as a matrix, and the covariance matrix. An
// interval record starts with the standard errors as half-widths and a critical value of 1.
// reset_coeff_intervals then scales the half-widths in place, so maxerr stays equal to cf->t
// standard errors and a later call can change the level without the model.
char **param_names(const MODEL *pmod, const dataset_record *dset)
{
    // calloc leaves the extra slot NULL, so an array for 3 coefficients ends in a fourth, empty
    // entry.
    char **names = (char **) calloc((size_t) pmod->ncoeff + 1, sizeof(char *));
    char buf[VNAMELEN];
    for (int i = 0; names != nullptr && i < pmod->ncoeff; i++) {
        sikvo_model_get_param_name(pmod, dset, i, buf);
        names[i] = models::dupstr(buf);
    }
    return names;
}

} // namespace

int reset_coeff_intervals(CoeffIntervals *cf, double alpha)
{
    // The negated range test also rejects a NaN alpha, before anything in the record is changed.
    if (cf == nullptr || !(alpha > 0 && alpha < 1)) return ERR_INVALID_ARG;
    double tnew = cf->df > 0 ? models::t_critval(alpha / 2, cf->df) : models::normal_critval(alpha / 2);
    // Dividing by the old critical value recovers the standard error: a half-width of 0.98 at t =
    // 1.96 becomes 1.288 at t = 2.576. cf->t must therefore be replaced only after this loop.
    for (int i = 0; i < cf->ncoeff; i++) cf->maxerr[i] *= tnew / cf->t;
    cf->t = tnew;
    cf->alpha = alpha;
    return 0;
}

CoeffIntervals *sikvo_model_get_coeff_intervals(const MODEL *pmod, const dataset_record *dset,
                                                sikvo_opt opt)
{
    if (pmod == nullptr || pmod->coeff == nullptr || pmod->sderr == nullptr) return nullptr;
    CoeffIntervals *cf = (CoeffIntervals *) calloc(1, sizeof *cf);
    if (cf == nullptr) return nullptr;
    const int k = pmod->ncoeff;
    cf->ncoeff = k;
    cf->ifc = pmod->ifc;
    cf->opt = opt & (OPT_E | OPT_O);
    cf->names = param_names(pmod, dset);
    cf->coeff = (double *) malloc(sizeof(double) * (size_t) k);
    cf->maxerr = (double *) malloc(sizeof(double) * (size_t) k);
    // Zero degrees of freedom mark a record based on the normal distribution, both for the
    // critical value and in the printed heading.
    cf->df = models::reports_z(pmod->ci) ? 0 : pmod->dfd;
    cf->t = 1.0;
    for (int i = 0; i < k; i++) {
        cf->coeff[i] = pmod->coeff[i];
        cf->maxerr[i] = pmod->sderr[i];
    }
    reset_coeff_intervals(cf, 0.05);
    return cf;
}

void print_coeff_intervals(const CoeffIntervals *cf, PRN *prn)
{
    if (cf == nullptr) return;
    if (cf->df > 0) pprintf(prn, "t(%d, %g) = %.3f\n\n", cf->df, cf->alpha / 2, cf->t);
    else pprintf(prn, "z(%g) = %.4f\n\n", cf->alpha / 2, cf->t);
    pprintf(prn, "%14s %14s %28s\n\n", "Variable", "Coefficient",
            (std::to_string((int) std::lround(100 * (1 - cf->alpha))) + "% confidence interval").c_str());
    for (int i = 0; i < cf->ncoeff; i++) {
        pprintf(prn, "%14s %14.6g %14.6g %14.6g\n", cf->names[i], cf->coeff[i],
                cf->coeff[i] - cf->maxerr[i], cf->coeff[i] + cf->maxerr[i]);
    }
    pputc(prn, '\n');
}

sikvo_matrix *conf_intervals_matrix(const CoeffIntervals *cf)
{
    if (cf == nullptr) return nullptr;
    sikvo_matrix *m = sikvo_matrix_alloc(cf->ncoeff, 3);
    for (int i = 0; m != nullptr && i < cf->ncoeff; i++) {
        sikvo_matrix_set(m, i, 0, cf->coeff[i]);
        sikvo_matrix_set(m, i, 1, cf->coeff[i] - cf->maxerr[i]);
        sikvo_matrix_set(m, i, 2, cf->coeff[i] + cf->maxerr[i]);
    }
    return m;
}

void free_coeff_intervals(CoeffIntervals *cf)
{
    if (cf == nullptr) return;
    strings_array_free(cf->names, cf->ncoeff);
    free(cf->coeff);
    free(cf->maxerr);
    free(cf);
}

VMatrix *sikvo_model_get_vcv(const MODEL *pmod, const dataset_record *dset)
{
    if (pmod == nullptr || pmod->vcv == nullptr) {
        sikvo_errmsg_set("The model has no covariance matrix");
        return nullptr;
    }
    VMatrix *vm = (VMatrix *) calloc(1, sizeof *vm);
    if (vm == nullptr) return nullptr;
    // The matrix is symmetric and only one triangle is stored: 3 coefficients need 3 * 4 / 2 = 6
    // values.
    const int k = pmod->ncoeff, nv = k * (k + 1) / 2;
    vm->dim = k;
    vm->ci = COVAR_MATRIX;
    vm->n = pmod->nobs;
    vm->t1 = pmod->t1;
    vm->t2 = pmod->t2;
    vm->names = param_names(pmod, dset);
    vm->vec = (double *) malloc(sizeof(double) * (size_t) nv);
    if (vm->vec != nullptr) memcpy(vm->vec, pmod->vcv, sizeof(double) * (size_t) nv);
    return vm;
}

void text_print_vmatrix(const VMatrix *vm, PRN *prn)
{
    if (vm == nullptr) return;
    pputs(prn, "Covariance matrix of regression coefficients:\n\n");
    const int per = 5;
    for (int c0 = 0; c0 < vm->dim; c0 += per) {
        int c1 = std::min(vm->dim, c0 + per);
        for (int j = c0; j < c1; j++) pprintf(prn, "%14s", vm->names[j]);
        pputc(prn, '\n');
        // Rows stop at c1 because only the upper triangle is printed. With 7 coefficients the
        // first block has columns 0 to 4 and rows 0 to 4, the second columns 5 and 6 and rows 0 to
        // 6.
        for (int i = 0; i < c1; i++) {
            for (int j = c0; j < c1; j++) {
                if (i <= j) pprintf(prn, "%14.6g", vm->vec[ijton(i, j, vm->dim)]);
                else pprintf(prn, "%14s", "");
            }
            pprintf(prn, "  %s\n", vm->names[i]);
        }
        pputc(prn, '\n');
    }
}
