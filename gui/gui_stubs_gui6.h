// Functions of later modules that the main window, the menus and the
// viewers call. Each keeps its name and signature; its owner replaces the
// body with the real one in its own module and drops the line from here.
#ifndef GUI_STUBS_GUI6_H
#define GUI_STUBS_GUI6_H

#include <gtk/gtk.h>

#include "winstack.h"
#include "viewers.h"
#include "toolbar.h"

// Series actions of the command layer.
void do_graph_var(int varnum);
void plot_from_selection(int code);
void delete_single_var(int id);
void delete_selected_vars(void);
// Series attributes dialog.
void varinfo_dialog(int varnum);
void maybe_reset_varinfo_dialog(void);
// Data opening and pasting.
int paste_data_dialog(int *append);
// Clipboard and console.
void selected_series_to_clipboard(void);
// Naming and selection dialogs.
int select_list_dialog(char *listname);
// Function packages and the core's mail support.
int curl_does_smtp(void);
int pkg_get_data_requirement(gpointer ptr);
// Script editing, completion and links.
void insert_text_with_markup(GtkTextBuffer *tbuf, GtkTextIter *iter, const char *s, int role);
void sikvo_viewer_set_formatted_buffer(windata_t *vwin, const char *buf);
void textview_set_text_dbsearch(windata_t *vwin, const char *buf);
void follow_if_link(GtkWidget *view, GtkTextIter *iter, int role);
// Viewer toolbars.
// Help windows.
void set_up_helpview_menu(windata_t *hwin);
void add_help_navigator(windata_t *hwin, GtkWidget *hp);
// Multi-equation windows.
void add_system_ui_to_vwin(windata_t *vwin);
void free_series_view(gpointer p);

// Data editing and joining.
int dataset_locked(void);
int gui_join_data(const char *fname, int ftype);

// Function packages: the sample script of a package editor, new.
gchar *package_sample_get_script(windata_t *vwin);

#endif
