// The seasonal-adjustment plug-in: the option dialog, the input file of
// X-13ARIMA-SEATS or TRAMO/SEATS, the run of the program from an argument
// vector, and the adjusted series read back into the dataset.
//
// Files, in the program's folder beneath the dot directory (D):
// - X-13ARIMA-SEATS runs as "PROGRAM NAME" in D; it reads D/NAME.spc and
//   writes D/NAME.out (its report), D/NAME.err (errors and warnings) and,
//   for the tables the spec saves, D/NAME.d11 (seasonally adjusted),
//   D/NAME.d12 (trend-cycle) and D/NAME.d13 (irregular): two heading lines,
//   then one line "YYYYPP<tab>value" per observation.
// - TRAMO/SEATS runs as "PROGRAM -i NAME" in D; it reads D/NAME and writes
//   D/output/NAME.out (its report) and D/graph/series/safin.t,
//   trfin.t and irfin.t (the same three components): one heading line,
//   then one value per line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "tx_plugin.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "sikvo.h"

namespace {

// Takes one series through an external seasonal-adjustment program and brings the chosen
// components back as series of the dataset. write_tx_data drives it: it finds the program, asks
// for options, writes the input, runs the program and reads the saved tables, with a tx_run
// carrying the program and its paths from step to step. save_comp is shared by the dialog, the
// X-13 spec and add_components, so the tables asked for are those read. The enumerators index it
// and the arrays of suffixes and table names, whose order has to match.
enum { TX_SA, TX_TREND, TX_IRREG, TX_NCOMP };

// The components to save, remembered for the run.
int save_comp[TX_NCOMP] = {1, 0, 0};

const char *comp_suffix[TX_NCOMP] = {"_sa", "_trend", "_irreg"};
const char *x13_table[TX_NCOMP] = {"d11", "d12", "d13"};
const char *tramo_table[TX_NCOMP] = {"safin.t", "trfin.t", "irfin.t"};

// Paths are made by plain concatenation, which is why dir has to end in a separator. base is a
// copy of the name, so it holds while series are added to the dataset.
struct tx_run {
    int tramo;
    int v;
    std::string dir;     // the program's folder, ending in a separator
    std::string base;    // the series' name
    const char *prog;
};

std::string program_name(int tramo) { return tramo ? "TRAMO/SEATS" : "X-13ARIMA-SEATS"; }

// Changes *popt as soon as a box is toggled, without waiting for OK. The bit travels on the
// widget, so one handler serves the boxes made by opt_check.
void toggle_opt(GtkToggleButton *b, sikvo_opt *popt)
{
    auto bit = (sikvo_opt) GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(b), "bit"));
    if (gtk_toggle_button_get_active(b)) {
        *popt |= bit;
    } else {
        *popt &= ~bit;
    }
}

void opt_check(GtkWidget *vbox, const char *label, sikvo_opt *popt, sikvo_opt bit)
{
    GtkWidget *b = gtk_check_button_new_with_label(label);
    // Set before the handler is connected, so showing the current state does not call toggle_opt.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), (*popt & bit) != 0);
    g_object_set_data(G_OBJECT(b), "bit", GUINT_TO_POINTER((guint) bit));
    g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(toggle_opt), popt);
    pack_in_hbox(b, vbox, 0);
}

void help_clicked(GtkButton *, gpointer p) { ((void (*)(void)) p)(); }

// -1 when cancelled.
int tx_dialog(int tramo, const char *vname, sikvo_opt *popt, GtkWidget *parent,
              void (*helpfunc)(void))
{
    int ret = -1;
    std::string title = "sikvo: " + program_name(tramo);
    GtkWidget *dlg = sikvo_dialog_new(title.c_str(), parent, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    gchar *head = g_strdup_printf(_("Seasonal adjustment of %s"), vname);
    pack_in_hbox(gtk_label_new(head), vbox, 5);
    g_free(head);
    pack_in_hbox(gtk_label_new(_("Save to data set:")), vbox, 0);
    const char *labels[] = {N_("Seasonally adjusted series"), N_("Trend/cycle"),
                            N_("Irregular")};
    for (int i = 0; i < TX_NCOMP; i++) {
        GtkWidget *b = gtk_check_button_new_with_label(_(labels[i]));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), save_comp[i]);
        g_object_set_data(G_OBJECT(b), "optnum", GINT_TO_POINTER(i));
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(set_checks_opt), save_comp);
        pack_in_hbox(b, vbox, 0);
    }
    vbox_add_hsep(vbox);
    opt_check(vbox, _("Generate graph"), popt, OPT_G);
    opt_check(vbox, _("Do not show the program's output"), popt, OPT_Q);
    if (!tramo) {
        opt_check(vbox, _("Make the specification file and edit it"), popt, OPT_S);
    }
    GtkWidget *area = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    cancel_delete_button(area, dlg);
    GtkWidget *ok = ok_validate_button(area, &ret, nullptr);
    g_signal_connect_swapped(G_OBJECT(ok), "clicked", G_CALLBACK(gtk_widget_destroy), dlg);
    gtk_widget_grab_default(ok);
    if (helpfunc != nullptr) {
        GtkWidget *h = gtk_button_new_from_stock("gtk-help");
        gtk_container_add(GTK_CONTAINER(area), h);
        g_signal_connect(G_OBJECT(h), "clicked", G_CALLBACK(help_clicked), (gpointer) helpfunc);
    }
    // The dialog is made as a blocking one, and the code relies on this call lasting until it
    // closes: ret is a local that the OK button is given a pointer to, and it is returned straight
    // after.
    gtk_widget_show_all(dlg);
    return ret;
}

// Year and period of observation t ("1990:3" gives 1990 and 3).
void year_period(const dataset_record *dset, int t, int *year, int *period)
{
    char obs[OBSLEN];
    ntolabel(obs, t, dset);
    *year = atoi(obs);
    // atoi stopped at the colon for the year; a label without one gives period 1, so "1990"
    // becomes 1990 and 1.
    const char *colon = strchr(obs, ':');
    *period = colon != nullptr ? atoi(colon + 1) : 1;
}

// Writes a decimal point in any locale, where printf could write a comma, with up to 10
// significant digits.
std::string number(double x)
{
    char buf[64];
    g_ascii_formatd(buf, sizeof buf, "%.10g", x);
    return buf;
}

bool write_text(const std::string &path, const std::string &text)
{
    return g_file_set_contents(path.c_str(), text.c_str(), (gssize) text.size(), nullptr) != FALSE;
}

// Writes the sample from t1 to t2, both ends included. Quarterly data from 1990:3 give
// start=1990.3 and period=4. path is set even if the write fails.
bool write_x13_spec(const tx_run &r, const dataset_record *dset, std::string &path)
{
    int year, period;
    year_period(dset, dset->t1, &year, &period);
    std::ostringstream s;
    s << "series{\n  title=\"" << r.base << "\"\n  start=" << year << "." << period
      << "\n  period=" << dset->pd << "\n  data=(\n";
    for (int t = dset->t1; t <= dset->t2; t++) {
        s << "    " << number(dset->Z[r.v][t]) << "\n";
    }
    s << "  )\n}\nx11{";
    // Names are joined by blanks, so components 0 and 2 give save=(d11 d13); with none chosen the
    // save argument is left out.
    std::string tables;
    for (int i = 0; i < TX_NCOMP; i++) {
        if (save_comp[i]) {
            tables += std::string(tables.empty() ? "" : " ") + x13_table[i];
        }
    }
    if (!tables.empty()) {
        s << " save=(" << tables << ")";
    }
    s << " }\n";
    path = r.dir + r.base + ".spc";
    return write_text(path, s.str());
}

// The second line holds count, first year, first period and frequency: 40 quarters from 1990:1
// give "40 1990 1 4". The values follow one to a line, then the settings.
bool write_tramo_input(const tx_run &r, const dataset_record *dset)
{
    int year, period;
    year_period(dset, dset->t1, &year, &period);
    std::ostringstream s;
    s << r.base << "\n" << (dset->t2 - dset->t1 + 1) << " " << year << " " << period << " "
      << dset->pd << "\n";
    for (int t = dset->t1; t <= dset->t2; t++) {
        s << number(dset->Z[r.v][t]) << "\n";
    }
    s << "$INPUT lam=-1,iatip=1,aio=2,va=3.3,noadmiss=1,seats=2,$\n";
    return write_text(r.dir + r.base, s.str());
}

// 0, or ERR_EXTERNAL when the program could not run or failed.
int run_program(const tx_run &r)
{
    std::string input = r.tramo ? r.base : r.base;
    // Passed as an argument vector, not through a shell, so a name with a blank stays one
    // argument. input has to outlive the spawn, as argv only points to it.
    std::vector<const char *> argv = {r.prog};
    if (r.tramo) {
        argv.push_back("-i");
    }
    argv.push_back(input.c_str());
    argv.push_back(nullptr);
    gint status = 0;
    GError *gerr = nullptr;
    // Started in r.dir, where the bare series name resolves to the input file. The call waits for
    // the program to end; ok tells whether it started, status how it finished.
    gboolean ok = g_spawn_sync(r.dir.c_str(), (gchar **) argv.data(), nullptr,
                               (GSpawnFlags) (G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL),
                               nullptr, nullptr, nullptr, nullptr, &status, &gerr);
    if (!ok) {
        sikvo_errmsg_sprintf("%s: %s", program_name(r.tramo).c_str(), gerr->message);
        g_error_free(gerr);
        return ERR_EXTERNAL;
    }
    if (!g_spawn_check_exit_status(status, nullptr)) {
        sikvo_errmsg_sprintf(_("%s reported an error"), program_name(r.tramo).c_str());
        return ERR_EXTERNAL;
    }
    return 0;
}

// The values of a saved table, in order.
std::vector<double> read_table(const std::string &path, int tramo)
{
    // A file that cannot be opened gives an empty vector, which add_components rejects by its
    // length.
    std::vector<double> out;
    std::ifstream in(path);
    std::string line;
    for (int skip = tramo ? 1 : 2; skip > 0 && std::getline(in, line); skip--) {
    }
    while (std::getline(in, line)) {
        const char *p = line.c_str();
        if (!tramo) {
            // Lines without a tab hold no observation. Parsing starts at the tab, which
            // g_ascii_strtod skips as white space, so the date in front is never read as the
            // value.
            p = strchr(p, '\t');
            if (p == nullptr) {
                continue;
            }
        }
        out.push_back(g_ascii_strtod(p, nullptr));
    }
    return out;
}

std::string table_path(const tx_run &r, int i)
{
    return r.tramo ? r.dir + "graph" G_DIR_SEPARATOR_S "series" G_DIR_SEPARATOR_S + tramo_table[i]
                   : r.dir + r.base + "." + x13_table[i];
}

// Adds (or replaces) NAME_sa and the like over the run's sample.
int add_components(const tx_run &r, dataset_record *dset, std::vector<int> &added)
{
    int n = dset->t2 - dset->t1 + 1;
    for (int i = 0; i < TX_NCOMP; i++) {
        if (!save_comp[i]) {
            continue;
        }
        std::vector<double> x = read_table(table_path(r, i), r.tramo);
        // One value per observation is required, since the copy below indexes x by t - t1.
        // Components stored before a mismatch stay in the dataset.
        if ((int) x.size() != n) {
            sikvo_errmsg_sprintf(_("%s: the table %s does not match the data"),
                                 program_name(r.tramo).c_str(), table_path(r, i).c_str());
            return ERR_EXTERNAL;
        }
        // The cut leaves 8 bytes, enough for the longest suffix of 6 and the terminator; the
        // suffix is what tells the components apart.
        std::string name = std::string(r.base).substr(0, VNAMELEN - 8) + comp_suffix[i];
        int v = series_index(dset, name.c_str());
        // An index outside 1 to v - 1 means there is no series to reuse, so one is added at the
        // end; a found one is overwritten.
        if (v <= 0 || v >= dset->v) {
            if (dataset_add_series(dset, 1) != 0) {
                return ERR_NO_MEMORY;
            }
            v = dset->v - 1;
            g_strlcpy(dset->varname[v], name.c_str(), VNAMELEN);
        }
        // Covers the whole dataset: observations outside the sample become NaN, even in a series
        // that is being replaced.
        for (int t = 0; t < dset->n; t++) {
            dset->Z[v][t] = t >= dset->t1 && t <= dset->t2 ? x[t - dset->t1] : NAN;
        }
        gchar *label = g_strdup_printf(_("%s component of %s (%s)"), comp_suffix[i] + 1,
                                       dset->varname[r.v], program_name(r.tramo).c_str());
        series_set_label(dset, v, label);
        g_free(label);
        added.push_back(v);
    }
    return 0;
}

// The graph of the series and what was saved of it, against time.
int plot_components(const tx_run &r, const dataset_record *dset, const std::vector<int> &added)
{
    // The list starts with its own count: series 3 with 7 and 8 added gives 3, 3, 7, 8.
    std::vector<int> list = {0, r.v};
    list.insert(list.end(), added.begin(), added.end());
    list[0] = (int) list.size() - 1;
    return gnuplot(list.data(), nullptr, dset, OPT_O | OPT_T);
}

// Non-blank lines of the error file past its heading: the program warned.
bool has_warnings(const std::string &errfile)
{
    std::ifstream in(errfile);
    std::string line;
    // i counts from 0, so the first four lines pass as heading. A missing file gives false.
    for (int i = 0; std::getline(in, line); i++) {
        if (i >= 4 && line.find_first_not_of(" \t\r") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// fname needs room for 1024 bytes. It names the report after a run, the spec when OPT_S asks for
// editing, or the error file if X-13 failed and left one. A cancelled dialog returns 0 with fname
// empty.
int write_tx_data(char *fname, int v, dataset_record *dset, sikvo_opt *popt, int tramo,
                  int *warnings, GtkWidget *mainwin, void (*helpfunc)(void))
{
    *fname = '\0';
    *warnings = 0;
    tx_run r{tramo, v, "", dset->varname[v], tramo ? sikvo_tramo() : sikvo_x12_arima()};
    if (r.prog == nullptr || *r.prog == '\0' || !check_for_program(r.prog)) {
        sikvo_errmsg_sprintf(_("%s not found"), program_name(tramo).c_str());
        return ERR_EXTERNAL;
    }
    r.dir = std::string(tramo ? sikvo_tramo_dir() : sikvo_x12_arima_dir());
    if (g_mkdir_with_parents(r.dir.c_str(), 0700) != 0) {
        sikvo_errmsg_sprintf(_("Couldn't create directory '%s'"), r.dir.c_str());
        return ERR_FILE_OPEN;
    }
    if (tx_dialog(tramo, r.base.c_str(), popt, mainwin, helpfunc) < 0) {
        return 0;
    }
    std::string spec;
    bool written = tramo ? write_tramo_input(r, dset) : write_x13_spec(r, dset, spec);
    if (!written) {
        sikvo_errmsg_sprintf(_("Couldn't write %s"), (r.dir + r.base).c_str());
        return ERR_FILE_OPEN;
    }
    if (!tramo && (*popt & OPT_S)) {
        g_strlcpy(fname, spec.c_str(), 1024);
        return 0;
    }
    std::string out = tramo ? r.dir + "output" G_DIR_SEPARATOR_S + r.base + ".out"
                            : r.dir + r.base + ".out";
    std::string errfile = r.dir + r.base + ".err";
    // Leftovers of an earlier run must go first, as the existence of these files is taken below as
    // a sign of what this run did.
    g_remove(out.c_str());
    g_remove(errfile.c_str());
    int err = run_program(r);
    if (!err && !g_file_test(out.c_str(), G_FILE_TEST_EXISTS)) {
        sikvo_errmsg_sprintf(_("%s produced no output"), program_name(tramo).c_str());
        err = ERR_EXTERNAL;
    }
    if (err) {
        if (!tramo && g_file_test(errfile.c_str(), G_FILE_TEST_EXISTS)) {
            g_strlcpy(fname, errfile.c_str(), 1024);
        }
        return err;
    }
    // Set before the tables are read, so the report is still named when add_components fails.
    g_strlcpy(fname, out.c_str(), 1024);
    std::vector<int> added;
    err = add_components(r, dset, added);
    if (!err && (*popt & OPT_G)) {
        err = plot_components(r, dset, added);
    }
    *warnings = !tramo && has_warnings(errfile);
    return err;
}

} // namespace

// Repeat calls do nothing. The function is stored as a void pointer, so code that fetches it by
// name must cast it back to the exact signature; the compiler cannot catch a mismatch if the
// parameters change.
void tx_plugin_register(void)
{
    static bool done = false;
    if (!done) {
        register_builtin_plugin("write_tx_data", reinterpret_cast<void *>(write_tx_data));
        done = true;
    }
}
