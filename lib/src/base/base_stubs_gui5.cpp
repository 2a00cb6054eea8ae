// Services of later core areas that the GUI's settings push calls. Each
// owner replaces its lines with the real functions.
#include <cstring>
#include <glib.h>

#include "sikvo/libsikvo.h"

// The recorded build date lives in the user's settings file; without an
// add-ons index there is nothing to refresh.
int sikvo_is_updated(const char *) { return 0; }
int update_addons_index(int) { return 0; }
int sikvo_www_init(const char *, int) { return 0; }
int set_plotstyle(const char *) { return 0; }
const char *sikvo_tramo(void) { return ""; }
const char *sikvo_tramo_dir(void) { return ""; }
const char *sikvo_x12_arima(void) { return ""; }
const char *sikvo_x12_arima_dir(void) { return ""; }

int check_for_program(const char *prog)
{
    if (prog == nullptr || *prog == '\0') {
        return 0;
    }
    gchar *p = g_find_program_in_path(prog);
    int ok = p != nullptr;
    g_free(p);
    return ok;
}

