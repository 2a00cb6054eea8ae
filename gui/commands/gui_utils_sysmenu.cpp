// The menus of VAR, VECM and equation-system windows: tests on the
// residuals, saved series and matrices, residual, root, EC, impulse-
// response and decomposition plots and tables, forecasts per variable;
// the Cholesky-ordering list of the impulse-response dialogs; the Save
// pop-up of bundle windows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "callbacks.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "fncall.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "library.h"
#include "library_stats.h"
#include "menustate.h"
#include "session.h"
#include "sikvo.h"
#include "textutil.h"
#include "toolbar.h"
#include "viewers.h"

namespace {

// Builds the menus of VAR, VECM and equation-system windows and carries out what the user picks
// from them. An action's name is the channel between the two halves: the builders write an index,
// code or command word into it, and the callback parses it back, so both formats must change
// together. Impulse-response and decomposition requests get an order vector, let a dialog edit it
// in place, then either free it on cancel or pass it to apply_cholesky_order, which takes it over.
// Choices made in the plot and forecast dialogs stay in file-level variables for the next call.
// The bundle pop-up at the end stands apart from this.
#define CB(f) G_CALLBACK(f)

// N_ only marks the labels for extraction; the strings here are still untranslated. Entries
// without a callback are submenus, and their names must match the action attributes in system_ui.
GtkActionEntry system_items[] = {
    {"File", nullptr, N_("_File"), nullptr, nullptr, nullptr},
    {"SaveAs", "gtk-save-as", N_("_Save as..."), nullptr, nullptr, CB(model_output_save)},
    {"SaveAsIcon", nullptr, N_("Save to session as _icon"), nullptr, nullptr,
     CB(model_add_as_icon)},
    {"SaveAndClose", nullptr, N_("Save as icon and cl_ose"), nullptr, nullptr,
     CB(model_add_as_icon)},
    {"Print", "gtk-print", N_("_Print..."), nullptr, nullptr, CB(window_print)},
    {"Close", "gtk-close", N_("_Close"), nullptr, nullptr, CB(close_model)},
    {"Edit", nullptr, N_("_Edit"), nullptr, nullptr, nullptr},
    {"Copy", "gtk-copy", N_("_Copy"), nullptr, nullptr, CB(model_copy_callback)},
    {"Revise", "gtk-edit", N_("_Revise specification..."), nullptr, nullptr,
     CB(model_revise_callback)},
    {"Save", nullptr, N_("_Save"), nullptr, nullptr, nullptr},
    {"Tests", nullptr, N_("_Tests"), nullptr, nullptr, nullptr},
    {"Graphs", nullptr, N_("_Graphs"), nullptr, nullptr, nullptr},
    {"Analysis", nullptr, N_("_Analysis"), nullptr, nullptr, nullptr},
    {"Forecasts", nullptr, N_("_Forecasts"), nullptr, nullptr, nullptr},
};

// Tests, Save, Graphs and Forecasts start out empty here and are filled by add_system_menu_items,
// which addresses them by paths such as /menubar/Analysis/Forecasts. Renaming or moving a menu
// therefore means changing those paths, and the ones in check_VAR_menu, as well.
const char *system_ui = "<ui>"
                        "<menubar>"
                        "<menu action='File'>"
                        "<menuitem action='SaveAs'/>"
                        "<menuitem action='SaveAsIcon'/>"
                        "<menuitem action='SaveAndClose'/>"
                        "<menuitem action='Print'/>"
                        "<menuitem action='Close'/>"
                        "</menu>"
                        "<menu action='Edit'>"
                        "<menuitem action='Copy'/>"
                        "<menuitem action='Revise'/>"
                        "</menu>"
                        "<menu action='Tests'/>"
                        "<menu action='Save'/>"
                        "<menu action='Graphs'/>"
                        "<menu action='Analysis'>"
                        "<menu action='Forecasts'/>"
                        "</menu>"
                        "</menubar>"
                        "</ui>";

// Kept out of system_ui because the LaTeX menu is added only when latex_is_ok says so. Entry 0 is
// the menu itself and the rest are its items; add_latex_items relies on that order and on the
// table's length.
GtkActionEntry sys_tex_items[] = {
    {"LaTeX", nullptr, N_("_LaTeX"), nullptr, nullptr, nullptr},
    {"TeXView", nullptr, N_("_View"), nullptr, nullptr, CB(model_tex_view)},
    {"TeXCopy", nullptr, N_("_Copy"), nullptr, nullptr, CB(model_tex_copy)},
    {"TeXSave", nullptr, N_("_Save"), nullptr, nullptr, CB(model_tex_save)},
};

// What the impulse-response plots remember for the run: one set for the
// single plots, one for the combined plot.
struct irf_memory {
    // The significance level, not the confidence level: 0.1 shows up in the dialog as 0.9.
    double alpha = 0.1;
    // Zero means that the user has not chosen a number yet, in which case the dialog starts from
    // the library's BOOTREP setting.
    int iters = 0;
    int error_bars = 0;
};
irf_memory single_irf, multi_irf;
// Shared by single and combined plots, unlike the settings in irf_memory: ticking the bootstrap
// box for one kind leaves it ticked for the other.
int irf_boot_active = 0;
// The forecast dialog gets the address of this option, so what is chosen there is the starting
// point of the next forecast.
sikvo_opt sys_fcast_gopt = OPT_P;

// ---- what the windows show ----

struct sysinfo {
    // Exactly one of var and sys is meant to be set, and the functions below branch on var being
    // null to tell a system from a VAR or VECM.
    VAR_model *var = nullptr;          // VAR or VECM
    equation_system *sys = nullptr;
    int n = 0;   // equations (stochastic ones for a system)
    int m = 0;   // variables forecast (identities included)
    std::vector<int> endo;   // a system's endogenous series, as its forecasts number them
};

// Turns the window's untyped data pointer into a typed one, with the window's role as the sole
// evidence of its type. The result borrows the model and is built afresh on each call, so it must
// not outlive the callback that asked for it.
sysinfo info_of(windata_t *vwin)
{
    sysinfo si;
    if (vwin->role == SYSTEM) {
        si.sys = (equation_system *) vwin->data;
        si.n = si.sys != nullptr ? si.sys->neqns : 0;
        // without an "endog" line the system's own list is empty: the
        // core implies the endogenous series from the equations
        int *endo = system_get_endog_vars(si.sys);
        // Element 0 of a list holds its length and the series follow from 1. A list of {3, 5, 6,
        // 9} gives endo = {5, 6, 9} and m = 3.
        for (int i = 1; endo != nullptr && i <= endo[0]; i++) {
            si.endo.push_back(endo[i]);
        }
        free(endo);
        si.m = (int) si.endo.size();
    } else {
        si.var = (VAR_model *) vwin->data;
        si.n = si.m = sikvo_VAR_get_n_equations(si.var);
    }
    return si;
}

// The series of variable i, and of the dependent variable of equation i.
int variable_series(const sysinfo &si, int i)
{
    if (si.var != nullptr) {
        return sikvo_VAR_get_variable_number(si.var, i);
    }
    return i >= 0 && i < (int) si.endo.size() ? si.endo[(size_t) i] : -1;
}

// For a VAR, equation i explains variable i, so both numberings agree. In a system, the dependent
// variable is the first member of the equation's list, at position 1 after the length. The index
// is not checked, so i must lie between 0 and n - 1.
int equation_depvar(const sysinfo &si, int i)
{
    if (si.var != nullptr) {
        return sikvo_VAR_get_variable_number(si.var, i);
    }
    return si.sys->lists != nullptr && si.sys->lists[i] != nullptr ? si.sys->lists[i][1] : -1;
}

// The pointer leads into the dataset's own name table, so it is valid only as long as that table
// is left alone. Menu labels are built from copies made by doubled.
const char *series_name(int v)
{
    return v >= 0 && v < dataset->v ? dataset->varname[v] : "?";
}

bool ts_data(void)
{
    return dataset->structure == TIME_SERIES || dataset->structure == SPECIAL_TIME_SERIES;
}

// The entry borrows the character buffers of name and label, which are sure to live only until
// this call returns. The name is what the callback later reads with gtk_action_get_name, so it
// must be complete, arguments included.
void add_item(windata_t *vwin, const char *path, const std::string &name,
              const std::string &label, GCallback cb)
{
    GtkActionEntry e = {name.c_str(), nullptr, label.c_str(), nullptr, nullptr, cb};
    vwin_menu_add_item(vwin, path, &e);
}

// A submenu has no callback. It must be added before its items, since they are placed by a path
// that contains its name.
void add_menu(windata_t *vwin, const char *path, const std::string &name,
              const std::string &label)
{
    GtkActionEntry e = {name.c_str(), nullptr, label.c_str(), nullptr, nullptr, nullptr};
    vwin_menu_add_menu(vwin, path, &e);
}

// GTK takes a single underscore in a menu label as the mark of a shortcut key. A series called
// gdp_us must be written gdp__us to appear under its real name.
std::string doubled(const char *s)
{
    gchar *d = double_underscores_new(s);
    std::string out = d != nullptr ? d : "";
    g_free(d);
    return out;
}

// Declared apart from its definition because GCC does not take the format attribute on a
// definition. The attribute has the compiler check the arguments against the format.
std::string printf_string(const char *fmt, ...) G_GNUC_PRINTF(1, 2);
std::string printf_string(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    gchar *s = g_strdup_vprintf(fmt, ap);
    va_end(ap);
    std::string out = s;
    g_free(s);
    return out;
}

// ---- building the menus ----

void add_test_items(windata_t *vwin, const sysinfo &si, int role)
{
    const char *path = "/menubar/Tests";
    // Both tests take a lag order, which has meaning only when the observations follow each other
    // in time. The normality test has no such need and is offered for any data.
    if (ts_data()) {
        add_item(vwin, path, "autocorr", _("_Autocorrelation"), CB(system_test_call));
        add_item(vwin, path, "ARCH", _("A_RCH"), CB(system_test_call));
    }
    add_item(vwin, path, "normtest", _("_Normality of residuals"), CB(system_test_call));
    if (role == SYSTEM || role == VECM) {
        add_item(vwin, path, "restrict", _("Linear restrictions"), CB(sikvo_callback));
    }
    // Inside this branch si.var cannot be null, as info_of fills it for any role but SYSTEM and
    // add_system_menu_items has turned away windows without a model.
    if (role == VAR) {
        const int *xl = sikvo_VAR_get_exo_list(si.var);
        // Element 0 is the length of the list, so a list that exists but is empty offers nothing
        // to omit.
        if (xl != nullptr && xl[0] > 0) {
            add_item(vwin, path, "VarOmit", _("Omit exogenous variables..."), CB(call_selector));
        }
        if (si.var->detflags & VAR_DET_TREND) {
            add_item(vwin, path, "VarOmitTrend", _("Omit time trend"), CB(VAR_omit_auto));
        }
        if (si.var->detflags & VAR_DET_SEAS) {
            add_item(vwin, path, "VarOmitSeas", _("Omit seasonal dummies"), CB(VAR_omit_auto));
        }
    }
}

// The command word goes into each name because the plot callbacks turn it back into the command
// number that the library asks for.
void add_residual_graph_items(windata_t *vwin, const sysinfo &si, const char *word)
{
    add_menu(vwin, "/menubar/Graphs", "ResidsMenu", _("Residuals"));
    const char *path = "/menubar/Graphs/ResidsMenu";
    // With a single equation a combined plot would be the same as the one individual plot.
    if (si.n != 1) {
        add_item(vwin, path, printf_string("comboresid %s", word), _("Combined plot"),
                 CB(system_resid_plot_call));
        if (si.n >= 2 && si.n <= 9) {
            add_item(vwin, path, printf_string("multiresid %s", word), _("Multiple plots"),
                     CB(system_resid_mplot_call));
        }
    }
    // Equations count from 1 in the action name and from 0 in equation_depvar. This keeps 0 free
    // in system_resid_plot_call, where it stands for the combined plot. The second equation gets
    // residplot_2 followed by the word.
    for (int i = 1; i <= si.n; i++) {
        add_item(vwin, path, printf_string("residplot_%d %s", i, word),
                 doubled(series_name(equation_depvar(si, i - 1))), CB(system_resid_plot_call));
    }
}

void add_var_graph_items(windata_t *vwin, const sysinfo &si, int role)
{
    const char *path = "/menubar/Graphs";
    if (role == VECM) {
        // With a cointegration rank of 1 there is a single EC term and nothing to combine, so just
        // the label changes; the callback is the same.
        add_item(vwin, path, "ecplot",
                 sikvo_VECM_rank(si.var) == 1 ? _("EC plot") : _("Combined EC plot"),
                 CB(combined_EC_plot_call));
    }
    add_item(vwin, path, "VarRoots", _("VAR inverse roots"), CB(VAR_roots_plot_call));
    // Bounds the size of the combined plot: with 4 variables there are already 16 pairs of
    // response and shock.
    if (si.n >= 2 && si.n <= 4) {
        add_item(vwin, path, "MultiIrf", _("Impulse responses (combined)"),
                 CB(multiple_irf_plot_call));
    }
}

// For a VAR with 2 variables this yields fcast 0 and fcast 1, the submenus targ_0 and targ_1 with
// Imp:0:0 to Imp:1:1 under them, and FEVD:0 and FEVD:1. Indices in the names count from 0 and are
// positions in the model, not series numbers.
void add_forecast_and_irf_items(windata_t *vwin, const sysinfo &si)
{
    for (int i = 0; i < si.m; i++) {
        const char *vname = series_name(variable_series(si, i));
        add_item(vwin, "/menubar/Analysis/Forecasts", printf_string("fcast %d", i), doubled(vname),
                 CB(system_forecast_callback));
        // Systems get forecasts alone: the response and decomposition callbacks cast the window's
        // data to a VAR.
        if (si.var == nullptr) {
            continue;
        }
        std::string targ = printf_string("targ_%d", i);
        // The submenu must exist before the inner loop, which uses its name as part of the path.
        add_menu(vwin, "/menubar/Graphs", targ, printf_string(_("Response of %s"), doubled(vname).c_str()));
        std::string tpath = "/menubar/Graphs/" + targ;
        for (int j = 0; j < si.n; j++) {
            add_item(vwin, tpath.c_str(), printf_string("Imp:%d:%d", i, j),
                     printf_string(_("to %s"), doubled(series_name(variable_series(si, j))).c_str()),
                     CB(impulse_plot_call));
        }
    }
    if (si.var != nullptr) {
        add_menu(vwin, "/menubar/Graphs", "FEVD", _("Forecast variance decomposition"));
        for (int k = 0; k < si.n; k++) {
            add_item(vwin, "/menubar/Graphs/FEVD", printf_string("FEVD:%d", k),
                     doubled(series_name(variable_series(si, k))), CB(FEVD_plot_call));
        }
    }
}

// The EC items count from 0 in the name and from 1 in the label, so rank 2 gives EC 0 and EC 1,
// shown as terms 1 and 2.
void add_vecm_save_items(windata_t *vwin, const sysinfo &si)
{
    int rank = sikvo_VECM_rank(si.var);
    for (int i = 0; i < rank; i++) {
        add_item(vwin, "/menubar/Save", printf_string("EC %d", i),
                 printf_string("%s %d", _("EC term"), i + 1), CB(VECM_add_EC_data));
    }
    const struct {
        int code;
        const char *label;
    } mats[] = {{73, "alpha"}, {74, "beta"}, {75, "var(beta)"}};
    // The codes travel in the action name to VECM_add_matrix, which looks them up in
    // vecm_matrix_label. A matrix added to this table needs a case there too.
    for (const auto &mt : mats) {
        add_item(vwin, "/menubar/Save", printf_string("matrix %d", mt.code), mt.label,
                 CB(VECM_add_matrix));
    }
}

void add_latex_items(windata_t *vwin)
{
    if (!latex_is_ok()) {
        return;
    }
    // Works on a copy so that the static table keeps its untranslated labels. The table serves
    // each new window, and a label written back would be looked up a second time as if it were a
    // message key.
    GtkActionEntry menu = sys_tex_items[0];
    menu.label = _(menu.label);
    vwin_menu_add_menu(vwin, "/menubar", &menu);
    for (int i = 1; i < 4; i++) {
        GtkActionEntry e = sys_tex_items[i];
        e.label = _(e.label);
        vwin_menu_add_item(vwin, "/menubar/LaTeX", &e);
    }
}

// ---- the Cholesky ordering ----

struct order_list {
    GtkWidget *view;   // borrowed
    GtkWidget *up;     // borrowed
    GtkWidget *down;   // borrowed
    sikvo_matrix *vec; // borrowed: the caller's order vector
};

// Column numbers of the list store, in the order of the types given to gtk_list_store_new. The
// index column is not displayed; it lets a row keep its variable's position in the model wherever
// it is moved.
enum { ORD_NAME, ORD_INDEX };

// Gives the row's position from 0, or -1 when nothing is selected, in which case iter must not be
// used. The list is flat, so the first index of the path is the whole position.
int selected_row(GtkWidget *view, GtkTreeIter *iter)
{
    GtkTreeModel *model = nullptr;
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    if (!gtk_tree_selection_get_selected(sel, &model, iter)) {
        return -1;
    }
    GtkTreePath *p = gtk_tree_model_get_path(model, iter);
    int row = gtk_tree_path_get_indices(p)[0];
    gtk_tree_path_free(p);
    return row;
}

void free_order_list(GtkWidget *, order_list *ol)
{
    delete ol;
}

// Moves the selected variable one place, with delta -1 for up and 1 for down. In a list of 3, row
// 2 with delta 1 would go to 3 and is refused, as is row 0 with delta -1.
void shift_var(order_list *ol, int delta)
{
    GtkTreeIter iter, other;
    int row = selected_row(ol->view, &iter);
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(ol->view));
    int n = gtk_tree_model_iter_n_children(model, nullptr);
    if (row < 0 || row + delta < 0 || row + delta >= n ||
        !gtk_tree_model_iter_nth_child(model, &other, nullptr, row + delta)) {
        return;
    }
    // Swapping this way requires an unsorted store, which is how dialog_add_order_selector sets it
    // up.
    gtk_list_store_swap(GTK_LIST_STORE(model), &iter, &other);
    // The vector is rewritten after each move, so it already holds the final order when the dialog
    // closes and no step is needed to collect it.
    set_order_vec(ol->view, ol->vec);
    // The selection stays with the variable while its row number changes, so the buttons have to
    // be brought up to date here as well as on a change of selection.
    sensitize_up_down(ol->view, ol->up, ol->down);
}

void on_selection_changed(GtkTreeSelection *, order_list *ol)
{
    sensitize_up_down(ol->view, ol->up, ol->down);
}

// ---- the order vector's use ----

// Hands the chosen order to the VAR, or clears the VAR's when it is the
// natural one; the VAR keeps a vector it is given.
void apply_cholesky_order(VAR_model *var, sikvo_matrix *ordvec)
{
    if (ordvec == nullptr) {
        return;
    }
    bool is_vec = ordvec->rows == 1 || ordvec->cols == 1;
    int n = ordvec->rows * ordvec->cols;
    bool natural = true;
    // For something that is not a vector the loop is skipped, and the test below then sends it to
    // the branch that frees it.
    for (int i = 0; i < n && is_vec; i++) {
        natural = natural && ordvec->val[i] == i;
    }
    if (is_vec && n > 0 && !natural) {
        sikvo_VAR_set_ordering(var, ordvec);
    } else {
        sikvo_matrix_free(ordvec);
        sikvo_VAR_set_ordering(var, nullptr);
    }
}

// Half the dataset's length, so 100 observations allow 50 periods. The floor of 2 matches the
// lower limit given to the dialogs and keeps the range valid for very short data.
int horizon_max(void)
{
    return std::max(2, dataset->n / 2);
}

// The horizon of the table and decomposition dialogs; 0 when cancelled.
int table_horizon_dialog(const char *what, windata_t *vwin, VAR_model *var, sikvo_matrix *ordvec,
                         const char **radios, int nradios, int *rvar)
{
    int h = std::min(default_VAR_horizon(dataset), horizon_max());
    int ret = -1;
    gchar *title = g_strdup_printf("sikvo: %s", what);
    GtkWidget *dlg = build_checks_dialog(title, nullptr, radios, 0, nullptr, 0, 0, nradios, rvar, &h,
                                         _("forecast horizon (periods):"), 2, horizon_max(), 0,
                                         vwin_toplevel(vwin), &ret);
    g_free(title);
    if (dlg == nullptr) {
        return 0;
    }
    // No vector means that there are fewer than two variables to order or that none could be
    // allocated; the dialog then appears without the list.
    if (ordvec != nullptr) {
        dialog_add_order_selector(dlg, var, ordvec);
    }
    // The outcome is read right after this call, so it has to last until the user has closed the
    // dialog.
    gtk_widget_show_all(dlg);
    return ret < 0 ? 0 : h;
}

// The core's replication setting changed for one call and put back.
struct replications_for_call {
    int saved;
    explicit replications_for_call(int iters) : saved(libset_get_int(BOOTREP))
    {
        if (iters > 0 && iters != saved) {
            libset_set_int(BOOTREP, iters);
        }
    }
    ~replications_for_call() { libset_set_int(BOOTREP, saved); }
};

// The plot's error code, or -1 when the dialog was cancelled.
int irf_plot(windata_t *vwin, irf_memory &mem, int targ, int shock, bool multi)
{
    auto *var = (VAR_model *) vwin->data;
    sikvo_matrix *ordvec = cholesky_order_vector(var);
    int h = 0;
    int boot = irf_boot_active;
    double alpha = mem.alpha;
    int iters = mem.iters;
    int bars = mem.error_bars;
    int ret = impulse_response_setup(var, ordvec, &h, &boot, &alpha, &iters, &bars,
                                     vwin_toplevel(vwin));
    // Up to this point the order vector still belongs to this function, so cancelling has to free
    // it.
    if (ret < 0 || h <= 0) {
        sikvo_matrix_free(ordvec);
        return -1;
    }
    irf_boot_active = boot;
    // Level and replications are kept only when the bootstrap was asked for; without it
    // impulse_response_setup does not write them either.
    if (boot) {
        mem.alpha = alpha;
        mem.iters = iters;
    }
    mem.error_bars = bars;
    apply_cholesky_order(var, ordvec);
    // Must be a named object: an unnamed one would be destroyed at the end of this statement and
    // put the setting back before the plot is computed.
    replications_for_call reps(boot ? mem.iters : 0);
    // An alpha of 0 is how the plot functions are told to leave out the confidence band.
    double a = boot ? mem.alpha : 0;
    // The combined plot covers all pairs, so targ and shock are passed on only for a single one.
    return multi ? sikvo_VAR_plot_multiple_irf(var, h, a, dataset, bars)
                 : sikvo_VAR_plot_impulse_response(var, targ, shock, h, a, dataset, bars);
}

// ---- forecasts ----

struct sysfc_range {
    int t1, t2, pre_n, flags;
};

// The forecast range a system or VAR offers; false to stop.
bool system_forecast_range(const sysinfo &si, sysfc_range *r)
{
    int t2 = si.var != nullptr ? sikvo_VAR_get_t2(si.var) : si.sys->t2;
    int end = dataset->n - 1;
    if (t2 == end) {
        // The sample reaches the end of the data, so the user is consulted first; a nonzero result
        // stops the forecast.
        if (out_of_sample_info(1, &end)) {
            return false;
        }
        // Read again because the dataset's length can have changed during the call above. If it
        // has not, t2 still equals end and the in-sample branch is taken.
        end = dataset->n - 1;
    }
    if (t2 < end) {
        r->t1 = t2 + 1;
        // Half of the sample's last index, capped at 100: t2 = 300 would give 150 and is cut to
        // 100.
        r->pre_n = std::min(t2 / 2, 100);
        r->flags = (si.var != nullptr || si.sys->order > 0) ? 2 : 0;
    } else {
        // In-sample start. A VECM begins one observation later than its t1, and a system of order
        // 2 begins at observation 2, leaving 0 and 1 for the lags.
        r->t1 = si.var != nullptr ? sikvo_VAR_get_t1(si.var) + (si.var->ci == VECM ? 1 : 0)
                                  : si.sys->order;
        r->flags = 0;
        r->pre_n = 0;
    }
    r->t2 = end;
    return true;
}

// ---- saving VECM matrices ----

const char *vecm_matrix_label(int code)
{
    switch (code) {
    case 73: return "alpha";
    case 74: return "beta";
    case 75: return "var(beta)";
    default: return nullptr;
    }
}

void session_bundle_icon(GtkAction *action, gpointer data)
{
    bundle_add_as_icon(action, data);
}

} // namespace

// ---- the window ----

void add_system_menu_items(windata_t *vwin, int role)
{
    sysinfo si = info_of(vwin);
    if (si.var == nullptr && si.sys == nullptr) {
        return;
    }
    // The window's role doubles as the command number, which is why it can be turned into a
    // command word here.
    const char *word = sikvo_command_word(role);
    add_test_items(vwin, si, role);
    for (int i = 0; i < si.n; i++) {
        add_item(vwin, "/menubar/Save", printf_string("resid %d", i),
                 printf_string("%s %d", _("Residuals from equation"), i + 1), CB(add_system_resid));
    }
    const char *apath = "/menubar/Analysis";
    add_item(vwin, apath, "uhat", _("Display residuals, all equations"), CB(system_data_callback));
    if (role == SYSTEM) {
        add_item(vwin, apath, "yhat", _("Display fitted values, all equations"),
                 CB(system_data_callback));
    }
    // A single equation has no covariance with another one.
    if (si.n != 1) {
        add_item(vwin, apath, "sigma", _("Cross-equation covariance matrix"),
                 CB(system_data_callback));
    }
    if (si.var != nullptr) {
        // These two items share a callback, which tells them apart by the name VarDecomp.
        add_item(vwin, apath, "VarIrf", _("Impulse responses"), CB(VAR_model_data_callback));
        add_item(vwin, apath, "VarDecomp", _("Forecast variance decomposition"),
                 CB(VAR_model_data_callback));
    }
    add_residual_graph_items(vwin, si, word);
    if (si.var != nullptr) {
        add_var_graph_items(vwin, si, role);
    }
    add_forecast_and_irf_items(vwin, si);
    if (role == VECM) {
        add_vecm_save_items(vwin, si);
    }
    maybe_add_packages_to_model_menus(vwin);
    add_latex_items(vwin);
}

void add_system_ui_to_vwin(windata_t *vwin)
{
    // Must come first: the calls that follow look up actions and paths created here.
    vwin_add_ui(vwin, system_items, G_N_ELEMENTS(system_items), system_ui);
    set_model_save_state(vwin, !is_session_model(vwin->data));
    add_system_menu_items(vwin, vwin->role);
    vwin_pack_toolbar(vwin);
    if (vwin->role == VAR || vwin->role == VECM) {
        // Runs the check on a press on the toolbar, so the menus' state follows the dataset's
        // subsampling without the window being told of each change.
        g_signal_connect(G_OBJECT(vwin->toolbar), "button-press-event",
                         G_CALLBACK(check_VAR_menu), vwin);
    }
}

// Greys out what needs the full dataset while a complex subsample is in force and enables it again
// afterwards. The Tests action serves as memory of the last state, so the work and the warning
// occur only when the state changes and not on each click.
gboolean check_VAR_menu(GtkWidget *, GdkEventButton *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    gboolean on = !complex_subsampled();
    GtkAction *tests = gtk_ui_manager_get_action(vwin->ui, "/menubar/Tests");
    if (tests == nullptr || gtk_action_get_sensitive(tests) == on) {
        return FALSE;
    }
    for (const char *p : {"/menubar/Edit/Revise", "/menubar/Tests", "/menubar/Save",
                          "/menubar/Graphs", "/menubar/Analysis/Forecasts",
                          "/menubar/Analysis/VarIrf", "/menubar/Analysis/VarDecomp"}) {
        flip(vwin->ui, p, on);
    }
    if (!on) {
        warnbox(_("dataset is subsampled"));
    }
    // FALSE lets the event travel on; returning TRUE would swallow the click and the menu would
    // not open.
    return FALSE;
}

// ---- tests and displays ----

void system_test_call(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    sysinfo si = info_of(vwin);
    const char *name = gtk_action_get_name(action);
    bool normal = strcmp(name, "normtest") == 0, arch = strcmp(name, "ARCH") == 0;
    int order = 0;
    gchar *title = nullptr;
    if (normal) {
        title = g_strdup_printf("sikvo: %s", _("Test for normality of residual"));
    } else {
        title = g_strdup(arch ? _("sikvo: ARCH test") : _("sikvo: autocorrelation"));
        // Keeps the proposed lag between 1 and half the dataset's length. A default of 12 with 10
        // observations becomes 5, and a default of 0 becomes 1.
        order = std::min(std::max(default_lag_order(dataset), 1), std::max(1, dataset->n / 2));
        if (spin_dialog(title, nullptr, &order, _("Lag order for test:"), 1,
                        std::max(1, dataset->n / 2), 0, vwin_toplevel(vwin)) < 0) {
            g_free(title);
            return;
        }
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        g_free(title);
        return;
    }
    int err = 0;
    if (normal) {
        err = si.var != nullptr ? sikvo_VAR_normality_test(si.var, dataset, prn)
                                : system_normality_test(si.sys, prn);
        lib_command_strcpy("modtest --normality");
    } else if (arch) {
        err = si.var != nullptr ? sikvo_VAR_arch_test(si.var, order, dataset, OPT_NONE, prn)
                                : system_arch_test(si.sys, order, OPT_NONE, prn);
        lib_command_sprintf("modtest %d --arch", order);
    } else {
        err = si.var != nullptr ? sikvo_VAR_autocorrelation_test(si.var, order, dataset, OPT_NONE, prn)
                                : system_autocorrelation_test(si.sys, order, OPT_NONE, prn);
        lib_command_sprintf("modtest %d --autocorr", order);
    }
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
    } else {
        // Only a test that succeeded enters the command log, so the log can be replayed. The
        // viewer takes over prn, which is why it is destroyed here solely on error.
        add_command_to_stack(libline, 0);
        view_buffer(prn, 78, 400, title, PRINT, nullptr);
    }
    g_free(title);
}

// Serves the names sigma, yhat and uhat; anything but the first two shows the residuals.
void system_data_callback(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    sysinfo si = info_of(vwin);
    const char *name = gtk_action_get_name(action);
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    int err = 0;
    std::string title;
    if (strcmp(name, "sigma") == 0) {
        err = si.var != nullptr ? sikvo_VAR_print_sigma(si.var, prn) : system_print_sigma(si.sys, prn);
        title = si.var != nullptr ? _("sikvo: VAR covariance matrix")
                                  : _("sikvo: system covariance matrix");
    } else {
        bool fitted = strcmp(name, "yhat") == 0;
        const sikvo_matrix *m = nullptr;
        if (fitted) {
            m = si.sys != nullptr ? si.sys->yhat : nullptr;
        } else {
            m = si.var != nullptr ? sikvo_VAR_get_residual_matrix(si.var) : si.sys->E;
        }
        const char *what = fitted ? _("System fitted values") : _("System residuals");
        std::vector<const char *> heads;
        // Collects one heading per equation in the order of the matrix's columns. The loop stops
        // at a dependent variable outside the dataset, and with no matrix it does not run at all.
        for (int i = 0; m != nullptr && i < si.n && !err; i++) {
            int v = equation_depvar(si, i);
            if (v < 0 || v >= dataset->v) {
                err = ERR_BAD_DATA;
            }
            heads.push_back(series_name(v));
        }
        // Covers a system without stored fitted values or residuals, as well as yhat asked of a
        // VAR, where m stays null.
        if (m == nullptr) {
            err = ERR_BAD_DATA;
        }
        if (!err) {
            sikvo_matrix_print_with_col_heads(m, what, heads.data(), prn);
            title = printf_string("sikvo: %s", what);
        }
    }
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    view_buffer(prn, 80, 400, title.c_str(), PRINT, nullptr);
}

void system_forecast_callback(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    sysinfo si = info_of(vwin);
    int k = 0;
    // The %*s skips the word fcast, so the name fcast 2 gives k = 2. The bound is m and not n,
    // because identities are forecast too.
    if (sscanf(gtk_action_get_name(action), "%*s %d", &k) != 1 || k < 0 || k >= si.m) {
        return;
    }
    sysfc_range r{};
    if (!system_forecast_range(si, &r)) {
        return;
    }
    double conf = 0.95;
    int t1 = r.t1, t2 = r.t2, pre_n = r.pre_n;
    // The dialog writes the user's choice back through the pointers, so from here on t1, t2 and
    // pre_n replace the range in r.
    int method = forecast_dialog(t1, t1, &t1, t1, dataset->n - 1, &t2, nullptr, 0, dataset->n - 1,
                                 &pre_n, r.flags, &sys_fcast_gopt, &conf, nullptr,
                                 vwin_toplevel(vwin));
    if (method < 0) {
        return;
    }
    sikvo_opt opt = method == 1 ? OPT_D : method == 2 ? OPT_S : OPT_NONE;
    int err = 0;
    FITRESID *fr = get_system_forecast(vwin->data, vwin->role, k, t1, t2, pre_n, dataset, opt, &err);
    if (err) {
        gui_errmsg(err);
        free_fit_resid(fr);
        return;
    }
    char s1[OBSLEN], s2[OBSLEN];
    ntolabel(s1, t1, dataset);
    ntolabel(s2, t2, dataset);
    // The command uses observation labels and the series name instead of the internal numbers, so
    // that it can be read and run as a script line.
    if (lib_command_sprintf("fcast %s %s %s%s", s1, s2, series_name(variable_series(si, k)),
                            print_flags(opt, FCAST)) >= 0) {
        record_command_verbatim();
    }
    // The dialog deals in confidence levels and the forecast in significance: 0.95 becomes 0.05.
    fr->alpha = 1 - conf;
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        free_fit_resid(fr);
        return;
    }
    gui_graph_handler(text_print_forecast(fr, dataset, sys_fcast_gopt, prn));
    // The forecast goes along as the viewer's data, so it is not freed here. The window is
    // narrower when there are no standard errors to show.
    view_buffer(prn, fr->sderr != nullptr ? 78 : 50, 400, _("sikvo: forecasts"), FCAST, fr);
}

// ---- plots ----

void system_resid_plot_call(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    const char *name = gtk_action_get_name(action);
    int eq = 0;
    char word[9] = "";
    if (sscanf(name, "residplot_%d", &eq) != 1) {
        eq = 0;
    }
    // The first field is skipped up to the blank. The width of 8 fits the 9-byte buffer with its
    // final null.
    sscanf(name, "%*s %8s", word);
    int ci = sikvo_command_number(word);
    gui_graph_handler(sikvo_system_residual_plot(vwin->data, ci, eq, dataset));
}

void system_resid_mplot_call(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    char word[9] = "";
    sscanf(gtk_action_get_name(action), "%*s %8s", word);
    gui_graph_handler(sikvo_system_residual_mplot(vwin->data, sikvo_command_number(word), dataset));
}

void VAR_roots_plot_call(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    gui_graph_handler(sikvo_VAR_roots_plot((VAR_model *) vwin->data));
}

void combined_EC_plot_call(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    gui_graph_handler(sikvo_VECM_combined_EC_plot((VAR_model *) vwin->data, dataset));
}

void impulse_plot_call(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    int targ = 0, shock = 0;
    if (sscanf(gtk_action_get_name(action), "Imp:%d:%d", &targ, &shock) != 2) {
        return;
    }
    int err = irf_plot(vwin, single_irf, targ, shock, false);
    // A result of -1 means cancelled and must not reach the graph handler, whereas 0 has to, since
    // that is what shows the plot.
    if (err >= 0) {
        gui_graph_handler(err);
    }
}

void multiple_irf_plot_call(GtkAction *, gpointer data)
{
    int err = irf_plot((windata_t *) data, multi_irf, 0, 0, true);
    if (err >= 0) {
        gui_graph_handler(err);
    }
}

void FEVD_plot_call(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    auto *var = (VAR_model *) vwin->data;
    int k = 0;
    if (sscanf(gtk_action_get_name(action), "FEVD:%d", &k) != 1) {
        return;
    }
    // This function owns the vector until it is either freed on cancel or given to
    // apply_cholesky_order.
    sikvo_matrix *ordvec = cholesky_order_vector(var);
    const char *radios[] = {_("stacked bar graph"), _("line graph")};
    int style = 0;
    int h = table_horizon_dialog(_("Forecast variance decomposition"), vwin, var, ordvec, radios, 2,
                                 &style);
    if (h <= 0) {
        sikvo_matrix_free(ordvec);
        return;
    }
    apply_cholesky_order(var, ordvec);
    // The radio buttons count from 0 with the bar graph first, while the plot function wants a
    // flag for it, so style 0 becomes 1 and style 1 becomes 0.
    gui_graph_handler(sikvo_VAR_plot_FEVD(var, k, h, dataset, style == 0 ? 1 : 0));
}

// The printed counterpart of the plots. The ordering chosen here is set on the VAR itself, so
// later plots and tables of the same model start from it.
void VAR_model_data_callback(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    auto *var = (VAR_model *) vwin->data;
    bool decomp = strcmp(gtk_action_get_name(action), "VarDecomp") == 0;
    const char *what = decomp ? _("variance decompositions") : _("impulse responses");
    sikvo_matrix *ordvec = cholesky_order_vector(var);
    int h = table_horizon_dialog(what, vwin, var, ordvec, nullptr, 0, nullptr);
    if (h <= 0) {
        sikvo_matrix_free(ordvec);
        return;
    }
    apply_cholesky_order(var, ordvec);
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    int err = decomp ? sikvo_VAR_print_all_fcast_decomps(var, dataset, h, prn)
                     : sikvo_VAR_print_all_impulse_responses(var, dataset, h, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    gchar *title = g_strdup_printf("sikvo: %s", what);
    windata_t *w = view_buffer_with_parent(vwin, prn, 80, 400, title,
                                           decomp ? VAR_DECOMP_VIEW : VAR_IRF_VIEW, nullptr);
    g_free(title);
    if (w != nullptr) {
        // The new window keeps its horizon in active_var, a field borrowed for the purpose.
        w->active_var = h;
    }
}

void VECM_add_matrix(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    auto *vecm = (VAR_model *) vwin->data;
    int code = 0;
    // If the name does not parse, code stays 0, has no label and ends in the error below.
    sscanf(gtk_action_get_name(action), "%*s %d", &code);
    const char *label = vecm_matrix_label(code);
    if (label == nullptr) {
        gui_errmsg(ERR_BAD_DATA);
        return;
    }
    int id = sikvo_VECM_id(vecm);
    char name[VNAMELEN];
    // The label var(beta) has parentheses and cannot be part of a variable name, so this matrix
    // gets its own pattern. For VECM 1 the proposals are jalpha_1, jbeta_1 and jvbeta_1.
    if (code == 75) {
        g_snprintf(name, sizeof name, "jvbeta_%d", id);
    } else {
        g_snprintf(name, sizeof name, "j%s_%d", label, id);
    }
    gchar *prompt = g_strdup_printf(_("%s (%s) from VECM %d\nName (max. %d characters):"), label,
                                    _("matrix"), id, VNAMELEN - 1);
    int show = 1;
    // The dialog edits name in place, so the matrix is stored under what the user left there. An
    // existing matrix of that name is replaced.
    int resp = object_name_entry_dialog(name, TYPE_MATRIX, prompt, &show, vwin_toplevel(vwin));
    g_free(prompt);
    if (resp < 0) {
        return;
    }
    int err = 0;
    sikvo_matrix *m = sikvo_VAR_get_matrix(vecm, code, &err);
    if (!err) {
        err = user_var_add_or_replace(name, TYPE_MATRIX, m);
    }
    if (err) {
        gui_errmsg(err);
    } else if (show) {
        view_session(nullptr, nullptr);
    }
}

// ---- the Cholesky ordering ----

sikvo_matrix *cholesky_order_vector(const VAR_model *var)
{
    sikvo_matrix *ord = sikvo_VAR_get_ordering(var);
    if (ord != nullptr) {
        return ord;
    }
    int n = sikvo_VAR_get_n_equations(var);
    if (n < 2) {
        return nullptr;
    }
    sikvo_matrix *v = sikvo_matrix_alloc(1, n);
    for (int i = 0; v != nullptr && i < n; i++) {
        v->val[i] = i;
    }
    return v;
}

// With three rows, row 0 can only go down, row 2 only up and row 1 both ways. Without a selection
// the row is -1 and both buttons are off.
void sensitize_up_down(GtkWidget *view, GtkWidget *up, GtkWidget *down)
{
    GtkTreeIter iter;
    int row = selected_row(view, &iter);
    int n = gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), nullptr);
    gtk_widget_set_sensitive(up, row > 0);
    gtk_widget_set_sensitive(down, row >= 0 && row < n - 1);
}

// Reads the hidden index column from top to bottom: rows showing variables 2, 0 and 1 make the
// vector {2, 0, 1}. The second loop condition keeps a longer list from writing past the vector.
void set_order_vec(GtkWidget *view, sikvo_matrix *vec)
{
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter iter;
    int i = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok && i < vec->rows * vec->cols;
         ok = gtk_tree_model_iter_next(model, &iter)) {
        int idx = 0;
        gtk_tree_model_get(model, &iter, ORD_INDEX, &idx, -1);
        vec->val[i++] = idx;
    }
}

void shift_var_up(GtkWidget *, gpointer p)
{
    shift_var((order_list *) p, -1);
}

void shift_var_down(GtkWidget *, gpointer p)
{
    shift_var((order_list *) p, 1);
}

// Needs a non-null ordvec, which it fills again on each move and which must outlive the dialog.
// Rows appear in the vector's current order, so an ordering set earlier is shown as it was left.
void dialog_add_order_selector(GtkWidget *dlg, const VAR_model *var, sikvo_matrix *ordvec)
{
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    pack_in_hbox(gtk_label_new(_("Cholesky ordering:")), vbox, 5);
    GtkListStore *store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
    GtkTreeIter iter;
    int n = ordvec->rows * ordvec->cols;
    for (int i = 0; i < n; i++) {
        // The matrix stores doubles, so a position has to be cast back to an integer before it can
        // serve as an index.
        int idx = (int) ordvec->val[i];
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, ORD_NAME,
                           series_name(sikvo_VAR_get_variable_number(var, idx)), ORD_INDEX, idx, -1);
    }
    auto *ol = new order_list{};
    ol->vec = ordvec;
    ol->view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference, so dropping this one leaves the view as the store's owner.
    // The later use of store is valid because the view still exists.
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(ol->view), FALSE);
    // Rows move through the buttons alone, because a row dragged by mouse would bypass shift_var
    // and leave the vector out of date.
    gtk_tree_view_set_reorderable(GTK_TREE_VIEW(ol->view), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(ol->view), -1, nullptr,
                                                gtk_cell_renderer_text_new(), "text", ORD_NAME,
                                                nullptr);
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(ol->view));
    gtk_tree_selection_set_mode(sel, GTK_SELECTION_SINGLE);
    GtkWidget *sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(sw, (int) (140 * gui_scale), -1);
    gtk_container_add(GTK_CONTAINER(sw), ol->view);
    ol->up = gtk_button_new_from_icon_name("go-up", GTK_ICON_SIZE_BUTTON);
    ol->down = gtk_button_new_from_icon_name("go-down", GTK_ICON_SIZE_BUTTON);
    GtkWidget *bbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_box_pack_start(GTK_BOX(bbox), ol->up, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bbox), ol->down, FALSE, FALSE, 0);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), sw, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), bbox, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, 5);
    g_object_set_data(G_OBJECT(ol->view), "ordvec", ordvec);
    g_object_set_data(G_OBJECT(ol->view), "up-button", ol->up);
    g_object_set_data(G_OBJECT(ol->view), "down-button", ol->down);
    g_signal_connect(G_OBJECT(ol->up), "clicked", G_CALLBACK(shift_var_up), ol);
    g_signal_connect(G_OBJECT(ol->down), "clicked", G_CALLBACK(shift_var_down), ol);
    g_signal_connect(G_OBJECT(sel), "changed", G_CALLBACK(on_selection_changed), ol);
    // Ties the life of ol to the view, since the button and selection handlers use it as long as
    // the dialog is open.
    g_signal_connect(G_OBJECT(ol->view), "destroy", G_CALLBACK(free_order_list), ol);
    if (gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store), &iter)) {
        gtk_tree_selection_select_iter(sel, &iter);
    }
    // Also covers an empty list, where no row is selected above and no change signal sets the
    // buttons.
    sensitize_up_down(ol->view, ol->up, ol->down);
}

// Returns the horizon, or a negative value with the horizon set to 0 on cancel or failure.
// bootstrap and bars are written directly by the dialog, so callers pass copies if a cancelled
// dialog must not alter their settings; alpha and iters change only when the bootstrap is
// accepted.
int impulse_response_setup(const VAR_model *var, sikvo_matrix *ordvec, int *horizon, int *bootstrap,
                           double *alpha, int *iters, int *bars, GtkWidget *parent)
{
    *horizon = std::min(default_VAR_horizon(dataset), horizon_max());
    const char *opts[] = {_("include bootstrap confidence interval")};
    int ret = -1;
    gchar *title = g_strdup_printf("sikvo: %s", _("impulse responses"));
    GtkWidget *dlg = build_checks_dialog(title, nullptr, opts, 1, bootstrap, 0, 0, 0, nullptr,
                                         horizon, _("forecast horizon (periods):"), 2, horizon_max(),
                                         IRFBOOT, parent, &ret);
    g_free(title);
    if (dlg == nullptr) {
        *horizon = 0;
        return -1;
    }
    // The selector works on the confidence level, so an alpha of 0.1 goes in as 0.9. It is
    // converted back after the dialog: a choice of 0.95 returns about 0.05.
    double conf = 1 - *alpha;
    int n_iters = *iters > 0 ? *iters : libset_get_int(BOOTREP);
    dialog_add_confidence_selector(dlg, &conf, bars);
    dialog_add_iters_spin(dlg, &n_iters);
    if (ordvec != nullptr) {
        dialog_add_order_selector(dlg, var, ordvec);
    }
    gtk_widget_show_all(dlg);
    if (ret < 0) {
        *horizon = 0;
        return ret;
    }
    if (*bootstrap) {
        *alpha = 1 - conf;
        *iters = n_iters;
    }
    return *horizon;
}

// ---- bundle windows ----

GtkWidget *make_bundle_save_menu(windata_t *vwin)
{
    if (vwin == nullptr || vwin->data == nullptr) {
        return nullptr;   // no bundle: nothing to save
    }
    GtkWidget *menu = gtk_menu_new();
    GtkAction *save = gtk_action_new("SaveAs", _("_Save text..."), nullptr, nullptr);
    g_signal_connect(G_OBJECT(save), "activate", G_CALLBACK(model_output_save), vwin);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_action_create_menu_item(save));
    GtkAction *icon = gtk_action_new("SaveAsIcon", _("Save bundle to session as _icon"), nullptr,
                                     nullptr);
    g_signal_connect(G_OBJECT(icon), "activate", G_CALLBACK(session_bundle_icon), vwin);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_action_create_menu_item(icon));
    vwin_record_action(vwin, icon);
    // A bundle that already belongs to a user variable is in the session, so saving it as an icon
    // again is ruled out.
    gtk_action_set_sensitive(icon, get_user_var_by_data(vwin->data) == nullptr);
    // The menu items hold their own references to the actions, so these two can be dropped without
    // ending them.
    g_object_unref(save);
    g_object_unref(icon);
    return menu;
}
