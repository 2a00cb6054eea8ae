// Matrices: life, names, properties, decompositions (through Eigen) and
// printing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include <Eigen/Dense>

#include "sikvo/genr.h"
#include "sikvo/matrix.h"
#include "sikvo/print.h"
#include "sikvo/random.h"
#include "sikvo/strutils.h"

// Keeps matrices as plain heap blocks and lends them to Eigen for the numerical work. emap views a
// block without copying, Eigen computes, and from_eigen copies the result into a new matrix that
// the caller must free. The in-place variants build such a result first and pass it to
// replace_values, so a failed computation leaves the input as it was. Names and t1 sit in an info
// block made on demand, whose arrays are as long as the matrix's columns and rows. Failures set a
// message and, where there is an err pointer, a code.
struct sikvo_matrix_info_ {
    char **colnames;
    char **rownames;
    int t1;
};

using EMat = Eigen::MatrixXd;
using EMap = Eigen::Map<EMat>;
using ECMap = Eigen::Map<const EMat>;

// The view reads m->val as rows * cols doubles, column by column, and is valid only as long as
// that block is.
static ECMap emap(const sikvo_matrix *m)
{
    return ECMap(m->val, m->rows, m->cols);
}

static sikvo_matrix *from_eigen(const EMat &e)
{
    sikvo_matrix *m = sikvo_matrix_alloc((int) e.rows(), (int) e.cols());
    // An empty matrix has no value block, so there is nothing to write to.
    if (m != nullptr && e.size() > 0) {
        EMap(m->val, m->rows, m->cols) = e;
    }
    return m;
}

// A null err drops the code but the message is still set, so callers with no use for the code can
// pass null.
static int set_err(int *err, int code, const char *msg)
{
    if (msg != nullptr) sikvo_errmsg_set(msg);
    if (err != nullptr) *err = code;
    return code;
}

sikvo_matrix *sikvo_matrix_alloc(int rows, int cols)
{
    if (rows < 0 || cols < 0) {
        return nullptr;
    }
    // calloc leaves info and val null; the values themselves are not initialised and the caller
    // must fill them.
    sikvo_matrix *m = (sikvo_matrix *) calloc(1, sizeof *m);
    if (m == nullptr) {
        return nullptr;
    }
    m->rows = rows;
    m->cols = cols;
    // Widening before the product keeps it from overflowing an int: 50000 x 50000 is 2.5 billion
    // elements, above the limit of 2147483647. A count of 0 is valid and leaves val null.
    size_t n = (size_t) rows * (size_t) cols;
    if (n > 0) {
        m->val = (double *) malloc(n * sizeof(double));
        if (m->val == nullptr) {
            free(m);
            return nullptr;
        }
    }
    return m;
}

sikvo_matrix *sikvo_null_matrix_new(void)
{
    return sikvo_matrix_alloc(0, 0);
}

// Bytes of a matrix's values: two doubles an element when complex.
static size_t value_bytes(const sikvo_matrix *m)
{
    // A real 3 x 2 matrix takes 3 * 2 * 8 = 48 bytes, a complex one 96.
    return (size_t) m->rows * m->cols * sizeof(double) * (m->is_complex ? 2 : 1);
}

static char **copy_names(char **src, int n)
{
    if (src == nullptr) return nullptr;
    char **dst = strings_array_new(n);
    for (int i = 0; dst != nullptr && i < n; i++) {
        // A missing name becomes an empty string, so the copy has no null entries from the source.
        dst[i] = sikvo_strdup(src[i] ? src[i] : "");
    }
    return dst;
}

sikvo_matrix *sikvo_matrix_copy(const sikvo_matrix *src)
{
    if (src == nullptr) {
        return nullptr;
    }
    sikvo_matrix *m = sikvo_matrix_alloc(src->rows, src->cols);
    if (m == nullptr) {
        return nullptr;
    }
    // A complex matrix needs a block twice as large, so the real one is given up for one from
    // sikvo_cmatrix_alloc.
    if (src->is_complex) {
        sikvo_matrix_free(m);
        m = sikvo_cmatrix_alloc(src->rows, src->cols);
        if (m == nullptr) return nullptr;
    }
    if (src->val != nullptr) {
        memcpy(m->val, src->val, value_bytes(src));
    }
    if (src->info != nullptr) {
        m->info = (sikvo_matrix_info *) calloc(1, sizeof *m->info);
        // If the info block can't be had, the copy is still returned with its values, but without
        // names and t1.
        if (m->info != nullptr) {
            m->info->colnames = copy_names(src->info->colnames, src->cols);
            m->info->rownames = copy_names(src->info->rownames, src->rows);
            m->info->t1 = src->info->t1;
        }
    }
    return m;
}

int sikvo_matrix_copy_values(sikvo_matrix *dst, const sikvo_matrix *src)
{
    // Shape and type must match because dst's block is written as it stands; names and t1 of dst
    // are not touched.
    if (dst == nullptr || src == nullptr || dst->rows != src->rows || dst->cols != src->cols ||
        dst->is_complex != src->is_complex) {
        sikvo_errmsg_set("Matrices are not conformable for this operation");
        return ERR_INVALID_ARG;
    }
    if (src->val != nullptr) {
        memcpy(dst->val, src->val, value_bytes(src));
    }
    return 0;
}

void sikvo_matrix_destroy_info(sikvo_matrix *m)
{
    if (m == nullptr || m->info == nullptr) {
        return;
    }
    // The lengths come from m, so this must run while rows and cols still describe the name
    // arrays.
    if (m->info->colnames != nullptr) strings_array_free(m->info->colnames, m->cols);
    if (m->info->rownames != nullptr) strings_array_free(m->info->rownames, m->rows);
    free(m->info);
    m->info = nullptr;
}

void sikvo_matrix_free(sikvo_matrix *m)
{
    if (m == nullptr) {
        return;
    }
    // The info goes first, since freeing its names reads the dimensions in m.
    sikvo_matrix_destroy_info(m);
    free(m->val);
    free(m);
}

/* ---- names ---- */

static sikvo_matrix_info *ensure_info(sikvo_matrix *m)
{
    if (m->info == nullptr) {
        m->info = (sikvo_matrix_info *) calloc(1, sizeof *m->info);
    }
    return m->info;
}

const char **sikvo_matrix_get_colnames(const sikvo_matrix *m)
{
    // The array still belongs to the matrix: callers must not free it, and setting new names makes
    // it invalid.
    return (m && m->info) ? (const char **) m->info->colnames : nullptr;
}

const char **sikvo_matrix_get_rownames(const sikvo_matrix *m)
{
    return (m && m->info) ? (const char **) m->info->rownames : nullptr;
}

// On success the matrix owns names, which must have one entry for each row or column and be fit
// for strings_array_free. Passing null clears the names.
static int set_names(sikvo_matrix *m, char **names, int byrow)
{
    if (m == nullptr) return ERR_INVALID_ARG;
    sikvo_matrix_info *info = ensure_info(m);
    if (info == nullptr) return ERR_NO_MEMORY;
    char ***slot = byrow ? &info->rownames : &info->colnames;
    int n = byrow ? m->rows : m->cols;
    if (*slot != nullptr) strings_array_free(*slot, n);
    *slot = names;
    return 0;
}

int sikvo_matrix_set_colnames(sikvo_matrix *m, char **names)
{
    return set_names(m, names, 0);
}

int sikvo_matrix_set_rownames(sikvo_matrix *m, char **names)
{
    return set_names(m, names, 1);
}

int sikvo_matrix_get_t1(const sikvo_matrix *m)
{
    return (m && m->info) ? m->info->t1 : 0;
}

void sikvo_matrix_set_t1(sikvo_matrix *m, int t1)
{
    if (m != nullptr && ensure_info(m) != nullptr) m->info->t1 = t1;
}

int umatrix_set_names_from_string(sikvo_matrix *m, const char *s, int byrow)
{
    if (m == nullptr) return ERR_INVALID_ARG;
    // An empty text removes the names instead of failing on the count.
    if (s == nullptr || *s == '\0') return set_names(m, nullptr, byrow);
    int n = 0;
    char **names = sikvo_string_split(s, &n, " ,");
    int want = byrow ? m->rows : m->cols;
    // The count must match exactly, because the array is later freed by the matrix's own
    // dimension. A rejected array is freed here, as the matrix has not taken it over.
    if (names == nullptr || n != want) {
        if (names != nullptr) strings_array_free(names, n);
        sikvo_errmsg_sprintf("Expected %d names, found %d", want, n);
        return ERR_INVALID_ARG;
    }
    return set_names(m, names, byrow);
}

/* ---- properties ---- */

int sikvo_is_zero_matrix(const sikvo_matrix *m)
{
    if (m == nullptr) return 0;
    // With no elements the loop finds nothing against it, so an empty matrix counts as zero. A NaN
    // differs from 0.0 and gives 0.
    for (int i = 0; i < m->rows * m->cols; i++) {
        if (m->val[i] != 0.0) return 0;
    }
    return 1;
}

int sikvo_is_identity_matrix(const sikvo_matrix *m)
{
    if (m == nullptr || m->rows != m->cols || m->rows == 0) return 0;
    for (int j = 0; j < m->cols; j++) {
        for (int i = 0; i < m->rows; i++) {
            // The comparison is exact, so a value off by rounding is enough to say no.
            if (sikvo_matrix_get(m, i, j) != (i == j ? 1.0 : 0.0)) return 0;
        }
    }
    return 1;
}

// Returns 7 for identity, 6 for diagonal, 4 for symmetric, 3 for upper and 2 for lower triangular,
// 1 for another square matrix, and 0 for one that is null, empty or not square.
int sikvo_matrix_get_structure(const sikvo_matrix *m)
{
    if (m == nullptr || m->rows != m->cols || m->rows == 0) return 0;
    if (sikvo_is_identity_matrix(m)) return 7;
    bool lower = true, upper = true, symm = true;
    for (int j = 0; j < m->cols; j++) {
        for (int i = 0; i < m->rows; i++) {
            double x = sikvo_matrix_get(m, i, j);
            if (i < j && x != 0.0) lower = false;
            if (i > j && x != 0.0) upper = false;
            // NaN is unequal even to itself, so one on the diagonal also rules out symmetry.
            if (x != sikvo_matrix_get(m, j, i)) symm = false;
        }
    }
    // The narrow classes must be tested first: a matrix with 2 and 3 on its diagonal passes all
    // three tests and has to come out as 6, not 4.
    if (lower && upper) return 6;
    if (symm) return 4;
    if (lower) return 2;
    if (upper) return 3;
    return 1;
}

int sikvo_matrix_rank(const sikvo_matrix *m, double tol, int *err)
{
    if (m == nullptr) {
        set_err(err, ERR_INVALID_ARG, "No matrix");
        return 0;
    }
    if (m->rows == 0 || m->cols == 0) return 0;
    Eigen::ColPivHouseholderQR<EMat> qr(emap(m));
    // A NaN tol keeps Eigen's own threshold. Otherwise a pivot counts as zero when it is not above
    // tol times the largest one.
    if (!std::isnan(tol)) qr.setThreshold(tol);
    return (int) qr.rank();
}

int sikvo_matrix_is_idempotent(const sikvo_matrix *m, double tol)
{
    if (m == nullptr || m->rows != m->cols) return 0;
    EMat a = emap(m);
    // Tests that a times a gives a again, with tol as an absolute bound on the largest difference.
    return ((a * a - a).cwiseAbs().maxCoeff() <= tol) ? 1 : 0;
}

double sikvo_matrix_one_norm(const sikvo_matrix *m)
{
    if (m == nullptr || m->rows * m->cols == 0) return NAN;
    // The largest column sum of absolute values: rows (1, -2) and (3, 4) give sums 4 and 6, so the
    // norm is 6.
    return emap(m).cwiseAbs().colwise().sum().maxCoeff();
}

double sikvo_matrix_infinity_norm(const sikvo_matrix *m)
{
    if (m == nullptr || m->rows * m->cols == 0) return NAN;
    // The largest row sum of absolute values: the same rows (1, -2) and (3, 4) give 3 and 7, so
    // the norm is 7.
    return emap(m).cwiseAbs().rowwise().sum().maxCoeff();
}

double sikvo_matrix_trace(const sikvo_matrix *m)
{
    if (m == nullptr || m->rows != m->cols) return NAN;
    return emap(m).trace();
}

// Also refuses a 0 x 0 matrix. On success err is not written, so callers that read it afterwards
// must set it to 0 first.
static int need_square(const sikvo_matrix *m, int *err)
{
    if (m == nullptr || m->rows != m->cols || m->rows == 0) {
        return set_err(err, ERR_INVALID_ARG, "The matrix must be square");
    }
    return 0;
}

double sikvo_matrix_determinant(const sikvo_matrix *m, int *err)
{
    if (need_square(m, err)) return NAN;
    return emap(m).partialPivLu().determinant();
}

/* ---- products and decompositions ---- */

sikvo_matrix *sikvo_matrix_multiply_new(const sikvo_matrix *a, const sikvo_matrix *b, int *err)
{
    if (a == nullptr || b == nullptr || a->cols != b->rows) {
        set_err(err, ERR_INVALID_ARG, "Matrices are not conformable for multiplication");
        return nullptr;
    }
    return from_eigen(emap(a) * emap(b));
}

sikvo_matrix *sikvo_matrix_transpose_new(const sikvo_matrix *m)
{
    return m ? from_eigen(emap(m).transpose()) : nullptr;
}

sikvo_matrix *sikvo_matrix_XTX_new(const sikvo_matrix *X)
{
    if (X == nullptr) return nullptr;
    ECMap x = emap(X);
    return from_eigen(x.transpose() * x);
}

sikvo_matrix *sikvo_matrix_inverse_new(const sikvo_matrix *m, int *err)
{
    if (need_square(m, err)) return nullptr;
    // Full pivoting is slower than the partial kind used for the determinant, but it reveals the
    // rank that isInvertible needs.
    Eigen::FullPivLU<EMat> lu(emap(m));
    if (!lu.isInvertible()) {
        set_err(err, ERR_SINGULAR, "Matrix is singular");
        return nullptr;
    }
    return from_eigen(lu.inverse());
}

sikvo_matrix *sikvo_matrix_cholesky_new(const sikvo_matrix *m, int *err)
{
    if (need_square(m, err)) return nullptr;
    // LLT reads only the lower triangle, so values above the diagonal have no effect on the
    // factor.
    Eigen::LLT<EMat> llt(emap(m));
    if (llt.info() != Eigen::Success) {
        set_err(err, ERR_SINGULAR, "Matrix is not positive definite");
        return nullptr;
    }
    // Assigning the triangular view to a dense matrix fills in the zeros above the diagonal.
    EMat L = llt.matrixL();
    return from_eigen(L);
}

sikvo_matrix *sikvo_matrix_QR_new(const sikvo_matrix *m, sikvo_matrix **R, int *err)
{
    if (m == nullptr || m->rows < m->cols || m->cols == 0) {
        set_err(err, ERR_INVALID_ARG, "QR decomposition needs at least as many rows as columns");
        return nullptr;
    }
    Eigen::HouseholderQR<EMat> qr(emap(m));
    // Multiplying by a rows x cols identity keeps just the first cols columns of Q: a 5 x 2 input
    // gives Q as 5 x 2 and R as 2 x 2.
    EMat Q = qr.householderQ() * EMat::Identity(m->rows, m->cols);
    if (R != nullptr) {
        // matrixQR packs R together with the Householder vectors below the diagonal, so the view
        // is needed to zero that part.
        EMat r = qr.matrixQR().topRows(m->cols).triangularView<Eigen::Upper>();
        *R = from_eigen(r);
    }
    return from_eigen(Q);
}

sikvo_matrix *sikvo_matrix_svd_values(const sikvo_matrix *m, int *err)
{
    if (m == nullptr || m->rows * m->cols == 0) {
        set_err(err, ERR_INVALID_ARG, "Empty matrix");
        return nullptr;
    }
    Eigen::JacobiSVD<EMat> svd(emap(m));
    // The values come in decreasing order and are turned into a row: a 5 x 3 matrix gives 1 x 3.
    return from_eigen(svd.singularValues().transpose());
}

sikvo_matrix *sikvo_symm_eigenvals_new(const sikvo_matrix *m, sikvo_matrix **V, int *err)
{
    if (need_square(m, err)) return nullptr;
    // The solver reads the lower triangle only. Eigenvalues come back as a column in increasing
    // order, and column j of V belongs to value j; the caller frees both matrices.
    Eigen::SelfAdjointEigenSolver<EMat> es(emap(m), V ? Eigen::ComputeEigenvectors
                                                      : Eigen::EigenvaluesOnly);
    if (es.info() != Eigen::Success) {
        set_err(err, ERR_INVALID_ARG, "Eigen decomposition failed");
        return nullptr;
    }
    if (V != nullptr) *V = from_eigen(es.eigenvectors());
    return from_eigen(es.eigenvalues());
}

sikvo_matrix *sikvo_symmetric_matrix_eigenvals(sikvo_matrix *m, int vecs, int *err)
{
    sikvo_matrix *V = nullptr;
    sikvo_matrix *ev = sikvo_symm_eigenvals_new(m, vecs ? &V : nullptr, err);
    if (V != nullptr) {
        // With vecs set, m is overwritten by the eigenvectors, which have its shape; the
        // eigenvalues are the return value.
        sikvo_matrix_copy_values(m, V);
        sikvo_matrix_free(V);
    }
    return ev;
}

sikvo_matrix *sikvo_dgeev(const sikvo_matrix *m, int, int, int *err)
{
    if (need_square(m, err)) return nullptr;
    Eigen::EigenSolver<EMat> es(emap(m), false);
    if (es.info() != Eigen::Success) {
        set_err(err, ERR_INVALID_ARG, "Eigen decomposition failed");
        return nullptr;
    }
    Eigen::VectorXcd ev = es.eigenvalues();
    // One nonzero imaginary part makes the whole result complex, so callers must look at
    // is_complex before reading it. Rows (0, -1) and (1, 0) have eigenvalues i and -i and give a
    // complex column, while a diagonal 2, 3 gives a real one.
    bool real = (ev.imag().array() == 0.0).all();
    sikvo_matrix *out = real ? sikvo_matrix_alloc(m->rows, 1) : sikvo_cmatrix_alloc(m->rows, 1);
    for (int i = 0; out != nullptr && i < m->rows; i++) {
        if (real) {
            sikvo_matrix_set(out, i, 0, ev(i).real());
        } else {
            sikvo_cmatrix_set(out, i, 0, ev(i));
        }
    }
    if (out == nullptr) set_err(err, ERR_NO_MEMORY, "Out of memory");
    return out;
}

// Moves the result src into m and frees src in either case below, so the caller must not use it
// again. Null stands for a failed allocation and leaves m unchanged.
static int replace_values(sikvo_matrix *m, sikvo_matrix *src)
{
    if (src == nullptr) return ERR_NO_MEMORY;
    // With another element count m takes over src's block, and src->val is cleared so that freeing
    // src spares it. X'X of a 5 x 2 matrix goes this way, 4 values for 10; a 2 x 6 transposed
    // keeps its 12 and is copied.
    if (src->rows * src->cols != m->rows * m->cols) {
        free(m->val);
        m->val = src->val;
        src->val = nullptr;
    } else if (src->val != nullptr) {
        memcpy(m->val, src->val, (size_t) src->rows * src->cols * sizeof(double));
    }
    // This must come before the new dimensions are stored, since the old ones give the lengths of
    // the name arrays. An unchanged shape keeps its names and t1.
    if (m->rows != src->rows || m->cols != src->cols) sikvo_matrix_destroy_info(m);
    m->rows = src->rows;
    m->cols = src->cols;
    sikvo_matrix_free(src);
    return 0;
}

int sikvo_invert_symmetric_matrix(sikvo_matrix *m)
{
    int err = need_square(m, nullptr);
    if (err) return err;
    Eigen::LDLT<EMat> ldlt(emap(m));
    // A pivot counts as zero below 1e-14 times the largest one, or times 1 if that is larger. With
    // pivots 1e6 and 1e-9 the limit is 1e-8 and the matrix is singular; with 1 and 1e-9 it passes.
    if (ldlt.info() != Eigen::Success || !ldlt.isPositive() ||
        (ldlt.vectorD().array().abs() < 1e-14 * std::max(1.0, ldlt.vectorD().cwiseAbs().maxCoeff())).any()) {
        sikvo_errmsg_set("Matrix is singular");
        return ERR_SINGULAR;
    }
    EMat inv = ldlt.solve(EMat::Identity(m->rows, m->cols));
    EMap(m->val, m->rows, m->cols) = inv;
    return 0;
}

int sikvo_matrix_cholesky_decomp(sikvo_matrix *m)
{
    return matrix_cholesky_in_place(m);
}

int matrix_XTX_in_place(sikvo_matrix *m)
{
    return m ? replace_values(m, sikvo_matrix_XTX_new(m)) : ERR_INVALID_ARG;
}

int matrix_transpose_in_place(sikvo_matrix *m)
{
    return m ? replace_values(m, sikvo_matrix_transpose_new(m)) : ERR_INVALID_ARG;
}

int matrix_cholesky_in_place(sikvo_matrix *m)
{
    // The zero matters, because sikvo_matrix_cholesky_new writes err only when it fails.
    int err = 0;
    sikvo_matrix *L = sikvo_matrix_cholesky_new(m, &err);
    return err ? err : replace_values(m, L);
}

int matrix_invert_in_place(sikvo_matrix *m)
{
    int err = 0;
    sikvo_matrix *inv = sikvo_matrix_inverse_new(m, &err);
    return err ? err : replace_values(m, inv);
}

void sikvo_matrix_multiply_by_scalar(sikvo_matrix *m, double x)
{
    for (int i = 0; m != nullptr && i < m->rows * m->cols; i++) m->val[i] *= x;
}

void sikvo_matrix_divide_by_scalar(sikvo_matrix *m, double x)
{
    for (int i = 0; m != nullptr && i < m->rows * m->cols; i++) m->val[i] /= x;
}

void sikvo_matrix_fill(sikvo_matrix *m, double x)
{
    for (int i = 0; m != nullptr && i < m->rows * m->cols; i++) m->val[i] = x;
}

int sikvo_matrix_inscribe_I(sikvo_matrix *m, int row, int col, int order)
{
    // Positions count from 0, so order 2 at row 1, column 1 needs at least 3 rows and 3 columns.
    if (m == nullptr || row < 0 || col < 0 || row + order > m->rows || col + order > m->cols) {
        sikvo_errmsg_set("The identity does not fit in the matrix");
        return ERR_INVALID_ARG;
    }
    for (int i = 0; i < order; i++) {
        for (int j = 0; j < order; j++) {
            sikvo_matrix_set(m, row + i, col + j, i == j ? 1.0 : 0.0);
        }
    }
    return 0;
}

int sikvo_matrix_random_fill(sikvo_matrix *m, int dist)
{
    if (m == nullptr) return ERR_INVALID_ARG;
    // Only two codes are taken: 1 fills with uniform values between 0 and 1, 3 with normal values
    // of mean 0 and standard deviation 1.
    if (dist == 1) {
        sikvo_rand_uniform_fill(m->val, m->rows * m->cols, 0.0, 1.0);
    } else if (dist == 3) {
        sikvo_rand_normal_fill(m->val, m->rows * m->cols, 0.0, 1.0);
    } else {
        sikvo_errmsg_set("Invalid distribution for a random matrix");
        return ERR_INVALID_ARG;
    }
    return 0;
}

int sikvo_matrix_sort_by_column(sikvo_matrix *m, int col)
{
    if (m == nullptr || col < 0 || col >= m->cols) {
        sikvo_errmsg_set("Column out of bounds");
        return ERR_INVALID_ARG;
    }
    std::vector<int> idx(m->rows);
    std::iota(idx.begin(), idx.end(), 0);
    // Sorting row numbers rather than rows lets whole rows move together, and the stable sort
    // keeps ties in their old order. A column of 3, 1, 2 gives idx 1, 2, 0.
    std::stable_sort(idx.begin(), idx.end(), [m, col](int a, int b) {
        return sikvo_matrix_get(m, a, col) < sikvo_matrix_get(m, b, col);
    });
    // Rows are read from a copy, because writing row 0 in place would destroy values that a later
    // row still needs.
    EMat src = emap(m);
    EMap dst(m->val, m->rows, m->cols);
    for (int i = 0; i < m->rows; i++) dst.row(i) = src.row(idx[i]);
    return 0;
}

/* ---- printing ---- */

static void print_value(double x, PRN *prn)
{
    // Printing the word itself keeps the output the same on platforms whose printf spells NaN
    // differently.
    if (std::isnan(x)) {
        pprintf(prn, "%12s", "nan");
    } else {
        pprintf(prn, "%12.6g", x);
    }
}

void sikvo_matrix_print_with_col_heads(const sikvo_matrix *m, const char *title,
                                       const char **heads, PRN *prn)
{
    if (m == nullptr) return;
    if (title != nullptr && *title) pprintf(prn, "%s (%d x %d)\n\n", title, m->rows, m->cols);
    if (m->rows == 0 || m->cols == 0) {
        pputs(prn, "[null]\n\n");
        return;
    }
    const char **rnames = sikvo_matrix_get_rownames(m);
    if (heads != nullptr) {
        if (rnames != nullptr) pprintf(prn, "%12s", "");
        // Cutting at 11 characters in a field of 12 leaves a space between neighbouring heads;
        // heads must have one entry for each column.
        for (int j = 0; j < m->cols; j++) pprintf(prn, "%12.11s", heads[j]);
        pputc(prn, '\n');
    }
    for (int i = 0; i < m->rows; i++) {
        if (rnames != nullptr) pprintf(prn, "%-12.11s", rnames[i]);
        for (int j = 0; j < m->cols; j++) print_value(sikvo_matrix_get(m, i, j), prn);
        pputc(prn, '\n');
    }
    pputc(prn, '\n');
}

void sikvo_matrix_print_to_prn(const sikvo_matrix *m, const char *name, PRN *prn)
{
    sikvo_matrix_print_with_col_heads(m, name ? name : "", sikvo_matrix_get_colnames(m), prn);
}

/* ---- from the dataset ---- */

static bool row_complete(const int *list, const dataset_record *dset, int t)
{
    for (int i = 1; i <= list[0]; i++) {
        // Infinite values count as missing too, not just NaN.
        if (!std::isfinite(dset->Z[list[i]][t])) return false;
    }
    return true;
}

sikvo_matrix *sikvo_matrix_data_subset(const int *list, const dataset_record *dset,
                                       int t1, int t2, int missmode, int *err)
{
    if (list == nullptr || dset == nullptr || t1 < 0 || t2 >= dset->n || t1 > t2) {
        set_err(err, ERR_INVALID_ARG, "Invalid list or sample for a data matrix");
        return nullptr;
    }
    // This check must come before row_complete, which uses the numbers as indexes.
    for (int i = 1; i <= list[0]; i++) {
        if (list[i] < 0 || list[i] >= dset->v) {
            set_err(err, ERR_UNKNOWN_SERIES, "Series number out of bounds");
            return nullptr;
        }
    }
    std::vector<int> rows;
    for (int t = t1; t <= t2; t++) {
        bool ok = row_complete(list, dset, t);
        if (!ok && missmode == 0) {
            set_err(err, ERR_MISSING, "Missing values in the data");
            return nullptr;
        }
        // Mode 0 has failed by now on an incomplete row, mode 2 keeps it, and other modes drop it.
        // If t = 3 of 0 to 4 is incomplete, mode 2 gives 5 rows and mode 1 gives 4.
        if (ok || missmode == 2) rows.push_back(t);
    }
    sikvo_matrix *m = sikvo_matrix_alloc((int) rows.size(), list[0]);
    if (m == nullptr) {
        set_err(err, ERR_NO_MEMORY, "Out of memory!");
        return nullptr;
    }
    char **names = strings_array_new(list[0]);
    for (int j = 0; j < list[0]; j++) {
        // Lists count their members from 1 and columns from 0, so column j comes from list[j + 1].
        for (size_t i = 0; i < rows.size(); i++) sikvo_matrix_set(m, (int) i, j, dset->Z[list[j + 1]][rows[i]]);
        if (names != nullptr) names[j] = sikvo_strdup(dset->varname[list[j + 1]]);
    }
    // Ownership of the array passes to m here, so it is not freed in this function.
    sikvo_matrix_set_colnames(m, names);
    sikvo_matrix_set_t1(m, t1);
    return m;
}
