// Named-list count the main window needs before the full user-variable
// store provides it.
#include "sikvo/libsikvo.h"

int n_user_lists(void)
{
    return 0;
}

// No bundle can be made yet, so there is nothing to release or name.
void sikvo_bundle_destroy(sikvo_bundle *b) {}
const char *sikvo_bundle_get_creator(sikvo_bundle *b) { return nullptr; }
user_var *get_user_var_by_data(const void *data) { return nullptr; }
