// The properties report of a matrix: the special one-line cases, the
// non-square report, and square matrices' structure, definiteness,
// idempotence, trace, determinant and eigenvalues.
#include <string>
#include <gtest/gtest.h>

#include "gui_lib_env.h"
#include "matrix_props.h"

namespace {

// Lays the values into a fresh matrix, prints its properties into a memory buffer and hands back
// the text, so that the tests below compare plain strings. The caller must give at most rows *
// cols values, since the loop runs by the count of values and not by the matrix's size. With no
// values, as for the 3 x 0 case, nothing is written.
std::string report(int rows, int cols, std::vector<double> vals)
{
    sikvo_matrix *m = sikvo_matrix_alloc(rows, cols);
    for (size_t i = 0; i < vals.size(); i++) m->val[i] = vals[i];   // column-major
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    print_matrix_properties(m, "A", prn);
    // The text is copied into s here because the next line destroys the printer that holds it.
    std::string s = sikvo_print_get_buffer(prn);
    sikvo_print_destroy(prn);
    sikvo_matrix_free(m);
    return s;
}

TEST(MatrixProperties, ReportsByShape)
{
    struct c {
        int rows, cols;
        std::vector<double> vals;
        const char *expected;
    };
    // Column-major order makes {1, 4, 2, 5, 3, 6} the rows 1 2 3 and 4 5 6: the largest column sum
    // is 3 + 6 = 9 and the largest row sum 4 + 5 + 6 = 15. Likewise {2, 1, 0, 3} has its 1 below
    // the diagonal, so the trace is 2 + 3 = 5 and the determinant 2 * 3 = 6.
    const c cases[] = {
        {3, 0, {}, "Properties of matrix A\n\nNull matrix, 3 x 0\n"},
        {1, 1, {2.5}, "Properties of matrix A\n\nScalar matrix, value 2.5\n"},
        {2, 2, {1, 0, 0, 1}, "Properties of matrix A\n\nIdentity matrix, order 2\n"},
        {2, 2, {0, 0, 0, 0}, "Properties of matrix A\n\nNull matrix, 2 x 2\n"},
        {2, 3, {1, 4, 2, 5, 3, 6},
         "Properties of matrix A\n\n"
         "Rows           2\n"
         "Columns        3\n"
         "Rank           2\n"
         "\n"
         "1-norm           9\n"
         "Infinity-norm    15\n"},
        // symmetric, singular, idempotent: eigenvalues 0 and 1
        {2, 2, {0.5, 0.5, 0.5, 0.5},
         "Properties of matrix A\n\n"
         "Rows           2\n"
         "Columns        2\n"
         "Rank           1\n"
         "Square\n"
         "Symmetric\n"
         "Not positive definite\n"
         "Idempotent\n"
         "\n"
         "1-norm           1\n"
         "Infinity-norm    1\n"
         "Trace            1\n"
         "Determinant      0\n"
         "\n"
         "Eigenvalues:\n"
         "  0\n"
         "  1\n"},
        // a rotation: complex eigenvalues rule out idempotence
        {2, 2, {0, 1, -1, 0},
         "Properties of matrix A\n\n"
         "Rows           2\n"
         "Columns        2\n"
         "Rank           2\n"
         "Square\n"
         "Not idempotent\n"
         "\n"
         "1-norm           1\n"
         "Infinity-norm    1\n"
         "Trace            0\n"
         "Determinant      1\n"
         "\n"
         "Eigenvalues:\n"
         "  (0, 1)\n"
         "  (0, -1)\n"},
        // lower triangular, positive entries on the diagonal
        {2, 2, {2, 1, 0, 3},
         "Properties of matrix A\n\n"
         "Rows           2\n"
         "Columns        2\n"
         "Rank           2\n"
         "Square\n"
         "Lower triangular\n"
         "Not idempotent\n"
         "\n"
         "1-norm           3\n"
         "Infinity-norm    4\n"
         "Trace            5\n"
         "Determinant      6\n"
         "\n"
         "Eigenvalues:\n"
         "  2\n"
         "  3\n"},
    };
    for (const c &k : cases) {
        EXPECT_EQ(report(k.rows, k.cols, k.vals), k.expected) << k.rows << "x" << k.cols;
    }
}

TEST(MatrixProperties, PositiveDefiniteSymmetric)
{
    // With 2 on the diagonal and 1 beside it the determinant is 2 * 2 - 1 * 1 = 3 and the
    // eigenvalues are 2 - 1 and 2 + 1. The search strings span line ends, so the lines must also
    // follow one another in this order.
    std::string r = report(2, 2, {2, 1, 1, 2});
    EXPECT_NE(r.find("Symmetric\nPositive definite\nNot idempotent\n"), std::string::npos) << r;
    EXPECT_NE(r.find("Determinant      3\n"), std::string::npos) << r;
    EXPECT_NE(r.find("Eigenvalues:\n  1\n  3\n"), std::string::npos) << r;
}

} // namespace
