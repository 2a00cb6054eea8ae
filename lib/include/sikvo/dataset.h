/* The dataset record: series, observations, structure, sample and labels. */
#ifndef SIKVO_DATASET_H
#define SIKVO_DATASET_H

#include "sikvo/base.h"

/* Attributes of one series. */
typedef struct var_info_ {
    char *label;                 /* descriptive label, may be NULL */
    char display_name[VNAMELEN]; /* name for graphs, "" when none */
    char parent[VNAMELEN];       /* the series it was made from, "" when none */
    int flags;                   /* VAR_* bits */
    int lag;                     /* lag order when made as a lag */
    int transform;               /* command index that made it (LOGS, DIFF, ...) */
    int compact;                 /* COMPACT_* method */
    int orig_pd;                 /* frequency before expansion, 0 when none */
    int midas_period;            /* MIDAS member position, 0 otherwise */
    int midas_freq;              /* MIDAS high frequency of the set's anchor */
    struct series_table_ *st;    /* string values, NULL when numeric */
} var_info;

/* Series flags. */
enum {
    VAR_DISCRETE = 1 << 0,
    VAR_SCALAR = 1 << 1,
    VAR_HIDDEN = 1 << 2,
    VAR_GENERATED = 1 << 3,
    VAR_LISTARG = 1 << 4,
    VAR_TIMECOL = 1 << 5,
    VAR_CODED = 64
};

typedef struct dataset_record_ {
    int v;                 /* number of series, series 0 is the constant */
    int n;                 /* number of observations */
    int pd;                /* frequency */
    int structure;         /* CROSS_SECTION, TIME_SERIES, ... */
    double sd0;            /* numeric start: year.sub, or an epoch day */
    int t1, t2;            /* current sample range, 0-based, inclusive */
    char stobs[OBSLEN];    /* label of the first observation */
    char endobs[OBSLEN];   /* label of the last observation */
    double **Z;            /* Z[i][t]: values, NaN for missing (malloc'd) */
    char **varname;        /* varname[i]: char[VNAMELEN] each */
    var_info **varinfo;    /* varinfo[i] */
    char markers;          /* 0 none, 1 labels, 2 labels are dates */
    char modflag;          /* commands changed the dataset */
    char **S;              /* S[t]: char[OBSLEN] observation labels, or NULL */
    char *descrip;         /* description text, or NULL */
    char *submask;         /* sub-sample mask of the full dataset, or NULL */
    char *restriction;     /* sub-sample restriction text, or NULL */
    char *mapfile;         /* map file of the data, or NULL */
    char *padmask;         /* observations added by padding, or NULL */
    int panel_pd;          /* panels: time frequency */
    double panel_sd0;      /* panels: time start */
    unsigned int rseed;    /* seed of a resampled dataset */
    int auxiliary;         /* a dataset not shown to the user */
    struct dataset_record_ *fullset; /* the full data while sub-sampled */
} dataset_record;


#define RESAMPLED ((char *) 0xdeadbeef)

dataset_record *datainfo_new(void);
void datainfo_init(dataset_record *dset);
dataset_record *create_new_dataset(int nvars, int nobs, int markers);
void destroy_dataset(dataset_record *dset);
void free_Z(dataset_record *dset);
void clear_datainfo(dataset_record *dset, int code);
void dataset_obs_info_default(dataset_record *dset);
int dataset_allocate_varnames(dataset_record *dset);
/* Adds n series at the end, NaN over all observations. */
int dataset_add_series(dataset_record *dset, int n);

#endif
