// ARMA lag selection: every model with AR order 0..p and MA order 0..q
// (the differencing and seasonal part as given) is estimated and its
// information criteria tabulated; the best value of each is starred.
#include <cmath>
#include <cstdlib>

#include "arma_internal.h"
#include "models_internal.h"
#include "sikvo/estimators.h"
#include "sikvo/base.h"

namespace {

// The list with the non-seasonal AR and MA orders replaced.
std::vector<int> with_orders(const int *list, int first, int p, int q)
{
    std::vector<int> l(list + 1, list + list[0] + 1);
    l[0] = p;
    l[(size_t) first - 1] = q;
    return l;
}

// Members of the first section of the orders (2 or 3), 0 when there is none.
int first_section(const int *list)
{
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        if (list[i] == LISTSEP) return i - 1;
    }
    return 0;
}

void print_table(const sikvo_matrix *m, PRN *prn)
{
    const int n = m->rows;
    auto at = [m](int i, int j) { return m->val[i + j * m->rows]; };
    std::vector<int> best(3, 0);
    for (int j = 0; j < 3; j++) {
        for (int i = 1; i < n; i++) {
            if (at(i, 3 + j) < at(best[(size_t) j], 3 + j)) best[(size_t) j] = i;
        }
    }
    pprintf(prn, "%4s %4s %14s %14s %14s %14s\n", "p", "q", "loglik", "AIC", "BIC", "HQC");
    for (int i = 0; i < n; i++) {
        pprintf(prn, "%4d %4d %14.4f", (int) at(i, 0), (int) at(i, 1), at(i, 2));
        for (int j = 0; j < 3; j++) pprintf(prn, " %13.4f%c", at(i, 3 + j), best[(size_t) j] == i ? '*' : ' ');
        pputc(prn, '\n');
    }
    pputs(prn, "\n'*' marks the best (smallest) value of each criterion\n");
}

} // namespace

int arma_lag_select(const int *list, const dataset_record *dset, sikvo_opt opt, PRN *prn, sikvo_matrix **pm)
{
    if (pm != nullptr) *pm = nullptr;
    arima::spec sp;
    int err = arima::parse_spec(list, nullptr, dset, opt, sp);
    if (err) return err;
    const int first = first_section(list);
    const int rows = (sp.p + 1) * (sp.q + 1);
    sikvo_matrix *m = sikvo_matrix_alloc(rows, 6);
    if (m == nullptr) return ERR_NO_MEMORY;
    const sikvo_opt eopt = opt & (OPT_N | OPT_C | OPT_Y);
    int r = 0;
    for (int p = 0; p <= sp.p && !err; p++) {
        for (int q = 0; q <= sp.q && !err; q++, r++) {
            const std::vector<int> l = with_orders(list, first, p, q);
            int *lp = models::make_list(l);
            MODEL est = arma(lp, nullptr, const_cast<dataset_record *>(dset), eopt, nullptr);
            free(lp);
            const double row[] = {(double) p, (double) q, est.lnL, est.criteria[0], est.criteria[1], est.criteria[2]};
            for (int j = 0; j < 6; j++) m->val[r + j * rows] = row[j];
            err = est.errcode;
            clear_model(&est);
        }
    }
    if (err) {
        sikvo_matrix_free(m);
        return err;
    }
    pprintf(prn, "ARMA lag selection by %s, %s y = %s\n\n", sp.conditional ? "conditional ML" : "exact ML",
            sp.d + sp.D > 0 ? "differenced" : "levels of", models::series_name(dset, sp.yvar));
    print_table(m, prn);
    if (pm != nullptr) *pm = m;
    else sikvo_matrix_free(m);
    return 0;
}

namespace {

const bool registered = [] {
    register_builtin_plugin("gui_arma_select", reinterpret_cast<void *>(arma_lag_select));
    return true;
}();

} // namespace
