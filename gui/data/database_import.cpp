// Database series from an index window: the selected rows become the
// core's listing, their values are read into a temporary dataset spanning
// them all, and are then shown, graphed or imported (recorded as "open" and
// "data" lines so that the command log replays the import).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "sikvo/net.h"
#include "base_utils.h"
#include "database.h"
#include "datafiles_priv.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "library.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// Takes the rows selected in an index window through one sequence in gui_get_db_series: the rows
// are parsed into a listing, a temporary dataset spanning all the series is laid out, and their
// values are read into it. The mode then selects printing, graphing or importing. With no data
// open, the temporary dataset itself becomes the session's dataset; otherwise the series are
// copied into the open one, one by one. The order matters, because laying out the dataset sets
// each series' column and start position, which the import uses to find its values.
enum { DB_COL_NAME, DB_COL_DESC, DB_COL_INFO, DB_COL_OFFSET };

using db_holder = std::unique_ptr<dbwrapper, void (*)(dbwrapper *)>;

// A role not named here is treated as a native database, the same default that read_one_series
// uses.
int db_kind_of(const windata_t *vwin)
{
    switch (vwin->role) {
    case RATS_DB_INDEX: return DB_KIND_RATS;
    case PCGIVE_DB_INDEX: return DB_KIND_PCGIVE;
    case REMOTE_DB_INDEX: return DB_KIND_SERVER;
    default: return DB_KIND_NATIVE;
    }
}

// Letters not listed give 1, so 'Q' yields 4 and dated, while 'U' yields 1 with undated set.
int pd_of_letter(char c, int *undated)
{
    *undated = c == 'U';
    switch (c) {
    case 'B': return 5;
    case 'D': return 7;
    case 'M': return 12;
    case 'Q': return 4;
    case 'S': return 6;
    case 'W': return 52;
    default: return 1;
    }
}

// Fills s only when the whole info line could be read; on false, s is left as it was.
bool fill_series_info(windata_t *vwin, int row, series_info *s)
{
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, row)) return false;
    gchar *name = nullptr, *desc = nullptr, *info = nullptr;
    int offset = 0;
    gtk_tree_model_get(model, &iter, DB_COL_NAME, &name, DB_COL_DESC, &desc, DB_COL_INFO, &info,
                       DB_COL_OFFSET, &offset, -1);
    char pdc = 0, st[11] = "", en[11] = "";
    int nobs = 0;
    // Suppressed fields are not counted, so 4 means that every wanted field was found. "Q 1950:1 -
    // 1959:4 n = 40" gives 'Q', "1950:1", "1959:4" and 40, skipping "-", "n" and "=". The width of
    // 10 matches the 11-byte buffers.
    bool ok = info && sscanf(info, "%c %10s %*s %10s %*s %*s %d", &pdc, st, en, &nobs) == 4;
    if (ok) {
        g_strlcpy(s->varname, name, VNAMELEN);
        series_info_set_description(s, desc);
        s->nobs = nobs;
        s->pd = pd_of_letter(pdc, &s->undated);
        s->offset = offset;
        // the core reads dates with four-digit years, with "-" or "/"
        g_strlcpy(s->stobs, st, OBSLEN);
        g_strlcpy(s->endobs, en, OBSLEN);
    }
    g_free(name);
    g_free(desc);
    g_free(info);
    return ok;
}

// The listing of the selected rows, or null after the message.
dbwrapper *selected_listing(windata_t *vwin)
{
    // list[0] is the number of rows and the row numbers follow, so series i comes from list[i +
    // 1].
    int *list = db_get_selection_list(vwin);
    if (list == nullptr) return nullptr;
    dbwrapper *dw = dbwrapper_new(list[0], vwin->fname, db_kind_of(vwin));
    for (int i = 0; dw && i < list[0]; i++) {
        if (!fill_series_info(vwin, list[i + 1], &dw->sinfo[i])) {
            errbox(_("Failed to parse series information"));
        } else if (dw->sinfo[i].pd != dw->sinfo[0].pd) {
            errbox(_("Can't operate on series with different frequencies"));
        } else {
            continue;
        }
        dbwrapper_destroy(dw);
        // A null dw ends the loop through its condition, so the list is freed on this path too.
        dw = nullptr;
    }
    free(list);
    return dw;
}

// A dataset description of the listed frequency starting at stobs, for
// placing the series' starts; false when the label does not suit.
bool set_up_obs(dataset_record *d, const series_info &s, const char *stobs)
{
    char start[OBSLEN];
    // The label is converted in a copy, so the listing keeps its date as it was read.
    g_strlcpy(start, stobs, OBSLEN);
    colonize_obs(start);
    return simple_set_obs(d, s.pd, start, s.undated ? OPT_X : OPT_NONE) == 0;
}

int obs_position(const char *label, const dataset_record *probe)
{
    char obs[OBSLEN];
    g_strlcpy(obs, label, OBSLEN);
    colonize_obs(obs);
    return dateton(obs, probe);
}

// The temporary dataset spanning all the listed series, or null.
dataset_record *make_db_dataset(dbwrapper *dw)
{
    int first = 0;
    std::vector<double> x(dw->nv);
    for (int i = 0; i < dw->nv; i++) {
        series_info &s = dw->sinfo[i];
        // These numeric dates serve only to find the earliest series; the distances between starts
        // are measured later through the probe.
        x[i] = get_date_x(s.pd, s.stobs);
        fprintf(stderr, "var %d: nobs=%d, pd=%d, stobs='%s', sd0=%g\n", i, s.nobs, s.pd, s.stobs, x[i]);
        // The strict comparison keeps the first of several series that start together.
        if (x[i] < x[first]) first = i;
        // Column 0 is left out of the numbering, which is why the dataset is created with nv + 1
        // columns.
        s.v = i + 1;
    }
    const series_info &s0 = dw->sinfo[first];
    // each series starts as many observations after the earliest as the
    // core's own calendar says
    std::unique_ptr<dataset_record, void (*)(dataset_record *)> probe(datainfo_new(), destroy_dataset);
    // The probe holds no series values; it exists to turn date labels into positions, and its
    // holder releases it on every return.
    probe->n = 1;
    if (!set_up_obs(probe.get(), s0, s0.stobs)) {
        errbox(_("Failed to parse series information"));
        return nullptr;
    }
    int n = 0;
    for (int i = 0; i < dw->nv; i++) {
        series_info &s = dw->sinfo[i];
        int k = obs_position(s.stobs, probe.get());
        // A negative position means that the label has no place in the probe's calendar, and one
        // such series ends the whole operation.
        if (k < 0) {
            errbox(_("Failed to parse series information"));
            return nullptr;
        }
        s.t1 = k;
        // t2 is the last position itself, not one past it: a series starting at 4 with 40
        // observations ends at 43.
        s.t2 = k + s.nobs - 1;
        // n grows to the latest end. Series at 0 to 39 and at 4 to 43 need 44 observations, more
        // than either one has.
        n = std::max(n, s.t2 + 1);
    }
    fprintf(stderr, "min(sd0) = %g, stobs='%s', n = %d\n", x[first], s0.stobs, n);
    dataset_record *d = create_new_dataset(dw->nv + 1, n, 0);
    if (d == nullptr) {
        nomem();
        return nullptr;
    }
    // The probe has already accepted the same frequency and start, so the result is not tested
    // again.
    set_up_obs(d, s0, s0.stobs);
    return d;
}

// fetched: the server database's downloaded copy, for DB_KIND_SERVER
int read_one_series(windata_t *vwin, dbwrapper *dw, const char *fetched, series_info *s,
                    double **Z)
{
    switch (dw->kind) {
    case DB_KIND_PCGIVE: return get_pcgive_db_data(vwin->fname, s, Z);
    case DB_KIND_RATS: return get_rats_db_data(vwin->fname, s, Z);
    case DB_KIND_SERVER: return get_fetched_db_data(vwin->fname, fetched, s, Z);
    default: return get_native_db_data(vwin->fname, s, Z);
    }
}

void access_error(void)
{
    errbox_printf("%s\n%s", _("Couldn't access binary datafile"), sikvo_errmsg_get());
}

// Reads every listed series; false after "Couldn't access binary datafile".
// A server database is downloaded once for all the series.
bool read_db_values(windata_t *vwin, dbwrapper *dw, dataset_record *d, int mode)
{
    std::unique_ptr<char, decltype(&free)> fetched(nullptr, free);
    if (dw->kind == DB_KIND_SERVER) {
        int err = 0;
        // The holder releases the downloaded copy with free on every return. A null result, not
        // err, is what marks a failure here.
        fetched.reset(fetch_remote_db(vwin->fname, &err));
        if (fetched == nullptr) {
            access_error();
            return false;
        }
    }
    for (int i = 0; i < dw->nv; i++) {
        series_info *s = &dw->sinfo[i];
        int err = read_one_series(vwin, dw, fetched.get(), s, d->Z);
        // Missing observations don't stop the reading: the name and label are still set, and only
        // an import warns about them.
        if (err == ERR_MISSING_OBS) {
            if (mode == DB_IMPORT) warnbox(_("Warning: series has missing observations"));
        } else if (err) {
            access_error();
            return false;
        }
        // i + 1 is the column that make_db_dataset gave this series as s->v.
        g_strlcpy(d->varname[i + 1], s->varname, VNAMELEN);
        if (s->descrip) series_set_label(d, i + 1, s->descrip);
    }
    return true;
}

void display_dbdata(const dataset_record *d)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) return;
    printdata(nullptr, nullptr, d, OPT_O, prn);
    // v counts column 0 too, so a single series gives v = 2 and the narrow window of 36.
    view_buffer(prn, d->v > 2 ? 72 : 36, 350, _("sikvo: display database series"), PRINT, nullptr);
}

void graph_dbdata(const dataset_record *d)
{
    // The list starts with its own length: three series give v = 4 and the list 3, 1, 2, 3.
    std::vector<int> list = {d->v - 1};
    for (int i = 1; i < d->v; i++) list.push_back(i);
    // Data that are not time series have no time axis to plot against and are shown as boxplots.
    int err = dataset_is_time_series(d) ? gnuplot(list.data(), nullptr, d, OPT_O | OPT_T)
                                        : boxplots(list.data(), nullptr, d, OPT_O);
    gui_graph_handler(err);
}

void set_name_and_label(int v, const series_info &s)
{
    g_strlcpy(dataset->varname[v], s.varname, VNAMELEN);
    if (s.descrip) series_set_label(dataset, v, s.descrip);
}

void import_into_empty(dbwrapper *dw, dataset_record *d)
{
    if (dataset) destroy_dataset(dataset);
    // The session takes d over here, so gui_get_db_series must return without destroying it.
    dataset = d;
    // The "open" line has to come before the "data" lines, as those name series of the opened
    // database.
    record_db_open_command(dw);
    for (int i = 0; i < dw->nv; i++) {
        set_name_and_label(i + 1, dw->sinfo[i]);
        record_db_import(dw->sinfo[i].varname, 0, 0);
    }
    data_status |= 0x30;
    register_data(DATA_REG_MODIFIED);
}

bool lower_frequency_ok(windata_t *vwin, dbwrapper *dw)
{
    int nlow = 0;
    // Each comparison adds 0 or 1, so nlow counts the series of a lower frequency than the open
    // dataset.
    for (int i = 0; i < dw->nv; i++) nlow += dw->sinfo[i].pd < dataset->pd;
    if (nlow == 0) return true;
    const char *q = nlow == dw->nv
        ? _("The data to be imported are of a lower frequency\nthan the current dataset. OK to proceed?")
        : _("Some of the data to be imported are of a lower frequency\nthan the current dataset. OK to proceed?");
    return yes_no_help_dialog(q, DataExpand, vwin->toplevel) == SIKVO_YES;
}

// Puts series s into the open dataset; false ends the import.
bool import_one(windata_t *vwin, dbwrapper *dw, dataset_record *d, series_info *s, int *method, bool *asked,
                int *expanded)
{
    // A series that fails the range check is reported and skipped. Returning true lets the
    // remaining ones go on.
    int err = db_range_check(s->pd, s->stobs, s->endobs, s->varname, dataset);
    if (err) {
        gui_errmsg(err);
        return true;
    }
    int v = series_index(dataset, s->varname);
    // An index of 0, or one equal to dataset->v, means that the name is not in the dataset.
    bool exists = v > 0 && v < dataset->v;
    if (exists && series_get_compact_method(dataset, v) != COMPACT_NONE) {
        *method = series_get_compact_method(dataset, v);
    }
    bool compacted = s->pd > dataset->pd;
    if (compacted) {
        // The dialog appears at most once in an import, because asked and method belong to
        // import_into_open and carry the answer on to the later series.
        if (!*asked) {
            int target = dataset->pd;
            data_compact_dialog(s->pd, &target, nullptr, method, nullptr, vwin->toplevel);
            *asked = true;
            // A method of 0 after the dialog ends the import of all the series, not just this one.
            if (*method == 0) return false;
        }
        // Spreading is complete within handle_compact_spread, so this branch records the import
        // itself and skips the single-column copy below.
        if (*method == COMPACT_SPREAD) {
            if (handle_compact_spread(d->Z, s, dataset, nullptr)) return false;
            record_db_import(s->varname, 1, COMPACT_SPREAD);
            return true;
        }
    }
    if (!exists) {
        if (dataset_add_series(dataset, 1)) {
            nomem();
            return false;
        }
        // The new series was added at the end, so it is the last column.
        v = dataset->v - 1;
    } else if (dw->nv == 1) {
        // The question is asked only when one series is imported; in a larger selection an
        // existing series of the same name is replaced without it.
        if (yes_no_dialog("sikvo", _("There is already a variable of this name\nin the dataset.  OK to overwrite it?"),
                          vwin->toplevel) != SIKVO_YES) {
            return false;
        }
    }
    // The temporary column begins at the earliest start of all the series, so t1 is added to reach
    // this one's first value. With t1 = 4 the first four places are passed over, and nobs counts
    // from there.
    err = transcribe_db_data(dataset, v, d->Z[s->v] + s->t1, s->pd, s->nobs, s->stobs, *method);
    if (err) {
        gui_errmsg(err);
        // Only a column added above is taken away again; a series that existed before stays in the
        // dataset.
        if (!exists) dataset_drop_last_variables(dataset, 1);
        return false;
    }
    set_name_and_label(v, *s);
    // expanded is 0 for no expanded series, the series number for exactly one and -1 for more. If
    // series 7 and 8 are expanded, it goes from 0 to 7 and then to -1.
    if (s->pd < dataset->pd) {
        series_set_orig_pd(dataset, v, s->pd);
        *expanded = *expanded == 0 ? v : -1;
    }
    record_db_import(s->varname, compacted, *method);
    return true;
}

void import_into_open(windata_t *vwin, dbwrapper *dw, dataset_record *d)
{
    // Checking the first series is enough, as selected_listing refuses mixed frequencies.
    if (check_db_import_conversion(dw->sinfo[0].pd, dataset)) {
        warnbox(_("Sorry, can't handle this frequency conversion"));
        return;
    }
    record_db_open_command(dw);
    if (!lower_frequency_ok(vwin, dw)) return;
    int method = COMPACT_AVG, expanded = 0;
    bool asked = false;
    for (int i = 0; i < dw->nv; i++) {
        if (!import_one(vwin, dw, d, &dw->sinfo[i], &method, &asked, &expanded)) break;
    }
    // This runs after an early stop as well, since series imported before it remain in the
    // dataset.
    register_data(DATA_REG_MODIFIED);
    // Only a single expanded series leads to the offer; 0 and -1 both fail this test.
    if (expanded > 0) give_tdisagg_option(expanded);
}

std::string db_file_name(const dbwrapper *dw, int *kind)
{
    *kind = dw ? dw->kind : DB_KIND_DBNOMICS;
    if (dw == nullptr) return "dbnomics";
    // An empty name tells record_db_open_command that there is nothing to record.
    if (dw->fname == nullptr || *dw->fname == '\0') return "";
    std::string name = dw->fname;
    if (dw->kind == DB_KIND_NATIVE) name += ".bin";
    else if (dw->kind == DB_KIND_PCGIVE) name += ".bn7";
    return name;
}

} // namespace

// When not empty, this id replaces the series name in the recorded "data" line, and the name moves
// to the --name option.
std::string dbnomics_id;

// A non-null dbset selects the dbnomics route, where Z and s are not used. Any failure has been
// shown to the user by the time the error code is returned.
int handle_compact_spread(double **Z, series_info *s, dataset_record *dset, dataset_record *dbset)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) return ERR_NO_MEMORY;
    int err = dbset != nullptr ? lib_spread_dbnomics_data(dset, dbset, prn)
                               : lib_spread_db_data(Z, s, dset, prn);
    if (err) {
        // Text printed by the core is preferred, being more exact than the general message for the
        // error code.
        const char *text = sikvo_print_get_buffer(prn);
        if (text && *text) errbox(text);
        else gui_errmsg(err);
    }
    sikvo_print_destroy(prn);
    return err;
}

void give_tdisagg_option(int v)
{
    gchar *q = g_strdup_printf(_("Disaggregate %s now?"), dataset->varname[v]);
    int resp = yes_no_dialog(_("database import"), q, nullptr);
    g_free(q);
    if (resp == SIKVO_YES) tdisagg_dialog(v);
}

int record_db_open_command(dbwrapper *dw)
{
    int kind = 0;
    std::string name = db_file_name(dw, &kind);
    if (name.empty()) return 0;
    const char *cur = get_db_name();
    // Nothing is recorded when this database is already the current one, so repeated imports from
    // it share one "open" line. The same holds when the core refuses the name.
    if ((cur && name == cur) || set_db_name(name.c_str(), kind, nullptr) != 0) return 0;
    const char *binbase = sikvo_binbase();
    // A native database under the core's own folder is recorded by file name alone:
    // "/base/db/x.bin" gives "open x.bin".
    if (kind == DB_KIND_NATIVE && binbase && *binbase && name.find(binbase) != std::string::npos) {
        lib_command_sprintf("open %s", strrslash(name.c_str()) ? strrslash(name.c_str()) + 1 : name.c_str());
    } else if (kind == DB_KIND_SERVER) {
        lib_command_sprintf("open %s --www", name.c_str());
    } else if (name.find(' ') != std::string::npos) {
        // Without the quotes, a name with blanks would be split into several words on replay.
        lib_command_sprintf("open \"%s\"", name.c_str());
    } else {
        lib_command_sprintf("open %s", name.c_str());
    }
    return record_command_verbatim();
}

void record_db_import(const char *varname, int compact, int method)
{
    // The position in the table is the compaction method, so 1 gives "sum" and 4 gives "last"; a
    // null entry adds no option. The table must reach COMPACT_SPREAD, the only upper bound tested
    // before the lookup.
    static const char *words[] = {nullptr, "sum", nullptr, "first", "last", nullptr, "spread"};
    const char *w = compact && method >= 0 && method <= COMPACT_SPREAD ? words[method] : nullptr;
    // A plain import of X compacted with method 1 is recorded as "data X --compact=sum".
    std::string line = dbnomics_id.empty() ? std::string("data ") + varname
                                           : "data " + dbnomics_id + " --name=" + varname;
    if (w) line += std::string(" --compact=") + w;
    lib_command_strcpy(line.c_str());
    record_command_verbatim();
}

void gui_get_db_series(windata_t *vwin, int mode)
{
    // The holder frees the listing on every return; the dataset d has to be destroyed by hand.
    db_holder dw(selected_listing(vwin), dbwrapper_destroy);
    if (!dw) return;
    dataset_record *d = make_db_dataset(dw.get());
    if (d == nullptr) return;
    if (!read_db_values(vwin, dw.get(), d, mode)) {
        destroy_dataset(d);
        return;
    }
    if (mode == DB_DISPLAY) {
        display_dbdata(d);
    } else if (mode == DB_GRAPH) {
        graph_dbdata(d);
    } else if (data_status == 0 || dataset == nullptr || dataset->v == 0) {
        import_into_empty(dw.get(), d);
        // Returning here skips the destroy call below, because d is now the session's dataset.
        return;
    } else {
        import_into_open(vwin, dw.get(), d);
    }
    destroy_dataset(d);
}
