// Functions of the package editor that the window list asks; each keeps
// its name and signature until the package editor replaces it.
#ifndef GUI_STUBS_MODELWIN_H
#define GUI_STUBS_MODELWIN_H

#include <gtk/gtk.h>

// Non-zero when quitting must stop for the package editor w.
int package_editor_exit_check(GtkWidget *w);
// Non-zero when the package editor w edits the package pkgname.
int query_package_editor(GtkWidget *w, const char *pkgname);

#endif
