// Library-side members of a session folder besides the archive itself.
#include "sikvo/session.h"
#include "sikvo/exec.h"
#include "sikvo/genr.h"
#include "sikvo/model.h"
#include "sikvo/objstack.h"

int write_loaded_functions_file(const char *, int)
{
    if (n_user_functions() == 0) return 0;
    return sikvo_not_implemented("saving user functions in a session file");
}

int read_session_functions_file(const char *)
{
    return sikvo_not_implemented("reading user functions from a session file");
}

void libsikvo_session_cleanup(int keep)
{
    set_as_last_model(nullptr, 0);
    unset_genr_model();
    if (!keep) sikvo_clear_object_stack();
}
