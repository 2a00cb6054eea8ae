// The plot editor dialog.
#ifndef GPT_DIALOG_H
#define GPT_DIALOG_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

void set_plotbars_filename(const char *fname, gpointer data);

#endif
