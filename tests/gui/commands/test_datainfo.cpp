// The Data menu's actions on the dataset as a whole: the description,
// the count of missing values, observation markers and series labels read,
// written and removed, each with the line it records.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "gui_utils.h"
#include "library_stats.h"
#include "mainwin_data_util.h"
#include "notyet.h"
#include "test_mainwin_fixture.h"

namespace {

// Runs the callbacks behind the Data menu against the global dataset and checks four traces they
// leave: the dataset itself, the recorded command line, the windows opened and the files written.
// A test first builds its data with console commands, then queues the answers to the dialogs, and
// only then runs the callback, which meets those answers as its dialogs open. The queue is cleared
// after each such run so that an unused answer cannot reach a later dialog. Windows are counted by
// role and compared with a count taken just before, so those left open earlier do no harm.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Viewers are recognized by the "vwin" data on their toplevel; a toplevel without it, such as a
// plain dialog, adds 0. The list is ours to free, the windows in it are not.
int windows_of_role(int role)
{
    int n = 0;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        n += vwin != nullptr && vwin->role == role;
    }
    g_list_free(tops);
    return n;
}

// Each match overwrites the one before, so the last in GTK's list wins when several windows share
// the role. The result is empty when there is none.
std::string last_window_text(int role)
{
    std::string out;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (vwin != nullptr && vwin->role == role) {
            out = view_text(vwin->text);
        }
    }
    g_list_free(tops);
    return out;
}

// The callback gets a throwaway action in place of the menu item's, and the main window as its
// data. The action is released right after the call.
void run_action(void (*cb)(GtkAction *, gpointer))
{
    GtkAction *action = gtk_action_new("x", "x", nullptr, nullptr);
    cb(action, mdata);
    g_object_unref(action);
}

// A file that cannot be read leaves the pointer null and gives an empty string, the same as an
// empty file.
std::string file_text(const std::string &path)
{
    gchar *s = nullptr;
    g_file_get_contents(path.c_str(), &s, nullptr, nullptr);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

} // namespace

TEST(DataInfo, MissingValuesAreCountedOverTheWholeRange)
{
    struct {
        const char *what;
        std::vector<std::string> setup;
        // Whether a dialog appears at all. It depends on the full range: with NA only at
        // observations 9 and 10 and the sample set to 1 to 5, the dialog still comes, and the
        // message afterwards says that nothing is missing.
        bool asks;
        // State of the dialog's check button as it opens: on at 999 observations, off at 1000.
        bool per_obs_preset;
        const char *report;   // in the report window, or null: none in the sample
    } cases[] = {
        {"none", {"nulldata 10", "series x = obs"}, false, false, nullptr},
        {"only outside the sample", {"nulldata 10", "series x = obs > 8 ? NA : obs", "smpl 1 5"},
         true, true, nullptr},
        {"999 observations", {"nulldata 999", "series x = obs == 3 ? NA : 1"}, true, true,
         "Missing data values: 1"},
        {"1000 observations", {"nulldata 1000", "series x = obs == 3 ? NA : 1"}, true, false,
         "Observations with missing data values: 1 (0.1%)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        console_data_setup(c.setup);
        bool preset = false;
        dialog_run run;
        run.input = [&preset](GtkWidget *d) {
            GtkWidget *b = find_widget(d, GTK_TYPE_CHECK_BUTTON);
            preset = b != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b));
        };
        queue_input(run);
        int w0 = windows_of_role(SMPL);
        run_action(count_missing);
        // The queued input refers to the locals "run" and "preset" of this pass, so it must be
        // gone before they are, also when no dialog consumed it.
        dialog_test_clear_queue();
        EXPECT_EQ(run.shown, c.asks);
        if (!c.asks) {
            EXPECT_STREQ(dialogs_last_message(), "No missing data values");
            continue;
        }
        EXPECT_EQ(preset, c.per_obs_preset);
        if (c.report == nullptr) {
            EXPECT_STREQ(dialogs_last_message(), "No missing data values");
            EXPECT_EQ(windows_of_role(SMPL), w0);
            continue;
        }
        EXPECT_EQ(windows_of_role(SMPL), w0 + 1);
        EXPECT_NE(last_window_text(SMPL).find(c.report), std::string::npos)
            << last_window_text(SMPL);
    }
}

TEST(DataInfo, MarkersAndLabelsFromFilesToFilesAndRemoved)
{
    std::string markers = write_file("markers.txt", "alpha\nbeta\ngamma\n");
    std::string labels = write_file("labels.txt", "the first\nthe second\n");
    std::string out = std::string(sikvo_dotdir()) + "written.txt";
    console_data_setup({"nulldata 3", "series x = obs", "series y = -obs"});

    // no markers: the question, then the file chooser reads them
    dialog_test_queue_action(press_button, (gpointer) "gtk-yes");
    // Answers are queued in the order the dialogs come: yes to the question, then the file for the
    // chooser.
    dialog_test_queue_file(markers.c_str(), -1);
    run_action(markers_callback);
    dialog_test_clear_queue();
    // Fatal, since the next line reads through the pointer. Markers count from 0, so S[1] belongs
    // to the second observation.
    ASSERT_NE(dataset->S, nullptr);
    EXPECT_STREQ(dataset->S[1], "beta");
    EXPECT_TRUE(g_str_has_prefix(last_logged_line().c_str(), "markers --from-file=\""));
    EXPECT_TRUE(g_str_has_suffix(last_logged_line().c_str(), "markers.txt\""));

    EXPECT_EQ(do_save_markers(out.c_str()), 0);
    EXPECT_EQ(file_text(out), "alpha\nbeta\ngamma\n");
    EXPECT_EQ(last_logged_line(), "markers --to-file=\"" + out + "\"");

    // With markers present the same callback offers a choice of actions instead of the question
    // whether to read some.
    dialog_test_queue_action(choose_radio_then_ok, (gpointer) "Remove the markers");
    run_action(markers_callback);
    dialog_test_clear_queue();
    EXPECT_EQ(dataset->S, nullptr);
    EXPECT_EQ(last_logged_line(), "markers --delete");
    EXPECT_EQ(do_save_markers(out.c_str()), ERR_INVALID_ARG);

    // labels: read, written, removed
    EXPECT_EQ(do_add_labels(labels.c_str()), 0);
    // Series 0 is the constant, so the file's first line labels x and the second labels y, series
    // 2.
    EXPECT_STREQ(series_get_label(dataset, 2), "the second");
    EXPECT_EQ(last_logged_line(), "labels --from-file=\"" + labels + "\"");
    // The file still holds the markers saved above; removing it makes the comparison depend on
    // what do_save_labels writes.
    g_remove(out.c_str());
    EXPECT_EQ(do_save_labels(out.c_str()), 0);
    EXPECT_EQ(file_text(out), "the first\nthe second\n");
    dialog_test_queue_action(choose_radio_then_ok, (gpointer) "Remove the labels");
    run_action(labels_callback);
    dialog_test_clear_queue();
    for (int i = 1; i < dataset->v; i++) {
        const char *l = series_get_label(dataset, i);
        EXPECT_TRUE(l == nullptr || *l == '\0') << i;
    }
    EXPECT_EQ(last_logged_line(), "labels --delete");
    g_remove(out.c_str());
}

// Markers longer than a marker holds, read by the menu's file chooser:
// cut before a whole character, the user told, the rest whole.
TEST(DataInfo, LongMarkersFromAFileAreCutAtACharacterAndSaid)
{
    const std::string whole = "Hornet Sportabout " + std::string(109, 'h');   // 127 bytes
    std::string markers = write_file("long-markers.txt", whole + "\n" + std::string(300, 'a') + "\n" +
                                                             std::string(126, 'b') + "ü\n");
    std::string out = std::string(sikvo_dotdir()) + "written-long.txt";
    console_data_setup({"nulldata 3", "series x = obs"});
    int n = dialogs_n_messages();
    dialog_test_queue_action(press_button, (gpointer) "gtk-yes");
    dialog_test_queue_file(markers.c_str(), -1);
    run_action(markers_callback);
    dialog_test_clear_queue();
    ASSERT_NE(dataset->S, nullptr);
    EXPECT_EQ(std::string(dataset->S[0]), whole);
    EXPECT_EQ(std::string(dataset->S[1]), std::string(127, 'a'));
    EXPECT_EQ(std::string(dataset->S[2]), std::string(126, 'b'));
    EXPECT_GT(dialogs_n_messages(), n);
    EXPECT_NE(std::string(dialogs_last_message())
                  .find("2 observation labels longer than 127 bytes cut at a character boundary (the first at line 2)"),
              std::string::npos)
        << dialogs_last_message();
    EXPECT_EQ(do_save_markers(out.c_str()), 0);
    EXPECT_EQ(file_text(out), whole + "\n" + std::string(127, 'a') + "\n" + std::string(126, 'b') + "\n");
    g_remove(out.c_str());
    g_remove(markers.c_str());
    ASSERT_EQ(run_tuvik_line("markers --delete", 0), 0);
}

TEST(DataInfo, DescriptionIsOfferedForEditing)
{
    console_data_setup({"nulldata 3"});
    struct {
        const char *answer;
        int editors;
    } cases[] = {{"gtk-no", 0}, {"gtk-yes", 1}};
    for (const auto &c : cases) {
        // The editor opened by the "yes" case is not closed here, so the expectation is relative
        // to this count.
        int e0 = windows_of_role(DATA_DESCRIPTION_EDIT);
        dialog_test_queue_action(press_button, (gpointer) c.answer);
        run_action(dataset_info);
        dialog_test_clear_queue();
        EXPECT_EQ(windows_of_role(DATA_DESCRIPTION_EDIT), e0 + c.editors) << c.answer;
    }
}
