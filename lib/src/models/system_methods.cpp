// The estimation methods of equation systems and their names.
#include <strings.h>

#include "sikvo/base.h"
#include "sikvo/system.h"

namespace {
// Translates between method codes and their short and full names, and says whether a system can be
// estimated by a given method. The lookups share one table in which a row's position is the method
// code, so the rows and the SYS_METHOD constants must keep the same order.
struct method_name {
    const char *shortname;
    const char *fullname;
};

const method_name methods[SYS_METHOD_MAX] = {
    {"sur", "Seemingly Unrelated Regressions"},
    {"3sls", "Three-Stage Least Squares"},
    {"fiml", "Full Information Maximum Likelihood"},
    {"liml", "Limited Information Maximum Likelihood"},
    {"ols", "Ordinary Least Squares"},
    {"tsls", "Two-Stage Least Squares"},
    {"wls", "Weighted Least Squares"},
};

bool valid(int m) { return m >= 0 && m < SYS_METHOD_MAX; }
}

const char *system_method_short_string(int method)
{
    return valid(method) ? methods[method].shortname : nullptr;
}

const char *system_method_full_string(int method)
{
    return valid(method) ? methods[method].fullname : nullptr;
}

// Case is ignored. A null or unknown name gives SYS_METHOD_MAX, which the two name functions
// answer with a null pointer.
int system_method_from_string(const char *s)
{
    for (int m = 0; s != nullptr && m < SYS_METHOD_MAX; m++) {
        if (strcasecmp(s, methods[m].shortname) == 0) {
            return m;
        }
    }
    return SYS_METHOD_MAX;
}

int system_supports_method(const equation_system *sys, int method)
{
    if (method < SYS_METHOD_SUR || method > SYS_METHOD_TSLS) return 0;
    // FIML needs an equation or identity for each endogenous variable
    if (sys == nullptr || method != SYS_METHOD_FIML || !sys->ylist_given) return 1;
    // With two equations and one identity, a given ylist must count three series.
    return sys->ylist[0] == sys->neqns + sys->nidents;
}
