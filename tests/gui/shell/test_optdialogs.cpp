// The generic check-box, radio and spin dialogs, answered through the test
// queue as a user would: toggling widgets, then OK, Cancel or closing.
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "gui_test_util.h"

namespace {

// The dialog's content from top to bottom: "|" a separator, "R:x" a radio
// button, "C:x" a check box ("C-:x" when greyed out, "*" appended when
// active), "S" a spin button, "E" an entry, "L:x" a label.
void describe(GtkWidget *w, std::vector<std::string> &out)
{
    // Reads a label and an active state, so w must be a toggle button. A greyed box "two" that is
    // ticked would give "C-:two*".
    auto mark = [w](const char *kind) {
        std::string s = kind;
        if (!gtk_widget_get_sensitive(w)) s += "-";
        s += ":";
        s += gtk_button_get_label(GTK_BUTTON(w));
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) s += "*";
        return s;
    };
    // The order of these tests matters, because GTK's types derive from one another: a radio
    // button is also a check button, a spin button is also an entry, and button boxes and check
    // boxes are also containers. Asking for the general type first would hide the special one.
    // Widgets of other kinds are passed over.
    if (GTK_IS_BUTTON_BOX(w)) {
        return;  // the dialog's buttons
    } else if (GTK_IS_SEPARATOR(w)) {
        out.push_back("|");
    } else if (GTK_IS_RADIO_BUTTON(w)) {
        out.push_back(mark("R"));
    } else if (GTK_IS_CHECK_BUTTON(w)) {
        out.push_back(mark("C"));
    } else if (GTK_IS_SPIN_BUTTON(w)) {
        out.push_back("S");
    } else if (GTK_IS_ENTRY(w)) {
        out.push_back("E");
    } else if (GTK_IS_LABEL(w)) {
        out.push_back(std::string("L:") + gtk_label_get_text(GTK_LABEL(w)));
    } else if (GTK_IS_CONTAINER(w)) {
        // The list is new but the widgets in it are borrowed, so only the list is freed.
        GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList *l = kids; l != nullptr; l = l->next) describe(GTK_WIDGET(l->data), out);
        g_list_free(kids);
    }
}

// Gives one flat list in child order, so a single comparison catches a missing, extra or misplaced
// widget.
std::vector<std::string> layout(GtkWidget *dialog)
{
    std::vector<std::string> out;
    describe(gtk_dialog_get_content_area(GTK_DIALOG(dialog)), out);
    return out;
}

// The queued action runs the test's own steps on the open dialog.
using dialog_steps = std::function<void(GtkWidget *)>;

void run_steps(GtkWidget *dialog, gpointer data)
{
    (*(dialog_steps *) data)(dialog);
}

// Only the address of steps is queued, so the function must live until the dialog has closed.
// Taking a non-const reference keeps a lambda from being passed directly, as the temporary would
// be gone by the time it was called.
void queue_steps(dialog_steps &steps)
{
    dialog_test_queue_action(run_steps, &steps);
}

// A failed ASSERT returns from this helper alone; the caller's steps go on, with the test marked
// as failed. Turning a radio button on also turns off the others of its group.
void set_toggle(GtkWidget *dialog, const char *label, bool on)
{
    GtkWidget *b = find_button(dialog, label);
    ASSERT_NE(b, nullptr) << label;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), on);
}

// Searches depth first and gives the first spin button found, or null. The loop ends through its
// condition rather than a return, so the child list is freed on a hit too.
GtkSpinButton *find_spin(GtkWidget *w)
{
    if (GTK_IS_SPIN_BUTTON(w)) return GTK_SPIN_BUTTON(w);
    GtkSpinButton *found = nullptr;
    if (GTK_IS_CONTAINER(w)) {
        GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList *l = kids; l != nullptr && found == nullptr; l = l->next) {
            found = find_spin(GTK_WIDGET(l->data));
        }
        g_list_free(kids);
    }
    return found;
}

using strings = std::vector<std::string>;

// Closes the dialog after a while if it is still open, so that a test whose
// action did not close it fails instead of hanging.
void close_later(GtkWidget *dialog)
{
    // The timer holds its own reference, which keeps the pointer valid even if the dialog is
    // destroyed before the two seconds are up; the callback gives it back and runs once. The
    // lambda captures nothing, as it has to convert to a plain C callback.
    g_timeout_add_seconds(2, [](gpointer p) -> gboolean {
        GtkWidget *d = GTK_WIDGET(p);
        if (!gtk_widget_in_destruction(d) && get_current_dialog() == d) {
            gtk_window_close(GTK_WINDOW(d));
        }
        g_object_unref(d);
        return G_SOURCE_REMOVE;
    }, g_object_ref(dialog));
}

TEST(CheckDialogs, GreyedBoxKeepsItsStateAndOkReturnsZero)
{
    const char *opts[] = {"one", "two", "three"};
    // 1 is a ticked box, 0 an unticked one and -1 a box that is greyed out.
    int active[] = {1, -1, 0};
    strings seen;
    dialog_steps steps = [&](GtkWidget *d) {
        seen = layout(d);
        set_toggle(d, "three", true);
        press_button(d, (gpointer) "gtk-ok");
    };
    // The steps have to be queued before the call below, which does not return until the dialog is
    // answered.
    queue_steps(steps);
    EXPECT_EQ(checks_dialog("t", "Pick:", opts, 3, active, 0, 0, 0, nullptr, nullptr, nullptr,
                            0, 0, 0, nullptr),
              0);
    EXPECT_EQ(seen, (strings{"L:Pick:", "C:one*", "C-:two", "C:three"}));
    EXPECT_EQ(active[0], 1);
    EXPECT_EQ(active[1], -1);
    EXPECT_EQ(active[2], 1);
    EXPECT_EQ(get_current_dialog(), nullptr);
}

TEST(CheckDialogs, CancelAndCloseReturnMinusOneAndKeepTheLastState)
{
    const char *opts[] = {"Ensure uniform sample size"};
    struct {
        int response;  // 0: press Cancel
    } ends[] = {{0}, {GTK_RESPONSE_DELETE_EVENT}};
    for (const auto &e : ends) {
        int active[] = {1};
        GtkWidget *single = nullptr;
        dialog_steps steps = [&](GtkWidget *d) {
            single = (GtkWidget *) g_object_get_data(G_OBJECT(d), "checkbox");
            // The box starts ticked, so the 0 found in active afterwards can only come from this
            // change.
            set_toggle(d, "Ensure uniform sample size", false);
            if (e.response == 0) {
                press_button(d, (gpointer) "gtk-cancel");
            } else {
                gtk_window_close(GTK_WINDOW(d));
            }
        };
        queue_steps(steps);
        EXPECT_EQ(checks_only_dialog("sikvo: correlation matrix", nullptr, opts, 1, active, 13,
                                     nullptr),
                  -1);
        // Leaving without OK does not restore the array, so a caller has to look at the -1 before
        // using the states.
        EXPECT_EQ(active[0], 0);
        EXPECT_NE(single, nullptr);
    }
}

TEST(CheckDialogs, RequiredGroupNeedsOneTickedBox)
{
    const char *opts[] = {"a", "b", "c"};
    int active[] = {0, 0, 0};
    bool stayed = false;
    std::string warning;
    strings seen;
    dialog_steps steps = [&](GtkWidget *d) {
        seen = layout(d);
        int before = dialogs_n_messages();
        press_button(d, (gpointer) "gtk-ok");
        // Both facts are read while the steps run, since by the time checks_dialog returns the
        // dialog has closed in either case. The first OK, with nothing ticked, must add exactly
        // one message and leave the dialog open; the second, with b ticked, ends it.
        stayed = get_current_dialog() == d && dialogs_n_messages() == before + 1;
        warning = dialogs_last_message();
        set_toggle(d, "b", true);
        press_button(d, (gpointer) "gtk-ok");
    };
    queue_steps(steps);
    EXPECT_EQ(checks_dialog("t", nullptr, opts, 3, active, 0, 3, 0, nullptr, nullptr, nullptr, 0,
                            0, 0, nullptr),
              0);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(warning, "No model is specified");
    // The group 0 to 3 takes in every box, and is still set off by a separator on both sides.
    EXPECT_EQ(seen, (strings{"|", "C:a", "C:b", "C:c", "|"}));
    EXPECT_EQ(active[1], 1);
}

TEST(CheckDialogs, PlacementOfRadiosChecksAndGroups)
{
    const char *opts[] = {"p", "q", "r", "s", "t"};
    struct {
        // The sign of nradios decides which kind comes first, and that kind takes the first
        // labels: with 2 boxes and -2, p and q are radio buttons and r and s check boxes. The
        // group runs from check_min up to but not including check_max, so 1 and 3 cover q and r.
        int nchecks, check_min, check_max, nradios;
        strings want;
        // Ticked before OK in the one row that has a real group, where OK would otherwise be
        // refused.
        const char *tick = nullptr;
    } cases[] = {
        // radios first, then a separator and the check boxes
        {2, 0, 0, -2, {"R:p*", "R:q", "|", "C:r", "C:s"}},
        // check boxes first
        {2, 0, 0, 2, {"C:p", "C:q", "|", "R:r*", "R:s"}},
        // radios only
        {0, 0, 0, 3, {"R:p*", "R:q", "R:r"}},
        // a group over boxes 1 and 2 of four
        {4, 1, 3, 0, {"C:p", "|", "C:q", "C:r", "|", "C:s"}, "r"},
        // pairs that describe no group: empty, reversed, beyond the boxes
        {3, 2, 2, 0, {"C:p", "C:q", "C:r"}},
        {3, 2, 1, 0, {"C:p", "C:q", "C:r"}},
        {3, 0, 4, 0, {"C:p", "C:q", "C:r"}},
    };
    for (const auto &c : cases) {
        int active[5] = {0, 0, 0, 0, 0};
        int choice = 0;
        strings seen;
        bool closed_by_ok = false;
        dialog_steps steps = [&](GtkWidget *d) {
            seen = layout(d);
            if (c.tick != nullptr) set_toggle(d, c.tick, true);
            press_button(d, (gpointer) "gtk-ok");
            closed_by_ok = get_current_dialog() != d;
            // A refused OK would leave checks_dialog waiting, so the window is closed here and the
            // case fails on its result instead.
            if (!closed_by_ok) gtk_window_close(GTK_WINDOW(d));
        };
        queue_steps(steps);
        // with no group, OK closes even though nothing is ticked
        EXPECT_EQ(checks_dialog("t", nullptr, opts, c.nchecks, active, c.check_min, c.check_max,
                                c.nradios, &choice, nullptr, nullptr, 0, 0, 0, nullptr),
                  0);
        EXPECT_TRUE(closed_by_ok);
        EXPECT_EQ(seen, c.want) << c.nchecks << " " << c.check_min << " " << c.check_max << " "
                                << c.nradios;
    }
}

TEST(CheckDialogs, RadiosWriteTheChoiceAsChosen)
{
    const char *opts[] = {"box", "x", "y", "z"};
    int active[] = {0};
    // The choice counts the radio buttons alone: 2 is z, though z is opts[3], and choosing x
    // writes 0.
    int choice = 2;
    strings seen;
    dialog_steps steps = [&](GtkWidget *d) {
        seen = layout(d);
        set_toggle(d, "x", true);
        press_button(d, (gpointer) "gtk-cancel");
    };
    queue_steps(steps);
    EXPECT_EQ(checks_dialog("t", nullptr, opts, 1, active, 0, 0, 3, &choice, nullptr, nullptr, 0,
                            0, 0, nullptr),
              -1);
    EXPECT_EQ(seen, (strings{"C:box", "|", "R:x", "R:y", "R:z*"}));
    // The choice is written when the button is chosen, so it stays changed although Cancel
    // returned -1.
    EXPECT_EQ(choice, 0);
}

TEST(CheckDialogs, ExtraWidgetAndDependentBox)
{
    const char *opts[] = {"with constant", "with trend", "Perron-Qu variant"};
    GtkWidget *entry = gtk_entry_new();
    // Registers the entry for the box at position 1 of the next dialog, where it appears straight
    // after "with trend" and is usable only while that box is ticked.
    set_checks_dialog_extra(1, entry);
    int active[] = {0, 1, 0};
    strings seen;
    // Each flag starts as the opposite of what is expected later, so steps that never ran could
    // not pass.
    bool entry_on_at_start = false, entry_on_after = true;
    bool pq_on_at_start = false, pq_on_after = true;
    dialog_steps steps = [&](GtkWidget *d) {
        seen = layout(d);
        GtkWidget *pq = find_button(d, "Perron-Qu variant");
        entry_on_at_start = gtk_widget_get_sensitive(entry);
        pq_on_at_start = gtk_widget_get_sensitive(pq);
        // This one change has to grey out both the entry and the Perron-Qu box.
        set_toggle(d, "with trend", false);
        entry_on_after = gtk_widget_get_sensitive(entry);
        pq_on_after = gtk_widget_get_sensitive(pq);
        press_button(d, (gpointer) "gtk-ok");
    };
    queue_steps(steps);
    EXPECT_EQ(checks_only_dialog("t", nullptr, opts, 3, active, 0, nullptr), 0);
    EXPECT_EQ(seen, (strings{"C:with constant", "C:with trend*", "E", "C:Perron-Qu variant"}));
    EXPECT_TRUE(entry_on_at_start);
    EXPECT_FALSE(entry_on_after);
    EXPECT_TRUE(pq_on_at_start);
    EXPECT_FALSE(pq_on_after);

    // the registration was used up: the next dialog has no extra widget
    dialog_steps again = [&](GtkWidget *d) {
        // These steps serve three dialogs, and seen is overwritten each time, so it has to be
        // compared before the next one is shown.
        seen = layout(d);
        gtk_window_close(GTK_WINDOW(d));
    };
    queue_steps(again);
    // The first dialog wrote 0 for the trend box into active, which is why it now appears without
    // a star.
    checks_only_dialog("t", nullptr, opts, 2, active, 0, nullptr);
    EXPECT_EQ(seen, (strings{"C:with constant", "C:with trend"}));

    // a dialog without a box at the position leaves it registered
    GtkWidget *late = gtk_entry_new();
    // The test keeps a reference of its own, because the entry has to outlast a dialog that does
    // not take it.
    g_object_ref_sink(late);
    set_checks_dialog_extra(2, late);
    queue_steps(again);
    checks_only_dialog("t", nullptr, opts, 1, active, 0, nullptr);
    EXPECT_EQ(seen, (strings{"C:with constant"}));
    queue_steps(again);
    // With three boxes there is one at position 2, so the entry still registered is placed after
    // it.
    checks_only_dialog("t", nullptr, opts, 3, active, 0, nullptr);
    EXPECT_EQ(seen, (strings{"C:with constant", "C:with trend", "C:Perron-Qu variant", "E"}));
    g_object_unref(late);
}

TEST(SpinDialogs, ValueFollowsTheSpinButtonAndFreqStepsByTwo)
{
    // A step of 2 is expected only for hcode 45; the rows with 0 step by 1.
    struct {
        int hcode;
        double step;
        const char *end;  // a button, or "enter" in the spin button
        int result;
    } cases[] = {{0, 1, "gtk-ok", 0},
                 {45, 2, "gtk-ok", 0},
                 {0, 1, "gtk-cancel", -1},
                 {0, 1, "enter", 0}};
    for (const auto &c : cases) {
        int value = 4;
        double step = 0, page = 0;
        strings seen;
        dialog_steps steps = [&](GtkWidget *d) {
            seen = layout(d);
            GtkSpinButton *spin = find_spin(d);
            ASSERT_NE(spin, nullptr);
            gtk_spin_button_get_increments(spin, &step, &page);
            // With an increment of 0 the button moves by its own step, so 4 becomes 5, or 6 in the
            // row that steps by 2.
            gtk_spin_button_spin(spin, GTK_SPIN_STEP_FORWARD, 0);
            if (strcmp(c.end, "enter") == 0) {
                // the default button finishes its click a moment later
                gtk_widget_activate(GTK_WIDGET(spin));
                close_later(d);
            } else {
                press_button(d, (gpointer) c.end);
            }
        };
        queue_steps(steps);
        EXPECT_EQ(spin_dialog("t", "Digits", &value, "order:", 1, 10, c.hcode, nullptr),
                  c.result);
        EXPECT_EQ(seen, (strings{"L:Digits", "L:order:", "S"}));
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(page, c.step);
        EXPECT_EQ(value, 4 + (int) c.step) << "written also on Cancel";
    }
}

TEST(SpinDialogs, OptionSpinboxClampsAndHandsOutItsAdjustment)
{
    int value = 3;
    GtkAdjustment *adj = nullptr;
    GtkWidget *box = option_spinbox(&value, nullptr, 1, 5, 0, &adj);
    // The box is never put into a window, so the test has to own it. The adjustment is only
    // borrowed and is not used after the box is released.
    g_object_ref_sink(box);
    GtkSpinButton *spin = GTK_SPIN_BUTTON(g_object_get_data(G_OBJECT(box), "spin-button"));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(gtk_spin_button_get_adjustment(spin), adj);
    EXPECT_EQ(gtk_spin_button_get_digits(spin), 0u);
    // 99 is above the upper limit of 5, so the button settles on 5 and that is what reaches value.
    // No OK is involved: value follows each change, whether made through the button or through its
    // adjustment.
    gtk_spin_button_set_value(spin, 99);
    EXPECT_EQ(value, 5);
    gtk_adjustment_set_value(adj, 2);
    EXPECT_EQ(value, 2);
    g_object_unref(box);
}

TEST(RadioDialogs, ChoiceOnOkMinusOneOnCancelOrClose)
{
    const char *opts[] = {"first", "second", "third"};
    struct {
        const char *choose;  // radio to choose, or null
        const char *end;     // button to press, or null to close the window
        int result;
    } cases[] = {
        {nullptr, "gtk-ok", 1},
        {"third", "gtk-ok", 2},
        {"first", "gtk-ok", 0},
        {"third", "gtk-cancel", -1},
        {nullptr, nullptr, -1},
    };
    // The dialog opens with index 1 chosen, so a plain OK gives 1 and "second" has the star in
    // every layout, which is read before anything is chosen. A new choice counts only with OK:
    // "third" followed by Cancel gives -1, not 2.
    for (const auto &c : cases) {
        strings seen;
        dialog_steps steps = [&](GtkWidget *d) {
            seen = layout(d);
            if (c.choose != nullptr) set_toggle(d, c.choose, true);
            if (c.end != nullptr) {
                press_button(d, (gpointer) c.end);
            } else {
                gtk_window_close(GTK_WINDOW(d));
            }
        };
        queue_steps(steps);
        EXPECT_EQ(radio_dialog("t", "Which?", opts, 3, 1, 0, nullptr), c.result)
            << (c.choose ? c.choose : "-") << " " << (c.end ? c.end : "close");
        EXPECT_EQ(seen, (strings{"L:Which?", "R:first", "R:second*", "R:third"}));
        EXPECT_EQ(get_current_dialog(), nullptr);
    }
}

TEST(RadioDialogs, ExtraCheckAndExtraSpin)
{
    const char *opts[] = {"levels", "logs"};
    int check = 0;
    strings seen;
    dialog_steps with_check = [&](GtkWidget *d) {
        seen = layout(d);
        set_toggle(d, "show_%s", true);
        // The tick was stored in check when it was made, so it is still 1 after the dialog returns
        // -1.
        press_button(d, (gpointer) "gtk-cancel");
    };
    queue_steps(with_check);
    // the extra label is shown as given, not translated
    EXPECT_EQ(radio_dialog_with_check("t", nullptr, opts, 2, 0, 0, &check, "show_%s", nullptr),
              -1);
    EXPECT_EQ(seen, (strings{"R:levels*", "R:logs", "|", "C:show_%s"}));
    EXPECT_EQ(check, 1);

    int order = 2;
    dialog_steps with_spin = [&](GtkWidget *d) {
        seen = layout(d);
        // 7 lies within the limits 1 to 12, so it is not clamped. The lag order comes back through
        // the pointer, while the return value is the index of the radio button, 1 for "logs".
        gtk_spin_button_set_value(find_spin(d), 7);
        set_toggle(d, "logs", true);
        press_button(d, (gpointer) "gtk-ok");
    };
    queue_steps(with_spin);
    EXPECT_EQ(radio_dialog_with_spin("t", opts, 2, 0, 0, &order, "lag order:", 1, 12, nullptr),
              1);
    EXPECT_EQ(seen, (strings{"R:levels*", "R:logs", "L:lag order:", "S"}));
    EXPECT_EQ(order, 7);
}

TEST(OptionDialogs, RefusedWhileAnotherDialogIsOpen)
{
    const char *opts[] = {"a", "b"};
    int active[] = {0, 0};
    int value = 1;
    std::vector<int> answers;
    // A mark that is neither null nor a widget, so that finding null later proves
    // build_checks_dialog returned it. It must not be dereferenced.
    GtkWidget *built = (GtkWidget *) 1;
    dialog_steps inside = [&](GtkWidget *d) {
        // The inner calls have no answers queued, so each has to return at once with -1 while the
        // outer dialog is up.
        answers.push_back(radio_dialog("t", nullptr, opts, 2, 1, 0, nullptr));
        answers.push_back(checks_only_dialog("t", nullptr, opts, 2, active, 0, nullptr));
        answers.push_back(spin_dialog("t", nullptr, &value, nullptr, 0, 5, 0, nullptr));
        built = build_checks_dialog("t", nullptr, opts, 2, active, 0, 0, 0, nullptr, nullptr,
                                    nullptr, 0, 0, 0, nullptr, nullptr);
        // Nothing else answers the outer dialog, so the steps end it themselves.
        gtk_widget_destroy(d);
    };
    queue_steps(inside);
    GtkWidget *outer = sikvo_dialog_new("outer", nullptr, DIALOG_BLOCKING);
    gtk_widget_show_all(outer);
    // Three entries also show that the steps had run by the time gtk_widget_show_all returned. The
    // outer pointer is not used from here on, as its dialog is destroyed.
    EXPECT_EQ(answers, (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(built, nullptr);
    EXPECT_EQ(dialog_test_n_queued(), 0) << "no inner dialog was shown";
}

}
