// A UI manager whose menu bar comes up with its top-level menus only: the
// items of each menu are made the first time anything needs them (a path
// asked for, an item added, the user reaching for the menu bar), and all
// of them soon after the window is first drawn. Accelerators work from
// the start.
#ifndef LAZYMENUS_H
#define LAZYMENUS_H

#include <gtk/gtk.h>

GtkUIManager *lazy_ui_manager_new(void);

// Merges a description holding one menu bar, the items of its menus held
// back. The action groups must be in place first. FALSE with err set if
// the description does not parse.
gboolean lazy_ui_manager_add_menubar(GtkUIManager *ui, const char *xml, GError **err);

// Called after the items of the top-level menu top are made.
typedef void (*lazy_fill_func)(GtkUIManager *ui, const char *top, gpointer data);
void lazy_ui_manager_on_fill(GtkUIManager *ui, lazy_fill_func fn, gpointer data);

// Makes the items of the menu that path lies in, if still held back; a
// no-op for any other UI manager.
void lazy_ui_manager_fill_path(GtkUIManager *ui, const char *path);
void lazy_ui_manager_fill_all(GtkUIManager *ui);

// The menu bar and its top-level items, without making any menu's items.
GtkWidget *lazy_ui_manager_top_widget(GtkUIManager *ui, const char *path);

// The user pressing a key in window, or a button on menubar, makes every
// menu first.
void lazy_ui_manager_watch(GtkUIManager *ui, GtkWidget *window, GtkWidget *menubar);

#endif
