// The one HTTP client of the library: GET into memory or into a file,
// POST of a body or a form, with the proxy of the settings, timeouts,
// verified HTTPS, progress reports that may cancel, and errors that name
// the address.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <curl/curl.h>
#include <glib/gstdio.h>

#include "sikvo/base.h"
#include "sikvo/net.h"
#include "net_internal.h"

namespace {

// Every request passes through a curl_handle that owns the curl objects, common_options for the
// shared settings, and perform, which turns curl's result into an error code and message. Replies
// for memory go through request_to_memory, where a setup callback adds what a POST or form needs;
// sikvo_http_get_file runs the same steps but streams to disk. Timeouts, proxy and progress
// callback live in file-scope variables, so they have to be set before the request they are meant
// for. last_status carries the HTTP status out of perform to the std::string form of
// sikvo_http_get.
SIKVO_PROGRESS_FUNC progress_fn = nullptr;
void *progress_data = nullptr;
long connect_timeout = 20;
long stall_timeout = 30;

std::string www_proxy;
bool www_use_proxy = false;

// Owns everything that must live until the transfer ends: curl keeps pointers to the header list,
// the form and errbuf, and does not copy them. The destructor releases them on each return path,
// including a setup that fails halfway.
struct curl_handle {
    CURL *c = curl_easy_init();
    curl_slist *headers = nullptr;
    curl_mime *mime = nullptr;
    char errbuf[CURL_ERROR_SIZE] = "";
    ~curl_handle()
    {
        if (mime) curl_mime_free(mime);
        if (headers) curl_slist_free_all(headers);
        if (c) curl_easy_cleanup(c);
    }
};

size_t to_string(char *data, size_t size, size_t n, void *out)
{
    std::string *s = static_cast<std::string *>(out);
    // Checked before appending, so the string never grows past the limit. Returning 0 for a
    // non-empty chunk makes curl end the transfer with a write error, which perform reports as
    // ERR_EXTERNAL.
    if (s->size() + size * n > SIKVO_HTTP_MAX_BYTES) return 0;   // too big: the transfer stops
    s->append(data, size * n);
    return size * n;
}

// The HTTP status of the last transfer.
long last_status = 0;

size_t to_file(char *data, size_t size, size_t n, void *fp)
{
    // curl passes a size of 1, so the item count from fwrite equals the byte count curl expects
    // back. A short write, as on a full disk, differs from it and ends the transfer.
    return fwrite(data, size, n, (FILE *) fp);
}

struct progress_state {
    bool cancelled = false;
};

int on_progress(void *p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    show_activity();
    // Either total is 0 while unknown. An upload of 2000 bytes with 500 sent and no reply yet is
    // reported as 500 of 2000; once a download size is known, the download figures are used.
    double total = (double) (dltotal > 0 ? dltotal : ultotal);
    double now = (double) (dltotal > 0 || dlnow > 0 ? dlnow : ulnow);
    if (progress_fn != nullptr && progress_fn(now, total, progress_data) != 0) {
        // The flag lets perform tell a cancel by the user from other failures; the nonzero return
        // is what makes curl stop.
        static_cast<progress_state *>(p)->cancelled = true;
        return 1;
    }
    return 0;
}

// Sends the request through the proxy when one is set and switched on;
// otherwise curl's own rules (the environment's proxy) apply.
void maybe_set_proxy(CURL *curl)
{
    if (!www_use_proxy || www_proxy.empty()) return;
    std::string proxy = www_proxy;
    if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
}

void common_options(curl_handle &h, const char *url, progress_state *ps)
{
    CURL *c = h.c;
    curl_easy_setopt(c, CURLOPT_URL, url);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, h.errbuf);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, so a server cannot send the client on to a file:
    // or ftp: address.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connect_timeout);
    // a transfer that moves nothing for stall_timeout seconds is given up
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall_timeout);
    // Keeps curl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "sikvo/" SIKVO_VERSION);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    // curl calls the progress function only when this is switched off, so without this line
    // neither progress nor cancelling would work.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, ps);
    maybe_set_proxy(c);
}

// Runs the transfer; on failure the message names the address (never a
// password: the URL is the caller's, the login is passed apart).
int perform(curl_handle &h, const char *url, const progress_state &ps, const char *what)
{
    CURLcode res = curl_easy_perform(h.c);
    long status = 0;
    curl_easy_getinfo(h.c, CURLINFO_RESPONSE_CODE, &status);
    last_status = status;
    // Tested first because a cancel also makes curl return an error, which would otherwise be
    // reported as an ordinary failure.
    if (ps.cancelled) {
        sikvo_errmsg_sprintf("%s %s: cancelled", what, url);
        return ERR_CANCEL;
    }
    // curl counts a reply such as 404 as a completed transfer, so the status has to be tested
    // apart. By then the body of the error page has already gone to the write callback, and the
    // callers discard it.
    if (res == CURLE_OK && status >= 400) {
        sikvo_errmsg_sprintf("%s %s: HTTP status %ld", what, url, status);
        return ERR_EXTERNAL;
    }
    if (res != CURLE_OK) {
        // curl does not fill errbuf for every error; when it is still empty, the general text for
        // the code is used.
        const char *why = *h.errbuf ? h.errbuf : curl_easy_strerror(res);
        sikvo_errmsg_sprintf("%s %s: %s", what, url, why);
        return ERR_EXTERNAL;
    }
    return 0;
}

bool url_ok(const char *url)
{
    if (url == nullptr || (!g_str_has_prefix(url, "http://") && !g_str_has_prefix(url, "https://"))) {
        sikvo_errmsg_sprintf("Not a web address: %s", url ? url : "");
        return false;
    }
    return true;
}

char *dup_buffer(const std::string &s)
{
    // The extra byte holds a closing NUL, so text replies can be used as C strings. For "abc" 4
    // bytes are allocated, while the length reported by request_to_memory is 3. The buffer comes
    // from malloc and the caller frees it.
    char *out = (char *) malloc(s.size() + 1);
    if (out != nullptr) memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

void set_login(curl_handle &h, const char *userpwd)
{
    if (userpwd != nullptr && *userpwd != '\0') {
        curl_easy_setopt(h.c, CURLOPT_HTTPAUTH, (long) CURLAUTH_BASIC);
        curl_easy_setopt(h.c, CURLOPT_USERPWD, userpwd);
    }
}

// A request whose reply body goes into memory; setup adds what the kind
// of request needs (0, or an error that ends it).
template <typename Setup>
int request_to_memory(const char *url, const char *what, char **body, size_t *len, Setup setup)
{
    // Cleared before the first check, so after any error the caller finds null and 0 and can free
    // the body without testing it.
    if (body != nullptr) *body = nullptr;
    if (len != nullptr) *len = 0;
    if (!url_ok(url)) return ERR_INVALID_ARG;
    curl_handle h;
    if (h.c == nullptr) return ERR_NO_MEMORY;
    progress_state ps;
    std::string out;
    common_options(h, url, &ps);
    // Runs after the common options, so a setup can add to them or override them. Its error is
    // returned before anything is sent.
    if (int err = setup(h)) return err;
    curl_easy_setopt(h.c, CURLOPT_WRITEFUNCTION, to_string);
    curl_easy_setopt(h.c, CURLOPT_WRITEDATA, &out);
    if (int err = perform(h, url, ps, what)) return err;
    if (len != nullptr) *len = out.size();
    if (body != nullptr) *body = dup_buffer(out);
    return 0;
}

} // namespace

void net_apply_proxy(CURL *curl)
{
    maybe_set_proxy(curl);
}

void set_transfer_progress_func(SIKVO_PROGRESS_FUNC fn, void *data)
{
    progress_fn = fn;
    progress_data = data;
}

void sikvo_http_set_timeouts(long connect_secs, long stall_secs)
{
    // Zero or a negative value brings back the default: (5, 0) gives 5 seconds to connect and 30
    // for a stall. Later requests pick the values up in common_options.
    connect_timeout = connect_secs > 0 ? connect_secs : 20;
    stall_timeout = stall_secs > 0 ? stall_secs : 30;
}

int sikvo_www_init(const char *proxy, int use_proxy)
{
    www_proxy = proxy != nullptr ? proxy : "";
    www_use_proxy = use_proxy != 0;
    return 0;
}

int sikvo_http_get(const char *url, char **body, size_t *len)
{
    return request_to_memory(url, "Failed to download", body, len, [](curl_handle &) { return 0; });
}

int sikvo_http_get(const char *url, std::string &body)
{
    body.clear();
    char *p = nullptr;
    size_t len = 0;
    // A refused address returns before perform sets the status. Without this reset, a 404 left by
    // an earlier request would turn that error into ERR_NO_DATA.
    last_status = 0;
    int err = sikvo_http_get(url, &p, &len);
    if (!err) body.assign(p, len);
    free(p);
    // callers put the address into their own message: "<url>: <reason>"
    const char *lead = "Failed to download ";
    if (err && g_str_has_prefix(sikvo_errmsg_get(), lead)) {
        std::string rest = sikvo_errmsg_get() + strlen(lead);
        sikvo_errmsg_set(rest.c_str());
    }
    return err && last_status == 404 ? ERR_NO_DATA : err;
}

int sikvo_http_get_file(const char *url, const char *path)
{
    if (!url_ok(url)) return ERR_INVALID_ARG;
    if (path == nullptr || *path == '\0') return ERR_INVALID_ARG;
    // The data goes to "<path>.part" and is renamed at the end, so a failed transfer leaves an
    // existing file at path as it was.
    std::string tmp = net_temp_name(path);
    FILE *fp = sikvo_fopen(tmp.c_str(), "wb");
    if (fp == nullptr) {
        sikvo_errmsg_sprintf("Couldn't write to %s", path);
        return ERR_FILE_OPEN;
    }
    curl_handle h;
    progress_state ps;
    int err = h.c == nullptr ? ERR_NO_MEMORY : 0;
    if (!err) {
        common_options(h, url, &ps);
        curl_easy_setopt(h.c, CURLOPT_WRITEFUNCTION, to_file);
        curl_easy_setopt(h.c, CURLOPT_WRITEDATA, fp);
        err = perform(h, url, ps, "Failed to download");
    }
    // The file is closed in every case, and before the rename. Closing flushes buffered data, so a
    // full disk may show up only here; an earlier error keeps its own message.
    if (fclose(fp) != 0 && !err) {
        sikvo_errmsg_sprintf("Couldn't write to %s", path);
        err = ERR_FILE_OPEN;
    }
    if (!err && g_rename(tmp.c_str(), path) != 0) {
        sikvo_errmsg_sprintf("Couldn't write to %s", path);
        err = ERR_FILE_OPEN;
    }
    if (err) g_remove(tmp.c_str());
    return err;
}

int sikvo_http_post(const char *url, const char *content_type, const char *data, size_t len,
                    const char *userpwd, char **reply, size_t *rlen)
{
    return request_to_memory(url, "Failed to send to", reply, rlen, [&](curl_handle &h) {
        std::string ct = std::string("Content-Type: ") + (content_type ? content_type : "application/octet-stream");
        // curl_slist_append copies the text, so ct may end with the lambda. The list itself must
        // last through perform, which is why h holds it.
        h.headers = curl_slist_append(h.headers, ct.c_str());
        curl_easy_setopt(h.c, CURLOPT_HTTPHEADER, h.headers);
        curl_easy_setopt(h.c, CURLOPT_POST, 1L);
        // curl does not copy the body here; the caller's data has to stay valid until the call
        // returns. The explicit size below lets it contain zero bytes.
        curl_easy_setopt(h.c, CURLOPT_POSTFIELDS, data ? data : "");
        curl_easy_setopt(h.c, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) (data ? len : 0));
        set_login(h, userpwd);
        return 0;
    });
}

int sikvo_http_post_form(const char *url, const char **fields, const char *file_field,
                         const char *path, const char *userpwd, char **reply)
{
    return request_to_memory(url, "Failed to send to", reply, nullptr, [&](curl_handle &h) {
        h.mime = curl_mime_init(h.c);
        // fields holds name and value in turn and ends with a null. A last name without a value is
        // dropped: {"a", "1", "b", null} sends only a=1.
        for (int i = 0; fields != nullptr && fields[i] != nullptr && fields[i + 1] != nullptr; i += 2) {
            curl_mimepart *part = curl_mime_addpart(h.mime);
            curl_mime_name(part, fields[i]);
            curl_mime_data(part, fields[i + 1], CURL_ZERO_TERMINATED);
        }
        if (file_field != nullptr && path != nullptr) {
            curl_mimepart *part = curl_mime_addpart(h.mime);
            curl_mime_name(part, file_field);
            if (curl_mime_filedata(part, path) != CURLE_OK) {
                sikvo_errmsg_sprintf("Couldn't open %s", path);
                return (int) ERR_FILE_OPEN;
            }
        }
        curl_easy_setopt(h.c, CURLOPT_MIMEPOST, h.mime);
        set_login(h, userpwd);
        return 0;
    });
}

std::string net_temp_name(const char *path)
{
    return std::string(path) + ".part";
}
