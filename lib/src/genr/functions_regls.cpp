// regls(y, X[, parms]): regularised least squares of the series y on the
// list X, as a bundle; regls_print(b) prints such a bundle and
// regls_plot(b, ptype[, sel]) plots its coefficient paths (ptype 1, for
// the regressors of sel) or its cross-validation (ptype 2).
#include <string>

#include "genr_internal.h"
#include "sikvo/bundle.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"
#include "sikvo/regls.h"

namespace genr {

value fn_regls(const node &, context &cx, std::vector<value> &a)
{
    dataset_record *d = cx.dset;
    if (d == nullptr || d->Z == nullptr) fail(ERR_NO_DATA, "No dataset is in place");
    // regls_bundle takes the dependent variable by its number in the dataset, so a series without
    // one cannot be used; number 0, the constant, is refused too.
    if (a[0].type != TYPE_SERIES || a[0].varnum <= 0) {
        type_mismatch("regls needs a named series as its dependent variable");
    }
    std::vector<int> xl;
    if (a[1].type == TYPE_LIST) xl = a[1].list;
    else if (a[1].type == TYPE_SERIES && a[1].varnum > 0) xl = {a[1].varnum};
    else type_mismatch(std::string("regls needs a list of regressors, got ") + type_word(a[1].type));
    if (a.size() > 2 && a[2].type != TYPE_BUNDLE) {
        type_mismatch(std::string("regls needs a bundle of parameters, got ") + type_word(a[2].type));
    }
    // The library's lists carry their length in front: regressors 3 and 5 become {2, 3, 5}.
    std::vector<int> list(xl.size() + 1);
    list[0] = (int) xl.size();
    std::copy(xl.begin(), xl.end(), list.begin() + 1);
    int err = 0;
    sikvo_bundle *b = regls_bundle(a[0].varnum, list.data(), a.size() > 2 ? a[2].b.get() : nullptr,
                                   d, &err);
    if (b == nullptr) fail(err, sikvo_errmsg_get());
    return make_bundle(b);
}

value fn_regls_print(const node &, context &cx, std::vector<value> &a)
{
    if (a[0].type != TYPE_BUNDLE) type_mismatch("regls_print needs a bundle");
    // The key "B" is what tells a regls result from other bundles, here and in fn_regls_plot.
    if (!sikvo_bundle_has_key(a[0].b.get(), "B")) {
        fail(ERR_INVALID_ARG, "regls_print: the bundle holds no regls results");
    }
    regls_print(a[0].b.get(), cx.dset, cx.prn);
    return make_scalar(0);
}

namespace {

// One column per chosen regressor's coefficient along the path, then the
// lambda fractions (the x axis).
sikvo_matrix *path_matrix(const sikvo_bundle *b, const std::vector<int> &sel,
                          const dataset_record *d, int *err)
{
    const sikvo_matrix *B = sikvo_bundle_get_matrix(b, "B", err);
    // Once a lookup has failed the later ones are skipped, so the first error is the one the
    // caller gets.
    const sikvo_matrix *lf = *err ? nullptr : sikvo_bundle_get_matrix(b, "lfrac", err);
    const int *xl = *err ? nullptr : sikvo_bundle_get_list(b, "xlist", err);
    if (*err) return nullptr;
    std::vector<int> rows;
    // A regressor's place in xlist, counted from 1, serves as its zero-based row in B, so row 0 is
    // never picked. With xlist {3, 4, 7, 9}, series 7 is at place 2 and its path is row 2. Series
    // of sel that are not in the model are passed over.
    for (int v : sel) {
        for (int i = 1; i <= xl[0]; i++) {
            if (xl[i] == v) rows.push_back(i);
        }
    }
    if (rows.empty() || rows.size() > 25) {
        sikvo_errmsg_set("regls_plot: choose between 1 and 25 of the model's regressors");
        *err = ERR_INVALID_ARG;
        return nullptr;
    }
    // The plot wants points in rows, so the path is transposed: the columns of B become rows here.
    sikvo_matrix *m = sikvo_matrix_alloc(B->cols, (int) rows.size() + 1);
    char **names = strings_array_new((int) rows.size() + 1);
    for (size_t j = 0; j < rows.size(); j++) {
        // Values are stored by column: element (r, c) is at r + c * rows in both matrices.
        for (int l = 0; l < B->cols; l++) m->val[l + j * m->rows] = B->val[rows[j] + l * B->rows];
        names[j] = sikvo_strdup(d->varname[xl[rows[j]]]);
    }
    // The x axis must be the last column. lfrac needs at least as many values as B has columns.
    for (int l = 0; l < B->cols; l++) m->val[l + rows.size() * m->rows] = lf->val[l];
    names[rows.size()] = sikvo_strdup("lambda-fraction");
    sikvo_matrix_set_colnames(m, names);
    return m;
}

sikvo_matrix *xvalidation_matrix(const sikvo_bundle *b, int *err)
{
    const sikvo_matrix *xvc = sikvo_bundle_get_matrix(b, "XVC", err);
    const sikvo_matrix *lf = *err ? nullptr : sikvo_bundle_get_matrix(b, "lfrac", err);
    // The message set here replaces that of the lookup, because a missing "XVC" simply means that
    // no cross-validation was run.
    if (*err) {
        sikvo_errmsg_set("regls_plot: the results hold no cross-validation");
        return nullptr;
    }
    sikvo_matrix *m = sikvo_matrix_alloc(xvc->rows, 2);
    for (int l = 0; l < xvc->rows; l++) {
        // Only the first column of XVC is plotted.
        m->val[l] = xvc->val[l];
        m->val[l + m->rows] = lf->val[l];
    }
    char **names = strings_array_new(2);
    names[0] = sikvo_strdup("MSE");
    names[1] = sikvo_strdup("lambda-fraction");
    sikvo_matrix_set_colnames(m, names);
    return m;
}

} // namespace

value fn_regls_plot(const node &, context &cx, std::vector<value> &a)
{
    if (a[0].type != TYPE_BUNDLE || !sikvo_bundle_has_key(a[0].b.get(), "B")) {
        fail(ERR_INVALID_ARG, "regls_plot: the bundle holds no regls results");
    }
    // Any ptype other than 2 draws the coefficient paths.
    int ptype = a.size() > 1 ? (int) as_scalar(a[1], "regls_plot") : 1;
    std::vector<int> sel;
    if (a.size() > 2 && a[2].type == TYPE_LIST) sel = a[2].list;
    int err = 0;
    // Without a selection the first 25 regressors are taken, 25 being the most that path_matrix
    // accepts, so a large model still plots.
    if (sel.empty()) {
        const int *xl = sikvo_bundle_get_list(a[0].b.get(), "xlist", &err);
        for (int i = 1; xl && i <= xl[0] && i <= 25; i++) sel.push_back(xl[i]);
    }
    sikvo_matrix *m = ptype == 2 ? xvalidation_matrix(a[0].b.get(), &err)
                                 : path_matrix(a[0].b.get(), sel, cx.dset, &err);
    if (m == nullptr) fail(err, sikvo_errmsg_get());
    if (m->rows < 2) {
        // fail() leaves the function by throwing, so the matrix has to be freed first.
        sikvo_matrix_free(m);
        fail(ERR_INVALID_ARG, "regls_plot: a single lambda gives no path to plot");
    }
    err = matrix_plot(m, nullptr, "set logscale x; set xlabel 'lambda fraction'", OPT_O);
    // Freed before err is looked at, so that success and failure both release it.
    sikvo_matrix_free(m);
    if (err) fail(err, sikvo_errmsg_get());
    return make_scalar(0);
}

} // namespace genr
