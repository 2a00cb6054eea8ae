// Time-series filters: moving averages, Hodrick-Prescott, Baxter-King,
// Butterworth, polynomial trend and fractional difference of the selected
// series, with graphs of the result and saving of the smoothed series and
// the cycle, recorded as the commands that make them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <glib/gi18n.h>

#include "filters.h"
#include "filters_priv.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "helpfiles.h"
#include "sikvo.h"
#include "ssheet.h"
#include "sikvo/codes.h"
#include "sikvo/dataset.h"
#include "sikvo/filters.h"
#include "sikvo/strutils.h"

namespace {

// One row of the table that drives the dialog: how a filter is selected, what heading it shows and
// which results it can save.
struct kind_info {
    // Compared with the name of the GtkAction in filter_callback to pick the filter.
    const char *action;
    const char *heading;
    // Name prefixes for the smoothed series and the cycle. A null prefix means the filter has no
    // such result, and the dialog then builds no check box or entry for it.
    const char *prefix1, *prefix2;
};

// Indexed by the FILTER_ constants, so the rows must keep their order and the empty first row must
// stay. N_ just marks the headings; they are translated where the dialog shows them.
const kind_info kinds[] = {
    {"", "", nullptr, nullptr},
    {"FilterSMA", N_("Simple moving average"), "ma_", "mc_"},
    {"FilterEMA", N_("Exponential moving average"), "ema_", "emc_"},
    {"FilterHP", N_("Hodrick-Prescott filter"), "hpt_", "hp_"},
    {"FilterBK", N_("Baxter-King Band-pass filter"), nullptr, "bk_"},
    {"FilterBW", N_("Butterworth filter"), "bt_", "bc_"},
    {"FilterPoly", N_("Polynomial trend"), "pt_", "pc_"},
    {"FilterFD", N_("Fractional difference"), "fd_", nullptr},
};

// The arrays come from malloc and may be handed to the dataset, whose series save_filtered_var
// frees with free, so delete would not match.
struct array_deleter {
    void operator()(double *p) const noexcept { free(p); }
};
using array_ptr = std::unique_ptr<double, array_deleter>;

// Starts with all values missing, so observations that a filter does not write stay NaN instead of
// holding garbage. Returns null if the allocation fails; the loop condition covers that case.
double *nan_array(int n)
{
    auto *x = (double *) malloc(n * sizeof(double));
    for (int t = 0; x != nullptr && t < n; t++) x[t] = NAN;
    return x;
}

// Fills f with starting values for the chosen filter. It must run before the dialog rows are
// built, because the spin buttons take their first value, and in one case their range, from f.
void set_defaults(filter_setup *f)
{
    int pd = dataset->pd;
    // The average spans one period of the data, such as 4 for quarterly or 12 for monthly;
    // frequencies 1 and 10 use 3 instead.
    f->k = (pd == 1 || pd == 10) ? 3 : pd;
    f->param = 0;
    // NaN stands for "no starting value given by the user".
    f->ema_init = NAN;
    switch (f->kind) {
    case FILTER_EMA:
        f->param = 0.2;
        f->k = 1;
        break;
    // Gives 100 for annual, 1600 for quarterly and 14400 for monthly data.
    case FILTER_HP: f->param = 100.0 * pd * pd; break;
    case FILTER_BK:
        f->bk_k = get_bkbp_k(dataset);
        get_bkbp_periods(dataset, &f->bk_lower, &f->bk_upper);
        break;
    case FILTER_BW:
        f->order = 8;
        f->cutoff = 67;
        break;
    case FILTER_POLY:
        f->order = 3;
        // The maximum weight and central fraction repeat the starting values of the spin buttons
        // in poly_rows; keep the two places in step.
        f->param = 2;
        f->fraction = 0.4;
        break;
    case FILTER_FD: f->param = 0.5; break;
    default: break;
    }
    // Preselects one graph, so pressing OK at once produces something. Baxter-King has no smoothed
    // series, hence the cycle.
    f->graph_flags = f->kind == FILTER_BK ? FG_CYCLE : FG_SERIES;
}

// --- small handlers ---

void binary_option_callback(GtkToggleButton *b, int *flag) { *flag = gtk_toggle_button_get_active(b); }

// Several check boxes share one flags word, so each changes just the bit stored on its own widget
// and leaves the others alone.
void flag_bit_toggled(GtkToggleButton *b, int *flags)
{
    int bit = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "bit"));
    if (gtk_toggle_button_get_active(b)) {
        *flags |= bit;
    } else {
        *flags &= ~bit;
    }
}

// Sets the button from the current flags before connecting the handler, so the initial state does
// not count as a user's click. The flags pointer is kept by the signal and must outlive the
// widget.
GtkWidget *bit_check(const char *label, int *flags, int bit)
{
    GtkWidget *b = gtk_check_button_new_with_label(label);
    g_object_set_data(G_OBJECT(b), "bit", GINT_TO_POINTER(bit));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), (*flags & bit) != 0);
    g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(flag_bit_toggled), flags);
    return b;
}

GtkWidget *filter_graph_check_button(GtkWidget *vbox, const char *label, filter_setup *f, int bit)
{
    GtkWidget *b = bit_check(label, &f->graph_flags, bit);
    gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 0);
    return b;
}

// Builds a labelled spin button without any handler. Callers that want the value tracked connect
// one afterwards, so setting the first value here triggers nothing.
GtkWidget *spin_row(GtkWidget *vbox, const char *label, double lo, double hi, double step, double value)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(label), FALSE, FALSE, 0);
    GtkWidget *spin = gtk_spin_button_new_with_range(lo, hi, step);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    return spin;
}

// Ties the spin button to an int in the setup: each later change goes to set_int_from_spin along
// with target. The pointer must stay valid as long as the widget does.
GtkWidget *int_spin_row(GtkWidget *vbox, const char *label, int lo, int hi, int *target)
{
    GtkWidget *spin = spin_row(vbox, label, lo, hi, 1, *target);
    g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(set_int_from_spin), target);
    return spin;
}

GtkWidget *double_spin_row(GtkWidget *vbox, const char *label, double lo, double hi, double step, double *target)
{
    GtkWidget *spin = spin_row(vbox, label, lo, hi, step, *target);
    g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(set_double_from_spin), target);
    return spin;
}

// Enables the input that belongs to the chosen start of the average. The sensitivity of the two
// spin buttons is also the record of that choice: read_untracked looks at it when OK is pressed.
void set_ema_init(GtkToggleButton *b, filter_setup *f)
{
    int idx = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "idx"));
    // GTK emits "toggled" for the button going off and then for the one going on, so the second
    // call decides. Going from 1 to 2, the first call enables the value spin and the second
    // disables both.
    bool on = gtk_toggle_button_get_active(b);
    if (idx == 1) {
        gtk_widget_set_sensitive(f->ema_n_spin, on);
        gtk_widget_set_sensitive(f->ema_val_spin, !on);
    } else if (idx == 2) {
        gtk_widget_set_sensitive(f->ema_n_spin, !on);
        gtk_widget_set_sensitive(f->ema_val_spin, !on);
    } else {
        gtk_widget_set_sensitive(f->ema_n_spin, !on);
        gtk_widget_set_sensitive(f->ema_val_spin, on);
    }
}

// Keeps the lower bound below the upper one by pushing the upper up: raising the lower to 32 while
// the upper is 32 moves the upper to 33. That change sends its own signal, which updates
// f->bk_upper and calls check_bk_limits2, which then finds the bounds in order and stops.
void check_bk_limits1(GtkSpinButton *lower, GtkWidget *upper)
{
    int lo = gtk_spin_button_get_value_as_int(lower);
    if (lo >= gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(upper))) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(upper), lo + 1);
    }
}

// The mirror case: lowering the upper bound to 8 while the lower is 8 moves the lower to 7.
void check_bk_limits2(GtkSpinButton *upper, GtkWidget *lower)
{
    int hi = gtk_spin_button_get_value_as_int(upper);
    if (hi <= gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(lower))) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(lower), hi - 1);
    }
}

// The warning label is in the dialog from the start; it is greyed out while the settings look fine
// and turned sensitive when they may be unstable.
void check_bw_feasibility(GtkSpinButton *, filter_setup *f)
{
    if (f->spin1 == nullptr || f->spin2 == nullptr) return;
    int n = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(f->spin1));
    int c = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(f->spin2));
    gtk_widget_set_sensitive(f->bw_warning, butterworth_may_be_unstable(n, c));
}

void weight_scheme_changed(GtkComboBox *combo, filter_setup *f)
{
    // Positions match the combo rows in poly_rows: uniform, quadratic, cosine-bell, steps.
    // Reordering one list without the other would apply the wrong weights.
    static const int schemes[] = {0, (int) OPT_Q, (int) OPT_B, (int) OPT_C};
    int i = gtk_combo_box_get_active(combo);
    // With nothing selected GTK gives -1, which falls back to 0, the unweighted fit.
    f->wscheme = (i >= 0 && i < 4) ? schemes[i] : 0;
    // Uniform weights have no maximum or central fraction, so these controls are turned off.
    // read_untracked relies on that state to know whether to read them.
    for (GtkWidget *w : {f->spin1, f->spin2, f->weights_button}) gtk_widget_set_sensitive(w, f->wscheme != 0);
}

// --- the dialog's rows ---

void sma_rows(GtkWidget *vbox, filter_setup *f)
{
    // The window may cover at most half of the usable observations: 40 observations allow up to
    // 20.
    int_spin_row(vbox, _("Number of observations in average:"), 2, (f->t2 - f->t1 + 1) / 2, &f->k);
    GtkWidget *b = gtk_check_button_new_with_label(_("Centered"));
    g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(binary_option_callback), &f->centered);
    gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 0);
}

// The weight is tracked as it changes, but the count and the starting value are not: they are read
// from their widgets when OK is pressed.
void ema_rows(GtkWidget *vbox, filter_setup *f)
{
    double_spin_row(vbox, _("Weight on current observation:"), 0.001, 0.999, 0.001, &f->param);
    GtkWidget *w = gtk_label_new(_("The initial EMA value is"));
    gtk_widget_set_halign(w, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(vbox), w, FALSE, FALSE, 0);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    const char *labels[] = {N_("the mean of the first n observations"), N_("the mean of the whole series"),
                            N_("a user-specified value")};
    // The maximum is held at 1 or more so that the range never ends below its start.
    f->ema_n_spin = gtk_spin_button_new_with_range(1, std::max(1, (f->t2 - f->t1 + 1) / 2), 1);
    f->ema_val_spin = gtk_spin_button_new_with_range(-1000000, 1000000, 0.001);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(f->ema_val_spin), 0);
    // The first radio button is active on creation without a signal being handled, so the matching
    // state, count enabled and value disabled, has to be set by hand.
    gtk_widget_set_sensitive(f->ema_val_spin, FALSE);
    GtkWidget *first = nullptr;
    for (int i = 0; i < 3; i++) {
        GtkWidget *b = first == nullptr ? gtk_radio_button_new_with_label(nullptr, _(labels[i]))
                                        : gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(first), _(labels[i]));
        if (first == nullptr) first = b;
        // Numbers the choices from 1, the values that set_ema_init tests.
        g_object_set_data(G_OBJECT(b), "idx", GINT_TO_POINTER(i + 1));
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(set_ema_init), f);
        gtk_grid_attach(GTK_GRID(grid), b, 0, i, 1, 1);
    }
    // The spin buttons sit beside the first and third choices; the second, the mean of the whole
    // series, needs no input.
    gtk_grid_attach(GTK_GRID(grid), f->ema_n_spin, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), f->ema_val_spin, 1, 2, 1, 1);
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 0);
}

void hp_rows(GtkWidget *vbox, filter_setup *f)
{
    double_spin_row(vbox, _("lambda (higher values -> smoother trend):"), 1, 999999, 1, &f->param);
    GtkWidget *b = gtk_check_button_new_with_label(_("One-sided"));
    g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(binary_option_callback), &f->one_sided);
    gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 0);
}

void bk_rows(GtkWidget *vbox, filter_setup *f)
{
    // The largest k is four times the default, computed once from the value that set_defaults
    // stored, so it does not grow as the user raises k.
    int_spin_row(vbox, _("k (higher values -> better approximation):"), 1, 4 * f->bk_k, &f->bk_k);
    GtkWidget *lower = int_spin_row(vbox, _("Lower frequency bound:"), 1, 64, &f->bk_lower);
    GtkWidget *upper = int_spin_row(vbox, _("Upper frequency bound:"), 2, f->t2 - f->t1 + 1, &f->bk_upper);
    // Connected once both spin buttons exist, since each check needs the other one. They run after
    // the handlers that store the values, because those were connected first.
    g_signal_connect(G_OBJECT(lower), "value-changed", G_CALLBACK(check_bk_limits1), upper);
    g_signal_connect(G_OBJECT(upper), "value-changed", G_CALLBACK(check_bk_limits2), lower);
}

void bw_rows(GtkWidget *vbox, filter_setup *f)
{
    f->spin1 = int_spin_row(vbox, _("n (higher values -> better approximation):"), 1, 16, &f->order);
    f->spin2 = int_spin_row(vbox, _("frequency cutoff (degrees):"), 1, 179, &f->cutoff);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    GtkWidget *b = gtk_button_new_with_label(_("show poles"));
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(butterworth_poles_graph), f);
    gtk_box_pack_start(GTK_BOX(hbox), b, FALSE, FALSE, 0);
    f->bw_warning = gtk_label_new(_("filter may be numerically unstable"));
    // Starts greyed out, which agrees with the defaults: order 8 and cutoff 67 are not flagged by
    // butterworth_may_be_unstable.
    gtk_widget_set_sensitive(f->bw_warning, FALSE);
    gtk_box_pack_start(GTK_BOX(hbox), f->bw_warning, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    // Connected last, because the handler uses the warning label without testing it for null.
    for (GtkWidget *s : {f->spin1, f->spin2}) {
        g_signal_connect(G_OBJECT(s), "value-changed", G_CALLBACK(check_bw_feasibility), f);
    }
}

// Here spin1 and spin2 hold the maximum weight and the central fraction, whereas bw_rows uses the
// same fields for order and cutoff. Code that reads them must know the kind of filter.
void poly_rows(GtkWidget *vbox, filter_setup *f)
{
    int_spin_row(vbox, _("Order:"), 1, 15, &f->order);
    vbox_add_hsep(vbox);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Weights:")), FALSE, FALSE, 0);
    GtkWidget *combo = gtk_combo_box_text_new();
    for (const char *s : {N_("uniform"), N_("quadratic"), N_("cosine-bell"), N_("steps")}) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _(s));
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("with maximum:")), FALSE, FALSE, 0);
    f->spin1 = gtk_spin_button_new_with_range(1, 10, 0.1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(f->spin1), 2);
    gtk_box_pack_start(GTK_BOX(hbox), f->spin1, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Central fraction:")), FALSE, FALSE, 0);
    f->spin2 = gtk_spin_button_new_with_range(0, 1, 0.1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(f->spin2), 0.4);
    gtk_box_pack_start(GTK_BOX(hbox), f->spin2, FALSE, FALSE, 0);
    f->weights_button = gtk_button_new_with_label(_("Show weights"));
    g_signal_connect(G_OBJECT(f->weights_button), "clicked", G_CALLBACK(weights_shape_graph), f);
    gtk_box_pack_end(GTK_BOX(hbox), f->weights_button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    // Selecting row 0 above happened before the handler was connected, so the state for uniform
    // weights is set here directly. The handler also needs all three widgets to exist.
    for (GtkWidget *w : {f->spin1, f->spin2, f->weights_button}) gtk_widget_set_sensitive(w, FALSE);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(weight_scheme_changed), f);
}

GtkWidget *save_entry(GtkWidget *dlg, const char *text)
{
    GtkWidget *e = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(e), 31);
    gtk_entry_set_width_chars(GTK_ENTRY(e), 35);
    gtk_entry_set_text(GTK_ENTRY(e), text);
    // Enter in the entry presses the dialog's default button, which filter_callback makes the OK
    // button.
    gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
    (void) dlg;
    return e;
}

// Offers a check box and a suggested name for each result the filter can give. An entry exists
// just where its check box does, which is why read_names can test the save flag and then use the
// entry without a null test.
void filter_save_check_buttons(GtkWidget *vbox, filter_setup *f)
{
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 5);
    char name[VNAMELEN];
    int row = 0;
    if (kinds[f->kind].prefix1 != nullptr) {
        const char *label = f->kind == FILTER_FD ? _("Save output as") : _("Save smoothed series as");
        gtk_grid_attach(GTK_GRID(grid), bit_check(label, &f->save_flags, FS_SMOOTHED), 0, row, 1, 1);
        // The name buffer is reused for the second entry; this works because GTK copies the text
        // into the entry.
        filter_make_savename(name, kinds[f->kind].prefix1, f->vname);
        f->entry1 = save_entry(f->dlg, name);
        gtk_grid_attach(GTK_GRID(grid), f->entry1, 1, row++, 1, 1);
    }
    if (kinds[f->kind].prefix2 != nullptr) {
        const char *label = f->kind == FILTER_BK ? _("Save filtered series as") : _("Save cyclical component as");
        gtk_grid_attach(GTK_GRID(grid), bit_check(label, &f->save_flags, FS_CYCLE), 0, row, 1, 1);
        filter_make_savename(name, kinds[f->kind].prefix2, f->vname);
        f->entry2 = save_entry(f->dlg, name);
        gtk_grid_attach(GTK_GRID(grid), f->entry2, 1, row++, 1, 1);
    }
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 0);
}

// Limits the choices to what each filter can deliver. The frequency response is offered for
// Hodrick-Prescott and Butterworth, the two kinds that filter_gain_graph handles.
void graph_and_save_rows(GtkWidget *vbox, filter_setup *f)
{
    vbox_add_hsep(vbox);
    if (f->kind == FILTER_BK) {
        filter_graph_check_button(vbox, _("Graph filtered series"), f, FG_CYCLE);
    } else if (f->kind == FILTER_FD) {
        filter_graph_check_button(vbox, _("Graph differenced series"), f, FG_SERIES);
    } else {
        filter_graph_check_button(vbox, _("Graph original and smoothed series"), f, FG_SERIES);
        filter_graph_check_button(vbox, _("Graph residual or cycle series"), f, FG_CYCLE);
        if (f->kind == FILTER_HP || f->kind == FILTER_BW) {
            filter_graph_check_button(vbox, _("Graph frequency response"), f, FG_GAIN);
        }
        vbox_add_hsep(vbox);
    }
    filter_save_check_buttons(vbox, f);
}

// --- OK ---

bool read_save_name(GtkWidget *entry, char *name, GtkWidget *dlg)
{
    // Copies at most VNAMELEN - 1 bytes and strips blanks in place, so a name made of spaces
    // counts as missing.
    g_strlcpy(name, gtk_entry_get_text(GTK_ENTRY(entry)), VNAMELEN);
    g_strstrip(name);
    if (*name == '\0') {
        errbox(_("Variable name is missing"));
        return false;
    }
    return gui_validate_varname(name, TYPE_SERIES, dlg) == 0;
}

// Checks names just for the results to be saved, so text left in an unticked entry cannot block
// OK. Each failure has the user correct the entry in the dialog, which stays open.
bool read_names(filter_setup *f)
{
    if ((f->save_flags & FS_SMOOTHED) && !read_save_name(f->entry1, f->name1, f->dlg)) return false;
    if ((f->save_flags & FS_CYCLE) && !read_save_name(f->entry2, f->name2, f->dlg)) return false;
    // With equal names the second save would find the first series and overwrite it.
    if ((f->save_flags & FS_SMOOTHED) && (f->save_flags & FS_CYCLE) && strcmp(f->name1, f->name2) == 0) {
        errbox(_("Conflicting variable names"));
        return false;
    }
    return true;
}

// Fetches the values that have no change handler. It must run before the filter, or the settings
// from set_defaults would be used.
void read_untracked(filter_setup *f)
{
    if (f->kind == FILTER_EMA) {
        // The three choices arrive as pairs of k and ema_init: the first n observations give n and
        // NaN, the whole series gives 0 and NaN, and a user's value gives 0 and that value.
        f->k = gtk_widget_get_sensitive(f->ema_n_spin) ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(f->ema_n_spin)) : 0;
        f->ema_init = gtk_widget_get_sensitive(f->ema_val_spin)
                          ? gtk_spin_button_get_value(GTK_SPIN_BUTTON(f->ema_val_spin))
                          : NAN;
    } else if (f->kind == FILTER_POLY && gtk_widget_get_sensitive(f->spin1)) {
        // Reached only when a weighting scheme is chosen, since otherwise the spin button is
        // insensitive.
        f->param = gtk_spin_button_get_value(GTK_SPIN_BUTTON(f->spin1));
        f->fraction = gtk_spin_button_get_value(GTK_SPIN_BUTTON(f->spin2));
    }
}

// Runs the chosen filter into out, which the caller allocates with dataset->n values. Baxter-King
// writes a cycle there, the fractional difference its differenced series and the others a smoothed
// series.
int run_filter(const filter_setup *f, double *out)
{
    const double *x = dataset->Z[f->vnum];
    // The library functions take the sample from the dataset, so it is narrowed to the usable
    // range of this series and put back below. An early return in between would leave the user's
    // sample changed.
    int save1 = dataset->t1, save2 = dataset->t2;
    dataset->t1 = f->t1;
    dataset->t2 = f->t2;
    int err = 0;
    switch (f->kind) {
    case FILTER_SMA: err = movavg_series(x, out, dataset, f->k, f->centered); break;
    case FILTER_EMA: err = exponential_movavg_series(x, out, dataset, f->param, f->k, f->ema_init); break;
    case FILTER_HP:
        // Both forms are called for the trend: filter_dialog_ok later subtracts out from the
        // series to get the cycle.
        err = f->one_sided ? oshp_filter(x, out, dataset, f->param, OPT_T) : hp_filter(x, out, dataset, f->param, OPT_T);
        break;
    case FILTER_BK: err = bkbp_filter(x, out, dataset, f->bk_lower, f->bk_upper, f->bk_k); break;
    case FILTER_BW: err = butterworth_filter(x, out, dataset, f->order, f->cutoff); break;
    case FILTER_POLY:
        // Scheme 0 means uniform weights and takes the plain fit, which needs no maximum or
        // fraction.
        err = f->wscheme ? weighted_poly_trend(x, out, dataset, f->order, f->wscheme, f->param, f->fraction)
                         : poly_trend(x, out, dataset, f->order);
        break;
    default: err = fracdiff_series(x, out, f->param, 1, -1, dataset); break;
    }
    dataset->t1 = save1;
    dataset->t2 = save2;
    return err;
}

// Builds the function call that stands on the right of a series command, such as "hpfilt(gdp,
// 1600, 0)". The text ends with a newline, so filter_commands can append the next command
// directly.
std::string filter_term(const filter_setup *f)
{
    const char *v = f->vname;
    // The command must read the same in every language setting, so 0.5 may not be written as
    // "0,5".
    sikvo_push_c_numeric_locale();
    gchar *s = nullptr;
    switch (f->kind) {
    case FILTER_SMA: s = g_strdup_printf("movavg(%s, %d, %d)\n", v, f->k, f->centered); break;
    case FILTER_EMA: s = g_strdup_printf("movavg(%s, %g, %d)\n", v, f->param, f->k); break;
    case FILTER_HP: s = g_strdup_printf("hpfilt(%s, %g, %d)\n", v, f->param, f->one_sided); break;
    case FILTER_BK: s = g_strdup_printf("bkfilt(%s, %d, %d, %d)\n", v, f->bk_lower, f->bk_upper, f->bk_k); break;
    case FILTER_BW: s = g_strdup_printf("bwfilt(%s, %d, %d)\n", v, f->order, f->cutoff); break;
    case FILTER_POLY: s = g_strdup_printf("polyfit(%s, %d)\n", v, f->order); break;
    default: s = g_strdup_printf("fracdiff(%s, %g)\n", v, f->param); break;
    }
    sikvo_pop_c_numeric_locale();
    std::string out = s;
    g_free(s);
    return out;
}

std::string setinfo_line(const char *name, const char *descrip)
{
    return std::string("setinfo ") + name + " --description=\"" + descrip + "\"\n";
}

} // namespace

// Writes the commands that repeat the saves. Call it after save_filtered_var, which fills descrip1
// and descrip2. The result is empty when neither series is saved.
std::string filter_commands(const filter_setup *f)
{
    std::string F = filter_term(f);
    bool sm = f->save_flags & FS_SMOOTHED, cy = f->save_flags & FS_CYCLE;
    // the terms of BK and HP give the cycle, every other one the smoothed series
    bool term_is_cycle = f->kind == FILTER_BK || f->kind == FILTER_HP;
    std::string v = f->vname, s;
    if (sm) {
        // When the term gives the cycle, the smoothed series is the original minus it: "series
        // hpt_gdp = gdp - hpfilt(gdp, 1600, 0)". A moving average needs no subtraction: "series
        // ma_gdp = movavg(gdp, 4, 0)".
        s = "series " + std::string(f->name1) + " = " + (term_is_cycle ? v + " - " : "") + F
            + setinfo_line(f->name1, f->descrip1);
        if (cy) {
            // The cycle is derived from the series just created instead of filtering again, so
            // this command has to follow the first.
            s += "series " + std::string(f->name2) + " = " + v + " - " + f->name1 + "\n"
                 + setinfo_line(f->name2, f->descrip2);
        }
    } else if (cy) {
        // With just the cycle saved the subtraction is the other way round: "series mc_gdp = gdp -
        // movavg(gdp, 4, 0)", but "series bk_gdp = bkfilt(...)" as it stands.
        s = "series " + std::string(f->name2) + " = " + (term_is_cycle ? "" : v + " - ") + F
            + setinfo_line(f->name2, f->descrip2);
    }
    return s;
}

// Writes the label of a saved series: which 1 describes the smoothed series, another value the
// residual or cycle. Baxter-King and the fractional difference have one result and ignore it. targ
// must have room for 128 bytes.
void filter_describe(const filter_setup *f, int which, char *targ)
{
    const char *v = f->vname;
    gchar *s = nullptr;
    bool one = which == 1;
    switch (f->kind) {
    case FILTER_SMA:
        s = one ? g_strdup_printf(f->centered ? _("Centered %d-period moving average of %s")
                                              : _("%d-period moving average of %s"),
                                  f->k, v)
                : g_strdup_printf(_("Residual from %d-period MA of %s"), f->k, v);
        break;
    case FILTER_EMA:
        s = g_strdup_printf(one ? _("Exponential moving average of %s (current weight %g)")
                                : _("Residual from EMA of %s (current weight %g)"),
                            v, f->param);
        break;
    case FILTER_HP:
        if (f->one_sided) {
            s = g_strdup_printf(one ? _("Filtered %s: one-sided Hodrick-Prescott trend (lambda = %g)")
                                    : _("Filtered %s: one-sided Hodrick-Prescott cycle (lambda = %g)"),
                                v, f->param);
        } else {
            s = g_strdup_printf(one ? _("Filtered %s: Hodrick-Prescott trend (lambda = %g)")
                                    : _("Filtered %s: Hodrick-Prescott cycle (lambda = %g)"),
                                v, f->param);
        }
        break;
    case FILTER_BK:
        s = g_strdup_printf(_("Filtered %s: Baxter-King, frequency %d to %d"), v, f->bk_lower, f->bk_upper);
        break;
    case FILTER_BW:
        s = g_strdup_printf(one ? _("Filtered %s: Butterworth low-pass (n=%d, cutoff=%d)")
                                : _("Filtered %s: Butterworth high-pass (n=%d, cutoff=%d)"),
                            v, f->order, f->cutoff);
        break;
    case FILTER_POLY:
        s = g_strdup_printf(one ? _("Filtered %s: polynomial of order %d")
                                : _("Filtered %s: residual from polynomial of order %d"),
                            v, f->order);
        break;
    default:
        // This label is an expression in the form filter_term uses, so it gets a decimal point;
        // the translated labels follow the user's locale.
        sikvo_push_c_numeric_locale();
        s = g_strdup_printf("fracdiff(%s, %g)", v, f->param);
        sikvo_pop_c_numeric_locale();
        break;
    }
    // The copy is cut by bytes, which can split a multi-byte character in a translated text or a
    // name, hence the UTF-8 truncation after it.
    g_strlcpy(targ, s, 128);
    sikvo_utf8_truncate(targ, 127);
    g_free(s);
}

// Takes over x whatever happens: the dataset gets it, or it is freed when adding fails. The caller
// must not use or free it afterwards. *changed is set only on success, so one flag can serve two
// calls.
int save_filtered_var(filter_setup *f, double *x, int which, int *changed)
{
    const char *name = which == 1 ? f->name1 : f->name2;
    char *descrip = which == 1 ? f->descrip1 : f->descrip2;
    int v = series_index(dataset, name);
    // An index outside 1 to dataset->v - 1 means there is no ordinary series of that name, so a
    // new one is added.
    if (v <= 0 || v >= dataset->v) {
        int err = dataset_add_allocated_series(dataset, x);
        if (err) {
            free(x);
            return err;
        }
        // The added series is the last one.
        v = dataset->v - 1;
    } else {
        // An existing series keeps its index and has its values replaced; the old array is freed
        // first, or it would leak.
        free(dataset->Z[v]);
        dataset->Z[v] = x;
        // A discrete mark belonged to the old values and need not suit the filtered ones.
        series_set_discrete(dataset, v, 0);
    }
    g_strlcpy(dataset->varname[v], name, VNAMELEN);
    // The label is also left in f, where filter_commands picks it up.
    filter_describe(f, which, descrip);
    series_set_label(dataset, v, descrip);
    *changed = 1;
    return 0;
}

// Joins prefix and name, as "ma_" and "gdp" to "ma_gdp". targ must hold VNAMELEN bytes; a longer
// result loses its end, not the prefix.
void filter_make_savename(char *targ, const char *prefix, const char *vname)
{
    std::string s = std::string(prefix) + vname;
    g_strlcpy(targ, s.c_str(), VNAMELEN);
}

// A logistic score that rises with the order n and falls with the cutoff c. For n = 8 and c = 26,
// z is about 0.14 and the score 0.54, above the threshold, so it warns; at c = 27, z is about
// -0.53 and the score 0.37, so it does not.
int butterworth_may_be_unstable(int n, int c)
{
    double z = -0.66992007228155 * (c - 1) - 8.56644923648263 + 2.82851981714539 * (n + 1);
    return 1.0 / (1.0 + exp(-z)) > 0.47971759156793;
}

// Validates, filters, draws, saves and records, in that order. Names are checked before any work,
// and the graphs come before the saves because saving gives the arrays away. The dialog is not
// closed here, so the user can run again with other settings.
void filter_dialog_ok(GtkWidget *, filter_setup *f)
{
    if (!read_names(f)) return;
    read_untracked(f);
    if (f->graph_flags == 0 && f->save_flags == 0) return;
    int n = dataset->n;
    // Baxter-King has no smoothed series: out stays null and the filter writes straight into
    // cycle.
    array_ptr out(f->kind == FILTER_BK ? nullptr : nan_array(n));
    array_ptr cycle;
    if (f->kind == FILTER_BK || (f->graph_flags & FG_CYCLE) || (f->save_flags & FS_CYCLE)) {
        cycle.reset(nan_array(n));
    }
    if ((f->kind != FILTER_BK && !out) || (f->kind == FILTER_BK && !cycle)) {
        gui_errmsg(ERR_NO_MEMORY);
        return;
    }
    int err = run_filter(f, f->kind == FILTER_BK ? cycle.get() : out.get());
    // Runs for filters that produce out when the cycle is wanted too. A value missing in either
    // series gives a missing cycle, for instance where a moving average has no result.
    if (!err && out && cycle) {
        const double *x = dataset->Z[f->vnum];
        for (int t = 0; t < n; t++) {
            double c = x[t] - out.get()[t];
            cycle.get()[t] = std::isfinite(x[t]) && std::isfinite(out.get()[t]) ? c : NAN;
        }
    }
    if (err) {
        // nothing was filtered: no graph of it either
        gui_errmsg(err);
        return;
    }
    // Without x values for the plot the series graph is skipped, but the saves below still go
    // ahead.
    const double *px = sikvo_plotx(dataset, 0);
    if ((f->graph_flags & (FG_SERIES | FG_CYCLE)) && px != nullptr) {
        filter_series_graph(f, out.get(), cycle.get(), px);
    }
    // The response depends on the settings alone, so neither array is needed. If it fails, the
    // function ends before anything is saved.
    if ((f->graph_flags & FG_GAIN) && (f->kind == FILTER_HP || f->kind == FILTER_BW)) {
        int gerr = filter_gain_graph(f);
        if (gerr) {
            gui_errmsg(gerr);
            return;
        }
    }
    int changed = 0;
    if (f->save_flags & FS_SMOOTHED) {
        // release hands the array over, so the smart pointer will not free what the dataset now
        // holds.
        err = save_filtered_var(f, out.release(), 1, &changed);
    }
    if (!err && (f->save_flags & FS_CYCLE)) {
        err = save_filtered_var(f, cycle.release(), 2, &changed);
    }
    // Tested before the error: if the first save worked and the second failed, the dataset has
    // still changed and the list must show it.
    if (changed) {
        populate_varlist();
        mark_dataset_as_modified();
    }
    if (err) {
        gui_errmsg(err);
        return;
    }
    // Recorded only after all requested saves have succeeded, so the log has no command for a
    // series that was not made.
    if (f->save_flags) add_command_to_stack(filter_commands(f).c_str(), 0);
}

// Picks the filter from the menu action, checks the series, then builds and shows the dialog. The
// setup lives on this function's stack and the handlers hold pointers into it, so it works only
// because the dialog blocks until closed.
void filter_callback(GtkAction *action, gpointer)
{
    const char *s = action != nullptr ? gtk_action_get_name(action) : "";
    filter_setup f;
    // An action name that matches no table row leaves the simple moving average selected.
    f.kind = FILTER_SMA;
    for (int k = FILTER_SMA; k <= FILTER_FD; k++) {
        if (strcmp(s, kinds[k].action) == 0) f.kind = k;
    }
    f.vnum = mdata_active_var();
    // Index 0 is refused along with indices past the end.
    if (dataset == nullptr || f.vnum <= 0 || f.vnum >= dataset->v) return;
    f.vname = dataset->varname[f.vnum];
    f.t1 = dataset->t1;
    f.t2 = dataset->t2;
    // Adjusts copies of the sample limits to this series; the dataset's own limits stay as they
    // are until run_filter swaps them in for a moment.
    int err = series_adjust_sample(dataset->Z[f.vnum], &f.t1, &f.t2);
    // A difference below 3 means fewer than four observations.
    if (!err && f.t2 - f.t1 < 3) err = ERR_TOO_FEW_OBS;
    if (err) {
        gui_errmsg(err);
        return;
    }
    set_defaults(&f);
    f.dlg = sikvo_dialog_new(_("sikvo: time-series filter"), nullptr, DIALOG_BLOCKING);
    // Connected to "destroy" so that the dataset is unlocked however the dialog is closed.
    g_signal_connect(G_OBJECT(f.dlg), "destroy", G_CALLBACK(filter_dialog_quit), nullptr);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(f.dlg));
    GtkWidget *head = gtk_label_new(_(kinds[f.kind].heading));
    gtk_box_pack_start(GTK_BOX(vbox), head, FALSE, FALSE, 5);
    switch (f.kind) {
    case FILTER_SMA: sma_rows(vbox, &f); break;
    case FILTER_EMA: ema_rows(vbox, &f); break;
    case FILTER_HP: hp_rows(vbox, &f); break;
    case FILTER_BK: bk_rows(vbox, &f); break;
    case FILTER_BW: bw_rows(vbox, &f); break;
    case FILTER_POLY: poly_rows(vbox, &f); break;
    default: double_spin_row(vbox, _("differencing parameter:"), -10, 10, 0.001, &f.param); break;
    }
    graph_and_save_rows(vbox, &f);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(f.dlg));
    GtkWidget *close = close_button(bbox);
    // Swapped, so that the dialog and not the button is passed to gtk_widget_destroy.
    g_signal_connect_swapped(G_OBJECT(close), "clicked", G_CALLBACK(gtk_widget_destroy), f.dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(filter_dialog_ok), &f);
    // Makes Enter in the name entries act as OK.
    gtk_widget_grab_default(ok);
    if (f.kind == FILTER_BW) context_help_button(bbox, BWFILTER);
    if (f.kind == FILTER_POLY) context_help_button(bbox, POLYWEIGHTS);
    if (f.kind == FILTER_EMA) context_help_button(bbox, EMA_FILTER);
    // Guards the dataset while f holds an index and sample limits taken from it;
    // filter_dialog_quit undoes this.
    set_dataset_locked(1);
    // blocks until the dialog is closed
    gtk_widget_show_all(f.dlg);
}

// The counterpart of the lock in filter_callback, run when the dialog is destroyed.
void filter_dialog_quit(GtkWidget *, gpointer) { set_dataset_locked(0); }
