// User functions: still to come.
#include "sikvo/genr.h"

// Placeholders: lookup by name finds nothing, and a call reports itself as not implemented.
ufunc *get_user_function_by_name(const char *)
{
    return nullptr;
}

int sikvo_call_user_function(ufunc *, sikvo_value *, int, dataset_record *, sikvo_value *, PRN *)
{
    return sikvo_not_implemented("user functions");
}
