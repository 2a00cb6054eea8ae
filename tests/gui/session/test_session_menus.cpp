// Sessions saved and reopened through the main window's menus: the name
// the data take in the session file, the recent-sessions items, and a
// graph kept before any data were open.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>

#include "cmdunit_test_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "filelists.h"
#include "gpt_control.h"
#include "gui_lib_env.h"
#include "iconview_test_util.h"
#include "plot_test_util.h"
#include "session.h"
#include "sikvo.h"
#include "test_mainwin_fixture.h"
#include "winstack.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

void run_ok(const char *line)
{
    ASSERT_EQ(run_tuvik_line(line, 0), 0) << line << ": " << sikvo_errmsg_get();
}

// Clicks a main-window menu item; false when it is greyed.
bool choose(const char *path)
{
    gtk_ui_manager_ensure_update(mdata->ui);
    GtkWidget *item = gtk_ui_manager_get_widget(mdata->ui, path);
    EXPECT_NE(item, nullptr) << path;
    if (item == nullptr || !gtk_widget_is_sensitive(item)) return false;
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    drain_events();
    return true;
}

bool save_session_as(const std::string &path)
{
    dialog_test_queue_file(path.c_str(), -1);
    bool done = choose("/menubar/File/SessionFiles/SaveSessionAs");
    dialog_test_clear_queue();
    return done;
}

bool open_session_file(const std::string &path)
{
    dialog_test_queue_file(path.c_str(), -1);
    // the question whether to close the open session
    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
    bool done = choose("/menubar/File/SessionFiles/OpenSession");
    dialog_test_clear_queue();
    return done;
}

std::string data_label(void)
{
    return gtk_label_get_text(GTK_LABEL(g_object_get_data(G_OBJECT(mdata->toplevel), "dlabel")));
}

// The recent-session items of File > Session files, with their labels.
std::vector<GtkWidget *> recent_items(std::vector<std::string> *labels)
{
    gtk_ui_manager_ensure_update(mdata->ui);
    std::vector<GtkWidget *> out;
    labels->clear();
    for (int i = 0; i < MAXRECENT; i++) {
        std::string path = "/menubar/File/SessionFiles/RecentSessions/Session " + std::to_string(i);
        GtkWidget *item = gtk_ui_manager_get_widget(mdata->ui, path.c_str());
        if (item == nullptr) continue;
        out.push_back(item);
        labels->push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
    }
    return out;
}

void empty_recent_lists(void)
{
    FILE *fp = tmpfile();
    rc_read_file_lists(fp, nullptr);
    fclose(fp);
}

class SessionMenus : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        test_main_window();
        close_session(OPT_NONE);
        session_init();
        destroy_user_vars();
        empty_recent_lists();
        // one folder under the test's own home, made again for each test:
        // the file chooser starts where it was last used, and a folder
        // that is gone would send it to a large shared one
        dir = std::string(g_get_home_dir()) + "/sessions";
        g_mkdir_with_parents(dir.c_str(), 0755);
    }
    void TearDown() override
    {
        dialog_test_clear_queue();
        close_program_windows_but_main();
        if (iconview_window() != nullptr) gtk_widget_destroy(iconview_window());
        drain_events();
        close_session(OPT_NONE);
        destroy_user_vars();
        empty_recent_lists();
        sikvo_deltree(dir.c_str());
    }
};

} // namespace

// The main window names the data as the session file holds them, after the
// save and after reopening.
TEST_F(SessionMenus, DataLabelNamesTheDataAsTheSessionHoldsThem)
{
    std::string csv = dir + "/prices.csv";
    ASSERT_TRUE(g_file_set_contents(csv.c_str(), "p,q\n1,2\n3,5\n4,4\n", -1, nullptr));
    struct Case {
        const char *what;
        std::vector<std::string> setup;
        const char *label;
        const char *member;
        int nobs;
    } cases[] = {
        {"data from a CSV file", {"open " + csv}, " Imported prices.sdx", "prices.sdx", 3},
        {"data made in the program", {"nulldata 6", "series x = normal()"}, " Imported data.sdx", "data.sdx", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        close_session(OPT_NONE);
        for (const std::string &line : c.setup) run_ok(line.c_str());
        mark_session_changed();
        std::string target = dir + "/kept";
        ASSERT_TRUE(save_session_as(target)) << "Save session as... is greyed";
        ASSERT_EQ(std::string(sessionfile), target + ".sikvo") << dialogs_last_message();
        EXPECT_EQ(data_label(), c.label);
        std::string member = std::string(sikvo_dotdir()) + "/" + session.dirname + "/" + c.member;
        EXPECT_TRUE(g_file_test(member.c_str(), G_FILE_TEST_IS_REGULAR)) << member;
        // a later change of the sample keeps the name
        run_ok("smpl 2 3");
        EXPECT_EQ(data_label(), c.label);

        close_session(OPT_NONE);
        EXPECT_EQ(data_label(), " No datafile loaded ");
        ASSERT_TRUE(open_session_file(target + ".sikvo"));
        ASSERT_NE(data_status, 0) << dialogs_last_message();
        EXPECT_EQ(data_label(), c.label);
        EXPECT_EQ(dataset->n, c.nobs);
    }
}

// A saved session is the first item of the recent sessions; one that can
// no longer be opened says so and leaves the list, the open session kept.
TEST_F(SessionMenus, RecentSessionThatCannotBeOpenedLeavesTheList)
{
    struct Case {
        const char *what;
        void (*spoil)(const std::string &zip, const std::string &dir);
    } cases[] = {
        {"file gone", [](const std::string &zip, const std::string &) { g_remove(zip.c_str()); }},
        {"not a session file",
         [](const std::string &zip, const std::string &d) {
             std::string folder = d + "/junk";
             g_mkdir_with_parents(folder.c_str(), 0755);
             g_file_set_contents((folder + "/readme.txt").c_str(), "no index here\n", -1, nullptr);
             g_remove(zip.c_str());
             ASSERT_EQ(sikvo_make_zipfile(zip.c_str(), folder.c_str()), 0);
         }},
    };
    run_ok("nulldata 5");
    run_ok("series x = normal()");
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "s" + std::to_string(++k);
        std::string zip = dir + "/" + name + ".sikvo";
        mark_session_changed();
        ASSERT_TRUE(save_session_as(zip));
        std::vector<std::string> labels;
        std::vector<GtkWidget *> items = recent_items(&labels);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(labels[0], "1. " + name + ".sikvo");
        EXPECT_EQ(std::string(filelist_entry(FILE_LIST_SESSION, 0)), zip);
        size_t before = items.size();

        c.spoil(zip, dir);
        int nmsg = dialogs_n_messages();
        dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
        gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
        drain_events();
        dialog_test_clear_queue();
        EXPECT_GT(dialogs_n_messages(), nmsg) << "no word of the failure";
        items = recent_items(&labels);
        EXPECT_EQ(items.size(), before - 1);
        for (const std::string &l : labels) EXPECT_EQ(l.find(name + ".sikvo"), std::string::npos) << l;
        EXPECT_NE(std::string(filelist_entry(FILE_LIST_SESSION, 0)), zip);
        // the session that was open is still there
        EXPECT_EQ(dataset->n, 5);
        EXPECT_EQ(std::string(sessionfile), zip);
    }
}

// A graph saved to the session before any data were open brings an empty
// dataset, which the session keeps: reopened, the graph's icon opens it.
TEST_F(SessionMenus, GraphKeptWithoutDataReopensWithItsDataset)
{
    ASSERT_EQ(data_status, 0);
    std::string plt = std::string(sikvo_dotdir()) + "/nodata.plt";
    ASSERT_TRUE(g_file_set_contents(plt.c_str(),
                                    "set title 'a parabola'\nplot \\\n'-' using 1:2 title \"y\" w lines\n"
                                    "0 0\n1 1\n2 4\ne\n", -1, nullptr));
    ASSERT_EQ(gnuplot_show_png(plt.c_str(), nullptr, nullptr, nullptr), 0) << sikvo_errmsg_get();
    png_plot *plot = find_plot(plt.c_str());
    ASSERT_NE(plot, nullptr);
    press_on_window(plot->shell, GDK_KEY_s, 0);
    drain_events();
    ASSERT_EQ(session.graphs.size(), 1u) << dialogs_last_message();
    ASSERT_NE(data_status, 0);
    EXPECT_EQ(dataset->n, 10);
    gtk_widget_destroy(plot->shell);
    drain_events();

    std::string zip = dir + "/graphonly.sikvo";
    ASSERT_TRUE(save_session_as(zip));
    ASSERT_EQ(std::string(sessionfile), zip) << dialogs_last_message();
    close_session(OPT_NONE);
    ASSERT_EQ(data_status, 0);

    ASSERT_TRUE(open_session_file(zip));
    ASSERT_EQ(std::string(sessionfile), zip) << dialogs_last_message();
    ASSERT_NE(data_status, 0);
    EXPECT_EQ(dataset->n, 10);
    ASSERT_NE(iconview_window(), nullptr);
    gui_obj *g = icon("Graph 1");
    ASSERT_NE(g, nullptr);
    click(g, GDK_2BUTTON_PRESS, 1);
    char *path = session_graph_get_filename(session.graphs[0]);
    png_plot *again = find_plot(path);
    g_free(path);
    ASSERT_NE(again, nullptr) << dialogs_last_message();
    EXPECT_EQ(again->session_graph, session.graphs[0]);
}

// A bundle kept in a saved session and opened from its icon after the
// session is opened again: a package's bundle is printed by its package,
// a DB.NOMICS series opens in the series window.
TEST_F(SessionMenus, BundleReopenedFromTheSessionKeepsItsPackageAndWindow)
{
    struct Case {
        const char *what;
        std::vector<const char *> setup;
        int role;
        const char *text;
    } cases[] = {
        {"a kupod bundle",
         {"nulldata 40", "set seed 5", "series x1 = normal()", "series x2 = normal()",
          "series y = x1 + normal()", "include kupod.spk", "list kX = x1 x2",
          "bundle b = kupod(y, kX, _(nlambda=4))"},
         BUNDLE_VIEW, "LASSO, using 40 observations"},
        {"a DB.NOMICS series",
         {"nulldata 12", "bundle b = _(T=3, period=defarray(\"2015\", \"2016\", \"2017\"), "
                         "value={1.5; 2.5; 4}, series_code=\"A.FR\", provider_code=\"TEST\", "
                         "dataset_code=\"GDP\")"},
         DBNOMICS_DATA, "A.FR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        close_session(OPT_NONE);
        destroy_user_vars();
        for (const char *line : c.setup) {
            ASSERT_EQ(run_tuvik_line(line, CONSOLE_EXEC), 0) << line << ": " << sikvo_errmsg_get();
        }
        std::string zip = dir + "/withbundle.sikvo";
        g_remove(zip.c_str());
        ASSERT_TRUE(save_session_as(zip));
        ASSERT_EQ(std::string(sessionfile), zip) << dialogs_last_message();

        close_session(OPT_NONE);
        destroy_user_vars();
        ASSERT_EQ(get_user_var_by_name("b"), nullptr);
        ASSERT_TRUE(open_session_file(zip));
        ASSERT_EQ(std::string(sessionfile), zip) << dialogs_last_message();
        ASSERT_NE(iconview_window(), nullptr);
        gui_obj *b = icon("b");
        ASSERT_NE(b, nullptr);
        click(b, GDK_2BUTTON_PRESS, 1);
        user_var *uv = get_user_var_by_name("b");
        ASSERT_NE(uv, nullptr);
        windata_t *v = get_viewer_for_data(user_var_get_value(uv));
        ASSERT_NE(v, nullptr) << dialogs_last_message();
        EXPECT_EQ(v->role, c.role);
        std::string shown = view_text(v->text);
        EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
        gtk_widget_destroy(v->toplevel);
        drain_events();
    }
}
