// Excel 97-2003 workbooks (.xls, BIFF records in an OLE2 container) through
// FreeXL, which reads the sheets' cells and tells date cells by their
// formats.
#include <freexl.h>

#include "sheet_internal.h"
#include "sikvo/datafiles.h"

namespace sikvo_sheet {

namespace {

struct xls_handle {
    const void *h = nullptr;
    ~xls_handle()
    {
        if (h != nullptr) freexl_close(h);
    }
};

int xls_fail(const char *fname, const char *what, int code)
{
    sikvo_errmsg_sprintf("%s: %s (code %d)", fname, what, code);
    return ERR_BAD_DATA;
}

sheet_cell xls_cell(const FreeXL_CellValue &v)
{
    char buf[64];
    switch (v.type) {
    case FREEXL_CELL_INT:
        snprintf(buf, sizeof buf, "%d", v.value.int_value);
        return {buf, false};
    case FREEXL_CELL_DOUBLE:
        sikvo_data::format_exact(buf, sizeof buf, v.value.double_value);
        return {buf, false};
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME:
        return {v.value.text_value ? v.value.text_value : "", true};
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
        return {std::string(v.value.text_value ? v.value.text_value : "").substr(0, 10), false};
    default:
        return {"", false};
    }
}

} // namespace

int read_xls(const char *fname, const sheet_choice &want, sheet_read &out)
{
    xls_handle x;
    int rc = freexl_open(fname, &x.h);
    if (rc == FREEXL_FILE_NOT_FOUND) {
        sikvo_errmsg_sprintf("Couldn't open %s", fname);
        return ERR_FILE_OPEN;
    }
    if (rc != FREEXL_OK) return xls_fail(fname, "not a readable Excel 97-2003 workbook", rc);
    unsigned int info = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        sikvo_errmsg_sprintf("%s: the workbook is protected by a password", fname);
        return ERR_BAD_DATA;
    }
    unsigned int count = 0;
    rc = freexl_get_info(x.h, FREEXL_BIFF_SHEET_COUNT, &count);
    if (rc != FREEXL_OK) return xls_fail(fname, "the sheets cannot be listed", rc);
    for (unsigned int k = 0; k < count && k < 65535; k++) {
        const char *name = nullptr;
        rc = freexl_get_worksheet_name(x.h, (unsigned short) k, &name);
        out.names.emplace_back(rc == FREEXL_OK && name != nullptr ? name : "");
    }
    out.chosen = pick_sheet(out.names, want, fname);
    if (out.chosen < 0) return ERR_BAD_DATA;
    unsigned int nrows = 0;
    unsigned short ncols = 0;
    rc = freexl_select_active_worksheet(x.h, (unsigned short) out.chosen);
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(x.h, &nrows, &ncols);
    if (rc != FREEXL_OK) return xls_fail(fname, "the sheet cannot be read", rc);
    for (unsigned int r = 0; r < nrows && r < (unsigned) MAX_SHEET_ROWS; r++) {
        for (unsigned short c = 0; c < ncols; c++) {
            FreeXL_CellValue v;
            rc = freexl_get_cell_value(x.h, r, c, &v);
            if (rc != FREEXL_OK) return xls_fail(fname, "a cell cannot be read", rc);
            sheet_cell cell = xls_cell(v);
            if (!cell.text.empty()) put_cell(out.rows, (long) r, (long) c, std::move(cell));
        }
    }
    return 0;
}

} // namespace sikvo_sheet
