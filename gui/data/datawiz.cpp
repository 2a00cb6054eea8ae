// The data-structure wizard: the dialog, its records and the moves between
// its pages.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <glib/gi18n.h>

#include "datawiz.h"
#include "base_utils.h"
#include "datawiz_priv.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "helpfiles.h"
#include "library.h"
#include "session.h"
#include "sikvo.h"
#include "ssheet.h"

namespace {

// Indexed by page number, so the order must follow the DW_ page constants. The strings are only
// marked for translation here; page_header translates them.
const char *page_titles[DW_N_PAGES] = {
    N_("Structure of dataset"),        N_("Time series frequency"),
    N_("Daily date to represent week"), N_("Starting observation"),
    N_("Panel data organization"),     N_("Panel structure"),
    N_("Side-by-side structure"),      N_("Panel index variables"),
    N_("Panel series name"),           N_("Panel time dimension"),
    N_("Panel first period"),          N_("Confirm dataset structure"),
};

// Registered as the destroy notifier of the dialog's "dwiz" data, so the wizard's records live
// exactly as long as the dialog and nothing else should delete them.
void free_dwiz(gpointer p) { delete (dwiz *) p; }

// Used when Back returns to the first page: the choices made since then are replaced by the loaded
// dataset's own values. The counts entered for a new dataset are not touched.
void records_reset(dwiz *dw)
{
    dwinfo_init(dw);
    dw_opts_init(&dw->opts, 1);
}

// The page is filled in before it is shown. The buttons' visibility is set on each move, so this
// must run after gtk_widget_show_all, which would otherwise reveal OK and both help buttons on the
// first page.
void show_page(dwiz *dw, int page, int going_back)
{
    dwiz_prepare_page(dw, page, going_back);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(dw->nb), page);
    bool first = page == DW_SET_TYPE, last = page == DW_CONFIRM;
    gtk_widget_set_visible(dw->back, !first);
    gtk_widget_set_visible(dw->forward, !last);
    gtk_widget_set_visible(dw->ok, last);
    gtk_widget_set_visible(dw->help, page == DW_PANEL_MODE);
    gtk_widget_set_visible(dw->help2, page == DW_SBS_SIZE);
    gtk_widget_grab_default(last ? dw->ok : dw->forward);
}

// ---- page checks ----

struct unit_time {
    double u, t;
    int row;
};

bool index_vars_ok(dwiz *dw)
{
    dw_opts *o = &dw->opts;
    // The default positions are 0 and 1, so with fewer than two candidate series the check fails
    // here, before the vector is read out of range.
    if (o->unit_pos >= (int) o->candidates.size() || o->time_pos >= (int) o->candidates.size()) {
        return false;
    }
    int uv = current_series_index(dataset, o->candidates[o->unit_pos].c_str());
    int tv = current_series_index(dataset, o->candidates[o->time_pos].c_str());
    if (uv <= 0 || tv <= 0) {
        return false;
    }
    if (uv == tv) {
        errbox(_("The unit and time index variables must be distinct"));
        return false;
    }
    int n = dataset->n;
    // Sorted copies are used for counting distinct values, so the dataset's row order is
    // untouched.
    std::vector<double> u(dataset->Z[uv], dataset->Z[uv] + n), t(dataset->Z[tv], dataset->Z[tv] + n);
    std::sort(u.begin(), u.end());
    std::sort(t.begin(), t.end());
    int nunits = count_distinct_values(u.data(), n), nperiods = count_distinct_values(t.data(), n);
    // A panel needs repetition in both directions. One unit or one period leaves a single series
    // or cross section, and a count equal to n means that no value of that index ever recurs.
    if (nunits == 1 || nperiods == 1 || nunits == n || nperiods == n) {
        errbox(_("The selected index variables do not represent a panel structure"));
        fprintf(stderr, "nunits=%d, nperiods=%d, n=%d\n", nunits, nperiods, n);
        return false;
    }
    // With fewer cells than rows, some unit and period pair must occur twice: 3 units by 4 periods
    // make 12 cells, so 13 rows cannot all differ. The search below finds such a pair to show the
    // user.
    if ((long) nunits * nperiods < n) {
        std::vector<unit_time> pairs;
        for (int i = 0; i < n; i++) {
            pairs.push_back({dataset->Z[uv][i], dataset->Z[tv][i], i});
        }
        // Sorting brings equal pairs together, and the stable sort keeps them in row order, so the
        // message names the earlier row first. Rows are stored from 0 and shown from 1.
        std::stable_sort(pairs.begin(), pairs.end(), [](const unit_time &a, const unit_time &b) {
            return a.u != b.u ? a.u < b.u : a.t < b.t;
        });
        for (size_t i = 1; i < pairs.size(); i++) {
            if (pairs[i].u == pairs[i - 1].u && pairs[i].t == pairs[i - 1].t) {
                errbox_printf(_("%s = %g and %s = %g duplicated on rows %d and %d"),
                              dataset->varname[uv], pairs[i].u, dataset->varname[tv], pairs[i].t,
                              pairs[i - 1].row + 1, pairs[i].row + 1);
                return false;
            }
        }
    }
    o->units = nunits;
    o->periods = nperiods;
    if (dataset->structure != STRUCT_STACKED_TS &&
        g_ascii_strcasecmp(dataset->varname[tv], "year") == 0) {
        // a year index that restarts at the same year in each unit
        const double *x = dataset->Z[tv];
        double y0 = x[0];
        bool ok = std::isfinite(y0) && y0 == std::floor(y0) && y0 >= 1400;
        int run = 0;
        for (int i = 0; i < n && ok; i++) {
            // Meeting the first year again starts a new unit, which is accepted only if the
            // previous run covered all the periods. With nperiods 3, the values 2000, 2001, 2002,
            // 2000, 2001, 2002 pass and give panel_pd 1 and panel_sd0 2000. forward_page then
            // offers the first-period page because panel_pd is positive.
            if (x[i] == y0 && i > 0) {
                ok = run == nperiods;
                run = 0;
            }
            ok = ok && x[i] == y0 + run;
            run++;
        }
        if (ok) {
            dw->dwinfo->panel_pd = 1;
            dw->dwinfo->panel_sd0 = y0;
        }
    }
    return true;
}

bool sbs_name_ok(dwiz *dw)
{
    dw_opts *o = &dw->opts;
    gchar *name = entry_box_get_trimmed_text(o->name_entry);
    bool ok = name != nullptr && *name != '\0';
    if (!ok) {
        gtk_widget_grab_focus(o->name_entry);
    } else if (gui_validate_varname_strict(name, TYPE_SERIES, dw->dialog) != 0) {
        ok = false;
    } else {
        // The name is stored only after it has passed validation, and before the entry's text is
        // freed below.
        o->series_name = name;
    }
    g_free(name);
    return ok;
}

// ---- Forward and Back ----

int forward_from_type(dwiz *dw)
{
    dw_opts *o = &dw->opts;
    dataset_record *d = dw->dwinfo;
    int s = d->structure;
    if (dw_new_dataset(dw)) {
        // All the counts are read, whichever type is chosen, and dw_nobs later picks those that
        // fit the structure.
        for (int i = 0; i < DW_N_COUNTS; i++) {
            o->counts[i] = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(o->count_spins[i]));
        }
    }
    if (dw_is_panel(s) && (o->flags & DW_NO_PANEL)) {
        return DW_SET_TYPE;
    }
    if (dw_is_panel(s) && !dw_new_dataset(dw)) {
        eval_nobs_is_prime(dw);
        panelvars_list_ok(dw);
        // A prime number of rows, such as 97, cannot be split into several units of several
        // periods, and without candidate index series the side-by-side layout is the only reading
        // left. That needs time-series data with v above 2; otherwise the panel choice is barred
        // and the old structure restored.
        if ((o->flags & DW_NOBS_PRIME) && o->candidates.empty()) {
            if (!dataset_is_time_series(dataset) || !(dataset->n > 0 && dataset->v > 2)) {
                warnbox(_("This dataset cannot be interpreted as a panel"));
                o->flags |= DW_NO_PANEL;
                d->structure = dataset->structure;
                return DW_SET_TYPE;
            }
            o->flags |= DW_SBS_ONLY;
            d->structure = STRUCT_SIDE_BY_SIDE;
        }
        return DW_PANEL_MODE;
    }
    if (s == STRUCT_TIME_SERIES || s == STRUCT_SPECIAL_TS) {
        return DW_TS_FREQUENCY;
    }
    if (dw_is_panel(s)) {
        // A new panel dataset has no rows to interpret, so the organization pages are skipped and
        // stacked time series is assumed.
        d->structure = STRUCT_STACKED_TS;
        return DW_PANEL_TIME;
    }
    d->pd = 1;
    return DW_CONFIRM;
}

// Returns the next page. Returning the current page, or -1, means that a check failed and the user
// stays put.
int forward_page(dwiz *dw)
{
    dataset_record *d = dw->dwinfo;
    dw_opts *o = &dw->opts;
    switch (dw->page) {
    case DW_SET_TYPE: return forward_from_type(dw);
    case DW_TS_FREQUENCY:
        return d->structure != STRUCT_SPECIAL_TS && d->pd == 52 ? DW_WEEK_DAY : DW_STARTING_OBS;
    case DW_WEEK_DAY: return DW_STARTING_OBS;
    case DW_STARTING_OBS: return DW_CONFIRM;
    case DW_PANEL_MODE:
        return d->structure == STRUCT_INDEX_VARS   ? DW_PANEL_VARS
               : d->structure == STRUCT_SIDE_BY_SIDE ? DW_SBS_SIZE
                                                     : DW_PANEL_SIZE;
    case DW_PANEL_SIZE:
        if (d->structure == STRUCT_STACKED_TS) {
            // pd holds the number of consecutive rows in one block. For 5 units over 20 periods,
            // stacked time series give 20 and stacked cross sections give 5.
            d->pd = o->periods;
            return DW_PANEL_TIME;
        }
        d->pd = o->units;
        return DW_CONFIRM;
    case DW_SBS_SIZE: return DW_SBS_NAME;
    case DW_PANEL_VARS: return index_vars_ok(dw) ? DW_PANEL_TIME : DW_PANEL_VARS;
    case DW_SBS_NAME:
        if (!sbs_name_ok(dw)) {
            return -1;
        }
        d->structure = STRUCT_SIDE_BY_SIDE;
        return DW_CONFIRM;
    case DW_PANEL_TIME: return d->panel_pd > 0 ? DW_PANEL_START : DW_CONFIRM;
    default: return DW_CONFIRM;
    }
}

int back_page(dwiz *dw)
{
    dataset_record *d = dw->dwinfo;
    bool newdata = dw_new_dataset(dw);
    int s = d->structure;
    switch (dw->page) {
    case DW_TS_FREQUENCY: records_reset(dw); return DW_SET_TYPE;
    case DW_WEEK_DAY: return DW_TS_FREQUENCY;
    case DW_STARTING_OBS:
        return s != STRUCT_SPECIAL_TS && d->pd == 52 ? DW_WEEK_DAY : DW_TS_FREQUENCY;
    case DW_PANEL_MODE: records_reset(dw); return DW_SET_TYPE;
    case DW_PANEL_SIZE:
        if (newdata) {
            records_reset(dw);
            return DW_SET_TYPE;
        }
        return DW_PANEL_MODE;
    case DW_SBS_SIZE: case DW_PANEL_VARS: return DW_PANEL_MODE;
    case DW_SBS_NAME: return DW_SBS_SIZE;
    case DW_PANEL_TIME: return newdata ? DW_SET_TYPE : DW_PANEL_MODE;
    case DW_PANEL_START: return DW_PANEL_TIME;
    case DW_CONFIRM:
        // Tested first because a new stacked panel never passed through the size page, which the
        // later test would return to.
        if (newdata && (s == STRUCT_CROSS_SECTION || s == STRUCT_STACKED_TS)) {
            return DW_SET_TYPE;
        }
        if (s == STRUCT_TIME_SERIES || s == STRUCT_SPECIAL_TS) {
            return DW_STARTING_OBS;
        }
        if ((s == STRUCT_STACKED_TS || s == STRUCT_STACKED_CS) && !newdata) {
            return DW_PANEL_SIZE;
        }
        if (s == STRUCT_SIDE_BY_SIDE) {
            return DW_SBS_NAME;
        }
        // What is left, such as index variables or an existing cross section, starts over with
        // fresh records.
        records_reset(dw);
        return DW_SET_TYPE;
    default: return DW_SET_TYPE;
    }
}

void dwiz_forward(GtkWidget *, dwiz *dw)
{
    int page = forward_page(dw);
    // The first page is shown again even when it is already current, because forward_from_type may
    // have put the structure back or barred the panel choice.
    if (page >= 0 && (page != dw->page || page == DW_SET_TYPE)) {
        show_page(dw, page, 0);
    }
}

void dwiz_back(GtkWidget *, dwiz *dw) { show_page(dw, back_page(dw), 1); }

void dwiz_cancel(GtkWidget *, dwiz *dw)
{
    // The dialog pointer is taken first because dw belongs to the dialog. Once the dialog is
    // destroyed, dw may be gone and must not be used.
    GtkWidget *dialog = dw->dialog;
    if (dw_new_dataset(dw)) {
        gui_clear_dataset();
    }
    gtk_widget_destroy(dialog);
}

// The header row: the page's title on a dark band, padded to the longest.
GtkWidget *page_header(int page)
{
    size_t width = 0;
    for (const char *t : page_titles) {
        // Lengths are counted in characters, not bytes, so translated titles pad correctly.
        // Untranslated, the longest title has 28 characters, so "Panel structure" with 15 gets 13
        // spaces and the bands come out about equally wide.
        width = std::max(width, (size_t) g_utf8_strlen(_(t), -1));
    }
    std::string title = _(page_titles[page]);
    title.append(width - (size_t) g_utf8_strlen(title.c_str(), -1), ' ');
    gchar *esc = g_markup_escape_text(title.c_str(), -1);
    gchar *markup = g_strdup_printf("<span face=\"sans\" weight=\"bold\" color=\"white\" "
                                    "background=\"#6C7B8A\" size=\"x-large\"> %s </span>",
                                    esc);
    GtkWidget *l = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(l), markup);
    g_free(markup);
    g_free(esc);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), l, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(hbox), "title", GINT_TO_POINTER(1));
    return hbox;
}

GtkWidget *wizard_button(dwiz *dw, GtkWidget *(*make)(GtkWidget *), GCallback cb)
{
    GtkWidget *b = make(gtk_dialog_get_action_area(GTK_DIALOG(dw->dialog)));
    // show_page makes Forward or OK the default button, and GTK allows that only for widgets with
    // this property.
    gtk_widget_set_can_default(b, TRUE);
    g_signal_connect(G_OBJECT(b), "clicked", cb, dw);
    return b;
}

void build_wizard(dwiz *dw)
{
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dw->dialog));
    dw->nb = gtk_notebook_new();
    gtk_notebook_set_show_tabs(GTK_NOTEBOOK(dw->nb), FALSE);
    gtk_notebook_set_show_border(GTK_NOTEBOOK(dw->nb), FALSE);
    gtk_box_pack_start(GTK_BOX(content), dw->nb, TRUE, TRUE, 0);
    // Pages are appended in index order, so a page constant is also its notebook position, as
    // show_page assumes. With the tabs hidden, the buttons are the way between pages.
    for (int i = 0; i < DW_N_PAGES; i++) {
        dw->pages[i] = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
        gtk_container_set_border_width(GTK_CONTAINER(dw->pages[i]), 5);
        gtk_box_pack_start(GTK_BOX(dw->pages[i]), page_header(i), FALSE, FALSE, 5);
        g_object_set_data(G_OBJECT(dw->pages[i]), "step", GINT_TO_POINTER(i));
        gtk_notebook_append_page(GTK_NOTEBOOK(dw->nb), dw->pages[i], nullptr);
    }
    dw->cancel = wizard_button(dw, cancel_button, G_CALLBACK(dwiz_cancel));
    dw->back = wizard_button(dw, back_button, G_CALLBACK(dwiz_back));
    dw->forward = wizard_button(dw, next_button, G_CALLBACK(dwiz_forward));
    dw->ok = wizard_button(dw, ok_button, G_CALLBACK(dwiz_ok));
    GtkWidget *area = gtk_dialog_get_action_area(GTK_DIALOG(dw->dialog));
    dw->help = context_help_button(area, PANEL_MODE);
    dw->help2 = context_help_button(area, TS_TO_PANEL);
}

} // namespace

dwiz::~dwiz()
{
    if (dwinfo != nullptr) {
        destroy_dataset(dwinfo);
    }
    if (opts.panel_time != nullptr) {
        destroy_dataset(opts.panel_time);
    }
}

bool dw_new_dataset(const dwiz *dw) { return dw->opts.flags & DW_NEW_DATASET; }

// Relies on the panel codes being adjacent in the enumeration; a code added between these two
// would count as a panel.
bool dw_is_panel(int s) { return s >= STRUCT_STACKED_TS && s <= STRUCT_SIDE_BY_SIDE; }

// Copies single fields into the wizard's own record, so changes made on the pages do not reach the
// loaded dataset. Without a dataset it starts from an empty, undated cross section.
void dwinfo_init(dwiz *dw)
{
    dataset_record *d = dw->dwinfo;
    const dataset_record *src = dataset;
    d->pd = src != nullptr ? src->pd : 1;
    d->structure = src != nullptr ? src->structure : CROSS_SECTION;
    d->n = src != nullptr ? src->n : 0;
    d->sd0 = src != nullptr ? src->sd0 : 1;
    g_strlcpy(d->stobs, src != nullptr ? src->stobs : "1", OBSLEN);
    g_strlcpy(d->endobs, src != nullptr ? src->endobs : "1", OBSLEN);
    d->panel_pd = src != nullptr ? src->panel_pd : 0;
    d->panel_sd0 = src != nullptr ? src->panel_sd0 : 0;
    d->t1 = d->t2 = 0;
    d->markers = 0;
}

// A nonzero reset also drops every flag except the one for a new dataset and returns both factors
// to 1; with zero, flags and factors are kept. The panel_time record is owned here, so it is
// destroyed before the pointer is cleared.
void dw_opts_init(dw_opts *o, int reset)
{
    if (reset) {
        o->flags &= DW_NEW_DATASET;
    }
    if (o->panel_time != nullptr) {
        destroy_dataset(o->panel_time);
        o->panel_time = nullptr;
    }
    o->unit_pos = 0;
    o->time_pos = 1;
    o->unames_id = 0;
    o->candidates.clear();
    o->series_name.clear();
    o->weekday = 7;
    o->start = o->units = o->periods = 0;
    o->blocks = 1;
    if (reset) {
        o->obs_factor = o->series_factor = 1;
    }
}

// An existing dataset answers with its own row count. For a new one the entered counts decide, so
// a panel of 10 units and 20 periods has 200 rows.
int dw_nobs(const dwiz *dw)
{
    const dw_opts *o = &dw->opts;
    if (!dw_new_dataset(dw)) {
        return dataset->n;
    }
    switch (dw->dwinfo->structure) {
    case STRUCT_CROSS_SECTION: return o->counts[DW_CS_N];
    case STRUCT_TIME_SERIES: case STRUCT_SPECIAL_TS: return o->counts[DW_TS_T];
    default: return o->counts[DW_PANEL_N] * o->counts[DW_PANEL_T];
    }
}

void data_structure_wizard(int new_dataset)
{
    auto *dw = new dwiz;
    dw->dwinfo = datainfo_new();
    if (dw->dwinfo == nullptr) {
        delete dw;
        nomem();
        return;
    }
    dw->opts.flags = new_dataset ? DW_NEW_DATASET : 0;
    dwinfo_init(dw);
    dw->dialog = sikvo_dialog_new(_("Data structure wizard"), nullptr, DIALOG_QUASI_MODAL);
    // From here the dialog owns dw; the failure path above still has to delete it by hand.
    g_object_set_data_full(G_OBJECT(dw->dialog), "dwiz", dw, free_dwiz);
    build_wizard(dw);
    gtk_widget_show_all(dw->dialog);
    show_page(dw, DW_SET_TYPE, 0);
}

void data_structure_dialog(GtkAction *, gpointer)
{
    // Without rows there is nothing to restructure, so the command does nothing.
    if (dataset == nullptr || dataset->n == 0) {
        return;
    }
    if (dataset_is_daily(dataset) && dataset->markers == 2) {
        int resp = real_yes_no_dialog(
            "sikvo",
            _("The current dataset holds daily data on an incomplete calendar\n"
              "(missing values are skipped rather than recorded as such).\n\n"
              "If you wish, sikvo can pad the data (insert NAs) to create a\n"
              "complete calendar. But note that this may make it difficult to\n"
              "apply time-series methods, many of which cannot handle missing\n"
              "values within the sample range. If you decide to do padding, you\n"
              "can choose the number of days per week (5, 6 or 7) for the\n"
              "completed calendar.\n\nDo you want to continue?"),
            0, 0, nullptr, 1);
        if (resp == SIKVO_YES) {
            do_pad_daily();
        }
        // Whatever the answer, the wizard does not open for such data; agreeing starts the padding
        // instead.
        return;
    }
    data_structure_wizard(0);
}

// Loaded data give way to the new dataset only when the user agrees, and
// then go with their session, as when another data file is opened.
void new_data_structure_dialog(void)
{
    if (dataset_locked()) {
        return;
    }
    if (data_status != 0) {
        int resp = yes_no_dialog(_("sikvo: new data set"),
                                 _("Creating a new data set will automatically\n"
                                   "close the current one.  Any unsaved work\n"
                                   "will be lost.  Proceed?"),
                                 nullptr);
        if (resp != SIKVO_YES) {
            return;
        }
        // The session is closed before the wizard starts, because dwinfo_init takes its starting
        // values from the global dataset.
        close_session(OPT_NONE);
    }
    data_structure_wizard(1);
}
