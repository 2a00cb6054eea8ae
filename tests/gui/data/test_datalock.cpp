// The dataset lock: refused operations while any holder remains, released
// only by the last holder.
#include <string>
#include <gtest/gtest.h>

#include "cmdunit_test_util.h"
#include "dialogs.h"
#include "ssheet.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

int run_line(const char *text)
{
    return run_tuvik_line(text, 0);
}

const char *LOCKED = "The dataset cannot be modified at present";

} // namespace

TEST(DatasetLock, GuardedCommandsRefusedWhileAnyHolderRemains)
{
    ASSERT_EQ(run_line("nulldata 10"), 0);
    ASSERT_EQ(run_line("series x = obs"), 0);
    std::string data = write_file("lockdata.csv", "v\n1\n2\n3\n");
    int n0 = dataset->n, v0 = dataset->v;

    set_dataset_locked(1);   // a data sheet
    set_dataset_locked(1);   // the series-attributes dialog
    set_dataset_locked(0);   // the dialog closes: the sheet still holds it
    EXPECT_EQ(dataset_lock_count(), 1);

    std::string open_line = "open \"" + data + "\" --quiet";
    struct {
        std::string line;
        int want_err;
    } cases[] = {
        {"delete x", 2},
        {"nulldata 50", 0},
        {open_line, 0},
        {"append \"" + data + "\"", 0},
    };
    for (const auto &c : cases) {
        int before = dialogs_n_messages();
        EXPECT_EQ(run_line(c.line.c_str()), c.want_err) << c.line;
        EXPECT_EQ(dialogs_n_messages(), before + 1) << c.line;
        EXPECT_STREQ(dialogs_last_message(), LOCKED);
        EXPECT_EQ(dataset->n, n0) << c.line;
        EXPECT_EQ(dataset->v, v0) << c.line;
    }
    // commands that do not restructure the data still run
    EXPECT_EQ(run_line("series z = x * 2"), 0);

    set_dataset_locked(0);   // the last holder
    int before = dialogs_n_messages();
    EXPECT_EQ(dataset_locked(), 0);
    EXPECT_EQ(dialogs_n_messages(), before);
    EXPECT_EQ(run_line("delete x"), 0);
    EXPECT_EQ(series_index(dataset, "x"), dataset->v);
    // an extra release never makes the count negative
    set_dataset_locked(0);
    EXPECT_EQ(dataset_lock_count(), 0);
}
