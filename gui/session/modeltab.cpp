// The model table store and its window.
#include <glib/gi18n.h>

#include "modeltab.h"
#include "notyet.h"

void display_model_table(int)
{
    not_available_yet(_("Model table"));
}
