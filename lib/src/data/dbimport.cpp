// Fetching database series into the dataset: the data command, with the
// series compacted to a lower frequency of the data, expanded to a higher
// one or spread into a MIDAS set.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <glib.h>

#include "sikvo/bundle.h"
#include "sikvo/dbnomics.h"
#include "data_internal.h"
#include "db_internal.h"
#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/database.h"
#include "sikvo/genr.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

using dset_holder = std::unique_ptr<dataset_record, void (*)(dataset_record *)>;
using db_holder = std::unique_ptr<dbwrapper, void (*)(dbwrapper *)>;

// Fetches named series from the open database and places them in the dataset by date. A series is
// first described by a series_info, its stated range is checked against its count of values, and
// the values are read. They then go into a temporary one-series dataset, which is converted to the
// data's frequency and aligned through observation labels before anything is copied. Without data
// open, the first series becomes the dataset itself. Importing into open data needs the full
// sample, and a compaction method can come from the command, from the existing series or from the
// default, averaging.
bool regular_pd(int pd) { return pd == 1 || pd == 4 || pd == 12; }

bool dated(const dataset_record *d)
{
    return d->structure == TIME_SERIES || d->structure == SPECIAL_TIME_SERIES;
}

// A one-series dataset of the values as the database has them; frequency
// 1 starting at "1" is undated.
dataset_record *source_dataset(const double *x, int pd, int nobs, const char *stobs, int *err)
{
    // The caller owns the result. Until release() the holder destroys the dataset, so a start
    // label that simple_set_obs refuses leaks nothing.
    dset_holder d(create_new_dataset(2, nobs, 0), destroy_dataset);
    if (!d) {
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    memcpy(d->Z[1], x, (size_t) nobs * sizeof(double));
    char start[OBSLEN];
    // Works on a copy, as colonize_obs edits in place and the caller's label must stay as it is.
    // "2015.3" becomes "2015:3".
    g_strlcpy(start, stobs ? stobs : "1", sizeof start);
    colonize_obs(start);
    *err = simple_set_obs(d.get(), pd, start, 0);
    return *err ? nullptr : d.release();
}

// The source in the frequency of the data.
int convert_frequency(dataset_record *src, const dataset_record *dset, int method)
{
    // Changes src in place and leaves dset alone. Afterwards positions in the two can be compared
    // one to one.
    if (src->pd > dset->pd) return compact_dataset(src, dset->pd, method, 0, 0);
    if (src->pd < dset->pd) return expand_dataset(src, dset->pd);
    return 0;
}

// Position in dset of the source's first observation; false when the two
// do not overlap.
bool align(const dataset_record *src, const dataset_record *dset, int *offset)
{
    // A source starting at 2015:1 in quarterly data from 2014:1 has offset 4. If its start has no
    // position in dset, the start of dset is looked up in the source instead: a source from 2010:1
    // and data from 2012:1 give b = 8 and offset -8.
    int a = dateton(src->stobs, dset);
    if (a >= 0) {
        *offset = a;
    } else {
        int b = dateton(dset->stobs, src);
        if (b < 0) return false;
        *offset = -b;
    }
    // dateton does not stop at the last observation, so the overlap needs its own test: the source
    // must begin before dset ends and end after dset begins.
    return *offset < dset->n && *offset + src->n > 0;
}

// Sets the message and returns the error code, so that callers can return the call directly.
int no_overlap(const char *name, const dataset_record *dset)
{
    sikvo_errmsg_sprintf("%s: the series has no observations in the data range %s - %s", name,
                         dset->stobs, dset->endobs);
    return ERR_INVALID_ARG;
}

int need_full_sample(const dataset_record *dset)
{
    if (!dataset_is_subsampled(dset)) return 0;
    sikvo_errmsg_set("Please restore the full sample before importing series");
    return ERR_INVALID_ARG;
}

// Source series i into series j of dset, missing where it does not reach.
void copy_aligned(dataset_record *dset, int j, const dataset_record *src, int i, int offset)
{
    // Fills the whole of series j, so refetching an existing series also replaces old values
    // outside the source's range with NAN. With offset -8, t = 0 takes source value 8.
    for (int t = 0; t < dset->n; t++) {
        int s = t - offset;
        dset->Z[j][t] = (s >= 0 && s < src->n) ? src->Z[i][s] : NAN;
    }
}

int compact_method_from_word(const char *w, int *method)
{
    static const struct { const char *word; int method; } words[] = {
        {"avg", COMPACT_AVG},   {"average", COMPACT_AVG}, {"sum", COMPACT_SUM},
        {"first", COMPACT_SOP}, {"last", COMPACT_EOP},    {"spread", COMPACT_SPREAD},
    };
    // Words are matched exactly, including case, and *method keeps its value when none matches.
    for (const auto &e : words) {
        if (strcmp(w, e.word) == 0) {
            *method = e.method;
            return 0;
        }
    }
    sikvo_errmsg_sprintf("data: unknown compaction method '%s'", w);
    return ERR_INVALID_ARG;
}

// Reads the index of the open file database, without the values. An empty holder comes with *err
// set; DB.NOMICS has no such index and is dealt with by db_get_series beforehand.
db_holder current_listing(int *err)
{
    int kind = current_db_kind();
    db_holder dw(nullptr, dbwrapper_destroy);
    if (kind == DB_KIND_NATIVE) {
        dw.reset(read_native_db_index(get_db_name()));
    } else if (kind == DB_KIND_PCGIVE) {
        std::string in7 = pcgive_base_of(get_db_name()) + ".in7";
        FILE *fp = sikvo_fopen(in7.c_str(), "r");
        if (fp != nullptr) {
            dw.reset(read_pcgive_db(get_db_name(), fp));
            fclose(fp);
        } else {
            sikvo_errmsg_sprintf("Couldn't open %s", in7.c_str());
        }
    } else {
        sikvo_errmsg_set("data: no database is open (open one with \"open\")");
        *err = ERR_INVALID_ARG;
        // Returns here so that the code for a missing database is not replaced by ERR_BAD_DATA
        // below.
        return dw;
    }
    if (!dw) *err = ERR_BAD_DATA;
    return dw;
}

// The range an index gives must hold the number of values it gives: the
// range decides how much room the data's frequency takes.
int check_range(const series_info *si)
{
    int err = 0;
    double x0 = NAN;
    const char *start = si->undated ? "1" : si->stobs;
    // One missing value is enough to set up the date structure, because dateton accepts labels
    // past the end. For quarterly 2000:1 to 2004:4 the last label has position 19, so nobs must be
    // 20.
    dset_holder a(source_dataset(&x0, si->pd, 1, start, &err), destroy_dataset);
    if (!err && dateton(si->endobs, a.get()) + 1 != si->nobs) {
        sikvo_errmsg_sprintf("%s: the range %s - %s does not hold %d observations", si->varname, start,
                             si->endobs, si->nobs);
        err = ERR_BAD_DATA;
    }
    return err;
}

int read_values(const dbwrapper *dw, series_info *si, std::vector<double> &vals)
{
    // Both checks come before vals is sized, since nobs is taken from the index and could ask for
    // far more room than the file justifies.
    if (int err = check_range(si)) return err;
    size_t width = dw->kind == DB_KIND_PCGIVE ? 8 : 4;
    if (!db_values_fit(db_values_path(dw->fname, dw->kind), si->offset, width, si->nobs)) {
        sikvo_errmsg_set("Couldn't access binary datafile");
        return ERR_BAD_DATA;
    }
    vals.assign((size_t) si->nobs, NAN);
    // The readers store into Z[si->v] from t1 to t2, so series 1 is pointed at vals and the range
    // set to cover it all. This changes v, t1 and t2 in the listing's own entry.
    double *Z[2] = {nullptr, vals.data()};
    si->v = 1;
    si->t1 = 0;
    si->t2 = si->nobs - 1;
    int err = dw->kind == DB_KIND_PCGIVE ? get_pcgive_db_data(dw->fname, si, Z)
                                         : get_native_db_data(dw->fname, si, Z);
    // Missing observations are a normal outcome for an import and do not count as failure.
    return err == ERR_MISSING_OBS ? 0 : err;
}

// The first series fetched without data open makes the dataset.
int start_dataset(dataset_record *dset, const series_info *si, const std::vector<double> &vals,
                  const char *name)
{
    int err = 0;
    dataset_record *d = source_dataset(vals.data(), si->pd, si->nobs, si->undated ? "1" : si->stobs, &err);
    if (d == nullptr) return err;
    // Name and label are set on d first, because d is not used again once its contents have been
    // handed over.
    snprintf(d->varname[1], VNAMELEN, "%s", name);
    if (si->descrip) series_set_label(d, 1, si->descrip);
    dataset_take_contents(dset, d);
    return 0;
}

// One series into open data under the given name.
int import_series(dataset_record *dset, const series_info *si, const std::vector<double> &vals,
                  const char *name, int method, bool method_given, PRN *prn)
{
    // A nonzero result means that the conversion is not possible. This and the range check run
    // before a series is added, so a refusal leaves the dataset unchanged.
    if (check_db_import_conversion(si->pd, dset)) {
        sikvo_errmsg_set("Sorry, can't handle this frequency conversion");
        return ERR_INVALID_ARG;
    }
    int err = db_range_check(si->pd, si->stobs, si->endobs, si->varname, dset);
    if (err) return err;
    int j = current_series_index(dset, name);
    // A method given with the command wins; otherwise an existing series keeps the one recorded
    // for it, and a new series gets the default passed in.
    if (!method_given && j > 0 && series_get_compact_method(dset, j) > COMPACT_NONE) {
        method = series_get_compact_method(dset, j);
    }
    if (si->pd > dset->pd && method == COMPACT_SPREAD) {
        // The cast only fits the parameter type: lib_spread_db_data copies from Z and does not
        // write to it.
        double *Z[2] = {nullptr, const_cast<double *>(vals.data())};
        series_info one = *si;
        one.v = 1;
        one.t1 = 0;
        one.t2 = si->nobs - 1;
        return lib_spread_db_data(Z, &one, dset, prn);
    }
    // Spreading makes sense for a higher-frequency source; in other cases it falls back to
    // averaging.
    if (method == COMPACT_SPREAD) method = COMPACT_AVG;
    bool added = j <= 0;
    if (added && (j = dataset_add_named_series(dset, name, nullptr)) < 0) return ERR_NO_MEMORY;
    char stobs[OBSLEN];
    g_strlcpy(stobs, si->undated ? "1" : si->stobs, sizeof stobs);
    err = transcribe_db_data(dset, j, vals.data(), si->pd, si->nobs, stobs, method);
    if (err) {
        // The new series is the last one, so dropping one undoes the addition. An existing target
        // is kept, and transcribe_db_data writes to it only after its own checks have passed.
        if (added) dataset_drop_last_variables(dset, 1);
        return err;
    }
    if (si->descrip) series_set_label(dset, j, si->descrip);
    if (si->pd < dset->pd) series_set_orig_pd(dset, j, si->pd);
    // The recorded method is what a later fetch of the same series picks up when the command names
    // none.
    if (si->pd > dset->pd) series_set_compact_method(dset, j, method);
    return 0;
}

} // namespace

// Returns 0 when the conversion can be done and 1 when it cannot. Without data open there is
// nothing to convert to, so any frequency passes.
int check_db_import_conversion(int pd, const dataset_record *dset)
{
    if (dset == nullptr || dset->Z == nullptr) return 0;
    if (dataset_is_panel(dset)) return 1;
    if (pd == dset->pd) return 0;
    if (!dated(dset)) return 1;
    // Annual, quarterly and monthly data convert in both directions.
    if (regular_pd(pd) && regular_pd(dset->pd)) return 0;
    bool calendar_source = is_daily_pd(pd) || pd == 52;
    // Daily and weekly sources can become monthly and daily ones weekly: 5 to 12 and 5 to 52 pass,
    // while 52 to 4 and 12 to 52 do not.
    return (calendar_source && (dset->pd == 12 || (dset->pd == 52 && pd != 52))) ? 0 : 1;
}

int db_range_check(int pd, const char *stobs, const char *endobs, const char *varname,
                   const dataset_record *dset)
{
    // An empty series over the same range, put into the data's frequency
    // as its values would be, tells whether it reaches the data at all.
    const char *name = varname ? varname : "";
    double x0 = NAN;
    int err = 0;
    dset_holder a(source_dataset(&x0, pd, 1, stobs, &err), destroy_dataset);
    if (err) return err;
    // The single-observation dataset turns the end label into a length. A null, unreadable or
    // earlier end label gives less than 1 and is refused.
    int n = dateton(endobs, a.get()) + 1;
    if (n < 1) {
        sikvo_errmsg_sprintf("%s: invalid observation range %s - %s", name, stobs, endobs ? endobs : "");
        return ERR_BAD_DATA;
    }
    std::vector<double> empty((size_t) n, NAN);
    dset_holder s(source_dataset(empty.data(), pd, n, stobs, &err), destroy_dataset);
    if (!err) err = convert_frequency(s.get(), dset, COMPACT_AVG);
    if (err) return err;
    int offset = 0;
    return align(s.get(), dset, &offset) ? 0 : no_overlap(name, dset);
}

int transcribe_db_data(dataset_record *dset, int target, const double *src, int src_pd, int nobs,
                       char *stobs, int method)
{
    // Series 0 is not a valid target, nor is an index of v or more; the caller must have added the
    // series already.
    if (dset == nullptr || src == nullptr || nobs <= 0 || target <= 0 || target >= dset->v) {
        return ERR_INVALID_ARG;
    }
    int err = need_full_sample(dset);
    if (err) return err;
    // Spreading would yield several series, but there is one target here, so it is replaced by
    // averaging, as is an unset method.
    if (method == COMPACT_SPREAD || method <= COMPACT_NONE) method = COMPACT_AVG;
    dset_holder s(source_dataset(src, src_pd, nobs, stobs, &err), destroy_dataset);
    if (!err) err = convert_frequency(s.get(), dset, method);
    if (err) return err;
    int offset = 0;
    if (!align(s.get(), dset, &offset)) return no_overlap(dset->varname[target], dset);
    // The copy is the first write to dset, so a failure in any step above leaves the target series
    // as it was.
    copy_aligned(dset, target, s.get(), 1, offset);
    mark_modified(dset);
    return 0;
}

int lib_spread_db_data(double **Z, const series_info *sinfo, dataset_record *dset, PRN *prn)
{
    if (Z == nullptr || sinfo == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    int err = need_full_sample(dset);
    if (err) return err;
    if (sinfo->pd <= dset->pd) {
        sikvo_errmsg_set("Spreading needs data of a higher frequency than the dataset");
        return ERR_INVALID_ARG;
    }
    int n = sinfo->t2 - sinfo->t1 + 1;
    // Takes the values from t1 to t2 of series v, and sinfo->stobs is read as the label of the
    // value at t1, not of the start of the array.
    dset_holder s(source_dataset(Z[sinfo->v] + sinfo->t1, sinfo->pd, n, sinfo->stobs, &err), destroy_dataset);
    if (!err) {
        // Named before compaction, since the names of the resulting series are read from s
        // afterwards.
        snprintf(s->varname[1], VNAMELEN, "%s", sinfo->varname);
        err = compact_dataset(s.get(), dset->pd, COMPACT_SPREAD, 0, 0);
    }
    if (err) return err;
    int offset = 0;
    if (!align(s.get(), dset, &offset)) return no_overlap(sinfo->varname, dset);
    // Element 0 of the list is reserved for the count, which is filled in at the end: with three
    // series the vector has four elements and set[0] is 3.
    std::vector<int> set(1, 0);
    for (int i = 1; i < s->v; i++) {
        int j = current_series_index(dset, s->varname[i]);
        // A series of the same name is reused and overwritten, so spreading again does not add
        // duplicates.
        if (j <= 0 && (j = dataset_add_named_series(dset, s->varname[i], nullptr)) < 0) return ERR_NO_MEMORY;
        copy_aligned(dset, j, s.get(), i, offset);
        if (sinfo->descrip) series_set_label(dset, j, sinfo->descrip);
        set.push_back(j);
    }
    set[0] = (int) set.size() - 1;
    sikvo_list_set_midas(set.data(), dset);
    mark_modified(dset);
    pprintf(prn, "%s: spread into %d series\n", sinfo->varname, set[0]);
    return 0;
}

// Spreads series 1 of dbset; further series in it are ignored.
int lib_spread_dbnomics_data(dataset_record *dset, dataset_record *dbset, PRN *prn)
{
    if (dset == nullptr || dbset == nullptr || dbset->v < 2 || dbset->n < 1) return ERR_INVALID_ARG;
    // series 1 of the fetched data, described as a database listing would
    series_info si{};
    g_strlcpy(si.varname, dbset->varname[1], sizeof si.varname);
    const char *label = series_get_label(dbset, 1);
    // The description is borrowed from dbset and must not be freed through si. An empty label
    // becomes null, so that no label is set on the new series.
    si.descrip = (label != nullptr && *label != '\0') ? const_cast<char *>(label) : nullptr;
    si.nobs = dbset->n;
    si.pd = dbset->pd;
    ntolabel(si.stobs, 0, dbset);
    ntolabel(si.endobs, dbset->n - 1, dbset);
    si.v = 1;
    si.t1 = 0;
    si.t2 = dbset->n - 1;
    return lib_spread_db_data(dbset->Z, &si, dset, prn);
}

namespace {

// The observation label of a DB.NOMICS period and the frequency it
// implies: "2015" annual, "2018-Q1" quarterly, "2018-S1" half-yearly,
// "2019-03" monthly, "2019-03-05" daily; 0 for any other form.
int dbnomics_period(const char *p, char *obs)
{
    int y = 0, k = 0, d = 0;
    char c = 0;
    size_t len = strlen(p);
    if (len == 4 && sscanf(p, "%4d", &y) == 1) {
        snprintf(obs, OBSLEN, "%d", y);
        return 1;
    }
    // "2019-03" also matches this pattern, with c = '0' and k = 3, so the letter has to be tested
    // before the period is taken as quarterly or half-yearly.
    if (sscanf(p, "%4d-%c%d", &y, &c, &k) == 3 && (c == 'Q' || c == 'S')) {
        snprintf(obs, OBSLEN, "%d:%d", y, k);
        return c == 'Q' ? 4 : 2;
    }
    if (len == 7 && sscanf(p, "%4d-%2d", &y, &k) == 2) {
        // The period number is not checked here. A month 13 or a fifth quarter is refused later,
        // when check_range sets up a dataset from the label.
        snprintf(obs, OBSLEN, "%d:%02d", y, k);
        return 12;
    }
    if (len == 10 && sscanf(p, "%4d-%2d-%2d", &y, &k, &d) == 3) {
        snprintf(obs, OBSLEN, "%s", p);
        return 7;
    }
    return 0;
}

// One DB.NOMICS series by its code, described as a database listing
// would describe it.
int dbnomics_series(const char *code, series_info *si, std::vector<double> &vals)
{
    int err = 0;
    std::unique_ptr<sikvo_bundle, void (*)(sikvo_bundle *)> b(dbnomics_get_series_bundle(code, &err),
                                                               sikvo_bundle_destroy);
    if (!b) return err;
    const sikvo_array *period = sikvo_bundle_get_array(b.get(), "period", &err);
    const sikvo_matrix *value = err ? nullptr : sikvo_bundle_get_matrix(b.get(), "value", &err);
    int n = err ? 0 : sikvo_array_get_length(period);
    // The frequency is derived from the first and last periods, which must agree; the periods
    // between them are not parsed. An empty series gives 0 and is refused below.
    int pd = n > 0 ? dbnomics_period((const char *) sikvo_array_get_data(period, 0), si->stobs) : 0;
    int pd2 = n > 0 ? dbnomics_period((const char *) sikvo_array_get_data(period, n - 1), si->endobs) : 0;
    if (err || pd == 0 || pd != pd2) {
        sikvo_errmsg_sprintf("%s: the periods of this series cannot be read", code);
        return ERR_BAD_DATA;
    }
    si->pd = pd;
    si->nobs = n;
    // Surplus values are cut off and a shortfall is filled with NAN, so that vals holds exactly
    // one value per period.
    vals.assign(value->val, value->val + std::min(n, value->rows * value->cols));
    vals.resize((size_t) n, NAN);
    const char *scode = sikvo_bundle_get_string(b.get(), "series_code", &err);
    sikvo_normalize_varname(si->varname, scode ? scode : "dbnomics", 0, 0);
    int e = 0;
    const char *sname = sikvo_bundle_get_string(b.get(), "series_name", &e);
    // The string is allocated here and the caller must free it, even when check_range then fails.
    si->descrip = sname ? g_strdup_printf("%s: %s", code, sname) : nullptr;
    // Rejects a series with gaps, such as daily periods without weekends, because later steps
    // place values by counting on from the first period.
    return check_range(si);
}

} // namespace

// Fetches the names in order and stops at the first error; series already imported stay in the
// dataset.
int db_get_series(const char *param, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (dset == nullptr) return ERR_NO_DATA;
    int n = 0, err = 0;
    char **split = sikvo_string_split(param ? param : "", &n, nullptr);
    // Copied into strings so that the split array can be freed before the many ways out below.
    std::vector<std::string> names(split, split + n);
    strings_array_free(split, n);
    if (n == 0) {
        sikvo_errmsg_set("data: series names are needed");
        return ERR_ARG_COUNT;
    }
    const char *rename = (opt & OPT_N) ? get_optval_string(DATA, OPT_N) : nullptr;
    if (rename != nullptr && n > 1) {
        sikvo_errmsg_set("data --name: only one series can be given a new name");
        return ERR_INVALID_ARG;
    }
    int method = COMPACT_AVG;
    bool method_given = (opt & OPT_C) != 0;
    if (method_given) err = compact_method_from_word(get_optval_string(DATA, OPT_C), &method);
    if (!err && current_db_kind() == DB_KIND_DBNOMICS) {
        for (int k = 0; k < n && !err; k++) {
            series_info si{};
            std::vector<double> vals;
            err = dbnomics_series(names[(size_t) k].c_str(), &si, vals);
            const char *name = rename ? rename : si.varname;
            if (!err && rename) err = check_varname(rename);
            // Tested anew for every series: the first one may create the dataset, and those after
            // it are then imported into it.
            bool fresh = dset->Z == nullptr || dset->v == 0;
            if (!err) err = fresh ? start_dataset(dset, &si, vals, name) : need_full_sample(dset);
            if (!err && !fresh) err = import_series(dset, &si, vals, name, method, method_given, prn);
            // Runs after failures too; si starts zeroed, so the pointer is null if no description
            // was made.
            g_free(si.descrip);
        }
        return err;
    }
    // After an unknown method word the index is not read at all. The holder is then empty, and the
    // loop condition on err keeps it from being used.
    db_holder dw = err ? db_holder(nullptr, dbwrapper_destroy) : current_listing(&err);
    for (int k = 0; k < n && !err; k++) {
        series_info *si = nullptr;
        for (int i = 0; i < dw->nv && si == nullptr; i++) {
            // Names must match exactly, and the first match in the index is taken.
            if (names[(size_t) k] == dw->sinfo[i].varname) si = &dw->sinfo[i];
        }
        if (si == nullptr) {
            sikvo_errmsg_sprintf("%s: no such series in the database", names[(size_t) k].c_str());
            err = ERR_UNKNOWN_SERIES;
            break;
        }
        std::vector<double> vals;
        err = read_values(dw.get(), si, vals);
        const char *name = rename ? rename : si->varname;
        if (!err && rename) err = check_varname(rename);
        if (err) break;
        if (dset->Z == nullptr || dset->v == 0) {
            err = start_dataset(dset, si, vals, name);
        } else {
            err = need_full_sample(dset);
            if (!err) err = import_series(dset, si, vals, name, method, method_given, prn);
        }
    }
    return err;
}
