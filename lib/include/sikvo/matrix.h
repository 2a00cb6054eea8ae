/* Matrices: column-major values, optional row and column names. */
#ifndef SIKVO_MATRIX_H
#define SIKVO_MATRIX_H

#include "sikvo/base.h"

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

#define sikvo_matrix_get(m, i, j) ((m)->val[(i) + (j) * (m)->rows])
#define sikvo_matrix_set(m, i, j, x) ((m)->val[(i) + (j) * (m)->rows] = (x))

#endif
