// The nonparametric tests window: difference tests, the runs test and
// rank correlations on series of the dataset, recorded as commands.
#include <string>
#include <glib/gi18n.h>

#include "calculator_priv.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "library.h"
#include "sikvo.h"
#include "viewers.h"
#include "sikvo/codes.h"
#include "sikvo/dataset.h"
#include "sikvo/describe.h"
#include "sikvo/print.h"

namespace {

// A null group starts a new radio group; passing the group's first button joins it, so that one
// choice excludes the others. The button spans both columns at *rows, which then moves on for the
// next widget.
GtkWidget *add_radio(GtkWidget *table, int *rows, GtkWidget *group, const char *label, bool active)
{
    GtkWidget *b = group == nullptr ? gtk_radio_button_new_with_label(nullptr, label)
                                    : gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group), label);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), active);
    gtk_grid_attach(GTK_GRID(table), b, 0, *rows, 2, 1);
    *rows += 1;
    return b;
}

GtkWidget *add_check(GtkWidget *table, int *rows, const char *label)
{
    GtkWidget *b = gtk_check_button_new_with_label(label);
    gtk_grid_attach(GTK_GRID(table), b, 0, *rows, 2, 1);
    *rows += 1;
    return b;
}

// A slot that the page left null counts as unticked, so callers need not know which widgets a page
// has.
bool on(const test_page *page, int slot)
{
    return page->w[slot] != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(page->w[slot]));
}

// Looks up the text of the entry rather than a combo row, so a typed name works too. Index 0 and
// anything from dataset->v upwards come back as -1. The caller must have checked that dataset is
// not null.
int chosen_series(const test_page *page, int slot)
{
    const char *s = gtk_entry_get_text(GTK_ENTRY(page->w[slot]));
    int v = series_index(dataset, s);
    return (v > 0 && v < dataset->v) ? v : -1;
}

// The type serves as index into both tabs and cw->tpages. np_test_global later reads the widgets
// back by slot number, so the numbers here and there must agree: 0 and 1 hold the series entries,
// 10 to 12 the radio buttons, 9 and 13 the check boxes.
void make_np_page(calculator_window *cw, int type)
{
    static const char *tabs[] = {N_("Difference test"), N_("Runs test"), N_("Correlation")};
    test_page *page = &cw->tpages[type];
    GtkWidget *table = calc_page_table(cw->notebook, _(tabs[type]));
    int rows = 0;
    if (type == NP_RUNS) {
        add_test_var_selector(table, &rows, page, 0, 0);
        // Slot 13 means first differences here but details on the other two pages, which is why
        // np_test_global translates it separately for each type.
        page->w[13] = add_check(table, &rows, _("Use first difference"));
        page->w[9] = add_check(table, &rows, _("Assume positive and negative are equiprobable"));
        return;
    }
    add_test_var_selector(table, &rows, page, 0, 1);
    add_test_var_selector(table, &rows, page, 1, 1);
    if (type == NP_DIFFERENCE) {
        page->w[10] = add_radio(table, &rows, nullptr, _("Sign test"), true);
        page->w[11] = add_radio(table, &rows, page->w[10], _("Wilcoxon rank sum test"), false);
        page->w[12] = add_radio(table, &rows, page->w[10], _("Wilcoxon signed rank test"), false);
        page->w[13] = add_check(table, &rows, _("Show details"));
        // This ties the state of the details box to the sign test button, so both widgets must
        // exist by now.
        desensitize_conditional_on(page->w[13], page->w[10]);
    } else {
        page->w[10] = add_radio(table, &rows, nullptr, _("Kendall's tau"), true);
        page->w[11] = add_radio(table, &rows, page->w[10], _("Spearman's rho"), false);
        page->w[13] = add_check(table, &rows, _("Show details"));
    }
}

} // namespace

// Page i gets type i, so the NP_ constants must stay in tab order, and tpages must already hold
// n_pages elements.
void make_nonparam_pages(calculator_window *cw)
{
    for (int i = 0; i < cw->n_pages; i++) make_np_page(cw, i);
}

// Checks the input, runs the chosen test into a print buffer, shows that buffer and then records
// the equivalent script command. A failure at any stage before the viewer opens leaves the command
// log untouched.
void np_test_global(GtkWidget *, calculator_window *cw)
{
    int type = calc_current_page(cw);
    if (type < 0 || type >= (int) cw->tpages.size() || dataset == nullptr) return;
    const test_page *page = &cw->tpages[type];
    int v1 = chosen_series(page, 0), v2 = 0;
    // The runs test takes one series, so the second entry is read for the other types only and v2
    // stays 0 otherwise.
    if (v1 < 0 || (type != NP_RUNS && (v2 = chosen_series(page, 1)) < 0)) {
        gui_errmsg(ERR_UNKNOWN_SERIES);
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) return;
    // The first element is the number of series that follow: series 3 and 5 give {2, 3, 5}.
    int list[3] = {2, v1, v2};
    sikvo_opt opt = OPT_NONE;
    int err = 0, ci = 0;
    if (type == NP_DIFFERENCE) {
        if (on(page, 13)) opt |= OPT_V;
        // The radio buttons exclude one another, so when neither slot 10 nor slot 11 is on, the
        // signed rank test is the one left.
        opt |= on(page, 10) ? OPT_G : on(page, 11) ? OPT_R : OPT_I;
        ci = DIFFTEST;
        err = diff_test(list, dataset, opt, prn);
    } else if (type == NP_RUNS) {
        if (on(page, 13)) opt |= OPT_D;
        if (on(page, 9)) opt |= OPT_E;
        ci = RUNS;
        err = runs_test(v1, dataset, opt, prn);
    } else {
        opt = on(page, 10) ? OPT_K : OPT_S;
        if (on(page, 13)) opt |= OPT_V;
        ci = CORR;
        err = on(page, 10) ? kendall_tau(list, dataset, opt, prn) : spearman_rho(list, dataset, opt, prn);
    }
    if (err) {
        gui_errmsg(err);
        // The buffer is destroyed here because the viewer, which takes it over on success, is not
        // reached.
        sikvo_print_destroy(prn);
        return;
    }
    gchar *title = g_strdup_printf(_("sikvo: %s"), _("nonparametric test"));
    view_buffer(prn, 78, 380, title, PRINT, nullptr);
    g_free(title);
    // The options that ran the test also produce the flags text, which keeps the recorded command
    // in step with the output shown. The formats below put no space between the last series name
    // and the flags.
    const char *flags = print_flags(opt, ci);
    int e = 0;
    if (type == NP_DIFFERENCE) {
        e = lib_command_sprintf("difftest %s %s%s", dataset->varname[v1], dataset->varname[v2], flags);
    } else if (type == NP_RUNS) {
        e = lib_command_sprintf("runs %s%s", dataset->varname[v1], flags);
    } else {
        e = lib_command_sprintf("corr %s %s%s", dataset->varname[v1], dataset->varname[v2], flags);
    }
    if (e >= 0) record_command_verbatim();
}
