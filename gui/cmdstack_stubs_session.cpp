// Stand-ins for the command log's session hooks until the command log
// module defines them; its definitions take precedence at link time.
#include <cstddef>

#include "cmdstack_stubs_session.h"

__attribute__((weak)) char *get_logfile_content(int *err)
{
    if (err != nullptr) *err = 0;
    return nullptr;
}

__attribute__((weak)) void set_session_log(const char *, int) {}

__attribute__((weak)) void maybe_suspend_session_log(void) {}
