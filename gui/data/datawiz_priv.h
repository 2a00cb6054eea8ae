// The data-structure wizard's records, shared by its page builders, its
// navigation and its apply step.
#ifndef DATAWIZ_PRIV_H
#define DATAWIZ_PRIV_H

#include <string>
#include <vector>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"

// Structures the wizard offers: the core's codes, plus two that exist only
// here (a panel from index series, a panel from side-by-side series).
enum {
    STRUCT_CROSS_SECTION = CROSS_SECTION,
    STRUCT_TIME_SERIES = TIME_SERIES,
    STRUCT_STACKED_TS = STACKED_TIME_SERIES,
    STRUCT_STACKED_CS = STACKED_CROSS_SECTION,
    STRUCT_INDEX_VARS = 4,
    STRUCT_SIDE_BY_SIDE = 5,
    STRUCT_SPECIAL_TS = SPECIAL_TIME_SERIES
};

enum dw_flags {
    DW_NEW_DATASET = 0x1,
    DW_PURGE_MISSING = 0x2,
    DW_NOBS_PRIME = 0x4,
    DW_VARS_LOOKED_FOR = 0x8,
    DW_PRIME_TESTED = 0x10,
    DW_SERIES_FACTORED = 0x20,
    DW_NO_PANEL = 0x40,
    DW_EDIT_VALUES = 0x80,
    DW_SBS_ONLY = 0x100
};

enum dw_page {
    DW_SET_TYPE, DW_TS_FREQUENCY, DW_WEEK_DAY, DW_STARTING_OBS, DW_PANEL_MODE,
    DW_PANEL_SIZE, DW_SBS_SIZE, DW_PANEL_VARS, DW_SBS_NAME, DW_PANEL_TIME,
    DW_PANEL_START, DW_CONFIRM, DW_N_PAGES
};

// New-dataset sizes: cross-section, time series, panel units, panel periods.
enum { DW_CS_N, DW_TS_T, DW_PANEL_N, DW_PANEL_T, DW_N_COUNTS };

// The record owns both datasets (the structure being built and the panel's
// time dimension); they hold structure fields only, no values.
struct dw_opts {
    int flags = 0;
    int current = 0;
    int obs_factor = 1;
    int series_factor = 1;
    int unit_pos = 0;
    int time_pos = 1;
    int *target = nullptr;
    int *target2 = nullptr;
    int weekday = 7;           // 0 Monday .. 6 Sunday, 7 none
    int start = 0;             // chosen start observation (time series)
    int units = 0;             // panel units, or side-by-side blocks' units
    int periods = 0;           // panel periods
    int blocks = 1;            // side-by-side blocks
    GtkWidget *freq_spin = nullptr;
    GtkWidget *obs_spin = nullptr;
    GtkWidget *name_entry = nullptr;
    std::vector<std::string> candidates;
    GtkWidget *count_spins[DW_N_COUNTS] = {};
    int counts[DW_N_COUNTS] = {};
    std::string series_name;
    dataset_record *panel_time = nullptr;
    int unames_id = 0;
};

struct dwiz {
    dataset_record *dwinfo = nullptr;
    dw_opts opts;
    int page = DW_SET_TYPE;
    GtkWidget *dialog = nullptr;
    GtkWidget *nb = nullptr;
    GtkWidget *cancel = nullptr, *back = nullptr, *forward = nullptr, *ok = nullptr;
    GtkWidget *help = nullptr, *help2 = nullptr;
    GtkWidget *pages[DW_N_PAGES] = {};
    GtkWidget *confirm_label = nullptr;
    GtkWidget *edbutton = nullptr;
    ~dwiz();
};

// datawiz.cpp
void dwinfo_init(dwiz *dw);
void dw_opts_init(dw_opts *opts, int reset);
bool dw_new_dataset(const dwiz *dw);
bool dw_is_panel(int structure);
// The number of observations the structure covers.
int dw_nobs(const dwiz *dw);

// datawiz_pages.cpp
void dwiz_prepare_page(dwiz *dw, int page, int going_back);
const char *panel_ts_frequency_string(const dwiz *dw);
const char *ts_frequency_string(int pd, int structure);
// The smallest factor above 1 of n; 1 for a prime n (or n below 2).
int smallest_factor(int n);
void eval_nobs_is_prime(dwiz *dw);
void panelvars_list_ok(dwiz *dw);
// Lays out d as the time series of frequency pd (structure 1 or 6) that
// the start spinner offers, span observations from its default first label.
void dw_default_layout(dataset_record *d, int pd, int structure, int weekday, int *start);
std::string dw_label(const dataset_record *d, int t);

// datawiz_apply.cpp
void dwiz_make_confirmation(dwiz *dw);
void dwiz_ok(GtkWidget *button, dwiz *dw);

#endif
