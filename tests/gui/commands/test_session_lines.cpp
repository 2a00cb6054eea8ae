// Lines of scripts and the console that touch what the session holds:
// deleting and renumbering series that models use, user variables that
// the session file keeps, graphs and texts under a save name, and the old
// data's model windows when other data come.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "cmdunit_test_util.h"
#include "gui_test_util.h"
#include "gui_utils.h"
#include "notyet.h"
#include "selector_priv.h"
#include "session.h"
#include "viewers.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// gnp on the constant and gnp_defl: the model uses series 1 and 2 of the
// Longley data (gnp_defl, gnp, unemployed, armed_forces, population,
// employed).
MODEL *low_model(void)
{
    int list[] = {3, current_series_index(dataset, "gnp"), 0, current_series_index(dataset, "gnp_defl")};
    MODEL *pmod = sikvo_model_new();
    *pmod = lsq(list, dataset, OLS, 0);
    pmod->refcount = 0;
    pmod->ID = model_count_plus();
    return pmod;
}

struct SessionLines : ::testing::Test {
    void SetUp() override
    {
        if (mdata == nullptr) mdata = sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
        session_init();
        load_longley_dataset();
    }
    void TearDown() override
    {
        close_session(OPT_NONE);
        session_init();
        sessionfile[0] = '\0';
        drain_events();
    }
};

// Series up to the highest one that a model in a window or in the session
// uses stay (a deletion below it would renumber the model's series), with
// a message naming them and the model; the remembered choices of the
// model dialogs are forgotten after a deletion.
TEST_F(SessionLines, DeleteAndRenumberSpareTheSeriesOfModels)
{
    struct Case {
        const char *line;
        int err;
        const char *says;
        std::vector<const char *> left, gone;
    };
    const Case cases[] = {
        {"delete gnp_defl", 0, "Cannot delete gnp_defl: in use by ", {"gnp_defl"}, {}},
        {"delete gnp_defl unemployed", 0, "Cannot delete gnp_defl: in use by ", {"gnp_defl"}, {"unemployed"}},
        {"delete armed_forces", 0, "Deleted 1 series", {"gnp_defl", "gnp"}, {"armed_forces"}},
        {"dataset renumber employed 1", ERR_INVALID_ARG, "", {"gnp_defl"}, {}},
        {"dataset renumber employed 3", 0, "Series employed now has ID 3", {}, {}},
    };
    for (const char *holder : {"window", "session"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(holder) + ": " + c.line);
            load_longley_dataset();
            MODEL *pmod = low_model();
            windata_t *win = nullptr;
            std::string name;
            if (!strcmp(holder, "window")) {
                win = show_model(pmod);
                name = "Model " + std::to_string(pmod->ID);
            } else {
                ASSERT_EQ(add_model_to_session(pmod, "m1", ICON_MODEL, nullptr), 0);
                name = "m1";
            }
            sel_mem.default_y = current_series_index(dataset, "population");
            int err = 0;
            std::string out = run_text(std::string(c.line) + "\n", &err);
            EXPECT_EQ(err, c.err) << out;
            EXPECT_NE(out.find(c.says), std::string::npos) << out;
            if (strstr(c.says, "Cannot delete")) {
                EXPECT_NE(out.find(name), std::string::npos) << out;
            }
            for (const char *s : c.left) EXPECT_GT(current_series_index(dataset, s), 0) << s;
            for (const char *s : c.gone) EXPECT_LT(current_series_index(dataset, s), 0) << s;
            // the model's own series are where they were
            EXPECT_EQ(current_series_index(dataset, "gnp_defl"), 1);
            EXPECT_EQ(current_series_index(dataset, "gnp"), 2);
            bool changed = !c.gone.empty() || (strstr(c.line, "renumber") && c.err == 0);
            EXPECT_EQ(sel_mem.default_y, changed ? -1 : current_series_index(dataset, "population"));
            if (win != nullptr) gtk_widget_destroy(win->toplevel);
            close_session(OPT_NONE);
            drain_events();
        }
    }
}

// Every single series the model dialogs remember by number (weight,
// selection, offset, censoring, ...) is forgotten once a deletion from the
// console renumbers it, and kept when the deletion leaves it in place.
TEST_F(SessionLines, RememberedSingleSeriesGoWhenADeletionRenumbersThem)
{
    struct Case {
        const char *what;
        int selector_memory::*field;
    };
    const Case cases[] = {
        {"weight", &selector_memory::wtvar},   {"selection", &selector_memory::selvar},
        {"offset", &selector_memory::offvar},  {"censoring", &selector_memory::censvar},
        {"second y", &selector_memory::y2var}, {"nonparametric x", &selector_memory::np_xvar},
        {"upper bound", &selector_memory::hivar},
    };
    for (const Case &c : cases) {
        for (const char *deleted : {"armed_forces", "employed"}) {
            SCOPED_TRACE(std::string(c.what) + ", delete " + deleted);
            load_longley_dataset();
            clear_selector();
            int pop = current_series_index(dataset, "population");
            sel_mem.*c.field = pop;
            int err = 0;
            std::string out = run_text(std::string("delete ") + deleted + "\n", &err);
            ASSERT_EQ(err, 0) << out;
            // armed_forces comes before population, employed after it
            bool renumbered = !strcmp(deleted, "armed_forces");
            EXPECT_EQ(sel_mem.*c.field, renumbered ? 0 : pop);
        }
    }
    clear_selector();
}

// User variables go into the session file: a new matrix or bundle marks
// the session changed, and with a session file open any new or deleted
// variable does, so that quitting asks before they are lost.
TEST_F(SessionLines, UserVariablesMarkTheSessionChanged)
{
    struct Case { bool file; const char *line; bool marks; };
    const Case cases[] = {
        {false, "matrix M = I(3)", true},
        {false, "bundle b = _(a=1)", true},
        {false, "scalar s = 1", false},
        {true, "scalar s2 = 1", true},
        {true, "delete s2", true},
        {true, "string w = \"word\"", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        g_strlcpy(sessionfile, c.file ? "/somewhere/kept.sikvo" : "", sizeof sessionfile);
        mark_session_saved();
        ASSERT_FALSE(session_is_modified());
        int err = 0;
        std::string out = run_text(std::string(c.line) + "\n", &err);
        ASSERT_EQ(err, 0) << out;
        EXPECT_EQ(session_is_modified() != 0, c.marks);
    }
}

// A graph or a text with a save name goes into the session under that
// name (a second one replaces it) without stopping the script.
TEST_F(SessionLines, NamedGraphsAndTextsAreKept)
{
    int asked = not_available_yet_count();
    int err = 0;
    std::string out = run_text("g1 <- gnuplot gnp employed\nt1 <- summary gnp\n"
                               "g1 <- boxplot gnp\nt1 <- summary employed\nscalar after = 1\n", &err);
    ASSERT_EQ(err, 0) << out;
    for (const char *said : {"g1 saved\n", "t1 saved\n", "g1 replaced\n", "t1 replaced\n"}) {
        EXPECT_NE(out.find(said), std::string::npos) << said << " in\n" << out;
    }
    EXPECT_EQ(scalar_value("after"), 1.0);
    EXPECT_EQ(not_available_yet_count(), asked);
    int kind = 0;
    auto *g = static_cast<session_graph *>(get_session_object_by_name("g1", &kind));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, ICON_BOXPLOT);
    char path[MAXLEN];
    session_graph_make_path(path, g->fname);
    EXPECT_TRUE(g_file_test((std::string(sikvo_dotdir()) + path).c_str(), G_FILE_TEST_IS_REGULAR)) << path;
    EXPECT_FALSE(g_file_test(sikvo_plotfile(), G_FILE_TEST_EXISTS));
    auto *t = static_cast<session_text *>(get_session_object_by_name("t1", &kind));
    ASSERT_NE(t, nullptr);
    EXPECT_NE(strstr(t->text, "employed"), nullptr) << t->text;
    EXPECT_EQ(session.graphs.size(), 1u);
    EXPECT_EQ(session.texts.size(), 1u);
    EXPECT_TRUE(session_is_modified());
}

// Other data or "clear" close the old data's model windows, so that none
// can put a model of the old data into the new session; editors stay.
TEST_F(SessionLines, NewDataCloseTheOldModelWindows)
{
    std::string longley = std::string(sikvo_home()) + "data/sikvo/longley.sdx";
    for (std::string line : {std::string("clear"), std::string("nulldata 10"), "open \"" + longley + "\""}) {
        SCOPED_TRACE(line);
        load_longley_dataset();
        windata_t *win = show_model(low_model());
        GtkWidget *model_window = win->toplevel;
        g_object_add_weak_pointer(G_OBJECT(model_window), (gpointer *) &model_window);
        windata_t *ed = sikvo_viewer_new(TUVIK_SCRIPT_EDIT, "sikvo: script", nullptr);
        GtkWidget *editor = ed->toplevel;
        g_object_add_weak_pointer(G_OBJECT(editor), (gpointer *) &editor);
        int err = 0;
        std::string out = run_text(line + "\n", &err);
        drain_events();
        EXPECT_EQ(err, 0) << out;
        EXPECT_EQ(model_window, nullptr);
        ASSERT_NE(editor, nullptr);
        g_object_remove_weak_pointer(G_OBJECT(editor), (gpointer *) &editor);
        gtk_widget_destroy(editor);
        drain_events();
    }
}

} // namespace
