/* Session archives: packing a session folder into one zip file and
   unpacking it safely. */
#ifndef SIKVO_SESSION_H
#define SIKVO_SESSION_H
#include "sikvo/api.h"

#include "sikvo/base.h"

SIKVO_API_BEGIN

/* Packs the folder dirname (relative to the current directory, or
   absolute) into the zip file zipname; entries are "dirname/...". The zip
   is written to a temporary file and renamed over zipname, so a failure
   leaves an existing file whole. */
int sikvo_make_zipfile(const char *zipname, const char *dirname);

/* Unpacks a session file into the dot directory. Every entry must lie in
   one top folder with a plain name; absolute names, "..", links and
   special files are refused and nothing is written. On success *dirname
   is the name of that folder (the caller frees it). */
int sikvo_unzip_session_file(const char *fname, char **dirname);

/* Unpacks a zip file into a folder, with the same refusals. */
int sikvo_unzip_into(const char *fname, const char *dirname);

/* "functions.xml" of a session folder: the user functions defined now
   (no file when there is none). Reading defines the functions of the
   file and runs nothing; bad entries are counted in the message. */
int write_loaded_functions_file(const char *fname, int mode);
int read_session_functions_file(const char *fname);

/* Drops what the library remembers of the session that ends: the last
   model, and unless keep_vars is set the saved (named) objects. User
   variables are kept in either case. */
void libsikvo_session_cleanup(int keep_vars);

SIKVO_API_END
#endif
