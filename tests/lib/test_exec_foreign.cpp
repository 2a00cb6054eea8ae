// Foreign blocks: their lines reach the language's program as written,
// through an argument vector; refusals; real runs of Python and R where
// they are installed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <glib.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"
#include "temp_home.h"

namespace {

// Sets the paths of the outside programs for one test and puts them back.
struct program_paths {
    // fill sets just the paths a test cares about; the zeroed structure leaves the others empty.
    // It is a plain function pointer, so the lambdas passed in cannot capture anything.
    explicit program_paths(void (*fill)(sikvo_paths &))
    {
        sikvo_paths p{};
        fill(p);
        sikvo_set_paths(&p);
    }
    // This installs empty paths, whatever was set before the constructor ran, and it does so even
    // when a failed ASSERT leaves the test early.
    ~program_paths()
    {
        sikvo_paths p{};
        sikvo_set_paths(&p);
    }
};

bool have_program(const char *name)
{
    // GLib returns a newly allocated path, or NULL when the program is not found, and g_free
    // accepts both.
    gchar *p = g_find_program_in_path(name);
    g_free(p);
    return p != nullptr;
}

struct ForeignBlock : dataset_script_fixture {
    std::string out() { return sikvo_print_get_buffer(prn); }
};

TEST_F(ForeignBlock, LinesReachTheProgramAsWrittenWithoutAShell)
{
    // "cat" in place of Python prints the program file it is given
    program_paths paths([](sikvo_paths &p) { g_strlcpy(p.pypath, "cat", MAXLEN); });
    // The body contains a touch of this file, so the file would exist if a shell had ever expanded
    // the text.
    std::string marker = std::string(test_home_dir()) + "/made_by_shell";
    // Each line holds something that the script language would treat specially outside the block:
    // a # comment, a trailing backslash that joins lines, and a block comment. They must all
    // arrive unchanged.
    const std::string body = "x = 1  # a comment, kept\n"
                             "  indented; $(touch " + marker + ") | `echo no` \"q\" \\\n"
                             "/* not a comment here */\n";
    ASSERT_EQ(script("foreign language=Python\n" + body + "end foreign\nprintf \"after\"\n"), 0)
        << sikvo_errmsg_get();
    EXPECT_EQ(out(), body + "after");
    EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(sikvo_compiling_python(nullptr));

    // --quiet keeps the program's output back
    ASSERT_EQ(script("foreign language=python --quiet\nprint(1)\nend foreign\n"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(out(), "");
}

TEST_F(ForeignBlock, RefusalsNameTheirCause)
{
    program_paths paths([](sikvo_paths &p) {
        // The path names R, but the message expected below is about Rscript in the same directory.
        g_strlcpy(p.rbinpath, "/nonexistent/bin/R", MAXLEN);
        g_strlcpy(p.jlpath, "no-such-julia", MAXLEN);
    });
    struct Case { const char *script; const char *message; };
    const Case cases[] = {
        {"foreign language=R\ncat(1)\nend foreign\n", "/nonexistent/bin/Rscript: not found"},
        {"foreign language=julia\nprintln(1)\nend foreign\n", "no-such-julia: not found"},
        {"foreign language=cobol\nend foreign\n", "unknown language 'cobol'"},
        {"foreign\nend foreign\n", "must name its language"},
        {"foreign language=python --send-data\nend foreign\n", "--send-data is available only for R"},
        {"end foreign\n", "no foreign block is open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_NE(script(c.script), 0);
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.message), nullptr) << sikvo_errmsg_get();
        // A refused block must also be closed, or the next script would be swallowed as foreign
        // lines.
        EXPECT_FALSE(sikvo_compiling_python(nullptr));
        sikvo_error_clear();
    }
}

TEST_F(ForeignBlock, PythonRunsAndItsFailureIsAnError)
{
    if (!have_program("python3")) GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(script("foreign language=python\nprint(sum(range(5)))\nend foreign\n"), 0)
        << sikvo_errmsg_get();
    // range(5) runs from 0 to 4, so the sum is 10.
    EXPECT_EQ(out(), "10\n");
    // SystemExit with a string writes it to standard error and ends with status 1. Finding the
    // text in the output shows that this stream is captured too, and that the output is kept when
    // the program fails.
    EXPECT_NE(script("foreign language=python\nraise SystemExit('gave up')\nend foreign\n"), 0);
    EXPECT_NE(out().find("gave up"), std::string::npos) << out();
    EXPECT_NE(strstr(sikvo_errmsg_get(), "ended with an error"), nullptr) << sikvo_errmsg_get();
}

TEST_F(ForeignBlock, RGetsTheDataWhenAsked)
{
    if (!have_program("Rscript")) GTEST_SKIP() << "R is not installed";
    // Five rows of x = 2 sum to 10, and R's cat puts a blank before the newline argument, which
    // gives "5 10 " and a line end.
    ASSERT_EQ(script("nulldata 5\nseries x = 2\n"
                     "foreign language=R --send-data\ncat(nrow(sikvo_data), sum(sikvo_data$x), \"\\n\")\n"
                     "end foreign\n"), 0) << sikvo_errmsg_get() << out();
    // Text that R prints beforehand is skipped. If "5 10" is missing, substr throws and the test
    // fails.
    EXPECT_EQ(out().substr(out().find("5 10")), "5 10 \n");
}

} // namespace
