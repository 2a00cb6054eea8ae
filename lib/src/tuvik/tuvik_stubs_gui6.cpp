// Release functions the viewer windows call before their owners provide
// them: no console state or VAR record can be made yet.
#include "sikvo/libsikvo.h"

void sikvo_exec_state_destroy(exec_state *s) {}
void sikvo_VAR_free(VAR_model *var) {}
