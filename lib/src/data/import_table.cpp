// The columns a reader of another program's file has filled become a
// dataset here, and the dataset joins the current data.
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>
#include <glib.h>

#include "data_internal.h"
#include "import_internal.h"
#include "text_encoding.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

namespace sikvo_data {

// Copies the strings, in the order they are held, into a new array that goes to series_table_new
// and is not freed here. If one copy fails, the array is released and null returned, which
// set_strings reports as ERR_NO_MEMORY.
series_table *string_codes::table() const
{
    char **a = strings_array_new((int) strs.size());
    for (size_t k = 0; a != nullptr && k < strs.size(); k++) {
        a[k] = sikvo_strdup(strs[k].c_str());
        if (a[k] == nullptr) {
            strings_array_free(a, (int) strs.size());
            return nullptr;
        }
    }
    return a != nullptr ? series_table_new(a, (int) strs.size(), nullptr) : nullptr;
}

} // namespace sikvo_data

namespace sikvo_import {

// A skip past the end leaves the position alone and sets bad, which none of these methods clears,
// so a caller may read several values and test bad once afterwards.
bool byte_reader::skip(size_t k)
{
    if (!has(k)) {
        bad = true;
        return false;
    }
    pos += k;
    return true;
}

// The offset counts from the start of the data, and one equal to n is accepted, leaving nothing to
// read. Once bad is set, every seek is refused.
bool byte_reader::seek(size_t at)
{
    if (bad || at > n) {
        bad = true;
        return false;
    }
    pos = at;
    return true;
}

// Skips first, so the bounds are checked before a byte is touched, then looks back at the bytes
// passed over. Bytes 01 02 give 258 when big_endian is set and 513 when it is not. A failed read
// gives 0 just as a stored zero does; only bad tells them apart.
uint64_t byte_reader::uint(int nbytes)
{
    if (!skip((size_t) nbytes)) return 0;
    const unsigned char *b = p + pos - (size_t) nbytes;
    uint64_t x = 0;
    for (int i = 0; i < nbytes; i++) {
        int k = big_endian ? i : nbytes - 1 - i;
        x = (x << 8) | b[k];
    }
    return x;
}

int64_t byte_reader::sint(int nbytes)
{
    uint64_t x = uint(nbytes);
    // Copies the sign bit into the higher bytes: a two-byte FFFE has bit 15 set, gains ones from
    // bit 16 up and becomes -2. Eight bytes need no widening, and a shift by 64 would be
    // undefined.
    if (nbytes < 8 && (x >> (8 * nbytes - 1)) & 1) x |= ~0ULL << (8 * nbytes);
    return (int64_t) x;
}

double byte_reader::dbl()
{
    uint64_t bits = uint(8);
    double x;
    // uint has already put the bytes in order, so the bits are copied unchanged, whichever order
    // the file uses.
    memcpy(&x, &bits, sizeof x);
    return x;
}

float byte_reader::flt()
{
    uint32_t bits = (uint32_t) uint(4);
    float x;
    memcpy(&x, &bits, sizeof x);
    return x;
}

// All k bytes are consumed even when the text ends earlier: a four-byte field holding "ab" and two
// NULs gives "ab" and still moves on by four.
std::string byte_reader::field(size_t k)
{
    if (!skip(k)) return std::string();
    const char *s = (const char *) p + pos - k;
    return std::string(s, strnlen(s, k));
}

// A mismatch changes neither the position nor bad, so the caller can try another literal at the
// same place.
bool byte_reader::literal(const char *s)
{
    size_t k = strlen(s);
    if (!has(k) || memcmp(p + pos, s, k) != 0) return false;
    pos += k;
    return true;
}

std::string to_utf8(const std::string &s)
{
    return sikvo_text::as_utf8(s);
}

int unreadable(const char *kind, const char *what)
{
    sikvo_errmsg_sprintf("Not a readable %s: %s", kind, what);
    return ERR_BAD_DATA;
}

std::string rtrim(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

namespace {

struct dset_free {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};
using dset_holder = std::unique_ptr<dataset_record, dset_free>;

using sikvo_data::string_codes;

// The names given so far, and the last suffix tried on each, so that
// thousands of series of one name are named in one pass.
struct names_taken {
    std::set<std::string> names;
    std::map<std::string, int> last_suffix;
};

// A valid series name from the file's name, distinct from those taken.
std::string series_name(const std::string &raw, int k, names_taken &taken)
{
    char buf[VNAMELEN];
    std::string base = raw.empty() ? "v" + std::to_string(k) : raw;
    sikvo_normalize_varname(buf, base.c_str(), 1, 0);
    std::string name = buf;
    if (name == "const") name = "const_";
    // Suffixes are counted per normalized name, and the reference keeps the count between calls:
    // three columns named x become x, x_1 and x_2. The loop goes on when a suffixed name is itself
    // taken already.
    for (int &j = taken.last_suffix[buf]; taken.names.count(name);) {
        name = sikvo_data::fit_name(buf, "_" + std::to_string(++j));
    }
    taken.names.insert(name);
    return name;
}

// Every non-missing value has a label.
bool fully_labelled(const column &c)
{
    if (c.value_labels.empty()) return false;
    // Stays false when all values are missing, so such a column does not count as labelled.
    bool any = false;
    for (double x : c.values) {
        if (sikvo_data::na(x)) continue;
        if (!c.value_labels.count(x)) return false;
        any = true;
    }
    return any;
}

int set_strings(dataset_record *d, int i, const string_codes &sc)
{
    if (sc.strs.empty()) return 0;          // all missing: stays numeric
    series_table *st = sc.table();
    if (st == nullptr) return ERR_NO_MEMORY;
    return series_set_string_table(d, i, st);
}

int fill_text(dataset_record *d, int i, const column &c)
{
    string_codes sc;
    for (int t = 0; t < d->n; t++) {
        const std::string &s = c.text[(size_t) t];
        // Empty text is a missing value and gets no code, so a column of nothing but empty text
        // stays numeric in set_strings.
        d->Z[i][t] = s.empty() ? NAN : sc.code(s);
    }
    return set_strings(d, i, sc);
}

// Labelled values become their labels, coded in the order of the values.
int fill_labelled(dataset_record *d, int i, const column &c)
{
    string_codes sc;
    std::map<double, int> code_of;
    for (const auto &[value, label] : c.value_labels) code_of[value] = sc.code(label);
    for (int t = 0; t < d->n; t++) {
        double x = c.values[(size_t) t];
        // Relies on fill_column having checked fully_labelled: indexing the map with an unlabelled
        // value would quietly insert and return code 0.
        d->Z[i][t] = sikvo_data::na(x) ? NAN : code_of[x];
    }
    return set_strings(d, i, sc);
}

// The labels are the strings of codes 1, 2, ... in order, so that a
// string-valued series of them keeps the file's numbers.
bool labels_are_codes(const column &c)
{
    string_codes sc;
    for (const auto &[value, label] : c.value_labels) {
        // Labels on 1 and 2 can pass, while labels on 0 and 1 fail at once, because the first code
        // is 1 and not 0.
        if (sc.code(label) != value) return false;
    }
    return true;
}

// Value labels that cannot be the strings of the series without changing
// its numbers stay with the numbers as the series' value labels, and a
// note says so.
int keep_value_labels(dataset_record *d, int i, const column &c, PRN *prn)
{
    series_vlabels *vl = series_vlabels_new();
    if (vl == nullptr) return ERR_NO_MEMORY;
    for (const auto &[value, label] : c.value_labels) {
        if (!label.empty()) series_vlabels_set(vl, value, label.c_str());
    }
    int err = series_set_value_labels(d, i, vl);
    if (!err) {
        pprintf(prn, "note: series '%s' keeps its numbers, with their value labels%s\n", d->varname[i],
                fully_labelled(c) ? "" : " (some values have none)");
    }
    return err;
}

int fill_column(dataset_record *d, int i, const column &c, PRN *prn)
{
    if (c.is_text) return fill_text(d, i, c);
    // Without this double check a series could lose unlabelled values or have its numbers replaced
    // by codes. Columns that fail it keep their numbers, which the loop below still has to fill in
    // after the labels are attached.
    if (fully_labelled(c) && labels_are_codes(c)) return fill_labelled(d, i, c);
    if (!c.value_labels.empty()) {
        int err = keep_value_labels(d, i, c, prn);
        if (err) return err;
    }
    for (int t = 0; t < d->n; t++) {
        double x = c.values[(size_t) t];
        // Infinities become missing as well as NaN.
        d->Z[i][t] = std::isfinite(x) ? x : NAN;
    }
    return 0;
}

} // namespace

// Turns the filled columns into a dataset one at a time, emptying each once copied, so the table
// cannot be used again. Each column needs at least nobs entries in its text or values, since the
// fill functions do not check. On failure the result is null and *err is set.
dataset_record *table_to_dataset(table &t, PRN *prn, int *err)
{
    *err = 0;
    if ((t.cols.empty() && !t.allow_no_series) || t.nobs <= 0) {
        sikvo_errmsg_set("The file holds no data");
        *err = ERR_NO_DATA;
        return nullptr;
    }
    // Column k fills series k + 1, since series 0 is not a file column; three columns need four
    // series. The holder destroys the unfinished dataset on an early return, until release hands
    // it to the caller.
    dset_holder d(create_new_dataset((int) t.cols.size() + 1, t.nobs, 0));
    if (!d) {
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    names_taken taken;
    for (size_t k = 0; k < t.cols.size() && !*err; k++) {
        column &c = t.cols[k];
        int i = (int) k + 1;
        g_strlcpy(d->varname[i], series_name(c.name, i, taken).c_str(), VNAMELEN);
        if (!c.label.empty()) series_set_label(d.get(), i, c.label.c_str());
        *err = fill_column(d.get(), i, c, prn);
        c = column();                       // the values are no longer needed
    }
    if (!*err && !t.descrip.empty()) d->descrip = sikvo_strdup(t.descrip.c_str());
    if (!*err && !t.stobs.empty()) *err = simple_set_obs(d.get(), t.pd, t.stobs.c_str(), OPT_T);
    if (*err) return nullptr;
    d->modflag = 0;
    pprintf(prn, "found %d series and %d observations\n", d->v - 1, d->n);
    return d.release();
}

// With data already loaded, the new dataset is merged and only OPT_X of the options is passed on.
// Otherwise dset takes over its contents and is marked unmodified. This function does not free
// fresh itself on either path.
int finish_import(dataset_record *dset, dataset_record *fresh, sikvo_opt opt, PRN *prn)
{
    if (dset->Z != nullptr && dset->v > 0) {
        return sikvo_data::merge_dataset(dset, fresh, opt & OPT_X, prn);
    }
    sikvo_data::dataset_take_contents(dset, fresh);
    dset->modflag = 0;
    return 0;
}

} // namespace sikvo_import
