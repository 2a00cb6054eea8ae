// The model table: estimated models gathered for one side-by-side table.
#include <glib/gi18n.h>

#include "model_table.h"
#include "notyet.h"

int modeltab_exec(const char *param, sikvo_opt opt, PRN *prn)
{
    return not_available_yet(_("Model table"));
}

int special_print_model_table(PRN *) { return not_available_yet(_("Model table")); }

int model_table_landscape(void) { return 0; }
