// The spreadsheet editor and the dataset lock.
#include <glib/gi18n.h>

#include "ssheet.h"
#include "notyet.h"

void sync_scalars_window(void) {}
