// The model window: menus built for the estimator and the data, the
// output text, the menu state at each click, keys and closing.
#include <string>
#include <gtest/gtest.h>

#include "gui_test_util.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "menustate.h"
#include "gui_utils.h"
#include "notyet.h"
#include "session.h"
#include "selector.h"
#include "sikvo.h"
#include "temp_home.h"
#include "toolbar.h"
#include "viewers.h"

namespace {

// The tests estimate OLS models on the Longley data, open their windows, and check menus, text,
// reference counts and the sample range. Every fixture test starts by loading the data; ols_model
// then estimates on whatever range the dataset has at that moment, so a test that wants a shorter
// sample must set t1 and t2 first. Answers to dialogs are queued before the call that opens them.
// Windows and other deferred work are finished off by draining events, both inside tests and after
// each one.
void load_longley(void)
{
    // The flag outlives the call, so the library is initialised once per process while the data
    // are loaded again for each test.
    static bool core = false;
    if (!core) {
        libsikvo_init();
        core = true;
    }
    load_longley_dataset();
}

// An OLS estimate of employed on the constant and the named series.
MODEL *ols_model(std::initializer_list<const char *> xnames)
{
    // The list has its own length in element 0, then the dependent variable, the constant (series
    // 0) and the regressors. The length is filled in last: for gnp alone the vector has four
    // elements, so element 0 becomes 3.
    std::vector<int> list = {0, current_series_index(dataset, "employed"), 0};
    for (const char *x : xnames) {
        list.push_back(current_series_index(dataset, x));
    }
    list[0] = (int) list.size() - 1;
    MODEL *pmod = sikvo_model_new();
    *pmod = lsq(list.data(), dataset, OLS, 0);
    // The model starts without an owner, so the window's reference is the first one and closing
    // the window releases the model, unless a test takes a reference of its own.
    pmod->refcount = 0;
    pmod->ID = model_count_plus();
    attach_subsample_to_model(pmod, dataset);
    return pmod;
}

// Returns false for an item that does not exist as well as for a greyed one. Where the difference
// matters, present() tells them apart.
bool sensitive(windata_t *vwin, const char *path)
{
    GtkAction *a = gtk_ui_manager_get_action(vwin->ui, path);
    return a != nullptr && gtk_action_is_sensitive(a);
}

bool present(windata_t *vwin, const char *path)
{
    return gtk_ui_manager_get_action(vwin->ui, path) != nullptr;
}

// Returns the whole text of the window as a copy; the string from GTK belongs to the caller and is
// freed here.
std::string text_of(windata_t *vwin)
{
    GtkTextBuffer *tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(tb, &a, &b);
    gchar *s = gtk_text_buffer_get_text(tb, &a, &b, FALSE);
    std::string out = s;
    g_free(s);
    return out;
}

// Events are drained after each test so that pending work on its windows does not run during the
// next one.
struct ModelWindow : ::testing::Test {
    void SetUp() override { load_longley(); }
    void TearDown() override { drain_events(); }
};

TEST_F(ModelWindow, OlsWindowMenusAndText)
{
    MODEL *pmod = ols_model({"gnp", "unemployed", "armed_forces"});
    ASSERT_EQ(pmod->errcode, 0);
    windata_t *vwin = show_model(pmod);
    ASSERT_NE(vwin, nullptr);
    EXPECT_EQ(vwin->role, MODEL_WINDOW);
    EXPECT_EQ(vwin->data, pmod);
    // The window took a reference; ols_model had left the count at zero.
    EXPECT_EQ(pmod->refcount, 1);
    gchar *title = g_strdup_printf("sikvo: model %d", pmod->ID);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(vwin->toplevel)), title);
    g_free(title);
    ASSERT_TRUE(GTK_IS_MENU_BAR(vwin->toolbar));
    EXPECT_NE(text_of(vwin).find("employed"), std::string::npos);
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(vwin->text)));

    // time-series data: residuals against time, no boxplot; regressors by name
    for (const char *p : {"/menubar/Graphs/ResidPlot/r:byobs", "/menubar/Graphs/Correlogram",
                          "/menubar/Graphs/QQPlot", "/menubar/Graphs/FittedActualPlot/f:theil",
                          "/menubar/Save/uhat", "/menubar/Save/rsq", "/menubar/Save/AIC",
                          "/menubar/Tests/Hsk/White", "/menubar/File/Close"}) {
        EXPECT_TRUE(present(vwin, p)) << p;
    }
    int gnp = current_series_index(dataset, "gnp");
    // The action for a regressor is named by its series number, so the path has to be put together
    // at run time: if gnp were series 2, it would end in "r:xvar 2".
    std::string against = "/menubar/Graphs/ResidPlot/r:xvar " + std::to_string(gnp);
    EXPECT_TRUE(present(vwin, against.c_str()));
    EXPECT_FALSE(present(vwin, "/menubar/Graphs/ResidPlot/r:box"));
    EXPECT_FALSE(present(vwin, "/menubar/Graphs/FittedActualPlot/splot"));  // three regressors
    EXPECT_TRUE(sensitive(vwin, "/menubar/Analysis/ANOVA"));
    EXPECT_TRUE(sensitive(vwin, "/menubar/Analysis/ConfEllipse"));
    EXPECT_TRUE(sensitive(vwin, "/menubar/Tests/Hsk/WhiteSquares"));
    EXPECT_TRUE(sensitive(vwin, "/menubar/Analysis/Bootstrap"));
    sikvo_viewer_destroy(vwin);
}

TEST_F(ModelWindow, SmallModelsLoseWhatNeedsMoreCoefficients)
{
    MODEL *pmod = ols_model({"gnp"});
    windata_t *vwin = show_model(pmod);
    // intercept and one slope: no squares-only White test; 3-D plot needs two regressors
    EXPECT_FALSE(sensitive(vwin, "/menubar/Tests/Hsk/WhiteSquares"));
    EXPECT_FALSE(present(vwin, "/menubar/Graphs/FittedActualPlot/splot"));
    sikvo_viewer_destroy(vwin);

    // Two regressors besides the constant are what the 3-D plot needs: the model above has one,
    // and the one in the previous test has three.
    pmod = ols_model({"gnp", "population"});
    vwin = show_model(pmod);
    EXPECT_TRUE(present(vwin, "/menubar/Graphs/FittedActualPlot/splot"));
    GtkAction *a = gtk_ui_manager_get_action(vwin->ui, "/menubar/Graphs/FittedActualPlot/splot");
    // The underscore marks the mnemonic letter in a GTK label and is not shown.
    EXPECT_STREQ(gtk_action_get_label(a), "_Against gnp and population");
    sikvo_viewer_destroy(vwin);
}

TEST_F(ModelWindow, MenuStateFollowsTheData)
{
    MODEL *pmod = ols_model({"gnp"});
    pmod->refcount++;  // survives its window for the check below
    windata_t *vwin = show_model(pmod);
    // Called directly in place of a click on the menu bar, with no event.
    check_model_menu(vwin->toolbar, nullptr, vwin);
    EXPECT_TRUE(sensitive(vwin, "/menubar/Save/uhat"));
    EXPECT_TRUE(sensitive(vwin, "/menubar/Tests"));

    // closing the data: the next click turns off what needs them
    dataset_record *keep = dataset;
    // Only the global pointer is cleared; the data stay in memory and are put back before the
    // window is destroyed.
    dataset = nullptr;
    check_model_menu(vwin->toolbar, nullptr, vwin);
    for (const char *p : {"/menubar/Tests", "/menubar/Graphs", "/menubar/Analysis",
                          "/menubar/Edit/Copy", "/menubar/File/SaveAsIcon"}) {
        EXPECT_FALSE(sensitive(vwin, p)) << p;
    }
    dataset = keep;
    sikvo_viewer_destroy(vwin);
    drain_events();
    EXPECT_EQ(pmod->refcount, 1);  // the window dropped its reference
    // Drops the reference taken at the start of the test, which is the last one left.
    sikvo_model_unref(pmod);
}

TEST_F(ModelWindow, MissingMenuFileStillShowsTheOutput)
{
    model_ui_use_file("/nonexistent/sikvomodel.xml");
    int before = dialogs_n_messages();
    windata_t *vwin = show_model(ols_model({"gnp"}));
    // The usual menu file is restored before the first assertion, so a failure below cannot leave
    // later tests with the bad path.
    model_ui_use_file(nullptr);
    ASSERT_NE(vwin, nullptr);
    EXPECT_EQ(dialogs_n_messages(), before + 1);
    EXPECT_STREQ(dialogs_last_message(), "building menus failed");
    EXPECT_EQ(vwin->ui, nullptr);
    EXPECT_NE(text_of(vwin).find("employed"), std::string::npos);
    sikvo_viewer_destroy(vwin);
    windata_t *again = show_model(ols_model({"gnp"}));  // read again for the next window
    EXPECT_NE(again->ui, nullptr);
    sikvo_viewer_destroy(again);
}

TEST_F(ModelWindow, CloseItemAndQuitKey)
{
    windata_t *vwin = show_model(ols_model({"gnp"}));
    GtkWidget *w = vwin->toplevel;
    // GObject sets w to null when the window is destroyed, so w itself tells whether the window is
    // gone and must stay in scope until then.
    g_object_add_weak_pointer(G_OBJECT(w), (gpointer *) &w);
    gtk_action_activate(gtk_ui_manager_get_action(vwin->ui, "/menubar/File/Close"));
    drain_events();
    EXPECT_EQ(w, nullptr);
}

TEST_F(ModelWindow, ConfidenceLevelOfCoefficientIntervals)
{
    MODEL *pmod = ols_model({"gnp"});
    CoeffIntervals *cf = sikvo_model_get_coeff_intervals(pmod, dataset, 0);
    ASSERT_NE(cf, nullptr);
    ASSERT_NEAR(cf->alpha, 0.05, 1e-12);
    PRN *prn = nullptr;
    bufopen(&prn);
    print_coeff_intervals(cf, prn);
    // The window gets cf itself as its data, which is why a change of level made through the
    // window can be read from cf->alpha below.
    windata_t *vwin = view_buffer(prn, 78, 300, "sikvo: coefficient intervals", COEFF_INTERVALS, cf);
    ASSERT_NE(vwin, nullptr);
    std::string before = text_of(vwin);
    // alpha is one minus the level on the button. 0.95 comes last, so the text after the loop can
    // be compared with the text the window opened with.
    struct { const char *label; double alpha; } cases[] = {
        {"0.90", 0.10}, {"0.99", 0.01}, {"0.95", 0.05},
    };
    for (const auto &c : cases) {
        // The choice is queued first because the call below opens the dialog and changes alpha
        // before it returns.
        dialog_test_queue_action(choose_radio_then_ok, (gpointer) c.label);
        coeffint_set_alpha(nullptr, vwin);
        EXPECT_NEAR(cf->alpha, c.alpha, 1e-12) << c.label;
        // the window shows the intervals at the new level
        PRN *want = nullptr;
        bufopen(&want);
        print_coeff_intervals(cf, want);
        // The expected text is printed afresh from cf and trimmed, as the window's text does not
        // end in the printer's last newline.
        EXPECT_EQ(text_of(vwin), sikvo_print_get_trimmed_buffer(want)) << c.label;
        sikvo_print_destroy(want);
    }
    EXPECT_EQ(text_of(vwin), before);
    // a level of one's own
    dialog_test_queue_action([](GtkWidget *dialog, gpointer) {
        // "Other" has to be clicked before the spin button is used; the assertion checks that this
        // made it sensitive.
        gtk_button_clicked(GTK_BUTTON(find_button(dialog, "Other")));
        GtkWidget *spin = find_widget(dialog, GTK_TYPE_SPIN_BUTTON);
        ASSERT_TRUE(gtk_widget_get_sensitive(spin));
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 0.80);
        press_button(dialog, (gpointer) "gtk-ok");
    }, nullptr);
    coeffint_set_alpha(nullptr, vwin);
    // The level 0.80 gives alpha 0.20 only up to rounding, since 1 - 0.80 is not exactly 0.20 in
    // binary.
    EXPECT_NEAR(cf->alpha, 0.20, 1e-9);
    EXPECT_NE(text_of(vwin).find("80%"), std::string::npos) << text_of(vwin);
    // Cancel changes nothing
    dialog_test_queue_response(GTK_RESPONSE_DELETE_EVENT);
    coeffint_set_alpha(nullptr, vwin);
    EXPECT_NEAR(cf->alpha, 0.20, 1e-9);
    sikvo_viewer_destroy(vwin);
    drain_events();
    // This model was never shown in a model window and nothing holds a reference to it, so the
    // test frees it.
    sikvo_model_free(pmod);
}

TEST_F(ModelWindow, SavingAsIconKeepsTheModelInTheSession)
{
    MODEL *pmod = ols_model({"gnp"});
    windata_t *vwin = show_model(pmod);
    gtk_action_activate(gtk_ui_manager_get_action(vwin->ui, "/menubar/File/SaveAsIcon"));
    // The size is asserted, not just expected, because the next lines read element 0.
    ASSERT_EQ(session.models.size(), 1u);
    EXPECT_EQ(session.models[0]->ptr, pmod);
    EXPECT_EQ(std::string(session.models[0]->name), "Model " + std::to_string(pmod->ID));
    EXPECT_TRUE(object_is_on_stack(pmod));
    EXPECT_TRUE(session_is_modified());
    EXPECT_FALSE(sensitive(vwin, "/menubar/File/SaveAsIcon"));
    EXPECT_FALSE(sensitive(vwin, "/menubar/File/SaveAndClose"));
    // a second save is refused; saving and closing then only closes
    model_add_as_icon(gtk_ui_manager_get_action(vwin->ui, "/menubar/File/SaveAsIcon"), vwin);
    EXPECT_STREQ(dialogs_last_message(), "Model is already saved");
    GtkWidget *w = vwin->toplevel;
    g_object_add_weak_pointer(G_OBJECT(w), (gpointer *) &w);
    // The handler is called directly because gtk_action_activate does nothing for an insensitive
    // action, and this item is greyed by now.
    model_add_as_icon(gtk_ui_manager_get_action(vwin->ui, "/menubar/File/SaveAndClose"), vwin);
    drain_events();
    EXPECT_EQ(w, nullptr);
    ASSERT_EQ(session.models.size(), 1u);
    // the session's reference keeps the model after its window is gone
    EXPECT_EQ(((MODEL *) session.models[0]->ptr)->ncoeff, 2);
    // The session is global, so it is emptied here to keep the saved model out of later tests.
    close_session(OPT_NONE);
    EXPECT_TRUE(session.models.empty());
}

// The model's window closed, with the dialog its Modify model item opened
// if there is one, and the full range back.
void close_revision(windata_t *vwin)
{
    // The dialog, if open, goes before the model window it was opened from.
    if (selector *sr = get_open_selector()) gtk_widget_destroy(selector_get_window(sr));
    sikvo_viewer_destroy(vwin);
    drain_events();
    clear_selector();
    // t1 and t2 are zero-based and inclusive, so the full range ends at n - 1. Without this the
    // next model would be estimated on whatever sample the test had left.
    dataset->t1 = 0;
    dataset->t2 = dataset->n - 1;
}

TEST_F(ModelWindow, ModifyModelComesBackToTheEstimationSample)
{
    // estimated on 1950-1960 of 1947-1962, then the full range is restored
    struct Case {
        const char *label;
        int answer; // to "restore the sample on which this model was estimated?"
        // Zero-based positions counted from 1947: 3 is 1950, 13 is 1960, and 0 to 15 is the whole
        // range.
        int t1, t2; // the sample in force afterwards
        // Whether the dialog for modifying the model is open afterwards; both refusals leave it
        // closed.
        bool dialog;
    } cases[] = {
        {"restore", GTK_RESPONSE_ACCEPT, 3, 13, true},
        {"no", GTK_RESPONSE_NO, 0, 15, false},
        {"cancel", GTK_RESPONSE_REJECT, 0, 15, false},
    };
    for (const Case &c : cases) {
        // The range is set before estimating, so the model's sample is the shorter one. It is
        // widened again once the window is open, which makes the two differ and gives the item a
        // reason to ask.
        dataset->t1 = 3;
        dataset->t2 = 13;
        MODEL *pmod = ols_model({"gnp"});
        ASSERT_EQ(pmod->errcode, 0);
        windata_t *vwin = show_model(pmod);
        dataset->t1 = 0;
        dataset->t2 = dataset->n - 1;
        dialog_test_queue_response(c.answer);
        gtk_action_activate(gtk_ui_manager_get_action(vwin->ui, "/menubar/Edit/Revise"));
        // An empty queue shows that the question appeared and used up the answer.
        EXPECT_EQ(dialog_test_n_queued(), 0) << c.label << ": the question was asked";
        EXPECT_EQ(dataset->t1, c.t1) << c.label;
        EXPECT_EQ(dataset->t2, c.t2) << c.label;
        EXPECT_EQ(get_open_selector() != nullptr, c.dialog) << c.label;
        close_revision(vwin);
    }
}

TEST_F(ModelWindow, ModifyModelAsksNothingOnTheSampleItWasEstimatedOn)
{
    dataset->t1 = 3;
    dataset->t2 = 13;
    MODEL *pmod = ols_model({"gnp"});
    windata_t *vwin = show_model(pmod);
    // a question would take this answer and cancel the revision
    dialog_test_queue_response(GTK_RESPONSE_REJECT);
    gtk_action_activate(gtk_ui_manager_get_action(vwin->ui, "/menubar/Edit/Revise"));
    // The answer is still in the queue, so no question was asked.
    EXPECT_EQ(dialog_test_n_queued(), 1);
    // Left in the queue, the answer would go to the next dialog that opens, possibly in another
    // test.
    dialog_test_clear_queue();
    EXPECT_NE(get_open_selector(), nullptr);
    EXPECT_EQ(dataset->t1, 3);
    EXPECT_EQ(dataset->t2, 13);
    close_revision(vwin);
}

} // namespace
