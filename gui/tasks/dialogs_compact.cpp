// The dialogs that ask how to change the frequency of time-series data:
// the target and method of a compaction, the target of an expansion. They
// only write the choices through the caller's pointers.
#include <vector>
#include <glib/gi18n.h>

#include "dialogs.h"
#include "dialogs_tasks.h"
#include "helpfiles.h"
#include "sikvo.h"

namespace {

// Builds the dialogs that choose a frequency change and writes each choice through the caller's
// pointers as the user clicks. data_compact_dialog finds a heading and an initial target, then
// adds target, week-start and method radios; each carries its value as object data for a toggle
// handler to copy out. A compact_state on the stack links the target radios to the widgets that
// need a weekly target, so the show call has to block until the window is gone. Cancelling writes
// 0 to the method for a compaction and -1 to the target for an expansion.
struct compact_state {
    int *target;
    int *repday;
    int *method;
    GtkWidget *wkstart[2];  // borrowed, or null
    GtkWidget *repradio;    // borrowed, or null
};

// Null gives false, so the global dataset can be passed unchecked.
bool dated_daily(const dataset_record *d)
{
    return d && d->structure == TIME_SERIES && d->pd >= 5 && d->pd <= 7 && d->sd0 > 100000;
}

bool dated_weekly(const dataset_record *d)
{
    return d && d->structure == TIME_SERIES && d->pd == 52 && d->sd0 > 100000;
}

// The label is kept untranslated and goes through _() when its radio is made; code is the
// frequency written to the target.
struct target_choice {
    const char *label;
    int code;
};

// The heading of a whole-dataset compaction, its target choices and the
// initial target.
const char *compact_heading(int spd, std::vector<target_choice> &choices, int *init)
{
    *init = 1;
    if (spd == 4) return N_("Compact quarterly data to annual");
    if (spd == 12) {
        // The first entry must carry the same code as *init, here 4: the dialog activates the
        // first radio without running its handler and takes the target from *init.
        choices = {{N_("Quarterly"), 4}, {N_("Annual"), 1}};
        *init = 4;
        return N_("Compact monthly data to:");
    }
    if (spd >= 5 && spd <= 7) {
        *init = 52;
        if (!dated_daily(dataset)) return N_("Compact daily data to weekly");
        if (spd != 6) choices = {{N_("Weekly"), 52}, {N_("Monthly"), 12}};
        return N_("Compact daily data to:");
    }
    // Weekly data that fail the date test fall through to the general case below, with *init still
    // 1.
    if (spd == 52 && dated_weekly(dataset)) {
        *init = 12;
        return N_("Compact weekly data to monthly");
    }
    if (spd == 24) {
        choices = {{N_("Daily (7 days)"), 7}, {N_("Daily (5 days)"), 5}, {N_("Daily (6 days)"), 6}};
        *init = 7;
        return N_("Compact hourly data to:");
    }
    // Null tells the caller to build the heading from the number: spd 10 gives "Compact data
    // frequency 10 to 1".
    if (spd > 1) return nullptr;  // "Compact data frequency %d to 1"
    *init = 0;
    return "";
}

void set_target_pd(GtkWidget *w, compact_state *cs)
{
    // A switch toggles two radios; the one going off is ignored.
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) return;
    *cs->target = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "code"));
    bool weekly = *cs->target == 52;
    for (GtkWidget *b : cs->wkstart) {
        if (b) gtk_widget_set_sensitive(b, weekly);
    }
    // The day menu needs both a weekly target and its own radio chosen, so going back from monthly
    // to weekly enables it only if that radio is still selected.
    if (cs->repradio) {
        gtk_widget_set_sensitive(cs->repradio, weekly);
        GtkWidget *menu = (GtkWidget *) g_object_get_data(G_OBJECT(cs->repradio), "daymenu");
        gboolean rep = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(cs->repradio));
        gtk_widget_set_sensitive(menu, weekly && rep);
    }
}

void write_code(GtkWidget *w, int *p)
{
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) {
        *p = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "code"));
    }
}

// Updates *group so that the next call joins the same set. Pass a null dest when the caller
// connects its own handler, and a null vbox when it packs the button itself.
GtkWidget *code_radio(GSList **group, const char *label, int code, int *dest, GtkWidget *vbox)
{
    GtkWidget *b = gtk_radio_button_new_with_label(*group, label);
    *group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
    g_object_set_data(G_OBJECT(b), "code", GINT_TO_POINTER(code));
    if (dest) g_signal_connect(b, "toggled", G_CALLBACK(write_code), dest);
    if (vbox) pack_in_hbox(b, vbox, 0);
    return b;
}

// 0: the radios without a label, 1: with "Default method:", -1: none
// (each series keeps its own method). *method may be set.
int default_method(int *method)
{
    // Series are examined from index 1, so v of 1 or less leaves none.
    if (dataset == nullptr || dataset->v <= 1) {
        *method = 0;
        return 0;
    }
    int nset = 0, first = 0;
    bool same = true;
    for (int i = 1; i < dataset->v; i++) {
        int m = series_get_compact_method(dataset, i);
        if (m == COMPACT_NONE) continue;
        if (nset++ == 0) first = m;
        else same = same && m == first;
    }
    // A lone series needs no "Default method:" label; its own method, if set, becomes the
    // preselection.
    if (dataset->v == 2) {
        if (nset) *method = first;
        return 0;
    }
    // With every series set, a shared method is preselected and differing ones drop the radios.
    // For v = 4, methods A, A, A return 0 and A, B, A return -1, while A with two unset reaches
    // the last line and returns 1.
    if (nset == dataset->v - 1) {
        if (!same) return -1;
        *method = first;
        return 0;
    }
    return nset > 0 ? 1 : 0;
}

// Menu entries count from 0 and days from 1, so Monday is entry 0 and day 1.
void weekday_changed(GtkComboBox *box, int *repday) { *repday = gtk_combo_box_get_active(box) + 1; }

// Sensitivity is tested too, because the radio can be selected while a non-weekly target has it
// greyed out.
void toggle_daymenu(GtkToggleButton *b, GtkWidget *menu)
{
    gtk_widget_set_sensitive(menu, gtk_toggle_button_get_active(b) && gtk_widget_get_sensitive(GTK_WIDGET(b)));
}

// Joins the group of the method radios, so choosing a representative day switches the other
// methods off. The menu lists the first pd days: 5 gives Monday to Friday.
void add_repday(GSList **group, compact_state *cs, int pd, GtkWidget *vbox)
{
    static const char *days[] = {N_("Monday"), N_("Tuesday"), N_("Wednesday"), N_("Thursday"),
                                 N_("Friday"), N_("Saturday"), N_("Sunday")};
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    cs->repradio = code_radio(group, _("Use representative day"), COMPACT_WDAY, cs->method, nullptr);
    GtkWidget *menu = gtk_combo_box_text_new();
    for (int i = 0; i < pd; i++) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(menu), _(days[i]));
    // Keeps the menu index in range: with pd 5, day 3 selects entry 2, while day 6 falls back to 1
    // and entry 0.
    int day = *cs->repday >= 1 && *cs->repday <= pd ? *cs->repday : 1;
    gtk_combo_box_set_active(GTK_COMBO_BOX(menu), day - 1);
    g_signal_connect(menu, "changed", G_CALLBACK(weekday_changed), cs->repday);
    // set_target_pd and data_compact_dialog reach the menu through this key.
    g_object_set_data(G_OBJECT(cs->repradio), "daymenu", menu);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(cs->repradio), *cs->method == COMPACT_WDAY);
    // toggle_daymenu is not connected yet when the radio is activated, so the menu's first state
    // is set by hand.
    gtk_widget_set_sensitive(menu, *cs->method == COMPACT_WDAY);
    g_signal_connect(cs->repradio, "toggled", G_CALLBACK(toggle_daymenu), menu);
    gtk_box_pack_start(GTK_BOX(hbox), cs->repradio, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), menu, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
}

void add_method_radios(compact_state *cs, int spd, int tpd, bool repday_ok, GtkWidget *vbox)
{
    static const struct {
        const char *label;
        int code;
    } methods[] = {{N_("Compact by averaging"), COMPACT_AVG}, {N_("Compact by summing"), COMPACT_SUM},
                   {N_("Use end-of-period values"), COMPACT_EOP}, {N_("Use start-of-period values"), COMPACT_SOP},
                   {N_("Spread to multiple series (MIDAS)"), COMPACT_SPREAD}};
    // Spreading is open to quarterly or monthly data going to annual and to monthly going to
    // quarterly: 12 to 4 passes, 52 to 12 does not.
    bool midas = (tpd == 1 && (spd == 4 || spd == 12)) || (tpd == 4 && spd == 12);
    GSList *group = nullptr;
    // Read before the radios exist, since activating one can run write_code and change *cs->method
    // in the middle of the loop.
    int m0 = *cs->method;
    for (const auto &m : methods) {
        GtkWidget *b = code_radio(&group, _(m.label), m.code, cs->method, vbox);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), m.code == m0 || (m0 == 0 && m.code == COMPACT_AVG));
        // Methods that do not apply stay visible but greyed out; from weekly data only averaging
        // can be picked.
        if ((spd == 52 && m.code != COMPACT_AVG) || (m.code == COMPACT_SPREAD && !midas)) {
            gtk_widget_set_sensitive(b, FALSE);
        }
    }
    // the averaging radio's toggle wrote 2 over a caller's 0: keep the 0
    *cs->method = m0;
    if (repday_ok) add_repday(&group, cs, dataset->pd, vbox);
}

// Resets the method alone; the target, week start and day keep what was last written.
void compact_cancel(GtkWidget *, GtkWidget *dlg)
{
    int *method = (int *) g_object_get_data(G_OBJECT(dlg), "method");
    *method = 0;
    gtk_widget_destroy(dlg);
}

void destroy_dialog(GtkWidget *, GtkWidget *dlg) { gtk_widget_destroy(dlg); }

// Buttons of both dialogs: Cancel runs cancel, OK closes, Help.
void add_compact_buttons(GtkWidget *dlg, GCallback cancel, int hcode)
{
    // The cancel handler gets the button and dlg, and must destroy the dialog itself.
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    GtkWidget *c = cancel_button(bbox);
    g_signal_connect(c, "clicked", cancel, dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(ok, "clicked", G_CALLBACK(destroy_dialog), dlg);
    gtk_widget_grab_default(ok);
    context_help_button(bbox, hcode);
}

// Covers closing by the window manager. The compaction dialog sets no "cancel-value", so the
// lookup gives null and 0 is written, as compact_cancel does; the expansion dialog sets -1.
// Returning FALSE lets GTK go on to destroy the window.
gboolean closed_as_cancel(GtkWidget *dlg, GdkEvent *, int *p)
{
    int v = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dlg), "cancel-value"));
    *p = v;
    return FALSE;
}

} // namespace

void data_compact_dialog(int spd, int *target, int *week_start, int *method, int *repday, GtkWidget *parent)
{
    GtkWidget *dlg = sikvo_dialog_new(_("sikvo: compact data"), parent, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    compact_state cs = {target, repday, method, {nullptr, nullptr}, nullptr};
    // Written here because the first radio of a group starts out active, so activating Monday
    // later need not fire its handler.
    if (week_start) *week_start = 1;
    g_object_set_data(G_OBJECT(dlg), "method", method);
    g_signal_connect(dlg, "delete-event", G_CALLBACK(closed_as_cancel), method);
    // A non-zero target on entry means a series of frequency spd is being added to the dataset, so
    // the target is fixed and no target radios are made.
    bool adding = *target != 0;
    int tpd = *target;
    std::vector<target_choice> choices;
    if (adding) {
        gchar *s = g_strdup_printf(_("You are adding a %s series to %s dataset"),
                                   spd == 4 ? _("quarterly") : _("monthly"),
                                   dataset && dataset->pd == 4 ? _("a quarterly") : _("an annual"));
        pack_in_hbox(gtk_label_new(s), vbox, 5);
        g_free(s);
    } else {
        int init = 0;
        const char *head = compact_heading(spd, choices, &init);
        gchar *h = head ? g_strdup(_(head)) : g_strdup_printf(_("Compact data frequency %d to 1"), spd);
        if (*h) pack_in_hbox(gtk_label_new(h), vbox, 5);
        g_free(h);
        if (init) *target = tpd = init;
    }
    // Has to precede the method radios: it may set *method, which decides the one preselected, and
    // -1 leaves that whole section out.
    int mode = default_method(method);
    bool repday_ok = repday != nullptr && dated_daily(dataset);
    bool wk = !adding && week_start != nullptr && spd >= 5 && spd <= 7;
    GSList *tgroup = nullptr;
    for (size_t i = 0; i < choices.size(); i++) {
        // No dest is given because set_target_pd writes the target itself and also updates the
        // weekly widgets. It reads cs when a radio is clicked, by which time the widgets added
        // below are in place.
        GtkWidget *b = code_radio(&tgroup, _(choices[i].label), choices[i].code, nullptr, vbox);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == 0);
        g_signal_connect(b, "toggled", G_CALLBACK(set_target_pd), &cs);
    }
    if (!choices.empty() && (wk || mode >= 0)) vbox_add_hsep(vbox);
    if (wk) {
        GSList *wgroup = nullptr;
        cs.wkstart[0] = code_radio(&wgroup, _("Week starts on Monday"), 1, week_start, vbox);
        cs.wkstart[1] = code_radio(&wgroup, _("Week starts on Sunday"), 7, week_start, vbox);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(cs.wkstart[0]), TRUE);
        if (mode >= 0) vbox_add_hsep(vbox);
    }
    if (mode == 1) pack_in_hbox(gtk_label_new(_("Default method:")), vbox, 0);
    if (mode >= 0) add_method_radios(&cs, spd, tpd, repday_ok, vbox);
    // The target handler has not run while building, so the weekly widgets get their first state
    // here.
    bool weekly = tpd == 52;
    for (GtkWidget *b : cs.wkstart) if (b) gtk_widget_set_sensitive(b, weekly);
    if (cs.repradio && !weekly) {
        gtk_widget_set_sensitive(cs.repradio, FALSE);
        gtk_widget_set_sensitive((GtkWidget *) g_object_get_data(G_OBJECT(cs.repradio), "daymenu"), FALSE);
    }
    add_compact_buttons(dlg, G_CALLBACK(compact_cancel), DataCompact);
    gtk_widget_show_all(dlg);
}

namespace {

void expand_target_changed(GtkComboBox *box, int *target)
{
    *target = gtk_combo_box_get_active(box) == 1 ? 12 : 4;
}

void expand_cancel(GtkWidget *, GtkWidget *dlg)
{
    int *target = (int *) g_object_get_data(G_OBJECT(dlg), "target");
    *target = -1;
    gtk_widget_destroy(dlg);
}

} // namespace

void data_expand_dialog(int *target, GtkWidget *parent)
{
    // Data that are neither annual nor quarterly open no dialog and leave *target untouched.
    if (dataset == nullptr || (dataset->pd != 1 && dataset->pd != 4)) return;
    GtkWidget *dlg = sikvo_dialog_new(_("sikvo: expand data"), parent, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    g_object_set_data(G_OBJECT(dlg), "target", target);
    g_object_set_data(G_OBJECT(dlg), "cancel-value", GINT_TO_POINTER(-1));
    g_signal_connect(dlg, "delete-event", G_CALLBACK(closed_as_cancel), target);
    if (dataset->pd == 1) {
        GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Expand annual data to")), FALSE, FALSE, 5);
        GtkWidget *combo = gtk_combo_box_text_new();
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _("quarterly"));
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _("monthly"));
        // Selected before the handler is connected, so nothing is written: accepting the
        // "quarterly" shown keeps the caller's *target, which has to come in as 4.
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
        g_signal_connect(combo, "changed", G_CALLBACK(expand_target_changed), target);
        gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
        gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    } else {
        // With a single possible target, OK writes nothing and the caller's value stands.
        pack_in_hbox(gtk_label_new(_("Expand quarterly data to monthly")), vbox, 5);
    }
    pack_in_hbox(gtk_label_new(_("Please read the Help before proceeding.")), vbox, 5);
    add_compact_buttons(dlg, G_CALLBACK(expand_cancel), DataExpand);
    gtk_widget_show_all(dlg);
}
