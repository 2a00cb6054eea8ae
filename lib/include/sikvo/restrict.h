/* Linear restrictions on the coefficients of an estimated model: a set is
   started from its first line, fed one restriction a line, then tested
   (and, for a linear model, estimated under the restrictions).

   A restriction line is a linear equation in the coefficients, written
   b[name], b[i] or bi (i counting from 1), each optionally multiplied by
   a number: "b[x1] + b[x2] = 0", "2*b2 - b[3] = 1". */
#ifndef SIKVO_RESTRICT_H
#define SIKVO_RESTRICT_H
#include "sikvo/api.h"

#include "sikvo/cmd.h"
#include "sikvo/model.h"

SIKVO_API_BEGIN

typedef struct sikvo_restriction_ sikvo_restriction;

/* A set on model pmod (borrowed: it must outlive the set) holding the
   restriction of line, or NULL with the error set. OPT_Q: print only the
   test, not the restricted estimates. A line that is only "restrict"
   starts an empty set. */
sikvo_restriction *eqn_restriction_set_start(const char *line, MODEL *pmod,
                                             const dataset_record *dset, sikvo_opt opt);
/* Restrictions across the equations of a system and on a VECM's
   cointegration space. */
sikvo_restriction *cross_restriction_set_start(const char *line, equation_system *sys);
sikvo_restriction *var_restriction_set_start(const char *line, VAR_model *vecm);
/* Adds the restriction of line to the set. */
int restriction_set_parse_line(sikvo_restriction *set, const char *line, const dataset_record *dset);
/* The number of restrictions in the set. */
int restriction_set_count(const sikvo_restriction *set);
/* Bootstrap replications for the next finalize (0 for none). */
int sikvo_restriction_set_boot_params(int B, sikvo_opt opt);
/* The VECM estimated under the set's restrictions (a new record),
   after printing the likelihood-ratio test and, unless OPT_Q, the VECM.
   Restrictions on a VECM are written b[j,i] (element i of cointegrating
   vector j) and a[j,i] (loading of error-correction term j in equation
   i), or b[i] and a[i] at rank 1. */
VAR_model *sikvo_restricted_vecm(sikvo_restriction *set, const dataset_record *dset, sikvo_opt opt,
                                 PRN *prn, int *err);
/* Tests the restrictions and prints the test (OPT_I: silently). For a
   least-squares model the restricted estimates are printed too, and with
   OPT_F they go into *rmod (when not NULL) as a new model. The test
   statistic and p-value go to *stat and *pval when not NULL. */
int sikvo_restriction_finalize_full(sikvo_restriction *set, dataset_record *dset, sikvo_opt opt,
                                    PRN *prn, MODEL *rmod, double *stat, double *pval);
int sikvo_restriction_finalize(sikvo_restriction *set, dataset_record *dset, sikvo_opt opt, PRN *prn);
void destroy_restriction_set(sikvo_restriction *set);

SIKVO_API_END
#endif
