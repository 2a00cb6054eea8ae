// The high-frequency terms of the MIDAS dialog: the sets offered, a set
// moved into the term list with its settings and back, a term edited with
// the right button, the one-parameter beta kept alone, and the term array
// and list that OK hands to the model.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_test_util.h"
#include "library.h"
#include "selector_priv.h"
#include "selector_test_util.h"
#include "test_mainwin_fixture.h"
#include "winstack.h"

namespace {

// The initializer runs before main, which registers the environment ahead of the tests. Googletest
// takes ownership of the object, so nothing here deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Filled by capture when OK is pressed and read after the dialog has closed, so it holds copies
// and not pointers into the selector.
struct seen_t {
    std::string list;
    std::vector<midas_term> terms;
} seen;

int capture(selector *sr)
{
    seen.list = selector_list(sr) != nullptr ? selector_list(sr) : "";
    // The array carries its own length: nterms of element 0 counts the whole array. A null pointer
    // is read as no terms, and the range from t to t then empties the vector.
    auto *t = (const midas_term *) selector_get_extra_data(sr);
    seen.terms.assign(t, t + (t != nullptr ? t[0].nterms : 0));
    return 0;
}

// Quarterly y with two monthly sets x_m3 x_m2 x_m1 and w_m3 w_m2 w_m1.
void midas_data(void)
{
    std::vector<series_spec> s(7);
    const char *names[] = {"y", "x_m3", "x_m2", "x_m1", "w_m3", "w_m2", "w_m1"};
    for (int i = 0; i < 7; i++) {
        s[i].name = names[i];
    }
    test_set_dataset(s, 24, TIME_SERIES, 4, 2000.1);
    // Each list opens with its count, followed by series IDs. The constant is 0 and y is 1, so x
    // covers 2 to 4 and w 5 to 7, latest month first. The leading IDs come back in the first test
    // as leadvar 2 and 5.
    int x[] = {3, 2, 3, 4}, w[] = {3, 5, 6, 7};
    sikvo_list_set_midas(x, dataset);
    sikvo_list_set_midas(w, dataset);
}

// The term dialog's answer: type, first and last lag, or cancel.
struct term_choice {
    int type = -1; // -1: as offered
    int from = 0, to = 0;
    bool cancel = false;
    int offered_from = 0, offered_to = 0, offered_types = 0;
};

// p points at a term_choice in the test's own frame, which has to live until the dialog has run.
// The offered values are read before anything is set, otherwise the test would see its own choice.
void answer_term(GtkWidget *dlg, gpointer p)
{
    auto *c = (term_choice *) p;
    GtkWidget *combo = find_first(dlg, [](GtkWidget *w) { return GTK_IS_COMBO_BOX(w); });
    std::vector<GtkSpinButton *> sp = spins_of(dlg);
    c->offered_from = gtk_spin_button_get_value_as_int(sp[1]);
    c->offered_to = gtk_spin_button_get_value_as_int(sp[2]);
    c->offered_types =
        gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)), nullptr);
    if (c->type >= 0) {
        // The last lag goes in before the first. With the ranges used here the pair stays in order
        // between the two calls: 1-6 becomes 1-2 and then 0-2.
        gtk_spin_button_set_value(sp[2], c->to);
        gtk_spin_button_set_value(sp[1], c->from);
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), c->type);
    }
    press_button(dlg, (gpointer) (c->cancel ? "gtk-cancel" : "gtk-ok"));
}

class MidasTerms : public ::testing::Test {
protected:
    selector *sr = nullptr;
    void SetUp() override
    {
        test_main_window();
        dialogs_set_test_mode(1);
        midas_data();
        clear_selector();
        dialog_test_clear_queue();
        seen = seen_t();
        // With capture as the OK handler the test gets the specification and no model is
        // estimated.
        sr = selection_dialog(MIDASREG, "sikvo: specify model", nullptr, capture);
        ASSERT_NE(sr, nullptr);
        ASSERT_NE(sr->midas_list, nullptr);
    }
    void TearDown() override
    {
        // The first test closes the dialog with OK, the second leaves it open after a refusal.
        // Asking open_selector and not sr avoids touching a selector that is already gone.
        if (open_selector != nullptr) {
            gtk_widget_destroy(open_selector->dialog);
        }
        drain_events();
        clear_selector();
    }
    // c is taken by reference because answer_term stores the offered values in it. The answer is
    // queued before the callback that opens the term dialog, and the queue is emptied afterwards
    // so that an unused answer cannot reach a later dialog.
    void add_term(const char *set, term_choice &c)
    {
        select_named(sr->midas_list, {set});
        dialog_test_queue_action(answer_term, &c);
        add_to_rvars2_callback(nullptr, sr);
        dialog_test_clear_queue();
    }
};

TEST_F(MidasTerms, SetsMoveWithTheirSettingsAndOkHandsOverTheTerms)
{
    EXPECT_EQ(rows_of(sr->midas_list), std::vector<std::string>({"x", "w"}));
    EXPECT_EQ(rows_of(sr->left_list), std::vector<std::string>({"const", "y"}))
        << "the members of the sets are not offered as series";

    term_choice first;
    add_term("x", first);
    EXPECT_EQ(first.offered_from, 1);
    EXPECT_EQ(first.offered_to, 6) << "twice the frequency ratio";
    EXPECT_EQ(first.offered_types, 6);
    term_choice cancelled;
    cancelled.cancel = true;
    add_term("w", cancelled);
    EXPECT_EQ(cancelled.offered_types, 5) << "no one-parameter beta beside another term";
    EXPECT_EQ(rows_of(sr->midas_list), std::vector<std::string>({"w"})) << "cancel moves nothing";
    term_choice second;
    second.type = 0, second.from = 0, second.to = 2;
    add_term("w", second);
    EXPECT_EQ(rows_of(sr->right_list2), std::vector<std::string>({"x", "w"}));

    select_named(sr->left_list, {"y"});
    set_dependent_var_callback(nullptr, sr);
    selector_doit(nullptr, sr);
    ASSERT_EQ(open_selector, nullptr) << dialogs_last_message();
    // The test chose only y; the constant 0 and the lag y(-1) come from the dialog itself.
    EXPECT_EQ(seen.list, "y 0 y(-1)");
    ASSERT_EQ(seen.terms.size(), 2u);
    const midas_term &x = seen.terms[0], &w = seen.terms[1];
    EXPECT_EQ(std::vector<int>({x.nterms, x.leadvar, x.fratio, x.ptype, x.minlag, x.maxlag,
                                x.nparm}),
              std::vector<int>({2, 2, 3, 1, 1, 6, 2}));
    // Lags 0 to 2 under type 0 give three parameters, as many as there are lags.
    EXPECT_EQ(std::vector<int>({w.leadvar, w.ptype, w.minlag, w.maxlag, w.nparm}),
              std::vector<int>({5, 0, 0, 2, 3}));
    EXPECT_STREQ(x.name, "");
    // The order is first lag, last lag, type and number of parameters, the same values as in x
    // above.
    EXPECT_EQ(std::vector<int>(sel_mem.mds_quad, sel_mem.mds_quad + 4),
              std::vector<int>({1, 6, 1, 2}))
        << "the first term is remembered";
}

TEST_F(MidasTerms, OneParameterBetaStaysAloneAndTermsAreEditedAndMovedBack)
{
    term_choice beta1;
    // Index 5 is the sixth entry, the one that was missing when five types were offered beside
    // another term.
    beta1.type = 5, beta1.from = 1, beta1.to = 3;
    add_term("x", beta1);
    select_named(sr->midas_list, {"w"});
    // No answer is queued, because the refusal is expected as a message before any term dialog
    // opens.
    add_to_rvars2_callback(nullptr, sr);
    EXPECT_STREQ(dialogs_last_message(), "A one-parameter beta term cannot be combined with others");
    EXPECT_EQ(rows_of(sr->right_list2), std::vector<std::string>({"x"}));

    // a right click on the selected term edits it
    select_named(sr->right_list2, {"x"});
    term_choice edit;
    edit.type = 4, edit.from = 2, edit.to = 9;
    dialog_test_queue_action(answer_term, &edit);
    GdkEventButton ev = {};
    ev.type = GDK_BUTTON_PRESS;
    ev.button = 3;
    EXPECT_TRUE(listvar_midas_click(sr->right_list2, &ev, sr));
    // The dialog starts from the term's own range 1-3, not from the default 1-6.
    EXPECT_EQ(edit.offered_from, 1);
    EXPECT_EQ(edit.offered_to, 3);
    GtkTreeIter it;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(model_of(sr->right_list2), &it));
    // Columns 3, 4 and 5 of the term list keep the first lag, the last lag and the type of a row.
    int from, to, type;
    gtk_tree_model_get(model_of(sr->right_list2), &it, 3, &from, 4, &to, 5, &type, -1);
    EXPECT_EQ(std::vector<int>({from, to, type}), std::vector<int>({2, 9, 4}));
    ev.button = 1;
    EXPECT_FALSE(listvar_midas_click(sr->right_list2, &ev, sr)) << "other buttons pass on";

    remove_from_rvars2_callback(nullptr, sr);
    EXPECT_TRUE(rows_of(sr->right_list2).empty());
    // The set x was first at the start; moved back, it is appended after w.
    EXPECT_EQ(rows_of(sr->midas_list), std::vector<std::string>({"w", "x"}));
    selector_doit(nullptr, sr);
    EXPECT_NE(open_selector, nullptr) << "a model without terms is refused";
}

} // namespace

namespace {

// A MIDAS model specified in the dialog: the recorded log, replayed in the
// console program, gives the same estimates.
TEST(MidasDialog, ModelFromTheDialogReplaysInTheConsole)
{
    test_main_window();
    dialogs_set_test_mode(1);
    free_command_stack();
    // The order of the lines matters: x is monthly and must exist before compacting, which spreads
    // its 120 months over 40 quarters as x_m1 to x_m3. Only then can z and y be built as quarterly
    // series.
    for (const char *l : {"nulldata 120", "setobs 12 2000:01",
                          "series x = sin(0.37*obs) + 0.5*cos(0.11*obs) + (7*obs % 11)/10",
                          "dataset compact 4 spread", "series z = cos(0.2*obs)",
                          "series y = 1 + 0.5*z + x_m2 + 0.6*x_m1 + 0.3*x_m3(-1) + 0.1*sin(3*obs)"}) {
        ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l << ": " << sikvo_errmsg_get();
    }
    clear_selector();
    struct {
        int type, from, to;
        std::vector<std::string> opts;
    } cases[] = {{1, 1, 6, {}}, {0, 1, 4, {"[x] Robust standard errors"}}};
    for (const auto &c : cases) {
        selector *sr = selection_dialog(MIDASREG, "sikvo: specify model", nullptr, do_model);
        ASSERT_NE(sr, nullptr);
        select_named(sr->left_list, {"y"});
        set_dependent_var_callback(nullptr, sr);
        select_named(sr->left_list, {"z"});
        add_to_rvars1_callback(nullptr, sr);
        term_choice tc;
        tc.type = c.type, tc.from = c.from, tc.to = c.to;
        select_named(sr->midas_list, {"x"});
        dialog_test_queue_action(answer_term, &tc);
        add_to_rvars2_callback(nullptr, sr);
        for (const std::string &o : c.opts) {
            set_toggle_label(sr->dialog, o.substr(4).c_str(), true);
        }
        selector_doit(nullptr, sr);
        ASSERT_EQ(open_selector, nullptr) << dialogs_last_message();
        int type = 0;
        auto *pmod = static_cast<MODEL *>(get_last_model(&type));
        ASSERT_EQ(type, OBJ_MODEL);
        ASSERT_EQ(pmod->ci, MIDASREG);
        // These lines run after the replayed log. They print one line per coefficient, numbered
        // from 1, and 17 significant digits are enough to bring back the same double.
        std::string out = replay_log("matrix bs__ = $coeff ~ $stderr\n"
                                     "loop i=1..rows(bs__)\n"
                                     "  printf \"est%d=%.17g %.17g\\n\", i, bs__[i,1], bs__[i,2]\n"
                                     "endloop\n");
        for (int i = 0; i < pmod->ncoeff; i++) {
            std::string v = printed_value(out, "est" + std::to_string(i + 1));
            ASSERT_FALSE(v.empty()) << logged() << out;
            char *end = nullptr;
            // The first call leaves end just behind the coefficient, where the second call goes on
            // to read the standard error. The declarators are evaluated left to right, so b is
            // read before se.
            double b = g_ascii_strtod(v.c_str(), &end), se = g_ascii_strtod(end, nullptr);
            EXPECT_NEAR(b, pmod->coeff[i], 1e-9 * (1 + fabs(b))) << i;
            EXPECT_NEAR(se, pmod->sderr[i], 1e-9 * (1 + fabs(se))) << i;
        }
        // revising the model starts the term dialog from its first term
        windata_t *w = get_viewer_for_data(pmod);
        ASSERT_NE(w, nullptr);
        // the coefficients on the lags are drawn from the model window
        GtkAction *plot = gtk_ui_manager_get_action(w->ui, "/menubar/Graphs/MIDAScoeffs");
        ASSERT_NE(plot, nullptr);
        const std::string before = sikvo_plotfile();
        gtk_action_activate(plot);
        drain_events();
        EXPECT_NE(sikvo_plotfile(), before);
        const int want[] = {c.from, c.to, c.type, sel_mem.mds_quad[3]};
        // The remembered term is overwritten with lags 0-0 and type 3, which neither case uses, so
        // the comparison below can hold only if opening the dialog from the model filled it in
        // again.
        sel_mem.mds_quad[0] = sel_mem.mds_quad[1] = 0;
        sel_mem.mds_quad[2] = 3;
        sel_mem.mds_listname[0] = '\0';
        selector_from_model(w);
        ASSERT_NE(open_selector, nullptr);
        EXPECT_EQ(std::vector<int>(sel_mem.mds_quad, sel_mem.mds_quad + 3), std::vector<int>(want, want + 3));
        EXPECT_STREQ(sel_mem.mds_listname, "x");
        gtk_widget_destroy(open_selector->dialog);
        drain_events();
        sikvo_viewer_destroy(w);
    }
}

} // namespace
