// Services of later core areas that the viewer toolbars call. Each owner
// replaces its lines with the real functions.
#include "sikvo/libsikvo.h"

int md_to_sikvo(const char *, PRN *)
{
    return sikvo_not_implemented("markdown conversion");
}
