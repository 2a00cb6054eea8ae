// New series from one series or from the selection: percent changes,
// 100-based indices and panel means, each made by one generation line
// per source series that the command log keeps.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "dialogs_tasks.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "library.h"
#include "menustate.h"
#include "obsbutton.h"
#include "sikvo.h"
#include "treeutils.h"

namespace {

// Turns dialog choices into "series name=formula" lines and runs them, so that each new series can
// be repeated from the command log. The public dialogs take a list of series numbers whose element
// 0 is the count, build the widgets and leave a small struct on the stack for the OK handler. The
// handler first settles all names, then builds all lines, then runs them in order, and closes the
// dialog only if every line succeeds. The list and the struct are borrowed by the handler, so both
// must live until the dialog has closed.
struct list_deleter {
    void operator()(int *l) const noexcept { free(l); }
};
using list_ptr = std::unique_ptr<int, list_deleter>;

struct pc_info {
    GtkWidget *dialog;      // borrowed
    GtkWidget *entry;       // borrowed; null for several series
    GtkWidget *log_check;   // borrowed
    const int *list;        // borrowed
    // Null when the data have no frequency choice; do_pc_change then uses plain period-on-period
    // change.
    int *ctrl;              // borrowed: the frequency choice, or null
};

struct index_info {
    GtkWidget *dialog;      // borrowed
    GtkWidget *entry;       // borrowed; null for several series
    GtkWidget *spin;        // borrowed
    const int *list;        // borrowed
};

struct pmean_info {
    GtkWidget *dialog;      // borrowed
    GtkWidget *entry;       // borrowed
    int v;
    // Non-zero selects the cross-sectional mean, zero the mean over time.
    int which;
};


GtkWidget *new_dialog(void)
{
    GtkWidget *dlg = sikvo_dialog_new(nullptr, nullptr, DIALOG_BLOCKING);
    gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
    return dlg;
}

GtkWidget *content(GtkWidget *dlg) { return gtk_dialog_get_content_area(GTK_DIALOG(dlg)); }

void add_buttons(GtkWidget *dlg, GCallback handler, gpointer data)
{
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    cancel_delete_button(bbox, dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", handler, data);
    gtk_widget_grab_default(ok);
}

void add_heading(GtkWidget *vbox, const std::string &text)
{
    pack_in_hbox(gtk_label_new(text.c_str()), vbox, 5);
}

// Runs and records one line; false after showing the core's message.
bool run_new_series_line(const std::string &line)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return false;
    }
    // Only a line that succeeded is logged and marks the dataset as modified, so the log holds
    // nothing that failed.
    int err = gui_run_genr(line.c_str(), dataset, OPT_NONE, prn);
    if (err) {
        // The message uses the print buffer, so prn can be destroyed only after this.
        errmsg_plus(err, prn != nullptr ? sikvo_print_get_buffer(prn) : nullptr);
    } else {
        add_command_to_stack(line.c_str(), 0);
        mark_dataset_as_modified();
        refresh_data();
    }
    sikvo_print_destroy(prn);
    return err == 0;
}

// The names the lines for a list will create: the entry's (one series),
// else default names made unique within the batch. Empty after a refusal.
std::vector<std::string> new_names(GtkWidget *dlg, GtkWidget *entry, const int *list,
                                   const char *prefix)
{
    std::vector<std::string> names;
    // With an entry there is one series and one name. A refused name gives an empty vector, which
    // callers treat as a reason to stop with the dialog still open.
    if (entry != nullptr) {
        gchar *name = entry_get_vname(dlg, entry);
        if (name != nullptr) {
            names.push_back(name);
        }
        g_free(name);
        return names;
    }
    std::set<std::string> seen;
    for (int i = 1; i <= list[0]; i++) {
        std::string name = auto_transform_name(dataset->varname[list[i]], prefix);
        // Source names that agree in their first 28 characters give the same default name. The
        // second gets "_2", with the base shortened first so that the result still fits in
        // VNAMELEN - 1 characters.
        for (int k = 2; seen.count(name) != 0; k++) {
            std::string suffix = "_" + std::to_string(k);
            name = name.substr(0, VNAMELEN - 1 - suffix.size()) + suffix;
        }
        if (gui_validate_varname(name.c_str(), TYPE_SERIES, dlg)) {
            // One refused name discards those already collected, so a batch never starts with
            // names missing.
            return {};
        }
        seen.insert(name);
        names.push_back(name);
    }
    return names;
}

// Lines run in order; a failure stops the batch with the dialog open,
// what was made before it kept.
void run_batch(GtkWidget *dlg, const std::vector<std::string> &lines)
{
    for (const std::string &line : lines) {
        if (!run_new_series_line(line)) {
            return;
        }
    }
    gtk_widget_destroy(dlg);
}

// Writes the formula for one series. For quarterly data (pd 4) rising from 100 to 102, the default
// gives 2, case 1 compounds it to 100*(1.02^4-1), about 8.24, or 400*log(1.02), about 7.92, with
// logs. Case 2 compares with the value pd periods back, the same quarter a year earlier.
std::string pc_line(const char *name, const char *src, int ctrl, bool logs, int pd)
{
    switch (ctrl) {
    case 1:
        return logs ? string_printf("series %s=%d*log(%s/%s(-1))", name, 100 * pd, src, src)
                    : string_printf("series %s=100*((%s/%s(-1))^%d-1)", name, src, src, pd);
    case 2:
        return logs ? string_printf("series %s=100*log(%s/%s(-%d))", name, src, src, pd)
                    : string_printf("series %s=100*(%s/%s(-%d)-1)", name, src, src, pd);
    default:
        return logs ? string_printf("series %s=100*log(%s/%s(-1))", name, src, src)
                    : string_printf("series %s=100*(%s/%s(-1)-1)", name, src, src);
    }
}

// Collects the choices and hands one line per source to run_batch. names counts from 0 and the
// list from 1, hence names[i - 1].
void do_pc_change(GtkWidget *, pc_info *pc)
{
    int ctrl = pc->ctrl != nullptr ? *pc->ctrl : 0;
    bool logs = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(pc->log_check));
    std::vector<std::string> names = new_names(pc->dialog, pc->entry, pc->list, "pc");
    if (names.empty()) {
        return;
    }
    // All lines are ready before the first one runs, so the source names are read before any new
    // series changes the dataset.
    std::vector<std::string> lines;
    for (int i = 1; i <= pc->list[0]; i++) {
        lines.push_back(pc_line(names[i - 1].c_str(), dataset->varname[pc->list[i]], ctrl, logs,
                                dataset->pd));
    }
    run_batch(pc->dialog, lines);
}

// A base label that is a date with dashes is quoted so that it is not
// read as arithmetic.
std::string base_label(int t)
{
    char obs[OBSLEN];
    ntolabel(obs, t, dataset);
    if (strchr(obs, '-') == nullptr) {
        return obs;
    }
    // If no literal can be made, the plain label is used instead.
    gchar *lit = tuvik_string_literal(obs, nullptr);
    std::string out = lit != nullptr ? lit : obs;
    g_free(lit);
    return out;
}

// Each index is 100 times the series over its own value at the base observation: with 50 at the
// base, a later 60 becomes 120 and the base itself 100.
void index_values_callback(GtkWidget *, index_info *ii)
{
    int t = 0;
    std::string text = obs_button_get_string(ii->spin);
    t = dateton(text.c_str(), dataset);
    // The base can be typed as text, so it is checked against the whole dataset, 0 to n - 1, and a
    // bad one leaves the dialog open for another try.
    if (t < 0 || t >= dataset->n) {
        errbox_printf(_("'%s' is not an observation from %s to %s"), text.c_str(),
                      dataset->stobs, dataset->endobs);
        return;
    }
    std::string base = base_label(t);
    std::vector<std::string> names = new_names(ii->dialog, ii->entry, ii->list, "i");
    if (names.empty()) {
        return;
    }
    std::vector<std::string> lines;
    for (int i = 1; i <= ii->list[0]; i++) {
        const char *src = dataset->varname[ii->list[i]];
        lines.push_back(string_printf("series %s=100*%s/%s[%s]", names[i - 1].c_str(), src, src,
                            base.c_str()));
    }
    run_batch(ii->dialog, lines);
}

// Makes a single series, so it closes the dialog itself when the line succeeds instead of going
// through run_batch.
void panel_mean_callback(GtkWidget *, pmean_info *pm)
{
    gchar *name = entry_get_vname(pm->dialog, pm->entry);
    if (name == nullptr) {
        return;
    }
    std::string line = string_printf("series %s=%s(%s)", name, pm->which ? "pxmean" : "pmean",
                           dataset->varname[pm->v]);
    // The name has been copied into line by now, so it can be released before the line is run.
    g_free(name);
    if (run_new_series_line(line)) {
        gtk_widget_destroy(pm->dialog);
    }
}

// The button losing the selection also emits "clicked", so inactive buttons are ignored.
void set_pc_ctrl(GtkWidget *b, int *ctrl)
{
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b))) {
        *ctrl = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "action"));
    }
}

// The button positions are the ctrl codes that pc_line switches on, so the order of the labels
// must match its cases. Anything but pd 4 is labelled monthly, which relies on the caller offering
// this for pd 4 or 12 only.
void add_frequency_choice(GtkWidget *vbox, int *ctrl)
{
    bool q = dataset->pd == 4;
    const char *labels[] = {q ? _("Quarterly") : _("Monthly"),
                            q ? _("Quarterly, annualized") : _("Monthly, annualized"),
                            _("Year on year")};
    GSList *group = nullptr;
    for (int i = 0; i < 3; i++) {
        GtkWidget *b = gtk_radio_button_new_with_label(group, labels[i]);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        g_object_set_data(G_OBJECT(b), "action", GINT_TO_POINTER(i));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == *ctrl);
        g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(set_pc_ctrl), ctrl);
        pack_in_hbox(b, vbox, 0);
    }
}

void single_series_list(int v, int list[2])
{
    list[0] = 1;
    list[1] = v;
}

} // namespace

// Keeps at most 28 characters of the source, so "pc" and "price" give "pc_price" and a long name
// stays bounded.
std::string auto_transform_name(const char *source, const char *prefix)
{
    std::string src(source);
    return std::string(prefix) + "_" + src.substr(0, 28);
}

// Adds a prompt and an entry holding the default name, selected in full so that typing replaces
// it. Enter activates the dialog's default button.
GtkWidget *new_varname_entry(GtkWidget *vbox, const char *source, const char *prefix)
{
    gchar *txt = g_strdup_printf(_("Enter name for new variable\n(max. %d characters)"),
                                 VNAMELEN - 1);
    pack_in_hbox(gtk_label_new(txt), vbox, 5);
    g_free(txt);
    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(entry), VNAMELEN);
    gtk_entry_set_max_length(GTK_ENTRY(entry), VNAMELEN);
    gtk_entry_set_text(GTK_ENTRY(entry), auto_transform_name(source, prefix).c_str());
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    pack_in_hbox(entry, vbox, 5);
    return entry;
}

// Returns a validated name that the caller must release with g_free, or null for an empty or
// refused one. In that case the focus goes back to the entry so the user can correct it.
gchar *entry_get_vname(GtkWidget *dlg, GtkWidget *entry)
{
    gchar *name = entry_box_get_trimmed_text(entry);
    if (name == nullptr || *name == '\0' || gui_validate_varname(name, TYPE_SERIES, dlg)) {
        g_free(name);
        gtk_widget_grab_focus(entry);
        return nullptr;
    }
    return name;
}

// Shows the dialog for one or several series; only a single series gets a name entry. The list
// must stay valid until the dialog closes.
void percent_change_dialog(const int *list)
{
    if (maybe_raise_dialog()) {
        return;
    }
    bool one = list[0] == 1;
    // Annualized change is preselected, but this counts only if pc.ctrl is pointed at it below.
    // Otherwise the handler sees null and uses code 0.
    int ctrl = 1;
    pc_info pc = {new_dialog(), nullptr, nullptr, list, nullptr};
    GtkWidget *vbox = content(pc.dialog);
    add_heading(vbox, one ? string_printf(_("percent change in %s"), dataset->varname[list[1]])
                          : std::string(_("percent changes")));
    if (one) {
        pc.entry = new_varname_entry(vbox, dataset->varname[list[1]], "pc");
    }
    if (dataset->structure == TIME_SERIES && (dataset->pd == 4 || dataset->pd == 12)) {
        pc.ctrl = &ctrl;
        add_frequency_choice(vbox, &ctrl);
    }
    pc.log_check = gtk_check_button_new_with_label(_("Calculate using logs"));
    pack_in_hbox(pc.log_check, vbox, 5);
    add_buttons(pc.dialog, G_CALLBACK(do_pc_change), &pc);
    gtk_widget_show_all(pc.dialog);
}

// Works like percent_change_dialog, with a base period that starts at the first observation of the
// current sample but may be any in the dataset.
void index_values_dialog(const int *list)
{
    bool one = list[0] == 1;
    index_info ii = {new_dialog(), nullptr, nullptr, list};
    GtkWidget *vbox = content(ii.dialog);
    add_heading(vbox, one ? string_printf(_("100-based index of %s"), dataset->varname[list[1]])
                          : std::string(_("100-based indices")));
    if (one) {
        ii.entry = new_varname_entry(vbox, dataset->varname[list[1]], "i");
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Base period:")), FALSE, FALSE, 5);
    GtkAdjustment *adj = gtk_adjustment_new(dataset->t1, 0, dataset->n - 1, 1, 1, 0);
    ii.spin = obs_button_new(adj, dataset, 1);
    gtk_entry_set_activates_default(GTK_ENTRY(ii.spin), TRUE);
    gtk_box_pack_start(GTK_BOX(hbox), ii.spin, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    add_buttons(ii.dialog, G_CALLBACK(index_values_callback), &ii);
    gtk_widget_show_all(ii.dialog);
}

// Wraps one series number in a list so that both dialogs can treat one and several alike. The
// array is local, which is enough because the dialogs are blocking.
void single_percent_change_dialog(int v, int which)
{
    if (maybe_raise_dialog()) {
        return;
    }
    int list[2];
    single_series_list(v, list);
    if (which == 0) {
        percent_change_dialog(list);
    } else {
        index_values_dialog(list);
    }
}

void multi_percent_change_dialog(int which)
{
    if (maybe_raise_dialog()) {
        return;
    }
    // Owns the selection for as long as the dialog is up, since the dialogs only borrow it, and
    // frees it on return.
    list_ptr list(main_window_selection_as_list());
    if (list == nullptr || list.get()[0] == 0) {
        return;
    }
    if (which == 0) {
        percent_change_dialog(list.get());
    } else {
        index_values_dialog(list.get());
    }
}

// Here which sets the heading, the default prefix and, through pm, the function used: "xm" goes
// with pxmean and "tm" with pmean.
void panel_mean_dialog(int v, int which)
{
    if (maybe_raise_dialog()) {
        return;
    }
    pmean_info pm = {new_dialog(), nullptr, v, which};
    GtkWidget *vbox = content(pm.dialog);
    const char *src = dataset->varname[v];
    add_heading(vbox, which ? string_printf(_("Cross-sectional mean of %s"), src)
                            : string_printf(_("Time mean of %s"), src));
    pm.entry = new_varname_entry(vbox, src, which ? "xm" : "tm");
    add_buttons(pm.dialog, G_CALLBACK(panel_mean_callback), &pm);
    gtk_widget_show_all(pm.dialog);
}
