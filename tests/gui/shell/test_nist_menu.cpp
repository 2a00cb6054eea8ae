// Tools > NIST test suite: each verbosity runs the suite on the installed
// reference data and shows its report, which goes when its window closes.
#include <set>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "sikvo.h"
#include "textbuf.h"
#include "gui_test_util.h"
#include "mainwin_data_util.h"

namespace {

// Runs each NIST item of the menu in turn and checks the report window it brings up. The viewers
// open beforehand are recorded so that the new one can be told apart, and its text is copied out
// and searched for words the level should or should not show. Destroying the window must then have
// removed nist.out before the next level runs.
std::string shown_text(windata_t *vwin)
{
    gchar *s = textview_get_text(vwin->text);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

} // namespace

TEST(NistMenu, EachLevelShowsTheReportOfTheInstalledSets)
{
    run_setup({});
    GtkAction *menu = main_action("NistTest");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(gtk_action_get_visible(menu));  // the build tree has the data
    struct {
        const char *item;
        const char *shows;
        const char *hides;
    } levels[] = {
        {"NistBasic", "Norris     passed", "LRE "},
        {"NistVerbose", "  residual SD            LRE ", "certified"},
        {"NistVVerbose", "certified 0.884796396144373", nullptr},
    };
    std::string report = std::string(sikvo_dotdir()) + "nist.out";
    for (const auto &l : levels) {
        std::set<windata_t *> before = open_viewers();
        int nmsg = dialogs_n_messages();
        gtk_action_activate(main_action(l.item));
        EXPECT_EQ(dialogs_n_messages(), nmsg) << dialogs_last_message();
        windata_t *v = new_viewer(before, FILE_VIEW);
        ASSERT_NE(v, nullptr) << l.item;
        std::string text = shown_text(v);
        EXPECT_NE(text.find("All reached their expected accuracy."), std::string::npos) << text;
        EXPECT_NE(text.find(l.shows), std::string::npos) << l.item << "\n" << text;
        if (l.hides != nullptr) {
            // Words above the first blank line do not count, as the search starts just past it.
            // With no blank line, npos + 2 wraps round to 1 and nearly the whole text is searched.
            EXPECT_EQ(text.find(l.hides, text.find("\n\n") + 2), std::string::npos) << l.item;
        }
        EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(v->text)));
        gtk_widget_destroy(v->toplevel);
        // Lets events still pending after the destroy run before the file is looked for.
        drain_events();
        EXPECT_FALSE(g_file_test(report.c_str(), G_FILE_TEST_EXISTS)) << l.item;
    }
}
