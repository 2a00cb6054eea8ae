// Option values are the interpreter's; until they exist nothing can be
// attached, so the getters report none.
#include <cmath>

#include "sikvo/cmd.h"

int set_optval_string(int, sikvo_opt, const char *) { return sikvo_not_implemented("option values"); }
int set_optval_int(int, sikvo_opt, int) { return sikvo_not_implemented("option values"); }
int set_optval_double(int, sikvo_opt, double) { return sikvo_not_implemented("option values"); }
const char *get_optval_string(int, sikvo_opt) { return nullptr; }

int get_optval_int(int, sikvo_opt, int *err)
{
    if (err) *err = sikvo_not_implemented("option values");
    return 0;
}

double get_optval_double(int, sikvo_opt, int *err)
{
    if (err) *err = sikvo_not_implemented("option values");
    return NAN;
}
