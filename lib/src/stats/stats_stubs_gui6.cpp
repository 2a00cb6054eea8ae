// Release of a cross-tabulation, needed by the viewer windows before the
// cross-tabulation code provides it.
#include <cstdlib>

#include "sikvo/libsikvo.h"
#include "sikvo/describe.h"

void free_xtab(Xtab *tab)
{
    free(tab);
}
