// The record of the filter dialog, shared by the dialog and its graphs.
#ifndef FILTERS_PRIV_H
#define FILTERS_PRIV_H

#include <cmath>
#include <cstdio>
#include <string>
#include <gtk/gtk.h>

#include "sikvo/base.h"

enum filter_kind { FILTER_SMA = 1, FILTER_EMA, FILTER_HP, FILTER_BK, FILTER_BW, FILTER_POLY, FILTER_FD };
enum { FG_SERIES = 1, FG_CYCLE = 2, FG_GAIN = 4 };
enum { FS_SMOOTHED = 1, FS_CYCLE = 2 };

struct filter_setup {
    int kind = FILTER_SMA;
    int vnum = 0;
    const char *vname = "";   // the dataset's
    int t1 = 0, t2 = 0;
    int k = 0;
    int centered = 0;
    int one_sided = 0;
    double param = 0;
    double ema_init = NAN;
    int bk_k = 0, bk_lower = 0, bk_upper = 0;
    int order = 0;
    int cutoff = 0;
    double fraction = 0;
    int wscheme = 0;
    int graph_flags = 0;
    int save_flags = 0;
    char name1[VNAMELEN] = "";
    char name2[VNAMELEN] = "";
    char descrip1[128] = "";
    char descrip2[128] = "";
    // borrowed widgets
    GtkWidget *dlg = nullptr;
    GtkWidget *entry1 = nullptr, *entry2 = nullptr;
    GtkWidget *ema_n_spin = nullptr, *ema_val_spin = nullptr;
    GtkWidget *spin1 = nullptr, *spin2 = nullptr;
    GtkWidget *weights_button = nullptr;
    GtkWidget *bw_warning = nullptr;
};

void filter_dialog_ok(GtkWidget *button, filter_setup *f);
void filter_dialog_quit(GtkWidget *w, gpointer data);
// Stores x (taken over) as the smoothed series (which 1) or the cycle (2).
int save_filtered_var(filter_setup *f, double *x, int which, int *changed);
// The description of a saved output (128 bytes at targ).
void filter_describe(const filter_setup *f, int which, char *targ);
// The command lines that make the saved outputs.
std::string filter_commands(const filter_setup *f);

// The graphs.
void filter_series_graph(const filter_setup *f, const double *out, const double *cycle, const double *x);
int filter_gain_graph(const filter_setup *f);
void print_gp_filter_data(const filter_setup *f, const double *x, const double *y, FILE *fp);
void butterworth_poles_graph(GtkWidget *button, filter_setup *f);
void weights_shape_graph(GtkWidget *button, filter_setup *f);

#endif
