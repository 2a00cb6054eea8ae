// Actions on one saved object of the icon view.
#ifndef SESSION_OBJECTS_H
#define SESSION_OBJECTS_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

struct gui_obj;
struct session_graph;

void rename_object_dialog(gui_obj *obj);
// Graphs and matrices: a copy under a new name.
void copy_object_dialog(gui_obj *obj);
// The question, after making sure no window shows the object.
void maybe_delete_session_object(gui_obj *obj);
// The icon's label follows its object's new name (long names shortened).
void session_icon_renamed(gui_obj *obj);
void open_bundle(user_var *uv);
// The graph's command file and its data file.
void remove_session_graph_file(session_graph *graph);
void delete_graph_from_session(session_graph *graph);
// The text record (null: nothing) and its icon.
void delete_text_from_session(session_text *text);
// The one editor of the session notes.
void edit_session_notes(void);
GtkWidget *session_notes_window(void);
// The notes editor's show-on-open switch.
void session_notes_callback(GtkWidget *w, windata_t *vwin);

#endif
