// Library module: loess and Nadaraya-Watson fits of one
// series on another, their table, and the saving and plotting of the fit.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "library.h"
#include "library_stats.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "guiprint.h"
#include "gui_utils.h"
#include "newseries_name.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// The number after "key=" in the list text, or deflt.
double list_param(const char *list, const char *key, double deflt)
{
    // For the list "y x d=2 q=0.3" and the key "q=", strstr finds "q=0.3" and atof reads 0.3. An
    // absent key gives deflt, but a key with no number after it gives 0.
    const char *p = strstr(list, key);
    return p != nullptr ? atof(p + strlen(key)) : deflt;
}

std::string bundle_string(sikvo_bundle *b, const char *key)
{
    int err = 0;
    const char *s = sikvo_bundle_get_string(b, key, &err);
    return s != nullptr ? s : "";
}

// The lookup error is dropped, so a caller cannot tell a failed read from a stored value. Ask only
// for keys that run_fit stores for the estimator in question.
int bundle_int(sikvo_bundle *b, const char *key)
{
    int err = 0;
    return sikvo_bundle_get_int(b, key, &err);
}

double bundle_scalar(sikvo_bundle *b, const char *key)
{
    int err = 0;
    return sikvo_bundle_get_scalar(b, key, &err);
}

bool is_loess(sikvo_bundle *b) { return bundle_string(b, "function") == "loess"; }

// Runs the estimator into fitted, fills the bundle and records the line.
int run_fit(int ci, const char *list, sikvo_opt opt, int yv, int xv, double *fitted,
            sikvo_bundle *b)
{
    const double *y = dataset->Z[yv], *x = dataset->Z[xv];
    const char *yn = dataset->varname[yv], *xn = dataset->varname[xv];
    int err;
    if (ci == LOESS) {
        int robust = (opt & OPT_R) != 0;
        // With no "d=" or "q=" in the list the fit uses d = 1 and q = 0.5. The cast cuts a
        // fraction, so "d=2.7" runs as 2.
        int d = (int) list_param(list, "d=", 1);
        double q = list_param(list, "q=", 0.5);
        err = sikvo_loess(y, x, d, q, robust, dataset, fitted);
        if (!err) {
            sikvo_bundle_set_string(b, "function", "loess");
            sikvo_bundle_set_int(b, "d", d);
            sikvo_bundle_set_scalar(b, "q", q);
            sikvo_bundle_set_int(b, "robust", robust);
            lib_command_sprintf("loess(%s, %s, %d, %g, %d)", yn, xn, d, q, robust);
        }
    } else {
        int loo = (opt & OPT_O) != 0;
        // trim comes from a library setting, not from the list. It is stored in the bundle so that
        // a later change of the setting does not alter the description of this fit.
        double trim = libset_get_double(NADARWAT_TRIM);
        double h = list_param(list, "h=", 0);
        err = nadaraya_watson(y, x, h, dataset, loo, trim, fitted);
        if (!err) {
            sikvo_bundle_set_string(b, "function", "nadarwat");
            sikvo_bundle_set_scalar(b, "h", h);
            sikvo_bundle_set_int(b, "LOO", loo);
            sikvo_bundle_set_scalar(b, "trim", trim);
            lib_command_sprintf("nadarwat(%s, %s, %g, %d, %g)", yn, xn, h, loo, trim);
        }
    }
    if (!err) {
        // the bundle keeps its own copy of the fitted values
        auto *m = (double *) malloc((size_t) dataset->n * sizeof(double));
        err = m == nullptr ? ERR_NO_MEMORY : 0;
        if (m != nullptr) {
            memcpy(m, fitted, (size_t) dataset->n * sizeof(double));
            err = sikvo_bundle_donate_data(b, "m", m, TYPE_SERIES, dataset->n);
        }
    }
    if (!err) {
        add_command_to_stack(libline, 0);
    }
    return err;
}

} // namespace

// Returns 1, without a message from here, when the selection is unusable. Once both series are
// found it returns 0, even after a failure, which gui_errmsg has then reported.
int do_nonparam_model(selector *sr)
{
    const char *list = selector_list(sr);
    if (selector_error(sr) || list == nullptr) {
        return 1;
    }
    char yname[VNAMELEN] = "", xname[VNAMELEN] = "";
    // The width of 31 leaves room for the terminator, so VNAMELEN must be at least 32. Only the
    // first two words are taken; run_fit searches the same list for its parameters.
    if (sscanf(list, "%31s %31s", yname, xname) != 2) {
        return 1;
    }
    int ci = selector_code(sr);
    int yv = current_series_index(dataset, yname), xv = current_series_index(dataset, xname);
    if (yv <= 0 || xv <= 0) {
        return 1;
    }
    // Starting from NaN, an observation that the estimator leaves unwritten counts as missing, not
    // as zero.
    std::vector<double> fitted((size_t) dataset->n, NAN);
    sikvo_bundle *b = sikvo_bundle_new();
    if (b == nullptr) {
        gui_errmsg(ERR_NO_MEMORY);
        return 0;
    }
    sikvo_bundle_set_string(b, "yname", yname);
    sikvo_bundle_set_string(b, "xname", xname);
    int err = run_fit(ci, list, selector_get_opts(sr), yv, xv, fitted.data(), b);
    PRN *prn = nullptr;
    if (!err) {
        err = bufopen(&prn);
    }
    if (err) {
        gui_errmsg(err);
        sikvo_bundle_destroy(b);
        return 0;
    }
    text_print_x_y_fitted(xv, yv, fitted.data(), dataset, prn);
    gchar *title = sikvo_window_title(ci == LOESS ? _("loess") : _("Nadaraya-Watson"));
    // The bundle goes to the viewer with the text. Saving and plotting later read it from the
    // window's data, so it must not be destroyed on this path.
    view_buffer(prn, 78, 450, title, ci, b);
    g_free(title);
    return 0;
}

// The result is the bundle's own array: the caller must not free it, nor use it after the bundle
// is gone. Null means that the user has already seen a message.
const double *nonparam_retrieve_fitted(sikvo_bundle *b)
{
    int n = 0, err = 0;
    const double *m = sikvo_bundle_get_series(b, "m", &n, &err);
    if (err) {
        gui_errmsg(err);
        return nullptr;
    }
    // If 100 values were stored and the dataset now has 120, the values no longer match the
    // observations, and indexing them up to t2 could run past the array.
    if (n != dataset->n) {
        errbox(_("Series length does not match the dataset"));
        return nullptr;
    }
    return m;
}

int add_nonparam_data(windata_t *vwin)
{
    auto *b = (sikvo_bundle *) vwin->data;
    const double *m = nonparam_retrieve_fitted(b);
    if (m == nullptr) {
        return 0;
    }
    std::string y = bundle_string(b, "yname"), x = bundle_string(b, "xname");
    char vname[VNAMELEN];
    char *descrip = nullptr;
    if (is_loess(b)) {
        g_strlcpy(vname, "loess_fit", VNAMELEN);
        descrip = g_strdup_printf("loess(%s, %s, %d, %g, %d)", y.c_str(), x.c_str(),
                                  bundle_int(b, "d"), bundle_scalar(b, "q"),
                                  bundle_int(b, "robust"));
    } else {
        g_strlcpy(vname, "nw_fit", VNAMELEN);
        descrip = g_strdup_printf("nadarwat(%s, %s, %g, %d, %g)", y.c_str(), x.c_str(),
                                  bundle_scalar(b, "h"), bundle_int(b, "LOO"),
                                  bundle_scalar(b, "trim"));
    }
    int cancel = 0;
    // The name and description are only suggestions. The dialog gets both by pointer and can
    // change them, so descrip is freed after the series has been added.
    name_new_series_dialog(vname, &descrip, vwin, &cancel);
    int err = cancel ? ERR_CANCEL : add_or_replace_series(const_cast<double *>(m), vname,
                                                          descrip, 0);
    g_free(descrip);
    if (err) {
        return err;
    }
    // In the C numeric locale %g writes 0.5 with a point even where the user's locale has a comma,
    // so the recorded command stays readable as a command.
    sikvo_push_c_numeric_locale();
    int n = is_loess(b) ? lib_command_sprintf("%s = loess(%s, %s, %d, %g, %d)", vname, y.c_str(),
                                              x.c_str(), bundle_int(b, "d"),
                                              bundle_scalar(b, "q"), bundle_int(b, "robust"))
                        : lib_command_sprintf("%s = nadarwat(%s, %s, %g)", vname, y.c_str(),
                                              x.c_str(), bundle_scalar(b, "h"));
    sikvo_pop_c_numeric_locale();
    if (n >= 0) {
        add_command_to_stack(libline, 0);
    }
    populate_varlist();
    mark_dataset_as_modified();
    return 0;
}

void do_nonparam_plot(windata_t *vwin)
{
    auto *b = (sikvo_bundle *) vwin->data;
    const double *m = nonparam_retrieve_fitted(b);
    if (m == nullptr) {
        return;
    }
    std::string y = bundle_string(b, "yname"), x = bundle_string(b, "xname");
    int yv = current_series_index(dataset, y.c_str()), xv = current_series_index(dataset, x.c_str());
    if (yv <= 0 || xv <= 0) {
        gui_errmsg(ERR_INVALID_ARG);
        return;
    }
    // Only the current sample is plotted: t1 = 10 and t2 = 29 give n = 20, and row 0 holds
    // observation 10.
    int t1 = dataset->t1, n = dataset->t2 - t1 + 1;
    sikvo_matrix *mat = sikvo_matrix_alloc(n, 3);
    if (mat == nullptr) {
        gui_errmsg(ERR_NO_MEMORY);
        return;
    }
    const double *yz = dataset->Z[yv], *xz = dataset->Z[xv];
    bool sorted = true;
    double prev = NAN;
    for (int i = 0; i < n; i++) {
        // Values are laid out column by column: with n = 20, y fills elements 0 to 19, the fit 20
        // to 39 and x 40 to 59. The sort and the column names rely on this order.
        mat->val[i] = yz[t1 + i];
        mat->val[i + n] = m[t1 + i];
        mat->val[i + 2 * n] = xz[t1 + i];
        if (std::isfinite(xz[t1 + i])) {
            // Only finite x values are compared. For 3, NaN, 5, 4, prev goes from 3 to 5 and the 4
            // clears sorted. The first finite value passes because prev is still NaN.
            sorted = sorted && !(std::isfinite(prev) && xz[t1 + i] < prev);
            prev = xz[t1 + i];
        }
    }
    if (!sorted) {
        // Points in order of x keep a line through the fitted values from doubling back on itself.
        sikvo_matrix_sort_by_column(mat, 2);
    }
    char **names = strings_array_new(3);
    names[0] = strdup(y.c_str());
    names[1] = strdup(_("fitted"));
    names[2] = strdup(x.c_str());
    sikvo_matrix_set_colnames(mat, names);
    gchar *title = g_strdup_printf(is_loess(b) ? _("%s versus %s with loess fit")
                                               : _("%s versus %s with Nadaraya-Watson fit"),
                                   y.c_str(), x.c_str());
    gchar *literal = g_strdup_printf("{ set title \"%s\"; }", title);
    set_optval_string(GNUPLOT, OPT_O, "fitted");
    int err = matrix_plot(mat, nullptr, literal, OPT_O);
    g_free(literal);
    g_free(title);
    sikvo_matrix_free(mat);
    gui_graph_handler(err);
}
