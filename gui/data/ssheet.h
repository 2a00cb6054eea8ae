// The spreadsheet editor and the dataset lock.
#ifndef SSHEET_H
#define SSHEET_H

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
// The data sheet: on the selected series (0), or on the last series (1).
void show_worksheet(int code);

#endif
