// What the modules of the package-server client share.
#ifndef SIKVO_NET_INTERNAL_H
#define SIKVO_NET_INTERNAL_H

#include <string>
#include <vector>
#include <curl/curl.h>

// The proxy of the settings on a transfer, when one is set and on.
void net_apply_proxy(CURL *curl);

// Replies read into memory larger than this are refused.
#define SIKVO_HTTP_MAX_BYTES (256u << 20)

// GET url into body. 0, or an error with a message that names the URL
// (ERR_NO_DATA for a 404 reply, ERR_EXTERNAL for other failures).
int sikvo_http_get(const char *url, std::string &body);

// The temporary name a download is written under before its rename.
std::string net_temp_name(const char *path);

// The server's base address from the settings, ending in "/".
std::string server_base(void);
// A plain file name that may go into an address or a path: letters,
// digits, '.', '_', '-' and '+', not starting with '.', no "..".
bool remote_name_ok(const char *name);
// Fetches a file of the repository (path relative to the base) into
// memory; 0 or an error with the address in the message.
int fetch_text(const std::string &rel, std::string &text);
// Fetches a file of the repository to path, through a temporary name,
// renamed only when its size and SHA-256 match the server's manifest.
int fetch_checked(const std::string &rel, const char *path);

// One entry of a listing: its file name, text lines and dependencies.
struct listing_entry {
    std::string file;
    std::vector<std::string> text;
    std::vector<std::string> depends;
};
std::vector<listing_entry> parse_listing(const std::string &text);

#endif
