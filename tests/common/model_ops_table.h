// Every estimator against every operation on its model: forecasts in and
// out of the estimation sample, add, omit, the test of restrictions,
// restricted estimates and the saved fitted values and residuals. Each
// pair either works or is refused with the reason the command gives after
// its word ("fcast: ...") and the model window shows on the greyed item.
// The script tests and the model window tests read the same table.
#ifndef TESTS_MODEL_OPS_TABLE_H
#define TESTS_MODEL_OPS_TABLE_H

#include <string>
#include <vector>

#include "sikvo/libsikvo.h"
#include "temp_home.h"

namespace model_ops {

// These values index row::refused and the word list in op_word, so the order here, in each table
// row and in that list must agree. FC_IN is 0 and UHAT is 7, which makes N_OPS 8, the number of
// columns.
enum op { FC_IN, FC_OUT, OP_ADD, OP_OMIT, WALD, FULL, YHAT, UHAT, N_OPS };

// Picks both the data script (data_lines) and the forecast ranges (fcast_line). CS_DATA and
// TS_DATA read the same file; only PANEL_DATA opens another.
enum data_kind { CS_DATA, TS_DATA, PANEL_DATA };

// The table fills these members by position, so moving one means rewriting every row.
struct row {
    const char *name;
    data_kind data;
    // saved_estimate puts the model's name at the '@', or at the very start without one, and
    // appends --quiet to the end, so the last line must be one that takes options.
    const char *estimate;       // the lines that estimate the model ('@' marks the first
                                // line of a block)
    const char *add, *omit;     // a regressor to add, one to omit
    // Indexed by op. A row with fewer than N_OPS entries still compiles, and the ones left out
    // become null, which reads as working.
    const char *refused[N_OPS]; // the reason, or nullptr where it works
};

// The reasons of the refusals.
const char *const between_full = "restricted estimates are not computed for a between-groups model, which is fitted "
                                 "to a dataset of the units' means; the test of the restrictions is available without "
                                 "--full";
// Only the row with --intervals gives this reason; the same regression without that option works
// in every column.
const char *const rq_full = "the confidence intervals of a quantile regression invert a rank test of the unrestricted "
                            "fit: estimate the model without --intervals for restricted estimates; the test of the "
                            "restrictions is available without --full";
// Shared by NLS, MLE and GMM, whose plain test of restrictions (WALD) still works.
const char *const fn_full = "the model is given by a function of its parameters: write the restrictions into the "
                            "function; the test of the restrictions is available without --full";
// Fills every column of the row with two quantiles, since each operation needs a single set of
// estimates.
const char *const taus = "the model holds estimates for several quantiles: estimate one quantile at a time for this";
// Stops both forecast columns of the multinomial rows, although $yhat works for them.
const char *const mnl_fc = "a multinomial model predicts the probability of each outcome (Outcome probabilities), "
                           "not a value of its dependent variable";
// Used by the random-effects probit only; the linear random-effects panel model does forecast.
const char *const re_fc = "the forecasts of a random-effects model would need the unit effects, which it does not "
                          "estimate";
const char *const bi_fc = "the model has two equations and no single dependent variable";
// Covers add and omit for the three models written as blocks, whose regressors appear only inside
// a formula.
const char *const fn_ao = "the model is given by a function of its parameters, not by a list of regressors";
// For MLE and GMM but not NLS, whose block does state a regression function.
const char *const crit_fc = "the model is given by its criterion function, with no regression function to forecast "
                            "from";
// Stands in both the YHAT and UHAT columns, whereas GMM refuses only $yhat.
const char *const mle_s = "the model is given by its log-likelihood and has no fitted values or residuals";
const char *const gmm_y = "the model is given by its orthogonality conditions and has no fitted values";
// For the ordered and multinomial rows; binary logit and probit do give residuals.
const char *const cat_u = "the outcome of the model is a category, so it has no residuals";
// Takes six of the eight columns: WALD works, and FULL has a reason of its own, between_full.
const char *const between = "a between-groups model is estimated on the units' means, not on the observations";
const char *const dpd_fc = "a dynamic panel model is estimated in differences and has no forecasts of its levels";
const char *const dpd_ao = "the instruments of a dynamic panel model follow from its regressors: estimate it again "
                           "with the new list";

// Keeps the table's columns readable, and is undefined after it so that the name does not reach
// the files that include this header.
#define WORKS nullptr
// clang-format off
const row rows[] = {
    {"OLS", CS_DATA, "ols yt X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"WLS", CS_DATA, "wls ys yt X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"HSK", CS_DATA, "hsk yt X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"LAD", CS_DATA, "lad ys X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"quantile", CS_DATA, "quantreg 0.5 ys X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"quantile, intervals", CS_DATA, "quantreg 0.5 ys X --intervals", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, rq_full, WORKS, WORKS}},
    {"quantiles", CS_DATA, "quantreg {0.25,0.5} ys X", "z1", "x2", {taus, taus, taus, taus, taus, taus, taus, taus}},
    {"logit", CS_DATA, "logit yb1 X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"probit", CS_DATA, "probit yb1 X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"ordered logit", CS_DATA, "logit yo X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, cat_u}},
    {"ordered probit", CS_DATA, "probit yo X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, cat_u}},
    {"multinomial logit", CS_DATA, "logit ym X --multinomial", "z1", "x2", {mnl_fc, mnl_fc, WORKS, WORKS, WORKS, WORKS, WORKS, cat_u}},
    {"multinomial probit", CS_DATA, "probit ym X --multinomial", "z1", "x2", {mnl_fc, mnl_fc, WORKS, WORKS, WORKS, WORKS, WORKS, cat_u}},
    {"random-effects probit", PANEL_DATA, "probit yb X --random-effects", "w", "capital", {re_fc, re_fc, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"Poisson", CS_DATA, "poisson yc X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"negative binomial", CS_DATA, "negbin yc X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"tobit", CS_DATA, "tobit yt X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"interval", CS_DATA, "intreg lo hi X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"Heckit", CS_DATA, "heckit yh X ; sel const x1 z1", "ys", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"duration", CS_DATA, "duration dur X ; cens", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"bivariate probit", CS_DATA, "biprobit yb1 yb2 X", "z1", "x2", {bi_fc, bi_fc, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"logistic", CS_DATA, "logistic ys X --ymax=100", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"multiple-precision OLS", CS_DATA, "mpols yt X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"TSLS", CS_DATA, "tsls yt X ; const x1 z1 ys", "ys", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"LIML", CS_DATA, "tsls yt X ; const x1 z1 ys --liml", "ys", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"IV GMM", CS_DATA, "tsls yt X ; const x1 z1 ys --gmm", "ys", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"AR(1) errors", TS_DATA, "ar1 yt X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"AR errors, lags 1 and 4", TS_DATA, "ar 1 4 ; yt X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"ARIMA", TS_DATA, "arima 1 0 0 ; yt X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"ARIMA, differenced", TS_DATA, "arima 1 1 0 ; yt X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"ARIMA, lags 1 and 3", TS_DATA, "arima {1 3} 0 0 ; yt X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"ARCH", TS_DATA, "arch 1 yt X", "z1", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"GARCH", TS_DATA, "garch 1 1 ; z1 X", "ys", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"MIDAS", TS_DATA, "midasreg yt X ; mds(HX,1,3,0)", "yh", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"MIDAS, exponential Almon", TS_DATA, "midasreg yt X ; mds(HX,3,6,1,2)", "yh", "x2", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"NLS", CS_DATA, "scalar b0 = 0\nscalar b1 = 0\n@nls yt = b0 + b1*x1\nparams b0 b1\nend nls", "x2", "x1", {WORKS, WORKS, fn_ao, fn_ao, WORKS, fn_full, WORKS, WORKS}},
    {"MLE", CS_DATA, "scalar b0 = 0\nscalar b1 = 0\n@mle ll = -0.5*(yt - b0 - b1*x1)^2\nparams b0 b1\nend mle", "x2", "x1", {crit_fc, crit_fc, fn_ao, fn_ao, WORKS, fn_full, mle_s, mle_s}},
    {"GMM", CS_DATA, "scalar b0 = 0\nscalar b1 = 0\nseries e = 0\n@gmm e = yt - b0 - b1*x1\northog e ; const x1 z1\nparams b0 b1\nend gmm", "x2", "x1", {crit_fc, crit_fc, fn_ao, fn_ao, WORKS, fn_full, gmm_y, WORKS}},
    {"fixed effects", PANEL_DATA, "panel invx X", "w", "capital", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"random effects", PANEL_DATA, "panel invx X --random-effects", "w", "capital", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"between groups", PANEL_DATA, "panel invx X --between", "w", "capital", {between, between, between, between, WORKS, between_full, between, between}},
    {"pooled", PANEL_DATA, "panel invx X --pooled", "w", "capital", {WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS, WORKS}},
    {"dynamic panel", PANEL_DATA, "dpanel 1 ; invx const value capital", "w", "capital", {dpd_fc, dpd_fc, dpd_ao, dpd_ao, WORKS, WORKS, WORKS, WORKS}},
};
// clang-format on
#undef WORKS

// The data of a row: estimated over observations 1-180 of the
// cross-section (or 1950:1-1994:4 of the quarterly data), so that
// 181-200 lie outside the sample; the panel's last value of invx is
// missing, so that the default forecast range is that observation.
inline std::string data_lines(data_kind k)
{
    // yb is made from inv, not invx, so it keeps its value at observation 60, where invx is
    // blanked. w stays out of X and capital is in it, because the panel rows add the one and omit
    // the other.
    if (k == PANEL_DATA) {
        return "open \"" + test_fixture_path("models/panel.txt") + "\" --quiet\n"
               "setobs firm year --panel-vars\n"
               "series invx = inv\n"
               "invx[60] = NA\n"
               "series yb = inv > 60\n"
               "series w = cos(obs)\n"
               "list X = const value capital\n";
    }
    // Recoding turns a bound of -950 into NA and leaves -5 alone. yo gets the levels 0, 1 and 2 (a
    // yt of 0.5 gives 1), ym tells the four pairs of yb1 and yb2 apart when these are 0 or 1, and
    // yc is a rounded count, so a yt of 1.3 gives 3.
    std::string s = "open \"" + test_fixture_path("models/limdep.txt") + "\" --quiet\n"
                    "series lo = lo < -900 ? NA : lo\n"
                    "series hi = hi < -900 ? NA : hi\n"
                    "series yo = (yt > 0) + (yt > 1)\n"
                    "series ym = yb1 + 2*yb2\n"
                    "series yc = round(2*yt)\n"
                    "list X = const x1 x2\n";
    // setobs has to precede smpl, which names its limits as quarters. 1950:1 to 1994:4 is 45 years
    // of 4 quarters, the same 180 observations as in the cross-section. HX has three members, one
    // for each month of a quarter.
    if (k == TS_DATA) return s + "setobs 4 1950:1 --time-series\nlist HX = z1 ys dur\nsmpl 1950:1 1994:4\n";
    // The sample is cut last, so that the series above are made over the whole range, including
    // the observations that are forecast later.
    return s + "smpl 1 180\n";
}

// The row's estimation, quietly, with the model saved under name.
inline std::string saved_estimate(const row &r, const std::string &name)
{
    std::string est = r.estimate;
    // Setup lines such as "scalar b0 = 0" must stay ahead of the named command, so a block marks
    // where its command begins.
    const size_t at = est.find('@');
    // Overwrites the '@' itself: with the name m, "@nls yt = ..." becomes "m <- nls yt = ...".
    // Only the first '@' is replaced.
    if (at != std::string::npos) est.replace(at, 1, name + " <- ");
    else est.insert(0, name + " <- ");
    // "ols yt X" ends up as "m <- ols yt X --quiet"; in a block the option lands on the closing
    // line, as in "end nls --quiet".
    return est + " --quiet\n";
}

// The quarterly data's list HX is the monthly values of a MIDAS term
// (as a file of mixed frequencies would bring it).
inline void mark_midas_list(dataset_record *dset)
{
    // Only the quarterly script defines HX, so with the other data the lookup is expected to find
    // nothing and the call does nothing.
    const int *hx = get_list_by_name("HX");
    // Call this after the lines of data_lines have run, which create the list, and before the
    // estimation that uses it in mds().
    if (hx != nullptr) sikvo_list_set_midas(hx, dset);
}

// The forecast command of the operation over the row's data.
inline std::string fcast_line(data_kind k, op o)
{
    // The bare fcast relies on the default range, which the missing invx[60] determines.
    if (k == PANEL_DATA) return o == FC_IN ? "fcast 1 21 --quiet\n" : "fcast --quiet\n";
    // Counted from 1950:1, 1952:3 is observation 2 * 4 + 3 = 11 and 1954:4 is 20, while 1995:1 to
    // 1999:4 is 181 to 200: the same ranges as in the cross-section.
    if (k == TS_DATA) return o == FC_IN ? "fcast 1952:3 1954:4 --quiet\n" : "fcast 1995:1 1999:4 --quiet\n";
    // Any operation but FC_IN gets the range outside the sample, so pass only FC_IN or FC_OUT.
    return o == FC_IN ? "fcast 11 20 --quiet\n" : "fcast 181 200 --quiet\n";
}

// The lines of the operation on the model just estimated.
inline std::string op_lines(const row &r, op o)
{
    switch (o) {
    case FC_IN: case FC_OUT: return fcast_line(r.data, o);
    // The added series must not be among the row's regressors already, which is why GARCH, with z1
    // as its dependent variable, adds ys instead.
    case OP_ADD: return std::string("add ") + r.add + " --quiet\n";
    case OP_OMIT: return std::string("omit ") + r.omit + " --quiet\n";
    // b[2] is the second coefficient: x1 where the regressors are X, b1 in the NLS, MLE and GMM
    // blocks. A model in the table therefore needs at least two.
    case WALD: return "restrict\n b[2] = 0\nend restrict\n";
    // The restriction is the same as for WALD, so a row that works there and is refused here is
    // refused because of --full.
    case FULL: return "restrict --full --quiet\n b[2] = 0\nend restrict\n";
    case YHAT: return "series yy = $yhat\n";
    // Reached by UHAT; as the default it also gives every path a return value.
    default: return "series uu = $uhat\n";
    }
}

// The command's word in a refusal.
inline std::string op_word(op o)
{
    // In the order of op, with the two forecasts sharing a word. A refusal reads as this word, a
    // colon and the row's reason, as in "omit: the model is given by a function ...".
    const char *w[] = {"fcast", "fcast", "add", "omit", "restrict", "restrict --full", "$yhat", "$uhat"};
    // o must be below N_OPS, which is one past the last entry.
    return w[o];
}

} // namespace model_ops

#endif
