// Release of a VAR record, which the viewer windows call before its owner
// provides it: no VAR record can be made yet.
#include "sikvo/libsikvo.h"

void sikvo_VAR_free(VAR_model *var) {}
