// Package help written in Markdown, as the help mark-up the text windows
// render.
#include <string>
#include <gtest/gtest.h>

#include "sikvo/base.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

namespace {

// Converts Markdown through md_to_sikvo into a buffer printer and returns the text, passing the
// error code out only when the caller asks for it. Both tests walk a table of inputs and demand
// the exact output together with a zero error code: the first covers well-formed constructs, the
// second input that is malformed or looks like mark-up.
std::string converted(const char *md, int *err_out = nullptr)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    int err = md_to_sikvo(md, prn);
    if (err_out != nullptr) *err_out = err;
    std::string out = sikvo_print_get_buffer(prn) ? sikvo_print_get_buffer(prn) : "";
    sikvo_print_destroy(prn);
    return out;
}

// The UTF-8 bytes of U+200B, the zero-width space. Placed inside a would-be marker it breaks the
// sequence without showing on screen.
const char *const ZWSP = "\xE2\x80\x8B";

} // namespace

TEST(Markdown, EachKindOfNodeBecomesHelpMarkup)
{
    // Line ends matter here: a single newline inside a paragraph becomes a space, a heading keeps
    // one blank line only when something follows it, and a nested list item is indented by two
    // spaces.
    struct {
        const char *md;
        std::string want;
    } cases[] = {
        {"# Usage\n\nCall it.\n", "<subhead>Usage</subhead>\n\nCall it.\n"},
        {"Arguments\n---------\n", "<subhead>Arguments</subhead>\n"},
        {"### Details\n", "<@bld=\"Details\">\n"},
        {"An *important* and **strong** `code` word\n",
         "An <@itl=\"important\"> and <@bld=\"strong\"> <@lit=\"code\"> word\n"},
        {"one\ntwo\n", "one two\n"},
        {"- first\n- second\n", "\xE2\x80\xA2 first\n\xE2\x80\xA2 second\n"},
        {"3. three\n4. four\n", "3. three\n4. four\n"},
        {"- outer\n  - inner\n", "\xE2\x80\xA2 outer\n  \xE2\x80\xA2 inner\n"},
        {"```\nseries y = x^2\nols y 0 x\n```\n", "<code>\nseries y = x^2\nols y 0 x\n</code>\n"},
        {"    indented code\n", "<code>\nindented code\n</code>\n"},
        {"See [the guide](https://example.org/g.pdf).\n",
         "See the guide (<@url=\"https://example.org/g.pdf\">).\n"},
        {"<https://example.org>\n", "<@url=\"https://example.org\">\n"},
        {"> quoted\n", "<indent>\nquoted\n\n</indent>\n"},
        {"above\n\n***\n\nbelow\n", "above\n\n" + std::string(40, '-') + "\n\nbelow\n"},
    };
    for (const auto &c : cases) {
        // Starting from -1 means the zero expected below must have come from the conversion.
        int err = -1;
        EXPECT_EQ(converted(c.md, &err), c.want) << c.md;
        EXPECT_EQ(err, 0) << c.md;
    }
}

// What the user wrote is shown as written: nothing in it opens a marker
// of the mark-up, and broken Markdown is text, not a failure.
TEST(Markdown, MalformedOrHostileTextIsShownAsWritten)
{
    // Only a "<" that would open a marker is split, so "2<3" passes unchanged. A quote followed by
    // ">" is split as well, since inside <@itl="..."> it would close the marker early. The lone
    // Latin-1 byte E9 is not valid UTF-8 and comes out as U+FFFD.
    struct {
        const char *md;
        std::string want;
    } cases[] = {
        {"**never closed\n", "**never closed\n"},
        {"```\nfence never closed\n", "<code>\nfence never closed\n</code>\n"},
        {"a <code> tag and <@bld=\"x\"> here\n",
         std::string("a <") + ZWSP + "code> tag and <" + ZWSP + "@bld=\"x\"> here\n"},
        {"x < y and 2<3\n", "x < y and 2<3\n"},
        {"*ends in \">*\n", std::string("<@itl=\"ends in \"") + ZWSP + ">\">\n"},
        {"[link]()\n", "link\n"},
        {"caf\xE9 latin-1\n", "caf\xEF\xBF\xBD latin-1\n"},
        {"", ""},
    };
    for (const auto &c : cases) {
        int err = -1;
        EXPECT_EQ(converted(c.md, &err), c.want) << c.md;
        EXPECT_EQ(err, 0) << c.md;
    }
    int err = 0;
    // Null input is an error, unlike the empty string above, which converts to nothing with code
    // 0.
    converted(nullptr, &err);
    EXPECT_EQ(err, ERR_INVALID_ARG);
}
