// The selection dialog: for each estimator and graph, what the user does in
// the dialog and the list text that OK hands to the callback; the rules of
// the moves between lists; OK's validation messages; the accessors.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "test_mainwin_fixture.h"
#include "gui_test_util.h"
#include "callbacks.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "selector_priv.h"
#include "selector_test_util.h"

namespace {

// What the callback saw.
struct seen_t {
    int calls = 0;
    std::string list;
    bool null_list = false;
    sikvo_opt opts = 0;
    int code = 0;
    // What capture returns to the dialog: 0 accepts the model and lets the dialog close, while a
    // non-zero value keeps it open for another OK.
    int result = 0;
} seen;

// Runs inside OK, while the dialog still exists. It copies the list text into seen, so the tests
// can compare it after the dialog has closed and sr can no longer be used.
int capture(selector *sr)
{
    seen.calls++;
    const char *s = selector_list(sr);
    seen.null_list = s == nullptr;
    // A std::string must not be built from a null pointer, so a null list is stored as empty text.
    seen.list = s != nullptr ? s : "";
    seen.opts = selector_get_opts(sr);
    seen.code = selector_code(sr);
    return seen.result;
}

// Series after the constant: y x1 x2 x3, then d and d2 holding 0/1 values.
void standard_data(int structure = CROSS_SECTION, int pd = 1)
{
    // The constant takes id 0, so names[i] becomes series i + 1: y is 1, x1 is 2, x2 is 3, x3 is
    // 4, d is 5 and d2 is 6. Tests that use bare ids depend on this order.
    std::vector<series_spec> s(6);
    const char *names[] = {"y", "x1", "x2", "x3", "d", "d2"};
    for (int i = 0; i < 6; i++) {
        s[i].name = names[i];
    }
    test_set_dataset(s, 8, structure, pd);
    for (int t = 0; t < 8; t++) {
        // d runs 0 1 0 1 and d2 runs 0 0 1 1, each repeated once over the 8 observations. Each of
        // the four pairs of values therefore occurs twice, and neither dummy is constant or a copy
        // of the other.
        dataset->Z[5][t] = t % 2;
        dataset->Z[6][t] = (t / 2) % 2;
    }
}

// Gives each test the standard data, no remembered choices and an empty record in seen. A test
// that needs other series calls test_set_dataset again before it opens a dialog.
class SelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_main_window();
        standard_data();
        clear_selector();
        seen = seen_t();
        dialog_test_clear_queue();
    }
    void TearDown() override
    {
        // A test may end with its dialog open, on purpose or after a failed assertion. Without
        // this, the next test's selection_dialog would hand back the old dialog instead of opening
        // one.
        if (open_selector != nullptr) {
            gtk_widget_destroy(open_selector->dialog);
        }
        drain_events();
        clear_selector();
    }
};

// The constant is answered without a lookup, as id 0, the number that also stands for it in the
// list texts.
int id_of(const char *name)
{
    return strcmp(name, "const") == 0 ? 0 : series_index(dataset, name);
}

void set_entry(GtkWidget *w, const char *text)
{
    // A fatal assertion returns from this helper alone. The calling test runs on, but is marked as
    // failed.
    ASSERT_NE(w, nullptr);
    gtk_entry_set_text(GTK_ENTRY(w), text);
}

// One user action: "y=NAME" dependent variable (or X axis) by the chooser,
// "+NAME"/"-NAME" add to or remove from the first list, "i+NAME"/"i-NAME"
// the same for the second list, "e=NAME" the extra slot, "t=NAME" the third
// slot, "sK=N" spin of extra slot K, "k=TEXT" the entry of extra slot 0,
// "axis" turns the axis combo of the multiple scatterplot.
void act(selector *sr, const std::string &a)
{
    // The argument is what follows the first separator: "i-const" gives "const" and "s0=2" gives
    // "2". "axis" has no separator, so npos + 1 wraps to 0 and arg is the whole word, which that
    // branch doesn't use.
    std::string arg = a.substr(a.find_first_of("=+-") + 1);
    if (a.rfind("y=", 0) == 0) {
        // Each move works as it does for the user: rows are selected first, then the button's
        // callback acts on the selection. The callbacks take the selector as user data and get a
        // null widget here.
        select_named(sr->left_list, {arg});
        set_dependent_var_callback(nullptr, sr);
    } else if (a[0] == '+') {
        select_named(sr->left_list, {arg});
        add_to_rvars1_callback(nullptr, sr);
    } else if (a[0] == '-') {
        select_named(sr->right_list1, {arg});
        remove_from_rvars1_callback(nullptr, sr);
    } else if (a.rfind("i+", 0) == 0) {
        select_named(sr->left_list, {arg});
        add_to_rvars2_callback(nullptr, sr);
    } else if (a.rfind("i-", 0) == 0) {
        select_named(sr->right_list2, {arg});
        remove_from_rvars2_callback(nullptr, sr);
    } else if (a.rfind("e=", 0) == 0) {
        select_named(sr->left_list, {arg});
        set_extra_var_callback(nullptr, sr);
    } else if (a.rfind("t=", 0) == 0) {
        select_named(sr->left_list, {arg});
        set_third_var_callback(nullptr, sr);
    } else if (a[0] == 's') {
        // The slot is a single digit, so "s1=2" sets extra[1] to 2.
        int k = a[1] - '0';
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(sr->extra[k]), atof(arg.c_str()));
    } else if (a.rfind("k=", 0) == 0) {
        set_entry(sr->extra[0], arg.c_str());
    } else if (a == "axis") {
        // Entry 1 swaps the two sides of the list: with y and x1 x2 chosen, "y ; x1 x2" becomes
        // "x1 x2 ; y". The combo is reached through a global, not through sr.
        gtk_combo_box_set_active(GTK_COMBO_BOX(multiplot_menu), 1);
    } else {
        FAIL() << "unknown action " << a;
    }
}

// If a dialog is already open, this returns that one, whatever ci asks for. Callers must therefore
// close the previous dialog before they open the next.
selector *open_for(int ci)
{
    return selection_dialog(ci, "sikvo: test", nullptr, capture);
}

// One row of a table test: the command to open, the actions in the order act performs them, and
// either the exact list text or the refusal expected from OK.
struct list_case {
    int ci;
    std::vector<std::string> actions;
    const char *expected; // list text, or null: the dialog refuses
    const char *message;  // the refusal's message
};

// Opens the dialog, plays the actions, presses OK and checks one of two outcomes. On success the
// callback ran once and the dialog is gone; on refusal the callback didn't run, one message
// appeared and the dialog is still open. Both paths leave no dialog and no remembered choices, so
// the rows of a table are independent of each other.
void run_case(const list_case &c)
{
    // Besides the call count this resets result to 0, so the callback accepts the model.
    seen = seen_t();
    selector *sr = open_for(c.ci);
    ASSERT_NE(sr, nullptr);
    for (const std::string &a : c.actions) {
        act(sr, a);
    }
    // Counted after the actions, so that the check for exactly one new message covers OK alone.
    int nmsg = dialogs_n_messages();
    selector_doit(nullptr, sr);
    if (c.expected != nullptr) {
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.list, c.expected);
        EXPECT_EQ(open_selector, nullptr) << "the dialog closes after OK";
    } else {
        EXPECT_EQ(seen.calls, 0);
        EXPECT_EQ(dialogs_n_messages(), nmsg + 1);
        EXPECT_STREQ(dialogs_last_message(), c.message);
        // Fatal on purpose: if the dialog had closed, sr would no longer be usable in the next
        // statement.
        ASSERT_EQ(open_selector, sr) << "the dialog stays open";
        gtk_widget_destroy(sr->dialog);
    }
    drain_events();
    // An accepted model is remembered and would preset the next dialog. After the first OLS row,
    // for example, x1 and x2 would already be among the regressors of the second.
    clear_selector();
}

} // namespace

TEST_F(SelectorTest, EstimatorListTexts)
{
    // The text is compared character by character, including the double space in the INTREG row.
    // The regressor list opens with const, so a 0 appears unless "-const" removes it. ARIMA
    // differs: the orders come first, and 0 is written last, after the regressors, and is absent
    // when there are none. Thus "y=y", "+x1" gives "1 0 1 ; y x1 0", where the 0 before the
    // semicolon is an order and the last one is the constant.
    const list_case cases[] = {
        {OLS, {"y=y", "+x1", "+x2"}, "y 0 x1 x2", nullptr},
        {OLS, {"y=y", "-const", "+x2"}, "y x2", nullptr},
        {HSK, {"y=y", "+x1"}, "y 0 x1", nullptr},
        {LOGIT, {"y=d", "+x1"}, "d 0 x1", nullptr},
        {PROBIT, {"y=d", "+x1"}, "d 0 x1", nullptr},
        {PANEL_WLS, {"y=y", "+x1"}, "y 0 x1", nullptr},
        {WLS, {"y=y", "e=x3", "+x1"}, "x3 y 0 x1", nullptr},
        {TSLS, {"y=y", "+x1", "i+x2"}, "y 0 x1 ; 0 x2", nullptr},
        {IV_GMM, {"y=y", "+x1", "i-const", "i+x2", "i+x3"}, "y 0 x1 ; x2 x3", nullptr},
        {HECKIT, {"y=y", "e=d", "+x1", "i+x2"}, "y 0 x1 ; d 0 x2", nullptr},
        {BIPROBIT, {"y=d", "e=d2", "+x1", "i+x2"}, "d d2 0 x1 ; 0 x2", nullptr},
        {ARIMA, {"y=y", "+x1"}, "1 0 1 ; y x1 0", nullptr},
        {ARIMA, {"y=y"}, "1 0 1 ; y", nullptr},
        {ARIMA, {"y=y", "s0=2", "s1=1", "s2=0"}, "2 1 0 ; y", nullptr},
        {GARCH, {"y=y", "s0=1", "s1=2"}, "1 2 ; y", nullptr},
        {ARCH, {"y=y", "+x1"}, "1 y 0 x1", nullptr},
        {AR, {"y=y", "k=1 4", "+x1"}, "1 4 ; y 0 x1", nullptr},
        {INTREG, {"y=x1", "e=x2", "+x3"}, "x1 x2  0 x3", nullptr},
        {DURATION, {"y=y", "+x1", "e=x2"}, "y 0 x1 ; x2", nullptr},
        {DURATION, {"y=y", "+x1"}, "y 0 x1", nullptr},
        {COUNTMOD, {"y=y", "+x1", "e=x3"}, "y 0 x1 ; x3", nullptr},
        {QUANTREG, {"y=y", "+x1", "k=0.25 0.50 0.75"}, "{0.25,0.50,0.75} y 0 x1", nullptr},
        {LOESS, {"y=y", "e=x1"}, "y x1 d=1 q=0.5", nullptr},
        {NADARWAT, {"y=y", "e=x1"}, "y x1", nullptr},
        {ANOVA, {"y=y", "e=x1", "t=x2"}, "y x1 x2", nullptr},
        {ANOVA, {"y=y", "e=x1"}, "y x1", nullptr},
        {VAR, {"+y", "+x1", "i+x2"}, "1 y x1 ; x2", nullptr},
        {VLAGSEL, {"+y", "+x1"}, "2 y x1", nullptr},
        {COINT, {"+y", "+x1"}, "1 y x1", nullptr},
        {VECM, {"+y", "+x1", "s1=1"}, "1 1 y x1", nullptr},
    };
    for (const list_case &c : cases) {
        // The command word may be null, and a std::string can't be built from null, so empty text
        // replaces it. The number still identifies the case.
        SCOPED_TRACE(std::string(sikvo_command_word(c.ci) ? sikvo_command_word(c.ci) : "") +
                     " " + std::to_string(c.ci));
        run_case(c);
    }
}

TEST_F(SelectorTest, GraphListTexts)
{
    // The order of the text is not the order of the choices. In a scatterplot the "y=" slot holds
    // the X axis and is written last, so "y=x1", "+y", "+x2" gives " y x2 x1", with a leading
    // space. The three-slot graphs write the extra slot, then the "y=" slot, then the third:
    // "y=x1", "e=x2", "t=d" gives "x2 x1 d".
    const list_case cases[] = {
        {ScatterPlot, {"y=x1", "+y", "+x2"}, " y x2 x1", nullptr},
        {ImpulsePlot, {"y=x1", "+y"}, " y x1", nullptr},
        {SCATTERS, {"y=y", "+x1", "+x2"}, "y ; x1 x2", nullptr},
        {SCATTERS, {"y=y", "+x1", "+x2", "axis"}, "x1 x2 ; y", nullptr},
        {FactorPlot, {"y=x1", "e=x2", "t=d"}, "x2 x1 d", nullptr},
        {FrischPlot, {"y=x1", "e=x2", "t=x3"}, "x2 x1 x3", nullptr},
        {ThreeDPlot, {"y=x1", "e=x2", "t=x3"}, "x2 x1 x3", nullptr},
        {GR_FBOX, {"y=x1", "t=d"}, "x1 d", nullptr},
        {Fsummary, {"y=x1", "t=d"}, "x1 d", nullptr},
    };
    for (const list_case &c : cases) {
        SCOPED_TRACE(c.ci);
        run_case(c);
    }
}

TEST_F(SelectorTest, OkRefusesIncompleteModels)
{
    // Each row leaves out or spoils a required choice, and run_case demands exactly one message
    // for it. Lists that open with const need "-const" or "i-const" to become empty, as in the
    // TSLS row without instruments.
    const list_case cases[] = {
        {OLS, {"+x1"}, nullptr, "You must select a dependent variable"},
        {OLS, {"y=y", "-const"}, nullptr, "You must specify an independent variable"},
        {TSLS, {"y=y", "+x1", "i-const"}, nullptr,
         "You must specify a set of instrumental variables"},
        {TSLS, {"y=y", "+x1", "i+y"}, nullptr,
         "You can't use the dependent variable as an instrument"},
        {HECKIT, {"y=y", "e=d", "+x1", "i-const"}, nullptr,
         "You must specify regressors for the selection equation"},
        {HECKIT, {"y=y", "+x1"}, nullptr, "You must specify a selection variable"},
        {WLS, {"y=y", "+x1"}, nullptr, "You must select a weight variable"},
        {INTREG, {"+x3"}, nullptr, "You must select a lower bound variable"},
        {AR, {"y=y", "+x1"}, nullptr, "You must specify a list of lags"},
        {QUANTREG, {"y=y", "k=a b"}, nullptr, "Invalid quantile specification"},
        {LOESS, {"y=y"}, nullptr, "You must specify an independent variable"},
        {ANOVA, {"y=y"}, nullptr, "You must specify a treatment variable"},
        {VAR, {}, nullptr, "You must select a dependent variable"},
        {COINT, {"+y"}, nullptr, "You must select two or more endogenous variables"},
        {VECM, {"+y"}, nullptr, "You must select two or more endogenous variables"},
        {ScatterPlot, {"+y"}, nullptr, "You must select an X-axis variable"},
        {SCATTERS, {"+x1"}, nullptr, "You must select a Y-axis variable"},
        {ThreeDPlot, {"y=x1", "e=x2"}, nullptr, "You must select a Z-axis variable"},
        {FactorPlot, {"y=x1"}, nullptr, "You must select a Y-axis variable"},
        {GR_FBOX, {"y=x1"}, nullptr, "You must select a factor variable"},
        {FrischPlot, {"y=x1", "e=x2"}, nullptr, "You must select a control variable"},
    };
    for (const list_case &c : cases) {
        SCOPED_TRACE(c.message);
        run_case(c);
    }
    // The core's message for a missing argument.
    selector *sr = open_for(SCATTERS);
    // A Y axis without any X series. This refusal is checked through the error code kept in the
    // selector, so it doesn't fit the table, which compares message texts.
    act(sr, "y=y");
    selector_doit(nullptr, sr);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(selector_error(sr), ERR_ARG_COUNT);
}

TEST_F(SelectorTest, CallbackRefusalKeepsDialogAndOkRebuildsTheList)
{
    // Makes capture refuse the model, so OK has to leave the dialog open and usable.
    seen.result = 1;
    selector *sr = open_for(OLS);
    act(sr, "y=y");
    act(sr, "+x1");
    selector_doit(nullptr, sr);
    ASSERT_EQ(open_selector, sr);
    EXPECT_EQ(seen.list, "y 0 x1");
    act(sr, "+x2");
    selector_doit(nullptr, sr);
    EXPECT_EQ(seen.list, "y 0 x1 x2") << "each OK starts a new list text";
    EXPECT_EQ(seen.calls, 2);
    // The third OK changes nothing in the dialog; the callback's acceptance alone lets it close.
    seen.result = 0;
    selector_doit(nullptr, sr);
    EXPECT_EQ(open_selector, nullptr);
}

namespace {
// A callback that destroys the dialog itself and then reports success. When it returns,
// selector_doit must not touch or destroy that window again.
int close_own_dialog(selector *sr)
{
    seen.calls++;
    gtk_widget_destroy(selector_get_window(sr));
    return 0;
}
} // namespace

TEST_F(SelectorTest, CallbackThatClosesItsDialogIsNotFollowedByASecondClose)
{
    selector *sr = selection_dialog(OLS, "sikvo: test", nullptr, close_own_dialog);
    act(sr, "y=y");
    act(sr, "+x1");
    selector_doit(nullptr, sr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(open_selector, nullptr);
    // The next dialog opens normally.
    sr = open_for(OLS);
    EXPECT_EQ(open_selector, sr);
}

TEST_F(SelectorTest, TobitBoundsBecomeOptionValues)
{
    // lo and hi are the entry texts, lval and hval the expected option values, and mem_lo and
    // mem_hi the remembered bounds, with NAN for no limit. A lower bound of 0 with no upper bound
    // is the default and sets no option. Once an upper bound is given, a lower bound of 0 must be
    // stated: "0", "100" sets both options, while "NA", "100" sets OPT_M alone. Where an option
    // isn't set, its lval or hval is a filler 0 and isn't compared.
    struct {
        const char *lo, *hi;
        sikvo_opt opts;
        double lval, hval, mem_lo, mem_hi;
    } cases[] = {
        {"", "", 0, 0, 0, 0, NAN},
        {"NA", "", OPT_L, NAN, 0, NAN, NAN},  // no limits at all, not the default 0
        {"5", "NA", OPT_L, 5, 0, 5, NAN},
        {"0", "", 0, 0, 0, 0, NAN},
        {"NA", "100", OPT_M, 0, 100, NAN, 100},
        {"0", "100", OPT_L | OPT_M, 0, 100, 0, 100},
        {"-2", "7.5", OPT_L | OPT_M, -2, 7.5, -2, 7.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lo) + "/" + c.hi);
        // The remembered choices are not cleared here. From the second row on, x1 is already in
        // the list and adding it again has no effect. Both entries are overwritten for the same
        // reason, and the last row's bounds remain for the check after the loop.
        seen = seen_t();
        selector *sr = open_for(TOBIT);
        act(sr, "y=y");
        act(sr, "+x1");
        set_entry(sr->extra[0], c.lo);
        set_entry(sr->extra[1], c.hi);
        selector_doit(nullptr, sr);
        ASSERT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.list, "y 0 x1");
        EXPECT_EQ(seen.opts, c.opts);
        int err = 0;
        // "No lower limit" is passed as the text "NA", so it has to be read as a string and not as
        // a number.
        if ((c.opts & OPT_L) && std::isnan(c.lval)) {
            EXPECT_STREQ(get_optval_string(TOBIT, OPT_L), "NA");
        } else if (c.opts & OPT_L) {
            EXPECT_DOUBLE_EQ(get_optval_double(TOBIT, OPT_L, &err), c.lval);
        }
        if (c.opts & OPT_M) {
            EXPECT_DOUBLE_EQ(get_optval_double(TOBIT, OPT_M, &err), c.hval);
        }
        // NaN compares unequal even to itself, so the test first checks that both sides agree on
        // having a limit and compares values only where there is one.
        EXPECT_EQ(std::isnan(sel_mem.tobit_lo), std::isnan(c.mem_lo));
        EXPECT_EQ(std::isnan(sel_mem.tobit_hi), std::isnan(c.mem_hi));
        if (!std::isnan(c.mem_lo)) {
            EXPECT_DOUBLE_EQ(sel_mem.tobit_lo, c.mem_lo);
        }
        if (!std::isnan(c.mem_hi)) {
            EXPECT_DOUBLE_EQ(sel_mem.tobit_hi, c.mem_hi);
        }
    }
    // The next dialog shows the remembered bounds; a bad number is refused.
    selector *sr = open_for(TOBIT);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(sr->extra[0])), "-2");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(sr->extra[1])), "7.5");
    act(sr, "y=y");
    set_entry(sr->extra[0], "abc");
    // Reset just before OK, so that a call count of 0 refers to this refusal and not to the last
    // row of the loop.
    seen = seen_t();
    selector_doit(nullptr, sr);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(open_selector, sr);
}

TEST_F(SelectorTest, RegressorListMoves)
{
    selector *sr = open_for(OLS);
    GtkWidget *r1 = sr->right_list1;
    EXPECT_EQ(rows_of(r1), (std::vector<std::string>{"const"}));
    act(sr, "y=y");
    act(sr, "+y");
    EXPECT_EQ(rows_of(r1), (std::vector<std::string>{"const"}))
        << "the dependent variable is no regressor";
    act(sr, "+x1");
    act(sr, "+x1");
    // x1 is already a regressor, so only x2 and x3 may be added. They arrive in the order of the
    // left list, not in the order of the names given here.
    select_named(sr->left_list, {"x2", "x1", "x3"});
    add_to_rvars1_callback(nullptr, sr);
    EXPECT_EQ(rows_of(r1), (std::vector<std::string>{"const", "x1", "x2", "x3"}))
        << "series already chosen are not added twice";
    // Replaces y by x2, which was a regressor until now. A series can't be on both sides, so the
    // list loses x2 and keeps the rest in order.
    act(sr, "y=x2");
    EXPECT_EQ(rows_of(r1), (std::vector<std::string>{"const", "x1", "x3"}))
        << "a new dependent variable leaves the regressors";
    act(sr, "-const");
    act(sr, "-x1");
    EXPECT_EQ(rows_of(r1), (std::vector<std::string>{"x3"}));
    clear_vars(nullptr, sr);
    EXPECT_EQ(rows_of(r1), (std::vector<std::string>{"const"})) << "Clear puts const back";
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(sr->depvar_entry)), "");
}

TEST_F(SelectorTest, VectorListsNeverShareASeries)
{
    selector *sr = open_for(VAR);
    act(sr, "+y");
    act(sr, "+x1");
    // Adding x1 to the second list takes it out of the first, and the later "+x1" moves it back. A
    // series is therefore moved between the lists and not refused.
    act(sr, "i+x1");
    EXPECT_EQ(rows_of(sr->right_list1), (std::vector<std::string>{"y"}));
    EXPECT_EQ(rows_of(sr->right_list2), (std::vector<std::string>{"x1"}));
    act(sr, "+x1");
    EXPECT_EQ(rows_of(sr->right_list1), (std::vector<std::string>{"y", "x1"}));
    EXPECT_TRUE(rows_of(sr->right_list2).empty());
}

namespace {
// Plays the user in the dialog that asks for a series' status: it turns on the radio button
// labelled "Restricted", then answers OK. It finds the button only among the direct children of
// the content area.
void choose_restricted(GtkWidget *dialog, gpointer)
{
    GtkWidget *ca = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    GList *kids = gtk_container_get_children(GTK_CONTAINER(ca));
    for (GList *l = kids; l != nullptr; l = l->next) {
        // The type test comes first because the other children need not be buttons, and asking
        // them for a label would be invalid.
        if (GTK_IS_RADIO_BUTTON(l->data) &&
            strcmp(gtk_button_get_label(GTK_BUTTON(l->data)), "Restricted") == 0) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(l->data), TRUE);
        }
    }
    // Frees the list cells alone; the widgets still belong to the container.
    g_list_free(kids);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
}
} // namespace

TEST_F(SelectorTest, VecmExogenousSeriesCarryTheirStatus)
{
    // Unrestricted series follow the first semicolon and restricted ones the second. Answers {1,
    // 2} give "1 1 y x1 ; x2 ; x3", and {2, 2} leave the middle part empty, as in "; ; x2 x3".
    // Cancelling means the series isn't added at all, so {1, 0} leaves x2 as the single row.
    struct {
        std::vector<int> answers; // 1 unrestricted, 2 restricted, 0 cancel
        const char *expected;
        std::vector<std::string> rows;
    } cases[] = {
        {{1, 2}, "1 1 y x1 ; x2 ; x3", {"x2", "x3"}},
        {{2, 2}, "1 1 y x1 ; ; x2 x3", {"x2", "x3"}},
        {{1, 0}, "1 1 y x1 ; x2", {"x2"}},
    };
    for (const auto &c : cases) {
        seen = seen_t();
        selector *sr = open_for(VECM);
        act(sr, "+y");
        act(sr, "+x1");
        for (size_t i = 0; i < c.answers.size(); i++) {
            int a = c.answers[i];
            if (a == 1) {
                // The answer is queued before the action, because adding the series opens the
                // status dialog and needs the reply before it can return. A plain OK keeps the
                // preselected status, unrestricted.
                dialog_test_queue_response(GTK_RESPONSE_OK);
            } else if (a == 2) {
                dialog_test_queue_action(choose_restricted, nullptr);
            } else {
                dialog_test_queue_response(GTK_RESPONSE_CANCEL);
            }
            act(sr, i == 0 ? "i+x2" : "i+x3");
        }
        EXPECT_EQ(rows_of(sr->right_list2), c.rows);
        selector_doit(nullptr, sr);
        EXPECT_EQ(seen.list, c.expected);
        // Otherwise the next case would start with the series of this one.
        clear_selector();
    }
}

TEST_F(SelectorTest, ReorderMenuRespectsTheConstantRow)
{
    selector *sr = open_for(OLS);
    act(sr, "y=y");
    select_named(sr->left_list, {"x1", "x2", "x3"});
    add_to_rvars1_callback(nullptr, sr);
    // The rows are const, x1, x2, x3. A direction is offered only if the whole selection can move
    // that way: x1 and x3 together are stopped above by const and below by the end of the list, so
    // there is no menu.
    struct {
        std::vector<std::string> selected;
        int n_items; // 0: no menu
    } cases[] = {
        {{"const"}, 0},
        {{"x1"}, 1},          // down only: const stays first
        {{"x2"}, 2},
        {{"x3"}, 1},          // up only
        {{"x1", "x3"}, 0},    // neither end can move
    };
    for (const auto &c : cases) {
        select_named(sr->right_list1, c.selected);
        GtkWidget *menu = reorder_menu(sr->right_list1);
        int n = 0;
        if (menu != nullptr) {
            GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
            n = (int) g_list_length(kids);
            g_list_free(kids);
            // A new menu holds a floating reference. Sinking it makes the test an owner, so the
            // menu stays valid through destroy and is released by the final unref.
            g_object_ref_sink(menu);
            gtk_widget_destroy(menu);
            g_object_unref(menu);
        }
        EXPECT_EQ(n == 0 ? 0 : n, c.n_items) << c.selected[0];
    }
    // Moving x2 and x3 up keeps exactly them selected.
    select_named(sr->right_list1, {"x2", "x3"});
    GtkWidget *item = gtk_menu_item_new();
    g_object_ref_sink(item);
    // The direction of the move is read from this data on the menu item; 0 means up. The item
    // needs no menu around it.
    g_object_set_data(G_OBJECT(item), "down", GINT_TO_POINTER(0));
    move_selected_rows(item, sr->right_list1);
    g_object_unref(item);
    EXPECT_EQ(rows_of(sr->right_list1), (std::vector<std::string>{"const", "x2", "x3", "x1"}));
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(sr->right_list1));
    // A count of 2 together with rows 1 and 2 being selected proves that the selection followed
    // the moved series and includes nothing else.
    EXPECT_EQ(gtk_tree_selection_count_selected_rows(sel), 2);
    GtkTreePath *p1 = gtk_tree_path_new_from_indices(1, -1);
    GtkTreePath *p2 = gtk_tree_path_new_from_indices(2, -1);
    EXPECT_TRUE(gtk_tree_selection_path_is_selected(sel, p1));
    EXPECT_TRUE(gtk_tree_selection_path_is_selected(sel, p2));
    gtk_tree_path_free(p1);
    gtk_tree_path_free(p2);
}

TEST_F(SelectorTest, LeftListOffersSeriesByCommand)
{
    // Four series with ids 1 to 4: x, its first lag x_1, g, and h, which is flagged as hidden and
    // appears in no expected row.
    std::vector<series_spec> s(4);
    s[0].name = "x";
    s[1].name = "x_1";
    s[1].parent = "x";
    s[1].lag = 1;
    s[2].name = "g";
    s[3].name = "h";
    s[3].flags = VAR_HIDDEN;
    test_set_dataset(s, 8);
    for (int t = 0; t < 8; t++) {
        // x gets fractional values, 0.5 to 7.5, and g cycles through 0, 1, 2. This makes g the one
        // series that the cross-tabulation offers.
        dataset->Z[1][t] = t + 0.5;
        dataset->Z[3][t] = t % 3;
    }
    struct {
        int ci;
        std::vector<std::string> rows;
        bool lags_hidden;
    } cases[] = {
        {OLS, {"const", "x", "g"}, true},
        {ARIMA, {"x", "g"}, true},
        {GARCH, {"x", "g"}, true},
        {KUPOD, {"x", "g"}, true},
        {ScatterPlot, {"x", "g"}, true},
        {DEFINE_LIST, {"const", "x", "g"}, true},
        {LOESS, {"x", "x_1", "g"}, false},
        {XTAB, {"g"}, true},
    };
    for (const auto &c : cases) {
        // No dialog is needed: list_show_var works from the command code. The selector is new for
        // each case because the function also sets SR_LAGS_HIDDEN in it when it leaves out a lag,
        // and that bit must not carry over.
        selector sr{};
        sr.ci = c.ci;
        std::vector<std::string> rows;
        for (int i = 0; i < dataset->v; i++) {
            if (list_show_var(&sr, i, 0, nullptr)) {
                rows.push_back(i == 0 ? "const" : dataset->varname[i]);
            }
        }
        EXPECT_EQ(rows, c.rows) << c.ci;
        EXPECT_EQ((sr.flags & SR_LAGS_HIDDEN) != 0, c.lags_hidden) << c.ci;
    }
}

TEST_F(SelectorTest, ShowLaggedVariablesRefillsTheList)
{
    std::vector<series_spec> s(3);
    s[0].name = "x";
    s[1].name = "x_1";
    s[1].parent = "x";
    s[1].lag = 1;
    s[2].name = "z";
    test_set_dataset(s, 8, TIME_SERIES, 1);
    selector *sr = open_for(ScatterPlot);
    EXPECT_EQ(rows_of(sr->left_list), (std::vector<std::string>{"x", "z"}));
    GtkWidget *check = find_button(sr->dialog, "Show lagged variables");
    ASSERT_NE(check, nullptr);
    // Changing the toggle's state emits its signal, which refills the list at once; no click is
    // needed. Turning it off must bring back exactly the first list.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
    EXPECT_EQ(rows_of(sr->left_list), (std::vector<std::string>{"x", "x_1", "z"}));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), FALSE);
    EXPECT_EQ(rows_of(sr->left_list), (std::vector<std::string>{"x", "z"}));
}

TEST_F(SelectorTest, AccessorsAdjustCodesAndOptions)
{
    selector sr{};
    // ci and opts are what the selector holds; code, out and jcase are what the accessors must
    // yield. PANEL_B, for instance, is reported as PANEL with OPT_B added.
    struct {
        int ci;
        sikvo_opt opts;
        int code;
        sikvo_opt out;
        int jcase;
    } cases[] = {
        {PANEL_B, 0, PANEL, OPT_B, 2},
        {PANEL_WLS, OPT_H, PANEL, OPT_H, 2},
        {FE_LOGISTIC, 0, FE_LOGISTIC, OPT_F, 2},
        {COINT2, OPT_A | OPT_T, COINT2, OPT_A | OPT_T, 3},
        {VECM, OPT_N, VECM, OPT_N, 0},
        {VECM, OPT_R, VECM, OPT_R, 1},
        {VECM, OPT_T, VECM, OPT_T, 4},
        {VECM, 0, VECM, 0, 2},
    };
    for (const auto &c : cases) {
        sr.ci = c.ci;
        sr.opts = c.opts;
        // Put back to 2 before each case, because selector_get_opts changes it for some option
        // sets, as with OPT_N, which gives 0.
        sel_mem.jcase = 2;
        EXPECT_EQ(selector_code(&sr), c.code);
        EXPECT_EQ(selector_get_opts(&sr), c.out);
        EXPECT_EQ(selector_get_opts(&sr), c.out) << "no bits pile up on a second call";
        EXPECT_EQ(sel_mem.jcase, c.jcase);
    }
    // The constant counts only as a separate 0 in the part after the semicolon, if there is one.
    // In "1 0 1 ; y x1" the 0 is an order, and in "y 01x" it merely begins a word.
    struct {
        const char *list;
        bool hasconst;
    } consts[] = {
        {"y 0 x1", true},   {"y x1", false},        {"1 0 1 ; y x1", false},
        {"1 0 1 ; y x1 0", true}, {"y 01x", false}, {"", false},
    };
    for (const auto &c : consts) {
        char buf[64];
        strcpy(buf, c.list);
        sr.cmdlist = buf;
        EXPECT_EQ(selector_list_hasconst(&sr) != 0, c.hasconst) << c.list;
        EXPECT_EQ(selector_list(&sr) == nullptr, *c.list == '\0');
    }
    // buf went out of scope with the loop, so the pointer must be replaced before the selector is
    // used again.
    sr.cmdlist = nullptr;
    EXPECT_EQ(selector_list(&sr), nullptr);
    EXPECT_EQ(selector_get_depvar_number(nullptr), -1);
    EXPECT_EQ(selector_get_window(nullptr), nullptr);
}

TEST_F(SelectorTest, DialogHeightFollowsTheData)
{
    test_set_dataset(plain_series(5), 8);
    // The reference for the comparisons that follow. They test differences and not absolute
    // heights: 80 more for the longer series list, 30 more for OLS on time series, and 60 more for
    // ARIMA when pd is 4 instead of 1.
    int small = selector_default_units(OLS);
    test_set_dataset(plain_series(12), 8);
    EXPECT_EQ(selector_default_units(OLS), small + 80);
    test_set_dataset(plain_series(5), 8, TIME_SERIES, 1);
    int annual = selector_default_units(ARIMA);
    EXPECT_EQ(selector_default_units(OLS), small + 30);
    test_set_dataset(plain_series(5), 8, TIME_SERIES, 4);
    EXPECT_EQ(selector_default_units(ARIMA), annual + 60);
}

TEST_F(SelectorTest, OpeningPresetsAndSecondRequests)
{
    // The constant and one series: the time-series models take it.
    std::vector<series_spec> one(1);
    one[0].name = "u";
    test_set_dataset(one, 8, TIME_SERIES, 4);
    for (int ci : {(int) ARIMA, (int) ALAGSEL, (int) GARCH}) {
        selector *sr = open_for(ci);
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(sr->depvar_entry)), "u") << ci;
        gtk_widget_destroy(sr->dialog);
    }
    selector *sr = open_for(ARIMA);
    EXPECT_NE(sr->extra[5], nullptr) << "quarterly data get the seasonal row";
    gtk_widget_destroy(sr->dialog);
    test_set_dataset(one, 8, TIME_SERIES, 1);
    sr = open_for(ARIMA);
    EXPECT_EQ(sr->extra[5], nullptr);
    gtk_widget_destroy(sr->dialog);

    // A remembered default past the last series is dropped.
    standard_data();
    // standard_data has six series besides the constant, so 40 is out of range. The dialog must
    // open without a dependent variable and reset the stored default to -1.
    sel_mem.default_y = 40;
    sr = open_for(OLS);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(sr->depvar_entry)), "");
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sr->default_check)));
    EXPECT_EQ(sel_mem.default_y, -1);
    // A second request presents the open dialog.
    EXPECT_EQ(open_for(VAR), sr);
    EXPECT_EQ(sr->ci, OLS);
    gtk_widget_destroy(sr->dialog);
    EXPECT_EQ(open_selector, nullptr);

    // Interval regression: no default check, the remembered lower bound.
    sel_mem.lovar = 2;
    sr = open_for(INTREG);
    EXPECT_EQ(sr->default_check, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(sr->depvar_entry)), "x1");
}

TEST_F(SelectorTest, AcceptedChoicesAreRemembered)
{
    selector *sr = open_for(OLS);
    act(sr, "y=y");
    // Marks y as the default dependent variable, which later dialogs then preset.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(sr->default_check), TRUE);
    act(sr, "+x1");
    act(sr, "+x3");
    selector_doit(nullptr, sr);
    sr = open_for(OLS);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(sr->depvar_entry)), "y");
    EXPECT_EQ(rows_of(sr->right_list1), (std::vector<std::string>{"const", "x1", "x3"}));
    gtk_widget_destroy(sr->dialog);
    // Deleting a series below a remembered one forgets the remembered choices.
    int deleted[] = {1, id_of("x2")};
    maybe_clear_selector(deleted);
    EXPECT_EQ(sel_mem.xlist, nullptr);
    EXPECT_EQ(sel_mem.default_y, -1);
}

TEST_F(SelectorTest, ModelMenuOpensTheModelDialog)
{
    // The action's name selects the command, and it need not match the command's own word:
    // "blogit" opens LOGIT, and "PANEL_B" is given as the code's name.
    struct {
        const char *action;
        int ci;
    } cases[] = {
        {"ols", OLS}, {"blogit", LOGIT}, {"iv-liml", IV_LIML}, {"PANEL_B", PANEL_B},
        {"tsls", TSLS}, {"arima", ARIMA},
    };
    for (const auto &c : cases) {
        GtkAction *a = gtk_action_new(c.action, "x", nullptr, nullptr);
        model_callback(a, nullptr);
        ASSERT_NE(open_selector, nullptr) << c.action;
        EXPECT_EQ(open_selector->ci, c.ci);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(open_selector->dialog)),
                     "sikvo: specify model");
        // Without this the next action would get the dialog that is still open, and the check of
        // ci would fail.
        gtk_widget_destroy(open_selector->dialog);
        g_object_unref(a);
    }
    struct {
        const char *action;
        int ci;
        const char *title;
    } graphs[] = {
        {"ScatterPlot", ScatterPlot, "sikvo: define graph"},
        {"MultiXY", SCATTERS, "sikvo: define graph"},
        {"var", VAR, "sikvo: VAR"},
        {"coint2", COINT2, "sikvo: cointegration test"},
        {"loess", LOESS, "sikvo: Loess"},
    };
    for (const auto &c : graphs) {
        GtkAction *a = gtk_action_new(c.action, "x", nullptr, nullptr);
        call_selector(a, nullptr);
        ASSERT_NE(open_selector, nullptr) << c.action;
        EXPECT_EQ(open_selector->ci, c.ci);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(open_selector->dialog)), c.title);
        gtk_widget_destroy(open_selector->dialog);
        g_object_unref(a);
    }
    // No MIDAS set in the data: a warning and no dialog.
    GtkAction *a = gtk_action_new("midasreg", "x", nullptr, nullptr);
    model_callback(a, nullptr);
    EXPECT_EQ(open_selector, nullptr);
    EXPECT_STREQ(dialogs_last_message(), "No MIDAS data were found in the current dataset");
    g_object_unref(a);
}

TEST_F(SelectorTest, StoreListIsHandedOverOnce)
{
    set_selector_storelist(" x1 x2");
    // The stored text passes to the caller, who must free it. The store is then empty, so a second
    // call returns null.
    char *s = get_selector_storelist();
    EXPECT_STREQ(s, " x1 x2");
    g_free(s);
    EXPECT_EQ(get_selector_storelist(), nullptr);
}
