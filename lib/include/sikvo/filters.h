/* Time-series filters. Each works on the current sample of dset, writes
   into out (dset->n values, NaN outside what it can compute) and returns
   0 or an error code with the message set. */
#ifndef SIKVO_FILTERS_H
#define SIKVO_FILTERS_H
#include "sikvo/api.h"

#include "sikvo/dataset.h"
#include "sikvo/matrix.h"

SIKVO_API_BEGIN

int movavg_series(const double *x, double *out, const dataset_record *dset, int k, int centered);
/* Exponential moving average with weight w on the current value; the
   start is the mean of the first n values (n = 0: of the whole sample)
   unless init is a number. */
int exponential_movavg_series(const double *x, double *out, const dataset_record *dset,
                              double w, int n, double init);
/* Hodrick-Prescott trend; oshp_filter is its one-sided form. */
int hp_filter(const double *x, double *out, const dataset_record *dset, double lambda, sikvo_opt opt);
int oshp_filter(const double *x, double *out, const dataset_record *dset, double lambda, sikvo_opt opt);
/* Baxter-King band-pass for periods lo..hi with k terms each side. */
int bkbp_filter(const double *x, double *out, const dataset_record *dset, int lo, int hi, int k);
/* Butterworth low-pass of order n with the cut-off in degrees. */
int butterworth_filter(const double *x, double *out, const dataset_record *dset, int n, double cutoff);
int poly_trend(const double *x, double *out, const dataset_record *dset, int order);
int weighted_poly_trend(const double *x, double *out, const dataset_record *dset, int order,
                        sikvo_opt opt, double wratio, double midfrac);
/* Fractional difference of order d (diff = 1) or its inverse (diff = 0);
   start -1 begins at the first valid value. */
int fracdiff_series(const double *x, double *out, double d, int diff, int start,
                    const dataset_record *dset);

int get_bkbp_k(const dataset_record *dset);
void get_bkbp_periods(const dataset_record *dset, int *lo, int *hi);
/* Two columns: frequency from 0 to pi, gain; 200 rows. */
sikvo_matrix *hp_gain(double lambda, int hipass);
sikvo_matrix *butterworth_gain(int n, double cutoff, int hipass);
int poly_weights(double *w, int T, double wratio, double midfrac, sikvo_opt opt);

SIKVO_API_END
#endif
