// The session: saved objects, the session folder, its status, and the
// life of a session from start-up to closing.
#ifndef SESSION_H
#define SESSION_H

#include <vector>
#include <gtk/gtk.h>

#include "winstack.h"

enum {
    SESSION_CHANGED = 1,
    SESSION_SAVED = 2,
    SESSION_OPEN = 4
};

// A model, system or VAR kept in the session; the record holds one
// reference to the object.
struct session_model {
    char name[32];
    void *ptr;
    int type;
};

// A graph: its gnuplot command file in the session folder.
struct session_graph {
    char name[32];
    char fname[1024];
    int type;
    int has_datafile;
};

struct session_text {
    char name[32];
    char *text;
};

struct session_record {
    char name[512];
    char dirname[1024];
    int status;
    int show_notes;
    std::vector<session_model *> models;
    std::vector<session_graph *> graphs;
    std::vector<session_text *> texts;
    char *notes;
};

extern session_record session;
extern char sessionfile[1024];

// Empties the session and installs gui_user_var_callback in the core.
void session_init(void);
// The core's word that a user variable was added (event 1) or deleted (2).
int gui_user_var_callback(const char *name, int type, int event);
int session_dir_ok(void);
const char *get_session_dirname(void);
// A new record for obj (type ICON_MODEL or ICON_VAR): the object is named
// and put on the core's stack of named objects, which holds the record's
// reference; the record's name is the one the core then reports. NULL on
// failure (the core's message is set), also when another record has that
// name.
session_model *session_model_new(void *obj, const char *name, int type);
session_model *get_session_model_by_name(const char *name);
int session_append_model(session_model *mod);
session_graph *session_append_graph(const char *grname, const char *fname, int type);
int session_append_text(const char *tname, char *text);
void real_delete_model_from_session(session_model *mod);
void real_delete_text_from_session(session_text *junk);
void make_graph_filename(char *targ);
void *get_session_object_by_name(const char *name, int *which);
int is_session_model(void *p);
GList *session_model_list(void);
int highest_numbered_variable_in_session(void);
const char *last_session_graph_name(void);
char *session_graph_make_path(char *path, const char *fname);
char *session_graph_get_filename(session_graph *graph);
char *session_file_make_path(char *path, const char *fname, const char *dirname);
void session_name_from_session_file(const char *fname);
// Copies src into a buffer of size bytes, cutting at a character boundary.
void session_copy_name(char *targ, const char *src, size_t size);
void mark_session_changed(void);
void mark_session_saved(void);
int session_is_modified(void);
int session_is_open(void);
int session_file_is_open(void);
int have_session_objects(void);
void free_session(int on_exit);
void close_session(sikvo_opt opt);
void gui_clear_dataset(void);
// A folder name in the dot directory that may be removed: one plain
// element, not "." or "..", and not a link.
int session_dirname_is_safe(const char *dirname);

int real_add_graph_to_session(const char *fname, const char *grname, int type, session_graph **pgraph);
// Moves a plot file (and its data file) into the session folder as a new
// graph; fname (1024 bytes) then holds the new path, as does fullname when
// given. 0, or 1 on failure (shown).
int gui_add_graph_to_session(char *fname, char *fullname, int type, session_graph **pgraph);
// A script's named graph: the plot file fname moves into the session as
// the graph gname of kind type (ICON_GRAPH, ICON_BOXPLOT), replacing a
// graph of that name; shown when show is set. 0 added, 1 replaced, 2
// failed (shown).
int cli_add_graph_to_session(const char *fname, const char *gname, int type, int show);
// The text printed into prn from pos on becomes the session text tname,
// replacing one of that name. 0 added, 1 replaced, -1 when there was no
// text (a warning says so) or no memory.
int real_add_text_to_session(PRN *prn, int pos, const char *tname);

// Names obj, stacks it in the core and appends its record; 0 or 12.
int add_model_to_session(void *obj, const char *name, int type, session_model **pmod);
// A script saved obj under a name: it joins the session, replacing a
// session object of the same name (whose window is closed); an unnamed
// model or VAR is shown in a window. 0, 1 or 12.
int add_model_to_session_callback(void *ptr, int type, sikvo_opt opt);
// Model and VAR windows: "Save to session as icon" and "Save as icon and
// close".
void model_add_as_icon(GtkAction *action, gpointer data);
// Saves a bundle window's bundle to the session as an icon.
void bundle_add_as_icon(GtkAction *action, gpointer data);
// Bundles saved from bundle windows, for their first offered names.
extern int session_bundle_count;

// Showing saved objects: a model or VAR in a window of its own titled
// title; a session record's object (presenting the window that shows it
// already); a saved text; a saved graph.
void show_model_object(void *obj, int type, const char *title);
void display_session_model(session_model *mod);
void display_saved_text(session_text *text);
void display_session_graph_by_data(session_graph *graph);
// The text of a text icon in a window of its own.
void open_gui_text(struct gui_obj *obj);
// The graph's plot file shown in a plot window.
void real_open_session_graph(session_graph *graph);
// The graph's plot file in interactive gnuplot.
void view_using_gnuplot(session_graph *graph);
// A user matrix or bundle (kind ICON_MATRIX or ICON_BUNDLE) leaves the
// session with its window and icon; 14 when there is none of that name.
int session_user_var_destroy_by_name(const char *name, int kind);
// The graph's commands without the screen lines, in the gnuplot-script
// editor (which runs them on the graph's own data file).
void view_plot_commands(session_graph *graph);
// The core's events on the saved object obj: OBJ_ACTION_SHOW shows it,
// OBJ_ACTION_FREE drops its record; objects not in the session are left.
void session_model_callback(void *obj, int event);

GList *get_or_send_gui_models(GList *list);
void verify_clear_data(GtkAction *action, gpointer data);
void save_session_callback(GtkAction *action, gpointer data);
void view_session(GtkAction *action, gpointer data);

void maybe_view_session(void);
void maybe_sensitize_iconview(void);
// After an object joined the session: with the "autoicon" setting on, the
// icon view opens (later, while a script's output is awaited), or with
// present it comes to the front when already open.
void session_autoicon_step(int present);
// A text window's text becomes a session text named after the window
// (its title without "sikvo: ", else "text"), "(2)", "(3)"... keeping the
// names apart.
void save_output_as_text_icon(struct windata_ *vwin);

#endif
