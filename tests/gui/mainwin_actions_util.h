// Helpers of the tests that drive the main window's menu actions: a dataset
// made by console lines, and an action found by its name.
#ifndef MAINWIN_ACTIONS_UTIL_H
#define MAINWIN_ACTIONS_UTIL_H

#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialogs.h"
#include "notyet.h"
#include "test_mainwin_fixture.h"

// The main window with the data the console lines make, an empty command
// log and message boxes recorded, not run.
inline void console_setup(const std::vector<const char *> &lines)
{
    test_main_window();
    dialogs_set_test_mode(1);
    not_available_yet_set_quiet(1);
    free_command_stack();
    for (const char *l : lines) {
        ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l << ": " << sikvo_errmsg_get();
    }
    populate_varlist();
}

inline GtkAction *main_action(const char *name)
{
    for (GList *l = gtk_ui_manager_get_action_groups(mdata->ui); l != nullptr; l = l->next) {
        GtkAction *a = gtk_action_group_get_action(GTK_ACTION_GROUP(l->data), name);
        if (a != nullptr) {
            return a;
        }
    }
    return nullptr;
}

#endif
