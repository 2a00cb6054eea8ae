// The spreadsheet editor and the dataset lock.
#ifndef SSHEET_H
#define SSHEET_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"

// What a sheet shows (the callers' codes).
enum sheet_mode {
    SHEET_EDIT_SELECTED,     // the main window's selection, or one series
    SHEET_EDIT_NEW_SERIES,   // the selection, just after a new empty series
    SHEET_EDIT_ALL,          // every series
    SHEET_NEW_DATASET,       // series 1 of a dataset just made
    SHEET_EDIT_MATRIX,       // a user matrix
    SHEET_NEW_MATRIX,        // a matrix just made numerically
    SHEET_EDIT_SCALARS       // the user scalars
};

// The lock is held by every window that edits the dataset in place (data
// sheets, the series-attributes, new-series and filter dialogs): each
// opener takes it once and gives it back once, and the dataset stays
// locked until the last holder is gone.
void set_dataset_locked(int locked);
// 0 when the dataset may be changed; otherwise tells the user why not
// and returns non-zero.
int dataset_locked(void);
// The number of holders, without telling anyone.
int dataset_lock_count(void);

void sync_scalars_window(void);
// The scalars sheet, opened or brought up to date.
void edit_scalars(void);
// The data sheet in one of the data modes above.
void show_worksheet(int code);
// A sheet on the one series.
void show_worksheet_for_series(int series);
// After commands ran: the open data sheets show the dataset's values again;
// one whose dataset was reshaped is built again on the new layout unless it
// holds edits of its own (their commit is then refused).
void sheets_follow_dataset(void);
// The open general data sheet's and scalars sheet's windows, or NULL.
GtkWidget *open_data_sheet_window(void);
GtkWidget *scalars_sheet_window(void);

// The user matrix of that name in the editor, or as text when it is too
// large or complex to edit.
void edit_or_view_matrix(const char *name, GtkWidget *parent);
// The editor (SHEET_EDIT_MATRIX or SHEET_NEW_MATRIX) on a user matrix.
void gui_edit_matrix(sikvo_matrix *m, const char *name, int mode);

// The "Matrix" dialog that makes a user matrix.
void gui_new_matrix(GtkWidget *parent);
void fncall_add_matrix(GtkWidget *parent);
void real_gui_new_matrix(sikvo_matrix *m, const char *name, GtkWidget *parent, int fncall);

#endif
