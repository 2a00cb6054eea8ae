// The accuracy suite on the installed reference data sets, and on sets
// that are damaged or whose certified values the estimates miss.
#include <string>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "lib_env.h"
#include "read_file.h"
#include "sikvo/estimators.h"

namespace {

// Runs the accuracy suite through its plugin entry point and checks the text report it writes. A
// helper owns a temporary folder, passes the report path to the suite and returns the report as a
// string. One test runs the installed sets at three levels of detail; the other writes four small
// sets of its own, then deletes them to see the error for a folder without any.
typedef int (*nist_func)(const char *, const char *, int);

// Owns the temporary folder for its lifetime. Removing a folder works only when it is empty, so a
// test that adds files there must delete them before this object goes.
struct suite_run {
    std::string dir, out;
    suite_run()
    {
        gchar *d = g_dir_make_tmp("nist_XXXXXX", nullptr);
        dir = d;
        g_free(d);
        out = dir + "/nist.out";
    }
    ~suite_run()
    {
        g_remove(out.c_str());
        g_rmdir(dir.c_str());
    }
    // the suite as the menu runs it: fetched by name
    std::string run(const std::string &datadir, int verbose, int *err)
    {
        nist_func f = reinterpret_cast<nist_func>(get_plugin_function("run_nist_tests"));
        EXPECT_NE(f, nullptr);
        // The expectation above does not stop the test, so this avoids calling a null pointer; err
        // then keeps the caller's value.
        if (f == nullptr) return "";
        *err = f(datadir.c_str(), out.c_str(), verbose);
        return read_file(out, "");
    }
};

// The report's count of 15 data sets has to agree with this list.
const char *const INSTALLED_SETS[] = {
    "Longley", "Mavro", "NoInt1", "NoInt2", "Norris", "NumAcc1", "NumAcc2", "NumAcc3",
    "NumAcc4", "Pontius", "Wampler1", "Wampler2", "Wampler3", "Wampler4", "Wampler5",
};

} // namespace

TEST(NistSuite, InstalledSetsReachTheirExpectedAccuracy)
{
    suite_run s;
    // No separator is added, so the home path must already end in one.
    std::string data = std::string(sikvo_home()) + "data";
    int err = -1;
    std::string basic = s.run(data, 0, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    for (const char *set : INSTALLED_SETS) {
        // The newline and the space tie the match to a whole name at the start of a line.
        EXPECT_NE(basic.find(std::string("\n") + set + " "), std::string::npos) << set;
    }
    EXPECT_EQ(basic.find("BELOW"), std::string::npos) << basic;
    EXPECT_NE(basic.find("15 data sets estimated. All reached their expected accuracy."),
              std::string::npos) << basic;
    EXPECT_EQ(basic.find("LRE  "), std::string::npos);

    // Level 1 adds the LRE lines but not the certified values, which level 2 adds.
    struct {
        int verbose;
        const char *shows;
        const char *not_shown;
    } levels[] = {
        {1, "  SE(B6)                 LRE ", "certified"},
        {2, "certified 1829.15146461355", nullptr},
    };
    for (const auto &l : levels) {
        std::string text = s.run(data, l.verbose, &err);
        EXPECT_EQ(err, 0);
        EXPECT_NE(text.find(l.shows), std::string::npos) << l.verbose << "\n" << text;
        if (l.not_shown != nullptr) {
            // Starts at the first blank line, so the word may appear in the heading above it.
            EXPECT_EQ(text.find(l.not_shown, text.find("\n\n")), std::string::npos) << l.verbose;
        }
    }
}

// A set whose estimate misses its certified value, or a file that is no
// set, is named at the end; a folder without sets is an error.
TEST(NistSuite, MissedOrDamagedSetsAreNamed)
{
    suite_run s;
    std::string nist = s.dir + "/nist";
    g_mkdir(nist.c_str(), 0700);
    struct {
        const char *file, *text;
    } sets[] = {
        {"wrong.txt", "set Wrong\ntype regression\nexpect 9\nconstant 0\npower 1\n"
                      "coef 2.5 0.1\nresidual_sd 1\nrsquared 0.9\ndata y x\n3 4\n4 5\n4 6\n"},
        {"short.txt", "set Short\ntype univariate\nexpect 9\nmean 2\nsd 1\nautocorr -0.5\n"
                      "data y\n1\n3\n2\n"},
        {"broken.txt", "set Broken\ntype regression\ncoef x 1\ndata y x\n1 2\n"},
        {"ragged.txt", "set Ragged\ntype univariate\nmean 1\nsd 1\nautocorr 0\ndata y\n1\n2 3\n"},
    };
    for (const auto &f : sets) {
        g_file_set_contents((nist + "/" + f.file).c_str(), f.text, -1, nullptr);
    }
    int err = -1;
    std::string text = s.run(s.dir, 1, &err);
    // Missed and damaged sets are reported in the text only; the run itself still succeeds.
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_NE(text.find("Wrong      BELOW EXPECTED ACCURACY"), std::string::npos) << text;
    EXPECT_NE(text.find("Short      passed"), std::string::npos) << text;
    EXPECT_NE(text.find("broken.txt: skipped, the file line 3 is not understood"), std::string::npos) << text;
    EXPECT_NE(text.find("ragged.txt: skipped, the file line 8 is not understood"), std::string::npos) << text;
    // Skipped files are listed by file name, the estimated set by its set name, and Short is
    // absent.
    EXPECT_NE(text.find("Below their expected accuracy: broken.txt ragged.txt Wrong"), std::string::npos)
        << text;
    // Emptying the folder lets it be removed, and leaves the last run with no sets to find.
    for (const auto &f : sets) g_remove((nist + "/" + f.file).c_str());
    g_rmdir(nist.c_str());

    text = s.run(s.dir, 0, &err);
    EXPECT_EQ(err, ERR_FILE_OPEN);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("No NIST reference data sets were found in"),
              std::string::npos);
}
