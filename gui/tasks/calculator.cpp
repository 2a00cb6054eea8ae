// The statistical calculator: one small tabbed window per mode (p-values,
// critical values, tests on summary statistics, nonparametric tests,
// distribution graphs, a curve added to a graph, random series).
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "calculator.h"
#include "calculator_priv.h"
#include "dialogs.h"
#include "focus.h"
#include "gpt_control.h"
#include "helpfiles.h"
#include "sikvo.h"
#include "winstack.h"
#include "sikvo/codes.h"
#include "sikvo/plot.h"

namespace {

// Holds the open window of each mode, or null. real_stats_calculator fills a slot, and the destroy
// handler empties it through cw->slot, so a non-null entry means that the window still exists.
GtkWidget *winptr[CALC_N_MODES];

struct mode_info {
    const char *title;
    int n_pages;
    calc_ok_func ok;
    int help;
};

// Indexed by mode, so the rows must stay in the order of the CALC_ mode constants. The page count
// sizes the page vectors, and a help value of -1 means that the window gets no help button.
const mode_info modes[CALC_N_MODES] = {
    {N_("sikvo: p-value finder"), 8, get_pvalue, -1},
    {N_("sikvo: critical values"), 9, get_critical, -1},
    {N_("sikvo: test calculator"), 6, h_test_global, GUI_HTEST},
    {N_("sikvo: nonparametric tests"), 3, np_test_global, GUI_HTEST_NP},
    {N_("sikvo: distribution graphs"), 8, dist_graph_callback, -1},
    {N_("sikvo: add distribution graph"), 8, dist_graph_callback, -1},
    {N_("sikvo: add random variable"), 9, get_random, GENRAND},
};

// the fixed page order of the tables and graph modes
const int table_order[] = {CALC_DIST_NORMAL, CALC_DIST_T, CALC_DIST_CHISQ, CALC_DIST_F,
                           CALC_DIST_BINOMIAL, CALC_DIST_POISSON, CALC_DIST_WEIBULL,
                           CALC_DIST_GAMMA, CALC_DIST_DW};

// The labels are indexed by distribution code, in the same order as the table in calc_core_dist; a
// new code has to be added to both. N_ only marks the strings for extraction, and the translation
// is looked up at each call.
const char *tab_label(int code)
{
    static const char *labels[] = {N_("uniform"), N_("normal"), N_(" t "), N_("chi-square"),
                                   N_(" F "), N_("gamma"), N_("binomial"), N_("poisson"),
                                   N_("weibull"), N_(" DW ")};
    return _(labels[code]);
}

// Tells which of the two page vectors a window uses: dpages when true, tpages for the two test
// modes.
bool has_dist_pages(int mode) { return mode != CALC_TEST_STATS && mode != CALC_NONPARAM; }

// Runs when the window is destroyed, however that came about. Emptying the slot lets the next
// request build a new window, and the delete ends the life of cw, which the window's signal
// handlers use until then.
void sikvo_child_destroy(GtkWidget *, calculator_window *cw)
{
    if (cw->slot != nullptr) *cw->slot = nullptr;
    delete cw;
}

// The parameter entries are greyed while the CDF box is ticked, because the OK button then opens
// the CDF dialog, which does not read them.
void toggle_dist_flag(GtkToggleButton *b, dist_page *page)
{
    page->cdf = gtk_toggle_button_get_active(b);
    for (GtkWidget *e : page->entry) {
        if (e != nullptr) gtk_widget_set_sensitive(e, !page->cdf);
    }
}

struct row_def {
    const char *label;
    const char *deflt;
};

// Gives the parameter rows of a distribution in the order in which the entries are stored, and so
// the order of the parameters. For the binomial the probability comes first and the trials second,
// which the graph code relies on. A null default leaves the entry empty.
std::vector<row_def> dist_rows(int code)
{
    switch (code) {
    case CALC_DIST_UNIFORM: return {{N_("minimum"), "0"}, {N_("maximum"), "1"}};
    case CALC_DIST_NORMAL: return {{N_("mean"), "0"}, {N_("std. deviation"), "1"}};
    case CALC_DIST_T:
    case CALC_DIST_CHISQ: return {{N_("df"), nullptr}};
    case CALC_DIST_F: return {{N_("dfn"), nullptr}, {N_("dfd"), nullptr}};
    case CALC_DIST_GAMMA:
    case CALC_DIST_WEIBULL: return {{N_("shape"), nullptr}, {N_("scale"), nullptr}};
    case CALC_DIST_BINOMIAL: return {{N_("Prob"), nullptr}, {N_("trials"), nullptr}};
    case CALC_DIST_POISSON: return {{N_("mean"), nullptr}};
    default:
        return {{N_("sample size, n"), nullptr},
                {N_("number of regressors\n(excluding the constant)"), nullptr}};
    }
}

// Builds one page: first the parameter rows, then the one extra row that the mode asks for. The
// extra entry therefore lands in the slot after the last parameter, which is slot 2 for the normal
// distribution and slot 1 for t.
void make_dist_page(calculator_window *cw, int page)
{
    int code = calc_page_dist(cw->mode, page);
    GtkWidget *table = calc_page_table(cw->notebook, tab_label(code));
    int rows = 0;
    for (const row_def &r : dist_rows(code)) {
        calc_entry_with_default(table, &rows, _(r.label), cw, page, r.deflt);
    }
    if (code != CALC_DIST_DW) {
        if (cw->mode == CALC_PVALUES) {
            calc_entry_with_default(table, &rows, _("value"), cw, page, nullptr);
        } else if (cw->mode == CALC_STATS_TABLES) {
            calc_entry_with_default(table, &rows, _("right-tail probability"), cw, page, nullptr);
        } else if (cw->mode == CALC_ADD_RANDOM) {
            calc_entry_with_default(table, &rows, _("name"), cw, page, nullptr);
        }
    }
    if (cw->mode == CALC_DIST_GRAPHS && code == CALC_DIST_NORMAL) {
        dist_page &dp = cw->dpages[page];
        dp.cdf_check = gtk_check_button_new_with_label(_("CDF instead of density"));
        // The handler keeps the address of this vector element, so dpages must not be resized once
        // the pages have been built.
        g_signal_connect(G_OBJECT(dp.cdf_check), "toggled", G_CALLBACK(toggle_dist_flag), &dp);
        gtk_grid_attach(GTK_GRID(table), dp.cdf_check, 0, rows++, 1, 1);
    }
}

// The page that shows the distribution a plot's markers name, or -1.
int page_from_plot(png_plot *plot)
{
    static const struct {
        const char *marker;
        int code;
    } markers[] = {{"# standard", CALC_DIST_NORMAL}, {"# N(", CALC_DIST_NORMAL},
                   {"# t(", CALC_DIST_T}, {"# chi-square(", CALC_DIST_CHISQ},
                   {"# F(", CALC_DIST_F}, {"# Binomial(", CALC_DIST_BINOMIAL},
                   {"# Poisson(", CALC_DIST_POISSON}, {"# Weibull(", CALC_DIST_WEIBULL},
                   {"# Gamma(", CALC_DIST_GAMMA}};
    const plotspec *spec = plot != nullptr ? plot_get_spec(plot) : nullptr;
    // The first literal line that starts with a known marker decides the page, so on a plot with
    // several curves the earliest marker wins. A null spec skips the loop.
    for (int i = 0; spec != nullptr && i < spec->n_literal_lines; i++) {
        const char *s = spec->literal_lines[i];
        for (const auto &m : markers) {
            if (s != nullptr && strncmp(s, m.marker, strlen(m.marker)) == 0) {
                // Searches the eight pages of the graph modes, leaving out the DW entry at the end
                // of table_order. "# F(" gives page 3, for example.
                for (int p = 0; p < 8; p++) {
                    if (table_order[p] == m.code) return p;
                }
            }
        }
    }
    return -1;
}

// Prepares the current page when an open graph window is taken over. The CDF box is disabled,
// since a CDF is drawn only as a new plot and not as an added curve; for the one-parameter
// distributions the old value is selected so that typing replaces it.
void focus_first_entry(calculator_window *cw)
{
    int page = calc_current_page(cw);
    int code = calc_page_dist(cw->mode, page);
    if (page < 0 || page >= (int) cw->dpages.size()) return;
    dist_page &dp = cw->dpages[page];
    if (code == CALC_DIST_NORMAL && dp.cdf_check != nullptr) {
        gtk_widget_set_sensitive(dp.cdf_check, FALSE);
    } else if ((code == CALC_DIST_T || code == CALC_DIST_CHISQ || code == CALC_DIST_POISSON)
               && dp.entry[0] != nullptr) {
        gtk_editable_select_region(GTK_EDITABLE(dp.entry[0]), 0, -1);
        gtk_widget_grab_focus(dp.entry[0]);
    }
}

// Being transient and destroyed with its parent, the calculator closes together with the plot
// window. That matters because the OK handler uses cw->plot on each click.
void tie_to_plot(calculator_window *cw, png_plot *plot)
{
    GtkWidget *shell = plot != nullptr ? plot_get_shell(plot) : nullptr;
    if (shell == nullptr) return;
    gtk_window_set_transient_for(GTK_WINDOW(cw->window), GTK_WINDOW(shell));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(cw->window), TRUE);
}

// A distribution-graph window taken over to add curves to a plot.
void take_over_graph_window(png_plot *plot)
{
    // The window carries its own record under "gchild", put there by real_stats_calculator.
    auto *cw = (calculator_window *) g_object_get_data(G_OBJECT(winptr[CALC_DIST_GRAPHS]), "gchild");
    // Both graph modes have the same eight pages and the same OK function, so changing the mode,
    // plot and title is enough. The window stays in the CALC_DIST_GRAPHS slot, which cw->slot
    // still points to.
    cw->mode = CALC_DIST_GRAPH_ADD;
    cw->plot = plot;
    gtk_window_set_title(GTK_WINDOW(cw->window), _(modes[CALC_DIST_GRAPH_ADD].title));
    tie_to_plot(cw, plot);
    focus_first_entry(cw);
    gtk_window_present(GTK_WINDOW(cw->window));
}

// Serves both the "clicked" signal of the button and the "activate" signal of the entries, and
// passes on to the function of the window's mode.
void ok_clicked(GtkWidget *w, calculator_window *cw) { cw->ok_func(w, cw); }

void make_pages(calculator_window *cw, int page)
{
    if (cw->mode == CALC_TEST_STATS) {
        make_test_pages(cw);
    } else if (cw->mode == CALC_NONPARAM) {
        make_nonparam_pages(cw);
    } else {
        for (int i = 0; i < cw->n_pages; i++) make_dist_page(cw, i);
    }
    if (cw->mode == CALC_DIST_GRAPH_ADD) {
        // The pages must be shown before one is chosen, because GTK does not switch a notebook to
        // a page whose child is hidden.
        gtk_widget_show_all(cw->notebook);
        gtk_notebook_set_current_page(GTK_NOTEBOOK(cw->notebook), page_from_plot(cw->plot));
    } else if (cw->mode == CALC_NONPARAM) {
        gtk_widget_show_all(cw->notebook);
        // The difference and correlation pages need two series. With only one, both the pages and
        // their tabs are greyed and the runs test, which needs one, is brought forward.
        if (n_ok_series() < 2) {
            for (int p : {NP_DIFFERENCE, NP_CORRELATION}) {
                GtkWidget *child = gtk_notebook_get_nth_page(GTK_NOTEBOOK(cw->notebook), p);
                gtk_widget_set_sensitive(child, FALSE);
                gtk_widget_set_sensitive(gtk_notebook_get_tab_label(GTK_NOTEBOOK(cw->notebook), child), FALSE);
            }
            gtk_notebook_set_current_page(GTK_NOTEBOOK(cw->notebook), NP_RUNS);
        } else if (page == NP_CORRELATION) {
            gtk_notebook_set_current_page(GTK_NOTEBOOK(cw->notebook), NP_CORRELATION);
        }
    }
}

void add_buttons(calculator_window *cw)
{
    GtkWidget *close = gtk_button_new_from_stock("gtk-close");
    gtk_widget_set_can_default(close, TRUE);
    gtk_container_add(GTK_CONTAINER(cw->bbox), close);
    // The swapped connection passes the window, not the button, to gtk_widget_destroy; cw is then
    // freed by the window's destroy handler.
    g_signal_connect_swapped(G_OBJECT(close), "clicked", G_CALLBACK(gtk_widget_destroy), cw->window);
    GtkWidget *ok = gtk_button_new_from_stock("gtk-ok");
    gtk_widget_set_can_default(ok, TRUE);
    gtk_container_add(GTK_CONTAINER(cw->bbox), ok);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(ok_clicked), cw);
    if (modes[cw->mode].help >= 0) {
        context_help_button(cw->bbox, modes[cw->mode].help);
    }
}

// Opens the window of a mode or raises the one already open. The early returns all come before cw
// is allocated, so nothing has to be freed on those paths. A page of -1 asks for no particular
// page.
void real_stats_calculator(int mode, png_plot *plot, int page)
{
    if (winptr[mode] != nullptr) {
        gtk_window_present(GTK_WINDOW(winptr[mode]));
        return;
    }
    if (mode == CALC_NONPARAM && n_ok_series() == 0) {
        warnbox(_("No suitable data are available"));
        return;
    }
    // An open graph window is converted rather than joined by a second one with the same pages.
    if (mode == CALC_DIST_GRAPH_ADD && winptr[CALC_DIST_GRAPHS] != nullptr) {
        take_over_graph_window(plot);
        return;
    }
    auto *cw = new calculator_window;
    cw->mode = mode;
    cw->n_pages = modes[mode].n_pages;
    cw->ok_func = modes[mode].ok;
    cw->plot = mode == CALC_DIST_GRAPH_ADD ? plot : nullptr;
    if (has_dist_pages(mode)) {
        // The vector gets its final size before any page is built, because entries and handlers
        // refer to its elements.
        cw->dpages.resize(cw->n_pages);
    } else {
        cw->tpages.resize(cw->n_pages);
        for (int i = 0; i < cw->n_pages; i++) {
            cw->tpages[i].mode = mode;
            // On the test pages the type is simply the page number.
            cw->tpages[i].type = i;
        }
    }
    cw->window = sikvo_gtk_window();
    g_object_set_data(G_OBJECT(cw->window), "gchild", cw);
    GtkWidget *outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(cw->window), outer);
    cw->vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_set_border_width(GTK_CONTAINER(cw->vbox), 5);
    gtk_box_pack_start(GTK_BOX(outer), cw->vbox, TRUE, TRUE, 0);
    cw->notebook = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(cw->vbox), cw->notebook, TRUE, TRUE, 0);
    cw->bbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(cw->bbox), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(cw->bbox), 10);
    gtk_container_set_border_width(GTK_CONTAINER(cw->bbox), 5);
    gtk_box_pack_start(GTK_BOX(outer), cw->bbox, FALSE, FALSE, 0);
    gtk_window_set_position(GTK_WINDOW(cw->window), GTK_WIN_POS_MOUSE);
    g_signal_connect(G_OBJECT(cw->window), "destroy", G_CALLBACK(sikvo_child_destroy), cw);
    winptr[mode] = cw->window;
    // Points into winptr, so the destroy handler can clear the right entry without knowing the
    // mode, even after a take-over has changed cw->mode.
    cw->slot = &winptr[mode];
    gtk_window_set_title(GTK_WINDOW(cw->window), _(modes[mode].title));
    if (mode == CALC_DIST_GRAPH_ADD) tie_to_plot(cw, plot);
    // Needs the notebook, the mode and the sized page vectors to be in place, as the page builders
    // read them from cw.
    make_pages(cw, page);
    add_buttons(cw);
    gtk_widget_show_all(cw->window);
    window_list_add(cw->window, STAT_TABLE);
}

} // namespace

// Translates a notebook page into a distribution code. P-value pages follow the code order without
// the uniform, so page 0 is code 1; random-variable pages equal the codes; the other modes go
// through table_order, where page 5 is the Poisson. Pages outside table_order give 0.
int calc_page_dist(int mode, int page)
{
    if (mode == CALC_PVALUES) return page + 1;
    if (mode == CALC_ADD_RANDOM) return page;
    if ((mode == CALC_DIST_GRAPHS || mode == CALC_DIST_GRAPH_ADD) && page >= 8) return 0;
    return (page >= 0 && page < 9) ? table_order[page] : 0;
}

int calc_current_page(const calculator_window *cw)
{
    return gtk_notebook_get_current_page(GTK_NOTEBOOK(cw->notebook));
}

// Indexed by distribution code without a range check, so the caller must pass a valid code.
int calc_core_dist(int code)
{
    static const int core[] = {D_UNIFORM, D_NORMAL, D_STUDENT, D_CHISQ, D_SNEDECOR,
                               D_GAMMA, D_BINOMIAL, D_POISSON, D_WEIBULL, D_DW};
    return core[code];
}

// Appends a page to the notebook and returns the empty grid inside it. The caller fills the grid
// and keeps its own row count.
GtkWidget *calc_page_table(GtkWidget *notebook, const char *tab)
{
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), box, gtk_label_new(tab));
    GtkWidget *table = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(table), 5);
    gtk_grid_set_column_spacing(GTK_GRID(table), 5);
    gtk_box_pack_start(GTK_BOX(box), table, FALSE, FALSE, 0);
    return table;
}

// Adds a label and an entry at row *rows and moves the count on. Only for windows with
// distribution pages, since it writes to cw->dpages.
void calc_entry_with_default(GtkWidget *table, int *rows, const char *label,
                             calculator_window *cw, int page, const char *deflt)
{
    GtkWidget *w = gtk_label_new(label);
    gtk_label_set_justify(GTK_LABEL(w), GTK_JUSTIFY_RIGHT);
    gtk_widget_set_halign(w, GTK_ALIGN_END);
    gtk_grid_attach(GTK_GRID(table), w, 0, *rows, 1, 1);
    GtkWidget *entry = gtk_entry_new();
    gtk_grid_attach(GTK_GRID(table), entry, 1, *rows, 1, 1);
    *rows += 1;
    dist_page &dp = cw->dpages[page];
    // The entry goes into the first free slot, so the order of the calls decides which parameter
    // it stands for.
    for (GtkWidget *&slot : dp.entry) {
        if (slot == nullptr) {
            slot = entry;
            break;
        }
    }
    if (deflt != nullptr) gtk_entry_set_text(GTK_ENTRY(entry), deflt);
    // Pressing Enter in an entry acts like the OK button.
    g_signal_connect(G_OBJECT(entry), "activate", G_CALLBACK(ok_clicked), cw);
}

void stats_calculator(GtkAction *action, gpointer)
{
    static const struct {
        const char *name;
        int mode;
    } names[] = {{"PValues", CALC_PVALUES}, {"StatsTables", CALC_STATS_TABLES},
                 {"TestStats", CALC_TEST_STATS}, {"NonparamTests", CALC_NONPARAM},
                 {"DistGraphs", CALC_DIST_GRAPHS}, {"AddRandom", CALC_ADD_RANDOM}};
    // Without an action the name is empty, matches nothing below and leaves the p-value finder as
    // the choice, as does an unlisted name.
    const char *s = action != nullptr ? gtk_action_get_name(action) : "";
    if (strcmp(s, "PlotCurve") == 0) {
        plot_curve_dialog();
        return;
    }
    int mode = CALC_PVALUES;
    for (const auto &n : names) {
        if (strcmp(s, n.name) == 0) mode = n.mode;
    }
    real_stats_calculator(mode, nullptr, -1);
}

void dist_graph_add(png_plot *plot) { real_stats_calculator(CALC_DIST_GRAPH_ADD, plot, -1); }

void np_correlation(GtkAction *, gpointer) { real_stats_calculator(CALC_NONPARAM, nullptr, NP_CORRELATION); }
