// The model window of each estimator offers the operations its model
// allows; the others are greyed with the reason as their tooltip, the
// one the command gives. A forecast the window offers runs from the menu.
#include <cmath>
#include <cstring>
#include <string>
#include <gtest/gtest.h>

#include "dlgutils.h"
#include "gui_test_util.h"
#include "model_ops_table.h"
#include "modelwin_test_util.h"
#include "session.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

using namespace model_ops;

// The window that "m.show" opens on the row's model, as typed in a script.
windata_t *shown_model(const row &r)
{
    int err = 0;
    std::string out = run_text(data_lines(r.data), &err);
    EXPECT_EQ(err, 0) << out << sikvo_errmsg_get();
    if (r.data == TS_DATA) mark_midas_list(dataset);
    out = run_text(saved_estimate(r, "m") + "m.show\n", &err);
    EXPECT_EQ(err, 0) << out << sikvo_errmsg_get();
    drain_events();
    return newest_window(MODEL_WINDOW);
}

// The windows, the models and the data go, as File > Close does.
void forget_models(void)
{
    close_role(MODEL_WINDOW);
    close_session(OPT_NONE);
    drain_events();
}

GtkWidget *item_widget(windata_t *vwin, const char *path)
{
    return gtk_ui_manager_get_widget(vwin->ui, (std::string("/menubar/") + path).c_str());
}

// The items of the operations; the forecasts item stands for forecasts
// in the sample (its dialog offers the range the model allows).
struct op_path {
    op o;
    const char *path;
};

const op_path paths[] = {
    {FC_IN, "Analysis/Forecasts"}, {OP_ADD, "Tests/add"}, {OP_OMIT, "Tests/omit"},
    {WALD, "Tests/restrict"},      {YHAT, "Save/yhat"},   {UHAT, "Save/uhat"},
    {UHAT, "Save/uhat2"},
};

std::string tooltip(GtkWidget *w)
{
    gchar *t = gtk_widget_get_tooltip_text(w);
    std::string s = t != nullptr ? t : "";
    g_free(t);
    return s;
}

TEST(ModelOps, ItemsGreyedWithTheCommandsReason)
{
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        windata_t *vwin = shown_model(r);
        ASSERT_NE(vwin, nullptr);
        // a click on the menu bar brings the items up to date, as the
        // user's first click does
        GdkEventButton ev = {};
        ev.type = GDK_BUTTON_PRESS;
        gboolean stop = FALSE;
        g_signal_emit_by_name(vwin->toolbar, "button-press-event", &ev, &stop);
        for (const op_path &p : paths) {
            SCOPED_TRACE(p.path);
            GtkWidget *w = item_widget(vwin, p.path);
            ASSERT_NE(w, nullptr);
            const char *why = r.refused[p.o];
            EXPECT_EQ(gtk_widget_get_sensitive(w) != FALSE, why == nullptr);
            if (why != nullptr) {
                std::string want = why;
                want[0] = (char) g_ascii_toupper(want[0]);
                EXPECT_EQ(tooltip(w), want);
            }
        }
        forget_models();
    }
}

// Forecasts from the menu of a tobit model estimated over part of the
// data: the dialog proposes the observations after the sample, and the
// window shows the latent mean there.
TEST(ModelOps, TobitForecastFromTheMenu)
{
    const row tobit = {"tobit", CS_DATA, "tobit yt X", "z1", "x2", {}};
    windata_t *vwin = shown_model(tobit);
    ASSERT_NE(vwin, nullptr);
    const MODEL *pmod = (const MODEL *) vwin->data;
    dialog_run fc;
    queue_input(fc);
    GtkWidget *w = item_widget(vwin, "Analysis/Forecasts");
    ASSERT_TRUE(gtk_widget_get_sensitive(w));
    gtk_menu_item_activate(GTK_MENU_ITEM(w));
    drain_events();
    EXPECT_TRUE(fc.shown);
    windata_t *fwin = newest_window(FCAST);
    ASSERT_NE(fwin, nullptr);
    EXPECT_EQ(last_logged_line().rfind("fcast 181 200", 0), 0u) << last_logged_line();
    auto *fr = (const FITRESID *) fwin->data;
    const int x1 = current_series_index(dataset, "x1"), x2 = current_series_index(dataset, "x2");
    for (int t = 180; t < 200; t++) {
        const double xb = pmod->coeff[0] + pmod->coeff[1] * dataset->Z[x1][t] + pmod->coeff[2] * dataset->Z[x2][t];
        EXPECT_NEAR(fr->fitted[t], xb, 1e-10) << t;
    }
    close_plots();
    close_role(FCAST);
    forget_models();
}

// Forecasts from the menu of a fixed-effects model whose dependent
// variable ends in 1950: the dialog's range runs to the last firm's later
// years, the window shows forecasts there, and the recorded command (with
// the panel's unit:period labels) gives the same forecasts when run again.
TEST(ModelOps, FixedEffectsForecastAfterTheSampleFromTheMenu)
{
    const row fe = {"fixed effects", PANEL_DATA, "panel y X", "w", "capital", {}};
    int err = 0;
    run_text("open \"" + test_fixture_path("models/grunfeld.txt") + "\" --quiet\n"
             "setobs firm year --panel-vars\nseries y = year <= 1950 ? inv : NA\nlist X = const value capital\n",
             &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    std::string out = run_text(saved_estimate(fe, "m") + "m.show\n", &err);
    ASSERT_EQ(err, 0) << out << sikvo_errmsg_get();
    drain_events();
    windata_t *vwin = newest_window(MODEL_WINDOW);
    ASSERT_NE(vwin, nullptr);
    const MODEL *pmod = (const MODEL *) vwin->data;
    dialog_run fc;
    queue_input(fc);
    gtk_menu_item_activate(GTK_MENU_ITEM(item_widget(vwin, "Analysis/Forecasts")));
    drain_events();
    EXPECT_TRUE(fc.shown);
    windata_t *fwin = newest_window(FCAST);
    ASSERT_NE(fwin, nullptr);
    auto *fr = (const FITRESID *) fwin->data;
    // the range runs to the data's end, past the sample
    EXPECT_LE(fr->t1, pmod->t2 + 1);
    EXPECT_EQ(fr->t2, 199);
    const std::string line = last_logged_line();
    ASSERT_EQ(line.rfind("fcast ", 0), 0u) << line;
    out = run_text(line + " --quiet\nseries again = $fcast\n", &err);
    ASSERT_EQ(err, 0) << line << out << sikvo_errmsg_get();
    const int again = current_series_index(dataset, "again");
    ASSERT_GT(again, 0);
    for (int t = pmod->t2 + 1; t <= fr->t2; t++) {
        EXPECT_TRUE(std::isfinite(fr->fitted[t])) << t;
        EXPECT_NEAR(dataset->Z[again][t], fr->fitted[t], 1e-9 * std::fabs(fr->fitted[t])) << t;
    }
    close_plots();
    close_role(FCAST);
    forget_models();
}

// The Save items of models whose menus used to have none: the series
// saved by a click holds the model's own values.
TEST(ModelOps, SaveItemsOfModelsBeyondRegressions)
{
    const row biprobit = {"bivariate probit", CS_DATA, "biprobit yb1 yb2 X", "z1", "x2", {}};
    const row gmm = {"GMM", CS_DATA,
                     "scalar b0 = 0\nscalar b1 = 0\nseries e = 0\n@gmm e = yt - b0 - b1*x1\n"
                     "orthog e ; const x1 z1\nparams b0 b1\nend gmm",
                     "x2", "x1", {}};
    const struct {
        const row *r;
        const char *item;
        bool fitted;
    } cases[] = {{&biprobit, "Save/yhat", true}, {&biprobit, "Save/uhat", false}, {&gmm, "Save/uhat", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.r->name) + " " + c.item);
        windata_t *vwin = shown_model(*c.r);
        ASSERT_NE(vwin, nullptr);
        const MODEL *pmod = (const MODEL *) vwin->data;
        const int nv = dataset->v;
        dialog_run name;
        queue_input(name);
        GtkWidget *w = item_widget(vwin, c.item);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(gtk_widget_get_sensitive(w));
        gtk_menu_item_activate(GTK_MENU_ITEM(w));
        drain_events();
        ASSERT_EQ(dataset->v, nv + 1);
        const double *src = c.fitted ? pmod->yhat : pmod->uhat;
        int same = 0;
        for (int t = pmod->t1; t <= pmod->t2; t++) {
            if (std::isfinite(src[t])) same += dataset->Z[nv][t] == src[t] ? 1 : 0;
        }
        EXPECT_EQ(same, pmod->nobs);
        forget_models();
    }
}

const row &row_named(const char *name)
{
    for (const row &r : rows) {
        if (strcmp(r.name, name) == 0) return r;
    }
    return rows[0];
}

// Tests > Linear restrictions of an OLS and a tobit model: the
// restriction typed key by key into the dialog, OK clicked; the window
// that opens shows the Wald test of that coefficient, its squared t or z,
// and the block is recorded for the model.
TEST(ModelOps, LinearRestrictionsFromTheMenu)
{
    struct {
        const row &r;
        const char *typed, *stat;
        int coef;
    } cases[] = {
        {row_named("OLS"), "b[x2] = 0", "F(1, 177) = ", 2},
        {row_named("tobit"), "b[2] = 0", "chi^2(1) = ", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.r.name);
        windata_t *vwin = shown_model(c.r);
        ASSERT_NE(vwin, nullptr);
        const MODEL *pmod = (const MODEL *) vwin->data;
        GtkWidget *item = item_widget(vwin, "Tests/restrict");
        ASSERT_TRUE(gtk_widget_get_sensitive(item));
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        drain_events();
        ASSERT_NE(open_edit_dialog, nullptr);
        GtkWidget *view = find_widget(open_edit_dialog, GTK_TYPE_TEXT_VIEW);
        ASSERT_NE(view, nullptr);
        gtk_widget_grab_focus(view);
        for (const char *p = c.typed; *p != '\0'; p = g_utf8_next_char(p)) {
            send_key(view, gdk_unicode_to_keyval(g_utf8_get_char(p)));
        }
        EXPECT_EQ(view_text(view), c.typed);
        gtk_button_clicked(GTK_BUTTON(find_button(open_edit_dialog, "gtk-ok")));
        drain_events();
        EXPECT_EQ(open_edit_dialog, nullptr);
        windata_t *out = newest_window(PRINT);
        ASSERT_NE(out, nullptr);
        const std::string text = view_text(out->text);
        const size_t at = text.find(c.stat);
        ASSERT_NE(at, std::string::npos) << text;
        const double want = std::pow(pmod->coeff[c.coef] / pmod->sderr[c.coef], 2);
        EXPECT_NEAR(atof(text.c_str() + at + strlen(c.stat)), want, 1e-5 * want) << text;
        EXPECT_NE(logged().find(std::string("restrict\n") + c.typed + "\nend restrict"), std::string::npos) << logged();
        close_role(PRINT);
        forget_models();
    }
}

} // namespace
