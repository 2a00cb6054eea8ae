// The series attributes dialog: what OK and Apply set and record, the
// round trip of the attributes through the native data file (from the
// dialog, and from its recorded lines replayed in sikvocli), refusals that
// keep the dialog open, formulas, long descriptions and moving through
// the series.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "notyet.h"
#include "test_mainwin_fixture.h"
#include "ssheet.h"
#include "varinfo.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Each command is run and also put on the emptied command stack, so the log alone can rebuild the
// dataset when it is replayed. A failed ASSERT here leaves only this function, not the test that
// called it.
void setup(const std::vector<const char *> &lines)
{
    test_main_window();
    dialogs_set_test_mode(1);
    not_available_yet_set_quiet(1);
    dialog_test_clear_queue();
    free_command_stack();
    for (const char *l : lines) {
        ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l << ": " << sikvo_errmsg_get();
        add_command_to_stack(l, 0);
    }
    mark_dataset_as_modified();
    populate_varlist();
}

// The IDs follow the order of creation: x 1, k 2, c 3, y 4. Over the 8 quarters x runs from 1 to
// 8, k is 0 four times and then 1, c is 1 1 2 2 2 3 3 3, and y runs from 2 to 16.
const std::vector<const char *> quarterly = {
    "nulldata 8", "setobs 4 2000:1 --time-series", "series x = obs", "series k = obs > 4",
    "series c = 1 + (obs > 2) + (obs > 5)", "series y = x*2",
};

// k counts from 0, and the counter moves only on combo boxes because && stops at other widgets.
// The tests use 0 for the choice between description and formula and 1 for the compaction method.
GtkWidget *combo_of(GtkWidget *dlg, int k)
{
    int seen = 0;
    return find_first(dlg, [&seen, k](GtkWidget *w) { return GTK_IS_COMBO_BOX(w) && seen++ == k; });
}

// The dialog on series name, the input given, then OK.
dialog_run attributes(const char *name, dialog_input input)
{
    dialog_run run;
    run.input = std::move(input);
    // The input must be queued before the dialog opens, since the dialog blocks until it is
    // closed. The queue holds the address of run, which therefore has to outlive the call below.
    queue_input(run);
    varinfo_dialog(series_index(dataset, name));
    drain_events();
    return run;
}

// The strings are copies, so the values stay valid after the dataset they were read from is
// destroyed.
struct attrs {
    std::string label, display;
    int compact, discrete, coded;
};

// A null label or display name becomes "", so an attribute that is not set compares equal to an
// empty one.
attrs attrs_of(const dataset_record *d, const char *name)
{
    int v = series_index(d, name);
    const char *l = series_get_label(d, v), *g = series_get_display_name(d, v);
    return {l ? l : "", g ? g : "", series_get_compact_method(d, v), series_is_discrete(d, v),
            series_is_coded(d, v)};
}

// Reads into a dataset of its own, so the global one that the dialog changed cannot stand in for
// what the file holds. EXPECT is used because ASSERT needs a function that returns void.
attrs read_back(const std::string &path, const char *name)
{
    dataset_record *d = datainfo_new();
    EXPECT_EQ(sikvo_read_sdx(path.c_str(), d, 0, nullptr), 0) << path;
    attrs a = attrs_of(d, name);
    destroy_dataset(d);
    return a;
}

void expect_same(const attrs &a, const attrs &b)
{
    EXPECT_EQ(a.label, b.label);
    EXPECT_EQ(a.display, b.display);
    EXPECT_EQ(a.compact, b.compact);
    EXPECT_EQ(a.discrete, b.discrete);
    EXPECT_EQ(a.coded, b.coded);
}

} // namespace

TEST(AttributesDialog, RoundTripThroughTheNativeFile)
{
    // Each case has the edits, the attributes they should leave and the lines they should log.
    // Entry 0 is the name, 1 the description and 2 the display name. Quotes and backslashes in a
    // description are escaped in the log, so C:\tax is recorded as C:\\tax.
    struct {
        const char *series;
        dialog_input input;
        attrs want;
        std::vector<std::string> lines;
    } cases[] = {
        {"x",
         [](GtkWidget *d) {
             gtk_entry_set_text(GTK_ENTRY(entry_of(d, 1)), "Sales, \"net\" of C:\\tax");
             gtk_entry_set_text(GTK_ENTRY(entry_of(d, 2)), "net sales");
             gtk_combo_box_set_active(GTK_COMBO_BOX(combo_of(d, 1)), COMPACT_SUM);
         },
         {"Sales, \"net\" of C:\\tax", "net sales", COMPACT_SUM, 0, 0},
         {"setinfo x --description=\"Sales, \\\"net\\\" of C:\\\\tax\"",
          "setinfo x --graph-name=\"net sales\""}},
        {"c",
         [](GtkWidget *d) {
             // The label is matched by its prefix, so the text given here may be shorter than the
             // one on the button.
             set_toggle_label(d, "Treat this variable as discrete", true);
             set_toggle_label(d, "Numeric values represent an encoding", true);
         },
         {"", "", COMPACT_NONE, 1, 1},
         {"setinfo c --discrete", "setinfo c --coded"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.series);
        setup(quarterly);
        dialog_run run = attributes(c.series, c.input);
        // Needed because stayed_open starts as false: a dialog that never opened would otherwise
        // look like one that closed on OK.
        ASSERT_TRUE(run.shown);
        EXPECT_FALSE(run.stayed_open);
        std::string log = logged();
        for (const std::string &l : c.lines) {
            // The line end is part of the search, so a logged line that goes on after the expected
            // text does not match.
            EXPECT_NE(log.find(l + "\n"), std::string::npos) << l << "\n" << log;
        }
        attrs now = attrs_of(dataset, c.series);
        expect_same(now, c.want);
        std::string gui_file = std::string(sikvo_dotdir()) + "/attrs-gui.sdx";
        ASSERT_EQ(sikvo_write_sdx(gui_file.c_str(), nullptr, dataset, 0, 0), 0);
        expect_same(read_back(gui_file, c.series), c.want);
        // the recorded lines give the same attributes in the console
        std::string cli_file = std::string(sikvo_dotdir()) + "/attrs-cli.sdx";
        // A file left by an earlier run is removed, so a replay that stores nothing cannot pass on
        // old data.
        g_remove(cli_file.c_str());
        // The log starts with the commands from setup, so sikvocli builds the same series first,
        // then applies the setinfo lines and stores the result.
        std::string out = replay_log("store \"" + cli_file + "\"\n");
        attrs cli = read_back(cli_file, c.series);
        // The compaction method is left out of this comparison, as none of the expected log lines
        // records it.
        EXPECT_EQ(cli.label, c.want.label) << out;
        EXPECT_EQ(cli.display, c.want.display);
        EXPECT_EQ(cli.discrete, c.want.discrete);
        EXPECT_EQ(cli.coded, c.want.coded);
        g_remove(gui_file.c_str());
        g_remove(cli_file.c_str());
    }
}

TEST(AttributesDialog, RefusedInputKeepsTheDialogOpenAndTheSeriesAsTheyWere)
{
    // In the first case the display name "shown" is valid by itself, but it comes with a name
    // already taken by y. The check for an empty display name below shows that nothing is applied
    // once the name is refused.
    struct {
        const char *what;
        dialog_input input;
        const char *message;  // part of the message shown
    } cases[] = {
        {"a name in use",
         [](GtkWidget *d) {
             gtk_entry_set_text(GTK_ENTRY(entry_of(d, 0)), "y");
             gtk_entry_set_text(GTK_ENTRY(entry_of(d, 2)), "shown");
         },
         "already exists"},
        {"a name that is no identifier",
         [](GtkWidget *d) { gtk_entry_set_text(GTK_ENTRY(entry_of(d, 0)), "1x"); },
         "First char"},
        {"a display name with a double quote",
         [](GtkWidget *d) { gtk_entry_set_text(GTK_ENTRY(entry_of(d, 2)), "a\"b"); },
         "cannot contain double quotes"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        setup(quarterly);
        // Taken after setup, so it holds the setup commands and a refused input must add nothing
        // to it.
        std::string before = logged();
        dialog_run run = attributes("x", c.input);
        EXPECT_TRUE(run.stayed_open);
        EXPECT_NE(std::string(dialogs_last_message()).find(c.message), std::string::npos)
            << dialogs_last_message();
        EXPECT_GT(series_index(dataset, "x"), 0);
        EXPECT_STREQ(series_get_display_name(dataset, series_index(dataset, "x")), "");
        EXPECT_EQ(logged(), before);
        // By now the helper has cancelled the dialog or destroyed it, and the dataset must be free
        // for other commands again.
        EXPECT_FALSE(dataset_locked());
    }
}

TEST(AttributesDialog, ApplyDoesNotRepeatTheStepsThatWentThrough)
{
    setup(quarterly);
    dialog_run run = attributes("x", [](GtkWidget *d) {
        GtkWidget *apply0 = find_first(d, [](GtkWidget *w) {
            return GTK_IS_TOOL_BUTTON(w) &&
                   g_strcmp0(gtk_tool_button_get_stock_id(GTK_TOOL_BUTTON(w)), "gtk-apply") == 0;
        });
        EXPECT_FALSE(gtk_widget_is_sensitive(apply0)) << "nothing changed yet";
        gtk_entry_set_text(GTK_ENTRY(entry_of(d, 0)), "sales");
        // The new name is valid and the display name is not, so Apply gets through the first step
        // and stops at the second.
        gtk_entry_set_text(GTK_ENTRY(entry_of(d, 2)), "bad\"name");
        GtkWidget *apply = find_first(d, [](GtkWidget *w) {
            return GTK_IS_TOOL_BUTTON(w) &&
                   g_strcmp0(gtk_tool_button_get_stock_id(GTK_TOOL_BUTTON(w)), "gtk-apply") == 0;
        });
        // A failed ASSERT in the lambda ends only the lambda; OK is still pressed and the checks
        // after the dialog still run.
        ASSERT_TRUE(gtk_widget_is_sensitive(apply));
        g_signal_emit_by_name(apply, "clicked");
        EXPECT_EQ(series_index(dataset, "sales"), 1) << "the rename went through";
        EXPECT_TRUE(gtk_widget_is_sensitive(apply)) << "the display name is still to apply";
        // With the quote gone, the OK that follows has only the display name left to apply.
        gtk_entry_set_text(GTK_ENTRY(entry_of(d, 2)), "good name");
    });
    EXPECT_FALSE(run.stayed_open);
    int v = series_index(dataset, "sales");
    ASSERT_GT(v, 0);
    EXPECT_STREQ(series_get_display_name(dataset, v), "good name");
    std::string log = logged();
    // One rename from Apply and none from OK; a second would mean that the finished step was run
    // again.
    EXPECT_EQ(count_of(log, "rename "), 1) << log;
    // The line names the series sales, not x, since the rename had already taken effect when the
    // display name was set.
    EXPECT_NE(log.find("setinfo sales --graph-name=\"good name\""), std::string::npos) << log;
}

TEST(AttributesDialog, FormulaRegeneratesTheSeries)
{
    setup(quarterly);
    ASSERT_EQ(run_tuvik_line("setinfo y --description=\"x*2\"", 0), 0);
    int y = series_index(dataset, "y");
    ASSERT_TRUE(series_is_generated(dataset, y)) << "y is made by a formula";
    dialog_run run = attributes("y", [](GtkWidget *d) {
        GtkWidget *sel = combo_of(d, 0);
        ASSERT_TRUE(gtk_widget_get_visible(sel));
        // Item 1 makes the entry below take a formula instead of a description.
        gtk_combo_box_set_active(GTK_COMBO_BOX(sel), 1);
        gtk_entry_set_text(GTK_ENTRY(entry_of(d, 1)), "=x*3");
    });
    EXPECT_FALSE(run.stayed_open);
    // Index 3 is the fourth observation, where x is 4: the old formula gave 8 and the new one
    // gives 12.
    EXPECT_EQ(dataset->Z[y][3], 12);
    EXPECT_EQ(last_logged_line(), "y=x*3");
    // Scripts count observations from 1, so y[4] is the value checked above as Z[y][3].
    std::string out = replay_log("printf \"y4=%g\\n\", y[4]\n");
    EXPECT_EQ(printed_value(out, "y4"), "12");
}

TEST(AttributesDialog, LongDescriptionIsEditedAsOneLine)
{
    // At 200 characters the description is shown in a text view, not in the single-line entry the
    // other tests fill in.
    std::string longtext(200, 'w');
    std::string line = "setinfo x --description=\"" + longtext + "\"";
    setup(quarterly);
    ASSERT_EQ(run_tuvik_line(line.c_str(), 0), 0);
    dialog_run run = attributes("x", [](GtkWidget *d) {
        GtkWidget *tv = find_widget(d, GTK_TYPE_TEXT_VIEW);
        ASSERT_NE(tv, nullptr);
        // The line break and the two spaces after it should come back as one space, because the
        // description is recorded on one command line.
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(tv)), "two\n  lines", -1);
    });
    EXPECT_FALSE(run.stayed_open);
    EXPECT_STREQ(series_get_label(dataset, series_index(dataset, "x")), "two lines");
    EXPECT_EQ(last_logged_line(), "setinfo x --description=\"two lines\"");
}

TEST(AttributesDialog, NextShowsTheNextSeriesOwnSettings)
{
    setup(quarterly);
    // Only x gets a method, so a setting carried over to k when moving on would show up in the
    // list below.
    series_set_compact_method(dataset, series_index(dataset, "x"), COMPACT_SUM);
    std::vector<std::string> seen;
    attributes("x", [&seen](GtkWidget *d) {
        GtkWidget *up = nullptr, *down = nullptr;
        // The callback returns false for every widget, so the search goes through the whole dialog
        // and picks up both buttons in one pass.
        find_first(d, [&](GtkWidget *w) {
            if (GTK_IS_TOOL_BUTTON(w)) {
                const char *icon = gtk_tool_button_get_stock_id(GTK_TOOL_BUTTON(w));
                up = g_strcmp0(icon, "gtk-go-up") == 0 ? w : up;
                down = g_strcmp0(icon, "gtk-go-down") == 0 ? w : down;
            }
            return false;
        });
        ASSERT_NE(down, nullptr);
        // x has ID 1 and there is no earlier series to go back to.
        EXPECT_FALSE(gtk_widget_is_sensitive(up));
        // Each round reads the series shown and then moves on: x, then k, which leaves the dialog
        // on c with up available.
        for (int i = 0; i < 2; i++) {
            gchar *m = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo_of(d, 1)));
            seen.push_back(std::string(gtk_entry_get_text(GTK_ENTRY(entry_of(d, 0)))) + ":" + m);
            g_free(m);
            g_signal_emit_by_name(down, "clicked");
        }
        EXPECT_TRUE(gtk_widget_is_sensitive(up));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"x:sum of observations", "k:not set"}));
}

TEST(AttributesDialog, NewIdNumberMovesTheSeries)
{
    setup(quarterly);
    dialog_run run = attributes("y", [](GtkWidget *d) {
        GtkWidget *spin = find_widget(d, GTK_TYPE_SPIN_BUTTON);
        ASSERT_NE(spin, nullptr);
        // y moves from ID 4 to 2, which pushes k from 2 to 3 and c from 3 to 4.
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 2);
    });
    EXPECT_FALSE(run.stayed_open);
    EXPECT_EQ(series_index(dataset, "y"), 2);
    EXPECT_EQ(series_index(dataset, "k"), 3);
    // The fourth value of y is 8, while k, which had this ID before, has 0 there.
    EXPECT_EQ(dataset->Z[2][3], 8) << "the values moved with the name";
    EXPECT_EQ(last_logged_line(), "dataset renumber y 2");
    // the recorded command does the same to the data as they were
    setup(quarterly);
    // Makes sure that the fresh dataset has the old order, or the renumber command would have
    // nothing to prove.
    ASSERT_NE(series_index(dataset, "y"), 2);
    ASSERT_EQ(run_tuvik_line("dataset renumber y 2", CONSOLE_EXEC), 0) << sikvo_errmsg_get();
    EXPECT_EQ(series_index(dataset, "y"), 2);
    EXPECT_EQ(series_index(dataset, "k"), 3);
    EXPECT_EQ(dataset->Z[2][3], 8);
}

// The value labels of a series from an SPSS file are listed in its
// attributes, and the list follows the series shown.
TEST(AttributesDialog, ValueLabelsAreListedForEachSeries)
{
    // Some data must be open first, so that opening the file brings up the question answered
    // below.
    setup({"nulldata 4"});
    // Without the variable the path is relative, so the test then has to be run from the directory
    // that holds tests/fixtures.
    const char *dir = getenv("SIKVO_TEST_FIXTURES");
    std::string line = std::string("open \"") + (dir ? dir : "tests/fixtures") + "/import/labels.sav\" --quiet";
    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);   // yes, close the data made before
    ASSERT_EQ(run_tuvik_line(line.c_str(), CONSOLE_EXEC), 0) << sikvo_errmsg_get();
    ASSERT_GT(series_index(dataset, "union"), 0);
    std::vector<std::string> seen;
    attributes("union", [&seen](GtkWidget *d) {
        GtkWidget *down = find_first(d, [](GtkWidget *w) {
            return GTK_IS_TOOL_BUTTON(w) &&
                   g_strcmp0(gtk_tool_button_get_stock_id(GTK_TOOL_BUTTON(w)), "gtk-go-down") == 0;
        });
        // The list is recognised as the first label whose text can be selected. It is looked up
        // once and read for three series, so the dialog has to update this same widget when it
        // moves on.
        GtkWidget *list = find_first(d, [](GtkWidget *w) {
            return GTK_IS_LABEL(w) && gtk_label_get_selectable(GTK_LABEL(w));
        });
        ASSERT_NE(down, nullptr);
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < 3; i++) {
            seen.push_back(std::string(gtk_entry_get_text(GTK_ENTRY(entry_of(d, 0)))) + ": " +
                           gtk_label_get_text(GTK_LABEL(list)));
            g_signal_emit_by_name(down, "clicked");
        }
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"union: 0 = no\n1 = yes", "score: 1 = low\n3 = high",
                                              "kind: none"}));
}
