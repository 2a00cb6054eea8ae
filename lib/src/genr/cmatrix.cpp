// Complex matrices: element (i, j) is the pair val[2k], val[2k + 1] (real,
// imaginary) with k = i + j * rows, the layout of std::complex<double>.
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>

#include <Eigen/Dense>

#include "sikvo/matrix.h"
#include "sikvo/print.h"

using ECMat = Eigen::MatrixXcd;

namespace {

// Records the message and, when err is given, the code. The callers here then return null or false
// themselves.
int fail(int *err, int code, const char *msg)
{
    sikvo_errmsg_set(msg);
    if (err) *err = code;
    return code;
}

// A complex matrix's values as Eigen's; a real one is widened.
ECMat cmap(const sikvo_matrix *m)
{
    ECMat e(m->rows, m->cols);
    for (int j = 0; j < m->cols; j++) {
        for (int i = 0; i < m->rows; i++) e(i, j) = sikvo_cmatrix_get(m, i, j);
    }
    return e;
}

// Wraps a number as a 1 x 1 complex matrix, the form in which trace and determinant return their
// result.
sikvo_matrix *complex_scalar(std::complex<double> z, int *err)
{
    sikvo_matrix *out = sikvo_cmatrix_alloc(1, 1);
    if (out == nullptr) {
        fail(err, ERR_NO_MEMORY, "Out of memory");
        return nullptr;
    }
    sikvo_cmatrix_set(out, 0, 0, z);
    return out;
}

// Rejects null and empty matrices along with non-square ones, so callers may use rows as the size
// without further tests.
bool square_or_fail(const sikvo_matrix *m, int *err)
{
    if (m == nullptr || m->rows == 0 || m->rows != m->cols) {
        fail(err, ERR_INVALID_ARG, "The matrix is not square");
        return false;
    }
    return true;
}

void print_complex(std::complex<double> z, PRN *prn)
{
    // The sign of the imaginary part is printed as a separate character and the magnitude after
    // it, so 1 - 2i does not come out as 1 + -2i. signbit also sees the sign of a negative zero. A
    // real part of zero is replaced by plain 0.0 to drop such a sign.
    double im = z.imag();
    pprintf(prn, "%10.5g %c %7.5gi", z.real() == 0 ? 0.0 : z.real(), std::signbit(im) ? '-' : '+',
            std::fabs(im));
}

} // namespace

sikvo_matrix *sikvo_cmatrix_alloc(int rows, int cols)
{
    if (rows < 0 || cols < 0) return nullptr;
    // The storage is requested as a real matrix with twice the columns, then cols is set back to
    // the complex count. A 2 x 3 matrix thus has room for 12 doubles while cols says 3, so code
    // that walks val must look at is_complex.
    sikvo_matrix *m = sikvo_matrix_alloc(rows, 2 * cols);
    if (m == nullptr) return nullptr;
    m->cols = cols;
    m->is_complex = 1;
    return m;
}

std::complex<double> sikvo_cmatrix_get(const sikvo_matrix *m, int i, int j)
{
    // In a 2 x 3 complex matrix, element (1, 2) has k = 1 + 2 * 2 = 5 and is read from val[10] and
    // val[11]. A real matrix has one double per element, so k is used directly and the imaginary
    // part is 0.
    size_t k = (size_t) i + (size_t) j * (size_t) m->rows;
    if (!m->is_complex) return {m->val[k], 0.0};
    return {m->val[2 * k], m->val[2 * k + 1]};
}

// Writes two doubles per element without looking at is_complex, so the matrix must be one made by
// sikvo_cmatrix_alloc.
void sikvo_cmatrix_set(sikvo_matrix *m, int i, int j, std::complex<double> z)
{
    size_t k = (size_t) i + (size_t) j * (size_t) m->rows;
    m->val[2 * k] = z.real();
    m->val[2 * k + 1] = z.imag();
}

sikvo_matrix *sikvo_cmatrix_trace(const sikvo_matrix *m, int *err)
{
    if (err) *err = 0;
    if (!square_or_fail(m, err)) return nullptr;
    std::complex<double> tr = 0;
    for (int i = 0; i < m->rows; i++) tr += sikvo_cmatrix_get(m, i, i);
    return complex_scalar(tr, err);
}

sikvo_matrix *sikvo_cmatrix_determinant(sikvo_matrix *m, int logdet, int *err)
{
    if (err) *err = 0;
    if (!square_or_fail(m, err)) return nullptr;
    std::complex<double> det = cmap(m).partialPivLu().determinant();
    if (logdet) {
        // The logarithm of zero is not finite, so an exactly zero determinant is reported as
        // singular. Otherwise the complex logarithm is taken, which also serves negative values: a
        // determinant of -1 gives pi times i.
        if (det == 0.0) {
            fail(err, ERR_SINGULAR, "Matrix is singular");
            return nullptr;
        }
        det = std::log(det);
    }
    return complex_scalar(det, err);
}

void sikvo_cmatrix_print(const sikvo_matrix *m, const char *title, PRN *prn)
{
    if (m == nullptr) return;
    if (title != nullptr && *title) {
        // A titled 1 x 1 matrix is printed like a number, on the same line as its title. Without a
        // title it goes through the general loop below.
        if (m->rows == 1 && m->cols == 1) {
            pprintf(prn, "%s: ", title);
            print_complex(sikvo_cmatrix_get(m, 0, 0), prn);
            pputs(prn, "\n");
            return;
        }
        pprintf(prn, "%s (%d x %d)\n\n", title, m->rows, m->cols);
    }
    if (m->rows == 0 || m->cols == 0) {
        pputs(prn, "[null]\n\n");
        return;
    }
    for (int i = 0; i < m->rows; i++) {
        for (int j = 0; j < m->cols; j++) {
            pputs(prn, j > 0 ? "  " : "");
            print_complex(sikvo_cmatrix_get(m, i, j), prn);
        }
        pputc(prn, '\n');
    }
    pputc(prn, '\n');
}
