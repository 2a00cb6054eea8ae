// A model window's residual and fitted-actual plots and its display of
// actual, fitted and residual values: each draws, and the series a plot
// needed are gone from the dataset afterwards.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "modelwin_test_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

void cross_section_data(void)
{
    run_setup({"nulldata 40", "series x = 5 + obs + 3*sin(obs)", "series z = cos(obs/3)",
               "series y = 2 + 0.5*x - z + cos(2*obs)"});
}

TEST(ModelPlots, EachItemDrawsAndLeavesTheDataAsItWas)
{
    struct {
        const char *what;
        void (*data)(void);
        std::string path;   // under /menubar/Graphs/
    } cases[] = {
        {"residuals against time", quarterly_data, "ResidPlot/r:byobs"},
        {"residuals against x", quarterly_data, "ResidPlot/r:xvar "},
        {"fitted and actual against time", quarterly_data, "FittedActualPlot/f:byobs"},
        {"fitted and actual against x", quarterly_data, "FittedActualPlot/f:xvar "},
        {"actual against fitted", quarterly_data, "FittedActualPlot/f:theil"},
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
        const int nv = dataset->v;
        size_t plots = plot_windows().size();
        ASSERT_TRUE(activate_item(vwin, path)) << path;
        EXPECT_EQ(plot_windows().size(), plots + 1);
        EXPECT_EQ(dataset->v, nv);
        close_plots();
        sikvo_viewer_destroy(vwin);
        drain_events();
    }
}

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
    w = newest_window(PRINT);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(view_text(w->text).find("1990:1"), std::string::npos);
    EXPECT_EQ(pmod->dataset, nullptr);
    close_role(PRINT);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

} // namespace
