// Lag preferences: for each series and each role it plays in a model
// specification (its lag context) the lags the user wants, as a range or
// as a list. The lag-order dialog edits the store, the selection lists
// show one row per wanted lag and the command assembly writes the terms.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "lagpref.h"
#include "selector_priv.h"
#include "sikvo.h"

namespace {

// Keeps an in-memory store of lag choices, one entry per pair of series ID and context, and turns
// it into lag lists, command terms and row decisions. The list and min/max setters look an entry
// up with find_lpref, create it if needed and change it through modify_lpref or set_range, which
// report whether anything changed. Where no entry exists, the lag queries fall back on a default,
// such as lag 1 for the dependent contexts. Two flags switch those contexts on and off apart from
// their entries. Rebuilding from a model empties the store, folds lag series into their parents
// and then sorts the collected lags.
enum { LPREF_NONE, LPREF_RANGE, LPREF_LIST };

// The lists are released with free throughout, so unique_ptr needs this in place of its default
// delete.
struct list_free {
    void operator()(int *p) const { free(p); }
};
using owned_list = std::unique_ptr<int, list_free>;

// The key is (v, context), where v is a series ID, or -1 for the VAR's own lags under LAG_ENDOG.
// Only the fields that match kind count. A list holds its number of terms in element 0 and the
// lags from element 1 on.
struct lpref {
    int v;
    int context;
    int kind;
    int lmin = 0, lmax = 0; // kind range
    owned_list laglist;     // kind list
};

// Entries are held by pointer, so an lpref * from find_lpref stays valid when push_back grows the
// vector. It ends with destroy_lag_preferences.
std::vector<std::unique_ptr<lpref>> lprefs;
// While a flag is 0, get_lag_preference and get_lag_pref_as_list ignore the entries of that
// context. The entries stay in the store and count again once the flag is set.
int y_x_lags_enabled;
int y_w_lags_enabled;

bool dependent_context(int context)
{
    return context == LAG_Y_X || context == LAG_Y_W;
}

lpref *find_lpref(int v, int context)
{
    for (auto &lp : lprefs) {
        if (lp->v == v && lp->context == context) {
            return lp.get();
        }
    }
    return nullptr;
}

// Appends without looking for a duplicate, so callers try find_lpref first. A list entry starts
// with a null laglist that the caller must fill. For another kind the context decides the start,
// lag 1 or none, whatever was asked for.
lpref *lpref_add(int v, int context, int kind)
{
    auto lp = std::unique_ptr<lpref>(new (std::nothrow) lpref{v, context, kind, 0, 0, nullptr});
    if (lp == nullptr) {
        return nullptr;
    }
    if (kind != LPREF_LIST) {
        if (dependent_context(context)) {
            lp->kind = LPREF_RANGE;
            lp->lmin = lp->lmax = 1;
        } else {
            lp->kind = LPREF_NONE;
        }
    }
    lprefs.push_back(std::move(lp));
    return lprefs.back().get();
}

// The bounds arrive as plain ints before the old list is freed, so callers may pass elements of
// lp's own laglist.
int set_range(lpref *lp, int lmin, int lmax)
{
    if (lp->kind == LPREF_RANGE && lp->lmin == lmin && lp->lmax == lmax) {
        return 0;
    }
    lp->laglist.reset();
    lp->kind = LPREF_RANGE;
    lp->lmin = lmin;
    lp->lmax = lmax;
    return 1;
}

// Changes lp; 1 when it changed. A given list belongs to the store.
int modify_lpref(lpref *lp, int kind, int lmin, int lmax, int *list)
{
    if (kind == LPREF_LIST) {
        // Owning the list from here on frees it on the paths that do not keep it: when it turns
        // into a range and when it equals the stored one.
        owned_list l(list);
        sikvo_list_sort(l.get());
        // Lags without a gap are kept as a range: {1, 2, 3} has count 3, so lmin is l[1] = 1 and
        // lmax is l[3] = 3. The sort above is what makes the first and last terms the bounds.
        if (l.get()[0] > 0 && sikvo_list_is_consecutive(l.get())) {
            return set_range(lp, l.get()[1], l.get()[l.get()[0]]);
        }
        if (lp->kind == LPREF_LIST && sikvo_list_cmp(lp->laglist.get(), l.get()) == 0) {
            return 0;
        }
        lp->laglist = std::move(l);
        lp->kind = LPREF_LIST;
        return 1;
    }
    if (kind == LPREF_RANGE) {
        return set_range(lp, lmin, lmax);
    }
    if (lp->kind == LPREF_NONE) {
        return 0;
    }
    lp->laglist.reset();
    lp->kind = LPREF_NONE;
    return 1;
}

int open_depvar(void)
{
    return selector_get_depvar_number(open_selector);
}

// The sign piece of lag L in a term: x(-2) for a lag, x(+1) for a lead.
std::string lag_term(const char *name, int lag)
{
    if (lag > 0) {
        return std::string(" ") + name + "(-" + std::to_string(lag) + ")";
    }
    if (lag < 0) {
        return std::string(" ") + name + "(+" + std::to_string(-lag) + ")";
    }
    return std::string(" ") + name + "(0)";
}

// Lags 1 to 4 of x give " x(-1 to -4)". With lmin 0 the text is " x(0 to -4)", since zero takes no
// sign.
std::string range_term(const char *name, int lmin, int lmax)
{
    std::string s = std::string(" ") + name + "(";
    if (lmin > 0) {
        s += "-";
    }
    return s + std::to_string(lmin) + " to -" + std::to_string(lmax) + ")";
}

const int model_lag_codes[] = {AR,     AR1,       ARCH,     ARIMA,       BIPROBIT, DPANEL,
                               DURATION, GARCH,   GMM,      HECKIT,      HSK,      INTREG,
                               LAD,    LOGISTIC,  LOGIT,    MIDASREG,    MLE,      MPOLS,
                               NEGBIN, NLS,       OLS,      PANEL,       POISSON,  PROBIT,
                               QUANTREG, TOBIT,   TSLS,     WLS,         ALAGSEL,  PANEL_WLS,
                               FE_LOGISTIC, PANEL_B, OLOGIT, MLOGIT,     OPROBIT,  REPROBIT,
                               IV_LIML, IV_GMM,   COUNTMOD, KUPOD};

} // namespace

int lag_model_code(int ci)
{
    for (int c : model_lag_codes) {
        if (c == ci) {
            return 1;
        }
    }
    return 0;
}

int instrument_lag_code(int ci)
{
    return ci == TSLS || ci == HECKIT || ci == BIPROBIT || ci == IV_LIML || ci == IV_GMM;
}

int set_lag_prefs_from_list(int v, int *list, int context, int *changed)
{
    *changed = 0;
    lpref *lp = find_lpref(v, context);
    if (lp == nullptr) {
        // If this fails the list has not been taken over and the caller still has to free it, as
        // set_lag_prefs_from_VAR does.
        lp = lpref_add(v, context, LPREF_LIST);
        if (lp == nullptr) {
            return ERR_NO_MEMORY;
        }
        *changed = 1;
    }
    if (modify_lpref(lp, LPREF_LIST, 0, 0, list)) {
        *changed = 1;
    }
    return 0;
}

int set_lag_prefs_from_minmax(int v, int lmin, int lmax, int context, int *changed)
{
    *changed = 0;
    lpref *lp = find_lpref(v, context);
    if (lp == nullptr) {
        int d = dependent_context(context) ? 1 : 0;
        // A range that only restates the starting default, 1 to 1 for a dependent context and 0 to
        // 0 for another, adds no entry and counts as no change.
        if (lmin == d && lmax == d) {
            return 0;
        }
        lp = lpref_add(v, context, LPREF_RANGE);
        if (lp == nullptr) {
            return ERR_NO_MEMORY;
        }
        // lpref_add has put in the context's default, so the wanted bounds must be set afterwards.
        set_range(lp, lmin, lmax);
        *changed = 1;
        return 0;
    }
    *changed = modify_lpref(lp, LPREF_RANGE, lmin, lmax, nullptr);
    return 0;
}

int set_null_lagpref(int v, int context, int *changed)
{
    lpref *lp = find_lpref(v, context);
    *changed = lp != nullptr ? modify_lpref(lp, LPREF_NONE, 0, 0, nullptr) : 0;
    return *changed;
}

void destroy_lag_preferences(void)
{
    lprefs.clear();
}

void enable_lags_for_context(int context, int flag)
{
    if (context == LAG_Y_X) {
        y_x_lags_enabled = flag;
    } else if (context == LAG_Y_W) {
        y_w_lags_enabled = flag;
    }
}

int lags_enabled_for_context(int context)
{
    if (context == LAG_Y_X) {
        return y_x_lags_enabled;
    }
    if (context == LAG_Y_W) {
        return y_w_lags_enabled;
    }
    return 1;
}

// The answer has one of two shapes: a non-null *laglist means specific lags and the bounds stay 0;
// otherwise the bounds hold the range, 0 and 0 meaning no lags. The list still belongs to the
// store, and a later change to the entry may free it.
void get_lag_preference(int v, int *lmin, int *lmax, const int **laglist, int context,
                        const selector *sr)
{
    *lmin = *lmax = 0;
    *laglist = nullptr;
    if (!lags_enabled_for_context(context)) {
        return;
    }
    const lpref *lp = find_lpref(v, context);
    if (lp != nullptr) {
        // An entry can outlast its series, so an ID beyond the dataset reads as no lags.
        if (dataset != nullptr && v >= dataset->v) {
            return;
        }
        if (lp->kind == LPREF_RANGE) {
            *lmin = lp->lmin;
            *lmax = lp->lmax;
        } else if (lp->kind == LPREF_LIST) {
            *laglist = lp->laglist.get();
        }
    } else if (context == LAG_ENDOG) {
        *lmin = 1;
        *lmax = sr != nullptr ? selector_get_VAR_order(sr) : 0;
    } else if (dependent_context(context)) {
        *lmin = *lmax = 1;
    }
}

// Unlike get_lag_preference, this hands out a list the caller may alter, and a missing LAG_ENDOG
// entry gives null here, not 1 up to the VAR order.
int *get_lag_pref_as_list(int v, int context)
{
    if (!lags_enabled_for_context(context)) {
        return nullptr;
    }
    const lpref *lp = find_lpref(v, context);
    if (lp == nullptr) {
        if (!dependent_context(context)) {
            return nullptr;
        }
        int *list = sikvo_list_new(1);
        if (list != nullptr) {
            list[1] = 1;
        }
        return list;
    }
    if (lp->kind == LPREF_LIST) {
        return sikvo_list_copy(lp->laglist.get());
    }
    if (lp->kind == LPREF_RANGE) {
        return sikvo_consecutive_list_new(lp->lmin, lp->lmax);
    }
    return nullptr;
}

const int *get_VAR_lags_list(void)
{
    const lpref *lp = find_lpref(-1, LAG_ENDOG);
    // A lag set without gaps is stored as a range, so it gives null here although the VAR has an
    // entry.
    return (lp != nullptr && lp->kind == LPREF_LIST) ? lp->laglist.get() : nullptr;
}

int is_lag_dummy(int v, int lag, int context)
{
    // The dependent variable counts as a dummy row at any lag. For other series only the lowest
    // stored lag is a real row: with a range 2 to 4, lag 2 gives 0 and lags 3 and 4 give 1. The
    // list test relies on sorted lags.
    bool depvar = v > 0 && v == open_depvar();
    const lpref *lp = find_lpref(v, context);
    if (lp == nullptr || depvar) {
        return depvar ? 1 : 0;
    }
    if (lp->kind == LPREF_LIST) {
        return lp->laglist.get()[0] > 0 && lp->laglist.get()[1] < lag;
    }
    if (lp->kind == LPREF_RANGE) {
        return lp->lmin < lag;
    }
    return 0;
}

char *get_lagpref_string(int v, int context, selector *sr)
{
    bool dep = dependent_context(context);
    // The constant takes no lags: it is written as its ID, or as empty text in a dependent
    // context.
    if (v == 0) {
        return g_strdup(dep ? "" : " 0");
    }
    if (dataset == nullptr || v < 0 || v >= dataset->v) {
        return nullptr;
    }
    const char *name = dataset->varname[v];
    int lmin, lmax;
    const int *list;
    get_lag_preference(v, &lmin, &lmax, &list, context, sr);
    std::string s;
    if (list != nullptr) {
        for (int i = 1; i <= list[0]; i++) {
            s += lag_term(name, list[i]);
        }
    } else if (lmin != lmax) {
        s = range_term(name, lmin, lmax);
    } else if (lmin != 0) {
        s = lag_term(name, lmin);
    } else if (dep) {
        // A bare name here would put the dependent variable itself among the regressors, so
        // nothing is written.
        return nullptr;
    } else {
        s = std::string(" ") + name;
    }
    return g_strdup(s.c_str());
}

int sr_get_lag_context(selector *sr, int locus)
{
    // 0 stands for "no lags in this slot". It cannot be mistaken for a context, as those start at
    // 157.
    if (sr == nullptr || !dated_data()) {
        return 0;
    }
    int ci = sr->ci;
    if (locus == SR_RIGHT1) {
        return lag_model_code(ci) ? LAG_X : 0;
    }
    if (locus == SR_RIGHT2) {
        if (instrument_lag_code(ci)) {
            return LAG_W;
        }
        return (ci == VAR || ci == VECM || ci == VLAGSEL) ? LAG_X : 0;
    }
    return 0;
}

namespace {

int append_lag(lpref *lp, int lag)
{
    // The append may move the list and passes the new address back through &l. The owner lets go
    // first, or reset below would free the old block a second time.
    int *l = lp->laglist.release();
    if (sikvo_list_append_term(&l, lag) == nullptr) {
        return ERR_NO_MEMORY;
    }
    lp->laglist.reset(l);
    return 0;
}

} // namespace

// Folds lag series into their parents. If x_1 and x_2 are lags of x, {x_1, x_2} becomes {x} with
// lags 1 and 2: the first is replaced by x, the second deleted. {x, x_1} also becomes {x}, but the
// second loop adds lag 0, giving lags 1 and 0. The lags are left in the order found, so
// clean_up_model_prefs has to follow. *nset counts the folded terms.
int set_lag_prefs_from_xlist(int *list, int yv, int context, int *nset)
{
    *nset = 0;
    if (list == nullptr || dataset == nullptr) {
        return 0;
    }
    // Members that stand for the parent of a lag term (not in the model
    // as themselves).
    std::vector<char> parent_row((size_t) list[0] + 1, 0);
    for (int i = 1; i <= list[0]; i++) {
        int v = list[i];
        if (v <= 0 || v >= dataset->v || parent_row[i]) {
            continue;
        }
        int lag = series_get_lag(dataset, v);
        int parent = series_get_parent_id(dataset, v);
        if (lag == 0 || parent <= 0) {
            continue;
        }
        // Relies on each dependent context directly following its plain one in the enum: LAG_X + 1
        // is LAG_Y_X and LAG_W + 1 is LAG_Y_W.
        int lcontext = parent == yv ? context + 1 : context;
        lpref *lp = find_lpref(parent, lcontext);
        if (lp == nullptr && (lp = lpref_add(parent, lcontext, LPREF_LIST)) == nullptr) {
            return ERR_NO_MEMORY;
        }
        if (lp->kind != LPREF_LIST) {
            lp->kind = LPREF_LIST;
            lp->laglist.reset();
        }
        if (append_lag(lp, lag) != 0) {
            return ERR_NO_MEMORY;
        }
        if (parent == yv || in_sikvo_list(list, parent)) {
            // The dependent variable must not enter the list and a parent must not appear twice,
            // so this member goes. The next one moves into position i, hence the step back, and
            // parent_row is shortened alike to stay aligned.
            sikvo_list_delete_at_pos(list, i);
            parent_row.erase(parent_row.begin() + i);
            i--;
        } else {
            list[i] = parent;
            parent_row[i] = 1;
        }
        enable_lags_for_context(lcontext, 1);
        (*nset)++;
    }
    for (int i = 1; *nset > 0 && i <= list[0]; i++) {
        if (list[i] > 0 && !parent_row[i]) {
            lpref *lp = find_lpref(list[i], context);
            if (lp != nullptr && lp->kind == LPREF_LIST && append_lag(lp, 0) != 0) {
                return ERR_NO_MEMORY;
            }
        }
    }
    return 0;
}

// Puts lags collected by append_lag into the order other methods expect: {2, 1, 0} becomes the
// range 0 to 2, while {4, 1} stays a list, as {1, 4}.
void clean_up_model_prefs(void)
{
    for (auto &lp : lprefs) {
        if (lp->kind == LPREF_LIST && lp->laglist != nullptr) {
            int *l = lp->laglist.get();
            sikvo_list_sort(l);
            if (l[0] > 0 && sikvo_list_is_consecutive(l)) {
                set_range(lp.get(), l[1], l[l[0]]);
            }
        }
    }
}

int set_lag_prefs_from_model(int yv, int *xlist, int *zlist)
{
    destroy_lag_preferences();
    // Both contexts start switched off; set_lag_prefs_from_xlist turns one on when it meets a lag
    // of yv.
    y_x_lags_enabled = y_w_lags_enabled = 0;
    int nx = 0, nz = 0;
    int err = xlist != nullptr ? set_lag_prefs_from_xlist(xlist, yv, LAG_X, &nx) : 0;
    if (!err && zlist != nullptr) {
        err = set_lag_prefs_from_xlist(zlist, yv, LAG_W, &nz);
    }
    if (nx + nz > 0) {
        clean_up_model_prefs();
    }
    return err;
}

int set_lag_prefs_from_VAR(const int *laglist, int *xlist)
{
    destroy_lag_preferences();
    int err = 0, changed = 0, n = 0;
    if (laglist != nullptr) {
        int *copy = sikvo_list_copy(laglist);
        if (copy == nullptr) {
            return ERR_NO_MEMORY;
        }
        err = set_lag_prefs_from_list(-1, copy, LAG_ENDOG, &changed);
        if (err) {
            free(copy);
            return err;
        }
    }
    if (xlist != nullptr) {
        // With -1 as yv no parent can match, because parents are positive IDs, so these lags are
        // all filed under LAG_X.
        err = set_lag_prefs_from_xlist(xlist, -1, LAG_X, &n);
    }
    if (n > 0) {
        clean_up_model_prefs();
    }
    return err;
}

void set_VAR_max_lag(int order)
{
    lpref *lp = find_lpref(-1, LAG_ENDOG);
    // Only a range follows the order. Specific lags stay as chosen, and without an entry
    // get_lag_preference reads the order from the dialog.
    if (lp != nullptr && lp->kind == LPREF_RANGE) {
        lp->lmax = order;
    }
}

void lag_order_sync(GtkSpinButton *spin, selector *sr)
{
    if (gtk_widget_get_sensitive(GTK_WIDGET(spin)) && sr->extra[7] != nullptr) {
        set_VAR_max_lag(gtk_spin_button_get_value_as_int(spin));
    }
}

int remove_specific_lag(int v, int lag, int context)
{
    if (v > 0 && v == open_depvar()) {
        // Callers may name the plain context of the list; lags of the dependent variable are
        // stored under its own one.
        context = context == LAG_X ? LAG_Y_X : context == LAG_W ? LAG_Y_W : context;
    }
    bool dep = dependent_context(context);
    lpref *lp = find_lpref(v, context);
    if (lp == nullptr) {
        if (dep) {
            enable_lags_for_context(context, 0);
        }
        return 1;
    }
    int ret = 1;
    if (lp->kind == LPREF_LIST) {
        int *l = lp->laglist.get();
        int pos = in_sikvo_list(l, lag);
        if (pos == 0) {
            return 1;
        }
        sikvo_list_delete_at_pos(l, pos);
        // Taking 5 out of {1, 2, 3, 5} closes the gap, so the entry turns into the range 1 to 3.
        // An emptied list becomes "no lags".
        if (l[0] == 0) {
            modify_lpref(lp, LPREF_NONE, 0, 0, nullptr);
        } else if (sikvo_list_is_consecutive(l)) {
            set_range(lp, l[1], l[l[0]]);
        }
        ret = 0;
    } else if (lp->kind == LPREF_RANGE) {
        if (lag < lp->lmin || lag > lp->lmax) {
            return 1;
        }
        if (lag == lp->lmin && lag == lp->lmax) {
            lp->lmin = lp->lmax = 0;
        } else if (lag == lp->lmin) {
            lp->lmin++;
        } else if (lag == lp->lmax) {
            lp->lmax--;
        } else {
            // Bounds cannot express a gap: taking 2 out of 1 to 4 needs the list {1, 3, 4}. If it
            // cannot be allocated, the range stays as it was.
            int *l = sikvo_consecutive_list_new(lp->lmin, lp->lmax);
            if (l == nullptr) {
                return 1;
            }
            sikvo_list_delete_at_pos(l, in_sikvo_list(l, lag));
            lp->laglist.reset(l);
            lp->kind = LPREF_LIST;
        }
        ret = 0;
    } else {
        return 1;
    }
    // With its last lag gone the context is switched off, but the entry goes back to lag 1, so
    // that enabling it again starts from the default.
    if (dep && lp->kind == LPREF_RANGE && lp->lmin == 0 && lp->lmax == 0) {
        lp->lmin = lp->lmax = 1;
        enable_lags_for_context(context, 0);
    }
    return ret;
}

// Position i, counted from 0, stands for lag i + 1: the mask "1011" with n = 4 gives {1, 3, 4}. A
// null mask or one without a '1' gives an empty list; null means an allocation failed.
int *lag_list_from_mask(const char *mask, int n)
{
    int *list = sikvo_null_list();
    for (int i = 0; list != nullptr && mask != nullptr && i < n && mask[i] != '\0'; i++) {
        if (mask[i] == '1' && sikvo_list_append_term(&list, i + 1) == nullptr) {
            return nullptr;
        }
    }
    return list;
}
