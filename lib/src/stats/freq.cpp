// Frequency distributions of a series, with a test against the normal
// or the gamma distribution.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include <boost/math/distributions/gamma.hpp>

#include "sikvo/describe.h"
#include "sikvo/stats.h"
#include "stats_internal.h"

using namespace stats_detail;

namespace {

// Chooses between one row per distinct value and binned intervals. The discrete flag wins;
// otherwise every value has to be 0 or 1. An empty vector would pass that test, so get_freq
// rejects empty samples first.
bool is_discrete(const dataset_record *dset, int v, const std::vector<double> &vals)
{
    if (dset->varinfo != nullptr && dset->varinfo[v] != nullptr &&
        (dset->varinfo[v]->flags & VAR_DISCRETE)) {
        return true;
    }
    // a 0/1 dummy is shown value by value too
    return std::all_of(vals.begin(), vals.end(), [](double x) { return x == 0.0 || x == 1.0; });
}

// Returns a zeroed record, or null if any allocation fails. Discrete tables get no endpt array, so
// code that reads endpt must check the discrete field first.
FreqDist *freq_new(int nbins, bool discrete)
{
    FreqDist *fd = (FreqDist *) calloc(1, sizeof(FreqDist));
    if (fd == nullptr) return nullptr;
    fd->numbins = nbins;
    fd->discrete = discrete;
    fd->midpt = (double *) calloc((size_t) nbins, sizeof(double));
    fd->f = (int *) calloc((size_t) nbins, sizeof(int));
    if (!discrete) fd->endpt = (double *) calloc((size_t) nbins + 1, sizeof(double));
    // Marks the test as not computed; print_freq leaves out the test section while this stands.
    fd->test = fd->pval = NADBL;
    // Because calloc zeroed the record, pointers not obtained are null and free_freq can release a
    // partly built one.
    if (!fd->midpt || !fd->f || (!discrete && !fd->endpt)) {
        free_freq(fd);
        return nullptr;
    }
    return fd;
}

// Chi-square goodness of fit of the bin counts to a gamma distribution
// with the sample's mean and variance; bins with expected counts below 1
// are merged with their neighbours.
void gamma_test(FreqDist *fd, const Moments &m)
{
    // A gamma variable is positive, so matching its moments needs a positive mean and variance.
    // Otherwise test and pval keep their unset values.
    if (!(m.mean > 0) || !(m.var > 0)) return;
    // Solves mean = shape * scale and var = shape * scale^2. A mean of 4 and variance of 8 give
    // shape 2 and scale 2.
    double shape = m.mean * m.mean / m.var, scale = m.var / m.mean;
    boost::math::gamma_distribution<double> g(shape, scale);
    double chi = 0, obs = 0, expct = 0;
    int cells = 0;
    for (int i = 0; i < fd->numbins; i++) {
        // The first bin may start below 0, where a gamma has no mass, so its edges are clamped.
        double lo = std::max(0.0, fd->endpt[i]);
        // The last bin runs to infinity and the first takes in everything below it, so the bin
        // probabilities add up to 1 and the expected counts to n.
        double hi = (i == fd->numbins - 1) ? INFINITY : std::max(0.0, fd->endpt[i + 1]);
        double plo = lo > 0 ? boost::math::cdf(g, lo) : 0.0;
        double phi = std::isinf(hi) ? 1.0 : boost::math::cdf(g, hi);
        if (i == 0) plo = 0.0;
        obs += fd->f[i];
        expct += fd->n * (phi - plo);
        // Observed and expected counts build up over successive bins until at least 1 is expected,
        // then close as one cell. The last bin closes whatever is left.
        if (expct >= 1.0 || i == fd->numbins - 1) {
            chi += (obs - expct) * (obs - expct) / expct;
            cells++;
            obs = expct = 0;
        }
    }
    // One degree of freedom goes to the fixed total and two to the estimated shape and scale, so 8
    // cells leave 5. With 3 cells or fewer nothing remains to test.
    if (cells > 3) {
        fd->test = chi;
        fd->pval = chisq_cdf_comp(cells - 3, chi);
    }
}

} // namespace

// Accepts null, and also a discrete table, whose endpt is null.
void free_freq(FreqDist *fd)
{
    if (fd == nullptr) return;
    free(fd->midpt);
    free(fd->endpt);
    free(fd->f);
    free(fd);
}

// Proposes default bins for a series. Each output pointer may be null, and the outputs are written
// only on success.
int freq_setup(int v, const dataset_record *dset, int *pn, double *pxmax, double *pxmin,
               int *nbins, double *binwidth)
{
    int err = check_series(v, dset);
    if (err) return err;
    std::vector<double> x = finite_values(dset->Z[v], dset->t1, dset->t2);
    int n = (int) x.size();
    if (n < 2) {
        sikvo_errmsg_sprintf("Insufficient data to build frequency distribution for %s", dset->varname[v]);
        return ERR_TOO_FEW_OBS;
    }
    auto mm = std::minmax_element(x.begin(), x.end());
    // A constant series has zero range and would give bins of zero width.
    if (!(*mm.second > *mm.first)) {
        sikvo_errmsg_sprintf("%s is constant over the sample", dset->varname[v]);
        return ERR_INVALID_ARG;
    }
    // about sqrt(n) bins, odd, from 5 to 29
    int k = n < 16 ? 5 : n < 50 ? 7 : n > 850 ? 29 : (int) std::sqrt((double) n);
    // For n = 100 the square root 10 becomes 11. The upper limit of 29 holds, since 28 is the
    // largest even root below the cut-off.
    if (k % 2 == 0) k++;
    if (pn) *pn = n;
    if (pxmax) *pxmax = *mm.second;
    if (pxmin) *pxmin = *mm.first;
    if (nbins) *nbins = k;
    // Dividing by k - 1 leaves room for half a bin beyond each extreme, so the outer midpoints
    // fall on the minimum and maximum. A range of 0 to 10 with 11 bins gives width 1.
    if (binwidth) *binwidth = (*mm.second - *mm.first) / (k - 1);
    return 0;
}

// Builds the table and returns it to the caller, who releases it with free_freq; on error it
// returns null. A valid fmin and fwid pair takes precedence over nbins, an nbins of 0 or less
// selects the default count, and discrete series ignore all three.
FreqDist *get_freq(int v, const dataset_record *dset, double fmin, double fwid, int nbins,
                   int nparams, sikvo_opt opts, int *err)
{
    (void) nparams;
    int e = check_series(v, dset);
    FreqDist *fd = nullptr;
    std::vector<double> x;
    if (!e) {
        x = finite_values(dset->Z[v], dset->t1, dset->t2);
        if (x.empty()) {
            sikvo_errmsg_sprintf("%s has no valid observations", dset->varname[v]);
            e = ERR_MISSING;
        }
    }
    bool discrete = !e && is_discrete(dset, v, x);
    if (!e && discrete) {
        // The map merges equal values and keeps them sorted, so rows come out in ascending order.
        std::map<double, int> counts;
        for (double xi : x) counts[xi]++;
        fd = freq_new((int) counts.size(), true);
        int i = 0;
        for (const auto &kv : counts) {
            if (fd == nullptr) break;
            fd->midpt[i] = kv.first;
            fd->f[i++] = kv.second;
        }
    } else if (!e) {
        double xmin = *std::min_element(x.begin(), x.end()), xmax = *std::max_element(x.begin(), x.end());
        int k = 0;
        double w = 0, start = 0;
        if (ok(fmin) && ok(fwid)) {
            if (!(fwid > 0) || fmin > xmin) {
                sikvo_errmsg_set("freq: the first bin must start at or below the minimum, "
                                 "with a positive width");
                e = ERR_INVALID_ARG;
            } else {
                start = fmin;
                w = fwid;
                // The extra bin holds the maximum even when it sits on an edge: fmin 0, width 5
                // and maximum 20 give 5 bins, the last starting at 20.
                k = (int) std::floor((xmax - fmin) / fwid) + 1;
            }
        } else {
            double dmax, dmin;
            int kdef;
            // Called even when nbins is given, because it also rejects constant and too short
            // series.
            e = freq_setup(v, dset, nullptr, &dmax, &dmin, &kdef, &w);
            if (!e && nbins > 1) {
                kdef = nbins;
                w = (xmax - xmin) / (nbins - 1);
            } else if (!e && nbins == 1) {
                sikvo_errmsg_set("freq: at least 2 bins are needed");
                e = ERR_INVALID_ARG;
            }
            k = kdef;
            start = xmin - w / 2;
        }
        // Stops a tiny width from producing a huge table, before anything is allocated.
        if (!e && k > 10000) {
            sikvo_errmsg_set("freq: too many bins");
            e = ERR_INVALID_ARG;
        }
        if (!e) fd = freq_new(k, false);
        for (int i = 0; fd != nullptr && i <= k; i++) fd->endpt[i] = start + i * w;
        for (int i = 0; fd != nullptr && i < k; i++) fd->midpt[i] = start + (i + 0.5) * w;
        for (double xi : x) {
            if (fd == nullptr) break;
            int b = (int) std::floor((xi - start) / w);
            // Bins include their left edge, so a value on a boundary goes to the upper bin. The
            // clamp catches rounding that would push an extreme value outside the array.
            fd->f[std::clamp(b, 0, k - 1)]++;
        }
    }
    if (!e && fd == nullptr) e = ERR_NO_MEMORY;
    if (!e) {
        Moments m = moments(x);
        snprintf(fd->varname, VNAMELEN, "%s", dset->varname[v]);
        fd->n = (int) x.size();
        fd->t1 = dset->t1;
        fd->t2 = dset->t2;
        fd->xbar = m.mean;
        fd->sdx = m.sd;
        // OPT_Z wins if both options are set and also applies to discrete series; the gamma test
        // needs endpt and so skips them.
        if (opts & OPT_Z) {
            fd->dist = D_NORMAL;
            double stat, pv;
            if (doornik_hansen(x.data(), (int) x.size(), &stat, &pv) == 0) {
                fd->test = stat;
                fd->pval = pv;
            }
        } else if ((opts & OPT_O) && !discrete) {
            fd->dist = D_GAMMA;
            gamma_test(fd, m);
        }
        // A normality test that could not be computed does not spoil the table, so the call still
        // ends with a clean error state.
        sikvo_error_clear();
    }
    if (err) *err = e;
    return fd;
}

void print_freq(const FreqDist *fd, int v, const dataset_record *dset, PRN *prn)
{
    if (fd == nullptr) return;
    (void) v;
    if (dset != nullptr) {
        pprintf(prn, "\nFrequency distribution for %s, obs %s-%s\n", fd->varname,
                obs_label(fd->t1, dset).c_str(), obs_label(fd->t2, dset).c_str());
    } else {
        // Observation indices count from 0, so without a dataset to label them they are printed
        // from 1.
        pprintf(prn, "\nFrequency distribution for %s, obs %d-%d\n", fd->varname, fd->t1 + 1,
                fd->t2 + 1);
    }
    if (!fd->discrete) {
        pprintf(prn, "number of bins = %d, mean = %g, sd = %g\n\n", fd->numbins, fd->xbar, fd->sdx);
        pputs(prn, "       interval          midpt   frequency    rel.     cum.\n\n");
    } else {
        pputs(prn, "\n          frequency    rel.     cum.\n\n");
    }
    int cum = 0;
    for (int i = 0; i < fd->numbins; i++) {
        cum += fd->f[i];
        if (fd->discrete) {
            pprintf(prn, "%10g ", fd->midpt[i]);
        } else {
            char lo[32], hi[32];
            // The outer bins are printed open-ended: "<" with the first bin's upper edge and ">="
            // with the last bin's lower edge. That matches bins closed on the left.
            snprintf(lo, sizeof lo, i == 0 ? "< %.4g" : "%.4g", i == 0 ? fd->endpt[1] : fd->endpt[i]);
            snprintf(hi, sizeof hi, i == fd->numbins - 1 ? ">= %.4g" : "- %.4g",
                     i == fd->numbins - 1 ? fd->endpt[i] : fd->endpt[i + 1]);
            if (i == 0) pprintf(prn, "%20s ", lo);
            else if (i == fd->numbins - 1) pprintf(prn, "%20s ", hi);
            else pprintf(prn, "%9s %10s ", lo, hi);
            pprintf(prn, "%9.4g ", fd->midpt[i]);
        }
        // Percentages are relative to the valid observations: 3 out of 12 prints as 25%. The
        // cast-free form works because 100.0 makes the arithmetic double.
        pprintf(prn, "%8d %8.2f%% %7.2f%%\n", fd->f[i], 100.0 * fd->f[i] / fd->n, 100.0 * cum / fd->n);
    }
    if (fd->dist == D_NORMAL && ok(fd->test)) {
        pputs(prn, "\nTest for null hypothesis of normal distribution:\n");
        pprintf(prn, "Chi-square(2) = %.3f with p-value %.5f\n", fd->test, fd->pval);
    } else if (fd->dist == D_GAMMA && ok(fd->test)) {
        pputs(prn, "\nTest for null hypothesis of gamma distribution:\n");
        pprintf(prn, "Chi-square goodness of fit = %.3f with p-value %.5f\n", fd->test, fd->pval);
    }
}
