// Calling a package function from the GUI: the call record, the choice of
// the function, the checks before and after the argument dialog, the one
// call line, its run and recording, and the display of what it returns.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "bundle_menus.h"
#include "dialogs.h"
#include "filelists.h"
#include "fnsave.h"
#include "helpfiles.h"
#include "notyet.h"
#include "fncall.h"
#include "fncall_priv.h"
#include "gui_utils.h"
#include "library.h"
#include "datafiles.h"
#include "sikvo.h"
#include "spk_arglists.h"
#include "treeutils.h"
#include "viewers.h"

namespace {

// At most one argument dialog exists at a time. call_function_package sets this after a successful
// build, and fncall_dialog_destruction clears it again.
GtkWidget *open_fncall_dlg = nullptr;
// Outlives the single dialog: the choice made in set_allow_full_data is kept here after a dialog
// has gone, while the access itself is withdrawn each time.
int allow_full_data = 1;

// Name of the list that stands in for "selected_series" during one call. pre_process_args creates
// it, fncall_exec_callback deletes it, and real_GUI_function_call looks for it in the call line to
// decide on echo and recording.
const char *k_tmp_list = "LTmp___";

// Owns a print object until release() gives it away. An early return thus destroys the object,
// while a viewer that has taken it over keeps it.
struct prn_holder {
    PRN *prn = nullptr;
    ~prn_holder() { sikvo_print_destroy(prn); }
    PRN *release()
    {
        PRN *p = prn;
        prn = nullptr;
        return p;
    }
};

// Tells whether caller->data may be passed on as a model or system object. Both the role and a
// non-null data pointer are needed.
bool caller_holds_object(const windata_t *caller)
{
    if (caller == nullptr || caller->data == nullptr) return false;
    int r = caller->role;
    return r == MODEL_WINDOW || r == SYSTEM || r == VAR || r == VECM;
}

// Without a calling window the main window is the parent, and before that exists the result is
// NULL.
GtkWidget *caller_toplevel(const windata_t *caller)
{
    if (caller != nullptr) return vwin_toplevel(const_cast<windata_t *>(caller));
    return mdata != nullptr ? mdata->toplevel : nullptr;
}

// A property that is not set comes back as an empty string, so callers test with empty() and need
// no null check.
std::string get_string_prop(function_package *pkg, const char *key)
{
    const char *s = function_package_get_string(pkg, key);
    return s ? s : "";
}

bool have_data(void)
{
    return dataset != nullptr && dataset->v > 0 && dataset->n > 0;
}

// Step 5 of the choice: the user picks one of the public functions.
int user_chooses_function(fncall_info *cinfo)
{
    // A reference, not a copy: the swap below reorders the record's own list, so that the dialog
    // position k and pub[k] at the end mean the same function.
    std::vector<int> &pub = cinfo->publist;
    // A function that bears the package's own name moves to the front, because both dialogs below
    // start at position 0. The search can begin at 1, since a match at 0 is already in place. For
    // package "abc" with functions x, y, abc the order becomes abc, y, x.
    for (size_t i = 1; i < pub.size(); i++) {
        const char *n = user_function_name_by_index(pub[i]);
        if (n != nullptr && cinfo->pkgname == n) {
            std::swap(pub[0], pub[i]);
            break;
        }
    }
    // The names are copied first and the pointers taken only when the vector is complete, as a
    // growing vector could move the strings and leave earlier pointers dangling.
    std::vector<std::string> names;
    for (int idx : pub) {
        const char *n = user_function_name_by_index(idx);
        if (n == nullptr) {
            gui_errmsg(ERR_BAD_DATA);
            return -1;
        }
        names.push_back(n);
    }
    std::vector<const char *> opts;
    for (const std::string &n : names) opts.push_back(n.c_str());
    int k;
    // Up to four functions are shown as radio buttons, five or more in a drop-down list. Both
    // dialogs return a position in the same order.
    if (names.size() <= 4) {
        gchar *title = g_strdup_printf("sikvo: %s\n", cinfo->pkgname.c_str());
        k = radio_dialog(title, _("Select function"), opts.data(), (int) opts.size(), 0, 0,
                         caller_toplevel(cinfo->caller));
        g_free(title);
    } else {
        GList *texts = nullptr;
        for (const char *o : opts) texts = g_list_append(texts, (gpointer) o);
        k = combo_selector_dialog(texts, _("Select function"), 0, caller_toplevel(cinfo->caller));
        // Frees only the list cells. The texts belong to the strings in names.
        g_list_free(texts);
    }
    // A negative k means that nothing was chosen, and choose_function then ends the request.
    return k < 0 ? -1 : pub[k];
}

// Steps 1 to 5 of the choice; false when the request ends.
bool choose_function(fncall_info *cinfo, int from_browser)
{
    // Stays -1 when the package declares no main function for the GUI, and the tests below rely on
    // that.
    int g = -1;
    function_package_get_properties(cinfo->pkg, "gui-main-id", &g, nullptr);
    int npub = (int) cinfo->publist.size();
    // The data requirement is checked only here for a call that does not come from the browser,
    // since open_function_package has made its own check before it passes from_browser as 1.
    if (!from_browser) {
        if (check_function_needs(dataset, cinfo->dreq, cinfo->minver, cinfo->pkg)) {
            gui_errmsg(E_GENERIC);
            return false;
        }
        if (g >= 0) {
            cinfo->iface = g;
            // CALL_GUI_MAIN marks that the declared main function is being run. fncall_help uses
            // it to decide whether the package's GUI help text applies.
            cinfo->flags |= CALL_GUI_MAIN;
        }
    } else if (g >= 0 && npub != 1 && !user_func_is_menu_only(get_user_function_by_index(g))) {
        cinfo->iface = g;
        cinfo->flags |= CALL_GUI_MAIN;
    }
    // A single public function needs no question. The flag is set too if no main function is
    // declared or if this one is it: with g = -1 and publist {7}, iface becomes 7 and the flag is
    // set, but with g = 5 the flag stays off.
    if (cinfo->iface < 0 && npub == 1 && cinfo->publist[0] >= 0) {
        cinfo->iface = cinfo->publist[0];
        if (g == -1 || g == cinfo->iface) cinfo->flags |= CALL_GUI_MAIN;
    }
    // The label is filled in only when the function was settled without asking. After a choice by
    // the user it stays unset, and real_GUI_function_call titles its window with the function's
    // name instead.
    if (cinfo->iface >= 0) {
        std::string label = get_string_prop(cinfo->pkg, "label");
        cinfo->label = label.empty() ? cinfo->pkgname : label;
        return true;
    }
    cinfo->iface = user_chooses_function(cinfo);
    return cinfo->iface >= 0;
}

// True if some parameter takes a list, a series or a series pointer. Such a function cannot run
// without a dataset, even if its package says that it needs no data.
bool needs_series(const ufunc *fn)
{
    for (int i = 0; i < fn_n_params(fn); i++) {
        int t = fn_param_type(fn, i);
        if (t == TYPE_LIST || t == TYPE_SERIES || t == TYPE_SERIES_REF) return true;
    }
    return false;
}

bool uses_xlist(const ufunc *fn)
{
    for (int i = 0; i < fn_n_params(fn); i++) {
        if (fn_param_uses_xlist(fn, i)) return true;
    }
    return false;
}

// Out-of-range positions and parameters without a widget are ignored, so callers may pass bad - 1
// without checking it.
void focus_arg(fncall_info *cinfo, int i)
{
    if (i >= 0 && i < (int) cinfo->selectors.size() && cinfo->selectors[i] != nullptr) {
        gtk_widget_grab_focus(cinfo->selectors[i]);
    }
}

// A refused return name: its entry gets the focus with all its text.
int refuse_name(GtkWidget *entry)
{
    if (entry != nullptr) {
        // A combo box cannot take the text selection itself, so its child entry is used.
        GtkWidget *e = GTK_IS_COMBO_BOX(entry) ? gtk_bin_get_child(GTK_BIN(entry)) : entry;
        gtk_widget_grab_focus(e);
        if (GTK_IS_EDITABLE(e)) gtk_editable_select_region(GTK_EDITABLE(e), 0, -1);
    }
    return 1;
}

// Returns 0 for an acceptable name and 1 for a refused one. Requires cinfo->ret to be set, as it
// is dereferenced without a test.
int validate_ret(fncall_info *cinfo, GtkWidget *entry)
{
    int err = gui_validate_varname(cinfo->ret->c_str(), cinfo->rettype, cinfo->dlg);
    return err ? refuse_name(entry) : 0;
}

// The last test is a range, so it depends on the order in which the type constants from
// TYPE_STRING_REF to TYPE_LISTS_REF are declared.
bool is_ref_type(int t)
{
    return t == TYPE_SCALAR_REF || t == TYPE_SERIES_REF || t == TYPE_MATRIX_REF ||
        t == TYPE_LIST_REF || t == TYPE_BUNDLE_REF || (t >= TYPE_STRING_REF && t <= TYPE_LISTS_REF);
}

// Quotes and backslashes inside the text get a backslash, so the call line reads them as content.
// The text say "hi" becomes "say \"hi\"".
std::string quoted_string(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A literal for a pointer parameter goes into a variable of its own first.
int literal_to_variable(fncall_info *cinfo, int i, PRN *prn)
{
    // A reference into the record, so that the assignment of the new name further down changes the
    // argument itself.
    std::string &a = *cinfo->args[i];
    int t = fn_param_type(cinfo->func, i);
    // Only the first character decides. "3.5" for a scalar pointer and "{1,2}" for a matrix
    // pointer count as literals, while "x1" is taken as a name and left to make_reference.
    bool lit = (t == TYPE_SCALAR_REF && strchr("0123456789+-.,", a[0]) != nullptr) ||
        (t == TYPE_MATRIX_REF && a[0] == '{');
    if (!lit) return 0;
    // a name of its own, so that no variable of the user's is overwritten
    std::string name = "FNARG" + std::to_string(i + 1);
    // Counts on until neither a user variable nor a series has the name. For the second parameter
    // the candidates are FNARG2, FNARG2_2, FNARG2_3 and so on.
    for (int k = 2; sikvo_is_user_var(name.c_str()) || current_series_index(dataset, name.c_str()) >= 0; k++) {
        name = "FNARG" + std::to_string(i + 1) + "_" + std::to_string(k);
    }
    literal_arg made{i, name, a};
    int err = generate(made.line().c_str(), dataset, TYPE_UNDECLARED, OPT_NONE, nullptr);
    if (!err) {
        pprintf(prn, "? %s\n", made.line().c_str());
        // The kept record has three uses: build_call_line remembers the typed value, record_call
        // logs the definition, and fncall_exec_callback deletes the variable after the call.
        cinfo->literals.push_back(made);
        a = name;
    }
    return err;
}

// A pointer argument names its target, made empty when it does not exist.
int make_reference(fncall_info *cinfo, int i, PRN *prn)
{
    std::string &a = *cinfo->args[i];
    int t = fn_param_type(cinfo->func, i);
    int err = 0;
    // Only matrices and series are made when they are missing. For other pointer types the name
    // goes into the call as it is, and a wrong one shows up when the call runs.
    if (t == TYPE_MATRIX_REF && get_matrix_by_name(a.c_str()) == nullptr) {
        err = user_var_add_or_replace(a.c_str(), TYPE_MATRIX, sikvo_null_matrix_new());
        if (!err) pprintf(prn, "? matrix %s\n", a.c_str());
    } else if (t == TYPE_SERIES_REF && current_series_index(dataset, a.c_str()) < 0) {
        err = generate(a.c_str(), dataset, TYPE_SERIES, OPT_Q, nullptr);
        if (!err) pprintf(prn, "? series %s\n", a.c_str());
    }
    // The ampersand is added last, because the lookups and the creation above need the bare name.
    // Thus "m" is sent as "&m".
    if (!err) a = "&" + a.substr(0, 32);
    return err;
}

// A scalar typed into a selector: a number within the limits, or the
// name of a scalar.
int check_scalar_arg(fncall_info *cinfo, int i)
{
    GtkWidget *w = cinfo->selectors[i];
    // Only combo boxes take free text, so an argument from another kind of widget passes unchecked
    // here.
    if (w == nullptr || !GTK_IS_COMBO_BOX(w)) return 0;
    const std::string &a = *cinfo->args[i];
    // The name of an existing scalar is accepted as it stands, and the limits are not applied to
    // its value.
    if (sikvo_is_scalar(a.c_str())) return 0;
    int err = 0;
    double x = sikvo_double_from_string(a.c_str(), &err);
    if (err) {
        cinfo->errmsg = std::string("'") + a + "': " + _("invalid argument");
        return err;
    }
    // The widget carries its limits as a matrix, minimum first and maximum second, with NaN for no
    // limit. With a minimum of 0, a typed -1 for the second parameter gives "Argument 2 has a
    // minimum of 0".
    sikvo_matrix *mm = (sikvo_matrix *) g_object_get_data(G_OBJECT(w), "minmax");
    if (mm != nullptr) {
        char buf[128];
        if (!std::isnan(mm->val[0]) && x < mm->val[0]) {
            snprintf(buf, sizeof buf, _("Argument %d has a minimum of %g"), i + 1, mm->val[0]);
            cinfo->errmsg = buf;
            return ERR_INVALID_ARG;
        }
        if (!std::isnan(mm->val[1]) && x > mm->val[1]) {
            snprintf(buf, sizeof buf, _("Argument %d has a maximum of %g"), i + 1, mm->val[1]);
            cinfo->errmsg = buf;
            return ERR_INVALID_ARG;
        }
    }
    return 0;
}

// What an argument text becomes in the call line.
std::string call_text(const fncall_info *cinfo, int i)
{
    // Requires an argument to be present, which check_args_etc ensures by filling each gap or
    // refusing the call.
    const auto &a = cinfo->args[i];
    if (is_nullarg_label(a)) return "null";
    int t = fn_param_type(cinfo->func, i);
    // Observations are held counting from 0 but written in the call counting from 1, so "0"
    // becomes "1".
    if (t == TYPE_OBS) return std::to_string(atoi(a->c_str()) + 1);
    std::string s = *a;
    if (t == TYPE_SCALAR) {
        // A decimal comma would read as an argument separator in the call line, so "0,5" is sent
        // as "0.5".
        for (char &c : s) {
            if (c == ',') c = '.';
        }
    }
    return s;
}

// Puts together the one line that is run, echoed and logged, and stores the arguments for the next
// dialog along the way. With ret "b", function f and arguments "x" and "[null]" the line is b =
// f(x, null).
std::string build_call_line(fncall_info *cinfo, const char *tmp_bundle, arglist *remembered)
{
    std::string line;
    // The user's own name wins. The temporary name is used only for a bundle that would otherwise
    // be lost, and with neither the call stands without an assignment.
    if (cinfo->ret) line = *cinfo->ret + " = ";
    else if (tmp_bundle) line = std::string(tmp_bundle) + " = ";
    line += user_func_get_name(cinfo->func);
    line += "(";
    for (int i = 0; i < cinfo->n_params; i++) {
        if (i > 0) line += ", ";
        line += call_text(cinfo, i);
        // a literal is remembered as typed: its variable goes after the call
        const std::string *typed = nullptr;
        for (const literal_arg &lit : cinfo->literals) {
            if (lit.argnum == i) typed = &lit.value;
        }
        const char *text = typed ? typed->c_str() : cinfo->args[i] ? cinfo->args[i]->c_str() : nullptr;
        arglist_record_arg(remembered, i, text);
    }
    return line + ")";
}

void record_line(const std::string &line, int model_id)
{
    // A call made on a model is logged with that model and behind a "# " mark. Any other call goes
    // into the general command log as a plain line.
    if (model_id > 0) {
        lib_command_sprintf("# %s", line.c_str());
        record_model_command_verbatim(model_id);
    } else {
        lib_command_strcpy(line.c_str());
        record_command_verbatim();
    }
}

void record_call(fncall_info *cinfo, const std::string &line, int model_id)
{
    // The include line has to precede the call, because a replayed log must load the package
    // before it can use its function.
    if (gpi_include_wanted(cinfo->pkgname.c_str())) {
        lib_command_sprintf("include %s.spk", cinfo->pkgname.c_str());
        if (model_id > 0) record_model_command_verbatim(model_id);
        else record_command_verbatim();
    }
    // the literals' variables first, so that the log replays
    for (const literal_arg &lit : cinfo->literals) record_line(lit.line(), model_id);
    record_line(line, model_id);
}

// The output of a call that streamed, or was printed into prn.
void show_output(fncall_info *cinfo, windata_t *outwin, PRN *prn, const char *title, int role,
                 gpointer data)
{
    (void) cinfo;
    // With a streaming window the text is already there, so the window is only finished off.
    // Otherwise the buffer is handed to a viewer, and with neither there is nothing to show.
    if (outwin != nullptr) {
        finalize_script_output_window(role == BUNDLE_VIEW ? BUNDLE_VIEW : 0, data);
    } else if (prn != nullptr) {
        view_buffer(prn, 80, 400, title, role, data);
    }
}

// The bundle a call returned: shown with what printed it, or nothing.
void show_bundle_result(fncall_info *cinfo, sikvo_bundle *b, bool owned, windata_t *outwin,
                        prn_holder &ph, const char *title, bool noprint)
{
    bool printed = !noprint;
    if (noprint) {
        // Drops what the run itself printed, so that the buffer holds only the text of the
        // package's print function and the test for an empty buffer means something.
        sikvo_print_reset_buffer(ph.prn);
        printed = try_exec_bundle_print_function(b, ph.prn) == 0 &&
            *sikvo_print_get_buffer(ph.prn) != '\0';
    }
    // A temporary bundle is taken off the stack, as no one else refers to it. A bundle the user
    // named stays there, and the window gets a copy, so that later changes to the variable do not
    // reach it.
    if (owned) {
        int err = 0;
        b = sikvo_bundle_pull_from_stack(temp_name_for_bundle(), &err);
    } else {
        b = sikvo_bundle_copy(b);
    }
    // Without any printed text no bundle window opens, so the bundle taken or copied above must be
    // destroyed here.
    if (!printed) {
        sikvo_bundle_destroy(b);
        if (outwin != nullptr) finalize_script_output_window(0, nullptr);
        return;
    }
    show_output(cinfo, outwin, outwin ? nullptr : ph.release(), title, BUNDLE_VIEW, b);
}

} // namespace

// ---- the record ----

fncall_info::~fncall_info()
{
    sikvo_bundle_destroy(ui);
}

void cinfo_free(fncall_info *cinfo)
{
    delete cinfo;
}

// The words that stand for an argument left out. call_text turns each of them into null, and
// pre_process_args leaves them unquoted and without an ampersand. An unset argument is not one of
// them.
bool is_nullarg_label(const std::optional<std::string> &s)
{
    return s && (*s == "[auto]" || *s == "automatic" || *s == "null" || *s == "[null]");
}

void cinfo_set_arg(fncall_info *cinfo, int i, const char *text)
{
    if (cinfo == nullptr || i < 0 || i >= (int) cinfo->args.size()) return;
    // NULL clears the argument, which check_args_etc then treats as not given. An empty string
    // counts as given.
    if (text == nullptr) cinfo->args[i].reset();
    else cinfo->args[i] = text;
}

// Gives 0 for no usable object, 1 for a single model, 2 for a system and 3 for a VAR or VECM.
// real_GUI_function_call hands the number to set_genr_model along with the object.
int caller_model_kind(const windata_t *caller)
{
    if (!caller_holds_object(caller)) return 0;
    if (caller->role == VAR || caller->role == VECM) return 3;
    return caller->role == SYSTEM ? 2 : 1;
}

// Returns a record that the caller must pass to cinfo_free, or NULL after the error has been
// shown, so callers add no message of their own.
fncall_info *start_cinfo_for_package(const char *pkgname, int addon, const char *filepath,
                                     windata_t *caller, int *err)
{
    *err = 0;
    // A package already known by name is preferred, and the file is read only if that search finds
    // nothing.
    function_package *pkg = get_function_package_by_name(pkgname);
    if (pkg == nullptr) pkg = get_function_package_by_filename(filepath, err);
    if (pkg == nullptr) {
        if (!*err) *err = E_GENERIC;
        gui_errmsg(*err);
        return nullptr;
    }
    auto *cinfo = new fncall_info;
    cinfo->pkg = pkg;
    cinfo->caller = caller;
    if (caller_holds_object(caller)) cinfo->flags |= CALL_MODEL_CALLER;
    if (addon) cinfo->flags |= CALL_ADDON;
    char *name = nullptr, *version = nullptr;
    int *publist = nullptr;
    int access = 0;
    *err = function_package_get_properties(pkg, "name", &name, "version", &version, "gui-publist",
                                           &publist, "data-requirement", &cinfo->dreq,
                                           "model-requirement", &cinfo->modelreq, "min-version",
                                           &cinfo->minver, "wants-data-access", &access, nullptr);
    if (!*err) {
        cinfo->pkgname = name ? name : "";
        cinfo->version = version ? version : "";
        // The list carries its length in element 0 and the ids from element 1, so {2, 5, 9} gives
        // the vector 5, 9.
        for (int i = 1; publist && i <= publist[0]; i++) cinfo->publist.push_back(publist[i]);
        if (access) cinfo->flags |= CALL_DATA_ACCESS;
    }
    free(name);
    free(version);
    free(publist);
    if (*err) {
        gui_errmsg(*err);
        cinfo_free(cinfo);
        return nullptr;
    }
    // A package with no public list can still be run through its declared main function. If that
    // is missing too, there is nothing to call.
    if (cinfo->publist.empty()) {
        int g = -1;
        function_package_get_properties(pkg, "gui-main-id", &g, nullptr);
        if (g >= 0) cinfo->publist.push_back(g);
    }
    if (cinfo->publist.empty()) {
        errbox(_("Function package is broken"));
        *err = ERR_BAD_DATA;
        cinfo_free(cinfo);
        return nullptr;
    }
    return cinfo;
}

void maybe_open_sample_script(fncall_info *cinfo, windata_t *caller, const char *filepath)
{
    const char *first = cinfo->dreq == FN_NEEDS_QM ? _("This package needs quarterly or monthly data.")
        : cinfo->dreq == FN_NEEDS_PANEL ? _("This package needs panel data.")
        : cinfo->dreq == FN_NEEDS_TS ? _("This package needs time series data.")
        : _("This package needs a dataset in place.");
    gchar *title = g_strdup_printf("sikvo: %s %s", cinfo->pkgname.c_str(), cinfo->version.c_str());
    gchar *msg = g_strdup_printf("%s\n%s", first, _("Would you like to open its sample script?"));
    if (yes_no_dialog(title, msg, caller_toplevel(caller)) == SIKVO_YES) {
        display_function_package_data(cinfo->pkgname.c_str(), filepath, PKG_SAMPLE_VIEW);
    }
    g_free(msg);
    g_free(title);
}

// The result is 0 on each path. Once call_function_package has been entered, the record belongs to
// it and must not be touched here.
int open_function_package(const char *pkgname, const char *filepath, windata_t *caller)
{
    int err = 0;
    fncall_info *cinfo = start_cinfo_for_package(pkgname, is_sikvo_addon(pkgname), filepath, caller, &err);
    if (cinfo == nullptr) return 0;
    err = check_function_needs(dataset, cinfo->dreq, cinfo->minver, nullptr);
    // This error means that the data in place do not suit the package. It is cleared and answered
    // with an offer of the sample script, while other errors are simply shown.
    if (err == ERR_BAD_DATA) {
        sikvo_error_clear();
        maybe_open_sample_script(cinfo, caller, filepath);
        cinfo_free(cinfo);
    } else if (err) {
        gui_errmsg(err);
        cinfo_free(cinfo);
    } else {
        call_function_package(cinfo, caller, filepath, 1);
    }
    return 0;
}

// Takes over cinfo: it is freed on each early exit and after a call without parameters, and
// otherwise it lives as long as the dialog.
void call_function_package(fncall_info *cinfo, windata_t *caller, const char *filepath, int from_browser)
{
    if (!choose_function(cinfo, from_browser)) {
        cinfo_free(cinfo);
        return;
    }
    cinfo->func = get_user_function_by_index(cinfo->iface);
    if (cinfo->func == nullptr) {
        fputs("get_user_function_by_index: failed\n", stderr);
        errbox(_("Couldn't get function package information"));
        cinfo_free(cinfo);
        return;
    }
    cinfo->n_params = fn_n_params(cinfo->func);
    // A package that declares it needs no data is still stopped if the chosen function takes
    // series or lists.
    if (!have_data() && (cinfo->dreq != FN_NODATA_OK || needs_series(cinfo->func))) {
        maybe_open_sample_script(cinfo, caller, filepath);
        cinfo_free(cinfo);
        return;
    }
    cinfo->rettype = user_func_get_return_type(cinfo->func);
    if (uses_xlist(cinfo->func) && (caller == nullptr || caller->role != MODEL_WINDOW)) {
        errbox(_("This function needs a model in place"));
        cinfo_free(cinfo);
        return;
    }
    // Both vectors get one slot per parameter before the dialog is built, since later code indexes
    // them by parameter number.
    cinfo->args.assign(cinfo->n_params, std::nullopt);
    cinfo->selectors.assign(cinfo->n_params, nullptr);
    // With nothing to ask, the call runs at once. This comes before the test for an open dialog,
    // so an open one does not hold it up.
    if (cinfo->n_params == 0) {
        fncall_exec_callback(nullptr, cinfo);
        cinfo_free(cinfo);
        return;
    }
    // The open dialog is brought forward and the new request is dropped, as only one dialog can be
    // tracked.
    if (open_fncall_dlg != nullptr) {
        gtk_window_present(GTK_WINDOW(open_fncall_dlg));
        cinfo_free(cinfo);
        return;
    }
    if (fncall_build_dialog(cinfo) != 0) {
        cinfo_free(cinfo);
        return;
    }
    open_fncall_dlg = cinfo->dlg;
}

GtkWidget *fncall_open_dialog(void)
{
    return open_fncall_dlg;
}

int fncall_dialog_uses_package(const char *pkgname)
{
    if (open_fncall_dlg == nullptr || pkgname == nullptr) return 0;
    auto *cinfo = static_cast<fncall_info *>(g_object_get_data(G_OBJECT(open_fncall_dlg), "cinfo"));
    return cinfo != nullptr && cinfo->pkgname == pkgname;
}

// Returns 0 when the call may go ahead. It fills gaps in args and may set ret, so it must run
// before pre_process_args and before the typed texts are saved.
int check_args_etc(fncall_info *cinfo)
{
    for (int i = 0; i < cinfo->n_params; i++) {
        if (cinfo->args[i]) continue;
        if (fn_param_automatic(cinfo->func, i)) {
            cinfo->args[i] = "automatic";
        } else if (fn_param_optional(cinfo->func, i)) {
            cinfo->args[i] = "[null]";
        } else {
            errbox_printf(_("Argument %d (%s) is missing"), i + 1, fn_param_name(cinfo->func, i));
            focus_arg(cinfo, i);
            return 1;
        }
    }
    if (cinfo->flags & CALL_AUTO_ASSIGN) {
        // Goes through the assign-order numbers from 1 upwards and takes the first argument that
        // is not blank as the return name. If the widget with order 1 is blank and the one with
        // order 2 holds "m1", ret becomes "m1". Widgets without a number count as 0 and never
        // match, and the loop ends once no higher number exists.
        for (int order = 1;; order++) {
            bool higher = false;
            for (int i = 0; i < cinfo->n_params; i++) {
                GtkWidget *w = cinfo->selectors[i];
                int o = w ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "assign-order")) : 0;
                if (o > order) higher = true;
                if (o != order || !cinfo->args[i] || cinfo->args[i]->find_first_not_of(" \t") == std::string::npos) {
                    continue;
                }
                cinfo->ret = *cinfo->args[i];
                return validate_ret(cinfo, w);
            }
            if (!higher) break;
        }
        if (cinfo->ret) return validate_ret(cinfo, cinfo->ret_entry);
        errbox(_("package error: no 'auto-assign' string was found"));
        return 2;
    }
    if (user_func_must_assign(cinfo->func) && !cinfo->ret) {
        errbox(_("The return value must be assigned"));
        if (cinfo->ret_entry) gtk_widget_grab_focus(cinfo->ret_entry);
        return 1;
    }
    return cinfo->ret ? validate_ret(cinfo, cinfo->ret_entry) : 0;
}

// Rewrites args from what the user typed into what the call line needs. It stops at the first
// failure with *bad_arg counting from 1, and by then earlier arguments may already be changed, so
// the caller must restore them.
int pre_process_args(fncall_info *cinfo, int *selpos, int *bad_arg, PRN *prn)
{
    *selpos = -1;
    *bad_arg = 0;
    for (int i = 0; i < cinfo->n_params; i++) {
        if (!cinfo->args[i]) continue;
        std::string &a = *cinfo->args[i];
        int t = fn_param_type(cinfo->func, i);
        int err = 0;
        bool is_null = is_nullarg_label(cinfo->args[i]);
        // A text that already starts with an ampersand is a finished reference and is left alone.
        // For a literal, the variable is made first and the reference then points to that
        // variable.
        if (is_ref_type(t) && !is_null && !a.empty() && a[0] != '&') {
            err = literal_to_variable(cinfo, i, prn);
            // The text is either a name already or has just been replaced by one, so a second kind
            // of error cannot hide the first.
            if (!err) err = make_reference(cinfo, i, prn);
        } else if (t == TYPE_STRING && !is_null && get_string_by_name(a.c_str()) == nullptr &&
                   (a.empty() || a[0] != '"')) {
            a = quoted_string(a);
        } else if (t == TYPE_SCALAR && !is_null) {
            err = check_scalar_arg(cinfo, i);
        } else if (t == TYPE_LIST && a == "selected_series") {
            int *list = main_window_selection_as_list();
            err = list ? user_var_add(k_tmp_list, TYPE_LIST, list) : ERR_NO_MEMORY;
            if (!err) {
                a = k_tmp_list;
                *selpos = i;
            }
        }
        if (err) {
            *bad_arg = i + 1;
            return err;
        }
    }
    return 0;
}

// Takes ownership of prn on every path, so the caller must not use or destroy it afterwards. The
// dialog is at most hidden here and never destroyed, because cinfo is still needed by the caller.
int real_GUI_function_call(fncall_info *cinfo, int close, PRN *prn)
{
    prn_holder ph;
    ph.prn = prn;
    const char *fname = user_func_get_name(cinfo->func);
    std::string title = cinfo->label ? *cinfo->label : fname;
    arglist *remembered = arglist_lookup(cinfo->pkgname.c_str(), cinfo->func);
    if (remembered == nullptr) remembered = arglist_new(cinfo->pkgname.c_str(), cinfo->func, cinfo->n_params);
    const char *tmp = !cinfo->ret && cinfo->rettype == TYPE_BUNDLE ? temp_name_for_bundle() : nullptr;
    std::string line = build_call_line(cinfo, tmp, remembered);
    // The limit leaves room for the closing null byte: the buffer below has MAXLINE bytes, so the
    // line may have MAXLINE - 1 characters at most.
    if (line.size() >= MAXLINE) {
        errbox(_("The function call is too long"));
        return ERR_LINE_TOO_LONG;
    }
    bool tmp_list = line.find(k_tmp_list) != std::string::npos;
    // No echo for lines that would mean little to the user: those with a temporary bundle or list
    // name, and functions whose names begin with "GUI".
    if (!tmp && strncmp(fname, "GUI", 3) != 0 && !tmp_list) pprintf(prn, "? %s\n", line.c_str());

    std::vector<char> buf(line.begin(), line.end());
    buf.resize(MAXLINE, '\0');
    exec_state state{};
    sikvo_exec_state_init(&state, 2, nullptr, get_lib_cmd(), model, prn);
    state.line = buf.data();
    int kind = (cinfo->flags & CALL_MODEL_CALLER) ? caller_model_kind(cinfo->caller) : 0;
    // The model has to be set before the run so that the function can reach it, and each way out
    // below must unset it again.
    if (kind > 0) set_genr_model(cinfo->caller->data, kind);
    bool noprint = user_func_is_noprint(cinfo->func);
    windata_t *outwin = nullptr;
    check_dataset_is_changed(dataset);  // what the run changes is measured from here
    int err = 0;
    // A function marked as not printing runs under a wait cursor and its output stays in prn.
    // Other functions stream their output into a window while they run.
    if (noprint) {
        GdkWindow *cwin = nullptr;
        if (cinfo->dlg) gtk_window_set_modal(GTK_WINDOW(cinfo->dlg), TRUE);
        set_wait_cursor(&cwin);
        err = gui_exec_line(&state, dataset, cinfo->dlg);
        unset_wait_cursor(cwin);
        if (cinfo->dlg) {
            gtk_window_set_modal(GTK_WINDOW(cinfo->dlg), FALSE);
            if (close) gtk_widget_hide(cinfo->dlg);
        }
    } else {
        if (close && cinfo->dlg) gtk_widget_hide(cinfo->dlg);
        // the output window takes the print object from here on; the note
        // on the temporary bundle's making is no output of the function
        ph.release();
        int messages = sikvo_messages_on();
        if (tmp) set_sikvo_messages(0);
        err = exec_line_with_output_handler(&state, dataset, title.c_str(), &outwin);
        set_sikvo_messages(messages);
    }
    sikvo_exec_state_destroy(&state);
    // A stop by the user is looked at before the error, so that an interrupted call is neither
    // logged nor reported with an error box.
    if (get_user_stop()) {
        set_user_stop(0);
        if (kind > 0) unset_genr_model();
        if (err || !noprint) show_output(cinfo, outwin, outwin ? nullptr : ph.release(), title.c_str(), PRINT, nullptr);
        return err;
    }
    if (err) {
        if (kind > 0) unset_genr_model();
        show_output(cinfo, outwin, outwin ? nullptr : ph.release(), title.c_str(), PRINT, nullptr);
        if (noprint) gui_errmsg(err);
        return err;
    }
    // A call with the temporary list is not logged, since that list is deleted after the run and
    // the line could not be replayed. The model's ID has to be read here, before the model is
    // unset below.
    if (!tmp_list) record_call(cinfo, line, kind > 0 ? get_genr_model_ID() : 0);
    if (kind > 0) unset_genr_model();

    sikvo_bundle *b = tmp ? get_bundle_by_name(tmp) : cinfo->ret && cinfo->rettype == TYPE_BUNDLE
        ? get_bundle_by_name(cinfo->ret->c_str()) : nullptr;
    // An empty temporary bundle counts as no result. It is removed from the stack, and the output
    // is then shown as plain text.
    if (tmp && b != nullptr && !sikvo_bundle_has_content(b)) {
        int e = 0;
        sikvo_bundle_destroy(sikvo_bundle_pull_from_stack(tmp, &e));
        b = nullptr;
    }
    if (b != nullptr) {
        show_bundle_result(cinfo, b, tmp != nullptr, outwin, ph, title.c_str(), noprint);
    } else if (!noprint) {
        show_output(cinfo, outwin, outwin ? nullptr : ph.release(), title.c_str(), PRINT, nullptr);
    }
    if (check_dataset_is_changed(dataset)) {
        mark_dataset_as_modified();
        populate_varlist();
    }
    return 0;
}

void fncall_exec_callback(GtkWidget *button, fncall_info *cinfo)
{
    // Without a button, as for a function with no parameters, nothing is to be closed.
    int close = button ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "close")) : 0;
    if (check_args_etc(cinfo)) return;
    PRN *prn = nullptr;
    if (bufopen(&prn) != 0) {
        if (close && cinfo->dlg) gtk_widget_destroy(cinfo->dlg);
        return;
    }
    int selpos = -1, bad = 0;
    // Saved after check_args_etc, so the marks it put in for omitted arguments are kept, but
    // before pre_process_args adds quotes, ampersands and variable names. Without this copy a
    // second Apply would quote a string twice.
    std::vector<std::optional<std::string>> typed = cinfo->args;
    int err = cinfo->n_params > 0 ? pre_process_args(cinfo, &selpos, &bad, prn) : 0;
    if (err) {
        if (cinfo->errmsg) errbox(cinfo->errmsg->c_str());
        else errbox_printf(_("Error processing argument %d"), bad);
        cinfo->errmsg.reset();
        focus_arg(cinfo, bad - 1);
        // On this road the print object is still owned here. In the other branch
        // real_GUI_function_call has taken it over.
        sikvo_print_destroy(prn);
    } else {
        real_GUI_function_call(cinfo, close, prn);
    }
    // the temporary selection list and the texts the user typed come back
    // on every road, so that a second Apply starts from what is shown
    if (user_var_delete_by_name(k_tmp_list, nullptr) == 0 || selpos >= 0) sikvo_error_clear();
    if (selpos >= 0) cinfo->args[selpos] = "selected_series";
    for (const literal_arg &lit : cinfo->literals) {
        user_var_delete_by_name(lit.name.c_str(), nullptr);
    }
    cinfo->literals.clear();
    sikvo_error_clear();
    // the texts the user typed come back for the next Apply
    for (int i = 0; i < cinfo->n_params && i < (int) typed.size(); i++) {
        if (i != selpos) cinfo->args[i] = typed[i];
    }
    // Has to come last, because fncall_dialog_destruction frees cinfo when the dialog goes.
    if (close && cinfo->dlg) gtk_widget_destroy(cinfo->dlg);
}

void fncall_close(GtkWidget *, fncall_info *cinfo)
{
    if (cinfo->dlg) gtk_widget_destroy(cinfo->dlg);
}

// The end of the record's life for a call made through a dialog. Full data access is withdrawn
// first, so that it does not outlast the dialog.
void fncall_dialog_destruction(GtkWidget *, fncall_info *cinfo)
{
    allow_full_data_access(0);
    if (open_fncall_dlg == cinfo->dlg) open_fncall_dlg = nullptr;
    cinfo_free(cinfo);
}

int fncall_allow_full_data(void)
{
    return allow_full_data;
}

void set_allow_full_data(GtkToggleButton *b, gpointer)
{
    allow_full_data = gtk_toggle_button_get_active(b);
    allow_full_data_access(allow_full_data);
}

void fncall_help(GtkWidget *, fncall_info *cinfo)
{
    // The GUI help text is meant for the main function, so it counts only if that function was the
    // one chosen.
    bool gui_help = (cinfo->flags & CALL_GUI_MAIN) && function_package_has_gui_help(cinfo->pkg);
    char *pdf = nullptr;
    bool has_pdf = function_package_has_PDF_doc(cinfo->pkg, &pdf);
    // A PDF opens directly unless there is GUI help. With both, the help text is shown and a link
    // to the PDF is added below it.
    if (has_pdf && !gui_help) {
        if (sikvo_test_fopen(pdf, "r") != 0) gui_errmsg(ERR_FILE_OPEN);
        else sikvo_show_pdf(pdf, nullptr);
        free(pdf);
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn) != 0) {
        free(pdf);
        return;
    }
    const char *name = user_func_get_name(cinfo->func);
    sikvo_opt opt = OPT_M | (gui_help ? OPT_G : OPT_NONE);
    if (user_function_help(name, opt, prn) != 0) {
        errbox(_("Couldn't find any help"));
    } else {
        if (has_pdf) {
            std::string p = pdf;
            pprintf(prn, "<@itl=\"Documentation\">: <@adb=\"%s\">\n", p.c_str());
        }
        gchar *title = g_strdup_printf(_("help on %s"), name);
        view_formatted_text_buffer(title, sikvo_print_get_buffer(prn), 76, 350, PKG_INFO_VIEW);
        g_free(title);
    }
    sikvo_print_destroy(prn);
    free(pdf);
}

void function_call_cleanup(void)
{
    // Destroying the dialog goes first, as its record may still be in use until then, and the
    // remembered arguments are dropped after it.
    if (open_fncall_dlg != nullptr) gtk_widget_destroy(open_fncall_dlg);
    arglist_cleanup();
}

// ---- later work of this subsystem ----

int edit_specified_package(const char *fname)
{
    if (sikvo_test_fopen(fname, "r") != 0) {
        file_read_errbox(fname);
        // A file that can no longer be opened is also taken off the list, so that it is not
        // offered again. The result is 0 then, and 1 once the editor has been called.
        delete_from_filelist(3, fname);
        return 0;
    }
    edit_function_package(fname);
    return 1;
}

