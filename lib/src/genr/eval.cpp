// The evaluator: runs a parsed tree over the dataset and the user
// variables. Series work on whole arrays (one allocation per operation,
// never per observation); a named series is read in place.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <Eigen/Dense>

#include "genr_internal.h"
#include "sikvo/mpi.h"
#include "sikvo/model.h"
#include "sikvo/strutils.h"
#include "sikvo/system.h"
#include "sikvo/var.h"

// The kind written through the pointer tells which type the returned object has; model_accessor
// casts by it.
void *genr_model_object(int *kind);

namespace genr {

namespace {

using EMat = Eigen::MatrixXd;
using ECMap = Eigen::Map<const EMat>;

// Views the matrix in place without copying, which works because both sides store columns one
// after another. The view is valid only while the matrix lives.
ECMap emap(const sikvo_matrix *m)
{
    return ECMap(m->val, m->rows, m->cols);
}

// Copies an Eigen result into a matrix owned by the returned value. The parameter type forces an
// expression passed in to be computed first, so it may refer to matrices that the caller still
// holds.
value from_eigen(const EMat &e)
{
    sikvo_matrix *m = sikvo_matrix_alloc((int) e.rows(), (int) e.cols());
    if (m == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
    if (e.size() > 0) Eigen::Map<EMat>(m->val, m->rows, m->cols) = e;
    return make_matrix(m);
}

bool is_num(int type)
{
    return type == TYPE_SCALAR || type == TYPE_BOOL || type == TYPE_INT;
}

[[noreturn]] void undefined(const std::string &name)
{
    fail(ERR_UNKNOWN_SERIES, "The symbol '" + name + "' is undefined");
}

// Makes a series value that points at the dataset's own array instead of copying it. The number is
// kept as well, since list operations and string-valued series need to know which variable it is.
value series_ref(const dataset_record *dset, int v)
{
    value r;
    r.type = TYPE_SERIES;
    r.ref = dset->Z[v];
    r.varnum = v;
    return r;
}

// Observation numbers count from 1, so they run from 1 to n, while array positions run from 0.
value obs_series(const dataset_record *dset)
{
    std::vector<double> s(dset->n);
    for (int t = 0; t < dset->n; t++) s[t] = t + 1;
    return make_series(std::move(s));
}

// Number of observations per unit in a stacked panel, or 0 when the data are not such a panel and
// lags may cross freely.
int panel_unit_length(const dataset_record *dset)
{
    return (dset->structure == STACKED_TIME_SERIES && dset->pd > 1) ? dset->pd : 0;
}

} // namespace

// Searches the names from the first on, with case mattering, and returns the position or -1. A
// missing dataset also gives -1, so callers can ask without testing for one.
int series_number(const dataset_record *dset, const char *name)
{
    if (dset == nullptr || dset->varname == nullptr || name == nullptr) return -1;
    for (int i = 0; i < dset->v; i++) {
        if (strcmp(dset->varname[i], name) == 0) return i;
    }
    return -1;
}

// The sample limits are inclusive. With t1 = 2 and t2 = 5, positions 2 to 5 are kept and the
// others become missing.
void mask_to_sample(std::vector<double> &s, const dataset_record *dset)
{
    for (int t = 0; t < (int) s.size(); t++) {
        if (t < dset->t1 || t > dset->t2) s[t] = NAN;
    }
}

/* Observation number (0-based) of a label: a marker, a date of a time
   series ("1990:2", "1995"), or a 1-based number; -1 when none. */
int obs_from_label(const dataset_record *dset, const std::string &label)
{
    if (dset == nullptr || label.empty()) return -1;
    // Markers come first, so a marker that looks like a number or a date wins over that reading.
    if (dset->S != nullptr) {
        for (int t = 0; t < dset->n; t++) {
            if (label == dset->S[t]) return t;
        }
    }
    char *end = nullptr;
    if (dset->structure == TIME_SERIES && dset->pd >= 1 && dset->sd0 < 100000) {
        long year = strtol(label.c_str(), &end, 10);
        int y0 = (int) std::floor(dset->sd0);
        int p0 = 1, sub = 1;
        if (dset->pd > 1) {
            double mult = dset->pd < 10 ? 10.0 : 100.0;
            // Takes the starting subperiod from the decimals of sd0. A quarterly start of 1990.1
            // gives (1990.1 - 1990) * 10, slightly below 1 in binary, so it has to be rounded;
            // cutting it off would give 0.
            p0 = (int) std::lround((dset->sd0 - y0) * mult);
            // With several periods a year, a label without a subperiod is not taken as a date.
            // Setting end to null skips the date branch and leaves the label to the readings that
            // follow.
            if (*end != ':' && *end != '.') end = nullptr;
            if (end != nullptr) sub = (int) strtol(end + 1, &end, 10);
        }
        if (end != nullptr && *end == '\0' && sub >= 1 && sub <= dset->pd && year >= y0) {
            // For quarterly data starting in 1990:3, the label 1991:1 gives (1991 - 1990) * 4 + (1
            // - 3) = 2, the third observation.
            long t = (year - y0) * dset->pd + (sub - p0);
            if (t >= 0 && t < dset->n) return (int) t;
        }
    }
    // Reached when the label is not a date inside the data. The whole text must be a number
    // between 1 and n; trailing characters rule it out.
    long k = strtol(label.c_str(), &end, 10);
    if (end != label.c_str() && *end == '\0' && k >= 1 && k <= dset->n) return (int) k - 1;
    // daily dates and panel unit:period labels, as the data layer reads them
    int t = dateton(label.c_str(), dset);
    return t >= 0 && t < dset->n ? t : -1;
}

// Shifts x by k observations into a new array; a negative k gives a lead. Positions with no source
// value stay NAN. With k = 1, out[0] is missing and out[1] is x[0].
std::vector<double> lag_of(const double *x, int k, const dataset_record *dset)
{
    int n = dset->n, unit = panel_unit_length(dset);
    std::vector<double> out(n, NAN);
    for (int t = 0; t < n; t++) {
        int s = t - k;
        if (s < 0 || s >= n) continue;
        // Comparing the unit numbers keeps one panel unit from borrowing another's values. With 4
        // observations per unit, the first lag at t = 4 would read s = 3, but 3 / 4 = 0 and 4 / 4
        // = 1, so it stays missing.
        if (unit > 0 && s / unit != t / unit) continue;
        out[t] = x[s];
    }
    return out;
}

/* The 0-based positions an index names: all (empty), a range a:b, a
   number or a vector of numbers, each 1-based and checked. */
std::vector<int> dim_indices(const node &d, int len, context &cx)
{
    std::vector<int> idx;
    // Turns a 1-based index into a 0-based one after refusing NA, fractions and values outside 1
    // to len. Once past this, the returned positions can be used without another bounds check.
    auto check = [len](double x) {
        if (std::isnan(x) || x != std::floor(x) || x < 1 || x > len) {
            fail(ERR_INVALID_ARG, "Index value " + (std::isnan(x) ? std::string("NA")
                                                                 : std::to_string((long) x)) +
                                      " is out of bounds");
        }
        return (int) x - 1;
    };
    if (d.kind == N_EMPTY) {
        for (int i = 0; i < len; i++) idx.push_back(i);
    } else if (d.kind == N_RANGE) {
        int a = check(as_scalar(eval(*d.kids[0], cx), "index"));
        // An open end means the last position: with len 5, the range 2: gives positions 1 to 4. If
        // the first bound is larger than the second, the loop does not run and the result is
        // empty.
        int b = d.kids[1]->kind == N_EMPTY ? len - 1 : check(as_scalar(eval(*d.kids[1], cx), "index"));
        for (int i = a; i <= b; i++) idx.push_back(i);
    } else {
        value v = eval(d, cx);
        if (v.type == TYPE_MATRIX) {
            // A matrix of indices is read in storage order, and its order and repetitions are
            // kept, so 3, 1, 1 selects positions 2, 0, 0.
            for (int i = 0; i < v.m->rows * v.m->cols; i++) idx.push_back(check(v.m->val[i]));
        } else {
            idx.push_back(check(as_scalar(v, "index")));
        }
    }
    return idx;
}

namespace {

/* ---- arithmetic ---- */

double arith(int op, double a, double b)
{
    // The arithmetic operators return from this first switch and leave missing values to
    // floating-point rules. Operators not listed fall through to the comparisons and logic below.
    switch (op) {
    case OP_ADD: return a + b;
    case OP_SUB: return a - b;
    case OP_MUL: case OP_DOTMUL: return a * b;
    case OP_DIV: case OP_DOTDIV: return a / b;
    case OP_MOD: return std::fmod(a, b);
    case OP_POW: case OP_DOTPOW: return std::pow(a, b);
    default: break;
    }
    // A plain comparison with NAN would yield 0, or 1 for "not equal". Returning NAN keeps the
    // answer missing when an operand is missing.
    if (std::isnan(a) || std::isnan(b)) return NAN;
    switch (op) {
    case OP_EQ: return a == b;
    case OP_NE: return a != b;
    case OP_LT: return a < b;
    case OP_GT: return a > b;
    case OP_LE: return a <= b;
    case OP_GE: return a >= b;
    case OP_AND: return a != 0 && b != 0;
    case OP_OR: return a != 0 || b != 0;
    default: return NAN;
    }
}

// Applies f at each observation, where either operand may be a scalar used throughout. The types
// are looked at once before the loop, which then reads through bare pointers. A non-series operand
// must have its number in x.
template <class F>
std::vector<double> each2(int n, const value &a, const value &b, F f)
{
    std::vector<double> out(n);
    const bool sa = a.type == TYPE_SERIES, sb = b.type == TYPE_SERIES;
    const double *pa = sa ? a.data() : nullptr, *pb = sb ? b.data() : nullptr;
    const double xa = sa ? 0 : a.x, xb = sb ? 0 : b.x;
    for (int t = 0; t < n; t++) out[t] = f(sa ? pa[t] : xa, sb ? pb[t] : xb);
    return out;
}

// The four operations on series, many values at a time.
std::vector<double> plain_series_op(int op, const value &a, const value &b, int n)
{
    using arr = Eigen::Map<const Eigen::ArrayXd>;
    std::vector<double> out((size_t) n);
    // The map writes straight into the storage of out, so the result needs no second copy.
    Eigen::Map<Eigen::ArrayXd> o(out.data(), n);
    auto apply = [op, &o](const auto &x, const auto &y) {
        switch (op) {
        case OP_ADD: o = x + y; break;
        case OP_SUB: o = x - y; break;
        case OP_MUL: case OP_DOTMUL: o = x * y; break;
        default: o = x / y; break;
        }
    };
    if (a.type == TYPE_SERIES && b.type == TYPE_SERIES) {
        apply(arr(a.data(), n), arr(b.data(), n));
    } else if (a.type == TYPE_SERIES) {
        // A scalar operand becomes a constant array expression, which lets the same operator code
        // serve series with series and series with scalar.
        apply(arr(a.data(), n), Eigen::ArrayXd::Constant(n, b.x));
    } else {
        apply(Eigen::ArrayXd::Constant(n, a.x), arr(b.data(), n));
    }
    return out;
}

// The four basic operations take the array route; the rest, such as powers, comparisons and logic,
// go through arith one observation at a time.
value series_op(int op, const value &a, const value &b, int n)
{
    switch (op) {
    case OP_ADD: case OP_SUB: case OP_MUL: case OP_DOTMUL: case OP_DIV: case OP_DOTDIV:
        return make_series(plain_series_op(op, a, b, n));
    default:
        return make_series(each2(n, a, b, [op](double x, double y) { return arith(op, x, y); }));
    }
}

// Result size along one dimension: equal sizes stay, and a size of 1 stretches to the other. So 1
// and 5 give 5, while 3 and 4 give -1, meaning not conformable.
int bcast(int d1, int d2)
{
    if (d1 == d2) return d1;
    if (d1 == 1) return d2;
    if (d2 == 1) return d1;
    return -1;
}

// Rows and columns stretch independently, so a 3 x 1 and a 1 x 4 matrix give a 3 x 4 result.
value matrix_elementwise(int op, const sikvo_matrix *a, const sikvo_matrix *b)
{
    int r = bcast(a->rows, b->rows), c = bcast(a->cols, b->cols);
    if (r < 0 || c < 0) {
        fail(ERR_INVALID_ARG, "Matrices are not conformable for this operation (" +
                                  std::to_string(a->rows) + " x " + std::to_string(a->cols) +
                                  " and " + std::to_string(b->rows) + " x " +
                                  std::to_string(b->cols) + ")");
    }
    sikvo_matrix *m = sikvo_matrix_alloc(r, c);
    if (m == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
    for (int j = 0; j < c; j++) {
        for (int i = 0; i < r; i++) {
            // An operand with a single row or column is read at index 0 in that dimension however
            // far the loop has gone, which is what stretches it.
            double x = sikvo_matrix_get(a, a->rows == 1 ? 0 : i, a->cols == 1 ? 0 : j);
            double y = sikvo_matrix_get(b, b->rows == 1 ? 0 : i, b->cols == 1 ? 0 : j);
            sikvo_matrix_set(m, i, j, arith(op, x, y));
        }
    }
    return make_matrix(m);
}

value concat(const sikvo_matrix *a, const sikvo_matrix *b, bool horizontal)
{
    // An empty operand is neutral, whatever its shape, and the result is a copy of the other.
    // matrix_literal relies on this when it starts from a null matrix.
    if (a->rows * a->cols == 0) return make_matrix(sikvo_matrix_copy(b));
    if (b->rows * b->cols == 0) return make_matrix(sikvo_matrix_copy(a));
    if (horizontal ? a->rows != b->rows : a->cols != b->cols) {
        fail(ERR_INVALID_ARG, horizontal ? "Matrices are not conformable for '~' (rows differ)"
                                         : "Matrices are not conformable for '|' (columns differ)");
    }
    EMat out(horizontal ? a->rows : a->rows + b->rows, horizontal ? a->cols + b->cols : a->cols);
    if (horizontal) {
        // Eigen's comma form fills from left to right and moves down when the width is full. The
        // size of out therefore decides the placement, and the same statement serves both
        // directions.
        out << emap(a), emap(b);
    } else {
        out << emap(a), emap(b);
    }
    return from_eigen(out);
}

// Raises by repeated squaring, which takes about log2(k) rounds. For k = 5, binary 101, r picks up
// a, then skips a squared, then picks up a to the fourth. A power of 0 gives the identity. The
// caller must pass a square matrix and a whole, non-negative k.
value matrix_power(const sikvo_matrix *a, double k)
{
    EMat r = EMat::Identity(a->rows, a->cols), base = emap(a);
    for (long e = (long) k; e > 0; e >>= 1) {
        if (e & 1) r = r * base;
        base = base * base;
    }
    return from_eigen(r);
}

// Both operands are made matrices first, so a scalar arrives here as 1 x 1. For * and /, a 1 x 1
// operand switches to elementwise work, which is how a matrix is scaled by a number.
value matrix_op(int op, const value &va, const value &vb)
{
    auto a = as_matrix(va, "operator"), b = as_matrix(vb, "operator");
    bool a1 = a->rows == 1 && a->cols == 1, b1 = b->rows == 1 && b->cols == 1;
    switch (op) {
    case OP_MUL:
        if (a1 || b1) return matrix_elementwise(op, a.get(), b.get());
        if (a->cols != b->rows) {
            fail(ERR_INVALID_ARG, "Matrices are not conformable for multiplication (" +
                                      std::to_string(a->rows) + " x " + std::to_string(a->cols) +
                                      " times " + std::to_string(b->rows) + " x " +
                                      std::to_string(b->cols) + ")");
        }
        return from_eigen(emap(a.get()) * emap(b.get()));
    case OP_DIV:
        if (a1 || b1) return matrix_elementwise(op, a.get(), b.get());
        if (b->rows != b->cols || a->cols != b->rows) {
            fail(ERR_INVALID_ARG, "Matrices are not conformable for division");
        }
        // Division solves X * b = a for X. As the solver handles systems with the unknown on the
        // right, the transposed system b' * X' = a' is solved and the answer transposed back.
        return from_eigen(emap(b.get()).transpose().fullPivLu().solve(emap(a.get()).transpose()).transpose());
    case OP_POW:
        // A square matrix with a whole non-negative exponent is multiplied by itself; other
        // exponents work element by element. So for a 2 x 2 matrix, ^2 is a matrix product and
        // ^0.5 takes the root of each element.
        if (b1 && a->rows == a->cols && !a1 && b->val[0] >= 0 && b->val[0] == std::floor(b->val[0])) {
            return matrix_power(a.get(), b->val[0]);
        }
        return matrix_elementwise(op, a.get(), b.get());
    case OP_CAT: return concat(a.get(), b.get(), true);
    case OP_VCAT: return concat(a.get(), b.get(), false);
    default: return matrix_elementwise(op, a.get(), b.get());
    }
}

value string_op(int op, const value &a, const value &b)
{
    if (a.type != TYPE_STRING || b.type != TYPE_STRING) {
        type_mismatch(std::string("cannot combine a ") + type_word(a.type) + " and a " +
                      type_word(b.type) + " with this operator");
    }
    // One three-way comparison serves all six comparison operators; its sign gives the order by
    // character codes.
    int c = a.str.compare(b.str);
    switch (op) {
    case OP_CAT: case OP_ADD: return make_string(a.str + b.str);
    case OP_EQ: return make_scalar(c == 0);
    case OP_NE: return make_scalar(c != 0);
    case OP_LT: return make_scalar(c < 0);
    case OP_GT: return make_scalar(c > 0);
    case OP_LE: return make_scalar(c <= 0);
    case OP_GE: return make_scalar(c >= 0);
    default: type_mismatch("this operator does not apply to strings");
    }
}

bool is_comparison(int op)
{
    // Relies on the comparison operators standing next to each other in the enumeration, from
    // OP_EQ to OP_GE.
    return op >= OP_EQ && op <= OP_GE;
}

/* A string compared with a series stands for an observation: obs=="1990:3". */
value label_as_obs(const value &s, const dataset_record *dset)
{
    int t = obs_from_label(dset, s.str);
    if (t < 0) fail(ERR_INVALID_ARG, "'" + s.str + "' is not a valid observation");
    // Adds 1 because the series obs counts from 1. In quarterly data starting in 1990:1, "1990:3"
    // is position 2 and becomes 3.
    return make_scalar(t + 1);
}

/* A string-valued series compared with a string compares the strings of
   its observations: city=="Paris". */
bool string_valued(const value &v, const dataset_record *dset)
{
    // Needs the series' number, because the strings are looked up in the dataset by it. Number 0
    // is excluded, as are numbers outside the dataset.
    return v.type == TYPE_SERIES && v.varnum > 0 && v.varnum < dset->v && is_string_valued(dset, v.varnum);
}

value compare_series_strings(int op, const value &ser, const std::string &str, bool swapped,
                             const dataset_record *dset)
{
    std::vector<double> out((size_t) dset->n);
    for (int t = 0; t < dset->n; t++) {
        const char *s = series_get_string_for_obs(dset, ser.varnum, t);
        if (s == nullptr) {
            out[(size_t) t] = NAN;
            continue;
        }
        // When the string stood on the left, the comparison is made in that order instead of
        // turning the operator round, so "M" < city tests "M" against each city. An observation
        // without a string gives a missing result.
        int c = swapped ? str.compare(s) : std::string(s).compare(str);
        switch (op) {
        case OP_EQ: out[(size_t) t] = c == 0; break;
        case OP_NE: out[(size_t) t] = c != 0; break;
        case OP_LT: out[(size_t) t] = c < 0; break;
        case OP_GT: out[(size_t) t] = c > 0; break;
        case OP_LE: out[(size_t) t] = c <= 0; break;
        default: out[(size_t) t] = c >= 0; break;
        }
    }
    return make_series(std::move(out));
}

// Treats lists as ordered sets of series numbers, except under OP_CAT. For 1 2 and 2 3, OP_OR and
// OP_ADD give 1 2 3, OP_AND gives 2, OP_SUB gives 1 and OP_CAT gives 1 2 2 3. The order of the
// left operand is kept.
value list_op(int op, const value &a, const value &b, const dataset_record *dset)
{
    auto members = [dset](const value &v) {
        if (v.type == TYPE_LIST) return v.list;
        // A single series counts as a one-member list, provided it is known by number.
        if (v.type == TYPE_SERIES && v.varnum >= 0) return std::vector<int>{v.varnum};
        (void) dset;
        type_mismatch(std::string("a list cannot be combined with a ") + type_word(v.type));
    };
    std::vector<int> l = members(a), r = members(b);
    if (op == OP_OR || op == OP_ADD) {
        for (int v : r) {
            if (std::find(l.begin(), l.end(), v) == l.end()) l.push_back(v);
        }
        return make_list(l);
    }
    if (op == OP_AND) {
        std::vector<int> out;
        for (int v : l) {
            if (std::find(r.begin(), r.end(), v) != r.end()) out.push_back(v);
        }
        return make_list(out);
    }
    if (op == OP_SUB) {
        std::vector<int> out;
        for (int v : l) {
            if (std::find(r.begin(), r.end(), v) == r.end()) out.push_back(v);
        }
        return make_list(out);
    }
    if (op == OP_CAT) {
        l.insert(l.end(), r.begin(), r.end());
        return make_list(l);
    }
    type_mismatch("this operator does not apply to lists");
}

} // namespace

// Picks the operation by the operand types, and the order of the tests matters. Lists come first
// because they may be combined with a series; comparisons of series with strings come before the
// general string case, which would refuse them; what remains is numeric, where series, matrix and
// scalar are tried in that order.
value binary_op(int op, value a, value b, const dataset_record *dset)
{
    if (a.type == TYPE_LIST || b.type == TYPE_LIST) return list_op(op, a, b, dset);
    if (is_comparison(op) && dset != nullptr) {
        // A string-valued series compares its own strings. This must precede the two label tests
        // below, which would otherwise read the string as an observation label.
        if (string_valued(a, dset) && b.type == TYPE_STRING) return compare_series_strings(op, a, b.str, false, dset);
        if (string_valued(b, dset) && a.type == TYPE_STRING) return compare_series_strings(op, b, a.str, true, dset);
        if (a.type == TYPE_SERIES && b.type == TYPE_STRING) b = label_as_obs(b, dset);
        if (b.type == TYPE_SERIES && a.type == TYPE_STRING) a = label_as_obs(a, dset);
    }
    if (a.type == TYPE_STRING || b.type == TYPE_STRING) return string_op(op, a, b);
    if (a.type == TYPE_NONE || b.type == TYPE_NONE) type_mismatch("an operand has no value");
    if (!(is_num(a.type) || a.type == TYPE_SERIES || a.type == TYPE_MATRIX) ||
        !(is_num(b.type) || b.type == TYPE_SERIES || b.type == TYPE_MATRIX)) {
        type_mismatch(std::string("cannot combine a ") + type_word(a.type) + " and a " +
                      type_word(b.type));
    }
    if (a.type == TYPE_SERIES || b.type == TYPE_SERIES) {
        if (a.type == TYPE_MATRIX || b.type == TYPE_MATRIX) {
            type_mismatch("a series cannot be combined with a matrix");
        }
        if (op == OP_CAT || op == OP_VCAT) type_mismatch("series cannot be concatenated");
        // Series operations need a dataset for their length, so dset must not be null here.
        return series_op(op, a, b, dset->n);
    }
    if (a.type == TYPE_MATRIX || b.type == TYPE_MATRIX) return matrix_op(op, a, b);
    // Concatenating two scalars makes a matrix: 1 ~ 2 is 1 x 2.
    if (op == OP_CAT || op == OP_VCAT) return matrix_op(op, a, b);
    return make_scalar(arith(op, a.x, b.x));
}

namespace {

value unary_op(int op, value a, int n)
{
    // An operator other than minus and plus is treated as logical not, giving 1 for zero and 0 for
    // other numbers, while NA stays NA. The same function serves scalars, series and matrices.
    auto f = [op](double x) {
        if (op == OP_NEG) return -x;
        if (op == OP_PLUS) return x;
        return std::isnan(x) ? NAN : (double) (x == 0);
    };
    if (is_num(a.type)) return make_scalar(f(a.x));
    if (a.type == TYPE_SERIES) {
        // Writes to a new array because a.data() may be the dataset's own storage, which must not
        // change.
        std::vector<double> out(n);
        const double *p = a.data();
        for (int t = 0; t < n; t++) out[t] = f(p[t]);
        return make_series(std::move(out));
    }
    if (a.type == TYPE_MATRIX) {
        // Works on a copy, since the matrix in a may be the one a user variable holds.
        sikvo_matrix *m = sikvo_matrix_copy(a.m.get());
        if (m == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
        for (int i = 0; i < m->rows * m->cols; i++) m->val[i] = f(m->val[i]);
        return make_matrix(m);
    }
    type_mismatch(std::string("the operator does not apply to a ") + type_word(a.type));
}

bool truth(const value &v, const char *what)
{
    double x = as_scalar(v, what);
    // A missing condition can choose neither branch, so it is an error instead of counting as
    // true, which a plain test against 0 would make of NAN.
    if (std::isnan(x)) fail(ERR_MISSING, std::string(what) + ": the condition is missing (NA)");
    return x != 0;
}

/* ---- names ---- */

value var_value(user_var *uv)
{
    void *p = user_var_get_value(uv);
    switch (user_var_get_type(uv)) {
    case TYPE_SCALAR: return make_scalar(*(double *) p);
    case TYPE_MATRIX: {
        value v;
        v.type = TYPE_MATRIX;
        // The deleter does nothing: the variable still owns its matrix, and the value only borrows
        // it, which saves a copy on each read. Bundles and arrays are borrowed likewise, so such a
        // value must not outlive the variable. Scalars, strings and lists are copied.
        v.m = std::shared_ptr<sikvo_matrix>((sikvo_matrix *) p, [](sikvo_matrix *) {});
        return v;
    }
    case TYPE_STRING: return make_string((const char *) p);
    case TYPE_LIST: {
        const int *l = (const int *) p;
        return make_list(std::vector<int>(l + 1, l + 1 + l[0]));
    }
    case TYPE_BUNDLE: {
        value v;
        v.type = TYPE_BUNDLE;
        v.b = std::shared_ptr<sikvo_bundle>((sikvo_bundle *) p, [](sikvo_bundle *) {});
        return v;
    }
    default: {
        value v;
        v.type = user_var_get_type(uv);
        v.a = std::shared_ptr<sikvo_array>((sikvo_array *) p, [](sikvo_array *) {});
        return v;
    }
    }
}

// Resolves a name by a fixed precedence: user variable, then series, then the built-in words. A
// variable or series called obs or inf therefore hides the built-in meaning.
value name_value(const node &nd, context &cx)
{
    const std::string &name = nd.text;
    // The node's var field is handed over so that the lookup can be cached there between
    // evaluations of the same tree.
    if (user_var *uv = find_var_cached(name.c_str(), nd.var)) return var_value(uv);
    int v = series_number(cx.dset, name.c_str());
    if (v >= 0) return series_ref(cx.dset, v);
    if (name == "NA" || name == "nan") return make_scalar(NAN);
    if (name == "inf") return make_scalar(INFINITY);
    if (name == "TRUE") return make_scalar(1);
    if (name == "FALSE") return make_scalar(0);
    if (name == "obs" && cx.dset != nullptr) return obs_series(cx.dset);
    if (name == "dataset" && cx.dset != nullptr) {
        std::vector<int> all;
        // Counting starts at 1, so series 0 is left out of the list.
        for (int i = 1; i < cx.dset->v; i++) all.push_back(i);
        return make_list(all);
    }
    undefined(name);
}

// Answers a $ accessor for an equation system. The bundle and the sample series have their own
// calls; other keys go to system_accessor, which reports through type whether m or x holds the
// result. A matrix returned this way passes to the value.
value system_accessor_value(const std::string &key, const equation_system *sys, const dataset_record *dset)
{
    if (key == "model") {
        int err = 0;
        sikvo_bundle *b = bundle_from_system((void *) sys, OBJ_SYSTEM, &err);
        if (b == nullptr) fail(err, sikvo_errmsg_get());
        return make_bundle(b);
    }
    if (key == "sample" && dset != nullptr) {
        int err = 0;
        double *s = system_get_sample_series(sys, dset, &err);
        if (err) fail(err, sikvo_errmsg_get());
        // The C call returns a malloc'd block with one number per observation; it is copied into
        // the value and then freed.
        std::vector<double> v(s, s + dset->n);
        free(s);
        return make_series(std::move(v));
    }
    int type = TYPE_NONE;
    double x = NAN;
    sikvo_matrix *m = nullptr;
    int err = system_accessor(sys, key.c_str(), &type, &x, &m);
    if (err) fail(err, sikvo_errmsg_get());
    return type == TYPE_MATRIX ? make_matrix(m) : make_scalar(x);
}

value var_accessor_value(const std::string &key, const VAR_model *var, const dataset_record *dset)
{
    int err = 0;
    if (key == "model") {
        sikvo_bundle *b = bundle_from_system((void *) var, OBJ_VAR, &err);
        if (b == nullptr) fail(err, sikvo_errmsg_get());
        return make_bundle(b);
    }
    int type = TYPE_NONE;
    double x = NAN;
    sikvo_matrix *m = nullptr;
    err = var_accessor(var, key.c_str(), dset, &type, &x, &m);
    if (err) fail(err, sikvo_errmsg_get());
    return type == TYPE_MATRIX ? make_matrix(m) : make_scalar(x);
}

// Sends a $ key to the accessor that fits the kind of the current model object. The casts depend
// on kind, so it must be tested before obj is used.
value model_accessor(const std::string &key, context &cx)
{
    int kind = 0;
    void *obj = genr_model_object(&kind);
    if (obj != nullptr && kind == OBJ_SYSTEM) return system_accessor_value(key, (const equation_system *) obj, cx.dset);
    if (obj != nullptr && kind == OBJ_VAR) return var_accessor_value(key, (const VAR_model *) obj, cx.dset);
    if (obj == nullptr || kind != OBJ_MODEL) {
        fail(ERR_INVALID_ARG, "$" + key + ": no model is available");
    }
    if (key == "model") {
        int err = 0;
        sikvo_bundle *b = bundle_from_model((const MODEL *) obj, cx.dset, &err);
        if (b == nullptr) fail(err, sikvo_errmsg_get());
        return make_bundle(b);
    }
    int type = TYPE_NONE;
    double x = NAN;
    sikvo_matrix *m = nullptr;
    double *series = nullptr;
    int err = sikvo_model_accessor((const MODEL *) obj, key.c_str(), cx.dset, &type, &x, &m, &series);
    if (err) fail(err, sikvo_errmsg_get());
    if (type == TYPE_MATRIX) return make_matrix(m);
    // A series result covers the full dataset, n values, and comes in a malloc'd block that is
    // released once copied.
    if (type == TYPE_SERIES) {
        std::vector<double> s(series, series + cx.dset->n);
        free(series);
        return make_series(std::move(s));
    }
    return make_scalar(x);
}

value dollar_value(const std::string &key, context &cx)
{
    const dataset_record *d = cx.dset;
    int kind = 0;
    bool have_model = genr_model_object(&kind) != nullptr;
    if (key == "pi") return make_scalar(M_PI);
    if (key == "mpirank" || key == "mpisize") {
        // The job is checked before rank or size is read, so a failure is reported with the
        // accessor's name in front of the message.
        if (sikvo_mpi_need_job()) fail(ERR_MPI, "$" + key + ": " + sikvo_errmsg_get());
        return make_scalar(key == "mpirank" ? sikvo_mpi_rank() : sikvo_mpi_size());
    }
    // The names nobs and T are shared. When a model object exists they are left to the model, and
    // otherwise they describe the current sample. The other names here always refer to the dataset
    // when there is one.
    if (d != nullptr && !((key == "nobs" || key == "T") && have_model)) {
        // The limits are inclusive, so t1 = 2 and t2 = 9 give 8. A dataset without data counts as
        // 0.
        if (key == "nobs" || key == "T") return make_scalar(d->Z == nullptr || d->n == 0 ? 0 : d->t2 - d->t1 + 1);
        if (key == "t1") return make_scalar(d->t1 + 1);
        if (key == "t2") return make_scalar(d->t2 + 1);
        if (key == "pd") return make_scalar(d->pd);
        if (key == "nvars") return make_scalar(d->v);
        if (key == "datatype") return make_scalar(d->structure);
    }
    return model_accessor(key, cx);
}

/* ---- calls: built-ins, lags, user functions ---- */

value lag_call(const node &nd, int v, context &cx)
{
    if (nd.kids.size() != 1) fail(ERR_ARG_COUNT, "A lag takes one argument: " + nd.text + "(-1)");
    double k = as_scalar(eval(*nd.kids[0], cx), "lag order");
    if (std::isnan(k) || k != std::floor(k)) fail(ERR_INVALID_ARG, "Invalid lag order");
    // The sign is turned round: x(-1) is written with a minus and means the first lag, so lag_of
    // gets k = 1, and x(1) gives a lead. The result is computed over the full dataset, not just
    // the current sample.
    return make_series(lag_of(cx.dset->Z[v], (int) -k, cx.dset));
}

// Holds C values for a function call and clears them when it goes out of scope, so the paths out
// of user_call need no cleanup of their own. Copying one would have two destructors clear the same
// contents.
struct cvalues {
    std::vector<sikvo_value> v;
    ~cvalues()
    {
        for (auto &x : v) sikvo_value_clear(&x);
    }
};

// The value that &name passes: the variable or series must exist.
value ref_value(const node &nd, context &cx)
{
    // This test is needed because name_value also knows built-in words. Without it &NA would pass
    // a constant, which has no variable to write back to.
    if (series_number(cx.dset, nd.text.c_str()) < 0 && get_user_var_by_name(nd.text.c_str()) == nullptr) {
        fail(ERR_UNKNOWN_SERIES, "&" + nd.text + ": there is no variable of that name");
    }
    node named;
    named.kind = N_NAME;
    named.text = nd.text;
    return name_value(named, cx);
}

// Calls a user function in three steps: the arguments are evaluated and turned into C values, the
// function runs, and pointer arguments are then written back to the caller's variables before the
// result is converted.
value user_call(ufunc *fn, const node &nd, context &cx)
{
    cvalues args;
    args.v.resize(nd.kids.size());
    for (size_t i = 0; i < nd.kids.size(); i++) {
        const node &a = *nd.kids[i];
        value v = a.kind == N_REF ? ref_value(a, cx) : eval(a, cx);
        int err = to_c(v, cx.dset ? cx.dset->n : 0, &args.v[i]);
        if (err) fail(err, "Out of memory!");
        // The name travels with a plain name or pointer argument and is cut to fit its field.
        // byref alone decides whether the value is stored back.
        if (a.kind == N_NAME || a.kind == N_REF) snprintf(args.v[i].refname, VNAMELEN, "%s", a.text.c_str());
        args.v[i].byref = a.kind == N_REF;
    }
    cvalues ret;
    ret.v.resize(1);
    int err = sikvo_call_user_function(fn, args.v.data(), (int) args.v.size(), cx.dset,
                                       &ret.v[0], cx.prn);
    if (err) fail(err, sikvo_errmsg_get());
    // what the function left in its pointer arguments goes back to the caller
    for (sikvo_value &a : args.v) {
        // Ordinary arguments are skipped, so their changes stay inside the function. So is a
        // pointer argument that was left without a value.
        if (!a.byref || a.type == TYPE_NONE) continue;
        err = sikvo_value_store(&a, a.refname, cx.dset);
        if (err) fail(err, sikvo_errmsg_get());
    }
    return from_c(&ret.v[0], cx.dset ? cx.dset->n : 0);
}

// A built-in found at parse time has its number in fn and comes first. Then a series name means a
// lag, so a series hides a user function of the same name.
value call_value(const node &nd, context &cx)
{
    if (nd.fn >= 0) return call_function(nd.fn, nd, cx);
    int v = series_number(cx.dset, nd.text.c_str());
    if (v >= 0) return lag_call(nd, v, cx);
    if (ufunc *fn = get_user_function_by_name(nd.text.c_str())) return user_call(fn, nd, cx);
    undefined(nd.text);
}

/* ---- indexing ---- */

value matrix_index(const sikvo_matrix *m, const node &nd, context &cx)
{
    // The first child is the indexed object, so two children mean one index. That form is for
    // vectors, whose elements lie in order in val whether they form a row or a column.
    if (nd.kids.size() == 2) {
        bool vec = m->rows == 1 || m->cols == 1;
        std::vector<int> k = dim_indices(*nd.kids[1], vec ? m->rows * m->cols : m->rows, cx);
        if (!vec) {
            fail(ERR_INVALID_ARG, "A matrix needs two indices [row,col]");
        }
        // A single index gives a number, while a range gives a matrix even if it covers one
        // element: v[2] is a scalar and v[2:2] is 1 x 1.
        if (k.size() == 1 && nd.kids[1]->kind != N_RANGE && nd.kids[1]->kind != N_EMPTY) {
            return make_scalar(m->val[k[0]]);
        }
        // The piece keeps the direction of the vector it came from.
        sikvo_matrix *r = sikvo_matrix_alloc(m->rows == 1 ? 1 : (int) k.size(),
                                             m->rows == 1 ? (int) k.size() : 1);
        if (r == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
        for (size_t i = 0; i < k.size(); i++) r->val[i] = m->val[k[i]];
        return make_matrix(r);
    }
    std::vector<int> ri = dim_indices(*nd.kids[1], m->rows, cx);
    std::vector<int> ci = dim_indices(*nd.kids[2], m->cols, cx);
    // As with vectors, a scalar results only when both indices are plain and each names one
    // element. An empty index or a range keeps the matrix form, so m[1,] of a one-column matrix is
    // still 1 x 1.
    bool single = nd.kids[1]->kind != N_EMPTY && nd.kids[1]->kind != N_RANGE &&
                  nd.kids[2]->kind != N_EMPTY && nd.kids[2]->kind != N_RANGE &&
                  ri.size() == 1 && ci.size() == 1;
    if (single) return make_scalar(sikvo_matrix_get(m, ri[0], ci[0]));
    sikvo_matrix *r = sikvo_matrix_alloc((int) ri.size(), (int) ci.size());
    if (r == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
    for (size_t j = 0; j < ci.size(); j++) {
        for (size_t i = 0; i < ri.size(); i++) {
            // The positions were checked by dim_indices, so this loop may pick rows and columns in
            // whatever order they were given, repeats included.
            sikvo_matrix_set(r, (int) i, (int) j, sikvo_matrix_get(m, ri[i], ci[j]));
        }
    }
    return make_matrix(r);
}

value series_index(const value &s, const node &nd, context &cx)
{
    if (nd.kids.size() != 2) fail(ERR_INVALID_ARG, "A series takes one index");
    const node &d = *nd.kids[1];
    int t = -1;
    if (d.kind == N_STR) {
        t = obs_from_label(cx.dset, d.text);
    } else {
        std::string raw = d.text;
        // The index is first read as a label from its source text, because 1990:2 parses as a
        // range although it is meant as a date. Blanks are removed so that 1990 : 2 reads the
        // same.
        raw.erase(std::remove(raw.begin(), raw.end(), ' '), raw.end());
        t = obs_from_label(cx.dset, raw);
        // If the text is no label, the index is evaluated as an expression such as i + 1 and must
        // give a whole number from 1 to n. Real ranges have no such value and are left to the
        // error below.
        if (t < 0 && d.kind != N_RANGE && d.kind != N_EMPTY) {
            double x = as_scalar(eval(d, cx), "observation");
            if (x == std::floor(x) && x >= 1 && x <= cx.dset->n) t = (int) x - 1;
        }
    }
    if (t < 0) fail(ERR_INVALID_ARG, "'" + d.text + "' is not a valid observation");
    return make_scalar(s.data()[t]);
}

value member_of(const value &b, const std::string &key)
{
    if (b.type != TYPE_BUNDLE) type_mismatch(std::string("a ") + type_word(b.type) + " has no members");
    const value *v = genr_bundle_get_value(b.b.get(), key.c_str());
    if (v == nullptr) fail(ERR_INVALID_ARG, "The bundle has no member \"" + key + "\"");
    // Copying the value still shares the matrix or bundle with the member. Both are duplicated
    // next, so a change to the result does not reach into the bundle.
    value out = *v;
    if (out.m) out.m.reset(sikvo_matrix_copy(out.m.get()), matrix_deleter());
    if (out.b) out.b.reset(sikvo_bundle_copy(out.b.get()), bundle_deleter());
    return out;
}

// The type of the evaluated target decides what the brackets mean: a position in a matrix, series,
// list, string or array, or a key in a bundle.
value index_value(const node &nd, context &cx)
{
    value t = eval(*nd.kids[0], cx);
    switch (t.type) {
    case TYPE_MATRIX: return matrix_index(t.m.get(), nd, cx);
    case TYPE_SERIES: return series_index(t, nd, cx);
    case TYPE_BUNDLE: {
        value k = eval(*nd.kids[1], cx);
        if (k.type != TYPE_STRING) type_mismatch("a bundle key must be a string");
        return member_of(t, k.str);
    }
    case TYPE_LIST: {
        std::vector<int> k = dim_indices(*nd.kids[1], (int) t.list.size(), cx);
        if (k.size() != 1) fail(ERR_INVALID_ARG, "A list takes one index");
        // A list element comes back as the series it names, not as its number, so it can be used
        // directly in arithmetic.
        return series_ref(cx.dset, t.list[k[0]]);
    }
    case TYPE_STRING: {
        std::vector<int> k = dim_indices(*nd.kids[1], (int) t.str.size(), cx);
        std::string s;
        // Indexing a string works by bytes: "abcd"[2:3] gives "bc".
        for (int i : k) s += t.str[i];
        return make_string(s);
    }
    default:
        if (t.a) {
            std::vector<int> k = dim_indices(*nd.kids[1], sikvo_array_get_length(t.a.get()), cx);
            if (k.size() != 1) fail(ERR_INVALID_ARG, "An array takes one index");
            // The pointer cannot be null, as dim_indices has checked the position against the
            // length. Matrices and bundles are then duplicated, as in member_of.
            value out = *genr_array_get_value(t.a.get(), k[0]);
            if (out.m) out.m.reset(sikvo_matrix_copy(out.m.get()), matrix_deleter());
            if (out.b) out.b.reset(sikvo_bundle_copy(out.b.get()), bundle_deleter());
            return out;
        }
        type_mismatch(std::string("a ") + type_word(t.type) + " cannot be indexed");
    }
}

/* ---- literals ---- */

std::shared_ptr<sikvo_matrix> block_of(const value &v, const dataset_record *dset)
{
    // Turns one item of a matrix literal into a block. A series becomes a column over the current
    // sample only, so with t1 = 2 and t2 = 5 it gives 4 rows starting at position 2. Other values
    // go through as_matrix.
    if (v.type != TYPE_SERIES) return as_matrix(v, "matrix literal");
    int T = dset->t2 - dset->t1 + 1;
    sikvo_matrix *m = sikvo_matrix_alloc(T, 1);
    if (m == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
    memcpy(m->val, v.data() + dset->t1, (size_t) T * sizeof(double));
    return std::shared_ptr<sikvo_matrix>(m, matrix_deleter());
}

value matrix_literal(const node &nd, context &cx)
{
    value out = make_matrix(sikvo_null_matrix_new());
    size_t k = 0;
    // The elements sit in one flat list, and rowlens says how many belong to each row. For
    // {1,2;3,4} it holds 2, 2 while k runs on from 0 to 3 across the rows. Blocks are joined
    // sideways into a row, and the rows are then stacked.
    for (int len : nd.rowlens) {
        value row = make_matrix(sikvo_null_matrix_new());
        for (int i = 0; i < len; i++, k++) {
            value e = eval(*nd.kids[k], cx);
            if (e.type == TYPE_LIST) {
                // A list contributes one column per series; an empty one adds nothing.
                for (int v : e.list) {
                    row = concat(row.m.get(), block_of(series_ref(cx.dset, v), cx.dset).get(), true);
                }
                continue;
            }
            row = concat(row.m.get(), block_of(e, cx.dset).get(), true);
        }
        out = concat(out.m.get(), row.m.get(), false);
    }
    return out;
}

value bundle_literal(const node &nd, context &cx)
{
    value b = make_bundle(sikvo_bundle_new());
    // Children come in pairs, a key node and then its value, hence the step of 2.
    for (size_t i = 0; i + 1 < nd.kids.size(); i += 2) {
        value v = eval(*nd.kids[i + 1], cx);
        // The setter stores a copy, so a borrowed variable or dataset series does not stay tied to
        // the new bundle. The dataset length is passed for series values.
        int err = genr_bundle_set_value(b.b.get(), nd.kids[i]->text.c_str(), v,
                                        cx.dset ? cx.dset->n : 0);
        if (err) fail(err, sikvo_errmsg_get());
    }
    return b;
}

value transpose(const value &v)
{
    // A number is its own transpose and keeps its scalar type.
    if (is_num(v.type)) return v;
    if (v.type != TYPE_MATRIX) type_mismatch(std::string("cannot transpose a ") + type_word(v.type));
    return from_eigen(emap(v.m.get()).transpose());
}

} // namespace

namespace {

// A number or a scalar's name read without a call of eval_number: the
// operands of most arithmetic.
inline bool leaf_number(const node &nd, context &cx, double *out)
{
    if (nd.kind == N_NUM) {
        *out = nd.num;
        return true;
    }
    // An operand that is itself an operation recurses into eval_number, so a whole tree of plain
    // numbers is handled without building a value.
    if (nd.kind != N_NAME) return eval_number(nd, cx, out);
    const double *p = find_scalar_cached(nd.text.c_str(), nd.var);
    // No scalar variable of that name: it may be a series, a matrix or a word such as NA, which
    // the general route will resolve.
    if (p == nullptr) return false;
    *out = *p;
    return true;
}

} // namespace

// A quick route for purely scalar expressions. It returns true with the result in out, or false to
// say that the expression needs eval. False is not an error and sets no message; as only numbers
// and scalar variables are read up to that point, evaluating the tree again does no harm.
bool eval_number(const node &nd, context &cx, double *out)
{
    switch (nd.kind) {
    case N_NUM:
    case N_NAME:
        return leaf_number(nd, cx, out);
    case N_UNARY: {
        double x = 0;
        if (nd.op != OP_NEG && nd.op != OP_PLUS && nd.op != OP_NOT) return false;
        if (!leaf_number(*nd.kids[0], cx, &x)) return false;
        *out = nd.op == OP_NEG ? -x : nd.op == OP_PLUS ? x : std::isnan(x) ? NAN : (double) (x == 0);
        return true;
    }
    case N_BINARY: {
        double a = 0, b = 0;
        // These operators build matrices even from two numbers, so they cannot be answered with a
        // double.
        if (nd.op == OP_KRON || nd.op == OP_CAT || nd.op == OP_VCAT) return false;
        if (!leaf_number(*nd.kids[0], cx, &a)) return false;
        // the same short cut as eval's
        if ((nd.op == OP_AND || nd.op == OP_OR) && !std::isnan(a)) {
            // The comma expression stores the result and returns true. The right operand is not
            // looked at, so it may be something this route could not handle.
            if (nd.op == OP_AND && a == 0) return *out = 0, true;
            if (nd.op == OP_OR && a != 0) return *out = 1, true;
        }
        if (!leaf_number(*nd.kids[1], cx, &b)) return false;
        *out = arith(nd.op, a, b);
        return true;
    }
    default:
        return false;
    }
}

// Evaluates a node by its kind, calling itself for the children. The returned value may borrow
// from the dataset or a user variable, so it is meant to be used before those change.
value eval(const node &nd, context &cx)
{
    switch (nd.kind) {
    case N_NUM: return make_scalar(nd.num);
    case N_STR: return make_string(nd.text);
    case N_NULL: return value{};
    case N_REF: fail(ERR_PARSE, "&" + nd.text + ": a pointer can only be an argument of a user function");
    case N_NAME: return name_value(nd, cx);
    case N_DOLLAR: return dollar_value(nd.text, cx);
    case N_UNARY: return unary_op(nd.op, eval(*nd.kids[0], cx), cx.dset ? cx.dset->n : 0);
    case N_BINARY: {
        value a = eval(*nd.kids[0], cx);
        // A left operand that settles the answer skips the right one: 0 && f() is 0 without
        // calling f, and 1 || f() is 1. A missing left operand settles nothing, so both sides are
        // evaluated and the result is missing. Series and matrices are not cut short.
        if ((nd.op == OP_AND || nd.op == OP_OR) && is_num(a.type) && !std::isnan(a.x)) {
            if (nd.op == OP_AND && a.x == 0) return make_scalar(0);
            if (nd.op == OP_OR && a.x != 0) return make_scalar(1);
        }
        return binary_op(nd.op, std::move(a), eval(*nd.kids[1], cx), cx.dset);
    }
    case N_TERNARY: {
        value c = eval(*nd.kids[0], cx);
        // With a series condition both branches are evaluated, since different observations may
        // need either one. Scalars are used for each observation.
        if (c.type == TYPE_SERIES) {
            value a = eval(*nd.kids[1], cx), b = eval(*nd.kids[2], cx);
            if ((a.type != TYPE_SERIES && !is_num(a.type)) || (b.type != TYPE_SERIES && !is_num(b.type))) {
                type_mismatch("a series condition needs series or scalar branches");
            }
            int n = cx.dset->n;
            std::vector<double> out(n);
            const double *pc = c.data();
            for (int t = 0; t < n; t++) {
                double x = a.type == TYPE_SERIES ? a.data()[t] : a.x;
                double y = b.type == TYPE_SERIES ? b.data()[t] : b.x;
                // A missing condition gives a missing result for that observation alone, whereas a
                // scalar condition that is missing stops with an error.
                out[t] = std::isnan(pc[t]) ? NAN : (pc[t] != 0 ? x : y);
            }
            return make_series(std::move(out));
        }
        // Only the chosen branch is evaluated, so the other may contain something that would fail.
        return eval(*nd.kids[truth(c, "?:") ? 1 : 2], cx);
    }
    case N_CALL: return call_value(nd, cx);
    case N_INDEX: return index_value(nd, cx);
    case N_DOT: return member_of(eval(*nd.kids[0], cx), nd.text);
    case N_TRANSPOSE: return transpose(eval(*nd.kids[0], cx));
    case N_MATRIX: return matrix_literal(nd, cx);
    case N_BUNDLE: return bundle_literal(nd, cx);
    // Ranges and empty indices are consumed by dim_indices and series_index and do not reach this
    // function when they stand inside brackets.
    default: fail(ERR_PARSE, "Syntax error: a range a:b stands only inside brackets");
    }
}

} // namespace genr
