// Office Open XML workbooks (.xlsx): the sheet list of "xl/workbook.xml"
// and its relationships, the shared strings, the cell styles that mark
// dates, and the cells of one worksheet.
#include <cstring>
#include <glib.h>

#include "sheet_internal.h"
#include "sikvo/datafiles.h"

namespace sikvo_sheet {

namespace {

// The four names serve both as the zip members asked for and as the keys under which read_xlsx
// finds their text in its map.
const char *const WORKBOOK = "xl/workbook.xml";
const char *const WORKBOOK_RELS = "xl/_rels/workbook.xml.rels";
const char *const SHARED_STRINGS = "xl/sharedStrings.xml";
const char *const STYLES = "xl/styles.xml";

// The two lists run in parallel: entry k of each describes the same sheet, so the index pick_sheet
// chooses among the names also finds the relationship id.
struct workbook_info {
    std::vector<std::string> names;
    std::vector<std::string> rel_ids;
    bool from1904 = false;
};

// The text of a shared or inline string: its own <t>, or its runs' <t>
// (phonetic readings left out).
std::string string_item(const xmlNode *si)
{
    // Looking at direct children alone is what leaves out the <t> inside a phonetic <rPh>. Runs
    // holding "Net " and "sales" are joined to "Net sales".
    std::string s;
    for (const xmlNode *c = si->children; c != nullptr; c = c->next) {
        if (is_element(c, "t")) {
            s += node_text(c);
        } else if (is_element(c, "r")) {
            if (const xmlNode *t = child_element(c, "t")) s += node_text(t);
        }
    }
    return s;
}

int read_workbook(const char *fname, const std::string &text, workbook_info &wb)
{
    xml_doc doc = parse_xml(text, fname, WORKBOOK);
    if (!doc) return ERR_BAD_DATA;
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (const xmlNode *pr = child_element(root, "workbookPr")) {
        std::string v = attribute(pr, "date1904");
        wb.from1904 = v == "1" || v == "true";
    }
    for (const xmlNode *s = child_element(child_element(root, "sheets"), "sheet"); s; s = s->next) {
        if (!is_element(s, "sheet")) continue;
        wb.names.push_back(attribute(s, "name"));
        // This is the relationship id, such as rId1, which worksheet_member looks up, and not the
        // sheet's own sheetId number. It is added in step with the name to keep the lists
        // parallel.
        wb.rel_ids.push_back(attribute(s, "id"));
    }
    return 0;
}

// The zip member of the worksheet with relationship id rid ("" if none).
std::string worksheet_member(const std::string &rels, const std::string &rid, const char *fname, int *err)
{
    xml_doc doc = parse_xml(rels, fname, WORKBOOK_RELS);
    if (!doc) {
        *err = ERR_BAD_DATA;
        return "";
    }
    for (const xmlNode *r = xmlDocGetRootElement(doc.get())->children; r; r = r->next) {
        if (!is_element(r, "Relationship") || attribute(r, "Id") != rid) continue;
        std::string target = attribute(r, "Target");
        // A target with a leading slash counts from the root of the zip file, whose member names
        // have no such slash; others count from the folder of the workbook part. Both
        // "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" come out as
        // "xl/worksheets/sheet1.xml".
        if (!target.empty() && target[0] == '/') return target.substr(1);
        return "xl/" + target;
    }
    // An id that is not found leaves *err alone: read_xlsx sees the empty name, skips the reading
    // and reports the sheet's data as missing.
    return "";
}

std::vector<std::string> shared_strings(const std::string &text, const char *fname, int *err)
{
    std::vector<std::string> out;
    // A workbook without shared strings has no such member, which is no error. A cell that still
    // refers to one is refused later by xlsx_cell.
    if (text.empty()) return out;
    int e = each_element(text, fname, SHARED_STRINGS, {"si"}, [&](const char *, xmlTextReader *rd) {
        // Cells refer to strings by position, so an <si> with no text still adds an entry; leaving
        // it out would shift the strings after it.
        if (const xmlNode *si = xmlTextReaderExpand(rd)) out.push_back(string_item(si));
        return 0;
    });
    if (e) *err = e;
    return out;
}

// For each cell style (the "s" of a cell), whether it shows a date.
std::vector<bool> date_styles(const std::string &text, const char *fname, int *err)
{
    std::vector<bool> out;
    if (text.empty()) return out;
    xml_doc doc = parse_xml(text, fname, STYLES);
    if (!doc) {
        *err = ERR_BAD_DATA;
        return out;
    }
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    // The formats the workbook defines itself, by id, with whether each shows a date.
    std::map<int, bool> custom;
    for (const xmlNode *f = child_element(child_element(root, "numFmts"), "numFmt"); f; f = f->next) {
        if (is_element(f, "numFmt")) {
            custom[atoi(attribute(f, "numFmtId").c_str())] = is_date_format(attribute(f, "formatCode"));
        }
    }
    for (const xmlNode *xf = child_element(child_element(root, "cellXfs"), "xf"); xf; xf = xf->next) {
        // Nodes such as white space between the elements are passed over without an entry, so that
        // position k in the result stays the style a cell calls s="k".
        if (!is_element(xf, "xf")) continue;
        int id = atoi(attribute(xf, "numFmtId").c_str());
        auto it = custom.find(id);
        // The workbook's own definition goes before the built-in meaning of an id. With a custom
        // format 164 of "yyyy-mm-dd", a style using 164 is judged by that code, while one using 14
        // with no custom entry goes to builtin_date_format.
        out.push_back(it != custom.end() ? it->second : builtin_date_format(id));
    }
    return out;
}

// Holds references to vectors that belong to read_xlsx, so it must not outlive them.
struct cell_context {
    const std::vector<std::string> &strings;
    const std::vector<bool> &dates;
    bool from1904;
};

// One <c> element as a cell; false with the message set for a reference
// to a shared string that is not there.
bool xlsx_cell(const xmlNode *c, const cell_context &cx, sheet_cell &cell, const char *fname)
{
    std::string type = attribute(c, "t");
    const xmlNode *v = child_element(c, "v");
    std::string text = v ? node_text(v) : "";
    if (type == "inlineStr") {
        const xmlNode *is = child_element(c, "is");
        cell = {is ? string_item(is) : "", true};
    } else if (type == "s") {
        char *end = nullptr;
        long k = strtol(text.c_str(), &end, 10);
        // The test on v is needed because strtol reads the empty text of a missing <v> as 0 with
        // nothing left over. With 12 strings, 0 to 11 are accepted, while 12, -1 and "3x" are
        // refused.
        if (v == nullptr || *end != '\0' || k < 0 || k >= (long) cx.strings.size()) {
            sikvo_errmsg_sprintf("%s: cell %s refers to shared string %s, which is missing", fname,
                                 attribute(c, "r").c_str(), text.c_str());
            return false;
        }
        cell = {cx.strings[(size_t) k], true};
    } else if (type == "str") {
        cell = {text, true};
    } else if (type == "e") {
        cell = {"", false};  // an error value such as #N/A
    } else if (type == "d") {
        // An ISO 8601 date is cut to its day: "2024-03-15T08:30:00" becomes "2024-03-15".
        cell = {text.substr(0, 10), false};
    } else {
        std::string s = attribute(c, "s");
        // A cell without a style attribute has style 0, the first of the cellXfs.
        size_t style = s.empty() ? 0 : (size_t) atoi(s.c_str());
        // Booleans stay plain numbers whatever their style. A style outside the list counts as no
        // date, and a negative one fails the same bound because the cast makes it huge.
        bool date = type != "b" && style < cx.dates.size() && cx.dates[style];
        cell = number_cell(text, date, cx.from1904);
    }
    return true;
}

// The cells of a worksheet, streamed from the zip file: a big sheet is
// never held whole, as text or as a document.
int read_worksheet(const char *fname, const std::string &member, const cell_context &cx,
                   sheet_rows &rows, bool *found)
{
    // Position of the last row and cell seen, counted from 0. Starting at -1 lets a first row or
    // cell that gives no position of its own land on 0.
    long row = -1, col = -1;
    auto on_element = [&](const char *name, xmlTextReader *rd) {
        const xmlNode *n = xmlTextReaderExpand(rd);
        if (n == nullptr) return 0;  // the reader reports the fault
        // The reader is asked for "row" and "c" elements alone, so the first letter tells them
        // apart.
        if (name[0] == 'r') {
            std::string rnum = attribute(n, "r");
            // r="5" gives row 4, and a following row without a number becomes row 5. The column
            // starts afresh, or unnumbered cells would carry on from the row before.
            row = rnum.empty() ? row + 1 : atol(rnum.c_str()) - 1;
            col = -1;
            return 0;
        }
        std::string ref = attribute(n, "r");
        long crow = row;
        // A cell without a usable reference goes one column after the previous cell. The
        // reference's row is put in crow, so that it does not disturb the numbering of later rows.
        if (ref.empty() || !parse_cell_ref(ref, &crow, &col)) col++;
        sheet_cell cell;
        if (!xlsx_cell(n, cx, cell, fname)) return (int) ERR_BAD_DATA;
        // Empty cells are dropped after the column has moved on, so they still take up their place
        // in the row.
        if (cell.text.empty()) return 0;
        if (!put_cell(rows, crow, col, std::move(cell))) {
            sikvo_errmsg_sprintf("%s: bad cell position in %s", fname, member.c_str());
            return (int) ERR_BAD_DATA;
        }
        return 0;
    };
    return each_element_in_zip(fname, member, {"row", "c"}, on_element, found);
}

} // namespace

// Picks the sheet first, then loads what its cells refer to, and reads the cells last, since
// xlsx_cell needs the strings and date styles complete. On failure out may already hold the names
// and some rows.
int read_xlsx(const char *fname, const sheet_choice &want, sheet_read &out)
{
    std::map<std::string, std::string> parts;
    int err = read_zip_members(fname, {WORKBOOK, WORKBOOK_RELS, SHARED_STRINGS, STYLES}, parts);
    if (err) return err;
    // Only these two members are required. If the strings or styles are absent, parts[...] below
    // supplies an empty text, which their readers take as an empty list.
    if (!parts.count(WORKBOOK) || !parts.count(WORKBOOK_RELS)) {
        sikvo_errmsg_sprintf("%s: not an Office Open XML workbook (no %s)", fname, WORKBOOK);
        return ERR_BAD_DATA;
    }
    workbook_info wb;
    err = read_workbook(fname, parts[WORKBOOK], wb);
    if (err) return err;
    out.names = wb.names;
    out.chosen = pick_sheet(wb.names, want, fname);
    if (out.chosen < 0) return ERR_BAD_DATA;
    // These three calls share err and write to it on failure alone, so a later success does not
    // hide an earlier fault and one check after them is enough.
    std::string member = worksheet_member(parts[WORKBOOK_RELS], wb.rel_ids[(size_t) out.chosen], fname, &err);
    std::vector<std::string> strings = shared_strings(parts[SHARED_STRINGS], fname, &err);
    std::vector<bool> dates = date_styles(parts[STYLES], fname, &err);
    if (err) return err;
    bool found = false;
    if (!member.empty()) {
        err = read_worksheet(fname, member, cell_context{strings, dates, wb.from1904}, out.rows, &found);
    }
    // Reached with found still false either when no member name was known or when the zip file
    // does not hold the member.
    if (!err && !found) {
        sikvo_errmsg_sprintf("%s: the data of sheet \"%s\" are missing", fname,
                             wb.names[(size_t) out.chosen].c_str());
        err = ERR_BAD_DATA;
    }
    return err;
}

} // namespace sikvo_sheet
