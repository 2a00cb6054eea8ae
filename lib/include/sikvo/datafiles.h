/* Data files: kinds and content tests, native files, CSV and text. */
#ifndef SIKVO_DATAFILES_H
#define SIKVO_DATAFILES_H

#include "sikvo/base.h"

/* Content tests, not suffix tests. */
int sikvo_is_pkzip_file(const char *fname);
int sikvo_is_xml_file(const char *fname);
int is_gzipped(const char *fname);

#endif
