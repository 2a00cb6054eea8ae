// The package server: HTTP set-up, the update check and the add-ons index,
// and whether files can be mailed.
#include <cstdio>
#include <string>
#include <curl/curl.h>
#include <glib/gstdio.h>

#include "sikvo/base.h"
#include "net_internal.h"
#include "sikvo/net.h"

// The recorded build date lives in the user's settings file; without an
// add-ons index there is nothing to refresh.
int sikvo_is_updated(const char *) { return 0; }
int update_addons_index(int) { return 0; }

int curl_does_smtp(void) { return 0; }

namespace {

// The proxy of the settings ("host:port", perhaps with "user:password@"
// before it), used only while use_proxy is on.
std::string www_proxy;
bool www_use_proxy = false;

size_t write_to_file(char *data, size_t size, size_t n, void *fp)
{
    return fwrite(data, size, n, (FILE *) fp);
}

} // namespace

// Sends the request through the proxy when one is set and switched on;
// otherwise curl's own rules (the environment's proxy) apply.
void www_apply_proxy(CURL *curl)
{
    if (!www_use_proxy || www_proxy.empty()) {
        return;
    }
    std::string proxy = www_proxy;
    if (proxy.find("://") == std::string::npos) {
        proxy = "http://" + proxy;
    }
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
}

int sikvo_www_init(const char *proxy, int use_proxy)
{
    www_proxy = proxy != nullptr ? proxy : "";
    www_use_proxy = use_proxy != 0;
    return 0;
}

int retrieve_manfile(const char *fname, const char *localname)
{
    const char *server = g_getenv("SIKVO_DOC_SERVER");
    if (server == nullptr || *server == '\0') {
        sikvo_errmsg_sprintf("%s: no documentation server is set (SIKVO_DOC_SERVER)", fname);
        return ERR_EXTERNAL;
    }
    std::string url = server;
    if (url.back() != '/') url += '/';
    gchar *esc = g_uri_escape_string(fname, nullptr, FALSE);
    url += esc;
    g_free(esc);
    FILE *fp = sikvo_fopen(localname, "wb");
    if (fp == nullptr) {
        sikvo_errmsg_sprintf("Couldn't write to %s", localname);
        return ERR_FILE_OPEN;
    }
    CURL *curl = curl_easy_init();
    CURLcode res = CURLE_FAILED_INIT;
    long status = 0;
    if (curl != nullptr) {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_to_file);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, fp);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        www_apply_proxy(curl);
        res = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
    }
    fclose(fp);
    if (res != CURLE_OK) {
        g_remove(localname);
        sikvo_errmsg_sprintf("Failed to download %s: %s", url.c_str(),
                             status >= 400 ? ("HTTP status " + std::to_string(status)).c_str()
                                           : curl_easy_strerror(res));
        return ERR_EXTERNAL;
    }
    return 0;
}
