// The session file: writing the session folder and packing it into one
// archive, and reopening such an archive.
#ifndef SESSION_XML_H
#define SESSION_XML_H

#include <string>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"

// Data status bits that the session file sets and reads.
enum {
    DATA_FROM_SESSION_OPEN = 4,
    DATA_CHANGED = 0x20,
    DATA_IN_SAVED_SESSION = 0x80
};

// Saves to fname, or to the current session file when fname is NULL;
// ".sikvo" is added when missing. 0 or an error code (already shown).
int save_session(char *fname);
void save_session_callback(GtkAction *action, gpointer data);
int real_save_session_dataset(const char *dname);
int save_session_dataset(void);
int model_save_flags(void *ptr, int type);
int save_session_commands(char *fname);
// The name under which a session file holds the current data: the data
// file's base name with the extension ".sdx", "data.sdx" for data without
// a file, "none" without data.
std::string data_member_name(void);

// Opens the pending file as the session: 1 on success, 0 on failure.
int do_open_session(void);
sikvo_bundle *open_session_as_bundle(void);
// Reads the index of the unpacked session folder dir and rebuilds its
// models, model table places, graph entries and texts into the session
// without showing anything (opening a session goes the same way). The
// objects that could not be rebuilt are counted in *failed.
int read_session_index(const char *dir, int *failed);

// A member name from a session file may be used only when it names a
// plain file inside the session folder.
int session_member_name_ok(const char *name);

#endif
