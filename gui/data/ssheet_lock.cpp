// The dataset lock: a count of the windows that edit the dataset in place.
#include <glib/gi18n.h>

#include "ssheet.h"
#include "dialogs.h"
#include "menustate.h"
#include "sikvo.h"

namespace {

int holders;

void set_menus_for_lock(void)
{
    if (mdata != nullptr && mdata->ui != nullptr) {
        gboolean s = holders == 0;
        flip(mdata->ui, "/menubar/Data", s);
        flip(mdata->ui, "/menubar/Sample", s);
    }
}

} // namespace

void set_dataset_locked(int locked)
{
    if (locked) {
        holders++;
    } else if (holders > 0) {
        holders--;
    }
    set_menus_for_lock();
}

int dataset_locked(void)
{
    if (holders == 0) {
        return 0;
    }
    errbox(_("The dataset cannot be modified at present"));
    return holders;
}

int dataset_lock_count(void)
{
    return holders;
}
