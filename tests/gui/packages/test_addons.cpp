// The add-on front ends: DB.NOMICS browsed, searched and a series
// imported from recorded replies of its web API, the series code dialog, regularised
// least squares from its model dialog, and the map options.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "bundle_menus.h"
#include "dbnomics_browse.h"
#include "dbnomics_data.h"
#include "dbnomics_search.h"
#include "datafiles.h"
#include "textbuf.h"
#include "dbnomics_server.h"
#include "dialog_steps_util.h"
#include "dialogs_tasks.h"
#include "fncall.h"
#include "fncall_addons.h"
#include "gui_test_util.h"
#include "selector_test_util.h"
#include "mainwin_actions_util.h"
#include "viewers.h"
#include "test_mainwin_fixture.h"

namespace {

// Drives the DB.NOMICS windows, the kupod dialog and the map options inside one running program,
// then checks the windows, the dataset and the command log they leave behind. Windows are found by
// role among GTK's toplevels, so a test acts, lets pending events run and then looks up the window
// that should have appeared. Dialog answers have to be queued before the call that opens the
// dialog. The tests share the global dataset, data_status, open_selector and command log, which
// the fixtures and some helpers reset. This constant's initialiser registers the test environment
// before main runs.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// The open windows of a role, newest last.
std::vector<windata_t *> windows_of(int role)
{
    std::vector<windata_t *> out;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next) {
        // Toplevels without "vwin" data, such as plain dialogs, give NULL here and are passed
        // over.
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (vwin != nullptr && vwin->role == role) out.push_back(vwin);
    }
    // GTK hands over a new list but no references to the windows, so the list alone is freed and
    // the returned pointers are good only while their windows stay open.
    g_list_free(tops);
    return out;
}

// Returns the whole text of the window's buffer as a copy. The FALSE argument leaves out text
// hidden by an invisible tag, so comparisons see what the user sees.
std::string text_of(windata_t *vwin)
{
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    gchar *s = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
    std::string out = s;
    g_free(s);
    return out;
}

// Joins columns 0 and 1 of each top-level row with a blank, so code "TEST" and name "Test
// Statistics Office" give "TEST Test Statistics Office". The model hands out copies of its
// strings, hence the two g_free calls per row.
std::vector<std::string> list_rows(windata_t *vwin)
{
    std::vector<std::string> out;
    GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar *c = nullptr, *n = nullptr;
        gtk_tree_model_get(m, &it, 0, &c, 1, &n, -1);
        out.push_back(std::string(c) + " " + n);
        g_free(c);
        g_free(n);
    }
    return out;
}

// Selects the top-level row with the zero-based index i but does not open it; callers go on with
// dbnomics_open_row or a toolbar click, which work on the selection.
void select_row(windata_t *vwin, int i)
{
    GtkTreePath *p = gtk_tree_path_new_from_indices(i, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox)), p);
    gtk_tree_path_free(p);
}

// "Add to dataset" of a DB.NOMICS data window with no data open, the name
// dialog taken as it comes (*asked: whether it was shown).
int add_with_no_data_open(windata_t *vwin, bool *asked)
{
    // An empty dataset together with data_status 0 is the state of having no data open. Both are
    // set, so the add starts a new dataset instead of merging into whatever an earlier step left.
    if (dataset != nullptr) destroy_dataset(dataset);
    dataset = datainfo_new();
    data_status = 0;
    dialog_run run;
    // The answer is queued first because the name dialog comes up inside add_dbnomics_data;
    // run.shown then tells whether it did.
    queue_input(run);
    int err = add_dbnomics_data(vwin);
    *asked = run.shown;
    return err;
}

// Each test gets its own server: gtest builds a new fixture object per test, and as a member the
// server outlives TearDown, so it is still there while the windows are being closed.
struct Dbnomics : ::testing::Test {
    dbnomics_server server;
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to send
        // requests without a listening port.
        ASSERT_GT(server.port, 0);
        test_main_window();
    }
    // Runs after a failed assertion too, so windows left by a test that stopped halfway are not
    // counted by windows_of in the next one.
    void TearDown() override
    {
        close_program_windows_but_main();
        // the database a test opened would keep the next test's log from
        // recording its own "open" line
        set_db_name(nullptr, 0, nullptr);
    }
};

// Walks the whole path by hand: each dbnomics_open_row opens the next level from the selected row,
// and the new window is then looked up by its role. The last step puts the fetched series into an
// empty dataset and checks values, label and log line.
TEST_F(Dbnomics, BrowseToASeriesAndImportIt)
{
    // providers, then the provider's category tree, a category, its dataset
    ASSERT_NE(dbnomics_browser(DBNbrowse, nullptr, nullptr), nullptr);
    windata_t *prov = windows_of(DBNbrowse).back();
    EXPECT_EQ(list_rows(prov), (std::vector<std::string>{"TEST Test Statistics Office",
                                                          "BANK Central Bank of Examples"}));
    select_row(prov, 0);
    dbnomics_open_row(prov);
    windata_t *cats = windows_of(DBN_CATEGORIES).back();
    EXPECT_EQ(list_rows(cats), (std::vector<std::string>{"NA National accounts", "PRICES Consumer prices"}));
    select_row(cats, 0);
    dbnomics_open_row(cats);
    // The category tree and the opened category share one role, so back() has to give the newer
    // window. The check against cats stops the test from reading the first tree twice.
    windata_t *node = windows_of(DBN_CATEGORIES).back();
    ASSERT_NE(node, cats);
    EXPECT_EQ(list_rows(node), (std::vector<std::string>{"GDP Gross domestic product",
                                                          "CONS Household consumption"}));
    select_row(node, 0);
    dbnomics_open_row(node);
    windata_t *series = windows_of(DBN_SERIES).back();
    EXPECT_EQ(list_rows(series), (std::vector<std::string>{"A.FR Annual – France",
                                                            "Q.FR Quarterly – France"}));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(series->status)), "showing series 1-2 of 2");
    // the series row fetches the series into a data window
    select_row(series, 0);
    dbnomics_open_row(series);
    std::vector<windata_t *> data = windows_of(DBNOMICS_DATA);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(data[0]->toplevel)), "sikvo: A.FR");
    std::string shown = text_of(data[0]);
    EXPECT_NE(shown.find("TEST/GDP/A.FR"), std::string::npos) << shown;
    // The leading newline ties the match to the start of a row. The row is then cut out without
    // its newlines: with one at 40 and the next at 60, substr(41, 19) takes characters 41 to 59.
    // Its last two characters must be the missing-value mark.
    size_t at = shown.find("\n2017 ");
    ASSERT_NE(at, std::string::npos) << shown;
    std::string line = shown.substr(at + 1, shown.find('\n', at + 1) - at - 1);
    EXPECT_EQ(line.substr(line.size() - 2), "NA") << line;

    // "Add to dataset" with no data open makes the series the dataset
    bool asked = false;
    ASSERT_EQ(add_with_no_data_open(data[0], &asked), 0) << sikvo_errmsg_get();
    EXPECT_TRUE(asked);
    // The dot of the code A.FR has become an underscore in the series name. The two fatal checks
    // guard the loop below, which reads five values of series v.
    int v = current_series_index(dataset, "A_FR");
    ASSERT_GT(v, 0) << dataset->varname[1];
    ASSERT_EQ(dataset->n, 5);
    EXPECT_EQ(dataset->pd, 1);
    EXPECT_STREQ(dataset->stobs, "2015");
    // Annual data from 2015 put index 2 at 2017, the same year whose row ended in NA in the
    // window. NaN never compares equal, not even to itself, so that entry needs isnan.
    const double want[] = {100.5, 102.25, NAN, 106, 108.125};
    for (int t = 0; t < 5; t++) {
        if (std::isnan(want[t])) {
            EXPECT_TRUE(std::isnan(dataset->Z[v][t]));
        } else {
            EXPECT_DOUBLE_EQ(dataset->Z[v][t], want[t]) << t;
        }
    }
    EXPECT_STREQ(series_get_label(dataset, v), "TEST/GDP/A.FR: Annual – France");
    EXPECT_NE(logged().find("data TEST/GDP/A.FR --name=A_FR"), std::string::npos) << logged();
}

// Each bad code must fail in the same way: a non-zero return, exactly one more message that names
// the code, and no data window.
TEST_F(Dbnomics, FailedRequestsShowAMessageNamingTheCode)
{
    struct { const char *code; const char *msg; } cases[] = {
        {"TEST/GDP/NOPE", "TEST/GDP/NOPE: not found on DB.NOMICS"},
        {"TEST/BAD/X", "TEST/BAD/X: the reply of DB.NOMICS is not valid data"},
        {"NOSLASH", "NOSLASH: a series code is provider/dataset/series"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.code);
        // The message count runs on through the cases, so each one measures from its own starting
        // value.
        int n = dialogs_n_messages();
        EXPECT_NE(dbnomics_get_series_call(c.code), 0);
        EXPECT_EQ(dialogs_n_messages(), n + 1);
        EXPECT_NE(std::string(dialogs_last_message()).find(c.msg), std::string::npos)
            << dialogs_last_message();
        EXPECT_TRUE(windows_of(DBNOMICS_DATA).empty());
    }
}

TEST_F(Dbnomics, SeriesCodeDialogTakesTheCodeOrStaysOpen)
{
    // Both a refused entry and Cancel return -1; what tells them apart is whether the dialog
    // stayed open. The third case types a good code and cancels, so the text alone must not decide
    // the result.
    struct { const char *typed; bool ok; int ret; bool stays; } cases[] = {
        {"TEST/GDP/Q.FR", true, 0, false},
        {"", true, -1, true},          // empty: the focus goes back, the dialog stays
        {"TEST/GDP/Q.FR", false, -1, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.typed);
        dialog_run run;
        std::string typed = c.typed;
        run.ok = c.ok;
        run.input = [typed](GtkWidget *dlg) {
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dlg)), "sikvo: dbnomics access");
            gtk_entry_set_text(GTK_ENTRY(find_widget(dlg, GTK_TYPE_ENTRY)), typed.c_str());
        };
        queue_input(run);
        // Starting from null makes the free below harmless in the cases that return -1, and the
        // string is compared only after a return of 0.
        char *code = nullptr;
        EXPECT_EQ(dbnomics_dialog(&code, nullptr), c.ret);
        EXPECT_EQ(run.stayed_open, c.stays);
        if (c.ret == 0) {
            EXPECT_STREQ(code, c.typed);
        }
        free(code);
    }
}

// ---- the list windows ----

// Clicks the toolbar button of the list window with that tooltip.
void click_tool(windata_t *vwin, const char *tip)
{
    // Buttons are told apart by tooltip text. The lookup returns a new string, or NULL for a
    // widget that is not a tool button, and g_free takes both.
    GtkWidget *b = find_first(vwin->toolbar, [tip](GtkWidget *w) {
        gchar *t = GTK_IS_TOOL_BUTTON(w) ? gtk_widget_get_tooltip_text(w) : nullptr;
        bool same = t != nullptr && strcmp(t, tip) == 0;
        g_free(t);
        return same;
    });
    // A fatal assertion in a helper returns from the helper only; the calling test is marked as
    // failed but runs on.
    ASSERT_NE(b, nullptr) << tip;
    // Emitting the signal runs the handlers directly, without pointer events; pending events are
    // then drained so that a window opened by the click can be looked up at once.
    g_signal_emit_by_name(b, "clicked");
    drain_events();
}

TEST_F(Dbnomics, ListWindowsAreTitledAndOpenOncePerPath)
{
    struct { int role; const char *path; const char *title; } cases[] = {
        {DBNbrowse, nullptr, "sikvo: DB.NOMICS providers"},
        {DBN_CATEGORIES, "TEST", "sikvo: TEST categories"},
        {DBN_DATASETS, "TEST", "sikvo: TEST datasets"},
        {DBN_SERIES, "TEST/GDP", "sikvo: TEST/GDP"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.title);
        windata_t *w = dbnomics_browser(c.role, c.path, nullptr);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w->toplevel)), c.title);
        // A second call with the same role and path must give back the same window pointer, and
        // the count of one shows that no twin was made.
        EXPECT_EQ(dbnomics_browser(c.role, c.path, nullptr), w);
        EXPECT_EQ(windows_of(c.role).size(), 1u);
    }
    // the toolbar opens the selected row's next level
    windata_t *dsets = windows_of(DBN_DATASETS).back();
    select_row(dsets, 0);
    click_tool(dsets, "List series");
    EXPECT_EQ(windows_of(DBN_SERIES).size(), 1u);   // TEST/GDP, raised
    // with DBN_DSETS set a provider opens its datasets
    close_program_windows_but_main();
    windata_t *prov = dbnomics_browser(DBNbrowse, nullptr, nullptr);
    select_row(prov, 0);
    // Environment variables hold for the whole process, so this one is set just around the click.
    // click_tool drains the events before returning, so the handler has run before the variable is
    // removed.
    g_setenv("DBN_DSETS", "1", TRUE);
    click_tool(prov, "List datasets");
    g_unsetenv("DBN_DSETS");
    EXPECT_TRUE(windows_of(DBN_CATEGORIES).empty());
    ASSERT_EQ(windows_of(DBN_DATASETS).size(), 1u);
    EXPECT_EQ(list_rows(windows_of(DBN_DATASETS)[0]).size(), 3u);
}

// A double click on a provider opens its category tree; the toolbar's
// "List datasets" opens the paged list of its datasets with their
// dimensions, with nothing set in the environment.
TEST_F(Dbnomics, ProvidersOpenTheirCategoriesOrTheirDatasetList)
{
    // Clears a value that may come from the shell running the tests, which would change what a
    // provider opens.
    g_unsetenv("DBN_DSETS");
    windata_t *prov = dbnomics_browser(DBNbrowse, nullptr, nullptr);
    ASSERT_NE(prov, nullptr);
    drain_events();
    select_row(prov, 0);
    // GtkTreeView takes row clicks from its bin window only, so the event must name that window.
    // The extra reference is needed because gdk_event_free releases the event's window. The
    // coordinates stay at 0, 0, the top left corner of the rows.
    GdkEvent *ev = gdk_event_new(GDK_2BUTTON_PRESS);
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(prov->listbox))));
    ev->button.button = 1;
    ev->button.device = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    gtk_widget_event(prov->listbox, ev);
    gdk_event_free(ev);
    drain_events();
    EXPECT_EQ(windows_of(DBN_CATEGORIES).size(), 1u);
    EXPECT_TRUE(windows_of(DBN_DATASETS).empty());

    click_tool(prov, "List datasets");
    ASSERT_EQ(windows_of(DBN_DATASETS).size(), 1u);
    windata_t *dsets = windows_of(DBN_DATASETS)[0];
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dsets->toplevel)), "sikvo: TEST datasets");
    EXPECT_EQ(list_rows(dsets).size(), 3u);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(dsets->status)), "showing datasets 1-3 of 3");
    // the list has the pager and the dimensions of its datasets
    GtkWidget *next = (GtkWidget *) g_object_get_data(G_OBJECT(dsets->toolbar), "next-button");
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(next));
    select_row(dsets, 0);
    // Counting before the click checks for one new window, whatever is open already.
    size_t before = windows_of(DBN_SERIES).size();
    click_tool(dsets, "List series");
    EXPECT_EQ(windows_of(DBN_SERIES).size(), before + 1);
}

// The steps build on each other, as the pager keeps its position. With 100 rows a page, "Last"
// starts at 250 - 100 + 1 = 151 to show a full page, and "Previous" goes back 100 from there to
// 51, not to 101. So each step shows 100 rows.
TEST_F(Dbnomics, TheDatasetPagerStepsThroughTwoHundredAndFifty)
{
    windata_t *w = dbnomics_browser(DBN_DATASETS, "BANK", nullptr);
    ASSERT_NE(w, nullptr);
    struct { const char *button; const char *status; const char *first; } steps[] = {
        {nullptr, "showing datasets 1-100 of 250", "D001"},
        {"Next", "showing datasets 101-200 of 250", "D101"},
        {"Last", "showing datasets 151-250 of 250", "D151"},
        {"Previous", "showing datasets 51-150 of 250", "D051"},
        {"First", "showing datasets 1-100 of 250", "D001"},
    };
    for (auto &s : steps) {
        SCOPED_TRACE(s.status);
        if (s.button) click_tool(w, s.button);
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w->status)), s.status);
        std::vector<std::string> rows = list_rows(w);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].substr(0, 4), s.first);
        EXPECT_EQ(rows.size(), 100u);
    }
}

// ---- DB.NOMICS search ----

// The search text typed into a list window's find entry with the scope
// chosen in the combo beside it, as Enter sends it.
void search_in(windata_t *vwin, int scope, const char *text)
{
    ASSERT_NE(vwin->finder, nullptr);
    // The search starts from the entry's parent, so the combo found is the one beside the entry
    // and not one elsewhere in the window.
    GtkWidget *combo = find_first(gtk_widget_get_parent(vwin->finder), [](GtkWidget *w) {
        return GTK_IS_COMBO_BOX(w);
    });
    ASSERT_NE(combo, nullptr);
    // Scope and text both have to be in place before "activate" is sent, since that signal starts
    // the search.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), scope);
    gtk_entry_set_text(GTK_ENTRY(vwin->finder), text);
    g_signal_emit_by_name(vwin->finder, "activate");
    drain_events();
}

// Follows the link of the results window named after target.
void follow_link(windata_t *vwin, const char *target)
{
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    // The results window names each link's text tag after its target, so a dataset path, a series
    // path or "_NEXT_" finds the link directly.
    GtkTextTag *tag = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buf), target);
    ASSERT_NE(tag, nullptr) << target;
    GtkTextIter it;
    // The title lines come before the links, so the first toggle of the tag seen from the start of
    // the buffer is where the link begins. follow_if_link then gets a position inside the link, as
    // a click would give it.
    gtk_text_buffer_get_start_iter(buf, &it);
    ASSERT_TRUE(gtk_text_iter_forward_to_tag_toggle(&it, tag)) << target;
    follow_if_link(vwin->text, &it, vwin->role);
    drain_events();
}

// A negative row leaves the selection as the window made it. A null window is passed on for the
// caller to check.
windata_t *list_window(int role, const char *path, int row)
{
    windata_t *vwin = dbnomics_browser(role, path, nullptr);
    if (vwin != nullptr && row >= 0) select_row(vwin, row);
    return vwin;
}

TEST_F(Dbnomics, SearchesFromEachListWindow)
{
    // Scope 2 in the provider list searches everywhere, while scope 1 narrows the search to what
    // the window stands on. For a provider or its categories the code is put before the text, so
    // "gross" is sent as "TEST gross"; for a dataset or its series the search looks for series
    // inside that dataset.
    struct { int role; const char *path; int row; int scope; const char *text; const char *want; } cases[] = {
        {DBNbrowse, nullptr, -1, 2, "gross domestic",
         "Results of DB.NOMICS search on 'gross domestic'\nProvider/Dataset : description\n\n"
         "1 TEST/GDP : Gross domestic product\n\n2 BANK/GDPQ : Gross domestic product, quarterly"},
        {DBNbrowse, nullptr, 0, 1, "gross",
         "Results of DB.NOMICS search on 'TEST gross'\nProvider/Dataset : description\n\n"
         "1 TEST/GDP : Gross domestic product"},
        {DBN_CATEGORIES, "TEST", -1, 1, "gross",
         "Results of DB.NOMICS search on 'TEST gross'\nProvider/Dataset : description\n\n"
         "1 TEST/GDP : Gross domestic product"},
        {DBN_DATASETS, "TEST", 0, 1, "france",
         "DB.NOMICS search on 'france' in dataset TEST/GDP\nMatching series 1 to 2 of 2\n\n"
         "1 A.FR : Annual – France\n\n2 Q.FR : Quarterly – France"},
        {DBN_SERIES, "TEST/GDP", -1, 1, "france",
         "DB.NOMICS search on 'france' in dataset TEST/GDP\nMatching series 1 to 2 of 2\n\n"
         "1 A.FR : Annual – France\n\n2 Q.FR : Quarterly – France"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.role);
        windata_t *list = list_window(c.role, c.path, c.row);
        ASSERT_NE(list, nullptr);
        search_in(list, c.scope, c.text);
        std::vector<windata_t *> found = windows_of(DBNOMICS_SEARCH);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(found[0]->toplevel)), "sikvo: DB.NOMICS search");
        EXPECT_EQ(text_of(found[0]), c.want);
        // Without this the next case would find two results windows, and the browser would hand
        // back the provider list of the case before with its row still selected.
        close_program_windows_but_main();
    }
    // scope 0 searches the list itself
    windata_t *prov = list_window(DBNbrowse, nullptr, -1);
    // The provider list keeps both rows and no results window opens, so scope 0 looks for a row
    // without filtering the list or asking for a search.
    search_in(prov, 0, "BANK");
    EXPECT_TRUE(windows_of(DBNOMICS_SEARCH).empty());
    EXPECT_EQ(list_rows(prov).size(), 2u);
}

TEST_F(Dbnomics, DatasetSearchPagesThroughItsHitsInOneWindow)
{
    windata_t *list = list_window(DBN_SERIES, "TEST/LABOUR", -1);
    ASSERT_NE(list, nullptr);
    search_in(list, 1, "employment");
    // The 250 hits come in pages of 100, 100 and 50, and each page numbers its hits from 1 again.
    // The newline that ends the third line makes sure no link follows the total there.
    struct { const char *line; const char *first; bool next; } pages[] = {
        {"Matching series 1 to 100 of 250 [ Next results ]", "1 EMP.R001 : Employment, region 1", true},
        {"Matching series 101 to 200 of 250 [ Next results ]", "1 EMP.R101 : Employment, region 101", true},
        {"Matching series 201 to 250 of 250\n", "1 EMP.R201 : Employment, region 201", false},
    };
    for (auto &p : pages) {
        SCOPED_TRACE(p.line);
        std::vector<windata_t *> found = windows_of(DBNOMICS_SEARCH);
        // Still one window after a page step: the results are replaced in place.
        ASSERT_EQ(found.size(), 1u);
        std::string shown = text_of(found[0]);
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(shown.rfind("DB.NOMICS search on 'employment' in dataset TEST/LABOUR\n", 0), 0u) << shown;
        EXPECT_NE(shown.find(p.line), std::string::npos) << shown;
        EXPECT_NE(shown.find(p.first), std::string::npos) << shown;
        EXPECT_EQ(shown.find("Next results") != std::string::npos, p.next);
        if (p.next) follow_link(found[0], "_NEXT_");
    }
    // The third page begins after 200 hits, so a request with this offset shows that the pages
    // were asked of the server one by one.
    EXPECT_NE(server.requests().find("offset=200"), std::string::npos);
}

TEST_F(Dbnomics, HitsOpenTheirDatasetOrSeries)
{
    // a dataset hit opens the dataset's series list
    search_in(list_window(DBNbrowse, nullptr, -1), 2, "gross domestic");
    follow_link(windows_of(DBNOMICS_SEARCH).back(), "TEST/GDP");
    std::vector<windata_t *> lists = windows_of(DBN_SERIES);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(list_rows(lists[0]), (std::vector<std::string>{"A.FR Annual – France",
                                                              "Q.FR Quarterly – France"}));
    // a series hit fetches the series, which goes into the dataset
    search_in(lists[0], 1, "france");
    // The link of a series hit carries the full provider/dataset/series path, where that of a
    // dataset hit has just two parts; the target decides which kind of window opens.
    follow_link(windows_of(DBNOMICS_SEARCH).back(), "TEST/GDP/Q.FR");
    std::vector<windata_t *> data = windows_of(DBNOMICS_DATA);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(data[0]->toplevel)), "sikvo: Q.FR");
    bool asked = false;
    ASSERT_EQ(add_with_no_data_open(data[0], &asked), 0) << sikvo_errmsg_get();
    int v = current_series_index(dataset, "Q_FR");
    ASSERT_GT(v, 0);
    // Quarterly data from 2018:1 with six values run to 2019:2. The length is checked fatally
    // because the loop below reads six values.
    ASSERT_EQ(dataset->n, 6);
    EXPECT_EQ(dataset->pd, 4);
    EXPECT_STREQ(dataset->stobs, "2018:1");
    const double want[] = {25.5, 26.0, 26.25, 27.0, 27.5, 28.125};
    for (int t = 0; t < 6; t++) EXPECT_DOUBLE_EQ(dataset->Z[v][t], want[t]) << t;
}

TEST_F(Dbnomics, NoMatchesAndTheRememberedText)
{
    windata_t *prov = list_window(DBNbrowse, nullptr, -1);
    int n = dialogs_n_messages();
    search_in(prov, 2, "nothing like it");
    EXPECT_EQ(dialogs_n_messages(), n + 1);
    EXPECT_STREQ(dialogs_last_message(), "No matches were found");
    EXPECT_TRUE(windows_of(DBNOMICS_SEARCH).empty());
    // the same text again keeps one remembered copy; a new list offers it
    search_in(prov, 2, "nothing like it");
    // A search without hits is remembered too, and the text is offered in the find entry of a list
    // opened later, even one of another kind.
    EXPECT_STREQ(dbnomics_last_search(), "nothing like it");
    windata_t *cats = list_window(DBN_CATEGORIES, "TEST", -1);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(cats->finder)), "nothing like it");
    // a datasets list without a selected dataset has nothing to search in
    windata_t *dsets = list_window(DBN_DATASETS, "TEST", -1);
    // Clears the selection explicitly, so the case does not depend on whether a new list selects a
    // row by itself.
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(dsets->listbox)));
    // The repeated search above may have added messages, so the count is taken afresh. The search
    // without a dataset must then end silently, with neither a message nor a window.
    n = dialogs_n_messages();
    search_in(dsets, 1, "france");
    EXPECT_EQ(dialogs_n_messages(), n);
    EXPECT_TRUE(windows_of(DBNOMICS_SEARCH).empty());
}

TEST_F(Dbnomics, ControlSShowsTheSelectedDatasetsDimensions)
{
    windata_t *dsets = list_window(DBN_DATASETS, "TEST", 0);
    ASSERT_NE(dsets, nullptr);
    // The order matters because both cases use the same list window: the plain key has to be tried
    // while no PRINT window is open. A non-zero return from catch_browser_key means that the key
    // was used.
    struct { guint key; GdkModifierType mods; bool shown; } keys[] = {
        {GDK_KEY_s, (GdkModifierType) 0, false},
        {GDK_KEY_s, GDK_CONTROL_MASK, true},
    };
    for (auto &k : keys) {
        SCOPED_TRACE(k.mods);
        GdkEventKey ev = {};
        ev.type = GDK_KEY_PRESS;
        ev.keyval = k.key;
        ev.state = k.mods;
        EXPECT_EQ(catch_browser_key(dsets->listbox, &ev, dsets) != 0, k.shown);
        drain_events();
        std::vector<windata_t *> shown = windows_of(PRINT);
        ASSERT_EQ(shown.size(), k.shown ? 1u : 0u);
        if (!k.shown) continue;
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown[0]->toplevel)), "sikvo: TEST/GDP");
        std::string text = text_of(shown[0]);
        EXPECT_NE(text.find("Information on dbnomics dataset TEST/GDP"), std::string::npos) << text;
        EXPECT_NE(text.find("Country (geo)\n  FR: France"), std::string::npos) << text;
    }
}

// The data window of a series fetched by its code.
windata_t *series_window(const char *code)
{
    EXPECT_EQ(dbnomics_get_series_call(code), 0) << sikvo_errmsg_get();
    std::vector<windata_t *> w = windows_of(DBNOMICS_DATA);
    return w.empty() ? nullptr : w.back();
}

TEST_F(Dbnomics, TheRecordedCodeIsOneWordThatReplays)
{
    // a code with a blank and a quote is logged escaped, and the log's
    // lines fetch the same series again
    free_command_stack();
    windata_t *w = series_window("TEST/GDP/Q \"X");
    ASSERT_NE(w, nullptr);
    bool asked = false;
    ASSERT_EQ(add_with_no_data_open(w, &asked), 0) << sikvo_errmsg_get();
    // The dataset was empty before the add, so the new series is number 1. Its name is read back
    // and not written out, since it is derived from a code with a blank and a quote.
    std::string vname = dataset->varname[1];
    EXPECT_EQ(last_logged_line(), "data TEST/GDP/Q%20%22X --name=" + vname) << logged();
    // The script points the command-line program at this test's server before replaying the log,
    // so the escaped code has to be decoded back to the one the server knows. The lines added at
    // the end print one value and the number of observations.
    std::string out = run_cli_script("set dbnomics_url " + server.url() + "\n" + logged() +
                                     "eval " + vname + "[4]\nprintf \"n=%d\\n\", $nobs\n");
    EXPECT_EQ(printed_value(out, "n"), "6") << out;
    EXPECT_NE(out.find("27"), std::string::npos) << out;
}

// ---- adding a DB.NOMICS series to an open time series ----

// An open dataset of frequency pd from stobs with one series x1.
void open_time_series(int pd, const char *stobs, int n)
{
    // The data are made first and then given their starting date; clearing the log last leaves it
    // with nothing but the lines of the action under test.
    test_set_dataset(plain_series(1), n, TIME_SERIES, pd);
    ASSERT_EQ(simple_set_obs(dataset, pd, stobs, OPT_NONE), 0);
    free_command_stack();
}

// Picks the compaction method by its radio's label, then OK (or Cancel
// with a null label).
void choose_method(dialog_run &run, const char *label)
{
    run.ok = label != nullptr;
    // The label pointer is copied into the closure, which runs later when the dialog opens, so the
    // text must live until then; the callers pass string literals. With a null label the closure
    // changes nothing and the dialog is cancelled.
    run.input = [label](GtkWidget *dlg) {
        if (label != nullptr) set_toggle_label(dlg, label, true);
    };
    queue_input(run);
}

TEST_F(Dbnomics, AHigherFrequencySeriesIsCompactedAsChosen)
{
    const double NA = NAN;
    // The four quarters of 2018 are 25.5, 26, 26.25 and 27. Their sum is 104.75, their mean
    // 26.1875 and the last value 27. Averaging is logged without a --compact option, and spreading
    // adds one series per quarter.
    struct { const char *method; int added; const char *line; double y2018; } cases[] = {
        {"Compact by summing", 1, "data TEST/GDP/Q.FR --name=Q_FR --compact=sum", 104.75},
        {"Compact by averaging", 1, "data TEST/GDP/Q.FR --name=Q_FR", 26.1875},
        {"Use end-of-period values", 1, "data TEST/GDP/Q.FR --name=Q_FR --compact=last", 27.0},
        {"Spread to multiple series", 4, "data TEST/GDP/Q.FR --name=Q_FR --compact=spread", NA},
        {nullptr, 0, "", NA},   // cancelled
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.method ? c.method : "cancel");
        open_time_series(1, "2017", 4);
        windata_t *w = series_window("TEST/GDP/Q.FR");
        ASSERT_NE(w, nullptr);
        int v0 = dataset->v;
        // Two dialogs follow each other, the name first and then the method, so their answers are
        // queued in that order.
        dialog_run name, method;
        queue_input(name);
        choose_method(method, c.method);
        // Cancelling also returns 0, so a cancelled add is recognised by the unchanged number of
        // series and the empty log.
        EXPECT_EQ(add_dbnomics_data(w), 0) << sikvo_errmsg_get();
        EXPECT_TRUE(method.shown);
        EXPECT_EQ(dataset->v - v0, c.added);
        EXPECT_EQ(last_logged_line(), c.line) << logged();
        int v = current_series_index(dataset, "Q_FR");
        if (c.added == 1) {
            ASSERT_GT(v, 0);
            // The open data start in 2017 and the quarterly series in 2018, so index 0 has nothing
            // to draw on and index 1 holds the compacted year.
            EXPECT_TRUE(std::isnan(dataset->Z[v][0]));
            EXPECT_DOUBLE_EQ(dataset->Z[v][1], c.y2018);
        }
        close_program_windows_but_main();
    }
}

TEST_F(Dbnomics, ALowerFrequencySeriesIsExpandedWhenTheUserAgrees)
{
    struct { int answer; bool added; } cases[] = {{GTK_RESPONSE_ACCEPT, true}, {GTK_RESPONSE_NO, false}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.answer);
        open_time_series(4, "2016:1", 8);
        windata_t *w = series_window("TEST/GDP/A.FR");
        ASSERT_NE(w, nullptr);
        dialog_run name;
        queue_input(name);
        // Answers are used up in order, and the second question comes only if the first is agreed
        // to. The check for an empty queue after the call therefore shows that exactly the
        // expected questions were asked.
        dialog_test_queue_response(c.answer);             // lower frequency: go on?
        if (c.added) dialog_test_queue_response(GTK_RESPONSE_NO);   // disaggregate now?
        EXPECT_EQ(add_dbnomics_data(w), 0) << sikvo_errmsg_get();
        EXPECT_EQ(dialog_test_n_queued(), 0);
        int v = current_series_index(dataset, "A_FR");
        EXPECT_EQ(v > 0, c.added);
        if (c.added) {
            // The series remembers that it was annual. Eight quarters from 2016:1 make indexes 0
            // to 3 the year 2016, so each of them repeats that year's single value, 102.25.
            EXPECT_EQ(series_get_orig_pd(dataset, v), 1);
            for (int t = 0; t < 4; t++) EXPECT_DOUBLE_EQ(dataset->Z[v][t], 102.25) << t;
            EXPECT_EQ(last_logged_line(), "data TEST/GDP/A.FR --name=A_FR");
        } else {
            EXPECT_EQ(logged().find("data TEST"), std::string::npos) << logged();
        }
        // An answer left over from a failed case would otherwise be given to the next case's first
        // question.
        dialog_test_clear_queue();
        close_program_windows_but_main();
    }
}

TEST_F(Dbnomics, ABusinessDaySeriesIsMergedByDateIntoSevenDayData)
{
    // 1 March 2024 is a Friday, so the eight days take in a weekend. Values have to be placed by
    // date and not by position: Monday's 1.0851 belongs at index 3, though it comes straight after
    // Friday's value in a business-day series.
    open_time_series(7, "2024-03-01", 8);
    windata_t *w = series_window("TEST/FX/D.EUR");
    ASSERT_NE(w, nullptr);
    dialog_run name;
    queue_input(name);
    EXPECT_EQ(add_dbnomics_data(w), 0) << sikvo_errmsg_get();
    int v = current_series_index(dataset, "D_EUR");
    ASSERT_GT(v, 0);
    ASSERT_EQ(dataset->n, 8);
    // 1 to 8 March: the weekend and the missing day are missing
    const double NA = NAN;
    const double want[] = {1.0825, NA, NA, 1.0851, 1.0857, NA, 1.0946, NA};
    for (int t = 0; t < 8; t++) {
        if (std::isnan(want[t])) EXPECT_TRUE(std::isnan(dataset->Z[v][t])) << t;
        else EXPECT_DOUBLE_EQ(dataset->Z[v][t], want[t]) << t;
    }
    EXPECT_STREQ(series_get_label(dataset, v), "TEST/FX/D.EUR: Daily – euro rate");
    // A merge by date is logged as a dbnomics_fetch call and not as a data command, and the next
    // check makes sure that the two are not both recorded.
    EXPECT_EQ(last_logged_line(), "series D_EUR = dbnomics_fetch(\"TEST/FX/D.EUR\")");
    EXPECT_EQ(logged().find("data TEST/FX"), std::string::npos) << logged();
}

// ---- regularised least squares ----

struct Kupod : ::testing::Test {
    void SetUp() override
    {
        test_main_window();
        std::string data = test_fixture_path("models/regls-data.csv");
        dataset_record *d = datainfo_new();
        // The file is read into a separate record, and the global dataset is replaced only once
        // the import has worked, so a failed import leaves the old data in place.
        ASSERT_EQ(import_csv(data.c_str(), d, OPT_NONE, nullptr), 0) << sikvo_errmsg_get();
        if (dataset != nullptr) destroy_dataset(dataset);
        dataset = d;
        data_status = 1;
    }
    void TearDown() override
    {
        // A test that stops early can leave the model dialog open, and the next test would then
        // start with a stale open_selector.
        if (open_selector != nullptr) gtk_widget_destroy(open_selector->dialog);
        close_program_windows_but_main();
    }
};

// Takes the place of the estimation callback and reports success without running anything, so the
// tests can look at what the dialog stored when it was accepted.
int accept_list(selector *) { return 0; }

TEST_F(Kupod, DialogDefaultsAndRememberedChoices)
{
    selector *sr = selection_dialog(KUPOD, "sikvo: test", nullptr, accept_list);
    ASSERT_NE(sr, nullptr);
    // These checks describe a dialog with no remembered choices, so they come before the loop
    // accepts one. With LASSO in row 0 alpha is 1 and locked.
    GtkWidget *estim = sr->extra[0], *alpha = sr->extra[1];
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(estim)), 0);
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(alpha)), 1.0);
    EXPECT_FALSE(gtk_widget_get_sensitive(alpha));
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(sr->extra[2])), 0.5);
    EXPECT_FALSE(gtk_widget_get_sensitive(sr->extra[2]));
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(sr->extra[3])), 25);
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(sr->extra[4])), 10);
    EXPECT_FALSE(gtk_widget_get_sensitive(sr->extra[4])) << "no cross-validation at first";

    // The key column names the one member that must be in the bundle; LASSO has neither. Elastic
    // net with alpha 0 is stored as ridge, so the dialog reopens on row 1 although row 2 was
    // chosen.
    struct { int estimator; double alpha; const char *key; int reopened; } cases[] = {
        {2, 0.3, "alpha", 2},    // elastic net keeps its alpha
        {2, 0.0, "ridge", 1},    // alpha 0 counts as ridge
        {1, 0.0, "ridge", 1},
        {0, 1.0, nullptr, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.estimator * 10 + c.alpha);
        // The first case uses the dialog opened above; the later ones find sr null and open a new
        // one.
        if (sr == nullptr) sr = selection_dialog(KUPOD, "sikvo: test", nullptr, accept_list);
        gtk_combo_box_set_active(GTK_COMBO_BOX(sr->extra[0]), c.estimator);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(sr->extra[1]), c.alpha);
        // Each callback moves what is selected in the left list at that moment, so the dependent
        // variable is selected and moved before the regressors are.
        select_named(sr->left_list, {"y"});
        set_dependent_var_callback(nullptr, sr);
        select_named(sr->left_list, {"x1", "x2"});
        add_to_rvars1_callback(nullptr, sr);
        selector_doit(nullptr, sr);
        sikvo_bundle *b = selector_get_kupod_bundle();
        ASSERT_NE(b, nullptr);
        int e = 0;
        EXPECT_EQ(sikvo_bundle_get_int(b, "gui", &e), 1);
        for (const char *k : {"alpha", "ridge"}) {
            EXPECT_EQ(sikvo_bundle_has_key(b, k) != 0, c.key != nullptr && strcmp(k, c.key) == 0) << k;
        }
        EXPECT_TRUE(sikvo_bundle_has_key(b, "nlambda"));
        EXPECT_FALSE(sikvo_bundle_has_key(b, "ccd")) << "no advanced settings were made";
        if (open_selector != nullptr) gtk_widget_destroy(open_selector->dialog);
        // Opened again just to read the remembered estimator, then destroyed without accepting, so
        // this look does not alter what is remembered.
        sr = selection_dialog(KUPOD, "sikvo: test", nullptr, accept_list);
        EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(sr->extra[0])), c.reopened);
        gtk_widget_destroy(sr->dialog);
        sr = nullptr;
    }
}

TEST_F(Kupod, RunShowsTheResultsAndRecordsTheCall)
{
    selector *sr = selection_dialog(KUPOD, "sikvo: test", nullptr, accept_list);
    ASSERT_NE(sr, nullptr);
    // a single lambda fraction of 0.5, LASSO
    GtkWidget *single = find_radio(sr->dialog, "Single");
    ASSERT_NE(single, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(single), TRUE);
    select_named(sr->left_list, {"y"});
    set_dependent_var_callback(nullptr, sr);
    select_named(sr->left_list, {"x1"});
    add_to_rvars1_callback(nullptr, sr);
    selector_doit(nullptr, sr);
    if (open_selector != nullptr) gtk_widget_destroy(open_selector->dialog);
    sikvo_bundle *parms = selector_get_kupod_bundle();
    ASSERT_NE(parms, nullptr);
    int e = 0;
    EXPECT_EQ(sikvo_bundle_get_scalar(parms, "lfrac", &e), 0.5);

    // The dialog above only supplied the parameters; the variables come from this call, so the run
    // uses all eight regressors although just x1 was picked there.
    ASSERT_EQ(real_do_kupod("y x1 x2 x3 x4 x5 x6 x7 x8", OPT_NONE, nullptr), 0) << sikvo_errmsg_get();
    std::vector<windata_t *> w = windows_of(BUNDLE_VIEW);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w[0]->toplevel)), "sikvo: kupod");
    EXPECT_NE(text_of(w[0]).find("LASSO, using 60 observations"), std::string::npos);
    auto *b = (sikvo_bundle *) w[0]->data;
    EXPECT_STREQ(sikvo_bundle_get_creator(b), "kupod");
    int err = 0;
    const sikvo_matrix *coef = sikvo_bundle_get_matrix(b, "b", &err);
    ASSERT_EQ(err, 0);
    EXPECT_NEAR(coef->val[2], -0.74484513177888, 1e-6) << "glmnet's x2 at half the largest penalty";
    std::string log = logged();
    // The logged call holds just the parameters that were set: no alpha or ridge member appears,
    // as LASSO needs neither.
    EXPECT_NE(log.find("kupod(y, deflist(x1 x2 x3 x4 x5 x6 x7 x8), _(gui=1, lfrac=0.5))"),
              std::string::npos) << log;
    // one penalty: no coefficient path to plot
    EXPECT_EQ(exec_bundle_special_function(b, "bundle-plot", "kupod_bundle_plot:1", w[0]), 2);
}

// A run from the model dialog, as the user makes it: the dependent series
// the user picked, the advanced choices of the ridge algorithm and the
// timer, and a run that fails, which must leave no line in the log.
TEST_F(Kupod, DialogRunNamesTheSeriesTimesAndLogsOnlyWhatWorked)
{
    // A dependent series with nothing but missing values leaves no complete observation, which is
    // how the third case is made to fail.
    std::vector<double> gap(dataset->n, NAN);
    ASSERT_GT(dataset_add_named_series(dataset, "gap", gap.data()), 0);
    // The first two cases estimate the same ridge model with the two algorithms, so that their
    // coefficients can be compared after the loop.
    struct run_case {
        const char *dep;
        int ridge_ccd;
        bool timer;
        bool works;
    } cases[] = {
        {"x8", 1, true, true},
        {"x8", 0, false, true},
        {"gap", 0, false, false},
    };
    // The matrices are neither copied nor freed here; the result windows whose bundles they come
    // from stay open until the comparison at the end.
    std::vector<const sikvo_matrix *> paths;
    for (const run_case &c : cases) {
        SCOPED_TRACE(std::string(c.dep) + (c.ridge_ccd ? " ccd" : " svd"));
        // Opens the dialog with its real callback, unlike the tests that pass accept_list, so OK
        // runs the model and writes the log.
        modelspec_dialog(KUPOD);
        selector *sr = open_selector;
        ASSERT_NE(sr, nullptr);
        gtk_combo_box_set_active(GTK_COMBO_BOX(sr->extra[0]), 1);   // Ridge
        dialog_run adv;
        adv.input = [&c](GtkWidget *dlg) {
            int seen = 0;
            // Picks the second combo box of the dialog. The counter moves only for combo boxes,
            // because && stops early for other widgets: the first one compares 0 with 1, the
            // second 1 with 1.
            GtkWidget *ridge = find_first(dlg, [&seen](GtkWidget *w) {
                return GTK_IS_COMBO_BOX(w) && seen++ == 1;
            });
            ASSERT_NE(ridge, nullptr);
            gtk_combo_box_set_active(GTK_COMBO_BOX(ridge), c.ridge_ccd);
            set_toggle_label(dlg, "show execution time", c.timer);
        };
        // Pressing the button opens the advanced dialog, so its answer must already be waiting.
        queue_input(adv);
        press_button(sr->dialog, (gpointer) "Advanced...");
        ASSERT_TRUE(adv.shown);
        select_named(sr->left_list, {c.dep});
        set_dependent_var_callback(nullptr, sr);
        select_named(sr->left_list, {"x1", "x2", "x3"});
        add_to_rvars1_callback(nullptr, sr);
        // The log and the number of windows carry over from case to case, so both are noted just
        // before OK and only the difference is judged.
        std::string before = logged();
        size_t nwin = windows_of(BUNDLE_VIEW).size();
        press_button(sr->dialog, (gpointer) "gtk-ok");
        drain_events();
        if (open_selector != nullptr) gtk_widget_destroy(open_selector->dialog);
        std::vector<windata_t *> w = windows_of(BUNDLE_VIEW);
        if (!c.works) {
            EXPECT_EQ(w.size(), nwin) << "a failed run shows no result";
            EXPECT_EQ(logged(), before) << "a failed run is not logged";
            EXPECT_NE(std::string(dialogs_last_message()).find("too few complete observations"),
                      std::string::npos) << dialogs_last_message();
            continue;
        }
        ASSERT_EQ(w.size(), nwin + 1);
        std::string text = text_of(w.back());
        EXPECT_NE(text.find("Dependent variable: x8,"), std::string::npos) << text;
        EXPECT_EQ(text.find("Execution time:") != std::string::npos, c.timer) << text;
        // the log may break a long command over lines
        std::string line = logged().substr(before.size());
        // the first line recorded starts the log with its comment lines
        while (line.rfind("#", 0) == 0 && line.find('\n') != std::string::npos) {
            // Drops one leading comment line per pass, so "# a", "# b" and then the call leave the
            // call. The newline test in the condition is what ends the loop on an unfinished
            // comment line: npos + 1 wraps to 0 and would erase nothing, forever.
            line.erase(0, line.find('\n') + 1);
        }
        EXPECT_EQ(line.rfind("kupod(x8, deflist(x1 x2 x3), _(", 0), 0u) << line;
        EXPECT_NE(line.find(c.ridge_ccd ? "ccd=1" : "ccd=0"), std::string::npos) << line;
        EXPECT_EQ(line.find("timer=1") != std::string::npos, c.timer) << line;
        auto *b = (sikvo_bundle *) w.back()->data;
        int err = 0;
        EXPECT_STREQ(sikvo_bundle_get_string(b, "depvar", &err), "x8");
        paths.push_back(sikvo_bundle_get_matrix(b, "B", &err));
        ASSERT_EQ(err, 0);
    }
    // both ridge algorithms find the one minimum of the same objective
    ASSERT_EQ(paths.size(), 2u);
    // The element counts are compared fatally first, since the loop reads both matrices with the
    // bound of the first.
    ASSERT_EQ(paths[0]->rows * paths[0]->cols, paths[1]->rows * paths[1]->cols);
    for (int i = 0; i < paths[0]->rows * paths[0]->cols; i++) {
        EXPECT_NEAR(paths[0]->val[i], paths[1]->val[i], 1e-7) << i;
    }
}

// ---- the map options ----

struct MapOptions : ::testing::Test {
    void SetUp() override
    {
        test_main_window();
        test_set_dataset(plain_series(3), 6);
        // Gives 0, 1, 0, 1, 0, 1.
        for (int t = 0; t < 6; t++) dataset->Z[3][t] = t % 2;   // x3 a dummy
    }
};

TEST_F(MapOptions, ChoicesGoIntoTheBundle)
{
    GList *names = nullptr;
    // The position in this list is the row in the combo, not the series number: row 1 is x3 and
    // row 0 stands for no series.
    for (const char *n : {"none", "x3", "x2", "x1"}) names = g_list_append(names, (gpointer) n);
    // The width is rounded to one decimal and stored only if it differs from 1: 1.24 becomes 1.2,
    // while 0.96 rounds to 1.0 and leaves no "linewidth" member. The -7 is the value the test puts
    // in beforehand, so seeing it again proves that the index was not written.
    struct { int row; int palette; double width; int series; const char *pal; bool lw; double lwv; bool pal_sens; } cases[] = {
        {2, 1, 1.24, 2, "blues", true, 1.2, true},
        {0, 1, 0.96, -7, nullptr, false, 0, false},   // "none": the caller's index stays
        {1, 2, 1.0, 3, nullptr, false, 0, false},     // a dummy takes no palette
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.row);
        sikvo_bundle *opts = sikvo_bundle_new();
        int series = -7;
        bool pal_sens = false;
        dialog_run run;
        run.input = [&](GtkWidget *dlg) {
            std::vector<GtkWidget *> combos;
            // The callback returns false for each widget, so the search never stops early and
            // collects the combo boxes in the order found.
            find_first(dlg, [&](GtkWidget *w) {
                if (GTK_IS_COMBO_BOX(w)) combos.push_back(w);
                return false;
            });
            ASSERT_EQ(combos.size(), 2u);
            // The palette is chosen before the series, so in the last case picking the dummy
            // afterwards has to lock the palette box and keep the earlier choice out of the
            // bundle.
            gtk_combo_box_set_active(GTK_COMBO_BOX(combos[1]), c.palette);
            gtk_combo_box_set_active(GTK_COMBO_BOX(combos[0]), c.row);
            pal_sens = gtk_widget_get_sensitive(combos[1]);
            gtk_spin_button_set_value(spins_of(dlg)[0], c.width);
        };
        queue_input(run);
        EXPECT_EQ(map_options_dialog(names, 0, opts, &series), 0);
        EXPECT_EQ(series, c.series);
        EXPECT_EQ(pal_sens, c.pal_sens);
        int err = 0;
        if (c.pal) {
            EXPECT_STREQ(sikvo_bundle_get_string(opts, "palette", &err), c.pal);
        } else {
            EXPECT_FALSE(sikvo_bundle_has_key(opts, "palette"));
        }
        EXPECT_EQ(sikvo_bundle_has_key(opts, "linewidth") != 0, c.lw);
        if (c.lw) {
            EXPECT_DOUBLE_EQ(sikvo_bundle_get_scalar(opts, "linewidth", &err), c.lwv);
        }
        EXPECT_EQ(sikvo_bundle_get_int(opts, "height", &err), 600);
        EXPECT_EQ(sikvo_bundle_get_int(opts, "border", &err), 1);
        sikvo_bundle_destroy(opts);
    }
    // The entries are string literals, so only the list itself is freed.
    g_list_free(names);
}

} // namespace

namespace {

// The bundle window of a kupod run of y on x1 to x4 with the parameters
// given as tuvik bundle members.
windata_t *kupod_window(const char *parms)
{
    int err = 0;
    // The package has to be included before kupod can be called. With parms "seed=11" the last
    // script line reads: bundle kb = kupod(y, kX, _(seed=11)).
    std::string script = std::string("include kupod.spk\nlist kX = x1 x2 x3 x4\nbundle kb = kupod(y, kX, _(") +
                         parms + "))\n";
    run_text(script, &err);
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    sikvo_bundle *kb = get_bundle_by_name("kb");
    if (kb == nullptr) return nullptr;
    PRN *prn = nullptr;
    bufopen(&prn);
    pputs(prn, "kupod results\n");
    // The window gets its own copy of the bundle, so it does not share kb with the program's list
    // of saved bundles. The buffer holds just a heading, as the plot menu is built from the
    // window's bundle.
    return view_buffer(prn, 78, 350, "sikvo: kupod", BUNDLE_VIEW, sikvo_bundle_copy(kb));
}

GtkWidget *plot_menu_item(windata_t *vwin, const char *label)
{
    int disable = 0;
    GtkWidget *menu = make_bundle_plot_menu(vwin, &disable);
    if (menu == nullptr) return nullptr;
    GtkWidget *found = nullptr;
    // The list of children is a new one and is freed, but the menu is not destroyed, so the
    // returned item can still be activated. The result is null if there is no menu or no item with
    // that label.
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l != nullptr; l = l->next) {
        if (strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)), label) == 0) found = GTK_WIDGET(l->data);
    }
    g_list_free(kids);
    return found;
}

} // namespace

TEST_F(Kupod, BundlePlotItemsOpenAPlotWindow)
{
    // The cross-validation item needs a run that was cross-validated, here with four folds; the
    // fixed seed keeps the random part the same from run to run.
    windata_t *w = kupod_window("xvalidate=1, nfolds=4, seed=11");
    ASSERT_NE(w, nullptr);
    GtkWidget *item = plot_menu_item(w, "Cross-validation");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(gtk_widget_get_sensitive(item));
    // Counted before the click, so plots left open by other tests do not matter.
    int before = plot_windows();
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    drain_events();
    EXPECT_EQ(plot_windows(), before + 1);
}
