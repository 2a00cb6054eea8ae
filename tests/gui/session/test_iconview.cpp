// The icon view: one icon per object, double clicks and menus that open
// each kind in its window, icons that follow objects made and deleted
// while it is open, rename and delete.
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "fake_gnuplot.h"
#include "graph_page.h"
#include "gui_lib_env.h"
#include "iconview.h"
#include "iconview_test_util.h"
#include "notyet.h"
#include "session.h"
#include "session_objects.h"
#include "sikvo.h"
#include "settings.h"
#include "shot_util.h"
#include "ssheet.h"
#include "test_mainwin_fixture.h"
#include "viewers.h"
#include "winstack.h"
#include "model_table.h"

namespace {

// Runs GUI tests against one shared program state: the fixture fills the session and the user
// variables with a known set of objects, and the tests then send clicks, menu choices and dialog
// answers to the icon view and read back windows, icons and session lists. Dialog answers are
// queued before the step that brings the dialog up, and pending events are drained before results
// are read. Since the session, the settings and the windows outlive a single test, the fixture
// clears the objects and tests that alter settings put them back. The environment registered here
// is owned by googletest, which sets it up before the first test.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// A failed ASSERT in a helper leaves just the helper, so the calling test runs on with the failure
// recorded.
void run_ok(const char *line)
{
    ASSERT_EQ(run_tuvik_line(line, 0), 0) << line;
}

// The item of the pop-up menu that is up, activated as a user would.
bool choose_from_popup(const char *label)
{
    // GTK hands over the list but not the windows in it, hence g_list_free without unreferencing
    // the entries.
    GList *tops = gtk_window_list_toplevels();
    bool done = false;
    for (GList *l = tops; l != nullptr && !done; l = l->next) {
        // GTK shows a pop-up menu inside a toplevel window of its own, so the menu is found as
        // that window's child. An empty window gives a null child, which GTK_IS_MENU turns down.
        GtkWidget *child = gtk_bin_get_child(GTK_BIN(l->data));
        if (!GTK_IS_MENU(child) || !gtk_widget_get_visible(child)) continue;
        GList *items = gtk_container_get_children(GTK_CONTAINER(child));
        // Both loops stop at the first match, because activating the item can tear down widgets
        // that the two lists still point to.
        for (GList *i = items; i != nullptr && !done; i = i->next) {
            if (!strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)), label)) {
                // TRUE makes the menu shell close after the activation, as it does after a real
                // click.
                gtk_menu_shell_activate_item(GTK_MENU_SHELL(child), GTK_WIDGET(i->data), TRUE);
                done = true;
            }
        }
        g_list_free(items);
    }
    g_list_free(tops);
    drain_events();
    return done;
}

// Finds a visible window by its exact title. Windows without a title are passed over, and if
// several match, the last in GTK's list is returned; null means no match.
GtkWidget *window_titled(const std::string &title)
{
    GList *tops = gtk_window_list_toplevels();
    GtkWidget *found = nullptr;
    for (GList *l = tops; l != nullptr; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t != nullptr && title == t && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            found = GTK_WIDGET(l->data);
        }
    }
    g_list_free(tops);
    return found;
}

// A question answered, its title kept.
struct question {
    // The GTK response id that answer() sends to the dialog.
    int response;
    // Stays as the caller set it when no dialog came up, so a check of the title also proves that
    // the question was asked.
    std::string title;
};

// Queued with dialog_test_queue_action; p must point to a question that lives until the dialog has
// been answered. The title is copied before the response, as the response may end the dialog and
// its string.
void answer(GtkWidget *dlg, gpointer p)
{
    auto *q = (question *) p;
    q->title = gtk_window_get_title(GTK_WINDOW(dlg));
    gtk_dialog_response(GTK_DIALOG(dlg), q->response);
}

// Estimates a model by OLS and adds it to the session under the given name. The list comes without
// its leading count: dependent variable first, then the regressors, with 0 for the constant.
void add_model(const char *name, std::vector<int> list)
{
    // lsq reads a list whose first element is the count of the rest, so {1, 0, 2} becomes {3, 1,
    // 0, 2}.
    list.insert(list.begin(), (int) list.size());
    MODEL *m = sikvo_model_new();
    *m = lsq(list.data(), dataset, OLS, OPT_NONE);
    ASSERT_EQ(m->errcode, 0);
    ASSERT_EQ(session_append_model(session_model_new(m, name, ICON_MODEL)), 0);
}

// Gives the tests a session with one model, one graph, one text, a matrix m, a bundle b and a
// scalar s. Labels, positions and counts in the tests below rest on this set, so a new object here
// changes several expectations.
class IconView : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_main_window();
        // Closing the session leaves user variables in place, so destroy_user_vars is needed as
        // well to clear what an earlier test made.
        close_session(OPT_NONE);
        session_init();
        destroy_user_vars();
        test_set_dataset({{"x1"}, {"x2"}}, 10);
        // Gives the regressor x2 values that are neither constant nor a straight line, for example
        // 0 at t = 0 and about 1.14 at t = 1, so that the model can be estimated.
        for (int t = 0; t < dataset->n; t++) dataset->Z[2][t] = std::sin(t) + t * 0.3;
        data_status |= HAVE_DATA;
        // Needs the data set made above, since lsq runs on it at once.
        add_model("Model 1", {1, 0, 2});
        ASSERT_TRUE(session_dir_ok());
        char gname[32];
        make_graph_filename(gname);
        // The returned path is a fresh string, freed below. The file gets its contents here
        // because tests read its title, copy it and look for it on disk.
        char *path = session_graph_get_filename(session_append_graph("Graph 1", gname, ICON_GRAPH));
        ASSERT_TRUE(g_file_set_contents(path, "set title 'x1'\nplot x\n", -1, nullptr));
        g_free(path);
        session_append_text("Output 1", sikvo_strdup("saved output\n"));
        run_ok("matrix m = {1, 2; 3, 4}");
        // The new bundle makes the icon view open by itself, so the window already exists when a
        // test body starts; the test of automatic opening relies on this.
        run_ok("bundle b = _(a=1)");
        run_ok("scalar s = 2.5");
        not_available_yet_set_quiet(1);
    }
    // Windows go before the objects they show: they are destroyed and the events drained while the
    // session and the variables still exist.
    void TearDown() override
    {
        if (iconview_window() != nullptr) gtk_widget_destroy(iconview_window());
        // The three getters run before the first destroy, and a null entry means that window was
        // not open.
        for (GtkWidget *w : {open_data_sheet_window(), scalars_sheet_window(), session_notes_window()}) {
            if (w != nullptr) gtk_widget_destroy(w);
        }
        drain_events();
        close_session(OPT_NONE);
        destroy_user_vars();
    }
};

// Checks the starting set of icons, their place in the grid, their tooltips, and that a second
// call of view_session reuses the window.
TEST_F(IconView, ShowsEveryKindOfObjectInOrder)
{
    view_session(nullptr, nullptr);
    drain_events();
    ASSERT_NE(iconview_window(), nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(iconview_window())), "sikvo: icon view");
    // The fixed icons come first, then the session's objects by kind. The scalar s gets no icon of
    // its own; it is reached through "Scalars".
    std::vector<std::string> expect = {"Data info", "Data set", "Summary", "Correlations",
                                       "Model table", "Scalars", "Notes"};
    // The graph page icon is expected where a latex program is on the path, so the list has 13
    // entries with it and 12 without.
    gchar *latex = g_find_program_in_path("latex");
    if (latex != nullptr) expect.push_back("Graph page");
    g_free(latex);
    for (const char *s : {"Model 1", "Graph 1", "Output 1", "m", "b"}) expect.push_back(s);
    EXPECT_EQ(icon_labels(), expect);
    // four to a row, each label under its picture
    gui_obj *m = icon("Model 1");
    int left = 0, top = 0;
    // The grid position is a child property of the container, not of the label, so it is read
    // through the label's parent; the null ends the argument list.
    gtk_container_child_get(GTK_CONTAINER(gtk_widget_get_parent(m->label)), m->label, "left-attach",
                            &left, "top-attach", &top, nullptr);
    // The last five labels are the session's objects, so this is the index of "Model 1": 8 with
    // the graph page, else 7.
    int n = (int) expect.size() - 5;
    EXPECT_EQ(left, n % 4);
    // An icon takes two grid rows, picture above label. Index 8 gives column 0 and label row 5;
    // index 7 gives column 3 and label row 3.
    EXPECT_EQ(top, 2 * (n / 4) + 1);
    // what a graph shows and what a small model is, as tooltips
    gchar *gtip = gtk_widget_get_tooltip_text(icon("Graph 1")->icon);
    EXPECT_STREQ(gtip, "x1");
    g_free(gtip);
    gchar *mtip = gtk_widget_get_tooltip_text(icon("Model 1")->icon);
    // The tooltip spells out the list that add_model was given, without its count.
    EXPECT_STREQ(mtip, "ols 1 0 2");
    g_free(mtip);
    // opened again, the same window comes up
    GtkWidget *w = iconview_window();
    view_session(nullptr, nullptr);
    EXPECT_EQ(iconview_window(), w);
}

// A screen reader names each icon: as its tooltip, else by its name.
TEST_F(IconView, IconsAreNamedForScreenReaders)
{
    view_session(nullptr, nullptr);
    drain_events();
    // Returns an empty string in place of a null name, so that an icon without a name fails the
    // check below and does not crash the test.
    auto name_of = [](gui_obj *obj) -> std::string {
        const char *s = atk_object_get_name(gtk_widget_get_accessible(obj->icon));
        return s != nullptr ? s : "";
    };
    std::set<std::string> names;
    for (GList *l = iconview_icons(); l != nullptr; l = l->next) {
        auto *obj = (gui_obj *) l->data;
        names.insert(name_of(obj));
        EXPECT_FALSE(name_of(obj).empty()) << obj->name;
    }
    // The set drops duplicates, so equal sizes show that no two icons share an accessible name.
    EXPECT_EQ(names.size(), icon_labels().size());
    EXPECT_EQ(name_of(icon("Model 1")), "ols 1 0 2");
    EXPECT_EQ(name_of(icon("Graph 1")), "x1");
    EXPECT_EQ(name_of(icon("Data set")), "Data set");
    // renamed, a text is named anew
    gui_obj *out = icon("Output 1");
    ASSERT_NE(out, nullptr);
    rename_object_dialog(out);
    ASSERT_NE(open_edit_dialog, nullptr);
    gtk_entry_set_text(GTK_ENTRY(entry_of(open_edit_dialog)), "Findings");
    press_button(open_edit_dialog, (gpointer) "gtk-ok");
    drain_events();
    // The gui_obj taken before the rename is still in use here: renaming changes the icon in
    // place.
    EXPECT_EQ(name_of(out), "Findings");
}

TEST_F(IconView, DoubleClickOpensEachKindInItsWindow)
{
    view_session(nullptr, nullptr);
    drain_events();
    // These pointers serve as keys for finding windows. The matrix editor is filed under the user
    // variable, while the bundle's viewer is filed under the variable's value.
    user_var *mvar = get_user_var_by_name("m");
    user_var *bvar = get_user_var_by_name("b");
    void *model_ptr = session.models[0]->ptr;
    struct opened {
        const char *label;
        // Looks the window up afresh at each call and returns null while it is closed, so one
        // function serves the checks before and after the click.
        std::function<GtkWidget *()> window;
    };
    std::vector<opened> cases = {
        {"Data set", [] { return open_data_sheet_window(); }},
        {"Scalars", [] { return scalars_sheet_window(); }},
        {"m", [&] { return get_window_for_data(mvar); }},
        {"Model 1", [&] {
             windata_t *v = get_viewer_for_data(model_ptr);
             return v != nullptr ? v->toplevel : nullptr;
         }},
        {"b", [&] {
             windata_t *v = get_viewer_for_data(user_var_get_value(bvar));
             return v != nullptr ? v->toplevel : nullptr;
         }},
        {"Output 1", [] {
             // Accepts the title with or without the program's prefix.
             GtkWidget *w = window_titled("sikvo: Output 1");
             return w != nullptr ? w : window_titled("Output 1");
         }},
        {"Notes", [] { return session_notes_window(); }},
    };
    for (const opened &c : cases) {
        gui_obj *obj = icon(c.label);
        ASSERT_NE(obj, nullptr) << c.label;
        // The window must not exist yet, or the check after the double click would prove nothing.
        EXPECT_EQ(c.window(), nullptr) << c.label;
        click(obj, GDK_2BUTTON_PRESS, 1);
        GtkWidget *w = c.window();
        EXPECT_NE(w, nullptr) << c.label;
        // Windows that have a getter of their own stay open for TearDown to destroy; the others
        // are closed here, as TearDown does not look for them.
        if (w != nullptr && w != open_data_sheet_window() && w != scalars_sheet_window() &&
            w != session_notes_window()) {
            gtk_widget_destroy(w);
            drain_events();
        }
    }
}

TEST_F(IconView, IconsFollowObjectsMadeAndDeletedWhileOpen)
{
    view_session(nullptr, nullptr);
    drain_events();
    // The base count for the sums below: fresh makes n + 1, Model 2 makes n + 2, and deleting
    // fresh and b brings it back to n.
    size_t n = icon_labels().size();
    run_ok("matrix fresh = I(2)");
    ASSERT_EQ(icon_labels().size(), n + 1);
    EXPECT_EQ(icon_labels().back(), "fresh");
    add_model("Model 2", {1, 0, 2});
    EXPECT_EQ(icon_labels().back(), "Model 2");
    run_ok("delete fresh");
    EXPECT_EQ(icon("fresh"), nullptr);
    run_ok("delete b");
    EXPECT_EQ(icon("b"), nullptr);
    EXPECT_EQ(icon_labels().size(), n);   // Model 2 stays
    // a session closed takes its models, graphs and texts along; the icon
    // view comes back for the user variables the core keeps, and stays
    // closed when nothing is left
    close_session(OPT_NONE);
    // The window is there because m and s are still user variables after the session is closed.
    ASSERT_NE(iconview_window(), nullptr);
    EXPECT_EQ(icon("Model 2"), nullptr);
    EXPECT_EQ(icon("Output 1"), nullptr);
    EXPECT_NE(icon("m"), nullptr);
    // With the user variables gone too, closing the session again leaves nothing to show.
    destroy_user_vars();
    close_session(OPT_NONE);
    EXPECT_EQ(iconview_window(), nullptr);
}

// Runs the rename dialog with good and bad names. A refused name gives a message and keeps the
// dialog open with the label unchanged; an accepted or blank one closes it without a message.
TEST_F(IconView, RenameChecksTheNameAndShortensLongLabels)
{
    view_session(nullptr, nullptr);
    drain_events();
    add_model("Model 2", {1, 0, 2});
    struct rename_case {
        const char *label;
        const char *typed;
        const char *shown;   // the label afterwards
        bool stays_open;
    };
    // The rows run on one session and build on each other. Refused names for "Model 2" and "m"
    // come before the accepted ones, since a row finds its icon by the label that the rows before
    // it left. The 20-character name is shown as its first 12 characters and three dots, 15 in
    // total.
    const rename_case cases[] = {
        {"Model 2", "Model 1", "Model 2", true},   // another model's name
        {"Model 2", "Wages", "Wages", false},
        {"Output 1", "A twenty char name!!", "A twenty cha...", false},
        {"m", "2bad", "m", true},                 // not a valid name
        {"m", "s", "m", true},                    // a scalar's name
        {"m", "mm", "mm", false},
        {"Graph 1", "   ", "Graph 1", false},     // blank: nothing changes
    };
    for (const rename_case &c : cases) {
        gui_obj *obj = icon(c.label);
        ASSERT_NE(obj, nullptr) << c.label;
        // Messages are counted across tests, so the check compares with the number just before the
        // dialog.
        int nmsg = dialogs_n_messages();
        rename_object_dialog(obj);
        ASSERT_NE(open_edit_dialog, nullptr);
        // Kept apart because open_edit_dialog turns null once the dialog closes.
        GtkWidget *dlg = open_edit_dialog;
        gtk_entry_set_text(GTK_ENTRY(entry_of(dlg)), c.typed);
        press_button(dlg, (gpointer) "gtk-ok");
        drain_events();
        EXPECT_EQ(open_edit_dialog != nullptr, c.stays_open) << c.typed;
        EXPECT_EQ(dialogs_n_messages() > nmsg, c.stays_open) << c.typed;
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(obj->label)), c.shown) << c.typed;
        // A refused dialog is still up; it is closed here so that the next row starts without one.
        if (open_edit_dialog != nullptr) gtk_widget_destroy(open_edit_dialog);
        drain_events();
    }
    EXPECT_NE(get_session_model_by_name("Wages"), nullptr);
    // The name is stored both in the session entry and in the model itself, and a rename must
    // change the two together.
    EXPECT_STREQ(sikvo_object_get_name(get_session_model_by_name("Wages")->ptr, OBJ_MODEL), "Wages");
    // Shortening affects the label alone; the object keeps its full name.
    EXPECT_STREQ(session.texts[0]->name, "A twenty char name!!");
    EXPECT_NE(get_matrix_by_name("mm"), nullptr);
    EXPECT_EQ(get_matrix_by_name("m"), nullptr);
    EXPECT_TRUE(session_is_modified());
}

// Runs the copy dialog with a taken name and a free one for both a graph and a matrix, then checks
// that the copies stand on their own.
TEST_F(IconView, CopyMakesAGraphOrMatrixUnderANewName)
{
    view_session(nullptr, nullptr);
    drain_events();
    struct copy_case {
        const char *label;
        const char *typed;
        bool stays_open;
    };
    // A matrix copy may not take the name of another user variable of whatever kind: b is a bundle
    // and is still refused.
    const copy_case cases[] = {
        {"Graph 1", "Graph 1", true},   // a graph's name
        {"Graph 1", "Graph copy", false},
        {"m", "b", true},               // another variable's name
        {"m", "m2", false},
    };
    for (const copy_case &c : cases) {
        copy_object_dialog(icon(c.label));
        ASSERT_NE(open_edit_dialog, nullptr);
        GtkWidget *dlg = open_edit_dialog;
        gtk_entry_set_text(GTK_ENTRY(entry_of(dlg)), c.typed);
        press_button(dlg, (gpointer) "gtk-ok");
        drain_events();
        EXPECT_EQ(open_edit_dialog != nullptr, c.stays_open) << c.typed;
        if (open_edit_dialog != nullptr) gtk_widget_destroy(open_edit_dialog);
        drain_events();
    }
    // Fatal, because the lines below read the second graph.
    ASSERT_EQ(session.graphs.size(), 2u);
    // The copy has a file of its own with the same contents, so that changing or deleting one
    // graph leaves the other alone.
    EXPECT_STRNE(session.graphs[1]->fname, session.graphs[0]->fname);
    char *a = session_graph_get_filename(session.graphs[0]);
    char *b = session_graph_get_filename(session.graphs[1]);
    EXPECT_EQ(slurp(b), slurp(a));
    g_free(a);
    g_free(b);
    const sikvo_matrix *m2 = get_matrix_by_name("m2");
    ASSERT_NE(m2, nullptr);
    EXPECT_NE(m2, get_matrix_by_name("m"));
    // Matrices are stored column by column, so {1, 2; 3, 4} lies in memory as 1, 3, 2, 4.
    EXPECT_EQ(std::vector<double>(m2->val, m2->val + 4), (std::vector<double>{1, 3, 2, 4}));
    std::vector<std::string> l = icon_labels();
    // Copies are appended at the end, in the order they were made.
    EXPECT_EQ(std::vector<std::string>(l.end() - 2, l.end()), (std::vector<std::string>{"Graph copy", "m2"}));
}

// Saves output windows as text icons and checks how the name is formed from the window title, made
// unique and cut to length.
TEST_F(IconView, OutputSavedAsIconGetsANameOfItsOwn)
{
    view_session(nullptr, nullptr);
    drain_events();
    // Takes the number 7, so the default name for a title without the prefix must go on to
    // text(8).
    session_append_text("text(7)", sikvo_strdup("older\n"));
    struct save {
        const char *title;
        const char *name;
    };
    // The prefix is dropped from the title, and a name already in use gets (2), then (3). Names
    // hold at most 31 bytes: the long title is cut to 31, and the second time to 28 so that "(2)"
    // still fits. The rows must keep their order, as the repeats count on the earlier ones.
    const save cases[] = {
        {"sikvo: OLS output", "OLS output"},
        {"sikvo: OLS output", "OLS output(2)"},
        {"sikvo: OLS output", "OLS output(3)"},
        {"no prefix", "text(8)"},
        {"sikvo: a title far longer than thirty-one bytes", "a title far longer than thirty-"},
        {"sikvo: a title far longer than thirty-one bytes", "a title far longer than thir(2)"},
    };
    for (const save &c : cases) {
        PRN *prn = sikvo_print_new_with_buffer(g_strdup("some output\n"));
        windata_t *vwin = view_buffer(prn, 80, 400, c.title, INFO, nullptr);
        ASSERT_NE(vwin, nullptr);
        save_output_as_text_icon(vwin);
        // The window goes before the checks, so they also show that the saved text does not depend
        // on it.
        gtk_widget_destroy(vwin->toplevel);
        drain_events();
        ASSERT_FALSE(session.texts.empty());
        EXPECT_STREQ(session.texts.back()->name, c.name);
        EXPECT_STREQ(session.texts.back()->text, "some output");   // as the window shows it
        // The newest icon is the last in the list and points to the session's own text entry.
        EXPECT_EQ(((gui_obj *) g_list_last(iconview_icons())->data)->data, session.texts.back());
    }
}

TEST_F(IconView, DeleteAsksAndRefusesWhileAWindowShowsTheObject)
{
    view_session(nullptr, nullptr);
    drain_events();
    // Taken while the graph still exists; after the deletion there is no entry left to ask for the
    // path.
    char *gpath = session_graph_get_filename(session.graphs[0]);
    // the model's window is open: it is only brought up
    click(icon("Model 1"), GDK_2BUTTON_PRESS, 1);
    windata_t *mwin = get_viewer_for_data(session.models[0]->ptr);
    ASSERT_NE(mwin, nullptr);
    int nmsg = dialogs_n_messages();
    maybe_delete_session_object(icon("Model 1"));
    // One message and no question: no dialog answer has been queued at this point.
    EXPECT_EQ(dialogs_n_messages(), nmsg + 1);
    EXPECT_STREQ(dialogs_last_message(), "Model 1: please close this object's window first");
    EXPECT_EQ(session.models.size(), 1u);
    // Must be closed before the table below, or the model would be refused there again.
    gtk_widget_destroy(mwin->toplevel);
    drain_events();

    struct delete_case {
        const char *label;
        int response;
        bool gone;
    };
    // The model is first declined and must stay, then accepted. The other kinds go straight to
    // deletion.
    const delete_case cases[] = {
        {"Model 1", GTK_RESPONSE_NO, false},
        {"Model 1", GTK_RESPONSE_ACCEPT, true},
        {"Graph 1", GTK_RESPONSE_ACCEPT, true},
        {"Output 1", GTK_RESPONSE_ACCEPT, true},
        {"m", GTK_RESPONSE_ACCEPT, true},
        {"b", GTK_RESPONSE_ACCEPT, true},
    };
    for (const delete_case &c : cases) {
        // Lives on the stack of this pass, so the queued answer has to be used up by the delete
        // call that follows.
        question q{c.response, ""};
        dialog_test_queue_action(answer, &q);
        maybe_delete_session_object(icon(c.label));
        drain_events();
        EXPECT_EQ(icon(c.label) == nullptr, c.gone) << c.label;
        // The title is filled in by answer(), so a match shows that the question came up even in
        // the rows that delete.
        EXPECT_EQ(q.title, "sikvo: delete") << c.label;
    }
    EXPECT_TRUE(session.models.empty());
    EXPECT_TRUE(session.graphs.empty());
    EXPECT_TRUE(session.texts.empty());
    EXPECT_EQ(get_user_var_by_name("m"), nullptr);
    EXPECT_EQ(get_user_var_by_name("b"), nullptr);
    // Deleting a graph from the session removes its file from disk too.
    EXPECT_FALSE(g_file_test(gpath, G_FILE_TEST_EXISTS));
    g_free(gpath);
}

// Checks that a menu item works on the icon that was clicked, by looking for the window of that
// very object.
TEST_F(IconView, PopupMenusActOnTheirIcon)
{
    view_session(nullptr, nullptr);
    drain_events();
    // the matrix as text, then in the editor
    click(icon("m"), GDK_BUTTON_PRESS, 3);
    ASSERT_TRUE(choose_from_popup("View"));
    // The text view is filed under the matrix itself, the editor opened further down under the
    // user variable that holds it.
    windata_t *text = get_viewer_for_data(get_matrix_by_name("m"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->role, MATRIX_VIEW);
    gtk_widget_destroy(text->toplevel);
    click(icon("m"), GDK_BUTTON_PRESS, 3);
    ASSERT_TRUE(choose_from_popup("Edit"));
    GtkWidget *sheet = get_window_for_data(get_user_var_by_name("m"));
    EXPECT_NE(sheet, nullptr);
    if (sheet != nullptr) gtk_widget_destroy(sheet);
    // the data set's sheet from its menu
    click(icon("Data set"), GDK_BUTTON_PRESS, 3);
    ASSERT_TRUE(choose_from_popup("Edit"));
    EXPECT_NE(open_data_sheet_window(), nullptr);
    // kinds without a menu pop up none
    click(icon("Summary"), GDK_BUTTON_PRESS, 3);
    EXPECT_FALSE(choose_from_popup("Display"));
}

} // namespace

namespace {

// Whether the item of the pop-up menu that is up can be chosen.
bool popup_item_sensitive(const char *label)
{
    // Reads the item without activating it, so the menu stays up and the caller goes on to choose
    // from it or to close it. The result is false as well when no visible menu has such an item.
    GList *tops = gtk_window_list_toplevels();
    bool sensitive = false;
    for (GList *l = tops; l != nullptr; l = l->next) {
        GtkWidget *child = gtk_bin_get_child(GTK_BIN(l->data));
        if (!GTK_IS_MENU(child) || !gtk_widget_get_visible(child)) continue;
        GList *items = gtk_container_get_children(GTK_CONTAINER(child));
        for (GList *i = items; i != nullptr; i = i->next) {
            if (!strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)), label)) {
                sensitive = gtk_widget_get_sensitive(GTK_WIDGET(i->data));
            }
        }
        g_list_free(items);
    }
    g_list_free(tops);
    return sensitive;
}

// The toolbar button of the window whose tooltip starts with tip.
GtkWidget *tool_item(windata_t *vwin, const char *tip)
{
    // Returns null if the window has no toolbar or no button matches. Separators and other items
    // are passed over even when the tooltip fits, because the caller emits "clicked" on the
    // result.
    GtkToolbar *tb = GTK_TOOLBAR(vwin->toolbar);
    for (int i = 0; tb != nullptr && i < gtk_toolbar_get_n_items(tb); i++) {
        GtkWidget *it = GTK_WIDGET(gtk_toolbar_get_nth_item(tb, i));
        gchar *t = gtk_widget_get_tooltip_text(it);
        bool match = t != nullptr && g_str_has_prefix(t, tip);
        g_free(t);
        if (match && GTK_IS_TOOL_BUTTON(it)) return it;
    }
    return nullptr;
}

// Takes down a visible menu without choosing from it. Otherwise it would still be up at the next
// click, and the helpers that search for a menu could find the old one.
void close_popups(void)
{
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        GtkWidget *child = gtk_bin_get_child(GTK_BIN(l->data));
        if (GTK_IS_MENU(child) && gtk_widget_get_visible(child)) gtk_menu_shell_deactivate(GTK_MENU_SHELL(child));
    }
    g_list_free(tops);
    drain_events();
}

} // namespace

// A graph goes on the graph page from its menu (greyed once it is there);
// the page's own menu empties it, refuses to save an empty page, and a
// graph deleted from the session leaves the page.
TEST_F(IconView, GraphMenusFillAndEmptyTheGraphPage)
{
    view_session(nullptr, nullptr);
    drain_events();
    // Belongs to the graph entry, so it may be used only up to the deletion at the end of the
    // test.
    const char *fname = session.graphs[0]->fname;
    gui_obj *graph = icon("Graph 1");
    ASSERT_NE(graph, nullptr);
    // offered tells whether the item can be chosen; on_page is the number of graphs on the page
    // after the step.
    struct step { const char *on, *item; bool offered; int on_page; };
    const step steps[] = {
        {"Graph 1", "Add to graph page", true, 1},
        {"Graph 1", "Add to graph page", false, 1},
        {"Graph page", "Clear", true, 0},
        {"Graph 1", "Add to graph page", true, 1},
    };
    bool latex = icon("Graph page") != nullptr;
    for (const step &s : steps) {
        SCOPED_TRACE(std::string(s.on) + ": " + s.item);
        if (icon(s.on) == nullptr) continue;   // no TeX here: no graph page icon
        click(icon(s.on), GDK_BUTTON_PRESS, 3);
        EXPECT_EQ(popup_item_sensitive(s.item), s.offered);
        if (s.offered) {
            EXPECT_TRUE(choose_from_popup(s.item));
        } else {
            close_popups();
        }
        if (latex || strcmp(s.on, "Graph page") != 0) {
            EXPECT_EQ(graph_page_get_n_graphs(), s.on_page);
            EXPECT_EQ(in_graph_page(fname) != 0, s.on_page == 1);
        }
    }
    if (latex) {
        // Empties the page directly, so that the menu's save has nothing to write and must say so.
        clear_graph_page(0);
        click(icon("Graph page"), GDK_BUTTON_PRESS, 3);
        EXPECT_TRUE(choose_from_popup("Save as TeX..."));
        EXPECT_STREQ(dialogs_last_message(), "The graph page is empty");
    }
    // Put on the page by a direct call, so the deletion is tested where there is no graph page
    // icon as well.
    ASSERT_EQ(graph_page_add_file(fname), 0);
    delete_graph_from_session(session.graphs[0]);
    EXPECT_EQ(graph_page_get_n_graphs(), 0);
}

// With "autoicon" on, a closed icon view opens when a model or a bundle
// joins the session, not for a matrix; deleting a user variable by name
// takes its icon with it.
TEST_F(IconView, OpensByItselfForNewObjectsAndDropsDeletedVariables)
{
    struct Case { const char *what; bool opens; };
    const Case cases[] = {
        {"matrix made = I(3)", false},
        {"bundle bmade = _(a=2)", true},
        {"model", true},
        {"text", true},
    };
    // the bundle of the set-up has opened it
    ASSERT_NE(iconview_window(), nullptr);
    // Closed so that the first row starts without a window, as the check at the top of the loop
    // demands.
    gtk_widget_destroy(iconview_window());
    drain_events();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(iconview_window(), nullptr);
        if (!strcmp(c.what, "model")) {
            MODEL *m = sikvo_model_new();
            // The count 2, then series 1 on the constant alone.
            int list[] = {2, 1, 0};
            *m = lsq(list, dataset, OLS, OPT_NONE);
            ASSERT_EQ(add_model_to_session(m, "Auto", ICON_MODEL, nullptr), 0);
        } else if (!strcmp(c.what, "text")) {
            PRN *prn = nullptr;
            bufopen(&prn);
            pputs(prn, "some text\n");
            EXPECT_EQ(real_add_text_to_session(prn, 0, "auto text"), 0);
            sikvo_print_destroy(prn);
        } else {
            run_ok(c.what);
        }
        drain_events();
        EXPECT_EQ(iconview_window() != nullptr, c.opens);
        // A window that opened is closed again, so that the next row shows its own effect.
        if (iconview_window() != nullptr) gtk_widget_destroy(iconview_window());
        drain_events();
    }
    view_session(nullptr, nullptr);
    drain_events();
    ASSERT_NE(icon("made"), nullptr);
    // The kind is passed along with the name. The first call deletes the matrix and its icon; the
    // second finds no such name and returns an error code.
    EXPECT_EQ(session_user_var_destroy_by_name("made", ICON_MATRIX), 0);
    EXPECT_EQ(icon("made"), nullptr);
    EXPECT_EQ(get_matrix_by_name("made"), nullptr);
    EXPECT_EQ(session_user_var_destroy_by_name("made", ICON_MATRIX), ERR_UNKNOWN_SERIES);
    EXPECT_NE(icon("b"), nullptr) << "the bundle b is another kind";
}

// The notes editor's Show/hide item asks whether the notes show when the
// session file is opened.
TEST_F(IconView, NotesToolbarSwitchesShowingOnOpening)
{
    edit_session_notes();
    ASSERT_NE(session_notes_window(), nullptr);
    // The window carries its viewer record under the key "vwin"; the toolbar is reached through
    // that record.
    windata_t *vwin = (windata_t *) g_object_get_data(G_OBJECT(session_notes_window()), "vwin");
    ASSERT_NE(vwin, nullptr);
    GtkWidget *item = tool_item(vwin, "Show/hide");
    ASSERT_NE(item, nullptr);
    // The dialog flips the check button from the state it shows, so two runs take the setting from
    // off to on and back. This works only if the dialog starts from the session's current setting.
    for (bool on : {true, false}) {
        dialog_run run;
        run.input = [](GtkWidget *dlg) {
            GtkWidget *b = find_widget(dlg, GTK_TYPE_CHECK_BUTTON);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b)));
        };
        // Must be queued before the click, because the click is what brings the dialog up.
        queue_input(run);
        g_signal_emit_by_name(item, "clicked");
        drain_events();
        EXPECT_TRUE(run.shown);
        EXPECT_EQ(session.show_notes != 0, on);
    }
}

// A bundle window's bundle is saved under the name given, first offered as
// "bundle" and a number; a cancelled name saves nothing.
TEST_F(IconView, BundleWindowsSaveTheirBundleAsAnIcon)
{
    // ok tells whether the dialog is accepted, typed is the name entered (null keeps the one
    // offered), and offered is the name the entry must show at first.
    struct Case { bool ok; const char *typed; const char *offered; };
    // The number moves on even when the dialog is cancelled or another name is typed: bundle2 is
    // never saved, yet the third window is offered bundle3.
    const Case cases[] = {
        {true, nullptr, "bundle1"},
        {false, nullptr, "bundle2"},
        {true, "kept", "bundle3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offered);
        sikvo_bundle *b = sikvo_bundle_new();
        sikvo_bundle_set_scalar(b, "x", 1.5);
        PRN *prn = nullptr;
        bufopen(&prn);
        pputs(prn, "x = 1.5\n");
        windata_t *vwin = view_buffer(prn, 60, 200, "a bundle", BUNDLE_VIEW, b);
        ASSERT_NE(vwin, nullptr);
        std::string offered;
        dialog_run run;
        run.ok = c.ok;
        run.input = [&offered, &c](GtkWidget *dlg) {
            // Read before the typed name replaces it.
            offered = gtk_entry_get_text(GTK_ENTRY(entry_of(dlg)));
            if (c.typed != nullptr) gtk_entry_set_text(GTK_ENTRY(entry_of(dlg)), c.typed);
        };
        queue_input(run);
        // Clears the changed mark, so that the check below shows whether this save alone set it.
        mark_session_saved();
        bundle_add_as_icon(nullptr, vwin);
        drain_events();
        EXPECT_TRUE(run.shown);
        EXPECT_EQ(offered, c.offered);
        const char *name = c.typed != nullptr ? c.typed : c.offered;
        user_var *uv = get_user_var_of_type_by_name(name, TYPE_BUNDLE);
        EXPECT_EQ(uv != nullptr, c.ok);
        EXPECT_EQ(session_is_modified() != 0, c.ok);
        if (uv != nullptr) {
            // Compares pointers: the variable holds the window's own bundle, not a copy.
            EXPECT_EQ(user_var_get_value(uv), b);
        }
        gtk_widget_destroy(vwin->toplevel);   // the bundle stays with its variable
        drain_events();
        if (uv != nullptr) {
            EXPECT_EQ(user_var_get_value(get_user_var_of_type_by_name(name, TYPE_BUNDLE)), b);
        }
    }
}

// A matrix or a bundle deleted by a script line takes its window and its
// icon along; the variable is gone afterwards.
TEST_F(IconView, DeletingAVariableByCommandClosesItsWindow)
{
    struct Case { const char *name; int type; const char *line; };
    const Case cases[] = {
        {"m", TYPE_MATRIX, "delete m"},
        {"b", TYPE_BUNDLE, "delete b"},
    };
    view_session(nullptr, nullptr);
    drain_events();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        user_var *uv = get_user_var_of_type_by_name(c.name, c.type);
        ASSERT_NE(uv, nullptr);
        GtkWidget *w = nullptr;
        windata_t *printed = nullptr;
        // A matrix can have two windows at once, a printed view filed under its value and an
        // editor filed under its variable. They fare differently when the matrix is deleted: the
        // editor closes, the printed view stays.
        if (c.type == TYPE_MATRIX) {
            click(icon(c.name), GDK_BUTTON_PRESS, 3);
            ASSERT_TRUE(choose_from_popup("View"));
            printed = get_viewer_for_data(user_var_get_value(uv));
            ASSERT_NE(printed, nullptr);
            edit_or_view_matrix(c.name, nullptr);
            drain_events();
            w = get_window_for_data(uv);
        } else {
            open_bundle(uv);
            drain_events();
            windata_t *vwin = get_viewer_for_data(user_var_get_value(uv));
            w = vwin != nullptr ? vwin->toplevel : nullptr;
        }
        ASSERT_NE(w, nullptr);
        // GObject sets w to null when the window is finalized, so the check below needs no access
        // to a widget that may be gone.
        g_object_add_weak_pointer(G_OBJECT(w), (gpointer *) &w);
        ASSERT_NE(icon(c.name), nullptr);
        run_ok(c.line);
        drain_events();
        EXPECT_EQ(w, nullptr) << "the window is closed";
        if (printed != nullptr) {
            // The view outlives the matrix, so its pointer to the data must be cleared; the window
            // is then closed by hand.
            EXPECT_EQ(printed->data, nullptr) << "the printed view keeps only its text";
            gtk_widget_destroy(printed->toplevel);
        }
        EXPECT_EQ(get_user_var_of_type_by_name(c.name, c.type), nullptr);
        gui_obj *left = icon(c.name);
        // Icons are looked up by label, so an icon of another kind with the same label would be no
        // failure.
        EXPECT_TRUE(left == nullptr || left->sort != (c.type == TYPE_MATRIX ? ICON_MATRIX : ICON_BUNDLE));
        if (w != nullptr) gtk_widget_destroy(w);
    }
}

namespace {

// Reads the background that the style gives a widget in a chosen state, without moving the pointer
// over it. Save and restore keep the changed state from sticking to the widget's own style
// context.
GdkRGBA background_of(GtkWidget *w, GtkStateFlags state)
{
    GdkRGBA *c = nullptr;
    GtkStyleContext *ctx = gtk_widget_get_style_context(w);
    gtk_style_context_save(ctx);
    gtk_style_context_set_state(ctx, state);
    // GTK returns the colour as a new copy through c, which is why it is freed after the value has
    // been taken.
    gtk_style_context_get(ctx, state, "background-color", &c, nullptr);
    gtk_style_context_restore(ctx);
    GdkRGBA out = *c;
    gdk_rgba_free(c);
    return out;
}

} // namespace

// The icons sit on white, or on the theme's own background under a dark
// theme; the icon under the pointer turns blue in both.
TEST_F(IconView, BackgroundFollowsTheTheme)
{
    // Points at the buffer of the setting itself, so the strcpy calls below change the setting in
    // place; the old value is kept for the end of the test.
    char *theme = (char *) get_rc_var("themepref")->var;
    std::string saved = theme;
    struct Case { const char *pref; double alpha; };
    // Alpha 1 means an opaque background, expected to be white; alpha 0 is transparent and lets
    // the theme's background show through.
    const Case cases[] = {{"Adwaita", 1.0}, {"Adwaita-dark", 0.0}, {"Windows-10-Dark", 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pref);
        strcpy(theme, c.pref);
        set_up_windows_look();
        view_session(nullptr, nullptr);
        drain_events();
        maybe_shot(iconview_window(), std::string("iconview-") + c.pref);
        // The background is set on the window's child, not on the window.
        GtkWidget *ebox = gtk_bin_get_child(GTK_BIN(iconview_window()));
        GdkRGBA bg = background_of(ebox, GTK_STATE_FLAG_NORMAL);
        EXPECT_DOUBLE_EQ(bg.alpha, c.alpha);
        if (c.alpha > 0) {
            EXPECT_TRUE(bg.red == 1 && bg.green == 1 && bg.blue == 1);
        }
        GtkWidget *model_icon = icon("Model 1")->icon;
        GdkRGBA hover = background_of(model_icon, GTK_STATE_FLAG_PRELIGHT);
        gchar *text = gdk_rgba_to_string(&hover);
        // GDK writes rgb(...) without an alpha part for an opaque colour, so the match also proves
        // that the highlight is not transparent.
        EXPECT_STREQ(text, "rgb(74,144,217)");
        g_free(text);
        GdkRGBA normal = background_of(model_icon, GTK_STATE_FLAG_NORMAL);
        EXPECT_DOUBLE_EQ(normal.alpha, c.alpha);
        // Closed so that the next pass builds the window anew under its own theme.
        gtk_widget_destroy(iconview_window());
        drain_events();
    }
    // The settings outlive this test, so the theme is put back and applied again for the tests
    // that follow.
    strcpy(theme, saved.c_str());
    set_up_windows_look();
}

namespace {

// The middle of a widget on the screen.
void screen_centre(GtkWidget *w, int *x, int *y)
{
    // Adds the toplevel's origin on the screen to the widget's middle within it: an origin of
    // (100, 50) and a 40 by 40 widget at (20, 30) give (140, 100). The window must be realized, as
    // the origin is read from its GdkWindow.
    GtkWidget *top = gtk_widget_get_toplevel(w);
    int ox = 0, oy = 0, wx = 0, wy = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    gtk_widget_translate_coordinates(w, top, gtk_widget_get_allocated_width(w) / 2,
                                     gtk_widget_get_allocated_height(w) / 2, &wx, &wy);
    *x = ox + wx;
    *y = oy + wy;
}

// A drag made with the real pointer of the display (xdotool), from one
// widget to another; the events are served until done() or a time limit.
bool real_drag(GtkWidget *from, GtkWidget *to, const std::function<bool()> &done)
{
    int fx, fy, tx, ty;
    screen_centre(from, &fx, &fy);
    screen_centre(to, &tx, &ty);
    auto num = [](int v) { return std::to_string(v); };
    // One xdotool call runs the whole chain of commands. The short moves and pauses between press
    // and release let the program see the motion with the button held, start the drag and notice
    // the target before the drop.
    std::vector<std::string> args = {
        "xdotool", "mousemove", num(fx), num(fy), "sleep", "0.3", "mousedown", "1", "sleep", "0.2",
        "mousemove", num(fx + 8), num(fy + 8), "sleep", "0.2", "mousemove", num((fx + tx) / 2),
        num((fy + ty) / 2), "sleep", "0.2", "mousemove", num(tx - 3), num(ty), "sleep", "0.2",
        "mousemove", num(tx), num(ty), "sleep", "0.3", "mouseup", "1"};
    std::vector<char *> argv;
    // argv points into the strings of args, so args must stay unchanged until the process has been
    // started.
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    // Started in the background, because this process has to serve the drag events while the
    // pointer moves. Without G_SPAWN_DO_NOT_REAP_CHILD the child watch below would not work.
    if (!g_spawn_async(nullptr, argv.data(), nullptr,
                       (GSpawnFlags) (G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                       nullptr, &pid, nullptr)) {
        return false;
    }
    bool running = true;
    g_child_watch_add(pid, [](GPid p, gint, gpointer r) {
        *(bool *) r = false;
        g_spawn_close_pid(p);
    }, &running);
    gint64 end = g_get_monotonic_time() + 10 * G_TIME_SPAN_SECOND;
    // Goes on until xdotool has exited and the drop has taken effect, or ten seconds have passed.
    // The iteration does not block, so the time limit is checked even when no events arrive; the
    // short sleep keeps the loop from spinning.
    while ((running || !done()) && g_get_monotonic_time() < end) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
    }
    drain_events();
    return done();
}

} // namespace

// A model icon dragged onto the model table joins the table; a graph icon
// dragged onto the graph page goes on the page.
TEST_F(IconView, DraggedIconsLandOnTheModelTableAndTheGraphPage)
{
    gchar *xdotool = g_find_program_in_path("xdotool");
    if (xdotool == nullptr) GTEST_SKIP() << "xdotool is not installed";
    g_free(xdotool);
    view_session(nullptr, nullptr);
    gint64 end = g_get_monotonic_time() + 10 * G_TIME_SPAN_SECOND;
    // Screen positions make sense only once the window is mapped, so events are served until then,
    // for ten seconds at most.
    while (!gtk_widget_get_mapped(iconview_window()) && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, FALSE);
    }
    drain_events();
    const MODEL *pmod = (const MODEL *) session.models[0]->ptr;
    const char *fname = session.graphs[0]->fname;
    // landed is checked before the drag, to show that the object is not there yet, and again by
    // real_drag to see when the drop has worked.
    struct Case { const char *from, *to; std::function<bool()> landed; };
    const Case cases[] = {
        {"Model 1", "Model table", [pmod] { return in_model_table(pmod) != 0; }},
        {"Graph 1", "Graph page", [fname] { return in_graph_page(fname) != 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        if (icon(c.to) == nullptr) continue;   // no TeX here: no graph page icon
        ASSERT_FALSE(c.landed());
        EXPECT_TRUE(real_drag(icon(c.from)->icon, icon(c.to)->icon, c.landed));
    }
}

// "View using gnuplot" on a graph icon: the session's copy loses its PNG
// terminal, and gnuplot is started on a script that draws in a window of
// its own and waits for it to be closed.
TEST_F(IconView, ViewUsingGnuplotStartsGnuplotOnTheGraph)
{
    fake_gnuplot gp(" dumb png wxt svg\n");
    char *path = session_graph_get_filename(session.graphs[0]);
    // Replaces the graph's file with one that sets a PNG terminal and an output file, the two
    // settings that must not reach the script for the window.
    ASSERT_TRUE(g_file_set_contents(path, "set term pngcairo font \"sans,8\"\nset output 'g.png'\n"
                                          "set title 'x1'\nplot x\n", -1, nullptr));
    view_session(nullptr, nullptr);
    drain_events();
    click(icon("Graph 1"), GDK_BUTTON_PRESS, 3);
    ASSERT_TRUE(choose_from_popup("View using gnuplot"));
    // gnuplot runs as a separate process, so the test waits for the script before it reads what
    // was passed.
    std::string script = gp.wait_for_script();
    EXPECT_EQ(gp.wait_for(gp.args),
              "-persist\n" + std::string(sikvo_dotdir()) + "showtmp.gp\nGNUTERM=wxt\n");
    // rfind with position 0 can match only at the start, so this asks whether the script begins
    // with the window terminal.
    EXPECT_EQ(script.rfind("set term wxt ", 0), 0u) << script;
    EXPECT_NE(script.find("set title 'x1'\nplot x\n"), std::string::npos) << script;
    // The newline in front limits the search to whole commands, so a terminal line turned into a
    // comment does not count.
    EXPECT_EQ(script.find("\nset term png"), std::string::npos) << script;
    EXPECT_EQ(script.find("set output"), std::string::npos) << script;
    EXPECT_TRUE(g_str_has_suffix(script.c_str(), "pause mouse close\n")) << script;
    std::string kept = read_file(path, "<missing>");
    EXPECT_EQ(kept.rfind("set term png", 0), std::string::npos) << kept;   // kept as a comment
    EXPECT_EQ(kept.find("set output"), std::string::npos) << kept;
    EXPECT_NE(kept.find("plot x"), std::string::npos) << kept;
    g_free(path);
}

// The graph page icon is there when the LaTeX program of the settings is.
TEST_F(IconView, GraphPageIconFollowsTheLatexSetting)
{
    // The setting is a global buffer that the test overwrites, so its text is copied here and
    // written back at the end.
    std::string saved = latex;
    struct Case { const char *program; bool shown; };
    // "sh" merely stands for a program that can be found; the icon depends on finding the program,
    // not on running it.
    const Case cases[] = {{"sh", true}, {"no-such-latex-program", false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        g_strlcpy(latex, c.program, MAXLEN);
        view_session(nullptr, nullptr);
        drain_events();
        EXPECT_EQ(icon("Graph page") != nullptr, c.shown);
        // Closed so that the next pass builds its icons with the new setting.
        gtk_widget_destroy(iconview_window());
        drain_events();
    }
    g_strlcpy(latex, saved.c_str(), MAXLEN);
}

namespace {

// Queued for steps in which no file chooser should appear: if one does, it sets the flag behind
// seen and cancels, so the test fails on the flag and does not hang.
void note_chooser(GtkWidget *dlg, gpointer seen)
{
    *(bool *) seen = true;
    gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL);
}

} // namespace

// "Save session" from the background menu: the first save asks for a file,
// later ones write to it; greyed from a save until the next change.
TEST_F(IconView, SaveSessionAsksForAFileOnlyTheFirstTime)
{
    dialogs_set_test_mode(1);
    view_session(nullptr, nullptr);
    drain_events();
    gchar *tmp = g_dir_make_tmp("iconsave_XXXXXX", nullptr);
    std::string dir = tmp, path = dir + "/kept.sikvo";
    g_free(tmp);
    GtkWidget *ebox = gtk_bin_get_child(GTK_BIN(iconview_window()));
    // change marks the session as changed before the step, offered is whether the menu item can be
    // chosen, and asks is whether a file chooser is expected.
    struct Step { bool change; bool offered; bool asks; };
    // The first save asks for the file; straight after it the item is greyed; after another change
    // it can be chosen again and writes to the same file without asking.
    const Step steps[] = {{true, true, true}, {false, false, false}, {true, true, false}};
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string("change ") + (s.change ? "yes" : "no") + ", asks " + (s.asks ? "yes" : "no"));
        if (s.change) mark_session_changed();
        // Removed before each step, so that finding the file afterwards proves that this step
        // wrote it.
        g_remove(path.c_str());
        bool chooser = false;
        if (s.asks) {
            dialog_test_queue_file(path.c_str(), -1);
        } else {
            dialog_test_queue_action(note_chooser, &chooser);
        }
        GdkEvent *ev = gdk_event_new(GDK_BUTTON_PRESS);
        // gdk_event_free drops a reference to the event's window, so the event has to be given one
        // of its own.
        ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(ebox)));
        ev->button.button = 3;
        ev->button.device = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
        gtk_widget_event(ebox, ev);
        gdk_event_free(ev);
        drain_events();
        EXPECT_EQ(popup_item_sensitive("Save session"), s.offered);
        if (!s.offered) {
            close_popups();
            // The queued action points to chooser, a local of this pass, so it must not be left
            // for a later dialog.
            dialog_test_clear_queue();
            continue;
        }
        ASSERT_TRUE(choose_from_popup("Save session"));
        EXPECT_FALSE(chooser);
        dialog_test_clear_queue();
        EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << dialogs_last_message();
        EXPECT_EQ(path, sessionfile);
        EXPECT_FALSE(session_is_modified());
    }
    // g_rmdir removes only an empty directory, so the file has to go first.
    g_remove(path.c_str());
    g_rmdir(dir.c_str());
}
