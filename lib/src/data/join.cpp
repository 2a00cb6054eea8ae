// The join command: one series from a native or delimited data file,
// brought into the dataset by matching keys (or dates), with an optional
// filter on the file's rows and an aggregation of several matches.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <glib.h>

#include "data_internal.h"
#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/datafiles.h"
#include "sikvo/genr.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// Lets a unique_ptr release the file's dataset through destroy_dataset, so that each early return
// of the join functions frees it.
struct dset_free {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};
using dset_ptr = std::unique_ptr<dataset_record, dset_free>;

// AGGR_NONE demands that all matches agree, and AGGR_SEQ picks one match by its rank. AGGR_SPREAD
// does not reach aggregate(): spread_matches replaces it with one AGGR_SEQ pass per rank.
enum aggr_kind { AGGR_NONE, AGGR_COUNT, AGGR_AVG, AGGR_SUM, AGGR_MIN, AGGR_MAX, AGGR_SEQ, AGGR_SPREAD };

// What the options of one join ask for.
struct join_spec {
    std::string target;                 // the series made or updated
    std::string data;                   // the file's series to import
    // The two lists run in parallel: ikeys[k] in the dataset is compared with okeys[k] in the
    // file. After read_spec they have the same length and no empty entry.
    std::vector<std::string> ikeys, okeys;
    std::string filter;
    aggr_kind aggr = AGGR_NONE;
    int seq = 0;                        // AGGR_SEQ: 1-based, negative from the last
};

// Puts "join: " before the message and returns err, so a caller can report and leave in one
// statement. fmt is a printf format with room for one string argument at most; messages without a
// %s ignore arg.
int join_error(int err, const char *fmt, const char *arg = "")
{
    std::string msg = std::string("join: ") + fmt;
    sikvo_errmsg_sprintf(msg.c_str(), arg);
    return err;
}

// Empty entries are kept, because their position tells which key was left out: ",c" gives an empty
// first key and "c". A null or empty string gives one empty key, not an empty list.
std::vector<std::string> split_keys(const char *s)
{
    std::vector<std::string> out;
    std::string text = s ? s : "";
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string k = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                      : comma - start);
        // g_strstrip works inside the buffer and leaves the string's size as it was; pushing
        // c_str() makes a new string that ends at the new terminator.
        g_strstrip(k.data());
        out.push_back(k.c_str());
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

int parse_aggr(const char *s, join_spec &js)
{
    static const struct { const char *word; aggr_kind kind; } words[] = {
        {"count", AGGR_COUNT}, {"avg", AGGR_AVG}, {"sum", AGGR_SUM},
        {"min", AGGR_MIN},     {"max", AGGR_MAX}, {"spread", AGGR_SPREAD},
    };
    for (const auto &w : words) {
        if (strcmp(s, w.word) == 0) {
            js.aggr = w.kind;
            return 0;
        }
    }
    if (strncmp(s, "seq:", 4) == 0) {
        char *end = nullptr;
        long k = strtol(s + 4, &end, 10);
        // The end pointer must have moved and must stand at the end of the text, so "seq:" and
        // "seq:2x" fail. Zero is refused because ranks count from 1, or from -1 backwards, and the
        // bound keeps the cast to int within range.
        if (end != s + 4 && *end == '\0' && k != 0 && std::labs(k) < 1000000) {
            js.aggr = AGGR_SEQ;
            js.seq = (int) k;
            return 0;
        }
        return join_error(ERR_INVALID_ARG, "the 'seq' aggregator requires a non-zero integer "
                          "parameter, as in seq:1");
    }
    return join_error(ERR_INVALID_ARG, "unknown aggregation '%s'", s);
}

// The option values attached to JOIN, in the order the options are read.
int read_spec(const char *name, sikvo_opt opt, join_spec &js)
{
    // A null name becomes an empty one and is reported as missing. Stripping happens in the
    // buffer, and the assignment from c_str() then cuts the string to its new length.
    js.target = name ? name : "";
    g_strstrip(js.target.data());
    js.target = js.target.c_str();
    if (js.target.empty()) return join_error(ERR_ARG_COUNT, "a series name is needed");
    // The name must fit in VNAMELEN with its terminator, consist of name characters throughout and
    // start with a letter.
    if (js.target.size() >= VNAMELEN || (size_t) sikvo_namechar_spn(js.target.c_str()) != js.target.size()
        || !g_ascii_isalpha(js.target[0])) {
        return join_error(ERR_INVALID_ARG, "'%s' is not a valid series name", js.target.c_str());
    }
    const char *d = (opt & OPT_D) ? get_optval_string(JOIN, OPT_D) : nullptr;
    // Without a data option the file's series is expected to have the name of the target.
    js.data = (d && *d) ? d : js.target;
    if (opt & OPT_I) js.ikeys = split_keys(get_optval_string(JOIN, OPT_I));
    if (opt & OPT_O) js.okeys = split_keys(get_optval_string(JOIN, OPT_O));
    if (js.ikeys.size() > 2 || js.okeys.size() > 2) {
        return join_error(ERR_INVALID_ARG, "at most two keys may be given");
    }
    if (js.ikeys.empty() && !js.okeys.empty()) {
        return join_error(ERR_INVALID_ARG, "an outer key needs an inner key");
    }
    // An outer key left empty is the inner key of the same name.
    js.okeys.resize(js.ikeys.size());
    // Runs after okeys has been brought to the length of ikeys, so both can be indexed by k. Inner
    // keys "a,b" with outer keys ",c" pair a with a and b with c. An empty inner key has nothing
    // to fall back on and is an error.
    for (size_t k = 0; k < js.ikeys.size(); k++) {
        if (js.ikeys[k].empty()) return join_error(ERR_INVALID_ARG, "an inner key is empty");
        if (js.okeys[k].empty()) js.okeys[k] = js.ikeys[k];
    }
    const char *f = (opt & OPT_F) ? get_optval_string(JOIN, OPT_F) : nullptr;
    if (f) js.filter = f;
    const char *a = (opt & OPT_A) ? get_optval_string(JOIN, OPT_A) : nullptr;
    return (a && *a) ? parse_aggr(a, js) : 0;
}

// Keys name the file's columns, so its first column is read as a series
// too, unless the observation labels themselves are wanted (dates, or a
// $obs key).
bool wants_obs_column(const join_spec &js)
{
    // Looking at k[0] relies on read_spec having filled the empty outer keys. When sikvo_join_data
    // asks, okeys is still empty and only the presence of an inner key decides.
    if (js.ikeys.empty()) return true;
    for (const std::string &k : js.okeys) {
        if (k[0] == '$') return true;
    }
    return false;
}

// Fills out from the file, choosing the reader by the detected type. The length test comes before
// the copy, so the name is not cut short in fname. The keys in js must be set by then, since they
// decide how the first column of a delimited file is read.
int read_outer(const char *name, const join_spec &js, dataset_record *out)
{
    if (name == nullptr || !sikvo_file_exists(name) || strlen(name) >= MAXLEN) {
        sikvo_errmsg_sprintf("Couldn't open %s", name ? name : "");
        return ERR_FILE_OPEN;
    }
    char fname[MAXLEN];
    g_strlcpy(fname, name, sizeof fname);
    int kind = detect_filetype(fname, OPT_P);
    if (kind == SIKVO_XML_DATA || kind == SIKVO_NATIVE_DATA) return sikvo_read_sdx(fname, out, 0, nullptr);
    if (kind == SIKVO_CSV || kind == SIKVO_TXT) {
        return import_csv(fname, out, wants_obs_column(js) ? OPT_NONE : OPT_A, nullptr);
    }
    return join_error(ERR_BAD_DATA, "%s is not a native or delimited data file", fname);
}

// One key column: a series (numeric or string-valued) or the major or
// minor part of the observation label.
struct key_col {
    const dataset_record *d = nullptr;
    int v = -1;
    int part = 0;   // 1 $obsmajor, 2 $obsminor
    // v is -1 while no series has been set and 0 is the constant, so is_string_valued is asked
    // only about real series.
    bool strings() const { return v > 0 && is_string_valued(d, v); }
    // The key text of observation t, or "" when missing.
    std::string at(int t) const
    {
        if (part > 0) {
            char buf[OBSLEN];
            int maj = 0, min = -1;
            if (!split_major_minor(ntolabel(buf, t, d), &maj, &min)) maj = atoi(buf);
            return std::to_string(part == 1 ? maj : min);
        }
        if (strings()) {
            const char *s = series_get_string_for_obs(d, v, t);
            // The "s" keeps an empty string value, which gives "s", apart from a missing one,
            // which gives "". It also keeps the string "n1" from looking like the number 1.
            return s ? std::string("s") + s : "";
        }
        double x = d->Z[v][t];
        if (na(x)) return "";
        char buf[32];
        // Seventeen significant digits tell any two different doubles apart, so numeric keys match
        // only when exactly equal. Negative zero equals 0.0 but would print as "-0", so it is
        // replaced by plain zero first.
        snprintf(buf, sizeof buf, "n%.17g", x == 0.0 ? 0.0 : x);
        return buf;
    }
};

// Resolves a key name in one of the two datasets. The $obs names are recognised for the file's
// side only. An index of 0 is refused along with unknown names, because the constant cannot serve
// as a key.
int find_key(const dataset_record *d, const std::string &name, bool outer, key_col &kc)
{
    kc.d = d;
    if (outer && (name == "$obsmajor" || name == "$obsminor")) {
        kc.part = name == "$obsmajor" ? 1 : 2;
        return 0;
    }
    kc.v = current_series_index(d, name.c_str());
    if (kc.v <= 0) {
        return join_error(ERR_UNKNOWN_SERIES, outer ? "the file has no series '%s'"
                                                    : "the dataset has no series '%s'", name.c_str());
    }
    return 0;
}

// Joins the parts of a row's key into one text for the hash table. The separator after each part
// keeps the borders clear: 1 and 23 give other text than 12 and 3. One missing part makes the
// whole key empty, and an empty key matches nothing.
std::string key_of(const std::vector<key_col> &cols, int t)
{
    std::string k;
    for (const key_col &c : cols) {
        std::string part = c.at(t);
        if (part.empty()) return "";
        k += part;
        k += '\x1f';
    }
    return k;
}

// The file's rows that match each inner observation of the sample.
using matches = std::vector<std::vector<int>>;

int match_by_keys(const dataset_record *in, const dataset_record *out, const join_spec &js,
                  const std::vector<char> &keep, matches &m)
{
    std::vector<key_col> ic(js.ikeys.size()), oc(js.okeys.size());
    for (size_t k = 0; k < ic.size(); k++) {
        int err = find_key(in, js.ikeys[k], false, ic[k]);
        if (!err) err = find_key(out, js.okeys[k], true, oc[k]);
        if (err) return err;
        // Strings and numbers get different prefixes in their key text and could not match, so a
        // mixed pair is reported instead of giving a join without matches.
        if (ic[k].strings() != oc[k].strings()) {
            return join_error(ERR_BAD_DATA, "key '%s' holds strings on one side only",
                              js.ikeys[k].c_str());
        }
    }
    // The file is indexed once by key and then looked up for each observation, which avoids
    // comparing all pairs of rows. Each list keeps the order of the file, and AGGR_SEQ depends on
    // that.
    std::unordered_map<std::string, std::vector<int>> rows;
    for (int s = 0; s < out->n; s++) {
        if (!keep[(size_t) s]) continue;
        std::string k = key_of(oc, s);
        if (!k.empty()) rows[k].push_back(s);
    }
    for (int t = in->t1; t <= in->t2; t++) {
        // An observation with a missing key looks up the empty text. No row was stored under it,
        // so the observation stays without a match.
        auto it = rows.find(key_of(ic, t));
        if (it != rows.end()) m[(size_t) t] = it->second;
    }
    return 0;
}

// Declared ahead because the lookup by day falls back on it for inner data that are not dated by
// day.
int inner_obs_by_period(const dataset_record *in, int y, int sub, int subs);

// The inner observation of a calendar day (epoch day ed), or of the period
// of a lower inner frequency that holds it; -1 when none.
int inner_obs_by_epoch_day(const dataset_record *in, long ed)
{
    if (dated_by_day(in)) return obs_for_epoch_day(in, ed);
    GDate date;
    g_date_clear(&date, 1);
    // The day must be positive, as day 1 is the first one GDate knows; both callers check this.
    // The date is then reduced to its year and month, and the month is passed as one of 12
    // sub-periods.
    g_date_set_julian(&date, (guint32) ed);
    return inner_obs_by_period(in, g_date_get_year(&date), g_date_get_month(&date), 12);
}

// The inner observation of sub-period sub (of subs a year) of year y, for
// inner data that are annual, quarterly or monthly; -1 when none.
int inner_obs_by_period(const dataset_record *in, int y, int sub, int subs)
{
    char label[DATELEN];
    if (in->pd == 1) {
        // Annual data need the year alone, so sub is not looked at and may be -1.
        snprintf(label, sizeof label, "%d", y);
    } else if ((in->pd == 4 || in->pd == 12) && sub >= 1 && subs % in->pd == 0) {
        // Only a move to the same or a lower frequency is possible, hence the test that subs is a
        // multiple of pd. From months to quarters each quarter spans 12 / 4 = 3 months, and month
        // 5 gives (5 - 1) / 3 + 1 = 2. A quarterly row has no place in monthly data, since 4 % 12
        // is not 0.
        int k = (sub - 1) / (subs / in->pd) + 1;
        snprintf(label, sizeof label, in->pd == 4 ? "%d:%d" : "%d:%02d", y, k);
    } else {
        return -1;
    }
    int t = dateton(label, in);
    // The date can be valid and still lie outside the dataset, so the index is checked against its
    // range.
    return (t >= 0 && t < in->n) ? t : -1;
}

// The inner observation of a file row by its date: the same period, or the
// period of a lower inner frequency that holds it; -1 when none.
int inner_obs_by_date(const dataset_record *in, const dataset_record *out, int s)
{
    char buf[OBSLEN];
    ntolabel(buf, s, out);
    // The label is first tried as a calendar day; only when that gives no day is it split into a
    // year and a sub-period.
    long ed = get_epoch_day(buf);
    if (ed > 0) return inner_obs_by_epoch_day(in, ed);
    int y = 0, sub = -1, subs = out->pd;
    if (!split_major_minor(buf, &y, &sub)) {
        // A label without a minor part is taken as a year. With subs at 1 it can match annual data
        // only, as 1 is no multiple of 4 or 12.
        y = atoi(buf);
        subs = 1;
    }
    return inner_obs_by_period(in, y, sub, subs);
}

bool has_dates(const dataset_record *d)
{
    return dataset_is_time_series(d) || (d->markers == 2 && d->S != nullptr);
}

// Without keys: time series match by date, undated data row by row.
int match_by_position(const dataset_record *in, const dataset_record *out,
                      const std::vector<char> &keep, matches &m)
{
    if (dataset_is_time_series(in)) {
        if (!has_dates(out)) {
            return join_error(ERR_BAD_DATA, "no key was given and the file's observations "
                              "are not dated");
        }
        for (int s = 0; s < out->n; s++) {
            // A row that fails the filter gets -1, the same as a row without a matching period,
            // and the sample test below drops both. Several rows may land on one observation, for
            // instance the months of a quarter.
            int t = keep[(size_t) s] ? inner_obs_by_date(in, out, s) : -1;
            if (t >= in->t1 && t <= in->t2) m[(size_t) t].push_back(s);
        }
        return 0;
    }
    // Rows are paired by index, so the full lengths must agree even when the sample is shorter.
    // The equal length also makes keep[t] valid for the observations visited below.
    if (out->n != in->n) {
        sikvo_errmsg_sprintf("join: the file has %d rows and the dataset %d observations; "
                             "a key is needed", out->n, in->n);
        return ERR_BAD_DATA;
    }
    for (int t = in->t1; t <= in->t2; t++) {
        if (keep[(size_t) t]) m[(size_t) t].push_back(t);
    }
    return 0;
}

// A time key: the column that holds the file's dates ("obs" or nothing
// for its observation labels) and their strftime-style format.
struct time_key {
    std::string column;
    std::string format;
};

// Splits at the first comma only, so the format may hold commas itself. The column may be empty,
// which selects the observation labels, but the format may not.
int read_time_key(const char *spec, time_key &tk)
{
    const char *comma = spec ? strchr(spec, ',') : nullptr;
    if (comma == nullptr || comma[1] == '\0') {
        return join_error(ERR_INVALID_ARG, "the time key '%s' is not \"column,format\"", spec ? spec : "");
    }
    tk.column.assign(spec, (size_t) (comma - spec));
    g_strstrip(tk.column.data());
    tk.column = tk.column.c_str();
    tk.format = comma + 1;
    return 0;
}

// The epoch day of text read with the format, 0 when it does not fit.
long epoch_day_of(const char *text, const std::string &format)
{
    struct tm tm;
    // Fields that the format does not mention stay zero. A missing month therefore means January
    // and a missing day is raised to 1 below: "2001-05" read with "%Y-%m" becomes 1 May 2001.
    memset(&tm, 0, sizeof tm);
    const char *end = strptime(text, format.c_str(), &tm);
    // Text left over after the format counts as a misfit, so a longer date is not accepted by its
    // first part.
    if (end == nullptr || *end != '\0') return 0;
    GDate date;
    g_date_clear(&date, 1);
    int y = tm.tm_year + 1900, mo = tm.tm_mon + 1, d = tm.tm_mday > 0 ? tm.tm_mday : 1;
    // Days that do not exist, such as 31 February, are refused before GDate is set. Valid days
    // count from 1, which leaves 0 free to mean failure.
    if (!g_date_valid_dmy((GDateDay) d, (GDateMonth) mo, (GDateYear) y)) return 0;
    g_date_set_dmy(&date, (GDateDay) d, (GDateMonth) mo, (GDateYear) y);
    return (long) g_date_get_julian(&date);
}

// Every file row by the date its time-key column holds.
int match_by_time_key(const dataset_record *in, const dataset_record *out, const time_key &tk,
                      const std::vector<char> &keep, matches &m)
{
    if (!dataset_is_time_series(in)) {
        return join_error(ERR_BAD_DATA, "a time key needs time-series data in the dataset");
    }
    const bool labels = tk.column.empty() || tk.column == "obs";
    // With labels v is a placeholder that is not used. For a named column 0 would be the constant
    // and is refused like an unknown name.
    const int v = labels ? 0 : current_series_index(out, tk.column.c_str());
    if (!labels && v <= 0) return join_error(ERR_UNKNOWN_SERIES, "the file has no series '%s'", tk.column.c_str());
    for (int s = 0; s < out->n; s++) {
        if (!keep[(size_t) s]) continue;
        char buf[OBSLEN];
        std::string text;
        // Dates are brought to text whatever the column holds. A number is written as an integer,
        // so 20010531 can be read with "%Y%m%d". A missing value leaves the text empty.
        if (labels) text = ntolabel(buf, s, out);
        else if (is_string_valued(out, v)) {
            const char *str = series_get_string_for_obs(out, v, s);
            text = str ? str : "";
        } else if (!na(out->Z[v][s])) text = std::to_string((long long) out->Z[v][s]);
        long ed = text.empty() ? 0 : epoch_day_of(text.c_str(), tk.format);
        // One kept row with a missing or unreadable date ends the join. A readable date outside
        // the sample is no error; its row is just not matched.
        if (ed <= 0) {
            return join_error(ERR_BAD_DATA, "the date '%s' does not fit the time key's format",
                              text.c_str());
        }
        int t = inner_obs_by_epoch_day(in, ed);
        if (t >= in->t1 && t <= in->t2) m[(size_t) t].push_back(s);
    }
    return 0;
}

// The file's rows that pass the filter (all when there is none).
int filter_rows(dataset_record *out, const std::string &filter, std::vector<char> &keep)
{
    // keep has one entry per row of the file, and the matching functions index it by file row.
    keep.assign((size_t) out->n, 1);
    if (filter.empty()) return 0;
    int err = 0;
    double *x = generate_series(filter.c_str(), out, nullptr, &err);
    if (x == nullptr || err) {
        free(x);
        // The evaluator's own message is copied into msg before the new one is set, so the cause
        // is still part of the final text.
        std::string msg = std::string("join: the filter '") + filter + "' failed: " +
                          sikvo_errmsg_get();
        sikvo_errmsg_set(msg.c_str());
        return err ? err : ERR_PARSE;
    }
    // A row passes only where the filter gives a non-missing, non-zero value; a condition that
    // cannot be decided drops the row.
    for (int s = 0; s < out->n; s++) keep[(size_t) s] = !na(x[s]) && x[s] != 0.0;
    free(x);
    return 0;
}

// The value that the matched rows give one inner observation; *several is
// set when rows disagree and no aggregation was asked for.
double aggregate(const std::vector<int> &rows, const double *x, const join_spec &js,
                 bool *several)
{
    // Counting comes first because x may be null then, and because no match gives 0 where the
    // other kinds give missing. Rows with a missing value are counted too.
    if (js.aggr == AGGR_COUNT) return (double) rows.size();
    if (rows.empty()) return NAN;
    if (js.aggr == AGGR_SEQ) {
        int n = (int) rows.size();
        // Turns the rank into an index: with three matches, seq 1 gives 0, -1 gives 2 and -3 gives
        // 0. A rank beyond the matches, such as 4 or -4, falls outside the range and gives
        // missing.
        int k = js.seq > 0 ? js.seq - 1 : n + js.seq;
        return (k >= 0 && k < n) ? x[rows[(size_t) k]] : NAN;
    }
    if (js.aggr == AGGR_NONE) {
        double first = x[rows[0]];
        for (int r : rows) {
            double v = x[r];
            // Two missing values agree, while a missing value and a number do not. The extra test
            // is needed because NaN never compares equal to itself.
            if (!(v == first || (na(v) && na(first)))) *several = true;
        }
        return first;
    }
    double acc = 0.0;
    int n = 0;
    for (int r : rows) {
        double v = x[r];
        if (na(v)) continue;
        if (n == 0 || js.aggr == AGGR_SUM || js.aggr == AGGR_AVG) {
            // The first non-missing value starts the accumulator, so minimum and maximum need no
            // artificial start. Missing values are left out of n as well: 2, missing and 4 average
            // to 6 / 2 = 3.
            acc = (n == 0) ? v : acc + v;
        } else {
            acc = (js.aggr == AGGR_MIN) ? std::min(acc, v) : std::max(acc, v);
        }
        n++;
    }
    if (n == 0) return NAN;
    return js.aggr == AGGR_AVG ? acc / n : acc;
}

// The values for the target over the sample, with the string table they
// refer to when the imported series holds strings.
int joined_values(const dataset_record *in, const dataset_record *out, const join_spec &js,
                  const matches &m, std::vector<double> &y, int *src)
{
    *src = current_series_index(out, js.data.c_str());
    // A count needs only the matches, so the file need not have a series of the wanted name.
    if (*src <= 0 && js.aggr != AGGR_COUNT) {
        return join_error(ERR_UNKNOWN_SERIES, "the file has no series '%s'", js.data.c_str());
    }
    bool strings = *src > 0 && is_string_valued(out, *src);
    // The stored values of a string series are codes into its table. Picking or comparing codes
    // makes sense, but their sum or average would not.
    if (strings && js.aggr != AGGR_NONE && js.aggr != AGGR_SEQ && js.aggr != AGGR_COUNT) {
        return join_error(ERR_BAD_DATA, "'%s' holds strings, which cannot be aggregated",
                          js.data.c_str());
    }
    const double *x = *src > 0 ? out->Z[*src] : nullptr;
    y.assign((size_t) in->n, NAN);
    for (int t = in->t1; t <= in->t2; t++) {
        bool several = false;
        y[(size_t) t] = aggregate(m[(size_t) t], x, js, &several);
        if (several) {
            char buf[OBSLEN];
            sikvo_errmsg_sprintf("join: observation %s matches several rows with different "
                                 "values; an aggregation (--aggr) is needed",
                                 ntolabel(buf, t, in));
            return ERR_BAD_DATA;
        }
    }
    // A count is a plain number whatever it counted. Setting the source to 0 keeps store_target
    // from copying a string table or a label.
    if (js.aggr == AGGR_COUNT) *src = 0;
    return 0;
}

// Writes the values into the target: a new series is missing where
// nothing matched; an existing one keeps its values there.
int store_target(dataset_record *in, const dataset_record *out, const join_spec &js,
                 const matches &m, const std::vector<double> &y, int src)
{
    int v = current_series_index(in, js.target.c_str());
    bool fresh = v < 0;
    if (v == 0) return join_error(ERR_INVALID_ARG, "the constant cannot be replaced");
    bool strings = src > 0 && is_string_valued(out, src);
    // An existing target must keep its kind, as its values would otherwise be read wrongly. This
    // is checked before anything in the dataset is changed.
    if (!fresh && strings != (is_string_valued(in, v) != 0)) {
        return join_error(ERR_BAD_DATA, "'%s' would change between numbers and strings",
                          js.target.c_str());
    }
    if (fresh) {
        v = dataset_add_named_series(in, js.target.c_str(), nullptr);
        if (v < 0) return ERR_NO_MEMORY;
    }
    const series_table *ost = strings ? out->varinfo[src]->st : nullptr;
    series_table *ist = strings && !fresh ? in->varinfo[v]->st : nullptr;
    if (strings && fresh) {
        // A new series gets a copy of the file's string table, so the codes from the file stay
        // valid and can be stored unchanged.
        ist = series_table_copy(ost);
        if (ist == nullptr || series_set_string_table(in, v, ist) != 0) return ERR_NO_MEMORY;
    }
    for (int t = in->t1; t <= in->t2; t++) {
        // Matched means that a row was found, not that it gave a value: a missing result from a
        // matched row does overwrite an existing one. A count of 0 is a result too and is written.
        bool matched = !m[(size_t) t].empty() || js.aggr == AGGR_COUNT;
        if (!fresh && !matched) continue;
        double val = y[(size_t) t];
        if (strings && !fresh && !na(val)) {
            // An existing target has its own table, where the file's codes may stand for other
            // strings. The string is therefore looked up in the file's table and translated to the
            // target's code.
            int code = series_table_add_string(ist, series_table_get_string(ost, val));
            if (code < 0) return ERR_NO_MEMORY;
            val = code;
        }
        in->Z[v][t] = val;
    }
    if (fresh && src > 0) {
        const char *label = series_get_label(out, src);
        if (label) series_set_label(in, v, label);
    }
    mark_modified(in);
    return 0;
}

// Computes all values before storing any, so a missing series or disagreeing matches leave the
// dataset unchanged.
int join_one(dataset_record *in, const dataset_record *out, const join_spec &js, const matches &m)
{
    std::vector<double> y;
    int src = 0;
    int err = joined_values(in, out, js, m, y, &src);
    return err ? err : store_target(in, out, js, m, y, src);
}

// Spreading: the k-th matching row of each observation goes into the
// series named after the target with k appended, for k from 1 to the
// largest number of matches.
int spread_matches(dataset_record *in, const dataset_record *out, const join_spec &js, const matches &m)
{
    size_t most = 0;
    for (int t = in->t1; t <= in->t2; t++) most = std::max(most, m[(size_t) t].size());
    if (most == 0) return join_error(ERR_BAD_DATA, "no row of the file matches the sample");
    // Only the rank and the target change from pass to pass. Switching to AGGR_SEQ also allows
    // string series, and it gives missing where an observation has fewer than k matches. With 1, 3
    // and 2 matches, three series are made. If a pass fails, the series of earlier passes remain.
    join_spec one = js;
    one.aggr = AGGR_SEQ;
    for (size_t k = 1; k <= most; k++) {
        one.seq = (int) k;
        one.target = fit_name(js.target, std::to_string(k));
        int err = join_one(in, out, one, m);
        if (err) return err;
    }
    return 0;
}

void report(const dataset_record *in, const dataset_record *out, const join_spec &js,
            const std::vector<char> &keep, const matches &m, PRN *prn)
{
    if (prn == nullptr) return;
    long kept = std::count(keep.begin(), keep.end(), 1);
    int hit = 0;
    for (int t = in->t1; t <= in->t2; t++) hit += !m[(size_t) t].empty();
    // The constant is among the file's series but is left out of the number shown.
    pprintf(prn, "Outer dataset: %d series, %d rows\n", out->v - 1, out->n);
    if (!js.filter.empty()) pprintf(prn, "Filter \"%s\": %ld rows kept\n", js.filter.c_str(), kept);
    pprintf(prn, "Observations of the sample with a match: %d of %d\n", hit, in->t2 - in->t1 + 1);
    pprintf(prn, "Series %s: %s\n", js.target.c_str(),
            series_index(in, js.target.c_str()) < in->v ? "written" : "not written");
}

} // namespace

int lib_join_data(const char *name, const char *fname, dataset_record *dset, sikvo_opt opt,
                  PRN *prn)
{
    if (dset == nullptr || dset->Z == nullptr || dset->n == 0) {
        sikvo_errmsg_set("No dataset is in place");
        return ERR_NO_DATA;
    }
    join_spec js;
    // The options are read before the file, since the keys decide how it is read and a bad option
    // then costs no file access.
    int err = read_spec(name, opt, js);
    if (err) return err;
    dset_ptr out(datainfo_new());
    if (out == nullptr) return ERR_NO_MEMORY;
    err = read_outer(fname, js, out.get());
    if (err) return err;
    std::vector<char> keep;
    err = filter_rows(out.get(), js.filter, keep);
    if (err) return err;
    // One list per observation of the whole dataset, so that it can be indexed by t directly;
    // lists outside the sample stay empty.
    matches m((size_t) dset->n);
    err = js.ikeys.empty() ? match_by_position(dset, out.get(), keep, m)
                           : match_by_keys(dset, out.get(), js, keep, m);
    if (!err && js.aggr == AGGR_SPREAD) err = spread_matches(dset, out.get(), js, m);
    else if (!err) err = join_one(dset, out.get(), js, m);
    if (opt & OPT_V) report(dset, out.get(), js, keep, m, prn);
    return err;
}

// Brings in several series of one file, each under its own name. The file is read and matched
// once, and the same matches serve all names.
int sikvo_join_data(const char *fname, const char **names, int n, dataset_record *dset,
                    const char *tkey, sikvo_opt opt, PRN *prn)
{
    if (dset == nullptr || dset->Z == nullptr || dset->n == 0) {
        sikvo_errmsg_set("No dataset is in place");
        return ERR_NO_DATA;
    }
    if (names == nullptr || n < 1) return join_error(ERR_ARG_COUNT, "a series name is needed");
    time_key tk;
    int err = (opt & OPT_K) ? read_time_key(tkey, tk) : 0;
    if (err) return err;
    join_spec js;
    // the dates are read as the file's own text unless the key is a column
    if (!tk.column.empty() && tk.column != "obs") js.ikeys.push_back(tk.column);
    dset_ptr out(datainfo_new());
    if (out == nullptr) return ERR_NO_MEMORY;
    err = read_outer(fname, js, out.get());
    if (err) return err;
    // There is no filter here, so each row of the file is kept.
    std::vector<char> keep((size_t) out->n, 1);
    matches m((size_t) dset->n);
    err = (opt & OPT_K) ? match_by_time_key(dset, out.get(), tk, keep, m)
                        : match_by_position(dset, out.get(), keep, m);
    // No options are passed on, so each name is both target and source and no aggregation is set:
    // matches that disagree are an error. The loop stops at the first failure, and series stored
    // before it remain.
    for (int i = 0; i < n && !err; i++) {
        err = read_spec(names[i], OPT_NONE, js);
        if (!err) err = join_one(dset, out.get(), js, m);
    }
    (void) prn;
    return err;
}
