// Helpers shared by the readers of other programs' data files: a reader of
// bytes that never reads past the end, and the columns a reader fills
// before they become a dataset.
#ifndef SIKVO_IMPORT_INTERNAL_H
#define SIKVO_IMPORT_INTERNAL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sikvo/dataset.h"

namespace sikvo_import {

// A file's bytes with a read position. Every read past the end marks the
// reader bad and yields zeros, so a reader checks `bad` once per record.
struct byte_reader {
    const unsigned char *p = nullptr;
    size_t n = 0;
    size_t pos = 0;
    bool big_endian = false;
    bool bad = false;

    byte_reader(const std::string &bytes)
        : p((const unsigned char *) bytes.data()), n(bytes.size()) {}

    bool has(size_t k) const { return !bad && pos <= n && k <= n - pos; }
    bool skip(size_t k);
    bool seek(size_t at);
    // An unsigned integer of nbytes (1 to 8) in the file's byte order.
    uint64_t uint(int nbytes);
    int64_t sint(int nbytes);
    double dbl();
    float flt();
    // A field of k bytes up to its first NUL.
    std::string field(size_t k);
    // Reads the literal s when it comes next; false (position kept) otherwise.
    bool literal(const char *s);
};

// One series as read: values (string codes for text) and what describes them.
struct column {
    std::string name;
    std::string label;
    std::vector<double> values;
    // Text values; when non-empty the series is string-valued and values
    // are ignored ("" is missing).
    std::vector<std::string> text;
    bool is_text = false;
    // Value labels of a numeric series.
    std::map<double, std::string> value_labels;
};

// What a reader found: its columns (all of nobs values) and the structure
// of the data when the file gives one.
struct table {
    std::vector<column> cols;
    int nobs = 0;
    std::string descrip;
    int pd = 1;             // frequency of dated data
    std::string stobs;      // first date; empty: undated
    bool allow_no_series = false;   // observations without series are data
};

// Text in the file's own encoding as UTF-8: valid UTF-8 is kept, anything
// else is taken as Windows-1252.
std::string to_utf8(const std::string &s);

// The frequency and first date when the dates x (days, or with unit 'm',
// 'q', 'y' months, quarters, years since 1960) step through consecutive
// periods; 0 when they do not.
int date_structure(const std::vector<double> &x, char unit, std::string &stobs);

// Days since 1960-01-01 as the periods of unit ('d' days, 'm' months and
// 'q' quarters since 1960, 'y' the year) they fall in.
double days_to_periods(double days, char unit);

// Days since 1960-01-01 as "YYYY-MM-DD" ("" outside the calendar).
std::string iso_day(double days);

// A column of days since 1960 as text dates, with a note.
void dates_to_text(column &c, PRN *prn);

// The date column col of tbl (in the given unit) as the data's calendar
// when its dates are regular; otherwise it stays, as text dates when
// text_otherwise holds and the unit is days. Printed either way.
void date_column_as_time(table &tbl, int col, char unit, bool text_otherwise, PRN *prn);

// Sets the message "Not a readable <kind>: <what>" and returns ERR_BAD_DATA.
int unreadable(const char *kind, const char *what);

// Strips trailing blanks (fixed-width text fields).
std::string rtrim(std::string s);

// Builds the dataset: names made valid and unique, labels as descriptions,
// text and fully labelled numeric series as string-valued series, the date
// structure set. Returns NULL with *err set on failure.
dataset_record *table_to_dataset(table &t, PRN *prn, int *err);

// Puts the data read into dset: into an empty dataset directly, appended to
// data already there (OPT_X keeps its range). On failure dset is left as it
// was; fresh is freed in every case.
int finish_import(dataset_record *dset, dataset_record *fresh, sikvo_opt opt, PRN *prn);

// A reader fills tbl from the file's bytes; 0 or an error code with the
// message set (naming the fault).
int read_stata(const std::string &bytes, table &tbl, PRN *prn);
int read_spss(const std::string &bytes, table &tbl, PRN *prn);
int read_xport(const std::string &bytes, table &tbl, PRN *prn);
// The member of a SAS library of that number (from 1) or name; the first
// when member is empty.
int read_xport_member(const std::string &bytes, const std::string &member, table &tbl, PRN *prn);
int read_octave(const std::string &bytes, table &tbl, PRN *prn);
int read_jmulti(const std::string &bytes, table &tbl, PRN *prn);

// Reads GeoJSON features into a dataset (one observation per feature).
int read_geojson(const char *fname, dataset_record **out, PRN *prn);

// Reads a shapefile and the dBase file beside it into a dataset; mapfile
// becomes the GeoJSON map written from its shapes.
int read_shapefile(const char *fname, dataset_record **out, std::string &mapfile, PRN *prn);

} // namespace sikvo_import

#endif
