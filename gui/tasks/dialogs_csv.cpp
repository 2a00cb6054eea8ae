// Delimited text: the options asked before data are copied or exported as
// delimited text, and the question asked before a delimited data file is
// read.
#include <cstring>
#include <glib/gi18n.h>

#include "dialogs.h"
#include "base_utils.h"
#include "dlgutils.h"
#include "library.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// Asks how delimited text is to be written and how the first column of a delimited file is to be
// read. csv_options_dialog allocates one record, which the button handlers update on each click;
// OK copies it to the export settings and the window's destroy signal frees it. The separator and
// decimal handlers switch each other's buttons to keep a comma from serving both roles. Both
// dialogs pass addresses of stack variables to handlers, so their show calls have to block until
// the window is gone.
struct csv_stuff {
    GtkWidget *semicolon_button;  // borrowed
    GtkWidget *comma_button;      // borrowed
    GtkWidget *period_button;     // borrowed; NULL without the decimal choice
    int delim;
    int decpoint;
    int xobs;
};

// Frees the record whichever way the window goes, so nothing may read csv once the dialog is
// destroyed.
void destroy_delim_dialog(GtkWidget *, gpointer data)
{
    g_free(data);
}

// A comma chosen to separate the columns cannot also mark decimals: the
// decimal choice goes back to the period, so that what the dialog shows is
// what OK writes.
void set_delim(GtkWidget *w, csv_stuff *csv)
{
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) {
        csv->delim = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "delim"));
        // Say decimals use a comma, columns a semicolon, and the user picks the comma separator:
        // delim becomes ',', the period button is activated, and set_dec stores '.' and stops
        // there because delim is not ';'.
        if (csv->delim == ',' && csv->decpoint == ',' && csv->period_button != nullptr) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(csv->period_button), TRUE);
        }
    }
}

// A decimal comma takes the semicolon as separator; back to the period,
// a semicolon separator becomes the comma again.
void set_dec(GtkWidget *w, csv_stuff *csv)
{
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) {
        return;
    }
    csv->decpoint = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "decpoint"));
    if (csv->decpoint == ',') {
        // Set before the button is activated; set_delim then stores the same ';' and its comma
        // test fails, so the two handlers do not bounce back and forth.
        csv->delim = ';';
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(csv->semicolon_button), TRUE);
    } else if (csv->delim == ';') {
        // decpoint is already '.', so the set_delim call that follows leaves the decimal choice
        // alone. A tab or space separator does not reach this branch and is kept.
        csv->delim = ',';
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(csv->comma_button), TRUE);
    }
}

void set_xobs(GtkWidget *w, csv_stuff *csv)
{
    // The box says "include" while the field means "exclude", hence the negation.
    csv->xobs = !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

// Takes effect as soon as an entry is picked, not on OK, so cancelling does not undo it.
void set_na_string(GtkComboBox *box, gpointer)
{
    gchar *s = combo_box_get_active_text(box);
    if (s != nullptr) {
        set_csv_na_write_string(s);
        g_free(s);
    }
}

// The button is returned so that callers can keep the ones the handlers switch later.
GtkWidget *add_radio(GtkWidget *vbox, GSList **group, const char *label, const char *key,
                     int value, bool active, GCallback cb, csv_stuff *csv)
{
    GtkWidget *b = gtk_radio_button_new_with_label(*group, label);
    *group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
    g_object_set_data(G_OBJECT(b), key, GINT_TO_POINTER(value));
    // Done before the handler is connected, so building the dialog does not run it for this
    // button. Activating a later one, such as tab, toggles the comma button off, which set_delim
    // ignores.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), active);
    g_signal_connect(G_OBJECT(b), "toggled", cb, csv);
    pack_in_hbox(b, vbox, 0);
    return b;
}

// Must run before the decimal choice is added, because set_dec activates the comma and semicolon
// buttons stored here.
void add_separator_choice(GtkWidget *vbox, csv_stuff *csv)
{
    pack_in_hbox(gtk_label_new(_("separator for data columns:")), vbox, 5);
    GSList *group = nullptr;
    GCallback cb = G_CALLBACK(set_delim);
    csv->comma_button = add_radio(vbox, &group, _("comma (,)"), "delim", ',', csv->delim == ',',
                                  cb, csv);
    add_radio(vbox, &group, _("space"), "delim", ' ', csv->delim == ' ', cb, csv);
    add_radio(vbox, &group, _("tab"), "delim", '\t', csv->delim == '\t', cb, csv);
    csv->semicolon_button = add_radio(vbox, &group, _("semicolon"), "delim", ';',
                                      csv->delim == ';', cb, csv);
}

void add_decimal_choice(GtkWidget *vbox, csv_stuff *csv)
{
    vbox_add_hsep(vbox);
    pack_in_hbox(gtk_label_new(_("decimal point character:")), vbox, 5);
    GSList *group = nullptr;
    // Once this button is stored, set_delim can move the decimal choice back to the period.
    csv->period_button = add_radio(vbox, &group, _("period (.)"), "decpoint", '.', true,
                                   G_CALLBACK(set_dec), csv);
    add_radio(vbox, &group, _("comma (,)"), "decpoint", ',', false, G_CALLBACK(set_dec), csv);
}

void add_na_choice(GtkWidget *vbox)
{
    static const char *na_strs[] = {"NA", ".NaN", "-999", "-9999.0", "?", "."};
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Print missing values as:")), FALSE,
                       FALSE, 5);
    GtkWidget *combo = gtk_combo_box_text_new();
    const char *cur = get_csv_na_write_string();
    int active = -1;
    for (int i = 0; i < 6; i++) {
        combo_box_append_text(combo, na_strs[i]);
        if (cur != nullptr && strcmp(cur, na_strs[i]) == 0) {
            active = i;
        }
    }
    // A current string outside the list is appended after entries 0 to 5 and selected as entry 6.
    // With no current string, active stays -1 and nothing is selected.
    if (active < 0 && cur != nullptr) {
        combo_box_append_text(combo, cur);
        active = 6;
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    // Connected after the initial selection, so opening the dialog does not write the setting
    // back.
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(set_na_string), nullptr);
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
}

void add_series_choices(GtkWidget *vbox, csv_stuff *csv)
{
    // Without a dataset both tests are false and nothing is added.
    bool missing = dataset != nullptr && any_missing_user_values(dataset);
    bool obscol = dataset != nullptr && (dataset->structure == TIME_SERIES ||
                                         dataset->structure == SPECIAL_TIME_SERIES ||
                                         dataset->S != nullptr);
    if (obscol) {
        vbox_add_hsep(vbox);
        GtkWidget *check = gtk_check_button_new_with_label(_("include observations column"));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), !csv->xobs);
        g_signal_connect(G_OBJECT(check), "toggled", G_CALLBACK(set_xobs), csv);
        pack_in_hbox(check, vbox, 0);
    }
    if (missing) {
        // The line is drawn here only when the observations box has not already drawn one.
        if (!obscol) {
            vbox_add_hsep(vbox);
        }
        add_na_choice(vbox);
    }
}

void peek_csv(GtkWidget *button, GtkWidget *dialog)
{
    const char *fname = static_cast<const char *>(g_object_get_data(G_OBJECT(button), "fname"));
    PRN *prn = nullptr;
    // A non-zero return means there is no buffer to fill, so the preview is dropped.
    if (bufopen(&prn)) {
        return;
    }
    int err = peek_at_csv(fname, 8, prn);
    if (err) {
        // prn is destroyed here only when reading fails; once filled, it is handed to view_buffer.
        sikvo_print_destroy(prn);
        gui_errmsg(err);
        return;
    }
    pputs(prn, "...\n");
    windata_t *vwin = view_buffer(prn, 84, 300, fname, PRINT, nullptr);
    if (vwin != nullptr) {
        // Ties the viewer to the dialog, which is itself kept above other windows, so that the
        // preview is not hidden behind it.
        gtk_window_set_transient_for(GTK_WINDOW(vwin_toplevel(vwin)), GTK_WINDOW(dialog));
    }
}

void set_open_choice(GtkWidget *w, int *choice)
{
    // The radio being switched off also fires this and must not overwrite the new choice.
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) {
        *choice = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "choice"));
    }
}

} // namespace

int csv_options_dialog(int ci, int datatype, GtkWidget *parent)
{
    if (maybe_raise_dialog()) {
        return -1;
    }
    csv_stuff *csv = static_cast<csv_stuff *>(mymalloc(sizeof(csv_stuff)));
    if (csv == nullptr) {
        return -1;
    }
    // Copying starts with a tab and any other use with a comma; neither clashes with the '.' set
    // next.
    csv->delim = ci == COPY_CSV ? '\t' : ',';
    csv->decpoint = '.';
    // Null tells set_delim that there is no decimal choice; it stays so unless the local decimal
    // character is a comma.
    csv->period_button = nullptr;
    csv->xobs = get_csv_exclude_obs();
    // Stays -1 unless the OK handler sets it to 0.
    int ret = -1;
    const char *title = ci == COPY_CSV ? _("Copy to clipboard") : _("sikvo: data delimiter");
    GtkWidget *dlg = sikvo_dialog_new(title, parent, DIALOG_BLOCKING);
    g_signal_connect(G_OBJECT(dlg), "destroy", G_CALLBACK(destroy_delim_dialog), csv);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    add_separator_choice(vbox, csv);
    if (get_local_decpoint() == ',') {
        add_decimal_choice(vbox, csv);
    }
    if (datatype == 4) {
        add_series_choices(vbox, csv);
    }
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    cancel_delete_button(bbox, dlg);
    GtkWidget *ok = ok_button(bbox);
    // The choices are read before the dialog (and its record) goes.
    struct ok_data {
        csv_stuff *csv;
        int *ret;
        GtkWidget *dlg;
    } od = {csv, &ret, dlg};
    // The plus turns the captureless lambda into a plain function pointer, which the G_CALLBACK
    // cast needs.
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(+[](GtkWidget *, ok_data *d) {
                         *d->ret = 0;
                         if (d->csv->decpoint == ',' && d->csv->delim == ',') {
                             // a comma cannot both separate columns and mark decimals
                             d->csv->delim = ';';
                         }
                         set_data_export_delimiter((char) d->csv->delim);
                         set_data_export_decimal_comma(d->csv->decpoint == ',');
                         set_csv_exclude_obs(d->csv->xobs);
                         gtk_widget_destroy(d->dlg);
                     }),
                     &od);
    gtk_widget_grab_default(ok);
    gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
    gtk_widget_show_all(dlg);
    return ret;
}

int csv_open_dialog(const char *fname)
{
    if (maybe_raise_dialog()) {
        return -1;
    }
    // choice starts at 0, the index of the radio activated below, so it is right even if the user
    // clicks neither one.
    int ret = -1, choice = 0;
    GtkWidget *dlg = sikvo_dialog_new(nullptr, nullptr, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    pack_in_hbox(gtk_label_new(_("Data file options:")), vbox, 5);
    const char *opts[] = {_("Try to interpret the first column as containing\n"
                            "observation information (for example, dates) if\n"
                            "the column heading looks suitable."),
                          _("Treat the first column as an ordinary data series\n"
                            "regardless of the column heading.")};
    GSList *group = nullptr;
    for (int i = 0; i < 2; i++) {
        GtkWidget *b = gtk_radio_button_new_with_label(group, opts[i]);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        g_object_set_data(G_OBJECT(b), "choice", GINT_TO_POINTER(i));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == 0);
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(set_open_choice), &choice);
        pack_in_hbox(b, vbox, 0);
    }
    vbox_add_hsep(vbox);
    pack_in_hbox(gtk_label_new(_("\"View\": view the first few lines of the file")), vbox, 5);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    GtkWidget *view = gtk_button_new_with_label(_("View"));
    // The button owns this copy of the name, and g_free releases it along with the button.
    g_object_set_data_full(G_OBJECT(view), "fname", g_strdup(fname), g_free);
    gtk_container_add(GTK_CONTAINER(bbox), view);
    gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(bbox), view, TRUE);
    g_signal_connect(G_OBJECT(view), "clicked", G_CALLBACK(peek_csv), dlg);
    cancel_delete_button(bbox, dlg);
    GtkWidget *ok = ok_validate_button(bbox, &ret, &choice);
    // Handlers run in the order they are connected, so one attached inside ok_validate_button runs
    // before the window is destroyed. The swapped form passes dlg, not the button, to
    // gtk_widget_destroy.
    g_signal_connect_swapped(G_OBJECT(ok), "clicked", G_CALLBACK(gtk_widget_destroy), dlg);
    gtk_widget_grab_default(ok);
    gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
    gtk_widget_show_all(dlg);
    return ret;
}
