/* Printing models and their by-products: plain text, RTF and CSV by the
   print object's format, TeX, coefficient intervals and covariance matrices. */
#ifndef SIKVO_MODELPRINT_H
#define SIKVO_MODELPRINT_H
#include "sikvo/api.h"

#include "sikvo/model.h"
#include "sikvo/print.h"
#include "sikvo/describe.h"

SIKVO_API_BEGIN

/* Prints the model in the print object's format (plain, FORMAT_RTF,
   FORMAT_CSV). OPT_O adds the covariance matrix, OPT_S a short form
   without the statistics block. */
int printmodel(const MODEL *pmod, const dataset_record *dset, sikvo_opt opt, PRN *prn);
/* TeX: tabular, or the equation form when the format carries FORMAT_EQN;
   OPT_T shows t-ratios instead of standard errors in the equation. */
int tex_print_model(const MODEL *pmod, const dataset_record *dset, sikvo_opt opt, PRN *prn);
/* A coefficient table made from values alone: k estimates with their
   standard errors, z-ratios and two-sided normal p-values, then nstats
   named statistics; in the print object's format (plain, FORMAT_RTF,
   FORMAT_CSV). */
int print_coeff_table(int k, const char *const *names, const double *b, const double *se,
                      int nstats, const char *const *statnames, const double *stats, PRN *prn);
const char *estimator_string(const MODEL *pmod, PRN *prn);
void ols_print_anova(const MODEL *pmod, PRN *prn);

/* TeX escapes of names: dst must hold 16 times src, plus one (a backslash
   becomes "\\textbackslash{}"). */
char *tex_escape(char *dst, const char *src);
char *tex_escape_new(const char *src);

/* Column formats of TeX model tables: column i (0 coefficient, 1 standard
   error, 2 t-ratio, 3 p-value) has "" when hidden or under the standard
   formats, else "%.Nf" or "%.Ng". set_tex_param_format takes the four
   formats joined by "|" (the coefficient's not empty) or NULL for the
   standard formats; anything else is refused. */
const char *tex_column_format(int i);
int set_tex_param_format(const char *s);
int tex_using_custom_tabular(void);
/* Numbers for r@{.}l columns: "int & frac" with "$-$" for minus signs, at
   the current digits, at dec decimals or at dig significant digits; an
   empty pair " & " for a missing value. buf holds at least 64 bytes. */
char *tex_rl_double(double x, char *buf);
char *tex_rl_float(double x, char *buf, int dec);
char *tex_sprint_double_digits(double x, char *buf, int dig);
/* The label of observation t, escaped for TeX. */
void tex_print_obs_marker(int t, const dataset_record *dset, PRN *prn);

/* A label of observation t ("1987:3", a marker, or its number). */
char *model_obs_label(const dataset_record *dset, int t, char *buf);

/* Confidence intervals of the coefficients; opt (OPT_E, OPT_O) is kept
   for their typeset forms. */
typedef struct CoeffIntervals_ {
    int ncoeff;
    char **names;
    double *coeff;
    double *maxerr;        /* half-widths */
    double alpha;          /* 1 - confidence level */
    int df;                /* 0: normal critical values */
    double t;              /* the critical value */
    int ifc;
    sikvo_opt opt;         /* OPT_E: shown with standard errors; OPT_O: as odds ratios */
} CoeffIntervals;

CoeffIntervals *sikvo_model_get_coeff_intervals(const MODEL *pmod, const dataset_record *dset,
                                                sikvo_opt opt);
int reset_coeff_intervals(CoeffIntervals *cf, double alpha);
void print_coeff_intervals(const CoeffIntervals *cf, PRN *prn);
sikvo_matrix *conf_intervals_matrix(const CoeffIntervals *cf);
void free_coeff_intervals(CoeffIntervals *cf);

/* The covariance matrix of a model's coefficients (ci COVAR_MATRIX);
   freed with free_vmatrix(). */
VMatrix *sikvo_model_get_vcv(const MODEL *pmod, const dataset_record *dset);
void text_print_vmatrix(const VMatrix *vmat, PRN *prn);

SIKVO_API_END
#endif
