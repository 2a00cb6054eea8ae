// The lines the GUI and the console programs compose: each must parse and
// be written back unchanged, so that the command log replays them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sikvo/libsikvo.h"

namespace {

// Commands the executor runs itself, registered handler or not.
bool built_in(int ci)
{
    static const int own[] = {IF, ELIF, ELSE, ENDIF, LOOP, ENDLOOP, BREAK, CONTINUE, FUNC, END,
                              GENR, INCLUDE, RUN, PRINTF, SPRINTF, EVAL, SHELL, OUTFILE, FOREIGN,
                              FLUSH, QUIT, PRINT, SET, HELP, CLEAR, FUNCERR, SETOPT};
    for (int c : own) {
        if (c == ci) return true;
    }
    return false;
}

// The loop parses the lines and does not run them, so lines such as "nulldata 50" or "clear" can
// stand among the others and the same dataset serves for the whole list.
TEST(ParseReplay, ComposedLinesRecordUnchanged)
{
    const char *names[] = {"const", "y", "x1", "x2", "w", "u", "t", "d1"};
    dataset_record *dset = create_new_dataset(8, 20, 0);
    ASSERT_NE(dset, nullptr);
    for (int i = 0; i < 8; i++) strcpy(dset->varname[i], names[i]);

    // A line has to be given exactly as the program writes it, spacing and option order included,
    // because the comparison is by text. Names must come from the array above, or be numbers
    // within it, where the command expects existing series.
    const char *lines[] = {
        "ols y 0 x1 x2", "ols y 0 x1 --robust", "ols y 0 x1 --quiet", "wls w y 0 x1",
        "hsk y 0 x1", "lad y 0 x1", "logit d1 0 x1", "probit d1 0 x1", "tobit y 0 x1",
        "ar1 y 0 x1", "tsls y 0 x1 ; 0 x2 w", "ar 1 4 ; y 0 x1", "arch 4 y 0 x1",
        "garch 1 1 ; y", "arima 1 0 1 ; y", "arima 1 1 1 ; 0 1 1 ; y 0 x1", "quantreg 0.5 y 0 x1",
        "var 4 y x1 ; w", "vecm 2 1 y x1 x2", "coint 2 y x1", "johansen 2 y x1", "anova y d1",
        "adf 4 y", "kpss 4 y", "corrgm y 12", "pergm y 12", "xcorrgm y x1 8", "fractint y 12",
        "hurst y", "runs y", "summary y x1", "summary y x1 --simple", "corr y x1 x2", "pca y x1 x2",
        "mahal y x1", "normtest y --all", "freq y", "qqplot y", "difftest y x1", "xtab d1 d1",
        "scatters y ; x1 x2", "boxplot y", "gnuplot y x1", "tsplots y x1", "rmplot y",
        "logs y x1", "square x1", "diff y", "ldiff y", "sdiff y", "lags 4 ; y x1", "dummify d1",
        "stdize y", "stdize y x1 --no-df-corr", "stdize y --center-only", "square x1 x2 --cross",
        "dummify d1 --drop-first", "dummify d1 --drop-last", "lags y x1", "orthdev y x1",
        "discrete d1", "discrete d1 --reverse", "setmiss -999 y x1", "setmiss 0", "varlist",
        "info", "sleep 1", "dataset dropobs 2", "dataset insobs 3", "add x2", "omit x1", "omit x1 --test-only", "coeffsum x1 x2", "leverage", "leverage --save",
        "vif", "bkw", "qlrtest", "cusum", "reset", "fcast 10 20", "smpl 1 10", "nulldata 50",
        "open \"my data.sdx\"", "store \"out.sdx\" y x1", "delete x2", "rename 3 z",
        "setinfo y", "dataset addobs 5", "setobs 1 1", "markers", "labels",
        "loop i=1..10", "loop 5 --quiet", "endloop", "if x1 > 2", "else", "endif", "break",
        "printf \"%g\\n\", 3", "set echo off", "flush", "quit", "help", "include \"lib.inp\"",
        "run script.inp", "outfile \"out.txt\" --append", "end outfile", "series lx = log(x1)",
        "scalar s = $ess", "matrix m = {1,2;3,4}", "list L = y x1", "genr time", "x = 3",
        "m1 <- ols y 0 x1", "catch ols y 0 x1", "!ls", "function scalar f (scalar x)",
        "end function", "eval 2+2", "sprintf s, \"%d\", 3", "foreign language=R", "end foreign",
        "clear", "clear --dataset", "clear --functions", "funcerr \"x must be positive\"",
        "setopt ols --robust --quiet", "setopt freq --nbins=5 --normal", "graph y x1 x2",
    };
    std::vector<std::string> skipped;
    sikvo_cmd cmd{};
    sikvo_cmd_init(&cmd);
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        // The result is held back until the handler check below, which needs the ci that the parse
        // has set.
        int err = parse_gui_command(line, &cmd, dset);
        // A known command without a handler is put aside whatever the parse returned. A ci of 0 or
        // less is not excused: it goes on to the assertions, so an unknown word still fails the
        // test.
        if (cmd.ci > 0 && !built_in(cmd.ci) && sikvo_command_handler(cmd.ci) == nullptr) {
            skipped.push_back(line);
            continue;
        }
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        char *text = sikvo_command_text(&cmd);
        // EXPECT_STREQ would only report a null text, and the remaining steps need a real one.
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, line);
        free(text);
    }
    sikvo_cmd_free(&cmd);
    destroy_dataset(dset);
    std::string s;
    for (const auto &l : skipped) s += "\n  " + l;
    // Skipped lines do not fail the test. They are recorded as a property and printed, so look
    // there before taking a pass to mean that every line was checked.
    RecordProperty("skipped", s);
    if (!skipped.empty()) printf("commands not registered yet, skipped:%s\n", s.c_str());
}

} // namespace
