// The GUI's side of the official add-ons: calls of the "dbnomics" and
// "kupod" packages with typed arguments, their results handed to the
// windows that show them, and the main window's map display.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <glib/gi18n.h>

#include "sikvo/regls.h"

#include "base_utils.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "fncall.h"
#include "fncall_addons.h"
#include "gpt_control.h"
#include "library.h"
#include "notyet.h"
#include "selector.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// Where each add-on was found in this run.
std::map<std::string, std::string> addon_paths;

// Lets a unique_ptr own a print buffer, so the early returns below free it. Where a viewer window
// takes the buffer over, release() must be used, or it would be destroyed a second time.
struct prn_free {
    void operator()(PRN *p) const { sikvo_print_destroy(p); }
};
using prn_holder = std::unique_ptr<PRN, prn_free>;

// Same idea for a prepared function call: the holder destroys it on success and failure alike, so
// code that holds one must not call fncall_destroy itself.
struct call_free {
    void operator()(fncall *c) const { fncall_destroy(c); }
};
using call_holder = std::unique_ptr<fncall, call_free>;

// Shows the wait cursor for the length of a scope. The destructor restores it on early returns
// too, so declare it just before the slow call and in the narrowest block.
struct busy_cursor {
    GdkWindow *w = nullptr;
    busy_cursor() { set_wait_cursor(&w); }
    ~busy_cursor() { unset_wait_cursor(w); }
};

// The add-on as the core has it loaded or installed.
fncall *dbnomics_call(const char *fname, int *err)
{
    fncall *call = get_pkg_function_call(fname, "dbnomics", nullptr);
    // *err is written on failure alone; on success the callers set it themselves with the result
    // of their first push.
    if (call == nullptr) *err = 2;
    return call;
}

// Runs a prepared call and returns its result, or NULL after showing the error. It takes ownership
// of c, so callers must not destroy the call afterwards. T has to be the C type that belongs to
// rettype, since the result is written through an untyped pointer.
template <typename T> T *run_for(fncall *c, int rettype, int *err)
{
    call_holder call(c);
    T *result = nullptr;
    busy_cursor busy;
    *err = sikvo_function_exec(call.get(), rettype, dataset, &result, nullptr);
    if (*err) {
        gui_errmsg(*err);
        return nullptr;
    }
    return result;
}

// Pushes the strings in the order given, which must be the parameter order of the packaged
// function. After the first failure the rest are skipped and that error is returned. The cast is
// there because the push function takes a non-const pointer.
int push_strings(fncall *call, std::initializer_list<const char *> strs)
{
    int err = 0;
    for (const char *s : strs) {
        if (!err) err = push_anon_function_arg(call, TYPE_STRING, (void *) s);
    }
    return err;
}

int push_page(fncall *call, int limit, int offset)
{
    double l = limit, o = offset;    // the call's numbers travel as doubles
    // The limit goes before the offset, and -1 ends the variable argument list.
    return push_function_args(call, TYPE_INT, &l, TYPE_INT, &o, -1);
}

// Returns a pointer into s, not a copy: "prov/set/ser" gives "ser", a text without a slash comes
// back whole, and one ending in a slash gives an empty text.
const char *after_last_slash(const char *s)
{
    const char *p = strrchr(s, '/');
    return p != nullptr ? p + 1 : s;
}

// Takes ownership of prn: the viewer gets it when it holds text, otherwise it is destroyed at the
// end. The bundle stays with the caller. What the add-on printed comes first, then the bundle's
// "errmsg", then a general message.
void show_series_error(sikvo_bundle *b, PRN *prn, const char *code)
{
    const char *printed = sikvo_print_get_buffer(prn);
    if (!string_is_blank(printed)) {
        gchar *title = g_strdup_printf("sikvo: %s", code);
        view_buffer(prn, 78, 200, title, IMPORT_LOG, nullptr);
        g_free(title);
        return;
    }
    int e = 0;
    const char *msg = sikvo_bundle_get_string(b, "errmsg", &e);
    if (msg != nullptr && !string_is_blank(msg)) errbox(msg);
    else errbox_printf(_("%s: no data found"), code);
    sikvo_print_destroy(prn);
}

// Series offered by the map dialog: none constant over the sample and no
// text series that names each observation.
bool mappable(int v)
{
    // The test covers the current sample range, so a series that varies only outside it is left
    // out as well.
    if (sikvo_isconst(dataset->t1, dataset->t2, dataset->Z[v])) return false;
    if (!is_string_valued(dataset, v)) return true;
    int n = 0;
    series_get_string_vals(dataset, v, &n, 1);
    // With t1 = 0 and t2 = 49 the sample has 50 observations, so a text series with 50 distinct
    // strings is refused and one with 12 is offered.
    return n != dataset->t2 - dataset->t1 + 1;
}

} // namespace

fncall *get_addon_function_call(const char *addon, const char *fname)
{
    if (addon == nullptr || (strcmp(addon, "dbnomics") != 0 && strcmp(addon, "kupod") != 0)) {
        gui_errmsg(ERR_BAD_DATA);
        return nullptr;
    }
    // A path found earlier in this run skips both the lookup and the download offer.
    auto it = addon_paths.find(addon);
    if (it == addon_paths.end()) {
        char *path = sikvo_addon_get_path(addon);
        // A path that is known but cannot be opened counts as not found. It is freed and reset
        // first because maybe_download_addons writes a new one through the same pointer.
        if (path == nullptr || sikvo_test_fopen(path, "r") != 0) {
            free(path);
            path = nullptr;
            maybe_download_addons(nullptr, addon, &path);
        }
        // Only a path that was found is remembered, so after a failed or declined download the
        // next call tries again.
        if (path != nullptr) {
            it = addon_paths.emplace(addon, path).first;
            free(path);
        }
    }
    fncall *call = it != addon_paths.end()
                       ? get_pkg_function_call(fname, addon, it->second.c_str()) : nullptr;
    if (call == nullptr) {
        // gui_errmsg(0) names no error code of its own, so a general text is stored first when the
        // core left none.
        if (*sikvo_errmsg_get() == '\0') sikvo_errmsg_set(_("Unspecified error"));
        gui_errmsg(0);
    }
    return call;
}

// Works in two calls of the add-on: the first fetches the series as a bundle, the second prints
// that bundle into the same buffer. The window then receives the text together with the bundle.
// Returns 0, or an error code after a message, except that a failed buffer allocation returns
// without one.
int dbnomics_get_series_call(const char *code)
{
    PRN *raw = nullptr;
    if (bufopen(&raw)) return ERR_NO_MEMORY;
    prn_holder prn(raw);
    fncall *c = get_addon_function_call("dbnomics", "dbnomics_get_series");
    if (c == nullptr) return 2;
    call_holder call(c);
    sikvo_bundle *b = nullptr;
    int err = push_anon_function_arg(call.get(), TYPE_STRING, (void *) code);
    if (!err) {
        busy_cursor busy;
        err = sikvo_function_exec(call.get(), TYPE_BUNDLE, dataset, &b, prn.get());
    }
    if (err) {
        gui_errmsg(err);
        return err;
    }
    int e = 0;
    // The call itself can succeed while the bundle reports a failure under "error", so this test
    // is needed besides err.
    if (sikvo_bundle_get_int(b, "error", &e) != 0) {
        show_series_error(b, prn.release(), code);
        sikvo_bundle_destroy(b);
        return ERR_NO_DATA;
    }
    // No path is passed here, since the call above has already brought the package in.
    call_holder printer(get_pkg_function_call("dbnomics_bundle_print", "dbnomics", nullptr));
    err = printer ? push_anon_function_arg(printer.get(), TYPE_BUNDLE, b) : 2;
    if (!err) err = sikvo_function_exec(printer.get(), TYPE_NONE, dataset, nullptr, prn.get());
    if (err) {
        gui_errmsg(err);
        sikvo_bundle_destroy(b);
        return err;
    }
    gchar *title = g_strdup_printf("sikvo: %s", after_last_slash(code));
    // Buffer and bundle both go to the viewer, so neither is freed here after this point.
    view_buffer(prn.release(), 78, 350, title, DBNOMICS_DATA, b);
    g_free(title);
    return 0;
}

int dbnomics_get_dimensions_call(const char *provider, const char *dataset_code)
{
    PRN *raw = nullptr;
    if (bufopen(&raw)) return ERR_NO_MEMORY;
    prn_holder prn(raw);
    // The introduction is written before the call runs, because the add-on prints into the same
    // buffer and its output has to follow.
    pprintf(prn.get(), _("Information on dbnomics dataset %s/%s (may be quite voluminous)\n\n"),
            provider, dataset_code);
    pputs(prn.get(), _("This may indicate (as applicable):\n * topics covered by the dataset\n"
                       " * countries included\n * units of measurement\n * other information\n\n"));
    int err = 0;
    call_holder call(dbnomics_call("dbnomics_get_dataset_dimensions", &err));
    if (!call) return err;
    double one = 1;
    err = push_strings(call.get(), {provider, dataset_code});
    if (!err) err = push_anon_function_arg(call.get(), TYPE_SCALAR, &one);
    if (!err) {
        busy_cursor busy;
        // No result is asked for; what the window shows is the text the function prints.
        err = sikvo_function_exec(call.get(), TYPE_NONE, dataset, nullptr, prn.get());
    }
    if (err) {
        gui_errmsg(err);
        return err;
    }
    gchar *title = g_strdup_printf("sikvo: %s/%s", provider, dataset_code);
    view_buffer(prn.release(), 80, 500, title, PRINT, nullptr);
    g_free(title);
    return 0;
}

sikvo_array *dbnomics_get_providers_call(int *err)
{
    // Uses the lookup that may offer a download, unlike the search and browse calls below, which
    // expect the package to be loaded or installed.
    fncall *call = get_addon_function_call("dbnomics", "dbnomics_providers");
    if (call == nullptr) {
        *err = 2;
        return nullptr;
    }
    return run_for<sikvo_array>(call, TYPE_BUNDLES, err);
}

sikvo_array *dbnomics_search_call(const char *key, const char *provider, const char *dset,
                                  int limit, int offset, int *err)
{
    // A search within a dataset needs both names; if either is NULL the general search runs with
    // the key alone.
    bool in_dataset = provider != nullptr && dset != nullptr;
    fncall *call = dbnomics_call(in_dataset ? "dset_search" : "general_search", err);
    if (call == nullptr) return nullptr;
    *err = in_dataset ? push_strings(call, {key, provider, dset}) : push_strings(call, {key});
    if (!*err) *err = push_page(call, limit, offset);
    // The call has not been handed to run_for yet, so it must be destroyed here.
    if (*err) {
        fncall_destroy(call);
        gui_errmsg(*err);
        return nullptr;
    }
    return run_for<sikvo_array>(call, TYPE_BUNDLES, err);
}

sikvo_bundle *dbnomics_provider_get_data(const char *provider, int role, int *err)
{
    const char *fname = role == DBN_CATEGORIES ? "dbnomics_tree_for_provider"
                                               : "dbnomics_dsets_for_provider";
    fncall *call = dbnomics_call(fname, err);
    if (call == nullptr) return nullptr;
    *err = push_strings(call, {provider});
    if (*err) {
        fncall_destroy(call);
        return nullptr;
    }
    return run_for<sikvo_bundle>(call, TYPE_BUNDLE, err);
}

sikvo_bundle *dbnomics_category_get_data(sikvo_bundle *tree, const char *path, int *err)
{
    fncall *call = dbnomics_call("dbnomics_tree_get_child", err);
    if (call == nullptr) return nullptr;
    *err = push_anon_function_arg(call, TYPE_BUNDLE, tree);
    // The add-on is asked for the last part of the path: "a/b/c" looks up "c" in the tree.
    if (!*err) *err = push_strings(call, {after_last_slash(path)});
    if (*err) {
        fncall_destroy(call);
        return nullptr;
    }
    return run_for<sikvo_bundle>(call, TYPE_BUNDLE, err);
}

sikvo_array *dbnomics_probe_series(const char *provider, const char *dset, int limit, int offset,
                                   int *err)
{
    fncall *call = dbnomics_call("dbnomics_get_dataset_content", err);
    if (call == nullptr) return nullptr;
    *err = push_strings(call, {provider, dset});
    // The two strings come first and the page numbers last, so limit and offset are the third and
    // fourth arguments.
    if (!*err) *err = push_page(call, limit, offset);
    if (*err) {
        fncall_destroy(call);
        return nullptr;
    }
    return run_for<sikvo_array>(call, TYPE_BUNDLES, err);
}

// ---- regularised least squares ----

namespace {

// "kupod(y, deflist(x1 x2), _(...))", or an empty text when a part cannot
// be written.
std::string kupod_command_line(int y, const int *xlist, const sikvo_bundle *parms)
{
    int err = 0;
    char *xs = sikvo_list_to_string(xlist, dataset, &err);
    char *ctor = err ? nullptr : sikvo_bundle_write_constructor(parms, &err);
    std::string line;
    if (xs != nullptr && ctor != nullptr) {
        // The index is checked before the name is read; an index outside the dataset, or the
        // constant at 0, is written as "unknown".
        const char *yname = y > 0 && y < dataset->v ? dataset->varname[y] : "unknown";
        const char *x = xs;
        while (*x == ' ') x++;
        line = std::string("kupod(") + yname + ", deflist(" + x + "), " + ctor + ")";
    }
    free(xs);
    free(ctor);
    // Failing to write the log line must not look like a failure of the run that follows, so the
    // core's error state is cleared.
    sikvo_error_clear();
    return line;
}

bool kupod_wants_timer(const sikvo_bundle *parms)
{
    int err = 0;
    // The key is looked for first, so parameters without "timer" simply mean no timing.
    return sikvo_bundle_has_key(parms, "timer") && sikvo_bundle_get_int(parms, "timer", &err) != 0 && !err;
}

// Inside the add-on the dependent series bears its parameter's name, so
// the summary it prints names that; the result is given the series the
// user chose and printed afresh.
void kupod_name_dependent(sikvo_bundle *result, int y, PRN *prn)
{
    // The name has to be set before printing, because the printout takes it from the bundle.
    sikvo_bundle_set_string(result, "depvar", dataset->varname[y]);
    regls_print(result, dataset, prn);
}

} // namespace

// Turns the dialog's list text into arguments, runs the add-on and shows its result bundle. The
// list holds the dependent series first and then the regressors. Returns 0 or an error code.
int real_do_kupod(const char *listtext, sikvo_opt, gpointer)
{
    sikvo_bundle *parms = selector_get_kupod_bundle();
    if (parms == nullptr) {
        errbox(_("kupod: no parameters bundle"));
        return 2;
    }
    call_holder call(get_addon_function_call("kupod", "kupod"));
    if (!call) {
        errbox(_("kupod: couldn't find kupod()"));
        return 2;
    }
    PRN *raw = nullptr;
    if (bufopen(&raw)) return ERR_NO_MEMORY;
    prn_holder prn(raw);
    // raw can be reused because prn already owns the first buffer. The second one catches what the
    // add-on prints and is dropped on return, so the window shows only the fresh printout.
    if (bufopen(&raw)) return ERR_NO_MEMORY;
    prn_holder quiet(raw);
    int nv = dataset->v, err = 0;
    int *list = generate_list(listtext, dataset, 0, &err);
    // list[0] is the count: at least 2 are needed, the dependent series and one regressor.
    if (err || list == nullptr || list[0] < 2) {
        free(list);
        gui_errmsg(err ? err : ERR_ARG_COUNT);
        return err ? err : ERR_ARG_COUNT;
    }
    int y = list[1];
    // The add-on takes y and the regressors as separate arguments, so y is removed from the list;
    // "3 5 7 8" becomes "2 7 8" with y = 5.
    sikvo_list_delete_at_pos(list, 1);
    // the line goes into the log only once the run has worked
    std::string line = kupod_command_line(y, list, parms);
    err = push_anon_function_arg(call.get(), TYPE_STRING, dataset->varname[y]);
    if (!err) err = push_anon_function_arg(call.get(), TYPE_LIST, list);
    if (!err) err = push_anon_function_arg(call.get(), TYPE_BUNDLE, parms);
    free(list);
    sikvo_bundle *result = nullptr;
    if (!err) {
        busy_cursor busy;
        gint64 t0 = g_get_monotonic_time();
        err = sikvo_function_exec(call.get(), TYPE_BUNDLE, dataset, &result, quiet.get());
        if (!err) kupod_name_dependent(result, y, prn.get());
        if (!err && kupod_wants_timer(parms)) {
            // The monotonic clock counts microseconds: a difference of 2500000 is shown as 2.500
            // seconds. The time includes the printing of the result.
            pprintf(prn.get(), _("Execution time: %.3f seconds\n"),
                    (double) (g_get_monotonic_time() - t0) / G_USEC_PER_SEC);
        }
    }
    if (err) {
        gui_errmsg(err);
        return err;
    }
    // An empty line means the command could not be written; the result is still shown, just not
    // logged.
    if (!line.empty() && lib_command_strcpy(line.c_str()) == 0) record_command_verbatim();
    view_buffer(prn.release(), 78, 350, "sikvo: kupod", BUNDLE_VIEW, result);
    // The run may have added series; the main window's list is refilled only when the count has
    // grown.
    if (dataset->v > nv) populate_varlist();
    return 0;
}

// ---- maps ----

void geoplot_callback(GtkAction *, gpointer)
{
    const char *mapfile = dataset_get_mapfile(dataset);
    if (mapfile == nullptr) {
        errbox(_("No mapfile is present"));
        return;
    }
    sikvo_bundle *opts = sikvo_bundle_new();
    sikvo_bundle_set_int(opts, "gui_auto", 1);
    GList *names = nullptr;
    std::vector<int> offered;
    int preselect = 0;
    if (dataset->v > 1) {
        names = g_list_append(names, (gpointer) "none");
        // Runs from the newest series to the oldest and stops before 0, the constant.
        for (int v = dataset->v - 1; v > 0; v--) {
            if (!mappable(v)) continue;
            offered.push_back(v);
            names = g_list_append(names, dataset->varname[v]);
            // "none" holds position 0 of names, so the size of offered after the push equals the
            // series' position there: the third one offered gives 3.
            if (v == mdata_active_var()) preselect = (int) offered.size();
        }
    }
    int chosen = 0;
    int resp = map_options_dialog(names, preselect, opts, &chosen);
    // Frees the list cells only; the names belong to the dataset, and "none" is a literal.
    g_list_free(names);
    // A negative answer means the dialog was given up, so nothing is drawn.
    if (resp < 0) {
        sikvo_bundle_destroy(opts);
        return;
    }
    const double *values = nullptr;
    if (chosen > 0) values = dataset->Z[chosen];
    else sikvo_bundle_set_int(opts, "tics", 1);
    // With no series chosen, values stays NULL and the map is drawn as outlines with "tics" set in
    // the options.
    int err = geoplot_driver(mapfile, nullptr, chosen, values, dataset, opts);
    if (err) {
        gui_errmsg(err);
    } else {
        gchar *base = g_path_get_basename(mapfile);
        // The window needs the map's name, so it goes into the options before gnuplot_show_map
        // reads them.
        sikvo_bundle_set_string(opts, "mapname", base);
        g_free(base);
        gnuplot_show_map(opts);
    }
    sikvo_bundle_destroy(opts);
}
