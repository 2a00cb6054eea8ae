/* Descriptive statistics and their records, unit-root and cointegration
   tests, and nonparametric tests. Series are read over the dataset's
   current sample t1..t2; missing values (NaN) are skipped as each
   function says. Functions that take a PRN print their report into it
   (NULL discards). */
#ifndef SIKVO_DESCRIBE_H
#define SIKVO_DESCRIBE_H
#include "sikvo/api.h"

#include "sikvo/base.h"
#include "sikvo/dataset.h"
#include "sikvo/matrix.h"

SIKVO_API_BEGIN

/* ---- plain statistics of an array over t1..t2, missing values skipped ---- */

double sikvo_mean(int t1, int t2, const double *x);
double sikvo_variance(int t1, int t2, const double *x);
double sikvo_stddev(int t1, int t2, const double *x);
/* The same over the observations where y satisfies "y op val" (operator
   codes: 21 !=, 22 >=, 23 <=, 60 <, 61 ==, 62 >). */
double sikvo_restricted_mean(int t1, int t2, const double *x, const double *y, int op, double val);
double sikvo_restricted_variance(int t1, int t2, const double *x, const double *y, int op, double val);
double sikvo_restricted_stddev(int t1, int t2, const double *x, const double *y, int op, double val);
int eval_ytest(double y, int op, double val);

/* ---- summary statistics ---- */

typedef struct Summary_ {
    sikvo_opt opt;       /* OPT_S: the simple summary */
    int n;               /* valid observations (of the one series; else the most) */
    int t1, t2;          /* the sample summarised */
    int *misscount;      /* per series: missing observations in the sample */
    int *list;           /* the series (a list, owned) */
    double *mean;
    double *median;
    double *sd;
    double *skew;
    double *xkurt;       /* excess kurtosis */
    double *low;         /* minimum */
    double *high;        /* maximum */
    double *cv;          /* coefficient of variation, sd / |mean| */
    double *perc05;
    double *perc95;
    double *iqr;
} Summary;

Summary *get_summary(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn, int *err);
void print_summary(const Summary *s, const dataset_record *dset, PRN *prn);
void print_summary_single(const Summary *s, int digits, int places, const dataset_record *dset, PRN *prn);
int summary_has_missing_values(const Summary *s);
void free_summary(Summary *s);
/* Summaries of list for each value of the discrete series named as the
   value of SUMMARY's OPT_B option. */
int summary_statistics_by(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn);

/* ---- correlation and covariance matrices ---- */

typedef struct VMatrix_ {
    int ci;              /* CORR, COVAR_MATRIX or PCA */
    int dim;             /* m */
    int t1, t2;
    int n;               /* observations used (listwise), or the sample length */
    char **names;        /* m names (owned) */
    double *vec;         /* packed upper triangle, element (i, j) at ijton(i, j, m) */
    int missing;         /* missing values were skipped */
    int *list;           /* the series (owned), or NULL */
    double *xbar;        /* PCA: means of the series, or NULL */
    double *ssx;         /* PCA: standard deviations, or NULL */
} VMatrix;

/* Index of element (i, j) of a symmetric m x m matrix in its packed
   upper triangle (row by row). */
int ijton(int i, int j, int m);
/* CORR: correlations, pairwise complete observations. PCA: correlations
   (or with OPT_C covariances) from observations complete for all
   series. */
VMatrix *corrlist(int ci, const int *list, const dataset_record *dset, sikvo_opt opts, int *err);
void print_corrmat(const VMatrix *c, const dataset_record *dset, PRN *prn);
/* Writes a heat map of the correlation matrix c (at least 2 x 2) as a
   plot file. */
int plot_corrmat(const VMatrix *c, sikvo_opt opt);
void free_vmatrix(VMatrix *c);
/* Eigen-analysis of a PCA record: eigenvalues, shares and loadings. */
int call_pca_plugin(VMatrix *c, dataset_record *dset, sikvo_opt opts, PRN *prn);

/* ---- Mahalanobis distances ---- */

typedef struct MahalDist_ {
    int *list;           /* owned */
    int n;               /* length of d: the dataset's length */
    double *d;           /* distances, NaN outside the sample or where data are missing */
} MahalDist;

MahalDist *get_mahal_distances(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn, int *err);
const double *mahal_dist_get_distances(const MahalDist *d);
const int *mahal_dist_get_varlist(const MahalDist *d);
/* Saves the distances as the series "mdist" (replacing one of that name). */
int save_mahal_distances(const MahalDist *d, dataset_record *dset);
void free_mahal_dist(MahalDist *d);

/* ---- cross tabulation ---- */

typedef struct Xtab_ {
    char rvarname[VNAMELEN];
    char cvarname[VNAMELEN];
    int rows, cols;
    double *rval;        /* distinct row values */
    double *cval;        /* distinct column values */
    int *rtotal, *ctotal;
    int **f;             /* f[i][j] counts */
    int n;               /* valid pairs */
    int missing;         /* pairs skipped for a missing value */
    int t1, t2;
} Xtab;

Xtab *single_crosstab(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn, int *err);
/* Every pair of the list's two parts (or all pairs), printed. */
int crosstab(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn);
void print_xtab(const Xtab *tab, const dataset_record *dset, sikvo_opt opts, PRN *prn);
sikvo_matrix *xtab_to_matrix(const Xtab *tab);
void free_xtab(Xtab *tab);

/* ---- frequency distributions and normality tests ---- */

typedef struct FreqDist_ {
    char varname[VNAMELEN];
    int discrete;        /* one bin per distinct value */
    int dist;            /* 0, D_NORMAL or D_GAMMA: the fitted distribution */
    int numbins;
    int n;               /* valid observations */
    int t1, t2;
    double xbar, sdx;
    double *midpt;       /* numbins bin midpoints (or the values when discrete) */
    double *endpt;       /* numbins + 1 bin limits (NULL when discrete) */
    int *f;              /* counts */
    double test;         /* test statistic: Doornik-Hansen (normal) or gamma */
    double pval;
} FreqDist;

/* Suggested binning of series v over the sample. */
int freq_setup(int v, const dataset_record *dset, int *pn, double *pxmax, double *pxmin,
               int *nbins, double *binwidth);
/* Frequency distribution of v; fmin and fwid may be NaN (automatic),
   nbins 0 (automatic). OPT_Z adds the normality test, OPT_O the gamma
   test. */
FreqDist *get_freq(int v, const dataset_record *dset, double fmin, double fwid, int nbins,
                   int nparams, sikvo_opt opts, int *err);
void print_freq(const FreqDist *fd, int v, const dataset_record *dset, PRN *prn);
void free_freq(FreqDist *fd);

/* Normality tests of series v: by default Doornik-Hansen; OPT_A all,
   OPT_D Doornik-Hansen, OPT_W Shapiro-Wilk, OPT_L Lilliefors, OPT_J
   Jarque-Bera. */
int sikvo_normality_test(int v, const dataset_record *dset, sikvo_opt opts, PRN *prn);
/* The statistics on plain data (missing values skipped). */
int doornik_hansen(const double *x, int n, double *stat, double *pval);
int shapiro_wilk(const double *x, int n, double *W, double *pval);
int lilliefors_test(const double *x, int n, double *D, double *pval);
int jarque_bera(const double *x, int n, double *stat, double *pval);

/* ---- correlograms and periodograms ---- */

int auto_acf_order(int n);
/* Values of a correlogram, kept for the plot writer. */
typedef struct Corrgram_ {
    char varname[VNAMELEN];
    int n;               /* observations used */
    int order;           /* lags computed */
    double *acf;         /* order values, lag 1 first */
    double *pacf;        /* order values, or NULL with OPT_A */
    double *q;           /* Ljung-Box Q at each lag */
    double *qpval;       /* its p-value, chi-square(lag) */
    double plim;         /* 5% band half-width (1.96/sqrt(n)); Bartlett bands in bse */
    double *bse;         /* Bartlett standard errors with OPT_B, else NULL */
} Corrgram;

/* Computes and prints the correlogram of series v; with a non-NULL out
   the values are handed to the caller (free with free_corrgram). OPT_A
   no PACF, OPT_B Bartlett standard errors, OPT_R residual series. */
int corrgram_values(int v, int order, const dataset_record *dset, sikvo_opt opts, Corrgram **out);
int corrgram(int v, int order, int nparam, const dataset_record *dset, sikvo_opt opts, PRN *prn);
void free_corrgram(Corrgram *c);

int auto_spectrum_order(int n, sikvo_opt opts);
/* Periodogram of series v; with OPT_O a Bartlett-window estimate of
   bandwidth bw; with OPT_P the density is also drawn as a plot file. */
int periodogram(int v, int bw, const dataset_record *dset, sikvo_opt opts, PRN *prn);
int residual_periodogram(const double *x, int bw, const dataset_record *dset, sikvo_opt opts, PRN *prn);

/* ---- unit roots and cointegration ---- */

/* ADF test of list[1]. Deterministic cases, each run when set: OPT_N no
   constant, OPT_C constant, OPT_T constant and trend, OPT_R with trend
   squared (none set: OPT_C). OPT_F first difference, OPT_D seasonal
   dummies, OPT_V regression results, OPT_E test down from order by AIC,
   OPT_G the GLS-detrended version (OPT_T then trend, else constant). */
int adf_test(int order, const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn);
/* KPSS test of list[1], Bartlett window of width order (negative:
   automatic); OPT_T trend, OPT_F difference, OPT_V regression. */
int kpss_test(int order, const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn);
/* Engle-Granger test: list[1] on list[2..] and a constant (OPT_N none,
   OPT_T trend), then an ADF test without constant on the residuals. */
int engle_granger_test(int order, const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn);
/* MacKinnon (1996) response-surface p-value of a Dickey-Fuller tau for
   n observations: niv integrated variables (1 for a unit-root test), case
   1 none, 2 constant, 3 trend, 4 trend squared. */
double mackinnon_pvalue(double tau, int n, int niv, int dcase);

/* ---- nonparametric tests ---- */

/* Statistic and p-value of the last test run by this area (the tests
   below, the normality tests, adf, kpss, coint); NaN before any. */
void sikvo_last_test_result(double *stat, double *pval);
void sikvo_set_last_test_result(double stat, double pval);

int diff_test(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn);
int runs_test(int v, const dataset_record *dset, sikvo_opt opts, PRN *prn);
int kendall_tau(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn);
int spearman_rho(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn);

/* ---- two-sample tests, BDS, panel unit roots ---- */

/* t test of equal means of list[1] and list[2] over the sample: pooled
   variance, or with OPT_O unequal variances (Satterthwaite df). */
int means_test(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn);
/* F test of equal variances of list[1] and list[2], two-tailed. */
int vars_test(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn);
/* BDS test of independence of list[1] for embedding dimensions 2..order.
   The distance is OPT_C: the one whose first-order correlation integral
   is the OPT_C value, else OPT_S: the OPT_S value (default 1.5) times the
   standard deviation; OPT_B with value 1 gives bootstrap p-values. The
   option values are read with get_optval_double(BDS, ...). Leaves the
   (order - 1) x 2 matrix of statistics and p-values as the last result. */
int bds_test_driver(int order, const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn);
/* Levin-Lin-Chu test of a unit root in series v of a balanced panel:
   ADF lag orders in plist (one for all units, or one per unit), OPT_N
   no constant, OPT_T constant and trend, else a constant. */
int levin_lin_test(int v, const int *plist, const dataset_record *dset, sikvo_opt opts, PRN *prn);

/* The matrix of the last test that leaves one (bds), or NULL; the
   library owns it. */
const sikvo_matrix *sikvo_last_result_matrix(void);
void sikvo_set_last_result_matrix(sikvo_matrix *m);
/* The last command's result: that matrix (type TYPE_MATRIX, borrowed), or
   NULL with *err set when there is none. */
void *get_last_result_data(int *type, int *err);

/* ---- cross-correlogram, long memory, inequality ---- */
/* Correlations of x(t) with y(t-k), k = -order..order, into r (2 order + 1). */
int xcorrgram_values(int x, int y, int order, const dataset_record *dset, double *r);
int xcorrgram(const int *list, int order, const dataset_record *dset, sikvo_opt opts, PRN *prn);
/* Fractional integration of v from the first order periodogram ordinates
   (0: the square root of the sample size): vals gets the log-periodogram
   estimate and its standard error, the local Whittle estimate and its
   standard error, and the order used. */
int fractint_values(int v, int order, const dataset_record *dset, double *vals);
/* OPT_G: the log-periodogram test only. */
int fractint(int v, int order, const dataset_record *dset, sikvo_opt opts, PRN *prn);
double gini_coefficient(int v, const dataset_record *dset, int *err);
int gini(int v, const dataset_record *dset, sikvo_opt opts, PRN *prn);

SIKVO_API_END
#endif
