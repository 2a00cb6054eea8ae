// The coefficient table of a quantile regression over several quantiles
// (one block of rows per regressor, one row per tau) or with confidence
// intervals in place of the standard errors.
#include <cmath>
#include <string>

#include "models_internal.h"

namespace {

// Non-finite values become "NA". That includes the infinite limits interval_end returns when the
// statistic never passes the cutoff, so an unbounded side of an interval prints as "NA".
std::string cell(double x)
{
    if (!std::isfinite(x)) return "NA";
    char buf[64];
    snprintf(buf, sizeof buf, "%.6g", x);
    return buf;
}

void table_head(bool intervals, double level, PRN *prn)
{
    if (intervals) {
        pprintf(prn, "With %g percent confidence intervals from the inverted rank test\n\n", 100 * level);
        pprintf(prn, "%14s %8s %14s %14s %14s\n", "", "tau", "coefficient", "lower", "upper");
    } else {
        pprintf(prn, "%14s %8s %14s %14s %10s\n", "", "tau", "coefficient", "std. error", "t-ratio");
    }
    pputs(prn, "  ----------------------------------------------------------------\n");
}

// Reads v[0] to v[2] with intervals (coefficient, lower, upper) but only v[0] and v[1] without
// them, where the t-ratio is computed here as v[0] / v[1]. The strings from cell live until the
// end of the pprintf call, which is long enough for their c_str pointers.
void table_row(const char *name, double tau, const double *v, bool intervals, PRN *prn)
{
    if (intervals) {
        pprintf(prn, "  %-12s %8.3f %14s %14s %14s\n", name, tau, cell(v[0]).c_str(), cell(v[1]).c_str(),
                cell(v[2]).c_str());
    } else {
        pprintf(prn, "  %-12s %8.3f %14s %14s %10.4f\n", name, tau, cell(v[0]).c_str(), cell(v[1]).c_str(),
                v[0] / v[1]);
    }
}

} // namespace

namespace models {

// Returns true once a table has been printed and false, with nothing written, when the model is of
// another kind or carries no matrix of matching shape. The several-quantile layout is tried before
// the single-quantile interval layout.
bool print_rq_table(const MODEL *pmod, const dataset_record *dset, PRN *prn)
{
    if (pmod == nullptr || (pmod->ci != QUANTREG && pmod->ci != LAD)) return false;
    const auto *tv = static_cast<const sikvo_matrix *>(sikvo_model_get_data(pmod, "rq_tauvec"));
    const auto *seq = static_cast<const sikvo_matrix *>(sikvo_model_get_data(pmod, "rq_sequence"));
    const auto *ci = static_cast<const sikvo_matrix *>(sikvo_model_get_data(pmod, "coeff_intervals"));
    const bool intervals = (pmod->opt & OPT_I) != 0;
    const auto *lv = static_cast<const sikvo_matrix *>(sikvo_model_get_data(pmod, "rq_level"));
    // The level is a fraction; table_head multiplies it by 100, so the fallback 0.9 prints as 90
    // percent.
    const double level = lv != nullptr ? lv->val[0] : 0.9;
    char name[VNAMELEN];
    const int k = pmod->ncoeff;
    if (tv != nullptr && seq != nullptr && seq->rows == k * tv->rows) {
        const int nt = tv->rows;
        table_head(intervals, level, prn);
        for (int j = 0; j < k; j++) {
            sikvo_model_get_param_name(pmod, dset, j, name);
            for (int t = 0; t < nt; t++) {
                double v[3];
                // Rows run over the quantiles within each regressor, and columns are stored one
                // after another. With k = 2 and nt = 3, regressor 1 at quantile 2 is row 5, and
                // its column 1 is element 5 + 6 = 11.
                for (int c = 0; c < seq->cols && c < 3; c++) v[c] = seq->val[(j * nt + t) + c * seq->rows];
                table_row(t == 0 ? name : "", tv->val[t], v, intervals, prn);
            }
            if (j < k - 1) pputc(prn, '\n');
        }
        return true;
    }
    // One quantile only: lower limits fill the first k elements of ci and upper limits the next k,
    // hence the offset j + k.
    if (ci != nullptr && ci->rows == k && ci->cols == 2) {
        table_head(true, level, prn);
        for (int j = 0; j < k; j++) {
            sikvo_model_get_param_name(pmod, dset, j, name);
            const double v[3] = {pmod->coeff[j], ci->val[j], ci->val[j + k]};
            table_row(name, pmod->tau, v, true, prn);
        }
        return true;
    }
    return false;
}

} // namespace models
