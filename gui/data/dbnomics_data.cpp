// The DB.NOMICS data window: the series bundle it keeps made into a
// one-series dataset, listed, plotted, or added to the dataset with its
// "data" line recorded.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <glib/gi18n.h>

#include "dbnomics_data.h"
#include "base_utils.h"
#include "database.h"
#include "dialogs_tasks.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "library.h"
#include "newseries_name.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// Turns the observations in a DB.NOMICS series bundle into a dataset holding one series, then
// lists it, plots it or brings it into the program's dataset. Data go from the bundle through a
// temporary text file to an importer, and a scoped holder destroys the temporary dataset unless it
// is released to become the open one. Adding a series asks for its name first, then branches: no
// data open, daily data merged by date, or a transcription with frequency conversion. The global
// dbnomics_id has to stay set while the import and its command recording run.
struct dset_free {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};
using dset_holder = std::unique_ptr<dataset_record, dset_free>;

// Returns nullptr for an absent key, so optional texts can be probed without raising a lookup
// error. Callers in this file do not free the result.
const char *bundle_text(const sikvo_bundle *b, const char *key)
{
    int err = 0;
    return sikvo_bundle_has_key(b, key) ? sikvo_bundle_get_string(b, key, &err) : nullptr;
}

// The code as the command log holds it: one word, nothing in it that
// could end a quoted string or start another command.
std::string log_code(const std::string &code)
{
    // Unreserved characters and the slash stay as they are, while everything else, non-ASCII bytes
    // included, becomes %XX: "A/B/C D" is turned into "A/B/C%20D". Keeping the slash leaves the
    // three parts of the code recognisable.
    gchar *e = g_uri_escape_string(code.c_str(), "/", FALSE);
    std::string out = e;
    g_free(e);
    return out;
}

// "provider/dataset/series", empty when a part is missing.
std::string full_code(const sikvo_bundle *b)
{
    const char *p = bundle_text(b, "provider_code"), *d = bundle_text(b, "dataset_code");
    const char *s = bundle_text(b, "series_code");
    return p && d && s ? std::string(p) + "/" + d + "/" + s : "";
}

// The one-series dataset of a first import: it becomes the dataset.
void make_it_the_dataset(dataset_record *dbset, const char *vname)
{
    // Ownership of dbset passes to the global here, so the caller must have released it from its
    // holder and must not destroy it. The old dataset goes first, since its pointer is about to be
    // overwritten.
    if (dataset != nullptr) destroy_dataset(dataset);
    dataset = dbset;
    record_db_open_command(nullptr);
    record_db_import(vname, 0, 0);
    data_status |= GUI_DATA | 0x20;
    register_data(8);
}

bool daily(int pd)
{
    return pd >= 5 && pd <= 7;
}

// Daily data of another week length go in by date.
bool merged_by_date(const dataset_record *dbset)
{
    // The frequencies must differ: a 7-day series meeting a 5-day dataset is merged by date, but 5
    // meeting 5 takes the ordinary import in import_converted.
    return dbset->pd != dataset->pd && dataset_is_time_series(dataset) && daily(dataset->pd) &&
           dataset->sd0 > 100000 && daily(dbset->pd);
}

struct series_data {
    int T = 0;
    const sikvo_array *period = nullptr;
    const sikvo_matrix *value = nullptr;
};

// The bundle's observations; err 2 when any part is missing.
series_data read_series(const sikvo_bundle *b, int *err)
{
    series_data d;
    // A missing T counts as 0 and so fails the check below, like a missing array or matrix. *err
    // must be 0 on entry, because a value left in it would suppress that check and come back as
    // this bundle's error.
    d.T = sikvo_bundle_has_key(b, "T") ? sikvo_bundle_get_int(b, "T", err) : 0;
    d.period = sikvo_bundle_has_key(b, "period") ? sikvo_bundle_get_array(b, "period", err) : nullptr;
    d.value = sikvo_bundle_has_key(b, "value") ? sikvo_bundle_get_matrix(b, "value", err) : nullptr;
    if (!*err && (d.period == nullptr || d.value == nullptr || d.T < 1)) *err = ERR_BAD_DATA;
    return d;
}

// The rows of a series file: a header, then "label<sep>value" or NA.
int write_rows(FILE *fp, const series_data &d, char sep, const char *fmt)
{
    // Takes the shortest of T, the label array and the matrix, so a T larger than the stored data
    // cannot read past either. With T 10, 8 labels and a 10 by 1 matrix, 8 rows are written.
    int n = std::min(d.T, std::min(sikvo_array_get_length(d.period), d.value->rows * d.value->cols));
    char num[G_ASCII_DTOSTR_BUF_SIZE];
    for (int t = 0; t < n; t++) {
        const char *label = (const char *) sikvo_array_get_data(d.period, t);
        double x = d.value->val[t];
        // g_ascii_formatd writes a decimal point whatever the locale; a decimal comma would split
        // the value in the comma-separated merge file. The header line is left to the caller,
        // which must write it first with the same separator.
        fprintf(fp, "%s%c%s\n", label, sep,
                std::isfinite(x) ? g_ascii_formatd(num, sizeof num, fmt, x) : "NA");
    }
    return n;
}

// The merge file "dbdata.XXXXXX" of the dot directory, its name in path.
int write_merge_file(const series_data &d, const char *vname, std::string &path)
{
    char *tmpl = sikvo_make_dotpath("dbdata.XXXXXX");
    FILE *fp = tmpl != nullptr ? sikvo_mktemp(tmpl, "wb") : nullptr;
    if (fp == nullptr) {
        free(tmpl);
        return ERR_FILE_OPEN;
    }
    // The name is copied after the file is opened, when the template has been filled in. path is
    // set on success alone, and the caller has to remove the file.
    path = tmpl;
    free(tmpl);
    fprintf(fp, "obs,%s\n", vname);
    write_rows(fp, d, ',', "%.15g");
    fclose(fp);
    return 0;
}

// Writes the bundle to a temporary file and joins it to the open dataset, with the obs column read
// as dates such as 2024-01-31. Unlike import_converted it works from the bundle, not from the
// one-series dataset.
int merge_daily(const sikvo_bundle *b, const char *vname, const char *descrip,
                const std::string &code)
{
    int err = 0;
    series_data d = read_series(b, &err);
    if (err) {
        sikvo_errmsg_set("dbnomics bundle is broken");
        gui_errmsg(ERR_BAD_DATA);
        return ERR_BAD_DATA;
    }
    std::string path;
    err = write_merge_file(d, vname, path);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    const char *names[] = {vname};
    err = sikvo_join_data(path.c_str(), names, 1, dataset, "obs,%Y-%m-%d", OPT_K, nullptr);
    // Removed before err is looked at, so a failed join leaves no file behind.
    sikvo_remove(path.c_str());
    if (err) {
        gui_errmsg(err);
        return err;
    }
    int v = current_series_index(dataset, vname);
    if (descrip != nullptr && *descrip && v > 0) series_record_label(dataset, v, descrip);
    // Without a full code there is nothing to fetch again, so no command is recorded. Otherwise
    // the line reads like series x = dbnomics_fetch("A/B/C"); the code must already have been
    // through log_code, or a quote in it would end the string.
    if (!code.empty()) {
        record_db_open_command(nullptr);
        lib_command_sprintf("series %s = dbnomics_fetch(\"%s\")", vname, code.c_str());
        record_command_verbatim();
    }
    return 0;
}

// How the series meets the dataset's frequency: 0 to go on, or the end of
// the import (1: cancelled, else an error shown).
struct frequency_choice {
    int method = COMPACT_AVG;
    bool compacted = false, expanded = false;
};

// Compares observations per year or week: an annual series (1) in a quarterly dataset (4) needs
// consent to be expanded, while a monthly one (12) opens the compaction dialog. Equal frequencies
// pass straight through with fc unchanged.
int choose_conversion(windata_t *vwin, const dataset_record *dbset, frequency_choice &fc)
{
    if (dbset->pd < dataset->pd) {
        const char *q = _("The data to be imported are of a lower frequency\n"
                          "than the current dataset. OK to proceed?");
        if (yes_no_help_dialog(q, DataExpand, vwin->toplevel) != SIKVO_YES) return 1;
        fc.expanded = true;
    } else if (dbset->pd > dataset->pd) {
        int target = dataset->pd;
        data_compact_dialog(dbset->pd, &target, nullptr, &fc.method, nullptr, vwin->toplevel);
        // A method of 0 after the dialog is taken as a cancel.
        if (fc.method == 0) return 1;
        fc.compacted = true;
    }
    return 0;
}

// Writes series 1 of dbset into variable v, or into a new variable when v is 0 or less. Name,
// label and command record follow a successful transcription, so a failure records no import.
int transcribe_into(dataset_record *dbset, int v, const char *vname, const char *descrip,
                    const frequency_choice &fc)
{
    bool added = v <= 0;
    if (added) {
        if (dataset_add_series(dataset, 1) != 0) {
            nomem();
            return ERR_NO_MEMORY;
        }
        v = dataset->v - 1;
    }
    char stobs[OBSLEN];
    g_strlcpy(stobs, dbset->stobs, sizeof stobs);
    int err = transcribe_db_data(dataset, v, dbset->Z[1], dbset->pd, dbset->n, stobs, fc.method);
    if (err) {
        // Undoes the addition made above. A variable that existed before the import must not be
        // dropped.
        if (added) dataset_drop_last_variables(dataset, 1);
        gui_errmsg(err);
        return err;
    }
    g_strlcpy(dataset->varname[v], vname, VNAMELEN);
    if (descrip != nullptr && *descrip) series_set_label(dataset, v, descrip);
    record_db_import(vname, fc.compacted, fc.method);
    if (fc.expanded) {
        series_set_orig_pd(dataset, v, dbset->pd);
        give_tdisagg_option(v);
    }
    return 0;
}

// Checks that the conversion is possible and the ranges fit before asking the user anything. An
// unsupported conversion and a cancelled dialog both return 0, since neither is an error to report
// further. method is the compaction method the dialog starts from.
int import_converted(windata_t *vwin, dataset_record *dbset, int v, const char *vname,
                     const char *descrip, int method)
{
    if (check_db_import_conversion(dbset->pd, dataset) != 0) {
        warnbox(_("Sorry, can't handle this frequency conversion"));
        return 0;
    }
    int err = db_range_check(dbset->pd, dbset->stobs, dbset->endobs, vname, dataset);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    record_db_open_command(nullptr);
    frequency_choice fc;
    fc.method = method;
    if (choose_conversion(vwin, dbset, fc) != 0) return 0;
    // Spreading does not fill one target variable, so it bypasses transcribe_into, and v and
    // descrip play no part in it.
    if (fc.method == COMPACT_SPREAD) {
        err = handle_compact_spread(nullptr, nullptr, dataset, dbset);
        if (!err) record_db_import(vname, 1, COMPACT_SPREAD);
        return err;
    }
    return transcribe_into(dbset, v, vname, descrip, fc);
}

int add_to_open_dataset(windata_t *vwin, dataset_record *dbset, const sikvo_bundle *b,
                        const char *vname, const char *descrip, const std::string &code)
{
    int method = COMPACT_AVG;
    int v = current_series_index(dataset, vname);
    if (v > 0) {
        if (yes_no_dialog("sikvo", _("There is already a variable of this name\n"
                                     "in the dataset.  OK to overwrite it?"),
                          nullptr) != SIKVO_YES) {
            return 0;
        }
        // When a variable is overwritten, the compaction method stored with it replaces the
        // average as the starting choice.
        if (series_get_compact_method(dataset, v) != COMPACT_NONE) {
            method = series_get_compact_method(dataset, v);
        }
    }
    int err = merged_by_date(dbset) ? merge_daily(b, vname, descrip, code)
                                    : import_converted(vwin, dbset, v, vname, descrip, method);
    register_data(8);
    return err;
}

// dbnomics_id for the life of one import.
struct import_code {
    // Tying the code to an object's lifetime clears dbnomics_id on every return from the import,
    // so it cannot leak into a later one.
    explicit import_code(const std::string &code) { dbnomics_id = code; }
    ~import_code() { dbnomics_id.clear(); }
};

} // namespace

// The space-separated file has the header "obs dbnomics_data", which makes the values series 1 of
// dset. Its name is fixed, so each call overwrites any leftover; it is deleted whether or not the
// import succeeds.
int prep_dbnomics_series(const sikvo_bundle *b, dataset_record *dset)
{
    int err = 0;
    series_data d = read_series(b, &err);
    if (err) return err;
    std::string path = std::string(sikvo_dotdir()) + "dnomics_tmp.txt";
    FILE *fp = sikvo_fopen(path.c_str(), "w");
    if (fp == nullptr) return ERR_FILE_OPEN;
    fputs("obs dbnomics_data\n", fp);
    write_rows(fp, d, ' ', "%.12g");
    fclose(fp);
    err = import_csv(path.c_str(), dset, OPT_NONE, nullptr);
    const char *code = bundle_text(b, "series_code");
    // v counts the constant as well, so more than 1 means that a series was really read.
    if (!err && code != nullptr && dset->v > 1) series_set_display_name(dset, 1, code);
    sikvo_remove(path.c_str());
    return err;
}

// The plot uses the converted dataset, while the listing prints the bundle itself. Both need the
// conversion to succeed first.
int show_dbnomics_data(windata_t *vwin, int plot)
{
    auto *b = (sikvo_bundle *) vwin->data;
    dset_holder dbset(datainfo_new());
    int err = dbset ? prep_dbnomics_series(b, dbset.get()) : ERR_NO_MEMORY;
    if (err) {
        gui_errmsg(err);
        return err;
    }
    if (plot) {
        int list[] = {1, 1};
        err = gnuplot(list, nullptr, dbset.get(), OPT_T | OPT_O);
        gui_graph_handler(err);
        return err;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) return ERR_NO_MEMORY;
    dbnomics_print_series(b, prn);
    const char *code = bundle_text(b, "series_code");
    gchar *title = g_strdup_printf("sikvo: %s", code ? code : "DB.NOMICS");
    view_buffer(prn, 60, 400, title, PRINT, nullptr);
    g_free(title);
    return 0;
}

int add_dbnomics_data(windata_t *vwin)
{
    auto *b = (sikvo_bundle *) vwin->data;
    dataset_record *raw = datainfo_new();
    if (raw == nullptr) {
        nomem();
        return ERR_NO_MEMORY;
    }
    dset_holder dbset(raw);
    int err = prep_dbnomics_series(b, dbset.get());
    if (err) {
        gui_errmsg(err);
        return err;
    }
    std::string code = full_code(b);
    const char *sname = bundle_text(b, "series_name");
    char vname[VNAMELEN] = "";
    sikvo_normalize_varname(vname, bundle_text(b, "series_code") ? bundle_text(b, "series_code") : "dbnomics", 0, 0);
    // Gives "provider/dataset/series: name" when both parts exist, else no description. The dialog
    // receives its address and may replace it, so it is freed after the dialog on both the cancel
    // and the normal path.
    char *descrip = !code.empty() && sname ? g_strdup_printf("%s: %s", code.c_str(), sname) : nullptr;
    int cancel = 0;
    name_new_series_dialog(vname, &descrip, vwin, &cancel);
    if (cancel) {
        g_free(descrip);
        return 0;
    }
    import_code id(log_code(code));
    g_strlcpy(dbset->varname[1], vname, VNAMELEN);
    if (descrip != nullptr) series_set_label(dbset.get(), 1, descrip);
    // prep_dbnomics_series set the series code as display name; it is cleared so that it does not
    // stand in for the name just chosen.
    series_set_display_name(dbset.get(), 1, "");
    if (data_status == 0) {
        // release() hands the dataset over, otherwise the holder would destroy what has become the
        // global dataset. The other branch keeps ownership here.
        make_it_the_dataset(dbset.release(), vname);
    } else {
        err = add_to_open_dataset(vwin, dbset.get(), b, vname, descrip, dbnomics_id);
    }
    g_free(descrip);
    return err;
}
