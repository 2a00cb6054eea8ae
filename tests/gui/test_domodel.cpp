// Estimation from the model dialogs: the dialog's code, options
// and list text become one command line; an estimate opens a model window
// and is logged, a failure shows the core's message and logs nothing.
#include <string>
#include <gtest/gtest.h>

#include "gui_test_util.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "library.h"
#include "sikvo.h"
#include "winstack.h"

namespace {

// Runs do_model_from_list on the Longley data and compares the composed command line, the log, the
// listed windows and the error messages with what each case expects. The fixture reloads the data
// and empties the command stack before each parameter case, so a case does not depend on the one
// before. Window and message counts are compared with values taken just before the call, because
// both run on across the whole test program.
void load_longley(void)
{
    start_model_core_once();
    if (dataset != nullptr) {
        destroy_dataset(dataset);
    }
    dataset = create_new_dataset(1, 1, 0);
    std::string f = std::string(sikvo_home()) + "data/longley.sdx";
    // A failed read returns from this helper only, so the calling test goes on with data_status
    // not set here.
    ASSERT_EQ(sikvo_read_sdx(f.c_str(), dataset, 0, nullptr), 0);
    data_status = 1;
}

// The last line of the log that is not a comment.
std::string last_logged_command(void)
{
    std::string log = logged(), last;
    size_t pos = 0;
    while (pos < log.size()) {
        size_t end = log.find('\n', pos);
        // A last line without a newline is taken to the end of the log, and pos then moves to
        // log.size() to end the loop.
        std::string line = log.substr(pos, end == std::string::npos ? end : end - pos);
        if (!line.empty() && line[0] != '#') {
            last = line;
        }
        pos = end == std::string::npos ? log.size() : end + 1;
    }
    return last;
}

// The logged field also picks the branch of the test: an empty string means that the estimate must
// fail, and only then is message looked at.
struct EstimateCase {
    int code;
    sikvo_opt opt;
    const char *list;
    const char *line;     // the composed line
    const char *logged;   // the logged line, or "" when the estimate must fail
    const char *message;  // the error shown on failure
};

class DoModel : public ::testing::TestWithParam<EstimateCase> {
protected:
    void SetUp() override
    {
        load_longley();
        free_command_stack();
        set_session_log("/nonexistent", 3);
    }
};

TEST_P(DoModel, ComposesRunsAndLogs)
{
    const EstimateCase &c = GetParam();
    std::string before = logged();
    int nwin = n_listed_windows_now();
    int nmsg = dialogs_n_messages();
    int ret = do_model_from_list(c.code, c.opt, c.list, nullptr);
    // Holds for failing cases too, since the line is composed before the estimate is tried.
    EXPECT_STREQ(get_lib_cmdline(), c.line);
    if (*c.logged) {
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(last_logged_command(), c.logged);
        // The lookup needs somewhere to put the model's type, but the type itself is not checked;
        // the model pointer is what leads to its window.
        int type = 0;
        windata_t *vwin = get_viewer_for_data(get_last_model(&type));
        ASSERT_NE(vwin, nullptr);
        EXPECT_EQ(vwin->role, MODEL_WINDOW);
        EXPECT_EQ(n_listed_windows_now(), nwin + 1);
        sikvo_viewer_destroy(vwin);
        drain_events();
    } else {
        EXPECT_NE(ret, 0);
        // A failed command must leave no trace in the log, so the whole text is compared and not
        // just its last line.
        EXPECT_EQ(logged(), before);
        EXPECT_EQ(n_listed_windows_now(), nwin);
        EXPECT_EQ(dialogs_n_messages(), nmsg + 1);
        EXPECT_NE(std::string(dialogs_last_message()).find(c.message), std::string::npos)
            << dialogs_last_message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Estimators, DoModel,
    ::testing::Values(
        EstimateCase{OLS, 0, "employed 0 gnp unemployed", "ols employed 0 gnp unemployed",
                     "ols employed 0 gnp unemployed", ""},
        EstimateCase{OLS, OPT_R, "employed 0 gnp", "ols employed 0 gnp --robust",
                     "ols employed 0 gnp --robust", ""},
        EstimateCase{HSK, 0, "employed 0 gnp", "hsk employed 0 gnp", "hsk employed 0 gnp", ""},
        EstimateCase{LAD, 0, "employed 0 gnp", "lad employed 0 gnp", "lad employed 0 gnp", ""},
        EstimateCase{IV_LIML, 0, "employed 0 gnp ; 0 population",
                     "tsls employed 0 gnp ; 0 population --liml", "",
                     "not available in this build"},
        EstimateCase{OLS, 0, "employed 0 nosuchseries", "ols employed 0 nosuchseries", "",
                     "nosuchseries"},
        EstimateCase{ANOVA, 0, "employed gnp", "anova employed gnp", "",
                     "not available in this build"}));

TEST(DoModelMapping, PanelOlsAndCountModels)
{
    load_longley();
    // a count model with both options is a negative binomial one
    do_model_from_list(COUNTMOD, OPT_M | OPT_N, "employed 0 gnp", nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves room for an option after the list.
    EXPECT_EQ(std::string(get_lib_cmdline()).rfind("negbin employed 0 gnp", 0), 0u)
        << get_lib_cmdline();
    // The first and last "--" coincide when the line has at most one option, so the two flags must
    // not both turn into options. A line with none passes as well.
    EXPECT_EQ(std::string(get_lib_cmdline()).find("--"), std::string(get_lib_cmdline()).rfind("--"));
    do_model_from_list(COUNTMOD, 0, "employed 0 gnp", nullptr);
    EXPECT_STREQ(get_lib_cmdline(), "poisson employed 0 gnp");
    // A missing list is an error return, not a crash.
    EXPECT_NE(do_model_from_list(OLS, 0, nullptr, nullptr), 0);
}

} // namespace
