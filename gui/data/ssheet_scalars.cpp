// The scalars sheet: every user scalar with its value, changed in the core
// as soon as a cell is accepted.
#include <cmath>
#include <cstring>
#include <glib/gi18n.h>

#include "ssheet_priv.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "session.h"

namespace {

// Shows the user scalars in a single window and keeps rows and core in step both ways.
// edit_scalars opens the sheet or brings it forward, add_scalars_to_sheet fills it, and
// scalars_sheet_write_row sends an accepted cell to the core. Changes made elsewhere come in
// through scalars_changed_callback, which rebuilds the rows. The sheet's own writes switch that
// callback off while they run.
Spreadsheet *open_scalars;      // the sheet edit_scalars opened
Spreadsheet *scalars_sheet;     // the sheet the core's callback updates

// Gives 15 significant digits, so 1/3 reads 0.333333333333333. With finite_only, NaN and the
// infinities become blank cells.
std::string scalar_text(double x, bool finite_only)
{
    if (std::isnan(x)) {
        return finite_only ? "" : "nan";
    }
    if (std::isinf(x)) {
        return finite_only ? "" : (x > 0 ? "inf" : "-inf");
    }
    char buf[64];
    snprintf(buf, sizeof buf, "%.*g", 15, x);
    return buf;
}

// The inverse for typed text: blank and "NA" are missing values. The words are looked for before
// atof, and a leading minus picks the sign, so "-inf" gives minus infinity. Text without a leading
// number ends up as 0.
double value_from_text(const std::string &s)
{
    if (s.empty() || s == "NA") {
        return NAN;
    }
    if (s.find("nan") != std::string::npos || s.find("NAN") != std::string::npos ||
        s.find("NaN") != std::string::npos) {
        return NAN;
    }
    if (s.find("inf") != std::string::npos || s.find("INF") != std::string::npos) {
        return s[0] == '-' ? -INFINITY : INFINITY;
    }
    return atof(s.c_str());
}

// Removes store rows from the end, so the indexes of those still to go don't shift.
void clear_rows(Spreadsheet *sheet)
{
    while (sheet_store_n_rows(sheet->store) > 0) {
        sheet_store_delete_row(sheet->store, sheet_store_n_rows(sheet->store) - 1);
    }
    sheet->scalar_rows.clear();
    sheet->n_rows = 0;
}

// The text goes in before the store row, so the row has its contents when it appears. With three
// rows present, the new one is inserted at index 3.
void append_row(Spreadsheet *sheet, const char *name, const std::string &text)
{
    sheet->scalar_rows.emplace_back(name, text);
    sheet->n_rows = (int) sheet->scalar_rows.size();
    sheet_store_insert_rows(sheet->store, sheet->n_rows - 1, 1);
}

// Rebuilds the whole sheet whenever the core reports a change; only scalars at level 0 are listed.
void scalars_changed_callback(void)
{
    Spreadsheet *sheet = scalars_sheet;
    if (sheet == nullptr) {
        return;
    }
    clear_rows(sheet);
    GList *list = user_var_list_for_type(TYPE_SCALAR);
    for (GList *l = list; l != nullptr; l = l->next) {
        auto *uv = (user_var *) l->data;
        if (user_var_get_level(uv) == 0) {
            append_row(sheet, user_var_get_name(uv),
                       scalar_text(user_var_get_scalar_value(uv), true));
        }
    }
    // Frees only the list's links; the variables still belong to the core.
    g_list_free(list);
}

// Compares names and order as well as values, so a scalar deleted and another added in its place
// is noticed although the count is the same.
bool sheet_is_current(Spreadsheet *sheet)
{
    if (n_user_scalars() != (int) sheet->scalar_rows.size()) {
        return false;
    }
    GList *list = user_var_list_for_type(TYPE_SCALAR);
    bool same = true;
    size_t i = 0;
    for (GList *l = list; l != nullptr && same; l = l->next, i++) {
        auto *uv = (user_var *) l->data;
        // Numbers are compared, not texts, so a cell typed as "1.50" still matches 1.5.
        same = i < sheet->scalar_rows.size() &&
               sheet->scalar_rows[i].first == user_var_get_name(uv) &&
               value_from_text(sheet->scalar_rows[i].second) == user_var_get_scalar_value(uv);
    }
    g_list_free(list);
    return same;
}

void maybe_update_scalars_sheet(Spreadsheet *sheet)
{
    if (sheet_is_current(sheet)) {
        return;
    }
    // Needed first, because add_scalars_to_sheet appends to whatever rows are there.
    clear_rows(sheet);
    add_scalars_to_sheet(sheet);
}

// Adds a row for a new scalar but doesn't create it: the core first hears of it when
// scalars_sheet_write_row handles that row.
void name_new_scalar(GtkWidget *, edit_dialog_info *info)
{
    auto *sheet = (Spreadsheet *) edit_dialog_get_data(info);
    const gchar *text = edit_dialog_get_text(info);
    if (text == nullptr || *text == '\0') {
        return;
    }
    char name[VNAMELEN];
    // Copied because the name is still needed after the dialog that supplied the text is closed.
    g_strlcpy(name, text, sizeof name);
    // Checked while the dialog is open, so a bad name can be corrected there; the strict check
    // follows with the sheet as parent.
    if (gui_validate_varname(name, TYPE_SCALAR, edit_dialog_get_window(info)) != 0) {
        return;
    }
    edit_dialog_close(info);
    if (gui_validate_varname_strict(name, TYPE_SCALAR, sheet->window) != 0) {
        return;
    }
    append_row(sheet, name, "");
    sheet_set_cursor(sheet, sheet->n_rows - 1, 1, TRUE);
}

} // namespace

void add_scalars_to_sheet(Spreadsheet *sheet)
{
    // A refill keeps the icon already loaded; if loading failed, the next fill tries again.
    if (sheet->delete_icon == nullptr) {
        sheet->delete_icon = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), "edit-delete",
                                                      16, (GtkIconLookupFlags) 0, nullptr);
        sheet_store_set_icon(sheet->store, sheet->delete_icon);
    }
    GList *list = user_var_list_for_type(TYPE_SCALAR);
    for (GList *l = list; l != nullptr; l = l->next) {
        auto *uv = (user_var *) l->data;
        append_row(sheet, user_var_get_name(uv), scalar_text(user_var_get_scalar_value(uv), false));
    }
    g_list_free(list);
}

// Only the edited row goes to the core, so that the other scalars keep
// their full precision.
void scalars_sheet_write_row(Spreadsheet *sheet, int row)
{
    if (row < 0 || row >= (int) sheet->scalar_rows.size()) {
        return;
    }
    const auto &[name, text] = sheet->scalar_rows[row];
    if (name.empty()) {
        return;
    }
    // The callback would rebuild scalar_rows in the middle of this write, and name and text are
    // references into it. It must be set again before returning.
    set_scalar_edit_callback(nullptr);
    double x = value_from_text(text);
    bool changed = false;
    if (!sikvo_is_scalar(name.c_str())) {
        int err = sikvo_scalar_add(name.c_str(), x);
        if (err) {
            gui_errmsg(err);
        } else {
            changed = true;
        }
    } else {
        double old = sikvo_scalar_get_value(name.c_str(), nullptr);
        // NaN never equals itself, so two missing values are tested for separately; otherwise
        // accepting an unchanged blank would be logged as a change.
        if (!(old == x || (std::isnan(old) && std::isnan(x)))) {
            changed = sikvo_scalar_set_value(name.c_str(), x) == 0;
        }
    }
    if (changed) {
        add_command_to_stack(("scalar " + name + " = " + sheet_number(x)).c_str(), 0);
        mark_session_changed();
    }
    set_scalar_edit_callback(scalars_changed_callback);
}

// A row whose scalar isn't in the core, such as one named but not yet given a value, is just
// dropped. If the core refuses the deletion, the row stays.
void scalars_sheet_delete_row(Spreadsheet *sheet, int row)
{
    if (row < 0 || row >= (int) sheet->scalar_rows.size()) {
        return;
    }
    // A copy, since the row it comes from is erased below.
    std::string name = sheet->scalar_rows[row].first;
    set_scalar_edit_callback(nullptr);
    bool gone = !sikvo_is_scalar(name.c_str());
    if (!gone) {
        int err = user_var_delete_by_name(name.c_str(), nullptr);
        if (err) {
            gui_errmsg(err);
        } else {
            gone = true;
            add_command_to_stack(("delete " + name).c_str(), 0);
            mark_session_changed();
        }
    }
    if (gone) {
        sheet->scalar_rows.erase(sheet->scalar_rows.begin() + row);
        sheet->n_rows = (int) sheet->scalar_rows.size();
        sheet_store_delete_row(sheet->store, row);
    }
    set_scalar_edit_callback(scalars_changed_callback);
}

void scalars_sheet_add(GtkWidget *, Spreadsheet *sheet)
{
    gchar *prompt = g_strdup_printf(_("Enter name for new scalar\n(max. %d characters)"),
                                    VNAMELEN - 1);
    edit_dialog(0, _("sikvo: name variable"), prompt, nullptr, name_new_scalar, sheet, 0,
                sheet->window);
    g_free(prompt);
}

// Without this the callback and sync_scalars_window would go on using a sheet that is gone.
void scalars_sheet_freed(void)
{
    scalars_sheet = nullptr;
    set_scalar_edit_callback(nullptr);
}

void sync_scalars_window(void)
{
    if (scalars_sheet != nullptr) {
        maybe_update_scalars_sheet(scalars_sheet);
    }
}

void edit_scalars(void)
{
    // A second request refreshes the open window and raises it instead of making another.
    if (open_scalars != nullptr) {
        maybe_update_scalars_sheet(open_scalars);
        gtk_window_present(GTK_WINDOW(open_scalars->window));
        return;
    }
    open_scalars = worksheet_new(SHEET_EDIT_SCALARS, 0);
    scalars_sheet = open_scalars;
    open_scalars->n_rows = 0;   // the rows come with the grid
    open_scalars->n_cols = 1;
    real_show_worksheet(&open_scalars, SHEET_EDIT_SCALARS, 0);
}

GtkWidget *scalars_sheet_window(void)
{
    return open_scalars != nullptr ? open_scalars->window : nullptr;
}
