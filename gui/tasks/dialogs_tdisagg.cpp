// Temporal disaggregation of a series holding repeated lower-frequency
// values, and the settings of one high-frequency (MIDAS) regressor term.
#include <cmath>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "helpfiles.h"
#include "library.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// Holds the choices of one disaggregation dialog for its handlers. It lives on the stack of
// tdisagg_dialog and the handlers keep its address, so that function must not return while the
// dialog is open. factor is the number of observations that make up one low-frequency period.
struct tdisagg_info {
    int v = 0;
    int factor = 0;
    GtkWidget *name_entry = nullptr;
    GtkWidget *agg_combo = nullptr;
    GtkWidget *reg_combo = nullptr;
    GtkWidget *det_combo = nullptr;
    GtkWidget *cov_combo = nullptr;
    GtkWidget *denton_combo = nullptr;
    GtkWidget *prelim_combo = nullptr;
    GtkWidget *plot_check = nullptr;
    GtkWidget *verbose_check = nullptr;
    GtkWidget *dialog = nullptr;
};

GtkWidget *text_combo(std::initializer_list<const char *> items, int active = 0)
{
    GtkWidget *c = gtk_combo_box_text_new();
    for (const char *s : items) {
        combo_box_append_text(c, s);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(c), active);
    return c;
}

void labelled(GtkWidget *vbox, const char *label, GtkWidget *w)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    if (label != nullptr) {
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(label), FALSE, FALSE, 5);
    }
    gtk_box_pack_start(GTK_BOX(hbox), w, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
}

void separator(GtkWidget *vbox)
{
    gtk_box_pack_start(GTK_BOX(vbox), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 2);
}

std::string active_text(GtkWidget *combo)
{
    // GTK returns a new string, or null when no entry is active. It is copied and freed here, so
    // callers get an empty string instead of null.
    gchar *s = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// A greyed check box keeps its tick, so the tick alone is not enough: "show regression results"
// ticked before a change to Denton must not count.
bool usable_check(GtkWidget *b)
{
    return gtk_widget_get_sensitive(b) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b));
}

// The series candidates for covariate or preliminary series.
std::vector<int> candidates(int v)
{
    std::vector<int> out;
    // Runs from the last series down to 1, so the newest come first in the combos. Series 0, the
    // series v itself and those that fail sikvo_isstoch over the current sample are left out.
    for (int i = dataset->v - 1; i > 0; i--) {
        if (i != v && sikvo_isstoch(dataset->t1, dataset->t2, dataset->Z[i])) {
            out.push_back(i);
        }
    }
    return out;
}

// The series named by the combo, or "null".
std::string second_series(GtkWidget *combo, const char *skip)
{
    std::string s = active_text(combo);
    // The skip entry is a word of the combo and not a series, and a name the dataset does not know
    // cannot go into the line either, so these cases give "null".
    if (s.empty() || s == skip || current_series_index(dataset, s.c_str()) < 0) {
        return "null";
    }
    return s;
}

// Connected to the regression radio alone, which is enough because it toggles on a change in
// either direction. The sensitivity set here is also what tdisagg_line goes by to tell the two
// methods apart.
void tdisagg_switch_method(GtkToggleButton *b, tdisagg_info *ti)
{
    bool reg = gtk_toggle_button_get_active(b);
    for (GtkWidget *w : {ti->reg_combo, ti->det_combo, ti->verbose_check}) {
        gtk_widget_set_sensitive(w, reg);
    }
    // The mark "n" is null when there were no candidate series; the covariate combo then stays
    // grey under the regression method too.
    gtk_widget_set_sensitive(ti->cov_combo,
                             reg && g_object_get_data(G_OBJECT(ti->cov_combo), "n") != nullptr);
    gtk_widget_set_sensitive(ti->denton_combo, !reg);
    gtk_widget_set_sensitive(ti->prelim_combo, !reg);
}

// The line the dialog's choices make.
std::string tdisagg_line(const tdisagg_info &ti)
{
    static const char *const agg[] = {"sum", "avg", "first", "last"};
    // The combo was filled in the order of agg, so its index picks the word. No active entry
    // counts as the first, "sum".
    int a = gtk_combo_box_get_active(GTK_COMBO_BOX(ti.agg_combo));
    std::string opts = std::string("_(aggtype=\"") + agg[a < 0 ? 0 : a] + "\"";
    // The radio buttons are not kept in ti, so the method is read from whether the regression
    // combo is sensitive.
    bool reg = gtk_widget_get_sensitive(ti.reg_combo);
    std::string second;
    if (reg) {
        int m = gtk_combo_box_get_active(GTK_COMBO_BOX(ti.reg_combo));
        opts += std::string(", method=\"") + (m == 1 ? "fernandez" : "chow-lin") + "\"";
        // The combo index is itself the code: 0 none, 1 constant, 2 constant plus trend.
        opts += ", det=" + std::to_string(gtk_combo_box_get_active(GTK_COMBO_BOX(ti.det_combo)));
        second = gtk_widget_get_sensitive(ti.cov_combo) ? second_series(ti.cov_combo, _("none"))
                                                        : "null";
    } else {
        int m = gtk_combo_box_get_active(GTK_COMBO_BOX(ti.denton_combo));
        opts += std::string(", method=\"") + (m == 1 ? "denton-afd" : "denton-pfd") + "\"";
        second = second_series(ti.prelim_combo, "constant");
    }
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ti.plot_check))) {
        opts += ", plot=1";
    }
    if (usable_check(ti.verbose_check)) {
        opts += ", verbose=2";
    }
    opts += ")";
    const char *name = gtk_entry_get_text(GTK_ENTRY(ti.name_entry));
    // With the dialog left as it opens, for a series gdp and a factor of 3, the line is: series
    // gdp = tdisagg(gdp, null, 3, _(aggtype="sum", method="chow-lin", det=1)).
    return std::string("series ") + name + " = tdisagg(" + dataset->varname[ti.v] + ", " +
           second + ", " + std::to_string(ti.factor) + ", " + opts + ")";
}

void do_tdisagg(GtkWidget *, tdisagg_info *ti)
{
    std::string line = tdisagg_line(*ti);
    PRN *prn = nullptr;
    // Without a buffer the line is still run; just the window with the regression results is
    // dropped.
    if (usable_check(ti->verbose_check) && bufopen(&prn) != 0) {
        prn = nullptr;
    }
    // The line is recorded after it has succeeded, so a failed one leaves no trace in the command
    // log and does not mark the dataset as modified.
    int err = generate(line.c_str(), dataset, 38, OPT_NONE, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
    } else {
        lib_command_strcpy(line.c_str());
        record_command_verbatim();
        mark_dataset_as_modified();
        populate_varlist();
        if (prn != nullptr) {
            view_buffer(prn, 78, 400, "tdisagg", PRINT, nullptr);
        }
    }
    // Closes the dialog after an error as well. ti itself stays valid, since it belongs to the
    // caller's stack.
    gtk_widget_destroy(ti->dialog);
}

// The factor of series v, or 0 after the reason was shown.
int tdisagg_factor(int v)
{
    int opd = series_get_orig_pd(dataset, v);
    // A recorded original frequency settles the matter without looking at the values: a quarterly
    // series in a monthly dataset gives 12 / 4 = 3.
    if (opd > 0) {
        return dataset->pd / opd;
    }
    int t1 = dataset->t1, t2 = dataset->t2;
    series_adjust_sample(dataset->Z[v], &t1, &t2);
    int maj = 0, min = 0;
    date_maj_min(t1, dataset, &maj, &min);
    // Blocks are counted from t1, so it has to fall on the first period of a year. With monthly
    // data starting in month 3, t1 moves on by 12 - 3 + 1 = 10 observations, to month 1 of the
    // next year.
    if (min > 1) {
        t1 += dataset->pd - min + 1;
    }
    int pd = dataset->pd;
    // Whole years are tried before quarters. A series constant over each year is constant over
    // each quarter too, so trying 3 first would give the wrong factor for annual values.
    int err = td_pattern(dataset->Z[v], t1, t2, pd);
    if (err == 0) {
        return pd;
    }
    if (pd == 12 && td_pattern(dataset->Z[v], t1, t2, 3) == 0) {
        return 3;
    }
    // err still holds the result of the yearly test, so the message follows from that one even
    // when the quarterly test was made as well.
    if (err == 2) {
        gchar *msg = g_strdup_printf(_("The series %s seems to be of the same frequency as the "
                                       "current dataset"),
                                     dataset->varname[v]);
        errbox(msg);
        g_free(msg);
    } else {
        const char *m = errmsg_get_with_default(err);
        errbox(m != nullptr && *m != '\0' ? m : _("Unspecified error"));
        sikvo_error_clear();
    }
    return 0;
}

void build_tdisagg(tdisagg_info &ti)
{
    ti.dialog = sikvo_dialog_new(_("sikvo: temporal disaggregation"), nullptr, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(ti.dialog));
    ti.name_entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(ti.name_entry), 31);
    gtk_entry_set_width_chars(GTK_ENTRY(ti.name_entry), 16);
    // The output name starts as the series' own name; left alone, the line assigns the result to
    // that name.
    gtk_entry_set_text(GTK_ENTRY(ti.name_entry), dataset->varname[ti.v]);
    labelled(vbox, _("Output name:"), ti.name_entry);
    separator(vbox);
    ti.agg_combo = text_combo({"sum", "avg", "first", "last"});
    labelled(vbox, _("Aggregation type:"), ti.agg_combo);
    separator(vbox);
    GtkWidget *reg = gtk_radio_button_new_with_label(nullptr, _("Regression based"));
    ti.reg_combo = text_combo({"Chow-Lin", "Fernández"});
    labelled(vbox, nullptr, reg);
    labelled(vbox, nullptr, ti.reg_combo);
    ti.det_combo = text_combo({_("none"), _("constant"), _("constant plus trend")}, 1);
    labelled(vbox, _("Deterministic terms:"), ti.det_combo);
    // One list fills both combos, below their fixed entries, so the covariate and the preliminary
    // series are drawn from the same candidates.
    std::vector<int> cands = candidates(ti.v);
    ti.cov_combo = text_combo({_("none")});
    ti.prelim_combo = text_combo({"constant", _("none")});
    for (int c : cands) {
        combo_box_append_text(ti.cov_combo, dataset->varname[c]);
        combo_box_append_text(ti.prelim_combo, dataset->varname[c]);
    }
    // A stored 0 reads back as a null pointer, which is how tdisagg_switch_method tells that there
    // is nothing to choose from.
    g_object_set_data(G_OBJECT(ti.cov_combo), "n", GINT_TO_POINTER(cands.empty() ? 0 : 1));
    gtk_widget_set_sensitive(ti.cov_combo, !cands.empty());
    labelled(vbox, _("Covariate:"), ti.cov_combo);
    separator(vbox);
    GtkWidget *denton = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(reg),
                                                                    "Denton");
    ti.denton_combo = text_combo({_("proportional"), _("additive")});
    labelled(vbox, nullptr, denton);
    labelled(vbox, nullptr, ti.denton_combo);
    labelled(vbox, _("Preliminary series:"), ti.prelim_combo);
    separator(vbox);
    ti.plot_check = gtk_check_button_new_with_label(_("show plot"));
    ti.verbose_check = gtk_check_button_new_with_label(_("show regression results"));
    labelled(vbox, nullptr, ti.plot_check);
    labelled(vbox, nullptr, ti.verbose_check);
    // The regression radio starts out active and sends no signal for it, so the Denton widgets are
    // greyed by hand to match.
    gtk_widget_set_sensitive(ti.denton_combo, FALSE);
    gtk_widget_set_sensitive(ti.prelim_combo, FALSE);
    g_signal_connect(G_OBJECT(reg), "toggled", G_CALLBACK(tdisagg_switch_method), &ti);
    GtkWidget *bbox = add_ok_and_cancel(ti.dialog, G_CALLBACK(do_tdisagg), &ti);
    context_help_button(bbox, TDISAGG);
}

// ---- the MIDAS term ----

struct midas_state {
    // These four point at the caller's variables and are filled by position in midas_term_dialog,
    // so their order here must match the initializer there.
    int *ptype;
    int *lag_from;
    int *lag_to;
    int *nparam;
    GtkWidget *nspin = nullptr;
    GtkWidget *spin_from = nullptr;
    GtkWidget *spin_to = nullptr;
};

// The index is the type code stored in *ptype. The one-parameter beta must stay last, because it
// is dropped by ending the list one entry early when the model holds other terms.
const char *const midas_types[] = {
    "Unrestricted (U-MIDAS)", "Normalized exponential Almon", "Normalized beta (zero last lag)",
    "Normalized beta (non-zero last lag)", "Almon polynomial", "Normalized beta, one parameter"};

void set_midas_ptype(GtkComboBox *combo, midas_state *ms)
{
    int t = gtk_combo_box_get_active(combo);
    // Here k is the parameter count that the type dictates, and 0 means that the user chooses it,
    // as for the two Almon types. The unrestricted type has one parameter per lag: lags 1 to 6
    // give 6 - 1 + 1 = 6.
    int k = 0;
    if (t == 0) {
        k = *ms->lag_to - *ms->lag_from + 1;
    } else if (t == 2) {
        k = 2;
    } else if (t == 3) {
        k = 3;
    } else if (t == 5) {
        k = 1;
    }
    if (k > 0) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(ms->nspin), k);
    }
    gtk_widget_set_sensitive(ms->nspin, t == 1 || t == 4 || k <= 0);
    *ms->ptype = t;
}

// Serves both lag spinners and keeps the first lag from passing the last by pushing the other one
// along. Raising "from" to 8 while "to" is 6 sets "to" to 8; that runs this handler again for
// "to", which stores 8, finds the two equal and stops.
void set_midas_lag(GtkSpinButton *spin, midas_state *ms)
{
    int k = gtk_spin_button_get_value_as_int(spin);
    bool from = GTK_WIDGET(spin) == ms->spin_from;
    *(from ? ms->lag_from : ms->lag_to) = k;
    GtkSpinButton *other = GTK_SPIN_BUTTON(from ? ms->spin_to : ms->spin_from);
    int o = gtk_spin_button_get_value_as_int(other);
    if ((from && k > o) || (!from && k < o)) {
        gtk_spin_button_set_value(other, k);
    }
}

} // namespace

int td_pattern(const double *x, int t1, int t2, int k)
{
    // With k = 3, the values 5 5 5 7 7 7 give 0 and 5 5 6 gives 2. A last block cut short by t2 is
    // checked as far as it goes, and an empty range gives 0.
    for (int s = t1; s <= t2; s += k) {
        if (!std::isfinite(x[s])) {
            return ERR_MISSING;
        }
        for (int t = s + 1; t < s + k && t <= t2; t++) {
            // Missing values after the first of a block are allowed, so 5 NA NA passes. A value
            // that follows a gap does not: 5 NA 5 counts as varying, even though the number is the
            // same.
            if (std::isfinite(x[t]) && (!std::isfinite(x[t - 1]) || x[t] != x[t - 1])) {
                return 2;
            }
        }
    }
    return 0;
}

void tdisagg_dialog(int v)
{
    // The dataset is tested before its series count is read. Series 0 is refused along with
    // numbers out of range.
    if (maybe_raise_dialog() || dataset == nullptr || v <= 0 || v >= dataset->v) {
        return;
    }
    tdisagg_info ti;
    ti.v = v;
    ti.factor = tdisagg_factor(v);
    // tdisagg_factor runs before anything is built, so a series that does not suit ends here
    // without a dialog appearing.
    if (ti.factor <= 0) {
        return;
    }
    build_tdisagg(ti);
    gtk_widget_show_all(ti.dialog);
}

int midas_term_dialog(const char *name, int, int *lag_from, int *lag_to, int *ptype, int *nparam,
                      int others, GtkWidget *parent)
{
    if (maybe_raise_dialog()) {
        return -1;
    }
    int ret = -1;
    // The state is on this stack frame and the handlers hold its address, which relies on the
    // blocking dialog keeping show_all from returning until it is closed.
    midas_state ms{ptype, lag_from, lag_to, nparam};
    GtkWidget *dlg = sikvo_dialog_new("sikvo: MIDAS term", parent, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    gchar *head = g_strdup_printf(_("High-frequency regressor %s"), name);
    labelled(vbox, head, gtk_label_new(""));
    g_free(head);
    GtkWidget *combo = gtk_combo_box_text_new();
    for (int i = 0; i < (others ? 5 : 6); i++) {
        combo_box_append_text(combo, midas_types[i]);
    }
    // A type that is not on offer falls back to entry 0, for instance 5 when the model holds other
    // terms.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), *ptype >= 0 && *ptype < (others ? 5 : 6)
                                                       ? *ptype : 0);
    labelled(vbox, _("Parameterization"), combo);
    ms.nspin = gtk_spin_button_new_with_range(1, 10, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(ms.nspin), *nparam);
    // Connected before set_midas_ptype is first called, so that a parameter count dictated by the
    // type reaches *nparam as well as the spinner.
    g_signal_connect(G_OBJECT(ms.nspin), "value-changed", G_CALLBACK(set_int_from_spin), nparam);
    labelled(vbox, _("Number of parameters"), ms.nspin);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    ms.spin_from = gtk_spin_button_new_with_range(-100, 100, 1);
    ms.spin_to = gtk_spin_button_new_with_range(-100, 100, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(ms.spin_from), *lag_from);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(ms.spin_to), *lag_to);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Lags")), FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), ms.spin_from, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("to")), FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), ms.spin_to, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    // Connected once both spinners exist and hold their values, since the handler for one reads
    // and may change the other.
    for (GtkWidget *s : {ms.spin_from, ms.spin_to}) {
        g_signal_connect(G_OBJECT(s), "value-changed", G_CALLBACK(set_midas_lag), &ms);
    }
    // The active entry was set before the handler was connected, so it is run once by hand to
    // bring the parameter count and its sensitivity into line with the type.
    set_midas_ptype(GTK_COMBO_BOX(combo), &ms);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(set_midas_ptype), &ms);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    cancel_delete_button(bbox, dlg);
    GtkWidget *ok = ok_validate_button(bbox, &ret, nullptr);
    g_signal_connect_swapped(G_OBJECT(ok), "clicked", G_CALLBACK(gtk_widget_destroy), dlg);
    gtk_widget_grab_default(ok);
    context_help_button(bbox, MIDAS_PARM);
    gtk_widget_show_all(dlg);
    return ret;
}
