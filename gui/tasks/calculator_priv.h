// The records of the calculator windows, shared by the files of the
// calculator module (window and pages, values, tests, graphs).
#ifndef CALCULATOR_PRIV_H
#define CALCULATOR_PRIV_H

#include <gtk/gtk.h>
#include <vector>

#include "numeric_entry.h"

typedef struct png_plot_ png_plot;

enum calc_mode {
    CALC_PVALUES,
    CALC_STATS_TABLES,
    CALC_TEST_STATS,
    CALC_NONPARAM,
    CALC_DIST_GRAPHS,
    CALC_DIST_GRAPH_ADD,
    CALC_ADD_RANDOM,
    CALC_N_MODES
};

enum calc_dist {
    CALC_DIST_UNIFORM,
    CALC_DIST_NORMAL,
    CALC_DIST_T,
    CALC_DIST_CHISQ,
    CALC_DIST_F,
    CALC_DIST_GAMMA,
    CALC_DIST_BINOMIAL,
    CALC_DIST_POISSON,
    CALC_DIST_WEIBULL,
    CALC_DIST_DW
};

// test types of the test calculator
enum { TEST_MEAN, TEST_VARIANCE, TEST_PROPORTION, TEST_TWO_MEANS, TEST_TWO_VARIANCES,
       TEST_TWO_PROPORTIONS };
// pages of the nonparametric window
enum { NP_DIFFERENCE, NP_RUNS, NP_CORRELATION };

struct calculator_window;
using calc_ok_func = void (*)(GtkWidget *, calculator_window *);

struct dist_page {
    int cdf = 0;
    GtkWidget *entry[4] = {};   // borrowed
    GtkWidget *cdf_check = nullptr;
};

struct test_page {
    int mode = 0;
    int type = 0;
    GtkWidget *w[14] = {};      // borrowed
};

struct calculator_window {
    int mode = 0;
    int n_pages = 0;
    GtkWidget *window = nullptr;
    GtkWidget *vbox = nullptr;
    GtkWidget *bbox = nullptr;
    GtkWidget *notebook = nullptr;
    std::vector<dist_page> dpages;   // modes with distribution pages
    std::vector<test_page> tpages;   // test and nonparametric modes
    GtkWidget **slot = nullptr;
    png_plot *plot = nullptr;
    calc_ok_func ok_func = nullptr;
};

// The distribution shown on page `page` of a mode.
int calc_page_dist(int mode, int page);
int calc_current_page(const calculator_window *cw);
// The core's code of a calculator distribution.
int calc_core_dist(int code);

// Reads the page's parameters into parms (two values); *next (may be
// NULL) gets the index of the page's next entry. 0, or 1 on a bad entry.
int get_dist_entry_vector(const dist_page *page, int code, double *parms, int *next);

// The OK actions.
void get_pvalue(GtkWidget *w, calculator_window *cw);
void get_critical(GtkWidget *w, calculator_window *cw);
void get_random(GtkWidget *w, calculator_window *cw);
void h_test_global(GtkWidget *w, calculator_window *cw);
void h_test(GtkWidget *w, test_page *page);
void np_test_global(GtkWidget *w, calculator_window *cw);
void dist_graph_callback(GtkWidget *w, calculator_window *cw);

// Building blocks of the pages; each appends one row at *rows.
GtkWidget *calc_page_table(GtkWidget *notebook, const char *tab);
void calc_entry_with_default(GtkWidget *table, int *rows, const char *label,
                             calculator_window *cw, int page, const char *deflt);
void test_entry(GtkWidget *table, int *rows, const char *label, test_page *page, int slot);
void add_test_check(GtkWidget *table, int *rows, const char *label, test_page *page, int active);
void add_test_label(GtkWidget *table, int *rows, const char *text);
void add_test_combo(GtkWidget *table, int *rows, test_page *page, int pos);
void add_test_var_selector(GtkWidget *table, int *rows, test_page *page, int index, int numbered);
int var_is_ok(int v, const test_page *page);
int n_ok_dummies(void);

// The pages of the test calculator and of the nonparametric window.
void make_test_pages(calculator_window *cw);
void make_nonparam_pages(calculator_window *cw);
void populate_stats(GtkWidget *chooser);
// The sampling distribution (1 normal, 2 t, 3 chi-square, 4 F) with the
// statistic x marked.
void htest_graph(int code, double x, const double *parms);

// The curve dialog of "PlotCurve".
void plot_curve_dialog(void);

#endif
