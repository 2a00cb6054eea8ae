// The session's icon view: one icon per saved object, the dataset and its
// standard views; double clicks open the objects, right clicks pop up
// their menus.
#ifndef ICONVIEW_H
#define ICONVIEW_H

#include <gtk/gtk.h>

// The fixed icons' kinds, beside the object kinds of the core.
enum {
    ICON_DATASET = 4, ICON_INFO = 5, ICON_SUMMARY = 6, ICON_CORR = 7,
    ICON_NOTES = 9, ICON_MODELTAB = 10, ICON_GRAPHPAGE = 11, ICON_SCALARS = 16
};

// One icon: its label text, kind, object (a session record, a user
// variable, or nothing for the fixed icons) and widgets.
struct gui_obj {
    char *name;
    int sort;
    void *data;
    GtkWidget *icon;
    GtkWidget *label;
    int row;
    int col;
};

// Opens the icon view, or presents it when it is open.
void open_iconview(void);
// An icon for the object; mode 1 also places it when the window is open.
gui_obj *session_add_icon(void *data, int sort, int mode);
// What a screen reader announces for the icon: its tooltip, else the
// object's whole name.
void session_icon_set_accessible_name(gui_obj *obj);
// Removes the icon from the window and its list.
void session_delete_icon(gui_obj *obj);
// The icon showing data, or NULL.
gui_obj *session_icon_for_data(const void *data);
// The icon of that kind and label, or NULL.
gui_obj *session_icon_for_name(const char *name, int sort);
int widget_is_iconview(GtkWidget *w);
GtkWidget *iconview_window(void);
// The icons in display order (borrowed).
GList *iconview_icons(void);
// What a double click on the icon does.
void session_icon_open(gui_obj *obj);
// Takes every icon out of the table and packs the list again.
void rearrange_icons(void);

#endif
