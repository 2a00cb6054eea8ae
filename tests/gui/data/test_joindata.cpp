// The join dialog: the command it composes from the entries, the join it
// runs (checked against the same line in sikvocli), the input it refuses
// with the data left as they were, and the paging of long series lists.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "join-gui.h"
#include "notyet.h"
#include "temp_home.h"
#include "test_mainwin_fixture.h"

namespace {

// Registered during static initialisation so that it is in place before the tests start;
// googletest owns the object and deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Starts each case from four rows with k = 1,2,3,4 and j = 1,1,2,2, the inner keys of the joins
// below. Answers left in the dialog queue are dropped, so that one case can't answer the next
// one's dialog. The lines go into the log as well, since a replay needs them to rebuild the
// dataset.
void setup(void)
{
    test_main_window();
    dialogs_set_test_mode(1);
    not_available_yet_set_quiet(1);
    dialog_test_clear_queue();
    free_command_stack();
    for (const char *l : {"nulldata 4", "series k = obs", "series j = (obs > 2) + 1"}) {
        ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l;
        add_command_to_stack(l, 0);
    }
    mark_dataset_as_modified();
    populate_varlist();
}

// Finds a widget by the name given to it. GTK returns the type's name for a widget without one, so
// the comparison never meets a null. A missing widget is recorded as a failure but still returned
// as null.
GtkWidget *named(GtkWidget *dlg, const char *name)
{
    GtkWidget *w = find_first(dlg, [name](GtkWidget *c) {
        return strcmp(gtk_widget_get_name(c), name) == 0;
    });
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// What goes into the dialog's entries. A field left out is an empty string, so that entry is
// emptied and keeps nothing the dialog may have put there.
struct fields {
    const char *import = "", *as = "", *ik1 = "", *ik2 = "", *ok1 = "", *ok2 = "", *filter = "",
               *aggr = "";
};

// The closure copies the struct but not the text it points to, so those strings must live until
// the dialog has been filled.
dialog_input fill(fields f)
{
    return [f](GtkWidget *d) {
        const std::pair<const char *, const char *> vals[] = {
            {"import", f.import}, {"named", f.as}, {"ikey1", f.ik1}, {"ikey2", f.ik2},
            {"okey1", f.ok1},     {"okey2", f.ok2}, {"filter", f.filter}, {"aggr", f.aggr}};
        for (auto &v : vals) {
            gtk_entry_set_text(GTK_ENTRY(named(d, v.first)), v.second);
        }
    };
}

// Runs one join dialog from opening to end. The input is queued first because the dialog is shown
// within gui_join_data(). In the result, stayed_open tells refused input from a join that went
// through.
dialog_run join_with(const std::string &file, dialog_input input, int type = SIKVO_CSV)
{
    dialog_run run;
    run.input = std::move(input);
    queue_input(run);
    EXPECT_EQ(gui_join_data(file.c_str(), type), 0);
    drain_events();
    return run;
}

// The last line of the command log, its continuation lines joined.
std::string last_command(void)
{
    std::string log = logged();
    for (size_t p; (p = log.find(" \\\n  ")) != std::string::npos;) {
        // The pattern is five characters long: a blank, the backslash, the newline and two blanks
        // of indent. One blank replaces them, so a command broken over several lines compares as a
        // single line.
        log.replace(p, 5, " ");
    }
    // The newlines at the end go first; otherwise the last one would be taken for the start of the
    // command and the result would be empty.
    while (!log.empty() && log.back() == '\n') {
        log.pop_back();
    }
    size_t p = log.rfind('\n');
    return p == std::string::npos ? log : log.substr(p + 1);
}

// Copies the values of a series. For an unknown name series_index() gives dataset->v, which is
// past the last series, so the result is empty and the caller's size check fails instead of
// reading out of bounds.
std::vector<double> values_of(const char *name)
{
    int v = series_index(dataset, name);
    return v > 0 && v < dataset->v ? std::vector<double>(dataset->Z[v], dataset->Z[v] + dataset->n)
                                   : std::vector<double>{};
}

// The column key has one row per value of k, while kk has two rows for each value of j, so joining
// on kk needs an aggregation.
std::string keyed_csv(void)
{
    return write_file("keyed.csv", "key,kk,v,g,j\n1,1,10,5,1\n2,1,20,6,1\n3,2,30,7,2\n4,2,40,8,2\n");
}

} // namespace

TEST(JoinDialog, ComposesRunsAndRecordsTheJoin)
{
    std::string f = keyed_csv();
    // The values follow from the file: the sum over kk is 10 + 20 = 30 and 30 + 40 = 70; seq:2
    // takes the second match, 20 and 40; the filter drops rows 1 and 2, which leaves them missing.
    // A lone first outer key is written with a trailing comma. A second inner key without a first
    // is left out of the command, and the rows are matched by position.
    struct {
        const char *what;
        fields in;
        std::string cmd;  // after the quoted file name
        const char *series;
        std::vector<double> want;
    } cases[] = {
        {"one inner and one outer key", {.import = "v", .ik1 = "k", .ok1 = "key"},
         " v --ikey=k --okey=key", "v", {10, 20, 30, 40}},
        {"a new name", {.import = "g", .as = "gg", .ik1 = "k", .ok1 = "key"},
         " gg --data=g --ikey=k --okey=key", "gg", {5, 6, 7, 8}},
        {"two inner keys, the first outer only",
         {.import = "v", .ik1 = "k", .ik2 = "j", .ok1 = "key"},
         " v --ikey=k,j --okey=key,", "v", {10, 20, 30, 40}},
        {"an aggregation over a coarser key", {.import = "v", .ik1 = "j", .ok1 = "kk", .aggr = "sum"},
         " v --ikey=j --okey=kk --aggr=sum", "v", {30, 30, 70, 70}},
        {"a filter", {.import = "v", .ik1 = "k", .ok1 = "key", .filter = "g > 6"},
         " v --ikey=k --okey=key --filter=\"g > 6\"", "v", {NAN, NAN, 30, 40}},
        {"seq with a number", {.import = "v", .ik1 = "j", .ok1 = "kk", .aggr = "seq:2"},
         " v --ikey=j --okey=kk --aggr=seq:2", "v", {20, 20, 40, 40}},
        {"a second inner key without a first", {.import = "v", .ik2 = "j"}, " v", "v", {10, 20, 30, 40}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        setup();
        dialog_run run = join_with(f, fill(c.in));
        EXPECT_FALSE(run.stayed_open) << dialogs_last_message();
        std::string line = "join \"" + f + "\"" + c.cmd;
        EXPECT_EQ(last_command(), line);
        std::vector<double> got = values_of(c.series);
        ASSERT_EQ(got.size(), c.want.size());
        std::string script;
        for (size_t t = 0; t < got.size(); t++) {
            // Missing values are compared by kind first, because NaN is unequal even to itself and
            // would fail a plain comparison.
            EXPECT_EQ(std::isnan(got[t]), std::isnan(c.want[t])) << t;
            if (!std::isnan(c.want[t])) {
                EXPECT_EQ(got[t], c.want[t]) << t;
            }
            // Adds one printing line per row for the console, whose rows count from 1. The labels
            // v1 to v4 stand for the row, whatever the series is called.
            script += "printf \"v" + std::to_string(t + 1) + "=%g\\n\", " + c.series + "[" +
                      std::to_string(t + 1) + "]\n";
        }
        std::string out = replay_log(script);
        for (size_t t = 0; t < got.size(); t++) {
            // The expected values are whole numbers, so the cast loses nothing and gives the same
            // text as %g.
            std::string want = std::isnan(c.want[t]) ? "nan" : std::to_string((int) c.want[t]);
            EXPECT_EQ(printed_value(out, "v" + std::to_string(t + 1)), want) << out;
        }
    }
}

TEST(JoinDialog, RefusedInputLeavesTheDataAsTheyWere)
{
    std::string f = keyed_csv();
    // Key 2 has two rows, 20 and 21, so without an aggregation there is no single value to import.
    std::string dup = write_file("dupkeys.csv", "key,v\n1,10\n2,20\n2,21\n3,30\n4,40\n");
    struct {
        const char *what;
        std::string file;
        // Mistakes of three kinds: a join that fails when it is run, an entry refused for its
        // content, and an entry missing where another one needs it. The key "k --verbose" must not
        // pass, since it would add an option to the command.
        fields in;
        const char *message;  // part of the message; null: only the focus moves
    } cases[] = {
        {"a key repeated in the file", dup, {.import = "v", .ik1 = "k", .ok1 = "key"},
         "aggregation"},
        {"a key missing from the file", f, {.import = "v", .ik1 = "k", .ok1 = "nokey"}, "nokey"},
        {"a key missing from the dataset", f, {.import = "v", .ik1 = "nokey", .ok1 = "key"}, "nokey"},
        {"seq without a number", f, {.import = "v", .ik1 = "j", .ok1 = "kk", .aggr = "seq:a"},
         "requires an integer parameter"},
        {"an outer key without an inner one", f, {.import = "v", .ok1 = "key"}, nullptr},
        {"nothing to import", f, {.ik1 = "k"}, nullptr},
        {"a key that is no name", f, {.import = "v", .ik1 = "k --verbose", .ok1 = "key"},
         "illegal char"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        setup();
        std::string before = logged();
        int nvars = dataset->v, nmsg = dialogs_n_messages();
        dialog_run run = join_with(c.file, fill(c.in));
        // The dialog has to stay open so that the entry can be corrected, with no series added and
        // nothing recorded.
        EXPECT_TRUE(run.stayed_open);
        EXPECT_EQ(dataset->v, nvars);
        EXPECT_EQ(logged(), before);
        if (c.message != nullptr) {
            EXPECT_NE(std::string(dialogs_last_message()).find(c.message), std::string::npos)
                << dialogs_last_message();
        } else {
            EXPECT_EQ(dialogs_n_messages(), nmsg);
        }
    }
}

TEST(JoinDialog, HeaderlessFileAddsNoHeader)
{
    std::string f = write_file("noheader.csv", "1,10\n2,20\n3,30\n4,40\n");
    setup();
    std::vector<std::string> names;
    // The names of the columns aren't written in the file, so the test reads them from the
    // dialog's list and fills the entries with what it finds there: the second row as the key, the
    // third as the series.
    dialog_run run = join_with(f, [&names](GtkWidget *d) {
        GtkTreeView *files = GTK_TREE_VIEW(named(d, "file-list"));
        GtkTreeModel *m = gtk_tree_view_get_model(files);
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
            gchar *s = nullptr;
            gtk_tree_model_get(m, &it, 0, &s, -1);
            names.push_back(s);
            g_free(s);
        }
        ASSERT_EQ(names.size(), 3u);
        fill({.import = names[2].c_str(), .ik1 = "k", .ok1 = names[1].c_str()})(d);
    });
    // Repeated outside the closure, because the assertion there leaves the closure alone and the
    // lines below index the vector.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "$obsmajor");
    EXPECT_FALSE(run.stayed_open) << dialogs_last_message();
    std::string line = last_command();
    EXPECT_NE(line.find(" --no-header"), std::string::npos) << line;
    EXPECT_EQ(values_of(names[2].c_str()), (std::vector<double>{10, 20, 30, 40}));
}

// A native data file has no observation column: its first series is
// listed and can be imported like the others.
TEST(JoinDialog, NativeFilesListEverySeries)
{
    std::string f = std::string(test_home_dir()) + "/joinme.sdx";
    for (const char *l : {"nulldata 4", "series k = obs", "series first = 10 * obs",
                          "series second = -obs"}) {
        // The file is made from a dataset of its own before setup() runs; setup() then replaces
        // that dataset and empties the log, so the series first can come back just through the
        // join.
        ASSERT_EQ(run_tuvik_line(l, 0), 0) << l;
    }
    ASSERT_EQ(run_tuvik_line(("store \"" + f + "\" k first second").c_str(), 0), 0);
    setup();
    std::vector<std::string> names;
    dialog_run run = join_with(
        f,
        [&names](GtkWidget *d) {
            GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(named(d, "file-list")));
            GtkTreeIter it;
            for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok;
                 ok = gtk_tree_model_iter_next(m, &it)) {
                gchar *s = nullptr;
                gtk_tree_model_get(m, &it, 0, &s, -1);
                names.push_back(s);
                g_free(s);
            }
            fill({.import = "first", .ik1 = "k", .ok1 = "k"})(d);
        },
        SIKVO_NATIVE_DATA);
    // After "$obsmajor" come the three stored series in file order, the first of them included.
    EXPECT_EQ(names, (std::vector<std::string>{"$obsmajor", "k", "first", "second"}));
    EXPECT_FALSE(run.stayed_open) << dialogs_last_message();
    EXPECT_EQ(values_of("first"), (std::vector<double>{10, 20, 30, 40}));
    g_remove(f.c_str());
}

TEST(JoinDialog, LongListsArePagedInFifties)
{
    std::string head = "key", row = "1";
    // With the key this makes 120 names, which fill pages of 50, 50 and 20. The key takes the
    // first place, so page one ends at s49.
    for (int i = 1; i <= 119; i++) {
        head += ",s" + std::to_string(i);
        row += "," + std::to_string(i);
    }
    std::string f = write_file("wide.csv", head + "\n" + row + "\n");
    setup();
    std::vector<std::string> pages;
    dialog_run run = join_with(f, [&pages](GtkWidget *d) {
        GtkTreeView *files = GTK_TREE_VIEW(named(d, "file-list"));
        GtkWidget *next = named(d, "file-next");
        ASSERT_NE(next, nullptr);
        for (int p = 0; p < 3; p++) {
            GtkTreeModel *m = gtk_tree_view_get_model(files);
            int n = gtk_tree_model_iter_n_children(m, nullptr);
            GtkTreeIter a, b;
            gtk_tree_model_iter_nth_child(m, &a, nullptr, 0);
            gtk_tree_model_iter_nth_child(m, &b, nullptr, n - 1);
            gchar *first = nullptr, *last = nullptr;
            gtk_tree_model_get(m, &a, 0, &first, -1);
            gtk_tree_model_get(m, &b, 0, &last, -1);
            // The mark shows that the button for the next page was usable; it must be missing on
            // the third page. The page is noted before the click that leaves it.
            pages.push_back(std::string(first) + ".." + last +
                            (gtk_widget_is_sensitive(next) ? " >>" : ""));
            g_free(first);
            g_free(last);
            gtk_button_clicked(GTK_BUTTON(next));
        }
        EXPECT_FALSE(gtk_widget_is_sensitive(named(d, "dataset-next"))) << "the dataset's list has no pages";
        EXPECT_TRUE(gtk_widget_is_sensitive(named(d, "file-prev")));
    });
    run.stayed_open = false;
    EXPECT_EQ(pages, (std::vector<std::string>{"key..s49 >>", "s50..s99 >>", "s100..s119"}));
}

TEST(JoinDialog, ArrowsDoubleClicksAndClearFillTheEntries)
{
    std::string f = keyed_csv();
    setup();
    join_with(f, [](GtkWidget *d) {
        auto select = [d](const char *list, int row) {
            GtkTreeView *v = GTK_TREE_VIEW(named(d, list));
            GtkTreePath *p = gtk_tree_path_new_from_indices(row, -1);
            gtk_tree_selection_select_path(gtk_tree_view_get_selection(v), p);
            gtk_tree_path_free(p);
        };
        auto text = [d](const char *name) {
            return std::string(gtk_entry_get_text(GTK_ENTRY(named(d, name))));
        };
        auto arrow_into = [d](const char *entry) {
            GtkWidget *target = named(d, entry);
            // The arrow buttons are told apart by the entry each one carries as object data, so
            // the test finds the button by its target and not by its place in the dialog.
            GtkWidget *b = find_first(d, [target](GtkWidget *w) {
                return GTK_IS_BUTTON(w) && g_object_get_data(G_OBJECT(w), "entry") == target;
            });
            ASSERT_NE(b, nullptr) << entry;
            gtk_button_clicked(GTK_BUTTON(b));
        };
        select("file-list", 0);  // "$obsmajor" is a key, never a series to import
        arrow_into("import");
        EXPECT_EQ(text("import"), "");
        arrow_into("okey1");
        EXPECT_EQ(text("okey1"), "$obsmajor");
        // Rows count from 0 in the list "$obsmajor", key, kk, v, so row 3 is v. In the dataset's
        // list below, k is row 0 and j is row 1.
        select("file-list", 3);
        arrow_into("import");
        EXPECT_EQ(text("import"), "v");
        select("dataset-list", 1);
        arrow_into("ikey2");
        EXPECT_EQ(text("ikey2"), "j");
        GtkTreePath *p = gtk_tree_path_new_from_indices(0, -1);
        // Does what a double click on k does. The name goes into the first inner key, which is
        // still empty, although the second has been filled already.
        gtk_tree_view_row_activated(GTK_TREE_VIEW(named(d, "dataset-list")), p, nullptr);
        gtk_tree_path_free(p);
        EXPECT_EQ(text("ikey1"), "k");
        set_toggle_label(d, "show details of importation", true);
        press_button(d, (gpointer) "gtk-clear");
        // The joined text is empty only if all three entries are. The outer key is expected to
        // survive the clearing, while the tick for details is taken away.
        EXPECT_EQ(text("import") + text("ikey1") + text("ikey2"), "");
        EXPECT_EQ(text("okey1"), "$obsmajor");
        GtkWidget *details = find_first(d, [](GtkWidget *w) {
            return GTK_IS_CHECK_BUTTON(w) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)),
                                                       "show details of importation") == 0;
        });
        EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(details)));
        press_button(d, (gpointer) "gtk-cancel");
    });
    // An index equal to the series count means that the name is unknown: the dialog was cancelled,
    // so v was not imported.
    EXPECT_EQ(series_index(dataset, "v"), dataset->v);
}

TEST(JoinDialog, DetailsOfImportationAreShownAndRecorded)
{
    std::string f = keyed_csv();
    setup();
    dialog_run run = join_with(f, [](GtkWidget *d) {
        fill({.import = "v", .ik1 = "k", .ok1 = "key"})(d);
        set_toggle_label(d, "show details of importation", true);
    });
    EXPECT_FALSE(run.stayed_open);
    // The tick becomes an option at the end of the command, so a replay shows the same details.
    EXPECT_EQ(last_command(), "join \"" + f + "\" v --ikey=k --okey=key --verbose");
    GtkWidget *report = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        // The report opens in a window of its own, which the dialog doesn't hand back, so it is
        // found by its title.
        if (t != nullptr && strcmp(t, "sikvo: join") == 0) {
            report = GTK_WIDGET(l->data);
        }
    }
    g_list_free(tops);
    ASSERT_NE(report, nullptr);
    GtkWidget *tv = find_widget(report, GTK_TYPE_TEXT_VIEW);
    ASSERT_NE(tv, nullptr);
    EXPECT_FALSE(view_text(tv).empty());
    // The report outlives the dialog and has to be closed here, or a later search by title could
    // find it.
    gtk_widget_destroy(report);
}
