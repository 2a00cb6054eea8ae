// Nonparametric tests: sign, Wilcoxon rank-sum and signed-rank, runs,
// and the rank correlations of Kendall and Spearman. Large-sample tests
// use the normal approximation with the usual corrections for ties.
#include <algorithm>

#include "sikvo/describe.h"
#include "sikvo/stats.h"
#include "stats_internal.h"

using namespace stats_detail;

namespace {

// Compares or correlates two series by signs and ranks, and tests one series for randomness
// through its runs. diff_test picks one of three difference tests by option; kendall_tau and
// spearman_rho share rank_corr_pairs for checking and pairing. The paired tests work on vectors
// that stay parallel, so index i means the same observation in each. The public entry points clear
// the last test result before checking their input, so one that stops early leaves no result from
// an earlier test.
struct Pairs {
    std::vector<double> x, y;
    std::vector<int> t;
};

// Observations of the sample where both series have values.
Pairs complete_pairs(const dataset_record *dset, int vx, int vy)
{
    Pairs p;
    for (int t = dset->t1; t <= dset->t2; t++) {
        double a = dset->Z[vx][t], b = dset->Z[vy][t];
        if (ok(a) && ok(b)) {
            p.x.push_back(a);
            p.y.push_back(b);
            // The observation number is kept because dropped rows break the link between position
            // and date, which the detailed listing needs for its labels.
            p.t.push_back(t);
        }
    }
    return p;
}

int too_few(int n, int need, const char *what)
{
    if (n >= need) return 0;
    sikvo_errmsg_sprintf("%s: at least %d usable observations are needed (%d here)", what, need, n);
    return ERR_TOO_FEW_OBS;
}

// Besides printing, this stores z as the last test result; a caller that wants another statistic
// stored must set it afterwards.
void print_z_test(double z, PRN *prn)
{
    double pv = normal_pvalue_2(z);
    sikvo_set_last_test_result(z, pv);
    pprintf(prn, "  z-score = %g, with two-tailed p-value %g\n", z, pv);
}

int sign_test(const dataset_record *dset, int vx, int vy, PRN *prn)
{
    Pairs p = complete_pairs(dset, vx, vy);
    int n = 0, w = 0;
    for (size_t i = 0; i < p.x.size(); i++) {
        // Ties count towards neither side, so n is the number of differing pairs and n - w the
        // number where y is larger.
        if (p.x[i] != p.y[i]) n++;
        if (p.x[i] > p.y[i]) w++;
    }
    int err = too_few(n, 1, "Sign test");
    if (err) return err;
    // With probability one half the binomial is symmetric, so the call with n - w covers the
    // opposite tail.
    double q = std::min(binomial_pvalue(0.5, n, w), binomial_pvalue(0.5, n, n - w));
    // Both tails include the observed count, so doubling can pass 1: for n = 2 and w = 1 each tail
    // is 0.75.
    double pv = std::min(1.0, 2.0 * q);
    pprintf(prn, "\nTest for difference between %s and %s\n", dset->varname[vx], dset->varname[vy]);
    pputs(prn, "Sign test\n\n");
    pprintf(prn, "Number of differences: n = %d\n", n);
    pprintf(prn, "Number of cases with %s > %s: w = %d (%.2f%%)\n", dset->varname[vx],
            dset->varname[vy], w, 100.0 * w / n);
    pprintf(prn, "Under the null hypothesis of no difference, W follows B(%d, %.1f)\n", n, 0.5);
    pprintf(prn, "Prob(W %s %d) = %g\n", w > n - w ? ">=" : "<=", w, q);
    pprintf(prn, "Two-tailed p-value = %g\n", pv);
    sikvo_set_last_test_result(w, pv);
    return 0;
}

// Treats the series as independent samples: missing values are dropped from each separately and
// the lengths may differ.
int rank_sum_test(const dataset_record *dset, int vx, int vy, sikvo_opt opts, PRN *prn)
{
    std::vector<double> a = finite_values(dset->Z[vx], dset->t1, dset->t2);
    std::vector<double> b = finite_values(dset->Z[vy], dset->t1, dset->t2);
    int err = too_few((int) std::min(a.size(), b.size()), 1, "Wilcoxon rank-sum test");
    if (err) return err;
    // The first series must go in first, since the ranks are then summed over the leading n1
    // positions and the listing tells the series apart by index.
    std::vector<double> all(a);
    all.insert(all.end(), b.begin(), b.end());
    double tiesum = 0;
    std::vector<double> r = ranks(all, &tiesum);
    double n1 = (double) a.size(), n2 = (double) b.size(), N = n1 + n2;
    double w = 0;
    for (size_t i = 0; i < a.size(); i++) w += r[i];
    // The expected rank sum if both samples come from one distribution: for n1 = 3 and n2 = 4 it
    // is 3 * 8 / 2 = 12.
    double mean = n1 * (N + 1) / 2.0;
    // Ties lower the variance. If all N values are equal, the tie term reaches N + 1 and the
    // variance becomes zero, which is the case caught further down.
    double var = n1 * n2 / 12.0 * ((N + 1) - tiesum / (N * (N - 1)));
    pprintf(prn, "\nTest for difference between %s and %s\n", dset->varname[vx], dset->varname[vy]);
    pputs(prn, "Wilcoxon Rank-Sum Test\n\n");
    pputs(prn, "Null hypothesis: the two distributions are the same\n");
    if (opts & OPT_V) {
        pputs(prn, "\n     rank  value  series\n");
        // Indices are sorted in place of the values, so that r and all keep their matching order.
        std::vector<int> idx(all.size());
        for (size_t i = 0; i < idx.size(); i++) idx[i] = (int) i;
        std::sort(idx.begin(), idx.end(), [&](int i, int j) { return all[i] < all[j]; });
        for (int i : idx) {
            pprintf(prn, "%9g %10g  %s\n", r[i], all[i], dset->varname[i < (int) n1 ? vx : vy]);
        }
    }
    pprintf(prn, "\n  n1 = %d, n2 = %d\n", (int) n1, (int) n2);
    pprintf(prn, "  w (sum of ranks, sample 1) = %g\n", w);
    if (!(var > 0)) {
        pputs(prn, "  all values are equal: the test is not defined\n");
        return 0;
    }
    print_z_test((w - mean) / std::sqrt(var), prn);
    return 0;
}

int signed_rank_test(const dataset_record *dset, int vx, int vy, sikvo_opt opts, PRN *prn)
{
    Pairs p = complete_pairs(dset, vx, vy);
    std::vector<double> d, ad;
    for (size_t i = 0; i < p.x.size(); i++) {
        double di = p.x[i] - p.y[i];
        // Zero differences are dropped before ranking and do not count in n. d keeps the signs
        // while ad, in the same order, supplies the sizes to rank.
        if (di != 0.0) { d.push_back(di); ad.push_back(std::fabs(di)); }
    }
    int err = too_few((int) d.size(), 1, "Wilcoxon signed-rank test");
    if (err) return err;
    double tiesum = 0;
    std::vector<double> r = ranks(ad, &tiesum);
    double n = (double) d.size(), wplus = 0;
    for (size_t i = 0; i < d.size(); i++) if (d[i] > 0) wplus += r[i];
    // Under the null each rank is equally likely to be positive or negative, so W averages half of
    // the total n(n + 1)/2. For n = 5 the mean is 7.5 and the variance without ties 13.75.
    double mean = n * (n + 1) / 4.0;
    double var = n * (n + 1) * (2 * n + 1) / 24.0 - tiesum / 48.0;
    pprintf(prn, "\nTest for difference between %s and %s\n", dset->varname[vx], dset->varname[vy]);
    pputs(prn, "Wilcoxon Signed-Rank Test\n\n");
    pputs(prn, "Null hypothesis: the median of the difference is zero\n");
    if (opts & OPT_V) {
        pputs(prn, "\n  difference  rank  signed rank\n");
        for (size_t i = 0; i < d.size(); i++) {
            pprintf(prn, "%12g %5g %12g\n", d[i], r[i], d[i] > 0 ? r[i] : -r[i]);
        }
    }
    pprintf(prn, "\n  number of non-zero differences: n = %d\n", (int) n);
    pprintf(prn, "  sum of ranks of positive differences: W = %g\n", wplus);
    if (!(var > 0)) return 0;
    print_z_test((wplus - mean) / std::sqrt(var), prn);
    return 0;
}

int check_two_series(const int *list, const dataset_record *dset)
{
    int err = check_list(list, dset, 2);
    if (!err && list[0] != 2) {
        sikvo_errmsg_set("This test needs exactly two series");
        err = ERR_ARG_COUNT;
    }
    return err;
}

} // namespace

int diff_test(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    sikvo_set_last_test_result(NADBL, NADBL);
    int err = check_two_series(list, dset);
    if (err) return err;
    // OPT_R is tested first and so wins over OPT_I; with neither, the sign test runs.
    if (opts & OPT_R) return rank_sum_test(dset, list[1], list[2], opts, prn);
    if (opts & OPT_I) return signed_rank_test(dset, list[1], list[2], opts, prn);
    return sign_test(dset, list[1], list[2], prn);
}

int runs_test(int v, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    sikvo_set_last_test_result(NADBL, NADBL);
    int err = check_series(v, dset);
    if (err) return err;
    const double *x = dset->Z[v];
    std::vector<int> sign;
    for (int t = dset->t1; t <= dset->t2; t++) {
        double val = x[t];
        // The first observation of the sample has no difference, even if the dataset holds an
        // earlier row.
        if (opts & OPT_D) val = (t > dset->t1) ? x[t] - x[t - 1] : NADBL;
        // Zeros and missing values are skipped, so the signs on either side of them become
        // neighbours: plus, zero, plus is one run.
        if (ok(val) && val != 0.0) sign.push_back(val > 0 ? 1 : -1);
    }
    err = too_few((int) sign.size(), 2, "Runs test");
    if (err) return err;
    // A non-empty sequence has one run to begin with, and each change of sign adds another. For +
    // + - + this gives 3 runs and 3 positives.
    int runs = 1, npos = sign[0] > 0;
    for (size_t i = 1; i < sign.size(); i++) {
        if (sign[i] != sign[i - 1]) runs++;
        if (sign[i] > 0) npos++;
    }
    double n = (double) sign.size(), n1 = npos, n2 = n - npos, mean, var;
    if (opts & OPT_E) {
        // With OPT_E both signs are taken to have probability one half, so the moments depend on n
        // alone: n = 10 gives mean 5.5 and variance 2.25.
        mean = (n + 1) / 2.0;
        var = (n - 1) / 4.0;
    } else {
        // Otherwise the moments are conditional on the observed counts of each sign. Five of each
        // give mean 6 and variance 50 * 40 / 900, about 2.22.
        mean = 1.0 + 2.0 * n1 * n2 / n;
        var = 2.0 * n1 * n2 * (2.0 * n1 * n2 - n) / (n * n * (n - 1));
    }
    pprintf(prn, "\nRuns test (%s%s)\n\n", (opts & OPT_D) ? "first difference of " : "level of ",
            dset->varname[v]);
    pprintf(prn, "Number of runs (R) in the variable '%s' = %d\n", dset->varname[v], runs);
    if (!(var > 0)) {
        pputs(prn, "All values have the same sign: the test is not defined\n");
        return 0;
    }
    pprintf(prn, "Under the null hypothesis of independence%s, R follows N(%g, %g)\n",
            (opts & OPT_E) ? " and equal probability of positive and negative values" : "",
            mean, std::sqrt(var));
    print_z_test((runs - mean) / std::sqrt(var), prn);
    return 0;
}

namespace {

// Sum over groups of tied values of f(group size).
template <class F>
double tie_sum(std::vector<double> v, F f)
{
    // v is passed by value, so sorting it leaves the caller's pairs in their order.
    std::sort(v.begin(), v.end());
    double s = 0;
    for (size_t i = 0; i < v.size();) {
        size_t j = i;
        while (j + 1 < v.size() && v[j + 1] == v[i]) j++;
        // An untied value is a group of one, for which the functions passed in this code return 0.
        // With t(t - 1)/2, the values 2, 2, 5, 5, 5 give 1 + 3 = 4.
        s += f((double) (j - i + 1));
        i = j + 1;
    }
    return s;
}

// rx and ry must be in the order of the pairs in p, not sorted.
void print_rank_details(const Pairs &p, const std::vector<double> &rx, const std::vector<double> &ry,
                        const dataset_record *dset, int vx, int vy, PRN *prn)
{
    pprintf(prn, "\n%10s %10s %10s %10s %10s\n", "obs", dset->varname[vx], "rank",
            dset->varname[vy], "rank");
    for (size_t i = 0; i < p.x.size(); i++) {
        pprintf(prn, "%10s %10g %10g %10g %10g\n", obs_label(p.t[i], dset).c_str(), p.x[i], rx[i],
                p.y[i], ry[i]);
    }
}

// The complete pairs of a rank correlation's two series.
int rank_corr_pairs(const int *list, const dataset_record *dset, const char *what, Pairs *p)
{
    sikvo_set_last_test_result(NADBL, NADBL);
    int err = check_two_series(list, dset);
    if (err) return err;
    *p = complete_pairs(dset, list[1], list[2]);
    // Three pairs are the least that work: Kendall's variance divides by n - 2, and Spearman's t
    // has n - 2 degrees of freedom.
    return too_few((int) p->x.size(), 3, what);
}

} // namespace

int kendall_tau(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    Pairs p;
    int err = rank_corr_pairs(list, dset, "Kendall's tau", &p);
    if (err) return err;
    int n = (int) p.x.size();
    double S = 0;
    for (int i = 0; i < n; i++) {
        for (int j = i + 1; j < n; j++) {
            // The product is positive when the pair is ordered the same way in both series,
            // negative when it is reversed and zero when either is tied, so S is concordant less
            // discordant pairs. The double loop makes the cost grow with the square of n.
            double s = (p.x[i] - p.x[j]) * (p.y[i] - p.y[j]);
            S += (s > 0) - (s < 0);
        }
    }
    double n0 = n * (n - 1) / 2.0;
    double tx = tie_sum(p.x, [](double t) { return t * (t - 1) / 2; });
    double ty = tie_sum(p.y, [](double t) { return t * (t - 1) / 2; });
    // tx and ty count the pairs tied in each series; taking them out lets tau reach 1 in size
    // despite ties. A constant series makes den zero, and tau is then NADBL.
    double den = std::sqrt((n0 - tx) * (n0 - ty));
    double tau = den > 0 ? S / den : NADBL;
    // variance of S with ties in either ranking
    double v0 = n * (n - 1.0) * (2.0 * n + 5);
    double vt = tie_sum(p.x, [](double t) { return t * (t - 1) * (2 * t + 5); });
    double vu = tie_sum(p.y, [](double t) { return t * (t - 1) * (2 * t + 5); });
    double t2 = tie_sum(p.x, [](double t) { return t * (t - 1) * (t - 2); });
    double u2 = tie_sum(p.y, [](double t) { return t * (t - 1) * (t - 2); });
    double t1 = tie_sum(p.x, [](double t) { return t * (t - 1); });
    double u1 = tie_sum(p.y, [](double t) { return t * (t - 1); });
    // Without ties only the first term remains: n = 4 gives 156 / 18, about 8.67.
    double var = (v0 - vt - vu) / 18.0 + t2 * u2 / (9.0 * n * (n - 1.0) * (n - 2.0)) +
                 t1 * u1 / (2.0 * n * (n - 1.0));
    if (opts & OPT_V) print_rank_details(p, ranks(p.x), ranks(p.y), dset, list[1], list[2], prn);
    pprintf(prn, "\nFor the variables '%s' and '%s'\n", dset->varname[list[1]], dset->varname[list[2]]);
    pprintf(prn, "Kendall's tau = %.8f\n", tau);
    if (var > 0 && ok(tau)) {
        pputs(prn, "Under the null hypothesis of no correlation:\n");
        double z = S / std::sqrt(var);
        print_z_test(z, prn);
        // Must follow print_z_test, which has just stored z, so that tau is what remains as the
        // statistic.
        sikvo_set_last_test_result(tau, normal_pvalue_2(z));
    }
    return 0;
}

int spearman_rho(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    Pairs p;
    int err = rank_corr_pairs(list, dset, "Spearman's rho", &p);
    if (err) return err;
    int n = (int) p.x.size();
    // Correlating the ranks directly, rather than using the shortcut with squared rank
    // differences, keeps the result right when there are ties.
    std::vector<double> rx = ranks(p.x), ry = ranks(p.y);
    Moments mx = moments(rx), my = moments(ry);
    double sxy = 0;
    for (int i = 0; i < n; i++) sxy += (rx[i] - mx.mean) * (ry[i] - my.mean);
    // If either series is constant its ranks do not vary, and rho is set to NADBL instead of
    // dividing by zero.
    double rho = (mx.var > 0 && my.var > 0) ? sxy / ((n - 1) * mx.sd * my.sd) : NADBL;
    if (opts & OPT_V) print_rank_details(p, rx, ry, dset, list[1], list[2], prn);
    pprintf(prn, "\nFor the variables '%s' and '%s'\n", dset->varname[list[1]], dset->varname[list[2]]);
    pprintf(prn, "Spearman's rank correlation coefficient (rho) = %.8f\n", rho);
    // A perfect correlation is left out because 1 - rho * rho would be a zero divisor.
    if (ok(rho) && std::fabs(rho) < 1.0) {
        // With n = 10 and rho = 0.6 this is 0.6 * sqrt(8 / 0.64), about 2.12 on 8 degrees of
        // freedom.
        double t = rho * std::sqrt((n - 2) / (1 - rho * rho));
        sikvo_set_last_test_result(rho, student_pvalue_2(n - 2, t));
        pputs(prn, "Under the null hypothesis of no correlation:\n");
        pprintf(prn, "  t(%d) = %g, with two-tailed p-value %g\n", n - 2, t, student_pvalue_2(n - 2, t));
    }
    return 0;
}
