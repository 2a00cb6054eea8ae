// Library module: seasonal adjustment of the active series by
// X-13ARIMA-SEATS or TRAMO/SEATS through the plug-in that runs them, and
// the display of the program's report, warnings and graph.
#include <cstdio>
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "library.h"
#include "library_stats.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "helpfiles.h"
#include "sikvo.h"
#include "tx_plugin.h"
#include "viewers.h"

namespace {

// The plug-in's options, remembered for the run: OPT_G graph, OPT_S edit
// the specification, OPT_T do not show the output, OPT_Q quiet.
sikvo_opt tx_opt = OPT_G;

// The plug-in function arrives as an untyped pointer and is cast to this type, so the compiler
// can't check the two against each other. A change to the parameters here must be matched in the
// plug-in.
typedef int (*tx_func)(char *, int, dataset_record *, sikvo_opt *, int, int *, GtkWidget *,
                       void (*)(void));

std::string with_extension(const std::string &path, const char *ext)
{
    // A dot counts as the start of an extension only when it comes after the last path separator.
    // With ext "err", "/a.b/run.out" gives "/a.b/run.err", and "/a.b/run" also gives
    // "/a.b/run.err" because its only dot belongs to the directory.
    size_t dot = path.rfind('.');
    size_t slash = path.find_last_of("/\\");
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? path.substr(0, dot)
                           : path;
    return stem + "." + ext;
}

bool ends_with(const std::string &s, const char *tail)
{
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The report's text as UTF-8, or empty after a message.
std::string report_text(const std::string &path, int tramo)
{
    gchar *buf = nullptr;
    gsize len = 0;
    // A failed read gives an empty string, which display_tx_output takes as a reason to delete the
    // report and stop.
    if (!g_file_get_contents(path.c_str(), &buf, &len, nullptr)) {
        return "";
    }
    std::string text(buf, len);
    g_free(buf);
    // The length test applies to X-13ARIMA reports alone: at 1023 bytes or fewer the text is
    // replaced by that of the sibling .err file, while 1024 bytes or more are shown as they are. A
    // TRAMO report is kept whatever its length.
    if (!tramo && text.size() <= 1023) {
        // a short report: the program said what went wrong in its error file
        std::string errfile = with_extension(path, "err");
        if (!g_file_get_contents(errfile.c_str(), &buf, &len, nullptr)) {
            return "";
        }
        text.assign(buf, len);
        g_free(buf);
    }
    // Text that is already valid UTF-8 must skip the conversion, since reading it as ISO-8859-1
    // would turn each multi-byte character into several wrong ones.
    if (!g_utf8_validate(text.c_str(), (gssize) text.size(), nullptr)) {
        GError *gerr = nullptr;
        gchar *u = g_convert(text.c_str(), (gssize) text.size(), "UTF-8", "ISO-8859-1", nullptr,
                             nullptr, &gerr);
        if (u == nullptr) {
            errbox(gerr->message);
            g_error_free(gerr);
            // One NUL byte marks a failed conversion. It differs from the empty string, so the
            // caller stops without deleting the report.
            return std::string(1, '\0');
        }
        text = u;
        g_free(u);
    }
    return text;
}

} // namespace

void x13a_help(void) { show_gui_help(X13A); }

void display_x13a_warning(const char *path, int err)
{
    // With err set, path already names the error file and is read directly. Otherwise path is the
    // report, and the .err file beside it is read.
    std::string fname = err ? path : with_extension(path, "err");
    FILE *fp = g_fopen(fname.c_str(), "r");
    if (fp == nullptr) {
        return;
    }
    std::string msg;
    char line[128];
    for (int i = 0; fgets(line, sizeof line, fp) != nullptr; i++) {
        // The first four reads are dropped. A read takes at most 127 characters, so a longer line
        // counts as more than one. What remains is trimmed, blank lines are left out and the
        // pieces are joined by single spaces into one message.
        if (i < 4) {
            continue;
        }
        g_strchomp(line);
        const char *p = line + strspn(line, " \t");
        if (*p != '\0') {
            msg += (msg.empty() ? "" : " ") + std::string(p);
        }
    }
    fclose(fp);
    if (msg.empty()) {
        return;
    }
    if (err) {
        errbox(msg.c_str());
    } else {
        warnbox(msg.c_str());
    }
}

void display_tx_output(const char *fname, int graph_ok, int tramo, int oldv, sikvo_opt opt)
{
    // Quiet mode only drops the report. The graph and any added series are still dealt with below.
    if (opt & OPT_Q) {
        g_remove(fname);
    } else {
        std::string text = report_text(fname, tramo);
        if (text.empty()) {
            g_remove(fname);
            return;
        }
        if (text[0] == '\0') {
            return;
        }
        PRN *prn = sikvo_print_new_with_buffer(g_strdup(text.c_str()));
        if (prn != nullptr) {
            if (tramo) {
                view_buffer(prn, 106, 500, _("sikvo: TRAMO analysis"), TRAMO_VIEW, nullptr);
            } else {
                view_buffer(prn, 84, 500, _("sikvo: X-13ARIMA analysis"), X13_VIEW, nullptr);
            }
        }
    }
    if (graph_ok && (opt & OPT_G)) {
        register_graph();
    }
    // A dataset->v above the value taken before the plug-in ran means that series were added, so
    // the list in the main window is refilled.
    if (oldv > 0 && dataset->v > oldv) {
        populate_varlist();
        mark_dataset_as_modified();
    }
}

void real_do_tramo_x12a(int v, int tramo)
{
    int oldv = dataset->v, t1 = dataset->t1, t2 = dataset->t2;
    // This condition is for X-13ARIMA only. TRAMO goes on to the plug-in with any dataset.
    if (!tramo && (dataset->pd == 1 || (dataset->structure != TIME_SERIES &&
                                        dataset->structure != SPECIAL_TIME_SERIES))) {
        errbox(_("Input must be a monthly or quarterly time series"));
        return;
    }
    tx_plugin_register();
    auto func = (tx_func) gui_get_plugin_function("write_tx_data");
    if (func == nullptr) {
        return;
    }
    char fname[1024] = "";
    int warnings = 0;
    // The sample range is narrowed to suit this series while the plug-in runs. It is put back
    // straight after the call, ahead of every later return, so the user's own range survives
    // errors too.
    series_adjust_sample(dataset->Z[v], &dataset->t1, &dataset->t2);
    set_plugin_dialog_open(1);
    int err = func(fname, v, dataset, &tx_opt, tramo, &warnings,
                   mdata != nullptr ? mdata->toplevel : nullptr, x13a_help);
    set_plugin_dialog_open(0);
    dataset->t1 = t1;
    dataset->t2 = t2;
    bool graph = true;
    if (err) {
        // An .err name from the plug-in means the program left its own explanation, which replaces
        // the general error message.
        if (ends_with(fname, ".err")) {
            display_x13a_warning(fname, 1);
            return;
        }
        gui_errmsg(err);
        graph = false;
    } else if (warnings) {
        display_x13a_warning(fname, 0);
    } else if (tx_opt & OPT_S) {
        view_file(fname, 1, 0, 78, 370, X13_SPEC_EDIT);
        // The edit request holds for one run. If the bit stayed in tx_opt, the next call would
        // start with it set.
        tx_opt &= ~OPT_S;
        return;
    } else if (tx_opt & OPT_T) {
        tx_opt &= ~OPT_T;
        graph = false;
    }
    if (*fname != '\0') {
        display_tx_output(fname, graph, tramo, oldv, tx_opt);
    }
}

void do_tramo_x12a(GtkAction *action, gpointer)
{
    // A call without an action counts as X-13ARIMA, and so does any action name other than
    // "Tramo".
    const char *name = action != nullptr ? gtk_action_get_name(action) : "X12A";
    real_do_tramo_x12a(mdata_active_var(), strcmp(name, "Tramo") == 0);
}
