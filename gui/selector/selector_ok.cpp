// OK of the selection dialog: what the dialog shows becomes the argument
// list of a command; the caller's callback then runs it.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "selector_priv.h"
#include "base_utils.h"
#include "dialogs.h"
#include "lagpref.h"
#include "sikvo.h"

namespace {

// Text that must wait for a later place in the command. compose_list keeps one on its stack, so
// the lag strings are freed on each of its returns.
struct ok_state {
    std::string tail;
    gchar *ylags = nullptr;      // lags of y as regressors
    gchar *ylags_inst = nullptr; // lags of y as instruments
    ~ok_state()
    {
        g_free(ylags);
        g_free(ylags_inst);
    }
};

bool iv_code(int ci)
{
    return ci == TSLS || ci == IV_LIML || ci == IV_GMM;
}

// For these commands the second list is remembered in sel_mem.instlist, and lags of y are fetched
// separately for each of the two lists.
bool instrument_code(int ci)
{
    return iv_code(ci) || ci == HECKIT || ci == BIPROBIT;
}

// A missing widget, or one that is not a spin button, counts as 0, so callers can pass extra slots
// that a given command leaves empty.
int spin_value(GtkWidget *w)
{
    return (w != nullptr && GTK_IS_SPIN_BUTTON(w))
               ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) : 0;
}

bool usable(GtkWidget *w)
{
    return w != nullptr && gtk_widget_get_sensitive(w);
}

// This only records the error. The caller still has to return, and selector_doit then keeps the
// dialog open without running the callback.
void fail(selector *sr, const char *msg)
{
    warnbox(msg);
    sr->error = 1;
}

void append_printf(selector *sr, const char *fmt, ...) G_GNUC_PRINTF(2, 3);
void append_printf(selector *sr, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    gchar *s = g_strdup_vprintf(fmt, ap);
    va_end(ap);
    add_to_cmdlist(sr, s);
    g_free(s);
}

// A specific-lag text as the command line wants it.
std::string arma_lag_string(const char *text)
{
    // An empty or blank entry becomes "0 ", text starting with a letter or a brace is kept as it
    // is, and anything else is put in braces. Commas turn into blanks at the end, so "1,4" comes
    // out as "{1 4} ".
    while (*text == ' ') {
        text++;
    }
    std::string s;
    if (*text == '\0') {
        s = "0 ";
    } else if (g_ascii_isalpha(*text) || *text == '{') {
        s = std::string(text) + " ";
    } else {
        s = std::string("{") + text + "} ";
    }
    for (char &c : s) {
        if (c == ',') {
            c = ' ';
        }
    }
    return s;
}

// Writes the AR part, the difference order and the MA part, closed by a semicolon: orders 1, 1 and
// 2 give "1 1 2 ; ". A sensitive lag entry takes precedence over the spin button for its part.
void arma_orders(selector *sr)
{
    // Both remembered lag texts are dropped first, so that a part given by its spin button this
    // time does not bring back old specific lags. Nulling them also keeps a later call from
    // freeing them twice.
    g_free(sel_mem.arlags);
    g_free(sel_mem.malags);
    sel_mem.arlags = sel_mem.malags = nullptr;
    GtkWidget **x = sr->extra;
    if (usable(x[3]) && GTK_IS_ENTRY(x[3])) {
        const char *t = gtk_entry_get_text(GTK_ENTRY(x[3]));
        add_to_cmdlist(sr, arma_lag_string(t).c_str());
        sel_mem.arlags = g_strdup(t);
    } else {
        sel_mem.arma_p = spin_value(x[0]);
        append_printf(sr, "%d ", sel_mem.arma_p);
    }
    sel_mem.arima_d = spin_value(x[1]);
    append_printf(sr, "%d ", sel_mem.arima_d);
    if (usable(x[4]) && GTK_IS_ENTRY(x[4])) {
        const char *t = gtk_entry_get_text(GTK_ENTRY(x[4]));
        add_to_cmdlist(sr, (arma_lag_string(t) + "; ").c_str());
        sel_mem.malags = g_strdup(t);
    } else {
        sel_mem.arma_q = spin_value(x[2]);
        append_printf(sr, "%d ; ", sel_mem.arma_q);
    }
    // The seasonal orders are remembered even when all are zero, but the second group, such as "1
    // 0 1 ; ", is written only if at least one of them is positive.
    if (x[5] != nullptr && x[6] != nullptr && x[7] != nullptr) {
        sel_mem.arma_P = spin_value(x[5]);
        sel_mem.arima_D = spin_value(x[6]);
        sel_mem.arma_Q = spin_value(x[7]);
        if (sel_mem.arma_P > 0 || sel_mem.arima_D > 0 || sel_mem.arma_Q > 0) {
            append_printf(sr, "%d %d %d ; ", sel_mem.arma_P, sel_mem.arima_D, sel_mem.arma_Q);
        }
    }
}

void vector_orders(selector *sr)
{
    const int *laglist = get_VAR_lags_list();
    int order;
    // A list of specific lags goes out in braces, and order 0 is then remembered in place of a
    // maximum lag. Without such a list the spin button gives a single order.
    if (laglist != nullptr) {
        char *s = sikvo_list_to_numeric_string(laglist);
        if (s == nullptr) {
            sr->error = ERR_NO_MEMORY;
        } else {
            // g_strstrip trims in place and returns the same pointer, so s can still be handed to
            // free afterwards.
            append_printf(sr, "{%s}", g_strstrip(s));
            free(s);
        }
        order = 0;
    } else {
        order = spin_value(sr->extra[0]);
        append_printf(sr, "%d", order);
    }
    sel_mem.default_order = order;
    if (sr->ci == VECM) {
        sel_mem.jrank = spin_value(sr->extra[1]);
        append_printf(sr, " %d", sel_mem.jrank);
    }
    // A failed lag string leaves here, before the option word or extra_data is touched.
    if (sr->error) {
        return;
    }
    // Entry 1 is "HAC" in the combo that variant_combo builds, so the order of the entries there
    // must match this test.
    if (sr->ci == VAR && sr->robust_combo != nullptr && GTK_IS_COMBO_BOX(sr->robust_combo) &&
        usable(sr->robust_combo) &&
        gtk_combo_box_get_active(GTK_COMBO_BOX(sr->robust_combo)) == 1) {
        sr->opts |= OPT_H;
    }
    GtkWidget *crit = sr->extra[7];
    // The combo comes from coint_switches, with its entries in the order AIC, BIC, t-statistic.
    // Entry 0 leaves extra_data alone; the other two store a string that sr then owns.
    if (sr->ci == COINT && usable(crit) && GTK_IS_COMBO_BOX(crit)) {
        int k = gtk_combo_box_get_active(GTK_COMBO_BOX(crit));
        if (k == 1 || k == 2) {
            free(sr->extra_data);
            sr->extra_data = strdup(k == 1 ? "BIC" : "tstat");
        }
    }
}

void parse_depvar_widget(selector *sr, ok_state *st)
{
    int ci = sr->ci;
    int y = selector_get_depvar_number(sr);
    if (y < 0) {
        fail(sr, ci == SCATTERS ? _("You must select a Y-axis variable")
                 : ci == INTREG ? _("You must select a lower bound variable")
                 : (ci == ScatterPlot || ci == ImpulsePlot || ci == ThreeDPlot)
                     ? _("You must select an X-axis variable")
                     : _("You must select a dependent variable"));
        return;
    }
    // For these two plots the chosen X variable has to come last, so its name waits in the tail
    // until the lists have been written.
    if (ci == ScatterPlot || ci == ImpulsePlot) {
        st->tail = std::string(" ") + dataset->varname[y];
    } else if (ci == BIPROBIT) {
        cmdlist_append_series(sr, nullptr, y);
        add_to_cmdlist(sr, st->tail.c_str());
        st->tail.clear();
    } else {
        cmdlist_append_series(sr, nullptr, y);
    }
    // Lags of y are fetched only for dated data and never for the three commands excluded here.
    // compose_list writes the MIDASREG lags itself, from a spin button.
    if (estimator_code(ci) && ci != DPANEL && ci != ARIMA && ci != MIDASREG && dated_data()) {
        st->ylags = get_lagpref_string(y, LAG_Y_X, nullptr);
        if (instrument_code(ci)) {
            st->ylags_inst = get_lagpref_string(y, LAG_Y_W, nullptr);
        }
    }
    // Unticking the box stores -1, which drops a default y remembered earlier.
    if (sr->default_check != nullptr) {
        bool on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sr->default_check));
        sel_mem.default_y = on ? y : -1;
    } else if (ci == INTREG) {
        sel_mem.lovar = y;
    }
}

// Steps before the lists; false when the list part is not wanted.
bool first_part(selector *sr, ok_state *st)
{
    int ci = sr->ci;
    // For ANOVA the whole command is made of single slots, so everything is written here and false
    // tells compose_list to skip the list steps.
    if (ci == ANOVA) {
        parse_depvar_widget(sr, st);
        if (!sr->error) {
            parse_extra_widgets(sr, st->tail);
        }
        if (!sr->error) {
            parse_third_var_slot(sr);
        }
        return false;
    }
    if (ci == ARCH) {
        sel_mem.default_order = spin_value(sr->extra[0]);
        append_printf(sr, "%d ", sel_mem.default_order);
    } else if (ci == ConfEllipse && sr->extra[0] != nullptr) {
        // the significance level ahead of the two coefficients
        char a[G_ASCII_DTOSTR_BUF_SIZE];
        double conf = gtk_spin_button_get_value(GTK_SPIN_BUTTON(sr->extra[0]));
        // The spin button shows a confidence level but the command takes its complement: 0.95 is
        // written as "0.05 ". g_ascii_formatd keeps the decimal point whatever the locale.
        append_printf(sr, "%s ", g_ascii_formatd(a, sizeof a, "%g", 1 - conf));
    } else if (ci == DPANEL) {
        sel_mem.dpd_p = spin_value(sr->extra[0]);
        append_printf(sr, "%d ; ", sel_mem.dpd_p);
    } else if (ci == GARCH) {
        sel_mem.garch_p = spin_value(sr->extra[0]);
        sel_mem.garch_q = spin_value(sr->extra[1]);
        append_printf(sr, "%d %d ; ", sel_mem.garch_p, sel_mem.garch_q);
    } else if (ci == ARIMA || ci == ALAGSEL) {
        arma_orders(sr);
    } else if (vector_code(ci)) {
        vector_orders(sr);
    } else if (ci == INTREG) {
        parse_depvar_widget(sr, st);
        if (!sr->error) {
            parse_extra_widgets(sr, st->tail);
        }
    } else {
        parse_extra_widgets(sr, st->tail);
    }
    if (sr->error) {
        return false;
    }
    // y comes after the orders and extra widgets, so any tail text is already in place when
    // parse_depvar_widget decides where it goes.
    if (sr->depvar_entry != nullptr && ci != INTREG) {
        parse_depvar_widget(sr, st);
        if (sr->error) {
            return false;
        }
    }
    if (ci == FactorPlot || ci == FrischPlot || ci == GR_FBOX || ci == ThreeDPlot ||
        ci == Fsummary) {
        parse_third_var_slot(sr);
        return false;
    }
    return true;
}

bool first_list_counts_ok(selector *sr, int n)
{
    int ci = sr->ci;
    // The semicolon after the Y variable is written even before the rows are known to be good.
    // turn_scatters_list later looks for it to split the command in two.
    if (ci == SCATTERS) {
        if (n == 0) {
            gui_errmsg(ERR_ARG_COUNT);
            sr->error = ERR_ARG_COUNT;
            return false;
        }
        add_to_cmdlist(sr, " ;");
    } else if ((ci == COINT || ci == COINT2 || ci == VECM) && n < 2) {
        fail(sr, _("You must select two or more endogenous variables"));
    } else if ((ci == VAR || ci == VLAGSEL) && n == 0) {
        fail(sr, _("You must select a dependent variable"));
    } else if (estimator_code(ci) && ci != ARIMA && ci != GARCH && ci != ALAGSEL && n == 0) {
        fail(sr, _("You must specify an independent variable"));
    }
    return sr->error == 0;
}

// Writes the rows of a list; their IDs go to *remembered (resized to the
// count of real rows beforehand when that is above 0).
int write_list_rows(selector *sr, GtkWidget *view, int locus, int **remembered, int real,
                    int check_y)
{
    if (real > 0 && remembered != nullptr) {
        sikvo_list_resize(remembered, real);
    }
    // Context 0 means plain series. With any other context, rows that is_lag_dummy reports are
    // passed over and the text for a series comes from get_lagpref_string.
    int context = dated_data() ? sr_get_lag_context(sr, locus) : 0;
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter iter;
    int written = 0, k = 1;
    bool ok = gtk_tree_model_get_iter_first(model, &iter);
    while (ok && !sr->error) {
        int id, lag;
        gtk_tree_model_get(model, &iter, COL_ID, &id, COL_LAG, &lag, -1);
        // The iterator moves on before the row is judged, so that the continue below cannot read
        // the same row for ever.
        ok = gtk_tree_model_iter_next(model, &iter);
        if (context != 0 && is_lag_dummy(id, lag, context)) {
            continue;
        }
        // Only the current value of y is refused as an instrument; a lag of y is allowed. Callers
        // pass -1 to turn the test off.
        if (check_y >= 0 && id == check_y && lag == 0) {
            errbox(_("You can't use the dependent variable as an instrument"));
            sr->error = 1;
            break;
        }
        if (context != 0) {
            gchar *s = get_lagpref_string(id, context, sr);
            if (s == nullptr) {
                nomem();
                sr->error = ERR_NO_MEMORY;
                break;
            }
            add_to_cmdlist(sr, s);
            g_free(s);
        } else {
            cmdlist_append_series(sr, " ", id);
        }
        // Element 0 of the list holds its length and the members start at 1. The bound on k keeps
        // a row count above that length from writing past the end.
        if (remembered != nullptr && *remembered != nullptr && k <= (*remembered)[0]) {
            (*remembered)[k++] = id;
        }
        written++;
    }
    return written;
}

void first_list(selector *sr)
{
    int ci = sr->ci;
    int real = 0;
    int n = varlist_row_count(sr, SR_RIGHT1, &real);
    if (!first_list_counts_ok(sr, n)) {
        return;
    }
    int **remembered = estimator_code(ci) ? &sel_mem.xlist
                       : vector_code(ci)  ? &sel_mem.veclist : nullptr;
    bool all_of_export = (ci == ExportData || (is_file_selector_code(ci) && ci != COPY_CSV));
    // An export of all series is expressed by an empty list. In that case n_left also keeps its
    // value, whereas it is reset to 0 on the other path.
    if (all_of_export && n == sr->n_left) {
        return;
    }
    sr->n_left = 0;
    if (n == 0) {
        return;
    }
    int written = write_list_rows(sr, sr->right_list1, SR_RIGHT1, remembered, real, -1);
    // Series 0 is the constant. It is added after the regressors unless OPT_N asks for none, and a
    // model without regressors does not get it here.
    if (ci == ARIMA && written > 0 && !(sr->opts & OPT_N)) {
        add_to_cmdlist(sr, " 0");
    }
}

// The exogenous series of a VECM or Johansen test by flag, lag rows
// replaced by their lag series.
void flagged_exo_list(selector *sr)
{
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(sr->right_list2));
    int *ulist = nullptr, *rlist = nullptr;
    int err = 0;
    GtkTreeIter iter;
    bool ok = gtk_tree_model_get_iter_first(model, &iter);
    while (ok && !err) {
        int id, lag;
        gchar *flag = nullptr;
        gtk_tree_model_get(model, &iter, COL_ID, &id, COL_LAG, &lag, COL_FLAG, &flag, -1);
        ok = gtk_tree_model_iter_next(model, &iter);
        // A lag row is turned into the number of its lag series. A negative result from laggenr is
        // caught below together with rows that carry neither flag.
        if (lag > 0) {
            id = laggenr(id, lag, dataset);
        }
        bool u = flag != nullptr && strcmp(flag, "U") == 0;
        bool r = flag != nullptr && strcmp(flag, "R") == 0;
        g_free(flag);
        if (id < 0 || (!u && !r)) {
            err = ERR_BAD_DATA;
        } else if (sikvo_list_append_term(u ? &ulist : &rlist, id) == nullptr) {
            err = ERR_NO_MEMORY;
        }
    }
    if (err) {
        gui_errmsg(err);
        sr->error = err;
    } else {
        // Nothing is written until all rows have passed, so an error leaves no half list in the
        // command. Rows a and b flagged U and c flagged R give " a b ; c".
        for (int i = 1; ulist != nullptr && i <= ulist[0]; i++) {
            cmdlist_append_series(sr, " ", ulist[i]);
        }
        if (rlist != nullptr) {
            add_to_cmdlist(sr, " ;");
            for (int i = 1; i <= rlist[0]; i++) {
                cmdlist_append_series(sr, " ", rlist[i]);
            }
        }
        free(sel_mem.vecxlist);
        // The remembered list is a separate copy, which is why both working lists can be freed
        // below. With R rows alone nothing is remembered.
        sel_mem.vecxlist = (ulist != nullptr && rlist != nullptr)
                               ? sikvo_lists_join_with_separator(ulist, rlist)
                               : (ulist != nullptr ? sikvo_list_copy(ulist) : nullptr);
    }
    free(ulist);
    free(rlist);
}

void second_list(selector *sr, ok_state *st)
{
    int ci = sr->ci;
    int real = 0;
    int m = varlist_row_count(sr, SR_RIGHT2, &real);
    // An empty second list is an error for the instrumental-variable commands and for HECKIT; for
    // the others it simply means no second part.
    if (m == 0) {
        if (iv_code(ci)) {
            fail(sr, _("You must specify a set of instrumental variables"));
        } else if (ci == HECKIT) {
            fail(sr, _("You must specify regressors for the selection equation"));
        }
        return;
    }
    int **remembered = instrument_code(ci) ? &sel_mem.instlist : &sel_mem.vecxlist;
    if (instrument_code(ci)) {
        // Lags of y as regressors belong to the first list, so they go out ahead of the semicolon.
        // Clearing the pointer lets tail_and_options move on to the instrument lags, which follow
        // the instruments.
        if (st->ylags != nullptr) {
            add_to_cmdlist(sr, st->ylags);
            g_free(st->ylags);
            st->ylags = nullptr;
        }
        // For HECKIT the waiting tail text opens the second list, right after the semicolon, and
        // is cleared so that it is not repeated at the end.
        if (ci == HECKIT) {
            add_to_cmdlist(sr, " ;");
            add_to_cmdlist(sr, st->tail.c_str());
            st->tail.clear();
        } else if (sr->cmdlen > 0) {
            add_to_cmdlist(sr, " ;");
        }
    } else if (sr->cmdlen > 0) {
        add_to_cmdlist(sr, " ;");
    }
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(sr->right_list2));
    // Four columns mean that the rows carry a flag, and flagged_exo_list then sorts them by it.
    // Models of any other width take the plain route below.
    if ((ci == VECM || ci == COINT2) && gtk_tree_model_get_n_columns(model) == 4) {
        flagged_exo_list(sr);
        return;
    }
    int y = iv_code(ci) ? selector_get_depvar_number(sr) : -1;
    write_list_rows(sr, sr->right_list2, SR_RIGHT2, remembered, real, y);
}

void nonparam_options(selector *sr)
{
    GtkWidget **x = sr->extra;
    // LOESS writes for example " d=1 q=0.5", with 0.5 standing in when there is no q widget. The
    // other command writes h only while its spin button is sensitive.
    if (sr->ci == LOESS) {
        double q = (x[2] != nullptr) ? gtk_spin_button_get_value(GTK_SPIN_BUTTON(x[2])) : 0.5;
        gchar buf[G_ASCII_DTOSTR_BUF_SIZE];
        g_ascii_formatd(buf, sizeof buf, "%g", q);
        append_printf(sr, " d=%d q=%s", spin_value(x[1]), buf);
        if (x[3] != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(x[3]))) {
            sr->opts |= OPT_R;
        }
    } else {
        if (usable(x[1])) {
            gchar buf[G_ASCII_DTOSTR_BUF_SIZE];
            g_ascii_formatd(buf, sizeof buf, "%g",
                            gtk_spin_button_get_value(GTK_SPIN_BUTTON(x[1])));
            append_printf(sr, " h=%s", buf);
        }
        if (x[2] != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(x[2]))) {
            sr->opts |= OPT_O;
        }
    }
}

// With the axis combo turned, the single series goes last.
void turn_scatters_list(selector *sr)
{
    if (multiplot_menu == nullptr || gtk_combo_box_get_active(GTK_COMBO_BOX(multiplot_menu)) <= 0) {
        return;
    }
    // The text is copied first because the buffer is emptied below and refilled from it. "y ; x1
    // x2" becomes "x1 x2 ; y"; without a semicolon the list stays as it is.
    std::string s = sr->cmdlist;
    size_t start = s.find_first_not_of(' ');
    size_t end = s.find(' ', start);
    std::string word = s.substr(start, MIN(end - start, (size_t) 31));
    size_t sep = s.find("; ");
    if (sep == std::string::npos) {
        return;
    }
    std::string rest = s.substr(sep + 2);
    sr->cmdlen = 0;
    sr->cmdlist[0] = '\0';
    add_to_cmdlist(sr, rest.c_str());
    add_to_cmdlist(sr, " ; ");
    add_to_cmdlist(sr, word.c_str());
}

// The option bits of an accepted dialog become the next dialog's defaults.
void remember_options(selector *sr)
{
    sikvo_opt o = sr->opts;
    auto has = [o](sikvo_opt b) { return (o & b) != 0 ? 1 : 0; };
    int ci = sr->ci;
    if (ci == VAR || ci == VECM || ci == VLAGSEL) {
        sel_mem.want_seasonals = has(OPT_D);
    }
    if (ci == VAR || ci == VECM) {
        // The remembered order is stored without its sign, so the next dialog starts from a value
        // of at least 0.
        sel_mem.default_order = abs(sel_mem.default_order);
    }
    if (ci == VAR || ci == VLAGSEL) {
        sel_mem.vartrend = has(OPT_T);
        sel_mem.varconst = !has(OPT_N);
    }
    switch (ci) {
    case ARIMA:
        sel_mem.arma_const = !has(OPT_N);
        sel_mem.arma_hessian = !has(OPT_G);
        sel_mem.arima_xdiff = !has(OPT_Y);
        sel_mem.arma_x12 = has(OPT_X);
        break;
    case GARCH: sel_mem.garch_const = !has(OPT_N); break;
    case LOGIT: case PROBIT: sel_mem.lp_pvals = has(OPT_P); break;
    case DPANEL:
        sel_mem.dpd_2step = has(OPT_T);
        sel_mem.dpd_asy = has(OPT_A);
        sel_mem.dpd_dpd = has(OPT_X);
        sel_mem.dpd_coll = has(OPT_C);
        break;
    case PANEL:
        // the random-effects method means nothing to the other estimators
        if (!(o & OPT_U)) {
            sr->opts &= ~(OPT_E | OPT_X);
        }
        break;
    default: break;
    }
    // A VECM run leaves the remembered choice for details as it was.
    if (ci != VECM) {
        sel_mem.verbose = has(OPT_V);
    }
}

// Runs last, once the lists are in place. In second_list the regressor lags of y were already
// written and cleared, so what remains for those commands is the instrument lags, provided no tail
// is waiting.
void tail_and_options(selector *sr, ok_state *st)
{
    // The lag terms of y are shown in the dialog, so they go in even when a
    // tail (censoring or offset series) follows.
    if (st->ylags != nullptr) {
        add_to_cmdlist(sr, st->ylags);
    } else if (st->tail.empty() && st->ylags_inst != nullptr) {
        add_to_cmdlist(sr, st->ylags_inst);
    }
    if (!st->tail.empty()) {
        add_to_cmdlist(sr, st->tail.c_str());
    }
    int ci = sr->ci;
    if (ci == LOESS || ci == NADARWAT) {
        nonparam_options(sr);
        int x = sr->extra[0] != nullptr
                    ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(sr->extra[0]), "data")) : 0;
        if (x > 0) {
            sel_mem.np_xvar = x;
        }
    } else if (ci == SCATTERS && !sr->error) {
        turn_scatters_list(sr);
    }
    // Options are remembered before the two corrections below, so the next dialog shows what was
    // ticked even if a frozen check made it void for this run.
    if (!sr->error) {
        remember_options(sr);
    }
    // the covariance choice means nothing where the check is frozen
    if (ci == ARIMA && (sr->opts & OPT_G) && sr->hessian_check != nullptr &&
        !gtk_widget_get_sensitive(sr->hessian_check)) {
        sr->opts &= ~OPT_G;
    }
    if (ci == CORR && (sr->opts & OPT_N) && sr->extra[0] != nullptr &&
        !gtk_widget_get_sensitive(sr->extra[0])) {
        sr->opts &= ~OPT_N;
    }
}

// The order of the calls is the order of the command text: orders and y, first list, second list,
// then tail and options. Each step stops the rest by setting sr->error.
void compose_list(selector *sr)
{
    ok_state st;
    if (!first_part(sr, &st)) {
        return;
    }
    first_list(sr);
    if (sr->error) {
        return;
    }
    int ci = sr->ci;
    if (ci == MIDASREG) {
        int y = selector_get_depvar_number(sr);
        if (y > 0 && sr->extra[0] != nullptr) {
            int k = spin_value(sr->extra[0]);
            sel_mem.mds_order = k;
            // One lag of y is written as " y(-1)" and three as " y(-1 to -3)"; with 0 nothing is
            // added.
            if (k == 1) {
                append_printf(sr, " %s(-1)", dataset->varname[y]);
            } else if (k > 1) {
                append_printf(sr, " %s(-1 to -%d)", dataset->varname[y], k);
            }
        }
        if (varlist_row_count(sr, SR_RIGHT2, nullptr) == 0) {
            fail(sr, _("You must specify at least one MIDAS term"));
        } else if (midas_term_array(sr) != 0) {
            sr->error = ERR_NO_MEMORY;
        } else {
            tail_and_options(sr, &st);
        }
        return;
    }
    if (instrument_code(ci) || ci == VAR || ci == VECM || ci == VLAGSEL || ci == COINT2) {
        second_list(sr, &st);
        if (sr->error) {
            return;
        }
    }
    tail_and_options(sr, &st);
}

bool new_cmdlist(selector *sr)
{
    free(sr->cmdlist);
    sr->cmdlist = (char *) calloc(512, 1);
    sr->cmdsize = sr->cmdlist != nullptr ? 512 : 0;
    sr->cmdlen = 0;
    return sr->cmdlist != nullptr;
}

} // namespace

int add_to_cmdlist(selector *sr, const char *s)
{
    if (sr->cmdlist == nullptr) {
        sr->error = ERR_NO_MEMORY;
        return ERR_NO_MEMORY;
    }
    size_t len = strlen(s);
    // The extra byte is for the terminating zero. With 500 characters in a buffer of 512, adding
    // 20 needs 521, and the buffer grows to 1024.
    size_t need = sr->cmdlen + len + 1;
    if (sr->cmdsize < need) {
        size_t size = MAX(sr->cmdsize + 512, need);
        char *p = (char *) realloc(sr->cmdlist, size);
        // After a failed realloc the old buffer is still valid and still owned by sr. The message
        // appears only for the first error, as later appends may fail too.
        if (p == nullptr) {
            // A short list would run a different model: refuse instead.
            if (sr->error == 0) {
                nomem();
            }
            sr->error = ERR_NO_MEMORY;
            return ERR_NO_MEMORY;
        }
        sr->cmdlist = p;
        sr->cmdsize = size;
    }
    // The copy includes the terminating zero. s must not point into the command buffer, which
    // realloc may just have moved.
    memcpy(sr->cmdlist + sr->cmdlen, s, len + 1);
    sr->cmdlen += len;
    return 0;
}

// Three commands take plain numbers. For the rest, a number that is 0 or outside the dataset is
// also printed as a number, which avoids reading a name that is not there.
int print_list_element(int ci, char *buf, size_t len, const char *prefix, int v)
{
    bool numeric = ci == ConfEllipse || ci == KUPOD_COEFF_PLOT || ci == PKG_NEW_FUNCS;
    const char *pf = prefix != nullptr ? prefix : "";
    if (!numeric && v > 0 && v < dataset->v) {
        return g_snprintf(buf, len, "%s%s", pf, dataset->varname[v]);
    }
    return g_snprintf(buf, len, "%s%d", pf, v);
}

int cmdlist_append_series(selector *sr, const char *prefix, int v)
{
    char buf[VNAMELEN + 32];
    print_list_element(sr->ci, buf, sizeof buf, prefix, v);
    return add_to_cmdlist(sr, buf);
}

void selector_doit(GtkWidget *, selector *sr)
{
    int ci = sr->ci;
    // The two package commands compose no list here, so whatever sr->error already holds decides
    // whether the callback runs.
    if (ci != PKG_NEW_FUNCS && ci != PKG_EDIT_FUNCS) {
        sr->error = 0;
        if (!new_cmdlist(sr)) {
            nomem();
            sr->error = ERR_NO_MEMORY;
        } else {
            compose_list(sr);
        }
        // The dialog stays open after this warning, as the callback is not reached.
        if ((sr->flags & SR_NEED_TWO) && varlist_row_count(sr, SR_RIGHT1, nullptr) < 2) {
            warnbox(_("At least two series are needed"));
            return;
        }
    }
    if (sr->error || sr->callback == nullptr) {
        return;
    }
    // The callback may close this dialog or open another: only this one,
    // still open, is destroyed, and sr is not read once the callback ran.
    GtkWidget *dialog = sr->dialog;
    // The callback runs before open_selector is compared, and the comparison uses only the pointer
    // value, so it holds even if sr has been freed.
    if (sr->callback(sr) == 0 && open_selector == sr) {
        gtk_widget_destroy(dialog);
    }
}
