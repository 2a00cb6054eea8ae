// Library module: the descriptive actions of the View and
// Variable menus and of the series pop-ups (summary statistics,
// correlations, principal components, Mahalanobis distances, cross
// tabulation, normality test, correlograms and periodograms), and the
// saving of distances and components as series.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "library_stats.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dialogs_analysis.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "newseries_name.h"
#include "sikvo.h"
#include "treeutils.h"
#include "viewers.h"

namespace {

// These lists are released with free(), so a list_ptr may own full_var_list's result but must not
// hold libcmd.list, which belongs to the command.
struct list_free {
    void operator()(int *list) const noexcept { free(list); }
};
using list_ptr = std::unique_ptr<int, list_free>;

struct text_free {
    void operator()(char *s) const noexcept { free(s); }
};
using text_ptr = std::unique_ptr<char, text_free>;

// A print object the caller gives away to a window or destroys.
struct print_buffer {
    // Opening may fail, and the constructor has no way to report it, so users of the struct test
    // prn for NULL before printing.
    PRN *prn = nullptr;
    print_buffer() { bufopen(&prn); }
    ~print_buffer() { sikvo_print_destroy(prn); }
    // Two copies would destroy the same PRN twice, hence no copying.
    print_buffer(const print_buffer &) = delete;
    print_buffer &operator=(const print_buffer &) = delete;
    // Clears prn before handing the object out, so the destructor no longer destroys what a window
    // now owns. Without a release, each early return cleans up by itself.
    PRN *release()
    {
        PRN *p = prn;
        prn = nullptr;
        return p;
    }
};

// The remembered choice of the summary question: 0 main, 1 full statistics.
int summary_deflt = 0;
// Remembered correlogram options: OPT_A no partial autocorrelations,
// OPT_B Bartlett standard errors.
sikvo_opt corrgm_opt = OPT_NONE;

// The window of a descriptive result.
struct op_window {
    std::string title;
    int width = 78;
    int height = 380;
    int role = 0;
};

// Both ends of the sample count: t1 = 0 and t2 = 99 give 100 observations. A NULL dataset gives 0.
int sample_length(const dataset_record *dset)
{
    return dset != nullptr ? dset->t2 - dset->t1 + 1 : 0;
}

// Copies the title into a std::string so that the GLib string can be freed at once. The argument
// is the untranslated text, marked with N_ by the callers and translated here.
std::string window_title(const char *what)
{
    gchar *t = sikvo_window_title(_(what));
    std::string out = t;
    g_free(t);
    return out;
}

const char *list_or_empty(const char *s) { return s != nullptr ? s : ""; }

// The variants for all series and those for the active series are left out, because do_menu_op may
// run them with a NULL list.
bool needs_list(int ci)
{
    return ci == CORR || ci == PCA || ci == XTAB || ci == MAHAL || ci == SUMMARY ||
           ci == SUMMARY_SELECTED;
}

// Main or full statistics for a summary of all or of the selected series;
// false when cancelled.
bool ask_summary_kind(sikvo_opt *opt)
{
    const char *opts[] = {N_("Show main statistics"), N_("Show full statistics")};
    int resp = radio_dialog(nullptr, nullptr, opts, 2, summary_deflt, 0, nullptr);
    if (resp < 0) {
        return false;
    }
    // The answer is kept as the default for the next time the question is asked. Answer 0, main
    // statistics, sets OPT_S, which compose_op turns into --simple.
    summary_deflt = resp;
    if (resp == 0) {
        *opt |= OPT_S;
    }
    return true;
}

// Composes the command line and the window; false to stop.
bool compose_op(int ci, const char *liststr, sikvo_opt opt, op_window *w)
{
    const char *list = list_or_empty(liststr);
    const char *simple = (opt & OPT_S) ? " --simple" : "";
    int n = -1;
    switch (ci) {
    case CORR: case CORR_ALL:
        // For all series the bare command is written without a list; do_menu_op fills in the full
        // list after parsing.
        n = ci == CORR ? lib_command_sprintf("corr%s%s", list, print_flags(opt, CORR))
                       : lib_command_sprintf("corr");
        *w = {window_title(N_("correlation matrix")), 78, 380, CORR};
        break;
    case PCA:
        n = lib_command_sprintf("pca%s%s", list, print_flags(opt, PCA));
        *w = {window_title(N_("principal components")), 78, 380, PCA};
        break;
    case XTAB:
        n = lib_command_sprintf("xtab %s%s", list, print_flags(opt, XTAB));
        *w = {window_title(N_("cross tabulation")), 78, 340, XTAB};
        break;
    case MAHAL:
        // List texts follow the command word without a separator, so a list that is not empty has
        // to start with a space.
        n = lib_command_sprintf("mahal%s", list);
        *w = {window_title(N_("Mahalanobis distances")), 60, 380, MAHAL};
        break;
    case SUMMARY: case SUMMARY_ALL: case SUMMARY_SELECTED:
        n = lib_command_sprintf("summary%s%s", list, simple);
        *w = {window_title(N_("summary statistics")), 78, 380, SUMMARY};
        break;
    case VarSummary: {
        // This case and NORMTEST take the main window's active series and ignore liststr.
        const char *vname = dataset->varname[mdata_active_var()];
        n = lib_command_sprintf("summary %s", vname);
        gchar *t = g_strdup_printf("sikvo: %s%s", _("summary stats: "), vname);
        *w = {t, 78, 300, SUMMARY};
        g_free(t);
        break;
    }
    case NORMTEST:
        // The test leaves no result object behind, so its window gets the plain PRINT role.
        n = lib_command_sprintf("normtest %s --all", dataset->varname[mdata_active_var()]);
        *w = {window_title(N_("normality test")), 78, 300, PRINT};
        break;
    // An unknown code writes no command, so the caller stops before parsing whatever libline still
    // holds.
    default:
        return false;
    }
    return n >= 0;
}

// Runs the parsed command on the list; the object the window keeps (or
// NULL) and the error in *err.
void *run_op(int ci, const int *list, PRN *prn, op_window *w, int *err)
{
    sikvo_opt opt = libcmd.opt;
    switch (ci) {
    case CORR: case CORR_ALL: {
        VMatrix *c = corrlist(CORR, list, dataset, opt, err);
        if (c != nullptr) {
            print_corrmat(c, dataset, prn);
        }
        return c;
    }
    case PCA: {
        VMatrix *c = corrlist(PCA, list, dataset, opt, err);
        // The matrix is both printed and kept for the window, from where add_pca_data uses it
        // again. If the plug-in fails it is freed here and NULL returned, since no window will own
        // it.
        if (c != nullptr && (*err = call_pca_plugin(c, dataset, OPT_NONE, prn)) != 0) {
            free_vmatrix(c);
            c = nullptr;
        }
        return c;
    }
    case MAHAL:
        // A list of up to four series is run with OPT_V in place of the command's options; from
        // five on the parsed options apply.
        return get_mahal_distances(list, dataset, list[0] < 5 ? OPT_V : opt, prn, err);
    case NORMTEST:
        *err = sikvo_normality_test(list[1], dataset, OPT_A, prn);
        return nullptr;
    case XTAB:
        // Exactly two series give one table, which the window keeps as its object. Any other count
        // goes through crosstab, which yields no object, so the role is changed to PRINT to match.
        if (list[0] == 2) {
            Xtab *tab = single_crosstab(list, dataset, opt, prn, err);
            if (tab != nullptr) {
                print_xtab(tab, dataset, opt, prn);
            }
            return tab;
        }
        w->role = PRINT;
        *err = crosstab(list, dataset, opt, prn);
        return nullptr;
    // The summary codes all end up here, including VarSummary, whose list holds just the active
    // series.
    default: {
        Summary *s = get_summary(list, dataset, opt, prn, err);
        if (s != nullptr) {
            print_summary(s, dataset, prn);
        }
        return s;
    }
    }
}

// The correlogram of the last series of dset (residuals) or of the parsed
// series: the values printed and the plot written.
int corrgm_run(dataset_record *dset, int v, int order, int nparam, sikvo_opt opt, PRN *prn)
{
    int err = corrgram(v, order, nparam, dset, opt, prn);
    if (!err) {
        Corrgram *c = nullptr;
        err = corrgram_values(v, order, dset, opt, &c);
        if (!err) {
            err = plot_corrgm(c);
        }
        free_corrgram(c);
    }
    return err;
}

} // namespace

// Each action is written as a command line, parsed, and run from the parsed list and options, so
// the recorded command is the one that ran. Nothing is recorded or shown if a step fails, and
// print_buffer then discards the output.
void do_menu_op(int ci, const char *liststr, sikvo_opt opt, GtkWidget *)
{
    if (needs_list(ci) && liststr == nullptr) {
        return;
    }
    if ((ci == SUMMARY_ALL || ci == SUMMARY_SELECTED) && !ask_summary_kind(&opt)) {
        return;
    }
    op_window w;
    if (!compose_op(ci, liststr, opt, &w)) {
        return;
    }
    int err = parse_gui_command(libline, &libcmd, dataset);
    if (err) {
        gui_errmsg(err);
        return;
    }
    print_buffer pb;
    if (pb.prn == nullptr) {
        return;
    }
    // Owns a list only when one is built below. Otherwise list borrows from libcmd, and it must
    // not be freed here.
    list_ptr all;
    const int *list = libcmd.list;
    // An empty parsed list means all series, as with the bare "corr" or "summary" command.
    if (list == nullptr || list[0] == 0) {
        int nv = 0;
        all.reset(full_var_list(dataset, &nv));
        list = all.get();
    }
    if (list == nullptr) {
        gui_errmsg(ERR_ARG_COUNT);
        return;
    }
    void *obj = run_op(ci, list, pb.prn, &w, &err);
    if (err) {
        gui_errmsg(err);
        return;
    }
    record_lib_command();
    // The window receives both the print buffer and the result object, so neither is released
    // here.
    view_buffer(pb.release(), w.width, w.height, w.title.c_str(), w.role, obj);
}

// Passed to simple_selection by menu_op_action. It returns 1 when the selector has no list and 0
// once the action was started, even if that action fails or is cancelled.
int menu_op_wrapper(selector *sr)
{
    const char *list = selector_list(sr);
    if (list == nullptr) {
        return 1;
    }
    do_menu_op(selector_code(sr), list, selector_get_opts(sr), nullptr);
    return 0;
}

void menu_op_action(GtkAction *action, gpointer)
{
    const char *name = gtk_action_get_name(action);
    // An action's name doubles as its command word, so renaming a menu action breaks the lookup;
    // VarSummary is the one name matched separately.
    int ci = strcmp(name, "VarSummary") == 0 ? VarSummary : sikvo_command_number(name);
    // These two work on the active series and need no selection dialog. The others go through the
    // selector, which leads back to do_menu_op by way of menu_op_wrapper.
    if (ci == VarSummary || ci == NORMTEST) {
        do_menu_op(ci, nullptr, OPT_NONE, nullptr);
        return;
    }
    const char *what = ci == PCA       ? N_("Principal Components Analysis")
                       : ci == XTAB    ? N_("cross tabulation")
                       : ci == SUMMARY ? N_("summary statistics")
                       : ci == MAHAL   ? N_("Mahalanobis distances")
                                       : N_("correlation matrix");
    gchar *title = sikvo_window_title(_(what));
    simple_selection(ci, title, menu_op_wrapper, nullptr);
    g_free(title);
}

// With resid set, the series is the last one in dset and is analysed directly, without a recorded
// command. Otherwise the active series is run through a parsed command, and nparam is not used.
void real_do_corrgm(dataset_record *dset, int resid, int nparam, GtkWidget *parent)
{
    int n = sample_length(dset);
    int order = auto_acf_order(n);
    const char *opts[] = {N_("Show partial autocorrelations"), N_("Use Bartlett standard errors")};
    // The first box is the reverse of its option: OPT_A suppresses partial autocorrelations, so it
    // is ticked when OPT_A is absent. Starting from OPT_NONE the boxes are {1, 0}, and unticking
    // the first gives OPT_A.
    int active[] = {(corrgm_opt & OPT_A) ? 0 : 1, (corrgm_opt & OPT_B) ? 1 : 0};
    gchar *title = sikvo_window_title(_("correlogram"));
    int resp = checks_dialog(title, nullptr, opts, 2, active, 0, 0, 0, nullptr, &order,
                             _("Maximum lag:"), 1, n - 1, CORRGM, parent);
    if (resp < 0) {
        g_free(title);
        return;
    }
    // Remembered as soon as the dialog is accepted, even if the computation then fails. OPT_R is
    // added for residuals only in the call, so it does not stick.
    corrgm_opt = (active[0] ? OPT_NONE : OPT_A) | (active[1] ? OPT_B : OPT_NONE);
    print_buffer pb;
    int err = pb.prn == nullptr ? ERR_NO_MEMORY : 0;
    if (!err && resid) {
        err = corrgm_run(dset, dset->v - 1, order, nparam, corrgm_opt | OPT_R, pb.prn);
    } else if (!err) {
        // A line that cannot be composed is turned into an error, which keeps the parser from
        // running on it.
        err = lib_command_sprintf("corrgm %s %d", dset->varname[mdata_active_var()], order) < 0
                  ? ERR_INVALID_ARG
                  : parse_gui_command(libline, &libcmd, dset);
        if (!err) {
            err = corrgm_run(dset, libcmd.list[1], order, 0, corrgm_opt, pb.prn);
        }
        if (!err) {
            record_lib_command();
        }
    }
    if (err) {
        gui_errmsg(err);
    } else {
        register_graph();
        view_buffer(pb.release(), 78, 360, title, CORRGM, nullptr);
    }
    g_free(title);
}

void real_do_pergm(dataset_record *dset, int resid, GtkWidget *parent)
{
    int n = sample_length(dset);
    int bw = auto_spectrum_order(n, OPT_O);
    sikvo_opt opt = OPT_NONE;
    // The bandwidth is limited to between 2 and half the sample: 2 to 50 for 100 observations.
    if (pergm_dialog(&opt, &bw, 2, n / 2, parent) < 0) {
        return;
    }
    print_buffer pb;
    int err = pb.prn == nullptr ? ERR_NO_MEMORY : 0;
    if (!err && resid) {
        // Residuals are passed as the data of the last series, not by ID as below. OPT_P is added
        // in both branches and is not part of the command text.
        err = residual_periodogram(dset->Z[dset->v - 1], bw, dset, opt | OPT_P, pb.prn);
    } else if (!err) {
        const char *vname = dset->varname[mdata_active_var()];
        err = lib_command_sprintf("pergm %s %d%s", vname, bw, print_flags(opt, PERGM)) < 0
                  ? ERR_INVALID_ARG
                  : parse_gui_command(libline, &libcmd, dset);
        if (!err) {
            err = periodogram(libcmd.list[1], bw, dset, libcmd.opt | OPT_P, pb.prn);
        }
        if (!err) {
            record_lib_command();
        }
    }
    if (err) {
        gui_errmsg(err);
        return;
    }
    // Reached only when the periodogram worked, so a failed run neither registers a graph nor
    // opens a window.
    register_graph();
    gchar *title = sikvo_window_title(_("periodogram"));
    view_buffer(pb.release(), 60, 400, title, PERGM, nullptr);
    g_free(title);
}

void do_corrgm(GtkAction *, gpointer) { real_do_corrgm(dataset, 0, 0, nullptr); }

void do_pergm(GtkAction *, gpointer) { real_do_pergm(dataset, 0, nullptr); }

int do_xcorrgm(selector *sr)
{
    // Keeps the main window's selection text alive while list points to it. A selector's list is
    // only borrowed, so own stays empty in that case.
    text_ptr own;
    const char *list = nullptr;
    if (sr != nullptr) {
        list = selector_list(sr);
    } else {
        own.reset(main_window_selection_as_string());
        list = own.get();
    }
    if (list == nullptr) {
        return 1;
    }
    int quarter = sample_length(dataset) / 4;
    // The proposed lag is capped at a quarter of the sample, which is also the dialog's maximum:
    // 100 observations allow lags up to 25.
    int order = std::min(default_lag_order(dataset), quarter);
    gchar *title = sikvo_window_title(_("cross-correlogram"));
    int resp = spin_dialog(title, nullptr, &order, _("Lag order:"), 1, quarter, 0, nullptr);
    if (resp < 0) {
        g_free(title);
        // Cancelling returns 0 and so does not count as a failure; a missing list returns 1.
        return 0;
    }
    int err = lib_command_sprintf("xcorrgm%s %d", list, order) < 0 ? 1 : 0;
    if (!err && (err = parse_gui_command(libline, &libcmd, dataset)) != 0) {
        gui_errmsg(err);
    }
    print_buffer pb;
    if (!err && pb.prn == nullptr) {
        err = 1;
    }
    if (!err) {
        err = xcorrgram(libcmd.list, order, dataset, OPT_NONE, pb.prn);
        if (err) {
            gui_errmsg(err);
        } else {
            record_lib_command();
            view_buffer(pb.release(), 60, 300, title, XCORRGM, nullptr);
            register_graph();
        }
    }
    g_free(title);
    return err;
}

// Plots directly and writes the matching command only afterwards, so a failed plot leaves no
// command behind. Errors are returned, not shown.
int regular_ts_plot(int v)
{
    int list[2] = {1, v};
    int err = gnuplot(list, nullptr, dataset, OPT_O | OPT_T);
    if (err) {
        return err;
    }
    if (lib_command_sprintf("gnuplot %s --time-series --with-lines", dataset->varname[v]) >= 0) {
        add_command_to_stack(libline, 0);
    }
    return 0;
}

int maybe_reorder_list(char *liststr, GtkWidget *parent)
{
    return maybe_reorder_list_with_opts(liststr, nullptr, parent);
}

// Lets the user choose the X variable and moves it to the end of the list, rewriting liststr in
// place with names. Returns 1 on cancel, with liststr unchanged.
int maybe_reorder_list_with_opts(char *liststr, dialog_opts *opts, GtkWidget *parent)
{
    int err = 0;
    list_ptr list(command_list_from_string(liststr, &err));
    if (err || list == nullptr) {
        return err ? err : ERR_ARG_COUNT;
    }
    int *l = list.get();
    int xvar = select_var_from_list_with_opt(l, _("X-axis variable"), opts, 0, parent);
    if (xvar < 0) {
        return 1;
    }
    int n = l[0];
    // The chosen variable is already last, so the text can stay as it is.
    if (l[n] == xvar) {
        return 0;
    }
    for (int i = 1; i < n; i++) {
        if (l[i] == xvar) {
            // The chosen variable changes places with the last one, and the others keep their
            // positions: 2 3 5 with X variable 2 becomes 5 3 2.
            l[i] = l[n];
            l[n] = xvar;
            break;
        }
    }
    std::string text;
    for (int i = 1; i <= n; i++) {
        // Each name is preceded by a space, so the text can follow a command word directly.
        text += std::string(" ") + dataset->varname[l[i]];
    }
    strcpy(liststr, text.c_str());
    return 0;
}

void add_mahalanobis_data(windata_t *vwin)
{
    auto *md = (MahalDist *) vwin->data;
    const double *dist = md != nullptr ? mahal_dist_get_distances(md) : nullptr;
    const int *list = md != nullptr ? mahal_dist_get_varlist(md) : nullptr;
    if (dist == nullptr || list == nullptr) {
        errbox(_("Error adding variables"));
        return;
    }
    char vname[VNAMELEN] = "mdist";
    char *descrip = g_strdup(_("Mahalanobis distances"));
    int cancel = 0;
    name_new_series_dialog(vname, &descrip, vwin, &cancel);
    int err = cancel ? ERR_CANCEL
                     : add_or_replace_series(const_cast<double *>(dist), vname, descrip, 0);
    g_free(descrip);
    if (err) {
        return;
    }
    // The series is already stored here. If the list text cannot be made, only the recorded
    // command is dropped, and the window is still refreshed.
    text_ptr s(sikvo_list_to_string(list, dataset, &err));
    if (!err && lib_command_sprintf("mahal%s --save", s != nullptr ? s.get() : "") >= 0) {
        record_command_verbatim();
    }
    populate_varlist();
    mark_dataset_as_modified();
}

void add_pca_data(windata_t *vwin)
{
    auto *c = (VMatrix *) vwin->data;
    // The plug-in adds the component series to the dataset itself, so their number is found by
    // comparing the series count before and after.
    int v0 = dataset->v;
    int err = call_pca_plugin(c, dataset, OPT_D, nullptr);
    if (err) {
        gui_errmsg(err);
        return;
    }
    int added = dataset->v - v0;
    if (added <= 0) {
        return;
    }
    text_ptr s(sikvo_list_to_string(c->list, dataset, &err));
    // For a matrix of dimension 4, four added series mean that all components were saved and give
    // OPT_A, while two give OPT_O. The option serves only to write the flags of the recorded
    // command.
    sikvo_opt opt = added == c->dim ? OPT_A : OPT_O;
    if (!err && lib_command_sprintf("pca%s%s", s != nullptr ? s.get() : "",
                                    print_flags(opt, PCA)) >= 0) {
        record_command_verbatim();
    }
    populate_varlist();
    mark_dataset_as_modified();
}
