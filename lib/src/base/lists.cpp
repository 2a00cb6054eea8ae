// Series lists: int arrays with the member count in element 0. The
// separator LISTSEP may stand between the parts of a model list.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sikvo/strutils.h"
#include "sikvo/dataset.h"
#include "sikvo/base.h"

// Allocates n + 1 ints for a list of n members, all 0 to begin with. With n of 0 the result is a
// valid empty list, which is not the same as null. The caller owns it and releases it with free,
// as the list functions here do.
int *sikvo_list_new(int n)
{
    if (n < 0) return nullptr;
    int *list = (int *) calloc((size_t) n + 1, sizeof(int));
    if (list) list[0] = n;
    return list;
}

int *sikvo_null_list(void)
{
    return sikvo_list_new(0);
}

int *sikvo_list_copy(const int *src)
{
    if (src == nullptr) return nullptr;
    int *list = sikvo_list_new(src[0]);
    if (list) memcpy(list, src, ((size_t) src[0] + 1) * sizeof(int));
    return list;
}

// Copies from the 1-based pos to the end: {4, 3, 5, 7, 9} from position 3 gives {2, 7, 9}. A
// position past the end gives null, not an empty list.
int *sikvo_list_copy_from_pos(const int *src, int pos)
{
    if (src == nullptr || pos < 1 || pos > src[0]) return nullptr;
    int n = src[0] - pos + 1;
    int *list = sikvo_list_new(n);
    if (list) {
        for (int i = 0; i < n; i++) list[i + 1] = src[pos + i];
    }
    return list;
}

// New members are 0 and a shorter length drops the tail. The block may move, so other pointers to
// the old list must not be used afterwards.
int *sikvo_list_resize(int **plist, int nterms)
{
    if (plist == nullptr || nterms < 0) return nullptr;
    int old = *plist ? (*plist)[0] : 0;
    int *list = (int *) realloc(*plist, ((size_t) nterms + 1) * sizeof(int));
    if (list == nullptr) {
        // The old list is freed and the caller's pointer cleared, so after a failure nothing is
        // left to free.
        free(*plist);
        *plist = nullptr;
        return nullptr;
    }
    for (int i = old + 1; i <= nterms; i++) list[i] = 0;
    list[0] = nterms;
    *plist = list;
    return list;
}

// Starts a new list if *plist is null. The list may move, so use *plist or the returned pointer
// and no earlier copy.
int *sikvo_list_append_term(int **plist, int v)
{
    if (plist == nullptr) return nullptr;
    if (*plist == nullptr) {
        *plist = sikvo_list_new(0);
        if (*plist == nullptr) return nullptr;
    }
    int n = (*plist)[0];
    if (sikvo_list_resize(plist, n + 1) == nullptr) return nullptr;
    (*plist)[n + 1] = v;
    return *plist;
}

// Works in place and keeps the block's size: deleting position 2 of {3, 4, 6, 8} leaves {2, 4, 8}
// with a 0 in the unused slot.
int sikvo_list_delete_at_pos(int *list, int pos)
{
    if (list == nullptr || pos < 1 || pos > list[0]) return ERR_INVALID_ARG;
    for (int i = pos; i < list[0]; i++) list[i] = list[i + 1];
    list[list[0]] = 0;
    list[0] -= 1;
    return 0;
}

int sikvo_list_sort(int *list)
{
    if (list == nullptr) return ERR_INVALID_ARG;
    std::sort(list + 1, list + 1 + list[0]);
    return 0;
}

// Lists with no member or just one count as consecutive; null does not.
int sikvo_list_is_consecutive(const int *list)
{
    if (list == nullptr) return 0;
    for (int i = 2; i <= list[0]; i++) {
        if (list[i] != list[i - 1] + 1) return 0;
    }
    return 1;
}

// Tells equal (0) from different (1) and gives no order, so it can't serve for sorting. Two nulls
// are equal, but null and an empty list differ.
int sikvo_list_cmp(const int *a, const int *b)
{
    if (a == nullptr || b == nullptr) return a != b;
    if (a[0] != b[0]) return 1;
    for (int i = 1; i <= a[0]; i++) {
        if (a[i] != b[i]) return 1;
    }
    return 0;
}

// Returns the 1-based position of the first match; 0 means absent, so the result also works as a
// truth value.
int in_sikvo_list(const int *list, int k)
{
    if (list == nullptr) return 0;
    for (int i = 1; i <= list[0]; i++) {
        if (list[i] == k) return i;
    }
    return 0;
}

int *sikvo_consecutive_list_new(int lmin, int lmax)
{
    if (lmax < lmin) return nullptr;
    int *list = sikvo_list_new(lmax - lmin + 1);
    if (list) {
        for (int i = 1; i <= list[0]; i++) list[i] = lmin + i - 1;
    }
    return list;
}

// {2, 1, 2} and {1, 5} give {4, 1, 2, LISTSEP, 5}. If one list is null, the result is a plain copy
// of the other, without a separator.
int *sikvo_lists_join_with_separator(const int *a, const int *b)
{
    if (a == nullptr) return sikvo_list_copy(b);
    if (b == nullptr) return sikvo_list_copy(a);
    int *list = sikvo_list_new(a[0] + b[0] + 1);
    if (list == nullptr) return nullptr;
    int k = 1;
    for (int i = 1; i <= a[0]; i++) list[k++] = a[i];
    list[k++] = LISTSEP;
    for (int i = 1; i <= b[0]; i++) list[k++] = b[i];
    return list;
}

int sikvo_list_separator_position(const int *list)
{
    if (list == nullptr) return 0;
    for (int i = 1; i <= list[0]; i++) {
        if (list[i] == LISTSEP) return i;
    }
    return 0;
}

int sikvo_list_has_separator(const int *list)
{
    return sikvo_list_separator_position(list) > 0;
}

// Reads integers split by blanks, tabs or commas: "1, 2 3" gives {3, 1, 2, 3}. Null or empty text
// gives an empty list, while text that is no number gives null and an error.
int *sikvo_list_from_string(const char *s, int *err)
{
    int *list = sikvo_null_list();
    if (err) *err = 0;
    const char *p = s;
    while (p && *p) {
        while (*p == ' ' || *p == ',' || *p == '\t') p++;
        if (*p == '\0') break;
        char *end = nullptr;
        long v = strtol(p, &end, 10);
        if (end == p) {
            if (err) *err = ERR_INVALID_ARG;
            free(list);
            return nullptr;
        }
        sikvo_list_append_term(&list, (int) v);
        p = end;
    }
    return list;
}

int *sikvo_list_from_varnames(const char *s, const dataset_record *dset, int *err)
{
    if (err) *err = 0;
    int *list = sikvo_null_list();
    const char *p = s;
    // A failed append leaves list null, which ends the loop here and is reported as ERR_NO_MEMORY
    // after it.
    while (list != nullptr && p != nullptr && *p) {
        p += strspn(p, " ,\t\n");
        const size_t len = strcspn(p, " ,\t\n");
        if (len == 0) break;
        const std::string name(p, len);
        const int v = current_series_index(dset, name.c_str());
        if (v < 0) {
            sikvo_errmsg_sprintf("'%s' is not the name of a series", name.c_str());
            if (err) *err = ERR_UNKNOWN_SERIES;
            free(list);
            return nullptr;
        }
        sikvo_list_append_term(&list, v);
        p += len;
    }
    if (list == nullptr && err) *err = ERR_NO_MEMORY;
    return list;
}

// A null or empty list gives an empty string.
char *sikvo_list_to_numeric_string(const int *list)
{
    std::string s;
    for (int i = 1; list && i <= list[0]; i++) {
        if (i > 1) s += ' ';
        s += (list[i] == LISTSEP) ? std::string(";") : std::to_string(list[i]);
    }
    return sikvo_strdup(s.c_str());
}

int *sikvo_list_add(const int *a, const int *b)
{
    // a followed by b's members that are not in a
    int *list = sikvo_list_copy(a ? a : b);
    if (a == nullptr || list == nullptr) return list;
    for (int i = 1; b && i <= b[0]; i++) {
        // The test is against the growing result, so a member repeated in b is added once: {2, 1,
        // 3} and {3, 3, 4, 4} give {3, 1, 3, 4}. When a is null, b is copied as it stands, repeats
        // included.
        if (!in_sikvo_list(list, b[i])) sikvo_list_append_term(&list, b[i]);
    }
    return list;
}

int *sikvo_list_union(const int *a, const int *b)
{
    return sikvo_list_add(a, b);
}

// The names, each with a space before it, so the text starts with one. An empty list also gives
// null but leaves *err at 0, so check *err to tell it from a failure. The caller must pass err and
// release the text with g_free.
char *sikvo_list_to_string(const int *list, const dataset_record *dset, int *err)
{
    *err = 0;
    if (list == nullptr || list[0] == 0) {
        return nullptr;
    }
    std::string s;
    for (int i = 1; i <= list[0]; i++) {
        int v = list[i];
        if (dset == nullptr || v < 0 || v >= dset->v) {
            *err = ERR_INVALID_ARG;
            return nullptr;
        }
        s += " ";
        s += dset->varname[v];
    }
    return g_strdup(s.c_str());
}
