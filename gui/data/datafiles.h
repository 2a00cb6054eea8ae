// Browsers of data files, scripts and packages.
#ifndef DATAFILES_H
#define DATAFILES_H

#include <gtk/gtk.h>

#include "winstack.h"

void destroy_file_collections(void);
void show_files(GtkAction *action, gpointer data);

int set_alternate_spk_dir(gpointer vwin, char *path);

#endif
