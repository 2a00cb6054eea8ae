// What the workbook readers share: zip members through libarchive, XML
// through libxml2, cell references and the serial dates of spreadsheets.
#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <glib.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include "sheet_internal.h"
#include "sikvo/datafiles.h"

namespace sikvo_sheet {

namespace {

// Supplies the steps the workbook readers have in common. Zip members are reached by walking the
// archive with libarchive, and are either collected into strings or fed to libxml2's streaming
// reader as they unpack. Both streaming entry points end in run_reader, which hands the requested
// elements to a callback and stops at its first non-zero result. The other helpers search a parsed
// tree, choose a sheet, place cells in a growing grid and turn serial day numbers into ISO dates.
struct reader_free {
    void operator()(xmlTextReader *r) const { xmlFreeTextReader(r); }
};

int not_well_formed(const char *fname, const char *what, int line)
{
    sikvo_errmsg_sprintf("%s: %s is not well-formed XML (line %d)", fname, what, line);
    return ERR_BAD_DATA;
}

// Owns the libarchive handle, so each early return in the walk frees it.
struct archive_holder {
    archive *a = archive_read_new();
    ~archive_holder() { archive_read_free(a); }
};

int zip_error(archive *a, const char *fname)
{
    const char *msg = archive_error_string(a);
    sikvo_errmsg_sprintf("%s: not a readable workbook, or a damaged one (%s)", fname,
                         msg != nullptr ? msg : "bad zip archive");
    return ERR_FILE_OPEN;
}

} // namespace

xml_doc parse_xml(const std::string &text, const char *fname, const char *what)
{
    // libxml2 takes the length as an int; the clamp keeps a larger size from turning negative in
    // the cast.
    xmlDoc *doc = xmlReadMemory(text.data(), (int) std::min<size_t>(text.size(), INT32_MAX), what,
                                nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // A document without a root element counts as a failure too, so callers can use the root of a
    // non-null result unchecked.
    if (doc == nullptr || xmlDocGetRootElement(doc) == nullptr) {
        const xmlError *e = xmlGetLastError();
        not_well_formed(fname, what, e != nullptr ? e->line : 0);
        if (doc != nullptr) xmlFreeDoc(doc);
        return nullptr;
    }
    return xml_doc(doc);
}

namespace {

const int READER_OPTIONS = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

int run_reader(xmlTextReader *rd, const char *fname, const char *what,
               const std::vector<const char *> &names, const element_fn &on_element)
{
    if (rd == nullptr) return not_well_formed(fname, what, 0);
    int ret;
    while ((ret = xmlTextReaderRead(rd)) == 1) {
        // End tags and text arrive as nodes of their own; skipping them gives one callback per
        // element.
        if (xmlTextReaderNodeType(rd) != XML_READER_TYPE_ELEMENT) continue;
        const char *name = (const char *) xmlTextReaderConstLocalName(rd);
        auto it = std::find_if(names.begin(), names.end(),
                               [name](const char *n) { return strcmp(n, name) == 0; });
        if (it == names.end()) continue;
        // Passes on the caller's own string from names, not libxml2's, which belongs to the
        // reader.
        if (int err = on_element(*it, rd)) return err;
    }
    // The read gives 0 at a proper end and a negative value on a parse error. Elements before the
    // error have already reached the callback, so its output may be partial.
    if (ret != 0) return not_well_formed(fname, what, xmlTextReaderGetParserLineNumber(rd));
    return 0;
}

// Lets libxml2 pull bytes straight from the current zip member: a count, 0 at its end, or -1 for
// whichever negative code libarchive gives.
int archive_read_cb(void *a, char *buf, int len)
{
    la_ssize_t got = archive_read_data(static_cast<archive *>(a), buf, (size_t) len);
    return got < 0 ? -1 : (int) got;
}

} // namespace

int each_element(const std::string &text, const char *fname, const char *what,
                 const std::vector<const char *> &names, const element_fn &on_element)
{
    std::unique_ptr<xmlTextReader, reader_free> rd(xmlReaderForMemory(
        text.data(), (int) std::min<size_t>(text.size(), INT32_MAX), what, nullptr, READER_OPTIONS));
    return run_reader(rd.get(), fname, what, names, on_element);
}

namespace {

// What a member's handler returns to end the walk without an error.
constexpr int ZIP_WALK_DONE = -1000;

// Calls on_member for each member of the zip file the filter wants, until
// it returns an error code or ZIP_WALK_DONE.
int each_zip_member(const char *fname, const std::function<bool(const char *)> &wanted,
                    const std::function<int(archive *, const char *)> &on_member)
{
    archive_holder h;
    archive_read_support_format_zip(h.a);
    if (archive_read_open_filename(h.a, fname, 1 << 16) != ARCHIVE_OK) return zip_error(h.a, fname);
    archive_entry *e = nullptr;
    int r;
    while ((r = archive_read_next_header(h.a, &e)) == ARCHIVE_OK) {
        const char *name = archive_entry_pathname(e);
        // Data of an unwanted member needs no reading; the next header call moves past it.
        if (name == nullptr || !wanted(name)) continue;
        int ret = on_member(h.a, name);
        if (ret != 0) return ret == ZIP_WALK_DONE ? 0 : ret;
    }
    // Only the end of the archive is success here; another status that stops the loop is reported
    // as a damaged workbook.
    return r == ARCHIVE_EOF ? 0 : zip_error(h.a, fname);
}

} // namespace

int each_element_in_zip(const char *fname, const std::string &member,
                        const std::vector<const char *> &names, const element_fn &on_element,
                        bool *found)
{
    *found = false;
    return each_zip_member(
        fname, [&](const char *name) { return member == name; },
        [&](archive *a, const char *) {
            *found = true;
            // No close callback is given, because the archive belongs to each_zip_member and must
            // outlive this reader.
            std::unique_ptr<xmlTextReader, reader_free> rd(
                xmlReaderForIO(archive_read_cb, nullptr, a, member.c_str(), nullptr, READER_OPTIONS));
            int err = run_reader(rd.get(), fname, member.c_str(), names, on_element);
            // Ends the walk after the first member of that name, leaving the rest of the archive
            // unread.
            return err ? err : ZIP_WALK_DONE;
        });
}

int read_zip_members(const char *fname, const std::vector<std::string> &wanted,
                     std::map<std::string, std::string> &out)
{
    return each_zip_member(
        fname, [&](const char *name) { return std::find(wanted.begin(), wanted.end(), name) != wanted.end(); },
        [&](archive *a, const char *name) {
            // Creates the entry before reading, so an empty member is still present in out and
            // differs from one not found.
            std::string &data = out[name];
            char buf[1 << 16];
            la_ssize_t got;
            while ((got = archive_read_data(a, buf, sizeof buf)) > 0) data.append(buf, (size_t) got);
            return got < 0 ? zip_error(a, fname) : 0;
        });
}

bool is_element(const xmlNode *n, const char *name)
{
    return n != nullptr && n->type == XML_ELEMENT_NODE && strcmp((const char *) n->name, name) == 0;
}

// Looks at direct children only and returns the first match. A null n gives null, so lookups can
// be nested without checks between them.
xmlNode *child_element(const xmlNode *n, const char *name)
{
    for (xmlNode *c = n ? n->children : nullptr; c != nullptr; c = c->next) {
        if (is_element(c, name)) return c;
    }
    return nullptr;
}

// A missing attribute and an empty one both come back as an empty string.
std::string attribute(const xmlNode *n, const char *name)
{
    xmlChar *v = xmlGetProp(n, (const xmlChar *) name);
    std::string s = v ? (const char *) v : "";
    xmlFree(v);
    return s;
}

std::string node_text(const xmlNode *n)
{
    xmlChar *v = xmlNodeGetContent(n);
    std::string s = v ? (const char *) v : "";
    xmlFree(v);
    return s;
}

int pick_sheet(const std::vector<std::string> &names, const sheet_choice &want, const char *fname)
{
    if (names.empty()) {
        sikvo_errmsg_sprintf("%s: the workbook holds no sheets", fname);
        return -1;
    }
    // A given name takes precedence and the index is then ignored; with duplicate names the first
    // sheet wins.
    if (!want.name.empty()) {
        auto it = std::find(names.begin(), names.end(), want.name);
        if (it != names.end()) return (int) (it - names.begin());
        sikvo_errmsg_sprintf("%s: there is no sheet named \"%s\"", fname, want.name.c_str());
        return -1;
    }
    if (want.index < 0 || want.index >= (int) names.size()) {
        sikvo_errmsg_sprintf("%s: there is no sheet %d (the workbook has %d)", fname, want.index + 1,
                             (int) names.size());
        return -1;
    }
    return want.index;
}

// Rows grow only as far as their own last cell, so their lengths differ: a first cell at (2, 3)
// makes three rows, two empty and one of four cells. A later cell at the same place replaces the
// earlier one.
bool put_cell(sheet_rows &rows, long row, long col, sheet_cell cell)
{
    // Must come before the resizes, which would otherwise allocate for whatever position the file
    // states.
    if (row < 0 || col < 0 || row >= MAX_SHEET_ROWS || col >= MAX_SHEET_COLS) return false;
    if ((long) rows.size() <= row) rows.resize((size_t) row + 1);
    std::vector<sheet_cell> &r = rows[(size_t) row];
    if ((long) r.size() <= col) r.resize((size_t) col + 1);
    r[(size_t) col] = std::move(cell);
    return true;
}

bool parse_cell_ref(const std::string &ref, long *row, long *col)
{
    size_t i = 0;
    long c = 0, r = 0;
    // Letters are base-26 digits running from 1 to 26: "AB12" gives 1, then 1 * 26 + 2 = 28, so
    // column 27 and row 11. The bound on c stops long letter runs before they overflow; the
    // leftover letter then fails the test below.
    while (i < ref.size() && g_ascii_isalpha(ref[i]) && c <= MAX_SHEET_COLS) {
        c = c * 26 + (g_ascii_toupper(ref[i]) - 'A' + 1);
        i++;
    }
    size_t digits = i;
    while (i < ref.size() && g_ascii_isdigit(ref[i]) && r <= MAX_SHEET_ROWS) {
        r = r * 10 + (ref[i] - '0');
        i++;
    }
    // Rejects a missing letter or digit part, trailing characters and row 0. A column or row
    // slightly over the limit can still pass, as "ZZZ1" does with column 18277; put_cell refuses
    // it.
    if (digits == 0 || i == digits || i != ref.size() || r == 0) return false;
    *row = r - 1;
    *col = c - 1;
    return true;
}

std::string serial_date(double serial, bool from1904)
{
    if (!std::isfinite(serial) || serial < 1 || serial > 2958465) return "";
    // Drops the time of day: 45000.75 becomes day 45000, which is 2023-03-15.
    long days = (long) std::floor(serial);
    GDate d;
    g_date_clear(&d, 1);
    // Day 0 is 1904-01-01 itself, so serial 1 gives 1904-01-02.
    if (from1904) {
        g_date_set_dmy(&d, 1, G_DATE_JANUARY, 1904);
    } else if (days >= 61) {
        g_date_set_dmy(&d, 30, G_DATE_DECEMBER, 1899);  // past the fictitious 1900-02-29
    } else {
        // Before the fictitious day the base is one day later: serial 1 is 1900-01-01 and 59 is
        // 1900-02-28. Serial 60, the day that never existed, is folded onto 59.
        g_date_set_dmy(&d, 31, G_DATE_DECEMBER, 1899);
        if (days == 60) days = 59;
    }
    g_date_add_days(&d, (guint) days);
    char buf[16];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d", (int) g_date_get_year(&d), (int) g_date_get_month(&d),
             (int) g_date_get_day(&d));
    return buf;
}

// Scans for a d, m or y that is a real field. "[Red]0.00" is no date since its d is in brackets,
// while "h:mm" counts because minutes share the letter m.
bool is_date_format(const std::string &code)
{
    bool quoted = false;
    int bracket = 0;
    for (size_t i = 0; i < code.size(); i++) {
        char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            i++;  // the next character is shown as it is
        } else if (c == '[') {
            bracket++;
        } else if (c == ']') {
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0 && strchr("dDmMyY", c) != nullptr) {
            return true;
        }
    }
    return false;
}

// Number formats 14 to 22 and the East Asian 27 to 36, 45 to 47 and 50 to
// 58 are the built-in dates and times.
bool builtin_date_format(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

sheet_cell number_cell(const std::string &text, bool date, bool from1904)
{
    if (date) {
        std::string iso = serial_date(g_ascii_strtod(text.c_str(), nullptr), from1904);
        // A serial outside the date range keeps its number: 0.5 in a date format stays "0.5".
        if (!iso.empty()) return {iso, false};
    }
    return {text, false};
}

} // namespace sikvo_sheet
