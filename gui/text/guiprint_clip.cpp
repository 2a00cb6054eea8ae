// Data to the clipboard as delimited text or native XML: selected series,
// the data icon's series, a matrix, the scalars; and series displays copied
// or saved as delimited text or RTF.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glib/gi18n.h>

#include "guiprint.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "fileselect.h"
#include "library.h"
#include "selector.h"
#include "series_view.h"
#include "sikvo.h"
#include "sikvowin32.h"
#include "textutil.h"
#include "treeutils.h"

namespace {

// Kinds of object the delimited-text options are asked for.
enum { CSV_DATASET = 4, CSV_MATRIX = 15, CSV_SCALARS = 16 };

// The C numeric locale for as long as the holder lives.
struct c_numeric {
    // Records whether the constructor pushed the locale, so that the destructor pops only what was
    // pushed; with want false the holder does nothing.
    bool on;
    explicit c_numeric(bool want) : on(want)
    {
        if (on) sikvo_push_c_numeric_locale();
    }
    ~c_numeric()
    {
        if (on) sikvo_pop_c_numeric_locale();
    }
    // A copied holder would pop the locale a second time on destruction, so copying is ruled out.
    c_numeric(const c_numeric &) = delete;
    c_numeric &operator=(const c_numeric &) = delete;
};

// The export delimiter, restored when the holder goes.
struct saved_delimiter {
    // Read when the holder is created, so the holder must be declared before the delimiter is
    // changed.
    char d = get_data_export_delimiter();
    ~saved_delimiter() { set_data_export_delimiter(d); }
};

// The list holds its length in list[0] and series numbers from list[1] on; each must lie in 0 to v
// - 1. With v = 5, a list of the two series 1 and 5 fails on the second. An empty list passes.
bool list_is_valid(const int *list)
{
    for (int i = 1; i <= list[0]; i++) {
        if (list[i] < 0 || list[i] >= dataset->v) return false;
    }
    return true;
}

} // namespace

// Prints the listed series into a memory buffer and passes that to the clipboard. FORMAT_XML
// selects the native format; any other fmt is laid out as CSV. The list stays the caller's to
// free.
int real_series_to_clipboard(const int *list, int fmt)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return 1;
    }
    int err = 0;
    if (fmt == FORMAT_XML) {
        err = sikvo_write_sdx_to_prn(prn, list, dataset);
    } else {
        sikvo_print_set_format(prn, FORMAT_CSV);
        // OPT_X is passed when the export settings exclude the observation column.
        err = print_data_in_columns(list, nullptr, dataset, get_csv_exclude_obs() ? OPT_X : OPT_NONE,
                                    prn);
    }
    if (!err) {
        err = prn_to_clipboard(prn, fmt);
    }
    sikvo_print_destroy(prn);
    return err;
}

int selected_series_to_clipboard(void)
{
    int *list = main_window_selection_as_list();
    if (list == nullptr) {
        return 0;
    }
    const char *opts[] = {N_("Delimited text"), N_("XML (sdx)")};
    GtkWidget *parent = mdata != nullptr ? mdata->toplevel : nullptr;
    int err = 0;
    // The answer is an index into opts. Any answer other than 0 or 1 copies nothing and returns 0,
    // and so does declining the delimiter options, which are asked for delimited text alone.
    int resp = radio_dialog(_("Copy to clipboard"), _("Format:"), opts, 2, 0, 0, parent);
    if (resp == 1) {
        err = real_series_to_clipboard(list, FORMAT_XML);
    } else if (resp == 0 && csv_options_dialog(COPY_CSV, CSV_DATASET, parent) == 0) {
        err = real_series_to_clipboard(list, FORMAT_CSV);
    }
    free(list);
    return err;
}

int csv_to_clipboard(GtkWidget *parent)
{
    // The dialog has to run first, since its choice is picked up from the selector's stored
    // string; no string means nothing to copy, which is not an error.
    data_export_selection_wrapper(COPY_CSV);
    char *text = get_selector_storelist();
    if (text == nullptr) {
        return 0;
    }
    int err = 0;
    // If no list results, the options dialog is skipped and the parser's error code is returned.
    int *list = command_list_from_string(text, &err);
    free(text);
    if (list != nullptr && csv_options_dialog(COPY_CSV, CSV_DATASET, parent) == 0) {
        err = real_series_to_clipboard(list, 0);
    }
    free(list);
    return err;
}

int matrix_to_clipboard_as_csv(const sikvo_matrix *m, GtkWidget *parent)
{
    if (m == nullptr || csv_options_dialog(COPY_CSV, CSV_MATRIX, parent) != 0) {
        return 0;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return 1;
    }
    // Read after the options dialog has returned, so that choices made there take effect.
    const char delim = get_data_export_delimiter(), dec = get_data_export_decpoint();
    {
        // Under the C locale snprintf writes a point, which the substitution below can find and
        // replace; a locale with a decimal comma would leave it nothing to find.
        c_numeric c(true);
        char num[64];
        for (int i = 0; i < m->rows; i++) {
            for (int j = 0; j < m->cols; j++) {
                // Storage is by columns: in a matrix of 3 rows, element (1, 1) is val[1 + 1 * 3] =
                // val[4]. The loops still write row by row.
                snprintf(num, sizeof num, "%.*g", 15, m->val[i + j * m->rows]);
                if (dec != '.') {
                    sikvo_charsub(num, '.', dec);
                }
                pputs(prn, num);
                if (j < m->cols - 1) {
                    pputc(prn, delim);
                }
            }
            pputc(prn, '\n');
        }
    }
    int err = prn_to_clipboard(prn, FORMAT_CSV);
    sikvo_print_destroy(prn);
    return err;
}

int scalars_to_prn(PRN *prn)
{
    const char delim = get_data_export_delimiter(), dec = get_data_export_decpoint();
    // With a comma in both roles, 1,5 could be one number or two fields, so nothing is written and
    // the nonzero return keeps the caller from copying the buffer.
    if (delim == ',' && dec == ',') {
        errbox(_("You can't use the same character for the column delimiter and the decimal point"));
        return 1;
    }
    c_numeric c(dec != ',');
    GList *vars = user_var_list_for_type(TYPE_SCALAR);
    for (GList *l = vars; l != nullptr; l = l->next) {
        const user_var *uv = (const user_var *) l->data;
        double x = user_var_get_scalar_value(uv);
        // Infinite values are written as NA along with NaN.
        if (std::isfinite(x)) {
            pprintf(prn, "%s%c%.15g\n", user_var_get_name(uv), delim, x);
        } else {
            pprintf(prn, "%s%cNA\n", user_var_get_name(uv), delim);
        }
    }
    // Frees the links of the list only; the variables they point to live on.
    g_list_free(vars);
    return 0;
}

int scalars_to_clipboard_as_csv(GtkWidget *parent)
{
    if (n_user_scalars() == 0) {
        warnbox(_("No scalar variables are currently defined"));
        return 0;
    }
    if (csv_options_dialog(COPY_CSV, CSV_SCALARS, parent) != 0) {
        return 0;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return 1;
    }
    int err = scalars_to_prn(prn);
    if (!err) {
        err = prn_to_clipboard(prn, FORMAT_CSV);
    }
    sikvo_print_destroy(prn);
    return err;
}

int copy_vars_formatted(windata_t *vwin, int fmt, int action)
{
    // Declared ahead of everything else so that each return below restores the user's delimiter.
    saved_delimiter delim;
    int *list = series_view_get_list(vwin);
    if (list == nullptr) {
        return 0;
    }
    // A number outside the dataset would index past its arrays when printed, so the list is
    // checked before use.
    if (!list_is_valid(list)) {
        free(list);
        gui_errmsg(ERR_BAD_DATA);
        return ERR_BAD_DATA;
    }
    if (fmt == FORMAT_CSV || fmt == FORMAT_TAB) {
        set_data_export_delimiter(fmt == FORMAT_TAB ? '\t' : ',');
    }
    // Tab-separated text is printed as CSV too, differing by the delimiter just set; the clipboard
    // is still told the requested fmt.
    int pfmt = fmt == FORMAT_RTF ? FORMAT_RTF : FORMAT_CSV;
    PRN *prn = nullptr;
    int err = 0;
    if (series_view_is_sorted(vwin)) {
        // a sorted display goes out in the order it shows
        prn = vwin_print_sorted_with_format(vwin, pfmt);
        err = prn == nullptr ? ERR_INVALID_ARG : 0;
    } else {
        err = bufopen(&prn);
        if (!err) {
            sikvo_print_set_format(prn, pfmt);
            err = print_data_in_columns(list, nullptr, dataset, OPT_NONE, prn);
        }
    }
    // Any action other than TEXT_ACTION_COPY leads to the file selector, but neither happens after
    // a printing error.
    if (!err && action == TEXT_ACTION_COPY) {
        err = prn_to_clipboard(prn, fmt);
    } else if (!err) {
        file_selector_with_parent(fmt == FORMAT_RTF ? SAVE_RTF : EXPORT_CSV, FSEL_DATA_PRN, prn,
                                  vwin_toplevel(vwin));
    }
    sikvo_print_destroy(prn);
    free(list);
    return err;
}
