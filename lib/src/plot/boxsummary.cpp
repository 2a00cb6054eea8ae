// The numbers behind a boxplot, read back from its plot file: for each box
// the median, the quartiles and the extremes (and the notch limits when the
// plot has notches).
#include <string.h>

#include <string>
#include <vector>

#include "sikvo/plot.h"
#include "sikvo/print.h"

namespace {

// Columns of a box row in the plot's data: x, Q1, min, max, Q3, median,
// then the notch limits.
enum { BOX_Q1 = 1, BOX_MIN, BOX_MAX, BOX_Q3, BOX_MEDIAN, BOX_NOTCH_LO, BOX_NOTCH_HI };

// The box names are the quoted texts of the x tics, in order.
std::vector<std::string> box_names(const char *tics, int n)
{
    std::vector<std::string> names;
    for (const char *p = tics; p != nullptr && *p && (int) names.size() < n; p++) {
        if (*p != '"') continue;
        const char *q = strchr(p + 1, '"');
        if (q == nullptr) break;
        names.emplace_back(p + 1, q - p - 1);
        p = q;
    }
    while ((int) names.size() < n) names.push_back(std::to_string(names.size() + 1));
    return names;
}

struct spec_holder {
    plotspec *spec = plotspec_new();
    ~spec_holder() { plotspec_destroy(spec); }
};

} // namespace

int boxplot_numerical_summary(const char *fname, PRN *prn)
{
    spec_holder h;
    if (h.spec == nullptr) return ERR_NO_MEMORY;
    if (fname == nullptr || strlen(fname) >= sizeof h.spec->file_name) return ERR_INVALID_ARG;
    strcpy(h.spec->file_name, fname);
    int err = plotspec_read_file(h.spec, nullptr);
    if (err) return err;
    const plotspec *spec = h.spec;
    const sikvo_matrix *d = spec->data;
    if (spec->plot_type != PT_BOXPLOTS || d == nullptr || d->cols < BOX_MEDIAN + 1) {
        sikvo_errmsg_set("This is not a boxplot with its numbers");
        return ERR_BAD_DATA;
    }
    const bool notches = d->cols >= BOX_NOTCH_HI + 1;
    std::vector<std::string> names = box_names(spec->x_tics_literal, d->rows);
    pprintf(prn, "%s\n\n", notches ? "Numerical summary (with notch limits for the median)" : "Numerical summary");
    pprintf(prn, "%-16s %11s %11s %11s %11s %11s", "", "median", "Q1", "Q3", "min", "max");
    if (notches) pprintf(prn, " %11s %11s", "low notch", "high notch");
    pputc(prn, '\n');
    const int cols[] = {BOX_MEDIAN, BOX_Q1, BOX_Q3, BOX_MIN, BOX_MAX, BOX_NOTCH_LO, BOX_NOTCH_HI};
    for (int i = 0; i < d->rows; i++) {
        pprintf(prn, "%-16.16s", names[i].c_str());
        for (int j = 0; j < (notches ? 7 : 5); j++) pprintf(prn, " %#11.5g", sikvo_matrix_get(d, i, cols[j]));
        pputc(prn, '\n');
    }
    return 0;
}
