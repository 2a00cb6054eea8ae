// Placeholder for saving bootstrap data, until it is built.
#include "sikvo/estimators.h"

int bootstrap_save_data(const char *)
{
    return sikvo_not_implemented("bootstrap_save_data");
}
