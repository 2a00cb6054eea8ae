// Library module: the analyses of a model window (bootstrap,
// sum of coefficients, confidence ellipse, leverage, collinearity) and the
// diagnostics of its residuals and coefficients.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "fileselect.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// Runs follow-up analyses on the model behind a window and shows each result as a text window, a
// plot or both. The model comes from window_model, or from a selector that carries the window. The
// core prints into a PRN buffer that goes to view_buffer_with_parent, and it is destroyed here
// when the analysis fails. Diagnostics that need the estimation data use maybe_get_model_data,
// which can give the shared dataset or another one, so the clean-up differs. The leverage window
// keeps its matrix and model ID for add_leverage_data to read later. Commands are recorded only
// after their work has succeeded.
bool sample_problem_shown(const MODEL *pmod)
{
    int err = model_sample_problem(pmod, dataset);
    if (err) {
        gui_errmsg(err);
    }
    return err != 0;
}

// The plot the core just wrote, shown; or its error.
void show_plot_or_error(int err)
{
    if (err) {
        gui_errmsg(err);
    } else {
        register_graph();
    }
}

// The model's residuals as the last series of its data, named "residual";
// the series count before, or -1 after an error was shown.
int add_residual(MODEL *pmod, dataset_record *dset)
{
    // Taken before the series is generated, so callers can trim back to it. With 5 series before
    // and one added, the residual has index 5 and n is 5.
    int n = dset->v;
    int err = genr_fit_resid(pmod, dset, M_UHAT);
    if (err) {
        gui_errmsg(err);
        return -1;
    }
    g_strlcpy(dset->varname[dset->v - 1], _("residual"), VNAMELEN);
    return n;
}

// Plug-in lookups return an untyped pointer that is cast to one of these types. The compiler can't
// check the cast, so a signature changed in the plug-in must be changed here too.
typedef sikvo_matrix *(*leverage_func)(MODEL *, dataset_record *, sikvo_opt, PRN *, int *);
typedef int (*collin_func)(MODEL *, dataset_record *, sikvo_opt, PRN *);
typedef int (*levdata_func)(void);

// The "leverage_data_dialog" plug-in: which of the values to save.
int leverage_data_dialog(void)
{
    const char *opts[] = {_("leverage values"), _("influence values"), _("DFFITS values")};
    int active[] = {1, 1, 1};
    int resp = checks_only_dialog(_("sikvo: save data"), _("Variables to save:"), opts, 3, active,
                                  0, nullptr);
    if (resp < 0) {
        return 0;
    }
    return (active[0] ? LEV_LEVERAGE : 0) | (active[1] ? LEV_INFLUENCE : 0)
           | (active[2] ? LEV_DFFITS : 0);
}

// The initialiser runs during static initialisation and enters the dialog in the plug-in table.
// The name must match the one add_leverage_data looks up; the bool itself only gives the lambda a
// place to run.
const bool levdata_registered = [] {
    register_builtin_plugin("leverage_data_dialog", reinterpret_cast<void *>(leverage_data_dialog));
    return true;
}();

// Variance inflation factors, then the BKW table; the first error, or 0
// when either ran.
int collinearity_output(MODEL *pmod, dataset_record *dset, PRN *prn)
{
    // Both start as failures, so a table that is not applicable or whose plug-in is missing counts
    // as not run.
    int vif_err = ERR_FILE_OPEN, bkw_err = ERR_FILE_OPEN;
    if (model_test_ok(VIF, OPT_NONE, pmod, dset)) {
        auto vif = (collin_func) gui_get_plugin_function("compute_vifs");
        vif_err = vif != nullptr ? vif(pmod, dset, OPT_G, prn) : ERR_FILE_OPEN;
        if (!vif_err) {
            add_model_command_to_stack("vif", pmod->ID, 0);
        }
    }
    auto bkw = (collin_func) get_plugin_function("compute_bkw");
    if (bkw != nullptr) {
        bkw_err = bkw(pmod, dset, OPT_G, prn);
        if (!bkw_err) {
            add_model_command_to_stack("bkw", pmod->ID, 0);
        }
    }
    // One table is enough for a result, so an error in the other is dropped here.
    if (!vif_err || !bkw_err) {
        return 0;
    }
    // A real VIF error takes precedence. If the VIFs merely could not run, the BKW code says more:
    // with vif_err at ERR_FILE_OPEN and bkw_err at some other code, that other code is returned.
    return vif_err != ERR_FILE_OPEN ? vif_err : bkw_err;
}

} // namespace

void do_bootstrap(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    if (pmod == nullptr || sample_problem_shown(pmod)) {
        return;
    }
    int k = 0, B = 1000;
    sikvo_opt opt = OPT_NONE;
    // The dialog fills in the coefficient, the number of replications and the options; a negative
    // answer means the user backed out, before any buffer exists.
    if (bootstrap_dialog(vwin, &k, &B, &opt) < 0) {
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    int err = bootstrap_analysis(pmod, k, B, 0.05, dataset, opt, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    // From here the buffer goes with the window, so only the error path above destroys it.
    windata_t *w = view_buffer_with_parent(vwin, prn, 78, 300, _("sikvo: bootstrap analysis"),
                                           PRINT, nullptr);
    if (opt & OPT_G) {
        register_graph();
    }
    // The selector gets the new results window w, not the model window, as its source.
    if (opt & OPT_A) {
        file_selector(SAVE_BOOT_DATA, FSEL_DATA_VWIN, w);
    }
}

// Builds a "coeffsum" command from the selector's text and parses it like a typed one, so the
// coefficient list comes from libcmd.list and the recorded line is the one that was run.
int do_coeff_sum(selector *sr)
{
    const char *buf = selector_list(sr);
    auto *vwin = (windata_t *) selector_get_data(sr);
    MODEL *pmod = vwin != nullptr ? (MODEL *) vwin->data : nullptr;
    if (buf == nullptr || pmod == nullptr) {
        return 0;
    }
    if (lib_command_sprintf("coeffsum %s", buf) < 0) {
        return 1;
    }
    int err = parse_gui_command(libline, &libcmd, dataset);
    if (err) {
        gui_errmsg(err);
        return 1;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return 1;
    }
    err = sikvo_sum_test(libcmd.list, pmod, dataset, OPT_NONE, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return err;
    }
    // Recorded only now, so a test that failed leaves no line in the command log.
    real_record_lib_command(pmod->ID);
    gchar *title = sikvo_window_title(_("Sum of coefficients"));
    view_buffer_with_parent(vwin, prn, 78, 200, title, COEFFSUM, nullptr);
    g_free(title);
    return 0;
}

int do_confidence_region(selector *sr)
{
    const char *buf = selector_list(sr);
    double alpha = 0;
    int i = 0, j = 0;
    // The selector's text holds the level and two coefficient positions, such as "0.05 1 3". Fewer
    // than three readable values end the call before anything is computed.
    if (buf == nullptr || sscanf(buf, "%lf %d %d", &alpha, &i, &j) != 3) {
        return 1;
    }
    auto *vwin = (windata_t *) selector_get_data(sr);
    MODEL *pmod = vwin != nullptr ? (MODEL *) vwin->data : nullptr;
    if (pmod == nullptr) {
        gui_errmsg(ERR_BAD_DATA);
        return 0;
    }
    // The positions index pmod->coeff and the mask below, so they must lie in 0 to ncoeff - 1.
    // They must also differ, since equal ones would mark a single coefficient and leave no ellipse
    // to draw.
    if (i < 0 || j < 0 || i >= pmod->ncoeff || j >= pmod->ncoeff || i == j) {
        return 1;
    }
    std::vector<char> mask((size_t) pmod->ncoeff, 0);
    mask[(size_t) i] = mask[(size_t) j] = 1;
    int err = 0;
    sikvo_matrix *V = sikvo_vcv_matrix_from_model(pmod, mask.data(), &err);
    if (V == nullptr) {
        return 0;
    }
    // Two-sided critical value for the single intervals: alpha 0.05 asks for the 0.975 quantile of
    // Student's t.
    double t = student_cdf_inverse(pmod->dfd, 1 - 0.5 * alpha);
    // The joint region of two coefficients is bounded by twice the F critical value with 2 and dfd
    // degrees of freedom.
    double c = 2 * snedecor_critval(2, pmod->dfd, alpha);
    char iname[VNAMELEN], jname[VNAMELEN];
    sikvo_model_get_param_name(pmod, dataset, i, iname);
    sikvo_model_get_param_name(pmod, dataset, j, jname);
    double b[2] = {pmod->coeff[i], pmod->coeff[j]};
    err = confidence_ellipse_plot(V, b, t, c, alpha, iname, jname);
    sikvo_matrix_free(V);
    show_plot_or_error(err);
    return 0;
}

void do_leverage(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    // An exact fit leaves no residual variation to measure influence with, so nothing is opened.
    if (pmod == nullptr || exact_fit(pmod)) {
        return;
    }
    auto fn = (leverage_func) gui_get_plugin_function("model_leverage");
    PRN *prn = nullptr;
    if (fn == nullptr || bufopen(&prn)) {
        return;
    }
    int err = 0;
    sikvo_matrix *m = fn(pmod, dataset, OPT_NONE, prn, &err);
    if (err || m == nullptr) {
        // A missing matrix without an error code is reported as lack of memory, so the user still
        // gets a message.
        gui_errmsg(err ? err : ERR_NO_MEMORY);
        sikvo_print_destroy(prn);
        return;
    }
    // The matrix becomes the data of the new window, which is where add_leverage_data finds it
    // again.
    windata_t *w = view_buffer_with_parent(vwin, prn, 78, 400, _("sikvo: leverage and influence"),
                                           LEVERAGE, m);
    if (w != nullptr) {
        // The window's data is the matrix and not the model, so the ID is stored on the toplevel
        // for the command recorded when values are saved.
        g_object_set_data(G_OBJECT(w->toplevel), "model_ID", GINT_TO_POINTER(pmod->ID));
    }
    register_graph();
    add_model_command_to_stack("leverage", pmod->ID, 0);
}

// Saves chosen columns of a leverage window's matrix as series. The vwin must be that window,
// because its data is read as a matrix without a check of its type.
void add_leverage_data(windata_t *vwin)
{
    auto *m = vwin != nullptr ? (sikvo_matrix *) vwin->data : nullptr;
    if (m == nullptr) {
        return;
    }
    auto ask = (levdata_func) gui_get_plugin_function("leverage_data_dialog");
    int choice = ask != nullptr ? ask() : 0;
    if (choice == 0) {
        return;
    }
    int err = add_leverage_values_to_dataset(dataset, m, OPT_O, choice);
    if (err) {
        gui_errmsg(err);
        return;
    }
    // Reads the ID that do_leverage stored; the model itself is not needed for the record.
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(vwin->toplevel), "model_ID"));
    add_model_command_to_stack("leverage --save", id, 0);
    mark_dataset_as_modified();
    populate_varlist();
}

void do_collin(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    PRN *prn = nullptr;
    if (pmod == nullptr || bufopen(&prn)) {
        return;
    }
    int err = 0;
    dataset_record *dset = maybe_get_model_data(pmod, OPT_NONE, &err);
    if (!err) {
        err = collinearity_output(pmod, dset, prn);
        // Only a dataset other than the shared one is trimmed through the model, and only after
        // both tables have used it.
        if (dset != dataset) {
            trim_dataset(pmod, 0);
        }
    }
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    view_buffer_with_parent(vwin, prn, 78, 400, _("sikvo: collinearity"), PRINT, nullptr);
}

// ---- residual and coefficient diagnostics ----

void do_resid_freq(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    if (pmod == nullptr || exact_fit(pmod)) {
        return;
    }
    // One handler serves two menu items, told apart by the action's name; a null action means the
    // frequency distribution.
    bool bds = action != nullptr && strcmp(gtk_action_get_name(action), "bds") == 0;
    PRN *prn = nullptr;
    // For these estimators the normality test comes straight from the model, so no residual series
    // is built and the dataset stays untouched. The BDS test goes past this branch.
    if (!bds && (pmod->ci == INTREG || pmod->ci == LOGIT || pmod->ci == PROBIT || pmod->ci == TOBIT)) {
        if (bufopen(&prn)) {
            return;
        }
        int err = sikvo_model_get_normality_test(pmod, prn);
        if (err) {
            gui_errmsg(err);
            sikvo_print_destroy(prn);
            return;
        }
        gchar *title = sikvo_window_title(_("normality test"));
        view_buffer_with_parent(vwin, prn, 78, 300, title, PRINT, nullptr);
        g_free(title);
        return;
    }
    // Saved before the range may be changed below, and put back at the end.
    int save_t1 = dataset->t1, save_t2 = dataset->t2, err = 0;
    dataset_record *dset = maybe_get_model_data(pmod, OPT_G, &err);
    if (err) {
        return;
    }
    // When the model shares the working dataset, the range is narrowed to the estimation sample so
    // that the residuals are counted over the same observations. Separate model data is left as it
    // came.
    if (dset == dataset) {
        dataset->t1 = pmod->t1;
        dataset->t2 = pmod->t2;
    }
    int n = add_residual(pmod, dset);
    if (n >= 0 && bds) {
        bdstest_dialog(dset->v - 1, vwin);
    } else if (n >= 0) {
        FreqDist *freq = get_freq(dset->v - 1, dset, NAN, NAN, 0, pmod->ncoeff, OPT_Z, &err);
        if (err) {
            gui_errmsg(err);
        } else {
            // the model keeps the test its recorded line gives
            if (model_normality_test(pmod, dset, OPT_S | OPT_I, nullptr) == 0) {
                update_model_tests(vwin);
                add_model_command_to_stack("modtest --normality", pmod->ID, 0);
            }
            // Failing to get a buffer costs only the text window; the plot is still drawn from
            // freq, which is freed after both uses.
            if (bufopen(&prn) == 0) {
                print_freq(freq, dset->v - 1, dset, prn);
                view_buffer_with_parent(vwin, prn, 78, 300, _("sikvo: residual dist."), MODTEST,
                                        nullptr);
            }
            show_plot_or_error(plot_freq(freq, 3, OPT_NONE));
            free_freq(freq);
        }
    }
    if (dset == dataset) {
        trim_dataset(nullptr, n);
        // The user's own sample range returns once the last use of the residuals is over.
        dataset->t1 = save_t1;
        dataset->t2 = save_t2;
    } else {
        trim_dataset(pmod, 0);
    }
}

void residual_qq_plot(GtkAction *, gpointer data)
{
    MODEL *pmod = window_model(data);
    int err = 0;
    dataset_record *dset = pmod != nullptr ? maybe_get_model_data(pmod, OPT_G, &err) : nullptr;
    // One test covers both a window without a model and a model whose data could not be had.
    if (dset == nullptr) {
        return;
    }
    int n = add_residual(pmod, dset);
    if (n >= 0) {
        int list[] = {1, dset->v - 1};
        show_plot_or_error(qq_plot(list, dset, OPT_NONE));
    }
    trim_dataset(dset == dataset ? nullptr : pmod, dset == dataset ? n : 0);
}

void do_coeff_intervals(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    if (pmod == nullptr) {
        return;
    }
    // The action's name picks odds ratios or plain intervals, and the same flag later picks the
    // window title.
    bool odds = action != nullptr && strcmp(gtk_action_get_name(action), "OddsRatios") == 0;
    CoeffIntervals *cf = sikvo_model_get_coeff_intervals(pmod, dataset, odds ? (OPT_O | OPT_E) : 0);
    PRN *prn = nullptr;
    // With no intervals the buffer is never opened, so cf is the only thing to release here.
    if (cf == nullptr || bufopen(&prn)) {
        free_coeff_intervals(cf);
        return;
    }
    print_coeff_intervals(cf, prn);
    // The intervals go along as the window's data, so they are not freed after this call.
    view_buffer_with_parent(vwin, prn, 78, 300,
                            odds ? _("sikvo: logit odds ratios")
                                 : _("sikvo: coefficient confidence intervals"),
                            COEFF_INTERVALS, cf);
}

void do_outcovmx(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    // Checked before the covariance matrix is requested, because that call is given the dataset.
    if (dataset == nullptr || dataset->Z == nullptr) {
        errbox(_("Data set is gone"));
        return;
    }
    VMatrix *vcv = pmod != nullptr ? sikvo_model_get_vcv(pmod, dataset) : nullptr;
    PRN *prn = nullptr;
    if (vcv == nullptr) {
        errbox(_("Error generating covariance matrix"));
        return;
    }
    if (bufopen(&prn)) {
        // No window will take over the matrix, so it is released here; otherwise it goes to the
        // viewer below.
        free_vmatrix(vcv);
        return;
    }
    text_print_vmatrix(vcv, prn);
    view_buffer_with_parent(vwin, prn, 80, 300, _("sikvo: coefficient covariances"), COVAR_MATRIX,
                            vcv);
}

// Prints the ANOVA table of the window's model into a buffer and opens it; the title string is
// allocated for the call and freed after it.
void do_anova(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    PRN *prn = nullptr;
    if (pmod == nullptr || bufopen(&prn)) {
        return;
    }
    ols_print_anova(pmod, prn);
    gchar *title = sikvo_window_title(_("ANOVA"));
    view_buffer_with_parent(vwin, prn, 80, 300, title, PRINT, nullptr);
    g_free(title);
}
