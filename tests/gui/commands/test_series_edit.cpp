// New series from the define-new-variable dialog, the missing-value code
// dialogs and the deletion of series: what is recorded, what the data
// become, and the refusals that leave the data as they were.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "callbacks.h"
#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "gui_utils.h"
#include "library_stats.h"
#include "mainwin_data_util.h"
#include "notyet.h"
#include "ssheet.h"
#include "test_mainwin_fixture.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// With no edit dialog left open by an earlier test.
void edit_setup(const std::vector<const char *> &lines)
{
    while (open_edit_dialog != nullptr) {
        gtk_widget_destroy(open_edit_dialog);
    }
    console_data_setup(lines);
}

const std::vector<const char *> small_data = {
    "nulldata 6", "series x = obs", "series y = 2*obs", "scalar s = 3",
};

void run_action(const char *name, void (*cb)(GtkAction *, gpointer), windata_t *vwin = mdata)
{
    GtkAction *action = gtk_action_new(name, name, nullptr, nullptr);
    cb(action, vwin);
    g_object_unref(action);
}

// Types text into the open edit dialog and presses its OK.
void type_and_ok(const char *text)
{
    ASSERT_NE(open_edit_dialog, nullptr);
    GtkWidget *entry = find_widget(open_edit_dialog, GTK_TYPE_ENTRY);
    ASSERT_NE(entry, nullptr);
    gtk_entry_set_text(GTK_ENTRY(entry), text);
    press_button(open_edit_dialog, (gpointer) "gtk-ok");
    drain_events();
}

std::vector<double> values_of(const char *name)
{
    std::vector<double> out;
    int v = series_index(dataset, name);
    if (v > 0 && v < dataset->v) {
        out.assign(dataset->Z[v], dataset->Z[v] + dataset->n);
    }
    return out;
}

std::vector<std::vector<double>> all_values(void)
{
    std::vector<std::vector<double>> out;
    for (int i = 1; i < dataset->v; i++) {
        out.push_back(values_of(dataset->varname[i]));
    }
    return out;
}

// The windows a case leaves open (the dialog kept for a correction, the
// sheet on a new empty series) closed as the user closes them: each holds
// the dataset, and the next case could not make its data.
void close_what_the_case_opened(void)
{
    for (GtkWidget *w : {open_edit_dialog, open_data_sheet_window()}) {
        if (w != nullptr) {
            gtk_window_close(GTK_WINDOW(w));
            drain_events();
        }
    }
    EXPECT_EQ(dataset_lock_count(), 0);
}

} // namespace

TEST(NewSeries, FromTheDialogOrRefused)
{
    struct {
        const char *typed;
        const char *line;       // recorded; null: refused
        const char *name;       // series to check
        std::vector<double> want;
        const char *message;    // part of the refusal
    } cases[] = {
        {"z = x + y", "z = x + y", "z", {3, 6, 9, 12, 15, 18}, nullptr},
        {"  series w = x * s", "series w = x * s", "w", {3, 6, 9, 12, 15, 18}, nullptr},
        {"x = 10 - x", "x = 10 - x", "x", {9, 8, 7, 6, 5, 4}, nullptr},
        {"e", "series e = NA", "e", {NAN, NAN, NAN, NAN, NAN, NAN}, nullptr},
        {"y", nullptr, "y", {2, 4, 6, 8, 10, 12}, "already exists"},
        {"series s = x", nullptr, "x", {1, 2, 3, 4, 5, 6}, ""},
        {"z = x +", nullptr, "x", {1, 2, 3, 4, 5, 6}, ""},
        {"z = nosuch(x)", nullptr, "x", {1, 2, 3, 4, 5, 6}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        edit_setup(small_data);
        int v0 = dataset->v;
        std::vector<std::vector<double>> before = all_values();
        std::string log0 = logged();
        run_action("GENR", sikvo_callback);
        type_and_ok(c.typed);
        std::vector<double> got = values_of(c.name);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t t = 0; t < got.size(); t++) {
            if (std::isnan(c.want[t])) {
                EXPECT_TRUE(std::isnan(got[t])) << t;
            } else {
                EXPECT_DOUBLE_EQ(got[t], c.want[t]) << t;
            }
        }
        if (c.line != nullptr) {
            EXPECT_EQ(open_edit_dialog, nullptr);
            EXPECT_EQ(last_logged_line(), c.line);
            close_what_the_case_opened();
            continue;
        }
        // refused: the dialog stays for a correction, nothing changes
        EXPECT_NE(open_edit_dialog, nullptr);
        EXPECT_NE(std::string(dialogs_last_message()).find(c.message), std::string::npos)
            << dialogs_last_message();
        EXPECT_EQ(dataset->v, v0);
        EXPECT_EQ(all_values().size(), before.size());
        for (size_t i = 0; i < before.size(); i++) {
            std::vector<double> now = all_values()[i];
            for (size_t t = 0; t < now.size(); t++) {
                EXPECT_TRUE(now[t] == before[i][t] || (std::isnan(now[t]) && std::isnan(before[i][t])));
            }
        }
        EXPECT_EQ(logged(), log0);
        // the dialog left open for a correction holds the dataset: closed
        // as the user closes it, it lets go
        close_what_the_case_opened();
    }
}

TEST(NewSeries, MissingValueCodes)
{
    struct {
        const char *action;
        const char *typed;
        int x_missing, y_missing;
        const char *message;
    } cases[] = {
        {"VSETMISS", "4", 1, 0, "Set 1 observations to \"missing\""},
        {"GSETMISS", "4", 1, 1, "Set 2 values to \"missing\""},
        {"GSETMISS", "99", 0, 0, "Didn't find any matching observations"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.typed);
        edit_setup({"nulldata 6", "series x = obs", "series y = 2*obs", "smpl 1 2"});
        select_rows({1});
        std::string log0 = logged();
        run_action(c.action, sikvo_callback);
        type_and_ok(c.typed);
        auto count = [](const char *n) {
            int k = 0;
            for (double d : values_of(n)) k += std::isnan(d);
            return k;
        };
        // the whole range, not only the sample
        EXPECT_EQ(count("x"), c.x_missing);
        EXPECT_EQ(count("y"), c.y_missing);
        EXPECT_STREQ(dialogs_last_message(), c.message);
        EXPECT_EQ(logged(), log0);
    }
}

TEST(DeleteSeries, SeriesOfAnOpenModelStay)
{
    edit_setup({"nulldata 20", "set seed 5", "series x = normal()", "series y = x + normal()",
               "series a = obs", "series b = -obs"});
    ASSERT_EQ(do_model_from_list(OLS, OPT_NONE, "y 0 x", nullptr), 0) << dialogs_last_message();
    struct {
        std::vector<int> rows;
        int single;            // a single series by number, else the selection
        const char *message;   // last message
        std::vector<const char *> left;
        const char *line;      // recorded, or null
    } cases[] = {
        {{}, 1, "Cannot delete x; variable is in use", {"x", "y", "a", "b"}, nullptr},
        {{}, 4, nullptr, {"x", "y", "a"}, "delete b"},
        {{2, 3}, 0, "Cannot delete all of the specified variables", {"x", "y"}, "delete a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.single);
        populate_varlist();
        select_rows(c.rows);
        std::string log0 = logged();
        int n0 = dialogs_n_messages();
        dialog_test_queue_action(press_button, (gpointer) "gtk-yes");
        real_delete_vars(c.single);
        dialog_test_clear_queue();
        ASSERT_EQ(dataset->v, (int) c.left.size() + 1);
        for (size_t i = 0; i < c.left.size(); i++) {
            EXPECT_STREQ(dataset->varname[i + 1], c.left[i]);
        }
        if (c.message != nullptr) {
            EXPECT_GT(dialogs_n_messages(), n0);
            EXPECT_STREQ(dialogs_last_message(), c.message);
        }
        if (c.line != nullptr) {
            EXPECT_EQ(last_logged_line(), c.line);
        } else {
            EXPECT_EQ(logged(), log0);
        }
    }
}

// "Define new variable" of a model window: the formula may use the model's
// accessors, the line is recorded for the model; a bad formula is refused
// with the dialog kept and the data unchanged.
TEST(NewSeries, FromAModelWindow)
{
    edit_setup({"nulldata 8", "series x = obs", "series y = 1 + 2*x + (obs % 2)"});
    ASSERT_EQ(do_model_from_list(OLS, OPT_NONE, "y 0 x", nullptr), 0) << dialogs_last_message();
    int type = 0;
    auto *pmod = (MODEL *) get_last_model(&type);
    windata_t *mwin = get_viewer_for_data(pmod);
    ASSERT_NE(mwin, nullptr);
    struct {
        const char *typed;
        bool added;
    } cases[] = {
        {"fit = $yhat", true},
        {"bad = $yhat +", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        int v0 = dataset->v;
        std::string log0 = logged();
        run_action("NewVar", model_genr_callback, mwin);
        type_and_ok(c.typed);
        if (c.added) {
            EXPECT_EQ(open_edit_dialog, nullptr);
            ASSERT_EQ(dataset->v, v0 + 1);
            std::vector<double> fit = values_of("fit");
            for (int t = 0; t < dataset->n; t++) {
                EXPECT_NEAR(fit[t], pmod->yhat[t], 1e-12) << t;
            }
            EXPECT_EQ(last_logged_line(), c.typed);
        } else {
            EXPECT_NE(open_edit_dialog, nullptr);
            EXPECT_EQ(dataset->v, v0);
            EXPECT_EQ(logged(), log0);
        }
    }
}
