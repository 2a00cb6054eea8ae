// The test calculator and the nonparametric tests window: statistics
// filled from series (also under a condition), the tests' p-values
// against R's t.test, var.test, prop.test, binom.test, wilcox.test and
// cor.test (scripts/make-calc-fixtures.R), the printed forms, the
// sampling-distribution graph and the commands recorded.
#include <cmath>
#include <map>
#include <string>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "calc_test_util.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "test_mainwin_fixture.h"
#include "sikvo/plot.h"

namespace {

// Feeds the test calculator and the nonparametric window from one fixture data set and compares
// what they print with reference values. Each test calls open_data first, then opens its
// calculator and works through a table of cases in that one window. Entries are set by slot
// number, OK is pressed, and the result is read from a viewer that is closed again, so the next
// case finds only its own output. Since the window stays open, choices made in one case carry over
// to the next unless it changes them.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

std::map<std::string, double> reference(void)
{
    std::map<std::string, double> out;
    // Each row is a name and a number. Lookups go through at(), which throws on a name the fixture
    // lacks, so a misspelt key can't pass as zero.
    for (const auto &r : calc_fixture_rows("htest.txt")) out[r[0]] = std::stod(r[1]);
    return out;
}

// It returns void because the ASSERT macros need that; a failure leaves only this helper, not the
// test that called it.
void open_data(void)
{
    test_main_window();
    dialogs_set_test_mode(1);
    std::string path = test_fixture_path("calc/htest.csv");
    ASSERT_EQ(run_tuvik_line(("open \"" + path + "\" --quiet").c_str(), CONSOLE_EXEC), 0) << sikvo_errmsg_get();
    // zc is z shifted down by 10; the runs test below works on it.
    ASSERT_EQ(run_tuvik_line("series zc = z - 10", CONSOLE_EXEC), 0) << sikvo_errmsg_get();
    ASSERT_EQ(dataset->n, 40);
}

// Ticks the page's chooser (slot 7 or 8) and chooses the text.
void choose(test_page *page, int slot, const char *text)
{
    GtkWidget *combo = page->w[slot];
    ASSERT_NE(combo, nullptr);
    GtkWidget *grid = gtk_widget_get_parent(combo);
    GtkWidget *check = nullptr;
    int top = 0;
    // The slot holds only the combo, so its tick box is found by position: the same grid row,
    // column 0.
    gtk_container_child_get(GTK_CONTAINER(grid), combo, "top-attach", &top, nullptr);
    check = gtk_grid_get_child_at(GTK_GRID(grid), 0, top);
    ASSERT_TRUE(GTK_IS_CHECK_BUTTON(check));
    // The text goes in before the box is ticked, so the statistics are worked out for the new
    // choice and not the old one.
    gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), text);
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check))) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
    } else {
        // Setting a ticked box active again emits no "toggled" signal, so here the statistics have
        // to be refreshed directly.
        populate_stats(combo);
    }
}

void set_slot_text(test_page *page, int slot, const char *text)
{
    gtk_entry_set_text(GTK_ENTRY(page->w[slot]), text);
}

void set_check(GtkWidget *w, bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on); }

std::string run_page(calculator_window *cw, int page)
{
    show_page(cw, page);
    press_button(cw->window, (gpointer) "gtk-ok");
    // An empty string means that no output window appeared; callers use that to tell a refusal
    // from a result.
    return take_viewer_text("sikvo: hypothesis test");
}

// input changes the page before OK, and ref names the fixture value that the printed p-value must
// match.
struct htest_case {
    const char *what;
    int page;
    std::function<void(test_page *)> input;
    const char *ref;
};

TEST(TestCalculator, PValuesFromSeriesAgreeWithR)
{
    open_data();
    auto ref = reference();
    calculator_window *cw = open_calc("TestStats", "sikvo: test calculator");
    ASSERT_NE(cw, nullptr);
    // Slot 13 is switched off because this test reads only the text. The graph test below leaves
    // it as opened and gets a plot from each run.
    for (test_page &p : cw->tpages) set_check(p.w[13], false);
    // The order matters. "mean, z" only ticks slot 9 and relies on the series and the 9.5 set just
    // before it; the case after it unticks the slot again, and the Welch case reuses the series of
    // the pooled one. The second conditional case picks y >= 1 first, so its statistics must come
    // from a fresh choice and can't be left over from the case before.
    const htest_case cases[] = {
        {"mean, t", TEST_MEAN, [](test_page *p) { choose(p, 7, "x"); set_slot_text(p, 3, "9.5"); }, "mean_t"},
        {"mean, z", TEST_MEAN, [](test_page *p) { set_check(p->w[9], true); }, "mean_z"},
        {"mean under a condition", TEST_MEAN,
         [](test_page *p) { set_check(p->w[9], false); choose(p, 7, "x(y>=9)"); }, "cond_mean_t"},
        {"the same condition with TRUE", TEST_MEAN,
         [](test_page *p) { choose(p, 7, "x(y >= 1)"); choose(p, 7, "x(y>=9)"); }, "cond_mean_t"},
        {"variance", TEST_VARIANCE, [](test_page *p) { choose(p, 7, "x"); set_slot_text(p, 2, "3"); }, "variance"},
        {"proportion", TEST_PROPORTION, [](test_page *p) { choose(p, 7, "d1"); set_slot_text(p, 2, "0.5"); },
         "proportion"},
        {"two means, pooled", TEST_TWO_MEANS, [](test_page *p) { choose(p, 7, "x"); choose(p, 8, "y"); },
         "two_means_pooled"},
        {"two means, Welch", TEST_TWO_MEANS, [](test_page *p) { set_check(p->w[9], false); }, "two_means_welch"},
        {"two variances", TEST_TWO_VARIANCES, [](test_page *p) { choose(p, 7, "x"); choose(p, 8, "y"); },
         "two_variances"},
        {"two proportions", TEST_TWO_PROPORTIONS, [](test_page *p) { choose(p, 7, "d1"); choose(p, 8, "d2"); },
         "two_proportions"},
    };
    for (const htest_case &c : cases) {
        SCOPED_TRACE(c.what);
        test_page *p = &cw->tpages[c.page];
        c.input(p);
        std::string text = run_page(cw, c.page);
        // The tolerance is relative: for a reference of 0.02 it allows a gap of 0.02 * 6e-4 =
        // 0.000012. If the key isn't in the text, number_after gives NaN, which fails the
        // comparison.
        expect_rel(number_after(text, "Two-tailed p-value = "), ref.at(c.ref), 6e-4, text);
    }
    // the conditional statistics themselves
    test_page *p = &cw->tpages[TEST_MEAN];
    choose(p, 7, "x(y>=9)");
    // Slots 0, 1 and 2 hold the mean, the standard deviation and the number of observations. They
    // are read from the entries, not from printed output, so the tolerance can be much tighter.
    expect_rel(g_ascii_strtod(gtk_entry_get_text(GTK_ENTRY(p->w[0])), nullptr), ref.at("cond_mean"), 1e-9, "mean");
    expect_rel(g_ascii_strtod(gtk_entry_get_text(GTK_ENTRY(p->w[1])), nullptr), ref.at("cond_sd"), 1e-9, "sd");
    EXPECT_EQ(atoi(gtk_entry_get_text(GTK_ENTRY(p->w[2]))), (int) ref.at("cond_n"));
    // a name that is no series in a condition, and plain text that is none
    int n0 = dialogs_n_messages();
    choose(p, 7, "x(nosuch>1)");
    // A bad name inside a condition gives one message and empties the fields.
    EXPECT_EQ(dialogs_n_messages(), n0 + 1);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(p->w[0])), "");
    // Choosing x refills the fields, so the empty entry checked next shows that "nosuch" cleared
    // it. Plain text that names no series does this silently, and the message count stays at n0 +
    // 1.
    choose(p, 7, "x");
    choose(p, 7, "nosuch");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(p->w[1])), "");
    EXPECT_EQ(dialogs_n_messages(), n0 + 1);
    gtk_widget_destroy(cw->window);
}

// slots pairs a slot number with the text typed there, and check9 is the state wanted for slot 9
// on pages where that is a check box.
struct typed_case {
    const char *what;
    int page;
    std::vector<std::pair<int, const char *>> slots;
    bool check9;
    const char *expect;  // a line of the output, or the message when no output
};

TEST(TestCalculator, TypedStatisticsAndThePrintedForms)
{
    open_data();
    calculator_window *cw = open_calc("TestStats", "sikvo: test calculator");
    ASSERT_NE(cw, nullptr);
    for (test_page &p : cw->tpages) set_check(p.w[13], false);
    // The expected lines can be worked by hand. For the t form, 2/sqrt(25) = 0.4 and (10 - 9)/0.4
    // = 2.5 with 25 - 1 = 24 degrees of freedom. With two means the pooled variance is 1, so the
    // error is sqrt(1/10 + 1/10) = 0.447214, and a hypothesized difference of -1 gives (1 +
    // 1)/0.447214 = 4.47214. For two variances the larger goes on top, 4/2 = 2, which puts the
    // second sample's 19 degrees of freedom first.
    const typed_case cases[] = {
        {"mean, t form", TEST_MEAN, {{0, "10"}, {1, "2"}, {2, "25"}, {3, "9"}}, false,
         "Test statistic: t(24) = (10 - 9)/0.4 = 2.5\n"},
        {"variance equal to H0 takes the right tail", TEST_VARIANCE, {{0, "4"}, {1, "11"}, {2, "4"}}, false,
         "Test statistic: chi-square(10) = 10 * 4/4 = 10\n"},
        {"proportion test abandoned", TEST_PROPORTION, {{0, "0.5"}, {1, "9"}, {2, "0.5"}}, false,
         "The assumption of a normal sampling distribution\nis not justified here.  Abandoning the test."},
        {"two means, negative difference", TEST_TWO_MEANS,
         {{0, "5"}, {1, "1"}, {2, "10"}, {3, "4"}, {4, "1"}, {5, "10"}, {6, "-1"}}, true,
         "Test statistic: t(18) = [(5 - 4) - (-1)]/0.447214 = 4.47214\n"},
        {"two means, positive difference", TEST_TWO_MEANS,
         {{0, "5"}, {1, "1"}, {2, "10"}, {3, "4"}, {4, "1"}, {5, "10"}, {6, "1"}}, true,
         "Test statistic: t(18) = (5 - 4 - 1)/0.447214 = 0\n"},
        {"two variances, larger second", TEST_TWO_VARIANCES, {{0, "2"}, {1, "10"}, {2, "4"}, {3, "20"}}, false,
         "Test statistic: F(19, 9) = 2\n"},
        {"bad entry", TEST_VARIANCE, {{0, "-4"}, {1, "11"}, {2, "4"}}, false, "Invalid entry"},
    };
    for (const typed_case &c : cases) {
        SCOPED_TRACE(c.what);
        test_page *p = &cw->tpages[c.page];
        for (const auto &s : c.slots) set_slot_text(p, s.first, s.second);
        // Slot 9 is not a check box on every page and may be null, so its type is tested before it
        // is set.
        if (p->w[9] != nullptr && GTK_IS_CHECK_BUTTON(p->w[9])) set_check(p->w[9], c.check9);
        int n0 = dialogs_n_messages();
        std::string text = run_page(cw, c.page);
        // With no output window, the text expected must be the one new message instead.
        if (text.empty()) {
            EXPECT_EQ(dialogs_n_messages(), n0 + 1);
            EXPECT_STREQ(dialogs_last_message(), c.expect);
        } else {
            EXPECT_NE(text.find(c.expect), std::string::npos) << text;
        }
    }
    gtk_widget_destroy(cw->window);
}

TEST(TestCalculator, SamplingDistributionGraphIsWrittenAndShown)
{
    open_data();
    calculator_window *cw = open_calc("TestStats", "sikvo: test calculator");
    ASSERT_NE(cw, nullptr);
    // In the first case the statistic is (0 - 1)/(1/sqrt(25)) = -5, drawn as an impulse at -5, and
    // the range of 5.5 each way leaves room for it. A variance from 71 observations has 70 degrees
    // of freedom and is drawn with bigchi. In the last case the second variance is larger, so dfn
    // is 20 - 1 = 19 and dfd is 10 - 1 = 9.
    struct {
        int page;
        std::vector<std::pair<int, const char *>> slots;
        std::vector<const char *> lines;
    } cases[] = {
        {TEST_MEAN, {{0, "0"}, {1, "1"}, {2, "25"}, {3, "1"}},
         {"set xrange [-5.5:5.5]", "# start literal lines\n# t(24)\ndf=24.0\nBinv(p,q)=", "stud(x,df) title \"t(24) sampling distribution\" w lines, \\",
          "'-' using 1:2 title \"test statistic\" w impulses\n-5 0.25\ne\n"}},
        {TEST_VARIANCE, {{0, "1"}, {1, "71"}, {2, "1"}},
         {"# chi-square(70)", "bigchi(x,df) title \"Chi-square(70) sampling distribution\" w lines, \\"}},
        {TEST_VARIANCE, {{0, "1"}, {1, "70"}, {2, "1"}}, {"# chi-square(69)", "chi(x,df) title"}},
        {TEST_TWO_VARIANCES, {{0, "2"}, {1, "10"}, {2, "4"}, {3, "20"}}, {"# F(19,9)", "dfn=19.0", "dfd=9.0"}},
    };
    for (const auto &c : cases) {
        test_page *p = &cw->tpages[c.page];
        for (const auto &s : c.slots) set_slot_text(p, s.first, s.second);
        run_page(cw, c.page);
        std::string fname = sikvo_plotfile();
        std::string plt = file_text(fname);
        for (const char *l : c.lines) EXPECT_NE(plt.find(l), std::string::npos) << l << "\n" << plt;
        GtkWidget *shown = nullptr;
        GList *tops = gtk_window_list_toplevels();
        for (GList *l = tops; l != nullptr; l = l->next) {
            // The plot's window is recognized by its file, not by its title.
            if (is_shell_for_plotfile(GTK_WIDGET(l->data), fname.c_str())) shown = GTK_WIDGET(l->data);
        }
        // Only the list is freed; the windows in it belong to GTK.
        g_list_free(tops);
        ASSERT_NE(shown, nullptr) << plt;
        gtk_widget_destroy(shown);
    }
    gtk_widget_destroy(cw->window);
}

// v2 is null for a test on one series, key is the text printed just before the p-value, and logged
// is the command that must be recorded.
struct np_case {
    const char *what;
    int page;
    const char *v1, *v2;
    std::vector<int> ticks;  // slots of radios and checks to switch on
    const char *key;
    const char *ref;
    const char *logged;
};

TEST(NonparametricTests, AgreeWithRAndAreRecorded)
{
    open_data();
    auto ref = reference();
    calculator_window *cw = open_calc("NonparamTests", "sikvo: nonparametric tests");
    ASSERT_NE(cw, nullptr);
    const np_case cases[] = {
        {"sign test", NP_DIFFERENCE, "x", "y", {10}, "Two-tailed p-value = ", "sign", "difftest x y --sign"},
        {"rank sum", NP_DIFFERENCE, "x", "y", {11}, "two-tailed p-value ", "ranksum", "difftest x y --rank-sum"},
        {"signed rank with details", NP_DIFFERENCE, "x", "y", {12, 13}, "two-tailed p-value ", "signedrank",
         "difftest x y --signed-rank --verbose"},
        {"runs", NP_RUNS, "zc", nullptr, {}, "two-tailed p-value ", "runs", "runs zc"},
        {"Kendall", NP_CORRELATION, "x", "z", {10}, "two-tailed p-value ", "kendall_p", "corr x z --kendall"},
        {"Spearman", NP_CORRELATION, "x", "z", {11}, "two-tailed p-value ", "spearman_p", "corr x z --spearman"},
    };
    for (const np_case &c : cases) {
        SCOPED_TRACE(c.what);
        test_page *p = &cw->tpages[c.page];
        gtk_entry_set_text(GTK_ENTRY(p->w[0]), c.v1);
        if (c.v2 != nullptr) gtk_entry_set_text(GTK_ENTRY(p->w[1]), c.v2);
        // Slots are only ever switched on here: ticking one radio button releases the others in
        // its group.
        for (int s : c.ticks) set_check(p->w[s], true);
        // An empty stack before each run means that the command found afterwards was recorded by
        // this case.
        free_command_stack();
        show_page(cw, c.page);
        press_button(cw->window, (gpointer) "gtk-ok");
        std::string text = take_viewer_text("sikvo: nonparametric test");
        expect_rel(number_after(text, c.key), ref.at(c.ref), 1e-5, text);
        // The added newline makes the match run to the end of the command, so "difftest x y
        // --rank-sum" followed by a further option would not pass.
        EXPECT_NE(logged().find(std::string(c.logged) + "\n"), std::string::npos) << logged();
    }
    // "Show details" follows the sign test's radio
    test_page *d = &cw->tpages[NP_DIFFERENCE];
    set_check(d->w[10], true);
    // The sign test has no details to show, so its radio greys out slot 13, and choosing another
    // test brings it back.
    EXPECT_FALSE(gtk_widget_get_sensitive(d->w[13]));
    set_check(d->w[11], true);
    EXPECT_TRUE(gtk_widget_get_sensitive(d->w[13]));
    // a name that is no series
    gtk_entry_set_text(GTK_ENTRY(d->w[1]), "nosuch");
    // The earlier cases recorded difftest commands, so the stack must be emptied for the search
    // below to mean anything.
    free_command_stack();
    int n0 = dialogs_n_messages();
    show_page(cw, NP_DIFFERENCE);
    press_button(cw->window, (gpointer) "gtk-ok");
    // A bad series name stops the run before any effect: one message, no output window and no
    // recorded command.
    EXPECT_EQ(dialogs_n_messages(), n0 + 1);
    EXPECT_EQ(toplevel_titled("sikvo: nonparametric test"), nullptr);
    EXPECT_EQ(logged().find("difftest"), std::string::npos);
    gtk_widget_destroy(cw->window);
}

} // namespace
