// Value labels of numeric series: what the codes of a coded variable
// (0/1 dummies, answer scales) stand for, while the codes stay the data.
#include <cmath>
#include <algorithm>
#include <string>
#include <vector>

#include "data_internal.h"

struct series_vlabels_ {
    // (code, label) in increasing order of the codes; readers give them in
    // that order, so a file's thousands of labels go in at the end.
    std::vector<std::pair<double, std::string>> pairs;

    // The position of code, or of the first larger one.
    size_t slot(double code) const
    {
        auto it = std::lower_bound(pairs.begin(), pairs.end(), code,
                                   [](const auto &p, double c) { return p.first < c; });
        return (size_t) (it - pairs.begin());
    }

    bool holds(size_t k, double code) const { return k < pairs.size() && pairs[k].first == code; }
};

using sikvo_data::valid_series;

series_vlabels *series_vlabels_new(void)
{
    return new (std::nothrow) series_vlabels_();
}

void series_vlabels_destroy(series_vlabels *vl)
{
    delete vl;
}

series_vlabels *series_vlabels_copy(const series_vlabels *vl)
{
    if (vl == nullptr) return nullptr;
    series_vlabels *cp = series_vlabels_new();
    if (cp == nullptr) return nullptr;
    cp->pairs = vl->pairs;
    return cp;
}

int series_vlabels_set(series_vlabels *vl, double code, const char *label)
{
    if (vl == nullptr || !std::isfinite(code) || label == nullptr || *label == '\0') {
        return ERR_INVALID_ARG;
    }
    // -0 and 0 are one value of the data, so one label
    if (code == 0) code = 0.0;
    size_t k = vl->slot(code);
    if (vl->holds(k, code)) vl->pairs[k].second = label;
    else vl->pairs.emplace(vl->pairs.begin() + (long) k, code, label);
    return 0;
}

const char *series_vlabels_get(const series_vlabels *vl, double code)
{
    if (vl == nullptr || !std::isfinite(code)) return nullptr;
    if (code == 0) code = 0.0;
    size_t k = vl->slot(code);
    return vl->holds(k, code) ? vl->pairs[k].second.c_str() : nullptr;
}

int series_vlabels_count(const series_vlabels *vl)
{
    return vl == nullptr ? 0 : (int) vl->pairs.size();
}

double series_vlabels_code(const series_vlabels *vl, int k)
{
    if (vl == nullptr || k < 0 || k >= (int) vl->pairs.size()) return NAN;
    return vl->pairs[(size_t) k].first;
}

const char *series_vlabels_label(const series_vlabels *vl, int k)
{
    if (vl == nullptr || k < 0 || k >= (int) vl->pairs.size()) return nullptr;
    return vl->pairs[(size_t) k].second.c_str();
}

const series_vlabels *series_get_value_labels(const dataset_record *dset, int i)
{
    if (!valid_series(dset, i)) return nullptr;
    const series_vlabels *vl = dset->varinfo[i]->vl;
    return series_vlabels_count(vl) > 0 ? vl : nullptr;
}

int series_set_value_labels(dataset_record *dset, int i, series_vlabels *vl)
{
    if (!valid_series(dset, i) || i == 0) {
        series_vlabels_destroy(vl);
        return ERR_INVALID_ARG;
    }
    var_info *vi = dset->varinfo[i];
    series_vlabels_destroy(vi->vl);
    vi->vl = series_vlabels_count(vl) > 0 ? vl : nullptr;
    if (vi->vl == nullptr) series_vlabels_destroy(vl);
    return 0;
}

const char *series_value_label(const dataset_record *dset, int i, double x)
{
    return series_vlabels_get(series_get_value_labels(dset, i), x);
}

int dataset_has_value_labels(const dataset_record *dset)
{
    for (int i = 1; dset != nullptr && i < dset->v; i++) {
        if (series_get_value_labels(dset, i) != nullptr) return 1;
    }
    return 0;
}
