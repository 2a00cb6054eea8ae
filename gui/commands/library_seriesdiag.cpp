// Library module: diagnostics of the main window's active
// series: frequency distribution, range-mean graph, Hurst exponent and
// fractional integration.
#include <cmath>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dialogs_analysis.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// Filled by ask_freq_choice, then read by both compose_freq_line and get_freq, so that the
// recorded command and the computed result rest on the same choice. NaN in fmin or fwid means that
// no explicit bins were set.
struct freq_choice {
    int bins = 0;           // 0: the core's default
    int default_bins = 0;
    double fmin = NAN;
    double fwid = NAN;
    int dist = 0;           // 0, D_NORMAL or D_GAMMA
    int plot = 1;
    bool discrete = false;
};

// The binning and tests asked of the user; false when cancelled or after
// an error was shown.
bool ask_freq_choice(int v, freq_choice *fc)
{
    const double *x = dataset->Z[v];
    // A dummy series skips the dialog and keeps the other defaults. As bins is 3 and default_bins
    // still 0, compose_freq_line writes --nbins=3 and, with plot at 1, adds the plot option.
    if (sikvo_isdummy(dataset->t1, dataset->t2, x)) {
        fc->bins = 3;
        return true;
    }
    gchar *title = sikvo_window_title(_("frequency distribution"));
    // A negative answer counts as cancelled, and only a dialog call below can replace this
    // starting value.
    int resp = -1;
    if (accept_as_discrete(dataset, v, 1)) {
        fc->discrete = true;
        double lo = 0, hi = 0;
        int n = sikvo_minmax(dataset->t1, dataset->t2, x, &lo, &hi);
        // With no usable observation in the sample there is no range to show, so the dialog is not
        // opened.
        if (n == 0) {
            g_free(title);
            gui_errmsg(ERR_MISSING);
            return false;
        }
        gchar *range = g_strdup_printf(_("range %g to %g"), lo, hi);
        gchar *blurb = g_strdup_printf("%s (n = %d, %s)", dataset->varname[v], n, range);
        // These two only satisfy the dialog's parameters. The fields in fc stay NaN and bins stays
        // 0, so no binning options reach the command line.
        double fmin = lo, fwid = 1;  // not offered for a discrete series
        resp = freq_dialog(title, blurb, nullptr, n, &fmin, &fwid, lo, hi, &fc->dist, &fc->plot);
        g_free(blurb);
        g_free(range);
    } else {
        int n = 0;
        double xmax = 0, xmin = 0, width = 0;
        int err = freq_setup(v, dataset, &n, &xmax, &xmin, &fc->default_bins, &width);
        if (err) {
            g_free(title);
            gui_errmsg(err);
            return false;
        }
        fc->bins = fc->default_bins;
        fc->fmin = xmin;  // the proposals the dialog starts from
        fc->fwid = width;
        gchar *blurb = g_strdup_printf(_("%s: %d observations"), dataset->varname[v], n);
        // The largest number of bins offered is odd: 100 observations give 99, while 101 give 101.
        // The dialog works directly on the fields of fc, which hold the proposals until it changes
        // them.
        resp = freq_dialog(title, blurb, &fc->bins, n % 2 == 0 ? n - 1 : n, &fc->fmin, &fc->fwid,
                           xmin, xmax, &fc->dist, &fc->plot);
        g_free(blurb);
    }
    g_free(title);
    return resp >= 0;
}

// Builds the command in libline, which do_freq_dist then parses. An explicit start and width take
// precedence over the number of bins, and that number is written only when it differs from the
// default.
bool compose_freq_line(int v, const freq_choice &fc)
{
    const char *name = dataset->varname[v];
    const char *dtext = fc.dist == D_NORMAL ? " --normal" : fc.dist == D_GAMMA ? " --gamma" : "";
    int n;
    if (fc.discrete) {
        n = lib_command_sprintf("freq %s%s", name, dtext);
    } else if (std::isfinite(fc.fmin) && std::isfinite(fc.fwid)) {
        char a[32], b[32];
        // g_ascii_formatd writes a point as decimal sign in every locale; a decimal comma from the
        // user's locale would not belong in a command.
        g_ascii_formatd(a, sizeof a, "%g", fc.fmin);
        g_ascii_formatd(b, sizeof b, "%g", fc.fwid);
        n = lib_command_sprintf("freq %s --min=%s --binwidth=%s%s", name, a, b, dtext);
    } else if (fc.bins == fc.default_bins) {
        n = lib_command_sprintf("freq %s%s", name, dtext);
    } else {
        n = lib_command_sprintf("freq %s --nbins=%d%s", name, fc.bins, dtext);
    }
    // The plot option is appended to the line already composed, so this runs only if composing
    // worked. Its result replaces n, and a failure of either step makes the function return false.
    if (n >= 0 && fc.plot) {
        n = lib_command_strcat(" --plot=display");
    }
    return n >= 0;
}

} // namespace

void do_freq_dist(GtkAction *, gpointer)
{
    int v = mdata_active_var();
    freq_choice fc;
    // The order matters: without an active series no dialog opens, and the line is composed only
    // after the choice is complete.
    if (v < 1 || !ask_freq_choice(v, &fc) || !compose_freq_line(v, fc)) {
        return;
    }
    // This mirrors the --normal and --gamma flags of the composed line, as get_freq takes its
    // option from here and not from the parsed command.
    sikvo_opt opt = fc.dist == D_NORMAL ? OPT_Z : fc.dist == D_GAMMA ? OPT_O : OPT_NONE;
    int err = parse_gui_command(libline, &libcmd, dataset);
    FreqDist *freq = nullptr;
    if (!err) {
        freq = get_freq(v, dataset, fc.fmin, fc.fwid, fc.bins, 1, opt, &err);
    }
    if (err) {
        gui_errmsg(err);
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn) == 0) {
        print_freq(freq, v, dataset, prn);
        gchar *title = sikvo_window_title(_("frequency distribution"));
        view_buffer(prn, 78, 340, title, FREQ, nullptr);
        g_free(title);
    }
    if (fc.plot) {
        // The printed table is already in its window by now, so a failed plot takes away only the
        // graph and the recording of the command.
        err = plot_freq(freq, fc.dist, OPT_NONE);
        if (err) {
            gui_errmsg(err);
        } else {
            register_graph();
        }
    }
    if (!err) {
        record_lib_command();
    }
    // The window was given no data object, so the distribution is still owned here and is freed
    // after the plot has used it.
    free_freq(freq);
}

namespace {

using series_plugin = int (*)(int v, const dataset_record *dset, sikvo_opt opt, PRN *prn);

// Runs a plug-in on series v; its error (shown) or 0, with the output in
// *pprn (NULL when none could be made).
int run_series_plugin(const char *name, int v, sikvo_opt opt, PRN **pprn)
{
    *pprn = nullptr;
    // The plug-in is found by name and cast without a check of its type, so a function run through
    // here must have exactly the series_plugin signature.
    auto fn = reinterpret_cast<series_plugin>(gui_get_plugin_function(name));
    // The function is looked up first, so if it is missing no buffer is opened and *pprn stays
    // NULL. do_hurst relies on that to tell whether there is output.
    if (fn == nullptr || bufopen(pprn)) {
        return ERR_EXTERNAL;
    }
    int err = fn(v, dataset, opt, *pprn);
    if (err) {
        gui_errmsg(err);
    }
    return err;
}

} // namespace

void do_range_mean(GtkAction *, gpointer)
{
    int v = mdata_active_var();
    const char *opts[] = {_("Trim maximum and minimum in sub-samples")};
    int active[] = {0};
    // The dialog writes the tick back into active[0], which then selects both OPT_T for the
    // plug-in and --trim in the recorded command. A negative answer means cancelled.
    if (v < 1 || checks_only_dialog(_("sikvo: range-mean graph"), nullptr, opts, 1, active, 0,
                                    nullptr) < 0) {
        return;
    }
    PRN *prn = nullptr;
    int err = run_series_plugin("range_mean_graph", v, active[0] ? OPT_T : OPT_NONE, &prn);
    if (err) {
        // No window takes the buffer on this path, so it is destroyed here. On success view_buffer
        // receives it instead.
        sikvo_print_destroy(prn);
        return;
    }
    register_graph();
    if (lib_command_sprintf("rmplot %s%s", dataset->varname[v], active[0] ? " --trim" : "") >= 0) {
        record_command_verbatim();
    }
    view_buffer(prn, 60, 350, _("sikvo: range-mean statistics"), RMPLOT, nullptr);
}

void do_hurst(GtkAction *, gpointer)
{
    int v = mdata_active_var();
    if (v < 1) {
        return;
    }
    PRN *prn = nullptr;
    int err = run_series_plugin("hurst_exponent", v, OPT_NONE, &prn);
    if (prn == nullptr) {
        return;
    }
    // The graph and the command depend on success, but output that exists is shown even after an
    // error.
    if (!err) {
        register_graph();
        if (lib_command_sprintf("hurst %s", dataset->varname[v]) >= 0) {
            record_command_verbatim();
        }
    }
    view_buffer(prn, 60, 350, _("sikvo: Hurst exponent"), HURST, nullptr);
}

void do_fractint(GtkAction *, gpointer)
{
    int v = mdata_active_var();
    int n = dataset->t2 - dataset->t1 + 1;
    int order = auto_spectrum_order(n, OPT_NONE);
    // The lag order can run from 2 to half the sample length, so 100 observations allow at most
    // 50. The automatic order is only the starting value.
    if (v < 1 || spin_dialog(_("sikvo: fractional integration"), nullptr, &order, _("Lag order:"),
                             2, n / 2, FRACTINT, nullptr) < 0) {
        return;
    }
    if (lib_command_sprintf("fractint %s %d%s", dataset->varname[v], order,
                            print_flags(OPT_A, FRACTINT)) < 0) {
        return;
    }
    int err = parse_gui_command(libline, &libcmd, dataset);
    PRN *prn = nullptr;
    if (!err) {
        err = bufopen(&prn);
    }
    if (!err) {
        // The series and options come from the parsed command, so the run matches what
        // record_lib_command stores afterwards. The lag order is the dialog's own value, which was
        // also written into that command.
        err = fractint(libcmd.list[1], order, dataset, libcmd.opt, prn);
    }
    if (err) {
        sikvo_print_destroy(prn);
        gui_errmsg(err);
        return;
    }
    record_lib_command();
    view_buffer(prn, 60, 400, _("sikvo: fractional integration"), FRACTINT, nullptr);
}
