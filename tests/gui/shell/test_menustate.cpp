// Main-menu state: which items are on for which data, sample and session;
// the labels that describe the data; the series-list pop-up rules.
#include <cmath>
#include <cstring>
#include <glib/gstdio.h>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "dlgutils.h"
#include "gui_test_util.h"
#include "lazymenus.h"
#include "callbacks.h"
#include "mainwin_data_util.h"
#include "notyet.h"
#include "ssheet_priv.h"
#include "selector_priv.h"
#include "plot_readback.h"
#include "test_mainwin_fixture.h"

namespace {

// The array is walked by the layout test alone, but it lists the paths whose state the menu code
// switches, so a path added to those rules or renamed in the UI has to be changed here too. A path
// that no longer resolves then shows up as a failure with its name.
const char *menu_paths[] = {
    "/menubar/Add", "/menubar/Add/Panel", "/menubar/Add/RangeDum", "/menubar/Add/Time",
    "/menubar/Add/Time/PeriodDums", "/menubar/Add/Time/idxvals", "/menubar/Add/Time/sdiff",
    "/menubar/Data", "/menubar/Data/DataCompact", "/menubar/Data/DataExpand",
    "/menubar/Data/DataSort", "/menubar/Data/DataStructure", "/menubar/Data/DataTranspose",
    "/menubar/Data/RemoveObs", "/menubar/Data/VarLabels", "/menubar/File/AddonResources",
    "/menubar/File/AppendData", "/menubar/File/ClearData", "/menubar/File/ExportData",
    "/menubar/File/MailData", "/menubar/File/NewData", "/menubar/File/OpenDataMenu/RecentData",
    "/menubar/File/SaveData", "/menubar/File/SaveDataAs", "/menubar/File/ScriptFiles/RecentScripts",
    "/menubar/File/SessionFiles/RecentSessions", "/menubar/File/SessionFiles/SaveSession",
    "/menubar/File/SessionFiles/SaveSessionAs", "/menubar/Model",
    "/menubar/Model/LimdepModels/probit/reprobit", "/menubar/Model/PanelModels",
    "/menubar/Model/PanelModels/dpanel", "/menubar/Model/TSModels",
    "/menubar/Model/TSModels/midasreg", "/menubar/Model/TSMulti", "/menubar/Packages/RecentSpks",
    "/menubar/Sample", "/menubar/Sample/FullRange", "/menubar/Sample/PermaSample",
    "/menubar/Tools", "/menubar/Variable", "/menubar/Variable/BDS", "/menubar/Variable/Filter",
    "/menubar/Variable/Hurst", "/menubar/Variable/PanPlot", "/menubar/Variable/Tramo",
    "/menubar/Variable/URTests", "/menubar/Variable/URTests/fractint",
    "/menubar/Variable/URTests/levinlin", "/menubar/Variable/VarTSPlot", "/menubar/Variable/X12A",
    "/menubar/Variable/corrgm", "/menubar/Variable/pergm", "/menubar/Variable/tdisagg",
    "/menubar/View", "/menubar/View/GraphVars", "/menubar/View/MultiPlots",
    "/menubar/View/Correlate", "/menubar/View/xtab", "/menubar/View/pca", "/menubar/View/mahal",
    "/menubar/View/Summary", "/menubar/View/GraphVars/MapPlot", "/menubar/View/GraphVars/TSPlot",
    "/menubar/View/IconView", "/menubar/View/MultiPlots/MultiTS", "/menubar/View/xcorrgm",
};

// One dataset shape with the menu states expected for it. Observations count from 0 and t1 and t2
// are both inside the sample, so t1 = 3, t2 = 7 is five observations. A t2 of -1 stands for the
// last observation. The rows fill the struct by position, so the order of fields must not change
// without them. Paths left out of want are not checked.
struct data_state {
    const char *what;
    int structure, pd, n, t1, t2;
    double sd0;
    int nseries;
    std::map<std::string, bool> want;
};

// Loads the described dataset and then refreshes what depends on it. The sample bounds have to be
// set before the two refresh calls at the end, because both the unit-root item and the status text
// are expected to follow the sample and not just the full range.
void apply(const data_state &d)
{
    test_set_dataset(plain_series(d.nseries), d.n, d.structure, d.pd, d.sd0);
    dataset->t1 = d.t1;
    // With n = 20 and t2 = -1 this gives 19, the index of the last observation.
    dataset->t2 = d.t2 >= 0 ? d.t2 : d.n - 1;
    populate_varlist();
    dataset_menubar_state(TRUE);
    set_sample_label(dataset);
}

// Returns a copy, so the text stays valid after a later apply() changes the label that owns the
// original.
std::string status_text(void)
{
    return gtk_label_get_text(GTK_LABEL(mdata->status));
}

} // namespace

TEST(MenuState, MenuLayoutHasEveryPathTheRulesUse)
{
    test_main_window();
    // EXPECT and not ASSERT is used in the loop, so one run reports all the missing paths
    // together.
    for (const char *p : menu_paths) {
        // the recent-file lists are placeholders: they have a place, not an action
        bool found = gtk_ui_manager_get_action(mdata->ui, p) != nullptr ||
                     (strstr(p, "/Recent") != nullptr && gtk_ui_manager_get_widget(mdata->ui, p));
        EXPECT_TRUE(found) << p;
    }
}

// The states run one after another in the same main window, so an item must also be switched back:
// Variable/URTests is off for five observations and has to come on again for six.
TEST(MenuState, ItemsFollowStructureFrequencyAndSample)
{
    test_main_window();
    const std::string V = "/menubar/Variable/", D = "/menubar/Data/", M = "/menubar/Model/",
                      A = "/menubar/Add/";
    // Neighbouring rows mark the limits of a rule. Observations 3 to 7 are five, too few for
    // URTests, while 3 to 8 are six and enough. In a panel the periods per unit count: 20
    // observations with pd 5 are four units of five periods, and URTests stays off although the
    // whole sample is far longer than six. With 24 observations and pd 6 it comes on.
    std::vector<data_state> states = {
        {"quarterly", TIME_SERIES, 4, 20, 0, -1, 1990.1, 3,
         {{V + "tdisagg", true}, {M + "TSModels/midasreg", true}, {D + "DataCompact", true},
          {D + "DataExpand", true}, {V + "URTests", true}, {V + "URTests/levinlin", false},
          {A + "Time", true}, {A + "Time/sdiff", true}, {A + "Panel", false},
          {D + "DataSort", false}, {M + "PanelModels", false}, {"/menubar/View/xcorrgm", true},
          {V + "VarTSPlot", true}, {V + "PanPlot", false}}},
        {"monthly", TIME_SERIES, 12, 30, 0, -1, 1990.01, 3,
         {{V + "tdisagg", true}, {M + "TSModels/midasreg", true}, {D + "DataCompact", true},
          {D + "DataExpand", false}}},
        {"annual", TIME_SERIES, 1, 30, 0, -1, 1960, 3,
         {{V + "tdisagg", false}, {M + "TSModels/midasreg", true}, {D + "DataCompact", false},
          {D + "DataExpand", true}, {A + "Time/sdiff", false}, {A + "Time/PeriodDums", false}}},
        {"five observations", TIME_SERIES, 4, 20, 3, 7, 1990.1, 3, {{V + "URTests", false}}},
        {"six observations", TIME_SERIES, 4, 20, 3, 8, 1990.1, 3, {{V + "URTests", true}}},
        {"panel of 5 periods", STACKED_TIME_SERIES, 5, 20, 0, -1, 1, 3,
         {{V + "URTests", false}, {A + "Panel", true}, {M + "PanelModels", true},
          {M + "PanelModels/dpanel", true}, {A + "RangeDum", false}, {D + "DataSort", false},
          {V + "PanPlot", true}, {V + "VarTSPlot", false}, {D + "DataTranspose", false},
          {M + "LimdepModels/probit/reprobit", true}}},
        {"panel of 6 periods", STACKED_TIME_SERIES, 6, 24, 0, -1, 1, 3,
         {{V + "URTests", true}, {V + "URTests/levinlin", true}}},
        {"cross-section", CROSS_SECTION, 1, 10, 0, -1, 1, 3,
         {{M + "TSModels", false}, {A + "Time", false}, {D + "DataSort", true},
          {A + "Panel", false}, {A + "RangeDum", true}, {V + "corrgm", false},
          {"/menubar/View/xcorrgm", false}, {D + "DataTranspose", true}}},
        {"one series", CROSS_SECTION, 1, 10, 0, -1, 1, 1,
         {{"/menubar/View/GraphVars", false}, {"/menubar/View/Correlate", false},
          {"/menubar/View/Summary", true}, {"/menubar/Data", true}}},
    };
    for (const data_state &d : states) {
        apply(d);
        for (const auto &w : d.want) {
            // The message gives the state and the path, since the same path is expected on in some
            // rows and off in others.
            EXPECT_EQ(path_sensitive(w.first.c_str()), w.second) << d.what << ": " << w.first;
        }
    }
}

// Walks through the full dataset, a masked sub-sample and a resampled one. RESAMPLED takes the
// place of a mask in submask and differs from it in one expected item: the sample cannot be made
// permanent, so PermaSample stays off while FullRange is on.
TEST(MenuState, SubSampleSwitchesFullRangeAndTranspose)
{
    test_main_window();
    // One byte for each of the 20 observations of the dataset made in the loop; the two sizes must
    // stay equal.
    char mask[20] = {};
    struct {
        char *submask;
        bool full, perma, structure;
    } cases[] = {
        {nullptr, false, false, true},
        {mask, true, true, false},
        {RESAMPLED, true, false, false},
    };
    for (auto &c : cases) {
        test_set_dataset(plain_series(2), 20, CROSS_SECTION);
        dataset->submask = c.submask;
        dataset_record full = {};
        // submask and fullset go together: both are set for a sub-sample and both are null for the
        // full range.
        dataset->fullset = c.submask != nullptr ? &full : nullptr;
        sample_related_menu_state();
        EXPECT_EQ(path_sensitive("/menubar/Sample/FullRange"), c.full);
        EXPECT_EQ(path_sensitive("/menubar/Sample/PermaSample"), c.perma);
        EXPECT_EQ(path_sensitive("/menubar/Data/DataStructure"), c.structure);
        // mask and full are local variables, so the dataset must let go of them before it is
        // replaced or the block ends. Otherwise it would keep pointers to memory it does not own.
        dataset->submask = nullptr;
        dataset->fullset = nullptr;
    }
}

// The dataset stays in memory throughout; the states must follow the argument of
// dataset_menubar_state(). The first call with TRUE turns NewData off, so that finding it on after
// FALSE proves a change and not a left-over state.
TEST(MenuState, NoDataTurnsTheDataMenusOff)
{
    test_main_window();
    test_set_dataset(plain_series(2));
    dataset_menubar_state(TRUE);
    EXPECT_FALSE(path_sensitive("/menubar/File/NewData"));
    dataset_menubar_state(FALSE);
    for (const char *p : {"/menubar/Data", "/menubar/Add", "/menubar/Sample", "/menubar/Variable",
                          "/menubar/Model", "/menubar/File/SaveData", "/menubar/File/ClearData",
                          "/menubar/File/MailData"}) {
        EXPECT_FALSE(path_sensitive(p)) << p;
    }
    EXPECT_TRUE(path_sensitive("/menubar/File/NewData"));
    // The View menu as a whole stays on without data, unlike the menus in the list above.
    EXPECT_TRUE(path_sensitive("/menubar/View"));
    EXPECT_FALSE(gtk_tree_view_get_headers_clickable(GTK_TREE_VIEW(mdata->listbox)));
    session_menu_state(FALSE);
    EXPECT_FALSE(path_sensitive("/menubar/File/SessionFiles/SaveSession"));
    // Without a session the title is the bare program name, with no "session" part and no star.
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(mdata->toplevel)), "sikvo");
}

// Both datasets hold a single series, so a rule that merely counted series would give the same
// answer twice and fail here. The check is called directly with null arguments and so has to work
// from the global dataset.
TEST(MenuState, VariableLabelsNeedMoreThanAnIndex)
{
    test_main_window();
    std::vector<series_spec> only_index = {{"index"}};
    test_set_dataset(only_index);
    check_var_labels_state(nullptr, nullptr);
    EXPECT_FALSE(path_sensitive("/menubar/Data/VarLabels"));
    test_set_dataset(plain_series(1));
    check_var_labels_state(nullptr, nullptr);
    EXPECT_TRUE(path_sensitive("/menubar/Data/VarLabels"));
}

// The name depends on more than pd. The structure comes first: SPECIAL_TIME_SERIES with pd 4 is
// "Time series", not "Quarterly", and a panel with pd 5 is "Panel", not daily. For daily data sd0
// and markers add the details: pd 7 with sd0 = 1 is undated, while pd 6 with sd0 = 730000 and
// markers = 2 is incomplete.
TEST(MenuState, FrequencyNames)
{
    struct {
        int structure, pd;
        double sd0;
        int markers;
        const char *want;
    } cases[] = {
        {TIME_SERIES, 1, 1960, 0, "Annual"},       {TIME_SERIES, 4, 1990.1, 0, "Quarterly"},
        {TIME_SERIES, 12, 1990.01, 0, "Monthly"},  {TIME_SERIES, 10, 1900, 0, "Decennial"},
        {TIME_SERIES, 24, 1, 0, "Hourly"},         {TIME_SERIES, 52, 730000, 0, "Weekly"},
        {TIME_SERIES, 3, 1, 0, "Unknown"},         {TIME_SERIES, 5, 730000, 0, "Daily (5 days)"},
        {TIME_SERIES, 6, 730000, 2, "Daily (6 days, incomplete)"},
        {TIME_SERIES, 7, 1, 0, "Daily (7 days, undated)"},
        {SPECIAL_TIME_SERIES, 4, 1, 0, "Time series"},
        {STACKED_TIME_SERIES, 5, 1, 0, "Panel"},   {CROSS_SECTION, 1, 1, 0, "Undated"},
    };
    for (auto &c : cases) {
        // The record is zeroed and then given four fields, so the name must not need series or a
        // sample. No global dataset is involved.
        dataset_record d = {};
        d.structure = c.structure;
        d.pd = c.pd;
        d.sd0 = c.sd0;
        d.markers = (char) c.markers;
        EXPECT_STREQ(get_pd_string(&d), c.want) << c.pd;
    }
    // A null record is allowed and reads as undated data.
    EXPECT_STREQ(get_pd_string(nullptr), "Undated");
}

TEST(MenuState, SampleAndDataFileLabels)
{
    test_main_window();
    // Quarterly data from 1990:1 with 20 observations end in 1994:4. Starting at t1 = 4 skips four
    // quarters, which makes the sample begin in 1991:1.
    data_state q = {"q", TIME_SERIES, 4, 20, 4, -1, 1990.1, 2, {}};
    apply(q);
    EXPECT_EQ(status_text(), "Quarterly: Full range 1990:1 - 1994:4; sample 1991:1 - 1994:4");
    // With t1 back at 0 the sample equals the full range, and the "sample" part of the text must
    // disappear.
    q.t1 = 0;
    apply(q);
    EXPECT_EQ(status_text(), "Quarterly: Full range 1990:1 - 1994:4");
    data_state cs = {"cs", CROSS_SECTION, 1, 10, 0, -1, 1, 2, {}};
    apply(cs);
    EXPECT_EQ(status_text(), "Undated: Full range 1 - 10");
    data_state panel = {"p", STACKED_TIME_SERIES, 5, 20, 0, -1, 1, 2, {}};
    apply(panel);
    EXPECT_EQ(status_text(), "Panel: Full range 1:1 - 4:5 (unit:period)");
    // Once the panel has a time dimension of its own, the label changes form. Five periods from
    // 2001 give 2001:2005. With t1 = 5 the sample starts in unit 5 / 5 + 1 = 2, and the last
    // observation, 19, lies in unit 19 / 5 + 1 = 4, hence units 2:4.
    dataset->panel_pd = 1;
    dataset->panel_sd0 = 2001;
    dataset->t1 = 5;
    set_sample_label(dataset);
    EXPECT_EQ(status_text(), "Panel: units 2:4, time 2001:2005");

    GtkLabel *dlabel = GTK_LABEL(g_object_get_data(G_OBJECT(mdata->toplevel), "dlabel"));
    // The rows pair a file name with status bits. Adding 0x20 to the same named file adds the
    // star, and 0x80 gives the "Imported" prefix. With both bits and no name the text is "
    // Imported data.sdx" without a star, so the prefix form takes precedence; with 0x20 alone and
    // no name it is " Unsaved data ".
    struct {
        const char *file;
        int status;
        const char *want;
    } files[] = {
        {"/data/wages.sdx", 1, " wages.sdx"},
        {"/data/wages.sdx", 1 | 0x20, " wages.sdx *"},
        {"/data/s.sdx", 1 | 0x80, " Imported s.sdx"},
        // data kept in a session file are named as the file holds them
        {"/data/prices.csv", 1 | 0x08 | 0x80, " Imported prices.sdx"},
        {"", 1 | 0x20 | 0x80, " Imported data.sdx"},
        {"", 1 | 0x20, " Unsaved data "},
    };
    for (auto &f : files) {
        // The label is built from the globals datafile and data_status, so both must be set before
        // set_sample_label() runs.
        g_strlcpy(datafile, f.file, MAXLEN);
        data_status = f.status;
        set_sample_label(dataset);
        EXPECT_STREQ(gtk_label_get_text(dlabel), f.want);
    }
    clear_sample_label();
    EXPECT_STREQ(gtk_label_get_text(dlabel), " No datafile loaded ");
    EXPECT_EQ(status_text(), "");
    // These globals outlive the test, so the last row's values are replaced by an empty name and a
    // plain status of 1 for the tests that follow.
    datafile[0] = '\0';
    data_status = 1;
}

TEST(MenuState, WindowTitleAndWorkingDirectoryLabel)
{
    test_main_window();
    set_main_window_title("results.sikvo", TRUE);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(mdata->toplevel)),
                 "sikvo: session results.sikvo *");
    set_main_window_title("results.sikvo", FALSE);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(mdata->toplevel)), "sikvo: session results.sikvo");

    // "/tmp/" has 5 characters and the name 55, which makes 60. The label is expected to keep the
    // first 53 and add three dots, 56 in all.
    std::string dir = std::string("/tmp/") + std::string(55, 'w'); // 60 characters
    g_mkdir_with_parents(dir.c_str(), 0755);
    // ASSERT is needed here: if the path were refused, the label would still show the old
    // directory and the comparison below would mislead.
    ASSERT_EQ(sikvo_set_path_by_name("workdir", (dir + "/").c_str()), 0);
    set_workdir_label();
    GtkLabel *w = GTK_LABEL(g_object_get_data(G_OBJECT(mdata->toplevel), "wlabel"));
    EXPECT_EQ(std::string(gtk_label_get_text(w)), dir.substr(0, 53) + "...");
    g_rmdir(dir.c_str());

    // a long path of two-byte characters is cut between characters
    std::string wide = "/tmp/a";
    // The path has 6 + 60 = 66 characters but 6 + 120 = 126 bytes. A cut after 53 bytes would
    // leave 47 bytes for two-byte characters and split the 24th. The single "a" matters: without
    // it 48 bytes would be left, and a cut by bytes would still give valid UTF-8.
    for (int i = 0; i < 60; i++) wide += "\u00e9";
    g_mkdir_with_parents(wide.c_str(), 0755);
    ASSERT_EQ(sikvo_set_path_by_name("workdir", (wide + "/").c_str()), 0);
    set_workdir_label();
    std::string shown = gtk_label_get_text(w);
    EXPECT_TRUE(g_utf8_validate(shown.c_str(), -1, nullptr));
    // The substring is counted in characters: 6 plain and 47 accented ones, 100 bytes. It is newly
    // allocated, hence the g_free() below.
    gchar *head = g_utf8_substring(wide.c_str(), 0, 53);
    EXPECT_EQ(shown, std::string(head) + "...");
    g_free(head);
    g_rmdir(wide.c_str());
}

// A series qualifies if its values are whole numbers in the int range with enough distinct and
// valid ones, and it is not a 0/1 dummy already. The last row shows the exception: VAR_DISCRETE
// lets fractional values through. 3e10 is whole but above 2147483647, the largest 32-bit int.
TEST(MenuState, DummifiableSeries)
{
    test_main_window();
    struct {
        std::vector<double> x;
        int flags;
        int want;
    } cases[] = {
        {{1, 2, 3, 1, 2}, 0, 1},
        {{0, 1, 0, 1, 1}, 0, 0},                // already a dummy
        {{1.5, 2, 3, 1, 2}, 0, 0},              // not whole numbers
        {{5, 5, 5, 5, 5}, 0, 0},                // all equal
        {{1, 2, NAN, NAN, NAN}, 0, 0},          // two valid values
        {{1, 2, 3e10, 1, 2}, 0, 0},             // outside the int range
        {{1.5, 2.5, 3.5, 4.5, 5.5}, VAR_DISCRETE, 1},
    };
    for (auto &c : cases) {
        test_set_dataset(plain_series(1), 5);
        // Series 1 is the first one of the user's, as 0 is the constant. Each x must hold five
        // values, the length of the dataset, or this loop would read past its end.
        for (int t = 0; t < 5; t++) dataset->Z[1][t] = c.x[(size_t) t];
        dataset->varinfo[1]->flags = c.flags;
        EXPECT_EQ(series_is_dummifiable(1), c.want) << c.x[0] << "," << c.x[2];
    }
}

namespace {

// x3 x2 x1 form one MIDAS set; a is an ordinary series.
void midas_dataset(int structure, int pd)
{
    std::vector<series_spec> s(4);
    s[0].name = "x3", s[1].name = "x2", s[2].name = "x1", s[3].name = "a";
    test_set_dataset(s, 8, structure, pd, 1990.1);
    // In a list the first element is the count: three members, series 1, 2 and 3. Series 4, "a",
    // stays outside. The set is marked for any structure and pd passed in, so that the menu rules
    // have to turn down the unsuitable ones.
    int set[] = {3, 1, 2, 3};
    sikvo_list_set_midas(set, dataset);
    populate_varlist();
}

// Finds an item by its exact label, dots included, and returns null if there is none, so callers
// should test the result before activating it. Separators are menu items too and are skipped
// before the label is compared. The menu keeps ownership of the widget; just the list of children
// is freed.
GtkWidget *menu_item(GtkWidget *menu, const char *label)
{
    GtkWidget *found = nullptr;
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l != nullptr && found == nullptr; l = l->next) {
        if (GTK_IS_MENU_ITEM(l->data) && !GTK_IS_SEPARATOR_MENU_ITEM(l->data) &&
            strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)), label) == 0) {
            found = GTK_WIDGET(l->data);
        }
    }
    g_list_free(kids);
    return found;
}

// The series the open data sheet shows, none without one.
std::vector<int> sheet_series(void)
{
    GtkWidget *w = open_data_sheet_window();
    auto *sheet = w != nullptr ? (Spreadsheet *) g_object_get_data(G_OBJECT(w), "sheet") : nullptr;
    if (sheet == nullptr || sheet->series_list == nullptr) {
        return {};
    }
    // Element 0 is the count and the ids follow, so {3, 1, 2, 3} becomes the vector 1, 2, 3.
    return std::vector<int>(sheet->series_list + 1, sheet->series_list + 1 + sheet->series_list[0]);
}

// Closes the sheet if one is open and does nothing otherwise. The modified flag is cleared first,
// while the sheet can still be reached through its window, so that closing finds no unsaved edits
// to deal with. Draining the events completes the closing before the next case looks for a sheet.
void close_data_sheet(void)
{
    if (GtkWidget *w = open_data_sheet_window()) {
        auto *sheet = (Spreadsheet *) g_object_get_data(G_OBJECT(w), "sheet");
        sheet->flags &= ~SHEET_MODIFIED;
        gtk_widget_destroy(w);
        drain_events();
    }
}

// Right-click on the series list with the rows selected; the popup shown.
GtkWidget *right_click(std::vector<int> rows)
{
    // The selection must be in place before the handler runs, because the menu depends on it. The
    // handler is called directly with a zeroed event in which the type, window and button are
    // filled in; 3 is the right button. The popup returned belongs to the main window data, and
    // the caller must not free it.
    select_rows(rows);
    GdkEventButton ev = {};
    ev.type = GDK_BUTTON_PRESS;
    ev.window = gtk_widget_get_window(mdata->listbox);
    ev.button = 3;
    main_popup_handler(mdata->listbox, &ev, mdata);
    return mdata->popup;
}

} // namespace

// The MIDAS menu appears when the selection is exactly one whole set and the data are time series
// of a suitable frequency. Two of three members, or the set plus series 4, give the ordinary menu.
TEST(SeriesPopups, MidasListGetsItsOwnMenu)
{
    test_main_window();
    const std::vector<std::string> midas_menu = {
        "Display values", "Time series plot", "Add logs...", "Add differences...", "--",
        "Display components", "Plot components", "Edit components", "Delete components", "--",
        "Define new variable...", "Define list"};
    struct {
        int structure, pd;
        std::vector<int> rows;
        bool midas;
    } cases[] = {
        {TIME_SERIES, 4, {1, 2, 3}, true},
        {TIME_SERIES, 12, {1, 2, 3}, true},
        {TIME_SERIES, 1, {1, 2, 3}, true},
        {TIME_SERIES, 5, {1, 2, 3}, false},    // daily data have no MIDAS menu
        {CROSS_SECTION, 1, {1, 2, 3}, false},
        {TIME_SERIES, 4, {1, 2}, false},       // part of the set
        {TIME_SERIES, 4, {1, 2, 3, 4}, false}, // the set and one more
    };
    for (const auto &c : cases) {
        midas_dataset(c.structure, c.pd);
        GtkWidget *menu = right_click(c.rows);
        ASSERT_NE(menu, nullptr);
        std::vector<std::string> labels = menu_labels(menu);
        SCOPED_TRACE(::testing::PrintToString(c.rows) + " pd " + std::to_string(c.pd));
        if (c.midas) {
            // The complete list is compared, so the order of the items and the places of the
            // separators are fixed as well. For the ordinary menu two telling labels are enough.
            EXPECT_EQ(labels, midas_menu);
        } else {
            EXPECT_TRUE(contains(labels, "Correlation matrix"));
            EXPECT_FALSE(contains(labels, "Plot components"));
        }
    }

    // an action of the MIDAS menu destroys the menu; "Edit components"
    // opens the data sheet on the three components
    midas_dataset(TIME_SERIES, 4);
    GtkWidget *menu = right_click({1, 2, 3});
    // GObject sets menu to null when the widget is destroyed, which is what the check after the
    // activation relies on. The item is looked up before the activation, while the menu still
    // exists.
    g_object_add_weak_pointer(G_OBJECT(menu), (gpointer *) &menu);
    gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(menu, "Edit components")));
    EXPECT_EQ(sheet_series(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(menu, nullptr);
    close_data_sheet();
}

// The top-level window titled title, or null.
GtkWidget *toplevel_titled(const char *title)
{
    GtkWidget *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr && found == nullptr; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        // Titles may be null, and hidden windows are passed over, so a window that has been closed
        // but not yet freed is not taken for an open one.
        if (t != nullptr && strcmp(t, title) == 0 && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            found = GTK_WIDGET(l->data);
        }
    }
    g_list_free(tops);
    return found;
}

// "Time series plot" draws the MIDAS list as the one high-frequency
// series it stands for; "Plot components" draws each of its series.
TEST(SeriesPopups, MidasPlotsDrawTheListOrItsComponents)
{
    test_main_window();
    dialogs_set_test_mode(1);
    struct {
        const char *item;
        int lines;
    } cases[] = {{"Time series plot", 1}, {"Plot components", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        midas_dataset(TIME_SERIES, 4);
        // The old plot file is removed so that its existence after the activation proves that this
        // item wrote a new one.
        g_remove(sikvo_plotfile());
        GtkWidget *menu = right_click({1, 2, 3});
        ASSERT_NE(menu_item(menu, c.item), nullptr);
        // several series are asked about: one graph, the default
        if (c.lines > 1) dialog_test_queue_action(press_button, (gpointer) "gtk-ok");
        gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(menu, c.item)));
        // Clears an answer that was not used, so that it cannot reply to a dialog of the next
        // case.
        dialog_test_clear_queue();
        drain_events();
        ASSERT_TRUE(g_file_test(sikvo_plotfile(), G_FILE_TEST_EXISTS)) << dialogs_last_message();
        Spec spec = read_back(dataset);
        EXPECT_EQ(spec->n_lines, c.lines);
        close_program_windows_but_main();
    }
}

// Model > MIDAS without MIDAS data: a warning that leaves the main window
// usable, with Close and Help, each of which closes it.
TEST(SeriesPopups, MidasWarningIsNonModalWithCloseAndHelp)
{
    test_main_window();
    dialogs_set_test_mode(1);
    // Either button closes the warning, so each needs a fresh one.
    for (const char *button : {"gtk-close", "gtk-help"}) {
        SCOPED_TRACE(button);
        test_set_dataset(plain_series(2), 8, TIME_SERIES, 4, 1990.1);
        dataset_menubar_state(TRUE);
        // Activating an insensitive GtkAction does nothing, so without this check a greyed item
        // would look like a missing warning.
        ASSERT_TRUE(gtk_action_is_sensitive(main_action("midasreg")));
        gtk_action_activate(main_action("midasreg"));
        GtkWidget *w = toplevel_titled("sikvo: warning");
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(w)));
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(w)), GTK_WINDOW(mdata->toplevel));
        ASSERT_NE(find_button(w, "gtk-close"), nullptr);
        ASSERT_NE(find_button(w, "gtk-help"), nullptr);
        EXPECT_EQ(open_selector, nullptr) << "no specification dialog";
        gtk_button_clicked(GTK_BUTTON(find_button(w, button)));
        drain_events();
        EXPECT_EQ(toplevel_titled("sikvo: warning"), nullptr);
        close_program_windows_but_main();
    }
}

// Variable > Boxplot, "Factorized": the selection opens on the series the
// user had selected.
TEST(SeriesPopups, FactorizedBoxplotStartsFromTheSelectedSeries)
{
    test_main_window();
    dialogs_set_test_mode(1);
    // Two rows are tried because a dialog that always began with the first series would pass for
    // row 1 and fail for row 2.
    for (int row : {1, 2}) {
        test_set_dataset(plain_series(3), 8);
        populate_varlist();
        select_rows({row});
        // The answer is queued before the action is activated, since the radio dialog has to be
        // answered during the activation.
        dialog_test_queue_action(choose_radio_then_ok, (gpointer) "Factorized");
        gtk_action_activate(main_action("boxplot"));
        dialog_test_clear_queue();
        ASSERT_NE(open_selector, nullptr);
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(open_selector->depvar_entry)), dataset->varname[row]);
        // The selector is destroyed in the loop so that the next row meets a new one and not the
        // entry filled for this row.
        gtk_widget_destroy(open_selector->dialog);
        drain_events();
    }
}

// Rows 1 and 3 leave out the series between them, so a sheet that opened on the range from first
// to last would fail.
TEST(SeriesPopups, EditValuesOpensTheSheetOnTheSelection)
{
    test_main_window();
    const struct {
        std::vector<int> rows;
        const char *item;
        std::vector<int> shown;
    } cases[] = {
        {{2}, "Edit values", {2}},
        {{1, 3}, "Edit values", {1, 3}},
        {{1, 2, 3}, "Edit values", {1, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.rows));
        test_set_dataset(plain_series(3), 8, TIME_SERIES, 4, 1990.1);
        populate_varlist();
        GtkWidget *menu = right_click(c.rows);
        GtkWidget *item = menu_item(menu, c.item);
        ASSERT_NE(item, nullptr);
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        EXPECT_EQ(sheet_series(), c.shown);
        close_data_sheet();
    }
}

namespace {

// Carries the button to press into answer_corr_question() and what was seen back out. box_on
// starts as true, so the later check that the box is off can pass only if the box was really read.
// button has no default and must be set before the answer is queued.
struct corr_answer {
    bool asked = false;
    std::string title, box;
    bool box_on = true;
    const char *button;
};

// The state of the box is recorded before it is switched on, so the test sees the default. The
// button is pressed last, because the dialog may be gone afterwards.
void answer_corr_question(GtkWidget *dialog, gpointer p)
{
    auto *a = (corr_answer *) p;
    a->asked = true;
    a->title = gtk_window_get_title(GTK_WINDOW(dialog));
    GtkWidget *box = (GtkWidget *) g_object_get_data(G_OBJECT(dialog), "checkbox");
    if (box != nullptr) {
        a->box = gtk_button_get_label(GTK_BUTTON(box));
        a->box_on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), TRUE);
    }
    press_button(dialog, (gpointer) a->button);
}

} // namespace

namespace {

int correlation_windows(void)
{
    int n = 0;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        // The comparison adds 1 or 0. Windows without "vwin" data, such as plain dialogs, are
        // skipped before role is read.
        n += vwin != nullptr && vwin->role == CORR;
    }
    g_list_free(tops);
    return n;
}

} // namespace

// The question matters when pairs of series could rest on different observations. Two series form
// one pair, so a gap raises no question there. With three it is asked, for infinite values as for
// NAN, but not when the gap lies outside the sample: t1 = 3 leaves out observation 2.
TEST(SeriesPopups, CorrelationAsksForAUniformSampleOnlyWithGaps)
{
    test_main_window();
    struct {
        const char *what;
        int nsel;
        double gap;    // value put into series 1 at observation 2
        int t1;        // sample start
        const char *button;
        bool asked, runs;
    } cases[] = {
        {"two series with a gap", 2, NAN, 0, "gtk-ok", false, true},
        {"three series, no gap", 3, 5, 0, "gtk-ok", false, true},
        {"three series, a missing value", 3, NAN, 0, "gtk-ok", true, true},
        {"three series, an infinite value", 3, INFINITY, 0, "gtk-ok", true, true},
        {"the question cancelled", 3, NAN, 0, "gtk-cancel", true, false},
        {"the gap outside the sample", 3, NAN, 3, "gtk-ok", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test_set_dataset(plain_series(3), 8, TIME_SERIES, 4, 1990.1);
        dataset->Z[1][2] = c.gap;
        dataset->t1 = c.t1;
        populate_varlist();
        std::vector<int> rows = c.nsel == 2 ? std::vector<int>{1, 2} : std::vector<int>{1, 2, 3};
        GtkWidget *menu = right_click(rows);
        g_object_add_weak_pointer(G_OBJECT(menu), (gpointer *) &menu);
        corr_answer a;
        a.button = c.button;
        dialog_test_queue_action(answer_corr_question, &a);
        // Correlation windows of earlier cases stay open, so the test compares the count before
        // and after and does not expect a fixed number.
        int before = correlation_windows();
        gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(menu, "Correlation matrix")));
        // The queue holds the address of a, which ends with this pass of the loop, so an unused
        // answer must be removed here.
        dialog_test_clear_queue();
        EXPECT_EQ(a.asked, c.asked);
        if (c.asked) {
            EXPECT_EQ(a.title, "sikvo: correlation matrix");
            EXPECT_EQ(a.box, "Ensure uniform sample size");
            EXPECT_FALSE(a.box_on);
        }
        // the correlation window opens exactly when it runs
        EXPECT_EQ(correlation_windows(), before + (c.runs ? 1 : 0));
        EXPECT_EQ(menu, nullptr) << "the menu is destroyed also on Cancel";
    }
}

namespace {

// Copies the title before the click, as the dialog may not survive it. ASSERT_NE returns from this
// function only, which is why the function must be void, and a dialog without a Cancel button is
// left unanswered.
void record_title_and_cancel(GtkWidget *dialog, gpointer p)
{
    *(std::string *) p = gtk_window_get_title(GTK_WINDOW(dialog));
    GtkWidget *cancel = find_button(dialog, "gtk-cancel");
    ASSERT_NE(cancel, nullptr);
    gtk_button_clicked(GTK_BUTTON(cancel));
}

} // namespace

TEST(SeriesPopups, ItemsReachTheirHandlers)
{
    test_main_window();
    struct {
        std::vector<int> rows;
        const char *item;
        const char *dialog;  // title of the dialog it opens, or null
        const char *notyet;  // or the not-yet-available text
    } cases[] = {
        {{1, 2}, "Collinearity", "Collinearity check", nullptr},
        {{1, 2}, "Cross-correlogram", "sikvo: cross-correlogram", nullptr},
        {{1, 2}, "Summary statistics", "sikvo", nullptr},
        {{1}, "Summary statistics", nullptr, nullptr},
        {{1}, "Boxplot", "sikvo: define graph", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        // cross-sectional data for the boxplot, time series for the rest
        bool ts = c.dialog == nullptr || strcmp(c.item, "Boxplot") != 0;
        test_set_dataset(plain_series(3), 8, ts ? TIME_SERIES : CROSS_SECTION, ts ? 4 : 1, 1990.1);
        populate_varlist();
        GtkWidget *menu = right_click(c.rows);
        GtkWidget *item = menu_item(menu, c.item);
        ASSERT_NE(item, nullptr);
        std::string title;
        // If no dialog opens, the queued function does not run and title stays empty. That is the
        // result expected for the summary statistics of a single series, while two series bring up
        // a dialog first.
        dialog_test_queue_action(record_title_and_cancel, &title);
        int before = not_available_yet_count();
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        dialog_test_clear_queue();
        EXPECT_EQ(title, c.dialog != nullptr ? c.dialog : "");
        if (c.notyet != nullptr) {
            EXPECT_STREQ(not_available_yet_last(), c.notyet);
        } else {
            // An unchanged count shows that the item reached a working handler and not the
            // not-yet-available notice.
            EXPECT_EQ(not_available_yet_count(), before);
        }
    }
}

TEST(SeriesPopups, DisaggregateOpensItsDialogForAnExpandedSeries)
{
    test_main_window();
    // annual values repeated over their quarters, marked as expanded
    test_set_dataset(plain_series(2), 8, TIME_SERIES, 4, 1990.1);
    for (int t = 0; t < 8; t++) {
        // Integer division repeats each annual value over four quarters: t = 0 to 3 give 10, t = 4
        // to 7 give 11.
        dataset->Z[1][t] = 10 + t / 4;
    }
    series_set_orig_pd(dataset, 1, 1);
    populate_varlist();
    // Series 2 is not marked and must not offer the item. It is tried first, so that the item kept
    // for activation comes from the popup opened last.
    EXPECT_EQ(menu_item(right_click({2}), "Disaggregate..."), nullptr);
    GtkWidget *item = menu_item(right_click({1}), "Disaggregate...");
    ASSERT_NE(item, nullptr);
    std::string title;
    dialog_test_queue_action(record_title_and_cancel, &title);
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    dialog_test_clear_queue();
    EXPECT_EQ(title, "sikvo: temporal disaggregation");
}

// GTK passes the action first and the user data second; n points to the counter that belongs to
// that action.
static void count_activation(GtkAction *, int *n) { (*n)++; }

// Ctrl+N means "New data set" only: with data loaded (New data set then
// greyed) it must not start another instance of the program.
TEST(MenuState, ControlNNeverStartsAnotherInstance)
{
    test_main_window();
    // the File menu as it is once the user has opened it
    lazy_ui_manager_fill_path(mdata->ui, "/menubar/File/NewInstance");
    struct {
        const char *action;
        GCallback program_handler;
        guint key;
        int with_data, without_data;  // activations by Ctrl+N
    } cases[] = {
        {"NewData", G_CALLBACK(newdata_callback), GDK_KEY_n, 0, 1},
        {"NewInstance", G_CALLBACK(new_instance_callback), 0, 0, 0},
    };
    // The handlers write into this local array, so they have to be disconnected before the test
    // returns.
    int count[2] = {0, 0};
    GtkAction *acts[2] = {main_action("NewData"), main_action("NewInstance")};
    for (int i = 0; i < 2; i++) {
        ASSERT_NE(acts[i], nullptr);
        // Zeroed first, so an action with no entry in the accelerator map reads as key 0, the
        // value expected for NewInstance.
        GtkAccelKey k = {};
        gtk_accel_map_lookup_entry(gtk_action_get_accel_path(acts[i]), &k);
        EXPECT_EQ(k.accel_key, cases[i].key) << cases[i].action;
        // counted, not run: a test must not start programs or open dialogs
        g_signal_handlers_block_matched(acts[i], G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                        (gpointer) cases[i].program_handler, nullptr);
        // Connected beside the blocked program handler, so an activation is counted but has no
        // other effect.
        g_signal_connect(acts[i], "activate", G_CALLBACK(count_activation), &count[i]);
    }
    for (bool data : {true, false}) {
        SCOPED_TRACE(data ? "with data" : "without data");
        count[0] = count[1] = 0;
        test_set_dataset(plain_series(2));
        if (!data) {
            // Replaces the dataset by an empty one, so that the globals agree with the FALSE
            // passed to dataset_menubar_state() below.
            destroy_dataset(dataset);
            dataset = datainfo_new();
            data_status = 0;
        }
        dataset_menubar_state(data);
        // The key goes through the main window and not straight to an action, so the accelerator
        // and the sensitivity of the item both take part. With data NewData is greyed and counts
        // 0; without data it counts 1. NewInstance must stay at 0 both times.
        press_on_window(mdata->toplevel, GDK_KEY_n, GDK_CONTROL_MASK);
        drain_events();
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(count[i], data ? cases[i].with_data : cases[i].without_data) << cases[i].action;
        }
    }
    // The actions belong to the main window shared with other tests, so the program handlers have
    // to work again and the counting ones must go.
    for (int i = 0; i < 2; i++) {
        g_signal_handlers_disconnect_by_func(acts[i], (gpointer) count_activation, &count[i]);
        g_signal_handlers_unblock_matched(acts[i], G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                          (gpointer) cases[i].program_handler, nullptr);
    }
    // The last pass left no data loaded, so a dataset is put back for the tests that run later.
    test_set_dataset(plain_series(2));
}
