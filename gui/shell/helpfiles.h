// The help system and manuals.
#ifndef HELPFILES_H
#define HELPFILES_H

#include <gtk/gtk.h>

#include "winstack.h"

void helpfile_init(void);
void display_text_help(GtkAction *action, gpointer data);
void display_pdf_help(GtkAction *action, gpointer data);
// Opens a PDF document with the desktop's viewer; 0 or non-zero after an
// error box. dest (a named destination) is not passed on.
int sikvo_show_pdf(const char *fname, const char *dest);

// Click-for-help in script windows: FALSE at once unless the record is in
// help mode.
gboolean interactive_script_help(GtkWidget *widget, GdkEventButton *event, windata_t *vwin);

void show_gui_help(int code);

// ---- search entries ----

// A search entry at the end of the window's toolbar row: Enter, its find
// icon and Ctrl+G search the window's text from the current match on.
void vwin_add_finder(windata_t *vwin);
void vwin_finder_callback(GtkEntry *entry, windata_t *vwin);
// Selects and shows the next match of needle after the selection (or the
// cursor), going on from the top unless no_wrap; 1 when found. Without
// cs the case of letters is ignored.
int real_find_in_text(GtkTextView *view, const char *needle, int cs, int no_wrap);
// Marks the entry as failed until its text changes.
void notify_string_not_found(GtkWidget *entry);

int gui_console_help(const char *param);
GtkWidget *context_help_button(GtkWidget *hbox, int code);
// Finders of list windows and text windows.
void listbox_find(gpointer unused, gpointer data);
void listbox_find_again(gpointer unused, gpointer data);
// Help windows.
void set_up_helpview_menu(windata_t *hwin);
void add_help_navigator(windata_t *hwin, GtkWidget *hp);
// Finders of text windows.
void text_find(GtkWidget *w, gpointer data);
void text_find_again(GtkWidget *w, gpointer data);

#endif
