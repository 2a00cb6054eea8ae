// The commands that make series from listed series (logs, square, lags,
// diff, ldiff, sdiff, dummify, orthdev, stdize) and the small dataset
// commands discrete, setmiss, varlist, info and sleep.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <glib.h>

#include "data_internal.h"
#include "sikvo/base.h"
#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/exec.h"
#include "sikvo/genr.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// Carries out the commands that derive new series from listed ones, along with a few small dataset
// commands, and registers their handlers and options during static initialisation. Making series
// goes through do_transform, which checks the list, works on a copy of it, passes that to
// generate_from_list and lets added_series_guard take back what was added if the step fails. The
// other handlers check their input first and only then change data, print or wait. Lists are int
// arrays with the count in element 0 and series numbers from element 1 on, and list_ptr releases
// them with free.
struct list_free {
    void operator()(int *l) const { free(l); }
};
using list_ptr = std::unique_ptr<int, list_free>;

// Goes by the command index, so a handler shared by several commands names the right one in its
// messages.
const char *word_of(const exec_state *s)
{
    return sikvo_command_word(s->cmd->ci);
}

int need_data(const dataset_record *dset)
{
    // The tests run left to right, so Z and v are read only when dset is not null. After a 0 the
    // callers use both without testing again.
    if (dset == nullptr || dset->Z == nullptr || dset->v == 0) {
        sikvo_errmsg_set("No dataset is in place");
        return ERR_NO_DATA;
    }
    return 0;
}

// The command's series: at least one, none of them the constant.
int checked_series_list(const exec_state *s, const dataset_record *dset)
{
    int err = need_data(dset);
    if (err) return err;
    const int *list = s->cmd->list;
    // Element 0 is the count, so a list that exists but names no series is refused like a null
    // one.
    if (list == nullptr || list[0] == 0) {
        sikvo_errmsg_sprintf("%s: a list of series is needed", word_of(s));
        return ERR_ARG_COUNT;
    }
    for (int k = 1; k <= list[0]; k++) {
        if (list[k] == 0) {
            sikvo_errmsg_sprintf("%s: the constant cannot be used here", word_of(s));
            return ERR_INVALID_ARG;
        }
        // Valid numbers run from 1 to v - 1: with v = 5, series 4 passes and 5 is refused. Later
        // steps index Z and varname with these numbers, so this has to come before them.
        if (list[k] < 0 || list[k] >= dset->v) {
            sikvo_errmsg_sprintf("%s: invalid series number %d", word_of(s), list[k]);
            return ERR_UNKNOWN_SERIES;
        }
    }
    return 0;
}

// Drops the series a failed command added, so that the dataset is as it was.
struct added_series_guard {
    dataset_record *dset;
    int v0;
    bool keep = false;
    ~added_series_guard()
    {
        // Relies on new series being appended at the end: with v0 = 5 and v = 8 the last three are
        // dropped. Setting keep is what makes the additions stay, so an early return needs no
        // clean-up of its own.
        if (!keep && dset->v > v0) dataset_drop_last_variables(dset, dset->v - v0);
    }
};

// The lag order of "lags K ; list", a year's worth when none is given.
int lag_order(const exec_state *s, const dataset_record *dset, int *order)
{
    const char *p = s->cmd->param;
    if (p == nullptr || *p == '\0') {
        *order = default_lag_order(dset);
        return 0;
    }
    int err = 0;
    // A plain integer is converted directly; other text is evaluated as a scalar expression, so
    // the name of a scalar works too.
    double x = integer_string(p) ? atof(p) : generate_scalar(p, const_cast<dataset_record *>(dset), &err);
    // The order must be whole and leave at least one observation to lag from: with n = 40, 1 to 39
    // pass, while 0, 2.5 and 40 are refused. The range test also keeps the cast to int below
    // within bounds.
    if (err || !std::isfinite(x) || x != std::floor(x) || x < 1 || x >= dset->n) {
        sikvo_errmsg_sprintf("lags: invalid lag order '%s' (1 to %d)", p, dset->n - 1);
        return ERR_INVALID_ARG;
    }
    *order = (int) x;
    return 0;
}

// Picks the generator by command index. Generators given plist itself can put another list in its
// place, while those given *plist can only change the array it points to; do_transform deals with
// both cases.
int generate_from_list(exec_state *s, dataset_record *dset, int **plist)
{
    sikvo_opt opt = s->cmd->opt;
    switch (s->cmd->ci) {
    case LOGS:
        return list_loggenr(*plist, dset);
    case SQUARE:
        // Only the option bits a generator understands are passed on, here and in the cases below.
        return list_xpxgenr(plist, dset, opt & OPT_O);
    case DIFF: case LDIFF: case SDIFF:
        return list_diffgenr(*plist, s->cmd->ci, dset);
    case LAGS: {
        int order = 0;
        int err = lag_order(s, dset, &order);
        return err ? err : list_laggenr(plist, 1, order, nullptr, dset, 0, 0);
    }
    case DUMMIFY: {
        // Contradictory options are refused before a series is made, so nothing has to be undone.
        int err = incompatible_options(opt, OPT_F | OPT_L);
        return err ? err : list_dumgenr(plist, dset, opt & (OPT_F | OPT_L));
    }
    case ORTHDEV:
        return list_orthdev(*plist, dset);
    case STDIZE: {
        int err = incompatible_options(opt, OPT_N | OPT_C);
        return err ? err : list_stdgenr(*plist, dset, opt & (OPT_N | OPT_C));
    }
    default:
        return sikvo_not_implemented(word_of(s));
    }
}

// Logs of series that are not positive throughout are not made; say so.
void note_skipped_logs(const int *asked, const dataset_record *dset, PRN *prn)
{
    // Runs over the list as the user gave it. A series whose values are all missing is warned
    // about too, since sikvo_ispositive needs at least one valid value.
    for (int k = 1; k <= asked[0]; k++) {
        if (!sikvo_ispositive(0, dset->n - 1, dset->Z[asked[k]])) {
            pprintf(prn, "Warning: %s has values that are not positive; its log was not made\n",
                    dset->varname[asked[k]]);
        }
    }
}

// logs, square, lags, diff, ldiff, sdiff, dummify, orthdev, stdize.
int do_transform(exec_state *s, dataset_record *dset)
{
    int err = checked_series_list(s, dset);
    if (err) return err;
    // The generators may alter or replace their list, so they get a copy; the command's own list
    // stays whole for the comparison and the warnings after logs.
    int *list = sikvo_list_copy(s->cmd->list);
    if (list == nullptr) return ERR_NO_MEMORY;
    list_ptr hold(list);
    // Has to be set up before the generator runs, since it takes the present number of series as
    // the state to return to.
    added_series_guard guard{dset, dset->v};
    int *work = list;
    err = generate_from_list(s, dset, &work);
    // When the generator has put another list in place, the old pointer is given up without being
    // freed here and the new one is owned instead. This comes before the error test so that the
    // new list is freed on failure too.
    if (work != list) {
        hold.release();
        hold.reset(work);
    }
    if (err) {
        // A more exact message set further down is kept; the general one only fills the gap.
        if (!sikvo_errmsg_is_set()) sikvo_errmsg_sprintf("%s: the series could not be made", word_of(s));
        return err;
    }
    guard.keep = true;
    // A count below that of the command's list means some logs were left out: with 3 series asked
    // for and 2 in work, the listed series are tested again to find which to name.
    if (s->cmd->ci == LOGS && work[0] < s->cmd->list[0]) note_skipped_logs(s->cmd->list, dset, s->prn);
    mark_modified(dset);
    if (sikvo_messages_on() && !sikvo_looping()) maybe_list_series(dset, s->prn);
    return 0;
}

// "discrete list": the series are marked as discrete (all of them or none:
// each must have integer values); with --reverse as continuous.
int do_discrete(exec_state *s, dataset_record *dset)
{
    int err = checked_series_list(s, dset);
    if (err) return err;
    const int *list = s->cmd->list;
    bool reverse = (s->cmd->opt & OPT_R) != 0;
    // All series are tested before the first one is marked, so a refusal leaves no list half done.
    // With --reverse the loop ends at once, as being continuous asks nothing of the values.
    for (int k = 1; !reverse && k <= list[0]; k++) {
        int v = list[k];
        if (!series_is_integer_valued(dset, v) && !is_string_valued(dset, v)) {
            sikvo_errmsg_sprintf("%s: a discrete series must have integer values", dset->varname[v]);
            return ERR_INVALID_ARG;
        }
    }
    for (int k = 1; k <= list[0]; k++) series_set_discrete(dset, list[k], reverse ? 0 : 1);
    mark_modified(dset);
    return 0;
}

// The value of "setmiss value [list]" and "sleep seconds": a number or a
// scalar's name.
int scalar_argument(const char *word, double *x)
{
    // Numbers are tried before names, and x is meaningful only when 0 is returned.
    int err = 0;
    if (check_atof(word) == 0) {
        *x = sikvo_double_from_string(word, &err);
    } else if (sikvo_is_scalar(word)) {
        *x = sikvo_scalar_get_value(word, &err);
    } else {
        err = ERR_INVALID_ARG;
    }
    return err;
}

int do_setmiss(exec_state *s, dataset_record *dset)
{
    int err = need_data(dset);
    if (err) return err;
    int nw = 0;
    char **words = sikvo_string_split(s->cmd->param ? s->cmd->param : "", &nw, nullptr);
    double value = NAN;
    // The order matters: with no words there is no words[0] to read, and value is looked at only
    // after it has been filled in.
    if (nw == 0 || scalar_argument(words[0], &value) != 0 || !std::isfinite(value)) {
        sikvo_errmsg_sprintf("setmiss: invalid value '%s' (a number is needed)", nw > 0 ? words[0] : "");
        strings_array_free(words, nw);
        return ERR_INVALID_ARG;
    }
    std::string rest;
    // Joins the words after the value again with single spaces: "-999 x y" gives the value -999
    // and the list text "x y".
    for (int k = 1; k < nw; k++) rest += std::string(k > 1 ? " " : "") + words[k];
    strings_array_free(words, nw);
    // Without a list the pointer stays null, which dataset_set_missing_code takes as every series
    // but the constant.
    list_ptr list(rest.empty() ? nullptr : generate_list(rest.c_str(), dset, SETMISS, &err));
    if (!rest.empty() && (err || list == nullptr)) {
        if (!sikvo_errmsg_is_set()) sikvo_errmsg_sprintf("setmiss: invalid list '%s'", rest.c_str());
        return err ? err : ERR_UNKNOWN_SERIES;
    }
    for (int k = 1; list && k <= list.get()[0]; k++) {
        if (list.get()[k] <= 0 || list.get()[k] >= dset->v) {
            sikvo_errmsg_set("setmiss: the list must hold series other than the constant");
            return ERR_INVALID_ARG;
        }
    }
    int count = dataset_set_missing_code(dset, list.get(), value);
    // The dataset is marked as modified only when a value was really replaced.
    if (count == 0) {
        pputs(s->prn, "Didn't find any matching observations\n");
    } else {
        pprintf(s->prn, "Set %d values to \"missing\"\n", count);
        mark_modified(dset);
    }
    return 0;
}

int do_varlist(exec_state *s, dataset_record *dset)
{
    if (s->cmd->param != nullptr && *s->cmd->param != '\0') {
        sikvo_errmsg_sprintf("varlist: unexpected word '%s'", s->cmd->param);
        return ERR_PARSE;
    }
    int err = need_data(dset);
    if (!err) list_series(dset, 0, s->prn);
    return err;
}

int do_info(exec_state *s, dataset_record *dset)
{
    int err = need_data(dset);
    if (err) return err;
    if (dset->descrip != nullptr && *dset->descrip != '\0') {
        pputs(s->prn, dset->descrip);
        // The last character can be read because the text was found not to be empty; a newline is
        // added only where it lacks one.
        if (dset->descrip[strlen(dset->descrip) - 1] != '\n') pputc(s->prn, '\n');
    } else {
        pputs(s->prn, "No data information is available.\n");
    }
    return 0;
}

// "sleep seconds": waits in short steps, letting a program that shows
// windows keep them alive, so that a stop request ends it.
int do_sleep(exec_state *s, dataset_record *)
{
    const char *p = s->cmd->param;
    double secs = NAN;
    // A space means more than one word, so "sleep 1 2" is refused as a whole.
    if (p == nullptr || strchr(p, ' ') != nullptr || scalar_argument(p, &secs) != 0
        || !std::isfinite(secs) || secs < 0) {
        sikvo_errmsg_sprintf("sleep: invalid number of seconds '%s'", p ? p : "");
        return ERR_INVALID_ARG;
    }
    // Times are in microseconds, so a step is a tenth of a second, and a stop request is noticed
    // after about that long. For 0.25 seconds the sleeps are 100000, 100000 and 50000, after which
    // left is negative and the loop ends.
    const gint64 step = 100000;
    gint64 left = (gint64) std::llround(secs * 1e6);
    while (left > 0) {
        if (get_user_stop()) {
            // The request is cleared once it is acted on, so that it does not also stop what runs
            // next.
            set_user_stop(0);
            sikvo_errmsg_set("Stopped by the user");
            return ERR_WARNING_ONLY;
        }
        g_usleep((gulong) std::min(step, left));
        left -= step;
        show_activity();
    }
    return 0;
}

const sikvo_option_word square_opts[] = {{OPT_O, "cross", OPTV_NONE}};
const sikvo_option_word dummify_opts[] = {
    {OPT_F, "drop-first", OPTV_NONE}, {OPT_L, "drop-last", OPTV_NONE},
};
const sikvo_option_word stdize_opts[] = {
    {OPT_N, "no-df-corr", OPTV_NONE}, {OPT_C, "center-only", OPTV_NONE},
};
const sikvo_option_word discrete_opts[] = {{OPT_R, "reverse", OPTV_NONE}};

struct transform_command {
    int ci;
    sikvo_cmd_handler fn;
    const sikvo_option_word *opts;
    int nopts;
};

// Gives two initialisers, the array and its length, for the last two fields of a table row. The
// argument must be a real array, as sizeof on a pointer would give a wrong count.
#define OPTS(t) t, (int) (sizeof t / sizeof t[0])

// A command added here for do_transform also needs its case in generate_from_list, or it ends in
// the "not implemented" branch.
const transform_command commands[] = {
    {LOGS, do_transform, nullptr, 0},     {SQUARE, do_transform, OPTS(square_opts)},
    {LAGS, do_transform, nullptr, 0},     {DIFF, do_transform, nullptr, 0},
    {LDIFF, do_transform, nullptr, 0},    {SDIFF, do_transform, nullptr, 0},
    {DUMMIFY, do_transform, OPTS(dummify_opts)}, {ORTHDEV, do_transform, nullptr, 0},
    {STDIZE, do_transform, OPTS(stdize_opts)},   {DISCRETE, do_discrete, OPTS(discrete_opts)},
    {SETMISS, do_setmiss, nullptr, 0},    {VARLIST, do_varlist, nullptr, 0},
    {INFO, do_info, nullptr, 0},          {SLEEP, do_sleep, nullptr, 0},
};

// The constructor of the one instance does the registering before main is entered. It has to stay
// below the table, since objects in one source file are initialised in order of definition.
struct registrar {
    registrar()
    {
        for (const transform_command &c : commands) {
            sikvo_register_command(c.ci, c.fn);
            if (c.nopts > 0) sikvo_register_options(c.ci, c.opts, c.nopts);
        }
    }
} registrar_instance;

} // namespace

// Replaces exact matches of value by NAN over all n observations, not just the current sample, and
// returns how many were replaced. A series listed twice is counted once, because NAN no longer
// equals value on the second pass. Marking the dataset as modified is left to the caller.
int dataset_set_missing_code(dataset_record *dset, const int *list, double value)
{
    if (dset == nullptr || dset->Z == nullptr) return 0;
    int count = 0;
    int nv = list ? list[0] : dset->v - 1;
    for (int k = 1; k <= nv; k++) {
        int v = list ? list[k] : k;
        // Numbers outside 1 to v - 1 are passed over, so the constant is not touched even when a
        // list names it.
        if (v <= 0 || v >= dset->v) continue;
        for (int t = 0; t < dset->n; t++) {
            if (dset->Z[v][t] == value) {
                dset->Z[v][t] = NAN;
                count++;
            }
        }
    }
    return count;
}
