// The data-structure wizard's last page and its OK: the structure chosen is
// set on the dataset (or a new one is made) and recorded as the lines that
// redo it.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "datawiz_priv.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "library.h"
#include "menustate.h"
#include "base_utils.h"
#include "session.h"
#include "sikvo.h"
#include "ssheet.h"

namespace {

// The attribute sits on this separate declaration because GCC rejects it on a function definition.
// It makes the compiler check the arguments against the format.
std::string printf_text(const char *fmt, ...) G_GNUC_PRINTF(1, 2);

std::string printf_text(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    gchar *s = g_strdup_vprintf(fmt, ap);
    va_end(ap);
    // The text is copied into a std::string so that the GLib buffer can be freed here and callers
    // have nothing to release.
    std::string out = s;
    g_free(s);
    return out;
}

sikvo_opt setobs_option(int structure)
{
    // Index-variable and side-by-side panels fall to the default of 0: apply_to_dataset sends them
    // to functions of their own that don't use this option.
    switch (structure) {
    case STRUCT_CROSS_SECTION: return OPT_X;
    case STRUCT_TIME_SERIES: return OPT_T;
    case STRUCT_STACKED_TS: return OPT_S;
    case STRUCT_STACKED_CS: return OPT_C;
    case STRUCT_SPECIAL_TS: return OPT_N;
    default: return 0;
    }
}

bool is_ts(int s) { return s == STRUCT_TIME_SERIES || s == STRUCT_SPECIAL_TS; }
bool is_stacked(int s) { return s == STRUCT_STACKED_TS || s == STRUCT_STACKED_CS; }

// The first label of the panel's time dimension, as the spinner shows it.
std::string panel_time_first(const dwiz *dw)
{
    // In this record t1 isn't a sample start: panel_start_page and its spinner keep the chosen
    // position in it.
    const dataset_record *pt = dw->opts.panel_time;
    return dw_label(pt, pt->t1);
}

bool has_panel_time(const dwiz *dw)
{
    // Both tests are needed. The record stays once the start page has made it, while panel_pd
    // returns to 0 when the user goes back and picks Undated.
    return dw->opts.panel_time != nullptr && dw->dwinfo->panel_pd > 0;
}

// Finds the panel's dimensions wherever the chosen route keeps them. It also changes the wizard's
// state for later steps: a new panel's pd becomes its number of periods, and a stacked layout may
// get its unames_id here.
void units_periods(dwiz *dw, int *units, int *periods)
{
    dw_opts *o = &dw->opts;
    dataset_record *d = dw->dwinfo;
    int s = d->structure;
    if (dw_new_dataset(dw)) {
        *units = o->counts[DW_PANEL_N];
        *periods = o->counts[DW_PANEL_T];
        d->pd = *periods;
    } else if (s == STRUCT_INDEX_VARS) {
        *units = o->units;
        *periods = o->periods;
    } else if (s == STRUCT_SIDE_BY_SIDE) {
        *units = o->units;
        *periods = dataset->n;
    } else {
        // For 60 rows and pd 5, stacked time series give 12 units by 5 periods, and stacked cross
        // sections 5 units by 12 periods. The floor of 1 keeps the divisions valid.
        int pd = std::max(d->pd, 1);
        *units = s == STRUCT_STACKED_TS ? dataset->n / pd : pd;
        *periods = s == STRUCT_STACKED_TS ? pd : dataset->n / pd;
        // A series to name the units is looked for only when the dataset has no group names yet.
        if (panel_groups_series(dataset) == 0) {
            o->unames_id = usable_group_names_series_id(dataset, 12);
        }
    }
}

std::string panel_text(dwiz *dw)
{
    dw_opts *o = &dw->opts;
    int s = dw->dwinfo->structure;
    int units = 0, periods = 0;
    units_periods(dw, &units, &periods);
    std::string txt = printf_text(_("Panel data (%s)\n%d cross-sectional units observed over %d periods"),
                                  s == STRUCT_STACKED_CS ? _("stacked cross sections")
                                                         : _("stacked time series"),
                                  units, periods);
    if (s == STRUCT_SIDE_BY_SIDE) {
        txt += "\n\n";
        txt += o->blocks == 1
                   ? printf_text(_("Comprises a single series '%s', constructed\nby stacking %d "
                                   "individual time series."),
                                 o->series_name.c_str(), units)
                   : printf_text(_("Comprises %d series, each constructed by stacking\n%d "
                                   "individual time series."),
                                 o->blocks, units);
    }
    txt += "\n\n";
    txt += _("Time dimension: ");
    txt += panel_ts_frequency_string(dw);
    if (s == STRUCT_SIDE_BY_SIDE) {
        // The dataset is still the plain time series at this point, so its own first and last
        // labels are the time span of one unit.
        txt += printf_text(", %s to %s", dataset->stobs, dataset->endobs);
    } else if (has_panel_time(dw)) {
        const dataset_record *pt = o->panel_time;
        // The last label lies periods - 1 steps after the first: an annual start at position 1959,
        // label 1960, with 10 periods ends at position 1968, label 1969.
        txt += printf_text(", %s to %s", panel_time_first(dw).c_str(),
                           dw_label(pt, pt->t1 + periods - 1).c_str());
    } else {
        txt += printf_text(", 1 to %d", periods);
    }
    return txt;
}

std::string confirm_text(dwiz *dw)
{
    dataset_record *d = dw->dwinfo;
    int s = d->structure, n = dw_nobs(dw);
    std::string txt;
    if (s == STRUCT_CROSS_SECTION) {
        txt = printf_text(_("%s, observations 1 to %d"), _("Cross-sectional data"), n);
    } else if (is_ts(s)) {
        int t0 = dw->opts.start;
        // The wizard's own calendar grows when the series would run past its end. With start 1959
        // and 200 observations, the 2100 years of the annual layout become 2159. The loaded
        // dataset isn't touched.
        if (t0 + n > d->n) {
            d->n = t0 + n;
        }
        txt = printf_text(_("%s, %s to %s"), ts_frequency_string(d->pd, s),
                          dw_label(d, t0).c_str(), dw_label(d, t0 + n - 1).c_str());
        if (dw_new_dataset(dw)) {
            txt += printf_text(_(", T = %d"), n);
        }
    } else {
        txt = panel_text(dw);
    }
    if (dw->opts.flags & DW_PURGE_MISSING) {
        txt += printf_text("\n%s", _("(dropping missing observations)"));
    }
    return txt;
}

void toggle_unames(GtkToggleButton *b, dwiz *dw)
{
    // The series number travels on the button, so ticking the box again after an untick, which
    // stores 0, brings the same number back.
    dw->opts.unames_id = gtk_toggle_button_get_active(b)
                             ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "unid"))
                             : 0;
}

void toggle_edit_values(GtkToggleButton *b, dw_opts *o)
{
    o->flags = gtk_toggle_button_get_active(b) ? o->flags | DW_EDIT_VALUES
                                               : o->flags & ~DW_EDIT_VALUES;
}

// Must follow confirm_text, which sets unames_id on its way through units_periods. At most one box
// is added: data entry for a new dataset of up to 100 observations, or unit names for a stacked
// layout of the loaded one.
void confirm_checks(dwiz *dw, GtkWidget *vbox)
{
    dw_opts *o = &dw->opts;
    if (dw_new_dataset(dw) && dw_nobs(dw) < 101) {
        GtkWidget *b = gtk_check_button_new_with_label(_("start entering data values"));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), o->flags & DW_EDIT_VALUES);
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(toggle_edit_values), o);
        gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 5);
        dw->edbutton = b;
    } else if (!dw_new_dataset(dw) && is_stacked(dw->dwinfo->structure) && o->unames_id > 0) {
        gchar *msg = g_strdup_printf(_("Take unit names from %s?"), dataset->varname[o->unames_id]);
        GtkWidget *b = gtk_check_button_new_with_label(msg);
        g_free(msg);
        g_object_set_data(G_OBJECT(b), "unid", GINT_TO_POINTER(o->unames_id));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(toggle_unames), dw);
        gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 5);
    }
}

// ---- applying ----

struct recorder {
    // Lines wait here while the change is under way. The callers call record() after their steps
    // have succeeded, so a change that fails leaves no command behind.
    std::vector<std::string> lines;
    void add(const std::string &s) { lines.push_back(s); }
    void record(void) const
    {
        for (const std::string &l : lines) {
            lib_command_strcpy(l.c_str());
            record_command_verbatim();
        }
    }
};

std::string setobs_line(int pd, const std::string &first, sikvo_opt opt)
{
    return printf_text("setobs %d %s%s", pd, first.c_str(), print_flags(opt, SETOBS));
}

// Copies the frequency and the first period to the dataset, with the label turned into a number by
// get_date_x. It needs panel_time to be set, which callers establish through panel_time_differs or
// has_panel_time.
bool set_panel_time(dwiz *dw, recorder *rec)
{
    const dataset_record *pt = dw->opts.panel_time;
    std::string first = panel_time_first(dw);
    dataset->panel_pd = pt->pd;
    dataset->panel_sd0 = get_date_x(pt->pd, first.c_str());
    rec->add(printf_text("setobs %d %s --panel-time", pt->pd, first.c_str()));
    return true;
}

bool panel_time_differs(const dwiz *dw)
{
    if (!has_panel_time(dw)) {
        return false;
    }
    const dataset_record *pt = dw->opts.panel_time;
    // Both starts are compared as get_date_x numbers, the form set_panel_time stores, so an
    // unchanged label isn't taken for a change.
    double sd0 = get_date_x(pt->pd, panel_time_first(dw).c_str());
    return pt->pd != dataset->panel_pd || sd0 != dataset->panel_sd0;
}

void set_unit_names(dwiz *dw, recorder *rec)
{
    int v = dw->opts.unames_id;
    // The line is recorded only if naming the groups worked. A failure is passed over without a
    // message and doesn't stop the rest of the change.
    if (v > 0 && v < dataset->v && set_panel_groups_name(dataset, dataset->varname[v]) == 0) {
        rec->add(printf_text("setobs %s --panel-groups", dataset->varname[v]));
    }
}

bool purge_rows(dwiz *dw)
{
    // Having nothing to purge counts as success, so callers stop only on a real error.
    if (!(dw->opts.flags & DW_PURGE_MISSING)) {
        return true;
    }
    int err = dataset_purge_missing_rows(dataset);
    if (err) {
        gui_errmsg(err);
    }
    return err == 0;
}

// The lines that build the same panel on replay, in the dataset itself:
// each block's series stacked into one, the dataset made a panel, the
// side-by-side series dropped. Nothing is written to a file.
void record_side_by_side(dwiz *dw, const std::vector<std::string> &names, const std::string &pt,
                         recorder *rec)
{
    const dw_opts *o = &dw->opts;
    // T is fixed before the first stack(), so it keeps the length of one original series whatever
    // happens to the number of observations afterwards.
    rec->add("scalar T = $nobs");
    std::string all;
    for (int b = 0; b < o->blocks; b++) {
        std::string list;
        for (int u = 0; u < o->units; u++) {
            // Names run block by block: with 2 blocks of 3 units, block 0 takes names 0 to 2 and
            // block 1 names 3 to 5. So blocks * units must equal the number of names, which
            // sbs_size_page arranges.
            list += " " + names[(size_t) (b * o->units + u)];
        }
        all += list;
        std::string lname = o->blocks == 1 ? "L" : "L" + std::to_string(b + 1);
        std::string vname = o->blocks == 1 ? o->series_name : o->series_name + std::to_string(b + 1);
        rec->add(printf_text("list %s =%s", lname.c_str(), list.c_str()));
        rec->add(printf_text("series %s = stack(%s, T)", vname.c_str(), lname.c_str()));
    }
    rec->add("setobs T 1:01 --stacked-time-series");
    // No space is needed after the command, because the names in the list already have one in
    // front.
    rec->add("delete" + all);
    if (!pt.empty()) {
        rec->add(pt);
    }
}

bool apply_side_by_side(dwiz *dw, recorder *rec)
{
    // Names, first label and frequency are copied before stacking. The call gets the address of
    // the dataset pointer and changes the layout, while the recorded lines must describe the data
    // as they were. Series 0, the constant, is left out.
    std::vector<std::string> names;
    for (int v = 1; v < dataset->v; v++) {
        names.push_back(dataset->varname[v]);
    }
    std::string start = dataset_is_time_series(dataset) ? dataset->stobs : "";
    int pd = dataset->pd;
    int err = panelize_side_by_side_series(&dataset, dw->opts.blocks, dw->opts.series_name.c_str());
    if (err) {
        gui_errmsg(err);
        return false;
    }
    // An empty start means the data had no time-series labels, and then no line is made. A monthly
    // dataset from 1990:01 gives "setobs 12 1990:01 --panel-time".
    std::string pt = start.empty() ? "" : printf_text("setobs %d %s --panel-time", pd, start.c_str());
    record_side_by_side(dw, names, pt, rec);
    mark_dataset_as_modified();
    populate_varlist();
    return true;
}

bool apply_index_vars(dwiz *dw, recorder *rec)
{
    dw_opts *o = &dw->opts;
    // Candidates are held by name, so they are turned into series numbers here. A result of 0 or
    // less isn't a usable index and is refused before anything changes.
    int uv = current_series_index(dataset, o->candidates[o->unit_pos].c_str());
    int tv = current_series_index(dataset, o->candidates[o->time_pos].c_str());
    if (uv <= 0 || tv <= 0) {
        gui_errmsg(ERR_BAD_DATA);
        return false;
    }
    std::string uname = dataset->varname[uv], tname = dataset->varname[tv];
    int err = set_panel_structure_from_vars(uv, tv, dataset);
    if (err) {
        gui_errmsg(err);
        return false;
    }
    rec->add(printf_text("setobs %s %s --panel-vars", uname.c_str(), tname.c_str()));
    if (!purge_rows(dw)) {
        return false;
    }
    if (panel_time_differs(dw)) {
        set_panel_time(dw, rec);
    }
    set_unit_names(dw, rec);
    mark_dataset_as_modified();
    return true;
}

// A restricted sample becomes the whole dataset before stacking; the
// observations outside it are dropped only when the user agrees.
bool drop_outside_sample(void)
{
    if (!complex_subsampled()) {
        return true;
    }
    int resp = yes_no_dialog("sikvo",
                             _("The dataset is sub-sampled. Making it a panel keeps only the\n"
                               "observations in the current sample; the others are dropped.\n"
                               "Do you want to continue?"),
                             nullptr);
    // Any answer but yes cancels the whole change, since apply_layout then returns before it sets
    // the structure.
    if (resp != SIKVO_YES) {
        return false;
    }
    maybe_free_full_dataset(dataset);
    // Once the sample covers the dataset from first row to last, the menu items that depend on
    // sampling are brought up to date.
    if (dataset->t1 == 0 && dataset->t2 == dataset->n - 1) {
        sample_related_menu_state();
    }
    return true;
}

void layout_for(dwiz *dw, int *pd, std::string *first, sikvo_opt *opt)
{
    // Turns the wizard's choices into the arguments of simple_set_obs, for a loaded and a new
    // dataset alike. A time series starts at the chosen label and a stacked panel at 1:1; the rest
    // get frequency 1 and label 1.
    dataset_record *d = dw->dwinfo;
    int s = d->structure;
    *opt = setobs_option(s);
    *pd = d->pd;
    if (is_ts(s)) {
        *first = dw_label(d, dw->opts.start);
    } else if (is_stacked(s)) {
        *first = "1:1";
    } else {
        *pd = 1;
        *first = "1";
    }
}

bool apply_layout(dwiz *dw, recorder *rec)
{
    dataset_record *d = dw->dwinfo;
    int s = d->structure, pd = 1;
    std::string first;
    sikvo_opt opt = 0;
    layout_for(dw, &pd, &first, &opt);
    // a panel's first label follows from its layout
    bool unchanged = s == dataset->structure && pd == dataset->pd &&
                     (is_stacked(s) || first == dataset->stobs);
    bool purge = dw->opts.flags & DW_PURGE_MISSING;
    bool newtime = panel_time_differs(dw);
    // Purging, a new panel time and unit names count as changes on their own, so a matching layout
    // doesn't end the work when one of them is wanted. Returning false here means nothing is
    // recorded.
    if (unchanged && !purge && !newtime && dw->opts.unames_id == 0) {
        infobox(_("No changes were made"));
        return false;
    }
    if (!unchanged) {
        // The question about dropped observations comes before simple_set_obs, so a refusal leaves
        // the dataset as it was. A dataset already held as stacked time series isn't asked about.
        if (is_stacked(s) && dataset->structure != STRUCT_STACKED_TS && !drop_outside_sample()) {
            return false;
        }
        int err = simple_set_obs(dataset, pd, first.c_str(), opt);
        if (err) {
            gui_errmsg(err);
            return false;
        }
        rec->add(setobs_line(pd, first, opt));
    }
    if (!purge_rows(dw)) {
        return false;
    }
    if (newtime) {
        set_panel_time(dw, rec);
    }
    set_unit_names(dw, rec);
    // Markers made for the old layout would compete with the labels of the new time series, so
    // they are removed. With a purge they are kept.
    if (!unchanged && is_ts(s) && dataset->S != nullptr && !purge) {
        dataset_destroy_obs_markers(dataset);
    }
    mark_dataset_as_modified();
    return true;
}

void apply_to_dataset(dwiz *dw)
{
    recorder rec;
    int s = dw->dwinfo->structure;
    bool ok = false;
    if (s == STRUCT_SIDE_BY_SIDE) {
        ok = apply_side_by_side(dw, &rec);
    } else {
        ok = s == STRUCT_INDEX_VARS ? apply_index_vars(dw, &rec) : apply_layout(dw, &rec);
        // Unit names make no sense on a dataset that isn't a stacked panel, as when a panel is
        // turned into a cross section, so they are cleared. This runs even if nothing was changed
        // above.
        if (dataset->structure != STRUCT_STACKED_TS && panel_groups_series(dataset) > 0) {
            set_panel_groups_name(dataset, nullptr);
        }
    }
    if (ok) {
        rec.record();
        set_sample_label(dataset);
    }
}

// ---- a new dataset ----

void prep_spreadsheet(GtkWidget *, edit_dialog_info *info)
{
    const gchar *name = edit_dialog_get_text(info);
    // An empty or refused name resets the dialog and returns, so the user can try again with the
    // dataset unchanged.
    if (name == nullptr || *name == '\0' ||
        gui_validate_varname(name, TYPE_SERIES, edit_dialog_get_window(info)) != 0) {
        edit_dialog_reset(info);
        return;
    }
    if (dataset_add_series(dataset, 1) != 0) {
        nomem();
        edit_dialog_reset(info);
        return;
    }
    // The series just added is the last one. Its values are set to NAN, meaning missing, so that
    // the worksheet starts without data.
    int v = dataset->v - 1;
    g_strlcpy(dataset->varname[v], name, VNAMELEN);
    for (int t = 0; t < dataset->n; t++) {
        dataset->Z[v][t] = NAN;
    }
    series_set_label(dataset, v, "");
    edit_dialog_close(info);
    show_worksheet(3);
}

void make_new_dataset(dwiz *dw)
{
    dataset_record *d = dw->dwinfo;
    int n = dw_nobs(dw), s = d->structure;
    if (open_nulldata(dataset, data_status, n, 0, nullptr) != 0) {
        errbox(_("Failed to create empty data set"));
        return;
    }
    int pd = 1;
    std::string first;
    sikvo_opt opt = 0;
    // layout_for takes the frequency from d->pd, and for a new panel that is the number of
    // periods: 10 units over 20 periods give pd 20 with first label 1:1.
    if (s == STRUCT_STACKED_TS) {
        d->pd = dw->opts.counts[DW_PANEL_T];
    }
    layout_for(dw, &pd, &first, &opt);
    int err = simple_set_obs(dataset, pd, first.c_str(), opt);
    if (err) {
        gui_errmsg(err);
        // A dataset whose layout couldn't be set is cleared instead of being left half made.
        gui_clear_dataset();
        return;
    }
    recorder rec;
    rec.add(printf_text("nulldata %d", n));
    rec.add(setobs_line(pd, first, opt));
    if (s == STRUCT_STACKED_TS && has_panel_time(dw)) {
        set_panel_time(dw, &rec);
    }
    if (dw->opts.flags & DW_EDIT_VALUES) {
        // The wizard is only hidden here, since dwiz_ok destroys it later. The lines are recorded
        // before the blocking name dialog, which can open the worksheet through prep_spreadsheet,
        // so the dataset's creation comes first in the record.
        gtk_widget_hide(dw->dialog);
        rec.record();
        gchar *info = g_strdup_printf(_("Enter name for first variable\n(max. %d characters)"),
                                      VNAMELEN - 1);
        int cancel = 0;
        blocking_edit_dialog(NAME_FIRST_VAR, _("sikvo: name variable"), info, nullptr,
                             prep_spreadsheet, nullptr, 0, nullptr, &cancel);
        g_free(info);
        // After a cancel no worksheet takes over, so the empty dataset is registered here.
        if (cancel) {
            register_data(DATA_REG_BUILT);
        }
        return;
    }
    register_data(DATA_REG_BUILT);
    rec.record();
}

} // namespace

void dwiz_make_confirmation(dwiz *dw)
{
    GtkWidget *vbox = dw->pages[DW_CONFIRM];
    // The button of an earlier visit was destroyed when dwiz_prepare_page emptied the page, so the
    // old pointer is cleared. confirm_checks sets it again if it makes that box.
    dw->edbutton = nullptr;
    std::string txt = confirm_text(dw);
    dw->confirm_label = gtk_label_new(txt.c_str());
    gtk_label_set_justify(GTK_LABEL(dw->confirm_label), GTK_JUSTIFY_LEFT);
    gtk_widget_set_halign(dw->confirm_label, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(vbox), dw->confirm_label, FALSE, FALSE, 10);
    confirm_checks(dw, vbox);
}

void dwiz_ok(GtkWidget *, dwiz *dw)
{
    // The dialog pointer is taken first, so dw isn't needed after the work. The dialog closes
    // whatever the outcome, including an error or "No changes were made".
    GtkWidget *dialog = dw->dialog;
    if (dw_new_dataset(dw)) {
        make_new_dataset(dw);
    } else {
        apply_to_dataset(dw);
    }
    gtk_widget_destroy(dialog);
}
