// Files dragged from a file manager onto the main window, with a real
// pointer under Xvfb: a data file opens, a package file is offered for
// installing and installs, anything else opens nothing.
#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include "cmdunit_test_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_test_util.h"
#include "fncall.h"
#include "session.h"
#include "temp_home.h"
#include "test_mainwin_fixture.h"
#include "xdrag_test_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

std::string uri_of(const std::string &path)
{
    gchar *u = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string s = u;
    g_free(u);
    return s;
}

void choose_install(GtkWidget *dlg, gpointer)
{
    if (find_radio(dlg, "install this package") == nullptr) {
        ADD_FAILURE() << "no install choice";
        gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL);
        return;
    }
    choose_radio_then_ok(dlg, (gpointer) "install this package");
}

// The reader's report and any other window a drop opened.
void close_opened_windows(void)
{
    GList *tops = gtk_window_list_toplevels();
    std::vector<GtkWidget *> doomed;
    for (GList *l = tops; l != nullptr; l = l->next) {
        if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) doomed.push_back(GTK_WIDGET(l->data));
    }
    g_list_free(tops);
    for (GtkWidget *w : doomed) gtk_widget_destroy(w);
    close_program_windows_but_main();
    wait_ms(100);
}

// The delimited-file question, taken as it comes.
void accept_csv_question(GtkWidget *dlg, gpointer) { press_button(dlg, (gpointer) "gtk-ok"); }

} // namespace

TEST(MainWindowDrop, DroppedFilesOpenOrInstall)
{
    if (g_find_program_in_path("xdotool") == nullptr) {
        GTEST_SKIP() << "xdotool: not found";
    }
    test_main_window();
    close_session(OPT_NONE);
    ASSERT_EQ(data_status, 0);
    std::string dir = std::string(sikvo_dotdir()) + "drop dir";
    g_mkdir_with_parents(dir.c_str(), 0700);
    std::string csv = dir + "/prices.csv";
    ASSERT_TRUE(g_file_set_contents(csv.c_str(), "p,q\n1,2\n3,5\n4,4\n", -1, nullptr));
    std::string spk = test_fixture_path("packages/helperlib.spk");
    std::string functions = std::string(sikvo_dotdir()) + "functions/";

    gtk_window_move(GTK_WINDOW(mdata->toplevel), 300, 50);
    gtk_window_resize(GTK_WINDOW(mdata->toplevel), 500, 400);
    uri_source src;
    make_uri_source(src, 20, 50);
    wait_ms(500);
    struct Case {
        const char *what;
        std::string text;
        dialog_test_action answer;
        int nvars;              // series after the drop, the constant counted
        bool installs;
    } cases[] = {
        {"a text that names no file", "http://example.org/prices.csv\r\n", nullptr, 0, false},
        {"a data file", uri_of(csv) + "\r\n", accept_csv_question, 3, false},
        {"a package file", uri_of(spk) + "\r\n", choose_install, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        src.text = c.text;
        if (c.answer != nullptr) dialog_test_queue_action(c.answer, nullptr);
        int x0, y0, x1, y1;
        screen_centre(src.window, &x0, &y0);
        screen_centre(mdata->listbox, &x1, &y1);
        ASSERT_TRUE(drag_with_pointer(x0, y0, x1, y1));
        wait_ms(200);
        dialog_test_clear_queue();
        EXPECT_EQ(data_status != 0 ? dataset->v : 0, c.nvars);
        if (c.nvars > 1 && dataset != nullptr && dataset->v == c.nvars) {
            EXPECT_EQ(std::string(datafile), csv);
            EXPECT_STREQ(dataset->varname[1], "p");
            EXPECT_EQ(dataset->n, 3);
        }
        // installed among the user's packages, and loaded from there
        const char *loaded = get_function_package_path_by_name("helperlib");
        std::string where = loaded != nullptr ? loaded : "";
        EXPECT_EQ(where.rfind(functions, 0) == 0 && g_file_test(where.c_str(), G_FILE_TEST_EXISTS), c.installs)
            << where;
        // what the drop opened (the reader's report) goes, so that the
        // next drop lands on the main window
        close_opened_windows();
    }
    gtk_widget_destroy(src.window);
    close_program_windows_but_main();
    close_session(OPT_NONE);
    if (const char *p = get_function_package_path_by_name("helperlib")) {
        std::string installed = p;
        function_package_unload_full_by_filename(installed.c_str());
        g_remove(installed.c_str());
    }
    sikvo_deltree((functions + "helperlib").c_str());
    g_remove(csv.c_str());
    g_rmdir(dir.c_str());
}
