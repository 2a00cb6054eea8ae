// Package calls from the GUI: the argument dialog's widgets for every
// kind of parameter and the call line they make, remembered arguments,
// the registry of menu-attached packages with its menu item, its file
// across a restart and the "include" line, and the refusals.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "cmdunit_test_util.h"
#include "datafiles.h"
#include "datafiles_priv.h"
#include "dialog_steps_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fncall.h"
#include "fncall_priv.h"
#include "gui_test_util.h"
#include "pkg_server.h"
#include "temp_home.h"
#include "selector.h"
#include "selector_priv.h"
#include "selector_test_util.h"
#include "viewers.h"
#include "mainwin_data_util.h"
#include "test_mainwin_fixture.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Installs a fixture package: the path of the installed file, empty when
// the install failed.
std::string install_fixture_package(const char *fixture)
{
    char *where = nullptr;
    std::string src = test_fixture_path(fixture);
    EXPECT_EQ(install_function_package(src.c_str(), &where, nullptr), 0) << sikvo_errmsg_get();
    std::string path = where ? where : "";
    free(where);
    return path;
}

std::string installed_alltypes(void)
{
    static std::string path;
    if (path.empty()) path = install_fixture_package("packages/alltypes.spk");
    return path;
}

fncall_info *dialog_info(void)
{
    GtkWidget *dlg = fncall_open_dialog();
    if (dlg == nullptr) return nullptr;
    GtkWidget *w = find_first(dlg, [](GtkWidget *c) { return g_object_get_data(G_OBJECT(c), "cinfo") != nullptr; });
    return w ? static_cast<fncall_info *>(g_object_get_data(G_OBJECT(w), "cinfo")) : nullptr;
}

void set_combo_text(GtkWidget *combo, const char *text)
{
    gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), text);
    g_signal_emit_by_name(combo, "changed");
}

// The texts a combo box offers, in order.
std::vector<std::string> combo_texts(GtkWidget *combo)
{
    return model_column(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)), 0);
}

// The log since from, with the lines it broke for width joined again.
std::string last_log_lines(size_t from)
{
    std::string log = logged();
    log = log.size() > from ? log.substr(from) : "";
    for (size_t p; (p = log.find(" \\\n  ")) != std::string::npos;) log.replace(p, 5, " ");
    return log;
}

void close_windows_but_main(void)
{
    if (GtkWidget *d = fncall_open_dialog()) gtk_widget_destroy(d);
    close_program_windows_but_main();
}

struct FncallTest : ::testing::Test {
    void SetUp() override
    {
        test_main_window();
        test_set_dataset(plain_series(3), 6);
        // no trends: the series selectors pass those over
        for (int v = 1; v <= 3; v++) {
            for (int t = 0; t < 6; t++) dataset->Z[v][t] = (t + 1) * (t + v);
        }
        ASSERT_FALSE(installed_alltypes().empty());
    }
    void TearDown() override
    {
        close_windows_but_main();
        function_call_cleanup();
        destroy_user_vars();
    }
};

TEST_F(FncallTest, ArgumentWidgetsMakeTheCallLine)
{
    struct Case {
        const char *what;
        int level;          // index of the value-label combo
        double alpha;
        int t0;             // 0-based, as the spinner holds it
        const char *y, *title, *out, *count;
        const char *line;   // the call, after the temporary bundle's name
    };
    const Case cases[] = {
        {"as preset", -1, -1, -1, nullptr, nullptr, nullptr, nullptr,
         "alltypes(1, 1, 2, 0.5, x1, null, null, null, null, null, null, null)"},
        {"chosen values", 2, 0.25, 0, "x3", "my \"title\"", "mm", nullptr,
         "alltypes(1, 2, 1, 0.25, x3, null, null, \"my \\\"title\\\"\", null, &mm, null, null)"},
        {"a literal for a pointer", -1, -1, -1, nullptr, nullptr, nullptr, "5",
         "alltypes(1, 2, 1, 0.25, x3, null, null, null, null, &mm, &FNARG11, null)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open_function_package("alltypes", installed_alltypes().c_str(), mdata);
        fncall_info *cinfo = dialog_info();
        ASSERT_NE(cinfo, nullptr);
        ASSERT_EQ(cinfo->n_params, 12);
        EXPECT_TRUE(GTK_IS_CHECK_BUTTON(cinfo->selectors[0]));
        EXPECT_TRUE(GTK_IS_COMBO_BOX(cinfo->selectors[1]));
        EXPECT_TRUE(GTK_IS_SPIN_BUTTON(cinfo->selectors[2]));
        EXPECT_TRUE(GTK_IS_SPIN_BUTTON(cinfo->selectors[3]));
        EXPECT_TRUE(GTK_IS_ENTRY(cinfo->selectors[7]));
        if (c.level >= 0) gtk_combo_box_set_active(GTK_COMBO_BOX(cinfo->selectors[1]), c.level);
        if (c.t0 >= 0) gtk_spin_button_set_value(GTK_SPIN_BUTTON(cinfo->selectors[2]), c.t0);
        if (c.alpha >= 0) gtk_spin_button_set_value(GTK_SPIN_BUTTON(cinfo->selectors[3]), c.alpha);
        if (c.y) set_combo_text(cinfo->selectors[4], c.y);
        if (c.title) gtk_entry_set_text(GTK_ENTRY(cinfo->selectors[7]), c.title);
        if (c.out) set_combo_text(cinfo->selectors[9], c.out);
        if (c.count) set_combo_text(cinfo->selectors[10], c.count);
        size_t before = logged().size();
        press_button(fncall_open_dialog(), (gpointer) "gtk-ok");
        drain_events();
        EXPECT_EQ(fncall_open_dialog(), nullptr);
        std::string rec = last_log_lines(before);
        EXPECT_NE(rec.find(std::string(" = ") + c.line), std::string::npos) << rec;
        EXPECT_EQ(rec.find("include"), std::string::npos) << rec;
        if (c.count) {
            // its variable is made for the call, logged before it, and dropped after
            EXPECT_NE(rec.find("FNARG11=5\n"), std::string::npos) << rec;
            EXPECT_FALSE(sikvo_is_user_var("FNARG11"));
        }
        if (c.out) {
            sikvo_matrix *mm = get_matrix_by_name("mm");
            ASSERT_NE(mm, nullptr);
            EXPECT_EQ(mm->rows, 2);
        }
        close_windows_but_main();
    }
    // the dialog opens again with the last call's arguments
    open_function_package("alltypes", installed_alltypes().c_str(), mdata);
    fncall_info *cinfo = dialog_info();
    ASSERT_NE(cinfo, nullptr);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(cinfo->selectors[1])), 2);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(cinfo->selectors[2])), 0);
    EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(cinfo->selectors[3])), 0.25);
    // a literal for a pointer comes back as typed, not as the variable made for it
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(cinfo->selectors[10])))), "5");
    fncall_close(nullptr, cinfo);
    drain_events();
    // after the session closes nothing is remembered
    function_call_cleanup();
    open_function_package("alltypes", installed_alltypes().c_str(), mdata);
    cinfo = dialog_info();
    ASSERT_NE(cinfo, nullptr);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(cinfo->selectors[1])), 1);
}

TEST_F(FncallTest, RefusalsKeepTheDialogOpen)
{
    open_function_package("alltypes", installed_alltypes().c_str(), mdata);
    fncall_info *cinfo = dialog_info();
    ASSERT_NE(cinfo, nullptr);
    set_combo_text(cinfo->selectors[4], "");
    int n = dialogs_n_messages();
    press_button(fncall_open_dialog(), (gpointer) "gtk-ok");
    drain_events();
    ASSERT_NE(fncall_open_dialog(), nullptr);
    EXPECT_GT(dialogs_n_messages(), n);
    EXPECT_STREQ(dialogs_last_message(), "Argument 5 (y) is missing");
    // a value the function refuses: its error, nothing recorded
    set_combo_text(cinfo->selectors[4], "x1");
    set_combo_text(cinfo->selectors[6], "nosuchmatrix");
    size_t before = logged().size();
    press_button(fncall_open_dialog(), (gpointer) "gtk-apply");
    drain_events();
    EXPECT_NE(fncall_open_dialog(), nullptr);
    EXPECT_EQ(last_log_lines(before), "");
}

TEST_F(FncallTest, RegisteredPackagesGetAMenuItemAndAnIncludeLine)
{
    std::string reg = std::string(sikvo_dotdir()) + "functions/packages.xml";
    ASSERT_EQ(update_gui_package_info("alltypes", installed_alltypes().c_str(), "All & <types>", "/Tools", 0, 0, 0,
                                      0), 0);
    GtkAction *a = gtk_ui_manager_get_action(mdata->ui, "/menubar/Tools/All & <types>");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(gtk_action_get_label(a), "All & <types>");
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        gtk_action_activate(a);
        ASSERT_NE(fncall_open_dialog(), nullptr);
        size_t before = logged().size();
        press_button(fncall_open_dialog(), (gpointer) "gtk-ok");
        drain_events();
        std::string rec = last_log_lines(before);
        EXPECT_EQ(rec.find("include alltypes.spk") != std::string::npos, round == 0) << rec;
        EXPECT_NE(rec.find("alltypes(1, 1, 2, 0.5, x1"), std::string::npos) << rec;
        close_windows_but_main();
    }
    // written at exit with its values escaped, and read back at the next
    // start, which adds the default rows to a file that lacks them
    auto file_text = [&reg]() {
        std::ifstream in(reg);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    destroy_gui_package_info();
    ASSERT_EQ(gtk_ui_manager_get_action(mdata->ui, "/menubar/Tools/All & <types>"), nullptr);
    EXPECT_NE(file_text().find("label=\"All &amp; &lt;types&gt;\" path=\"/menubar/Tools\""), std::string::npos)
        << file_text();
    maybe_add_packages_to_menus(mdata);
    a = gtk_ui_manager_get_action(mdata->ui, "/menubar/Tools/All & <types>");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(n_user_handled_packages(), 4);
    destroy_gui_package_info();
    EXPECT_NE(file_text().find("name=\"damlu_k\" label=\"Predicted values\" model-window=\"true\" "
                               "model-requirement=\"tobit\""), std::string::npos) << file_text();
    // detached: the item goes, and with no entry left the file goes too
    maybe_add_packages_to_menus(mdata);
    for (const char *n : {"alltypes", "wirmcusk", "damlu_k", "ku_zimbo"}) gui_function_pkg_unregister(n);
    EXPECT_EQ(gtk_ui_manager_get_action(mdata->ui, "/menubar/Tools/All & <types>"), nullptr);
    destroy_gui_package_info();
    EXPECT_FALSE(g_file_test(reg.c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(FncallTest, LocalPackageBrowserListsAndCalls)
{
    show_local_funcs();
    windata_t *b = get_browser_for_role(LocalSpk, nullptr);
    ASSERT_NE(b, nullptr);
    GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(b->listbox));
    std::vector<std::string> names;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar *n = nullptr;
        gtk_tree_model_get(m, &it, 0, &n, -1);
        names.push_back(n);
        g_free(n);
    }
    EXPECT_TRUE(contains(names, "alltypes"));
    GtkWidget *add = (GtkWidget *) g_object_get_data(G_OBJECT(b->toolbar), "add-button");
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(gtk_widget_get_sensitive(add));
    spk_browser_double_click(b);
    EXPECT_NE(fncall_open_dialog(), nullptr);
}

// A regressor of the calling model (its coefficient position), a series of
// the list the package's list-maker gives, and a weight that the ui-maker
// makes depend on a check button.
TEST_F(FncallTest, PickedArgumentsAndADependentWeight)
{
    std::string path = install_fixture_package("packages/pickargs.spk");
    ASSERT_FALSE(path.empty());
    for (const char *l : {"series a = sin(obs)", "series b = cos(2*obs)", "series x1 = a + b + obs*obs/10",
                          "ols x1 0 a b"}) {
        ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l << ": " << sikvo_errmsg_get();
    }
    int type = 0;
    auto *pmod = static_cast<MODEL *>(get_last_model(&type));
    sikvo_object_ref(pmod, OBJ_MODEL);

    const struct {
        int regressor, series;   // combo positions
        bool on;
        const char *line;
    } cases[] = {
        {0, 0, false, "pickargs(2, 1, 0, 0.5)"},
        {1, 4, true, "pickargs(3, 5, 1, 0.5)"},
    };
    for (const auto &c : cases) {
        windata_t *mwin = show_model(pmod);
        ASSERT_NE(mwin, nullptr);
        open_function_package("pickargs", path.c_str(), mwin);
        fncall_info *cinfo = dialog_info();
        ASSERT_NE(cinfo, nullptr) << dialogs_last_message();
        ASSERT_EQ(cinfo->n_params, 4);
        GtkWidget *k = cinfo->selectors[0], *v = cinfo->selectors[1], *on = cinfo->selectors[2],
                  *w = cinfo->selectors[3];
        ASSERT_TRUE(GTK_IS_COMBO_BOX(k) && GTK_IS_COMBO_BOX(v));
        EXPECT_EQ(combo_texts(k), std::vector<std::string>({"a", "b"}));
        EXPECT_EQ(combo_texts(v), std::vector<std::string>({"x1", "x2", "x3", "a", "b"}));
        EXPECT_FALSE(gtk_widget_get_sensitive(w)) << "the weight waits for its check button";
        gtk_combo_box_set_active(GTK_COMBO_BOX(k), c.regressor);
        gtk_combo_box_set_active(GTK_COMBO_BOX(v), c.series);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(on), c.on);
        EXPECT_EQ(gtk_widget_get_sensitive(w), c.on);
        size_t before = logged().size();
        press_button(fncall_open_dialog(), (gpointer) "gtk-ok");
        drain_events();
        EXPECT_NE(last_log_lines(before).find(c.line), std::string::npos) << last_log_lines(before);
        close_windows_but_main();
    }
    // without a model to pick from, the dialog is not set up
    const int n = dialogs_n_messages();
    open_function_package("pickargs", path.c_str(), mdata);
    EXPECT_EQ(fncall_open_dialog(), nullptr);
    EXPECT_GT(dialogs_n_messages(), n);
    sikvo_object_unref(pmod, OBJ_MODEL);
}

// The "+" button beside argument i's selector, or NULL.
GtkWidget *plus_button(fncall_info *cinfo, int i)
{
    GtkWidget *combo = cinfo->selectors[(size_t) i];
    return find_first(cinfo->dlg, [combo](GtkWidget *w) {
        return GTK_IS_BUTTON(w) && g_object_get_data(G_OBJECT(w), "combo") == combo;
    });
}

std::string entry_text_of(GtkWidget *combo)
{
    return gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))));
}

// Puts the named series on the right of the open list selection, as the
// user's moves do.
void choose_series(selector *sr, const std::vector<std::string> &names)
{
    GtkListStore *store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(sr->right_list1)));
    gtk_list_store_clear(store);
    for (const std::string &n : names) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, COL_ID, current_series_index(dataset, n.c_str()), COL_LAG, 0, COL_NAME,
                           n.c_str(), -1);
    }
}

// Lists, series and matrices made through the "+" buttons of the call
// dialog go into its selectors and the log, and the call uses them.
TEST_F(FncallTest, PlusButtonsMakeNewArguments)
{
    open_function_package("alltypes", installed_alltypes().c_str(), mdata);
    fncall_info *cinfo = dialog_info();
    ASSERT_NE(cinfo, nullptr);
    const struct {
        int arg;
        const char *tip;   // NULL: no "+" button
    } buttons[] = {
        {0, nullptr}, {1, nullptr}, {2, nullptr}, {3, nullptr}, {4, "Define series"}, {5, "Define list"},
        {6, "Define matrix"}, {7, nullptr}, {8, nullptr}, {9, "Define matrix"}, {10, nullptr}, {11, "Define series"},
    };
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.arg);
        GtkWidget *plus = plus_button(cinfo, b.arg);
        ASSERT_EQ(plus != nullptr, b.tip != nullptr);
        if (plus != nullptr) {
            gchar *tip = gtk_widget_get_tooltip_text(plus);
            EXPECT_STREQ(tip, b.tip);
            g_free(tip);
        }
    }

    // a list: the name offered is the parameter's; without a name the
    // selection stays open
    gtk_button_clicked(GTK_BUTTON(plus_button(cinfo, 5)));
    selector *sr = get_open_selector();
    ASSERT_NE(sr, nullptr);
    EXPECT_STREQ(selector_entry_text(sr), "X");
    choose_series(sr, {"x1", "x3"});
    gtk_entry_set_text(GTK_ENTRY(sr->extra[0]), "");
    selector_doit(nullptr, sr);
    EXPECT_STREQ(dialogs_last_message(), "No name was given for the list");
    ASSERT_EQ(get_open_selector(), sr);
    gtk_entry_set_text(GTK_ENTRY(sr->extra[0]), "X");
    size_t before = logged().size();
    selector_doit(nullptr, sr);
    drain_events();
    EXPECT_EQ(get_open_selector(), nullptr);
    const int *X = get_list_by_name("X");
    ASSERT_NE(X, nullptr);
    EXPECT_EQ(X[0], 2);
    EXPECT_EQ(entry_text_of(cinfo->selectors[5]), "X");
    EXPECT_NE(last_log_lines(before).find("list X = x1 x3\n"), std::string::npos) << last_log_lines(before);

    // a series: the launching selector takes it, the other keeps its choice
    gtk_button_clicked(GTK_BUTTON(plus_button(cinfo, 4)));
    ASSERT_NE(open_edit_dialog, nullptr);
    gtk_entry_set_text(GTK_ENTRY(entry_of(open_edit_dialog)), "z = x1 * 2");
    press_button(open_edit_dialog, (gpointer) "gtk-ok");
    drain_events();
    ASSERT_GT(current_series_index(dataset, "z"), 0) << dialogs_last_message();
    EXPECT_EQ(entry_text_of(cinfo->selectors[4]), "z");
    EXPECT_EQ(entry_text_of(cinfo->selectors[11]), "[null]");
    EXPECT_TRUE(contains(combo_texts(cinfo->selectors[11]), "z"));

    // a matrix, named after its parameter by the new-matrix dialog
    dialog_run run;
    run.input = [](GtkWidget *dlg) {
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry_of(dlg, 0))), "M");
        EXPECT_NE(find_radio(dlg, "Build from series"), nullptr);
        set_toggle_label(dlg, "Build from formula", true);
        gtk_entry_set_text(GTK_ENTRY(entry_of(dlg, 1)), "I(2)");
    };
    queue_input(run);
    gtk_button_clicked(GTK_BUTTON(plus_button(cinfo, 6)));
    drain_events();
    ASSERT_NE(get_matrix_by_name("M"), nullptr) << dialogs_last_message();
    EXPECT_EQ(entry_text_of(cinfo->selectors[6]), "M");
    EXPECT_TRUE(contains(combo_texts(cinfo->selectors[9]), "M"));
    EXPECT_EQ(entry_text_of(cinfo->selectors[9]), "") << "it showed nothing and still does";

    before = logged().size();
    press_button(fncall_open_dialog(), (gpointer) "gtk-ok");
    drain_events();
    EXPECT_NE(last_log_lines(before).find("alltypes(1, 1, 2, 0.5, z, X, M, null, null, null, null, null)"),
              std::string::npos) << last_log_lines(before);
}

// The main window's "Define list": the core's note is shown, an empty
// list is made only when the user says so, and each list is logged.
TEST_F(FncallTest, DefineListFromTheMainWindow)
{
    const struct {
        const char *name;
        std::vector<std::string> members;
        int answer;          // to "Really create an empty list?" (Yes: accept), 0 for none
        const char *logged;  // NULL: no list
        const char *message;
    } cases[] = {
        {"L2", {"x1", "x2"}, 0, "list L2 = x1 x2", "Added list L2\n"},
        {"L3", {}, GTK_RESPONSE_REJECT, nullptr, nullptr},
        {"L3", {}, GTK_RESPONSE_ACCEPT, "list L3 = null", "Added list L3\n"},
        {"2bad", {"x1"}, 0, nullptr, "First char of name ('2') is bad\n(first must be alphabetical)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gui_define_list(nullptr, nullptr);
        selector *sr = get_open_selector();
        ASSERT_NE(sr, nullptr);
        gtk_entry_set_text(GTK_ENTRY(sr->extra[0]), c.name);
        choose_series(sr, c.members);
        if (c.answer) dialog_test_queue_response(c.answer);
        size_t before = logged().size();
        selector_doit(nullptr, sr);
        drain_events();
        EXPECT_EQ(get_list_by_name(c.name) != nullptr, c.logged != nullptr);
        if (c.logged) {
            EXPECT_EQ(get_open_selector(), nullptr);
            EXPECT_TRUE(g_str_has_suffix(("\n" + last_log_lines(before)).c_str(), (std::string("\n") + c.logged + "\n").c_str()))
                << last_log_lines(before);
        } else {
            EXPECT_EQ(last_log_lines(before), "");
            if (GtkWidget *d = selector_get_window(get_open_selector())) gtk_widget_destroy(d);
            drain_events();
        }
        if (c.message) {
            EXPECT_STREQ(dialogs_last_message(), c.message);
        }
    }
}

std::vector<std::string> list_column(windata_t *b, int col)
{
    return model_column(gtk_tree_view_get_model(GTK_TREE_VIEW(b->listbox)), col);
}

void choose_revert(GtkWidget *dlg, gpointer)
{
    GtkWidget *r = find_radio(dlg, "Revert to installed packages");
    ASSERT_NE(r, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r), TRUE);
    press_button(dlg, (gpointer) "gtk-ok");
}

bool toolbar_button_on(windata_t *b, const char *key)
{
    auto *w = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(b->toolbar), key));
    return w != nullptr && gtk_widget_get_sensitive(w);
}

// A "functions" folder of the user's holding a copy of alltypes in a
// folder of its own, with an "examples" folder.
std::string alltypes_copy_folder(void)
{
    std::string root = std::string(test_home_dir()) + "/mine/functions";
    std::string own = root + "/alltypes";
    g_mkdir_with_parents((own + "/examples").c_str(), 0755);
    gchar *text = nullptr;
    g_file_get_contents(test_fixture_path("packages/alltypes.spk").c_str(), &text, nullptr, nullptr);
    EXPECT_TRUE(text != nullptr && g_file_set_contents((own + "/alltypes.spk").c_str(), text, -1, nullptr));
    g_free(text);
    return root;
}

// The local browser lists a folder of the user's choice in place of the
// installed packages, and back; a package in a folder of its own with
// examples offers them as its resources.
TEST_F(FncallTest, LocalBrowserListsAnotherFolderAndItsResources)
{
    const std::string root = alltypes_copy_folder(), own = root + "/alltypes";
    std::string empty = std::string(test_home_dir()) + "/nothing";
    ASSERT_EQ(g_mkdir_with_parents(empty.c_str(), 0755), 0);
    std::string example = own + "/examples/demo.inp";
    ASSERT_TRUE(g_file_set_contents(example.c_str(), "series d = x1 * 2\n", -1, nullptr));

    show_local_funcs();
    windata_t *b = get_browser_for_role(LocalSpk, nullptr);
    ASSERT_NE(b, nullptr);
    const std::vector<std::string> installed = list_column(b, 0);
    EXPECT_EQ(spk_browser_get_alt_path(), nullptr);
    EXPECT_FALSE(toolbar_button_on(b, "res-button")) << "installed directly in the functions folder";

    const struct {
        std::string folder;
        int answer;          // to "Replace the current listing?", 0 when not asked
        bool listed;
        const char *message;
    } cases[] = {
        {empty, 0, false, "No function files were found"},
        {root, GTK_RESPONSE_REJECT, false, nullptr},
        {root, GTK_RESPONSE_ACCEPT, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        const int n = dialogs_n_messages();
        dialog_test_queue_file(c.folder.c_str(), -1);
        if (c.answer) dialog_test_queue_response(c.answer);
        alt_funcs_dir(nullptr, b);
        drain_events();
        char *alt = spk_browser_get_alt_path();
        EXPECT_EQ(alt != nullptr, c.listed);
        if (c.listed) {
            EXPECT_EQ(std::string(alt), root);
            EXPECT_EQ(list_column(b, 0), std::vector<std::string>({"alltypes"}));
            EXPECT_EQ(list_column(b, 5), std::vector<std::string>({own}));
        } else {
            EXPECT_EQ(list_column(b, 0), installed);
        }
        free(alt);
        if (c.message) {
            EXPECT_STREQ(dialogs_last_message(), c.message);
        } else {
            EXPECT_EQ(dialogs_n_messages(), n);
        }
    }
    // a package file named without its folder is looked for there first
    ASSERT_EQ(run_tuvik_line("include alltypes.spk", CONSOLE_EXEC), 0) << sikvo_errmsg_get();
    const char *loaded = get_function_package_path_by_name("alltypes");
    EXPECT_STREQ(loaded, (own + "/alltypes.spk").c_str());
    // its examples are its resources: the chooser starts there and opens the script
    EXPECT_TRUE(toolbar_button_on(b, "res-button"));
    EXPECT_FALSE(toolbar_button_on(b, "doc-button")) << "no PDF documentation";
    dialog_test_queue_file(example.c_str(), -1);
    show_package_resources(nullptr, b);
    drain_events();
    EXPECT_NE(get_editor_for_file(example.c_str()), nullptr);
    // back to the installed packages
    dialog_test_queue_action(choose_revert, nullptr);
    alt_funcs_dir(nullptr, b);
    drain_events();
    EXPECT_EQ(spk_browser_get_alt_path(), nullptr);
    EXPECT_EQ(list_column(b, 0), installed);
}

// A menu entry of an add-on that is not here yet: the add-on comes from
// the package server once the user agrees, and its dialog opens headed
// as the state-space package's, whose matrices are not built from series.
TEST_F(FncallTest, MissingAddonComesFromTheServerForItsMenuEntry)
{
    pkg_server srv;
    ASSERT_GT(srv.port, 0);
    libset_set_by_name("package_server", srv.base().c_str());
    GtkAction *a = gtk_action_new("RDmox", "RDmox", nullptr, nullptr);
    dialog_test_queue_response(GTK_RESPONSE_REJECT);
    spk_menu_callback(a, mdata);
    EXPECT_EQ(fncall_open_dialog(), nullptr) << "declined";
    EXPECT_EQ(sikvo_addon_get_path("RDmox"), nullptr);

    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
    spk_menu_callback(a, mdata);
    g_object_unref(a);
    fncall_info *cinfo = dialog_info();
    ASSERT_NE(cinfo, nullptr) << dialogs_last_message();
    char *path = sikvo_addon_get_path("RDmox");
    EXPECT_NE(path, nullptr);
    free(path);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(cinfo->dlg)), "sikvo: RDmox 1.2");
    EXPECT_NE(find_first(cinfo->dlg, [](GtkWidget *w) {
        return GTK_IS_LABEL(w) && strcmp(gtk_label_get_text(GTK_LABEL(w)), "State space model (see Help for more)") == 0;
    }), nullptr);

    dialog_run run;
    run.input = [](GtkWidget *dlg) {
        EXPECT_EQ(find_radio(dlg, "Build from series"), nullptr);
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry_of(dlg, 0))), "m");
        gtk_entry_set_text(GTK_ENTRY(entry_of(dlg, 1)), "I(3)");
    };
    queue_input(run);
    gtk_button_clicked(GTK_BUTTON(plus_button(cinfo, 0)));
    drain_events();
    EXPECT_EQ(entry_text_of(cinfo->selectors[0]), "m");
    size_t before = logged().size();
    press_button(fncall_open_dialog(), (gpointer) "gtk-ok");
    drain_events();
    EXPECT_NE(last_log_lines(before).find("RDmox_scale(m, 2)"), std::string::npos) << last_log_lines(before);
}

// The predictions package offers its last kind only after models that
// are neither ordered nor multinomial.
TEST_F(FncallTest, PredictionKindsFollowTheCallingModel)
{
    std::string path = install_fixture_package("packages/qo-tuz.spk");
    ASSERT_FALSE(path.empty());
    for (const char *l : {"set seed 7", "series x = normal()", "series y = (x > -0.5) + (x + normal() > 0.5)"}) {
        ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l << ": " << sikvo_errmsg_get();
    }
    const struct {
        const char *estimate;
        std::vector<std::string> kinds;
    } cases[] = {
        {"probit y 0 x", {"probabilities", "index"}},
        {"ols y 0 x", {"probabilities", "index", "category"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.estimate);
        ASSERT_EQ(run_tuvik_line(c.estimate, CONSOLE_EXEC), 0) << sikvo_errmsg_get();
        int type = 0;
        auto *pmod = static_cast<MODEL *>(get_last_model(&type));
        sikvo_object_ref(pmod, OBJ_MODEL);
        windata_t *mwin = show_model(pmod);
        ASSERT_NE(mwin, nullptr);
        open_function_package("qo-tuz", path.c_str(), mwin);
        fncall_info *cinfo = dialog_info();
        ASSERT_NE(cinfo, nullptr) << dialogs_last_message();
        EXPECT_EQ(combo_texts(cinfo->selectors[0]), c.kinds);
        close_windows_but_main();
        sikvo_object_unref(pmod, OBJ_MODEL);
    }
}

// A list parameter whose ui bundle leaves out the series of another
// list, the constant and lists of one series: its selector and the list
// definition it launches offer only the rest.
TEST_F(FncallTest, ListArgumentLeavesOutWhatItsUiBundleExcludes)
{
    std::string path = install_fixture_package("packages/listex.spk");
    ASSERT_FALSE(path.empty());
    for (const char *l : {"list L1 = x1", "list LC = const x3", "list LY = x1 x2"}) {
        ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l << ": " << sikvo_errmsg_get();
    }
    open_function_package("listex", path.c_str(), mdata);
    fncall_info *cinfo = dialog_info();
    ASSERT_NE(cinfo, nullptr) << dialogs_last_message();
    std::vector<std::string> all = combo_texts(cinfo->selectors[0]);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, std::vector<std::string>({"L1", "LC", "LY"}));
    EXPECT_EQ(combo_texts(cinfo->selectors[1]), std::vector<std::string>({"LY"}));
    set_combo_text(cinfo->selectors[0], "LY");

    gtk_button_clicked(GTK_BUTTON(plus_button(cinfo, 1)));
    selector *sr = get_open_selector();
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(rows_of(sr->left_list), std::vector<std::string>({"x3"}));
    choose_series(sr, {"x3"});
    gtk_entry_set_text(GTK_ENTRY(sr->extra[0]), "LX");
    selector_doit(nullptr, sr);
    EXPECT_STREQ(dialogs_last_message(), "At least two series are needed");
    EXPECT_EQ(get_list_by_name("LX"), nullptr);
}

void accept_default(GtkWidget *dlg, gpointer) { press_button(dlg, (gpointer) "gtk-ok"); }

// A package the open call dialog is calling stays loaded while the
// browser lists another copy of it; unloading it closes the dialog.
TEST_F(FncallTest, PackageInUseByTheCallDialogStaysLoaded)
{
    const std::string root = alltypes_copy_folder();
    open_function_package("alltypes", installed_alltypes().c_str(), mdata);
    ASSERT_NE(fncall_open_dialog(), nullptr);
    show_local_funcs();
    windata_t *b = get_browser_for_role(LocalSpk, nullptr);
    ASSERT_NE(b, nullptr);
    dialog_test_queue_file(root.c_str(), -1);
    dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
    alt_funcs_dir(nullptr, b);
    drain_events();
    ASSERT_EQ(list_column(b, 5), std::vector<std::string>({root + "/alltypes"}));
    EXPECT_STREQ(get_function_package_path_by_name("alltypes"), installed_alltypes().c_str());
    size_t before = logged().size();
    press_button(fncall_open_dialog(), (gpointer) "gtk-apply");
    drain_events();
    EXPECT_NE(last_log_lines(before).find("alltypes(1, 1, 2, 0.5, x1"), std::string::npos) << last_log_lines(before);

    // back to the installed copy, unloaded from the browser
    dialog_test_queue_action(choose_revert, nullptr);
    alt_funcs_dir(nullptr, b);
    drain_events();
    ASSERT_EQ(list_column(b, 0)[0], "alltypes");
    listbox_select_first(b);
    dialog_test_queue_action(accept_default, nullptr);   // "Unload member functions only"
    browser_del_func(nullptr, b);
    drain_events();
    EXPECT_EQ(fncall_open_dialog(), nullptr);
    EXPECT_EQ(get_function_package_path_by_name("alltypes"), nullptr);
    EXPECT_TRUE(g_file_test(installed_alltypes().c_str(), G_FILE_TEST_EXISTS));
}

// Two copies of one package: the list keeps the newer version, read part
// by part (1.10 after 1.2), and at equal versions the later date.
TEST_F(FncallTest, LocalBrowserKeepsTheNewerCopyOfAPackage)
{
    gchar *text = nullptr;
    ASSERT_TRUE(g_file_get_contents(test_fixture_path("packages/helperlib.spk").c_str(), &text, nullptr, nullptr));
    const std::string orig = text;
    g_free(text);
    const std::string functions = std::string(sikvo_dotdir()) + "functions";
    const std::string direct = functions + "/helperlib.spk", own = functions + "/helperlib/helperlib.spk";
    ASSERT_EQ(g_mkdir_with_parents((functions + "/helperlib").c_str(), 0755), 0);
    auto write_copy = [&orig](const std::string &path, const char *version, const char *date) {
        std::string t = orig;
        const std::string v0 = "version=\"0.3\"", d0 = "date=\"2026-10-15\"";
        t.replace(t.find(v0), v0.size(), "version=\"" + std::string(version) + "\"");
        t.replace(t.find(d0), d0.size(), "date=\"" + std::string(date) + "\"");
        return g_file_set_contents(path.c_str(), t.c_str(), -1, nullptr);
    };
    const struct {
        const char *v_direct, *d_direct, *v_own, *d_own;
        const char *version, *date;   // of the row kept
    } cases[] = {
        {"1.2", "2026-01-01", "1.10", "2026-01-01", "1.10", "2026-01-01"},
        {"1.10", "2026-01-01", "1.2", "2026-01-01", "1.10", "2026-01-01"},
        {"2.0", "2026-03-01", "2.0", "2026-01-01", "2.0", "2026-03-01"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.v_direct) + " " + c.v_own);
        ASSERT_TRUE(write_copy(direct, c.v_direct, c.d_direct));
        ASSERT_TRUE(write_copy(own, c.v_own, c.d_own));
        show_local_funcs();
        windata_t *b = get_browser_for_role(LocalSpk, nullptr);
        ASSERT_NE(b, nullptr);
        std::vector<std::string> names = list_column(b, 0), versions = list_column(b, 1), dates = list_column(b, 2);
        ASSERT_EQ(std::count(names.begin(), names.end(), "helperlib"), 1);
        size_t k = (size_t) (std::find(names.begin(), names.end(), "helperlib") - names.begin());
        EXPECT_EQ(versions[k], c.version);
        EXPECT_EQ(dates[k], c.date);
        EXPECT_TRUE(g_file_test(direct.c_str(), G_FILE_TEST_EXISTS) && g_file_test(own.c_str(), G_FILE_TEST_EXISTS));
        close_windows_but_main();
    }
}

void press_tool(windata_t *b, const char *tip)
{
    GtkWidget *item = item_with_tip(b, tip);
    ASSERT_NE(item, nullptr) << tip;
    g_signal_emit_by_name(item, "clicked");
    drain_events();
}

void select_named_row(windata_t *b, const char *name)
{
    std::vector<std::string> names = list_column(b, 0);
    auto at = std::find(names.begin(), names.end(), name);
    ASSERT_NE(at, names.end()) << name;
    GtkTreePath *p = gtk_tree_path_new_from_indices((int) (at - names.begin()), -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(b->listbox)), p);
    gtk_tree_path_free(p);
}

// The choice of the question, or, when this is another question, its
// cancel (so that the test does not wait on it).
void choose_or_cancel(GtkWidget *dlg, const char *choice)
{
    if (find_radio(dlg, choice) == nullptr) {
        ADD_FAILURE() << "no choice \"" << choice << "\" in the question";
        gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL);
        return;
    }
    choose_radio_then_ok(dlg, (gpointer) choice);
}

void choose_unload_only(GtkWidget *dlg, gpointer) { choose_or_cancel(dlg, "Unload member functions only"); }
void choose_delete(GtkWidget *dlg, gpointer) { choose_or_cancel(dlg, "Unload and delete package file"); }

// "Unload/delete..." in the local packages browser: what is asked follows
// whether the package is loaded; a delete removes the package file (and
// the folder named after the package, never a shared one) and its row.
TEST_F(FncallTest, UnloadOrDeleteFromTheBrowserActsOnDisk)
{
    const std::string functions = std::string(sikvo_dotdir()) + "functions";
    const std::string own_dir = functions + "/helperlib";
    const std::string in_own = own_dir + "/helperlib.spk", direct = functions + "/helperlib.spk";
    struct Case {
        const char *what;
        bool own_folder, load;
        dialog_test_action answer;  // null: the yes/no question, answered with response
        int response;
        bool file_kept, loaded_after, row_kept;
    } cases[] = {
        {"loaded, unload and delete", true, true, choose_delete, 0, false, false, false},
        {"loaded, unload only", true, true, choose_unload_only, 0, true, false, true},
        {"not loaded, deleted", false, false, nullptr, GTK_RESPONSE_ACCEPT, false, false, false},
        {"not loaded, kept", false, false, nullptr, GTK_RESPONSE_NO, true, false, true},
    };
    gchar *text = nullptr;
    ASSERT_TRUE(g_file_get_contents(test_fixture_path("packages/helperlib.spk").c_str(), &text, nullptr, nullptr));
    const std::string orig = text;
    g_free(text);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // one copy of the package, where the case puts it
        for (const std::string &f : {in_own, direct}) {
            if (get_function_package_path_by_name("helperlib") != nullptr) {
                function_package_unload_full_by_filename(f.c_str());
            }
            g_remove(f.c_str());
        }
        sikvo_deltree(own_dir.c_str());
        const std::string &file = c.own_folder ? in_own : direct;
        ASSERT_EQ(g_mkdir_with_parents(c.own_folder ? own_dir.c_str() : functions.c_str(), 0755), 0);
        ASSERT_TRUE(g_file_set_contents(file.c_str(), orig.c_str(), -1, nullptr));
        if (c.own_folder) g_file_set_contents((own_dir + "/helperlib.pdf").c_str(), "%PDF\n", -1, nullptr);
        if (c.load) ASSERT_EQ(run_tuvik_line(("include " + file).c_str(), CONSOLE_EXEC), 0) << sikvo_errmsg_get();
        EXPECT_EQ(get_function_package_path_by_name("helperlib") != nullptr, c.load);
        show_local_funcs();
        windata_t *b = get_browser_for_role(LocalSpk, nullptr);
        ASSERT_NE(b, nullptr);
        select_named_row(b, "helperlib");
        if (c.answer != nullptr) dialog_test_queue_action(c.answer, nullptr);
        else dialog_test_queue_response(c.response);
        press_tool(b, "Unload/delete...");
        dialog_test_clear_queue();
        EXPECT_EQ(g_file_test(file.c_str(), G_FILE_TEST_EXISTS), c.file_kept);
        if (c.own_folder) EXPECT_EQ(g_file_test(own_dir.c_str(), G_FILE_TEST_IS_DIR), c.file_kept);
        EXPECT_TRUE(g_file_test(functions.c_str(), G_FILE_TEST_IS_DIR)) << "the shared folder stays";
        EXPECT_EQ(get_function_package_path_by_name("helperlib") != nullptr, c.loaded_after);
        std::vector<std::string> names = list_column(b, 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "helperlib"), c.row_kept ? 1 : 0);
        close_windows_but_main();
        if (get_function_package_path_by_name("helperlib") != nullptr) {
            function_package_unload_full_by_filename(file.c_str());
        }
        g_remove(file.c_str());
        sikvo_deltree(own_dir.c_str());
    }
}

} // namespace

// A package's menu entry is usable only with the data the package says it
// needs: the entry follows the data as they are opened, set and cleared.
TEST_F(FncallTest, MenuEntryFollowsTheDataRequirement)
{
    const std::vector<const char *> xsect = {"nulldata 8"};
    const std::vector<const char *> quarterly = {"nulldata 8", "setobs 4 1990:1"};
    const std::vector<const char *> panel = {"nulldata 8", "setobs 4 1:1 --stacked-time-series"};
    struct {
        int dreq;
        const std::vector<const char *> *setup;  // null: the data cleared
        bool usable;
    } cases[] = {
        {FN_NEEDS_TS, &xsect, false},       {FN_NEEDS_TS, &quarterly, true},
        {FN_NEEDS_QM, &quarterly, true},    {FN_NEEDS_QM, &panel, false},
        {FN_NEEDS_PANEL, &quarterly, false}, {FN_NEEDS_PANEL, &panel, true},
        {FN_NEEDS_DATA, &xsect, true},      {FN_NEEDS_DATA, nullptr, false},
        {FN_NODATA_OK, nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.dreq) + (c.setup ? " " + std::string(c.setup->back()) : " no data"));
        ASSERT_EQ(update_gui_package_info("alltypes", installed_alltypes().c_str(), "All types", "/Tools", 0, 0,
                                          c.dreq, 0), 0);
        if (c.setup != nullptr) {
            for (const char *l : *c.setup) ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l;
        } else if (data_status != 0) {
            dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
            gtk_action_activate(main_action("ClearData"));
            dialog_test_clear_queue();
            ASSERT_EQ(data_status, 0);
        }
        GtkAction *a = gtk_ui_manager_get_action(mdata->ui, "/menubar/Tools/All types");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(gtk_action_is_sensitive(a), c.usable);
        gui_function_pkg_unregister("alltypes");
        destroy_gui_package_info();
    }
    maybe_add_packages_to_menus(mdata);
    for (const char *n : {"wirmcusk", "damlu_k", "ku_zimbo"}) gui_function_pkg_unregister(n);
    destroy_gui_package_info();
}
