#include "sikvocli-mpi.h"

#if defined(__SANITIZE_ADDRESS__)
#define SIKVO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIKVO_LEAK_CHECKED 1
#endif
#endif

#ifdef SIKVO_LEAK_CHECKED
// The MPI runtime keeps what its components allocate to the end, and some
// of them are unloaded by then: the leak check takes full stacks here, so
// that every such block is seen to come from the runtime's libraries,
// and leaves those out. Our own leaks are still reported.
extern "C" const char *__lsan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libmpi.so\nleak:libopen-pal.so\nleak:libopen-rte.so\nleak:libpmix.so\nleak:libhwloc.so\n"
           "leak:libevent\n";
}
#endif

int main(int argc, char **argv)
{
    return sikvompi_main(argc, argv);
}
