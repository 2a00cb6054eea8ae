// Holders and builders of the small datasets the core's tests work on.
#ifndef TESTS_DATASET_HOLDER_H
#define TESTS_DATASET_HOLDER_H

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sikvo/libsikvo.h"

struct DsetFree {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};
using Dset = std::unique_ptr<dataset_record, DsetFree>;

// n observations of x1..xk with x_i[t] = step * i + t, so that a value
// tells the series and the observation it came from.
inline Dset numbered_series(int n, int k, double step)
{
    Dset d(create_new_dataset(k + 1, n, 0));
    for (int i = 1; i <= k; i++) {
        snprintf(d->varname[i], VNAMELEN, "x%d", i);
        for (int t = 0; t < n; t++) d->Z[i][t] = step * i + t;
    }
    return d;
}

// n observations of the named series, filled with the given values.
inline Dset make_data(int n, const std::vector<std::pair<std::string, std::vector<double>>> &cols)
{
    Dset d(create_new_dataset((int) cols.size() + 1, n, 0));
    for (size_t i = 0; i < cols.size(); i++) {
        snprintf(d->varname[i + 1], VNAMELEN, "%s", cols[i].first.c_str());
        for (int t = 0; t < n; t++) d->Z[i + 1][t] = cols[i].second[(size_t) t];
    }
    return d;
}

inline std::vector<double> series_values(const dataset_record *d, int v)
{
    return std::vector<double>(d->Z[v], d->Z[v] + d->n);
}

#endif
