/* The package server and mail. */
#ifndef SIKVO_NET_H
#define SIKVO_NET_H

#include <stddef.h>

/* Non-zero when the core can send files by mail. */
int curl_does_smtp(void);

/* Downloads the manual fname from the documentation server (the URL in
   the environment variable SIKVO_DOC_SERVER, to which the name is
   appended) into localname. 0, or an error with its message set; nothing
   is left at localname after a failure. */
int retrieve_manfile(const char *fname, const char *localname);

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

#endif
