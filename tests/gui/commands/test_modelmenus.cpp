// What a model window's menus offer for each estimator: the items that
// cannot run are greyed or left out, and what they offer runs: the
// collinearity table over the model's own coefficients, forecasts of a
// nonlinear model.
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "modelwin_test_util.h"
#include "session.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// The window that "NAME.show" opens after the lines (the last one saves
// the model as "m"), as a script typed by the user would.
windata_t *shown_model(const std::string &lines)
{
    int err = 0;
    std::string out = run_text(lines + "m.show\n", &err);
    EXPECT_EQ(err, 0) << out << sikvo_errmsg_get();
    drain_events();
    return newest_window(MODEL_WINDOW);
}

void forget_models(void)
{
    close_role(MODEL_WINDOW);
    free_session(0);
    session_init();
    drain_events();
}

GtkWidget *item_widget(windata_t *vwin, const std::string &path)
{
    return gtk_ui_manager_get_widget(vwin->ui, ("/menubar/" + path).c_str());
}

bool shown_item(windata_t *vwin, const std::string &path)
{
    GtkWidget *w = item_widget(vwin, path);
    return w != nullptr && gtk_widget_get_visible(w);
}

bool offered(windata_t *vwin, const std::string &path)
{
    GtkWidget *w = item_widget(vwin, path);
    return shown_item(vwin, path) && gtk_widget_get_sensitive(w);
}

// A click on the menu item, as the menu delivers it.
bool click(windata_t *vwin, const std::string &path)
{
    if (!offered(vwin, path)) {
        return false;
    }
    gtk_menu_item_activate(GTK_MENU_ITEM(item_widget(vwin, path)));
    drain_events();
    return true;
}

// The rows of numbers of the collinearity table (each starts with lambda).
std::vector<std::string> bkw_rows(const std::string &text)
{
    std::vector<std::string> out;
    size_t p = text.find("Belsley-Kuh-Welsch");
    for (const std::string &l : number_lines(p == std::string::npos ? "" : text.substr(p))) {
        size_t a = l.find_first_not_of(' ');
        if (a != std::string::npos && isdigit((unsigned char) l[a]) && l.find("lambda") == std::string::npos &&
            l.find("Condition") == std::string::npos) {
            out.push_back(l);
        }
    }
    return out;
}

struct menu_case {
    const char *what;
    std::function<void()> data;
    const char *lines;
    bool collinearity;
    bool common_factor;
    bool heteroskedasticity;  // the submenu is there at all
};

const char *nls_line = "scalar b0 = 1\nscalar b1 = 0.1\nm <- nls y = b0 + b1*x\nparams b0 b1\nend nls\n";

TEST(ModelMenus, ItemsOfferedOnlyWhereTheyRun)
{
    const menu_case cases[] = {
        {"OLS", quarterly_data, "m <- ols y 0 x z\n", true, false, true},
        {"TSLS", quarterly_data, "m <- tsls y 0 x ; 0 z dum\n", true, false, true},
        {"Cochrane-Orcutt", quarterly_data, "m <- ar1 y 0 x\n", true, true, false},
        {"ARIMA", quarterly_data, "m <- arima 1 0 1 ; y\n", true, false, false},
        {"GARCH, constant mean", quarterly_data, "m <- garch 1 1 ; y\n", false, false, false},
        {"GARCH, regression mean", quarterly_data, "m <- garch 1 1 ; y 0 x\n", true, false, false},
        {"NLS", quarterly_data, nls_line, true, false, false},
        {"dynamic panel", panel_data, "m <- dpanel 1 ; y x\n", true, false, false},
    };
    for (const menu_case &c : cases) {
        SCOPED_TRACE(c.what);
        c.data();
        windata_t *vwin = shown_model(c.lines);
        ASSERT_NE(vwin, nullptr);
        EXPECT_EQ(offered(vwin, "Analysis/Collinearity"), c.collinearity);
        EXPECT_EQ(offered(vwin, "Tests/modtest:c"), c.common_factor);
        EXPECT_EQ(shown_item(vwin, "Tests/Hsk"), c.heteroskedasticity);
        if (c.collinearity) {
            // the table has one row per coefficient of the model (of its
            // mean equation for GARCH), and no error box came instead
            const auto *pmod = (const MODEL *) vwin->data;
            int k = pmod->ci == GARCH ? 2 : pmod->ncoeff;
            ASSERT_TRUE(click(vwin, "Analysis/Collinearity"));
            windata_t *res = newest_window(PRINT);
            ASSERT_NE(res, nullptr);
            std::string text = view_text(res->text);
            EXPECT_EQ((int) bkw_rows(text).size(), k) << text;
            for (int i = 0; i < k; i++) {
                char name[VNAMELEN];
                sikvo_model_get_param_name(pmod, dataset, i, name);
                EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
            }
            close_role(PRINT);
        }
        forget_models();
    }
}

// A nonlinear function that is linear in its parameters has the
// collinearity of the regression: its coefficients' covariance is
// sigma^2 (X'X)^-1.
TEST(ModelMenus, CollinearityOfALinearNlsIsThatOfOls)
{
    quarterly_data();
    std::vector<std::vector<std::string>> tables;
    for (const char *lines : {"m <- ols y 0 x z\n", "scalar c0 = 1\nscalar c1 = 0\nscalar c2 = 0\n"
                                                    "m <- nls y = c0 + c1*x + c2*z\nparams c0 c1 c2\nend nls\n"}) {
        windata_t *vwin = shown_model(lines);
        ASSERT_NE(vwin, nullptr);
        ASSERT_TRUE(click(vwin, "Analysis/Collinearity"));
        windata_t *res = newest_window(PRINT);
        ASSERT_NE(res, nullptr);
        std::string text = view_text(res->text);
        // the OLS window also shows the variance inflation factors
        tables.push_back(bkw_rows(text));
        close_role(PRINT);
        forget_models();
    }
    ASSERT_EQ(tables[0].size(), 3u);
    EXPECT_EQ(tables[0], tables[1]);
}

// Estimated to the end of the data, a nonlinear model offers to add
// observations as a regression does, then forecasts its function.
TEST(ModelMenus, NlsForecastsAfterAddingObservations)
{
    quarterly_data();
    windata_t *vwin = shown_model(nls_line);
    ASSERT_NE(vwin, nullptr);
    const int n = dataset->n;
    dialog_run add, fc;
    add.input = [](GtkWidget *d) { set_spin(d, 0, 4); };
    queue_input(add);
    queue_input(fc);
    ASSERT_TRUE(click(vwin, "Analysis/Forecasts"));
    EXPECT_TRUE(add.shown);
    EXPECT_TRUE(fc.shown);
    EXPECT_EQ(dataset->n, n + 4);
    windata_t *fwin = newest_window(FCAST);
    ASSERT_NE(fwin, nullptr);
    close_plots();
    close_role(FCAST);
    forget_models();
}

// Over observations the model did not use, the forecast of a function
// linear in its parameters is the regression's, and the recorded line
// prints it again in the console program.
TEST(ModelMenus, NlsForecastOutOfSampleMatchesOls)
{
    std::vector<std::vector<std::string>> printed;
    for (const char *lines : {"m <- ols y 0 x\n", nls_line}) {
        quarterly_data();
        int err = 0;
        run_text("smpl 1990:1 2001:4\n", &err);
        ASSERT_EQ(err, 0);
        windata_t *vwin = shown_model(lines);
        ASSERT_NE(vwin, nullptr);
        dialog_run fc;
        queue_input(fc);
        ASSERT_TRUE(click(vwin, "Analysis/Forecasts"));
        windata_t *fwin = newest_window(FCAST);
        ASSERT_NE(fwin, nullptr);
        EXPECT_EQ(last_logged_line().rfind("fcast 2002:1 2004:4", 0), 0u) << last_logged_line();
        auto *fr = (const FITRESID *) fwin->data;
        std::vector<std::string> rows;
        char lbl[OBSLEN];
        for (int t = 48; t < 60; t++) {
            EXPECT_TRUE(std::isfinite(fr->fitted[t])) << t;
            char buf[64];
            snprintf(buf, sizeof buf, "%s %.6g", ntolabel(lbl, t, dataset), fr->fitted[t]);
            rows.push_back(buf);
        }
        printed.push_back(rows);
        // the data lines of the log, the script's lines, the recorded one
        std::string log = logged(), fcast = last_logged_line();
        log.erase(log.rfind(fcast));
        std::string out = run_cli_script(log + "smpl 1990:1 2001:4\n" + lines + fcast + "\n");
        int checked = 0;
        for (const std::string &l : number_lines(view_text(fwin->text))) {
            // the window shows observations before the forecast too
            if (l.find("  2002:") != std::string::npos || l.find("  2004:") != std::string::npos) {
                EXPECT_NE(out.find(l), std::string::npos) << l << "\n" << out;
                checked++;
            }
        }
        EXPECT_EQ(checked, 8);
        close_plots();
        close_role(FCAST);
        forget_models();
    }
    EXPECT_EQ(printed[0], printed[1]);
}

} // namespace
