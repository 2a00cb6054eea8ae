/* HTTP, the package server and mail.

   The package server is a static tree of listings and downloads under
   the base address of the setting "package_server" (docs/package-server.md).
   Every download is written under a temporary name and takes its own
   only when it is complete and matches the tree's manifest. Errors name
   the address; the message is read with sikvo_errmsg_get(). */
#ifndef SIKVO_NET_H
#define SIKVO_NET_H
#include "sikvo/api.h"

#include <stddef.h>
#include "sikvo/database.h"
#include "sikvo/print.h"

SIKVO_API_BEGIN

/* ---- HTTP ---- */

/* Called while a transfer runs with the bytes moved so far and the total
   expected (0 when not known); a non-zero return cancels the transfer,
   which then fails with ERR_CANCEL. */
typedef int (*SIKVO_PROGRESS_FUNC)(double done, double total, void *data);
/* The progress function of all transfers (NULL: none). */
void set_transfer_progress_func(SIKVO_PROGRESS_FUNC fn, void *data);
/* Seconds to wait for a connection, and for a stalled transfer to move
   again (0: the defaults, 20 and 30). */
void sikvo_http_set_timeouts(long connect_secs, long stall_secs);

/* GET of an http or https address (HTTPS verified; redirects followed,
   to http or https only). *body gets a new NUL-terminated copy of the
   reply (free with free), *len its length; either may be NULL. 0, or
   ERR_EXTERNAL (network, HTTP status 400 and above), ERR_CANCEL. */
int sikvo_http_get(const char *url, char **body, size_t *len);
/* GET into the file path, written as path".part" and renamed when
   complete; nothing is left at path".part" after a failure, and a file
   already at path stays as it was. */
int sikvo_http_get_file(const char *url, const char *path);
/* POST of len bytes of data with the content type; userpwd ("user:password",
   may be NULL) is sent as basic authentication and never written into a
   message. *reply (may be NULL) gets the reply body. */
int sikvo_http_post(const char *url, const char *content_type, const char *data, size_t len,
                    const char *userpwd, char **reply, size_t *rlen);
/* POST of a multipart form: fields are pairs of name and value ending
   with NULL (may be NULL); the file at path goes as the part file_field
   (both may be NULL). */
int sikvo_http_post_form(const char *url, const char **fields, const char *file_field,
                         const char *path, const char *userpwd, char **reply);

/* ---- the package server ---- */

/* The base address now in force, ending in "/". */
const char *sikvo_package_server(void);

/* Listings (newly allocated texts, free with free): databases,
   function packages (filter 0: all, else one category), data-file
   collections, package categories ("C<number> <name>" lines). */
int list_remote_dbs(char **text);
int list_remote_function_packages(char **text, int filter);
int list_remote_data_packages(char **text);
int list_remote_function_categories(char **text, int opt);
/* The index of a server database (its ".idx" text). */
int retrieve_remote_db_index(const char *dbname, char **text);
/* One series of a server database, found by si->varname, into
   Z[si->v][si->t1 ...]; the database is kept in the user's "dbcache". */
int get_remote_db_data(const char *dbname, series_info *si, double **Z);
/* Fetches the database dbname (index and values) from the server into the
   user's cache; the path of its values file as a new text (free with
   free), or NULL with *err set. */
char *fetch_remote_db(const char *dbname, int *err);
/* One series, as get_remote_db_data, from the copy fetch_remote_db gave
   (bin): several series of one import share one download. */
int get_fetched_db_data(const char *dbname, const char *bin, series_info *si, double **Z);

/* Downloads to path: a database as ".ggz", a package file (".spk" or
   ".zip"), a collection (".tar.gz"), the ".spk" inside a zip package,
   the official add-ons archive. */
int retrieve_remote_db(const char *dbname, const char *path);
int retrieve_remote_function_package(const char *fname, const char *path, int opt);
int retrieve_remote_files_package(const char *fname, const char *path);
int retrieve_remote_spk_content(const char *fname, const char *path);
int retrieve_addons_package(const char *path);
/* The server's file name of a package (name".spk" or name".zip"). */
char *retrieve_remote_pkg_filename(const char *pkgname, int *err);
/* Installs a package from the server, after the packages it depends on
   that are not installed; each goes through install_function_package. */
int install_remote_function_package(const char *pkgname, char **installed, PRN *prn);
/* Where a download of that file name goes: ".ggz" in the user's "db"
   folder, packages in the user's "functions" folder, anything else in
   the dot directory. NULL (with *err) for a name that is not a plain
   file name. */
char *get_download_path(const char *fname, int *err);
/* Unpacks a ".tar.gz" collection into the dot directory: its members
   must be plain files or folders under "data/", "scripts/", "functions/"
   or "db/"; one bad member and nothing is written. */
int unpack_files_collection(const char *path);

/* The update service's reply: "server-latest: <version number>" or
   "message: <text>" (new text, free with free). A reply of any other
   shape is an error. */
int get_update_info(char **reply, int verbose);

/* ---- uploads ---- */

/* The address packages are uploaded to (the program's setting). */
void sikvo_set_package_upload_url(const char *url);
const char *sikvo_package_upload_url(void);

/* Sends a package file (its name and contents) to the upload address as
   a form with the fields "login", "pass" and the file "pkg". The login
   and password go only into the request. 0, or an error with its message
   set (naming the address); *reply (when given) gets the server's answer
   as a new text (free with free), or NULL. */
int upload_function_package(const char *login, const char *pass, const char *fname,
                            const char *buf, size_t buflen, char **reply);

/* ---- other ---- */

/* Non-zero when the core can send files by mail. It loads the network
   library to ask it. */
int curl_does_smtp(void);

/* Non-zero when the network library's file is on the system, found the
   way the core opens it, but without loading it: whether it loads and
   what it can do is known at the first transfer. */
int curl_library_found(void);

/* How the mail server is reached: in the clear (a password then only to
   this machine), upgraded by STARTTLS, or over SSL/TLS from the start. */
enum smtp_security { SMTP_PLAIN = 0, SMTP_STARTTLS = 1, SMTP_SSL = 2 };

typedef struct smtp_message_ {
    const char *server;     /* host name */
    int port;               /* 0: the usual port of the security chosen */
    int security;           /* smtp_security */
    const char *user;       /* NULL or empty: no login */
    const char *password;   /* used for this connection only */
    const char *sender;
    const char *to;         /* addresses separated by commas or semicolons */
    const char *subject;
    const char *body;
    const char *attachment; /* a file's path, or NULL */
} smtp_message;

/* Sends the message; 0, or an error with its message set. */
int smtp_send_message(const smtp_message *m);

/* Downloads the manual fname from the documentation server (the URL in
   the environment variable SIKVO_DOC_SERVER, to which the name is
   appended) into localname. 0, or an error with its message set; nothing
   is left at localname after a failure. */
int retrieve_manfile(const char *fname, const char *localname);

SIKVO_API_END
#endif
