// Enabling of the main menu by data, sample and session; the main
// window's title and labels; the series list's pop-up menus.
#include <cmath>
#include <cstring>
#include <climits>
#include <memory>
#include <string>
#include <glib/gi18n.h>

#include "sikvo.h"
#include "sikvo/net.h"
#include "menustate.h"
#include "notyet.h"
#include "session.h"
#include "session_xml.h"
#include "settings.h"
#include "library.h"
#include "sikvo_ipc.h"
#include "winstack.h"
#include "selector.h"
#include "helpfiles.h"
#include "console.h"
#include "viewers.h"
#include "toolbar.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "textbuf.h"
#include "gui_utils.h"
#include "series_view.h"
#include "ssheet.h"
#include "join-gui.h"
#include "fnsave.h"
#include "callbacks.h"
#include "base_utils.h"
#include "dialogs.h"
#include "treeutils.h"

namespace {

// Null while mdata is not set up, which is why the functions here that flip several items test it
// first and leave.
GtkUIManager *main_ui(void)
{
    return mdata != nullptr ? mdata->ui : nullptr;
}

void mflip(const char *path, bool s)
{
    flip(main_ui(), path, s);
}

// SPECIAL_TIME_SERIES counts as well, but a panel does not: its structure is STACKED_TIME_SERIES,
// which is_panel tests.
bool is_time_series(const dataset_record *d)
{
    return d != nullptr && (d->structure == TIME_SERIES || d->structure == SPECIAL_TIME_SERIES);
}

bool is_panel(const dataset_record *d)
{
    return d != nullptr && d->structure == STACKED_TIME_SERIES;
}

bool have_data(void)
{
    return dataset != nullptr && dataset->v > 0;
}

bool mail_possible(void)
{
    // -1 means not looked for yet. An answer of 0 or more is kept for the life of the program, so
    // a library installed meanwhile is noticed only at the next start.
    static int answer = -1;
    if (answer < 0) {
        answer = curl_library_found();
    }
    return answer > 0;
}

} // namespace

// Sets the menus for data being in place (s true) or not. The broad switches come first; with
// data, time_series_menu_state follows at the end to settle the single items that depend on the
// kind of data.
void dataset_menubar_state(gboolean s)
{
    if (main_ui() == nullptr) {
        return;
    }
    const char *file_items[] = {"AppendData", "ClearData", "SaveData", "SaveDataAs", "ExportData"};
    for (const char *item : file_items) {
        mflip((std::string("/menubar/File/") + item).c_str(), s);
    }
    mflip("/menubar/File/MailData", s && mail_possible());
    const char *menus[] = {"/menubar/Data", "/menubar/Add", "/menubar/Sample", "/menubar/Variable",
                           "/menubar/Model"};
    for (const char *m : menus) {
        // a window editing the data in place keeps Data and Sample greyed
        bool locked = dataset_lock_count() > 0 &&
                      (strcmp(m, "/menubar/Data") == 0 || strcmp(m, "/menubar/Sample") == 0);
        mflip(m, s && !locked);
    }
    // These views relate series to each other, so one series is not enough: n_ok_series() of 1
    // leaves them greyed, 2 enables them.
    bool multi = s && n_ok_series() > 1;
    const char *views[] = {"GraphVars", "MultiPlots", "Correlate", "xtab", "pca", "mahal"};
    for (const char *v : views) {
        mflip((std::string("/menubar/View/") + v).c_str(), multi);
    }
    mflip("/menubar/View/Summary", s);
    mflip("/menubar/View/IconView", have_session_objects());
    mflip("/menubar/View/xcorrgm", multi && is_time_series(dataset));
    spk_menuitems_state();
    // Without data but with session objects, new data can still be started and View is left as it
    // is. Otherwise View is switched on, and NewData is offered just when no data are in place.
    if (!s && have_session_objects()) {
        mflip("/menubar/File/NewData", TRUE);
    } else {
        mflip("/menubar/View", TRUE);
        mflip("/menubar/File/NewData", !s);
    }
    if (mdata->listbox != nullptr) {
        gtk_tree_view_set_headers_clickable(GTK_TREE_VIEW(mdata->listbox), s);
    }
    if (s) {
        time_series_menu_state(is_time_series(dataset));
    }
}

// s says whether the data are a time series, but a panel is recognised from the global dataset and
// gets its plots and unit root tests even with s false. The remaining items follow s, narrowed by
// the frequency pd.
void time_series_menu_state(gboolean s)
{
    if (main_ui() == nullptr) {
        return;
    }
    spk_menuitems_state();
    bool mp = multi_unit_panel_sample(dataset);
    bool map = dataset != nullptr && dataset->mapfile != nullptr;
    int pd = dataset != nullptr ? dataset->pd : 0;
    bool tsl, urt, levinlin;
    if (is_panel(dataset)) {
        tsl = true;
        // For a panel pd is the number of periods per unit, not a frequency, so this asks for at
        // least six periods.
        urt = pd > 5;
        levinlin = true;
    } else {
        tsl = s;
        // The bounds are inclusive, so a difference above 4 means at least six observations: t1 =
        // 0 and t2 = 5 pass, t1 = 0 and t2 = 4 do not.
        urt = s && dataset != nullptr && dataset->t2 - dataset->t1 > 4;
        levinlin = false;
    }
    mflip("/menubar/View/GraphVars/TSPlot", tsl);
    mflip("/menubar/View/MultiPlots/MultiTS", tsl);
    // A panel sample of several units gets PanPlot in place of the plain time series plot; one
    // with a single unit is plotted like a time series.
    mflip("/menubar/Variable/VarTSPlot", tsl && !mp);
    mflip("/menubar/Variable/PanPlot", mp);
    mflip("/menubar/View/GraphVars/MapPlot", map);
    mflip("/menubar/Variable/URTests", urt);
    if (is_panel(dataset) && urt && !s) {
        mflip("/menubar/Variable/URTests/fractint", FALSE);
    }
    mflip("/menubar/Variable/URTests/levinlin", urt && levinlin);
    mflip("/menubar/Variable/corrgm", s);
    mflip("/menubar/Variable/pergm", s);
    mflip("/menubar/Variable/Filter", s);
    mflip("/menubar/Variable/X12A", get_x12a_ok());
    mflip("/menubar/Variable/Tramo", get_tramo_ok());
    mflip("/menubar/Variable/Hurst", s);
    mflip("/menubar/Variable/BDS", s);
    // Narrower than is_time_series: SPECIAL_TIME_SERIES is left out, so disaggregating and
    // expanding are offered for TIME_SERIES alone.
    bool annual_sub = dataset != nullptr && dataset->structure == TIME_SERIES;
    mflip("/menubar/Variable/tdisagg", s && annual_sub && (pd == 4 || pd == 12));
    mflip("/menubar/Model/TSModels", s);
    mflip("/menubar/Model/TSMulti", s);
    mflip("/menubar/Model/TSModels/midasreg", s && (pd == 1 || pd == 4 || pd == 12));
    // The test for 10 is needed because that value stands for decennial data (see get_pd_string),
    // not for ten observations a year, and would otherwise pass as a frequency above annual.
    mflip("/menubar/Data/DataCompact", s && is_time_series(dataset) && pd > 1 && pd != 10);
    mflip("/menubar/Data/DataExpand", s && annual_sub && (pd == 1 || pd == 4));
}

// Sets idxvals and PeriodDums only roughly, by panel or not. ts_or_panel_menu_state sets the same
// two items more exactly, so it has to run after this one, as it does in set_sample_label.
void panel_menu_state(gboolean s)
{
    if (main_ui() == nullptr) {
        return;
    }
    mflip("/menubar/Add/Panel", s);
    mflip("/menubar/Add/RangeDum", !s);
    mflip("/menubar/Add/Time/idxvals", !s);
    mflip("/menubar/Add/Time/PeriodDums", !s);
    mflip("/menubar/Model/PanelModels", s);
    mflip("/menubar/Model/LimdepModels/probit/reprobit", s);
    // pd counts the periods of each unit here, so dynamic panel models need at least three.
    mflip("/menubar/Model/PanelModels/dpanel", s && dataset != nullptr && dataset->pd > 2);
    spk_menuitems_state();
}

void ts_or_panel_menu_state(gboolean s)
{
    if (main_ui() == nullptr) {
        return;
    }
    mflip("/menubar/Data/DataSort", !s);
    mflip("/menubar/Add/Time", s);
    // Having a time dimension is not enough for index values: a panel has one too and is shut out
    // here. With no dataset the item just follows s.
    mflip("/menubar/Add/Time/idxvals", s && (dataset == nullptr || !is_panel(dataset)));
    bool sd = false;
    if (is_time_series(dataset)) {
        sd = dataset->pd > 1;
    } else if (is_panel(dataset)) {
        // The frequency of a panel's time dimension is kept in panel_pd, since pd holds the
        // periods per unit. Quarterly, monthly and hourly panels (4, 12, 24) get seasonal items;
        // with panel_pd 0 or 1 they stay greyed.
        int tf = dataset->panel_pd;
        sd = tf == 4 || tf == 12 || tf == 24;
    }
    mflip("/menubar/Add/Time/sdiff", sd);
    mflip("/menubar/Add/Time/PeriodDums", sd);
}

// FullRange needs any restriction at all, PermaSample a real subsample. With n = 10, t1 = 1 and t2
// = 2 the dataset is only ranged, so FullRange is enabled, PermaSample is not, and the structure
// may still be changed.
void sample_related_menu_state(void)
{
    if (main_ui() == nullptr) {
        return;
    }
    bool sub = dataset_is_subsampled(dataset);
    // A range alone ("smpl 2 3") keeps the full dataset but still has a
    // full range to go back to.
    bool ranged = dataset != nullptr && dataset->n > 0 &&
                  (dataset->t1 > 0 || dataset->t2 < dataset->n - 1);
    mflip("/menubar/Sample/FullRange", sub || ranged);
    mflip("/menubar/Sample/PermaSample", sub);
    mflip("/menubar/Data/DataStructure", !sub);
    mflip("/menubar/Data/DataTranspose", !sub);
    // Exceptions to the flips above, so they must come after them: a resampled dataset cannot be
    // made permanent, and a panel cannot be transposed even when it is complete.
    if (sub && dataset->submask == RESAMPLED) {
        mflip("/menubar/Sample/PermaSample", FALSE);
    } else if (!sub && is_panel(dataset)) {
        mflip("/menubar/Data/DataTranspose", FALSE);
    }
}

void variable_menu_state(gboolean s)
{
    if (main_ui() == nullptr) {
        return;
    }
    mflip("/menubar/Variable", s);
    // Worked out afresh from the data, whatever s is, because the item needs a time series and at
    // least two series.
    mflip("/menubar/View/xcorrgm", have_data() && is_time_series(dataset) && n_ok_series() > 1);
}

void iconview_menubar_state(gboolean s)
{
    GtkUIManager *ui = main_ui();
    if (ui == nullptr) {
        return;
    }
    // An item under a greyed View could not be reached, so the parent is switched on first. It is
    // never switched off here, as View holds other items besides the icon view.
    if (s) {
        GtkAction *view = gtk_ui_manager_get_action(ui, "/menubar/View");
        if (view != nullptr && !gtk_action_get_sensitive(view)) {
            gtk_action_set_sensitive(view, TRUE);
        }
    }
    mflip("/menubar/View/IconView", s);
}

// Opening only adds: with s true a save item is enabled when its condition holds and otherwise
// left alone. Closing greys both and takes the session's name out of the window title.
void session_menu_state(gboolean s)
{
    if (main_ui() == nullptr) {
        return;
    }
    mflip("/menubar/View/IconView", s);
    if (s) {
        if (session_is_modified()) {
            mflip("/menubar/File/SessionFiles/SaveSession", TRUE);
        }
        if (session_file_is_open()) {
            mflip("/menubar/File/SessionFiles/SaveSessionAs", TRUE);
        }
    } else {
        mflip("/menubar/File/SessionFiles/SaveSession", FALSE);
        mflip("/menubar/File/SessionFiles/SaveSessionAs", FALSE);
        set_main_window_title(nullptr, FALSE);
    }
}

void sample_menubar_state(gboolean s)
{
    mflip("/menubar/Sample", s);
}

void drop_obs_state(gboolean s)
{
    mflip("/menubar/Data/RemoveObs", s);
}

void check_var_labels_state(GtkMenuItem *item, gpointer data)
{
    // A dataset holding nothing beyond series 0 has no labels to edit, nor has one whose single
    // further series is called index. So v = 2 with varname[1] being index gives false, while v =
    // 3 gives true whatever the names.
    bool ok = have_data() && dataset->v > 1 &&
              (dataset->v > 2 || strcmp(dataset->varname[1], "index") != 0);
    mflip("/menubar/Data/VarLabels", ok);
}

// Only action groups marked with "datachk" depend on the data; the others are passed over. The
// state is computed from the dataset in place, so this has to run again whenever the data change.
// The list belongs to the UI manager and is not freed.
void spk_menuitems_state(void)
{
    GtkUIManager *ui = main_ui();
    if (ui == nullptr) {
        return;
    }
    for (GList *l = gtk_ui_manager_get_action_groups(ui); l != nullptr; l = l->next) {
        if (g_object_get_data(G_OBJECT(l->data), "datachk") != nullptr) {
            // the package registry knows the data the group's package needs,
            // the core whether the dataset in place meets that
            int need = pkg_get_data_requirement(l->data);
            bool met = check_function_needs(dataset, need, 0, nullptr) == 0;
            // An unmet requirement is an ordinary answer here, so any error the check left behind
            // is dropped before it could be shown for something else.
            sikvo_error_clear();
            gtk_action_group_set_sensitive(GTK_ACTION_GROUP(l->data), met);
        }
    }
}

// ---- labels ----

namespace {

// The row is kind (0 plain, 1 incomplete, 2 undated) and the column is pd - 5, so pd must be 5, 6
// or 7. pd = 6 with kind = 2 gives "Daily (6 days, undated)". The text comes back untranslated.
const char *daily_name(int pd, int kind)
{
    static const char *names[3][3] = {
        {N_("Daily (5 days)"), N_("Daily (6 days)"), N_("Daily (7 days)")},
        {N_("Daily (5 days, incomplete)"), N_("Daily (6 days, incomplete)"),
         N_("Daily (7 days, incomplete)")},
        {N_("Daily (5 days, undated)"), N_("Daily (6 days, undated)"),
         N_("Daily (7 days, undated)")},
    };
    return names[kind][pd - 5];
}

std::string obs_label(int t, const dataset_record *d)
{
    char buf[OBSLEN];
    // The return type makes a string of the label, so nothing points into buf once the function
    // ends.
    return ntolabel(buf, t, d);
}

// Period labels of a panel's time dimension: those of a time series with
// the panel's time frequency and start.
std::string panel_period_label(const dataset_record *d, int period)
{
    // A stand-alone time series built just to get a label; the braces zero the fields not set
    // below. Its length is the panel's pd, so with 20 periods per unit the valid periods run from
    // 0 to 19.
    dataset_record ts = {};
    ts.structure = TIME_SERIES;
    ts.pd = d->panel_pd;
    ts.sd0 = d->panel_sd0;
    ts.n = d->pd;
    return obs_label(period, &ts);
}

// Composes the status line text. The branches go from special to general and each returns, so
// their order matters: later ones rely on the earlier cases being gone.
std::string sample_text(const dataset_record *d)
{
    bool sampled = d->t1 > 0 || d->t2 < d->n - 1;
    if (is_panel(d) && d->panel_pd > 0) {
        // Observations are stacked unit by unit, so dividing by pd gives the unit, counted from 1
        // for display. With pd = 20, t1 = 40 and t2 = 99 the text says units 3:5. The time part is
        // always the whole span of periods, 0 to pd - 1.
        gchar *s = g_strdup_printf(_("Panel: units %d:%d, time %s:%s"), d->t1 / d->pd + 1,
                                   d->t2 / d->pd + 1, panel_period_label(d, 0).c_str(),
                                   panel_period_label(d, d->pd - 1).c_str());
        std::string out = s;
        g_free(s);
        return out;
    }
    auto fmt = [](const char *a, const std::string &b, const std::string &c) {
        gchar *s = g_strdup_printf(_("%s; sample %s - %s"), a, b.c_str(), c.c_str());
        std::string out = s;
        g_free(s);
        return out;
    };
    // Here n is the size of the subsample in place, so the full length has to be asked for
    // separately.
    if (!sampled && complex_subsampled() && d->structure == CROSS_SECTION) {
        gchar *s = g_strdup_printf(_("Undated: Full range n = %d; current sample n = %d"),
                                   get_full_length_n(), d->n);
        std::string out = s;
        g_free(s);
        return out;
    }
    const char *freq = _(get_pd_string(d));
    if (complex_subsampled() && is_panel(d)) {
        return fmt(freq, obs_label(d->t1, d), obs_label(d->t2, d));
    }
    // Daily or weekly data count as dated when sd0 lies above the limit that get_pd_string also
    // uses, or when the starting label contains a dash.
    bool dated_daily = d->structure == TIME_SERIES &&
                       ((d->pd >= 5 && d->pd <= 7) || d->pd == 52) &&
                       (d->sd0 > 100000 || strchr(d->stobs, '-') != nullptr);
    if (dated_daily && sampled) {
        return fmt(freq, obs_label(d->t1, d), obs_label(d->t2, d));
    }
    // The sampled case has returned above, so the whole dataset in place is the sample and its
    // stored end labels serve.
    if (dated_daily && complex_subsampled()) {
        return fmt(freq, d->stobs, d->endobs);
    }
    gchar *f = g_strdup_printf(_("%s: Full range %s - %s"), freq, obs_label(0, d).c_str(),
                               obs_label(d->n - 1, d).c_str());
    std::string full = f;
    g_free(f);
    if (sampled) {
        // The full range text takes the place of the frequency in fmt, so the line reads
        // frequency, full range, then the sample after a semicolon.
        return fmt(full.c_str(), obs_label(d->t1, d), obs_label(d->t2, d));
    }
    if (is_panel(d)) {
        return full + " " + _("(unit:period)");
    }
    return full;
}

// The 0x80 bit is tested first and wins over a file name. With 0x20 set, a file name gets a star
// behind it, such as " data.csv *", and without a usable name the label says the data are unsaved.
// If no case applies the label keeps its old text.
void set_data_file_label(void)
{
    GtkWidget *dlabel = (GtkWidget *) g_object_get_data(G_OBJECT(mdata->toplevel), "dlabel");
    if (dlabel == nullptr) {
        return;
    }
    if (data_status & 0x80) {
        // the data as the session file holds them (the name its writer
        // gave them, which may differ from the file they came from)
        gchar *imp = g_strdup_printf(_("Imported %s"), data_member_name().c_str());
        gchar *text = g_strdup_printf(" %s", imp);
        gtk_label_set_text(GTK_LABEL(dlabel), text);
        g_free(text);
        g_free(imp);
    } else if (strlen(datafile) > 2) {
        gchar *base = g_path_get_basename(datafile);
        gchar *text = g_strdup_printf((data_status & 0x20) ? " %s *" : " %s", base);
        gtk_label_set_text(GTK_LABEL(dlabel), text);
        g_free(text);
        g_free(base);
    } else if (data_status & 0x20) {
        gtk_label_set_text(GTK_LABEL(dlabel), _(" Unsaved data "));
    }
}

} // namespace

// Returns a text only marked for translation, so the caller must pass it through _() before
// showing it, as sample_text does. The structure is tested before pd, because pd means a frequency
// only for TIME_SERIES; in a panel it counts periods.
const char *get_pd_string(const dataset_record *d)
{
    if (d == nullptr) {
        return N_("Undated");
    }
    if (d->structure == SPECIAL_TIME_SERIES) {
        return N_("Time series");
    }
    if (d->structure == STACKED_TIME_SERIES) {
        return N_("Panel");
    }
    if (d->structure != TIME_SERIES) {
        return N_("Undated");
    }
    switch (d->pd) {
    case 1: return N_("Annual");
    case 4: return N_("Quarterly");
    case 10: return N_("Decennial");
    case 12: return N_("Monthly");
    case 24: return N_("Hourly");
    case 52: return N_("Weekly");
    case 5: case 6: case 7:
        if (d->sd0 < 100000) {
            return daily_name(d->pd, 2);
        }
        // Below the limit the numbering is undated and has returned already. Of the dated kinds,
        // markers == 2 selects the incomplete one: pd = 5 then gives "Daily (5 days, incomplete)".
        return daily_name(d->pd, d->markers == 2 ? 1 : 0);
    default: return N_("Unknown");
    }
}

// Brings menus, status line and data label in step with the data after a change. The menu
// functions also read the global dataset, so dset is expected to be that one, as in refresh_data.
void set_sample_label(dataset_record *dset)
{
    if (mdata == nullptr || dset == nullptr) {
        return;
    }
    time_series_menu_state(is_time_series(dset));
    panel_menu_state(is_panel(dset));
    // Must follow panel_menu_state, whose settings of idxvals and PeriodDums it replaces with ones
    // that look at the frequency.
    ts_or_panel_menu_state(is_time_series(dset) || is_panel(dset));
    if (mdata->status != nullptr && dset->n > 0) {
        gtk_label_set_text(GTK_LABEL(mdata->status), sample_text(dset).c_str());
    }
    set_data_file_label();
    sample_related_menu_state();
    console_record_sample(dset);
}

void clear_sample_label(void)
{
    if (mdata == nullptr) {
        return;
    }
    if (mdata->status != nullptr) {
        gtk_label_set_text(GTK_LABEL(mdata->status), "");
    }
    GtkWidget *dlabel = (GtkWidget *) g_object_get_data(G_OBJECT(mdata->toplevel), "dlabel");
    if (dlabel != nullptr) {
        gtk_label_set_text(GTK_LABEL(dlabel), _(" No datafile loaded "));
    }
}

void set_main_window_title(const char *name, gboolean modified)
{
    if (mdata == nullptr) {
        return;
    }
    int k = sikvo_sequence_number();
    // Only a second or later instance shows its number. With k = 2, the name "demo" and modified
    // set, the title becomes "sikvo (2): session demo *"; a null name leaves the program part
    // alone.
    gchar *prog = k > 1 ? g_strdup_printf("sikvo (%d)", k) : g_strdup("sikvo");
    gchar *title;
    if (name == nullptr) {
        title = g_strdup(prog);
    } else {
        title = g_strdup_printf(_("%s: session %s%s"), prog, name, modified ? " *" : "");
    }
    gtk_window_set_title(GTK_WINDOW(mdata->toplevel), title);
    g_free(title);
    g_free(prog);
}

void set_workdir_label(void)
{
    if (mdata == nullptr) {
        return;
    }
    GtkWidget *w = (GtkWidget *) g_object_get_data(G_OBJECT(mdata->toplevel), "wlabel");
    if (w == nullptr) {
        return;
    }
    std::string dir = sikvo_workdir();
    // Trailing separators go, but the last remaining character is kept, so a root directory still
    // shows as "/".
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) {
        dir.pop_back();
    }
    // counted and cut in characters: a cut inside one leaves no label
    glong max = swallow ? 32 : 56, cut = swallow ? 29 : 53;
    // The character counting below and the markup need valid UTF-8, which a directory name need
    // not be, so such a name is replaced by its display form.
    if (!g_utf8_validate(dir.c_str(), -1, nullptr)) {
        gchar *shown = g_filename_display_name(dir.c_str());
        dir = shown;
        g_free(shown);
    }
    // The three dots fill the room up to the limit: 53 + 3 = 56, or 29 + 3 = 32 with swallow set.
    // A path of 60 characters thus shows its first 53 and the dots, while one of exactly 56 stays
    // whole.
    if (g_utf8_strlen(dir.c_str(), -1) > max) {
        gchar *head = g_utf8_substring(dir.c_str(), 0, cut);
        dir = std::string(head) + "...";
        g_free(head);
    }
    // Formatted in two steps: %%s comes out of the first as %s, which the second fills with the
    // directory. Only the second escapes its argument, so an ampersand in a directory name cannot
    // break the markup.
    gchar *fmt = g_strdup_printf("<span color=\"%s\">%%s</span>", blue_for_text());
    gchar *markup = g_markup_printf_escaped(fmt, dir.c_str());
    gtk_label_set_markup(GTK_LABEL(w), markup);
    g_free(markup);
    g_free(fmt);
}

void refresh_data(void)
{
    if (data_status) {
        populate_varlist();
        set_sample_label(dataset);
    }
    // Outside the test on purpose: open sheets have to follow the dataset also when data_status is
    // zero.
    sheets_follow_dataset();
}

// ---- pop-up menus of the series list ----

namespace {

// Rows in menu order: code, label, and where the row appears (0 one series, 1 a selection, 2
// both). An empty label is a separator. The codes are what one_series_action and selection_action
// switch on, so a changed code must change there and in the row_ok functions. A code may have two
// rows where the wording differs, as 20 has "Add log" and "Add logs".
const popup_entry main_pop_entries[] = {
    {0, N_("Display map..."), 2}, {1, N_("Write map as GeoJSON..."), 2}, {19, "", 2},
    {2, N_("Display values"), 2}, {3, N_("Edit values"), 2}, {4, N_("Summary statistics"), 2},
    {5, N_("Time series plot"), 2}, {6, N_("Panel plot..."), 0},
    {7, N_("Frequency distribution"), 0}, {8, N_("Boxplot"), 0}, {9, N_("Correlogram"), 0},
    {10, N_("Periodogram"), 0}, {11, N_("Edit attributes"), 0}, {12, N_("Show string table"), 0},
    {13, N_("Correlation matrix"), 1}, {14, N_("Collinearity"), 1},
    {15, N_("Cross-correlogram"), 1}, {16, N_("XY scatterplot"), 1},
    {17, N_("Copy to clipboard"), 2}, {18, N_("Delete"), 2}, {19, "", 2},
    {20, N_("Add log"), 0}, {21, N_("Add difference"), 0}, {22, N_("Add percent change..."), 0},
    {23, N_("Add time mean..."), 0}, {24, N_("Add cross-sectional mean..."), 0},
    {25, N_("Add index values..."), 0}, {26, N_("Dummify..."), 0}, {20, N_("Add logs"), 1},
    {21, N_("Add differences"), 1}, {22, N_("Add percent changes..."), 1},
    {25, N_("Add index values..."), 1}, {29, N_("Disaggregate..."), 0}, {19, "", 2},
    {27, N_("Define new variable..."), 2}, {28, N_("Define list"), 1},
};

// These codes are a numbering of their own, understood by midas_action only; 2 means logs here but
// displaying values in the main table.
const popup_entry midas_pop_entries[] = {
    {0, N_("Display values"), 2}, {1, N_("Time series plot"), 2}, {2, N_("Add logs..."), 2},
    {3, N_("Add differences..."), 2}, {4, "", 2}, {5, N_("Display components"), 2},
    {6, N_("Plot components"), 2}, {7, N_("Edit components"), 2},
    {8, N_("Delete components"), 2}, {4, "", 2}, {9, N_("Define new variable..."), 2},
    {10, N_("Define list"), 2},
};

// The list is released with free(), so the default deleter of unique_ptr, which uses delete, would
// not do.
struct list_free {
    void operator()(int *list) const noexcept { free(list); }
};
using list_ptr = std::unique_ptr<int, list_free>;

struct text_free {
    void operator()(char *s) const noexcept { free(s); }
};
using text_ptr = std::unique_ptr<char, text_free>;

void destroy_main_popup(void)
{
    if (mdata->popup != nullptr) {
        gtk_widget_destroy(mdata->popup);
    }
}

// Decides whether a row is shown at all for series v; rows that do not fit are left out and not
// greyed. Codes without a case are shown.
bool one_series_row_ok(int code, int v)
{
    bool mp = multi_unit_panel_sample(dataset);
    bool ts = is_time_series(dataset);
    switch (code) {
    case 0: case 1: return dataset->mapfile != nullptr;
    case 4: return !is_string_valued(dataset, v);
    case 12: return is_string_valued(dataset, v) != 0;
    // The plain plot suits a time series or a panel sample of one unit; with several units the
    // panel plot and the two panel means of the next case take its place.
    case 5: return !mp && (ts || is_panel(dataset));
    case 6: case 23: case 24: return mp;
    case 8: return !mp && !ts;
    case 9: case 10: case 25: return ts;
    case 21: case 22: return ts || is_panel(dataset);
    case 26: return series_is_dummifiable(v) != 0;
    case 29: return series_get_orig_pd(dataset, v) != 0;
    default: return true;
    }
}

bool selection_row_ok(int code)
{
    switch (code) {
    case 0: case 1: return dataset->mapfile != nullptr;
    case 5: case 15: return is_time_series(dataset);
    default: return true;
    }
}

void one_series_action(GtkMenuItem *item, gpointer p)
{
    int code = GPOINTER_TO_INT(p);
    int v = mdata->active_var;
    switch (code) {
    case 0: geoplot_callback(nullptr, nullptr); break;
    case 1: map_save_callback(nullptr, nullptr); break;
    case 2: display_var(nullptr, mdata); break;
    case 3: show_worksheet(SHEET_EDIT_SELECTED); break;
    case 4: do_menu_op(VarSummary, nullptr, OPT_NONE, nullptr); break;
    case 5: case 6: do_graph_var(v); break;
    case 7: do_freq_dist(nullptr, nullptr); break;
    case 8: menu_boxplot_callback(v); break;
    case 9: do_corrgm(nullptr, nullptr); break;
    case 10: do_pergm(nullptr, nullptr); break;
    case 11: varinfo_dialog(v); break;
    case 12: display_string_table(v); break;
    case 17: selected_series_to_clipboard(); break;
    case 18: delete_single_var(v); break;
    case 20: add_logs_etc(LOGS, v, 0); break;
    case 21: add_logs_etc(DIFF, v, 0); break;
    // Percent changes and index values share this dialog, told apart by the last argument: 0 here,
    // 1 for code 25. The panel means do the same, 0 for the time mean and 1 for the
    // cross-sectional one.
    case 22: single_percent_change_dialog(v, 0); break;
    case 23: panel_mean_dialog(v, 0); break;
    case 24: panel_mean_dialog(v, 1); break;
    case 25: single_percent_change_dialog(v, 1); break;
    case 26: add_discrete_dummies(v); break;
    case 27: genr_callback(); break;
    case 29: tdisagg_dialog(v); break;
    default: not_available_yet(gtk_menu_item_get_label(item)); break;
    }
    // The popup goes only after the action, since the default case still reads the label of the
    // item clicked.
    destroy_main_popup();
}

// list[0] holds the number of series and their IDs start at list[1]. Only the current sample is
// searched, t2 included, and infinities count as missing along with NaN.
bool any_missing_in_sample(const int *list)
{
    for (int i = 1; i <= list[0]; i++) {
        const double *x = dataset->Z[list[i]];
        for (int t = dataset->t1; t <= dataset->t2; t++) {
            if (!std::isfinite(x[t])) {
                return true;
            }
        }
    }
    return false;
}

// With more than two series and gaps in the sample, the user may ask for
// the sample that all of them share.
void correlation_of_selection(void)
{
    list_ptr list(main_window_selection_as_list());
    if (list == nullptr) {
        return;
    }
    sikvo_opt opt = OPT_NONE;
    // Two series form a single pair, so there is only one sample and nothing to ask. From three
    // on, gaps can give each pair a different sample.
    if (list.get()[0] > 2 && any_missing_in_sample(list.get())) {
        const char *opts[] = {N_("Ensure uniform sample size")};
        int active[] = {0};
        gchar *title = sikvo_window_title(_("correlation matrix"));
        int resp = checks_only_dialog(title, nullptr, opts, 1, active, CORR, nullptr);
        g_free(title);
        // A negative answer means the dialog was cancelled, so nothing is computed; leaving the
        // box unchecked goes on with OPT_NONE.
        if (resp < 0) {
            return;
        }
        if (active[0]) {
            opt = OPT_N;
        }
    }
    text_ptr liststr(main_window_selection_as_string());
    do_menu_op(CORR, liststr.get(), opt, nullptr);
}

void selection_action(GtkMenuItem *item, gpointer p)
{
    int code = GPOINTER_TO_INT(p);
    switch (code) {
    case 0: geoplot_callback(nullptr, nullptr); break;
    case 1: map_save_callback(nullptr, nullptr); break;
    case 2: display_selected(nullptr, mdata); break;
    case 3: show_worksheet(SHEET_EDIT_SELECTED); break;
    case 5: plot_from_selection(TSPlot); break;
    case 16: plot_from_selection(ScatterPlot); break;
    case 20: add_logs_etc(LOGS, 0, 0); break;
    case 21: add_logs_etc(DIFF, 0, 0); break;
    // The braces give liststr its own scope: without them the later cases would jump past its
    // initialisation, which C++ does not allow.
    case 4: {
        text_ptr liststr(main_window_selection_as_string());
        do_menu_op(SUMMARY_SELECTED, liststr.get(), OPT_NONE, nullptr);
        break;
    }
    case 13: correlation_of_selection(); break;
    case 14: cond_number_callback(nullptr, nullptr); break;
    case 15: xcorrgm_callback(nullptr, nullptr); break;
    case 17: selected_series_to_clipboard(); break;
    case 18: delete_selected_vars(); break;
    case 22: multi_percent_change_dialog(0); break;
    case 25: multi_percent_change_dialog(1); break;
    case 27: genr_callback(); break;
    case 28: make_list_from_main(); break;
    default: not_available_yet(gtk_menu_item_get_label(item)); break;
    }
    destroy_main_popup();
}

void midas_action(GtkMenuItem *item, gpointer p)
{
    // Only the first two cases use the list, and they borrow it; it is freed when the function
    // returns.
    list_ptr list(main_window_selection_as_list());
    switch (GPOINTER_TO_INT(p)) {
    case 0: midas_list_callback(list.get(), nullptr, PRINT); break;
    case 1: midas_list_callback(list.get(), nullptr, PLOT); break;
    case 2: add_logs_etc(LOGS, 0, 1); break;
    case 3: add_logs_etc(DIFF, 0, 1); break;
    case 5: display_selected(nullptr, mdata); break;
    case 6: plot_from_selection(TSPlot); break;
    case 7: show_worksheet(SHEET_EDIT_SELECTED); break;
    case 8: delete_selected_vars(); break;
    case 9: genr_callback(); break;
    case 10: make_list_from_main(); break;
    default: not_available_yet(gtk_menu_item_get_label(item)); break;
    }
    destroy_main_popup();
}

GtkWidget *build_midas_popup(void)
{
    GtkWidget *menu = gtk_menu_new();
    for (const popup_entry &e : midas_pop_entries) {
        GtkWidget *item = e.label[0] == '\0' ? gtk_separator_menu_item_new()
                                              : gtk_menu_item_new_with_label(_(e.label));
        if (e.label[0] != '\0') {
            g_signal_connect(G_OBJECT(item), "activate", G_CALLBACK(midas_action),
                             GINT_TO_POINTER(e.code));
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    return menu;
}

// Needs a dataset in place. The cheap tests on structure and frequency come first, so the
// selection is turned into a list only for annual, quarterly or monthly series.
bool selection_is_midas_list(void)
{
    int pd = dataset->pd;
    if (!is_time_series(dataset) || (pd != 1 && pd != 4 && pd != 12)) {
        return false;
    }
    list_ptr list(main_window_selection_as_list());
    return list != nullptr && sikvo_is_midas_list(list.get(), dataset);
}

// Builds either menu from main_pop_entries: app 0 for the single series v, 1 for a selection,
// where v is not looked at. Each item passes its code to handler as the signal's data.
GtkWidget *build_popup(int app, int v, GCallback handler)
{
    GtkWidget *menu = gtk_menu_new();
    bool last_sep = false;
    for (const popup_entry &e : main_pop_entries) {
        if (e.app != app && e.app != 2) {
            continue;
        }
        if (e.label[0] == '\0') {
            // Rows left out could bring two separators together, so one is added only if the last
            // thing appended was not a separator.
            if (!last_sep) {
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
                last_sep = true;
            }
            continue;
        }
        bool ok = app == 0 ? one_series_row_ok(e.code, v) : selection_row_ok(e.code);
        if (!ok) {
            continue;
        }
        GtkWidget *item = gtk_menu_item_new_with_label(_(e.label));
        g_signal_connect(G_OBJECT(item), "activate", handler, GINT_TO_POINTER(e.code));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        last_sep = false;
    }
    gtk_widget_show_all(menu);
    return menu;
}

} // namespace

GtkWidget *build_var_popup(int selvar)
{
    return build_popup(0, selvar, G_CALLBACK(one_series_action));
}

// A selection that forms a MIDAS list gets its own menu, so that test comes before the general
// one.
GtkWidget *build_selection_popup(void)
{
    if (selection_is_midas_list()) {
        return build_midas_popup();
    }
    return build_popup(1, 0, G_CALLBACK(selection_action));
}

// A series marked discrete qualifies at once. Otherwise the values in the current sample must be
// whole numbers, with at least three valid ones that are not all equal: 1, 2, missing, 2
// qualifies, while 3, 3, 3 and 1, 2 and 1, 1.5, 2 do not.
int series_is_dummifiable(int v)
{
    if (series_is_discrete(dataset, v)) {
        return 1;
    }
    const double *x = dataset->Z[v];
    // This test covers the whole dataset, from 0 to n - 1, whereas the loop below looks at the
    // current sample only.
    if (sikvo_isdummy(0, dataset->n - 1, x)) {
        return 0;
    }
    int nvalid = 0;
    bool differ = false;
    double first = 0;
    for (int t = dataset->t1; t <= dataset->t2; t++) {
        if (!std::isfinite(x[t])) {
            continue;
        }
        // One value that is fractional or does not fit an int rules out the whole series.
        if (x[t] < INT_MIN || x[t] > INT_MAX || x[t] != std::floor(x[t])) {
            return 0;
        }
        if (nvalid == 0) {
            first = x[t];
        } else if (x[t] != first) {
            differ = true;
        }
        nvalid++;
    }
    return nvalid > 2 && differ;
}
