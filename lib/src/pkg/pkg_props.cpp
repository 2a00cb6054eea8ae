// Package properties by key, special roles of functions, and the lists
// a package keeps (data files, dependencies).
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>
#include <glib.h>

#include "sikvo/strutils.h"
#include "pkg_internal.h"
#include "../tuvik/ufunc_internal.h"

namespace {

// Maps text keys to the fields of a package record, so callers can read and set them through
// variadic argument lists, and decides which functions may take a special role. A key first goes
// through the lookup helpers, because the kind of field found decides which type the next argument
// is read as. Role names set by key pass through function_set_package_role, which checks them, and
// the name lists pass through set_names. A role's position in this table is its number, so the
// order must match the UFUN_ constants; entry 0 is a filler the searches skip.
const char *role_keys[UFUN_ROLE_MAX] = {
    "", "gui-main", "bundle-print", "bundle-plot", "bundle-test", "bundle-fcast", "bundle-extra",
    "gui-precheck", "plot-precheck", "list-maker", "R-setup", "ui-maker",
};

using str_field = std::string function_package_::*;

// Ties a key to a member pointer, so one loop can reach the field in whichever package is passed.
struct string_key {
    const char *key;
    str_field field;
};

const string_key string_keys[] = {
    {"name", &function_package_::name}, {"fname", &function_package_::fname},
    {"version", &function_package_::version}, {"date", &function_package_::date},
    {"author", &function_package_::author}, {"email", &function_package_::email},
    {"description", &function_package_::description}, {"tags", &function_package_::tags},
    {"label", &function_package_::label}, {"menu-attachment", &function_package_::menu_attachment},
    {"help", &function_package_::help}, {"help-fname", &function_package_::help_fname},
    {"gui-help", &function_package_::gui_help}, {"gui-help-fname", &function_package_::gui_help_fname},
    {"sample-script", &function_package_::sample}, {"sample-fname", &function_package_::sample_fname},
    {"provider", &function_package_::provider}, {"R-depends", &function_package_::R_depends},
    {"conflict", &function_package_::conflict},
};

// Searches the plain fields, then the roles. The result points into pkg itself, so writing through
// it changes the record without a check; null tells the caller to try the next kind of field.
std::string *string_prop(function_package *pkg, const char *key)
{
    for (const auto &k : string_keys) {
        if (strcmp(k.key, key) == 0) return &(pkg->*(k.field));
    }
    for (int r = 1; r < UFUN_ROLE_MAX; r++) {
        if (strcmp(role_keys[r], key) == 0) return &pkg->roles[r];
    }
    return nullptr;
}

int *int_prop(function_package *pkg, const char *key, bool *is_bool)
{
    struct int_key {
        const char *key;
        int function_package_::*field;
    };
    static const int_key ints[] = {
        {"data-requirement", &function_package_::dreq},
        {"model-requirement", &function_package_::modelreq},
        {"min-version", &function_package_::minver},
    };
    *is_bool = false;
    for (const auto &k : ints) {
        if (strcmp(k.key, key) == 0) return &(pkg->*(k.field));
    }
    return nullptr;
}

// Kept apart from int_prop because these fields are bool while the argument lists carry an int, so
// both callers convert.
bool *bool_prop(function_package *pkg, const char *key)
{
    if (strcmp(key, "wants-data-access") == 0) return &pkg->data_access;
    if (strcmp(key, "lives-in-subdir") == 0) return &pkg->in_subdir;
    if (strcmp(key, "pdf-help") == 0) return &pkg->pdf_help;
    return nullptr;
}

// The count comes first, then the indexes: functions with indexes 4 and 9 give {2, 4, 9}. The
// block comes from malloc and passes to the caller.
int *index_list(const std::vector<ufunc *> &fns)
{
    int *l = (int *) malloc((fns.size() + 1) * sizeof(int));
    if (l == nullptr) return nullptr;
    l[0] = (int) fns.size();
    for (size_t i = 0; i < fns.size(); i++) l[i + 1] = fns[i]->index;
    return l;
}

// The functions a GUI offers: public ones with no special role but gui-main.
bool offered(const function_package *pkg, const ufunc *f)
{
    if (f->flags & UF_PRIVATE) return false;
    // Starting at 2 passes over gui-main, entry 1 of role_keys: a public main function stays on
    // offer, while one holding, say, bundle-print is left out.
    for (int r = 2; r < UFUN_ROLE_MAX; r++) {
        if (pkg->roles[r] == f->name) return false;
    }
    return true;
}

int list_prop(function_package *pkg, const char *key, int **out)
{
    std::vector<ufunc *> all = ufunc_list(pkg), pick;
    for (ufunc *f : all) {
        bool priv = f->flags & UF_PRIVATE;
        // A key other than publist or privlist falls to offered, so the caller must let through no
        // others than these and gui-publist. publist keeps public functions that hold a special
        // role.
        if (strcmp(key, "publist") == 0 ? !priv : strcmp(key, "privlist") == 0 ? priv : offered(pkg, f)) {
            pick.push_back(f);
        }
    }
    *out = pick.empty() ? nullptr : index_list(pick);
    // Nothing picked is a success with a null list; null with functions picked means malloc
    // failed.
    return pick.empty() || *out ? 0 : ERR_NO_MEMORY;
}

int unknown_key(const char *key)
{
    sikvo_errmsg_sprintf("Unknown package property '%s'", key);
    return ERR_INVALID_ARG;
}

} // namespace

const char *package_role_get_key(int role)
{
    return role > 0 && role < UFUN_ROLE_MAX ? role_keys[role] : nullptr;
}

int function_package_get_properties(function_package *pkg, ...)
{
    if (pkg == nullptr) return ERR_INVALID_ARG;
    va_list ap;
    va_start(ap, pkg);
    int err = 0;
    // The argument list must end with a null key. An error stops the loop at once, since after an
    // unknown key the type of the next argument cannot be told; results stored before that stay
    // with the caller.
    for (const char *key; !err && (key = va_arg(ap, const char *)) != nullptr;) {
        bool is_bool = false;
        // The caller gets its own copy to free, or null for an empty field.
        if (std::string *s = string_prop(pkg, key)) {
            char **out = va_arg(ap, char **);
            *out = s->empty() ? nullptr : strdup(s->c_str());
        } else if (int *i = int_prop(pkg, key, &is_bool)) {
            *va_arg(ap, int *) = *i;
        } else if (bool *b = bool_prop(pkg, key)) {
            *va_arg(ap, int *) = *b ? 1 : 0;
        } else if (strcmp(key, "gui-main-id") == 0) {
            ufunc *f = get_function_from_package(pkg->roles[UFUN_GUI_MAIN].c_str(), pkg);
            *va_arg(ap, int *) = f ? f->index : -1;
        } else if (!strcmp(key, "publist") || !strcmp(key, "privlist") || !strcmp(key, "gui-publist")) {
            err = list_prop(pkg, key, va_arg(ap, int **));
        } else {
            err = unknown_key(key);
        }
    }
    va_end(ap);
    return err;
}

int function_package_set_properties(function_package *pkg, ...)
{
    if (pkg == nullptr) return ERR_INVALID_ARG;
    va_list ap;
    va_start(ap, pkg);
    int err = 0;
    for (const char *key; !err && (key = va_arg(ap, const char *)) != nullptr;) {
        bool is_bool = false;
        int role = 0;
        // Roles are looked for first because string_prop matches their keys too, and would store
        // the name without the checks of function_set_package_role.
        for (int r = 1; r < UFUN_ROLE_MAX; r++) {
            if (strcmp(role_keys[r], key) == 0) role = r;
        }
        if (role > 0) {
            const char *v = va_arg(ap, const char *);
            err = function_set_package_role(v ? v : "", pkg, key, nullptr);
        } else if (std::string *s = string_prop(pkg, key)) {
            const char *v = va_arg(ap, const char *);
            // The name alone is checked among the text fields; a null value is refused here but
            // empties the other fields.
            if (strcmp(key, "name") == 0 && (v == nullptr || !pkg_name_ok(v))) {
                sikvo_errmsg_sprintf("Invalid package name '%s'", v ? v : "");
                err = ERR_BAD_DATA;
            } else {
                *s = v ? v : "";
            }
        } else if (int *i = int_prop(pkg, key, &is_bool)) {
            *i = va_arg(ap, int);
        } else if (bool *b = bool_prop(pkg, key)) {
            *b = va_arg(ap, int) != 0;
        } else {
            err = unknown_key(key);
        }
    }
    va_end(ap);
    return err;
}

// Hands out a pointer into the record, unlike function_package_get_properties, which copies. It
// must not be freed, and holds until the field changes.
const char *function_package_get_string(function_package *pkg, const char *key)
{
    if (pkg == nullptr || key == nullptr) return nullptr;
    std::string *s = string_prop(pkg, key);
    return s && !s->empty() ? s->c_str() : nullptr;
}

const char *function_package_get_name(function_package *pkg)
{
    return pkg ? pkg->name.c_str() : nullptr;
}

int function_package_has_gui_help(function_package *pkg)
{
    return pkg != nullptr && !pkg->gui_help.empty();
}

int function_package_has_PDF_doc(function_package *pkg, char **path)
{
    if (path) *path = nullptr;
    if (pkg == nullptr || !pkg->pdf_help) return 0;
    if (path) {
        // Derived from the package file, without looking whether the PDF exists: /p/foo.spk gives
        // /p/foo.pdf. The caller frees the copy.
        std::string p = pkg->fname;
        if (has_suffix(p.c_str(), ".spk")) p = p.substr(0, p.size() - 4);
        *path = strdup((p + ".pdf").c_str());
    }
    return 1;
}

namespace {

char **borrowed_array(std::vector<std::string> &v, std::vector<char *> &ptrs, int *n)
{
    // The pointers lead into the strings of v and are rebuilt on each call, so an array from an
    // earlier call must not be used after the next one or after the list is set anew. There is no
    // closing null; n holds the count.
    ptrs.clear();
    for (std::string &s : v) ptrs.push_back(s.data());
    *n = (int) v.size();
    return v.empty() ? nullptr : ptrs.data();
}

int set_names(std::vector<std::string> &v, char **names, int n, bool pkgnames)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) {
        std::string s = names[i] ? names[i] : "";
        // Dependencies follow the package name rule. Data files may hold dots and spaces, but a
        // slash, a backslash or the bare name ".." is refused.
        bool ok = pkgnames ? pkg_name_ok(s) : !s.empty() && s.find('/') == std::string::npos &&
                                                   s.find('\\') == std::string::npos && s != "..";
        if (!ok) {
            sikvo_errmsg_sprintf("Invalid name '%s'", s.c_str());
            return ERR_BAD_DATA;
        }
        out.push_back(s);
    }
    // Assigned after the whole input has passed, so a bad name leaves the old list as it was; n of
    // 0 empties it.
    v = out;
    return 0;
}

} // namespace

char **function_package_get_data_files(function_package *pkg, int *n)
{
    *n = 0;
    return pkg ? borrowed_array(pkg->datafiles, pkg->datafile_ptrs, n) : nullptr;
}

char **function_package_get_depends(function_package *pkg, int *n)
{
    *n = 0;
    return pkg ? borrowed_array(pkg->depends, pkg->depend_ptrs, n) : nullptr;
}

int function_package_set_data_files(function_package *pkg, char **names, int n)
{
    return pkg ? set_names(pkg->datafiles, names, n, false) : ERR_INVALID_ARG;
}

int function_package_set_depends(function_package *pkg, char **names, int n)
{
    return pkg ? set_names(pkg->depends, names, n, true) : ERR_INVALID_ARG;
}

int function_package_set_must_assign(function_package *pkg, const char *fname, int flag)
{
    ufunc *f = get_function_from_package(fname, pkg);
    if (f == nullptr) {
        sikvo_errmsg_sprintf("%s is not a function of the package", fname ? fname : "");
        return ERR_INVALID_ARG;
    }
    if (flag) f->flags |= UF_MUST_ASSIGN;
    else f->flags &= ~UF_MUST_ASSIGN;
    return 0;
}

int function_package_set_gui_attrs(function_package *pkg, const char *fname, int attrs)
{
    ufunc *f = get_function_from_package(fname, pkg);
    if (f == nullptr) {
        sikvo_errmsg_sprintf("%s is not a function of the package", fname ? fname : "");
        return ERR_INVALID_ARG;
    }
    // Both flags are replaced together, so attrs of 0 clears them; other bits in attrs are
    // ignored.
    f->flags &= ~(UF_NOPRINT | UF_MENU_ONLY);
    f->flags |= attrs & (UF_NOPRINT | UF_MENU_ONLY);
    return 0;
}

void function_package_set_editor(function_package *pkg, void *editor)
{
    if (pkg) pkg->editor = editor;
}

void *function_package_get_editor(function_package *pkg)
{
    return pkg ? pkg->editor : nullptr;
}

// ---- roles ----

int function_ok_for_package_role(const char *name, int role)
{
    ufunc *f = get_user_function_by_name(name);
    if (f == nullptr || role <= 0 || role >= UFUN_ROLE_MAX) return 0;
    // Accepts type t or the one numbered right after it, so those two constants must stay
    // neighbours.
    auto first_is = [f](int t) {
        return !f->params.empty() && (f->params[0].type == t || f->params[0].type == t + 1);
    };
    switch (role) {
    case UFUN_GUI_MAIN:
        return 1;
    case UFUN_BUNDLE_PRINT: case UFUN_BUNDLE_PLOT: case UFUN_BUNDLE_TEST:
    case UFUN_BUNDLE_FCAST: case UFUN_BUNDLE_EXTRA:
        return first_is(TYPE_BUNDLE);
    case UFUN_GUI_PRECHECK:
        return f->rettype == TYPE_SCALAR || f->rettype == TYPE_INT || f->rettype == TYPE_BOOL;
    case UFUN_PLOT_PRECHECK:
        // says which of the plots make sense, one element per plot
        return f->rettype == TYPE_MATRIX && first_is(TYPE_BUNDLE);
    case UFUN_LIST_MAKER:
        return f->rettype == TYPE_LIST && f->params.size() <= 1;
    case UFUN_R_SETUP:
        return f->params.empty();
    case UFUN_UI_MAKER:
        return f->rettype == TYPE_BUNDLE && f->params.empty();
    default:
        return 0;
    }
}

int function_set_package_role(const char *fname, function_package *pkg, const char *key, PRN *prn)
{
    if (pkg == nullptr || key == nullptr) return ERR_INVALID_ARG;
    int role = 0;
    for (int r = 1; r < UFUN_ROLE_MAX; r++) {
        if (strcmp(role_keys[r], key) == 0) role = r;
    }
    if (role == 0) return unknown_key(key);
    // An empty name takes the role away, which is how function_package_set_properties clears one
    // when given null.
    if (fname == nullptr || *fname == '\0') {
        pkg->roles[role].clear();
        return 0;
    }
    int err = 0;
    // A name the package does not hold is refused unless it already stands in this role, so
    // setting the recorded value again succeeds. A function that is found must also suit the role.
    if (get_function_from_package(fname, pkg) == nullptr &&
        std::string(fname) != pkg->roles[role]) {
        sikvo_errmsg_sprintf("%s: %s is not a function of the package", key, fname);
        err = ERR_INVALID_ARG;
    } else if (get_function_from_package(fname, pkg) != nullptr &&
               !function_ok_for_package_role(fname, role)) {
        sikvo_errmsg_sprintf("%s: the function %s does not suit this role", key, fname);
        err = ERR_INVALID_ARG;
    }
    if (err) {
        if (prn) pprintf(prn, "%s\n", sikvo_errmsg_get());
        return err;
    }
    pkg->roles[role] = fname;
    return 0;
}
