// The sample dialogs and the range dummy, driven as a user would: the
// line each records, the sample it leaves, the refusals that keep the
// dialog open and the data unchanged, and the replay of the log.
#include <string>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "dialogs_tasks.h"
#include "mainwin_data_util.h"
#include "session.h"
#include "test_mainwin_fixture.h"

namespace {

// The tests open the sample dialogs either by calling their functions through run_menu_dialog or
// by activating the main window's own actions. A case builds its data, queues its input and opens
// the dialog, then checks the new sample, the logged line and any message. Where a line was
// recorded, the log is usually run again as a script and its printed sample or sums are matched
// with the GUI's. The dataset, log, message counter and response queue are shared by all the
// tests, which is why cases rebuild their data and clear unused responses.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// 40 quarters from 1990:1, x of both signs, d a dummy over obs 5..20
void quarterly_data(void)
{
    // Called at the start of a case, since the case before may have left a sub-sample; the new
    // dataset is back at the full 40 observations, with 16 ones in d.
    test_main_window();
    dialogs_set_test_mode(1);
    run_setup({"nulldata 40", "setobs 4 1990:1", "series x = sin(obs)",
               "series d = obs>=5 && obs<=20"});
}

// Opens a dialog the way a menu item would, with a GtkAction as first argument. The input is
// queued first because the dialog opens inside the call.
void run_menu_dialog(const char *action_name, dialog_run &run)
{
    GtkAction *action = gtk_action_new(action_name, action_name, nullptr, nullptr);
    queue_input(run);
    if (strcmp(action_name, "SMPLBOOL") == 0) {
        sample_restrict_dialog(action, nullptr);
    } else if (strcmp(action_name, "RangeDum") == 0) {
        range_dummy_dialog(action, nullptr);
    } else {
        // SMPL and SMPLRAND both come here; in this call the name of the action is all that tells
        // the two apart.
        sample_range_dialog(action, nullptr);
    }
    // gtk_action_new gave this function the reference, so it is released once the dialog is done.
    g_object_unref(action);
    dialog_test_clear_queue();
}

// The size of the current sample and its first and last observation, counted from 1.
struct sample_state {
    int nobs, t1, t2;
};

sample_state current_sample(void)
{
    // The dataset counts from 0, so both ends are raised by one: t1=4 and t2=23 become {20, 5,
    // 24}.
    return {dataset->t2 - dataset->t1 + 1, dataset->t1 + 1, dataset->t2 + 1};
}

// The replayed log gives the GUI's sample.
void expect_replay_matches(const std::string &extra = "")
{
    // The GUI's sample is noted before the replay, then compared with $nobs, $t1 and $t2 as the
    // script prints them, which also count from 1. The extra text goes in front of that printf and
    // so runs earlier.
    sample_state s = current_sample();
    std::string out = replay_log(extra + "printf \"N=%d\\nT1=%d\\nT2=%d\\n\", $nobs, $t1, $t2\n");
    EXPECT_EQ(printed_value(out, "N"), std::to_string(s.nobs)) << logged() << out;
    EXPECT_EQ(printed_value(out, "T1"), std::to_string(s.t1));
    EXPECT_EQ(printed_value(out, "T2"), std::to_string(s.t2));
}

void choose_dummy(GtkWidget *dlg, const char *name)
{
    set_toggle_label(dlg, "Use dummy variable:", true);
    GtkWidget *combo = find_widget(dlg, GTK_TYPE_COMBO_BOX_TEXT);
    ASSERT_NE(combo, nullptr);
    GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter it;
    // Walks the rows of the combo's model and activates the one whose text in column 0 is the
    // name. If no row matches, the combo keeps the choice it had.
    for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar *s = nullptr;
        gtk_tree_model_get(m, &it, 0, &s, -1);
        if (g_strcmp0(s, name) == 0) {
            gtk_combo_box_set_active_iter(GTK_COMBO_BOX(combo), &it);
        }
        // gtk_tree_model_get hands out a copy of the string, which has to be freed for each row.
        g_free(s);
    }
}

// One run of a dialog on the data of quarterly_data, with null input meaning that OK is pressed on
// the dialog as it opened.
struct sample_case {
    const char *what;
    const char *action;
    dialog_input input;
    // With both this and the refusal null, as for the unchanged range, the case checks just that
    // the sample and the log stay as they were.
    const char *line;      // recorded; null: nothing recorded
    // An empty string matches any text, so it asks for a message and an open dialog but leaves the
    // wording free.
    const char *refusal;   // part of the message of a refusal, or null
    // After a restriction, a dummy or a random draw the kept observations are numbered anew from
    // 1, while a plain range keeps its place in the data.
    sample_state after;
};

TEST(SampleDialogs, RecordTheLineTheyRunAndRefuseBadInput)
{
    // Builds the steps that type both ends of a range, spinner 0 for the start and spinner 1 for
    // the end. The pointers are captured by value and point to string literals, so they outlast
    // this call.
    auto range = [](const char *a, const char *b) {
        return [a, b](GtkWidget *dlg) {
            type_spin(dlg, 0, a);
            type_spin(dlg, 1, b);
        };
    };
    auto cond = [](const char *text) {
        return [text](GtkWidget *dlg) { gtk_entry_set_text(GTK_ENTRY(entry_of(dlg)), text); };
    };
    // Counts the observations with a positive sine as the series x has them; for 1 to 40 that is
    // 21, three in each of seven half waves.
    int npos = 0;
    for (int t = 1; t <= 40; t++) {
        npos += sin(t) > 0;
    }
    // The first quarter is 1990:1, so 1991:1 is observation 5 and 1995:4 is observation 24, 20 in
    // all. A range spinner counts from 0: the value 35 means observation 36, which is 1998:4. A
    // random sample must be a whole number smaller than the 40 observations at hand, so 40 itself
    // is refused. The dummy keeps its 16 ones, and "obs > 30" keeps 10.
    const sample_case cases[] = {
        {"typed range", "SMPL", range("1991:1", "1995:4"), "smpl 1991:1 1995:4", nullptr,
         {20, 5, 24}},
        {"moved range", "SMPL", [](GtkWidget *d) { set_spin(d, 1, 35); }, "smpl 1990:1 1998:4",
         nullptr, {36, 1, 36}},
        {"unchanged", "SMPL", nullptr, nullptr, nullptr, {40, 1, 40}},
        {"after the data", "SMPL", range("2001:1", "2001:4"), nullptr, "not an observation",
         {40, 1, 40}},
        {"not a date", "SMPL", range("soon", "1995:4"), nullptr, "not an observation",
         {40, 1, 40}},
        {"start after end", "SMPL", range("1995:1", "1991:1"), nullptr, "after its end",
         {40, 1, 40}},
        {"random", "SMPLRAND", [](GtkWidget *d) { set_spin(d, 0, 10); }, "smpl 10 --random",
         nullptr, {10, 1, 10}},
        {"random, typed", "SMPLRAND", [](GtkWidget *d) { type_spin(d, 0, "12"); },
         "smpl 12 --random", nullptr, {12, 1, 12}},
        {"random, not a number", "SMPLRAND", [](GtkWidget *d) { type_spin(d, 0, "7.5"); },
         nullptr, "whole number", {40, 1, 40}},
        {"random, too many", "SMPLRAND", [](GtkWidget *d) { type_spin(d, 0, "40"); }, nullptr,
         "whole number", {40, 1, 40}},
        {"condition", "SMPLBOOL", cond("x > 0"), "smpl x > 0 --restrict", nullptr,
         {npos, 1, npos}},
        {"condition, nothing left", "SMPLBOOL", cond("x > 100"), nullptr, "No observations",
         {40, 1, 40}},
        {"condition, bad", "SMPLBOOL", cond("nosuch > 1"), nullptr, "", {40, 1, 40}},
        {"empty condition", "SMPLBOOL", cond("   "), nullptr, nullptr, {40, 1, 40}},
        {"dummy", "SMPLBOOL", [](GtkWidget *d) { choose_dummy(d, "d"); }, "smpl d --dummy",
         nullptr, {16, 1, 16}},
        {"permanent", "SMPLBOOL",
         [](GtkWidget *d) {
             gtk_entry_set_text(GTK_ENTRY(entry_of(d)), "obs > 30");
             set_toggle_label(d, "Make this restriction permanent", true);
         },
         "smpl obs > 30 --restrict --permanent", nullptr, {10, 1, 10}},
    };
    for (const sample_case &c : cases) {
        SCOPED_TRACE(c.what);
        quarterly_data();
        std::string before = logged();
        int nmsg = dialogs_n_messages();
        dialog_run run;
        run.input = c.input;
        run_menu_dialog(c.action, run);
        ASSERT_TRUE(run.shown);
        sample_state s = current_sample();
        EXPECT_EQ(s.nobs, c.after.nobs);
        EXPECT_EQ(s.t1, c.after.t1);
        EXPECT_EQ(s.t2, c.after.t2);
        if (c.line != nullptr) {
            EXPECT_FALSE(run.stayed_open);
            EXPECT_EQ(last_logged_line(), c.line);
            // Random draws are left out here because no seed was set; the next test sets one and
            // replays the draw.
            if (strstr(c.line, "--random") == nullptr) {
                expect_replay_matches();
            }
        } else {
            // Nothing recorded means the whole log text is the same as before, not merely that its
            // last line is.
            EXPECT_EQ(logged(), before);
        }
        if (c.refusal != nullptr) {
            EXPECT_TRUE(run.stayed_open);
            // The count has to rise before the text is read, or a message from an earlier case
            // could satisfy the search.
            ASSERT_GT(dialogs_n_messages(), nmsg);
            EXPECT_NE(std::string(dialogs_last_message()).find(c.refusal), std::string::npos)
                << dialogs_last_message();
        }
    }
}

TEST(SampleDialogs, RandomSubsampleReplaysWithTheSeed)
{
    quarterly_data();
    // The draw is repeatable only from a known seed, so it is set by a command before the dialog
    // opens, and the replay then has to reach the same 15 observations.
    ASSERT_EQ(run_tuvik_line("set seed 271828", CONSOLE_EXEC), 0);
    dialog_run run;
    run.input = [](GtkWidget *d) { set_spin(d, 0, 15); };
    run_menu_dialog("SMPLRAND", run);
    ASSERT_EQ(current_sample().nobs, 15);
    EXPECT_EQ(last_logged_line(), "smpl 15 --random");
    // the same observations are drawn again
    std::string out = replay_log("printf \"S=%.17g\\n\", sum(x)\n");
    char buf[64];
    double sum = 0;
    for (int t = 0; t < dataset->n; t++) {
        // Series 1 is x, the first one made by quarterly_data. Its sum stands for the set of rows
        // drawn, which the sample size alone would not tell apart.
        sum += dataset->Z[1][t];
    }
    // Writes the sum with a decimal point in any locale and with 17 digits, so it can be compared
    // as text with the script's output.
    g_ascii_formatd(buf, sizeof buf, "%.17g", sum);
    EXPECT_EQ(printed_value(out, "S"), buf) << logged() << out;
    expect_replay_matches();
}

TEST(SampleDialogs, RestrictionDialogLayout)
{
    struct {
        const char *what;
        std::vector<const char *> setup;
        // Labels of buttons that must be there and of buttons that must not. The cases show the
        // rules: the dummy choice needs a 0/1 series, the panel option needs panel data, and the
        // permanent option is for full data. Once the data are sub-sampled, the choice to add to
        // the current restriction takes its place.
        std::vector<const char *> shown, hidden;
    } cases[] = {
        {"no dummies", {"nulldata 20", "series x = obs"}, {"Make this restriction permanent"},
         {"Use dummy variable:", "add to current restriction", "Preserve panel structure"}},
        {"panel",
         {"nulldata 40", "setobs 4 1:1 --stacked-time-series", "series d = obs <= 8"},
         {"Use dummy variable:", "Make this restriction permanent", "Preserve panel structure"},
         {"add to current restriction"}},
        {"sub-sampled panel",
         {"nulldata 40", "setobs 4 1:1 --stacked-time-series", "series d = obs <= 8",
          "smpl 1 3 --time"},
         {"Use dummy variable:", "add to current restriction", "replace current restriction",
          "Preserve panel structure"},
         {"Make this restriction permanent"}},
        {"restricted", {"nulldata 20", "series x = obs", "smpl x > 4 --restrict"},
         {"add to current restriction"}, {"Make this restriction permanent"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test_main_window();
        // Starts from an empty command log before the setup lines are run one by one, each of
        // which has to succeed.
        free_command_stack();
        for (const char *l : c.setup) {
            ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l;
        }
        dialog_run run;
        // The dialog is cancelled, since this test looks only at its layout.
        run.ok = false;
        run.input = [&c](GtkWidget *dlg) {
            for (const char *s : c.shown) {
                EXPECT_NE(find_button(dlg, s), nullptr) << s;
            }
            for (const char *s : c.hidden) {
                EXPECT_EQ(find_button(dlg, s), nullptr) << s;
            }
        };
        run_menu_dialog("SMPLBOOL", run);
        EXPECT_TRUE(run.shown);
        // Lifts the restriction that two of the cases set up, so that the next case does not start
        // from a sub-sample.
        run_tuvik_line("smpl --full", 0);
    }
}

// The spinner in column col, row row of the panel form's table.
GtkSpinButton *panel_spin(GtkWidget *dlg, int col, int row)
{
    // Row 0 of the table holds the units and row 1 the periods; in both, column 1 is the first and
    // column 3 the last. Without a table the result is null.
    GtkWidget *grid = find_widget(dlg, GTK_TYPE_GRID);
    return grid != nullptr ? GTK_SPIN_BUTTON(gtk_grid_get_child_at(GTK_GRID(grid), col, row))
                           : nullptr;
}

TEST(SampleDialogs, PanelFormSetsPeriodsThenUnits)
{
    test_main_window();
    dialogs_set_test_mode(1);
    // 200 observations with 10 periods each make 20 units.
    run_setup({"nulldata 200", "setobs 10 1:1 --stacked-time-series", "series y = obs"});
    dialog_run run;
    std::string label;
    run.input = [&label](GtkWidget *dlg) {
        // units 3..7 of 20, periods 2..5 of 10
        gtk_spin_button_set_value(panel_spin(dlg, 3, 0), 7);
        gtk_spin_button_set_value(panel_spin(dlg, 1, 0), 3);
        gtk_spin_button_set_value(panel_spin(dlg, 3, 1), 5);
        gtk_spin_button_set_value(panel_spin(dlg, 1, 1), 2);
        // The label is read while the dialog is open and after all four spinners were set, so it
        // has to follow the changes without OK being pressed.
        GtkWidget *l = find_first(dlg, [](GtkWidget *w) {
            return GTK_IS_LABEL(w) && g_str_has_prefix(gtk_label_get_text(GTK_LABEL(w)), "N=");
        });
        label = l != nullptr ? gtk_label_get_text(GTK_LABEL(l)) : "";
    };
    run_menu_dialog("SMPL", run);
    // Units 3 to 7 are 5 and periods 2 to 5 are 4, which makes 20 observations.
    EXPECT_EQ(label, "N=5, T=4, NT=20");
    std::string log = logged();
    // Two lines are recorded, periods first and then units, so the log is searched for the pair in
    // that order instead of looking at its last line.
    EXPECT_NE(log.find("smpl 2 5 --time\nsmpl 3 7 --unit\n"), std::string::npos) << log;
    EXPECT_EQ(current_sample().nobs, 20);
    expect_replay_matches();

    // moving the last unit below the first unit 1 puts it back up
    run_setup({"nulldata 200", "setobs 10 1:1 --stacked-time-series"});
    dialog_run back;
    back.ok = false;
    back.input = [](GtkWidget *dlg) {
        gtk_spin_button_set_value(panel_spin(dlg, 3, 0), 1);
        // With first and last unit both at 1, the 0 tried next lies below the first unit, and the
        // spinner has to return to 1.
        gtk_spin_button_set_value(panel_spin(dlg, 1, 0), 1);
        gtk_spin_button_set_value(panel_spin(dlg, 3, 0), 0);
        EXPECT_EQ(gtk_spin_button_get_value_as_int(panel_spin(dlg, 3, 0)), 1);
    };
    run_menu_dialog("SMPL", back);
}

// A dataset, the two ends and the name typed into the range-dummy dialog, and the line it should
// record.
struct dummy_case {
    const char *what;
    std::vector<const char *> setup;
    const char *start, *end, *name;
    const char *line;     // null: refused
    // The number of ones in the new series, that is, the observations in the range; not used when
    // the case is refused.
    double sum;
};

TEST(SampleDialogs, RangeDummyLines)
{
    // Equal ends give a single "==" test, others a pair of bounds. Dates are quoted, years go
    // through obsnum(), and undated data use plain numbers. The five daily dates run from Monday
    // to Friday. In the panel of 4 periods, 2:2 starts inside unit 2 and is refused, whereas 2:1
    // to 3:4 covers two whole units, 8 observations. A start outside the current sample, an empty
    // name and a name in use are refused too.
    const dummy_case cases[] = {
        {"quarterly range", {"nulldata 40", "setobs 4 1990:1"}, "1991:1", "1991:4", "rd",
         "series rd = obs>=\"1991:1\" && obs<=\"1991:4\"", 4},
        {"one quarter", {"nulldata 40", "setobs 4 1990:1"}, "1992:3", "1992:3", "q",
         "series q = obs==\"1992:3\"", 1},
        {"annual", {"nulldata 30", "setobs 1 1990"}, "1995", "1999", "a",
         "series a = obs>=obsnum(1995) && obs<=obsnum(1999)", 5},
        {"daily", {"nulldata 30", "setobs 5 2024-01-01"}, "2024-01-08", "2024-01-12", "wk",
         "series wk = obs>=\"2024-01-08\" && obs<=\"2024-01-12\"", 5},
        {"one day", {"nulldata 30", "setobs 5 2024-01-01"}, "2024-01-09", "2024-01-09", "dd",
         "series dd = obs==\"2024-01-09\"", 1},
        {"cross-section", {"nulldata 30"}, "3", "7", "cs", "series cs = obs>=3 && obs<=7", 5},
        {"inside the sample", {"nulldata 40", "setobs 4 1990:1", "smpl 1991:1 1992:4"},
         "1990:1", "1991:2", "early", nullptr, 0},
        {"no name", {"nulldata 40", "setobs 4 1990:1"}, "1991:1", "1991:4", "", nullptr, 0},
        {"taken name", {"nulldata 40", "setobs 4 1990:1", "series x = 1"}, "1991:1", "1991:4",
         "x", nullptr, 0},
        {"panel, part of a unit", {"nulldata 40", "setobs 4 1:1 --stacked-time-series"}, "2:2",
         "3:4", "pu", nullptr, 0},
        {"panel, whole units", {"nulldata 40", "setobs 4 1:1 --stacked-time-series"}, "2:1",
         "3:4", "pu", "series pu = obs>=\"2:1\" && obs<=\"3:4\"", 8},
    };
    for (const dummy_case &c : cases) {
        SCOPED_TRACE(c.what);
        run_setup(c.setup);
        int v0 = dataset->v;
        std::string before = logged();
        dialog_run run;
        run.input = [&c](GtkWidget *dlg) {
            type_spin(dlg, 0, c.start);
            type_spin(dlg, 1, c.end);
            gtk_entry_set_text(GTK_ENTRY(entry_of(dlg)), c.name);
        };
        run_menu_dialog("RangeDum", run);
        // A refusal keeps the dialog open and leaves both the number of series and the log as they
        // were.
        if (c.line == nullptr) {
            EXPECT_TRUE(run.stayed_open);
            EXPECT_EQ(dataset->v, v0);
            EXPECT_EQ(logged(), before);
            continue;
        }
        EXPECT_FALSE(run.stayed_open);
        EXPECT_EQ(last_logged_line(), c.line);
        int v = series_index(dataset, c.name);
        // The index is checked before it is used on Z, where a failed lookup would read the wrong
        // series or outside the array.
        ASSERT_GT(v, 0);
        double sum = 0;
        for (int t = 0; t < dataset->n; t++) {
            sum += dataset->Z[v][t];
        }
        EXPECT_EQ(sum, c.sum);
        std::string out = replay_log(std::string("printf \"S=%g\\n\", sum(") + c.name + ")\n");
        // %g prints a whole number without decimals, so the expected sum is cast to int first; as
        // a double, 4 would become "4.000000".
        EXPECT_EQ(printed_value(out, "S"), std::to_string((int) c.sum)) << logged() << out;
    }
}

TEST(SampleDialogs, MarkersInCountLabelAndDummy)
{
    test_main_window();
    dialogs_set_test_mode(1);
    std::string path = write_file("markers.txt", "ann\nbob\ncyd\ndee\neve\n");
    std::string load = "markers --from-file=\"" + path + "\"";
    run_setup({"nulldata 5", load.c_str()});
    // The observation markers are held in S; without them the labels and the recorded line could
    // not use the names.
    ASSERT_NE(dataset->S, nullptr);
    std::vector<std::string> labels;
    // Finds the count label by how it begins, since the rest changes with the range, and returns a
    // copy of its text or an empty string.
    auto count_label = [](GtkWidget *dlg) {
        GtkWidget *l = find_first(dlg, [](GtkWidget *w) {
            return GTK_IS_LABEL(w)
                   && g_str_has_prefix(gtk_label_get_text(GTK_LABEL(w)), "Observations");
        });
        return l != nullptr ? std::string(gtk_label_get_text(GTK_LABEL(l))) : "";
    };
    dialog_run run;
    run.input = [&](GtkWidget *dlg) {
        labels.push_back(count_label(dlg));
        // Spinner values count from 0, so 1 is the second observation, "bob". The end is moved
        // down from 4 first and the start up to it afterwards, leaving a range of one.
        set_spin(dlg, 1, 1);
        set_spin(dlg, 0, 1);
        labels.push_back(count_label(dlg));
        gtk_entry_set_text(GTK_ENTRY(entry_of(dlg)), "isbob");
    };
    run_menu_dialog("RangeDum", run);
    // Stops the test if the input steps did not run, before the two labels are read by index.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0], "Observations: 5\n(ann .. eve)");
    EXPECT_EQ(labels[1], "Observations: 1\n(bob .. bob)");
    // For data with markers the line names the observation by its marker, in quotes, and not by
    // its number.
    EXPECT_EQ(last_logged_line(), "series isbob = obs==\"bob\"");
    std::string out = replay_log("printf \"S=%g\\n\", sum(isbob)\n");
    EXPECT_EQ(printed_value(out, "S"), "1") << logged() << out;
}

TEST(SampleMenu, DropMissingAndResample)
{
    struct {
        const char *what;
        std::vector<const char *> setup;
        dialog_input input;
        const char *line;  // null: nothing recorded
        // Observations left: a lacks 1 to 3 and b lacks 9 and 10, so 4 to 8 remain, 5 in all. With
        // the option for rows that have no valid data just row 2 goes, as it is missing in both,
        // and 9 remain. In the last case the series named index is not counted as data, so no
        // choice between the two rules is offered and 7 remain.
        int nobs;
    } cases[] = {
        {"nothing missing", {"nulldata 10", "series a = obs", "series b = -obs"}, nullptr,
         nullptr, 10},
        {"some missing",
         {"nulldata 10", "series a = obs > 3 ? obs : NA", "series b = obs < 9 ? obs : NA"},
         nullptr, "smpl --no-missing", 5},
        {"a row with no valid data",
         {"nulldata 10", "series a = obs == 2 ? NA : obs", "series b = obs <= 2 ? NA : obs"},
         [](GtkWidget *d) { set_toggle_label(d, "Drop rows that have no valid data", true); },
         "smpl --no-all-missing", 9},
        {"one usable series", {"nulldata 10", "series a = obs > 3 ? obs : NA", "series index = obs"},
         [](GtkWidget *d) { EXPECT_EQ(find_radio(d, "Drop rows"), nullptr); }, "smpl --no-missing",
         7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        run_setup(c.setup);
        std::string before = logged();
        dialog_run r;
        r.input = c.input;
        queue_input(r);
        drop_missing_data(nullptr, nullptr);
        // When nothing is missing the dialog does not open, and the input queued for it must not
        // reach the next one.
        dialog_test_clear_queue();
        EXPECT_EQ(current_sample().nobs, c.nobs);
        if (c.line == nullptr) {
            EXPECT_FALSE(r.shown);
            // The user is told by a message instead, and the log stays unchanged.
            EXPECT_STREQ(dialogs_last_message(), "No missing data values");
            EXPECT_EQ(logged(), before);
            continue;
        }
        EXPECT_EQ(last_logged_line(), c.line);
        expect_replay_matches();
    }

    quarterly_data();
    // Resampling draws rows at random, so the seed is set first and has to bring the same rows in
    // the replay.
    ASSERT_EQ(run_tuvik_line("set seed 8128", CONSOLE_EXEC), 0);
    dialog_run r;
    r.input = [](GtkWidget *d) { set_spin(d, 0, 30); };
    queue_input(r);
    gui_resample_data(nullptr, nullptr);
    // The length of the dataset itself becomes 30, not merely the range of its sample.
    EXPECT_EQ(dataset->n, 30);
    EXPECT_EQ(last_logged_line(), "dataset resample 30");
    double sum = 0;
    for (int t = 0; t < dataset->n; t++) {
        // The total of x over the resampled rows is matched as text with the replay's, as a check
        // on which rows were drawn.
        sum += dataset->Z[1][t];
    }
    char buf[64];
    g_ascii_formatd(buf, sizeof buf, "%.17g", sum);
    std::string out = replay_log("printf \"S=%.17g\\n\", sum(x)\n");
    EXPECT_EQ(printed_value(out, "S"), buf) << logged() << out;
}

// The main window's menu items open these dialogs.
TEST(SampleMenu, ItemsOpenTheirDialogs)
{
    // The action's name in the main window and the title of the dialog it should open.
    struct {
        const char *action;
        const char *title;
    } cases[] = {
        {"SMPL", "sikvo: set sample"},           {"SMPLRAND", "sikvo: set sample"},
        {"SMPLBOOL", "sikvo: restrict sample"},  {"RangeDum", "sikvo: define dummy"},
        {"SetSeed", "sikvo: seed for random numbers"}, {"AddObs", "Add observations"},
        {"SampleWReplace", "sikvo: resample dataset"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        // Fresh data for each item, so that all of them start from the full sample.
        quarterly_data();
        GtkAction *a = main_action(c.action);
        ASSERT_NE(a, nullptr);
        std::string title;
        dialog_run r;
        // Each dialog is cancelled; its title is copied while its window still exists.
        r.ok = false;
        r.input = [&title](GtkWidget *d) { title = gtk_window_get_title(GTK_WINDOW(d)); };
        queue_input(r);
        // The real action is activated here, so the link from the menu to the dialog is tested and
        // not just the dialog function.
        gtk_action_activate(a);
        dialog_test_clear_queue();
        EXPECT_TRUE(r.shown);
        EXPECT_EQ(title, c.title);
    }
}

} // namespace

// Making the sub-sample permanent while the session keeps a model asks
// first: No leaves the data, the sample and the model as they were; Yes
// drops the model and then the observations outside the sample.
TEST(SampleMenu, PermanentSampleAsksBeforeModelsGo)
{
    // Of 20 observations, "x > 12" keeps 8. The cases are a model with the answer No, a model with
    // Yes, and no model at all, where no answer is queued.
    struct {
        bool model;     // a model saved in the session
        int answer;     // to the question, 0 when none is expected
        int full_n;     // observations of the dataset after
        int models;     // saved models after
    } cases[] = {
        {true, GTK_RESPONSE_NO, 20, 1},
        {true, GTK_RESPONSE_ACCEPT, 8, 0},
        {false, 0, 8, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        run_setup({"nulldata 20", "series x = obs", "series y = 2*x + (obs % 3)",
                   "smpl x > 12 --restrict"});
        if (c.model) {
            // The "m1 <-" form saves the model under a name in the session, which is what brings
            // up the question.
            ASSERT_EQ(run_tuvik_line("m1 <- ols y 0 x", CONSOLE_EXEC), 0) << sikvo_errmsg_get();
        }
        ASSERT_EQ((int) session.models.size(), c.model ? 1 : 0);
        // The session's list and the separate count of saved models must agree, both here and
        // after the callback.
        ASSERT_EQ(n_saved_models(), c.model ? 1 : 0);
        if (c.answer != 0) {
            // The answer has to be waiting before the callback runs, because the question is put
            // inside it.
            dialog_test_queue_response(c.answer);
        }
        perma_sample_callback(nullptr, nullptr);
        dialog_test_clear_queue();
        // The full length tells the outcomes apart: 20 if the hidden rows are still kept, 8 if
        // they are gone. The current sample has 8 observations in either case.
        EXPECT_EQ(get_full_length_n(), c.full_n);
        EXPECT_EQ(dataset->t2 - dataset->t1 + 1, 8);
        EXPECT_EQ((int) session.models.size(), c.models);
        EXPECT_EQ(n_saved_models(), c.models);
        // After No the dataset is still sub-sampled, so the full one is brought back before the
        // next case.
        restore_full_sample(dataset, nullptr);
    }
}

// "Restore full range" is offered after any change of the sample, a range
// as much as a restriction, and taken away once the full range is back.
TEST(SampleDialogs, RestoreFullRangeFollowsTheSample)
{
    // A case changes the sample either by a console line or, when that is null, through the Set
    // range dialog.
    struct {
        const char *what;
        const char *line;     // typed at the console, or null
        dialog_input input;   // else the Set range dialog's steps
    } cases[] = {
        {"console range", "smpl 2 3", nullptr},
        {"dialog range", nullptr,
         [](GtkWidget *d) {
             type_spin(d, 0, "1991:2");
             type_spin(d, 1, "1992:3");
         }},
        {"dialog end only", nullptr, [](GtkWidget *d) { type_spin(d, 1, "1995:4"); }},
        {"restriction", "smpl x > 0 --restrict", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        quarterly_data();
        set_sample_label(dataset);
        // With all 40 quarters in use there is nothing to restore, so the item must start out
        // disabled.
        EXPECT_FALSE(path_sensitive("/menubar/Sample/FullRange"));
        if (c.line != nullptr) {
            ASSERT_EQ(run_tuvik_line(c.line, CONSOLE_EXEC), 0);
        } else {
            dialog_run r;
            r.input = c.input;
            queue_input(r);
            gtk_action_activate(main_action("SMPL"));
            dialog_test_clear_queue();
            ASSERT_TRUE(r.shown);
            EXPECT_FALSE(r.stayed_open);
        }
        // The sample must really have become smaller, or an enabled item would prove nothing. The
        // typed range 1991:2 to 1992:3, for one, leaves 6 quarters.
        ASSERT_LT(current_sample().nobs, 40);
        EXPECT_TRUE(path_sensitive("/menubar/Sample/FullRange"));
        // Using the item itself has to bring back all 40 observations and then disable it again.
        gtk_action_activate(main_action("FullRange"));
        EXPECT_EQ(current_sample().nobs, 40);
        EXPECT_FALSE(path_sensitive("/menubar/Sample/FullRange"));
    }
}
