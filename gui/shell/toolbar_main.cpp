// The main window's toolbar: its buttons and what they do.
#include <glib/gi18n.h>

#include "toolbar.h"
#include "console.h"
#include "datafiles.h"
#include "dialogs.h"
#include "helpfiles.h"
#include "library.h"
#include "notyet.h"
#include "selector.h"
#include "session.h"
#include "settings.h"
#include "sikvo.h"
#include "base_utils.h"

namespace {

// ---- the main window's toolbar ----

bool have_data_or_warn(void)
{
    // A zero status means no dataset is open. Callbacks that need data call this first and give up
    // on false, as the warning has already been shown.
    if (data_status == 0) {
        warnbox(_("Please open a data file first"));
        return false;
    }
    return true;
}

// The calculator setting, or else the first desktop calculator on PATH;
// the full path of the program, or NULL.
gchar *calculator_program(void)
{
    // A configured program that is not on PATH gives NULL; the list below is not tried in its
    // place, so the error can name the setting.
    if (*calculator != '\0') {
        return g_find_program_in_path(calculator);
    }
    // Tried in this order, so the first one installed wins: with both kcalc and xcalc present,
    // kcalc is started.
    for (const char *p : {"gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk",
                          "xcalc"}) {
        // The path is newly allocated and passes to the caller, who frees it.
        if (gchar *path = g_find_program_in_path(p)) {
            return path;
        }
    }
    return nullptr;
}

void tbar_calc(GtkWidget *, gpointer)
{
    gchar *prog = calculator_program();
    if (prog == nullptr) {
        errbox_printf(_("%s: not found"), *calculator ? calculator : _("Calculator"));
        return;
    }
    // one argument, no shell: the setting names a program, not a command
    gchar *argv[] = {prog, nullptr};
    GError *err = nullptr;
    // No search flag is needed because prog is already a full path. The call does not wait, so the
    // calculator runs alongside the program.
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &err)) {
        errbox_printf("%s", err->message);
        g_clear_error(&err);
    }
    // Reached after success and failure alike; argv merely borrows prog, so it is freed once,
    // here.
    g_free(prog);
}

void tbar_new_script(GtkWidget *, gpointer)
{
    do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr);
}

void tbar_show_console(GtkWidget *, gpointer)
{
    sikvo_console();
}

void tbar_iconview(GtkWidget *, gpointer)
{
    view_session(nullptr, nullptr);
}

void tbar_packages(GtkWidget *, gpointer)
{
    display_files(LocalSpk);
}

void tbar_command_ref(GtkWidget *, gpointer)
{
    display_text_help(nullptr, nullptr);
}

void tbar_find(GtkWidget *, gpointer)
{
    if (have_data_or_warn()) {
        listbox_find(nullptr, mdata);
    }
}

void tbar_xy_graph(GtkWidget *, gpointer)
{
    // Must come first, as the dataset is read below.
    if (!have_data_or_warn()) {
        return;
    }
    // Shortcuts before the dialog: with v at 2 the active variable is graphed directly, whatever
    // the selection; otherwise exactly two selected series are plotted against each other. With v
    // at 6 and three series selected, the dialog asks.
    if (dataset->v == 2) {
        do_graph_var(mdata_active_var());
    } else if (mdata_selection_count() == 2) {
        plot_from_selection(ScatterPlot);
    } else {
        selection_dialog(ScatterPlot, _("sikvo: define graph"), nullptr, do_graph_from_selector);
    }
}

void tbar_model(GtkWidget *, gpointer)
{
    if (have_data_or_warn()) {
        selection_dialog(OLS, _("sikvo: specify model"), nullptr, do_model);
    }
}

void tbar_databases(GtkWidget *, gpointer)
{
    display_files(NativeDB);
}

void tbar_open_data(GtkWidget *, gpointer)
{
    display_files(DisplayDataFiles);
}

// Rows appear on the toolbar in this order. N_ just marks the tips for translation, so the text
// here stays untranslated. Code 1 marks the console row, which add_mainwin_toolbar may leave out;
// the others have 0.
const tool_item mainbar_items[] = {
    {N_("launch calculator"), "sikvo-calc", G_CALLBACK(tbar_calc), 0},
    {N_("new script"), "gtk-edit", G_CALLBACK(tbar_new_script), 0},
    {N_("open sikvo console"), "sikvo-console", G_CALLBACK(tbar_show_console), 1},
    {N_("session icon view"), "sikvo-icons", G_CALLBACK(tbar_iconview), 0},
    {N_("function packages"), "sikvo-func", G_CALLBACK(tbar_packages), 0},
    {N_("command reference"), "gtk-help", G_CALLBACK(tbar_command_ref), 0},
    {N_("find series"), "gtk-find", G_CALLBACK(tbar_find), 0},
    {N_("X-Y graph"), "sikvo-scatter", G_CALLBACK(tbar_xy_graph), 0},
    {N_("OLS model"), "sikvo-model", G_CALLBACK(tbar_model), 0},
    {N_("databases"), "sikvo-db", G_CALLBACK(tbar_databases), 0},
    {N_("open dataset"), "gtk-open", G_CALLBACK(tbar_open_data), 0},
};

} // namespace

void add_mainwin_toolbar(GtkWidget *vbox)
{
    // The toolbar is stored in the main window's record, so without one nothing is built.
    if (mdata == nullptr) {
        return;
    }
    mdata->toolbar = sikvo_toolbar_new(nullptr);
    for (const tool_item &row : mainbar_items) {
        // With swallow set the console button is skipped, and the remaining ten rows are inserted.
        if (row.code == 1 && swallow) {
            continue;
        }
        // Position -1 appends, which keeps the table's order. The row pointer stays valid later,
        // as the table is static.
        sikvo_toolbar_insert(mdata->toolbar, &row, row.func, mdata, -1);
    }
    // The extra box keeps the toolbar at its natural width, since neither expand nor fill is set.
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(hbox), mdata->toolbar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
}
