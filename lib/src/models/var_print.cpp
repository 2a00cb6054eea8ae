// Printing a VAR, its lag selection, impulse responses and variance
// decompositions; the var command.
#include <cmath>
#include <cstdlib>
#include <string>

#include "models_internal.h"
#include "var_internal.h"
#include "sikvo/commands.h"

namespace varx {

// Writes one line in the format of the printer. In TeX the text is escaped first, so callers pass
// plain text without markup or a newline.
void head_line(PRN *prn, const std::string &s)
{
    if (tex_format(prn)) {
        char *e = tex_escape_new(s.c_str());
        pprintf(prn, "\\noindent %s\\\\\n", e ? e : "");
        free(e);
    } else {
        pprintf(prn, "%s\n", s.c_str());
    }
}

// Formats one number through a fixed buffer, so a result longer than 63 characters is cut. The
// format must hold a single conversion that takes a double.
std::string fmt(const char *f, double x)
{
    char buf[64];
    snprintf(buf, sizeof buf, f, x);
    return buf;
}

} // namespace varx

namespace {

using varx::fmt;
using varx::head_line;

// Name of the variable explained by equation i, counted from 0. Element 0 of ylist is the number
// of entries, hence the shift by one.
const char *vname(const dataset_record *dset, const VAR_model *var, int i)
{
    return models::series_name(dset, var->ylist[i + 1]);
}

void print_header(const VAR_model *var, const dataset_record *dset, PRN *prn)
{
    char a[OBSLEN], b[OBSLEN];
    model_obs_label(dset, var->t1, a);
    model_obs_label(dset, var->t2, b);
    head_line(prn, "VAR system, lag order " + std::to_string(var->order));
    head_line(prn, std::string("OLS estimates, observations ") + a + "-" + b + " (T = "
                       + std::to_string(var->T) + ")");
    head_line(prn, "Log-likelihood = " + fmt("%.8g", var->ll));
    // The record stores the log of the determinant, so it is exponentiated for display.
    head_line(prn, "Determinant of covariance matrix = " + fmt("%.8g", std::exp(var->ldet)));
    head_line(prn, "AIC = " + fmt("%.4f", var->AIC));
    head_line(prn, "BIC = " + fmt("%.4f", var->BIC));
    head_line(prn, "HQC = " + fmt("%.4f", var->HQC));
    pputc(prn, '\n');
}

// Wald F test that the coefficients at positions idx are zero.
void print_zero_test(const MODEL *eq, const std::vector<int> &idx, const std::string &what, PRN *prn)
{
    const int q = (int) idx.size();
    // The test uses the covariance matrix that belongs to the equation's own estimates. Only the
    // rows and columns in idx enter, which allows for the correlation among the tested
    // coefficients.
    const Eigen::MatrixXd V = models::model_vcv(eq);
    Eigen::VectorXd b(q);
    Eigen::MatrixXd Vq(q, q);
    for (int i = 0; i < q; i++) {
        b(i) = eq->coeff[idx[(size_t) i]];
        for (int j = 0; j < q; j++) Vq(i, j) = V(idx[(size_t) i], idx[(size_t) j]);
    }
    Eigen::LDLT<Eigen::MatrixXd> ldlt(Vq);
    // F is b' Vq^-1 b / q, with the system solved rather than Vq inverted. If the factorization
    // fails F becomes NaN, so the line is still printed and the rest of the report goes on.
    const double F = ldlt.info() == Eigen::Success ? b.dot(ldlt.solve(b)) / q : NAN;
    char line[256];
    snprintf(line, sizeof line, "  %-22s F(%d, %d) = %9.5g [%.4f]", what.c_str(), q, eq->dfd, F,
             models::f_pvalue(F, q, eq->dfd));
    head_line(prn, line);
}

// Relies on the order of the regressors: the constant if there is one, then the lags of the first
// variable, then those of the second, and so on. With a constant, two variables and two lags, the
// lags of variable 0 are at 1 and 2 and those of variable 1 at 3 and 4. A change to that order
// must be matched here.
void print_zero_tests(const VAR_model *var, const MODEL *eq, const dataset_record *dset, PRN *prn)
{
    // With an explicit lag list nl counts its entries and can be smaller than the order: lags 1
    // and 4 give nl = 2 with an order of 4.
    const int nl = var->lags ? var->lags[0] : var->order;
    const int c0 = (var->detflags & VAR_DET_CONST) ? 1 : 0;
    head_line(prn, "F-tests of zero restrictions:");
    for (int j = 0; j < var->neqns; j++) {
        std::vector<int> idx;
        for (int l = 0; l < nl; l++) idx.push_back(c0 + j * nl + l);
        print_zero_test(eq, idx, std::string("All lags of ") + vname(dset, var, j), prn);
    }
    if (nl > 1) {
        std::vector<int> idx;
        // Takes the last lag of each variable. In the example of a constant, two variables and two
        // lags these are positions 2 and 4.
        for (int j = 0; j < var->neqns; j++) idx.push_back(c0 + j * nl + nl - 1);
        // Element 0 of the list is the count, so the last lag is at index nl. For lags 1 and 4 the
        // label says lag 4, not lag 2.
        const int last = var->lags ? var->lags[nl] : var->order;
        print_zero_test(eq, idx, "All vars, lag " + std::to_string(last), prn);
    }
    pputc(prn, '\n');
}

// A table: a period column, then the columns of M under heads.
void print_period_table(const sikvo_matrix *M, const std::vector<std::string> &heads,
                        const char *numfmt, PRN *prn)
{
    // The same loops serve both formats. In CSV the cells are unpadded and the commas come before
    // each cell after the first, so no line ends in a comma.
    const bool csv = csv_format(prn) != 0;
    pprintf(prn, csv ? "period" : " period");
    // The precision in %12.12s cuts long names to 12 characters, so the headings stay aligned with
    // the cells; CSV keeps the full name.
    for (const std::string &h : heads) pprintf(prn, csv ? ",%s" : " %12.12s", h.c_str());
    pputc(prn, '\n');
    for (int s = 0; s < M->rows; s++) {
        // Rows count from 0 but periods are shown from 1, so the first row is period 1.
        pprintf(prn, csv ? "%d" : " %6d", s + 1);
        for (int j = 0; j < M->cols; j++) {
            char cell[64];
            // Each number is first turned into text, so the column width does not depend on the
            // format the caller chose.
            snprintf(cell, sizeof cell, numfmt, sikvo_matrix_get(M, s, j));
            pprintf(prn, csv ? ",%s" : " %12s", cell);
        }
        pputc(prn, '\n');
    }
    pputc(prn, '\n');
}

std::vector<std::string> var_names(const VAR_model *var, const dataset_record *dset)
{
    std::vector<std::string> v;
    for (int j = 0; j < var->neqns; j++) v.push_back(vname(dset, var, j));
    return v;
}

// Marks the row that holds the minimum of a criterion column. On a tie minCoeff reports one
// position, so a single row gets the asterisk.
const char *stars(const Eigen::MatrixXd &crit, int row, int col)
{
    Eigen::Index best = 0;
    crit.col(col).minCoeff(&best);
    return best == row ? "*" : " ";
}

// Adds the tables asked for by option, with the horizon taken from the dataset. The return codes
// are not passed on, as the estimates have been printed by then.
void print_command_extras(const VAR_model *var, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    const int h = default_VAR_horizon(dset);
    if (opt & OPT_I) sikvo_VAR_print_all_impulse_responses(var, dset, h, prn);
    if (opt & OPT_F) sikvo_VAR_print_all_fcast_decomps(var, dset, h, prn);
}

} // namespace

namespace varx {

// Expects one row per lag order, row 0 being lag 1, and five columns: log-likelihood, p-value of
// the likelihood-ratio test, AIC, BIC and HQC. The number of rows is thus also the maximum lag.
void print_lagsel(const Eigen::MatrixXd &crit, const dataset_record *dset, int t1, int t2, PRN *prn)
{
    if (prn == nullptr) return;
    char a[OBSLEN], b[OBSLEN];
    pprintf(prn, "VAR system, maximum lag order %d\n\n", (int) crit.rows());
    pprintf(prn, "The asterisks below indicate the best (that is, minimized) values\n"
                 "of the respective information criteria, AIC = Akaike criterion,\n"
                 "BIC = Schwarz Bayesian criterion and HQC = Hannan-Quinn criterion.\n\n");
    // Both labels are arguments of a single call, so each needs its own buffer; with a shared one
    // the second would overwrite the first.
    pprintf(prn, "Observations %s-%s (T = %d)\n\n", model_obs_label(dset, t1, a),
            model_obs_label(dset, t2, b), t2 - t1 + 1);
    pprintf(prn, "lags        loglik    p(LR)       AIC          BIC          HQC\n\n");
    for (int p = 0; p < crit.rows(); p++) {
        pprintf(prn, "%4d  %12.5f", p + 1, crit(p, 0));
        // The first row has no shorter lag to be compared with. Nine blanks stand in for the two
        // spaces and seven characters of the p-value, which keeps the criteria in line.
        if (p > 0) {
            pprintf(prn, "  %7.5f", crit(p, 1));
        } else {
            pprintf(prn, "         ");
        }
        for (int c = 2; c < 5; c++) pprintf(prn, "  %10.6f%s", crit(p, c), stars(crit, p, c));
        pputc(prn, '\n');
    }
    pputc(prn, '\n');
}

void print_after_estimate(const VAR_model *var, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    sikvo_VAR_print(var, dset, opt, prn);
    print_command_extras(var, dset, opt, prn);
}

} // namespace varx

// A VECM is handed to its own printer. For a VAR the header comes first, then each equation
// followed by its zero tests. A null printer is not an error: there is just nothing to write.
int sikvo_VAR_print(const VAR_model *var, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (var == nullptr) return ERR_BAD_DATA;
    if (prn == nullptr) return 0;
    if (var->ci == VECM) return varx::print_vecm(var, dset, opt, prn);
    print_header(var, dset, prn);
    for (int i = 0; i < var->neqns; i++) {
        const MODEL *eq = var->models[i];
        // Only OPT_O is passed on to the plain-text printer; the other flags concern the system,
        // not one equation.
        int err = tex_format(prn) ? tex_print_model(eq, dset, OPT_NONE, prn)
                                  : printmodel(eq, dset, opt & OPT_O, prn);
        if (err) return err;
        print_zero_tests(var, eq, dset, prn);
    }
    return 0;
}

int sikvo_VAR_print_sigma(const VAR_model *var, PRN *prn)
{
    if (var == nullptr) return ERR_BAD_DATA;
    if (prn == nullptr) return 0;
    pprintf(prn, "Cross-equation covariance matrix:\n\n");
    const int n = var->neqns;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) pprintf(prn, " %13.6g", sikvo_matrix_get(var->S, i, j));
        pputc(prn, '\n');
    }
    pprintf(prn, "\ndeterminant = %g\n\n", std::exp(var->ldet));
    return 0;
}

// Collects the responses of one variable, targ, with one column per shocked variable and one row
// per period, then prints them as a single table.
int sikvo_VAR_print_impulse_response(const VAR_model *var, int targ, int h,
                                     const dataset_record *dset, PRN *prn)
{
    if (var == nullptr) return ERR_BAD_DATA;
    const int n = var->neqns;
    // At least one row is requested even for a horizon of zero or less.
    sikvo_matrix *M = sikvo_matrix_alloc(h > 0 ? h : 1, n);
    if (M == nullptr) return ERR_NO_MEMORY;
    for (int j = 0; j < n; j++) {
        int err = 0;
        sikvo_matrix *r = sikvo_VAR_get_impulse_response(var, targ, j, h, &err);
        if (err) {
            // M is released on this path too, since sikvo_matrix is freed by hand here.
            sikvo_matrix_free(M);
            return err;
        }
        for (int s = 0; s < h; s++) sikvo_matrix_set(M, s, j, r->val[s]);
        sikvo_matrix_free(r);
    }
    pprintf(prn, "Responses of %s to a one-standard-error shock in each variable\n\n",
            vname(dset, var, targ));
    print_period_table(M, var_names(var, dset), "%.6g", prn);
    sikvo_matrix_free(M);
    return 0;
}

int sikvo_VAR_print_fcast_decomp(const VAR_model *var, int targ, int h, const dataset_record *dset,
                                 PRN *prn)
{
    int err = 0;
    sikvo_matrix *M = sikvo_VAR_get_fcast_decomp(var, targ, h, &err);
    if (err) return err;
    // The first column of the decomposition is the standard error of the forecast and the rest are
    // the shares of the variables, so the headings must follow that order.
    std::vector<std::string> heads{"std. error"};
    for (const std::string &s : var_names(var, dset)) heads.push_back(s);
    pprintf(prn, "Decomposition of variance for %s (percent)\n\n", vname(dset, var, targ));
    print_period_table(M, heads, "%.4f", prn);
    sikvo_matrix_free(M);
    return 0;
}

// Goes through the variables in equation order and stops at the first failure; the tables printed
// before it stay in the output.
int sikvo_VAR_print_all_impulse_responses(const VAR_model *var, const dataset_record *dset, int h,
                                          PRN *prn)
{
    if (var == nullptr) return ERR_BAD_DATA;
    for (int i = 0; i < var->neqns; i++) {
        int err = sikvo_VAR_print_impulse_response(var, i, h, dset, prn);
        if (err) return err;
    }
    return 0;
}

int sikvo_VAR_print_all_fcast_decomps(const VAR_model *var, const dataset_record *dset, int h,
                                      PRN *prn)
{
    if (var == nullptr) return ERR_BAD_DATA;
    for (int i = 0; i < var->neqns; i++) {
        int err = sikvo_VAR_print_fcast_decomp(var, i, h, dset, prn);
        if (err) return err;
    }
    return 0;
}

namespace {

const sikvo_option_word var_options[] = {
    {OPT_N, "nc", OPTV_NONE},
    {OPT_T, "trend", OPTV_NONE},
    {OPT_D, "seasonals", OPTV_NONE},
    {OPT_R, "robust", OPTV_NONE},
    {OPT_L, "lagselect", OPTV_NONE},
    {OPT_I, "impulse-responses", OPTV_NONE},
    {OPT_F, "variance-decomp", OPTV_NONE},
    {OPT_Q, "quiet", OPTV_NONE},
};

// Runs the var command. The order, the lists and the options come from the parsed command, and an
// estimated system is handed on to be kept in the session.
int do_var(exec_state *s, dataset_record *dset)
{
    const sikvo_cmd *c = s->cmd;
    int err = 0;
    VAR_model *var = sikvo_VAR(c->order, c->auxlist, c->list, dset, c->opt, s->prn, &err);
    // With no system returned there is nothing to keep, and the code set by sikvo_VAR is the
    // result of the command.
    if (var != nullptr) {
        err = models::keep_estimated_object(s, var, OBJ_VAR);
    }
    return err;
}

// Initializing this constant runs the lambda at program start, which ties the command to its
// handler and its options without a call from elsewhere. The value itself carries no information.
const bool registered = [] {
    sikvo_register_command(VAR, do_var);
    sikvo_register_options(VAR, var_options);
    return true;
}();

} // namespace
