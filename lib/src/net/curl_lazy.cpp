// libcurl, with the TLS, LDAP, SSH and Kerberos libraries it brings, is
// opened the first time a transfer needs it instead of when a program
// starts: loading and relocating them is a good part of the start-up, and
// most sessions never touch the network. These are the entry points of
// <curl/curl.h> the library calls; each forwards to libcurl's own. When
// libcurl cannot be opened they fail the way libcurl reports failures
// (a null handle, CURLE_FAILED_INIT), so transfers end in the callers'
// normal error path.
#include <cstdarg>
#include <string>

#include <curl/curl.h>

#include "sikvo/net.h"
#include "sikvo/lazylib.h"

#ifndef SIKVO_CURL_SONAME
#define SIKVO_CURL_SONAME "libcurl.so.4"
#endif

namespace {

struct curl_entry_points {
    bool ok = false;
    std::string failure;  // why it could not be used, when it cannot
    CURL *(*easy_init)(void) = nullptr;
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL *) = nullptr;
    CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...) = nullptr;
    const char *(*easy_strerror)(CURLcode) = nullptr;
    void (*easy_cleanup)(CURL *) = nullptr;
    curl_slist *(*slist_append)(curl_slist *, const char *) = nullptr;
    void (*slist_free_all)(curl_slist *) = nullptr;
    curl_mime *(*mime_init)(CURL *) = nullptr;
    void (*mime_free)(curl_mime *) = nullptr;
    curl_mimepart *(*mime_addpart)(curl_mime *) = nullptr;
    CURLcode (*mime_name)(curl_mimepart *, const char *) = nullptr;
    CURLcode (*mime_filename)(curl_mimepart *, const char *) = nullptr;
    CURLcode (*mime_type)(curl_mimepart *, const char *) = nullptr;
    CURLcode (*mime_encoder)(curl_mimepart *, const char *) = nullptr;
    CURLcode (*mime_data)(curl_mimepart *, const char *, size_t) = nullptr;
    CURLcode (*mime_filedata)(curl_mimepart *, const char *) = nullptr;
    curl_version_info_data *(*version_info)(CURLversion) = nullptr;
};

curl_entry_points open_curl(void)
{
    curl_entry_points e;
    const char *why = nullptr;
    void *lib = lazy_library_open(SIKVO_CURL_SONAME, &why);
    if (lib == nullptr) {
        e.failure = std::string("the network library (" SIKVO_CURL_SONAME ") could not be loaded: ") + why;
        return e;
    }
    e.ok = lazy_symbol(lib, "curl_easy_init", e.easy_init) &&
           lazy_symbol(lib, "curl_easy_setopt", e.easy_setopt) &&
           lazy_symbol(lib, "curl_easy_perform", e.easy_perform) &&
           lazy_symbol(lib, "curl_easy_getinfo", e.easy_getinfo) &&
           lazy_symbol(lib, "curl_easy_strerror", e.easy_strerror) &&
           lazy_symbol(lib, "curl_easy_cleanup", e.easy_cleanup) &&
           lazy_symbol(lib, "curl_slist_append", e.slist_append) &&
           lazy_symbol(lib, "curl_slist_free_all", e.slist_free_all) &&
           lazy_symbol(lib, "curl_mime_init", e.mime_init) &&
           lazy_symbol(lib, "curl_mime_free", e.mime_free) &&
           lazy_symbol(lib, "curl_mime_addpart", e.mime_addpart) &&
           lazy_symbol(lib, "curl_mime_name", e.mime_name) &&
           lazy_symbol(lib, "curl_mime_filename", e.mime_filename) &&
           lazy_symbol(lib, "curl_mime_type", e.mime_type) &&
           lazy_symbol(lib, "curl_mime_encoder", e.mime_encoder) &&
           lazy_symbol(lib, "curl_mime_data", e.mime_data) &&
           lazy_symbol(lib, "curl_mime_filedata", e.mime_filedata) &&
           lazy_symbol(lib, "curl_version_info", e.version_info);
    if (!e.ok) e.failure = "the network library (" SIKVO_CURL_SONAME ") lacks functions the program needs";
    return e;
}

// Opened once, by whichever thread first asks.
const curl_entry_points &curl_lib(void)
{
    static const curl_entry_points e = open_curl();
    return e;
}

} // namespace

extern "C" {

CURL *curl_easy_init(void)
{
    return curl_lib().ok ? curl_lib().easy_init() : nullptr;
}

// Every option takes one argument after it, of the kind its number's range
// says (curl.h's CURLOPTTYPE_*), which is passed on as that kind.
CURLcode curl_easy_setopt(CURL *curl, CURLoption option, ...)
{
    if (!curl_lib().ok || curl == nullptr) {
        return CURLE_FAILED_INIT;
    }
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = curl_lib().easy_setopt(curl, option, va_arg(ap, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        rc = curl_lib().easy_setopt(curl, option, va_arg(ap, void *));
    } else if (option < CURLOPTTYPE_OFF_T) {
        rc = curl_lib().easy_setopt(curl, option, va_arg(ap, void (*)(void)));
    } else if (option < CURLOPTTYPE_BLOB) {
        rc = curl_lib().easy_setopt(curl, option, va_arg(ap, curl_off_t));
    } else {
        rc = curl_lib().easy_setopt(curl, option, va_arg(ap, void *));
    }
    va_end(ap);
    return rc;
}

CURLcode curl_easy_perform(CURL *curl)
{
    return curl_lib().ok && curl != nullptr ? curl_lib().easy_perform(curl) : CURLE_FAILED_INIT;
}

// Every item is read through a pointer of the kind the caller passes.
CURLcode curl_easy_getinfo(CURL *curl, CURLINFO info, ...)
{
    if (!curl_lib().ok || curl == nullptr) {
        return CURLE_FAILED_INIT;
    }
    va_list ap;
    va_start(ap, info);
    CURLcode rc = curl_lib().easy_getinfo(curl, info, va_arg(ap, void *));
    va_end(ap);
    return rc;
}

const char *curl_easy_strerror(CURLcode code)
{
    if (!curl_lib().ok) {
        return curl_lib().failure.c_str();
    }
    return curl_lib().easy_strerror(code);
}

void curl_easy_cleanup(CURL *curl)
{
    if (curl_lib().ok && curl != nullptr) curl_lib().easy_cleanup(curl);
}

curl_slist *curl_slist_append(curl_slist *list, const char *s)
{
    return curl_lib().ok ? curl_lib().slist_append(list, s) : nullptr;
}

void curl_slist_free_all(curl_slist *list)
{
    if (curl_lib().ok && list != nullptr) curl_lib().slist_free_all(list);
}

curl_mime *curl_mime_init(CURL *curl)
{
    return curl_lib().ok && curl != nullptr ? curl_lib().mime_init(curl) : nullptr;
}

void curl_mime_free(curl_mime *mime)
{
    if (curl_lib().ok && mime != nullptr) curl_lib().mime_free(mime);
}

curl_mimepart *curl_mime_addpart(curl_mime *mime)
{
    return curl_lib().ok && mime != nullptr ? curl_lib().mime_addpart(mime) : nullptr;
}

CURLcode curl_mime_name(curl_mimepart *part, const char *name)
{
    return curl_lib().ok ? curl_lib().mime_name(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filename(curl_mimepart *part, const char *name)
{
    return curl_lib().ok ? curl_lib().mime_filename(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_type(curl_mimepart *part, const char *type)
{
    return curl_lib().ok ? curl_lib().mime_type(part, type) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_encoder(curl_mimepart *part, const char *encoding)
{
    return curl_lib().ok ? curl_lib().mime_encoder(part, encoding) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data(curl_mimepart *part, const char *data, size_t size)
{
    return curl_lib().ok ? curl_lib().mime_data(part, data, size) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filedata(curl_mimepart *part, const char *path)
{
    return curl_lib().ok ? curl_lib().mime_filedata(part, path) : CURLE_FAILED_INIT;
}

curl_version_info_data *curl_version_info(CURLversion age)
{
    return curl_lib().ok ? curl_lib().version_info(age) : nullptr;
}

} // extern "C"

int curl_library_found(void)
{
    return lazy_library_present(SIKVO_CURL_SONAME);
}
