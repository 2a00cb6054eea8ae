// Making, copying and freeing matrices.
#include <cstdlib>
#include <cstring>

#include "sikvo/matrix.h"

struct sikvo_matrix_info_ {
    char **colnames;
    char **rownames;
    int t1;
};

sikvo_matrix *sikvo_matrix_alloc(int rows, int cols)
{
    if (rows < 0 || cols < 0) {
        return nullptr;
    }
    sikvo_matrix *m = (sikvo_matrix *) calloc(1, sizeof *m);
    if (m == nullptr) {
        return nullptr;
    }
    m->rows = rows;
    m->cols = cols;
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

sikvo_matrix *sikvo_matrix_copy(const sikvo_matrix *src)
{
    if (src == nullptr) {
        return nullptr;
    }
    sikvo_matrix *m = sikvo_matrix_alloc(src->rows, src->cols);
    if (m != nullptr && src->val != nullptr) {
        memcpy(m->val, src->val, (size_t) src->rows * src->cols * sizeof(double));
    }
    if (m != nullptr) {
        m->is_complex = src->is_complex;
    }
    return m;
}

void sikvo_matrix_free(sikvo_matrix *m)
{
    if (m == nullptr) {
        return;
    }
    if (m->info != nullptr) {
        free(m->info);
    }
    free(m->val);
    free(m);
}
