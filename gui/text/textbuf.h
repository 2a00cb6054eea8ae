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
void create_text(windata_t *vwin, int hsize, int vsize, int nlines, gboolean editable);
void create_source(windata_t *vwin, int hsize, int vsize, int nlines, gboolean editable,
                   gboolean attach);
void create_console(windata_t *vwin, int hsize, int vsize);
GtkWidget *create_sample_source(const char *style);
void update_script_editor_options(windata_t *vwin);
void sourceview_apply_language(windata_t *vwin);
void ensure_sourceview_path(GtkSourceLanguageManager *lm);
void set_style_for_buffer(GtkSourceBuffer *sbuf, const char *id, int role);
void set_style_for_textview(GtkWidget *text, const char *id);
const gchar *const *get_sourceview_style_ids(int *n);
char **get_graph_theme_ids(int *n);
void get_char_width_and_height(GtkWidget *widget, int *width, int *height);
int get_char_width(GtkWidget *widget);
int get_char_height(GtkWidget *widget);
void set_source_tabs(GtkWidget *w, int cw);
int get_screen_height(void);
void text_table_setup(GtkWidget *vbox, GtkWidget *w);
void text_larger(GtkWidget *w, gpointer data);
void text_smaller(GtkWidget *w, gpointer data);
void text_change_size(windata_t *vwin, int delta);
void viewer_split_pane(windata_t *vwin, int vertical);
void viewer_close_pane(windata_t *vwin);
void sourceview_print(windata_t *vwin);

// ---- reading ----
gchar *textview_get_text(GtkWidget *view);
// The text of a script file that is not valid UTF-8, converted (from the
// locale's encoding, else Latin-1) with a note to the user.
gchar *script_text_to_utf8(const char *buf, const char *fname);
gchar *textview_get_tuvik(GtkWidget *view, int include_folded);
gchar *textview_get_wrapped_text(GtkWidget *view);
gchar *textview_get_selection_or_all(GtkWidget *view, int *selected);
gchar *textview_get_normalized_line(GtkWidget *view);
gchar *get_identifier_at_cursor(GtkTextBuffer *buf, int *role);
int viewer_char_count(windata_t *vwin);
int textbuf_get_n_lines(windata_t *vwin);

// ---- writing ----
int textview_set_text(GtkWidget *view, const gchar *text);
int real_textview_set_text(GtkWidget *view, const gchar *text, guint flags);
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
gchar *unctrlr(const gchar *s);
void textview_set_text_report(GtkWidget *view, const char *text);
void textview_add_processing_message(GtkWidget *view);
void textview_delete_processing_message(GtkWidget *view);
void textview_insert_file(windata_t *vwin, const char *fname);
void text_delete_invisibles(char *s);

// ---- script editors: keys, region commands, folding ----

// The region of a script editor's right-click menu.
struct textbit {
    windata_t *vwin;      // borrowed
    GtkTextBuffer *buf;   // borrowed
    GtkTextIter start;
    GtkTextIter end;
    char *chunk;          // owned: the region's text
    int commented;        // n > 0 all n counted lines comments, 0 none, -1 some
    int selected;         // 1 from a selection, 0 the cursor's line
};

void sourceview_attach_handlers(windata_t *vwin, GtkWidget *view);
gboolean script_key_handler(GtkWidget *view, GdkEventKey *event, windata_t *vwin);
gboolean foreign_script_key_handler(GtkWidget *view, GdkEventKey *event, windata_t *vwin);
gboolean script_popup_handler(GtkWidget *view, GdkEventButton *event, windata_t *vwin);
GtkWidget *build_script_popup(windata_t *vwin, textbit **ptb);
void destroy_textbit(textbit *tb);
void exec_script_text(GtkWidget *w, textbit *tb);
void comment_or_uncomment_text(GtkWidget *w, textbit *tb);
void indent_region(GtkWidget *w, textbit *tb);
void unindent_region(GtkWidget *w, textbit *tb);
void hide_region(GtkWidget *w, textbit *tb);
void indent_function(GtkWidget *w, textbit *tb);
void auto_indent_script(GtkWidget *w, windata_t *vwin);
void indent_tuvik(GtkWidget *w, windata_t *vwin);
void call_prefs_dialog(GtkWidget *w, windata_t *vwin);
// Shows a folded region again; marker is the fold's marker tag and where
// lies inside its marker text (the click on it).
void unfold_hidden_region(GtkTextBuffer *tbuf, GtkTextTag *marker, const GtkTextIter *where);
// Makes the links and fold markers of a view live: hand cursor, click,
// and Return when the view is not editable.
void connect_link_signals(GtkWidget *view);
// 1 when a bracket pair was inserted for the key.
int maybe_insert_auto_bracket(GtkWidget *view, guint keyval);
int script_bracket_handler(GtkWidget *view, guint keyval);

// ---- smart indentation ----
gchar *textview_get_current_line(GtkWidget *view, int allow_blank);
int in_foreign_land(GtkWidget *view);
void get_previous_line_start_word(char *word, GtkTextBuffer *tbuf, GtkTextIter start,
                                  int *leadspace, int *contd, int *comment_end);
int incremental_leading_spaces(const char *prevword, const char *thisword);
int maybe_insert_smart_tab(GtkWidget *view, int *may_complete);
// The smart Return key: re-indents the cursor's line and, unless alt is
// set, starts the next line at its indentation.
gboolean script_smart_return(GtkWidget *view, int alt);
void normalize_indent(GtkTextBuffer *tbuf, const gchar *text, GtkTextIter *start,
                      GtkTextIter *end, int region);

// ---- help mark-up and links ----

// Link kinds: the "page" of a link tag that is no topic.
enum {
    LINK_DBN_NEXT = 990,
    LINK_DBN_SERIES = 991,
    LINK_DBN_DATASET = 992,
    LINK_ACTION = 993,
    LINK_ADDON_PDF = 994,
    LINK_URL = 995,
    LINK_BIBITEM = 996,
    LINK_SCRIPT = 998,
    LINK_CHAPTER = 999
};

// Renders help mark-up at iter; role chooses which reference a topic link
// leads to. Non-zero when a link was inserted.
int insert_text_with_markup(GtkTextBuffer *tbuf, GtkTextIter *iter, const char *s, int role);
// The view gets a new buffer holding the rendered text, cursor at the top.
void sikvo_viewer_set_formatted_buffer(windata_t *vwin, const char *buf);
// The view's text replaced by the rendered text; non-zero with links.
int sikvo_viewer_insert_formatted_buffer(windata_t *vwin, const char *buf);
void textview_set_text_dbsearch(windata_t *vwin, const char *buf);
// Follows the link at iter, if any.
void follow_if_link(GtkWidget *view, GtkTextIter *iter, int role);

// A command or function reference window shows the topic whose topic
// line starts at offset in its help text, or for 0 the index page: 1 for
// a topic, 0 for the index, -1 when there is no topic line there.
int set_help_topic_buffer(windata_t *hwin, int offset);
void maybe_connect_help_signals(windata_t *hwin);
void maybe_set_help_tabs(windata_t *hwin);
// Right click in a reference window: Index and Back.
gboolean help_popup_handler(GtkWidget *w, GdkEventButton *event, windata_t *hwin);

#endif
