// Fetching from the package server's tree: the base address, and the
// manifest check of every download (size and SHA-256 from "SHA256SUMS").
#include <cstring>
#include <sstream>
#include <string>
#include <glib/gstdio.h>

#include "sikvo/base.h"
#include "sikvo/net.h"
#include "net_internal.h"

namespace {

// "<sha256>  <size>  <path>" for the file rel, from the manifest.
int manifest_entry(const std::string &rel, std::string &sha, long long &size)
{
    std::string text;
    // The manifest is fetched anew for each lookup, so one checked download costs two requests.
    if (int err = fetch_text("SHA256SUMS", text)) return err;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string h, path;
        long long n = -1;
        // A line that does not parse into hash, number and path is skipped, and the first match
        // wins. For rel "dbs/x.idx" the line "ab12  2048  dbs/x.idx" gives sha "ab12" and size
        // 2048; the path must match exactly, case included.
        if ((f >> h >> n >> path) && path == rel) {
            sha = h;
            size = n;
            return 0;
        }
    }
    sikvo_errmsg_sprintf("%s%s is not listed in the server's manifest", server_base().c_str(), rel.c_str());
    return ERR_BAD_DATA;
}

// The SHA-256 of a file (lower-case hex) and its size; "" when unreadable.
std::string file_sha256(const char *path, long long &size)
{
    FILE *fp = sikvo_fopen(path, "rb");
    if (fp == nullptr) return "";
    GChecksum *ck = g_checksum_new(G_CHECKSUM_SHA256);
    unsigned char buf[65536];
    size_t n;
    size = 0;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) {
        g_checksum_update(ck, buf, n);
        size += (long long) n;
    }
    fclose(fp);
    // The string belongs to the checksum object, so it is copied before that is freed.
    std::string out = g_checksum_get_string(ck);
    g_checksum_free(ck);
    return out;
}

} // namespace

std::string server_base(void)
{
    char buf[1024] = "";
    libset_get_by_name("package_server", buf, sizeof buf);
    std::string s = buf;
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

const char *sikvo_package_server(void)
{
    // Static so that the returned pointer outlives the call; it holds until the next call, which
    // rewrites the string.
    static std::string base;
    base = server_base();
    return base.c_str();
}

int fetch_text(const std::string &rel, std::string &text)
{
    std::string url = server_base() + rel;
    char *body = nullptr;
    size_t len = 0;
    // This is the form with a malloc'd buffer, so a 404 comes back as ERR_EXTERNAL and the message
    // keeps its "Failed to download" lead. On failure text is left unchanged.
    int err = sikvo_http_get(url.c_str(), &body, &len);
    if (!err) text.assign(body, len);
    free(body);
    return err;
}

int fetch_checked(const std::string &rel, const char *path)
{
    if (path == nullptr || *path == '\0') return ERR_INVALID_ARG;
    std::string sha;
    long long size = -1;
    if (int err = manifest_entry(rel, sha, size)) return err;
    std::string url = server_base() + rel;
    // the download keeps its temporary name until it is checked
    std::string tmp = std::string(path) + ".new";
    // For path "x.idx" the bytes go first to "x.idx.new.part", then to "x.idx.new", and reach
    // "x.idx" only after the check below.
    if (int err = sikvo_http_get_file(url.c_str(), tmp.c_str())) return err;
    long long got = 0;
    std::string have = file_sha256(tmp.c_str(), got);
    // An unreadable file gives an empty hash, which cannot equal the non-empty one from the
    // manifest. Case is ignored because the manifest may write its hex digits in capitals.
    if (got != size || g_ascii_strcasecmp(have.c_str(), sha.c_str()) != 0) {
        g_remove(tmp.c_str());
        sikvo_errmsg_sprintf("%s: the download does not match the server's manifest "
                             "(%lld bytes, expected %lld)", url.c_str(), got, size);
        return ERR_BAD_DATA;
    }
    if (g_rename(tmp.c_str(), path) != 0) {
        g_remove(tmp.c_str());
        sikvo_errmsg_sprintf("Couldn't write to %s", path);
        return ERR_FILE_OPEN;
    }
    return 0;
}
