// Graphs of the filter dialog: the series with its smoothed version and
// cycle, the frequency response, the Butterworth poles and the shape of
// the polynomial-trend weights.
#include <cmath>
#include <cstdio>
#include <glib/gi18n.h>

#include "filters_priv.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "sikvo.h"
#include "sikvo/codes.h"
#include "sikvo/dataset.h"
#include "sikvo/filters.h"
#include "sikvo/genr.h"
#include "sikvo/matrix.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"

namespace {

// Writes one plot command with two inline data blocks. gnuplot reads the blocks in the order of
// the '-' entries, so the original series must be written before the smoothed one or the titles
// would be swapped.
void two_series_plot(const filter_setup *f, const double *out, const double *x, FILE *fp)
{
    gchar *t1 = g_strdup_printf(_("%s (original data)"), f->vname);
    gchar *t2 = g_strdup_printf(_("%s (smoothed)"), f->vname);
    fprintf(fp, "plot '-' using 1:2 title '%s' w lines, \\\n '-' using 1:2 title '%s' w lines\n", t1, t2);
    g_free(t1);
    g_free(t2);
    print_gp_filter_data(f, x, dataset->Z[f->vnum], fp);
    fputs("e , \\\n", fp);
    print_gp_filter_data(f, x, out, fp);
    fputs("e\n", fp);
}

// Writes the cycle as a single curve with a zero line. With titled set, the text goes above the
// plot and the curve has an empty key entry; without it, the text becomes the key entry, as used
// for the lower panel of the two-panel graph.
void cycle_plot(const filter_setup *f, const double *cycle, const double *x, FILE *fp, bool titled)
{
    gchar *t = f->kind == FILTER_BK
                   ? g_strdup_printf(_("Baxter-King component of %s at frequency %d to %d"), f->vname, f->bk_lower,
                                     f->bk_upper)
                   : g_strdup_printf(_("Cyclical component of %s"), f->vname);
    if (titled) {
        fprintf(fp, "set title '%s'\n", t);
        fputs("set xzeroaxis\n", fp);
        fputs("plot '-' using 1:2 title '' w lines\n", fp);
    } else {
        fputs("set xzeroaxis\n", fp);
        fprintf(fp, "plot '-' using 1:2 title '%s' w lines\n", t);
    }
    g_free(t);
    print_gp_filter_data(f, x, cycle, fp);
    fputs("e\n", fp);
}

} // namespace

// Writes one row per observation from f->t1 to f->t2, inline with the plot command. A non-finite y
// becomes "?" while its x is kept, so gaps do not shift later points. Callers must have pushed the
// C numeric locale, since %g would otherwise follow the user's decimal sign.
void print_gp_filter_data(const filter_setup *f, const double *x, const double *y, FILE *fp)
{
    for (int t = f->t1; t <= f->t2; t++) {
        if (std::isfinite(y[t])) {
            fprintf(fp, "%.10g %.10g\n", x[t], y[t]);
        } else {
            fprintf(fp, "%.10g ?\n", x[t]);
        }
    }
}

void filter_series_graph(const filter_setup *f, const double *out, const double *cycle, const double *x)
{
    // Two panels need both a smoothed series and a cycle. Baxter-King gives just the cycle and the
    // fractional difference just its output, so these two get a single plot whatever the flags
    // say.
    bool both = (f->graph_flags & FG_SERIES) && (f->graph_flags & FG_CYCLE) && f->kind != FILTER_BK && f->kind != FILTER_FD;
    int err = 0;
    FILE *fp = both ? open_plot_input_file(PT_MULTI_PANEL, 0, &err)
                    : open_plot_input_file(PT_GENERIC, GPT_LETTERBOX, &err);
    if (err || fp == nullptr) return;
    if (!both) fprintf(fp, "# timeseries %d (letterbox)\n", dataset->pd);
    int span = f->t2 - f->t1;
    // Both limits come to eight years of data: 32 quarters (span 31) or 96 months (span 95). Short
    // samples get a major tic at each unit of x, divided into pd minor intervals.
    if ((dataset->pd == 4 && span <= 31) || (dataset->pd == 12 && span <= 95)) {
        fputs("set xtics nomirror 0,1\n", fp);
        fprintf(fp, "set mxtics %d\n", dataset->pd);
    }
    // out is null for Baxter-King, so a set FG_SERIES bit alone is not enough to plot the pair.
    bool series = (f->graph_flags & FG_SERIES) && out != nullptr;
    if (series && f->kind != FILTER_FD && dataset->Z[f->vnum][f->t2] > dataset->Z[f->vnum][f->t1]) {
        print_keypos_string(5, fp);
    }
    // From here to the matching pop, numbers are printed with a decimal point, as gnuplot expects.
    sikvo_push_c_numeric_locale();
    // The axis follows the dataset's sample, not f->t1 and f->t2, and is widened to whole numbers:
    // x from 1990.25 to 1999.75 gives [1990:2000].
    fprintf(fp, "set xrange [%g:%g]\n", floor(x[dataset->t1]), ceil(x[dataset->t2]));
    if (both) {
        // The upper panel covers heights 0.4 to 1.0 and the lower one 0 to 0.38, which leaves a
        // gap of 0.02 between them.
        fputs("set size 1.0,1.0\nset multiplot\nset size 1.0,0.60\n", fp);
        fputs("set origin 0.0,0.4\n", fp);
        two_series_plot(f, out, x, fp);
        fputs("set size 1.0,0.38\n", fp);
        fputs("set origin 0.0,0.0\n", fp);
        cycle_plot(f, cycle, x, fp, false);
        fputs("unset multiplot\n", fp);
    } else if (f->kind == FILTER_FD) {
        gchar *t = g_strdup_printf("fracdiff(%s, %g)", f->vname, f->param);
        fprintf(fp, "plot '-' using 1:2 title '%s' w lines\n", t);
        g_free(t);
        print_gp_filter_data(f, x, out, fp);
        fputs("e\n", fp);
    } else if (series) {
        two_series_plot(f, out, x, fp);
    } else {
        cycle_plot(f, cycle, x, fp, true);
    }
    sikvo_pop_c_numeric_locale();
    gui_graph_handler(finalize_plot_input_file(fp));
}

// Plots gain against frequency from 0 to π. Returns 0 or an error code and leaves the reporting to
// the caller; the matrix is freed on each path once it exists.
int filter_gain_graph(const filter_setup *f)
{
    bool bw = f->kind == FILTER_BW;
    // Degrees to radians: the default cutoff of 67 becomes about 1.169.
    double omega = f->cutoff * M_PI / 180;
    sikvo_matrix *G = bw ? butterworth_gain(f->order, omega, 0) : hp_gain(f->param, 0);
    if (G == nullptr) return ERR_NO_MEMORY;
    int err = 0;
    FILE *fp = open_plot_input_file(PT_GENERIC, 0, &err);
    if (err || fp == nullptr) {
        sikvo_matrix_free(G);
        // A null file without an error code must still come back as a failure, hence the fallback.
        return err ? err : ERR_FILE_OPEN;
    }
    // The limit lies just above π, so the tic at π stays inside the range.
    fputs("set xrange [0:3.1416]\n", fp);
    fputs("set yrange [0:1.1]\n", fp);
    sikvo_push_c_numeric_locale();
    gchar *title = bw ? g_strdup_printf("%s (n = %d, %s %.2fπ)", _("Gain for Butterworth filter"), f->order,
                                        _("nominal cutoff"), f->cutoff / 180.0)
                      : g_strdup_printf(_("Gain for H-P filter (lambda = %g)"), f->param);
    fprintf(fp, "set title \"%s\"\n", title);
    g_free(title);
    // The count covers the xtics line and, for Butterworth, the arrow line below it; adding or
    // removing such a line means changing the count too.
    fprintf(fp, "# literal lines = %d\n", bw ? 2 : 1);
    fputs("set xtics (\"0\" 0, \"π/4\" pi/4, \"π/2\" pi/2, \"3π/4\" 3*pi/4, \"π\" pi)\n", fp);
    // Marks the cutoff with a vertical line whose top, 1.1, matches the y range set above.
    if (bw) fprintf(fp, "set arrow from %g,0 to %g,1.1 nohead\n", omega, omega);
    fputs("plot \\\n", fp);
    fputs("'-' using 1:2 notitle w lines\n", fp);
    // The matrix is stored by columns: frequencies fill the first G->rows values and gains the
    // next G->rows.
    for (int i = 0; i < G->rows; i++) {
        fprintf(fp, "%.5f %.5f\n", G->val[i], G->val[i + G->rows]);
    }
    fputs("e\n", fp);
    sikvo_pop_c_numeric_locale();
    sikvo_matrix_free(G);
    gui_graph_handler(finalize_plot_input_file(fp));
    return 0;
}

// Uses the order and cutoff held in f at the time of the click, so the plot shows the spin
// buttons' latest values without running the filter.
void butterworth_poles_graph(GtkWidget *, filter_setup *f)
{
    int err = 0;
    FILE *fp = open_plot_input_file(PT_ROOTS, 0, &err);
    if (err || fp == nullptr) {
        gui_errmsg(err ? err : ERR_FILE_OPEN);
        return;
    }
    gchar *title = g_strdup_printf(_("Butterworth poles (n = %d, cutoff = %d degrees)"), f->order, f->cutoff);
    fprintf(fp, "set title \"%s\"\n", title);
    g_free(title);
    fputs("unset border\nunset key\nset xzeroaxis\nset yzeroaxis\nunset xtics\nunset ytics\n", fp);
    // In polar mode the constant 1.0 draws the unit circle, and the inline points are read as
    // angle and radius.
    fputs("set size square\nset polar\nplot 1.0 w lines, \\\n'-' w points pt 7\n", fp);
    sikvo_push_c_numeric_locale();
    int n = f->order;
    double c = tan(f->cutoff * M_PI / 180 / 2);
    // Takes the analogue poles c(-sin θ + i cos θ) and maps them by z = (1 + s) / (1 - s). For n =
    // 1 and cutoff 67, c is about 0.662 and θ is π/2, so x = (1 - c) / (1 + c), about 0.203, and y
    // = 0. Since c and sin θ are positive, den is above 1 and the poles fall inside the circle.
    for (int i = 1; i <= n; i++) {
        double theta = (2 * i - 1) * M_PI / (2 * n);
        double den = 1 + 2 * c * sin(theta) + c * c;
        double x = (1 - c * c) / den, y = 2 * c * cos(theta) / den;
        fprintf(fp, "%g %g # %.4f,%.4f\n", atan2(y, x), sqrt(x * x + y * y), x, y);
    }
    fputs("e\n", fp);
    sikvo_pop_c_numeric_locale();
    gui_graph_handler(finalize_plot_input_file(fp));
}

// Copies the two spin values into f first, because these spins have no handler that keeps f up to
// date.
void weights_shape_graph(GtkWidget *, filter_setup *f)
{
    int T = dataset->t2 - dataset->t1 + 1;
    f->param = gtk_spin_button_get_value(GTK_SPIN_BUTTON(f->spin1));
    f->fraction = gtk_spin_button_get_value(GTK_SPIN_BUTTON(f->spin2));
    sikvo_matrix *m = sikvo_matrix_alloc(T, 2);
    if (m == nullptr) {
        gui_graph_handler(ERR_NO_MEMORY);
        return;
    }
    // The second column, starting at offset T, holds the time index; poly_weights fills the first.
    for (int t = 0; t < T; t++) m->val[T + t] = t;
    int err = poly_weights(m->val, T, f->param, f->fraction, f->wscheme);
    if (!err) err = umatrix_set_names_from_string(m, "weight t", 0);
    if (err) {
        sikvo_matrix_free(m);
        gui_graph_handler(err);
        return;
    }
    // Until this call succeeds, each error path frees m here. Afterwards the clean-up is left to
    // destroy_private_matrices, which must come after the plot has read m.
    err = private_matrix_add(m, "$Weights");
    if (err) {
        sikvo_matrix_free(m);
        gui_graph_handler(err);
        return;
    }
    sikvo_push_c_numeric_locale();
    // The top of the y range leaves 10 percent above the maximum weight: a maximum of 2 gives 2.2.
    gchar *literal = g_strdup_printf("set xrange [0:%d] ; set yrange [0.8:%g] ;", T - 1, 1.1 * f->param);
    sikvo_pop_c_numeric_locale();
    int list[] = {2, 1, 2};
    err = matrix_plot(m, list, literal, OPT_O);
    g_free(literal);
    destroy_private_matrices();
    gui_graph_handler(err);
}
