// Statements: assignments, declarations, compound assignments, the
// special series of "genr", and the public entry points of generation.
// A statement is parsed once and cached by its text, so the lines of a
// loop cost one parse.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "genr_internal.h"
#include "sikvo/dataset.h"
#include "sikvo/base.h"
#include "sikvo/exec.h"
#include "sikvo/model.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace genr;

namespace {

// compile() picks the kind once from the text; run() then only switches on it.
enum stmt_kind { S_ASSIGN, S_EXPR, S_DECLARE, S_SPECIAL };

struct type_word_entry {
    const char *word;
    int type;
};

// "genr" is recognised as a leading word but declares no type. sikvo_get_gen_type() returns 0 for
// a word not found here, so no entry may have a type code of 0.
const type_word_entry decl_words[] = {
    {"series", TYPE_SERIES}, {"scalar", TYPE_SCALAR}, {"matrix", TYPE_MATRIX},
    {"string", TYPE_STRING}, {"list", TYPE_LIST}, {"bundle", TYPE_BUNDLE},
    {"strings", TYPE_STRINGS}, {"matrices", TYPE_MATRICES}, {"bundles", TYPE_BUNDLES},
    {"lists", TYPE_LISTS}, {"arrays", TYPE_ARRAYS}, {"genr", TYPE_UNDECLARED},
};

// Plain "dummy" also fits seasonal_dummy_form(), which is why run_special() has to test for it by
// name.
const char *special_words[] = {"index", "time", "unit", "dummy", "timedum", "unitdum"};

// "cdummy" (centred periodic dummies) and "dummy:N" or "cdummy:N" (all
// but the dummy of period N).
int seasonal_dummy_form(const char *text, int *center, int *omit)
{
    *center = text[0] == 'c';
    // Traced for "cdummy:3": center becomes 1, p moves to "dummy:3", then to ":3", and omit
    // becomes 3. Without a colon omit is left as it was, so callers set it to 0 beforehand.
    const char *p = text + (*center ? 1 : 0);
    if (strncmp(p, "dummy", 5) != 0) return 0;
    p += 5;
    if (*p == '\0') return 1;
    // The digit test keeps out signs and blanks, which strtol would accept.
    if (*p != ':' || !isdigit((unsigned char) p[1])) return 0;
    char *end = nullptr;
    long n = strtol(p + 1, &end, 10);
    // Text after the number fails the match, as in "dummy:3x". A number too big for a long comes
    // back as the largest long and falls to the upper bound.
    if (*end != '\0' || n < 1 || n > 100000) return 0;
    *omit = (int) n;
    return 1;
}

// The type of the last result, read through genr_get_last_output_type(). generate() resets it
// before each statement.
int last_output_type = TYPE_NONE;
// Set and cleared from outside through set_genr_model() and unset_genr_model(); nothing here frees
// the object.
void *genr_model = nullptr;
int genr_model_kind = 0;

} // namespace

// A parsed statement is run many times through const references, so whatever a run remembers is
// mutable and must never change the outcome, only the time taken.
struct genr_compiled_ {
    stmt_kind kind = S_EXPR;
    int gtype = TYPE_UNDECLARED;
    std::string name;      /* the target */
    // Null when the target is a plain name; name then says it all.
    node_ptr lhs;          /* a subscripted target m[i,j], b.key, x[5] */
    // The values -1 and -2 stand for "++" and "--", which have no right-hand side.
    int op = 0;            /* compound operator, 0 for "=" */
    node_ptr rhs;
    // Always kept when there is a right-hand side, but used only for declared lists, whose rhs
    // stays null.
    std::string rhs_text;
    /* remembered between runs: the target variable, and the dataset (with
       its number of series) in which no series bears the target's name */
    mutable var_cache target;
    mutable const dataset_record *no_series_in = nullptr;
    mutable double **no_series_Z = nullptr;
    mutable int no_series_v = -1;
    /* the operator ("=" is 0) when the statement may store a number into
       a scalar in place, or -1 */
    int scalar_op = -1;
};

namespace {

std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Tests ASCII only, whatever the locale, so the same line parses alike everywhere.
bool name_char(char c)
{
    return g_ascii_isalnum(c) || c == '_';
}

/* Finds the assignment operator after a target; npos when the line is not
   an assignment. */
size_t find_assign(const std::string &s, size_t from, int &op, size_t &oplen)
{
    // Walks over the rest of the target and stops at the first character that cannot belong to it.
    // Whatever is inside brackets is passed over, so the "==" of "m[i==2] = 5" is not taken for
    // the operator. For "b.key = 3" the walk starts at the dot, steps over ".key" and the space,
    // and stops at position 6.
    size_t i = from;
    int depth = 0;
    for (; i < s.size(); i++) {
        char c = s[i];
        if (c == '[' || c == '(') depth++;
        else if (c == ']' || c == ')') depth--;
        else if (depth == 0 && c == '.' && i + 1 < s.size() && name_char(s[i + 1])) continue;
        else if (depth == 0 && !name_char(c) && c != ' ' && c != '"') break;
        else if (depth == 0 && c == ' ') continue;
    }
    if (i >= s.size()) return std::string::npos;
    static const struct { const char *t; int op; } ops[] = {
        {"+=", OP_ADD}, {"-=", OP_SUB}, {"*=", OP_MUL}, {"/=", OP_DIV}, {"^=", OP_POW},
        {"~=", OP_CAT}, {"|=", OP_VCAT}, {"%=", OP_MOD}, {"++", -1}, {"--", -2},
    };
    for (const auto &o : ops) {
        if (s.compare(i, 2, o.t) == 0) {
            op = o.op;
            oplen = 2;
            return i;
        }
    }
    // A doubled "=" is a comparison: "x == 1" gives npos and is evaluated as an expression.
    if (s[i] == '=' && (i + 1 >= s.size() || s[i + 1] != '=')) {
        op = 0;
        oplen = 1;
        return i;
    }
    return std::string::npos;
}

node_ptr parse_at(const std::string &line, size_t offset, size_t len)
{
    /* padding keeps error positions those of the whole line; a blank
       line has nothing from its offset on */
    offset = std::min(offset, line.size());
    // A blank line arrives with offset npos. Cut down to the length of the line, it makes substr()
    // return empty text instead of throwing std::out_of_range, which guarded() does not catch.
    return parse_expression(std::string(offset, ' ') + line.substr(offset, len));
}

int kind_of(int type);

// Which statements assign_in_place may serve.
void set_scalar_op(genr_compiled &g)
{
    // A declared type other than a number keeps the statement on the general road, where
    // target_type() can object to a clash with the existing variable.
    if (g.gtype != TYPE_UNDECLARED && kind_of(g.gtype) != TYPE_SCALAR) return;
    int op = g.op < 0 ? (g.op == -1 ? OP_ADD : OP_SUB) : g.op;
    // The operators that join matrices or lists are left out, since their result need not be a
    // number.
    if (op == 0 || op == OP_ADD || op == OP_SUB || op == OP_MUL || op == OP_DIV || op == OP_POW || op == OP_MOD) {
        g.scalar_op = op;
    }
}

// Decides in a fixed order: a leading type word, a special series, an assignment, a bare
// declaration, and failing all these an expression. Nothing is evaluated and no variable is looked
// up, so the result depends on the text and gtype alone and can be cached.
std::unique_ptr<genr_compiled> compile(const std::string &raw, int gtype)
{
    auto g = std::make_unique<genr_compiled>();
    std::string line = trim(raw);
    g->gtype = (gtype == TYPE_NONE) ? TYPE_UNDECLARED : gtype;
    size_t sp = line.find_first_of(" \t");
    std::string first = line.substr(0, sp);
    int t = sikvo_get_gen_type(first.c_str());
    // The word counts as a type only when something follows it; on its own it is read as an
    // ordinary name.
    if (t != 0 && sp != std::string::npos) {
        // "genr" leaves the type the caller asked for in force.
        if (t != TYPE_UNDECLARED) g->gtype = t;
        // The type word is overwritten by as many spaces, so "scalar x = 2" keeps x in column 8
        // and error positions still fit.
        line = std::string(sp, ' ') + line.substr(sp);
    }
    std::string body = trim(line);
    // Tested after the type word is gone, so "genr time" and "time" do the same.
    if (genr_special_word(body.c_str())) {
        g->kind = S_SPECIAL;
        g->name = body;
        return g;
    }
    size_t start = line.find_first_not_of(' ');
    size_t nend = start;
    while (nend < line.size() && name_char(line[nend])) nend++;
    int op = 0;
    size_t oplen = 0;
    // A target has to begin with a letter. Otherwise, as with "(a+b)" or "3*x", no operator is
    // looked for.
    size_t at = (nend > start && g_ascii_isalpha(line[start]))
                ? find_assign(line, nend, op, oplen) : std::string::npos;
    if (at == std::string::npos) {
        // A lone name is a declaration only when a type is known: "matrix m" declares m, while "m"
        // by itself is evaluated.
        if (g->gtype != TYPE_UNDECLARED && nend == line.size() && nend > start) {
            g->kind = S_DECLARE;
            g->name = line.substr(start, nend - start);
            return g;
        }
        g->kind = S_EXPR;
        g->rhs = parse_at(line, start, std::string::npos);
        return g;
    }
    g->kind = S_ASSIGN;
    g->name = line.substr(start, nend - start);
    // Anything but blanks between the name and the operator is a subscript or member, as "[1,2]"
    // in "m[1,2] = 5"; the whole target is then parsed, name included.
    if (trim(line.substr(nend, at - nend)) != "") g->lhs = parse_at(line, start, at - start);
    g->op = op;
    // Here rhs stays null, and run_assign() supplies the 1 to add or subtract.
    if (op < 0) return g;  /* ++ and -- */
    size_t r = at + oplen;
    g->rhs_text = trim(line.substr(r));
    if (g->rhs_text.empty()) {
        // Positions are reported from 1: for "x =" r is 3 and the message says 4.
        fail(ERR_PARSE, "Syntax error at position " + std::to_string(r + 1) +
                            ": nothing after '" + line.substr(at, oplen) + "'");
    }
    set_scalar_op(*g);
    // A declared list may be given as "x y z", which is no expression, so its text is left for
    // list_or_expression() to read at run time.
    bool list_text = g->gtype == TYPE_LIST;
    if (!list_text) g->rhs = parse_at(line, r, std::string::npos);
    return g;
}

/* ---- the cache of parsed statements ---- */

struct cache {
    // At the limit the statement added first is dropped, however often it has been used since.
    static constexpr size_t cap = 256;
    // Holds the keys of map in the order they were added; the two must change together.
    std::list<std::string> order;
    std::unordered_map<std::string, std::unique_ptr<genr_compiled>> map;

    genr_compiled *get(const std::string &line, int gtype)
    {
        // The type is part of the key because the same text compiles differently under another
        // one: "x" declares a scalar with TYPE_SCALAR but is an expression without a type.
        std::string key = std::to_string(gtype) + "\x01" + line;
        auto it = map.find(key);
        if (it != map.end()) return it->second.get();
        // Compiled before anything is evicted, so a syntax error leaves the cache as it was.
        auto g = compile(line, gtype);
        if (map.size() >= cap) {
            map.erase(order.front());
            order.pop_front();
        }
        order.push_back(key);
        return (map[key] = std::move(g)).get();
    }
};

cache &stmt_cache()
{
    static cache c;
    return c;
}

/* ---- storing results ---- */

bool is_num(int type)
{
    // These three types all keep their number in the x field of a value.
    return type == TYPE_SCALAR || type == TYPE_BOOL || type == TYPE_INT;
}

// Booleans and integers are stored as scalars, so types are compared after this folding.
int kind_of(int type)
{
    return is_num(type) ? TYPE_SCALAR : type;
}

[[noreturn]] void mismatch(int target, int got, const std::string &name)
{
    type_mismatch(std::string("cannot assign a ") + type_word(got) + " to the " +
                  type_word(target) + " '" + name + "'");
}

void report(PRN *prn, sikvo_opt opt, bool added, const char *what, const std::string &name,
            const std::string &extra = "")
{
    if (prn == nullptr || (opt & OPT_Q) || !sikvo_messages_on()) return;
    pprintf(prn, "%s %s %s%s\n", added ? "Generated" : "Replaced", what, name.c_str(), extra.c_str());
}

// z[t] = x[t] for t1 <= t <= t2, non-finite values made NA; two values at
// a time where it can (x - x is zero only for a finite x).
void copy_finite(double *z, const double *x, int t1, int t2)
{
    // The paired loop stops while t + 1 is still within t2. From 0 to 4 it handles 0-1 and 2-3 and
    // leaves 4 to the last loop; from 0 to 3 nothing is left over.
    int t = t1;
#if defined(__SSE2__)
    const __m128d na = _mm_set1_pd(NAN);
    for (; t < t2; t += 2) {
        // The unaligned load is needed because t1 may be odd. Both values are read before either
        // is written, so z and x may be the same series.
        const __m128d v = _mm_loadu_pd(x + t);
        // Infinity minus infinity is NaN, and NaN equals nothing, so ok is all ones for finite
        // values and all zeros for the rest. Compiler options that assume finite arithmetic would
        // break this test.
        const __m128d ok = _mm_cmpeq_pd(_mm_sub_pd(v, v), _mm_setzero_pd());
        _mm_storeu_pd(z + t, _mm_or_pd(_mm_and_pd(ok, v), _mm_andnot_pd(ok, na)));
    }
#endif
    for (; t <= t2; t++) z[t] = std::isfinite(x[t]) ? x[t] : NAN;
}

// Value labels say what the codes of a series stand for. A plain copy of
// a labelled series (y = x, x = x) holds the same codes and takes the
// labels along; any other values (x = x*2, a recode) would be mislabelled,
// so the target's labels go.
series_vlabels *carried_value_labels(const dataset_record *dset, const value &r)
{
    if (r.type != TYPE_SERIES || r.ref == nullptr || r.varnum <= 0) return nullptr;
    return series_vlabels_copy(series_get_value_labels(dset, r.varnum));
}

void store_series(dataset_record *dset, const std::string &name, const value &r, sikvo_opt opt,
                  PRN *prn)
{
    if (dset == nullptr || dset->Z == nullptr) fail(ERR_NO_DATA, "No dataset is in place");
    if (r.type != TYPE_SERIES && !is_num(r.type)) mismatch(TYPE_SERIES, r.type, name);
    // Negative means there is no such series yet; 0 is the constant.
    int v = series_number(dset, name.c_str());
    if (v == 0) fail(ERR_INVALID_ARG, "The constant cannot be changed");
    bool added = v < 0;
    std::vector<double> vals;
    const double *src = nullptr;
    // A new series is the case that needs a copy: adding it can move the dataset's columns, and r
    // may point into one of them. A plain number is spread over all observations on the same
    // branch.
    if (r.type == TYPE_SERIES && !added) {
        src = r.data();   // the data stay where they are; the target may be among them
    } else {
        vals = series_values(r, dset, name.c_str());
        src = vals.data();
    }
    // Copied before the target's labels are replaced, since in "x = x" source and target are the
    // same series.
    series_vlabels *labels = carried_value_labels(dset, r);
    if (added) v = add_series(dset, name.c_str());
    // Only the current sample is written. Values of an existing series outside t1 to t2 stay as
    // they were.
    copy_finite(dset->Z[v], src, dset->t1, dset->t2);
    series_set_value_labels(dset, v, labels);
    dset->varinfo[v]->flags |= VAR_GENERATED;
    dset->modflag = 1;
    report(prn, opt, added, "series", name, " (ID " + std::to_string(v) + ")");
}

// Builds a fresh copy of the value in the form the variable store keeps, for the store to own.
// Null means that memory ran out, which store_var() reports. The value must have passed converts()
// first, as the cases here do not check its type again.
void *var_data(const value &r, int type, dataset_record *dset, const std::string &name)
{
    switch (type) {
    case TYPE_SCALAR: {
        double *p = (double *) malloc(sizeof(double));
        if (p) *p = as_scalar(r, name.c_str());
        return p;
    }
    case TYPE_MATRIX:
        // A series turns into a column of the current sample only: t1 = 2 and t2 = 5 give a 4 x 1
        // matrix.
        if (r.type == TYPE_SERIES) {
            int T = dset->t2 - dset->t1 + 1;
            sikvo_matrix *m = sikvo_matrix_alloc(T, 1);
            if (m) memcpy(m->val, r.data() + dset->t1, (size_t) T * sizeof(double));
            return m;
        }
        return sikvo_matrix_copy(as_matrix(r, name.c_str()).get());
    case TYPE_STRING:
        return sikvo_strdup(r.str.c_str());
    case TYPE_LIST: {
        int *l = sikvo_list_new((int) r.list.size());
        // Slot 0 is the length, so the members start at slot 1.
        for (size_t i = 0; l && i < r.list.size(); i++) l[i + 1] = r.list[i];
        return l;
    }
    case TYPE_BUNDLE:
        // A value of no type makes an empty bundle, which is how run_declare() creates one; arrays
        // do the same below.
        return r.type == TYPE_NONE ? sikvo_bundle_new() : sikvo_bundle_copy(r.b.get());
    default: {
        int err = 0;
        return r.type == TYPE_NONE ? sikvo_array_new(type, 0, &err) : sikvo_array_copy(r.a.get(), &err);
    }
    }
}

// What this admits, var_data() must be able to build, so the two have to be changed together. A 1
// x 1 matrix passes as a scalar.
bool converts(int target, const value &r)
{
    switch (target) {
    case TYPE_SCALAR:
        return is_num(r.type) || (r.type == TYPE_MATRIX && r.m->rows == 1 && r.m->cols == 1);
    case TYPE_MATRIX: return r.type == TYPE_MATRIX || is_num(r.type) || r.type == TYPE_SERIES;
    case TYPE_BUNDLE: return r.type == TYPE_BUNDLE || r.type == TYPE_NONE;
    default:
        if (sikvo_is_array_type(target)) return r.type == target || r.type == TYPE_NONE;
        return r.type == target;
    }
}

void report_scalar(PRN *prn, sikvo_opt opt, bool added, const std::string &name, double x)
{
    // Checked here as well as in report(), to spare quiet runs the formatting.
    if (prn == nullptr || (opt & OPT_Q)) return;
    char buf[64];
    snprintf(buf, sizeof buf, " = %g", x);
    report(prn, opt, added, type_word(TYPE_SCALAR), name, buf);
}

void store_var(const std::string &name, int type, const value &r, dataset_record *dset,
               sikvo_opt opt, PRN *prn)
{
    // The checks come before anything is built or replaced, so a mismatch leaves the old value in
    // place.
    if (!converts(type, r)) mismatch(type, r.type, name);
    // After the store call uv is used only to tell new from replaced; the value it stood for may
    // be gone by then. The name is checked only for a new variable.
    user_var *uv = find_var(name.c_str());
    if (uv == nullptr) {
        int err = check_varname(name.c_str());
        if (err) fail(err, sikvo_errmsg_get());
    }
    void *data = var_data(r, type, dset, name);
    if (data == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
    // The store takes the value over (it may free it), so read a scalar first.
    const double x = (type == TYPE_SCALAR) ? *(double *) data : 0.0;
    int err = user_var_add_or_replace(name.c_str(), type, data);
    if (err) fail(err, sikvo_errmsg_get());
    if (type == TYPE_SCALAR) report_scalar(prn, opt, uv == nullptr, name, x);
    else report(prn, opt, uv == nullptr, type_word(type), name);
}

/* The type of the target: declared, existing, or that of the value. */
int target_type(const genr_compiled &g, const dataset_record *dset, const value *r)
{
    int existing = TYPE_NONE;
    // A series wins over a variable of the same name. no_series_named() keeps the in-place path to
    // the same rule.
    if (series_number(dset, g.name.c_str()) >= 0) existing = TYPE_SERIES;
    else if (user_var *uv = find_var(g.name.c_str())) existing = user_var_get_type(uv);
    int declared = g.gtype == TYPE_UNDECLARED ? TYPE_NONE : kind_of(g.gtype);
    // An existing variable never changes type: "matrix x = 1" fails when x is a series.
    if (declared != TYPE_NONE && existing != TYPE_NONE && declared != existing) {
        type_mismatch("'" + g.name + "' is a " + type_word(existing) + ", not a " + type_word(declared));
    }
    if (declared != TYPE_NONE) return declared;
    if (existing != TYPE_NONE) return existing;
    if (r == nullptr || r->type == TYPE_NONE) {
        fail(ERR_INVALID_ARG, "'" + g.name + "': there is no value to assign");
    }
    return kind_of(r->type);
}

void store(const std::string &name, int type, const value &r, dataset_record *dset, sikvo_opt opt,
           PRN *prn)
{
    if (type == TYPE_SERIES) {
        store_series(dset, name, r, opt, prn);
    } else {
        store_var(name, type, r, dset, opt, prn);
    }
    last_output_type = type;
}

value list_value(const std::string &text, dataset_record *dset)
{
    return make_list(parse_list_text(text, dset));
}

/* A list declaration takes a list text ("x y z", "x1..x5", "dataset") or,
   failing that, an expression that gives a list. */
value list_or_expression(const std::string &text, context &cx)
{
    try {
        return list_value(text, cx.dset);
    } catch (const error &first) {
        try {
            return eval(*parse_expression(text), cx);
        } catch (const error &) {
            // When both readings fail, the complaint about the list text is the one shown.
            throw first;
        }
    }
}

value current_value(const std::string &name, context &cx)
{
    // A made-up name node sends the lookup through eval(), so a compound assignment reads its
    // target just as an expression would.
    node n;
    n.kind = N_NAME;
    n.text = name;
    return eval(n, cx);
}

/* ---- subscripted targets ---- */

void assign_matrix_elements(sikvo_matrix *m, const node &lhs, const value &r, context &cx);

void assign_series_obs(const std::string &name, const node &lhs, const value &r, context &cx)
{
    // Evaluating the target first raises the error for a bad subscript before the dataset is
    // touched.
    value obs = eval(lhs, cx);  /* validates the observation */
    (void) obs;
    int v = series_number(cx.dset, name.c_str());
    const node &d = *lhs.kids[1];
    std::string raw = d.text;
    int t = d.kind == N_STR ? obs_from_label(cx.dset, d.text) : obs_from_label(cx.dset, raw);
    // Text that matches no observation label is taken as a number counted from 1, so 5 becomes
    // index 4.
    if (t < 0) t = (int) as_scalar(eval(d, cx), "observation") - 1;
    cx.dset->Z[v][t] = as_scalar(r, name.c_str());
    cx.dset->modflag = 1;
    last_output_type = TYPE_SERIES;
}

void assign_member(const std::string &name, const node &lhs, const value &r, context &cx)
{
    user_var *uv = find_var(name.c_str());
    if (uv == nullptr) fail(ERR_UNKNOWN_SERIES, "The symbol '" + name + "' is undefined");
    int type = user_var_get_type(uv);
    void *p = user_var_get_value(uv);
    if (type == TYPE_BUNDLE) {
        // In "b.key" the key is the node's own text; in b["key"] the subscript is evaluated and
        // may be any string expression.
        std::string key = lhs.kind == N_DOT ? lhs.text : eval(*lhs.kids[1], cx).str;
        int err = genr_bundle_set_value((sikvo_bundle *) p, key.c_str(), r, cx.dset ? cx.dset->n : 0);
        if (err) fail(err, sikvo_errmsg_get());
    } else if (type == TYPE_MATRIX && lhs.kind == N_INDEX) {
        assign_matrix_elements((sikvo_matrix *) p, lhs, r, cx);
    } else if (sikvo_is_array_type(type) && lhs.kind == N_INDEX) {
        sikvo_array *a = (sikvo_array *) p;
        double i = as_scalar(eval(*lhs.kids[1], cx), "index");
        int n = sikvo_array_get_length(a);
        // One place past the end is let through: with three elements the index 4 is accepted and
        // handed on as 3. Fractions are refused.
        if (i != std::floor(i) || i < 1 || i > n + 1) {
            fail(ERR_INVALID_ARG, "Index value " + std::to_string((long) i) + " is out of bounds");
        }
        int err = genr_array_set_value(a, (int) i - 1, r);
        if (err) fail(err, sikvo_errmsg_get());
    } else {
        type_mismatch(std::string("a ") + type_word(type) + " cannot take a subscript");
    }
    last_output_type = type;
}

void assign_matrix_elements(sikvo_matrix *m, const node &lhs, const value &r, context &cx)
{
    std::vector<int> ri, ci;
    if (lhs.kids.size() == 2) {
        // A single index is enough only when the matrix is one row or one column.
        if (m->rows != 1 && m->cols != 1) fail(ERR_INVALID_ARG, "A matrix needs two indices [row,col]");
        std::vector<int> k = dim_indices(*lhs.kids[1], m->rows * m->cols, cx);
        for (int i : k) {
            ri.push_back(m->rows == 1 ? 0 : i);
            if (m->rows == 1) ci.push_back(i);
        }
        if (m->rows != 1) ci.push_back(0);
    } else {
        // The indices come back counted from 0, and a range gives several. The assignment covers
        // every pairing of ri with ci.
        ri = dim_indices(*lhs.kids[1], m->rows, cx);
        ci = dim_indices(*lhs.kids[2], m->cols, cx);
    }
    auto src = as_matrix(r, "matrix element");
    // A single number fills the whole selection; anything larger must match its shape, and this is
    // settled before the first element is written.
    bool scalar = src->rows * src->cols == 1;
    if (!scalar && (src->rows != (int) ri.size() || src->cols != (int) ci.size())) {
        fail(ERR_INVALID_ARG, "The value does not fit the sub-matrix (" + std::to_string(ri.size()) +
                                  " x " + std::to_string(ci.size()) + ")");
    }
    for (size_t j = 0; j < ci.size(); j++) {
        for (size_t i = 0; i < ri.size(); i++) {
            double x = scalar ? src->val[0] : sikvo_matrix_get(src.get(), (int) i, (int) j);
            sikvo_matrix_set(m, ri[i], ci[j], x);
        }
    }
}

/* ---- running statements ---- */

bool no_series_named(const genr_compiled &g, const dataset_record *dset)
{
    if (dset == nullptr || dset->varname == nullptr) return true;
    // Only the answer "none" is remembered. Adding a series changes v, so the name is then looked
    // up again.
    if (g.no_series_in == dset && g.no_series_Z == dset->Z && g.no_series_v == dset->v) return true;
    if (series_number(dset, g.name.c_str()) >= 0) return false;
    g.no_series_in = dset;
    g.no_series_Z = dset->Z;
    g.no_series_v = dset->v;
    return true;
}

/* A number into an existing scalar, the common statement of loops, is
   written in place: no new value is made and the store is not searched.
   Anything else takes the general road. */
bool assign_in_place(const genr_compiled &g, context &cx, double rhs, sikvo_opt opt)
{
    // Returning false means nothing was changed, and the caller can go on with the general road.
    const int op = g.scalar_op;
    if (op < 0) return false;
    double *p = find_scalar_cached(g.name.c_str(), g.target);
    // Without an existing scalar there is nowhere to write, and a series of that name would be the
    // true target.
    if (p == nullptr || !no_series_named(g, cx.dset)) return false;
    double x = rhs;
    // Traced for "x += 2" with x at 5: rhs is 2, the call yields 7, and 7 is written back through
    // p.
    if (op != 0) x = binary_op(op, make_scalar(*p), make_scalar(x), cx.dset).x;
    *p = x;
    last_output_type = TYPE_SCALAR;
    if (cx.prn != nullptr && !(opt & OPT_Q)) report_scalar(cx.prn, opt, false, g.name, x);
    return true;
}

/* The number of plain scalar arithmetic into an existing scalar, without
   making a value: the statement of most loop bodies. */
bool assign_number(const genr_compiled &g, context &cx, sikvo_opt opt)
{
    if (g.lhs) return false;
    double x = 1;
    // eval_number() declines whatever is not plain scalar arithmetic; run_assign() then evaluates
    // the right-hand side in full.
    if (g.op >= 0 && !(g.rhs && eval_number(*g.rhs, cx, &x))) return false;
    return assign_in_place(g, cx, x, opt);
}

void run_assign(const genr_compiled &g, context &cx, sikvo_opt opt)
{
    if (g.lhs) {
        value r = g.op < 0 ? make_scalar(1) : eval(*g.rhs, cx);
        // For a compound operator the old element is read through the same parsed target that is
        // written afterwards.
        if (g.op != 0) {
            r = binary_op(g.op < 0 ? (g.op == -1 ? OP_ADD : OP_SUB) : g.op, eval(*g.lhs, cx),
                          std::move(r), cx.dset);
        }
        if (series_number(cx.dset, g.name.c_str()) > 0 && g.lhs->kind == N_INDEX) {
            assign_series_obs(g.name, *g.lhs, r, cx);
        } else {
            assign_member(g.name, *g.lhs, r, cx);
        }
        return;
    }
    value r;
    if (g.op < 0) {
        r = make_scalar(1);
    } else if (g.rhs) {
        // The permission to extend the dataset goes into a copy, so it ends with this right-hand
        // side.
        context whole = cx;
        // The call must be the root of the expression: "y = stack(L, 10)" may grow the dataset, "y
        // = stack(L, 10) + z" may not.
        whole.may_extend = g.op == 0 && g.rhs->kind == N_CALL && g.rhs->text == "stack";
        r = eval(*g.rhs, whole);
    } else {
        r = list_or_expression(g.rhs_text, cx);
    }
    // Numbers that eval_number() declined, such as those of many function calls, get a second
    // chance to be written in place.
    if (is_num(r.type) && assign_in_place(g, cx, r.x, opt)) return;
    int type = target_type(g, cx.dset, &r);
    if (g.op != 0) {
        int op = g.op < 0 ? (g.op == -1 ? OP_ADD : OP_SUB) : g.op;
        // Lists are joined by the addition operator, so "~=" on a list is turned into it.
        if (type == TYPE_LIST && op == OP_CAT) op = OP_ADD;
        r = binary_op(op, current_value(g.name, cx), std::move(r), cx.dset);
    }
    // A single series given to a list becomes a list of one, holding its number.
    if (type == TYPE_LIST && r.type == TYPE_SERIES && r.varnum >= 0) r = make_list({r.varnum});
    store(g.name, type, r, cx.dset, opt, cx.prn);
}

void run_declare(const genr_compiled &g, context &cx, sikvo_opt opt)
{
    // Called before the test for existence, so that declaring a name already held by another type
    // fails, while repeating a declaration keeps the old value.
    int type = target_type(g, cx.dset, nullptr);
    bool exists = series_number(cx.dset, g.name.c_str()) >= 0 || find_var(g.name.c_str());
    if (exists) return;
    value r;
    switch (type) {
    case TYPE_SERIES: r = make_scalar(NAN); break;
    case TYPE_SCALAR: r = make_scalar(NAN); break;
    case TYPE_MATRIX: r = make_matrix(sikvo_null_matrix_new()); break;
    case TYPE_STRING: r = make_string(""); break;
    case TYPE_LIST: r = make_list({}); break;
    // Bundles and arrays keep the value without a type, from which var_data() makes an empty one.
    default: break;
    }
    store(g.name, type, r, cx.dset, opt | OPT_Q, cx.prn);
}

void run_special(const std::string &word, dataset_record *dset, PRN *prn);

void run(const genr_compiled &g, context &cx, sikvo_opt opt)
{
    switch (g.kind) {
    case S_SPECIAL:
        run_special(g.name, cx.dset, cx.prn);
        break;
    case S_DECLARE:
        run_declare(g, cx, opt);
        break;
    case S_ASSIGN:
        if (!assign_number(g, cx, opt)) run_assign(g, cx, opt);
        break;
    case S_EXPR: {
        value r = eval(*g.rhs, cx);
        last_output_type = r.type == TYPE_NONE ? TYPE_NONE : kind_of(r.type);
        break;
    }
    }
}

int report_error(const error &e, PRN *prn)
{
    sikvo_errmsg_set(e.msg.c_str());
    if (prn != nullptr) pprintf(prn, "%s\n", e.msg.c_str());
    // A code of 0 would look like success to the callers, so it becomes 1.
    return e.code ? e.code : 1;
}

// The boundary between exceptions and error codes: the public functions run their work inside it,
// so that errors of generation and lack of memory reach their callers as a number and a message.
// Other exceptions pass through.
template <class F>
int guarded(PRN *prn, F f)
{
    try {
        f();
        return 0;
    } catch (const error &e) {
        return report_error(e, prn);
    } catch (const std::bad_alloc &) {
        return report_error(error{ERR_NO_MEMORY, "Out of memory!"}, prn);
    }
}

/* ---- specials ---- */

void fill_series(dataset_record *dset, const std::string &name, const std::vector<double> &x, PRN *prn)
{
    store(name, TYPE_SERIES, make_series(std::vector<double>(x)), dset, 0, prn);
}

void periodic_dummies(dataset_record *dset, PRN *prn)
{
    if (dset->pd < 2) fail(ERR_INVALID_ARG, "Periodic dummies need data of a frequency above 1");
    const char *stem = dset->pd == 4 ? "dq" : dset->pd == 12 ? "dm" : "dummy_";
    int p0 = 0;
    if (dset->structure == TIME_SERIES) {
        double mult = dset->pd < 10 ? 10.0 : 100.0;
        // The period of the first observation is in the fraction of sd0: quarterly 1980.3 gives 3,
        // less one is 2, so the first observation falls in dq3. Rounding is needed because 0.3
        // times 10 need not come out as exactly 3.
        p0 = (int) std::lround((dset->sd0 - std::floor(dset->sd0)) * mult) - 1;
        if (p0 < 0) p0 = 0;
    }
    for (int k = 0; k < dset->pd; k++) {
        std::vector<double> x(dset->n);
        for (int t = 0; t < dset->n; t++) x[t] = ((t + p0) % dset->pd) == k;
        fill_series(dset, stem + std::to_string(k + 1), x, prn);
    }
}

void panel_dummies(dataset_record *dset, bool by_unit, PRN *prn)
{
    int T = dset->pd;
    if (dset->structure != STACKED_TIME_SERIES || T < 1) {
        fail(ERR_INVALID_ARG, "This needs panel data");
    }
    // The panel is stacked by unit. With T = 5 and n = 15 there are 3 units, and t = 7 belongs to
    // unit 7 / 5 = 1 and period 7 % 5 = 2, so it is 1 in du_2 and dt_3.
    int n_units = dset->n / T;
    int count = by_unit ? n_units : T;
    for (int k = 0; k < count; k++) {
        std::vector<double> x(dset->n);
        for (int t = 0; t < dset->n; t++) x[t] = (by_unit ? t / T : t % T) == k;
        fill_series(dset, (by_unit ? "du_" : "dt_") + std::to_string(k + 1), x, prn);
    }
}

void run_special(const std::string &word, dataset_record *dset, PRN *prn)
{
    if (dset == nullptr || dset->Z == nullptr) fail(ERR_NO_DATA, "No dataset is in place");
    int center = 0, omit = 0;
    // Plain "dummy" is kept for periodic_dummies(); the centred and period-omitting forms are
    // built elsewhere.
    if (word != "dummy" && seasonal_dummy_form(word.c_str(), &center, &omit)) {
        int err = gen_seasonal_dummies(dset, omit, center);
        if (err) fail(err, sikvo_errmsg_get());
        last_output_type = TYPE_SERIES;
        return;
    }
    std::vector<double> x(dset->n);
    bool panel = dset->structure == STACKED_TIME_SERIES && dset->pd > 0;
    if (word == "index" || word == "time") {
        // In a panel "time" starts again at 1 for each unit, while "index" runs on to the end.
        for (int t = 0; t < dset->n; t++) x[t] = panel && word == "time" ? t % dset->pd + 1 : t + 1;
        fill_series(dset, word, x, prn);
    } else if (word == "unit") {
        if (!panel) fail(ERR_INVALID_ARG, "'unit' needs panel data");
        for (int t = 0; t < dset->n; t++) x[t] = t / dset->pd + 1;
        fill_series(dset, word, x, prn);
    } else if (word == "dummy") {
        periodic_dummies(dset, prn);
    } else {
        // Only "timedum" and "unitdum" can get here, as genr_special_word() has filtered the rest.
        panel_dummies(dset, word == "unitdum", prn);
    }
    last_output_type = TYPE_SERIES;
}

/* ---- expressions of the value entry points ---- */

struct expr_cache {
    std::unordered_map<std::string, node_ptr> map;
    const node &get(const std::string &text)
    {
        auto it = map.find(text);
        if (it != map.end()) return *it->second;
        // Emptied as a whole rather than entry by entry. A text that fails to parse is not stored.
        if (map.size() > 512) map.clear();
        node_ptr n = parse_expression(text);
        return *(map[text] = std::move(n));
    }
};

expr_cache &exprs()
{
    static expr_cache c;
    return c;
}

value eval_text(const char *expr, dataset_record *dset, PRN *prn)
{
    if (expr == nullptr) fail(ERR_EMPTY_FORMULA, "Empty formula");
    context cx{dset, prn};
    return eval(exprs().get(expr), cx);
}

/* A number, such as the condition of an "if" in a loop, costs no value
   object when the expression is plain arithmetic on scalars. */
double scalar_of_text(const char *expr, dataset_record *dset)
{
    if (expr == nullptr) fail(ERR_EMPTY_FORMULA, "Empty formula");
    context cx{dset, nullptr};
    const node &nd = exprs().get(expr);
    double x = 0;
    if (eval_number(nd, cx, &x)) return x;
    return as_scalar(eval(nd, cx), "the expression");
}

} // namespace

/* ---- shared with the rest of generation ---- */

namespace genr {

std::vector<double> series_values(const value &v, const dataset_record *dset, const char *what)
{
    if (dset == nullptr) fail(ERR_NO_DATA, "No dataset is in place");
    // Copies all observations, not just the sample, so the series must have dset->n values.
    if (v.type == TYPE_SERIES) return std::vector<double>(v.data(), v.data() + dset->n);
    if (is_num(v.type)) return std::vector<double>(dset->n, v.x);
    type_mismatch(std::string(what) + " needs a series, got " + type_word(v.type));
}

int add_series(dataset_record *dset, const char *name)
{
    int err = check_varname(name);
    if (err) fail(err, sikvo_errmsg_get());
    // Series and variables share one set of names. All checks precede the growth of the dataset,
    // so a refused name leaves it unchanged.
    if (find_var(name) != nullptr) {
        type_mismatch(std::string("'") + name + "' is a " +
                      type_word(user_var_get_type(find_var(name))) + ", not a series");
    }
    err = dataset_add_series(dset, 1);
    if (err) fail(err, sikvo_errmsg_get());
    // The new series is the last one, so v is its number.
    int v = dset->v - 1;
    snprintf(dset->varname[v], VNAMELEN, "%s", name);
    return v;
}

} // namespace genr

void *genr_model_object(int *kind)
{
    // A model set for generation takes precedence over the last one estimated.
    if (genr_model != nullptr) {
        *kind = genr_model_kind;
        return genr_model;
    }
    int type = 0;
    void *obj = get_last_model(&type);
    *kind = type;
    return obj;
}

void set_genr_model(void *obj, int kind)
{
    genr_model = obj;
    genr_model_kind = kind;
}

void unset_genr_model(void)
{
    genr_model = nullptr;
    genr_model_kind = 0;
}

int get_genr_model_ID(void)
{
    int kind = 0;
    void *obj = genr_model_object(&kind);
    return (obj != nullptr && kind == OBJ_MODEL) ? ((MODEL *) obj)->ID : 0;
}

int word_is_genr_alias(const char *word)
{
    return word != nullptr && sikvo_get_gen_type(word) != 0;
}

int sikvo_get_gen_type(const char *word)
{
    if (word == nullptr) return 0;
    for (const auto &w : decl_words) {
        if (strcmp(word, w.word) == 0) return w.type;
    }
    return 0;
}

int genr_special_word(const char *text)
{
    if (text == nullptr) return 0;
    for (const char *w : special_words) {
        if (strcmp(text, w) == 0) return 1;
    }
    int center = 0, omit = 0;
    return seasonal_dummy_form(text, &center, &omit);
}

int gen_func_count(void)
{
    return function_count();
}

const char *gen_func_name(int i)
{
    return function_name(i);
}

const char *sikvo_function_complete(const char *partial)
{
    size_t n = partial != nullptr ? strlen(partial) : 0;
    // An empty prefix would match everything, so n > 0 is required. The first match in table order
    // is returned.
    for (int i = 0; n > 0 && i < gen_func_count(); i++) {
        const char *name = gen_func_name(i);
        if (strncmp(name, partial, n) == 0) return name;
    }
    return nullptr;
}

int genr_get_last_output_type(void)
{
    return last_output_type;
}

/* ---- public entry points ---- */

genr_compiled *genr_compile(const char *line, int gtype, int *err)
{
    genr_compiled *g = nullptr;
    // The statement is released to the caller, who frees it with genr_compiled_free(); it never
    // enters the cache.
    int e = guarded(nullptr, [&] { g = compile(line ? line : "", gtype).release(); });
    if (err) *err = e;
    return g;
}

int genr_exec(genr_compiled *g, dataset_record *dset, PRN *prn)
{
    if (g == nullptr) return ERR_INVALID_ARG;
    return guarded(prn, [&] {
        context cx{dset, prn};
        // Runs without the "Generated" and "Replaced" messages, though errors still go to prn.
        run(*g, cx, OPT_Q);
    });
}

void genr_compiled_free(genr_compiled *g)
{
    delete g;
}

int generate(const char *line, dataset_record *dset, int gtype, sikvo_opt opt, PRN *prn)
{
    last_output_type = TYPE_NONE;
    return guarded(prn, [&] {
        if (line == nullptr || string_is_blank(line)) fail(ERR_EMPTY_FORMULA, "Empty formula");
        if (strlen(line) >= MAXLINE) fail(ERR_LINE_TOO_LONG, "The line is too long");
        genr_compiled *g = stmt_cache().get(line, gtype);
        context cx{dset, prn};
        run(*g, cx, opt);
    });
}

double generate_scalar(const char *expr, dataset_record *dset, int *err)
{
    double x = NAN;
    int e = guarded(nullptr, [&] { x = scalar_of_text(expr, dset); });
    if (err) *err = e;
    return e ? NAN : x;
}

double generate_boolean(const char *expr, dataset_record *dset, PRN *prn, int *err)
{
    double x = generate_scalar(expr, dset, err);
    if (err && *err) {
        // generate_scalar() works without a printer, so the message is printed here.
        if (prn) pprintf(prn, "%s\n", sikvo_errmsg_get());
        return NAN;
    }
    // A missing value stays missing instead of counting as true, which NaN != 0 would make it.
    return std::isnan(x) ? NAN : (x != 0);
}

double *generate_series(const char *expr, dataset_record *dset, PRN *prn, int *err)
{
    double *out = nullptr;
    int e = guarded(prn, [&] {
        std::vector<double> s = series_values(eval_text(expr, dset, prn), dset, "the expression");
        mask_to_sample(s, dset);
        // At least one element is asked for, because malloc(0) may return null and would look like
        // a failure. The caller frees the array.
        out = (double *) malloc((size_t) (dset->n > 0 ? dset->n : 1) * sizeof(double));
        if (out == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
        for (int t = 0; t < dset->n; t++) out[t] = std::isfinite(s[t]) ? s[t] : NAN;
    });
    if (err) *err = e;
    return out;
}

int *generate_list(const char *expr, dataset_record *dset, int, int *err)
{
    int *out = nullptr;
    int e = guarded(nullptr, [&] {
        // Only list text is read here; there is no second attempt as an expression.
        std::vector<int> l = parse_list_text(expr ? expr : "", dset);
        out = sikvo_list_new((int) l.size());
        if (out == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
        for (size_t i = 0; i < l.size(); i++) out[i + 1] = l[i];
    });
    if (err) *err = e;
    return out;
}

sikvo_matrix *generate_matrix(const char *expr, dataset_record *dset, int *err)
{
    sikvo_matrix *m = nullptr;
    int e = guarded(nullptr, [&] {
        value v = eval_text(expr, dset, nullptr);
        // A series is refused, although an assignment to a matrix variable would convert it.
        if (v.type == TYPE_SERIES || !(v.type == TYPE_MATRIX || is_num(v.type))) {
            type_mismatch(std::string("expected a matrix, got ") + type_word(v.type));
        }
        m = sikvo_matrix_copy(as_matrix(v, "the expression").get());
        if (m == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
    });
    if (err) *err = e;
    return m;
}

char *generate_string(const char *expr, dataset_record *dset, int *err)
{
    char *s = nullptr;
    int e = guarded(nullptr, [&] {
        value v = eval_text(expr, dset, nullptr);
        if (v.type != TYPE_STRING) type_mismatch(std::string("expected a string, got ") + type_word(v.type));
        // Duplicated because v and its text end with this block; the caller owns the copy.
        s = sikvo_strdup(v.str.c_str());
    });
    if (err) *err = e;
    return s;
}

int generate_value(const char *expr, dataset_record *dset, sikvo_value *v, PRN *prn)
{
    return guarded(prn, [&] {
        value r = eval_text(expr, dset, prn);
        int err = to_c(r, dset ? dset->n : 0, v);
        if (err) fail(err, "Out of memory!");
    });
}

int generate_void(const char *expr, dataset_record *dset, PRN *prn)
{
    // Evaluated only for its effects; the value is dropped.
    return guarded(prn, [&] { eval_text(expr, dset, prn); });
}
