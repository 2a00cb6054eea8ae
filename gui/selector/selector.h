// The series-selection dialog: the one window in which the user specifies
// a model, a VAR, a test or a graph by choosing series. Its OK callbacks
// read the result only through the accessors below.
#ifndef SELECTOR_H
#define SELECTOR_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"

typedef struct selector_ selector;

// An OK callback: 0 when the action ran (the dialog then closes),
// non-zero to keep the dialog open for correction.
typedef int (*sr_callback)(selector *sr);

// Opening.
selector *selection_dialog(int ci, const char *title, gpointer data, sr_callback callback);
void modelspec_dialog(int ci);
// The list-only form: a left list and one right-hand list.
selector *simple_selection(int ci, const char *title, sr_callback okfunc, GtkWidget *parent);
// The same with the caller's data in the record (for DEFINE_LIST from a
// function-call dialog: the argument's entry).
selector *simple_selection_with_data(int ci, const char *title, sr_callback okfunc,
                                     GtkWidget *parent, gpointer data);
// The list-only form offering exactly the series of items, starting with
// those of preset (may be NULL) chosen.
selector *sublist_selection(int ci, const char *title, sr_callback okfunc, GtkWidget *parent,
                            const int *items, const int *preset, gpointer data);
// "changed" of the list-name combo of DEFINE_LIST: an existing list's
// series become the chosen ones.
void listdef_vars_callback(GtkComboBox *combo, selector *sr);
// The list-only form tied to a model or VAR window (its data): the
// model's regressors to choose from (for ADD the series it leaves out,
// for VarOmit the VAR's exogenous terms); the window's menu bar waits.
selector *simple_selection_for_viewer(int ci, const char *title, sr_callback okfunc,
                                      struct windata_ *vwin);


// Accessors for OK callbacks.
int selector_code(const selector *sr);
const char *selector_list(const selector *sr);
int selector_list_hasconst(const selector *sr);
gpointer selector_get_data(const selector *sr);
gpointer selector_get_extra_data(const selector *sr);
sikvo_opt selector_get_opts(const selector *sr);
const char *selector_entry_text(const selector *sr);
int selector_error(const selector *sr);
GtkWidget *selector_get_window(const selector *sr);
int selector_get_depvar_number(const selector *sr);
int selector_get_VAR_order(const selector *sr);

// The parameters of regularised least squares that the last accepted
// dialog chose (NULL before the first).
sikvo_bundle *selector_get_kupod_bundle(void);

// Notifications from other modules.
void selector_set_varnum(int v);
void selector_register_genr(int n, gpointer p);
void resensitize_selector(void);
void vbox_add_vwedge(GtkWidget *vbox);
// The preferences changed the default robust variant: an open dialog's
// robust button or combo takes the new name.
void selector_register_hc_choice(void);

// The remembered model choices: reset when the series list is cleared,
// after series were deleted and when the session closes.
void clear_selector(void);
void maybe_clear_selector(const int *dlist);
void selector_cleanup(void);
// Opens the model dialog filled from the model, VAR or VECM of a
// window (systems and nonlinear models go to their block editors).
void selector_from_model(struct windata_ *vwin);

// The export list hand-over: the export and copy selections leave the
// chosen list text here; the taker frees it.
void set_selector_storelist(const char *text);
char *get_selector_storelist(void);

// The open selection dialog, or NULL.
selector *get_open_selector(void);

// The export or copy selection for the action (ExportData: the format
// is chosen in the dialog); returns when the dialog has closed.
void data_export_selection_wrapper(int action);
int data_export_selection_callback(selector *sr);

#endif
