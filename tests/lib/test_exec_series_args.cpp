// User functions with series arguments: the function works on its own
// copies under the parameter names, and the caller's series and list of
// series are as they were once it returns.
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"

namespace {

// Adds a look at the dataset's series names to the base fixture, so that a test can tell when a
// call has left a parameter copy or a local series behind.
struct SeriesArgsTest : dataset_script_fixture {

    // Starts at 1 because series 0 is the constant; the names come in ID order, which the
    // comparisons rely on.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (int i = 1; i < d->v; i++) out.push_back(d->varname[i]);
        return out;
    }
};

const char *k_data = "nulldata 4\ngenr index\nseries x = index\nseries y = 10*index\n";

TEST_F(SeriesArgsTest, ArgumentsAreLocalCopies)
{
    struct Case {
        const char *what;
        const char *function;   // defines f
        const char *call;       // makes r
        std::vector<double> r;
    };
    // In the first case y is passed to a parameter named x, giving 2*10 + 1 = 21; reading the
    // caller's x instead would give 3. The recursion adds 1 at three levels before k reaches 0, so
    // 1 becomes 4.
    const Case cases[] = {
        {"caller's series under the parameter's name",
         "function series f (series x)\n  return 2*x + 1\nend function\n", "series r = f(y)",
         {21, 41, 61, 81}},
        {"two series", "function series f (series a, series b)\n  return a - b\nend function\n",
         "series r = f(y, x)", {9, 18, 27, 36}},
        {"a scalar for a series", "function series f (series a)\n  return a * index\nend function\n",
         "series r = f(3)", {3, 6, 9, 12}},
        {"changed inside only",
         "function scalar f (series x)\n  x = 0\n  series tmp = x + 1\n  return sum(tmp)\nend function\n",
         "series r = f(x) + x", {5, 6, 7, 8}},
        {"recursion", "function series f (series a, scalar k)\n  if k == 0\n    return a\n  endif\n"
                      "  return f(a + 1, k - 1)\nend function\n",
         "series r = f(x, 3)", {4, 5, 6, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(script(std::string(k_data) + c.function + c.call + "\n"), 0) << sikvo_errmsg_get();
        EXPECT_EQ(series("r"), c.r);
        EXPECT_EQ(series("x"), (std::vector<double>{1, 2, 3, 4}));
        EXPECT_EQ(series("y"), (std::vector<double>{10, 20, 30, 40}));
        EXPECT_EQ(names(), (std::vector<std::string>{"index", "x", "y", "r"}));
        // Each case defines its own f, so the previous definition goes first.
        sikvo_functions_cleanup();
        destroy_user_vars();
    }
}

TEST_F(SeriesArgsTest, FailingBodyLeavesTheCallersSeries)
{
    // The parameter y has the name of a series that was not passed, and the body fails after t was
    // made, so both the copy and t must be removed on the error path.
    EXPECT_NE(script(std::string(k_data) +
                     "function series f (series y)\n  series t = y\n  return nosuch(t)\nend function\n"
                     "series r = f(x)\n"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"index", "x", "y"}));
    EXPECT_EQ(series("y"), (std::vector<double>{10, 20, 30, 40}));
    // Whatever the call hid from the function has to be visible again, even though the body did
    // not reach its end.
    for (int i = 1; i < d->v; i++) EXPECT_FALSE(series_is_hidden(d.get(), i)) << d->varname[i];
}

TEST_F(SeriesArgsTest, WrongKindOfArgumentIsRefused)
{
    EXPECT_NE(script(std::string(k_data) + "matrix m = {1,2}\n"
                     "function series f (series a)\n  return a\nend function\nseries r = f(m)\n"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"index", "x", "y"}));
}

} // namespace
