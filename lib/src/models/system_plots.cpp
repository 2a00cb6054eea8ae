// Residual plots of equation systems, VARs and VECMs: one equation, all
// equations in one plot, or one small plot per equation.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sikvo/plot.h"
#include "sikvo/strutils.h"
#include "sikvo/system.h"
#include "sikvo/var.h"
#include "system_internal.h"
#include "var_internal.h"
#include "../plot/plot_internal.h"

namespace {

using namespace plotutil;

// The residual matrix of an object with its first observation and the
// names of its equations' dependent variables.
struct residuals {
    // Points into the system or VAR that was passed in and is not a copy, so that object must
    // outlive this struct.
    const sikvo_matrix *E = nullptr;
    int t1 = 0;
    std::vector<std::string> names;
};

// The cast relies on ci alone, so ci must match the real type of obj. A null object, another ci or
// a model without residuals leaves r.E null, and all of these end in the same "no residuals"
// error.
int residuals_of(void *obj, int ci, const dataset_record *dset, residuals &r)
{
    if (obj != nullptr && ci == SYSTEM) {
        const auto *sys = static_cast<const equation_system *>(obj);
        r.E = sys->E;
        r.t1 = sys->t1;
        for (int i = 0; r.E != nullptr && i < sys->neqns; i++) {
            r.names.push_back(sysx::var_name(dset, sys->lists[i][1]));
        }
    } else if (obj != nullptr && (ci == VAR || ci == VECM)) {
        const auto *var = static_cast<const VAR_model *>(obj);
        r.E = var->E;
        r.t1 = var->t1;
        for (int i = 0; r.E != nullptr && i < var->neqns; i++) {
            // ylist[0] is the count, so the name of equation i is at i + 1.
            r.names.push_back(sysx::var_name(dset, var->ylist[i + 1]));
        }
    }
    if (r.E == nullptr || r.names.empty()) {
        sikvo_errmsg_set("There are no residuals to plot");
        return ERR_INVALID_ARG;
    }
    // Row t of E belongs to observation t1 + t. With t1 = 10 and 40 rows the dataset must have at
    // least 50 observations.
    if (dset == nullptr || dset->n < r.t1 + r.E->rows) {
        sikvo_errmsg_set("The residuals do not fit the dataset");
        return ERR_BAD_DATA;
    }
    return 0;
}

} // namespace

// eq is 0 for all equations in one plot, or counts from 1 for a single one.
int sikvo_system_residual_plot(void *obj, int ci, int eq, const dataset_record *dset)
{
    residuals r;
    int err = residuals_of(obj, ci, dset, r);
    if (err) return err;
    const int n = (int) r.names.size(), T = r.E->rows;
    if (eq < 0 || eq > n) {
        sikvo_errmsg_sprintf("There is no equation %d", eq);
        return ERR_INVALID_ARG;
    }
    const int first = eq == 0 ? 0 : eq - 1, last = eq == 0 ? n - 1 : eq - 1;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    // One column for x and one per plotted equation. With three equations, eq = 0 gives first 0
    // and last 2, hence 4 columns; eq = 2 gives first = last = 1, hence 2 columns, and the
    // residuals go to column i - first + 1 = 1.
    err = alloc_data(spec.get(), T, last - first + 2);
    for (int t = 0; !err && t < T; t++) {
        sikvo_matrix_set(spec->data, t, 0, time_x(dset, r.t1 + t));
        for (int i = first; i <= last; i++) {
            sikvo_matrix_set(spec->data, t, i - first + 1, sikvo_matrix_get(r.E, t, i));
        }
    }
    for (int i = first; !err && i <= last; i++) {
        err = add_item(spec.get(), 2, ("uhat " + r.names[(size_t) i]).c_str(), GP_STYLE_LINES);
    }
    if (err) return err;
    if (is_time_series(dset)) {
        spec->flags |= GPT_TS;
        spec->frequency = dset->pd;
    }
    spec->flags |= GPT_XZEROAXIS;
    // A key is needed only to tell several lines apart; a single equation is named in the title
    // instead.
    spec->key_spec = eq == 0 ? GP_KEY_LEFT_TOP : GP_KEY_NONE;
    const std::string title = eq == 0 ? std::string("System residuals")
                                      : "Residuals of the equation for " + r.names[(size_t) first];
    plotspec_set_title(spec.get(), 0, title.c_str());
    return write_plot(spec.get());
}

int sikvo_system_residual_mplot(void *obj, int ci, const dataset_record *dset)
{
    residuals r;
    int err = residuals_of(obj, ci, dset, r);
    if (err) return err;
    const int n = (int) r.names.size(), T = r.E->rows;
    if (n < 2 || n > 9) {
        sikvo_errmsg_set("The multiple plot takes from two to nine equations");
        return ERR_INVALID_ARG;
    }
    FILE *fp = open_plot_input_file(PT_MULTI_PANEL, 0, &err);
    if (fp == nullptr) return err;
    // The column count is n / rows rounded up, so every panel has a cell: 2 equations give 1 x 2,
    // 3 give 2 x 2, 5 give 3 x 2 and 7 give 3 x 3.
    const int rows = n <= 2 ? 1 : n <= 4 ? 2 : 3, cols = (n + rows - 1) / rows;
    // gnuplot expects a decimal point, so the numbers are written in the C locale, which is
    // restored before the file is finalized.
    sikvo_push_c_numeric_locale();
    fputs("set datafile missing \"?\"\nset xzeroaxis\nunset key\n", fp);
    fprintf(fp, "set multiplot layout %d,%d\n", rows, cols);
    for (int i = 0; i < n; i++) {
        fprintf(fp, "set title \"%s\"\n", gp_safe_text(("uhat " + r.names[(size_t) i]).c_str()).c_str());
        // The data follow inline after each plot command, up to the line holding just "e".
        fputs("plot '-' using 1:2 with lines\n", fp);
        for (int t = 0; t < T; t++) {
            // a gap in the line where an observation was left out
            const double u = sikvo_matrix_get(r.E, t, i);
            if (std::isfinite(u)) fprintf(fp, "%.10g %.10g\n", time_x(dset, r.t1 + t), u);
            else fprintf(fp, "%.10g ?\n", time_x(dset, r.t1 + t));
        }
        fputs("e\n", fp);
    }
    fputs("unset multiplot\n", fp);
    sikvo_pop_c_numeric_locale();
    return finalize_plot_input_file(fp);
}
