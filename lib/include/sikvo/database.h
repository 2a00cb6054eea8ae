/* Databases: series stored one after another in a data file, listed in an
   index, and fetched one at a time into a dataset. */
#ifndef SIKVO_DATABASE_H
#define SIKVO_DATABASE_H
#include "sikvo/api.h"

#include "sikvo/base.h"
#include "sikvo/dataset.h"

SIKVO_API_BEGIN

/* One series of a database listing. */
typedef struct series_info_ {
    char varname[VNAMELEN];
    char *descrip;          /* owned, may be NULL */
    int nobs;
    char stobs[OBSLEN];
    char endobs[OBSLEN];
    int pd;                 /* frequency; 1 also for undated series */
    int undated;
    long offset;            /* where the values start in the data file */
    int v;                  /* series number in a temporary dataset */
    int t1, t2;             /* its first and last position there */
} series_info;

/* A database listing: nv series of the database fname of a DB_KIND_*. */
typedef struct dbwrapper_ {
    int nv;
    char *fname;
    int kind;
    series_info *sinfo;
} dbwrapper;

dbwrapper *dbwrapper_new(int n, const char *fname, int kind);
void dbwrapper_destroy(dbwrapper *dw);
void series_info_set_description(series_info *sinfo, const char *s);

/* The series of a native database (its ".idx" beside fname), NULL after an
   error message. */
dbwrapper *read_native_db_index(const char *fname);
/* The series of a PcGive database, the ".in7" index read from fp. */
dbwrapper *read_pcgive_db(const char *fname, FILE *fp);
/* RATS 4.0 databases: not readable in this build; both fail with a message. */
dbwrapper *read_rats_db(const char *fname, FILE *fp);
int get_rats_db_data(const char *fname, series_info *sinfo, double **Z);

/* One series into Z[sinfo->v][sinfo->t1 .. sinfo->t2]: 0, ERR_MISSING_OBS
   when it holds missing values, or an error. */
int get_native_db_data(const char *dbbase, series_info *sinfo, double **Z);
int get_pcgive_db_data(const char *dbbase, series_info *sinfo, double **Z);

/* Whether a series of frequency pd can go into dset (non-zero: not). */
int check_db_import_conversion(int pd, const dataset_record *dset);
/* Whether a series of frequency pd running stobs..endobs overlaps dset. */
int db_range_check(int pd, const char *stobs, const char *endobs, const char *varname,
                   const dataset_record *dset);
/* Writes nobs values of frequency src_pd starting at stobs into series
   target of dset, compacted by method or expanded as needed; observations
   of dset the values do not reach become missing. */
int transcribe_db_data(dataset_record *dset, int target, const double *src, int src_pd, int nobs,
                       char *stobs, int method);
/* Spreads one higher-frequency series (Z[sinfo->v]) into a MIDAS set of
   new series of dset. */
int lib_spread_db_data(double **Z, const series_info *sinfo, dataset_record *dset, PRN *prn);
/* The same for series 1 of data fetched from a remote source (dbset keeps
   its own frequency and start). */
int lib_spread_dbnomics_data(dataset_record *dset, dataset_record *dbset, PRN *prn);

/* The current database: set_db_name(NULL, ...) forgets it. */
int set_db_name(const char *fname, int kind, PRN *prn);
const char *get_db_name(void);

/* Writes the listed series as a native database; a series of the same name
   already there gives ERR_DB_EXISTS unless opt has OPT_F. */
int write_db_data(const char *fname, const int *list, sikvo_opt opt, const dataset_record *dset);
/* Removes the listed series (0-based positions in the index). */
int db_delete_series_by_number(const int *list, const char *fname);
/* The same by name, blank-separated, from the current database. */
int db_delete_series_by_name(const char *names, PRN *prn);
/* The data command: the named series of the current database into dset;
   OPT_C compaction method ("sum", "first", "last", "spread", default the
   average), OPT_N a new name for a single series. */
int db_get_series(const char *param, dataset_record *dset, sikvo_opt opt, PRN *prn);

SIKVO_API_END
#endif
