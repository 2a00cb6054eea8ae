// OpenDocument spreadsheets (.ods): the tables of "content.xml", their
// rows and cells with the repeat counts that stand for runs of equal ones.
#include <algorithm>
#include <cstring>

#include "sheet_internal.h"
#include "sikvo/datafiles.h"

namespace sikvo_sheet {

namespace {

const char *const CONTENT = "content.xml";

// The text of a cell's paragraphs, with the space, tab and line-break
// elements written out; paragraphs are joined by a newline.
void paragraph_text(const xmlNode *n, std::string &out)
{
    for (const xmlNode *c = n->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            out += (const char *) c->content;
        } else if (is_element(c, "s")) {
            std::string k = attribute(c, "c");
            out.append(k.empty() ? 1 : (size_t) std::clamp(atoi(k.c_str()), 1, 1000), ' ');
        } else if (is_element(c, "tab")) {
            out += '\t';
        } else if (is_element(c, "line-break")) {
            out += '\n';
        } else if (c->type == XML_ELEMENT_NODE && !is_element(c, "annotation")) {
            paragraph_text(c, out);
        }
    }
}

sheet_cell ods_cell(const xmlNode *c)
{
    std::string type = attribute(c, "value-type");
    if (type == "float" || type == "percentage" || type == "currency") {
        return {attribute(c, "value"), false};
    }
    if (type == "date") return {attribute(c, "date-value").substr(0, 10), false};
    if (type == "boolean") return {attribute(c, "boolean-value") == "true" ? "1" : "0", false};
    if (type.empty()) return {"", false};
    std::string text;
    for (const xmlNode *p = c->children; p; p = p->next) {
        if (!is_element(p, "p")) continue;
        if (!text.empty()) text += '\n';
        paragraph_text(p, text);
    }
    return {text, true};
}

long repeat_count(const xmlNode *n, const char *attr)
{
    std::string k = attribute(n, attr);
    long r = k.empty() ? 1 : atol(k.c_str());
    return r < 1 ? 1 : r;
}

// One row into the sheet at row (moved past it and its repeats); false
// when its cells reach beyond the largest sheet.
bool read_row(const xmlNode *r, sheet_rows &rows, long &row)
{
    std::vector<sheet_cell> cells;
    long col = 0;
    for (const xmlNode *c = r->children; c; c = c->next) {
        if (!is_element(c, "table-cell") && !is_element(c, "covered-table-cell")) continue;
        long n = repeat_count(c, "number-columns-repeated");
        sheet_cell cell = ods_cell(c);
        if (!cell.text.empty()) {
            if (col + n > MAX_SHEET_COLS) return false;
            cells.resize((size_t) (col + n));
            for (long k = 0; k < n; k++) cells[(size_t) (col + k)] = cell;
        }
        col += n;
    }
    long n = repeat_count(r, "number-rows-repeated");
    if (!cells.empty()) {
        if (row + n > MAX_SHEET_ROWS) return false;
        if ((long) rows.size() < row + n) rows.resize((size_t) (row + n));
        for (long k = 0; k < n; k++) rows[(size_t) (row + k)] = cells;
    }
    row += n;
    return true;
}

// The attribute of the reader's current element by its local name.
std::string reader_attribute(xmlTextReader *rd, const char *name)
{
    std::string out;
    while (out.empty() && xmlTextReaderMoveToNextAttribute(rd) == 1) {
        if (strcmp((const char *) xmlTextReaderConstLocalName(rd), name) == 0) {
            out = (const char *) xmlTextReaderConstValue(rd);
        }
    }
    xmlTextReaderMoveToElement(rd);
    return out;
}

} // namespace

// The content is streamed: each table's name is read at its start, and
// only the rows of the wanted table are expanded, one at a time.
int read_ods(const char *fname, const sheet_choice &want, sheet_read &out)
{
    int chosen = -1;      // the first table that is the one wanted
    bool reading = false;  // in the chosen table
    long row = 0;
    auto on_element = [&](const char *name, xmlTextReader *rd) {
        if (strcmp(name, "table") == 0) {
            out.names.push_back(reader_attribute(rd, "name"));
            int k = (int) out.names.size() - 1;
            bool wanted = want.name.empty() ? k == want.index : out.names.back() == want.name;
            if (wanted && chosen < 0) chosen = k;
            reading = k == chosen;
            return 0;
        }
        if (!reading) return 0;
        const xmlNode *r = xmlTextReaderExpand(rd);
        if (r != nullptr && !read_row(r, out.rows, row)) {
            sikvo_errmsg_sprintf("%s: sheet \"%s\" is larger than any spreadsheet", fname,
                                 out.names.back().c_str());
            return (int) ERR_BAD_DATA;
        }
        return 0;
    };
    bool found = false;
    int err = each_element_in_zip(fname, CONTENT, {"table", "table-row"}, on_element, &found);
    if (err) return err;
    if (!found) {
        sikvo_errmsg_sprintf("%s: not an OpenDocument spreadsheet (no %s)", fname, CONTENT);
        return ERR_BAD_DATA;
    }
    out.chosen = pick_sheet(out.names, want, fname);
    return out.chosen < 0 ? ERR_BAD_DATA : 0;
}

} // namespace sikvo_sheet
