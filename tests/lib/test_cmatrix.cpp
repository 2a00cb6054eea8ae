// Complex matrices: trace, determinant, printing, and the complex
// eigenvalues of a real matrix; bundle members in key order.
#include <complex>
#include <cstdlib>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"

namespace {

using cplx = std::complex<double>;

// Lets a unique_ptr release a matrix through the library's own function, so the tests need no
// cleanup even when an assertion ends them early.
struct MatFree {
    void operator()(sikvo_matrix *m) const { sikvo_matrix_free(m); }
};
using Mat = std::unique_ptr<sikvo_matrix, MatFree>;

Mat cmat(int r, int c, std::initializer_list<cplx> colmajor)
{
    Mat m(sikvo_cmatrix_alloc(r, c));
    int k = 0;
    for (cplx z : colmajor) {
        // The values come column by column: k % r is the row and k / r the column. With two rows,
        // the third value (k = 2) goes to row 0, column 1.
        sikvo_cmatrix_set(m.get(), k % r, k / r, z);
        k++;
    }
    return m;
}

void expect_scalar(const sikvo_matrix *m, cplx want)
{
    // A failed ASSERT leaves only this helper, not the test that called it; it keeps the reads
    // below from touching a null or wrongly sized matrix.
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->is_complex);
    ASSERT_EQ(m->rows, 1);
    ASSERT_EQ(m->cols, 1);
    EXPECT_NEAR(sikvo_cmatrix_get(m, 0, 0).real(), want.real(), 1e-12);
    EXPECT_NEAR(sikvo_cmatrix_get(m, 0, 0).imag(), want.imag(), 1e-12);
}

TEST(ComplexMatrix, TraceAndDeterminant)
{
    // Worked by hand: (1+i)(4-i) is 5+3i, less 2 times 3 gives -1+3i; the diagonal case is i times
    // 2i times -1, so 2; the singular one is 2i - 2i, so 0.
    struct Case {
        Mat m;
        cplx trace, det;
    } cases[] = {
        // [1+i 2; 3 4-i]
        {cmat(2, 2, {{1, 1}, {3, 0}, {2, 0}, {4, -1}}), {5, 0}, {-1, 3}},
        // diagonal: i, 2i, -1
        {cmat(3, 3, {{0, 1}, 0, 0, 0, {0, 2}, 0, 0, 0, -1}), {-1, 3}, {2, 0}},
        // singular: second column is i times the first
        {cmat(2, 2, {{1, 0}, {2, 0}, {0, 1}, {0, 2}}), {1, 2}, {0, 0}},
    };
    for (Case &c : cases) {
        int err = -1;
        Mat tr(sikvo_cmatrix_trace(c.m.get(), &err));
        EXPECT_EQ(err, 0);
        expect_scalar(tr.get(), c.trace);
        // The determinant gets a copy, so the case's own matrix doesn't depend on what the
        // calculation leaves behind.
        Mat copy(sikvo_matrix_copy(c.m.get()));
        Mat det(sikvo_cmatrix_determinant(copy.get(), 0, &err));
        EXPECT_EQ(err, 0);
        expect_scalar(det.get(), c.det);
    }
    int err = 0;
    // A trace needs a square matrix; a 2 x 1 one gives null and an error.
    Mat rect = cmat(2, 1, {1, 2});
    EXPECT_EQ(sikvo_cmatrix_trace(rect.get(), &err), nullptr);
    EXPECT_NE(err, 0);
}

TEST(ComplexMatrix, CopiesKeepBothParts)
{
    Mat m = cmat(1, 2, {{1, -2}, {3, 4}});
    Mat c(sikvo_matrix_copy(m.get()));
    // Copying does no arithmetic, so the values are compared exactly.
    EXPECT_EQ(sikvo_cmatrix_get(c.get(), 0, 1), cplx(3, 4));
    Mat d = cmat(1, 2, {0, 0});
    ASSERT_EQ(sikvo_matrix_copy_values(d.get(), m.get()), 0);
    EXPECT_EQ(sikvo_cmatrix_get(d.get(), 0, 0), cplx(1, -2));
}

TEST(ComplexMatrix, PrintsValuesAndTitledScalars)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    Mat z = cmat(1, 1, {{-1, 3}});
    sikvo_cmatrix_print(z.get(), "Determinant", prn);
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "Determinant:         -1 +       3i\n");
    // Empties the buffer so that the next comparison sees only the second matrix. A titled 1 x 1
    // matrix goes on one line; a larger one gets a heading with its size.
    sikvo_print_reset_buffer(prn);
    Mat m = cmat(1, 2, {{0.5, -0.25}, {2, 0}});
    sikvo_cmatrix_print(m.get(), "M", prn);
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "M (1 x 2)\n\n       0.5 -    0.25i           2 +       0i\n\n");
    sikvo_print_destroy(prn);
}

TEST(ComplexMatrix, GeneralEigenvalues)
{
    // [1 -2; 1 3]: 2 +/- i; [2 0; 0 5]: real
    Mat rot(sikvo_matrix_alloc(2, 2));
    // Stored by column, so this is the matrix [1 -2; 1 3]. Its trace is 4 and its determinant 5,
    // and x² - 4x + 5 = 0 gives 2 + i and 2 - i.
    double rv[] = {1, 1, -2, 3};
    std::copy(rv, rv + 4, rot->val);
    int err = 0;
    Mat ev(sikvo_dgeev(rot.get(), 0, 0, &err));
    ASSERT_NE(ev, nullptr);
    ASSERT_TRUE(ev->is_complex);
    ASSERT_EQ(ev->rows, 2);
    ASSERT_EQ(ev->cols, 1);
    cplx a = sikvo_cmatrix_get(ev.get(), 0, 0), b = sikvo_cmatrix_get(ev.get(), 1, 0);
    EXPECT_NEAR(a.real(), 2, 1e-12);
    EXPECT_NEAR(b.real(), 2, 1e-12);
    // The order within the pair isn't assumed: each imaginary part has size 1 and the two cancel
    // out.
    EXPECT_NEAR(std::abs(a.imag()), 1, 1e-12);
    EXPECT_NEAR(a.imag() + b.imag(), 0, 1e-12);

    Mat diag(sikvo_matrix_alloc(2, 2));
    double dv[] = {2, 0, 0, 5};
    std::copy(dv, dv + 4, diag->val);
    Mat re(sikvo_dgeev(diag.get(), 0, 0, &err));
    ASSERT_NE(re, nullptr);
    // When all the eigenvalues are real, the result is an ordinary real matrix.
    EXPECT_FALSE(re->is_complex);
    EXPECT_EQ(re->cols, 1);
}

TEST(BundleItems, KeyOrderTypesAndSeriesAsVectors)
{
    sikvo_bundle *b = sikvo_bundle_new();
    sikvo_bundle_set_scalar(b, "zeta", 1.5);
    sikvo_bundle_set_string(b, "alpha", "text");
    // The bundle takes over this array, so it comes from malloc and isn't freed here.
    double *x = (double *) malloc(3 * sizeof(double));
    x[0] = 1; x[1] = 2; x[2] = 4;
    sikvo_bundle_donate_data(b, "mid", x, TYPE_SERIES, 3);
    sikvo_bundle_set_note(b, "mid", "three values");
    GList *items = sikvo_bundle_get_sorted_items(b);
    ASSERT_EQ(g_list_length(items), 3u);
    // The keys were added as zeta, alpha, mid, so this order can only come from sorting.
    const char *keys[] = {"alpha", "mid", "zeta"};
    const int orders[] = {4, 2, 1};
    int k = 0;
    const bundled_item *series = nullptr;
    for (GList *l = items; l; l = l->next, k++) {
        auto *bi = (const bundled_item *) l->data;
        EXPECT_STREQ(bi->key, keys[k]);
        EXPECT_EQ(sikvo_type_get_order(bi->type), orders[k]);
        // Only the series has a size above 0 here, which is how it is picked out.
        if (bi->size > 0) series = bi;
    }
    ASSERT_NE(series, nullptr);
    EXPECT_STREQ(series->note, "three values");
    int err = 0;
    Mat v(bundle_get_virtual_object(b, series->type, series->data, nullptr, &err));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->rows, 3);
    EXPECT_EQ(v->cols, 1);
    EXPECT_EQ(v->val[2], 4);
    double other = 0;
    // The series is recognised by its data pointer; an address that isn't in the bundle gives null
    // and an error.
    EXPECT_EQ(bundle_get_virtual_object(b, TYPE_SERIES, &other, nullptr, &err), nullptr);
    EXPECT_NE(err, 0);
    int n = -1;
    EXPECT_EQ(kalman_bundle_get_matrix_names(b, &n), nullptr);
    EXPECT_EQ(n, 0);
    // The list and its items are the caller's to free, separately from the bundle.
    g_list_free_full(items, free);
    sikvo_bundle_destroy(b);
}

TEST(Types, ContentGroups)
{
    struct Case {
        int type, order;
    } cases[] = {
        {TYPE_SCALAR, 1}, {TYPE_INT, 1}, {TYPE_BOOL, 1}, {TYPE_SERIES, 2}, {TYPE_MATRIX, 3},
        {TYPE_STRING, 4}, {TYPE_BUNDLE, 5}, {TYPE_STRINGS, 6}, {TYPE_BUNDLES, 6},
        {TYPE_ARRAY, 6}, {TYPE_LIST, 7}, {TYPE_VOID, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(sikvo_type_get_order(c.type), c.order) << c.type;
}

TEST(ForeignImports, ReportNotAvailable)
{
    dataset_record *d = datainfo_new();
    // The file doesn't exist, yet the error is about the format: this kind is refused before the
    // missing file matters. The spreadsheet import below does report the file.
    EXPECT_EQ(import_other("/nonexistent.wf1", 8, d, OPT_NONE, nullptr), ERR_NOT_IMPL);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("not available in this build"), std::string::npos);
    EXPECT_EQ(import_spreadsheet("/nonexistent.xls", 5, nullptr, d, OPT_NONE, nullptr), ERR_FILE_OPEN);
    destroy_dataset(d);
}

} // namespace
