// Plots of a VAR: impulse responses with and without bootstrap bands,
// the combined responses and the variance decompositions. The reader
// knows these files by their type (they are not edited); their inline
// data blocks are read back here.
#include <fstream>
#include <sstream>
#include <vector>

#include "model_test_util.h"
#include "plot_readback.h"

namespace {

// googletest owns this object, setting it up before the first test and tearing it down after the
// last.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

using mt::Var;

// A file that cannot be opened gives an empty string, so the failure shows up in the caller's
// checks on the text.
std::string file_text(const char *path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The search resumes one character after each match, so matches may overlap. Counting "\ne\n"
// needs this: in "\ne\ne\n" the two matches share the middle newline.
size_t count_of(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
    return n;
}

using block = std::vector<std::vector<double>>;

// The inline data blocks of a plot file, each ended by "e".
std::vector<block> data_blocks(const std::string &text)
{
    std::vector<block> out;
    std::istringstream in(text);
    // Stays false through the settings at the top of the file, and once true is not reset, so the
    // block after an "e" is read without a new plot line.
    bool data = false;
    block cur;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("plot ", 0) == 0) {
            data = true;
            continue;
        }
        // A line starting with '-' in quotes continues the plot command with another inline source
        // and carries no numbers.
        if (!data || line.rfind("'-'", 0) == 0) continue;
        if (line == "e") {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        std::istringstream ls(line);
        // Reading stops at the first word that is not a number. "2 0.5 0.1 0.9" gives four values,
        // while a line of plain words gives an empty row, which is dropped.
        std::vector<double> row;
        for (double x; ls >> x;) row.push_back(x);
        if (!row.empty()) cur.push_back(row);
    }
    return out;
}

// The VAR is declared after the dataset and is therefore destroyed before it.
struct VarPlotTest : ::testing::Test {
    mt::Dset d = mt::load_quarterly("models/var.txt");
    Var v;
    int reps = 0;

    void SetUp() override
    {
        std::vector<int> list = mt::list_of(d.get(), "y1 y2 y3");
        int err = 0;
        v.reset(sikvo_VAR(2, nullptr, list.data(), d.get(), OPT_Q, nullptr, &err));
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        // The replication count is a setting of the whole library, so the old value is kept for
        // TearDown to put back.
        reps = libset_get_int(BOOTREP);
        // The bands depend on the number of replications as well as on the seed, so both are fixed
        // in these tests.
        libset_set_int(BOOTREP, 199);
    }
    void TearDown() override { libset_set_int(BOOTREP, reps); }

    // The type the reader gives the last plot file.
    int read_type()
    {
        return read_back(d.get())->plot_type;
    }
};

TEST_F(VarPlotTest, ImpulseResponsePlotHoldsTheResponses)
{
    const int h = 8;
    // The first index is the responding variable and the second the shocked one, as the title
    // checked below confirms. An alpha of 0 asks for no bands, which leaves a single data block.
    ASSERT_EQ(sikvo_VAR_plot_impulse_response(v.get(), 0, 1, h, 0, d.get(), 0), 0) << sikvo_errmsg_get();
    EXPECT_EQ(read_type(), PT_VAR_IRF);
    const std::string text = file_text(sikvo_plotfile());
    EXPECT_NE(text.find("set title \"response of y1 to a shock in y2\""), std::string::npos) << text;
    EXPECT_EQ(gnuplot_file_check(sikvo_plotfile()), 0);
    auto blocks = data_blocks(text);
    ASSERT_EQ(blocks.size(), 1u) << text;
    ASSERT_EQ(blocks[0].size(), (size_t) h);
    int err = 0;
    mt::Mat irf(sikvo_VAR_get_impulse_response(v.get(), 0, 1, h, &err));
    ASSERT_TRUE(irf);
    // Column 0 holds the period, counted from 0, and column 1 the response, which must equal what
    // the library returns directly for the same pair and horizon.
    for (int s = 0; s < h; s++) {
        EXPECT_EQ(blocks[0][(size_t) s][0], s);
        EXPECT_NEAR(blocks[0][(size_t) s][1], irf->val[s], 1e-9) << s;
    }
}

TEST_F(VarPlotTest, BootstrapBandsAreReproducibleAndHoldThePointEstimate)
{
    const int h = 10;
    for (int bars = 0; bars <= 1; bars++) {
        std::string text[2];
        for (int k = 0; k < 2; k++) {
            // Reset before each of the two plots, so both bootstraps draw the same numbers and the
            // files can be compared as whole texts.
            sikvo_rand_set_seed(31337);
            ASSERT_EQ(sikvo_VAR_plot_impulse_response(v.get(), 2, 0, h, 0.1, d.get(), bars), 0)
                << sikvo_errmsg_get();
            text[k] = file_text(sikvo_plotfile());
        }
        EXPECT_EQ(text[0], text[1]) << "the same seed gives the same bands";
        // The title states the coverage, 1 - alpha: 0.1 gives 90 percent.
        EXPECT_NE(text[0].find("90 percent confidence band"), std::string::npos);
        // Comparing two truth values checks both that bars appear when asked for and that they are
        // absent otherwise.
        EXPECT_EQ(text[0].find("errorbars") != std::string::npos, bars == 1) << text[0];
        EXPECT_EQ(gnuplot_file_check(sikvo_plotfile()), 0);
        // lines: response, lower, upper; bars: response, then x y lo hi
        auto b = data_blocks(text[0]);
        ASSERT_EQ(b.size(), bars ? 2u : 3u) << text[0];
        for (int s = 0; s < h; s++) {
            const double y = b[0][(size_t) s][1];
            // With bars both limits sit in one block as columns 2 and 3; with lines each limit has
            // its own block and is in column 1.
            const double lo = bars ? b[1][(size_t) s][2] : b[1][(size_t) s][1];
            const double hi = bars ? b[1][(size_t) s][3] : b[2][(size_t) s][1];
            EXPECT_LE(lo, y) << "period " << s;
            EXPECT_GE(hi, y) << "period " << s;
            // The limits may touch the estimate but not each other, so a band that has collapsed
            // to a line fails.
            EXPECT_LT(lo, hi) << "period " << s;
        }
    }
    sikvo_rand_set_seed(2);
    ASSERT_EQ(sikvo_VAR_plot_impulse_response(v.get(), 2, 0, h, 0.1, d.get(), 1), 0);
    const std::string other = file_text(sikvo_plotfile());
    // The text is made again with the first seed and otherwise equal arguments, so only the seed
    // can make the two files differ.
    sikvo_rand_set_seed(31337);
    ASSERT_EQ(sikvo_VAR_plot_impulse_response(v.get(), 2, 0, h, 0.1, d.get(), 1), 0);
    EXPECT_NE(other, file_text(sikvo_plotfile())) << "another seed, other bands";
}

TEST_F(VarPlotTest, CombinedPlotHasAPanelPerPair)
{
    for (double alpha : {0.0, 0.1}) {
        for (int bars = 0; bars <= 1; bars++) {
            ASSERT_EQ(sikvo_VAR_plot_multiple_irf(v.get(), 6, alpha, d.get(), bars), 0) << sikvo_errmsg_get();
            const std::string text = file_text(sikvo_plotfile());
            // rfind from position 0 can match only at the very start, so this tests the first line
            // of the file.
            EXPECT_EQ(text.rfind("# multiple impulse responses", 0), 0u) << text.substr(0, 80);
            // Three variables give 3 x 3 = 9 panels, and the leading newline ties each match to
            // the start of a line.
            EXPECT_EQ(count_of(text, "\nplot '-'"), 9u);
            // Without bands a panel has one data block; with them it has two in either style,
            // which makes 18. The single plot differs, using three blocks when its band is drawn
            // as lines.
            EXPECT_EQ(count_of(text, "\ne\n"), alpha > 0 ? 18u : 9u);
            EXPECT_EQ(count_of(text, "errorbars"), alpha > 0 && bars ? 9u : 0u);
            EXPECT_NE(text.find("set title \"y2 -> y1\""), std::string::npos);
            EXPECT_EQ(gnuplot_file_check(sikvo_plotfile()), 0);
        }
    }
}

TEST_F(VarPlotTest, DecompositionPlotsAddUpToAHundred)
{
    const int h = 7;
    for (int bars = 0; bars <= 1; bars++) {
        ASSERT_EQ(sikvo_VAR_plot_FEVD(v.get(), 1, h, d.get(), bars), 0) << sikvo_errmsg_get();
        EXPECT_EQ(read_type(), PT_FEVD);
        const std::string text = file_text(sikvo_plotfile());
        EXPECT_EQ(text.find("histogram rowstacked") != std::string::npos, bars == 1) << text;
        EXPECT_NE(text.find("title \"y3\""), std::string::npos) << text;
        EXPECT_EQ(gnuplot_file_check(sikvo_plotfile()), 0);
        auto b = data_blocks(text);
        // One block for each of the three shocks, whichever style is drawn.
        ASSERT_EQ(b.size(), 3u) << text;
        for (int s = 0; s < h; s++) {
            double sum = 0;
            // Shares are in percent, and at every horizon the three shocks together must explain
            // the whole forecast error variance.
            for (int j = 0; j < 3; j++) sum += b[(size_t) j][(size_t) s][1];
            EXPECT_NEAR(sum, 100.0, 1e-6) << s;
            // Horizons are numbered from 1 here, unlike the impulse responses, which start at
            // period 0.
            EXPECT_EQ(b[0][(size_t) s][0], s + 1);
        }
    }
}

TEST_F(VarPlotTest, BadArgumentsWriteNoPlot)
{
    // Kept as a string so that the last check compares the text of the file name and not two
    // pointers.
    const std::string before = sikvo_plotfile();
    // Each of these three calls has one bad argument: a fourth variable where indices end at 2, a
    // horizon of one period, and an alpha above 1.
    EXPECT_EQ(sikvo_VAR_plot_impulse_response(v.get(), 3, 0, 8, 0, d.get(), 0), ERR_INVALID_ARG);
    EXPECT_EQ(sikvo_VAR_plot_impulse_response(v.get(), 0, 0, 1, 0, d.get(), 0), ERR_INVALID_ARG);
    EXPECT_EQ(sikvo_VAR_plot_impulse_response(v.get(), 0, 0, 8, 1.5, d.get(), 0), ERR_INVALID_ARG);
    EXPECT_NE(sikvo_VAR_plot_FEVD(v.get(), 5, 8, d.get(), 1), 0);
    EXPECT_NE(sikvo_VAR_plot_multiple_irf(nullptr, 8, 0, d.get(), 0), 0);
    EXPECT_EQ(before, sikvo_plotfile());
}

} // namespace
