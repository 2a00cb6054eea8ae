// The data sheet: typed values, added series and observations, pasted
// blocks, the commit and its recorded lines, refusals and closing.
#include <cmath>
#include <string>
#include <gtest/gtest.h>

#include "cmdunit_test_util.h"
#include "console_test_util.h"
#include "dialog_steps_util.h"
#include "dialogs.h"
#include "ssheet_priv.h"
#include <gdk/gdkkeysyms.h>

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

Spreadsheet *open_sheet(int mode)
{
    show_worksheet(mode);
    GtkWidget *w = open_data_sheet_window();
    return w != nullptr ? (Spreadsheet *) g_object_get_data(G_OBJECT(w), "sheet") : nullptr;
}

void close_sheet(Spreadsheet *sheet)
{
    sheet->flags &= ~SHEET_MODIFIED;
    gtk_widget_destroy(sheet->window);
    drain_events();
}

// A value typed into the cell and Enter pressed, as the renderer reports it.
void type_cell(Spreadsheet *sheet, int row, int col, const char *text)
{
    sheet_set_cursor(sheet, row, col, FALSE);
    std::string path = std::to_string(row);
    g_signal_emit_by_name(sheet->value_renderer, "edited", path.c_str(), text);
}

std::string cell(Spreadsheet *sheet, int row, int col)
{
    char buf[128];
    return sheet_cell_text(sheet, row, col, buf, sizeof buf);
}

// The lines run and logged, as the console does.
void fresh_data(void)
{
    for (const char *line : {"nulldata 6", "series x = obs/7", "series y = obs*obs"}) {
        ASSERT_EQ(run_tuvik_line(line, 0), 0);
        add_command_to_stack(line, 0);
    }
}

// Every series value at full precision, one "name_t=value" line each.
std::string values_script(void)
{
    std::string s;
    for (int v = 1; v < dataset->v; v++) {
        s += std::string("loop t=1..$nobs\nprintf \"") + dataset->varname[v] +
             "_%d=%.17g\\n\", t, " + dataset->varname[v] + "[t]\nendloop\n";
    }
    return s;
}

std::string value_text(double x)
{
    if (std::isnan(x)) {
        return "nan";
    }
    char buf[64];
    snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

void name_in_edit_dialog(const char *name)
{
    ASSERT_NE(open_edit_dialog, nullptr);
    gtk_entry_set_text(GTK_ENTRY(entry_of(open_edit_dialog)), name);
    press_button(open_edit_dialog, (gpointer) "gtk-ok");
    drain_events();
}

} // namespace

TEST(DataSheet, CommitWritesTheDataAndItsLinesReplayToTheSame)
{
    fresh_data();
    Spreadsheet *sheet = open_sheet(SHEET_EDIT_ALL);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(dataset_lock_count(), 1);
    EXPECT_EQ(sheet->n_rows, 6);
    EXPECT_EQ(cell(sheet, 2, 1), "0.4285714286");   // 3/7 with 10 digits

    type_cell(sheet, 2, 1, "1.25");
    type_cell(sheet, 0, 2, "na");
    type_cell(sheet, 4, 2, "0.1");
    type_cell(sheet, 4, 2, "0.30000000000000004");   // the same cell twice: the last counts
    EXPECT_TRUE(gtk_widget_get_sensitive(sheet->apply_widget));
    // nothing reaches the dataset before the commit
    EXPECT_DOUBLE_EQ(dataset->Z[1][2], 3.0 / 7);

    sheet->insert_mode = 0;
    real_add_new_obs(sheet, nullptr, 2);
    type_cell(sheet, 6, 1, "-3");
    sheet_set_cursor(sheet, 3, 1, FALSE);
    sheet_insert_obs(nullptr, sheet);       // before row 3: rows 3.. move down
    EXPECT_EQ(sheet->n_rows, 9);
    EXPECT_EQ(cell(sheet, 5, 2), "0.30000000000000004");   // the edit moved with its row
    type_cell(sheet, 3, 2, "42");

    sheet_add_variable(nullptr, sheet);
    name_in_edit_dialog("z_w");
    EXPECT_EQ(std::string(gtk_tree_view_column_get_title(
                  gtk_tree_view_get_column(GTK_TREE_VIEW(sheet->view), 3))),
              "z__w");
    type_cell(sheet, 1, 3, "1e-300");
    type_cell(sheet, 8, 3, "7");

    int v0 = dataset->v;
    get_data_from_sheet(nullptr, sheet);
    EXPECT_FALSE(sheet->flags & SHEET_MODIFIED);
    EXPECT_STREQ(dialogs_last_message(), "Warning: there were missing observations");
    ASSERT_EQ(dataset->n, 9);
    ASSERT_EQ(dataset->v, v0 + 1);
    int z = series_index(dataset, "z_w");
    struct {
        int v, t;
        double want;
    } cases[] = {
        {1, 2, 1.25},          {1, 3, NAN},  {1, 4, 4.0 / 7}, {1, 7, -3},
        {2, 0, NAN},           {2, 3, 42},   {2, 5, 0.30000000000000004},
        {2, 6, 36},            {z, 1, 1e-300}, {z, 8, 7},     {z, 0, NAN},
    };
    for (const auto &c : cases) {
        double got = dataset->Z[c.v][c.t];
        EXPECT_EQ(value_text(got), value_text(c.want)) << dataset->varname[c.v] << " " << c.t;
    }
    EXPECT_EQ(cell(sheet, 2, 1), "1.25");   // the grid shows the dataset now

    std::string out = replay_log(values_script());
    for (int v = 1; v < dataset->v; v++) {
        for (int t = 0; t < dataset->n; t++) {
            std::string key = std::string(dataset->varname[v]) + "_" + std::to_string(t + 1);
            EXPECT_EQ(printed_value(out, key), value_text(dataset->Z[v][t])) << key << "\n"
                                                                             << logged();
        }
    }
    close_sheet(sheet);
    EXPECT_EQ(dataset_lock_count(), 0);
}

TEST(DataSheet, TextsThatAreNotNumbersAreRefusedAndTheOldValueKept)
{
    fresh_data();
    Spreadsheet *sheet = open_sheet(SHEET_EDIT_ALL);
    ASSERT_NE(sheet, nullptr);
    const char *refused[] = {"abc", "1.2.3", "", "1e999", "=1+1", "3,5", "12x"};
    for (const char *text : refused) {
        std::string before = cell(sheet, 1, 1);
        int n = dialogs_n_messages();
        type_cell(sheet, 1, 1, text);
        EXPECT_EQ(dialogs_n_messages(), n + 1) << text;
        EXPECT_EQ(dialogs_last_type(), GTK_MESSAGE_ERROR) << text;
        EXPECT_EQ(cell(sheet, 1, 1), before) << text;
        EXPECT_FALSE(sheet->flags & SHEET_MODIFIED) << text;
    }
    // the same text the cell shows records nothing
    type_cell(sheet, 1, 1, cell(sheet, 1, 1).c_str());
    EXPECT_TRUE(sheet->edit_list.empty());
    EXPECT_FALSE(gtk_widget_get_sensitive(sheet->apply_widget));
    close_sheet(sheet);
}

TEST(DataSheet, PastedBlocksAreCheckedAndAskBeforeAddingObservations)
{
    fresh_data();
    Spreadsheet *sheet = open_sheet(SHEET_EDIT_ALL);
    ASSERT_NE(sheet, nullptr);
    sheet_set_cursor(sheet, 4, 1, FALSE);
    const char *block = "1.5\t2.5\n3.5\tNA\n4.5\t5.5\n";   // one row more than is left

    dialog_test_queue_response(GTK_RESPONSE_NO);
    sheet_paste_text(sheet, block);
    EXPECT_EQ(sheet->n_rows, 6);
    EXPECT_TRUE(sheet->edit_list.empty());

    int n = dialogs_n_messages();
    sheet_paste_text(sheet, "1\t2\nbad\t3\n");
    EXPECT_EQ(dialogs_n_messages(), n + 1);
    EXPECT_TRUE(sheet->edit_list.empty());
    sheet_paste_text(sheet, "1\t2\t3\n");   // wider than the sheet
    EXPECT_EQ(dialogs_n_messages(), n + 2);
    EXPECT_TRUE(sheet->edit_list.empty());

    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
    sheet_paste_text(sheet, block);
    EXPECT_EQ(sheet->n_rows, 7);
    get_data_from_sheet(nullptr, sheet);
    ASSERT_EQ(dataset->n, 7);
    EXPECT_DOUBLE_EQ(dataset->Z[1][4], 1.5);
    EXPECT_TRUE(std::isnan(dataset->Z[2][5]));
    EXPECT_DOUBLE_EQ(dataset->Z[2][6], 5.5);
    EXPECT_DOUBLE_EQ(dataset->Z[1][3], 4.0 / 7);   // above the cursor: untouched
    close_sheet(sheet);
}

TEST(DataSheet, ClosingWithEditsAsks)
{
    struct {
        int response;
        bool stays_open;
        double value;   // x at observation 1 afterwards
    } cases[] = {
        {GTK_RESPONSE_CANCEL, true, 2.0 / 7},
        {GTK_RESPONSE_NO, false, 2.0 / 7},
        {GTK_RESPONSE_ACCEPT, false, 9},
    };
    for (const auto &c : cases) {
        fresh_data();
        Spreadsheet *sheet = open_sheet(SHEET_EDIT_ALL);
        ASSERT_NE(sheet, nullptr);
        type_cell(sheet, 1, 1, "9");
        bool destroyed = false;
        g_signal_connect(G_OBJECT(sheet->window), "destroy", G_CALLBACK(mark_destroyed),
                         &destroyed);
        dialog_test_queue_response(c.response);
        int n = dialogs_n_messages();
        gtk_window_close(GTK_WINDOW(sheet->window));
        drain_events();
        EXPECT_EQ(dialog_test_n_queued(), 0);
        EXPECT_EQ(!destroyed, c.stays_open) << c.response;
        EXPECT_DOUBLE_EQ(dataset->Z[1][1], c.value) << c.response;
        (void) n;
        if (!destroyed) {
            EXPECT_EQ(cell(sheet, 1, 1), "9");   // the edit is still there
            close_sheet(sheet);
        }
        EXPECT_EQ(dataset_lock_count(), 0);
    }
}

TEST(DataSheet, ArrowKeysMoveWithinTheValueCells)
{
    fresh_data();
    Spreadsheet *sheet = open_sheet(SHEET_EDIT_ALL);
    ASSERT_NE(sheet, nullptr);
    struct {
        int row, col;
        guint key;
        int want_row, want_col;
        GdkModifierType state = (GdkModifierType) 0;
    } cases[] = {
        {0, 1, GDK_KEY_Left, 0, 1},    // never into the row labels
        {0, 1, GDK_KEY_Up, 0, 1},
        {0, 1, GDK_KEY_Right, 0, 2},
        {0, 2, GDK_KEY_Right, 0, 2},   // the last column
        {2, 2, GDK_KEY_Down, 3, 2},
        {5, 1, GDK_KEY_Down, 5, 1},    // the last row
        {3, 2, GDK_KEY_Up, 2, 2},
        {1, 2, GDK_KEY_End, 5, 2, GDK_CONTROL_MASK},
        {4, 1, GDK_KEY_Home, 0, 1, GDK_CONTROL_MASK},
    };
    for (const auto &c : cases) {
        sheet_finish_edit(sheet);
        sheet_set_cursor(sheet, c.row, c.col, FALSE);
        send_key(sheet->view, c.key, c.state);
        int row = -1, col = -1;
        ASSERT_TRUE(sheet_get_cursor(sheet, &row, &col));
        EXPECT_EQ(row, c.want_row) << c.row << "," << c.col << " key " << c.key;
        EXPECT_EQ(col, c.want_col) << c.row << "," << c.col << " key " << c.key;
    }
    close_sheet(sheet);
}

TEST(DataSheet, PointingAtApplyKeepsTheTextBeingTyped)
{
    fresh_data();
    Spreadsheet *sheet = open_sheet(SHEET_EDIT_ALL);
    ASSERT_NE(sheet, nullptr);
    sheet_set_cursor(sheet, 2, 2, TRUE);
    drain_events();
    ASSERT_NE(sheet->edit_entry, nullptr);
    gtk_entry_set_text(GTK_ENTRY(sheet->edit_entry), "123.5");
    GtkWidget *button = gtk_bin_get_child(GTK_BIN(sheet->apply_widget));
    GdkEvent *ev = gdk_event_new(GDK_ENTER_NOTIFY);
    gboolean ret = FALSE;
    g_signal_emit_by_name(button, "enter-notify-event", ev, &ret);
    gdk_event_free(ev);
    EXPECT_EQ(cell(sheet, 2, 2), "123.5");
    int row = -1, col = -1;
    ASSERT_TRUE(sheet_get_cursor(sheet, &row, &col));
    EXPECT_EQ(row, 2);   // the cursor stays
    gtk_button_clicked(GTK_BUTTON(button));
    EXPECT_EQ(dataset->Z[2][2], 123.5);
    close_sheet(sheet);
}

TEST(DataSheet, ANewDatasetLeftEmptyIsReportedOnClosing)
{
    ASSERT_EQ(run_tuvik_line("nulldata 4", 0), 0);
    ASSERT_EQ(run_tuvik_line("series v1 = NA", 0), 0);
    Spreadsheet *sheet = open_sheet(SHEET_NEW_DATASET);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(cell(sheet, 0, 1), "");
    gtk_window_close(GTK_WINDOW(sheet->window));
    drain_events();
    EXPECT_EQ(open_data_sheet_window(), nullptr);
    EXPECT_STREQ(dialogs_last_message(), "Warning: series v1 is empty");
}

namespace {

// The grid column whose title names the series, -1 when none.
int column_titled(Spreadsheet *sheet, const char *name)
{
    GtkTreeView *view = GTK_TREE_VIEW(sheet->view);
    for (int c = 1; GtkTreeViewColumn *col = gtk_tree_view_get_column(view, c); c++) {
        if (sheet_name_from_title(gtk_tree_view_column_get_title(col)) == name) {
            return c;
        }
    }
    return -1;
}

// The row whose cell in column c shows the text, -1 when none.
int row_showing(Spreadsheet *sheet, int c, const char *text)
{
    for (int r = 0; r < sheet->n_rows; r++) {
        if (cell(sheet, r, c) == text) {
            return r;
        }
    }
    return -1;
}

void click_apply(Spreadsheet *sheet)
{
    gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(sheet->apply_widget))));
    drain_events();
}

int observations_holding(double x)
{
    int count = 0;
    for (int v = 1; v < dataset->v; v++) {
        for (int t = 0; t < dataset->n; t++) {
            count += dataset->Z[v][t] == x;
        }
    }
    return count;
}

} // namespace

// Commands typed in the console while the sheet is open: the sheet follows
// the dataset, and a value typed into the row and column of one case lands
// on that case, or the commit is refused when the data moved under edits.
TEST(DataSheet, ConsoleChangesUnderAnOpenSheetNeverMisplaceAValue)
{
    struct {
        const char *command;
        bool typed_before;   // the value typed before the command runs
        const char *column;  // the series the value goes to afterwards
        int rows;            // the sheet's rows after the command
        bool refused;
    } cases[] = {
        {"dataset sortby x", false, "y", 5, false},
        {"dataset renumber y 1", false, "y", 5, false},
        {"rename y yy", false, "yy", 5, false},
        {"dataset addobs 2", false, "y", 7, false},
        {"smpl 2 5", false, "y", 4, false},
        {"series y = y + 100", false, "y", 5, false},
        {"dataset sortby x", true, "y", 5, true},
        {"dataset renumber y 1", true, "y", 5, true},
        {"dataset addobs 1", true, "y", 5, true},
        // series added at the end renumber nothing: the edits still apply
        {"series w = 2 * y", true, "y", 5, false},
        {"series w = 2 * y", false, "w", 5, false},
        {"ols y 0 x", true, "y", 5, false},
    };
    with_console([&] {
        for (const auto &c : cases) {
            for (const char *line : {"nulldata 5", "series id = obs", "series x = 10 - obs",
                                     "series y = obs * obs"}) {
                ASSERT_EQ(run_tuvik_line(line, 0), 0);
            }
            Spreadsheet *sheet = open_sheet(SHEET_EDIT_ALL);
            ASSERT_NE(sheet, nullptr);
            // the case with id 2: its row and its y column as the user sees them
            if (c.typed_before) {
                type_cell(sheet, row_showing(sheet, column_titled(sheet, "id"), "2"),
                          column_titled(sheet, "y"), "99");
            }
            int n = dialogs_n_messages();
            enter(c.command);
            ASSERT_EQ(open_data_sheet_window(), sheet->window) << c.command;
            EXPECT_EQ(sheet->n_rows, c.rows) << c.command;
            int col = column_titled(sheet, c.column);
            ASSERT_GT(col, 0) << c.command;
            if (!c.typed_before) {
                int row = row_showing(sheet, column_titled(sheet, "id"), "2");
                ASSERT_GE(row, 0) << c.command;
                type_cell(sheet, row, col, "99");
            }
            click_apply(sheet);
            int id = series_index(dataset, "id");
            int v = series_index(dataset, c.column);
            if (c.refused) {
                EXPECT_EQ(dialogs_n_messages(), n + 1) << c.command;
                EXPECT_NE(std::string(dialogs_last_message()).find("The dataset has changed"),
                          std::string::npos)
                    << c.command;
                EXPECT_EQ(observations_holding(99), 0) << c.command;
            } else {
                EXPECT_EQ(observations_holding(99), 1) << c.command;
                for (int t = 0; t < dataset->n; t++) {
                    if (dataset->Z[id][t] == 2) {
                        EXPECT_EQ(dataset->Z[v][t], 99) << c.command;
                    }
                }
            }
            close_sheet(sheet);
            EXPECT_EQ(dataset_lock_count(), 0);
            ASSERT_EQ(run_tuvik_line("smpl --full", 0), 0);
        }
    });
}

namespace {

// The pixel width of a text in the grid's font, or in its family.
int text_width(GtkWidget *view, const char *text, const char *family)
{
    PangoLayout *layout = gtk_widget_create_pango_layout(view, text);
    if (family != nullptr) {
        PangoFontDescription *font =
            pango_font_description_copy(pango_context_get_font_description(gtk_widget_get_pango_context(view)));
        pango_font_description_set_family(font, family);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
    }
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return w;
}

// 70 series on 30 observations, one with long numbers and one with a long
// name among those far to the right.
void wide_data(void)
{
    ASSERT_EQ(run_tuvik_line("nulldata 30", 0), 0);
    for (int k = 1; k <= 70; k++) {
        std::string line = "series v" + std::to_string(k) + " = obs * " + std::to_string(k);
        ASSERT_EQ(run_tuvik_line(line.c_str(), 0), 0);
    }
    ASSERT_EQ(run_tuvik_line("series v60 = -obs / 3e9", 0), 0);
    ASSERT_EQ(run_tuvik_line("rename v65 a_long_name_for_a_wide_column", 0), 0);
}

gboolean note_drawn(GtkWidget *, cairo_t *, gpointer flag)
{
    *(bool *) flag = true;
    return FALSE;
}

// The main loop run until the grid has been drawn on the screen, and then
// until nothing is pending.
void wait_until_drawn(GtkWidget *view)
{
    bool drawn = false;
    gulong id = g_signal_connect_after(G_OBJECT(view), "draw", G_CALLBACK(note_drawn), &drawn);
    gtk_widget_queue_draw(view);
    gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!drawn && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    g_signal_handler_disconnect(G_OBJECT(view), id);
    drain_events();
}

// The cursor on the cell given, and that cell whole on the screen.
void expect_cursor_in_view(Spreadsheet *sheet, int want_row, int want_col)
{
    int row = -1, col = -1;
    ASSERT_TRUE(sheet_get_cursor(sheet, &row, &col));
    EXPECT_EQ(row, want_row);
    EXPECT_EQ(col, want_col);
    wait_until_drawn(sheet->view);
    GtkTreeView *view = GTK_TREE_VIEW(sheet->view);
    GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle cell, visible;
    gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, col), &cell);
    gtk_tree_path_free(path);
    gtk_tree_view_get_visible_rect(view, &visible);
    gtk_tree_view_convert_bin_window_to_tree_coords(view, cell.x, cell.y, &cell.x, &cell.y);
    EXPECT_GE(cell.x, visible.x) << "column " << col;
    EXPECT_LE(cell.x + cell.width, visible.x + visible.width) << "column " << col;
    EXPECT_GE(cell.y, visible.y) << "row " << row;
    EXPECT_LE(cell.y + cell.height, visible.y + visible.height) << "row " << row;
}

} // namespace

// A sheet wider than any screen: the keys reach its last series straight
// after it opens, also when the console renames or adds series before the
// first screen is drawn; once it is drawn, every series has its column, in
// the dataset's order, wide enough for its name and its numbers.
TEST(DataSheet, EveryColumnOfAWideSheetIsThereInOrderAndShowsItsTextsWhole)
{
    struct {
        const char *command;   // run in the console right after the sheet opens
        bool keys;             // Ctrl+End and Right up to the last series, before it is drawn
    } cases[] = {
        {nullptr, false},
        {nullptr, true},
        {"rename v70 w70", true},
        {"series extra = obs / 7", true},
        {"dataset sortby v2", false},
    };
    with_console([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.command != nullptr ? c.command : "no command") +
                         (c.keys ? ", keys" : ""));
            wide_data();
            Spreadsheet *sheet = open_sheet(SHEET_EDIT_ALL);
            ASSERT_NE(sheet, nullptr);
            if (c.command != nullptr) {
                enter(c.command);
            }
            int last = dataset->v - 1;
            if (c.keys) {
                send_key(sheet->view, GDK_KEY_End, GDK_CONTROL_MASK);
                for (int k = 1; k < last + 3; k++) {
                    send_key(sheet->view, GDK_KEY_Right);
                }
                expect_cursor_in_view(sheet, 29, last);
                sheet_finish_edit(sheet);
                for (int k = 1; k < last; k++) {
                    send_key(sheet->view, GDK_KEY_Left);
                }
                expect_cursor_in_view(sheet, 29, 1);
            }
            wait_until_drawn(sheet->view);
            GtkTreeView *view = GTK_TREE_VIEW(sheet->view);
            ASSERT_EQ((int) gtk_tree_view_get_n_columns(view), dataset->v);
            int xpad = 0;
            g_object_get(sheet->value_renderer, "xpad", &xpad, nullptr);
            for (int v = 1; v < dataset->v; v++) {
                GtkTreeViewColumn *c = gtk_tree_view_get_column(view, v);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(sheet_name_from_title(gtk_tree_view_column_get_title(c)),
                          dataset->varname[v]);
                int width = gtk_tree_view_column_get_fixed_width(c);
                EXPECT_LE(text_width(sheet->view, gtk_tree_view_column_get_title(c), nullptr), width)
                    << dataset->varname[v];
                for (int r = 0; r < sheet->n_rows; r++) {
                    char buf[128];
                    const char *text = sheet_display_text(sheet, r, v, buf, sizeof buf);
                    ASSERT_LE(text_width(sheet->view, text, "Monospace") + 2 * xpad, width)
                        << dataset->varname[v] << " row " << r << ": " << text;
                }
            }
            close_sheet(sheet);
        }
    });
}

// A series with value labels shows each labelled code with its label; the
// cell's entry holds the plain number, a new code typed there is applied
// as a number, and the series keeps its labels.
TEST(DataSheet, ValueLabelsShowBesideTheCodesAndTheNumbersStayEditable)
{
    const char *dir = getenv("SIKVO_TEST_FIXTURES");
    std::string line = std::string("open \"") + (dir ? dir : "tests/fixtures") + "/import/labels.sav\" --quiet";
    fresh_data();
    // the user agrees to close the data made before
    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
    ASSERT_EQ(run_tuvik_line(line.c_str(), 0), 0) << sikvo_errmsg_get();
    Spreadsheet *sheet = open_sheet(SHEET_EDIT_ALL);
    ASSERT_NE(sheet, nullptr);
    auto column_of = [sheet](const char *name) {
        int v = series_index(dataset, name);
        for (int k = 1; k <= sheet->series_list[0]; k++) {
            if (sheet->series_list[k] == v) return k;
        }
        return -1;
    };
    // what the grid's cells show, through its model
    auto shown = [sheet](int row, int col) {
        GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(sheet->view));
        GtkTreeIter it;
        EXPECT_TRUE(gtk_tree_model_iter_nth_child(model, &it, nullptr, row));
        gchar *s = nullptr;
        gtk_tree_model_get(model, &it, col, &s, -1);
        std::string out = s ? s : "";
        g_free(s);
        return out;
    };
    const int u = column_of("union"), sc = column_of("score"), op = column_of("opinion");
    ASSERT_GT(u, 0);
    struct {
        int row, col;
        const char *text;
    } cases[] = {
        {0, u, "0 (no)"}, {1, u, "1 (yes)"},
        {1, sc, "2"}, {2, sc, "3 (high)"},       // partly labelled: 2 has none
        {0, op, "-1 (no answer)"}, {2, op, "2 (très bien)"}, {4, op, ""},
        {0, column_of("id"), "1"},
    };
    for (const auto &c : cases) EXPECT_EQ(shown(c.row, c.col), c.text) << c.row << "," << c.col;

    sheet_set_cursor(sheet, 1, u, TRUE);
    drain_events();
    ASSERT_NE(sheet->edit_entry, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(sheet->edit_entry)), "1");
    gtk_entry_set_text(GTK_ENTRY(sheet->edit_entry), "0");
    g_signal_emit_by_name(sheet->edit_entry, "activate");
    drain_events();
    // Enter on an untouched labelled cell changes nothing
    sheet_set_cursor(sheet, 0, op, TRUE);
    drain_events();
    ASSERT_NE(sheet->edit_entry, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(sheet->edit_entry)), "-1");
    g_signal_emit_by_name(sheet->edit_entry, "activate");
    drain_events();
    EXPECT_EQ(sheet->edit_list.size(), 1u);
    gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(sheet->apply_widget))));
    drain_events();
    int v = series_index(dataset, "union");
    EXPECT_EQ(dataset->Z[v][1], 0);
    EXPECT_STREQ(series_value_label(dataset, v, 1), "yes");
    EXPECT_EQ(shown(1, u), "0 (no)");
    close_sheet(sheet);
}

namespace {

// A text typed key by key into the widget that has the focus.
void type_keys(GtkWidget *w, const std::string &text)
{
    for (const char *p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
        send_key(w, gdk_unicode_to_keyval(g_utf8_get_char(p)));
    }
}

// The sheet's "Add..." button clicked and "Add Observation" chosen from
// the menu it pops up.
void choose_add_observation(Spreadsheet *sheet)
{
    GtkWidget *add = find_first(sheet->window, [](GtkWidget *w) {
        gchar *tip = GTK_IS_TOOL_ITEM(w) ? gtk_widget_get_tooltip_text(w) : nullptr;
        bool match = tip != nullptr && strcmp(tip, "Add...") == 0;
        g_free(tip);
        return match;
    });
    ASSERT_NE(add, nullptr);
    gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(add))));
    drain_events();
    ASSERT_NE(sheet->popup, nullptr);
    GtkWidget *item = find_first(sheet->popup, [](GtkWidget *w) {
        return GTK_IS_MENU_ITEM(w) && strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(w)), "Add Observation") == 0;
    });
    ASSERT_NE(item, nullptr);
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(sheet->popup));
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    drain_events();
}

} // namespace

// A new observation's marker typed into the dialog lands whole up to the
// 127 bytes a marker holds; a longer one is cut before a whole character,
// and the user is told.
TEST(DataSheet, TypedMarkersAreKeptWholeOrCutAtACharacterAndSaid)
{
    std::string names = write_file("names.txt", "Hornet Sportabout Wagon Deluxe\nb\nc\n");
    for (const char *line : {"nulldata 3", "series x = obs"}) {
        ASSERT_EQ(run_tuvik_line(line, 0), 0);
    }
    ASSERT_EQ(run_tuvik_line(("markers --from-file=\"" + names + "\"").c_str(), 0), 0);
    struct {
        std::string typed;
        std::string marker;   // what the dataset holds after Apply
        bool said;
    } cases[] = {
        {"Hornet Sportabout", "Hornet Sportabout", false},
        {"2024-03-01 12:30:05", "2024-03-01 12:30:05", false},
        {std::string(125, 'a') + "é", std::string(125, 'a') + "é", false},   // ends on byte 127
        {std::string(126, 'b') + "é", std::string(126, 'b'), true},           // é straddles the limit
        {"Côte d'Ivoire " + std::string(120, 'c'), "Côte d'Ivoire " + std::string(112, 'c'), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        Spreadsheet *sheet = open_sheet(SHEET_EDIT_ALL);
        ASSERT_NE(sheet, nullptr);
        if (c.typed == cases[0].typed) {
            // the longest marker shows whole in the observations' column
            GtkTreeViewColumn *labels = gtk_tree_view_get_column(GTK_TREE_VIEW(sheet->view), 0);
            EXPECT_GE(gtk_tree_view_column_get_fixed_width(labels),
                      get_string_width("Hornet Sportabout Wagon Deluxe"));
        }
        int n = dialogs_n_messages();
        choose_add_observation(sheet);
        ASSERT_NE(open_edit_dialog, nullptr);
        GtkWidget *entry = entry_of(open_edit_dialog);
        gtk_widget_grab_focus(entry);
        type_keys(entry, c.typed);
        ASSERT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(entry))), c.typed);
        send_key(entry, GDK_KEY_Return);
        drain_events();
        if (open_edit_dialog != nullptr) {
            press_button(open_edit_dialog, (gpointer) "gtk-ok");
            drain_events();
        }
        EXPECT_EQ(open_edit_dialog, nullptr);
        EXPECT_EQ(dialogs_n_messages(), n + (c.said ? 1 : 0));
        if (c.said) {
            EXPECT_NE(std::string(dialogs_last_message()).find("cut to the 127 bytes a marker holds"),
                      std::string::npos)
                << dialogs_last_message();
        }
        type_cell(sheet, sheet->n_rows - 1, 1, "7");
        click_apply(sheet);
        ASSERT_NE(dataset->S, nullptr);
        EXPECT_EQ(std::string(dataset->S[dataset->n - 1]), c.marker);
        EXPECT_EQ(dataset->Z[1][dataset->n - 1], 7);
        close_sheet(sheet);
    }
    ASSERT_EQ(run_tuvik_line("markers --delete", 0), 0);
}
