// The workbook readers behind the spreadsheet imports, and what they share:
// zip members, parsed XML, cell positions and serial dates.
#ifndef SIKVO_SHEET_INTERNAL_H
#define SIKVO_SHEET_INTERNAL_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include "data_internal.h"

namespace sikvo_sheet {

using sikvo_data::sheet_cell;
using sikvo_data::sheet_rows;

// Which sheet to read: by name when one is given, else by its position
// (0-based).
struct sheet_choice {
    int index = 0;
    std::string name;
};

// The chosen sheet of a workbook; names lists every sheet in order and
// chosen is the position of the one read.
struct sheet_read {
    std::vector<std::string> names;
    int chosen = 0;
    sheet_rows rows;
};

int read_xlsx(const char *fname, const sheet_choice &want, sheet_read &out);
int read_ods(const char *fname, const sheet_choice &want, sheet_read &out);
int read_gnumeric(const char *fname, const sheet_choice &want, sheet_read &out);
int read_xls(const char *fname, const sheet_choice &want, sheet_read &out);

// ---- shared by the readers ----

struct xml_doc_free {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using xml_doc = std::unique_ptr<xmlDoc, xml_doc_free>;

// Parses text (no network, no entity expansion); null with the message
// set (naming fname and what) when it is not well-formed XML.
xml_doc parse_xml(const std::string &text, const char *fname, const char *what);

// Streams through XML, calling on_element(name, reader) at each element of
// the given local names (xmlTextReaderExpand gives it as a node, valid
// during the call); a non-zero result stops with that error. The message
// is set (naming fname and what) when the XML is not well-formed.
using element_fn = std::function<int(const char *name, xmlTextReader *rd)>;
int each_element(const std::string &text, const char *fname, const char *what,
                 const std::vector<const char *> &names, const element_fn &on_element);
// The same over a member of a zip file as it is unpacked; *found is false
// when the zip holds no such member.
int each_element_in_zip(const char *fname, const std::string &member,
                        const std::vector<const char *> &names, const element_fn &on_element,
                        bool *found);

// The members of a zip file whose names are in wanted, by name; a member
// not found is left out. Non-zero when the file is not a readable zip.
int read_zip_members(const char *fname, const std::vector<std::string> &wanted,
                     std::map<std::string, std::string> &out);

// Element tests and lookups by local name (prefixes ignored).
bool is_element(const xmlNode *n, const char *name);
xmlNode *child_element(const xmlNode *n, const char *name);
std::string attribute(const xmlNode *n, const char *name);
// All the text below n, in document order.
std::string node_text(const xmlNode *n);

// The position of the wanted sheet among names, or -1 with the message set.
int pick_sheet(const std::vector<std::string> &names, const sheet_choice &want, const char *fname);

// Puts a cell at (row, col), both 0-based, growing the rows as needed;
// false beyond the largest sheet any program writes.
bool put_cell(sheet_rows &rows, long row, long col, sheet_cell cell);

// "B12" -> column 1, row 11; false when ref is not a cell reference.
bool parse_cell_ref(const std::string &ref, long *row, long *col);

// A serial day number of a date-formatted cell as "YYYY-MM-DD" (empty when
// the number is no date: below 1 or beyond year 9999); 1904 says the
// workbook counts from 1904-01-01, else from the 1900 convention.
std::string serial_date(double serial, bool from1904);

// Whether a number format shows a date (a day, month or year field outside
// quoted text and bracketed sections).
bool is_date_format(const std::string &code);

// A number cell: its text as the workbook wrote it, or as a date.
sheet_cell number_cell(const std::string &text, bool date, bool from1904);

// Whether a built-in number format (of the ids both Excel formats share)
// shows a date or time.
bool builtin_date_format(int id);

// A cell with its place (both 0-based).
struct placed_cell {
    long row = 0, col = 0;
    sheet_cell cell;
};

// The values an Excel 97-2003 workbook (its bytes) stores for the formula
// cells of the sheet of that name (the index-th, 0-based, when several
// have it), appended to out; false when the container or the sheet cannot
// be found.
bool xls_formula_cells(const std::string &bytes, int index, const std::string &name, std::vector<placed_cell> &out);

// Largest sheet sizes any program writes.
constexpr long MAX_SHEET_ROWS = 1048576, MAX_SHEET_COLS = 16384;

} // namespace sikvo_sheet

#endif
