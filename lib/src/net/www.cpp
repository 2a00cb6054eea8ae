// The package server: HTTP set-up, the update check and the add-ons index,
// package uploads, and whether files can be mailed.
#include <cstdio>
#include <cstring>
#include <string>
#include <curl/curl.h>
#include <glib/gstdio.h>

#include "sikvo/base.h"
#include "sikvo/net.h"
#include "www_internal.h"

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

// Sends the request through the proxy when one is set and switched on;
// otherwise curl's own rules (the environment's proxy) apply.
void maybe_set_proxy(CURL *curl)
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

size_t write_to_string(char *data, size_t size, size_t n, void *out)
{
    static_cast<std::string *>(out)->append(data, size * n);
    return size * n;
}

// Where packages are uploaded, replaced by the program's setting.
std::string upload_url = "https://packages.sikvo.org/upload";

} // namespace

void www_common_setup(CURL *curl, const char *url)
{
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    maybe_set_proxy(curl);
}

int www_finish(CURL *curl, CURLcode res, const char *url, const char *what)
{
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (res == CURLE_OK && status < 400) {
        return 0;
    }
    std::string why = status >= 400 ? "HTTP status " + std::to_string(status)
                                    : std::string(curl_easy_strerror(res));
    sikvo_errmsg_sprintf("%s %s: %s", what, url, why.c_str());
    return ERR_EXTERNAL;
}

void sikvo_set_package_upload_url(const char *url)
{
    if (url != nullptr && *url != '\0') upload_url = url;
}

const char *sikvo_package_upload_url(void) { return upload_url.c_str(); }

int upload_function_package(const char *login, const char *pass, const char *fname,
                            const char *buf, size_t buflen, char **reply)
{
    if (reply != nullptr) *reply = nullptr;
    if (login == nullptr || pass == nullptr || fname == nullptr || buf == nullptr) {
        sikvo_errmsg_sprintf("upload: missing login, password or file");
        return ERR_INVALID_ARG;
    }
    CURL *curl = curl_easy_init();
    if (curl == nullptr) {
        sikvo_errmsg_sprintf("upload: couldn't start the transfer");
        return ERR_EXTERNAL;
    }
    std::string body;
    www_common_setup(curl, upload_url.c_str());
    curl_mime *form = curl_mime_init(curl);
    auto add_field = [form](const char *name, const char *value) {
        curl_mimepart *part = curl_mime_addpart(form);
        curl_mime_name(part, name);
        curl_mime_data(part, value, CURL_ZERO_TERMINATED);
    };
    add_field("login", login);
    add_field("pass", pass);
    curl_mimepart *file = curl_mime_addpart(form);
    curl_mime_name(file, "pkg");
    curl_mime_filename(file, fname);
    curl_mime_type(file, "application/octet-stream");
    curl_mime_data(file, buf, buflen);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_to_string);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    CURLcode res = curl_easy_perform(curl);
    int err = www_finish(curl, res, upload_url.c_str(), "Upload to");
    curl_mime_free(form);
    curl_easy_cleanup(curl);
    if (!err && reply != nullptr && !body.empty()) {
        *reply = strdup(body.c_str());
    }
    return err;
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
    int err = ERR_EXTERNAL;
    if (curl == nullptr) {
        sikvo_errmsg_sprintf("Failed to download %s: couldn't start the transfer", url.c_str());
    } else {
        www_common_setup(curl, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_to_file);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, fp);
        CURLcode res = curl_easy_perform(curl);
        err = www_finish(curl, res, url.c_str(), "Failed to download");
        curl_easy_cleanup(curl);
    }
    fclose(fp);
    if (err) {
        g_remove(localname);
    }
    return err;
}
