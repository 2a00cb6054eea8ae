// What the parts of the selection dialog share among themselves: the
// record, the remembered model choices and the list and slot helpers.
#ifndef SELECTOR_PRIV_H
#define SELECTOR_PRIV_H

#include <cmath>
#include <string>
#include <vector>

#include "selector.h"

// Record flags.
enum {
    SR_NESTED_LOOP = 1 << 0,
    SR_STATE_PUSHED = 1 << 1,
    SR_LAGS_HIDDEN = 1 << 2,
    SR_NEED_TWO = 1 << 3
};

// List loci.
enum { SR_LEFT = 1, SR_RIGHT1 = 2, SR_RIGHT2 = 3, SR_MIDAS = 4 };

// Columns of the list stores.
enum { COL_ID, COL_LAG, COL_NAME, COL_FLAG };

// Codes of the package-function lists.
enum { PKG_NEW_FUNCS = SAVE_SPK, PKG_EDIT_FUNCS = EDIT_SPK_LIST };

struct selector_ {
    GtkWidget *parent;        // borrowed
    GtkWidget *dialog;
    GtkWidget *vbox;
    GtkWidget *action_area;
    GtkWidget *left_list;
    GtkWidget *midas_list;
    GtkWidget *table;
    GtkWidget *depvar_entry;
    GtkWidget *right_list1;
    GtkWidget *right_list2;
    GtkWidget *default_check;
    GtkWidget *add_button;
    GtkWidget *remove_button;
    GtkWidget *lags_button;
    GtkWidget *hessian_check;
    GtkWidget *x12_check;
    GtkWidget *xdiff_check;
    GtkWidget *robust_combo;
    GtkWidget *extra[8];
    int ci;
    int flags;
    int active_var;
    int error;
    int n_left;
    int row;
    int n_rows;
    sikvo_opt opts;
    char *cmdlist;
    size_t cmdsize;
    size_t cmdlen;
    gpointer data;            // borrowed
    void *extra_data;
    sr_callback callback;
};

// The remembered model choices (file-level state of the module).
struct selector_memory {
    int default_y = -1;
    int *xlist = nullptr;
    int *instlist = nullptr;
    int *veclist = nullptr;
    int *vecxlist = nullptr;
    int default_order = 0;
    int lovar = 0, hivar = 0;
    int wtvar = 0, selvar = 0, offvar = 0, censvar = 0, y2var = 0, np_xvar = 0;
    int arma_p = 1, arma_q = 1;
    int arima_d = 0, arma_P = 0, arima_D = 0, arma_Q = 0;
    char *arlags = nullptr, *malags = nullptr;
    int garch_p = 1, garch_q = 1;
    int jrank = 1;
    int jcase = 2;
    int dpd_p = 0;
    int dpd_2step = 0, dpd_coll = 0, dpd_asy = 0, dpd_dpd = 0;
    int mds_order = 1;
    int mds_quad[4] = {0, 0, 1, 2}; // minimum lag, maximum lag, type, parameters
    char mds_listname[32] = "";
    double tobit_lo = 0, tobit_hi = NAN;
    int arma_const = 1, arma_hessian = 1;
    int garch_const = 1;
    int varconst = 1, vartrend = 0;
    int lp_pvals = 0;
    char cluster_var[32] = "";
    // Kept over a reset.
    int arma_x12 = 0, arima_xdiff = 1, want_seasonals = 0, verbose = 0;
    sikvo_opt model_opt = 0;
};
extern selector_memory sel_mem;
extern selector *open_selector;
extern int presel;
// The flag new rows of the VECM exogenous list receive: "U" or "R".
extern const char *varflag;

// Code sets.
int estimator_code(int ci);
int vector_code(int ci);
int dated_data(void);
int uses_third_slot(int ci);
int is_file_selector_code(int ci);

// Record (selector.cpp).
void selector_init(selector *sr, int ci, const char *title, sr_callback callback,
                   GtkWidget *parent, gpointer data, int as_window);
void destroy_selector(GtkWidget *w, selector *sr);
void cancel_selector(GtkWidget *button, selector *sr);
int selector_default_units(int ci);

// Series offered (selector.cpp).
int list_show_var(selector *sr, int v, int show_lags, char **exclude);
void unhide_lags_switch(selector *sr);
void varlist_insert_const(GtkWidget *view);

// Construction (selector_build.cpp).
void table_add_right(selector *sr, GtkWidget *w, int fixed);
void table_add_mid(selector *sr, GtkWidget *w);
void table_add_vwedge(selector *sr);
// A right-hand row holding a label and the widget, packed at its end.
GtkWidget *labelled_row(selector *sr, const char *label, GtkWidget *w, int pad);
GtkWidget *pix_button(int which, const char *tip);
enum { PIX_CHOOSE, PIX_ADD, PIX_REMOVE };

// Lists and moves (selector_lists.cpp).
GtkWidget *var_list_box_new(GtkBox *box, selector *sr, int locus);
void primary_rhs_varlist(selector *sr);
GtkWidget *push_pull_buttons(selector *sr, GCallback add_cb, GCallback remove_cb,
                             GtkWidget **lags_slot, int flags);
void list_append_named_lists(GtkListStore *store, GtkTreeIter *iter);
void list_append_var(GtkTreeModel *model, GtkTreeIter *iter, int v, selector *sr, int locus);
void real_varlist_set_var(int v, int lag, GtkTreeModel *model, GtkTreeIter *iter);
// Removes every row of series v; the position of the first, or -1.
int varlist_remove_var_full(int v, GtkTreeModel *model);
// Puts series v in the list with one row per preferred lag, where its rows
// were or at the end.
void varlist_insert_var_full(int v, GtkTreeModel *model, GtkTreeIter *iter, selector *sr,
                             int locus);
void add_to_rvars1_callback(GtkWidget *w, selector *sr);
void add_to_rvars2_callback(GtkWidget *w, selector *sr);
void remove_from_rvars1_callback(GtkWidget *w, selector *sr);
void remove_from_rvars2_callback(GtkWidget *w, selector *sr);
void set_dependent_var_callback(GtkWidget *w, selector *sr);
void set_extra_var_callback(GtkWidget *w, selector *sr);
void set_third_var_callback(GtkWidget *w, selector *sr);
void clear_vars(GtkWidget *w, selector *sr);
int varlist_row_count(selector *sr, int locus, int *real);
int selection_at_max(int ci, GtkWidget *w, int n);
void remove_as_indep_var(GtkWidget *view, int v);
// The pop-up that moves the selected rows of a right-hand list, or NULL
// when no move is possible; its items run move_selected_rows.
GtkWidget *reorder_menu(GtkWidget *view);
void move_selected_rows(GtkWidget *item, GtkWidget *view);
int binary_var_check(int v, const char *name);

// Extra widgets (selector_extra.cpp).
GtkWidget *entry_with_label_and_chooser(selector *sr, const char *label, int multiplot,
                                        GCallback chooser);
void extra_var_box(selector *sr, const char *label);
GtkWidget *AR_order_spin(selector *sr);
GtkWidget *lag_order_spin(selector *sr, int with_rank);
void new_var_callback(GtkWidget *w, selector *sr);
void parse_extra_widgets(selector *sr, std::string &tail);
void parse_third_var_slot(selector *sr);
GtkWidget *name_entry_in_hbox(GtkWidget **pentry);
extern GtkWidget *multiplot_menu;
extern GtkWidget *multiplot_label;

// Option switches, radios and the robust row (selector_opts.cpp).
int want_radios(selector *sr);
// Regularised least squares (selector_kupod.cpp): the dialog's block of
// widgets, its parsing into the add-on's bundle on OK, the defaults shown.
void kupod_block(selector *sr);
void parse_kupod_block(selector *sr);
int kupod_int_default(const char *key);
double kupod_scalar_default(const char *key);
void kupod_estim_switch(GtkComboBox *combo, selector *sr);
void xvalidation_ok(GtkToggleButton *radio, GtkWidget *check);
void call_kupod_advanced(GtkWidget *button, selector *sr);
void build_selector_radios(selector *sr);
void build_selector_switches(selector *sr);
// Binds button to bit of the option word (reversed: ticked clears it)
// in a new row of the dialog; returns the row.
GtkWidget *pack_switch(GtkWidget *button, selector *sr, int checked, int reversed,
                       sikvo_opt bit);
GtkWidget *pack_switch_with_extra(GtkWidget *button, selector *sr, sikvo_opt bit,
                                  GtkWidget *w, const char *label);
void select_re_method(GtkComboBox *combo, selector *sr);
void hc_config(GtkWidget *button, selector *sr);
int cluster_option_is_active(GtkWidget *w);
// The core command a dialog code estimates with, for its option values.
int selector_code_for_core(int ci);

// Option combos and the order handlers (selector_combo.cpp).
int want_combo(int ci);
// The label above a list-only selection, or NULL for none.
GtkWidget *simple_selection_top_label(int ci, const char *title);
// The list name row of DEFINE_LIST (the first extra widget), and the names
// a list for a function-call argument leaves out (g_strfreev).
void listdef_name_rows(selector *sr);
char **listdef_exclusion(selector *sr);
void build_selector_combo(selector *sr);
void reset_iters_choice(void);
GtkWidget *arma_aux_label(int ci, int i);
void toggle_p(GtkToggleButton *b, selector *sr);
void toggle_q(GtkToggleButton *b, selector *sr);
void arima_callback(GtkSpinButton *spin, selector *sr);
void x12a_vs_native_opts(GtkToggleButton *b, selector *sr);
void garch_spin_check(GtkSpinButton *spin, selector *sr);

// MIDAS terms (selector_midas.cpp).
void fill_midas_list(selector *sr);
void move_midas_term(GtkTreeModel *model, GtkTreePath *path, GtkTreeIter *iter, selector *sr);
// Moves the selected row of from (the set list or the term list).
void midas_move_selected(selector *sr, GtkWidget *from);
gboolean listvar_midas_click(GtkWidget *view, GdkEventButton *event, selector *sr);
// The term array of the rows into extra_data; 0 or ERR_NO_MEMORY.
int midas_term_array(selector *sr);

// OK (selector_ok.cpp).
void selector_doit(GtkWidget *w, selector *sr);
int add_to_cmdlist(selector *sr, const char *s);
int cmdlist_append_series(selector *sr, const char *prefix, int v);
int print_list_element(int ci, char *buf, size_t len, const char *prefix, int v);

// The selection of a package's functions (selector_functions.cpp).
struct pkg_edit_info;
int get_selected_function_names(selector *sr, std::vector<std::string> *pub,
                                std::vector<std::string> *priv);
int functions_selected_callback(selector *sr);
int pkg_add_remove_callback(selector *sr);
selector *package_functions_selector(int ci, const char *title, pkg_edit_info *editor,
                                     function_package *pkg, const std::vector<std::string> &pub,
                                     const std::vector<std::string> &priv);

#endif
