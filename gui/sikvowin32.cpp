// The platform layer on Linux.
#include <cstdio>
#include <cstring>
#include <string>

#include "sikvo/libsikvo.h"
#include "settings.h"
#include "sikvowin32.h"

namespace {
// Stays empty until record_win32_locale is given a name; while it is empty the language lookup
// asks the C library instead.
std::string recorded_locale;
}

void sikvo_win32_debug_init(int debug)
{
    set_windebug(debug ? 1 : 0);
}

void sikvo_win32_init(int debug, int ignore_rc)
{
    read_win32_config(debug, ignore_rc);
    set_sikvo_startdir();
}

void record_win32_locale(const char *locale)
{
    recorded_locale = locale ? locale : "";
}

int win32_lang_id_from_locale(void)
{
    const char *loc = !recorded_locale.empty() ? recorded_locale.c_str() : setlocale(LC_ALL, nullptr);
    if (loc == nullptr || !strcmp(loc, "C") || !strcmp(loc, "POSIX")) {
        return 0;
    }
    // The name is cut at the first underscore, dot or at-sign, so "de_DE.UTF-8" is compared as
    // "de".
    std::string lang(loc, strcspn(loc, "_.@"));
    for (int id = 2; id <= 22; id++) {
        const char *name = sikvo_lang_string_from_id(id);
        // Only as many characters as lang holds are compared, ignoring case, and the lowest
        // matching id wins.
        if (name != nullptr && g_ascii_strncasecmp(name, lang.c_str(), lang.size()) == 0) {
            return id;
        }
    }
    return 0;
}
