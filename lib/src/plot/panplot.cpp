// Time-series plots of one series of a panel: the mean over the units by
// period, the units overlaid, or one small plot per unit; and the
// panplot command.
#include <math.h>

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

const int MAX_GRID_UNITS = 16;
const int MAX_STACKED_UNITS = 6;

// The panel's units within the sample and the x value of each period.
struct panel_frame {
    // Units count from zero, and u1 and u2 are both included. The x vector has pd entries, shared
    // by the units.
    int pd = 0, u1 = 0, u2 = 0;
    std::vector<double> x;
    bool dated = false;
};

int panel_frame_of(int v, const dataset_record *dset, panel_frame &f)
{
    const int list[] = {1, v};
    int err = check_list(list, dset, 1);
    if (err) return err;
    if (!dataset_is_panel(dset) || dset->pd < 2) {
        sikvo_errmsg_set("panplot: the data are not a panel");
        return ERR_INVALID_ARG;
    }
    f.pd = dset->pd;
    // Observations are stored unit after unit, pd to each, so integer division gives the unit.
    // With pd = 5, a sample from 7 to 18 covers units 1 to 3, the first and last of them in part.
    f.u1 = dset->t1 / f.pd;
    f.u2 = dset->t2 / f.pd;
    f.dated = dset->panel_pd > 0 && dset->panel_sd0 > 0;
    const double year = floor(dset->panel_sd0);
    // The starting period is read from the decimals of panel_sd0: two digits when a year has ten
    // or more periods, otherwise one. With panel_pd = 12, 1990.03 gives sub = 3 and a first x of
    // 1990 + 2/12; with panel_pd = 4, 1990.2 gives 1990.25. Rounding is needed because such
    // decimals aren't exact in binary, and a start without decimals counts as period 1.
    const int digits = dset->panel_pd >= 10 ? 100 : 10;
    const int sub = std::max(1, (int) lround((dset->panel_sd0 - year) * digits));
    for (int s = 0; s < f.pd; s++) {
        if (!f.dated) f.x.push_back(s + 1);
        else if (dset->panel_pd == 1) f.x.push_back(year + s);
        else f.x.push_back(year + (sub - 1 + s) / (double) dset->panel_pd);
    }
    return 0;
}

// The value of unit u in period s, missing outside the sample.
double unit_value(const dataset_record *dset, int v, const panel_frame &f, int u, int s)
{
    // A unit cut by the sample still has pd slots, with NaN in those outside, so period s falls on
    // the same row for each unit.
    const int t = u * f.pd + s;
    return t < dset->t1 || t > dset->t2 ? NAN : dset->Z[v][t];
}

std::string unit_name(const dataset_record *dset, int u, int pd)
{
    const int g = panel_groups_series(dset);
    // The name is read at the unit's first stored observation, even if the sample starts later.
    // Without a usable string, unit 0 becomes "unit 1".
    const char *s = g > 0 ? series_get_string_for_obs(dset, g, u * pd) : nullptr;
    return s != nullptr && *s ? s : "unit " + std::to_string(u + 1);
}

void set_time_axis(plotspec *spec, const dataset_record *dset, const panel_frame &f)
{
    if (f.dated) {
        spec->flags |= GPT_TS;
        spec->frequency = dset->panel_pd;
    } else {
        plotspec_set_title(spec, 1, "period");
    }
}

int plot_unit_means(int v, const dataset_record *dset, const panel_frame &f)
{
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    int err = alloc_data(spec.get(), f.pd, 2);
    for (int s = 0; !err && s < f.pd; s++) {
        double sum = 0;
        int n = 0;
        for (int u = f.u1; u <= f.u2; u++) {
            const double y = unit_value(dset, v, f, u, s);
            if (isfinite(y)) {
                sum += y;
                n++;
            }
        }
        sikvo_matrix_set(spec->data, s, 0, f.x[s]);
        // Units without a finite value don't enter the divisor: 2, NaN and 4 average to 3. A
        // period with no values stays missing rather than zero.
        sikvo_matrix_set(spec->data, s, 1, n > 0 ? sum / n : NAN);
    }
    if (!err) err = add_item(spec.get(), 2, nullptr, GP_STYLE_LINES);
    if (err) return err;
    set_time_axis(spec.get(), dset, f);
    spec->key_spec = GP_KEY_NONE;
    std::string title = std::string("mean ") + series_label(dset, v) + " by period";
    plotspec_set_title(spec.get(), 0, title.c_str());
    return write_plot(spec.get());
}

int plot_units_overlaid(int v, const dataset_record *dset, const panel_frame &f)
{
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_PANEL_TS;
    const int nu = f.u2 - f.u1 + 1;
    // The first column is x and the rest hold one unit each. The items below are added in the same
    // unit order, so that titles and columns agree.
    int err = alloc_data(spec.get(), f.pd, nu + 1);
    for (int s = 0; !err && s < f.pd; s++) {
        sikvo_matrix_set(spec->data, s, 0, f.x[s]);
        for (int u = f.u1; u <= f.u2; u++) {
            sikvo_matrix_set(spec->data, s, u - f.u1 + 1, unit_value(dset, v, f, u, s));
        }
    }
    for (int u = f.u1; !err && u <= f.u2; u++) {
        err = add_item(spec.get(), 2, unit_name(dset, u, f.pd).c_str(), GP_STYLE_LINES);
    }
    if (err) return err;
    set_time_axis(spec.get(), dset, f);
    spec->key_spec = nu <= 10 ? GP_KEY_OUTSIDE : GP_KEY_NONE;
    plotspec_set_title(spec.get(), 0, series_label(dset, v));
    return write_plot(spec.get());
}

// One plot per unit, in a grid or one above another.
int plot_units_apart(int v, const dataset_record *dset, const panel_frame &f, bool stacked)
{
    const int nu = f.u2 - f.u1 + 1, max = stacked ? MAX_STACKED_UNITS : MAX_GRID_UNITS;
    // The limit is tested before the plot file is opened, so a refused request doesn't start one.
    if (nu > max) {
        sikvo_errmsg_sprintf("panplot: too many units for separate plots (at most %d)", max);
        return ERR_INVALID_ARG;
    }
    int err = 0;
    FILE *fp = open_plot_input_file(PT_PANEL_TS, 0, &err);
    if (fp == nullptr) return err;
    // A grid of 5 units gets 3 columns and, rounding up, 2 rows; 10 units get 4 columns and 3
    // rows.
    const int cols = stacked ? 1 : nu <= 2 ? nu : nu <= 4 ? 2 : nu <= 9 ? 3 : 4;
    const int rows = (nu + cols - 1) / cols;
    // The numbers below need a decimal point in any locale. No return may come between this call
    // and the matching pop.
    sikvo_push_c_numeric_locale();
    fputs("set datafile missing \"?\"\nunset key\n", fp);
    fprintf(fp, "set multiplot layout %d,%d title \"%s\"\n", rows, cols,
            gp_safe_text(series_label(dset, v)).c_str());
    for (int u = f.u1; u <= f.u2; u++) {
        fprintf(fp, "set title \"%s\"\n", gp_safe_text(unit_name(dset, u, f.pd).c_str()).c_str());
        // The '-' makes gnuplot read the data from the lines that follow, up to the "e", so each
        // unit's rows must come straight after its plot command.
        fputs("plot '-' using 1:2 w lines\n", fp);
        for (int s = 0; s < f.pd; s++) {
            const double y = unit_value(dset, v, f, u, s);
            // The question mark is what the "set datafile missing" line above declares, so the
            // period keeps its row.
            if (isnan(y)) fprintf(fp, "%.10g ?\n", f.x[s]);
            else fprintf(fp, "%.10g %.10g\n", f.x[s], y);
        }
        fputs("e\n", fp);
    }
    fputs("unset multiplot\n", fp);
    sikvo_pop_c_numeric_locale();
    return finalize_plot_input_file(fp);
}

} // namespace

int sikvo_panel_ts_plot(int v, const dataset_record *dset, sikvo_opt opt)
{
    panel_frame f;
    int err = panel_frame_of(v, dset, f);
    if (err) return err;
    // The order settles combined options: means win over separate plots, and OPT_A over OPT_D.
    // Overlaying is the default, which is why OPT_V is accepted but not tested.
    if (opt & OPT_M) return plot_unit_means(v, dset, f);
    if (opt & (OPT_D | OPT_A)) return plot_units_apart(v, dset, f, (opt & OPT_A) != 0);
    return plot_units_overlaid(v, dset, f);
}

namespace {

int panplot_handler(exec_state *s, dataset_record *dset)
{
    const int *list = s->cmd->list;
    int err = check_list(list, dset, 1);
    if (err) return err;
    if (list[0] != 1) {
        sikvo_errmsg_set("panplot: give one series");
        return ERR_ARG_COUNT;
    }
    // The sequence plot has to branch off here, because sikvo_panel_ts_plot doesn't look at OPT_S.
    if (s->cmd->opt & OPT_S) {
        // the units one after another, as the series is stored
        return gnuplot(list, nullptr, dset, OPT_T | OPT_O);
    }
    return sikvo_panel_ts_plot(list[1], dset, s->cmd->opt);
}

const sikvo_option_word panplot_opts[] = {
    {OPT_M, "means", OPTV_NONE}, {OPT_V, "overlay", OPTV_NONE},
    {OPT_S, "sequence", OPTV_NONE}, {OPT_D, "grid", OPTV_NONE}, {OPT_A, "stack", OPTV_NONE},
};

struct panplot_registrar {
    panplot_registrar()
    {
        sikvo_register_command(PANPLOT, panplot_handler);
        sikvo_register_options(PANPLOT, panplot_opts, G_N_ELEMENTS(panplot_opts));
    }
};

const panplot_registrar registrar;

} // namespace
