/* Matrices: column-major values, optional row and column names. */
#ifndef SIKVO_MATRIX_H
#define SIKVO_MATRIX_H
#include "sikvo/api.h"

#include <complex>

#include "sikvo/base.h"

SIKVO_API_BEGIN

typedef struct sikvo_matrix_info_ sikvo_matrix_info;

typedef struct sikvo_matrix_ {
    int rows;
    int cols;
    double *val;          /* element (i, j) at val[i + j * rows] */
    int is_complex;
    sikvo_matrix_info *info;  /* names and starting observation, or NULL */
} sikvo_matrix;

sikvo_matrix *sikvo_matrix_alloc(int rows, int cols);
sikvo_matrix *sikvo_null_matrix_new(void);
sikvo_matrix *sikvo_matrix_copy(const sikvo_matrix *m);
void sikvo_matrix_free(sikvo_matrix *m);
/* Copies values of a matrix of the same dimensions. */
int sikvo_matrix_copy_values(sikvo_matrix *dst, const sikvo_matrix *src);
void sikvo_matrix_destroy_info(sikvo_matrix *m);

/* ---- names and data ---- */

const char **sikvo_matrix_get_colnames(const sikvo_matrix *m);
const char **sikvo_matrix_get_rownames(const sikvo_matrix *m);
/* Take the array of cols (rows) names; NULL removes them. */
int sikvo_matrix_set_colnames(sikvo_matrix *m, char **names);
int sikvo_matrix_set_rownames(sikvo_matrix *m, char **names);
int sikvo_matrix_get_t1(const sikvo_matrix *m);
void sikvo_matrix_set_t1(sikvo_matrix *m, int t1);
/* Names from a blank-separated string: "weight t". */
int umatrix_set_names_from_string(sikvo_matrix *m, const char *s, int byrow);

/* ---- properties ---- */

int sikvo_is_identity_matrix(const sikvo_matrix *m);
int sikvo_is_zero_matrix(const sikvo_matrix *m);
int sikvo_matrix_get_structure(const sikvo_matrix *m);
int sikvo_matrix_rank(const sikvo_matrix *m, double tol, int *err);
int sikvo_matrix_is_idempotent(const sikvo_matrix *m, double tol);
double sikvo_matrix_one_norm(const sikvo_matrix *m);
double sikvo_matrix_infinity_norm(const sikvo_matrix *m);
double sikvo_matrix_trace(const sikvo_matrix *m);
double sikvo_matrix_determinant(const sikvo_matrix *m, int *err);

/* ---- products and decompositions (new matrices; NULL and *err on failure) ---- */

sikvo_matrix *sikvo_matrix_multiply_new(const sikvo_matrix *a, const sikvo_matrix *b, int *err);
sikvo_matrix *sikvo_matrix_transpose_new(const sikvo_matrix *m);
sikvo_matrix *sikvo_matrix_XTX_new(const sikvo_matrix *X);
sikvo_matrix *sikvo_matrix_inverse_new(const sikvo_matrix *m, int *err);
/* Lower triangular L with L L' = m. */
sikvo_matrix *sikvo_matrix_cholesky_new(const sikvo_matrix *m, int *err);
/* Q of the thin QR decomposition; R into *R when R is not NULL. */
sikvo_matrix *sikvo_matrix_QR_new(const sikvo_matrix *m, sikvo_matrix **R, int *err);
/* Singular values as a row vector. */
sikvo_matrix *sikvo_matrix_svd_values(const sikvo_matrix *m, int *err);
/* Ascending eigenvalues of a symmetric matrix (a column); the vectors
   into *V when V is not NULL. */
sikvo_matrix *sikvo_symm_eigenvals_new(const sikvo_matrix *m, sikvo_matrix **V, int *err);
/* Eigenvalues of a general matrix: an n x 1 column, complex when any
   eigenvalue is. */
sikvo_matrix *sikvo_dgeev(const sikvo_matrix *m, int vecs_l, int vecs_r, int *err);
/* In place; destroys its input as the name says. */
sikvo_matrix *sikvo_symmetric_matrix_eigenvals(sikvo_matrix *m, int vecs, int *err);
int sikvo_invert_symmetric_matrix(sikvo_matrix *m);
int sikvo_matrix_cholesky_decomp(sikvo_matrix *m);

/* ---- in place ---- */

int matrix_XTX_in_place(sikvo_matrix *m);
int matrix_transpose_in_place(sikvo_matrix *m);
int matrix_cholesky_in_place(sikvo_matrix *m);
int matrix_invert_in_place(sikvo_matrix *m);
void sikvo_matrix_multiply_by_scalar(sikvo_matrix *m, double x);
void sikvo_matrix_divide_by_scalar(sikvo_matrix *m, double x);
void sikvo_matrix_fill(sikvo_matrix *m, double x);
int sikvo_matrix_inscribe_I(sikvo_matrix *m, int row, int col, int order);
/* 1 uniform (0, 1), 3 standard normal. */
int sikvo_matrix_random_fill(sikvo_matrix *m, int dist);
int sikvo_matrix_sort_by_column(sikvo_matrix *m, int col);

/* ---- printing ---- */

void sikvo_matrix_print_to_prn(const sikvo_matrix *m, const char *name, PRN *prn);
void sikvo_matrix_print_with_col_heads(const sikvo_matrix *m, const char *title,
                                       const char **heads, PRN *prn);

/* ---- complex matrices: is_complex set, element (i, j) the pair
   val[2k], val[2k + 1] (real, imaginary), k = i + j * rows ---- */

sikvo_matrix *sikvo_cmatrix_alloc(int rows, int cols);
/* A real matrix gives its element with imaginary part 0. */
std::complex<double> sikvo_cmatrix_get(const sikvo_matrix *m, int i, int j);
void sikvo_cmatrix_set(sikvo_matrix *m, int i, int j, std::complex<double> z);
/* 1 x 1 complex results; NULL and *err for a matrix that is not square. */
sikvo_matrix *sikvo_cmatrix_trace(const sikvo_matrix *m, int *err);
/* logdet non-zero: the (principal) log of the determinant. */
sikvo_matrix *sikvo_cmatrix_determinant(sikvo_matrix *m, int logdet, int *err);
/* A 1 x 1 matrix prints as "title: value", others with a heading. */
void sikvo_cmatrix_print(const sikvo_matrix *m, const char *title, PRN *prn);

#define sikvo_matrix_get(m, i, j) ((m)->val[(i) + (j) * (m)->rows])
#define sikvo_matrix_set(m, i, j, x) ((m)->val[(i) + (j) * (m)->rows] = (x))

SIKVO_API_END
#endif
