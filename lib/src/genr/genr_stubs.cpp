// Entry points of generation that are still to come.
#include <cstdlib>

#include "sikvo/genr.h"

// Releases what a sikvo_value owns and answers the calls to the expression and user-variable
// interfaces with fixed results. The generate functions and those that would create a variable
// report sikvo_not_implemented, while lookups find nothing, as if the store were empty. Nothing is
// kept between calls, so the order in which they come has no effect on a result.
void sikvo_value_clear(sikvo_value *v)
{
    if (v == nullptr) return;
    free(v->series);
    sikvo_matrix_free(v->m);
    free(v->s);
    free(v->list);
    *v = sikvo_value{};
}

int generate(const char *line, dataset_record *, int, sikvo_opt, PRN *)
{
    return sikvo_not_implemented("genr");
}

// err is written without a test, so the caller must pass a valid pointer.
double generate_scalar(const char *, dataset_record *, int *err)
{
    *err = sikvo_not_implemented("genr");
    // Under IEEE arithmetic 0.0 / 0.0 is NaN, so a caller that overlooks err doesn't take the
    // result for a real number.
    return 0.0 / 0.0;
}

double generate_boolean(const char *, dataset_record *, PRN *, int *err)
{
    *err = sikvo_not_implemented("genr");
    return 0.0 / 0.0;
}

double *generate_series(const char *, dataset_record *, PRN *, int *err)
{
    *err = sikvo_not_implemented("genr");
    return nullptr;
}

int *generate_list(const char *, dataset_record *, int, int *err)
{
    *err = sikvo_not_implemented("genr");
    return nullptr;
}

sikvo_matrix *generate_matrix(const char *, dataset_record *, int *err)
{
    *err = sikvo_not_implemented("genr");
    return nullptr;
}

char *generate_string(const char *, dataset_record *, int *err)
{
    *err = sikvo_not_implemented("genr");
    return nullptr;
}

int generate_value(const char *, dataset_record *, sikvo_value *, PRN *)
{
    return sikvo_not_implemented("genr");
}

int generate_void(const char *, dataset_record *, PRN *)
{
    return sikvo_not_implemented("genr");
}

int genr_get_last_output_type(void) { return TYPE_NONE; }

user_var *get_user_var_by_name(const char *) { return nullptr; }
user_var *get_user_var_of_type_by_name(const char *, int) { return nullptr; }
const char *user_var_get_name(const user_var *) { return nullptr; }
int user_var_get_type(const user_var *) { return TYPE_NONE; }
void *user_var_get_value(const user_var *) { return nullptr; }
double user_var_get_scalar_value(const user_var *) { return 0.0 / 0.0; }
int user_var_get_level(const user_var *) { return 0; }
int user_var_add_or_replace(const char *, int, void *) { return sikvo_not_implemented("user variables"); }
int user_var_add(const char *, int, void *) { return sikvo_not_implemented("user variables"); }
// With no variable in the store, a name to delete is reported as unknown.
int user_var_delete_by_name(const char *, PRN *) { return ERR_UNKNOWN_SERIES; }
int sikvo_is_user_var(const char *) { return 0; }
// Push and pop leave the level at 0, which agrees with what current_user_var_level reports.
int push_user_var_level(void) { return 0; }
int pop_user_var_level(void) { return 0; }
int current_user_var_level(void) { return 0; }
void destroy_user_vars(void) {}
int sikvo_scalar_add(const char *, double) { return sikvo_not_implemented("scalars"); }
int sikvo_is_scalar(const char *) { return 0; }
// Here err may be null, unlike in generate_scalar; the NaN then is the one sign of failure.
double sikvo_scalar_get_value(const char *, int *err) { if (err) *err = ERR_UNKNOWN_SERIES; return 0.0 / 0.0; }
int sikvo_scalar_set_value(const char *, double) { return ERR_UNKNOWN_SERIES; }
// parse_list_text takes null to mean that the name is no list, and goes on to look for a series.
int *get_list_by_name(const char *) { return nullptr; }
int remember_list(const int *, const char *, PRN *) { return sikvo_not_implemented("named lists"); }
