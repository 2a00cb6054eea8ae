// Library module: the values of series shown in text windows,
// string tables of string-valued series and the MIDAS-list actions.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "series_view.h"
#include "sikvo.h"
#include "treeutils.h"
#include "viewers.h"

namespace {

// Shows series values, string tables and MIDAS lists in text windows, and plots MIDAS lists.
// Requests for values are checked for size and printed into a buffer by printed_values, and the
// buffer then goes to a viewer. A single selected series takes the route through display_var,
// which first makes sure that the sample holds a valid value. For the string tables the output is
// printed straight into a buffer without the size check.
struct list_free {
    void operator()(int *list) const noexcept { free(list); }
};
using list_ptr = std::unique_ptr<int, list_free>;

// The limit itself is still allowed: a million values are shown, one more is refused.
const long display_limit = 1000000;

bool valid_value(double x) { return std::isfinite(x); }

void too_many_values(long n)
{
    // The count is cast to int because the message prints it with %d.
    warnbox_printf(_("Too many data values (%d) for display.\n"
                     "You might try limiting the sample range."), (int) n);
}

// The values of the list printed into a new buffer; NULL after an error
// was shown.
PRN *printed_values(const int *list, sikvo_opt opt)
{
    // On success the caller gets the printer and hands it on to a viewer; after a print error it
    // is destroyed here.
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return nullptr;
    }
    int err = printdata(list, nullptr, dataset, opt, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return nullptr;
    }
    return prn;
}

void show_one_series(int v)
{
    long n = dataset->t2 - dataset->t1 + 1;
    if (n > display_limit) {
        too_many_values(n);
        return;
    }
    int list[2] = {1, v};
    PRN *prn = printed_values(list, OPT_O);
    if (prn != nullptr) {
        windata_t *w = view_buffer(prn, 36, 400, dataset->varname[v], SERIES_VIEW, nullptr);
        series_view_connect(w, v);
    }
}

} // namespace

void display_var(GtkAction *, gpointer)
{
    int v = mdata_active_var();
    // Series 0 is refused along with numbers outside the dataset.
    if (dataset == nullptr || v < 1 || v >= dataset->v) {
        return;
    }
    const double *x = dataset->Z[v];
    bool outside = false;
    // Runs over all observations, so that the warning can tell a series with no valid values from
    // one whose valid values lie outside the sample. The first valid value inside the sample opens
    // the window and ends the search.
    for (int t = 0; t < dataset->n; t++) {
        if (!valid_value(x[t])) {
            continue;
        }
        if (t >= dataset->t1 && t <= dataset->t2) {
            show_one_series(v);
            return;
        }
        outside = true;
    }
    warnbox_printf(outside ? _("%s: no valid values in current sample") : _("%s: no valid values"),
                   dataset->varname[v]);
}

void display_selected(GtkAction *, gpointer)
{
    list_ptr list(main_window_selection_as_list());
    if (list == nullptr || list.get()[0] == 0) {
        return;
    }
    const int *l = list.get();
    if (dataset != nullptr) {
        // Widened to long before multiplying, as series times observations grows quickly: 4 series
        // of 300000 observations make 1200000 values, which is over the limit.
        long n = (long) l[0] * (dataset->t2 - dataset->t1 + 1);
        if (n > display_limit) {
            too_many_values(n);
            return;
        }
    }
    if (l[0] == 1) {
        // display_var takes no list; it reads the active series from the main window.
        display_var(nullptr, nullptr);
        return;
    }
    PRN *prn = printed_values(l, OPT_O);
    if (prn == nullptr) {
        return;
    }
    // Set before view_buffer is called, so that the flag is in place when the window is made.
    preset_viewer_flag(VW_SERIES_VIEW);
    windata_t *vwin = view_buffer(prn, 78, 400, _("sikvo: display data"), PRINT,
                                  multi_series_view_new(l));
    if (vwin != nullptr) {
        window_hold_series(vwin->toplevel, l);
    }
}

int display_string_table(int v)
{
    PRN *prn = nullptr;
    int err = bufopen(&prn);
    if (err) {
        return err;
    }
    series_table_print(dataset, v, prn);
    view_buffer(prn, 84, 480, "string table", PRINT, nullptr);
    return 0;
}

void string_tables(GtkAction *, gpointer)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    int n = 0;
    // A missing dataset ends the loop at once, so the user gets the message that no such series
    // were found.
    for (int i = 1; dataset != nullptr && i < dataset->v; i++) {
        if (is_string_valued(dataset, i)) {
            series_table_print(dataset, i, prn);
            n++;
        }
    }
    if (n > 0) {
        view_buffer(prn, 84, 480, "string tables", PRINT, nullptr);
    } else {
        // With no table printed no viewer takes the buffer, so it is destroyed here.
        sikvo_print_destroy(prn);
        infobox(_("No string-valued series were found"));
    }
}

namespace {

// A MIDAS list's window title: the first member's name up to its last "_".
std::string midas_title(const int *list)
{
    char name[VNAMELEN];
    // The list must have at least one member. The name is copied because it is cut in place:
    // "gdp_q_m3" gives "gdp_q", and a name without an underscore stays whole.
    g_strlcpy(name, dataset->varname[list[1]], sizeof name);
    char *p = strrchr(name, '_');
    if (p != nullptr) {
        *p = '\0';
    }
    return name;
}

} // namespace

void midas_list_callback(const int *list, const char *listname, int action)
{
    // A list that is passed in takes precedence. The name is looked up only without one, and
    // otherwise serves just as the window title.
    if (list == nullptr) {
        list = listname != nullptr ? get_list_by_name(listname) : nullptr;
        if (list == nullptr) {
            errbox("Couldn't find the specified MIDAS list");
            return;
        }
    }
    if (action == PLOT) {
        int err = hf_plot(list, nullptr, dataset, OPT_O);
        if (err) {
            gui_errmsg(err);
        } else {
            register_graph();
        }
    } else if (action == PRINT) {
        PRN *prn = printed_values(list, OPT_M);
        if (prn != nullptr) {
            std::string title = listname != nullptr ? listname : midas_title(list);
            view_buffer(prn, 36, 400, title.c_str(), PRINT, nullptr);
        }
    } else {
        dummy_call();
    }
}
