// Bundle windows: the menus that the package behind a bundle offers.
#include <glib/gi18n.h>

#include "bundle_menus.h"
#include "notyet.h"
#include "sikvo.h"

gpointer get_bundle_special_function(gpointer, const char *) { return nullptr; }

GtkWidget *make_bundle_content_menu(struct windata_ *) { return nullptr; }

GtkWidget *make_bundle_plot_menu(struct windata_ *, int *) { return nullptr; }

int try_exec_bundle_print_function(sikvo_bundle *b, PRN *prn)
{
    const char *creator = b ? sikvo_bundle_get_creator(b) : nullptr;
    function_package *pkg = creator ? get_function_package_by_name(creator) : nullptr;
    const char *fname = pkg ? function_package_get_string(pkg, "bundle-print") : nullptr;
    ufunc *fn = fname ? get_function_from_package(fname, pkg) : nullptr;
    if (fn == nullptr) return E_GENERIC;
    fncall *call = fncall_new(fn, 0);
    // the printer takes the bundle by pointer; the caller's bundle stays as it was
    int err = push_function_arg(call, "__bprint", nullptr, TYPE_BUNDLE, b);
    if (!err) err = sikvo_function_exec(call, TYPE_NONE, dataset, nullptr, prn);
    fncall_destroy(call);
    user_var_delete_by_name("__bprint", nullptr);
    sikvo_error_clear();
    return err;
}
