// The statistical calculator's windows: p-values and critical values of
// every page against R (scripts/make-calc-fixtures.R), the Durbin-Watson
// bounds, random series, bad entries, and one window per mode.
#include <cmath>
#include <map>
#include <string>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "calc_test_util.h"
#include "dialogs.h"
#include "test_mainwin_fixture.h"

namespace {

// Drives the calculator windows through their own widgets and compares what they report with
// reference numbers. A test prepares the session with setup(), opens a window with open_calc(),
// fills one page and presses OK with fill_and_ok(), then reads the result viewer, the last message
// or the dataset. Rows of pages.txt carry the distribution, its parameters and the expected value,
// and the first field decides which test uses a row. The dataset, the message counter and the
// command log are shared by the whole program, so tests take a count first and compare it
// afterwards.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// A failed ASSERT leaves only this helper, so the calling test still goes on after a bad line. The
// list may be empty when a test needs no data.
void setup(const std::vector<std::string> &lines)
{
    test_main_window();
    dialogs_set_test_mode(1);
    for (const std::string &l : lines) {
        ASSERT_EQ(run_tuvik_line(l.c_str(), CONSOLE_EXEC), 0) << l << ": " << sikvo_errmsg_get();
    }
}

// These pages have a single parameter entry, so field r[3] of their rows is not typed anywhere.
bool one_parameter(const std::string &page) { return page == "t" || page == "chi-square" || page == "poisson"; }

// Builds the entry texts in page order: parameters first, the point or probability last. A "t" row
// gives {r[2], r[4]}, while a "normal" row gives {r[2], r[3], r[4]}.
std::vector<std::string> page_texts(const std::vector<std::string> &r)
{
    std::vector<std::string> t = {r[2]};
    if (!one_parameter(r[1])) t.push_back(r[3]);
    t.push_back(r[4]);
    return t;
}

TEST(Calculator, PValuesOfEveryPageAgreeWithR)
{
    setup({});
    // Page numbers belong to this window only: gamma is page 4 here but page 7 among the critical
    // values. at() throws on an unknown name, so a new distribution in the fixture cannot land on
    // a wrong page unnoticed.
    const std::map<std::string, int> pages = {{"normal", 0}, {"t", 1}, {"chi-square", 2}, {"F", 3},
                                              {"gamma", 4}, {"binomial", 5}, {"poisson", 6}, {"weibull", 7}};
    calculator_window *cw = open_calc("PValues", "sikvo: p-value finder");
    ASSERT_NE(cw, nullptr);
    EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(cw->notebook)), 8);
    int seen = 0;
    for (const auto &r : calc_fixture_rows("pages.txt")) {
        if (r[0] != "pv") continue;
        SCOPED_TRACE(r[1] + " " + r[2] + " " + r[3] + " at " + r[4]);
        seen++;
        fill_and_ok(cw, pages.at(r[1]), page_texts(r));
        std::string text = take_viewer_text("sikvo: p-value");
        bool discrete = r[1] == "binomial" || r[1] == "poisson";
        // The two discrete distributions report an upper tail that includes the point itself, so
        // their text is worded differently. Starting the number search at this phrase skips any "
        // = " printed earlier.
        size_t at = text.find(discrete ? "Prob(x >= " : "area to the right of ");
        ASSERT_NE(at, std::string::npos) << text;
        double got = number_after(text.substr(at), " = ");
        expect_rel(got, std::stod(r[5]), 1e-5, text);
    }
    // The count keeps the test from passing when the fixture is empty or its tags change; it must
    // be raised along with new "pv" rows.
    EXPECT_EQ(seen, 10);
    // the normal page works on the standardised value
    fill_and_ok(cw, 0, {"1", "2", "1.96"});
    // (1.96 - 1) / 2 = 0.48. The trailing blank keeps a longer number such as 0.481 from matching.
    EXPECT_NE(take_viewer_text("sikvo: p-value").find("right of 0.48 "), std::string::npos);
    gtk_widget_destroy(cw->window);
}

TEST(Calculator, BadEntriesStopWithTheirReason)
{
    setup({});
    calculator_window *cw = open_calc("PValues", "sikvo: p-value finder");
    ASSERT_NE(cw, nullptr);
    // Each case breaks one rule: a fractional count, a point of zero, zero degrees of freedom, a
    // blank entry, a probability above 1 and a negative standard deviation.
    struct {
        int page;
        std::vector<std::string> texts;
        const char *msg;
    } cases[] = {
        {5, {"0.3", "20", "2.5"}, "'2.5' -- integer expected"},
        {2, {"3", "0"}, "Invalid entry"},
        {2, {"0", "4"}, "Invalid entry"},
        {3, {"3", "", "2"}, "Incomplete entry"},
        {5, {"1.5", "20", "3"}, "Invalid entry"},
        {0, {"0", "-1", "1"}, "Invalid entry"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.msg);
        int n0 = dialogs_n_messages();
        fill_and_ok(cw, c.page, c.texts);
        // Exactly one message is wanted: a second would mean that the work went on after the
        // refusal.
        EXPECT_EQ(dialogs_n_messages(), n0 + 1);
        EXPECT_STREQ(dialogs_last_message(), c.msg);
        // The finder is still open and its title begins with this same text, so the lookup has to
        // compare whole titles.
        EXPECT_EQ(toplevel_titled("sikvo: p-value"), nullptr);
    }
    EXPECT_NE(toplevel_titled("sikvo: p-value finder"), nullptr);
    gtk_widget_destroy(cw->window);
}

TEST(Calculator, CriticalValuesOfEveryPageAgreeWithR)
{
    setup({});
    const std::map<std::string, int> pages = {{"normal", 0}, {"t", 1}, {"chi-square", 2}, {"F", 3},
                                              {"binomial", 4}, {"poisson", 5}, {"weibull", 6}, {"gamma", 7}};
    calculator_window *cw = open_calc("StatsTables", "sikvo: critical values");
    ASSERT_NE(cw, nullptr);
    // Eight distributions from the map, plus page 8 for the Durbin-Watson bounds.
    EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(cw->notebook)), 9);
    int seen = 0;
    for (const auto &r : calc_fixture_rows("pages.txt")) {
        if (r[0] == "cv") {
            SCOPED_TRACE(r[1] + " " + r[2] + " " + r[3] + " at " + r[4]);
            fill_and_ok(cw, pages.at(r[1]), page_texts(r));
            std::string text = take_viewer_text("sikvo: critical values");
            expect_rel(number_after(text, "Critical value = "), std::stod(r[5]), 1e-5, text);
            seen++;
        } else if (r[0] == "dw") {
            // These rows are laid out differently: n, k, dL, dU.
            SCOPED_TRACE("DW n " + r[1] + " k " + r[2]);
            fill_and_ok(cw, 8, {r[1], r[2]});
            std::string text = take_viewer_text("sikvo: critical values");
            std::string head = "5% critical values for Durbin-Watson statistic, n = " + r[1] + ", k = " + r[2];
            EXPECT_EQ(text.find(head), 0u) << text;
            // The tolerance is a little over half a unit in the fourth decimal, so a value rounded
            // to four decimals still agrees.
            EXPECT_NEAR(number_after(text, "dL = "), std::stod(r[3]), 5.1e-5) << text;
            EXPECT_NEAR(number_after(text, "dU = "), std::stod(r[4]), 5.1e-5) << text;
            seen++;
        }
    }
    // Both kinds of row share this counter, "cv" and "dw" together.
    EXPECT_EQ(seen, 13);
    // the normal page's own report
    struct {
        std::vector<std::string> texts;
        const char *head;
        bool two_tailed;
    } normal[] = {
        {{"10", "2", "0.05"}, "N(10, 4)", true},
        {{"0", "1", "0.4"}, "Standard normal distribution", true},
        {{"0", "1", "0.5"}, "Standard normal distribution", false},
    };
    for (const auto &c : normal) {
        fill_and_ok(cw, 0, c.texts);
        std::string text = take_viewer_text("sikvo: critical values");
        EXPECT_EQ(text.find(c.head), 0u) << text;
        EXPECT_EQ(text.find("two-tailed probability = ") != std::string::npos, c.two_tailed) << text;
    }
    fill_and_ok(cw, 0, {"0", "1", "0.4"});
    // Twice 0.4 is 0.8, and the newline makes sure that nothing follows the 8.
    EXPECT_NE(take_viewer_text("sikvo: critical values").find("two-tailed probability = 0.8\n"), std::string::npos);
    gtk_widget_destroy(cw->window);
}

TEST(Calculator, RandomSeriesIsMadeRecordedAndClosesTheWindow)
{
    // The fixed seed makes the draws, and so the mean tested at the end, the same in each run.
    setup({"nulldata 500", "set seed 11"});
    free_command_stack();
    calculator_window *cw = open_calc("AddRandom", "sikvo: add random variable");
    ASSERT_NE(cw, nullptr);
    int v0 = dataset->v;
    // refused: the window stays for correction
    int n0 = dialogs_n_messages();
    // Equal bounds leave a range of zero width, which is refused like a negative one.
    fill_and_ok(cw, 0, {"1", "1", "u1"});
    EXPECT_STREQ(dialogs_last_message(), "Range is non-positive!");
    // A name made of one blank counts as no name.
    fill_and_ok(cw, 1, {"0", "1", " "});
    EXPECT_STREQ(dialogs_last_message(), "You must give a name for the variable");
    EXPECT_EQ(dialogs_n_messages(), n0 + 2);
    EXPECT_EQ(dataset->v, v0);
    ASSERT_NE(toplevel_titled("sikvo: add random variable"), nullptr);
    fill_and_ok(cw, 6, {"0.25", "40", "b40"});
    // Success closes the window, so cw must not be used from here on and needs no destroy call.
    EXPECT_EQ(toplevel_titled("sikvo: add random variable"), nullptr);
    ASSERT_EQ(dataset->v, v0 + 1);
    int v = series_index(dataset, "b40");
    // Series numbers start at 0, so the old series count is the number of the new series.
    ASSERT_EQ(v, v0);
    EXPECT_EQ(std::string(dialogs_last_message()), "Generated series b40 (ID " + std::to_string(v) + ")");
    EXPECT_NE(logged().find("series b40 = randgen(B,0.25,40)"), std::string::npos) << logged();
    double sum = 0;
    for (int t = 0; t < dataset->n; t++) {
        double x = dataset->Z[v][t];
        EXPECT_TRUE(x >= 0 && x <= 40 && x == floor(x));
        sum += x;
    }
    // The expected mean is 0.25 * 40 = 10. With variance 7.5 and 500 draws its standard error is
    // about 0.12, so 0.5 leaves about four of them.
    EXPECT_NEAR(sum / dataset->n, 10, 0.5);
}

TEST(Calculator, OneWindowPerModeAndTheGraphWindowTakenOver)
{
    setup({"nulldata 10", "series x = normal()"});
    calculator_window *a = open_calc("DistGraphs", "sikvo: distribution graphs");
    calculator_window *b = open_calc("DistGraphs", "sikvo: distribution graphs");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(count_titled("sikvo: distribution graphs"), 1);
    show_page(a, 1);
    // The open window is reused: its title and mode change while the widget stays the same, which
    // is why a remains valid.
    dist_graph_add(nullptr);
    EXPECT_EQ(count_titled("sikvo: distribution graphs"), 0);
    EXPECT_EQ(toplevel_titled("sikvo: add distribution graph"), a->window);
    EXPECT_EQ(a->mode, CALC_DIST_GRAPH_ADD);
    // asking for the graph mode again presents the same window unchanged
    EXPECT_EQ(open_calc("DistGraphs", "sikvo: add distribution graph"), a);
    gtk_widget_destroy(a->window);
    // with one usable series only the runs test can be used
    calculator_window *np = open_calc("NonparamTests", "sikvo: nonparametric tests");
    ASSERT_NE(np, nullptr);
    EXPECT_EQ(calc_current_page(np), NP_RUNS);
    // These two pages compare a pair of series, and the dataset has only x to offer.
    for (int p : {NP_DIFFERENCE, NP_CORRELATION}) {
        EXPECT_FALSE(gtk_widget_get_sensitive(gtk_notebook_get_nth_page(GTK_NOTEBOOK(np->notebook), p)));
    }
    gtk_widget_destroy(np->window);
    // no series at all: no window
    setup({"nulldata 10"});
    int n0 = dialogs_n_messages();
    EXPECT_EQ(open_calc("NonparamTests", "sikvo: nonparametric tests"), nullptr);
    EXPECT_EQ(dialogs_n_messages(), n0 + 1);
    EXPECT_STREQ(dialogs_last_message(), "No suitable data are available");
}

TEST(Calculator, SecondChooserListsTheFirstSeriesLast)
{
    setup({"nulldata 10", "series a = normal()", "series b = normal()", "series c = normal()"});
    // The handler is given an action named "npcorr", and the correlation page is the one expected
    // in front.
    GtkAction *act = gtk_action_new("npcorr", "npcorr", nullptr, nullptr);
    np_correlation(act, nullptr);
    g_object_unref(act);
    GtkWidget *w = toplevel_titled("sikvo: nonparametric tests");
    ASSERT_NE(w, nullptr);
    auto *cw = (calculator_window *) g_object_get_data(G_OBJECT(w), "gchild");
    EXPECT_EQ(calc_current_page(cw), NP_CORRELATION);
    // w[1] is the entry inside the chooser, so the combo box that holds the list is found by
    // walking up from it.
    GtkWidget *combo = gtk_widget_get_ancestor(cw->tpages[NP_CORRELATION].w[1], GTK_TYPE_COMBO_BOX);
    GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    std::vector<std::string> items;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar *s = nullptr;
        // The model hands out a copy of the string, which has to be freed after each row.
        gtk_tree_model_get(m, &it, 0, &s, -1);
        items.push_back(s);
        g_free(s);
    }
    // Moving the first series to the end makes b the default of the second chooser, so the two
    // start out different.
    EXPECT_EQ(items, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(cw->tpages[NP_CORRELATION].w[0])), "a");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(cw->tpages[NP_CORRELATION].w[1])), "b");
    gtk_widget_destroy(w);
}

} // namespace
