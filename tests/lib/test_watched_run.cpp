// Outside programs that may run long: output in the order written, the
// activity callback while waiting, a stop request that ends the program,
// and failures that name the program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include <glib/gstdio.h>

#include "lib_env.h"
#include "sikvo/libsikvo.h"

namespace {

int activity_calls = 0;
int stop_after = 0;
int output_calls = 0;

void count_output(void *)
{
    output_calls++;
}

void count_activity(void)
{
    if (++activity_calls == stop_after) set_user_stop(1);
}

struct WatchedRun : ::testing::Test {
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    void SetUp() override
    {
        activity_calls = 0;
        stop_after = 0;
        output_calls = 0;
        set_show_activity_func(count_activity);
    }
    void TearDown() override
    {
        set_show_activity_func(nullptr);
        set_user_stop(0);
        sikvo_print_destroy(prn);
    }
    int run(std::initializer_list<const char *> args)
    {
        std::vector<const char *> argv(args);
        argv.push_back(nullptr);
        return sikvo_run_argv_watched(argv.data(), nullptr, nullptr, prn, count_output, nullptr);
    }
    std::string out() { return sikvo_print_get_buffer(prn); }
};

TEST_F(WatchedRun, OutputKeepsItsOrderAndTheWaitShowsActivity)
{
    ASSERT_EQ(run({"sh", "-c", "echo one; echo two >&2; sleep 0.3; echo three"}), 0) << sikvo_errmsg_get();
    EXPECT_EQ(out(), "one\ntwo\nthree\n");
    EXPECT_GE(activity_calls, 2);
    // the last line came after a pause, so it was passed on by itself
    EXPECT_GE(output_calls, 2);
}

TEST_F(WatchedRun, AStopEndsTheProgramAndWhatItStarted)
{
    // the shell waits on a child of its own, which would leave a mark a
    // second later if the stop did not reach it as well
    gchar *dir = g_dir_make_tmp("watched-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    const std::string mark = std::string(dir) + "/late";
    const std::string cmd = "echo started; (sleep 1; touch '" + mark + "') & sleep 30; wait";
    stop_after = 3;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(run({"sh", "-c", cmd.c_str()}), ERR_WARNING_ONLY);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(secs, 10.0);
    EXPECT_STREQ(sikvo_errmsg_get(), "Stopped by the user");
    EXPECT_EQ(get_user_stop(), 0);
    EXPECT_EQ(out(), "started\n");
    g_usleep(1500 * 1000);
    EXPECT_FALSE(g_file_test(mark.c_str(), G_FILE_TEST_EXISTS));
    g_rmdir(dir);
    g_free(dir);
}

TEST_F(WatchedRun, FailuresNameTheProgram)
{
    struct Case {
        std::initializer_list<const char *> argv;
        const char *message;
        const char *output;
    };
    const Case cases[] = {
        {{"sh", "-c", "echo complaint >&2; exit 3"}, "sh ended with an error (exit status 3)", "complaint\n"},
        {{"sh", "-c", "kill -9 $$"}, "sh was ended by signal 9", ""},
        {{"/nonexistent/launcher", "x"}, "/nonexistent/launcher: not found", ""},
        {{"no-such-program-here"}, "no-such-program-here: not found", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        sikvo_print_reset_buffer(prn);
        EXPECT_EQ(run(c.argv), ERR_EXTERNAL);
        EXPECT_STREQ(sikvo_errmsg_get(), c.message);
        EXPECT_EQ(out(), c.output);
        sikvo_error_clear();
    }
}

} // namespace
