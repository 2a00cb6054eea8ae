// Which operations on an estimated model its estimator allows: forecasts,
// adding and omitting regressors, linear restrictions and restricted
// estimates. The reason given for a refusal is what the command says and
// what the model window shows on the greyed item, so both tell the user
// the same thing.
#include <cmath>

#include "models_internal.h"
#include "sikvo/commands.h"
#include "sikvo/estimators.h"

namespace {

// A quantile model counts as a sequence when an "rq_tauvec" item is attached to it. A LAD or
// QUANTREG model without that item goes on to the checks of the single operation.
bool tau_sequence(const MODEL *pmod)
{
    return (pmod->ci == LAD || pmod->ci == QUANTREG) && sikvo_model_get_data(pmod, "rq_tauvec") != nullptr;
}

// Looks at the command alone, so multinomial and random-effects variants also answer true. Callers
// tell them apart by OPT_M and OPT_E.
bool binary_family(const MODEL *pmod)
{
    return pmod->ci == LOGIT || pmod->ci == PROBIT;
}

const char *const several_quantiles =
    "the model holds estimates for several quantiles: estimate one quantile at a time for this";
const char *const given_by_function =
    "the model is given by a function of its parameters, not by a list of regressors";
const char *const between_groups =
    "a between-groups model is estimated on the units' means, not on the observations";
const char *const two_equations = "the model has two equations and no single dependent variable";

// Returns null when forecasts are allowed, otherwise a constant text that the caller must not
// free. The logit and probit variants are tested before the switch because the switch sees only
// the estimator, not its options; a plain logit passes through to the default and is allowed.
const char *forecast_refusal(const MODEL *pmod)
{
    const int ci = pmod->ci;
    if (binary_family(pmod) && (pmod->opt & OPT_M)) {
        return "a multinomial model predicts the probability of each outcome (Outcome probabilities), "
               "not a value of its dependent variable";
    }
    if (binary_family(pmod) && (pmod->opt & OPT_E)) {
        return "the forecasts of a random-effects model would need the unit effects, which it does not estimate";
    }
    switch (ci) {
    case BIPROBIT: return two_equations;
    case MLE: case GMM:
        return "the model is given by its criterion function, with no regression function to forecast from";
    case DPANEL: return "a dynamic panel model is estimated in differences and has no forecasts of its levels";
    case PANEL:
        if (pmod->opt & OPT_B) return between_groups;
        return nullptr;
    // An estimator not named above may forecast, NLS among them, so a new one that cannot needs
    // its own case.
    default:
        return nullptr;
    }
}

// Adding or omitting means estimating again with a changed list, so models not defined by such a
// list are refused. The default allows, and BIPROBIT is accepted here although it has no
// forecasts.
const char *add_omit_refusal(const MODEL *pmod)
{
    const int ci = pmod->ci;
    switch (ci) {
    case NLS: case MLE: case GMM: return given_by_function;
    case DPANEL: return "the instruments of a dynamic panel model follow from its regressors: estimate it again "
                        "with the new list";
    case PANEL:
        return (pmod->opt & OPT_B) ? between_groups : nullptr;
    default:
        return nullptr;
    }
}

// Restricted estimates come from restricted least squares or from the
// estimator's own maximum likelihood over the free part of the
// coefficients; the others say why they have none.
const char *restricted_estimates_refusal(const MODEL *pmod)
{
    // Unlike the other switches here, this one refuses by default: a new estimator has restricted
    // estimates only once it is listed.
    switch (pmod->ci) {
    case OLS: case WLS: case HSK: case ARCH: case MPOLS: case AR1: case AR: case LOGISTIC: case POISSON: case NEGBIN: case TOBIT: case INTREG: case DURATION:
    case GARCH: case ARIMA: case MIDASREG: case BIPROBIT: case DPANEL: case LOGIT: case PROBIT: case TSLS:
        return nullptr;
    case PANEL:
        // Here and for HECKIT and the quantile estimators the option decides, not the command:
        // without the flag the model is allowed like those above.
        if (!(pmod->opt & OPT_B)) return nullptr;
        return "restricted estimates are not computed for a between-groups model, which is fitted to a dataset of "
               "the units' means; the test of the restrictions is available without --full";
    case HECKIT:
        if (!(pmod->opt & OPT_T)) return nullptr;
        return "a two-step Heckit model has no likelihood to maximise under the restrictions: estimate it by maximum "
               "likelihood; the test of the restrictions is available without --full";
    case LAD: case QUANTREG:
        if (!(pmod->opt & OPT_I)) return nullptr;
        return "the confidence intervals of a quantile regression invert a rank test of the unrestricted fit: "
               "estimate the model without --intervals for restricted estimates; the test of the restrictions is "
               "available without --full";
    case NLS: case MLE: case GMM:
        return "the model is given by a function of its parameters: write the restrictions into the function; the "
               "test of the restrictions is available without --full";
    default:
        break;
    }
    return "restricted estimates are not computed for this estimator; the test of the restrictions is available "
           "without --full";
}

// The covariance matrix is required with or without OPT_F, so its absence is reported first. An
// MLE model that has one may be tested, but with OPT_F it is refused.
const char *restrict_refusal(const MODEL *pmod, sikvo_opt opt)
{
    if (pmod->vcv == nullptr) return "the model has no covariance matrix of its coefficients";
    return (opt & OPT_F) ? restricted_estimates_refusal(pmod) : nullptr;
}

// One finite value is enough, so gaps at missing observations do not matter. A null array, a
// length of zero and an array of nothing but NaN all count as having no series.
bool any_finite(const double *x, int n)
{
    for (int t = 0; x != nullptr && t < n; t++) {
        if (std::isfinite(x[t])) return true;
    }
    return false;
}

// A between-groups model is refused before its arrays are looked at, so any stored values make no
// difference. For the rest the arrays decide, and the estimator only selects the wording once
// nothing finite was found.
const char *series_refusal(const MODEL *pmod, int op)
{
    if (pmod->ci == PANEL && (pmod->opt & OPT_B)) return between_groups;
    const bool fitted = op == MODEL_OP_YHAT;
    if (any_finite(fitted ? pmod->yhat : pmod->uhat, pmod->full_n)) return nullptr;
    switch (pmod->ci) {
    case MLE: return "the model is given by its log-likelihood and has no fitted values or residuals";
    case GMM: return "the model is given by its orthogonality conditions and has no fitted values";
    case LOGIT: case PROBIT:
        if (pmod->ordered || (pmod->opt & OPT_M)) return "the outcome of the model is a category, so it has no residuals";
        // An ordinary binary model has no special reason and takes the general text below.
        [[fallthrough]];
    default: return fitted ? "the model has no fitted values" : "the model has no residuals";
    }
}

} // namespace

// Null means the operation is allowed. The order sets which reason wins: a missing or failed model
// first, then several quantiles, then the operation's own rule. The quantile check stands before
// the switch, so it also refuses operations the switch does not name.
const char *model_op_refusal(const MODEL *pmod, int op, sikvo_opt opt)
{
    if (pmod == nullptr || pmod->errcode || pmod->ncoeff == 0) return "there is no estimated model";
    if (tau_sequence(pmod)) return several_quantiles;
    switch (op) {
    case FCAST: return forecast_refusal(pmod);
    case ADD: case OMIT: return add_omit_refusal(pmod);
    case RESTRICT: return restrict_refusal(pmod, opt);
    case MODEL_OP_YHAT: case MODEL_OP_UHAT: return series_refusal(pmod, op);
    default: return nullptr;
    }
}

// Turns a refusal into an error message and ERR_INVALID_ARG; an allowed operation returns 0 and
// leaves the message alone.
int model_op_refuse(const MODEL *pmod, int op, sikvo_opt opt)
{
    const char *why = model_op_refusal(pmod, op, opt);
    if (why == nullptr) return 0;
    // The two series requests are accessors and not commands, so their words are given here. A
    // model without residuals yields "$uhat: the model has no residuals".
    const char *word = op == MODEL_OP_YHAT ? "$yhat" : op == MODEL_OP_UHAT ? "$uhat" : sikvo_command_word(op);
    sikvo_errmsg_sprintf("%s%s: %s", word, (op == RESTRICT && (opt & OPT_F)) ? " --full" : "", why);
    return ERR_INVALID_ARG;
}
