// Helpers shared by the dataset modules; not part of the public interface.
#ifndef SIKVO_DATA_INTERNAL_H
#define SIKVO_DATA_INTERNAL_H

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sikvo/dataset.h"

namespace sikvo_data {

inline bool na(double x) { return !std::isfinite(x); }

// Valid series index other than the constant.
inline bool valid_series(const dataset_record *dset, int i)
{
    return dset != nullptr && i >= 0 && i < dset->v && dset->varinfo != nullptr
           && dset->varinfo[i] != nullptr;
}

var_info *var_info_new();
void var_info_free(var_info *vi);
// Copies every attribute (label and string table included).
var_info *var_info_copy(const var_info *src);

// Digits of the sub-period field for frequency pd (4 -> 1, 12 -> 2).
int pd_digits(int pd);
// Whether observations are labelled by their year alone: annual data and
// data by decade (a panel of ten periods is labelled unit:period).
bool labelled_by_year(const dataset_record *dset);

// Calendar helpers: daily frequencies, weekday 1 (Monday) .. 7 (Sunday)
// of an epoch day, the epoch day of observation t of dated daily or weekly
// data, and "maj:min" (also '.', 'Q', 'M', 'P') split into its numbers
// (min -1 when absent).
bool is_daily_pd(int pd);
int weekday_of(long ed);
long epoch_day_for_obs(const dataset_record *dset, int t);
bool split_major_minor(const char *s, int *maj, int *min);
// Dated daily or weekly data whose sd0 is an epoch day, and the
// observation of an epoch day in them (-1 for a day outside the week).
bool dated_by_day(const dataset_record *dset);
int obs_for_epoch_day(const dataset_record *dset, long ed);

// Label of observation t in a dataset described by pd/sd0/structure only.
std::string obs_label(const dataset_record *dset, int t);

// Sets stobs/endobs from sd0, pd, structure and n.
void refresh_obs_labels(dataset_record *dset);

// Marks the dataset changed and remembers nothing else.
inline void mark_modified(dataset_record *dset) { dset->modflag = 1; }

// Gives the dataset a layout number no dataset had before: windows that
// hold series or observation numbers compare it to the one they were built
// on. Called wherever series or observations are added, dropped or moved.
void new_layout(dataset_record *dset);
// For a record freed without destroy_dataset (its contents moved on).
void forget_layout(const dataset_record *dset);

// A change of the data that also moves series or observations.
inline void mark_reshaped(dataset_record *dset)
{
    mark_modified(dset);
    new_layout(dset);
}

// Picks a free series name starting from base (truncated to fit).
std::string unique_name(const dataset_record *dset, const std::string &base);

// Truncates base so that base + suffix fits a series name.
std::string fit_name(const std::string &base, const std::string &suffix);

// Frees dst's contents and moves src's into it; src itself is freed.
void dataset_take_contents(dataset_record *dst, dataset_record *src);

// A deep copy of the full data of dset, with the changes made in its
// sub-sample written in; a plain copy when it is not sub-sampled.
dataset_record *full_dataset_copy(const dataset_record *dset, int *err);
// A dataset as create_new_dataset makes it but with the series' values
// left unset (the constant is set), for a reader that fills every value
// of every series before anything can read them.
dataset_record *create_dataset_unfilled(int nvars, int nobs, int markers);

// dset (not sub-sampled) is replaced by sub, drawn from its observations
// with the given seed; the full data stay beside it until the full sample
// is restored, which drops the resampled data.
void attach_resampled(dataset_record *dset, dataset_record *sub, unsigned long long seed);

// The observations of the full data that make up the current sample range.
std::vector<int> sample_full_rows(const dataset_record *dset);

// Draws the last resampling undone by a restore again (same rows).
int reapply_last_resample(dataset_record *dset);

// Writes the series vars over the current sample as a Stata data file.
int write_stata_data(const char *fname, const std::vector<int> &vars, const dataset_record *d);

// Writes the features of the dataset's map file for the observations of
// the current sample, their properties the values of the series vars.
int write_map_data(const char *fname, const std::vector<int> &vars, const dataset_record *d);

// The distinct strings of a string-valued series in order of first use,
// coded 1, 2, ...; found again by a hash so that many different words stay
// fast.
struct string_codes {
    // Looked up by the text where it lies: a cell makes a string only
    // when it is a word not seen before.
    struct text_hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::string> strs;
    std::unordered_map<std::string, int, text_hash, std::equal_to<>> codes;

    int code(std::string_view s)
    {
        auto it = codes.find(s);
        if (it != codes.end()) return it->second;
        int c = (int) strs.size() + 1;
        codes.emplace(std::string(s), c);
        strs.emplace_back(s);
        return c;
    }

    // The strings as a table for series_set_string_table (NULL when out
    // of memory).
    series_table *table() const;
};

// Reads a whole file, gzip-compressed or not.
int read_whole_file(const char *fname, std::string &out);
// Of a plain (not compressed) regular file, its size and up to len bytes
// from offset into out (fewer at its end); false for any other file, or one
// that cannot be read.
bool read_plain_part(const char *fname, uint64_t offset, size_t len, std::string &out,
                     uint64_t *size);
// Exactly len bytes from offset of a plain file into dst; false when the
// file cannot be read or ends before.
bool read_plain_into(const char *fname, uint64_t offset, void *dst, size_t len);

// One cell of a sheet: its text (numbers written out exactly, dates as
// YYYY-MM-DD) and whether the sheet holds it as text.
struct sheet_cell {
    std::string text;
    bool is_text = false;
};
using sheet_rows = std::vector<std::vector<sheet_cell>>;

// What a reader assumed about a file, one "note:" line each: open prints
// them and the GUI shows them with the import.
void print_import_notes(const std::vector<std::string> &notes, PRN *prn);
// The note that count labels were cut to fit a marker, the first at that
// line or observation (unit) of the file.
std::string labels_cut_note(long count, const char *unit, long first);

// A dataset from the rows of a sheet by the rules of delimited text:
// header, observation column, dates or labels, text columns, missing codes.
// first_row is the sheet's number of rows[0], for messages; notes gets
// what was assumed (text columns, stray cells, labels made a series).
int dataset_from_cells(const char *fname, const sheet_rows &rows, long first_row, sikvo_opt opt,
                       dataset_record **out, std::vector<std::string> &notes);

// One sheet of a workbook of the given kind into dset (merged when dset
// holds data): list is {3, sheet (1-based, 0 the first), column offset,
// row offset} or null; a sheet name, when given, picks the sheet instead.
// The sheet read is written back into list[1].
int read_spreadsheet(const char *fname, int kind, int *list, const char *sheetname,
                     dataset_record *dset, sikvo_opt opt, PRN *prn);
// The same with the sheet and offsets from the option values of command
// ci ("--sheet" a number or a name, "--coloffset", "--rowoffset").
int read_spreadsheet_for_command(const char *fname, int kind, int ci, dataset_record *dset,
                                 sikvo_opt opt, PRN *prn);

// The member of a SAS transport library of that number (from 1) or name
// into dset, as import_other reads the first.
int import_sas_member(const char *fname, const char *member, dataset_record *dset, sikvo_opt opt, PRN *prn);

// Shortest text that reads back as exactly x ("NA" for NaN).
int format_exact(char *buf, size_t size, double x);

// Adds the series of src to dst, aligning observations by date when both
// are time series; OPT_X keeps dst's observation range.
int merge_dataset(dataset_record *dst, dataset_record *src, sikvo_opt opt, PRN *prn);

} // namespace sikvo_data

#endif
