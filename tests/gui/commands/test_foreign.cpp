// The R and lp_solve runners of the script editors: the R mode question,
// and the lp_solve model run by the program from a file of its own.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "library.h"
#include "mainwin_actions_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// PATH with the stand-in programs first, for the life of the object.
struct standin_path {
    std::string old;
    explicit standin_path(bool with)
    {
        const char *p = g_getenv("PATH");
        old = p != nullptr ? p : "";
        std::string dir = std::string(SIKVO_GUI_TEST_DIR) + "/commands/standins";
        g_setenv("PATH", with ? (dir + ":" + old).c_str() : "/nonexistent", TRUE);
    }
    ~standin_path() { g_setenv("PATH", old.c_str(), TRUE); }
};

int lp_files_left(void)
{
    int n = 0;
    GDir *d = g_dir_open(sikvo_dotdir(), 0, nullptr);
    for (const char *f; d != nullptr && (f = g_dir_read_name(d)) != nullptr;) {
        n += g_str_has_suffix(f, ".lp");
    }
    if (d != nullptr) g_dir_close(d);
    return n;
}

} // namespace

TEST(LpSolve, ModelNamesComeFromTheEditorsFile)
{
    struct {
        const char *fname;
        const char *name;
    } cases[] = {
        {"", "untitled"}, {nullptr, "untitled"}, {"/home/u/.sikvo/script_tmp.Ab12", "untitled"},
        {"/data/models/plan.lp", "plan"}, {"plan.lp.old", "plan"}, {"/x/noext", "noext"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(lpsolve_model_name(c.fname), c.name) << (c.fname ? c.fname : "(null)");
    }
}

TEST(LpSolve, TheProgramSolvesTheEditorsTextFromAPrivateFile)
{
    console_setup({});
    {
        standin_path p(true);
        int before = lp_files_left();
        call_lpsolve_function("max: 3x + 2y;\nc1: x + y <= 4;\n", "/somewhere/plan's \"best\".lp");
        std::vector<windata_t *> w = viewers();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w[0]->toplevel)), "lpsolve output");
        std::string text = view_text(w[0]->text);
        EXPECT_NE(text.find("options: -S4"), std::string::npos) << text;
        EXPECT_NE(text.find("model file: plan's \"best\"-"), std::string::npos) << text;
        EXPECT_NE(text.find("c1: x + y <= 4;"), std::string::npos) << text;
        EXPECT_EQ(lp_files_left(), before);
        close_windows();
    }
    standin_path none(false);
    call_lpsolve_function("max: x;\n", "");
    EXPECT_TRUE(viewers().empty());
    EXPECT_NE(std::string(dialogs_last_message()).find("lp_solve"), std::string::npos)
        << dialogs_last_message();
}

TEST(RScript, ModeQuestionOffersThePreloadOnlyWithData)
{
    struct {
        std::vector<const char *> setup;
        bool check;       // "pre-load data" offered
    } cases[] = {
        {{"nulldata 5", "series x = obs"}, true},
        {{}, false},
    };
    for (const auto &c : cases) {
        console_setup(c.setup);
        if (c.setup.empty()) {
            data_status = 0;
        }
        bool checked = false, offered = false;
        std::string title;
        struct seen {
            bool *offered, *checked;
            std::string *title;
        } s{&offered, &checked, &title};
        dialog_test_queue_action(
            [](GtkWidget *d, gpointer p) {
                auto *s = (seen *) p;
                *s->title = gtk_window_get_title(GTK_WINDOW(d));
                GtkWidget *b = find_first(d, [](GtkWidget *w) {
                    return GTK_IS_CHECK_BUTTON(w) && !GTK_IS_RADIO_BUTTON(w);
                });
                *s->offered = b != nullptr;
                *s->checked = b != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b));
                press_button(d, (gpointer) "gtk-cancel");
            },
            &s);
        run_R_script("print(1)\n", nullptr);
        dialog_test_clear_queue();
        EXPECT_EQ(title, "sikvo: R");
        EXPECT_EQ(offered, c.check);
        EXPECT_EQ(checked, c.check);
        EXPECT_TRUE(viewers().empty());
    }
}
