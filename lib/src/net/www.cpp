// The package server: HTTP set-up, the update check and the add-ons index,
// and whether files can be mailed.
#include "sikvo/base.h"
#include "sikvo/net.h"

// The recorded build date lives in the user's settings file; without an
// add-ons index there is nothing to refresh.
int sikvo_is_updated(const char *) { return 0; }
int update_addons_index(int) { return 0; }
int sikvo_www_init(const char *, int) { return 0; }

int curl_does_smtp(void) { return 0; }
