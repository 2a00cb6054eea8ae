// The statistics commands run as command lines through the parser and
// the executor, on the reference dataset.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/describe.h"
#include "sikvo/exec.h"
#include "sikvo/plot.h"
#include "test_stats_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new StatsLibEnv);

struct CommandLines : StatsData {
    void SetUp() override { load("describe_values.txt"); }
};

TEST_F(CommandLines, OptionsAndValuesReachTheHandlers)
{
    struct Case { const char *line; const char *expect; } cases[] = {
        {"summary x z --simple", "S.D."},
        {"summary x --by=g", "g = 4 (n = 10)"},
        {"freq x --min=5 --binwidth=1 --normal", "number of bins = 11"},
        {"freq h", "50.00%"},
        {"corr x y --kendall", "Kendall's tau"},
        {"difftest x w --signed-rank --verbose", "Signed-Rank"},
        {"runs z", "Number of runs"},
        {"normtest y --all", "Jarque-Bera"},
        {"pvalue t 25 2.1", "area to the right of 2.1"},
        {"xtab g xr", "Pearson chi-square"},
        {"corrgm y 4", "Autocorrelation function for y"},
        {"pergm y 6 --bartlett", "Bartlett lag window, length 6"},
        {"pca x y z", "Eigenanalysis"},
        {"adf 2 x --ct --verbose", "with constant and trend"},
        {"kpss 3 x --trend", "Lag truncation parameter = 3"},
        {"coint 1 y x", "Cointegrating regression"},
    };
    for (const auto &c : cases) {
        int err = 0;
        std::string out = exec(c.line, &err);
        EXPECT_EQ(err, 0) << c.line << ": " << sikvo_errmsg_get();
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.line << "\n" << out;
    }
}

TEST_F(CommandLines, TestDownCriterionAndBadValues)
{
    int err = 0;
    std::string out = exec("adf 4 x --c --test-down=BIC", &err);
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_NE(out.find("testing down from 4"), std::string::npos) << out;
    exec("freq x --nbins=many", &err);
    EXPECT_NE(err, 0);
    exec("summary x --by=nosuch", &err);
    EXPECT_NE(err, 0);
}

// On dated data the sample lines name dates, and freq --plot writes a plot
// file holding the bars.
TEST_F(CommandLines, DatedSampleLinesAndFrequencyPlot)
{
    ASSERT_EQ(simple_set_obs(dset, 1, "1961", OPT_T), 0);
    int err = 0;
    std::string out = exec("summary x", &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    char last[OBSLEN + 16];
    ntolabel(last, dset->t2, dset);
    EXPECT_NE(out.find(std::string("using the observations 1961 - ") + last), std::string::npos) << out;
    out = exec("freq x --normal --plot=display", &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_NE(out.find(std::string("obs 1961-") + last), std::string::npos) << out;
    std::string plotfile = sikvo_plotfile();
    ASSERT_FALSE(plotfile.empty());
    gchar *text = nullptr;
    ASSERT_TRUE(g_file_get_contents(plotfile.c_str(), &text, nullptr, nullptr));
    EXPECT_NE(std::string(text).find("plot"), std::string::npos);
    g_free(text);
}

} // namespace
