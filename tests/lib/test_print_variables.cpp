// print with the names of variables that are not series: each is printed
// by its kind, in the order given, and an unknown name stops the line.
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"

namespace {

using PrintTest = dataset_script_fixture;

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
        set_sikvo_echo(0);
        int err = script(std::string(c.line) + "\n");
        EXPECT_EQ(err != 0, c.fails != 0) << sikvo_errmsg_get();
        std::string out = sikvo_print_get_buffer(prn);
        EXPECT_EQ(out.substr(0, std::string(c.output).size()), c.output);
        if (!c.fails) {
            EXPECT_EQ(out, c.output);
        }
    }
}

} // namespace
