// Expressions and statements: values of every type over a small dataset,
// assignments that respect the sample, type errors and their messages,
// user-variable levels, and parsed lines run again without re-parsing.
#include <cmath>
#include <map>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/bundle.h"
#include "sikvo/libsikvo.h"
#include "sikvo/print.h"
#include "sikvo/random.h"
#include "lib_env.h"
#include "temp_home.h"

namespace {


/* Quarterly data from 2000:1, 8 observations: x = 1..8, y = squares, z
   with a missing value at 2000:3, w to be written. */
struct Data : ::testing::Test {
    dataset_record *d = nullptr;

    void SetUp() override
    {
        d = create_new_dataset(5, 8, 0);
        ASSERT_NE(d, nullptr);
        const char *names[] = {"const", "x", "y", "z", "w"};
        // names[0] is there to make the index equal the series ID; the constant itself is not
        // renamed.
        for (int i = 1; i < 5; i++) strcpy(d->varname[i], names[i]);
        for (int t = 0; t < 8; t++) {
            d->Z[1][t] = t + 1;
            d->Z[2][t] = (t + 1) * (t + 1);
            // z is 0, 10, NA, 30 and so on to 70, which gives the 7 valid values and the maximum
            // of 70 used below.
            d->Z[3][t] = t == 2 ? NAN : 10.0 * t;
            d->Z[4][t] = -1;
        }
        // The structure, the frequency, the start as a number and the two date strings describe
        // the same thing and must agree: 8 quarters from 2000:1 end in 2001:4.
        d->structure = TIME_SERIES;
        d->pd = 4;
        d->sd0 = 2000.1;
        strcpy(d->stobs, "2000:1");
        strcpy(d->endobs, "2001:4");
    }
    void TearDown() override
    {
        // User variables are held outside the dataset, so without this the next test would still
        // see them.
        destroy_user_vars();
        destroy_dataset(d);
    }

    double scalar(const char *e)
    {
        // Starts as -1 so that a call which leaves err alone is also caught.
        int err = -1;
        double x = generate_scalar(e, d, &err);
        EXPECT_EQ(err, 0) << e << ": " << sikvo_errmsg_get();
        return x;
    }
    std::vector<double> series(const char *e)
    {
        int err = -1;
        double *s = generate_series(e, d, nullptr, &err);
        EXPECT_EQ(err, 0) << e << ": " << sikvo_errmsg_get();
        // The result is an array of d->n values that the caller frees, so it is copied first; a
        // null result gives an empty vector.
        std::vector<double> v(s, s + (s ? d->n : 0));
        free(s);
        return v;
    }
    // Returns the error code unchecked, so that a test can ask for success or for a certain
    // failure.
    int run(const char *line, int gtype = TYPE_UNDECLARED)
    {
        return generate(line, d, gtype, OPT_NONE, nullptr);
    }
};

struct scalar_case {
    const char *expr;
    double want;
};

TEST_F(Data, ScalarExpressions)
{
    // Powers group from the right, so 2 ^ 3 ^ 2 is 2^9 = 512, and bind tighter than the minus
    // sign, so -2 ^ 2 is -4. Indexes and $t1 count from 1. var(x) divides by n - 1: 42 / 7 = 6.
    // sdiff(y)[5] is the change over four quarters, 25 - 1 = 24, and the two nested lags at the
    // end leave x[6] = 6 as their largest value.
    const scalar_case cases[] = {
        {"1 + 2 * 3", 7}, {"(1 + 2) * 3", 9}, {"2 ^ 3 ^ 2", 512}, {"2 ** 3", 8},
        {"-2 ^ 2", -4}, {"7 % 3", 1}, {"1 < 2 && 2 < 3", 1}, {"1 > 2 || 0", 0},
        {"!0", 1}, {"3 == 3", 1}, {"3 != 3", 0}, {"2 >= 3", 0},
        {"1 ? 10 : 20", 10}, {"0 ? 10 : 20", 20}, {"x[3]", 3}, {"x[2000:4]", 4},
        {"y[\"2001:1\"]", 25}, {"obsnum(2001:2)", 6}, {"mean(x)", 4.5},
        {"sum(y)", 204}, {"min(z)", 0}, {"max(z)", 70}, {"nobs(z)", 7},
        {"median(x)", 4.5}, {"var(x)", 6}, {"sd(x)^2", 6}, {"$nobs", 8}, {"$T", 8},
        {"$pd", 4}, {"$nvars", 5}, {"$t1", 1}, {"$t2", 8}, {"log(exp(2))", 2},
        {"sqrt(16) + abs(-2) + int(2.7) + floor(-1.5) + ceil(1.2) + round(2.5)", 4 + 2 + 2 - 2 + 2 + 3},
        {"cnorm(0)", 0.5}, {"qnorm(0.5)", 0}, {"strlen(\"abc\")", 3},
        {"rows({1,2;3,4;5,6})", 3}, {"cols({1,2;3,4;5,6})", 2}, {"det({2,1;1,3})", 5},
        {"tr({2,1;1,3})", 5}, {"rank({1,2;2,4})", 1}, {"{1,2;3,4}[2,1]", 3},
        {"nelem(_(a=1, b=\"s\"))", 2}, {"_(a=1, b=2).b", 2}, {"_(k=5)[\"k\"]", 5},
        {"defined(x) + defined(nosuch)", 1}, {"sum(missing(z))", 1},
        {"sum(diff(x))", 7}, {"x(-1)[2]", 1}, {"x(+2)[1]", 3}, {"lag(x, 2)[4]", 2},
        {"cum(x)[8]", 36}, {"sdiff(y)[5]", 24}, {"inlist(dataset, y)", 2},
        {"mean(obs)", 4.5}, {"sum(obs >= 3 && obs <= 5)", 3}, {"sum(obs == \"2000:2\")", 1},
        {"exists(x)", 2},
        // arguments that are accessors, bracketed names or lags
        {"strlen(sprintf(\"%g\", $pi))", 7}, {"max($nobs)", 8}, {"abs((x)[3])", 3},
        {"sum((x))", 36}, {"sum(x(-1))", 28}, {"max(lag(x(-1), 1))", 6},
    };
    for (const auto &c : cases) EXPECT_NEAR(scalar(c.expr), c.want, 1e-12) << c.expr;
}

TEST_F(Data, MissingValuesAndNaN)
{
    // A comparison with NA is itself missing, not 0.
    for (const char *e : {"NA", "0/0", "log(-1)", "z[3]", "mean(x) + NA", "NA > 1"}) {
        EXPECT_TRUE(std::isnan(scalar(e))) << e;
    }
    std::vector<double> s = series("z + 1");
    EXPECT_TRUE(std::isnan(s[2]));
    EXPECT_EQ(s[3], 31);
    s = series("log(x - 1)");
    EXPECT_TRUE(std::isnan(s[0])) << "log(0) is missing in a series, not -inf";
    // misszero() turns NA into 0 and zeromiss() turns 0 into NA. In the first row x - 1 is 0 and
    // makes the sum missing; in the third the missing z counts as 0 and leaves 3 - 1 = 2.
    s = series("misszero(z) + zeromiss(x - 1)");
    EXPECT_TRUE(std::isnan(s[0]));
    EXPECT_EQ(s[2], 2);
}

TEST_F(Data, SeriesExpressionsRespectTheSample)
{
    // Zero-based and inclusive: within the sample x is 3, 4, 5, 6.
    d->t1 = 2;
    d->t2 = 5;
    std::vector<double> s = series("x(-1) + 100");
    EXPECT_TRUE(std::isnan(s[1]) && std::isnan(s[6])) << "outside the sample is missing";
    EXPECT_EQ(s[2], 102) << "a lag reads the observation before the sample";
    EXPECT_EQ(scalar("mean(x)"), 4.5);
    EXPECT_EQ(scalar("$nobs"), 4);
    // The running sum starts at the sample's first observation: 3, 3 + 4 = 7, and so on to 18.
    EXPECT_EQ(scalar("sum(cum(x))"), 3 + 7 + 12 + 18);

    ASSERT_EQ(run("w = x * 2"), 0) << sikvo_errmsg_get();
    // Values outside the sample keep the -1 of the set-up; an existing series is not blanked
    // there, unlike the new series nw below.
    const double want[] = {-1, -1, 6, 8, 10, 12, -1, -1};
    for (int t = 0; t < 8; t++) EXPECT_EQ(d->Z[4][t], want[t]) << t;
    EXPECT_EQ(genr_get_last_output_type(), TYPE_SERIES);

    ASSERT_EQ(run("w += 1"), 0);
    EXPECT_EQ(d->Z[4][2], 7);
    EXPECT_EQ(d->Z[4][0], -1);
    ASSERT_EQ(run("series w = 5"), 0);
    EXPECT_EQ(d->Z[4][5], 5);
    EXPECT_EQ(d->Z[4][6], -1);
    ASSERT_EQ(run("nw = x"), 0) << sikvo_errmsg_get();
    int nw = current_series_index(d, "nw");
    ASSERT_GT(nw, 0);
    EXPECT_TRUE(std::isnan(d->Z[nw][1]) && std::isnan(d->Z[nw][6])) << "a new series is missing outside";
    EXPECT_EQ(d->Z[nw][2], 3);
    EXPECT_TRUE(d->varinfo[nw]->flags & VAR_GENERATED);
    // obs counts from 1, so index 3 is observation 4 and takes -x, while index 4 is observation 5
    // and takes x.
    ASSERT_EQ(run("w = obs > 4 ? x : -x"), 0);
    EXPECT_EQ(d->Z[4][3], -4);
    EXPECT_EQ(d->Z[4][4], 5);
}

TEST_F(Data, MatricesFromLiteralsAndSeries)
{
    int err = 0;
    struct mcase {
        const char *expr;
        int rows, cols;
        std::vector<double> colmajor;
    };
    // The values are listed column by column, as the matrix stores them: {1,2;3,4} is 1, 3, 2, 4.
    // Subtracting the row {1,2} takes it from both rows. ^2 is the matrix product, not the square
    // of the elements: its first entry is 1*1 + 2*3 = 7. The Cholesky factor is the lower one.
    const mcase cases[] = {
        {"{1,2;3,4}", 2, 2, {1, 3, 2, 4}},
        {"{1,2;3,4}'", 2, 2, {1, 2, 3, 4}},
        {"{1,2;3,4} * {1;1}", 2, 1, {3, 7}},
        {"{1,2;3,4} .* {1,2;3,4}", 2, 2, {1, 9, 4, 16}},
        {"{1,2;3,4} ./ {1,2;3,4}", 2, 2, {1, 1, 1, 1}},
        {"{1,2} ~ {3}", 1, 3, {1, 2, 3}},
        {"{1,2} | {3,4}", 2, 2, {1, 3, 2, 4}},
        {"{1,2;3,4} + 10", 2, 2, {11, 13, 12, 14}},
        {"{1,2;3,4} - {1,2}", 2, 2, {0, 2, 0, 2}},
        {"{1,2;3,4}[,2]", 2, 1, {2, 4}},
        {"{1,2;3,4}[2,]", 1, 2, {3, 4}},
        {"seq(1,5)[2:4]", 1, 3, {2, 3, 4}},
        {"zeros(2,3) + 0.5", 2, 3, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
        {"ones(2,2) * 0/0", 2, 2, {NAN, NAN, NAN, NAN}},
        {"I(2)", 2, 2, {1, 0, 0, 1}},
        {"inv({2,0;0,4})", 2, 2, {0.5, 0, 0, 0.25}},
        {"cholesky({4,2;2,3})", 2, 2, {2, 1, 0, std::sqrt(2.0)}},
        {"eigensym({2,1;1,2})", 2, 1, {1, 3}},
        {"{1,2;3,4}^2", 2, 2, {7, 15, 10, 22}},
        {"sort({3,1,2})", 1, 3, {1, 2, 3}},
        {"dsort({3,1,2})", 1, 3, {3, 2, 1}},
        {"values({3,1,3,2})", 3, 1, {1, 2, 3}},
        {"{}", 0, 0, {}},
    };
    for (const auto &c : cases) {
        sikvo_matrix *m = generate_matrix(c.expr, d, &err);
        ASSERT_EQ(err, 0) << c.expr << ": " << sikvo_errmsg_get();
        EXPECT_EQ(m->rows, c.rows) << c.expr;
        EXPECT_EQ(m->cols, c.cols) << c.expr;
        // Compares values only if the size is right; with a wrong shape the loop could read past
        // the end of m->val.
        for (size_t i = 0; i < c.colmajor.size() && m->rows * m->cols == (int) c.colmajor.size(); i++) {
            if (std::isnan(c.colmajor[i])) {
                EXPECT_TRUE(std::isnan(m->val[i])) << c.expr;
            } else {
                EXPECT_NEAR(m->val[i], c.colmajor[i], 1e-12) << c.expr << " [" << i << "]";
            }
        }
        sikvo_matrix_free(m);
    }

    // The end of the sample stays at index 7, so the matrix has one row for each of observations 5
    // to 8: x = 5 in the first and y = 8*8 = 64 in the last.
    d->t1 = 4;
    sikvo_matrix *m = generate_matrix("{x, y}", d, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_EQ(m->rows, 4);
    EXPECT_EQ(m->cols, 2);
    EXPECT_EQ(sikvo_matrix_get(m, 0, 0), 5);
    EXPECT_EQ(sikvo_matrix_get(m, 3, 1), 64);
    sikvo_matrix_free(m);
}

TEST_F(Data, QRDecompositionRebuildsTheMatrix)
{
    int err = 0;
    sikvo_matrix *a = generate_matrix("{1,2;3,4;5,7}", d, &err);
    sikvo_matrix *R = nullptr;
    sikvo_matrix *Q = sikvo_matrix_QR_new(a, &R, &err);
    ASSERT_EQ(err, 0);
    sikvo_matrix *QR = sikvo_matrix_multiply_new(Q, R, &err);
    // The signs of the factors are not unique, so the product is compared and not Q and R
    // themselves. The six values are the 3 x 2 elements of a.
    for (int i = 0; i < 6; i++) EXPECT_NEAR(QR->val[i], a->val[i], 1e-12);
    sikvo_matrix *QtQ = sikvo_matrix_XTX_new(Q);
    EXPECT_NEAR(sikvo_matrix_get(QtQ, 0, 1), 0, 1e-12);
    EXPECT_NEAR(sikvo_matrix_get(QtQ, 1, 1), 1, 1e-12);
    for (sikvo_matrix *m : {a, R, Q, QR, QtQ}) sikvo_matrix_free(m);

    sikvo_matrix *s = generate_matrix("{1,2;2,4}", d, &err);
    EXPECT_EQ(sikvo_invert_symmetric_matrix(s), ERR_SINGULAR);
    sikvo_matrix_free(s);
}

TEST_F(Data, StringsListsAndBundles)
{
    int err = 0;
    char *s = generate_string("\"ab\" ~ \"cd\"", d, &err);
    EXPECT_STREQ(s, "abcd");
    free(s);
    s = generate_string("sprintf(\"%s=%d, %.2f\", \"n\", 42, 3.14159)", d, &err);
    EXPECT_STREQ(s, "n=42, 3.14");
    free(s);

    // "z..w" is the range of IDs 3 to 4, and a lag that does not exist yet is added to the dataset
    // as a new series: 1, 3, 4 and the two lags make 5 elements.
    int *l = generate_list("x z..w y(-1 to -2)", d, 0, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    ASSERT_EQ(l[0], 5);
    int y1 = current_series_index(d, "y_1"), y2 = current_series_index(d, "y_2");
    EXPECT_EQ(l[4], y1);
    EXPECT_EQ(l[5], y2);
    EXPECT_EQ(d->Z[y2][3], 4) << "the lag series holds y(-2)";
    EXPECT_TRUE(std::isnan(d->Z[y2][1]));
    free(l);
    l = generate_list("y(-1)", d, 0, &err);
    EXPECT_EQ(l[1], y1) << "an existing lag is reused";
    free(l);
    // A bare number in a list is a series ID, here 2 for y.
    l = generate_list("x z..w 2", d, 0, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    ASSERT_EQ(l[0], 4);
    EXPECT_EQ(l[1], 1);
    EXPECT_EQ(l[2], 3);
    EXPECT_EQ(l[3], 4);
    EXPECT_EQ(l[4], 2);
    free(l);

    ASSERT_EQ(run("list L = x y", TYPE_LIST), 0) << sikvo_errmsg_get();
    ASSERT_EQ(run("list L += w"), 0) << sikvo_errmsg_get();
    ASSERT_NE(get_list_by_name("L"), nullptr);
    EXPECT_EQ(get_list_by_name("L")[0], 3);
    EXPECT_EQ(get_list_by_name("L")[3], 4);
    ASSERT_EQ(run("list A = dataset"), 0);
    EXPECT_EQ(get_list_by_name("A")[0], d->v - 1);
    // L is x, y, w: three elements, and w in third place.
    EXPECT_EQ(scalar("nelem(L) + inlist(L, w)"), 6);

    ASSERT_EQ(run("strings S = defarray(\"a\", \"bc\")"), 0) << sikvo_errmsg_get();
    // Assigning one past the end extends the array. Three elements and the length 2 of "bc" make
    // the 5 below.
    ASSERT_EQ(run("S[3] = \"d\""), 0) << sikvo_errmsg_get();
    EXPECT_EQ(scalar("nelem(S) + strlen(S[2])"), 5);
    EXPECT_NE(run("S[1] = 5"), 0) << "an array of strings holds strings only";
    ASSERT_EQ(run("lists LL = defarray(L)"), 0) << sikvo_errmsg_get();
    sikvo_array *arr = (sikvo_array *) user_var_get_value(get_user_var_by_name("LL"));
    // Indexes count from 0 here, from 1 in scripts. The list returned belongs to the caller.
    int *el = sikvo_array_get_list(arr, 0);
    ASSERT_NE(el, nullptr);
    EXPECT_EQ(el[0], 3);
    free(el);

    ASSERT_EQ(run("bundle b = _(n=3, name=\"abc\", m={1,2})"), 0) << sikvo_errmsg_get();
    ASSERT_EQ(run("b.extra = 2 * b.n"), 0) << sikvo_errmsg_get();
    sikvo_bundle *b = get_bundle_by_name("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(sikvo_bundle_get_int(b, "extra", &err), 6);
    EXPECT_STREQ(sikvo_bundle_get_string(b, "name", &err), "abc");
    // Cleared so that the failure seen next can come only from this getter.
    err = 0;
    EXPECT_EQ(sikvo_bundle_get_string(b, "n", &err), nullptr);
    EXPECT_NE(err, 0) << "a member of another type is an error";
    // The members come out sorted by name, not in the order they were added, and the text can be
    // run again as a constructor; the last check reads m back from the copy.
    char *lit = sikvo_bundle_write_constructor(b, &err);
    EXPECT_STREQ(lit, "_(extra=6, m={1,2}, n=3, name=\"abc\")");
    std::string again = std::string("bundle c = ") + lit;
    free(lit);
    ASSERT_EQ(run(again.c_str()), 0) << sikvo_errmsg_get();
    EXPECT_EQ(sikvo_matrix_get(sikvo_bundle_get_matrix(get_bundle_by_name("c"), "m", &err), 0, 1), 2);
}

TEST_F(Data, TypedAssignmentsAndCompoundForms)
{
    ASSERT_EQ(run("scalar k = 2"), 0);
    ASSERT_EQ(run("k *= 5"), 0);
    ASSERT_EQ(run("k++"), 0);
    EXPECT_EQ(sikvo_scalar_get_value("k", nullptr), 11);
    EXPECT_EQ(genr_get_last_output_type(), TYPE_SCALAR);
    // m is {0,7;8,9} before the subtraction and {-1,6;7,8} after it.
    ASSERT_EQ(run("matrix m = zeros(2,2)"), 0);
    ASSERT_EQ(run("m[1,2] = 7"), 0) << sikvo_errmsg_get();
    ASSERT_EQ(run("m[2,] = {8, 9}"), 0) << sikvo_errmsg_get();
    ASSERT_EQ(run("m -= 1"), 0);
    sikvo_matrix *m = get_matrix_by_name("m");
    EXPECT_EQ(sikvo_matrix_get(m, 0, 1), 6);
    EXPECT_EQ(sikvo_matrix_get(m, 1, 1), 8);
    EXPECT_EQ(sikvo_matrix_get(m, 0, 0), -1);
    ASSERT_EQ(run("string s = \"a\""), 0);
    ASSERT_EQ(run("s ~= \"b\""), 0);
    EXPECT_STREQ(get_string_by_name("s"), "ab");
    ASSERT_EQ(run("x[2] = 100"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(d->Z[1][1], 100);
    // With no type given, a new name takes the type of the result.
    ASSERT_EQ(run("q = {1,2} * 3"), 0);
    EXPECT_EQ(sikvo_type_from_name("q", d), TYPE_MATRIX);
}

struct error_case {
    const char *line;
    int code;
    const char *message;
};

TEST_F(Data, ErrorsAreClearAndChangeNothing)
{
    ASSERT_EQ(run("scalar k = 1"), 0);
    // Positions count from 1 over the whole line, so "k = 1 +", 7 characters long, ends too early
    // at position 8.
    const error_case cases[] = {
        {"k = x", ERR_INVALID_ARG, "Type mismatch: cannot assign a series to the scalar 'k'"},
        {"matrix x = {1}", ERR_INVALID_ARG, "Type mismatch: 'x' is a series, not a matrix"},
        {"k = xyz + 1", ERR_UNKNOWN_SERIES, "The symbol 'xyz' is undefined"},
        {"k = nosuch(1)", ERR_UNKNOWN_SERIES, "The symbol 'nosuch' is undefined"},
        {"k = 1 +", ERR_PARSE, "Syntax error at position 8: the expression ends too early"},
        {"k = (1 + 2", ERR_PARSE, "Syntax error at position 11: expected ')'"},
        {"k = 2 # 3", ERR_PARSE, "Syntax error at position 7: unexpected character '#'"},
        {"k = {1,2} * {3,4}", ERR_INVALID_ARG,
         "Matrices are not conformable for multiplication (1 x 2 times 1 x 2)"},
        {"k = x + {1}", ERR_INVALID_ARG, "Type mismatch: a series cannot be combined with a matrix"},
        {"k = \"a\" + 1", ERR_INVALID_ARG,
         "Type mismatch: cannot combine a string and a scalar with this operator"},
        {"k = {1,2}[3]", ERR_INVALID_ARG, "Index value 3 is out of bounds"},
        {"k = inv({1,2;2,4})", ERR_SINGULAR, "Matrix is singular"},
        {"k = log(1, 2)", ERR_ARG_COUNT, "log: wrong number of arguments (2)"},
        {"k = x[\"1999:1\"]", ERR_INVALID_ARG, "'1999:1' is not a valid observation"},
        {"k = _(a=1).b", ERR_INVALID_ARG, "The bundle has no member \"b\""},
        {"const = 2", ERR_INVALID_ARG, "The constant cannot be changed"},
        {"k = sprintf(\"%d %d\", 1)", ERR_ARG_COUNT, "sprintf: too few arguments for the format"},
        {"k = sprintf(\"%n\", 1)", ERR_INVALID_ARG, "sprintf: invalid conversion '%n'"},
        {"k = dbnomics_fetch(\"p/d\")", ERR_INVALID_ARG, "p/d: a series code is provider/dataset/series"},
        {"k = tdisagg(y, null, 1, _(method=\"chow-lin\"))", ERR_INVALID_ARG,
         "tdisagg: the expansion factor must be an integer of at least 2"},
        {"", ERR_EMPTY_FORMULA, "Empty formula"},
    };
    for (const auto &c : cases) {
        // A message left by the previous case could otherwise be taken for this one's.
        sikvo_error_clear();
        PRN *prn = sikvo_print_new(1, nullptr);
        EXPECT_EQ(generate(c.line, d, TYPE_UNDECLARED, OPT_NONE, prn), c.code) << c.line;
        EXPECT_STREQ(sikvo_errmsg_get(), c.message) << c.line;
        EXPECT_NE(strstr(sikvo_print_get_buffer(prn), c.message), nullptr) << "printed: " << c.line;
        sikvo_print_destroy(prn);
        // A failed line must leave the target as it was; the check after the loop does the same
        // for x, which one case tries to replace by a matrix.
        EXPECT_EQ(sikvo_scalar_get_value("k", nullptr), 1) << c.line;
    }
    EXPECT_EQ(d->Z[1][0], 1);
}

TEST_F(Data, SpecialSeriesNeedRoomInTheDataset)
{
    /* the specials write into series of their own names */
    strcpy(d->varname[4], "time");
    ASSERT_EQ(run("time"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(d->Z[4][7], 8);
    EXPECT_TRUE(genr_special_word("unitdum"));
    EXPECT_FALSE(genr_special_word("x"));
    EXPECT_EQ(sikvo_get_gen_type("matrix"), TYPE_MATRIX);
    // "genr" declares no type, while 0 is the answer for a word that starts no assignment.
    EXPECT_EQ(sikvo_get_gen_type("genr"), TYPE_UNDECLARED);
    EXPECT_EQ(sikvo_get_gen_type("ols"), 0);
}

// Indexed by event number; the tests below see 1 for a new variable and 2 for a deletion.
int callback_events[3];
int record_event(const char *, int, int event)
{
    callback_events[event]++;
    return 0;
}

TEST_F(Data, UserVariableLevels)
{
    memset(callback_events, 0, sizeof callback_events);
    set_user_var_callback(record_event);
    ASSERT_EQ(sikvo_scalar_add("a", 1), 0);
    EXPECT_EQ(callback_events[1], 1);
    // Between push and pop, names are looked up at the new level. The assignment to a therefore
    // makes a second variable there, which goes with inner at the pop, and the outer a has its 1
    // again.
    push_user_var_level();
    EXPECT_EQ(current_user_var_level(), 1);
    EXPECT_FALSE(sikvo_is_user_var("a")) << "a function sees only its own level";
    EXPECT_NE(run("a = 5"), 1);
    EXPECT_EQ(sikvo_scalar_get_value("a", nullptr), 5);
    ASSERT_EQ(run("matrix inner = I(2)"), 0);
    EXPECT_EQ(callback_events[1], 1) << "variables of a function level are not announced";
    pop_user_var_level();
    EXPECT_EQ(current_user_var_level(), 0);
    EXPECT_EQ(sikvo_scalar_get_value("a", nullptr), 1);
    EXPECT_EQ(get_matrix_by_name("inner"), nullptr);
    EXPECT_EQ(user_var_delete_by_name("a", nullptr), 0);
    EXPECT_EQ(callback_events[2], 1);
    EXPECT_EQ(user_var_delete_by_name("a", nullptr), ERR_UNKNOWN_SERIES);
    // The callback is shared by the whole process and would go on being called in later tests.
    set_user_var_callback(nullptr);
}

// What the deletion callback sees: the variable, still listed under its
// name with its value, so that a window showing it can let go first.
struct deletion_seen {
    std::string name;
    int type = 0;
    bool found = false;
    void *value = nullptr;
};
std::vector<deletion_seen> deletions;
int record_deletion(const char *name, int type, int event)
{
    if (event == 2) {
        // Looked up during the callback itself: this finds nothing if the variable was taken off
        // the list before the announcement.
        user_var *uv = get_user_var_of_type_by_name(name, type);
        deletions.push_back({name, type, uv != nullptr, user_var_get_value(uv)});
    }
    return 0;
}

TEST_F(Data, DeletedVariablesAreAnnouncedWhileStillThere)
{
    struct Case { const char *make; const char *name; int type; const char *how; };
    const Case cases[] = {
        {"matrix dm = I(2)", "dm", TYPE_MATRIX, "delete"},
        {"bundle db = _(a=1)", "db", TYPE_BUNDLE, "delete"},
        {"matrix dr = I(2)", "dr", TYPE_MATRIX, "replace"},
        {"bundle dp = _(a=1)", "dp", TYPE_BUNDLE, "pull"},
    };
    set_user_var_callback(record_deletion);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.make);
        deletions.clear();
        ASSERT_EQ(run(c.make), 0) << sikvo_errmsg_get();
        // Taken before the removal and later compared as an address alone, since the object may be
        // freed by then.
        void *value = user_var_get_value(get_user_var_by_name(c.name));
        if (!strcmp(c.how, "delete")) {
            EXPECT_EQ(user_var_delete_by_name(c.name, nullptr), 0);
        } else if (!strcmp(c.how, "replace")) {
            EXPECT_EQ(user_var_add_or_replace(c.name, TYPE_BUNDLE, sikvo_bundle_new()), 0);
        } else {
            int err = 0;
            // The bundle itself is handed over, not a copy, so it is destroyed here; leaving the
            // store still counts as a deletion.
            sikvo_bundle *b = sikvo_bundle_pull_from_stack(c.name, &err);
            EXPECT_EQ(b, value);
            sikvo_bundle_destroy(b);
        }
        ASSERT_EQ(deletions.size(), 1u);
        EXPECT_EQ(deletions[0].name, c.name);
        EXPECT_EQ(deletions[0].type, c.type);
        EXPECT_TRUE(deletions[0].found);
        EXPECT_EQ(deletions[0].value, value);
        user_var *after = get_user_var_of_type_by_name(c.name, c.type);
        EXPECT_EQ(after, nullptr);
        // After "replace" a bundle still has the name. Deleting it calls the callback too, so this
        // comes after the count, and deletions is cleared for the next case.
        if (get_user_var_by_name(c.name) != nullptr) user_var_delete_by_name(c.name, nullptr);
    }
    set_user_var_callback(nullptr);
}

TEST_F(Data, CompiledLinesRunRepeatedly)
{
    ASSERT_EQ(run("scalar acc = 0"), 0);
    int err = 0;
    genr_compiled *g = genr_compile("acc += x[2] * 2", TYPE_UNDECLARED, &err);
    ASSERT_EQ(err, 0);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(genr_exec(g, d, nullptr), 0);
    genr_compiled_free(g);
    EXPECT_EQ(sikvo_scalar_get_value("acc", nullptr), 4000);
    EXPECT_EQ(genr_compile("acc = (", TYPE_UNDECLARED, &err), nullptr);
    EXPECT_EQ(err, ERR_PARSE);
}

// A compiled line remembers the variables it reads and writes; every
// change of the store (a new type, a deletion, a function's level) must be
// seen by its next run.
TEST_F(Data, CompiledLinesSeeTheStoreChange)
{
    // before is an action word or a statement to run first, err the code expected from line, and
    // check the expression whose value must then be want. Where k is gone, the check is the
    // constant 1.
    struct step { const char *before; const char *line; int gtype; int err; const char *check; double want; };
    // k goes 2, 7, 49, 4, 3, 10 before it is deleted. As the matrix {1, 2} it becomes {4, 7} with
    // sum 11; as a new scalar 5 it becomes 16 and keeps that through both refused lines. In the
    // pushed level a k of its own goes from 100 to 301, and after the pop the outer 16 gives 49.
    const step steps[] = {
        {"scalar k = 2", "k = k * 3 + 1", TYPE_UNDECLARED, 0, "k", 7},
        {nullptr, "k ^= 2", TYPE_UNDECLARED, 0, "k", 49},
        {nullptr, "k %= 5", TYPE_UNDECLARED, 0, "k", 4},
        {nullptr, "k--", TYPE_UNDECLARED, 0, "k", 3},
        {nullptr, "k = k * 3 + 1", TYPE_UNDECLARED, 0, "k", 10},
        {"delete", "k = k * 3 + 1", TYPE_UNDECLARED, ERR_UNKNOWN_SERIES, "1", 1},
        {"matrix k = {1, 2}", "k = k * 3 + 1", TYPE_UNDECLARED, 0, "sum(k)", 11},
        {"delete", "k = k * 3 + 1", TYPE_UNDECLARED, ERR_UNKNOWN_SERIES, "1", 1},
        {"scalar k = 5", "k = k * 3 + 1", TYPE_UNDECLARED, 0, "k", 16},
        {nullptr, "k = {1, 2}", TYPE_MATRIX, ERR_INVALID_ARG, "k", 16},
        {nullptr, "k = x", TYPE_UNDECLARED, ERR_INVALID_ARG, "k", 16},
        {"push", "k = k * 3 + 1", TYPE_UNDECLARED, ERR_UNKNOWN_SERIES, "1", 1},
        {"scalar k = 100", "k = k * 3 + 1", TYPE_UNDECLARED, 0, "k", 301},
        {"pop", "k = k * 3 + 1", TYPE_UNDECLARED, 0, "k", 49},
    };
    std::map<std::string, genr_compiled *> compiled;
    for (const auto &s : steps) {
        SCOPED_TRACE(std::string(s.before ? s.before : "") + " / " + s.line);
        std::string before = s.before ? s.before : "";
        if (before == "delete") {
            ASSERT_EQ(user_var_delete_by_name("k", nullptr), 0);
        } else if (before == "push") {
            push_user_var_level();
        } else if (before == "pop") {
            pop_user_var_level();
        } else if (!before.empty()) {
            ASSERT_EQ(run(s.before), 0);
        }
        // The same text with the same type shares one compiled line through all the steps, which
        // is what exposes a stale memory of k; another gtype needs a compilation of its own.
        std::string key = std::to_string(s.gtype) + s.line;
        if (compiled.count(key) == 0) {
            int err = 0;
            compiled[key] = genr_compile(s.line, s.gtype, &err);
            ASSERT_EQ(err, 0);
        }
        // twice: the second run takes what the first remembered
        EXPECT_EQ(genr_exec(compiled[key], d, nullptr), s.err);
        if (s.err == 0 && s.gtype == TYPE_UNDECLARED && std::string(s.line) == "k = k * 3 + 1") {
            // Undoes the line, since (k*3 + 1 - 1) / 3 is k again. The second run therefore ends
            // at the value the table expects after one: 2, 7, 2, 7.
            ASSERT_EQ(generate("k = (k - 1) / 3", d, TYPE_UNDECLARED, OPT_Q, nullptr), 0);
            EXPECT_EQ(genr_exec(compiled[key], d, nullptr), 0);
        }
        EXPECT_DOUBLE_EQ(scalar(s.check), s.want);
    }
    for (auto &c : compiled) genr_compiled_free(c.second);
}

// Plain arithmetic on scalars takes a road of its own; inside a matrix
// literal the same expression takes the general one. Both must agree,
// missing values and short cuts included.
TEST_F(Data, ScalarArithmeticAgreesWithTheGeneralRoad)
{
    ASSERT_EQ(run("scalar k = 7"), 0);
    ASSERT_EQ(run("scalar na = NA"), 0);
    const char *exprs[] = {
        "k + 1", "k - 2*k", "k / 0", "-k ^ 2", "k % 3", "+k", "k .* 2", "k ./ 2", "2 .^ k",
        "na == na", "na != 1", "k == 7", "k >= 7", "k < 7", "k > 2 && k < 10",
        "na && 0", "0 && na", "1 || na", "na || 1", "k && na", "!na", "!0", "!k", "-na",
    };
    for (const char *e : exprs) {
        int err1 = -1, err2 = -1;
        double fast = generate_scalar(e, d, &err1);
        // The braces make a 1 x 1 matrix and [1] takes its element back out as a scalar.
        double general = generate_scalar(("{" + std::string(e) + "}[1]").c_str(), d, &err2);
        EXPECT_EQ(err1, err2) << e;
        if (std::isnan(general)) EXPECT_TRUE(std::isnan(fast)) << e << " gave " << fast;
        else EXPECT_EQ(fast, general) << e;
    }
}

TEST(GenrBig, MillionObservationSeriesExpression)
{
    dataset_record *d = create_new_dataset(3, 1000000, 0);
    ASSERT_NE(d, nullptr);
    strcpy(d->varname[1], "x");
    strcpy(d->varname[2], "y");
    // x runs from 0 to 99 over and over, so at index 101 it is 1 and its lag is 0, which leaves 2
    // * log(2).
    for (int t = 0; t < d->n; t++) d->Z[1][t] = t % 100;
    ASSERT_EQ(generate("y = log(x + 1) * 2 - x(-1) / 3", d, TYPE_UNDECLARED, OPT_NONE, nullptr), 0);
    EXPECT_NEAR(d->Z[2][101], std::log(2.0) * 2 - 0.0, 1e-12);
    EXPECT_TRUE(std::isnan(d->Z[2][0]));
    destroy_dataset(d);
}

TEST(GenrRandom, SeedReproducesDraws)
{
    sikvo_rand_set_seed(12345);
    EXPECT_EQ(sikvo_rand_get_seed(), 12345u);
    // The order matters: after reseeding, the normal draw must come first again.
    double a = sikvo_rand_normal(0, 1), b = sikvo_rand_uniform(0, 1);
    sikvo_rand_set_seed(12345);
    EXPECT_EQ(sikvo_rand_normal(0, 1), a);
    EXPECT_EQ(sikvo_rand_uniform(0, 1), b);

    /* moments of large samples, loose enough never to fail by chance */
    const int n = 20000;
    struct draw_case {
        const char *name;
        double (*draw)();
        double mean, var;
    };
    // Lambdas without captures convert to the plain function pointer draw. mean and var are the
    // theoretical moments: gamma with shape 2 and scale 3 has 2*3 = 6 and 2*3^2 = 18, and t with
    // 10 degrees of freedom has variance 10/8 = 1.25.
    const draw_case cases[] = {
        {"normal(2,3)", [] { return sikvo_rand_normal(2, 3); }, 2, 9},
        {"uniform(1,3)", [] { return sikvo_rand_uniform(1, 3); }, 2, 1.0 / 3},
        {"gamma(2,3)", [] { return sikvo_rand_gamma(2, 3); }, 6, 18},
        {"gamma(0.5,1)", [] { return sikvo_rand_gamma(0.5, 1); }, 0.5, 0.5},
        {"chisq(4)", [] { return sikvo_rand_chisq(4); }, 4, 8},
        {"t(10)", [] { return sikvo_rand_student(10); }, 0, 1.25},
        {"binomial(0.3,10)", [] { return sikvo_rand_binomial(0.3, 10); }, 3, 2.1},
        {"poisson(4)", [] { return sikvo_rand_poisson(4); }, 4, 4},
        {"weibull(2,1)", [] { return sikvo_rand_weibull(2, 1); }, 0.886227, 0.214602},
    };
    for (const auto &c : cases) {
        double s = 0, ss = 0;
        for (int i = 0; i < n; i++) {
            double x = c.draw();
            s += x;
            ss += x * x;
        }
        double m = s / n, v = ss / n - m * m;
        // Five standard errors of the mean: for normal(2,3) that is 5 * sqrt(9 / 20000), about
        // 0.106.
        EXPECT_NEAR(m, c.mean, 5 * std::sqrt(c.var / n)) << c.name;
        EXPECT_NEAR(v, c.var, 0.1 * c.var) << c.name;
    }
    EXPECT_TRUE(std::isnan(sikvo_rand_normal(0, -1)));
}

} // namespace

namespace {

TEST_F(Data, SpecialSeriesOfGenr)
{
    ASSERT_EQ(run("index"), 0) << sikvo_errmsg_get();
    ASSERT_EQ(run("dummy"), 0) << sikvo_errmsg_get();
    const char *names[] = {"dq1", "dq2", "dq3", "dq4"};
    for (int k = 0; k < 4; k++) {
        int v = current_series_index(d, names[k]);
        ASSERT_GT(v, 0) << names[k];
        // The data start in a first quarter, so t % 4 is the quarter counted from 0.
        for (int t = 0; t < 8; t++) EXPECT_EQ(d->Z[v][t], t % 4 == k) << names[k] << " " << t;
    }
    EXPECT_EQ(d->Z[current_series_index(d, "index")][7], 8);
    EXPECT_EQ(run("unitdum"), ERR_INVALID_ARG) << "needs panel data";

    /* a panel of 2 units by 4 periods */
    d->structure = STACKED_TIME_SERIES;
    // Eight rows with 4 periods to a unit put the units at indexes 0 to 3 and 4 to 7.
    d->pd = 4;
    ASSERT_EQ(run("unit"), 0);
    ASSERT_EQ(run("unitdum"), 0);
    ASSERT_EQ(run("timedum"), 0);
    int unit = current_series_index(d, "unit"), du2 = current_series_index(d, "du_2");
    int dt3 = current_series_index(d, "dt_3");
    ASSERT_GT(du2, 0);
    ASSERT_GT(dt3, 0);
    EXPECT_EQ(d->Z[unit][3], 1);
    EXPECT_EQ(d->Z[unit][4], 2);
    EXPECT_EQ(d->Z[du2][4], 1);
    EXPECT_EQ(d->Z[du2][3], 0);
    EXPECT_EQ(d->Z[dt3][2] + d->Z[dt3][6], 2);
    /* lags do not cross from one unit into the next */
    std::vector<double> s = series("x(-1)");
    EXPECT_TRUE(std::isnan(s[4]));
    EXPECT_EQ(s[5], 5);
    // pmean() averages over a unit's periods, (1+2+3+4)/4 = 2.5, while pxmean() below averages
    // over the units in one period: (2+6)/2 = 4 for the second.
    s = series("pmean(x)");
    EXPECT_EQ(s[0], 2.5);
    EXPECT_EQ(s[7], 6.5);
    s = series("pxmean(x)");
    EXPECT_EQ(s[1], 4);
}

// A date in quotes names an observation of dated daily data as it does
// for quarters, in comparisons with obs and as a series index.
TEST_F(Data, DailyDatesAsObservations)
{
    // Five-day weeks from a Monday: the eight rows are 1 to 5 and 8 to 10 January, so the 9th is
    // index 6 and the 10th is the last row, with x = 8.
    ASSERT_EQ(simple_set_obs(d, 5, "2024-01-01", OPT_T), 0);  // a Monday
    struct {
        const char *expr;
        std::vector<double> want;
    } cases[] = {
        {"obs==\"2024-01-09\"", {0, 0, 0, 0, 0, 0, 1, 0}},
        {"obs>=\"2024-01-05\" && obs<=\"2024-01-09\"", {0, 0, 0, 0, 1, 1, 1, 0}},
        {"x[\"2024-01-10\"] + 0*x", {8, 8, 8, 8, 8, 8, 8, 8}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(series(c.expr), c.want) << c.expr;
    }
    int err = 0;
    generate_series("obs==\"2024-01-06\"", d, nullptr, &err);  // a Saturday
    // A date that falls between two observations is an error, not a comparison that is false
    // throughout.
    EXPECT_EQ(err, ERR_INVALID_ARG);
}

TEST_F(Data, ModelAccessorsReadTheCurrentModel)
{
    MODEL *pmod = sikvo_model_new();
    ASSERT_NE(pmod, nullptr);
    pmod->ID = 3;
    pmod->ess = 12.5;
    pmod->nobs = 6;
    pmod->ncoeff = 2;
    pmod->coeff = (double *) malloc(2 * sizeof(double));
    pmod->coeff[0] = 1.5;
    pmod->coeff[1] = -2;
    int err = 0;
    generate_scalar("$ess", d, &err);
    EXPECT_NE(err, 0) << "no model yet";
    set_genr_model(pmod, 1);
    EXPECT_EQ(get_genr_model_ID(), 3);
    EXPECT_EQ(scalar("$ess * 2"), 25);
    EXPECT_EQ(scalar("$nobs"), 6) << "the model's observations while a model is current";
    sikvo_matrix *b = generate_matrix("$coeff", d, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_EQ(b->rows, 2);
    EXPECT_EQ(b->val[1], -2);
    sikvo_matrix_free(b);
    ASSERT_EQ(run("scalar e = $ess"), 0);
    EXPECT_EQ(sikvo_scalar_get_value("e", nullptr), 12.5);
    // Comes before sikvo_model_free(), so that no accessor can reach a model that has been freed.
    unset_genr_model();
    EXPECT_LT(get_genr_model_ID(), 1);
    EXPECT_EQ(scalar("$nobs"), 8);
    sikvo_model_free(pmod);
}

TEST_F(Data, DataMatrixAndPrinting)
{
    int list[] = {2, 1, 3};
    int err = 0;
    // Rows 1 to 4, zero-based, of x and z. The last 1 asks for rows with missing values to be
    // dropped, leaving x = 2, 4, 5; with 0, as further down, the missing value is an error and
    // there is no matrix.
    sikvo_matrix *m = sikvo_matrix_data_subset(list, d, 1, 4, 1, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(m->rows, 3) << "the missing z at 2000:3 drops that row";
    EXPECT_EQ(sikvo_matrix_get(m, 1, 0), 4);
    EXPECT_STREQ(sikvo_matrix_get_colnames(m)[1], "z");
    PRN *prn = sikvo_print_new(1, nullptr);
    sikvo_matrix_print_to_prn(m, "X", prn);
    std::string text = sikvo_print_get_buffer(prn);
    EXPECT_NE(text.find("X (3 x 2)"), std::string::npos) << text;
    EXPECT_NE(text.find("z"), std::string::npos) << text;
    sikvo_print_destroy(prn);
    sikvo_matrix_free(m);
    EXPECT_EQ(sikvo_matrix_data_subset(list, d, 0, 7, 0, &err), nullptr);
    EXPECT_EQ(err, ERR_MISSING);

    // A scalar is printed with its value, a new series with its ID, 5 being the first free one
    // after 0 to 4. OPT_Q keeps the third line silent, so the buffer ends with the second.
    prn = sikvo_print_new(1, nullptr);
    ASSERT_EQ(generate("scalar k = 3", d, TYPE_UNDECLARED, OPT_NONE, prn), 0);
    ASSERT_EQ(generate("x2 = x * 2", d, TYPE_UNDECLARED, OPT_NONE, prn), 0);
    ASSERT_EQ(generate("x2 = x * 3", d, TYPE_UNDECLARED, OPT_Q, prn), 0);
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "Generated scalar k = 3\nGenerated series x2 (ID 5)\n");
    sikvo_print_destroy(prn);
}

} // namespace
