// Text views of program windows: the tag table, plain and source views,
// fonts, tab stops, split panes; reading and writing their text.
#ifndef TEXTBUF_H
#define TEXTBUF_H

#include <gtk/gtk.h>
#include <gtksourceview/gtksource.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

// ---- views ----
GtkTextBuffer *sikvo_text_buf_new(int role);
// Width and height come in as hsize and vsize, while nlines is a separate argument, so a line
// count must not be passed as a height.
void create_text(windata_t *vwin, int hsize, int vsize, int nlines, gboolean editable);
// Takes the same arguments as create_text plus attach, which has no default and must be given at
// each call.
void create_source(windata_t *vwin, int hsize, int vsize, int nlines, gboolean editable,
                   gboolean attach);
void create_console(windata_t *vwin, int hsize, int vsize);
GtkWidget *create_sample_source(const char *style);
void update_script_editor_options(windata_t *vwin);
void sourceview_apply_language(windata_t *vwin);
void ensure_sourceview_path(GtkSourceLanguageManager *lm);
void set_style_for_buffer(GtkSourceBuffer *sbuf, const char *id, int role);
void set_style_for_textview(GtkWidget *text, const char *id);
// Both the array and its strings are const, so callers must not change or free them; the count
// comes back through n.
const gchar *const *get_sourceview_style_ids(int *n);
// Unlike the style ids above, this array and its strings are not const, so the two results cannot
// share one variable type. The count comes back through n.
char **get_graph_theme_ids(int *n);
// Gives both measures in one call through the two pointers; the two functions below each return a
// single int.
void get_char_width_and_height(GtkWidget *widget, int *width, int *height);
int get_char_width(GtkWidget *widget);
int get_char_height(GtkWidget *widget);
void set_source_tabs(GtkWidget *w, int cw);
int get_screen_height(void);
void text_table_setup(GtkWidget *vbox, GtkWidget *w);
// The widget comes first and the user data last, the order GTK uses for simple signals such as
// "activate", so this can be connected directly as a handler.
void text_larger(GtkWidget *w, gpointer data);
void text_smaller(GtkWidget *w, gpointer data);
// The step is a signed int, so one function can take changes in either direction.
void text_change_size(windata_t *vwin, int delta);
void viewer_split_pane(windata_t *vwin, int vertical);
void viewer_close_pane(windata_t *vwin);
void sourceview_print(windata_t *vwin);

// ---- reading ----
gchar *textview_get_text(GtkWidget *view);
gchar *textview_get_tuvik(GtkWidget *view, int include_folded);
gchar *textview_get_wrapped_text(GtkWidget *view);
// The text alone does not tell a selection from the whole buffer; the int behind selected carries
// that answer.
gchar *textview_get_selection_or_all(GtkWidget *view, int *selected);
gchar *textview_get_normalized_line(GtkWidget *view);
// Works on the buffer, not the view, and hands back a second result through role.
gchar *get_identifier_at_cursor(GtkTextBuffer *buf, int *role);
int viewer_char_count(windata_t *vwin);
int textbuf_get_n_lines(windata_t *vwin);

// ---- writing ----
int textview_set_text(GtkWidget *view, const gchar *text);
int real_textview_set_text(GtkWidget *view, const gchar *text, guint flags);
// Changing a GtkTextBuffer invalidates the GtkTextIters that point into it, so a caller that needs
// a position across an insertion should hold a GtkTextMark.
void textview_insert_text(GtkWidget *view, const char *text);
void textview_append_text(GtkWidget *view, const char *text);
void textview_append_plain_text(GtkWidget *view, const char *text);
void textview_clear_text(GtkWidget *view);
int textview_set_cursor_at_line(GtkWidget *view, int line);
void sourceview_insert_file(windata_t *vwin, const char *fname);
void sourceview_insert_buffer(windata_t *vwin, const char *text);
void text_paste(GtkWidget *w, windata_t *vwin);
void text_undo(GtkWidget *w, windata_t *vwin);
void text_redo(GtkWidget *w, windata_t *vwin);
int text_can_undo(windata_t *vwin);

// ---- cursor and scrolling ----
void cursor_to_top(windata_t *vwin);
void cursor_to_end(windata_t *vwin);
void scroll_to_foot(windata_t *vwin);
void scroll_to_line(windata_t *vwin, int line);
void text_set_cursor(GtkWidget *view, GdkCursorType type);

// ---- script output and reports ----
void textview_set_text_colorized(GtkWidget *view, const char *text);
void textview_append_text_colorized(GtkWidget *view, const char *text, int skip);
// The argument is const and the result is a separate return value, unlike text_delete_invisibles,
// which has no return value.
gchar *unctrlr(const gchar *s);
void textview_set_text_report(GtkWidget *view, const char *text);
void textview_add_processing_message(GtkWidget *view);
void textview_delete_processing_message(GtkWidget *view);
void textview_insert_file(windata_t *vwin, const char *fname);
// Any result can only show in s itself, so pass a writable buffer and not a string literal.
void text_delete_invisibles(char *s);

#endif
