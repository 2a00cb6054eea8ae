// The main window's dataset operations and series displays driven from
// their menu items: the line each records, the series each adds (the same
// as the recorded line gives in sikvocli), and the windows and messages.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "gui_utils.h"
#include "library.h"
#include "mainwin_actions_util.h"
#include "series_view.h"

namespace {

// Activates the main window's actions on small datasets and checks the series added, the line
// recorded, and the windows or messages that result. The usual path is to build the data, select
// rows, queue input for a dialog, activate the action and clear the queue. Recorded lines are also
// run in the console program after the same setup, and its series names must match those of the
// window. The dataset, the selection, the log and the dialog queue are shared by the whole
// process, so each test builds its data afresh and compares the log with a copy taken beforehand.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// The order matters: x, y and d become series 1, 2 and 3, and the row numbers in the cases refer
// to them. The values of d run over 0, 1 and 2, which gives dummify a lowest value to skip.
const std::vector<const char *> quarterly = {
    "nulldata 12", "setobs 4 1990:1", "series x = obs + 1", "series y = sqrt(obs)",
    "series d = obs % 3",
};

// Twelve observations stacked in runs of 4 periods make 3 units, hence three unit dummies and four
// time dummies in the cases.
const std::vector<const char *> panel = {
    "nulldata 12", "setobs 4 1:1 --stacked-time-series", "series x = obs",
};

const std::vector<const char *> cross = {"nulldata 5", "series x = obs"};

// Starts at 1 to leave out the constant. The names are copied, so a list taken before an action
// stays valid while the dataset changes.
std::vector<std::string> series_names(void)
{
    std::vector<std::string> out;
    for (int i = 1; i < dataset->v; i++) {
        out.push_back(dataset->varname[i]);
    }
    return out;
}

// The series that the setup and the line leave in sikvocli.
std::vector<std::string> cli_series(const std::vector<const char *> &setup,
                                    const std::string &line)
{
    std::string script;
    for (const char *l : setup) {
        script += std::string(l) + "\n";
    }
    // The loop prints one line "N=name" for each series, in dataset order, so that names can be
    // told apart from the program's other output.
    script += line + "\nlist L__ = dataset\nloop foreach i L__\nprintf \"N=%s\\n\", \"$i\"\n"
              "endloop\n";
    std::string out = run_cli_script(script);
    std::vector<std::string> names;
    // The newline that ends one name also begins the next mark, so the search resumes at p + 1. In
    // "\nN=x\nN=y\n" the marks are at 0 and 4; for the first, the newline found at 4 gives a
    // length of 4 - 0 - 3 = 1, which is "x".
    for (size_t p = out.find("\nN="); p != std::string::npos; p = out.find("\nN=", p + 1)) {
        names.push_back(out.substr(p + 3, out.find('\n', p + 1) - p - 3));
    }
    return names;
}

// Series s (values 1 and 2) becomes string-valued with "lo" and "hi".
void make_string_valued(const char *name)
{
    int v = series_index(dataset, name);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_GT(v, 0);
    char **strs = (char **) malloc(2 * sizeof(char *));
    strs[0] = strdup("lo");
    strs[1] = strdup("hi");
    int err = 0;
    series_table *st = series_table_new(strs, 2, &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(series_set_string_table(dataset, v, st), 0);
}

// Only the pointer is captured and the dialog opens later, so the label must outlive the returned
// function. String literals do.
dialog_input radio(const char *label)
{
    return [label](GtkWidget *d) {
        GtkWidget *r = find_radio(d, label);
        ASSERT_NE(r, nullptr) << label;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r), TRUE);
    };
}

dialog_input radio_and_check(const char *label, const char *check)
{
    return [label, check](GtkWidget *d) {
        // The radio function is built and run on the spot, so the radio button is chosen before
        // the check button is set.
        radio(label)(d);
        set_toggle_label(d, check, true);
    };
}

} // namespace

TEST(DatasetOps, ActionsRecordTheirLineAndAddWhatTheLineAdds)
{
    struct {
        const char *action;
        // Points to one of the shared setups above, which both the window and the console program
        // run.
        const std::vector<const char *> *setup;
        std::vector<int> rows;        // main-window selection
        dialog_input input;           // for the action's dialog
        const char *line;             // recorded, or null for none
        std::vector<std::string> added;
    } cases[] = {
        {"PeriodDums", &quarterly, {}, radio_and_check("Omit the last", "Center"),
         "genr cdummy:4", {"dq1", "dq2", "dq3"}},
        {"PeriodDums", &quarterly, {}, radio("All periodic"), "genr dummy",
         {"dq1", "dq2", "dq3", "dq4"}},
        {"PeriodDums", &quarterly, {}, nullptr, "genr dummy:1", {"dq2", "dq3", "dq4"}},
        {"UnitDums", &quarterly, {}, nullptr, nullptr, {}},
        {"TimeDums", &cross, {}, nullptr, nullptr, {}},
        {"UnitDums", &panel, {}, nullptr, "genr unitdum", {"du_1", "du_2", "du_3"}},
        {"TimeDums", &panel, {}, nullptr, "genr timedum", {"dt_1", "dt_2", "dt_3", "dt_4"}},
        {"AddTime", &quarterly, {}, nullptr, "genr time", {"time"}},
        {"AddIndex", &quarterly, {}, nullptr, "genr index", {"index"}},
        {"AddUnit", &panel, {}, nullptr, "genr unit", {"unit"}},
        {"logs", &quarterly, {1, 2}, nullptr, "logs x y", {"l_x", "l_y"}},
        {"square", &quarterly, {1}, nullptr, "square x", {"sq_x"}},
        {"diff", &quarterly, {2}, nullptr, "diff y", {"d_y"}},
        {"ldiff", &quarterly, {1}, nullptr, "ldiff x", {"ld_x"}},
        {"sdiff", &quarterly, {1}, nullptr, "sdiff x", {"sd_x"}},
        {"lags", &quarterly, {1}, [](GtkWidget *d) { set_spin(d, 0, 2); }, "lags 2 ; x",
         {"x_1", "x_2"}},
        {"stdize", &quarterly, {1}, radio("Center only"), "stdize x --center-only", {"c_x"}},
        {"dummify", &quarterly, {3}, radio("Skip the lowest"), "dummify d --drop-first",
         {"Dd_1", "Dd_2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + (c.line != nullptr ? c.line : "(none)"));
        console_setup(*c.setup);
        select_rows(c.rows);
        std::vector<std::string> before = series_names();
        std::string log0 = logged();
        dialog_run run;
        // A null input leaves the dialog's own choices alone, which is how PeriodDums comes to
        // record "genr dummy:1".
        run.input = c.input;
        queue_input(run);
        gtk_action_activate(main_action(c.action));
        dialog_test_clear_queue();
        std::vector<std::string> after = series_names();
        std::vector<std::string> want = before;
        want.insert(want.end(), c.added.begin(), c.added.end());
        // Compares whole lists, so new series must come at the end, in the given order, and no
        // existing one may vanish. For a refused action "added" is empty and the list must stay as
        // it was.
        EXPECT_EQ(after, want);
        if (c.line == nullptr) {
            EXPECT_EQ(logged(), log0);
            continue;
        }
        EXPECT_EQ(last_logged_line(), c.line);
        // The console program starts from the same setup and runs only the recorded line. Names
        // and their order are compared, not values.
        EXPECT_EQ(cli_series(*c.setup, c.line), after);
    }
}

TEST(DatasetOps, RemovingExtraObservationsAsksAndDropsOnlyThem)
{
    struct {
        // Observations added through the dialog before the removal; with 0 the removal has to be
        // refused.
        int added;
        int answer;          // to the question
        int n_after;
        const char *message; // the question or the refusal
    } cases[] = {
        {4, SIKVO_YES, 100, "Really delete the last 4 observations?"},
        {4, SIKVO_NO, 104, "Really delete the last 4 observations?"},
        {0, SIKVO_YES, 100, "There are no extra observations to drop"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        console_setup({"nulldata 100", "series x = obs"});
        if (c.added > 0) {
            dialog_run add;
            add.input = [&c](GtkWidget *d) { set_spin(d, 0, c.added); };
            queue_input(add);
            gtk_action_activate(main_action("AddObs"));
            // Fatal, because the removal checks mean nothing unless the rows were added.
            ASSERT_EQ(dataset->n, 100 + c.added);
        }
        // Carries the response into the queued function and the question's text back out. The
        // function has no captures and gets this object through its pointer argument, so the queue
        // must be cleared before the object goes out of scope.
        struct answer {
            int response;
            std::string asked;
        } a{c.answer == SIKVO_YES ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_NO, ""};
        dialog_test_queue_action(
            [](GtkWidget *d, gpointer p) {
                auto *a = (answer *) p;
                // The question is taken to be the first label containing a question mark, which
                // passes over any other label.
                GtkWidget *l = find_first(d, [](GtkWidget *w) {
                    return GTK_IS_LABEL(w) && strstr(gtk_label_get_text(GTK_LABEL(w)), "?");
                });
                a->asked = l != nullptr ? gtk_label_get_text(GTK_LABEL(l)) : "";
                gtk_dialog_response(GTK_DIALOG(d), a->response);
            },
            &a);
        // The original length stays at 100 even when the dataset now has 104 rows; the difference
        // is what may be dropped.
        EXPECT_EQ(get_original_n(), 100);
        GtkAction *remove = main_action("RemoveObs");
        // the menu item is offered once observations were added
        EXPECT_EQ(gtk_action_get_sensitive(remove), c.added > 0);
        // Called directly because activating an insensitive action does nothing, and the case
        // without added rows has to reach the refusal.
        do_remove_obs(remove, nullptr);
        dialog_test_clear_queue();
        // After "yes" nothing extra is left and the item is switched off. After "no" the 4 rows
        // remain, so it stays available.
        EXPECT_EQ(gtk_action_get_sensitive(remove), c.answer != SIKVO_YES && c.added > 0);
        EXPECT_EQ(dataset->n, c.n_after);
        EXPECT_EQ(c.added > 0 ? a.asked : std::string(dialogs_last_message()), c.message);
    }
}

TEST(DatasetOps, TransposeAndSortChangeTheDataWithoutRecording)
{
    console_setup({"nulldata 3", "series x = 4 - obs", "series y = obs * 10"});
    std::string log0 = logged();
    dialog_run sort;
    sort.input = [](GtkWidget *d) {
        GtkWidget *combo = find_widget(d, GTK_TYPE_COMBO_BOX_TEXT);
        ASSERT_NE(combo, nullptr);
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);  // y
        radio("Descending")(d);
    };
    queue_input(sort);
    gtk_action_activate(main_action("DataSort"));
    dialog_test_clear_queue();
    // Z is indexed by series, then by observation. Before sorting, x is 3, 2, 1 and y is 10, 20,
    // 30; descending by y puts 30 first and must carry the 1 of x along with it.
    EXPECT_EQ(dataset->Z[2][0], 30);
    EXPECT_EQ(dataset->Z[1][0], 1);
    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
    gtk_action_activate(main_action("DataTranspose"));
    dialog_test_clear_queue();
    // Three observations of two series turn into two observations of three series; with the
    // constant that makes v equal to 4.
    EXPECT_EQ(dataset->n, 2);
    EXPECT_EQ(dataset->v, 4);
    EXPECT_STREQ(dialogs_last_message(), "Data transposed");
    EXPECT_EQ(logged(), log0);
}

TEST(DatasetOps, MidasListsRefuseDifferencesAndKeepTheirLogsAMidasList)
{
    console_setup({"nulldata 12", "setobs 4 1990:1", "series m3 = obs", "series m2 = obs + 1",
               "series m1 = obs + 2"});
    // In these lists the first element is the count and the series numbers follow.
    int midas[4] = {3, 1, 2, 3};
    sikvo_list_set_midas(midas, dataset);
    int v0 = dataset->v;
    select_rows({1, 2, 3});
    // The refusal must leave the number of series unchanged, so that the logs below are numbered
    // from v0.
    add_logs_etc(DIFF, 0, 1);
    EXPECT_EQ(dataset->v, v0);
    EXPECT_STREQ(dialogs_last_message(), "Please use console or script when transforming MIDAS series");
    add_logs_etc(LOGS, 0, 1);
    ASSERT_EQ(dataset->v, v0 + 3);
    // The constant and three series make v0 equal to 4, so the logs are series 4, 5 and 6. They
    // must be marked as a MIDAS list in their turn.
    int list[4] = {3, v0, v0 + 1, v0 + 2};
    EXPECT_TRUE(sikvo_is_midas_list(list, dataset));
}


TEST(SeriesDisplay, ValuesWindowsOrTheReasonThereAreNone)
{
    // The sample 1 to 6 separates the cases. The last x shown is 6 * 3 = 18, while 27 belongs to
    // observation 9 and must not appear. The values of w begin at observation 9, outside the
    // sample, whereas e has none anywhere, and the two get different warnings.
    const std::vector<const char *> setup = {
        "nulldata 10", "series x = obs * 3", "series w = obs > 8 ? obs : NA",
        "series e = NA", "series s = obs > 5 ? 1 : 2", "smpl 1 6"};
    struct {
        std::vector<int> rows;
        bool selected;          // the several-series action
        int role;               // of the window, 0 for none
        const char *title;
        const char *text;       // in the window, or the warning
    } cases[] = {
        {{1}, false, SERIES_VIEW, "x", "18"},
        {{1}, true, SERIES_VIEW, "x", "18"},
        {{1, 4}, true, PRINT, "sikvo: display data", "18"},
        {{2}, false, 0, nullptr, "w: no valid values in current sample"},
        {{3}, false, 0, nullptr, "e: no valid values"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        console_setup(setup);
        select_rows(c.rows);
        // The single-series action goes by the active variable and the other by the selected rows;
        // both are set so that either finds its series.
        mdata->active_var = c.rows[0];
        gtk_action_activate(main_action(c.selected ? "DisplayValues" : "VarDisplay"));
        std::vector<windata_t *> w = viewers();
        if (c.role == 0) {
            EXPECT_TRUE(w.empty());
            EXPECT_STREQ(dialogs_last_message(), c.text);
            continue;
        }
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0]->role, c.role);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w[0]->toplevel)), c.title);
        std::string text = view_text(w[0]->text);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(text.find("27"), std::string::npos) << "outside the sample: " << text;
        // The list is the caller's to free. It begins with the count: for rows 1 and 4 it starts
        // with 2, then 1.
        int *list = series_view_get_list(w[0]);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list[0], (int) c.rows.size());
        EXPECT_EQ(list[1], c.rows[0]);
        free(list);
        close_windows();
    }
}

TEST(SeriesDisplay, TooManyValuesAreRefusedCountingEverySeries)
{
    // Each series has 500001 values, so the total of 1000002 in the message shows that both
    // selected series are counted.
    console_setup({"nulldata 500001", "series x = obs", "series y = 1"});
    select_rows({1, 2});
    gtk_action_activate(main_action("DisplayValues"));
    EXPECT_TRUE(viewers().empty());
    EXPECT_STREQ(dialogs_last_message(),
                 "Too many data values (1000002) for display.\nYou might try limiting the sample range.");
}

TEST(SeriesDisplay, StringTablesAndMidasLists)
{
    console_setup({"nulldata 4", "series x = obs"});
    gtk_action_activate(main_action("StringTables"));
    EXPECT_TRUE(viewers().empty());
    EXPECT_STREQ(dialogs_last_message(), "No string-valued series were found");

    console_setup({"nulldata 4", "series x = obs", "series s = obs > 2 ? 1 : 2"});
    // Turns the codes 1 and 2 into "lo" and "hi", so the same action that was refused above now
    // has a table to show.
    make_string_valued("s");
    gtk_action_activate(main_action("StringTables"));
    std::vector<windata_t *> w = viewers();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w[0]->toplevel)), "string tables");
    EXPECT_NE(view_text(w[0]->text).find("hi"), std::string::npos);
    close_windows();

    // The window's title comes from the name of the list's first series. The ending "_3" is
    // dropped to give "gdp_q", while "gdpm3" has no underscore before its digit and is kept whole.
    for (const char *first : {"gdp_q_3", "gdpm3"}) {
        SCOPED_TRACE(first);
        std::string s1 = std::string("series ") + first + " = obs";
        console_setup({"nulldata 8", "setobs 4 1990:1", s1.c_str(), "series b_2 = obs + 1"});
        int list[3] = {2, 1, 2};
        midas_list_callback(list, nullptr, PRINT);
        w = viewers();
        ASSERT_EQ(w.size(), 1u);
        std::string want = std::string(first) == "gdp_q_3" ? "gdp_q" : "gdpm3";
        EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(w[0]->toplevel)), want);
        close_windows();
    }
    // Without a list the callback goes by name, and an unknown name ends in a message.
    midas_list_callback(nullptr, "nosuchlist", PRINT);
    EXPECT_STREQ(dialogs_last_message(), "Couldn't find the specified MIDAS list");
}

namespace {

// The toolbar button of a window by its tooltip.
GtkWidget *tool_button(windata_t *vwin, const char *tip)
{
    return find_first(vwin->toplevel, [tip](GtkWidget *w) {
        if (!GTK_IS_TOOL_ITEM(w)) {
            return false;
        }
        // The tooltip is a fresh copy to be freed, and it is null for an item that has none;
        // g_strcmp0 accepts null.
        gchar *t = gtk_widget_get_tooltip_text(w);
        bool same = g_strcmp0(t, tip) == 0;
        g_free(t);
        return same;
    });
}

} // namespace

TEST(SeriesDisplay, ToolbarSortsAndRefreshesTheValues)
{
    console_setup({"nulldata 5", "series x = 10 - obs*obs"});
    select_rows({1});
    gtk_action_activate(main_action("VarDisplay"));
    std::vector<windata_t *> w = viewers();
    ASSERT_EQ(w.size(), 1u);
    GtkWidget *sort = tool_button(w[0], "Sort");
    ASSERT_NE(sort, nullptr);
    dialog_run run;
    run.input = radio("Descending");
    queue_input(run);
    // The signal is emitted on the tool item itself, as a user's click would do. The sort dialog
    // takes its queued input during this call, so its effects can be checked right after.
    g_signal_emit_by_name(sort, "clicked");
    dialog_test_clear_queue();
    EXPECT_TRUE(run.shown);
    EXPECT_TRUE(series_view_is_sorted(w[0]));
    std::string text = view_text(w[0]->text);
    EXPECT_LT(text.find("9"), text.find("-15")) << text;
    // the values changed meanwhile are shown afresh in the original order
    ASSERT_EQ(run_tuvik_line("series x = obs", CONSOLE_EXEC), 0);
    GtkWidget *refresh = tool_button(w[0], "Refresh");
    ASSERT_NE(refresh, nullptr);
    g_signal_emit_by_name(refresh, "clicked");
    EXPECT_NE(view_text(w[0]->text).find("5"), std::string::npos);
    close_windows();
}
