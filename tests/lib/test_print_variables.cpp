// print with the names of variables that are not series: each is printed
// by its kind, in the order given, and an unknown name stops the line.
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"

namespace {

using PrintTest = dataset_script_fixture;

// Runs short scripts through the fixture and compares what they leave in its print buffer with
// literal text, so column widths and blank lines count. Both tests define their variables, turn
// echo off, and then run one print line per table row. The second widens the table to bundles,
// lists and nested arrays.
TEST_F(PrintTest, NamedVariablesByKind)
{
    struct Case {
        const char *line;
        int fails;
        const char *output;
    };
    const Case cases[] = {
        {"print n", 0, "              n = 3\n"},
        {"print n p w", 0, "              n = 3\n              p = 4.5\nhi\n"},
        {"print m", 0, "m (1 x 2)\n\n           1           2\n\n"},
        {"print nosuch", 1, ""},
        {"print n nosuch p", 1, "              n = 3\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(script("scalar n = 3\nscalar p = 4.5\nstring w = \"hi\"\nmatrix m = {1,2}\n"), 0);
        // Echo goes off before the line under test, so that the buffer holds printed values and
        // not the command itself.
        set_sikvo_echo(0);
        int err = script(std::string(c.line) + "\n");
        // Both sides become booleans, so any nonzero error code matches fails = 1.
        EXPECT_EQ(err != 0, c.fails != 0) << sikvo_errmsg_get();
        std::string out = sikvo_print_get_buffer(prn);
        // A failing line is held only to its beginning: "print n nosuch p" must start with n = 3,
        // and whatever follows is left open. The exact comparison below is for lines that succeed.
        EXPECT_EQ(out.substr(0, std::string(c.output).size()), c.output);
        if (!c.fails) {
            EXPECT_EQ(out, c.output);
        }
    }
}

// Every kind of object the language has is printed, the missing value as
// NA, and arrays of each element type under their positions.
TEST_F(PrintTest, EveryKindOfObject)
{
    // The order matters, because later objects are built from earlier ones: M needs m, B needs b,
    // A needs S, and L needs XL, which needs x.
    ASSERT_EQ(script("nulldata 2\n"
                     "scalar na = NA\n"
                     "matrix m = {1,2}\n"
                     "bundle b = _(a=1, s=\"x\")\n"
                     "strings S = defarray(\"a\", \"b\")\n"
                     "matrices M = defarray(m)\n"
                     "bundles B = defarray(b)\n"
                     "series x = 10\n"
                     "list XL = x\n"
                     "lists L = defarray(XL)\n"
                     "arrays A = defarray(S)\n"
                     "strings S0\n"
                     "bundle b0\n"),
              0) << sikvo_errmsg_get();
    struct Case {
        const char *line;
        const char *output;
    };
    const Case cases[] = {
        {"print na", "             na = NA\n"},
        {"print b", "bundle:\n a = 1\n s = \"x\"\n"},
        {"print b0", "bundle: empty\n"},
        {"print S", "Array of strings, length 2\n[1] \"a\"\n[2] \"b\"\n"},
        {"print S0", "Array of strings, length 0\n"},
        {"print M", "Array of matrices, length 1\n[1]\n           1           2\n\n"},
        {"print B", "Array of bundles, length 1\n[1]\nbundle:\n a = 1\n s = \"x\"\n"},
        {"print L", "Array of lists, length 1\n[1] x\n"},
        {"print A", "Array of arrays, length 1\n[1]\nArray of strings, length 2\n[1] \"a\"\n[2] \"b\"\n"},
    };
    set_sikvo_echo(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(script(std::string(c.line) + "\n"), 0) << sikvo_errmsg_get();
        EXPECT_EQ(std::string(sikvo_print_get_buffer(prn)), c.output);
    }
}

} // namespace
