// The file chooser: one entry point that asks for a file name for a file
// action (codes OpenData to SAVE_FILE) and carries the action out on it.
#ifndef FILESELECT_H
#define FILESELECT_H

#include <gtk/gtk.h>

#include "winstack.h"

// What the data pointer of the chooser holds.
enum {
    FSEL_DATA_NONE,   // nothing
    FSEL_DATA_PRN,    // a print object whose text is written to the file
    FSEL_DATA_VWIN,   // a window record: the parent, its text or role is used
    FSEL_DATA_MISC,   // an object handed on to the action
    FSEL_DATA_STATUS  // an int: -1 cancelled, 11 unreadable, else the action's result
};

void file_selector(int action, int datatype, gpointer data);
void file_selector_with_parent(int action, int datatype, gpointer data, GtkWidget *parent);
void file_selector_with_startdir(int action, const char *startdir, GtkWidget *parent);

// Opens a script file in an editor of the role its extension names; from
// an editor window (vwin) the user may replace that editor's content.
void filesel_open_script(const char *fname, windata_t *vwin);

// The extension a saved name gets for an action ("" when none).
const char *get_extension_for_action(int action, gpointer data);

// sikvo's own file actions (fileselect_actions.cpp), reached through the
// hooks open_file, save_file and save_map_plot.
void sikvo_file_open_action(const char *fname, int action, int datatype, gpointer data);
int sikvo_file_save_action(char *fname, int action, int datatype, gpointer data, int *err);
int save_map_plot(windata_t *vwin, const char *text, const char *fname);

#endif
