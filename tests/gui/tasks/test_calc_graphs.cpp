// Distribution graphs: the plot files of new graphs, curves added to an
// open distribution plot (only what it lacks), the CDF and curve dialogs.
#include <cmath>
#include <string>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "calc_test_util.h"
#include "dialogs.h"
#include "dialog_steps_util.h"
#include "gpt_control.h"
#include "plot_test_util.h"
#include "test_mainwin_fixture.h"
#include "sikvo/plot.h"

namespace {

// Drives the distribution graph window as a user would and checks what comes out, first as text in
// the plot file and then as the spec of an open plot. graph_window opens the calculator, draw
// fills a page, presses OK and finds the plot by its file name, and literals and count_prefix read
// the definitions held in the spec. Adding curves turns the same calculator window to another
// mode, tied to the plot it was called from. Plots and windows are closed as the tests go, because
// later lookups search by title or by file name.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

calculator_window *graph_window(void)
{
    test_main_window();
    dialogs_set_test_mode(1);
    return open_calc("DistGraphs", "sikvo: distribution graphs");
}

// Draws the page's distribution; the plot window it opened.
png_plot *draw(calculator_window *cw, int page, const std::vector<std::string> &texts, std::string *plt)
{
    fill_and_ok(cw, page, texts);
    // The file name is asked for after OK, so that it is the name of the plot just drawn.
    std::string fname = sikvo_plotfile();
    if (plt != nullptr) *plt = file_text(fname);
    return find_plot(fname.c_str());
}

// The texts go into the page's entries in order, and each fragment in lines must occur somewhere
// in the plot file.
struct new_case {
    const char *what;
    int page;
    std::vector<std::string> texts;
    std::vector<const char *> lines;
};

TEST(DistributionGraphs, NewGraphFiles)
{
    calculator_window *cw = graph_window();
    ASSERT_NE(cw, nullptr);
    // The ranges follow from the parameters. For N(1,2) the limits are 1 - 4.5*2 = -8 and 1 +
    // 4.5*2 = 10, and the title shows the variance, 2*2 = 4. Binomial(100,0.5) has mean 50 and
    // standard deviation 5, so 30 to 70 is four deviations each way, while 10 trials simply run
    // from 0 to 10.
    const new_case cases[] = {
        {"t(10)", 1, {"10"},
         {"set parametric\n", "set trange [-4.5:4.5]\n", "set yrange [0:0.5]\n", "# start literal lines\n# t(10)\ndf1=10.0\n"
          "Binv(p,q)=exp(lgamma(p+q)-lgamma(p)-lgamma(q))\nstud(x,m)=",
          "plot \\\nt,stud(t,df1) title \"t(10)\" w lines\n"}},
        {"normal", 0, {"1", "2"},
         {"set trange [-8:10]\n", "# N(1,2)\nmu1=1\ns1=2\nnormal(x,mu,s)=",
          "t,normal(t,mu1,s1) title \"N(1, 4)\" w lines\n"}},
        {"binomial, large sample", 4, {"0.5", "100"},
         {"set trange [30:70]\n", "set xtics 3\n", "# Binomial(100,0.5)\nn1=100\np1=0.5\nbigbin(x,mu,s)=",
          "int(t),bigbin(int(t)+.5,n1*p1,sqrt(n1*p1*(1-p1))) title \"Binomial(100, 0.5)\" w linespoints\n"}},
        {"binomial, small sample", 4, {"0.5", "10"},
         {"set trange [0:10]\n", "binom(k,n,p)=", "int(t),binom(int(t),n1,p1) title"}},
        {"chi-square with df 70", 2, {"70"}, {"# start literal lines\n# chi-square(70)\ndf1=70.0\nbigchi(x,m)=", "t,bigchi(t,df1)"}},
        {"poisson", 5, {"3.5"}, {"# start literal lines\n# Poisson(3.5)\nlambda1=3.5\npoisson(z,k)=", "w linespoints\n"}},
    };
    for (const new_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string plt;
        png_plot *plot = draw(cw, c.page, c.texts, &plt);
        for (const char *l : c.lines) EXPECT_NE(plt.find(l), std::string::npos) << l << "\n" << plt;
        ASSERT_NE(plot, nullptr) << plt;
        EXPECT_NE(plot->pixbuf, nullptr);
        gtk_widget_destroy(plot->shell);
    }
    gtk_widget_destroy(cw->window);
}

std::vector<std::string> literals(png_plot *plot)
{
    const plotspec *spec = plot_get_spec(plot);
    // The strings are copied, so the result stays valid when a later curve changes the spec.
    return std::vector<std::string>(spec->literal_lines, spec->literal_lines + spec->n_literal_lines);
}

int count_prefix(const std::vector<std::string> &v, const char *prefix)
{
    int n = 0;
    // Only the start of a line is compared, so "chi(x,m)=" does not count a line that begins with
    // "bigchi(x,m)=". Each comparison adds 0 or 1.
    for (const std::string &s : v) n += s.compare(0, strlen(prefix), prefix) == 0;
    return n;
}

TEST(DistributionGraphs, CurvesAddedToAnOpenPlot)
{
    calculator_window *cw = graph_window();
    ASSERT_NE(cw, nullptr);
    png_plot *plot = draw(cw, 1, {"10"}, nullptr);
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(has(menu_labels(plot), "Add another curve..."));
    activate(plot, "Add another curve...");
    // The calculator window already open is reused: its mode changes, while the page stays on the
    // t distribution.
    ASSERT_EQ(cw->mode, CALC_DIST_GRAPH_ADD);
    EXPECT_EQ(calc_current_page(cw), 1);
    // The steps build on one another, so their order matters. Parameters are numbered across the
    // whole plot: t(10) took df1, t(3) takes df2, F takes df3 and df4, and the two chi-squares df5
    // and df6, while the normal starts its own names at mu1 and s1. n_lines is the total after the
    // step, and a null formula marks a repeat that must add no line.
    struct {
        const char *what;
        int page;
        std::vector<std::string> texts;
        int n_lines;
        std::vector<std::pair<const char *, int>> counts;
        const char *formula;
    } steps[] = {
        {"the same t again adds nothing", 1, {"10"}, 1, {{"# t(", 1}}, nullptr},
        {"a second t reuses stud and Binv", 1, {"3"}, 2, {{"df2=3.0", 1}, {"stud(", 1}, {"Binv(", 1}}, "t,stud(t,df2)"},
        {"F after t does not repeat Binv", 3, {"4", "12"}, 3, {{"df3=4.0", 1}, {"df4=12.0", 1}, {"Binv(", 1}, {"f(x,m,n)=", 1}},
         "t,f(t,df3,df4)"},
        {"chi-square(5)", 2, {"5"}, 4, {{"chi(x,m)=", 1}, {"df5=5.0", 1}}, "t,chi(t,df5)"},
        {"chi-square(80) defines bigchi", 2, {"80"}, 5, {{"bigchi(x,m)=", 1}, {"chi(x,m)=", 1}}, "t,bigchi(t,df6)"},
        {"N(0,1)", 0, {"0", "1"}, 6, {{"normal(x,mu,s)=", 1}, {"mu1=0", 1}}, "t,normal(t,mu1,s1)"},
        {"N(0,1) again adds nothing", 0, {"0", "1"}, 6, {{"# N(", 1}}, nullptr},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        fill_and_ok(cw, s.page, s.texts);
        const plotspec *spec = plot_get_spec(plot);
        // The index n_lines - 1 used below needs this to hold, so a mismatch ends the test here.
        ASSERT_EQ(spec->n_lines, s.n_lines);
        std::vector<std::string> lit = literals(plot);
        // Counting over all the literals, not just the new ones, shows that a shared function such
        // as Binv is defined once however many curves use it.
        for (const auto &c : s.counts) EXPECT_EQ(count_prefix(lit, c.first), c.second) << c.first;
        if (s.formula != nullptr) {
            EXPECT_STREQ(spec->lines[s.n_lines - 1].formula, s.formula);
        }
    }
    EXPECT_EQ(plot_get_spec(plot)->samples, 200);
    EXPECT_LT(plot_get_spec(plot)->ranges[3][0], -4);
    // the window goes with its plot
    gtk_widget_destroy(plot->shell);
    // Pending events run first, so any deferred closing is done before the title is searched. The
    // test doesn't destroy cw->window itself, as it has gone with the plot.
    drain_events();
    EXPECT_EQ(toplevel_titled("sikvo: add distribution graph"), nullptr);
}

TEST(DistributionGraphs, CdfAndCurveDialogs)
{
    calculator_window *cw = graph_window();
    ASSERT_NE(cw, nullptr);
    show_page(cw, 0);
    GtkWidget *cdf = cw->dpages[0].cdf_check;
    ASSERT_NE(cdf, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(cdf), TRUE);
    // The CDF choice takes no parameters from this page, so its entries are greyed out; OK then
    // opens a second dialog instead of drawing.
    EXPECT_FALSE(gtk_widget_get_sensitive(cw->dpages[0].entry[0]));
    press_button(cw->window, (gpointer) "gtk-ok");
    GtkWidget *dlg = toplevel_titled("sikvo: plot CDF");
    ASSERT_NE(dlg, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find_radio(dlg, "both CDFs")), TRUE);
    press_button(dlg, (gpointer) "gtk-ok");
    EXPECT_EQ(toplevel_titled("sikvo: plot CDF"), nullptr);
    std::string plt = file_text(sikvo_plotfile());
    for (const char *l : {"set xrange [-6:6]\n", "# start literal lines\nnormcdf(x)=0.5+0.5*erf(x/sqrt(2.0))\n"
                          "logcdf(x)=1.0/(1+exp(-x))\n# end literal lines\n",
                          "plot \\\nnormcdf(x) title \"normal CDF\" w lines, \\\nlogcdf(x) title \"logistic CDF\" w lines\n"}) {
        EXPECT_NE(plt.find(l), std::string::npos) << l << plt;
    }
    png_plot *plot = find_plot(sikvo_plotfile());
    ASSERT_NE(plot, nullptr);
    gtk_widget_destroy(plot->shell);
    gtk_widget_destroy(cw->window);

    GtkAction *a = gtk_action_new("PlotCurve", "PlotCurve", nullptr, nullptr);
    stats_calculator(a, nullptr);
    GtkWidget *curve = toplevel_titled("sikvo: plot a curve");
    ASSERT_NE(curve, nullptr);
    std::vector<GtkSpinButton *> spins = spins_of(curve);
    ASSERT_EQ(spins.size(), 2u);
    // The second spinner is the upper end of the range, and its default of 10 reappears below as
    // "set xrange [0:10]".
    EXPECT_EQ(gtk_spin_button_get_value(spins[1]), 10);
    // What follows the equals sign is kept and ^ becomes **, so "y = x^2" is plotted as x**2. The
    // remembered text still has the space after the sign, hence " x**2" further down.
    gtk_entry_set_text(GTK_ENTRY(find_widget(curve, GTK_TYPE_ENTRY)), "y = x^2");
    press_button(curve, (gpointer) "gtk-ok");
    EXPECT_EQ(toplevel_titled("sikvo: plot a curve"), nullptr);
    plt = file_text(sikvo_plotfile());
    EXPECT_NE(plt.find("set xrange [0:10]\n"), std::string::npos) << plt;
    EXPECT_NE(plt.find("plot \\\nx**2 notitle w lines\n"), std::string::npos) << plt;
    plot = find_plot(sikvo_plotfile());
    ASSERT_NE(plot, nullptr);
    gtk_widget_destroy(plot->shell);
    // the formula is remembered for the next opening
    stats_calculator(a, nullptr);
    curve = toplevel_titled("sikvo: plot a curve");
    ASSERT_NE(curve, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(find_widget(curve, GTK_TYPE_ENTRY))), " x**2");
    gtk_widget_destroy(curve);
    // The action serves both openings, so its reference is dropped only here.
    g_object_unref(a);
}

} // namespace
