// The commands of the statistics area: their long options and the
// handlers that run a parsed command record.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/describe.h"
#include "sikvo/estimators.h"
#include "sikvo/stats.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"
#include "sikvo/genr.h"
#include "stats_internal.h"

using namespace stats_detail;

namespace {

// Connects command codes to the statistics routines. During static initialisation a registrar
// walks one table and registers each handler, together with its option words where it has some.
// When a command runs, its handler takes the series list, lag order and option values from the
// parsed record, calls the core routine and returns its error code, with 0 for success. Shared
// helpers supply the default list, pick a single series, and run the make, show and free sequence
// for routines that build a record. Lists obtained from command_list are owned by a smart pointer
// that releases them with free.
struct ListFree { void operator()(int *p) const noexcept { free(p); } };
using list_ptr = std::unique_ptr<int, ListFree>;

// The command's list, or every series of the dataset when it has none.
list_ptr command_list(const sikvo_cmd *cmd, const dataset_record *dset)
{
    // Element 0 of a list holds the count and the series numbers follow. The command's own list is
    // copied so that the caller owns the result in either case and can free it without touching
    // the command.
    if (cmd->list != nullptr && cmd->list[0] > 0) return list_ptr(sikvo_list_copy(cmd->list));
    // The default list starts at series 1, so a dataset with fewer than two series has nothing to
    // offer. With v = 4 the list holds 1, 2 and 3.
    if (dset == nullptr || dset->v < 2) return nullptr;
    return list_ptr(sikvo_consecutive_list_new(1, dset->v - 1));
}

// The first series of the command's list, or a negative error.
int command_series(const sikvo_cmd *cmd, const dataset_record *dset, int *err)
{
    // On failure the result is -1 and *err is set; on success *err is 0. Callers may therefore
    // test either one, but must do so before using the series number.
    if (cmd->list == nullptr || cmd->list[0] < 1) {
        sikvo_errmsg_sprintf("%s: a series is needed", sikvo_command_word(cmd->ci));
        *err = ERR_ARG_COUNT;
        return -1;
    }
    *err = check_series(cmd->list[1], dset);
    return *err ? -1 : cmd->list[1];
}

// Runs a command whose core call builds a record from the command's
// list: make it, show it, free it.
template <class Make, class Show, class Destroy>
int run_record(exec_state *s, dataset_record *dset, int minlen, Make make, Show show, Destroy destroy)
{
    list_ptr list = command_list(s->cmd, dset);
    // Without a list make is never called, and the return value comes from check_list.
    if (!list) return check_list(nullptr, dset, minlen);
    int err = 0;
    auto *rec = make(list.get(), &err);
    // A null record with no error code still has to count as a failure, so it becomes E_GENERIC.
    if (rec == nullptr) return err ? err : E_GENERIC;
    err = show(rec);
    // The record is freed even when show fails, and the error from show is still returned.
    destroy(rec);
    return err;
}

// A test that prints its own report from the command's list.
int run_list_test(exec_state *s, dataset_record *dset,
                  int (*test)(const int *, const dataset_record *, sikvo_opt, PRN *))
{
    // The test only borrows the list, which is freed when this function returns.
    list_ptr list = command_list(s->cmd, dset);
    return list ? test(list.get(), dset, s->cmd->opt, s->prn) : check_list(nullptr, dset, 1);
}

int do_summary(exec_state *s, dataset_record *dset)
{
    sikvo_opt opt = s->cmd->opt;
    // The grouped summary prints its own report and leaves no record to show, so it has to branch
    // off before run_record.
    if (opt & OPT_B) return run_list_test(s, dset, summary_statistics_by);
    return run_record(s, dset, 1,
        [&](const int *list, int *err) { return get_summary(list, dset, opt, s->prn, err); },
        [&](Summary *sm) { print_summary(sm, dset, s->prn); return 0; }, free_summary);
}

int do_corr(exec_state *s, dataset_record *dset)
{
    sikvo_opt opt = s->cmd->opt;
    // Kendall is checked first and wins when both rank options are given. Without either, a
    // correlation matrix is built, printed and freed.
    if (opt & OPT_K) return run_list_test(s, dset, kendall_tau);
    if (opt & OPT_S) return run_list_test(s, dset, spearman_rho);
    return run_record(s, dset, 1,
        [&](const int *list, int *err) { return corrlist(CORR, list, dset, opt, err); },
        [&](VMatrix *c) { print_corrmat(c, dset, s->prn); return 0; }, free_vmatrix);
}

int do_pca(exec_state *s, dataset_record *dset)
{
    sikvo_opt opt = s->cmd->opt;
    return run_record(s, dset, 2,
        [&](const int *list, int *err) { return corrlist(PCA, list, dset, opt, err); },
        [&](VMatrix *c) {
            // The first call produces the report. A second call on the same matrix follows only if
            // the first succeeded and OPT_A or OPT_O was given; it passes those bits with OPT_D
            // added and no printer. The matrix must therefore outlive both calls, and run_record
            // frees it afterwards.
            int err = call_pca_plugin(c, dset, 0, s->prn);
            if (!err && (opt & (OPT_A | OPT_O))) {
                err = call_pca_plugin(c, dset, OPT_D | (opt & (OPT_A | OPT_O)), nullptr);
            }
            return err;
        }, free_vmatrix);
}

int do_mahal(exec_state *s, dataset_record *dset)
{
    sikvo_opt opt = s->cmd->opt;
    return run_record(s, dset, 1,
        [&](const int *list, int *err) { return get_mahal_distances(list, dset, opt, s->prn, err); },
        [&](MahalDist *d) {
            // The printer already went to the call that computed the distances, so all that is
            // left here is saving them on request.
            return (opt & OPT_S) ? save_mahal_distances(d, dset) : 0;
        }, free_mahal_dist);
}

// This handler and the next three check nothing themselves. A command without a list is run on
// every series from 1 up, and judging whether the number of series suits the test is left to the
// routine called.
int do_difftest(exec_state *s, dataset_record *dset)
{
    return run_list_test(s, dset, diff_test);
}

int do_meantest(exec_state *s, dataset_record *dset)
{
    return run_list_test(s, dset, means_test);
}

int do_vartest(exec_state *s, dataset_record *dset)
{
    return run_list_test(s, dset, vars_test);
}

int do_anova(exec_state *s, dataset_record *dset)
{
    return run_list_test(s, dset, anova);
}

// Reaches the same routine as the corr command does with its spearman option.
int do_spearman(exec_state *s, dataset_record *dset)
{
    return run_list_test(s, dset, spearman_rho);
}

int do_runs(exec_state *s, dataset_record *dset)
{
    int err = 0;
    int v = command_series(s->cmd, dset, &err);
    return err ? err : runs_test(v, dset, s->cmd->opt, s->prn);
}

int do_normtest(exec_state *s, dataset_record *dset)
{
    int err = 0;
    int v = command_series(s->cmd, dset, &err);
    return err ? err : sikvo_normality_test(v, dset, s->cmd->opt, s->prn);
}

// A number attached to an option, NaN when the option is not given.
double option_number(int ci, sikvo_opt opts, sikvo_opt opt, int *err)
{
    // An absent option leaves *err untouched, so a caller can chain several reads on one error
    // variable.
    if (!(opts & opt)) return NADBL;
    return get_optval_double(ci, opt, err);
}

int do_freq(exec_state *s, dataset_record *dset)
{
    int err = 0;
    int v = command_series(s->cmd, dset, &err);
    if (err) return err;
    sikvo_opt opt = s->cmd->opt;
    double fmin = option_number(FREQ, opt, OPT_M, &err);
    // Each read is skipped once an earlier one has failed, which keeps the first error from being
    // overwritten. Options not given reach get_freq as a missing value, or as 0 for the number of
    // bins.
    double fwid = err ? NADBL : option_number(FREQ, opt, OPT_W, &err);
    int nbins = (!err && (opt & OPT_N)) ? get_optval_int(FREQ, OPT_N, &err) : 0;
    if (err) return err;
    FreqDist *fd = get_freq(v, dset, fmin, fwid, nbins, 1, opt, &err);
    if (fd == nullptr) return err;
    if (!(opt & OPT_Q)) print_freq(fd, v, dset, s->prn);
    if ((opt & OPT_P) && !sikvo_no_plots()) {
        // The normal curve takes precedence when both curves are requested, and 0 stands for
        // neither.
        int dist = (opt & OPT_Z) ? D_NORMAL : (opt & OPT_O) ? D_GAMMA : 0;
        err = plot_freq(fd, dist, OPT_NONE);
    }
    // Reached after a failed plot as well, so the distribution is freed on that path too.
    free_freq(fd);
    return err;
}

// The lag order of a unit-root command; -1 asks for the automatic one.
int ur_order(const sikvo_cmd *cmd)
{
    // An order of 0 in the record is treated as not set, and the text parameter is consulted next.
    // An explicit lag order of zero can still come through there: a parameter of "0" returns 0,
    // not -1.
    if (cmd->order != 0) return cmd->order;
    if (cmd->param != nullptr && integer_string(cmd->param)) return atoi(cmd->param);
    return -1;
}

int do_adf(exec_state *s, dataset_record *dset)
{
    // The -1 for automatic choice is passed on unchanged here and in the KPSS handler.
    return adf_test(ur_order(s->cmd), s->cmd->list, dset, s->cmd->opt, s->prn);
}

int do_kpss(exec_state *s, dataset_record *dset)
{
    return kpss_test(ur_order(s->cmd), s->cmd->list, dset, s->cmd->opt, s->prn);
}

int do_coint(exec_state *s, dataset_record *dset)
{
    // The automatic value is not passed on here: -1 becomes 0, so an omitted order means no lags.
    return engle_granger_test(std::max(0, ur_order(s->cmd)), s->cmd->list, dset, s->cmd->opt, s->prn);
}

int do_bds(exec_state *s, dataset_record *dset)
{
    // The first argument is read in the same way as a lag order, so it is -1 when the command
    // gives no number.
    return bds_test_driver(ur_order(s->cmd), s->cmd->list, dset, s->cmd->opt, s->prn);
}

int do_levinlin(exec_state *s, dataset_record *dset)
{
    int err = 0;
    int v = command_series(s->cmd, dset, &err);
    if (err) return err;
    int order = std::max(0, ur_order(s->cmd));
    // The orders are passed in list form, a count followed by the values, so an order of 2 becomes
    // {1, 2}.
    int plist[2] = {1, order};
    return levin_lin_test(v, plist, dset, s->cmd->opt, s->prn);
}

int do_xtab(exec_state *s, dataset_record *dset)
{
    const int *list = s->cmd->list;
    // Only a list of exactly two series is handled here, as a table that is built, printed and
    // freed. Everything else, including a null list, goes to crosstab with the printer.
    if (list == nullptr || list[0] != 2) return crosstab(list, dset, s->cmd->opt, s->prn);
    int err = 0;
    Xtab *tab = single_crosstab(list, dset, s->cmd->opt, s->prn, &err);
    if (tab == nullptr) return err;
    print_xtab(tab, dset, s->cmd->opt, s->prn);
    free_xtab(tab);
    return 0;
}

int do_corrgm(exec_state *s, dataset_record *dset)
{
    int err = 0;
    int v = command_series(s->cmd, dset, &err);
    int order = std::max(0, ur_order(s->cmd));
    // After a failed series lookup v is -1, so each later step depends on err still being 0.
    if (!err) err = corrgram(v, order, 0, dset, s->cmd->opt, s->prn);
    if (!err && (s->cmd->opt & OPT_P) && !sikvo_no_plots()) {
        Corrgram *c = nullptr;
        // The first call returns nothing but an error code, so the values have to be computed
        // again for the plot.
        err = corrgram_values(v, order, dset, s->cmd->opt, &c);
        if (!err) err = plot_corrgm(c);
        // Runs whether or not the plot succeeded. The pointer starts as null in case nothing was
        // produced.
        free_corrgram(c);
    }
    return err;
}

int do_pergm(exec_state *s, dataset_record *dset)
{
    int err = 0;
    int v = command_series(s->cmd, dset, &err);
    sikvo_opt opt = s->cmd->opt;
    // Only the local copy loses the plot bit when plotting is off; the command record keeps its
    // options.
    if (sikvo_no_plots()) opt &= ~OPT_P;
    return err ? err : periodogram(v, std::max(0, ur_order(s->cmd)), dset, opt, s->prn);
}

// Distribution word of the pvalue command and its parameter count.
int pvalue_dist(const std::string &w, int *nparm)
{
    struct Word { const char *names; int code, nparm; } words[] = {
        {"z n N normal", D_NORMAL, 0}, {"t", D_STUDENT, 1}, {"X x c chi2 chisq", D_CHISQ, 1},
        {"F f", D_SNEDECOR, 2}, {"B b binomial", D_BINOMIAL, 2}, {"P p poisson", D_POISSON, 1},
        {"W w weibull", D_WEIBULL, 2}, {"G g gamma", D_GAMMA, 2}, {"u U uniform", D_UNIFORM, 2},
    };
    for (const auto &wd : words) {
        // Padding both sides with spaces makes only whole words match: "chi" is not found inside
        // "chi2". Case matters where only one form is listed, as with "t".
        std::string names = std::string(" ") + wd.names + " ";
        if (names.find(" " + w + " ") != std::string::npos) {
            *nparm = wd.nparm;
            return wd.code;
        }
    }
    // Zero means an unknown word, and *nparm is then left as it was.
    return 0;
}

double pvalue_arg(const std::string &w, dataset_record *dset, int *err)
{
    // Plain numbers are tried first. The numeric locale is switched only around the conversion and
    // restored before returning.
    if (check_atof(w.c_str()) == 0) {
        sikvo_push_c_numeric_locale();
        double x = dot_atof(w.c_str());
        sikvo_pop_c_numeric_locale();
        return x;
    }
    // Not being a number is no error yet, so whatever the check recorded is cleared before the
    // word is evaluated as a scalar expression.
    sikvo_error_clear();
    double x = generate_scalar(w.c_str(), dset, err);
    return *err ? NADBL : x;
}

int do_pvalue(exec_state *s, dataset_record *dset)
{
    const char *text = s->cmd->param ? s->cmd->param : s->cmd->vstart;
    int n = 0;
    // Commas and spaces both separate, so "t 10 2.1" and "t,10,2.1" give the same words. They are
    // copied into strings at once so that the C array can be freed before any early return.
    char **w = sikvo_string_split(text ? text : "", &n, " ,");
    std::vector<std::string> words(w, w + n);
    strings_array_free(w, n);
    int nparm = 0;
    int dist = words.empty() ? 0 : pvalue_dist(words[0], &nparm);
    // The count must be exact: the distribution word, its parameters and one value. F, with two
    // parameters, therefore needs four words.
    if (dist == 0 || (int) words.size() != nparm + 2) {
        sikvo_errmsg_set("pvalue: give a distribution (z, t, X, F, B, P, W, G, u), its "
                         "parameters and a value");
        return ERR_PARSE;
    }
    double vals[3] = {0, 0, 0};
    for (int i = 0; i <= nparm; i++) {
        int err = 0;
        // Parameters fill the front of the array while the value always goes to slot 2. For "t 10
        // 2.1", vals becomes {10, 0, 2.1}; for a distribution without parameters only slot 2 is
        // set.
        vals[i == nparm ? 2 : i] = pvalue_arg(words[(size_t) i + 1], dset, &err);
        if (err) return err;
    }
    double pv = sikvo_get_pvalue(dist, vals, vals[2]);
    // NaN is how an argument outside the domain shows up, so it is turned into an error before
    // anything is printed.
    if (std::isnan(pv)) {
        sikvo_errmsg_set("pvalue: the value or a parameter is outside the distribution's domain");
        return ERR_INVALID_ARG;
    }
    return print_pvalue(dist, vals, vals[2], pv, s->prn);
}

// Option bits have meaning only together with their command. OPT_S is "simple" here, "spearman"
// for corr, "save" for mahal and "sdcrit" for bds, so a handler must not pass its bits to another
// command's routine unchecked.
const sikvo_option_word summary_opts[] = {
    {OPT_S, "simple", OPTV_NONE}, {OPT_B, "by", OPTV_REQUIRED},
};
const sikvo_option_word corr_opts[] = {
    {OPT_K, "kendall", OPTV_NONE}, {OPT_S, "spearman", OPTV_NONE}, {OPT_V, "verbose", OPTV_NONE},
};
// do_pca looks at both save bits to decide on its second call; the covariance bit travels to
// corrlist with the rest.
const sikvo_option_word pca_opts[] = {
    {OPT_C, "covariance", OPTV_NONE}, {OPT_A, "save-all", OPTV_NONE}, {OPT_O, "save", OPTV_OPTIONAL},
};
const sikvo_option_word mahal_opts[] = {
    {OPT_S, "save", OPTV_NONE}, {OPT_V, "verbose", OPTV_NONE},
};

const sikvo_option_word difftest_opts[] = {
    {OPT_G, "sign", OPTV_NONE}, {OPT_R, "rank-sum", OPTV_NONE},
    {OPT_I, "signed-rank", OPTV_NONE}, {OPT_V, "verbose", OPTV_NONE},
};
const sikvo_option_word runs_opts[] = {
    {OPT_D, "difference", OPTV_NONE}, {OPT_E, "equal", OPTV_NONE},
};
const sikvo_option_word meantest_opts[] = {
    {OPT_O, "unequal-vars", OPTV_NONE},
};
const sikvo_option_word spearman_opts[] = {
    {OPT_V, "verbose", OPTV_NONE},
};

// These bits have to agree with the mask and the test table in sikvo_normality_test, which ignores
// any others.
const sikvo_option_word normtest_opts[] = {
    {OPT_A, "all", OPTV_NONE}, {OPT_D, "dhansen", OPTV_NONE}, {OPT_W, "swilk", OPTV_NONE},
    {OPT_L, "lillie", OPTV_NONE}, {OPT_J, "jbera", OPTV_NONE},
};
// The three numeric options are fetched in do_freq under the FREQ code and these same bits, so a
// changed bit must be changed in both places.
const sikvo_option_word freq_opts[] = {
    {OPT_M, "min", OPTV_REQUIRED}, {OPT_W, "binwidth", OPTV_REQUIRED},
    {OPT_N, "nbins", OPTV_REQUIRED}, {OPT_Z, "normal", OPTV_NONE}, {OPT_O, "gamma", OPTV_NONE},
    {OPT_P, "plot", OPTV_REQUIRED}, {OPT_Q, "quiet", OPTV_NONE},
};

const sikvo_option_word adf_opts[] = {
    {OPT_N, "nc", OPTV_NONE}, {OPT_C, "c", OPTV_NONE}, {OPT_T, "ct", OPTV_NONE},
    {OPT_R, "ctt", OPTV_NONE}, {OPT_D, "seasonals", OPTV_NONE}, {OPT_E, "test-down", OPTV_OPTIONAL},
    {OPT_F, "difference", OPTV_NONE}, {OPT_G, "gls", OPTV_NONE}, {OPT_U, "perron-qu", OPTV_NONE},
    {OPT_V, "verbose", OPTV_NONE},
};
const sikvo_option_word kpss_opts[] = {
    {OPT_T, "trend", OPTV_NONE}, {OPT_D, "seasonals", OPTV_NONE},
    {OPT_F, "difference", OPTV_NONE}, {OPT_V, "verbose", OPTV_NONE},
};
const sikvo_option_word coint_opts[] = {
    {OPT_N, "nc", OPTV_NONE}, {OPT_T, "ct", OPTV_NONE}, {OPT_R, "ctt", OPTV_NONE},
    {OPT_E, "test-down", OPTV_OPTIONAL}, {OPT_V, "verbose", OPTV_NONE},
};

const sikvo_option_word bds_opts[] = {
    {OPT_C, "corr1", OPTV_REQUIRED}, {OPT_S, "sdcrit", OPTV_REQUIRED}, {OPT_B, "boot", OPTV_REQUIRED},
};
const sikvo_option_word levinlin_opts[] = {
    {OPT_N, "nc", OPTV_NONE}, {OPT_T, "ct", OPTV_NONE}, {OPT_V, "verbose", OPTV_NONE},
};

const sikvo_option_word xtab_opts[] = {
    {OPT_R, "row", OPTV_NONE}, {OPT_C, "column", OPTV_NONE}, {OPT_Z, "zeros", OPTV_NONE},
};
const sikvo_option_word corrgm_opts[] = {
    {OPT_A, "acf-only", OPTV_NONE}, {OPT_B, "bartlett", OPTV_NONE}, {OPT_P, "plot", OPTV_REQUIRED},
};
// Here "bartlett" is OPT_O, whereas corrgm uses OPT_B for the same word.
const sikvo_option_word pergm_opts[] = {
    {OPT_O, "bartlett", OPTV_NONE}, {OPT_L, "log", OPTV_NONE},
    {OPT_R, "radians", OPTV_NONE}, {OPT_D, "degrees", OPTV_NONE}, {OPT_P, "plot", OPTV_REQUIRED},
};

int do_gini(exec_state *s, dataset_record *dset)
{
    const sikvo_cmd *c = s->cmd;
    // A series from the list comes first; otherwise the text parameter is looked up as a series
    // name. With neither, the index is -1 and the error message shows an empty name.
    int v = (c->list != nullptr && c->list[0] > 0) ? c->list[1]
            : (c->param != nullptr ? current_series_index(dset, c->param) : -1);
    if (v < 0) {
        sikvo_errmsg_sprintf("gini: unknown series %s", c->param ? c->param : "");
        return ERR_UNKNOWN_SERIES;
    }
    return gini(v, dset, c->opt, s->prn);
}

int do_fractint(exec_state *s, dataset_record *dset)
{
    int err = 0;
    int v = command_series(s->cmd, dset, &err);
    // The order comes straight from the record, without the text parameter or the automatic value
    // that ur_order would add.
    return v < 0 ? err : fractint(v, s->cmd->order, dset, s->cmd->opt, s->prn);
}

int do_xcorrgm(exec_state *s, dataset_record *dset)
{
    // The list is handed over as parsed, so an omitted list is not replaced by all series here.
    return xcorrgram(s->cmd->list, s->cmd->order, dset, s->cmd->opt, s->prn);
}

const sikvo_option_word fractint_opts[] = {
    {OPT_G, "gph", OPTV_NONE},
};

// Works only on a real array; applied to a pointer it would give a wrong count.
#define N_OPTS(a) ((int) (sizeof(a) / sizeof((a)[0])))

struct CommandEntry {
    int ci;
    sikvo_cmd_handler fn;
    const sikvo_option_word *opts;
    int nopts;
};

// Expands to two initialisers, filling opts and nopts together so that the count cannot drift from
// the table.
#define WITH_OPTS(a) a, N_OPTS(a)

// A new command needs a row here to be registered. Commands without options give nullptr and 0.
const CommandEntry commands[] = {
    {SUMMARY, do_summary, WITH_OPTS(summary_opts)},
    {CORR, do_corr, WITH_OPTS(corr_opts)},
    {PCA, do_pca, WITH_OPTS(pca_opts)},
    {MAHAL, do_mahal, WITH_OPTS(mahal_opts)},
    {PVALUE, do_pvalue, nullptr, 0},
    {DIFFTEST, do_difftest, WITH_OPTS(difftest_opts)},
    {RUNS, do_runs, WITH_OPTS(runs_opts)},
    {SPEARMAN, do_spearman, WITH_OPTS(spearman_opts)},
    {MEANTEST, do_meantest, WITH_OPTS(meantest_opts)},
    {VARTEST, do_vartest, nullptr, 0},
    {ANOVA, do_anova, nullptr, 0},
    {NORMTEST, do_normtest, WITH_OPTS(normtest_opts)},
    {FREQ, do_freq, WITH_OPTS(freq_opts)},
    {ADF, do_adf, WITH_OPTS(adf_opts)},
    {KPSS, do_kpss, WITH_OPTS(kpss_opts)},
    {COINT, do_coint, WITH_OPTS(coint_opts)},
    {BDS, do_bds, WITH_OPTS(bds_opts)},
    {LEVINLIN, do_levinlin, WITH_OPTS(levinlin_opts)},
    {XTAB, do_xtab, WITH_OPTS(xtab_opts)},
    {CORRGM, do_corrgm, WITH_OPTS(corrgm_opts)},
    {PERGM, do_pergm, WITH_OPTS(pergm_opts)},
    {GINI, do_gini, nullptr, 0},
    {FRACTINT, do_fractint, WITH_OPTS(fractint_opts)},
    {XCORRGM, do_xcorrgm, nullptr, 0},
};

// The single object below exists for its constructor, which runs before main in an ordinary
// program. It is defined after the table it reads, and rows with no options skip the second
// registration.
struct Registrar {
    Registrar()
    {
        for (const auto &c : commands) {
            sikvo_register_command(c.ci, c.fn);
            if (c.nopts > 0) sikvo_register_options(c.ci, c.opts, c.nopts);
        }
    }
} registrar;

} // namespace
