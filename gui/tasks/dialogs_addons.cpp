// Option dialogs of the add-on front ends: the map display, the advanced
// settings of regularised least squares, and the DB.NOMICS series code.
#include <cmath>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "dialogs_tasks.h"
#include "dlgutils.h"
#include "helpfiles.h"
#include "sikvo.h"
#include "textbuf.h"

namespace {

// The last map choices of the run.
char *payload = nullptr;
// Index into palettes, remembered together with payload so that the next map dialog opens with the
// same choices.
int palette_id = 0;
const char *palettes[] = {"default", "blues", "oranges", "green-to-red"};

GtkWidget *content(GtkWidget *dlg) { return gtk_dialog_get_content_area(GTK_DIALOG(dlg)); }
GtkWidget *action_area(GtkWidget *dlg) { return gtk_dialog_get_action_area(GTK_DIALOG(dlg)); }

// Returns the row box, so that callers can add further widgets to it or disable label and control
// together.
GtkWidget *labelled_row(GtkWidget *vbox, const char *label, GtkWidget *w)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    if (label != nullptr) gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(label), FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), w, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    return hbox;
}

// The widgets and results shared by the map dialog's handlers. It lives on the stack of
// map_options_dialog, so no handler may run after that function has returned.
struct map_dialog {
    GtkWidget *dlg, *series, *series_row, *palette, *palette_row, *logscale, *border, *width,
        *height;
    int *series_out;
    int ret;
};

// Coded, text and 0/1 series take no palette and no log scale.
bool categorical(int v)
{
    // The test v > 0 comes first and keeps the "none" case, index 0, away from the lookups.
    return v > 0 && (series_is_coded(dataset, v) || is_string_valued(dataset, v) ||
                     sikvo_isdummy(dataset->t1, dataset->t2, dataset->Z[v]));
}

// Adjusts the other controls to the selected series. The first row, or no active row, counts as
// "none"; the series index is then 0 and palette and log scale are disabled.
void map_series_changed(GtkComboBox *combo, map_dialog *md)
{
    gchar *name = combo_box_get_active_text(combo);
    bool none = gtk_combo_box_get_active(combo) <= 0;
    int v = none || name == nullptr ? 0 : current_series_index(dataset, name);
    g_free(name);
    GtkAdjustment *adj = gtk_spin_button_get_adjustment(GTK_SPIN_BUTTON(md->width));
    // Without a series the borders are what the map has to show, so their width may not go down to
    // 0; with a series it may.
    gtk_adjustment_set_lower(adj, none ? 0.1 : 0.0);
    bool cat = categorical(v);
    // The palette goes back to "default" before the control is disabled, so map_ok finds index 0
    // and stores no palette.
    if (cat) gtk_combo_box_set_active(GTK_COMBO_BOX(md->palette), 0);
    gtk_widget_set_sensitive(md->palette, !none && !cat);
    gtk_widget_set_sensitive(md->logscale, !none && !cat);
}

// Moves the choices into the options bundle and the series index into the caller's variable, then
// closes the dialog. The bundle is carried as object data of the dialog.
void map_ok(GtkWidget *, map_dialog *md)
{
    sikvo_bundle *opts = (sikvo_bundle *) g_object_get_data(G_OBJECT(md->dlg), "opts");
    // The row is disabled when the caller offered no series. The remembered choices are then kept
    // for a later dialog that does offer some.
    if (gtk_widget_is_sensitive(md->series_row)) {
        gchar *name = combo_box_get_active_text(md->series);
        int pal = gtk_combo_box_get_active(GTK_COMBO_BOX(md->palette));
        // The "none" row may carry the plain or the translated word, so both are compared.
        if (name != nullptr && strcmp(name, "none") != 0 && strcmp(name, _("none")) != 0) {
            int v = current_series_index(dataset, name);
            if (v > 0) *md->series_out = v;
            // The key is set only for a palette other than the default.
            if (pal > 0) sikvo_bundle_set_string(opts, "palette", palettes[pal]);
        }
        g_free(payload);
        // Ownership of the name passes to payload, which is why the name is not freed in this
        // function; the previous payload was freed just above. The fallback is duplicated so that
        // g_free is right for either.
        payload = name != nullptr ? name : g_strdup("none");
        palette_id = pal < 0 ? 0 : pal;
    }
    auto ticked = [](GtkWidget *b) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b)) ? 1 : 0; };
    sikvo_bundle_set_int(opts, "border", ticked(md->border));
    sikvo_bundle_set_int(opts, "logscale", ticked(md->logscale));
    sikvo_bundle_set_int(opts, "height", gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(md->height)));
    // Steps of 0.1 are not exact in binary, so the value is rounded to one decimal. Without that,
    // the exact comparison with 1.0 below could miss the default width.
    double lw = std::round(gtk_spin_button_get_value(GTK_SPIN_BUTTON(md->width)) * 10) / 10;
    if (lw != 1.0) sikvo_bundle_set_scalar(opts, "linewidth", lw);
    // The result is set before the dialog is destroyed, as map_options_dialog reads it once the
    // dialog is gone.
    md->ret = 0;
    gtk_widget_destroy(md->dlg);
}

// Finds the row of the series chosen last time. If there was none, or the current list lacks it,
// the caller's default row is used.
int shown_index(GList *names, int deflt)
{
    int i = 0;
    for (GList *l = names; payload != nullptr && l != nullptr; l = l->next, i++) {
        if (strcmp((const char *) l->data, payload) == 0) return i;
    }
    return deflt;
}

// Creates the controls with their starting values. No handler is connected yet, so setting the
// active rows here does not call map_series_changed.
void build_map_rows(map_dialog &md, GList *names, int deflt)
{
    GtkWidget *vbox = content(md.dlg);
    md.series = gtk_combo_box_text_new();
    if (names != nullptr) {
        set_combo_box_strings_from_list(md.series, names);
        gtk_combo_box_set_active(GTK_COMBO_BOX(md.series), shown_index(names, deflt));
    } else {
        // With no candidates a single "none" row is shown and the row is disabled, which map_ok
        // uses as its sign to skip the series.
        combo_box_append_text(md.series, _("none"));
        gtk_combo_box_set_active(GTK_COMBO_BOX(md.series), 0);
    }
    md.series_row = labelled_row(vbox, _("series to plot:"), md.series);
    gtk_widget_set_sensitive(md.series_row, names != nullptr);
    md.palette = gtk_combo_box_text_new();
    for (const char *p : palettes) combo_box_append_text(md.palette, p);
    gtk_combo_box_set_active(GTK_COMBO_BOX(md.palette), palette_id);
    md.palette_row = labelled_row(vbox, _("palette:"), md.palette);
    gtk_widget_set_sensitive(md.palette_row, names != nullptr);
    md.logscale = gtk_check_button_new_with_label(_("Log scale"));
    labelled_row(vbox, nullptr, md.logscale);
    md.border = gtk_check_button_new_with_label(_("draw border around map"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(md.border), TRUE);
    labelled_row(vbox, nullptr, md.border);
    md.width = gtk_spin_button_new_with_range(0, 2, 0.1);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(md.width), 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(md.width), 1.0);
    labelled_row(vbox, _("Feature border width:"), md.width);
    md.height = gtk_spin_button_new_with_range(300, 1000, 50);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(md.height), 600);
    labelled_row(vbox, _("height in pixels:"), md.height);
}

// ---- regularised least squares ----

struct kupod_adv_dialog {
    // The controls read by kupod_adv_ok, plus the caller's bundle, which is borrowed and changed
    // only when OK is pressed.
    GtkWidget *dlg, *lccd, *rccd, *use_1se, *set_seed, *seed, *mpi, *timer;
    sikvo_bundle *opts;
};

// A missing key and a failed read both give 0, so each option built on this is off unless the
// bundle says otherwise.
int bundle_int(const sikvo_bundle *b, const char *key)
{
    int err = 0;
    int v = sikvo_bundle_has_key(b, key) ? sikvo_bundle_get_int(b, key, &err) : 0;
    return err ? 0 : v;
}

// Meant for two items: any nonzero active value selects the second. Items go through _() here, so
// callers mark translatable ones with N_().
GtkWidget *choice_combo(std::initializer_list<const char *> items, int active)
{
    GtkWidget *combo = gtk_combo_box_text_new();
    for (const char *s : items) combo_box_append_text(combo, _(s));
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active ? 1 : 0);
    return combo;
}

// Writes each control back as 0 or 1, the form in which bundle_int reads them when the dialog is
// next opened with the same bundle.
void kupod_adv_ok(GtkWidget *, kupod_adv_dialog *kd)
{
    auto active = [](GtkWidget *c) { return gtk_combo_box_get_active(GTK_COMBO_BOX(c)) > 0 ? 1 : 0; };
    auto ticked = [](GtkWidget *b) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b)) ? 1 : 0; };
    sikvo_bundle_set_int(kd->opts, "lccd", active(kd->lccd));
    sikvo_bundle_set_int(kd->opts, "rccd", active(kd->rccd));
    sikvo_bundle_set_int(kd->opts, "use_1se", active(kd->use_1se));
    sikvo_bundle_set_int(kd->opts, "set_seed", ticked(kd->set_seed));
    sikvo_bundle_set_int(kd->opts, "timer", ticked(kd->timer));
    // The box asks whether to use MPI while the key says not to, so the value is inverted: ticked
    // stores 0.
    sikvo_bundle_set_int(kd->opts, "no_mpi", ticked(kd->mpi) ? 0 : 1);
    if (ticked(kd->set_seed)) {
        // Stored as a scalar because seeds go up to 4294967295, more than a 32-bit signed int can
        // hold.
        sikvo_bundle_set_scalar(kd->opts, "seed", gtk_spin_button_get_value(GTK_SPIN_BUTTON(kd->seed)));
    }
    gtk_widget_destroy(kd->dlg);
}

// Replaces the entry's own paste so that invisible characters picked up with a copied code are
// removed before insertion.
void code_paste(GtkEntry *entry, gpointer)
{
    // Stopping the signal keeps GTK's default handler from pasting the raw text as well.
    g_signal_stop_emission_by_name(entry, "paste-clipboard");
    GtkClipboard *cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar *text = gtk_clipboard_wait_for_text(cb);
    // An empty clipboard, or one without text, leaves the entry and its selection unchanged.
    if (text == nullptr || *text == '\0') {
        g_free(text);
        return;
    }
    text_delete_invisibles(text);
    GtkEditable *ed = GTK_EDITABLE(entry);
    gint start = 0, end = 0;
    // As in an ordinary paste, the text replaces the selection. The cursor position is read after
    // the deletion, since that can move it: with "bc" selected in "abcd", pasting "X" deletes to
    // "ad", inserts at 1 and gives "aXd".
    if (gtk_editable_get_selection_bounds(ed, &start, &end)) gtk_editable_delete_text(ed, start, end);
    gint pos = gtk_editable_get_position(ed);
    // The length -1 means up to the terminating null. The call advances pos past the new text, and
    // the cursor is then placed there.
    gtk_editable_insert_text(ed, text, -1, &pos);
    gtk_editable_set_position(ed, pos);
    g_free(text);
}

struct code_dialog {
    GtkWidget *dlg, *entry;
    char **code;
    int ret;
};

// An empty code keeps the dialog open and returns the focus to the entry. Otherwise the caller
// receives its own copy of the text, because the entry's string goes away with the widget.
void code_ok(GtkWidget *, code_dialog *cd)
{
    const gchar *s = gtk_entry_get_text(GTK_ENTRY(cd->entry));
    if (s == nullptr || *s == '\0') {
        gtk_widget_grab_focus(cd->entry);
        return;
    }
    *cd->code = sikvo_strdup(s);
    cd->ret = 0;
    gtk_widget_destroy(cd->dlg);
}

} // namespace

// Returns 0 after OK and -1 on cancel or when maybe_raise_dialog reports true. *series is written
// only if a series was picked, so the caller should give it a starting value.
int map_options_dialog(GList *names, int deflt, sikvo_bundle *opts, int *series)
{
    if (maybe_raise_dialog()) return -1;
    map_dialog md{};
    md.series_out = series;
    md.ret = -1;
    md.dlg = sikvo_dialog_new(_("sikvo: display map"), nullptr, DIALOG_BLOCKING);
    g_object_set_data(G_OBJECT(md.dlg), "opts", opts);
    build_map_rows(md, names, deflt);
    g_signal_connect(G_OBJECT(md.series), "changed", G_CALLBACK(map_series_changed), &md);
    // The handler was connected after the first row had been set, so it is called once by hand to
    // bring the limits and disabled controls into line with that row.
    map_series_changed(GTK_COMBO_BOX(md.series), &md);
    cancel_delete_button(action_area(md.dlg), md.dlg);
    GtkWidget *ok = ok_button(action_area(md.dlg));
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(map_ok), &md);
    gtk_widget_grab_default(ok);
    context_help_button(action_area(md.dlg), MAPS);
    // With DIALOG_BLOCKING the call waits here until the dialog closes. Both the handlers' pointer
    // to md and the reading of md.ret below depend on that.
    gtk_widget_show_all(md.dlg);
    return md.ret;
}

// Shows the settings held in the bundle and writes them back on OK; cancelling leaves the bundle
// as it was. There is no return value, so the caller cannot tell the two apart directly.
void kupod_advanced_dialog(sikvo_bundle *opts, GtkWidget *parent)
{
    kupod_adv_dialog kd{};
    kd.opts = opts;
    kd.dlg = sikvo_dialog_new(_("sikvo: kupod options"), parent, DIALOG_BLOCKING);
    GtkWidget *vbox = content(kd.dlg);
    // LASSO runs by coordinate descent only: show that, offer no other
    kd.lccd = choice_combo({"ADMM", "CCD"}, 1);
    // The control is for information, but kupod_adv_ok still reads it and so stores lccd as 1.
    gtk_widget_set_sensitive(kd.lccd, FALSE);
    labelled_row(vbox, _("LASSO algorithm:"), kd.lccd);
    kd.rccd = choice_combo({"SVD", "CCD"}, bundle_int(opts, "rccd"));
    labelled_row(vbox, _("RIDGE algorithm:"), kd.rccd);
    kd.use_1se = choice_combo({N_("minimized MSE"), N_("one-standard-error rule")},
                              bundle_int(opts, "use_1se"));
    labelled_row(vbox, _("cross validation criterion"), kd.use_1se);
    kd.set_seed = gtk_check_button_new_with_label(_("set seed for random folds"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(kd.set_seed), bundle_int(opts, "set_seed"));
    // The upper limit is the largest unsigned 32-bit value, 2^32 - 1.
    kd.seed = gtk_spin_button_new_with_range(1, 4294967295.0, 1);
    gtk_spin_button_set_increments(GTK_SPIN_BUTTON(kd.seed), 1, 100000);
    gtk_entry_set_width_chars(GTK_ENTRY(kd.seed), 10);
    int err = 0;
    // With no stored seed the button starts at 1, the lowest value it accepts.
    double seed = sikvo_bundle_has_key(opts, "seed") ? sikvo_bundle_get_scalar(opts, "seed", &err) : 1;
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(kd.seed), seed);
    GtkWidget *row = labelled_row(vbox, nullptr, kd.set_seed);
    // The seed button joins the row of its check box, using the box that labelled_row returned.
    gtk_box_pack_start(GTK_BOX(row), kd.seed, FALSE, FALSE, 5);
    // Sets the starting state from the bundle; the next call then makes the seed follow the check
    // box as the user toggles it.
    gtk_widget_set_sensitive(kd.seed, bundle_int(opts, "set_seed") != 0);
    sensitize_conditional_on(kd.seed, kd.set_seed);
    kd.mpi = gtk_check_button_new_with_label(_("use MPI if available"));
    // Inverted as in kupod_adv_ok: a bundle without no_mpi gives 0, so the box starts ticked.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(kd.mpi), bundle_int(opts, "no_mpi") == 0);
    labelled_row(vbox, nullptr, kd.mpi);
    kd.timer = gtk_check_button_new_with_label(_("show execution time"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(kd.timer), bundle_int(opts, "timer"));
    labelled_row(vbox, nullptr, kd.timer);
    cancel_delete_button(action_area(kd.dlg), kd.dlg);
    GtkWidget *ok = ok_button(action_area(kd.dlg));
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(kupod_adv_ok), &kd);
    gtk_widget_grab_default(ok);
    context_help_button(action_area(kd.dlg), KUPOD_ADVANCED);
    gtk_widget_show_all(kd.dlg);
}

// Returns 0 with a newly allocated string in *code, or -1 with *code untouched when the dialog is
// cancelled or maybe_raise_dialog reports true.
int dbnomics_dialog(char **code, GtkWidget *parent)
{
    if (maybe_raise_dialog()) return -1;
    code_dialog cd{};
    cd.code = code;
    cd.ret = -1;
    cd.dlg = sikvo_dialog_new("sikvo: dbnomics access", parent, DIALOG_BLOCKING);
    cd.entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(cd.entry), 128);
    gtk_entry_set_width_chars(GTK_ENTRY(cd.entry), 48);
    // Enter in the entry presses the default button, so OK must be made the default below for this
    // to work.
    gtk_entry_set_activates_default(GTK_ENTRY(cd.entry), TRUE);
    g_signal_connect(G_OBJECT(cd.entry), "paste-clipboard", G_CALLBACK(code_paste), nullptr);
    labelled_row(content(cd.dlg), _("series code:"), cd.entry);
    cancel_delete_button(action_area(cd.dlg), cd.dlg);
    GtkWidget *ok = ok_button(action_area(cd.dlg));
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(code_ok), &cd);
    // GTK lets a widget become the default only once it has been marked as able to.
    gtk_widget_set_can_default(ok, TRUE);
    gtk_widget_grab_default(ok);
    context_help_button(action_area(cd.dlg), DBNOMICS);
    gtk_widget_show_all(cd.dlg);
    // ret is still -1 unless code_ok accepted a text, so closing the window in another way counts
    // as cancelling.
    return cd.ret;
}
