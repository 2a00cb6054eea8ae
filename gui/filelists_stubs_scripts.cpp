// Placeholders for the recent-file lists, until they are built.
#include "filelists.h"

void mkfilelist(int filetype, char *fname, int rebuild) {}
void delete_from_filelist(int filetype, const char *fname) {}
