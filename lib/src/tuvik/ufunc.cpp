// User functions: headers with their parameter declarations, the function
// table (free functions and those of packages), definition in scripts,
// and calls with argument binding, defaults, limits and references.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sikvo/bundle.h"
#include "sikvo/pkg.h"
#include "sikvo/genr.h"
#include "sikvo/strutils.h"
#include "tuvik_internal.h"
#include "ufunc_internal.h"
#include "../pkg/pkg_internal.h"

namespace {

// The table: slots keep their index for the run; an emptied slot is NULL.
std::vector<std::unique_ptr<ufunc>> slots;
// Holds live names only: each value is the index of a filled slot, which lets lookups dereference
// the slot without a null test. drop_slot and ufunc_register change both containers together to
// keep this so.
std::map<std::string, int> by_name;
// Set from an accepted header until "end function", a nested "function" line or an abort; being
// non-null is what marks a definition as open.
std::unique_ptr<ufunc> compiling_fn;
// While this is set, a definition finished in a script belongs to that package, and its name is
// checked on the package's behalf.
function_package *current_pkg = nullptr;

// One table serves both directions: ufunc_type_of_word reads it by word, ufunc_word_of_type by
// type. The reference words carry exactly one space before the star, the form to which
// ufunc_type_of_word brings its input before comparing.
const std::vector<std::pair<const char *, int>> &type_words()
{
    static const std::vector<std::pair<const char *, int>> types = {
        {"scalar", TYPE_SCALAR}, {"series", TYPE_SERIES}, {"matrix", TYPE_MATRIX},
        {"list", TYPE_LIST}, {"string", TYPE_STRING}, {"bundle", TYPE_BUNDLE},
        {"void", TYPE_VOID}, {"bool", TYPE_BOOL}, {"int", TYPE_INT}, {"obs", TYPE_OBS},
        {"strings", TYPE_STRINGS}, {"matrices", TYPE_MATRICES}, {"bundles", TYPE_BUNDLES},
        {"lists", TYPE_LISTS}, {"arrays", TYPE_ARRAYS},
        {"scalar *", TYPE_SCALAR_REF}, {"series *", TYPE_SERIES_REF},
        {"matrix *", TYPE_MATRIX_REF}, {"list *", TYPE_LIST_REF}, {"string *", TYPE_STRING_REF},
        {"bundle *", TYPE_BUNDLE_REF}, {"strings *", TYPE_STRINGS_REF},
        {"matrices *", TYPE_MATRICES_REF}, {"bundles *", TYPE_BUNDLES_REF},
        {"lists *", TYPE_LISTS_REF}, {"arrays *", TYPE_ARRAY_REF},
    };
    return types;
}

bool is_scalar_like(int t) { return t == TYPE_SCALAR || t == TYPE_BOOL || t == TYPE_INT || t == TYPE_OBS; }

// The closing range test takes in the string, strings, matrices, bundles and lists references, so
// it depends on those constants lying between TYPE_STRING_REF and TYPE_LISTS_REF, with no value
// type among them.
bool is_ref_type(int t)
{
    return t == TYPE_SCALAR_REF || t == TYPE_SERIES_REF || t == TYPE_MATRIX_REF ||
        t == TYPE_LIST_REF || t == TYPE_BUNDLE_REF || t == TYPE_ARRAY_REF ||
        (t >= TYPE_STRING_REF && t <= TYPE_LISTS_REF);
}

// The value type behind a reference type.
int deref_type(int t)
{
    switch (t) {
    case TYPE_SCALAR_REF: return TYPE_SCALAR;
    case TYPE_SERIES_REF: return TYPE_SERIES;
    case TYPE_MATRIX_REF: return TYPE_MATRIX;
    case TYPE_LIST_REF: return TYPE_LIST;
    case TYPE_BUNDLE_REF: return TYPE_BUNDLE;
    case TYPE_STRING_REF: return TYPE_STRING;
    case TYPE_STRINGS_REF: return TYPE_STRINGS;
    case TYPE_MATRICES_REF: return TYPE_MATRICES;
    case TYPE_BUNDLES_REF: return TYPE_BUNDLES;
    case TYPE_LISTS_REF: return TYPE_LISTS;
    case TYPE_ARRAY_REF: return TYPE_ARRAYS;
    default: return t;
    }
}

bool is_ident(const std::string &s)
{
    // The length stays below VNAMELEN so that the name and its terminating zero fit a buffer of
    // that size. The first character has to be a letter: "_x" is refused, "x_1" passes.
    if (s.empty() || s.size() >= VNAMELEN || !isalpha((unsigned char) s[0])) return false;
    for (char c : s) {
        if (!isalnum((unsigned char) c) && c != '_') return false;
    }
    return true;
}

// Reads a quoted text starting at s[i] == '"'; i ends after the closing quote.
bool read_quoted(const std::string &s, size_t &i, std::string &out)
{
    out.clear();
    for (i++; i < s.size(); i++) {
        // A backslash gives the next character as it stands, so \n yields the letter n and not a
        // line break. This undoes what quote_text adds.
        if (s[i] == '\\' && i + 1 < s.size()) {
            out += s[++i];
        } else if (s[i] == '"') {
            i++;
            return true;
        } else {
            out += s[i];
        }
    }
    return false;
}

// The group from s[i] (an opening bracket) to its closing partner.
bool read_group(const std::string &s, size_t &i, char close, std::string &out)
{
    // Groups do not nest: the first closing character outside quotes ends the group. Quoted parts
    // are skipped with their escapes, so the label in {"a}b"} does not end it early.
    size_t start = ++i;
    bool quoted = false;
    for (; i < s.size(); i++) {
        if (quoted) {
            if (s[i] == '\\') i++;
            else if (s[i] == '"') quoted = false;
        } else if (s[i] == '"') {
            quoted = true;
        } else if (s[i] == close) {
            out = s.substr(start, i - start);
            i++;
            return true;
        }
    }
    return false;
}

void skip_space(const std::string &s, size_t &i)
{
    while (i < s.size() && isspace((unsigned char) s[i])) i++;
}

std::string number_text(double x)
{
    // NaN becomes NA, the word that read_attribute turns back into NaN. The g_ascii call writes a
    // decimal point whatever the locale, as the reading side expects.
    if (std::isnan(x)) return "NA";
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    return g_ascii_formatd(buf, sizeof buf, "%.15g", x);
}

std::string quote_text(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        // Escaping the quote and the backslash is enough for read_quoted to give the same text
        // back: a"b is written as "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

int param_error(const std::string &decl, const std::string &why)
{
    sikvo_errmsg_sprintf("Invalid parameter '%s': %s", decl.c_str(), why.c_str());
    return ERR_PARSE;
}

// p.type must be set before this runs, since xlist, mylist and the numeric keys are accepted or
// refused by type. Limits are only stored here; whether they fit together is left to
// ufunc_check_param, as the attributes may come in any order.
int read_attribute(const std::string &item, fn_param &p, const std::string &decl)
{
    if (item == "null" || item == "optional") {
        p.flags |= FP_OPTIONAL;
        return 0;
    }
    if (item == "auto") {
        p.flags |= FP_AUTO;
        return 0;
    }
    if (item == "xlist" || item == "mylist") {
        if (p.type != TYPE_INT) return param_error(decl, item + " needs an int parameter");
        p.flags |= item == "xlist" ? FP_XLIST : FP_MYLIST;
        return 0;
    }
    size_t eq = item.find('=');
    // Without an equals sign eq is npos and substr takes the whole item; the test on eq then
    // refuses it, even a bare "min".
    std::string key = tuvik_trim(item.substr(0, eq));
    if (eq == std::string::npos || (key != "min" && key != "max" && key != "default" && key != "step")) {
        return param_error(decl, "unknown attribute '" + item + "'");
    }
    if (!is_scalar_like(p.type)) return param_error(decl, key + " is only for numbers");
    std::string v = tuvik_trim(item.substr(eq + 1));
    double x = NAN;
    // NA leaves x as NaN. For min, max and step that means none is set, while default=NA still
    // sets has_default and so lets the argument be left out.
    if (v != "NA") {
        char *end = nullptr;
        x = g_ascii_strtod(v.c_str(), &end);
        // The whole text has to be used up, so "3x" fails on the x; isfinite also refuses the
        // infinities and NaNs that strtod accepts.
        if (v.empty() || end == nullptr || *end != '\0' || !std::isfinite(x)) {
            return param_error(decl, "'" + v + "' is not a number");
        }
    }
    if (key == "min") p.min = x;
    else if (key == "max") p.max = x;
    else if (key == "step") p.step = x;
    else {
        p.deflt = x;
        p.has_default = true;
    }
    return 0;
}

int read_labels(const std::string &text, fn_param &p, const std::string &decl)
{
    for (const std::string &item : tuvik_split_args(text)) {
        size_t i = 0;
        std::string lab;
        // i has to reach the end of the item, otherwise text after the closing quote would be
        // dropped unnoticed.
        if (item.empty() || item[0] != '"' || !read_quoted(item, i, lab) || i != item.size()) {
            return param_error(decl, "value labels are quoted texts");
        }
        p.labels.push_back(lab);
    }
    return 0;
}

} // namespace

// NaN stands for an absent limit or step, hence the isnan tests before the comparisons.
// parse_param calls this last, once attributes and labels are both in place.
int ufunc_check_param(const fn_param &p, const std::string &decl)
{
    bool range = !std::isnan(p.min) && !std::isnan(p.max);
    if (range && p.min > p.max) return param_error(decl, "the minimum is above the maximum");
    if (p.has_default && !std::isnan(p.deflt)) {
        if ((!std::isnan(p.min) && p.deflt < p.min) || (!std::isnan(p.max) && p.deflt > p.max)) {
            return param_error(decl, "the default lies outside the limits");
        }
    }
    if (!std::isnan(p.step) && p.step <= 0) return param_error(decl, "the step must be positive");
    if (!p.labels.empty()) {
        if (p.type != TYPE_INT || !range) return param_error(decl, "value labels need an int with min and max");
        // One label for each whole value: min=1 and max=3 need 3 - 1 + 1 = 3 labels.
        if ((double) p.labels.size() != p.max - p.min + 1) {
            return param_error(decl, "there must be one value label per value from min to max");
        }
    }
    return 0;
}

namespace {

// Reads left to right with i as the shared position: optional const, type word, optional star,
// name, then [attributes], {labels} and "description", each optional but in that order. For int
// n[min=1,default=2] the words are int and n, and the two items of the group go one by one to
// read_attribute.
int parse_param(const std::string &decl, fn_param &p)
{
    std::string s = decl;
    size_t i = 0;
    auto word = [&]() {
        skip_space(s, i);
        size_t a = i;
        while (i < s.size() && (isalnum((unsigned char) s[i]) || s[i] == '_')) i++;
        return s.substr(a, i - a);
    };
    std::string w = word();
    if (w == "const") {
        p.flags |= FP_CONST;
        w = word();
    }
    skip_space(s, i);
    bool ref = i < s.size() && s[i] == '*';
    if (ref) i++;
    p.type = ufunc_type_of_word(w + (ref ? " *" : ""));
    // The word void is found in the table, but it is a return type only.
    if (p.type < 0 || p.type == TYPE_VOID) return param_error(decl, "unknown type '" + w + "'");
    p.name = word();
    if (!is_ident(p.name)) return param_error(decl, "a name is needed");
    skip_space(s, i);
    std::string group;
    if (i < s.size() && s[i] == '[') {
        if (!read_group(s, i, ']', group)) return param_error(decl, "unmatched '['");
        for (const std::string &item : tuvik_split_args(group)) {
            int err = read_attribute(item, p, decl);
            if (err) return err;
        }
        skip_space(s, i);
    }
    if (i < s.size() && s[i] == '{') {
        if (!read_group(s, i, '}', group)) return param_error(decl, "unmatched '{'");
        int err = read_labels(group, p, decl);
        if (err) return err;
        skip_space(s, i);
    }
    if (i < s.size() && s[i] == '"') {
        if (!read_quoted(s, i, p.descrip)) return param_error(decl, "unmatched quote");
        skip_space(s, i);
    }
    // Text left over means a part that is unknown, repeated or out of order, such as attributes
    // after labels.
    if (i != s.size()) return param_error(decl, "unexpected '" + s.substr(i) + "'");
    return ufunc_check_param(p, decl);
}

int bad_header(const std::string &h)
{
    // The parameter's own message is copied first because the next message replaces it; appended
    // afterwards, it gives the user both the header and the reason.
    std::string keep = sikvo_errmsg_is_set() ? sikvo_errmsg_get() : "";
    sikvo_errmsg_sprintf("Invalid function definition: 'function %s'", h.c_str());
    if (!keep.empty()) sikvo_errmsg_append(keep.c_str());
    return ERR_PARSE;
}

// rest may be the very string that text refers to.
std::string first_word(const std::string &text, std::string *rest)
{
    size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos) {
        if (rest) rest->clear();
        return "";
    }
    size_t b = text.find_first_of(" \t(", a);
    // w is taken before *rest is assigned; when both names refer to one string, the other order
    // would read the changed text. A bracket ends the word without being consumed: "f(x)" gives f
    // and leaves "(x)".
    std::string w = text.substr(a, b == std::string::npos ? std::string::npos : b - a);
    if (rest) *rest = b == std::string::npos ? "" : tuvik_trim(text.substr(b));
    return w;
}

bool opens_or_ends_definition(const std::string &line)
{
    std::string rest;
    std::string w = first_word(line, &rest);
    return w == "function" || (w == "end" && first_word(rest, nullptr) == "function");
}

void drop_slot(int index)
{
    // The slot is only emptied. Erasing it from the vector would shift the later functions and
    // spoil the indexes held in by_name and in the functions themselves.
    if (index < 0 || index >= (int) slots.size() || !slots[index]) return;
    by_name.erase(slots[index]->name);
    slots[index].reset();
}

int finish_function(void)
{
    // Moving the function out closes the definition before it is compiled, so a body that fails is
    // discarded and later lines are no longer collected into it.
    std::unique_ptr<ufunc> fn = std::move(compiling_fn);
    int err = ufunc_compile(*fn);
    if (err) return err;
    fn->pkg = current_pkg;
    return ufunc_register(std::move(fn));
}

} // namespace

// ---- types and headers ----

int ufunc_type_of_word(const std::string &w)
{
    std::string k = w;
    size_t star = k.find('*');
    // Both "matrix*" and "matrix  *" become "matrix *"; whatever follows the star is ignored.
    if (star != std::string::npos) k = tuvik_trim(k.substr(0, star)) + " *";
    for (const auto &tw : type_words()) {
        if (k == tw.first) return tw.second;
    }
    return -1;
}

std::string ufunc_word_of_type(int type)
{
    for (const auto &tw : type_words()) {
        if (tw.second == type) return tw.first;
    }
    return "void";
}

// Takes an optional return type, the name and a bracketed parameter list. For "scalar f(series x)"
// the first word is scalar, the second f, and rest is left as "(series x)", whose outer brackets
// are cut before splitting. With no type word, fn.rettype keeps the value it came with.
int ufunc_parse_header(const std::string &header, ufunc &fn)
{
    std::string h = tuvik_trim(header);
    std::string rest;
    std::string w = first_word(h, &rest);
    int t = ufunc_type_of_word(w);
    if (t >= 0) {
        // Reached when the star is written against the word, as in "series*": a function cannot
        // return a reference.
        if (is_ref_type(t)) return bad_header(h);
        fn.rettype = t;
        w = first_word(rest, &rest);
    }
    fn.name = w;
    if (!is_ident(fn.name) || rest.empty() || rest[0] != '(' || rest.back() != ')') {
        return bad_header(h);
    }
    fn.params.clear();
    // bad_header appends a message that is already set, so one left over from earlier work would
    // be shown as the reason for a parameter's failure.
    sikvo_error_clear();
    for (const std::string &decl : tuvik_split_args(rest.substr(1, rest.size() - 2))) {
        fn_param p;
        if (decl.empty() || parse_param(decl, p)) return bad_header(h);
        for (const fn_param &q : fn.params) {
            if (q.name == p.name) {
                sikvo_errmsg_sprintf("The parameter name '%s' is used twice", p.name.c_str());
                return bad_header(h);
            }
        }
        fn.params.push_back(std::move(p));
    }
    return 0;
}

// Writes a declaration that parse_param accepts, with the parts in the order it reads them, so a
// change to one needs a matching change in the other. An int n with minimum 1 and default 2 comes
// out as "int n [min=1, default=2]".
std::string ufunc_param_text(const fn_param &p)
{
    std::string out = (p.flags & FP_CONST) ? "const " : "";
    std::string tw = ufunc_word_of_type(p.type);
    if (tw.back() == '*') out += tw + p.name;
    else out += tw + " " + p.name;
    std::vector<std::string> attrs;
    if (p.flags & FP_OPTIONAL) attrs.push_back("null");
    if (p.flags & FP_AUTO) attrs.push_back("auto");
    if (p.flags & FP_XLIST) attrs.push_back("xlist");
    if (p.flags & FP_MYLIST) attrs.push_back("mylist");
    if (!std::isnan(p.min)) attrs.push_back("min=" + number_text(p.min));
    if (!std::isnan(p.max)) attrs.push_back("max=" + number_text(p.max));
    if (p.has_default) attrs.push_back("default=" + number_text(p.deflt));
    if (!std::isnan(p.step)) attrs.push_back("step=" + number_text(p.step));
    if (!attrs.empty()) {
        out += " [";
        for (size_t i = 0; i < attrs.size(); i++) out += (i ? ", " : "") + attrs[i];
        out += "]";
    }
    if (!p.labels.empty()) {
        out += " {";
        for (size_t i = 0; i < p.labels.size(); i++) out += (i ? ", " : "") + quote_text(p.labels[i]);
        out += "}";
    }
    if (!p.descrip.empty()) out += " " + quote_text(p.descrip);
    return out;
}

std::string ufunc_header_text(const ufunc &fn)
{
    std::string out = ufunc_word_of_type(fn.rettype) + " " + fn.name + "(";
    for (size_t i = 0; i < fn.params.size(); i++) {
        out += (i ? ", " : "") + ufunc_param_text(fn.params[i]);
    }
    return out + ")";
}

int ufunc_compile(ufunc &fn)
{
    // sikvo_function_append_line acts on such lines at once and does not store them, but text that
    // comes through tuvik_function_define has not passed that filter.
    for (const std::string &line : fn.lines) {
        if (opens_or_ends_definition(line)) {
            sikvo_errmsg_sprintf("%s: a line of the function opens or ends a definition",
                                 fn.name.c_str());
            return ERR_PARSE;
        }
    }
    int err = 0;
    tuvik_block *b = tuvik_block_build(fn.lines, &err);
    if (err) {
        std::string where = "In function " + fn.name;
        sikvo_errmsg_append(where.c_str());
        return err;
    }
    fn.body.reset(b);
    return 0;
}

// ---- the table ----

int ufunc_name_check(const std::string &name, const function_package *pkg)
{
    auto it = by_name.find(name);
    if (it == by_name.end()) return 0;
    const ufunc *old = slots[it->second].get();
    // A free function gives way to any newcomer, a package's function only to the same package. So
    // a script cannot replace a function of a loaded package, while the package can replace a
    // script's function of the same name.
    if (old->pkg == nullptr || old->pkg == pkg) return 0;
    sikvo_errmsg_sprintf("The function %s is already defined by the package %s", name.c_str(),
                         pkg_name_of(old->pkg));
    return E_GENERIC;
}

// A replaced function is not overwritten in place: with three slots, redefining the one in slot 1
// empties slot 1 and puts the new function in slot 3. A holder of the old index then finds nullptr
// and not a different function. Growing the vector moves its pointers, but the ufunc objects keep
// their addresses.
int ufunc_register(std::unique_ptr<ufunc> fn)
{
    int err = ufunc_name_check(fn->name, fn->pkg);
    if (err) return err;
    auto it = by_name.find(fn->name);
    if (it != by_name.end()) drop_slot(it->second);
    fn->index = (int) slots.size();
    by_name[fn->name] = fn->index;
    slots.push_back(std::move(fn));
    return 0;
}

void ufunc_release_package(function_package *pkg, bool keep)
{
    for (auto &s : slots) {
        if (!s || s->pkg != pkg) continue;
        // Kept functions become free ones. They lose UF_PRIVATE because the check at the call
        // would otherwise admit only callers that are free functions themselves.
        if (keep) {
            s->pkg = nullptr;
            s->flags &= ~UF_PRIVATE;
        } else {
            // drop_slot leaves the size of the vector alone, so the loop over it stays valid.
            drop_slot(s->index);
        }
    }
    if (current_pkg == pkg) current_pkg = nullptr;
}

// A null pkg selects the free functions, which is how n_free_functions uses it.
std::vector<ufunc *> ufunc_list(const function_package *pkg)
{
    std::vector<ufunc *> out;
    for (auto &s : slots) {
        if (s && s->pkg == pkg) out.push_back(s.get());
    }
    return out;
}

function_package *ufunc_current_package(void) { return current_pkg; }

void set_current_function_package(function_package *pkg) { current_pkg = pkg; }

// ---- definitions in scripts ----

int tuvik_function_start(const char *header)
{
    std::string h = tuvik_trim(header ? header : "");
    std::string rest;
    std::string w = first_word(h, &rest);
    // "f delete" or "f clear" removes a free function; an unknown name is passed over without an
    // error.
    if (rest == "delete" || rest == "clear") {
        auto it = by_name.find(w);
        if (it != by_name.end()) {
            if (slots[it->second]->pkg != nullptr) {
                sikvo_errmsg_sprintf("%s belongs to the package %s: unload the package instead",
                                     w.c_str(), pkg_name_of(slots[it->second]->pkg));
                return E_GENERIC;
            }
            drop_slot(it->second);
        }
        return 0;
    }
    auto fn = std::make_unique<ufunc>();
    int err = ufunc_parse_header(h, *fn);
    if (err) return err;
    // The same check runs again at registration; making it here refuses the header before a body
    // is collected.
    err = ufunc_name_check(fn->name, current_pkg);
    if (err) return err;
    compiling_fn = std::move(fn);
    return 0;
}

int sikvo_compiling_function(void) { return compiling_fn != nullptr; }

// For an ordinary line, 0 means it was stored; for "end function" the result is that of compiling
// and registering. A nested "function" line discards the whole open definition, not just that
// line.
int sikvo_function_append_line(exec_state *s)
{
    if (compiling_fn == nullptr || s == nullptr || s->line == nullptr) return ERR_INVALID_ARG;
    std::string rest;
    std::string w = first_word(s->line, &rest);
    if (w == "end" && first_word(rest, nullptr) == "function") return finish_function();
    if (w == "function") {
        compiling_fn.reset();
        sikvo_errmsg_set("A function cannot be defined inside another");
        return ERR_PARSE;
    }
    compiling_fn->lines.push_back(s->line);
    return 0;
}

void tuvik_abort_function(void)
{
    compiling_fn.reset();
}

// The slots own the functions, so ufunc pointers taken earlier are dead after this, and slot
// numbering starts again from 0.
void sikvo_functions_cleanup(void)
{
    slots.clear();
    by_name.clear();
    compiling_fn.reset();
    current_pkg = nullptr;
    pkg_forget_all();
}

// Counts live functions, whereas n_user_function_slots includes emptied slots and so gives the
// bound for a loop over indexes.
int n_user_functions(void) { return (int) by_name.size(); }

int n_free_functions(void) { return (int) ufunc_list(nullptr).size(); }

int n_user_function_slots(void) { return (int) slots.size(); }

namespace {
// One cursor for the whole program: function_names_init has to come before a new walk, and two
// walks cannot be interleaved.
int next_name_slot = 0;
}

void function_names_init(void) { next_name_slot = 0; }

// Each call resumes after the slot found last, passing over emptied slots and other packages'
// functions. The name belongs to the function and lasts as long as it does; at the end of the walk
// *idx is left unchanged.
const char *next_available_function_name(function_package *pkg, int *idx)
{
    while (next_name_slot < (int) slots.size()) {
        int i = next_name_slot++;
        const ufunc *f = slots[i].get();
        if (f != nullptr && (f->pkg == nullptr || (pkg != nullptr && f->pkg == pkg))) {
            if (idx != nullptr) *idx = i;
            return f->name.c_str();
        }
    }
    return nullptr;
}

std::vector<tuvik_function_text> tuvik_function_texts(void)
{
    std::vector<tuvik_function_text> out;
    for (const auto &nf : by_name) {
        const ufunc &fn = *slots[nf.second];
        if (fn.pkg != nullptr) continue;
        tuvik_function_text t;
        t.name = fn.name;
        t.rettype = ufunc_word_of_type(fn.rettype);
        for (const auto &p : fn.params) t.params.push_back(ufunc_param_text(p));
        t.lines = fn.lines;
        out.push_back(std::move(t));
    }
    return out;
}

int tuvik_function_define(const tuvik_function_text &f)
{
    if (compiling_fn != nullptr) {
        sikvo_errmsg_set("A function cannot be defined inside another");
        return ERR_PARSE;
    }
    // Rebuilds the header as a script would write it: "scalar", "f" and the parameters "series x"
    // and "int n" give "scalar f(series x, int n)". The steps after that are those of a script
    // definition: parse, compile, register.
    std::string header = f.rettype + " " + f.name + "(";
    for (size_t i = 0; i < f.params.size(); i++) header += (i ? ", " : "") + f.params[i];
    auto fn = std::make_unique<ufunc>();
    int err = ufunc_parse_header(header + ")", *fn);
    if (err) return err;
    fn->lines = f.lines;
    err = ufunc_compile(*fn);
    return err ? err : ufunc_register(std::move(fn));
}

ufunc *get_user_function_by_name(const char *name)
{
    if (name == nullptr) return nullptr;
    auto it = by_name.find(name);
    return it == by_name.end() ? nullptr : slots[it->second].get();
}

ufunc *get_user_function_by_index(int i)
{
    // An index inside the range can still give nullptr, when its function was deleted or replaced.
    return i >= 0 && i < (int) slots.size() ? slots[i].get() : nullptr;
}

const char *user_function_name_by_index(int i)
{
    ufunc *fn = get_user_function_by_index(i);
    return fn ? fn->name.c_str() : nullptr;
}

// A null pkg accepts any owner here, while get_function_from_package returns nullptr for it.
int user_function_index_by_name(const char *name, function_package *pkg)
{
    ufunc *fn = get_user_function_by_name(name);
    return fn != nullptr && (pkg == nullptr || fn->pkg == pkg) ? fn->index : -1;
}

ufunc *get_function_from_package(const char *name, function_package *pkg)
{
    ufunc *fn = get_user_function_by_name(name);
    return fn != nullptr && fn->pkg == pkg && pkg != nullptr ? fn : nullptr;
}

// ---- calls ----

namespace {

// The functions running now, innermost last: private functions answer
// only to functions of their own package.
std::vector<const ufunc *> call_stack;

// Ties the stack entry to a scope, so a return after the push also removes it. Copying is ruled
// out because a second destructor would pop another function's entry.
struct call_frame {
    explicit call_frame(const ufunc *fn) { call_stack.push_back(fn); }
    ~call_frame() { call_stack.pop_back(); }
    call_frame(const call_frame &) = delete;
    call_frame &operator=(const call_frame &) = delete;
};

// The series of one function call: series arguments, and series the body
// makes, live in the dataset while the call runs and go when it returns. A
// caller's series that bears an argument's name is renamed out of the way
// meanwhile, so the function sees only its own.
class series_scope {
public:
    // Notes the number of series, the address of the series array and modflag at entry; the
    // destructor judges by these what the call added. With a null dataset the destructor does
    // nothing and bind fails.
    explicit series_scope(dataset_record *dset)
        : dset_(dset), v0_(dset ? dset->v : 0), Z0_(dset ? dset->Z : nullptr), modflag0_(dset ? dset->modflag : 0)
    {
    }
    series_scope(const series_scope &) = delete;
    series_scope &operator=(const series_scope &) = delete;
    ~series_scope()
    {
        if (dset_ == nullptr) return;
        // Series added during the call sit at the end, so cutting back to the first count removes
        // them. This comes before the caller's names return, or two series would bear one name for
        // a time.
        if (dset_->v > v0_) dataset_drop_last_variables(dset_, dset_->v - v0_);
        for (auto it = hidden_.rbegin(); it != hidden_.rend(); ++it) {
            // If the body reduced the number of series, a hidden index may lie beyond the end,
            // where there is nothing to rename.
            if (it->first < dset_->v) {
                snprintf(dset_->varname[it->first], VNAMELEN, "%s", it->second.c_str());
                series_unset_flag(dset_, it->first, VAR_HIDDEN);
            }
        }
        // The old modflag returns only when the count matches the one at entry. A lower count
        // means that series of the caller are gone, and then the mark stays.
        if (dset_->v == v0_) {
            dset_->modflag = modflag0_;
            tuvik_changes_rebase(dset_, Z0_);
        }
    }

    // x: the argument's values (dset->n of them), or NULL for the constant fill.
    int bind(const char *name, const double *x, double fill)
    {
        if (dset_ == nullptr || dset_->Z == nullptr) {
            sikvo_errmsg_sprintf("The series argument '%s' needs a dataset", name);
            return ERR_NO_DATA;
        }
        int i = current_series_index(dset_, name);
        // The caller's series is renamed and not removed, so its index stays valid. The temporary
        // name holds a running number and the index: the first one hidden, at index 5, becomes
        // __arg1_5.
        if (i > 0) {
            hidden_.emplace_back(i, dset_->varname[i]);
            snprintf(dset_->varname[i], VNAMELEN, "__arg%d_%d", (int) hidden_.size(), i);
            series_set_flag(dset_, i, VAR_HIDDEN);
        }
        // Left empty when x is given; otherwise it holds fill once per observation, which lets a
        // number serve as a series.
        std::vector<double> constant(x ? 0 : (size_t) dset_->n, fill);
        return dataset_add_named_series(dset_, name, x ? x : constant.data()) < 0 ? ERR_NO_MEMORY : 0;
    }

private:
    dataset_record *dset_;
    int v0_;
    const void *Z0_;
    char modflag0_;
    std::vector<std::pair<int, std::string>> hidden_;  // index, the caller's name
};

// Turns each argument into a variable, or a series of the dataset, under the parameter's name.
// bind settles null and pointer use, value then chooses by type, and scalar checks numbers. The
// members fn and series are references, so what they refer to must outlive the binder.
struct arg_binder {
    const ufunc &fn;
    dataset_record *dset;
    series_scope &series;

    int fail(int i, const std::string &what, int code = ERR_INVALID_ARG) const
    {
        sikvo_errmsg_sprintf("%s: argument %d (%s) %s", fn.name.c_str(), i + 1,
                             fn.params[i].name.c_str(), what.c_str());
        return code;
    }

    int mismatch(int i, int given) const
    {
        const char *g = given == TYPE_NONE ? "null" : sikvo_type_get_name(given);
        return fail(i, std::string("should be ") + ufunc_word_of_type(fn.params[i].type) +
                           ", not " + (*g ? g : "this kind of value"));
    }

    // A number for a scalar-like parameter: rounded, bounded, checked.
    int scalar(int i, double x) const
    {
        const fn_param &p = fn.params[i];
        if (p.type == TYPE_BOOL) {
            // Any number but 0 is stored as 1, so 2.5 gives 1, while NA stays NA.
            if (!std::isnan(x)) x = x != 0;
        } else if (p.type == TYPE_INT || p.type == TYPE_OBS) {
            // Nothing is rounded here: 3.0 passes and 3.5 is refused.
            if (!std::isnan(x) && x != std::floor(x)) return fail(i, "must be a whole number");
        }
        // A missing value skips the limits, so NA can be passed to a bounded parameter.
        if (!std::isnan(x)) {
            if (!std::isnan(p.min) && x < p.min) {
                return fail(i, "is below its minimum of " + number_text(p.min));
            }
            if (!std::isnan(p.max) && x > p.max) {
                return fail(i, "is above its maximum of " + number_text(p.max));
            }
            // Observations count from 1: in a dataset of 50, the numbers 1 to 50 pass.
            if (p.type == TYPE_OBS && dset != nullptr && (x < 1 || x > dset->n)) {
                return fail(i, "is not an observation of the dataset");
            }
        }
        return sikvo_scalar_add(p.name.c_str(), x);
    }

    // Nothing given: the default, NA, or nothing at all.
    int null_arg(int i) const
    {
        const fn_param &p = fn.params[i];
        // A default goes in without passing through scalar, since ufunc_check_param compared it
        // with the limits at definition. For an optional parameter that is not scalar-like,
        // references included, no variable is made.
        bool may = (p.flags & (FP_OPTIONAL | FP_AUTO)) || p.has_default;
        if (!may) return fail(i, "is missing", ERR_ARG_COUNT);
        if (is_scalar_like(p.type)) return sikvo_scalar_add(p.name.c_str(), p.has_default ? p.deflt : NAN);
        return 0;
    }

    // Makes a list of one element, the count 1 followed by the series' index. The index comes from
    // the argument's name, so a series without the name of one in the dataset is a mismatch.
    int list_of_series(int i, sikvo_value &a) const
    {
        int v = dset && a.refname[0] ? current_series_index(dset, a.refname) : -1;
        if (v < 0) return mismatch(i, a.type);
        int *l = (int *) malloc(2 * sizeof(int));
        if (l == nullptr) return ERR_NO_MEMORY;
        l[0] = 1;
        l[1] = v;
        return user_var_add(fn.params[i].name.c_str(), TYPE_LIST, l);
    }

    // Binds a value of type t (the parameter's own, or the one behind a
    // reference) under the parameter's name; what the value holds moves.
    int value(int i, int t, sikvo_value &a) const
    {
        const char *name = fn.params[i].name.c_str();
        if (is_scalar_like(t)) {
            if (sikvo_is_scalar_type(a.type)) return scalar(i, a.x);
            // A 1 x 1 matrix counts as a number and meets the same checks.
            if (a.type == TYPE_MATRIX && a.m && a.m->rows == 1 && a.m->cols == 1) return scalar(i, a.m->val[0]);
            return mismatch(i, a.type);
        }
        switch (t) {
        case TYPE_SERIES:
            if (a.type == TYPE_SERIES) return series.bind(name, a.series, 0);
            if (sikvo_is_scalar_type(a.type)) return series.bind(name, nullptr, a.x);
            return mismatch(i, a.type);
        case TYPE_MATRIX:
            if (a.type == TYPE_MATRIX || sikvo_is_scalar_type(a.type)) {
                if (a.m == nullptr) return mismatch(i, a.type);
                // Clearing the argument's pointer hands the value over, so a later
                // sikvo_value_clear on the argument cannot free what the variable now holds. The
                // list, string, bundle and array branches do the same.
                sikvo_matrix *m = a.m;
                a.m = nullptr;
                return user_var_add(name, TYPE_MATRIX, m);
            }
            return mismatch(i, a.type);
        case TYPE_LIST:
            if (a.type == TYPE_SERIES) return list_of_series(i, a);
            if (a.type != TYPE_LIST) return mismatch(i, a.type);
            {
                int *l = a.list;
                a.list = nullptr;
                return user_var_add(name, TYPE_LIST, l);
            }
        case TYPE_STRING:
            if (a.type != TYPE_STRING) return mismatch(i, a.type);
            {
                char *s = a.s;
                a.s = nullptr;
                return user_var_add(name, TYPE_STRING, s);
            }
        case TYPE_BUNDLE:
            if (a.type != TYPE_BUNDLE) return mismatch(i, a.type);
            {
                sikvo_bundle *b = a.b;
                a.b = nullptr;
                return user_var_add(name, TYPE_BUNDLE, b);
            }
        default:
            break;
        }
        if (sikvo_is_array_type(t)) {
            if (a.a == nullptr || !sikvo_is_array_type(a.type)) return mismatch(i, a.type);
            // An "arrays" parameter accepts an array of whatever kind; the others need an exact
            // match, so matrices are refused for a strings parameter. The variable gets the
            // array's actual type, not the parameter's.
            if (t != TYPE_ARRAY && t != TYPE_ARRAYS && sikvo_array_get_type(a.a) != t) {
                return mismatch(i, sikvo_array_get_type(a.a));
            }
            sikvo_array *arr = a.a;
            a.a = nullptr;
            return user_var_add(name, sikvo_array_get_type(arr), arr);
        }
        return mismatch(i, a.type);
    }

    int bind(int i, sikvo_value *a) const
    {
        const fn_param &p = fn.params[i];
        // Null is settled before the pointer tests, so a reference parameter marked null or auto
        // can be left out without an &name.
        if (a == nullptr || a->type == TYPE_NONE) return null_arg(i);
        bool ref = is_ref_type(p.type);
        if (ref && !a->byref) return fail(i, std::string("must be given as a pointer, &name"));
        if (!ref && a->byref) return fail(i, "cannot be given as a pointer");
        return value(i, ref ? deref_type(p.type) : p.type, *a);
    }
};

// After the call: the new value of a reference argument replaces what
// the argument held, for the caller to store.
int read_back(const fn_param &p, dataset_record *dset, sikvo_value &a)
{
    int t = deref_type(p.type);
    const char *name = p.name.c_str();
    sikvo_value out{};
    out.type = t;
    out.byref = 1;
    // Saved before the argument is cleared below, because the caller needs the name to know where
    // to store the new value.
    g_strlcpy(out.refname, a.refname, VNAMELEN);
    if (t == TYPE_SERIES) {
        int v = dset ? current_series_index(dset, name) : -1;
        if (v < 0) return 0;
        out.series = (double *) malloc(dset->n * sizeof(double));
        if (out.series == nullptr) return ERR_NO_MEMORY;
        memcpy(out.series, dset->Z[v], dset->n * sizeof(double));
    } else {
        user_var *uv = get_user_var_by_name(name);
        // A body may have deleted the variable; the argument is then left as it is, and that is no
        // error.
        if (uv == nullptr) return 0;
        // val still belongs to the variable, which goes when the call's level is popped, so the
        // branches below copy it instead of taking the pointer.
        void *val = user_var_get_value(uv);
        int ut = user_var_get_type(uv);
        int err = 0;
        if (sikvo_is_scalar_type(ut)) {
            out.type = TYPE_SCALAR;
            out.x = user_var_get_scalar_value(uv);
        } else if (ut == TYPE_MATRIX) {
            out.m = sikvo_matrix_copy((const sikvo_matrix *) val);
        } else if (ut == TYPE_STRING) {
            out.s = strdup((const char *) val);
        } else if (ut == TYPE_LIST) {
            out.list = sikvo_list_copy((const int *) val);
        } else if (ut == TYPE_BUNDLE) {
            out.b = sikvo_bundle_copy((const sikvo_bundle *) val);
        } else if (sikvo_is_array_type(ut)) {
            out.type = ut;
            out.a = sikvo_array_copy((const sikvo_array *) val, &err);
        } else {
            return 0;
        }
        if (err) return err;
    }
    sikvo_value_clear(&a);
    a = out;
    return 0;
}

} // namespace

namespace {

// True when fn holds one of its package's special roles (list-maker,
// ui-maker, bundle printer...): the program itself runs those, private
// or not.
bool has_package_role(const ufunc *fn)
{
    // The loop does not start for a free function. name is freed in each turn, so the outcome of
    // the comparison is kept in same before that.
    for (int role = UFUN_GUI_MAIN; fn->pkg != nullptr && role < UFUN_ROLE_MAX; role++) {
        char *name = nullptr;
        function_package_get_properties(fn->pkg, package_role_get_key(role), &name, nullptr);
        const bool same = name != nullptr && fn->name == name;
        free(name);
        if (same) return true;
    }
    return false;
}

} // namespace

// Works in a fixed order: checks, frame, variable level, arguments, body, references read back,
// series removed, level popped. The checks can return at once because nothing is set up yet; after
// the frame, errors travel in err so that the cleanup still runs. The arguments are changed:
// contents move out of them, and results of references are put in.
int sikvo_call_user_function(ufunc *fn, sikvo_value *args, int nargs, dataset_record *dset,
                             sikvo_value *ret, PRN *prn)
{
    if (fn == nullptr || ret == nullptr || (nargs > 0 && args == nullptr)) return ERR_INVALID_ARG;
    *ret = sikvo_value{};
    if (nargs > (int) fn->params.size()) {
        sikvo_errmsg_sprintf("%s: %d arguments were given, it takes %d", fn->name.c_str(), nargs,
                             (int) fn->params.size());
        return ERR_ARG_COUNT;
    }
    // A private function answers callers of its own package. With nothing running,
    // has_package_role makes the one exception. Testing empty() first keeps back() off an empty
    // vector.
    if ((fn->flags & UF_PRIVATE) && (call_stack.empty() || call_stack.back()->pkg != fn->pkg) &&
        !(call_stack.empty() && has_package_role(fn))) {
        sikvo_errmsg_sprintf("%s: a private function of the package %s", fn->name.c_str(),
                             pkg_name_of(fn->pkg));
        return E_GENERIC;
    }
    // Up to 256 calls may be active; the next one gets an error, so endless recursion in a script
    // ends with a message and not an exhausted stack.
    if (call_stack.size() >= 256) {
        sikvo_errmsg_sprintf("%s: function calls nested too deeply", fn->name.c_str());
        return E_GENERIC;
    }
    call_frame frame(fn);
    // The frame is already on the stack, so a size of 1 marks the outermost call.
    pkg_sample_guard sample(dset, call_stack.size() == 1);
    push_user_var_level();
    int err = 0;
    auto series = std::make_unique<series_scope>(dset);
    arg_binder binder{*fn, dset, *series};
    // Runs over the parameters and not the arguments, so that those left out reach null_arg: with
    // 3 parameters and 1 argument, i = 1 and i = 2 bind nullptr.
    for (int i = 0; i < (int) fn->params.size() && !err; i++) {
        err = binder.bind(i, i < nargs ? &args[i] : nullptr);
    }

    sikvo_cmd cmd{};
    sikvo_cmd_init(&cmd);
    exec_state st{};
    // On the heap, so nested calls do not each take MAXLINE bytes of stack.
    std::unique_ptr<char[]> line(new char[MAXLINE]());
    sikvo_exec_state_init(&st, 2, line.get(), &cmd, nullptr, prn);
    st.funcdepth = (int) call_stack.size();
    if (!err) err = tuvik_block_run(&st, dset, fn->body.get(), ret);
    // Has to come before the series scope and the variable level go, since the new values live
    // there. Binding moves contents out of an argument but leaves its type, so the test still
    // tells given arguments from null ones.
    for (int i = 0; i < nargs && !err; i++) {
        if (args[i].byref && args[i].type != TYPE_NONE) err = read_back(fn->params[i], dset, args[i]);
    }
    sikvo_exec_state_destroy(&st);
    sikvo_cmd_free(&cmd);
    series.reset();
    pop_user_var_level();

    if (!err && ret->type == TYPE_BUNDLE && ret->b && fn->pkg && !sikvo_bundle_get_creator(ret->b)) {
        // the package's bundle functions know its bundles by this
        sikvo_bundle_set_creator(ret->b, pkg_name_of(fn->pkg));
    }
    if (!err && fn->rettype != TYPE_VOID && ret->type == TYPE_NONE) {
        sikvo_errmsg_sprintf("%s: no value was returned", fn->name.c_str());
        err = E_GENERIC;
    }
    if (err) {
        sikvo_value_clear(ret);
        std::string where = "In function " + fn->name;
        // In a recursive function the error passes here once per level; the search keeps the same
        // place from being named again each time.
        if (!strstr(sikvo_errmsg_get(), where.c_str())) sikvo_errmsg_append(where.c_str());
    }
    return err;
}
