/* The dataset record: series, observations, structure, sample and labels. */
#ifndef SIKVO_DATASET_H
#define SIKVO_DATASET_H
#include "sikvo/api.h"

#include "sikvo/base.h"

SIKVO_API_BEGIN

/* The distinct strings of a string-valued series: value k (1-based)
   stands for strs[k-1]. */
typedef struct series_table_ {
    int n_strs;
    char **strs;
} series_table;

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
    struct series_vlabels_ *vl;  /* labels of values of a numeric series, or NULL */
} var_info;

/* Series flags. */
enum {
    VAR_DISCRETE = 1 << 0,
    VAR_SCALAR = 1 << 1,
    VAR_HIDDEN = 1 << 2,
    VAR_GENERATED = 1 << 3,
    VAR_LISTARG = 1 << 4,
    VAR_TIMECOL = 1 << 5,
    VAR_CODED = 64,
    VAR_PANEL_GROUPS = 128   /* names the units of a panel */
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
    char **S;              /* S[t]: observation labels (read-only: see dataset_set_marker), or NULL */
    char *descrip;         /* description text, or NULL */
    char *submask;         /* sub-sample mask of the full dataset, or NULL */
    char *restriction;     /* sub-sample restriction text, or NULL */
    char *mapfile;         /* map file of the data, or NULL */
    char *padmask;         /* observations added by padding, or NULL */
    int panel_pd;          /* panels: time frequency */
    double panel_sd0;      /* panels: time start */
    unsigned long long rseed; /* seed of a resampled dataset */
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

/* ---- the record ---- */
/* Moves the contents of src into dset, freeing what dset held; src is
   freed. */
void dataset_replace_contents(dataset_record *dset, dataset_record *src);
/* Adds the series of src (which it frees) to dset, aligned by date when
   both are time series; OPT_X keeps dset's observation range. */
int dataset_append_from(dataset_record *dset, dataset_record *src, sikvo_opt opt, PRN *prn);
/* After a daily import: <= 0 nothing to offer, 1 weekend rows may go,
   2 weekend or blank rows, 3 blank rows. */
int analyse_daily_import(const dataset_record *dset, PRN *prn);
/* Operations of modify_dataset: param is the count of observations to
   draw (with replacement, from the current sample) or the days per week of
   the completed calendar. */
enum { DS_RESAMPLE = 7, DS_PAD_DAILY = 11 };
int modify_dataset(dataset_record *dset, int op, const int *list, const char *param,
                   sikvo_opt opt, PRN *prn);
/* Replaces the data by n observations drawn with replacement from the
   current sample; the same seed (0: a new one) and data draw the same
   observations. Restoring the full sample drops the resampled data. */
int dataset_resample(dataset_record *dset, int n, unsigned long long seed);
int open_nulldata(dataset_record *dset, int data_status, int length, sikvo_opt opt, PRN *prn);
/* A deep copy of the whole record (all observations, no sub-sample). */
dataset_record *dataset_copy(const dataset_record *src, int *err);

/* ---- string tables ---- */
series_table *series_table_new(char **strs, int n_strs, int *err);
void series_table_destroy(series_table *st);
/* The code (1-based) of s, 0 when absent. */
int series_table_get_index(const series_table *st, const char *s);
/* The code of s, adding it when absent; -1 on failure. */
int series_table_add_string(series_table *st, const char *s);
const char *series_table_get_string(const series_table *st, double val);
series_table *series_table_copy(const series_table *st);

/* ---- value labels of numeric series ---- */
/* The labels of some values of a numeric series (codes kept in increasing
   order): the numbers stay the data, the labels say what they stand for. */
typedef struct series_vlabels_ series_vlabels;
series_vlabels *series_vlabels_new(void);
void series_vlabels_destroy(series_vlabels *vl);
series_vlabels *series_vlabels_copy(const series_vlabels *vl);
/* Gives code (finite) the label (non-empty), replacing an earlier one;
   0 or ERR_INVALID_ARG. */
int series_vlabels_set(series_vlabels *vl, double code, const char *label);
/* The label of code, or NULL. */
const char *series_vlabels_get(const series_vlabels *vl, double code);
int series_vlabels_count(const series_vlabels *vl);
/* The k-th code and label (0-based) in increasing order of the codes. */
double series_vlabels_code(const series_vlabels *vl, int k);
const char *series_vlabels_label(const series_vlabels *vl, int k);
/* The value labels of series i (the series' own, not to be freed) or NULL. */
const series_vlabels *series_get_value_labels(const dataset_record *dset, int i);
/* Gives series i the labels (taken over; NULL or empty removes them). */
int series_set_value_labels(dataset_record *dset, int i, series_vlabels *vl);
/* The label of value x of series i, or NULL. */
const char *series_value_label(const dataset_record *dset, int i, double x);
/* 1 when some series of the dataset has value labels. */
int dataset_has_value_labels(const dataset_record *dset);

/* ---- series lookup and attributes ---- */
int series_index(const dataset_record *dset, const char *name);
int current_series_index(const dataset_record *dset, const char *name);
int sikvo_is_series(const char *name, const dataset_record *dset);
/* Makes vname (VNAMELEN bytes) a name no series but v has, numbering it
   when taken. */
int make_varname_unique(char *vname, int v, const dataset_record *dset);
int *full_var_list(const dataset_record *dset, int *nvars);
int series_is_hidden(const dataset_record *dset, int i);
int series_get_lag(const dataset_record *dset, int i);
void series_set_lag(dataset_record *dset, int i, int lag);
int series_get_parent_id(const dataset_record *dset, int i);
const char *series_get_parent_name(const dataset_record *dset, int i);
void series_set_parent(dataset_record *dset, int i, const char *parent);
int series_is_parent(const dataset_record *dset, int i);
int series_get_transform(const dataset_record *dset, int i);
void series_set_transform(dataset_record *dset, int i, int ci);
int series_is_midas_anchor(const dataset_record *dset, int i);
int series_get_midas_period(const dataset_record *dset, int i);
void series_set_midas_period(dataset_record *dset, int i, int period);
/* Marks the list's series as one MIDAS set: periods n, n-1, ..., 1 in list
   order, the first carrying the set's size n. */
void sikvo_list_set_midas(const int *list, dataset_record *dset);
/* 1 when the list's series form one MIDAS set in list order. */
int sikvo_is_midas_list(const int *list, const dataset_record *dset);
int series_get_flags(const dataset_record *dset, int i);
void series_set_flag(dataset_record *dset, int i, int flag);
void series_unset_flag(dataset_record *dset, int i, int flag);
int series_is_discrete(const dataset_record *dset, int i);
void series_set_discrete(dataset_record *dset, int i, int flag);
int series_is_coded(const dataset_record *dset, int i);
int series_is_integer_valued(const dataset_record *dset, int i);
int series_is_generated(const dataset_record *dset, int i);
int is_string_valued(const dataset_record *dset, int i);
/* 0, or ERR_INVALID_ARG with a message saying so when series i holds
   text: its values are codes of strings, which no statistic may take for
   numbers. */
int series_refuse_text(const dataset_record *dset, int i);
/* The strings of a string-valued series (the table's own, not to be
   freed) or, with subsample != 0 and a sub-sampled dataset, the same. */
char **series_get_string_vals(const dataset_record *dset, int i, int *n_strs, int subsample);
/* Makes series i string-valued with the given table (taken over). */
int series_set_string_table(dataset_record *dset, int i, series_table *st);
const char *series_get_string_for_obs(const dataset_record *dset, int i, int t);
int is_panel_group_names_series(const dataset_record *dset, int i);
int usable_group_names_series_id(const dataset_record *dset, int maxlen);
int accept_as_discrete(const dataset_record *dset, int i, int strict);
int series_get_orig_pd(const dataset_record *dset, int i);
void series_set_orig_pd(dataset_record *dset, int i, int pd);
int series_get_compact_method(const dataset_record *dset, int i);
void series_set_compact_method(dataset_record *dset, int i, int method);
const char *series_get_label(const dataset_record *dset, int i);
void series_set_label(dataset_record *dset, int i, const char *text);
/* Sets the label; returns 1 when it changed. */
int series_record_label(dataset_record *dset, int i, const char *text);
const char *series_get_display_name(const dataset_record *dset, int i);
void series_set_display_name(dataset_record *dset, int i, const char *text);
int series_record_display_name(dataset_record *dset, int i, const char *text);
int dataset_has_var_labels(const dataset_record *dset);
int series_is_log(const dataset_record *dset, int i, char *parent);
int is_standard_diff(const dataset_record *dset, int i, char *parent);
void series_table_print(const dataset_record *dset, int i, PRN *prn);

/* ---- value tests and counts ---- */
int sikvo_isdummy(int t1, int t2, const double *x);
int sikvo_isdiscrete(int t1, int t2, const double *x);
int sikvo_isconst(int t1, int t2, const double *x);
int sikvo_isstoch(int t1, int t2, const double *x);
int sikvo_ispositive(int t1, int t2, const double *x);
int sikvo_iscount(int t1, int t2, const double *x);
int sikvo_minmax(int t1, int t2, const double *x, double *min, double *max);
int count_distinct_values(const double *sorted, int n);
int get_precision(const double *x, int n, int placemax);
double missing_obs_fraction(const dataset_record *dset);
int any_missing_user_values(const dataset_record *dset);
int count_missing_values(const dataset_record *dset, sikvo_opt opt, PRN *prn, int *err);
int series_adjust_sample(const double *x, int *t1, int *t2);

/* ---- adding, replacing and dropping series ---- */
int dataset_add_series(dataset_record *dset, int newvars);
int dataset_add_allocated_series(dataset_record *dset, double *x);
/* Adds a NaN-filled series called name; returns its index or -1. */
int dataset_add_named_series(dataset_record *dset, const char *name, const double *x);
int dataset_replace_series(dataset_record *dset, int i, double *x, const char *descrip, int mode);
int dataset_replace_series_data(dataset_record *dset, int i, const double *x, int t1, int t2,
                                const char *descrip);
int dataset_drop_listed_variables(int *list, dataset_record *dset, int *renumber, PRN *prn);
int dataset_drop_last_variables(dataset_record *dset, int delvars);
int dataset_destroy_hidden_variables(dataset_record *dset, int vmin);
int dataset_renumber_variable(int v_old, int v_new, dataset_record *dset);
int renumber_series_with_checks(const int *list, const char *param, int fixmax,
                                dataset_record *dset, PRN *prn);
int dataset_rename_series(dataset_record *dset, int v, const char *name);
/* Deletes the listed series, or those named by param; a param naming no
   series but a user variable (scalar, matrix, bundle, ...) deletes that. */
int sikvo_delete_variables(int *list, const char *param, sikvo_opt opt, dataset_record *dset,
                           int *renumber, PRN *prn);
/* The next sikvo_delete_variables was asked for n series before those in
   use were taken out of its list. */
void list_deletion_set_d0(int n);

/* ---- observations, structure, generators ---- */
int dataset_add_observations(dataset_record *dset, int newobs, sikvo_opt opt);
int dataset_drop_observations(dataset_record *dset, int n);
int dataset_insert_observation(dataset_record *dset, int t);
/* Drops the observations where every series is missing (dated daily data
   keep their dates as observation labels). */
int dataset_purge_missing_rows(dataset_record *dset);
/* The map file of the data (the record's own) or NULL; setting NULL or ""
   forgets it. */
const char *dataset_get_mapfile(const dataset_record *dset);
void dataset_set_mapfile(dataset_record *dset, const char *fname);
/* nblocks blocks of side-by-side series (one series per unit) become a
   stacked time-series panel with one series per block, named name (with
   the block number appended when there are several); *pdset may be
   replaced. */
int panelize_side_by_side_series(dataset_record **pdset, int nblocks, const char *name);
/* Sets values equal to value missing in the listed series (all when list
   is NULL), over every observation; returns how many were set. */
int dataset_set_missing_code(dataset_record *dset, const int *list, double value);
int simple_set_obs(dataset_record *dset, int pd, const char *stobs, sikvo_opt opt);
int dataset_is_time_series(const dataset_record *dset);
int dataset_is_panel(const dataset_record *dset);
int dataset_is_daily(const dataset_record *dset);
int calendar_data(const dataset_record *dset);
int panel_units(const dataset_record *dset);
int gen_time(dataset_record *dset, int tm, int *vnum);
int gen_unit(dataset_record *dset, int *vnum);
int gen_seasonal_dummies(dataset_record *dset, int ref, int center);
int gen_panel_dummies(dataset_record *dset, sikvo_opt opt, PRN *prn);
int laggenr(int v, int lag, dataset_record *dset);
int xpxgenr(int vi, int vj, dataset_record *dset);
int invgenr(int v, dataset_record *dset);
int list_laggenr(int **plist, int lmin, int lmax, const int *laglist, dataset_record *dset,
                 int compfac, sikvo_opt opt);
int list_diffgenr(int *list, int ci, dataset_record *dset);
int list_loggenr(int *list, dataset_record *dset);
int list_xpxgenr(int **plist, dataset_record *dset, sikvo_opt opt);
int list_dumgenr(int **plist, dataset_record *dset, sikvo_opt opt);
int list_stdgenr(int *list, dataset_record *dset, sikvo_opt opt);
/* Forward orthogonal deviations "o_x" (time series or panel units). */
int list_orthdev(int *list, dataset_record *dset);
int default_lag_order(const dataset_record *dset);

/* ---- sample ---- */
int restore_full_sample(dataset_record *dset, void *state);
int set_sample(const char *start, const char *stop, dataset_record *dset, sikvo_opt opt);
int restrict_sample(const char *param, const int *list, dataset_record *dset, void *state,
                    sikvo_opt opt, PRN *prn, int *n_dropped_models);
int restrict_sample_from_mask(const char *mask, dataset_record *dset, sikvo_opt opt);
/* Panels: OPT_X keeps the periods first..last (time labels of a dated
   panel, or numbers from 1) of every unit, OPT_U the units first..last
   (numbers from 1). */
int set_panel_sample(const char *first, const char *last, sikvo_opt opt, dataset_record *dset,
                     void *state, void *prn);
/* A time series to a lower frequency (12 -> 4 or 1, 4 -> 1, daily to 52
   or 12, weekly to 12) by each series' own method or `method`; weekstart
   1 (Monday) or 7 (Sunday) for weekly targets, repday 1..7 for
   COMPACT_WDAY. */
int compact_dataset(dataset_record *dset, int newpd, int method, int weekstart, int repday);
/* Annual to quarterly or monthly, quarterly to monthly: values repeated. */
int expand_dataset(dataset_record *dset, int newpd);
/* Undated data only: observations sorted by the listed keys (OPT_D
   descending; missing values last), series and observations swapped. */
int dataset_sort_by(dataset_record *dset, const int *list, sikvo_opt opt);
int transpose_data(dataset_record *dset);
/* A stacked panel from a unit and a period index series: observations
   sorted by unit and period, absent pairs added as missing rows. */
int set_panel_structure_from_vars(int uv, int tv, dataset_record *dset);
/* The string-valued series that names the panel units; NULL forgets it. */
int set_panel_groups_name(dataset_record *dset, const char *name);
/* That series, or 0. */
int panel_groups_series(const dataset_record *dset);
/* A copy of the sub-sample mask (full length), NULL when not sub-sampled. */
char *copy_dataset_submask(const dataset_record *dset, int *err);
int perma_sample(dataset_record *dset, sikvo_opt opt, PRN *prn, int *n_dropped_models);
int dataset_is_subsampled(const dataset_record *dset);
/* Panels: the number of units the current sample touches (0 for data
   that are no panel), and whether that is more than one. */
int panel_sample_size(const dataset_record *dset);
int multi_unit_panel_sample(const dataset_record *dset);
int complex_subsampled(void);
/* The full data behind the sub-sampled dataset, or NULL when no dataset is
   sub-sampled; forget_full_dataset is called when that data goes away. */
const dataset_record *current_full_dataset(void);
void forget_full_dataset(const dataset_record *full);
int dataset_is_resampled(const dataset_record *dset);
/* Drops the full data kept beside a sub-sample: the sub-sample stays as
   the whole dataset. */
void maybe_free_full_dataset(dataset_record *dset);
/* The current sub-sample and range become the whole dataset. */
int dataset_shrink_obs_range(dataset_record *dset);
int get_full_length_n(void);
void print_sample_status(const dataset_record *dset, PRN *prn);
void print_smpl(const dataset_record *dset, int fulln, sikvo_opt opt, PRN *prn);

/* ---- dates and observation labels ---- */
/* The calendar label of observation t (a dated marker for dated markers)
   into buf of OBSLEN bytes. */
char *ntolabel(char *buf, int t, const dataset_record *dset);
int dateton(const char *s, const dataset_record *dset);
double get_date_x(int pd, const char *obs);
char *colonize_obs(char *s);
long get_epoch_day(const char *date);
int day_span(long from, long to, int days_per_week, int *err);
/* "YYYY-MM-DD" of an epoch day into buf of DATELEN bytes ("" when out of range). */
char *epoch_day_to_string(char *buf, long ed);
/* Reads a label as an observation of data laid out like dset (frequency
   and start only, markers ignored): the index may lie beyond its end. */
int merge_dateton(const char *s, const dataset_record *dset);
/* The row label of observation t into buf of OBSLEN bytes: its marker when
   there are markers. */
char *get_obs_string(char *buf, int t, const dataset_record *dset);
/* Major and minor period of observation t (year and sub-period, unit and
   period of a panel, year and month of dated daily data, the observation
   number and 1 otherwise). */
int date_maj_min(int t, const dataset_record *dset, int *maj, int *min);
/* x values for time-series plots of the full range (year fractions),
   NULL for undated data; valid until the next call. */
const double *sikvo_plotx(const dataset_record *dset, sikvo_opt opt);
/* Formats seconds since the epoch in local time. */
char *sikvo_strftime(char *buf, int bufsize, const char *fmt, long long seconds);
/* Microseconds of a monotonic clock. */
long long sikvo_monotonic_time(void);

/* ---- markers and printing ---- */
int dataset_allocate_obs_markers(dataset_record *dset);
void dataset_destroy_obs_markers(dataset_record *dset);
/* text as the marker of observation t, cut at a UTF-8 character boundary
   when longer than a marker holds (*cut, which may be NULL, set to 1 then).
   A marker holds only its text: write markers through this, never into
   S[t]; a write may move the texts of the other markers too, so no
   pointer read from S is kept across it. 0 or an error code. */
int dataset_set_marker(dataset_record *dset, int t, const char *text, int *cut);
/* src into the marker dst (OBSLEN bytes), cut at a UTF-8 character
   boundary when longer than a marker holds; 1 when it was cut. */
int obs_marker_copy(char *dst, const char *src);
int max_obs_marker_length(const dataset_record *dset);
void print_obs_marker(int t, const dataset_record *dset, int width, PRN *prn);
/* One marker a line of fname; a marker cut to fit is said in a "note:"
   line on prn (which may be NULL). */
int add_obs_markers_from_file(dataset_record *dset, const char *fname, PRN *prn);
int save_obs_markers_to_file(const dataset_record *dset, const char *fname);
int add_var_labels_from_file(dataset_record *dset, const char *fname);
int save_var_labels_to_file(const dataset_record *dset, const char *fname);
int printdata(const int *list, const char *mstr, const dataset_record *dset, sikvo_opt opt, PRN *prn);
int print_series_with_format(const int *list, const dataset_record *dset, char fmt, int digits, PRN *prn);
int print_data_in_columns(const int *list, const int *obsvec, const dataset_record *dset,
                          sikvo_opt opt, PRN *prn);
void list_series(const dataset_record *dset, sikvo_opt opt, PRN *prn);
void maybe_list_series(const dataset_record *dset, PRN *prn);

SIKVO_API_END
#endif
