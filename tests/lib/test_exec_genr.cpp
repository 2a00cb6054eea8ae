// The executor with expressions: conditions, loop indices, while and for
// loops, user functions called from formulas, printf of values.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"
#include "temp_home.h"

namespace {

using ExecGenrTest = script_fixture;

TEST_F(ExecGenrTest, ScriptsWithExpressions)
{
    struct Case { const char *name; const char *script; const char *output; };
    // In "while", k goes 1, 3, 9, 27, 81, 243 and the test k < 100 fails only after the last step.
    // In "break on a condition", 4 * 4 = 16 passes and 5 * 5 = 25 stops the loop before 5 is
    // printed. In "function with a loop", fact(1) loops over 2..1, which makes no pass, so f stays
    // 1. The last case shows that a caught error still prints its message although the run
    // succeeds.
    const Case cases[] = {
        {"index in formulas", "scalar s = 0 --quiet\nloop i=1..10\n s += i\nendloop\nprintf \"%g\", s", "55"},
        {"bounds from scalars", "scalar n = 3 --quiet\nloop i=n-1..n+1\nprintf \"$i\"\nendloop", "234"},
        {"while", "scalar k = 1 --quiet\nloop while k < 100\nk *= 3\nendloop\nprintf \"%d\", k", "243"},
        {"for", "loop for (j=10; j>7; j--)\nprintf \"%d \", j\nendloop", "10 9 8 "},
        {"comparison if", "scalar a = 4 --quiet\nif a > 3 && a < 5\nprintf \"in\"\nelse\nprintf \"out\"\nendif", "in"},
        {"break on a condition", "loop i=1..100\nif i*i > 20\nbreak\nendif\nprintf \"$i\"\nendloop", "1234"},
        {"function", "function scalar hyp (scalar a, scalar b)\n  return sqrt(a^2 + b^2)\nend function\n"
                     "printf \"%g\", hyp(3, 4)", "5"},
        {"function with a loop", "function scalar fact (scalar n)\n  scalar f = 1 --quiet\n"
                                 "  loop i=2..n\n    f *= i\n  endloop\n  return f\nend function\n"
                                 "printf \"%g %g\", fact(5), fact(1)", "120 1"},
        {"recursion", "function scalar fib (scalar n)\n  if n < 2\n    return n\n  endif\n"
                      "  return fib(n-1) + fib(n-2)\nend function\nprintf \"%g\", fib(10)", "55"},
        {"sprintf and eval", "sprintf t, \"%d-%d\", 2*3, 7\nprintf \"%s|\", t\neval 2^10", "6-7|1024\n"},
        {"catch an expression error", "catch scalar z = nosuchthing + 1\nprintf \"ok\"",
         "The symbol 'nosuchthing' is undefined\nok"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(run(c.script, out), 0) << sikvo_errmsg_get();
        EXPECT_EQ(out, c.output);
        // Functions and variables outlive a script, so both are removed to keep one case from
        // seeing the names of another.
        sikvo_functions_cleanup();
        destroy_user_vars();
    }
}

TEST_F(ExecGenrTest, FunctionLevelsAreDropped)
{
    std::string out;
    ASSERT_EQ(run("function scalar inner (scalar x)\n  scalar local = x + 1\n  return local\nend function\n"
                  "scalar r = inner(1)\n", out), 0) << sikvo_errmsg_get();
    // inner's argument and its local variable live on a level of their own, which must vanish on
    // return. Only r = 1 + 1 = 2 remains, at level 0.
    EXPECT_EQ(get_user_var_by_name("local"), nullptr);
    EXPECT_EQ(get_user_var_by_name("x"), nullptr);
    EXPECT_EQ(current_user_var_level(), 0);
    int err = 0;
    EXPECT_DOUBLE_EQ(sikvo_scalar_get_value("r", &err), 2.0);

    // a failing body leaves no level behind either
    EXPECT_NE(run("function scalar bad (scalar x)\n  return nosuch(x)\nend function\nscalar q = bad(1)\n", out), 0);
    // The error leaves the function before its normal return. A level that stayed behind would
    // make later scripts look up their variables in the wrong place.
    EXPECT_EQ(current_user_var_level(), 0);
    // Assigning to x is valid, so the body itself succeeds; the error comes from ending without a
    // return in a function declared to give a scalar.
    EXPECT_EQ(run("function scalar none (scalar x)\n  x = 1\nend function\nscalar q = none(1)\n", out), E_GENERIC);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "no value was returned"), nullptr) << sikvo_errmsg_get();
}

} // namespace
