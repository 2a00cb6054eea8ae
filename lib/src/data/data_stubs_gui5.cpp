// Series queries the series list needs before their area provides them.
#include <string>
#include <glib.h>

#include "sikvo/libsikvo.h"

int series_get_midas_period(const dataset_record *dset, int i)
{
    if (dset == nullptr || i <= 0 || i >= dset->v || dset->varinfo == nullptr) {
        return 0;
    }
    return dset->varinfo[i]->midas_period;
}

int series_is_midas_anchor(const dataset_record *dset, int i)
{
    if (dset == nullptr || i <= 0 || i >= dset->v || dset->varinfo == nullptr) {
        return 0;
    }
    // only the first series of a set records the set's frequency
    return dset->varinfo[i]->midas_freq > 0 ? dset->varinfo[i]->midas_freq : 0;
}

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
