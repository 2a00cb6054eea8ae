// VAR, VECM and equation-system windows: their menus as the object asks,
// each item's recorded line replayed in sikvocli to the same numbers, the
// plots, the impulse-response dialog with its ordering list, forecasts.
#include <functional>
#include <string>
#include <gtest/gtest.h>

#include "console_test_util.h"
#include "gui_utils.h"
#include "modelwin_test_util.h"
#include "series_view.h"
#include "session.h"

namespace {

// Builds small models on a fixed artificial dataset, opens their windows and activates menu items
// by path, then judges each item by what changed: the command log, the number of plot windows, the
// newest window of a role or the model behind the window. Dialogs are answered in advance, so an
// input has to be queued before the item that opens its dialog is activated. The dataset, the log,
// the last model and the open windows are shared by the whole process, which is why tests refill
// the data first and close what they opened. The environment is registered during static
// initialization, before any test runs, and googletest takes ownership of it.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Makes 80 quarters, 1980:1 to 1999:4, from sines and cosines instead of random draws, so repeated
// runs estimate from the same numbers. Expected dates and series numbers in the tests depend on
// this: the order of the lines gives e1, e2, y1, y2 and x the numbers 1 to 5, and observation
// index 68 is 1997:1.
void var_data(void)
{
    // The zero series come first because each recursive formula names a lag of both y1 and y2,
    // which must exist by then. While y1 is computed y2 is still zero, so y1 follows only its own
    // lag and e1; y2 then uses the finished y1. The test on obs > 1 keeps the first quarter from
    // reading a lag that isn't there.
    run_setup({"nulldata 80", "setobs 4 1980:1", "series e1 = sin(obs*obs/5)",
               "series e2 = cos(obs*obs/7)", "series y1 = 0", "series y2 = 0",
               "series y1 = obs > 1 ? 0.5*y1(-1) + 0.2*y2(-1) + e1 : e1",
               "series y2 = obs > 1 ? 0.3*y2(-1) + 0.1*y1(-1) + e2 : e2",
               "series x = sin(obs/3)"});
}

// Takes the list as the command would have it, with the lag order first, then for a VECM the rank,
// and exogenous series after a semicolon. A failed estimation is only recorded by EXPECT, since
// googletest's ASSERT macros can't be used in a function that returns a value; callers that need
// the window check the pointer for null.
windata_t *vector_window(int ci, const char *list, sikvo_opt opt = OPT_NONE)
{
    EXPECT_EQ(do_vector_model_from_list(ci, opt, list), 0) << list;
    return newest_window(ci);
}

// The path must be complete, from "/menubar/" on, and vwin->ui must not be null. A missing item
// gives a null action, so absence can be tested as well as presence.
bool has(windata_t *vwin, const std::string &path)
{
    return gtk_ui_manager_get_action(vwin->ui, path.c_str()) != nullptr;
}

TEST(SystemWindows, VarMenusFollowTheModel)
{
    var_data();
    // The trend from OPT_T is what brings in the VarOmitTrend item. No seasonal dummies are asked
    // for, so VarOmitSeas has to be missing below.
    windata_t *vwin = vector_window(VAR, "2 y1 y2 ; x", OPT_T);
    ASSERT_NE(vwin, nullptr);
    ASSERT_NE(vwin->ui, nullptr);
    // Indices in the paths count from 0 in the model's variable order: targ_0 holds the responses
    // of y1, and Imp:0:1 under it is the response of y1 to a shock in y2. The residplot items
    // count from 1 instead.
    for (const char *p : {"File/SaveAs", "File/Close", "Edit/Revise", "Tests/autocorr",
                          "Tests/ARCH", "Tests/normtest", "Tests/VarOmit", "Tests/VarOmitTrend",
                          "Save/resid 0", "Save/resid 1", "Analysis/uhat", "Analysis/sigma",
                          "Analysis/VarIrf", "Analysis/VarDecomp", "Analysis/Forecasts/fcast 0",
                          "Analysis/Forecasts/fcast 1", "Graphs/ResidsMenu/comboresid var",
                          "Graphs/ResidsMenu/multiresid var", "Graphs/ResidsMenu/residplot_1 var",
                          "Graphs/ResidsMenu/residplot_2 var", "Graphs/VarRoots", "Graphs/MultiIrf",
                          "Graphs/targ_0/Imp:0:1", "Graphs/targ_1/Imp:1:0", "Graphs/FEVD/FEVD:1"}) {
        EXPECT_TRUE(has(vwin, std::string("/menubar/") + p)) << p;
    }
    for (const char *p : {"Tests/VarOmitSeas", "Analysis/yhat", "Tests/restrict", "Graphs/ecplot"}) {
        EXPECT_FALSE(has(vwin, std::string("/menubar/") + p)) << p;
    }
    GtkAction *a = gtk_ui_manager_get_action(vwin->ui, "/menubar/Graphs/targ_0");
    EXPECT_STREQ(gtk_action_get_label(a), "Response of y1");
    sikvo_viewer_destroy(vwin);

    // one equation: no combined plots or covariance matrix
    vwin = vector_window(VAR, "1 y1");
    ASSERT_NE(vwin, nullptr);
    EXPECT_FALSE(has(vwin, "/menubar/Graphs/ResidsMenu/comboresid var"));
    EXPECT_FALSE(has(vwin, "/menubar/Analysis/sigma"));
    EXPECT_FALSE(has(vwin, "/menubar/Graphs/MultiIrf"));
    EXPECT_TRUE(has(vwin, "/menubar/Graphs/ResidsMenu/residplot_1 var"));
    EXPECT_TRUE(has(vwin, "/menubar/Graphs/targ_0/Imp:0:0"));
    sikvo_viewer_destroy(vwin);
    drain_events();
}

// One menu item with its expected effects. A null input doesn't mean that no dialog opens: the
// loop works that out from the path and then accepts the dialog with its defaults.
struct sys_item {
    const char *what;
    const char *path;
    dialog_input input;
    const char *line;  // recorded, or NULL
    int role;          // the result window's, 0 for a plot
};

TEST(SystemWindows, VarItemsRecordAndReplay)
{
    const sys_item items[] = {
        {"autocorrelation", "Tests/autocorr", [](GtkWidget *d) { set_spin(d, 0, 2); },
         "modtest 2 --autocorr", PRINT},
        {"ARCH", "Tests/ARCH", [](GtkWidget *d) { set_spin(d, 0, 1); }, "modtest 1 --arch", PRINT},
        {"normality", "Tests/normtest", nullptr, "modtest --normality", PRINT},
        {"omit trend", "Tests/VarOmitTrend", nullptr, "omit --trend --test-only", PRINT},
        {"residuals", "Analysis/uhat", nullptr, nullptr, PRINT},
        {"covariance", "Analysis/sigma", nullptr, nullptr, PRINT},
        {"responses", "Analysis/VarIrf", [](GtkWidget *d) { set_spin(d, 0, 6); }, nullptr,
         VAR_IRF_VIEW},
        {"decompositions", "Analysis/VarDecomp", nullptr, nullptr, VAR_DECOMP_VIEW},
        {"residual plot", "Graphs/ResidsMenu/residplot_1 var", nullptr, nullptr, 0},
        {"combined residuals", "Graphs/ResidsMenu/comboresid var", nullptr, nullptr, 0},
        {"multiple residuals", "Graphs/ResidsMenu/multiresid var", nullptr, nullptr, 0},
        {"roots", "Graphs/VarRoots", nullptr, nullptr, 0},
        {"response plot", "Graphs/targ_0/Imp:0:1", nullptr, nullptr, 0},
        {"combined responses", "Graphs/MultiIrf", nullptr, nullptr, 0},
        {"decomposition plot", "Graphs/FEVD/FEVD:1", [](GtkWidget *d) { set_toggle_label(d, "line graph", true); },
         nullptr, 0},
    };
    for (const sys_item &c : items) {
        SCOPED_TRACE(c.what);
        // Data and window are made anew for each item, so a case can't depend on what an earlier
        // one did to the model or the dataset.
        var_data();
        windata_t *vwin = vector_window(VAR, "2 y1 y2", OPT_T);
        ASSERT_NE(vwin, nullptr);
        // Both baselines are taken after the model window is open. The estimation is therefore
        // already part of the log, and any difference found later comes from the menu item.
        std::string log = logged();
        size_t plots = plot_windows().size();
        dialog_run r;
        r.input = c.input;
        // Tells the items that open a dialog from those that act at once. "Analysis/" has 9
        // characters, so the test on "Var" holds for Analysis/VarIrf and Analysis/VarDecomp, but
        // not for Tests/VarOmitTrend, where it stands at 6, or Graphs/VarRoots, where it stands at
        // 7. A new item with a dialog must match one of these conditions or have an input.
        bool dialog = c.input != nullptr || strstr(c.path, "Var") == c.path + 9 ||
                      strstr(c.path, "Imp") != nullptr || strstr(c.path, "Irf") != nullptr ||
                      strstr(c.path, "FEVD") != nullptr;
        if (dialog) {
            queue_input(r);
        }
        ASSERT_TRUE(activate_item(vwin, std::string("/menubar/") + c.path));
        // Checked in both directions: an expected dialog must have appeared, and an item without
        // one leaves shown false.
        EXPECT_EQ(dialog, r.shown);
        if (c.line != nullptr) {
            EXPECT_EQ(last_logged_line(), c.line);
        } else {
            // Items that only display something must leave the log exactly as it was, not merely
            // end in the same line.
            EXPECT_EQ(logged(), log);
        }
        if (c.role == 0) {
            EXPECT_EQ(plot_windows().size(), plots + 1);
            close_plots();
        } else {
            windata_t *res = newest_window(c.role);
            ASSERT_NE(res, nullptr);
            std::string text = view_text(res->text);
            EXPECT_FALSE(text.empty());
            if (c.line != nullptr) {
                expect_replay_prints(text);
            }
            // The 6 set in the dialog's spin button must arrive in the window as its active_var.
            if (c.role == VAR_IRF_VIEW) {
                EXPECT_EQ(res->active_var, 6);
            }
            // Six of the cases look for a PRINT window. One left open could be taken for the
            // result of a later item that opened nothing.
            close_role(c.role);
        }
        sikvo_viewer_destroy(vwin);
        drain_events();
    }
}

TEST(SystemWindows, CholeskyOrderingAndBootstrapChoices)
{
    var_data();
    windata_t *vwin = vector_window(VAR, "2 y1 y2");
    // The model is borrowed from the window, so var is used only while vwin is open.
    auto *var = (VAR_model *) vwin->data;
    // moving y2 first: the VAR keeps the order
    dialog_run r;
    std::vector<bool> buttons;
    // Records whether Up and Down are sensitive before and after one click on Down. The list has
    // two rows and opens with the first selected, so the expected record is false, true and then
    // true, false. The ASSERT leaves only this lambda; buttons then stays empty and the comparison
    // after the activation fails too.
    r.input = [&buttons](GtkWidget *d) {
        GtkWidget *view = find_widget(d, GTK_TYPE_TREE_VIEW);
        ASSERT_NE(view, nullptr);
        auto *up = (GtkWidget *) g_object_get_data(G_OBJECT(view), "up-button");
        auto *down = (GtkWidget *) g_object_get_data(G_OBJECT(view), "down-button");
        buttons = {(bool) gtk_widget_get_sensitive(up), (bool) gtk_widget_get_sensitive(down)};
        gtk_button_clicked(GTK_BUTTON(down));
        buttons.push_back(gtk_widget_get_sensitive(up));
        buttons.push_back(gtk_widget_get_sensitive(down));
        set_toggle_label(d, "include bootstrap", true);
    };
    queue_input(r);
    // Read before the dialog runs, because drawing with bootstrap intervals may change this
    // program-wide setting for the time of the computation.
    int reps = libset_get_int(BOOTREP);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Graphs/targ_0/Imp:0:1"));
    EXPECT_EQ(buttons, (std::vector<bool>{false, true, true, false}));
    // The ordering holds variable indices by position, so {1, 0} means y2 before y1. The caller
    // owns the returned matrix and frees it.
    sikvo_matrix *ord = sikvo_VAR_get_ordering(var);
    ASSERT_NE(ord, nullptr);
    EXPECT_EQ(ord->val[0], 1);
    EXPECT_EQ(ord->val[1], 0);
    sikvo_matrix_free(ord);
    EXPECT_EQ(libset_get_int(BOOTREP), reps);  // the setting is back
    close_plots();

    // the second dialog starts from the first one's bootstrap choice, and
    // the natural order clears the VAR's
    bool boot = false;
    dialog_run again;
    // The list now opens as y2, y1. Selecting the second row and moving it up gives y1, y2 again,
    // and the bootstrap box is read before it is switched off.
    again.input = [&boot](GtkWidget *d) {
        boot = gtk_toggle_button_get_active(
            GTK_TOGGLE_BUTTON(find_button(d, "include bootstrap confidence interval")));
        GtkWidget *view = find_widget(d, GTK_TYPE_TREE_VIEW);
        auto *up = (GtkWidget *) g_object_get_data(G_OBJECT(view), "up-button");
        GtkTreeIter it;
        GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
        gtk_tree_model_iter_nth_child(m, &it, nullptr, 1);
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &it);
        gtk_button_clicked(GTK_BUTTON(up));
        set_toggle_label(d, "include bootstrap", false);
    };
    queue_input(again);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Graphs/targ_1/Imp:1:1"));
    EXPECT_TRUE(boot);
    // The natural order is kept as no ordering at all, so null is expected here and not a matrix
    // of {0, 1}.
    EXPECT_EQ(sikvo_VAR_get_ordering(var), nullptr);
    close_plots();

    // cancelled: nothing drawn
    dialog_run cancel;
    cancel.ok = false;
    queue_input(cancel);
    size_t plots = plot_windows().size();
    // The activation itself still succeeds: activate_item tells whether the item could be run, not
    // whether its dialog was accepted.
    ASSERT_TRUE(activate_item(vwin, "/menubar/Graphs/MultiIrf"));
    EXPECT_EQ(plot_windows().size(), plots);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(SystemWindows, ForecastsOfAVar)
{
    var_data();
    // Leaves 17 years, or 68 quarters, for the estimation. The forecast range is then the 12
    // quarters from index 68, 1997:1, to index 79, 1999:4, which is the range in the recorded
    // command.
    ASSERT_EQ(run_tuvik_line("smpl 1980:1 1996:4", CONSOLE_EXEC), 0);
    windata_t *vwin = vector_window(VAR, "2 y1 y2");
    dialog_run r;
    r.input = [](GtkWidget *d) { set_toggle_label(d, "static forecast", true); };
    queue_input(r);
    // fcast 1 is the second variable of the list, hence y2 in the command.
    ASSERT_TRUE(activate_item(vwin, "/menubar/Analysis/Forecasts/fcast 1"));
    EXPECT_EQ(last_logged_line(), "fcast 1997:1 1999:4 y2 --static");
    windata_t *fwin = newest_window(FCAST);
    ASSERT_NE(fwin, nullptr);
    auto *fr = (FITRESID *) fwin->data;
    ASSERT_NE(fr, nullptr);
    // the forecast rows printed in the window and by the replayed line
    std::string out = replay_log("");
    char lbl[OBSLEN];
    std::string text = view_text(fwin->text);
    for (const std::string &l : number_lines(text)) {
        // Only the rows of the first and last forecast quarter are compared. Both labels are
        // written to the same buffer, which works because the first search is finished before the
        // second call overwrites it.
        if (l.find(ntolabel(lbl, 68, dataset)) != std::string::npos ||
            l.find(ntolabel(lbl, 79, dataset)) != std::string::npos) {
            EXPECT_NE(out.find(l), std::string::npos) << l << "\n" << out;
        }
    }
    close_plots();
    close_role(FCAST);
    sikvo_viewer_destroy(vwin);

    // estimated to the end: observations may be added first
    var_data();
    vwin = vector_window(VAR, "1 y1 y2");
    dialog_run add, fc;
    add.input = [](GtkWidget *d) { set_spin(d, 0, 4); };
    // Two dialogs open one after the other and take their answers in queue order, so the one for
    // adding observations must be queued first. The forecast dialog is accepted as it stands.
    queue_input(add);
    queue_input(fc);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Analysis/Forecasts/fcast 0"));
    // 80 + 4 = 84 observations, and the forecast covers exactly the four new quarters. With the
    // options untouched the command carries no --static.
    EXPECT_EQ(dataset->n, 84);
    EXPECT_EQ(last_logged_line(), "fcast 2000:1 2000:4 y1");
    close_plots();
    close_role(FCAST);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(SystemWindows, VecmMatricesAndPlot)
{
    var_data();
    // Two lags and rank 1. A single cointegrating relation gives a single error-correction term,
    // so EC 0 can be saved and EC 1 must not be offered.
    windata_t *vwin = vector_window(VECM, "2 1 y1 y2");
    ASSERT_NE(vwin, nullptr);
    GtkAction *ec = gtk_ui_manager_get_action(vwin->ui, "/menubar/Graphs/ecplot");
    ASSERT_NE(ec, nullptr);
    EXPECT_STREQ(gtk_action_get_label(ec), "EC plot");
    EXPECT_TRUE(has(vwin, "/menubar/Save/EC 0"));
    EXPECT_FALSE(has(vwin, "/menubar/Save/EC 1"));
    EXPECT_TRUE(has(vwin, "/menubar/Tests/restrict"));
    auto *vecm = (VAR_model *) vwin->data;
    // The proposed name ends in the model's own id, so it has to be built from the model and can't
    // be a fixed string.
    std::string want = "jbeta_" + std::to_string(sikvo_VECM_id(vecm));
    std::string proposed;
    dialog_run r;
    r.input = [&proposed](GtkWidget *d) {
        proposed = gtk_entry_get_text(GTK_ENTRY(entry_of(d)));
        set_toggle_label(d, "show icons", false);
    };
    queue_input(r);
    // The number in the path is the one passed to sikvo_VAR_get_matrix below, which lets the saved
    // matrix be compared with one taken straight from the model.
    ASSERT_TRUE(activate_item(vwin, "/menubar/Save/matrix 74"));
    EXPECT_EQ(proposed, want);
    int err = 0;
    // The saved matrix stays with the program and isn't freed here, unlike ref, which belongs to
    // the test.
    sikvo_matrix *b = get_matrix_by_name(want.c_str());
    ASSERT_NE(b, nullptr);
    sikvo_matrix *ref = sikvo_VAR_get_matrix(vecm, 74, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(b->rows, ref->rows);
    EXPECT_DOUBLE_EQ(b->val[1], ref->val[1]);
    sikvo_matrix_free(ref);
    size_t plots = plot_windows().size();
    ASSERT_TRUE(activate_item(vwin, "/menubar/Graphs/ecplot"));
    EXPECT_EQ(plot_windows().size(), plots + 1);
    close_plots();
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(SystemWindows, SystemWithAnIdentity)
{
    var_data();
    ASSERT_EQ(run_tuvik_line("series s = y1 + y2", CONSOLE_EXEC), 0);
    int err = 0;
    // The identity makes s a third endogenous variable without an equation to estimate. Forecast
    // items therefore run from 0 to 2, while residual items stop at 1.
    run_text("system method=sur\nequation y1 0 y1(-1) x\nequation y2 0 y2(-1) x\n"
             "identity s = y1 + y2\nend system\n", &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    int type = 0;
    auto *sys = (equation_system *) get_last_model(&type);
    ASSERT_EQ(type, OBJ_SYSTEM);
    // The system is already held as the last model. It gets a further reference before its pointer
    // is handed to a window as well.
    sikvo_object_ref(sys, OBJ_SYSTEM);
    PRN *prn = nullptr;
    // The buffer stays empty because only the menus matter here, and they are built from the
    // system object passed along with it.
    bufopen(&prn);
    windata_t *vwin = view_buffer(prn, 78, 450, "system", SYSTEM, sys);
    ASSERT_NE(vwin->ui, nullptr);
    // forecasts for the identity too; residuals only of the two equations
    EXPECT_TRUE(has(vwin, "/menubar/Analysis/Forecasts/fcast 2"));
    EXPECT_TRUE(has(vwin, "/menubar/Save/resid 1"));
    EXPECT_FALSE(has(vwin, "/menubar/Save/resid 2"));
    EXPECT_TRUE(has(vwin, "/menubar/Analysis/yhat"));
    EXPECT_FALSE(has(vwin, "/menubar/Analysis/VarIrf"));
    ASSERT_TRUE(activate_item(vwin, "/menubar/Analysis/yhat"));
    windata_t *res = newest_window(PRINT);
    ASSERT_NE(res, nullptr);
    EXPECT_NE(view_text(res->text).find("System fitted values"), std::string::npos);
    // Closed before the autocorrelation test, which opens a window of the same role.
    close_role(PRINT);
    dialog_run r;
    r.input = [](GtkWidget *d) { set_spin(d, 0, 2); };
    queue_input(r);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Tests/autocorr"));
    EXPECT_EQ(last_logged_line(), "modtest 2 --autocorr");
    close_role(PRINT);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

// A system without an "endog" line: its forecasts are named after the
// equations' dependent variables, and each forecasts its own series.
TEST(SystemWindows, ForecastsNamedByTheEquations)
{
    var_data();
    int err = 0;
    // The sample ends at index 63, so forecasts start at 1996:1. Showing the saved system s1 is
    // what opens its window, and the pending events are run before that window is looked up.
    std::string out = run_text("smpl 1980:1 1995:4\n"
                               "s1 <- system method=sur\nequation y1 0 x\nequation y2 0 x y1(-1)\n"
                               "end system\ns1.show\n", &err);
    ASSERT_EQ(err, 0) << out;
    drain_events();
    windata_t *vwin = newest_window(SYSTEM);
    ASSERT_NE(vwin, nullptr);
    const char *depvars[] = {"y1", "y2"};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(depvars[k]);
        std::string path = "/menubar/Analysis/Forecasts/fcast " + std::to_string(k);
        // The widget is fetched here, not the action, because the label under test is the one on
        // the menu item itself.
        GtkWidget *item = gtk_ui_manager_get_widget(vwin->ui, path.c_str());
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(item)), depvars[k]);
        dialog_run fc;
        queue_input(fc);
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        drain_events();
        windata_t *fwin = newest_window(FCAST);
        ASSERT_NE(fwin, nullptr);
        auto *fr = (const FITRESID *) fwin->data;
        EXPECT_STREQ(fr->depvar, depvars[k]);
        // the actual values shown are the series' own
        int v = current_series_index(dataset, depvars[k]);
        // Index 70 is 1997:3, inside the forecast range. Comparing the actual value there shows
        // that the item picked the right series and not just the right name.
        EXPECT_DOUBLE_EQ(fr->actual[70], dataset->Z[v][70]);
        EXPECT_EQ(last_logged_line(), std::string("fcast 1996:1 1999:4 ") + depvars[k]);
        close_plots();
        close_role(FCAST);
    }
    sikvo_viewer_destroy(vwin);
    // s1 was saved under a name, so closing its window doesn't remove it. The session is rebuilt
    // to keep the object out of later tests.
    free_session(0);
    session_init();
    drain_events();
}

// Has no parameters so that it can stand directly in the table of window openers below. The system
// takes one more reference for the window, as it also remains the last model.
windata_t *system_window(void)
{
    int err = 0;
    run_text("system method=sur\nequation y1 0 y1(-1) x\nequation y2 0 y2(-1) x\nend system\n",
             &err);
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    int type = 0;
    auto *sys = (equation_system *) get_last_model(&type);
    sikvo_object_ref(sys, OBJ_SYSTEM);
    PRN *prn = nullptr;
    bufopen(&prn);
    return view_buffer(prn, 78, 450, "system", SYSTEM, sys);
}

// Prints one series to a buffer and opens it in a viewer. The window refers to the series by its
// number, not its name, so a renumbering would make it show another series.
windata_t *series_window(const char *name)
{
    int v = current_series_index(dataset, name);
    PRN *prn = nullptr;
    bufopen(&prn);
    // Lists start with their length, so this is a list of one series.
    int list[] = {1, v};
    printdata(list, nullptr, dataset, OPT_O, prn);
    windata_t *vwin = view_buffer(prn, 28, 300, name, SERIES_VIEW, nullptr);
    series_view_connect(vwin, v);
    return vwin;
}

// A series below the highest one that an open window reads by number is
// kept by a deletion from the console (the deletion would renumber the
// window's series); the message names the window. Once the window is
// closed the deletion goes ahead.
TEST(SystemWindows, DeletionSparesTheSeriesOfOpenWindows)
{
    // std::function lets lambdas and the plain function system_window share one column of the
    // table.
    struct {
        const char *holder;
        std::function<windata_t *()> open;
    } cases[] = {
        {"VAR", [] { return vector_window(VAR, "2 y1 y2 ; x"); }},
        {"VECM", [] { return vector_window(VECM, "2 1 y1 y2"); }},
        {"system", system_window},
        {"series view", [] { return series_window("y2"); }},
    };
    with_console([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.holder);
            var_data();
            windata_t *vwin = c.open();
            ASSERT_NE(vwin, nullptr);
            // another model, on lower series, is the last one: only the
            // window holds y1 and those above it
            ASSERT_EQ(run_tuvik_line("ols e2 0", 0), 0);
            // Read while the window exists, since the refusal must quote this title. The returned
            // string is copied and then freed.
            gchar *title = get_window_title(vwin->toplevel);
            std::string shown = title != nullptr ? title : "";
            g_free(title);
            enter("delete y1");
            std::string text = view_text(console_vwin()->text);
            EXPECT_NE(text.find("Cannot delete y1: in use by " + shown), std::string::npos)
                << text;
            // Deleting y1 would have moved y2 from 4 to 3, so both numbers are checked.
            EXPECT_EQ(current_series_index(dataset, "y1"), 3);
            EXPECT_EQ(current_series_index(dataset, "y2"), 4);
            sikvo_viewer_destroy(vwin);
            drain_events();
            enter("delete y1");
            // A negative index means that no series has this name. The same command that was
            // refused before now goes through.
            EXPECT_LT(current_series_index(dataset, "y1"), 0);
        }
    });
}

} // namespace
