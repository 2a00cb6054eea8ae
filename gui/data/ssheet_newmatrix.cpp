// The "Matrix" dialog: a new user matrix from series, from a formula, or
// of a given size and fill value, which then opens in the matrix editor.
#include <cmath>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "ssheet_priv.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fncall.h"
#include "gui_utils.h"
#include "library.h"
#include "selector.h"
#include "sikvo.h"

namespace {

// Holds what the dialog collects until it can be turned into one matrix definition.
// real_gui_new_matrix creates this record, run_matrix_dialog binds the widgets to it, and
// matrix_dialog_ok fills in the name and the chosen source. After that, either
// gui_matrix_from_list builds the matrix from selected series, or a single command line is run
// and, once it has worked, logged.
struct new_matrix_record {
    char name[32] = "";
    int rows = 2;
    int cols = 2;
    double fill = 0;
    std::string formula;
    bool has_formula = false;
    // Works both ways: before the dialog it says whether the series choice is offered, and after
    // OK it says whether that choice was taken.
    int use_series = 1;
    sikvo_matrix *matrix = nullptr;
};

// Widgets and targets shared by the signal handlers. rec and result point at locals of the
// callers, so they are valid only while those calls are running.
struct matrix_dialog {
    GtkWidget *dlg = nullptr;
    GtkWidget *name_entry = nullptr;
    GtkWidget *fill_entry = nullptr;
    GtkWidget *numeric = nullptr;
    GtkWidget *formula_entry = nullptr;
    new_matrix_record *rec = nullptr;
    int *result = nullptr;
};

// Reads the chosen source from which widgets are sensitive, not from the radio buttons, so
// choose_source must have kept them in step. A rejected input returns with the dialog still open
// for another try, and each such return puts the result back to -1 so that a later cancel isn't
// taken for OK.
void matrix_dialog_ok(GtkWidget *, matrix_dialog *md)
{
    new_matrix_record *rec = md->rec;
    *md->result = 0;
    gchar *name = entry_box_get_trimmed_text(md->name_entry);
    if (name == nullptr || *name == '\0') {
        g_free(name);
        infobox(_("You must give the matrix a name"));
        *md->result = -1;
        return;
    }
    // An insensitive name entry holds a name fixed by the caller, so it isn't validated as a new
    // one.
    if (gtk_widget_is_sensitive(md->name_entry) &&
        gui_validate_varname(name, TYPE_MATRIX, md->dlg) != 0) {
        g_free(name);
        *md->result = -1;
        return;
    }
    g_strlcpy(rec->name, name, sizeof rec->name);
    g_free(name);
    rec->use_series = 0;
    // At most one of the formula entry and the numeric grid is sensitive; when neither is, the
    // source is the series list.
    if (gtk_widget_is_sensitive(md->formula_entry)) {
        gchar *f = entry_box_get_trimmed_text(md->formula_entry);
        if (f == nullptr || *f == '\0') {
            g_free(f);
            errbox(_("The matrix formula is empty"));
            *md->result = -1;
            return;
        }
        rec->formula = f;
        rec->has_formula = true;
        g_free(f);
    } else if (gtk_widget_is_sensitive(md->numeric)) {
        int err = 0;
        double x = gui_double_from_string(gtk_entry_get_text(GTK_ENTRY(md->fill_entry)), &err);
        if (err) {
            // Selects the whole text so that typing replaces the bad number.
            gtk_editable_select_region(GTK_EDITABLE(md->fill_entry), 0, -1);
            *md->result = -1;
            return;
        }
        rec->fill = x;
    } else {
        rec->use_series = 1;
    }
    // Comes last, because the entries read above go away with the dialog.
    gtk_widget_destroy(md->dlg);
}

// A change of choice emits "toggled" twice, once for the button going off and once for the one
// coming on; only the latter counts. With which at 2 the formula entry goes grey and the grid is
// enabled; with 0 both are grey.
void choose_source(GtkToggleButton *b, matrix_dialog *md)
{
    if (!gtk_toggle_button_get_active(b)) {
        return;
    }
    int which = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "which"));
    gtk_widget_set_sensitive(md->formula_entry, which == 1);
    gtk_widget_set_sensitive(md->numeric, which == 2);
}

GtkWidget *source_button(GtkWidget *vbox, GtkWidget *group, const char *label, int which,
                         matrix_dialog *md)
{
    // GTK makes the first button of a group active by itself. That happens before the handler is
    // connected, so run_matrix_dialog has to set the starting sensitivity itself.
    GtkWidget *b = group == nullptr ? gtk_radio_button_new_with_label(nullptr, label)
                                    : gtk_radio_button_new_with_label_from_widget(
                                          GTK_RADIO_BUTTON(group), label);
    g_object_set_data(G_OBJECT(b), "which", GINT_TO_POINTER(which));
    g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(choose_source), md);
    pack_in_hbox(b, vbox, 0);
    return b;
}

// Returns w rather than the box around it, so callers can store or grey the widget itself.
GtkWidget *indented(GtkWidget *vbox, GtkWidget *w)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(" "), FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), w, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    return w;
}

// Ties a spin button, limited to 1 to 1000, to an int in the record. The handler gets target
// itself, so the int must outlive the widget, and matrix_dialog_ok has no need to read the spins.
GtkWidget *size_spin(GtkWidget *grid, int row, const char *label, int *target)
{
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(label), 0, row, 1, 1);
    GtkWidget *spin = gtk_spin_button_new_with_range(1, 1000, 1);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 0);
    // Set before the handler is connected, so that showing the starting value doesn't count as a
    // change.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), *target);
    gtk_entry_set_width_chars(GTK_ENTRY(spin), 4);
    g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(set_int_from_spin), target);
    gtk_grid_attach(GTK_GRID(grid), spin, 1, row, 1, 1);
    return spin;
}

GtkWidget *numeric_table(matrix_dialog *md)
{
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    size_spin(grid, 0, _("Number of rows:"), &md->rec->rows);
    size_spin(grid, 1, _("Number of columns:"), &md->rec->cols);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(_("Initial fill value:")), 0, 2, 1, 1);
    // Unlike the two sizes, the fill is kept as text and parsed only at OK, where bad input can be
    // refused.
    md->fill_entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(md->fill_entry), 31);
    gtk_entry_set_width_chars(GTK_ENTRY(md->fill_entry), 16);
    gtk_entry_set_text(GTK_ENTRY(md->fill_entry), "0");
    gtk_entry_set_activates_default(GTK_ENTRY(md->fill_entry), TRUE);
    gtk_grid_attach(GTK_GRID(grid), md->fill_entry, 1, 2, 1, 1);
    return grid;
}

// Returns 0 after an accepted OK and -1 otherwise. The result starts at -1, so closing the window
// by any other way counts as a cancel.
int run_matrix_dialog(matrix_dialog *md, const char *name, GtkWidget *parent, int fncall)
{
    int result = -1;
    md->result = &result;
    char *proposed = nullptr;
    if (fncall) {
        // May clear use_series, which then leaves out the series button below, and may propose a
        // name, which is freed once the entry has its own copy.
        get_fncall_param_info(parent, &md->rec->use_series, &proposed);
    }
    md->dlg = sikvo_dialog_new("Matrix", parent, DIALOG_MODAL | DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(md->dlg));
    pack_in_hbox(gtk_label_new(_("New matrix")), vbox, 5);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Name:")), FALSE, FALSE, 0);
    md->name_entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(md->name_entry), 31);
    gtk_entry_set_width_chars(GTK_ENTRY(md->name_entry), 24);
    if (name != nullptr) {
        gtk_entry_set_text(GTK_ENTRY(md->name_entry), name);
        gtk_widget_set_sensitive(md->name_entry, FALSE);
    } else {
        if (proposed != nullptr) {
            gtk_entry_set_text(GTK_ENTRY(md->name_entry), proposed);
        }
        gtk_entry_set_activates_default(GTK_ENTRY(md->name_entry), TRUE);
    }
    free(proposed);
    gtk_box_pack_start(GTK_BOX(hbox), md->name_entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);

    bool series_ok = md->rec->use_series != 0;
    GtkWidget *first = nullptr;
    if (series_ok) {
        first = source_button(vbox, nullptr, _("Build from series"), 0, md);
    }
    // With no series button, first is null and this button starts the group; otherwise it joins
    // it.
    GtkWidget *fbutton = source_button(vbox, first, _("Build from formula"), 1, md);
    md->formula_entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(md->formula_entry), 512);
    gtk_entry_set_width_chars(GTK_ENTRY(md->formula_entry), 32);
    gtk_entry_set_activates_default(GTK_ENTRY(md->formula_entry), TRUE);
    indented(vbox, md->formula_entry);
    GtkWidget *nbutton = source_button(vbox, fbutton, _("Build numerically"), 2, md);
    md->numeric = indented(vbox, numeric_table(md));
    gtk_widget_set_sensitive(md->numeric, FALSE);
    if (fncall) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fbutton), TRUE);
        // Called directly because set_active emits nothing when the button is already active, as
        // it is when it started the group.
        choose_source(GTK_TOGGLE_BUTTON(fbutton), md);
    } else if (series_ok) {
        gtk_widget_set_sensitive(md->formula_entry, FALSE);
    } else {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(nbutton), TRUE);
        choose_source(GTK_TOGGLE_BUTTON(nbutton), md);
    }
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(md->dlg));
    cancel_delete_button(bbox, md->dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(matrix_dialog_ok), md);
    gtk_widget_grab_default(ok);
    // The result is read straight after this call, so the dialog must be finished by then; hence
    // the DIALOG_BLOCKING flag above.
    gtk_widget_show_all(md->dlg);
    return result;
}

// Runs when the series selection is accepted: it takes the rows from t1 to t2 of the chosen
// series, stores them under the name in the record, and logs the matching command only if that
// worked.
int gui_matrix_from_list(selector *sr)
{
    auto *rec = (const new_matrix_record *) selector_get_data(sr);
    const char *buf = selector_list(sr);
    if (rec == nullptr) {
        return 1;
    }
    if (buf == nullptr || *buf == '\0') {
        errbox("No variables are selected");
        return 1;
    }
    int err = 0;
    int *list = command_list_from_string(buf, &err);
    if (err) {
        return err;
    }
    sikvo_matrix *m = sikvo_matrix_data_subset(list, dataset, dataset->t1, dataset->t2, 2, &err);
    if (!err) {
        err = user_var_add_or_replace(rec->name, TYPE_MATRIX, m);
    }
    if (err) {
        gui_errmsg(err);
    } else {
        std::string line = std::string("matrix ") + rec->name + " = {";
        // list[0] is the count and the series numbers follow it: a list of 2, 3, 5 naming x and y
        // gives "matrix m = {x,y}".
        for (int i = 1; i <= list[0]; i++) {
            line += std::string(i > 1 ? "," : "") + dataset->varname[list[i]];
        }
        add_command_to_stack((line + "}").c_str(), 0);
    }
    free(list);
    return err;
}

// The numeric matrix's line: its fill as the language writes numbers.
std::string numeric_line(const new_matrix_record *rec)
{
    char dims[32];
    snprintf(dims, sizeof dims, "(%d,%d)", rec->rows, rec->cols);
    if (!std::isfinite(rec->fill)) {
        return std::string("matrix ") + rec->name + " = ones" + dims + " * 0/0";
    }
    return std::string("matrix ") + rec->name + " = zeros" + dims + " + " + sheet_number(rec->fill);
}

// Passes the address of a local pointer, so the call has to block until the window is done with
// it.
void edit_new_matrix_blocking(sikvo_matrix *m, const char *name)
{
    Spreadsheet *sheet = matrix_sheet_new(m, name, SHEET_NEW_MATRIX);
    if (sheet != nullptr) {
        real_show_worksheet(&sheet, SHEET_NEW_MATRIX, 1);
    }
}

} // namespace

// A non-null name is fixed and can't be edited in the dialog. A nonzero fncall means a
// function-call dialog is asking: the formula choice comes first, and a numeric matrix is edited
// before control returns.
void real_gui_new_matrix(sikvo_matrix *m, const char *name, GtkWidget *parent, int fncall)
{
    new_matrix_record rec;
    rec.matrix = m;
    if (name != nullptr) {
        g_strlcpy(rec.name, name, sizeof rec.name);
    }
    matrix_dialog md;
    md.rec = &rec;
    if (run_matrix_dialog(&md, name, parent, fncall) < 0) {
        return;
    }
    // gui_matrix_from_list does its own storing and logging, so nothing below applies to this
    // source.
    if (rec.use_series) {
        simple_selection_with_data(MATRIX_FROM_SERIES, "Define matrix", gui_matrix_from_list,
                                   nullptr, &rec);
        return;
    }
    // The same text is run and then logged, so the log repeats exactly what was done: name m and
    // formula I(3) give "matrix m = I(3)".
    std::string line = rec.has_formula ? std::string("matrix ") + rec.name + " = " + rec.formula
                                       : numeric_line(&rec);
    int err = gui_run_genr(line.c_str(), dataset, OPT_NONE, nullptr);
    if (err) {
        gui_errmsg(err);
        return;
    }
    sikvo_matrix *made = get_matrix_by_name(rec.name);
    if (made == nullptr) {
        return;
    }
    add_command_to_stack(line.c_str(), 0);
    // A formula has already set every value; only the numeric matrix goes on to the editor.
    if (rec.has_formula) {
        return;
    }
    if (fncall) {
        edit_new_matrix_blocking(made, rec.name);
    } else {
        gui_edit_matrix(made, rec.name, SHEET_NEW_MATRIX);
    }
}

void gui_new_matrix(GtkWidget *parent)
{
    real_gui_new_matrix(nullptr, nullptr, parent, 0);
}

void fncall_add_matrix(GtkWidget *parent)
{
    real_gui_new_matrix(nullptr, nullptr, parent, 1);
}
