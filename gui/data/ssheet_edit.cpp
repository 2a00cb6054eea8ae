// What a typed cell text becomes, the edits a data sheet remembers, adding
// series and observations in the sheet, and the commit to the dataset.
#include <cmath>
#include <cstring>
#include <algorithm>
#include <set>
#include <glib/gi18n.h>

#include "ssheet_priv.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "library.h"
#include "sikvo.h"

namespace {

// Packs the row into the upper 32 bits and the column into the lower 32, so a single integer keys
// the map of typed cells. Row 2, column 3 gives 2 * 2^32 + 3 = 8589934595. The cast to unsigned
// keeps the sign bit of a column from spreading into the row half. key_row and key_col undo the
// packing, so the three must change together.
long long cell_key(int row, int col)
{
    return ((long long) row << 32) | (unsigned) col;
}

int key_row(long long k)
{
    return (int) (k >> 32);
}

int key_col(long long k)
{
    return (int) (k & 0xffffffff);
}

// The observation offset (from the sheet's first) a row stands for; -1 for
// a row added in the sheet.
int row_obs_of(const Spreadsheet *sheet, int row)
{
    // An empty row_obs means no row has been inserted, so rows below first_rows stand for
    // themselves. After an insert the vector holds the mapping: with three observations and a row
    // inserted at 1 it is 0, -1, 1, 2, and row 2 then shows observation 1.
    if (sheet->row_obs.empty()) {
        return row < sheet->first_rows ? row : -1;
    }
    return row < (int) sheet->row_obs.size() ? sheet->row_obs[row] : -1;
}

// A marker typed in the sheet wins. Otherwise a dataset with markers is asked for the label of the
// observation the row stands for, so markers travel with their rows after an insert. Without
// markers the label goes by the row's position. The result may point into marker_labels instead of
// buf, so it must be copied before that map changes.
const char *data_label(Spreadsheet *sheet, int row, char *buf)
{
    auto it = sheet->marker_labels.find(row);
    if (it != sheet->marker_labels.end()) {
        return it->second.c_str();
    }
    int t = sheet->built_t1 + row;
    int obs = row_obs_of(sheet, row);
    if (dataset->markers && dataset->S != nullptr && obs >= 0) {
        t = sheet->built_t1 + obs;
    }
    return get_obs_string(buf, t, dataset);
}

// num_format has to take an int precision followed by a double, as in "%.*g", because digits is
// passed ahead of x.
const char *format_number(Spreadsheet *sheet, double x, char *buf, size_t len)
{
    snprintf(buf, len, sheet->num_format, sheet->digits, x);
    return buf;
}

// Typed text comes first, then the dataset's value. Columns past series_list[0], the list's count,
// are series added in the sheet that join the list only at commit, so until then they have nothing
// but typed text. A non-finite value shows as an empty cell, which cell_value turns back into a
// missing value.
const char *data_cell_text(Spreadsheet *sheet, int row, int col, char *buf, size_t len)
{
    auto it = sheet->cells.find(cell_key(row, col));
    if (it != sheet->cells.end()) {
        return it->second.c_str();
    }
    int obs = row_obs_of(sheet, row);
    if (col > sheet->series_list[0] || obs < 0) {
        return "";
    }
    // read from the sample the sheet was built on, whatever the console
    // has done to the dataset since
    int v = sheet->series_list[col];
    int t = sheet->built_t1 + obs;
    // Commands may have dropped series or observations while the sheet was open, so both indices
    // are checked before Z is read.
    if (v >= dataset->v || t >= dataset->n) {
        return "";
    }
    double x = dataset->Z[v][t];
    return std::isfinite(x) ? format_number(sheet, x, buf, len) : "";
}

// The label of the dataset value a data cell shows, or NULL (also for a
// cell typed over and not yet applied).
const char *data_cell_value_label(Spreadsheet *sheet, int row, int col)
{
    if (sheet->cells.count(cell_key(row, col)) || col > sheet->series_list[0]) {
        return nullptr;
    }
    int obs = row_obs_of(sheet, row);
    int v = sheet->series_list[col];
    int t = sheet->built_t1 + obs;
    // The label is looked up only once the row is known to have an observation; for an added row
    // obs is -1 and t would point at the observation before it.
    if (obs < 0 || v >= dataset->v || t >= dataset->n) {
        return nullptr;
    }
    return series_value_label(dataset, v, dataset->Z[v][t]);
}

// Column 0 is the row heading, so matrix column j sits in sheet column j + 1. Values are stored
// column by column: with 3 rows, row 1 of sheet column 2 is val[1 + 1 * 3] = val[4]. A heading of
// 31 characters can need 124 bytes plus the terminator in UTF-8, so buf must hold at least 125.
const char *matrix_cell_text(Spreadsheet *sheet, int row, int col, char *buf, size_t len)
{
    const sikvo_matrix *m = sheet->work_matrix;
    if (col == 0) {
        if (sheet->row_names != nullptr && row < m->rows && sheet->row_names[row] != nullptr) {
            g_utf8_strncpy(buf, sheet->row_names[row], 31);
            return buf;
        }
        snprintf(buf, len, "%d", row + 1);
        return buf;
    }
    if (row >= m->rows || col > m->cols) {
        return "";
    }
    double x = m->val[row + (col - 1) * m->rows];
    if (std::isnan(x)) {
        return "nan";
    }
    // Negative zero compares equal to 0.0 and is replaced by plain zero, so no cell shows "-0".
    return format_number(sheet, x == 0.0 ? 0.0 : x, buf, len);
}

// ---- tuvik lines of a commit ----

std::string obs_index(int t)
{
    // Recorded lines count observations from 1, while t counts from 0.
    return std::to_string(t + 1);
}

double cell_value(const std::string &text)
{
    return text.empty() ? NAN : atof(text.c_str());
}

void record_line(const std::string &line)
{
    add_command_to_stack(line.c_str(), 0);
}

// ---- checks at commit ----

bool dataset_still_matches(Spreadsheet *sheet)
{
    bool same = sheet_dataset_unchanged(sheet);
    // Columns added in the sheet are not in series_list yet, so this tests just the series that
    // existed when the sheet was filled.
    for (int i = 1; same && i <= sheet->series_list[0]; i++) {
        same = sheet->series_list[i] < dataset->v;
    }
    if (!same) {
        errbox(_("The dataset has changed since this sheet was opened, so its edits "
                 "cannot be applied.\nClose the sheet and open it again."));
    }
    return same;
}

// Turns the columns added in the sheet into dataset series. With old_v at 5 and two new names they
// become series 5 and 6, and their IDs are appended to series_list in column order, so that
// series_list[c] is the series of column c for the new columns too. write_cells depends on that.
bool add_sheet_series(Spreadsheet *sheet, int old_v)
{
    if (sheet->n_new_series == 0) {
        return true;
    }
    if (dataset_add_series(dataset, sheet->n_new_series) != 0) {
        errbox(_("Out of memory!"));
        return false;
    }
    for (int i = 0; i < sheet->n_new_series; i++) {
        int v = old_v + i;
        g_strlcpy(dataset->varname[v], sheet->new_names[i].c_str(), VNAMELEN);
        // The new series start out missing throughout, matching the "= NA" line recorded below.
        // That is why write_cells can leave out lines for their missing cells.
        for (int t = 0; t < dataset->n; t++) {
            dataset->Z[v][t] = NAN;
        }
        if (sikvo_list_append_term(&sheet->series_list, v) == nullptr) {
            errbox(_("Out of memory!"));
            return false;
        }
        record_line("series " + sheet->new_names[i] + " = NA");
    }
    sheet->new_names.clear();
    sheet->n_new_series = 0;
    return true;
}

// The existing series' values moved to the rows they now occupy.
void move_values_to_rows(Spreadsheet *sheet, int old_v)
{
    if (sheet->row_obs.empty()) {
        return;
    }
    // Values are gathered in a separate column first, because copying in place would overwrite
    // values still to be read. With 10, 20, 30 and a row inserted at 1, row_obs is 0, -1, 1, 2 and
    // the column becomes 10, NaN, 20, 30.
    std::vector<double> col(sheet->n_rows);
    int t1 = dataset->t1;
    for (int c = 1; c <= sheet->series_list[0]; c++) {
        int v = sheet->series_list[c];
        // New series hold nothing but missing values at this point, so there is nothing to move.
        if (v >= old_v) {
            continue;
        }
        for (int r = 0; r < sheet->n_rows; r++) {
            int obs = row_obs_of(sheet, r);
            col[r] = obs >= 0 ? dataset->Z[v][t1 + obs] : NAN;
        }
        std::copy(col.begin(), col.end(), dataset->Z[v] + t1);
    }
}

// The cells to write: every row of a new series, the edited rows of the
// others.
std::set<std::pair<int, int>> cells_to_write(Spreadsheet *sheet, int old_v)
{
    // The set merges repeated edits of one cell and sorts by column, then row, so a cell typed
    // over three times is written and recorded once, and the recorded lines come out series by
    // series.
    std::set<std::pair<int, int>> out;
    for (const auto &e : sheet->edit_list) {
        out.insert(e);
    }
    for (int c = 1; c <= sheet->series_list[0]; c++) {
        if (sheet->series_list[c] >= old_v) {
            for (int r = 0; r < sheet->n_rows; r++) {
                out.insert({c, r});
            }
        }
    }
    return out;
}

// Writes each cell to the dataset and records a matching line; in series x with t1 at 0, sheet row
// 4 is recorded as an assignment to x[5]. The text is still read through the sheet's cells map, so
// that map may be cleared only afterwards. Returns true if any written value was missing, which
// the caller reports once.
bool write_cells(Spreadsheet *sheet, int old_v)
{
    bool missing = false;
    int t1 = dataset->t1;
    for (const auto &[c, r] : cells_to_write(sheet, old_v)) {
        // edit_list may hold positions outside the sheet's current columns or rows; these are
        // passed over.
        if (c < 1 || c > sheet->series_list[0] || r >= sheet->n_rows) {
            continue;
        }
        int v = sheet->series_list[c];
        char buf[128];
        std::string text = sheet_cell_text(sheet, r, c, buf, sizeof buf);
        double x = cell_value(text);
        bool new_series = v >= old_v;
        dataset->Z[v][t1 + r] = x;
        if (std::isnan(x)) {
            missing = true;
            // The "= NA" line of a new series already covers this cell. In an existing series the
            // missing value replaces an earlier one, so it does get a line.
            if (new_series) {
                continue;
            }
        }
        record_line(std::string(dataset->varname[v]) + "[" + obs_index(t1 + r) +
                    "] = " + sheet_number(x));
    }
    return missing;
}

// labels has one entry per sheet row, collected before the commit touched the dataset. Reading
// them here instead would mix markers already overwritten with those still to be moved.
void write_markers(Spreadsheet *sheet, const std::vector<std::string> &labels)
{
    if (!dataset->markers || dataset->S == nullptr) {
        return;
    }
    for (int r = 0; r < sheet->n_rows && dataset->t1 + r < dataset->n; r++) {
        dataset_set_marker(dataset, dataset->t1 + r, labels[r].c_str(), nullptr);
    }
    if (!sheet->marker_labels.empty()) {
        record_line("# not replayable: observation markers typed in the data sheet");
    }
}

// The dataset grows in one call by the net number of rows, while the log gets one line for each
// step the user took, in order. With t1 at 0, appending 3 rows and then inserting at row 2 adds 4
// observations and records "dataset addobs 3" and "dataset insobs 3". The order matters because
// each insert position refers to the layout left by the steps before it.
bool add_sheet_obs(Spreadsheet *sheet, const std::vector<std::pair<int, int>> &ops)
{
    int new_obs = sheet->n_rows - sheet->first_rows;
    if (new_obs <= 0) {
        return true;
    }
    if (dataset_add_observations(dataset, new_obs, OPT_A) != 0 ||
        dataset_destroy_hidden_variables(dataset, 0) != 0) {
        errbox(_("Out of memory!"));
        return false;
    }
    for (const auto &[kind, n] : ops) {
        record_line(kind == 0 ? "dataset addobs " + std::to_string(n)
                              : "dataset insobs " + obs_index(dataset->t1 + n));
    }
    return true;
}

// ---- naming a new series ----

void name_new_series(GtkWidget *, edit_dialog_info *info)
{
    auto *sheet = (Spreadsheet *) edit_dialog_get_data(info);
    const gchar *text = edit_dialog_get_text(info);
    // Leaving before edit_dialog_close keeps the dialog up, so the user can type a name or correct
    // a refused one.
    if (text == nullptr || *text == '\0') {
        return;
    }
    GtkWidget *w = edit_dialog_get_window(info);
    char name[VNAMELEN];
    g_strlcpy(name, text, sizeof name);
    // a name taken by a series (or by a column added here) would give the
    // dataset two series of one name
    bool taken = std::find(sheet->new_names.begin(), sheet->new_names.end(), name) !=
                 sheet->new_names.end();
    if (taken) {
        errbox_printf(_("A series named %s is already in the sheet"), name);
        return;
    }
    if (gui_validate_varname_strict(name, TYPE_SERIES, w) != 0) {
        return;
    }
    edit_dialog_close(info);

    // the new series comes after every column the sheet has
    sheet_build_all_columns(sheet);
    sheet->n_cols++;
    sheet->n_store_cols++;
    // The store is made anew for the wider sheet, since a new column needs a place in the model.
    // The view is switched to the new store before the sheet gives up its reference to the old
    // one.
    SheetStore *store = sheet_make_store(sheet);
    gtk_tree_view_set_model(GTK_TREE_VIEW(sheet->view), GTK_TREE_MODEL(store));
    g_object_unref(sheet->store);
    sheet->store = store;
    sheet->n_new_series++;
    sheet->new_names.push_back(name);
    std::string title = sheet_title_from_name(name);
    sheet_add_value_column(sheet, title.c_str(), sheet->n_store_cols - 1);
    sheet->n_built_cols++;
    sheet_set_cursor(sheet, 0, sheet->n_store_cols - 1, TRUE);
    GtkWidget *scroller = gtk_widget_get_parent(sheet->view);
    if (GTK_IS_SCROLLED_WINDOW(scroller)) {
        GtkAdjustment *adj = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller));
        // GTK clamps the value to the last full page, so asking for the upper bound scrolls to the
        // far right, where the new column is.
        gtk_adjustment_set_value(adj, gtk_adjustment_get_upper(adj));
    }
    sheet_set_modified(sheet, TRUE);
}

// Handles both appending and inserting: insert_mode, set before the dialog opened, tells
// real_add_new_obs where the row goes. The marker is copied into label before the dialog closes,
// and text is not used after that.
void name_new_obs(GtkWidget *, edit_dialog_info *info)
{
    auto *sheet = (Spreadsheet *) edit_dialog_get_data(info);
    const gchar *text = edit_dialog_get_text(info);
    if (text == nullptr || *text == '\0') {
        return;
    }
    char label[OBSLEN];
    bool cut = obs_marker_copy(label, text) != 0;
    edit_dialog_close(info);
    real_add_new_obs(sheet, label, 1);
    if (cut) {
        infobox_printf(_("The marker was cut to the %d bytes a marker holds:\n%s"), OBSLEN - 1, label);
    }
}

// Opens a gap at row a by moving everything keyed by row: the observation map, typed cells, typed
// markers and pending edits. If one were left out, its entries would land on the wrong observation
// at commit. Must run before n_rows is raised, because the first insert builds the starting map
// from the old row count.
void shift_rows_down(Spreadsheet *sheet, int a)
{
    if (sheet->row_obs.empty()) {
        sheet->row_obs.resize(sheet->n_rows);
        for (int r = 0; r < sheet->n_rows; r++) {
            sheet->row_obs[r] = r < sheet->first_rows ? r : -1;
        }
    }
    sheet->row_obs.insert(sheet->row_obs.begin() + a, -1);
    // The cells go into a fresh map, because renumbering in place could overwrite an entry not yet
    // moved, such as row 3 becoming row 4 while row 4 is still waiting.
    std::unordered_map<long long, std::string> cells;
    for (auto &[k, text] : sheet->cells) {
        int row = key_row(k), col = key_col(k);
        cells[cell_key(row >= a ? row + 1 : row, col)] = std::move(text);
    }
    sheet->cells.swap(cells);
    std::map<int, std::string> labels;
    for (auto &[row, text] : sheet->marker_labels) {
        labels[row >= a ? row + 1 : row] = std::move(text);
    }
    sheet->marker_labels.swap(labels);
    for (auto &e : sheet->edit_list) {
        if (e.second >= a) {
            e.second++;
        }
    }
}

} // namespace

std::string sheet_number(double x)
{
    char buf[64];
    return tuvik_number_into(buf, sizeof buf, x);
}

// The plain text of a cell, used for comparing, committing and showing. The result may point into
// buf, into the sheet's own strings or at a constant, so callers should use the return value, not
// buf, and copy it before changing the sheet. The observation label is written without len, so buf
// must have room for a full label.
const char *sheet_cell_text(Spreadsheet *sheet, int row, int col, char *buf, size_t len)
{
    if (sheet_is_matrix_mode(sheet)) {
        return matrix_cell_text(sheet, row, col, buf, len);
    }
    if (sheet->mode == SHEET_EDIT_SCALARS) {
        if (row >= (int) sheet->scalar_rows.size()) {
            return "";
        }
        return col == 0 ? sheet->scalar_rows[row].first.c_str()
                        : sheet->scalar_rows[row].second.c_str();
    }
    if (col == 0) {
        return data_label(sheet, row, buf);
    }
    return data_cell_text(sheet, row, col, buf, len);
}

// Adds the value label for display, so a 1 labelled "yes" reads "1 (yes)". Edits and commits go
// through sheet_cell_text instead and never see the label.
const char *sheet_display_text(Spreadsheet *sheet, int row, int col, char *buf, size_t len)
{
    const char *text = sheet_cell_text(sheet, row, col, buf, len);
    if (!sheet_is_data_mode(sheet) || col == 0) {
        return text;
    }
    const char *label = data_cell_value_label(sheet, row, col);
    if (label == nullptr) {
        return text;
    }
    // Built in a separate string because text may already lie in buf, and formatting it into the
    // same buffer would overlap. Anything beyond len is cut.
    std::string shown = std::string(text) + " (" + label + ")";
    g_strlcpy(buf, shown.c_str(), len);
    return buf;
}

// Turns typed text into what the sheet keeps, then stores it according to the mode. Refused text
// brings up a message and leaves the cell as it was. In a data sheet the dataset itself is not
// touched until get_data_from_sheet runs.
void process_cell_value(const char *text, const char *path, Spreadsheet *sheet)
{
    std::string newtext;
    // A missing value is the text "nan" in a matrix and an empty cell elsewhere, matching what
    // sheet_cell_text returns for each.
    if (strcmp(text, "na") == 0 || strcmp(text, "NA") == 0) {
        newtext = sheet_is_matrix_mode(sheet) ? "nan" : "";
    } else if (sheet->mode == SHEET_EDIT_SCALARS && text[0] == '=') {
        // In the scalars sheet a leading "=" marks an expression: "=2*3" is evaluated as "2*3" and
        // the cell keeps the result "6", not the formula.
        int err = 0;
        double x = generate_scalar(text + 1, dataset, &err);
        if (err) {
            errbox(sikvo_errmsg_get());
            return;
        }
        char buf[64];
        snprintf(buf, sizeof buf, "%.*g", 15, x);
        newtext = buf;
    } else {
        newtext = text;
        // Points are changed to commas before the check, so "3.5" and "3,5" are both kept as
        // "3,5".
        if (sheet->flags & SHEET_DECIMAL_COMMA) {
            std::replace(newtext.begin(), newtext.end(), '.', ',');
        }
        if (check_atof(newtext.c_str()) != 0) {
            errbox(sikvo_errmsg_get());
            return;
        }
    }
    int row = 0, colnum = 0;
    if (!sheet_get_cursor(sheet, &row, &colnum) || colnum <= 0) {
        return;
    }
    // The cursor supplies just the column; the row comes from the path, which names the row that
    // was edited.
    row = atoi(path);
    if (row < 0 || row >= sheet->n_rows) {
        fprintf(stderr, "get_iter failed for path '%s'!\n", path);
        return;
    }
    char buf[128];
    // Confirming a cell without changing it is no edit. Besides marking the sheet modified,
    // storing it would replace the full dataset value with the rounded text on display.
    if (newtext == sheet_cell_text(sheet, row, colnum, buf, sizeof buf)) {
        return;
    }
    if (sheet_is_matrix_mode(sheet)) {
        matrix_sheet_cell_edited(sheet, row, colnum - 1, newtext.c_str());
    } else if (sheet->mode == SHEET_EDIT_SCALARS) {
        sheet->scalar_rows[row].second = newtext;
        scalars_sheet_write_row(sheet, row);
    } else {
        // Both steps are needed: cells holds the text to show, and edit_list tells the commit to
        // write it to an existing series.
        sheet->cells[cell_key(row, colnum)] = newtext;
        sheet_push_edit(sheet, colnum, row);
    }
    sheet_store_row_changed(sheet->store, row);
}

void on_value_edited(GtkCellRendererText *, gchar *path, gchar *text, Spreadsheet *sheet)
{
    int row = 0, colnum = 0;
    gboolean cursor = sheet_get_cursor(sheet, &row, &colnum);
    process_cell_value(text, path, sheet);
    sheet->edit_entry = nullptr;
    // After an entry the cursor goes down one row in the same column, for typing a series top to
    // bottom. It stays put on the last row and while SHEET_FINISHING_EDIT is set.
    if (!(sheet->flags & SHEET_FINISHING_EDIT) && cursor && row + 1 < sheet->n_rows) {
        sheet_set_cursor(sheet, row + 1, colnum, TRUE);
    }
}

// The same cell may be pushed repeatedly; cells_to_write merges the duplicates.
void sheet_push_edit(Spreadsheet *sheet, int column, int row)
{
    sheet->edit_list.emplace_back(column, row);
    sheet->flags |= SHEET_MODIFIED;
    GtkWidget *w = sheet->save_widget != nullptr ? sheet->save_widget : sheet->apply_widget;
    if (w != nullptr) {
        gtk_widget_set_sensitive(w, TRUE);
    }
}

// Switching off drops the edit list and the inserted rows but not the typed texts, the row map or
// the markers, which get_data_from_sheet clears itself.
void sheet_set_modified(Spreadsheet *sheet, gboolean on)
{
    if (on) {
        sheet->flags |= SHEET_MODIFIED;
    } else {
        sheet->flags &= ~SHEET_MODIFIED;
        sheet->edit_list.clear();
        sheet->inserted_obs.clear();
    }
    GtkWidget *w = sheet->save_widget != nullptr ? sheet->save_widget : sheet->apply_widget;
    if (w != nullptr) {
        gtk_widget_set_sensitive(w, on);
    }
}

// Commits a data sheet in a fixed order: add observations, add series, move old values to their
// new rows, write the edited cells, then the markers. Each step relies on the one before, since
// rows and columns must exist before they are filled. If adding observations or series fails, it
// returns with the typed cells still in the sheet.
void get_data_from_sheet(GtkWidget *, Spreadsheet *sheet)
{
    if (sheet_is_matrix_mode(sheet)) {
        matrix_sheet_save(sheet);
        return;
    }
    if (!(sheet->flags & SHEET_MODIFIED)) {
        infobox(_("No changes were made"));
        return;
    }
    if (!dataset_still_matches(sheet)) {
        return;
    }
    // Read before anything is added, so that IDs from old_v upward mark the new series in the
    // steps below.
    int old_v = dataset->v;
    int new_obs = sheet->n_rows - sheet->first_rows;
    std::vector<std::string> labels;
    for (int r = 0; r < sheet->n_rows; r++) {
        char buf[OBSLEN + 8];
        labels.push_back(data_label(sheet, r, buf));
    }
    if (!add_sheet_obs(sheet, sheet->obs_ops)) {
        return;
    }
    // the observations are in the dataset now, whatever follows
    sheet->first_rows += new_obs;
    // With first_rows raised and the steps forgotten, another commit after a failure below finds
    // no rows left to add and does not add them twice.
    sheet->obs_ops.clear();
    // The shape is noted after the sheet's own changes, so that the next check does not take them
    // for changes made elsewhere.
    sheet_note_dataset_shape(sheet);
    if (!add_sheet_series(sheet, old_v)) {
        sheet_note_dataset_shape(sheet);
        return;
    }
    sheet_note_dataset_shape(sheet);
    // Has to come before write_cells: done the other way round, the moved values would overwrite
    // the edits.
    move_values_to_rows(sheet, old_v);
    bool missing = write_cells(sheet, old_v);
    write_markers(sheet, labels);
    // Everything typed is in the dataset now. With the overlay and the row map gone, row r again
    // stands for observation r, and the refresh below reads from the dataset.
    sheet->cells.clear();
    sheet->row_obs.clear();
    sheet->marker_labels.clear();
    sheet_set_modified(sheet, FALSE);
    register_data(DATA_REG_MODIFIED);
    if (missing) {
        infobox(_("Warning: there were missing observations"));
    }
    sheet_refresh_rows(sheet);
}

void sheet_add_variable(GtkWidget *, Spreadsheet *sheet)
{
    gchar *prompt = g_strdup_printf(_("Enter name for new series\n(max. %d characters)"),
                                    VNAMELEN - 1);
    edit_dialog(0, _("sikvo: name variable"), prompt, nullptr, name_new_series, sheet, 0,
                sheet->window);
    g_free(prompt);
}

namespace {

// With observation markers the new row's marker is asked for first.
bool ask_for_marker(Spreadsheet *sheet)
{
    // True means the dialog has taken over and name_new_obs will add the row, so the caller must
    // not add one too.
    if (!dataset->markers) {
        return false;
    }
    gchar *prompt = g_strdup_printf(_("Enter case marker for new obs\n(max. %d characters)"),
                                    OBSLEN - 1);
    edit_dialog(0, _("sikvo: case marker"), prompt, nullptr, name_new_obs, sheet, 0,
                sheet->window);
    g_free(prompt);
    return true;
}

} // namespace

// insert_mode is set before any dialog opens because real_add_new_obs reads it later. With markers
// one row is added per dialog; without them the user gives a count.
void sheet_add_obs(GtkWidget *, Spreadsheet *sheet)
{
    sheet->insert_mode = 0;
    if (ask_for_marker(sheet)) {
        return;
    }
    int n = add_obs_dialog(nullptr, 1, nullptr, sheet->window);
    if (n > 0) {
        real_add_new_obs(sheet, nullptr, n);
    }
}

void sheet_insert_obs(GtkWidget *, Spreadsheet *sheet)
{
    sheet->insert_mode = 1;
    if (!ask_for_marker(sheet)) {
        real_add_new_obs(sheet, nullptr, 1);
    }
}

// Adds rows to the sheet alone and notes the step in obs_ops for the commit. Appending 3 rows to
// 10 gives a = 10, new rows 10 to 12 and the step (0, 3). Inserting puts one row at the cursor, or
// at the top without a cursor, whatever n says.
void real_add_new_obs(Spreadsheet *sheet, const char *label, int n)
{
    if (n <= 0) {
        return;
    }
    int row = 0, colnum = 0;
    int a = sheet->n_rows;
    if (sheet->insert_mode == 1) {
        n = 1;
        a = sheet_get_cursor(sheet, &row, &colnum) ? row : 0;
        // Comes before the new marker is stored at a, which would otherwise be shifted down to a +
        // 1.
        shift_rows_down(sheet, a);
    } else if (!sheet->row_obs.empty()) {
        // Needed only when a map exists; without one, row_obs_of already gives -1 for rows past
        // first_rows.
        sheet->row_obs.insert(sheet->row_obs.end(), n, -1);
    }
    if (label != nullptr && dataset->markers) {
        sheet->marker_labels[a] = label;
    }
    sheet->n_rows += n;
    sheet_store_insert_rows(sheet->store, a, n);
    if (sheet->insert_mode == 1) {
        // The inserted row gets empty typed cells and pending edits, so the commit records its
        // missing values in the existing series.
        for (int c = 1; c <= sheet->n_cols; c++) {
            sheet->cells[cell_key(a, c)] = "";
            sheet_push_edit(sheet, c, a);
        }
        sheet->inserted_obs.push_back(a);
        sheet->obs_ops.emplace_back(1, a);
        // Rows below the gap now show other contents, so every row from a down is redrawn.
        for (int r = a; r < sheet->n_rows; r++) {
            sheet_store_row_changed(sheet->store, r);
        }
    } else {
        sheet->obs_ops.emplace_back(0, n);
        sheet_set_cursor(sheet, a, 1, FALSE);
        GtkTreePath *path = gtk_tree_path_new_from_indices(sheet->n_rows - 1, -1);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(sheet->view), path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
    }
    sheet_set_modified(sheet, TRUE);
}

// Acts only on a dataset with a single series beside series 0. With 10 observations, 10 missing
// values give the "empty" warning and 3 give the general one. The dataset is registered as
// modified in either case, and also when nothing is missing.
void empty_dataset_guard(void)
{
    if (dataset == nullptr || dataset->v != 2) {
        return;
    }
    int missing = 0;
    for (int t = 0; t < dataset->n; t++) {
        missing += !std::isfinite(dataset->Z[1][t]);
    }
    if (dataset->n == 0 || missing == dataset->n) {
        gchar *msg = g_strdup_printf(_("Warning: series %s is empty"), dataset->varname[1]);
        infobox(msg);
        g_free(msg);
    } else if (missing > 0) {
        infobox(_("Warning: there were missing observations"));
    }
    register_data(DATA_REG_MODIFIED);
}

// ---- paste ----

namespace {

// A line containing a tab is split at tabs, and empty fields between them are kept as missing
// values: "1", tab, tab, "3" gives three fields. Other lines are split at spaces, where a run of
// spaces counts as one separator. Trimming the line end also removes the carriage return of
// Windows line endings.
std::vector<std::vector<std::string>> split_block(const char *text)
{
    std::vector<std::vector<std::string>> rows;
    gchar **lines = g_strsplit(text, "\n", -1);
    for (int i = 0; lines[i] != nullptr; i++) {
        g_strchomp(lines[i]);
        // Text ending in a newline leaves an empty last piece, which is not a row. An empty line
        // further up does stay, as a row without fields, so the rows after it keep their place.
        if (lines[i][0] == '\0' && lines[i + 1] == nullptr) {
            break;
        }
        const char *sep = strchr(lines[i], '\t') != nullptr ? "\t" : " ";
        std::vector<std::string> fields;
        gchar **f = g_strsplit(lines[i], sep, -1);
        for (int j = 0; f[j] != nullptr; j++) {
            g_strstrip(f[j]);
            if (*sep == ' ' && f[j][0] == '\0') {
                continue;
            }
            fields.emplace_back(f[j]);
        }
        g_strfreev(f);
        rows.push_back(fields);
    }
    g_strfreev(lines);
    return rows;
}

// The block's cell texts as the sheet keeps them; false (with the message
// shown) at the first text that is not a number.
bool check_block(Spreadsheet *sheet, std::vector<std::vector<std::string>> &rows)
{
    for (size_t i = 0; i < rows.size(); i++) {
        for (size_t j = 0; j < rows[i].size(); j++) {
            std::string &s = rows[i][j];
            // Missing values become empty text, the form data cells use, so the later comparison
            // with the sheet works.
            if (s.empty() || s == "na" || s == "NA") {
                s.clear();
                continue;
            }
            if (sheet->flags & SHEET_DECIMAL_COMMA) {
                std::replace(s.begin(), s.end(), '.', ',');
            }
            if (check_atof(s.c_str()) != 0) {
                // The position counts from 1 within the pasted block, not within the sheet.
                errbox_printf(_("Row %d, column %d of the pasted block: %s"), (int) i + 1,
                              (int) j + 1, sikvo_errmsg_get());
                return false;
            }
        }
    }
    return true;
}

// need_rows counts from the top of the sheet: 5 rows pasted at row 8 need 13, so a sheet of 10
// lacks 3. The user is asked before any are added, and declining cancels the whole paste.
bool make_room(Spreadsheet *sheet, int need_rows)
{
    int extra = need_rows - sheet->n_rows;
    if (extra <= 0) {
        return true;
    }
    if (!(sheet->flags & SHEET_CAN_ADD_OBS)) {
        errbox_printf(_("The pasted block has %d rows more than the sheet, and observations "
                        "cannot be added here"),
                      extra);
        return false;
    }
    gchar *msg = g_strdup_printf(_("The pasted block has %d rows more than the sheet.\n"
                                   "Add %d observations to the dataset?"),
                                 extra, extra);
    int resp = yes_no_dialog("sikvo", msg, sheet->window);
    g_free(msg);
    if (resp != SIKVO_YES) {
        return false;
    }
    sheet->insert_mode = 0;
    real_add_new_obs(sheet, nullptr, extra);
    return true;
}

} // namespace

// Puts a block into the sheet with its upper left corner at the cursor. All checks come before the
// first cell changes, so a refused block leaves the sheet as it was. Rows may differ in length;
// cells beyond the end of a short row keep their content.
void sheet_paste_text(Spreadsheet *sheet, const char *text)
{
    std::vector<std::vector<std::string>> rows = split_block(text);
    if (rows.empty()) {
        return;
    }
    int row0 = 0, col0 = 1;
    if (!sheet_get_cursor(sheet, &row0, &col0)) {
        row0 = 0;
    }
    col0 = MAX(col0, 1);   // from the row labels: the block starts in the first column
    size_t width = 0;
    for (const auto &r : rows) {
        width = MAX(width, r.size());
    }
    // The widest row decides: from column 2, a width of 3 reaches column 4. Unlike rows, missing
    // columns are not offered to be added.
    if (col0 + (int) width - 1 > sheet->n_cols) {
        errbox_printf(_("The pasted block has %d columns, but the sheet has only %d from "
                        "the cursor"),
                      (int) width, sheet->n_cols - col0 + 1);
        return;
    }
    // The numbers are checked first, so no observations are added for a block that would then be
    // refused.
    if (!check_block(sheet, rows) || !make_room(sheet, row0 + (int) rows.size())) {
        return;
    }
    for (size_t i = 0; i < rows.size(); i++) {
        int r = row0 + (int) i;
        for (size_t j = 0; j < rows[i].size(); j++) {
            int c = col0 + (int) j;
            char buf[128];
            // Cells already showing the same text are skipped, as in process_cell_value, so stored
            // values are not replaced by their rounded display.
            if (rows[i][j] != sheet_cell_text(sheet, r, c, buf, sizeof buf)) {
                sheet->cells[cell_key(r, c)] = rows[i][j];
                sheet_push_edit(sheet, c, r);
            }
        }
        sheet_store_row_changed(sheet->store, r);
    }
}

void sheet_paste(Spreadsheet *sheet)
{
    GtkClipboard *cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar *text = gtk_clipboard_wait_for_text(cb);
    if (text != nullptr) {
        // An edit still open is finished first, so that its text cannot land on top of the pasted
        // values later. This happens only once the clipboard has proved to hold text.
        sheet_finish_edit(sheet);
        sheet_paste_text(sheet, text);
        g_free(text);
    }
}
