// Helpers shared by the statistics modules of the core.
#ifndef SIKVO_STATS_INTERNAL_H
#define SIKVO_STATS_INTERNAL_H

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sikvo/dataset.h"
#include "sikvo/print.h"

namespace stats_detail {

const double NADBL = std::numeric_limits<double>::quiet_NaN();

inline bool ok(double x) { return std::isfinite(x); }

// Checks that dset has data and that every member of list is a series
// of it (the constant excluded unless allow_const) that holds numbers;
// sets the message.
int check_list(const int *list, const dataset_record *dset, int min_len, bool allow_const = false);
// Checks one series number as check_list does.
int check_series(int v, const dataset_record *dset);
// The same, string-valued series allowed (cross tables count their
// values, whatever the codes stand for).
int check_list_any(const int *list, const dataset_record *dset, int min_len, bool allow_const = false);
int check_series_any(int v, const dataset_record *dset);

// The sample of series v from its first to its last valid value within
// the dataset's t1..t2; a missing value inside is an error.
int contiguous_sample(const dataset_record *dset, int v, int *pt1, int *pt2);

// The finite values of x over t1..t2, in order.
std::vector<double> finite_values(const double *x, int t1, int t2);

// Label of observation t: its marker, else its 1-based number.
std::string obs_label(int t, const dataset_record *dset);
// "using the observations A - B" with the sample's labels.
void print_sample_line(const char *what, int t1, int t2, const dataset_record *dset, PRN *prn);

// Quantile of sorted values, position p (n + 1) with linear
// interpolation, clamped to the ends.
double quantile_sorted(const std::vector<double> &sorted, double p);

// Mean and sums of powers of deviations.
struct Moments {
    int n = 0;
    double mean = NADBL, var = NADBL, sd = NADBL, skew = NADBL, xkurt = NADBL;
};
Moments moments(const std::vector<double> &x);

// Mid-ranks (1-based) of x; ties share their average rank. Also gives
// the tie correction sum of (t^3 - t) over groups of ties.
std::vector<double> ranks(const std::vector<double> &x, double *tiesum = nullptr);

// A number in a column: %#.*g with digits significant digits, "NA" for
// a missing value, right-aligned in width.
std::string fmt_num(double x, int digits, int width);

// Least squares by QR. X is n x k, column-major.
struct OLSResult {
    int n = 0, k = 0;
    std::vector<double> b, se, uhat;
    double ssr = NADBL, s2 = NADBL;
    int err = 0;
};
OLSResult ols(const std::vector<double> &y, const std::vector<double> &X, int n, int k);

} // namespace stats_detail

#endif
