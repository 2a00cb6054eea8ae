// The data commands: open, append, store, nulldata, setobs, smpl, delete,
// rename, setinfo, labels, markers, dataset, print and join.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "data_internal.h"
#include "sikvo/bundle.h"
#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/exec.h"
#include "sikvo/database.h"
#include "sikvo/datafiles.h"
#include "sikvo/genr.h"
#include "sikvo/matrix.h"
#include "sikvo/net.h"
#include "sikvo/objstack.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// Gives the command's first parameter, turning an empty string into null so that callers have a
// single "not given" case to test. The pointer is into the command itself, not a copy, so it must
// not be freed.
const char *param_of(const exec_state *s)
{
    return (s->cmd->param != nullptr && *s->cmd->param != '\0') ? s->cmd->param : nullptr;
}

// The same for the second parameter: null stands for both missing and empty.
const char *parm2_of(const exec_state *s)
{
    return (s->cmd->parm2 != nullptr && *s->cmd->parm2 != '\0') ? s->cmd->parm2 : nullptr;
}

// The guard that most handlers run before they touch dset. A null record, one with no data array
// and one with no series all count as no data. It sets the message as well as the code, so a
// caller can pass the result straight back.
int need_data(const dataset_record *dset)
{
    if (dset == nullptr || dset->Z == nullptr || dset->v == 0) {
        sikvo_errmsg_set("No dataset is in place");
        return ERR_NO_DATA;
    }
    return 0;
}

// Reads fname of the given kind into dset (or appends, with OPT_X); ci is
// the command whose option values apply.
int read_data_file(char *fname, int kind, int ci, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    // Only the spreadsheet and SAS branches use ci, because they alone take option values that
    // belong to one command. Kinds that hold no data are refused by name, and a kind not listed
    // falls through to import_other.
    switch (kind) {
    case SIKVO_GNUMERIC:
    case SIKVO_XLS:
    case SIKVO_XLSX:
    case SIKVO_ODS:
        return read_spreadsheet_for_command(fname, kind, ci, dset, opt, prn);
    case SIKVO_XML_DATA:
    case SIKVO_NATIVE_DATA:
        return sikvo_read_sdx(fname, dset, opt, prn);
    case SIKVO_CSV:
    case SIKVO_TXT:
        return import_csv(fname, dset, opt, prn);
    case SIKVO_SAS:
        // With --sheet, the option's value picks the member of the SAS file; without it the file
        // goes through the general importer.
        if (opt & OPT_S) return import_sas_member(fname, get_optval_string(ci, OPT_S), dset, opt, prn);
        return import_other(fname, kind, dset, opt, prn);
    case SIKVO_OCTAVE:
    case SIKVO_WF1:
    case SIKVO_DTA:
    case SIKVO_SAV:
    case SIKVO_JMULTI:
    case SIKVO_MAP:
    case SIKVO_GEOJSON:
    case SIKVO_SHP:
        return import_other(fname, kind, dset, opt, prn);
    case SIKVO_SCRIPT:
    case SIKVO_SESSION:
    case SIKVO_PKG:
        sikvo_errmsg_sprintf("%s is not a data file", fname);
        return ERR_BAD_DATA;
    default:
        return import_other(fname, kind, dset, opt, prn);
    }
}

// Copies the command's file name into fname, which must have room for MAXLEN bytes. The handlers
// work on this copy, not on the command's own string, since some of them change the path.
int file_argument(exec_state *s, char *fname)
{
    const char *p = param_of(s);
    if (p == nullptr) {
        sikvo_errmsg_sprintf("%s: a file name is needed", sikvo_command_word(s->cmd->ci));
        return ERR_ARG_COUNT;
    }
    // A name of MAXLEN characters or more is refused rather than cut, since g_strlcpy would
    // shorten it and the command would then act on a different path. The test is >= because the
    // closing null needs a byte too.
    if (strlen(p) >= MAXLEN) return ERR_INVALID_ARG;
    g_strlcpy(fname, p, MAXLEN);
    return 0;
}

// "open file.csv --matrix=name": the file's numeric columns become a
// matrix (with the column names); the dataset stays as it is.
int open_into_matrix(exec_state *s, const char *fname)
{
    const char *name = get_optval_string(OPEN, OPT_M);
    // The matrix name is checked before the file is read, so a bad name costs no import. A missing
    // name gets its message here; for an invalid one the code from check_varname is passed on.
    int err = (name == nullptr || *name == '\0') ? ERR_ARG_COUNT : check_varname(name);
    if (err) {
        if (name == nullptr || *name == '\0') sikvo_errmsg_set("open --matrix: a matrix name is needed");
        return err;
    }
    // The file is read into a scratch dataset, which is destroyed on the way out whether or not
    // the import worked. From here on each step tests err, so a failure skips the rest but still
    // reaches that clean-up.
    dataset_record *tmp = datainfo_new();
    if (tmp == nullptr) return ERR_NO_MEMORY;
    err = import_csv(fname, tmp, OPT_A, nullptr);
    // String-valued columns are refused before the matrix is allocated, because their numbers
    // would stand for strings and not for values in the file. The loop starts at 1: series 0 does
    // not come into the matrix, which is why it has v - 1 columns.
    for (int i = 1; !err && i < tmp->v; i++) {
        if (is_string_valued(tmp, i)) {
            sikvo_errmsg_sprintf("open --matrix: column '%s' is not numeric", tmp->varname[i]);
            err = ERR_BAD_DATA;
        }
    }
    sikvo_matrix *m = err ? nullptr : sikvo_matrix_alloc(tmp->n, tmp->v - 1);
    if (!err && m == nullptr) err = ERR_NO_MEMORY;
    char **names = err ? nullptr : strings_array_new(tmp->v - 1);
    for (int j = 1; !err && j < tmp->v; j++) {
        // The matrix is stored column by column, so series j fills the n values from (j - 1) * n
        // on. With n = 3, observation t = 1 of series 2 lands at 1 * 3 + 1 = 4. The cast makes the
        // product a size_t, so a large file does not overflow int.
        for (int t = 0; t < tmp->n; t++) m->val[(size_t) (j - 1) * tmp->n + t] = tmp->Z[j][t];
        // Column names are a nicety: if the array for them could not be allocated, the matrix is
        // still made, without names.
        if (names) names[j - 1] = sikvo_strdup(tmp->varname[j]);
    }
    if (!err && names) sikvo_matrix_set_colnames(m, names);
    if (!err) err = user_var_add_or_replace(name, TYPE_MATRIX, m);
    else sikvo_matrix_free(m);
    if (!err && !(s->cmd->opt & OPT_Q)) {
        pprintf(s->prn, "Read matrix %s (%d x %d) from %s\n", name, tmp->n, tmp->v - 1, fname);
    }
    destroy_dataset(tmp);
    return err;
}

// The kind of database fname names (0: none); path becomes the file to
// open. A name with no database suffix is a native database when it is
// not a file itself but the name with ".bin" is, here or in the
// program's database folder.
int database_kind(const char *fname, std::string &path)
{
    // path starts as the name given, and it changes only when a file is found elsewhere or under
    // the name with ".bin" added.
    path = fname;
    if (strcmp(fname, "dbnomics") == 0) return DB_KIND_DBNOMICS;
    if (has_suffix(fname, ".bn7") || has_suffix(fname, ".in7")) return DB_KIND_PCGIVE;
    // A ".bin" name counts as a native database even when no such file exists; path then keeps the
    // name as given, and the failure shows when the database is opened. A file found from the
    // current folder wins over one of the same name in the program's database folder.
    if (has_suffix(fname, ".bin")) {
        if (!sikvo_file_exists(fname) && !g_path_is_absolute(fname)) {
            std::string there = std::string(sikvo_binbase()) + fname;
            if (sikvo_file_exists(there.c_str())) path = there;
        }
        return DB_KIND_NATIVE;
    }
    // An existing file with no database suffix is left to the data readers, even if a database of
    // the same name lies beside it. So "foo" means the file foo if there is one, then foo.bin
    // here, then foo.bin in the database folder.
    if (sikvo_file_exists(fname)) return 0;
    std::string bin = std::string(fname) + ".bin";
    if (!sikvo_file_exists(bin.c_str()) && !g_path_is_absolute(fname)) {
        bin = std::string(sikvo_binbase()) + fname + ".bin";
    }
    if (!sikvo_file_exists(bin.c_str())) return 0;
    path = bin;
    return DB_KIND_NATIVE;
}

// A database on the package server, fetched into the user's cache and
// made the current database.
int open_server_db(const char *name, PRN *prn)
{
    if (name == nullptr || *name == '\0') {
        sikvo_errmsg_set("open --www: a database name is needed");
        return ERR_ARG_COUNT;
    }
    // fetch_remote_db returns the path of the cached copy, or null with err set. The path is this
    // function's to free, and that must wait until set_db_name has used it.
    int err = 0;
    char *bin = fetch_remote_db(name, &err);
    if (bin == nullptr) return err;
    err = set_db_name(bin, DB_KIND_NATIVE, prn);
    free(bin);
    return err;
}

// The database named by data --db: on the server with --www, else a file.
int use_named_db(const char *name, bool www)
{
    if (name == nullptr || *name == '\0') {
        sikvo_errmsg_set("data --db: a database name is needed");
        return ERR_BAD_OPTS;
    }
    if (www) return open_server_db(name, nullptr);
    std::string path;
    // Kind 0 is an error here, whereas do_open takes it as a sign to go on and try the name as a
    // data file.
    int kind = database_kind(name, path);
    if (kind == 0) {
        sikvo_errmsg_sprintf("Couldn't open %s", name);
        return ERR_FILE_OPEN;
    }
    return set_db_name(path.c_str(), kind, nullptr);
}

// Tries the readings of the name in a fixed order: a server database with --www, a local database,
// a matrix import, a session, and last an ordinary data file. The database cases return early and
// leave dset alone, since they only change the current database. The order matters: a database
// name such as "foo" for foo.bin need not exist as a file, so it must be tried before the test
// that the file exists.
int do_open(exec_state *s, dataset_record *dset)
{
    if (s->cmd->opt & OPT_W) return open_server_db(param_of(s), (s->cmd->opt & OPT_Q) ? nullptr : s->prn);
    char fname[MAXLEN];
    int err = file_argument(s, fname);
    if (err) return err;
    std::string dbpath;
    if (int dbkind = database_kind(fname, dbpath)) {
        return set_db_name(dbpath.c_str(), dbkind, (s->cmd->opt & OPT_Q) ? nullptr : s->prn);
    }
    // OPT_P here is a fixed argument to the type detection and has nothing to do with whether the
    // user gave --preserve.
    int kind = detect_filetype(fname, OPT_P);
    if (!sikvo_file_exists(fname)) {
        sikvo_errmsg_sprintf("Couldn't open %s", fname);
        return ERR_FILE_OPEN;
    }
    // The matrix route is taken before the callback about replacing the data, as it leaves the
    // dataset in place.
    if (csv_open_needs_matrix(s->cmd->opt)) {
        if (kind != SIKVO_CSV && kind != SIKVO_TXT) {
            sikvo_errmsg_set("open --matrix: only delimited text files can be read into a matrix");
            return ERR_BAD_DATA;
        }
        return open_into_matrix(s, fname);
    }
    // A session file is not read here: its name is handed to the callback, and the command ends
    // with success whatever the callback returns.
    if (kind == SIKVO_SESSION) {
        sikvo_exec_callback(s, fname, 18);
        return 0;
    }
    // The callback is consulted only when there are data to lose. A return of 1 ends the command
    // without an error and with the present data kept.
    if (dset->Z != nullptr && sikvo_exec_callback(s, dset, 4) == 1) return 0;
    // Read into a fresh record so that a failed read leaves the data alone.
    dataset_record *fresh = datainfo_new();
    if (fresh == nullptr) return ERR_NO_MEMORY;
    // OPT_X asks the readers to append, so it is masked out: the target is a new, empty record.
    // With --quiet the readers get a null printer.
    err = read_data_file(fname, kind, s->cmd->ci, fresh, s->cmd->opt & ~OPT_X,
                         (s->cmd->opt & OPT_Q) ? nullptr : s->prn);
    if (err) {
        destroy_dataset(fresh);
        return err;
    }
    // Reached only after a successful read, so this is the first point at which the user's dataset
    // changes.
    dataset_take_contents(dset, fresh);
    if (!(s->cmd->opt & OPT_Q)) list_series(dset, 0, s->prn);
    open_file_info info;
    // Clears the whole structure first, so that members not set below are zero when the callback
    // sees them.
    memset(&info, 0, sizeof info);
    g_strlcpy(info.name, fname, sizeof info.name);
    info.kind = kind;
    sikvo_exec_callback(s, &info, 19);
    return 0;
}

// Reads the file into a record of its own and then merges that into dset, so a file that can't be
// read leaves dset as it was. The read gets a null printer; the merge is the step that reports to
// the user.
int do_append(exec_state *s, dataset_record *dset)
{
    char fname[MAXLEN];
    int err = file_argument(s, fname);
    if (err) return err;
    int kind = detect_filetype(fname, OPT_P);
    dataset_record *fresh = datainfo_new();
    if (fresh == nullptr) return ERR_NO_MEMORY;
    err = read_data_file(fname, kind, s->cmd->ci, fresh, s->cmd->opt & ~OPT_X, nullptr);
    if (err) {
        destroy_dataset(fresh);
        return err;
    }
    // OPT_X was kept from the reader and is passed on here alone: --fixed-sample governs how the
    // two datasets are merged, not how the file is read.
    return merge_dataset(dset, fresh, s->cmd->opt & OPT_X, s->prn);
}

int do_store(exec_state *s, dataset_record *dset)
{
    char fname[MAXLEN];
    int err = need_data(dset);
    if (!err) err = file_argument(s, fname);
    if (err) return err;
    // This may change fname in place, so it must come before the write; the message afterwards
    // then shows the path really written. A null list is passed on as it is.
    sikvo_maybe_prepend_dir(fname);
    err = gui_write_data(fname, s->cmd->list, dset, s->cmd->opt);
    if (!err) pprintf(s->prn, "wrote %s\n", fname);
    return err;
}

int do_nulldata(exec_state *s, dataset_record *dset)
{
    // The count may already have been parsed into order; only if that isn't positive is the first
    // parameter read as a number. If neither gives a positive count, the command stops before it
    // touches the data.
    int n = s->cmd->order;
    if (n <= 0 && param_of(s)) n = positive_int_from_string(param_of(s));
    if (n <= 0) {
        sikvo_errmsg_sprintf("Invalid number of observations: %s", param_of(s) ? param_of(s) : "");
        return ERR_INVALID_ARG;
    }
    // dset is known to be null here, so need_data serves only to set the usual message and code.
    if (dset == nullptr) return need_data(dset);
    // As in do_open, a callback result of 1 means that the present data are to stay, and the
    // command ends without an error.
    if (dset->Z != nullptr && sikvo_exec_callback(s, dset, 4) == 1) return 0;
    return open_nulldata(dset, 0, n, s->cmd->opt, s->prn);
}

// Looks up the unit and time series by name. A missing name is looked up as an empty string, and
// neither index is checked here: set_panel_structure_from_vars receives whatever the lookup gives.
int panel_from_vars(const char *uname, const char *tname, dataset_record *dset)
{
    int u = current_series_index(dset, uname ? uname : "");
    int t = current_series_index(dset, tname ? tname : "");
    return set_panel_structure_from_vars(u, t, dset);
}

// Has four forms, tried in this order: panel structure from two series, panel group names, the
// time dimension within a panel, and a plain frequency with an optional start. The first and last
// go on to print the new data range; the other two return at once without it.
int do_setobs(exec_state *s, dataset_record *dset)
{
    int err = need_data(dset);
    if (err) return err;
    sikvo_opt opt = s->cmd->opt;
    if (opt & OPT_P) err = panel_from_vars(param_of(s), parm2_of(s), dset);
    else if (opt & OPT_G) return set_panel_groups_name(dset, param_of(s));
    else {
        int pd = param_of(s) ? positive_int_from_string(param_of(s)) : -1;
        if (pd <= 0 && param_of(s) && sikvo_is_scalar(param_of(s))) {
            double x = sikvo_scalar_get_value(param_of(s), nullptr);  // "setobs T 1:01 ..."
            // A scalar serves as the frequency only if it is a whole number from 1 to 1e8, which
            // keeps the cast within int. So T = 4 gives 4, while 4.5 fails the floor test and
            // gives -1. A missing value fails the comparisons and also gives -1.
            pd = (x >= 1 && x <= 1e8 && x == std::floor(x)) ? (int) x : -1;
        }
        if (pd <= 0) {
            sikvo_errmsg_sprintf("setobs: invalid frequency '%s'", param_of(s) ? param_of(s) : "");
            return ERR_INVALID_ARG;
        }
        if (opt & OPT_I) {
            // The time dimension set here belongs to a panel, so the dataset must already be one.
            // Only panel_pd and panel_sd0 change. With no start given, the start value is 1.
            if (!dataset_is_panel(dset)) return ERR_INVALID_ARG;
            dset->panel_pd = pd;
            double sd0 = parm2_of(s) ? get_date_x(pd, parm2_of(s)) : 1.0;
            dset->panel_sd0 = sd0;
            return 0;
        }
        // Only the flags that name a data structure are passed on; other options of the command
        // are masked out.
        err = simple_set_obs(dset, pd, parm2_of(s), opt & (OPT_X | OPT_T | OPT_S | OPT_C | OPT_N));
    }
    if (!err) {
        pprintf(s->prn, "Full data range: %s - %s (n = %d)\n", dset->stobs, dset->endobs, dset->n);
    }
    return err;
}

// Picks one action by precedence: --full first, then the restricting options, then a panel range
// by time or unit, then a plain start and end. With none of these it only shows the current
// sample. When a sample has been set, it is printed at the end.
int do_smpl(exec_state *s, dataset_record *dset)
{
    int err = need_data(dset);
    if (err) return err;
    sikvo_opt opt = s->cmd->opt;
    const sikvo_opt restrict_opts = OPT_M | OPT_A | OPT_O | OPT_N | OPT_R | OPT_B | OPT_W;
    if (opt & OPT_F) {
        err = restore_full_sample(dset, nullptr);
    } else if (opt & restrict_opts) {
        std::string cond = param_of(s) ? param_of(s) : "";
        // The condition may have been split over both parameters, so it is joined again with a
        // space: "x1" and "x2" become "x1 x2".
        if (parm2_of(s)) cond += std::string(" ") + parm2_of(s);
        // the words after --no-missing name the series to check, not a condition
        std::unique_ptr<int, decltype(&free)> named(nullptr, &free);
        // Runs only when the parser has left no list of its own. The generated list is owned by
        // named, which frees it on each way out of this block.
        if ((opt & (OPT_M | OPT_A)) && !cond.empty() && s->cmd->list == nullptr) {
            named.reset(generate_list(cond.c_str(), dset, SMPL, &err));
            if (!err && (named == nullptr || named.get()[0] == 0)) {
                sikvo_errmsg_sprintf("smpl: no series to check in '%s'", cond.c_str());
                err = ERR_INVALID_ARG;
            }
            if (err) return err;
            // The words have now been used as series names; left in place, they would also be
            // passed to restrict_sample as a condition.
            cond.clear();
        }
        const int *list = named ? named.get() : s->cmd->list;
        // no count: a command goes ahead whatever models are saved
        err = restrict_sample(cond.empty() ? nullptr : cond.c_str(), list, dset, nullptr, opt, s->prn, nullptr);
    } else if (opt & (OPT_X | OPT_U)) {
        err = set_panel_sample(param_of(s), parm2_of(s), opt & (OPT_X | OPT_U), dset, nullptr, nullptr);
    } else if (param_of(s) || parm2_of(s)) {
        err = set_sample(param_of(s), parm2_of(s), dset, opt);
    } else {
        print_smpl(dset, get_full_length_n(), OPT_F, s->prn);
        return 0;
    }
    // The restricting options are excluded because restrict_sample has been given the full set of
    // options, OPT_T included. For the other forms the sample is set first and then made permanent
    // here.
    if (!err && (opt & OPT_T) && !(opt & restrict_opts)) err = perma_sample(dset, opt, s->prn, nullptr);
    if (!err) print_smpl(dset, get_full_length_n(), 0, s->prn);
    return err;
}

int do_delete(exec_state *s, dataset_record *dset)
{
    int renumbered = 0;
    // The first parameter is passed only when there is no list, so the two never compete.
    // renumbered is filled in by the call, and the note matters because series numbers used
    // earlier may now mean other series.
    int err = sikvo_delete_variables(s->cmd->list, s->cmd->list ? nullptr : param_of(s), s->cmd->opt,
                                     dset, &renumbered, s->prn);
    if (!err && renumbered) pputs(s->prn, "Take note: variables have been renumbered\n");
    return err;
}

int do_rename(exec_state *s, dataset_record *dset)
{
    int err = need_data(dset);
    if (err) return err;
    const char *what = param_of(s), *name = parm2_of(s);
    if (what == nullptr || name == nullptr) {
        sikvo_errmsg_set("rename: a series and a new name are needed");
        return ERR_ARG_COUNT;
    }
    // The series may be given by number or by name. Both end in the same range check, which also
    // refuses 0, so series 0 can't be renamed here.
    int v = integer_string(what) ? atoi(what) : current_series_index(dset, what);
    if (v <= 0 || v >= dset->v) {
        sikvo_errmsg_sprintf("Unknown series '%s'", what);
        return ERR_UNKNOWN_SERIES;
    }
    return dataset_rename_series(dset, v, name);
}

// Changes the attributes of exactly one series. All the checks come before the first change, so a
// refused command leaves the series as it was.
int do_setinfo(exec_state *s, dataset_record *dset)
{
    const int *list = s->cmd->list;
    if (list == nullptr || list[0] != 1 || list[1] <= 0 || list[1] >= dset->v) {
        sikvo_errmsg_set("setinfo: one series is needed");
        return ERR_ARG_COUNT;
    }
    int v = list[1];
    sikvo_opt opt = s->cmd->opt;
    if ((opt & OPT_I) && (opt & OPT_C)) return incompatible_options(opt, OPT_I | OPT_C);
    if ((opt & OPT_O) && (opt & OPT_N)) return incompatible_options(opt, OPT_O | OPT_N);
    // Being string-valued is enough on its own: such a series may be marked discrete without
    // passing the integer test.
    if ((opt & OPT_I) && !series_is_integer_valued(dset, v) && !is_string_valued(dset, v)) {
        sikvo_errmsg_sprintf("%s: a discrete series must have integer values", dset->varname[v]);
        return ERR_INVALID_ARG;
    }
    if (opt & OPT_D) series_set_label(dset, v, get_optval_string(SETINFO, OPT_D));
    if (opt & OPT_G) series_set_display_name(dset, v, get_optval_string(SETINFO, OPT_G));
    if (opt & OPT_I) series_set_discrete(dset, v, 1);
    if (opt & OPT_C) series_set_discrete(dset, v, 0);
    if (opt & OPT_O) series_set_flag(dset, v, VAR_CODED);
    if (opt & OPT_N) series_unset_flag(dset, v, VAR_CODED);
    mark_modified(dset);
    return 0;
}

// Serves both labels and markers: the command index decides whether it works on the series'
// descriptions or on the observations' markers. The options are tried in the order delete, read
// from file, write to file, and the first one given wins. With none, the texts are printed.
int do_markers(exec_state *s, dataset_record *dset)
{
    int err = need_data(dset);
    if (err) return err;
    sikvo_opt opt = s->cmd->opt;
    bool labels = s->cmd->ci == LABELS;
    if (opt & OPT_D) {
        if (labels) {
            for (int i = 1; i < dset->v; i++) series_set_label(dset, i, nullptr);
        } else {
            dataset_destroy_obs_markers(dset);
        }
        return 0;
    }
    if (opt & OPT_F) {
        const char *f = get_optval_string(s->cmd->ci, OPT_F);
        return labels ? add_var_labels_from_file(dset, f) : add_obs_markers_from_file(dset, f, s->prn);
    }
    if (opt & OPT_T) {
        const char *f = get_optval_string(s->cmd->ci, OPT_T);
        return labels ? save_var_labels_to_file(dset, f) : save_obs_markers_to_file(dset, f);
    }
    // The command kind is part of both loop conditions, so just one of the two loops runs. Series
    // without a label are passed over, and a dataset with no markers prints nothing.
    for (int i = 1; labels && i < dset->v; i++) {
        const char *l = series_get_label(dset, i);
        if (l) pprintf(s->prn, "%s: %s\n", dset->varname[i], l);
    }
    for (int t = 0; !labels && dset->S && t < dset->n; t++) pprintf(s->prn, "%s\n", dset->S[t]);
    return 0;
}

// "dataset compact pd [sum|first|last|spread] [--weekstart=d] [--repday=d]",
// where a day of 0 stands for Sunday.
int dataset_compact_command(exec_state *s, dataset_record *dset)
{
    int n = 0;
    char **w = sikvo_string_split(parm2_of(s) ? parm2_of(s) : "", &n, " ");
    int pd = n >= 1 ? positive_int_from_string(w[0]) : -1;
    int method = COMPACT_AVG;
    const char *words[] = {"sum", "avg", "first", "last", "", "spread"};
    // With the frequency alone the method stays at COMPACT_AVG, so known starts out true for up to
    // one word. Two words need a match in the table, and three or more are refused below.
    bool known = n <= 1;
    for (int k = 0; n == 2 && k < 6; k++) {
        if (words[k][0] != '\0' && strcmp(w[1], words[k]) == 0) {
            // The method is found by position, so the order of words must match that of the
            // COMPACT_ constants from COMPACT_SUM on: "last" is at k = 3 and gives COMPACT_SUM +
            // 3. The empty entry only holds a place and is never matched.
            method = COMPACT_SUM + k;
            known = true;
        }
    }
    // Copies the word before the array that holds it is freed, since the message below still needs
    // it.
    std::string bad = (n == 2 && !known) ? w[1] : "";
    strings_array_free(w, n);
    if (pd <= 0 || n > 2 || !known) {
        sikvo_errmsg_sprintf("dataset compact: invalid frequency or method '%s'", bad.c_str());
        return ERR_INVALID_ARG;
    }
    int err = 0, weekstart = 0, repday = 0;
    if (s->cmd->opt & OPT_W) weekstart = get_optval_int(DATASET, OPT_W, &err);
    if (!err && (s->cmd->opt & OPT_R)) repday = get_optval_int(DATASET, OPT_R, &err);
    if (err || weekstart < 0 || weekstart > 7 || repday < 0 || repday > 7) {
        sikvo_errmsg_set("dataset compact: days are numbered 0 (Sunday) to 6, or 7 for Sunday");
        return ERR_INVALID_ARG;
    }
    // Sunday given as 0 becomes 7, so that a 0 passed on means that the option was not given:
    // --weekstart=0 passes 7, and no option passes 0.
    if (s->cmd->opt & OPT_W && weekstart == 0) weekstart = 7;
    // A representative day overrides any method named on the command line: "compact 5 last
    // --repday=3" runs with COMPACT_WDAY and day 3.
    if (s->cmd->opt & OPT_R) {
        method = COMPACT_WDAY;
        if (repday == 0) repday = 7;
    }
    return compact_dataset(dset, pd, method, weekstart, repday);
}

// "dataset dropobs N" drops the last N observations; "dataset insobs K"
// puts an empty observation before observation K (a number from 1 or a
// label). Panels keep their balance only through addobs.
int dataset_obs_command(exec_state *s, dataset_record *dset, const char *sub)
{
    const char *arg = parm2_of(s);
    if (dataset_is_panel(dset)) {
        sikvo_errmsg_sprintf("dataset %s: not available for panel data", sub);
        return ERR_INVALID_ARG;
    }
    // The caller passes only "dropobs" or "insobs", so the first letter is enough to tell them
    // apart.
    if (sub[0] == 'd') {
        int n = arg ? positive_int_from_string(arg) : -1;
        // At least one observation must remain: with 10 observations the count may run from 1 to
        // 9.
        if (n <= 0 || n >= dset->n) {
            sikvo_errmsg_sprintf("dataset dropobs: a count from 1 to %d is needed", dset->n - 1);
            return ERR_INVALID_ARG;
        }
        return dataset_drop_observations(dset, n);
    }
    // dateton turns the text into an index from 0, and the range check is made on that index. A
    // missing argument gives -1 and fails the same check.
    int t = arg ? dateton(arg, dset) : -1;
    if (t < 0 || t >= dset->n) {
        sikvo_errmsg_sprintf("dataset insobs: invalid observation '%s'", arg ? arg : "");
        return ERR_INVALID_ARG;
    }
    return dataset_insert_observation(dset, t);
}

// Matches the sub-command word in turn and hands its argument, the second parameter, to the
// function that does the work. An unknown word is a parse error.
int do_dataset(exec_state *s, dataset_record *dset)
{
    const char *sub = param_of(s);
    if (sub == nullptr) {
        sikvo_errmsg_set("dataset: a sub-command is needed");
        return ERR_ARG_COUNT;
    }
    // Clearing comes before need_data because it needs no data in place. The callback can still
    // stop it by returning 1.
    if (s->cmd->aux == 8 || strcmp(sub, "clear") == 0) {
        if (sikvo_exec_callback(s, dset, 4) == 1) return 0;
        free_Z(dset);
        clear_datainfo(dset, 0);
        datainfo_init(dset);
        return 0;
    }
    int err = need_data(dset);
    if (err) return err;
    if (strcmp(sub, "addobs") == 0) {
        int n = parm2_of(s) ? positive_int_from_string(parm2_of(s)) : -1;
        if (n <= 0) {
            sikvo_errmsg_set("dataset addobs: a positive count is needed");
            return ERR_INVALID_ARG;
        }
        return dataset_add_observations(dset, n, OPT_A);
    }
    if (s->cmd->aux == 9 || strcmp(sub, "renumber") == 0) {
        int n = 0;
        char **w = sikvo_string_split(parm2_of(s) ? parm2_of(s) : "", &n, " ");
        // v stays at -1 unless there are exactly two words, a series and its new number. The test
        // v > 0 below therefore also protects the use of w[1].
        int v = n == 2 ? current_series_index(dset, w[0]) : -1;
        int list[] = {1, v};
        // series that saved models use keep their numbers
        int fixmax = std::max(0, highest_numbered_var_in_saved_object(dset));
        err = (v > 0) ? renumber_series_with_checks(list, w[1], fixmax, dset, s->prn) : ERR_INVALID_ARG;
        // The words can be freed only now, because w[1] was passed to the call above.
        strings_array_free(w, n);
        return err;
    }
    if (strcmp(sub, "resample") == 0) return modify_dataset(dset, DS_RESAMPLE, nullptr, parm2_of(s), 0, s->prn);
    if (strcmp(sub, "pad-daily") == 0) return modify_dataset(dset, DS_PAD_DAILY, nullptr, parm2_of(s), 0, s->prn);
    if (strcmp(sub, "compact") == 0) return dataset_compact_command(s, dset);
    if (strcmp(sub, "transpose") == 0) return transpose_data(dset);
    if (strcmp(sub, "sortby") == 0 || strcmp(sub, "dsortby") == 0) {
        // generate_list reports failure through err. If it gives no list but sets no error, or if
        // no keys were named, the code falls back to ERR_ARG_COUNT. The list belongs to this
        // function and is freed after the sort.
        int *list = parm2_of(s) ? generate_list(parm2_of(s), dset, 0, &err) : nullptr;
        if (list == nullptr) {
            sikvo_errmsg_sprintf("dataset %s: key series are needed", sub);
            return err ? err : ERR_ARG_COUNT;
        }
        // The two words share this branch, and the leading 'd' of "dsortby" is what adds OPT_D.
        err = dataset_sort_by(dset, list, sub[0] == 'd' ? OPT_D : OPT_NONE);
        free(list);
        return err;
    }
    if (strcmp(sub, "expand") == 0) {
        int pd = parm2_of(s) ? positive_int_from_string(parm2_of(s)) : -1;
        return expand_dataset(dset, pd);
    }
    if (strcmp(sub, "dropobs") == 0 || strcmp(sub, "insobs") == 0) return dataset_obs_command(s, dset, sub);
    sikvo_errmsg_sprintf("dataset: unknown keyword '%s'", sub);
    return ERR_PARSE;
}

// The members of a list by name, as "x1 x2 const".
std::string list_names(const int *list, const dataset_record *dset)
{
    std::string out;
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        int v = list[i];
        if (!out.empty()) out += ' ';
        // The separator is tested before the range check, so it is never taken for a series
        // number. A list of series 1, a separator and series 2 comes out as "x1 ; x2". A number
        // that fits no series of the dataset is printed as a number.
        if (v == LISTSEP) out += ';';
        else if (dset != nullptr && v >= 0 && v < dset->v) out += dset->varname[v];
        else out += std::to_string(v);
    }
    return out.empty() ? "(empty)" : out;
}

// An array, one element after another under its position from 1.
void print_array(const sikvo_array *a, const dataset_record *dset, PRN *prn)
{
    const int type = sikvo_array_get_type(a);
    const int n = sikvo_array_get_length(a);
    pprintf(prn, "Array of %s, length %d\n", sikvo_type_get_name(type), n);
    for (int i = 0; i < n; i++) {
        switch (type) {
        case TYPE_STRINGS: {
            const char *str = (const char *) sikvo_array_get_data(a, i);
            pprintf(prn, "[%d] \"%s\"\n", i + 1, str ? str : "");
            break;
        }
        case TYPE_LISTS: {
            // This list is freed after each element is printed, while the pointers got in the
            // other cases are left alone as the array's own.
            int *list = sikvo_array_get_list(a, i);
            pprintf(prn, "[%d] %s\n", i + 1, list_names(list, dset).c_str());
            free(list);
            break;
        }
        case TYPE_MATRICES: {
            pprintf(prn, "[%d]\n", i + 1);
            const sikvo_matrix *m = (const sikvo_matrix *) sikvo_array_get_data(a, i);
            if (m != nullptr) sikvo_matrix_print_to_prn(m, nullptr, prn);
            else pputs(prn, "null\n");
            break;
        }
        case TYPE_BUNDLES: {
            pprintf(prn, "[%d]\n", i + 1);
            const sikvo_bundle *b = sikvo_array_get_bundle(a, i);
            if (b != nullptr) sikvo_bundle_print(b, prn);
            break;
        }
        // Whatever is not handled above is taken to be an array within the array, and is printed
        // by calling this function again.
        default: {
            pprintf(prn, "[%d]\n", i + 1);
            const sikvo_array *inner = (const sikvo_array *) sikvo_array_get_data(a, i);
            if (inner != nullptr) print_array(inner, dset, prn);
            break;
        }
        }
    }
}

// A series that is no member of the dataset (an accessor's values), one
// observation a row.
void print_series_values(const char *name, const double *x, const dataset_record *dset, PRN *prn)
{
    // the width the labels' column has always had; a longer label widens
    // its own row only
    const int width = 16;
    char label[OBSLEN];
    pprintf(prn, "%*s %14s\n", width, "", name);
    // Only the current sample is shown, but x is indexed by the observation's place in the full
    // dataset, so it must reach at least to t2.
    for (int t = dset->t1; t <= dset->t2; t++) {
        ntolabel(label, t, dset);
        if (std::isnan(x[t])) pprintf(prn, "%*s %14s\n", width, label, "NA");
        else pprintf(prn, "%*s %14g\n", width, label, x[t]);
    }
}

// An object of a given type under its name: a variable's or a computed value.
int print_typed(const char *name, int type, const void *value, double x, const dataset_record *dset,
                PRN *prn)
{
    // The value comes in through one of two arguments: x for the scalar types, value for
    // everything else. A caller fills the one that fits the type, and the other is ignored.
    switch (type) {
    case TYPE_SCALAR: case TYPE_BOOL: case TYPE_INT:
        if (std::isnan(x)) pprintf(prn, "%15s = NA\n", name);
        else pprintf(prn, "%15s = %g\n", name, x);
        return 0;
    case TYPE_STRING:
        pprintf(prn, "%s\n", value ? (const char *) value : "");
        return 0;
    case TYPE_MATRIX:
        sikvo_matrix_print_to_prn((const sikvo_matrix *) value, name, prn);
        return 0;
    case TYPE_BUNDLE:
        sikvo_bundle_print((const sikvo_bundle *) value, prn);
        return 0;
    case TYPE_SERIES:
        print_series_values(name, (const double *) value, dset, prn);
        return 0;
    case TYPE_LIST: {
        const int *list = (const int *) value;
        // An empty list, or one with no data behind it, is shown by its members' names; otherwise
        // the values of its series are printed.
        if (list == nullptr || list[0] == 0 || dset == nullptr || dset->Z == nullptr) {
            pprintf(prn, "%s: %s\n", name, list_names(list, dset).c_str());
            return 0;
        }
        return printdata(list, nullptr, dset, OPT_NONE, prn);
    }
    default:
        // A null array is still a valid, empty one and is printed by the next test as having
        // length 0. Only types that are not arrays reach the error below.
        if (sikvo_is_array_type(type) && value != nullptr) {
            print_array((const sikvo_array *) value, dset, prn);
            return 0;
        }
        if (sikvo_is_array_type(type)) {
            pprintf(prn, "Array of %s, length 0\n", sikvo_type_get_name(type));
            return 0;
        }
        sikvo_errmsg_sprintf("print: '%s' is a %s, which has no printed form", name,
                             sikvo_type_get_name(type));
        return ERR_INVALID_ARG;
    }
}

// A dollar accessor such as $nobs or $uhat, computed and printed.
int print_accessor(const char *name, const dataset_record *dset, PRN *prn)
{
    // The braces zero the whole value, so the clean-up at the end has defined contents to work on
    // even if generate_value fails early.
    sikvo_value v{};
    int err = generate_value(name, const_cast<dataset_record *>(dset), &v, nullptr);
    if (!err) {
        // Picks the member of the value that matches its type. The last branch also takes in
        // scalars, for which print_typed reads v.x and ignores the pointer.
        const void *p = v.type == TYPE_MATRIX ? (const void *) v.m
            : v.type == TYPE_STRING ? (const void *) v.s
            : v.type == TYPE_BUNDLE ? (const void *) v.b
            : v.type == TYPE_SERIES ? (const void *) v.series
            : v.type == TYPE_LIST ? (const void *) v.list
            : (const void *) v.a;
        err = print_typed(name, v.type, p, v.x, dset, prn);
    }
    // Must follow the printing, since p points into v.
    sikvo_value_clear(&v);
    return err;
}

// One named object: a series, or a variable of any kind.
int print_variable(const char *name, const dataset_record *dset, PRN *prn)
{
    if (name[0] == '$') return print_accessor(name, dset, prn);
    user_var *uv = get_user_var_by_name(name);
    int type = uv ? user_var_get_type(uv) : TYPE_NONE;
    // Series are looked up only when no user variable has the name, so a variable hides a series
    // of the same name.
    if (type == TYPE_NONE && dset != nullptr && dset->Z != nullptr) {
        int v = current_series_index(dset, name);
        if (v >= 0) {
            const int one[] = {1, v};
            return printdata(one, nullptr, dset, OPT_NONE, prn);
        }
    }
    if (type == TYPE_NONE) {
        sikvo_errmsg_sprintf("print: '%s' is not known", name);
        return ERR_UNKNOWN_SERIES;
    }
    // The number is read only for scalar types; the others get NAN, which print_typed does not
    // look at.
    const double x = (type == TYPE_SCALAR || type == TYPE_BOOL || type == TYPE_INT) ? user_var_get_scalar_value(uv) : NAN;
    return print_typed(name, type, user_var_get_value(uv), x, dset, prn);
}

// Series lists are printed here; other objects by their value, one after
// another when several are named.
int do_print(exec_state *s, dataset_record *dset)
{
    const int *list = s->cmd->list;
    const char *p = param_of(s);
    // A name that the parser did not turn into a list may still be that of a saved list, whose
    // series are then printed as if they had been named one by one.
    if ((list == nullptr || list[0] == 0) && p != nullptr) {
        if (const int *named = get_list_by_name(p)) list = named;
    }
    if (list != nullptr && list[0] > 0) return printdata(list, nullptr, dset, s->cmd->opt, s->prn);
    // With nothing named, the whole dataset is printed, and only this case insists that there be
    // one.
    if (p == nullptr) {
        int err = need_data(dset);
        return err ? err : printdata(nullptr, nullptr, dset, s->cmd->opt, s->prn);
    }
    size_t len = strlen(p);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    // For "hi" with its quotes, len is 4 and the 2 characters from p + 1 are kept.
    if (len >= 2 && p[0] == '"' && p[len - 1] == '"') {
        // a string literal, with its escapes
        std::string inner(p + 1, len - 2);
        // Turns escapes such as \n and \t into the characters they stand for. It returns a new
        // string, which has to go back through g_free.
        gchar *text = g_strcompress(inner.c_str());
        pprintf(s->prn, "%s\n", text);
        g_free(text);
        return 0;
    }
    int n = 0, err = 0;
    char **words = sikvo_string_split(p, &n, nullptr);
    // Stops at the first name that fails; what was printed before it stays printed.
    for (int k = 0; k < n && !err; k++) err = print_variable(words[k], dset, s->prn);
    strings_array_free(words, n);
    return err;
}

int do_data(exec_state *s, dataset_record *dset)
{
    int err = 0;
    if (s->cmd->opt & OPT_D) {
        // Choosing the database comes first because db_get_series is given no database name of its
        // own. If the choice fails, nothing is fetched.
        err = use_named_db(get_optval_string(DATA, OPT_D), (s->cmd->opt & OPT_W) != 0);
    } else if (s->cmd->opt & OPT_W) {
        sikvo_errmsg_set("data --www: the database is named by --db");
        err = ERR_BAD_OPTS;
    }
    if (!err) err = db_get_series(s->cmd->param, dset, s->cmd->opt, s->prn);
    if (!err && sikvo_messages_on()) maybe_list_series(dset, s->prn);
    return err;
}

int do_join(exec_state *s, dataset_record *dset)
{
    int err = need_data(dset);
    // Note the order: the second parameter is passed before the first. The options go along whole,
    // and their values stay with the command's option store.
    return err ? err : lib_join_data(parm2_of(s), param_of(s), dset, s->cmd->opt, s->prn);
}

// Option letters have meaning only within their own command: OPT_R is "rowoffset" here, "restrict"
// for smpl and "repday" for dataset. A handler must therefore test a letter against its own table.
const sikvo_option_word open_opts[] = {
    {OPT_S, "sheet", OPTV_REQUIRED},   {OPT_C, "coloffset", OPTV_REQUIRED},
    {OPT_R, "rowoffset", OPTV_REQUIRED}, {OPT_W, "www", OPTV_NONE},
    {OPT_P, "preserve", OPTV_NONE},    {OPT_Q, "quiet", OPTV_NONE},
    {OPT_M, "matrix", OPTV_REQUIRED},
};
const sikvo_option_word append_opts[] = {
    {OPT_S, "sheet", OPTV_REQUIRED},   {OPT_C, "coloffset", OPTV_REQUIRED},
    {OPT_R, "rowoffset", OPTV_REQUIRED}, {OPT_X, "fixed-sample", OPTV_NONE},
    {OPT_Q, "quiet", OPTV_NONE},
};
const sikvo_option_word store_opts[] = {
    {OPT_Z, "gzipped", OPTV_OPTIONAL}, {OPT_M, "octave", OPTV_NONE},
    {OPT_R, "r", OPTV_NONE},           {OPT_G, "pcgive", OPTV_NONE},
    {OPT_J, "jmulti", OPTV_NONE},      {OPT_D, "database", OPTV_NONE},
    {OPT_X, "omit-obs", OPTV_NONE},    {OPT_F, "overwrite", OPTV_NONE},
};
const sikvo_option_word nulldata_opts[] = {{OPT_P, "preserve", OPTV_NONE}};
// do_setobs acts on the last three itself (panel-time, panel-vars, panel-groups) and passes the
// other five to simple_set_obs.
const sikvo_option_word setobs_opts[] = {
    {OPT_T, "time-series", OPTV_NONE},    {OPT_S, "stacked-time-series", OPTV_NONE},
    {OPT_C, "stacked-cross-section", OPTV_NONE}, {OPT_X, "cross-section", OPTV_NONE},
    {OPT_N, "special-time-series", OPTV_NONE}, {OPT_I, "panel-time", OPTV_NONE},
    {OPT_P, "panel-vars", OPTV_NONE},     {OPT_G, "panel-groups", OPTV_NONE},
};
// The restricting options that do_smpl groups in restrict_opts are drawn from this table, so a new
// one of that sort must be added in both places.
const sikvo_option_word smpl_opts[] = {
    {OPT_F, "full", OPTV_NONE},        {OPT_X, "time", OPTV_NONE},
    {OPT_U, "unit", OPTV_NONE},        {OPT_R, "restrict", OPTV_NONE},
    {OPT_N, "random", OPTV_NONE},      {OPT_O, "dummy", OPTV_NONE},
    {OPT_P, "replace", OPTV_NONE},     {OPT_T, "permanent", OPTV_NONE},
    {OPT_B, "balanced", OPTV_NONE},    {OPT_M, "no-missing", OPTV_NONE},
    {OPT_A, "no-all-missing", OPTV_NONE}, {OPT_W, "no-weekends", OPTV_NONE},
};
const sikvo_option_word setinfo_opts[] = {
    {OPT_D, "description", OPTV_REQUIRED}, {OPT_G, "graph-name", OPTV_REQUIRED},
    {OPT_I, "discrete", OPTV_NONE},        {OPT_C, "continuous", OPTV_NONE},
    {OPT_O, "coded", OPTV_NONE},           {OPT_N, "numeric", OPTV_NONE},
};
// Shared by labels and markers. The file names are read back under the index of the command that
// is running, so the two don't mix.
const sikvo_option_word marker_opts[] = {
    {OPT_D, "delete", OPTV_NONE}, {OPT_F, "from-file", OPTV_REQUIRED},
    {OPT_T, "to-file", OPTV_REQUIRED},
};
const sikvo_option_word dataset_opts[] = {
    {OPT_W, "weekstart", OPTV_REQUIRED}, {OPT_R, "repday", OPTV_REQUIRED},
};
const sikvo_option_word print_opts[] = {
    {OPT_O, "byobs", OPTV_NONE}, {OPT_M, "matrix", OPTV_NONE}, {OPT_N, "numeric", OPTV_NONE},
};
const sikvo_option_word join_opts[] = {
    {OPT_D, "data", OPTV_REQUIRED},   {OPT_I, "ikey", OPTV_REQUIRED},
    {OPT_O, "okey", OPTV_REQUIRED},   {OPT_F, "filter", OPTV_REQUIRED},
    {OPT_A, "aggr", OPTV_REQUIRED},   {OPT_H, "no-header", OPTV_NONE},
    {OPT_V, "verbose", OPTV_NONE},
};
const sikvo_option_word data_opts[] = {
    {OPT_C, "compact", OPTV_REQUIRED}, {OPT_N, "name", OPTV_REQUIRED},
    {OPT_D, "db", OPTV_REQUIRED},      {OPT_W, "www", OPTV_NONE},
};
const sikvo_option_word delete_opts[] = {{OPT_D, "db", OPTV_NONE}};

// One row per command: its index, its handler and its option table. opts is null and nopts 0 for a
// command without options.
struct data_command {
    int ci;
    sikvo_cmd_handler fn;
    const sikvo_option_word *opts;
    int nopts;
};

// Expands to two initialisers, the table and its length, so append_opts gives append_opts, 5. It
// needs a real array: with a pointer the division would not give the number of entries.
#define OPTS(t) t, (int) (sizeof t / sizeof t[0])

// A new data command needs a row here to be registered. Labels and markers have separate rows with
// the same handler, which tells them apart by the command index.
const data_command commands[] = {
    {OPEN, do_open, OPTS(open_opts)},       {APPEND, do_append, OPTS(append_opts)},
    {STORE, do_store, OPTS(store_opts)},    {NULLDATA, do_nulldata, OPTS(nulldata_opts)},
    {SETOBS, do_setobs, OPTS(setobs_opts)}, {SMPL, do_smpl, OPTS(smpl_opts)},
    {DELETE, do_delete, OPTS(delete_opts)}, {RENAME, do_rename, nullptr, 0},
    {SETINFO, do_setinfo, OPTS(setinfo_opts)}, {LABELS, do_markers, OPTS(marker_opts)},
    {MARKERS, do_markers, OPTS(marker_opts)}, {DATASET, do_dataset, OPTS(dataset_opts)},
    {PRINT, do_print, OPTS(print_opts)},    {JOIN, do_join, OPTS(join_opts)},
    {DATA, do_data, OPTS(data_opts)},
};

// Registers the commands from its constructor, which runs when the program's static objects are
// set up, so no call from elsewhere is needed. The one instance must stay below the tables, since
// objects in a source file are initialised in the order of their definitions.
struct registrar {
    registrar()
    {
        for (const data_command &c : commands) {
            sikvo_register_command(c.ci, c.fn);
            // Registration passes the table's address; the tables have static storage and so last
            // as long as the program. A command with no options is skipped.
            if (c.nopts > 0) sikvo_register_options(c.ci, c.opts, c.nopts);
        }
    }
} registrar_instance;

} // namespace
