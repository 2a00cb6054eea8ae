// The panel lines of a printed model: the units and periods in the
// heading, the within R-squared, the variance components and the tests
// for unit effects among the notes.
#include <cmath>
#include <cstdio>

#include "panel_internal.h"
#include "sikvo/modelprint.h"

namespace models {

namespace {

// The format must hold a single conversion for a double. A text longer than 63 characters is cut,
// and the caller gets a copy that outlives the local buffer.
std::string fmt(const char *f, double x)
{
    char buf[64];
    snprintf(buf, sizeof buf, f, x);
    return buf;
}

void chisq_note(std::vector<std::string> &notes, const char *title, const char *h0, double x, int df)
{
    // A statistic that could not be computed arrives as NaN, as from hausman_stat when the
    // difference of the covariance matrices has no Cholesky factor. The note is then left out.
    if (!std::isfinite(x)) return;
    char line[512];
    snprintf(line, sizeof line,
             "%s -\n  Null hypothesis: %s\n  Asymptotic test statistic: Chi-square(%d) = %g\n"
             "  with p-value = %g",
             title, h0, df, x, chisq_pvalue(x, df));
    notes.push_back(line);
}

} // namespace

void panel_heading(std::vector<std::string> &heading, const MODEL *pmod)
{
    panel::panel_info info;
    if (!panel::get_panel_info(pmod, info)) return;
    char line[256];
    if (pmod->ID > 0) {
        // With OPT_B the count shown is the number of units instead of nobs.
        snprintf(line, sizeof line, "Model %d: %s, using %d observations", pmod->ID, estimator_string(pmod, nullptr),
                 (pmod->opt & OPT_B) ? info.N : pmod->nobs);
    } else {
        snprintf(line, sizeof line, "%s, using %d observations", estimator_string(pmod, nullptr),
                 (pmod->opt & OPT_B) ? info.N : pmod->nobs);
    }
    // The assignment replaces any lines the heading held, and the later lines are appended to this
    // one. When get_panel_info fails, the old heading stays as it was.
    heading.assign(1, line);
    snprintf(line, sizeof line, "Included %d cross-sectional units", info.N);
    heading.push_back(line);
    if (info.Tmin == info.Tmax) {
        snprintf(line, sizeof line, "Time-series length = %d", info.Tmin);
    } else {
        snprintf(line, sizeof line, "Time-series length: minimum %d, maximum %d", info.Tmin, info.Tmax);
    }
    heading.push_back(line);
}

void panel_stats(std::vector<std::pair<std::string, double>> &stats, const MODEL *pmod)
{
    panel::panel_info info;
    if (!panel::get_panel_info(pmod, info)) return;
    if (std::isfinite(info.within_rsq)) stats.push_back({"Within R-squared", info.within_rsq});
}

void panel_notes(std::vector<std::string> &notes, const MODEL *pmod)
{
    panel::panel_info info;
    if (!panel::get_panel_info(pmod, info)) return;
    if (std::isfinite(info.F)) {
        char line[512];
        snprintf(line, sizeof line,
                 "Test for differing group intercepts -\n  Null hypothesis: The groups have a common intercept\n"
                 "  Test statistic: F(%d, %d) = %g\n  with p-value = P(F(%d, %d) > %g) = %g",
                 info.F_dfn, info.F_dfd, info.F, info.F_dfn, info.F_dfd, info.F,
                 f_pvalue(info.F, info.F_dfn, info.F_dfd));
        notes.push_back(line);
    }
    // random_effects fills s2e and s2u together, so a finite s2e vouches for both. It sets theta
    // only for a balanced panel, because 1 - sqrt(s2e / (s2e + T * s2u)) depends on the unit's
    // length T: s2e = 1, s2u = 0.75 and T = 4 give 0.5.
    if (std::isfinite(info.s2e)) {
        std::string s = "'Between' variance = " + fmt("%g", info.s2u) + "\n'Within' variance = " + fmt("%g", info.s2e);
        if (std::isfinite(info.theta)) s += "\ntheta used for quasi-demeaning = " + fmt("%g", info.theta);
        notes.push_back(s);
    }
    chisq_note(notes, "Breusch-Pagan test", "Variance of the unit-specific error = 0", info.bp, 1);
    chisq_note(notes, "Hausman test", "GLS estimates are consistent", info.hausman, info.hausman_df);
}

} // namespace models
