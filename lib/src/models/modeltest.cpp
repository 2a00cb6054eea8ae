// Test records attached to models, and their printing.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "models_internal.h"

// Creates, fills, stores and prints the records of test results that a model carries. A record
// starts on the heap, is filled by the setters or by attach_test, and is then handed to
// maybe_add_test_to_model, which moves its contents into the model's array or frees it. The
// parameter string is the one part a record owns separately, so its ownership decides how a record
// may be released. Printing picks the title, null hypothesis and statistic format from the type
// and statistic codes.
ModelTest *model_test_new(int type)
{
    ModelTest *t = (ModelTest *) calloc(1, sizeof *t);
    if (t != nullptr) {
        t->type = type;
        // NaN marks a value not yet set; a record whose p-value is still NaN prints without a
        // p-value line.
        t->value = NAN;
        t->pvalue = NAN;
    }
    return t;
}

// For separate heap records only. The entries of a model's tests array lie inside one block and
// cannot be passed here one by one.
void model_test_free(ModelTest *test)
{
    if (test != nullptr) {
        free(test->param);
        free(test);
    }
}

void model_test_set_teststat(ModelTest *test, int code) { if (test) test->teststat = code; }
void model_test_set_dfn(ModelTest *test, int df) { if (test) test->dfn = df; }
void model_test_set_dfd(ModelTest *test, int df) { if (test) test->dfd = df; }
void model_test_set_order(ModelTest *test, int order) { if (test) test->order = order; }
void model_test_set_value(ModelTest *test, double x) { if (test) test->value = x; }
void model_test_set_pvalue(ModelTest *test, double p) { if (test) test->pvalue = p; }

void model_test_set_param(ModelTest *test, const char *s)
{
    if (test != nullptr) {
        free(test->param);
        // The record keeps its own copy, so the caller's string may go away afterwards; null
        // clears the parameter.
        test->param = s ? models::dupstr(s) : nullptr;
    }
}

namespace {

// The value, p-value and degrees of freedom are not compared. A second RESET test with the same
// parameter text therefore counts as the same test even if its F differs.
bool same_test(const ModelTest *a, const ModelTest *b)
{
    // Two null parameters match, but null and an empty string do not.
    bool same_param = (a->param == nullptr && b->param == nullptr) ||
                      (a->param && b->param && strcmp(a->param, b->param) == 0);
    return a->type == b->type && a->order == b->order && a->teststat == b->teststat && same_param;
}

// The titles are used as format strings with the order as the one argument. A new title may hold
// at most one %d, and a literal percent sign must be doubled.
const char *test_title(int type)
{
    switch (type) {
    case TEST_ADD: return "Test for addition of variables";
    case TEST_OMIT: return "Test for omission of variables";
    case TEST_ARCH: return "Test for ARCH of order %d";
    case TEST_AUTOCORR: return "LM test for autocorrelation up to order %d";
    case TEST_CHOW: return "Chow test for structural break";
    case TEST_CUSUM: return "CUSUM test for parameter stability";
    case TEST_CUSUMSQ: return "CUSUMSQ test for parameter stability";
    case TEST_QLR: return "QLR test for structural break";
    case TEST_NORMAL: return "Test for normality of residual";
    case TEST_RESET: return "RESET test for functional form";
    case TEST_SQUARES: return "Non-linearity test (squares)";
    case TEST_LOGS: return "Non-linearity test (logs)";
    case TEST_WHITES: return "White's test for heteroskedasticity";
    case TEST_WHITES_NOX: return "White's test for heteroskedasticity (squares only)";
    case TEST_BP: return "Breusch-Pagan test for heteroskedasticity";
    case TEST_KOENKER: return "Breusch-Pagan test for heteroskedasticity (Koenker robust variant)";
    case TEST_BDS: return "BDS test for nonlinearity";
    case TEST_COMFAC: return "Test of common factor restriction";
    case TEST_GROUPWISE: return "Distribution free Wald test for heteroskedasticity";
    case TEST_PANEL_AR: return "Wooldridge test for autocorrelation in panel data";
    case TEST_XDEPEND: return "Pesaran CD test for cross-sectional dependence";
    default: return "Test";
    }
}

// A null result makes the printer leave out the hypothesis line, as happens for TEST_BDS.
const char *null_hypothesis(int type)
{
    switch (type) {
    case TEST_ADD: case TEST_OMIT: return "the regression parameters are zero for the variables";
    case TEST_ARCH: return "no ARCH effect is present";
    case TEST_AUTOCORR: return "no autocorrelation";
    case TEST_CHOW: case TEST_QLR: return "no structural break";
    case TEST_COMFAC: return "the common factor restriction holds";
    case TEST_GROUPWISE: return "the units have a common error variance";
    case TEST_PANEL_AR: return "no first-order autocorrelation";
    case TEST_XDEPEND: return "no cross-sectional dependence";
    case TEST_CUSUM: case TEST_CUSUMSQ: return "no change in parameters";
    case TEST_NORMAL: return "error is normally distributed";
    case TEST_RESET: return "functional form is adequate";
    case TEST_SQUARES: case TEST_LOGS: return "relationship is linear";
    case TEST_WHITES: case TEST_WHITES_NOX: case TEST_BP: case TEST_KOENKER:
        return "heteroskedasticity not present";
    default: return nullptr;
    }
}

// Chi-square and t forms take their degrees of freedom from dfn; dfd is read only for the F forms.
// With dfn 2, dfd 46 and value 3.5 the F form prints "F(2, 46) = 3.5".
void print_statistic(const ModelTest *t, PRN *prn)
{
    switch (t->teststat) {
    case TESTSTAT_F:
        pprintf(prn, "F(%d, %d) = %g", t->dfn, t->dfd, t->value);
        break;
    case TESTSTAT_CHISQ:
        pprintf(prn, "Chi-square(%d) = %g", t->dfn, t->value);
        break;
    case TESTSTAT_T: case TESTSTAT_HARVEY_COLLIER:
        pprintf(prn, "t(%d) = %g", t->dfn, t->value);
        break;
    case TESTSTAT_SUP_WALD:
        pprintf(prn, "max F(%d, %d) = %g", t->dfn, t->dfd, t->value);
        break;
    default:
        pprintf(prn, "z = %g", t->value);
    }
}

} // namespace

// Takes over test whatever the outcome, so the caller must not use or free it afterwards. Returns
// 1 when the record was added and 0 otherwise.
int maybe_add_test_to_model(MODEL *pmod, ModelTest *test)
{
    if (pmod == nullptr || test == nullptr) {
        model_test_free(test);
        return 0;
    }
    // The earlier record wins: a repeated test is dropped, not updated.
    for (int i = 0; i < pmod->ntests; i++) {
        if (same_test(&pmod->tests[i], test)) {
            model_test_free(test);
            return 0;
        }
    }
    // The result goes to a local first, because a failed realloc leaves the old array valid and
    // still owned by the model.
    ModelTest *tests = (ModelTest *) realloc(pmod->tests, sizeof *tests * (size_t) (pmod->ntests + 1));
    if (tests == nullptr) {
        model_test_free(test);
        return 0;
    }
    pmod->tests = tests;
    pmod->tests[pmod->ntests++] = *test;   // the record now owns param
    // Only the shell is freed. model_test_free would also release param, which the copied record
    // still points to.
    free(test);
    return 1;
}

void print_model_test(const ModelTest *t, PRN *prn)
{
    if (t == nullptr) return;
    // Titles without %d ignore the extra argument.
    pprintf(prn, test_title(t->type), t->order);
    if (t->param != nullptr && *t->param) pprintf(prn, " (%s)", t->param);
    pputs(prn, " -\n");
    if (const char *h0 = null_hypothesis(t->type)) pprintf(prn, "  Null hypothesis: %s\n", h0);
    pputs(prn, "  Test statistic: ");
    print_statistic(t, prn);
    pputc(prn, '\n');
    if (std::isfinite(t->pvalue)) pprintf(prn, "  with p-value = %g\n", t->pvalue);
    pputc(prn, '\n');
}

void sikvo_model_print_last_test(const MODEL *pmod, PRN *prn)
{
    // New records go to the end of the array, so the last entry is the latest one added.
    if (pmod != nullptr && pmod->ntests > 0) print_model_test(&pmod->tests[pmod->ntests - 1], prn);
}

namespace models {

void attach_test(MODEL *pmod, sikvo_opt opt, int type, int stat, int order, int dfn, int dfd,
                 double value, double pvalue, const char *param)
{
    // Without OPT_S nothing is allocated and the model stays as it was.
    if (!(opt & OPT_S)) return;
    ModelTest *t = model_test_new(type);
    if (t == nullptr) return;
    t->teststat = stat;
    t->order = order;
    t->dfn = dfn;
    t->dfd = dfd;
    t->value = value;
    t->pvalue = pvalue;
    model_test_set_param(t, param);
    maybe_add_test_to_model(pmod, t);
}

} // namespace models
