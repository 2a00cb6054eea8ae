// Placeholders of the library module for sub-sampling.
#include <glib/gi18n.h>

#include "library.h"
#include "notyet.h"

int bool_subsample(const char *param, sikvo_opt opt, GtkWidget *dialog)
{
    return not_available_yet(_("Sub-sampling"));
}
