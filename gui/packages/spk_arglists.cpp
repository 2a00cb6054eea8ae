// The arguments of the last call of each package function in this session.
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <glib.h>

#include "spk_arglists.h"

struct arglist_ {
    char pkgname[32];
    const ufunc *func;                  // borrowed: with pkgname, the key
    std::vector<std::string> vals;
    std::vector<bool> set;
};

namespace {

std::vector<std::unique_ptr<arglist>> arglists;

// The temporary list of the selected series is never remembered: the next
// call takes the selection of its own moment.
const char *k_tmp_list = "LTmp___";

} // namespace

arglist *arglist_new(const char *pkgname, const ufunc *func, int n)
{
    auto a = std::make_unique<arglist>();
    g_strlcpy(a->pkgname, pkgname ? pkgname : "", sizeof a->pkgname);
    a->func = func;
    a->vals.resize(n > 0 ? n : 0);
    a->set.resize(a->vals.size(), false);
    arglists.push_back(std::move(a));
    return arglists.back().get();
}

arglist *arglist_lookup(const char *pkgname, const ufunc *func)
{
    char key[32];
    g_strlcpy(key, pkgname ? pkgname : "", sizeof key);
    for (auto &a : arglists) {
        if (a->func == func && strcmp(a->pkgname, key) == 0) return a.get();
    }
    return nullptr;
}

int arglist_record_arg(arglist *a, int i, const char *text)
{
    if (a == nullptr || i < 0 || i >= (int) a->vals.size()) return ERR_BAD_DATA;
    bool keep = text != nullptr && strcmp(text, k_tmp_list) != 0;
    a->vals[i] = keep ? text : "";
    a->set[i] = keep;
    return 0;
}

const char *arglist_lookup_val(const arglist *a, int i)
{
    if (a == nullptr || i < 0 || i >= (int) a->vals.size() || !a->set[i]) return nullptr;
    return a->vals[i].c_str();
}

void arglist_cleanup(void)
{
    arglists.clear();
}
