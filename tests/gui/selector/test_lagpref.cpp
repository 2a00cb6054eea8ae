// Lag preferences: what the store keeps for the lags a user asks for, the
// list terms it writes, how removing a lag row changes it and how it is
// rebuilt from an estimated model's lists.
#include <cstdlib>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "gui_test_util.h"
#include "lagpref.h"
#include "selector_priv.h"
#include "selector_test_util.h"
#include "test_mainwin_fixture.h"

namespace {

// y x1 x2 on dated data (no selection dialog open).
void dated(void)
{
    // The vector order fixes the ids used as bare numbers in the tests below: id 0 is the
    // constant, so y is 1, x1 is 2 and x2 is 3. Reordering the names would break calls such as
    // term(2, LAG_X).
    std::vector<series_spec> s(3);
    const char *names[] = {"y", "x1", "x2"};
    for (int i = 0; i < 3; i++) {
        s[i].name = names[i];
    }
    test_set_dataset(s, 20, TIME_SERIES, 4, 2000.1);
}

// Returns the list term for series v as text and frees the store's string. A null result becomes
// "(null)", which keeps "no term at all" apart from a series written without lags, such as " x1".
std::string term(int v, int context)
{
    char *s = get_lagpref_string(v, context, nullptr);
    std::string out = s != nullptr ? s : "(null)";
    g_free(s);
    return out;
}

// Builds a list with its count in element 0 and the members from element 1 on. The result is heap
// memory: the tests hand it over to set_lag_prefs_from_list without freeing it, but free it
// themselves after set_lag_prefs_from_model and set_lag_prefs_from_VAR.
int *list_of(std::vector<int> members)
{
    int *l = sikvo_list_new((int) members.size());
    for (size_t i = 0; i < members.size(); i++) {
        l[i + 1] = members[i];
    }
    return l;
}

// Null maps to {-999} so that it can't pass for an empty list, which gives an empty vector. The
// empty mask in VarLagsAndLagMasks depends on that difference.
std::vector<int> members(const int *l)
{
    return l == nullptr ? std::vector<int>{-999} : std::vector<int>(l + 1, l + 1 + l[0]);
}

// Preferences and the two dependent-lag switches are global, so they would leak from one test into
// the next. Setup installs the dataset, empties the store and turns both switches off explicitly;
// teardown empties the store again.
class LagPrefs : public ::testing::Test {
protected:
    void SetUp() override
    {
        dated();
        destroy_lag_preferences();
        enable_lags_for_context(LAG_Y_X, 0);
        enable_lags_for_context(LAG_Y_W, 0);
    }
    void TearDown() override { destroy_lag_preferences(); }
};

TEST_F(LagPrefs, SpecificListsAreSortedAndConsecutiveOnesBecomeRanges)
{
    // Lags are written with a minus sign, lag 0 without one. {3, 1} is sorted to 1, 3 and, having
    // a gap, gives two terms; {1, 2, 3} has none and collapses to one range.
    struct {
        std::vector<int> list;
        const char *term;
    } cases[] = {
        {{1, 2, 3}, " x1(-1 to -3)"}, {{3, 1}, " x1(-1) x1(-3)"}, {{0, 2}, " x1(0) x1(-2)"},
        {{2}, " x1(-2)"},             {{0, 1, 2, 3, 4}, " x1(0 to -4)"},
    };
    for (const auto &c : cases) {
        // Without a fresh store, a case could meet the record left by the one before, and
        // "changed" would no longer depend on this case alone.
        destroy_lag_preferences();
        int changed = -1;
        ASSERT_EQ(set_lag_prefs_from_list(2, list_of(c.list), LAG_X, &changed), 0);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(term(2, LAG_X), c.term);
        // the same list again changes nothing
        set_lag_prefs_from_list(2, list_of(c.list), LAG_X, &changed);
        EXPECT_EQ(changed, 0) << c.term;
    }
    EXPECT_EQ(term(3, LAG_X), " x2") << "a series without preference is written alone";
    // The constant, id 0, is written as a number and not by name.
    EXPECT_EQ(term(0, LAG_X), " 0");
}

TEST_F(LagPrefs, DefaultRangesAreNotStoredAndDependentLagsFollowTheirSwitch)
{
    // A regressor's default is 0 to 0 and the dependent variable's is 1 to 1. Asking for the
    // default leaves no record and reports no change, hence the null list for x1.
    int changed = -1;
    set_lag_prefs_from_minmax(2, 0, 0, LAG_X, &changed);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(get_lag_pref_as_list(2, LAG_X), nullptr);
    set_lag_prefs_from_minmax(1, 1, 1, LAG_Y_X, &changed);
    EXPECT_EQ(changed, 0);

    EXPECT_EQ(term(1, LAG_Y_X), "(null)") << "lags of y are off until asked for";
    EXPECT_EQ(get_lag_pref_as_list(1, LAG_Y_X), nullptr);
    // With the switch on and still no record, the default of lag 1 is supplied, both as a term and
    // as a list.
    enable_lags_for_context(LAG_Y_X, 1);
    EXPECT_EQ(term(1, LAG_Y_X), " y(-1)");
    int *l = get_lag_pref_as_list(1, LAG_Y_X);
    EXPECT_EQ(members(l), std::vector<int>({1}));
    free(l);
    set_lag_prefs_from_minmax(1, 1, 3, LAG_Y_X, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(term(1, LAG_Y_X), " y(-1 to -3)");
    EXPECT_EQ(term(1, LAG_Y_W), "(null)") << "the instrument context has its own switch";

    set_lag_prefs_from_minmax(2, 1, 2, LAG_X, &changed);
    // Dropping the record returns 1 and x1 is written alone again; for x2, which has no record,
    // the return is 0.
    EXPECT_EQ(set_null_lagpref(2, LAG_X, &changed), 1);
    EXPECT_EQ(term(2, LAG_X), " x1");
    EXPECT_EQ(set_null_lagpref(3, LAG_X, &changed), 0) << "no record, no change";
}

// Removing one lag row from a preference.
TEST_F(LagPrefs, RemovingALagRowNarrowsThePreference)
{
    struct {
        // The marker is a -1 in last place, however long the list: {1, 3, 5, -1} means the lags 1,
        // 3, 5.
        std::vector<int> pref; // a range {lmin, lmax} or, with a third member -1, a list
        int lag;
        // 0 when the lag was part of the preference and has been taken out, 1 when it was not
        // there. Taking 2 from the range 1 to 3 leaves 1 and 3, so the range turns into separate
        // terms; taking the sole lag of {2, 2} leaves plain x1.
        int ret;
        const char *after;
    } cases[] = {
        {{1, 3}, 2, 0, " x1(-1) x1(-3)"}, {{1, 3}, 1, 0, " x1(-2 to -3)"},
        {{1, 3}, 3, 0, " x1(-1 to -2)"},  {{1, 3}, 5, 1, " x1(-1 to -3)"},
        {{2, 2}, 2, 0, " x1"},            {{1, 4, -1}, 4, 0, " x1(-1)"},
        {{1, 3, 5, -1}, 3, 0, " x1(-1) x1(-5)"}, {{1, 4, -1}, 2, 1, " x1(-1) x1(-4)"},
        {{2, 4, -1}, 4, 0, " x1(-2)"},
    };
    for (const auto &c : cases) {
        destroy_lag_preferences();
        int changed;
        if (c.pref.back() == -1) {
            // The marker is cut off here so that it isn't stored as a lag.
            std::vector<int> l(c.pref.begin(), c.pref.end() - 1);
            set_lag_prefs_from_list(2, list_of(l), LAG_X, &changed);
        } else {
            set_lag_prefs_from_minmax(2, c.pref[0], c.pref[1], LAG_X, &changed);
        }
        EXPECT_EQ(remove_specific_lag(2, c.lag, LAG_X), c.ret) << c.after;
        EXPECT_EQ(term(2, LAG_X), c.after);
    }
}

TEST_F(LagPrefs, RemovingTheLastDependentLagSwitchesTheLagsOff)
{
    enable_lags_for_context(LAG_Y_X, 1);
    // The return of 1 still means "no record found", yet the switch goes off, because the lag on
    // show came from the default.
    EXPECT_EQ(remove_specific_lag(1, 1, LAG_Y_X), 1) << "no record: only the switch goes";
    EXPECT_EQ(lags_enabled_for_context(LAG_Y_X), 0);

    enable_lags_for_context(LAG_Y_X, 1);
    int changed;
    // The range 1 to 2 shrinks to 1 to 1 with the switch still on; removing lag 1 as well then
    // turns the switch off.
    set_lag_prefs_from_minmax(1, 1, 2, LAG_Y_X, &changed);
    EXPECT_EQ(remove_specific_lag(1, 2, LAG_Y_X), 0);
    EXPECT_EQ(term(1, LAG_Y_X), " y(-1)");
    EXPECT_EQ(remove_specific_lag(1, 1, LAG_Y_X), 0);
    EXPECT_EQ(lags_enabled_for_context(LAG_Y_X), 0);
    enable_lags_for_context(LAG_Y_X, 1);
    EXPECT_EQ(term(1, LAG_Y_X), " y(-1)") << "the record is back at its default";
}

TEST_F(LagPrefs, RebuiltFromAModelsListsOfLagSeries)
{
    // The lag series are added to the dataset first because their ids go into the case table
    // below.
    int y1 = laggenr(1, 1, dataset);
    int x11 = laggenr(2, 1, dataset), x12 = laggenr(2, 2, dataset);
    int x21 = laggenr(3, 1, dataset), x22 = laggenr(3, 2, dataset);
    ASSERT_GT(x22, 0);
    struct {
        std::vector<int> xlist;
        std::vector<int> rewritten;
        const char *x1, *x2, *y;
    } cases[] = {
        // x1 with its lags, y(-1): the series x1 stays once, y is left out
        {{0, 2, x11, x12, y1}, {0, 2}, " x1(0 to -2)", " x2", " y(-1)"},
        // only lags of x1: x1 takes the place of its first lag
        {{0, x11, x12, 3}, {0, 2, 3}, " x1(-1 to -2)", " x2", "(null)"},
        // a gap in the lags stays a list
        {{0, x21, x22, 2}, {0, 3, 2}, " x1", " x2(-1 to -2)", "(null)"},
        {{0, 2, 3}, {0, 2, 3}, " x1", " x2", "(null)"},
    };
    // The store is not emptied between cases, so each call also has to replace what the previous
    // one left: the second case expects no lags of y although the first had y(-1).
    for (const auto &c : cases) {
        int *x = list_of(c.xlist);
        ASSERT_EQ(set_lag_prefs_from_model(1, x, nullptr), 0);
        // The list is rewritten in place: lag series are folded into their parent, which appears
        // once. In the first case x1 itself counts as lag 0, giving the range 0 to -2.
        EXPECT_EQ(members(x), c.rewritten) << c.x1;
        EXPECT_EQ(term(2, LAG_X), c.x1);
        EXPECT_EQ(term(3, LAG_X), c.x2);
        EXPECT_EQ(term(1, LAG_Y_X), c.y);
        free(x);
    }
    int *x = list_of({0, 2}), *z = list_of({0, x21, x22 + 0});
    ASSERT_EQ(set_lag_prefs_from_model(1, x, z), 0);
    EXPECT_EQ(term(3, LAG_W), " x2(-1 to -2)") << "instruments keep their own context";
    EXPECT_EQ(term(3, LAG_X), " x2");
    free(x);
    free(z);
}

TEST_F(LagPrefs, VarLagsAndLagMasks)
{
    int *gaps = list_of({1, 4});
    ASSERT_EQ(set_lag_prefs_from_VAR(gaps, nullptr), 0);
    // Freed before the store is read back, so the next check relies on the store holding a copy of
    // its own.
    free(gaps);
    EXPECT_EQ(members(get_VAR_lags_list()), std::vector<int>({1, 4}));
    ASSERT_EQ(set_lag_prefs_from_VAR(nullptr, nullptr), 0);
    EXPECT_EQ(get_VAR_lags_list(), nullptr);
    int lmin, lmax;
    const int *l;
    get_lag_preference(-1, &lmin, &lmax, &l, LAG_ENDOG, nullptr);
    // With no VAR lags stored, the answer is the empty range 1 to 0.
    EXPECT_EQ(lmin, 1);
    EXPECT_EQ(lmax, 0);

    // The character at position i, counted from 0, stands for lag i + 1, so "1001" gives 1 and 4.
    // Just the first n characters are read: "1111" with n = 2 gives 1 and 2.
    struct {
        const char *mask;
        int n;
        std::vector<int> lags;
    } masks[] = {{"1001", 4, {1, 4}}, {"0110", 4, {2, 3}}, {"1111", 2, {1, 2}}, {"", 0, {}}};
    for (const auto &m : masks) {
        int *ml = lag_list_from_mask(m.mask, m.n);
        EXPECT_EQ(members(ml), m.lags) << m.mask;
        free(ml);
    }
}

// The lag-order dialog opened from an OLS dialog on y x1 x2.
class LagDialog : public LagPrefs {
protected:
    selector *sr = nullptr;
    void SetUp() override
    {
        // The order matters: the base setup installs the dataset before the selection dialog is
        // built, since that dialog lists the dataset's series.
        test_main_window();
        LagPrefs::SetUp();
        clear_selector();
        dialog_test_clear_queue();
        sr = selection_dialog(OLS, "sikvo: specify model", nullptr, [](selector *) { return 0; });
        ASSERT_NE(sr, nullptr);
    }
    void TearDown() override
    {
        // Tests open_selector and not sr, because sr keeps its old value once its dialog is gone.
        if (open_selector != nullptr) {
            gtk_widget_destroy(open_selector->dialog);
        }
        drain_events();
        clear_selector();
        LagPrefs::TearDown();
    }
    void choose(const char *y, std::vector<std::string> xs)
    {
        select_named(sr->left_list, {y});
        set_dependent_var_callback(nullptr, sr);
        select_named(sr->left_list, xs);
        add_to_rvars1_callback(nullptr, sr);
    }
};

GtkWidget *grid_of(GtkWidget *dlg)
{
    return find_first(dlg, [](GtkWidget *w) { return GTK_IS_GRID(w); });
}

// Layout of the table: column 0 holds the label or check button, 1 the first lag, 3 the last lag,
// 5 the switch to specific lags and 6 their entry. With two regressors, row 0 is the heading, 1
// the default, 2 and 3 are x1 and x2, 4 is the switch for lags of y and 5 is y. An empty cell
// gives null.
GtkWidget *cell(GtkWidget *dlg, int col, int row)
{
    return gtk_grid_get_child_at(GTK_GRID(grid_of(dlg)), col, row);
}

// The table's first column, row by row: labels and check labels.
std::vector<std::string> first_column(GtkWidget *dlg)
{
    std::vector<std::string> out;
    for (int row = 0;; row++) {
        GtkWidget *w = cell(dlg, 0, row);
        // The table ends at the first row with neither of its first two cells; a row lacking just
        // the label is kept as an empty string.
        if (w == nullptr && cell(dlg, 1, row) == nullptr) {
            break;
        }
        const char *t = w == nullptr ? "" : GTK_IS_LABEL(w) ? gtk_label_get_text(GTK_LABEL(w))
                                          : GTK_IS_BUTTON(w) ? gtk_button_get_label(GTK_BUTTON(w))
                                                             : "-";
        out.push_back(t);
    }
    return out;
}

int spin(GtkWidget *dlg, int col, int row)
{
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(cell(dlg, col, row)));
}

struct lag_steps {
    std::vector<std::string> column;
    int upper = 0;
    std::vector<int> firsts, lasts; // rows 2 and 3 after the default row's first lag is 3
    std::string x2_entry;
    // Set by the test beforehand to choose OK or Cancel; the other fields are filled in by
    // run_lag_steps.
    bool ok = true;
};

void run_lag_steps(GtkWidget *dlg, gpointer p)
{
    auto *st = (lag_steps *) p;
    st->column = first_column(dlg);
    double lo, hi;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(cell(dlg, 1, 1)), &lo, &hi);
    st->upper = (int) hi;
    // Raising the default row's first lag from 0 to 3 should push its last lag up too, and both
    // should spread to the rows of x1 and x2, which are read next.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(cell(dlg, 1, 1)), 3);
    for (int row : {2, 3}) {
        st->firsts.push_back(spin(dlg, 1, row));
        st->lasts.push_back(spin(dlg, 3, row));
    }
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(cell(dlg, 5, 1)), TRUE);
    gtk_entry_set_text(GTK_ENTRY(cell(dlg, 6, 1)), "1,4");
    // Row 3 is x2, whose entry was not typed into: its text shows that the default row's "1,4" was
    // passed on. It is read before the button press closes the dialog.
    st->x2_entry = gtk_entry_get_text(GTK_ENTRY(cell(dlg, 6, 3)));
    // lags of y: on, with 1 to 2
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(cell(dlg, 0, 4)), TRUE);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(cell(dlg, 3, 5)), 2);
    // The edits are the same either way, so the Cancel test shows that real changes are thrown
    // away.
    press_button(dlg, (gpointer) (st->ok ? "gtk-ok" : "gtk-cancel"));
}

TEST_F(LagDialog, DefaultRowSetsEveryRegressorAndOkRedrawsTheLists)
{
    choose("y", {"x1", "x2"});
    lag_steps st;
    // Queued before the driver is called, because the driver returns after the dialog has been
    // dealt with; the results in st can be checked straight afterwards.
    dialog_test_queue_action(run_lag_steps, &st);
    lags_dialog_driver(sr->lags_button, sr);
    EXPECT_EQ(st.column, std::vector<std::string>({"Variable", "default", "x1", "x2",
                                                   "Lags of dependent variable", "y"}));
    // Integer division: 38 / 5 gives 7.
    EXPECT_EQ(st.upper, 2 * 19 / 5) << "twice the sample over the five rows";
    EXPECT_EQ(st.firsts, std::vector<int>({3, 3}));
    EXPECT_EQ(st.lasts, std::vector<int>({3, 3})) << "the last lag follows the first";
    EXPECT_EQ(st.x2_entry, "1,4");
    // The constant comes first, then the lags of y, then the regressors in the order chosen, one
    // row per lag.
    EXPECT_EQ(rows_of(sr->right_list1),
              std::vector<std::string>({"const", "y(-1)", "y(-2)", "x1(-1)", "x1(-4)", "x2(-1)",
                                        "x2(-4)"}));
    EXPECT_EQ(term(2, LAG_X), " x1(-1) x1(-4)");
    EXPECT_EQ(term(1, LAG_Y_X), " y(-1 to -2)");
    EXPECT_TRUE(gtk_widget_get_sensitive(sr->dialog));
}

TEST_F(LagDialog, CancelLeavesTheStoreAndTheSwitchesAsTheyWere)
{
    choose("y", {"x1", "x2"});
    lag_steps st;
    st.ok = false;
    dialog_test_queue_action(run_lag_steps, &st);
    lags_dialog_driver(sr->lags_button, sr);
    EXPECT_EQ(lags_enabled_for_context(LAG_Y_X), 0);
    EXPECT_EQ(term(2, LAG_X), " x1");
    EXPECT_EQ(rows_of(sr->right_list1), std::vector<std::string>({"const", "x1", "x2"}));
}

TEST_F(LagDialog, ASingleRegressorHasNoDefaultRowAndAnEmptyModelIsRefused)
{
    // Nothing has been chosen yet, so the driver gives a message and needs no queued action.
    lags_dialog_driver(sr->lags_button, sr);
    EXPECT_STREQ(dialogs_last_message(), "Please add some variables to the model first");
    choose("y", {"x1"});
    lag_steps st;
    dialog_test_queue_action(
        +[](GtkWidget *dlg, gpointer p) {
            ((lag_steps *) p)->column = first_column(dlg);
            press_button(dlg, (gpointer) "gtk-cancel");
        },
        &st);
    lags_dialog_driver(sr->lags_button, sr);
    EXPECT_EQ(st.column, std::vector<std::string>(
                             {"Variable", "x1", "Lags of dependent variable", "y"}));
}


TEST_F(LagDialog, NewVariableFromTheDialogJoinsItsSeriesList)
{
    int v0 = dataset->v;
    // This dialog, unlike the lag dialog, is still open when the call returns, so the test works
    // on it directly through open_edit_dialog.
    new_var_callback(nullptr, sr);
    ASSERT_NE(open_edit_dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(open_edit_dialog)), "sikvo: add var");
    GtkWidget *entry = find_first(open_edit_dialog, [](GtkWidget *w) { return GTK_IS_ENTRY(w); });
    gtk_entry_set_text(GTK_ENTRY(entry), "z = x1 * 2");
    press_button(open_edit_dialog, (gpointer) "gtk-ok");
    ASSERT_EQ(dataset->v, v0 + 1) << dialogs_last_message();
    EXPECT_EQ(rows_of(sr->left_list).back(), "z");
    // The old series count v0 is the id of the new series, as ids start at 0; 2 is x1.
    EXPECT_DOUBLE_EQ(dataset->Z[v0][3], 2 * dataset->Z[2][3]);
    if (open_edit_dialog != nullptr) {
        gtk_widget_destroy(open_edit_dialog);
    }
}

} // namespace

namespace {

// A VAR whose only exogenous term besides the constant is time: nothing
// can be lagged in the exogenous list and a VAR has no dependent
// variable, so the lag dialog offers no rows (none for "const").
TEST_F(LagPrefs, AVarWithOnlyTimeAsExogenousOffersNoLagRows)
{
    // Replaces the fixture's dataset: id 3 is now "time" in place of x2.
    std::vector<series_spec> s(3);
    const char *names[] = {"y", "x1", "time"};
    for (int i = 0; i < 3; i++) s[i].name = names[i];
    test_set_dataset(s, 20, TIME_SERIES, 4, 2000.1);
    clear_selector();
    dialog_test_clear_queue();
    selector *sr = selection_dialog(VAR, "sikvo: VAR", nullptr, [](selector *) { return 0; });
    ASSERT_NE(sr, nullptr);
    select_named(sr->left_list, {"y", "x1"});
    add_to_rvars1_callback(nullptr, sr);
    select_named(sr->left_list, {"time"});
    add_to_rvars2_callback(nullptr, sr);
    // The last row is checked because the constant is already in this list ahead of it.
    ASSERT_EQ(rows_of(sr->right_list2).back(), "time");
    bool shown = false;
    // Records whether a lag dialog appears and, if so, cancels it so that the test can go on.
    dialog_test_queue_action(+[](GtkWidget *dlg, gpointer p) {
        *(bool *) p = true;
        press_button(dlg, (gpointer) "gtk-cancel");
    }, &shown);
    lags_dialog_driver(sr->lags_button, sr);
    EXPECT_FALSE(shown) << "a lag dialog with a row for const";
    EXPECT_STREQ(dialogs_last_message(), "Please add some variables to the model first");
    // The action was not used up if no dialog appeared, and it points at the local variable shown,
    // so it must not stay queued. This fixture's teardown leaves selection dialogs alone, so the
    // selection is closed here as well.
    dialog_test_clear_queue();
    gtk_widget_destroy(sr->dialog);
    drain_events();
    clear_selector();
}

} // namespace
