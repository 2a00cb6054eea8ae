// Series views: the values of one series, or a few side by side, sorted by
// value or in observation order, in a chosen format, and copied in the
// order shown.
#include <algorithm>
#include <cmath>
#include <vector>
#include <glib/gi18n.h>

#include "series_view.h"
#include "base_utils.h"
#include "callbacks.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "library.h"
#include "sikvo.h"
#include "ssheet.h"
#include "textbuf.h"

// Prints one series or a few in a text window, and re-sorts or reformats that text on request.
// Each window's data is a view holding points, pairs of an observation number and a value, for the
// dataset's current sample. A toolbar action finds the view, makes sure its points match the
// sample, changes the order or the format and prints the window anew. Sorting moves the points,
// never the dataset, and the sorted printers follow the order of the points. The points must
// therefore be allocated before they are filled, sorted or read, and the sorted flag has to agree
// with their order.
struct series_point {
    int obs;
    double value;
};

// One struct serves both kinds of view. A single-series view has series_id above 0 and no list; a
// multi-series view has a list and leaves series_id at 0. Several functions tell the two apart by
// testing list for NULL, so exactly one of them should be set.
struct series_view {
    int series_id = 0;
    int *list = nullptr;    // owned
    // The series whose values fill the points of a multi-series view; set just before each sort.
    int sort_series = 0;
    char custom_format = 0;
    int digits = 6;
    // Either 'g', where digits counts significant figures, or 'f', where it counts decimal places.
    char format_letter = 'g';
    char sorted = 0;
    std::vector<series_point> points;
    int points_t1 = -1;     // the sample the points were made for
    int points_t2 = -1;

    ~series_view() { free(list); }
};

namespace {

// The format chosen in summary windows of one series, shared by all.
series_view *summary_view;

// The cast is sound only for windows whose role or flag says that data is a series_view. A summary
// window keeps a Summary in the same field, so it gets NULL here and has to be handled before this
// is called.
series_view *view_of(windata_t *vwin)
{
    if (vwin == nullptr || vwin->data == nullptr) {
        return nullptr;
    }
    if (vwin->role == SERIES_VIEW || (vwin->flags & VW_SERIES_VIEW)) {
        return (series_view *) vwin->data;
    }
    return nullptr;
}

// The points for the current sample; remade when the sample changed since
// they were made, so that a refill never runs past them.
int series_view_allocate(series_view *sv)
{
    if (sv == nullptr) {
        return ERR_INVALID_ARG;
    }
    // The cached points are reused only while both ends of the sample are the same. Their order is
    // kept too, so a sorted view stays sorted when this is called again.
    if (!sv->points.empty() && sv->points_t1 == dataset->t1 && sv->points_t2 == dataset->t2) {
        return 0;
    }
    // Both ends are included: a sample from t1 = 10 to t2 = 14 gives 5 points, for observations 10
    // to 14.
    int n = dataset->t2 - dataset->t1 + 1;
    sv->points.assign(n, series_point{0, NAN});
    sv->points_t1 = dataset->t1;
    sv->points_t2 = dataset->t2;
    // New points are in observation order, so a sort made on the old sample no longer holds.
    sv->sorted = 0;
    // A multi-series view has series_id 0 and keeps the NAN placeholders until
    // series_view_fill_points copies in the series chosen for sorting.
    if (sv->series_id > 0) {
        for (int k = 0; k < n; k++) {
            int t = dataset->t1 + k;
            sv->points[k] = {t, dataset->Z[sv->series_id][t]};
        }
    }
    return 0;
}

// Copies sort_series into the points from the start of the sample, which also undoes any earlier
// sort. The number of points is taken as it stands, so series_view_allocate must have run for the
// current sample, or the index could run past the data.
void series_view_fill_points(series_view *sv)
{
    int v = sv->sort_series;
    for (size_t k = 0; k < sv->points.size(); k++) {
        int t = dataset->t1 + (int) k;
        sv->points[k] = {t, dataset->Z[v][t]};
    }
}

// Puts missing values last. A plain a < b is false both ways between NAN and any number, which
// breaks the strict weak ordering that the standard sorts demand; here two NANs compare as equal
// and a NAN follows every number.
bool ascending(const series_point &a, const series_point &b)
{
    if (std::isnan(a.value)) {
        return false;
    }
    return std::isnan(b.value) || a.value < b.value;
}

// The mirror image of ascending, so missing values come first. With values 3, NAN, 1, 3 for
// observations 1 to 4, ascending gives the order 3, 1, 4, 2 and descending gives 2, 1, 4, 3.
bool descending(const series_point &a, const series_point &b)
{
    if (std::isnan(b.value)) {
        return false;
    }
    return std::isnan(a.value) || a.value > b.value;
}

void sort_points(series_view *sv, bool down)
{
    // A stable sort leaves equal values in the order they had. Starting from observation order,
    // ties stay in observation order, also when an ascending sort is followed by a descending one.
    std::stable_sort(sv->points.begin(), sv->points.end(), down ? descending : ascending);
}

// Each point carries its observation number, so sorting on it restores the original order without
// reading the dataset again. The caller has to clear the sorted flag.
void unsort_points(series_view *sv)
{
    std::sort(sv->points.begin(), sv->points.end(),
              [](const series_point &a, const series_point &b) { return a.obs < b.obs; });
}

// Turns the order of the points into a list with its count at index 0, which is why entry k goes
// to k + 1: points for observations 4, 2 and 7 give {3, 4, 2, 7}. The caller frees it; NULL means
// that the list could not be made.
int *points_order(const series_view *sv)
{
    int *obs = sikvo_list_new((int) sv->points.size());
    if (obs != nullptr) {
        for (size_t k = 0; k < sv->points.size(); k++) {
            obs[k + 1] = sv->points[k].obs;
        }
    }
    return obs;
}

void show_print(windata_t *vwin, PRN *prn, bool trimmed)
{
    const char *text = trimmed ? sikvo_print_get_trimmed_buffer(prn) : sikvo_print_get_buffer(prn);
    textview_set_text(vwin->text, text);
}

// The print of prn replaces the window's text; an error is shown and the
// text left alone.
template <typename Print> void reprint(windata_t *vwin, bool trimmed, Print print)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    int err = print(prn);
    if (err) {
        gui_errmsg(err);
    } else {
        show_print(vwin, prn, trimmed);
    }
    sikvo_print_destroy(prn);
}

// Prints the points in whatever order they are in, so the same code serves sorted and unsorted
// views. A missing or infinite value leaves only its observation marker on the line.
int print_custom_single(series_view *sv, PRN *prn)
{
    char fmt[16];
    // The format is itself built by a format: with 4 digits the 'g' case yields "%#13.4g" and the
    // other "%13.4f". The # keeps trailing zeros, so that 2.5 prints as 2.500 and the significant
    // figures stay visible.
    if (sv->format_letter == 'g') {
        snprintf(fmt, sizeof fmt, "%%#13.%dg", sv->digits);
    } else {
        snprintf(fmt, sizeof fmt, "%%13.%df", sv->digits);
    }
    int width = max_obs_marker_length(dataset);
    pprintf(prn, "\n%*s ", width, " ");
    pprintf(prn, "%13s\n\n", dataset->varname[sv->series_id]);
    for (const series_point &p : sv->points) {
        print_obs_marker(p.obs, dataset, width, prn);
        if (std::isfinite(p.value)) {
            pprintf(prn, fmt, p.value);
            // a coded series sorted by its codes still says what they stand for
            if (const char *label = series_value_label(dataset, sv->series_id, p.value)) {
                pprintf(prn, " (%s)", label);
            }
        }
        pputc(prn, '\n');
    }
    return 0;
}

void single_series_view_print(windata_t *vwin, series_view *sv)
{
    if (sv->custom_format) {
        reprint(vwin, false, [sv](PRN *prn) { return print_custom_single(sv, prn); });
        return;
    }
    // printdata is given no order and lists the sample by observation, so the points are put back
    // in that order first. Otherwise the flag would claim a sort that the window no longer shows.
    if (sv->sorted) {
        unsort_points(sv);
        sv->sorted = 0;
    }
    int list[2] = {1, sv->series_id};
    reprint(vwin, false,
            [&list](PRN *prn) { return printdata(list, nullptr, dataset, OPT_O, prn); });
}

void multi_series_view_print(windata_t *vwin, series_view *sv)
{
    // Neither of these printers is given the points, so this print does not reflect a sort;
    // multi_series_view_print_sorted is the one that does.
    reprint(vwin, true, [sv](PRN *prn) {
        return sv->custom_format
                   ? print_series_with_format(sv->list, dataset, sv->format_letter, sv->digits, prn)
                   : printdata(sv->list, nullptr, dataset, OPT_O, prn);
    });
}

// Uses the points only for their order: each row shows all the listed series for one observation,
// so sorting by one series carries the others along.
void multi_series_view_print_sorted(windata_t *vwin, series_view *sv)
{
    int *obs = points_order(sv);
    if (obs == nullptr) {
        return;
    }
    reprint(vwin, true,
            [sv, obs](PRN *prn) { return print_data_in_columns(sv->list, obs, dataset, OPT_NONE, prn); });
    free(obs);
}

bool valid_series(int v)
{
    return v > 0 && dataset != nullptr && v < dataset->v;
}

// ---- the format dialog ----

struct format_widgets {
    GtkWidget *dialog;
    GtkWidget *show;
    GtkWidget *spin;
    GtkWidget *combo;
    data_format_choice *choice;
    bool *accepted;
};

void sensitize_custom(GtkToggleButton *b, format_widgets *fw)
{
    gboolean s = gtk_toggle_button_get_active(b);
    gtk_widget_set_sensitive(fw->spin, s);
    gtk_widget_set_sensitive(fw->combo, s);
}

// Everything is read from the widgets before the dialog is destroyed. The destroy handler deletes
// fw, so nothing may touch it after the last call.
void take_format_choice(GtkWidget *, format_widgets *fw)
{
    fw->choice->custom = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fw->show));
    fw->choice->digits = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(fw->spin));
    fw->choice->letter = gtk_combo_box_get_active(GTK_COMBO_BOX(fw->combo)) == 1 ? 'f' : 'g';
    *fw->accepted = true;
    gtk_widget_destroy(fw->dialog);
}

void reprint_summary(windata_t *vwin, series_view *sv)
{
    auto *summary = (Summary *) vwin->data;
    int d = 0, p = 0;
    // At most one of the two numbers is nonzero: 'g' with 4 digits gives d = 4 and p = 0, 'f' with
    // 3 gives d = 0 and p = 3, and the standard format gives 0 for both.
    if (sv->custom_format) {
        d = sv->format_letter == 'g' ? sv->digits : 0;
        p = sv->format_letter == 'g' ? 0 : sv->digits;
    }
    reprint(vwin, true, [summary, d, p](PRN *prn) {
        print_summary_single(summary, d, p, dataset, prn);
        return 0;
    });
}

} // namespace

bool data_format_dialog(GtkWidget *parent, int max_digits, data_format_choice *choice)
{
    bool accepted = false;
    GtkWidget *dialog = sikvo_dialog_new(_("sikvo: data format"), parent, DIALOG_BLOCKING);
    auto *fw = new format_widgets{dialog, nullptr, nullptr, nullptr, choice, &accepted};
    // The swapped connection passes fw as the first argument, which is what the one-parameter
    // lambda expects. It ties the life of fw to the dialog, whichever way the dialog is closed.
    g_signal_connect_swapped(G_OBJECT(dialog), "destroy",
                             G_CALLBACK(+[](format_widgets *p) { delete p; }), fw);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    pack_in_hbox(gtk_label_new(_("Select data format")), vbox, 5);
    GtkWidget *standard = gtk_radio_button_new_with_label(nullptr, _("Standard format"));
    pack_in_hbox(standard, vbox, 0);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    fw->show = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(standard), _("Show"));
    fw->spin = gtk_spin_button_new_with_range(1, max_digits, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(fw->spin), choice->digits);
    fw->combo = gtk_combo_box_text_new();
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(fw->combo), _("significant figures"));
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(fw->combo), _("decimal places"));
    gtk_combo_box_set_active(GTK_COMBO_BOX(fw->combo), choice->letter == 'g' ? 0 : 1);
    gtk_box_pack_start(GTK_BOX(hbox), fw->show, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), fw->spin, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), fw->combo, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    g_signal_connect(G_OBJECT(fw->show), "toggled", G_CALLBACK(sensitize_custom), fw);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fw->show), choice->custom);
    // Setting a toggle button to the state it already has emits no "toggled", so with the standard
    // format chosen the handler would not run and the spin button and combo box would start out
    // enabled.
    sensitize_custom(GTK_TOGGLE_BUTTON(fw->show), fw);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
    cancel_delete_button(bbox, dialog);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(take_format_choice), fw);
    gtk_widget_grab_default(ok);
    gtk_widget_show_all(dialog);
    // accepted and choice are written by the OK handler through pointers to the callers'
    // variables, so this relies on the dialog blocking until it is closed.
    return accepted;
}

series_view *series_view_connect(windata_t *vwin, int series)
{
    if (series == 0 || vwin == nullptr) {
        return nullptr;
    }
    auto *sv = new series_view;
    sv->series_id = series;
    vwin->data = sv;
    int held[] = {1, series};
    window_hold_series(vwin->toplevel, held);
    return sv;
}

series_view *multi_series_view_new(const int *list)
{
    if (list == nullptr) {
        return nullptr;
    }
    auto *sv = new series_view;
    sv->list = sikvo_list_copy(list);
    if (sv->list == nullptr) {
        delete sv;
        return nullptr;
    }
    return sv;
}

void free_series_view(gpointer p)
{
    delete (series_view *) p;
}

// True only for a multi-series view of at most 4 series; a single-series window has no list and
// gives 0 here.
int has_sortable_data(windata_t *vwin)
{
    series_view *sv = vwin != nullptr && (vwin->flags & VW_SERIES_VIEW) ? view_of(vwin) : nullptr;
    return sv != nullptr && sv->list != nullptr && sv->list[0] <= 4;
}

// For a window flagged VW_SERIES_VIEW a list is required, and a summary qualifies only when it
// covers exactly one series, the case that reprint_summary can print.
int can_format_data(windata_t *vwin)
{
    if (vwin == nullptr) {
        return 0;
    }
    if (vwin->role == SERIES_VIEW || vwin->role == MODELTAB_VIEW) {
        return 1;
    }
    if (vwin->flags & VW_SERIES_VIEW) {
        series_view *sv = view_of(vwin);
        return sv != nullptr && sv->list != nullptr;
    }
    if (vwin->role == SUMMARY && vwin->data != nullptr) {
        const auto *s = (const Summary *) vwin->data;
        return s->list != nullptr && s->list[0] == 1;
    }
    return 0;
}

int *series_view_get_list(windata_t *vwin)
{
    series_view *sv = view_of(vwin);
    if (sv == nullptr) {
        return nullptr;
    }
    if (vwin->role == SERIES_VIEW) {
        int *list = sikvo_list_new(1);
        if (list != nullptr) {
            list[1] = sv->series_id;
        }
        return list;
    }
    return sikvo_list_copy(sv->list);
}

int series_view_is_sorted(windata_t *vwin)
{
    series_view *sv = view_of(vwin);
    return sv != nullptr && sv->sorted;
}

// The points give the row order and the list gives the columns; a single-series view has no list,
// so a one-element list stands in for it. The caller owns the print object that is returned.
PRN *vwin_print_sorted_with_format(windata_t *vwin, int fmt)
{
    series_view *sv = view_of(vwin);
    if (sv == nullptr) {
        return nullptr;
    }
    int *obs = points_order(sv);
    int one[2] = {1, sv->series_id};
    PRN *prn = nullptr;
    int err = obs == nullptr ? ERR_NO_MEMORY : bufopen(&prn);
    if (!err) {
        sikvo_print_set_format(prn, fmt);
        err = print_data_in_columns(sv->list != nullptr ? sv->list : one, obs, dataset, OPT_NONE,
                                    prn);
    }
    free(obs);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return nullptr;
    }
    return prn;
}

void series_view_toggle_sort(GtkWidget *, windata_t *vwin)
{
    series_view *sv = view_of(vwin);
    if (sv == nullptr || sv->series_id <= 0 || series_view_allocate(sv) != 0) {
        return;
    }
    const char *opts[] = {_("Ascending"), _("Descending"), _("Original order")};
    int resp = radio_dialog(nullptr, _("Sort order:"), opts, 3, 0, 0, vwin_toplevel(vwin));
    if (resp < 0) {
        return;
    }
    // The answers follow the order of opts: 0 ascending, 1 descending, 2 original, and a negative
    // number when the dialog was dismissed.
    if (resp == 2) {
        if (!sv->sorted) {
            return;
        }
        unsort_points(sv);
        sv->sorted = 0;
        sv->custom_format = 0;
    } else {
        sort_points(sv, resp == 1);
        sv->sorted = 1;
        // The standard print knows only observation order, so a sorted view has to use the custom
        // print; returning to the original order switches it off again.
        sv->custom_format = 1;
    }
    single_series_view_print(vwin, sv);
}

void multi_series_view_sort_by(GtkWidget *, windata_t *vwin)
{
    series_view *sv = view_of(vwin);
    if (sv == nullptr || sv->list == nullptr || series_view_allocate(sv) != 0) {
        return;
    }
    static const int vals[] = {0, (int) OPT_D, (int) OPT_O};
    static const char *strs[] = {N_("Ascending"), N_("Descending"), N_("Original order")};
    sikvo_opt opt = OPT_NONE;
    dialog_opts *opts = dialog_opts_new(3, 0, &opt, vals, strs);
    int v = select_var_from_list_with_opt(sv->list, _("Variable to sort by"), opts, 0,
                                          vwin_toplevel(vwin));
    dialog_opts_free(opts);
    if (v <= 0) {
        return;
    }
    if (opt == OPT_O) {
        if (sv->sorted) {
            unsort_points(sv);
            sv->sorted = 0;
            sv->custom_format = 0;
            multi_series_view_print(vwin, sv);
        }
        return;
    }
    // The points are refilled from the chosen series before each sort, because they may still hold
    // another series, or the placeholders. This also restarts from observation order, so ties do
    // not depend on the previous sort.
    sv->sort_series = v;
    series_view_fill_points(sv);
    sort_points(sv, opt == OPT_D);
    sv->sorted = 1;
    sv->custom_format = 1;
    multi_series_view_print_sorted(vwin, sv);
}

void series_view_format_dialog(GtkWidget *, windata_t *vwin)
{
    series_view *sv = nullptr;
    if (vwin->role == SUMMARY) {
        // Made on first use and kept, so the format chosen in one summary window is what the
        // dialog proposes in the next.
        if (summary_view == nullptr) {
            summary_view = new series_view;
        }
        sv = summary_view;
    } else {
        sv = view_of(vwin);
        if (sv == nullptr || series_view_allocate(sv) != 0) {
            return;
        }
    }
    // The dialog edits a copy, so a cancelled dialog leaves the view as it was.
    data_format_choice choice{sv->custom_format != 0, sv->digits, sv->format_letter};
    if (!data_format_dialog(vwin_toplevel(vwin), 15, &choice)) {
        return;
    }
    sv->custom_format = choice.custom ? 1 : 0;
    sv->digits = choice.digits;
    sv->format_letter = choice.letter;
    if (vwin->role == SUMMARY) {
        reprint_summary(vwin, sv);
    } else if (sv->list != nullptr) {
        multi_series_view_print(vwin, sv);
    } else {
        single_series_view_print(vwin, sv);
    }
}

void series_view_graph(GtkWidget *, windata_t *vwin)
{
    series_view *sv = view_of(vwin);
    if (sv == nullptr || sv->series_id == 0) {
        return;
    }
    if (dataset->structure == TIME_SERIES || dataset->structure == SPECIAL_TIME_SERIES) {
        do_graph_var(sv->series_id);
    } else {
        menu_boxplot_callback(sv->series_id);
    }
}

void series_view_edit(GtkWidget *, windata_t *vwin)
{
    series_view *sv = view_of(vwin);
    if (sv != nullptr && valid_series(sv->series_id)) {
        show_worksheet_for_series(sv->series_id);
    }
}

// The values again in observation order; the view is no longer sorted, so
// that a copy follows what is shown.
void series_view_refresh(GtkWidget *, windata_t *vwin)
{
    series_view *sv = view_of(vwin);
    if (sv == nullptr || !valid_series(sv->series_id)) {
        return;
    }
    if (sv->sorted) {
        unsort_points(sv);
        sv->sorted = 0;
        sv->custom_format = 0;
    }
    int list[2] = {1, sv->series_id};
    reprint(vwin, true, [&list](PRN *prn) { return printdata(list, nullptr, dataset, OPT_O, prn); });
}
