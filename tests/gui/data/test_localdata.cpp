// Local data sources: the data-file and script collections with their
// descriptions files, the local databases list, database windows with
// display, graph, import and delete, damaged databases, the index files'
// description line, and compaction and expansion from their dialogs.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <utime.h>

#include "cmdunit_test_util.h"
#include "database.h"
#include "datafiles.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "gui_test_util.h"
#include "settings.h"
#include "temp_home.h"
#include "test_mainwin_fixture.h"

namespace {

// Drives the program's windows for local data sources and checks the outcome against an
// independent source: the core reading the same database, the same command run on a fresh copy, or
// files written by the test. Most tests open a window, select rows by name, trigger an action,
// then look at the global dataset, the text added to the command log and the open windows. Dialogs
// take their answers from a queue, so an answer must be queued before the call that raises its
// question. The fixture resets the dataset and database name around each window test, while the
// index-file tests call the parsing functions directly.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// The name may carry an extension or not: windows are looked up by the bare path, while ".bin" is
// added for opening.
std::string installed_db(const char *name) { return std::string(sikvo_home()) + "db/" + name; }

// Reads in binary so that database bytes arrive unchanged. A file that cannot be opened gives an
// empty string, not a failure, so it shows only in the caller's later checks.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the whole content of an existing file. The folder must exist already, and the stream
// closes on return, so the next call can read the finished file.
void spit(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A copy of the installed sample database in a folder of the test's own.
std::string copied_db(const char *dir)
{
    std::string d = std::string(test_home_dir()) + "/" + dir;
    g_mkdir_with_parents(d.c_str(), 0755);
    // The three files are overwritten on each call, so a test that damages its copy in a loop
    // starts every round from intact files. The path returned has no extension.
    for (const char *ext : {".bin", ".idx", ".cb"}) spit(d + "/rdatasets" + ext, slurp(installed_db("rdatasets") + ext));
    return d + "/rdatasets";
}

// Gives the strings of one model column in the model's current order, so the result follows any
// sorting. The column must hold strings.
std::vector<std::string> column(windata_t *vwin, int col)
{
    std::vector<std::string> out;
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeIter iter;
    for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
        // gtk_tree_model_get hands out a copy of the string, hence the g_free. A NULL cell becomes
        // an empty string so that positions in the result still equal row numbers.
        gchar *s = nullptr;
        gtk_tree_model_get(model, &iter, col, &s, -1);
        out.push_back(s ? s : "");
        g_free(s);
    }
    return out;
}

// Replaces the selection by the rows whose first column equals one of the names. A name that is
// not listed is passed over silently, so a test has to notice that by its outcome; a name listed
// twice has both rows selected.
void select_rows(windata_t *vwin, const std::vector<std::string> &names)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
    gtk_tree_selection_unselect_all(sel);
    std::vector<std::string> all = column(vwin, 0);
    for (const std::string &n : names) {
        for (size_t i = 0; i < all.size(); i++) {
            if (all[i] != n) continue;
            // The lists are flat, so a position in column 0 is by itself a complete tree path.
            GtkTreePath *p = gtk_tree_path_new_from_indices((int) i, -1);
            gtk_tree_selection_select_path(sel, p);
            gtk_tree_path_free(p);
        }
    }
}

// The tool button of a window's toolbar whose tooltip is tip, or NULL.
GtkWidget *tool_button(windata_t *vwin, const char *tip)
{
    return find_first(vwin->toolbar, [tip](GtkWidget *w) {
        // The tooltip text is a copy owned by the caller, so the comparison is done before it is
        // freed. Widgets that are not tool items give NULL and never match.
        gchar *t = GTK_IS_TOOL_ITEM(w) ? gtk_widget_get_tooltip_text(w) : nullptr;
        bool hit = t && strcmp(t, tip) == 0;
        g_free(t);
        return hit;
    });
}

// Emits "clicked" directly, so the handlers run before this returns. If the button is absent, the
// assertion leaves only this helper and the calling test carries on.
void press_tool(windata_t *vwin, const char *tip)
{
    GtkWidget *b = tool_button(vwin, tip);
    ASSERT_NE(b, nullptr) << tip;
    g_signal_emit_by_name(b, "clicked");
}

// Needs the exact title and a "vwin" attached to the window, so plain dialogs are passed over. The
// first match wins when several windows share a title.
windata_t *window_titled(const char *title)
{
    windata_t *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l && !found; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (t && vwin && strcmp(t, title) == 0) found = vwin;
    }
    // Only the list belongs to the caller, not the windows in it, so it is freed without touching
    // them.
    g_list_free(tops);
    return found;
}

// The index window of the database, opened by its file name; NULL when
// the opener refused it.
windata_t *opened_db(const std::string &file)
{
    // The opener gets a writable buffer of MAXLEN bytes instead of the string's own storage;
    // g_strlcpy cuts a longer name and always terminates it.
    std::vector<char> path(MAXLEN);
    g_strlcpy(path.data(), file.c_str(), MAXLEN);
    if (open_named_db_index(path.data()) != 1) return nullptr;
    std::string base = file;
    // Windows are found by the path without its extension, so "/x/rdatasets.bin" is looked up as
    // "/x/rdatasets". A name given without ".bin" is used as it stands.
    if (g_str_has_suffix(file.c_str(), ".bin")) base.resize(base.size() - 4);
    return get_browser_for_database(base.c_str());
}

// The log's lines other than its comments.
std::string command_lines(const std::string &log)
{
    // Blank lines are dropped and each kept line ends in a newline, so the result can be compared
    // whole: "# note", "", "data ukgas" comes back as "data ukgas\n". Whole comparison also
    // catches commands that should not have been logged.
    std::string out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') out += line + "\n";
    }
    return out;
}

// Leaves an empty dataset in place rather than a NULL pointer. The database name is state kept
// outside the dataset, so it is reset as well, or it would carry over into the next test.
void clear_program_data(void)
{
    if (dataset) destroy_dataset(dataset);
    dataset = datainfo_new();
    data_status = 0;
    set_db_name(nullptr, 0, nullptr);
}

// The values of series name of the database read by the core's own
// "data" command into a fresh dataset (with OPT_C method when given).
std::vector<double> core_db_values(const std::string &db, const char *name, const char *method = nullptr,
                                   dataset_record *into = nullptr)
{
    // With into given, the series joins what that dataset already holds, so its frequency is
    // converted to fit; the caller keeps ownership. Otherwise a temporary dataset is used and
    // destroyed below.
    dataset_record *d = into ? into : datainfo_new();
    EXPECT_EQ(set_db_name((db + ".bin").c_str(), DB_KIND_NATIVE, nullptr), 0) << sikvo_errmsg_get();
    sikvo_opt opt = OPT_NONE;
    if (method) {
        // The option's value is stored separately from its flag, so both are needed: the string
        // here and OPT_C in the call.
        set_optval_string(DATA, OPT_C, method);
        opt = OPT_C;
    }
    EXPECT_EQ(db_get_series(name, d, opt, nullptr), 0) << sikvo_errmsg_get();
    int v = series_index(d, name);
    std::vector<double> out;
    // An index equal to d->v means the name was not found, and the result is then empty. The
    // values are copied out because the temporary dataset is about to go.
    if (v < d->v) out.assign(d->Z[v], d->Z[v] + d->n);
    if (!into) destroy_dataset(d);
    // The database name is cleared on the way out, so a database the GUI had set before this call
    // is no longer set after it.
    set_db_name(nullptr, 0, nullptr);
    return out;
}

// Each test starts with an empty dataset and the dialogs in test mode, and ends with the windows
// it opened closed, so that lookups by role or title in the next test cannot find old ones.
struct LocalDataTest : ::testing::Test {
    void SetUp() override
    {
        test_main_window();
        clear_program_data();
        dialogs_set_test_mode(1);
    }
    void TearDown() override
    {
        close_program_windows_but_main();
        clear_program_data();
    }
};

// ---- collections ----

void write_collection(const char *sub, const char *descfile, const std::string &text)
{
    // Collections live in subfolders of "data" in the dot folder, each with its own descriptions
    // file; the caller supplies the text including the "# title" line.
    std::string dir = std::string(sikvo_dotdir()) + "data/" + sub;
    g_mkdir_with_parents(dir.c_str(), 0755);
    spit(dir + "/" + descfile, text);
}

TEST_F(LocalDataTest, DataFileBrowserListsCollectionsSortedAndOpensAFile)
{
    // user collections in the dot folder beside the installation's own
    write_collection("mine", "descriptions",
                     "# My data: samples\n"
                     "\"abc.sdx\",\"A sample\"\n"
                     "\"spaced\", \"ignored: a blank after the comma\"\n"
                     "\"exactly24bytesfilename_x\",\"a name of 24 bytes is no data line\"\n"
                     "\"klein_data.tar.gz\",\"" + std::string(100, 's') + "\"\n"
                     "\"notes.txt\",\"kept whole\"\n");
    write_collection("zed", "descriptions", "# Zebra\n\"z\",\"one\",\"Annual\"\n");
    write_collection("small", "descriptions", "# aardvark\n\"a\",\"one\",\"Annual\"\n");
    write_collection("untitled", "descriptions", "No hash: dropped\n\"b\",\"two\"\n");
    // The collections held so far are destroyed, so that the browser opened next is built from the
    // folders written above.
    destroy_file_collections();
    display_files(DisplayDataFiles);
    windata_t *b = get_browser_for_role(DisplayDataFiles, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(b->toplevel)), "sikvo: data files");
    GtkNotebook *nb = GTK_NOTEBOOK(find_widget(b->toplevel, GTK_TYPE_NOTEBOOK));
    ASSERT_NE(nb, nullptr);
    std::vector<std::string> tabs;
    for (int i = 0; i < gtk_notebook_get_n_pages(nb); i++) {
        tabs.push_back(gtk_notebook_get_tab_label_text(nb, gtk_notebook_get_nth_page(nb, i)));
    }
    // The installation's collection comes first and the others follow in byte order, where
    // capitals sort before small letters: "Zebra" stands ahead of "aardvark". The collection whose
    // first line lacks the hash gets no tab.
    EXPECT_EQ(tabs, (std::vector<std::string>{"Sikvo", "My data", "Zebra", "aardvark"}));

    gtk_notebook_set_current_page(nb, 1);
    // Reading a column uses the list of the page on show, so the page is switched first. Of five
    // data lines three become rows: ".sdx" and "_data.tar.gz" are taken off the names, while
    // ".txt" stays.
    EXPECT_EQ(column(b, 0), (std::vector<std::string>{"abc", "klein", "notes.txt"}));
    std::vector<std::string> summaries = column(b, 1);
    // The description of 100 characters is cut to 79.
    EXPECT_EQ(summaries[1], std::string(79, 's'));
    // No line of this collection has a third field, so its column is hidden; the Zebra and
    // aardvark collections do have one.
    GtkTreeViewColumn *third = gtk_tree_view_get_column(GTK_TREE_VIEW(b->listbox), 2);
    EXPECT_FALSE(gtk_tree_view_column_get_visible(third));

    // the installation's page, shown first; opening keeps the browser
    gtk_notebook_set_current_page(nb, 0);
    EXPECT_EQ(column(b, 0), (std::vector<std::string>{"airpass", "freeny", "longley", "mtcars", "nile", "orange", "seatbelts", "swiss", "ukgas"}));
    select_rows(b, {"longley"});
    press_tool(b, "Open");
    drain_events();
    ASSERT_NE(dataset, nullptr);
    EXPECT_EQ(dataset->n, 16);
    EXPECT_EQ(series_index(dataset, "employed") < dataset->v, true);
    EXPECT_NE(get_browser_for_role(DisplayDataFiles, nullptr), nullptr);
    EXPECT_STREQ(get_datapage(), "Sikvo");

    // a second request raises the same window
    display_files(DisplayDataFiles);
    // Comparing pointers shows that the window was reused and not built a second time.
    EXPECT_EQ(get_browser_for_role(DisplayDataFiles, nullptr), b);

    // keys: Control+S shows the file's information, "O" is no "o"
    select_rows(b, {"swiss"});
    send_key(b->toplevel, GDK_KEY_s, GDK_CONTROL_MASK);
    drain_events();
    windata_t *info = window_titled("sikvo: data info");
    ASSERT_NE(info, nullptr);
    EXPECT_NE(view_text(info->text).find("Swiss provinces"), std::string::npos) << view_text(info->text);
    // The open data still have the 16 observations of longley while swiss has 47, so an unwanted
    // opening by the capital letter would change n.
    int n = dataset->n;
    send_key(b->listbox, GDK_KEY_O);
    drain_events();
    EXPECT_EQ(dataset->n, n);
    drain_events();
    select_rows(b, {"swiss"});
    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);  // replace the open data
    send_key(b->listbox, GDK_KEY_o);
    drain_events();
    EXPECT_EQ(dataset->n, 47);
}

TEST_F(LocalDataTest, ScriptBrowserOpensAScriptThatRuns)
{
    display_files(DisplayScripts);
    windata_t *b = get_browser_for_role(DisplayScripts, nullptr);
    ASSERT_NE(b, nullptr);
    std::vector<std::string> names = column(b, 0);
    ASSERT_GE(names.size(), 5u);
    EXPECT_NE(std::find(names.begin(), names.end(), "longley_ols"), names.end());
    select_rows(b, {"longley_ols"});
    press_tool(b, "Open");
    drain_events();
    // Unlike the data file browser, the script browser closes once a script is opened.
    EXPECT_EQ(get_browser_for_role(DisplayScripts, nullptr), nullptr);
    EXPECT_TRUE(g_str_has_suffix(scriptfile, "scripts/sikvo/longley_ols.inp")) << scriptfile;
    EXPECT_NE(window_titled("sikvo: longley_ols.inp"), nullptr);
    int err = 0;
    // The opened script is run as text by the core, which shows that the file is not only
    // displayed but complete and valid.
    std::string out = run_text(slurp(scriptfile), &err);
    EXPECT_EQ(err, 0) << out;
    EXPECT_NE(out.find("gnp_defl"), std::string::npos) << out;
    // R: coef(lm(Employed ~ GNP.deflator + GNP + Unemployed + Armed.Forces
    // + Population, longley))["GNP.deflator"] = -0.048462828
    EXPECT_NE(out.find("-0.0484628"), std::string::npos) << out;
}

// ---- databases ----

TEST_F(LocalDataTest, DatabaseWindowImportsValuesAsTheCoreReadsThem)
{
    display_files(NativeDB);
    windata_t *list = get_browser_for_role(NativeDB, nullptr);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> dbs = column(list, 0);
    ASSERT_NE(std::find(dbs.begin(), dbs.end(), "rdatasets"), dbs.end());
    select_rows(list, {"rdatasets"});
    press_tool(list, "List series");
    drain_events();
    // Opening a database from the list closes the list window.
    EXPECT_EQ(get_browser_for_role(NativeDB, nullptr), nullptr);
    std::string base = installed_db("rdatasets");
    windata_t *w = get_browser_for_database(base.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_GT(column(w, 0).size(), 300u);
    EXPECT_EQ(tool_button(w, "List databases"), nullptr) << "the list had one database";

    // the find entry selects the series it names
    ASSERT_NE(w->finder, nullptr);
    gtk_entry_set_text(GTK_ENTRY(w->finder), "johnsonjohnson");
    g_signal_emit_by_name(w->finder, "activate");
    drain_events();
    int *found = db_get_selection_list(w);
    ASSERT_NE(found, nullptr);
    // Row numbers start at element 1 of the selection list, so found[1] is the first selected row.
    // The list belongs to the caller and is freed below.
    EXPECT_EQ(column(w, 0)[found[1]], "johnsonjohnson");
    free(found);

    // two quarterly series of different starts into an empty program
    size_t from = logged().size();
    select_rows(w, {"austres", "ukgas"});
    gui_get_db_series(w, DB_IMPORT);
    ASSERT_NE(dataset, nullptr);
    EXPECT_EQ(dataset->pd, 4);
    // Two imported series make three, because series 0 is in the dataset before any import.
    EXPECT_EQ(dataset->v, 3);
    std::string log = logged().substr(from);
    EXPECT_NE(log.find("open rdatasets.bin\n"), std::string::npos) << log;
    EXPECT_NE(log.find("data austres\n"), std::string::npos) << log;
    EXPECT_NE(log.find("data ukgas\n"), std::string::npos) << log;
    char first[OBSLEN];
    // the GUI's dataset starts at the earlier series (ukgas, 1960:1)
    EXPECT_STREQ(ntolabel(first, 0, dataset), "1960:1");
    for (const char *name : {"austres", "ukgas"}) {
        // A fresh dataset for each name keeps the reference free of the other series: the one read
        // is always number 1 and the observations start at its own first date.
        dataset_record *ref = datainfo_new();
        core_db_values(base, name, nullptr, ref);
        int v = series_index(dataset, name);
        ASSERT_LT(v, dataset->v) << name;
        // every observation of the core's reading, at the same date here
        int compared = 0;
        for (int t = 0; t < ref->n; t++) {
            char obs[OBSLEN];
            // The two datasets start at different dates, so observations are matched by label and
            // not by number. The first value of austres, 1971:2, has t = 0 in the reference but s
            // = 45 here, as 11 years of 4 quarters plus one lie between it and 1960:1.
            int s = dateton(ntolabel(obs, t, ref), dataset);
            ASSERT_GE(s, 0) << name << " " << obs;
            EXPECT_DOUBLE_EQ(dataset->Z[v][s], ref->Z[1][t]) << name << " " << obs;
            compared++;
        }
        // Guards against a short or empty reference, with which the loop above would pass without
        // comparing anything.
        EXPECT_GT(compared, 80) << name;
        destroy_dataset(ref);
    }
    // Observation 44 is 1971:1, the quarter just before austres begins, so it must be missing and
    // not filled with a neighbouring value.
    EXPECT_TRUE(std::isnan(dataset->Z[series_index(dataset, "austres")][44])) << "austres starts at 1971:2";
}

// A quarterly series into annual data asks for the method; the recorded
// line names it, and the values equal those of the same "data" command.
TEST_F(LocalDataTest, HigherFrequencySeriesIsCompactedByTheChosenMethod)
{
    std::string base = installed_db("rdatasets");
    windata_t *w = opened_db(base + ".bin");
    ASSERT_NE(w, nullptr);
    // annual data first: the Nile series
    select_rows(w, {"nile"});
    // Importing into an empty program takes on the frequency of the series, which makes the
    // dataset annual and forces the compaction question for the quarterly series below.
    gui_get_db_series(w, DB_IMPORT);
    ASSERT_EQ(dataset->pd, 1);
    size_t from = logged().size();
    select_rows(w, {"ukgas"});
    dialog_test_queue_action(choose_radio_then_ok, (gpointer) "Compact by summing");
    gui_get_db_series(w, DB_IMPORT);
    std::string log = logged().substr(from);
    EXPECT_NE(log.find("data ukgas --compact=sum\n"), std::string::npos) << log;
    // The first import has opened the database already, so the second must log the "data" line
    // alone.
    EXPECT_EQ(log.find("open "), std::string::npos) << "the database was open already: " << log;

    dataset_record *ref = datainfo_new();
    core_db_values(base, "nile", nullptr, ref);
    // The reference is built in the same order, nile first and then ukgas summed into it, so both
    // datasets cover the same years and can be compared by observation number.
    std::vector<double> want = core_db_values(base, "ukgas", "sum", ref);
    int v = series_index(dataset, "ukgas");
    ASSERT_LT(v, dataset->v);
    ASSERT_EQ((int) want.size(), dataset->n);
    for (int t = 0; t < dataset->n; t++) {
        // Years that ukgas does not cover are missing in both. NaN is not equal to itself, so
        // EXPECT_DOUBLE_EQ would fail there and these are tested apart.
        if (std::isnan(want[t])) EXPECT_TRUE(std::isnan(dataset->Z[v][t])) << t;
        else EXPECT_DOUBLE_EQ(dataset->Z[v][t], want[t]) << t;
    }
    destroy_dataset(ref);
}

// Monthly series into quarterly data, spread: the method is asked once and
// each series is recorded with its option.
TEST_F(LocalDataTest, SpreadImportAsksOnceAndRecordsEachSeries)
{
    std::string base = installed_db("rdatasets");
    windata_t *w = opened_db(base + ".bin");
    ASSERT_NE(w, nullptr);
    select_rows(w, {"ukgas"});
    gui_get_db_series(w, DB_IMPORT);
    ASSERT_EQ(dataset->pd, 4);
    // The count is taken after the first import, so that the check at the end concerns the spread
    // series alone.
    int v0 = dataset->v;
    size_t from = logged().size();
    select_rows(w, {"seatbelts_front", "seatbelts_rear", "seatbelts_kms"});
    dialog_test_queue_action(choose_radio_then_ok, (gpointer) "Spread to multiple series (MIDAS)");
    gui_get_db_series(w, DB_IMPORT);
    // One answer was queued for three series; an empty queue shows that the question did come up
    // and used it.
    EXPECT_EQ(dialog_test_n_queued(), 0);
    // The comparison is of the whole text, so it fixes the order of the series and also rules out
    // a repeated "open" line.
    EXPECT_EQ(command_lines(logged().substr(from)),
              "data seatbelts_front --compact=spread\ndata seatbelts_rear --compact=spread\n"
              "data seatbelts_kms --compact=spread\n");
    EXPECT_EQ(dataset->v, v0 + 9) << "three monthly series, three quarterly series each";
}

// A quarterly series into monthly data: the lower-frequency question, the
// series expanded and marked so, then the offer to disaggregate it.
TEST_F(LocalDataTest, LowerFrequencySeriesIsExpandedAfterTheQuestion)
{
    std::string base = installed_db("rdatasets");
    windata_t *w = opened_db(base + ".bin");
    ASSERT_NE(w, nullptr);
    select_rows(w, {"co2"});
    gui_get_db_series(w, DB_IMPORT);
    ASSERT_EQ(dataset->pd, 12);
    // The refused case must come first: once ukgas has been imported, its index stays below
    // dataset->v and a later refusal could not be told from an import.
    struct Case {
        int answer;
        bool imported;
    } cases[] = {{GTK_RESPONSE_NO, false}, {GTK_RESPONSE_ACCEPT, true}};
    for (const Case &c : cases) {
        size_t from = logged().size();
        select_rows(w, {"ukgas"});
        dialog_test_queue_response(c.answer);            // lower frequency: proceed?
        // The second question is raised only after the first is accepted, so its answer is queued
        // for that case alone; otherwise it would be left in the queue.
        if (c.imported) dialog_test_queue_response(GTK_RESPONSE_NO);  // disaggregate now?
        gui_get_db_series(w, DB_IMPORT);
        EXPECT_EQ(dialog_test_n_queued(), 0) << "each question asked once";
        int v = series_index(dataset, "ukgas");
        EXPECT_EQ(v < dataset->v, c.imported);
        // A refused import must leave no command in the log, or replaying the log would add a
        // series that the user turned down.
        EXPECT_EQ(command_lines(logged().substr(from)), c.imported ? "data ukgas\n" : "");
        // The expanded series remembers that it was quarterly, although the dataset is monthly.
        if (c.imported) EXPECT_EQ(series_get_orig_pd(dataset, v), 4);
    }
}

TEST_F(LocalDataTest, DisplayAndGraphShowTheSelectedSeries)
{
    std::string base = installed_db("rdatasets");
    windata_t *w = opened_db(base);
    ASSERT_NE(w, nullptr) << "a name without .bin finds the database";
    select_rows(w, {"nile", "lynx"});
    gui_get_db_series(w, DB_DISPLAY);
    windata_t *shown = window_titled("sikvo: display database series");
    ASSERT_NE(shown, nullptr);
    std::string text = view_text(shown->text);
    EXPECT_NE(text.find("nile"), std::string::npos);
    EXPECT_NE(text.find("1120"), std::string::npos) << "the Nile's flow in 1871";
    EXPECT_EQ(data_status, 0) << "display imports nothing";

    // daily series of the same dates
    select_rows(w, {"airquality_temp", "airquality_wind"});
    gui_get_db_series(w, DB_DISPLAY);
    drain_events();
    GList *tops0 = gtk_window_list_toplevels();
    int daily = 0;
    for (GList *l = tops0; l; l = l->next) {
        auto *v = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        // The earlier display window is still open, so the new one is recognised by its content:
        // the last date of the daily series. The role is tested before the text is read, so
        // view_text is called only for PRINT windows.
        daily += v && v->role == PRINT && view_text(v->text).find("1973-09-30") != std::string::npos;
    }
    g_list_free(tops0);
    EXPECT_EQ(daily, 1);

    select_rows(w, {"nile", "lynx"});
    int before = dialogs_n_messages();
    gui_get_db_series(w, DB_GRAPH);
    drain_events();
    // An unchanged message count shows that the graph raised no error box; the last message is
    // printed to help when it did.
    EXPECT_EQ(dialogs_n_messages(), before) << (dialogs_last_message() ? dialogs_last_message() : "");
    std::string plotfile = sikvo_plotfile();
    bool plotted = false;
    GList *shells = gtk_window_list_toplevels();
    for (GList *l = shells; l; l = l->next) plotted = plotted || is_shell_for_plotfile(GTK_WIDGET(l->data), plotfile.c_str());
    g_list_free(shells);
    EXPECT_TRUE(plotted) << "a plot window shows the graph";
    // The plot's command file must name both series, which a window showing only one of them would
    // not satisfy.
    std::string commands = slurp(plotfile);
    EXPECT_NE(commands.find("nile"), std::string::npos);
    EXPECT_NE(commands.find("lynx"), std::string::npos);

    // opening the same database again presents the window already open
    EXPECT_EQ(opened_db(base + ".bin"), w);
    // Counts the index windows as well, since the lookup above would still give w if a second
    // window had been opened beside it.
    int n = 0;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next) {
        auto *v = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        n += v && v->role == NATIVE_DB_INDEX;
    }
    g_list_free(tops);
    EXPECT_EQ(n, 1);
}

TEST_F(LocalDataTest, DeletingSeriesRewritesTheIndexInPlace)
{
    std::string base = copied_db("writable");
    windata_t *w = opened_db(base + ".bin");
    ASSERT_NE(w, nullptr);
    std::vector<std::string> names = column(w, 0);
    // Read before the deletion, as the yardstick for the files rewritten below.
    std::vector<double> kept = core_db_values(base, "ukgas");
    // sorted the other way round, the rows are not the index's positions
    GtkTreeSortable *sortable = GTK_TREE_SORTABLE(gtk_tree_view_get_model(GTK_TREE_VIEW(w->listbox)));
    // Reversing the sort makes row numbers differ from positions in the index, so a deletion that
    // confused the two would remove other series than those named. The rows are selected after
    // sorting, because selection goes by the current order.
    gtk_tree_sortable_set_sort_column_id(sortable, 0, GTK_SORT_DESCENDING);
    select_rows(w, {"airmiles", "lynx"});
    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
    press_tool(w, "Delete");
    drain_events();
    std::vector<std::string> after = column(w, 0);
    EXPECT_EQ(after.size(), names.size() - 2);
    EXPECT_EQ(std::find(after.begin(), after.end(), "airmiles"), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), "lynx"), after.end());
    // The values are read again from the changed files by the core. The vectors are compared
    // exactly, which works because the series has no missing values: a NaN would differ from
    // itself.
    EXPECT_EQ(core_db_values(base, "ukgas"), kept) << "the other series keep their values";
    std::string dir = std::string(test_home_dir()) + "/writable";
    GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
    // Only the three database files may remain, so temporary files left by the rewriting are
    // caught. The names belong to the GDir and are not freed.
    for (const char *e = g_dir_read_name(d); e; e = g_dir_read_name(d)) {
        EXPECT_TRUE(g_str_has_suffix(e, ".bin") || g_str_has_suffix(e, ".idx") || g_str_has_suffix(e, ".cb")) << e;
    }
    g_dir_close(d);
}

TEST_F(LocalDataTest, DamagedDatabasesAreRefusedNamingTheFile)
{
    // damage returns the new index text and may change the data file's bytes in place; file_ext
    // names the file that the error message has to blame.
    struct Case {
        const char *what;
        std::string (*damage)(const std::string &idx, std::string &bin);
        const char *file_ext;
    };
    const Case cases[] = {
        {"truncated data file", [](const std::string &idx, std::string &bin) { bin.resize(bin.size() / 2); return idx; },
         ".bin"},
        {"weekly info line", [](const std::string &idx, std::string &) {
             std::string s = idx;
             s.replace(s.find("\nA 1937"), 3, "\nW 1937");
             return s;
         }, ".idx"},
        {"observation not a number", [](const std::string &idx, std::string &) {
             std::string s = idx;
             // Seven characters replace seven, so "A 1937" becomes "A x937" and the rest of the
             // line is untouched. If the index had no such line, replace would throw, so the case
             // cannot pass on an undamaged file.
             s.replace(s.find("\nA 1937"), 7, "\nA x937");
             return s;
         }, ".idx"},
        {"no info line", [](const std::string &idx, std::string &) { return idx + "lastname  no info line\n"; }, ".idx"},
        {"line too long", [](const std::string &idx, std::string &) { return idx + std::string(600, 'a') + "\n"; },
         ".idx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string base = copied_db("damaged");
        std::string bin = slurp(base + ".bin");
        // Both files are written back whatever the case changed, so a case that touches only one
        // still leaves a complete pair.
        std::string idx = c.damage(slurp(base + ".idx"), bin);
        spit(base + ".idx", idx);
        spit(base + ".bin", bin);
        int before = dialogs_n_messages();
        EXPECT_EQ(opened_db(base + ".bin"), nullptr);
        EXPECT_EQ(get_browser_for_database(base.c_str()), nullptr);
        EXPECT_GT(dialogs_n_messages(), before);
        std::string msg = dialogs_last_message() ? dialogs_last_message() : "";
        // The message must contain the full path with the right extension, because the user needs
        // to know which file of the pair is at fault.
        EXPECT_NE(msg.find(base + c.file_ext), std::string::npos) << msg;
        EXPECT_EQ(data_status, 0);
    }
}

TEST_F(LocalDataTest, RatsDatabasesAreRefusedWithTheReason)
{
    std::string f = std::string(test_home_dir()) + "/old.rat";
    spit(f, std::string(1024, '\0'));
    std::vector<char> path(f.begin(), f.end());
    // Padding with zero bytes up to MAXLEN gives the callee a terminated, writable buffer of the
    // full size.
    path.resize(MAXLEN, '\0');
    int before = dialogs_n_messages();
    open_rats_window(path.data());
    EXPECT_EQ(dialogs_n_messages(), before + 1);
    EXPECT_NE(std::string(dialogs_last_message()).find("not available"), std::string::npos) << dialogs_last_message();
}

TEST_F(LocalDataTest, PcGiveDatabaseListsAndReadsItsSeries)
{
    std::string f = installed_db("quarterly.bn7");
    std::vector<char> path(f.begin(), f.end());
    path.resize(MAXLEN, '\0');
    open_bn7_window(path.data());
    // As with native databases, the window is found by the path without its extension, here
    // without ".bn7".
    windata_t *w = get_browser_for_database(installed_db("quarterly").c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->role, PCGIVE_DB_INDEX);
    EXPECT_EQ(column(w, 0), (std::vector<std::string>{"austres", "johnsonjohnson", "ukgas"}));
    select_rows(w, {"austres"});
    gui_get_db_series(w, DB_IMPORT);
    ASSERT_NE(dataset, nullptr);
    int v = series_index(dataset, "austres");
    ASSERT_LT(v, dataset->v);
    // R: austres[1], Australian residents in thousands, 1971:2
    EXPECT_NEAR(dataset->Z[v][0], 13067.3, 1e-3) << "stored at single precision";
}

// ---- the local databases list ----

// A tiny native database of one annual series in dir.
void write_tiny_db(const std::string &dir, const char *name, const char *descline, time_t mtime)
{
    g_mkdir_with_parents(dir.c_str(), 0755);
    std::string base = dir + "/" + name;
    // The description line is put in front as given, so it must bring its own "# " and newline.
    spit(base + ".idx", std::string(descline) + "x  one series\nA 2000 - 2002 n = 3\n");
    float v[3] = {1, 2, 3};
    // Three floats make 12 bytes, matching "n = 3" in the index; a data file that is too short for
    // its index would be refused on opening.
    spit(base + ".bin", std::string((const char *) v, sizeof v));
    struct utimbuf t = {mtime, mtime};
    // Set after writing, as the write itself would renew the time. Only the ".bin" file is dated
    // this way, and the test of duplicate names rests on that time.
    utime((base + ".bin").c_str(), &t);
}

// Column 2 of the databases list holds the folder. The first row of that name counts, and an empty
// string means that it is not listed.
std::string row_folder(windata_t *vwin, const char *name)
{
    std::vector<std::string> names = column(vwin, 0), dirs = column(vwin, 2);
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i] == name) return dirs[i];
    }
    return "";
}

TEST_F(LocalDataTest, LocalDatabasesListShowsEachNameOnceFromItsNewestFolder)
{
    std::string dot = std::string(sikvo_dotdir()) + "db", work = std::string(sikvo_workdir()) + "db";
    // The two times are those of the ".bin" files in the dot folder and the working folder, and
    // want is the folder whose copy should be listed.
    struct Case {
        time_t dot_time, work_time;
        std::string want;
    } cases[] = {
        {1000000, 2000000, work},  // the working folder's copy is newer
        {2000000, 2000000, dot},   // equal times: the folder searched first
        {3000000, 2000000, dot},
    };
    for (const Case &c : cases) {
        write_tiny_db(dot, "twin", "# twin in the dot folder\n", c.dot_time);
        write_tiny_db(work, "twin", "# twin in the working folder\n", c.work_time);
        write_tiny_db(dot, "UPPER.BIN.d", "# not a database\n", c.dot_time);
        write_tiny_db(dot, "nodesc", "# \n", c.dot_time);
        // The data file's ending is in capitals while the index keeps ".idx", so the listing must
        // find the index although the cases of the two endings differ.
        spit(dot + "/LOUD.BIN", slurp(dot + "/twin.bin"));
        spit(dot + "/LOUD.idx", "# upper-case data file\nx  one\nA 2000 - 2002 n = 3\n");
        display_files(NativeDB);
        windata_t *b = get_browser_for_role(NativeDB, nullptr);
        ASSERT_NE(b, nullptr);
        std::vector<std::string> names = column(b, 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "twin"), 1);
        EXPECT_EQ(row_folder(b, "twin"), c.want);
        EXPECT_EQ(std::count(names.begin(), names.end(), "LOUD"), 1) << "an upper-case .BIN is listed";
        EXPECT_EQ(std::count(names.begin(), names.end(), "nodesc"), 0) << "no description, not listed";
        // The order ignores case, so "LOUD" belongs among the small-letter names. The comparison
        // is strict, as is_sorted requires.
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
            return g_ascii_strcasecmp(a.c_str(), b.c_str()) < 0;
        }));
        // The list is destroyed after each case, so that the next display_files builds it from the
        // files rewritten above and does not raise the old window.
        gtk_widget_destroy(b->toplevel);
        drain_events();
    }
    // another folder's databases are added to the open list
    display_files(NativeDB);
    windata_t *b = get_browser_for_role(NativeDB, nullptr);
    std::string extra = std::string(test_home_dir()) + "/extra";
    write_tiny_db(extra, "added", "# from another folder\n", 1000000);
    size_t n = column(b, 0).size();
    // The callback gets a writable, terminated copy of the folder name.
    std::vector<char> dir(extra.begin(), extra.end());
    dir.push_back('\0');
    set_db_dir_callback(b, dir.data());
    EXPECT_EQ(column(b, 0).size(), n + 1);
    EXPECT_EQ(row_folder(b, "added"), extra);
    // from a list of several databases the window offers the list again
    select_rows(b, {"added"});
    press_tool(b, "List series");
    drain_events();
    windata_t *w = get_browser_for_database((extra + "/added").c_str());
    ASSERT_NE(w, nullptr);
    // The button exists here because the list had several databases; with the single installed one
    // it is absent.
    ASSERT_NE(tool_button(w, "List databases"), nullptr);
    EXPECT_EQ(get_browser_for_role(NativeDB, nullptr), nullptr);
    press_tool(w, "List databases");
    EXPECT_NE(get_browser_for_role(NativeDB, nullptr), nullptr);
}

TEST_F(LocalDataTest, DraggedSeriesAreImportedAndTheCodebookShown)
{
    std::string base = installed_db("rdatasets");
    windata_t *w = opened_db(base + ".bin");
    ASSERT_NE(w, nullptr);
    select_rows(w, {"lynx"});
    // The drag source is set by hand in place of a real drag; the handler then imports from that
    // window and has to clear the pointer.
    vwin_drag_src = w;
    drag_import_db_series();
    EXPECT_EQ(vwin_drag_src, nullptr);
    ASSERT_NE(dataset, nullptr);
    EXPECT_LT(series_index(dataset, "lynx"), dataset->v);
    EXPECT_EQ(dataset->n, 114);
    // the window dies: a later drop imports nothing
    vwin_drag_src = w;
    // The codebook is opened before its database window is destroyed and looked for afterwards, so
    // it must live on independently.
    press_tool(w, "Codebook");
    drain_events();
    gtk_widget_destroy(w->toplevel);
    drain_events();
    EXPECT_EQ(vwin_drag_src, nullptr);
    bool codebook = false;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next) {
        auto *v = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        codebook = codebook || (v && v->role == FILE_VIEW && g_str_has_suffix(v->fname, "rdatasets.cb"));
    }
    g_list_free(tops);
    EXPECT_TRUE(codebook);
}

// ---- paste and description dialogs ----

void type_description(GtkWidget *dlg, gpointer text)
{
    GtkWidget *entry = (GtkWidget *) g_object_get_data(G_OBJECT(dlg), "entry");
    gtk_entry_set_text(GTK_ENTRY(entry), (const char *) text);
    press_button(dlg, (gpointer) "gtk-ok");
}

TEST_F(LocalDataTest, DatabaseDescriptionDialogRewritesTheDescription)
{
    std::string dir = std::string(test_home_dir()) + "/described";
    write_tiny_db(dir, "d", "# the first description\n", 1000000);
    std::string bin = dir + "/d.bin";
    // Ten characters and 80 more make 90, longer than both limits, so the stored text ends up as
    // the first ten and 51 times "x".
    std::string text = std::string("a new one ") + std::string(80, 'x');
    dialog_test_queue_action(type_description, (gpointer) text.c_str());
    database_description_dialog(bin.c_str());
    char *d = get_db_description(bin.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d), text.substr(0, 61)) << "the entry takes 64 characters, the index line 61";
    g_free(d);
    // The series and info lines must come through the rewriting unchanged.
    EXPECT_NE(slurp(dir + "/d.idx").find("x  one series\nA 2000 - 2002 n = 3\n"), std::string::npos);
}

// Notes whether the paste question offers the append choice, then answers.
struct paste_answer {
    const char *radio;   // chosen before OK, or NULL
    bool cancel;
    // Written by the answering function for the test to read afterwards.
    bool saw_radios;
};

void answer_paste(GtkWidget *dlg, gpointer p)
{
    auto *a = (paste_answer *) p;
    a->saw_radios = find_radio(dlg, "Clear current") != nullptr;
    if (a->radio) {
        // A choice that is not there is skipped without a failure; the test then sees it in the
        // choice returned.
        if (GtkWidget *r = find_radio(dlg, a->radio)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r), TRUE);
    }
    press_button(dlg, (gpointer) (a->cancel ? "gtk-cancel" : "gtk-ok"));
}

TEST_F(LocalDataTest, PasteQuestionOffersAppendOnlyWithData)
{
    // A cancelled question gives -1 and leaves choice at 0, while appending is reported as choice
    // 1 with result 0.
    struct Case {
        bool data;
        paste_answer answer;
        int result, choice;
        bool radios;
    } cases[] = {
        {false, {nullptr, false, false}, 0, 0, false},
        {true, {"Try appending", false, false}, 0, 1, true},
        {true, {nullptr, true, false}, -1, 0, true},
    };
    // The cases are taken by reference and not const, because the queued action records into the
    // answer of the case itself.
    for (Case &c : cases) {
        if (c.data) test_set_dataset(plain_series(2), 5);
        else clear_program_data();
        dialog_test_queue_action(answer_paste, &c.answer);
        int choice = 0;
        EXPECT_EQ(paste_data_dialog(&choice), c.result);
        EXPECT_EQ(choice, c.choice);
        EXPECT_EQ(c.answer.saw_radios, c.radios);
    }
}

// ---- index files ----

TEST(DatabaseIndex, InfoLinesAreCheckedByTheirFields)
{
    // Dated daily data count every calendar day: from 4 January, day 4 of 1999, to 31 December,
    // day 365, there are 365 - 4 + 1 = 362. The quarterly line covers 11 years of 4 quarters, 44.
    struct Case {
        const char *line;
        int ok, nobs;
    } cases[] = {
        {"U 1 - 500 n = 500", 1, 500},
        {"Q 1990:1 - 2000:4 n = 44", 1, 44},
        {"D 1999-01-04 - 1999-12-31 n = 362", 1, 362},
        {"W 1990-01-05 - 1990-12-28 n = 52", 0, 0},
        {"A x990 - 2000 n = 11", 0, 0},
        {"M 1990:01 - 1990:12", 0, 0},
    };
    for (const Case &c : cases) {
        // Starting from -1 shows that a refused line sets the count to 0 and does not leave it as
        // it was.
        int n = -1;
        EXPECT_EQ(serinfo_problem(c.line, "x", &n) == 0, c.ok == 1) << c.line;
        EXPECT_EQ(n, c.nobs) << c.line;
    }
    int n = -1;
    // The info line itself is valid, so the refusal can only come from the name.
    EXPECT_EQ(serinfo_problem("A 1990 - 2000 n = 11", "9lives", &n), 1) << "a name must start with a letter";
}

TEST(DatabaseIndex, DescriptionIsRewrittenAndOtherLinesKept)
{
    std::string base = std::string(test_home_dir()) + "/descr";
    std::string body = "x  first\nA 1990 - 1999 n = 10\n# a comment\ny  second\nQ 1990:1 - 1990:4 n = 4\n";
    struct Case {
        const char *given;
        std::string want;
    } cases[] = {
        {"   spaced out   ", "spaced out"},
        {"0123456789012345678901234567890123456789012345678901234567890123456789012345678X",
         "0123456789012345678901234567890123456789012345678901234567890"},
    };
    for (const Case &c : cases) {
        spit(base + ".idx", "# old description\n" + body);
        // Ten annual and four quarterly observations of 4 bytes each make the 56 bytes that the
        // index calls for.
        spit(base + ".bin", std::string(56, '\0'));
        ASSERT_EQ(write_db_description((base + ".bin").c_str(), c.given), 0);
        std::string idx = slurp(base + ".idx");
        // The new description replaces the old one and the comment further down is dropped too,
        // while the series and info lines keep their order. The long description is cut to 61
        // characters.
        EXPECT_EQ(idx, "# " + c.want + "\n" + "x  first\nA 1990 - 1999 n = 10\ny  second\nQ 1990:1 - 1990:4 n = 4\n");
        char *d = get_db_description((base + ".bin").c_str());
        EXPECT_STREQ(d, c.want.c_str());
        g_free(d);
        // The rewriting goes through a temporary file, which must be gone once it has succeeded.
        EXPECT_FALSE(g_file_test((base + ".idxtmp").c_str(), G_FILE_TEST_EXISTS));
    }
    spit(base + ".idx", "# \n" + body);
    EXPECT_EQ(get_db_description((base + ".bin").c_str()), nullptr) << "a bare '# ' is no description";
}

// ---- compaction and expansion ----

void choose_compaction(GtkWidget *dlg, gpointer p)
{
    // The radios are set in the order given. The cases name the target frequency before the
    // method, since the target can change which other choices are open. Labels that are not found
    // are skipped.
    auto *labels = (std::vector<const char *> *) p;
    for (const char *l : *labels) {
        if (GtkWidget *r = find_radio(dlg, l)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r), TRUE);
    }
    press_button(dlg, (gpointer) "gtk-ok");
}

void choose_monthly_then_ok(GtkWidget *dlg, gpointer)
{
    // Entry 1 is the monthly target for annual data; the entry selected at the start is the
    // quarterly one.
    if (GtkWidget *c = find_widget(dlg, GTK_TYPE_COMBO_BOX)) gtk_combo_box_set_active(GTK_COMBO_BOX(c), 1);
    press_button(dlg, (gpointer) "gtk-ok");
}

// The dataset after the command line run by the core on a fresh copy of
// the sample file.
dataset_record *after_command(const char *file, const std::string &line)
{
    // The caller owns the dataset returned. The line must change the dataset in place, because d
    // is returned and not whatever the global pointer holds after the run.
    dataset_record *d = datainfo_new();
    std::string f = std::string(sikvo_home()) + "data/sikvo/" + file;
    EXPECT_EQ(sikvo_read_sdx(f.c_str(), d, 0, nullptr), 0);
    PRN *prn = nullptr;
    bufopen(&prn);
    std::string script = line + "\n";
    dataset_record *keep = dataset;
    // Scripts work on the global dataset, so the fresh copy stands in for it during the run. The
    // GUI's own dataset is put back before the result is checked, so a failure cannot leave the
    // two swapped.
    dataset = d;
    int err = execute_script(nullptr, script.c_str(), prn, SCRIPT_EXEC, nullptr);
    dataset = keep;
    EXPECT_EQ(err, 0) << sikvo_print_get_buffer(prn);
    sikvo_print_destroy(prn);
    return d;
}

// The sizes are asserted first because the loops index both datasets by the bounds of a. Series 0
// is left out, and the series compared must have no missing values, as NaN never equals NaN.
void expect_same_data(const dataset_record *a, const dataset_record *b)
{
    ASSERT_EQ(a->pd, b->pd);
    ASSERT_EQ(a->n, b->n);
    ASSERT_EQ(a->v, b->v);
    EXPECT_STREQ(a->stobs, b->stobs);
    for (int i = 1; i < a->v; i++) {
        for (int t = 0; t < a->n; t++) EXPECT_DOUBLE_EQ(a->Z[i][t], b->Z[i][t]) << a->varname[i] << " " << t;
    }
}

// Loads through the core and not through a file window, so data_status has to be set by hand for
// the program to regard data as open.
void load_sample(const char *file)
{
    if (dataset) destroy_dataset(dataset);
    dataset = datainfo_new();
    std::string f = std::string(sikvo_home()) + "data/sikvo/" + file;
    ASSERT_EQ(sikvo_read_sdx(f.c_str(), dataset, 0, nullptr), 0);
    data_status = 1;
}

TEST_F(LocalDataTest, CompactionFromTheDialogEqualsTheRecordedCommand)
{
    // Averaging is the command's default, so its recorded line carries no method word.
    struct Case {
        std::vector<const char *> choices;
        const char *line;
    } cases[] = {
        {{"Quarterly", "Compact by summing"}, "dataset compact 4 sum"},
        {{"Quarterly", "Compact by averaging"}, "dataset compact 4"},
        {{"Annual", "Use end-of-period values"}, "dataset compact 1 last"},
        {{"Annual", "Use start-of-period values"}, "dataset compact 1 first"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Compaction changes the dataset itself, so each case loads the monthly data afresh.
        load_sample("airpass.sdx");
        size_t from = logged().size();
        dialog_test_queue_action(choose_compaction, &c.choices);
        do_compact_dataset(nullptr, nullptr);
        EXPECT_EQ(command_lines(logged().substr(from)), std::string(c.line) + "\n");
        dataset_record *ref = after_command("airpass.sdx", c.line);
        expect_same_data(dataset, ref);
        destroy_dataset(ref);
    }
    // Cancel changes nothing
    load_sample("airpass.sdx");
    dialog_test_queue_action(press_button, (gpointer) "gtk-cancel");
    do_compact_dataset(nullptr, nullptr);
    EXPECT_EQ(dataset->pd, 12);
}

// What the compaction dialog offered: its labels, the sensitive radios and
// the weekday list's entries.
struct compact_look {
    std::vector<std::string> labels, sensitive;
    int weekdays = 0;
    bool switch_to_monthly = false;
    // Starts as true so that the check for false fails if the dialog never appeared.
    bool wk_sensitive_after = true;
};

void look_at_compaction(GtkWidget *dlg, gpointer p)
{
    auto *look = (compact_look *) p;
    // The target is switched before anything is recorded, so the lists below describe the dialog
    // after the change.
    if (look->switch_to_monthly) {
        if (GtkWidget *r = find_radio(dlg, "Monthly")) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r), TRUE);
        GtkWidget *wk = find_radio(dlg, "Week starts on Monday");
        look->wk_sensitive_after = wk && gtk_widget_get_sensitive(wk);
    }
    // The callback always returns false, so the search never stops early and serves as a walk over
    // the dialog's widgets.
    find_first(dlg, [look](GtkWidget *w) {
        // An accelerator label is a GtkLabel too, so it has to be excluded explicitly.
        if (GTK_IS_LABEL(w) && !GTK_IS_ACCEL_LABEL(w)) look->labels.push_back(gtk_label_get_text(GTK_LABEL(w)));
        if (GTK_IS_RADIO_BUTTON(w) && gtk_widget_get_sensitive(w)) {
            look->sensitive.push_back(gtk_button_get_label(GTK_BUTTON(w)));
        }
        if (GTK_IS_COMBO_BOX(w)) {
            look->weekdays = gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(w)), nullptr);
        }
        return false;
    });
    // Cancelling keeps the dataset as it was, so the test can check that looking alone compacts
    // nothing.
    press_button(dlg, (gpointer) "gtk-cancel");
}

bool has(const std::vector<std::string> &v, const char *s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST_F(LocalDataTest, CompactionDialogOffersWhatTheDataAllow)
{
    struct Case {
        int pd;
        const char *start;
        // If the series have different methods of their own, no common one is offered; if they
        // agree, or one has none, the choice appears. In the case with COMPACT_NONE the heading
        // calls it a default, as the series set to sum keeps its own method.
        std::vector<int> methods;   // the series' own compaction methods
        const char *heading;
        // Offered means present and sensitive, so a radio in not_offered may be either greyed out
        // or absent.
        std::vector<const char *> offered, not_offered;
        int weekdays;
    } cases[] = {
        {12, "1990:01", {COMPACT_SUM, COMPACT_SUM}, "Compact monthly data to:",
         {"Quarterly", "Annual", "Compact by summing", "Spread to multiple series (MIDAS)"},
         {"Week starts on Monday"}, 0},
        {12, "1990:01", {COMPACT_SUM, COMPACT_EOP}, "Compact monthly data to:", {"Quarterly"},
         {"Compact by summing", "Compact by averaging"}, 0},
        {12, "1990:01", {COMPACT_SUM, COMPACT_NONE}, "Default method:", {"Compact by averaging"}, {}, 0},
        {7, "2020-01-06", {COMPACT_NONE}, "Compact daily data to:",
         {"Weekly", "Monthly", "Week starts on Monday", "Week starts on Sunday", "Use representative day"},
         {"Spread to multiple series (MIDAS)"}, 7},
        {5, "2020-01-06", {COMPACT_NONE}, "Compact daily data to:", {"Use representative day"},
         {"Week starts on Monday"}, 5},
        {52, "2020-01-06", {COMPACT_NONE}, "Compact weekly data to monthly", {"Compact by averaging"},
         {"Compact by summing", "Use end-of-period values"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heading);
        std::vector<series_spec> specs = plain_series((int) c.methods.size());
        test_set_dataset(specs, 60, TIME_SERIES, c.pd);
        ASSERT_EQ(simple_set_obs(dataset, c.pd, c.start, OPT_NONE), 0) << sikvo_errmsg_get();
        // Series are numbered from 1 here, since number 0 is not one of those specified.
        for (size_t i = 0; i < c.methods.size(); i++) series_set_compact_method(dataset, (int) i + 1, c.methods[i]);
        compact_look look;
        dialog_test_queue_action(look_at_compaction, &look);
        do_compact_dataset(nullptr, nullptr);
        EXPECT_TRUE(has(look.labels, c.heading));
        for (const char *o : c.offered) EXPECT_TRUE(has(look.sensitive, o)) << o;
        for (const char *o : c.not_offered) EXPECT_FALSE(has(look.sensitive, o)) << o;
        // The weekday list has as many entries as the data have days a week, 7 or 5; 0 means that
        // the dialog has no such list.
        EXPECT_EQ(look.weekdays, c.weekdays);
        EXPECT_EQ(dataset->pd, c.pd) << "cancelled: nothing compacted";
    }
    // dated 7-day data: the weekly-only choices follow the target
    test_set_dataset(plain_series(1), 60, TIME_SERIES, 7);
    ASSERT_EQ(simple_set_obs(dataset, 7, "2020-01-06", OPT_NONE), 0);
    compact_look look;
    look.switch_to_monthly = true;
    dialog_test_queue_action(look_at_compaction, &look);
    do_compact_dataset(nullptr, nullptr);
    // Monthly periods have no first weekday, so the week-start choice must close when the target
    // changes from weekly.
    EXPECT_FALSE(look.wk_sensitive_after);
    EXPECT_FALSE(has(look.sensitive, "Use representative day"));
}

TEST_F(LocalDataTest, ExpansionFromTheDialogEqualsTheCoreCommand)
{
    // For annual data OK alone means quarterly and monthly has to be picked, whereas quarterly
    // data can go only to monthly, so OK is enough.
    struct Case {
        const char *file;
        dialog_test_action act;
        const char *line;
        int pd;
    } cases[] = {
        {"longley.sdx", press_button, "dataset expand 4", 4},
        {"longley.sdx", choose_monthly_then_ok, "dataset expand 12", 12},
        {"ukgas.sdx", press_button, "dataset expand 12", 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        load_sample(c.file);
        // Both actions receive "gtk-ok"; press_button uses it, while choose_monthly_then_ok
        // ignores its argument.
        dialog_test_queue_action(c.act, (gpointer) "gtk-ok");
        do_expand_dataset(nullptr, nullptr);
        EXPECT_EQ(dataset->pd, c.pd);
        dataset_record *ref = after_command(c.file, c.line);
        expect_same_data(dataset, ref);
        destroy_dataset(ref);
    }
    load_sample("airpass.sdx");
    // No answer is queued, as no dialog is expected for monthly data.
    do_expand_dataset(nullptr, nullptr);
    EXPECT_EQ(dataset->pd, 12) << "monthly data are not expanded";
}

} // namespace
