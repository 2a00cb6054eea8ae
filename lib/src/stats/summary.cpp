// Means and variances over a sample, and the summary-statistics record.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>

#include "sikvo/describe.h"
#include "sikvo/cmd.h"
#include "sikvo/strutils.h"
#include "stats_internal.h"

using namespace stats_detail;

// Computes descriptive statistics over a sample, optionally restricted by a condition on a second
// series or split by the values of a factor, and prints them as tables. The mean, variance and
// deviation functions filter values and pass them to moments. For full tables, get_summary
// validates the list, allocates a record and fills one row per series; the print functions then
// read it, and the caller releases it with free_summary. The split version repeats that cycle on a
// masked copy of the dataset for each factor value.
int eval_ytest(double y, int op, double val)
{
    switch (op) {
    case 21: return y != val;
    case 22: return y >= val;
    case 23: return y <= val;
    case 60: return y < val;
    case 61: return y == val;
    case 62: return y > val;
    // An unknown op fails the test for each observation, so a restricted statistic then sees no
    // values and comes out as NaN.
    default: return 0;
    }
}

namespace {

std::vector<double> restricted_values(int t1, int t2, const double *x, const double *y, int op,
                                      double val)
{
    std::vector<double> v;
    if (x == nullptr) return v;
    for (int t = t1; t <= t2; t++) {
        // A missing y drops the observation whatever op is. With x = 1, 2, 3 and y = 0, 1, 1, op
        // 61 and val 1 keep 2 and 3, for a mean of 2.5 and a variance of 0.5.
        if (ok(x[t]) && (y == nullptr || (ok(y[t]) && eval_ytest(y[t], op, val)))) {
            v.push_back(x[t]);
        }
    }
    return v;
}

} // namespace

double sikvo_restricted_mean(int t1, int t2, const double *x, const double *y, int op, double val)
{
    return moments(restricted_values(t1, t2, x, y, op, val)).mean;
}

double sikvo_restricted_variance(int t1, int t2, const double *x, const double *y, int op, double val)
{
    return moments(restricted_values(t1, t2, x, y, op, val)).var;
}

double sikvo_restricted_stddev(int t1, int t2, const double *x, const double *y, int op, double val)
{
    return moments(restricted_values(t1, t2, x, y, op, val)).sd;
}

double sikvo_mean(int t1, int t2, const double *x)
{
    // A null y switches the condition off, so the op and val passed here are not looked at.
    return sikvo_restricted_mean(t1, t2, x, nullptr, 0, 0);
}

double sikvo_variance(int t1, int t2, const double *x)
{
    return sikvo_restricted_variance(t1, t2, x, nullptr, 0, 0);
}

double sikvo_stddev(int t1, int t2, const double *x)
{
    return sikvo_restricted_stddev(t1, t2, x, nullptr, 0, 0);
}

namespace {

// The per-series value arrays of a record, for allocating and freeing.
std::array<double **, 11> summary_columns(Summary *s)
{
    return {&s->mean, &s->median, &s->sd, &s->skew, &s->xkurt, &s->low,
            &s->high, &s->cv, &s->perc05, &s->perc95, &s->iqr};
}

Summary *summary_new(const int *list)
{
    // Zeroed memory matters: n must start at 0 because fill_summary_row only raises it.
    Summary *s = (Summary *) calloc(1, sizeof(Summary));
    if (s == nullptr) return nullptr;
    int m = list[0];
    s->list = sikvo_list_copy(list);
    s->misscount = (int *) calloc((size_t) m, sizeof(int));
    bool fail = s->list == nullptr || s->misscount == nullptr;
    for (double **col : summary_columns(s)) {
        *col = fail ? nullptr : (double *) malloc((size_t) m * sizeof(double));
        fail = fail || *col == nullptr;
    }
    if (fail) {
        free_summary(s);
        return nullptr;
    }
    return s;
}

void fill_summary_row(Summary *s, int i, const double *x, int t1, int t2)
{
    std::vector<double> v = finite_values(x, t1, t2);
    // Counts non-finite values in the range: t1 = 0, t2 = 9 with 8 finite values gives 2.
    s->misscount[i] = (t2 - t1 + 1) - (int) v.size();
    Moments m = moments(v);
    // quantile_sorted, front and back below rely on this order.
    std::sort(v.begin(), v.end());
    s->mean[i] = m.mean;
    s->sd[i] = m.sd;
    s->skew[i] = m.skew;
    s->xkurt[i] = m.xkurt;
    s->median[i] = quantile_sorted(v, 0.5);
    s->low[i] = v.empty() ? NADBL : v.front();
    s->high[i] = v.empty() ? NADBL : v.back();
    // The absolute mean keeps the ratio non-negative. It is NaN for a zero mean, and also for
    // fewer than two values, where sd is NaN.
    s->cv[i] = (m.mean != 0.0 && ok(m.sd)) ? m.sd / std::fabs(m.mean) : NADBL;
    s->perc05[i] = quantile_sorted(v, 0.05);
    s->perc95[i] = quantile_sorted(v, 0.95);
    s->iqr[i] = v.empty() ? NADBL : quantile_sorted(v, 0.75) - quantile_sorted(v, 0.25);
    // n ends as the largest valid count over the series, not a count shared by them.
    s->n = std::max(s->n, (int) v.size());
}

} // namespace

void free_summary(Summary *s)
{
    if (s == nullptr) return;
    for (double **col : summary_columns(s)) free(*col);
    free(s->misscount);
    free(s->list);
    free(s);
}

// On success the caller owns the record. On failure the result is null and the code goes to err,
// if given.
Summary *get_summary(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn, int *err)
{
    (void) prn;
    // This has to run first, as summary_new reads list[0] and sizes its arrays by it without
    // checks.
    int e = check_list(list, dset, 1);
    Summary *s = e ? nullptr : summary_new(list);
    if (!e && s == nullptr) e = ERR_NO_MEMORY;
    if (!e) {
        s->opt = opts & OPT_S;
        s->t1 = dset->t1;
        s->t2 = dset->t2;
        for (int i = 0; i < list[0]; i++) fill_summary_row(s, i, dset->Z[list[i + 1]], s->t1, s->t2);
        // Fails only when no series has a valid value; otherwise an empty series keeps its row,
        // with NaN statistics.
        if (s->n == 0) {
            sikvo_errmsg_set("No valid observations in the sample");
            e = ERR_MISSING;
            free_summary(s);
            s = nullptr;
        }
    }
    if (err) *err = e;
    return s;
}

int summary_has_missing_values(const Summary *s)
{
    if (s == nullptr || s->list == nullptr) return 0;
    for (int i = 0; i < s->list[0]; i++) {
        if (s->misscount[i] > 0) return 1;
    }
    return 0;
}

namespace {

struct Column {
    const char *head;
    const double *vals;
};

// One block of up to four columns, one row per series.
void print_block(const Summary *s, const dataset_record *dset, const Column *cols, int nc,
                 bool missing_col, PRN *prn)
{
    int m = s->list[0];
    pprintf(prn, "%-15s", "");
    for (int k = 0; k < nc; k++) pprintf(prn, "%15s", cols[k].head);
    if (missing_col) pprintf(prn, "%15s", "Missing obs.");
    pputc(prn, '\n');
    // Row i of the value arrays belongs to list[i + 1], since list[0] holds the count.
    for (int i = 0; i < m; i++) {
        pprintf(prn, "%-15s", dset->varname[s->list[i + 1]]);
        for (int k = 0; k < nc; k++) pputs(prn, fmt_num(cols[k].vals[i], 5, 15).c_str());
        if (missing_col) pprintf(prn, "%15d", s->misscount[i]);
        pputc(prn, '\n');
    }
    pputc(prn, '\n');
}

void print_header(const Summary *s, const dataset_record *dset, PRN *prn)
{
    pputc(prn, '\n');
    print_sample_line("Summary statistics", s->t1, s->t2, dset, prn);
}

} // namespace

void print_summary_single(const Summary *s, int digits, int places, const dataset_record *dset, PRN *prn)
{
    if (s == nullptr || dset == nullptr) return;
    (void) places;
    print_header(s, dset, prn);
    // Reads row 0 and list[1] alone, so s->n is that series' own count only if the record holds a
    // single series.
    pprintf(prn, "for the variable '%s' (%d valid observations)\n\n", dset->varname[s->list[1]], s->n);
    struct Row { const char *label; const double *v; } rows[] = {
        {"Mean", s->mean}, {"Median", s->median}, {"Minimum", s->low}, {"Maximum", s->high},
        {"Standard deviation", s->sd}, {"C.V.", s->cv}, {"Skewness", s->skew},
        {"Ex. kurtosis", s->xkurt}, {"5% percentile", s->perc05}, {"95% percentile", s->perc95},
        {"Interquartile range", s->iqr},
    };
    // OPT_S prints the first five rows, mean to standard deviation, so the order of the table
    // above matters.
    int nrows = (s->opt & OPT_S) ? 5 : (int) (sizeof rows / sizeof rows[0]);
    for (int r = 0; r < nrows; r++) {
        pprintf(prn, "  %-24s%s\n", rows[r].label, fmt_num(rows[r].v[0], digits, 15).c_str());
    }
    if (s->misscount[0] > 0) pprintf(prn, "  %-24s%15d\n", "Missing obs.", s->misscount[0]);
}

void print_summary(const Summary *s, const dataset_record *dset, PRN *prn)
{
    if (s == nullptr || dset == nullptr) return;
    if (s->list[0] == 1) {
        print_summary_single(s, 5, 0, dset, prn);
        return;
    }
    print_header(s, dset, prn);
    if (summary_has_missing_values(s)) pputs(prn, "(missing values were skipped)\n");
    pputc(prn, '\n');
    // The short form fits in one block of five columns and has no missing-count column; the note
    // above still reports that values were skipped.
    if (s->opt & OPT_S) {
        Column c[] = {{"Mean", s->mean}, {"Median", s->median}, {"S.D.", s->sd},
                      {"Min", s->low}, {"Max", s->high}};
        print_block(s, dset, c, 5, false, prn);
        return;
    }
    Column b1[] = {{"Mean", s->mean}, {"Median", s->median}, {"Minimum", s->low}, {"Maximum", s->high}};
    Column b2[] = {{"Std. Dev.", s->sd}, {"C.V.", s->cv}, {"Skewness", s->skew}, {"Ex. kurtosis", s->xkurt}};
    Column b3[] = {{"5% perc.", s->perc05}, {"95% perc.", s->perc95}, {"IQ range", s->iqr}};
    print_block(s, dset, b1, 4, false, prn);
    print_block(s, dset, b2, 4, false, prn);
    // The full form spreads eleven statistics over three blocks and puts the missing counts in the
    // last one only.
    print_block(s, dset, b3, 3, true, prn);
}

namespace {

// The dataset with its sample narrowed to the observations where the
// factor takes value val: a shallow copy whose series are masked.
struct SubsetView {
    dataset_record d{};
    std::vector<std::vector<double>> cols;
    std::vector<double *> Z;

    SubsetView(const dataset_record *src, const int *list, const double *factor, double val)
    {
        // Names, labels and sample limits are still those of src, so src must outlive the view.
        d = *src;
        cols.resize((size_t) src->v);
        // Series outside the list stay null, so code given the view may read only series 0 and the
        // listed ones.
        Z.assign((size_t) src->v, nullptr);
        Z[0] = src->Z[0];
        for (int i = 1; i <= list[0]; i++) {
            int v = list[i];
            // A series listed twice is copied and masked once.
            if (Z[v] != nullptr) continue;
            cols[v].assign(src->Z[v], src->Z[v] + src->n);
            for (int t = 0; t < src->n; t++) {
                // Other groups are masked with NaN rather than removed, so observation numbers
                // stay the same and finite_values skips them.
                if (!(factor[t] == val)) cols[v][t] = NADBL;
            }
            Z[v] = cols[v].data();
        }
        // d.Z points into this object's own Z vector, so a copy of the view would still refer to
        // the original's storage.
        d.Z = Z.data();
    }
};

} // namespace

int summary_statistics_by(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    int err = check_list(list, dset, 1);
    if (err) return err;
    const char *fname = get_optval_string(SUMMARY, OPT_B);
    int fv = -1;
    // The search starts at 1, so series 0 cannot be the factor; a missing option value leaves fv
    // at -1 and leads to the error below.
    for (int i = 1; fname != nullptr && i < dset->v; i++) {
        if (strcmp(dset->varname[i], fname) == 0) fv = i;
    }
    if (fv < 0) {
        sikvo_errmsg_sprintf("%s: the --by option needs a discrete series", "summary");
        return ERR_INVALID_ARG;
    }
    const double *f = dset->Z[fv];
    std::map<double, int> values;
    for (int t = dset->t1; t <= dset->t2; t++) {
        // Skipping non-finite values keeps NaN out of the map keys, where it would break the
        // ordering. The map also makes the groups print in ascending order.
        if (ok(f[t])) values[f[t]]++;
    }
    if (values.size() > 100 || values.empty()) {
        sikvo_errmsg_sprintf("%s: the --by series must be discrete with at most 100 values", "summary");
        return ERR_INVALID_ARG;
    }
    for (const auto &kv : values) {
        // The n shown counts observations with this factor value, whether or not the listed series
        // are valid there.
        pprintf(prn, "\n%s = %g (n = %d):\n", fname, kv.first, kv.second);
        SubsetView view(dset, list, f, kv.first);
        Summary *s = get_summary(list, &view.d, opts & ~OPT_B, prn, &err);
        if (s != nullptr) {
            print_summary(s, &view.d, prn);
            free_summary(s);
        } else if (err == ERR_MISSING) {
            pputs(prn, "  no valid observations\n");
            err = 0;
        } else {
            return err;
        }
    }
    return 0;
}
