/* The package server and mail. */
#ifndef SIKVO_NET_H
#define SIKVO_NET_H

/* Non-zero when the core can send files by mail. */
int curl_does_smtp(void);

/* Downloads the manual fname from the documentation server (the URL in
   the environment variable SIKVO_DOC_SERVER, to which the name is
   appended) into localname. 0, or an error with its message set; nothing
   is left at localname after a failure. */
int retrieve_manfile(const char *fname, const char *localname);

#endif
