// The lag-order dialog of the selection dialog: per series of the regressor
// and instrument lists a range of lags or a list of specific lags, and the
// lags of the dependent variable switched on or off.
#include <cstdlib>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "helpfiles.h"
#include "lagpref.h"
#include "selector_priv.h"
#include "sikvo.h"

namespace {

// Markers of the row list for the rows without settings.
enum { ROW_INSTRUMENTS = -97, ROW_YX_CHECK = -98, ROW_YW_CHECK = -96, ROW_SEP = -100 };
// lmin and lmax after OK when no range applies.
const int NO_RANGE = 66666;

// The settings and widgets of one table row. A v of -1 marks the default row, whose changes are
// copied to the rows after it; any other v is a series ID. The widgets belong to the dialog, so
// the pointers are only good until it is destroyed.
struct lag_row_info {
    int v = -1;
    // Counted from 1, so it doubles as the index of the following row in rows.
    int pos = 0;
    int nrows = 0;
    int lmin = 0, lmax = 0;
    int context = 0;
    std::string lspec;
    // Tells whether lspec counts. The entry's handler sets it even for an empty text, so store_row
    // also tests lspec for emptiness.
    bool has_spec = false;
    GtkWidget *spin1 = nullptr, *spin2 = nullptr;
    GtkWidget *entry = nullptr;
    GtkWidget *toggle = nullptr;
    // Points at the first element of the vector that holds this row. Growing that vector after
    // make_rows would leave it dangling.
    lag_row_info *rows = nullptr;
};

bool dependent_row(const lag_row_info *r)
{
    return r->context == LAG_Y_X || r->context == LAG_Y_W;
}

// The later rows of the same context as the default row r.
template <typename F> void for_later_rows(lag_row_info *r, F f)
{
    // Only a default row passes its changes on. An ordinary row stops here, which also ends the
    // chain when a copied value fires that row's own handler.
    if (r->v != -1) {
        return;
    }
    // With the default row at index 0, pos is 1 and the loop starts at index 1. The context test
    // keeps a regressor default away from the instruments and from the dependent variable's rows.
    for (int i = r->pos; i < r->nrows; i++) {
        lag_row_info *o = &r->rows[i];
        if (o->context == r->context) {
            f(o);
        }
    }
}

// Keeps lmin <= lmax by dragging the other spin button along. With a range of 1 to 4, raising the
// minimum to 6 sets the second button to 6; that fires this handler again, which stores lmax = 6.
// The strict comparisons end the recursion there.
void lag_set_callback(GtkSpinButton *spin, gpointer)
{
    auto *r = (lag_row_info *) g_object_get_data(G_OBJECT(spin), "vlinfo");
    if (r == nullptr) {
        return;
    }
    int val = gtk_spin_button_get_value_as_int(spin);
    bool first = GTK_WIDGET(spin) == r->spin1;
    if (first) {
        r->lmin = val;
        if (gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(r->spin2)) < val) {
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(r->spin2), val);
        }
    } else {
        r->lmax = val;
        if (gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(r->spin1)) > val) {
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(r->spin1), val);
        }
    }
    // Only the bound that was changed is copied. If the other one was dragged along, its nested
    // call has already copied it.
    for_later_rows(r, [first, val](lag_row_info *o) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(first ? o->spin1 : o->spin2), val);
    });
}

void lag_entry_callback(GtkEntry *entry, lag_row_info *r)
{
    const char *s = gtk_entry_get_text(entry);
    r->lspec = s != nullptr ? s : "";
    r->has_spec = true;
    // Setting the text fires "changed" on each later entry, so those rows update their own lspec
    // through this same handler.
    for_later_rows(r, [s](lag_row_info *o) { gtk_entry_set_text(GTK_ENTRY(o->entry), s); });
}

// Switches a row between range and list by making just one of the two editable. The stored values
// stay as they are; lag_toggle_register decides on OK which of them counts.
void activate_specific_lags(GtkToggleButton *b, lag_row_info *r)
{
    bool on = gtk_toggle_button_get_active(b);
    gtk_widget_set_sensitive(r->entry, on);
    gtk_widget_set_sensitive(r->spin1, !on);
    gtk_widget_set_sensitive(r->spin2, !on);
    gtk_widget_grab_focus(on ? r->entry : r->spin1);
    for_later_rows(r, [on](lag_row_info *o) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->toggle), on);
    });
}

// Handler of the check box above a dependent variable row. Switching it off greys out the whole
// row, and lag_toggle_register later takes that greyed state as meaning no lags.
void activate_y_lags(GtkToggleButton *b, lag_row_info *r)
{
    bool on = gtk_toggle_button_get_active(b);
    gtk_widget_set_sensitive(r->spin1, on);
    gtk_widget_set_sensitive(r->spin2, on);
    gtk_widget_set_sensitive(r->toggle, on);
    bool specific = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r->toggle));
    // The entry needs both switches: the check box for the lags as a whole and the row's own
    // toggle for specific lags.
    gtk_widget_set_sensitive(r->entry, on && specific);
    if (on) {
        r->lmin = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(r->spin1));
        r->lmax = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(r->spin2));
    }
    // Takes effect at once, not on OK, which is why lags_dialog_driver saves both flags and puts
    // them back on cancel.
    enable_lags_for_context(r->context == LAG_Y_X ? LAG_Y_X : LAG_Y_W, on);
}

// Turns the widget states into what store_row reads. Dependent lags switched off give NO_RANGE and
// no list; an active toggle gives NO_RANGE but keeps the list; otherwise the range counts and any
// text left in the entry is ignored. It needs the widgets alive.
void lag_toggle_register(GtkWidget *, std::vector<lag_row_info> *rows)
{
    for (lag_row_info &r : *rows) {
        if (dependent_row(&r) && !gtk_widget_get_sensitive(r.spin1) &&
            !gtk_widget_get_sensitive(r.entry)) {
            r.lmin = r.lmax = NO_RANGE;
            r.has_spec = false;
        } else if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r.toggle))) {
            r.lmin = r.lmax = NO_RANGE;
        } else {
            r.has_spec = false;
        }
    }
}

// Keeps the trend series out, going by their names. The caller must have checked that v lies
// within the dataset, since it indexes varname directly.
bool laggable_name(int v)
{
    const char *name = dataset->varname[v];
    return strcmp(name, "time") != 0 && strcmp(name, "timesq") != 0;
}

GtkWidget *first_lag_list(selector *sr)
{
    return lag_model_code(sr->ci) ? sr->right_list1 : sr->right_list2;
}

GtkWidget *second_lag_list(selector *sr)
{
    // A null view makes get_laggable_vars return 0, so models without instruments get no
    // instrument section.
    return instrument_lag_code(sr->ci) ? sr->right_list2 : nullptr;
}

// A result of 0 means that no rows for lags of the dependent variable are offered; build_row_list
// tests yv > 0 before adding them beside other series.
int dialog_depvar(selector *sr)
{
    int ci = sr->ci;
    if (ci == ARIMA || ci == VLAGSEL || ci == DPANEL || ci == MIDASREG || ci == VAR ||
        ci == VECM) {
        return 0;
    }
    return selector_get_depvar_number(sr);
}

// The row list: series, -1 for default rows and the markers.
std::vector<int> build_row_list(selector *sr, int yv, int nx, int nw)
{
    // For yv = 3, regressors 5 and 6 and instrument 7 the result is -1, 5, 6, ROW_YX_CHECK, 3,
    // ROW_SEP, ROW_INSTRUMENTS, 7, ROW_YW_CHECK, 3. The order matters: each marker sets the
    // context of the entries after it, and the dependent variable directly follows its check box.
    std::vector<int> list;
    auto laggables = [](GtkWidget *view, int context, int n) {
        // One slot more than the count because filling starts at index 1. n must come from a
        // counting pass over the same view and context, or the fill would run past the end.
        std::vector<int> ids((size_t) n + 1);
        int pos = 1;
        get_laggable_vars(view, context, ids.data(), &pos);
        return std::vector<int>(ids.begin() + 1, ids.begin() + pos);
    };
    if (nx > 0) {
        // A default row is only of use when there are at least two series to pass its values on
        // to.
        if (nx > 1) {
            list.push_back(-1);
        }
        for (int v : laggables(first_lag_list(sr), LAG_X, nx)) {
            list.push_back(v);
        }
        if (yv > 0) {
            list.insert(list.end(), {ROW_YX_CHECK, yv});
        }
    }
    if (nw > 0) {
        if (nx > 0) {
            list.push_back(ROW_SEP);
        }
        list.push_back(ROW_INSTRUMENTS);
        if (nw > 1) {
            list.push_back(-1);
        }
        for (int v : laggables(second_lag_list(sr), LAG_W, nw)) {
            list.push_back(v);
        }
        if (yv > 0) {
            list.insert(list.end(), {ROW_YW_CHECK, yv});
        }
    }
    // Only the dependent variable can have lags here. The driver has already turned away the case
    // where yv is not positive either.
    if (nx == 0 && nw == 0) {
        list.insert(list.end(), {ROW_YX_CHECK, yv});
        if (instrument_lag_code(sr->ci)) {
            list.insert(list.end(), {ROW_SEP, ROW_INSTRUMENTS, ROW_YW_CHECK, yv});
        }
    }
    return list;
}

// The setting rows of the row list with their contexts and preferences.
std::vector<lag_row_info> make_rows(const std::vector<int> &list, int context0, selector *sr)
{
    std::vector<lag_row_info> rows;
    // Carried from entry to entry until a marker changes it, so the series after ROW_INSTRUMENTS
    // get LAG_W and the one after ROW_YX_CHECK gets LAG_Y_X.
    int context = context0;
    for (int m : list) {
        if (m == ROW_INSTRUMENTS) {
            context = LAG_W;
        } else if (m == ROW_YX_CHECK) {
            context = LAG_Y_X;
        } else if (m == ROW_YW_CHECK) {
            context = LAG_Y_W;
        } else if (m != ROW_SEP) {
            lag_row_info r;
            r.v = m;
            r.context = context;
            const int *laglist = nullptr;
            get_lag_preference(m, &r.lmin, &r.lmax, &laglist, context, sr);
            // Element 0 of a list holds its length. A list of 3, 1, 2, 4 means lags 1, 2 and 4:
            // the text goes to the entry, and the spin buttons start from the first and last lag,
            // 1 and 4.
            if (laglist != nullptr && laglist[0] > 0) {
                char *s = sikvo_list_to_numeric_string(laglist);
                r.lspec = s != nullptr ? s : "";
                r.has_spec = true;
                free(s);
                r.lmin = laglist[1];
                r.lmax = laglist[laglist[0]];
            } else if ((r.context == LAG_Y_X || r.context == LAG_Y_W) && r.lmin == 0) {
                r.lmin = r.lmax = 1;
            }
            rows.push_back(r);
        }
    }
    // A separate pass, because push_back may move the elements and data() is final only once the
    // vector is full. Returning or moving the vector keeps its buffer, so the pointers stay valid
    // in d.rows.
    for (size_t i = 0; i < rows.size(); i++) {
        rows[i].pos = (int) i + 1;
        rows[i].nrows = (int) rows.size();
        rows[i].rows = rows.data();
    }
    return rows;
}

void attach(GtkWidget *table, GtkWidget *w, int col, int row, int width = 1)
{
    gtk_grid_attach(GTK_GRID(table), w, col, row, width, 1);
}

GtkWidget *left_label(const char *text)
{
    GtkWidget *l = gtk_label_new(text);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    return l;
}

GtkWidget *lag_spin(lag_row_info *r, int lo, int hi, int value)
{
    // An upper bound below lo is raised to lo: with lo = 1 and hi = 0 the button offers just 1.
    GtkWidget *spin = gtk_spin_button_new_with_range(lo, hi < lo ? lo : hi, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    gtk_entry_set_activates_default(GTK_ENTRY(spin), TRUE);
    // The link from the widget back to its row; lag_set_callback does nothing without it.
    g_object_set_data(G_OBJECT(spin), "vlinfo", r);
    return spin;
}

// State of one run of the dialog. It lives on the driver's stack while signal handlers hold
// pointers to ret and to the rows, so it must outlive the widgets.
struct lag_dialog {
    selector *sr;
    bool var_button;
    std::vector<int> list;
    std::vector<lag_row_info> rows;
    GtkWidget *dialog = nullptr;
    // Still negative after the dialog has closed means that it was not confirmed.
    int ret = -1;
};

void table_headings(lag_dialog &d, GtkWidget *table)
{
    bool has_inst = false;
    for (int m : d.list) {
        has_inst = has_inst || m == ROW_INSTRUMENTS;
    }
    // With two sections, row 0 names the first one across all seven columns; the second gets its
    // title from the ROW_INSTRUMENTS entry.
    if (!d.var_button && has_inst) {
        GtkWidget *l = left_label(_("Regressors"));
        gtk_widget_set_margin_top(l, 5);
        gtk_widget_set_margin_bottom(l, 5);
        attach(table, l, 0, 0, 7);
        return;
    }
    if (!d.var_button) {
        attach(table, left_label(_("Variable")), 0, 0);
        attach(table, gtk_label_new(_("lags")), 1, 0, 3);
        attach(table, gtk_label_new("  "), 4, 0);
    }
    attach(table, gtk_label_new(_("or")), 5, 0);
    attach(table, left_label(_("specific lags")), 6, 0);
}

void setting_row(lag_dialog &d, GtkWidget *table, lag_row_info *r, int row, int hi,
                 GtkWidget *ycheck)
{
    if (!d.var_button) {
        attach(table, left_label(r->v == -1 ? _("default") : dataset->varname[r->v]), 0, row);
    }
    // Lag 0 is allowed for regressors and instruments only; lags of dependent and endogenous
    // variables start at 1.
    int lo = (dependent_row(r) || r->context == LAG_ENDOG) ? 1 : 0;
    r->spin1 = lag_spin(r, lo, hi, r->lmin);
    r->spin2 = lag_spin(r, lo, hi, r->lmax);
    // Read back because the buttons clamp to their range: a stored maximum of 12 with hi = 8
    // becomes 8. The handlers are connected afterwards, so this setup does not reach other rows.
    r->lmin = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(r->spin1));
    r->lmax = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(r->spin2));
    g_signal_connect(G_OBJECT(r->spin1), "value-changed", G_CALLBACK(lag_set_callback), nullptr);
    g_signal_connect(G_OBJECT(r->spin2), "value-changed", G_CALLBACK(lag_set_callback), nullptr);
    attach(table, r->spin1, 1, row);
    attach(table, gtk_label_new(_("to")), 2, row);
    attach(table, r->spin2, 3, row);
    attach(table, gtk_label_new("  "), 4, row);
    r->toggle = gtk_check_button_new();
    attach(table, r->toggle, 5, row);
    r->entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(r->entry), 16);
    gtk_entry_set_activates_default(GTK_ENTRY(r->entry), TRUE);
    attach(table, r->entry, 6, row);
    bool spec = r->has_spec && !r->lspec.empty();
    if (spec) {
        gtk_entry_set_text(GTK_ENTRY(r->entry), r->lspec.c_str());
    }
    g_signal_connect(G_OBJECT(r->entry), "changed", G_CALLBACK(lag_entry_callback), r);
    g_signal_connect(G_OBJECT(r->toggle), "toggled", G_CALLBACK(activate_specific_lags), r);
    // The row starts in range mode, matching the toggle, which is created inactive.
    gtk_widget_set_sensitive(r->entry, FALSE);
    if (spec) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r->toggle), TRUE);
    }
    // Activating the check box fires activate_y_lags, which sets the row's sensitivity. If the
    // lags are disabled no signal comes, since a new check button is already off, so the widgets
    // are greyed out by hand.
    if (ycheck != nullptr) {
        g_signal_connect(G_OBJECT(ycheck), "toggled", G_CALLBACK(activate_y_lags), r);
        if (lags_enabled_for_context(r->context)) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ycheck), TRUE);
        } else {
            for (GtkWidget *w : {r->spin1, r->spin2, r->toggle, r->entry}) {
                gtk_widget_set_sensitive(w, FALSE);
            }
        }
    }
}

void build_lag_table(lag_dialog &d, GtkWidget *vbox)
{
    int hi = 32;
    if (d.sr->ci != KUPOD) {
        // The longer the list, the lower the highest lag on offer. With t1 = 0, t2 = 99 and 6
        // entries it is 198 / 6 = 33. Markers count as entries too. The list is never empty here,
        // so the division is defined.
        hi = 2 * (dataset->t2 - dataset->t1) / (int) d.list.size();
    }
    GtkWidget *table = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(table), 5);
    gtk_grid_set_column_spacing(GTK_GRID(table), 5);
    table_headings(d, table);
    int row = 1;
    // Runs through d.rows in step with d.list. It relies on make_rows having made one row, in the
    // same order, for every entry that is not a marker.
    size_t k = 0;
    // The latest check box made; it is handed to a dependent variable's row only, which comes
    // right after its marker.
    GtkWidget *ycheck = nullptr;
    for (int m : d.list) {
        if (m == ROW_INSTRUMENTS) {
            attach(table, left_label(_("Instruments")), 0, row++, 7);
        } else if (m == ROW_YX_CHECK || m == ROW_YW_CHECK) {
            ycheck = gtk_check_button_new_with_label(_("Lags of dependent variable"));
            attach(table, ycheck, 0, row++, 7);
        } else if (m == ROW_SEP) {
            attach(table, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, row++, 7);
        } else {
            lag_row_info *r = &d.rows[k++];
            setting_row(d, table, r, row++, hi, dependent_row(r) ? ycheck : nullptr);
        }
    }
    gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, FALSE, 0);
}

GtkWidget *build_lag_dialog(lag_dialog &d)
{
    d.dialog = sikvo_dialog_new(_("lag order"), d.sr->dialog, DIALOG_BLOCKING | DIALOG_RESIZABLE);
    // Tied to "destroy" so that it runs whichever way the dialog gets destroyed.
    g_signal_connect(G_OBJECT(d.dialog), "destroy", G_CALLBACK(resensitize_selector), nullptr);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    if (d.var_button) {
        gtk_box_pack_start(GTK_BOX(vbox), left_label(_("Lags of endogenous variables")), FALSE,
                           FALSE, 0);
    }
    build_lag_table(d, vbox);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_container_set_border_width(GTK_CONTAINER(hbox), 5);
    gtk_box_pack_start(GTK_BOX(hbox), vbox, TRUE, TRUE, 0);
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(d.dialog));
    // From 11 entries on the table goes into a scrolled window of height 360 that scrolls
    // vertically only; the -1 leaves the width to the contents.
    if (d.list.size() < 11) {
        gtk_box_pack_start(GTK_BOX(content), hbox, TRUE, TRUE, 0);
    } else {
        GtkWidget *sw = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_NEVER,
                                       GTK_POLICY_AUTOMATIC);
        gtk_widget_set_size_request(sw, -1, 360);
        gtk_container_add(GTK_CONTAINER(sw), hbox);
        gtk_box_pack_start(GTK_BOX(content), sw, TRUE, TRUE, 0);
    }
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(d.dialog));
    cancel_delete_button(bbox, d.dialog);
    GtkWidget *ok = ok_validate_button(bbox, &d.ret, nullptr);
    // Must be connected before the destroy handler below: handlers run in order of connection, and
    // this one still reads the toggles and their sensitivity.
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(lag_toggle_register), &d.rows);
    g_signal_connect_swapped(G_OBJECT(ok), "clicked", G_CALLBACK(gtk_widget_destroy), d.dialog);
    // Needed before the button can grab the default. The spin buttons and entries activate the
    // default, so Enter in any of them presses OK.
    gtk_widget_set_can_default(ok, TRUE);
    gtk_widget_grab_default(ok);
    context_help_button(bbox, LAGS_DIALOG);
    return d.dialog;
}

// Stores the rows' choices; true when the store changed for row r.
bool store_row(const lag_row_info &r)
{
    int changed = 0;
    if (r.has_spec && !r.lspec.empty()) {
        std::string s = r.lspec;
        for (char &c : s) {
            // Commas count as separators, so "1,2,4" is parsed as "1 2 4". The work is done on a
            // copy because the row is const.
            c = c == ',' ? ' ' : c;
        }
        int err = 0;
        int *list = sikvo_list_from_string(s.c_str(), &err);
        if (err == 0 && list != nullptr && list[0] > 0) {
            // The list is freed here only when the call fails; after success it is left to the
            // preference store. A text that gives no usable list leaves the stored preference as
            // it was, and the row counts as unchanged.
            if (set_lag_prefs_from_list(r.v, list, r.context, &changed) != 0) {
                free(list);
            }
        } else {
            free(list);
        }
    } else if (r.lmin == NO_RANGE || r.lmax == NO_RANGE) {
        set_null_lagpref(r.v, r.context, &changed);
    } else {
        set_lag_prefs_from_minmax(r.v, r.lmin, r.lmax, r.context, &changed);
    }
    return changed != 0;
}

GtkWidget *row_list_of(selector *sr, int context)
{
    if (context == LAG_W) {
        return sr->right_list2;
    }
    bool vec = sr->ci == VAR || sr->ci == VECM || sr->ci == VLAGSEL;
    return vec ? sr->right_list2 : sr->right_list1;
}

void redraw_series(selector *sr, const lag_row_info &r)
{
    GtkWidget *view = row_list_of(sr, r.context);
    if (view == nullptr || !GTK_IS_TREE_VIEW(view)) {
        return;
    }
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter iter;
    // Gives 0 if the view carries no "locus" data.
    int locus = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), "locus"));
    varlist_insert_var_full(r.v, model, &iter, sr, locus);
}

void apply_var_order(selector *sr)
{
    int lmin, lmax;
    const int *list;
    get_lag_preference(-1, &lmin, &lmax, &list, LAG_ENDOG, sr);
    // The highest lag chosen: the last element of a specific list, or else the maximum of the
    // range. For a list of 2, 1, 4 that is 4.
    int last = list != nullptr && list[0] > 0 ? list[list[0]] : lmax;
    GtkWidget *spin = sr->extra[0];
    if (spin == nullptr || !GTK_IS_SPIN_BUTTON(spin)) {
        return;
    }
    if (last != 0 && last != selector_get_VAR_order(sr)) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), last);
    }
    // A single order can only stand for lags 1 up to p. A range of 1 to 4 leaves the button
    // usable; a range of 2 to 4 or any specific list locks it.
    gtk_widget_set_sensitive(spin, !(lmin > 1 || list != nullptr));
}

void apply_rows(lag_dialog &d, int yx0, int yw0)
{
    for (const lag_row_info &r : d.rows) {
        bool changed = store_row(r);
        // The default row is stored but has no series to redraw. Its values reached the other rows
        // while the dialog was open, and those are handled on their own turn.
        if (r.v == -1) {
            continue;
        }
        if (dependent_row(&r)) {
            int before = r.context == LAG_Y_X ? yx0 : yw0;
            // Flipping the check box can change what the list must show even when the stored lags
            // stay the same, so the flag is compared with its state at opening.
            if (changed || lags_enabled_for_context(r.context) != before) {
                maybe_insert_or_revise_depvar_lags(d.sr, r.v, r.context, 1);
            }
        } else if (changed) {
            redraw_series(d.sr, r);
        }
    }
    // Has to follow the loop, as it reads back the preference that store_row has just written.
    if (d.var_button) {
        apply_var_order(d.sr);
    }
}

} // namespace

// Works in two modes: with a null list it only counts, and pos is not touched; otherwise it also
// writes the IDs from *pos on and leaves *pos one past the last. The caller provides the room.
int get_laggable_vars(GtkWidget *view, int context, int *list, int *pos)
{
    if (view == nullptr || !GTK_IS_TREE_VIEW(view)) {
        return 0;
    }
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter iter;
    int n = 0;
    for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
        int v, lag;
        gtk_tree_model_get(model, &iter, COL_ID, &v, COL_LAG, &lag, -1);
        // The range test on v must come first, because laggable_name uses v as an index. ID 0 and
        // negative IDs are skipped.
        if (v <= 0 || v >= dataset->v || !laggable_name(v) || is_lag_dummy(v, lag, context)) {
            continue;
        }
        if (list != nullptr) {
            list[(*pos)++] = v;
        }
        n++;
    }
    return n;
}

// Replaces the lag rows of dependent variable v in the regressor or instrument list by those of
// the current preference. Any context other than LAG_Y_W is taken as LAG_Y_X.
void maybe_insert_or_revise_depvar_lags(selector *sr, int v, int lcontext, int revise)
{
    if (sr == nullptr || v <= 0 || !dated_data()) {
        return;
    }
    int context = lcontext == LAG_Y_W ? LAG_Y_W : LAG_Y_X;
    GtkWidget *view = context == LAG_Y_W ? sr->right_list2 : sr->right_list1;
    if (view == nullptr || !GTK_IS_TREE_VIEW(view)) {
        return;
    }
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    int *lags = get_lag_pref_as_list(v, context);
    if (lags == nullptr) {
        // No lags to show: the old rows go only if revise is set, otherwise the list stays
        // untouched.
        if (revise) {
            varlist_remove_var_full(v, model);
        }
        return;
    }
    // The old rows go first, so that repeated calls do not pile up duplicates and the position
    // found below is valid for the insertion.
    varlist_remove_var_full(v, model);
    // Looks for the first row with a positive ID, so the lags land after any leading rows such as
    // ID 0. For IDs 0, 5, 6 pos is 1, and two lags take positions 1 and 2, pushing 5 and 6 down.
    // Without such a row they are appended.
    int pos = -1, i = 0;
    GtkTreeIter iter;
    for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter), i++) {
        int id;
        gtk_tree_model_get(model, &iter, COL_ID, &id, -1);
        if (id > 0) {
            pos = i;
            break;
        }
    }
    for (int k = 1; k <= lags[0]; k++) {
        if (pos < 0) {
            gtk_list_store_append(GTK_LIST_STORE(model), &iter);
        } else {
            gtk_list_store_insert(GTK_LIST_STORE(model), &iter, pos++);
        }
        real_varlist_set_var(v, lags[k], model, &iter);
    }
    free(lags);
}

// Only ever enables the button; clearing the entry does not disable it again.
void maybe_activate_depvar_lags(GtkWidget *w, selector *sr)
{
    int ci = sr->ci;
    if (sr->lags_button == nullptr || !lag_model_code(ci) || ci == DPANEL || ci == ARIMA ||
        ci == MIDASREG) {
        return;
    }
    const char *s = gtk_entry_get_text(GTK_ENTRY(w));
    if (s != nullptr && *s != '\0') {
        gtk_widget_set_sensitive(sr->lags_button, TRUE);
    }
}

void lags_dialog_driver(GtkWidget *button, selector *sr)
{
    if (sr == nullptr || dataset == nullptr) {
        return;
    }
    lag_dialog d;
    d.sr = sr;
    // The null test matters because extra[7] may be null as well, and a null button must not count
    // as a match.
    d.var_button = button != nullptr && button == sr->extra[7];
    int context0 = LAG_X;
    if (d.var_button) {
        // A single row with v = -1, so its preference is stored under -1 in LAG_ENDOG, where
        // apply_var_order looks it up. No rows follow it, so nothing is copied.
        d.list = {-1};
        context0 = LAG_ENDOG;
    } else {
        int yv = dialog_depvar(sr);
        int nx = get_laggable_vars(first_lag_list(sr), LAG_X, nullptr, nullptr);
        int nw = get_laggable_vars(second_lag_list(sr), LAG_W, nullptr, nullptr);
        // with no dependent variable (a VAR) and nothing laggable there is no row
        if (yv <= 0 && nx == 0 && nw == 0) {
            errbox(_("Please add some variables to the model first"));
            return;
        }
        d.list = build_row_list(sr, yv, nx, nw);
    }
    // Must be complete before the dialog is built, since the signal handlers keep pointers to its
    // elements.
    d.rows = make_rows(d.list, context0, sr);
    // Taken before the dialog exists, as its check boxes change these flags directly. They serve
    // to undo on cancel and to detect a change on OK.
    int yx0 = lags_enabled_for_context(LAG_Y_X), yw0 = lags_enabled_for_context(LAG_Y_W);
    GtkWidget *dlg = build_lag_dialog(d);
    gtk_widget_set_sensitive(sr->dialog, FALSE);
    gtk_widget_show_all(dlg);
    // Only the two flags need restoring: all other edits live in d.rows and reach the preference
    // store through apply_rows alone.
    if (d.ret < 0) {
        enable_lags_for_context(LAG_Y_X, yx0);
        enable_lags_for_context(LAG_Y_W, yw0);
        return;
    }
    apply_rows(d, yx0, yw0);
}
