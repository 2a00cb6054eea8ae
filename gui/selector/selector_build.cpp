// Building the selection dialog: the left list of series, the slots and
// lists of the right-hand side per command, the order blocks and buttons.
#include <cmath>
#include <cstring>
#include <glib/gi18n.h>

#include "selector_priv.h"
#include "base_utils.h"
#include "dlgutils.h"
#include "winstack.h"
#include "selector.h"
#include "helpfiles.h"
#include "lagpref.h"
#include "library.h"
#include "sikvo.h"

namespace {

// Builds the series-selection window from top to bottom and hands back its record.
// selection_dialog sets up the record, then adds a header, a three-column table, order blocks,
// options and buttons. In the table, build_rhs fills the right-hand column row by row, with
// sr->row as the next free row, and attach_left_list afterwards spans the list of series over the
// rows that resulted. Widgets read later are kept in the record, where the slots of sr->extra mean
// different things per command. Starting values come from sel_mem, the remembered choices, and are
// checked against the current dataset where they are series numbers.
struct code_label {
    int ci;
    const char *label;
};

// Names shown in the header row of the model and vector dialogs.
const code_label command_names[] = {
    {AR, N_("Autoregressive errors")}, {AR1, N_("AR(1) errors")}, {ARCH, N_("ARCH")},
    {ARIMA, N_("ARIMA")}, {BIPROBIT, N_("Bivariate probit")},
    {COINT, N_("Cointegration (Engle-Granger)")}, {COINT2, N_("Cointegration (Johansen)")},
    {DPANEL, N_("Dynamic panel model")}, {DURATION, N_("Duration model")},
    {GARCH, N_("GARCH")}, {HECKIT, N_("Heckit")}, {HSK, N_("Heteroskedasticity corrected")},
    {INTREG, N_("Interval regression")}, {LAD, N_("LAD")}, {LOGISTIC, N_("Logistic")},
    {LOGIT, N_("Logit")}, {MIDASREG, N_("MIDAS regression")},
    {MPOLS, N_("Multiple precision OLS")}, {OLS, N_("OLS")}, {PANEL, N_("Panel model")},
    {PROBIT, N_("Probit")}, {QUANTREG, N_("Quantile regression")}, {TOBIT, N_("Tobit")},
    {TSLS, N_("Two-stage least squares")}, {VAR, N_("VAR")}, {VECM, N_("VECM")},
    {WLS, N_("Weighted least squares")}, {ALAGSEL, N_("ARIMA lag selection")},
    {VLAGSEL, N_("VAR lag selection")}, {PANEL_WLS, N_("Groupwise WLS")},
    {PANEL_B, N_("Between-groups model")}, {OLOGIT, N_("Ordered Logit")},
    {MLOGIT, N_("Multinomial Logit")}, {OPROBIT, N_("Ordered Probit")},
    {REPROBIT, N_("Random effects (binary) probit")},
    {FE_LOGISTIC, N_("Fixed effects logistic model")},
    {IV_LIML, N_("Limited information maximum likelihood")},
    {IV_GMM, N_("Generalized method of moments")}, {COUNTMOD, N_("Count data model")},
    {KUPOD, N_("Regularized least squares")}, {LOESS, N_("Loess")},
    {NADARWAT, N_("Nadaraya-Watson")},
    // Plain header labels of the graph and ANOVA dialogs.
    {ANOVA, N_("ANOVA")}, {ScatterPlot, N_("XY scatterplot")},
    {SCATTERS, N_("multiple scatterplots")}, {ImpulsePlot, N_("plot with impulses")},
    {FactorPlot, N_("factorized plot")}, {FrischPlot, N_("scatterplot with control")},
    {GR_FBOX, N_("factorized boxplot")}, {ThreeDPlot, N_("3D plot")},
    {Fsummary, N_("factorized statistics")},
};

// Labels are stored untranslated and pass through _() at each lookup, so the table itself holds no
// text tied to one language. A code without an entry gives nullptr, which the caller has to
// handle.
const char *command_name(int ci)
{
    for (const code_label &c : command_names) {
        if (c.ci == ci) {
            return _(c.label);
        }
    }
    return nullptr;
}

// Each code named here needs an entry in command_names, because header_row passes the label on for
// these without a fallback for nullptr.
bool plain_header_code(int ci)
{
    return ci == ANOVA || ci == ScatterPlot || ci == SCATTERS || ci == ImpulsePlot ||
           ci == FactorPlot || ci == FrischPlot || ci == GR_FBOX || ci == ThreeDPlot ||
           ci == Fsummary;
}

// The arrows of the choose, add and remove buttons.
GdkPixbuf *arrow_pixbuf(int which)
{
    // Draws a shaft from the tail to the middle and a triangular head from the middle to the tip.
    // For an arrow to the right, tail is 2, mid 11 and tip 20, so the shaft starts at x = 2 and is
    // 9 wide. For PIX_REMOVE tip and tail swap, and the shaft starts at x = 11.
    const int w = 22, h = 16;
    cairo_surface_t *cs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t *cr = cairo_create(cs);
    cairo_set_source_rgb(cr, 0.2, 0.35, 0.6);
    bool left = which == PIX_REMOVE;
    double tip = left ? 2 : w - 2, tail = left ? w - 2 : 2, mid = w / 2.0;
    // The choose arrow has a shaft 6 pixels thick instead of 4, which tells it apart from the add
    // arrow pointing the same way.
    double shaft = which == PIX_CHOOSE ? 6 : 4;
    cairo_rectangle(cr, MIN(tail, mid), h / 2.0 - shaft / 2, fabs(mid - tail), shaft);
    cairo_fill(cr);
    cairo_move_to(cr, tip, h / 2.0);
    cairo_line_to(cr, mid, 1);
    cairo_line_to(cr, mid, h - 1);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The pixels are copied into the pixbuf, so the surface can be destroyed right after. The
    // caller owns the returned reference and must release it.
    GdkPixbuf *pb = gdk_pixbuf_get_from_surface(cs, 0, 0, w, h);
    cairo_surface_destroy(cs);
    return pb;
}

// Call this before attaching anything at sr->row. One extra row is enough because the row counter
// moves on by one at a time. It also keeps sr->n_rows true, which attach_left_list uses as the
// bottom edge of the left list.
void grow_table(selector *sr)
{
    if (sr->row >= sr->n_rows) {
        sr->n_rows += 1;
        gtk_table_resize(GTK_TABLE(sr->table), sr->n_rows, 3);
    }
}

void add_label_row(selector *sr, const char *text)
{
    GtkWidget *w = gtk_label_new(text);
    table_add_right(sr, w, 1);
}

void header_row(selector *sr)
{
    int ci = sr->ci;
    const char *name = command_name(ci);
    // Models and vector commands get a button for defining a new series beside the name. Other
    // codes get a plain label, the package name entry, or no header at all.
    if (estimator_code(ci) || vector_code(ci) || ci == LOESS || ci == NADARWAT) {
        GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        GtkWidget *b = gtk_button_new();
        gtk_container_add(GTK_CONTAINER(b),
                          gtk_image_new_from_stock("gtk-add", GTK_ICON_SIZE_MENU));
        gtk_widget_set_tooltip_text(b, _("New variable"));
        g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(new_var_callback), sr);
        gtk_box_pack_start(GTK_BOX(hbox), b, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(name != nullptr ? name : ""), TRUE,
                           TRUE, 0);
        // The empty label with 16 pixels of padding on each side offsets the button on the left,
        // so that the name stays roughly centred.
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(""), FALSE, FALSE, 16);
        gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 0);
    } else if (plain_header_code(ci)) {
        gtk_box_pack_start(GTK_BOX(sr->vbox), gtk_label_new(name), FALSE, FALSE, 5);
    } else if (ci == PKG_NEW_FUNCS) {
        GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Name for package:")), FALSE,
                           FALSE, 0);
        GtkWidget *e = gtk_entry_new();
        gtk_entry_set_max_length(GTK_ENTRY(e), 31);
        gtk_entry_set_width_chars(GTK_ENTRY(e), 24);
        gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
        gtk_box_pack_start(GTK_BOX(hbox), e, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 0);
        // For a new package the name entry takes extra[0], a slot that other commands use for a
        // bound, a quantile or a list of lags. Code reading it must look at the command first.
        sr->extra[0] = e;
    }
}

const char *depvar_label(int ci)
{
    switch (ci) {
    case INTREG: return _("Lower bound variable");
    case ANOVA: return _("Response variable");
    case BIPROBIT: return _("Dependent variable 1");
    default: return _("Dependent variable");
    }
}

// The series the dependent-variable slot starts with, or -1.
int initial_depvar(int ci, int preselected)
{
    // Interval regression starts from its own remembered lower bound and disregards both the
    // preselected series and the default dependent variable. A number that is no longer in the
    // dataset counts as none.
    if (ci == INTREG) {
        return (sel_mem.lovar > 0 && sel_mem.lovar < dataset->v) ? sel_mem.lovar : -1;
    }
    // A series preselected for this dialog wins over the remembered default. The result may still
    // be -1 or out of range, so the caller checks it before using it as an index.
    if (preselected > 0) {
        return preselected;
    }
    return sel_mem.default_y;
}

void dependent_var_block(selector *sr, int preselected)
{
    int ci = sr->ci;
    // Series may have gone since the default was stored: a default of 7 in a dataset with v = 5
    // becomes -1. This has to come before the check button below, which shows whether a default is
    // set.
    if (sel_mem.default_y >= dataset->v) {
        sel_mem.default_y = -1;
    }
    add_label_row(sr, depvar_label(ci));
    GtkWidget *b = pix_button(PIX_CHOOSE, _("Choose.  You can also choose the\n"
                                            "dependent variable by double-clicking\n"
                                            "on a series."));
    // The middle column does not advance the row, so the entry added next to the right-hand column
    // lands beside this button.
    table_add_mid(sr, b);
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(set_dependent_var_callback), sr);
    GtkWidget *hbox = name_entry_in_hbox(&sr->depvar_entry);
    // The handler is connected before the starting name is entered at the end of the block, so
    // that first text fires it too. At that point lags_row has not run yet, and dated_data_rows
    // therefore calls the handler again later.
    g_signal_connect(G_OBJECT(sr->depvar_entry), "changed",
                     G_CALLBACK(maybe_activate_depvar_lags), sr);
    table_add_right(sr, hbox, 1);
    // Without this check button default_check is not set here for INTREG and BIPROBIT, so its
    // users must allow for its absence.
    if (ci != INTREG && ci != BIPROBIT) {
        sr->default_check = gtk_check_button_new_with_label(_("Set as default"));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(sr->default_check),
                                     sel_mem.default_y >= 0);
        table_add_right(sr, sr->default_check, 1);
    }
    if (ci != TOBIT && ci != DPANEL && ci != BIPROBIT) {
        table_add_vwedge(sr);
    }
    int v = initial_depvar(ci, preselected);
    // The upper limit also covers a preselected number beyond the dataset. With no usable series
    // the entry stays empty.
    if (v >= 0 && v < dataset->v) {
        gtk_entry_set_text(GTK_ENTRY(sr->depvar_entry), dataset->varname[v]);
    }
}

// The X-axis or plotted variable is kept in depvar_entry, so the chooser callback of the dependent
// variable serves here as well. Unlike dependent_var_block, this takes a preselected series but
// does not fall back on the remembered default.
void axis_slot(selector *sr, int preselected)
{
    int ci = sr->ci;
    const char *label = ci == GR_FBOX ? _("Variable to plot")
                        : ci == Fsummary ? _("Primary variable")
                        : ci == SCATTERS ? nullptr : _("X-axis variable");
    sr->depvar_entry = entry_with_label_and_chooser(sr, label, ci == SCATTERS,
                                                    G_CALLBACK(set_dependent_var_callback));
    if (preselected > 0 && preselected < dataset->v) {
        gtk_entry_set_text(GTK_ENTRY(sr->depvar_entry), dataset->varname[preselected]);
    }
}

void labelled_extra_slot(selector *sr, const char *label)
{
    add_label_row(sr, label);
    extra_var_box(sr, nullptr);
}

// The slot's widget goes into right_list1, and it is an entry rather than a list view. The
// commands that use it leave build_rhs before primary_rhs_varlist is called. Code that treats
// right_list1 as a tree view must rule these commands out first.
void third_var_slot(selector *sr, const char *label)
{
    sr->right_list1 = entry_with_label_and_chooser(sr, label, 0,
                                                   G_CALLBACK(set_third_var_callback));
}

// These commands share one remembered list, instlist, although their second list has different
// roles: instruments, selection regressors or the regressors of equation 2. What was stored for
// one can therefore appear as the starting list of another.
bool instrument_code(int ci)
{
    return ci == HECKIT || ci == TSLS || ci == BIPROBIT || ci == IV_LIML || ci == IV_GMM;
}

void fill_second_list(selector *sr)
{
    int ci = sr->ci;
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(sr->right_list2));
    GtkTreeIter iter;
    if (instrument_code(ci)) {
        // With nothing remembered, the second list starts with just the constant.
        if (sel_mem.instlist == nullptr) {
            varlist_insert_const(sr->right_list2);
            return;
        }
        // Element 0 holds the count and the series numbers follow. Numbers beyond the dataset are
        // skipped: {3, 0, 4, 9} with v = 6 adds series 0 and 4 and drops 9.
        for (int i = 1; i <= sel_mem.instlist[0]; i++) {
            if (sel_mem.instlist[i] < dataset->v) {
                list_append_var(model, &iter, sel_mem.instlist[i], sr, SR_RIGHT2);
            }
        }
    } else if (vector_code(ci) && sel_mem.vecxlist != nullptr) {
        // Here the list can contain a separator, which counts as an element. From {4, 3, LISTSEP,
        // 5, 6}, series 3 is appended with varflag as it stands, and 5 and 6 are appended after it
        // has been switched to "R".
        for (int i = 1; i <= sel_mem.vecxlist[0]; i++) {
            int v = sel_mem.vecxlist[i];
            if (v == LISTSEP) {
                varflag = "R";
            } else if (v > 0 && v < dataset->v) {
                list_append_var(model, &iter, v, sr, SR_RIGHT2);
                // second_list asks for a lags button only for VAR, VECM and VLAGSEL, so the
                // pointer must be tested. The button becomes usable once at least one real series
                // has been restored.
                if (sr->lags_button != nullptr) {
                    gtk_widget_set_sensitive(sr->lags_button, TRUE);
                }
            }
        }
        // varflag is shared state and not an argument, so it is put back here. Otherwise series
        // added later would still meet the "R" left over from the separator.
        varflag = "U";
    }
}

void second_list(selector *sr, const char *label)
{
    add_label_row(sr, label);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    sr->right_list2 = var_list_box_new(GTK_BOX(hbox), sr, SR_RIGHT2);
    int ci = sr->ci;
    bool lags = ci == VAR || ci == VECM || ci == VLAGSEL;
    // The buttons are made while sr->row still stands at the list's row, since table_add_right
    // below moves it on. This call also sets lags_button, which fill_second_list then reads.
    push_pull_buttons(sr, G_CALLBACK(add_to_rvars2_callback),
                      G_CALLBACK(remove_from_rvars2_callback),
                      lags ? &sr->lags_button : nullptr, 0);
    table_add_right(sr, hbox, 0);
    // Function packages and MIDAS regressions do not start from a remembered list, so their second
    // list is left unfilled here.
    if (ci != PKG_NEW_FUNCS && ci != PKG_EDIT_FUNCS && ci != MIDASREG) {
        fill_second_list(sr);
    }
}

// Pressing Enter in this entry activates the dialog's default button, which build_selector_buttons
// makes the OK button.
GtkWidget *labelled_entry_row(selector *sr, const char *label, int width)
{
    GtkWidget *e = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(e), width);
    gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
    return labelled_row(sr, label, e, 0);
}

void tobit_bounds(selector *sr)
{
    sr->extra[0] = labelled_entry_row(sr, _("left bound"), 5);
    sr->extra[1] = labelled_entry_row(sr, _("right bound"), 5);
    const double b[2] = {sel_mem.tobit_lo, sel_mem.tobit_hi};
    for (int i = 0; i < 2; i++) {
        // A bound stored as NaN is displayed as "NA", and other values in short form. Remembered
        // bounds of 0 and NaN thus show as "0" and "NA".
        gchar *s = std::isnan(b[i]) ? g_strdup("NA") : g_strdup_printf("%g", b[i]);
        gtk_entry_set_text(GTK_ENTRY(sr->extra[i]), s);
        g_free(s);
    }
}

void quantile_combo(selector *sr)
{
    add_label_row(sr, _("Desired quantile(s)"));
    GtkWidget *combo = combo_box_text_new_with_entry();
    // The presets separate values by spaces, by commas or by both, so whatever parses this entry
    // has to accept each form.
    const char *presets[] = {"0.25 0.50 0.75", ".05, .25 .50 .75, .95",
                             ".1 .2 .3 .4 .5 .6 .7 .8 .9"};
    for (const char *p : presets) {
        combo_box_append_text(combo, p);
    }
    GtkWidget *entry = gtk_bin_get_child(GTK_BIN(combo));
    gtk_entry_set_text(GTK_ENTRY(entry), "0.5");
    // The record keeps the entry inside the combo box and not the combo itself, so a typed
    // quantile and a chosen preset are read in the same way.
    sr->extra[0] = entry;
    table_add_right(sr, combo, 1);
    table_add_vwedge(sr);
}

void ar_lags_entry(selector *sr)
{
    add_label_row(sr, _("List of AR lags"));
    GtkWidget *e = gtk_entry_new();
    if (sel_mem.arlags != nullptr) {
        const char *t = sel_mem.arlags;
        // The comparison yields 0 or 1 and so skips at most one leading space: " 1 3" is shown as
        // "1 3", and "1 3" is unchanged.
        gtk_entry_set_text(GTK_ENTRY(e), t + (*t == ' '));
    }
    sr->extra[0] = e;
    table_add_right(sr, e, 1);
    table_add_vwedge(sr);
}

// Mind the argument order: val comes before step here, while the GTK constructor takes the step
// straight after the limits. Both are doubles, so the compiler will not notice a swap.
GtkWidget *spin_row(selector *sr, const char *label, double lo, double hi, double val,
                    double step, int digits)
{
    GtkWidget *spin = gtk_spin_button_new_with_range(lo, hi, step);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), digits);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), val);
    return labelled_row(sr, label, spin, 5);
}

void nonparam_rows(selector *sr)
{
    // The slots from extra[1] on depend on the command. Loess stores polynomial order, bandwidth
    // and the robust check button in 1 to 3; the other command stores its bandwidth in 1 and the
    // "leave one out" button in 2.
    if (sr->ci == LOESS) {
        sr->extra[1] = spin_row(sr, _("Polynomial order"), 0, 2, 1, 1, 0);
        sr->extra[2] = spin_row(sr, _("Bandwidth"), 0.01, 1, 0.5, 0.01, 2);
        sr->extra[3] = gtk_check_button_new_with_label(_("Use robust weights"));
        table_add_right(sr, sr->extra[3], 1);
    } else {
        GtkWidget *r1 = gtk_radio_button_new_with_label(nullptr, _("Automatic bandwidth"));
        table_add_right(sr, r1, 1);
        GtkWidget *r2 = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(r1),
                                                                    _("User-specified"));
        // Both ends of the sample belong to it, hence the + 1: t1 = 0 and t2 = 31 give n = 32.
        double n = dataset->t2 - dataset->t1 + 1;
        GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        GtkWidget *spin = gtk_spin_button_new_with_range(0.01, 1, 0.01);
        gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 2);
        // The suggested bandwidth is n to the power -1/5, which shrinks slowly as the sample
        // grows: 32 observations give 0.5 and 100 give about 0.40. For n of 1 or more it does not
        // exceed the upper limit of 1.
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), pow(n, -0.2));
        gtk_box_pack_start(GTK_BOX(hbox), r2, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 5);
        table_add_right(sr, hbox, 1);
        // The first radio button of a group starts active, so automatic bandwidth is the initial
        // choice and the spin button has to start disabled. From then on its sensitivity is tied
        // to the second radio button.
        gtk_widget_set_sensitive(spin, FALSE);
        sensitize_conditional_on(spin, r2);
        // Neither radio button is stored in the record. The spin button's sensitivity is what
        // carries the choice between the automatic and the user's bandwidth.
        sr->extra[1] = spin;
        sr->extra[2] = gtk_check_button_new_with_label(_("Use \"leave one out\""));
        table_add_right(sr, sr->extra[2], 1);
    }
    table_add_vwedge(sr);
}

// The right-hand column, per command.
void build_rhs(selector *sr, int presel_v)
{
    int ci = sr->ci;
    // Cases that end in return have single-series slots and no list of regressors. Cases that end
    // in break go on to the primary list and, for some commands, a second list. A new command
    // needs the right one of the two.
    switch (ci) {
    case ANOVA:
        dependent_var_block(sr, presel_v);
        labelled_extra_slot(sr, _("Treatment variable"));
        table_add_vwedge(sr);
        third_var_slot(sr, _("Block variable (optional)"));
        return;
    case AR:
        dependent_var_block(sr, presel_v);
        ar_lags_entry(sr);
        break;
    case ARCH: case DPANEL: case MIDASREG:
        dependent_var_block(sr, presel_v);
        AR_order_spin(sr);
        if (ci != MIDASREG) {
            table_add_vwedge(sr);
        }
        break;
    case BIPROBIT:
        dependent_var_block(sr, presel_v);
        labelled_extra_slot(sr, _("Dependent variable 2"));
        table_add_vwedge(sr);
        break;
    // Vector commands have no dependent-variable slot: they begin with the lag order, and their
    // variables go into the primary list.
    case COINT: case COINT2: case VAR: case VLAGSEL: case VECM:
        lag_order_spin(sr, ci == VECM);
        table_add_vwedge(sr);
        break;
    case DURATION: case HECKIT: case INTREG: case WLS: case COUNTMOD: {
        dependent_var_block(sr, presel_v);
        const char *l = ci == DURATION ? _("Censoring variable")
                        : ci == HECKIT ? _("Selection variable")
                        : ci == INTREG ? _("Upper bound variable")
                        : ci == WLS ? _("Weight variable") : _("Offset variable");
        labelled_extra_slot(sr, l);
        table_add_vwedge(sr);
        break;
    }
    case QUANTREG:
        dependent_var_block(sr, presel_v);
        quantile_combo(sr);
        break;
    case TOBIT:
        dependent_var_block(sr, presel_v);
        tobit_bounds(sr);
        table_add_vwedge(sr);
        table_add_vwedge(sr);
        break;
    case LOESS: case NADARWAT:
        dependent_var_block(sr, presel_v);
        labelled_extra_slot(sr, _("Independent variable"));
        table_add_vwedge(sr);
        nonparam_rows(sr);
        return;
    case FactorPlot: case FrischPlot: case ThreeDPlot:
        axis_slot(sr, presel_v);
        labelled_extra_slot(sr, _("Y-axis variable"));
        table_add_vwedge(sr);
        third_var_slot(sr, ci == FactorPlot   ? _("Factor (discrete)")
                           : ci == FrischPlot ? _("Control variable")
                                              : _("Z-axis variable"));
        return;
    case GR_FBOX: case Fsummary:
        axis_slot(sr, presel_v);
        third_var_slot(sr, _("Factor (discrete)"));
        return;
    case ScatterPlot: case ImpulsePlot: case SCATTERS:
        axis_slot(sr, presel_v);
        break;
    default:
        // Estimators without a special case get a dependent variable and the lists below.
        // Remaining codes, such as DEFINE_LIST, get no slot above their list.
        if (estimator_code(ci)) {
            dependent_var_block(sr, presel_v);
        }
        break;
    }
    primary_rhs_varlist(sr);
    // The second list comes after the primary one because rows are handed out in call order. COINT
    // is missing from the chain: it has a lag order but no list of exogenous variables.
    if (ci == DEFINE_LIST) {
        listdef_name_rows(sr);
    } else if (ci == BIPROBIT) {
        table_add_vwedge(sr);
        second_list(sr, _("Equation 2 regressors"));
    } else if (ci == HECKIT) {
        table_add_vwedge(sr);
        second_list(sr, _("Selection regressors"));
    } else if (ci == TSLS || ci == IV_LIML || ci == IV_GMM) {
        table_add_vwedge(sr);
        second_list(sr, _("Instruments"));
    } else if (ci == COINT2 || ci == VAR || ci == VECM || ci == VLAGSEL) {
        table_add_vwedge(sr);
        second_list(sr, _("Exogenous variables"));
    } else if (ci == MIDASREG) {
        table_add_vwedge(sr);
        second_list(sr, _("High-frequency"));
    } else if (ci == PKG_NEW_FUNCS || ci == PKG_EDIT_FUNCS) {
        second_list(sr, _("Helper functions"));
    }
}

void arma_order_row(selector *sr, GtkWidget *tbl, int row, bool seasonal)
{
    // The order spin buttons take extra[0] to extra[2], the entries for specific lags 3 and 4, and
    // the seasonal orders 5 to 7. Changing this offset would make the rows overwrite each other's
    // widgets.
    int first = seasonal ? 5 : 0;
    bool alagsel = sr->ci == ALAGSEL;
    const char *names[] = {N_("AR"), N_("I"), N_("MA")};
    int hi[] = {seasonal ? 4 : 10, 2, seasonal ? 4 : 10};
    int vals[3];
    if (seasonal) {
        vals[0] = sel_mem.arma_P, vals[1] = sel_mem.arima_D, vals[2] = sel_mem.arma_Q;
    } else if (alagsel) {
        // Lag selection starts at 3, 0, 3 instead of the remembered orders; the seasonal row above
        // uses the remembered values for both commands.
        vals[0] = 3, vals[1] = 0, vals[2] = 3;
    } else {
        vals[0] = sel_mem.arma_p, vals[1] = sel_mem.arima_d, vals[2] = sel_mem.arma_q;
    }
    gtk_table_attach_defaults(GTK_TABLE(tbl), arma_aux_label(sr->ci, seasonal ? 1 : 0), 0, 1,
                              row, row + 1);
    for (int k = 0; k < 3; k++) {
        gtk_table_attach_defaults(GTK_TABLE(tbl), gtk_label_new(_(names[k])), 1 + 2 * k,
                                  2 + 2 * k, row, row + 1);
        GtkWidget *spin = gtk_spin_button_new_with_range(0, hi[k], 1);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), vals[k]);
        if (k == 1) {
            // Connected after the starting value is set, so that arima_callback does not run while
            // this row is still incomplete and the spin button is not yet in the record.
            g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(arima_callback), sr);
        }
        gtk_table_attach_defaults(GTK_TABLE(tbl), spin, 2 + 2 * k, 3 + 2 * k, row, row + 1);
        sr->extra[first + k] = spin;
    }
}

void specific_lags_row(selector *sr, GtkWidget *tbl)
{
    gtk_table_attach_defaults(GTK_TABLE(tbl), gtk_label_new(_("specific lags")), 0, 1, 1, 2);
    char *texts[] = {sel_mem.arlags, sel_mem.malags};
    GCallback toggles[] = {G_CALLBACK(toggle_p), G_CALLBACK(toggle_q)};
    for (int k = 0; k < 2; k++) {
        GtkWidget *check = gtk_check_button_new();
        GtkWidget *e = gtk_entry_new();
        gtk_entry_set_max_length(GTK_ENTRY(e), 16);
        gtk_entry_set_width_chars(GTK_ENTRY(e), 8);
        gtk_widget_set_sensitive(e, FALSE);
        // The entry must be in the record, and the handler connected, before the check button is
        // activated below: activating it emits "clicked", and the toggle callback receives nothing
        // but the button and sr.
        sr->extra[3 + k] = e;
        g_signal_connect(G_OBJECT(check), "clicked", toggles[k], sr);
        if (texts[k] != nullptr) {
            gtk_entry_set_text(GTK_ENTRY(e), texts[k] + (texts[k][0] == ' '));
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
        }
        // The factor of 4 puts the two pairs in columns 1 and 2 and columns 5 and 6, directly
        // under the AR and MA orders.
        gtk_table_attach_defaults(GTK_TABLE(tbl), check, 1 + 4 * k, 2 + 4 * k, 1, 2);
        gtk_table_attach_defaults(GTK_TABLE(tbl), e, 2 + 4 * k, 3 + 4 * k, 1, 2);
    }
}

void arma_block(selector *sr)
{
    // Data with one observation per period have no seasonal orders, so the third row is left out.
    // extra[5] to extra[7] are then not set here, and readers must check for that.
    bool seasonal = dataset->pd > 1;
    GtkWidget *tbl = gtk_table_new(seasonal ? 3 : 2, 7, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(tbl), 5);
    gtk_table_set_col_spacings(GTK_TABLE(tbl), 5);
    arma_order_row(sr, tbl, 0, false);
    // Only ARIMA fills row 1. For lag selection it stays empty and the seasonal orders are still
    // placed in row 2.
    if (sr->ci == ARIMA) {
        specific_lags_row(sr, tbl);
    }
    if (seasonal) {
        gtk_table_set_row_spacing(GTK_TABLE(tbl), 1, 10);
        arma_order_row(sr, tbl, 2, true);
    }
    gtk_box_pack_start(GTK_BOX(sr->vbox), tbl, FALSE, FALSE, 0);
}

void garch_row(selector *sr)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    const char *labels[] = {N_("GARCH p:"), N_("ARCH q:")};
    int vals[] = {sel_mem.garch_p, sel_mem.garch_q};
    for (int k = 0; k < 2; k++) {
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_(labels[k])), FALSE, FALSE, 5);
        GtkWidget *spin = gtk_spin_button_new_with_range(0, 4, 1);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), vals[k]);
        gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 5);
        sr->extra[k] = spin;
    }
    // The handlers wait for a second loop so that both spin buttons are in the record, with their
    // starting values, before garch_spin_check can run on either of them.
    for (int k = 0; k < 2; k++) {
        g_signal_connect(G_OBJECT(sr->extra[k]), "value-changed", G_CALLBACK(garch_spin_check),
                         sr);
    }
    gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 5);
}

void fill_left_list(selector *sr)
{
    GtkListStore *store =
        GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(sr->left_list)));
    GtkTreeIter iter;
    bool named = estimator_code(sr->ci) || vector_code(sr->ci);
    char **exclude = listdef_exclusion(sr);
    for (int i = 0; i < dataset->v; i++) {
        // Series 0 is the constant, so the named lists come between it and the first ordinary
        // series. select_initial_row relies on this order. A dataset holding just the constant
        // gets no named lists.
        if (i == 1 && named) {
            list_append_named_lists(store, &iter);
        }
        // A series that is not shown leaves no gap, so row positions and series numbers can
        // differ. The series number has to be read from COL_ID.
        if (list_show_var(sr, i, 0, exclude)) {
            gtk_list_store_append(store, &iter);
            gtk_list_store_set(store, &iter, COL_ID, i, COL_LAG, 0, COL_NAME,
                               dataset->varname[i], -1);
        }
    }
    g_strfreev(exclude);
}

void lags_row(selector *sr)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    sr->lags_button = gtk_button_new_with_label(_("lags..."));
    g_signal_connect(G_OBJECT(sr->lags_button), "clicked", G_CALLBACK(lags_dialog_driver),
                     sr);
    gtk_box_pack_start(GTK_BOX(hbox), sr->lags_button, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 0);
    // At least two rows are needed, for instance the constant and one regressor. The count reads
    // the right-hand list, so build_rhs must have run before.
    gtk_widget_set_sensitive(sr->lags_button, varlist_row_count(sr, SR_RIGHT1, nullptr) >= 2);
}

void dated_data_rows(selector *sr, int presel_v)
{
    int ci = sr->ci;
    if (ci == SCATTERS || ci == ScatterPlot || ci == ImpulsePlot || ci == FactorPlot ||
        ci == FrischPlot) {
        if (sr->flags & SR_LAGS_HIDDEN) {
            unhide_lags_switch(sr);
        }
    } else if (estimator_code(ci) && ci != ARIMA && ci != ALAGSEL) {
        lags_row(sr);
    }
    // DPANEL and MIDASREG get the lags button above but are left out of this step, which deals
    // with lags of the dependent variable.
    if (estimator_code(ci) && ci != DPANEL && ci != ARIMA && ci != MIDASREG) {
        // A preselected series is taken directly, otherwise the number comes from the
        // dependent-variable slot, which may hold a remembered default. Zero or less means there
        // is nothing to add lags for.
        int v = presel_v > 0 ? presel_v : selector_get_depvar_number(sr);
        if (v > 0) {
            maybe_activate_depvar_lags(sr->depvar_entry, sr);
            maybe_insert_or_revise_depvar_lags(sr, v, 0, 0);
        }
    }
}

// The command's own options below the lists.
void option_area(selector *sr)
{
    build_selector_switches(sr);
    if (want_radios(sr)) {
        build_selector_radios(sr);
    }
    if (want_combo(sr->ci)) {
        build_selector_combo(sr);
    }
}

// Variants chosen inside a dialog share the help of their basic command, for example OLOGIT and
// MLOGIT that of LOGIT. Other codes pass through unchanged.
int help_code(int ci)
{
    switch (ci) {
    case FE_LOGISTIC: return LOGISTIC;
    case OLOGIT: case MLOGIT: return LOGIT;
    case OPROBIT: return PROBIT;
    case IV_LIML: case IV_GMM: return TSLS;
    default: return ci;
    }
}

bool wants_help(int ci)
{
    return !(ci == CHOW || ci == PRINT || ci == SUMMARY || ci == Fsummary ||
             ci == ConfEllipse || ci == DEFINE_LIST || ci == MATRIX_FROM_SERIES ||
             ci == KUPOD_COEFF_PLOT || is_file_selector_code(ci) || ci == PKG_NEW_FUNCS ||
             ci == PKG_EDIT_FUNCS);
}

GtkWidget *stock_button(selector *sr, const char *stock, GCallback cb)
{
    GtkWidget *b = gtk_button_new_from_stock(stock);
    // A button must be able to become the default before gtk_widget_grab_default can work on it,
    // as it does for OK. Buttons are added to the action area in call order.
    gtk_widget_set_can_default(b, TRUE);
    gtk_container_add(GTK_CONTAINER(sr->action_area), b);
    g_signal_connect(G_OBJECT(b), "clicked", cb, sr);
    return b;
}

void build_selector_buttons(selector *sr)
{
    if (wants_help(sr->ci)) {
        context_help_button(sr->action_area, help_code(sr->ci));
    }
    if (sr->ci != PKG_EDIT_FUNCS) {
        stock_button(sr, "gtk-clear", G_CALLBACK(clear_vars));
    }
    stock_button(sr, "gtk-cancel", G_CALLBACK(cancel_selector));
    GtkWidget *ok = stock_button(sr, "gtk-ok", G_CALLBACK(selector_doit));
    // This makes Enter in the entries set to activate the default work like a click on OK.
    gtk_widget_grab_default(ok);
}

// The first row worth selecting: past the constant and, for models, past
// the named lists.
void select_initial_row(selector *sr)
{
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(sr->left_list));
    GtkTreeIter iter;
    if (!gtk_tree_model_get_iter_first(model, &iter)) {
        return;
    }
    bool pkg = sr->ci == PKG_NEW_FUNCS || sr->ci == PKG_EDIT_FUNCS;
    // Asks whether the constant is shown at all. If it is, it is the first row and is stepped
    // over; if not, the first row is already a proper choice. Package dialogs list no series, so
    // they keep their first row.
    if (!pkg && list_show_var(sr, 0, 0, nullptr)) {
        if (!gtk_tree_model_iter_next(model, &iter)) {
            return;
        }
        if (estimator_code(sr->ci)) {
            int id = -1;
            gtk_tree_model_get(model, &iter, COL_ID, &id, -1);
            // Rows with an id of 0 or less are passed over until an ordinary series turns up. If
            // the list ends first, nothing is selected.
            while (id <= 0) {
                if (!gtk_tree_model_iter_next(model, &iter)) {
                    return;
                }
                gtk_tree_model_get(model, &iter, COL_ID, &id, -1);
            }
        }
    }
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(sr->left_list)),
                                   &iter);
}

int take_preselection(int ci)
{
    // The preselection is good for one use: reading it resets it, so it cannot carry over into a
    // later dialog.
    if (presel > 0) {
        int v = presel;
        presel = 0;
        return v;
    }
    // With v = 2 the dataset holds the constant and a single series, so for these univariate
    // models series 1 is the one possible choice. The test for a null dataset is needed because
    // this runs before selection_dialog makes its own.
    if (dataset != nullptr && dataset->v == 2 && (ci == ARIMA || ci == ALAGSEL || ci == GARCH)) {
        return 1;
    }
    return 0;
}

void attach_left_list(selector *sr, GtkWidget *left_box)
{
    auto fill = (GtkAttachOptions) (GTK_EXPAND | GTK_SHRINK | GTK_FILL);
    // This must follow build_rhs: the left list spans all rows of the table, and their number is
    // known only once the right-hand column is complete.
    if (sr->ci != MIDASREG) {
        gtk_table_attach(GTK_TABLE(sr->table), left_box, 0, 1, 0, sr->n_rows, fill, fill, 4, 2);
        gtk_box_pack_start(GTK_BOX(sr->vbox), sr->table, TRUE, TRUE, 0);
        return;
    }
    // the sets of high-frequency series below the ordinary series
    int top = MAX(sr->row, 1);
    // At least two rows are needed below top, one for the label and one for the MIDAS list. With
    // top = 9 and 9 rows the table grows to 11: the series take rows 0 to 8, the label row 9 and
    // the MIDAS list row 10.
    if (sr->n_rows < top + 2) {
        sr->n_rows = top + 2;
        gtk_table_resize(GTK_TABLE(sr->table), sr->n_rows, 3);
    }
    gtk_table_attach(GTK_TABLE(sr->table), left_box, 0, 1, 0, top, fill, fill, 4, 2);
    gtk_table_attach(GTK_TABLE(sr->table), gtk_label_new(_("MIDAS vars")), 0, 1, top, top + 1,
                     GTK_FILL, (GtkAttachOptions) 0, 4, 2);
    GtkWidget *mbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    sr->midas_list = var_list_box_new(GTK_BOX(mbox), sr, SR_MIDAS);
    fill_midas_list(sr);
    gtk_table_attach(GTK_TABLE(sr->table), mbox, 0, 1, top + 1, sr->n_rows, fill, fill, 4, 2);
    gtk_box_pack_start(GTK_BOX(sr->vbox), sr->table, TRUE, TRUE, 0);
}

} // namespace

GtkWidget *labelled_row(selector *sr, const char *label, GtkWidget *w, int pad)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    // Packing from the end puts the first widget at the far right, so the control is packed before
    // the label that stands to its left.
    gtk_box_pack_end(GTK_BOX(hbox), w, FALSE, FALSE, pad);
    gtk_box_pack_end(GTK_BOX(hbox), gtk_label_new(label), FALSE, FALSE, 0);
    table_add_right(sr, hbox, 1);
    return w;
}

void table_add_right(selector *sr, GtkWidget *w, int fixed)
{
    grow_table(sr);
    GtkAttachOptions x = (GtkAttachOptions) (GTK_EXPAND | GTK_SHRINK | GTK_FILL);
    // A non-zero fixed keeps the row at its natural height. Lists pass 0 so that they take up the
    // extra height when the window is enlarged.
    GtkAttachOptions y = fixed ? (GtkAttachOptions) 0 : x;
    gtk_table_attach(GTK_TABLE(sr->table), w, 2, 3, sr->row, sr->row + 1, x, y, 4, 2);
    sr->row += 1;
}

// Leaves sr->row where it is, so it has to come before the table_add_right call for the same row.
// In the reverse order the button would end up one row too low.
void table_add_mid(selector *sr, GtkWidget *w)
{
    grow_table(sr);
    gtk_table_attach(GTK_TABLE(sr->table), w, 1, 2, sr->row, sr->row + 1, (GtkAttachOptions) 0,
                     (GtkAttachOptions) 0, 4, 2);
}

void table_add_vwedge(selector *sr)
{
    grow_table(sr);
    GtkWidget *h = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_table_attach(GTK_TABLE(sr->table), h, 2, 3, sr->row, sr->row + 1, (GtkAttachOptions) 0,
                     (GtkAttachOptions) 0, 0, 2);
    sr->row += 1;
}

GtkWidget *pix_button(int which, const char *tip)
{
    GtkWidget *b = gtk_button_new();
    GdkPixbuf *pb = arrow_pixbuf(which);
    gtk_container_add(GTK_CONTAINER(b), gtk_image_new_from_pixbuf(pb));
    // The image widget holds its own reference to the pixbuf, so the one obtained from
    // arrow_pixbuf is dropped here; without this each button would leak a pixbuf.
    g_object_unref(pb);
    gtk_widget_set_size_request(b, 64, -1);
    gtk_widget_set_tooltip_text(b, tip);
    return b;
}

selector *selection_dialog(int ci, const char *title, gpointer data, sr_callback callback)
{
    // Taken before the early returns below, so a preselection is used up even when no new dialog
    // is opened.
    int presel_v = take_preselection(ci);
    // There is one selection dialog at a time. If one is open it is raised and returned, whatever
    // its command, and the new title, data and callback are ignored. Callers must not assume that
    // the result belongs to their own request.
    if (open_selector != nullptr) {
        gtk_window_present(GTK_WINDOW(open_selector->dialog));
        return open_selector;
    }
    // Without a dataset, or if the allocation fails, the result is nullptr and callers have to
    // allow for it.
    if (dataset == nullptr) {
        return nullptr;
    }
    selector *sr = (selector *) mymalloc(sizeof *sr);
    if (sr == nullptr) {
        return nullptr;
    }
    // The allocated memory is not cleared, so the record must be initialised before any of the
    // builders below reads or writes its fields.
    selector_init(sr, ci, title, callback, nullptr, data, 1);
    header_row(sr);
    sr->table = gtk_table_new(sr->n_rows, 3, FALSE);
    GtkWidget *left_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    sr->left_list = var_list_box_new(GTK_BOX(left_box), sr, SR_LEFT);
    if (ci != PKG_NEW_FUNCS && ci != PKG_EDIT_FUNCS) {
        fill_left_list(sr);
    }
    build_rhs(sr, presel_v);
    attach_left_list(sr, left_box);
    if (ci == ARIMA || ci == ALAGSEL) {
        arma_block(sr);
    } else if (ci == GARCH) {
        garch_row(sr);
    }
    option_area(sr);
    // Comes after build_rhs because it reads the dependent-variable slot and the right-hand list.
    // Its lags button therefore stands below the options.
    if (dated_data()) {
        dated_data_rows(sr, presel_v);
    }
    // the list-only dialogs offer the lags that filling the list left out
    if ((ci == DEFINE_LIST || ci == ExportData || is_file_selector_code(ci)) &&
        (sr->flags & SR_LAGS_HIDDEN)) {
        unhide_lags_switch(sr);
    }
    build_selector_buttons(sr);
    gtk_widget_show_all(sr->dialog);
    gtk_widget_grab_focus(sr->left_list);
    // Done last, when the left list is filled and the widgets exist and are shown, so that
    // selecting a row meets a finished dialog.
    select_initial_row(sr);
    return sr;
}

// The returned record is dropped: do_model receives it as its argument when the user accepts the
// dialog.
void modelspec_dialog(int ci)
{
    selection_dialog(ci, _("sikvo: specify model"), nullptr, do_model);
}
