// Temporal disaggregation against reference values computed independently
// in R from the GLS and Denton formulas (scripts/make-tdisagg-fixtures.R):
// annual sums of a quarterly series, held as repeated values in a
// quarterly dataset as the GUI's tdisagg lines use them.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "lib_env.h"
#include "sikvo/libsikvo.h"

namespace {

// Reads the named CSV file under genr/ into columns keyed by header name, with the quotes cut off
// and NA turned into NAN. Values are appended in row order, so an index into a column is the row
// number. If the file can't be opened the map is empty.
std::map<std::string, std::vector<double>> read_csv(const std::string &file)
{
    const char *dir = getenv("SIKVO_TEST_FIXTURES");
    std::ifstream in(std::string(dir ? dir : "tests/fixtures") + "/genr/" + file);
    std::map<std::string, std::vector<double>> cols;
    std::vector<std::string> names;
    std::string line, cell;
    std::getline(in, line);
    std::stringstream head(line);
    while (std::getline(head, cell, ',')) names.push_back(cell.substr(1, cell.size() - 2));
    while (std::getline(in, line)) {
        std::stringstream row(line);
        for (size_t i = 0; std::getline(row, cell, ','); i++) {
            cols[names[i]].push_back(cell == "NA" ? NAN : strtod(cell.c_str(), nullptr));
        }
    }
    return cols;
}

const int T = 66;   // 16 years and two quarters more
// Complete years: 4 * 16 = 64, which leaves observations 64 and 65 in a year without a full set of
// quarters.
const int N = 16;

struct Tdisagg : ::testing::Test {
    std::map<std::string, std::vector<double>> ref = read_csv("tdisagg.csv");
    dataset_record *d = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(ref["x"].size(), (size_t) T) << "fixture missing";
        d = create_new_dataset(5, T, 0);
        const char *names[] = {"x", "yrep", "ylast", "xq"};
        std::vector<double> xq = ref["x"];
        // xq is a copy of x that ends with the last complete year. Expressions using x can
        // extrapolate over the final two quarters; those using xq have no covariate there.
        xq[T - 2] = xq[T - 1] = NAN;
        // Must stay in the same order as names: entry i fills series i + 1, so yrep is Z[2], which
        // a later test overwrites by number.
        std::vector<double> cols[] = {ref["x"], ref["yrep"], ref["ylast"], xq};
        for (int i = 0; i < 4; i++) {
            strcpy(d->varname[i + 1], names[i]);
            for (int t = 0; t < T; t++) d->Z[i + 1][t] = cols[i][t];
        }
        d->structure = TIME_SERIES;
        d->pd = 4;
        d->sd0 = 2000.1;
    }
    void TearDown() override { destroy_dataset(d); }

    // Evaluates expr and copies the result into a vector before freeing the buffer. A null result
    // becomes an empty vector, so callers check the size before indexing. It uses EXPECT because
    // the ASSERT macros can't be used in a function that returns a value.
    std::vector<double> series(const std::string &expr)
    {
        int err = 0;
        double *s = generate_series(expr.c_str(), d, nullptr, &err);
        EXPECT_EQ(err, 0) << expr << ": " << sikvo_errmsg_get();
        std::vector<double> out(s ? s : nullptr, s ? s + d->n : nullptr);
        free(s);
        return out;
    }
};

// The tolerance grows with the expected value: tol 1e-6 allows about 1e-6 near zero and 1e-3 at
// 999. The size check comes first because got is indexed by the length of want.
void expect_close(const std::vector<double> &got, const std::vector<double> &want, double tol, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t t = 0; t < want.size(); t++) {
        if (std::isnan(want[t])) {
            EXPECT_TRUE(std::isnan(got[t])) << what << " at " << t;
        } else {
            EXPECT_NEAR(got[t], want[t], tol * (1 + std::fabs(want[t]))) << what << " at " << t;
        }
    }
}

TEST_F(Tdisagg, MatchesReferenceComputations)
{
    struct {
        const char *expr, *col;
    } cases[] = {
        {"tdisagg(yrep, x, 4, _(method=\"chow-lin\", rho=0.5))", "cl_fixed"},
        {"tdisagg(yrep, x, 4)", "cl_ml"},   // rho by ML; the last two quarters extrapolated
        {"tdisagg(yrep, x, 4, _(method=\"fernandez\", det=1))", "fern"},
        {"tdisagg(yrep/4, null, 4, _(aggtype=\"avg\", method=\"fernandez\", det=2))", "fern_trend"},
        {"tdisagg(yrep, xq, 4, _(aggtype=\"sum\", method=\"denton-afd\"))", "dafd"},
        {"tdisagg(yrep, xq, 4, _(method=\"denton-pfd\"))", "dpfd"},
        {"tdisagg(yrep, null, 4, _(method=\"denton-pfd\"))", "dconst"},
        {"tdisagg(ylast, xq, 4, _(aggtype=\"last\", method=\"denton-afd\"))", "dlast"},
    };
    for (const auto &c : cases) expect_close(series(c.expr), ref[c.col], 1e-6, c.expr);
}

// The disaggregated series aggregates back to the low-frequency values.
TEST_F(Tdisagg, AggregatesBackToTheLowFrequencyValues)
{
    const char *methods[] = {"chow-lin", "fernandez", "denton-pfd", "denton-afd"};
    const char *aggs[] = {"sum", "avg", "first", "last"};
    for (const char *m : methods) {
        for (const char *agg : aggs) {
            std::string e = std::string("tdisagg(yrep, xq, 4, _(aggtype=\"") + agg + "\", method=\"" + m + "\"))";
            std::vector<double> x = series(e);
            ASSERT_EQ(x.size(), (size_t) T) << e;
            for (int j = 0; j < N; j++) {
                double sum = 0;
                // Year j covers observations 4j to 4j + 3: for j = 2 the sum runs over 8 to 11,
                // "first" is x[8] and "last" is x[11].
                for (int k = 0; k < 4; k++) sum += x[4 * j + k];
                double got = !strcmp(agg, "sum") ? sum : !strcmp(agg, "avg") ? sum / 4
                           : !strcmp(agg, "first") ? x[4 * j] : x[4 * j + 3];
                EXPECT_NEAR(got, ref["yrep"][4 * j], 1e-8 * ref["yrep"][4 * j]) << e << " year " << j;
            }
            EXPECT_TRUE(std::isnan(x[T - 2]) && std::isnan(x[T - 1])) << e;
        }
    }
}

// The GUI's line, run as a generation of undeclared type into a new series.
TEST_F(Tdisagg, GuiLineCreatesTheSeries)
{
    const char *line = "series td = tdisagg(yrep, null, 4, _(aggtype=\"sum\", method=\"denton-pfd\", plot=1))";
    ASSERT_EQ(generate(line, d, TYPE_UNDECLARED, OPT_NONE, nullptr), 0) << sikvo_errmsg_get();
    int v = series_index(d, "td");
    // d->v is read after the generation, which adds a series; an index below it can be used on Z.
    ASSERT_LT(v, d->v);
    expect_close(std::vector<double>(d->Z[v], d->Z[v] + T), ref["dconst"], 1e-6, line);
}

TEST_F(Tdisagg, VerboseShowsTheEstimates)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    ASSERT_EQ(generate("series td = tdisagg(yrep, x, 4, _(verbose=2))", d, TYPE_UNDECLARED, OPT_NONE, prn), 0);
    // Copies the text into a string, so it outlives the printer destroyed on the next line.
    std::string out = sikvo_print_get_buffer(prn);
    sikvo_print_destroy(prn);
    // The scalars are picked by row: 0 is rho, 2 the slope of x and 3 its standard error.
    auto sc = read_csv("tdisagg_scalars.csv");
    EXPECT_NE(out.find("Chow-Lin"), std::string::npos) << out;
    size_t r = out.find("rho = ");
    ASSERT_NE(r, std::string::npos) << out;
    // "rho = " is six characters long, so parsing starts at the number, and strtod stops at
    // whatever follows it.
    EXPECT_NEAR(strtod(out.c_str() + r + 6, nullptr), sc["value"][0], 1e-5) << out;
    // Starts at the first " x " in the output, which has to be the coefficient row; the stream
    // then skips the blank and reads the name, estimate and standard error.
    std::istringstream rows(out.substr(out.find(" x ")));
    std::string name;
    double b = 0, se = 0;
    rows >> name >> b >> se;
    EXPECT_NEAR(b, sc["value"][2], 1e-5) << out;    // slope of x
    EXPECT_NEAR(se, sc["value"][3], 1e-6) << out;   // its standard error
}

// Each column of a matrix of low-frequency values is disaggregated.
TEST_F(Tdisagg, MatrixColumns)
{
    sikvo_matrix *Y = sikvo_matrix_alloc(N, 2);
    sikvo_matrix *X = sikvo_matrix_alloc(T, 1);
    for (int j = 0; j < N; j++) {
        Y->val[j] = ref["yrep"][4 * j];
        // Matrices are stored column by column, so the second column of Y begins at val[16]. It
        // holds twice the first.
        Y->val[N + j] = 2 * ref["yrep"][4 * j];
    }
    for (int t = 0; t < T; t++) X->val[t] = ref["x"][t];
    // Registers the matrices under names the expression can look up. The test doesn't free them
    // itself afterwards but deletes the variables by name at the end.
    ASSERT_EQ(user_var_add_or_replace("Ytd", TYPE_MATRIX, Y), 0);
    ASSERT_EQ(user_var_add_or_replace("Xtd", TYPE_MATRIX, X), 0);
    int err = 0;
    sikvo_matrix *m = generate_matrix("tdisagg(Ytd, Xtd, 4)", d, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    ASSERT_EQ(m->rows, T);
    ASSERT_EQ(m->cols, 2);
    // The estimates are linear in the low-frequency values, and scaling those doesn't move the ML
    // rho, so doubled input must give a doubled result.
    std::vector<double> twice = ref["cl_ml"];
    for (double &v : twice) v *= 2;
    expect_close(std::vector<double>(m->val, m->val + T), ref["cl_ml"], 1e-6, "column 1");
    expect_close(std::vector<double>(m->val + T, m->val + 2 * T), twice, 1e-6, "column 2");
    sikvo_matrix_free(m);
    user_var_delete_by_name("Ytd", nullptr);
    user_var_delete_by_name("Xtd", nullptr);
}

// Annual values repeated from the third quarter: the blocks start at the
// next first quarter, the partial year stays missing.
TEST_F(Tdisagg, BlocksStartAtTheFirstSubperiod)
{
    // The data now start in a third quarter, so observations 0 and 1 are a partial year and the 16
    // full years occupy 2 to 65.
    d->sd0 = 2000.3;
    // The partial year gets ordinary numbers, not missing ones, so the NaN expected there must
    // come from how the blocks are aligned.
    for (int t = 0; t < 2; t++) d->Z[2][t] = 99;
    for (int t = 2; t < T; t++) d->Z[2][t] = ref["yrep"][t - 2];
    std::vector<double> x = series("tdisagg(yrep, null, 4, _(method=\"denton-afd\"))");
    ASSERT_EQ(x.size(), (size_t) T);
    EXPECT_TRUE(std::isnan(x[0]) && std::isnan(x[1]));
    for (int j = 0; j < N; j++) {
        // Year j is shifted by the two leading quarters: year 0 is x[2] to x[5].
        EXPECT_NEAR(x[2 + 4 * j] + x[3 + 4 * j] + x[4 + 4 * j] + x[5 + 4 * j], ref["yrep"][4 * j], 1e-8) << j;
    }
}

TEST_F(Tdisagg, BadInputIsRefused)
{
    // Only the expression that uses x meets this gap; xq is a separate series and keeps its value
    // at 20.
    d->Z[1][20] = NAN;   // a gap inside the covariate
    // A null msg means the call must succeed. With a msg, err 0 accepts any non-zero code and only
    // the text is matched. Blocks of 3 fail because yrep repeats in fours: observations 3 to 5
    // take one value from the first year and two from the second.
    struct {
        const char *expr;
        int err;
        const char *msg;
    } cases[] = {
        {"tdisagg(yrep, xq, 1)", ERR_INVALID_ARG, "at least 2"},
        {"tdisagg(yrep, xq, 2.5)", ERR_INVALID_ARG, "at least 2"},
        {"tdisagg(yrep, xq, 3)", ERR_INVALID_ARG, "not constant within blocks of 3"},
        {"tdisagg(yrep, xq, 4, _(method=\"spline\"))", ERR_INVALID_ARG, "\"spline\" is not a valid method"},
        {"tdisagg(yrep, xq, 4, _(aggtype=\"max\"))", ERR_INVALID_ARG, "\"max\" is not a valid aggtype"},
        {"tdisagg(yrep, xq, 4, _(det=3))", ERR_INVALID_ARG, "det must be"},
        {"tdisagg(yrep, xq, 4, _(rho=1))", ERR_INVALID_ARG, "rho must"},
        {"tdisagg(yrep, xq, 4, _(colour=1))", ERR_INVALID_ARG, "unknown option \"colour\""},
        {"tdisagg(yrep, x, 4)", ERR_MISSING, "missing values"},
        {"tdisagg(yrep, {1,2}, 4)", 0, "must be a series or a list"},
        {"tdisagg(yrep, null, 4, _(det=0, method=\"chow-lin\"))", 0, nullptr},
    };
    for (const auto &c : cases) {
        int err = 0;
        double *s = generate_series(c.expr, d, nullptr, &err);
        // Freed before the checks because the loop may continue early; free accepts null, so
        // refused calls need no separate path.
        free(s);
        if (c.msg == nullptr) {
            EXPECT_EQ(err, 0) << c.expr << ": " << sikvo_errmsg_get();
            continue;
        }
        EXPECT_NE(err, 0) << c.expr;
        if (c.err) {
            EXPECT_EQ(err, c.err) << c.expr;
        }
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.msg), std::string::npos) << c.expr << ": " << sikvo_errmsg_get();
    }
}

} // namespace
