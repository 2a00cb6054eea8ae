// The update check, the add-ons index, the manuals' download and package
// uploads.
#include <cstdlib>
#include <cstring>
#include <string>
#include <glib/gstdio.h>

#include "sikvo/base.h"
#include "sikvo/net.h"
#include "sikvo/strutils.h"
#include "net_internal.h"
#include "www_internal.h"

// The recorded build date lives in the user's settings file; the add-ons
// are found by searching the package folders, so there is no index to
// refresh.
int sikvo_is_updated(const char *) { return 0; }
int update_addons_index(int) { return 0; }

namespace {

// An empty string fails. The check ends at the first line break, so text on later lines is not
// looked at.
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
    // The prefix has 14 characters and one more is skipped for the space, so the number starts at
    // index 15: in "server-latest: 123" the digits tested are "123". "message:" has 8 characters,
    // and a size above 9 asks for at least one character after the space.
    if (g_str_has_prefix(r.c_str(), "server-latest:")) return r.size() > 15 && all_digits(r.c_str() + 15);
    return g_str_has_prefix(r.c_str(), "message:") && r.size() > 9;
}

} // namespace

// On failure *reply stays null. Trailing line breaks are removed before the check, so "message:
// hello\r\n" is handed back as "message: hello", in a copy that belongs to the caller.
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
        sikvo_errmsg_sprintf("%s is not installed, and no documentation server is set up to fetch it from", fname);
        return ERR_EXTERNAL;
    }
    if (!remote_name_ok(fname)) {
        sikvo_errmsg_sprintf("Not a valid manual name: '%s'", fname ? fname : "");
        return ERR_INVALID_ARG;
    }
    std::string url = server;
    // The server string was found not to be empty above, so back() is valid. The slash is added
    // only where it is missing.
    if (url.back() != '/') url += '/';
    url += fname;
    int err = sikvo_http_get_file(url.c_str(), localname);
    // Cancelling, a bad argument and a local file that can't be opened keep their own codes, so
    // the caller can tell them apart; every other failure becomes ERR_EXTERNAL.
    return err == ERR_CANCEL || err == ERR_INVALID_ARG || err == ERR_FILE_OPEN ? err : (err ? ERR_EXTERNAL : 0);
}

// ---- uploads ----

namespace {

// libcurl calls this for each chunk of the reply and treats any return value other than the
// chunk's size as a write error that ends the transfer.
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
    // Redirects are followed, so their targets need a protocol limit of their own; otherwise it
    // would be left to libcurl's defaults.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // Together with the next option this gives up when less than one byte per second arrives or
    // leaves for 60 seconds. There is no limit on the total time, so a long transfer that keeps
    // moving is not cut off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    net_apply_proxy(curl);
}

int www_finish(CURL *curl, CURLcode res, const char *url, const char *what)
{
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl reports CURLE_OK for an error page too, so the status is tested as well. A 404 gives
    // "HTTP status 404"; if no response came, status stays 0 and libcurl's own text is used.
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
    // A null or empty address leaves the current one in force.
    if (url != nullptr && *url != '\0') upload_url = url;
}

// The pointer is into upload_url itself and may become invalid when the address is next set.
const char *sikvo_package_upload_url(void) { return upload_url.c_str(); }

// Posts a form with the login, the password and the package bytes. *reply is null unless the
// upload worked and the server sent some text; that text is a strdup copy for the caller to free.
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
    // The file name makes this part a file upload rather than an ordinary field, although the
    // bytes come from memory.
    curl_mime_filename(file, fname);
    curl_mime_type(file, "application/octet-stream");
    // The length is passed explicitly because package data may hold zero bytes, unlike the text
    // fields above.
    curl_mime_data(file, buf, buflen);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_to_string);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    CURLcode res = curl_easy_perform(curl);
    // This has to run before curl_easy_cleanup, because the HTTP status is read from the handle.
    int err = www_finish(curl, res, upload_url.c_str(), "Upload to");
    curl_mime_free(form);
    curl_easy_cleanup(curl);
    if (!err && reply != nullptr && !body.empty()) {
        *reply = strdup(body.c_str());
    }
    return err;
}
