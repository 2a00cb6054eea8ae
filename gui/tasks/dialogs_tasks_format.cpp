// Formats of copied, saved and typeset output: the copy/save format
// choice, the TeX tabular column formats and the model table options.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "dialogs_tasks.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "textutil.h"

namespace {

// The last choices, for windows with several rich formats and for others.
int multi_pref = FORMAT_RTF;
// FORMAT_TXT is on the list of every window and FORMAT_RTF on that of every window with several
// rich formats, so both starting values can be shown as they are.
int simple_pref = FORMAT_TXT;

// Carries one copy or save choice from copy_format_dialog to its callbacks: the radio buttons
// change format, and OK reads it together with the window and the action. The record lives until
// the dialog is destroyed, so a callback must not touch it after that.
struct format_info {
    GtkWidget *dialog;  // borrowed
    windata_t *vwin;    // borrowed
    int format;
    int multi;
    int action;
};

// The record came from mymalloc, so it goes back through free and not delete. Being tied to the
// destroy signal, this covers whichever way the dialog goes away.
void destroy_format_dialog(GtkWidget *, format_info *finfo)
{
    free(finfo);
}

void set_copy_format(GtkWidget *w, format_info *finfo)
{
    // In a radio group the button that loses the choice emits "toggled" too. Without this return
    // it could put its own format back over the new one.
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) {
        return;
    }
    finfo->format = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "format"));
    // CSV holds for this dialog but is not remembered. After LaTeX and then CSV in windows with
    // multi set, multi_pref is still FORMAT_TEX and the next such dialog opens on LaTeX.
    if (finfo->format != FORMAT_CSV) {
        (finfo->multi ? multi_pref : simple_pref) = finfo->format;
    }
}

// The PRINT role alone does not mark a view of data; the window must also carry a data pointer.
bool print_with_data(const windata_t *vwin)
{
    return vwin->role == PRINT && vwin->data != nullptr;
}

struct format_choice {
    const char *label;
    int format;
};

// Builds the list in display order, depending on the window's role and on multi. A model window
// with multi set gets RTF, comma separated, plain text and LaTeX; a series view without it gets
// RTF, tab separated, comma separated and plain text. RTF is put in at the start, so the list is
// not empty and its front can serve as a fallback.
std::vector<format_choice> offered_formats(const windata_t *vwin, int multi)
{
    const bool data_view = print_with_data(vwin) || vwin->role == SERIES_VIEW;
    // Windows with neither rich formats nor data take FORMAT_RTF_TXT under the same label, so the
    // label does not tell which of the two codes was chosen.
    int rtf = multi || data_view ? FORMAT_RTF : FORMAT_RTF_TXT;
    std::vector<format_choice> out = {{N_("RTF (MS Word)"), rtf}};
    if (data_view) {
        out.push_back({N_("Tab separated"), FORMAT_TAB});
    }
    if (data_view || vwin->role == MODEL_WINDOW || vwin->role == FCAST) {
        out.push_back({N_("Comma separated"), FORMAT_CSV});
    }
    out.push_back({N_("plain text"), FORMAT_TXT});
    if (multi) {
        out.push_back({N_("LaTeX"), FORMAT_TEX});
    }
    return out;
}

// A model copied as CSV where the decimal point is a comma: which one?
void copy_model_csv(windata_t *vwin)
{
    const char *opts[] = {N_("period (.)"), N_("comma (,)")};
    int resp = real_radio_dialog(nullptr, _("decimal point character:"), opts, 2, 0, 0, nullptr,
                                 nullptr, 0, 0, vwin_toplevel(vwin));
    if (resp == 0) {
        // Under the C numeric locale the copied numbers get a period. The pop has to follow the
        // copy, or the rest of the program would go on without the user's decimal comma.
        sikvo_push_c_numeric_locale();
        window_copy(vwin, FORMAT_CSV);
        sikvo_pop_c_numeric_locale();
    } else if (resp == 1) {
        // The caller has checked that the current decimal point is a comma, so a plain copy gives
        // one. An answer other than 0 or 1 copies nothing.
        window_copy(vwin, FORMAT_CSV);
    }
}

void copy_with_format_callback(GtkWidget *, format_info *finfo)
{
    windata_t *vwin = finfo->vwin;
    // What is needed is read out before the dialog is destroyed, because its destroy handler frees
    // finfo.
    const int format = finfo->format, action = finfo->action;
    gtk_widget_destroy(finfo->dialog);
    if (action == TEXT_ACTION_SAVE) {
        // Saving comes first in the chain, so the question about the decimal point is put for a
        // copy of a model and not for a save.
        window_save(vwin, format);
    } else if (vwin->role == MODEL_WINDOW && format == FORMAT_CSV && get_local_decpoint() == ',') {
        copy_model_csv(vwin);
    } else {
        window_copy(vwin, format);
    }
}

} // namespace

void copy_format_dialog(windata_t *vwin, int action)
{
    if (maybe_raise_dialog()) {
        return;
    }
    // Made before the dialog, so that a failed allocation returns with nothing on the screen to
    // take down.
    auto *finfo = (format_info *) mymalloc(sizeof(format_info));
    if (finfo == nullptr) {
        return;
    }
    GtkWidget *dialog = sikvo_dialog_new(_("sikvo: select format"), vwin_toplevel(vwin),
                                         DIALOG_BLOCKING);
    *finfo = {dialog, vwin, 0, multiple_formats_ok(vwin), action};
    // The remembered format is taken as a first guess and then checked against what this window
    // offers.
    finfo->format = finfo->multi ? multi_pref : simple_pref;
    g_signal_connect(G_OBJECT(dialog), "destroy", G_CALLBACK(destroy_format_dialog), finfo);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    GtkWidget *label = gtk_label_new(action == TEXT_ACTION_COPY ? _("Copy as:") : _("Save as"));
    pack_in_hbox(label, vbox, 5);
    std::vector<format_choice> choices = offered_formats(vwin, finfo->multi);
    bool offered = false;
    // A remembered format can be missing here: FORMAT_RTF_TXT chosen in a plain text window is not
    // on the list of a series view, which has FORMAT_RTF in its place.
    for (const format_choice &c : choices) {
        offered = offered || c.format == finfo->format;
    }
    if (!offered) {
        // the remembered choice is not among this window's: the first one is
        finfo->format = choices.front().format;
    }
    GSList *group = nullptr;
    for (const format_choice &c : choices) {
        GtkWidget *b = gtk_radio_button_new_with_label(group, _(c.label));
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        g_object_set_data(G_OBJECT(b), "format", GINT_TO_POINTER(c.format));
        // The state is set before the handler is connected. When a later button takes the choice,
        // an earlier one emits "toggled" while inactive, which set_copy_format ignores, so
        // finfo->format stays put while the loop compares against it.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), c.format == finfo->format);
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(set_copy_format), finfo);
        pack_in_hbox(b, vbox, 0);
    }
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
    cancel_delete_button(bbox, dialog);
    GtkWidget *ok = ok_button(bbox);
    // The callback destroys the dialog itself, so no separate destroy handler is connected to OK
    // here.
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(copy_with_format_callback), finfo);
    gtk_widget_grab_default(ok);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_widget_show_all(dialog);
}

// ---- TeX tabular format ----

namespace {

const int N_TEX_COLS = 4;

// Shared by the handlers of the TeX dialog. The arrays run in the column order of
// tex_column_format: coefficient, standard error, t-ratio, p-value. The widgets belong to the
// dialog; the record itself is deleted when the dialog is destroyed.
struct tex_format_widgets {
    GtkWidget *custom;                 // the "Custom format" radio
    GtkWidget *show[N_TEX_COLS];       // show boxes (none for column 0)
    GtkAdjustment *adj[N_TEX_COLS];
    GtkWidget *spin[N_TEX_COLS];
    GtkWidget *places[N_TEX_COLS];     // "decimal places"
    GtkWidget *figures[N_TEX_COLS];    // "significant figures"
};

// The test on i comes first because show[0] is null and must not reach GTK: the coefficient column
// cannot be hidden.
bool column_shown(const tex_format_widgets *w, int i)
{
    return i == 0 || gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w->show[i]));
}

void sensitize_column(tex_format_widgets *w, int i, bool on)
{
    gtk_widget_set_sensitive(w->spin[i], on);
    gtk_widget_set_sensitive(w->places[i], on);
    gtk_widget_set_sensitive(w->figures[i], on);
}

void toggle_custom_format(GtkToggleButton *b, tex_format_widgets *w)
{
    const bool on = gtk_toggle_button_get_active(b);
    for (int i = 0; i < N_TEX_COLS; i++) {
        // Column 0 has no show box, so its null entry is passed over.
        if (w->show[i] != nullptr) {
            gtk_widget_set_sensitive(w->show[i], on);
        }
        sensitize_column(w, i, on);
    }
}

void toggle_show_column(GtkToggleButton *b, tex_format_widgets *w)
{
    int i = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "row"));
    sensitize_column(w, i, gtk_toggle_button_get_active(b));
}

// The digits and conversion of a current column format ("%.4f", "%.3g").
void read_column_format(const char *fmt, int *digits, bool *sig)
{
    *digits = 4;
    *sig = fmt != nullptr && *fmt && fmt[strlen(fmt) - 1] == 'g';
    // In "%.3g" the text after the dot is "3g", where atoi stops at the letter and gives 3. A
    // format with no dot keeps the default of 4 digits.
    const char *dot = fmt != nullptr ? strchr(fmt, '.') : nullptr;
    if (dot != nullptr) {
        *digits = atoi(dot + 1);
    }
}

// Lays out one column and moves *row on past it: a heading row, a row with the show box and the
// digits, and a separator below all but the last. Starting from 0, the second column's heading
// thus lands in row 3, and the four columns take 11 rows.
void add_column_rows(GtkGrid *grid, tex_format_widgets *w, int i, bool all_empty, int *row)
{
    static const char *names[] = {N_("Coefficient"), N_("Standard error"), N_("t-ratio"),
                                  N_("p-value")};
    const char *fmt = tex_column_format(i);
    // An empty format stands for a hidden column, unless all four are empty: then no custom format
    // has been set, and the columns start out shown.
    const bool shown = all_empty || *fmt != '\0';
    int digits = 4;
    bool sig = false;
    read_column_format(fmt, &digits, &sig);
    GtkWidget *l = gtk_label_new(_(names[i]));
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_grid_attach(grid, l, 0, (*row)++, 2, 1);
    w->show[i] = nullptr;
    if (i > 0) {
        w->show[i] = gtk_check_button_new_with_label(_("Show"));
        g_object_set_data(G_OBJECT(w->show[i]), "row", GINT_TO_POINTER(i));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->show[i]), shown);
        // Connected after the state is set, since the handler uses the spinner and radios of this
        // row, which do not exist yet. The call to sensitize_column further down sets their first
        // state instead.
        g_signal_connect(G_OBJECT(w->show[i]), "toggled", G_CALLBACK(toggle_show_column), w);
        // *row is not advanced here, because the digits box goes into the same row, in grid column
        // 1.
        gtk_grid_attach(grid, w->show[i], 0, *row, 1, 1);
    } else {
        gtk_grid_attach(grid, gtk_label_new(_("Show")), 0, *row, 1, 1);
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    w->adj[i] = gtk_adjustment_new(digits, 0, 15, 1, 1, 0);
    w->spin[i] = gtk_spin_button_new(w->adj[i], 1, 0);
    gtk_box_pack_start(GTK_BOX(hbox), w->spin[i], FALSE, FALSE, 0);
    w->places[i] = gtk_radio_button_new_with_label(nullptr, _("decimal places"));
    w->figures[i] = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(w->places[i]),
                                                                _("significant figures"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->figures[i]), sig);
    gtk_box_pack_start(GTK_BOX(hbox), w->places[i], FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), w->figures[i], FALSE, FALSE, 0);
    gtk_grid_attach(grid, hbox, 1, (*row)++, 1, 1);
    sensitize_column(w, i, shown);
    if (i < N_TEX_COLS - 1) {
        gtk_grid_attach(grid, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, (*row)++, 2, 1);
    }
}

// Joins the column formats with '|', leaving a hidden column empty but keeping its bar, so that
// position still tells the columns apart. With four decimal places throughout and the standard
// error hidden, the result is "%.4f||%.4f|%.4f".
std::string custom_tex_format(const tex_format_widgets *w)
{
    std::string out;
    for (int i = 0; i < N_TEX_COLS; i++) {
        if (i > 0) out += '|';
        if (column_shown(w, i)) {
            char buf[16];
            int d = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w->spin[i]));
            bool sig = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w->figures[i]));
            // The doubled percent sign yields a literal one. The longest result, such as "%.15g",
            // takes 6 bytes with its terminator, well within buf.
            snprintf(buf, sizeof buf, "%%.%d%c", d, sig ? 'g' : 'f');
            out += buf;
        }
    }
    return out;
}

// A null format goes back to the standard table. Otherwise the string built from the widgets is
// handed over, and a nonzero result is shown as an invalid argument.
void set_tex_format(GtkWidget *, tex_format_widgets *w)
{
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w->custom))) {
        set_tex_param_format(nullptr);
    } else if (set_tex_param_format(custom_tex_format(w).c_str()) != 0) {
        gui_errmsg(ERR_INVALID_ARG);
    }
}

} // namespace

void tex_format_dialog(GtkAction *, gpointer data)
{
    windata_t *vwin = (windata_t *) data;
    // Has to be known before the rows are built, because one empty format means "hidden" when
    // another column has a format, but "not set" when none has.
    bool all_empty = true;
    for (int i = 0; i < N_TEX_COLS; i++) {
        all_empty = all_empty && *tex_column_format(i) == '\0';
    }
    GtkWidget *dialog = sikvo_dialog_new(_("sikvo: TeX tabular format"),
                                         vwin != nullptr ? vwin_toplevel(vwin) : nullptr,
                                         DIALOG_BLOCKING);
    auto *w = new tex_format_widgets{};
    g_signal_connect_swapped(G_OBJECT(dialog), "destroy",
                             G_CALLBACK(+[](tex_format_widgets *p) { delete p; }), w);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    GtkWidget *standard = gtk_radio_button_new_with_label(nullptr, _("Standard format"));
    w->custom = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(standard),
                                                            _("Custom format"));
    pack_in_hbox(standard, vbox, 0);
    pack_in_hbox(w->custom, vbox, 0);
    vbox_add_hsep(vbox);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 5);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    int row = 0;
    for (int i = 0; i < N_TEX_COLS; i++) {
        add_column_rows(GTK_GRID(grid), w, i, all_empty, &row);
    }
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 5);
    g_signal_connect(G_OBJECT(w->custom), "toggled", G_CALLBACK(toggle_custom_format), w);
    // The standard radio starts out active, so choosing the custom one emits "toggled" and runs
    // the handler. In the other case nothing changes and no signal comes, so the handler is called
    // by hand to grey the columns out.
    if (tex_using_custom_tabular()) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->custom), TRUE);
    } else {
        toggle_custom_format(GTK_TOGGLE_BUTTON(w->custom), w);
    }
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
    cancel_delete_button(bbox, dialog);
    GtkWidget *ok = ok_button(bbox);
    // Handlers run in the order they were connected. This one must stay ahead of the destroy
    // below, which deletes w.
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(set_tex_format), w);
    g_signal_connect_swapped(G_OBJECT(ok), "clicked", G_CALLBACK(gtk_widget_destroy), dialog);
    gtk_widget_grab_default(ok);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_widget_show_all(dialog);
}

// ---- model table options ----

namespace {

// Gives the reset and format handlers access to the widgets. format points at the caller's single
// character, 'g' or 'f', not at a string.
struct modeltab_widgets {
    GtkWidget *heads[4];
    GtkWidget *se_radio, *t_radio;
    GtkWidget *pv_check, *ast_check;
    GtkWidget *spin;
    GtkWidget *combo;
    int *figures;
    char *format;
};

// Significant figures start at 2 and decimal places at 0. Narrowing the range also moves a value
// that falls outside it: 0 decimal places become 2 significant figures, and the spinner's own
// handler is told of the change.
void set_figures_range(modeltab_widgets *w)
{
    gtk_spin_button_set_range(GTK_SPIN_BUTTON(w->spin), *w->format == 'g' ? 2 : 0, 6);
}

// Entry 0 of the combo is "significant figures", so the order in which the entries are added must
// match this test. The caller's character changes at once, before OK is pressed.
void modeltab_format_changed(GtkComboBox *box, modeltab_widgets *w)
{
    *w->format = gtk_combo_box_get_active(box) == 0 ? 'g' : 'f';
    set_figures_range(w);
}

// Works through the widgets, so that their handlers pass the defaults on to the caller's variables
// and the display agrees with them. The value 4 fits the range of either format.
void modeltab_reset(GtkWidget *, modeltab_widgets *w)
{
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->heads[0]), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->se_radio), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->pv_check), FALSE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->ast_check), TRUE);
    gtk_combo_box_set_active(GTK_COMBO_BOX(w->combo), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(w->spin), 4);
}

// Makes one radio of a group that stands for an int; a null group_of begins a new group. The
// button whose value equals *var starts out chosen.
GtkWidget *int_radio(GtkWidget *vbox, GtkWidget *group_of, const char *label, int value, int *var)
{
    GtkWidget *b = group_of != nullptr
                       ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group_of), label)
                       : gtk_radio_button_new_with_label(nullptr, label);
    // The value travels with the button, which lets one handler serve every radio and needs just
    // the address of the variable as its data.
    g_object_set_data(G_OBJECT(b), "action", GINT_TO_POINTER(value));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), *var == value);
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(set_radio_opt), var);
    pack_in_hbox(b, vbox, 0);
    return b;
}

GtkWidget *int_check(GtkWidget *vbox, const char *label, int *var)
{
    GtkWidget *b = gtk_check_button_new_with_label(label);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), *var != 0);
    g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(option_check_set), var);
    pack_in_hbox(b, vbox, 0);
    return b;
}

} // namespace

// Widgets are tied to the caller's variables, which change while the dialog is open. After -1 they
// may therefore differ from what was passed in, and the return value decides whether to use them.
int model_table_dialog(int *colheads, int *use_tstats, int *do_pvals, int *do_asts,
                       int *figs, char *fmt, GtkWidget *parent)
{
    if (maybe_raise_dialog()) {
        return -1;
    }
    int ret = -1;
    GtkWidget *dialog = sikvo_dialog_new("sikvo", parent, DIALOG_BLOCKING);
    auto *w = new modeltab_widgets{};
    w->figures = figs;
    w->format = fmt;
    g_signal_connect_swapped(G_OBJECT(dialog), "destroy",
                             G_CALLBACK(+[](modeltab_widgets *p) { delete p; }), w);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    pack_in_hbox(gtk_label_new(_("model table options")), vbox, 5);
    vbox_add_hsep(vbox);
    pack_in_hbox(gtk_label_new(_("column headings")), vbox, 5);
    const char *heads[] = {"(1), (2), (3), ...", "I, II, III, ...", "A, B, C, ...",
                           _("Use model names")};
    for (int i = 0; i < 4; i++) {
        w->heads[i] = int_radio(vbox, i > 0 ? w->heads[0] : nullptr, heads[i], i, colheads);
    }
    vbox_add_hsep(vbox);
    w->se_radio = int_radio(vbox, nullptr, _("Show standard errors in parentheses"), 0, use_tstats);
    w->t_radio = int_radio(vbox, w->se_radio, _("Show t-statistics in parentheses"), 1, use_tstats);
    vbox_add_hsep(vbox);
    w->pv_check = int_check(vbox, _("Show p-values"), do_pvals);
    w->ast_check = int_check(vbox, _("Show significance asterisks"), do_asts);
    vbox_add_hsep(vbox);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Show")), FALSE, FALSE, 5);
    w->spin = gtk_spin_button_new_with_range(*fmt == 'g' ? 2 : 0, 6, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(w->spin), *figs);
    g_signal_connect(G_OBJECT(w->spin), "value-changed", G_CALLBACK(set_int_from_spin), figs);
    gtk_box_pack_start(GTK_BOX(hbox), w->spin, FALSE, FALSE, 5);
    w->combo = gtk_combo_box_text_new();
    combo_box_append_text(w->combo, _("significant figures"));
    combo_box_append_text(w->combo, _("decimal places"));
    gtk_combo_box_set_active(GTK_COMBO_BOX(w->combo), *fmt == 'g' ? 0 : 1);
    // The handler adjusts the spinner's range, so the spinner has to exist and the first entry has
    // to be set before this connection.
    g_signal_connect(G_OBJECT(w->combo), "changed", G_CALLBACK(modeltab_format_changed), w);
    gtk_box_pack_start(GTK_BOX(hbox), w->combo, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
    GtkWidget *reset = gtk_button_new_with_label(_("Reset"));
    g_signal_connect(G_OBJECT(reset), "clicked", G_CALLBACK(modeltab_reset), w);
    gtk_container_add(GTK_CONTAINER(bbox), reset);
    cancel_delete_button(bbox, dialog);
    GtkWidget *ok = ok_validate_button(bbox, &ret, nullptr);
    g_signal_connect_swapped(G_OBJECT(ok), "clicked", G_CALLBACK(gtk_widget_destroy), dialog);
    gtk_widget_grab_default(ok);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_widget_show_all(dialog);
    // ret is read after show_all, which relies on the blocking dialog holding the call until it is
    // closed. It is still -1 unless OK changed it.
    return ret;
}
