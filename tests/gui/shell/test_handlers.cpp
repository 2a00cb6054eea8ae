// Menu action handlers that do their job themselves: the sample status,
// the full range, the collinearity check, mailing the data.
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "callbacks.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_test_util.h"
#include "test_mainwin_fixture.h"

namespace {

// Calls menu callbacks directly with mdata and checks what they leave behind: the last message,
// the sample range, the sensitivity of menu paths and the files in the dot directory. Each test
// first calls test_main_window, as the callbacks are handed mdata, and then sets a small dataset
// of its own. run_action makes a short-lived action that carries the menu item's name and drops it
// once the callback returns.
void run_action(const char *name, void (*cb)(GtkAction *, gpointer))
{
    GtkAction *action = gtk_action_new(name, name, nullptr, nullptr);
    cb(action, mdata);
    g_object_unref(action);
}

// g_str_has_prefix gives 1 or 0, so the sum is the number of matching names. A directory that
// can't be opened counts as 0.
int dotdir_entries(const char *prefix)
{
    int n = 0;
    GDir *d = g_dir_open(sikvo_dotdir(), 0, nullptr);
    const char *e;
    while (d != nullptr && (e = g_dir_read_name(d)) != nullptr) {
        n += g_str_has_prefix(e, prefix);
    }
    if (d != nullptr) {
        g_dir_close(d);
    }
    return n;
}

} // namespace

TEST(Handlers, SampleStatusAndFullRange)
{
    test_main_window();
    test_set_dataset({{"x"}}, 10);
    run_action("ShowSample", show_sample_callback);
    EXPECT_TRUE(g_str_has_prefix(dialogs_last_message(), "sample status\n\n"))
        << dialogs_last_message();
    // Observations count from 0, so a full range of 10 rows is 0 to 9 and this one covers four of
    // them.
    dataset->t1 = 2;
    dataset->t2 = 5;
    run_action("FullRange", restore_sample_callback);
    EXPECT_EQ(dataset->t1, 0);
    EXPECT_EQ(dataset->t2, 9);
    // the rest of the Sample menu stays usable
    EXPECT_TRUE(path_sensitive("/menubar/Sample"));
    EXPECT_TRUE(path_sensitive("/menubar/Sample/SMPL"));
    EXPECT_FALSE(path_sensitive("/menubar/Sample/FullRange"));
}

TEST(Handlers, IndexValuesAreRefusedForPanels)
{
    test_main_window();
    test_set_dataset({{"x"}}, 8, STACKED_TIME_SERIES, 4);
    run_action("idxvals", pc_change_callback);
    EXPECT_STREQ(dialogs_last_message(), "This option is not available for panel data");
}

TEST(Handlers, CollinearityOfIdenticalSeriesIsSingular)
{
    test_main_window();
    struct {
        const char *answer;
        const char *want;
    } cases[] = {
        {"gtk-no", "X'X is singular to machine precision:\nit is of dimension 2 but rank 1."},
        {"gtk-yes", "X'X is singular to machine precision:\nit is of dimension 3 but rank 2."},
    };
    for (auto &c : cases) {
        test_set_dataset(plain_series(2), 6);
        populate_varlist();
        mdata_select_all();
        // The answer is queued first because the question comes up while the callback runs. Yes
        // adds one to both figures: dimension 2 and rank 1 become 3 and 2.
        dialog_test_queue_action(press_button, (gpointer) c.answer);
        run_action("CollinCheck", cond_number_callback);
        EXPECT_STREQ(dialogs_last_message(), c.want) << c.answer;
    }
}

TEST(Handlers, MailingLeavesNoFileBehind)
{
    test_main_window();
    test_set_dataset({{"x"}}, 4);
    datafile[0] = '\0';
    // A file that is already there under the untitled name must keep its content through the
    // mailing.
    std::string own = std::string(sikvo_dotdir()) + "untitled.sdx";
    g_file_set_contents(own.c_str(), "mine", -1, nullptr);
    run_action("MailData", email_data);
    gchar *content = nullptr;
    ASSERT_TRUE(g_file_get_contents(own.c_str(), &content, nullptr, nullptr));
    EXPECT_STREQ(content, "mine");
    g_free(content);
    EXPECT_EQ(dotdir_entries("mail_"), 0);
    g_remove(own.c_str());
}

// The data go out under their file's name, also when that name has no
// folder (data opened by a name typed at the console).
TEST(Handlers, MailingTakesAnyDataFileName)
{
    test_main_window();
    // The last two are the edge cases: "dir/" has nothing after its slash, and "." is nothing but
    // a dot.
    for (const char *name : {"mydata.sdx", "my.data.csv", "/tmp/sub/x.sdx", "dir/", "."}) {
        SCOPED_TRACE(name);
        test_set_dataset({{"x"}}, 4);
        g_strlcpy(datafile, name, MAXLEN);
        EXPECT_NO_THROW(run_action("MailData", email_data));
        EXPECT_EQ(dotdir_entries("mail_"), 0);
    }
    datafile[0] = '\0';
}
