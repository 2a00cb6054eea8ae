// Equation systems: the record, building it from the lines of a block,
// and what windows and accessors read of it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "models_internal.h"
#include "system_internal.h"
#include "var_internal.h"
#include "sikvo/genr.h"
#include "sikvo/objstack.h"
#include "sikvo/strutils.h"

namespace {

// Builds equation systems line by line, checks them and answers questions about them once
// estimated. equation_system_start makes the record, system_parse_line adds equations, identities
// and lists, and equation_system_estimate runs check_system, the estimator and the printout in
// that order. Lists are int arrays with their length in element 0; in an equation the dependent
// variable comes next, then the regressors, with 0 for the constant. The record owns its lists,
// identities, name and matrices, which equation_system_destroy releases. Residual rows count from
// t1, and a row that is not finite marks an unused observation.
void sys_ref_op(void *p) { equation_system_ref(static_cast<equation_system *>(p)); }
int sys_unref_op(void *p) { return equation_system_unref(static_cast<equation_system *>(p)); }

// The initialiser runs once while the program's statics are set up, so no explicit registration
// call is needed. The table is static because its address is passed on and must stay valid after
// the lambda returns.
const bool ops_registered = [] {
    static const sikvo_object_ops ops{sys_ref_op, sys_unref_op};
    sikvo_register_object_ops(OBJ_SYSTEM, &ops);
    return true;
}();

std::string trimmed(const std::string &s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Unpacks a counted list: {3, 5, 7, 9} becomes 5, 7, 9. A null list gives an empty vector, so
// callers can pass an optional ylist or ilist without testing it.
std::vector<int> as_vector(const int *list)
{
    std::vector<int> v;
    for (int i = 1; list != nullptr && i <= list[0]; i++) v.push_back(list[i]);
    return v;
}

// Grows the array by one slot and takes over item only on success. If realloc fails, *arr and *n
// are unchanged and item still belongs to the caller, who must free it.
template <class T>
int append_to(T ***arr, int *n, T *item)
{
    T **a = (T **) realloc(*arr, sizeof(T *) * (size_t) (*n + 1));
    if (a == nullptr) return ERR_NO_MEMORY;
    a[*n] = item;
    *arr = a;
    (*n)++;
    return 0;
}

// Accepts a half-built record: the structs come from calloc, so a var or sign that was never
// allocated is null here.
void free_identity(sys_identity *id)
{
    if (id == nullptr) return;
    free(id->var);
    free(id->sign);
    free(id);
}

// "name=..." quoted or up to the next blank; advances p past it.
std::string read_value(const char *&p)
{
    std::string v;
    if (*p == '"') {
        const char *q = strchr(p + 1, '"');
        v.assign(p + 1, q ? (size_t) (q - p - 1) : strlen(p + 1));
        p = q ? q + 1 : p + strlen(p);
    } else {
        while (*p && !isspace((unsigned char) *p)) v += *p++;
    }
    return v;
}

int parse_start_words(equation_system *sys, const char *line)
{
    const char *p = line;
    // A null line skips the loop; copy_specification starts its system that way.
    while (p != nullptr && *p) {
        while (isspace((unsigned char) *p)) p++;
        if (*p == '\0') break;
        if (!strncmp(p, "method=", 7)) {
            p += 7;
            std::string m = read_value(p);
            sys->method = system_method_from_string(m.c_str());
            // SYS_METHOD_MAX lies just past the valid methods and stands here for a name that was
            // not recognised.
            if (sys->method == SYS_METHOD_MAX) {
                sikvo_errmsg_sprintf("system: unknown estimation method '%s'", m.c_str());
                return ERR_INVALID_ARG;
            }
        } else if (!strncmp(p, "name=", 5)) {
            p += 5;
            std::string nm = read_value(p);
            int err = system_set_name(sys, nm.c_str());
            if (err) return err;
        } else {
            std::string w = read_value(p);
            sikvo_errmsg_sprintf("system: unexpected '%s' (expected method= or name=)", w.c_str());
            return ERR_PARSE;
        }
    }
    return 0;
}

// The new list is built before the old one is freed, so running out of memory leaves *dst as it
// was. A second endog or instr line replaces the first rather than adding to it.
int set_list(int **dst, const std::vector<int> &v)
{
    int *l = models::make_list(v);
    if (l == nullptr) return ERR_NO_MEMORY;
    free(*dst);
    *dst = l;
    return 0;
}

// "y = a + b - c": the identity's terms.
int parse_identity(const std::string &text, dataset_record *dset, sys_identity **out)
{
    const size_t eq = text.find('=');
    if (eq == std::string::npos) {
        sikvo_errmsg_sprintf("identity: expected 'y = ...' in '%s'", text.c_str());
        return ERR_PARSE;
    }
    const std::string lhs = trimmed(text.substr(0, eq));
    const int lv = current_series_index(dset, lhs.c_str());
    // Index 0 is the constant, which cannot be the left-hand side, so it is refused together with
    // negative results.
    if (lv <= 0) {
        sikvo_errmsg_sprintf("identity: '%s' is not a series", lhs.c_str());
        return ERR_UNKNOWN_SERIES;
    }
    std::vector<int> vars, signs;
    const std::string rhs = text.substr(eq + 1);
    size_t pos = 0;
    int sign = 1;
    // True while a series must come next: at the start and after an operator. It tells a sign from
    // an operator and lets the loop refuse two names in a row.
    bool want_term = true;
    while (pos < rhs.size()) {
        const char c = rhs[pos];
        if (isspace((unsigned char) c)) {
            pos++;
        } else if ((c == '+' || c == '-') && want_term) {
            // A sign met while a term is due multiplies the pending one. In 'a - -b' the first
            // minus sets sign to -1, the second turns it back to 1, and b enters with +1.
            if (c == '-') sign = -sign;
            pos++;
        } else if ((c == '+' || c == '-')) {
            sign = c == '-' ? -1 : 1;
            want_term = true;
            pos++;
        } else {
            size_t end = pos;
            while (end < rhs.size() && !isspace((unsigned char) rhs[end]) && rhs[end] != '+' &&
                   rhs[end] != '-') {
                end++;
            }
            const std::string word = rhs.substr(pos, end - pos);
            int err = 0;
            // A word may stand for several series, but only a single one with a positive index is
            // accepted, which also keeps the constant out. When no term is due the lookup is
            // skipped and l stays null, so 'a b' fails at b.
            int *l = want_term ? generate_list(word.c_str(), dset, 0, &err) : nullptr;
            if (!want_term || err || l == nullptr || l[0] != 1 || l[1] <= 0) {
                free(l);
                sikvo_errmsg_sprintf("identity: bad term '%s'", word.c_str());
                return ERR_PARSE;
            }
            vars.push_back(l[1]);
            signs.push_back(sign);
            free(l);
            sign = 1;
            want_term = false;
            pos = end;
        }
    }
    // Catches an empty right-hand side and one that ends in an operator, such as 'y = a +'.
    if (vars.empty() || want_term) {
        sikvo_errmsg_sprintf("identity: incomplete right-hand side in '%s'", text.c_str());
        return ERR_PARSE;
    }
    auto *id = (sys_identity *) calloc(1, sizeof(sys_identity));
    if (id == nullptr) return ERR_NO_MEMORY;
    id->lhs = lv;
    id->n = (int) vars.size();
    id->var = (int *) malloc(sizeof(int) * vars.size());
    id->sign = (int *) malloc(sizeof(int) * vars.size());
    if (id->var == nullptr || id->sign == nullptr) {
        free_identity(id);
        return ERR_NO_MEMORY;
    }
    std::copy(vars.begin(), vars.end(), id->var);
    std::copy(signs.begin(), signs.end(), id->sign);
    *out = id;
    return 0;
}

// On error v keeps what it held; the temporary list is freed either way.
int parse_list_line(const std::string &text, dataset_record *dset, std::vector<int> &v)
{
    int err = 0;
    int *l = generate_list(text.c_str(), dset, 0, &err);
    if (!err) v = as_vector(l);
    free(l);
    return err;
}

} // namespace

namespace sysx {

std::string var_name(const dataset_record *dset, int v)
{
    return models::series_name(dset, v);
}

// An endog line overrides the derived list. Otherwise the dependent variables come first, in
// equation order, followed by the identities' left-hand sides that are not there yet.
std::vector<int> endogenous_list(const equation_system *sys)
{
    if (sys->ylist_given) return as_vector(sys->ylist);
    std::vector<int> v;
    for (int i = 0; i < sys->neqns; i++) v.push_back(sys->lists[i][1]);
    for (int i = 0; i < sys->nidents; i++) {
        if (std::find(v.begin(), v.end(), sys->idents[i]->lhs) == v.end()) v.push_back(sys->idents[i]->lhs);
    }
    return v;
}

// Lists each series once, in order of first mention, with the constant and both optional lists
// included. check_system range-tests the result and highest_numbered_var_in_system takes its
// maximum.
std::vector<int> all_variables(const equation_system *sys)
{
    std::vector<int> v;
    auto add = [&v](int x) {
        if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
    };
    for (int i = 0; i < sys->neqns; i++) {
        for (int j = 1; j <= sys->lists[i][0]; j++) add(sys->lists[i][j]);
    }
    for (int i = 0; i < sys->nidents; i++) {
        add(sys->idents[i]->lhs);
        for (int j = 0; j < sys->idents[i]->n; j++) add(sys->idents[i]->var[j]);
    }
    for (int x : as_vector(sys->ilist)) add(x);
    for (int x : as_vector(sys->ylist)) add(x);
    return v;
}

// Without an instr line the instruments are the regressors that are not endogenous, each once.
// With equations y1 on 0, y2, x1 and y2 on 0, x1, x2 the result is 0, x1, x2: y2 drops out as the
// second equation's dependent variable.
std::vector<int> instrument_list(const equation_system *sys)
{
    if (sys->ilist_given) return as_vector(sys->ilist);
    const std::vector<int> endo = endogenous_list(sys);
    std::vector<int> v;
    for (int i = 0; i < sys->neqns; i++) {
        for (int j = 2; j <= sys->lists[i][0]; j++) {
            const int x = sys->lists[i][j];
            if (std::find(endo.begin(), endo.end(), x) == endo.end() &&
                std::find(v.begin(), v.end(), x) == v.end()) {
                v.push_back(x);
            }
        }
    }
    return v;
}

// Offset of an equation's coefficients when they are stacked in equation order. The minus one
// leaves out the dependent variable: if the first two lists have 3 and 4 entries, equation 2
// (counting from 0) starts at 2 + 3 = 5. Passing neqns gives the total.
int first_coeff(const equation_system *sys, int eq)
{
    int k = 0;
    for (int i = 0; i < eq; i++) k += sys->lists[i][0] - 1;
    return k;
}

int check_system(const equation_system *sys, const dataset_record *dset)
{
    if (sys->neqns < 1) {
        sikvo_errmsg_set("The system has no equations");
        return E_GENERIC;
    }
    // This comes first because later steps index the dataset by these numbers. The lists hold
    // plain indices, and the dataset passed now may have fewer series than the one the equations
    // were parsed against.
    for (int v : all_variables(sys)) {
        if (v < 0 || v >= dset->v) {
            sikvo_errmsg_sprintf("The system names series %d, which the dataset lacks", v);
            return ERR_UNKNOWN_SERIES;
        }
    }
    const std::vector<int> endo = endogenous_list(sys);
    for (int i = 0; i < sys->neqns; i++) {
        const int y = sys->lists[i][1];
        // The derived list contains each dependent variable by construction, so only an explicit
        // endog line can fail this test.
        if (sys->ylist_given && std::find(endo.begin(), endo.end(), y) == endo.end()) {
            sikvo_errmsg_sprintf("%s is the dependent variable of an equation but not in the endog list",
                                 var_name(dset, y).c_str());
            return ERR_INVALID_ARG;
        }
    }
    const bool iv = sys->method == SYS_METHOD_3SLS || sys->method == SYS_METHOD_TSLS ||
                    sys->method == SYS_METHOD_LIML || sys->method == SYS_METHOD_FIML;
    if (iv) {
        const std::vector<int> inst = instrument_list(sys);
        for (int i = 0; i < sys->neqns; i++) {
            // The order condition: an equation of y on 0, x1, x2 has 4 - 1 = 3 regressors and
            // needs at least 3 instruments. It is necessary but not sufficient, so an equation
            // that passes may still turn out not to be identified.
            if (sys->lists[i][0] - 1 > (int) inst.size()) {
                sikvo_errmsg_sprintf("Equation %d is not identified: %d regressors, %d instruments",
                                     i + 1, sys->lists[i][0] - 1, (int) inst.size());
                return ERR_INVALID_ARG;
            }
        }
    }
    // FIML needs a complete system, with one relation for each endogenous variable: 2 equations
    // and 1 identity go with exactly 3. Both more and fewer are refused.
    if (sys->method == SYS_METHOD_FIML && (int) endo.size() != sys->neqns + sys->nidents) {
        sikvo_errmsg_sprintf("FIML needs as many equations and identities (%d) as endogenous variables (%d)",
                             sys->neqns + sys->nidents, (int) endo.size());
        return ERR_INVALID_ARG;
    }
    return 0;
}

// Index 0 is left out because the constant has no missing values to look for. Series found only in
// identities or in the endog list are absent too, so gaps in them do not shorten the sample.
std::vector<int> estimation_variables(const equation_system *sys)
{
    std::vector<int> v;
    auto add = [&v](int x) {
        if (x > 0 && std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
    };
    for (int i = 0; i < sys->neqns; i++) {
        for (int j = 1; j <= sys->lists[i][0]; j++) add(sys->lists[i][j]);
    }
    for (int x : instrument_list(sys)) add(x);
    return v;
}

namespace {

// A regressor that is a lag of an endogenous variable ties each
// observation to the one before, as in a single equation with a lag of
// its dependent variable.
bool has_lagged_endogenous(const equation_system *sys, const dataset_record *dset)
{
    const std::vector<int> endo = endogenous_list(sys);
    for (int y : endo) {
        for (int i = 0; i < sys->neqns; i++) {
            // Elements 2 to lists[i][0] are the regressors; the count and the dependent variable
            // before them are skipped.
            const std::vector<int> x(sys->lists[i] + 2, sys->lists[i] + 1 + sys->lists[i][0]);
            if (models::has_lag_of(dset, y, x)) return true;
        }
    }
    return false;
}

} // namespace

// Fills d with a response vector and regressor matrix per equation and one shared instrument
// matrix, all on the same rows, d.obs. Incomplete observations at the ends move t1 and t2 inwards,
// while those inside go to d.dropped. With a window of 5 to 12 and gaps at 5 and 8, the window
// becomes 6 to 12, observation 8 is dropped and T is 6.
int read_data(const equation_system *sys, const dataset_record *dset, int t1, int t2, sys_data &d)
{
    const std::vector<int> vars = estimation_variables(sys);
    auto ok = [&](int t) { return models::first_missing_var(dset, vars, t) < 0; };
    while (t1 <= t2 && !ok(t1)) t1++;
    while (t2 >= t1 && !ok(t2)) t2--;
    // If no observation is complete, t1 has passed t2 by now, d.obs stays empty and the size test
    // at the end refuses the system.
    d.t1 = t1;
    d.t2 = t2;
    d.obs.clear();
    d.dropped.clear();
    for (int t = t1; t <= t2; t++) (ok(t) ? d.obs : d.dropped).push_back(t);
    // A gap inside the window stops the estimation only when a regressor is a lag of an endogenous
    // variable; otherwise the row is left out. Gaps at the ends were trimmed above and do not
    // count.
    if (!d.dropped.empty() && has_lagged_endogenous(sys, dset)) {
        const int t = d.dropped.front();
        return models::refuse_hole(dset, models::first_missing_var(dset, vars, t), t);
    }
    const int T = (int) d.obs.size();
    auto column = [&](int v) {
        Eigen::VectorXd c(T);
        // The constant is generated as ones, not read from the dataset.
        for (int i = 0; i < T; i++) c(i) = v == 0 ? 1.0 : dset->Z[v][d.obs[(size_t) i]];
        return c;
    };
    d.y.clear();
    d.Z.clear();
    int kmax = 0;
    for (int i = 0; i < sys->neqns; i++) {
        const int *l = sys->lists[i];
        d.y.push_back(column(l[1]));
        Eigen::MatrixXd Z(T, l[0] - 1);
        for (int j = 2; j <= l[0]; j++) Z.col(j - 2) = column(l[j]);
        d.Z.push_back(Z);
        kmax = std::max(kmax, l[0] - 1);
    }
    const std::vector<int> inst = instrument_list(sys);
    d.X.resize(T, (Eigen::Index) inst.size());
    for (size_t j = 0; j < inst.size(); j++) d.X.col((Eigen::Index) j) = column(inst[j]);
    // The largest equation must have more rows than regressors: with kmax = 3, T = 3 is refused
    // and T = 4 passes.
    if (T <= kmax || T < 2) {
        sikvo_errmsg_sprintf("Too few observations (%d) for the system", T);
        return ERR_TOO_FEW_OBS;
    }
    return 0;
}

// Column 0 speaks for the whole row, since spread_rows gives a dropped observation NaN in every
// column. Rows outside E count as unused, so a caller may pass t - t1 for any t, even where that
// is negative.
bool row_used(const equation_system *sys, int i)
{
    return sys->E != nullptr && i >= 0 && i < sys->E->rows && std::isfinite(sikvo_matrix_get(sys->E, i, 0));
}

// Window length less the observations used: t1 = 6, t2 = 12 and T = 6 give 7 - 6 = 1.
int dropped_count(const equation_system *sys)
{
    return std::max(0, sys->t2 - sys->t1 + 1 - sys->T);
}

// Puts estimation rows back at their place in time, so that row i is observation t1 + i. With a
// window of 6 to 9 and obs 6, 7, 9, rows 0, 1 and 3 are filled and row 2 stays NaN, which is what
// row_used looks for.
Eigen::MatrixXd spread_rows(const Eigen::MatrixXd &M, const sys_data &d)
{
    Eigen::MatrixXd full = Eigen::MatrixXd::Constant(d.t2 - d.t1 + 1, M.cols(), NAN);
    for (size_t i = 0; i < d.obs.size(); i++) full.row(d.obs[i] - d.t1) = M.row((Eigen::Index) i);
    return full;
}

// Undoes spread_rows for the residuals, keeping the used rows in time order. U has room for T rows
// and the loop stops when they are full; the last resize trims it if fewer were found. Without E
// the result is 0 by 0.
Eigen::MatrixXd used_residuals(const equation_system *sys)
{
    const int G = sys->E != nullptr ? sys->E->cols : 0;
    Eigen::MatrixXd U(std::max(sys->T, 0), G);
    int r = 0;
    for (int i = 0; sys->E != nullptr && i < sys->E->rows && r < U.rows(); i++) {
        if (!row_used(sys, i)) continue;
        for (int j = 0; j < G; j++) U(r, j) = sikvo_matrix_get(sys->E, i, j);
        r++;
    }
    U.conservativeResize(r, G);
    return U;
}

// The pointers are reset after freeing, so a second call, such as the one in
// equation_system_destroy, does not free anything twice. The specification, including R and q, is
// left alone.
void free_results(equation_system *sys)
{
    for (sikvo_matrix **m : {&sys->b, &sys->vcv, &sys->S, &sys->E, &sys->yhat, &sys->Xtest, &sys->Gamma, &sys->Bx,
                             &sys->A}) {
        sikvo_matrix_free(*m);
        *m = nullptr;
    }
    free(sys->xlist);
    free(sys->alist);
    sys->xlist = sys->alist = nullptr;
}

// Deep copy of what defines a system: equations, identities, lists, restrictions, method and
// options. The name, results and reference count are not carried over, so the copy can be
// estimated without touching src. On failure the partial copy is destroyed and null returned.
equation_system *copy_specification(const equation_system *src)
{
    int err = 0;
    equation_system *sys = equation_system_start(nullptr, nullptr, src->opt, &err);
    for (int i = 0; !err && i < src->neqns; i++) err = equation_system_append(sys, src->lists[i]);
    for (int i = 0; !err && i < src->nidents; i++) {
        const sys_identity *from = src->idents[i];
        auto *id = (sys_identity *) calloc(1, sizeof(sys_identity));
        // At least one element, because malloc(0) may return null and would then pass for a failed
        // allocation.
        const size_t n = (size_t) std::max(from->n, 1);
        if (id != nullptr) {
            id->var = (int *) malloc(sizeof(int) * n);
            id->sign = (int *) malloc(sizeof(int) * n);
        }
        if (id == nullptr || id->var == nullptr || id->sign == nullptr) {
            free_identity(id);
            err = ERR_NO_MEMORY;
            break;
        }
        id->lhs = from->lhs;
        id->n = from->n;
        memcpy(id->var, from->var, sizeof(int) * (size_t) from->n);
        memcpy(id->sign, from->sign, sizeof(int) * (size_t) from->n);
        // The record owns id only once this succeeds. Until then equation_system_destroy cannot
        // reach it, so each failure path here frees it.
        err = append_to(&sys->idents, &sys->nidents, id);
        if (err) free_identity(id);
    }
    if (!err && src->ylist != nullptr) err = set_list(&sys->ylist, as_vector(src->ylist));
    if (!err && src->ilist != nullptr) err = set_list(&sys->ilist, as_vector(src->ilist));
    if (!err && src->R != nullptr) {
        sys->R = sikvo_matrix_copy(src->R);
        sys->q = sikvo_matrix_copy(src->q);
        if (sys->R == nullptr || (src->q != nullptr && sys->q == nullptr)) err = ERR_NO_MEMORY;
    }
    if (err) {
        equation_system_destroy(sys);
        return nullptr;
    }
    // Replaces the SUR default that equation_system_start put in.
    sys->method = src->method;
    sys->ylist_given = src->ylist_given;
    sys->ilist_given = src->ilist_given;
    return sys;
}

} // namespace sysx

equation_system *equation_system_start(const char *line, const char *name, sikvo_opt opt, int *err)
{
    auto *sys = (equation_system *) calloc(1, sizeof(equation_system));
    int e = sys == nullptr ? ERR_NO_MEMORY : 0;
    if (!e) {
        sys->method = SYS_METHOD_SUR;
        sys->opt = opt;
        // NaN marks statistics not computed yet; the zero left by calloc would look like a real
        // value.
        sys->ll = sys->ldet = sys->X2 = NAN;
        e = parse_start_words(sys, line);
    }
    // Applied after the line was parsed, so the name argument wins over name= in the line.
    if (!e && name != nullptr && *name) e = system_set_name(sys, name);
    if (e) {
        equation_system_destroy(sys);
        sys = nullptr;
    }
    if (err) *err = e;
    return sys;
}

// Stores a copy, so the caller keeps its own list and must free it.
int equation_system_append(equation_system *sys, const int *list)
{
    if (sys == nullptr || list == nullptr) return ERR_INVALID_ARG;
    if (list[0] < 2) {
        sikvo_errmsg_set("equation: a dependent variable and at least one regressor are needed");
        return ERR_ARG_COUNT;
    }
    for (int i = 1; i <= list[0]; i++) {
        // The constant may be a regressor but not the dependent variable. A separator is refused
        // anywhere, since every element from 2 on is later read as a regressor.
        if (list[i] == LISTSEP || (i == 1 && list[i] == 0)) {
            sikvo_errmsg_set("equation: bad list");
            return ERR_INVALID_ARG;
        }
    }
    int *copy = models::make_list(as_vector(list));
    if (copy == nullptr) return ERR_NO_MEMORY;
    int err = append_to(&sys->lists, &sys->neqns, copy);
    if (err) free(copy);
    return err;
}

// Adds one equation for each series of the first list, all with the same regressors, or the
// constant alone if no second list is named. With y series 3, 4 and regressors 0, 5 the stored
// lists are {3, 3, 0, 5} and {3, 4, 0, 5}. If one fails, those added before it stay in the system.
int equation_system_append_multi(equation_system *sys, const char *name1, const char *name2,
                                 const dataset_record *)
{
    if (sys == nullptr || name1 == nullptr) return ERR_INVALID_ARG;
    const int *ylist = get_list_by_name(name1);
    const int *xlist = name2 != nullptr ? get_list_by_name(name2) : nullptr;
    if (ylist == nullptr || (name2 != nullptr && xlist == nullptr)) {
        sikvo_errmsg_sprintf("equations: '%s' is not a list", ylist == nullptr ? name1 : name2);
        return ERR_UNKNOWN_SERIES;
    }
    const std::vector<int> x = xlist != nullptr ? as_vector(xlist) : std::vector<int>{0};
    for (int y : as_vector(ylist)) {
        std::vector<int> eq{y};
        eq.insert(eq.end(), x.begin(), x.end());
        int *l = models::make_list(eq);
        if (l == nullptr) return ERR_NO_MEMORY;
        int err = equation_system_append(sys, l);
        free(l);
        if (err) return err;
    }
    return 0;
}

// Splits off the leading keyword and hands the rest of the line to the parser for it. Blank lines
// and comments succeed without changing the system; an unknown keyword is an error.
int system_parse_line(equation_system *sys, const char *line, dataset_record *dset)
{
    if (sys == nullptr || line == nullptr) return ERR_INVALID_ARG;
    const std::string t = trimmed(line);
    const size_t n = (size_t) sikvo_namechar_spn(t.c_str());
    const std::string word = t.substr(0, n), rest = trimmed(t.substr(n));
    if (word.empty() || t[0] == '#') return 0;
    // a recorded block may repeat its opening line
    if (word == "system") return parse_start_words(sys, rest.c_str());
    if (word == "equation") {
        std::vector<int> v;
        int err = parse_list_line(rest, dset, v);
        if (err) return err;
        int *l = models::make_list(v);
        err = l ? equation_system_append(sys, l) : ERR_NO_MEMORY;
        free(l);
        return err;
    }
    if (word == "equations") {
        std::vector<std::string> names;
        for (const char *p = rest.c_str(); *p;) {
            while (isspace((unsigned char) *p)) p++;
            if (*p) names.push_back(read_value(p));
        }
        if (names.empty() || names.size() > 2) {
            sikvo_errmsg_set("equations: expected one or two list names");
            return ERR_ARG_COUNT;
        }
        return equation_system_append_multi(sys, names[0].c_str(), names.size() > 1 ? names[1].c_str() : nullptr,
                                            dset);
    }
    if (word == "identity") {
        sys_identity *id = nullptr;
        int err = parse_identity(rest, dset, &id);
        if (!err) err = append_to(&sys->idents, &sys->nidents, id);
        // parse_identity sets id only on success, so a non-null id with an error means the append
        // failed and the record did not take it.
        if (err && id) free_identity(id);
        return err;
    }
    if (word == "endog" || word == "instr") {
        std::vector<int> v;
        int err = parse_list_line(rest, dset, v);
        if (!err && v.empty()) {
            sikvo_errmsg_sprintf("%s: an empty list", word.c_str());
            err = ERR_ARG_COUNT;
        }
        if (!err) err = set_list(word == "endog" ? &sys->ylist : &sys->ilist, v);
        // endogenous_list and instrument_list test this flag, not the pointer, so it is raised
        // only once the list is stored.
        if (!err) (word == "endog" ? sys->ylist_given : sys->ilist_given) = 1;
        return err;
    }
    sikvo_errmsg_sprintf("Command '%s' ignored; not valid within equation system", t.c_str());
    return E_GENERIC;
}

int system_set_method(equation_system *sys, int method)
{
    if (sys == nullptr || method < 0 || method >= SYS_METHOD_MAX) return ERR_INVALID_ARG;
    sys->method = method;
    return 0;
}

int system_set_name(equation_system *sys, const char *name)
{
    if (sys == nullptr) return ERR_INVALID_ARG;
    // Copied before the old name is freed, so passing the system's own name works. A null or empty
    // name clears it, and longer ones are cut to OBJNAME_MAX bytes.
    char *copy = name != nullptr && *name ? strdup(name) : nullptr;
    if (copy != nullptr && strlen(copy) > OBJNAME_MAX) copy[OBJNAME_MAX] = '\0';
    free(sys->name);
    sys->name = copy;
    return 0;
}

int equation_system_finalize(equation_system *sys, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (sys == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    const int m = (int) (opt & (OPT_A | OPT_B | OPT_C));
    if (m < SYS_METHOD_MAX) sys->method = m;
    // The method bits are masked out so that the estimation does not take them for options of its
    // own.
    return equation_system_estimate(sys, dset, opt & ~(sikvo_opt) (OPT_A | OPT_B | OPT_C), prn);
}

int equation_system_estimate(equation_system *sys, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (sys == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    int err = sysx::check_system(sys, dset);
    if (!err) err = sysx::estimate(sys, dset, opt, prn);
    // OPT_Q suppresses the printout. A printing error is returned although the estimation itself
    // has succeeded by then.
    if (!err && !(opt & OPT_Q)) err = sikvo_system_print(sys, dset, opt, prn);
    return err;
}

// Must cope with a partly built record, because equation_system_start and copy_specification call
// it on failure. Counts are zero and pointers null until filled, so the loops cover only what
// exists.
void equation_system_destroy(equation_system *sys)
{
    if (sys == nullptr) return;
    for (int i = 0; i < sys->neqns; i++) free(sys->lists[i]);
    free(sys->lists);
    for (int i = 0; i < sys->nidents; i++) free_identity(sys->idents[i]);
    free(sys->idents);
    free(sys->ylist);
    free(sys->ilist);
    free(sys->name);
    sikvo_matrix_free(sys->R);
    sikvo_matrix_free(sys->q);
    sysx::free_results(sys);
    free(sys);
}

void equation_system_ref(equation_system *sys)
{
    if (sys != nullptr) sys->refcount++;
}

// Returns the references left, or 0 once the system is gone. The count starts at 0, so the first
// call destroys a system that was never referenced, just as it does one with a single reference.
int equation_system_unref(equation_system *sys)
{
    if (sys == nullptr) return 0;
    if (--sys->refcount > 0) return sys->refcount;
    equation_system_destroy(sys);
    return 0;
}

// The caller owns the returned list.
int *system_get_endog_vars(const equation_system *sys)
{
    return sys != nullptr ? models::make_list(sysx::endogenous_list(sys)) : nullptr;
}

int sikvo_system_get_sample(const equation_system *sys, int *t1, int *t2)
{
    if (sys == nullptr) return ERR_INVALID_ARG;
    if (t1) *t1 = sys->t1;
    if (t2) *t2 = sys->t2;
    return 0;
}

// Returns an array as long as the dataset, which the caller frees. The length must equal full_n,
// because observations are matched by position.
double *system_get_resid_series(const equation_system *sys, int eq, const dataset_record *dset,
                                int *err)
{
    int e = 0;
    if (sys == nullptr || sys->E == nullptr || eq < 0 || eq >= sys->neqns) {
        sikvo_errmsg_set("The system has no residuals for that equation");
        e = ERR_INVALID_ARG;
    } else if (dset == nullptr || dset->n != sys->full_n) {
        sikvo_errmsg_set("The system was estimated on a dataset of another length");
        e = ERR_BAD_DATA;
    }
    double *s = e ? nullptr : (double *) malloc(sizeof(double) * (size_t) dset->n);
    if (!e && s == nullptr) e = ERR_NO_MEMORY;
    for (int t = 0; s != nullptr && t < dset->n; t++) {
        // Row 0 of E is observation t1: with t1 = 5, observation 7 is read from row 2.
        // Observations outside the window get NaN.
        s[t] = (t >= sys->t1 && t <= sys->t2) ? sikvo_matrix_get(sys->E, t - sys->t1, eq) : NAN;
    }
    if (err) *err = e;
    return s;
}

double *system_get_sample_series(const equation_system *sys, const dataset_record *dset, int *err)
{
    int e = 0;
    if (sys == nullptr || sys->E == nullptr) {
        sikvo_errmsg_set("$sample: the system has not been estimated");
        e = ERR_INVALID_ARG;
    } else if (dset == nullptr || dset->n < 1) {
        sikvo_errmsg_set("$sample: no data are loaded");
        e = ERR_NO_DATA;
    }
    double *s = e ? nullptr : (double *) malloc(sizeof(double) * (size_t) dset->n);
    if (!e && s == nullptr) e = ERR_NO_MEMORY;
    // Marks the observations actually used with 1, so one dropped inside the window gets 0 just
    // like those outside it.
    for (int t = 0; s != nullptr && t < dset->n; t++) s[t] = sysx::row_used(sys, t - sys->t1) ? 1.0 : 0.0;
    if (err) *err = e;
    return s;
}

int highest_numbered_var_in_system(const equation_system *sys, const dataset_record *)
{
    if (sys == nullptr) return 0;
    int vmax = 0;
    for (int v : sysx::all_variables(sys)) vmax = std::max(vmax, v);
    return vmax;
}

int system_n_coeffs(const equation_system *sys, int eq)
{
    return (sys != nullptr && eq >= 0 && eq < sys->neqns) ? sys->lists[eq][0] - 1 : 0;
}

namespace {

sikvo_matrix *column_from(const sikvo_matrix *m, bool sqrt_diag)
{
    if (m == nullptr) return nullptr;
    if (!sqrt_diag) return sikvo_matrix_copy(m);
    sikvo_matrix *c = sikvo_matrix_alloc(m->rows, 1);
    // Standard errors are the roots of the diagonal: variances 4 and 9 give 2 and 3.
    for (int i = 0; c != nullptr && i < m->rows; i++) c->val[i] = std::sqrt(sikvo_matrix_get(m, i, i));
    return c;
}

} // namespace

// Looks up one result by key, with or without the leading $. Scalars are tried first and fill *x,
// matrices fill *m, and *type says which was set. The matrix is a new one that the caller owns, so
// changing it does not affect the system.
int system_accessor(const equation_system *sys, const char *key, int *type, double *x, sikvo_matrix **m)
{
    if (key != nullptr && *key == '$') key++;
    if (sys == nullptr || sys->b == nullptr || key == nullptr) {
        sikvo_errmsg_sprintf("$%s: the system has not been estimated", key ? key : "");
        return ERR_INVALID_ARG;
    }
    const struct {
        const char *key;
        double value;
    } scalars[] = {
        {"lnl", sys->ll}, {"T", (double) sys->T}, {"nobs", (double) sys->T},
        {"neqns", (double) sys->neqns}, {"ldet", sys->ldet},
    };
    for (const auto &s : scalars) {
        if (!strcmp(key, s.key)) {
            *type = TYPE_SCALAR;
            *x = s.value;
            return 0;
        }
    }
    const struct {
        const char *key;
        const sikvo_matrix *src;
        bool sd;
    } mats[] = {
        {"coeff", sys->b, false}, {"stderr", sys->vcv, true}, {"vcv", sys->vcv, false},
        {"sigma", sys->S, false}, {"uhat", sys->E, false}, {"yhat", sys->yhat, false},
        {"sysGamma", sys->Gamma, false}, {"sysB", sys->Bx, false}, {"sysA", sys->A, false},
    };
    for (const auto &mt : mats) {
        if (strcmp(key, mt.key) != 0) continue;
        if (mt.src == nullptr) {
            sikvo_errmsg_sprintf("$%s: not available for this system", key);
            return ERR_INVALID_ARG;
        }
        *type = TYPE_MATRIX;
        *m = column_from(mt.src, mt.sd);
        // These two have a row per observation, so they carry the start of the window with them;
        // the other matrices have no time dimension.
        if (*m != nullptr && (!strcmp(key, "uhat") || !strcmp(key, "yhat"))) sikvo_matrix_set_t1(*m, sys->t1);
        return *m ? 0 : ERR_NO_MEMORY;
    }
    sikvo_errmsg_sprintf("$%s: not an accessor of an equation system", key);
    return ERR_INVALID_ARG;
}
