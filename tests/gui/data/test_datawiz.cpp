// The data-structure wizard walked as a user walks it: each structure it
// offers, for the loaded dataset and for a new one, set in the GUI and
// compared with the recorded lines replayed in sikvocli; and the input it
// refuses, leaving the data as they were.
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "datawiz.h"
#include "dialog_steps_util.h"
#include "notyet.h"
#include "session.h"
#include "ssheet.h"
#include "test_mainwin_fixture.h"

namespace {

// Being initialised at namespace scope registers the environment before main runs the tests.
// Googletest takes ownership of the object and deletes it, so the pointer must not be freed here.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

using step = std::function<void(GtkWidget *)>;

// Looks the wizard up by its exact title among the visible toplevels, so a hidden one counts as
// closed. Nothing else hands the tests the dialog: if the title changes, walk() finds nothing and
// fails at its first assertion.
GtkWidget *open_wizard(void)
{
    GtkWidget *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t != nullptr && strcmp(t, "Data structure wizard") == 0 &&
            gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            found = GTK_WIDGET(l->data);
        }
    }
    // Just the list is released; the windows in it belong to GTK, and the returned pointer is
    // borrowed.
    g_list_free(tops);
    return found;
}

// The page showing in the wizard's notebook. Most steps search this widget and not the whole
// dialog, because the notebook holds its other pages at the same time and a radio button or
// spinner there could match first.
GtkWidget *current_page(GtkWidget *dlg)
{
    GtkWidget *nb = find_widget(dlg, GTK_TYPE_NOTEBOOK);
    return gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), gtk_notebook_get_current_page(GTK_NOTEBOOK(nb)));
}

// Takes the first label on the page as its title.
std::string page_title(GtkWidget *dlg)
{
    GtkWidget *l = find_widget(current_page(dlg), GTK_TYPE_LABEL);
    std::string t = gtk_label_get_text(GTK_LABEL(l));
    // Drops one leading character and the trailing blanks. For " Annual " the last non-blank is at
    // index 6, and six characters from index 1 give "Annual". The text must hold at least one
    // character, since substr(1) throws on an empty string.
    return t.substr(1, t.find_last_not_of(' '));
}

// Like the other step makers, this does no GUI work itself: it returns a closure that walk() runs
// later on whatever page is then showing. The label is kept as a bare pointer, so it has to
// outlive the step, which string literals do.
step radio(const char *label)
{
    return [label](GtkWidget *dlg) {
        GtkWidget *r = find_radio(current_page(dlg), label);
        ASSERT_NE(r, nullptr) << label << " on " << page_title(dlg);
        // gtk_button_clicked() emits the signal even on a greyed-out button, so sensitivity is
        // tested first; otherwise a test could pick a choice that a user can't.
        ASSERT_TRUE(gtk_widget_is_sensitive(r)) << label;
        gtk_button_clicked(GTK_BUTTON(r));
    };
}

// The index k counts from 0 among the spin buttons of the page showing when the step runs.
step spin(size_t k, double v)
{
    return [k, v](GtkWidget *dlg) { set_spin(current_page(dlg), k, v); };
}

// A label typed into the start spinner, as the user types it.
step start(const char *label)
{
    return [label](GtkWidget *dlg) {
        std::vector<GtkSpinButton *> s = spins_of(current_page(dlg));
        ASSERT_FALSE(s.empty());
        // Setting the text alone leaves the spinner's value as it was; the update makes it parse
        // the text. Reading the text back then proves the label was accepted, since a refused or
        // clamped one would be redrawn as another.
        gtk_entry_set_text(GTK_ENTRY(s[0]), label);
        gtk_spin_button_update(s[0]);
        ASSERT_STREQ(gtk_entry_get_text(GTK_ENTRY(s[0])), label);
    };
}

// Picks a row of the k-th combo box, from 0, by its text in column 0. Going by name keeps a test
// independent of the order in which the wizard lists the series.
step combo(int k, const char *name)
{
    return [k, name](GtkWidget *dlg) {
        int seen = 0;
        GtkWidget *c = find_first(current_page(dlg), [&seen, k](GtkWidget *w) {
            // The type test comes first so that the counter rises on combo boxes alone and other
            // widgets don't use up an index.
            return GTK_IS_COMBO_BOX(w) && seen++ == k;
        });
        ASSERT_NE(c, nullptr);
        GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(c));
        int n = gtk_tree_model_iter_n_children(m, nullptr);
        for (int i = 0; i < n; i++) {
            GtkTreeIter it;
            gtk_tree_model_iter_nth_child(m, &it, nullptr, i);
            gchar *s = nullptr;
            gtk_tree_model_get(m, &it, 0, &s, -1);
            // The model hands out a copy of the string, which is compared before it is freed; the
            // result is kept in a flag so that both ways out of the loop body release it.
            bool hit = g_strcmp0(s, name) == 0;
            g_free(s);
            if (hit) {
                gtk_combo_box_set_active(GTK_COMBO_BOX(c), i);
                return;
            }
        }
        FAIL() << name << " not offered";
    };
}

step entry(const char *text)
{
    return [text](GtkWidget *dlg) { gtk_entry_set_text(GTK_ENTRY(entry_of(current_page(dlg))), text); };
}

step toggle(const char *label, bool on)
{
    return [label, on](GtkWidget *dlg) { set_toggle_label(current_page(dlg), label, on); };
}

// Presses a button of the dialog, given its stock name. The search covers the whole dialog, since
// these buttons serve more than one page.
step press(const char *stock)
{
    return [stock](GtkWidget *dlg) {
        GtkWidget *b = find_button(dlg, stock);
        ASSERT_NE(b, nullptr) << stock;
        // A click would go through on a hidden button too, so this check is what shows that the
        // page really offers it, for example OK on the confirmation page.
        ASSERT_TRUE(gtk_widget_get_visible(b)) << stock << " on " << page_title(dlg);
        gtk_button_clicked(GTK_BUTTON(b));
        drain_events();
    };
}

// These are built during static initialisation, before GTK is up, which works because press()
// merely stores the name and touches no widget until the step runs.
const step fwd = press("gtk-go-forward");
const step back = press("gtk-go-back");
const step ok = press("gtk-ok");

// Checks where the walk has got to. After a forward press it proves either that the wizard moved
// on or, in the refusal tests, that it stayed on the page with the bad input.
step on_page(const char *title)
{
    return [title](GtkWidget *dlg) { ASSERT_EQ(page_title(dlg), title); };
}

// Brings the GUI to a known state and then builds the dataset from script lines. The command log
// is emptied first and each line is added after it has run, so the log can rebuild the same data
// when it is replayed. With no lines the loaded dataset stays as it is, which is why tests of a
// new dataset call gui_clear_dataset() next.
void setup(const std::vector<const char *> &lines)
{
    test_main_window();
    dialogs_set_test_mode(1);
    not_available_yet_set_quiet(1);
    free_command_stack();
    for (const char *l : lines) {
        ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l << ": " << sikvo_errmsg_get();
        add_command_to_stack(l, 0);
    }
    // The lines were run without the main window's own handlers, so the modified state and the
    // list of series are brought up to date by hand.
    mark_dataset_as_modified();
    populate_varlist();
}

// Runs the steps in order on the wizard, which must be open already. A step that closes it, such
// as OK or Cancel, has to come last, because the later ones would get a pointer to a destroyed
// dialog.
void walk(const std::vector<step> &steps)
{
    GtkWidget *dlg = open_wizard();
    ASSERT_NE(dlg, nullptr);
    // A fatal assertion inside a step returns from that step alone; the walk goes on, so one
    // failure can bring further ones after it.
    for (const step &s : steps) {
        s(dlg);
    }
    // The dialog is looked up again, since the last step may have destroyed it. One left open, as
    // after refused input, is closed here so that the next case doesn't find it.
    if ((dlg = open_wizard()) != nullptr) {
        gtk_widget_destroy(dlg);
        drain_events();
    }
}

// The structure in a form that can be compared between the GUI's dataset and the replayed log; the
// range reads "first to last", such as "1990:2 to 1993:1".
struct structure_seen {
    int pd, nobs, type;
    std::string range;
};

structure_seen gui_structure(void)
{
    return {dataset->pd, dataset->n, dataset->structure,
            std::string(dataset->stobs) + " to " + dataset->endobs};
}

// Replays the command log in the console program with a few printing lines added, and reads the
// structure from the output. It thereby tests that the recorded lines are enough to rebuild what
// the GUI holds.
structure_seen cli_structure(void)
{
    std::string out = replay_log("smpl\nprintf \"pd=%d\\nnobs=%d\\ntype=%d\\n\", $pd, $nobs, "
                                 "$datatype\n");
    // Starting from -1 and an empty range makes a value missing from the output differ from any
    // real dataset, so a failed replay can't pass for a match.
    structure_seen s{-1, -1, -1, ""};
    // The last occurrence is taken because replayed lines may print a range of their own before
    // the added smpl does. The text up to " (n =" is kept: "1960 to 1971 (n = 12)" gives "1960 to
    // 1971".
    size_t p = out.rfind("Full data range: ");
    if (p != std::string::npos) {
        p += strlen("Full data range: ");
        s.range = out.substr(p, out.find(" (n =", p) - p);
    }
    std::string v = printed_value(out, "pd");
    s.pd = v.empty() ? -1 : atoi(v.c_str());
    v = printed_value(out, "nobs");
    s.nobs = v.empty() ? -1 : atoi(v.c_str());
    v = printed_value(out, "type");
    s.type = v.empty() ? -1 : atoi(v.c_str());
    return s;
}

// Twelve undated rows that can be divided in several ways. The series u and t describe 3 units of
// 4 periods: row 7 has u = ceil(7/4) = 2 and t = 7 - 4 = 3.
const std::vector<const char *> twelve = {
    "nulldata 12", "series x = obs", "series y = 2*obs", "series u = ceil(obs/4)",
    "series t = obs - 4*(u-1)",
};

} // namespace

TEST(DataWizard, EachStructureMatchesTheSameSetobsInTheConsole)
{
    // Each range follows from twelve rows: eleven quarters after 1990:2 is 1993:1, and twelve
    // weekdays from Monday 2021-03-01 end on the 16th. For stacked cross sections 5 is typed,
    // which doesn't divide 12, and 6 is recorded. In the last case the final line dates the
    // periods, while pd stays at the 4 periods of a unit.
    struct {
        const char *what;
        std::vector<step> steps;
        const char *line;   // the last line recorded
        const char *range;  // the GUI's data range
        int pd;
        int type;
    } cases[] = {
        {"quarterly from 1990:2",
         {radio("Time series"), fwd, radio("Quarterly"), fwd, on_page("Starting observation"),
          start("1990:2"), fwd, on_page("Confirm dataset structure"), ok},
         "setobs 4 1990:2 --time-series", "1990:2 to 1993:1", 4, TIME_SERIES},
        {"annual, the offered start",
         {radio("Time series"), fwd, radio("Annual"), fwd, fwd, ok},
         "setobs 1 1960 --time-series", "1960 to 1971", 1, TIME_SERIES},
        {"monthly",
         {radio("Time series"), fwd, radio("Monthly"), fwd, start("2001:11"), fwd, ok},
         "setobs 12 2001:11 --time-series", "2001:11 to 2002:10", 12, TIME_SERIES},
        {"weekly dated on Thursdays",
         {radio("Time series"), fwd, radio("Weekly"), fwd, on_page("Daily date to represent week"),
          radio("Thursday"), fwd, start("2020-01-02"), fwd, ok},
         "setobs 52 2020-01-02 --time-series", "2020-01-02 to 2020-03-19", 52, TIME_SERIES},
        {"daily, five days",
         {radio("Time series"), fwd, radio("Daily (5 days)"), fwd, start("2021-03-01"), fwd, ok},
         "setobs 5 2021-03-01 --time-series", "2021-03-01 to 2021-03-16", 5, TIME_SERIES},
        {"another frequency",
         {radio("Time series"), fwd, radio("Other"), spin(0, 3), fwd, fwd, ok},
         "setobs 3 1:1 --special-time-series", "1:1 to 4:3", 3, SPECIAL_TIME_SERIES},
        {"stacked time series, 3 units",
         {radio("Panel"), fwd, on_page("Panel data organization"), radio("Stacked time series"), fwd,
          on_page("Panel structure"), spin(0, 3), fwd, on_page("Panel time dimension"),
          radio("Undated"), fwd, ok},
         "setobs 4 1:1 --stacked-time-series", "1:1 to 3:4", 4, STACKED_TIME_SERIES},
        {"stacked cross sections, 6 units",
         {radio("Panel"), fwd, radio("Stacked cross sections"), fwd, spin(0, 5), fwd,
          on_page("Confirm dataset structure"), ok},
         "setobs 6 1:1 --stacked-cross-section", "1:1 to 2:6", 6, STACKED_CROSS_SECTION},
        {"panel from index series, annual from 2000",
         {radio("Panel"), fwd, radio("Use index variables"), fwd, on_page("Panel index variables"),
          combo(0, "u"), combo(1, "t"), fwd, radio("Annual"), fwd, on_page("Panel first period"),
          start("2000"), fwd, ok},
         "setobs 1 2000 --panel-time", "1:1 to 3:4", 4, STACKED_TIME_SERIES},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The data are rebuilt for each case, since the one before has left its own structure and
        // log behind.
        setup(twelve);
        data_structure_dialog(nullptr, nullptr);
        walk(c.steps);
        EXPECT_EQ(open_wizard(), nullptr);
        EXPECT_EQ(last_logged_line(), c.line);
        structure_seen g = gui_structure(), k = cli_structure();
        EXPECT_EQ(g.range, c.range);
        EXPECT_EQ(g.pd, c.pd);
        EXPECT_EQ(g.type, c.type);
        // The GUI's values were checked against the table above; here the replay has to agree with
        // them, the row count included.
        EXPECT_EQ(k.range, g.range);
        EXPECT_EQ(k.pd, g.pd);
        EXPECT_EQ(k.nobs, g.nobs);
        EXPECT_EQ(k.type, g.type);
    }
}

TEST(DataWizard, SideBySideSeriesBecomeAPanelWithoutWritingAFile)
{
    // Three yearly series of six rows become one series of 18: three units with six periods each.
    setup({"nulldata 6", "setobs 1 2001 --time-series", "series a = obs", "series b = 10*obs",
           "series c = 100*obs"});
    // Noted before the wizard runs, so that the check for a stray file looks in the directory
    // where the test began.
    gchar *cwd = g_get_current_dir();
    data_structure_dialog(nullptr, nullptr);
    walk({radio("Panel"), fwd, radio("Convert from side-by-side"), fwd,
          on_page("Side-by-side structure"), fwd, on_page("Panel series name"), entry("p"), fwd,
          on_page("Confirm dataset structure"), ok});
    ASSERT_EQ(dataset->structure, STACKED_TIME_SERIES);
    EXPECT_EQ(dataset->n, 18);
    EXPECT_EQ(dataset->pd, 6);
    // Has to hold before index 1 is read below. The count includes the entry at index 0, so 2
    // means that p is the one series left.
    ASSERT_EQ(dataset->v, 2);
    EXPECT_STREQ(dataset->varname[1], "p");
    // Row index 7 is the second period of the second unit, so it comes from b: 10 * 2 = 20. The
    // console counts rows from 1 and reads the same cell as p[8].
    EXPECT_EQ(dataset->Z[1][7], 20);
    std::string log = logged();
    // A file name in the log would tie the replay to a file on disk; the recorded lines have to do
    // without one.
    EXPECT_EQ(log.find(".sdx"), std::string::npos) << log;
    std::string out = replay_log("printf \"nvars=%d\\nnobs=%d\\npd=%d\\np8=%g\\n\", $nvars, $nobs, "
                                 "$pd, p[8]\n");
    EXPECT_EQ(printed_value(out, "nvars"), "2") << out;
    EXPECT_EQ(printed_value(out, "nobs"), "18");
    EXPECT_EQ(printed_value(out, "pd"), "6");
    EXPECT_EQ(printed_value(out, "p8"), "20");
    gchar *stray = g_build_filename(cwd, "mypanel.sdx", nullptr);
    EXPECT_FALSE(g_file_test(stray, G_FILE_TEST_EXISTS));
    g_free(stray);
    g_free(cwd);
}

TEST(DataWizard, NewDatasetOfEachKindRecordsNulldataAndSetobs)
{
    // The first page has four spinners: 0 is the size of a cross-section, 1 the length of a time
    // series, 2 and 3 the units and periods of a panel. The nulldata count of a panel is their
    // product, as 3 * 4 = 12. A dated panel takes a third line for its time dimension.
    struct {
        const char *what;
        std::vector<step> steps;
        std::vector<std::string> lines;
        const char *range;
    } cases[] = {
        {"annual series of 50 from 1960",
         {radio("Time series"), spin(1, 50), fwd, radio("Annual"), fwd, fwd, ok},
         {"nulldata 50", "setobs 1 1960 --time-series"}, "1960 to 2009"},
        {"panel of 3 units and 4 periods",
         {radio("Panel"), spin(2, 3), spin(3, 4), fwd, on_page("Panel time dimension"),
          radio("Undated"), fwd, ok},
         {"nulldata 12", "setobs 4 1:1 --stacked-time-series"}, "1:1 to 3:4"},
        {"quarterly panel time",
         {radio("Panel"), spin(2, 2), spin(3, 4), fwd, radio("Quarterly"), fwd, start("1999:3"),
          fwd, ok},
         {"nulldata 8", "setobs 4 1:1 --stacked-time-series", "setobs 4 1999:3 --panel-time"},
         "1:1 to 2:4"},
        {"cross-section of 30",
         {radio("Cross-sectional"), spin(0, 30), fwd, ok},
         {"nulldata 30", "setobs 1 1 --cross-section"}, "1 to 30"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        setup({});
        // With data loaded the wizard would first ask whether they may go, so they are cleared
        // before it opens.
        gui_clear_dataset();
        new_data_structure_dialog();
        walk(c.steps);
        std::string want;
        for (const std::string &l : c.lines) {
            // Joined into one string, the lines must stand in the log in this order with nothing
            // between them.
            want += l + "\n";
        }
        std::string log = logged();
        EXPECT_NE(log.find(want), std::string::npos) << log;
        EXPECT_EQ(std::string(dataset->stobs) + " to " + dataset->endobs, c.range);
        structure_seen k = cli_structure();
        EXPECT_EQ(k.range, c.range);
        EXPECT_EQ(k.nobs, dataset->n);
        EXPECT_EQ(k.pd, dataset->pd);
    }
}

TEST(DataWizard, NewDatasetOffersDataEntryUpTo100Observations)
{
    // Tests both sides of the limit: 100 observations still get the offer, 101 don't. The walk
    // stops on the last page without OK, so no dataset is made.
    for (int n : {100, 101}) {
        setup({});
        gui_clear_dataset();
        new_data_structure_dialog();
        bool offered = false;
        walk({radio("Cross-sectional"), spin(0, n), fwd, [&offered](GtkWidget *dlg) {
                  offered = find_first(current_page(dlg), [](GtkWidget *w) {
                      // Radio buttons pass this type test as well, being derived from check
                      // buttons; the label is what singles out the wanted one.
                      return GTK_IS_CHECK_BUTTON(w) &&
                             g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)),
                                       "start entering data values") == 0;
                  }) != nullptr;
              }});
        EXPECT_EQ(offered, n == 100) << n;
    }
}

TEST(DataWizard, RefusedInputLeavesTheDataUnchanged)
{
    // The rows are chosen to fail for one reason each. In the first case u is 1,1,2,2,2 and t is
    // 1,2,1,2,2, so rows 4 and 5 collide. In the second, t runs on from 1 to 6 and no period
    // occurs in both units. Seven rows can't be split into equal units. A null message means that
    // some message must appear, whatever its wording.
    struct {
        const char *what;
        std::vector<const char *> data;
        std::vector<step> steps;
        const char *message;  // part of the message shown
    } cases[] = {
        {"repeated unit and period",
         {"nulldata 5", "series u = (obs>2) + 1", "series t = (obs==2 || obs>=4) + 1"},
         {radio("Panel"), fwd, on_page("Panel data organization"), radio("Use index variables"),
          fwd, combo(0, "u"), combo(1, "t"), fwd, on_page("Panel index variables")},
         "u = 2 and t = 2 duplicated on rows 4 and 5"},
        {"index series that are no panel",
         {"nulldata 6", "series u = (obs>3) + 1", "series t = obs"},
         {radio("Panel"), fwd, radio("Use index variables"), fwd, combo(0, "u"), combo(1, "t"),
          fwd, on_page("Panel index variables")},
         "do not represent a panel structure"},
        {"a prime count without index series",
         {"nulldata 7", "series x = obs*obs"},
         {radio("Panel"), fwd, on_page("Structure of dataset")},
         "cannot be interpreted as a panel"},
        {"a panel series name that is no identifier",
         {"nulldata 4", "setobs 1 2001 --time-series", "series a = obs", "series b = obs"},
         {radio("Panel"), fwd, radio("Convert from side-by-side"), fwd, fwd, entry("2bad"), fwd,
          on_page("Panel series name")},
         nullptr},
        {"a panel series name already taken",
         {"nulldata 4", "setobs 1 2001 --time-series", "series a = obs", "series b = obs"},
         {radio("Panel"), fwd, radio("Convert from side-by-side"), fwd, fwd, entry("a"), fwd,
          on_page("Panel series name")},
         nullptr},
        {"nothing changed",
         {"nulldata 6", "setobs 4 2001:1 --time-series"},
         {radio("Time series"), fwd, radio("Quarterly"), fwd, fwd, ok},
         "No changes were made"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        setup(c.data);
        // The log, structure and message count are taken after setup and before the wizard opens,
        // so that whatever differs later is the wizard's doing.
        std::string before = logged();
        structure_seen was = gui_structure();
        int nmsg = dialogs_n_messages();
        data_structure_dialog(nullptr, nullptr);
        walk(c.steps);
        structure_seen now = gui_structure();
        EXPECT_EQ(now.range, was.range);
        EXPECT_EQ(now.pd, was.pd);
        EXPECT_EQ(now.type, was.type);
        EXPECT_EQ(logged(), before);
        EXPECT_GT(dialogs_n_messages(), nmsg);
        if (c.message != nullptr) {
            EXPECT_NE(std::string(dialogs_last_message()).find(c.message), std::string::npos)
                << dialogs_last_message();
        }
    }
}

TEST(DataWizard, PanelDimensionsMoveToDivisorsOfTheCount)
{
    setup(twelve);
    data_structure_dialog(nullptr, nullptr);
    // Every entry starts from where the one before left the spinner, so the order matters. A
    // number that doesn't divide 12 moves on in the direction of the change: 5 typed after 4
    // becomes 6, but typed after 6 it becomes 4.
    struct {
        double typed;
        int units, periods;
    } moves[] = {{3, 3, 4}, {4, 4, 3}, {5, 6, 2}, {6, 6, 2}, {5, 4, 3}, {3, 3, 4}, {2, 2, 6}};
    walk({radio("Panel"), fwd, radio("Stacked time series"), fwd, [&moves](GtkWidget *dlg) {
              for (auto &m : moves) {
                  set_spin(current_page(dlg), 0, m.typed);
                  std::vector<GtkSpinButton *> s = spins_of(current_page(dlg));
                  EXPECT_EQ(gtk_spin_button_get_value_as_int(s[0]), m.units) << m.typed;
                  EXPECT_EQ(gtk_spin_button_get_value_as_int(s[1]), m.periods) << m.typed;
              }
          }});
}

// The weekly path has an extra page for the weekday, and Back must pass through it again. In the
// panel path one Back from the time dimension leads to the organization page, not to the page of
// counts passed in between.
TEST(DataWizard, BackReturnsThroughThePagesTaken)
{
    setup(twelve);
    data_structure_dialog(nullptr, nullptr);
    walk({radio("Time series"), fwd, radio("Weekly"), fwd, radio("Monday"), fwd,
          on_page("Starting observation"), back, on_page("Daily date to represent week"), back,
          on_page("Time series frequency"), back, on_page("Structure of dataset"), radio("Panel"),
          fwd, radio("Stacked time series"), fwd, fwd, on_page("Panel time dimension"), back,
          on_page("Panel data organization"), back, on_page("Structure of dataset"),
          press("gtk-cancel")});
    EXPECT_EQ(open_wizard(), nullptr);
    // Cancelling after choices were made on both paths leaves the undated structure that nulldata
    // gave.
    EXPECT_EQ(dataset->structure, CROSS_SECTION);
}

TEST(DataWizard, NewDatasetCanGoStraightToDataEntry)
{
    setup({});
    gui_clear_dataset();
    new_data_structure_dialog();
    dialog_run name;
    name.input = [](GtkWidget *d) { gtk_entry_set_text(GTK_ENTRY(entry_of(d)), "price"); };
    // OK brings up a second dialog asking for the series name, so its answer is queued in the step
    // just before. The step holds a reference to the run, which therefore has to outlive the walk.
    walk({radio("Time series"), spin(1, 6), fwd, radio("Annual"), fwd, start("2001"), fwd,
          toggle("start entering data values", true), [&name](GtkWidget *) { queue_input(name); },
          ok});
    EXPECT_TRUE(name.shown);
    EXPECT_FALSE(name.stayed_open);
    ASSERT_EQ(dataset->v, 2);
    EXPECT_STREQ(dataset->varname[1], "price");
    EXPECT_EQ(dataset->n, 6);
    EXPECT_STREQ(dataset->stobs, "2001");
    // The new series starts out with missing values, ready to be typed in.
    EXPECT_TRUE(std::isnan(dataset->Z[1][0]));
    GtkWidget *sheet = open_data_sheet_window();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(logged().find("nulldata 6\nsetobs 1 2001 --time-series\n"), std::string::npos);
    // The sheet is a window of its own that walk() doesn't close, so it is removed here before the
    // next test.
    gtk_widget_destroy(sheet);
    drain_events();
}

TEST(DataWizard, UnitNamesAreTakenOnlyWhenTicked)
{
    // Six rows in which country changes every second one, which fits three units of two periods.
    std::string csv = write_file("units.csv", "x,country\n1,AT\n2,AT\n3,BE\n4,BE\n5,CH\n6,CH\n");
    for (bool tick : {true, false}) {
        SCOPED_TRACE(tick ? "ticked" : "not ticked");
        setup({});
        ASSERT_EQ(import_csv(csv.c_str(), dataset, 0, nullptr), 0);
        // The import is called directly and not through the GUI, so the flag saying that data are
        // loaded is set by hand. The second setup() then empties the log and gives the panel
        // structure while keeping these data.
        data_status = 1;
        setup({"setobs 2 1:1 --stacked-time-series"});
        ASSERT_EQ(usable_group_names_series_id(dataset, 12), series_index(dataset, "country"));
        std::string before = logged();
        data_structure_dialog(nullptr, nullptr);
        // The walk picks the structure the data already have, so the unit names are the one thing
        // that can change: ticked, a single line is recorded; not ticked, nothing is.
        walk({radio("Panel"), fwd, radio("Stacked time series"), fwd, spin(0, 3), fwd,
              radio("Undated"), fwd, toggle("Take unit names from country?", tick), ok});
        int groups = panel_groups_series(dataset);
        if (tick) {
            EXPECT_EQ(groups, series_index(dataset, "country"));
            EXPECT_EQ(last_logged_line(), "setobs country --panel-groups");
        } else {
            EXPECT_EQ(groups, 0);
            EXPECT_EQ(logged(), before);
            EXPECT_STREQ(dialogs_last_message(), "No changes were made");
        }
    }
}

namespace {

// False both when the button isn't on the page and when it is there but not chosen.
bool is_active(GtkWidget *dlg, const char *label)
{
    GtkWidget *r = find_radio(current_page(dlg), label);
    return r != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r));
}

std::vector<std::string> sensitive_radios(GtkWidget *dlg)
{
    std::vector<std::string> out;
    // The search serves as a walk over the page: the predicate never accepts a widget, so every
    // one is visited and the labels come out in the order of the search.
    find_first(current_page(dlg), [&out](GtkWidget *w) {
        if (GTK_IS_RADIO_BUTTON(w) && gtk_widget_is_sensitive(w)) {
            out.push_back(gtk_button_get_label(GTK_BUTTON(w)));
        }
        return false;
    });
    return out;
}

// Compares the full list of usable choices, so an extra one or another order fails as well as a
// missing one.
step expect_choices(std::vector<std::string> offered, const char *active)
{
    return [offered, active](GtkWidget *dlg) {
        EXPECT_EQ(sensitive_radios(dlg), offered);
        EXPECT_TRUE(is_active(dlg, active)) << active;
    };
}

// Reads what the wizard itself put into the start spinner, unlike start(), which types a label.
step expect_start(const char *label)
{
    return [label](GtkWidget *dlg) {
        std::vector<GtkSpinButton *> s = spins_of(current_page(dlg));
        ASSERT_FALSE(s.empty());
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(s[0])), label);
    };
}

} // namespace

TEST(DataWizard, PagesOfferWhatTheDataAllow)
{
    const std::vector<std::string> all_panels = {"Stacked time series", "Stacked cross sections",
                                                 "Use index variables"};
    // Thirteen rows are prime, so neither stacked layout is offered, and what remains depends on
    // index series or dates. In the last case Year is 1990 on row 1 and again on row 11 (1989 + 11
    // - 10), so it restarts with each unit, and the wizard is expected to suggest annual periods
    // from 1990.
    struct {
        const char *what;
        std::vector<const char *> data;
        std::vector<step> steps;
    } cases[] = {
        {"13 observations with index candidates",
         {"nulldata 13", "series u = obs", "series t = (obs > 6) + 1"},
         {radio("Panel"), fwd, expect_choices({"Use index variables"}, "Use index variables")}},
        {"13 dated observations and no candidates",
         {"nulldata 13", "setobs 1 1990 --time-series", "series a = obs/2", "series b = obs/3"},
         {radio("Panel"), fwd, on_page("Panel data organization"),
          expect_choices({"Convert from side-by-side time series"},
                         "Convert from side-by-side time series")}},
        {"12 undated observations and no candidates",
         {"nulldata 12", "series a = obs/2"},
         {radio("Panel"), fwd,
          expect_choices({"Stacked time series", "Stacked cross sections"}, "Stacked time series"),
          [](GtkWidget *dlg) {
              GtkWidget *r = find_radio(current_page(dlg), "Use index variables");
              // The text is a copy to be freed, or null when there is no tooltip, which the
              // comparison reports as a failure.
              gchar *tip = gtk_widget_get_tooltip_text(r);
              EXPECT_STREQ(tip, "The data set contains no suitable index variables");
              g_free(tip);
          }}},
        {"hourly data",
         {"nulldata 30", "setobs 24 1:01 --time-series"},
         {radio("Time series"), fwd, [](GtkWidget *dlg) { EXPECT_TRUE(is_active(dlg, "Hourly")); }}},
        {"weeks dated on Thursdays start in 1800",
         {"nulldata 10"},
         {radio("Time series"), fwd, radio("Weekly"), fwd, radio("Thursday"), fwd,
          spin(0, 0), expect_start("1800-01-02")}},
        {"a year series in each unit",
         {"nulldata 20", "setobs 10 1:1 --stacked-time-series", "series Year = 1989 + obs - 10*(obs > 10)",
          "series x = obs"},
         {radio("Panel"), fwd, radio("Stacked time series"), fwd, fwd,
          [](GtkWidget *dlg) { EXPECT_TRUE(is_active(dlg, "Annual")); }, fwd,
          on_page("Panel first period"), expect_start("1990")}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        setup(c.data);
        data_structure_dialog(nullptr, nullptr);
        walk(c.steps);
    }
}

// Going back must show the 7 units and 5 periods typed before, not the values the page started
// with.
TEST(DataWizard, BackFromANewPanelKeepsTheCounts)
{
    setup({});
    gui_clear_dataset();
    new_data_structure_dialog();
    walk({radio("Panel"), spin(2, 7), spin(3, 5), fwd, on_page("Panel time dimension"), back,
          on_page("Structure of dataset"), [](GtkWidget *dlg) {
              std::vector<GtkSpinButton *> s = spins_of(current_page(dlg));
              ASSERT_EQ(s.size(), 4u);
              EXPECT_EQ(gtk_spin_button_get_value_as_int(s[2]), 7);
              EXPECT_EQ(gtk_spin_button_get_value_as_int(s[3]), 5);
              EXPECT_TRUE(is_active(dlg, "Panel"));
          }});
}

TEST(DataWizard, DailyDataWithGapsAreOfferedPaddingInstead)
{
    setup({"nulldata 5", "setobs 5 2021-03-01 --time-series", "series x = obs"});
    // the dates of the rows kept, with days missing between them
    ASSERT_EQ(dataset_allocate_obs_markers(dataset), 0);
    // Wednesday the 3rd and Friday the 5th of March are left out, so the five rows don't cover
    // consecutive weekdays.
    const char *dates[] = {"2021-03-01", "2021-03-02", "2021-03-04", "2021-03-08", "2021-03-09"};
    for (int t = 0; t < 5; t++) {
        dataset_set_marker(dataset, t, dates[t], nullptr);
    }
    dataset->markers = 2;
    int n = dataset->n, nmsg = dialogs_n_messages();
    // The answer has to be queued before the call, because the question comes up within it. An
    // emptied queue then shows that it was asked; after No there is neither a wizard nor a change
    // to the data.
    dialog_test_queue_response(GTK_RESPONSE_NO);
    data_structure_dialog(nullptr, nullptr);
    drain_events();
    EXPECT_EQ(dialog_test_n_queued(), 0) << "the padding question was asked";
    EXPECT_EQ(open_wizard(), nullptr);
    EXPECT_EQ(dataset->n, n);
    EXPECT_EQ(dialogs_n_messages(), nmsg);
}

TEST(DataWizard, NewDatasetAsksBeforeTheLoadedDataGo)
{
    // No keeps the data and opens no wizard; accepting clears the data at once, before anything is
    // chosen in the wizard.
    for (int answer : {GTK_RESPONSE_NO, GTK_RESPONSE_ACCEPT}) {
        setup(twelve);
        dialog_test_queue_response(answer);
        new_data_structure_dialog();
        drain_events();
        EXPECT_EQ(dialog_test_n_queued(), 0) << "asked";
        GtkWidget *wiz = open_wizard();
        EXPECT_EQ(wiz != nullptr, answer == GTK_RESPONSE_ACCEPT);
        EXPECT_EQ(dataset->Z == nullptr, answer == GTK_RESPONSE_ACCEPT) << "the loaded data went";
        if (wiz != nullptr) {
            // This test doesn't go through walk(), so it closes the wizard itself.
            gtk_widget_destroy(wiz);
        }
    }
}

TEST(DataWizard, NewPanelTimeAloneRecordsOnlyThatLine)
{
    setup({"nulldata 12", "setobs 4 1:1 --stacked-time-series", "series x = obs"});
    std::string before = logged();
    data_structure_dialog(nullptr, nullptr);
    walk({radio("Panel"), fwd, radio("Stacked time series"), fwd, spin(0, 3), fwd,
          radio("Quarterly"), fwd, start("1990:2"), fwd, ok});
    // The panel already has 3 units of 4 periods, so choosing that again adds no line for the
    // structure; the log grows by the dating of the periods alone.
    EXPECT_EQ(logged(), before + "setobs 4 1990:2 --panel-time\n");
    EXPECT_EQ(dataset->panel_pd, 4);
    EXPECT_EQ(dataset->structure, STACKED_TIME_SERIES);
}

TEST(DataWizard, CancelledNewDatasetLeavesAnEmptySeriesList)
{
    setup(twelve);
    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
    new_data_structure_dialog();
    // Accepting the question has already removed the loaded data, and cancelling the wizard
    // afterwards doesn't bring them back.
    walk({press("gtk-cancel")});
    EXPECT_EQ(data_status, 0);
    populate_varlist();  // the cleared data keep their counts but have no series
    GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(mdata->listbox));
    EXPECT_EQ(gtk_tree_model_iter_n_children(m, nullptr), 0);
}
