// Printing the Johansen test and a VECM; the johansen and vecm commands.
#include <cmath>
#include <string>
#include <vector>

#include "models_internal.h"
#include "var_internal.h"
#include "sikvo/commands.h"

namespace {

// Writes a Johansen test or an estimated VECM as text, and registers the handlers of the two
// commands. Both printers only read the VAR_model and its jinfo, which must be set, and share the
// helpers for the sample line, the row names and the matrices. The handlers print nothing
// themselves: they pass s->prn to the estimation call, then either free the model or hand it on.
// Registration happens during static initialisation, through the lambda at the end.
const char *case_text(int jcase)
{
    static const char *texts[] = {
        "Case 1: No constant",
        "Case 2: Restricted constant",
        "Case 3: Unrestricted constant",
        "Case 4: Restricted trend, unrestricted constant",
        "Case 5: Unrestricted trend and constant",
    };
    // Needs the case constants to run from 1 to 5 in the order of the texts; a value out of range
    // gives an empty string.
    return jcase >= J_NO_CONST && jcase <= J_UNREST_TREND ? texts[jcase - 1] : "";
}

void print_sample(const VAR_model *var, const dataset_record *dset, const char *lead, PRN *prn)
{
    // Two buffers, because both labels must exist at once for the single pprintf call.
    char a[OBSLEN], b[OBSLEN];
    pprintf(prn, "%s%s - %s (T = %d)\n", lead, model_obs_label(dset, var->t1, a),
            model_obs_label(dset, var->t2, b), var->T);
}

// Names of the rows of a cointegrating vector.
std::vector<std::string> beta_rows(const VAR_model *var, const dataset_record *dset)
{
    // Names are matched to matrix rows by position alone, so the order here must be that of Beta's
    // rows: the series, then a restricted const or trend, then rlist. Element 0 of a list is its
    // count.
    std::vector<std::string> names;
    for (int i = 1; i <= var->ylist[0]; i++) names.push_back(models::series_name(dset, var->ylist[i]));
    const int jcase = var->jinfo->jcase;
    if (jcase == J_REST_CONST) names.push_back("const");
    if (jcase == J_REST_TREND) names.push_back("trend");
    for (int i = 1; var->rlist != nullptr && i <= var->rlist[0]; i++) {
        names.push_back(models::series_name(dset, var->rlist[i]));
    }
    return names;
}

void print_named_matrix(const char *title, const sikvo_matrix *M, const std::vector<std::string> &rows,
                        PRN *prn)
{
    pprintf(prn, "%s\n\n", title);
    for (int i = 0; i < M->rows; i++) {
        // Names are padded or cut to 12 characters to keep the columns aligned. Rows beyond the
        // names get a blank label, and surplus names are ignored.
        pprintf(prn, "%-12.12s", i < (int) rows.size() ? rows[(size_t) i].c_str() : "");
        for (int j = 0; j < M->cols; j++) pprintf(prn, " %12.6f", sikvo_matrix_get(M, i, j));
        pputc(prn, '\n');
    }
    pputc(prn, '\n');
}

std::string pvalue_cell(double p)
{
    // Eight characters wide, like "[0.0500]", so the columns after it stay in line.
    if (!std::isfinite(p)) return "      NA";
    char buf[32];
    snprintf(buf, sizeof buf, "[%6.4f]", p);
    return buf;
}

} // namespace

namespace varx {

void print_johansen(const VAR_model *var, const dataset_record *dset, PRN *prn)
{
    if (prn == nullptr) return;
    const johansen_info *ji = var->jinfo;
    pprintf(prn, "Johansen test:\n");
    pprintf(prn, "Number of equations = %d\n", var->neqns);
    pprintf(prn, "Lag order = %d\n", var->order);
    print_sample(var, dset, "Estimation period: ", prn);
    pprintf(prn, "\n%s\n\n", case_text(ji->jcase));
    pprintf(prn, "Log-likelihood = %.8g (including the constant term)\n\n", var->ll);
    // exogenous series change the limiting distributions: no p-values then
    const bool pv = var->xlist == nullptr && var->rlist == nullptr;
    pprintf(prn, pv ? "Rank   Eigenvalue   Trace test   p-value   Lmax test   p-value\n"
                    : "Rank   Eigenvalue   Trace test   Lmax test\n");
    // Row k belongs to rank k, with d = neqns - k: for three equations d runs 3, 2, 1. The last
    // argument of johansen_pvalue is 0 for the trace statistic and 1 for lmax.
    for (int k = 0; k < var->neqns; k++) {
        const int d = var->neqns - k;
        const double tr = ji->trace->val[k], lm = ji->lmax->val[k];
        if (pv) {
            pprintf(prn, "%4d %12.5f %12.4f  %s %11.4f  %s\n", k, ji->lambda->val[k], tr,
                    pvalue_cell(johansen_pvalue(tr, d, ji->jcase, 0)).c_str(), lm,
                    pvalue_cell(johansen_pvalue(lm, d, ji->jcase, 1)).c_str());
        } else {
            pprintf(prn, "%4d %12.5f %12.4f %11.4f\n", k, ji->lambda->val[k], tr, lm);
        }
    }
    pputc(prn, '\n');
    print_named_matrix("eigenvectors (beta), normalised by S11", ji->Beta, beta_rows(var, dset), prn);
}

// Of opt, only OPT_O reaches printmodel, and the TeX branch ignores opt altogether. The first
// equation that fails to print ends the output and its error is returned.
int print_vecm(const VAR_model *var, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (prn == nullptr) return 0;
    const johansen_info *ji = var->jinfo;
    pprintf(prn, "VECM system, lag order %d\n", var->order);
    print_sample(var, dset, "Maximum likelihood estimates, observations ", prn);
    pprintf(prn, "Cointegration rank = %d\n%s\n\n", ji->rank, case_text(ji->jcase));
    const std::vector<std::string> rows = beta_rows(var, dset);
    print_named_matrix("beta (cointegrating vectors)", ji->Beta, rows, prn);
    print_named_matrix("alpha (adjustment vectors)", ji->Alpha, rows, prn);
    pprintf(prn, "Log-likelihood = %.8g\n", var->ll);
    // ldet is the log of the determinant, hence the exp.
    pprintf(prn, "Determinant of covariance matrix = %.8g\n", std::exp(var->ldet));
    pprintf(prn, "AIC = %.4f\nBIC = %.4f\nHQC = %.4f\n\n", var->AIC, var->BIC, var->HQC);
    for (int i = 0; i < var->neqns; i++) {
        const MODEL *eq = var->models[i];
        int err = tex_format(prn) ? tex_print_model(eq, dset, OPT_NONE, prn)
                                  : printmodel(eq, dset, opt & OPT_O, prn);
        if (err) return err;
    }
    return 0;
}

} // namespace varx

namespace {

const sikvo_option_word coint2_options[] = {
    {OPT_N, "nc", OPTV_NONE},      {OPT_R, "rc", OPTV_NONE},        {OPT_A, "crt", OPTV_NONE},
    {OPT_T, "ct", OPTV_NONE},      {OPT_D, "seasonals", OPTV_NONE}, {OPT_Q, "quiet", OPTV_NONE},
};

int do_johansen(exec_state *s, dataset_record *dset)
{
    VAR_model *var = johansen_test(s->cmd->order, s->cmd->list, dset, s->cmd->opt, s->prn);
    if (var == nullptr) return ERR_NO_MEMORY;
    // The error code has to be read before the model is freed.
    const int err = var->err;
    sikvo_VAR_free(var);
    return err;
}

int do_vecm(exec_state *s, dataset_record *dset)
{
    const sikvo_cmd *c = s->cmd;
    int err = 0;
    VAR_model *var = sikvo_VECM(c->order, c->aux, c->list, dset, c->opt, s->prn, &err);
    // The model is handed over and not freed here. If it is null, the error set by sikvo_VECM is
    // returned.
    if (var != nullptr) err = models::keep_estimated_object(s, var, OBJ_VAR);
    return err;
}

// The variable exists so that its initialiser runs; both commands share one option table.
const bool registered = [] {
    const int nopt = (int) (sizeof coint2_options / sizeof coint2_options[0]);
    sikvo_register_command(COINT2, do_johansen);
    sikvo_register_options(COINT2, coint2_options, nopt);
    sikvo_register_command(VECM, do_vecm);
    sikvo_register_options(VECM, coint2_options, nopt);
    return true;
}();

} // namespace
