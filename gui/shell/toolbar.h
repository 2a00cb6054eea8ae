// Icons, the main toolbar, viewer toolbars and the text popup menus.
#ifndef TOOLBAR_H
#define TOOLBAR_H

#include <gtk/gtk.h>

#include "winstack.h"

// A row of a toolbar table: the tooltip (untranslated; also the label of
// a text-popup item), the stock icon, the click callback and the item
// code that decides the shortcut hint and which windows get the item.
struct tool_item {
    const char *tip;
    const char *icon;
    GCallback func;
    int code;
};

// Flags of vwin_add_viewbar.
enum {
    VIEWBAR_EDITABLE = 1 << 0,
    VIEWBAR_HAS_TEXT = 1 << 1
};

extern GtkIconSize toolbar_icon_size;

void sikvo_stock_icons_init(void);
GtkWidget *sikvo_toolbar_new(GtkWidget *sibling);
void sikvo_tool_item_set_tip(GtkWidget *item, const tool_item *row);
void sikvo_tooltips_add(GtkWidget *w, const gchar *str);
// The name a screen reader announces for w (for a tool button, for the
// button inside it too): an icon alone tells it nothing.
void sikvo_widget_set_accessible_name(GtkWidget *w, const gchar *name);
GtkWidget *sikvo_toolbar_insert(GtkWidget *tbar, const tool_item *row, GCallback func,
                                gpointer data, gint pos);
void add_mainwin_toolbar(GtkWidget *vbox);
void vwin_pack_toolbar(windata_t *vwin);
void vwin_add_viewbar(windata_t *vwin, int flags);
GtkWidget *vwin_toolbar_insert(const tool_item *row, GCallback func, GtkWidget *menu,
                               windata_t *vwin, gint pos);

// The Stop bar in place of the toolbar row while a script's output streams
// into the window, and the normal row back after the run.
void vwin_add_tmpbar(windata_t *vwin);
void vwin_reinstate_toolbar(windata_t *vwin);

// Row actions of the viewer toolbars (toolbar_actions.cpp), each called
// with the clicked item and the window's record.
void editor_prefs_callback(GtkWidget *w, windata_t *vwin);
void build_pkg_callback(GtkWidget *w, windata_t *vwin);
void window_help(GtkWidget *w, windata_t *vwin);
void markdown_help(GtkWidget *w, windata_t *vwin);
void activate_script_help(GtkWidget *w, windata_t *vwin);
void coeffint_set_alpha(GtkWidget *w, windata_t *vwin);
void set_md_status(GtkWidget *w, windata_t *vwin);
void toggle_md_preview(GtkWidget *w, windata_t *vwin);
void add_data_callback(GtkWidget *w, windata_t *vwin);
void add_matrix_callback(GtkWidget *w, windata_t *vwin);
void toolbar_plot_callback(GtkWidget *w, windata_t *vwin);
void mail_script_callback(GtkWidget *w, windata_t *vwin);

// In tests: the icon-set choice of the automatic sizing, from a monitor's
// width in millimetres and the screen's width in pixels.
int icons_bigger_for_monitor(int width_mm, int screen_width_px);

// The callback of the first viewer-toolbar row with the icon (NULL: none).
GCallback viewbar_row_callback(const char *icon);
// The right-click menu of a text view, new.
GtkWidget *build_text_popup(windata_t *vwin);

#endif
