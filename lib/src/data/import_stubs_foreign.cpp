// Stand-ins for the readers still to come.
#include "import_internal.h"
namespace sikvo_import {
// Each reader ignores its arguments and returns what sikvo_not_implemented gives for its format,
// leaving the table or output pointer untouched.
int read_spss(const std::string &, table &, PRN *) { return sikvo_not_implemented("SPSS data files"); }
int read_xport(const std::string &, table &, PRN *) { return sikvo_not_implemented("SAS transport files"); }
int read_geojson(const char *, dataset_record **, PRN *) { return sikvo_not_implemented("map data"); }
}
