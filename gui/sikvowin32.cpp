// The platform layer on Linux.
#include <cstdio>
#include <string>

#include "sikvo/libsikvo.h"
#include "sikvowin32.h"

namespace {
std::string recorded_locale;
}

void sikvo_win32_debug_init(int debug)
{
    set_windebug(debug ? 1 : 0);
}

void sikvo_win32_init(int debug, int ignore_rc)
{
    (void) debug;
    (void) ignore_rc;
    // Until the settings files are read, push the default paths so that
    // the working directory exists.
    sikvo_paths paths{};
    g_strlcpy(paths.workdir, sikvo_workdir(), MAXLEN);
    if (sikvo_set_paths(&paths) != 0) {
        fprintf(stderr, "%s\n", sikvo_errmsg_get());
        sikvo_error_clear();
    }
}

void record_win32_locale(const char *locale)
{
    recorded_locale = locale ? locale : "";
}
