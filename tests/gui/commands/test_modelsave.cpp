// The Save menus of model and VAR windows: series saved under the name
// the user confirms hold the model's own values and are recorded so that
// the replayed log rebuilds them; statistics as scalars, the model as a
// bundle; a model estimated on another sample keeps its series.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "modelwin_test_util.h"

namespace {

// Each test opens a model or VAR window on freshly built data, activates items of its Save menu
// and compares what was stored with the numbers in the struct behind the window. The naming dialog
// has to be queued before the item is activated, because it is answered while the activation runs.
// The last line of the log is then compared with the command expected for that item. The refusal
// test calls the save function directly, so that its return code can be checked.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Queues the naming dialog that accepts what it proposes; the proposal
// goes into *name.
void accept_proposed_name(dialog_run &r, std::string *name)
{
    // The callback only reads the entry, so the proposed name is accepted unchanged. It keeps the
    // raw pointer it is given, so the string must still exist when the dialog opens.
    r.input = [name](GtkWidget *d) { *name = gtk_entry_get_text(GTK_ENTRY(entry_of(d))); };
    queue_input(r);
}

struct series_case {
    const char *item;
    const char *name;   // proposed and kept
    const char *line;
    // The expected value at zero-based observation t. This is a plain function pointer, so the
    // lambdas in the table cannot capture anything.
    double (*value)(const MODEL *pmod, int t);
};

TEST(ModelSave, SeriesHoldTheModelsValues)
{
    const series_case cases[] = {
        {"uhat", "uhat1", "series uhat1 = $uhat", [](const MODEL *m, int t) { return m->uhat[t]; }},
        {"yhat", "yhat1", "series yhat1 = $yhat", [](const MODEL *m, int t) { return m->yhat[t]; }},
        {"uhat2", "usq1", "series usq1 = $uhat*$uhat",
         [](const MODEL *m, int t) { return m->uhat[t] * m->uhat[t]; }},
    };
    for (const series_case &c : cases) {
        SCOPED_TRACE(c.item);
        quarterly_data();
        // The sample is narrowed before estimation so that the dataset has observations outside
        // the model's range, which the loop below expects to be NaN.
        ASSERT_EQ(run_tuvik_line("smpl 1991:1 2003:4", CONSOLE_EXEC), 0);
        windata_t *vwin = estimate(OLS, "y 0 x z");
        ASSERT_NE(vwin, nullptr);
        auto *pmod = (MODEL *) vwin->data;
        std::string proposed;
        dialog_run r;
        accept_proposed_name(r, &proposed);
        ASSERT_TRUE(activate_item(vwin, std::string("/menubar/Save/") + c.item));
        EXPECT_EQ(proposed, c.name);
        EXPECT_EQ(last_logged_line(), c.line);
        int v = series_index(dataset, c.name);
        // v indexes dataset->Z below, so the test stops here unless it is a valid series number.
        ASSERT_LT(v, dataset->v);
        for (int t = 0; t < dataset->n; t++) {
            // t1 and t2 are zero-based and both belong to the sample.
            if (t < pmod->t1 || t > pmod->t2) {
                EXPECT_TRUE(std::isnan(dataset->Z[v][t])) << t;
            } else {
                EXPECT_DOUBLE_EQ(dataset->Z[v][t], c.value(pmod, t)) << t;
            }
        }
        // the log rebuilds the same series
        const int t = pmod->t1 + 3;
        // Script indices start at one, hence t + 1: if t1 were 4, t would be 7 and the script
        // would read element 8. Seventeen significant digits are enough to carry a double through
        // text without loss.
        std::string out = replay_log(std::string("printf \"S=%.17g\\n\", ") + c.name + "["
                                     + std::to_string(t + 1) + "]\n");
        std::string got = printed_value(out, "S");
        ASSERT_FALSE(got.empty()) << logged() << out;
        // The replay estimates the model again, so a small difference is allowed. The tolerance is
        // relative for large values and absolute near zero: a value of 100 may differ by 1.01e-8.
        EXPECT_NEAR(g_ascii_strtod(got.c_str(), nullptr), dataset->Z[v][t],
                    1e-10 * (1 + fabs(dataset->Z[v][t])));
        sikvo_viewer_destroy(vwin);
        drain_events();
    }
}

TEST(ModelSave, StatisticsAndBundle)
{
    struct {
        const char *item;
        const char *name;
        const char *line;
        // Null marks the bundle, which has no single number to compare; for it the test only
        // checks that the variable exists.
        double (*value)(const MODEL *pmod);
    } cases[] = {
        {"rsq", "rsq_1", "scalar rsq_1 = $rsq", [](const MODEL *m) { return m->rsq; }},
        {"ess", "ess_1", "scalar ess_1 = $ess", [](const MODEL *m) { return m->ess; }},
        {"se", "sigma_1", "scalar sigma_1 = $sigma", [](const MODEL *m) { return m->sigma; }},
        {"trsq", "trsq_1", "scalar trsq_1 = $trsq", [](const MODEL *m) { return m->nobs * m->rsq; }},
        {"bundle", "model_1", "bundle model_1 = $model", nullptr},
    };
    quarterly_data();
    // The proposed names end in the model's ID, so the counter is reset before estimating to make
    // that ID 1.
    set_model_count(0);
    windata_t *vwin = estimate(OLS, "y 0 x z");
    ASSERT_NE(vwin, nullptr);
    auto *pmod = (MODEL *) vwin->data;
    ASSERT_EQ(pmod->ID, 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        std::string proposed;
        dialog_run r;
        accept_proposed_name(r, &proposed);
        ASSERT_TRUE(activate_item(vwin, std::string("/menubar/Save/") + c.item));
        EXPECT_EQ(proposed, c.name);
        EXPECT_EQ(last_logged_line(), c.line);
        if (c.value != nullptr) {
            int err = 0;
            EXPECT_DOUBLE_EQ(sikvo_scalar_get_value(c.name, &err), c.value(pmod));
            EXPECT_EQ(err, 0);
        } else {
            EXPECT_NE(get_user_var_by_name(c.name), nullptr);
        }
    }
    // cancelled: nothing is stored or recorded
    std::string log = logged();
    dialog_run cancel;
    cancel.ok = false;
    queue_input(cancel);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Save/AIC"));
    // The log was copied after the five saves above, so equality means that the cancelled one
    // added nothing. AIC is not in the table, so aic_1 cannot be left over from the loop.
    EXPECT_EQ(logged(), log);
    EXPECT_EQ(get_user_var_by_name("aic_1"), nullptr);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(ModelSave, OtherSampleKeepsItsSeries)
{
    quarterly_data();
    windata_t *vwin = estimate(OLS, "y 0 x z");
    ASSERT_NE(vwin, nullptr);
    auto *pmod = (MODEL *) vwin->data;
    // a model with data of its own cannot hand its series to this dataset
    ASSERT_EQ(add_dataset_to_model(pmod, dataset, OPT_NONE), 0);
    // The series count and the log are noted after the model has received its own data, so only
    // the refused save could change them.
    const int nv = dataset->v;
    std::string log = logged();
    EXPECT_NE(save_fit_resid(vwin, M_UHAT), 0);
    EXPECT_EQ(dataset->v, nv);
    EXPECT_EQ(logged(), log);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(ModelSave, VarEquationResiduals)
{
    // The series are built from sines and cosines of the observation number, so each run gets the
    // same data. y1 is created as zero first because the next line refers to its own lag:
    // observation 1 is e, observation 2 is half of y1 at 1 plus e at 2.
    run_setup({"nulldata 60", "setobs 4 1990:1", "series e = sin(obs*obs/5)", "series y1 = 0",
               "series y1 = obs > 1 ? 0.5*y1(-1) + e : e", "series y2 = cos(obs*obs/7) + 0.2*y1"});
    ASSERT_EQ(do_vector_model_from_list(VAR, OPT_NONE, "2 y1 y2"), 0);
    windata_t *vwin = newest_window(VAR);
    ASSERT_NE(vwin, nullptr);
    auto *var = (VAR_model *) vwin->data;
    std::string proposed;
    dialog_run r;
    accept_proposed_name(r, &proposed);
    // The menu path counts equations from zero and the proposed name from one, so "resid 1" is the
    // second equation and gives uhat2.
    ASSERT_TRUE(activate_item(vwin, "/menubar/Save/resid 1"));
    EXPECT_EQ(proposed, "uhat2");
    int v = series_index(dataset, "uhat2");
    ASSERT_LT(v, dataset->v);
    int err = 0;
    double *want = sikvo_VAR_get_resid_series(var, 1, &err);
    ASSERT_EQ(err, 0);
    for (int t = 0; t < dataset->n; t++) {
        // NaN never compares equal to itself, so missing residuals need a check of their own.
        if (std::isnan(want[t])) {
            EXPECT_TRUE(std::isnan(dataset->Z[v][t])) << t;
        } else {
            EXPECT_DOUBLE_EQ(dataset->Z[v][t], want[t]) << t;
        }
    }
    EXPECT_TRUE(std::isnan(dataset->Z[v][0]));   // before the lags
    // The caller owns the array returned by sikvo_VAR_get_resid_series.
    free(want);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

} // namespace
