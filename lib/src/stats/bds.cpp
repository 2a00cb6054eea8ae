// The BDS test of independence (Brock, Dechert, Scheinkman and LeBaron)
// from correlation integrals. All dimensions 1..M are counted over the
// same first n - M + 1 observations, each m-history running forward.
#include <algorithm>
#include <numeric>
#include <string>

#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/describe.h"
#include "sikvo/matrix.h"
#include "sikvo/random.h"
#include "sikvo/stats.h"
#include "stats_internal.h"

using namespace stats_detail;

namespace {

// With the observed statistic counted in, p-values come in steps of 1/1000.
const int BOOT_REPLICATIONS = 999;

// Correlation integrals c[1..M] and the triple-closeness estimate k of
// x at distance eps.
struct Integrals {
    // Indexed by dimension, so c[0] is unused and stays zero.
    std::vector<double> c;
    double k = NADBL;
    int N = 0;
};

// Visits each pair of observations once, grouped by their separation d, so time grows with the
// square of n but memory only with n.
Integrals integrals(const std::vector<double> &x, int M, double eps)
{
    const int n = (int) x.size(), N = n - M + 1;
    std::vector<long long> count(M + 1, 0);
    std::vector<long long> near(N, 0);
    std::vector<int> run(n + 1, 0);
    for (int d = 1; d < N; d++) {
        // run[s]: how many consecutive pairs (s + j, s + d + j) are close
        run[n - d] = 0;
        // Going backwards makes each run one step from the next: closeness 1, 1, 0, 1 gives runs
        // 2, 1, 0, 1. The zero set at n - d ends the runs and clears what the previous d left
        // there.
        for (int s = n - d - 1; s >= 0; s--) {
            run[s] = std::fabs(x[s] - x[s + d]) < eps ? run[s + 1] + 1 : 0;
        }
        // Stops at N rather than n, so every dimension is counted over the same pairs even where
        // short histories would allow more.
        for (int s = 0; s + d < N; s++) {
            // A run of 3 means the histories are close in dimensions 1, 2 and 3, so it raises
            // those three counts. The cap keeps m inside count.
            const int r = std::min(run[s], M);
            for (int m = 1; m <= r; m++) count[m]++;
            if (r > 0) {
                // near holds, for each observation, how many others are close to it; both ends of
                // the pair gain one.
                near[s]++;
                near[s + d]++;
            }
        }
    }
    Integrals I;
    I.N = N;
    const double pairs = 0.5 * N * (N - 1.0);
    I.c.assign(M + 1, 0.0);
    for (int m = 1; m <= M; m++) I.c[m] = count[m] / pairs;
    double triples = 0.0;
    // An observation with b neighbours is the centre of b(b - 1) ordered triples, and the divisor
    // below is the number of ordered triples possible.
    for (long long b : near) triples += (double) b * (b - 1);
    I.k = triples / ((double) N * (N - 1.0) * (N - 2.0));
    return I;
}

// Statistics for dimensions 2..M.
std::vector<double> bds_statistics(const std::vector<double> &x, int M, double eps)
{
    Integrals I = integrals(x, M, eps);
    const double c = I.c[1], k = I.k;
    std::vector<double> w;
    for (int m = 2; m <= M; m++) {
        double sum = 0.0;
        for (int j = 1; j < m; j++) sum += std::pow(k, m - j) * std::pow(c, 2 * j);
        // For m = 2 this reduces to 4(k - c^2)^2: k = 0.3 and c = 0.5 give 0.01. Rounding can make
        // it zero or negative, in which case the statistic is marked missing but still pushed, so
        // w[m - 2] remains dimension m.
        double v = 4.0 * (std::pow(k, m) + 2.0 * sum + (m - 1.0) * (m - 1.0) * std::pow(c, 2 * m) -
                          (double) m * m * k * std::pow(c, 2 * m - 2));
        w.push_back(v > 0.0 ? std::sqrt((double) I.N) * (I.c[m] - std::pow(c, m)) / std::sqrt(v)
                            : NADBL);
    }
    return w;
}

// The distance that makes the first-order correlation integral equal
// to corr1: midway between the neighbouring pairwise distances.
double distance_for_corr1(const std::vector<double> &x, int M, double corr1)
{
    // The same N as in integrals, so the distances ranked here are the pairs that c[1] counts.
    const int N = (int) x.size() - M + 1;
    std::vector<double> d;
    d.reserve((size_t) N * (N - 1) / 2);
    for (int s = 0; s < N; s++) {
        for (int t = s + 1; t < N; t++) d.push_back(std::fabs(x[s] - x[t]));
    }
    std::sort(d.begin(), d.end());
    // With 4560 distances and corr1 = 0.7, j is 3192 and eps falls between the 3192nd and 3193rd
    // smallest. The clamp keeps both neighbours in range and needs at least two distances, which
    // the driver's minimum sample provides.
    size_t j = (size_t) std::lround(corr1 * (double) d.size());
    j = std::clamp<size_t>(j, 1, d.size() - 1);
    return 0.5 * (d[j - 1] + d[j]);
}

// Two-tailed p-values from random reorderings of x.
std::vector<double> boot_pvalues(std::vector<double> x, int M, double eps,
                                 const std::vector<double> &w)
{
    // x is a copy, so the shuffles leave the caller's series in order. eps is not recomputed for
    // them.
    std::vector<int> exceed(w.size(), 0);
    for (int b = 0; b < BOOT_REPLICATIONS; b++) {
        for (size_t i = x.size() - 1; i > 0; i--) {
            std::swap(x[i], x[sikvo_rand_int() % (i + 1)]);
        }
        std::vector<double> wb = bds_statistics(x, M, eps);
        for (size_t i = 0; i < w.size(); i++) exceed[i] += std::fabs(wb[i]) >= std::fabs(w[i]);
    }
    std::vector<double> p;
    // Adding one to both parts counts the observed order as a replication: 24 exceedances give
    // 25/1000 = 0.025, and the result cannot be zero.
    for (int e : exceed) p.push_back((e + 1.0) / (BOOT_REPLICATIONS + 1.0));
    return p;
}

// An absent option or an unreadable value quietly gives dflt; only a value out of range sets err.
// err is never cleared, so the driver can make two calls and test it once.
double option_value(sikvo_opt opts, sikvo_opt opt, double dflt, int *err)
{
    if (!(opts & opt)) return dflt;
    int e = 0;
    double v = get_optval_double(BDS, opt, &e);
    if (e || !ok(v)) return dflt;
    if (!(v > 0.0) || (opt == OPT_C && v >= 1.0)) {
        sikvo_errmsg_sprintf("bds: invalid value %g for --%s", v, opt == OPT_C ? "corr1" : "sdcrit");
        *err = ERR_INVALID_ARG;
    }
    return v;
}

} // namespace

int bds_test_driver(int order, const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    int err = check_list(list, dset, 1);
    if (err) return err;
    const int v = list[1];
    if (order < 2) {
        sikvo_errmsg_set("bds: the maximum embedding dimension must be at least 2");
        return ERR_INVALID_ARG;
    }
    int t1 = 0, t2 = 0;
    err = contiguous_sample(dset, v, &t1, &t2);
    if (err) return err;
    std::vector<double> x(dset->Z[v] + t1, dset->Z[v] + t2 + 1);
    const int n = (int) x.size();
    // Dimension 5 needs 15 histories, hence 19 observations; for dimensions 2 and 3 the floor of
    // 10 histories decides.
    if (n - order + 1 < 3 * order || n - order + 1 < 10) {
        sikvo_errmsg_sprintf("bds: %d observations are too few for dimension %d", n, order);
        return ERR_TOO_FEW_OBS;
    }
    // Missing means that no correlation was asked for. When both options are given, corr1 decides
    // eps and sdcrit is ignored.
    const double corr1 = option_value(opts, OPT_C, NADBL, &err);
    const double sdcrit = option_value(opts, OPT_S, 1.5, &err);
    // Only zero or non-zero matters: the value switches the bootstrap on and does not set the
    // number of replications.
    int boot = 0;
    if (!err && (opts & OPT_B)) {
        int e = 0;
        boot = get_optval_int(BDS, OPT_B, &e);
        if (e) boot = 0;
    }
    if (err) return err;
    const Moments mo = moments(x);
    // A constant series would make eps zero, and the strict comparison in integrals would then
    // find no close pair.
    if (!(mo.sd > 0.0)) {
        sikvo_errmsg_sprintf("bds: %s is constant", dset->varname[v]);
        return ERR_INVALID_ARG;
    }
    const double eps = ok(corr1) ? distance_for_corr1(x, order, corr1) : sdcrit * mo.sd;
    std::vector<double> w = bds_statistics(x, order, eps);
    std::vector<double> p;
    if (boot) {
        p = boot_pvalues(x, order, eps, w);
    } else {
        for (double z : w) p.push_back(normal_pvalue_2(z));
    }
    std::string title = std::string("\nBDS test for ") + dset->varname[v];
    print_sample_line(title.c_str(), t1, t2, dset, prn);
    pprintf(prn, "Distance: %g", eps);
    if (ok(corr1)) pprintf(prn, " (first-order correlation %g)", corr1);
    else pprintf(prn, " (%g standard deviations)", sdcrit);
    pprintf(prn, "\nNull hypothesis: independently and identically distributed\n");
    pprintf(prn, "%s p-values\n\n", boot ? "Bootstrap" : "Asymptotic");
    pprintf(prn, "  %9s %12s %10s\n", "dimension", "statistic", "p-value");
    sikvo_matrix *res = sikvo_matrix_alloc(order - 1, 2);
    for (int m = 2; m <= order; m++) {
        pprintf(prn, "  %9d %12.6g %10.4g\n", m, w[m - 2], p[m - 2]);
        // The printed table doesn't depend on the matrix, so a failed allocation only loses the
        // stored copy.
        if (res != nullptr) {
            sikvo_matrix_set(res, m - 2, 0, w[m - 2]);
            sikvo_matrix_set(res, m - 2, 1, p[m - 2]);
        }
    }
    pputc(prn, '\n');
    sikvo_set_last_result_matrix(res);
    // The largest dimension supplies the last test result.
    sikvo_set_last_test_result(w.back(), p.back());
    return 0;
}
