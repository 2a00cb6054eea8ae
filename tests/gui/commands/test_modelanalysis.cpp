// The Analysis menu of a model window and the residual diagnostics: each
// item opens its window, records its line when it has one, and shows the
// numbers the replayed log prints; the bootstrap and BDS dialogs.
#include <cmath>
#include <string>
#include <gtest/gtest.h>

#include "dialogs_tasks.h"
#include "modelwin_test_util.h"
#include "notyet.h"

namespace {

// Works the menu items and dialogs of a model window and compares what they show with the model's
// own numbers, the command log and a replay of that log. Dialog answers are queued before the call
// that opens the dialog, because that call does not return until the dialog is done. Result
// windows are looked up by role, newest first, so they are closed after use to keep a later lookup
// from finding an old one. The model tests regress y on the constant (series 0), x and z; the
// cluster test calls its dialog without a model.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

struct analysis_item {
    const char *what;
    const char *path;
    dialog_input input;
    const char *line;  // last line recorded, or NULL for none
    // Role of the text window to look for; 0 means that the item opens only a plot.
    int role;
    bool plot;
};

TEST(ModelAnalysis, EachItemOpensAndReplays)
{
    const analysis_item items[] = {
        {"collinearity", "Analysis/Collinearity", nullptr, "bkw", PRINT, false},
        {"leverage", "Analysis/Leverage", nullptr, "leverage", LEVERAGE, true},
        {"normality", "Tests/modtest:n", nullptr, "modtest --normality", MODTEST, true},
        {"intervals", "Analysis/ConfIntervals", nullptr, nullptr, COEFF_INTERVALS, false},
        {"covariance", "Analysis/Covariance", nullptr, nullptr, COVAR_MATRIX, false},
        {"ANOVA", "Analysis/ANOVA", nullptr, nullptr, PRINT, false},
        {"Q-Q plot", "Graphs/QQPlot", nullptr, nullptr, 0, true},
    };
    for (const analysis_item &c : items) {
        SCOPED_TRACE(c.what);
        quarterly_data();
        windata_t *vwin = estimate(OLS, "y 0 x z");
        ASSERT_NE(vwin, nullptr);
        // Log, series count and plot count are taken after the estimation and before the click, so
        // any difference is due to the menu item.
        std::string log = logged();
        int nv = dataset->v;
        size_t plots = plot_windows().size();
        ASSERT_TRUE(activate_item(vwin, std::string("/menubar/") + c.path));
        EXPECT_EQ(dataset->v, nv);  // temporary series are gone
        EXPECT_EQ(plot_windows().size(), plots + (c.plot ? 1 : 0));
        if (c.line != nullptr) {
            EXPECT_EQ(last_logged_line(), c.line);
        } else {
            // The entire log is compared, so an item without a line of its own must not write
            // anything at all.
            EXPECT_EQ(logged(), log);
        }
        if (c.role != 0) {
            windata_t *res = newest_window(c.role);
            ASSERT_NE(res, nullptr);
            std::string text = view_text(res->text);
            EXPECT_FALSE(text.empty());
            // For these windows the whole text has to come out of the replay. The normality test
            // is compared by its statistic line instead.
            if (c.line != nullptr && c.role != MODTEST) {
                expect_replay_prints(text);
            } else if (c.role == MODTEST) {
                // the test attached to the model is the one the line replays
                std::string mtext = view_text(vwin->text);
                // The search runs from the end to get the test attached last. The text is cut at
                // the end of that line; if no newline follows, the length becomes huge and substr
                // stops at the end of the text.
                size_t p = mtext.rfind("Test statistic:");
                ASSERT_NE(p, std::string::npos) << mtext;
                expect_replay_prints(mtext.substr(p, mtext.find('\n', p) - p));
            }
            // Collinearity and ANOVA share the PRINT role, so a window left open could be taken
            // for the result of a later item.
            close_role(c.role);
        }
        close_plots();
        sikvo_viewer_destroy(vwin);
        drain_events();
    }
}

TEST(ModelAnalysis, NumbersOfTheUnrecordedWindows)
{
    quarterly_data();
    windata_t *vwin = estimate(OLS, "y 0 x z");
    auto *pmod = (MODEL *) vwin->data;
    ASSERT_TRUE(activate_item(vwin, "/menubar/Analysis/ConfIntervals"));
    auto *cf = (CoeffIntervals *) newest_window(COEFF_INTERVALS)->data;
    ASSERT_NE(cf, nullptr);
    // A 95% interval leaves 2.5% in each tail, hence the 0.975 quantile; its half-width is t times
    // the standard error. Index 1 is the coefficient on x, after the constant.
    double t = student_cdf_inverse(pmod->dfd, 0.975);
    EXPECT_NEAR(cf->maxerr[1], t * pmod->sderr[1], 1e-10);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Analysis/Covariance"));
    auto *vm = (VMatrix *) newest_window(COVAR_MATRIX)->data;
    ASSERT_NE(vm, nullptr);
    // One row and column for each of the constant, x and z.
    EXPECT_EQ(vm->dim, 3);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Analysis/ANOVA"));
    std::string anova = view_text(newest_window(PRINT)->text);
    char ess[32];
    // The sum of squared residuals is formatted to six significant digits and has to appear in the
    // ANOVA text in just that form.
    g_snprintf(ess, sizeof ess, "%g", pmod->ess);
    EXPECT_NE(anova.find(ess), std::string::npos) << anova;
    close_role(COEFF_INTERVALS);
    close_role(COVAR_MATRIX);
    close_role(PRINT);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(ModelAnalysis, LeverageValuesSaved)
{
    quarterly_data();
    windata_t *vwin = estimate(OLS, "y 0 x z");
    ASSERT_TRUE(activate_item(vwin, "/menubar/Analysis/Leverage"));
    windata_t *lw = newest_window(LEVERAGE);
    ASSERT_NE(lw, nullptr);
    dialog_run r;
    // Only this box is cleared and the others stay as offered, which is why lever and dffits are
    // expected below and influ is not.
    r.input = [](GtkWidget *d) { set_toggle_label(d, "influence values", false); };
    queue_input(r);
    GtkWidget *add = item_with_tip(lw, "Add to dataset...");
    ASSERT_NE(add, nullptr);
    // An unchanged count shows that the button did not end in the "not available yet" notice.
    int nyet = not_available_yet_count();
    g_signal_emit_by_name(add, "clicked");
    dialog_test_clear_queue();
    EXPECT_TRUE(r.shown);
    EXPECT_EQ(not_available_yet_count(), nyet);
    EXPECT_GT(current_series_index(dataset, "lever"), 0);
    EXPECT_GT(current_series_index(dataset, "dffits"), 0);
    // A negative index means that the name is not in the dataset; the two saved series must lie
    // above 0, the constant's place.
    EXPECT_LT(current_series_index(dataset, "influ"), 0);
    EXPECT_EQ(last_logged_line(), "leverage --save");
    // Scripts count observations from 1 and Z counts from 0, so lever[10] is compared with element
    // 9. Both sides are printed with %.10g, which allows a comparison as text.
    std::string out = replay_log("printf \"L=%.10g\\n\", lever[10]\n");
    char want[40];
    g_snprintf(want, sizeof want, "%.10g", dataset->Z[current_series_index(dataset, "lever")][9]);
    EXPECT_EQ(printed_value(out, "L"), want) << out;
    close_role(LEVERAGE);
    close_plots();
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(ModelAnalysis, BootstrapDialogChoicesAndRefusals)
{
    quarterly_data();
    windata_t *vwin = estimate(OLS, "y 0 x z");
    // replication counts: refused ones keep the dialog open
    struct {
        const char *text;
        bool accepted;
    } counts[] = {{"abc", false}, {"12x", false}, {"0", false}, {"-5", false}, {"250", true}};
    for (const auto &c : counts) {
        SCOPED_TRACE(c.text);
        // The starting values reveal what the dialog writes: k has to change from -1 to 1 even
        // when the count is refused, while B keeps its 1000 unless the count is accepted.
        int k = -1, B = 1000;
        sikvo_opt opt = OPT_NONE;
        dialog_run r;
        r.input = [&c](GtkWidget *d) {
            // Asking for a combo box with an entry finds the replication count and passes over
            // combos that only offer a list.
            GtkWidget *combo = find_first(d, [](GtkWidget *w) {
                return GTK_IS_COMBO_BOX(w) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(w));
            });
            ASSERT_NE(combo, nullptr);
            gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), c.text);
        };
        queue_input(r);
        int ret = bootstrap_dialog(vwin, &k, &B, &opt);
        EXPECT_EQ(ret, c.accepted ? 0 : -1);
        // A refused count leaves the dialog up after OK, and the call then ends with -1.
        EXPECT_EQ(r.stayed_open, !c.accepted);
        EXPECT_EQ(k, 1);  // the first regressor after the constant
        EXPECT_EQ(B, c.accepted ? 250 : 1000);
    }
    // radios: the last choice of each group decides
    int k = 0, B = 1000;
    sikvo_opt opt = OPT_NONE;
    dialog_run r;
    // "Resample data" displaces the two resampling choices made before it. "P-value" belongs to
    // another group and survives that last click. As opt starts at OPT_NONE, the exact comparison
    // also shows that displaced choices leave no flag behind.
    r.input = [](GtkWidget *d) {
        set_toggle_label(d, "Wild bootstrap", true);
        set_toggle_label(d, "Resample residuals", true);
        set_toggle_label(d, "P-value", true);
        set_toggle_label(d, "Resample data", true);
    };
    queue_input(r);
    ASSERT_EQ(bootstrap_dialog(vwin, &k, &B, &opt), 0);
    EXPECT_EQ(opt, OPT_P | OPT_X);

    // the menu item runs it
    dialog_run run;
    // Coefficient and count are left as offered, so the report must name x and 1000 replications.
    run.input = [](GtkWidget *d) { set_toggle_label(d, "Studentized", true); };
    queue_input(run);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Analysis/Bootstrap"));
    windata_t *bw = newest_window(PRINT);
    ASSERT_NE(bw, nullptr);
    std::string text = view_text(bw->text);
    EXPECT_NE(text.find("Bootstrap analysis for the coefficient on x (1000 replications"),
              std::string::npos) << text;
    EXPECT_NE(text.find("studentized confidence interval"), std::string::npos) << text;
    close_role(PRINT);
    sikvo_viewer_destroy(vwin);

    // without a constant the first coefficient is offered first
    vwin = estimate(OLS, "y x z");
    // The dialog is cancelled, yet k must have moved from -1 to 0: the offer is written before the
    // user answers. With no constant, coefficient 0 belongs to x.
    k = -1;
    dialog_run c;
    c.ok = false;
    queue_input(c);
    EXPECT_EQ(bootstrap_dialog(vwin, &k, &B, &opt), -1);
    EXPECT_EQ(k, 0);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(ModelAnalysis, BdsOfTheResiduals)
{
    quarterly_data();
    windata_t *vwin = estimate(OLS, "y 0 x z");
    auto *pmod = (MODEL *) vwin->data;
    int nv = dataset->v;
    bool boot = false;
    dialog_run r;
    r.input = [&boot](GtkWidget *d) {
        // Read before the radios are touched, to catch the default the dialog came up with.
        boot = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find_radio(d, "Bootstrap p-values")));
        // The 3 becomes the first argument of the recorded bds line, and "Asymptotic" becomes
        // --boot=0.
        set_spin(d, 0, 3);
        set_toggle_label(d, "Asymptotic", true);
    };
    queue_input(r);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Tests/bds"));
    EXPECT_TRUE(boot);  // fewer than 600 observations
    // The residuals are tested as a series, which must not stay in the dataset afterwards.
    EXPECT_EQ(dataset->v, nv);
    std::string log = logged();
    EXPECT_NE(log.find("# series residual = $uhat\nbds 3 residual --corr1=0.7 --boot=0\n"),
              std::string::npos) << log;
    EXPECT_EQ(pmod->ntests, 1);
    EXPECT_EQ(pmod->tests[0].type, TEST_BDS);
    windata_t *bw = newest_window(PRINT);
    ASSERT_NE(bw, nullptr);
    // the log notes the residual series as a comment; uncommented, it replays
    std::string script = log;
    // Removes the two characters "# ", which turns the comment into a command that creates the
    // residual series bds needs in the replay.
    script.replace(script.find("# series residual"), 2, "");
    std::string out = run_cli_script(script);
    // Every line of numbers in the window, except those that mention the dimension, must appear
    // word for word in the replay.
    for (const std::string &l : number_lines(view_text(bw->text))) {
        if (l.find("dimension") == std::string::npos) {
            EXPECT_NE(out.find(l), std::string::npos) << l;
        }
    }
    close_role(PRINT);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(ModelAnalysis, ClusterChoice)
{
    quarterly_data();
    // An empty typed text selects clustering but leaves the preset name in place, so "x" comes
    // back as "x". A single blank is typed in and refused as if no name were given.
    struct {
        const char *what;
        const char *start;
        // With 4 the name entry is usable from the start; with 0 it is greyed until clustering is
        // chosen.
        int flags;
        const char *typed;  // NULL: the first choice is taken
        int result;
        const char *message;
    } cases[] = {
        {"regular", "", 0, nullptr, 0, nullptr},
        {"a series", "", 0, "dum", 1, nullptr},
        {"preset cluster kept", "x", 4, "", 1, nullptr},
        {"empty", "", 0, " ", -1, "Please specify a cluster variable"},
        {"the constant", "", 0, "const", -1, "'const' is not a known series"},
        {"not a series", "", 0, "nosuch", -1, "'nosuch' is not a known series"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Carries the name both ways: the preset goes in, and the chosen series is read from it
        // after a result of 1.
        char cname[VNAMELEN];
        g_strlcpy(cname, c.start, sizeof cname);
        bool entry_on = false;
        dialog_run r;
        r.input = [&](GtkWidget *d) {
            GtkWidget *e = entry_of(d);
            // Has to be read before "Cluster by" is set, since that choice can itself enable the
            // entry.
            entry_on = gtk_widget_get_sensitive(e);
            if (c.typed != nullptr) {
                set_toggle_label(d, "Cluster by", true);
                if (*c.typed) gtk_entry_set_text(GTK_ENTRY(e), c.typed);
            }
        };
        queue_input(r);
        int n = dialogs_n_messages();
        EXPECT_EQ(hc_config_dialog(cname, c.flags, 1, nullptr), c.result);
        EXPECT_EQ(entry_on, c.flags == 4);
        // Refused names give -1 and keep the dialog open; regular errors (0) and a cluster
        // variable (1) close it.
        EXPECT_EQ(r.stayed_open, c.result < 0);
        if (c.message != nullptr) {
            EXPECT_EQ(dialogs_n_messages(), n + 1);
            EXPECT_STREQ(dialogs_last_message(), c.message);
        } else if (c.result == 1) {
            EXPECT_STREQ(cname, *c.typed ? c.typed : c.start);
        }
    }
}

} // namespace
