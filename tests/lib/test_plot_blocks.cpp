// Plot-writing commands over whole datasets: character plots into the
// output, plot blocks with their options and gnuplot lines, panel
// time-series plots, and the high-frequency plot of a MIDAS list.
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "lib_env.h"
#include "plot_readback.h"
#include "script_fixture.h"

namespace {

// Runs short scripts and checks the error code each returns, then what it left behind: character
// graphs in the print buffer, or the newest plot file parsed back into a plotspec. Scripts go
// through plot(), which also checks whether the plot file name changed. Within a test the dataset
// carries over from one script to the next, so later commands use series made by earlier ones and
// the order of the runs matters.
struct PlotScripts : dataset_script_fixture {
    std::string out() { return sikvo_print_get_buffer(prn); }
    // Runs the lines; the plot file is checked to be new when one is wanted.
    int plot(const std::string &text, bool wants_plot = true)
    {
        const std::string before = sikvo_plotfile();
        int err = script(text);
        // Both sides are booleans, so a failing script must leave the old name in place even when
        // a plot was wanted, and a script with wants_plot false must not write one.
        EXPECT_EQ(before != sikvo_plotfile(), wants_plot && err == 0) << text;
        return err;
    }
};

std::vector<std::string> lines_of(const std::string &s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// The rows of the character grid: the lines that hold " |".
std::vector<std::string> grid_rows(const std::string &s)
{
    std::vector<std::string> rows;
    for (const std::string &l : lines_of(s)) {
        // The cut is made after the bar, so index 0 of a row is the leftmost grid column however
        // wide the label is: "  1 |*" becomes "*".
        size_t p = l.find(" |");
        if (p != std::string::npos) rows.push_back(l.substr(p + 2));
    }
    return rows;
}

TEST_F(PlotScripts, TextplotPutsExtremesInTheCorners)
{
    ASSERT_EQ(plot("nulldata 10\nseries x = obs\nseries y = x^2\ntextplot y x\n", false), 0)
        << sikvo_errmsg_get();
    std::vector<std::string> rows = grid_rows(out());
    ASSERT_EQ(rows.size(), 20u) << out();
    // y rises from 1 at x = 1 to 100 at x = 10, so the top row must end in a star and the bottom
    // row begin with one.
    EXPECT_EQ(rows.front().back(), '*') << out();
    EXPECT_EQ(rows.back().front(), '*') << out();
    int stars = 0;
    for (const auto &r : rows) for (char c : r) stars += c == '*';
    // One star for each observation: two points sharing a cell would lower the count.
    EXPECT_EQ(stars, 10) << out();
    EXPECT_NE(out().find("100 |"), std::string::npos) << out();
    EXPECT_NE(out().find("  1 |*"), std::string::npos) << out();

    // one series runs against time, labelled by its first and last
    // observations; each y of several gets its own graph
    ASSERT_EQ(plot("textplot y\n", false), 0);
    // Twenty rows, not forty: the buffer must hold the output of the latest script alone.
    EXPECT_EQ(grid_rows(out()).size(), 20u);
    ASSERT_EQ(plot("series z = -x\ntextplot y z x\n", false), 0);
    rows = grid_rows(out());
    ASSERT_EQ(rows.size(), 40u);
    // Rows 20 to 39 are the second graph, z against x. It falls from -1 to -10, so the stars sit
    // in the opposite corners.
    EXPECT_EQ(rows[20].front(), '*');
    EXPECT_EQ(rows[39].back(), '*');

    const struct { const char *line; int want; } bad[] = {
        {"series w = NA\ntextplot w x\n", ERR_TOO_FEW_OBS},
        {"textplot nosuch\n", ERR_UNKNOWN_SERIES},
    };
    for (const auto &c : bad) EXPECT_EQ(plot(c.line, false), c.want) << c.line;
}

TEST_F(PlotScripts, PlotBlockTakesOptionsAndGnuplotLines)
{
    const std::string data = "nulldata 20\nseries x = obs\nseries y = 2*x + 1\n";
    // The options line mixes a name without dashes and one with them. The printf line must be
    // expanded before it reaches the plot file, giving a label with the text slope 2.
    ASSERT_EQ(plot(data + "plot y x\n  options with-lines --fit=none\n  literal set xrange [0:21]\n"
                          "  printf \"set label '%s' at 5,5\", \"slope 2\"\nend plot\n"),
              0) << sikvo_errmsg_get();
    Spec spec = read_back();
    ASSERT_EQ(spec->n_lines, 1);
    EXPECT_EQ(spec->lines[0].style, GP_STYLE_LINES);
    EXPECT_EQ(spec->n_obs, 20);
    // the reader takes the gnuplot lines it knows into the plotspec
    EXPECT_DOUBLE_EQ(spec->ranges[0][0], 0);
    EXPECT_DOUBLE_EQ(spec->ranges[0][1], 21);
    ASSERT_EQ(spec->n_labels, 1) << read_file(sikvo_plotfile());
    EXPECT_STREQ(spec->labels[0].text, "slope 2");

    // without options it is the gnuplot command's scatter with its fit
    ASSERT_EQ(plot("plot y x\nend plot\n"), 0) << sikvo_errmsg_get();
    // The second line is the fit that --fit=none left out above.
    EXPECT_EQ(read_back()->n_lines, 2);

    const struct { const char *block; int want; } bad[] = {
        {"plot y x\n options sideways\nend plot\n", ERR_BAD_OPTS},
        {"plot y x\n options fit\nend plot\n", ERR_BAD_OPTS},
        {"plot y x\n literal system \"ls\"\nend plot\n", ERR_INVALID_ARG},
        {"plot y x\n draw it\nend plot\n", ERR_PARSE},
        {"end plot\n", ERR_PARSE},
        {"plot nosuch\nend plot\n", ERR_UNKNOWN_SERIES},
    };
    for (const auto &c : bad) {
        EXPECT_EQ(plot(c.block, false), c.want) << c.block;
        // a failed block is closed: the lines after it run as usual
        EXPECT_EQ(plot("scalar k = 1\n", false), 0) << c.block << sikvo_errmsg_get();
    }
}

// A panel of 3 units over 4 periods, y = 1..12 stacked by unit.
TEST_F(PlotScripts, PanelPlotsByUnitAndPeriod)
{
    const std::string panel = "nulldata 12\nsetobs 4 1:1 --stacked-time-series\nseries y = obs\n";
    ASSERT_EQ(plot(panel + "panplot y --means\n"), 0) << sikvo_errmsg_get();
    Spec spec = read_back();
    ASSERT_EQ(spec->n_obs, 4);
    // Period s holds s+1, s+5 and s+9 for the three units, so the mean is s+5: the first period
    // averages 1, 5 and 9 to 5.
    for (int s = 0; s < 4; s++) EXPECT_DOUBLE_EQ(sikvo_matrix_get(spec->data, s, 1), s + 5.0);

    ASSERT_EQ(plot("panplot y\n"), 0) << sikvo_errmsg_get();
    spec = read_back();
    EXPECT_EQ(spec->plot_type, PT_PANEL_TS);
    // Three units need a 2 by 2 grid with one cell to spare, but exactly three rows when stacked.
    const struct { const char *line; const char *layout; } apart[] = {
        {"panplot y --grid\n", "set multiplot layout 2,2"},
        {"panplot y --stack\n", "set multiplot layout 3,1"},
    };
    for (const auto &c : apart) {
        ASSERT_EQ(plot(c.line), 0) << c.line << sikvo_errmsg_get();
        const std::string text = read_file(sikvo_plotfile());
        EXPECT_NE(text.find(c.layout), std::string::npos) << text;
        EXPECT_NE(text.find("set title \"unit 3\""), std::string::npos) << text;
    }
    ASSERT_EQ(plot("panplot y --sequence\n"), 0) << sikvo_errmsg_get();
    // The units run end to end here: 3 times 4 points.
    EXPECT_EQ(read_back()->n_obs, 12);

    // The first row has no panel structure, and the second has 28 / 4 = 7 units, which --stack
    // refuses. The third runs on the dataset the second leaves behind.
    const struct { const char *line; int want; } bad[] = {
        {"nulldata 12\nseries y = obs\npanplot y\n", ERR_INVALID_ARG},
        {"nulldata 28\nsetobs 4 1:1 --stacked-time-series\nseries y = obs\npanplot y --stack\n",
         ERR_INVALID_ARG},
        {"panplot y y\n", ERR_ARG_COUNT},
    };
    for (const auto &c : bad) EXPECT_EQ(plot(c.line, false), c.want) << c.line;
}

TEST_F(PlotScripts, HighFrequencyPlotPutsTheMonthsInOrder)
{
    ASSERT_EQ(plot("nulldata 4\nsetobs 4 1990:1 --time-series\nseries x_m3 = 30 + obs\n"
                   "series x_m2 = 20 + obs\nseries x_m1 = 10 + obs\nlist L = x_m3 x_m2 x_m1\n",
                   false), 0) << sikvo_errmsg_get();
    int *list = get_list_by_name("L");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(plot("hfplot L\n", false), ERR_INVALID_ARG);
    // The same list was refused a line earlier; marking it as MIDAS is what makes hfplot accept
    // it.
    sikvo_list_set_midas(list, d.get());
    ASSERT_EQ(plot("hfplot L --with-lines\n"), 0) << sikvo_errmsg_get();
    Spec spec = read_back();
    ASSERT_EQ(spec->n_obs, 12);
    EXPECT_EQ(spec->frequency, 12);
    // The list runs from month 3 down to month 1, so each quarter is read backwards: the first
    // gives 11, 21, 31, the second 12, 22, 32.
    const double want[] = {11, 21, 31, 12, 22, 32};
    for (int i = 0; i < 6; i++) {
        EXPECT_DOUBLE_EQ(sikvo_matrix_get(spec->data, i, 1), want[i]) << i;
        EXPECT_NEAR(sikvo_matrix_get(spec->data, i, 0), 1990 + i / 12.0, 1e-6) << i;
    }
    EXPECT_STREQ(spec->lines[0].title, "x");
}

} // namespace
