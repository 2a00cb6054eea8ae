// Placeholder for the changed-state display of editors, until it is built.
#include "viewers.h"

void mark_vwin_content_changed(windata_t *vwin)
{
    vwin->flags |= VW_CHANGED;
}
