// Analysis of variance of a response by the levels of a treatment
// variable, optionally with a block variable (an additive two-way
// layout). Sums of squares are sequential: treatment first, then block.
#include <algorithm>
#include <map>

#include "sikvo/describe.h"
#include "sikvo/estimators.h"
#include "sikvo/stats.h"
#include "stats_internal.h"

using namespace stats_detail;

namespace {

// The complete observations of the listed series, with each factor's
// values replaced by level numbers 0..levels-1.
struct Layout {
    std::vector<double> y;
    std::vector<std::vector<int>> level;  // per factor, per observation
    std::vector<int> nlevels;
};

// list[0] is the count, list[1] the response and the factors follow, so factor j is read from
// list[j + 2]. A row missing in any series is dropped for all, which keeps y and the levels
// aligned.
Layout make_layout(const int *list, const dataset_record *dset)
{
    Layout L;
    const int nf = list[0] - 1;
    std::vector<std::vector<double>> f(nf);
    for (int t = dset->t1; t <= dset->t2; t++) {
        bool complete = true;
        for (int i = 1; i <= list[0]; i++) complete = complete && ok(dset->Z[list[i]][t]);
        if (!complete) continue;
        L.y.push_back(dset->Z[list[1]][t]);
        for (int j = 0; j < nf; j++) f[j].push_back(dset->Z[list[j + 2]][t]);
    }
    for (int j = 0; j < nf; j++) {
        // The map sorts the distinct values, so levels are numbered in ascending order: values 5,
        // 2, 9, 2 become 1, 0, 2, 0 with three levels. Values must be exactly equal to share a
        // level.
        std::map<double, int> codes;
        for (double v : f[j]) codes.emplace(v, 0);
        int k = 0;
        for (auto &c : codes) c.second = k++;
        std::vector<int> lv;
        for (double v : f[j]) lv.push_back(codes[v]);
        L.level.push_back(lv);
        L.nlevels.push_back(k);
    }
    return L;
}

// Sum of squared residuals of y on a constant and the dummies of the
// first nf factors, and the number of coefficients fitted.
double factor_ssr(const Layout &L, int nf, int *ncoef)
{
    const int n = (int) L.y.size();
    // Each factor gives one column fewer than its levels, as a full set of dummies would add up to
    // the constant. Three and four levels give 1 + 2 + 3 = 6 columns.
    int k = 1;
    for (int j = 0; j < nf; j++) k += L.nlevels[j] - 1;
    std::vector<double> X((size_t) n * k, 0.0);
    for (int t = 0; t < n; t++) X[t] = 1.0;
    int col = 1;
    for (int j = 0; j < nf; j++) {
        for (int t = 0; t < n; t++) {
            int lv = L.level[j][t];
            // X is stored column by column, n values each. Level 0 is the baseline and has no
            // column; level 2 of the first factor goes to column 1 + 2 - 1 = 2.
            if (lv > 0) X[(size_t) (col + lv - 1) * n + t] = 1.0;
        }
        col += L.nlevels[j] - 1;
    }
    OLSResult r = ols(L.y, X, n, k);
    *ncoef = k;
    return r.err ? NADBL : r.ssr;
}

struct Row {
    const char *name;
    double ss;
    int df;
};

// Divides by every row's df, so callers must pass none that is zero; the checks in anova ensure
// this.
void print_table(const std::vector<Row> &rows, PRN *prn)
{
    pprintf(prn, "  %-12s %16s %8s %16s\n\n", "", "Sum of squares", "df", "Mean square");
    for (const Row &r : rows) {
        pprintf(prn, "  %-12s %16g %8d %16g\n", r.name, r.ss, r.df, r.ss / r.df);
    }
    pputc(prn, '\n');
}

// With effect 20 on 2 df and residual 30 on 10 df, F is 10 / 3 = 3.33. last says whether this
// result is kept as the last test result, not whether it is printed last.
void print_f(const char *what, const Row &effect, const Row &resid, PRN *prn, bool last)
{
    double F = (effect.ss / effect.df) / (resid.ss / resid.df);
    double pv = snedecor_cdf_comp(effect.df, resid.df, F);
    pprintf(prn, "  %s: F(%d, %d) = %g, p-value %g\n", what, effect.df, resid.df, F, pv);
    if (last) sikvo_set_last_test_result(F, pv);
}

int check_anova_list(const int *list, const dataset_record *dset)
{
    int err = check_list(list, dset, 2);
    if (!err && list[0] > 3) {
        sikvo_errmsg_set("anova: give the response, the treatment and at most one block variable");
        err = ERR_ARG_COUNT;
    }
    return err;
}

} // namespace

int anova(const int *list, const dataset_record *dset, sikvo_opt, PRN *prn)
{
    int err = check_anova_list(list, dset);
    if (err) return err;
    Layout L = make_layout(list, dset);
    const int n = (int) L.y.size(), nf = list[0] - 1;
    // Tested after incomplete rows are dropped, so a factor that varies in the full data can still
    // fail. An empty layout has no levels and stops here too.
    for (int j = 0; j < nf; j++) {
        if (L.nlevels[j] < 2) {
            sikvo_errmsg_sprintf("anova: %s takes fewer than two distinct values in the sample",
                                 dset->varname[list[j + 2]]);
            return ERR_INVALID_ARG;
        }
    }
    int k1 = 0, k0 = 0, kf = 0;
    // The fits are nested: constant, plus treatment, plus block. Each drop in the residual sum is
    // credited to the factor just added, so the order of the factors matters.
    const double sst = factor_ssr(L, 0, &k0);
    const double ssr1 = factor_ssr(L, 1, &k1);
    const double ssr = nf == 2 ? factor_ssr(L, 2, &kf) : ssr1;
    if (nf == 1) kf = k1;
    if (n - kf < 1 || !ok(ssr1) || !ok(ssr)) {
        sikvo_errmsg_set("anova: too few observations for the levels, or treatment and block "
                         "confounded");
        return ERR_TOO_FEW_OBS;
    }
    // A zero residual would be the divisor of F.
    if (!(ssr > 0.0)) {
        sikvo_errmsg_set("anova: the levels fit the response exactly");
        return ERR_INVALID_ARG;
    }
    // Sums of squares and df both add up to the Total row: 20 observations with three and four
    // levels give 2 + 3 + 14 = 19. print_f below relies on Residual being second to last.
    std::vector<Row> rows = {{"Treatment", sst - ssr1, L.nlevels[0] - 1}};
    if (nf == 2) rows.push_back({"Block", ssr1 - ssr, kf - k1});
    rows.push_back({"Residual", ssr, n - kf});
    rows.push_back({"Total", sst, n - 1});
    pprintf(prn, "\nAnalysis of Variance, response = %s, treatment = %s", dset->varname[list[1]],
            dset->varname[list[2]]);
    if (nf == 2) pprintf(prn, ", block = %s", dset->varname[list[3]]);
    pprintf(prn, "\n(%d observations)\n\n", n);
    print_table(rows, prn);
    const Row &resid = rows[rows.size() - 2];
    print_f("Treatment", rows[0], resid, prn, true);
    if (nf == 2) print_f("Block", rows[1], resid, prn, false);
    pputc(prn, '\n');
    return 0;
}
