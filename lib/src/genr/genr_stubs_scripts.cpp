// Placeholder for the texts of name conflicts, until they are built.
#include <glib.h>

#include "sikvo/genr.h"

char *name_conflict_message(const char *name, int type)
{
    return g_strdup_printf("The name %s is already in use", name);
}
