// The matrix editor: a working copy of a user matrix in a sheet, its menus,
// saving, and the text view of matrices too large or complex to edit.
#include <cmath>
#include <cstring>
#include <glib/gi18n.h>

#include "ssheet_priv.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "notyet.h"
#include "series_view.h"
#include "session.h"
#include "viewers.h"
#include "winstack.h"

namespace {

// The name in a pending line, put in at the save.
const char NAME_MARK = '\x01';

// Swaps every NAME_MARK in a pending line for the given name: with "A", a stored "\x01[2,3] = 5"
// becomes "A[2,3] = 5". Lines stay unnamed until they are recorded, so Save As can give them the
// new name.
std::string with_name(const std::string &line, const char *name)
{
    std::string out;
    for (char c : line) {
        if (c == NAME_MARK) {
            out += name;
        } else {
            out += c;
        }
    }
    return out;
}

// Puts the name's place in front of s. An empty s gives the bare name, which is how a line can end
// in it.
std::string mark(const std::string &s)
{
    return std::string(1, NAME_MARK) + s;
}

// Writes the values row by row although val is stored column by column, element (i,j) being at i +
// j * rows. Commas part the elements of a row and semicolons the rows, so val 1,3,2,4 in a 2 x 2
// matrix is written in the order 1,2;3,4. A matrix with no rows gives "{}".
std::string matrix_literal(const sikvo_matrix *m)
{
    std::string s = "{";
    for (int i = 0; i < m->rows; i++) {
        for (int j = 0; j < m->cols; j++) {
            s += sheet_number(m->val[i + j * m->rows]);
            if (j + 1 < m->cols) {
                s += ",";
            }
        }
        if (i + 1 < m->rows) {
            s += ";";
        }
    }
    return s + "}";
}

// The whole matrix as one line, in place of the changes before it.
void pend_literal(Spreadsheet *sheet)
{
    // Earlier changes are already in the values written here, so their lines can go. The "matrix "
    // prefix pushed next is what matrix_save_as looks for at the front of the list.
    sheet->pending_lines.clear();
    sheet->pending_lines.push_back("matrix " + mark(" = ") + matrix_literal(sheet->work_matrix));
}

// A sheet without a menu has no ui_manager and gets null here, which flip_item passes over, so
// set_ok_transforms may be called for any sheet.
GtkWidget *sheet_action_widget(Spreadsheet *sheet, const char *path)
{
    return sheet->ui_manager != nullptr ? gtk_ui_manager_get_widget(sheet->ui_manager, path)
                                        : nullptr;
}

void flip_item(Spreadsheet *sheet, const char *path, bool s)
{
    GtkWidget *w = sheet_action_widget(sheet, path);
    if (w != nullptr) {
        gtk_widget_set_sensitive(w, s);
    }
}

// ---- rebuilding the grid after a fill or transformation ----

void retitle_columns(Spreadsheet *sheet)
{
    // View column 0 is skipped because the value columns start at 1. Titles the user has typed go
    // back to plain numbers.
    GtkTreeView *view = GTK_TREE_VIEW(sheet->view);
    for (int j = 1; j <= sheet->n_cols; j++) {
        GtkTreeViewColumn *col = gtk_tree_view_get_column(view, j);
        std::string num = std::to_string(j);
        if (col != nullptr && num != gtk_tree_view_column_get_title(col)) {
            gtk_tree_view_column_set_title(col, num.c_str());
        }
    }
}

// Brings the view in line with work_matrix after its values or shape changed as a whole. Columns
// come first, then the counts, then a new store made from them; the menu state and the window size
// follow from the result.
void rebuild_grid(Spreadsheet *sheet)
{
    const sikvo_matrix *m = sheet->work_matrix;
    GtkTreeView *view = GTK_TREE_VIEW(sheet->view);
    // Compared before n_cols and n_rows are updated below; later the difference would be gone.
    bool resized = m->cols != sheet->n_cols || m->rows != sheet->n_rows;
    sheet->row_names = nullptr;   // the rows are numbered from now on
    if (m->cols != sheet->n_cols) {
        // Takes columns off the right end. Column 0 is not a value column, so index n_cols is the
        // last one: going from 3 to 2 removes view column 3.
        while (sheet->n_cols > m->cols) {
            gtk_tree_view_remove_column(view, gtk_tree_view_get_column(view, sheet->n_cols));
            sheet->n_cols--;
        }
        // The count goes up first, so it is also the new column's number and title: from 2 to 4
        // this adds "3" and then "4". New columns need the click handler connected here to be
        // nameable.
        while (sheet->n_cols < m->cols) {
            sheet->n_cols++;
            GtkTreeViewColumn *col =
                sheet_add_value_column(sheet, std::to_string(sheet->n_cols).c_str(),
                                       sheet->n_cols);
            gtk_tree_view_column_set_clickable(col, TRUE);
            g_signal_connect(G_OBJECT(col), "clicked", G_CALLBACK(matrix_column_title_clicked),
                             sheet);
        }
    }
    sheet->n_store_cols = sheet->n_cols + 1;
    sheet->n_rows = m->rows;
    SheetStore *store = sheet_make_store(sheet);
    // The view drops its hold on the old store when it gets the new one. The unref after it gives
    // up the sheet's own reference, and sheet->store must then point to the new store.
    gtk_tree_view_set_model(view, GTK_TREE_MODEL(store));
    g_object_unref(sheet->store);
    sheet->store = store;
    retitle_columns(sheet);
    sheet_size_columns(sheet);
    sheet_set_modified(sheet, TRUE);
    set_ok_transforms(sheet);
    // With the shape unchanged, as after a random fill, the window keeps whatever size the user
    // gave it.
    if (resized) {
        int w = 0, h = 0;
        matrix_sheet_window_size(sheet, &w, &h);
        gtk_window_resize(GTK_WINDOW(sheet->window), w, h);
    }
}

// ---- fills and transformations ----

double ask_scalar(Spreadsheet *sheet);

// Serves all three Fill items and tells them apart by action name; a name that is neither
// FillIdentity nor FillUniform is taken as the normal fill. An open cell edit is finished first,
// so that it cannot land on top of the new values.
void fill_matrix(GtkAction *action, Spreadsheet *sheet)
{
    const char *name = gtk_action_get_name(action);
    sikvo_matrix *m = sheet->work_matrix;
    sheet_finish_edit(sheet);
    if (strcmp(name, "FillIdentity") == 0) {
        // The menu offers this for square matrices, where k is both dimensions. For 3 x 3 the
        // recorded line becomes "A[1:3,1:3] = I(3)".
        int k = MIN(m->rows, m->cols);
        sikvo_matrix_inscribe_I(m, 0, 0, k);
        std::string ks = std::to_string(k);
        sheet->pending_lines.push_back(mark("[1:" + ks + ",1:" + ks + "] = I(" + ks + ")"));
    } else {
        // Random values cannot be had again by repeating a command, so the values themselves are
        // recorded, in place of all earlier pending lines.
        sikvo_matrix_random_fill(m, strcmp(name, "FillUniform") == 0 ? 1 : 3);
        pend_literal(sheet);
    }
    rebuild_grid(sheet);
}

// Changes work_matrix in place and adds one pending line that repeats the step on the named
// matrix. The line and the grid follow only on success; a cancelled scalar or an error returns
// before either is touched.
void transform_matrix(GtkAction *action, Spreadsheet *sheet)
{
    const char *name = gtk_action_get_name(action);
    sikvo_matrix *m = sheet->work_matrix;
    sheet_finish_edit(sheet);
    int err = 0;
    std::string line;
    if (strcmp(name, "ScalarMult") == 0 || strcmp(name, "ScalarDiv") == 0) {
        double x = ask_scalar(sheet);
        // NAN means that no number was given; an infinite one is turned down in the same way.
        if (!std::isfinite(x)) {
            return;
        }
        // Both names start with the six letters of "Scalar", so index 6 is the 'M' of Mult or the
        // 'D' of Div.
        bool mult = name[6] == 'M';
        if (mult) {
            sikvo_matrix_multiply_by_scalar(m, x);
        } else {
            sikvo_matrix_divide_by_scalar(m, x);
        }
        // For matrix A and the scalar 2 this is recorded as "A = A * 2" or "A = A / 2".
        line = mark(" = ") + mark(mult ? " * " : " / ") + sheet_number(x);
    } else if (strcmp(name, "XTX") == 0) {
        err = matrix_XTX_in_place(m);
        // Three marks, the last with nothing after it: "A = A'*A".
        line = mark(" = ") + mark("'*") + mark("");
    } else if (strcmp(name, "Transpose") == 0) {
        err = matrix_transpose_in_place(m);
        line = mark(" = ") + mark("'");
    } else if (strcmp(name, "Cholesky") == 0) {
        err = matrix_cholesky_in_place(m);
        line = mark(" = cholesky(") + mark(")");
    } else if (strcmp(name, "Invert") == 0) {
        err = matrix_invert_in_place(m);
        line = mark(" = inv(") + mark(")");
    }
    // The scalar branches leave err at 0 and pass straight through.
    if (err) {
        gui_errmsg(err);
        return;
    }
    sheet->pending_lines.push_back(line);
    rebuild_grid(sheet);
}

// The answer starts as NAN, so a dialog that ends without a valid number needs no separate sign of
// failure.
struct scalar_answer {
    double x = NAN;
};

// Runs when the scalar dialog is answered. A valid number is stored and closes the dialog; a bad
// one resets it for another try, leaving the answer as it was.
void take_scalar(GtkWidget *, edit_dialog_info *info)
{
    auto *ans = (scalar_answer *) edit_dialog_get_data(info);
    const gchar *text = edit_dialog_get_text(info);
    if (text == nullptr) {
        return;
    }
    int err = 0;
    double x = gui_double_from_string(text, &err);
    if (!err) {
        ans->x = x;
        edit_dialog_close(info);
    } else {
        edit_dialog_reset(info);
    }
}

double ask_scalar(Spreadsheet *sheet)
{
    // The dialog writes into this local through take_scalar, which works because the call blocks
    // until the dialog is done. A non-blocking dialog would be left with a dangling pointer.
    scalar_answer ans;
    int canceled = 0;
    blocking_edit_dialog(0, _("sikvo: specify scalar"), _("Enter a numerical value"), nullptr,
                         take_scalar, &ans, 0, sheet->window, &canceled);
    return canceled ? NAN : ans.x;
}

// ---- the display format ----

void matrix_format_dialog(GtkAction *, Spreadsheet *sheet)
{
    bool custom = sheet->flags & SHEET_CUSTOM_FORMAT;
    // In "%.*g" and "%.*f" the character at index 3 is the conversion letter, so the format string
    // itself records the choice.
    char old = sheet->num_format[3];
    data_format_choice choice{custom, sheet->digits, old};
    if (!data_format_dialog(sheet->window, 16, &choice)) {
        return;
    }
    bool changed = false;
    // Leaving the custom format restores 15 digits and 'g'. Choosing custom with the digits and
    // letter already in use changes nothing, the flag included. Only the display is affected: the
    // working values and the pending lines stay as they are.
    if (custom && !choice.custom) {
        sheet->digits = 15;
        sheet->flags &= ~SHEET_CUSTOM_FORMAT;
        g_strlcpy(sheet->num_format, "%.*g", sizeof sheet->num_format);
        changed = true;
    } else if (choice.custom && (choice.digits != sheet->digits || choice.letter != old)) {
        sheet->flags |= SHEET_CUSTOM_FORMAT;
        sheet->digits = choice.digits;
        g_strlcpy(sheet->num_format, choice.letter == 'f' ? "%.*f" : "%.*g",
                  sizeof sheet->num_format);
        changed = true;
    }
    if (changed) {
        sheet_size_columns(sheet);
        sheet_refresh_rows(sheet);
    }
}

void matrix_properties(GtkAction *, Spreadsheet *)
{
    not_available_yet(_("Matrix properties"));
}

// ---- column names ----

void name_column(GtkWidget *, edit_dialog_info *info)
{
    // The dialog carries one data pointer, the column. The sheet is found through the "sheet" data
    // that matrix_column_title_clicked attaches to the column before opening the dialog.
    auto *col = (GtkTreeViewColumn *) edit_dialog_get_data(info);
    const gchar *text = edit_dialog_get_text(info);
    if (text == nullptr || *text == '\0') {
        return;
    }
    auto *sheet = (Spreadsheet *) g_object_get_data(G_OBJECT(col), "sheet");
    if (gui_validate_varname(text, 0, edit_dialog_get_window(info)) != 0) {
        return;
    }
    // Twelve characters and the closing zero, the same size as the entries in
    // maybe_update_column_names.
    char name[13];
    g_strlcpy(name, text, sizeof name);
    std::string title = sheet_title_from_name(name);
    edit_dialog_close(info);
    if (title == gtk_tree_view_column_get_title(col)) {
        return;
    }
    gtk_tree_view_column_set_title(col, title.c_str());
    // The title in the view is the only store of the new name until a save. The flag makes
    // maybe_update_column_names copy it to the matrix, while the line pushed next merely leaves a
    // remark in the command record.
    sheet->flags |= SHEET_COLNAMES_CHANGED;
    sheet->pending_lines.push_back("# not replayable: column names of " + mark(""));
    sheet_set_modified(sheet, TRUE);
}

// Reads the names back from the column titles into user_matrix. Both saving paths call it after
// user_matrix points to the matrix just written; earlier, the names would go to the old one.
void maybe_update_column_names(Spreadsheet *sheet)
{
    if (!(sheet->flags & SHEET_COLNAMES_CHANGED)) {
        return;
    }
    int n = sheet->user_matrix->cols;
    char **names = strings_array_new_with_length(n, 13);
    if (names == nullptr) {
        errbox(_("Out of memory!"));
        return;
    }
    GtkTreeView *view = GTK_TREE_VIEW(sheet->view);
    for (int j = 0; j < n; j++) {
        // View column 0 holds no values, so matrix column j is view column j + 1.
        GtkTreeViewColumn *col = gtk_tree_view_get_column(view, j + 1);
        if (col == nullptr) {
            continue;
        }
        const char *title = gtk_tree_view_column_get_title(col);
        if (title == nullptr) {
            strings_array_free(names, n);
            return;
        }
        g_strlcpy(names[j], sheet_name_from_title(title).c_str(), 13);
    }
    // The array is handed to the matrix and not freed here, unlike on the early return above.
    sikvo_matrix_set_colnames(sheet->user_matrix, names);
    sheet->flags &= ~SHEET_COLNAMES_CHANGED;
}

// ---- saving ----

void record_pending(Spreadsheet *sheet)
{
    // Uses the matrix name as it stands now, so a changed name must be set before the call.
    // Emptying the list makes the next save record just the changes that come after this one.
    for (const std::string &line : sheet->pending_lines) {
        add_command_to_stack(with_name(line, sheet->matrix_name).c_str(), 0);
    }
    sheet->pending_lines.clear();
}

// The working matrix into the user's, reshaped in place when the element
// count allows; false when nothing could be written.
bool write_user_matrix(Spreadsheet *sheet)
{
    // Looks the matrix up by name again, as the variable may have been deleted or replaced while
    // the sheet was open. The old user_matrix pointer is compared and not followed, so it does no
    // harm if it is stale.
    sikvo_matrix *w = sheet->work_matrix;
    sikvo_matrix *u = get_matrix_by_name(sheet->matrix_name);
    if (u != nullptr && u == sheet->user_matrix && u->rows == w->rows && u->cols == w->cols) {
        sikvo_matrix_copy_values(u, w);
        return true;
    }
    // Same number of elements in another shape, such as 2 x 6 turned into 3 x 4: both have 12, so
    // val can be kept. The attached info is dropped before the dimensions change, and these are
    // set before copying so that both matrices agree in shape.
    if (u != nullptr && u == sheet->user_matrix && u->rows * u->cols == w->rows * w->cols) {
        sikvo_matrix_destroy_info(u);
        u->rows = w->rows;
        u->cols = w->cols;
        sikvo_matrix_copy_values(u, w);
        return true;
    }
    // Reached when the element count differs or the name no longer leads to user_matrix. A fresh
    // copy replaces the named matrix, or is added if the name is gone. The copy is freed here only
    // if that fails; afterwards it belongs to the variable and the sheet just points to it.
    sikvo_matrix *copy = sikvo_matrix_copy(w);
    if (copy == nullptr) {
        errbox(_("Out of memory!"));
        return false;
    }
    int err = u != nullptr ? user_matrix_replace_matrix_by_name(sheet->matrix_name, copy)
                           : user_var_add_or_replace(sheet->matrix_name, TYPE_MATRIX, copy);
    if (err) {
        sikvo_matrix_free(copy);
        gui_errmsg(err);
        return false;
    }
    sheet->user_matrix = copy;
    return true;
}

// Sets the caller's string only for a valid name. Otherwise it stays empty, which matrix_save_as
// treats like a cancel.
void save_as_name(GtkWidget *, edit_dialog_info *info)
{
    auto *name = (std::string *) edit_dialog_get_data(info);
    const gchar *text = edit_dialog_get_text(info);
    if (text == nullptr || *text == '\0') {
        edit_dialog_reset(info);
        return;
    }
    if (gui_validate_varname(text, TYPE_MATRIX, edit_dialog_get_window(info)) != 0) {
        edit_dialog_reset(info);
        return;
    }
    char buf[VNAMELEN];
    g_strlcpy(buf, text, sizeof buf);
    *name = buf;
    edit_dialog_close(info);
}

// Stores a copy of the working matrix under a new name and moves the sheet over to it, so later
// saves go there. Unsaved changes are recorded for the new name.
void matrix_save_as(GtkWidget *, Spreadsheet *sheet)
{
    std::string name;
    int canceled = 0;
    blocking_edit_dialog(0, _("sikvo: save matrix"), _("Enter a name"), nullptr, save_as_name,
                         &name, 0, sheet->window, &canceled);
    if (canceled || name.empty()) {
        return;
    }
    sikvo_matrix *copy = sikvo_matrix_copy(sheet->work_matrix);
    if (copy == nullptr) {
        errbox(_("Out of memory!"));
        return;
    }
    int err = user_var_add_or_replace(name.c_str(), TYPE_MATRIX, copy);
    if (err) {
        sikvo_matrix_free(copy);
        gui_errmsg(err);
        return;
    }
    // the copy's lines: from the saved matrix and the changes since, or
    // whole when nothing else gives its values
    std::string old = sheet->matrix_name;
    // A literal written by pend_literal cleared everything before it, so looking at the front line
    // is enough. It gives all the values and needs no starting line.
    bool whole = !sheet->pending_lines.empty() && sheet->pending_lines.front().rfind("matrix ", 0) == 0;
    // The old matrix still has its name and saved values, so the copy can start from it. With A's
    // first element changed to 5 and saved as B, the record reads "matrix B = A", then "B[1,1] =
    // 5".
    if (!whole && !old.empty() && get_matrix_by_name(old.c_str()) == sheet->user_matrix) {
        add_command_to_stack(("matrix " + name + " = " + old).c_str(), 0);
    } else if (!whole) {
        pend_literal(sheet);
    }
    // Must come before record_pending, which puts this name into the lines.
    g_strlcpy(sheet->matrix_name, name.c_str(), sizeof sheet->matrix_name);
    record_pending(sheet);
    gchar *title = g_strdup_printf("sikvo: %s", sheet->matrix_name);
    gtk_window_set_title(GTK_WINDOW(sheet->window), title);
    g_free(title);
    // Ties the window to the new variable, as gui_edit_matrix did for the first one. user_matrix
    // is then switched before the column names are written, so that they reach the copy.
    g_object_set_data(G_OBJECT(sheet->window), "object", get_user_var_by_name(name.c_str()));
    sheet->user_matrix = copy;
    maybe_update_column_names(sheet);
    mark_session_changed();
    sheet_set_modified(sheet, FALSE);
}

void matrix_close(GtkWidget *, Spreadsheet *sheet)
{
    // Finishing an open cell edit may set the modified flag, so it has to come before the test
    // that decides whether to ask.
    sheet_finish_edit(sheet);
    if (sheet->mode == SHEET_EDIT_MATRIX && (sheet->flags & SHEET_MODIFIED)) {
        if (yes_no_dialog("sikvo", _("Save changes?"), sheet->window) == SIKVO_YES) {
            matrix_sheet_save(sheet);
        }
    }
    gtk_widget_destroy(sheet->window);
}

// Finishes a cell edit as soon as the pointer reaches a button, so a click acts on the value just
// typed. FALSE lets the event go on to the button's own handling.
gboolean hover_finish(GtkWidget *, GdkEventCrossing *, Spreadsheet *sheet)
{
    sheet_finish_edit(sheet);
    return FALSE;
}

GtkWidget *sheet_button(GtkWidget *bbox, const char *stock, GCallback func, Spreadsheet *sheet)
{
    GtkWidget *b = gtk_button_new_from_stock(stock);
    gtk_container_add(GTK_CONTAINER(bbox), b);
    g_signal_connect(G_OBJECT(b), "clicked", func, sheet);
    g_signal_connect(G_OBJECT(b), "enter-notify-event", G_CALLBACK(hover_finish), sheet);
    return b;
}

// The action names here must match those in sheet_actions, and the menu nesting gives the paths
// used in set_ok_transforms. A path that no longer matches is passed over silently by flip_item.
const char *sheet_ui = "<ui><menubar name='MenuBar'>"
                       "<menu action='View'><menuitem action='ViewFmt'/>"
                       "<menuitem action='ViewProps'/></menu>"
                       "<menu action='Fill'><menuitem action='FillIdentity'/>"
                       "<menuitem action='FillUniform'/><menuitem action='FillNormal'/></menu>"
                       "<menu action='Transform'><menuitem action='XTX'/>"
                       "<menuitem action='Transpose'/><menuitem action='Cholesky'/>"
                       "<menuitem action='Invert'/><menuitem action='ScalarMult'/>"
                       "<menuitem action='ScalarDiv'/></menu>"
                       "</menubar></ui>";

// The names are more than labels: fill_matrix and transform_matrix compare them to choose the
// operation, so renaming an entry means changing the handler too.
GtkActionEntry sheet_actions[] = {
    {"View", nullptr, N_("_View"), nullptr, nullptr, nullptr},
    {"ViewFmt", nullptr, N_("_Format..."), nullptr, nullptr, G_CALLBACK(matrix_format_dialog)},
    {"ViewProps", nullptr, N_("_Properties"), nullptr, nullptr, G_CALLBACK(matrix_properties)},
    {"Fill", nullptr, N_("_Fill"), nullptr, nullptr, nullptr},
    {"FillIdentity", nullptr, N_("_Identity matrix"), nullptr, nullptr, G_CALLBACK(fill_matrix)},
    {"FillUniform", nullptr, N_("_Uniform random"), nullptr, nullptr, G_CALLBACK(fill_matrix)},
    {"FillNormal", nullptr, N_("_Normal random"), nullptr, nullptr, G_CALLBACK(fill_matrix)},
    {"Transform", nullptr, N_("_Transform"), nullptr, nullptr, nullptr},
    {"XTX", nullptr, N_("_X'X"), nullptr, nullptr, G_CALLBACK(transform_matrix)},
    {"Transpose", nullptr, N_("_Transpose"), nullptr, nullptr, G_CALLBACK(transform_matrix)},
    {"Cholesky", nullptr, N_("_Cholesky"), nullptr, nullptr, G_CALLBACK(transform_matrix)},
    {"Invert", nullptr, N_("_Invert"), nullptr, nullptr, G_CALLBACK(transform_matrix)},
    {"ScalarMult", nullptr, N_("_Multiply by scalar"), nullptr, nullptr,
     G_CALLBACK(transform_matrix)},
    {"ScalarDiv", nullptr, N_("_Divide by scalar"), nullptr, nullptr,
     G_CALLBACK(transform_matrix)},
};

// ---- the text view ----

void view_matrix_block(const char *name, const sikvo_matrix *m)
{
    // Meant for matrices above the limit in edit_or_view_matrix. The vector case relies on that,
    // taking 50 elements without checking that there are so many. Otherwise the block is at most
    // 50 x 50: a 20 x 2000 matrix shows 20 x 50 in a window 120 by 500.
    int r = m->rows, c = m->cols;
    int br, bc, width, height;
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    if (r == 1 || c == 1) {
        br = r == 1 ? 1 : 50;
        bc = r == 1 ? 50 : 1;
        width = r == 1 ? 120 : 70;
        height = r == 1 ? 200 : 500;
        pprintf(prn, "%s is %d x %d; showing the first %d elements\n\n", name, r, c, 50);
    } else {
        br = MIN(r, 50);
        bc = MIN(c, 50);
        width = c > 50 ? 120 : CLAMP(10 * c, 70, 120);
        height = r <= 50 ? CLAMP(24 * r + 48, 200, 500) : 500;
        pprintf(prn, "%s is %d x %d; showing north-west %d x %d submatrix\n\n", name, r, c, br, bc);
    }
    sikvo_matrix *block = sikvo_matrix_alloc(br, bc);
    if (block == nullptr) {
        sikvo_print_destroy(prn);
        errbox(_("Out of memory!"));
        return;
    }
    for (int j = 0; j < bc; j++) {
        for (int i = 0; i < br; i++) {
            // Each matrix is indexed by its own row count: br for the block, r for the full one.
            // Using one for both would mix up the columns.
            block->val[i + j * br] = m->val[i + j * r];
        }
    }
    sikvo_matrix_print_to_prn(block, nullptr, prn);
    sikvo_matrix_free(block);
    gchar *title = g_strdup_printf("sikvo: %s %s", _("matrix"), name);
    preset_viewer_flag(VW_NO_SAVE_AS);
    view_buffer(prn, width, height, title, PRINT, nullptr);
    g_free(title);
}

void view_complex_matrix(const char *name, sikvo_matrix *m)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    sikvo_cmatrix_print(m, name, prn);
    gchar *title = g_strdup_printf("sikvo: %s %s", _("complex matrix"), name);
    preset_viewer_flag(VW_NO_SAVE_AS);
    // Five columns and ten rows give a width of 70, raised from 50, and a height of 288. m is
    // passed as the viewer's data, the same pointer by which edit_or_view_matrix looks for an open
    // viewer.
    view_buffer(prn, CLAMP(10 * m->cols, 70, 120), CLAMP(24 * m->rows + 48, 200, 500), title,
                MATRIX_VIEW, m);
    g_free(title);
}

} // namespace

void matrix_sheet_add_menu(Spreadsheet *sheet, GtkWidget *vbox)
{
    GtkActionGroup *group = gtk_action_group_new("SheetActions");
    // Set before the actions are added, because their labels are translated as they are added.
    gtk_action_group_set_translation_domain(group, "sikvo");
    gtk_action_group_add_actions(group, sheet_actions, G_N_ELEMENTS(sheet_actions), sheet);
    sheet->ui_manager = gtk_ui_manager_new();
    gtk_ui_manager_insert_action_group(sheet->ui_manager, group, 0);
    // The manager holds its own reference to the group by now.
    g_object_unref(group);
    gtk_ui_manager_add_ui_from_string(sheet->ui_manager, sheet_ui, -1, nullptr);
    GtkWidget *mbar = gtk_ui_manager_get_widget(sheet->ui_manager, "/MenuBar");
    gtk_box_pack_start(GTK_BOX(vbox), mbar, FALSE, FALSE, 0);
    sheet->locator = gtk_statusbar_new();
    gtk_widget_set_size_request(sheet->locator, 2 * sheet_width("XXXX"), 20);
    sheet->status_context =
        gtk_statusbar_get_context_id(GTK_STATUSBAR(sheet->locator), "current row and column");
    gtk_box_pack_start(GTK_BOX(vbox), sheet->locator, FALSE, FALSE, 0);
}

void matrix_sheet_add_buttons(Spreadsheet *sheet, GtkWidget *vbox)
{
    GtkWidget *bbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(bbox), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(bbox), 10);
    // Only a sheet for an existing matrix gets Save As and a Save button that starts out disabled.
    // In the other modes Save is live from the start, so a new matrix can be saved as it stands.
    if (sheet->mode == SHEET_EDIT_MATRIX) {
        sheet_button(bbox, "gtk-save-as", G_CALLBACK(matrix_save_as), sheet);
    }
    GtkWidget *save = sheet_button(bbox, "gtk-save", G_CALLBACK(get_data_from_sheet), sheet);
    if (sheet->mode == SHEET_EDIT_MATRIX) {
        sheet->save_widget = save;
        gtk_widget_set_sensitive(save, FALSE);
    }
    sheet_button(bbox, "gtk-close", G_CALLBACK(matrix_close), sheet);
    gtk_box_pack_start(GTK_BOX(vbox), bbox, FALSE, FALSE, 0);
}

// Writes an edited cell to the working matrix at once; the user's matrix changes on saving. row
// and col count from 0, and the recorded line from 1: in a matrix of 4 rows, row 1 and col 2 is
// val[9], recorded as "A[2,3] = ...".
void matrix_sheet_cell_edited(Spreadsheet *sheet, int row, int col, const char *text)
{
    sikvo_matrix *m = sheet->work_matrix;
    if (row >= m->rows || col < 0 || col >= m->cols) {
        return;
    }
    // atof reads as much of the text as forms a number and gives 0 when none does.
    double x = strcmp(text, "nan") == 0 ? NAN : atof(text);
    m->val[row + col * m->rows] = x;
    sheet->pending_lines.push_back(mark("[" + std::to_string(row + 1) + "," +
                                        std::to_string(col + 1) + "] = " + sheet_number(x)));
    sheet_set_modified(sheet, TRUE);
}

// Saved from the working matrix, which every cell edit has written, so
// cells the user did not touch keep their exact values whatever the
// display format.
void matrix_sheet_save(Spreadsheet *sheet)
{
    if (sheet->mode == SHEET_EDIT_MATRIX && !(sheet->flags & SHEET_MODIFIED)) {
        infobox(_("No changes were made"));
        return;
    }
    // On failure the pending lines and the modified flag stay, so the save can be tried again.
    if (!write_user_matrix(sheet)) {
        return;
    }
    maybe_update_column_names(sheet);
    record_pending(sheet);
    mark_session_changed();
    sheet_set_modified(sheet, FALSE);
    set_ok_transforms(sheet);
}

// Both sizes are capped. Ten rows give a height of 360, and from 16 rows on it stays at 480. The
// width allows for at least two value columns, so a single column still gets a usable window.
void matrix_sheet_window_size(Spreadsheet *sheet, int *w, int *h)
{
    *w = MIN(sheet_row_label_width(sheet) + CELL_PAD + MAX(sheet->n_cols, 2) * sheet_value_column_width() +
                 30,
             640);
    *h = MIN(20 * sheet->n_rows + 160, 480);
}

// Enables the menu items that suit the working matrix, from its shape, whether it is all zeros,
// and its structure code. A nonzero matrix with code 4, for example, gets XTX, Cholesky and Invert
// but not Transpose. rebuild_grid and matrix_sheet_save call it.
void set_ok_transforms(Spreadsheet *sheet)
{
    const sikvo_matrix *m = sheet->work_matrix;
    bool z = sikvo_is_zero_matrix(m);
    int s = sikvo_matrix_get_structure(m);
    flip_item(sheet, "/MenuBar/Fill/FillIdentity", m->rows == m->cols);
    flip_item(sheet, "/MenuBar/Transform/ScalarMult", !z);
    flip_item(sheet, "/MenuBar/Transform/ScalarDiv", !z);
    flip_item(sheet, "/MenuBar/Transform/XTX", s == 0 || (!z && s != 7));
    flip_item(sheet, "/MenuBar/Transform/Cholesky", !z && s == 4);
    flip_item(sheet, "/MenuBar/Transform/Invert", s > 0 && !z && s != 7);
    flip_item(sheet, "/MenuBar/Transform/Transpose", s <= 3);
}

void matrix_column_title_clicked(GtkTreeViewColumn *col, Spreadsheet *sheet)
{
    g_object_set_data(G_OBJECT(col), "sheet", sheet);
    edit_dialog(0, _("sikvo: name column"), _("Enter name for column\n(max. 12 characters)"),
                gtk_tree_view_column_get_title(col), name_column, col, 0, sheet->window);
}

// The sheet edits its own copy in work_matrix and keeps m just as the place to save to. Returns
// null, with the sheet deleted, if the copy cannot be made. name must not be null; gui_edit_matrix
// checks that.
Spreadsheet *matrix_sheet_new(sikvo_matrix *m, const char *name, int mode)
{
    Spreadsheet *sheet = worksheet_new(mode, 0);
    g_strlcpy(sheet->matrix_name, name, sizeof sheet->matrix_name);
    sheet->user_matrix = m;
    sheet->work_matrix = sikvo_matrix_copy(m);
    if (sheet->work_matrix == nullptr) {
        errbox(_("Out of memory!"));
        delete sheet;
        return nullptr;
    }
    sheet->n_rows = sheet->work_matrix->rows;
    sheet->n_cols = sheet->work_matrix->cols;
    return sheet;
}

void gui_edit_matrix(sikvo_matrix *m, const char *name, int mode)
{
    if (m == nullptr || name == nullptr) {
        return;
    }
    Spreadsheet *sheet = matrix_sheet_new(m, name, mode);
    if (sheet == nullptr) {
        return;
    }
    // The names are set before the window is built by real_show_worksheet.
    sheet->col_names = sikvo_matrix_get_colnames(m);
    sheet->row_names = sikvo_matrix_get_rownames(m);
    auto **holder = new Spreadsheet *(sheet);
    real_show_worksheet(holder, mode, 0);
    // Connected after real_show_worksheet, since sheet->window is needed here. The handler frees
    // the small cell that holds the pointer, not the sheet it points to.
    g_signal_connect_swapped(G_OBJECT(sheet->window), "destroy",
                             G_CALLBACK(+[](Spreadsheet **p) { delete p; }), holder);
    g_object_set_data(G_OBJECT(sheet->window), "object", get_user_var_by_name(name));
}

// Chooses how to open a named matrix: complex ones go to a text viewer, empty ones to the
// new-matrix dialog, real ones to the editor or, if too large, to a view of one block.
void edit_or_view_matrix(const char *name, GtkWidget *parent)
{
    user_var *uv = get_user_var_by_name(name);
    auto *m = uv != nullptr ? (sikvo_matrix *) user_var_get_value(uv) : nullptr;
    // The two lookups must agree: the variable exists, has a value, and that value is a matrix. m
    // is not followed before this test.
    if (m == nullptr || get_matrix_by_name(name) != m) {
        errbox_printf(_("Couldn't open '%s'"), name);
        return;
    }
    if (m->is_complex) {
        if (windata_t *vwin = get_viewer_for_data(m)) {
            sikvo_viewer_present(vwin);
        } else {
            view_complex_matrix(name, m);
        }
        return;
    }
    // Raises a window already open for the variable; a second editor would have its own working
    // copy, and the two could overwrite each other's saves.
    if (GtkWidget *w = get_window_for_data(uv)) {
        gtk_window_present(GTK_WINDOW(w));
        return;
    }
    // The cast below widens the product where long is wider than int. The limit is inclusive: 180
    // x 200 makes 36000 and is edited, while 181 x 200 makes 36200 and is shown as a block.
    if (m->rows == 0 || m->cols == 0) {
        real_gui_new_matrix(m, name, parent, 0);
    } else if ((long) m->rows * m->cols <= 36000) {
        gui_edit_matrix(m, name, SHEET_EDIT_MATRIX);
    } else {
        view_matrix_block(name, m);
    }
}
