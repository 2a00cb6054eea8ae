// Restrictions on a VECM's cointegrating vectors and adjustment
// coefficients against urca's blrtest and ablrtest and a likelihood
// maximised in R: the likelihood-ratio test, the restricted vectors, the
// restricted VECM of restrict --full, and the forms of restriction this
// build refuses.
#include <cmath>
#include <regex>
#include <vector>

#include "model_test_util.h"
#include "script_fixture.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

struct VecmRestrict : dataset_script_fixture {
    std::map<std::string, std::vector<double>> r = mt::load_results("models/vecm-restrict-results.txt");

    void SetUp() override
    {
        dataset_script_fixture::SetUp();
        mt::Dset v = mt::load_quarterly("models/vecm.txt");
        d.reset(v.release());
    }
    void TearDown() override
    {
        set_as_last_model(nullptr, 0);
        dataset_script_fixture::TearDown();
    }
    std::string out() { return sikvo_print_get_buffer(prn); }

    // The number printed after the label.
    double printed(const std::string &label)
    {
        const std::string o = out();
        const size_t at = o.find(label);
        return at == std::string::npos ? NAN : std::stod(o.substr(at + label.size()));
    }

    // The rows of a printed table after its title.
    std::vector<double> table(const std::string &title, int rows, int cols)
    {
        std::istringstream in(out().substr(out().find(title) + title.size()));
        std::vector<double> by_row((size_t) rows * cols), by_col;
        for (double &x : by_row) in >> x;
        for (int j = 0; j < cols; j++) {
            for (int i = 0; i < rows; i++) by_col.push_back(by_row[(size_t) (i * cols + j)]);
        }
        return by_col;
    }
};

TEST_F(VecmRestrict, TestsMatchR)
{
    struct Case { const char *key, *vecm, *lines; int n, rank; } cases[] = {
        {"b12", "vecm 2 1 y1 y2 y3", "b[1] + b[2] = 0", 3, 1},
        {"a3", "vecm 2 1 y1 y2 y3", "a[3] = 0", 3, 1},
        {"b12a3", "vecm 2 1 y1 y2 y3", "b[1] + b[2] = 0\na[3] = 0", 3, 1},
        {"r2b3", "vecm 2 2 y1 y2 y3", "b[1,3] = 0\nb[2,3] = 0", 3, 2},
        // restricted constant: the constant out of the relation
        {"rc.b4", "vecm 2 1 y1 y2 y3 --rc", "b[4] = 0", 4, 1},
        // the same as b12, written as two normalisations
        {"b12", "vecm 2 1 y1 y2 y3", "b[1] = 1\nb[2] = -1", 3, 1},
        // rank 2: just-identifying normalisations with a restriction on alpha
        {"r2a3", "vecm 2 2 y1 y2 y3", "b[1,1] = 1\nb[1,2] = 0\nb[2,1] = 0\nb[2,2] = 1\na[1,3] = 0\na[2,3] = 0",
         3, 2},
        // rank 2: restrictions that differ between the vectors
        {"r2gen", "vecm 2 2 y1 y2 y3", "b[1,1] = 1\nb[1,2] = 0\nb[2,1] = 0\nb[2,2] = 1\nb[2,3] = -1", 3, 2},
        // rank 2: restrictions on alpha that differ between its columns
        {"r2adiff", "vecm 2 2 y1 y2 y3", "b[1,1] = 1\nb[1,2] = 0\nb[2,1] = 0\nb[2,2] = 1\na[1,3] = 0\na[2,1] = 0",
         3, 2},
    };
    for (const Case &c : cases) {
        const std::string k = c.key;
        SCOPED_TRACE(k);
        ASSERT_EQ(script(std::string(c.vecm) + " --quiet\nrestrict\n" + c.lines + "\nend restrict\n"), 0)
            << sikvo_errmsg_get() << out();
        const std::vector<double> &lr = r[k + ".lr"];
        mt::expect_rel(printed("2 * (lu - lr) = "), lr[0], 1e-8, k + " LR");
        char df[64];
        snprintf(df, sizeof df, "P(Chi-square(%d) > ", (int) lr[1]);
        EXPECT_NE(out().find(df), std::string::npos) << out();
        // the printed restricted vectors (6 digits); with rank 2 their product
        const std::vector<double> b = table("(beta):", c.n, c.rank), a = table("(alpha):", 3, c.rank);
        if (c.rank == 1) {
            for (size_t i = 0; i < b.size(); i++) EXPECT_NEAR(b[i], r[k + ".beta"][i], 1e-5) << i;
            for (size_t i = 0; i < a.size(); i++) EXPECT_NEAR(a[i], r[k + ".alpha"][i], 1e-5) << i;
        } else {
            for (int i = 0; i < 3; i++) {
                for (int j = 0; j < c.n; j++) {
                    double pij = 0;
                    for (int h = 0; h < c.rank; h++) pij += a[(size_t) (h * 3 + i)] * b[(size_t) (h * c.n + j)];
                    EXPECT_NEAR(pij, r[k + ".pi"][(size_t) (j * 3 + i)], 1e-5) << i << "," << j;
                }
            }
        }
        // the likelihoods printed (8 digits) agree with the statistic
        EXPECT_NEAR(2 * (printed("(lu) = ") - printed("(lr) = ")), lr[0], 1e-4) << k;
    }
}

TEST_F(VecmRestrict, JustIdentifyingRestrictionsChangeNothing)
{
    struct Case { const char *vecm, *lines; } cases[] = {
        {"vecm 2 2 y1 y2 y3", "b[1,1] = 1\nb[1,2] = 0\nb[2,1] = 0\nb[2,2] = 1"},
        // with beta free, one zero in one column of alpha is a rotation
        {"vecm 2 2 y1 y2 y3", "a[1,3] = 0"},
        // a scale for alpha
        {"vecm 2 1 y1 y2 y3", "a[1] = 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        sikvo_print_reset_buffer(prn);
        ASSERT_EQ(script(std::string(c.vecm) + " --quiet\nrestrict\n" + c.lines + "\nend restrict\n"), 0)
            << sikvo_errmsg_get() << out();
        EXPECT_NEAR(printed("2 * (lu - lr) = "), 0, 1e-7);
        EXPECT_NE(out().find("nothing to test"), std::string::npos) << out();
    }
    // the scale shows in the printed alpha
    EXPECT_NEAR(table("(alpha):", 3, 1)[0], 1, 1e-6) << out();
}

TEST_F(VecmRestrict, FullEstimatesTheRestrictedVecm)
{
    ASSERT_EQ(script("vecm 2 1 y1 y2 y3 --quiet\nrestrict --full\nb[1] + b[2] = 0\nb[1] = 1\nend restrict\n"
                     "matrix B = $jbeta\nmatrix A = $jalpha\n"),
              0)
        << sikvo_errmsg_get() << out();
    EXPECT_NE(out().find("VECM system"), std::string::npos) << out();
    mt::expect_vec(get_matrix_by_name("B")->val, r["b12.beta"], 1e-8, "beta");
    mt::expect_vec(get_matrix_by_name("A")->val, r["b12.alpha"], 1e-8, "alpha");
    int type = 0;
    auto *rv = static_cast<VAR_model *>(get_last_model(&type));
    ASSERT_EQ(type, OBJ_VAR);
    EXPECT_EQ(rv->ci, VECM);
    // a scale other than 1 carries over to alpha
    ASSERT_EQ(script("vecm 2 1 y1 y2 y3 --quiet\nrestrict --full --quiet\nb[1] + b[2] = 0\nb[3] = 2\n"
                     "end restrict\nmatrix B2 = $jbeta\nmatrix A2 = $jalpha\n"),
              0)
        << sikvo_errmsg_get();
    const double s = 2 / r["b12.beta"][2];
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(get_matrix_by_name("B2")->val[i], s * r["b12.beta"][(size_t) i], 1e-8);
        EXPECT_NEAR(get_matrix_by_name("A2")->val[i], r["b12.alpha"][(size_t) i] / s, 1e-8);
    }
}

// With alpha restricted, the equations come from generalised least
// squares given beta, checked against the same computation in R.
TEST_F(VecmRestrict, FullWithRestrictedAlpha)
{
    ASSERT_EQ(script("vecm 2 1 y1 y2 y3 --quiet\nrestrict --full --quiet\na[3] = 0\nend restrict\n"), 0)
        << sikvo_errmsg_get() << out();
    int type = 0;
    auto *rv = static_cast<VAR_model *>(get_last_model(&type));
    ASSERT_EQ(type, OBJ_VAR);
    const std::vector<double> &b = r["a3full.coeff"], &se = r["a3full.se"];
    for (int i = 0; i < 3; i++) {
        const MODEL *eq = rv->models[i];
        ASSERT_EQ(eq->ncoeff, 5);
        for (int j = 0; j < 5; j++) {
            EXPECT_NEAR(eq->coeff[j], b[(size_t) (i * 5 + j)], 1e-8 * (1 + std::fabs(b[(size_t) (i * 5 + j)])));
            if (i == 2 && j == 4) continue;   // fixed at zero
            mt::expect_rel(eq->sderr[j], se[(size_t) (i * 5 + j)], 1e-7, "se");
        }
    }
    EXPECT_EQ(rv->models[2]->coeff[4], 0);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(sikvo_matrix_get(rv->jinfo->Alpha, i, 0), r["a3.alpha"][(size_t) i], 1e-8);
}

// Restrictions on alpha that differ between its columns: the equations
// of restrict --full carry the alpha of the test, its zeros exact.
TEST_F(VecmRestrict, FullWithAlphaDifferentByColumn)
{
    ASSERT_EQ(script("vecm 2 2 y1 y2 y3 --quiet\nrestrict --full --quiet\nb[1,1] = 1\nb[1,2] = 0\nb[2,1] = 0\n"
                     "b[2,2] = 1\na[1,3] = 0\na[2,1] = 0\nend restrict\n"),
              0)
        << sikvo_errmsg_get() << out();
    int type = 0;
    auto *rv = static_cast<VAR_model *>(get_last_model(&type));
    ASSERT_EQ(type, OBJ_VAR);
    const std::vector<double> &a = r["r2adiff.alpha"], &b = r["r2adiff.beta"];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 2; j++) {
            EXPECT_NEAR(sikvo_matrix_get(rv->jinfo->Alpha, i, j), a[(size_t) (j * 3 + i)], 1e-7) << i << "," << j;
            EXPECT_NEAR(sikvo_matrix_get(rv->jinfo->Beta, i, j), b[(size_t) (j * 3 + i)], 1e-7) << i << "," << j;
        }
    }
    EXPECT_EQ(sikvo_matrix_get(rv->jinfo->Alpha, 2, 0), 0);
    EXPECT_EQ(sikvo_matrix_get(rv->jinfo->Alpha, 0, 1), 0);
}

TEST_F(VecmRestrict, UnsupportedFormsAndBadLinesAreErrors)
{
    struct Case { const char *vecm, *lines; int err; const char *message; } cases[] = {
        {"vecm 2 2 y1 y2 y3", "b[1,1] + b[2,2] = 0", ERR_INVALID_ARG, "need a normalisation"},
        {"vecm 2 2 y1 y2 y3", "b[1,3] = 0", ERR_INVALID_ARG, "need a normalisation"},
        {"vecm 2 2 y1 y2 y3", "b[1,1] = 1\nb[2,2] = 1", ERR_INVALID_ARG, "do not identify"},
        {"vecm 2 2 y1 y2 y3", "a[1,1] = 0\na[1,2] = 0\na[1,3] = 0", ERR_INVALID_ARG, "fewer than 2"},
        {"vecm 2 1 y1 y2 y3", "b[1] + a[1] = 0", ERR_INVALID_ARG, "not both"},
        {"vecm 2 1 y1 y2 y3", "b[4] = 0", ERR_INVALID_ARG, "no such element"},
        {"vecm 2 2 y1 y2 y3", "b[3] = 0", ERR_INVALID_ARG, "[vector,element]"},
        {"vecm 2 1 y1 y2 y3", "b[1] = 0\nb[2] = 0\nb[3] = 0", ERR_INVALID_ARG, "fewer than 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(script(std::string(c.vecm) + " --quiet\nrestrict\n" + c.lines + "\nend restrict\n"), c.err);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.message), std::string::npos) << sikvo_errmsg_get();
        sikvo_error_clear();
        script("end restrict\n");
    }
}

} // namespace
