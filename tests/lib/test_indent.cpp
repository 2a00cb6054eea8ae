// Re-indentation of scripts by their block structure.
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"

namespace {

// Passes whole scripts through normalize_tuvik into an in-memory printer and returns the text,
// which the second test compares byte for byte with the expected layout. The first test calls
// adjust_indent directly on single words, checking the level given to the word's own line and the
// level left for the lines after it.
std::string normalized(const char *text, int tabwidth = 4)
{
    int err = 0;
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
    EXPECT_EQ(normalize_tuvik(text, tabwidth, prn), 0);
    char *s = sikvo_print_steal_buffer(prn);
    std::string out = s != nullptr ? s : "";
    free(s);
    sikvo_print_destroy(prn);
    return out;
}

} // namespace

TEST(Indent, BlockWordsSetTheLevels)
{
    struct {
        const char *word;
        int this_level, next_level;
    } cases[] = {
        {"loop", 1, 2}, {"if", 1, 2}, {"function", 1, 2}, {"foreign", 1, 2},
        {"endloop", 0, 0}, {"endif", 0, 0}, {"end", 0, 0},
        {"else", 0, 1}, {"elif", 0, 1}, {"print", 1, 1}, {"#", 1, 1},
    };
    for (auto &c : cases) {
        // Each word is met as if inside one open block, at level 1. So endloop yields 0 and 0,
        // while else steps back to 0 for its own line and returns to 1 for its body.
        int t = 0, n = 1;
        adjust_indent(c.word, &t, &n);
        EXPECT_EQ(t, c.this_level) << c.word;
        EXPECT_EQ(n, c.next_level) << c.word;
    }
}

TEST(Indent, NormalizeReindentsWholeScripts)
{
    // A line continued after a trailing comma gets one extra step, so at width 2 the lone 3 lands
    // behind four spaces. Later lines of a block comment and the body of a foreign block keep
    // their spacing, and a stray endif leaves the level at zero.
    struct {
        const char *in;
        int tabwidth;
        const char *out;
    } cases[] = {
        {"loop i=1..3\nif i>1\nprint i\nelse\n  print 0\n endif\nendloop\n", 4,
         "loop i=1..3\n    if i>1\n        print i\n    else\n        print 0\n    endif\nendloop\n"},
        {"function void f(int a)\n# note\nx = a,\n3\nend function", 2,
         "function void f(int a)\n  # note\n  x = a,\n    3\nend function"},
        {"loop 2\n/* keep\n   as is */\nm <- mle x\n\nend mle\nendloop\n", 4,
         "loop 2\n    /* keep\n   as is */\n    m <- mle x\n\n    end mle\nendloop\n"},
        {"foreign language=R\n  x <- 1\n    y\nend foreign\n", 4,
         "foreign language=R\n  x <- 1\n    y\nend foreign\n"},
        {"endif\nx\n", 4, "endif\nx\n"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(normalized(c.in, c.tabwidth), c.out) << c.in;
    }
}
