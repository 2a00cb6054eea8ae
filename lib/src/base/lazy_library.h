// Libraries the core opens the first time a feature needs them instead of
// linking them: loading and relocating them (and what they pull in) would
// otherwise be paid by every program at start-up.
#ifndef SIKVO_LAZY_LIBRARY_H
#define SIKVO_LAZY_LIBRARY_H

#include <string>

// The library of that soname, opened with all its symbols bound, or null;
// why it failed is then in *why (dlerror's words). It stays open to the
// end of the process, as a linked one would.
void *lazy_library_open(const char *soname, std::string *why);

// The address of a symbol of an opened library, or null.
void *lazy_library_raw_symbol(void *lib, const char *name);

// The same, in a function pointer of the caller's kind.
template <typename F>
bool lazy_symbol(void *lib, const char *name, F &f)
{
    f = reinterpret_cast<F>(lazy_library_raw_symbol(lib, name));
    return f != nullptr;
}

// Whether the dynamic loader would find a file for that soname built for
// this machine, looked up where it looks (LD_LIBRARY_PATH, its cache, the
// system folders) without loading anything.
bool lazy_library_present(const char *soname);

#endif
