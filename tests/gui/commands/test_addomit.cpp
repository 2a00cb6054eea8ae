// The selections a model or VAR window opens: adding and omitting
// regressors, the sum of coefficients, the confidence ellipse, the Chow
// test on some regressors and the VAR omit test; each offers the model's
// own series, records its line, and the line replayed in sikvocli prints
// the window's numbers.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "gui_test_util.h"
#include "modelwin_test_util.h"
#include "selector.h"
#include "selector_test_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

void model_data(void)
{
    quarterly_data();
    ASSERT_EQ(run_tuvik_line("series w = sin(obs/2) + 0.01*obs", CONSOLE_EXEC), 0);
}

// Moves the named rows of the open selection to its list.
void choose_rows(const std::vector<std::string> &names)
{
    selector *sr = get_open_selector();
    ASSERT_NE(sr, nullptr);
    select_named(sr->left_list, names);
    add_to_rvars1_callback(nullptr, sr);
}

void press_ok(void)
{
    selector *sr = get_open_selector();
    ASSERT_NE(sr, nullptr);
    press_button(selector_get_window(sr), (gpointer) "gtk-ok");
    drain_events();
}

struct selection_case {
    const char *what;
    const char *path;
    dialog_input before;            // the dialog ahead of the selection, or null
    std::vector<std::string> left;  // what the selection offers
    std::vector<std::string> chosen;
    const char *option;             // a radio of the selection, or null
    const char *line;               // recorded, or null for a plot
    int role;                       // the result window's, 0 for a plot
};

TEST(ModelSelections, OfferRecordAndReplay)
{
    const selection_case cases[] = {
        {"omit, reduced model", "Tests/omit", nullptr, {"const", "x", "z"}, {"z"}, nullptr,
         "omit z", MODEL_WINDOW},
        {"omit, Wald test", "Tests/omit", nullptr, {"const", "x", "z"}, {"z"},
         "Wald test, based on covariance matrix", "omit z --test-only", PRINT},
        {"add", "Tests/add", nullptr, {"dum", "w"}, {"w"}, nullptr, "add w", MODEL_WINDOW},
        {"coefficient sum", "Tests/coeffsum", nullptr, {"const", "x", "z"}, {"x", "z"}, nullptr,
         "coeffsum x z", COEFFSUM},
        {"chow on one regressor", "Tests/chow",
         [](GtkWidget *d) {
             type_spin(d, 0, "1997:2");
             set_toggle_label(d, "Test a subset of regressors", true);
         },
         {"x", "z"}, {"x"}, nullptr, "chow 1997:2 --limit-to=chow_args_", CHOW},
        {"confidence ellipse", "Analysis/ConfEllipse", nullptr, {"const", "x", "z"}, {"x", "z"},
         nullptr, nullptr, 0},
    };
    for (const selection_case &c : cases) {
        SCOPED_TRACE(c.what);
        model_data();
        windata_t *vwin = estimate(OLS, "y 0 x z");
        ASSERT_NE(vwin, nullptr);
        size_t plots = plot_windows().size();
        dialog_run r;
        r.input = c.before;
        if (c.before != nullptr) {
            queue_input(r);
        }
        ASSERT_TRUE(activate_item(vwin, std::string("/menubar/") + c.path));
        selector *sr = get_open_selector();
        ASSERT_NE(sr, nullptr);
        EXPECT_EQ(rows_of(sr->left_list), c.left);
        EXPECT_FALSE(gtk_widget_get_sensitive(vwin->toolbar));   // the menus wait
        choose_rows(c.chosen);
        if (c.option != nullptr) {
            set_toggle_label(selector_get_window(sr), c.option, true);
        }
        press_ok();
        EXPECT_EQ(get_open_selector(), nullptr);
        EXPECT_TRUE(gtk_widget_get_sensitive(vwin->toolbar));
        if (c.role == 0) {
            EXPECT_EQ(plot_windows().size(), plots + 1);
            close_plots();
        } else {
            EXPECT_EQ(last_logged_line(), c.line);
            windata_t *res = newest_window(c.role);
            ASSERT_NE(res, nullptr);
            EXPECT_NE(res, vwin);   // a new model has a window of its own
            expect_replay_prints(view_text(res->text));
        }
        close_role(PRINT);
        close_role(CHOW);
        close_role(COEFFSUM);
        close_role(MODEL_WINDOW);
        drain_events();
    }
}

// Without a choice the selection stays open; the limited Chow test keeps
// its break until the selection is done with.
TEST(ModelSelections, EmptyChoiceKeepsTheSelection)
{
    model_data();
    windata_t *vwin = estimate(OLS, "y 0 x z");
    ASSERT_NE(vwin, nullptr);
    dialog_run r;
    r.input = [](GtkWidget *d) { set_toggle_label(d, "Test a subset of regressors", true); };
    queue_input(r);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Tests/chow"));
    ASSERT_NE(get_open_selector(), nullptr);
    EXPECT_NE(g_object_get_data(G_OBJECT(vwin_toplevel(vwin)), "chowparms"), nullptr);
    std::string log = logged();
    press_ok();
    ASSERT_NE(get_open_selector(), nullptr);
    EXPECT_EQ(logged(), log);
    choose_rows({"z"});
    press_ok();
    EXPECT_EQ(get_open_selector(), nullptr);
    EXPECT_EQ(g_object_get_data(G_OBJECT(vwin_toplevel(vwin)), "chowparms"), nullptr);
    close_role(CHOW);

    ASSERT_TRUE(activate_item(vwin, "/menubar/Tests/omit"));
    press_ok();
    EXPECT_NE(get_open_selector(), nullptr);
    gtk_widget_destroy(selector_get_window(get_open_selector()));
    drain_events();
    EXPECT_TRUE(gtk_widget_get_sensitive(vwin->toolbar));
    close_role(MODEL_WINDOW);
    drain_events();
}

TEST(ModelSelections, VarOmitOffersTheExogenousTerms)
{
    run_setup({"nulldata 60", "setobs 4 1990:1", "series e = sin(obs*obs/5)",
               "series y1 = 0", "series y1 = obs > 1 ? 0.5*y1(-1) + e : e",
               "series y2 = cos(obs*obs/7) + 0.2*y1", "series x = sin(obs/3)",
               "series v = cos(obs/4)"});
    ASSERT_EQ(do_vector_model_from_list(VAR, OPT_NONE, "1 y1 y2 ; x v"), 0);
    windata_t *vwin = newest_window(VAR);
    ASSERT_NE(vwin, nullptr);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Tests/VarOmit"));
    selector *sr = get_open_selector();
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(rows_of(sr->left_list), (std::vector<std::string>{"x", "v"}));
    choose_rows({"v"});
    set_toggle_label(selector_get_window(sr), "Wald test, based on covariance matrix", true);
    press_ok();
    EXPECT_EQ(last_logged_line(), "omit v --test-only");
    windata_t *res = newest_window(PRINT);
    ASSERT_NE(res, nullptr);
    expect_replay_prints(view_text(res->text));
    close_role(PRINT);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

} // namespace
