#include <glib/gi18n.h>

#include "matrix_props.h"
#include "notyet.h"

void view_matrix_properties(const sikvo_matrix *, const char *)
{
    not_available_yet(_("Matrix properties"));
}
