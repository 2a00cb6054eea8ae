// The record of one call of a package function and what the call
// modules (the call itself, its dialog, the menu registry) share.
#ifndef FNCALL_PRIV_H
#define FNCALL_PRIV_H

#include <optional>
#include <string>
#include <vector>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

enum fncall_flags {
    CALL_GUI_MAIN = 1,       // the package's designated main function
    CALL_MODEL_CALLER = 2,   // called from a window holding a model, VAR or system
    CALL_DATA_ACCESS = 4,    // the package asks to see out-of-sample data
    CALL_ADDON = 8,          // an official add-on: texts are translated
    CALL_AUTO_ASSIGN = 16    // the return value is named from a string argument
};

// A literal given for a pointer parameter: the variable made for it
// during one call, and the text the user typed.
struct literal_arg {
    int argnum;
    std::string name, value;
    std::string line() const { return name + "=" + value; }
};

struct fncall_info {
    GtkWidget *dlg = nullptr;         // the call dialog while it exists
    GtkWidget *top_hbox = nullptr;
    windata_t *caller = nullptr;      // borrowed
    std::vector<GtkWidget *> selectors;
    GtkWidget *ret_entry = nullptr;
    function_package *pkg = nullptr;  // the core's
    std::string pkgname;
    std::string version;
    std::vector<int> publist;         // function indices
    sikvo_bundle *ui = nullptr;       // owned
    int iface = -1;
    unsigned flags = 0;
    ufunc *func = nullptr;            // the core's
    int dreq = 0;
    int modelreq = 0;
    int minver = 0;
    int n_params = 0;
    int rettype = TYPE_NONE;
    std::vector<std::optional<std::string>> args;
    std::optional<std::string> ret;
    std::optional<std::string> label;
    std::optional<std::string> errmsg;
    std::vector<literal_arg> literals;  // the variables made for literal pointer arguments

    ~fncall_info();
};

// Null argument texts: the function is to take its default.
bool is_nullarg_label(const std::optional<std::string> &s);
void cinfo_set_arg(fncall_info *cinfo, int i, const char *text);

// The dialog (fncall_dialog.cpp): 0 when it was built and shown.
int fncall_build_dialog(fncall_info *cinfo);
// The name the include line gives a registered package, once per run:
// true when the caller should record "include %s.spk" before the call.
bool gpi_include_wanted(const char *pkgname);

// The dialog's "allow access to out-of-sample data": the last choice of
// the run, and its toggle handler.
int fncall_allow_full_data(void);
void set_allow_full_data(GtkToggleButton *b, gpointer data);

// The selectors (fncall_dialog.cpp): the names a selector of the type
// offers, the list filters of a parameter's ui bundle, the argument
// widget of the parameter named name among the first n (all when n is
// -1), and the refill of the selectors once a new object of the type
// exists (the launching one chooses name, or the newest when NULL).
std::vector<std::string> get_selection_list(int type, sikvo_bundle *sub);
bool list_exclude_singleton(sikvo_bundle *sub);
bool list_exclude_const(sikvo_bundle *sub);
GtkWidget *get_selector_for_param(fncall_info *cinfo, const char *name, int n);
void update_combo_selectors(fncall_info *cinfo, GtkWidget *launching, int type, const char *name);
// The "+" button beside a list, series or matrix selector (NULL for
// other types), in fncall_newobj.cpp.
GtkWidget *add_new_object_button(int type, GtkWidget *combo, const char *parname);

// The kind of object a window holds for set_genr_model, 0 when none.
int caller_model_kind(const windata_t *caller);

#endif
