// The model table: estimated models gathered for one side-by-side table.
#ifndef MODEL_TABLE_H
#define MODEL_TABLE_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

// The modeltab command: "add", "show", "free", --output, --options.
int modeltab_exec(const char *param, sikvo_opt opt, PRN *prn);
// The model table in the print object's format (TeX, RTF); 1 for others.
int special_print_model_table(PRN *prn);
// Non-zero when the table is to be typeset in landscape.
int model_table_landscape(void);

// 1 when the model (or one with its number) is in the table.
int in_model_table(const MODEL *pmod);
// 0 when the model may join the table; mode 2: messages for a script.
int model_table_precheck(MODEL *pmod, int mode);
// Mode 0 confirms in a box, 2 in prn, 1 says nothing; pos 0 appends,
// pos p from 1 puts the model in slot p.
int add_to_model_table(MODEL *pmod, int mode, int pos, PRN *prn);
int real_add_to_model_table(MODEL *pmod, int mode, int pos, PRN *prn);
void remove_from_model_table(const MODEL *pmod);
void clear_model_table(int quiet, PRN *prn);
GList *table_model_list(void);
int model_table_n_models(void);
MODEL *model_table_model_by_index(int i);
// The model's slot from 1, or 0.
int model_table_position(const MODEL *pmod);
// The table as text in its window; 1 when it is empty.
int display_model_table(int gui);
// The table window's "reformat".
void format_model_table(windata_t *vwin);

#endif
