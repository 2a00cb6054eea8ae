// Library module: actions on the dataset as a whole and on
// the active series that are not estimations: the description, missing
// values, observation markers and series labels, the Gini coefficient, the
// normal Q-Q plot and the kernel density plot.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "library_stats.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dialogs_analysis.h"
#include "fileselect.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "menustate.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// Serves the menu actions on the dataset's description, missing values, markers and labels, and on
// the active series' Gini coefficient, Q-Q plot and density plot. The markers and labels callbacks
// look at what the dataset holds and offer either loading from a file or exporting and removing.
// Actions that log do so after the work has succeeded, so the log doesn't name a failed action.
// They compose the line in libline and add it verbatim, except the Q-Q plot, which parses its line
// before plotting and logs through record_lib_command.
void log_line(void) { add_command_to_stack(libline, 0); }

// Looks at all observations, not just the current sample, and stops at the first hit. Infinite
// values count as missing as well as NaN. Hidden series are passed over, and the scan starts at
// series 1.
bool has_missing_values(void)
{
    for (int i = 1; i < dataset->v; i++) {
        if (series_is_hidden(dataset, i)) {
            continue;
        }
        const double *x = dataset->Z[i];
        for (int t = 0; t < dataset->n; t++) {
            if (!std::isfinite(x[t])) {
                return true;
            }
        }
    }
    return false;
}

void remove_markers(void)
{
    dataset_destroy_obs_markers(dataset);
    mark_dataset_as_modified();
    // The markers are already gone here. If the line is refused, only the log entry is left out.
    if (lib_command_strcpy("markers --delete") >= 0) {
        log_line();
    }
}

void remove_labels(void)
{
    // A label is removed by setting it to the empty string, for each series from 1 up, whether it
    // had one or not.
    for (int i = 1; i < dataset->v; i++) {
        series_set_label(dataset, i, "");
    }
    if (lib_command_strcpy("labels --delete") >= 0) {
        log_line();
    }
    populate_varlist();
    mark_dataset_as_modified();
}

// fmt must hold exactly one %s, for the path. A negative result means that the line was refused
// and nothing was logged; the file work done before the call stands.
int log_file_command(const char *fmt, const char *path)
{
    int n = lib_command_sprintf(fmt, path);
    if (n >= 0) {
        log_line();
    }
    return n;
}

} // namespace

void dataset_info(GtkAction *, gpointer)
{
    bool empty = dataset->descrip == nullptr || *dataset->descrip == '\0';
    if (empty) {
        if (yes_no_dialog(_("sikvo: add info"),
                          _("The data file contains no informative comments.\n"
                            "Would you like to add some now?"),
                          nullptr) != SIKVO_YES) {
            return;
        }
    } else if (data_status & 0x02) {
        // The printer gets a copy, so the viewer doesn't work on the dataset's own string.
        PRN *prn = sikvo_print_new_with_buffer(g_strdup(dataset->descrip));
        if (prn != nullptr) {
            view_buffer(prn, 80, 400, _("sikvo: data info"), INFO, nullptr);
        }
        return;
    }
    // The address of the pointer is passed, not the text, so the editor can put a new string in
    // the dataset. An empty description gets here only after a yes.
    edit_buffer(&dataset->descrip, 80, 400, _("sikvo: edit data info"), DATA_DESCRIPTION_EDIT);
}

void count_missing(GtkAction *, gpointer)
{
    // Checked first so that the user isn't asked about the form of a report that would have
    // nothing in it.
    if (!has_missing_values()) {
        infobox(_("No missing data values"));
        return;
    }
    const char *opts[] = {N_("Show count of missing values at each observation")};
    // The listing by observation starts ticked for short data only: with 999 observations it is
    // on, with 1000 it is off.
    int active[] = {dataset->n < 1000 ? 1 : 0};
    if (checks_only_dialog(_("sikvo: missing values info"), nullptr, opts, 1, active, 0,
                           nullptr) < 0) {
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    int err = 0;
    // active[0] now holds the user's choice. OPT_A is passed either way, and OPT_V is added only
    // when the box is ticked.
    int count = count_missing_values(dataset, OPT_A | (active[0] ? OPT_V : OPT_NONE), prn, &err);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
    } else if (count > 0) {
        // The printer goes to the viewer here and must not be destroyed afterwards; the two
        // branches that open no window destroy it themselves.
        view_buffer(prn, 78, 300, _("sikvo: missing values info"), SMPL, nullptr);
    } else {
        infobox(_("No missing data values"));
        sikvo_print_destroy(prn);
    }
}

void markers_callback(GtkAction *, gpointer)
{
    if (dataset->S == nullptr) {
        if (yes_no_dialog("sikvo",
                          _("The dataset has no observation markers.\n"
                            "Add some from file now?"),
                          nullptr) == SIKVO_YES) {
            file_selector(AddMarkers, FSEL_DATA_NONE, nullptr);
        }
        return;
    }
    const char *opts[] = {N_("Export the markers to file"), N_("Remove the markers")};
    int resp = radio_dialog("sikvo", _("The dataset has observation markers.\nWould you like to:"),
                            opts, 2, 0, 0, nullptr);
    // The answer is the position in opts, so the two must stay in step. A cancelled dialog matches
    // neither test and changes nothing.
    if (resp == 0) {
        file_selector(SAVE_MARKERS, FSEL_DATA_NONE, nullptr);
    } else if (resp == 1) {
        remove_markers();
    }
}

int do_add_markers(const char *fname)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return ERR_NO_MEMORY;
    }
    int err = add_obs_markers_from_file(dataset, fname, prn);
    // The reader's messages are copied before the printer and its buffer are destroyed. They are
    // shown only after success, since an error has its own message.
    std::string said = sikvo_print_get_buffer(prn) != nullptr ? sikvo_print_get_buffer(prn) : "";
    sikvo_print_destroy(prn);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    log_file_command("markers --from-file=\"%s\"", fname);
    mark_dataset_as_modified();
    if (!said.empty()) {
        // a marker cut to fit is not left unsaid
        infobox(said.c_str());
    }
    return 0;
}

int do_save_markers(const char *fname)
{
    if (dataset->S == nullptr) {
        return ERR_INVALID_ARG;
    }
    FILE *fp = sikvo_fopen(fname, "w");
    if (fp == nullptr) {
        file_write_errbox(fname);
        return ERR_FILE_OPEN;
    }
    // Writes one marker per line for the full data range, even when the sample is narrower.
    for (int t = 0; t < dataset->n; t++) {
        fprintf(fp, "%s\n", dataset->S[t]);
    }
    fclose(fp);
    log_file_command("markers --to-file=\"%s\"", fname);
    return 0;
}

void labels_callback(GtkAction *, gpointer)
{
    if (dataset_has_var_labels(dataset)) {
        const char *opts[] = {N_("Export the labels to file"), N_("Remove the labels")};
        int resp = radio_dialog("sikvo",
                                _("The dataset has variable labels.\nWould you like to:"), opts,
                                2, 0, SAVE_LABELS, nullptr);
        if (resp == 0) {
            file_selector(SAVE_LABELS, FSEL_DATA_NONE, nullptr);
        } else if (resp == 1) {
            remove_labels();
        }
    } else if (yes_no_help_dialog(_("The dataset has no variable labels.\n"
                                    "Add some from file now?"),
                                  ADD_LABELS, nullptr) == SIKVO_YES) {
        file_selector(ADD_LABELS, FSEL_DATA_NONE, nullptr);
    }
}

int do_add_labels(const char *fname)
{
    int err = add_var_labels_from_file(dataset, fname);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    log_file_command("labels --from-file=\"%s\"", fname);
    refresh_data();
    mark_dataset_as_modified();
    return 0;
}

int do_save_labels(const char *fname)
{
    int err = save_var_labels_to_file(dataset, fname);
    if (err) {
        file_write_errbox(fname);
    } else {
        log_file_command("labels --to-file=\"%s\"", fname);
    }
    return err;
}

void do_gini(GtkAction *, gpointer)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    // The printed result goes to a window and the graph is registered only on success, so an error
    // leaves neither behind.
    int err = gini(mdata_active_var(), dataset, OPT_NONE, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    gchar *title = sikvo_window_title(_("Gini coefficient"));
    view_buffer(prn, 78, 200, title, PRINT, nullptr);
    g_free(title);
    register_graph();
}

void do_qqplot(GtkAction *, gpointer)
{
    const char *opts[] = {N_("use sample mean and variance for normal quantiles"),
                          N_("standardize the data"), N_("raw quantiles versus N(0, 1)")};
    gchar *title = sikvo_window_title(_("Q-Q plot"));
    int resp = radio_dialog(title, _("Normal Q-Q plot"), opts, 3, 0, QQPLOT, nullptr);
    g_free(title);
    if (resp < 0) {
        return;
    }
    // Answer 0 gives no flag, 1 gives OPT_Z and 2 gives OPT_R. The same value goes into the
    // command line and to qq_plot, so the logged command matches the plot.
    sikvo_opt opt = resp == 1 ? OPT_Z : resp == 2 ? OPT_R : OPT_NONE;
    int v = mdata_active_var();
    // A list holds its length first and then the series numbers, so this is a list of one series.
    int list[2] = {1, v};
    // Parsing comes before plotting because it fills libcmd, which record_lib_command needs at the
    // end. A refused line becomes an error, so no plot is made for it.
    int err = lib_command_sprintf("qqplot %s%s", dataset->varname[v], print_flags(opt, QQPLOT)) < 0
                  ? ERR_INVALID_ARG
                  : parse_gui_command(libline, &libcmd, dataset);
    if (!err) {
        err = qq_plot(list, dataset, opt);
    }
    if (err) {
        gui_errmsg(err);
        return;
    }
    register_graph();
    record_lib_command();
}

void do_kernel(GtkAction *, gpointer)
{
    // Counts the current sample, and gives 0 without a dataset. A sample from 0 to 28 has 29
    // observations and is refused; one from 0 to 29 is accepted.
    int n = dataset != nullptr ? dataset->t2 - dataset->t1 + 1 : 0;
    if (n < 30) {
        gui_errmsg(ERR_TOO_FEW_OBS);
        return;
    }
    int v = mdata_active_var();
    double bw = 1.0;
    int kernel = density_dialog(v, &bw);
    if (kernel < 0) {
        return;
    }
    // The plugin function is found by name at run time, so the compiler can't check this
    // signature. It must be changed together with the plugin.
    typedef int (*kd_func)(const double *, int, double, const char *, sikvo_opt);
    auto kdfunc = (kd_func) gui_get_plugin_function("kernel_density");
    if (kdfunc == nullptr) {
        return;
    }
    sikvo_opt opt = kernel > 0 ? OPT_O : OPT_NONE;
    // The pointer is moved on to the first sample observation, so that n values from there are
    // exactly the sample.
    int err = kdfunc(dataset->Z[v] + dataset->t1, n, bw, dataset->varname[v], opt);
    if (err) {
        gui_errmsg(err);
        return;
    }
    register_graph();
    // %g follows the numeric locale, and a bandwidth of 0.5 could come out as "0,5". The C locale
    // is held just for the formatting and must be popped on each path.
    sikvo_push_c_numeric_locale();
    int k = lib_command_sprintf(kernel > 0 ? "kdplot %s --alt --scale=%g" : "kdplot %s --scale=%g",
                                dataset->varname[v], bw);
    sikvo_pop_c_numeric_locale();
    if (k >= 0) {
        log_line();
    }
}
