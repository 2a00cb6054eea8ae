// The executor on small scripts: if-blocks, loops, script files, catch,
// printf and the commands that need no other area.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"
#include "temp_home.h"

namespace {

using ExecTest = script_fixture;

// Each script goes through the fixture's run, which hands back the printed text in out. The
// scripts share one library state, so besides the output each case checks that no if-block or loop
// is left open; otherwise the next script would begin inside it.
TEST_F(ExecTest, FlowControlScripts)
{
    struct Case { const char *name; const char *script; const char *output; };
    // In the "break" case the loop prints 0 and 0, stops at the 1 without reaching the last 0, and
    // the line after endloop adds "!", giving "00!". In "continue" the two 1s skip the printf and
    // the two 0s reach it, giving "xx". In "catch" both the unknown command and the printf lacking
    // an argument fail, yet the script goes on and run returns 0.
    const Case cases[] = {
        {"if/elif/else", "if 0\nprintf \"a\"\nelif 1\nprintf \"b\"\nelse\nprintf \"c\"\nendif\n", "b"},
        {"nested false if", "if 0\n  if 1\n    printf \"x\"\n  endif\nelse\n  printf \"y\"\nendif\n", "y"},
        {"count loop", "loop 3\nprintf \".\"\nendloop\n", "..."},
        {"range with $i", "loop i=2..4\nprintf \"$i \"\nendloop\n", "2 3 4 "},
        {"foreach", "loop foreach v alpha beta --quiet\nprintf \"[$v]\"\nendloop\n", "[alpha][beta]"},
        {"nested loops", "loop i=1..2\nloop j=1..2\nprintf \"$i$j \"\nendloop\nendloop\n", "11 12 21 22 "},
        {"break", "loop foreach v 0 0 1 0\nif $v\nbreak\nendif\nprintf \"$v\"\nendloop\nprintf \"!\"\n", "00!"},
        {"continue", "loop foreach v 1 0 1 0\nif $v\ncontinue\nendif\nprintf \"x\"\nendloop\n", "xx"},
        {"loop under false if", "if 0\nloop 3\nprintf \"no\"\nendloop\nendif\nprintf \"ok\"\n", "ok"},
        {"comments", "# a comment\n/* a block\nprintf \"hidden\"\n*/ printf \"shown\" # tail\n", "shown"},
        {"continued line", "printf \"%d-%s\", \\\n  7, \"x\"\n", "7-x"},
        {"printf formats", "printf \"%5.2f|%-3d|%s|%%|%g\\n\", 3.14159, 42, \"s\", 1e-7\n",
         " 3.14|42 |s|%|1e-07\n"},
        // a matrix under a numeric conversion: each element, row by row
        {"printf matrix", "matrix m = {1, 2.5; -3, 4}\nprintf \"[%6.2f]\", m\n",
         "[  1.00  2.50\n -3.00  4.00\n]"},
        {"printf matrix, no width", "matrix m = {1, 2; 3, 4}\nprintf \"%g|%d\\n\", m, {7}\n", "1 2\n3 4\n|7\n"},
        {"printf matrix as text", "matrix m = {1, 2}\nprintf \"%s\", m\n", "1 2\n"},
        {"catch", "catch frobnicate\ncatch printf \"%d\"\nprintf \"after\"\n", "after"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(run(c.script, out), 0) << sikvo_errmsg_get();
        EXPECT_EQ(out, c.output);
        EXPECT_EQ(sikvo_if_state_record(), 0);
        EXPECT_FALSE(sikvo_compiling_loop());
    }
}

TEST_F(ExecTest, ScriptErrorsStopWithTheLine)
{
    struct Case { const char *name; const char *script; int err; const char *msg; const char *output; };
    const Case cases[] = {
        {"unknown command", "printf \"1\"\nfrob x\nprintf \"2\"\n", ERR_PARSE, "line 2", "1"},
        {"error inside a loop", "loop 3\nprintf \"a\"\nprintf \"%d\"\nendloop\n", ERR_ARG_COUNT,
         "line 1", "a"},
        {"unmatched loop", "loop 2\nprintf \"a\"\n", ERR_PARSE, "unmatched loop/endloop", ""},
        {"unmatched if", "if 1\nprintf \"a\"\n", ERR_PARSE, "endif", "a"},
        {"else without if", "else\n", ERR_PARSE, "if", ""},
        {"break outside a loop", "break\n", ERR_PARSE, "outside of a loop", ""},
        {"bad loop", "loop i=1..\nendloop\n", ERR_PARSE, "loop", ""},
        {"shell not allowed", "!echo hi\n", E_GENERIC, "The shell command is not activated", ""},
        {"foreign block", "foreign language=Rx\n  x <- c(1, 2) # kept as written\nend foreign\n", ERR_PARSE,
         "foreign: unknown language 'Rx'", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(run(c.script, out), c.err);
        // Only a fragment of the message is compared, so the wording around it may change.
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.msg), nullptr) << sikvo_errmsg_get();
        EXPECT_EQ(out, c.output);
        // Scripts such as "unmatched if" end with a block still open. Unless the state and the
        // message are cleared, the next case would inherit both.
        sikvo_if_state_clear();
        sikvo_error_clear();
    }
}

TEST_F(ExecTest, CatchRecordsTheError)
{
    std::string out;
    // Starting from zero makes sure that the code read below was recorded by the caught command.
    set_sikvo_errno(0);
    ASSERT_EQ(run("catch printf \"%d %d\", 1\n", out), 0);
    // catch hides the failure from run, which returned 0, but keeps its code: two conversions with
    // one argument give ERR_ARG_COUNT. A caught command that succeeds sets the code back to 0.
    EXPECT_EQ(get_sikvo_errno(), ERR_ARG_COUNT);
    ASSERT_EQ(run("catch printf \"fine\"\n", out), 0);
    EXPECT_EQ(get_sikvo_errno(), 0);
}

TEST_F(ExecTest, IncludesNestAndRecursionIsRefused)
{
    write_script("inner.inp", "printf \"inner \"\n");
    std::string out;
    ASSERT_EQ(run("include inner.inp\nrun inner.inp\nprintf \"outer\"\n", out), 0) << sikvo_errmsg_get();
    EXPECT_EQ(out, "inner inner outer");

    // The third argument gives the running script a name, so that it can refer to itself.
    EXPECT_EQ(run("printf \"x\"\nrun self.inp\n", out, "self.inp"), E_GENERIC);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "Infinite loop detected in script"), nullptr);

    // Here the cycle takes two steps: a.inp includes b.inp, which includes a.inp again. Comparing
    // a script with its direct parent only would miss it.
    write_script("b.inp", "include a.inp\n");
    EXPECT_EQ(run("include b.inp\n", out, "a.inp"), E_GENERIC);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "Infinite loop detected in script"), nullptr);

    EXPECT_EQ(run("run no_such_script.inp\n", out), ERR_FILE_OPEN);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "Error reading 'no_such_script.inp'"), nullptr);

    // a quit leaves only the file it is in
    write_script("quits.inp", "printf \"in \"\nquit\nprintf \"never \"\n");
    write_script("middle.inp", "include quits.inp\nprintf \"middle \"\n");
    // quits.inp prints "in " and stops before "never ", then middle.inp carries on with "middle "
    // and the outer script with "outer".
    ASSERT_EQ(run("run middle.inp\nprintf \"outer\"\n", out), 0) << sikvo_errmsg_get();
    EXPECT_EQ(out, "in middle outer");
}

TEST_F(ExecTest, OutfileRedirectsPrinting)
{
    std::string target = std::string(test_home_dir()) + "/captured.txt";
    std::string out;
    std::string script = "outfile \"" + target + "\"\nprintf \"into file\"\nend outfile\nprintf \"on screen\"\n";
    ASSERT_EQ(run(script, out), 0) << sikvo_errmsg_get();
    EXPECT_EQ(out, "on screen");
    std::ifstream f(target);
    std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "into file");
    // The redirection was closed by the script above, so another "end outfile" has nothing to end.
    EXPECT_EQ(run("end outfile\n", out), ERR_PARSE);
}

TEST_F(ExecTest, EchoAndSetSwitches)
{
    // Echo is a library-wide switch. The script turns it off itself, which the check after the run
    // relies on.
    set_sikvo_echo(1);
    std::string out;
    ASSERT_EQ(run("# note\nprintf \"a\\n\"\nloop 2\nprintf \"b\"\nendloop\nset echo off\nprintf \"c\"\n", out), 0);
    // Commands run at once are echoed after "? ", lines gathered for a loop after "> ", and
    // comments as they stand. The body is not echoed again on each pass, hence the plain "bb".
    // "set echo off" still appears because echo was on when it was read; the printf after it does
    // not.
    EXPECT_EQ(out, "# note\n? printf \"a\\n\"\na\n? loop 2\n> printf \"b\"\n> endloop\nbb? set echo off\nc");
    EXPECT_FALSE(sikvo_echo_on());
    EXPECT_EQ(run("set echo maybe\n", out), ERR_INVALID_ARG);
}

TEST_F(ExecTest, FunctionsAreDefinedAndForgotten)
{
    std::string out;
    ASSERT_EQ(run("function scalar twice (scalar x, matrix m)\n  return 2*x\nend function\n"
                  "function void hello (string who)\n  printf \"hi\"\nend function\n", out), 0)
        << sikvo_errmsg_get();
    EXPECT_NE(get_user_function_by_name("twice"), nullptr);
    EXPECT_EQ(n_user_functions(), 2);

    // the arguments must match the definition
    sikvo_value args[1]{};
    args[0].type = TYPE_SCALAR;
    sikvo_value ret{};
    EXPECT_EQ(sikvo_call_user_function(get_user_function_by_name("twice"), args, 1, nullptr, &ret, prn),
              ERR_ARG_COUNT);

    // The parameter has a type but no name.
    EXPECT_EQ(run("function scalar broken (scalar)\nend function\n", out), ERR_PARSE);
    EXPECT_EQ(run("function void open_end ()\nprintf \"x\"\n", out), ERR_PARSE);
    // open_end never reached its "end function". If the half-read definition stayed open, the
    // lines of the next script would be taken for its body.
    EXPECT_FALSE(sikvo_compiling_function());
    ASSERT_EQ(run("function hello delete\n", out), 0);
    EXPECT_EQ(get_user_function_by_name("hello"), nullptr);
    // Definitions outlive the script that made them, so twice is still there and has to be
    // removed.
    sikvo_functions_cleanup();
    EXPECT_EQ(n_user_functions(), 0);
}

} // namespace
