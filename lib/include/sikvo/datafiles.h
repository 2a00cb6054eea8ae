/* Data files: kinds and content tests, native files, CSV and text. */
#ifndef SIKVO_DATAFILES_H
#define SIKVO_DATAFILES_H

#include "sikvo/base.h"

/* Content tests, not suffix tests. */
int sikvo_is_pkzip_file(const char *fname);
int sikvo_is_xml_file(const char *fname);
int is_gzipped(const char *fname);

/* Export settings of every delimited writer. A comma delimiter with a
   decimal comma is written as a semicolon. */
char get_data_export_delimiter(void);
void set_data_export_delimiter(char c);
char get_data_export_decpoint(void);
void set_data_export_decimal_comma(int flag);
void set_csv_na_write_string(const char *s);
const char *get_csv_na_write_string(void);

#endif
