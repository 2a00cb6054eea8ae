// The help system: topic trees of the three help texts, GUI help codes
// and their fallbacks, words looked up for the console and editors, and
// the Help buttons of dialogs.
#include <cstring>
#include <string>
#include <gtest/gtest.h>

#include "gui_test_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "helpfiles.h"
#include "textbuf.h"
#include "toolbar.h"
#include "viewers.h"
#include "test_mainwin_fixture.h"

namespace {

// Follows the help system from its lookups to its windows: topic trees and word lookups are
// checked by value, then each way of asking for help is tried and the window it opens is read
// back. Windows are found by role through help_window_for_role, and the first line of their text
// serves as the topic's heading. Since an open window would be found by the next check too, tests
// that open help windows end by calling close_help_windows.
std::string first_line(windata_t *w)
{
    gchar *s = w != nullptr ? textview_get_text(w->text) : nullptr;
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out.substr(0, out.find('\n'));
}

// Counts through the roles from CMD_HELP to FUNC_HELP_EN, so the help roles must stay consecutive;
// a role without a window is passed over.
void close_help_windows(void)
{
    for (int role = CMD_HELP; role <= FUNC_HELP_EN; role++) {
        if (windata_t *w = help_window_for_role(role)) gtk_widget_destroy(w->toplevel);
    }
}

// Column 0 holds the topic's name. The model hands out a copy, which is freed here; a null name
// becomes an empty string.
std::string row_name(GtkTreeModel *m, GtkTreeIter *it)
{
    gchar *s = nullptr;
    gtk_tree_model_get(m, it, 0, &s, -1);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

TEST(HelpSystem, TopicTreesOfTheHelpTexts)
{
    for (int role : {CMD_HELP, GUI_HELP, FUNC_HELP}) {
        GtkTreeModel *m = GTK_TREE_MODEL(get_help_topics_tree(role));
        ASSERT_NE(m, nullptr) << role;
        GtkTreeIter it;
        ASSERT_TRUE(gtk_tree_model_get_iter_first(m, &it));
        EXPECT_EQ(row_name(m, &it), "Index");
        // The iterator moves on before the body runs, so the Index row itself isn't required to
        // have children; each row after it is a section and must have some.
        while (gtk_tree_model_iter_next(m, &it)) {
            EXPECT_TRUE(gtk_tree_model_iter_has_child(m, &it)) << row_name(m, &it);
            EXPECT_NE(row_name(m, &it), "??") << "a function section without a heading";
        }
    }
    EXPECT_EQ(get_help_topics_tree(CMD_HELP), get_help_topics_tree(CMD_HELP)) << "built once";
    EXPECT_EQ(get_help_topics_tree(MODEL_WINDOW), nullptr);
    // every topic that a GUI code leads to is in the GUI help
    for (int i = 1; gui_help_items[i].code >= 0; i++) {
        // The walk skips entry 0 and stops at the first negative code, so an entry placed after
        // that one would go untested.
        EXPECT_GT(help_attr_from_word(gui_help_items[i].topic, GUI_HELP, 1), 0)
            << gui_help_items[i].topic;
    }
    EXPECT_EQ(help_attr_from_word("ols", CMD_HELP, 2), OLS);
    // The two lookups report an unknown word differently: 0 here, -1 from extra_command_number.
    EXPECT_EQ(help_attr_from_word("nosuch", CMD_HELP, 1), 0);
    EXPECT_EQ(extra_command_number("boxplots"), BOXPLOT);
    EXPECT_EQ(extra_command_number("nosuch"), -1);
    int mean = function_help_index_from_word("mean", FUNC_HELP);
    // Index to text position and back must give the same function.
    EXPECT_EQ(help_index_from_pos(help_pos_from_index(mean, FUNC_HELP), FUNC_HELP), mean);
}

// A GUI code shows its topic: the first of the codes that share it, in
// the GUI help, else the command reference; nothing found says so.
TEST(HelpSystem, GuiCodesFindTheirTopics)
{
    struct {
        int code, role;
        const char *heading;
    } cases[] = {
        {GR_FBOX, GUI_HELP, "Boxplots"},
        {ScatterPlot, GUI_HELP, "Graphing data"},
        {GENSEED, GUI_HELP, "Seed for random numbers"},
        {SCRIPT_EDITOR, GUI_HELP, "Script editor"},
        {GSETMISS, GUI_HELP, "Missing-value codes"},
        {CORRGM, CMD_HELP, "corrgm"},
        {999, 0, nullptr},
    };
    for (const auto &c : cases) {
        // The count taken before the call tells a new message from one that an earlier case left
        // as the last.
        int before = dialogs_n_messages();
        show_gui_help(c.code);
        if (c.heading == nullptr) {
            EXPECT_EQ(dialogs_n_messages(), before + 1);
            EXPECT_STREQ(dialogs_last_message(), "Sorry, no help is available");
        } else {
            // Windows stay open from case to case, so the five GUI_HELP cases in a row also check
            // that the window found for a role shows the topic asked for last.
            EXPECT_EQ(first_line(help_window_for_role(c.role)), c.heading) << c.code;
            EXPECT_EQ(dialogs_n_messages(), before) << c.code;
        }
    }
    close_help_windows();
}

TEST(HelpSystem, WordsFromTheConsoleAndEditors)
{
    struct {
        const char *word;
        // idx_is_command has three uses: above 0 it is the exact index expected, -1 means found
        // with the index left unchecked, and 0 means not found. So "cnorm", asked for as a
        // command, must be found with the role switched to FUNC_HELP, while "ols" asked for as a
        // function is not found and keeps its role.
        int role_in, role, idx_is_command;
    } cases[] = {
        {"ols", CMD_HELP, CMD_HELP, OLS},
        {"sdiff", CMD_HELP, CMD_HELP, SDIFF},
        {"cnorm", CMD_HELP, FUNC_HELP, -1},
        {"ols", FUNC_HELP, FUNC_HELP, 0},
        {"nosuchwordatall", CMD_HELP, CMD_HELP, 0},
    };
    for (const auto &c : cases) {
        // Both idx and role are written by the lookup; role goes in as the place to search and
        // comes out as the place that goes with the answer.
        int idx = 0, role = c.role_in;
        int pos = help_pos_from_string(c.word, &idx, &role);
        EXPECT_EQ(role, c.role) << c.word;
        if (c.idx_is_command > 0) {
            EXPECT_EQ(idx, c.idx_is_command) << c.word;
        }
        EXPECT_EQ(pos > 0, c.idx_is_command != 0) << c.word;
    }

    // The return value is an error flag: 1 when the word is unknown, 0 when its topic is shown.
    EXPECT_EQ(gui_console_help("nosuch"), 1);
    EXPECT_EQ(gui_console_help("ols"), 0);
    EXPECT_EQ(first_line(help_window_for_role(CMD_HELP)), "ols");
    close_help_windows();

    // The wanted text runs from the first quote to the last, so quotes inside it are kept: "a "b"
    // c" gives a "b" c. A single quote or an empty pair gives the fallback text.
    struct {
        const char *line, *want;
    } quoted[] = {
        {"# boxplots Graphs \"Boxplots\"", "Boxplots"},
        {"# x y \"a \"b\" c\"", "a \"b\" c"},
        {"# x y \"one", "Missing string"},
        {"# x y \"\"", "Missing string"},
    };
    for (const auto &q : quoted) {
        gchar *s = quoted_help_string(q.line);
        EXPECT_STREQ(s, q.want) << q.line;
        g_free(s);
    }
}

// Click-for-help in a script: the word under the cursor gives its topic,
// and the help mode ends whatever the word.
TEST(HelpSystem, ClickForHelpInAScript)
{
    struct {
        const char *script;
        // The offset counts characters from 0. In the first script sdiff fills 11 to 15, so 13
        // lies inside the word; there it must lead to the function, though the console lookup
        // above finds the command of that name.
        int at, role;
        const char *heading;
    } cases[] = {
        {"series y = sdiff(x)\n", 13, FUNC_HELP, "sdiff"},
        {"summary x\n", 2, CMD_HELP, "summary"},
        {"nosuch x\n", 2, 0, nullptr},
    };
    for (const auto &c : cases) {
        char *buf = g_strdup(c.script);
        windata_t *ed = edit_buffer(&buf, 60, 200, "script", TUVIK_SCRIPT_EDIT);
        ASSERT_NE(ed, nullptr);
        GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(ed->text));
        GtkTextIter it;
        gtk_text_buffer_get_iter_at_offset(tbuf, &it, c.at);
        gtk_text_buffer_place_cursor(tbuf, &it);
        // The mode is set by hand, so the check after the call proves that the handler clears it,
        // also for a word without help.
        ed->flags |= VW_HELP_MODE;
        int before = dialogs_n_messages();
        // No event is passed, so the word has to come from the cursor placed above.
        interactive_script_help(ed->text, nullptr, ed);
        EXPECT_FALSE(ed->flags & VW_HELP_MODE);
        if (c.heading != nullptr) {
            EXPECT_EQ(first_line(help_window_for_role(c.role)), c.heading) << c.script;
        } else {
            EXPECT_EQ(dialogs_n_messages(), before + 1);
            EXPECT_STREQ(dialogs_last_message(), "Sorry, help not found");
        }
        gtk_widget_destroy(ed->toplevel);
        g_free(buf);
    }
    close_help_windows();
}

// Runs while the dialog is up. The events are drained between the two presses so that the help
// window is made before Cancel ends the dialog.
void press_help_then_cancel(GtkWidget *dialog, gpointer)
{
    press_button(dialog, (gpointer) "gtk-help");
    drain_events();
    press_button(dialog, (gpointer) "gtk-cancel");
}

// The Help button of a dialog that carries out a command opens the
// command's topic in the command reference; a code below 0 gives a button
// that does nothing.
TEST(HelpSystem, HelpButtonOfADialogShowsItsCommand)
{
    const char *opts[] = {"Bartlett standard errors"};
    int active[] = {0};
    // Must be queued before the dialog opens, since the call below returns only when the dialog is
    // answered; -1 is its result for Cancel.
    dialog_test_queue_action(press_help_then_cancel, nullptr);
    EXPECT_EQ(checks_only_dialog("sikvo: correlogram", nullptr, opts, 1, active, CORRGM,
                                 nullptr), -1);
    windata_t *cmd = help_window_for_role(CMD_HELP);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(first_line(cmd), "corrgm");
    // active_var holds the command number of the topic shown, and 0 at an index page, as the menu
    // test below expects.
    EXPECT_EQ(cmd->active_var, CORRGM);
    close_help_windows();

    GtkWidget *box = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    GtkWidget *b = context_help_button(box, -1);
    EXPECT_TRUE(gtk_button_box_get_child_secondary(GTK_BUTTON_BOX(box), b));
    gtk_button_clicked(GTK_BUTTON(b));
    drain_events();
    for (int role = CMD_HELP; role <= FUNC_HELP_EN; role++) {
        EXPECT_EQ(help_window_for_role(role), nullptr);
    }
    gtk_widget_destroy(box);
}

// The Help menu's references and the main toolbar's button open the
// reference windows at their index pages; an unknown action opens nothing.
TEST(HelpSystem, MenuAndToolbarOpenTheReferences)
{
    struct {
        const char *action; // null: the main toolbar's button
        int role;           // 0: no window
        const char *first;
    } cases[] = {
        {"TextCmdRef", CMD_HELP, "Sikvo Command Reference"},
        {"FuncRef", FUNC_HELP, "Sikvo Function Reference"},
        {"PkgHelp", GUI_HELP, "Function packages"},
        {nullptr, CMD_HELP, "Sikvo Command Reference"},
        {"NoSuchHelp", 0, ""},
    };
    test_main_window();
    // the main toolbar goes below the menus, as at start-up
    GtkWidget *menubar = mdata->toolbar;
    add_mainwin_toolbar(mdata->vbox);
    // add_mainwin_toolbar leaves its bar in mdata->toolbar, the field that held the menu bar. The
    // new bar is kept here for the search below and the field is put back, so that code using it
    // still finds the menu bar.
    GtkWidget *mainbar = mdata->toolbar;
    mdata->toolbar = menubar;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action != nullptr ? c.action : "toolbar");
        if (c.action != nullptr) {
            GtkAction *a = gtk_action_new(c.action, c.action, nullptr, nullptr);
            display_text_help(a, nullptr);
            g_object_unref(a);
        } else {
            // The button is known only by its tooltip. g_strcmp0 accepts the null that stands for
            // widgets that are not tool items or have no tooltip.
            GtkWidget *b = find_first(mainbar, [](GtkWidget *w) {
                gchar *tip = GTK_IS_TOOL_ITEM(w) ? gtk_widget_get_tooltip_text(w) : nullptr;
                bool hit = g_strcmp0(tip, "command reference") == 0;
                g_free(tip);
                return hit;
            });
            ASSERT_NE(b, nullptr);
            g_signal_emit_by_name(b, "clicked");
        }
        drain_events();
        for (int role = CMD_HELP; role <= FUNC_HELP_EN; role++) {
            windata_t *w = help_window_for_role(role);
            // Checks both ways at once: the expected role has a window and the others have none.
            // With role 0 nothing matches, so no window at all may be open.
            EXPECT_EQ(w != nullptr, role == c.role) << role;
            if (w != nullptr && role == c.role) {
                EXPECT_EQ(first_line(w), c.first);
                // The GUI help opens at a topic, not at an index page, so its active_var is not
                // held to 0.
                if (role != GUI_HELP) {
                    EXPECT_EQ(w->active_var, 0);
                }
            }
        }
        close_help_windows();
    }
}

} // namespace
