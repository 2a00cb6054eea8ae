// The selector record: construction, destruction, accessors, the small
// notifications other modules send to an open dialog, the remembered
// model choices and the rule for which series a left-hand list offers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <glib/gi18n.h>

#include "notyet.h"
#include "selector_priv.h"
#include "base_utils.h"
#include "dlgutils.h"
#include "focus.h"
#include "lagpref.h"
#include "sikvo.h"
#include "textbuf.h"

// Manages the record behind a selection dialog from set-up to release. selector_init fills the
// record, builds the window, publishes it as open_selector and ties destroy_selector to the
// window's destroy signal, so that closing the window frees the record. Accessors read the choices
// from the record and its widgets, while notifications act on open_selector and do nothing when it
// is null. sel_mem outlives the dialogs until clear_selector resets it. list_show_var decides
// which series are offered, both when lagged ones are toggled and when new series arrive.
selector_memory sel_mem;
selector *open_selector = nullptr;
int presel = 0;

namespace {

// Either null or a g_strdup copy. get_selector_storelist hands it over and empties the slot, so
// the text can be fetched once and the taker must release it with g_free.
char *storelist = nullptr;

const int estimator_codes[] = {
    AR, AR1, ARCH, ARIMA, BIPROBIT, DPANEL, DURATION, GARCH, GMM, HECKIT, HSK, INTREG, LAD,
    LOGISTIC, LOGIT, MIDASREG, MLE, MPOLS, NEGBIN, NLS, OLS, PANEL, POISSON, PROBIT, QUANTREG,
    TOBIT, TSLS, WLS, ALAGSEL, PANEL_WLS, FE_LOGISTIC, PANEL_B, OLOGIT, MLOGIT, OPROBIT,
    REPROBIT, IV_LIML, IV_GMM, COUNTMOD, KUPOD
};

bool code_in(int ci, const int *codes, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (codes[i] == ci) {
            return true;
        }
    }
    return false;
}

// A row ends at its first 0 or after 14 codes. The 380 row fills all 14 places and has no closing
// 0, so a loop over codes must stop at the array's end too.
struct units_row {
    int units;
    int codes[14];
};

// Default heights in layout units, for a dataset of fewer than 10 series
// that is not dated; 0 ends a row.
const units_row unit_table[] = {
    {280, {ANOVA}},
    {340, {ARCH, LAD, ScatterPlot, ImpulsePlot, FactorPlot, FrischPlot, GR_FBOX, ThreeDPlot,
           LOESS, NADARWAT, PKG_NEW_FUNCS, PKG_EDIT_FUNCS}},
    {370, {AR}},
    {380, {HSK, MIDASREG, MPOLS, OLS, Fsummary, PANEL_WLS, PANEL_B, OLOGIT, MLOGIT, OPROBIT,
           REPROBIT, CORR, SUMMARY, GR_BOX}},
    {400, {AR1, SCATTERS, ALAGSEL, IV_LIML, VarOmit}},
    {410, {INTREG, WLS}},
    {420, {IV_GMM}},
    {430, {DURATION, GARCH, COUNTMOD}},
    {440, {LOGISTIC, LOGIT, PANEL, PROBIT, QUANTREG, TSLS, FE_LOGISTIC, XTAB}},
    {460, {TOBIT}},
    {470, {COINT}},
    {480, {ARIMA}},
    {490, {BIPROBIT, DPANEL}},
    {510, {COINT2}},
    {520, {HECKIT}},
    {530, {VLAGSEL}},
    {540, {VAR}},
    {560, {VECM}},
    {580, {KUPOD}},
    {360, {ExportData}},
};

int base_units(int ci)
{
    for (const units_row &r : unit_table) {
        for (int c : r.codes) {
            if (c == 0) {
                break;
            }
            if (c == ci) {
                return r.units;
            }
        }
    }
    // A code that is in no row gets the same height as the 340 row.
    return 340;
}

void set_default_size(selector *sr)
{
    int h = (int) (selector_default_units(sr->ci) * gui_scale);
    int c = get_char_height(sr->dialog);
    // Only a character height above 18 enlarges the window: 460 units with height 24 give 460 * 24
    // / 18 = 613, then cut to half the screen, 540 on a screen 1080 high. The cap is not applied
    // to a height that needs no enlarging.
    if (h * c / 18 > h) {
        h = MIN(h * c / 18, get_screen_height() / 2);
    }
    // -1 leaves the width to GTK.
    int w = -1;
    if (sr->ci == PKG_NEW_FUNCS || sr->ci == PKG_EDIT_FUNCS) {
        w = (int) (460 * gui_scale);
    }
    gtk_window_set_default_size(GTK_WINDOW(sr->dialog), w, h);
}

void make_plain_dialog(selector *sr)
{
    sr->dialog = sikvo_gtk_dialog();
    g_signal_connect(G_OBJECT(sr->dialog), "key-press-event", G_CALLBACK(esc_kills_window),
                     nullptr);
    GtkWidget *ca = gtk_dialog_get_content_area(GTK_DIALOG(sr->dialog));
    gtk_box_set_homogeneous(GTK_BOX(ca), FALSE);
    gtk_box_set_spacing(GTK_BOX(ca), 5);
    sr->vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_set_border_width(GTK_CONTAINER(sr->vbox), 5);
    gtk_box_pack_start(GTK_BOX(ca), sr->vbox, TRUE, TRUE, 0);
    sr->action_area = gtk_dialog_get_action_area(GTK_DIALOG(sr->dialog));
    gtk_button_box_set_layout(GTK_BUTTON_BOX(sr->action_area), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(sr->action_area), 10);
    gtk_container_set_border_width(GTK_CONTAINER(sr->action_area), 5);
    GtkWidget *owner = sr->parent != nullptr ? sr->parent
                                             : (mdata != nullptr ? mdata->toplevel : nullptr);
    if (owner != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(sr->dialog), GTK_WINDOW(owner));
        // Destroying the owner now destroys this dialog as well, which runs destroy_selector and
        // frees the record.
        gtk_window_set_destroy_with_parent(GTK_WINDOW(sr->dialog), TRUE);
    }
}

// The list text after its last separator: where regressors stand.
const char *regressor_part(const char *s)
{
    // For "1 ; 3 0 5" this gives " 3 0 5". Text without a separator is returned whole.
    const char *p = strrchr(s, ';');
    return p != nullptr ? p + 1 : s;
}

bool list_has_id_at_or_above(const int *list, int vmin)
{
    if (list == nullptr) {
        return false;
    }
    for (int i = 1; i <= list[0]; i++) {
        if (list[i] >= vmin) {
            return true;
        }
    }
    return false;
}

void append_left_row(selector *sr, int v)
{
    GtkListStore *store =
        GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(sr->left_list)));
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    // The columns are passed as pairs of number and value, and GTK reads on until it meets -1.
    gtk_list_store_set(store, &iter, COL_ID, v, COL_LAG, 0, COL_NAME, dataset->varname[v], -1);
}

void unhide_lags_callback(GtkToggleButton *check, selector *sr)
{
    GtkListStore *store =
        GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(sr->left_list)));
    // The rows are rebuilt from nothing, not added to, so that they stay in ID order and none
    // appears twice.
    gtk_list_store_clear(store);
    int show = gtk_toggle_button_get_active(check);
    int n = 0;
    for (int i = (sr->ci == DEFINE_LIST) ? 0 : 1; i < dataset->v; i++) {
        if (list_show_var(sr, i, show, nullptr)) {
            append_left_row(sr, i);
            n++;
        }
    }
    // The "every offered series" rule of the export selections counts these.
    if (sr->n_left > 0) {
        sr->n_left = n;
    }
}

} // namespace

int estimator_code(int ci)
{
    return code_in(ci, estimator_codes, G_N_ELEMENTS(estimator_codes));
}

int vector_code(int ci)
{
    return ci == COINT || ci == COINT2 || ci == VAR || ci == VECM || ci == VLAGSEL;
}

int dated_data(void)
{
    if (dataset == nullptr) {
        return 0;
    }
    int s = dataset->structure;
    return s == TIME_SERIES || s == STACKED_TIME_SERIES || s == SPECIAL_TIME_SERIES;
}

int uses_third_slot(int ci)
{
    return ci == FactorPlot || ci == FrischPlot || ci == GR_FBOX || ci == ThreeDPlot ||
           ci == Fsummary || ci == ANOVA;
}

int is_file_selector_code(int ci)
{
    // Depends on the order of the codes where they are declared: one inserted between SAVE_DATA
    // and COPY_CSV counts as a file selector too.
    return ci >= SAVE_DATA && ci <= COPY_CSV;
}

// Adds room for long series lists and lag controls, for estimators only. OLS with 12 dated series
// gets 380 + 80 + 30 = 490; ARIMA with 12 series and pd 4 gets 480 + 80 + 60 = 620, as its
// seasonal allowance replaces the 30.
int selector_default_units(int ci)
{
    int u = base_units(ci);
    if (!estimator_code(ci) || dataset == nullptr) {
        return u;
    }
    if (dataset->v >= 10) {
        u += 80;
    }
    if (ci == ARIMA) {
        u += dataset->pd > 1 ? 60 : 0;
    } else if (dated_data()) {
        u += 30;
    }
    return u;
}

void selector_init(selector *sr, int ci, const char *title, sr_callback callback,
                   GtkWidget *parent, gpointer data, int as_window)
{
    // Every pointer, flag and widget slot starts as zero, which the accessors and destroy_selector
    // test for. Anything set in the record before this call is lost, and the record must come from
    // malloc or calloc because destroy_selector ends it with free.
    memset(sr, 0, sizeof *sr);
    sr->n_rows = 1;
    sr->parent = parent;
    sr->ci = ci;
    sr->data = data;
    sr->callback = callback;
    if (ci == MultiTS) {
        sr->opts = OPT_T;
    } else if (ci == PANEL_WLS) {
        sr->opts = OPT_H;
    }
    if (ci == ARIMA && push_program_state() == 0) {
        // Set only when the push succeeded, so that destroy_selector makes one pop for one push
        // and none otherwise.
        sr->flags |= SR_STATE_PUSHED;
        if (sel_mem.model_opt & OPT_L) {
            libset_set_bool(128, 1);
        }
    }
    if (as_window) {
        sr->dialog = sikvo_gtk_window();
        sikvo_emulated_dialog_add_structure(sr->dialog, &sr->vbox, &sr->action_area);
    } else {
        make_plain_dialog(sr);
    }
    gtk_window_set_title(GTK_WINDOW(sr->dialog), title);
    // From here on the notifications and the lag store's look-up of the dependent variable refer
    // to this dialog; one opened before it loses the slot.
    open_selector = sr;
    set_default_size(sr);
    gtk_window_set_position(GTK_WINDOW(sr->dialog), GTK_WIN_POS_MOUSE);
    g_signal_connect(G_OBJECT(sr->dialog), "destroy", G_CALLBACK(destroy_selector), sr);
}

void destroy_selector(GtkWidget *, selector *sr)
{
    if (sr->flags & SR_NESTED_LOOP) {
        // This only asks the inner main loop to return. The rest of the handler still runs first,
        // so code after that loop finds sr already freed and must not touch it.
        gtk_main_quit();
    }
    if (sr->flags & SR_STATE_PUSHED) {
        pop_program_state();
    }
    free(sr->cmdlist);
    free(sr->extra_data);
    // A newer dialog may have taken the slot, and its pointer must survive the end of this one.
    if (open_selector == sr) {
        open_selector = nullptr;
    }
    free(sr);
}

void cancel_selector(GtkWidget *, selector *sr)
{
    if (open_selector != nullptr && sr->dialog != nullptr) {
        // The destroy signal runs destroy_selector, so sr is gone when this call returns.
        gtk_widget_destroy(sr->dialog);
    }
}

// ---- accessors ----

int selector_code(const selector *sr)
{
    // Both panel variants are reported as PANEL. What sets them apart reaches the caller through
    // selector_get_opts: OPT_H from selector_init or OPT_B added there.
    return (sr->ci == PANEL_WLS || sr->ci == PANEL_B) ? PANEL : sr->ci;
}

const char *selector_list(const selector *sr)
{
    return (sr->cmdlist == nullptr || *sr->cmdlist == '\0') ? nullptr : sr->cmdlist;
}

// The constant counts only as a word of its own among the regressors, so
// that an order such as "1 0 1 ;" or a name starting with 0 does not.
int selector_list_hasconst(const selector *sr)
{
    if (sr->cmdlist == nullptr) {
        return 0;
    }
    // The text " 3 0 5" splits into "", "3", "0" and "5". The empty word from the leading space
    // matches nothing, and "0" counts only when the whole word is equal.
    gchar **words = g_strsplit_set(regressor_part(sr->cmdlist), " ", -1);
    int found = 0;
    for (int i = 0; words[i] != nullptr && !found; i++) {
        found = strcmp(words[i], "0") == 0;
    }
    g_strfreev(words);
    return found;
}

gpointer selector_get_data(const selector *sr) { return sr->data; }
gpointer selector_get_extra_data(const selector *sr) { return sr->extra_data; }

// More than a read: for COINT2 and VECM it also stores jcase in sel_mem. The tests run in order
// and the first match wins, so OPT_A together with OPT_T gives 3, and none of the four gives 2.
sikvo_opt selector_get_opts(const selector *sr)
{
    sikvo_opt o = sr->opts;
    if (sr->ci == FE_LOGISTIC) {
        o |= OPT_F;
    } else if (sr->ci == PANEL_B) {
        o |= OPT_B;
    } else if (sr->ci == COINT2 || sr->ci == VECM) {
        sel_mem.jcase = (o & OPT_A) ? 3 : (o & OPT_N) ? 0 : (o & OPT_R) ? 1 : (o & OPT_T) ? 4 : 2;
    }
    return o;
}

const char *selector_entry_text(const selector *sr)
{
    // Anything but an entry in this slot logs a critical message and gives null. The returned text
    // belongs to the entry and must not be freed.
    g_return_val_if_fail(GTK_IS_ENTRY(sr->extra[0]), nullptr);
    return gtk_entry_get_text(GTK_ENTRY(sr->extra[0]));
}

int selector_error(const selector *sr) { return sr->error; }

GtkWidget *selector_get_window(const selector *sr)
{
    return sr != nullptr ? sr->dialog : nullptr;
}

// A null sr means the open dialog. -1 covers no dialog, no dependent-variable entry, an empty
// entry and a name that is no series, so callers need to test only for that.
int selector_get_depvar_number(const selector *sr)
{
    if (sr == nullptr) {
        sr = open_selector;
    }
    if (sr == nullptr || sr->depvar_entry == nullptr || dataset == nullptr) {
        return -1;
    }
    const char *s = gtk_entry_get_text(GTK_ENTRY(sr->depvar_entry));
    if (s == nullptr || *s == '\0') {
        return -1;
    }
    int v = series_index(dataset, s);
    return (v >= 0 && v < dataset->v) ? v : -1;
}

int selector_get_VAR_order(const selector *sr)
{
    // The same slot holds a text entry in other dialogs, as selector_entry_text shows, so the
    // widget type is checked and anything else reads as order 0.
    if (sr->extra[0] == nullptr || !GTK_IS_SPIN_BUTTON(sr->extra[0])) {
        return 0;
    }
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(sr->extra[0]));
}

selector *get_open_selector(void) { return open_selector; }

// ---- notifications ----

void selector_set_varnum(int v) { presel = v; }

void selector_register_genr(int n, gpointer p)
{
    selector *sr = (selector *) p;
    // p is compared with open_selector before it is dereferenced, so a pointer to a dialog that
    // has since closed is dropped without being read.
    if (sr == nullptr || sr != open_selector || sr->left_list == nullptr) {
        return;
    }
    // New series sit at the end of the dataset: with 12 series and n = 2 these are IDs 10 and 11.
    // Lagged ones are held back, as show_lags is 0.
    for (int v = dataset->v - n; v < dataset->v; v++) {
        if (v > 0 && list_show_var(sr, v, 0, nullptr)) {
            append_left_row(sr, v);
        }
    }
}

void resensitize_selector(void)
{
    if (open_selector != nullptr) {
        gtk_widget_set_sensitive(open_selector->dialog, TRUE);
    }
}

void vbox_add_vwedge(GtkWidget *vbox)
{
    GtkWidget *h = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(vbox), h, FALSE, FALSE, 2);
}

// ---- remembered model choices ----

void clear_selector(void)
{
    free(sel_mem.xlist);
    free(sel_mem.instlist);
    free(sel_mem.veclist);
    free(sel_mem.vecxlist);
    g_free(sel_mem.arlags);
    g_free(sel_mem.malags);
    // The pointers in this copy are already freed; only its plain settings may be read.
    selector_memory kept = sel_mem;
    sel_mem = selector_memory();
    sel_mem.dpd_p = 1;
    sel_mem.arma_x12 = kept.arma_x12;
    sel_mem.arima_xdiff = kept.arima_xdiff;
    sel_mem.want_seasonals = kept.want_seasonals;
    sel_mem.verbose = kept.verbose;
    sel_mem.model_opt = kept.model_opt;
    reset_iters_choice();
    destroy_lag_preferences();
    selector *sr = open_selector;
    if (sr == nullptr || sr->ci != ARIMA) {
        return;
    }
    // Index i matches sr->extra[i]. The values come from the memory just reset, so an open ARIMA
    // dialog shows the same orders as sel_mem.
    const int vals[] = {sel_mem.arma_p, sel_mem.arima_d, sel_mem.arma_q, 0, 0,
                        sel_mem.arma_P, sel_mem.arima_D, sel_mem.arma_Q};
    for (int i = 0; i < 8; i++) {
        GtkWidget *w = sr->extra[i];
        if (w != nullptr && GTK_IS_SPIN_BUTTON(w)) {
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), vals[i]);
        } else if (w != nullptr && GTK_IS_ENTRY(w) && (i == 3 || i == 4)) {
            gtk_entry_set_text(GTK_ENTRY(w), "");
        }
    }
}

// IDs at or above a deleted one have moved, so every remembered ID counts,
// not only the regressors.
void maybe_clear_selector(const int *dlist)
{
    if (dlist == nullptr || dlist[0] == 0) {
        return;
    }
    int vmin = dlist[1];
    for (int i = 2; i <= dlist[0]; i++) {
        // With {7, 5} deleted vmin is 5: a remembered ID 4 still names the same series, while 6
        // now names another or none.
        vmin = MIN(vmin, dlist[i]);
    }
    // the single series remembered by number, as much as the lists
    const int singles[] = {sel_mem.default_y, sel_mem.lovar, sel_mem.hivar, sel_mem.wtvar,
                           sel_mem.selvar, sel_mem.offvar, sel_mem.censvar, sel_mem.y2var,
                           sel_mem.np_xvar};
    bool hit = std::any_of(std::begin(singles), std::end(singles),
                           [vmin](int v) { return v > 0 && v >= vmin; }) ||
               list_has_id_at_or_above(sel_mem.xlist, vmin) ||
               list_has_id_at_or_above(sel_mem.instlist, vmin) ||
               list_has_id_at_or_above(sel_mem.veclist, vmin) ||
               list_has_id_at_or_above(sel_mem.vecxlist, vmin);
    if (hit) {
        clear_selector();
    }
}

void selector_cleanup(void)
{
    clear_selector();
    if (open_selector != nullptr) {
        // The destroy handler frees the record and sets open_selector to null, so nothing is left
        // to reset here.
        gtk_widget_destroy(open_selector->dialog);
    }
}

void set_selector_storelist(const char *text)
{
    g_free(storelist);
    // Null and empty text both leave the slot empty, so a reader has only null to test for.
    storelist = text != nullptr && *text != '\0' ? g_strdup(text) : nullptr;
}

char *get_selector_storelist(void)
{
    char *s = storelist;
    storelist = nullptr;
    return s;
}

// ---- series offered in the left-hand lists ----

int list_show_var(selector *sr, int v, int show_lags, char **exclude)
{
    int ci = sr->ci;
    if (exclude != nullptr) {
        for (int i = 0; exclude[i] != nullptr; i++) {
            if (strcmp(exclude[i], dataset->varname[v]) == 0) {
                return 0;
            }
        }
    }
    // These two offer lagged series whatever the caller passed.
    if (ci == LOESS || ci == NADARWAT) {
        show_lags = 1;
    }
    // ID 0 is the constant. It has to be settled before the tests below, which are meant for real
    // series.
    if (v == 0) {
        if (ci == DEFINE_LIST || ci == MATRIX_FROM_SERIES) {
            return 1;
        }
        return estimator_code(ci) && ci != ARIMA && ci != GARCH && ci != KUPOD;
    }
    if (series_is_hidden(dataset, v) || is_panel_group_names_series(dataset, v)) {
        return 0;
    }
    // The flag records that at least one series was held back only for being a lag. Hidden series
    // have returned above and do not set it.
    if (!show_lags && series_get_lag(dataset, v) != 0) {
        sr->flags |= SR_LAGS_HIDDEN;
        return 0;
    }
    if (ci == XTAB) {
        return accept_as_discrete(dataset, v, 0);
    }
    if (ci == MIDASREG) {
        return series_get_midas_period(dataset, v) == 0;
    }
    return 1;
}

void unhide_lags_switch(selector *sr)
{
    vbox_add_vwedge(sr->vbox);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    GtkWidget *check = gtk_check_button_new_with_label(_("Show lagged variables"));
    // The toggle refills the list through list_show_var, using sr, which lives as long as the
    // dialog that holds the check button.
    g_signal_connect(G_OBJECT(check), "toggled", G_CALLBACK(unhide_lags_callback), sr);
    gtk_box_pack_start(GTK_BOX(hbox), check, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 0);
}

void varlist_insert_const(GtkWidget *view)
{
    GtkListStore *store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(view)));
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    // The row shows "const" but carries ID 0, the number that stands for the constant in the
    // command lists.
    gtk_list_store_set(store, &iter, COL_ID, 0, COL_LAG, 0, COL_NAME, "const", -1);
}

