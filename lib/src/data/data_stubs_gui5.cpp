// Series queries the series list needs before their area provides them.
#include <string>
#include <glib.h>

#include "sikvo/libsikvo.h"

char *sikvo_list_to_string(const int *list, const dataset_record *dset, int *err)
{
    *err = 0;
    if (list == nullptr || list[0] == 0) {
        return nullptr;
    }
    std::string s;
    for (int i = 1; i <= list[0]; i++) {
        int v = list[i];
        if (dset == nullptr || v < 0 || v >= dset->v) {
            *err = ERR_INVALID_ARG;
            return nullptr;
        }
        s += " ";
        s += dset->varname[v];
    }
    return g_strdup(s.c_str());
}
