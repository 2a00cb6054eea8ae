// The main window's BDS action: it opens the test's dialog on the active
// series; OK runs the test, shows its output and records the command,
// which replays to the same numbers; Cancel does neither.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "dialog_steps_util.h"
#include "mainwin_actions_util.h"
#include "viewers.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

struct bds_case {
    const char *what;
    int n;              // observations
    dialog_input input; // the user's choices before OK
    bool ok;
    bool boot_default;  // "Bootstrap p-values" active on opening
    const char *line;   // the command recorded, or NULL for none
};

// The lines of the text holding digits, the ones that tell the test's result.
std::vector<std::string> number_lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        std::string l = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
        p = e == std::string::npos ? text.size() : e + 1;
        if (l.find_first_of("0123456789") != std::string::npos) {
            out.push_back(l);
        }
    }
    return out;
}

// The dialog's spinner whose range ends at the top given.
GtkSpinButton *spin_up_to(GtkWidget *d, double top)
{
    for (GtkSpinButton *s : spins_of(d)) {
        if (gtk_adjustment_get_upper(gtk_spin_button_get_adjustment(s)) == top) {
            return s;
        }
    }
    ADD_FAILURE() << "no spinner up to " << top;
    return nullptr;
}

TEST(BdsAction, DialogRunsRecordsAndReplays)
{
    const bds_case cases[] = {
        {"defaults, small sample", 80, nullptr, true, true, "bds 2 x --corr1=0.7 --boot=1"},
        {"dimension and std. dev. criterion, asymptotic", 80,
         [](GtkWidget *d) {
             set_spin(d, 0, 4);
             set_toggle_label(d, "Multiple of std. dev.", true);
             gtk_spin_button_set_value(spin_up_to(d, 4), 1.25);
             set_toggle_label(d, "Asymptotic", true);
         },
         true, true, "bds 4 x --sdcrit=1.25 --boot=0"},
        {"large sample: asymptotic by default", 700, nullptr, true, false,
         "bds 2 x --corr1=0.7 --boot=0"},
        {"cancel", 80, nullptr, false, true, nullptr},
    };
    for (const bds_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string n = "nulldata " + std::to_string(c.n);
        console_setup({n.c_str(), "setobs 4 1950:1", "set seed 77",
                       "series e = normal()", "series x = e + 0.6*e(-1)^2",
                       "series z = 1"});
        select_rows({series_index(dataset, "x")});
        bool boot = false;
        dialog_run r;
        r.ok = c.ok;
        r.input = [&](GtkWidget *d) {
            boot = gtk_toggle_button_get_active(
                GTK_TOGGLE_BUTTON(find_radio(d, "Bootstrap p-values")));
            if (c.input) {
                c.input(d);
            }
        };
        queue_input(r);
        size_t before = viewers().size();
        std::string log_before = logged();
        GtkAction *a = main_action("BDS");
        ASSERT_NE(a, nullptr);
        gtk_action_activate(a);
        drain_events();
        EXPECT_TRUE(r.shown);
        EXPECT_EQ(boot, c.boot_default);
        std::vector<windata_t *> now = viewers();
        if (c.line == nullptr) {
            EXPECT_EQ(logged(), log_before);
            EXPECT_EQ(now.size(), before);
            continue;
        }
        EXPECT_EQ(last_logged_line(), c.line);
        ASSERT_EQ(now.size(), before + 1);
        windata_t *bw = now.back();
        EXPECT_EQ(bw->role, PRINT);
        std::string shown = view_text(bw->text);
        std::vector<std::string> lines = number_lines(shown);
        EXPECT_GT(lines.size(), 2u) << shown;
        std::string out = replay_log("");
        for (const std::string &l : lines) {
            EXPECT_NE(out.find(l), std::string::npos) << l << "\n" << out;
        }
        close_windows();
    }
}

} // namespace
