// Saving a command's results in the session under a name, and the script
// lines that act on saved session objects.
#ifndef OBJECTSAVE_H
#define OBJECTSAVE_H

#include "sikvo/libsikvo.h"

// The object command of line (such as "m1.show" or "m1.free") carried out
// on the session: 0 when line is no object command, 1 on error, another
// value when the line was handled. Messages go to prn.
int gui_saved_object_action(const char *line, PRN *prn);

// Data registration.
// Session.
int maybe_save_graph(const char *name, int ci, sikvo_opt opt, PRN *prn);
int save_text_buffer(const char *savename, PRN *prn, int pos);

#endif
