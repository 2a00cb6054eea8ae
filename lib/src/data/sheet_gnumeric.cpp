// Gnumeric workbooks (.gnumeric, gzip-compressed XML): the sheets' names,
// their cells by row and column, and the style regions whose number
// formats mark dates.
#include <cstdlib>
#include <glib.h>

#include "sheet_internal.h"
#include "sikvo/datafiles.h"

namespace sikvo_sheet {

namespace {

// The value types Gnumeric writes on a cell.
enum { VALUE_EMPTY = 10, VALUE_BOOLEAN = 20, VALUE_INTEGER = 30, VALUE_FLOAT = 40,
       VALUE_ERROR = 50, VALUE_STRING = 60 };

// A rectangle of cells sharing a number format that shows dates.
struct date_region {
    // Both corners are inclusive and use the same numbering as the cells' Row and Col.
    long row0, col0, row1, col1;
    bool holds(long r, long c) const { return r >= row0 && r <= row1 && c >= col0 && c <= col1; }
};

std::vector<date_region> date_regions(const xmlNode *sheet)
{
    std::vector<date_region> out;
    // The walk starts at the first StyleRegion and follows all siblings, which can include
    // whitespace text, so each one is tested again.
    for (const xmlNode *s = child_element(child_element(sheet, "Styles"), "StyleRegion"); s; s = s->next) {
        const xmlNode *style = is_element(s, "StyleRegion") ? child_element(s, "Style") : nullptr;
        if (style == nullptr || !is_date_format(attribute(style, "Format"))) continue;
        out.push_back({atol(attribute(s, "startRow").c_str()), atol(attribute(s, "startCol").c_str()),
                       atol(attribute(s, "endRow").c_str()), atol(attribute(s, "endCol").c_str())});
    }
    return out;
}

sheet_cell gnumeric_cell(const xmlNode *c, bool date)
{
    // A missing ValueType reads as 0 and falls to the default case, giving an empty cell.
    int type = atoi(attribute(c, "ValueType").c_str());
    std::string text = node_text(c);
    switch (type) {
    case VALUE_STRING:
        return {text, true};
    case VALUE_BOOLEAN:
        return {g_ascii_strcasecmp(text.c_str(), "TRUE") == 0 ? "1" : "0", false};
    case VALUE_INTEGER:
    case VALUE_FLOAT:
        // Serials are counted in the 1900 convention.
        return number_cell(text, date, false);
    default:
        return {"", false};  // empty, an error value, or a formula never computed
    }
}

int read_cells(const char *fname, const xmlNode *sheet, sheet_rows &rows)
{
    std::vector<date_region> dates = date_regions(sheet);
    for (const xmlNode *c = child_element(child_element(sheet, "Cells"), "Cell"); c; c = c->next) {
        if (!is_element(c, "Cell")) continue;
        char *end1 = nullptr, *end2 = nullptr;
        // These strings must stay alive until the position check, as end1 and end2 point into
        // them.
        std::string rs = attribute(c, "Row"), cs = attribute(c, "Col");
        long row = strtol(rs.c_str(), &end1, 10), col = strtol(cs.c_str(), &end2, 10);
        bool date = is_date_format(attribute(c, "ValueFormat"));
        // Regions are searched only when the cell's own format shows no date; the first one
        // holding the cell settles it.
        for (size_t k = 0; k < dates.size() && !date; k++) date = dates[k].holds(row, col);
        sheet_cell cell = gnumeric_cell(c, date);
        // Comes before the position check, so a cell without a value is skipped even if its
        // position is bad.
        if (cell.text.empty()) continue;
        // strtol leaves its end pointer on the first unread character, so "12x" is caught there.
        // An empty string would pass that test as 0, hence the separate checks. Negative or too
        // large positions are refused by put_cell.
        if (rs.empty() || cs.empty() || *end1 != '\0' || *end2 != '\0' ||
            !put_cell(rows, row, col, std::move(cell))) {
            sikvo_errmsg_sprintf("%s: a cell has a bad position (row \"%s\", column \"%s\")", fname,
                                 rs.c_str(), cs.c_str());
            return ERR_BAD_DATA;
        }
    }
    return 0;
}

} // namespace

// Loads and parses the whole file, lists the sheets, then reads cells from the chosen one only. If
// a cell fails, out.rows keeps those placed before it.
int read_gnumeric(const char *fname, const sheet_choice &want, sheet_read &out)
{
    std::string text;
    int err = sikvo_data::read_whole_file(fname, text);
    if (err) return err;
    xml_doc doc = parse_xml(text, fname, "the workbook");
    if (!doc) return ERR_BAD_DATA;
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!is_element(root, "Workbook")) {
        sikvo_errmsg_sprintf("%s: not a Gnumeric workbook", fname);
        return ERR_BAD_DATA;
    }
    std::vector<const xmlNode *> sheets;
    for (const xmlNode *s = child_element(child_element(root, "Sheets"), "Sheet"); s; s = s->next) {
        if (!is_element(s, "Sheet")) continue;
        // Grows in step with out.names, so the position pick_sheet returns is valid for both. The
        // pointers belong to doc, which must outlive read_cells.
        sheets.push_back(s);
        // A sheet with no Name element still adds an empty name, which keeps the positions
        // aligned.
        out.names.push_back(node_text(child_element(s, "Name")));
    }
    out.chosen = pick_sheet(out.names, want, fname);
    if (out.chosen < 0) return ERR_BAD_DATA;
    return read_cells(fname, sheets[(size_t) out.chosen], out.rows);
}

} // namespace sikvo_sheet
