// The model table: which models it admits, its plain, TeX and RTF tables
// against golden texts, the modeltab command, and a session saved with a
// table and reopened in a fresh process.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "gui_lib_env.h"
#include "iconview.h"
#include "model_table.h"
#include "model_table_priv.h"
#include "notyet.h"
#include "session.h"
#include "session_xml.h"
#include "settings.h"
#include "sikvo.h"
#include "test_mainwin_fixture.h"
#include "textbuf.h"

namespace {

// The initializer runs before main, which registers the environment in time for googletest to set
// it up ahead of the first test. Googletest owns the object and deletes it, so nothing here may
// free it.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

std::string golden_path(const char *name)
{
    return std::string(SIKVO_GUI_TEST_DIR) + "/session/golden/" + name;
}

// The golden text, or the text made written beside it for a first look
// when SIKVO_WRITE_GOLDEN is set.
std::string golden(const char *name, const std::string &made)
{
    // With the variable set, the text just made replaces the golden file and is read straight
    // back, so the comparison in the caller then holds as long as the write succeeded. Only a run
    // without the variable tests anything.
    if (getenv("SIKVO_WRITE_GOLDEN") != nullptr) {
        g_file_set_contents(golden_path(name).c_str(), made.c_str(), -1, nullptr);
    }
    return slurp(golden_path(name));
}

// Three series whose regressions are not degenerate; the names of the
// dataset come from the wage data they stand for.
void set_wage_data(void)
{
    // Slot 0 of the dataset is not among the named series, so lwage, educ and exper are series 1,
    // 2 and 3, the numbers used in the model lists below.
    test_set_dataset({{"lwage"}, {"educ"}, {"exper"}}, 12);
    const double w[] = {1.2, 1.9, 1.5, 2.4, 2.2, 2.9, 2.1, 3.3, 2.8, 3.6, 3.1, 3.9};
    const double e[] = {8, 12, 10, 14, 12, 16, 11, 17, 15, 18, 14, 20};
    const double x[] = {20, 3, 12, 8, 15, 2, 25, 10, 6, 14, 30, 9};
    for (int t = 0; t < 12; t++) {
        dataset->Z[1][t] = w[t];
        dataset->Z[2][t] = e[t];
        dataset->Z[3][t] = x[t];
    }
    data_status |= HAVE_DATA;
}

// Takes a list without its count and puts the count in front, as the library's lists have it: {1,
// 0, 2} becomes {3, 1, 0, 2}, that is series 1 on regressors 0 and 2. The model belongs to the
// caller until a table or session takes it.
MODEL *estimate(std::vector<int> list, int ci = OLS)
{
    list.insert(list.begin(), (int) list.size());
    MODEL *m = sikvo_model_new();
    *m = lsq(list.data(), dataset, ci, OPT_NONE);
    // This is not an ASSERT because a fatal assertion can stand only in a function that returns
    // void; a model with an error is still returned.
    EXPECT_EQ(m->errcode, 0);
    return m;
}

// A model kept in the session under name, also in the table.
MODEL *saved_model(const char *name, std::vector<int> list)
{
    MODEL *m = estimate(list);
    m->ID = model_count_plus();
    EXPECT_EQ(session_append_model(session_model_new(m, name, ICON_MODEL)), 0);
    return m;
}

// The table as its window shows it (format 0) or as TeX or RTF.
std::string printed(int format)
{
    // Format 0 goes through the real window: it is opened, found by its role, read and closed
    // again, so that a later call does not find the old one. Other formats skip the window and
    // print to a buffer.
    if (format == 0) {
        EXPECT_EQ(display_model_table(1), 0);
        std::string s;
        // GTK hands out a fresh list, so destroying a window inside the loop does not disturb the
        // walk. The list must be freed, but not the windows in it.
        GList *tops = gtk_window_list_toplevels();
        for (GList *l = tops; l != nullptr; l = l->next) {
            auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
            // Windows with no viewer attached give null here and are passed over.
            if (vwin != nullptr && vwin->role == MODELTAB_VIEW) {
                gchar *text = textview_get_text(vwin->text);
                s = text != nullptr ? text : "";
                g_free(text);
                gtk_widget_destroy(vwin->toplevel);
            }
        }
        g_list_free(tops);
        return s;
    }
    PRN *prn = nullptr;
    bufopen(&prn);
    // The format has to be set before the table is printed, since the printer carries it into the
    // printing code.
    sikvo_print_set_format(prn, format);
    special_print_model_table(prn);
    std::string s = sikvo_print_get_buffer(prn);
    sikvo_print_destroy(prn);
    return s;
}

// The icon names in the order of the icon view, one to a line; with no icons the result is empty.
std::string session_labels(void)
{
    std::string out;
    for (GList *l = iconview_icons(); l != nullptr; l = l->next) {
        out += std::string(((gui_obj *) l->data)->name) + "\n";
    }
    return out;
}

// The session, the dataset, the user variables and the table's preferences are shared by the whole
// process, so each test starts by resetting them and ends by closing what it opened.
class ModelTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_main_window();
        close_session(OPT_NONE);
        session_init();
        destroy_user_vars();
        // One test below changes these preferences, so they are set anew each time.
        // ModelTableReopen sets the same values, without which the text of the two processes could
        // not be compared.
        set_model_table_prefs(0, 0, 0, 1, 4, 'g');
        set_wage_data();
        not_available_yet_set_quiet(1);
    }
    void TearDown() override
    {
        if (iconview_window() != nullptr) gtk_widget_destroy(iconview_window());
        close_session(OPT_NONE);
        destroy_user_vars();
    }
    // Three models on one dependent variable: two kept in the session,
    // one only in the table.
    void three_models(void)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(add_to_model_table(saved_model("Schooling", {1, 0, 2}), 1, 0, nullptr), 0);
        MODEL *only = estimate({1, 0, 3});
        only->ID = model_count_plus();
        ASSERT_EQ(add_to_model_table(only, 1, 0, nullptr), 0);   // the table's reference only
        ASSERT_EQ(add_to_model_table(saved_model("Both", {1, 0, 2, 3}), 1, 0, nullptr), 0);
    }
};

TEST_F(ModelTable, AdmitsOnlyModelsThatFit)
{
    MODEL *first = saved_model("M1", {1, 0, 2});
    ASSERT_EQ(add_to_model_table(first, 1, 0, nullptr), 0);
    MODEL *other_y = estimate({2, 0, 3});
    MODEL *nls = estimate({1, 0, 2});
    // Only the estimator code is changed; the fit is still the least squares one. That is enough,
    // as the table is expected to judge by the code.
    nls->ci = NLS;
    MODEL *same_id = estimate({1, 0, 3});
    // A different object with the ID of a model in the table must count as that model, so a
    // duplicate is known by more than its address.
    same_id->ID = first->ID;
    struct refusal {
        MODEL *m;
        int mode;
        const char *msg;
    };
    const refusal cases[] = {
        {nls, 2, "Sorry, this model can't be put in the model table"},
        {other_y, 2, "Can't add model to table -- this model has a different dependent variable"},
        {other_y, 0, "Can't add model to table -- this model has a different dependent variable"},
        {first, 2, "Model is already included in the table"},
        {same_id, 0, "Model is already included in the table"},
    };
    for (const refusal &c : cases) {
        int nmsg = dialogs_n_messages();
        // Clearing the old error makes sure that the text read below was set by this very check
        // and not by the case before.
        sikvo_error_clear();
        EXPECT_NE(model_table_precheck(c.m, c.mode), 0) << c.msg;
        bool boxed = dialogs_n_messages() > nmsg;
        // The message goes either to a box or to the error text, and the count of boxes tells
        // which one to read.
        std::string said = boxed ? dialogs_last_message() : sikvo_errmsg_get();
        EXPECT_EQ(said, c.msg);
        // a script never gets a box; "already included" never does
        EXPECT_EQ(boxed, c.mode == 0 && strstr(c.msg, "already") == nullptr) << c.msg;
    }
    EXPECT_EQ(model_table_n_models(), 1);
    // twelve fit, the thirteenth does not
    std::vector<MODEL *> more;
    // The first model is already in, so eleven more make twelve. They are the same regression over
    // and over, which shows that an equal specification alone does not make a duplicate.
    for (int i = 0; i < 11; i++) {
        more.push_back(estimate({1, 0, 3}));
        ASSERT_EQ(add_to_model_table(more.back(), 1, 0, nullptr), 0);
    }
    MODEL *extra = estimate({1, 0, 3});
    sikvo_error_clear();
    EXPECT_EQ(add_to_model_table(extra, 2, 0, nullptr), 1);
    EXPECT_STREQ(sikvo_errmsg_get(), "Model table is full");
    EXPECT_EQ(model_table_n_models(), 12);
    // removing the models one by one (which frees those only the table
    // held) empties it; the session notices
    mark_session_saved();
    // After its removal a model in more may be gone, so those pointers must not be used again. The
    // first one is also held by the session and can still be asked about below.
    for (MODEL *m : more) remove_from_model_table(m);
    remove_from_model_table(first);
    EXPECT_EQ(model_table_n_models(), 0);
    EXPECT_TRUE(session_is_modified());
    EXPECT_FALSE(in_model_table(first));
    // Refused models were not taken over by the table, so the test has to free them.
    for (MODEL *m : {other_y, nls, same_id, extra}) sikvo_model_free(m);
}

TEST_F(ModelTable, PrintsThreeModelsInPlainTexAndRtf)
{
    three_models();
    struct output {
        const char *golden;
        int format;
    };
    // Format 0 reads the table from its window, the other two print it to a buffer, and all three
    // show the same models.
    for (const output &o : {output{"modeltab.txt", 0}, output{"modeltab.tex", FORMAT_TEX},
                            output{"modeltab.rtf", FORMAT_RTF}}) {
        std::string made = printed(o.format);
        EXPECT_EQ(made, golden(o.golden, made)) << o.golden;
    }
    // t-statistics, p-values, no stars, 3 decimals, Roman heads
    set_model_table_prefs(1, 1, 1, 0, 3, 'f');
    std::string made = printed(0);
    EXPECT_EQ(made, golden("modeltab-options.txt", made));
}

TEST_F(ModelTable, CommandAddsShowsWritesAndFrees)
{
    PRN *prn = nullptr;
    bufopen(&prn);
    EXPECT_EQ(modeltab_exec("free", OPT_NONE, prn), 0);   // empty: nothing said
    // The buffer keeps all that is printed during the test, so only this early check can ask for
    // equality; the later ones search for their line.
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "");
    EXPECT_EQ(modeltab_exec("bogus", OPT_NONE, prn), ERR_PARSE);
    MODEL *m = estimate({1, 0, 2});
    m->ID = model_count_plus();
    // The add command names no model and works on the last one, which therefore has to be set
    // first.
    set_as_last_model(m, OBJ_MODEL);
    EXPECT_EQ(modeltab_exec("add", OPT_NONE, prn), 0);
    EXPECT_EQ(model_table_n_models(), 1);
    EXPECT_NE(modeltab_exec("add", OPT_NONE, prn), 0);   // the same model again
    EXPECT_EQ(model_table_n_models(), 1);
    EXPECT_EQ(modeltab_exec("add", OPT_O, prn), ERR_BAD_OPTS);
    std::string rtf = std::string(sikvo_dotdir()) + "/table.rtf";
    // The option's value travels apart from its flag, so the file name must be stored before the
    // command runs.
    set_optval_string(MODELTAB, OPT_O, rtf.c_str());
    EXPECT_EQ(modeltab_exec(nullptr, OPT_O, prn), 0);
    // Searching backwards from position 0 can match only at the start, so this tests that the file
    // begins as RTF.
    EXPECT_EQ(slurp(rtf).rfind("{\\rtf1\n", 0), 0u);
    EXPECT_NE(std::string(sikvo_print_get_buffer(prn)).find("wrote " + rtf + "\n"), std::string::npos);
    EXPECT_EQ(modeltab_exec("free", OPT_NONE, prn), 0);
    EXPECT_EQ(model_table_n_models(), 0);
    EXPECT_NE(std::string(sikvo_print_get_buffer(prn)).find("Model table cleared\n"), std::string::npos);
    sikvo_print_destroy(prn);
    g_remove(rtf.c_str());
}

TEST_F(ModelTable, IconViewShowsAddsAndClears)
{
    MODEL *m = saved_model("M1", {1, 0, 2});
    view_session(nullptr, nullptr);
    // Pending events are worked off first, so that the icon view is complete before its icons are
    // searched.
    drain_events();
    gui_obj *tab = nullptr;
    for (GList *l = iconview_icons(); l != nullptr; l = l->next) {
        gui_obj *o = (gui_obj *) l->data;
        if (o->sort == ICON_MODELTAB) tab = o;
    }
    ASSERT_NE(tab, nullptr);
    int nmsg = dialogs_n_messages();
    session_icon_open(tab);   // empty: said so
    EXPECT_EQ(dialogs_n_messages(), nmsg + 1);
    EXPECT_STREQ(dialogs_last_message(), "The model table is empty");
    ASSERT_EQ(add_to_model_table(m, 1, 0, nullptr), 0);
    session_icon_open(tab);
    windata_t *w = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        // The window is found by its title here, and its role is checked apart from that;
        // g_strcmp0 copes with a window that has no title.
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "sikvo: model table") == 0) {
            w = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        }
    }
    g_list_free(tops);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->role, MODELTAB_VIEW);
    gtk_widget_destroy(w->toplevel);
}

// Saved with its table, the session is reopened by a second run of this
// program, which writes what it then shows; the first run compares.
TEST_F(ModelTable, SessionFileKeepsTheTableAcrossProcesses)
{
    three_models();
    view_session(nullptr, nullptr);
    drain_events();
    // The text is taken before saving and with the icon view open, because the icon names are part
    // of it. The second process joins the same two parts in the same order.
    std::string before = printed(0) + session_labels();
    gchar *tmp = g_dir_make_tmp("mtab-XXXXXX", nullptr);
    std::string dir = tmp;
    g_free(tmp);
    std::string fname = dir + "/wages";
    // save_session takes a writable char buffer, so it gets a copy of the name with its own
    // closing null. The name has no ending here, and the file is expected with .sikvo added.
    std::vector<char> buf(fname.begin(), fname.end());
    buf.push_back('\0');
    ASSERT_EQ(save_session(buf.data()), 0) << dialogs_last_message();
    std::string zip = fname + ".sikvo";
    std::string out = dir + "/shown.txt";

    // The link leads to the running test program on Linux, so the child is this same binary,
    // limited by the filter to the one test that reopens the file.
    gchar *self = g_file_read_link("/proc/self/exe", nullptr);
    const char *argv[] = {self, "--gtest_filter=ModelTableReopen.*", nullptr};
    gchar **envp = g_get_environ();
    // The paths reach the child through its environment. g_environ_setenv may move the array, so
    // its result must replace envp each time.
    envp = g_environ_setenv(envp, "SIKVO_REOPEN_SESSION", zip.c_str(), TRUE);
    envp = g_environ_setenv(envp, "SIKVO_REOPEN_OUT", out.c_str(), TRUE);
    int status = 0;
    gchar *child_out = nullptr, *child_err = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, (gchar **) argv, envp, G_SPAWN_DEFAULT, nullptr, nullptr,
                             &child_out, &child_err, &status, nullptr));
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << child_out << child_err;
    // A skipped test also ends with status 0, so it is this comparison that shows the child really
    // opened the session.
    EXPECT_EQ(slurp(out), before);
    g_free(child_out);
    g_free(child_err);
    g_strfreev(envp);
    g_free(self);
    sikvo_deltree(dir.c_str());
}

// This stands outside the ModelTable fixture, so it has to prepare the main window, the session
// and the preferences by itself. In an ordinary run the variable is unset and the test is skipped.
TEST(ModelTableReopen, OpensTheSessionGiven)
{
    const char *zip = getenv("SIKVO_REOPEN_SESSION");
    if (zip == nullptr) GTEST_SKIP() << "run by SessionFileKeepsTheTableAcrossProcesses";
    test_main_window();
    session_init();
    set_model_table_prefs(0, 0, 0, 1, 4, 'g');
    set_tryfile(zip);
    ASSERT_EQ(do_open_session(), 1) << dialogs_last_message();
    drain_events();
    ASSERT_NE(iconview_window(), nullptr);
    std::string shown = printed(0) + session_labels();
    g_file_set_contents(getenv("SIKVO_REOPEN_OUT"), shown.c_str(), -1, nullptr);
}

} // namespace

// The table window's Reformat item opens the table's format dialog; t-ratios
// chosen there are printed in the window at once.
TEST_F(ModelTable, ReformatItemOfTheWindowRedrawsTheTable)
{
    three_models();
    ASSERT_EQ(display_model_table(1), 0);
    windata_t *win = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (vwin != nullptr && vwin->role == MODELTAB_VIEW) win = vwin;
    }
    g_list_free(tops);
    ASSERT_NE(win, nullptr);
    GtkWidget *item = nullptr;
    for (int i = 0; i < gtk_toolbar_get_n_items(GTK_TOOLBAR(win->toolbar)); i++) {
        GtkWidget *it = GTK_WIDGET(gtk_toolbar_get_nth_item(GTK_TOOLBAR(win->toolbar), i));
        // The tooltip is a new string on each call and has to be freed; items without one give
        // null.
        gchar *tip = gtk_widget_get_tooltip_text(it);
        if (tip != nullptr && g_str_has_prefix(tip, "Reformat")) item = it;
        g_free(tip);
    }
    ASSERT_NE(item, nullptr);
    gchar *before = textview_get_text(win->text);
    dialog_run run;
    run.input = [](GtkWidget *dlg) { set_toggle_label(dlg, "Show t-statistics in parentheses", true); };
    // The answer is queued before the click, so that it is ready when the dialog comes up;
    // run.shown tells afterwards that it did.
    queue_input(run);
    g_signal_emit_by_name(item, "clicked");
    drain_events();
    EXPECT_TRUE(run.shown);
    // The text is read from the same window as before, so the table must have been redrawn in
    // place and not in a new window.
    gchar *after = textview_get_text(win->text);
    EXPECT_STRNE(before, after);
    EXPECT_NE(strstr(after, "t-statistics"), nullptr) << after;
    g_free(before);
    g_free(after);
    gtk_widget_destroy(win->toplevel);
}
