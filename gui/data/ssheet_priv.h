// The record behind a spreadsheet window and what its modules share.
#ifndef SSHEET_PRIV_H
#define SSHEET_PRIV_H

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "ssheet.h"
#include "ssheet_store.h"

enum sheet_flags {
    SHEET_SHOWS_SUBSET = 1 << 1,
    SHEET_CAN_INSERT_OBS = 1 << 2,
    SHEET_CAN_ADD_OBS = 1 << 3,
    SHEET_DECIMAL_COMMA = 1 << 4,
    SHEET_MODIFIED = 1 << 5,
    SHEET_COLNAMES_CHANGED = 1 << 6,
    SHEET_CUSTOM_FORMAT = 1 << 7,
    SHEET_FINISHING_EDIT = 1 << 8
};

struct Spreadsheet {
    GtkWidget *view = nullptr;
    GtkWidget *window = nullptr;
    GtkWidget *locator = nullptr;
    GtkWidget *popup = nullptr;
    GtkWidget *save_widget = nullptr;
    GtkWidget *apply_widget = nullptr;
    GtkUIManager *ui_manager = nullptr;
    GtkCellRenderer *label_renderer = nullptr;
    GtkCellRenderer *value_renderer = nullptr;
    GtkWidget *edit_entry = nullptr;
    std::string edit_origin;               // the entry's text when it opened
    GdkPixbuf *delete_icon = nullptr;
    std::string location_text;
    sikvo_matrix *work_matrix = nullptr;   // owned
    sikvo_matrix *user_matrix = nullptr;   // the user variable's
    char matrix_name[32] = "";
    const char **col_names = nullptr;      // borrowed while building
    const char **row_names = nullptr;      // borrowed
    int *series_list = nullptr;            // owned
    int n_rows = 0;
    int n_cols = 0;
    int n_store_cols = 0;
    // A data sheet's value columns in the grid so far: those past the first
    // screen are added once it is drawn, or at once when one is asked for.
    int n_built_cols = 0;
    guint build_source = 0;
    std::vector<std::string> column_titles;   // as the dataset named the series then
    int first_rows = 0;
    int n_new_series = 0;
    int mode = 0;
    int flags = 0;
    int status_context = 0;
    int insert_mode = 0;
    std::vector<std::pair<int, int>> edit_list;   // (grid column, grid row), in order
    std::vector<int> inserted_obs;
    int digits = 10;
    char num_format[5] = "%.*g";

    // The grid's contents beside the dataset, matrix or scalars it shows.
    SheetStore *store = nullptr;
    std::unordered_map<long long, std::string> cells;   // texts typed into data cells
    std::vector<int> row_obs;         // row -> observation offset, -1 new; empty: the identity
    std::map<int, std::string> marker_labels;   // labels given to new rows
    std::vector<std::string> new_names;         // series added in the sheet
    std::vector<std::pair<std::string, std::string>> scalar_rows;   // name, value text
    // The dataset as the sheet was built on it, checked at each commit.
    int built_v = 0, built_n = 0, built_t1 = 0, built_t2 = 0;
    unsigned long built_changes = 0;   // the dataset's layout number then
    // Appends (0, n rows) and insertions (1, at row n) in the order made.
    std::vector<std::pair<int, int>> obs_ops;
    std::vector<std::string> pending_lines;   // matrix: the lines of the changes not saved
    bool holds_lock = false;
    Spreadsheet **owner = nullptr;            // the open-sheet pointer the window came from
};

// ---- the window (ssheet.cpp) ----
Spreadsheet *worksheet_new(int mode, int series);
void real_show_worksheet(Spreadsheet **psheet, int mode, int blocking);
void show_worksheet_for_series(int series);
int sheet_is_data_mode(const Spreadsheet *sheet);
int sheet_is_matrix_mode(const Spreadsheet *sheet);
// The grid column's store index ("colnum"), -1 when none.
int sheet_column_number(GtkTreeViewColumn *col);
// The grid column showing store column colnum (0 the labels), NULL when
// none; a data sheet's columns not yet added are added first.
GtkTreeViewColumn *sheet_column(Spreadsheet *sheet, int colnum);
// Every column of a data sheet in the grid, as before a column is added.
void sheet_build_all_columns(Spreadsheet *sheet);
// The column and row of the cursor; FALSE without one.
gboolean sheet_get_cursor(Spreadsheet *sheet, int *row, int *colnum);
void sheet_set_cursor(Spreadsheet *sheet, int row, int colnum, gboolean edit);
// A name with each "_" doubled, and back.
std::string sheet_title_from_name(const char *name);
std::string sheet_name_from_title(const char *title);
GtkTreeViewColumn *sheet_add_value_column(Spreadsheet *sheet, const char *title, int colnum);
void sheet_size_columns(Spreadsheet *sheet);
// A store over the sheet's rows and n_store_cols columns.
SheetStore *sheet_make_store(Spreadsheet *sheet);
void sheet_refresh_rows(Spreadsheet *sheet);
// The dataset's layout as the sheet now stands on it.
void sheet_note_dataset_shape(Spreadsheet *sheet);
// Whether the dataset is still laid out as the sheet was built on it.
bool sheet_dataset_unchanged(const Spreadsheet *sheet);
// The text of a cell as it is typed and compared (label in column 0);
// into buf when made (buf holds at least OBSLEN bytes, the size of a label).
const char *sheet_cell_text(Spreadsheet *sheet, int row, int col, char *buf, size_t len);
// The text the grid shows: sheet_cell_text, with the value label beside a
// labelled code ("0 (no)"); the cell's entry edits the plain number.
const char *sheet_display_text(Spreadsheet *sheet, int row, int col, char *buf, size_t len);
// Finishes an edit in progress, keeping the cursor.
void sheet_finish_edit(Spreadsheet *sheet);
int sheet_width(const char *s);
// The room a cell's text gets beside its text, and a value column's width.
const int CELL_PAD = 8;
int sheet_value_column_width(void);

// ---- cell processing and the data-sheet commit (ssheet_edit.cpp) ----
void process_cell_value(const char *text, const char *path, Spreadsheet *sheet);
void on_value_edited(GtkCellRendererText *cell, gchar *path, gchar *text, Spreadsheet *sheet);
void sheet_push_edit(Spreadsheet *sheet, int column, int row);
void sheet_set_modified(Spreadsheet *sheet, gboolean on);
void get_data_from_sheet(GtkWidget *button, Spreadsheet *sheet);
void sheet_add_variable(GtkWidget *w, Spreadsheet *sheet);
void sheet_add_obs(GtkWidget *w, Spreadsheet *sheet);
void sheet_insert_obs(GtkWidget *w, Spreadsheet *sheet);
void real_add_new_obs(Spreadsheet *sheet, const char *label, int n);
void empty_dataset_guard(void);
// The clipboard's block of numbers into the grid from the cursor.
void sheet_paste(Spreadsheet *sheet);
void sheet_paste_text(Spreadsheet *sheet, const char *text);
// The number as a tuvik line writes it: round-trip digits, C locale.
std::string sheet_number(double x);

// ---- scalars sheet (ssheet_scalars.cpp) ----
void add_scalars_to_sheet(Spreadsheet *sheet);
void scalars_sheet_write_row(Spreadsheet *sheet, int row);
void scalars_sheet_add(GtkWidget *w, Spreadsheet *sheet);
void scalars_sheet_delete_row(Spreadsheet *sheet, int row);
void scalars_sheet_freed(void);

// ---- matrix editor (ssheet_matrix.cpp) ----
// A sheet record on a working copy of m, or NULL (told) when out of memory.
Spreadsheet *matrix_sheet_new(sikvo_matrix *m, const char *name, int mode);
void matrix_sheet_add_menu(Spreadsheet *sheet, GtkWidget *vbox);
void matrix_sheet_add_buttons(Spreadsheet *sheet, GtkWidget *vbox);
void matrix_sheet_cell_edited(Spreadsheet *sheet, int row, int col, const char *text);
void matrix_sheet_save(Spreadsheet *sheet);
void matrix_sheet_window_size(Spreadsheet *sheet, int *w, int *h);
void set_ok_transforms(Spreadsheet *sheet);
void matrix_column_title_clicked(GtkTreeViewColumn *col, Spreadsheet *sheet);
int sheet_row_label_width(Spreadsheet *sheet);

#endif
