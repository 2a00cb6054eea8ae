// A model window's residual and fitted-actual plots, residual correlogram
// and periodogram, tau sequence and outcome probabilities, its display of
// actual, fitted and residual values, and the restoring of its sample: each
// draws or shows, and the series a plot needed are gone afterwards.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "modelwin_test_util.h"
#include "gnuplot_windows.h"
#include "sikvo/plot.h"

namespace {

// Drives a model window through its menu items and callbacks, then checks the outcome in the open
// windows, the dataset and the command log. A case loads data, gets a window from estimate or
// window_of_script_model, notes the current counts and compares them after the action. The cases
// share the global dataset and window list, so they close what they opened and drain events before
// going on. Dialog answers are queued before the call that raises the dialog. The environment
// registered here belongs to gtest, which sets it up before the first test runs.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

void cross_section_data(void)
{
    // The series are deterministic, so estimates repeat from run to run. The cos(2*obs) term is
    // not among the regressors and leaves y with residuals to plot.
    run_setup({"nulldata 40", "series x = 5 + obs + 3*sin(obs)", "series z = cos(obs/3)",
               "series y = 2 + 0.5*x - z + cos(2*obs)"});
}

TEST(ModelPlots, EachItemDrawsAndLeavesTheDataAsItWas)
{
    struct {
        const char *what;
        void (*data)(void);
        // A trailing space marks an item whose name ends in the index of x, which is known only
        // once the data are loaded. If x has index 2, "ResidPlot/r:xvar " becomes
        // "ResidPlot/r:xvar 2".
        std::string path;   // under /menubar/Graphs/
    } cases[] = {
        {"residuals against time", quarterly_data, "ResidPlot/r:byobs"},
        {"residuals against x", quarterly_data, "ResidPlot/r:xvar "},
        {"fitted and actual against time", quarterly_data, "FittedActualPlot/f:byobs"},
        {"fitted and actual against x", quarterly_data, "FittedActualPlot/f:xvar "},
        {"actual against fitted", quarterly_data, "FittedActualPlot/f:theil"},
        {"fitted and actual against x and z", quarterly_data, "FittedActualPlot/splot"},
        {"residual boxplot", cross_section_data, "ResidPlot/r:box"},
        {"residuals by observation", cross_section_data, "ResidPlot/r:byobs"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.data();
        windata_t *vwin = estimate(OLS, "y 0 x z");
        ASSERT_NE(vwin, nullptr);
        std::string path = "/menubar/Graphs/" + c.path;
        if (path.back() == ' ') {
            path += std::to_string(series_index(dataset, "x"));
        }
        // Counted after estimation, so a difference at the end can only come from the plot itself.
        const int nv = dataset->v;
        size_t plots = plot_windows().size();
        ASSERT_TRUE(activate_item(vwin, path)) << path;
        // Without a gnuplot window terminal the 3-D case is expected to add an ordinary plot
        // window like the others.
        bool rotatable = c.path == "FittedActualPlot/splot" && gnuplot_window_terminal() != nullptr;
        if (rotatable) {
            // a 3-D plot is drawn by gnuplot in a window where it turns
            std::string w = wait_for_window(PLOT_WINDOW);
            EXPECT_FALSE(w.empty()) << window_names();
            if (!w.empty()) close_plot_window(w);
            // An empty name has already failed above, so it passes here and the missing window is
            // reported once.
            EXPECT_TRUE(w.empty() || window_gone(w));
        }
        // The gnuplot window is not in the plot_windows list, so the rotatable case must leave
        // that count unchanged.
        EXPECT_EQ(plot_windows().size(), plots + (rotatable ? 0 : 1));
        EXPECT_EQ(dataset->v, nv);
        close_plots();
        sikvo_viewer_destroy(vwin);
        drain_events();
    }
}

// Checks the display twice on one model: first while the dataset still matches its sample, then
// after a restriction has replaced the rows it was estimated on.
TEST(ModelPlots, DisplayOfActualFittedAndResidual)
{
    quarterly_data();
    windata_t *vwin = estimate(OLS, "y 0 x z");
    ASSERT_NE(vwin, nullptr);
    auto *pmod = (MODEL *) vwin->data;
    ASSERT_TRUE(activate_item(vwin, "/menubar/Analysis/DisplayAFR"));
    windata_t *w = newest_window(FIT_RESID_VIEW);
    ASSERT_NE(w, nullptr);
    auto *fr = (FITRESID *) w->data;
    ASSERT_NE(fr, nullptr);
    const int y = series_index(dataset, "y");
    // The arrays in fr are indexed by dataset observation, as Z and yhat are, so t runs from t1 to
    // t2 with no offset.
    for (int t = pmod->t1; t <= pmod->t2; t++) {
        EXPECT_DOUBLE_EQ(fr->actual[t], dataset->Z[y][t]);
        EXPECT_DOUBLE_EQ(fr->fitted[t], pmod->yhat[t]);
    }
    EXPECT_NE(view_text(w->text).find("1990:1"), std::string::npos);
    close_role(FIT_RESID_VIEW);

    // a model whose sample no longer holds: shown from its own data, which
    // it drops again
    ASSERT_EQ(run_tuvik_line("smpl dum == 1 --restrict", CONSOLE_EXEC), 0);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Analysis/DisplayAFR"));
    // The display from the model's own data opens in a PRINT window, not a FIT_RESID_VIEW one.
    w = newest_window(PRINT);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(view_text(w->text).find("1990:1"), std::string::npos);
    EXPECT_EQ(pmod->dataset, nullptr);
    close_role(PRINT);
    sikvo_viewer_destroy(vwin);
    drain_events();
}


// The residual correlogram and periodogram of a time-series model: each
// asks its settings, shows its table and plot, and leaves the data as it was.
TEST(ModelPlots, ResidualCorrelogramAndPeriodogram)
{
    for (const char *item : {"Correlogram", "Spectrum"}) {
        SCOPED_TRACE(item);
        quarterly_data();
        windata_t *vwin = estimate(OLS, "y 0 x z");
        ASSERT_NE(vwin, nullptr);
        const int nv = dataset->v;
        size_t plots = plot_windows().size();
        dialog_run r;
        // The answer must be waiting before the item is activated, because the dialog is handled
        // within that call; r.shown then tells whether it came up.
        queue_input(r);
        ASSERT_TRUE(activate_item(vwin, std::string("/menubar/Graphs/") + item));
        EXPECT_TRUE(r.shown);
        EXPECT_EQ(plot_windows().size(), plots + 1);
        EXPECT_EQ(dataset->v, nv);
        int role = strcmp(item, "Correlogram") == 0 ? CORRGM : PERGM;
        windata_t *w = newest_window(role);
        ASSERT_NE(w, nullptr);
        const std::string text = view_text(w->text);
        EXPECT_NE(text.find("for the residuals"), std::string::npos) << text;
        if (role == CORRGM) {
            // the first autocorrelation is that of the model's residuals
            auto *pmod = (MODEL *) vwin->data;
            double mean = 0, num = 0, den = 0;
            for (int t = pmod->t1; t <= pmod->t2; t++) mean += pmod->uhat[t] / pmod->nobs;
            for (int t = pmod->t1; t <= pmod->t2; t++) {
                double e = pmod->uhat[t] - mean;
                den += e * e;
                // The lagged product starts one observation late, so nothing before t1 is read,
                // while den sums the whole range. Residuals 1, -2, 1 have mean 0, den 6 and num
                // -4, giving -0.6667.
                if (t > pmod->t1) num += e * (pmod->uhat[t - 1] - mean);
            }
            char acf[32];
            // The lag number 1 is part of the searched text, so the same value at another lag does
            // not match by itself.
            g_snprintf(acf, sizeof acf, "1 %9.4f", num / den);
            EXPECT_NE(text.find(acf), std::string::npos) << acf << "\n" << text;
        }
        close_role(role);
        close_plots();
        sikvo_viewer_destroy(vwin);
        drain_events();
    }
}

// Restoring the sample a model was estimated on: a range, a mask, or the
// user's no.
TEST(ModelSample, RestoredOnRequest)
{
    struct {
        const char *what;
        const char *estimate_smpl;   // before estimating
        int answer;
        bool restored;
        // Read only when restored is true, so the declined case can leave it null.
        const char *logged;
    } cases[] = {
        {"range", "smpl 1991:1 2000:4", GTK_RESPONSE_ACCEPT, true, "# restored sample from model"},
        {"mask", "smpl dum == 0 --restrict", GTK_RESPONSE_ACCEPT, true, "# restored sample from model"},
        {"declined", "smpl 1991:1 2000:4", GTK_RESPONSE_NO, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        quarterly_data();
        ASSERT_EQ(run_tuvik_line(c.estimate_smpl, CONSOLE_EXEC), 0);
        windata_t *vwin = estimate(OLS, "y 0 x z");
        ASSERT_NE(vwin, nullptr);
        auto *pmod = (MODEL *) vwin->data;
        const int n_used = pmod->nobs;
        // Widening to the full sample makes the current range differ from the model's, which gives
        // the request something to restore.
        ASSERT_EQ(run_tuvik_line("smpl --full", CONSOLE_EXEC), 0);
        std::string log = logged();
        dialog_test_queue_response(c.answer);
        EXPECT_EQ(maybe_set_sample_from_model(vwin), c.restored ? 1 : 0);
        if (c.restored) {
            // For the range case, 1991:1 to 2000:4 is ten years of four quarters, 40 observations.
            EXPECT_EQ(dataset->t2 - dataset->t1 + 1, n_used);
            EXPECT_NE(logged().find(c.logged), std::string::npos) << logged();
        } else {
            EXPECT_EQ(dataset->t2 - dataset->t1 + 1, dataset->n);
            EXPECT_EQ(logged(), log);
        }
        sikvo_viewer_destroy(vwin);
        drain_events();
    }
}

// A model window opened on the newest model of a script.
windata_t *window_of_script_model(const char *script)
{
    int err = 0;
    run_text(script, &err);
    // An ASSERT cannot be used in a function that returns a value; the null returned below lets
    // the caller's ASSERT_NE stop the test.
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    int type = 0;
    auto *pmod = (MODEL *) get_last_model(&type);
    PRN *prn = nullptr;
    // The order matters: bufopen runs only when the script succeeded and left a model, so the
    // early return leaves no open buffer behind.
    if (err || type != OBJ_MODEL || bufopen(&prn)) {
        return nullptr;
    }
    printmodel(pmod, dataset, OPT_NONE, prn);
    return view_model(prn, pmod, nullptr);
}

// An ARIMA model's spectrum over the periodogram of its series.
TEST(ModelPlots, ArmaSpectrumOfAnArimaModel)
{
    quarterly_data();
    windata_t *vwin = window_of_script_model("arima 1 0 1 ; y\n");
    ASSERT_NE(vwin, nullptr);
    const int nv = dataset->v;
    size_t plots = plot_windows().size();
    ASSERT_TRUE(activate_item(vwin, "/menubar/Graphs/ARMAspectrum"));
    EXPECT_EQ(plot_windows().size(), plots + 1);
    EXPECT_EQ(dataset->v, nv);
    close_plots();
    sikvo_viewer_destroy(vwin);
    drain_events();
}

// X-13 output kept with a model: a temporary name in the dot folder takes
// the model's number when shown; a file elsewhere is shown where it is.
TEST(ModelPlots, X13OutputKeptWithTheModel)
{
    quarterly_data();
    windata_t *vwin = window_of_script_model("arima 1 0 0 ; y\n");
    ASSERT_NE(vwin, nullptr);
    auto *pmod = (MODEL *) vwin->data;
    gchar *outside_dir = g_dir_make_tmp("x13outXXXXXX", nullptr);
    // Both paths use the same file name, so only the folder decides whether the file is renamed.
    const std::string dot = std::string(sikvo_dotdir()) + "/y.aXk3Qz";
    const std::string outside = std::string(outside_dir) + "/y.aXk3Qz";
    struct {
        std::string path;
        bool moved;
    } cases[] = {{dot, true}, {outside, false}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(g_file_set_contents(c.path.c_str(), "X-13 output text\n", -1, nullptr));
        sikvo_model_set_string_data(pmod, "x12a_output", sikvo_strdup(c.path.c_str()));
        x12_output_callback(nullptr, vwin);
        windata_t *w = newest_window(TEXT_FILE_VIEW);
        ASSERT_NE(w, nullptr);
        EXPECT_NE(view_text(w->text).find("X-13 output text"), std::string::npos);
        // Read again after the callback, since a rename also changes the name stored with the
        // model.
        const std::string now = (const char *) sikvo_model_get_data(pmod, "x12a_output");
        // Cutting at the last dot leaves dots in folder names alone; with model ID 3, "y.aXk3Qz"
        // becomes "y.3".
        const std::string kept = c.path.substr(0, c.path.rfind('.')) + "." + std::to_string(pmod->ID);
        EXPECT_EQ(now, c.moved ? kept : c.path);
        EXPECT_TRUE(g_file_test(now.c_str(), G_FILE_TEST_EXISTS));
        EXPECT_EQ(g_file_test(c.path.c_str(), G_FILE_TEST_EXISTS), !c.moved);
        // The file has to go before g_rmdir below, which removes only an empty directory.
        g_remove(now.c_str());
        close_role(TEXT_FILE_VIEW);
    }
    g_rmdir(outside_dir);
    g_free(outside_dir);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(ModelPlots, TauSequenceOfAQuantileRegression)
{
    quarterly_data();
    // Three values of tau in one command give the sequence of estimates that the plot needs.
    windata_t *vwin = window_of_script_model("quantreg {0.25 0.5 0.75} y 0 x z\n");
    ASSERT_NE(vwin, nullptr);
    size_t plots = plot_windows().size();
    ASSERT_TRUE(activate_item(vwin, "/menubar/Graphs/TauMenu/tauseq 1"));
    EXPECT_EQ(plot_windows().size(), plots + 1);
    close_plots();
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(ModelViews, OutcomeProbabilitiesOfAMultinomialLogit)
{
    quarterly_data();
    // Each comparison counts as 0 or 1, so k has three outcomes: x of 20 gives 0, 40 gives 1 and
    // 50 gives 2.
    ASSERT_EQ(run_tuvik_line("series k = (x > 30) + (x > 45)", CONSOLE_EXEC), 0);
    windata_t *vwin = window_of_script_model("logit k 0 z --multinomial\n");
    ASSERT_NE(vwin, nullptr);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Analysis/mnlprobs"));
    windata_t *w = newest_window(PRINT);
    ASSERT_NE(w, nullptr);
    std::string text = view_text(w->text);
    EXPECT_NE(text.find("Estimated outcome probabilities for k"), std::string::npos) << text;
    // the window prints the probabilities the core computes
    int err = 0;
    sikvo_matrix *P = mn_logit_probabilities((MODEL *) vwin->data, ((MODEL *) vwin->data)->t1,
                                             ((MODEL *) vwin->data)->t2, dataset, &err);
    ASSERT_EQ(err, 0);
    char row[32];
    // One stored probability is compared as text, so the width and decimals here must agree with
    // those the window prints.
    g_snprintf(row, sizeof row, "%9.4f", P->val[5]);
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
    sikvo_matrix_free(P);
    close_role(PRINT);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

} // namespace
