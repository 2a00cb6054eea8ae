// The task dialogs: sample and range, formats of copied and typeset output,
// pasted data, database descriptions and delimited text.
#ifndef DIALOGS_TASKS_H
#define DIALOGS_TASKS_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

void database_description_dialog(const char *fname);
int paste_data_dialog(int *append);
void tex_format_dialog(GtkAction *action, gpointer data);
void copy_format_dialog(struct windata_ *vwin, int action);
void rand_seed_dialog(GtkAction *action, gpointer data);
void range_dummy_dialog(GtkAction *action, gpointer data);
void sample_range_dialog(GtkAction *action, gpointer data);
void sample_restrict_dialog(GtkAction *action, gpointer data);
void spk_open_dialog(const char *fname);

// Delimited text: the export options (-1 cancel, 0 OK) and, before a
// delimited data file is read, how its first column is taken (-1 cancel,
// 0 observation information when its heading suits, 1 an ordinary series).
int csv_options_dialog(int ci, int datatype, GtkWidget *parent);
int csv_open_dialog(const char *fname);

#endif
