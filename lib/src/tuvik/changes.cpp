// Whether commands changed the dataset, for programs that show it.
#include "sikvo/exec.h"

namespace {

// Compares the dataset with a snapshot taken at the previous check, so a change is reported once
// and the check itself becomes the new baseline. A forced change is held in the same snapshot
// until the next check with a dataset.
struct snapshot {
    const dataset_record *dset = nullptr;
    const void *Z = nullptr;
    int v = -1;
    int n = -1;
    int modflag = 0;
    bool forced = false;
};

snapshot last;

} // namespace

int check_dataset_is_changed(dataset_record *dset)
{
    if (dset == nullptr) {
        return 0;
    }
    // A modflag counts only when it rises from zero; one that stays set is not reported again.
    bool changed = last.forced || last.dset != dset || last.Z != dset->Z || last.v != dset->v ||
                   last.n != dset->n || (dset->modflag && !last.modflag);
    last.dset = dset;
    last.Z = dset->Z;
    last.v = dset->v;
    last.n = dset->n;
    last.modflag = dset->modflag;
    last.forced = false;
    return changed;
}

void set_dataset_is_changed(dataset_record *dset, int flag)
{
    last.forced = flag != 0;
}

void tuvik_changes_rebase(const dataset_record *dset, const void *oldZ)
{
    // Follows a Z that moved, so the new address alone is not reported as a change.
    if (dset != nullptr && last.dset == dset && last.Z == oldZ) last.Z = dset->Z;
}
