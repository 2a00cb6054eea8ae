// Library-side members of a session folder besides the archive itself.
#include "sikvo/session.h"
#include "sikvo/exec.h"
#include "sikvo/genr.h"
#include "sikvo/model.h"
#include "sikvo/objstack.h"

void libsikvo_session_cleanup(int keep)
{
    set_as_last_model(nullptr, 0);
    unset_genr_model();
    if (!keep) sikvo_clear_object_stack();
}
