// Option dialogs of the periodogram, the kernel density estimate and the
// frequency distribution.
#include <algorithm>
#include <cmath>
#include <glib/gi18n.h>

#include "dialogs_analysis.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "helpfiles.h"

namespace {

// Builds three blocking option dialogs and passes the choices back through the caller's pointers.
// The widgets' handlers write to those pointers while the user works, so after a cancel they may
// already hold changed values; the return value tells whether to use them, and it stays -1 unless
// OK is clicked. OK's handlers run in the order they are connected, with the destroy last, so the
// widgets still exist when they are read. In the frequency dialog a bin count and a left edge with
// a width drive each other, and the spinners' sensitivity records which side is in charge.
GtkWidget *content(GtkWidget *dlg) { return gtk_dialog_get_content_area(GTK_DIALOG(dlg)); }
GtkWidget *action_area(GtkWidget *dlg) { return gtk_dialog_get_action_area(GTK_DIALOG(dlg)); }

// Cancel and an OK that copies *val (0 when NULL) into *ret, then closes.
void ok_cancel(GtkWidget *dlg, int *ret, int *val)
{
    cancel_delete_button(action_area(dlg), dlg);
    GtkWidget *ok = ok_validate_button(action_area(dlg), ret, val);
    // Connected after ok_validate_button, so *ret is written before the dialog goes. val is
    // followed at the click, not now, so it must stay valid until then.
    g_signal_connect_swapped(G_OBJECT(ok), "clicked", G_CALLBACK(gtk_widget_destroy), dlg);
    gtk_widget_grab_default(ok);
}

GtkWidget *hbox_in(GtkWidget *vbox)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    return hbox;
}

// ---- periodogram ----

void set_opt_bit(sikvo_opt *opt, sikvo_opt bit, bool on)
{
    // Clears as well as sets, so switching a control off again removes its bit and leaves the rest
    // of *opt alone.
    if (on) {
        *opt |= bit;
    } else {
        *opt &= ~bit;
    }
}

void pergm_bartlett(GtkToggleButton *b, sikvo_opt *opt)
{
    set_opt_bit(opt, OPT_O, gtk_toggle_button_get_active(b));
}

void pergm_log(GtkToggleButton *b, sikvo_opt *opt)
{
    set_opt_bit(opt, OPT_L, gtk_toggle_button_get_active(b));
}

void pergm_axis(GtkComboBox *c, sikvo_opt *opt)
{
    // Both scale bits go before one is set, so they can't be on together: moving from radians to
    // degrees drops OPT_R and adds OPT_D. Row 0, or no row at all, leaves neither.
    int i = gtk_combo_box_get_active(c);
    *opt &= ~(OPT_R | OPT_D);
    *opt |= i == 1 ? OPT_R : i == 2 ? OPT_D : OPT_NONE;
}

// ---- frequency distribution ----

struct freq_info {
    // Stay NULL when there are no binning rows; the handlers that read them are connected only
    // when the rows exist.
    GtkWidget *spins[3];   // bins, minimum, width
    // The three pointers are the caller's, written during editing and settled by
    // freq_revise_binning on OK.
    int *bins;
    double *fmin;
    double *fwid;
    double xmin, xmax;
};

// Half a bin below the minimum, which centres the first bin on it, but not below 0 for data
// without negative values. With width 4, xmin 10 gives 8, while xmin 1 gives -1 and so 0.
double left_edge(double xmin, double width)
{
    double m = xmin - 0.5 * width;
    return xmin >= 0 && m < 0 ? 0 : m;
}

void freq_bins_changed(GtkSpinButton *s, freq_info *fi)
{
    *fi->bins = gtk_spin_button_get_value_as_int(s);
    // Acts only when the user is choosing by count; otherwise the change came from
    // freq_width_changed and writing back would loop. One width fewer than the bins spans the
    // data, since the end bins are centred on the extremes: 10 to 50 in 5 bins gives width 10 and
    // left edge 5. The spinner's lower limit of 3 keeps the divisor above 0.
    if (gtk_widget_get_sensitive(GTK_WIDGET(s))) {
        *fi->fwid = (fi->xmax - fi->xmin) / (*fi->bins - 1);
        *fi->fmin = left_edge(fi->xmin, *fi->fwid);
        // These two calls run the handlers of the insensitive spinners, which store the values as
        // their ranges allow them.
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(fi->spins[1]), *fi->fmin);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(fi->spins[2]), *fi->fwid);
    }
}

// Leaves the bin count as it is; the next change of width works it out from the new edge.
void freq_min_changed(GtkSpinButton *s, freq_info *fi)
{
    *fi->fmin = gtk_spin_button_get_value(s);
}

void freq_width_changed(GtkSpinButton *s, freq_info *fi)
{
    // the left edge as its spinner shows it (its range may have moved it)
    *fi->fmin = gtk_spin_button_get_value(GTK_SPIN_BUTTON(fi->spins[1]));
    *fi->fwid = gtk_spin_button_get_value(s);
    // Rounds up so that the last bin reaches xmax: from edge 5 to 50 with width 10 is 4.5, so 5
    // bins. The test for a positive width guards the division.
    if (gtk_widget_get_sensitive(GTK_WIDGET(s)) && *fi->fwid > 0) {
        *fi->bins = (int) ceil((fi->xmax - *fi->fmin) / *fi->fwid);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(fi->spins[0]), *fi->bins);
    }
}

// Connected to the first radio button alone, which is enough because it toggles both when chosen
// and when left. The sensitivity set here is also the mode flag that the other freq handlers read.
void freq_mode_changed(GtkToggleButton *b, freq_info *fi)
{
    bool by_count = gtk_toggle_button_get_active(b);
    gtk_widget_set_sensitive(fi->spins[0], by_count);
    gtk_widget_set_sensitive(fi->spins[1], !by_count);
    gtk_widget_set_sensitive(fi->spins[2], !by_count);
}

// On OK the mode not chosen is cleared, so the caller knows which to use.
void freq_revise_binning(GtkWidget *, freq_info *fi)
{
    // The spinners are read again because *fmin may still hold the computed edge, while the
    // spinner shows it moved into range.
    if (gtk_widget_get_sensitive(fi->spins[0])) {
        *fi->fmin = NAN;
        *fi->fwid = NAN;
    } else {
        *fi->bins = 0;
        *fi->fmin = gtk_spin_button_get_value(GTK_SPIN_BUTTON(fi->spins[1]));
        *fi->fwid = gtk_spin_button_get_value(GTK_SPIN_BUTTON(fi->spins[2]));
    }
}

GtkWidget *freq_spin(double val, double lo, double hi, double step, double page, int digits)
{
    // The page size is 0 because GTK would otherwise take it off the highest value that can be
    // reached.
    GtkAdjustment *adj = gtk_adjustment_new(val, lo, hi, step, page, 0);
    GtkWidget *s = gtk_spin_button_new(adj, 1, digits);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), val);
    return s;
}

void attach_row(GtkWidget *tbl, int row, GtkWidget *left, GtkWidget *right)
{
    gtk_grid_attach(GTK_GRID(tbl), left, 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(tbl), right, 1, row, 1, 1);
}

// Needs *bins and *fwid filled in by the caller as start values; *fmin is worked out here. The
// spinner ranges are in order only if n is at least 3 and xmax is above xmin.
void freq_binning_rows(GtkWidget *vbox, freq_info *fi, int n)
{
    double range = fi->xmax - fi->xmin;
    double w0 = *fi->fwid;
    *fi->fmin = left_edge(fi->xmin, w0);
    GtkWidget *tbl = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(tbl), 5);
    gtk_grid_set_column_spacing(GTK_GRID(tbl), 5);
    GtkWidget *r1 = gtk_radio_button_new_with_label(nullptr, _("Number of bins:"));
    GtkWidget *r2 = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(r1),
                                                                _("Minimum value, left bin:"));
    fi->spins[0] = freq_spin(*fi->bins, 3, n, 2, 2, 0);
    // The top of the range lies below xmin, so the lowest value falls inside the first bin. For
    // data from 0 to 100 and width 10 the range is -20 to -0.1, and a computed edge of 0 shows as
    // -0.1.
    fi->spins[1] = freq_spin(*fi->fmin, fi->xmin - 0.2 * range, fi->xmin - 0.01 * w0, 0.001,
                             0.01, 3);
    fi->spins[2] = freq_spin(w0, range / n, range / 3, 0.001, 0.01, 3);
    attach_row(tbl, 0, r1, fi->spins[0]);
    attach_row(tbl, 1, r2, fi->spins[1]);
    attach_row(tbl, 2, gtk_label_new(_("Bin width:")), fi->spins[2]);
    // Matches the first radio button, which is active from the start without a toggle to call
    // freq_mode_changed.
    gtk_widget_set_sensitive(fi->spins[1], FALSE);
    gtk_widget_set_sensitive(fi->spins[2], FALSE);
    // Connected once all the spinners exist and hold their start values, as the handlers reach
    // across to each other's spinners.
    g_signal_connect(G_OBJECT(r1), "toggled", G_CALLBACK(freq_mode_changed), fi);
    g_signal_connect(G_OBJECT(fi->spins[0]), "value-changed", G_CALLBACK(freq_bins_changed), fi);
    g_signal_connect(G_OBJECT(fi->spins[1]), "value-changed", G_CALLBACK(freq_min_changed), fi);
    g_signal_connect(G_OBJECT(fi->spins[2]), "value-changed", G_CALLBACK(freq_width_changed),
                     fi);
    gtk_box_pack_start(GTK_BOX(vbox), tbl, FALSE, FALSE, 5);
}

void freq_dist_radios(GtkWidget *vbox, int *dist, double xmin)
{
    const char *labels[] = {N_("Show data only"), N_("Test against normal distribution"),
                            N_("Test against gamma distribution")};
    // In the order of the labels; these are the values that *dist reports.
    const int codes[] = {0, 3, 11};
    GtkWidget *first = nullptr;
    // The gamma distribution has no mass below 0, so its test is offered only when xmin is not
    // negative.
    for (int i = 0; i < (xmin >= 0 ? 3 : 2); i++) {
        GtkWidget *r = first == nullptr ? gtk_radio_button_new_with_label(nullptr, _(labels[i]))
                                        : gtk_radio_button_new_with_label_from_widget(
                                              GTK_RADIO_BUTTON(first), _(labels[i]));
        first = first != nullptr ? first : r;
        g_object_set_data(G_OBJECT(r), "action", GINT_TO_POINTER(codes[i]));
        // The default button is already active and sends no signal, so *dist keeps the caller's
        // value until the choice changes.
        g_signal_connect(G_OBJECT(r), "toggled", G_CALLBACK(set_radio_opt), dist);
        gtk_box_pack_start(GTK_BOX(hbox_in(vbox)), r, FALSE, FALSE, 5);
    }
}

void plot_toggled(GtkToggleButton *b, int *plot) { *plot = gtk_toggle_button_get_active(b); }

} // namespace

int pergm_dialog(sikvo_opt *opt, int *bw, int bwmin, int bwmax, GtkWidget *parent)
{
    // Ends like a cancel, before any argument is touched.
    if (maybe_raise_dialog()) {
        return -1;
    }
    int ret = -1;
    GtkWidget *dlg = sikvo_dialog_new(_("sikvo: periodogram"), parent, DIALOG_BLOCKING);
    GtkWidget *vbox = content(dlg);
    GtkWidget *r1 = gtk_radio_button_new_with_label(nullptr, _("Sample periodogram"));
    gtk_box_pack_start(GTK_BOX(hbox_in(vbox)), r1, FALSE, FALSE, 5);
    GtkWidget *hbox = hbox_in(vbox);
    GtkWidget *r2 = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(r1),
                                                                _("Bartlett window, bandwidth:"));
    gtk_box_pack_start(GTK_BOX(hbox), r2, FALSE, FALSE, 5);
    // GTK wants a range in order, so a bwmax below bwmin shrinks it to one value: 5 and 3 give 5
    // to 5.
    GtkWidget *spin = gtk_spin_button_new_with_range(bwmin, std::max(bwmin, bwmax), 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), *bw);
    gtk_widget_set_sensitive(spin, FALSE);
    g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(set_int_from_spin), bw);
    sensitize_conditional_on(spin, r2);
    g_signal_connect(G_OBJECT(r2), "toggled", G_CALLBACK(pergm_bartlett), opt);
    gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 5);
    vbox_add_hsep(vbox);
    GtkWidget *check = gtk_check_button_new_with_label(_("log scale"));
    g_signal_connect(G_OBJECT(check), "toggled", G_CALLBACK(pergm_log), opt);
    gtk_box_pack_start(GTK_BOX(hbox_in(vbox)), check, FALSE, FALSE, 5);
    hbox = hbox_in(vbox);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("frequency axis scale:")), FALSE, FALSE, 5);
    GtkWidget *combo = gtk_combo_box_text_new();
    // The order is fixed by pergm_axis, which reads row 1 as radians and row 2 as degrees.
    for (const char *s : {N_("data-based"), N_("radians"), N_("degrees")}) {
        combo_box_append_text(combo, _(s));
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(pergm_axis), opt);
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
    ok_cancel(dlg, &ret, nullptr);
    context_help_button(action_area(dlg), PERGM);
    // Returns once the dialog is closed, which is why handlers may hold the address of the local
    // ret.
    gtk_widget_show_all(dlg);
    return ret;
}

int density_dialog(int, double *bw)
{
    // kernel starts at 0 to match the first radio button, and ok_cancel copies it to ret on OK.
    int ret = -1, kernel = 0;
    GtkWidget *dlg = sikvo_dialog_new(_("density estimation options"), nullptr, DIALOG_BLOCKING);
    GtkWidget *vbox = content(dlg);
    GtkWidget *first = nullptr;
    const char *labels[] = {N_("Gaussian kernel"), N_("Epanechnikov kernel")};
    for (int i = 0; i < 2; i++) {
        GtkWidget *r = i == 0 ? gtk_radio_button_new_with_label(nullptr, _(labels[i]))
                              : gtk_radio_button_new_with_label_from_widget(
                                    GTK_RADIO_BUTTON(first), _(labels[i]));
        first = i == 0 ? r : first;
        g_object_set_data(G_OBJECT(r), "action", GINT_TO_POINTER(i));
        g_signal_connect(G_OBJECT(r), "toggled", G_CALLBACK(set_radio_opt), &kernel);
        gtk_box_pack_start(GTK_BOX(hbox_in(vbox)), r, FALSE, FALSE, 5);
    }
    vbox_add_hsep(vbox);
    GtkWidget *hbox = hbox_in(vbox);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("bandwidth adjustment factor:")), FALSE,
                       FALSE, 5);
    GtkWidget *spin = gtk_spin_button_new_with_range(0.25, 4.0, 0.05);
    // The factor starts at 1 whatever the caller had in *bw; both are set here because the handler
    // isn't connected yet.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 1.0);
    *bw = 1.0;
    gtk_entry_set_activates_default(GTK_ENTRY(spin), TRUE);
    g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(set_double_from_spin), bw);
    gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 5);
    ok_cancel(dlg, &ret, &kernel);
    context_help_button(action_area(dlg), DENSITY);
    gtk_widget_show_all(dlg);
    return ret;
}

int freq_dialog(const char *title, const char *blurb, int *bins, int n, double *fmin,
                double *fwid, double xmin, double xmax, int *dist, int *plot)
{
    if (maybe_raise_dialog()) {
        return -1;
    }
    int ret = -1;
    freq_info fi = {{nullptr, nullptr, nullptr}, bins, fmin, fwid, xmin, xmax};
    GtkWidget *dlg = sikvo_dialog_new(title, nullptr, DIALOG_BLOCKING);
    GtkWidget *vbox = content(dlg);
    gtk_box_pack_start(GTK_BOX(hbox_in(vbox)), gtk_label_new(blurb), FALSE, FALSE, 5);
    if (bins != nullptr) {
        freq_binning_rows(vbox, &fi, n);
    }
    // With 15 observations or fewer no test is offered and *dist is left alone.
    if (n > 15) {
        if (bins != nullptr) {
            vbox_add_hsep(vbox);
        }
        freq_dist_radios(vbox, dist, xmin);
    }
    vbox_add_hsep(vbox);
    GtkWidget *check = gtk_check_button_new_with_label(_("show plot"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), *plot == 1);
    g_signal_connect(G_OBJECT(check), "toggled", G_CALLBACK(plot_toggled), plot);
    gtk_box_pack_start(GTK_BOX(hbox_in(vbox)), check, FALSE, FALSE, 5);
    cancel_delete_button(action_area(dlg), dlg);
    GtkWidget *ok = ok_validate_button(action_area(dlg), &ret, nullptr);
    if (bins != nullptr) {
        // Must come before the destroy below, since it reads the spinners.
        g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(freq_revise_binning), &fi);
    }
    g_signal_connect_swapped(G_OBJECT(ok), "clicked", G_CALLBACK(gtk_widget_destroy), dlg);
    gtk_widget_grab_default(ok);
    if (bins != nullptr) {
        context_help_button(action_area(dlg), FREQ);
    } else {
        gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
    }
    gtk_widget_show_all(dlg);
    return ret;
}
