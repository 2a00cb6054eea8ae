// The range-setting record, its spinner pair and count label, and the
// main-menu dialogs that change the sample or make a range dummy.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <glib/gi18n.h>

#include "dialogs_tasks.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "helpfiles.h"
#include "gui_utils.h"
#include "library.h"
#include "menustate.h"
#include "obsbutton.h"
#include "session.h"
#include "sikvo.h"

namespace {

// Lets a unique_ptr own a string allocated by GLib, which has to be released with g_free rather
// than delete. The functions below that build commands can then return early without leaking the
// text they fetched.
struct g_free_deleter {
    void operator()(gchar *s) const noexcept { g_free(s); }
};
using gchar_ptr = std::unique_ptr<gchar, g_free_deleter>;

// Panel sample form: units and periods counted from 1.
struct pset {
    int u1, u2;
    // Kept counting from 1 even when the period spinners are dated and count from 0;
    // panel_sample_callback adds the offset. With 8 periods, the full range is 1 to 8 here and 0
    // to 7 in dated spinners.
    int t1, t2;
    // Number of units in the dataset, n / pd, and so the upper bound of both unit spinners.
    int N;
    // Periods per unit, taken from dataset->pd when the dialog is built.
    int T;
    GtkWidget *uspin1, *uspin2;  // borrowed
    GtkWidget *tspin1, *tspin2;  // borrowed
    GtkWidget *dialog;           // borrowed: the record belongs to it
    GtkWidget *label;            // borrowed
    // Points at taxis inside this same record, so a copied or moved pset would carry a pointer
    // into the old one. It also serves as the switch between dated and plain period spinners.
    dataset_record *tdset;       // the dated periods, or null
    dataset_record taxis;        // storage of tdset
};

// Runs as the dialog's "destroy" handler, so the record lives exactly as long as the window. After
// gtk_widget_destroy on the dialog, p must not be touched.
void free_pset(GtkWidget *, pset *p) { delete p; }

// Expects rset->dialog to exist. The handler gets data as its last argument, and OK takes the
// default so that Enter in an entry set to activate the default triggers it. The action area is
// returned so that a caller can add further buttons, as sample_restrict_dialog does for help.
GtkWidget *add_ok_cancel(rsetting *rset, GCallback ok_handler, gpointer data)
{
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(rset->dialog));
    cancel_delete_button(bbox, rset->dialog);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", ok_handler, data);
    gtk_widget_grab_default(ok);
    return bbox;
}

// Last step of building a range dialog. From here on the dialog owns rset: destroying the window,
// by whatever route, runs free_rsetting and deletes the record, so handlers must finish with rset
// before they destroy the dialog.
void show_range_dialog(rsetting *rset)
{
    g_signal_connect(G_OBJECT(rset->dialog), "destroy", G_CALLBACK(free_rsetting), rset);
    gtk_widget_show_all(rset->dialog);
}

// Needs both spinners and obs_label to be in place already: the spinners are dereferenced here,
// and without a label update_obs_label returns at once, leaving the count blank at first.
void attach_rset(rsetting *rset)
{
    g_object_set_data(G_OBJECT(rset->start_spin), "rset", rset);
    g_object_set_data(G_OBJECT(rset->end_spin), "rset", rset);
    update_obs_label(nullptr, rset);
}

// The observation a spinner holds once the text typed into it is taken
// in. A text that names no observation within the spinner's range is
// refused with a message (false) and left for the user to correct.
bool obs_spin_read(GtkWidget *spin, const dataset_record *dset, int *t)
{
    GtkSpinButton *sb = GTK_SPIN_BUTTON(spin);
    std::string text = obs_button_get_string(spin);
    char label[OBSLEN] = "";
    ntolabel(label, gtk_spin_button_get_value_as_int(sb), dset);
    // Text equal to the label of the current value needs no parsing. A difference means that
    // something was typed which the spinner has not yet taken in, so it is converted and checked
    // here.
    if (text != label) {
        GtkAdjustment *adj = gtk_spin_button_get_adjustment(sb);
        int k = dateton(text.c_str(), dset);
        // The bounds are the spinner's own rather than the dataset's, so a dialog limited to part
        // of the data also refuses observations that exist outside that part.
        if (k < gtk_adjustment_get_lower(adj) || k > gtk_adjustment_get_upper(adj)) {
            char lo[OBSLEN], hi[OBSLEN];
            ntolabel(lo, (int) gtk_adjustment_get_lower(adj), dset);
            ntolabel(hi, (int) gtk_adjustment_get_upper(adj), dset);
            errbox_printf(_("'%s' is not an observation from %s to %s"), text.c_str(), lo, hi);
            gtk_widget_grab_focus(spin);
            return false;
        }
        gtk_spin_button_set_value(sb, k);
    }
    *t = gtk_spin_button_get_value_as_int(sb);
    // The result is read back from the spinner after any update, so the caller gets the value the
    // widget really holds.
    return true;
}

// Both ends of a range dialog, refusing a start after the end and, on a
// panel, a range that does not consist of whole units.
bool read_range(rsetting *rset, const dataset_record *dset, int *t1, int *t2)
{
    // The start is read first and a refusal stops there, so the user sees one message at a time,
    // with the focus on the offending spinner.
    if (!obs_spin_read(rset->start_spin, dset, t1) || !obs_spin_read(rset->end_spin, dset, t2)) {
        return false;
    }
    if (*t1 > *t2) {
        errbox(_("The start of the range lies after its end"));
        return false;
    }
    // Observations count from 0 and each unit fills pd consecutive ones, so a valid start is a
    // multiple of pd and a valid end is one short of a multiple. With pd = 4, 4 to 11 passes
    // (units 2 and 3), while 4 to 10 fails because 11 % 4 is 3.
    if (dset->structure == STACKED_TIME_SERIES && dset->pd > 1
        && (*t1 % dset->pd != 0 || (*t2 + 1) % dset->pd != 0)) {
        errbox_printf(_("A panel range must consist of whole units (%d periods each)"),
                      dset->pd);
        return false;
    }
    return true;
}

// Turns a null result from print_flags into an empty string, since appending a null char pointer
// to a std::string is undefined.
std::string smpl_flags(sikvo_opt opt)
{
    const char *s = print_flags(opt, SMPL);
    return s != nullptr ? s : "";
}

// Callers use this only after the operation has succeeded, so a refused command leaves no line
// behind. The line is recorded only if lib_command_strcpy accepts it.
void record_line(const std::string &line)
{
    if (lib_command_strcpy(line.c_str()) == 0) {
        record_command_verbatim();
    }
}

// ---- set range and random sub-sample ----

void set_range_dialog(void)
{
    rsetting *rset = rset_new(SMPL, nullptr, nullptr, nullptr, nullptr, _("sikvo: set sample"),
                              nullptr);
    if (rset == nullptr) {
        return;
    }
    int n = dataset->n;
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(rset->dialog));
    GtkWidget *box = obs_spinbox(rset, _("Set sample range"), _("Start:"), _("End:"), 0, n - 1,
                                 dataset->t1, 0, n - 1, dataset->t2, 1);
    gtk_box_pack_start(GTK_BOX(vbox), box, FALSE, FALSE, 5);
    rset->obs_label = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(vbox), rset->obs_label, FALSE, FALSE, 5);
    attach_rset(rset);
    add_ok_cancel(rset, G_CALLBACK(set_sample_from_dialog), rset);
    gtk_window_set_keep_above(GTK_WINDOW(rset->dialog), TRUE);
    show_range_dialog(rset);
}

void random_subsample_dialog(void)
{
    // At least two observations are needed, since the largest permitted draw is one fewer than the
    // current range holds.
    if (dataset == nullptr || dataset->Z == nullptr || dataset->t2 - dataset->t1 + 1 <= 1) {
        warnbox(_("The current data range is too small for this option"));
        return;
    }
    rsetting *rset = rset_new(SMPLRAND, nullptr, nullptr, nullptr, nullptr,
                              _("sikvo: set sample"), nullptr);
    if (rset == nullptr) {
        return;
    }
    int nmax = dataset->t2 - dataset->t1;
    int size = nmax + 1;
    // The suggested count is half the range up to 1000 observations and a tenth beyond that: 1000
    // suggests 500, 1001 suggests 100. Even the smallest range, 2, gives 1, which lies within the
    // spinner's limits.
    int start = size > 1000 ? size / 10 : size / 2;
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(rset->dialog));
    gchar *txt = g_strdup_printf(_("Number of observations to select (max %d)"), nmax);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(txt), FALSE, FALSE, 5);
    g_free(txt);
    // The adjustment is kept in start_adj because random_count takes its limits from there. No end
    // spinner or obs_label is made, so those fields stay null.
    rset->start_adj = gtk_adjustment_new(start, 1, nmax, 1, 1, 0);
    rset->start_spin = gtk_spin_button_new(rset->start_adj, 1, 0);
    gtk_entry_set_activates_default(GTK_ENTRY(rset->start_spin), TRUE);
    gtk_box_pack_start(GTK_BOX(hbox), rset->start_spin, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    if (!complex_subsampled()) {
        GtkWidget *b = sikvo_option_check_button(_("Make this restriction permanent"), &rset->opt,
                                                 OPT_T);
        pack_in_hbox(b, vbox, 0);
    }
    add_ok_cancel(rset, G_CALLBACK(set_sample_from_dialog), rset);
    gtk_window_set_keep_above(GTK_WINDOW(rset->dialog), TRUE);
    show_range_dialog(rset);
}

// A typed count must be a whole number within the spinner's range.
bool random_count(rsetting *rset, int *n)
{
    GtkSpinButton *sb = GTK_SPIN_BUTTON(rset->start_spin);
    // The entry's text is parsed directly, because a spin button's value can lag behind what has
    // been typed until the widget commits it.
    const char *text = gtk_entry_get_text(GTK_ENTRY(sb));
    char *end = nullptr;
    long k = strtol(text, &end, 10);
    GtkAdjustment *adj = rset->start_adj;
    // An empty entry leaves end at text, and input such as "12a" or "3.5" leaves characters
    // unread, so both are refused. A number too large for long is clamped by strtol to its maximum
    // and then fails the upper bound, which also makes the later cast to int lossless.
    if (end == text || *end != '\0' || k < gtk_adjustment_get_lower(adj)
        || k > gtk_adjustment_get_upper(adj)) {
        errbox_printf(_("The number of observations must be a whole number from 1 to %d"),
                      (int) gtk_adjustment_get_upper(adj));
        return false;
    }
    *n = (int) k;
    return true;
}

void apply_range(rsetting *rset)
{
    int t1 = 0, t2 = 0;
    if (!read_range(rset, dataset, &t1, &t2)) {
        return;
    }
    // An unchanged range closes the dialog without calling set_sample, so no redundant command is
    // recorded and the session is not marked as changed.
    if (t1 == dataset->t1 && t2 == dataset->t2) {
        gtk_widget_destroy(rset->dialog);
        return;
    }
    char s1[OBSLEN], s2[OBSLEN];
    // The labels serve both as arguments to set_sample and as the text of the recorded command, so
    // the log repeats exactly what was applied.
    ntolabel(s1, t1, dataset);
    ntolabel(s2, t2, dataset);
    int err = set_sample(s1, s2, dataset, OPT_NONE);
    if (err) {
        gui_errmsg(err);
        return;
    }
    record_line(std::string("smpl ") + s1 + " " + s2);
    // Destroying the dialog deletes rset, so what follows relies on the dataset alone.
    gtk_widget_destroy(rset->dialog);
    set_sample_label(dataset);
    mark_session_changed();
}

// ---- panel form ----

int panel_spin_value(GtkWidget *w) { return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)); }

// Shared "value-changed" handler of all four spinners; it tells them apart by comparing the widget
// with the stored pointers. Setting another spinner from here runs the handler again, nested,
// before the outer call continues, which is why values are read back from the widgets instead of
// trusting v.
void panel_sample_callback(GtkSpinButton *b, pset *p)
{
    int v = gtk_spin_button_get_value_as_int(b);
    GtkWidget *w = GTK_WIDGET(b);
    // Used both as a flag and as the number to add: a dated spinner counts from 0, so its value
    // plus 1 is the period stored in t1 or t2, while a plain spinner already counts from 1.
    int dated = p->tdset != nullptr;
    if (w == p->uspin1) {
        if (v > p->u2) {
            if (p->u2 < p->N) {
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(p->uspin2), p->u2 + 1);
            } else {
                gtk_spin_button_set_value(b, v - 1);
            }
        }
        p->u1 = panel_spin_value(p->uspin1);
    } else if (w == p->uspin2) {
        if (v < p->u1) {
            if (p->u1 > 1) {
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(p->uspin1), p->u1 - 1);
            } else {
                gtk_spin_button_set_value(b, v + 1);
            }
        }
        p->u2 = panel_spin_value(p->uspin2);
    } else if (w == p->tspin1) {
        int w2 = panel_spin_value(p->tspin2);
        if (v > w2) {
            if (w2 < (dated ? p->T - 1 : p->T)) {
                // A start moved past the end pulls the end along to the same period, leaving a
                // range of one. With periods 2 to 4, moving the start to 6 gives 6 to 6.
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(p->tspin2), v);
            } else {
                gtk_spin_button_set_value(b, v - 1);
            }
        }
        p->t1 = panel_spin_value(p->tspin1) + dated;
    } else {
        int w1 = panel_spin_value(p->tspin1);
        if (v < w1) {
            if (w1 > (dated ? 0 : 1)) {
                // The mirror case: an end moved before the start takes the start with it.
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(p->tspin1), v);
            } else {
                gtk_spin_button_set_value(b, v + 1);
            }
        }
        p->t2 = panel_spin_value(p->tspin2) + dated;
    }
    // Both unit values are read again so that the counts match what the widgets show after any
    // nested call.
    p->u1 = panel_spin_value(p->uspin1);
    p->u2 = panel_spin_value(p->uspin2);
    int nu = p->u2 - p->u1 + 1, nt = p->t2 - p->t1 + 1;
    gchar *txt = g_strdup_printf("N=%d, T=%d, NT=%d", nu, nt, nu * nt);
    gtk_label_set_text(GTK_LABEL(p->label), txt);
    g_free(txt);
}

// The value must be in the spinner's own terms: 0 to T - 1 for a dated axis, 1 to T for a plain
// one. Dated spinners show observation labels taken from tdset and page by its pd, while plain
// ones show the bare period number.
GtkWidget *panel_spin(pset *p, int role, int value)
{
    GtkWidget *spin;
    if (p->tdset != nullptr) {
        GtkAdjustment *adj = gtk_adjustment_new(value, 0, p->T - 1, 1, p->tdset->pd, 0);
        spin = obs_button_new(adj, p->tdset, role);
    } else {
        spin = gtk_spin_button_new_with_range(1, p->T, 1);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    }
    return spin;
}

// Reads u1, u2, N, T and tdset, so the caller has to fill those before calling. Units open at the
// current sample, but periods open at the full length, in line with the t1 = 1 and t2 = T set by
// the caller.
void panel_new_spinbox(pset *p, GtkWidget *vbox)
{
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 5);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    p->uspin1 = gtk_spin_button_new_with_range(1, p->N, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(p->uspin1), p->u1);
    p->uspin2 = gtk_spin_button_new_with_range(1, p->N, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(p->uspin2), p->u2);
    int dated = p->tdset != nullptr;
    p->tspin1 = panel_spin(p, 1, dated ? 0 : 1);
    p->tspin2 = panel_spin(p, 2, dated ? p->T - 1 : p->T);
    GtkWidget *rows[2][2] = {{p->uspin1, p->uspin2}, {p->tspin1, p->tspin2}};
    const char *heads[2] = {_("Units"), _("Periods")};
    for (int r = 0; r < 2; r++) {
        gtk_grid_attach(GTK_GRID(grid), gtk_label_new(heads[r]), 0, r, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), rows[r][0], 1, r, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), gtk_label_new(_("to")), 2, r, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), rows[r][1], 3, r, 1, 1);
        for (GtkWidget *s : rows[r]) {
            gtk_entry_set_activates_default(GTK_ENTRY(s), TRUE);
            // Connected only after the starting values are set. An earlier connection would run
            // the callback while other spinners and p->label were still null.
            g_signal_connect(G_OBJECT(s), "value-changed", G_CALLBACK(panel_sample_callback), p);
        }
    }
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 5);
    int nu = p->u2 - p->u1 + 1;
    // First text of the label, built here because the callback has not run yet. Units 3 to 5 with
    // 10 periods give N=3, T=10, NT=30.
    gchar *txt = g_strdup_printf("N=%d, T=%d, NT=%d", nu, p->T, nu * p->T);
    p->label = gtk_label_new(txt);
    g_free(txt);
    gtk_box_pack_start(GTK_BOX(vbox), p->label, FALSE, FALSE, 5);
}

// Builds a small time-series record describing the periods within one unit, so that the
// observation buttons can show dates. Without a positive panel_pd there is no dating, and tdset
// stays null to select plain numbers.
void fill_panel_time_axis(pset *p)
{
    p->tdset = nullptr;
    if (dataset->panel_pd <= 0) {
        return;
    }
    dataset_record *t = &p->taxis;
    datainfo_init(t);
    // Within a panel, dataset->pd is the number of periods per unit, so it becomes the length of
    // this axis, while panel_pd becomes its frequency.
    t->n = dataset->pd;
    t->pd = dataset->panel_pd;
    t->structure = TIME_SERIES;
    t->sd0 = dataset->panel_sd0;
    t->t1 = 0;
    t->t2 = t->n - 1;
    // The end labels are worked out from the fields set above, so this has to come after them.
    ntolabel(t->stobs, 0, t);
    ntolabel(t->endobs, t->n - 1, t);
    p->tdset = t;
}

// A failing step is reported and the dialog stays open, with what
// succeeded before it kept and recorded.
int panel_sample_step(const char *first, const char *last, sikvo_opt opt, const char *word)
{
    // Returns the error code so that gui_set_panel_sample can stop before its next step.
    int err = set_panel_sample(first, last, opt, dataset, nullptr, nullptr);
    if (err) {
        gui_errmsg(err);
    } else {
        record_line(std::string("smpl ") + first + " " + last + " " + word);
    }
    return err;
}

// Applies up to two restrictions, periods first and then units, each as a separate command. A part
// left as it was is skipped, and if neither changed the dialog simply closes.
void gui_set_panel_sample(GtkWidget *, pset *p)
{
    int pd = dataset->pd;
    // Converts the observation range to units counted from 1. With pd = 10, observations 20 to 49
    // give 20 / 10 + 1 = 3 and 50 / 10 = 5. This is worked out before the period step, which may
    // change the dataset these values come from.
    int cur_u1 = dataset->t1 / pd + 1, cur_u2 = (dataset->t2 + 1) / pd;
    bool units_changed = p->u1 != cur_u1 || p->u2 != cur_u2;
    int err = 0;
    // A selection as long as the unit itself must be the whole of it, so comparing lengths is
    // enough to tell whether periods were dropped.
    if (pd > p->t2 - p->t1 + 1) {
        std::string s1, s2;
        if (p->tdset != nullptr) {
            // With a dated axis the command carries the labels shown in the spinners; otherwise it
            // carries period numbers counted from 1.
            s1 = obs_button_get_string(p->tspin1);
            s2 = obs_button_get_string(p->tspin2);
        } else {
            s1 = std::to_string(p->t1);
            s2 = std::to_string(p->t2);
        }
        err = panel_sample_step(s1.c_str(), s2.c_str(), OPT_X, "--time");
        if (!err) {
            set_sample_label(dataset);
        }
    }
    if (!err && units_changed) {
        // The temporary strings live until the end of this full expression, so their c_str()
        // pointers stay valid throughout the call.
        err = panel_sample_step(std::to_string(p->u1).c_str(), std::to_string(p->u2).c_str(),
                                OPT_U, "--unit");
        if (!err) {
            set_sample_label(dataset);
        }
    }
    if (!err) {
        gtk_widget_destroy(p->dialog);
    }
}

void panel_sample_dialog(void)
{
    // The braces zero all fields, so the widget pointers and tdset start out null.
    auto *p = new (std::nothrow) pset{};
    if (p == nullptr) {
        nomem();
        return;
    }
    int pd = dataset->pd;
    // Has to come before panel_new_spinbox, which picks the kind of period spinner from tdset.
    fill_panel_time_axis(p);
    p->u1 = dataset->t1 / pd + 1;
    p->u2 = (dataset->t2 + 1) / pd;
    p->t1 = 1;
    p->t2 = p->T = pd;
    p->N = dataset->n / pd;
    p->dialog = sikvo_dialog_new(_("sikvo: set sample"), nullptr, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(p->dialog));
    panel_new_spinbox(p, vbox);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(p->dialog));
    cancel_delete_button(bbox, p->dialog);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(gui_set_panel_sample), p);
    gtk_widget_grab_default(ok);
    gtk_window_set_keep_above(GTK_WINDOW(p->dialog), TRUE);
    // Hands the record over to the dialog; Cancel and a successful OK both end in free_pset.
    g_signal_connect(G_OBJECT(p->dialog), "destroy", G_CALLBACK(free_pset), p);
    gtk_widget_show_all(p->dialog);
}

// ---- restriction ----

void toggle_dummy_choice(GtkToggleButton *b, rsetting *rset)
{
    bool dummy = gtk_toggle_button_get_active(b);
    if (dummy) {
        rset->opt = (rset->opt | OPT_O) & ~OPT_R;
        // The condition entry is about to be disabled, so it stops being the active edit target;
        // the other branch registers it again.
        set_active_edit_name(nullptr);
    } else {
        rset->opt = (rset->opt | OPT_R) & ~OPT_O;
        set_active_edit_name(rset->cond_entry);
    }
    gtk_widget_set_sensitive(rset->cond_entry, !dummy);
    gtk_widget_set_sensitive(rset->combo, dummy);
}

// Here thisdum is a position in dums, not a variable number. Without dummies a plain label
// replaces the radio button and rset->combo stays null; OPT_O then cannot be set from this form,
// so the null combo is not read.
void add_condition_choice(rsetting *rset, GtkWidget *vbox, const std::vector<int> &dums,
                          int thisdum)
{
    const char *cond_text = _("Enter boolean condition for selecting cases:");
    GtkWidget *cond_radio = nullptr;
    if (!dums.empty()) {
        cond_radio = gtk_radio_button_new_with_label(nullptr, cond_text);
        pack_in_hbox(cond_radio, vbox, 0);
    } else {
        pack_in_hbox(gtk_label_new(cond_text), vbox, 0);
    }
    rset->cond_entry = gtk_entry_new();
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), rset->cond_entry, TRUE, TRUE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    gtk_entry_set_activates_default(GTK_ENTRY(rset->cond_entry), TRUE);
    set_active_edit_name(rset->cond_entry);
    g_signal_connect(G_OBJECT(rset->cond_entry), "changed", G_CALLBACK(raise_and_focus_dialog),
                     rset->dialog);
    if (dums.empty()) {
        return;
    }
    GtkWidget *dum_radio = gtk_radio_button_new_with_label_from_widget(
        GTK_RADIO_BUTTON(cond_radio), _("Use dummy variable:"));
    rset->combo = gtk_combo_box_text_new();
    for (int v : dums) {
        combo_box_append_text(rset->combo, dataset->varname[v]);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(rset->combo), thisdum);
    // Matches the opening state: the condition button comes first in its group and is therefore
    // active, and rset_new has set OPT_R.
    gtk_widget_set_sensitive(rset->combo, FALSE);
    hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), dum_radio, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), rset->combo, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    g_signal_connect(G_OBJECT(dum_radio), "toggled", G_CALLBACK(toggle_dummy_choice), rset);
}

// OPT_P means replace; cleared, it means add. Watching only the "replace" button is enough because
// it also emits "toggled" when "add" takes over.
void toggle_replace(GtkToggleButton *b, sikvo_opt *opt)
{
    *opt = gtk_toggle_button_get_active(b) ? (*opt | OPT_P) : (*opt & ~OPT_P);
}

void add_restriction_options(rsetting *rset, GtkWidget *vbox, bool have_dummies)
{
    // Adding or replacing only makes sense when a restriction is already in force. The null group
    // starts a radio group separate from the condition and dummy pair, with "add" active at first
    // and OPT_P clear.
    if (dataset_is_subsampled(dataset)) {
        if (have_dummies) {
            vbox_add_hsep(vbox);
        }
        GtkWidget *add = gtk_radio_button_new_with_label(nullptr, _("add to current restriction"));
        pack_in_hbox(add, vbox, 0);
        GtkWidget *rep = gtk_radio_button_new_with_label_from_widget(
            GTK_RADIO_BUTTON(add), _("replace current restriction"));
        pack_in_hbox(rep, vbox, 0);
        g_signal_connect(G_OBJECT(rep), "toggled", G_CALLBACK(toggle_replace), &rset->opt);
    }
    if (!complex_subsampled()) {
        pack_in_hbox(sikvo_option_check_button(_("Make this restriction permanent"), &rset->opt,
                                               OPT_T), vbox, 0);
    }
    if (dataset->structure == STACKED_TIME_SERIES) {
        pack_in_hbox(sikvo_option_check_button(_("Preserve panel structure"), &rset->opt, OPT_B),
                     vbox, 0);
    }
}

// A missing selection or condition returns with the dialog still open. The same happens when
// bool_subsample fails, so the user can correct the input and try again.
void apply_restriction(rsetting *rset)
{
    std::string param;
    if (rset->opt & OPT_O) {
        // The fetched text is owned by gchar_ptr and copied into param, so it is released on each
        // path out of the block.
        gchar_ptr name(combo_box_get_active_text(rset->combo));
        if (name == nullptr) {
            return;
        }
        param = name.get();
    } else {
        gchar_ptr cond(get_genr_string(rset->cond_entry, nullptr));
        if (cond == nullptr) {
            return;
        }
        param = cond.get();
    }
    sikvo_opt opt = rset->opt;
    if (bool_subsample(param.c_str(), opt, rset->dialog) == 0) {
        record_line("smpl " + param + smpl_flags(opt));
        gtk_widget_destroy(rset->dialog);
    }
}

// Follows the same course as apply_restriction, with the count as the parameter; OPT_N in the
// options marks the number as a random draw rather than a condition.
void apply_random(rsetting *rset)
{
    int n = 0;
    if (!random_count(rset, &n)) {
        return;
    }
    std::string param = std::to_string(n);
    sikvo_opt opt = rset->opt;
    if (bool_subsample(param.c_str(), opt, rset->dialog) == 0) {
        record_line("smpl " + param + smpl_flags(opt));
        gtk_widget_destroy(rset->dialog);
    }
}

// ---- range dummy ----

bool is_annual(void) { return dataset->structure == TIME_SERIES && dataset->pd == 1; }

// Falls back to an empty quoted literal if no string comes back, so that the generated line still
// has an operand there.
std::string quoted(const char *s)
{
    gchar_ptr lit(tuvik_string_literal(s, nullptr));
    return lit != nullptr ? lit.get() : "\"\"";
}

// Builds the "series" command for a dummy that is 1 within the range and 0 elsewhere. A single
// observation becomes one equality test, a longer range a pair of inequalities. For d over 1990:1
// to 1991:4 the result is series d = obs>="1990:1" && obs<="1991:4".
std::string range_dummy_line(const char *name, int t1, int t2, int use_markers)
{
    char s1[OBSLEN], s2[OBSLEN];
    ntolabel(s1, t1, dataset);
    ntolabel(s2, t2, dataset);
    // dates (with '-') and period labels (with ':') are read as
    // observations only when quoted
    bool dated = strpbrk(s1, "-:") != nullptr || strpbrk(s2, "-:") != nullptr;
    std::string lhs = std::string("series ") + name + " = ";
    if (t1 == t2) {
        if (dated) {
            return lhs + "obs==" + quoted(s1);
        } else if (is_annual()) {
            // A bare year would be compared as a plain number with the observation index, so
            // obsnum() converts the label first. A single year gives, for example,
            // obs==obsnum(1990).
            return lhs + "obs==obsnum(" + s1 + ")";
        } else if (use_markers) {
            // Markers are used only for a single observation; a range of marked cases falls
            // through to the plain labels, since names have no order to compare by.
            return lhs + "obs==" + quoted(dataset->S[t1]);
        }
        return lhs + "obs==" + s1;
    }
    if (dated) {
        return lhs + "obs>=" + quoted(s1) + " && obs<=" + quoted(s2);
    } else if (is_annual()) {
        return lhs + "obs>=obsnum(" + s1 + ") && obs<=obsnum(" + s2 + ")";
    }
    return lhs + "obs>=" + s1 + " && obs<=" + s2;
}

// The name is checked before the range, and each failure returns with the dialog and its contents
// intact. An empty name only moves the focus back to the entry.
void range_dummy_callback(GtkWidget *, rsetting *rset)
{
    GtkWidget *entry = (GtkWidget *) g_object_get_data(G_OBJECT(rset->dialog), "name-entry");
    gchar_ptr name(entry_box_get_trimmed_text(entry));
    if (name == nullptr || *name == '\0') {
        gtk_widget_grab_focus(entry);
        return;
    }
    if (gui_validate_varname(name.get(), TYPE_NAMED_SERIES, rset->dialog)) {
        return;
    }
    int t1 = 0, t2 = 0;
    if (!read_range(rset, dataset, &t1, &t2)) {
        return;
    }
    std::string line = range_dummy_line(name.get(), t1, t2, rset->use_markers);
    if (do_range_dummy_genr(line.c_str()) == 0) {
        gtk_widget_destroy(rset->dialog);
    }
}

} // namespace

// Every widget pointer starts out null through the braces, and later code relies on that to see
// which controls a dialog has. The code picks the initial option: OPT_R for SMPLBOOL, OPT_N for
// SMPLRAND, otherwise none. No destroy handler is attached here, so the record has no owner until
// the caller connects free_rsetting. Returns null when memory runs out, after reporting it.
rsetting *rset_new(int code, gpointer data, MODEL *pmod, int *t1_out, int *t2_out,
                   const char *title, GtkWidget *parent)
{
    auto *rset = new (std::nothrow) rsetting{};
    if (rset == nullptr) {
        nomem();
        return nullptr;
    }
    rset->opt = code == SMPLBOOL ? OPT_R : code == SMPLRAND ? OPT_N : OPT_NONE;
    datainfo_init(&rset->dset);
    rset->data = data;
    rset->model = pmod;
    rset->t1_out = t1_out;
    rset->t2_out = t2_out;
    rset->dialog = sikvo_dialog_new(title, parent, DIALOG_BLOCKING);
    return rset;
}

void free_rsetting(GtkWidget *, rsetting *rset)
{
    // The registered entry may belong to the dialog being destroyed, so it is cleared to avoid
    // leaving a dangling widget pointer.
    set_active_edit_name(nullptr);
    delete rset;
}

// Builds the spinners and stores them in rset, but leaves packing the returned box to the caller.
// With style 1 the title goes straight into the dialog's content area, above the box if that is
// packed afterwards; with style 2 it sits in the same row; otherwise it is not shown.
GtkWidget *obs_spinbox(rsetting *rset, const char *title, const char *slabel,
                       const char *elabel, int smin, int smax, int sval, int emin, int emax,
                       int eval, int style)
{
    const dataset_record *dset = dataset;
    int pd = dset->pd;
    double step = 1;
    if (dset->structure == STACKED_TIME_SERIES && pd > 1) {
        // whole units: a start on a unit's first period, an end on a
        // unit's last, whichever way the user moves or types
        if (smax == emax) {
            // Shared bounds are narrowed so that each spinner stops on a unit edge. For 0 to 39
            // with pd = 4, starts run 0, 4, ... 36 and ends run 3, 7, ... 39, each moving by a
            // whole unit. The clamps keep the results within smin and the dataset's last
            // observation.
            smax = std::max(smin, smax - pd + 1);
        }
        if (emin == smin) {
            emin = std::min(dset->n - 1, emin + pd - 1);
        }
        step = pd;
    }
    GtkWidget *box;
    if (style == 1 && title != nullptr) {
        GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(rset->dialog));
        gtk_box_pack_start(GTK_BOX(vbox), gtk_label_new(title), FALSE, FALSE, 5);
        box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
    } else if (style == 2 && title != nullptr) {
        box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        gtk_box_pack_start(GTK_BOX(box), gtk_label_new(title), FALSE, FALSE, 5);
    } else {
        box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
    }
    auto column = [&](const char *label, int lo, int hi, int val, int role,
                      GtkAdjustment **padj) {
        GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
        if (label != nullptr) {
            gtk_box_pack_start(GTK_BOX(vbox), gtk_label_new(label), FALSE, FALSE, 0);
        }
        *padj = gtk_adjustment_new(val, lo, hi, step, pd, 0);
        GtkWidget *spin = obs_button_new(*padj, dset, role);
        gtk_entry_set_activates_default(GTK_ENTRY(spin), TRUE);
        gtk_box_pack_start(GTK_BOX(vbox), spin, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), vbox, FALSE, FALSE, 5);
        return spin;
    };
    rset->start_spin = column(slabel, smin, smax, sval, 1, &rset->start_adj);
    if (emin != 0 || emax != 0) {
        rset->end_spin = column(elabel, emin, emax, eval, 2, &rset->end_adj);
        // The link is made in both directions, and so only once both spinners exist.
        obs_button_set_partner(rset->start_spin, rset->end_spin);
        obs_button_set_partner(rset->end_spin, rset->start_spin);
    }
    return box;
}

// Returns 0 on every path. A dialog lacking the label or either spinner is ignored, and while the
// start lies after the end the previous text stays rather than showing a zero or negative count.
int update_obs_label(GtkWidget *, rsetting *rset)
{
    if (rset->obs_label == nullptr || rset->start_spin == nullptr || rset->end_spin == nullptr) {
        return 0;
    }
    int t1 = obs_button_get_value(rset->start_spin);
    int t2 = obs_button_get_value(rset->end_spin);
    int count = t2 - t1 + 1;
    if (count <= 0) {
        return 0;
    }
    gchar *txt = rset->opt == 64 ? g_strdup_printf(_("groups (N = %d)"), count)
                                 : g_strdup_printf(_("Observations: %d"), count);
    // Adds the names of the first and last cases on a second line. The new string is built from
    // the old one, so the old one is freed only afterwards.
    if (rset->use_markers && dataset->S != nullptr) {
        gchar *full = g_strdup_printf("%s\n(%s .. %s)", txt, dataset->S[t1], dataset->S[t2]);
        g_free(txt);
        txt = full;
    }
    gtk_label_set_text(GTK_LABEL(rset->obs_label), txt);
    g_free(txt);
    return 0;
}

// Hands the chosen values back through the caller's t1_out and t2_out, which must still be valid
// when OK is pressed. Nothing is written until every spinner present has been read and the order
// checked, so a refused entry leaves both targets untouched.
void set_obs_from_dialog(GtkWidget *, rsetting *rset)
{
    const dataset_record *dset = rset->opt == 64 ? &rset->dset : dataset;
    int t1 = 0, t2 = 0;
    if (rset->start_spin != nullptr && !obs_spin_read(rset->start_spin, dset, &t1)) {
        return;
    }
    if (rset->end_spin != nullptr && !obs_spin_read(rset->end_spin, dset, &t2)) {
        return;
    }
    if (rset->start_spin != nullptr && rset->end_spin != nullptr && t1 > t2) {
        errbox(_("The start of the range lies after its end"));
        return;
    }
    if (rset->start_spin != nullptr && rset->t1_out != nullptr) {
        *rset->t1_out = t1;
    }
    if (rset->end_spin != nullptr && rset->t2_out != nullptr) {
        *rset->t2_out = t2;
    }
    gtk_widget_destroy(rset->dialog);
}

// One OK handler for three dialogs, chosen by the option bits that rset_new set. The bits are
// tested with a mask because the check buttons can add others such as OPT_T. The branch taken may
// have destroyed the dialog, and rset with it, so nothing after it may use the record.
int set_sample_from_dialog(GtkWidget *, rsetting *rset)
{
    if (rset->opt & (OPT_R | OPT_O)) {
        apply_restriction(rset);
    } else if (rset->opt & OPT_N) {
        apply_random(rset);
    } else {
        apply_range(rset);
    }
    return 1;
}

// A series qualifies by its values over the current sample, so the list can change with the
// sample. On return thisdum is the position of the variable active in the main window, or 0 if
// that is not a dummy. With dummies 3, 5 and 8 and 5 active, it is 1.
std::vector<int> get_dummy_list(int *thisdum)
{
    std::vector<int> out;
    int active = mdata_active_var();
    *thisdum = 0;
    for (int v = 1; v < dataset->v; v++) {
        if (sikvo_isdummy(dataset->t1, dataset->t2, dataset->Z[v])) {
            // Taken before push_back, so the current size is the index this variable is about to
            // receive.
            if (v == active) {
                *thisdum = (int) out.size();
            }
            out.push_back(v);
        }
    }
    return out;
}

// Menu entry point that chooses the form: the action named SMPLRAND gives the random draw, a panel
// gives the unit and period form, and other data the plain range. A null action counts as a
// request for a range. The random dialog tests the dataset itself, so it is not tested here.
void sample_range_dialog(GtkAction *action, gpointer)
{
    if (action != nullptr && strcmp(gtk_action_get_name(action), "SMPLRAND") == 0) {
        random_subsample_dialog();
    } else if (dataset != nullptr && dataset->structure == STACKED_TIME_SERIES) {
        panel_sample_dialog();
    } else if (dataset != nullptr && dataset->Z != nullptr) {
        set_range_dialog();
    }
}

void sample_restrict_dialog(GtkAction *, gpointer)
{
    if (dataset == nullptr || dataset->Z == nullptr) {
        return;
    }
    rsetting *rset = rset_new(SMPLBOOL, nullptr, nullptr, nullptr, nullptr,
                              _("sikvo: restrict sample"), nullptr);
    if (rset == nullptr) {
        return;
    }
    int thisdum = 0;
    // The list's order is also the combo's, which is what lets thisdum select the right row.
    std::vector<int> dums = get_dummy_list(&thisdum);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(rset->dialog));
    add_condition_choice(rset, vbox, dums, thisdum);
    add_restriction_options(rset, vbox, !dums.empty());
    GtkWidget *bbox = add_ok_cancel(rset, G_CALLBACK(set_sample_from_dialog), rset);
    context_help_button(bbox, SMPLBOOL);
    // Widgets are packed by now, so the focus can go to the condition entry, the input that is
    // active at first.
    gtk_widget_grab_focus(rset->cond_entry);
    show_range_dialog(rset);
}

void range_dummy_dialog(GtkAction *, gpointer)
{
    if (dataset == nullptr || dataset->Z == nullptr) {
        return;
    }
    rsetting *rset = rset_new(0, nullptr, nullptr, nullptr, nullptr, _("sikvo: define dummy"),
                              nullptr);
    if (rset == nullptr) {
        return;
    }
    // Case names appear in the label, and in the command for a single case, only for
    // cross-sections that have markers.
    rset->use_markers = dataset->structure == CROSS_SECTION && dataset->S != nullptr;
    int t1 = dataset->t1, t2 = dataset->t2;
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(rset->dialog));
    // Both spinners are confined to the current sample, unlike in set_range_dialog, where the
    // whole dataset is on offer.
    GtkWidget *box = obs_spinbox(rset, _("Set dummy range"), _("Start:"), _("End:"), t1, t2, t1,
                                 t1, t2, t2, 1);
    gtk_box_pack_start(GTK_BOX(vbox), box, FALSE, FALSE, 5);
    rset->obs_label = gtk_label_new("");
    if (rset->use_markers) {
        gtk_label_set_justify(GTK_LABEL(rset->obs_label), GTK_JUSTIFY_CENTER);
    }
    gtk_box_pack_start(GTK_BOX(vbox), rset->obs_label, FALSE, FALSE, 5);
    attach_rset(rset);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Name of variable:")), FALSE, FALSE, 5);
    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(entry), VNAMELEN - 1);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 20);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_start(GTK_BOX(hbox), entry, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    // The record has no field for this entry, so it travels with the dialog under a key that
    // range_dummy_callback looks up; the two strings must match.
    g_object_set_data(G_OBJECT(rset->dialog), "name-entry", entry);
    add_ok_cancel(rset, G_CALLBACK(range_dummy_callback), rset);
    gtk_window_set_keep_above(GTK_WINDOW(rset->dialog), TRUE);
    show_range_dialog(rset);
}
