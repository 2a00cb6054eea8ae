// Object commands in scripts run by the program: saved models, VARs,
// texts and graphs of the session shown and freed by name.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "cmdunit_test_util.h"
#include "gui_test_util.h"
#include "objectsave.h"
#include "session.h"
#include "viewers.h"

namespace {

// Runs object commands such as m1.show and v1.free against a live session and checks the windows,
// the stored objects and the printed replies. The fixture fills the session by script with a model
// m1 and a VAR v1, adds a text called notes, and empties the session again after each test.
// Commands go in by two routes: whole scripts through run_text, and single lines given to
// gui_saved_object_action, whose result code and output are compared exactly.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// The open text windows whose title is the name.
windata_t *window_titled(const char *name)
{
    // Titles are matched by substring, and a later match in the toplevel list replaces an earlier
    // one; the result stays null when no viewer title holds the name.
    windata_t *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        const gchar *title = gtk_window_get_title(GTK_WINDOW(l->data));
        if (vwin != nullptr && title != nullptr && strstr(title, name) != nullptr) found = vwin;
    }
    g_list_free(tops);
    return found;
}

struct ObjectCommands : ::testing::Test {
    void SetUp() override
    {
        // windows are found through the window list, which starts with the
        // main window
        if (mdata == nullptr) mdata = sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
        load_longley_dataset();
        int err = 0;
        std::string out = run_text("m1 <- ols employed 0 gnp --quiet\n"
                                   "v1 <- var 1 employed gnp --quiet\n", &err);
        ASSERT_EQ(err, 0) << out;
        // The VAR is kept in session.models beside the ordinary model, hence two entries.
        ASSERT_EQ(session.models.size(), 2u);
        session_append_text("notes", g_strdup("saved words\n"));
    }
    void TearDown() override
    {
        free_session(0);
        session_init();
        drain_events();
    }
};

TEST_F(ObjectCommands, ShowOpensTheObjectsWindow)
{
    for (const char *name : {"m1", "v1"}) {
        SCOPED_TRACE(name);
        int err = 0;
        std::string out = run_text(std::string(name) + ".show\n", &err);
        drain_events();
        EXPECT_EQ(err, 0) << out;
        windata_t *vwin = window_titled(name);
        ASSERT_NE(vwin, nullptr);
        // a second show presents the same window rather than a new one
        run_text(std::string(name) + ".show\n", &err);
        drain_events();
        EXPECT_EQ(window_titled(name), vwin);
        gtk_widget_destroy(vwin->toplevel);
        drain_events();
    }
    int err = 0;
    run_text("notes.show\n", &err);
    drain_events();
    windata_t *text = window_titled("notes");
    ASSERT_NE(text, nullptr);
    EXPECT_NE(view_text(text->text).find("saved words"), std::string::npos);
}

TEST_F(ObjectCommands, FreeDropsSavedModelsOnly)
{
    int err = 0;
    std::string out = run_text("m1.free\n", &err);
    EXPECT_EQ(err, 0);
    EXPECT_NE(out.find("Freed m1"), std::string::npos) << out;
    EXPECT_EQ(get_session_model_by_name("m1"), nullptr);
    int type = 0;
    // The name has to be gone from the general object lookup as well as from the session's own
    // list.
    EXPECT_EQ(sikvo_get_object_and_type("m1", &type), nullptr);
    ASSERT_NE(get_session_model_by_name("v1"), nullptr);

    PRN *prn = nullptr;
    bufopen(&prn);
    struct Case {
        const char *line;
        int result;
        const char *printed;
    };
    // The rows share one session and depend on their order: m1 was freed above, so showing it
    // fails, and v1 must last until the final row. Comment lines and a bare name give 0 and print
    // nothing.
    const Case cases[] = {
        {"notes.free", 1, ""},
        {"m1.show", 1, "m1: no such object\n"},
        {"v1.frob", 1, "command 'frob' not recognized\n"},
        {"#v1.free", 0, ""},
        {"!v1.free", 0, ""},
        {"v1", 0, ""},
        {"iconview", 2, ""},
        {"v1.free", OBJ_ACTION_FREE, "Freed v1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Each reply is compared as a whole, so text from the row before must be cleared first.
        sikvo_print_reset_buffer(prn);
        EXPECT_EQ(gui_saved_object_action(c.line, prn), c.result);
        EXPECT_STREQ(sikvo_print_get_buffer(prn), c.printed);
    }
    sikvo_print_destroy(prn);
    EXPECT_TRUE(session.models.empty());
    // The refused notes.free left the text in place, while both models are gone.
    EXPECT_EQ(session.texts.size(), 1u);
}

TEST_F(ObjectCommands, ScriptStopsAtAFailedObjectCommand)
{
    int err = 0;
    std::string out = run_text("scalar before = 1\nnosuch.show\nscalar after = 1\n", &err);
    EXPECT_NE(err, 0);
    EXPECT_NE(out.find("nosuch: no such object"), std::string::npos) << out;
    EXPECT_EQ(scalar_value("before"), 1.0);
    // NaN shows that the third line never ran, whereas before keeps the value set ahead of the
    // failure.
    EXPECT_TRUE(std::isnan(scalar_value("after")));
}

} // namespace
