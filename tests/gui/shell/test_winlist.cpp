// The window list: registration, labels, the Windows menu, the keys that
// step through windows, Arrange, and the lookups by data, file and role.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "gui_test_util.h"
#include "sikvo.h"
#include "viewers.h"
#include "winlist_test_util.h"
#include "winstack.h"

namespace {

// Calls the key handler directly with a hand-made event and returns its answer: TRUE if the key
// was taken. The widget should have been shown already, since the event carries its GDK window.
gboolean send_key(GtkWidget *w, guint keyval, GdkModifierType state)
{
    GdkEventKey ev = {};
    ev.type = GDK_KEY_PRESS;
    ev.window = gtk_widget_get_window(w);
    ev.keyval = keyval;
    ev.state = state;
    return catch_winlist_key(w, &ev, w);
}

// Gives each test a main window and closes what the test opened. A main window that already exists
// is reused, and it is not put in opened, so it lives on from test to test. A test that closes a
// window itself must take it out of opened, or TearDown would destroy it a second time.
struct WindowList : ::testing::Test {
    windata_t *mainw = nullptr;
    std::vector<windata_t *> opened;

    void SetUp() override
    {
        mainw = mdata != nullptr ? mdata : sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
        mdata = mainw;
    }
    void TearDown() override
    {
        for (windata_t *v : opened) {
            sikvo_viewer_destroy(v);
        }
        drain_events();
    }
    windata_t *open(int role, const char *title, gpointer data = nullptr)
    {
        windata_t *v = sikvo_viewer_new(role, title, data);
        gtk_widget_show(v->toplevel);
        opened.push_back(v);
        return v;
    }
};

TEST_F(WindowList, OnlyTheMainWindow)
{
    EXPECT_EQ(n_listed_windows_now(), 1);
    // Null data matches no window, and the lookup by role does not report the main window either.
    EXPECT_EQ(get_viewer_for_data(nullptr), nullptr);
    EXPECT_EQ(get_browser_for_role(MAIN_WINDOW, nullptr), nullptr);
    EXPECT_EQ(get_script_output_number(), 0);
    EXPECT_EQ(window_list_exit_check(), 0);
    // With a single window there is nowhere to step to, so the key is not taken.
    EXPECT_FALSE(send_key(mainw->toplevel, GDK_KEY_Page_Up, GDK_MOD1_MASK));
    std::vector<std::string> want = {"Main window", "--", "command log", "icon view"};
    EXPECT_EQ(popup_from(mainw->toplevel), want);
}

TEST_F(WindowList, LabelsAndTheCurrentMarker)
{
    windata_t *a = open(PRINT, "sikvo: my_output");
    windata_t *b = open(CMDLOG_VIEW, "sikvo: command log");
    (void) b;
    std::vector<std::string> first = popup_from(a->toplevel);
    // Six entries: the main window, the two opened here, Arrange, the separator and the icon view.
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[0], "Main window");
    // one underscore shown: the doubled one is no mnemonic
    std::string marked = first[1];
    // rfind with position 0 is a test for a prefix: the title, two spaces, then the marker of the
    // current window.
    EXPECT_EQ(marked.rfind("my_output  ", 0), 0u) << marked;
    EXPECT_EQ(first[3], "Arrange");
    EXPECT_EQ(first[4], "--");
    EXPECT_EQ(first[5], "icon view");  // the log is open: no "command log" entry
    EXPECT_EQ(popup_from(a->toplevel)[1], marked);  // marked once, not twice
    // Opened from the main window, the menu marks that entry instead. The label of the other
    // window must be bare again.
    std::vector<std::string> moved = popup_from(mainw->toplevel);
    EXPECT_EQ(moved[1], "my_output");
    EXPECT_NE(moved[0], "Main window");
}

TEST_F(WindowList, KeysWrapAndArrangeCascades)
{
    std::vector<windata_t *> w;
    for (int i = 0; i < 4; i++) {
        w.push_back(open(PRINT, ("sikvo: out " + std::to_string(i)).c_str()));
    }
    // The list runs from the main window through w[0] to w[3], so Page Down on the last one has to
    // wrap round to be taken. The keypad key counts as Page Up, while Page Up without Alt and Alt
    // with another key are left alone.
    EXPECT_TRUE(send_key(w[3]->toplevel, GDK_KEY_Page_Down, GDK_MOD1_MASK));
    EXPECT_TRUE(send_key(w[0]->toplevel, GDK_KEY_KP_Page_Up, GDK_MOD1_MASK));
    EXPECT_FALSE(send_key(w[0]->toplevel, GDK_KEY_Page_Up, (GdkModifierType) 0));
    EXPECT_FALSE(send_key(w[0]->toplevel, GDK_KEY_x, GDK_MOD1_MASK));
    cascade_session_windows(nullptr, nullptr);
    // Moves take effect through window events, so these are handled before the position is read.
    drain_events();
    // the main window first, then the others in order of opening
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w[3]->toplevel), &x, &y);
    EXPECT_EQ(x, 170);
    EXPECT_EQ(y, 170);
}

TEST_F(WindowList, LookupsByDataFileAndRole)
{
    // Its address serves as the key for the lookup; the value is not used.
    int token = 0;
    windata_t *a = open(PRINT, "sikvo: data", &token);
    windata_t *s1 = open(SCRIPT_OUTPUT, "sikvo: output");
    windata_t *db = open(NATIVE_DB_INDEX, "sikvo: db");
    // The browser was opened without a file, so the path is filled in by hand for the lookups
    // below.
    g_strlcpy(db->fname, "/tmp/dbs/us.bin", VW_FNAMELEN);
    EXPECT_EQ(get_viewer_for_data(&token), a);
    EXPECT_EQ(get_browser_for_role(SCRIPT_OUTPUT, nullptr), s1);
    EXPECT_EQ(get_unique_output_viewer(), s1);
    // The "/./" in the path must not matter: both spellings name the same file.
    EXPECT_EQ(get_browser_for_database("/tmp/dbs/./us.bin"), db);
    EXPECT_EQ(get_browser_for_sikvo_database("/tmp/dbs/us.bin"), db);
    // a longer name that merely starts with the open database's path
    EXPECT_EQ(get_browser_for_database("/tmp/dbs/us.bin2"), nullptr);
    open(SCRIPT_OUTPUT, "sikvo: output 2");
    // With two output windows the count is 2 and there is no unique one any more, so that lookup
    // gives null.
    EXPECT_EQ(get_script_output_number(), 2);
    EXPECT_EQ(get_unique_output_viewer(), nullptr);
    int listed = n_listed_windows_now();
    sikvo_viewer_destroy(a);
    // The first window opened is the one just destroyed, so its entry goes before TearDown runs.
    opened.erase(opened.begin());
    EXPECT_EQ(n_listed_windows_now(), listed - 1);
    EXPECT_EQ(get_viewer_for_data(&token), nullptr);
}

TEST_F(WindowList, WindowTitles)
{
    // The program name is dropped with or without a colon, together with the spaces around it. A
    // title that starts with another name is kept whole.
    struct { const char *title, *want; } cases[] = {
        {"sikvo: model 1", "model 1"},
        {"sikvo  :  x", "x"},
        {"sikvo console", "console"},
        {"other: y", "other: y"},
    };
    GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    for (auto &c : cases) {
        gtk_window_set_title(GTK_WINDOW(w), c.title);
        gchar *t = get_window_title(w);
        EXPECT_STREQ(t, c.want) << c.title;
        g_free(t);
    }
    gtk_widget_destroy(w);
    // A widget that is not a window has no title, so the result is null.
    EXPECT_EQ(get_window_title(gtk_label_new("x")), nullptr);
}

TEST_F(WindowList, SessionCloseKeepsToolsAndClosesModels)
{
    windata_t *m = open(MODEL_WINDOW, "sikvo: model 1");
    windata_t *log = open(CMDLOG_VIEW, "sikvo: command log");
    windata_t *help = open(CMD_HELP, "sikvo: help");
    GtkWidget *mw = m->toplevel;
    // The pointer turns null when the window is destroyed, so the check after closing does not
    // touch freed memory.
    g_object_add_weak_pointer(G_OBJECT(mw), (gpointer *) &mw);
    close_session_windows(OPT_NONE);
    drain_events();
    EXPECT_EQ(mw, nullptr);
    // The model window is gone, so its entry is removed. The log and help windows stay in opened
    // for TearDown to close.
    opened.erase(opened.begin());
    EXPECT_EQ(get_browser_for_role(CMDLOG_VIEW, nullptr), log);
    EXPECT_EQ(get_browser_for_role(CMD_HELP, nullptr), help);
}

// A session closed with OPT_P leaves the core its named models and user
// variables: their windows stay, the rest go; a plain close takes them all.
TEST_F(WindowList, SessionCloseWithKeepLeavesWhatTheCoreKeeps)
{
    MODEL *stacked = sikvo_model_new(), *loose = sikvo_model_new();
    ASSERT_EQ(sikvo_stack_object_as(stacked, 1, "kept model"), 0);
    sikvo_bundle *ub = sikvo_bundle_new();
    ASSERT_EQ(user_var_add("ub", TYPE_BUNDLE, ub), 0);
    struct Case { int role; void *data; const char *title; bool kept; };
    const Case cases[] = {
        {MODEL_WINDOW, stacked, "sikvo: kept model", true},
        {MODEL_WINDOW, loose, "sikvo: loose model", false},
        {BUNDLE_VIEW, ub, "sikvo: user bundle", true},
        {BUNDLE_VIEW, sikvo_bundle_new(), "sikvo: plain bundle", false},
        {PRINT, nullptr, "sikvo: output", false},
    };
    // Each model gets an extra reference for its window to hold, so that closing the window
    // releases that one and not the stack's.
    sikvo_object_ref(stacked, 1);
    sikvo_object_ref(loose, 1);
    std::vector<GtkWidget *> shells(G_N_ELEMENTS(cases));   // weak pointers: never moved
    for (size_t i = 0; i < shells.size(); i++) {
        shells[i] = open(cases[i].role, cases[i].title, cases[i].data)->toplevel;
        g_object_add_weak_pointer(G_OBJECT(shells[i]), (gpointer *) &shells[i]);
    }
    // The closing calls below destroy these windows, so TearDown must not do it again.
    opened.clear();
    // The order matters: the first round leaves the named model and the user bundle on screen, and
    // the plain close then has to take those two as well.
    for (sikvo_opt opt : {OPT_P, OPT_NONE}) {
        close_session_windows(opt);
        drain_events();
        for (size_t i = 0; i < shells.size(); i++) {
            EXPECT_EQ(shells[i] != nullptr, opt == OPT_P && cases[i].kept) << cases[i].title;
        }
    }
    // Even after the plain close the variable still holds the same bundle: the window showed it
    // but did not own it.
    EXPECT_EQ(user_var_get_value(get_user_var_by_name("ub")), ub);
    user_var_delete_by_name("ub", nullptr);
    sikvo_object_remove_from_stack(stacked, 1);   // the windows held the other references
}

} // namespace
