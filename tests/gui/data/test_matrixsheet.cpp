// The matrix editor and the new-matrix dialog: edits and saves that keep
// untouched elements exact, transformations that reshape, the text view of
// large matrices, and the recorded lines replayed in the console program.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "dialogs.h"
#include "selector.h"
#include "selector_test_util.h"
#include "ssheet_priv.h"
#include "textbuf.h"

namespace {

// The variable exists only so that its initializer runs before main, which registers the
// environment before any test starts. The framework takes ownership of the object, so nothing here
// deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Runs a line and then records it, so that a later replay of the log starts from the same
// definition. The recording step is separate because running the line does not itself put it in
// the log here. A failed assertion leaves only this helper: the line stays unrecorded and the
// calling test goes on.
void run_logged(const char *line)
{
    ASSERT_EQ(run_tuvik_line(line, 0), 0) << line;
    add_command_to_stack(line, 0);
}

// The window list counts the main window first, as in the program.
void list_a_main_window(void)
{
    // Static, so one window serves the whole process: the first call registers it and later calls
    // change nothing.
    static GtkWidget *main_window = nullptr;
    if (main_window == nullptr) {
        main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        window_list_add(main_window, MAIN_WINDOW);
    }
}

// Finds the editor through the window registered for the matrix's data and yields null when there
// is none, so tests also use it to show that no editor was opened.
Spreadsheet *sheet_of_matrix(const char *name)
{
    list_a_main_window();
    GtkWidget *w = get_window_for_data(get_user_var_by_name(name));
    return w != nullptr ? (Spreadsheet *) g_object_get_data(G_OBJECT(w), "sheet") : nullptr;
}

// Rows count from zero, but view column 0 is not matrix data, so matrix column j sits at view
// column j + 1. The cursor has to be placed first, because the "edited" signal carries only the
// row path and the text, and the column must come from elsewhere.
void type_cell(Spreadsheet *sheet, int row, int col, const char *text)
{
    sheet_set_cursor(sheet, row, col, FALSE);
    g_signal_emit_by_name(sheet->value_renderer, "edited", std::to_string(row).c_str(), text);
}

std::string cell(Spreadsheet *sheet, int row, int col)
{
    char buf[128];
    return sheet_cell_text(sheet, row, col, buf, sizeof buf);
}

// Pending events are drained before returning, so callers can check the result at once. An action
// that opens a dialog needs its answers queued before this call.
void activate(Spreadsheet *sheet, const char *path)
{
    GtkAction *a = gtk_ui_manager_get_action(sheet->ui_manager, path);
    ASSERT_NE(a, nullptr) << path;
    gtk_action_activate(a);
    drain_events();
}

// Seventeen significant digits tell any two different finite doubles apart, so equal strings mean
// equal values: 0.1 gives 0.10000000000000001. Text also lets results be matched against the
// console's printed output.
std::string exact(double x)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// The matrix's elements, as the console program prints them after the log.
void expect_replay_gives(const char *name)
{
    const sikvo_matrix *m = get_matrix_by_name(name);
    ASSERT_NE(m, nullptr);
    std::string script = std::string("printf \"dims=%dx%d\\n\", rows(") + name + "), cols(" +
                         name + ")\n";
    // Prints each element under a key of its own, such as e_2_1, in the same %.17g format that
    // exact() uses, so both sides can be compared as strings.
    script += "loop i=1..rows(" + std::string(name) + ")\nloop j=1..cols(" + name +
              ")\nprintf \"e_%d_%d=%.17g\\n\", i, j, " + name + "[i,j]\nendloop\nendloop\n";
    std::string out = replay_log(script);
    EXPECT_EQ(printed_value(out, "dims"), std::to_string(m->rows) + "x" + std::to_string(m->cols))
        << logged();
    for (int i = 0; i < m->rows; i++) {
        for (int j = 0; j < m->cols; j++) {
            // Script indices start at 1 and the C ones at 0, while storage runs down the columns.
            // In a 2 x 2 matrix, i = 1 and j = 0 read val[1], which the script printed as e_2_1.
            std::string key = "e_" + std::to_string(i + 1) + "_" + std::to_string(j + 1);
            EXPECT_EQ(printed_value(out, key), exact(m->val[i + j * m->rows])) << key << "\n"
                                                                               << logged();
        }
    }
}

} // namespace

// Follows one matrix through a display format, cell edits, a save, a refused division and two
// transformations, then compares the replayed log with the matrix in memory. The order matters,
// since each check relies on the state left by the step before it.
TEST(MatrixSheet, EditsAndTransformsSaveExactlyAndReplay)
{
    list_a_main_window();
    run_logged("matrix m = {0.1, 2; 1/3, 4}");
    // Kept so that the save can be shown to write into this same matrix and not put a new one in
    // its place.
    sikvo_matrix *user = get_matrix_by_name("m");
    edit_or_view_matrix("m", nullptr);
    Spreadsheet *sheet = sheet_of_matrix("m");
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(sheet->save_widget));

    // four decimal places on screen, full precision kept
    dialog_run fmt;
    fmt.input = [](GtkWidget *dlg) {
        set_toggle_label(dlg, "Show", true);
        set_spin(dlg, 0, 4);
        gtk_combo_box_set_active(GTK_COMBO_BOX(find_widget(dlg, GTK_TYPE_COMBO_BOX)), 1);
    };
    queue_input(fmt);
    activate(sheet, "/MenuBar/View/ViewFmt");
    EXPECT_EQ(cell(sheet, 1, 1), "0.3333");
    EXPECT_FALSE(sheet->flags & SHEET_MODIFIED);

    type_cell(sheet, 0, 2, "2.5");
    EXPECT_TRUE(gtk_widget_get_sensitive(sheet->save_widget));
    type_cell(sheet, 1, 2, "na");
    get_data_from_sheet(nullptr, sheet);
    EXPECT_EQ(get_matrix_by_name("m"), user);
    // The cell shows 0.3333, so a save that read back the displayed text would lose the remaining
    // digits of 1/3.
    EXPECT_EQ(exact(user->val[1]), exact(1.0 / 3));   // untouched: bit for bit
    EXPECT_EQ(exact(user->val[0]), exact(0.1));
    EXPECT_EQ(user->val[2], 2.5);
    EXPECT_TRUE(std::isnan(user->val[3]));
    EXPECT_FALSE(gtk_widget_get_sensitive(sheet->save_widget));

    // "Divide by scalar" with a missing value changes nothing
    dialog_run na;
    na.input = [](GtkWidget *dlg) { gtk_entry_set_text(GTK_ENTRY(entry_of(dlg)), "na"); };
    queue_input(na);
    activate(sheet, "/MenuBar/Transform/ScalarDiv");
    // The save above cleared the flag, so a set flag here could only come from the division.
    EXPECT_FALSE(sheet->flags & SHEET_MODIFIED);

    // Replaces the missing value before the transformations. The sheet now holds {0.1, 2.5; 1/3,
    // 8}, and its transpose {0.1, 1/3; 2.5, 8} has 1/3 at val[2].
    type_cell(sheet, 1, 2, "8");
    activate(sheet, "/MenuBar/Transform/Transpose");
    dialog_run three;
    three.input = [](GtkWidget *dlg) { gtk_entry_set_text(GTK_ENTRY(entry_of(dlg)), "3"); };
    queue_input(three);
    activate(sheet, "/MenuBar/Transform/ScalarMult");
    get_data_from_sheet(nullptr, sheet);
    EXPECT_EQ(exact(user->val[2]), exact((1.0 / 3) * 3));   // transposed, times 3
    expect_replay_gives("m");
    gtk_widget_destroy(sheet->window);
}

// A 2 x 3 matrix is transposed and saved, then turned into its cross product and saved again. The
// first save must keep the matrix's address although its shape changes.
TEST(MatrixSheet, ReshapingKeepsTheUserMatrixAndItsNewShape)
{
    list_a_main_window();
    run_logged("matrix r = {1, 2, 3; 4, 5, 6}");
    sikvo_matrix *user = get_matrix_by_name("r");
    edit_or_view_matrix("r", nullptr);
    Spreadsheet *sheet = sheet_of_matrix("r");
    ASSERT_NE(sheet, nullptr);
    activate(sheet, "/MenuBar/Transform/Transpose");
    EXPECT_EQ(sheet->n_rows, 3);
    EXPECT_EQ(sheet->n_cols, 2);
    EXPECT_STREQ(gtk_tree_view_column_get_title(
                     gtk_tree_view_get_column(GTK_TREE_VIEW(sheet->view), 2)),
                 "2");
    get_data_from_sheet(nullptr, sheet);
    EXPECT_EQ(get_matrix_by_name("r"), user);
    EXPECT_EQ(user->rows, 3);
    // The transpose is {1, 4; 2, 5; 3, 6}, stored by column as 1, 2, 3, 4, 5, 6. Swapping only the
    // dimensions would leave the old order 1, 4, 2, 5, 3, 6 and give 5 here.
    EXPECT_EQ(user->val[3], 4);
    activate(sheet, "/MenuBar/Transform/XTX");
    get_data_from_sheet(nullptr, sheet);
    // The cross product of a 3 x 2 matrix is 2 x 2. The matrix is looked up again by name, so this
    // check does not depend on the old pointer.
    EXPECT_EQ(get_matrix_by_name("r")->rows, 2);
    expect_replay_gives("r");
    gtk_widget_destroy(sheet->window);
}

TEST(MatrixSheet, ColumnNamesReachTheMatrixOnSave)
{
    list_a_main_window();
    run_logged("matrix c = {1, 2; 3, 4}");
    edit_or_view_matrix("c", nullptr);
    Spreadsheet *sheet = sheet_of_matrix("c");
    ASSERT_NE(sheet, nullptr);
    GtkTreeViewColumn *col = gtk_tree_view_get_column(GTK_TREE_VIEW(sheet->view), 1);
    struct {
        const char *text;
        bool accepted;
    } names[] = {{"9ab", false}, {"a-b", false}, {"a_b", true}};
    // The accepted name comes last, so the title and the saved name checked below are its result.
    // A refused name leaves the dialog open, and it is destroyed before the next round opens
    // another.
    for (const auto &n : names) {
        matrix_column_title_clicked(col, sheet);
        ASSERT_NE(open_edit_dialog, nullptr);
        GtkWidget *dlg = open_edit_dialog;
        gtk_entry_set_text(GTK_ENTRY(entry_of(dlg)), n.text);
        press_button(dlg, (gpointer) "gtk-ok");
        drain_events();
        EXPECT_EQ(open_edit_dialog == nullptr, n.accepted) << n.text;
        if (open_edit_dialog != nullptr) {
            gtk_widget_destroy(open_edit_dialog);
            drain_events();
        }
    }
    // GTK reads a single underscore in a column title as a mnemonic marker, so the title doubles
    // it, while the saved name keeps just one.
    EXPECT_STREQ(gtk_tree_view_column_get_title(col), "a__b");
    EXPECT_TRUE(gtk_widget_get_sensitive(sheet->save_widget));
    get_data_from_sheet(nullptr, sheet);
    const char **names_now = sikvo_matrix_get_colnames(get_matrix_by_name("c"));
    ASSERT_NE(names_now, nullptr);
    EXPECT_STREQ(names_now[0], "a_b");
    gtk_widget_destroy(sheet->window);
}

// The cases lie on both sides of the size limit: 200 x 180 is 36000 elements and still opens in
// the editor, while 200 x 181, or 36200, opens as text. A single row of 40000 shows that the
// element count matters, not just the number of rows.
TEST(MatrixSheet, LargeMatricesOpenAsText)
{
    struct {
        const char *def;
        bool editor;
        const char *lead;
    } cases[] = {
        {"matrix big = zeros(200, 180)", true, nullptr},
        {"matrix big = zeros(200, 181)", false, "big is 200 x 181; showing north-west 50 x 50 submatrix"},
        {"matrix big = ones(1, 40000)", false, "big is 1 x 40000; showing the first 50 elements"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(run_tuvik_line(c.def, 0), 0);
        // A text viewer is recognised as a toplevel window missing from this snapshot. An editor
        // is destroyed before the second snapshot, so it does not appear there.
        GList *before = gtk_window_list_toplevels();
        edit_or_view_matrix("big", nullptr);
        Spreadsheet *sheet = sheet_of_matrix("big");
        EXPECT_EQ(sheet != nullptr, c.editor) << c.def;
        if (sheet != nullptr) {
            gtk_widget_destroy(sheet->window);
        }
        GList *after = gtk_window_list_toplevels();
        // Starts out true when no text view is expected, so the editor case passes without a
        // match.
        bool found = c.lead == nullptr;
        for (GList *l = after; l != nullptr; l = l->next) {
            if (g_list_find(before, l->data) != nullptr) {
                continue;
            }
            windata_t *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
            if (c.lead != nullptr && vwin != nullptr && vwin->text != nullptr) {
                // Searching backwards from position 0 can match only at the start, which makes
                // this a prefix test.
                found = view_text(vwin->text).rfind(c.lead, 0) == 0;
                gtk_widget_destroy(GTK_WIDGET(l->data));
            }
        }
        EXPECT_TRUE(found) << c.def;
        g_list_free(before);
        g_list_free(after);
        run_tuvik_line("delete big", 0);
    }
}

// Accepted fills must be recorded as a command that builds the matrix and must open a 3 x 4
// editor. A fill that is not a number, or an empty name, must keep the dialog open.
TEST(NewMatrixDialog, NumericMatricesAreRecordedAndOpenInTheEditor)
{
    struct {
        const char *name;
        const char *fill;
        bool accepted;
        const char *line;
    } cases[] = {
        {"M", "1.5", true, "matrix M = zeros(3,4) + 1.5"},
        {"N", "na", true, "matrix N = ones(3,4) * 0/0"},
        {"P", "abc", false, nullptr},
        {"", "1", false, nullptr},
    };
    for (const auto &c : cases) {
        dialog_run run;
        run.input = [&c](GtkWidget *dlg) {
            gtk_entry_set_text(GTK_ENTRY(entry_of(dlg, 0)), c.name);
            set_toggle_label(dlg, "Build numerically", true);
            GtkGrid *grid = GTK_GRID(find_widget(dlg, GTK_TYPE_GRID));
            // The grid is addressed by column and then row, so (1, 0) is the spin button for the
            // rows and (1, 1) the one for the columns.
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(gtk_grid_get_child_at(grid, 1, 0)), 3);
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(gtk_grid_get_child_at(grid, 1, 1)), 4);
            gtk_entry_set_text(GTK_ENTRY(entry_of(dlg, 2)), c.fill);
        };
        queue_input(run);
        gui_new_matrix(nullptr);
        drain_events();
        EXPECT_TRUE(run.shown);
        EXPECT_EQ(run.stayed_open, !c.accepted) << c.fill;
        if (!c.accepted) {
            continue;
        }
        EXPECT_EQ(last_logged_line(), c.line);
        Spreadsheet *sheet = sheet_of_matrix(c.name);
        ASSERT_NE(sheet, nullptr) << c.name;
        EXPECT_EQ(sheet->mode, SHEET_NEW_MATRIX);
        EXPECT_EQ(sheet->n_rows, 3);
        EXPECT_EQ(sheet->n_cols, 4);
        gtk_widget_destroy(sheet->window);
    }
}

// The same dialog is run twice, first with the formula left blank and then with one that yields a
// 2 x 2 matrix holding 3 on its diagonal, whose last element is val[3].
TEST(NewMatrixDialog, FormulaMatricesAreMadeAndAnEmptyFormulaRefused)
{
    dialog_run empty;
    empty.input = [](GtkWidget *dlg) {
        gtk_entry_set_text(GTK_ENTRY(entry_of(dlg, 0)), "F");
        set_toggle_label(dlg, "Build from formula", true);
    };
    queue_input(empty);
    gui_new_matrix(nullptr);
    EXPECT_TRUE(empty.stayed_open);
    EXPECT_STREQ(dialogs_last_message(), "The matrix formula is empty");

    dialog_run run;
    run.input = [](GtkWidget *dlg) {
        gtk_entry_set_text(GTK_ENTRY(entry_of(dlg, 0)), "F");
        set_toggle_label(dlg, "Build from formula", true);
        gtk_entry_set_text(GTK_ENTRY(entry_of(dlg, 1)), "I(2) * 3");
    };
    queue_input(run);
    gui_new_matrix(nullptr);
    EXPECT_FALSE(run.stayed_open);
    EXPECT_EQ(last_logged_line(), "matrix F = I(2) * 3");
    sikvo_matrix *f = get_matrix_by_name("F");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->val[3], 3);
    EXPECT_EQ(sheet_of_matrix("F"), nullptr);   // a formula's matrix is not opened
}

namespace {

// The series selection of the new-matrix dialog, answered from inside its
// own loop: the chosen rows moved right, then OK (and Cancel when OK did
// not close it).
struct series_steps {
    std::vector<std::string> chosen;
    // Set by the test once the dialog call has returned, so the callback can tell whether it ran
    // while that call was still waiting.
    bool caller_returned = false;
    bool ran = false, modal = false, stayed_open = false;
    std::vector<std::string> offered;
    int waited = 0;
};

// An idle callback that returns TRUE to be called again until the selection appears. It gives up
// on the 200th empty try, leaving ran false so that the test fails instead of hanging.
gboolean choose_series(gpointer p)
{
    auto *st = (series_steps *) p;
    selector *sr = get_open_selector();
    if (sr == nullptr || sr->ci != MATRIX_FROM_SERIES) {
        return ++st->waited < 200 ? TRUE : FALSE;
    }
    st->ran = !st->caller_returned;
    st->modal = gtk_window_get_modal(GTK_WINDOW(sr->dialog));
    // Everything needed from the selector is read before OK is pressed, since an accepted
    // selection closes it.
    st->offered = rows_of(sr->left_list);
    select_named(sr->left_list, st->chosen);
    add_to_rvars1_callback(nullptr, sr);
    press_button(sr->dialog, (gpointer) "gtk-ok");
    // Only the addresses are compared, because sr may no longer be valid once the dialog has
    // closed.
    st->stayed_open = get_open_selector() == sr;
    if (st->stayed_open) {
        gtk_widget_destroy(sr->dialog);
    }
    return FALSE;
}

} // namespace

// The sample 2 to 5 of six observations gives four rows, so x1 supplies 2, 3, 4, 5 and x2 their
// squares. The case with nothing chosen must be refused and create no matrix.
TEST(NewMatrixDialog, SeriesMatricesAreChosenInABlockingSelection)
{
    ASSERT_EQ(run_tuvik_line("nulldata 6", 0), 0);
    ASSERT_EQ(run_tuvik_line("series x1 = obs", 0), 0);
    ASSERT_EQ(run_tuvik_line("series x2 = obs^2", 0), 0);
    ASSERT_EQ(run_tuvik_line("smpl 2 5", 0), 0);
    struct {
        const char *name;
        std::vector<std::string> chosen;
        std::vector<double> values;     // by column, over the sample
        const char *line;               // recorded, or the refusal
    } cases[] = {
        {"S", {"x1", "x2"}, {2, 3, 4, 5, 4, 9, 16, 25}, "matrix S = {x1,x2}"},
        {"C", {"const", "x2"}, {1, 1, 1, 1, 4, 9, 16, 25}, "matrix C = {const,x2}"},
        {"E", {}, {}, "No variables are selected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialog_run run;
        run.input = [&c](GtkWidget *dlg) {
            gtk_entry_set_text(GTK_ENTRY(entry_of(dlg, 0)), c.name);
            set_toggle_label(dlg, "Build from series", true);
        };
        queue_input(run);
        series_steps steps;
        steps.chosen = c.chosen;
        // Has to be scheduled before the dialog call, which does not return until the selection
        // has been answered. The callback writes into steps, a local that outlives that call.
        g_idle_add(choose_series, &steps);
        gui_new_matrix(nullptr);
        // Were the call not to wait, the callback would first run while events are drained below,
        // find this already true and leave ran false.
        steps.caller_returned = true;
        drain_events();
        EXPECT_TRUE(steps.ran) << "the caller waits for the selection";
        EXPECT_TRUE(steps.modal);
        EXPECT_EQ(steps.offered, (std::vector<std::string>{"const", "x1", "x2"}));
        EXPECT_EQ(get_open_selector(), nullptr);
        sikvo_matrix *m = get_matrix_by_name(c.name);
        if (c.values.empty()) {
            EXPECT_TRUE(steps.stayed_open);
            EXPECT_EQ(m, nullptr);
            EXPECT_STREQ(dialogs_last_message(), c.line);
            continue;
        }
        EXPECT_FALSE(steps.stayed_open);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->rows, 4);
        ASSERT_EQ(m->cols, 2);
        // Expected values are listed in storage order, so index 4 is the first row of the second
        // column, 4 for x2 at observation 2.
        for (size_t i = 0; i < c.values.size(); i++) {
            EXPECT_EQ(m->val[i], c.values[i]) << i;
        }
        EXPECT_EQ(last_logged_line(), c.line);
        EXPECT_EQ(sheet_of_matrix(c.name), nullptr);   // not opened in the editor
    }
    run_tuvik_line("smpl full", 0);
}
