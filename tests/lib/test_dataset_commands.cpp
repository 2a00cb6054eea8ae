// The data commands, run through their registered handlers with command
// records filled by hand.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib.h>

#include "sikvo/libsikvo.h"
#include "temp_home.h"

namespace {

// Event types in the order the handlers sent them. Each Runner uses the same callback, so a test
// clears this before the run it wants to check.
std::vector<int> g_events;
// The reply to event 4, which comes before the data are replaced; nonzero refuses. It keeps its
// value between runs, so a test that sets it must set it back to 0.
int g_answer_4 = 0;

// Takes the program's place: it notes each event and answers 0, except for event 4. Only for type
// 19 is ptr read, as an open_file_info that must carry a file name.
int record_callback(exec_state *, void *ptr, int type)
{
    g_events.push_back(type);
    if (type == 19) {
        auto *info = (open_file_info *) ptr;
        EXPECT_NE(info->name[0], '\0');
    }
    return type == 4 ? g_answer_4 : 0;
}

// A command record, an execution state and a print buffer.
struct Runner {
    // s.cmd points at this member, and the destructor releases what the struct holds, so a Runner
    // must not be copied.
    sikvo_cmd cmd;
    exec_state s;
    PRN *prn;
    dataset_record *dset;

    Runner()
    {
        // The pointers must start out null, since the first run calls clear, which frees them.
        memset(&cmd, 0, sizeof cmd);
        memset(&s, 0, sizeof s);
        int err = 0;
        prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
        s.cmd = &cmd;
        s.prn = prn;
        s.callback = record_callback;
        dset = datainfo_new();
    }
    ~Runner()
    {
        clear();
        sikvo_print_destroy(prn);
        destroy_dataset(dset);
    }
    void clear()
    {
        free(cmd.param);
        free(cmd.parm2);
        free(cmd.list);
        // Zeroing after the frees keeps the next run or the destructor from freeing the same
        // pointers again.
        memset(&cmd, 0, sizeof cmd);
    }
    // Fills the record, looks up the handler for ci and returns its error code, or -1 if none is
    // registered. The old record is cleared on entry, not on return, so cmd can still be read
    // after a run.
    int run(int ci, const char *param = nullptr, const char *parm2 = nullptr, sikvo_opt opt = 0,
            std::vector<int> list = {})
    {
        clear();
        cmd.ci = ci;
        cmd.opt = opt;
        // clear passes these strings to free, so they have to be heap copies.
        if (param) cmd.param = strdup(param);
        if (parm2) cmd.parm2 = strdup(parm2);
        if (!list.empty()) {
            // The list keeps its count in element 0, so members go in from element 1.
            cmd.list = sikvo_list_new((int) list.size());
            for (size_t k = 0; k < list.size(); k++) cmd.list[k + 1] = list[k];
        }
        sikvo_cmd_handler fn = sikvo_command_handler(ci);
        EXPECT_NE(fn, nullptr);
        // out() therefore holds the output of the latest command only and must be read before the
        // next run.
        sikvo_print_reset_buffer(prn);
        return fn ? fn(&s, dset) : -1;
    }
    std::string out() { return sikvo_print_get_buffer(prn); }
};

std::string temp_path(const char *name)
{
    return std::string(test_home_dir()) + "/" + name;
}

TEST(DataCommands, NulldataSetobsSmplAndStore)
{
    Runner r;
    ASSERT_EQ(r.run(NULLDATA, "8"), 0);
    EXPECT_EQ(r.dset->n, 8);
    // Eight quarters from 2001:2 are three in 2001, four in 2002 and one in 2003, hence the end
    // 2003:1.
    ASSERT_EQ(r.run(SETOBS, "4", "2001:2", OPT_T), 0);
    EXPECT_STREQ(r.dset->endobs, "2003:1");
    // A quarterly year has no period 9, so this start is refused.
    EXPECT_NE(r.run(SETOBS, "4", "2001:9", OPT_T), 0);
    // This adds one series, which with the constant gives the v of 2 found after reading the file
    // back.
    ASSERT_EQ(gen_time(r.dset, 1, nullptr), 0);
    // 2001:4 is row 2 when 2001:2 is row 0, and 2002:3 is row 5, which makes four observations.
    ASSERT_EQ(r.run(SMPL, "2001:4", "2002:3"), 0);
    EXPECT_EQ(r.dset->t1, 2);
    EXPECT_NE(r.out().find("Current sample: 2001:4 to 2002:3 (n = 4)"), std::string::npos) << r.out();
    ASSERT_EQ(r.run(SMPL, nullptr, nullptr, OPT_F), 0);
    EXPECT_EQ(r.dset->t1, 0);

    std::string path = temp_path("cmd.sdx");
    ASSERT_EQ(r.run(STORE, path.c_str()), 0) << sikvo_errmsg_get();
    dataset_record *back = datainfo_new();
    ASSERT_EQ(sikvo_read_sdx(path.c_str(), back, 0, nullptr), 0);
    EXPECT_EQ(back->pd, 4);
    EXPECT_EQ(back->v, 2);
    destroy_dataset(back);
    // A refused size must leave the present data alone, so n is still 8.
    EXPECT_NE(r.run(NULLDATA, "0"), 0);
    EXPECT_EQ(r.dset->n, 8);
}

TEST(DataCommands, OpenCallsTheProgramAndCanBeRefused)
{
    Runner r;
    ASSERT_EQ(r.run(NULLDATA, "3"), 0);
    ASSERT_EQ(gen_time(r.dset, 0, nullptr), 0);
    std::string path = temp_path("open.sdx");
    ASSERT_EQ(sikvo_write_sdx(path.c_str(), nullptr, r.dset, 0, 0), 0);
    // The file has 3 observations and the data in memory now have 5, so n shows which of the two
    // is held after each OPEN.
    ASSERT_EQ(r.run(NULLDATA, "5"), 0);

    g_events.clear();
    g_answer_4 = 1;  // the program refuses to replace the data
    // A refusal by the program is not an error: the command returns 0, keeps the old data and
    // sends no event 19.
    ASSERT_EQ(r.run(OPEN, path.c_str()), 0);
    EXPECT_EQ(r.dset->n, 5);
    EXPECT_EQ(g_events, std::vector<int>({4}));

    g_events.clear();
    g_answer_4 = 0;
    ASSERT_EQ(r.run(OPEN, path.c_str()), 0);
    EXPECT_EQ(r.dset->n, 3);
    // The question comes first, and event 19 follows once the file has been taken.
    EXPECT_EQ(g_events, std::vector<int>({4, 19}));

    g_events.clear();
    EXPECT_NE(r.run(OPEN, temp_path("nosuch.sdx").c_str()), 0);
    EXPECT_EQ(r.dset->n, 3);
    // An absent file fails before the program is asked, so not even event 4 is sent.
    EXPECT_TRUE(g_events.empty());
}

TEST(DataCommands, AppendDeleteRenameSetinfo)
{
    Runner r;
    std::string csv = temp_path("more.csv");
    // The length -1 tells GLib that the text ends at its null character.
    ASSERT_TRUE(g_file_set_contents(csv.c_str(), "obs,x,y\n2000,1,2\n2001,3,4\n2002,5,6\n", -1, nullptr));
    ASSERT_EQ(r.run(OPEN, csv.c_str()), 0) << sikvo_errmsg_get();
    std::string more = temp_path("later.csv");
    ASSERT_TRUE(g_file_set_contents(more.c_str(), "obs,z\n2002,9\n2003,10\n", -1, nullptr));
    // The second file overlaps in 2002 and adds 2003, so three rows become four. Its z has no
    // value for 2000, which is row 0.
    ASSERT_EQ(r.run(APPEND, more.c_str()), 0) << sikvo_errmsg_get();
    ASSERT_EQ(r.dset->n, 4);
    int z = current_series_index(r.dset, "z");
    ASSERT_GT(z, 0);
    EXPECT_TRUE(std::isnan(r.dset->Z[z][0]));
    EXPECT_EQ(r.dset->Z[z][3], 10);

    ASSERT_EQ(r.run(RENAME, "x", "xx"), 0);
    EXPECT_GT(current_series_index(r.dset, "xx"), 0);
    EXPECT_NE(r.run(RENAME, "nosuch", "q"), 0);
    EXPECT_NE(r.run(RENAME, "xx", "y"), 0);

    // The text of an option is stored by command and flag, so it has to be set before the handler
    // runs.
    set_optval_string(SETINFO, OPT_D, "the y series");
    ASSERT_EQ(r.run(SETINFO, nullptr, nullptr, OPT_D | OPT_I, {2}), 0);
    EXPECT_STREQ(series_get_label(r.dset, 2), "the y series");
    EXPECT_TRUE(series_is_discrete(r.dset, 2));
    // Marking a series as both discrete and continuous is contradictory and is refused.
    EXPECT_NE(r.run(SETINFO, nullptr, nullptr, OPT_I | OPT_C, {2}), 0);

    ASSERT_EQ(r.run(DELETE, nullptr, nullptr, 0, {1}), 0);
    EXPECT_LT(current_series_index(r.dset, "xx"), 0);
    // Series 1 was dropped, so y and z move down by one and the user is told.
    EXPECT_NE(r.out().find("renumbered"), std::string::npos);
}

TEST(DataCommands, SmplRestrictionsAndPrint)
{
    Runner r;
    ASSERT_EQ(r.run(NULLDATA, "6"), 0);
    std::vector<double> d = {1, 0, 1, 0, 0, 1};
    dataset_add_named_series(r.dset, "d", d.data());
    // The rows where d is 1 are 0, 2 and 5. Unlike the date range above, which moved t1, this
    // restriction reduces n itself.
    ASSERT_EQ(r.run(SMPL, "d", nullptr, OPT_O), 0);
    EXPECT_EQ(r.dset->n, 3);
    EXPECT_NE(r.out().find("Dropped 3 observations"), std::string::npos);
    ASSERT_EQ(r.run(PRINT, nullptr, nullptr, OPT_O, {1}), 0);
    EXPECT_NE(r.out().find("d"), std::string::npos);
    // OPT_F brings the dropped rows back.
    ASSERT_EQ(r.run(SMPL, nullptr, nullptr, OPT_F), 0);
    EXPECT_EQ(r.dset->n, 6);
    EXPECT_NE(r.run(SMPL, "nosuch", nullptr, OPT_O), 0);
    EXPECT_EQ(r.run(JOIN, "x.csv"), ERR_ARG_COUNT);  // no series to make
}

TEST(DataCommands, MarkersAndLabelsFiles)
{
    Runner r;
    ASSERT_EQ(r.run(NULLDATA, "2"), 0);
    dataset_add_named_series(r.dset, "x", nullptr);
    std::string mk = temp_path("markers.txt");
    ASSERT_TRUE(g_file_set_contents(mk.c_str(), "north\nsouth\n", -1, nullptr));
    set_optval_string(MARKERS, OPT_F, mk.c_str());
    ASSERT_EQ(r.run(MARKERS, nullptr, nullptr, OPT_F), 0) << sikvo_errmsg_get();
    EXPECT_STREQ(r.dset->S[1], "south");
    // One marker for two observations is an error, and the markers already in place survive it.
    ASSERT_TRUE(g_file_set_contents(mk.c_str(), "one\n", -1, nullptr));
    set_optval_string(MARKERS, OPT_F, mk.c_str());
    EXPECT_NE(r.run(MARKERS, nullptr, nullptr, OPT_F), 0);
    EXPECT_STREQ(r.dset->S[1], "south");
    ASSERT_EQ(r.run(MARKERS, nullptr, nullptr, OPT_D), 0);
    EXPECT_EQ(r.dset->S, nullptr);

    series_set_label(r.dset, 1, "a label");
    std::string lb = temp_path("labels.txt");
    // The label goes out to a file, is deleted, and comes back from the file, so the last check
    // can only pass through what was written.
    set_optval_string(LABELS, OPT_T, lb.c_str());
    ASSERT_EQ(r.run(LABELS, nullptr, nullptr, OPT_T), 0);
    ASSERT_EQ(r.run(LABELS, nullptr, nullptr, OPT_D), 0);
    EXPECT_EQ(series_get_label(r.dset, 1), nullptr);
    set_optval_string(LABELS, OPT_F, lb.c_str());
    ASSERT_EQ(r.run(LABELS, nullptr, nullptr, OPT_F), 0);
    EXPECT_STREQ(series_get_label(r.dset, 1), "a label");
}

TEST(DataCommands, DatasetSubcommands)
{
    Runner r;
    ASSERT_EQ(r.run(NULLDATA, "4"), 0);
    ASSERT_EQ(r.run(DATASET, "addobs", "2"), 0);
    EXPECT_EQ(r.dset->n, 6);
    // A negative count is refused.
    EXPECT_NE(r.run(DATASET, "addobs", "-1"), 0);
    EXPECT_EQ(r.run(DATASET, "compact", "1"), ERR_INVALID_ARG);  // not a time series
    r.cmd.aux = 0;
    ASSERT_EQ(r.run(DATASET, "clear"), 0);
    // The contents are gone but the record itself remains, and the Runner still destroys it.
    EXPECT_EQ(r.dset->Z, nullptr);
}

} // namespace
