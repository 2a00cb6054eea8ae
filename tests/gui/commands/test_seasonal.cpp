// Seasonal adjustment through the plug-in that runs X-13ARIMA-SEATS or
// TRAMO/SEATS, with stand-ins for the programs (tests/gui/commands/
// standins) that write their files in the programs' layout: the report
// window, the series read back, warnings and errors of the program, the
// specification editor, and the refusals.
#include <cmath>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <glib/gstdio.h>

#include "base_utils.h"
#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "gui_utils.h"
#include "library_stats.h"
#include "mainwin_data_util.h"
#include "menustate.h"
#include "notyet.h"
#include "test_mainwin_fixture.h"

namespace {

// The pointer exists only so that its initialiser registers the environment during static
// initialisation, before the tests run. googletest takes ownership of the object, so nothing here
// deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

std::string standin(const char *name)
{
    return std::string(SIKVO_GUI_TEST_DIR) + "/commands/standins/" + name;
}

// Makes 24 quarters of a series with a seasonal pattern and a trend, and selects it. With obs
// counting from 1, the first value is 10 + 1 + 0.1 = 11.1 and the fourth 10 + 0 + 0.4 = 10.4. The
// series has ID 1, which the selection and the later reads of Z[1] rely on.
void quarterly(const char *vname)
{
    std::string gen = std::string("series ") + vname + " = 10 + obs % 4 + 0.1*obs";
    console_data_setup({"nulldata 24", "setobs 4 2000:1", gen.c_str()});
    select_rows({1});
}

// Closes the windows that are not in the snapshot, so the caller must take the snapshot before the
// action under test. The events are drained at the end so that the closing is finished before the
// next case starts.
void close_new(const std::set<windata_t *> &before)
{
    for (windata_t *v : open_viewers()) {
        if (before.count(v) == 0) {
            gtk_widget_destroy(v->toplevel);
        }
    }
    drain_events();
}

} // namespace

TEST(SeasonalAdjustment, ProgramsRunAndTheirSeriesComeBack)
{
    sikvo_set_path_by_name("x12a", standin("x13as").c_str());
    sikvo_set_path_by_name("tramo", standin("tramo").c_str());
    struct {
        const char *what;
        const char *vname;
        int tramo;
        // Null does not mean that no dialog is expected: run.shown must be true in each case, and
        // null just leaves the dialog's settings alone.
        dialog_input input;       // in the plug-in's dialog
        int role;                 // the window that opens, or 0
        const char *message;      // the last message, or null
        bool adds;                // NAME_sa appears
    } cases[] = {
        {"X-13 report and adjusted series", "x", 0, nullptr, X13_VIEW, nullptr, true},
        {"TRAMO report and adjusted series", "x", 1, nullptr, TRAMO_VIEW, nullptr, true},
        {"the program's warning", "warns", 0, nullptr, X13_VIEW, "WARNING: a stand-in warning",
         true},
        {"the program's error, without its heading", "fails", 0, nullptr, 0,
         "ERROR: the series is too short for this model.", false},
        {"the specification edited, nothing run", "x", 0,
         [](GtkWidget *d) { set_toggle_label(d, "Make the specification file", true); },
         X13_SPEC_EDIT, nullptr, false},
        {"cancelled", "x", 0, [](GtkWidget *d) { press_button(d, (gpointer) "gtk-cancel"); }, 0,
         nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        quarterly(c.vname);
        // Both counts are taken after the data are made, because making them replaces the dataset.
        // IDs start at 0 for the constant, so with x at 1 the count v0 is 2, which is also the ID
        // that x_sa must get.
        int v0 = dataset->v, n0 = dialogs_n_messages();
        std::set<windata_t *> before = open_viewers();
        dialog_run run;
        run.input = c.input;
        // The input has to be queued before the call, since the dialog opens and is answered
        // inside it. Clearing the queue afterwards keeps an unused answer from reaching the dialog
        // of a later case.
        queue_input(run);
        real_do_tramo_x12a(1, c.tramo);
        dialog_test_clear_queue();
        EXPECT_TRUE(run.shown);
        if (c.role != 0) {
            windata_t *w = new_viewer(before, c.role);
            ASSERT_NE(w, nullptr);
            // The specification editor holds input for the program, not a report, so its text is
            // not searched.
            if (c.role != X13_SPEC_EDIT) {
                EXPECT_NE(view_text(w->text).find("stand-in report for"), std::string::npos);
            }
        } else {
            // The cases without a window all run X-13, so only its report role needs to be ruled
            // out.
            EXPECT_EQ(new_viewer(before, X13_VIEW), nullptr);
        }
        if (c.message != nullptr) {
            // The count must have grown, or an equal text left by an earlier case could pass for
            // this one's message.
            ASSERT_GT(dialogs_n_messages(), n0);
            EXPECT_STREQ(dialogs_last_message(), c.message);
        }
        std::string sa = std::string(c.vname) + "_sa";
        int v = series_index(dataset, sa.c_str());
        if (c.adds) {
            ASSERT_EQ(dataset->v, v0 + 1);
            ASSERT_EQ(v, v0);
            for (int t = 0; t < dataset->n; t++) {
                EXPECT_NEAR(dataset->Z[v][t], dataset->Z[1][t] - 1, 1e-9) << t;
            }
        } else {
            EXPECT_EQ(dataset->v, v0);
        }
        close_new(before);
    }
    // a request to edit is not remembered: the next run runs
    quarterly("x");
    std::set<windata_t *> before = open_viewers();
    dialog_run run;
    queue_input(run);
    real_do_tramo_x12a(1, 0);
    dialog_test_clear_queue();
    // No input is set for this run, so an edit choice kept from the earlier case would open
    // X13_SPEC_EDIT here and no report would be found.
    EXPECT_NE(new_viewer(before, X13_VIEW), nullptr);
    close_new(before);
}

TEST(SeasonalAdjustment, RefusedBeforeAnythingRuns)
{
    struct {
        const char *what;
        const char *x12a;
        std::vector<const char *> setup;
        const char *message;
    } cases[] = {
        {"annual data", "x13as", {"nulldata 30", "setobs 1 1970", "series x = obs"},
         "Input must be a monthly or quarterly time series"},
        {"no program", "/nonexistent/x13as",
         {"nulldata 24", "setobs 4 2000:1", "series x = obs"}, "X-13ARIMA-SEATS not found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test_main_window();
        std::string prog = c.x12a[0] == '/' ? c.x12a : standin(c.x12a);
        sikvo_set_path_by_name("x12a", prog.c_str());
        for (const char *l : c.setup) {
            ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l;
        }
        int v0 = dataset->v;
        // A dialog is queued although none should open, so that run.shown would reveal one that
        // did.
        dialog_run run;
        queue_input(run);
        real_do_tramo_x12a(1, 0);
        dialog_test_clear_queue();
        EXPECT_FALSE(run.shown);
        EXPECT_STREQ(dialogs_last_message(), c.message);
        EXPECT_EQ(dataset->v, v0);
    }
}

// The specification editor's Run: each run in a folder of its own, the
// program started with its arguments as they are, even from a folder
// whose name has blanks and quotes in it.
TEST(SeasonalAdjustment, EachSpecEditorRunHasItsOwnFolder)
{
    // The program path outlives the test, so the old one is kept here and put back at the end.
    std::string prev = sikvo_x12_arima();
    std::string odd = std::string(sikvo_dotdir()) + "it's a \"stand-in\"";
    g_mkdir_with_parents(odd.c_str(), 0700);
    std::string prog = odd + "/x13as";
    gchar *code = nullptr;
    ASSERT_TRUE(g_file_get_contents(standin("x13as").c_str(), &code, nullptr, nullptr));
    // The length -1 tells GLib that the text ends at its null byte.
    ASSERT_TRUE(g_file_set_contents(prog.c_str(), code, -1, nullptr));
    g_free(code);
    // A file written by g_file_set_contents is not executable, and the copied program could not be
    // started without this.
    g_chmod(prog.c_str(), 0755);
    sikvo_set_path_by_name("x12a", prog.c_str());
    const char *spec = "series { title=\"x\" start=2000.1 period=4 data=(1 2 3 4 5 6 7 8) }\n";
    std::vector<std::string> shown;
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        std::set<windata_t *> before = open_viewers();
        windata_t *ed = do_new_script(X13_SPEC_EDIT, spec, nullptr);
        ASSERT_NE(ed, nullptr);
        do_run_script(nullptr, ed);
        drain_events();
        windata_t *out = nullptr;
        for (windata_t *v : open_viewers()) {
            // The editor is a new window too, so the role is needed to tell the output from it.
            if (before.count(v) == 0 && v->role == FILE_VIEW) out = v;
        }
        ASSERT_NE(out, nullptr) << dialogs_last_message();
        shown.push_back(out->fname);
        gchar *text = nullptr;
        // The report is read from disk through the viewer's file name, while the viewer is still
        // open, which also shows that the file is really there.
        ASSERT_TRUE(g_file_get_contents(out->fname, &text, nullptr, nullptr));
        EXPECT_NE(strstr(text, "stand-in report for x"), nullptr) << text;
        g_free(text);
        close_new(before);
    }
    EXPECT_NE(shown[0], shown[1]);
    for (const std::string &f : shown) {
        // The first call strips the file name and the second the run's own folder: /d/x13/a/out
        // gives /d/x13/a and then /d/x13.
        gchar *dir = g_path_get_dirname(f.c_str());
        gchar *parent = g_path_get_dirname(dir);
        EXPECT_EQ(std::string(parent), std::string(sikvo_dotdir()) + "x13") << f;
        g_free(parent);
        g_free(dir);
    }
    sikvo_set_path_by_name("x12a", prev.c_str());
}
