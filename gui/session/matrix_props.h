// A window describing a user matrix: size, rank, structure, norms and,
// for square matrices, trace, determinant and eigenvalues.
#ifndef MATRIX_PROPS_H
#define MATRIX_PROPS_H

#include "sikvo/libsikvo.h"

// The report, into prn.
void print_matrix_properties(const sikvo_matrix *m, const char *name, PRN *prn);
// The report in a text window of its own; nothing for a null matrix.
void view_matrix_properties(const sikvo_matrix *m, const char *name);

#endif
