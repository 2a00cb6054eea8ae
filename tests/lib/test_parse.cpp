// The command parser: words, lists, parameters, options, comments, and the
// canonical text written back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "sikvo/libsikvo.h"

namespace {

// const y x1 x2 w
struct ParseTest : ::testing::Test {
    dataset_record *dset = nullptr;
    // One command is reused for the successive parses of a test, so a parse must also clear what
    // the line before it left behind.
    sikvo_cmd cmd{};

    // Option words with values on a command that has no options of its
    // own; the estimators' and statistics' tables are their areas' own.
    static void SetUpTestSuite()
    {
        // The table is static and so outlives this function, whatever the registration keeps of
        // it.
        static const sikvo_option_word words[] = {
            {OPT_C, "cluster", OPTV_REQUIRED}, {OPT_D, "description", OPTV_REQUIRED},
            {OPT_M, "min", OPTV_REQUIRED}, {OPT_N, "nbins", OPTV_REQUIRED}, {OPT_O, "normal", OPTV_NONE},
            {OPT_R, "robust", OPTV_NONE},
        };
        // The count must match the entries of words; change both together.
        sikvo_register_options(SLEEP, words, 6);
    }

    void SetUp() override
    {
        dset = create_new_dataset(5, 10, 0);
        ASSERT_NE(dset, nullptr);
        const char *names[] = {"const", "y", "x1", "x2", "w"};
        // The position is the series number: const is 0, y 1, x1 2, x2 3 and w 4. That is why "0"
        // in a list reads as const and "summary 2 3" as x1 x2.
        for (int i = 0; i < 5; i++) strcpy(dset->varname[i], names[i]);
        sikvo_cmd_init(&cmd);
    }

    void TearDown() override
    {
        sikvo_cmd_free(&cmd);
        destroy_dataset(dset);
    }

    // Turns cmd.list, whose first element is its length, into text that can be compared. Orders at
    // the head of arima and garch lists are plain numbers and must not be looked up as series.
    std::string list_names()
    {
        std::string s;
        // arima and garch lists start with their orders
        int orders = 0;
        for (int i = 1; (cmd.ci == ARIMA || cmd.ci == GARCH) && cmd.list && i <= cmd.list[0]; i++) {
            // The last separator wins. For "1 1 1 ; 0 1 1 ; y 0 x1" the separators are elements 4
            // and 8, so orders ends as 8 and elements 1 to 7 print as numbers.
            if (cmd.list[i] == LISTSEP) orders = i;
        }
        for (int i = 1; cmd.list && i <= cmd.list[0]; i++) {
            // The separator is tested first, since LISTSEP is not a series number and must not
            // index varname.
            s += (cmd.list[i] == LISTSEP) ? std::string(";")
                 : i < orders             ? std::to_string(cmd.list[i])
                                          : std::string(dset->varname[cmd.list[i]]);
            s += i < cmd.list[0] ? " " : "";
        }
        return s;
    }

    // The text is allocated for the caller, so it is copied to a string and freed; no text at all
    // gives "".
    std::string recorded()
    {
        char *t = sikvo_command_text(&cmd);
        std::string s = t ? t : "";
        free(t);
        return s;
    }
};

// Lets a null parameter match an expected "", so the tables need not tell an absent string from an
// empty one.
const char *str(const char *s) { return s ? s : ""; }

TEST_F(ParseTest, LinesGiveIndexListParamsAndOptions)
{
    struct Case {
        const char *line;
        int ci;
        const char *list, *param, *parm2;
        int order;
        sikvo_opt opt;
    };
    // Leading numbers go to param ("adf 4 y") and trailing ones to parm2 ("corrgm x1 12"), and
    // both set order. For "arima {1 4} 0 {2}" the list holds the highest lags, 4 and 2, while
    // param keeps the braces. GMM terms go to parm2 and leave the list. A "--" within a condition
    // or a printf format is not an option.
    const Case cases[] = {
        {"ols y 0 x1 x2", OLS, "y const x1 x2", "", "", 0, 0},
        {"ols y const x1 --robust --quiet", OLS, "y const x1", "", "", 0, OPT_R | OPT_Q},
        {"tsls y 0 x1 ; 0 x2 w", TSLS, "y const x1 ; const x2 w", "", "", 0, 0},
        {"adf 4 y", ADF, "y", "4", "", 4, 0},
        {"corrgm x1 12", CORRGM, "x1", "", "12", 12, 0},
        {"xcorrgm x1 x2 8", XCORRGM, "x1 x2", "", "8", 8, 0},
        {"var 4 y x1 ; w", VAR, "y x1 ; w", "4", "", 4, 0},
        {"vecm 2 1 y x1 x2", VECM, "y x1 x2", "2", "1", 2, 0},
        {"arima 1 0 1 ; y", ARIMA, "1 0 1 ; y", "1 0 1", "", 0, 0},
        {"arima 1 1 1 ; 0 1 1 ; y 0 x1", ARIMA, "1 1 1 ; 0 1 1 ; y const x1", "1 1 1 ; 0 1 1", "", 0, 0},
        {"arima {1 4} 0 {2} ; y", ARIMA, "4 0 2 ; y", "{1 4} 0 {2}", "", 0, 0},
        {"garch 1 1 ; y", GARCH, "1 1 ; y", "1 1", "", 0, 0},
        {"dpanel 2 ; y x1 x2 ; GMM(x1, 2, 3) GMMlevel(x1,1,1) --system", DPANEL, "y x1 x2", "2",
         "GMM(x1, 2, 3) GMMlevel(x1,1,1)", 0, OPT_L},
        {"dpanel 1 ; y x1 ; x2 gmm(x1,2,4) w", DPANEL, "y x1 ; x2 w", "1", "gmm(x1,2,4)", 0, 0},
        {"lags 4 ; x1 x2", LAGS, "x1 x2", "4", "", 4, 0},
        {"lags x1", LAGS, "x1", "", "", 0, 0},
        {"quantreg 0.5 y 0 x1", QUANTREG, "y const x1", "0.5", "", 0, 0},
        {"fcast 1990 2000", FCAST, "", "1990", "2000", 0, 0},
        {"smpl 1950 1960", SMPL, "", "1950", "1960", 0, 0},
        {"nulldata 50", NULLDATA, "", "50", "", 50, 0},
        {"johansen 2 y x1", COINT2, "y x1", "2", "", 2, 0},
        {"summary 2 3 --simple", SUMMARY, "x1 x2", "", "", 0, OPT_S},
        {"open \"my data.csv\"", OPEN, "", "my data.csv", "", 0, 0},
        {"if x > 1 && y--", IF, "", "x > 1 && y--", "", 0, 0},
        {"loop i=1..10 --quiet", LOOP, "", "i=1..10", "", 0, OPT_Q},
        {"printf \"%d -- %s\\n\", 3, \"a\"", PRINTF, "", "\"%d -- %s\\n\", 3, \"a\"", "", 0, 0},
        {"dataset addobs 5", DATASET, "", "addobs", "5", 0, 0},
        {"endloop", ENDLOOP, "", "", "", 0, 0},
        {"end function", END, "", "function", "", 0, 0},
        {"!ls -l", SHELL, "", "ls -l", "", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Fatal, because the fields compared below mean nothing after a failed parse.
        ASSERT_EQ(parse_gui_command(c.line, &cmd, dset), 0) << sikvo_errmsg_get();
        EXPECT_EQ(cmd.ci, c.ci);
        EXPECT_EQ(list_names(), c.list);
        EXPECT_STREQ(str(cmd.param), c.param);
        EXPECT_STREQ(str(cmd.parm2), c.parm2);
        EXPECT_EQ(cmd.order, c.order);
        EXPECT_EQ(cmd.opt, c.opt);
    }
}

TEST_F(ParseTest, GenerationLinesKeepTheFormula)
{
    struct Case { const char *line; const char *word; int gtype; const char *vstart; };
    // A word that is also a command, as in "var = 3", makes an assignment when "=" follows.
    // "--quiet" is taken off the formula of the scalar, but "--z" stays in "x = y --z", where it
    // is arithmetic.
    const Case cases[] = {
        {"x = 3", "", TYPE_UNDECLARED, "x = 3"},
        {"series lx = log(x1)", "series", TYPE_SERIES, "lx = log(x1)"},
        {"scalar s = 2 --quiet", "scalar", TYPE_SCALAR, "s = 2"},
        {"x = y --z", "", TYPE_UNDECLARED, "x = y --z"},
        {"genr time", "genr", TYPE_UNDECLARED, "time"},
        {"n += 1", "", TYPE_UNDECLARED, "n += 1"},
        {"i++", "", TYPE_UNDECLARED, "i++"},
        {"m[1,2] = 4", "", TYPE_UNDECLARED, "m[1,2] = 4"},
        {"var = 3", "", TYPE_UNDECLARED, "var = 3"},
        {"myfunc(3, y)", "", TYPE_UNDECLARED, "myfunc(3, y)"},
        {"list xl = x1 x2", "list", TYPE_LIST, "xl = x1 x2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(parse_gui_command(c.line, &cmd, dset), 0) << sikvo_errmsg_get();
        EXPECT_EQ(cmd.ci, GENR);
        EXPECT_STREQ(cmd.word, c.word);
        EXPECT_EQ(cmd.gtype, c.gtype);
        EXPECT_STREQ(str(cmd.vstart), c.vstart);
        // The text written back includes the type word and the option, which vstart leaves out.
        EXPECT_EQ(recorded(), c.line);
    }
}

TEST_F(ParseTest, SaveNameCatchAndComments)
{
    ASSERT_EQ(parse_gui_command("m1 <- ols y 0 x1", &cmd, dset), 0);
    // The name is kept without its arrow, and below without its quotes, while the text written
    // back has the whole line.
    EXPECT_STREQ(cmd.savename, "m1");
    EXPECT_EQ(cmd.ci, OLS);
    EXPECT_EQ(recorded(), "m1 <- ols y 0 x1");

    ASSERT_EQ(parse_gui_command("\"My model\" <- ols y 0", &cmd, dset), 0);
    EXPECT_STREQ(cmd.savename, "My model");

    ASSERT_EQ(parse_gui_command("catch ols y 0 x1", &cmd, dset), 0);
    // The prefix sets a flag and leaves ci as the command behind it.
    EXPECT_TRUE(cmd.flags & CMD_CATCH);
    EXPECT_EQ(recorded(), "catch ols y 0 x1");

    ASSERT_EQ(parse_gui_command("ols y 0 x1 # the first model", &cmd, dset), 0);
    EXPECT_EQ(list_names(), "y const x1");
    ASSERT_EQ(parse_gui_command("# only a comment", &cmd, dset), 0);
    // A line with nothing to run parses without error but with a negative ci, so a caller has to
    // look at ci as well as at the return code.
    EXPECT_LT(cmd.ci, 0);
    ASSERT_EQ(parse_gui_command("ols y /* inline */ 0 x2", &cmd, dset), 0);
    EXPECT_EQ(list_names(), "y const x2");
}

TEST_F(ParseTest, BlockCommentsSpanLines)
{
    // The state is shared by the whole loop because it remembers, from one line to the next, that
    // a comment is still open.
    exec_state s{};
    char line[MAXLINE];
    // The state is tied to this buffer, so each text is copied into it before the parse.
    sikvo_exec_state_init(&s, 0, line, &cmd, nullptr, nullptr);
    const struct { const char *text; bool runs; } lines[] = {
        {"/* start of a comment", false},
        {"ols y 0 x1 still inside", false},
        {"end of it */ ols y 0 x2", true},
        {"ols y 0 w", true},
    };
    for (const auto &l : lines) {
        SCOPED_TRACE(l.text);
        strcpy(line, l.text);
        ASSERT_EQ(parse_command_line(&s, dset, nullptr), 0);
        // Lines inside the comment return 0 as well; a positive ci is what marks a line to be run.
        // On the third line the command starts after the closing mark.
        EXPECT_EQ(cmd.ci > 0, l.runs);
    }
    EXPECT_EQ(list_names(), "y const w");
    sikvo_exec_state_destroy(&s);
}

TEST_F(ParseTest, OptionValuesAreReadAndWrittenBack)
{
    ASSERT_EQ(parse_gui_command("sleep x1 --cluster=w", &cmd, dset), 0);
    // The option bit says that the option was given; its value is stored apart and is looked up by
    // command and option.
    EXPECT_EQ(cmd.opt, OPT_C);
    EXPECT_STREQ(get_optval_string(SLEEP, OPT_C), "w");
    EXPECT_EQ(recorded(), "sleep x1 --cluster=w");

    ASSERT_EQ(parse_gui_command("sleep x1 --description=\"Real \\\"GDP\\\" index\"", &cmd, dset), 0);
    // The stored value has lost its outer quotes and backslashes, and writing the line back must
    // put both in again.
    EXPECT_STREQ(get_optval_string(SLEEP, OPT_D), "Real \"GDP\" index");
    EXPECT_EQ(recorded(), "sleep x1 --description=\"Real \\\"GDP\\\" index\"");

    ASSERT_EQ(parse_gui_command("sleep --min=0.5 --nbins=7", &cmd, dset), 0);
    int err = 0;
    EXPECT_DOUBLE_EQ(get_optval_double(SLEEP, OPT_M, &err), 0.5);
    EXPECT_EQ(get_optval_int(SLEEP, OPT_N, &err), 7);
    EXPECT_EQ(err, 0);

    // values attached by a caller are consumed once the command has run
    set_optval_int(SLEEP, OPT_N, 9);
    // The text starts with a space so that it can be appended to a command, and an option without
    // a value prints as its bare name.
    EXPECT_STREQ(print_flags(OPT_N | OPT_O, SLEEP), " --nbins=9 --normal");
    clear_option_params(SLEEP);
    EXPECT_EQ(get_optval_string(SLEEP, OPT_N), nullptr);
    // With the value cleared, the reader has to report an error through err, as the number alone
    // could not show that nothing was there.
    get_optval_int(SLEEP, OPT_N, &err);
    EXPECT_NE(err, 0);
    push_option_param(SLEEP, OPT_M, "1.5");
    // The error pointer may be null when the caller does not need the reason.
    EXPECT_DOUBLE_EQ(get_optval_double(SLEEP, OPT_M, nullptr), 1.5);
    clear_option_params(SLEEP);
}

TEST_F(ParseTest, ErrorsNameTheOffendingWord)
{
    struct Case { const char *line; int err; const char *word; };
    // The sleep lines break the registered table both ways: "cluster" requires a value and
    // "robust" takes none. 17 is refused because the dataset has series 0 to 4.
    const Case cases[] = {
        {"frobnicate y x1", ERR_PARSE, "frobnicate"},
        {"ols y 0 x9", ERR_UNKNOWN_SERIES, "x9"},
        {"ols y 0 x1 --nonsense", ERR_PARSE, "--nonsense"},
        {"sleep --cluster", ERR_PARSE, "--cluster"},
        {"sleep --robust=1", ERR_PARSE, "--robust"},
        {"ols y 0 17", ERR_UNKNOWN_SERIES, "17"},
        {"quit now", ERR_PARSE, "now"},
        {"nulldata lots", ERR_PARSE, "lots"},
        {"dpanel 2 ; y GMM(x1,2,3)", ERR_PARSE, "GMM(x1,2,3)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parse_gui_command(c.line, &cmd, dset), c.err);
        // The message must contain the word itself, so that the user can see which part of the
        // line failed.
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.word), nullptr) << sikvo_errmsg_get();
        ASSERT_NE(get_parser_errline(), nullptr);
    }
}

TEST_F(ParseTest, RecordedLinesParseToTheSameCommand)
{
    // each line as the program writes it back
    const char *lines[] = {
        "ols y 0 x1 x2 --robust",
        "tsls y 0 x1 ; 0 x2 w",
        "adf 4 y",
        "corrgm x1 12",
        "var 4 y x1 ; w",
        "vecm 2 1 y x1 x2",
        "arima 1 1 1 ; 0 1 1 ; y 0 x1",
        "dpanel 2 ; y x1 x2 ; GMM(x1, 2, 3) --two-step",
        "dpanel 1 ; y x1 ; x2 GMM(x1,2,3)",
        "lags 4 ; x1 x2",
        "summary y x1 --simple --by=w",
        "open \"my data.csv\"",
        "smpl 1950 1960",
        "fcast 1990 2000",
        "nulldata 50",
        "johansen 2 y x1",
        "loop i=1..10 --quiet",
        "printf \"%g\\n\", x",
        "quantreg 0.5 y 0 x1",
        "store \"out.sdx\" y x1",
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        ASSERT_EQ(parse_gui_command(line, &cmd, dset), 0) << sikvo_errmsg_get();
        // Copied out before the second parse, so both the comparison and the reparse use the same
        // text.
        std::string once = recorded();
        EXPECT_EQ(once, line);
        // A second command keeps the first result intact for comparing index, options and list.
        sikvo_cmd again{};
        sikvo_cmd_init(&again);
        ASSERT_EQ(parse_gui_command(once.c_str(), &again, dset), 0);
        EXPECT_EQ(again.ci, cmd.ci);
        EXPECT_EQ(again.opt, cmd.opt);
        EXPECT_EQ(sikvo_list_cmp(again.list, cmd.list), 0);
        sikvo_cmd_free(&again);
    }
}

TEST(LineTools, TopNTailJoinsAndLimits)
{
    char buf[64];
    int err = 0;
    strcpy(buf, "  ols y x \\\n");
    // A nonzero return means that the line continues. The backslash and line end go, but the space
    // before the backslash stays, so the next part can be joined without running two words
    // together.
    EXPECT_NE(top_n_tail(buf, sizeof buf, &err), 0);
    EXPECT_STREQ(buf, "ols y x ");
    strcpy(buf, "\tquit  \r\n");
    EXPECT_EQ(top_n_tail(buf, sizeof buf, &err), 0);
    EXPECT_STREQ(buf, "quit");
    EXPECT_EQ(err, 0);
    std::string longline(20, 'x');
    strcpy(buf, longline.c_str());
    // The text has 20 characters against a limit of 8. The error comes through err, since the
    // return value reports continuation.
    top_n_tail(buf, 8, &err);
    EXPECT_EQ(err, ERR_LINE_TOO_LONG);

    const char *text = "first\nsecond line\n\nlast";
    char line[32];
    // Reading starts with bufgets_init and ends with bufgets_finalize, both on the same text as
    // bufgets, which takes up where it stopped. Lines keep their newline, so an empty line arrives
    // as "\n" and the last one has none.
    bufgets_init(text);
    std::string got;
    while (bufgets(line, sizeof line, text)) got += std::string("[") + line + "]";
    bufgets_finalize(text);
    EXPECT_EQ(got, "[first\n][second line\n][\n][last]");
}

} // namespace
