// The task dialogs: sample and range, formats of copied and typeset output,
// pasted data, database descriptions and delimited text.
#ifndef DIALOGS_TASKS_H
#define DIALOGS_TASKS_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

void database_description_dialog(const char *fname);
int paste_data_dialog(int *append);
// Formats of output (dialogs_tasks_format.cpp): the format chosen for a
// copy (action 1) or save (action 2) of a window; the TeX column formats of
// model tables; the model table's layout (-1 cancel, 0 OK: the caller
// applies the values written into its variables).
void tex_format_dialog(GtkAction *action, gpointer data);
void copy_format_dialog(struct windata_ *vwin, int action);
int model_table_dialog(int *colheads, int *use_tstats, int *do_pvals, int *do_asts,
                       int *figs, char *fmt, GtkWidget *parent);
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
