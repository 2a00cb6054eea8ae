// The package server in the GUI, against a local static server over the
// tree built by scripts/make-package-tree.py: the browsers of server
// packages, databases, collections and add-ons with their local status,
// installing from each (a package after its dependency), the server
// database's index window, unpacking ".ggz" databases, the update
// replies, the download progress with its Cancel, the About box, and
// series imported from a server database fetched once per import.
#include <cstring>
#include <ctime>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "about.h"
#include "database.h"
#include "datafiles.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "dlprogress.h"
#include "filelists.h"
#include "gui_test_util.h"
#include "mainwin_data_util.h"
#include "pkg_server.h"
#include "temp_home.h"
#include "test_mainwin_fixture.h"
#include "update.h"
#include "sikvo/net.h"

namespace {

// Checks what the server windows list and which files an install leaves in the user's directory.
// Fixture tests start from emptied install directories; those that need the server start a
// pkg_server and point the package_server setting at it through use() before they open a browser
// or fetch a file. Browsers are then found by role, a row is selected, the install is run, and the
// list is read back as text. Tear-down closes the windows and replaces the dataset, so the global
// state does not carry over. The archive and listing tests call the extracting and parsing
// functions directly.
bool exists(const std::string &p)
{
    return g_file_test(p.c_str(), G_FILE_TEST_EXISTS);
}

// Nothing is put between the two parts, so the relative path is given without a leading slash and
// the directory must end in one.
std::string dot(const std::string &rel)
{
    return std::string(sikvo_dotdir()) + rel;
}

// The rows of a browser's list: its columns joined by "|", one row a line,
// children indented by two blanks.
std::string rows_of(windata_t *vwin, std::vector<int> cols)
{
    GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox));
    std::string out;
    // Held in a std::function because the lambda calls itself for the children of each row. A null
    // parent makes GTK start from the top-level rows, so one function serves all depths.
    std::function<void(GtkTreeIter *, int)> walk = [&](GtkTreeIter *parent, int depth) {
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_iter_children(m, &it, parent); ok; ok = gtk_tree_model_iter_next(m, &it)) {
            out += std::string(2 * depth, ' ');
            for (size_t k = 0; k < cols.size(); k++) {
                // The model hands out a new copy of each string, which is freed after use; a null
                // cell becomes an empty field, so the number of "|" stays the same in each row.
                // The columns asked for must hold strings.
                gchar *s = nullptr;
                gtk_tree_model_get(m, &it, cols[k], &s, -1);
                out += (k ? "|" : "") + std::string(s ? s : "");
                g_free(s);
            }
            out += "\n";
            walk(&it, depth + 1);
        }
    };
    walk(nullptr, 0);
    return out;
}

// Matches column 0 exactly and looks at top-level rows alone, so a database grouped under a parent
// would not be found. A missing name records a failure but does not stop the calling test.
void select_row(windata_t *vwin, const char *name)
{
    GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar *s = nullptr;
        gtk_tree_model_get(m, &it, 0, &s, -1);
        bool hit = s && strcmp(s, name) == 0;
        g_free(s);
        if (hit) {
            gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox)), &it);
            return;
        }
    }
    ADD_FAILURE() << "no row " << name;
}

struct ServerBrowserTest : ::testing::Test {
    void SetUp() override
    {
        // Skipping here still runs TearDown(), which therefore has to cope with a test that never
        // opened a window.
        if (system("python3 -c pass 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
        test_main_window();
        // Status texts depend on what is installed, so leftovers from an earlier test would turn
        // "Not installed" into something else.
        for (const char *d : {"functions", "db", "data"}) sikvo_deltree(dot(d).c_str());
    }
    void TearDown() override { forget_windows_and_data(); }
    static void forget_windows_and_data(void)
    {
        // Windows go first, while the dataset they may refer to still exists; only then is it
        // destroyed and the global pointed at a fresh, empty one. Tests also call this between
        // cases, which is why it is static.
        close_program_windows_but_main();
        if (dataset) destroy_dataset(dataset);
        dataset = datainfo_new();
        data_status = 0;
        set_db_name(nullptr, 0, nullptr);
    }
    // The mode is a path added to the server's address, such as "/cut", which makes downloads
    // break off. A port of 0 means that the server did not start; the assertion then leaves this
    // helper before the setting is changed.
    void use(const pkg_server &srv, const char *mode = "")
    {
        ASSERT_GT(srv.port, 0);
        libset_set_by_name("package_server", srv.base(mode).c_str());
    }
};

TEST_F(ServerBrowserTest, PackagesListWithStatusAndInstallAfterTheirDependency)
{
    pkg_server srv;
    use(srv);
    display_files(RemoteSpk);
    windata_t *vwin = get_browser_for_role(RemoteSpk, nullptr);
    ASSERT_NE(vwin, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(vwin->toplevel)), "sikvo: function packages on server");
    EXPECT_EQ(rows_of(vwin, {0, 1, 3, 4, 5, 7}),
              "helperlib|0.3|Package Tests|Small helpers other packages depend on|Not installed|\n"
              "tsdemo|2.0|Package Tests|Growth rates of a time series, using helperlib|Not installed|helperlib\n");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(vwin->status)), "Network status: OK");
    // the package that needs helperlib brings it first
    select_row(vwin, "tsdemo");
    // The answer must be waiting before the install starts, because the question comes up within
    // that call.
    dialog_test_queue_response(GTK_RESPONSE_NO);   // no menu attachment now
    install_file_from_server(nullptr, vwin);
    EXPECT_TRUE(exists(dot("functions/helperlib.spk")));
    EXPECT_TRUE(exists(dot("functions/tsdemo/tsdemo.spk")));
    EXPECT_EQ(rows_of(vwin, {0, 5}), "helperlib|Up to date\ntsdemo|Up to date\n");
    // reopened, both read as current
    close_program_windows_but_main();
    display_files(RemoteSpk);
    vwin = get_browser_for_role(RemoteSpk, nullptr);
    ASSERT_NE(vwin, nullptr);
    EXPECT_EQ(rows_of(vwin, {0, 5}), "helperlib|Up to date\ntsdemo|Up to date\n");
    // the filter of categories: one category, then all again
    GtkWidget *combo = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toplevel), "filter-combo");
    ASSERT_NE(combo, nullptr);
    GtkWidget *filter = find_button(gtk_widget_get_parent(combo), " filter ");
    ASSERT_NE(filter, nullptr);
    // Entries 1 and 2 each leave one package, and the return to entry 0 shows that filtering hides
    // rows without losing them.
    struct { int entry; const char *rows; } steps[] = {
        {1, "tsdemo\n"}, {2, "helperlib\n"}, {0, "helperlib\ntsdemo\n"}};
    for (const auto &st : steps) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), st.entry);
        gtk_button_clicked(GTK_BUTTON(filter));
        EXPECT_EQ(rows_of(vwin, {0}), st.rows) << st.entry;
    }
    // a download that breaks off installs nothing and says so
    sikvo_deltree(dot("functions").c_str());
    use(srv, "/cut");
    select_row(vwin, "helperlib");
    int before = dialogs_n_messages();
    install_file_from_server(nullptr, vwin);
    EXPECT_GT(dialogs_n_messages(), before);
    EXPECT_NE(strstr(dialogs_last_message(), "/cut/functions/helperlib.spk"), nullptr) << dialogs_last_message();
    EXPECT_FALSE(exists(dot("functions/helperlib.spk")));
}

TEST_F(ServerBrowserTest, DatabaseInstallIndexWindowAndGroups)
{
    pkg_server srv;
    use(srv);
    display_files(RemoteDB);
    windata_t *vwin = get_browser_for_role(RemoteDB, nullptr);
    ASSERT_NE(vwin, nullptr);
    EXPECT_EQ(rows_of(vwin, {0, 1, 2}), "macro|Small macro series for the package-server tests|Not installed\n");
    select_row(vwin, "macro");
    dialog_test_queue_response(GTK_RESPONSE_NO);   // "Open it now?"
    install_file_from_server(nullptr, vwin);
    // The downloaded archive is unpacked into index, data and codebook, and must itself be gone
    // afterwards.
    for (const char *f : {"db/macro.idx", "db/macro.bin", "db/macro.cb"}) EXPECT_TRUE(exists(dot(f))) << f;
    EXPECT_FALSE(exists(dot("db/macro.ggz")));
    EXPECT_EQ(rows_of(vwin, {0, 2}), "macro|Up to date\n");
    // the server's index in a window of its own
    open_remote_db_index(nullptr, vwin);
    windata_t *idx = get_browser_for_database("macro");
    ASSERT_NE(idx, nullptr);
    EXPECT_EQ(idx->role, REMOTE_DB_INDEX);
    EXPECT_EQ(rows_of(idx, {0, 1, 2}), "gdp|Gross output, index|Q 2020:1 - 2021:4 n = 8\n"
                                       "cpi|Consumer prices|Q 2020:1 - 2021:4 n = 8\n");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(vwin->status)), "Network status: OK");
    // five databases of one source go under a parent row, three do not
    close_program_windows_but_main();
    // Replaces the index the server hands out, so the next browser opened reads this list instead.
    std::ofstream idxfile(srv.tree + "/dbs/index.txt");
    const char *srcs[] = {"Fed (US)", "Fed (US)", "Fed (US)", "Fed (US)", "Fed (US)", "ECB -- x", "ECB -- y",
                          "ECB -- z"};
    for (int i = 0; i < 8; i++) {
        // An entry takes two lines, the file's size, date and name and then an indented
        // description. The source is the start of the description: "Fed (US) 0" counts as "Fed",
        // "ECB -- x 5" as "ECB".
        idxfile << "64 bytes Dec  1 10:00:00 2026 db" << i << ".bin\n  " << srcs[i] << " " << i << "\n";
    }
    // Neither of these may produce a row: the first is the index half of db0, already listed
    // through its .bin, and the second is dated 1999, a year the listing parser rejects.
    idxfile << "64 bytes Dec  1 10:00:00 2026 db0.idx\n"
               "64 bytes Dec  1 10:00:00 1999 old.bin\n  old\n";
    // Closing writes out the buffered text; the server could otherwise read a file that is still
    // incomplete.
    idxfile.close();
    display_files(RemoteDB);
    vwin = get_browser_for_role(RemoteDB, nullptr);
    ASSERT_NE(vwin, nullptr);
    EXPECT_EQ(rows_of(vwin, {0, 1}), "|Fed\n  db0|Fed (US) 0\n  db1|Fed (US) 1\n  db2|Fed (US) 2\n"
                                     "  db3|Fed (US) 3\n  db4|Fed (US) 4\n"
                                     "db5|ECB -- x 5\ndb6|ECB -- y 6\ndb7|ECB -- z 7\n");
}

// Finds the toolbar item by its tooltip and emits the signal a click would, then lets pending
// events run so that windows opened by the handler exist on return.
void click_tool(windata_t *vwin, const char *tip)
{
    GtkWidget *item = item_with_tip(vwin, tip);
    ASSERT_NE(item, nullptr) << tip;
    g_signal_emit_by_name(item, "clicked");
    drain_events();
}

// Several series chosen in a server database's index window and added to
// the data: the database is downloaded once for all of them, into an
// empty dataset and into an open one alike.
TEST_F(ServerBrowserTest, ImportingSeveralServerSeriesDownloadsTheDatabaseOnce)
{
    pkg_server srv;
    use(srv);
    struct Case {
        std::vector<const char *> setup;
        // Counted from 0. With quarterly data from 2019:1, the four quarters of 2019 take 0 to 3
        // and 2020:1 falls on 4; the eight imported quarters then end at 11, the last of the 12
        // observations. With no data open, the import sets the range and starts at 0.
        int cpi_at;   // the observation of cpi's first value, 2020:1
    };
    const Case cases[] = {
        {{}, 0},
        {{"nulldata 12", "setobs 4 2019:1 --time-series"}, 4},
    };
    for (const Case &c : cases) {
        // Reading element 1 relies on a setup being either empty or at least two lines long.
        SCOPED_TRACE(c.setup.empty() ? "no data" : c.setup[1]);
        run_setup(c.setup);
        gtk_action_activate(main_action("RemoteDB"));
        drain_events();
        windata_t *browser = get_browser_for_role(RemoteDB, nullptr);
        ASSERT_NE(browser, nullptr);
        select_row(browser, "macro");
        click_tool(browser, "List series");
        windata_t *idx = get_browser_for_database("macro");
        ASSERT_NE(idx, nullptr);
        gtk_tree_selection_select_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(idx->listbox)));
        // The request count runs on across both cases, so the test compares the difference and not
        // the total.
        int before = srv.requests("/dbs/macro.bin");
        int boxes = dialogs_n_messages();
        click_tool(idx, "Add to dataset");
        EXPECT_EQ(dialogs_n_messages(), boxes) << dialogs_last_message();
        EXPECT_EQ(srv.requests("/dbs/macro.bin") - before, 1);
        int gdp = series_index(dataset, "gdp"), cpi = series_index(dataset, "cpi");
        // Checked before the values are read, because an index of dataset->v or more would reach
        // past the end of Z in the loop below.
        ASSERT_LT(gdp, dataset->v);
        ASSERT_LT(cpi, dataset->v);
        ASSERT_GE(dataset->n, c.cpi_at + 8);
        for (int t = 0; t < 8; t++) {
            // Both series are exact in binary, gdp running from 102 to 116 and cpi from 50.25 to
            // 52 in quarters, so a shift by one observation changes every value compared.
            EXPECT_DOUBLE_EQ(dataset->Z[gdp][c.cpi_at + t], 102 + 2 * t) << t;
            EXPECT_DOUBLE_EQ(dataset->Z[cpi][c.cpi_at + t], 50 + (t + 1) / 4.0) << t;
        }
        // The next case looks its windows up by role and name again and sets up its own data, so
        // the windows and dataset of this one must be gone.
        forget_windows_and_data();
    }
}

TEST_F(ServerBrowserTest, CollectionInstallAndAddonsDownloadOnDemand)
{
    pkg_server srv;
    use(srv);
    display_files(REMOTE_DATA_PKGS);
    windata_t *vwin = get_browser_for_role(REMOTE_DATA_PKGS, nullptr);
    ASSERT_NE(vwin, nullptr);
    EXPECT_EQ(rows_of(vwin, {0, 1}), "demo|A demonstration collection\n");
    install_file_from_server(nullptr, vwin);
    EXPECT_STREQ(dialogs_last_message(), "Reopen the local window to access this collection");
    EXPECT_TRUE(exists(dot("data/demo/small.csv")));
    EXPECT_FALSE(exists(dot("demo.tar.gz")));
    // no add-ons yet: declined, no window; accepted, downloaded and listed
    dialog_test_queue_response(GTK_RESPONSE_NO);
    display_files(Addons);
    EXPECT_EQ(get_browser_for_role(Addons, nullptr), nullptr);
    EXPECT_FALSE(exists(dot("functions/vorn")));
    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
    display_files(Addons);
    vwin = get_browser_for_role(Addons, nullptr);
    ASSERT_NE(vwin, nullptr);
    std::string rows = rows_of(vwin, {0, 1});
    EXPECT_NE(rows.find("vorn|The vorn add-on (test stand-in)\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find("RDmox|The RDmox add-on (test stand-in)\n"), std::string::npos) << rows;
    EXPECT_FALSE(exists(dot("addons.tar.gz")));
    // the add-on that brings examples has a File menu item
    init_fileptrs();
    add_files_to_menus();
    std::string dir = dot("functions/vorn/examples");
    GtkAction *action = nullptr;
    for (GList *l = gtk_ui_manager_get_action_groups(mdata->ui); l && !action; l = l->next) {
        // The menu action is registered under the full path of the examples directory, while its
        // visible label is just the add-on's name. The loop ends at the first group that knows the
        // path.
        action = gtk_action_group_get_action(GTK_ACTION_GROUP(l->data), dir.c_str());
    }
    ASSERT_NE(action, nullptr) << dir;
    EXPECT_STREQ(gtk_action_get_label(action), "vorn...");
}

// A download's progress window: its Cancel stops the transfer, which
// leaves nothing behind.
TEST_F(ServerBrowserTest, ProgressCancelStopsTheDownload)
{
    pkg_server srv;
    use(srv);
    std::string target = std::string(test_home_dir()) + "/helperlib.spk";
    {
        // The object registers itself as the current download for as long as it lives, which is
        // how the transfer finds it without being passed it. The braces end its life, and the
        // check after them expects the registration to be cleared.
        download_progress p(mdata->toplevel, "helperlib.spk");
        ASSERT_EQ(current_download_progress(), &p);
        EXPECT_TRUE(gtk_widget_get_visible(p.window()));
        // Cancel is pressed before the transfer begins, so the outcome does not depend on timing:
        // the transfer has to notice a request already made and return ERR_CANCEL.
        gtk_button_clicked(GTK_BUTTON(p.cancel_button()));
        EXPECT_EQ(retrieve_remote_function_package("helperlib.spk", target.c_str(), 0), ERR_CANCEL);
    }
    EXPECT_EQ(current_download_progress(), nullptr);
    EXPECT_FALSE(exists(target));
    {
        // A new progress object starts without the earlier cancellation, so the same file now
        // arrives in full and the bar ends at 1.0.
        download_progress p(mdata->toplevel, "helperlib.spk");
        EXPECT_EQ(retrieve_remote_function_package("helperlib.spk", target.c_str(), 0), 0) << sikvo_errmsg_get();
        EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(p.bar())), 1.0);
    }
    EXPECT_TRUE(exists(target));
}

TEST_F(ServerBrowserTest, UpdateReplies)
{
    struct Case { const char *reply, *message; int type; };
    // The number is the year followed by the position of the release letter: 20263 is 2026c, the
    // version running, so 20264 reads as the newer 2026d and 20262 as the older 2026b. In the
    // message case, "\xe9" alone is not valid UTF-8, hence the warning in place of the text.
    const Case cases[] = {
        {"server-latest: 20264", "You are running sikvo 2026c-git.\nVersion 2026d is available at https://sikvo.org/\n",
         GTK_MESSAGE_INFO},
        {"server-latest: 20263", "You are running sikvo 2026c-git.\nThis is the current version.", GTK_MESSAGE_INFO},
        {"server-latest: 20262", "You are running sikvo 2026c-git.\nThis seems to be a pre-release; the latest "
                                 "version available at\nhttps://sikvo.org/ is 2026b", GTK_MESSAGE_INFO},
        {"message: Maintenance on Sunday", "Maintenance on Sunday", GTK_MESSAGE_INFO},
        {"message: caf\xe9", "Received an invalid update message", GTK_MESSAGE_WARNING},
        {"something else", "No new files", GTK_MESSAGE_INFO},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(update_query_reply(c.reply), 0);
        EXPECT_STREQ(dialogs_last_message(), c.message);
        EXPECT_EQ(dialogs_last_type(), c.type);
    }
    EXPECT_EQ(update_query_reply(nullptr), 1);
    // from the menu, against the server: a malformed reply is said
    pkg_server srv("--latest 2026d");
    use(srv);
    update_query(nullptr, nullptr);
    EXPECT_STREQ(dialogs_last_message(), cases[0].message);
    // The unnamed stream is destroyed at the end of the statement, which writes the file out
    // before the next query fetches it.
    std::ofstream(srv.tree + "/update.txt") << "<html>gone</html>\n";
    update_query(nullptr, nullptr);
    EXPECT_NE(strstr(dialogs_last_message(), "update.txt: not a reply"), nullptr) << dialogs_last_message();
}

// A ".ggz": 100 bytes of header, then the parts; a bad one leaves the
// installed database as it was.
TEST(GgzExtract, PartsCodebooksAndTruncation)
{
    // The header gives the length of each part in order: 3 and 4 split "IDXBIN!" into "IDX" and
    // "BIN!". An optional third length adds a codebook, saved with the extension on the next line
    // or as .cb when none is given. A length of 40 asks for more than the body holds and must
    // fail.
    struct Case { const char *header; std::string body; int err; const char *book; };
    const Case cases[] = {
        {"3\n4\n", "IDXBIN!", 0, nullptr},
        {"3\n4\n5\n.pdf\n", "IDXBIN!%PDF-", 0, "pdf"},
        {"3\n4\n5\n", "IDXBIN!notes", 0, "cb"},
        {"3\n40\n", "IDXBIN!", 1, nullptr},
        {"nonsense\n", "IDXBIN!", 1, nullptr},
    };
    std::string base = std::string(test_home_dir()) + "/ggz/";
    g_mkdir_with_parents(base.c_str(), 0755);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        std::string ggz = base + "t.ggz";
        gzFile gz = gzopen(ggz.c_str(), "wb");
        std::string head(c.header);
        // Pads the text with null bytes to the fixed header size, so the first part begins at byte
        // 100 whatever the length of the header text.
        head.resize(100, '\0');
        gzwrite(gz, head.data(), 100);
        gzwrite(gz, c.body.data(), (unsigned) c.body.size());
        gzclose(gz);
        // an installed copy of the database is there before
        for (const char *ext : {"idx", "bin"}) std::ofstream(base + "t." + ext) << "OLD";
        EXPECT_EQ(ggz_extract(ggz.c_str()), c.err);
        auto slurp = [](const std::string &p) {
            std::ifstream in(p, std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            return s.str();
        };
        // On failure both files must still read "OLD", even in the case where the index part is
        // complete and just the data part falls short; replacing them one by one would leave a
        // mixed pair.
        EXPECT_EQ(slurp(base + "t.idx"), c.err == 0 ? "IDX" : "OLD");
        EXPECT_EQ(slurp(base + "t.bin"), c.err == 0 ? "BIN!" : "OLD");
        for (const char *ext : {"idx", "bin", "pdf", "cb"}) {
            bool want = !strcmp(ext, "idx") || !strcmp(ext, "bin") || (c.err == 0 && c.book && !strcmp(ext, c.book));
            EXPECT_EQ(exists(base + "t." + ext), want) << ext;
            // No ".new" file may remain, after success or failure.
            EXPECT_FALSE(exists(base + "t." + ext + ".new")) << ext;
            // Clears the directory for the next case; the .pdf of the second would otherwise count
            // as an unwanted file in the third. Removing a file that was never made does no harm.
            g_remove((base + "t." + ext).c_str());
        }
    }
}

TEST(ServerListing, FileLinesAndLocalStatus)
{
    struct Case { const char *line; int ret; const char *fname, *date; };
    // A return of 0 means a file line with a known month and an acceptable year; the date is then
    // rewritten from "Jan  5 ... 2024" to "2024-01-05". Description lines give 1 as well, which
    // lets a reader tell them from file lines.
    const Case cases[] = {
        {"428 bytes Dec 28 01:33:35 2026 helperlib.spk", 0, "helperlib.spk", "2026-12-28"},
        {"428 bytes Jan  5 23:00:00 2024 a.zip", 0, "a.zip", "2024-01-05"},
        {"428 bytes Dec 28 01:33:35 1999 old.spk", 1, nullptr, nullptr},
        {"428 bytes Foo 28 01:33:35 2026 bad.spk", 1, nullptr, nullptr},
        {"  Small helpers", 1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        char fname[32] = "", date[16] = "";
        time_t t = 0;
        EXPECT_EQ(read_remote_filetime(c.line, fname, &t, date), c.ret);
        if (c.ret == 0) {
            EXPECT_STREQ(fname, c.fname);
            EXPECT_STREQ(date, c.date);
        }
    }
    // a local copy 300 seconds older than the server's is current, one
    // older by more than 360 is not
    std::string dir = dot("functions/");
    g_mkdir_with_parents(dir.c_str(), 0755);
    std::ofstream(dir + "st.spk") << "x";
    time_t now = time(nullptr);
    // The local file has just been written, so its age is about 0. A server copy 300 seconds newer
    // lies within the limit of 360 and one 400 seconds newer lies beyond it; both keep a margin
    // for the time the test takes. A server copy that is older counts as up to date.
    struct { time_t remote; const char *status; } st[] = {
        {now + 300, "Up to date"}, {now + 400, "Not up to date"}, {now - 1000, "Up to date"}};
    for (const auto &s : st) {
        const char *status = nullptr;
        get_local_object_status("st.spk", RemoteSpk, &status, s.remote);
        EXPECT_STREQ(status, s.status);
    }
    const char *status = nullptr;
    get_local_object_status("none.spk", RemoteSpk, &status, now);
    EXPECT_STREQ(status, "Not installed");
    get_local_object_status("st.spk", REMOTE_DATA_PKGS, &status, now);
    EXPECT_STREQ(status, "Unknown: access error");
    char src[96];
    // The source ends at the first " (" or " --": here the bracket comes before the dashes and
    // wins, while the next string has dashes alone.
    get_source_string(src, "Federal Reserve (H.15) -- rates");
    EXPECT_STREQ(src, "Federal Reserve");
    get_source_string(src, "ECB -- rates");
    EXPECT_STREQ(src, "ECB");
}

TEST_F(ServerBrowserTest, AboutBoxWithNewsAndLicence)
{
    about_dialog(mdata->toplevel);
    GtkWidget *dlg = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t && strcmp(t, "About sikvo") == 0) dlg = GTK_WIDGET(l->data);
    }
    // Frees the list's own nodes; the windows in it belong to GTK, so dlg stays valid.
    g_list_free(tops);
    ASSERT_NE(dlg, nullptr);
    EXPECT_NE(find_widget(dlg, GTK_TYPE_IMAGE), nullptr);   // the logo was found
    GtkWidget *heading = find_first(dlg, [](GtkWidget *w) {
        return GTK_IS_LABEL(w) && strstr(gtk_label_get_text(GTK_LABEL(w)), "sikvo 2026c-git") != nullptr;
    });
    ASSERT_NE(heading, nullptr);
    EXPECT_NE(strstr(gtk_label_get_text(GTK_LABEL(heading)), "build date 2026-09-24"), nullptr);
    for (const char *b : {"News", "License"}) {
        SCOPED_TRACE(b);
        // The buttons are pressed through their response numbers, 1 for News and 2 for License.
        gtk_dialog_response(GTK_DIALOG(dlg), !strcmp(b, "News") ? 1 : 2);
        drain_events();
        windata_t *view = nullptr;
        tops = gtk_window_list_toplevels();
        for (GList *l = tops; l; l = l->next) {
            auto *v = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
            // Both texts open with the same viewer role, so the role alone cannot tell them apart;
            // the content check below does that.
            if (v && v->role == LICENSE_VIEW) view = v;
        }
        g_list_free(tops);
        ASSERT_NE(view, nullptr);
        GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view->text));
        GtkTextIter a, z;
        gtk_text_buffer_get_bounds(buf, &a, &z);
        gchar *text = gtk_text_buffer_get_text(buf, &a, &z, FALSE);
        EXPECT_NE(strstr(text, !strcmp(b, "News") ? "sikvo 2026c-git" : "licence of sikvo"), nullptr) << text;
        g_free(text);
        // Closed within the loop so that the search in the second round cannot pick up the News
        // window.
        gtk_widget_destroy(view->toplevel);
    }
    gtk_widget_destroy(dlg);
}

} // namespace
