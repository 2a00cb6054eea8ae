// Named-list count the main window needs before the full user-variable
// store provides it.
#include "sikvo/libsikvo.h"

int n_user_lists(void)
{
    return 0;
}
