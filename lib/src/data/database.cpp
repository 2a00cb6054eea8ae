// Native databases: a data file (".bin") of 4-byte little-endian floats,
// the series one after another (NaN for a missing value), and a text index
// (".idx") that lists them:
//
//   # description of the database
//   name description of the series
//   Q 1990:1 - 2000:4 n = 44
//
// one name line and one info line per series, in data-file order. The
// info line gives the frequency letter (A annual, Q quarterly, M monthly,
// B, S, D daily with 5, 6, 7 days a week, U undated), the first and last
// observation and the number of observations.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "data_internal.h"
#include "db_internal.h"
#include "sikvo/database.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// Keeps a database of named series as a pair of files: the text index is parsed into entries, and
// the entries' observation counts then say where each series lies in the binary file. Readers can
// load just the index, with byte offsets worked out from those counts, and fetch one series'
// values later. Writers and deleters load the whole pair into memory, change the list of entries
// and write both files anew, so index order and data order stay the same. One file-wide name and
// kind record which database is open; deletion by name needs a native one to be set there first.
const int IDX_LINE_MAX = 511;

// One series of the index. The dates stay as text, exactly as read or as they will be written, and
// nobs alone decides how many values belong to the series.
struct native_entry {
    std::string name, descrip;
    char letter = 'U';
    std::string stobs, endobs;
    int nobs = 0;
    std::vector<float> vals;   // filled only when the values are loaded
};

// The order of the entries is also the order of the values in the data file, so moving an entry
// means moving its values too.
struct native_db {
    std::string description;
    std::vector<native_entry> series;
};

// Splits the whole file at newlines and drops a carriage return at a line's end, so files with
// either kind of line ending read alike. A newline at the very end adds no empty last line.
// Returns false when the file cannot be read, and leaves the message to the caller.
bool read_lines(const std::string &path, std::vector<std::string> &lines)
{
    std::string text;
    gchar *buf = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(path.c_str(), &buf, &len, nullptr)) return false;
    text.assign(buf, len);
    g_free(buf);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return true;
}

// Text in ISO-8859-1 (older databases) becomes UTF-8.
std::string utf8_text(const std::string &s)
{
    if (g_utf8_validate(s.c_str(), -1, nullptr)) return s;
    gchar *conv = g_convert(s.c_str(), -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
    std::string out = conv ? conv : "invalid string";
    g_free(conv);
    return out;
}

// Sets the message and hands back the error code, so that a caller can report and leave in one
// return statement.
int parse_error(const std::string &name)
{
    sikvo_errmsg_sprintf("Database parse error at variable '%s'", name.c_str());
    return ERR_BAD_DATA;
}

// "Q 1990:1 - 2000:4 n = 44"
int parse_info_line(const std::string &line, native_entry &e)
{
    // Ten characters and the closing zero: the sizes match the %10s widths in the scan below and
    // must change with them.
    char letter = 0, st[11] = "", en[11] = "";
    int n = 0;
    // The "n" before the equals sign is read by %*s, which stores nothing and is not counted, so a
    // complete line yields four items. The entry is filled only after the tests pass; its name
    // must be set beforehand, for the error message.
    if (line.size() > 127 || sscanf(line.c_str(), "%c %10s - %10s %*s = %d", &letter, st, en, &n) != 4
        || !g_ascii_isdigit(st[0]) || !g_ascii_isdigit(en[0]) || strchr("ABDMQSU", letter) == nullptr
        || n <= 0) {
        return parse_error(e.name);
    }
    e.letter = letter;
    e.stobs = st;
    e.endobs = en;
    e.nobs = n;
    return 0;
}

// Reads names and info lines in pairs. Entries read before an error stay in db, so a caller should
// use db only when 0 comes back.
int parse_index(const std::string &idxpath, native_db &db)
{
    std::vector<std::string> lines;
    if (!read_lines(idxpath, lines)) {
        sikvo_errmsg_sprintf("Couldn't open %s", idxpath.c_str());
        return ERR_FILE_OPEN;
    }
    for (size_t k = 0; k < lines.size(); k++) {
        const std::string &line = lines[k];
        if (line.size() > IDX_LINE_MAX) {
            sikvo_errmsg_sprintf("Database index line is too long: max is %d characters", IDX_LINE_MAX);
            return ERR_BAD_DATA;
        }
        // Only the very first line can be the description, and it must hold more than "# "; other
        // lines that start with # are skipped as comments.
        if (k == 0 && line.size() > 2 && line[0] == '#') {
            db.description = utf8_text(line.substr(2));
            while (!db.description.empty() && g_ascii_isspace(db.description.back())) db.description.pop_back();
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        native_entry e;
        char name[VNAMELEN] = "";
        int len = sikvo_scan_varname(line.c_str(), name);
        if (len <= 0 || !g_ascii_isalpha(name[0])) return parse_error(line.substr(0, VNAMELEN - 1));
        e.name = name;
        // Steps over the name and the one character after it, but not beyond the end of the line,
        // so a name without a description gives an empty text instead of an out-of-range substr.
        size_t d = std::min(line.size(), (size_t) len + 1);
        while (d < line.size() && (line[d] == ' ' || line[d] == '\t')) d++;
        e.descrip = utf8_text(line.substr(d));
        // A name on the last line has no info line to go with it, which makes the index invalid.
        if (k + 1 >= lines.size()) return parse_error(e.name);
        // Moves k on to the info line, so the loop's own step then lands on the next name.
        int err = parse_info_line(lines[++k], e);
        if (err) return err;
        db.series.push_back(std::move(e));
    }
    return 0;
}

// Fills the values of the entries that parse_index made. Nothing in the data file marks where a
// series starts: with counts 44 and 10, the first takes bytes 0 to 175 and the second 176 to 215.
int load_values(const std::string &binpath, native_db &db)
{
    gchar *buf = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(binpath.c_str(), &buf, &len, nullptr)) {
        sikvo_errmsg_sprintf("Couldn't open %s", binpath.c_str());
        return ERR_FILE_OPEN;
    }
    size_t pos = 0;
    int err = 0;
    for (native_entry &e : db.series) {
        // Tested before the values are sized and decoded, so that no read goes past the buffer.
        // Bytes left over after the last series are not an error.
        if (pos + (size_t) e.nobs * 4 > len) {
            sikvo_errmsg_sprintf("%s: the data file is shorter than its index says", binpath.c_str());
            err = ERR_BAD_DATA;
            break;
        }
        e.vals.resize((size_t) e.nobs);
        for (int t = 0; t < e.nobs; t++, pos += 4) e.vals[(size_t) t] = float_from_le(buf + pos);
    }
    g_free(buf);
    return err;
}

// Takes off a four-character suffix, so "x.bin", "x.idx" and "x" all name the same pair; a name
// with another ending is kept whole.
std::string base_of(const char *fname)
{
    std::string base = fname;
    if (has_suffix(fname, ".bin") || has_suffix(fname, ".idx")) base.resize(base.size() - 4);
    return base;
}

// Builds both files in one pass over the entries, which keeps index and values in step. The
// entries must have their values loaded: the index takes the count from nobs, while the data file
// gets whatever vals holds.
int save_native_db(const std::string &base, const native_db &db)
{
    std::string idx = "# " + db.description + "\n", bin;
    for (const native_entry &e : db.series) {
        idx += e.name;
        if (!e.descrip.empty()) idx += "  " + e.descrip;
        idx += "\n";
        idx += std::string(1, e.letter) + " " + e.stobs + " - " + e.endobs + " n = " + std::to_string(e.nobs)
               + "\n";
        for (float x : e.vals) append_float_le(bin, x);
    }
    return write_file_pair(base + ".bin", bin, base + ".idx", idx);
}

// The index has to come first, since its counts tell load_values how to divide the data file.
int load_native_db(const std::string &base, native_db &db)
{
    int err = parse_index(base + ".idx", db);
    return err ? err : load_values(base + ".bin", db);
}

// The frequency letter of the dataset, 0 when a database cannot hold it.
char letter_for(const dataset_record *d)
{
    // Cross-sections are stored as undated whatever their pd. For periods 5, 6 and 7 the letter is
    // given only if the observations are dated by day, as the letter stands for a calendar
    // frequency.
    if (d->structure == CROSS_SECTION) return 'U';
    if (d->structure != TIME_SERIES && d->structure != SPECIAL_TIME_SERIES) return 0;
    switch (d->pd) {
    case 1: return 'A';
    case 4: return 'Q';
    case 12: return 'M';
    case 5: return dated_by_day(d) ? 'B' : 0;
    case 6: return dated_by_day(d) ? 'S' : 0;
    case 7: return dated_by_day(d) ? 'D' : 0;
    default: return 0;
    }
}

// Series v over the current sample, without missing values at either end.
int entry_for_series(const dataset_record *d, int v, char letter, native_entry &e)
{
    // The range shrinks from both ends only; missing values inside it are kept as NaN. With a
    // sample of 0 to 9 and values missing at 0, 1 and 9, t1 becomes 2, t2 becomes 8 and nobs is 7.
    int t1 = d->t1, t2 = d->t2;
    while (t1 <= t2 && na(d->Z[v][t1])) t1++;
    while (t2 >= t1 && na(d->Z[v][t2])) t2--;
    if (t1 > t2) {
        sikvo_errmsg_sprintf("%s: no valid values to store", d->varname[v]);
        return ERR_NO_DATA;
    }
    e.name = d->varname[v];
    const char *label = series_get_label(d, v);
    e.descrip = label ? label : "";
    // The description shares one index line with the name, so a line break inside it would be read
    // back as the start of an info line.
    for (char &c : e.descrip) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    e.letter = letter;
    char buf[OBSLEN];
    // Undated series get plain numbers counted from 1, so index 0 is stored as "1". The label is
    // copied into a string, which lets the second call use the same buffer.
    e.stobs = letter == 'U' ? std::to_string(t1 + 1) : ntolabel(buf, t1, d);
    e.endobs = letter == 'U' ? std::to_string(t2 + 1) : ntolabel(buf, t2, d);
    e.nobs = t2 - t1 + 1;
    // Values are stored in single precision, so about seven significant digits survive.
    for (int t = t1; t <= t2; t++) e.vals.push_back((float) d->Z[v][t]);
    return 0;
}

// The new series go into the database: in the place of an old series of
// the same name (only with overwrite), else after the old ones.
int merge_entries(native_db &db, std::vector<native_entry> &fresh, bool overwrite)
{
    // All clashes are looked for before anything is changed, so a refusal leaves db as it was.
    for (native_entry &e : fresh) {
        auto old = std::find_if(db.series.begin(), db.series.end(),
                                [&](const native_entry &o) { return o.name == e.name; });
        if (old != db.series.end() && !overwrite) {
            sikvo_errmsg_sprintf("There is already a series %s in the database", e.name.c_str());
            return ERR_DB_EXISTS;
        }
    }
    // The search runs over the growing list, so a name that comes twice in fresh ends up as one
    // entry, the later one. A replaced series keeps its position even if its length differs,
    // because the files are rewritten as a whole.
    for (native_entry &e : fresh) {
        auto old = std::find_if(db.series.begin(), db.series.end(),
                                [&](const native_entry &o) { return o.name == e.name; });
        if (old != db.series.end()) *old = std::move(e);
        else db.series.push_back(std::move(e));
    }
    return 0;
}

// Empty when no database is open; the kind below has a meaning only while this is set.
std::string current_db;
int current_kind = 0;

// Turns an entry into the public record. The description is a copy made with g_strdup that
// dbwrapper_destroy later releases; offset is the byte position of the first value.
series_info info_from_entry(const native_entry &e, long offset)
{
    series_info si;
    // Also leaves t1 at 0, which together with t2 below spans all the observations of the series.
    memset(&si, 0, sizeof si);
    g_strlcpy(si.varname, e.name.c_str(), sizeof si.varname);
    si.descrip = e.descrip.empty() ? nullptr : g_strdup(e.descrip.c_str());
    si.nobs = e.nobs;
    g_strlcpy(si.stobs, e.stobs.c_str(), sizeof si.stobs);
    g_strlcpy(si.endobs, e.endobs.c_str(), sizeof si.endobs);
    si.pd = db_letter_to_pd(e.letter);
    si.undated = e.letter == 'U';
    si.offset = offset;
    si.t2 = e.nobs - 1;
    return si;
}

} // namespace

namespace sikvo_data {

// Both files are written beside their targets before either is renamed
// into place, so that a failure leaves the old pair as it was.
int write_file_pair(const std::string &path1, const std::string &data1, const std::string &path2,
                    const std::string &data2)
{
    std::string tmp1 = path1 + ".tmp", tmp2 = path2 + ".tmp";
    int err = sikvo_write_file_atomic(tmp1.c_str(), data1.data(), data1.size());
    if (!err) err = sikvo_write_file_atomic(tmp2.c_str(), data2.data(), data2.size());
    if (!err && (g_rename(tmp1.c_str(), path1.c_str()) != 0 || g_rename(tmp2.c_str(), path2.c_str()) != 0)) {
        sikvo_errmsg_sprintf("Couldn't write to %s", path1.c_str());
        err = ERR_FILE_OPEN;
    }
    // After a successful rename the temporary names no longer exist, so these calls matter only
    // after a failure, when they clear what was left behind.
    g_remove(tmp1.c_str());
    g_remove(tmp2.c_str());
    return err;
}

// Annual and undated both give 1 through the default, as does an unknown letter; info_from_entry
// keeps the two apart with its undated flag.
int db_letter_to_pd(char c)
{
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

// Puts the number together byte by byte, so the result does not depend on the machine's byte
// order. The casts to unsigned char stop a byte of 0x80 or more from being sign-extended into the
// higher bits. Bytes 00 00 80 3f give 0x3f800000, which is 1.0.
float float_from_le(const char *p)
{
    uint32_t u = (uint32_t) (unsigned char) p[0] | (uint32_t) (unsigned char) p[1] << 8
                 | (uint32_t) (unsigned char) p[2] << 16 | (uint32_t) (unsigned char) p[3] << 24;
    float x;
    memcpy(&x, &u, 4);
    return x;
}

// The inverse of float_from_le: the lowest byte goes first, again whatever the machine's own
// order. The bits are copied unchanged, so NaN goes through as well.
void append_float_le(std::string &out, float x)
{
    uint32_t u;
    memcpy(&u, &x, 4);
    for (int k = 0; k < 4; k++) out += (char) ((u >> (8 * k)) & 0xff);
}

} // namespace sikvo_data

// Makes a wrapper with n zeroed records for the caller to fill. Release it with dbwrapper_destroy,
// since the parts come from two allocators.
dbwrapper *dbwrapper_new(int n, const char *fname, int kind)
{
    if (n < 0 || fname == nullptr) return nullptr;
    dbwrapper *dw = (dbwrapper *) calloc(1, sizeof *dw);
    if (dw == nullptr) return nullptr;
    // Room for at least one record, because calloc of nothing may return null and an empty
    // database would then look like a failure.
    dw->sinfo = (series_info *) calloc((size_t) (n > 0 ? n : 1), sizeof(series_info));
    if (dw->sinfo == nullptr) {
        free(dw);
        return nullptr;
    }
    dw->nv = n;
    dw->fname = g_strdup(fname);
    dw->kind = kind;
    return dw;
}

// Relies on nv being the number of records allocated; a record that was never filled has a null
// description, which g_free accepts.
void dbwrapper_destroy(dbwrapper *dw)
{
    if (dw == nullptr) return;
    for (int i = 0; i < dw->nv; i++) g_free(dw->sinfo[i].descrip);
    free(dw->sinfo);
    g_free(dw->fname);
    free(dw);
}

// The old text is freed before the new one is copied, so s must not point into the record's own
// description. An empty text is stored as null.
void series_info_set_description(series_info *sinfo, const char *s)
{
    if (sinfo == nullptr) return;
    g_free(sinfo->descrip);
    sinfo->descrip = (s && *s) ? g_strdup(s) : nullptr;
}

// Gives names, dates and offsets without opening the data file. Null means the index could not be
// used or memory ran out; otherwise the caller owns the wrapper.
dbwrapper *read_native_db_index(const char *fname)
{
    if (fname == nullptr) return nullptr;
    std::string base = base_of(fname);
    native_db db;
    if (parse_index(base + ".idx", db) != 0) return nullptr;
    dbwrapper *dw = dbwrapper_new((int) db.series.size(), base.c_str(), DB_KIND_NATIVE);
    long offset = 0;
    for (size_t i = 0; dw && i < db.series.size(); i++) {
        dw->sinfo[i] = info_from_entry(db.series[i], offset);
        // Four bytes per value: after a series of 44 observations the next one starts 176 bytes
        // further on.
        offset += 4L * db.series[i].nobs;
    }
    return dw;
}

std::string sikvo_data::db_values_path(const char *fname, int kind)
{
    return kind == DB_KIND_PCGIVE ? pcgive_base_of(fname) + ".bn7" : base_of(fname) + ".bin";
}

// The division avoids multiplying nobs by width, which could overflow. For a file of 216 bytes,
// offset 176 and width 4, 40 / 4 = 10 values fit and 11 do not. The earlier tests must come first:
// they rule out division by zero and a negative remainder.
bool sikvo_data::db_values_fit(const std::string &path, long offset, size_t width, int nobs)
{
    struct stat st;
    return nobs >= 0 && offset >= 0 && width > 0 && sikvo_stat(path.c_str(), &st) == 0 &&
           offset <= st.st_size && (uint64_t) nobs <= (uint64_t) (st.st_size - offset) / width;
}

int sikvo_data::read_db_values(const std::string &path, long offset, size_t width, int nobs, std::vector<unsigned char> &buf)
{
    FILE *fp = sikvo_fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        sikvo_errmsg_sprintf("Couldn't open %s", path.c_str());
        return ERR_FILE_OPEN;
    }
    // Checked before the buffer is sized, so a wrong count in an index cannot ask for a huge
    // allocation.
    bool ok = db_values_fit(path, offset, width, nobs);
    if (ok) {
        buf.assign((size_t) nobs * width, 0);
        ok = fseek(fp, offset, SEEK_SET) == 0 && fread(buf.data(), width, (size_t) nobs, fp) == (size_t) nobs;
    }
    fclose(fp);
    if (!ok) {
        sikvo_errmsg_set("Couldn't access binary datafile");
        return ERR_BAD_DATA;
    }
    return 0;
}

// Writes the values into row sinfo->v of Z from sinfo->t1 on; the caller must have room there for
// nobs values.
int get_native_db_data(const char *dbbase, series_info *sinfo, double **Z)
{
    if (dbbase == nullptr || sinfo == nullptr || Z == nullptr) return ERR_INVALID_ARG;
    std::vector<unsigned char> buf;
    int err = read_db_values(db_values_path(dbbase, DB_KIND_NATIVE), sinfo->offset, 4, sinfo->nobs, buf);
    if (err) return err;
    for (int t = 0; t < sinfo->nobs; t++) {
        float x = float_from_le((const char *) buf.data() + 4 * t);
        double v = std::isfinite(x) ? (double) x : NAN;
        // Missing values do not stop the loop: every observation is still written, and the code
        // returned at the end only tells the caller that some are NaN. Infinite values count as
        // missing too.
        if (std::isnan(v)) err = ERR_MISSING_OBS;
        Z[sinfo->v][sinfo->t1 + t] = v;
    }
    return err;
}

// An empty or null name closes the database. For the file-based kinds both files of the pair must
// exist, though their contents are not looked at here.
int set_db_name(const char *fname, int kind, PRN *prn)
{
    if (fname == nullptr || *fname == '\0') {
        current_db.clear();
        current_kind = 0;
        return 0;
    }
    std::string path = fname;
    if (kind == DB_KIND_NATIVE) {
        std::string base = base_of(fname);
        if (!sikvo_file_exists((base + ".bin").c_str()) || !sikvo_file_exists((base + ".idx").c_str())) {
            sikvo_errmsg_sprintf("Couldn't open %s", (base + ".bin").c_str());
            return ERR_FILE_OPEN;
        }
        path = base + ".bin";
    } else if (kind == DB_KIND_PCGIVE) {
        std::string base = pcgive_base_of(fname);
        if (!sikvo_file_exists((base + ".in7").c_str()) || !sikvo_file_exists((base + ".bn7").c_str())) {
            sikvo_errmsg_sprintf("Couldn't open %s", (base + ".bn7").c_str());
            return ERR_FILE_OPEN;
        }
        path = base + ".bn7";
    } else if (kind == DB_KIND_DBNOMICS) {
        path = "dbnomics";     // series come by their codes from the web service
    } else {
        sikvo_errmsg_set("This kind of database is not available here");
        return ERR_NOT_IMPL;
    }
    // Reached only after the checks, so a failed attempt keeps the database that was open before.
    current_db = path;
    current_kind = kind;
    pprintf(prn, "%s\n", path.c_str());
    return 0;
}

// The pointer belongs to current_db and may become invalid at the next set_db_name; it is an empty
// text when nothing is open.
const char *get_db_name(void)
{
    return current_db.c_str();
}

namespace sikvo_data {

int current_db_kind(void)
{
    return current_db.empty() ? 0 : current_kind;
}

} // namespace sikvo_data

// Every series is converted and checked before the old database is read, and the files are written
// last, so an unsuitable series stops the command with the database untouched.
int write_db_data(const char *fname, const int *list, sikvo_opt opt, const dataset_record *dset)
{
    if (fname == nullptr || dset == nullptr || dset->Z == nullptr) return ERR_NO_DATA;
    char letter = letter_for(dset);
    if (letter == 0) {
        sikvo_errmsg_set("Sorry, a database cannot hold data of this frequency or structure");
        return ERR_INVALID_ARG;
    }
    std::vector<native_entry> fresh;
    for (int k = 1; list != nullptr && k <= list[0]; k++) {
        int v = list[k];
        // The constant, numbers out of range and hidden series are passed over without a message;
        // only if nothing remains does the call fail.
        if (v <= 0 || v >= dset->v || series_is_hidden(dset, v)) continue;
        if (is_string_valued(dset, v)) {
            sikvo_errmsg_sprintf("%s: a string-valued series cannot go into a database", dset->varname[v]);
            return ERR_INVALID_ARG;
        }
        native_entry e;
        int err = entry_for_series(dset, v, letter, e);
        if (err) return err;
        fresh.push_back(std::move(e));
    }
    if (fresh.empty()) {
        sikvo_errmsg_set("No series to save");
        return ERR_NO_DATA;
    }
    std::string base = base_of(fname);
    native_db db;
    // An existing index means adding to that database, so its values have to be loaded as well:
    // the save below writes everything again. A new database is described by its own base name.
    if (sikvo_file_exists((base + ".idx").c_str())) {
        int err = load_native_db(base, db);
        if (err) return err;
    } else {
        gchar *name = g_path_get_basename(base.c_str());
        db.description = name;
        g_free(name);
    }
    int err = merge_entries(db, fresh, (opt & OPT_F) != 0);
    return err ? err : save_native_db(base, db);
}

// The numbers count from 0 in index order, unlike dataset series, where 0 is the constant.
int db_delete_series_by_number(const int *list, const char *fname)
{
    if (list == nullptr || fname == nullptr) return ERR_INVALID_ARG;
    std::string base = base_of(fname);
    native_db db;
    int err = load_native_db(base, db);
    if (err) return err;
    // Flags instead of immediate erasing: the numbers in the list all refer to the old positions,
    // and a number given twice does no harm.
    std::vector<bool> drop(db.series.size(), false);
    for (int k = 1; k <= list[0]; k++) {
        if (list[k] < 0 || list[k] >= (int) db.series.size()) {
            sikvo_errmsg_sprintf("The database has no series number %d", list[k]);
            return ERR_INVALID_ARG;
        }
        drop[(size_t) list[k]] = true;
    }
    std::vector<native_entry> kept;
    for (size_t i = 0; i < db.series.size(); i++) {
        if (!drop[i]) kept.push_back(std::move(db.series[i]));
    }
    db.series = std::move(kept);
    return save_native_db(base, db);
}

// Looks the names up in the index, then lets db_delete_series_by_number do the work. One unknown
// name stops the whole deletion before any file is changed.
int db_delete_series_by_name(const char *names, PRN *prn)
{
    if (current_db_kind() != DB_KIND_NATIVE) {
        sikvo_errmsg_set("delete --db: no native database is open");
        return ERR_INVALID_ARG;
    }
    dbwrapper *dw = read_native_db_index(current_db.c_str());
    if (dw == nullptr) return ERR_BAD_DATA;
    int n = 0, err = 0;
    char **words = sikvo_string_split(names ? names : "", &n, nullptr);
    // Element 0 is kept for the count, which is filled in once the names are resolved; searches
    // for duplicates therefore start at element 1.
    std::vector<int> list(1, 0);
    for (int k = 0; k < n && !err; k++) {
        int found = -1;
        for (int i = 0; i < dw->nv && found < 0; i++) {
            if (strcmp(dw->sinfo[i].varname, words[k]) == 0) found = i;
        }
        if (found < 0) {
            sikvo_errmsg_sprintf("%s: no such series in the database", words[k]);
            err = ERR_UNKNOWN_SERIES;
        }
        // A name given twice is listed once, so the count reported is of distinct series. After a
        // failed look-up -1 is added too, but the function returns before the list is used.
        if (std::find(list.begin() + 1, list.end(), found) == list.end()) list.push_back(found);
    }
    strings_array_free(words, n);
    dbwrapper_destroy(dw);
    if (!err && list.size() == 1) {
        sikvo_errmsg_set("delete --db: series names are needed");
        err = ERR_ARG_COUNT;
    }
    if (err) return err;
    list[0] = (int) list.size() - 1;
    err = db_delete_series_by_number(list.data(), current_db.c_str());
    if (!err) pprintf(prn, "Deleted %d series from %s\n", list[0], current_db.c_str());
    return err;
}
