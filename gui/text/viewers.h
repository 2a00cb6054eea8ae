// Viewer windows: output, files, help, mark-up text, editors of texts in
// memory, popups; their titles, child links and release.
#ifndef VIEWERS_H
#define VIEWERS_H

#include "winstack.h"

// The reusable script-output window, or NULL.
extern windata_t *script_out_viewer;

windata_t *view_buffer(PRN *prn, int hsize, int vsize, const char *title, int role,
                       gpointer data);
windata_t *view_buffer_with_parent(windata_t *parent, PRN *prn, int hsize, int vsize,
                                   const char *title, int role, gpointer data);
windata_t *tuvik_output_viewer_new(PRN *prn, int role, const char *title);
windata_t *view_file_with_title(const char *filename, int editable, int opts, int hsize,
                                int vsize, int role, const char *given_title);
windata_t *view_file(const char *filename, int editable, int opts, int hsize, int vsize,
                     int role);
windata_t *view_script(const char *fname, int editable, int role);
// Writes the text with LF line ends and a final line feed; false after a
// write-error box.
bool save_text_to_file(const char *fname, const char *text);
windata_t *view_help_file(const char *filename, int role);
void help_panes_setup(windata_t *vwin, GtkWidget *text);
windata_t *view_formatted_text_buffer(const gchar *title, const char *buf, int hsize,
                                      int vsize, int role);
windata_t *view_function_signature(const char *sig, const char *extra, windata_t *parent);
windata_t *edit_buffer(char **pbuf, int hsize, int vsize, const char *title, int role);
gchar *make_viewer_title(int role, const char *fname, gpointer data);
gchar *title_from_filename(const char *fname, int role, gboolean prepend);
void vwin_set_filename(windata_t *vwin, const char *fname);
void set_reuseable_output_window(int policy, windata_t *vwin);
void set_model_save_state(windata_t *vwin, gboolean s);
void connect_text_sizer(windata_t *vwin);
void vwin_add_child(windata_t *parent, windata_t *child);
windata_t *vwin_first_child(windata_t *vwin);
int vwin_is_editing(windata_t *vwin);
void add_text_closer(windata_t *vwin);

// "destroy" handler of a window: frees its record and what the record owns.
void free_windata(GtkWidget *w, gpointer data);

// Keys, mouse, wheel, copying and saving of viewer windows.
gboolean catch_viewer_key(GtkWidget *w, GdkEventKey *event, windata_t *vwin);
gboolean text_popup_handler(GtkWidget *w, GdkEventButton *event, gpointer data);
gboolean ctrl_scroll(GtkWidget *w, GdkEventScroll *event, gpointer data);
void content_changed(GtkWidget *w, gpointer data);
gboolean query_save_text(GtkWidget *w, GdkEvent *event, windata_t *vwin);
gboolean vwin_copy_callback(GtkWidget *w, windata_t *vwin);
void vwin_save_callback(GtkWidget *w, windata_t *vwin);
int vwin_subselection_present(windata_t *vwin);
void mark_vwin_content_changed(windata_t *vwin);
void mark_vwin_content_saved(windata_t *vwin);

// The file action that saves the text of a window of the given role
// (the console and the script editors), 0 for others.
int save_action_for_role(int role);

#endif
