// The commands of the language itself: clear, funcerr, setopt, a bare
// end, graph, print of every kind of object, and which commands drew a
// plot.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "lib_env.h"
#include "script_fixture.h"

namespace {

// The script calls share one dataset, command and print buffer from the base fixture. The tests
// compare output() right after a run, so the text they see is that of the latest script.
struct LangCommand : dataset_script_fixture {
    // A dataset with two series, a saved model and a user function (the
    // seed fixed, so that x has positive values to restrict the sample to).
    void populate()
    {
        ASSERT_EQ(script("nulldata 8\nset seed 11\nseries x = normal()\nseries y = x + normal()\n"
                         "m1 <- ols y 0 x --quiet\n"
                         "function scalar twice(scalar a)\n  return 2 * a\nend function\n"), 0)
            << sikvo_errmsg_get();
        // These counts are preconditions: the checks that an object or function is gone would mean
        // nothing if it had never been made. They also fail when an earlier case left something
        // behind.
        ASSERT_EQ(n_stacked_objects(), 1);
        ASSERT_EQ(n_user_functions(), 1);
    }
    std::string output() { return sikvo_print_get_buffer(prn); }
};

TEST_F(LangCommand, ClearDropsWhatItsOptionsSay)
{
    struct Case {
        const char *line;
        int err;
        bool data, objects, functions;   // what is left afterwards
    };
    // Plain "clear" takes the data and the saved objects but spares functions, and "--dataset"
    // spares the objects as well. "--all" together with a narrower option is contradictory: it is
    // refused before anything is dropped, so all three flags stay true.
    const Case cases[] = {
        {"clear", 0, false, false, true},
        {"clear --dataset", 0, false, true, true},
        {"clear --functions", 0, true, true, false},
        {"clear --all", 0, false, false, false},
        {"clear --all --dataset", ERR_BAD_OPTS, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        populate();
        EXPECT_EQ(script(std::string(c.line) + "\n"), c.err) << sikvo_errmsg_get();
        EXPECT_EQ(d->v > 0, c.data);
        EXPECT_EQ(n_stacked_objects() > 0, c.objects);
        EXPECT_EQ(n_user_functions() > 0, c.functions);
        // The cases leave different remains, and populate insists on exactly one object and one
        // function, so both stores are emptied before the next round.
        sikvo_clear_object_stack();
        sikvo_functions_cleanup();
        sikvo_error_clear();
    }
    // a sub-sampled dataset goes whole, and new data can follow
    populate();
    // The restriction leaves the sample smaller than the full dataset. After the clear, neither
    // the old length nor the restriction may survive into the new data of 3 observations.
    ASSERT_EQ(script("smpl x > 0 --restrict\nclear\nnulldata 3\n"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(d->n, 3);
    EXPECT_FALSE(dataset_is_subsampled(d.get()));
}

// Series that a saved model uses keep their numbers; "delete" of a name
// that is no series deletes the user variable of that name.
TEST_F(LangCommand, RenumberAndDeleteSpareWhatIsInUse)
{
    struct Case { const char *line; int err; const char *shows; };
    // After populate, x is series 1 and y is 2, so z becomes 3 and w becomes 4. Both x and y
    // belong to the saved model: z cannot take number 1 and x cannot give it up. In the third case
    // number 3 is held by z, which no model uses, so w may have it.
    const Case cases[] = {
        {"series z = 1\ndataset renumber z 1\n", ERR_INVALID_ARG, "Target ID 1 is not available"},
        {"series z = 1\ndataset renumber x 3\n", ERR_INVALID_ARG, "Series x cannot be renumbered"},
        {"series z = 1\nseries w = 2\ndataset renumber w 3\n", 0, "Series w now has ID 3"},
        {"scalar s = 1\ndelete s\n", 0, "Deleted s"},
        {"matrix M = I(2)\ndelete M\n", 0, "Deleted M"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        populate();
        EXPECT_EQ(script(c.line), c.err);
        // Success is reported through the printer and a refusal through the error message, so the
        // expected text is looked for in both.
        std::string said = std::string(output()) + sikvo_errmsg_get();
        EXPECT_NE(said.find(c.shows), std::string::npos) << said;
        // Whatever the case did, the series used by the model must still be found under its old
        // number.
        EXPECT_EQ(current_series_index(d.get(), "x"), 1);
        libsikvo_session_cleanup(0);
        sikvo_functions_cleanup();
        sikvo_error_clear();
    }
    EXPECT_FALSE(sikvo_is_user_var("s"));
    EXPECT_FALSE(sikvo_is_user_var("M"));
    ASSERT_EQ(script("clear\n"), 0);
}

TEST_F(LangCommand, FuncerrLeavesTheFunctionWithItsMessage)
{
    // The first funcerr takes a literal and the second a string variable. With a = 5 the loop over
    // 1..3 finds no match and 5 is returned; a = 2 stops on the second pass with "stop at 2"; a =
    // -1 never reaches the loop.
    const char *fn = "function scalar checked(scalar a)\n"
                     "  if a < 0\n    funcerr \"a must not be negative\"\n  endif\n"
                     "  loop i=1..3\n    if i == a\n      string m = sprintf(\"stop at %d\", i)\n"
                     "      funcerr m\n    endif\n  endloop\n  return a\nend function\n";
    ASSERT_EQ(script(fn), 0) << sikvo_errmsg_get();
    struct Case { const char *line; int err; const char *msg; const char *output; };
    const Case cases[] = {
        {"printf \"%g\", checked(5)", 0, "", "5"},
        {"scalar r = checked(-1)", E_GENERIC, "a must not be negative", ""},
        {"scalar r = checked(2)", E_GENERIC, "stop at 2", ""},
        {"catch scalar r = checked(-1)\nprintf \"on\"", 0, "", "on"},
        {"funcerr \"not in a function\"", ERR_PARSE, "only a user function", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(script(std::string(c.line) + "\n"), c.err);
        if (c.err) {
            EXPECT_NE(strstr(sikvo_errmsg_get(), c.msg), nullptr) << sikvo_errmsg_get();
            // The failing case that starts with "f" is the bare funcerr outside a function, whose
            // message gives the script line. The others start with "scalar" and must name the
            // function they failed in.
            EXPECT_NE(strstr(sikvo_errmsg_get(), c.line[0] == 'f' ? "line 1" : "In function checked"), nullptr)
                << sikvo_errmsg_get();
        } else {
            EXPECT_NE(output().find(c.output), std::string::npos) << output();
        }
        sikvo_error_clear();
    }
}

// setopt: the options reach the next run of the named command only, join
// the line's own options, and a value on the line wins over a kept one.
TEST_F(LangCommand, SetoptAppliesToTheNextRunOnly)
{
    ASSERT_EQ(script("nulldata 20\nseries x = normal()\n"), 0);
    // The full summary contains "C.V." and the simple one does not, so its absence shows that
    // --simple was in force.
    auto simple = [](const std::string &out) { return out.find("C.V.") == std::string::npos; };
    ASSERT_EQ(script("setopt summary --simple\nsummary x\n"), 0) << sikvo_errmsg_get();
    EXPECT_TRUE(simple(output()));
    ASSERT_EQ(script("summary x\n"), 0);
    EXPECT_FALSE(simple(output()));
    // A setopt in a branch that is not taken must store nothing, so the summary after it is the
    // full one.
    ASSERT_EQ(script("if 0\n  setopt summary --simple\nendif\nsummary x\n"), 0);
    EXPECT_FALSE(simple(output()));

    // A separate command is used so that its option text can be examined after the run. It hides
    // the fixture's member of the same name, which is why that one is written this->cmd below.
    sikvo_cmd cmd{};
    sikvo_cmd_init(&cmd);
    ASSERT_EQ(script("setopt freq --nbins=3 --normal\n"), 0) << sikvo_errmsg_get();
    ASSERT_EQ(parse_gui_command("freq x --nbins=4", &cmd, d.get()), 0);
    state.cmd = &cmd;
    ASSERT_EQ(sikvo_cmd_exec(&state, d.get()), 0) << sikvo_errmsg_get();
    // The kept options were --nbins=3 and --normal and the line gave --nbins=4. The value on the
    // line replaces the kept 3, and --normal is added after it.
    EXPECT_STREQ(cmd.flagtext, " --nbins=4 --normal");
    // The shared state must point back at the fixture's command before the local one is freed and
    // goes out of scope; later script calls would otherwise use a dead object.
    state.cmd = &this->cmd;
    sikvo_cmd_free(&cmd);

    struct Bad { const char *line; int err; const char *msg; };
    const Bad bad[] = {
        {"setopt", ERR_ARG_COUNT, "a command word is needed"},
        {"setopt frob --quiet", ERR_PARSE, "'frob' is not a command"},
        {"setopt ols", ERR_ARG_COUNT, "no options were given"},
        {"setopt ols --frob", ERR_PARSE, "Invalid option '--frob'"},
        {"setopt ols y 0 x --robust", ERR_PARSE, "only options may follow"},
        {"setopt printf --quiet", ERR_PARSE, "takes no options"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.line);
        EXPECT_EQ(script(std::string(b.line) + "\n"), b.err);
        EXPECT_NE(strstr(sikvo_errmsg_get(), b.msg), nullptr) << sikvo_errmsg_get();
        sikvo_error_clear();
    }
}

TEST_F(LangCommand, EndMustNameAKnownBlock)
{
    struct Case { const char *line; const char *msg; };
    const Case cases[] = {
        {"end", "must name the block it ends"},
        {"end frob", "\"end frob\": there is no such block"},
        {"end function", "without a function"},
        {"end loop", "is written \"endloop\""},
    };
    // Each of these is a parse error, so the messages are what tells the cases apart: a missing
    // name, an unknown name, a function that was never opened, and a loop, which has its own
    // closing word.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(script(std::string(c.line) + "\n"), ERR_PARSE);
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.msg), nullptr) << sikvo_errmsg_get();
        sikvo_error_clear();
    }
}

// graph draws each y series against the last series into the output.
TEST_F(LangCommand, GraphDrawsCharactersAgainstTheLastSeries)
{
    ASSERT_EQ(script("nulldata 5\ngenr index\nseries x = index\nseries y = 10 * x\nseries z = -x\n"), 0);
    ASSERT_EQ(script("graph y z x\n"), 0) << sikvo_errmsg_get();
    const int drawn = cmd.ci;
    std::string out = output();
    // y runs from 10 to 50, z from -5 to -1, both over x from 1 to 5
    for (const char *row : {"\n50 |", "\n10 |*", "\n-1 |*", "\n-5 |"}) {
        EXPECT_NE(out.find(row), std::string::npos) << row << out;
    }
    EXPECT_NE(out.find("\n    1      "), std::string::npos) << out;
    // Two y series with 5 observations each give 10 marks, provided that no mark hides another.
    EXPECT_EQ(std::count(out.begin(), out.end(), '*'), 10);
    EXPECT_EQ(drawn, GRAPH);
    // The drawing is plain text in the output and no plot file is written, so graph does not count
    // as a plotting command.
    EXPECT_EQ(is_plotting_command(&cmd), 0);

    // The last series is the x axis, so a single name leaves nothing to draw against it.
    EXPECT_EQ(script("graph y\n"), ERR_ARG_COUNT);
    EXPECT_EQ(script("graph y nosuch\n"), ERR_UNKNOWN_SERIES);
}

TEST_F(LangCommand, PrintShowsEveryKindOfObject)
{
    ASSERT_EQ(script("nulldata 2\ngenr index\nseries x = index + 0.5\nlist L = x\nlist E = null\n"
                     "strings S = defarray(\"a\", \"b c\")\nmatrices M = defarray(I(1), ones(1,2))\n"
                     "lists LL = defarray(L, E)\nbundle b = _(k=1)\nbundles B = defarray(b)\n"), 0)
        << sikvo_errmsg_get();
    struct Case { const char *line; const char *output; };
    const Case cases[] = {
        {"print S", "Array of strings, length 2\n[1] \"a\"\n[2] \"b c\"\n"},
        {"print LL", "Array of lists, length 2\n[1] x\n[2] (empty)\n"},
        {"print M", "Array of matrices, length 2\n[1]\n"},
        {"print B", "Array of bundles, length 1\n[1]\n"},
        {"print E", "E: (empty)\n"},
        {"print \"tab\\there\"", "tab\there\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(script(std::string(c.line) + "\n"), 0) << sikvo_errmsg_get();
        // Only the start of the output is compared, because the contents of a matrix or bundle
        // follow the "[1]" line. This also requires the buffer to hold nothing from earlier runs.
        EXPECT_EQ(output().compare(0, strlen(c.output), c.output), 0) << output();
    }
    // a series among other objects is printed as a series
    ASSERT_EQ(script("print x S\n"), 0) << sikvo_errmsg_get();
    EXPECT_NE(output().find("2.5"), std::string::npos) << output();
    EXPECT_NE(output().find("[2] \"b c\""), std::string::npos) << output();
    EXPECT_EQ(script("print nosuch\n"), ERR_UNKNOWN_SERIES);
}

// Accessors are computed and printed by their type: a scalar, a matrix or
// series values by observation; without data there are no observations.
TEST_F(LangCommand, PrintComputesAccessors)
{
    // This has to come before nulldata, while there is still no dataset to count.
    ASSERT_EQ(script("print $nobs\n"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(output(), "          $nobs = 0\n");
    // The regression of 1, 4, 9 on 1, 2, 3 has slope 4 and intercept 14/3 - 8 = -3.33333. The
    // fitted values 0.66667, 4.66667 and 8.66667 leave residuals 1/3, -2/3 and 1/3. Their squares
    // sum to 2/3 against a total of 98/3, so R-squared is 1 - 1/49 = 0.979592.
    ASSERT_EQ(script("nulldata 3\ngenr index\nseries y = index^2\nols y 0 index --quiet\n"), 0)
        << sikvo_errmsg_get();
    struct Case { const char *line; std::vector<std::string> parts; };
    const Case cases[] = {
        {"print $nobs $rsq", {"          $nobs = 3\n", "$rsq = 0.979592"}},
        {"print $coeff", {"$coeff (2 x 1)", "-3.33333", "4"}},
        {"print $uhat", {"$uhat\n", " 0.333333\n", " -0.666667\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(script(std::string(c.line) + "\n"), 0) << sikvo_errmsg_get();
        for (const std::string &part : c.parts) EXPECT_NE(output().find(part), std::string::npos) << output();
    }
    EXPECT_NE(script("print $nosuch\n"), 0);
}

// With messages off, making and replacing variables goes unreported.
TEST_F(LangCommand, MessagesOffSilencesNotesOfNewVariables)
{
    // The first assignment to b creates it and the second replaces it, so one script produces both
    // kinds of note.
    ASSERT_EQ(script("nulldata 2\nset messages on\nscalar b = 1\nb = 2\n"), 0) << sikvo_errmsg_get();
    EXPECT_NE(output().find("Generated scalar b"), std::string::npos) << output();
    EXPECT_NE(output().find("Replaced scalar b"), std::string::npos) << output();
    // The switch works from the next line of the same script on. Here a is both made and replaced,
    // so either note would show up if it were still printed.
    ASSERT_EQ(script("set messages off\nscalar a = 1\nseries s = 2\na = 3\n"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(output().find("Generated"), std::string::npos) << output();
    EXPECT_EQ(output().find("Replaced"), std::string::npos) << output();
}

// The plot kind of a command: the command that wrote a plot file, 0 for
// one that failed or drew nothing.
TEST_F(LangCommand, PlottingCommandsReportTheirKind)
{
    ASSERT_EQ(script("nulldata 10\nseries x = normal()\nseries y = normal()\n"), 0);
    struct Case { const char *line; int kind; };
    const Case cases[] = {
        {"gnuplot y x", GNUPLOT},
        {"boxplot y x", BOXPLOT},
        {"summary x", 0},
        {"textplot y x", 0},
        {"gnuplot y nosuch", 0},
    };
    // One command is reused for all cases. The two that draw come first, so a plot kind left over
    // from them would show up as a wrong answer for the later ones.
    sikvo_cmd c{};
    sikvo_cmd_init(&c);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line);
        int err = parse_gui_command(k.line, &c, d.get());
        state.cmd = &c;
        // A line that does not parse is not executed, but its kind is still checked: it must be 0
        // and not that of an earlier plot.
        if (!err) sikvo_cmd_exec(&state, d.get());
        EXPECT_EQ(is_plotting_command(&c), k.kind);
        sikvo_error_clear();
    }
    // As in the setopt test, the state is pointed back at the fixture's command before the local
    // one is freed.
    state.cmd = &cmd;
    sikvo_cmd_free(&c);
    // A null command is accepted and counts as no plot.
    EXPECT_EQ(is_plotting_command(nullptr), 0);
}

} // namespace
