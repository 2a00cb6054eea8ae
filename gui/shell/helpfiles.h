// The help system, the finders of text and list windows, and the PDF
// manuals.
#ifndef HELPFILES_H
#define HELPFILES_H

#include <gtk/gtk.h>

#include "winstack.h"

// ---- help texts and help windows (helpfiles.cpp) ----

// A GUI help code (or command index) and its topic in the GUI help.
struct help_item {
    int code;
    const char *topic;
};

// Row 0 is {0, "nothing"}; a row with code -1 ends the table.
extern const help_item gui_help_items[];

void helpfile_init(void);
// The topic tree of a help role (CMD_HELP ... FUNC_HELP_EN): rows of name,
// position of the topic in the text and topic index; NULL when the help
// text cannot be read.
GtkTreeStore *get_help_topics_tree(int role);
// Column col (1 position, 2 index) of the first topic named word; 0 when
// there is none.
int help_attr_from_word(const char *word, int role, int col);
int help_pos_from_index(int idx, int role);
// The index of the topic at position pos; 0 when there is none.
int help_index_from_pos(int pos, int role);
int function_help_index_from_word(const char *word, int role);
// The GUI code of a GUI help topic, -1 when none.
int extra_command_number(const char *word);
// The position of the topic for word (a command, or a function) with its
// index and role set; role comes in as CMD_HELP or FUNC_HELP.
int help_pos_from_string(const char *word, int *idx, int *role);
// Opens or raises the role's window at the topic at pos (0 the index).
void real_do_help(int idx, int pos, int role);
// The open help window of a role, or NULL.
windata_t *help_window_for_role(int role);
void helpwin_set_topic_index(windata_t *hwin, int idx);
// The topic navigator in the paned's left pane; 1 when there is no tree.
int add_help_navigator(windata_t *hwin, GtkWidget *hp);
void set_up_helpview_menu(windata_t *hwin);
void en_help_callback(GtkWidget *w, windata_t *hwin);

void show_gui_help(int code);
void context_help(GtkWidget *w, gpointer code);
// A Help button apart from the box's others; a negative code gives a
// button that does nothing.
GtkWidget *context_help_button(GtkWidget *hbox, int code);
void display_text_help(GtkAction *action, gpointer data);
void command_help_callback(int code, int english);
void function_help_callback(int idx, int english);
// Click-for-help in script windows: FALSE at once unless the record is in
// help mode.
gboolean interactive_script_help(GtkWidget *widget, GdkEventButton *event, windata_t *vwin);
// "help word" in the console: 0 when a topic was shown, 1 when none.
int gui_console_help(const char *word);
// What lies between the first and last double quote of line, or "Missing
// string"; the caller frees it.
gchar *quoted_help_string(const char *line);

// ---- finders (helpfiles_finders.cpp) ----

// Find in text windows (toolbar, Ctrl+F) and again (Ctrl+G).
void text_find(GtkWidget *w, gpointer data);
void text_find_again(GtkWidget *w, gpointer data);
// Find in list windows.
void listbox_find(gpointer unused, gpointer data);
void listbox_find_again(gpointer unused, gpointer data);
// The program's one find dialog, searching vwin with f.
void find_string_dialog(void (*f)(GtkWidget *, gpointer), windata_t *vwin);
// A search entry at the end of the window's toolbar row, with a scope
// where the window has one.
void vwin_add_finder(windata_t *vwin);
void vwin_finder_callback(GtkEntry *entry, windata_t *vwin);
// Selects and shows the next match of needle after the selection (or the
// cursor), going on from the top unless no_wrap; 1 when found. Without
// cs the case of ASCII letters is ignored.
int real_find_in_text(GtkTextView *view, const char *needle, int cs, int no_wrap);
// The next row (after the active one) holding the last search's needle.
int real_find_in_listbox(windata_t *vwin, int cs, int vnames);
int find_package_in_viewer(windata_t *vwin, const char *s);
// Marks the entry as failed until its text changes.
void notify_string_not_found(GtkWidget *entry);

// ---- PDF manuals (helpfiles_pdf.cpp) ----

// The path of a manual of that kind (0 with it in path, a buffer of
// MAXLEN bytes), found in the installation, the current folder or the
// user's folder, or downloaded; else an error after a message box.
int find_or_download_pdf(int kind, int pref, char *path);
void display_pdf_help(GtkAction *action, gpointer data);
// The manual that an action name selects ("PDFCmdRef", "Primer", ...;
// the user's guide for any other name).
int display_pdf_help_for(const char *action);
int display_guide_chapter(const char *dest);
int display_gnuplot_help(void);
int display_x13a_help(void);
// For a manual named by its letter edition's file: 0 with the path, or the error;
// 1 for any other name.
int get_pdf_path(const char *name, char *path);
// Opens a PDF document, at a named destination when dest is given.
int sikvo_show_pdf(const char *fname, const char *dest);

#endif
