// Two-sample tests of two series: equality of means (pooled or Welch)
// and equality of variances (F ratio).
#include <algorithm>

#include "sikvo/describe.h"
#include "sikvo/stats.h"
#include "stats_internal.h"

using namespace stats_detail;

namespace {

// The valid values of both series of a two-member list over the sample.
struct TwoSamples {
    int v[2] = {0, 0};
    Moments m[2];
};

// Missing values are dropped from each series separately, so the two counts may differ and rows
// are not paired. The contents of s are complete only when 0 is returned.
int two_samples(const int *list, const dataset_record *dset, const char *what, TwoSamples *s)
{
    int err = check_list(list, dset, 2);
    if (!err && list[0] != 2) {
        sikvo_errmsg_sprintf("%s: give exactly two series", what);
        err = ERR_ARG_COUNT;
    }
    for (int i = 0; i < 2 && !err; i++) {
        s->v[i] = list[i + 1];
        s->m[i] = moments(finite_values(dset->Z[s->v[i]], dset->t1, dset->t2));
        // A sample variance needs two values. This also ensures that the degrees of freedom
        // computed by both tests are positive.
        if (s->m[i].n < 2) {
            sikvo_errmsg_sprintf("%s: %s has fewer than two valid observations", what,
                                 dset->varname[s->v[i]]);
            err = ERR_TOO_FEW_OBS;
        }
    }
    return err;
}

void print_samples(const TwoSamples &s, const dataset_record *dset, PRN *prn)
{
    for (int i = 0; i < 2; i++) {
        pprintf(prn, "   %s: n = %d, mean = %g, s.d. = %g\n", dset->varname[s.v[i]], s.m[i].n,
                s.m[i].mean, s.m[i].sd);
    }
    pputc(prn, '\n');
}

} // namespace

int means_test(const int *list, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    TwoSamples s;
    int err = two_samples(list, dset, "meantest", &s);
    if (err) return err;
    const int n1 = s.m[0].n, n2 = s.m[1].n;
    const double v1 = s.m[0].var, v2 = s.m[1].var;
    // OPT_O drops the assumption of equal variances, which changes both the standard error and the
    // degrees of freedom.
    const bool unequal = (opt & OPT_O) != 0;
    int df;
    double se;
    if (unequal) {
        se = std::sqrt(v1 / n1 + v2 / n2);
        df = satterthwaite_df(v1, n1, v2, n2);
    } else {
        df = n1 + n2 - 2;
        // Each variance is weighted by its degrees of freedom. With n1 = 10, n2 = 6 and variances
        // 4 and 2, this is (36 + 10) / 14, about 3.29.
        double pooled = ((n1 - 1) * v1 + (n2 - 1) * v2) / df;
        se = std::sqrt(pooled / n1 + pooled / n2);
    }
    // Must come before the division by se. It is zero when neither series varies, and the negated
    // form also stops a value that is not a number.
    if (!(se > 0.0)) {
        sikvo_errmsg_set("meantest: both series are constant, so there is nothing to test");
        return ERR_INVALID_ARG;
    }
    const double diff = s.m[0].mean - s.m[1].mean, t = diff / se;
    const double pv = student_pvalue_2(df, t);
    pprintf(prn, "\nEquality of means test (%s)\n\n",
            unequal ? "not assuming equal variances" : "assuming equal variances");
    print_samples(s, dset, prn);
    pprintf(prn, "   Difference of means = %g\n", diff);
    pprintf(prn, "   Standard error of the difference = %g\n", se);
    pprintf(prn, "   Test statistic: t(%d) = %g\n", df, t);
    // The t distribution is symmetric, so the one-tailed value is half the other.
    pprintf(prn, "   Two-tailed p-value = %g\n   (one-tailed = %g)\n\n", pv, pv / 2);
    sikvo_set_last_test_result(t, pv);
    return 0;
}

int vars_test(const int *list, const dataset_record *dset, sikvo_opt, PRN *prn)
{
    TwoSamples s;
    int err = two_samples(list, dset, "vartest", &s);
    if (err) return err;
    const double v1 = s.m[0].var, v2 = s.m[1].var;
    // Only the second variance is a divisor. A constant first series is let through and gives F =
    // 0.
    if (!(v2 > 0.0)) {
        sikvo_errmsg_sprintf("vartest: %s has zero variance", dset->varname[s.v[1]]);
        return ERR_INVALID_ARG;
    }
    const int dfn = s.m[0].n - 1, dfd = s.m[1].n - 1;
    const double F = v1 / v2;
    // F is not symmetric, so both tails are computed and the smaller is doubled. Swapping the two
    // series inverts F and swaps the tails, which leaves the p-value unchanged.
    const double tail = std::min(snedecor_cdf_comp(dfn, dfd, F), snedecor_cdf(dfn, dfd, F));
    // The cap guards against rounding when F is near the median and each tail is about one half.
    const double pv = std::min(1.0, 2.0 * tail);
    pputs(prn, "\nEquality of variances test\n\n");
    print_samples(s, dset, prn);
    pprintf(prn, "   Ratio of sample variances = %g\n", F);
    pprintf(prn, "   Test statistic: F(%d, %d) = %g\n", dfn, dfd, F);
    pprintf(prn, "   Two-tailed p-value = %g\n   (one-tailed = %g)\n\n", pv, pv / 2);
    sikvo_set_last_test_result(F, pv);
    return 0;
}
