// The spreadsheet window: data sheets, matrix sheets and the scalars sheet.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <glib/gi18n.h>
#include <gdk/gdkkeysyms.h>

#include "ssheet_priv.h"
#include "sikvo/layout.h"
#include "base_utils.h"
#include "dialogs.h"
#include "focus.h"
#include "gui_utils.h"
#include "menustate.h"
#include "sikvo.h"
#include "toolbar.h"
#include "treeutils.h"
#include "winstack.h"

namespace {

// The open general data sheet and the sheet on one series.
Spreadsheet *data_sheet;
// Both pointers double as "is it open" flags. real_show_worksheet records the address of the
// pointer in the sheet as its owner, and sheet_free sets it back to NULL when the window goes, so
// the next request makes a new sheet.
Spreadsheet *series_sheet;

int row_label_width;

void sheet_free(Spreadsheet *sheet);

// ---- the series shown ----

int *series_list_for_mode(int mode, int series)
{
    if (mode == SHEET_NEW_DATASET) {
        int *list = sikvo_list_new(1);
        if (list != nullptr) {
            list[1] = 1;
        }
        return list;
    }
    if (mode == SHEET_EDIT_ALL) {
        return full_var_list(dataset, nullptr);
    }
    if (mode == SHEET_EDIT_SELECTED && series > 0) {
        int *list = sikvo_list_new(1);
        if (list != nullptr) {
            list[1] = series;
        }
        return list;
    }
    return main_window_selection_as_list();
}

void drop_hidden_series(Spreadsheet *sheet)
{
    int *list = sheet->series_list;
    // Runs from the end because deleting a position moves the later entries down; going forward
    // would skip the entry after each one deleted.
    for (int i = list[0]; i >= 1; i--) {
        if (series_is_hidden(dataset, list[i])) {
            sikvo_list_delete_at_pos(list, i);
        }
    }
    sheet->n_cols = list[0];
    // Series 0 is not counted, hence v - 1. With v = 6 and one of series 1 to 5 hidden, 4 columns
    // are left, 4 < 5, and the sheet is marked as showing a subset.
    if (sheet->n_cols < dataset->v - 1) {
        sheet->flags |= SHEET_SHOWS_SUBSET;
    }
}

// Grants both rights and then takes away what the dataset rules out. A restricted sample, a sample
// ending before the last observation, or a panel allows neither adding nor inserting; a sheet of
// only some series may still add at the end. It reads SHEET_SHOWS_SUBSET, so drop_hidden_series
// has to run first.
void set_obs_flags(Spreadsheet *sheet)
{
    sheet->flags |= SHEET_CAN_INSERT_OBS | SHEET_CAN_ADD_OBS;
    if (complex_subsampled() || dataset->t2 < dataset->n - 1 ||
        dataset->structure == STACKED_TIME_SERIES) {
        sheet->flags &= ~(SHEET_CAN_INSERT_OBS | SHEET_CAN_ADD_OBS);
    } else if (sheet->flags & SHEET_SHOWS_SUBSET) {
        sheet->flags &= ~SHEET_CAN_INSERT_OBS;
    }
}

// ---- the locator ----

void show_location(Spreadsheet *sheet, int row, int colnum)
{
    if (sheet->locator == nullptr || colnum <= 0) {
        return;
    }
    std::string text;
    // A matrix cell is given by numbers counted from 1, so row 0, column 2 reads "1, 2". A data
    // cell is given by the series name and the observation marker, which is the text of column 0.
    if (sheet_is_matrix_mode(sheet)) {
        text = std::to_string(row + 1) + ", " + std::to_string(colnum);
    } else {
        GtkTreeViewColumn *col = sheet_column(sheet, colnum);
        std::string name = sheet_name_from_title(col ? gtk_tree_view_column_get_title(col) : "");
        char buf[OBSLEN + 64];
        // the marker whole: a cut could split a character
        text = name + ", " + sheet_cell_text(sheet, row, 0, buf, sizeof buf);
    }
    // Moving within the same cell changes nothing, so the status bar is left alone. Otherwise the
    // old message is popped before the new one is pushed, so the bar's stack does not grow with
    // each move.
    if (text == sheet->location_text) {
        return;
    }
    sheet->location_text = text;
    GtkStatusbar *bar = GTK_STATUSBAR(sheet->locator);
    gtk_statusbar_pop(bar, sheet->status_context);
    gtk_statusbar_push(bar, sheet->status_context, text.c_str());
}

void on_cursor_changed(GtkTreeView *, Spreadsheet *sheet)
{
    int row = 0, colnum = 0;
    if (sheet_get_cursor(sheet, &row, &colnum)) {
        show_location(sheet, row, colnum);
    }
}

// ---- keys and mouse ----

gboolean move_cursor_by_key(Spreadsheet *sheet, guint key, int row, int colnum)
{
    int r = row, c = colnum;
    switch (key) {
    case GDK_KEY_Left: c--; break;
    case GDK_KEY_Right: c++; break;
    case GDK_KEY_Up: r--; break;
    case GDK_KEY_Down: r++; break;
    default: return FALSE;
    }
    // Column 0 holds the labels, so values run from 1 to n_store_cols - 1: with 3 series
    // n_store_cols is 4 and the columns are 1 to 3. On the scalars sheet column 2 is for deleting,
    // so the cursor is held to column 1.
    if (r >= 0 && r < sheet->n_rows && c >= 1 && c < sheet->n_store_cols &&
        !(sheet->mode == SHEET_EDIT_SCALARS && c > 1)) {
        sheet_set_cursor(sheet, r, c, TRUE);
    }
    return TRUE;
}

// Ctrl+Home and Ctrl+End jump at once to the first or last row, the grid
// scrolled there before the cursor moves, so that no scrolling animation
// runs over a long sheet.
gboolean jump_to_edge(Spreadsheet *sheet, bool end)
{
    if (sheet->n_rows == 0) {
        return TRUE;
    }
    // Text still in an open cell is stored while the cursor is on its row, since the cursor
    // decides which cell the text belongs to.
    sheet_finish_edit(sheet);
    GtkAdjustment *adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(sheet->view));
    // The largest value a scroll adjustment can take is its upper bound less one page: with 10000
    // pixels of rows and a page of 400, the end is at 9600.
    gtk_adjustment_set_value(adj, end ? gtk_adjustment_get_upper(adj) -
                                            gtk_adjustment_get_page_size(adj)
                                      : gtk_adjustment_get_lower(adj));
    int row = 0, colnum = 1;
    // The column is kept, so the jump is straight up or down; with no cursor, or one on the
    // labels, it goes to the first value column.
    if (!sheet_get_cursor(sheet, &row, &colnum) || colnum < 1) {
        colnum = 1;
    }
    sheet_set_cursor(sheet, end ? sheet->n_rows - 1 : 0, colnum, FALSE);
    return TRUE;
}

// Sees keys while no cell entry has the focus; those typed in an entry go to catch_edit_key.
// Returning FALSE hands the key on to the tree view.
gboolean catch_sheet_key(GtkWidget *, GdkEventKey *key, Spreadsheet *sheet)
{
    if ((key->state & GDK_CONTROL_MASK) && (key->keyval == GDK_KEY_End || key->keyval == GDK_KEY_Home)) {
        return jump_to_edge(sheet, key->keyval == GDK_KEY_End);
    }
    if ((key->state & GDK_CONTROL_MASK) && (key->keyval == GDK_KEY_v || key->keyval == GDK_KEY_V)) {
        if (sheet_is_data_mode(sheet)) {
            sheet_paste(sheet);
            return TRUE;
        }
        return FALSE;
    }
    int row = 0, colnum = 0;
    if (!sheet_get_cursor(sheet, &row, &colnum)) {
        return FALSE;
    }
    return move_cursor_by_key(sheet, key->keyval, row, colnum);
}

// The entry goes away without the renderer reporting its text again.
void stop_editing(Spreadsheet *sheet, GtkWidget *entry)
{
    // Cleared first, so that anything called further down already finds no open entry.
    sheet->edit_entry = nullptr;
    // Ending the edit removes the entry from the grid, which may drop the last reference to it;
    // the extra one keeps it alive until the calls are done.
    g_object_ref(entry);
    // Takes off both catch_edit_key and forget_entry, which were connected with the sheet as their
    // data.
    g_signal_handlers_disconnect_by_data(G_OBJECT(entry), sheet);
    // A cancelled edit makes the renderer leave out its "edited" signal. The callers have stored
    // the text already, or mean to drop it, and without this it would be processed a second time.
    g_object_set(G_OBJECT(entry), "editing-canceled", TRUE, nullptr);
    gtk_cell_editable_editing_done(GTK_CELL_EDITABLE(entry));
    g_object_unref(entry);
}

// The arrow keys leave the cell instead of moving the caret in the text. The order matters: the
// text is stored for the current row, then the entry is closed, and only then does the cursor
// move, from the row and column read at the start.
gboolean catch_edit_key(GtkWidget *entry, GdkEventKey *key, Spreadsheet *sheet)
{
    guint k = key->keyval;
    if (k != GDK_KEY_Left && k != GDK_KEY_Right && k != GDK_KEY_Up && k != GDK_KEY_Down) {
        return FALSE;
    }
    int row = 0, colnum = 0;
    if (!sheet_get_cursor(sheet, &row, &colnum)) {
        return FALSE;
    }
    // Set only while the value is processed, so that process_cell_value can tell this from an edit
    // that the renderer reports itself.
    sheet->flags |= SHEET_FINISHING_EDIT;
    char path[32];
    snprintf(path, sizeof path, "%d", row);
    std::string text = gtk_entry_get_text(GTK_ENTRY(entry));
    process_cell_value(text.c_str(), path, sheet);
    sheet->flags &= ~SHEET_FINISHING_EDIT;
    stop_editing(sheet, entry);
    move_cursor_by_key(sheet, k, row, colnum);
    return TRUE;
}

// Runs when GTK removes the entry by itself, for instance after Escape or Enter, so that
// edit_entry never points to a widget that is gone.
void forget_entry(GtkCellEditable *, Spreadsheet *sheet)
{
    sheet->edit_entry = nullptr;
}

void on_editing_started(GtkCellRenderer *, GtkCellEditable *editable, const gchar *path,
                        Spreadsheet *sheet)
{
    if (GTK_IS_ENTRY(editable)) {
        // a labelled code is shown with its label, but the number is what is edited
        int row = 0, colnum = 0;
        if (sheet_is_data_mode(sheet) && sheet_get_cursor(sheet, &row, &colnum) && colnum > 0) {
            char buf[128];
            gtk_entry_set_text(GTK_ENTRY(editable),
                               sheet_cell_text(sheet, atoi(path), colnum, buf, sizeof buf));
        }
        sheet->edit_entry = GTK_WIDGET(editable);
        // Taken after the text was replaced above. typing_in_progress compares against it, so a
        // cell that was opened but not changed does not count as an edit.
        sheet->edit_origin = gtk_entry_get_text(GTK_ENTRY(editable));
        g_signal_connect(G_OBJECT(editable), "key-press-event", G_CALLBACK(catch_edit_key), sheet);
        g_signal_connect(G_OBJECT(editable), "remove-widget", G_CALLBACK(forget_entry), sheet);
    }
}

void popup_sheet_menu(Spreadsheet *sheet, GdkEvent *event);

// Handles a single left press in full and returns TRUE, so that one click opens a cell for editing
// instead of first selecting it. A press outside the rows is left to the tree view.
gboolean catch_sheet_press(GtkWidget *view, GdkEventButton *event, Spreadsheet *sheet)
{
    if (event->type != GDK_BUTTON_PRESS) {
        return FALSE;
    }
    if (event->button == 3) {
        if (sheet_is_data_mode(sheet)) {
            popup_sheet_menu(sheet, (GdkEvent *) event);
            return TRUE;
        }
        return FALSE;
    }
    if (event->button != 1) {
        return FALSE;
    }
    GtkTreePath *path = nullptr;
    GtkTreeViewColumn *col = nullptr;
    if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), (int) event->x, (int) event->y,
                                       &path, &col, nullptr, nullptr)) {
        return FALSE;
    }
    int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    int colnum = sheet_column_number(col);
    // Column 2 of the scalars sheet acts as a button: a click on it deletes the row.
    if (sheet->mode == SHEET_EDIT_SCALARS && colnum == 2) {
        scalars_sheet_delete_row(sheet, row);
        return TRUE;
    }
    if (colnum > 0) {
        // The open cell is stored before the cursor moves, because the row it belongs to is read
        // from the cursor.
        sheet_finish_edit(sheet);
        sheet_set_cursor(sheet, row, colnum, TRUE);
    }
    return TRUE;
}

// ---- pop-up menu and toolbar ----

void popup_sheet_menu(Spreadsheet *sheet, GdkEvent *event)
{
    // The menu is made on first use and then kept, so the observation items follow the flags as
    // they are at that moment. This is also why the flags can be set after the toolbar is built.
    if (sheet->popup == nullptr) {
        sheet->popup = gtk_menu_new();
        add_popup_item(_("Add Variable"), sheet->popup, G_CALLBACK(sheet_add_variable), sheet);
        if (sheet->flags & SHEET_CAN_ADD_OBS) {
            add_popup_item(_("Add Observation"), sheet->popup, G_CALLBACK(sheet_add_obs), sheet);
        }
        if (sheet->flags & SHEET_CAN_INSERT_OBS) {
            add_popup_item(_("Insert Observation"), sheet->popup, G_CALLBACK(sheet_insert_obs),
                           sheet);
        }
        // Sinking the floating reference makes the sheet an owner of the menu; sheet_free destroys
        // it and gives that reference back.
        g_object_ref_sink(sheet->popup);
        gtk_widget_show_all(sheet->popup);
    }
    gtk_menu_popup_at_pointer(GTK_MENU(sheet->popup), event);
}

void add_button_clicked(GtkWidget *, Spreadsheet *sheet)
{
    if (sheet->mode == SHEET_EDIT_SCALARS) {
        scalars_sheet_add(nullptr, sheet);
    } else {
        popup_sheet_menu(sheet, gtk_get_current_event());
    }
}

// Stores the text of an open cell as soon as the pointer reaches the button, before any click, so
// that the button acts on what the user typed last.
gboolean hover_commit(GtkWidget *, GdkEventCrossing *, Spreadsheet *sheet)
{
    sheet_finish_edit(sheet);
    return FALSE;
}

const tool_item data_sheet_items[] = {
    {N_("Add..."), "gtk-add", G_CALLBACK(add_button_clicked), 0},
    {N_("Apply"), "gtk-apply", G_CALLBACK(get_data_from_sheet), 1},
};

// Leaves out what a mode has no use for: the scalars sheet gets only "Add...", a sheet for new
// series only "Apply", and a data sheet both. The code in each item, 0 or 1, is what tells them
// apart here.
void add_sheet_toolbar(Spreadsheet *sheet, GtkWidget *vbox)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget *tbar = sikvo_toolbar_new(nullptr);
    int n = sheet->mode == SHEET_EDIT_SCALARS ? 1 : 2;
    for (int i = 0; i < n; i++) {
        const tool_item *row = &data_sheet_items[i];
        if (sheet->mode == SHEET_EDIT_NEW_SERIES && row->code == 0) {
            continue;
        }
        GtkWidget *item = sikvo_toolbar_insert(tbar, row, row->func, sheet, -1);
        if (row->code == 1) {
            sheet->apply_widget = item;
            // Starts out disabled, as a new sheet has nothing to apply.
            gtk_widget_set_sensitive(item, FALSE);
        }
        if (row->code != 0) {
            // The tool item is only a container; the button inside it is what receives the
            // pointer, so the signal is taken from there when there is one.
            GtkWidget *b = gtk_bin_get_child(GTK_BIN(item));
            g_signal_connect(G_OBJECT(b != nullptr ? b : item), "enter-notify-event",
                             G_CALLBACK(hover_commit), sheet);
        }
    }
    gtk_box_pack_start(GTK_BOX(hbox), tbar, FALSE, FALSE, 0);
    if (sheet_is_data_mode(sheet)) {
        sheet->locator = gtk_statusbar_new();
        gtk_widget_set_size_request(sheet->locator, 2 * sheet_width("XXXXXXXXX"), 20);
        sheet->status_context = gtk_statusbar_get_context_id(GTK_STATUSBAR(sheet->locator),
                                                             "current row and column");
        gtk_box_pack_start(GTK_BOX(hbox), sheet->locator, FALSE, FALSE, 5);
    }
    window_add_winlist(sheet->window, hbox);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
}

// ---- closing ----

gboolean sheet_delete_event(GtkWidget *, GdkEvent *, Spreadsheet *sheet)
{
    sheet_finish_edit(sheet);
    if (sheet->flags & SHEET_MODIFIED) {
        const char *msg = sheet_is_matrix_mode(sheet)
                              ? _("Save changes?")
                              : _("Do you want to save changes you have\n"
                                  "made to the current data set?");
        int resp = yes_no_cancel_dialog("sikvo", msg, sheet->window);
        if (resp == SIKVO_CANCEL) {
            return TRUE;
        }
        if (resp == SIKVO_YES) {
            if (sheet_is_matrix_mode(sheet)) {
                matrix_sheet_save(sheet);
            } else {
                get_data_from_sheet(nullptr, sheet);
                if (sheet->flags & SHEET_MODIFIED) {
                    return TRUE;   // the commit was refused: keep the edits
                }
            }
        }
    }
    if (sheet->mode == SHEET_NEW_DATASET) {
        empty_dataset_guard();
    }
    return FALSE;
}

// Called from the window's "destroy" signal, so by then the user has been asked. It gives back
// what the sheet holds besides its widgets and deletes the sheet last.
void sheet_free(Spreadsheet *sheet)
{
    // The idle callback has the bare sheet pointer as its data; left pending, it would run on
    // freed memory.
    if (sheet->build_source != 0) {
        g_source_remove(sheet->build_source);
    }
    if (sheet->popup != nullptr) {
        gtk_widget_destroy(sheet->popup);
        g_object_unref(sheet->popup);
    }
    if (sheet->ui_manager != nullptr) {
        g_object_unref(sheet->ui_manager);
    }
    free(sheet->series_list);
    // Only a sheet that took the lock releases it, so closing a matrix or scalars sheet does not
    // unlock the dataset under an open data sheet.
    if (sheet->holds_lock) {
        set_dataset_locked(0);
    }
    if (sheet->work_matrix != nullptr) {
        sikvo_matrix_free(sheet->work_matrix);
    }
    if (sheet->mode == SHEET_EDIT_SCALARS) {
        scalars_sheet_freed();
    }
    g_clear_object(&sheet->delete_icon);
    g_clear_object(&sheet->store);
    if (sheet->owner != nullptr && *sheet->owner == sheet) {
        *sheet->owner = nullptr;
    }
    delete sheet;
}

void on_sheet_destroy(GtkWidget *, Spreadsheet *sheet)
{
    sheet_free(sheet);
}

// ---- building ----

const char *store_text(gpointer data, int row, int col, char *buf, size_t len)
{
    return sheet_display_text((Spreadsheet *) data, row, col, buf, len);
}

// The observations' column: wide enough for the longest marker shown, up
// to four times its usual width (the column stays resizable).
int obs_label_column_width(void)
{
    int width = sheet_width("XXXXXXXXX");
    if (dataset == nullptr || !dataset->markers || dataset->S == nullptr) {
        return width;
    }
    const char *longest = "";
    size_t len = 0;
    for (int t = dataset->t1; t <= dataset->t2; t++) {
        size_t n = strlen(dataset->S[t]);
        if (n > len) {
            len = n;
            longest = dataset->S[t];
        }
    }
    // With a usual width of 80, a longest marker of 50 gives 80, one of 200 gives 200, and one of
    // 900 stops at 320.
    return std::max(width, std::min(get_string_width(longest), 4 * width));
}

void set_window_size(Spreadsheet *sheet)
{
    GtkWindow *w = GTK_WINDOW(sheet->window);
    if (sheet_is_matrix_mode(sheet)) {
        int width = 0, height = 0;
        matrix_sheet_window_size(sheet, &width, &height);
        gtk_window_set_default_size(w, width, height);
    } else if (sheet->mode == SHEET_EDIT_SCALARS) {
        // Height grows by 20 a row from 160: 5 rows ask for 260, and from 16 rows on it stays at
        // 480, where the scroll bar takes over.
        int width = sheet_row_label_width(sheet) + 2 * sheet_value_column_width() +
                    sheet_width("XXXXXX") + 30;
        gtk_window_set_default_size(w, MIN(width, 640), MIN(20 * sheet->n_rows + 160, 480));
    } else {
        int width = -1;
        // From three series on, the window is made wide enough for the labels and up to four value
        // columns, and the rest is reached by scrolling. With fewer, -1 lets the natural size
        // decide, which fits the horizontal scroll bar being turned off in that case.
        if (sheet->series_list[0] >= 3) {
            width = obs_label_column_width() + CELL_PAD +
                    MIN(sheet->series_list[0], 4) * sheet_value_column_width() + 40;
        }
        gtk_window_set_default_size(w, width, 400);
    }
}

void set_window_title(Spreadsheet *sheet)
{
    if (sheet_is_matrix_mode(sheet)) {
        gchar *title = sheet->matrix_name[0] != '\0'
                           ? g_strdup_printf("sikvo: %s", sheet->matrix_name)
                           : g_strdup(_("sikvo: edit matrix"));
        gtk_window_set_title(GTK_WINDOW(sheet->window), title);
        g_free(title);
    } else if (sheet->mode == SHEET_EDIT_SCALARS) {
        gtk_window_set_title(GTK_WINDOW(sheet->window), _("sikvo: scalars"));
    } else {
        gtk_window_set_title(GTK_WINDOW(sheet->window), _("sikvo: edit data"));
    }
}

// One renderer serves all value columns, so its signals are connected once for the whole grid;
// which column is being edited has to come from the cursor. The label renderer is not editable, so
// column 0 stays read-only.
void make_renderers(Spreadsheet *sheet)
{
    sheet->label_renderer = gtk_cell_renderer_text_new();
    g_object_set(sheet->label_renderer, "ypad", 1, "xalign", 1.0, "background", "#DEDEDE",
                 "editable", FALSE, nullptr);
    sheet->value_renderer = gtk_cell_renderer_text_new();
    g_object_set(sheet->value_renderer, "ypad", 1, "xalign", 1.0, "family", "Monospace",
                 "editable", TRUE, nullptr);
    g_signal_connect(G_OBJECT(sheet->value_renderer), "editing-started",
                     G_CALLBACK(on_editing_started), sheet);
    g_signal_connect(G_OBJECT(sheet->value_renderer), "edited", G_CALLBACK(on_value_edited),
                     sheet);
}

void add_label_column(Spreadsheet *sheet)
{
    const char *title = sheet->mode == SHEET_EDIT_SCALARS ? _("Name") : "";
    GtkTreeViewColumn *col =
        gtk_tree_view_column_new_with_attributes(title, sheet->label_renderer, "text", 0, nullptr);
    int width = sheet->mode == SHEET_EDIT_SCALARS ? sheet_width("XXXXXXXXXXXXXXX")
                : sheet_is_matrix_mode(sheet)     ? sheet_row_label_width(sheet)
                                                  : obs_label_column_width();
    gtk_tree_view_column_set_min_width(col, width);
    gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(col, width + CELL_PAD);
    gtk_tree_view_column_set_resizable(col, TRUE);
    gtk_tree_view_column_set_alignment(col, 0.5);
    // The number kept on each column is its column in the store, with 0 for the labels.
    // sheet_column_number reads it back, so every column added to the grid has to set it.
    g_object_set_data(G_OBJECT(col), "colnum", GINT_TO_POINTER(0));
    gtk_tree_view_append_column(GTK_TREE_VIEW(sheet->view), col);
}

void add_scalar_columns(Spreadsheet *sheet)
{
    sheet_add_value_column(sheet, _("Value"), 1);
    GtkCellRenderer *r = gtk_cell_renderer_pixbuf_new();
    GtkTreeViewColumn *col =
        gtk_tree_view_column_new_with_attributes(_("Delete"), r, "pixbuf", 2, nullptr);
    // Fixed sizing is required of every column here: make_grid turns on fixed-height mode, which
    // GTK allows only when all columns are sized that way.
    gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(col, sheet_width("XXXXXX"));
    gtk_tree_view_column_set_alignment(col, 0.5);
    g_object_set_data(G_OBJECT(col), "colnum", GINT_TO_POINTER(2));
    g_object_set_data(G_OBJECT(col), "sheet", sheet);
    gtk_tree_view_append_column(GTK_TREE_VIEW(sheet->view), col);
}

void add_matrix_columns(Spreadsheet *sheet)
{
    for (int j = 1; j <= sheet->n_cols; j++) {
        // Columns without a name are titled by their number, counted from 1, while col_names is
        // indexed from 0.
        std::string title = sheet->col_names != nullptr && sheet->col_names[j - 1] != nullptr
                                ? sheet_title_from_name(sheet->col_names[j - 1])
                                : std::to_string(j);
        GtkTreeViewColumn *col = sheet_add_value_column(sheet, title.c_str(), j);
        g_object_set_data(G_OBJECT(col), "sheet", sheet);
        gtk_tree_view_column_set_clickable(col, TRUE);
        g_signal_connect(G_OBJECT(col), "clicked", G_CALLBACK(matrix_column_title_clicked), sheet);
    }
    // The names are needed only while the titles are made; the pointer is dropped here and nothing
    // is freed.
    sheet->col_names = nullptr;
    sheet_size_columns(sheet);
}

// ---- a data sheet's value columns ----
//
// Each column of a GtkTreeView costs its header widgets, their realising
// and drawing, and the sizing from its texts: on a sheet of many series the
// columns that fill the first screen are made with the grid, and the others
// once that screen is drawn, so that the window comes up in the time of
// what it shows. They are added in one go: each change to the columns of a
// shown grid has it measure all its rows again.

// The widest a window can get: that of the widest monitor.
int widest_monitor(void)
{
    GdkDisplay *display = gdk_display_get_default();
    int width = 0;
    for (int i = 0; display != nullptr && i < gdk_display_get_n_monitors(display); i++) {
        GdkRectangle r;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
        width = MAX(width, r.width);
    }
    return width > 0 ? width : 1920;
}

// The value column as wide as its title and the texts of its first rows
// (every row of a small grid): the columns of a large sheet are sized from
// what the first screens show, not from the whole dataset.
int size_value_column(Spreadsheet *sheet, GtkTreeViewColumn *col, int c)
{
    const int sample = MIN(sheet->n_rows, 500);
    int zero_w = MAX(sheet_width("0"), 1);
    size_t longest = 0;
    for (int r = 0; r < sample; r++) {
        char buf[128];
        // as shown: a labelled code takes the room of its label too
        longest = MAX(longest, (size_t) g_utf8_strlen(sheet_display_text(sheet, r, c, buf, sizeof buf), -1));
    }
    // The length is counted in characters and multiplied by the width of a zero, which is cheap
    // and suits the monospaced cells: 20 characters at 8 pixels give 20 * 8 + 12 = 172. Standard
    // width and title set lower limits.
    int w = MAX((int) longest * zero_w + 12, sheet_value_column_width());
    w = MAX(w, get_string_width(gtk_tree_view_column_get_title(col)) + 16);
    gtk_tree_view_column_set_fixed_width(col, w);
    return w;
}

// The next value column added to the grid; its width.
int add_next_data_column(Spreadsheet *sheet)
{
    // n_built_cols counts the value columns already in the grid, so the new one gets the next
    // number, while its title is at that number less one. Columns must be added in this order, as
    // sheet_column takes a column's number for its position in the view.
    int j = ++sheet->n_built_cols;
    GtkTreeViewColumn *col = sheet_add_value_column(sheet, sheet->column_titles[j - 1].c_str(), j);
    return size_value_column(sheet, col, j);
}

// The value columns up to the upto-th (or the last) added to the grid.
void add_data_columns(Spreadsheet *sheet, int upto)
{
    // Limited to the titles there are, so asking for too many is harmless; a sheet with no titles,
    // such as a matrix or the scalars, adds nothing.
    upto = MIN(upto, (int) sheet->column_titles.size());
    while (sheet->n_built_cols < upto) {
        add_next_data_column(sheet);
    }
}

gboolean add_columns_when_idle(gpointer data)
{
    auto *sheet = (Spreadsheet *) data;
    // Returning G_SOURCE_REMOVE ends the source, so its number is forgotten first; otherwise
    // sheet_free would try to remove a source that no longer exists.
    sheet->build_source = 0;
    add_data_columns(sheet, (int) sheet->column_titles.size());
    return G_SOURCE_REMOVE;
}

// Once the first screen is drawn.
gboolean add_columns_after_draw(GtkWidget *view, cairo_t *, Spreadsheet *sheet)
{
    // One draw is enough, so the handler takes itself off. The columns are added from an idle
    // callback and not here, because changing the grid in the middle of its own drawing would
    // disturb it.
    g_signal_handlers_disconnect_by_func(G_OBJECT(view), (gpointer) add_columns_after_draw, sheet);
    if (sheet->build_source == 0 && sheet->n_built_cols < (int) sheet->column_titles.size()) {
        sheet->build_source = g_idle_add(add_columns_when_idle, sheet);
    }
    return FALSE;
}

void add_series_columns(Spreadsheet *sheet)
{
    sheet->column_titles.clear();
    for (int j = 1; j <= sheet->n_cols; j++) {
        sheet->column_titles.push_back(sheet_title_from_name(dataset->varname[sheet->series_list[j]]));
    }
    sheet->n_built_cols = 0;
    // those that fill the widest window, and two for a margin
    for (int room = widest_monitor(); room > 0 && sheet->n_built_cols < sheet->n_cols;) {
        room -= add_next_data_column(sheet);
    }
    add_data_columns(sheet, sheet->n_built_cols + 2);
    // The handler is connected only when columns are still missing, and after GTK's own, so that
    // the first screen is on it before the rest is made.
    if (sheet->n_built_cols < sheet->n_cols) {
        g_signal_connect_after(G_OBJECT(sheet->view), "draw", G_CALLBACK(add_columns_after_draw),
                               sheet);
    }
}

void add_value_columns(Spreadsheet *sheet)
{
    if (sheet->mode == SHEET_EDIT_SCALARS) {
        add_scalar_columns(sheet);
        sheet_size_columns(sheet);
    } else if (sheet_is_matrix_mode(sheet)) {
        add_matrix_columns(sheet);
    } else {
        add_series_columns(sheet);
    }
}

// The steps depend on each other: the store needs the column count, the view needs the store, and
// the columns need the renderers. Signals are connected last, so that building the grid does not
// trigger them.
GtkWidget *make_grid(Spreadsheet *sheet)
{
    // One more than the value columns, for the labels in column 0. Rows and columns of the store
    // must be settled before it is made.
    sheet->n_store_cols = sheet->n_cols + 1;
    sheet->store = sheet_make_store(sheet);
    if (sheet->mode == SHEET_EDIT_SCALARS) {
        add_scalars_to_sheet(sheet);
    }
    sheet->view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(sheet->store));
    GtkTreeView *view = GTK_TREE_VIEW(sheet->view);
    gtk_tree_view_set_grid_lines(view, GTK_TREE_VIEW_GRID_LINES_BOTH);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(view), GTK_SELECTION_NONE);
    make_renderers(sheet);
    add_label_column(sheet);
    add_value_columns(sheet);
    // All rows share one height, which spares GTK measuring each of them on a long sheet. It has
    // to come after the columns, and those added later must be of fixed sizing too.
    gtk_tree_view_set_fixed_height_mode(view, TRUE);
    if (sheet->mode != SHEET_EDIT_SCALARS) {
        g_signal_connect(G_OBJECT(view), "cursor-changed", G_CALLBACK(on_cursor_changed), sheet);
    }
    g_signal_connect(G_OBJECT(view), "key-press-event", G_CALLBACK(catch_sheet_key), sheet);
    g_signal_connect(G_OBJECT(view), "button-press-event", G_CALLBACK(catch_sheet_press), sheet);
    return sheet->view;
}

// Builds everything but does not show it; real_show_worksheet does that. For a data sheet the
// hidden series go first, since the number of columns decides the flags, the window's size and the
// scroll bars.
void build_sheet_window(Spreadsheet *sheet)
{
    sheet->window = sikvo_gtk_window();
    g_object_set_data(G_OBJECT(sheet->window), "sheet", sheet);
    set_window_title(sheet);
    g_signal_connect(G_OBJECT(sheet->window), "delete-event", G_CALLBACK(sheet_delete_event),
                     sheet);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 5);
    gtk_container_add(GTK_CONTAINER(sheet->window), vbox);
    if (sheet_is_matrix_mode(sheet)) {
        matrix_sheet_add_menu(sheet, vbox);
    } else {
        if (sheet_is_data_mode(sheet)) {
            drop_hidden_series(sheet);
            sheet->n_rows = sheet->first_rows;
            // Remembers which dataset the rows and series numbers refer to, for
            // sheet_dataset_unchanged to compare later.
            sheet_note_dataset_shape(sheet);
        }
        add_sheet_toolbar(sheet, vbox);
        if (sheet_is_data_mode(sheet)) {
            set_obs_flags(sheet);
        }
    }
    set_window_size(sheet);
    GtkWidget *scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gboolean hscroll = sheet_is_matrix_mode(sheet) ||
                       (sheet_is_data_mode(sheet) && sheet->series_list[0] >= 3);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller),
                                   hscroll ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    if (get_local_decpoint() == ',') {
        sheet->flags |= SHEET_DECIMAL_COMMA;
    }
    gtk_container_add(GTK_CONTAINER(scroller), make_grid(sheet));
    gtk_box_pack_start(GTK_BOX(vbox), scroller, TRUE, TRUE, 0);
    if (sheet_is_matrix_mode(sheet)) {
        matrix_sheet_add_buttons(sheet, vbox);
        set_ok_transforms(sheet);
    }
    // Connected here, so it runs before any "destroy" handler added later, such as the one that
    // ends a blocking sheet's loop.
    g_signal_connect(G_OBJECT(sheet->window), "destroy", G_CALLBACK(on_sheet_destroy), sheet);
}

void quit_nested_loop(GtkWidget *, GMainLoop *loop)
{
    g_main_loop_quit(loop);
}

// ---- following the dataset ----

bool typing_in_progress(const Spreadsheet *sheet)
{
    return sheet->edit_entry != nullptr &&
           sheet->edit_origin != gtk_entry_get_text(GTK_ENTRY(sheet->edit_entry));
}

// Counts more than the modified flag: text typed but not yet stored, series added to the sheet,
// and rows added, seen as a row count that differs from the first. While any of these holds, the
// grid must not be rebuilt.
bool sheet_holds_edits(const Spreadsheet *sheet)
{
    return (sheet->flags & SHEET_MODIFIED) || typing_in_progress(sheet) ||
           sheet->n_new_series > 0 || sheet->n_rows != sheet->first_rows;
}

// The series the sheet's columns name, as numbered in the dataset now;
// those that are gone are left out.
int *columns_in_dataset(Spreadsheet *sheet)
{
    // A sheet of all series takes the full list again, so it also picks up series added since.
    if (sheet->mode == SHEET_EDIT_ALL) {
        return full_var_list(dataset, nullptr);
    }
    int *list = sikvo_list_new(0);
    // Asking for a column by number first adds those still waiting, so the series beyond the first
    // screen are found as well. The titles double their underscores, which has to be undone before
    // looking up a name.
    for (int c = 1; list != nullptr && c <= sheet->n_cols; c++) {
        GtkTreeViewColumn *col = sheet_column(sheet, c);
        if (col == nullptr) {
            break;
        }
        std::string name = sheet_name_from_title(gtk_tree_view_column_get_title(col));
        int v = current_series_index(dataset, name.c_str());
        if (v > 0 && sikvo_list_append_term(&list, v) == nullptr) {
            break;
        }
    }
    return list;
}

// The grid made again on the dataset as it is now: its rows are the
// current sample, its columns the series it showed, found by name.
void rebuild_data_grid(Spreadsheet *sheet)
{
    int *list = columns_in_dataset(sheet);
    // None of the series is left, so there is nothing to show. Destroying the window frees the
    // sheet, so the sheet must not be used after this.
    if (list == nullptr || list[0] == 0) {
        free(list);
        gtk_widget_destroy(sheet->window);
        return;
    }
    free(sheet->series_list);
    sheet->series_list = list;
    // These three are worked out afresh below; a flag left from the old dataset would otherwise
    // stay, as drop_hidden_series only ever sets its own.
    sheet->flags &= ~(SHEET_SHOWS_SUBSET | SHEET_CAN_INSERT_OBS | SHEET_CAN_ADD_OBS);
    drop_hidden_series(sheet);
    sheet->first_rows = dataset->t2 - dataset->t1 + 1;
    sheet->n_rows = sheet->first_rows;
    sheet->n_store_cols = sheet->n_cols + 1;
    // Everything recorded by row or column number refers to the old grid, so it is emptied before
    // the new store asks for texts.
    sheet->cells.clear();
    sheet->edit_list.clear();
    sheet->row_obs.clear();
    sheet->marker_labels.clear();
    sheet->obs_ops.clear();
    // A pending callback was meant for the old columns. The titles are about to be replaced, and
    // add_series_columns arranges for the remaining columns itself.
    if (sheet->build_source != 0) {
        g_source_remove(sheet->build_source);
        sheet->build_source = 0;
    }
    GtkTreeView *view = GTK_TREE_VIEW(sheet->view);
    // Takes off the first column again and again until there is none, so no count is needed while
    // the positions shift.
    while (GtkTreeViewColumn *col = gtk_tree_view_get_column(view, 0)) {
        gtk_tree_view_remove_column(view, col);
    }
    SheetStore *store = sheet_make_store(sheet);
    // The view switches to the new store before the sheet lets go of the old one, so it is never
    // left with a store that is gone.
    gtk_tree_view_set_model(view, GTK_TREE_MODEL(store));
    g_object_unref(sheet->store);
    sheet->store = store;
    sheet_note_dataset_shape(sheet);
    set_obs_flags(sheet);
    // the renderers went with the columns that held them
    make_renderers(sheet);
    add_label_column(sheet);
    add_value_columns(sheet);
    if (sheet->n_rows > 0) {
        sheet_set_cursor(sheet, 0, 1, FALSE);
    }
}

// Renamed series keep their columns; the titles follow the names.
void retitle_columns(Spreadsheet *sheet)
{
    for (int c = 1; c <= sheet->series_list[0] && c <= sheet->n_cols; c++) {
        GtkTreeViewColumn *col = sheet_column(sheet, c);
        int v = sheet->series_list[c];
        if (col != nullptr && v < dataset->v) {
            std::string title = sheet_title_from_name(dataset->varname[v]);
            // Titles are compared first, so that an unchanged column is not laid out again for
            // nothing.
            if (title != gtk_tree_view_column_get_title(col)) {
                gtk_tree_view_column_set_title(col, title.c_str());
            }
        }
    }
}

// Brings an open sheet into line with a dataset that may have changed, without losing edits. An
// unchanged layout needs only titles and a redraw; a changed one means a rebuild if nothing is at
// stake. With a changed layout and edits pending, the sheet is left exactly as it is.
void follow_dataset(Spreadsheet *sheet)
{
    if (sheet == nullptr || !sheet_is_data_mode(sheet) || sheet->view == nullptr) {
        return;
    }
    if (dataset == nullptr || dataset->Z == nullptr || dataset->n == 0) {
        if (!sheet_holds_edits(sheet)) {
            gtk_widget_destroy(sheet->window);
        }
        return;
    }
    // a sheet of every series shows those added since, when it can
    bool grown = sheet->mode == SHEET_EDIT_ALL && dataset->v > sheet->built_v;
    // Appended series do not count as a change of layout. If the dataset grows from 5 to 7, a
    // sheet of all series without edits is rebuilt to show them, while one with edits only has its
    // titles and rows refreshed.
    if (sheet_dataset_unchanged(sheet) && (!grown || sheet_holds_edits(sheet))) {
        retitle_columns(sheet);
        sheet_refresh_rows(sheet);
    } else if (!sheet_holds_edits(sheet)) {
        // an entry left as it opened holds nothing: it goes with the grid
        if (sheet->edit_entry != nullptr) {
            stop_editing(sheet, sheet->edit_entry);
        }
        rebuild_data_grid(sheet);
    }
}

} // namespace

// Records the dataset as the grid was built on it. It has to be called whenever the grid is made
// again, or the sheet would go on counting as out of date.
void sheet_note_dataset_shape(Spreadsheet *sheet)
{
    sheet->built_v = dataset->v;
    sheet->built_n = dataset->n;
    sheet->built_t1 = dataset->t1;
    sheet->built_t2 = dataset->t2;
    sheet->built_changes = dataset_layout_number(dataset);
}

// True while a column still means the same series and a row the same observation. The number of
// series may grow but not shrink, while the length and the sample must be equal.
bool sheet_dataset_unchanged(const Spreadsheet *sheet)
{
    // series appended since leave the sheet's numbers as they were
    return dataset != nullptr && dataset_layout_number(dataset) == sheet->built_changes &&
           dataset->v >= sheet->built_v && dataset->n == sheet->built_n &&
           dataset->t1 == sheet->built_t1 && dataset->t2 == sheet->built_t2;
}

void sheets_follow_dataset(void)
{
    follow_dataset(data_sheet);
    follow_dataset(series_sheet);
}

SheetStore *sheet_make_store(Spreadsheet *sheet)
{
    return sheet_store_new(sheet->n_rows, sheet->n_store_cols, sheet->mode == SHEET_EDIT_SCALARS,
                           store_text, sheet);
}

int sheet_is_data_mode(const Spreadsheet *sheet)
{
    return sheet->mode <= SHEET_NEW_DATASET;
}

int sheet_is_matrix_mode(const Spreadsheet *sheet)
{
    return sheet->mode == SHEET_EDIT_MATRIX || sheet->mode == SHEET_NEW_MATRIX;
}

// Measuring a string is costly and the same few are asked for again and again, so each width is
// kept under its text for the life of the program.
int sheet_width(const char *s)
{
    static std::map<std::string, int> widths;
    auto it = widths.find(s);
    if (it != widths.end()) {
        return it->second;
    }
    int w = get_string_width(s);
    widths[s] = w;
    return w;
}

int sheet_value_column_width(void)
{
    return sheet_width("-00.0000000000") + CELL_PAD;
}

int sheet_row_label_width(Spreadsheet *sheet)
{
    if (row_label_width > 0) {
        return row_label_width;
    }
    const char *longest = "XXXX";
    if (sheet->row_names != nullptr) {
        size_t best = 0;
        for (int i = 0; i < sheet->n_rows; i++) {
            const char *s = sheet->row_names[i];
            if (s != nullptr && g_utf8_strlen(s, -1) > (glong) best) {
                best = g_utf8_strlen(s, -1);
                longest = s;
            }
        }
    }
    row_label_width = get_string_width(longest);
    return row_label_width;
}

int sheet_column_number(GtkTreeViewColumn *col)
{
    if (col == nullptr) {
        return -1;
    }
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(col), "colnum"));
}

// Returns FALSE when there is no cursor row, and then leaves both outputs alone, so callers set
// them beforehand. With a row but no column it also returns FALSE, though the row is set and the
// column is -1.
gboolean sheet_get_cursor(Spreadsheet *sheet, int *row, int *colnum)
{
    GtkTreePath *path = nullptr;
    GtkTreeViewColumn *col = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(sheet->view), &path, &col);
    if (path == nullptr) {
        return FALSE;
    }
    *row = gtk_tree_path_get_indices(path)[0];
    *colnum = sheet_column_number(col);
    gtk_tree_path_free(path);
    return col != nullptr;
}

namespace {

// A column's width: as allocated, or as set when not yet allocated.
int column_width(GtkTreeViewColumn *col)
{
    return MAX(gtk_tree_view_column_get_width(col), gtk_tree_view_column_get_fixed_width(col));
}

// The grid scrolled sideways, at once, as little as shows the whole column:
// the tree view scrolls to the cursor's row but not to its column, and an
// entry opened on a column out of view would show over another. False
// when the grid is not yet laid out as wide as the column's end.
bool scroll_to_column(GtkTreeView *view, GtkTreeViewColumn *col)
{
    int x = 0;
    for (int c = 0; GtkTreeViewColumn *left = gtk_tree_view_get_column(view, c); c++) {
        if (left == col) {
            break;
        }
        x += gtk_tree_view_column_get_visible(left) ? column_width(left) : 0;
    }
    // Works with x, the sum of the widths of the visible columns to the left, because the result
    // must be known before GTK has laid out a column just added.
    GtkAdjustment *adj = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(view));
    double value = gtk_adjustment_get_value(adj), page = gtk_adjustment_get_page_size(adj);
    int w = column_width(col);
    if (x < value) {
        gtk_adjustment_set_value(adj, x);
    } else if (x + w > value + page) {
        // With a page of 600 and a column of 120 starting at 700, the grid scrolls to 700 + 120 -
        // 600 = 220. A column wider than the page would give a value beyond x, so MIN stops at x
        // and its start is shown.
        gtk_adjustment_set_value(adj, MIN(x, x + w - page));
    }
    return x + w <= gtk_adjustment_get_upper(adj);
}

// The cursor's column, added just now, shown once the grid has its room.
void scroll_when_laid_out(GtkWidget *view, GdkRectangle *, Spreadsheet *sheet)
{
    // Stays connected until the column fits or there is no cursor any more, then takes itself off;
    // a layout that is still too narrow just means trying again at the next one.
    int row = 0, colnum = 0;
    if (!sheet_get_cursor(sheet, &row, &colnum) ||
        scroll_to_column(GTK_TREE_VIEW(view), sheet_column(sheet, colnum))) {
        g_signal_handlers_disconnect_by_func(G_OBJECT(view), (gpointer) scroll_when_laid_out, sheet);
    }
}

} // namespace

// Does nothing when the column does not exist or the row is out of range. With edit set, the cell
// opens for typing at once.
void sheet_set_cursor(Spreadsheet *sheet, int row, int colnum, gboolean edit)
{
    GtkTreeView *view = GTK_TREE_VIEW(sheet->view);
    GtkTreeViewColumn *col = sheet_column(sheet, colnum);
    if (col == nullptr || row < 0 || row >= sheet->n_rows) {
        return;
    }
    // Drops a scroll still waiting for an earlier cursor, so that at most one handler is connected
    // and it follows the latest column.
    g_signal_handlers_disconnect_by_func(G_OBJECT(view), (gpointer) scroll_when_laid_out, sheet);
    if (!scroll_to_column(view, col)) {
        g_signal_connect_after(G_OBJECT(view), "size-allocate", G_CALLBACK(scroll_when_laid_out), sheet);
    }
    GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(view, path, col, edit);
    gtk_tree_path_free(path);
}

// GTK reads a single underscore in a column title as the mark of a shortcut key, so each one is
// doubled: gdp_real becomes gdp__real and is shown with one.
std::string sheet_title_from_name(const char *name)
{
    std::string out;
    for (const char *p = name; p != nullptr && *p != '\0'; p++) {
        out += *p;
        if (*p == '_') {
            out += '_';
        }
    }
    return out;
}

// Undoes sheet_title_from_name by turning each pair of underscores into one. A name that has two
// in a row comes back whole: a__b was titled a____b, which is two pairs.
std::string sheet_name_from_title(const char *title)
{
    std::string out;
    for (const char *p = title; p != nullptr && *p != '\0'; p++) {
        out += *p;
        if (p[0] == '_' && p[1] == '_') {
            p++;
        }
    }
    return out;
}

GtkTreeViewColumn *sheet_add_value_column(Spreadsheet *sheet, const char *title, int colnum)
{
    GtkTreeViewColumn *col = gtk_tree_view_column_new_with_attributes(
        title, sheet->value_renderer, "text", colnum, nullptr);
    gtk_tree_view_column_set_alignment(col, 0.5);
    gtk_tree_view_column_set_resizable(col, TRUE);
    gtk_tree_view_column_set_expand(col, TRUE);
    gtk_tree_view_column_set_min_width(col, sheet_width("-00.0000000000"));
    // Set before the column is appended: by the time later columns are added the view is in
    // fixed-height mode, and GTK then refuses a column that is sized in another way.
    gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(col, sheet_value_column_width());
    g_object_set_data(G_OBJECT(col), "colnum", GINT_TO_POINTER(colnum));
    gtk_tree_view_append_column(GTK_TREE_VIEW(sheet->view), col);
    return col;
}

void sheet_size_columns(Spreadsheet *sheet)
{
    GtkTreeView *view = GTK_TREE_VIEW(sheet->view);
    for (int c = 1; c <= sheet->n_cols; c++) {
        GtkTreeViewColumn *col = gtk_tree_view_get_column(view, c);
        if (col == nullptr) {
            break;
        }
        size_value_column(sheet, col, c);
    }
}

// Any request for a column that is still waiting adds all of them at once, so callers need not
// know that columns are made in stages. NULL is for a number beyond the last column.
GtkTreeViewColumn *sheet_column(Spreadsheet *sheet, int colnum)
{
    if (colnum > sheet->n_built_cols) {
        sheet_build_all_columns(sheet);
    }
    return gtk_tree_view_get_column(GTK_TREE_VIEW(sheet->view), colnum);
}

void sheet_build_all_columns(Spreadsheet *sheet)
{
    // The idle callback has nothing left to do once the columns are made here.
    if (sheet->build_source != 0) {
        g_source_remove(sheet->build_source);
        sheet->build_source = 0;
    }
    add_data_columns(sheet, (int) sheet->column_titles.size());
}

// Every row drawn again from the sheet's contents.
void sheet_refresh_rows(Spreadsheet *sheet)
{
    gtk_widget_queue_draw(sheet->view);
}

// Stores the text of an open cell and closes it; without an open cell it does nothing, so it can
// be called before any action that needs the values complete. The cursor must still be on the
// edited row.
void sheet_finish_edit(Spreadsheet *sheet)
{
    if (sheet->edit_entry == nullptr) {
        return;
    }
    int row = 0, colnum = 0;
    GtkWidget *entry = sheet->edit_entry;
    if (sheet_get_cursor(sheet, &row, &colnum)) {
        char path[32];
        snprintf(path, sizeof path, "%d", row);
        // Copied, because processing the value may change the entry's text, and the pointer GTK
        // returns is valid only as long as that text is.
        std::string text = gtk_entry_get_text(GTK_ENTRY(entry));
        sheet->flags |= SHEET_FINISHING_EDIT;
        process_cell_value(text.c_str(), path, sheet);
        sheet->flags &= ~SHEET_FINISHING_EDIT;
    }
    stop_editing(sheet, entry);
}

// Returns NULL, with the message already shown, when there is no series to edit. The modes from
// SHEET_EDIT_MATRIX up return early and need no dataset, whereas the others read the sample at
// once.
Spreadsheet *worksheet_new(int mode, int series)
{
    auto *sheet = new Spreadsheet;
    sheet->mode = mode;
    if (mode >= SHEET_EDIT_MATRIX) {
        sheet->digits = 15;
        return sheet;
    }
    sheet->digits = 10;
    sheet->first_rows = dataset->t2 - dataset->t1 + 1;
    sheet->series_list = series_list_for_mode(mode, series);
    if (sheet->series_list == nullptr || sheet->series_list[0] == 0) {
        errbox(_("No series to edit"));
        free(sheet->series_list);
        delete sheet;
        return nullptr;
    }
    return sheet;
}

// Takes a sheet from worksheet_new and shows it. When blocking, it returns only after the window
// is closed, and by then the sheet is deleted and *psheet is NULL.
void real_show_worksheet(Spreadsheet **psheet, int mode, int blocking)
{
    Spreadsheet *sheet = *psheet;
    sheet->owner = psheet;
    build_sheet_window(sheet);
    GMainLoop *loop = nullptr;
    if (blocking) {
        loop = g_main_loop_new(nullptr, FALSE);
        // This handler is connected after the one that frees the sheet, so the sheet is already
        // gone when the loop ends. The code after the loop therefore touches only the loop.
        g_signal_connect(G_OBJECT(sheet->window), "destroy", G_CALLBACK(quit_nested_loop), loop);
    }
    window_list_add(sheet->window, SPREADSHEET);
    gtk_widget_show_all(sheet->window);
    gtk_widget_grab_focus(sheet->view);
    if (sheet->n_rows > 0) {
        // Opens the first value for typing straight away. This waits until the window is shown, as
        // an entry can only be placed in a grid that is on screen.
        sheet_set_cursor(sheet, 0, 1, TRUE);
    }
    if (sheet_is_data_mode(sheet)) {
        // Noted on the sheet so that sheet_free knows to release the lock; matrix and scalars
        // sheets do not take it.
        sheet->holds_lock = true;
        set_dataset_locked(1);
    }
    if (blocking) {
        sikvo_set_window_modal(sheet->window);
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
    }
}

void show_worksheet(int code)
{
    // Series 0 counts in v, so a v of 1 means that there is nothing yet to edit.
    if (dataset == nullptr || dataset->v <= 1) {
        warnbox(_("Please add a variable to the dataset first"));
        return;
    }
    // There is one general data sheet at a time: a second request brings the open one forward,
    // whatever mode was asked for.
    if (data_sheet != nullptr) {
        gtk_window_present(GTK_WINDOW(data_sheet->window));
        return;
    }
    data_sheet = worksheet_new(code, 0);
    if (data_sheet != nullptr) {
        real_show_worksheet(&data_sheet, code, 0);
    }
}

void show_worksheet_for_series(int series)
{
    if (series_sheet != nullptr && series_sheet->mode == SHEET_EDIT_SELECTED) {
        gtk_window_present(GTK_WINDOW(series_sheet->window));
        return;
    }
    if (dataset == nullptr || series <= 0 || series >= dataset->v) {
        return;
    }
    series_sheet = worksheet_new(SHEET_EDIT_SELECTED, series);
    if (series_sheet != nullptr) {
        real_show_worksheet(&series_sheet, SHEET_EDIT_SELECTED, 0);
    }
}

GtkWidget *open_data_sheet_window(void)
{
    return data_sheet != nullptr ? data_sheet->window : nullptr;
}
