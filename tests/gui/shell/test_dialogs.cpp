// Message boxes, questions, blocking dialogs and the exit check.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "focus.h"
#include "gui_test_util.h"
#include "settings.h"
#include "sikvo.h"
#include "gui_utils.h"
#include "test_mainwin_fixture.h"

namespace {

// Hands the widget a made-up focus event, so the tests do not depend on a window manager giving
// focus. The widget must already be realized, as its GdkWindow is needed.
void send_focus(GtkWidget *w, bool in)
{
    GdkEvent *ev = gdk_event_new(GDK_FOCUS_CHANGE);
    ev->focus_change.in = in;
    // gdk_event_free drops a reference to the event's window, so the event is given one of its
    // own. Without it the widget's window would lose a reference it still needs.
    ev->focus_change.window = (GdkWindow *) g_object_ref(gtk_widget_get_window(w));
    gtk_widget_send_focus_change(w, ev);
    gdk_event_free(ev);
}

TEST(MessageBoxes, TitlesTextsAndLengthRule)
{
    struct {
        void (*show)(const char *);
        const char *title;
    } boxes[] = {{errbox, "sikvo: error"}, {warnbox, "sikvo: warning"},
                 {infobox, "sikvo: information"}};
    for (const auto &b : boxes) {
        // These functions take plain text, not a format: the percent signs must come through
        // untouched, with no argument read for %d.
        b.show("100% sure: %d stays");
        EXPECT_STREQ(dialogs_last_title(), b.title);
        EXPECT_STREQ(dialogs_last_message(), "100% sure: %d stays");
    }
    // The longest message is 511 bytes. One of 511 is shown whole, while one of 512 is cut to 508
    // bytes plus three dots, which is 511 again.
    std::string s511(511, 'a'), s512(512, 'b');
    errbox(s511.c_str());
    EXPECT_EQ(std::string(dialogs_last_message()), s511);
    errbox(s512.c_str());
    EXPECT_EQ(std::string(dialogs_last_message()), std::string(508, 'b') + "...");

    // a cut never splits a character: 254 two-byte letters and one more
    std::string wide;
    // 300 letters of two bytes each make 600 bytes, well over the limit, so this text is sure to
    // be cut.
    for (int i = 0; i < 300; i++) wide += "\xc3\xa9";
    errbox(wide.c_str());
    EXPECT_TRUE(g_utf8_validate(dialogs_last_message(), -1, nullptr));
    EXPECT_EQ(strlen(dialogs_last_message()), 508u + 3u);

    // A null text shows no box at all, which the unchanged count proves. A null format given to
    // errbox_printf, below, does show one, with a stock text and the title of a warning.
    int n = dialogs_n_messages();
    msgbox(nullptr, GTK_MESSAGE_ERROR, nullptr);
    EXPECT_EQ(dialogs_n_messages(), n);

    errbox_printf(nullptr);
    EXPECT_STREQ(dialogs_last_title(), "sikvo: warning");
    EXPECT_STREQ(dialogs_last_message(), "Error");
    infobox_printf("%d of %s", 3, "x");
    EXPECT_STREQ(dialogs_last_message(), "3 of x");
}

TEST(MessageBoxes, ParentIsTheFocusedWindowThenNone)
{
    GtkWidget *w = sikvo_gtk_window();
    gtk_widget_show(w);
    drain_events();
    // The window is made the focused one by hand, since errbox takes no parent and has to find one
    // by itself.
    send_focus(w, true);
    ASSERT_EQ(get_focus_window(), w);
    errbox("with parent");
    EXPECT_EQ(dialogs_last_parent(), w);
    msgbox("given parent wins", GTK_MESSAGE_INFO, nullptr);
    EXPECT_EQ(dialogs_last_parent(), w);

    gtk_widget_destroy(w);
    // Destroying the window must also clear the record of the focused window, or the next box
    // would be given a dead parent.
    EXPECT_EQ(get_focus_window(), nullptr);
    // Having no parent is only to be expected while there is no main window either, so nothing
    // earlier in the same run may have left mdata set.
    ASSERT_EQ(mdata, nullptr);
    errbox("no parent");
    EXPECT_EQ(dialogs_last_parent(), nullptr);
}

TEST(MessageBoxes, CoreErrorState)
{
    // The core keeps one pending message. Showing a mere warning leaves it in place, whereas
    // showing a real error uses it up, so that the same complaint is not shown again for a later
    // failure.
    sikvo_errmsg_set("only a warning");
    gui_errmsg(ERR_WARNING_ONLY);
    EXPECT_STREQ(dialogs_last_title(), "sikvo: warning");
    EXPECT_STREQ(sikvo_errmsg_get(), "only a warning");

    sikvo_errmsg_set("the core's complaint");
    gui_errmsg(ERR_INVALID_ARG);
    EXPECT_STREQ(dialogs_last_message(), "the core's complaint");
    EXPECT_STREQ(sikvo_errmsg_get(), "");

    // A pending message of the core wins over the general text about the file. It is cleared
    // before the write case so that the general text, with the path in it, is what appears.
    sikvo_errmsg_set("kept");
    file_read_errbox("/no/such");
    EXPECT_STREQ(dialogs_last_message(), "kept");
    sikvo_error_clear();
    file_write_errbox("/no/such");
    EXPECT_STREQ(dialogs_last_message(), "Couldn't write to /no/such");
}

TEST(MessageBoxes, NumbersFromDialogs)
{
    // The spellings of a missing value give NaN without an error, even after leading spaces. A
    // decimal comma, a word and a number of 40 digits are refused; for those the function sets err
    // and returns 0.
    struct {
        const char *text;
        double value;
        bool bad;
    } cases[] = {
        {"  NA", NAN, false}, {"nan", NAN, false}, {".", NAN, false},
        {"1.5", 1.5, false}, {" -2e3", -2000, false},
        {"1,5", 0, true}, {"abc", 0, true},
        {"1234567890123456789012345678901234567890", 0, true},
    };
    for (const auto &c : cases) {
        int err = 0;
        double x = gui_double_from_string(c.text, &err);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(err != 0, c.bad);
        // NaN is not equal even to itself, so the missing values need a test of their own.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(x));
        } else {
            EXPECT_DOUBLE_EQ(x, c.value);
        }
    }
}

TEST(Questions, AnswersByButtonAndByClosing)
{
    // The answers are 0 for yes, 1 for no and -1 for cancel. Closing the window counts as no where
    // there is no cancel button, and as cancel where there is one. The lambdas capture nothing, so
    // they convert to plain function pointers and give the different questions one signature.
    struct {
        int (*ask)(const char *);
        int response;
        int answer;
    } cases[] = {
        {[](const char *m) { return yes_no_dialog(nullptr, m, nullptr); }, GTK_RESPONSE_ACCEPT, 0},
        {[](const char *m) { return yes_no_dialog(nullptr, m, nullptr); }, GTK_RESPONSE_NO, 1},
        {[](const char *m) { return yes_no_dialog(nullptr, m, nullptr); },
         GTK_RESPONSE_DELETE_EVENT, 1},
        {[](const char *m) { return yes_no_cancel_dialog("t", m, nullptr); },
         GTK_RESPONSE_REJECT, -1},
        {[](const char *m) { return yes_no_cancel_dialog("t", m, nullptr); },
         GTK_RESPONSE_DELETE_EVENT, -1},
        {[](const char *m) { return yes_no_cancel_dialog("t", m, nullptr); }, GTK_RESPONSE_NO, 1},
        {[](const char *m) { return no_yes_dialog("t", m); }, GTK_RESPONSE_ACCEPT, 0},
        {[](const char *m) { return yes_no_help_dialog(m, 0, nullptr); }, GTK_RESPONSE_NO, 1},
    };
    for (const auto &c : cases) {
        dialog_test_queue_response(c.response);
        EXPECT_EQ(c.ask("Really?"), c.answer) << "response " << c.response;
        EXPECT_EQ(dialog_test_n_queued(), 0);
    }
}

// Activates the default widget, which is what GTK does when Enter is pressed in a dialog.
void press_enter_default(GtkWidget *dialog, gpointer)
{
    GtkWidget *def = gtk_window_get_default_widget(GTK_WINDOW(dialog));
    gtk_widget_activate(def);
}

TEST(Questions, EnterOnNoYesMeansNo)
{
    // The answer must be 1, that is no: a hasty Enter should not start a second instance.
    dialog_test_queue_action(press_enter_default, nullptr);
    EXPECT_EQ(no_yes_dialog("sikvo", "Start a new sikvo instance?"), 1);
}

TEST(Questions, StartUpQuestion)
{
    // Unlike the yes and no questions, this dialog hands back the GTK response itself, so closing
    // it can be told from a choice.
    dialog_test_queue_response(GTK_RESPONSE_DELETE_EVENT);
    EXPECT_EQ(script_start_dialog("Couldn't open x.inp"), GTK_RESPONSE_DELETE_EVENT);
    dialog_test_queue_action(press_button, (gpointer) "New script");
    EXPECT_EQ(script_start_dialog("Couldn't open x.inp"), GTK_RESPONSE_OK);
}

// The callbacks are plain functions that capture nothing, so they note their steps in this shared
// list. The test clears it first.
std::vector<std::string> events;

void inner_action(GtkWidget *dialog, gpointer)
{
    events.push_back(get_current_dialog() == dialog ? "inner current" : "inner not current");
    gtk_widget_destroy(dialog);
}

// Runs while the outer dialog is blocking, and opens a second blocking dialog from inside it. The
// inner one's answer is queued before it is shown, because showing it does not return until it is
// destroyed. After that the outer dialog must be the current one again.
void outer_action(GtkWidget *dialog, gpointer)
{
    EXPECT_EQ(maybe_raise_dialog(), 1);
    GtkWidget *inner = sikvo_dialog_new("inner", dialog, DIALOG_BLOCKING);
    dialog_test_queue_action(inner_action, nullptr);
    gtk_widget_show_all(inner);
    events.push_back("inner returned");
    events.push_back(get_current_dialog() == dialog ? "outer current" : "outer lost");
    gtk_widget_destroy(dialog);
}

TEST(BlockingDialogs, NestedDialogsReturnToTheirCallers)
{
    events.clear();
    GtkWidget *outer = sikvo_dialog_new(nullptr, nullptr, DIALOG_BLOCKING);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(outer)), "sikvo");
    EXPECT_EQ(get_current_dialog(), outer);
    dialog_test_queue_action(outer_action, nullptr);
    gtk_widget_show_all(outer);
    events.push_back("outer returned");
    // The order is the point: each show call returns only after its own dialog has gone, the inner
    // one first. If the inner dialog ended the outer loop as well, "outer returned" could come too
    // early.
    std::vector<std::string> want = {"inner current", "inner returned", "outer current",
                                     "outer returned"};
    EXPECT_EQ(events, want);
    EXPECT_EQ(get_current_dialog(), nullptr);
    EXPECT_EQ(maybe_raise_dialog(), 0);
}

TEST(BlockingDialogs, ClosedByWindowManagerEndsTheLoop)
{
    GtkWidget *d = sikvo_dialog_new("x", nullptr, DIALOG_BLOCKING | DIALOG_MODAL);
    dialog_test_queue_response(GTK_RESPONSE_DELETE_EVENT);
    gtk_widget_show_all(d);
    EXPECT_EQ(get_current_dialog(), nullptr);

    // A plugin's dialog is known only by this flag, which makes maybe_raise_dialog report an open
    // dialog although no current one is recorded. It is reset so that later tests do not find one
    // open.
    set_plugin_dialog_open(1);
    EXPECT_EQ(maybe_raise_dialog(), 1);
    set_plugin_dialog_open(0);
}

// Unticks the box and then cancels, to show that the box takes effect whatever the answer to the
// question itself is.
void untick_then_cancel(GtkWidget *dialog, gpointer)
{
    GtkWidget *check = find_button(dialog, "Always prompt if there are unsaved changes");
    ASSERT_NE(check, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), FALSE);
    press_button(dialog, (gpointer) "gtk-cancel");
}

TEST(Questions, SessionPromptAnswersAndItsCheckBox)
{
    set_session_prompt(1);
    dialog_test_queue_action(press_button, (gpointer) "gtk-yes");
    EXPECT_EQ(save_session_prompt(1), 0);
    dialog_test_queue_action(press_button, (gpointer) "gtk-no");
    EXPECT_EQ(save_session_prompt(0), 1);
    dialog_test_queue_response(GTK_RESPONSE_DELETE_EVENT);
    EXPECT_EQ(save_session_prompt(1), -1);
    dialog_test_queue_action(untick_then_cancel, nullptr);
    EXPECT_EQ(save_session_prompt(1), -1);
    EXPECT_EQ(session_prompt_on(), 0);
    // The setting belongs to the whole program, so the prompt is turned on again for the tests
    // that follow.
    set_session_prompt(1);
}

void choose_third_then_ok(GtkWidget *dialog, gpointer)
{
    GtkWidget *b = find_button(dialog, "Go to a new window");
    ASSERT_NE(b, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
    press_button(dialog, (gpointer) "gtk-ok");
}

TEST(Questions, OutputPolicy)
{
    // The policy starts at 0, which is none of the dialog's results. OK with no choice made gives
    // 1 and the third button gives 3; each time the value returned is also the one stored.
    set_script_output_policy(0, nullptr);
    dialog_test_queue_action(press_button, (gpointer) "gtk-ok");
    EXPECT_EQ(output_policy_dialog(nullptr, nullptr, 0), 1);
    EXPECT_EQ(get_script_output_policy(), 1);
    dialog_test_queue_action(choose_third_then_ok, nullptr);
    EXPECT_EQ(output_policy_dialog(nullptr, nullptr, 0), 3);
    EXPECT_EQ(get_script_output_policy(), 3);
}

TEST(ExitCheck, NothingToSaveQuitsAndWritesSettings)
{
    data_status = 0;
    // The file is removed first, so that finding it afterwards proves this exit check wrote it.
    // The result follows GTK's delete-event rule: FALSE lets the window close and TRUE keeps it.
    g_remove(rc_file_path());
    EXPECT_FALSE(exit_check(nullptr, nullptr, nullptr));
    EXPECT_TRUE(g_file_test(rc_file_path(), G_FILE_TEST_EXISTS));
}

TEST(ExitCheck, ModifiedData)
{
    data_status = 0x20 | 1;
    // Cancelling and closing the question both keep the program open, so neither can lose the
    // data. Only No, at the end, quits with the changes unsaved.
    dialog_test_queue_response(GTK_RESPONSE_REJECT);
    EXPECT_TRUE(exit_check(nullptr, nullptr, nullptr));
    dialog_test_queue_response(GTK_RESPONSE_DELETE_EVENT);
    EXPECT_TRUE(exit_check(nullptr, nullptr, nullptr));
    // Yes, but nothing was saved: the data must not be lost
    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
    EXPECT_TRUE(exit_check(nullptr, nullptr, nullptr));
    EXPECT_TRUE(data_status & 0x20);
    dialog_test_queue_response(GTK_RESPONSE_NO);
    EXPECT_FALSE(exit_check(nullptr, nullptr, nullptr));
    data_status = 0;
}

// Yes to saving the data saves them as File > Save data does, and then
// the program may quit; a cancelled choice of file keeps it open.
TEST(ExitCheck, YesSavesTheDataThenQuits)
{
    test_main_window();
    gchar *tmp = g_dir_make_tmp("exit-XXXXXX", nullptr);
    std::string dir = tmp;
    g_free(tmp);
    std::string own = dir + "/own.sdx";
    std::string chosen = dir + "/chosen.sdx";
    // Data that have their own file are saved there without a chooser. Data without one need a
    // name: the second case queues it, while the third queues none, which stands for a cancelled
    // choice, so the program stays open and nothing is written.
    struct { const char *what; std::string datafile; int flags; std::string chooser; bool stays; std::string written; } cases[] = {
        {"own data file", own, USER_DATA, "", false, own},
        {"chosen file", "", 0, chosen, false, chosen},
        {"choice cancelled", "", 0, "", true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test_set_dataset(plain_series(2), 5);
        data_status = HAVE_DATA | MODIFIED_DATA | c.flags;
        g_strlcpy(datafile, c.datafile.c_str(), MAXLEN);
        // Both files are removed before each case, so a file found afterwards was written by that
        // case and not by an earlier one.
        g_remove(own.c_str());
        g_remove(chosen.c_str());
        reset_commands_recorded();  // no question about the record of commands
        dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
        if (!c.chooser.empty()) dialog_test_queue_file(c.chooser.c_str(), -1);
        EXPECT_EQ(exit_check(nullptr, nullptr, nullptr) != FALSE, c.stays);
        if (!c.written.empty()) {
            EXPECT_TRUE(g_file_test(c.written.c_str(), G_FILE_TEST_IS_REGULAR));
        }
        dialog_test_clear_queue();
    }
    // The status is cleared because the next test expects exit_check to let the program quit
    // without a question.
    data_status = 0;
    datafile[0] = '\0';
    sikvo_deltree(dir.c_str());
}

void exit_check_inside(GtkWidget *dialog, gpointer result)
{
    *(gboolean *) result = exit_check(nullptr, nullptr, nullptr);
    gtk_widget_destroy(dialog);
}

TEST(ExitCheck, StaysWhileABlockingDialogIsOpen)
{
    // It starts as FALSE, so TRUE can only come from the check made inside the dialog. Once the
    // dialog is gone the same call lets the program quit.
    gboolean stayed = FALSE;
    GtkWidget *d = sikvo_dialog_new("x", nullptr, DIALOG_BLOCKING);
    dialog_test_queue_action(exit_check_inside, &stayed);
    gtk_widget_show_all(d);
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(exit_check(nullptr, nullptr, nullptr));
}

}
