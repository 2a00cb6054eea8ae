// Cross tabulation of discrete series with Pearson's chi-square test.
#include <cstdlib>
#include <cstring>
#include <map>

#include "sikvo/describe.h"
#include "sikvo/stats.h"
#include "sikvo/strutils.h"
#include "stats_internal.h"

using namespace stats_detail;

namespace {

// Limits rows and columns separately, counted over the pairs where both series are valid.
const int XTAB_MAX_VALUES = 100;

// calloc leaves the counts at zero and the pointers null, so on failure free_xtab can release
// whatever was obtained. rows has to be set before that, because free_xtab loops over it.
Xtab *xtab_new(int rows, int cols)
{
    Xtab *tab = (Xtab *) calloc(1, sizeof(Xtab));
    if (tab == nullptr) return nullptr;
    tab->rows = rows;
    tab->cols = cols;
    tab->rval = (double *) calloc((size_t) rows, sizeof(double));
    tab->cval = (double *) calloc((size_t) cols, sizeof(double));
    tab->rtotal = (int *) calloc((size_t) rows, sizeof(int));
    tab->ctotal = (int *) calloc((size_t) cols, sizeof(int));
    tab->f = (int **) calloc((size_t) rows, sizeof(int *));
    bool fail = !tab->rval || !tab->cval || !tab->rtotal || !tab->ctotal || !tab->f;
    for (int i = 0; i < rows && !fail; i++) {
        tab->f[i] = (int *) calloc((size_t) cols, sizeof(int));
        fail = tab->f[i] == nullptr;
    }
    if (fail) {
        free_xtab(tab);
        return nullptr;
    }
    return tab;
}

// Distinct values of x where both x and y are valid, in order.
std::map<double, int> distinct_values(const double *x, const double *y, int t1, int t2)
{
    std::map<double, int> vals;
    for (int t = t1; t <= t2; t++) {
        // emplace ignores a value already present, and the map keeps its keys sorted. Positions
        // are therefore assigned only after the scan: 3, 1, 3, 2 gives 1 at 0, 2 at 1 and 3 at 2.
        if (ok(x[t]) && ok(y[t])) vals.emplace(x[t], 0);
    }
    int i = 0;
    for (auto &kv : vals) kv.second = i++;
    return vals;
}

} // namespace

void free_xtab(Xtab *tab)
{
    if (tab == nullptr) return;
    // f is null if its own allocation failed, and rows not reached hold null, which free accepts.
    for (int i = 0; tab->f != nullptr && i < tab->rows; i++) free(tab->f[i]);
    free(tab->f);
    free(tab->rval);
    free(tab->cval);
    free(tab->rtotal);
    free(tab->ctotal);
    free(tab);
}

// Returns a table that the caller must release with free_xtab, or null with the code in *err. err
// itself may be null.
Xtab *single_crosstab(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn, int *err)
{
    (void) opts;
    (void) prn;
    int e = check_list_any(list, dset, 2);
    Xtab *tab = nullptr;
    if (!e) {
        const double *x = dset->Z[list[1]], *y = dset->Z[list[2]];
        // The two calls swap their arguments but keep the same pairs, so rv and cv are empty
        // together and testing rv is enough.
        auto rv = distinct_values(x, y, dset->t1, dset->t2);
        auto cv = distinct_values(y, x, dset->t1, dset->t2);
        if (rv.empty()) {
            sikvo_errmsg_set("xtab: no valid pairs of observations");
            e = ERR_MISSING;
        } else if ((int) rv.size() > XTAB_MAX_VALUES || (int) cv.size() > XTAB_MAX_VALUES) {
            sikvo_errmsg_sprintf("xtab: a series with more than %d distinct values is not discrete",
                                 XTAB_MAX_VALUES);
            e = ERR_INVALID_ARG;
        } else if ((tab = xtab_new((int) rv.size(), (int) cv.size())) == nullptr) {
            e = ERR_NO_MEMORY;
        } else {
            snprintf(tab->rvarname, VNAMELEN, "%s", dset->varname[list[1]]);
            snprintf(tab->cvarname, VNAMELEN, "%s", dset->varname[list[2]]);
            tab->t1 = dset->t1;
            tab->t2 = dset->t2;
            for (const auto &kv : rv) tab->rval[kv.second] = kv.first;
            for (const auto &kv : cv) tab->cval[kv.second] = kv.first;
            for (int t = dset->t1; t <= dset->t2; t++) {
                if (!ok(x[t]) || !ok(y[t])) { tab->missing++; continue; }
                // These lookups find an existing key because distinct_values applied the same
                // validity test. Each row and column thus has at least one observation, which
                // keeps the totals used as divisors in print_xtab above zero.
                int i = rv[x[t]], j = cv[y[t]];
                tab->f[i][j]++;
                tab->rtotal[i]++;
                tab->ctotal[j]++;
                tab->n++;
            }
        }
    }
    if (err) *err = e;
    return tab;
}

sikvo_matrix *xtab_to_matrix(const Xtab *tab)
{
    if (tab == nullptr) return nullptr;
    sikvo_matrix *m = sikvo_matrix_alloc(tab->rows, tab->cols);
    // Copies the cell counts only, without totals or category values. If the allocation fails, the
    // loop is skipped and null is returned.
    for (int i = 0; m != nullptr && i < tab->rows; i++) {
        for (int j = 0; j < tab->cols; j++) sikvo_matrix_set(m, i, j, tab->f[i][j]);
    }
    return m;
}

void print_xtab(const Xtab *tab, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    (void) dset;
    if (tab == nullptr) return;
    // Row percentages take precedence if both options are given. The totals are printed as counts
    // in either case.
    bool rowpc = (opts & OPT_R) != 0, colpc = !rowpc && (opts & OPT_C);
    pprintf(prn, "\nCross-tabulation of %s (rows) against %s (columns)\n\n", tab->rvarname, tab->cvarname);
    pprintf(prn, "%10s", "");
    for (int j = 0; j < tab->cols; j++) pprintf(prn, "[%6g]", tab->cval[j]);
    pputs(prn, "    TOT.\n\n");
    for (int i = 0; i < tab->rows; i++) {
        pprintf(prn, "[%6g] ", tab->rval[i]);
        for (int j = 0; j < tab->cols; j++) {
            int f = tab->f[i][j];
            // Empty cells are left blank unless OPT_Z asks for zeros.
            if (f == 0 && !(opts & OPT_Z)) pprintf(prn, "%8s", "");
            else if (rowpc) pprintf(prn, "%7.1f%%", 100.0 * f / tab->rtotal[i]);
            else if (colpc) pprintf(prn, "%7.1f%%", 100.0 * f / tab->ctotal[j]);
            else pprintf(prn, "%8d", f);
        }
        pprintf(prn, "%8d\n", tab->rtotal[i]);
    }
    pprintf(prn, "\n%-9s", "TOTAL");
    for (int j = 0; j < tab->cols; j++) pprintf(prn, "%8d", tab->ctotal[j]);
    pprintf(prn, "%8d\n", tab->n);
    if (tab->missing > 0) pprintf(prn, "\n%d missing values\n", tab->missing);
    // A single row or column has no degrees of freedom, so no test is made and the last recorded
    // result is left as it was.
    if (tab->rows < 2 || tab->cols < 2) return;
    double chi = 0;
    int small = 0;
    for (int i = 0; i < tab->rows; i++) {
        for (int j = 0; j < tab->cols; j++) {
            // Expected count under independence. With row total 30, column total 40 and n = 100 it
            // is 12, and an observed 10 adds 4 / 12 to chi. The cast comes first so that the
            // product is not formed in int.
            double e = (double) tab->rtotal[i] * tab->ctotal[j] / tab->n;
            chi += (tab->f[i][j] - e) * (tab->f[i][j] - e) / e;
            if (e < 5) small++;
        }
    }
    int df = (tab->rows - 1) * (tab->cols - 1);
    double pv = chisq_cdf_comp(df, chi);
    pprintf(prn, "\nPearson chi-square test = %g (%d df, p-value = %g)\n", chi, df, pv);
    // In a 2 by 2 table the limit is 0.8, so one small cell is enough; a 3 by 4 table needs three.
    if (small > 0.2 * tab->rows * tab->cols) {
        pputs(prn, "Warning: more than 20% of the cells have expected counts below 5\n");
    }
    sikvo_set_last_test_result(chi, pv);
}

int crosstab(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    // rows ; columns, or every pair of the list
    int sep = 0;
    std::vector<int> members = {0};
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        if (list[i] == LISTSEP) sep = i;
        else members.push_back(list[i]);
    }
    // Slot 0 was a placeholder and now holds the count, so members is a proper list without the
    // separator and can be checked as such. The pairs are still built from the original list.
    members[0] = (int) members.size() - 1;
    int err = check_list_any(list ? members.data() : nullptr, dset, 2);
    if (err) return err;
    std::vector<std::pair<int, int>> pairs;
    if (sep > 0) {
        for (int i = 1; i < sep; i++)
            for (int j = sep + 1; j <= list[0]; j++) pairs.push_back({list[i], list[j]});
    } else {
        // Each unordered pair appears once, with the earlier series in the rows: three series give
        // three tables.
        for (int i = 1; i <= list[0]; i++)
            for (int j = i + 1; j <= list[0]; j++) pairs.push_back({list[i], list[j]});
    }
    for (const auto &pr : pairs) {
        int two[] = {2, pr.first, pr.second};
        Xtab *tab = single_crosstab(two, dset, opts, prn, &err);
        // Stops at the first pair that fails; tables already printed stay in the output.
        if (tab == nullptr) return err;
        print_xtab(tab, dset, opts, prn);
        free_xtab(tab);
    }
    return 0;
}
