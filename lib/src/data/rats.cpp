// RATS 4.0 databases. Their file layout is not available to us, so this
// build lists and reads none; both calls fail through the error path.
#include "sikvo/database.h"

dbwrapper *read_rats_db(const char *, FILE *)
{
    sikvo_not_implemented("RATS databases");
    return nullptr;
}

int get_rats_db_data(const char *, series_info *, double **)
{
    return sikvo_not_implemented("RATS databases");
}
