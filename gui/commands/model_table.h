// The model table: estimated models gathered for one side-by-side table.
#ifndef MODEL_TABLE_H
#define MODEL_TABLE_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

int modeltab_exec(const char *param, sikvo_opt opt, PRN *prn);
// The model table in the print object's format (plain, TeX, RTF).
int special_print_model_table(PRN *prn);
// Non-zero when the table is to be typeset in landscape.
int model_table_landscape(void);

#endif
