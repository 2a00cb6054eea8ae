// Readers of other programs' data files. None is built into this library
// yet: every kind reports that clearly instead of reading nothing.
#include "sikvo/datafiles.h"

int import_other(const char *, int, dataset_record *, sikvo_opt, PRN *)
{
    return sikvo_not_implemented("import_other");
}
