// A list model for the spreadsheet grids that holds no cells: every text is
// asked of its owner when the view draws it, so a sheet over a large dataset
// costs what is on screen.
#ifndef SSHEET_STORE_H
#define SSHEET_STORE_H

#include <gtk/gtk.h>

// The text of a cell (column 0 is the row label); buf is scratch space of
// len bytes the function may write into and return.
typedef const char *(*sheet_text_func)(gpointer data, int row, int col, char *buf, size_t len);

typedef struct _SheetStore SheetStore;

#define SHEET_TYPE_STORE (sheet_store_get_type())
#define SHEET_STORE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), SHEET_TYPE_STORE, SheetStore))
#define SHEET_IS_STORE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), SHEET_TYPE_STORE))

GType sheet_store_get_type(void);

// n_text columns of text and, with icon, a last column showing the icon on
// every row.
SheetStore *sheet_store_new(int n_rows, int n_text, gboolean icon, sheet_text_func text,
                            gpointer data);
void sheet_store_set_icon(SheetStore *store, GdkPixbuf *icon);
int sheet_store_n_rows(SheetStore *store);
int sheet_store_n_text_columns(SheetStore *store);
// n rows appear before row at (at == the row count appends).
void sheet_store_insert_rows(SheetStore *store, int at, int n);
void sheet_store_delete_row(SheetStore *store, int row);
// The owner's text of the row changed.
void sheet_store_row_changed(SheetStore *store, int row);
// The row of an iterator of this store, -1 for none.
int sheet_store_iter_row(SheetStore *store, GtkTreeIter *iter);

#endif
