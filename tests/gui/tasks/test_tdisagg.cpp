// Temporal disaggregation and MIDAS term dialogs: the factor found from the
// series' pattern, the line the choices make and what it creates, the
// refusals; the MIDAS term's parameter count by type.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "callbacks.h"
#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "dialogs_tasks.h"
#include "mainwin_data_util.h"
#include "test_mainwin_fixture.h"

namespace {

// Exercises the dialogs without a user: the clicks and choices are queued first, then the dialog
// function is called and carries them out. The disaggregation cases load data, open tdisagg_dialog
// on one series and check the logged command, the changed values or the refusal message;
// td_pattern is also called directly on small arrays. The MIDAS test passes a record to its queued
// action, which notes what the widgets show for each type, and then checks what the dialog wrote
// into the caller's variables.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// The last line of the log, a line broken with " \\" joined again.
std::string last_logged(void)
{
    std::string log = logged(), last, pending;
    for (size_t p = 0; p < log.size();) {
        size_t e = log.find('\n', p);
        std::string line = log.substr(p, e == std::string::npos ? std::string::npos : e - p);
        p = e == std::string::npos ? log.size() : e + 1;
        if (!pending.empty()) {
            // Strips the indent of a continuation but keeps the blank before the backslash, so
            // "f(a, \" and "  b)" join as "f(a, b)". A continuation of blanks alone is emptied,
            // since npos makes erase take the whole line.
            line.erase(0, line.find_first_not_of(' '));
        }
        if (!line.empty() && line.back() == '\\') {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        line = pending + line;
        pending.clear();
        if (!line.empty() && line[0] != '#') {
            last = line;
        }
    }
    return last;
}

// Chooses the entry text in the combo that offers it.
void choose(GtkWidget *dlg, const char *text)
{
    // The search does the choosing too: the predicate activates the row as soon as its text
    // matches, and a combo without that text is left as it was.
    GtkWidget *c = find_first(dlg, [text](GtkWidget *w) {
        if (!GTK_IS_COMBO_BOX_TEXT(w)) {
            return false;
        }
        GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(w));
        GtkTreeIter it;
        int i = 0;
        for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok;
             ok = gtk_tree_model_iter_next(m, &it), i++) {
            gchar *s = nullptr;
            gtk_tree_model_get(m, &it, 0, &s, -1);
            bool hit = s != nullptr && strcmp(s, text) == 0;
            g_free(s);
            if (hit) {
                gtk_combo_box_set_active(GTK_COMBO_BOX(w), i);
                return true;
            }
        }
        return false;
    });
    // A failure leaves only this function, so the later steps of the calling dialog action still
    // run.
    ASSERT_NE(c, nullptr) << text;
}

// With 24 quarters from 2000:3, floor((obs + 1) / 4) is 0 for observations 1 and 2, 1 for 3 to 6
// and 2 for 7 to 10, so a runs 10, 10, 11, 11, 11, 11, 14 and so on.
const char *annual_in_quarters[] = {
    "nulldata 24", "setobs 4 2000:3",
    // values of each year repeated over its quarters; the first two
    // observations are the end of a year
    "series a = 10 + floor((obs + 1) / 4)^2", "series z = normal()"};

struct td_case {
    const char *what;
    const char *series;
    std::vector<std::string> setup;
    dialog_input input;
    const char *line; // NULL: no dialog
    const char *message;
};

TEST(TemporalDisaggregation, FactorsAndLines)
{
    std::vector<std::string> aq(std::begin(annual_in_quarters), std::end(annual_in_quarters));
    // Each value fills three months, 5 for observations 1 to 3 and 6 for 4 to 6, hence the factor
    // 3 in the expected line.
    std::vector<std::string> qm = {"nulldata 36", "setobs 12 2001:1",
                                   "series q = 5 + floor((obs - 1) / 3)"};
    const td_case cases[] = {
        {"regression based, constant plus trend", "a",  aq,
         [](GtkWidget *d) { choose(d, "constant plus trend"); },
         "series a = tdisagg(a, null, 4, _(aggtype=\"sum\", method=\"chow-lin\", det=2))",
         nullptr},
        {"covariate, average, verbose", "a", aq,
         [](GtkWidget *d) {
             choose(d, "avg");
             choose(d, "z");
             set_toggle_label(d, "show regression results", true);
         },
         "series a = tdisagg(a, z, 4, _(aggtype=\"avg\", method=\"chow-lin\", det=1, "
         "verbose=2))",
         nullptr},
        {"Denton additive, constant preliminary: no verbosity after the switch", "a", aq,
         [](GtkWidget *d) {
             // Ticked while the regression method is still chosen, so that the later switch to
             // Denton has a verbosity setting to drop.
             set_toggle_label(d, "show regression results", true);
             set_toggle_label(d, "Denton", true);
             choose(d, "additive");
         },
         "series a = tdisagg(a, null, 4, _(aggtype=\"sum\", method=\"denton-afd\"))", nullptr},
        {"quarterly values in monthly data", "q", qm, nullptr,
         "series q = tdisagg(q, null, 3, _(aggtype=\"sum\", method=\"chow-lin\", det=1))",
         nullptr},
        {"a series of the data's own frequency", "a", {"nulldata 12", "setobs 4 2000:1",
                                                  "series a = obs"},
         nullptr, nullptr,
         "The series a seems to be of the same frequency as the current dataset"},
    };
    for (const td_case &c : cases) {
        run_setup(c.setup);
        int v = series_index(dataset, c.series);
        // The second observation repeats the first one in the disaggregated cases, so a change
        // here shows that the block was spread out.
        double before = dataset->Z[v][dataset->t1 + 1];
        dialog_run run{c.input};
        queue_input(run);
        tdisagg_dialog(v);
        EXPECT_EQ(run.shown, c.line != nullptr) << c.what;
        if (c.line == nullptr) {
            EXPECT_STREQ(dialogs_last_message(), c.message) << c.what;
            // No dialog opened to use the queued input, so it is dropped here lest the next case's
            // dialog receive it.
            dialog_test_clear_queue();
            continue;
        }
        EXPECT_EQ(last_logged(), c.line) << c.what;
        EXPECT_NE(dataset->Z[v][dataset->t1 + 1], before) << c.what << ": values now vary";
        while (windata_t *w = get_browser_for_role(PRINT, nullptr)) {
            sikvo_viewer_destroy(w);
        }
    }
}

// A missing value gives ERR_MISSING in the first place of a block, as in {nan, 1, 2, 2}, but is
// accepted in the second. With k = 3, {1, 1, 1, 2} passes although its last block is cut short
// after one value; with k = 2, {1, 1, 2, 3} does not, as its second block holds two different
// values.
TEST(TemporalDisaggregation, PatternsOfBlocks)
{
    const double nan = NAN;
    struct {
        std::vector<double> x;
        int k;
        int result;
    } cases[] = {
        {{1, 1, 2, 2, 3, 3}, 2, 0}, {{1, 1, 2, 3}, 2, 2}, {{nan, 1, 2, 2}, 2, ERR_MISSING},
        {{1, nan, 2, 2}, 2, 0},     {{1, 1, 1, 2}, 3, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(td_pattern(c.x.data(), 0, (int) c.x.size() - 1, c.k), c.result);
    }
    EXPECT_EQ(td_pattern(cases[0].x.data(), 3, 2, 2), 0) << "an empty range";
}

struct midas_seen {
    int entries = 0;
    std::vector<std::pair<int, bool>> counts; // per type chosen: count, sensitive
};

GtkWidget *nth_spin(GtkWidget *dlg, int k)
{
    // Goes by position among the dialog's spin buttons; the test below uses 0 for the parameter
    // count and 2 for the last lag.
    return GTK_WIDGET(spins_of(dlg)[k]);
}

TEST(MidasTerm, ParameterCountFollowsTheType)
{
    run_setup({"nulldata 8", "setobs 4 2000:1"});
    for (int others : {0, 1}) {
        midas_seen st;
        dialog_test_queue_action(
            +[](GtkWidget *dlg, gpointer p) {
                auto *s = (midas_seen *) p;
                GtkWidget *combo =
                    find_first(dlg, [](GtkWidget *w) { return GTK_IS_COMBO_BOX(w); });
                s->entries = gtk_tree_model_iter_n_children(
                    gtk_combo_box_get_model(GTK_COMBO_BOX(combo)), nullptr);
                for (int t = 0; t < s->entries; t++) {
                    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), t);
                    GtkWidget *n = nth_spin(dlg, 0);
                    // Read straight after the type is set, since the type decides both the count
                    // and whether it can be edited. Type 0 shows 3 although np came in as 2.
                    s->counts.push_back({gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(n)),
                                         (bool) gtk_widget_get_sensitive(n)});
                }
                // Type 4 is in both the longer and the shorter list and its count can be edited,
                // so the 4 set next can come back in np.
                gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 4);
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(nth_spin(dlg, 0)), 4);
                // the last lag below the first drags the first along
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(nth_spin(dlg, 2)), 0);
                press_button(dlg, (gpointer) "gtk-ok");
            },
            &st);
        int from = 1, to = 3, type = 0, np = 2;
        EXPECT_EQ(midas_term_dialog("x", 3, &from, &to, &type, &np, others, nullptr), 0);
        EXPECT_EQ(st.entries, others ? 5 : 6);
        std::vector<std::pair<int, bool>> want = {{3, false}, {3, true}, {2, false},
                                                  {3, false}, {3, true}, {1, false}};
        // With others set the combo offers five types, so the sixth expected pair, {1, false}, is
        // cut off.
        want.resize((size_t) st.entries);
        EXPECT_EQ(st.counts, want) << "others " << others;
        EXPECT_EQ(type, 4);
        EXPECT_EQ(np, 4);
        EXPECT_EQ(from, 0);
        EXPECT_EQ(to, 0);
    }
    int from = 1, to = 3, type = 0, np = 2;
    dialog_test_queue_action(+[](GtkWidget *d, gpointer) { press_button(d, (gpointer) "gtk-cancel"); },
                             nullptr);
    EXPECT_EQ(midas_term_dialog("x", 3, &from, &to, &type, &np, 0, nullptr), -1);
    dialog_test_clear_queue();
}

} // namespace
