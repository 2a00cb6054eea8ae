// Panel estimation from the model dialogs: the dialog's code and options
// become a panel command line, the estimate opens a model window whose
// Save menu offers the per-unit effects; the dynamic panel dialog's lag
// order and options reach its estimator; a dynamic panel command typed
// into the command entry keeps its instrument blocks.
#include <string>
#include <gtest/gtest.h>

#include "gui_test_util.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "library.h"
#include "sikvo.h"
#include "textbuf.h"
#include "winstack.h"

namespace {

// Estimates panel models through the GUI's own entry points and checks the command line, the model
// and the viewer that come out. Each test first calls load_orange, which starts the model core and
// replaces the global dataset. Estimation then goes through do_model_from_list or the command
// entry dialog; get_lib_cmdline gives the command, get_last_model the estimate and
// get_viewer_for_data its window. Viewers are destroyed and pending events drained after each
// estimate, so no window is carried into the next one.
void load_orange(void)
{
    start_model_core_once();
    if (dataset != nullptr) destroy_dataset(dataset);
    dataset = create_new_dataset(1, 1, 0);
    std::string f = std::string(sikvo_home()) + "data/sikvo/orange.sdx";
    ASSERT_EQ(sikvo_read_sdx(f.c_str(), dataset, 0, nullptr), 0);
    data_status = 1;
}

TEST(PanelModel, DialogCodesBecomePanelCommands)
{
    load_orange();
    struct Case {
        int code;
        sikvo_opt opt;
        const char *line;
        bool effects;     // the model carries per-unit effects
    };
    // The OLS code becomes a panel command with --pooled, and its model still reports PANEL as its
    // command. Only the default and the random-effects rows are expected to carry effects.
    const Case cases[] = {
        {PANEL, OPT_NONE, "panel circumference 0 age", true},
        {PANEL, OPT_U, "panel circumference 0 age --random-effects", true},
        {PANEL, OPT_B, "panel circumference 0 age --between", false},
        {PANEL, OPT_H, "panel circumference 0 age --unit-weights", false},
        {OLS, OPT_NONE, "panel circumference 0 age --pooled", false},
    };
    for (const Case &c : cases) {
        free_command_stack();
        ASSERT_EQ(do_model_from_list(c.code, c.opt, "circumference 0 age", nullptr), 0) << c.line;
        EXPECT_STREQ(get_lib_cmdline(), c.line);
        int type = 0;
        auto *pmod = static_cast<MODEL *>(get_last_model(&type));
        ASSERT_EQ(type, OBJ_MODEL);
        EXPECT_EQ(pmod->ci, PANEL) << c.line;
        // Comparing presence with the flag makes a row fail both when the effects are missing and
        // when they turn up unexpectedly.
        EXPECT_EQ(sikvo_model_get_data(pmod, "ahat") != nullptr, c.effects) << c.line;
        windata_t *vwin = get_viewer_for_data(pmod);
        ASSERT_NE(vwin, nullptr) << c.line;
        EXPECT_EQ(vwin->role, MODEL_WINDOW);
        sikvo_viewer_destroy(vwin);
        drain_events();
    }
}

TEST(PanelModel, DynamicPanelDialogEstimates)
{
    load_orange();
    // The options must show twice: OPT_T and OPT_L as --two-step --system in the command, and the
    // step count in the window's heading.
    struct Case { sikvo_opt opt; const char *list, *line, *heading; } cases[] = {
        {OPT_NONE, "1 ; circumference age", "dpanel 1 ; circumference age", "1-step dynamic panel"},
        {OPT_T | OPT_L, "1 ; circumference 0 age", "dpanel 1 ; circumference 0 age --two-step --system",
         "2-step dynamic panel"},
    };
    for (const Case &c : cases) {
        free_command_stack();
        ASSERT_EQ(do_model_from_list(DPANEL, c.opt, c.list, nullptr), 0) << c.line;
        EXPECT_STREQ(get_lib_cmdline(), c.line);
        int type = 0;
        auto *pmod = static_cast<MODEL *>(get_last_model(&type));
        ASSERT_EQ(type, OBJ_MODEL);
        EXPECT_EQ(pmod->ci, DPANEL);
        // The plain row has the lag and age, 2 coefficients. The OPT_L row also lists 0, the
        // constant, which makes 3.
        EXPECT_EQ(pmod->ncoeff, (c.opt & OPT_L) ? 3 : 2) << c.line;
        windata_t *vwin = get_viewer_for_data(pmod);
        ASSERT_NE(vwin, nullptr) << c.line;
        gchar *t = textview_get_text(vwin->text);
        EXPECT_NE(std::string(t).find(c.heading), std::string::npos) << t;
        // The text is released only here because the check above prints it on failure.
        g_free(t);
        sikvo_viewer_destroy(vwin);
        drain_events();
    }
}

void command_entry(const char *line)
{
    // The dialog is reached through open_edit_dialog, so it has to exist before the entry can be
    // filled and the OK button clicked; do_minibuf is the handler given for the command.
    edit_dialog(MINIBUF, "sikvo: command entry", "Type a command:", nullptr, do_minibuf, nullptr, 0, nullptr);
    gtk_entry_set_text(GTK_ENTRY(find_widget(open_edit_dialog, GTK_TYPE_ENTRY)), line);
    gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
    drain_events();
}

TEST(PanelModel, CommandEntryKeepsInstrumentBlocks)
{
    load_orange();
    free_command_stack();
    // the dependent variable's own block replaces its default lags: 2 and 3 by period
    const char *line = "dpanel 1 ; circumference age ; GMM(circumference, 2, 3) --two-step";
    command_entry(line);
    EXPECT_STREQ(get_lib_cmdline(), line);
    int type = 0;
    auto *pmod = static_cast<MODEL *>(get_last_model(&type));
    ASSERT_EQ(type, OBJ_MODEL);
    ASSERT_EQ(pmod->ci, DPANEL);
    windata_t *vwin = get_viewer_for_data(pmod);
    ASSERT_NE(vwin, nullptr);
    gchar *t = textview_get_text(vwin->text);
    // Ten fits seven periods per unit: the differenced equations for periods 3 to 7 have lag 2
    // five times and lag 3 four times, and age adds one.
    EXPECT_NE(std::string(t).find("Number of instruments = 10"), std::string::npos) << t;
    g_free(t);
    sikvo_viewer_destroy(vwin);
    drain_events();

    // The count is taken beforehand so that exactly one new message can be required of the refused
    // command.
    const int n = dialogs_n_messages();
    command_entry("dpanel 1 ; circumference age ; GMMlevel(age, 1, 1)");
    ASSERT_EQ(dialogs_n_messages(), n + 1);
    EXPECT_NE(std::string(dialogs_last_message()).find("--system"), std::string::npos) << dialogs_last_message();
    // The refused command must not register a model: the last one is still the two-step estimate,
    // even though its viewer has been closed.
    EXPECT_EQ(get_last_model(&type), pmod);
}

} // namespace
