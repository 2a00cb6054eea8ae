// The stand-alone script editor: its start-up, its one tabbed window of
// scripts, quitting and the About box.
#ifndef SIKVO_EDIT_H
#define SIKVO_EDIT_H

#include <gtk/gtk.h>

#include "winstack.h"

int sikvo_edit_main(int argc, char **argv);

// The editor's hooks into the shared windows; start-up calls this first.
void sikvo_edit_install_gui_hooks(void);

// Opens the pending file by its suffix; flag non-zero makes an unreadable
// file a start-up question. 1 when something was opened or started.
int open_tryfile(int flag);
int do_open_script(int role);

// The tabbed editor window and its notebook (NULL before the first page).
void set_editor(GtkWidget *window, GtkWidget *notebook);
GtkWidget *get_editor(void);
GtkNotebook *get_notebook(void);
// The close check of the editor window: non-zero stops the quit.
int editor_exit_check(void);
void editor_exit(void);
void editor_about_dialog(GtkWidget *parent);

// The native pages of vwin's tabbed window, and that window's notebook.
int get_tuvik_tabs_count(windata_t *vwin);
GtkNotebook *editor_get_tabs(windata_t *vwin);

// The editor's keys of text windows, before the shared ones.
gboolean editor_viewer_key(GtkWidget *w, GdkEventKey *event, windata_t *vwin);

#endif
