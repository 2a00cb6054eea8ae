// What the model printer adds for the limited dependent variable models:
// their names, the equations their coefficients belong to, and the
// censoring counts, ancillary parameters and tests under the statistics.
#include <cmath>
#include <cstdio>

#include "limdep_internal.h"

namespace limdep {

namespace {

// Supplies the text that sets these models apart in printed output: an estimator name, heading
// lines, an equation label for each coefficient, and notes. The functions branch on the command
// index and option flags stored in the model, and append to or fill vectors passed in by the
// caller. Counts and limits come from scalars stored under string keys, where a missing one reads
// as NAN; several notes use that to leave out what does not apply.
std::string fmt(const char *f, double a, double b = NAN, double c = NAN)
{
    char buf[256];
    // A format may use fewer than three values, since snprintf ignores surplus arguments.
    // Everything arrives as double, so even counts must be formatted with %g.
    snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

std::string chisq_line(const char *what, int df, double x)
{
    char buf[256];
    snprintf(buf, sizeof buf, "%s: Chi-square(%d) = %g [%.4f]", what, df, x, models::chisq_pvalue(x, df));
    return buf;
}

bool is_re_binary(const MODEL *pmod)
{
    // OPT_M rules out the random-effects reading even when OPT_E is set, which keeps multinomial
    // probit apart from the panel models.
    return (pmod->ci == PROBIT || pmod->ci == LOGIT) && (pmod->opt & OPT_E) && !(pmod->opt & OPT_M);
}

} // namespace

bool is_ml_estimator(const MODEL *pmod)
{
    switch (pmod->ci) {
    case TOBIT: case INTREG: case DURATION: case BIPROBIT: return true;
    // Two-step estimates do not come from maximum likelihood, so they get no "QML standard errors"
    // heading even with OPT_R.
    case HECKIT: return !(pmod->opt & OPT_T);
    case PROBIT: case LOGIT: return is_re_binary(pmod);
    default: return false;
    }
}

const char *estimator_name(const MODEL *pmod)
{
    switch (pmod->ci) {
    case TOBIT: return "Tobit";
    case INTREG: return "Interval estimates";
    case HECKIT: return (pmod->opt & OPT_T) ? "Two-step Heckit" : "ML Heckit";
    case DURATION:
        // The flags are tested in this order, so the first one set decides the name; with none set
        // the distribution is Weibull.
        if (pmod->opt & OPT_E) return "Duration (exponential)";
        if (pmod->opt & OPT_L) return "Duration (log-logistic)";
        if (pmod->opt & OPT_Z) return "Duration (log-normal)";
        return "Duration (Weibull)";
    case LOGISTIC: return "Logistic";
    case BIPROBIT: return "Bivariate probit";
    case MPOLS: return "Multiple-Precision OLS";
    case PROBIT:
        if (pmod->opt & OPT_M) return "Multinomial Probit";
        return is_re_binary(pmod) ? "Random-effects probit" : nullptr;
    case LOGIT: return is_re_binary(pmod) ? "Random-effects logit" : nullptr;
    default: return nullptr;
    }
}

void add_heading_lines(const MODEL *pmod, const dataset_record *dset, std::vector<std::string> &lines)
{
    if (pmod->ci == INTREG) {
        const char *lo = (const char *) sikvo_model_get_data(pmod, "lovar");
        const char *hi = (const char *) sikvo_model_get_data(pmod, "hivar");
        // The "?" fallback is needed because building a std::string from a NULL pointer is
        // undefined.
        lines.push_back(std::string("Lower limit: ") + (lo ? lo : "?") + ", Upper limit: " + (hi ? hi : "?"));
    } else if (pmod->ci == BIPROBIT && pmod->list != nullptr && pmod->list[0] >= 2) {
        lines.push_back(std::string("Dependent variables: ") + models::series_name(dset, pmod->list[1]) + ", " +
                        models::series_name(dset, pmod->list[2]));
    } else if (pmod->ci == LOGISTIC) {
        lines.push_back(fmt("Estimated on the log-odds, maximum %g", model_scalar(pmod, "ymax")));
    } else if (pmod->ci == MPOLS) {
        lines.push_back(fmt("Precision: %g bits", model_scalar(pmod, "mp_bits")));
    }
    if (is_ml_estimator(pmod) && (pmod->opt & OPT_R)) lines.push_back("QML standard errors");
}

void add_coeff_blocks(const MODEL *pmod, const dataset_record *dset, std::vector<std::string> &block)
{
    if ((pmod->ci != HECKIT && pmod->ci != BIPROBIT) || pmod->list == nullptr) return;
    const std::vector<std::vector<int>> parts = list_parts(pmod->list);
    // Labels need exactly one separator in the list; otherwise the caller's block entries stay as
    // they were.
    if (parts.size() != 2) return;
    // the first equation's regressors (and lambda), then the second's
    const size_t first = pmod->ci == HECKIT ? parts[0].size() : parts[0].size() - 2;
    const std::string second = pmod->ci == HECKIT ? "Selection equation" : models::series_name(dset, pmod->list[2]);
    const std::string one = pmod->ci == HECKIT ? "Outcome equation" : models::series_name(dset, pmod->list[1]);
    for (size_t i = 0; i < block.size(); i++) {
        // The correlation is the last coefficient and must be tested first, or it would be
        // labelled as part of the second equation. For a biprobit list 1 2 0 3 LISTSEP 0 4, the
        // first part has 4 members, 2 of them dependent variables, so coefficients 0 and 1 belong
        // to the first equation, 2 and 3 to the second, and 4 is the correlation.
        if (pmod->ci == BIPROBIT && (int) i == pmod->ncoeff - 1) block[i] = "Correlation";
        else block[i] = i < first ? one : second;
    }
}

void add_notes(const MODEL *pmod, std::vector<std::string> &notes)
{
    switch (pmod->ci) {
    case TOBIT: {
        const double L = model_scalar(pmod, "llimit"), R = model_scalar(pmod, "rlimit");
        std::string s = "Censored observations:";
        // An infinite limit and a missing one, read as NAN, both fail this test, so only limits in
        // force are reported. The semicolon appears only between two reported counts.
        if (std::isfinite(L)) s += fmt(" %g at or below %g", model_scalar(pmod, "n_left"), L);
        if (std::isfinite(L) && std::isfinite(R)) s += ";";
        if (std::isfinite(R)) s += fmt(" %g at or above %g", model_scalar(pmod, "n_right"), R);
        if (!std::isfinite(L) && !std::isfinite(R)) s += " none (no limits)";
        notes.push_back(s);
        break;
    }
    case INTREG:
        // The note has four counts and fmt takes at most three values, so it is joined from two
        // calls.
        notes.push_back(fmt("Observations: %g point, %g left-open, ", model_scalar(pmod, "n_point"),
                            model_scalar(pmod, "n_left")) +
                        fmt("%g right-open, %g intervals", model_scalar(pmod, "n_right"),
                            model_scalar(pmod, "n_interval")));
        break;
    case DURATION:
        notes.push_back(fmt("Censored spells: %g", model_scalar(pmod, "n_censored")));
        break;
    case HECKIT:
        notes.push_back(fmt("Total observations: %g, selected: %g", pmod->nobs, model_scalar(pmod, "n_selected")));
        notes.push_back(fmt("rho = %g, sigma = %g", pmod->rho, pmod->sigma));
        break;
    case BIPROBIT:
        notes.push_back(fmt("rho = %g", pmod->rho));
        // The test line is left out when no finite statistic was stored; fill_model sets chisq to
        // NAN by default.
        if (std::isfinite(pmod->chisq)) notes.push_back(chisq_line("Likelihood ratio test of rho = 0", 1, pmod->chisq));
        break;
    case PROBIT: case LOGIT:
        if (pmod->ci == PROBIT && (pmod->opt & OPT_M)) {
            notes.push_back(fmt("Independent standard normal errors; simulated likelihood (GHK, %g Halton "
                                "draws per observation)", model_scalar(pmod, "mnp_draws")));
        }
        // Multinomial probit stops here after its own note, and ordinary binary models stop
        // without any.
        if (!is_re_binary(pmod)) break;
        notes.push_back(fmt("Units: %g, quadrature points: %g", model_scalar(pmod, "n_units"),
                            model_scalar(pmod, "quadpoints")));
        notes.push_back(fmt("rho (share of the unit effect in the error variance) = %g", pmod->rho));
        notes.push_back(chisq_line("Likelihood ratio test of sigma_u = 0", 1, pmod->chisq));
        break;
    default:
        break;
    }
    // Placed after the switch so that the Wald line follows the model's own notes. The finite
    // check drops it when there is no statistic, for example because slopes_wald found no slopes
    // and returned NAN.
    if ((pmod->ci == TOBIT || pmod->ci == INTREG || pmod->ci == DURATION) && std::isfinite(pmod->chisq)) {
        notes.push_back(chisq_line("Wald test of the slopes", pmod->dfn, pmod->chisq));
    }
}

} // namespace limdep
