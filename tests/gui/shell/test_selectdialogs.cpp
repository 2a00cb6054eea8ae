// The shared choice and naming dialogs: series, named list and string
// choices, the random seed, the iteration controls and object names.
#include <cmath>
#include <string>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "dialogs_tasks.h"
#include "test_mainwin_fixture.h"
#include "treeutils.h"

namespace {

// The initialiser runs before main, so the environment is registered by the time the first test
// starts. GoogleTest takes ownership of the object; nothing here may delete it.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Builds a ten-observation dataset by running real commands. A failed ASSERT ends this helper but
// not the test that called it, so later checks still run and may fail as a consequence.
void three_series(void)
{
    dialogs_set_test_mode(1);
    free_command_stack();
    for (const char *l : {"nulldata 10", "series a = obs", "series b = -obs", "series c = 2"}) {
        ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l;
    }
}

// Takes the zero-based position in the combo box. It returns void because ASSERT_NE can be used
// only in a function without a return value.
void choose_combo(GtkWidget *dlg, int k)
{
    GtkWidget *combo = find_widget(dlg, GTK_TYPE_COMBO_BOX);
    ASSERT_NE(combo, nullptr);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), k);
}

// Checks the returned series ID first, then how the option buttons change the caller's flag word.
// Each call needs its own queued dialog_run, which acts on the dialog while the select function is
// waiting.
TEST(SelectDialogs, SeriesChoiceWithOptions)
{
    three_series();
    // Element 0 is the count, so the dialog offers IDs 1, 2 and 3. Combo position 0 therefore
    // stands for list[1], which is why picking it below must return 1.
    int list[] = {3, 1, 2, 3};
    // A dialog confirmed with no input returns c, the last entry of the list and not the first.
    dialog_run untouched;
    queue_input(untouched);
    EXPECT_EQ(select_var_from_list(list, "Pick one", nullptr), series_index(dataset, "c"));

    dialog_run picked;
    picked.input = [](GtkWidget *d) { choose_combo(d, 0); };
    queue_input(picked);
    EXPECT_EQ(select_var_from_list(list, "Pick one", nullptr), 1);

    dialog_run cancelled;
    cancelled.ok = false;
    queue_input(cancelled);
    EXPECT_EQ(select_var_from_list(list, "Pick one", nullptr), -1);

    sikvo_opt opt = 0;
    // Values and labels are matched by position: "special" stands for 0x8 and "plain" for 0. The 2
    // in the options record is the length of both arrays.
    const int vals[] = {0, 0x8};
    const char *strs[] = {"plain", "special"};
    dialog_opts radios = {2, 0, &opt, vals, strs};
    // The middle case clicks "special" and then "plain". Radio values replace one another, so the
    // result is 0; if they were merged into the flag word, 0x8 would be left behind.
    struct {
        std::vector<const char *> clicks;
        sikvo_opt want;
    } cases[] = {{{"special"}, 0x8}, {{"special", "plain"}, 0}, {{}, 0}};
    for (const auto &c : cases) {
        // Each case starts from zero, so a flag left by the case before cannot satisfy the check.
        opt = 0;
        dialog_run r;
        r.input = [&c](GtkWidget *d) {
            for (const char *l : c.clicks) {
                set_toggle_label(d, l, true);
            }
        };
        queue_input(r);
        // A cancelled choice gives -1, so a result of 1 or more shows that a series was really
        // chosen.
        EXPECT_GE(select_var_from_list_with_opt(list, "Pick", &radios, 0, nullptr), 1);
        EXPECT_EQ(opt, c.want);
    }
    const int one[] = {0x40};
    const char *check[] = {"in logs"};
    // The same flag word serves the check box, which has a single value: ticking it must give
    // 0x40. The word is cleared first for the same reason as in the loop.
    dialog_opts box = {1, 2, &opt, one, check};
    opt = 0;
    dialog_run ticked;
    ticked.input = [](GtkWidget *d) { set_toggle_label(d, "in logs", true); };
    queue_input(ticked);
    select_var_from_list_with_opt(list, "Pick", &box, 0, nullptr);
    EXPECT_EQ(opt, 0x40u);
}

// Both dialogs return -1 on cancel, but they differ on success: the list dialog returns 0 and
// writes the chosen name to the buffer, while the string selector returns the position.
TEST(SelectDialogs, NamedListAndStringChoice)
{
    three_series();
    ASSERT_EQ(run_tuvik_line("list L1 = a b", 0), 0);
    ASSERT_EQ(run_tuvik_line("list L2 = c", 0), 0);
    char name[VNAMELEN] = "";
    dialog_run first;
    queue_input(first);
    EXPECT_EQ(select_list_dialog(name), 0);
    EXPECT_STREQ(name, "L1");
    dialog_run second;
    // Position 1 is L2, as the combo box offers the lists in the order in which they were defined
    // above.
    second.input = [](GtkWidget *d) { choose_combo(d, 1); };
    queue_input(second);
    EXPECT_EQ(select_list_dialog(name), 0);
    EXPECT_STREQ(name, "L2");
    dialog_run cancelled;
    cancelled.ok = false;
    queue_input(cancelled);
    EXPECT_EQ(select_list_dialog(name), -1);

    // The nodes hold pointers to string literals, so g_list_free, which releases the nodes alone,
    // is the right call at the end. Freeing the data as well would be an error.
    GList *texts = nullptr;
    for (const char *s : {"alpha", "beta", "gamma"}) {
        texts = g_list_append(texts, (gpointer) s);
    }
    // A choose value of -1 leaves the combo box alone, so the first case returns its default, 1.
    // The second moves from 1 to 2 and returns 2. The third also moves to 2 but is cancelled, so
    // it returns -1.
    struct {
        int deflt, choose;
        bool ok;
        int want;
    } cases[] = {{1, -1, true, 1}, {1, 2, true, 2}, {0, 2, false, -1}};
    for (const auto &c : cases) {
        dialog_run r;
        r.ok = c.ok;
        r.input = [&c](GtkWidget *d) {
            if (c.choose >= 0) choose_combo(d, c.choose);
        };
        queue_input(r);
        EXPECT_EQ(combo_selector_dialog(texts, "Select function", c.deflt, nullptr), c.want);
    }
    g_list_free(texts);
}

// How the user confirms the seed dialog: Enter in the spin button, or a
// click on OK, which first takes the focus from the spin button.
enum class confirm { enter, click, cancel };

// Plays one way of closing the dialog. The destroyed flag is set by a "destroy" handler that the
// caller connects beforehand; the Enter path polls it to know when to stop waiting.
void confirm_seed(GtkWidget *dlg, confirm how, const bool *destroyed)
{
    GtkWidget *spin = find_widget(dlg, GTK_TYPE_SPIN_BUTTON);
    ASSERT_NE(spin, nullptr);
    gtk_widget_grab_focus(spin);
    if (how == confirm::enter) {
        press_on_window(dlg, GDK_KEY_Return, 0);
        // A button activated from the keyboard clicks after a short delay.
        gint64 until = g_get_monotonic_time() + G_USEC_PER_SEC;
        // Runs the main loop without blocking, with 10 ms pauses, until the dialog is gone or a
        // second has passed. A refused seed leaves the dialog open, so those cases use the full
        // second.
        while (!*destroyed && g_get_monotonic_time() < until) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(10000);
        }
        return;
    }
    GtkWidget *button = find_button(dlg, how == confirm::click ? "gtk-ok" : "gtk-cancel");
    ASSERT_NE(button, nullptr);
    GdkEvent *out = gdk_event_new(GDK_FOCUS_CHANGE);
    // gdk_event_free drops a reference on the event's window, so one has to be taken here. Without
    // it the spin button's window would lose a reference it still needs.
    out->focus_change.window = (GdkWindow *) g_object_ref(gtk_widget_get_window(spin));
    out->focus_change.in = FALSE;
    // The order follows a real click: focus moves to the button, the spin button gets its
    // focus-out, and then the click arrives. On focus-out a GtkSpinButton parses its text, so a
    // bad entry could be altered before the OK handler sees it. The event is sent by hand because
    // a window that is not active may get none.
    gtk_widget_grab_focus(button);
    gtk_widget_send_focus_change(spin, out);
    gdk_event_free(out);
    gtk_button_clicked(GTK_BUTTON(button));
}

// Runs each typed text through the dialog and checks the seed, the log and the messages, then
// draws a random number and replays the log to see that it comes out the same.
TEST(SelectDialogs, SeedIsRecordedAndReplays)
{
    three_series();
    // The accepted range is 1 to 4294967295, the largest guint32; 4294967296 is one too many.
    // Fractions, zero, negatives and words are refused, while blanks around a number are allowed.
    // Most texts are tried with both Enter and OK because the two reach the dialog by different
    // routes.
    struct {
        const char *typed;
        confirm how;
        bool accepted;
        guint32 seed;
    } cases[] = {
        {"4294967295", confirm::click, true, 4294967295u},
        {"4294967295", confirm::enter, true, 4294967295u},
        {"12.5", confirm::click, false, 0},
        {"12.5", confirm::enter, false, 0},
        {"0", confirm::enter, false, 0},
        {"0", confirm::click, false, 0},
        {"-3", confirm::click, false, 0},
        {"-3", confirm::enter, false, 0},
        {"abc", confirm::enter, false, 0},
        {"abc", confirm::click, false, 0},
        {"4294967296", confirm::click, false, 0},
        {"77", confirm::cancel, false, 0},
        {" 31415 ", confirm::click, true, 31415},
        {"271828", confirm::enter, true, 271828},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " confirmed by " +
                     (c.how == confirm::enter ? "Enter" : c.how == confirm::click ? "OK" : "Cancel"));
        // No case types 99, so finding it afterwards proves that the seed was left alone. The log
        // and the message count are also recorded before the dialog opens, for comparison.
        sikvo_rand_set_seed(99);
        std::string before = logged();
        int nmsg = dialogs_n_messages();
        bool destroyed = false;
        dialog_run r;
        r.input = [&](GtkWidget *d) {
            g_signal_connect(G_OBJECT(d), "destroy", G_CALLBACK(mark_destroyed), &destroyed);
            type_spin(d, 0, c.typed);
            confirm_seed(d, c.how, &destroyed);
            // Accepting and cancelling both destroy the dialog before confirm_seed returns. From
            // here on d may be used only if the flag is still false.
            EXPECT_EQ(destroyed, c.accepted || c.how == confirm::cancel);
            if (!destroyed) {
                // A refused seed stays as typed for the user to mend.
                GtkWidget *spin = find_widget(d, GTK_TYPE_SPIN_BUTTON);
                EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(spin)), c.typed);
            }
        };
        // The queue works on r itself, whose shown and stayed_open members are read after the
        // dialog returns. It must therefore outlive the call.
        queue_input(r);
        rand_seed_dialog(nullptr, nullptr);
        // Without this the Cancel case could pass with no dialog shown at all, since it expects
        // the seed and the log to be unchanged.
        ASSERT_TRUE(r.shown);
        if (c.accepted) {
            EXPECT_TRUE(destroyed);
            EXPECT_EQ(sikvo_rand_get_seed(), c.seed);
            EXPECT_EQ(last_logged_line(), "set seed " + std::to_string(c.seed));
        } else {
            EXPECT_EQ(sikvo_rand_get_seed(), 99u);
            EXPECT_EQ(logged(), before);
            EXPECT_EQ(r.stayed_open, c.how != confirm::cancel);
            if (c.how != confirm::cancel) {
                EXPECT_GT(dialogs_n_messages(), nmsg);
            }
        }
    }
    // The last case is an accepted one, so u is drawn with seed 271828 in force and with its "set
    // seed" line already in the log. Keep an accepted case last if the table grows.
    ASSERT_EQ(run_tuvik_line("series u = uniform()", CONSOLE_EXEC), 0);
    ASSERT_EQ(run_tuvik_line("scalar r = u[3]", CONSOLE_EXEC), 0);
    char buf[64];
    // Seventeen significant digits are enough to identify a double exactly, so comparing text is
    // comparing values. g_ascii_formatd writes a point in every locale, and the replayed script
    // prints with the same format.
    g_ascii_formatd(buf, sizeof buf, "%.17g", scalar_value("r"));
    std::string out = replay_log("printf \"R=%.17g\\n\", r\n");
    EXPECT_EQ(printed_value(out, "R"), buf) << logged() << out;
}

// One row of the iteration test. The dialog shows the tolerance as mantissa and exponent, tol =
// mantissa * 10^-exponent, so 1e-7 appears as "1.00" and 7. The after fields hold what the
// caller's variables must contain once the dialog has closed.
struct iter_case {
    const char *what;
    int optim;
    double tol;
    dialog_input input;
    bool ok;
    const char *mantissa_shown;
    int exponent_shown;
    bool lbfgs_row, lbfgs_sensitive;
    int result;
    double tol_after;
    int optim_after;
};

TEST(SelectDialogs, IterationControls)
{
    dialogs_set_test_mode(1);
    // The first row guards against rounding: 1.81899e-12 is shown as "1.82" and 12, yet an
    // untouched dialog must hand back 1.81899e-12 and not 1.82e-12. The optimiser codes seen here
    // are 0 for BHHH, 1 for the default and 2 for L-BFGS-B.
    const iter_case cases[] = {
        {"unchanged keeps the value", 1, 1.81899e-12, nullptr, true, "1.82", 12, true, false, 0,
         1.81899e-12, 1},
        {"one thousandth", 1, 0.001, nullptr, true, "1.00", 3, true, false, 0, 0.001, 1},
        {"new tolerance", 1, 0.001,
         [](GtkWidget *d) {
             // Spin button 1 is the mantissa and 2 the exponent without its minus sign, so 2.5 and
             // 6 give 2.5e-6.
             set_spin(d, 1, 2.5);
             set_spin(d, 2, 6);
         },
         true, "1.00", 3, true, false, 0, 2.5e-6, 1},
        {"cancel keeps the tolerance", 1, 0.001, [](GtkWidget *d) { set_spin(d, 1, 5); }, false,
         "1.00", 3, true, false, -1, 0.001, 1},
        {"BHHH", 0, 1e-7, nullptr, true, "1.00", 7, false, false, 0, 1e-7, 0},
        {"L-BFGS-B", 2, 1e-7, nullptr, true, "1.00", 7, true, true, 0, 1e-7, 2},
        {"L-BFGS-B turned on", 1, 1e-7,
         [](GtkWidget *d) { set_toggle_label(d, "Use L-BFGS-B", true); }, true, "1.00", 7, true,
         false, 0, 1e-7, 2},
    };
    for (const iter_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The dialog writes through pointers to these variables, so each row needs fresh ones. 500
        // differs from the 1200 entered below, which makes the change to maxit visible.
        int optim = c.optim, maxit = 500, lmem = 8;
        double tol = c.tol;
        std::string mshown;
        int eshown = 0;
        bool row = false, sensitive = false;
        dialog_run r;
        r.ok = c.ok;
        r.input = [&](GtkWidget *d) {
            // The order is fixed: 0 is the iteration limit, 1 the mantissa, 2 the exponent and 3
            // the L-BFGS-B memory size. The fourth is missing for BHHH, so the size is tested
            // before s[3] is read.
            std::vector<GtkSpinButton *> s = spins_of(d);
            ASSERT_GE(s.size(), 3u);
            mshown = gtk_entry_get_text(GTK_ENTRY(s[1]));
            eshown = gtk_spin_button_get_value_as_int(s[2]);
            row = find_button(d, "Use L-BFGS-B, memory size:") != nullptr;
            sensitive = s.size() > 3 && gtk_widget_get_sensitive(GTK_WIDGET(s[3]));
            // a second call while open raises the first and returns at once
            EXPECT_EQ(iter_control_dialog(&optim, &maxit, &tol, &lmem, nullptr), -1);
            set_spin(d, 0, 1200);
            // Rows without an action hold a null input, which must not be called.
            if (c.input) c.input(d);
        };
        queue_input(r);
        EXPECT_EQ(iter_control_dialog(&optim, &maxit, &tol, &lmem, nullptr), c.result);
        EXPECT_EQ(mshown, c.mantissa_shown);
        EXPECT_EQ(eshown, c.exponent_shown);
        EXPECT_EQ(row, c.lbfgs_row);
        EXPECT_EQ(sensitive, c.lbfgs_sensitive);
        EXPECT_DOUBLE_EQ(tol, c.tol_after);
        EXPECT_EQ(optim, c.optim_after);
        EXPECT_EQ(maxit, 1200);  // follows the dialog even on Cancel
    }
}

// Checks the name and the optional "show window" box together. On refusal or cancel the caller's
// buffer must still hold "old".
TEST(SelectDialogs, ObjectNames)
{
    three_series();
    // The box appears only if the caller passes a flag and the type has a window to show: a string
    // gets none even with the flag, and a matrix gets none without it.
    struct {
        const char *what;
        int type;
        bool with_flag;
        const char *typed;
        bool ok;
        const char *check;  // the window check box shown, or null
        int result;
        const char *name_after;
    } cases[] = {
        {"new scalar", TYPE_SCALAR, true, "s1", true, "show scalars window", 0, "s1"},
        {"matrix", TYPE_MATRIX, true, "M", true, "show icons window", 0, "M"},
        {"string: no check box", TYPE_STRING, true, "txt", true, nullptr, 0, "txt"},
        {"no flag: no check box", TYPE_MATRIX, false, "M2", true, nullptr, 0, "M2"},
        {"refused, then cancelled", TYPE_SCALAR, true, "2bad", true, "show scalars window", -1,
         "old"},
        {"taken by a series", TYPE_SCALAR, false, "a", true, nullptr, -1, "old"},
        {"cancel", TYPE_SCALAR, true, "s9", false, "show scalars window", -1, "old"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char name[VNAMELEN] = "old";
        int show = 0;
        bool check_seen = false, other_seen = false;
        dialog_run r;
        r.ok = c.ok;
        r.input = [&](GtkWidget *d) {
            EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry_of(d))), "old");
            gtk_entry_set_text(GTK_ENTRY(entry_of(d)), c.typed);
            // The null test comes first, so rows that expect no box never look up a null label.
            // The next line looks for a check button of whatever label, which catches a box that
            // should not be there.
            check_seen = c.check != nullptr && find_button(d, c.check) != nullptr;
            other_seen = find_widget(d, GTK_TYPE_CHECK_BUTTON) != nullptr;
            if (check_seen) set_toggle_label(d, c.check, true);
        };
        queue_input(r);
        EXPECT_EQ(object_name_entry_dialog(name, c.type, nullptr, c.with_flag ? &show : nullptr,
                                           nullptr),
                  c.result);
        EXPECT_STREQ(name, c.name_after);
        EXPECT_EQ(other_seen, c.check != nullptr);
        // The box takes effect when ticked and not on OK: the cancelled and refused rows also
        // expect 1 here.
        EXPECT_EQ(show, check_seen ? 1 : 0);
        // Tells a refusal from a cancel. OK was pressed and the result is still -1, so the dialog
        // must have stayed open on the bad name.
        if (c.result < 0 && c.ok) {
            EXPECT_TRUE(r.stayed_open);
        }
    }
}

// The list window has to exist and be filled from the new dataset before a selection can be made
// in it, hence the order of the setup calls.
TEST(SelectDialogs, SelectionFromANamedList)
{
    test_main_window();
    three_series();
    ASSERT_EQ(run_tuvik_line("list Lac = a c", 0), 0);
    populate_varlist();
    dialog_run r;
    r.input = [](GtkWidget *d) {
        GtkWidget *combo = find_widget(d, GTK_TYPE_COMBO_BOX_TEXT);
        ASSERT_NE(combo, nullptr);
        GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
        int n = gtk_tree_model_iter_n_children(m, nullptr);
        // Activates the rows in turn and stops on "Lac", leaving it as the active choice. The text
        // is a new string on each call, so the result of the comparison is kept and the string
        // freed before the break.
        for (int i = 0; i < n; i++) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), i);
            gchar *s = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
            bool found = g_strcmp0(s, "Lac") == 0;
            g_free(s);
            if (found) break;
        }
    };
    queue_input(r);
    mdata_select_list();
    EXPECT_TRUE(r.shown);
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(mdata->listbox));
    EXPECT_EQ(gtk_tree_selection_count_selected_rows(sel), 2);
    // The list is in the usual form, count first: 2, then the IDs of a and c. The caller owns it
    // and releases it with free.
    int *chosen = main_window_selection_as_list();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen[0], 2);
    EXPECT_EQ(chosen[1], series_index(dataset, "a"));
    EXPECT_EQ(chosen[2], series_index(dataset, "c"));
    free(chosen);
}

} // namespace
