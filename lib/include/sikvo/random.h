/* The process's one random-number generator and the draws made from it. */
#ifndef SIKVO_RANDOM_H
#define SIKVO_RANDOM_H
#include "sikvo/api.h"

#include <stdint.h>

SIKVO_API_BEGIN

void sikvo_rand_set_seed(uint32_t seed);
uint32_t sikvo_rand_get_seed(void);
/* Which of the independent streams a seed gives this process (0, the
   default, is the seed's own); the generator restarts from the seed. */
void sikvo_rand_set_stream(int stream);

double sikvo_rand_uniform(double a, double b);      /* [a, b) */
double sikvo_rand_normal(double mean, double sd);
double sikvo_rand_student(double df);
double sikvo_rand_chisq(double df);
double sikvo_rand_F(double dfn, double dfd);
double sikvo_rand_gamma(double shape, double scale);
double sikvo_rand_beta(double a, double b);
double sikvo_rand_binomial(double p, int n);
double sikvo_rand_poisson(double mean);
double sikvo_rand_weibull(double shape, double scale);
uint32_t sikvo_rand_int(void);

/* Fills a[0..n-1]; NaN parameters give NaN draws. */
void sikvo_rand_uniform_fill(double *a, int n, double lo, double hi);
void sikvo_rand_normal_fill(double *a, int n, double mean, double sd);

SIKVO_API_END
#endif
