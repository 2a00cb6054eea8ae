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

// Drives two script runners and judges them by the windows, messages and files they leave. The
// lp_solve tests cover the name derived for a model, a run of a program found through PATH, and
// the parsing of a fixed report into a bundle, which the result window then holds. The R test
// inspects the mode dialog from a queued action and cancels it. PATH, the dataset and the open
// windows are shared by the whole process, so a run starts with console_setup and the viewers it
// opens are closed afterwards. The test environment is registered while globals are initialised,
// before the tests start.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// PATH with the stand-in programs first, for the life of the object.
struct standin_path {
    // PATH as found by the constructor; the destructor needs it to undo the change.
    std::string old;
    explicit standin_path(bool with)
    {
        const char *p = g_getenv("PATH");
        // A std::string cannot be assigned a null pointer, so an unset PATH is remembered as empty
        // text.
        old = p != nullptr ? p : "";
        std::string dir = std::string(SIKVO_GUI_TEST_DIR) + "/commands/standins";
        g_setenv("PATH", with ? (dir + ":" + old).c_str() : "/nonexistent", TRUE);
    }
    // Also runs when an ASSERT macro returns early from the test, so later tests get the old
    // search path back.
    ~standin_path() { g_setenv("PATH", old.c_str(), TRUE); }
};

int lp_files_left(void)
{
    // Callers compare two counts, so files that were already there do no harm. A directory that
    // cannot be opened counts as 0.
    int n = 0;
    GDir *d = g_dir_open(sikvo_dotdir(), 0, nullptr);
    // The test of d must come first, because a failed open leaves nothing to read names from. The
    // names belong to the GDir and are not freed.
    for (const char *f; d != nullptr && (f = g_dir_read_name(d)) != nullptr;) {
        n += g_str_has_suffix(f, ".lp");
    }
    if (d != nullptr) g_dir_close(d);
    return n;
}

} // namespace

TEST(LpSolve, ModelNamesComeFromTheEditorsFile)
{
    // The name is the last path component cut at its first dot, so "plan.lp.old" gives "plan" and
    // not "plan.lp". No name, an empty one and the editor's own script_tmp file give "untitled".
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
        // The inner block restores PATH before the second standin_path below saves it, so both
        // objects save and restore the same original.
        standin_path p(true);
        int before = lp_files_left();
        // The file name holds both kinds of quote, to show that they reach the report unchanged.
        // The expected text, plan's "best"-, is the base name without .lp, followed by a hyphen
        // and a part the test leaves open.
        call_lpsolve_function("max: 3x + 2y;\nc1: x + y <= 4;\n", "/somewhere/plan's \"best\".lp");
        std::vector<windata_t *> w = viewers();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w[0]->toplevel)), "lpsolve output");
        std::string text = view_text(w[0]->text);
        EXPECT_NE(text.find("options: -S4"), std::string::npos) << text;
        EXPECT_NE(text.find("model file: plan's \"best\"-"), std::string::npos) << text;
        EXPECT_NE(text.find("c1: x + y <= 4;"), std::string::npos) << text;
        // An equal count means that the model file written for the run is gone again when the call
        // returns.
        EXPECT_EQ(lp_files_left(), before);
        close_windows();
    }
    // Without a program to find, the call must open no viewer and leave a message that names
    // lp_solve.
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
        // The flag is cleared by hand, so the case without data does not depend on what an empty
        // setup leaves behind.
        if (c.setup.empty()) {
            data_status = 0;
        }
        bool checked = false, offered = false;
        std::string title;
        // The queued action is a lambda without captures that gets a single pointer, so the
        // addresses of the locals travel in this struct.
        struct seen {
            bool *offered, *checked;
            std::string *title;
        } s{&offered, &checked, &title};
        dialog_test_queue_action(
            [](GtkWidget *d, gpointer p) {
                auto *s = (seen *) p;
                *s->title = gtk_window_get_title(GTK_WINDOW(d));
                // A GtkRadioButton is also a GtkCheckButton, so the mode radios have to be ruled
                // out to find the pre-load box.
                GtkWidget *b = find_first(d, [](GtkWidget *w) {
                    return GTK_IS_CHECK_BUTTON(w) && !GTK_IS_RADIO_BUTTON(w);
                });
                *s->offered = b != nullptr;
                *s->checked = b != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b));
                press_button(d, (gpointer) "gtk-cancel");
            },
            &s);
        run_R_script("print(1)\n", nullptr);
        // An action left over because no dialog came up would still point at this iteration's
        // locals, so it is dropped before they go out of scope.
        dialog_test_clear_queue();
        EXPECT_EQ(title, "sikvo: R");
        EXPECT_EQ(offered, c.check);
        EXPECT_EQ(checked, c.check);
        EXPECT_TRUE(viewers().empty());
    }
}

// The solution in the program's report becomes the window's bundle.
TEST(LpSolve, TheSolutionIsKeptAsABundle)
{
    // Fixed text lets the parser be tested without the program. Each block of rows ends at a blank
    // line, and the "Dual value" heading after the last one must not turn into a further
    // constraint: exactly three rows are expected.
    const char *report = "\nValue of objective function: 6315.62500000\n\n"
                         "Actual values of the variables:\n"
                         "x                          21.875\ny                          53.125\n\n"
                         "Actual values of the constraints:\n"
                         "R1                        13781.2\nR2                           4000\n"
                         "R3                             75\n\nDual value\n";
    sikvo_bundle *b = lpsolve_result_bundle(report, "plan");
    ASSERT_NE(b, nullptr);
    int err = 0;
    EXPECT_STREQ(sikvo_bundle_get_string(b, "model_name", &err), "plan");
    EXPECT_DOUBLE_EQ(sikvo_bundle_get_scalar(b, "objective", &err), 6315.625);
    struct member { const char *key; std::vector<std::string> rows; std::vector<double> values; };
    const member members[] = {
        {"variables", {"x", "y"}, {21.875, 53.125}},
        {"constraints", {"R1", "R2", "R3"}, {13781.2, 4000, 75}},
    };
    for (const member &m : members) {
        SCOPED_TRACE(m.key);
        const sikvo_matrix *v = sikvo_bundle_get_matrix(b, m.key, &err);
        ASSERT_NE(v, nullptr);
        // Asserted before the loop, since i also indexes m.rows and m.values and a surplus row
        // would read past their ends.
        ASSERT_EQ(v->rows, (int) m.rows.size());
        const char **names = sikvo_matrix_get_rownames(v);
        ASSERT_NE(names, nullptr);
        for (int i = 0; i < v->rows; i++) {
            EXPECT_EQ(names[i], m.rows[(size_t) i]);
            EXPECT_DOUBLE_EQ(v->val[i], m.values[(size_t) i]);
        }
    }
    sikvo_bundle_destroy(b);
    // a report without a solution keeps only the model's name
    b = lpsolve_result_bundle("This problem is infeasible\n", "bad");
    EXPECT_FALSE(sikvo_bundle_has_key(b, "objective"));
    EXPECT_FALSE(sikvo_bundle_has_key(b, "variables"));
    sikvo_bundle_destroy(b);
}

// The program itself, where it is installed: its window holds the bundle.
TEST(LpSolve, TheProgramsWindowHoldsTheSolution)
{
    gchar *prog = g_find_program_in_path("lp_solve");
    if (prog == nullptr) GTEST_SKIP() << "lp_solve is not installed";
    g_free(prog);
    console_setup({});
    // At the optimum x = 21.875 and y = 53.125. The last two constraints bind (2406.25 + 1593.75 =
    // 4000 and x + y = 75), the first does not (13781.25 < 15000), and the objective is 3128.125 +
    // 3187.5 = 6315.625.
    call_lpsolve_function("max: 143 x + 60 y;\n120 x + 210 y <= 15000;\n110 x + 30 y <= 4000;\n"
                          "x + y <= 75;\n", "");
    std::vector<windata_t *> w = viewers();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0]->role, BUNDLE_VIEW);
    auto *b = (sikvo_bundle *) w[0]->data;
    ASSERT_NE(b, nullptr);
    int err = 0;
    EXPECT_NEAR(sikvo_bundle_get_scalar(b, "objective", &err), 6315.625, 1e-6);
    EXPECT_STREQ(sikvo_bundle_get_string(b, "model_name", &err), "untitled");
    close_windows();
}
