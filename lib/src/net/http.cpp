// Plain HTTP(S) GET into memory, on the shared transfer set-up (bounded
// waits, verified HTTPS, only http and https also on redirects, the proxy
// of the settings), with failures that name the address.
#include <string>
#include <curl/curl.h>

#include "net_internal.h"
#include "www_internal.h"
#include "sikvo/base.h"
#include "sikvo/net.h"

namespace {

size_t append_body(char *data, size_t size, size_t n, void *out)
{
    std::string *s = static_cast<std::string *>(out);
    if (s->size() + size * n > SIKVO_HTTP_MAX_BYTES) return 0;   // too big: abort
    s->append(data, size * n);
    return size * n;
}

// Keeps the GUI alive while a server answers.
int progress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    show_activity();
    return 0;
}

} // namespace

int sikvo_http_get(const char *url, std::string &body)
{
    body.clear();
    CURL *curl = curl_easy_init();
    if (curl == nullptr) {
        sikvo_errmsg_sprintf("%s: could not start a transfer", url);
        return ERR_EXTERNAL;
    }
    char errbuf[CURL_ERROR_SIZE] = "";
    www_common_setup(curl, url);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "sikvo/" SIKVO_VERSION);
    CURLcode res = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (res != CURLE_OK) {
        sikvo_errmsg_sprintf("%s: %s", url, *errbuf ? errbuf : curl_easy_strerror(res));
        return ERR_EXTERNAL;
    }
    if (status >= 400) {
        sikvo_errmsg_sprintf("%s: HTTP status %ld", url, status);
        return status == 404 ? ERR_NO_DATA : ERR_EXTERNAL;
    }
    return 0;
}
