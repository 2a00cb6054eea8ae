// Nonparametric tests: sign, Wilcoxon rank-sum and signed-rank, runs,
// and the rank correlations of Kendall and Spearman.
#include "sikvo/describe.h"
#include "stats_internal.h"

int kendall_tau(const int *, const dataset_record *, sikvo_opt, PRN *) { return sikvo_not_implemented("kendall"); }
int spearman_rho(const int *, const dataset_record *, sikvo_opt, PRN *) { return sikvo_not_implemented("spearman"); }
