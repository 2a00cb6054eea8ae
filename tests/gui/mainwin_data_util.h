// Helpers of the tests that start from data made by console lines in the
// main window: the set-up, the main window's actions by name, and the text
// windows that an action opens.
#ifndef MAINWIN_DATA_UTIL_H
#define MAINWIN_DATA_UTIL_H

#include <initializer_list>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdstack.h"
#include "cmdunit_test_util.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "notyet.h"
#include "test_mainwin_fixture.h"

// The main window with the data the console lines make, an empty command
// log and message boxes recorded, not run.
inline void run_setup(const std::vector<std::string> &lines)
{
    test_main_window();
    dialogs_set_test_mode(1);
    not_available_yet_set_quiet(1);
    free_command_stack();
    for (const std::string &l : lines) {
        ASSERT_EQ(run_tuvik_line(l.c_str(), CONSOLE_EXEC), 0) << l << ": " << sikvo_errmsg_get();
    }
}

inline void run_setup(std::initializer_list<const char *> lines)
{
    run_setup(std::vector<std::string>(lines.begin(), lines.end()));
}

inline void run_setup(const std::vector<const char *> &lines)
{
    run_setup(std::vector<std::string>(lines.begin(), lines.end()));
}

// The same, left as the console leaves it after its lines: the dataset
// marked as modified and the series list filled.
inline void console_data_setup(const std::vector<std::string> &lines)
{
    run_setup(lines);
    mark_dataset_as_modified();
    populate_varlist();
}

inline void console_data_setup(std::initializer_list<const char *> lines)
{
    console_data_setup(std::vector<std::string>(lines.begin(), lines.end()));
}

inline void console_data_setup(const std::vector<const char *> &lines)
{
    console_data_setup(std::vector<std::string>(lines.begin(), lines.end()));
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

// The text windows open now, the main window left out.
inline std::vector<windata_t *> viewers(void)
{
    std::vector<windata_t *> out;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (vwin != nullptr && vwin != mdata) {
            out.push_back(vwin);
        }
    }
    g_list_free(tops);
    return out;
}

// The same, as a set.
inline std::set<windata_t *> open_viewers(void)
{
    std::vector<windata_t *> v = viewers();
    return {v.begin(), v.end()};
}

// A text window of the role that was not open before, or NULL.
inline windata_t *new_viewer(const std::set<windata_t *> &before, int role)
{
    for (windata_t *v : open_viewers()) {
        if (before.count(v) == 0 && v->role == role) {
            return v;
        }
    }
    return nullptr;
}

#endif
