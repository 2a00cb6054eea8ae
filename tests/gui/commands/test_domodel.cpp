// Estimation from the model dialogs: the dialog's code, options
// and list text become one command line; an estimate opens a model window
// and is logged, a failure shows the core's message and logs nothing.
#include <cmath>
#include <string>
#include <gtest/gtest.h>

#include "gui_test_util.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "library.h"
#include "textbuf.h"
#include "toolbar.h"
#include "sikvo.h"
#include "winstack.h"

namespace {

void load_longley(void)
{
    start_model_core_once();
    load_longley_dataset();
}

// The last line of the log that is not a comment.
std::string last_logged_command(void)
{
    std::string log = logged(), last;
    size_t pos = 0;
    while (pos < log.size()) {
        size_t end = log.find('\n', pos);
        std::string line = log.substr(pos, end == std::string::npos ? end : end - pos);
        if (!line.empty() && line[0] != '#') {
            last = line;
        }
        pos = end == std::string::npos ? log.size() : end + 1;
    }
    return last;
}

// The log, windows and messages before a request, and what a refused
// request must leave of them: no log line, no window, one message.
struct StateBefore {
    std::string log = logged();
    int nwin = n_listed_windows_now();
    int nmsg = dialogs_n_messages();

    void expect_refused(int ret, const char *message) const
    {
        EXPECT_NE(ret, 0);
        EXPECT_EQ(logged(), log);
        EXPECT_EQ(n_listed_windows_now(), nwin);
        EXPECT_EQ(dialogs_n_messages(), nmsg + 1);
        EXPECT_NE(std::string(dialogs_last_message()).find(message), std::string::npos)
            << dialogs_last_message();
    }
};

// Longley data loaded and a fresh command log for each case.
template <typename Case> class EstimateTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        load_longley();
        free_command_stack();
        set_session_log("/nonexistent", 3);
    }
};

struct EstimateCase {
    int code;
    sikvo_opt opt;
    const char *list;
    const char *line;     // the composed line
    const char *logged;   // the logged line, or "" when the estimate must fail
    const char *message;  // the error shown on failure
};

class DoModel : public EstimateTest<EstimateCase> {};

TEST_P(DoModel, ComposesRunsAndLogs)
{
    const EstimateCase &c = GetParam();
    const StateBefore was;
    int ret = do_model_from_list(c.code, c.opt, c.list, nullptr);
    EXPECT_STREQ(get_lib_cmdline(), c.line);
    if (*c.logged) {
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(last_logged_command(), c.logged);
        int type = 0;
        windata_t *vwin = get_viewer_for_data(get_last_model(&type));
        ASSERT_NE(vwin, nullptr);
        EXPECT_EQ(vwin->role, MODEL_WINDOW);
        EXPECT_EQ(n_listed_windows_now(), was.nwin + 1);
        sikvo_viewer_destroy(vwin);
        drain_events();
    } else {
        was.expect_refused(ret, c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Estimators, DoModel,
    ::testing::Values(
        EstimateCase{OLS, 0, "employed 0 gnp unemployed", "ols employed 0 gnp unemployed",
                     "ols employed 0 gnp unemployed", ""},
        EstimateCase{OLS, OPT_R, "employed 0 gnp", "ols employed 0 gnp --robust",
                     "ols employed 0 gnp --robust", ""},
        EstimateCase{HSK, 0, "employed 0 gnp", "hsk employed 0 gnp", "hsk employed 0 gnp", ""},
        EstimateCase{LAD, 0, "employed 0 gnp", "lad employed 0 gnp", "lad employed 0 gnp", ""},
        EstimateCase{IV_LIML, 0, "employed 0 gnp ; 0 population",
                     "tsls employed 0 gnp ; 0 population --liml",
                     "tsls employed 0 gnp ; 0 population --liml", ""},
        EstimateCase{OLS, 0, "employed 0 nosuchseries", "ols employed 0 nosuchseries", "",
                     "nosuchseries"},
        EstimateCase{DURATION, OPT_L, "employed 0 gnp", "duration employed 0 gnp --loglogistic",
                     "duration employed 0 gnp --loglogistic", ""},
        EstimateCase{MPOLS, 0, "employed 0 gnp unemployed", "mpols employed 0 gnp unemployed",
                     "mpols employed 0 gnp unemployed", ""},
        EstimateCase{FE_LOGISTIC, 0, "employed 0 gnp", "logistic employed 0 gnp --fixed-effects", "",
                     "fixed effects need a panel dataset"},
        EstimateCase{REPROBIT, 0, "employed 0 gnp", "probit employed 0 gnp --random-effects", "",
                     "the dataset must be a panel"},
        // every value of gnp is a level of its own: no residual degrees of freedom
        EstimateCase{ANOVA, 0, "employed gnp", "anova employed gnp", "",
                     "anova: too few observations for the levels"},
        EstimateCase{ARIMA, 0, "1 0 0 ; employed", "arima 1 0 0 ; employed", "arima 1 0 0 ; employed", ""},
        EstimateCase{ARIMA, OPT_C, "{1} 1 0 ; employed gnp", "arima {1} 1 0 ; employed gnp --conditional",
                     "arima {1} 1 0 ; employed gnp --conditional", ""},
        EstimateCase{ARIMA, 0, "1 0 0 ; 1 0 0 ; employed", "arima 1 0 0 ; 1 0 0 ; employed", "",
                     "seasonal terms need data of a frequency above 1"},
        EstimateCase{GARCH, 0, "2 2 ; employed", "garch 2 2 ; employed", "", "garch: insufficient observations"},
        EstimateCase{ARCH, 0, "1 employed 0", "arch 1 employed 0", "arch 1 employed 0", ""}));

TEST(DoModelMapping, ArimaLagSelectionOpensItsTableAndLogsNothing)
{
    load_longley();
    free_command_stack();
    set_session_log("/nonexistent", 3);
    const StateBefore was;
    ASSERT_EQ(do_model_from_list(ALAGSEL, 0, "1 0 1 ; employed", nullptr), 0);
    EXPECT_STREQ(get_lib_cmdline(), "arima 1 0 1 ; employed --lagselect");
    EXPECT_EQ(logged(), was.log);
    windata_t *vwin = get_browser_for_role(ALAGSEL, nullptr);
    ASSERT_NE(vwin, nullptr);
    const auto *m = static_cast<const sikvo_matrix *>(vwin->data);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rows, 4);
    gchar *t = textview_get_text(vwin->text);
    EXPECT_NE(std::string(t).find("AIC"), std::string::npos) << t;
    g_free(t);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

// The ar dialog's lags reach the estimator: its estimates are those of
// the AR(2) errors (plain OLS gives a constant of 51.8436).
TEST(DoModelMapping, ArErrorsGetTheirLags)
{
    load_longley();
    free_command_stack();
    set_session_log("/nonexistent", 3);
    ASSERT_EQ(do_model_from_list(AR, 0, "1 2 ; employed 0 gnp", nullptr), 0) << dialogs_last_message();
    EXPECT_EQ(last_logged_command(), "ar 1 2 ; employed 0 gnp");
    int type = 0;
    windata_t *vwin = get_viewer_for_data(get_last_model(&type));
    ASSERT_NE(vwin, nullptr);
    gchar *t = textview_get_text(vwin->text);
    EXPECT_NE(std::string(t).find("const               51.4321"), std::string::npos) << t;
    g_free(t);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(DoModelMapping, PanelOlsAndCountModels)
{
    load_longley();
    // a count model with both options is a negative binomial one
    do_model_from_list(COUNTMOD, OPT_M | OPT_N, "employed 0 gnp", nullptr);
    EXPECT_EQ(std::string(get_lib_cmdline()).rfind("negbin employed 0 gnp", 0), 0u)
        << get_lib_cmdline();
    EXPECT_EQ(std::string(get_lib_cmdline()).find("--"), std::string(get_lib_cmdline()).rfind("--"));
    do_model_from_list(COUNTMOD, 0, "employed 0 gnp", nullptr);
    EXPECT_STREQ(get_lib_cmdline(), "poisson employed 0 gnp");
    EXPECT_NE(do_model_from_list(OLS, 0, nullptr, nullptr), 0);
}

struct VectorCase {
    int code;
    sikvo_opt opt;
    const char *list;
    const char *line;     // the composed line
    int role;             // the window's role, 0 when the action must fail
    const char *message;  // the error shown on failure
};

class VectorModel : public EstimateTest<VectorCase> {};

TEST_P(VectorModel, ComposesRunsAndLogs)
{
    const VectorCase &c = GetParam();
    const StateBefore was;
    int ret = do_vector_model_from_list(c.code, c.opt, c.list);
    EXPECT_STREQ(get_lib_cmdline(), c.line);
    if (c.role != 0) {
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(last_logged_command(), c.line);
        EXPECT_EQ(n_listed_windows_now(), was.nwin + 1);
        windata_t *vwin = get_browser_for_role(c.role, nullptr);
        ASSERT_NE(vwin, nullptr);
        ASSERT_NE(vwin->data, nullptr);
        gchar *t = textview_get_text(vwin->text);
        std::string text = t != nullptr ? t : "";
        g_free(t);
        EXPECT_NE(text.find(c.code == VLAGSEL ? "AIC" : "employed"), std::string::npos) << text;
        sikvo_viewer_destroy(vwin);
        drain_events();
    } else {
        was.expect_refused(ret, c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Systems, VectorModel,
    ::testing::Values(
        VectorCase{VAR, 0, "2 employed gnp", "var 2 employed gnp", VAR, ""},
        VectorCase{VAR, OPT_T, "1 employed gnp", "var 1 employed gnp --trend", VAR, ""},
        VectorCase{VLAGSEL, 0, "3 employed gnp", "var 3 employed gnp --lagselect", VLAGSEL, ""},
        // more lags than 16 observations allow: refused before estimating
        VectorCase{VAR, 0, "12 employed gnp", "var 12 employed gnp", 0, "Insufficient observations"},
        VectorCase{VECM, 0, "2 1 employed gnp", "vecm 2 1 employed gnp", VECM, ""},
        VectorCase{VECM, 0, "2 3 employed gnp", "vecm 2 3 employed gnp", 0,
                   "The cointegration rank must be between 1 and 2"}));

TEST(GraphModel, FitKindsBecomeOlsLines)
{
    load_longley();
    int y = current_series_index(dataset, "employed");
    int x = current_series_index(dataset, "gnp");
    int plist[] = {3, y, 0, x};
    struct {
        int fit;
        const char *line;
        const char *logged;
        int added;  // series the fit adds
    } cases[] = {
        {PLOT_FIT_OLS, "ols employed const gnp", "ols employed 0 gnp", 0},
        {PLOT_FIT_QUADRATIC, "ols employed const gnp sq_gnp", "ols employed 0 gnp sq_gnp", 1},
        {PLOT_FIT_INVERSE, "ols employed const i_gnp", "ols employed 0 i_gnp", 1},
    };
    for (const auto &c : cases) {
        free_command_stack();
        set_session_log("/nonexistent", 3);
        int v0 = dataset->v;
        int nwin = n_listed_windows_now();
        do_graph_model(plist, c.fit);
        EXPECT_STREQ(get_lib_cmdline(), c.line);
        EXPECT_EQ(dataset->v, v0 + c.added) << c.line;
        // recorded as a plain entry: no model comment line
        EXPECT_EQ(logged().find("# model"), std::string::npos) << logged();
        EXPECT_EQ(last_logged_command(), c.logged);
        EXPECT_EQ(n_listed_windows_now(), nwin + 1) << c.line;
    }
    int nmsg = dialogs_n_messages();
    do_graph_model(nullptr, PLOT_FIT_OLS);
    EXPECT_EQ(dialogs_n_messages(), nmsg + 1);
}

TEST(ModelData, SampleChangesGiveTheModelItsOwnCopy)
{
    load_longley();
    ASSERT_EQ(do_model_from_list(OLS, 0, "employed 0 gnp", nullptr), 0);
    int type = 0;
    MODEL *pmod = (MODEL *) get_last_model(&type);
    ASSERT_NE(pmod, nullptr);
    int err = -1;
    // the sample still fits: the current data
    EXPECT_EQ(maybe_get_model_data(pmod, 0, &err), dataset);
    EXPECT_EQ(err, 0);
    // a sub-sample: the model gets the 16 observations it used
    ASSERT_EQ(restrict_sample("gnp > 300", nullptr, dataset, nullptr, OPT_R, nullptr, nullptr), 0);
    ASSERT_LT(dataset->n, 16);
    dataset_record *own = maybe_get_model_data(pmod, 0, &err);
    EXPECT_EQ(err, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, dataset);
    EXPECT_EQ(pmod->dataset, own);
    EXPECT_EQ(own->n, 16);
    EXPECT_EQ(own->t1, pmod->t1);
    EXPECT_EQ(own->t2, pmod->t2);
    int yv = current_series_index(own, "employed");
    EXPECT_DOUBLE_EQ(own->Z[yv][0], 60.323);
    trim_dataset(pmod, 0);
    EXPECT_EQ(pmod->dataset, nullptr);
    restore_full_sample(dataset, nullptr);
    // without a copy, the series an analysis added beyond n go
    int v = dataset->v;
    ASSERT_GE(xpxgenr(1, 1, dataset), 0);
    trim_dataset(pmod, v);
    EXPECT_EQ(dataset->v, v);
    // n above the series count drops nothing
    trim_dataset(pmod, v + 5);
    EXPECT_EQ(dataset->v, v);
}

// An edit-dialog action: an invalid name first, which keeps the dialog
// open, then the name in data.
void name_matrix(GtkWidget *dialog, gpointer name)
{
    GtkWidget *entry = find_widget(dialog, GTK_TYPE_ENTRY);
    ASSERT_NE(entry, nullptr);
    GtkWidget *ok = find_button(dialog, "gtk-ok");
    gtk_entry_set_text(GTK_ENTRY(entry), "2bad");
    gtk_button_clicked(GTK_BUTTON(ok));
    gtk_entry_set_text(GTK_ENTRY(entry), (const char *) name);
    gtk_button_clicked(GTK_BUTTON(ok));
}

TEST(AddMatrix, WindowResultsKeptUnderAName)
{
    load_longley();
    ASSERT_EQ(do_vector_model_from_list(VLAGSEL, 0, "3 employed gnp"), 0);
    windata_t *lagsel = get_browser_for_role(VLAGSEL, nullptr);
    ASSERT_NE(lagsel, nullptr);
    sikvo_matrix *shown = (sikvo_matrix *) lagsel->data;
    ASSERT_NE(shown, nullptr);
    int nmsg = dialogs_n_messages();
    dialog_test_queue_action(name_matrix, (gpointer) "crit");
    add_matrix_callback(nullptr, lagsel);
    // the invalid name was refused, then the matrix saved
    EXPECT_EQ(dialogs_n_messages(), nmsg + 2);
    EXPECT_STREQ(dialogs_last_message(), "Saved matrix as crit");
    user_var *uv = get_user_var_of_type_by_name("crit", TYPE_MATRIX);
    ASSERT_NE(uv, nullptr);
    const sikvo_matrix *m = (const sikvo_matrix *) user_var_get_value(uv);
    ASSERT_NE(m, shown);  // a copy: the window keeps its own
    ASSERT_EQ(m->rows, shown->rows);
    ASSERT_EQ(m->cols, shown->cols);
    for (int i = 0; i < m->rows * m->cols; i++) {
        // the first order has no LR test: NaN in both
        EXPECT_TRUE(m->val[i] == shown->val[i] ||
                    (std::isnan(m->val[i]) && std::isnan(shown->val[i]))) << i;
    }
    sikvo_viewer_destroy(lagsel);
    drain_events();
    EXPECT_NE(get_user_var_of_type_by_name("crit", TYPE_MATRIX), nullptr);

    // cancelled: nothing is saved
    auto n_matrices = [] {
        GList *l = user_var_names_for_type(TYPE_MATRIX);
        int n = (int) g_list_length(l);
        g_list_free(l);
        return n;
    };
    int before = n_matrices();
    ASSERT_EQ(do_vector_model_from_list(VLAGSEL, 0, "2 employed gnp"), 0);
    lagsel = get_browser_for_role(VLAGSEL, nullptr);
    ASSERT_NE(lagsel, nullptr);
    dialog_test_queue_response(GTK_RESPONSE_DELETE_EVENT);
    add_matrix_callback(nullptr, lagsel);
    EXPECT_EQ(n_matrices(), before);
    sikvo_viewer_destroy(lagsel);
    drain_events();
}

} // namespace
