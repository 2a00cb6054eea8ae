// Files sent by mail: one message with a text part and the file attached,
// handed to an SMTP server through libcurl. The password is used for the
// one connection and kept nowhere.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <glib.h>

#include "sikvo/base.h"
#include "sikvo/net.h"

// Sends one mail with an optional attachment through libcurl. smtp_send_message splits the "To"
// field, lets check_message turn down bad input before a connection is opened, asks curl_does_smtp
// whether the library can speak SMTP, then sets up one easy handle with the envelope, the headers
// and the MIME body and runs it. The helpers share no state, but the order matters: server_url and
// build_mime use the server and sender without testing them, so check_message has to come first.
// curl_does_smtp looks for the exact entry "smtp" in libcurl's protocol list, which ends in a null
// pointer.
int curl_does_smtp(void)
{
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || info->protocols == nullptr) return 0;
    for (const char *const *p = info->protocols; *p != nullptr; p++) {
        if (strcmp(*p, "smtp") == 0) return 1;
    }
    return 0;
}

namespace {

// These deleters let unique_ptr give each libcurl object back through its matching free call, on
// every way out of smtp_send_message.
struct curl_deleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct mime_deleter {
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};
struct slist_deleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// The addresses of a "To" field: separated by commas or semicolons.
std::vector<std::string> recipients(const char *to)
{
    std::vector<std::string> out;
    // A null field is split as an empty one and gives no recipients. "ann; , bob" splits into
    // "ann", " " and " bob"; trimming empties the middle part, which is dropped, leaving "ann" and
    // "bob". The strings are trimmed in place and copied into out, so the parts can be freed
    // afterwards.
    gchar **parts = g_strsplit_set(to != nullptr ? to : "", ",;", -1);
    for (gchar **p = parts; *p != nullptr; p++) {
        gchar *a = g_strstrip(*p);
        if (*a != '\0') out.push_back(a);
    }
    g_strfreev(parts);
    return out;
}

// A header value may not carry a line break: it would start a header of
// its own.
bool one_line(const char *s)
{
    return s == nullptr || strpbrk(s, "\r\n") == nullptr;
}

bool is_local_host(const std::string &host)
{
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

// Puts angle brackets round a bare address and leaves one that already has '<' alone: "ann"
// becomes "<ann>", "Ann <ann>" stays as it is.
std::string bracketed(const std::string &addr)
{
    return addr.find('<') != std::string::npos ? addr : "<" + addr + ">";
}

int refuse(const char *msg)
{
    sikvo_errmsg_set(msg);
    return ERR_INVALID_ARG;
}

// The tests for null and empty come first because is_local_host, further down, builds a
// std::string from the server, which must not be null.
int check_message(const smtp_message *m, const std::vector<std::string> &to)
{
    if (m->server == nullptr || *m->server == '\0') return refuse("No mail server is given");
    if (m->sender == nullptr || *m->sender == '\0') return refuse("No sender address is given");
    if (to.empty()) return refuse("No recipient address is given");
    if (!one_line(m->sender) || !one_line(m->subject) || !one_line(m->server) || !one_line(m->user)) {
        return refuse("Addresses, the subject and the server must each be one line");
    }
    for (const std::string &a : to) {
        // recipients trims only the ends of an address, so a line break in the middle is still
        // there to be caught here, before the address goes into the "To" header.
        if (strpbrk(a.c_str(), "\r\n") != nullptr) return refuse("A recipient address holds a line break");
    }
    bool with_password = m->user != nullptr && *m->user != '\0';
    // An unencrypted connection may carry a password only when the server is this machine.
    // SMTP_STARTTLS passes because smtp_send_message makes libcurl insist on TLS for it; the two
    // places have to stay in step.
    if (with_password && m->security == SMTP_PLAIN && !is_local_host(m->server)) {
        return refuse("A password is only sent over an encrypted connection: "
                        "choose STARTTLS or SSL/TLS");
    }
    if (m->attachment != nullptr && !g_file_test(m->attachment, G_FILE_TEST_IS_REGULAR)) {
        sikvo_errmsg_sprintf("Couldn't open %s", m->attachment);
        return ERR_FILE_OPEN;
    }
    return 0;
}

std::string server_url(const smtp_message *m)
{
    std::string url = m->security == SMTP_SSL ? "smtps://" : "smtp://";
    url += m->server;
    int port = m->port > 0 ? m->port : m->security == SMTP_SSL ? 465 : m->security == SMTP_STARTTLS ? 587 : 25;
    return url + ":" + std::to_string(port);
}

// Mail lines end in CR LF; only then does a line holding a lone dot get
// the escape that keeps it from ending the message early.
std::string crlf_lines(const char *text)
{
    std::string out;
    for (const char *p = text != nullptr ? text : ""; *p != '\0'; p++) {
        // Adds CR only where it is missing: "a\nb\r\nc" becomes "a\r\nb\r\nc". The test for p ==
        // text keeps p[-1] from reading before the start when the text begins with a line feed.
        if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    return out;
}

// The message: headers, the text and the file as an attachment.
curl_mime *build_mime(CURL *c, const smtp_message *m, curl_slist **headers,
                      const std::vector<std::string> &to)
{
    // The header list goes back through *headers and belongs to the caller, as does the returned
    // MIME tree.
    std::string to_line = "To: ";
    for (size_t i = 0; i < to.size(); i++) to_line += (i ? ", " : "") + bracketed(to[i]);
    *headers = curl_slist_append(*headers, to_line.c_str());
    *headers = curl_slist_append(*headers, ("From: " + bracketed(m->sender)).c_str());
    *headers = curl_slist_append(*headers,
                                 (std::string("Subject: ") + (m->subject ? m->subject : "")).c_str());
    curl_mime *mime = curl_mime_init(c);
    curl_mimepart *text = curl_mime_addpart(mime);
    std::string body = crlf_lines(m->body);
    // libcurl copies these bytes, so body may go out of scope when the function returns.
    curl_mime_data(text, body.c_str(), body.size());
    curl_mime_type(text, "text/plain; charset=UTF-8");
    if (m->attachment != nullptr) {
        curl_mimepart *file = curl_mime_addpart(mime);
        // The file is not read here but while the transfer runs, so it has to stay in place until
        // then. The call also names the part after the last component of the path.
        curl_mime_filedata(file, m->attachment);
        // Base64 turns arbitrary bytes into short text lines, which mail servers pass on
        // unchanged.
        curl_mime_encoder(file, "base64");
        curl_mime_type(file, "application/octet-stream");
    }
    return mime;
}

} // namespace

int smtp_send_message(const smtp_message *m)
{
    if (m == nullptr) return ERR_INVALID_ARG;
    std::vector<std::string> to = recipients(m->to);
    if (int err = check_message(m, to)) return err;
    // mail is offered when the network library's file is there; whether it
    // loads, and can speak SMTP, is first known here
    if (curl_version_info(CURLVERSION_NOW) == nullptr) {
        sikvo_errmsg_sprintf("The mail could not be sent: %s", curl_easy_strerror(CURLE_FAILED_INIT));
        return ERR_EXTERNAL;
    }
    if (!curl_does_smtp()) {
        sikvo_errmsg_set("The mail could not be sent: this network library (libcurl) cannot send mail");
        return ERR_EXTERNAL;
    }
    std::unique_ptr<CURL, curl_deleter> c(curl_easy_init());
    if (c == nullptr) return refuse("The mail connection could not be set up");
    curl_slist *hdrs = nullptr, *rcpt = nullptr;
    for (const std::string &a : to) rcpt = curl_slist_append(rcpt, bracketed(a).c_str());
    // libcurl keeps only pointers to the recipient and header lists, so these holders must outlive
    // curl_easy_perform. Being declared after c, they are released before the handle is.
    std::unique_ptr<curl_slist, slist_deleter> rcpt_hold(rcpt);
    std::unique_ptr<curl_mime, mime_deleter> mime(build_mime(c.get(), m, &hdrs, to));
    // hdrs is filled in by build_mime, so its holder can only be made after that call.
    std::unique_ptr<curl_slist, slist_deleter> hdr_hold(hdrs);
    std::string url = server_url(m);
    curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
    // The temporary string is enough, because libcurl copies string options such as this one and
    // the URL.
    curl_easy_setopt(c.get(), CURLOPT_MAIL_FROM, bracketed(m->sender).c_str());
    curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, hdrs);
    curl_easy_setopt(c.get(), CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, 20L);
    // This limits the whole transfer, connecting included, so a large attachment has to get
    // through within 120 seconds.
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 120L);
    // CURLUSESSL_ALL makes the transfer fail if the server does not offer TLS. A setting that
    // merely tries TLS would let the login go out unencrypted and break the rule in check_message.
    if (m->security == SMTP_STARTTLS) curl_easy_setopt(c.get(), CURLOPT_USE_SSL, (long) CURLUSESSL_ALL);
    if (m->user != nullptr && *m->user != '\0') {
        curl_easy_setopt(c.get(), CURLOPT_USERNAME, m->user);
        curl_easy_setopt(c.get(), CURLOPT_PASSWORD, m->password != nullptr ? m->password : "");
    }
    char errbuf[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, errbuf);
    CURLcode rc = curl_easy_perform(c.get());
    if (rc != CURLE_OK) {
        // errbuf starts out empty and is filled only if libcurl has details; without them the
        // general text for the code is used.
        sikvo_errmsg_sprintf("The mail could not be sent through %s: %s", m->server,
                             *errbuf ? errbuf : curl_easy_strerror(rc));
        return ERR_EXTERNAL;
    }
    return 0;
}
