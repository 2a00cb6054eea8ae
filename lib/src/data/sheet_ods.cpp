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

struct table_reader {
    sheet_rows &rows;
    long row = 0;

    // One row into the sheet; false when its cells reach beyond the
    // largest sheet.
    bool read_row(const xmlNode *r)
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

    // The rows of a table, also inside header-row and row-group elements.
    bool read_rows(const xmlNode *parent)
    {
        for (const xmlNode *n = parent->children; n; n = n->next) {
            if (is_element(n, "table-row")) {
                if (!read_row(n)) return false;
            } else if (is_element(n, "table-header-rows") || is_element(n, "table-rows") ||
                       is_element(n, "table-row-group")) {
                if (!read_rows(n)) return false;
            }
        }
        return true;
    }
};

} // namespace

int read_ods(const char *fname, const sheet_choice &want, sheet_read &out)
{
    std::map<std::string, std::string> parts;
    int err = read_zip_members(fname, {CONTENT}, parts);
    if (err) return err;
    if (!parts.count(CONTENT)) {
        sikvo_errmsg_sprintf("%s: not an OpenDocument spreadsheet (no %s)", fname, CONTENT);
        return ERR_BAD_DATA;
    }
    xml_doc doc = parse_xml(parts[CONTENT], fname, CONTENT);
    if (!doc) return ERR_BAD_DATA;
    const xmlNode *body = child_element(xmlDocGetRootElement(doc.get()), "body");
    const xmlNode *book = child_element(body, "spreadsheet");
    std::vector<const xmlNode *> tables;
    for (const xmlNode *t = book ? book->children : nullptr; t; t = t->next) {
        if (!is_element(t, "table")) continue;
        tables.push_back(t);
        out.names.push_back(attribute(t, "name"));
    }
    out.chosen = pick_sheet(out.names, want, fname);
    if (out.chosen < 0) return ERR_BAD_DATA;
    table_reader rd{out.rows};
    if (!rd.read_rows(tables[(size_t) out.chosen])) {
        sikvo_errmsg_sprintf("%s: sheet \"%s\" is larger than any spreadsheet", fname,
                             out.names[(size_t) out.chosen].c_str());
        return ERR_BAD_DATA;
    }
    return 0;
}

} // namespace sikvo_sheet
