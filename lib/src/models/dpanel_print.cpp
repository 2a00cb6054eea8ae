// What the model printer writes for a dynamic panel model: its name, the
// units and equations it used, the kind of standard errors, and the tests
// of autocorrelation, over-identification and joint significance.
#include <cmath>
#include <cstdio>

#include "dpanel_internal.h"
#include "limdep_internal.h"
#include "sikvo/modelprint.h"

namespace dpd {

namespace {

// Turns the results stored with a fitted dynamic panel model into text: heading lines that say how
// it was estimated, and notes that report its instruments and tests. The figures are named scalars
// read from the model through one helper, while the option flags select the wording. Nothing is
// estimated here; only the p-values are worked out, from the stored statistics and their degrees
// of freedom. The entry points do nothing for a model of another command, and otherwise write into
// the caller's vectors.
std::string chisq_line(const char *what, double df, double x)
{
    char buf[256];
    snprintf(buf, sizeof buf, "%s: Chi-square(%d) = %g [%.4f]", what, (int) df, x, models::chisq_pvalue(x, df));
    return buf;
}

double item(const MODEL *pmod, const char *key)
{
    return limdep::model_scalar(pmod, key);
}

} // namespace

// Null means that the model belongs to another command, so a caller must check for it before
// printing the name. The strings are literals and must not be freed.
const char *estimator_name(const MODEL *pmod)
{
    if (pmod->ci != DPANEL) return nullptr;
    return (pmod->opt & OPT_T) ? "2-step dynamic panel" : "1-step dynamic panel";
}

void add_heading_lines(const MODEL *pmod, std::vector<std::string> &lines)
{
    if (pmod->ci != DPANEL) return;
    char line[256];
    if (pmod->ID > 0) {
        snprintf(line, sizeof line, "Model %d: %s, using %d observations", pmod->ID, estimator_name(pmod),
                 pmod->nobs);
    } else {
        snprintf(line, sizeof line, "%s, using %d observations", estimator_name(pmod), pmod->nobs);
    }
    // Replaces whatever heading the caller passed in; the lines after this one are appended, so
    // this must come first.
    lines.assign(1, line);
    snprintf(line, sizeof line, "Included %d cross-sectional units", (int) item(pmod, "n_units"));
    lines.push_back(line);
    if (pmod->opt & OPT_L) {
        snprintf(line, sizeof line, "System GMM: %d equations in differences, %d in levels",
                 (int) item(pmod, "nobs_diff"), (int) item(pmod, "nobs_levels"));
        lines.push_back(line);
    }
    // OPT_A is tested first, so a two-step model with asymptotic errors is not described as
    // Windmeijer-corrected.
    if (pmod->opt & OPT_A) lines.push_back("Asymptotic standard errors");
    else if (pmod->opt & OPT_T) lines.push_back("Robust (Windmeijer-corrected) standard errors");
    else lines.push_back("Robust standard errors");
}

void add_notes(const MODEL *pmod, std::vector<std::string> &notes)
{
    if (pmod->ci != DPANEL) return;
    char line[256];
    snprintf(line, sizeof line, "Number of instruments = %d", (int) item(pmod, "n_inst"));
    notes.push_back(line);
    // A NaN compares false, so the note appears only for a positive count.
    if (item(pmod, "restrictions") > 0) {
        notes.push_back((pmod->opt & OPT_T)
                            ? "Restricted GMM: the second-step weights and the Hansen test use the residuals of the "
                              "unrestricted one-step estimate"
                            : "Restricted GMM at the one-step weights; the Hansen test uses the residuals of the "
                              "unrestricted one-step estimate");
    }
    if (item(pmod, "n_inst") > item(pmod, "n_units")) {
        notes.push_back("The instruments outnumber the units: the two-step weights and the Hansen test use a "
                        "generalised inverse");
    }
    // Each order is skipped on its own when its statistic is not finite; AR(2) can be reported
    // without AR(1).
    for (int order : {1, 2}) {
        const double z = item(pmod, order == 1 ? "AR1" : "AR2");
        if (!std::isfinite(z)) continue;
        snprintf(line, sizeof line, "Test for AR(%d) errors: z = %g [%.4f]", order, z, models::normal_pvalue_2(z));
        notes.push_back(line);
    }
    // The Sargan and Hansen lines share these degrees of freedom.
    const double df = item(pmod, "df_over");
    if (std::isfinite(item(pmod, "sargan"))) {
        notes.push_back(chisq_line("Sargan over-identification test", df, item(pmod, "sargan")));
    }
    notes.push_back(chisq_line("Hansen over-identification test", df, item(pmod, "hansen")));
    if (std::isfinite(item(pmod, "wald"))) {
        notes.push_back(chisq_line("Wald (joint) test", item(pmod, "df_wald"), item(pmod, "wald")));
    }
    if (std::isfinite(item(pmod, "wald_time"))) {
        notes.push_back(chisq_line("Wald (time dummies)", item(pmod, "df_time"), item(pmod, "wald_time")));
    }
}

} // namespace dpd
