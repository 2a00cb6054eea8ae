// The spreadsheet editor and the dataset lock.
#include <glib/gi18n.h>

#include "ssheet.h"
#include "notyet.h"

void sync_scalars_window(void) {}

void edit_scalars(void) { not_available_yet(_("Scalars window")); }

void show_worksheet(int code) { not_available_yet(_("Spreadsheet")); }
