/* Distributions: p-values, critical values, distribution and inverse
   distribution functions. Right-tail values are computed as complements,
   so they stay exact far out in the tails. Every function returns NaN for
   parameters or arguments outside the distribution's domain. */
#ifndef SIKVO_STATS_H
#define SIKVO_STATS_H
#include "sikvo/api.h"

#include "sikvo/base.h"
#include "sikvo/dataset.h"

SIKVO_API_BEGIN

/* Probability of a value at least as extreme as x in the right tail of
   distribution dist (D_* codes). For the discrete distributions
   (binomial, Poisson) this is P(X >= x). The normal is the standard
   normal: the caller standardises. parms holds two values; their meaning
   is that of the distribution code. */
double sikvo_get_pvalue(int dist, const double *parms, double x);
/* The value with right-tail probability a; for the discrete
   distributions the smallest x with P(X >= x) <= a. */
double sikvo_get_critval(int dist, const double *parms, double a);
/* Reports of the two calls above; return 0 or an error code. */
int print_pvalue(int dist, const double *parms, double x, double pv, PRN *prn);
int print_critval(int dist, const double *parms, double a, double c, PRN *prn);

/* Normal. */
double normal_cdf(double x);
double normal_cdf_comp(double x);
double normal_pdf(double x);
double normal_cdf_inverse(double p);
/* The same to double precision by a faster route, for p in (0, 1). */
double normal_quantile(double p);
double normal_pvalue_1(double z);   /* right tail */
double normal_pvalue_2(double z);   /* two-tailed */
double normal_critval(double a);    /* upper value at a */

/* Student's t. */
double student_cdf(double df, double t);
double student_cdf_comp(double df, double t);
double student_pvalue_1(double df, double t);
double student_pvalue_2(double df, double t);
double student_cdf_inverse(double df, double p);
double student_critval(double df, double a);
/* Two-sided 95 percent critical value. */
double tcrit95(int df);
/* Two-tailed critical value of a correlation coefficient from n pairs. */
double rhocrit(int n, double a);

/* Chi-square. */
double chisq_cdf(double df, double x);
double chisq_cdf_comp(double df, double x);
double chisq_critval(double df, double a);

/* F. */
double snedecor_cdf(double dfn, double dfd, double x);
double snedecor_cdf_comp(double dfn, double dfd, double x);
double snedecor_critval(double dfn, double dfd, double a);

/* Gamma (shape, scale) and Weibull (shape, scale) right tails. */
double gamma_cdf_comp(double shape, double scale, double x);
double weibull_cdf_comp(double shape, double scale, double x);

/* Binomial (probability, trials) and Poisson (mean): P(X >= k). */
double binomial_pvalue(double p, int n, int k);
double poisson_pvalue(double lambda, int k);

/* Integer Satterthwaite degrees of freedom of the difference of two
   means with sample variances v1, v2 and sizes n1, n2 (rounded down). */
int satterthwaite_df(double v1, int n1, double v2, int n2);

/* Curve fits of y on x over the complete observations of the sample;
   fitted (dset->n values) is missing elsewhere. Loess: local polynomial
   of degree d (0..2) over the fraction q of nearest points with tricube
   weights, plus bisquare robustness iterations when robust. Nadaraya-
   Watson: Gaussian kernel of bandwidth h (0: 1.06 sd(x) n^-1/5), the own
   observation left out when loo, weights beyond trim bandwidths zero. */
int sikvo_loess(const double *y, const double *x, int d, double q, int robust, const dataset_record *dset,
                double *fitted);
int nadaraya_watson(const double *y, const double *x, double h, const dataset_record *dset, int loo, double trim,
                    double *fitted);

SIKVO_API_END
#endif
