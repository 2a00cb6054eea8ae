// The command buffer and the command log: literals and numbers composed into
// lines, the length rule, and how logged lines are laid out.
#include <clocale>
#include <cmath>
#include <string>
#include <gtest/gtest.h>

#include "cmdstack.h"
#include "gui_test_util.h"
#include "dialogs.h"
#include "library.h"
#include "temp_home.h"
#include "textbuf.h"

namespace {

// Drives the command line functions and the command log directly and compares the strings they
// produce, with no console in between. The CommandLine tests look at literals, numbers and the
// shared buffer libline, while the CommandLog tests add commands and read the result back through
// logged(), the session file or the viewer window. Library setup must come before the buffer or
// the log is used, and a static flag keeps it to one run per process however many tests ask for
// it. Buffer, log and recorded flag are process-wide state, so the log tests start from a fixture
// that resets them.
void init_core(void)
{
    static bool done = false;
    if (!done) {
        libsikvo_init();
        library_command_init();
        done = true;
    }
}

// The log after its three header lines.
std::string log_body(void)
{
    std::string s = logged();
    size_t pos = 0;
    // Each pass steps past one newline, so after three passes pos is the start of the fourth line.
    // An empty log gives npos on the first pass, which ends the loop and yields an empty body
    // instead of an out of range substr().
    for (int i = 0; i < 3 && pos != std::string::npos; i++) {
        pos = s.find('\n', pos);
        if (pos != std::string::npos) {
            pos++;
        }
    }
    return pos == std::string::npos ? "" : s.substr(pos);
}

// Gives each log test an empty log and a cleared recorded flag. Without this, lines of an earlier
// test would turn up in log_body(), whose result is compared whole.
class CommandLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_core();
        free_command_stack();
        set_session_log("/nonexistent", 3);
        reset_commands_recorded();
    }
};

} // namespace

// Quotes and backslashes each gain a backslash inside the surrounding quotes, and an empty input
// still yields a pair of quotes. The caller owns the result and frees it with g_free(). A line
// feed or carriage return gives NULL and an error code, as a literal has to stay on one line.
TEST(CommandLine, StringLiteralsEscapeAndRefuseLineEnds)
{
    struct {
        const char *in;
        const char *want;
    } cases[] = {
        {"plain.sdx", "\"plain.sdx\""},
        {"my data/file one.csv", "\"my data/file one.csv\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\data\\x.sdx", "\"C:\\\\data\\\\x.sdx\""},
        {"", "\"\""},
    };
    for (const auto &c : cases) {
        gchar *q = tuvik_string_literal(c.in, nullptr);
        EXPECT_STREQ(q, c.want) << c.in;
        g_free(q);
    }
    for (const char *bad : {"two\nlines", "cr\rhere"}) {
        // Reset for each input, so that the second refusal can't pass on the code left by the
        // first.
        int err = 0;
        EXPECT_EQ(tuvik_string_literal(bad, &err), nullptr);
        EXPECT_EQ(err, ERR_INVALID_ARG);
    }
}

TEST(CommandLine, NumbersRoundTripInAnyLocale)
{
    // a decimal-comma locale must not leak into command lines
    const char *loc = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct {
        double x;
        const char *want;
    } cases[] = {
        {0.1, "0.10000000000000001"}, {1.5, "1.5"}, {-2, "-2"}, {1e-300, "1.0000000000000001e-300"},
        {INFINITY, "inf"}, {-INFINITY, "-inf"}, {NAN, "NA"},
    };
    for (const auto &c : cases) {
        gchar *s = tuvik_number(c.x);
        // Finite values are judged by reading them back with g_ascii_strtod(), which ignores the
        // locale, and must equal the original exactly. Infinities and NaN are judged by their
        // spelling.
        if (std::isfinite(c.x)) {
            EXPECT_EQ(g_ascii_strtod(s, nullptr), c.x) << s;
            EXPECT_EQ(strchr(s, ','), nullptr) << s;
        } else {
            EXPECT_STREQ(s, c.want);
        }
        g_free(s);
    }
    // One third has no exact binary form, so too few printed digits would read back as a
    // neighbouring double.
    gchar *third = tuvik_number(1.0 / 3.0);
    EXPECT_EQ(g_ascii_strtod(third, nullptr), 1.0 / 3.0);
    g_free(third);
    // setlocale() returns NULL and changes nothing if the German locale isn't installed. If it did
    // take effect it holds for the whole process and must be undone for later tests.
    if (loc != nullptr) {
        setlocale(LC_NUMERIC, "C");
    }
}

TEST(CommandLine, LengthLimitRefusesWithoutCutting)
{
    init_core();
    // MAXLINE counts the terminating null byte, so MAXLINE - 1 characters is the longest line that
    // fits.
    std::string fits(MAXLINE - 1, 'x');
    int before = dialogs_n_messages();
    EXPECT_EQ(lib_command_sprintf("%s", fits.c_str()), MAXLINE - 1);
    EXPECT_EQ(strlen(libline), (size_t) MAXLINE - 1);
    EXPECT_EQ(dialogs_n_messages(), before);

    // One character more is refused as a whole: a negative result, an emptied buffer and one
    // message, not a shortened command that could still run.
    std::string over(MAXLINE, 'y');
    EXPECT_LT(lib_command_sprintf("%s", over.c_str()), 0);
    EXPECT_STREQ(libline, "");
    EXPECT_EQ(dialogs_n_messages(), before + 1);
    EXPECT_NE(std::string(dialogs_last_message()).find("131072"), std::string::npos);

    // Appending to a full buffer also drops what was there before, so no half-built command
    // remains.
    lib_command_strcpy(fits.c_str());
    EXPECT_LT(lib_command_strcat("z"), 0);
    EXPECT_STREQ(libline, "");

    lib_command_strcpy("ols y 0");
    EXPECT_EQ(lib_command_strcat(" x"), 0);
    EXPECT_STREQ(libline, "ols y 0 x");
}

TEST_F(CommandLog, LongLinesBreakAtBlanksOutsideQuotes)
{
    // With the blank between them these make 40 + 1 + 34 = 75 characters, which is already long
    // enough to be split.
    std::string a40(40, 'a'), b34(34, 'b');
    std::string noblank(300, 'q');
    // The literal alone is 86 characters. It moves to a continuation line at the blank after print
    // and then stays whole, although it is too wide.
    std::string quoted = "print \"" + std::string(70, 'x') + " inside quotes\" " + std::string(10, 'z');
    std::string trailing = std::string(60, 'c') + " " + std::string(20, 'd') + std::string(30, ' ');
    struct {
        std::string in;
        std::string want;
    } cases[] = {
        {std::string(74, 'k'), std::string(74, 'k') + "\n"},
        {a40 + " " + b34, a40 + " \\\n  " + b34 + "\n"},
        // no blank at all: one long line, never cut inside the token
        {noblank, noblank + "\n"},
        // the blank inside the string is not a break
        {quoted, "print \\\n  \"" + std::string(70, 'x') + " inside quotes\" \\\n  " +
                     std::string(10, 'z') + "\n"},
        // trailing blanks leave no dangling continuation mark
        {trailing, std::string(60, 'c') + " \\\n  " + std::string(20, 'd') + "\n"},
    };
    for (const auto &c : cases) {
        // Empties the log for each case, so that log_body() holds just the line under test.
        free_command_stack();
        ASSERT_EQ(add_command_to_stack(c.in.c_str(), 0), 0);
        EXPECT_EQ(log_body(), c.want) << c.in;
    }
    free_command_stack();
    add_command_to_stack(noblank.c_str(), 1);
    EXPECT_EQ(log_body(), noblank + "\n");
}

// Leaving commands are matched as whole words, so "quitter = 1" is logged while "quit" and "exit"
// are not. The model comment is written when the model context changes: the second modtest gets
// none, but "omit x" gets "# model 3" again because a command without a model came between.
TEST_F(CommandLog, QuitNotLoggedAndModelCommentsOnChange)
{
    struct {
        const char *line;
        int model;
    } seq[] = {
        {"quit", 0},       {"exit\n", 0},    {"quitter = 1", 0}, {"modtest --normality", 3},
        {"modtest --white", 3}, {"series z = 1", 0}, {"omit x", 3},
    };
    // Empty and NULL lines are turned down with 1 and leave no trace in the body compared below.
    EXPECT_EQ(add_command_to_stack("", 0), 1);
    EXPECT_EQ(add_command_to_stack(nullptr, 0), 1);
    for (const auto &c : seq) {
        if (c.model > 0) {
            add_model_command_to_stack(c.line, c.model, 0);
        } else {
            add_command_to_stack(c.line, 0);
        }
    }
    EXPECT_EQ(log_body(), "quitter = 1\n# model 3\nmodtest --normality\nmodtest --white\n"
                          "series z = 1\n# model 3\nomit x\n");
    EXPECT_TRUE(get_commands_recorded());
}

TEST_F(CommandLog, ContentOfEmptyAndModelOnlyLogs)
{
    // The header comes with the first logged command, so an unused log is entirely empty.
    EXPECT_EQ(logged(), "");
    // commands of a model only are still kept for the session
    add_model_command_to_stack("modtest --normality", 1, 0);
    EXPECT_NE(logged().find("modtest --normality"), std::string::npos);
    free_command_stack();
    reset_commands_recorded();
    // This command starts the log, header included, yet doesn't set the recorded flag.
    add_command_to_stack("help ols", 0);
    EXPECT_FALSE(get_commands_recorded());
    std::string s = logged();
    // rfind() with position 0 tests for a prefix: the header has to be the very start of the log.
    EXPECT_EQ(s.rfind("# Log started ", 0), 0u);
    EXPECT_NE(s.find("# Record of session commands.  Please note that this will\n"
                     "# likely require editing if it is to be run as a script.\n"),
              std::string::npos);
}

TEST_F(CommandLog, MovesToSessionAndReopensForAppending)
{
    std::string dir = std::string(test_home_dir()) + "/sess";
    g_mkdir_with_parents(dir.c_str(), 0700);
    add_command_to_stack("series a = 1", 0);
    set_session_log(dir.c_str(), 0);
    std::string path = dir + "/session.inp";
    ASSERT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
    // After the suspension the next command has to reopen session.inp and append to it. The
    // earlier line must survive, with a restart note in the file.
    maybe_suspend_session_log();
    add_command_to_stack("series b = 2", 0);
    gchar *text = nullptr;
    ASSERT_TRUE(g_file_get_contents(path.c_str(), &text, nullptr, nullptr));
    std::string s = text;
    g_free(text);
    EXPECT_NE(s.find("series a = 1\n"), std::string::npos);
    EXPECT_NE(s.find("# Log re-started "), std::string::npos);
    EXPECT_NE(s.find("series b = 2\n"), std::string::npos);
    set_session_log(dir.c_str(), 3);
}

TEST_F(CommandLog, ViewerShowsLogAndFollowsIt)
{
    // The window is opened before the command is added, so the series line can reach it only by
    // the viewer following the log.
    view_command_log(nullptr, nullptr);
    add_command_to_stack("series c = 3", 0);
    GList *tops = gtk_window_list_toplevels();
    GtkWidget *viewer = nullptr;
    for (GList *l = tops; l != nullptr; l = l->next) {
        if (is_command_log_viewer(GTK_WIDGET(l->data))) {
            viewer = GTK_WIDGET(l->data);
        }
    }
    // Frees the list alone; the windows in it still belong to GTK.
    g_list_free(tops);
    ASSERT_NE(viewer, nullptr);
    windata_t *vwin = (windata_t *) g_object_get_data(G_OBJECT(viewer), "vwin");
    ASSERT_NE(vwin, nullptr);
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(tbuf, &a, &b);
    gchar *shown = gtk_text_buffer_get_text(tbuf, &a, &b, FALSE);
    std::string s = shown;
    g_free(shown);
    EXPECT_NE(s.find("# Record of session commands."), std::string::npos);
    EXPECT_NE(s.find("series c = 3\n"), std::string::npos);
    gtk_widget_destroy(viewer);
    EXPECT_FALSE(is_command_log_viewer(viewer));
}

// Lines recorded while the log window is open each come on a line of
// their own, however the line before them ended.
TEST_F(CommandLog, LinesRecordedWhileTheViewerIsOpenStayApart)
{
    // Logged before the window opens, so the join between the initial text and the first followed
    // line is tested too.
    add_command_to_stack("series a = 1", 0);
    view_command_log(nullptr, nullptr);
    GtkWidget *viewer = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        if (is_command_log_viewer(GTK_WIDGET(l->data))) viewer = GTK_WIDGET(l->data);
    }
    g_list_free(tops);
    ASSERT_NE(viewer, nullptr);
    // Just the middle line brings its own newline. The expected text has exactly one line end
    // after each, so neither a missing nor a doubled one passes.
    const char *lines[] = {"series b = 2", "series c = 3\n", "ols b 0 c"};
    for (const char *line : lines) add_command_to_stack(line, 0);
    windata_t *vwin = (windata_t *) g_object_get_data(G_OBJECT(viewer), "vwin");
    gchar *text = textview_get_text(vwin->text);
    std::string s = text != nullptr ? text : "";
    g_free(text);
    EXPECT_NE(s.find("\nseries a = 1\nseries b = 2\nseries c = 3\nols b 0 c\n"), std::string::npos)
        << s;
    int err = 0;
    char *log = get_logfile_content(&err);
    ASSERT_NE(log, nullptr);
    // Searching for the whole log as one string requires the window to hold it unbroken, header
    // included.
    EXPECT_NE(s.find(log), std::string::npos) << "the window shows the log as written:\n" << log;
    free(log);
    gtk_widget_destroy(viewer);
}
