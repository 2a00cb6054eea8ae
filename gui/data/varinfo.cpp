// The series attributes dialog: name, description or formula, display
// name, compaction method, the discrete and coded marks and the ID number
// of one series, with Previous and Next through the main window's list.
#include <algorithm>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "varinfo.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "helpfiles.h"
#include "library.h"
#include "library_stats.h"
#include "sikvo.h"
#include "ssheet.h"
#include "textbuf.h"
#include "toolbar.h"

namespace {

// Shows one series in a window of widgets and writes back what the user altered. The widgets are
// built for the series given at opening, and varinfo_insert_info refills them when another is
// chosen. Edit handlers compare a widget with the dataset and set its flag in changed, one per
// VSET_ value, which also switches the Apply button. Apply and OK run really_set_variable_info,
// which works through the flags in order and stops at the first failure. While code fills the
// widgets or rebuilds the main list, loading keeps the change handlers quiet.
enum { VSET_NAME, VSET_LABEL, VSET_DISPLAY, VSET_COMPACT, VSET_DISCRETE, VSET_CODED, VSET_ID,
       VSET_N };

// The order must match the COMPACT_ codes, because the combo position is compared with the series'
// method and stored as it. N_ only marks the strings; they are translated when the combo is
// filled.
const char *compact_methods[] = {
    N_("not set"), N_("sum of observations"), N_("average of observations"),
    N_("first observation"), N_("last observation"), N_("specific day in week"),
    N_("spread (MIDAS)"),
};

// One per dialog, created in varinfo_dialog and deleted by free_vsettings. Some pointers stay null
// depending on the series and the data: label_buf and label_combo exclude each other, id_spin
// exists only where the ID can move, and compaction_combo only for time series. Code using these
// has to test them or know that they were built.
struct vsettings {
    int varnum = 0;
    // Nonzero while the description field holds a formula, so that applying it recomputes the
    // series instead of setting its label.
    int formula = 0;
    GtkWidget *dlg = nullptr;
    GtkWidget *name_entry = nullptr;
    GtkWidget *label_combo = nullptr;
    GtkWidget *label_label = nullptr;
    GtkWidget *label_entry = nullptr;
    GtkWidget *display_entry = nullptr;
    GtkWidget *compaction_combo = nullptr;
    GtkWidget *discrete_check = nullptr;
    GtkWidget *coded_check = nullptr;
    GtkWidget *vlabels_text = nullptr;
    GtkWidget *id_spin = nullptr;
    GtkWidget *id_label = nullptr;
    GtkWidget *apply = nullptr, *up = nullptr, *down = nullptr;
    // When set, label_entry is a text view and not an entry; label_text relies on this to choose
    // how to read it.
    GtkTextBuffer *label_buf = nullptr;
    char changed[VSET_N] = {};
    // Also read by maybe_reset_varinfo_dialog, so that a cursor move made by this dialog does not
    // come back as a request to load a series.
    bool loading = false;
};

// The dialog now open, or null; this is how maybe_reset_varinfo_dialog finds it.
vsettings *active_varinfo;

// Decides whether the label can be offered as a formula: the series must be generated, and its
// label neither empty nor ended by a full stop. For a generated series "log(x)" passes, while "Log
// of x." is taken as prose.
bool formula_ok(int v)
{
    const char *s = series_get_label(dataset, v);
    size_t n = s != nullptr ? strlen(s) : 0;
    return series_is_generated(dataset, v) && n > 0 && s[n - 1] != '.';
}

bool is_parent(int v) { return series_is_parent(dataset, v) != 0; }

int last_of_values(void) { return dataset->n - 1; }

// Looks at observations 0 to n - 1, the whole series and not just a current sample.
bool discrete_valued(int v) { return sikvo_isdiscrete(0, last_of_values(), dataset->Z[v]) != 0; }

// A series found to be a dummy is refused even though its values are integers.
bool codable(int v)
{
    return series_is_integer_valued(dataset, v) && !sikvo_isdummy(0, last_of_values(), dataset->Z[v]);
}

// A series with no method but a MIDAS period is shown as spread. The choice shown can thus differ
// from the method stored, and the change handler compares with the one shown.
int compact_choice(int v)
{
    int m = series_get_compact_method(dataset, v);
    return m == COMPACT_NONE && series_get_midas_period(dataset, v) >= 1 ? COMPACT_SPREAD : m;
}

bool ts_data(void) { return dataset->structure == TIME_SERIES || dataset->structure == SPECIAL_TIME_SERIES; }

// Series up to the higher of the two limits keep their IDs: with limits 3 and 5, the first movable
// ID is 6.
int lowest_movable_id(void) { return std::max(max_untouchable_series_ID(), max_varno_in_saved_lists()) + 1; }

// g_strstrip trims the copy in place and returns it, so the caller has one string to free with
// g_free.
gchar *entry_text(GtkWidget *w) { return g_strstrip(g_strdup(gtk_entry_get_text(GTK_ENTRY(w)))); }

// The caller frees the result in both cases.
gchar *label_text(vsettings *vs)
{
    return vs->label_buf != nullptr ? textview_get_normalized_line(vs->label_entry)
                                    : entry_text(vs->label_entry);
}

bool any_change(const vsettings *vs)
{
    for (char c : vs->changed) {
        if (c) {
            return true;
        }
    }
    return false;
}

// A false value matters too: typing the old text back clears the flag, and Apply goes grey again
// once no other flag is set.
void set_flag(vsettings *vs, int which, bool differs)
{
    vs->changed[which] = differs;
    gtk_widget_set_sensitive(vs->apply, any_change(vs));
}

// ---- change flags ----

void varinfo_text_changed(GtkWidget *w, vsettings *vs)
{
    // Filling the widgets from code also emits the changed signal, and that must not count as an
    // edit.
    if (vs->loading) {
        return;
    }
    int v = vs->varnum;
    if (w == vs->name_entry) {
        gchar *s = entry_text(w);
        set_flag(vs, VSET_NAME, strcmp(s, dataset->varname[v]) != 0);
        g_free(s);
    } else if (w == vs->display_entry) {
        gchar *s = entry_text(w);
        set_flag(vs, VSET_DISPLAY, g_strcmp0(s, series_get_display_name(dataset, v)) != 0);
        g_free(s);
    } else {
        // Reached for the one-line entry and, with a null w, for the text view's buffer. A missing
        // label compares as empty text.
        gchar *s = label_text(vs);
        const char *cur = series_get_label(dataset, v);
        set_flag(vs, VSET_LABEL, strcmp(s, cur != nullptr ? cur : "") != 0);
        g_free(s);
    }
}

void varinfo_id_changed(GtkSpinButton *s, vsettings *vs)
{
    if (!vs->loading) {
        set_flag(vs, VSET_ID, gtk_spin_button_get_value_as_int(s) != vs->varnum);
    }
}

void varinfo_compact_changed(GtkComboBox *c, vsettings *vs)
{
    if (!vs->loading) {
        set_flag(vs, VSET_COMPACT, gtk_combo_box_get_active(c) != compact_choice(vs->varnum));
    }
}

void varinfo_discrete_changed(GtkToggleButton *b, vsettings *vs)
{
    if (!vs->loading) {
        bool on = gtk_toggle_button_get_active(b);
        set_flag(vs, VSET_DISCRETE, on != (series_is_discrete(dataset, vs->varnum) != 0));
    }
}

void varinfo_coded_changed(GtkToggleButton *b, vsettings *vs)
{
    if (!vs->loading) {
        bool on = gtk_toggle_button_get_active(b);
        set_flag(vs, VSET_CODED, on != (series_is_coded(dataset, vs->varnum) != 0));
    }
}

// Formula is entry 1 of the combo and Description entry 0, as label_rows adds them. This handler
// does not look at loading, so resetting the combo from code resets the mode as well.
void vset_toggle_formula(GtkComboBox *c, vsettings *vs) { vs->formula = gtk_combo_box_get_active(c) == 1; }

// ---- applying ----

int try_regenerate_var(int v, const char *s)
{
    // The message is shown here, as for every other failure below, so the caller only has to look
    // for a nonzero result.
    if (s == nullptr || *s == '\0') {
        gui_errmsg(13);
        return 13;
    }
    // The user may type the formula with its own equals sign: for series y, "= log(x)" becomes the
    // line "y=log(x)".
    while (*s == '=' || *s == ' ') {
        s++;
    }
    gchar *line = g_strdup_printf("%s=%s", dataset->varname[v], s);
    PRN *prn = nullptr;
    // Collects what generate prints, so that a failure can show its specific message; the general
    // text for the error code is used when nothing was printed.
    bufopen(&prn);
    int err = generate(line, dataset, TYPE_SERIES, 0, prn);
    if (err) {
        const char *msg = prn != nullptr ? sikvo_print_get_buffer(prn) : nullptr;
        if (msg != nullptr && *msg != '\0') {
            errbox(msg);
        } else {
            gui_errmsg(err);
        }
    } else {
        // Only a line that worked goes into the command record.
        lib_command_strcpy(line);
        record_command_verbatim();
    }
    sikvo_print_destroy(prn);
    g_free(line);
    return err;
}

bool apply_name(vsettings *vs)
{
    gchar *name = entry_text(vs->name_entry);
    int err = do_rename_variable(vs->varnum, name, vs->dlg);
    g_free(name);
    return err == 0;
}

bool apply_label(vsettings *vs)
{
    int v = vs->varnum;
    gchar *s = label_text(vs);
    bool ok = true;
    // In formula mode the text is run as a new definition of the series, and no label is set here.
    // Otherwise the change is recorded only when series_record_label reports one.
    if (vs->formula) {
        ok = try_regenerate_var(v, s) == 0;
    } else if (series_record_label(dataset, v, s)) {
        record_varlabel_change(v, 1, 0);
    }
    g_free(s);
    return ok;
}

bool apply_display(vsettings *vs)
{
    gchar *s = entry_text(vs->display_entry);
    // Refused before anything is stored; the false result keeps the dialog open with the text as
    // typed.
    bool ok = strchr(s, '"') == nullptr;
    if (!ok) {
        warnbox(_("The display name for a variable cannot contain double quotes"));
    } else if (series_record_display_name(dataset, vs->varnum, s)) {
        record_varlabel_change(vs->varnum, 0, 1);
    }
    g_free(s);
    return ok;
}

// For a series x marked discrete, the recorded line is "setinfo x --discrete".
void record_setinfo(int v, const char *opt)
{
    gchar *line = g_strdup_printf("setinfo %s %s", dataset->varname[v], opt);
    lib_command_strcpy(line);
    record_command_verbatim();
    g_free(line);
}

// Returns no status, so the caller goes straight on to the ID number.
void apply_marks(vsettings *vs)
{
    int v = vs->varnum;
    if (vs->changed[VSET_COMPACT]) {
        int m = gtk_combo_box_get_active(GTK_COMBO_BOX(vs->compaction_combo));
        // The flag can be set although the stored method is already m. A series with a MIDAS
        // period and no method shows as spread; choosing "not set" differs from what is shown but
        // not from what is stored, so the dataset is not marked as changed.
        if (m != series_get_compact_method(dataset, v)) {
            series_set_compact_method(dataset, v, m);
            set_dataset_is_changed(dataset, 1);
        }
        vs->changed[VSET_COMPACT] = 0;
    }
    if (vs->changed[VSET_DISCRETE]) {
        bool on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(vs->discrete_check));
        series_set_discrete(dataset, v, on);
        record_setinfo(v, on ? "--discrete" : "--continuous");
        vs->changed[VSET_DISCRETE] = 0;
    }
    if (vs->changed[VSET_CODED]) {
        bool on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(vs->coded_check));
        (on ? series_set_flag : series_unset_flag)(dataset, v, VAR_CODED);
        set_dataset_is_changed(dataset, 1);
        record_setinfo(v, on ? "--coded" : "--numeric");
        vs->changed[VSET_CODED] = 0;
    }
}

void varinfo_insert_info(vsettings *vs, int v);
void select_series_row(int v);

// Each step's flag is cleared once that step has been done, so that a
// later Apply does not repeat what already went through.
bool really_set_variable_info(vsettings *vs)
{
    int v = vs->varnum;
    // Taken before the flags are cleared below, because the main list has to be refilled after a
    // new name or label even when no flag is left.
    bool listed = vs->changed[VSET_NAME] || vs->changed[VSET_LABEL];
    // The text view has no formula mode, so its label is stored directly and ahead of the other
    // steps. Clearing the flag keeps apply_label from handling it again.
    if (vs->label_buf != nullptr) {
        gchar *s = label_text(vs);
        if (series_record_label(dataset, v, s)) {
            record_varlabel_change(v, 1, 0);
        }
        g_free(s);
        vs->changed[VSET_LABEL] = 0;
    }
    // With only a long label edited, nothing is left to do but refill the main list.
    if (!any_change(vs)) {
        if (listed) {
            vs->loading = true;
            populate_varlist();
            vs->loading = false;
        }
        return true;
    }
    // From here a false return means that the steps after the failed one have not been tried, and
    // both callers leave the dialog open.
    if (vs->changed[VSET_NAME]) {
        if (!apply_name(vs)) {
            return false;
        }
        vs->changed[VSET_NAME] = 0;
    }
    if (vs->changed[VSET_LABEL]) {
        if (!apply_label(vs)) {
            return false;
        }
        vs->changed[VSET_LABEL] = 0;
    }
    if (vs->changed[VSET_DISPLAY]) {
        if (!apply_display(vs)) {
            return false;
        }
        vs->changed[VSET_DISPLAY] = 0;
    }
    apply_marks(vs);
    int newv = v;
    // Renumbering comes last because the steps before it use v as the series' index, and the
    // series sits at newv afterwards.
    if (vs->changed[VSET_ID]) {
        newv = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(vs->id_spin));
        if (dataset_renumber_variable(v, newv, dataset) == 0) {
            // The dialog follows the series to its new ID only on success; on failure varnum keeps
            // the old one, which is then the row selected below. A series x moved from 4 to 7 is
            // recorded as "dataset renumber x 7", its name read at index 7.
            vs->varnum = newv;
            set_dataset_is_changed(dataset, 1);
            gchar *line = g_strdup_printf("dataset renumber %s %d", dataset->varname[newv], newv);
            lib_command_strcpy(line);
            record_command_verbatim();
            g_free(line);
        }
        vs->changed[VSET_ID] = 0;
    }
    if (newv != v || listed) {
        // Refilling the list and moving its cursor could lead back into this dialog; with loading
        // set, maybe_reset_varinfo_dialog returns at once.
        vs->loading = true;
        populate_varlist();
        select_series_row(vs->varnum);
        vs->loading = false;
    }
    if (check_dataset_is_changed(dataset)) {
        mark_dataset_as_modified();
    }
    gtk_widget_set_sensitive(vs->apply, FALSE);
    return true;
}

void varinfo_apply(GtkWidget *, vsettings *vs)
{
    if (really_set_variable_info(vs)) {
        // Reloading clears the flags and shows what the dataset now holds, under the new ID if the
        // series was renumbered.
        varinfo_insert_info(vs, vs->varnum);
    }
}

void varinfo_ok(GtkWidget *, vsettings *vs)
{
    if (really_set_variable_info(vs)) {
        // Destroying the window runs free_vsettings, so vs must not be touched after this call.
        gtk_widget_destroy(vs->dlg);
    }
}

// Drops edits not yet applied, but does not undo what an earlier Apply has stored.
void varinfo_cancel(GtkWidget *, vsettings *vs) { gtk_widget_destroy(vs->dlg); }

// Bound to the dialog's destroy signal, so OK, Cancel and closing the window all end here. It
// gives back the lock taken in varinfo_dialog and leaves no pointer to the deleted object in
// active_varinfo.
void free_vsettings(GtkWidget *, vsettings *vs)
{
    set_dataset_locked(0);
    if (active_varinfo == vs) {
        active_varinfo = nullptr;
    }
    delete vs;
}

// ---- the main window's list ----

// The top-level row of series v in the main window's list, or -1.
int series_row(GtkTreeModel *model, int v)
{
    GtkTreeIter it;
    int row = 0;
    // Stepping stays on the top level, so child rows are neither visited nor counted.
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it), row++) {
        // Column 0 holds the ID as text. The model hands over a copy, which has to be freed on
        // each turn, before a match returns.
        gchar *id = nullptr;
        gtk_tree_model_get(model, &it, 0, &id, -1);
        int k = id != nullptr ? atoi(id) : -1;
        g_free(id);
        if (k == v) {
            return row;
        }
    }
    return -1;
}

// Null while there is no main window or list, so each caller tests the result.
GtkTreeModel *varlist_model(void)
{
    return mdata != nullptr && mdata->listbox != nullptr
               ? gtk_tree_view_get_model(GTK_TREE_VIEW(mdata->listbox))
               : nullptr;
}

// The reverse of series_row: -1 for a negative row, a row past the end or a cell with no ID.
int series_at_row(GtkTreeModel *model, int row)
{
    GtkTreeIter it;
    if (row < 0 || !gtk_tree_model_iter_nth_child(model, &it, nullptr, row)) {
        return -1;
    }
    gchar *id = nullptr;
    gtk_tree_model_get(model, &it, 0, &id, -1);
    int k = id != nullptr ? atoi(id) : -1;
    g_free(id);
    return k;
}

// Does nothing when the series has no top-level row. Moving the cursor can set off handlers of the
// main window, so callers set loading around the call.
void select_series_row(int v)
{
    GtkTreeModel *model = varlist_model();
    int row = model != nullptr ? series_row(model, v) : -1;
    if (row < 0) {
        return;
    }
    GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(mdata->listbox), path, nullptr, FALSE);
    gtk_tree_path_free(path);
}

void set_up_down(vsettings *vs)
{
    GtkTreeModel *model = varlist_model();
    int row = model != nullptr ? series_row(model, vs->varnum) : -1;
    int n = model != nullptr ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
    // Previous stops at row 1, so it never leads to row 0. In a list of 4 rows, row 1 allows only
    // Next, row 2 both and row 3 only Previous; a series not in the list allows neither.
    gtk_widget_set_sensitive(vs->up, row > 1);
    gtk_widget_set_sensitive(vs->down, row >= 0 && row < n - 1);
}

void varinfo_up_down(GtkWidget *b, vsettings *vs)
{
    GtkTreeModel *model = varlist_model();
    if (model == nullptr) {
        return;
    }
    // A series missing from the list counts as row -1, so Next looks at row 0 and Previous at row
    // -2. An ID of 0 or -1 then fails the test below and the dialog stays as it is.
    int row = series_row(model, vs->varnum) + (b == vs->up ? -1 : 1);
    int v = series_at_row(model, row);
    if (v > 0) {
        // The series is loaded explicitly below, so the cursor move must not start a load of its
        // own.
        vs->loading = true;
        select_series_row(v);
        vs->loading = false;
        varinfo_insert_info(vs, v);
    }
}

// ---- building and loading ----

// The series' value labels, one "code = label" a line; "none" when it has none.
std::string value_labels_text(int v)
{
    const series_vlabels *vl = series_get_value_labels(dataset, v);
    if (vl == nullptr) {
        return _("none");
    }
    std::string text;
    char num[64];
    for (int k = 0; k < series_vlabels_count(vl); k++) {
        // Up to 15 significant digits, with no trailing zeros: codes 1 and 2.5 give "1 = low" and,
        // on the next line, "2.5 = high". The line break goes before each entry but the first, so
        // none is left at the end.
        snprintf(num, sizeof num, "%.15g", series_vlabels_code(vl, k));
        text += std::string(k > 0 ? "\n" : "") + num + " = " + series_vlabels_label(vl, k);
    }
    return text;
}

void show_label_row(vsettings *vs, int v)
{
    // The text view layout has no selector, and its plain title stays visible.
    if (vs->label_combo == nullptr) {
        return;
    }
    // A parent series gets the plain title only, so formula mode cannot be chosen for it.
    bool selector = formula_ok(v) && !is_parent(v);
    gtk_widget_set_visible(vs->label_combo, selector);
    gtk_widget_set_visible(vs->label_label, !selector);
    gtk_combo_box_set_active(GTK_COMBO_BOX(vs->label_combo), 0);
}

// Replaces all that the widgets show, edits not yet applied included. The flags are cleared after
// the widgets are filled, and loading is released last, so the new series starts with no pending
// change.
void varinfo_insert_info(vsettings *vs, int v)
{
    // ID 0 and IDs past the end of the dataset are ignored, leaving the series on show untouched.
    if (v < 1 || v >= dataset->v) {
        return;
    }
    vs->loading = true;
    vs->varnum = v;
    vs->formula = 0;
    show_label_row(vs, v);
    gtk_entry_set_text(GTK_ENTRY(vs->name_entry), dataset->varname[v]);
    gtk_widget_set_sensitive(vs->name_entry, !is_parent(v));
    if (vs->id_spin != nullptr) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(vs->id_spin), v);
    }
    const char *label = series_get_label(dataset, v);
    if (vs->label_buf != nullptr) {
        gtk_text_buffer_set_text(vs->label_buf, label != nullptr ? label : "", -1);
    } else {
        gtk_entry_set_text(GTK_ENTRY(vs->label_entry), label != nullptr ? label : "");
    }
    const char *dn = series_get_display_name(dataset, v);
    gtk_entry_set_text(GTK_ENTRY(vs->display_entry), dn != nullptr ? dn : "");
    bool disc = series_is_discrete(dataset, v);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(vs->discrete_check), disc);
    // A series already marked stays switchable, so the mark can be taken off even when the values
    // alone would not allow it. The coded mark below follows the same rule.
    gtk_widget_set_sensitive(vs->discrete_check, disc || discrete_valued(v));
    bool coded = series_is_coded(dataset, v);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(vs->coded_check), coded);
    gtk_widget_set_sensitive(vs->coded_check, coded || codable(v));
    if (vs->compaction_combo != nullptr) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(vs->compaction_combo), compact_choice(v));
    }
    gtk_label_set_text(GTK_LABEL(vs->vlabels_text), value_labels_text(v).c_str());
    memset(vs->changed, 0, sizeof vs->changed);
    set_up_down(vs);
    gtk_widget_set_sensitive(vs->apply, FALSE);
    vs->loading = false;
}

GtkWidget *row_box(GtkWidget *vbox)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    return hbox;
}

// maxlen counts characters, and a width of 0 leaves GTK's default width.
GtkWidget *limited_entry(vsettings *vs, int maxlen, int width, const char *text)
{
    GtkWidget *e = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(e), maxlen);
    if (width > 0) {
        gtk_entry_set_width_chars(GTK_ENTRY(e), width);
    }
    gtk_entry_set_text(GTK_ENTRY(e), text != nullptr ? text : "");
    // Enter in the field activates the dialog's default button, which varinfo_buttons makes OK.
    gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
    // Connected after the text is set, so the first fill does not run the handler while other
    // widgets are still missing.
    g_signal_connect(G_OBJECT(e), "changed", G_CALLBACK(varinfo_text_changed), vs);
    return e;
}

void name_row(vsettings *vs, GtkWidget *vbox, int v)
{
    GtkWidget *hbox = row_box(vbox);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Name:")), FALSE, FALSE, 5);
    vs->name_entry = limited_entry(vs, VNAMELEN - 1, 35, dataset->varname[v]);
    gtk_box_pack_start(GTK_BOX(hbox), vs->name_entry, FALSE, FALSE, 0);
    // With a lowest movable ID of 6 and a dataset count of 10, the spin button runs from 6 to 9:
    // series 7 gets it, and series 4 gets its ID as plain text. A parent series gets a locked name
    // and no ID, and a complex subsample rules out the spin button for all.
    int lo = lowest_movable_id();
    if (is_parent(v)) {
        gtk_widget_set_sensitive(vs->name_entry, FALSE);
    } else if (!complex_subsampled() && v >= lo && lo <= dataset->v - 1) {
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("ID number:")), FALSE, FALSE, 5);
        vs->id_spin = gtk_spin_button_new_with_range(lo, dataset->v - 1, 1);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(vs->id_spin), v);
        g_signal_connect(G_OBJECT(vs->id_spin), "value-changed", G_CALLBACK(varinfo_id_changed), vs);
        gtk_box_pack_start(GTK_BOX(hbox), vs->id_spin, FALSE, FALSE, 0);
    }
    if (vs->id_spin == nullptr && !is_parent(v)) {
        gchar *s = g_strdup_printf("%s %d", _("ID number:"), v);
        vs->id_label = gtk_label_new(s);
        g_free(s);
        gtk_box_pack_start(GTK_BOX(hbox), vs->id_label, FALSE, FALSE, 5);
    }
    GtkWidget *tbar = sikvo_toolbar_new(nullptr);
    const tool_item items[] = {
        {N_("Apply"), "gtk-apply", G_CALLBACK(varinfo_apply), 0},
        {N_("Previous series"), "gtk-go-up", G_CALLBACK(varinfo_up_down), 0},
        {N_("Next series"), "gtk-go-down", G_CALLBACK(varinfo_up_down), 0},
    };
    // Matched to items by position, so a new button needs an entry in both arrays and a higher
    // loop bound.
    GtkWidget **slots[] = {&vs->apply, &vs->up, &vs->down};
    for (int i = 0; i < 3; i++) {
        *slots[i] = sikvo_toolbar_insert(tbar, &items[i], items[i].func, vs, -1);
    }
    gtk_widget_set_size_request(vs->apply, 30, -1);
    gtk_widget_set_sensitive(vs->apply, FALSE);
    gtk_box_pack_end(GTK_BOX(hbox), tbar, FALSE, FALSE, 0);
}

void label_rows(vsettings *vs, GtkWidget *vbox, int v)
{
    const char *label = series_get_label(dataset, v);
    GtkWidget *hbox = row_box(vbox);
    vs->label_label = gtk_label_new(_("Description:"));
    gtk_box_pack_start(GTK_BOX(hbox), vs->label_label, FALSE, FALSE, 5);
    // The length in bytes at opening fixes the layout for the life of the dialog: above 128 a
    // wrapping text view, otherwise a one-line entry with the description and formula selector.
    if (label != nullptr && strlen(label) > 128) {
        vs->label_buf = gtk_text_buffer_new(nullptr);
        gtk_text_buffer_set_text(vs->label_buf, label, -1);
        vs->label_entry = gtk_text_view_new_with_buffer(vs->label_buf);
        // The view holds its own reference, so the buffer lives as long as the view and label_buf
        // is only borrowed.
        g_object_unref(vs->label_buf);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(vs->label_entry), GTK_WRAP_WORD);
        gtk_text_view_set_left_margin(GTK_TEXT_VIEW(vs->label_entry), 5);
        gtk_text_view_set_right_margin(GTK_TEXT_VIEW(vs->label_entry), 5);
        gtk_text_view_set_pixels_above_lines(GTK_TEXT_VIEW(vs->label_entry), 5);
        gtk_text_view_set_pixels_below_lines(GTK_TEXT_VIEW(vs->label_entry), 5);
        // The buffer's signal names no entry, so the handler is given a null widget and takes its
        // label branch.
        g_signal_connect_swapped(G_OBJECT(vs->label_buf), "changed",
                                 G_CALLBACK(+[](vsettings *p) { varinfo_text_changed(nullptr, p); }), vs);
        GtkWidget *frame = gtk_frame_new(nullptr);
        gtk_container_add(GTK_CONTAINER(frame), vs->label_entry);
        gtk_box_pack_start(GTK_BOX(vbox), frame, TRUE, TRUE, 5);
    } else {
        vs->label_combo = gtk_combo_box_text_new();
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(vs->label_combo), _("Description:"));
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(vs->label_combo), _("Formula:"));
        gtk_combo_box_set_active(GTK_COMBO_BOX(vs->label_combo), 0);
        g_signal_connect(G_OBJECT(vs->label_combo), "changed", G_CALLBACK(vset_toggle_formula), vs);
        gtk_box_pack_start(GTK_BOX(hbox), vs->label_combo, FALSE, FALSE, 5);
        // Without this, the closing gtk_widget_show_all would show both the selector and the plain
        // title; show_label_row has to decide which of them is seen.
        gtk_widget_set_no_show_all(vs->label_combo, TRUE);
        gtk_widget_set_no_show_all(vs->label_label, TRUE);
        vs->label_entry = limited_entry(vs, 127, 0, label);
        gtk_box_pack_start(GTK_BOX(row_box(vbox)), vs->label_entry, TRUE, TRUE, 5);
        show_label_row(vs, v);
    }
    gtk_widget_grab_focus(vs->label_entry);
}

void attribute_rows(vsettings *vs, GtkWidget *vbox, int v)
{
    GtkWidget *hbox = row_box(vbox);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Display name (shown in graphs):")), FALSE,
                       FALSE, 5);
    vs->display_entry = limited_entry(vs, VNAMELEN - 1, 36, series_get_display_name(dataset, v));
    gtk_box_pack_start(GTK_BOX(hbox), vs->display_entry, FALSE, FALSE, 5);
    // For other data the combo is not built. Its flag can then never be set, so apply_marks does
    // not reach the null pointer.
    if (ts_data()) {
        hbox = row_box(vbox);
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Compaction method (for reducing frequency):")),
                           FALSE, FALSE, 5);
        vs->compaction_combo = gtk_combo_box_text_new();
        for (const char *m : compact_methods) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(vs->compaction_combo), _(m));
        }
        // Set before the handler is connected, here and for the check boxes below, so that the
        // starting state is not taken for an edit.
        gtk_combo_box_set_active(GTK_COMBO_BOX(vs->compaction_combo), compact_choice(v));
        g_signal_connect(G_OBJECT(vs->compaction_combo), "changed",
                         G_CALLBACK(varinfo_compact_changed), vs);
        gtk_box_pack_start(GTK_BOX(hbox), vs->compaction_combo, FALSE, FALSE, 5);
    }
    bool disc = series_is_discrete(dataset, v);
    vs->discrete_check = gtk_check_button_new_with_label(_("Treat this variable as discrete"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(vs->discrete_check), disc);
    gtk_widget_set_sensitive(vs->discrete_check, disc || discrete_valued(v));
    g_signal_connect(G_OBJECT(vs->discrete_check), "toggled", G_CALLBACK(varinfo_discrete_changed), vs);
    gtk_box_pack_start(GTK_BOX(row_box(vbox)), vs->discrete_check, FALSE, FALSE, 5);
    vs->coded_check = gtk_check_button_new_with_label(_("Numeric values represent an encoding"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(vs->coded_check),
                                 codable(v) && series_is_coded(dataset, v));
    gtk_widget_set_sensitive(vs->coded_check, codable(v));
    g_signal_connect(G_OBJECT(vs->coded_check), "toggled", G_CALLBACK(varinfo_coded_changed), vs);
    gtk_box_pack_start(GTK_BOX(row_box(vbox)), vs->coded_check, FALSE, FALSE, 5);
    // the labels come with the data file; shown here, not edited
    hbox = row_box(vbox);
    GtkWidget *title = gtk_label_new(_("Value labels:"));
    gtk_widget_set_valign(title, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(hbox), title, FALSE, FALSE, 5);
    vs->vlabels_text = gtk_label_new(value_labels_text(v).c_str());
    gtk_label_set_selectable(GTK_LABEL(vs->vlabels_text), TRUE);
    gtk_label_set_xalign(GTK_LABEL(vs->vlabels_text), 0.0);
    gtk_box_pack_start(GTK_BOX(hbox), vs->vlabels_text, FALSE, FALSE, 5);
}

void varinfo_buttons(vsettings *vs)
{
    GtkWidget *area = gtk_dialog_get_action_area(GTK_DIALOG(vs->dlg));
    GtkWidget *b = close_button(area);
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(varinfo_cancel), vs);
    b = ok_button(area);
    // GTK lets a widget become the default only once this is set, so it has to come before the
    // grab.
    gtk_widget_set_can_default(b, TRUE);
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(varinfo_ok), vs);
    gtk_widget_grab_default(b);
    context_help_button(area, SETINFO);
}

} // namespace

void varinfo_dialog(int varnum)
{
    // Tested from left to right: the dataset must exist before its count is read, and
    // maybe_raise_dialog is asked only for a valid ID. Series 0 is refused.
    if (dataset == nullptr || varnum < 1 || varnum >= dataset->v || maybe_raise_dialog()) {
        return;
    }
    auto *vs = new vsettings;
    vs->varnum = varnum;
    vs->dlg = sikvo_dialog_new(_("sikvo: variable attributes"), nullptr,
                               DIALOG_BLOCKING | DIALOG_RESIZABLE);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(vs->dlg));
    name_row(vs, vbox, varnum);
    label_rows(vs, vbox, varnum);
    attribute_rows(vs, vbox, varnum);
    varinfo_buttons(vs);
    // Needs the buttons made in name_row and the varnum set above.
    set_up_down(vs);
    g_signal_connect(G_OBJECT(vs->dlg), "destroy", G_CALLBACK(free_vsettings), vs);
    // Paired with the unlock in free_vsettings, which is connected by now, so however the dialog
    // is closed the lock is released.
    set_dataset_locked(1);
    active_varinfo = vs;
    gtk_widget_show_all(vs->dlg);
}

// Brings an open dialog to the front and, when the main window's active series is another one,
// loads that series first. Without a dialog, or while the dialog itself is changing the list, it
// does nothing.
void maybe_reset_varinfo_dialog(void)
{
    vsettings *vs = active_varinfo;
    if (vs == nullptr || vs->loading || mdata == nullptr) {
        return;
    }
    int v = mdata->active_var;
    // Reloading the series already shown would throw away edits not yet applied, so the same ID is
    // left alone.
    if (v > 0 && v != vs->varnum) {
        varinfo_insert_info(vs, v);
    }
    gtk_window_present(GTK_WINDOW(vs->dlg));
}
