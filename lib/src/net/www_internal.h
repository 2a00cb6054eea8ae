// HTTP transfers shared by the package-server code: one set-up of a
// transfer (address, redirects limited to HTTP(S), timeouts, proxy) and
// one error report naming the address.
#ifndef WWW_INTERNAL_H
#define WWW_INTERNAL_H

#include <curl/curl.h>

// HTTPS certificates are checked (curl's default is kept).
void www_common_setup(CURL *curl, const char *url);
// 0 after a transfer that worked with a status below 400; otherwise
// ERR_EXTERNAL with the message "<what> <url>: <reason>".
int www_finish(CURL *curl, CURLcode res, const char *url, const char *what);

#endif
