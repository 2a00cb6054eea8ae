// The toolbar of every text window of the editor, its Help menu, the
// right-click menu of text windows and the editor's named icons.
#ifndef EDIT_EDITBAR_H
#define EDIT_EDITBAR_H

#include <gtk/gtk.h>

#include "toolbar.h"
#include "winstack.h"

// The item kinds of the editor's toolbar rows.
enum editbar_kind {
    NEW_ITEM, OPEN_ITEM, SAVE_ITEM, SAVE_AS_ITEM, PRINT_ITEM, EXEC_ITEM, EDIT_ITEM,
    COPY_ITEM, FIND_ITEM, EDIT_TUVIK_ITEM, SPLIT_H_ITEM, SPLIT_V_ITEM, CMD_HELP_ITEM,
    HELP_ITEM, STDERR_ITEM
};

// Builds and packs the toolbar; flags with the value 2 mark output text.
void vwin_add_editbar(windata_t *vwin, int flags);
// The callback a row of the kind gets in a window of the role, or NULL
// when the row is left out.
GCallback tool_item_get_callback(GCallback callback, int kind, int role);
void save_as_callback(GtkWidget *w, windata_t *vwin);
void editbar_help_call(GtkAction *action, windata_t *vwin);
void go_back_callback(void);
// The first items of a text window's popup ("Back" after a jump).
void editor_text_popup_head(GtkWidget *menu, windata_t *vwin);

#endif
