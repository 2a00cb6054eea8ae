// The frequency-distribution dialog: its three linked spinners (number of
// bins, left edge, bin width) as the user moves them, and what OK hands
// back in each mode.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "dialogs_analysis.h"
#include "test_mainwin_fixture.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

struct freq_case {
    const char *what;
    bool by_width;          // the second radio: left edge and width
    double set;             // the value typed into the active spinner
    double shown[3];        // then the three spinners: bins, left edge, width
    bool sensitive[3];
    int bins;               // what OK hands back
    double fmin, fwid;      // NaN: not handed back
};

TEST(FreqDialog, LinkedSpinnersFollowEachOther)
{
    test_main_window();
    // data from 0 to 10, 50 observations, 11 bins of width 1 to start
    const freq_case cases[] = {
        {"more bins: a narrower width from the data's start", false, 21, {21, -0.01, 0.5},
         {true, false, false}, 21, NAN, NAN},
        // the left edge must lie below the data: its spinner shows -0.01,
        // and that is what is used and handed back
        {"a wider bin: fewer bins to cover the data", true, 2.5, {5, -0.01, 2.5},
         {false, true, true}, 0, -0.01, 2.5},
    };
    for (const freq_case &c : cases) {
        SCOPED_TRACE(c.what);
        int bins = 11, dist = 0, plot = 1;
        double fmin = NAN, fwid = 1;
        dialog_run run;
        double shown[3] = {};
        bool sens[3] = {};
        run.input = [&](GtkWidget *dlg) {
            if (c.by_width) {
                GtkWidget *r = find_radio(dlg, "Minimum value");
                ASSERT_NE(r, nullptr);
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r), TRUE);
            }
            // the spinners by the row they sit in: bins, left edge, width
            std::vector<GtkSpinButton *> found = spins_of(dlg), s(3, nullptr);
            ASSERT_EQ(found.size(), 3u);
            for (GtkSpinButton *b : found) {
                int row = -1;
                gtk_container_child_get(GTK_CONTAINER(gtk_widget_get_parent(GTK_WIDGET(b))), GTK_WIDGET(b),
                                        "top-attach", &row, nullptr);
                ASSERT_TRUE(row >= 0 && row < 3);
                s[row] = b;
            }
            gtk_spin_button_set_value(s[c.by_width ? 2 : 0], c.set);
            for (int i = 0; i < 3; i++) {
                shown[i] = gtk_spin_button_get_value(s[i]);
                sens[i] = gtk_widget_get_sensitive(GTK_WIDGET(s[i]));
            }
        };
        queue_input(run);
        EXPECT_EQ(freq_dialog("sikvo: frequency", "x", &bins, 50, &fmin, &fwid, 0, 10, &dist, &plot), 0);
        EXPECT_TRUE(run.shown);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(shown[i], c.shown[i], 1e-9) << "spinner " << i;
            EXPECT_EQ(sens[i], c.sensitive[i]) << "spinner " << i;
        }
        EXPECT_EQ(bins, c.bins);
        if (std::isnan(c.fmin)) {
            EXPECT_TRUE(std::isnan(fmin));
            EXPECT_TRUE(std::isnan(fwid));
        } else {
            EXPECT_NEAR(fmin, c.fmin, 1e-9);
            EXPECT_NEAR(fwid, c.fwid, 1e-9);
        }
    }
}

} // namespace
