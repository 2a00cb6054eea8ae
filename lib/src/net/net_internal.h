// What the library's clients of outside servers share.
#ifndef SIKVO_NET_INTERNAL_H
#define SIKVO_NET_INTERNAL_H

#include <string>
#include <curl/curl.h>

// Replies larger than this are refused.
#define SIKVO_HTTP_MAX_BYTES (256u << 20)

// GET url into body. 0, or an error with a message that names the URL
// (ERR_NO_DATA for a 404 reply, ERR_EXTERNAL for other failures).
int sikvo_http_get(const char *url, std::string &body);

#endif
