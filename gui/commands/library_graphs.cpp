// Library module: graphs of series chosen in the selection
// dialogs, in the series list or in the main window's selection. Each
// composes its plotting command, has the core parse and draw it, shows the
// plot and records the command.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "library_stats.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "selector.h"
#include "sikvo.h"
#include "treeutils.h"
#include "viewers.h"

namespace {

// Lists are released with free, not delete, so a plain unique_ptr would not do.
struct list_free {
    void operator()(int *list) const noexcept { free(list); }
};
using list_ptr = std::unique_ptr<int, list_free>;

// The list text without its leading blanks, or NULL when there is none.
const char *list_text(selector *sr)
{
    const char *s = selector_list(sr);
    if (s == nullptr) {
        return nullptr;
    }
    // The result points into the string that selector_list gave; it is not a copy to be freed.
    s += strspn(s, " ");
    return *s != '\0' ? s : nullptr;
}

using plotter = int (*)(const int *list, sikvo_opt opt);

// These wrappers give the drawing functions one signature, so that plot_libline can take any of
// them. Those with an unnamed option argument ignore it and draw with OPT_NONE.
int gnuplot_plot(const int *list, sikvo_opt opt) { return gnuplot(list, nullptr, dataset, opt); }
int boxplot_plot(const int *list, sikvo_opt opt) { return boxplots(list, nullptr, dataset, opt); }
int multi_plot(const int *list, sikvo_opt opt) { return multi_plots(list, dataset, opt); }
int qq_plotter(const int *list, sikvo_opt) { return qq_plot(list, dataset, OPT_NONE); }
int control_plotter(const int *list, sikvo_opt)
{
    return xy_plot_with_control(list, nullptr, dataset, OPT_NONE);
}
int means_plotter(const int *list, sikvo_opt)
{
    return panel_means_XY_scatter(list, nullptr, dataset, OPT_NONE);
}

// What a check of the parsed list says: 0 to go on.
using list_check = int (*)(const int *list);

// The common path: libline parsed, checked, plotted, shown and (unless
// told not to) recorded. A parse or check failure gives -1 (the dialog
// stays open); otherwise the plotting error, shown, or 0.
struct plot_step {
    // Runs on the parsed list before anything is drawn. It shows its own error box, so
    // plot_libline adds no message when it returns nonzero.
    list_check check = nullptr;
    bool record = true;
    // Called between the parse and the drawing, for settings the plot needs but its option bits
    // cannot carry.
    std::function<void()> after_parse;
};

// Draws with the opt argument, not with the options parsed from libline. A caller must therefore
// keep the flags in its command text and the bits it passes in step, or the logged command would
// draw another plot.
int plot_libline(plotter plot, sikvo_opt opt, const plot_step &step = plot_step())
{
    int err = parse_gui_command(libline, &libcmd, dataset);
    if (err) {
        gui_errmsg(err);
        return -1;
    }
    if (step.check != nullptr && step.check(libcmd.list) != 0) {
        return -1;
    }
    if (step.after_parse) {
        step.after_parse();
    }
    err = plot(libcmd.list, opt);
    // A failed plot is neither registered nor recorded, so the log holds only commands that drew
    // something.
    if (err) {
        gui_errmsg(err);
        return err;
    }
    register_graph();
    if (step.record) {
        record_lib_command();
    }
    return 0;
}

// A selection's result: open after a parse or check failure only.
int keep_open(int r) { return r < 0 ? 1 : 0; }

// A negative count means the line could not be composed, and libline must then not be parsed.
bool composed(int n) { return n >= 0; }

int needs_second_discrete(const int *list)
{
    // The count is tested first, so list[2] is read only when it exists. For {2, 5, 8}, series 8
    // must be discrete.
    if (list == nullptr || list[0] != 2 || !accept_as_discrete(dataset, list[2], 0)) {
        errbox(_("You must supply two variables, the second of which is discrete"));
        return 1;
    }
    return 0;
}

int needs_third_discrete(const int *list)
{
    // For {3, 5, 6, 8} the discrete one must be series 8, the factor that splits the points.
    if (list == nullptr || list[0] != 3 || !accept_as_discrete(dataset, list[3], 0)) {
        errbox(_("You must supply three variables, the last of which is discrete"));
        return 1;
    }
    return 0;
}

int needs_three(const int *list)
{
    if (list == nullptr || list[0] != 3) {
        errbox(_("You must supply three variables"));
        return 1;
    }
    return 0;
}

// Whether series v takes more than one value within every unit of the
// sample (a missing value counts as different from the unit's first).
bool varies_within_units(int v)
{
    int p = dataset->pd;
    // The sample must start at a unit's first period. With pd = 4, t1 = 8 and t2 = 19 there are 3
    // units, starting at 8, 12 and 16. With no whole unit the loop is skipped and the answer is
    // true, so the caller first makes sure there are several.
    int units = (dataset->t2 - dataset->t1 + 1) / p;
    const double *x = dataset->Z[v];
    for (int k = 0; k < units; k++) {
        int t0 = dataset->t1 + k * p;
        bool varies = false;
        for (int t = t0 + 1; t < t0 + p && !varies; t++) {
            // A NaN differs even from itself, so a unit whose first value is NaN counts as
            // varying.
            varies = !(x[t] == x[t0]);
        }
        if (!varies) {
            return false;
        }
    }
    return true;
}

// Decides whether the boxplot is split by unit. An explicit OPT_P wins, then OPT_S forces a single
// plot; with neither, the split needs a real panel and a series that varies inside every unit.
sikvo_opt boxplot_bits(int v, sikvo_opt flags)
{
    if (flags & OPT_P) {
        return OPT_P;
    }
    if (flags & OPT_S) {
        return OPT_NONE;
    }
    // The test on pd comes before the division, so a zero pd never divides.
    bool panel = dataset->structure == STACKED_TIME_SERIES && dataset->pd > 1 &&
                 (dataset->t2 - dataset->t1 + 1) / dataset->pd > 1;
    return panel && varies_within_units(v) ? OPT_P : OPT_NONE;
}

} // namespace

void do_boxplot_var(int v, sikvo_opt flags)
{
    if (v < 0) {
        return;
    }
    // Only the split and notch bits go further. The same value builds the command text and draws
    // the plot, so the two agree.
    sikvo_opt c = boxplot_bits(v, flags) | (flags & OPT_O);
    if (composed(lib_command_sprintf("boxplot %s%s", dataset->varname[v], print_flags(c, BOXPLOT)))) {
        plot_libline(boxplot_plot, c);
    }
}

namespace {

// The panel graph of series v over the units the user chose.
void panel_graph_var(int v)
{
    int p = dataset->pd;
    int t1 = dataset->t1, t2 = dataset->t2;
    // Observations become unit numbers for the dialog, and back again afterwards. With pd = 5, the
    // sample 10 to 24 is units 2 to 4; if the user picks 3 to 4, it becomes 15 to 24.
    int u1 = t1 / p, u2 = t2 / p;
    int choice = panel_graph_dialog(&u1, &u2);
    // Nothing has been changed yet on cancel, so there is no sample to restore.
    if (choice < 0) {
        return;
    }
    dataset->t1 = u1 * p;
    dataset->t2 = (u2 + 1) * p - 1;
    // Both tables are indexed by choices 0 to 4. One holds the bits for drawing, the other those
    // for the logged line, and they differ for choices 1 and 2. Choice 2 is drawn by
    // regular_ts_plot, so its entry in plot_bits is not read.
    static const sikvo_opt plot_bits[] = {OPT_M, OPT_NONE, OPT_NONE, OPT_D, OPT_A};
    static const sikvo_opt line_bits[] = {OPT_M, OPT_V, OPT_S, OPT_D, OPT_A};
    int err = 0;
    if (choice == 2) {
        err = regular_ts_plot(v);
    } else if (choice < 5) {
        err = sikvo_panel_ts_plot(v, dataset, plot_bits[choice]);
    } else {
        do_boxplot_var(v, choice == 5 ? OPT_P : OPT_S);
    }
    // The sample is restored here, ahead of the returns below, so that every outcome leaves the
    // user's range as it was.
    dataset->t1 = t1;
    dataset->t2 = t2;
    // The boxplot choices have already shown their errors and logged their command in
    // do_boxplot_var; going on would log a second line for the same graph.
    if (choice >= 5) {
        return;
    }
    if (err) {
        gui_errmsg(err);
        return;
    }
    if (composed(lib_command_sprintf("panplot %s%s", dataset->varname[v],
                                     print_flags(line_bits[choice], PANPLOT)))) {
        add_command_to_stack(libline, 0);
    }
    register_graph();
}

} // namespace

// Picks the plot from the data's structure: a frequency distribution for a cross-section, a plain
// time plot for a single unit, and the dialog of panel graphs for several units.
void do_graph_var(int v)
{
    if (v < 1) {
        return;
    }
    if (dataset->structure == CROSS_SECTION) {
        do_freq_dist(nullptr, nullptr);
    } else if (!multi_unit_panel_sample(dataset)) {
        int err = regular_ts_plot(v);
        if (err) {
            gui_errmsg(err);
        } else {
            register_graph();
        }
    } else {
        panel_graph_var(v);
    }
}

void ts_plot_callback(GtkAction *, gpointer) { do_graph_var(mdata_active_var()); }

// ---- OK handlers of the graph selections ----

int do_multi_plots(selector *sr)
{
    const char *s = list_text(sr);
    if (s == nullptr) {
        return 1;
    }
    sikvo_opt opt = selector_get_opts(sr);
    // OPT_T is tested first, so it decides the command even when OPT_O is set as well.
    int n = (opt & OPT_T) ? lib_command_sprintf("tsplots %s", s)
            : (opt & OPT_O) ? lib_command_sprintf("scatters %s --with-lines", s)
                            : lib_command_sprintf("scatters %s", s);
    if (!composed(n)) {
        return 1;
    }
    int r = plot_libline(multi_plot, opt);
    // A plotting error is passed back here, where the other handlers turn it into 0 through
    // keep_open.
    return r < 0 ? 1 : r;
}

int do_regular_boxplot(selector *sr)
{
    const char *s = list_text(sr);
    if (s == nullptr) {
        return 1;
    }
    sikvo_opt opt = selector_get_opts(sr);
    int n = lib_command_sprintf("boxplot %s%s", s, (opt & OPT_O) ? " --notches " : "");
    return composed(n) ? keep_open(plot_libline(boxplot_plot, opt)) : 1;
}

namespace {

// Expects exactly two names, the variable and its factor: "wage sex" gives "summary wage
// --by=sex". Returning 1 leaves the dialog open to correct the choice; a failure after the checks
// gives 0.
int factorized_summary(selector *sr, const char *s)
{
    int n = 0;
    char **names = sikvo_string_split(s, &n, nullptr);
    if (names == nullptr || n != 2) {
        strings_array_free(names, n);
        return 1;
    }
    // Copied into strings because the array is freed on the next line.
    std::string y = names[0], f = names[1];
    strings_array_free(names, n);
    sikvo_opt opt = selector_get_opts(sr);
    int c = (opt & OPT_S) ? lib_command_sprintf("summary %s --simple --by=%s", y.c_str(), f.c_str())
                          : lib_command_sprintf("summary %s --by=%s", y.c_str(), f.c_str());
    if (!composed(c)) {
        return 1;
    }
    int err = parse_gui_command(libline, &libcmd, dataset);
    if (err) {
        gui_errmsg(err);
        return 1;
    }
    // The factor stands in the --by option, not in the parsed list, so its index is looked up by
    // name.
    int fv = current_series_index(dataset, f.c_str());
    if (fv < 1 || !accept_as_discrete(dataset, fv, 0)) {
        errbox(_("You must supply two variables, the second of which is discrete"));
        return 1;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return 0;
    }
    // The factor's name travels as the option's stored value, so it must be set before the summary
    // runs with OPT_B.
    set_optval_string(SUMMARY, OPT_B, f.c_str());
    err = summary_statistics_by(libcmd.list, dataset, opt | OPT_B, prn);
    if (err) {
        sikvo_print_destroy(prn);
        gui_errmsg(err);
        return 0;
    }
    gchar *title = sikvo_window_title(_("summary statistics"));
    view_buffer(prn, 78, 380, title, PRINT, nullptr);
    g_free(title);
    record_lib_command();
    return 0;
}

} // namespace

// Handles two dialog codes; any other returns 1 and does nothing.
int do_factorized_command(selector *sr)
{
    const char *s = list_text(sr);
    if (s == nullptr) {
        return 1;
    }
    int ci = selector_code(sr);
    if (ci == GR_FBOX) {
        if (!composed(lib_command_sprintf("boxplot %s --factorized", s))) {
            return 1;
        }
        plot_step step;
        step.check = needs_second_discrete;
        return keep_open(plot_libline(boxplot_plot, OPT_Z, step));
    }
    return ci == Fsummary ? factorized_summary(sr, s) : 1;
}

int do_dummy_graph(selector *sr)
{
    const char *s = list_text(sr);
    if (s == nullptr || !composed(lib_command_sprintf("gnuplot %s --dummy", s))) {
        return 1;
    }
    plot_step step;
    // The check runs after the parse, when names have become series numbers that can be tested for
    // discreteness.
    step.check = needs_third_discrete;
    return keep_open(plot_libline(gnuplot_plot, OPT_Z, step));
}

int do_xyz_graph(selector *sr)
{
    const char *s = list_text(sr);
    if (s == nullptr || !composed(lib_command_sprintf("gnuplot %s --control", s))) {
        return 1;
    }
    plot_step step;
    step.check = needs_three;
    return keep_open(plot_libline(control_plotter, OPT_NONE, step));
}

int do_qq_from_selector(selector *sr)
{
    // The raw text is used because the format has no blank of its own: " x y" gives "qqplot x y".
    // list_text only tells whether there is anything in it.
    const char *s = selector_list(sr);
    if (list_text(sr) == nullptr || !composed(lib_command_sprintf("qqplot%s", s))) {
        return 1;
    }
    return keep_open(plot_libline(qq_plotter, OPT_NONE));
}

int do_graph_from_selector(selector *sr)
{
    const char *s = list_text(sr);
    if (s == nullptr || !composed(lib_command_sprintf("gnuplot %s", s))) {
        return 1;
    }
    int ci = selector_code(sr);
    // Each flag added to the line has its bit added here, since plot_libline draws from the bits
    // alone.
    sikvo_opt bits = OPT_NONE;
    if (ci == ImpulsePlot) {
        lib_command_strcat(" --with-impulses");
        bits = OPT_M;
    } else if (ci == TSPlot) {
        lib_command_strcat(" --time-series --with-lines");
        bits = OPT_T | OPT_O;
    }
    return keep_open(plot_libline(gnuplot_plot, bits));
}

int show_3d_plot(const int *list, const dataset_record *dset, sikvo_opt opt, int interactive)
{
    // The flag goes in by address, so the branches below follow the value gnuplot_3d leaves in it,
    // not necessarily the one the caller asked for.
    int err = gnuplot_3d(list, nullptr, dset, opt, &interactive);
    if (err) {
        gui_errmsg(err);
    } else if (interactive) {
        err = gnuplot_view_3d(sikvo_plotfile());
        if (err) {
            gui_errmsg(err);
        }
    } else {
        register_graph();
    }
    return err;
}

int do_splot_from_selector(selector *sr)
{
    int err = 0;
    if (list_text(sr) == nullptr) {
        return 1;
    }
    // The list is held by a list_ptr, so it is freed on the error return as well as after the
    // plot.
    list_ptr list(generate_list(selector_list(sr), dataset, 0, &err));
    if (err) {
        gui_errmsg(err);
        return err;
    }
    return show_3d_plot(list.get(), dataset, OPT_NONE, (selector_get_opts(sr) & OPT_I) ? 1 : 0);
}

// ---- graphs of the main window's selection ----

namespace {

// The text must begin with a blank, as "gnuplot%s" adds none. The dialogs work on a buffer of
// their own, which is composed into the command when they return 0.
void scatter_of_selection(std::string &text, int n)
{
    char buf[MAXLINE];
    g_strlcpy(buf, text.c_str(), sizeof buf);
    if (multi_unit_panel_sample(dataset)) {
        // The values match the labels by position: the first choice leaves opt at 0, the second
        // sets OPT_B for the group means.
        static const int vals[] = {0, (int) OPT_B};
        const char *strs[] = {_("Plot all data"), _("Plot group means")};
        sikvo_opt opt = OPT_NONE;
        dialog_opts *dopts = dialog_opts_new(2, 0, &opt, vals, strs);
        int resp = maybe_reorder_list_with_opts(buf, dopts, nullptr);
        dialog_opts_free(dopts);
        if (resp != 0 || !composed(lib_command_sprintf("gnuplot%s%s", buf, ""))) {
            return;
        }
        if (opt & OPT_B) {
            plot_step step;
            step.record = false;  // the command has no form for group means
            plot_libline(means_plotter, OPT_NONE, step);
        } else {
            plot_libline(gnuplot_plot, OPT_NONE);
        }
        return;
    }
    sikvo_opt opt = OPT_NONE;
    int resp;
    // Only a plot of two series gets the option to drop the fitted line; with more, the dialog
    // just offers the order.
    if (n == 2) {
        static const int vals[] = {(int) OPT_F};
        const char *strs[] = {_("suppress fitted line")};
        dialog_opts *dopts = dialog_opts_new(1, 2, &opt, vals, strs);
        resp = maybe_reorder_list_with_opts(buf, dopts, nullptr);
        dialog_opts_free(dopts);
    } else {
        resp = maybe_reorder_list(buf, nullptr);
    }
    if (resp != 0 || !composed(lib_command_sprintf("gnuplot%s%s", buf, ""))) {
        return;
    }
    plot_step step;
    if (opt & OPT_F) {
        lib_command_strcat(" --fit=none");
        // The option's value "none" is stored after the parse and before the drawing, while the
        // text added above carries the same choice into the log.
        step.after_parse = [] { set_optval_string(GNUPLOT, OPT_F, "none"); };
    }
    plot_libline(gnuplot_plot, opt & OPT_F, step);
}

} // namespace

namespace {

void ts_plot_of_selection(const std::string &text)
{
    // A single series asks nothing and keeps 0, the single graph.
    int resp = 0;
    if (mdata_selection_count() > 1) {
        const char *opts[] = {_("on a single graph"), _("in separate small graphs")};
        resp = radio_dialog(_("sikvo: define graph"), _("Plot the series"), opts, 2, 0, 0, nullptr);
        if (resp < 0) {
            return;
        }
    }
    if (resp == 1) {
        // Skips the leading blank, because this format already has one before the list.
        if (composed(lib_command_sprintf("scatters %s --with-lines", text.c_str() + 1))) {
            plot_libline(multi_plot, OPT_O);
        }
    } else if (composed(lib_command_sprintf("gnuplot%s%s", text.c_str(), " --time-series --with-lines"))) {
        plot_libline(gnuplot_plot, OPT_T | OPT_O);
    }
}

} // namespace

// Turns the selection into names once, then hands the text to the composer for the plot's code.
// Any code other than ScatterPlot or TSPlot gives a plain gnuplot command without a dialog.
void plot_from_selection(int code)
{
    list_ptr list(main_window_selection_as_list());
    if (list == nullptr || list.get()[0] == 0) {
        return;
    }
    int n = list.get()[0], err = 0;
    char *s = sikvo_list_to_string(list.get(), dataset, &err);
    list.reset();
    std::string text = s != nullptr ? s : "";
    free(s);
    if (text.empty()) {
        return;
    }
    // Guarantees the leading blank that the formats without a space, and the skip in
    // ts_plot_of_selection, rely on.
    if (text[0] != ' ') {
        text = " " + text;
    }
    if (code == ScatterPlot) {
        scatter_of_selection(text, n);
    } else if (code == TSPlot) {
        ts_plot_of_selection(text);
    } else if (composed(lib_command_sprintf("gnuplot%s%s", text.c_str(), ""))) {
        plot_libline(gnuplot_plot, OPT_NONE);
    }
}
