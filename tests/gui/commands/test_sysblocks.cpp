// The system and restriction blocks of the block editor: what reaches
// the core, what is recorded, which windows open, and the refusals that
// keep the dialog open for a correction.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "../lib/model_test_util.h"
#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_test_util.h"
#include "gui_utils.h"
#include "modelwin_test_util.h"
#include "temp_home.h"
#include "viewers.h"
#include "winstack.h"

namespace {

// Types blocks of commands into the block editor, presses OK, and checks what comes of them: the
// estimated system or test, the windows, the log, and whether the dialog closed. Tests load their
// data first and put a model or system in a window where a restriction needs one, then go through
// type_block, except where a box has to be ticked before OK. open_edit_dialog is the shared
// signal: null after an accepted block, still set after a refused one. Windows are found again by
// title or role, so each test closes its own before it ends.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Klein's data in place of the program's dataset.
void load_klein(void)
{
    // The old dataset is destroyed first, since the global pointer is about to be overwritten.
    // release() hands the loaded one over to the program, and the next load frees it in the same
    // way.
    if (dataset != nullptr) destroy_dataset(dataset);
    dataset = mt::load_table("models/klein.txt").release();
    data_status = 1;
}

// Needs an open block dialog; it finds the text view inside it and returns the buffer that view
// shows.
GtkTextBuffer *dialog_buffer(void)
{
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(find_widget(open_edit_dialog, GTK_TYPE_TEXT_VIEW)));
}

// Opens the dialog for command ci, replaces its text and clicks OK, so fn runs as it would for a
// user. It does not check the outcome: callers look at open_edit_dialog and at the messages.
void type_block(int ci, const char *title, edit_dialog_ok_func fn, gpointer data, const char *text)
{
    edit_dialog_special_get_text(nullptr);
    edit_dialog(ci, title, "Specify:", nullptr, fn, data, 0, nullptr);
    gtk_text_buffer_set_text(dialog_buffer(), text, -1);
    gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
    drain_events();
}

// The loop relies on the destruction of a dialog to update open_edit_dialog, and it does nothing
// when none is open.
void close_dialogs(void)
{
    while (open_edit_dialog != nullptr) gtk_widget_destroy(open_edit_dialog);
    drain_events();
}

// The window record of the top-level window titled title, or NULL.
windata_t *window_titled(const char *title)
{
    windata_t *found = nullptr;
    GList *all = gtk_window_list_toplevels();
    for (GList *l = all; l != nullptr; l = l->next) {
        // A top-level window may have no title, and windows without a "vwin" entry are not
        // viewers, so both are tested before the comparison. If several viewers share the title,
        // the last one in the list is returned.
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        auto *vwin = static_cast<windata_t *>(g_object_get_data(G_OBJECT(l->data), "vwin"));
        if (t != nullptr && vwin != nullptr && strcmp(t, title) == 0) found = vwin;
    }
    g_list_free(all);
    return found;
}

// The block leaves out an estimation method, has a comment in front, and goes on after its end
// line. The tests expect SUR to be filled in and the "afterwards" equation to be left out of the
// log.
const char *const klein_block =
    "# Klein's first two equations\n"
    "system name=\"Klein model\"\n"
    "equation consump 0 corpProf corpProfLag wages\n"
    "equation invest 0 corpProf corpProfLag capitalLag\n"
    "end system\n"
    "equation afterwards 0 wages\n";

// Follows an accepted block to its window, its system object and its record, then runs the record
// as a script to show that it is complete.
TEST(SystemBlock, EstimatesNamesRecordsAndOpensTheWindow)
{
    load_klein();
    // The log may already hold lines from other tests, so only the part behind this length is
    // examined.
    const size_t before = logged().size();
    type_block(SYSTEM, "sikvo: simultaneous equations system", do_eqn_system, nullptr, klein_block);
    EXPECT_EQ(open_edit_dialog, nullptr);
    windata_t *vwin = window_titled("Klein model");
    ASSERT_NE(vwin, nullptr);
    EXPECT_EQ(vwin->role, SYSTEM);
    auto *sys = static_cast<equation_system *>(vwin->data);
    ASSERT_NE(sys, nullptr);
    EXPECT_STREQ(sys->name, "Klein model");
    EXPECT_EQ(sys->neqns, 2);
    ASSERT_NE(sys->b, nullptr);
    // No method was typed, so this one is chosen by the program, and the recorded line names it as
    // method=sur.
    EXPECT_EQ(sys->method, SYS_METHOD_SUR);
    const std::string log = logged().substr(before);
    EXPECT_NE(log.find("system method=sur\n"), std::string::npos) << log;
    EXPECT_NE(log.find("equation invest 0 corpProf corpProfLag capitalLag\nend system"), std::string::npos) << log;
    // The end line is both typed and needed in the record, so a count of one shows that it was not
    // added a second time.
    EXPECT_EQ(count_of(log, "end system"), 1) << log;
    EXPECT_EQ(log.find("afterwards"), std::string::npos) << log;
    EXPECT_NE(view_text(vwin->text).find("Equation 2: Seemingly Unrelated Regressions"), std::string::npos);

    // the recorded block runs again as a script: same estimates
    std::vector<double> b(sys->b->val, sys->b->val + sys->b->rows);
    // Cuts off whatever was logged ahead of the block, so that the script holds the system alone.
    const std::string script = write_file("klein.inp", log.substr(log.find("system method=sur")));
    ASSERT_EQ(run_tuvik_line(("run " + script).c_str(), 0), 0) << sikvo_errmsg_get();
    int type = 0;
    auto *again = static_cast<equation_system *>(get_last_model(&type));
    ASSERT_EQ(type, OBJ_SYSTEM);
    // A different object shows that the script really estimated anew and that the comparison is
    // not of sys with itself.
    ASSERT_NE(again, sys);
    for (size_t i = 0; i < b.size(); i++) EXPECT_DOUBLE_EQ(again->b->val[i], b[i]);
    gtk_widget_destroy(vwin->toplevel);
    drain_events();
}

// Holes inside the sample: the system estimates on the complete
// observations, and what the window's menus give lines up with them.
TEST(SystemBlock, HolesInTheSampleReachTheWindowsItems)
{
    load_klein();
    // Observations are counted from 1 in commands and from 0 in the dataset, so these holes are at
    // t = 4 and t = 12. Of the 21 years, 19 remain.
    for (const char *line : {"setobs 1 1921 --time-series", "consump[5] = NA", "corpProf[13] = NA"}) {
        ASSERT_EQ(run_tuvik_line(line, 0), 0) << line << ": " << sikvo_errmsg_get();
    }
    type_block(SYSTEM, "sikvo: simultaneous equations system", do_eqn_system, nullptr, klein_block);
    ASSERT_EQ(open_edit_dialog, nullptr) << dialogs_last_message();
    windata_t *vwin = window_titled("Klein model");
    ASSERT_NE(vwin, nullptr);
    EXPECT_NE(view_text(vwin->text).find("Observations 1921-1941 (T = 19)\n"
                                         "Missing or incomplete observations dropped: 2"),
              std::string::npos)
        << view_text(vwin->text);

    // Save > residuals: missing at the two observations left out
    std::string proposed;
    dialog_run name;
    // Reads the name that the save dialog proposes and leaves it unchanged, so the new series can
    // be looked up afterwards.
    name.input = [&proposed](GtkWidget *d) { proposed = gtk_entry_get_text(GTK_ENTRY(entry_of(d))); };
    queue_input(name);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Save/resid 1"));
    // Index 0 is the constant, so a series that was really added has an index above 0.
    const int v = current_series_index(dataset, proposed.c_str());
    ASSERT_GT(v, 0) << proposed;
    // Residuals exist for 19 observations only. If they were copied without regard to the holes,
    // the values from t = 4 on would sit in the wrong years.
    for (int t = 0; t < dataset->n; t++) EXPECT_EQ(std::isnan(dataset->Z[v][t]), t == 4 || t == 12) << t;

    // Analysis > residuals: one row per observation, those left out empty
    ASSERT_TRUE(activate_item(vwin, "/menubar/Analysis/uhat"));
    windata_t *shown = newest_window(PRINT);
    ASSERT_NE(shown, nullptr);
    const std::string table = view_text(shown->text);
    EXPECT_NE(table.find("System residuals (21 x 2)"), std::string::npos) << table;
    // Two rows are empty in each of the two equations, which makes 4.
    EXPECT_EQ(count_of(table, "nan"), 4) << table;
    // Closed here because a later check expects that no window of this role is open.
    close_role(PRINT);

    // the combined residual plot is drawn
    const size_t plots = plot_windows().size();
    ASSERT_TRUE(activate_item(vwin, "/menubar/Graphs/ResidsMenu/comboresid system"));
    EXPECT_EQ(plot_windows().size(), plots + 1) << dialogs_last_message();
    close_plots();

    // Tests > Autocorrelation: the lag order is asked, then the test is
    // refused; normality runs on the residuals used
    dialog_run order;
    order.input = [](GtkWidget *d) { set_spin(d, 0, 1); };
    queue_input(order);
    // Taken after the dialog is prepared and before the test runs, so the refusal must account for
    // exactly one new message.
    const int n = dialogs_n_messages();
    ASSERT_TRUE(activate_item(vwin, "/menubar/Tests/autocorr"));
    EXPECT_TRUE(order.shown);
    EXPECT_EQ(dialogs_n_messages(), n + 1);
    EXPECT_NE(std::string(dialogs_last_message()).find("needs consecutive residuals"), std::string::npos)
        << dialogs_last_message();
    // Refused means no result window either. This works only because the residual table was closed
    // above.
    EXPECT_EQ(newest_window(PRINT), nullptr);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Tests/normtest"));
    shown = newest_window(PRINT);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(view_text(shown->text).find("Doornik-Hansen"), std::string::npos) << view_text(shown->text);
    close_role(PRINT);
    gtk_widget_destroy(vwin->toplevel);
    drain_events();
}

// Each text fails for another reason: no equations, an unknown series, a command that does not
// belong in a system, and a misspelt keyword. All must give one message, leave the log as it was
// and keep the dialog.
TEST(SystemBlock, RefusalsKeepTheDialogOpen)
{
    load_klein();
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"# nothing yet\nsystem name=empty\n", "No system was specified"},
        {"system\nequation nosuch 0 wages\nend system\n", "nosuch"},
        {"system\nequation consump 0 wages\nols consump 0 wages\n", "not valid within equation system"},
        {"system\nequations\n", "equations"},
    };
    for (const auto &c : cases) {
        const size_t before = logged().size();
        const int n = dialogs_n_messages();
        type_block(SYSTEM, "sikvo: simultaneous equations system", do_eqn_system, nullptr, c.text);
        EXPECT_NE(open_edit_dialog, nullptr) << c.text;
        EXPECT_EQ(dialogs_n_messages(), n + 1) << c.text;
        // Only a part of the message is compared, so the rest of the wording can change freely.
        EXPECT_NE(std::string(dialogs_last_message()).find(c.message), std::string::npos)
            << c.text << ": " << dialogs_last_message();
        EXPECT_EQ(logged().size(), before) << c.text;
        // The refused dialog is still open and has to go before the next case opens its own.
        close_dialogs();
    }
}

TEST(RestrictBlock, SystemIsEstimatedAgainUnderTheRestriction)
{
    load_klein();
    type_block(SYSTEM, "sikvo: simultaneous equations system", do_eqn_system, nullptr, klein_block);
    windata_t *vwin = window_titled("Klein model");
    ASSERT_NE(vwin, nullptr);
    // The pointer is kept across the restriction: the checks below read the new estimates from the
    // same object, so it must be estimated again in place.
    auto *sys = static_cast<equation_system *>(vwin->data);
    const size_t before = logged().size();
    type_block(RESTRICT, "sikvo: linear restrictions", do_restrict, vwin, "b[1,corpProf] - b[2,corpProf] = 0\n");
    EXPECT_EQ(open_edit_dialog, nullptr);
    ASSERT_NE(sys->R, nullptr);
    // Each equation has four coefficients, the constant first. corpProf is therefore number 1 in
    // the first equation and 4 + 1 = 5 in the second, and the restriction makes the two equal up
    // to rounding.
    EXPECT_NEAR(sys->b->val[1], sys->b->val[5], 1e-10);
    EXPECT_EQ(logged().size(), before);   // nothing is recorded for systems
    windata_t *out = window_titled("sikvo: linear restrictions");
    ASSERT_NE(out, nullptr);
    EXPECT_NE(view_text(out->text).find("Under 1 cross-equation restrictions"), std::string::npos)
        << view_text(out->text);
    // a bad reference keeps the dialog
    const int n = dialogs_n_messages();
    // The system has two equations, so a reference to a third must be refused.
    type_block(RESTRICT, "sikvo: linear restrictions", do_restrict, vwin, "b[3,1] = 0\n");
    EXPECT_NE(open_edit_dialog, nullptr);
    EXPECT_EQ(dialogs_n_messages(), n + 1);
    close_dialogs();
    gtk_widget_destroy(out->toplevel);
    gtk_widget_destroy(vwin->toplevel);
    drain_events();
}

// Checks the record and the sample of a restriction on a single model. The typed text has its own
// end line and something after it, and the dataset's sample is moved after estimation.
TEST(RestrictBlock, ModelBlockIsRecordedWrappedOnTheModelSample)
{
    load_klein();
    ASSERT_EQ(run_tuvik_line("ols consump 0 wages corpProf", CONSOLE_EXEC), 0) << sikvo_errmsg_get();
    int type = 0;
    auto *pmod = static_cast<MODEL *>(get_last_model(&type));
    ASSERT_EQ(type, OBJ_MODEL);
    PRN *prn = nullptr;
    bufopen(&prn);
    printmodel(pmod, dataset, OPT_NONE, prn);
    windata_t *vwin = view_model(prn, pmod, nullptr);
    ASSERT_NE(vwin, nullptr);
    // The sample now starts later than the model's. A test run on it would have fewer observations
    // than the model, which the degrees of freedom below would show.
    dataset->t1 = 3;   // the test runs on the model's sample; this one comes back
    const size_t before = logged().size();
    type_block(RESTRICT, "sikvo: linear restrictions", do_restrict, vwin, "b[wages] = 1\nend restrict\nb[2] = 0\n");
    EXPECT_EQ(open_edit_dialog, nullptr);
    // The temporary change to the model's sample must have been undone, so the start is 3 again
    // and not 0.
    EXPECT_EQ(dataset->t1, 3);
    dataset->t1 = 0;
    const std::string log = logged().substr(before);
    // The opening line is added and the typed end line closes the block; what follows that end
    // line is not recorded.
    EXPECT_NE(log.find("restrict\nb[wages] = 1\nend restrict"), std::string::npos) << log;
    EXPECT_EQ(log.find("b[2]"), std::string::npos) << log;
    windata_t *out = window_titled("sikvo: linear restrictions");
    ASSERT_NE(out, nullptr);
    // The model used 21 observations and has three coefficients, so 21 - 3 = 18. Starting at t1 =
    // 3 would leave 18 observations and give 15.
    EXPECT_NE(view_text(out->text).find("F(1, 18)"), std::string::npos) << view_text(out->text);
    gtk_widget_destroy(out->toplevel);
    gtk_widget_destroy(vwin->toplevel);
    drain_events();
}

// "Use bootstrap" asks for the replications; the test then reports a
// bootstrap p-value, and a cancelled bootstrap dialog tests nothing and
// leaves the block open as typed.
TEST(RestrictBlock, ModelRestrictionWithBootstrap)
{
    // Both rounds load the data and estimate the model again, so the cancelled one does not depend
    // on what the accepted one left.
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        load_klein();
        ASSERT_EQ(run_tuvik_line("ols consump 0 wages corpProf", CONSOLE_EXEC), 0) << sikvo_errmsg_get();
        int type = 0;
        auto *pmod = static_cast<MODEL *>(get_last_model(&type));
        PRN *prn = nullptr;
        bufopen(&prn);
        printmodel(pmod, dataset, OPT_NONE, prn);
        windata_t *vwin = view_model(prn, pmod, nullptr);
        ASSERT_NE(vwin, nullptr);
        edit_dialog_special_get_text(nullptr);
        // Opened here instead of through type_block, because the box has to be ticked between
        // typing the text and pressing OK.
        edit_dialog(RESTRICT, "sikvo: linear restrictions", "Specify:", nullptr, do_restrict, vwin, 0, nullptr);
        gtk_text_buffer_set_text(dialog_buffer(), "b[wages] = 1\n", -1);
        set_toggle_label(open_edit_dialog, "Use bootstrap", true);
        dialog_run boot;
        // Decides whether the bootstrap dialog is closed with OK or cancelled; it has to be set
        // before the dialog opens.
        boot.ok = accept;
        queue_input(boot);
        gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
        drain_events();
        // Checked in both rounds, since a dialog that never appeared would also leave no result
        // window and look like a cancel.
        EXPECT_TRUE(boot.shown);
        windata_t *out = window_titled("sikvo: linear restrictions");
        if (accept) {
            ASSERT_NE(out, nullptr);
            const std::string text = view_text(out->text);
            EXPECT_NE(text.find("Bootstrap p-value = "), std::string::npos) << text;
            // No input is given to the dialog, so this is the number of replications it proposes.
            EXPECT_NE(text.find("(1000 replications)"), std::string::npos) << text;
            gtk_widget_destroy(out->toplevel);
        } else {
            EXPECT_EQ(out, nullptr);
            // the block stays open as typed, to try again
            ASSERT_NE(open_edit_dialog, nullptr) << "the typed restriction was lost";
            GtkTextIter a, b;
            gtk_text_buffer_get_bounds(dialog_buffer(), &a, &b);
            // Returns a newly allocated string, which is freed after the comparison.
            gchar *typed = gtk_text_buffer_get_text(dialog_buffer(), &a, &b, FALSE);
            EXPECT_STREQ(typed, "b[wages] = 1\n");
            g_free(typed);
            close_dialogs();
        }
        // Holds for both rounds: the accepted block closed its dialog itself, the cancelled one
        // was closed just above.
        EXPECT_EQ(open_edit_dialog, nullptr);
        gtk_widget_destroy(vwin->toplevel);
        drain_events();
    }
}

// Runs the restriction editor on a third kind of object, a VECM with lag order 2 and rank 1 shown
// in an ordinary text window.
TEST(RestrictBlock, VecmRestrictionIsTested)
{
    if (dataset != nullptr) destroy_dataset(dataset);
    dataset = mt::load_quarterly("models/vecm.txt").release();
    data_status = 1;
    ASSERT_EQ(run_tuvik_line("vecm 2 1 y1 y2 y3 --quiet", CONSOLE_EXEC), 0) << sikvo_errmsg_get();
    int type = 0;
    auto *var = static_cast<VAR_model *>(get_last_model(&type));
    ASSERT_EQ(type, OBJ_VAR);
    PRN *prn = nullptr;
    bufopen(&prn);
    sikvo_object_ref(var, OBJ_VAR);
    windata_t *vwin = view_buffer(prn, 78, 450, "sikvo: VECM", VECM, var);
    ASSERT_NE(vwin, nullptr);
    // With a single cointegrating vector one index is enough to name a coefficient, so no equation
    // number is given.
    type_block(RESTRICT, "sikvo: linear restrictions", do_restrict, vwin, "b[1] + b[2] = 0\n");
    EXPECT_EQ(open_edit_dialog, nullptr) << dialogs_last_message();
    windata_t *out = window_titled("sikvo: linear restrictions");
    ASSERT_NE(out, nullptr);
    // The likelihood ratio statistic is compared as printed text, so a change of the number format
    // would fail here as well as a change of the value.
    EXPECT_NE(view_text(out->text).find("2 * (lu - lr) = 5.67220"), std::string::npos) << view_text(out->text);
    gtk_widget_destroy(out->toplevel);
    gtk_widget_destroy(vwin->toplevel);
    drain_events();
}

} // namespace
