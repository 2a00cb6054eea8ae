// What a plot window computes from the plot behind it: the regression of
// a fitted line ("OLS estimates") and the numbers of a boxplot
// ("Numerical summary").
#include <cmath>
#include <cstring>
#include <string>
#include <gtest/gtest.h>

#include "gui_test_util.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "plot_test_util.h"
#include "library.h"
#include "sikvo.h"
#include "winstack.h"

namespace {

// y against x = 1..n with a curve and a wiggle, as the current dataset.
void load_xy(int n)
{
    start_model_core_once();
    if (dataset != nullptr) destroy_dataset(dataset);
    dataset = create_new_dataset(3, n, 0);
    strcpy(dataset->varname[1], "y");
    strcpy(dataset->varname[2], "x");
    for (int t = 0; t < n; t++) {
        double x = t + 1;
        dataset->Z[2][t] = x;
        dataset->Z[1][t] = 3 + 0.5 * x + 4 / x + ((t % 3) - 1) * 0.2;
    }
    data_status = 1;
    free_command_stack();
    set_session_log("/nonexistent", 3);
}

// The plot window of the last plotting command.
png_plot *shown_plot(void)
{
    std::string fname = sikvo_plotfile();
    EXPECT_EQ(register_graph(), 0) << sikvo_errmsg_get();
    png_plot *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        if (is_shell_for_plotfile(GTK_WIDGET(l->data), fname.c_str())) {
            found = static_cast<png_plot *>(g_object_get_data(G_OBJECT(l->data), "plot"));
        }
    }
    g_list_free(tops);
    return found;
}

// The model window that is open, or NULL.
windata_t *model_window(void)
{
    windata_t *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        windata_t *vwin = static_cast<windata_t *>(g_object_get_data(G_OBJECT(l->data), "vwin"));
        if (vwin != nullptr && vwin->role == MODEL_WINDOW) found = vwin;
    }
    g_list_free(tops);
    return found;
}

GtkWidget *window_titled(const char *title)
{
    GtkWidget *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t != nullptr && !strcmp(t, title)) found = GTK_WIDGET(l->data);
    }
    g_list_free(tops);
    return found;
}

} // namespace

// The regression behind each least-squares curve of a scatter gives the
// curve's own coefficients; the extra regressor is made and logged first.
TEST(PlotEstimates, OlsEstimatesAreTheFittedCurve)
{
    load_xy(15);
    int list[] = {2, 1, 2};
    ASSERT_EQ(gnuplot(list, nullptr, dataset, OPT_NONE), 0) << sikvo_errmsg_get();
    png_plot *plot = shown_plot();
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(plot->spec->regression_list, nullptr);
    const struct {
        int kind, slot;
        const char *command, *series;
    } cases[] = {
        {PLOT_FIT_OLS, 0, "ols y 0 x", nullptr},
        {PLOT_FIT_QUADRATIC, 1, "ols y 0 x sq_x", "series sq_x = x^2"},
        {PLOT_FIT_INVERSE, 3, "ols y 0 i_x", "series i_x = 1/x"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(plotspec_add_fit(plot->spec, c.kind), 0) << sikvo_errmsg_get();
        activate(plot, "OLS estimates");
        std::string log = logged();
        EXPECT_NE(log.find(std::string(c.command) + "\n"), std::string::npos) << log;
        if (c.series != nullptr) {
            EXPECT_LT(log.find(c.series), log.find(c.command)) << log;
        }
        windata_t *vwin = model_window();
        ASSERT_NE(vwin, nullptr) << c.command;
        const MODEL *pmod = static_cast<const MODEL *>(vwin->data);
        const sikvo_matrix *b = plot->spec->fit_coeffs[c.slot];
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(pmod->ncoeff, b->rows) << c.command;
        for (int i = 0; i < pmod->ncoeff; i++) EXPECT_NEAR(pmod->coeff[i], b->val[i], 1e-7) << c.command;
        sikvo_viewer_destroy(vwin);
        drain_events();
    }
    // without the plot's regression variables nothing is estimated
    int nmsg = dialogs_n_messages();
    do_graph_model(nullptr, PLOT_FIT_OLS);
    EXPECT_EQ(dialogs_n_messages(), nmsg + 1);
    gtk_widget_destroy(plot->shell);
    drain_events();
}

// A boxplot's summary lists each box's median, quartiles and extremes.
TEST(PlotEstimates, BoxplotSummaryListsEachBox)
{
    load_xy(9);
    for (int t = 0; t < 9; t++) dataset->Z[1][t] = 10 * (9 - t);
    int list[] = {2, 1, 2};
    ASSERT_EQ(boxplots(list, nullptr, dataset, OPT_NONE), 0) << sikvo_errmsg_get();
    png_plot *plot = shown_plot();
    ASSERT_NE(plot, nullptr);
    activate(plot, "Numerical summary");
    GtkWidget *w = window_titled("sikvo: boxplot data");
    ASSERT_NE(w, nullptr);
    windata_t *vwin = static_cast<windata_t *>(g_object_get_data(G_OBJECT(w), "vwin"));
    ASSERT_NE(vwin, nullptr);
    GtkTextBuffer *tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter a, z;
    gtk_text_buffer_get_bounds(tb, &a, &z);
    gchar *text = gtk_text_buffer_get_text(tb, &a, &z, FALSE);
    std::string s = text;
    g_free(text);
    // x = 1..9 and y = 10..90: median, Q1, Q3, min, max
    const char *rows[] = {"y", "x"};
    const double want[][5] = {{50, 30, 70, 10, 90}, {5, 3, 7, 1, 9}};
    for (int i = 0; i < 2; i++) {
        size_t p = s.find(std::string("\n") + rows[i] + " ");
        ASSERT_NE(p, std::string::npos) << s;
        double v[5];
        ASSERT_EQ(sscanf(s.c_str() + p + 2, "%lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4]), 5) << s;
        for (int j = 0; j < 5; j++) EXPECT_DOUBLE_EQ(v[j], want[i][j]) << rows[i] << " " << j;
    }
    gtk_widget_destroy(w);
    // a plot file that is no boxplot is refused with a message
    int nmsg = dialogs_n_messages();
    int xy[] = {2, 1, 2};
    ASSERT_EQ(gnuplot(xy, nullptr, dataset, OPT_NONE), 0);
    png_plot *scatter = shown_plot();
    ASSERT_NE(scatter, nullptr);
    activate(scatter, "Numerical summary");
    EXPECT_EQ(dialogs_n_messages(), nmsg + 1);
    EXPECT_EQ(window_titled("sikvo: boxplot data"), nullptr);
    gtk_widget_destroy(scatter->shell);
    gtk_widget_destroy(plot->shell);
    drain_events();
}
