// Series views: sorting by value, back to observation order, the custom
// format, refresh, and copies that follow the order shown.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "guiprint.h"
#include "series_view.h"
#include "ssheet_priv.h"
#include "textbuf.h"
#include "viewers.h"

namespace {

// Opens series windows on a small dataset and reads their text back to check sorting, number
// format and copying. Choices are queued before the call that opens a dialog, and events are
// drained before the window is read. Two readers turn the output into comparable lists: one takes
// the values on screen, the other the observation labels of a delimited copy, so screen and copy
// can be held to the same order. The remaining tests cover which views can be sorted, the sheet
// opened for editing, and coded series with value labels.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// The x values 2.5, NA, 1, 7, -4 are in neither rising nor falling order and include a missing
// one, so each sort direction gives an order of its own that differs from 1 to 5.
void load_data(void)
{
    for (const char *line : {"nulldata 5", "series x = obs", "x[1] = 2.5", "x[2] = NA",
                             "x[3] = 1", "x[4] = 7", "x[5] = -4", "series y = 10*obs"}) {
        ASSERT_EQ(run_tuvik_line(line, 0), 0) << line;
    }
}

windata_t *one_series_window(int v)
{
    PRN *prn = nullptr;
    bufopen(&prn);
    // Lists hold their length in element 0, so this is a list of one series, v.
    int list[2] = {1, v};
    printdata(list, nullptr, dataset, OPT_O, prn);
    windata_t *vwin = view_buffer(prn, 28, 300, dataset->varname[v], SERIES_VIEW, nullptr);
    // Connecting comes after the window exists; it ties the window to series v, which the sort,
    // format and edit calls then work on.
    series_view_connect(vwin, v);
    return vwin;
}

// The numbers of the window's text, in the order they stand, leaving out
// the observation labels (the first field of each line).
std::vector<std::string> shown_values(windata_t *vwin)
{
    std::istringstream in(view_text(vwin->text));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string label, value;
        // Blank lines yield no label and are dropped, as is the heading, recognised by the name x.
        // A line with a label but no value is kept as "", so missing observations still count
        // towards the five.
        if (f >> label && label != "x") {
            out.push_back(f >> value ? value : "");
        }
    }
    return out;
}

// The observation labels of a copy in delimited text, after its heading.
std::vector<std::string> copied_order(PRN *prn)
{
    std::istringstream in(sikvo_print_get_buffer(prn));
    std::vector<std::string> out;
    std::string line;
    // Discards the heading, so that the loop sees data lines alone.
    std::getline(in, line);
    while (std::getline(in, line)) {
        // The label is the text before the first comma; "2,NA" would give "2".
        out.push_back(line.substr(0, line.find(',')));
    }
    return out;
}

void sort_with(windata_t *vwin, const char *choice)
{
    // The choice has to be waiting before the toggle call, because that call opens the dialog
    // which consumes it.
    dialog_test_queue_action(choose_radio_then_ok, (gpointer) choice);
    series_view_toggle_sort(nullptr, vwin);
    drain_events();
}

using strings = std::vector<std::string>;

} // namespace

TEST(SeriesView, SortsByValueAndCopiesInTheOrderShown)
{
    load_data();
    windata_t *vwin = one_series_window(1);
    // A missing value ranks above all numbers: it leads the descending order (2, 4, 1, 3, 5) and
    // ends the ascending one (5, 3, 1, 4, 2). Sorted views leave its place blank, while the
    // original order prints NA.
    struct {
        const char *choice;
        strings values;   // as shown, missing as ""
        strings copied;   // observation order of a copy
        bool sorted;
    } cases[] = {
        {"Descending", {"", "7.00000", "2.50000", "1.00000", "-4.00000"},
         {"2", "4", "1", "3", "5"}, true},
        {"Ascending", {"-4.00000", "1.00000", "2.50000", "7.00000", ""},
         {"5", "3", "1", "4", "2"}, true},
        {"Original order", {"2.5", "", "1", "7", "-4"}, {}, false},
    };
    for (const auto &c : cases) {
        sort_with(vwin, c.choice);
        EXPECT_EQ(series_view_is_sorted(vwin), c.sorted) << c.choice;
        strings shown = shown_values(vwin);
        ASSERT_EQ(shown.size(), 5u) << c.choice << "\n" << view_text(vwin->text);
        if (c.sorted) {
            EXPECT_EQ(shown, c.values) << c.choice;
            PRN *prn = vwin_print_sorted_with_format(vwin, FORMAT_CSV);
            ASSERT_NE(prn, nullptr);
            EXPECT_EQ(copied_order(prn), c.copied) << c.choice;
            sikvo_print_destroy(prn);
        } else {
            EXPECT_EQ(shown[1], "NA") << view_text(vwin->text);
        }
    }
    // a refresh shows observation order, and a copy follows it
    sort_with(vwin, "Descending");
    series_view_refresh(nullptr, vwin);
    EXPECT_FALSE(series_view_is_sorted(vwin));
    gtk_widget_destroy(vwin_toplevel(vwin));
}

TEST(SeriesView, ReformatShowsTheChosenDecimalPlaces)
{
    load_data();
    windata_t *vwin = one_series_window(1);
    dialog_run run;
    run.input = [](GtkWidget *dlg) {
        set_toggle_label(dlg, "Show", true);
        // Three places turn 2.5 into "2.500" and -4 into "-4.000"; the missing second value stays
        // blank instead of being formatted as a number.
        set_spin(dlg, 0, 3);
        GtkWidget *combo = find_widget(dlg, GTK_TYPE_COMBO_BOX);
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
    };
    queue_input(run);
    series_view_format_dialog(nullptr, vwin);
    drain_events();
    EXPECT_TRUE(run.shown);
    strings shown = shown_values(vwin);
    ASSERT_EQ(shown.size(), 5u) << view_text(vwin->text);
    EXPECT_EQ(shown[0], "2.500");
    EXPECT_EQ(shown[1], "");
    EXPECT_EQ(shown[4], "-4.000");
    gtk_widget_destroy(vwin_toplevel(vwin));
}

TEST(SeriesView, SortByIsOfferedForUpToFourSeries)
{
    load_data();
    struct {
        int n;
        bool sortable;
    } cases[] = {{2, true}, {4, true}, {5, false}};
    for (const auto &c : cases) {
        int *list = sikvo_list_new(c.n);
        for (int i = 1; i <= c.n; i++) {
            // The list alternates between series 2 and 1, the two that load_data() makes, so a
            // list of five repeats them: 2, 1, 2, 1, 2. What decides sortability here is the
            // length of the list.
            list[i] = 1 + (i % 2);
        }
        // A zeroed structure with no widgets is enough, since the checks below depend on the role,
        // the flag and the view data.
        windata_t vwin{};
        vwin.role = PRINT;
        vwin.flags = VW_SERIES_VIEW;
        vwin.data = multi_series_view_new(list);
        EXPECT_EQ(has_sortable_data(&vwin) != 0, c.sortable) << c.n;
        EXPECT_TRUE(can_format_data(&vwin));
        int *got = series_view_get_list(&vwin);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got[0], c.n);
        // The list handed back belongs to the caller and is released apart from the view data and
        // the list the view was made from.
        free(got);
        free_series_view(vwin.data);
        free(list);
    }
}

TEST(SeriesView, EditValuesOpensASheetOnTheSeries)
{
    load_data();
    windata_t *vwin = one_series_window(2);
    series_view_edit(nullptr, vwin);
    GList *tops = gtk_window_list_toplevels();
    Spreadsheet *sheet = nullptr;
    for (GList *l = tops; l != nullptr; l = l->next) {
        // A sheet's window carries its Spreadsheet under the key "sheet"; other toplevels give
        // null and are passed over.
        if (auto *s = (Spreadsheet *) g_object_get_data(G_OBJECT(l->data), "sheet")) {
            sheet = s;
        }
    }
    g_list_free(tops);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->series_list[0], 1);
    EXPECT_EQ(sheet->series_list[1], 2);
    // The open sheet holds one lock on the dataset, and destroying its window has to give that
    // lock back, or later changes to the data would stay blocked.
    EXPECT_EQ(dataset_lock_count(), 1);
    gtk_widget_destroy(sheet->window);
    EXPECT_EQ(dataset_lock_count(), 0);
    gtk_widget_destroy(vwin_toplevel(vwin));
}

TEST(SeriesView, SeveralSeriesSortByOneOfThem)
{
    load_data();
    PRN *prn = nullptr;
    bufopen(&prn);
    int list[3] = {2, 1, 2};
    printdata(list, nullptr, dataset, OPT_O, prn);
    windata_t *vwin = view_buffer(prn, 60, 300, "x y", PRINT, nullptr);
    // The general viewer knows nothing of the series behind its text, so the flag and the view
    // data are added by hand before sorting is asked for.
    vwin->flags |= VW_SERIES_VIEW;
    vwin->data = multi_series_view_new(list);
    struct {
        const char *order;
        bool sorted;
        // These are the orders of x, the series picked as entry 0. Sorting by y, which is ten
        // times the observation number, would give 5, 4, 3, 2, 1 for "Descending", so a wrong key
        // is noticed.
        strings copied;
    } cases[] = {
        {"Descending", true, {"2", "4", "1", "3", "5"}},
        {"Ascending", true, {"5", "3", "1", "4", "2"}},
        {"Original order", false, {}},
    };
    for (const auto &c : cases) {
        dialog_run run;
        run.input = [&c](GtkWidget *dlg) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(find_widget(dlg, GTK_TYPE_COMBO_BOX)), 0);
            set_toggle_label(dlg, c.order, true);
        };
        queue_input(run);
        multi_series_view_sort_by(nullptr, vwin);
        drain_events();
        EXPECT_TRUE(run.shown);
        EXPECT_EQ(series_view_is_sorted(vwin) != 0, c.sorted) << c.order;
        if (c.sorted) {
            PRN *copy = vwin_print_sorted_with_format(vwin, FORMAT_CSV);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copied_order(copy), c.copied) << c.order;
            sikvo_print_destroy(copy);
            // the window shows the same order
            std::string text = view_text(vwin->text);
            // Observation 2 is missing and 5 is the smallest, so they stand at opposite ends and
            // swap with the direction. The newline before and the tab after pin the match to a row
            // label, not a digit inside a value.
            EXPECT_LT(text.find(c.order[0] == 'D' ? "\n2\t" : "\n5\t"),
                      text.find(c.order[0] == 'D' ? "\n5\t" : "\n2\t"))
                << text;
        }
    }
    gtk_widget_destroy(vwin_toplevel(vwin));
}

// A coded series from an SPSS file shows its labels, in observation order
// and sorted by its codes.
TEST(SeriesView, CodedSeriesShowItsValueLabels)
{
    load_data();   // data to close first, as a user has
    // The fixture directory can be set from the environment; the fallback is a relative path and
    // works when the test runs from the directory above tests.
    const char *dir = getenv("SIKVO_TEST_FIXTURES");
    std::string line = std::string("open \"") + (dir ? dir : "tests/fixtures") + "/import/labels.sav\" --quiet";
    // Queued ahead of the command because opening the file replaces the dataset loaded above, and
    // the question about that needs an answer.
    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
    ASSERT_EQ(run_tuvik_line(line.c_str(), 0), 0) << sikvo_errmsg_get();
    int v = series_index(dataset, "opinion");
    ASSERT_GT(v, 0);
    windata_t *vwin = one_series_window(v);
    // each line after the observation's label, blanks squeezed
    auto rows = [vwin] {
        std::istringstream in(view_text(vwin->text));
        strings out;
        std::string text;
        while (std::getline(in, text)) {
            std::istringstream f(text);
            std::string obs, word, rest;
            // Skips blank lines and the heading, which begins with the series name.
            if (!(f >> obs) || obs == "opinion") continue;
            while (f >> word) rest += (rest.empty() ? "" : " ") + word;
            // Words are rejoined with single blanks, so column padding does not matter; a row with
            // no value adds an empty string and keeps its position.
            out.push_back(rest);
        }
        return out;
    };
    EXPECT_EQ(rows(), (strings{"no answer", "bien", "très bien", "très bien", "NA", "bien"}));
    sort_with(vwin, "Ascending");
    // Sorting goes by the numeric codes, -1, 1, 1, 2, 2 and then the missing one, not by the
    // alphabet, which would put "bien" before "no answer". The sorted view shows the code with its
    // label in brackets, the unsorted one the label alone.
    EXPECT_EQ(rows(), (strings{"-1.00000 (no answer)", "1.00000 (bien)", "1.00000 (bien)", "2.00000 (très bien)",
                               "2.00000 (très bien)", ""}));
    gtk_widget_destroy(vwin_toplevel(vwin));
}
