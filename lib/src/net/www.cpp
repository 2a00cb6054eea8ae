// The update check, the add-ons index, the manuals' download and whether
// files can be mailed.
#include <cstdlib>
#include <cstring>
#include <string>
#include <glib/gstdio.h>

#include "sikvo/base.h"
#include "sikvo/net.h"
#include "sikvo/strutils.h"
#include "net_internal.h"

// The recorded build date lives in the user's settings file; the add-ons
// are found by searching the package folders, so there is no index to
// refresh.
int sikvo_is_updated(const char *) { return 0; }
int update_addons_index(int) { return 0; }

int curl_does_smtp(void) { return 0; }

namespace {

bool all_digits(const char *s)
{
    if (*s == '\0') return false;
    for (; *s && *s != '\n' && *s != '\r'; s++) {
        if (!g_ascii_isdigit(*s)) return false;
    }
    return true;
}

// "server-latest: <version number>" or "message: <text>".
bool reply_ok(const std::string &r)
{
    if (g_str_has_prefix(r.c_str(), "server-latest:")) return r.size() > 15 && all_digits(r.c_str() + 15);
    return g_str_has_prefix(r.c_str(), "message:") && r.size() > 9;
}

} // namespace

int get_update_info(char **reply, int)
{
    if (reply == nullptr) return ERR_INVALID_ARG;
    *reply = nullptr;
    std::string text;
    if (int err = fetch_text("update.txt", text)) return err;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!reply_ok(text)) {
        sikvo_errmsg_sprintf("%supdate.txt: not a reply of the update service", server_base().c_str());
        return ERR_BAD_DATA;
    }
    *reply = sikvo_strdup(text.c_str());
    return 0;
}

int retrieve_manfile(const char *fname, const char *localname)
{
    const char *server = g_getenv("SIKVO_DOC_SERVER");
    if (server == nullptr || *server == '\0') {
        sikvo_errmsg_sprintf("%s: no documentation server is set (SIKVO_DOC_SERVER)", fname);
        return ERR_EXTERNAL;
    }
    if (!remote_name_ok(fname)) {
        sikvo_errmsg_sprintf("Not a valid manual name: '%s'", fname ? fname : "");
        return ERR_INVALID_ARG;
    }
    std::string url = server;
    if (url.back() != '/') url += '/';
    url += fname;
    int err = sikvo_http_get_file(url.c_str(), localname);
    return err == ERR_CANCEL || err == ERR_INVALID_ARG || err == ERR_FILE_OPEN ? err : (err ? ERR_EXTERNAL : 0);
}
