// The properties window of a user matrix.
#include <cmath>
#include <cstring>
#include <glib/gi18n.h>

#include "matrix_props.h"
#include "base_utils.h"
#include "viewers.h"

namespace {

// A label padded to width characters, whatever its bytes.
void print_label(PRN *prn, const char *label, int width)
{
    // A printf field width counts bytes, while a UTF-8 label can use several bytes per character,
    // so the surplus is added to the width. "Größe" has 5 characters in 7 bytes: extra is 2, and a
    // width of 12 becomes 14 bytes, which shows as 12 columns.
    int extra = (int) strlen(label) - (int) g_utf8_strlen(label, -1);
    pprintf(prn, "%-*s ", width + extra, label);
}

void int_line(PRN *prn, const char *label, int k)
{
    print_label(prn, label, 12);
    pprintf(prn, "%3d\n", k);
}

void real_line(PRN *prn, const char *label, double x)
{
    print_label(prn, label, 16);
    pprintf(prn, "%.8g\n", x);
}

// Whether the eigenvalues show the matrix is not idempotent: each must be
// 0 or 1.
bool eigenvalues_rule_out_idempotence(const sikvo_matrix *ev, double tol)
{
    // Complex eigenvalues are stored as pairs, real part at 2 * i and imaginary part after it. A
    // root x passes when (1 - x) * x is within tol of zero, so 0 and 1 pass, while 0.5 gives 0.25
    // and rules idempotence out. A false result proves nothing by itself.
    for (int i = 0; i < ev->rows; i++) {
        double x = ev->is_complex ? ev->val[2 * i] : ev->val[i];
        if (ev->is_complex && std::fabs(ev->val[2 * i + 1]) > tol) return true;
        if (std::fabs((1 - x) * x) > tol) return true;
    }
    return false;
}

void print_eigenvalues(PRN *prn, const sikvo_matrix *ev)
{
    pprintf(prn, "\n%s:\n", _("Eigenvalues"));
    for (int i = 0; i < ev->rows; i++) {
        if (ev->is_complex) {
            pprintf(prn, "  (%.8g, %.8g)\n", ev->val[2 * i], ev->val[2 * i + 1]);
        } else {
            pprintf(prn, "  %.8g\n", ev->val[i]);
        }
    }
}

// The one-line reports of special matrices; false when none applies.
bool special_case(PRN *prn, const sikvo_matrix *m)
{
    // The order matters: the empty test comes first so that val[0] is read only when an element
    // exists, and the 1 x 1 test precedes the identity test so that a lone 1 is reported as a
    // scalar.
    if (m->rows == 0 || m->cols == 0) {
        pprintf(prn, _("Null matrix, %d x %d\n"), m->rows, m->cols);
    } else if (m->rows == 1 && m->cols == 1) {
        pprintf(prn, _("Scalar matrix, value %g\n"), m->val[0]);
    } else if (sikvo_is_identity_matrix(m)) {
        pprintf(prn, _("Identity matrix, order %d\n"), m->rows);
    } else if (sikvo_is_zero_matrix(m)) {
        pprintf(prn, _("Null matrix, %d x %d\n"), m->rows, m->cols);
    } else {
        return false;
    }
    return true;
}

void print_norms(PRN *prn, const sikvo_matrix *m)
{
    pputc(prn, '\n');
    real_line(prn, _("1-norm"), sikvo_matrix_one_norm(m));
    real_line(prn, _("Infinity-norm"), sikvo_matrix_infinity_norm(m));
}

// N_ only marks the names for translation, so the caller must pass the result through _(). Codes
// without a name give nullptr, and the caller then prints no structure line.
const char *structure_name(int code)
{
    switch (code) {
    case 2: return N_("Lower triangular");
    case 3: return N_("Upper triangular");
    case 4: return N_("Symmetric");
    case 5: return N_("Hermitian");
    case 6: return N_("Diagonal");
    default: return nullptr;
    }
}

// The determinant is computed on copy, so m stays intact and the caller must not rely on copy's
// values afterwards. With a null copy only the trace is printed.
void print_trace_and_determinant(PRN *prn, const sikvo_matrix *m, sikvo_matrix *copy)
{
    int err = 0;
    if (m->is_complex) {
        sikvo_matrix *tr = sikvo_cmatrix_trace(m, &err);
        if (tr != nullptr) sikvo_cmatrix_print(tr, _("Trace"), prn);
        sikvo_matrix_free(tr);
    } else {
        real_line(prn, _("Trace"), sikvo_matrix_trace(m));
    }
    if (copy == nullptr) return;
    // Cleared so that a failed trace does not suppress the determinant.
    err = 0;
    if (m->is_complex) {
        sikvo_matrix *det = sikvo_cmatrix_determinant(copy, 0, &err);
        if (det != nullptr && !err) sikvo_cmatrix_print(det, _("Determinant"), prn);
        sikvo_matrix_free(det);
    } else {
        double det = sikvo_matrix_determinant(copy, &err);
        if (!err) real_line(prn, _("Determinant"), det);
    }
}

// Square matrices: structure, definiteness, idempotence, norms, trace,
// determinant and eigenvalues.
void print_square_properties(PRN *prn, const sikvo_matrix *m, int code, int rank)
{
    const double tol = 1e-12;
    pprintf(prn, "%s\n", _("Square"));
    const char *sname = structure_name(code);
    if (sname != nullptr) pprintf(prn, "%s\n", _(sname));
    sikvo_matrix *copy = nullptr;
    sikvo_matrix *ev = nullptr;
    int err = 0;
    if (code == 4) {
        copy = sikvo_matrix_copy(m);
        if (copy != nullptr) {
            // a singular matrix can pass the decomposition by rounding
            bool pd = sikvo_matrix_cholesky_decomp(copy) == 0 && rank == m->rows;
            pprintf(prn, "%s\n", pd ? _("Positive definite") : _("Not positive definite"));
            // The decomposition worked inside copy, so m's values are put back before the
            // eigenvalues are taken, and again afterwards for the determinant.
            sikvo_matrix_copy_values(copy, m);
            ev = sikvo_symmetric_matrix_eigenvals(copy, 0, &err);
            if (err) {
                // Resetting ev to null lets the general solver below try again for a real matrix.
                sikvo_matrix_free(ev);
                ev = nullptr;
            }
            sikvo_matrix_copy_values(copy, m);
        }
    }
    if (ev == nullptr && !m->is_complex) {
        err = 0;
        ev = sikvo_dgeev(m, 0, 0, &err);
        if (err) {
            sikvo_matrix_free(ev);
            ev = nullptr;
        }
    }
    // The eigenvalues can only reject; otherwise the matrix itself is tested. The rows (0, 1) and
    // (0, 0) have eigenvalues 0 and 0, yet their square is the zero matrix, so the direct test is
    // still needed. It also decides when ev is null.
    bool idem = ev != nullptr && eigenvalues_rule_out_idempotence(ev, tol)
                    ? false
                    : sikvo_matrix_is_idempotent(m, tol) != 0;
    pprintf(prn, "%s\n", idem ? _("Idempotent") : _("Not idempotent"));
    print_norms(prn, m);
    // Only the symmetric branch has made a copy by now.
    if (copy == nullptr) copy = sikvo_matrix_copy(m);
    print_trace_and_determinant(prn, m, copy);
    if (ev != nullptr) print_eigenvalues(prn, ev);
    sikvo_matrix_free(ev);
    sikvo_matrix_free(copy);
}

} // namespace

void print_matrix_properties(const sikvo_matrix *m, const char *name, PRN *prn)
{
    const char *title = m->is_complex ? _("Properties of complex matrix %s")
                                      : _("Properties of matrix %s");
    // The translated title serves as the format, so each translation must keep its single %s.
    pprintf(prn, title, name != nullptr ? name : "");
    pputs(prn, "\n\n");
    if (special_case(prn, m)) return;
    int err = 0;
    int_line(prn, _("Rows"), m->rows);
    int_line(prn, _("Columns"), m->cols);
    int rank = sikvo_matrix_rank(m, NAN, &err);
    int_line(prn, _("Rank"), rank);
    int code = sikvo_matrix_get_structure(m);
    // Code 0 gets the norms alone; any other code is handled as square, even one that
    // structure_name does not know.
    if (code == 0) {
        print_norms(prn, m);
    } else {
        print_square_properties(prn, m, code, rank);
    }
}

void view_matrix_properties(const sikvo_matrix *m, const char *name)
{
    if (m == nullptr) return;
    PRN *prn = nullptr;
    if (bufopen(&prn) != 0) return;
    print_matrix_properties(m, name, prn);
    gchar *title = g_strdup_printf("sikvo: %s", name != nullptr ? name : _("untitled"));
    view_buffer(prn, 78, 400, title, PRINT, nullptr);
    g_free(title);
}
