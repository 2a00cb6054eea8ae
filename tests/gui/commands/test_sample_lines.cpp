// Sample lines of scripts and the console: ranges, restrictions, panel
// units and periods, the full range back, permanent sub-samples (with the
// question asked before the session's models go), and errors caught.
#include <string>
#include <gtest/gtest.h>

#include "cmdunit_test_util.h"
#include "dlgutils.h"
#include "gui_test_util.h"
#include "model_table.h"
#include "session.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

struct SampleLines : ::testing::Test {
    void SetUp() override
    {
        if (mdata == nullptr) mdata = sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
        session_init();
        load_longley_dataset();
    }
    void TearDown() override
    {
        clear_model_table(1, nullptr);
        close_session(OPT_NONE);
        session_init();
        drain_events();
    }
};

MODEL *saved_model(const char *name)
{
    int list[] = {3, current_series_index(dataset, "employed"), 0, current_series_index(dataset, "gnp")};
    MODEL *pmod = sikvo_model_new();
    *pmod = lsq(list, dataset, OLS, 0);
    pmod->ID = model_count_plus();
    EXPECT_EQ(add_model_to_session(pmod, name, ICON_MODEL, nullptr), 0);
    return pmod;
}

// Each line from the whole Longley range (16 years from 1947): the error,
// what it printed, the sample after it and the length of the dataset.
TEST_F(SampleLines, EachFormOfTheLineSetsTheSample)
{
    struct Case {
        const char *before, *line;
        int err;
        const char *says;
        int t1, t2, n;
    };
    const Case cases[] = {
        {"", "smpl", 0, "Full data range: 1947 to 1962 (n = 16)", 0, 15, 16},
        {"", "smpl 1950 1955", 0, "Current sample: 1950 to 1955 (n = 6)", 3, 8, 16},
        {"", "smpl ; 1960", 0, "Current sample: 1947 to 1960 (n = 14)", 0, 13, 16},
        {"smpl 1950 1955", "smpl --full", 0, "Current sample: 1947 to 1962 (n = 16)", 0, 15, 16},
        {"", "smpl employed > 65 --restrict", 0, "Dropped 8 observations", 0, 7, 8},
        {"", "smpl 1950 1955 --permanent", 0, "The dataset now has 6 observations", 0, 5, 6},
        {"smpl employed > 65 --restrict", "smpl --permanent", 0,
         "The dataset now has 8 observations", 0, 7, 8},
        {"", "smpl 1990 1995", ERR_INVALID_ARG, "out of range", 0, 15, 16},
        {"", "smpl 1955 1950", ERR_INVALID_ARG, "Invalid null sample", 0, 15, 16},
        {"", "catch smpl 1990 1995", 0, "out of range", 0, 15, 16},
        {"", "smpl 1 2 --unit", ERR_INVALID_ARG, "not a panel", 0, 15, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        load_longley_dataset();
        int err = 0;
        if (*c.before) {
            std::string setup = run_text(std::string(c.before) + "\n", &err);
            ASSERT_EQ(err, 0) << setup;
        }
        std::string out = run_text(std::string(c.line) + "\n", &err);
        EXPECT_EQ(err, c.err) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(dataset->t1, c.t1);
        EXPECT_EQ(dataset->t2, c.t2);
        EXPECT_EQ(dataset->n, c.n);
        if (!strncmp(c.line, "catch", 5)) {
            EXPECT_EQ(get_sikvo_errno(), ERR_INVALID_ARG);
        }
    }
}

// Units and periods of a panel of 3 units observed 4 times.
TEST_F(SampleLines, PanelUnitsAndPeriods)
{
    struct Case { const char *line; int t1, t2, kept; };
    const Case cases[] = {
        {"smpl 2 3 --unit", 4, 11, 8},
        {"smpl 2 2 --time", 0, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        int err = 0;
        std::string out = run_text("nulldata 12 --preserve\nsetobs 4 1:1 --stacked-time-series\n" +
                                   std::string(c.line) + "\n", &err);
        ASSERT_EQ(err, 0) << out;
        EXPECT_EQ(dataset->t1, c.t1);
        EXPECT_EQ(dataset->t2, c.t2);
        EXPECT_EQ(dataset->t2 - dataset->t1 + 1, c.kept);
    }
}

// No data: error 42, or a recorded error under catch.
TEST_F(SampleLines, NoDataIsAnError)
{
    destroy_dataset(dataset);
    dataset = datainfo_new();
    data_status = 0;
    int err = 0;
    std::string out = run_text("smpl 1 2\n", &err);
    EXPECT_EQ(err, ERR_NO_DATA) << out;
    out = run_text("catch smpl 1 2\n", &err);
    EXPECT_EQ(err, 0) << out;
    EXPECT_EQ(get_sikvo_errno(), ERR_NO_DATA);
}

// A permanent sub-sample would leave the session's models on data they
// were not estimated on: the user is asked first. No leaves data and
// models alone; Yes drops the models from the session, its icon view and
// the model table, and shortens the data.
TEST_F(SampleLines, PermanentSampleAsksBeforeModelsGo)
{
    struct Case { const char *line, *answer; bool goes; int n; };
    const Case cases[] = {
        {"smpl 1950 1955 --permanent", "gtk-no", false, 16},
        {"smpl 1950 1955 --permanent", "gtk-yes", true, 6},
        {"smpl employed > 65 --restrict --permanent", "gtk-yes", true, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + c.answer);
        load_longley_dataset();
        MODEL *pmod = saved_model("kept");
        ASSERT_EQ(add_to_model_table(pmod, 1, 0, nullptr), 0);
        dialog_test_queue_action(press_button, (gpointer) c.answer);
        int err = 0;
        std::string out = run_text(std::string(c.line) + "\n", &err);
        EXPECT_EQ(err, 0) << out;
        EXPECT_EQ(get_session_model_by_name("kept") == nullptr, c.goes);
        EXPECT_EQ(model_table_n_models(), c.goes ? 0 : 1);
        EXPECT_EQ(dataset->n, c.n);
        clear_model_table(1, nullptr);
        close_session(OPT_NONE);
    }
}

// When the core itself drops its saved models, the GUI lets go of them in
// the model table and the session first.
TEST_F(SampleLines, ModelsTheCoreDropsLeaveTableAndSession)
{
    MODEL *pmod = saved_model("dropped");
    ASSERT_EQ(add_to_model_table(pmod, 1, 0, nullptr), 0);
    ASSERT_EQ(restrict_sample("employed > 65", nullptr, dataset, nullptr,
                              OPT_R | OPT_T | OPT_F, nullptr, nullptr), 0);
    EXPECT_EQ(get_session_model_by_name("dropped"), nullptr);
    EXPECT_EQ(model_table_n_models(), 0);
    EXPECT_EQ(n_saved_models(), 0);
}

} // namespace
