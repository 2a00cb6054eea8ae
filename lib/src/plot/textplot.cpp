// The textplot and graph commands: scatter plots drawn with characters into the
// print object, for consoles without graphics.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"
#include "plot_internal.h"

namespace {

using namespace plotutil;

// Draws scatter plots on a fixed grid of characters. textplot takes the x values from the
// observation index when one series is given, else from the last series in the list, and prints a
// separate graph for each y series. print_text_graph finds the extremes of the complete pairs,
// turns each pair into a row and column through cell_of and prints the grid with its axes. Both
// commands end in textplot; graph only insists on an x series first.
const int TP_WIDTH = 60;
const int TP_HEIGHT = 20;

std::string number_text(double x)
{
    char buf[32];
    g_snprintf(buf, sizeof buf, "%g", x);
    return buf;
}

// The cell of value v on an axis of n cells spanning lo..hi.
int cell_of(double v, double lo, double hi, int n)
{
    // An axis without extent would divide by zero, so its points go to the middle cell: 30 of 60.
    if (!(hi > lo)) return n / 2;
    // lo maps to cell 0 and hi to cell n - 1. On 0..10 with 20 cells, the value 5 gives 0.5 * 19 =
    // 9.5, rounded to cell 10.
    return (int) lround((v - lo) / (hi - lo) * (n - 1));
}

// One character graph of the pairs (x, y) that are both present.
void print_text_graph(const std::vector<double> &x, const std::vector<double> &y, const char *yname,
                      const std::string &xlo, const std::string &xhi, const char *xname, PRN *prn)
{
    // Infinite starting values let the first complete pair replace all four; textplot calls here
    // only with at least two such pairs.
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (size_t i = 0; i < x.size(); i++) {
        if (!isfinite(x[i]) || !isfinite(y[i])) continue;
        x0 = std::min(x0, x[i]);
        x1 = std::max(x1, x[i]);
        y0 = std::min(y0, y[i]);
        y1 = std::max(y1, y[i]);
    }
    std::vector<std::string> grid(TP_HEIGHT, std::string(TP_WIDTH, ' '));
    for (size_t i = 0; i < x.size(); i++) {
        if (!isfinite(x[i]) || !isfinite(y[i])) continue;
        const int c = cell_of(x[i], x0, x1, TP_WIDTH);
        // Row 0 is printed first, so the row is counted from the bottom: the largest y has cell 19
        // and lands in row 0.
        const int r = TP_HEIGHT - 1 - cell_of(y[i], y0, y1, TP_HEIGHT);
        // The first point in a cell shows as a star, and further ones turn it into an o.
        grid[r][c] = grid[r][c] == ' ' ? '*' : 'o';
    }
    // y values at the top, middle and bottom rows
    const std::string top = number_text(y1), mid = number_text((y0 + y1) / 2), bot = number_text(y0);
    // The widest label sets the margin, which keeps the axis in one column on every row.
    const int w = (int) std::max({top.size(), mid.size(), bot.size()});
    pprintf(prn, "\n%*s%s\n", w + 2, "", yname);
    for (int r = 0; r < TP_HEIGHT; r++) {
        const char *label = r == 0 ? top.c_str() : r == TP_HEIGHT - 1 ? bot.c_str()
                          : r == TP_HEIGHT / 2 ? mid.c_str() : "";
        pprintf(prn, "%*s |%s\n", w, label, grid[r].c_str());
    }
    pprintf(prn, "%*s +%s\n", w, "", std::string(TP_WIDTH, '-').c_str());
    // The gap pushes the upper label to the right edge: two labels of 6 characters leave 48
    // blanks. At least one blank keeps long labels apart.
    const int gap = std::max(1, TP_WIDTH - (int) xlo.size() - (int) xhi.size());
    pprintf(prn, "%*s  %s%*s%s\n", w, "", xlo.c_str(), gap, "", xhi.c_str());
    // Right-aligning in half of width plus length centres the name: 6 characters in a field of 33
    // leave 27 blanks on either side.
    pprintf(prn, "%*s  %*s\n\n", w, "", (TP_WIDTH + (int) strlen(xname)) / 2, xname);
}

} // namespace

int textplot(const int *list, const dataset_record *dset, sikvo_opt, PRN *prn)
{
    int err = check_list(list, dset, 1);
    if (err) return err;
    // one series against time, else each series against the last
    const bool against_time = list[0] == 1;
    const int ny = against_time ? 1 : list[0] - 1;
    const int t1 = dset->t1, t2 = dset->t2;
    std::vector<double> x;
    // Missing values stay in x, so that index k means the same observation in x and in each y.
    for (int t = t1; t <= t2; t++) x.push_back(against_time ? t : dset->Z[list[list[0]]][t]);
    // Must be paired with the pop at the end, which is why the loop below sets err and does not
    // return.
    sikvo_push_c_numeric_locale();
    std::string xlo, xhi;
    if (against_time) {
        char a[OBSLEN], b[OBSLEN];
        xlo = ntolabel(a, t1, dset);
        xhi = ntolabel(b, t2, dset);
    } else {
        double lo = INFINITY, hi = -INFINITY;
        for (double v : x) {
            if (isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        xlo = number_text(lo);
        xhi = number_text(hi);
    }
    for (int i = 1; i <= ny && !err; i++) {
        // The end pointer is exclusive, hence the + 1 to take in t2.
        std::vector<double> y(dset->Z[list[i]] + t1, dset->Z[list[i]] + t2 + 1);
        int valid = 0;
        for (size_t k = 0; k < y.size(); k++) valid += isfinite(y[k]) && isfinite(x[k]);
        // A series with too few pairs ends the loop, while graphs printed before it remain. The
        // check is made even when prn is null and nothing is drawn.
        if (valid < 2) {
            sikvo_errmsg_sprintf("textplot: %s has fewer than two values to plot", dset->varname[list[i]]);
            err = ERR_TOO_FEW_OBS;
        } else if (prn != nullptr) {
            print_text_graph(x, y, dset->varname[list[i]], xlo, xhi,
                             against_time ? "" : dset->varname[list[list[0]]], prn);
        }
    }
    sikvo_pop_c_numeric_locale();
    return err;
}

namespace {

int textplot_handler(exec_state *s, dataset_record *dset)
{
    return textplot(s->cmd->list, dset, s->cmd->opt, s->prn);
}

// graph yvars xvar: each y series against the last series, in characters.
int graph_handler(exec_state *s, dataset_record *dset)
{
    const int *list = s->cmd->list;
    // textplot would draw a single series against time, so the need for an x series has to be
    // enforced here.
    if (list == nullptr || list[0] < 2) {
        sikvo_errmsg_set("graph: at least one y series and an x series are needed");
        return ERR_ARG_COUNT;
    }
    return textplot(list, dset, s->cmd->opt, s->prn);
}

struct textplot_registrar {
    textplot_registrar()
    {
        sikvo_register_command(TEXTPLOT, textplot_handler);
        sikvo_register_command(GRAPH, graph_handler);
    }
};

// Its constructor registers both commands during static initialisation.
const textplot_registrar registrar;

} // namespace
