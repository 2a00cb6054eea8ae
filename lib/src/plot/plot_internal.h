// Helpers shared by the files that build plots from data: the plotspec
// holder, data and item set-up, and writing the plotspec as the current plot
// file.
#ifndef SIKVO_PLOT_INTERNAL_H
#define SIKVO_PLOT_INTERNAL_H

#include <memory>
#include <string>
#include <vector>

#include "sikvo/plot.h"

namespace plotutil {

struct spec_deleter {
    void operator()(plotspec *s) const noexcept { plotspec_destroy(s); }
};
using spec_ptr = std::unique_ptr<plotspec, spec_deleter>;

// The series' display name, else its name.
const char *series_label(const dataset_record *dset, int v);
// 0 when dset has data and list at least min valid series.
int check_list(const int *list, const dataset_record *dset, int min);
int is_time_series(const dataset_record *dset);
// The x value of observation t on a time axis (decimal years).
double time_x(const dataset_record *dset, int t);
// A data item of ncols columns (x first) / an item drawing a formula.
int add_item(plotspec *spec, int ncols, const char *title, int style);
int add_formula(plotspec *spec, const char *formula, const char *title, int style);
int alloc_data(plotspec *spec, int n, int cols);
// Writes spec as a new plot file, which sikvo_plotfile() then names.
int write_plot(plotspec *spec);
// Least-squares line y = a + b x through the complete pairs.
int ols_line(const double *y, const double *x, int n, double *a, double *b);
// The line y = a + b x as the plot's fitted item.
int add_fit_formula(plotspec *spec, double a, double b, const char *yname, const char *xname);
// The gnuplot commands of a "{ ...; ... }" text; unsafe ones refused.
int literal_commands(const char *literal, std::vector<std::string> &out);
int set_literal_lines(plotspec *spec, const std::vector<std::string> &lines);
// Text made safe to put between double quotes in a gnuplot command.
std::string gp_safe_text(const char *s);

} // namespace plotutil

#endif
