// Spreadsheet imports: one sheet of a Gnumeric, Excel 97-2003, Office Open
// XML or OpenDocument workbook, less the offset rows and columns, read into the
// dataset by the rules of delimited text. The plug-ins the GUI looks up
// by name and the open command both come here.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "import_internal.h"
#include "sheet_internal.h"
#include "sikvo/base.h"
#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/datafiles.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_sheet;

namespace {

using reader_fn = int (*)(const char *, const sheet_choice &, sheet_read &);

// Gives null for a kind it does not know, which read_spreadsheet turns into an error.
reader_fn reader_for(int kind)
{
    switch (kind) {
    case SIKVO_GNUMERIC: return read_gnumeric;
    case SIKVO_XLS: return read_xls;
    case SIKVO_XLSX: return read_xlsx;
    case SIKVO_ODS: return read_ods;
    default: return nullptr;
    }
}

bool empty_cell(const sheet_cell &c) { return c.text.empty(); }

// Drops the offset rows and columns, then the empty cells at the end of
// each row and the empty rows at the end of the sheet.
void apply_offsets(sheet_rows &rows, int coloff, int rowoff)
{
    // The offset is held to the number of rows, so an offset of 10 on a sheet of 4 rows empties it
    // instead of running past the end. Negative offsets must be refused beforehand, as the cast
    // would make them huge.
    rows.erase(rows.begin(), rows.begin() + std::min<size_t>((size_t) rowoff, rows.size()));
    for (std::vector<sheet_cell> &r : rows) {
        // Rows differ in length, so the limit is taken row by row.
        r.erase(r.begin(), r.begin() + std::min<size_t>((size_t) coloff, r.size()));
        while (!r.empty() && empty_cell(r.back())) r.pop_back();
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
}

// Prints the current error message, which must therefore be set before the call, and hands the
// code back so that callers can return it directly.
int fail(PRN *prn, int err)
{
    pprintf(prn, "%s\n", sikvo_errmsg_get());
    return err;
}

// The plug-in signature has no argument for the kind of workbook, so the kind is built into a
// separate function for each format. The last argument is ignored.
template <int KIND>
int sheet_plugin(const char *fname, int *list, char *sheetname, dataset_record *dset, sikvo_opt opt,
                 PRN *prn, void *)
{
    return sikvo_data::read_spreadsheet(fname, KIND, list, sheetname, dset, opt, prn);
}

// The value itself is of no interest: initialising it runs the lambda at start-up, which enters
// the readers under their names. They are stored as plain pointers, so a caller must cast back to
// exactly the signature of sheet_plugin.
const bool registered = [] {
    register_builtin_plugin("gnumeric_get_data", reinterpret_cast<void *>(sheet_plugin<SIKVO_GNUMERIC>));
    register_builtin_plugin("xls_get_data", reinterpret_cast<void *>(sheet_plugin<SIKVO_XLS>));
    register_builtin_plugin("xlsx_get_data", reinterpret_cast<void *>(sheet_plugin<SIKVO_XLSX>));
    register_builtin_plugin("ods_get_data", reinterpret_cast<void *>(sheet_plugin<SIKVO_ODS>));
    return true;
}();

} // namespace

namespace sikvo_data {

// The list, when given, holds the count 3, the sheet number from 1, and the columns and rows to
// skip. On success its sheet number is replaced by that of the sheet read, so the caller's list
// must be writable.
int read_spreadsheet(const char *fname, int kind, int *list, const char *sheetname,
                     dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (fname == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    reader_fn reader = reader_for(kind);
    if (reader == nullptr) {
        sikvo_errmsg_sprintf("%s: not a kind of workbook", fname);
        return fail(prn, ERR_INVALID_ARG);
    }
    // A list with another count is treated as absent: first sheet, no offsets, and nothing written
    // back.
    bool has_list = list != nullptr && list[0] == 3;
    int sheet = has_list ? list[1] : 0, coloff = has_list ? list[2] : 0, rowoff = has_list ? list[3] : 0;
    if (sheet < 0 || coloff < 0 || rowoff < 0) {
        sikvo_errmsg_set("The sheet number and the offsets cannot be negative");
        return fail(prn, ERR_INVALID_ARG);
    }
    sheet_choice want;
    // Sheet numbers count from 1 and the index from 0. Both 0, meaning no choice, and 1 give index
    // 0, while 3 gives 2.
    want.index = std::max(sheet, 1) - 1;
    if (sheetname != nullptr) want.name = sheetname;
    sheet_read sr;
    int err = reader(fname, want, sr);
    if (err) return fail(prn, err);
    apply_offsets(sr.rows, coloff, rowoff);
    dataset_record *d = nullptr;
    std::vector<std::string> notes;
    // The number passed is the sheet's own row number, from 1, of the first row kept: with 2 rows
    // skipped it is 3.
    err = dataset_from_cells(fname, sr.rows, rowoff + 1, opt, &d, notes);
    if (err) return fail(prn, err);
    pprintf(prn, "reading sheet \"%s\" of %s...\n", sr.names[(size_t) sr.chosen].c_str(), fname);
    sikvo_data::print_import_notes(notes, prn);
    pprintf(prn, "found %d series and %d observations\n", d->v - 1, d->n);
    if (has_list) list[1] = sr.chosen + 1;
    return sikvo_import::finish_import(dset, d, opt, prn);
}

// Turns the command's options into the list that read_spreadsheet takes; options not given leave
// zeros, meaning the first sheet and no offsets.
int read_spreadsheet_for_command(const char *fname, int kind, int ci, dataset_record *dset,
                                 sikvo_opt opt, PRN *prn)
{
    int list[4] = {3, 0, 0, 0}, err = 0;
    const char *sheet = (opt & OPT_S) ? get_optval_string(ci, OPT_S) : nullptr;
    std::string name;
    // An argument that is a whole number selects by position, so "2" means the second sheet even
    // if some sheet is named 2; other text is taken as a name.
    if (sheet != nullptr && check_atoi(sheet) == 0) {
        list[1] = atoi(sheet);
    } else if (sheet != nullptr) {
        name = sheet;
    }
    if (opt & OPT_C) list[2] = get_optval_int(ci, OPT_C, &err);
    // Skipped after a failed column offset, so that the first error is the one returned.
    if (!err && (opt & OPT_R)) list[3] = get_optval_int(ci, OPT_R, &err);
    if (err) return err;
    return read_spreadsheet(fname, kind, list, name.empty() ? nullptr : name.c_str(), dset, opt, prn);
}

} // namespace sikvo_data

// sheet_params is read as the same list of ints, and may be null. No name can be given this way,
// so the sheet is chosen by number.
int import_spreadsheet(const char *fname, int kind, void *sheet_params, dataset_record *dset,
                       sikvo_opt opt, PRN *prn)
{
    return sikvo_data::read_spreadsheet(fname, kind, static_cast<int *>(sheet_params), nullptr, dset,
                                        opt, prn);
}
