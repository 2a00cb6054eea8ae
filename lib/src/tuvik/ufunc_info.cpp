// Facts about user functions and their parameters, their code and help.
#include <cmath>
#include <cstring>
#include <string>

#include "sikvo/strutils.h"
#include "ufunc_internal.h"
#include "../pkg/pkg_internal.h"

namespace {

// Answers questions about a user function from its ufunc record and prints its code and help.
// Parameter queries go through param, which gives null for a null function or an index outside 0
// to size - 1; the accessors turn that into null, TYPE_NONE, NAN or 0, so callers need not check
// the index first. The name, description and help strings are borrowed from the record and last
// only while it stays unchanged. Signature, code listing and help text take their wording from the
// shared header and parameter formatters.
const fn_param *param(const ufunc *fn, int i)
{
    return fn != nullptr && i >= 0 && i < (int) fn->params.size() ? &fn->params[i] : nullptr;
}

// A missing function or parameter counts as the flag being unset, so the fn_param_ queries built
// on this yield 0 for it.
bool has_flag(const ufunc *fn, int i, unsigned flag)
{
    const fn_param *p = param(fn, i);
    return p != nullptr && (p->flags & flag);
}

// A code line with its leading tabs widened to tabwidth blanks.
std::string detab(const std::string &line, int tabwidth)
{
    std::string out;
    size_t i = 0;
    for (; i < line.size() && (line[i] == '\t' || line[i] == ' '); i++) {
        // With tabwidth 4, a tab and a blank before "x" become five blanks. A width of zero or
        // less falls back to 2, and tabs after the first other character stay as they are.
        out += line[i] == '\t' ? std::string(tabwidth > 0 ? tabwidth : 2, ' ') : " ";
    }
    return out + line.substr(i);
}

} // namespace

const char *user_func_get_name(const ufunc *fn) { return fn ? fn->name.c_str() : nullptr; }
// Empty help is reported as null, so a caller has one test for "no help".
const char *user_func_get_docstr(const ufunc *fn) { return fn && !fn->help.empty() ? fn->help.c_str() : nullptr; }
function_package *sikvo_function_get_package(const ufunc *fn) { return fn ? fn->pkg : nullptr; }
// The && reduces the masked bit to 0 or 1: UF_MENU_ONLY is 4, yet the result is 1.
int user_func_is_menu_only(const ufunc *fn) { return fn && (fn->flags & UF_MENU_ONLY); }
int user_func_is_noprint(const ufunc *fn) { return fn && (fn->flags & UF_NOPRINT); }
int user_func_must_assign(const ufunc *fn) { return fn && (fn->flags & UF_MUST_ASSIGN); }
int user_func_is_private(const ufunc *fn) { return fn && (fn->flags & UF_PRIVATE); }
int user_func_get_return_type(const ufunc *fn) { return fn ? fn->rettype : TYPE_NONE; }
int fn_n_params(const ufunc *fn) { return fn ? (int) fn->params.size() : 0; }

int fn_param_type(const ufunc *fn, int i)
{
    const fn_param *p = param(fn, i);
    return p ? p->type : TYPE_NONE;
}

const char *fn_param_name(const ufunc *fn, int i)
{
    const fn_param *p = param(fn, i);
    return p ? p->name.c_str() : nullptr;
}

const char *fn_param_descrip(const ufunc *fn, int i)
{
    const fn_param *p = param(fn, i);
    return p && !p->descrip.empty() ? p->descrip.c_str() : nullptr;
}

int fn_param_optional(const ufunc *fn, int i) { return has_flag(fn, i, FP_OPTIONAL); }
int fn_param_automatic(const ufunc *fn, int i) { return has_flag(fn, i, FP_AUTO); }
int fn_param_const(const ufunc *fn, int i) { return has_flag(fn, i, FP_CONST); }
int fn_param_uses_xlist(const ufunc *fn, int i) { return has_flag(fn, i, FP_XLIST); }
int fn_param_uses_mylist(const ufunc *fn, int i) { return has_flag(fn, i, FP_MYLIST); }

// NAN means either that there is no such parameter or that no limit was set, since the limits
// start out as NAN.
double fn_param_minval(const ufunc *fn, int i)
{
    const fn_param *p = param(fn, i);
    return p ? p->min : NAN;
}

double fn_param_maxval(const ufunc *fn, int i)
{
    const fn_param *p = param(fn, i);
    return p ? p->max : NAN;
}

double fn_param_step(const ufunc *fn, int i)
{
    const fn_param *p = param(fn, i);
    return p ? p->step : NAN;
}

// Gives the stored value only when has_default is set; a NAN result alone does not tell a missing
// default from one that is NAN, which fn_param_has_default does.
double fn_param_default(const ufunc *fn, int i)
{
    const fn_param *p = param(fn, i);
    return p && p->has_default ? p->deflt : NAN;
}

int fn_param_has_default(const ufunc *fn, int i)
{
    const fn_param *p = param(fn, i);
    return p && p->has_default;
}

// The array belongs to this function and is reused by the next call on the same thread, while the
// strings belong to the record. n must not be null, as it is written even when there are no
// labels.
const char **fn_param_value_labels(const ufunc *fn, int i, int *n)
{
    const fn_param *p = param(fn, i);
    *n = 0;
    if (p == nullptr || p->labels.empty()) return nullptr;
    static thread_local std::vector<const char *> ptrs;
    ptrs.clear();
    for (const std::string &s : p->labels) ptrs.push_back(s.c_str());
    *n = (int) ptrs.size();
    return ptrs.data();
}

char *sikvo_function_get_signature(const ufunc *fn)
{
    // strdup gives the caller its own copy, to be released with free; the std::string it is made
    // from ends with this statement.
    return fn ? strdup(ufunc_header_text(*fn).c_str()) : nullptr;
}

int sikvo_function_print_code(const ufunc *fn, int tabwidth, PRN *prn)
{
    if (fn == nullptr) return ERR_INVALID_ARG;
    pprintf(prn, "function %s\n", ufunc_header_text(*fn).c_str());
    // Each line is passed as an argument to "%s" and not as the format, so a percent sign in the
    // code prints as itself.
    for (const std::string &line : fn->lines) pprintf(prn, "%s\n", detab(line, tabwidth).c_str());
    pputs(prn, "end function\n");
    return 0;
}

int user_function_help(const char *name, sikvo_opt opt, PRN *prn)
{
    ufunc *fn = get_user_function_by_name(name);
    if (fn == nullptr) {
        sikvo_errmsg_sprintf("%s: no such function", name ? name : "");
        return ERR_INVALID_ARG;
    }
    bool markup = opt & OPT_M;
    const function_package *pkg = fn->pkg;
    if (pkg != nullptr) {
        pprintf(prn, markup ? "<@itl=\"Function\">: %s\n" : "Function: %s\n", fn->name.c_str());
        pprintf(prn, markup ? "<@itl=\"Package\">: %s %s (%s)\n" : "Package: %s %s (%s)\n",
                pkg->name.c_str(), pkg->version.c_str(), pkg->date.c_str());
        pprintf(prn, markup ? "<@itl=\"Author\">: %s\n" : "Author: %s\n", pkg->author.c_str());
    } else {
        pprintf(prn, "Function: %s\n", fn->name.c_str());
    }
    pputs(prn, "\nParameters:\n");
    if (fn->params.empty()) pputs(prn, " none\n");
    for (const fn_param &p : fn->params) pprintf(prn, " %s\n", ufunc_param_text(p).c_str());
    pprintf(prn, "\nReturn value: %s\n", ufunc_word_of_type(fn->rettype).c_str());
    // With OPT_G the package's GUI help comes first if it has any; otherwise the function's own
    // help is used, then the package's general help, then nothing, which drops the section.
    std::string help = pkg && (opt & OPT_G) && !pkg->gui_help.empty() ? pkg->gui_help
                     : !fn->help.empty() ? fn->help : pkg ? pkg->help : "";
    if (!help.empty()) pprintf(prn, "\nHelp text:\n%s\n", help.c_str());
    return 0;
}
