// $model: the last model as a bundle whose members agree with the model's
// own accessors and stay put when later models are estimated.
#include <cmath>
#include <memory>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"

namespace {

// Runs scripts that store $model in a bundle and then checks it from C++ by reading back the
// scalars those scripts leave behind. Variables survive from one script call to the next within a
// test, so a later call can work on a bundle made earlier. The tests cover agreement with the
// accessors, independence from later estimation and the error raised before any model exists.
struct ModelBundleTest : dataset_script_fixture {

    double scalar(const char *name)
    {
        int err = 0;
        double x = sikvo_scalar_get_value(name, &err);
        EXPECT_EQ(err, 0) << name;
        return x;
    }
};

// The sample limits drop the first two of 20 rows, leaving 20 - 3 + 1 = 18 observations. That is
// where the expected nobs, t1 and t2 below come from.
const char *k_data =
    "nulldata 20\n"
    "genr index\n"
    "series x = index^1.5\n"
    "series z = cos(index)\n"
    "series y = 3 + 0.5*x - z + sin(3*index)\n"
    "smpl 3 20\n";

TEST_F(ModelBundleTest, MembersMatchTheAccessors)
{
    // Differences must be exactly zero, with no tolerance, because both sides should hold the same
    // stored number. Matrices and series are reduced to one scalar by a maximum or sum of absolute
    // differences, which is zero only if every element agrees.
    struct Case {
        const char *expr;
        double want;
    };
    const Case cases[] = {
        {"b.ess - $ess", 0},          {"b.rsq - $rsq", 0},    {"b.sigma - $sigma", 0},
        {"b.lnl - $lnl", 0},          {"b.aic - $aic", 0},    {"b.bic - $bic", 0},
        {"b.hqc - $hqc", 0},          {"b.df - $df", 0},      {"b.nobs", 18},
        {"b.ncoeff", 3},              {"b.t1", 3},            {"b.t2", 20},
        {"b.command == \"ols\"", 1},  {"b.depvar == \"y\"", 1},
        {"max(abs(b.coeff - $coeff))", 0}, {"max(abs(b.stderr - $stderr))", 0},
        {"max(abs(b.vcv - $vcv))", 0}, {"sum(abs(b.uhat - $uhat))", 0},
        {"sum(abs(b.yhat - $yhat))", 0}, {"nelem(b.parnames)", 3},
    };
    // No other model may be estimated after this one, since the accessors in the expressions refer
    // to the latest model.
    std::string text = std::string(k_data) + "ols y 0 x z --quiet\nbundle b = $model\n";
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        // Each expression gets a scalar named after its position, r0, r1 and so on, which the loop
        // after the script looks up again.
        text += "scalar r" + std::to_string(k) + " = " + cases[k].expr + "\n";
    }
    ASSERT_EQ(script(text), 0) << sikvo_errmsg_get();
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        EXPECT_EQ(scalar(("r" + std::to_string(k)).c_str()), cases[k].want) << cases[k].expr;
    }
    ASSERT_EQ(script("strings p = b.parnames\nscalar q = p[3] == \"z\"\n"), 0);
    EXPECT_EQ(scalar("q"), 1);
}

TEST_F(ModelBundleTest, BundleIsACopyThatOutlivesTheModel)
{
    // The second regression drops z, so its sum of squares differs from the first. The bundle must
    // still give the first value and three coefficients.
    ASSERT_EQ(script(std::string(k_data) + "ols y 0 x z --quiet\nbundle b = $model\n"
                     "scalar e1 = $ess\nols y 0 x --quiet\nscalar e2 = $ess\n"
                     "scalar kept = b.ess\nscalar k = b.ncoeff\n"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(scalar("kept"), scalar("e1"));
    EXPECT_NE(scalar("kept"), scalar("e2"));
    EXPECT_EQ(scalar("k"), 3);
    // Emptying the buffer limits the searches below to what the next script prints.
    sikvo_print_reset_buffer(prn);
    ASSERT_EQ(script("print b\nmatrix c = b.coeff\nprint c\n"), 0) << sikvo_errmsg_get();
    std::string out = sikvo_print_get_buffer(prn);
    EXPECT_NE(out.find(" coeff (matrix: 3 x 1)"), std::string::npos) << out;
    EXPECT_NE(out.find(" ncoeff = 3"), std::string::npos) << out;
    EXPECT_NE(out.find("c (3 x 1)"), std::string::npos) << out;
}

TEST_F(ModelBundleTest, NoModelNoBundle)
{
    EXPECT_NE(script("nulldata 5\nbundle b = $model\n"), 0);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("no model"), std::string::npos)
        << sikvo_errmsg_get();
    // The failed assignment must not leave an empty or partial variable behind.
    EXPECT_EQ(get_user_var_by_name("b"), nullptr);
}

} // namespace
