// Completion in the script editors and the console: which providers a view
// gets and in which order, what a short word is offered, what choosing a
// skeleton or a function inserts, and when Tab asks for completion.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtksourceview/gtksource.h>

#include "cmdunit_test_util.h"
#include "completion_test_util.h"
#include "completions.h"
#include "gui_test_util.h"
#include "settings.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

TEST(Completion, ProvidersAndTheirOrderByRole)
{
    test_view editor(TUVIK_SCRIPT_EDIT, 1);
    std::vector<std::string> want = {"snippets:5", "commands:4", "functions:3", "series:2",
                                     "words:1"};
    EXPECT_EQ(editor.providers(), want);
    test_view console(CONSOLE, 2);
    want = {"commands:4", "series:3", "functions:2", "words:1"};
    EXPECT_EQ(console.providers(), want);

    // switching off and on again keeps the one set, only stopped meanwhile
    console_completion = 0;
    set_view_completion(console.view, CONSOLE);
    EXPECT_EQ(console.providers(), want);
    EXPECT_EQ(gtk_source_completion_provider_get_activation(console.provider("series")), 0);
    console_completion = 2;
    set_view_completion(console.view, CONSOLE);
    EXPECT_EQ(console.providers(), want);
    EXPECT_EQ(gtk_source_completion_provider_get_activation(console.provider("series")),
              GTK_SOURCE_COMPLETION_ACTIVATION_USER_REQUESTED);

    test_view off(TUVIK_SCRIPT_EDIT, 0);
    EXPECT_TRUE(off.providers().empty());
}

TEST(Completion, ShortWordsAreOfferedByKind)
{
    if (dataset->v < 3) {
        run_tuvik_line("nulldata 10", 0);
        run_tuvik_line("series lox = 1", 0);
        run_tuvik_line("series lvy = 2", 0);
    }
    test_view editor(TUVIK_SCRIPT_EDIT, 2);
    editor.set_text("lo");
    std::vector<std::string> got = offered(editor);
    auto at = [&](const std::vector<std::string> &v, const char *w) {
        return std::find(v.begin(), v.end(), w) - v.begin();
    };
    // in an editor: the skeleton, then functions, then series
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "loop..endloop");
    EXPECT_LT(at(got, "log"), at(got, "lox")) << ::testing::PrintToString(got);
    EXPECT_LT(at(got, "lox"), (long) got.size());
    EXPECT_EQ(at(got, "lvy"), (long) got.size());

    // a single letter gets nothing from the program's own providers
    editor.set_text("l");
    got = offered(editor);
    EXPECT_EQ(std::find(got.begin(), got.end(), "lox"), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), "loop..endloop"), got.end());

    // in the console: no skeletons, and series rank above functions
    test_view console(CONSOLE, 2);
    console.set_text("? lo");
    got = offered(console);
    EXPECT_EQ(at(got, "loop..endloop"), (long) got.size());
    EXPECT_LT(at(got, "lox"), at(got, "log")) << ::testing::PrintToString(got);
    EXPECT_LT(at(got, "log"), (long) got.size());
}

TEST(Completion, ChoosingASkeletonOrAFunctionPlacesTheCursor)
{
    test_view editor(TUVIK_SCRIPT_EDIT, 2);
    editor.set_text("x = 1\nlo");
    EXPECT_TRUE(editor.choose("snippets", "loop..endloop", "loop \n\t\nendloop\n"));
    EXPECT_EQ(editor.text(), "x = 1\nloop \n\t\nendloop\n");
    EXPECT_EQ(editor.cursor(), 6 + 5);

    editor.set_text("y = ab");
    EXPECT_TRUE(editor.choose("functions", "abs", "abs"));
    EXPECT_EQ(editor.text(), "y = abs()");
    EXPECT_EQ(editor.cursor(), 8);

    // a series name is left to the completion's own insertion
    EXPECT_FALSE(editor.choose("series", "lox", "lox"));
}

TEST(Completion, TabAsksOnlyAfterTwoWordCharacters)
{
    struct {
        int role;
        const char *text;
        int cursor;
        int want;
    } cases[] = {
        {TUVIK_SCRIPT_EDIT, "ols", -1, 1},
        {TUVIK_SCRIPT_EDIT, "ols ", -1, 0},
        {TUVIK_SCRIPT_EDIT, "o", -1, 0},
        {TUVIK_SCRIPT_EDIT, "x o", -1, 0},
        {TUVIK_SCRIPT_EDIT, "series x", 2, 1},
        {CONSOLE, "? s", -1, 0},
        {CONSOLE, "? sm", -1, 1},
        {CONSOLE, "? ", -1, 0},
    };
    for (const auto &c : cases) {
        test_view tv(c.role, 2);
        tv.set_text(c.text, c.cursor);
        EXPECT_EQ(maybe_try_completion(tv.view, c.role), c.want) << c.text;
    }
    test_view tv(TUVIK_SCRIPT_EDIT, 2);
    tv.set_text("series");
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(tv.buffer(), &a, &b);
    gtk_text_buffer_select_range(tv.buffer(), &a, &b);
    EXPECT_EQ(maybe_try_completion(tv.view, TUVIK_SCRIPT_EDIT), 0);
}

} // namespace
