// The data-structure wizard's pages: what each page offers and how its
// widgets store the user's choices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <glib/gi18n.h>

#include "datawiz_priv.h"
#include "base_utils.h"
#include "dialogs.h"
#include "obsbutton.h"
#include "sikvo.h"

namespace {

// Pairs the value a radio button stores with its label. Labels are only marked with N_() in the
// tables and translated with _() where shown, because gettext can't be called in a constant
// initialiser that must follow the user's locale.
struct dw_choice {
    int value;
    const char *label;
};

// The value -1 stands for a frequency typed into the spinner. Its row must stay last, as
// ts_frequency_page puts the spinner beside the last radio button.
const dw_choice ts_info[] = {
    {1, N_("Annual")},          {4, N_("Quarterly")},       {12, N_("Monthly")},
    {52, N_("Weekly")},         {5, N_("Daily (5 days)")},  {6, N_("Daily (6 days)")},
    {7, N_("Daily (7 days)")},  {24, N_("Hourly")},         {10, N_("Decennial")},
    {-1, N_("Other")},
};

// panel_mode_page picks its four buttons by position, so a change of order here must be made there
// too.
const dw_choice pan_info[] = {
    {STRUCT_STACKED_TS, N_("Stacked time series")},
    {STRUCT_STACKED_CS, N_("Stacked cross sections")},
    {STRUCT_INDEX_VARS, N_("Use index variables")},
    {STRUCT_SIDE_BY_SIDE, N_("Convert from side-by-side time series")},
};

const dw_choice panel_ts_info[] = {
    {0, N_("Undated")},        {1, N_("Annual")},          {4, N_("Quarterly")},
    {12, N_("Monthly")},       {52, N_("Weekly")},         {5, N_("Daily (5 days)")},
    {6, N_("Daily (6 days)")}, {7, N_("Daily (7 days)")},
};

// The position is the stored weekday: 0 is Monday, 6 is Sunday, and 7 means no dates.
// dw_default_layout relies on this numbering.
const char *weekdays[] = {
    N_("Monday"), N_("Tuesday"), N_("Wednesday"), N_("Thursday"),
    N_("Friday"), N_("Saturday"), N_("Sunday"), N_("None (don't use dates)"),
};

// The array's size is deduced from the argument, so tables need no end marker. A value not in the
// table gives null, which callers use to fall back on another text or default.
template <size_t N> const char *choice_label(const dw_choice (&table)[N], int value)
{
    for (const dw_choice &c : table) {
        if (c.value == value) {
            return _(c.label);
        }
    }
    return nullptr;
}

GtkWidget *page_box(dwiz *dw, int page) { return dw->pages[page]; }

GtkWidget *pack_row(GtkWidget *vbox, GtkWidget *w)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), w, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 2);
    return hbox;
}

GtkWidget *plain_label(const char *text)
{
    GtkWidget *l = gtk_label_new(text);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    return l;
}

// The start value is forced into the range, so an unset or outdated choice still gives a valid
// spinner. lo must not exceed hi, which std::clamp requires. Enter in the field triggers the
// dialog's default button.
GtkWidget *spinner(double value, double lo, double hi)
{
    GtkWidget *s = gtk_spin_button_new_with_range(lo, hi, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), std::clamp(value, lo, hi));
    gtk_entry_set_activates_default(GTK_ENTRY(s), TRUE);
    return s;
}

// A row of a label (sized with the others of its group) and widgets.
GtkWidget *labelled_row(GtkWidget *vbox, GtkSizeGroup *sg, GtkWidget *label)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_size_group_add_widget(sg, label);
    gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 2);
    return hbox;
}

// Holds the creator's reference for the length of a page function. The widgets added keep the GTK
// size group alive after this reference is dropped.
struct size_group {
    GtkSizeGroup *sg = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
    ~size_group() { g_object_unref(sg); }
};

// ---- radio groups ----

void dwiz_set_radio_opt(GtkWidget *w, dwiz *dw)
{
    // A radio button is also clicked when another one of its group takes over. That call is
    // ignored, so just the newly active button stores its value.
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) {
        return;
    }
    int val = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "setval"));
    dw_opts *o = &dw->opts;
    // The frequency page stores two things at once. Monthly gives pd 12 and an ordinary time
    // series, while Other with 7 in the spinner gives pd 7 and the special structure. Elsewhere
    // the value goes to the single target the page has set.
    if (dw->page == DW_TS_FREQUENCY) {
        bool other = val == -1;
        gtk_widget_set_sensitive(o->freq_spin, other);
        *o->target = other ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(o->freq_spin)) : val;
        *o->target2 = other ? STRUCT_SPECIAL_TS : STRUCT_TIME_SERIES;
    } else if (o->target != nullptr) {
        *o->target = val;
    }
}

// Makes one button of a group and hangs its value on it as "setval". The group pointer must be
// passed on from call to call, as it changes with each button. With a null vbox the caller does
// the packing.
GtkWidget *radio_option(dwiz *dw, GtkWidget *vbox, GSList **group, int val, const char *label)
{
    GtkWidget *b = gtk_radio_button_new_with_label(*group, label);
    *group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
    g_object_set_data(G_OBJECT(b), "setval", GINT_TO_POINTER(val));
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(dwiz_set_radio_opt), dw);
    if (vbox != nullptr) {
        pack_row(vbox, b);
    }
    return b;
}

// The radio whose value is current becomes active, and its value stored.
void activate_current(dwiz *dw, const std::vector<GtkWidget *> &radios)
{
    for (GtkWidget *b : radios) {
        if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "setval")) == dw->opts.current) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
            // Storing by hand is needed because GTK makes the first button of a group active from
            // the start. Activating it again emits no signal, and the target would keep its old
            // value.
            dwiz_set_radio_opt(b, dw);
            return;
        }
    }
}

template <size_t N>
std::vector<GtkWidget *> radio_table(dwiz *dw, GtkWidget *vbox, const dw_choice (&table)[N])
{
    GSList *group = nullptr;
    std::vector<GtkWidget *> out;
    for (const dw_choice &c : table) {
        out.push_back(radio_option(dw, vbox, &group, c.value, _(c.label)));
    }
    return out;
}

// ---- page 0 ----

void sensitize_obs_spin_buttons(GtkWidget *b, dwiz *dw)
{
    // Leaves usable just the counts that belong to this button's structure. The four spinners must
    // exist before this runs, so new_dataset_type_page makes them before it connects the signal.
    int val = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "setval"));
    GtkWidget **s = dw->opts.count_spins;
    gtk_widget_set_sensitive(s[DW_CS_N], val == STRUCT_CROSS_SECTION);
    gtk_widget_set_sensitive(s[DW_TS_T], val == STRUCT_TIME_SERIES);
    gtk_widget_set_sensitive(s[DW_PANEL_N], val == STRUCT_STACKED_TS);
    gtk_widget_set_sensitive(s[DW_PANEL_T], val == STRUCT_STACKED_TS);
}

void add_count(GtkWidget *hbox, dwiz *dw, int which, const char *label, int hi, int deflt)
{
    dw_opts *o = &dw->opts;
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(label), FALSE, FALSE, 5);
    // A count given on an earlier visit is kept; the default serves when there is none.
    int start = o->counts[which] > 0 ? o->counts[which] : deflt;
    o->count_spins[which] = spinner(start, 2, hi);
    gtk_box_pack_start(GTK_BOX(hbox), o->count_spins[which], FALSE, FALSE, 0);
}

void new_dataset_type_page(dwiz *dw, GtkWidget *vbox)
{
    size_group g;
    GSList *group = nullptr;
    const dw_choice rows[] = {{STRUCT_CROSS_SECTION, N_("Cross-sectional")},
                              {STRUCT_TIME_SERIES, N_("Time series")},
                              {STRUCT_STACKED_TS, N_("Panel")}};
    std::vector<GtkWidget *> radios;
    GtkWidget *hbox[3];
    for (int i = 0; i < 3; i++) {
        GtkWidget *b = radio_option(dw, nullptr, &group, rows[i].value, _(rows[i].label));
        hbox[i] = labelled_row(vbox, g.sg, b);
        radios.push_back(b);
    }
    add_count(hbox[0], dw, DW_CS_N, _("n ="), 1000000, 100);
    add_count(hbox[1], dw, DW_TS_T, _("T ="), 1000000, 100);
    add_count(hbox[2], dw, DW_PANEL_N, _("n ="), 10000, 10);
    add_count(hbox[2], dw, DW_PANEL_T, _("T ="), 10000, 10);
    int cur = dw->dwinfo->structure;
    // The page has three buttons, so the finer structures are folded into them: a special time
    // series shows as Time series, and the panel kinds show as Panel.
    dw->opts.current = cur == STRUCT_SPECIAL_TS ? STRUCT_TIME_SERIES
                       : dw_is_panel(cur)        ? STRUCT_STACKED_TS
                                                 : cur;
    dw->opts.target = &dw->dwinfo->structure;
    for (GtkWidget *b : radios) {
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(sensitize_obs_spin_buttons), dw);
    }
    activate_current(dw, radios);
    // The active button is looked up and its spinners set by hand, since a button that was active
    // from the start has sent no "toggled" signal.
    for (GtkWidget *b : radios) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b))) {
            sensitize_obs_spin_buttons(b, dw);
        }
    }
}

void dataset_type_page(dwiz *dw, GtkWidget *vbox)
{
    if (dw_new_dataset(dw)) {
        new_dataset_type_page(dw, vbox);
        return;
    }
    GSList *group = nullptr;
    // The Time series button carries the special structure if the dataset has it, so accepting the
    // page as it stands doesn't turn it into an ordinary series.
    int ts = dataset->structure == STRUCT_SPECIAL_TS ? STRUCT_SPECIAL_TS : STRUCT_TIME_SERIES;
    std::vector<GtkWidget *> radios = {
        radio_option(dw, vbox, &group, STRUCT_CROSS_SECTION, _("Cross-sectional")),
        radio_option(dw, vbox, &group, ts, _("Time series"))};
    if (!(dw->opts.flags & DW_NO_PANEL)) {
        radios.push_back(radio_option(dw, vbox, &group, STRUCT_STACKED_TS, _("Panel")));
    }
    dw->opts.current = dw->dwinfo->structure;
    dw->opts.target = &dw->dwinfo->structure;
    activate_current(dw, radios);
}

// ---- page 1 ----

void dw_set_custom_frequency(GtkSpinButton *s, dwiz *dw)
{
    // The spinner can be used only while Other is chosen. The test keeps a change of value at
    // other times from overwriting the frequency of the chosen button.
    if (gtk_widget_is_sensitive(GTK_WIDGET(s))) {
        dw->dwinfo->pd = gtk_spin_button_get_value_as_int(s);
    }
}

void ts_frequency_page(dwiz *dw, GtkWidget *vbox)
{
    dw_opts *o = &dw->opts;
    // Both targets and the spinner must be in place before activate_current, because it runs
    // dwiz_set_radio_opt, which on this page writes through the two pointers and switches the
    // spinner on or off.
    o->target = &dw->dwinfo->pd;
    o->target2 = &dw->dwinfo->structure;
    int pd = dw->dwinfo->pd;
    o->freq_spin = spinner(pd, 1, 1000);
    gtk_widget_set_sensitive(o->freq_spin, FALSE);
    std::vector<GtkWidget *> radios = radio_table(dw, vbox, ts_info);
    GtkWidget *other_row = gtk_widget_get_parent(radios.back());
    gtk_box_pack_start(GTK_BOX(other_row), o->freq_spin, FALSE, FALSE, 5);
    g_signal_connect(G_OBJECT(o->freq_spin), "value-changed",
                     G_CALLBACK(dw_set_custom_frequency), dw);
    if (dw->dwinfo->structure == STRUCT_SPECIAL_TS) {
        o->current = -1;
    } else {
        // A frequency without a button of its own falls back to annual: pd 3 on an ordinary time
        // series selects Annual.
        o->current = choice_label(ts_info, pd) != nullptr ? pd : 1;
    }
    activate_current(dw, radios);
}

// ---- page 2 ----

void week_day_page(dwiz *dw, GtkWidget *vbox)
{
    GSList *group = nullptr;
    std::vector<GtkWidget *> radios;
    for (int i = 0; i < 8; i++) {
        radios.push_back(radio_option(dw, vbox, &group, i, _(weekdays[i])));
    }
    // The button's position is both its label and its value, so the choice is stored as 0 to 7
    // without translation.
    dw->opts.target = &dw->opts.weekday;
    dw->opts.current = dw->opts.weekday;
    activate_current(dw, radios);
}

// ---- page 3 and page 10: start spinners ----

int decennial_year(void)
{
    // Reads the year from the loaded dataset's first label, such as 1850. Without a dataset, or
    // with a label that gives no positive number, 1700 is used.
    int y = dataset != nullptr ? positive_int_from_string(dataset->stobs) : -1;
    return y > 0 ? y : 1700;
}

// Builds the first label of a special series, with the minor part padded to as many digits as pd
// has: 7 gives 1:1, 24 gives 1:01 and 100 gives 1:001.
std::string special_first_label(int pd)
{
    if (pd < 2) {
        return "1";
    }
    std::string s = "1:";
    for (int k = pd / 10; k > 0; k /= 10) {
        s += "0";
    }
    return s + "1";
}

void layout_as(dataset_record *d, int pd, int structure, const std::string &first, int span)
{
    // The length is set before simple_set_obs and is at least 1, which start_spinner needs for a
    // valid range. If the label isn't accepted for this frequency, the plain label 1 is tried
    // instead.
    d->n = std::max(span, 1);
    d->structure = structure;
    d->markers = 0;
    if (simple_set_obs(d, pd, first.c_str(), structure == STRUCT_SPECIAL_TS ? OPT_N : OPT_T) != 0) {
        simple_set_obs(d, pd, "1", structure == STRUCT_SPECIAL_TS ? OPT_N : OPT_T);
    }
}

GtkWidget *purge_check(dwiz *dw)
{
    bool on = dw->opts.flags & DW_PURGE_MISSING;
    double miss = dataset != nullptr && dataset->Z != nullptr ? missing_obs_fraction(dataset) : 0;
    // The box is offered when under 12 percent of the observations are missing, so 0.04 qualifies
    // and 0.2 doesn't. If purging is already on it is shown regardless, so that it can be turned
    // off. A null result means no box.
    if (!on && !(miss > 0 && miss < 0.12)) {
        return nullptr;
    }
    GtkWidget *b = gtk_check_button_new_with_label(_("purge missing observations"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), on);
    // The leading plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(+[](GtkToggleButton *t, dw_opts *o) {
                         o->flags = gtk_toggle_button_get_active(t)
                                        ? o->flags | DW_PURGE_MISSING
                                        : o->flags & ~DW_PURGE_MISSING;
                     }),
                     &dw->opts);
    return b;
}

void set_start_from_spin(GtkSpinButton *s, int *start) { *start = gtk_spin_button_get_value_as_int(s); }

GtkWidget *start_spinner(dataset_record *d, int start)
{
    // The spinner counts positions from 0 to n - 1, and data_start_button works with d for the
    // labels. A page size of 0 keeps the last position reachable.
    GtkAdjustment *adj = gtk_adjustment_new(std::clamp(start, 0, d->n - 1), 0, d->n - 1, 1, 10, 0);
    GtkWidget *s = data_start_button(adj, d);
    gtk_entry_set_width_chars(GTK_ENTRY(s), 12);
    gtk_entry_set_activates_default(GTK_ENTRY(s), TRUE);
    return s;
}

void starting_obs_page(dwiz *dw, GtkWidget *vbox, int going_back)
{
    dataset_record *d = dw->dwinfo;
    dw_opts *o = &dw->opts;
    // A frequency of -1 is the mark for Other and not a number the calendar can use, so it becomes
    // 1.
    if (d->pd == -1) {
        d->pd = 1;
    }
    // Coming forward, a fresh calendar is laid out. Going back, the existing calendar and start
    // are kept so that the user's choice isn't lost.
    if (!going_back) {
        dw_default_layout(d, d->pd, d->structure, o->weekday, &o->start);
        // If the dataset already has this frequency, its own first label is the better starting
        // point. A label outside the calendar leaves the default in place.
        if (dataset != nullptr && dataset_is_time_series(dataset) && dataset->pd == d->pd) {
            int t = dateton(dataset->stobs, d);
            if (t >= 0 && t < d->n) {
                o->start = t;
            }
        }
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(ts_frequency_string(d->pd, d->structure)),
                       FALSE, FALSE, 5);
    o->obs_spin = start_spinner(d, o->start);
    gtk_box_pack_start(GTK_BOX(hbox), o->obs_spin, FALSE, FALSE, 5);
    g_signal_connect(G_OBJECT(o->obs_spin), "value-changed", G_CALLBACK(set_start_from_spin),
                     &o->start);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    // Purging is offered just for daily data that are already loaded; a new dataset has no values
    // to be missing.
    if (dataset_is_daily(d) && !dw_new_dataset(dw)) {
        if (GtkWidget *b = purge_check(dw)) {
            pack_row(vbox, b);
        }
    }
}

// ---- page 4 ----

bool sbs_possible(void)
{
    // Series 0 is the constant, so v > 2 means at least two real series, the fewest that can be
    // stacked.
    return dataset != nullptr && dataset_is_time_series(dataset) && dataset->n > 0 &&
           dataset->v > 2;
}

void panel_mode_page(dwiz *dw, GtkWidget *vbox)
{
    dw_opts *o = &dw->opts;
    // These two calls fill in the flags and the candidate list that decide which buttons are
    // usable, so they must come first. Both do their work once and return at once on later visits.
    eval_nobs_is_prime(dw);
    panelvars_list_ok(dw);
    o->target = &dw->dwinfo->structure;
    std::vector<GtkWidget *> radios = radio_table(dw, vbox, pan_info);
    GtkWidget *ts = radios[0], *cs = radios[1], *vars = radios[2], *sbs = radios[3];
    bool prime = o->flags & DW_NOBS_PRIME;
    if (o->flags & DW_SBS_ONLY) {
        for (GtkWidget *b : {ts, cs, vars}) {
            gtk_widget_set_sensitive(b, FALSE);
        }
        o->current = STRUCT_SIDE_BY_SIDE;
    } else {
        // A number of rows without a divisor can't be split into equal units and periods, so
        // neither stacked form is possible.
        if (prime) {
            gtk_widget_set_sensitive(ts, FALSE);
            gtk_widget_set_sensitive(cs, FALSE);
        }
        if (o->candidates.empty()) {
            gtk_widget_set_sensitive(vars, FALSE);
            gtk_widget_set_tooltip_text(vars, _("The data set contains no suitable index variables"));
        }
        if (!sbs_possible() || prime) {
            gtk_widget_set_sensitive(sbs, FALSE);
            if (!sbs_possible()) {
                gtk_widget_set_tooltip_text(sbs, _("The data set contains no suitable time series"));
            }
        }
        o->current = prime ? STRUCT_INDEX_VARS : dw->dwinfo->structure;
        // When the structure at hand isn't a panel, stacked time series is the proposal.
        if (!dw_is_panel(o->current)) {
            o->current = STRUCT_STACKED_TS;
        }
    }
    activate_current(dw, radios);
}

// ---- pages 5 and 6: panel dimensions ----

struct dims_spin {
    // The state of one of two linked spinners whose product must stay equal to total. Two records
    // mirror each other, with value and other_value swapped, and both point at the same numbers in
    // the wizard's options. other_lo is the least the partner may show.
    dwiz *dw;
    GtkWidget *self;
    GtkWidget *other;
    int *value;
    int *other_value;
    int total;
    int lo, hi;
    int other_lo;
};

void free_dims_spin(gpointer p) { delete (dims_spin *) p; }

// The changed spinner moves on to the next divisor of the total in the
// direction of the change; the other spinner takes the quotient.
void dw_set_panel_dims(GtkSpinButton *s, dims_spin *ds)
{
    int v = gtk_spin_button_get_value_as_int(s);
    int old = *ds->value;
    if (v == old) {
        return;
    }
    // With total 60 and old value 6, one step up gives 7; 7, 8 and 9 don't divide 60, so the
    // spinner lands on 10 and the other shows 6. A typed 25 likewise moves up to 30.
    int dir = v > old ? 1 : -1;
    while (v >= ds->lo && v <= ds->hi && ds->total % v != 0) {
        v += dir;
    }
    // If no divisor is left in that direction, or the quotient would be too small for the other
    // spinner, the old value stays and both spinners are put back to match it.
    if (v < ds->lo || v > ds->hi || ds->total % v != 0 || ds->total / v < ds->other_lo) {
        v = old;
    }
    *ds->value = v;
    *ds->other_value = ds->total / v;
    // Setting a value from code would call this handler again, so it is blocked meanwhile.
    // Blocking matches function and data together, hence the partner's own record is fetched for
    // the second spinner.
    g_signal_handlers_block_by_func(s, (gpointer) dw_set_panel_dims, ds);
    gtk_spin_button_set_value(s, v);
    g_signal_handlers_unblock_by_func(s, (gpointer) dw_set_panel_dims, ds);
    dims_spin *od = (dims_spin *) g_object_get_data(G_OBJECT(ds->other), "dims");
    g_signal_handlers_block_by_func(ds->other, (gpointer) dw_set_panel_dims, od);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(ds->other), *ds->other_value);
    g_signal_handlers_unblock_by_func(ds->other, (gpointer) dw_set_panel_dims, od);
}

void dims_pair(dwiz *dw, GtkWidget *vbox, const char *l1, const char *l2, int *v1, int *v2,
               int total, int lo1, int lo2, int hi1, int hi2)
{
    size_group g;
    GtkWidget *s1 = spinner(*v1, lo1, hi1), *s2 = spinner(*v2, lo2, hi2);
    gtk_box_pack_start(GTK_BOX(labelled_row(vbox, g.sg, plain_label(l1))), s1, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(labelled_row(vbox, g.sg, plain_label(l2))), s2, FALSE, FALSE, 5);
    auto *d1 = new dims_spin{dw, s1, s2, v1, v2, total, lo1, hi1, lo2};
    auto *d2 = new dims_spin{dw, s2, s1, v2, v1, total, lo2, hi2, lo1};
    // The records belong to their spinners and are freed with them. They must be attached before
    // the signals are connected, because the handler looks up the partner's record under "dims".
    g_object_set_data_full(G_OBJECT(s1), "dims", d1, free_dims_spin);
    g_object_set_data_full(G_OBJECT(s2), "dims", d2, free_dims_spin);
    g_signal_connect(G_OBJECT(s1), "value-changed", G_CALLBACK(dw_set_panel_dims), d1);
    g_signal_connect(G_OBJECT(s2), "value-changed", G_CALLBACK(dw_set_panel_dims), d2);
}

void panel_size_page(dwiz *dw, GtkWidget *vbox)
{
    dw_opts *o = &dw->opts;
    int total = dw->dwinfo->n, pd = dw->dwinfo->pd, f = std::max(o->obs_factor, 1);
    // Dimensions that still multiply to the total are kept. Otherwise the dataset's frequency is
    // tried: 60 rows with pd 5 give 12 units for stacked time series and 5 for stacked cross
    // sections. If pd is no help, the smallest factor gives 2 units by 30 periods.
    if (o->units <= 0 || o->units * o->periods != total) {
        if (pd > 1 && total % pd == 0) {
            o->units = dw->dwinfo->structure == STRUCT_STACKED_TS ? total / pd : pd;
        } else {
            o->units = f;
        }
        o->periods = total / o->units;
    }
    // The limits exclude a panel of one unit or one period: with 60 rows and factor 2, both
    // spinners run from 2 to 30.
    dims_pair(dw, vbox, _("Number of cross-sectional units"), _("Number of time periods"),
              &o->units, &o->periods, total, f, f, total / f, total / f);
}

void sbs_size_page(dwiz *dw, GtkWidget *vbox)
{
    dw_opts *o = &dw->opts;
    int nser = dataset->v - 1;
    if (!(o->flags & DW_SERIES_FACTORED)) {
        o->series_factor = smallest_factor(nser);
        o->flags |= DW_SERIES_FACTORED;
    }
    // Numbers that don't multiply to the series count, left from another page or unset, are
    // replaced by one block holding all the series.
    if (o->blocks < 1 || o->blocks * o->units != nser) {
        o->blocks = 1;
        o->units = nser;
    }
    gchar *msg = g_strdup_printf(_("Found %d time series."), nser);
    pack_row(vbox, plain_label(msg));
    g_free(msg);
    // A block needs at least 2 units. With 6 series the blocks can be 1, 2 or 3; a step from 3
    // passes 4 and 5 and reaches 6, which would leave 1 unit, so it returns to 3.
    dims_pair(dw, vbox, _("Number of side-by-side blocks"), _("Number of cross-sectional units"),
              &o->blocks, &o->units, nser, 1, 2, nser, nser);
    GtkWidget *l = gtk_label_new(nullptr);
    gchar *m = g_markup_printf_escaped("<b>%s</b>", _("Click on Help for guidance."));
    gtk_label_set_markup(GTK_LABEL(l), m);
    g_free(m);
    pack_row(vbox, l);
}

// ---- page 7 ----

int find_candidate(const std::vector<std::string> &c, const char *const *names, int avoid)
{
    // The first candidate in dataset order that matches wins, not the first name in the list. Case
    // is ignored, and the position in avoid is passed over so that one series can't fill both
    // roles.
    for (size_t i = 0; i < c.size(); i++) {
        gchar *low = g_ascii_strdown(c[i].c_str(), -1);
        bool hit = false;
        for (const char *const *n = names; *n != nullptr; n++) {
            hit = hit || strcmp(low, *n) == 0;
        }
        g_free(low);
        if (hit && (int) i != avoid) {
            return (int) i;
        }
    }
    return -1;
}

// Guesses the two index series from their names and makes sure they differ. For "country", "year"
// it gives unit 0 and time 1. If one role isn't recognised, it takes position 0 or 1, whichever
// the other leaves free. This needs at least two candidates, which panelvars_list_ok provides.
void default_index_positions(dw_opts *o)
{
    static const char *const tnames[] = {"time", "year", "period", nullptr};
    static const char *const unames[] = {"unit", "group", "country", "id", nullptr};
    int t = find_candidate(o->candidates, tnames, -1);
    int u = find_candidate(o->candidates, unames, t);
    if (t < 0 && u < 0) {
        u = 0;
        t = 1;
    } else if (t < 0) {
        t = u == 0 ? 1 : 0;
    } else if (u < 0) {
        u = t == 0 ? 1 : 0;
    }
    o->unit_pos = u;
    o->time_pos = t;
}

void update_panel_var(GtkComboBox *box, dwiz *dw)
{
    dw_opts *o = &dw->opts;
    bool is_unit = g_object_get_data(G_OBJECT(box), "unit") != nullptr;
    GtkComboBox *other = GTK_COMBO_BOX(g_object_get_data(G_OBJECT(box), "other"));
    int v = gtk_combo_box_get_active(box);
    (is_unit ? o->unit_pos : o->time_pos) = v;
    // One series can't be both indexes, so the other box is moved away: to position 0, or to 1 if
    // 0 is taken. That box's own handler then stores its new position, finds the two different and
    // stops there.
    if (v == gtk_combo_box_get_active(other)) {
        gtk_combo_box_set_active(other, v == 0 ? 1 : 0);
    }
}

void panel_vars_page(dwiz *dw, GtkWidget *vbox)
{
    dw_opts *o = &dw->opts;
    panelvars_list_ok(dw);
    default_index_positions(o);
    size_group g;
    GtkWidget *combos[2];
    const char *labels[] = {_("Unit or group index variable"), _("Time index variable")};
    for (int i = 0; i < 2; i++) {
        combos[i] = gtk_combo_box_text_new();
        for (const std::string &c : o->candidates) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combos[i]), c.c_str());
        }
        gtk_box_pack_start(GTK_BOX(labelled_row(vbox, g.sg, plain_label(labels[i]))), combos[i],
                           FALSE, FALSE, 5);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combos[0]), o->unit_pos);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combos[1]), o->time_pos);
    // "unit" tells the shared handler which role a box has, and "other" leads it to its partner.
    // The signals are connected last, when both boxes have a selection and these links exist.
    g_object_set_data(G_OBJECT(combos[0]), "unit", GINT_TO_POINTER(1));
    g_object_set_data(G_OBJECT(combos[0]), "other", combos[1]);
    g_object_set_data(G_OBJECT(combos[1]), "other", combos[0]);
    for (GtkWidget *c : combos) {
        g_signal_connect(G_OBJECT(c), "changed", G_CALLBACK(update_panel_var), dw);
    }
}

// ---- page 8 ----

void sbs_name_page(dwiz *dw, GtkWidget *vbox)
{
    dw_opts *o = &dw->opts;
    pack_row(vbox, plain_label(_("Give a name for the panel series")));
    o->name_entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(o->name_entry), 28);
    gtk_entry_set_width_chars(GTK_ENTRY(o->name_entry), 24);
    gtk_entry_set_text(GTK_ENTRY(o->name_entry), o->series_name.c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(o->name_entry), TRUE);
    pack_row(vbox, o->name_entry);
    // With several blocks the name is a stem: "x" and 2 blocks give x1 and x2, as
    // record_side_by_side also writes them.
    if (o->blocks > 1) {
        pack_row(vbox, plain_label(_("The individual series will be named by appending \"1\", "
                                     "\"2\", ...\nYou can modify these names once this "
                                     "operation is completed.")));
    }
    gtk_widget_grab_focus(o->name_entry);
}

// ---- page 9 ----

// A series "year" whose values run up by 1 from the same first year (at
// least 1400) in every unit of periods rows: that first year, else 0.
int year_series_start(const char *vname, int periods)
{
    // Series 0 is the constant, so 0 can serve as not found. Upper and lower case are treated
    // alike.
    int v = 0;
    for (int i = 1; i < dataset->v && v == 0; i++) {
        v = g_ascii_strcasecmp(dataset->varname[i], vname) == 0 ? i : 0;
    }
    if (v == 0 || periods < 1) {
        return 0;
    }
    const double *x = dataset->Z[v];
    double y0 = x[0];
    if (!std::isfinite(y0) || y0 != std::floor(y0) || y0 < 1400) {
        return 0;
    }
    for (int t = 0; t < dataset->n; t++) {
        // With 3 periods the values must read 1990, 1991, 1992, 1990 and so on. A missing value
        // compares unequal and so also rejects the series.
        if (x[t] != y0 + t % periods) {
            return 0;
        }
    }
    return (int) y0;
}

void panel_time_page(dwiz *dw, GtkWidget *vbox)
{
    dw_opts *o = &dw->opts;
    dataset_record *d = dw->dwinfo;
    // A guess is made only if no panel frequency is set and the loaded data are already stacked
    // time series, because year_series_start relies on that row order. A hit proposes annual data
    // from that year.
    if (d->panel_pd == 0 && dataset != nullptr && dataset->structure == STRUCT_STACKED_TS &&
        dataset->v > 1 && dataset->pd > 0 && !dw_new_dataset(dw)) {
        int y = year_series_start("year", dataset->pd);
        if (y > 0) {
            d->panel_pd = 1;
            d->panel_sd0 = y;
        }
    }
    o->target = &d->panel_pd;
    o->current = d->panel_pd;
    std::vector<GtkWidget *> radios = radio_table(dw, vbox, panel_ts_info);
    activate_current(dw, radios);
}

// ---- page 10 ----

// The label of a panel start kept as the core keeps it (a year with the
// share of the year elapsed), for frequency pd.
std::string panel_start_label(int pd, double sd0)
{
    // The small addition keeps a value just under a whole year, through rounding, from falling
    // into the year before.
    int y = (int) std::floor(sd0 + 1e-9);
    double frac = sd0 - y;
    char buf[32];
    if (pd == 1) {
        snprintf(buf, sizeof buf, "%d", y);
    } else if (pd == 4 || pd == 12) {
        // For monthly data 1960.25 gives 0.25 * 12 + 1 = 4, so 1960:04; for quarterly data it
        // gives 1960:2. The cap keeps a share that rounds up to a full year within the last
        // subperiod.
        int sub = (int) std::lround(frac * pd) + 1;
        snprintf(buf, sizeof buf, pd == 4 ? "%d:%d" : "%d:%02d", y, std::min(sub, pd));
    } else {
        GDate date;
        g_date_clear(&date, 1);
        g_date_set_dmy(&date, 1, G_DATE_JANUARY, (GDateYear) std::max(y, 1));
        // Other frequencies get a date, with the share counted in days of that particular year:
        // 1960.5 is 183 days after 1 January of a leap year, so 1960-07-02. GDate has no year 0,
        // hence the floor of 1.
        double days = g_date_is_leap_year((GDateYear) std::max(y, 1)) ? 366.0 : 365.0;
        g_date_add_days(&date, (guint) std::lround(frac * days));
        snprintf(buf, sizeof buf, "%04d-%02d-%02d", g_date_get_year(&date),
                 (int) g_date_get_month(&date), g_date_get_day(&date));
    }
    return buf;
}

void panel_start_page(dwiz *dw, GtkWidget *vbox, int going_back)
{
    dw_opts *o = &dw->opts;
    dataset_record *d = dw->dwinfo;
    // The record is made on the first visit and reused afterwards. If it can't be made the page
    // stays empty, and has_panel_time then treats the panel as undated.
    if (o->panel_time == nullptr) {
        o->panel_time = datainfo_new();
        if (o->panel_time == nullptr) {
            nomem();
            return;
        }
    }
    dataset_record *pt = o->panel_time;
    int start = 0;
    // The calendar is rebuilt on the way forward, and on the way back if its frequency no longer
    // fits. A known start is then looked up in it: year 1990 as monthly data is label 1990:01,
    // position (1990 - 1300) * 12 = 8280.
    if (!going_back || pt->pd != d->panel_pd) {
        dw_default_layout(pt, d->panel_pd, STRUCT_TIME_SERIES, 0, &start);
        if (d->panel_sd0 > 0) {
            int t = dateton(panel_start_label(d->panel_pd, d->panel_sd0).c_str(), pt);
            start = t >= 0 ? t : start;
        }
    } else {
        start = pt->t1;
    }
    // The position is kept in t1, where the spinner also writes and where panel_time_first reads
    // it.
    pt->t1 = start;
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    const char *fl = choice_label(panel_ts_info, d->panel_pd);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(fl != nullptr ? fl : ""), FALSE, FALSE, 5);
    o->obs_spin = start_spinner(pt, start);
    g_signal_connect(G_OBJECT(o->obs_spin), "value-changed", G_CALLBACK(set_start_from_spin),
                     &pt->t1);
    gtk_box_pack_start(GTK_BOX(hbox), o->obs_spin, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
}

void kill_dwiz_child(GtkWidget *w, gpointer) 
{
    // A widget marked with "title" survives, so the page keeps it while the rest is made anew.
    if (g_object_get_data(G_OBJECT(w), "title") == nullptr) {
        gtk_widget_destroy(w);
    }
}

} // namespace

// Gives the smallest divisor of n above 1, or 1 if a larger n is prime: 15 gives 3 and 13 gives 1.
// Trying divisors up to the square root is enough, since a composite number has one no larger than
// that.
int smallest_factor(int n)
{
    if (n < 4) {
        return n == 2 ? 2 : 1;
    }
    for (int d = 2; (long) d * d <= n; d++) {
        if (n % d == 0) {
            return d;
        }
    }
    return 1;
}

void eval_nobs_is_prime(dwiz *dw)
{
    dw_opts *o = &dw->opts;
    if (o->flags & DW_PRIME_TESTED) {
        return;
    }
    o->obs_factor = smallest_factor(dw->dwinfo->n);
    if (o->obs_factor == 1) {
        o->flags |= DW_NOBS_PRIME;
    }
    o->flags |= DW_PRIME_TESTED;
}

// Collects the series that could number units or periods: whole, non-negative and not constant
// over the current sample. The flag is set before the scan, so even a failed search isn't
// repeated.
void panelvars_list_ok(dwiz *dw)
{
    dw_opts *o = &dw->opts;
    if (o->flags & DW_VARS_LOOKED_FOR) {
        return;
    }
    o->flags |= DW_VARS_LOOKED_FOR;
    o->candidates.clear();
    if (dataset == nullptr || dataset->Z == nullptr) {
        return;
    }
    for (int v = 1; v < dataset->v; v++) {
        const double *x = dataset->Z[v];
        // An empty sample yields no candidates, since there would be nothing to test.
        bool ok = dataset->t2 >= dataset->t1;
        for (int t = dataset->t1; t <= dataset->t2 && ok; t++) {
            ok = std::isfinite(x[t]) && x[t] >= 0 && x[t] == std::floor(x[t]);
        }
        if (ok && !sikvo_isconst(dataset->t1, dataset->t2, x)) {
            o->candidates.push_back(dataset->varname[v]);
        }
    }
    // A panel needs one index for units and another for time, so a single candidate is as good as
    // none.
    if (o->candidates.size() < 2) {
        o->candidates.clear();
    }
}

std::string dw_label(const dataset_record *d, int t)
{
    char buf[OBSLEN];
    // The label is written to a local buffer; returning a std::string copies it before the buffer
    // goes out of scope.
    return ntolabel(buf, t, d);
}

// Lays out a calendar in d long enough to pick a first observation from, and sets *start to the
// position proposed. The calendar's n is therefore the length of the spinner's range and not a
// number of observations in the data.
void dw_default_layout(dataset_record *d, int pd, int structure, int weekday, int *start)
{
    *start = 0;
    if (structure == STRUCT_SPECIAL_TS) {
        layout_as(d, pd, structure, special_first_label(pd), pd * 9999);
        return;
    }
    static const int daily_start[] = {15654, 18784, 21914};
    switch (pd) {
    // The ordinary calendars propose 1960. Annual labels begin at 1, so position 1959 is 1960;
    // quarterly ones begin in 1300, and 2640 / 4 = 660 years lead to 1960:1; monthly ones reach it
    // with 7920 / 12.
    case 1: layout_as(d, 1, structure, "1", 2100); *start = 1959; break;
    case 4: layout_as(d, 4, structure, "1300:1", 3000); *start = 2640; break;
    case 12: layout_as(d, 12, structure, "1300:01", 9000); *start = 7920; break;
    case 5: case 6: case 7:
        // 1900-01-01 was a Monday, and 1960-01-01, a Friday, lies 21914 days or 3130 weeks and 4
        // days later. With 5 days a week that is 3130 * 5 + 4 = 15654, and with 6 it is 18784.
        layout_as(d, pd, structure, "1900-01-01", 50000);
        *start = daily_start[pd - 5];
        break;
    case 24: layout_as(d, 24, structure, "1:01", 1500); break;
    case 52:
        // 1800-01-01 was a Wednesday, so the table gives the first date in January that falls on
        // the chosen weekday: the 6th for Monday. From there 7826 weeks lead to Monday 1950-01-02.
        // Without a weekday, plain numbers are used.
        if (weekday >= 0 && weekday < 7) {
            static const int day[] = {6, 7, 1, 2, 3, 4, 5};
            char first[16];
            snprintf(first, sizeof first, "1800-01-0%d", day[weekday]);
            layout_as(d, 52, structure, first, 13000);
            *start = 7826;
        } else {
            layout_as(d, 52, structure, "1", 500);
        }
        break;
    case 10: {
        // From the fallback year 1700, 25 steps of ten years propose 1950. A later year taken from
        // the dataset is itself the proposal.
        int y = decennial_year();
        layout_as(d, 10, structure, std::to_string(y), y > 1700 ? 30 : 40);
        *start = y > 1700 ? 0 : 25;
        break;
    }
    default:
        layout_as(d, pd, structure, dataset != nullptr ? dataset->stobs : "1",
                  dataset != nullptr ? dataset->n : 1);
    }
}

const char *ts_frequency_string(int pd, int structure)
{
    if (pd == -1) {
        return _("Other");
    }
    if (structure == STRUCT_SPECIAL_TS) {
        return _("Time series");
    }
    const char *s = choice_label(ts_info, pd);
    return s != nullptr ? s : _("Non-standard frequency");
}

const char *panel_ts_frequency_string(const dwiz *dw)
{
    // Side-by-side series keep their own frequency as the panel's time dimension, so it is read
    // from the loaded dataset. The other panels use the frequency chosen in the wizard.
    const char *s = dw->dwinfo->structure == STRUCT_SIDE_BY_SIDE
                        ? choice_label(ts_info, dataset->pd)
                        : choice_label(panel_ts_info, dw->dwinfo->panel_pd);
    return s != nullptr ? s : _("Non-standard frequency");
}

void dwiz_prepare_page(dwiz *dw, int page, int going_back)
{
    GtkWidget *vbox = page_box(dw, page);
    gtk_container_foreach(GTK_CONTAINER(vbox), kill_dwiz_child, nullptr);
    // The page number must be set before the page is built, because dwiz_set_radio_opt reads it
    // while the buttons are being activated.
    dw->page = page;
    dw_opts *o = &dw->opts;
    // The widgets these pointers named are gone once the page is emptied. The targets are cleared
    // too, so that a page which sets none can't write to the previous page's variable.
    o->name_entry = o->freq_spin = o->obs_spin = nullptr;
    o->target = o->target2 = nullptr;
    switch (page) {
    case DW_SET_TYPE: dataset_type_page(dw, vbox); break;
    case DW_TS_FREQUENCY: ts_frequency_page(dw, vbox); break;
    case DW_WEEK_DAY: week_day_page(dw, vbox); break;
    case DW_STARTING_OBS: starting_obs_page(dw, vbox, going_back); break;
    case DW_PANEL_MODE: panel_mode_page(dw, vbox); break;
    case DW_PANEL_SIZE: panel_size_page(dw, vbox); break;
    case DW_SBS_SIZE: sbs_size_page(dw, vbox); break;
    case DW_PANEL_VARS: panel_vars_page(dw, vbox); break;
    case DW_SBS_NAME: sbs_name_page(dw, vbox); break;
    case DW_PANEL_TIME: panel_time_page(dw, vbox); break;
    case DW_PANEL_START: panel_start_page(dw, vbox, going_back); break;
    case DW_CONFIRM: dwiz_make_confirmation(dw); break;
    default: break;
    }
    // GTK 3 creates widgets hidden, so the rebuilt page has to be shown each time.
    gtk_widget_show_all(vbox);
}
