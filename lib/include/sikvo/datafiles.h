/* Data files: kinds and content tests, native files, CSV and text. */
#ifndef SIKVO_DATAFILES_H
#define SIKVO_DATAFILES_H
#include "sikvo/api.h"

#include "sikvo/base.h"

SIKVO_API_BEGIN

/* Content tests, not suffix tests. */
int sikvo_is_pkzip_file(const char *fname);
int sikvo_is_xml_file(const char *fname);
int is_gzipped(const char *fname);

#include "sikvo/dataset.h"

/* ---- file kinds ---- */
/* Kind of a data file (SIKVO_* of codes.h); with OPT_P a relative name is
   also looked for in the working and data folders, and fname (MAXLEN
   bytes) becomes the path found. */
int detect_filetype(char *fname, sikvo_opt opt);
int data_file_type_from_name(const char *fname);
int has_native_data_suffix(const char *fname);

/* ---- native data ---- */
/* Reads a native data file into dset; with OPT_X and data present the
   file's series are appended. The dataset is unchanged on failure. */
int sikvo_read_sdx(const char *fname, dataset_record *dset, sikvo_opt opt, PRN *prn);
int sikvo_seek_data(const char *fname, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Writes the listed series (NULL: all) over the full data; ".sdxb" names
   get the binary form; OPT_Z compresses the XML form. */
int sikvo_write_sdx(const char *fname, const int *list, const dataset_record *dset, sikvo_opt opt,
                    int progress);
int sikvo_write_sdx_to_prn(PRN *prn, const int *list, const dataset_record *dset);
int sikvo_read_native_varnames(const char *fname, char ***pnames, int *pn);
char *sikvo_get_sdx_description(const char *fname, int *err);

/* ---- delimited text ---- */
/* Reads delimited text into dset (unchanged on failure); OPT_A: the first
   column is an ordinary series; OPT_X: append keeping the sample range. */
int import_csv(const char *fname, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Forgets the extra missing-value codes. */
void import_na_init(void);
/* Extra missing-value codes, separated by blanks or commas. */
void import_na_set_extra(const char *codes);
/* Series names of a delimited file (names[0] is the observation column);
   sets OPT_H in *popt when the file has no header. */
int probe_csv(const char *fname, char ***pnames, int *pn, sikvo_opt *popt);
int peek_at_csv(const char *fname, int nlines, PRN *prn);
int csv_open_needs_matrix(sikvo_opt opt);

/* What the program's callback learns after the open command read a file
   (callback type 19). */
typedef struct {
    char name[MAXLEN];
    int mark_modified;
    int dont_register;
    int kind;
} open_file_info;

/* ---- foreign imports ---- */
/* Other programs' data files (Octave, EViews, Stata, SPSS, SAS, JMulTi)
   and spreadsheets: not read by this library yet (ERR_NOT_IMPL). */
int import_other(const char *fname, int kind, dataset_record *dset, sikvo_opt opt, PRN *prn);
int import_spreadsheet(const char *fname, int kind, void *sheet_params, dataset_record *dset,
                       sikvo_opt opt, PRN *prn);

/* ---- join ---- */
/* Brings the file's series (the JOIN value of OPT_D, else name) into the
   series name of dset over the current sample, matching the keys of OPT_I
   (inner, "k1[,k2]") and OPT_O (outer, default the inner names), or the
   dates of time series, or undated rows one by one. OPT_F: a filter on the
   file's rows; OPT_A: count, avg, sum, min, max or seq:k over several
   matches; OPT_V: a report into prn. */
int lib_join_data(const char *name, const char *fname, dataset_record *dset, sikvo_opt opt,
                  PRN *prn);
/* Brings the n named series of the file into dset (made or updated) over
   the current sample. With OPT_K the rows match by the dates of a time
   key "column,format" ("obs,%Y-%m-%d": the file's observation labels, as
   year-month-day), into the day or the period that holds it; without it
   as the join command matches rows with no keys. prn may be NULL. */
int sikvo_join_data(const char *fname, const char **names, int n, dataset_record *dset,
                    const char *tkey, sikvo_opt opt, PRN *prn);

/* ---- export ---- */
int gui_write_data(const char *fname, const int *list, const dataset_record *dset, sikvo_opt opt);
/* Writes the data of the current sample where an R program can read it and
   gives the R lines that load it as sikvo_data: a multiple time series for
   annual, quarterly and monthly data unless OPT_F asks for a data frame.
   The caller frees *lines. */
int write_R_data_loader(const dataset_record *dset, sikvo_opt opt, char **lines);
/* The R program made of text (may be NULL), preceded by the data loader
   when opt has OPT_D. The caller frees *program. */
int R_program_with_data(const char *text, const dataset_record *dset, sikvo_opt opt, char **program);
/* The start-up file of an interactive R session (sikvo_R_profile()): the
   data loader with OPT_D, then buf. delete_sikvo_R_files() removes it and
   the data. */
int write_sikvo_R_files(const char *buf, const dataset_record *dset, sikvo_opt opt);
void delete_sikvo_R_files(void);
const char *sikvo_R_profile(void);

/* Export settings of every delimited writer. A comma delimiter with a
   decimal comma is written as a semicolon. */
char get_data_export_delimiter(void);
void set_data_export_delimiter(char c);
char get_data_export_decpoint(void);
void set_data_export_decimal_comma(int flag);
void set_csv_na_write_string(const char *s);
const char *get_csv_na_write_string(void);

SIKVO_API_END
#endif
