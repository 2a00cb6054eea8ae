// Recent-file lists.
#include "filelists.h"

void init_fileptrs(void)
{
}

void add_files_to_menus(void)
{
}
