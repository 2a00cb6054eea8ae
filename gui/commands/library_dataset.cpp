// Library module: the main window's operations that add series
// or observations to the dataset or reorganise it (dummies, index and
// trend, transformations of series, removing extra observations, daily
// padding, transposing and sorting).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "menustate.h"
#include "sikvo.h"
#include "treeutils.h"

namespace {

// Carries out the main window's changes to the dataset: new dummies, index and trend, transformed
// series, dropped or padded observations, transposing and sorting. Adding series ends with the
// variable list rebuilt and the data marked as modified; for dummies, index and trend this passes
// through finish_series_change. Simple generators log libline verbatim, whereas the
// transformations parse it into libcmd, work on the list found there and log the parsed command.
// As both buffers are shared, no other command may be composed between composing a line and
// logging it. The small deleters release lists and strings on each return path.
struct list_free {
    void operator()(int *list) const noexcept { free(list); }
};
using list_ptr = std::unique_ptr<int, list_free>;

// Strings from GLib are released with g_free, whereas the lists here come from malloc or calloc
// and need free.
struct gfree {
    void operator()(gchar *s) const noexcept { g_free(s); }
};
using gtext = std::unique_ptr<gchar, gfree>;

// A missing action gives an empty name, which matches no test in the callbacks. They then take
// their last branch: periodic dummies, the index, or logs.
const char *action_name(GtkAction *action)
{
    return action != nullptr ? gtk_action_get_name(action) : "";
}

// After a change of the series: the line as composed goes to the log, the
// list is rebuilt and the data count as modified.
void finish_series_change(bool record)
{
    // record is false when the line was refused. The series exist all the same, so the list and
    // the modified mark are still brought up to date.
    if (record) {
        add_command_to_stack(libline, 0);
    }
    populate_varlist();
    mark_dataset_as_modified();
}

void run_generator(int err, bool record)
{
    if (err) {
        gui_errmsg(err);
    } else {
        finish_series_change(record);
    }
}

void add_periodic_dummies(void)
{
    const char *opts[] = {N_("All periodic dummies"), N_("Omit the first dummy"),
                          N_("Omit the last dummy")};
    // N_ only marks the strings for translation; _ looks them up here.
    const char *tr[] = {_(opts[0]), _(opts[1]), _(opts[2])};
    int center = 0;
    int resp = radio_dialog_with_check("sikvo", _("Add periodic dummies"), tr, 3, 1, 0, &center,
                                       _("Center the periodic dummies?"), nullptr);
    if (resp < 0) {
        return;
    }
    const char *word = center ? "genr cdummy" : "genr dummy";
    // ref is the number of the period left out, with 0 for none. For quarterly data, omitting the
    // last dummy with centering gives ref 4 and the line "genr cdummy:4".
    int pd = dataset->pd, ref = 0;
    int n = 0;
    if (resp == 1) {
        ref = 1;
        n = lib_command_sprintf("%s:%d", word, 1);
    } else if (resp == 2 && pd > 0) {
        ref = pd;
        n = lib_command_sprintf("%s:%d", word, pd);
    } else {
        ref = resp == 2 ? pd : 0;
        n = lib_command_strcpy(word);
    }
    // The line is composed before any series is made, so a refused line leaves the dataset as it
    // was. n is a length or 0 on success, hence the test for negative.
    if (n < 0) {
        return;
    }
    run_generator(gen_seasonal_dummies(dataset, ref, center), true);
}

void add_panel_dummies(sikvo_opt opt)
{
    // These dummies need panel data stored as stacked time series; for any other structure the
    // call does nothing.
    if (dataset->structure != STACKED_TIME_SERIES) {
        return;
    }
    if (lib_command_strcpy(opt == OPT_T ? "genr timedum" : "genr unitdum") < 0) {
        return;
    }
    run_generator(gen_panel_dummies(dataset, opt, nullptr), true);
}

// Indexed by the answer of the radio dialog, so its order must match dummify_choices and the vals
// array in choose_dummify_series.
const sikvo_opt dummify_bits[] = {OPT_NONE, OPT_F, OPT_L};

const char **dummify_choices(void)
{
    // Static so that the returned pointer stays valid. Each call fills the same array again, in
    // the current language.
    static const char *opts[3];
    opts[0] = _("Encode all values");
    opts[1] = _("Skip the lowest value");
    opts[2] = _("Skip the highest value");
    return opts;
}

// The series to encode and how, asked of the user; 0 when cancelled.
int choose_dummify_series(int v, sikvo_opt *opt)
{
    // The sign of v carries a request: positive means encode this series without a check, negative
    // means encode it only if it can be dummified, and 0 means ask. So -5 with an unsuitable
    // series 5 leads to the list below.
    if (v > 0 || (v < 0 && series_is_dummifiable(-v))) {
        v = abs(v);
        gtext label(g_strdup_printf(_("Encoding %s as dummies"), dataset->varname[v]));
        int resp = radio_dialog(_("sikvo: create dummy variables"), label.get(),
                                dummify_choices(), 3, 0, DUMMIFY, nullptr);
        if (resp < 0) {
            return 0;
        }
        *opt = dummify_bits[resp];
        return v;
    }
    // With dataset->v equal to 6, series 1 to 5 may be listed, and with the length in front that
    // makes 6 ints. calloc sets the length to 0 at the start.
    list_ptr list(dataset->v > 1 ? (int *) calloc(dataset->v, sizeof(int)) : nullptr);
    if (list != nullptr) {
        for (int i = 1; i < dataset->v; i++) {
            if (series_is_dummifiable(i)) {
                // Raises the length first and then stores at that position, so the first series
                // found lands in list[1].
                list.get()[++list.get()[0]] = i;
            }
        }
    }
    if (list == nullptr || list.get()[0] == 0) {
        infobox(_("No discrete series are available"));
        return 0;
    }
    static const int vals[] = {OPT_NONE, OPT_F, OPT_L};
    sikvo_opt chosen = OPT_NONE;
    // The dialog writes the flag through the address of chosen, so it is read only after the
    // selection returns.
    dialog_opts *dopts = dialog_opts_new(3, 0, &chosen, vals, dummify_choices());
    int ret = select_var_from_list_with_opt(list.get(), _("Variable to dummify"), dopts,
                                            DUMMIFY, nullptr);
    dialog_opts_free(dopts);
    *opt = chosen;
    return ret < 1 ? 0 : ret;
}

} // namespace

void add_discrete_dummies(int v)
{
    sikvo_opt opt = OPT_NONE;
    v = choose_dummify_series(v, &opt);
    if (v < 1) {
        return;
    }
    // On the heap, not an array on the stack, because list_dumgenr takes the address of the
    // pointer and can replace the list. What the pointer holds afterwards is freed.
    int *list = (int *) malloc(2 * sizeof(int));
    if (list == nullptr) {
        nomem();
        return;
    }
    list[0] = 1;
    list[1] = v;
    int err = list_dumgenr(&list, dataset, opt);
    free(list);
    if (err) {
        errbox(_("Error adding variables"));
        return;
    }
    // The dummies are already in the dataset by now. If the line is refused they stay, and the
    // window is refreshed without a log entry.
    if (lib_command_sprintf("dummify %s%s", dataset->varname[v], print_flags(opt, DUMMIFY)) < 0) {
        populate_varlist();
        mark_dataset_as_modified();
        return;
    }
    finish_series_change(true);
}

void add_dummies(GtkAction *action, gpointer)
{
    const char *s = action_name(action);
    if (strcmp(s, "UnitDums") == 0) {
        add_panel_dummies(OPT_NONE);
    } else if (strcmp(s, "TimeDums") == 0) {
        add_panel_dummies(OPT_T);
    } else if (strcmp(s, "dummify") == 0) {
        int n = vwin_selection_count(mdata, nullptr);
        // The minus sign offers the active series as a candidate only. With several or no series
        // selected, 0 brings up the choice list.
        add_discrete_dummies(n == 1 ? -mdata_active_var() : 0);
    } else {
        add_periodic_dummies();
    }
}

void add_index(GtkAction *action, gpointer)
{
    const char *s = action_name(action);
    int err = 0;
    const char *line = nullptr;
    if (strcmp(s, "AddUnit") == 0) {
        err = gen_unit(dataset, nullptr);
        line = "genr unit";
    } else if (strcmp(s, "AddTime") == 0) {
        err = gen_time(dataset, 1, nullptr);
        line = "genr time";
    } else {
        err = gen_time(dataset, 0, nullptr);
        line = "genr index";
    }
    // The generator has already run, so a refused line only turns off the logging. After an error
    // run_generator shows the message and ignores the flag.
    run_generator(err, lib_command_strcpy(line) >= 0);
}

// ---- observations ----

void do_remove_obs(GtkAction *, gpointer)
{
    if (complex_subsampled()) {
        errbox(_("The data set is currently sub-sampled.\n"));
        drop_obs_state(FALSE);
        return;
    }
    // If the original count was 100 and the data now have 112 observations, the last 12 are extra.
    // Zero or less means that nothing was added.
    int drop = dataset->n - get_original_n();
    if (drop <= 0) {
        errbox(_("There are no extra observations to drop"));
        drop_obs_state(FALSE);
        return;
    }
    gtext msg(g_strdup_printf(_("Really delete the last %d observations?"), drop));
    if (yes_no_dialog(_("sikvo: drop observations"), msg.get(), nullptr) != SIKVO_YES) {
        return;
    }
    int err = dataset_drop_observations(dataset, drop);
    if (err) {
        gui_errmsg(err);
    } else {
        mark_dataset_as_modified();
    }
    // Done after failure as well as success. Only a user who declines the deletion leaves the
    // state as it was.
    drop_obs_state(FALSE);
}

void do_pad_daily(void)
{
    int pd = dataset->pd;
    // The present frequency is both the starting value and the lower limit, and 7 is the upper
    // one, so data with 5 days a week can stay at 5 or go up to 7.
    int resp = spin_dialog(nullptr, _("Pad incomplete daily data"), &pd, _("Days per week"),
                           dataset->pd, 7, 0, mdata != nullptr ? mdata->toplevel : nullptr);
    if (resp < 0) {
        return;
    }
    // modify_dataset takes its parameter as text. The same number goes into the logged line, for
    // example "dataset pad-daily 7".
    std::string count = std::to_string(pd);
    int err = modify_dataset(dataset, DS_PAD_DAILY, nullptr, count.c_str(), OPT_NONE, nullptr);
    if (err) {
        gui_errmsg(err);
        return;
    }
    if (lib_command_sprintf("dataset pad-daily %d", pd) >= 0) {
        record_command_verbatim();
    }
    mark_dataset_as_modified();
}

// ---- transformations of series ----

namespace {

int transform_code(const char *name)
{
    static const struct {
        const char *name;
        int ci;
    } codes[] = {{"logs", LOGS}, {"square", SQUARE}, {"lags", LAGS}, {"diff", DIFF},
                 {"ldiff", LDIFF}, {"sdiff", SDIFF}, {"stdize", STDIZE}};
    for (const auto &c : codes) {
        if (strcmp(name, c.name) == 0) {
            return c.ci;
        }
    }
    // A name not in the table, the empty one included, is taken as a request for logs.
    return LOGS;
}

// The line of the transformation into libline; false when cancelled.
bool compose_transform(int ci, const std::string &vtext, bool one, int *order, sikvo_opt *opt)
{
    if (ci == LAGS) {
        *order = default_lag_order(dataset);
        if (spin_dialog(_("sikvo: generate lags"), nullptr, order, _("Number of lags to create:"),
                        1, dataset->n - 1, 0, nullptr) < 0) {
            return false;
        }
        // vtext begins with a space, so none is needed before it in the format. Four lags of x
        // give "lags 4 ; x"; an order below 1 is left out of the line.
        return (*order < 1 ? lib_command_sprintf("lags%s", vtext.c_str())
                           : lib_command_sprintf("lags %d ;%s", *order, vtext.c_str())) >= 0;
    }
    if (ci == STDIZE) {
        const char *opts[] = {_("Divide by sample standard deviation"),
                              _("Divide by standard deviation without df correction"),
                              _("Center only")};
        const sikvo_opt bits[] = {OPT_NONE, OPT_N, OPT_C};
        // The leading space that vtext carries for the command line is skipped in the label.
        gtext label(one ? g_strdup_printf(_("Standardizing %s"), vtext.c_str() + 1)
                        : g_strdup(_("Standardizing variables")));
        int resp = radio_dialog(_("sikvo: create standardized variables"), label.get(), opts, 3,
                                0, STDIZE, nullptr);
        if (resp < 0) {
            return false;
        }
        *opt = bits[resp];
        return lib_command_sprintf("stdize%s%s", vtext.c_str(), print_flags(*opt, STDIZE)) >= 0;
    }
    return lib_command_sprintf("%s%s", sikvo_command_word(ci), vtext.c_str()) >= 0;
}

// The calls that get plist itself can replace the list, so the caller must free whatever *plist
// holds afterwards. A code without a case changes nothing and counts as success.
int generate_transform(int ci, int **plist, int order, sikvo_opt opt)
{
    switch (ci) {
    case DIFF: case LDIFF: case SDIFF: return list_diffgenr(*plist, ci, dataset);
    case LAGS: return list_laggenr(plist, 1, order, nullptr, dataset, 0, OPT_NONE);
    case LOGS: return list_loggenr(*plist, dataset);
    case SQUARE: return list_xpxgenr(plist, dataset, OPT_NONE);
    case STDIZE: return list_stdgenr(*plist, dataset, opt);
    default: return 0;
    }
}

} // namespace

void add_logs_etc(int ci, int v, int midas)
{
    if (midas && (ci == DIFF || ci == LAGS || ci == LDIFF || ci == SDIFF)) {
        warnbox(_("Please use console or script when transforming MIDAS series"));
        return;
    }
    std::string vtext;
    // Any v outside the valid series numbers, such as the 0 sent by logs_etc_callback, means the
    // main window's selection.
    bool one = v > 0 && v < dataset->v;
    if (one) {
        vtext = std::string(" ") + dataset->varname[v];
    } else {
        char *sel = main_window_selection_as_string();
        vtext = sel != nullptr ? sel : "";
        free(sel);
    }
    if (vtext.empty()) {
        return;
    }
    int order = 0;
    sikvo_opt opt = OPT_NONE;
    if (!compose_transform(ci, vtext, one, &order, &opt)) {
        return;
    }
    // Parsing turns the names in the line into the series numbers in libcmd.list, and leaves
    // libcmd ready for record_lib_command.
    int err = parse_gui_command(libline, &libcmd, dataset);
    if (err) {
        gui_errmsg(err);
        return;
    }
    // The generators can change or replace the list they are given. Working on a copy keeps libcmd
    // as parsed until it has been logged.
    int *list = sikvo_list_copy(libcmd.list);
    if (list == nullptr) {
        nomem();
        return;
    }
    err = generate_transform(ci, &list, order, opt);
    // Only these codes get the new list marked as MIDAS; differences and lags of MIDAS series were
    // turned away at the top.
    if (!err && midas && (ci == LOGS || ci == SQUARE)) {
        sikvo_list_set_midas(list, dataset);
    }
    free(list);
    if (err) {
        errbox(_("Error adding variables"));
        return;
    }
    record_lib_command();
    populate_varlist();
    mark_dataset_as_modified();
    maybe_warn();
}

// The menu items name the selected series: with several selected all of
// them are transformed, else the active one.
void logs_etc_callback(GtkAction *action, gpointer)
{
    int v = mdata_selection_count() > 1 ? 0 : mdata_active_var();
    add_logs_etc(transform_code(action_name(action)), v, 0);
}

// ---- reorganising ----

void gui_transpose_data(GtkAction *, gpointer)
{
    const char *msg = _("Transposing means that each variable becomes interpreted\n"
                        "as an observation, and each observation as a variable.\n"
                        "Do you want to proceed?");
    if (yes_no_dialog(_("sikvo: transpose data"), msg, nullptr) != SIKVO_YES) {
        return;
    }
    int err = transpose_data(dataset);
    if (err) {
        gui_errmsg(err);
        return;
    }
    mark_dataset_as_modified();
    // The former observations are now the series, so the variable list must be built afresh.
    populate_varlist();
    infobox(_("Data transposed"));
}

void gui_sort_data(GtkAction *, gpointer)
{
    int nv = 0;
    list_ptr list(full_var_list(dataset, &nv));
    // The count is tested before the pointer, so that having no suitable series isn't reported as
    // lack of memory.
    if (nv == 0) {
        errbox(_("No suitable variables"));
        return;
    }
    if (list == nullptr) {
        nomem();
        return;
    }
    // The flags and the texts in strs are matched by position: the first sorts upwards, the second
    // passes OPT_D.
    static const int vals[] = {OPT_NONE, OPT_D};
    const char *strs[] = {_("Ascending"), _("Descending")};
    sikvo_opt opt = OPT_NONE;
    dialog_opts *dopts = dialog_opts_new(2, 0, &opt, vals, strs);
    int v = select_var_from_list_with_opt(list.get(), _("Select sort key"), dopts, DATASORT,
                                          nullptr);
    dialog_opts_free(dopts);
    if (v <= 0) {
        return;
    }
    // The sort key is passed as a list, length first, here with the one chosen series.
    int key[2] = {1, v};
    int err = dataset_sort_by(dataset, key, opt);
    if (err) {
        gui_errmsg(err);
    } else {
        mark_dataset_as_modified();
    }
}
