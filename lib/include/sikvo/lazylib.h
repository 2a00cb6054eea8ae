/* Libraries opened the first time a feature needs them instead of being
   linked: loading and relocating them, and what they pull in, would
   otherwise be paid by every program at start-up. */
#ifndef SIKVO_LAZYLIB_H
#define SIKVO_LAZYLIB_H
#include "sikvo/api.h"

SIKVO_API_BEGIN

/* The library of that soname, opened with all its symbols bound, or NULL;
   why it failed is then in *why (when given; the dynamic loader's words,
   valid until the next call). It stays open to the end of the process,
   as a linked one would. */
void *lazy_library_open(const char *soname, const char **why);

/* The address of a symbol of an opened library, or NULL. */
void *lazy_library_symbol(void *lib, const char *name);

/* Non-zero when the dynamic loader would find a file for that soname built
   for this machine, looked up where it looks (LD_LIBRARY_PATH, its cache,
   the system folders), without loading anything. */
int lazy_library_present(const char *soname);

SIKVO_API_END

#ifdef __cplusplus
/* The same symbol, in a function pointer of the caller's kind. */
template <typename F>
bool lazy_symbol(void *lib, const char *name, F &f)
{
    f = reinterpret_cast<F>(lazy_library_symbol(lib, name));
    return f != nullptr;
}
#endif

#endif
