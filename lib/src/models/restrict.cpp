// Linear restrictions on a single equation: parsing the restriction
// lines, the Wald/F test and the restricted least-squares estimates.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ml_constraint.h"
#include "models_internal.h"
#include "sikvo/estimators.h"
#include "sikvo/modelprint.h"
#include "sikvo/random.h"
#include "sikvo/restrict.h"
#include "sikvo/strutils.h"
#include "sikvo/system.h"
#include "var_internal.h"

namespace {

// One restriction: sum_i coef[i] * b[i] = rhs.
struct restriction_row {
    // One entry per coefficient of the whole set, n_coeffs long and in the order coeff_ref indexes
    // them, so build_matrices can copy a row straight into R.
    std::vector<double> coef;
    double rhs = 0;
    // The line as the user typed it, kept for printing; the parser works on a stripped copy.
    std::string text;
};

} // namespace

// A set of restrictions gathered line by line and then tested as one joint hypothesis. Each start
// function fills just one of the three borrowed pointers, and that choice decides how references
// are read and which test is run. What is borrowed must outlive the set.
struct sikvo_restriction_ {
    MODEL *pmod = nullptr;   // borrowed
    equation_system *sys = nullptr;   // borrowed; a system's restrictions instead of a model's
    VAR_model *vecm = nullptr;        // borrowed; restrictions on a VECM's beta and alpha
    // Options given at the start; finalize_full adds them to its own for a single model.
    sikvo_opt opt = OPT_NONE;
    std::vector<restriction_row> rows;
};

namespace {

// Pending request for a bootstrap, shared by the whole process. It serves one test: finalize_full
// reads it and sets it back to 0.
int boot_replications = 0;

// Drops white space and cuts the line at '#', so "b[1] = 0 # test" becomes "b[1]=0". A null line
// gives an empty string, which lets callers test for blank lines without a null check.
std::string without_spaces(const char *s)
{
    std::string out;
    for (; s != nullptr && *s; s++) {
        if (*s == '#') break;
        if (!isspace((unsigned char) *s)) out += *s;
    }
    return out;
}

// The dimensions of a VECM's beta (m1 x r) and alpha (n x r).
struct vecm_dims {
    int m1, n, r;
};

// Reads jinfo without a check; var_restriction_set_start has refused a VECM that lacks it.
vecm_dims dims_of(const VAR_model *var)
{
    return {var->jinfo->m1, var->neqns, var->jinfo->rank};
}

// The width of every restriction row. A VECM counts beta and alpha together: with r = 2, m1 = 4
// and n = 3 that is 2 * (4 + 3) = 14. A system sums over its equations. The order must match the
// indices that system_coeff and vecm_coeff return.
int n_coeffs(const sikvo_restriction *set)
{
    if (set->vecm != nullptr) {
        const vecm_dims d = dims_of(set->vecm);
        return d.r * (d.m1 + d.n);
    }
    if (set->sys == nullptr) return set->pmod->ncoeff;
    int k = 0;
    for (int i = 0; i < set->sys->neqns; i++) k += system_n_coeffs(set->sys, i);
    return k;
}

// An empty string is not a number here, so atoi is never handed one.
bool all_digits(const std::string &s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// A system's coefficient "eq,j" (both from 1; j may be the name of the
// regressor) or "k" counting over all equations; -1 when none.
int system_coeff(const equation_system *sys, const std::string &ref, const dataset_record *dset)
{
    const size_t comma = ref.find(',');
    if (comma == std::string::npos) {
        // A plain number is not checked against the upper limit here; coeff_ref compares it with
        // n_coeffs. "0" gives -1 and is refused with the other bad references.
        const int k = all_digits(ref) ? atoi(ref.c_str()) - 1 : -1;
        return k;
    }
    const std::string e = ref.substr(0, comma), c = ref.substr(comma + 1);
    const int eq = all_digits(e) ? atoi(e.c_str()) - 1 : -1;
    if (eq < 0 || eq >= sys->neqns) return -1;
    const int *l = sys->lists[eq];
    int j = -1;
    if (all_digits(c)) {
        j = atoi(c.c_str()) - 1;
    } else {
        // Regressors start at element 2 of the list, hence i - 2 for a 0-based position. Variable
        // 0 goes by the name "const". Without a dataset no other non-empty name can match. If a
        // name occurs twice, the last position wins.
        for (int i = 2; i <= l[0]; i++) {
            if (c == (l[i] == 0 ? "const" : (dset && l[i] < dset->v ? dset->varname[l[i]] : ""))) j = i - 2;
        }
    }
    // The list has l[0] - 1 regressors after element 1, so with l[0] = 4 the valid j are 0, 1 and
    // 2.
    if (j < 0 || j >= l[0] - 1) return -1;
    // Skips the coefficients of the earlier equations. If equation 1 has 3 coefficients, "2,1"
    // gives 3 + 0 = 3, the same element as the plain number "4".
    int k0 = 0;
    for (int i = 0; i < eq; i++) k0 += system_n_coeffs(sys, i);
    return k0 + j;
}

// A VECM's element "b[j,i]" (element i of cointegrating vector j) or
// "a[j,i]" (the loading of error-correction term j in equation i), both
// from 1, or with rank 1 "b[i]", "a[i]": its place in vec(beta) followed
// by vec(alpha); -1 when none.
int vecm_coeff(const VAR_model *var, char kind, const std::string &ref)
{
    const vecm_dims d = dims_of(var);
    const size_t comma = ref.find(',');
    const std::string js = comma == std::string::npos ? "1" : ref.substr(0, comma);
    const std::string is = comma == std::string::npos ? ref : ref.substr(comma + 1);
    // The short form without a comma is accepted only at rank 1, where the vector is not in doubt;
    // at a higher rank "b[2]" would be ambiguous.
    if (!all_digits(js) || !all_digits(is) || (comma == std::string::npos && d.r > 1)) return -1;
    const int j = atoi(js.c_str()) - 1, i = atoi(is.c_str()) - 1, len = kind == 'b' ? d.m1 : d.n;
    if (j < 0 || j >= d.r || i < 0 || i >= len) return -1;
    // Both matrices are stacked vector by vector, alpha after all of beta. With r = 2, m1 = 4 and
    // n = 3, "b[2,3]" is 1 * 4 + 2 = 6 and "a[2,1]" is 2 * 4 + 1 * 3 + 0 = 11.
    return kind == 'b' ? j * d.m1 + i : d.r * d.m1 + j * d.n + i;
}

// The coefficient index (0-based) of a reference at s[pos] ("b[x1]",
// "b[2]", "b2"; for a system "b[1,x1]", "b[2,3]"); advances pos. -1 with
// the error set and its code in *err.
int coeff_ref(const std::string &s, size_t &pos, const sikvo_restriction *set, const dataset_record *dset,
              int *err)
{
    const MODEL *pmod = set->pmod;
    *err = ERR_PARSE;
    // Remembered so that messages can quote the reference from its first letter, after pos has
    // moved on.
    const size_t start = pos;
    const char kind = s[pos++];   // 'b', or 'a' for a VECM's alpha
    std::string ref;
    if (pos < s.size() && s[pos] == '[') {
        size_t close = s.find(']', pos);
        if (close == std::string::npos) {
            sikvo_errmsg_sprintf("Unmatched '[' in restriction at '%s'", s.substr(start).c_str());
            return -1;
        }
        ref = s.substr(pos + 1, close - pos - 1);
        pos = close + 1;
    } else {
        while (pos < s.size() && isdigit((unsigned char) s[pos])) ref += s[pos++];
    }
    // Reached by "b[]"; nothing between the brackets is a syntax error rather than an unknown
    // coefficient.
    if (ref.empty()) {
        sikvo_errmsg_sprintf("Bad coefficient reference at '%s'", s.substr(start).c_str());
        return -1;
    }
    *err = ERR_INVALID_ARG;
    // From here on the syntax is good, so a failure means that the coefficient does not exist. The
    // code in *err stays set on success too, so callers must judge by the returned index.
    int idx = -1;
    if (set->vecm != nullptr) {
        idx = vecm_coeff(set->vecm, kind, ref);
        if (idx < 0) {
            sikvo_errmsg_sprintf("%c[%s]: the VECM has no such element%s", kind, ref.c_str(),
                                 dims_of(set->vecm).r > 1 ? " (write [vector,element])" : "");
        }
        return idx;
    }
    if (set->sys != nullptr) {
        idx = system_coeff(set->sys, ref, dset);
        // Supplies the upper limit that system_coeff leaves open for a plain "k".
        if (idx >= n_coeffs(set)) idx = -1;
    } else if (ref.find_first_not_of("0123456789") == std::string::npos) {
        idx = atoi(ref.c_str()) - 1;
        if (idx < 0 || idx >= pmod->ncoeff) idx = -1;
    } else {
        // Anything but digits is taken as a parameter name of the single model.
        idx = sikvo_model_get_param_number(pmod, dset, ref.c_str());
    }
    if (idx < 0) {
        sikvo_errmsg_sprintf("b[%s]: the %s has no such coefficient", ref.c_str(), set->sys ? "system" : "model");
    }
    return idx;
}

// Tells a coefficient from a syntax error by the letter and the character after it. 'a' counts
// only for a VECM. pos may equal the length of s: reading s[pos] there gives the null character,
// which is no letter.
bool starts_coeff_ref(const std::string &s, size_t pos, const sikvo_restriction *set)
{
    const bool letter = s[pos] == 'b' || (s[pos] == 'a' && set->vecm != nullptr);
    return pos + 1 < s.size() && letter && (s[pos + 1] == '[' || isdigit((unsigned char) s[pos + 1]));
}

// Adds sign times the terms of one side of the equation to coef and to
// the constant.
int parse_side(const std::string &s, double sign, const sikvo_restriction *set, const dataset_record *dset,
               std::vector<double> &coef, double &constant)
{
    size_t pos = 0;
    if (s.empty()) {
        sikvo_errmsg_set("A side of the restriction is empty");
        return ERR_PARSE;
    }
    while (pos < s.size()) {
        // Each term starts from the sign of its side, -1 on the right, so right-hand terms are
        // moved to the left as they are read.
        double tsign = sign;
        bool signed_term = false;
        // Takes any run of signs, each '-' flipping the result, so "--b1" counts as +b1.
        while (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            if (s[pos] == '-') tsign = -tsign;
            signed_term = true;
            pos++;
        }
        // Only the first term may come without a sign. This is what rejects "b1b2", where the
        // second term starts at pos 2 with nothing to join it to the first.
        if (pos > 0 && !signed_term) {
            sikvo_errmsg_sprintf("Syntax error in restriction at '%s'", s.substr(pos).c_str());
            return ERR_PARSE;
        }
        double mult = 1.0;
        bool have_number = false;
        if (pos < s.size() && (isdigit((unsigned char) s[pos]) || s[pos] == '.')) {
            char *end = nullptr;
            // Makes strtod read '.' as the decimal point whatever the user's locale is; the pop
            // must follow at once so that other number handling is not affected.
            sikvo_push_c_numeric_locale();
            mult = strtod(s.c_str() + pos, &end);
            sikvo_pop_c_numeric_locale();
            pos = (size_t) (end - s.c_str());
            have_number = true;
            // The '*' is optional: "2*b1" and "2b1" both give a multiplier of 2.
            if (pos < s.size() && s[pos] == '*') pos++;
        }
        if (starts_coeff_ref(s, pos, set)) {
            int err = 0;
            int idx = coeff_ref(s, pos, set, dset, &err);
            if (idx < 0) return err;
            // Adds rather than assigns, so a coefficient named several times, or on both sides, is
            // collected into one entry.
            coef[(size_t) idx] += tsign * mult;
        } else if (have_number && (pos >= s.size() || s[pos] == '+' || s[pos] == '-')) {
            // A number standing alone must be followed by a sign or the end of the side; otherwise
            // the text after it falls through to the syntax error.
            constant += tsign * mult;
        } else {
            // A side that ends in a sign, as in "b1+", has nothing left to quote, so the whole
            // side is shown.
            sikvo_errmsg_sprintf("Syntax error in restriction at '%s'",
                                 pos < s.size() ? s.substr(pos).c_str() : s.c_str());
            return ERR_PARSE;
        }
    }
    return 0;
}

// Brings an equation into the form coef * b = rhs. For "b[1] - 2*b[2] = 3 - b[3]" the left side
// gives 1 and -2; the right side, read with sign -1, gives rconst = -3 and +1 for b[3]. The result
// is b1 - 2 b2 + b3 = 3. row.text is filled only on success.
int parse_restriction(const char *line, const sikvo_restriction *set, const dataset_record *dset,
                      restriction_row &row)
{
    std::string s = without_spaces(line);
    size_t eq = s.find('=');
    if (eq == std::string::npos || s.find('=', eq + 1) != std::string::npos) {
        sikvo_errmsg_sprintf("A restriction needs one '=': '%s'", line);
        return ERR_PARSE;
    }
    row.coef.assign((size_t) n_coeffs(set), 0.0);
    double lconst = 0, rconst = 0;
    int err = parse_side(s.substr(0, eq), 1.0, set, dset, row.coef, lconst);
    if (!err) err = parse_side(s.substr(eq + 1), -1.0, set, dset, row.coef, rconst);
    if (err) return err;
    // rconst holds minus the right-hand constants
    row.rhs = -rconst - lconst;
    // Looks at the sums, not at the references, so "b1 = b1" is refused as well: its terms cancel
    // and would leave a zero row in R.
    bool any = false;
    for (double c : row.coef) any = any || c != 0.0;
    if (!any) {
        sikvo_errmsg_sprintf("The restriction '%s' involves no coefficient", line);
        return ERR_INVALID_ARG;
    }
    row.text = line;
    return 0;
}

// Recognises the command line itself, which carries no equation. Only the first eight characters
// after stripping are compared, so anything following the word is accepted.
bool is_restrict_line(const char *line)
{
    std::string s = without_spaces(line);
    return s.compare(0, 8, "restrict") == 0;
}

bool least_squares(const MODEL *pmod)
{
    return pmod->ci == OLS || pmod->ci == WLS;
}

// Models whose tests are F tests with the model's residual degrees of freedom.
bool f_family(const MODEL *pmod)
{
    // Everything else, and these models when no residual degrees of freedom are left, gets the
    // chi-square form of the test.
    switch (pmod->ci) {
    case OLS: case WLS: case TSLS: case HSK: case AR1: case AR:
        return pmod->dfd > 0;
    default:
        return false;
    }
}

// The hypothesis R b = r, with one row per restriction and one column per coefficient.
struct restriction_matrices {
    Eigen::MatrixXd R;
    Eigen::VectorXd r;
};

// Assembles the rows in the order they were entered. Callers go on only if this returns 0, because
// the rank check at the end guards the factorisations of R V R' that follow.
int build_matrices(const sikvo_restriction *set, restriction_matrices &m)
{
    const int q = (int) set->rows.size(), k = n_coeffs(set);
    m.R.resize(q, k);
    m.r.resize(q);
    for (int i = 0; i < q; i++) {
        for (int j = 0; j < k; j++) m.R(i, j) = set->rows[(size_t) i].coef[(size_t) j];
        m.r(i) = set->rows[(size_t) i].rhs;
    }
    return models::check_restriction_rank(m.R, m.r);
}

void print_restrictions(const sikvo_restriction *set, PRN *prn)
{
    if (set->rows.size() == 1) {
        pprintf(prn, "\nRestriction:\n %s\n", set->rows[0].text.c_str());
        return;
    }
    pputs(prn, "\nRestriction set\n");
    for (size_t i = 0; i < set->rows.size(); i++) {
        pprintf(prn, " %d: %s\n", (int) i + 1, set->rows[i].text.c_str());
    }
}

// The restricted least-squares fit of a linear model.
struct restricted_fit {
    models::reg_data rd;
    Eigen::VectorXd b;
    Eigen::MatrixXd V;
    Eigen::VectorXd u;      // residuals of the (weighted) regression
    Eigen::VectorXd uraw;   // y - Xb on the original scale
    Eigen::MatrixXd Xw;     // the regressors of the (weighted) regression
    double ess = 0;
    int df = 0;
};

int restricted_ls(const MODEL *pmod, const dataset_record *dset, const restriction_matrices &m,
                  restricted_fit &f)
{
    int err = models::model_data(pmod, dset, f.rd);
    if (err) return err;
    // Working copies are scaled below, while f.rd keeps the original data that the unweighted
    // residuals need.
    Eigen::MatrixXd X = f.rd.X;
    Eigen::VectorXd y = f.rd.y;
    if (f.rd.w.size() > 0) {
        // Multiplying each row by the square root of its weight turns weighted least squares into
        // ordinary least squares, so one solver serves both.
        Eigen::ArrayXd sw = f.rd.w.array().sqrt();
        X = X.array().colwise() * sw;
        y = y.array() * sw;
    }
    // R has ncoeff columns, so the products below are defined only if the regressors agree with
    // that number.
    if (X.cols() != pmod->ncoeff) {
        sikvo_errmsg_set("The model's data do not match its coefficients");
        return ERR_INVALID_ARG;
    }
    models::ls_fit fit;
    err = models::ls_solve(X, y, fit);
    if (err) return err;
    // A dropped regressor would leave fewer columns in XtXi than R has, so the fit is refused
    // instead.
    if ((Eigen::Index) fit.kept.size() < X.cols()) {
        sikvo_errmsg_set("The model's regressors are collinear");
        return ERR_SINGULAR;
    }
    const Eigen::MatrixXd &A = fit.XtXi;
    const Eigen::MatrixXd RA = m.R * A;
    Eigen::LDLT<Eigen::MatrixXd> RAR(RA * m.R.transpose());
    const Eigen::VectorXd d = m.R * fit.b - m.r;
    // The closed form b_r = b - A R' (R A R')^-1 (R b - r) with A = (X'X)^-1. A is symmetric, so
    // RA transposed serves as A R'. No second regression is needed, and R b_r = r holds up to
    // rounding.
    f.b = fit.b - RA.transpose() * RAR.solve(d);
    f.Xw = X;
    f.u = y - X * f.b;
    f.uraw = f.rd.y - f.rd.X * f.b;
    f.ess = f.u.squaredNorm();
    // Each restriction gives back one degree of freedom: 50 observations, 4 coefficients and 1
    // restriction leave 50 - 4 + 1 = 47.
    f.df = (int) X.rows() - (int) X.cols() + (int) m.R.rows();
    const double s2 = f.df > 0 ? f.ess / f.df : NAN;
    f.V = s2 * (A - RA.transpose() * RAR.solve(RA));
    // exact zeros where the restrictions fix a coefficient
    for (Eigen::Index i = 0; i < f.V.rows(); i++) {
        // A fixed coefficient has variance zero in theory, but the subtraction can leave a tiny
        // remainder of either sign. Without this step print_restricted could show a meaningless
        // huge t-ratio instead of NA.
        if (f.V(i, i) < 1e-14 * std::fabs(s2 * A(i, i))) f.V(i, i) = 0.0;
    }
    return 0;
}

// The p-value of the F statistic F by a residual bootstrap of the
// restricted model: B samples y* = X b_r + u*, u* drawn with replacement
// from the centred restricted residuals, each giving the F statistic of
// the same restrictions on its unrestricted fit; the share at least F.
double bootstrap_pvalue(const restricted_fit &f, const restriction_matrices &m, double F, int B)
{
    const Eigen::MatrixXd &X = f.Xw;
    const int n = (int) X.rows(), k = (int) X.cols(), q = (int) m.R.rows();
    Eigen::HouseholderQR<Eigen::MatrixXd> qr(X);
    // With X = QR, (X'X)^-1 equals Ri Ri', where Ri is the inverse of the triangular factor.
    // Working from the factor avoids forming X'X.
    const Eigen::MatrixXd Ri = qr.matrixQR().topRows(k).triangularView<Eigen::Upper>().solve(
        Eigen::MatrixXd::Identity(k, k));
    const Eigen::MatrixXd RXi = m.R * Ri;      // R (X'X)^-1 R' = RXi RXi'
    // X stays the same in all replications, so this matrix and the QR are factored once, outside
    // the loop.
    Eigen::LDLT<Eigen::MatrixXd> RVR(RXi * RXi.transpose());
    const Eigen::VectorXd fit = X * f.b;
    // Without a constant in the model the residuals need not average zero; centring keeps the
    // draws from shifting y*.
    const Eigen::VectorXd u = f.u.array() - f.u.mean();
    Eigen::VectorXd ys(n);
    int hits = 0;
    for (int b = 0; b < B; b++) {
        for (int i = 0; i < n; i++) ys(i) = fit(i) + u((int) (sikvo_rand_int() % (uint32_t) n));
        const Eigen::VectorXd bs = qr.solve(ys);
        const Eigen::VectorXd d = m.R * bs - m.r;
        // Needs n > k; finalize_full refuses a bootstrap when the model has no residual degrees of
        // freedom.
        const double s2 = (ys - X * bs).squaredNorm() / (n - k);
        // The comparison is evaluated first and adds 0 or 1. With B = 1000 and 30 replications
        // reaching F, the p-value is 0.03.
        hits += d.dot(RVR.solve(d)) / q / s2 >= F;
    }
    return (double) hits / B;
}

void print_restricted(const MODEL *pmod, const dataset_record *dset, const restricted_fit &f, PRN *prn)
{
    pputs(prn, "\nRestricted estimates:\n\n");
    pprintf(prn, "  %-14s %14s %14s %10s %10s\n", "", "coefficient", "std. error", "t-ratio", "p-value");
    char name[VNAMELEN];
    for (int i = 0; i < pmod->ncoeff; i++) {
        sikvo_model_get_param_name(pmod, dset, i, name);
        const double se = std::sqrt(std::max(f.V(i, i), 0.0));
        pprintf(prn, "  %-14s %14.6g %14.6g", name, f.b(i), se);
        // A coefficient fixed by the restrictions has a standard error of exactly zero, so it has
        // no t-ratio.
        if (se > 0) {
            const double t = f.b(i) / se;
            pprintf(prn, " %10.4f %10.4g\n", t, models::t_pvalue_2(t, f.df));
        } else {
            pprintf(prn, " %10s %10s\n", "NA", "NA");
        }
    }
    pprintf(prn, "\n  Standard error of the regression = %g\n", f.df > 0 ? std::sqrt(f.ess / f.df) : NAN);
}

// The restricted model: the original re-estimated on its sample, then
// given the restricted coefficients, residuals and statistics.
int restricted_model(const MODEL *pmod, dataset_record *dset, const restricted_fit &f, int q, MODEL *out)
{
    // lsq runs on the range stored in the dataset, so the model's own range is put in for the
    // call. The caller's values are restored before the error check, so a failure does not leave
    // the dataset changed.
    const int t1 = dset->t1, t2 = dset->t2;
    dset->t1 = pmod->t1;
    dset->t2 = pmod->t2;
    *out = lsq(pmod->list, dset, pmod->ci, pmod->opt & ~OPT_R);
    dset->t1 = t1;
    dset->t2 = t2;
    if (out->errcode) return out->errcode;
    const int n = f.rd.y.size() > 0 ? (int) f.rd.y.size() : 0;
    // lsq has supplied a complete model with the right arrays; from here its unrestricted numbers
    // are overwritten one by one.
    for (int i = 0; i < out->ncoeff; i++) out->coeff[i] = f.b(i);
    // The stored series use the original scale, while the fit statistics below take f.u, the
    // residuals of the weighted regression.
    models::fill_series(out->uhat, dset->n, f.rd, f.uraw);
    models::fill_series(out->yhat, dset->n, f.rd, f.rd.y - f.uraw);
    out->dfd = f.df;
    out->dfn -= q;
    models::set_fit_stats(out, f.rd, f.u, f.ess);
    out->rsq = out->tss > 0 ? 1.0 - f.ess / out->tss : NAN;
    out->adjrsq = out->dfd > 0 ? 1.0 - (1.0 - out->rsq) * (n - out->ifc) / out->dfd : NAN;
    out->lnL = -0.5 * n * (1.0 + std::log(2.0 * M_PI) + std::log(f.ess / n));
    // The Jacobian term of the weighting, without which the likelihood would refer to the scaled
    // y.
    if (f.rd.w.size() > 0) out->lnL += 0.5 * f.rd.w.array().log().sum();
    // the free parameters are those the restrictions leave
    const int ncoeff = out->ncoeff;
    // Lowered only while the information criteria are computed, then put back, since the
    // coefficient and covariance arrays keep their full length.
    out->ncoeff -= q;
    models::set_info_criteria(out);
    out->ncoeff = ncoeff;
    // The value from lsq belongs to the unrestricted fit.
    out->fstt = NAN;
    models::set_vcv(out, f.V);
    // This too was computed for the unrestricted fit. The pointer is cleared so that the freed
    // block cannot be used or freed again.
    free(out->xpx);
    out->xpx = nullptr;
    return 0;
}

// A system's restrictions: the Wald test on its current estimates, then
// the restrictions kept in the system for its next estimate.
int impose_on_system(const sikvo_restriction *set, sikvo_opt opt, PRN *prn)
{
    restriction_matrices m;
    int err = build_matrices(set, m);
    if (err) return err;
    equation_system *sys = set->sys;
    const int q = (int) m.R.rows(), k = (int) m.R.cols();
    // The test needs estimates made without restrictions and of matching size. Otherwise, or with
    // OPT_I, it is skipped and the restrictions are still installed.
    if (sys->b != nullptr && sys->R == nullptr && sys->b->rows == k && !(opt & OPT_I)) {
        // The maps read the system's matrices in place, without copying them.
        const Eigen::Map<const Eigen::VectorXd> b(sys->b->val, k);
        const Eigen::Map<const Eigen::MatrixXd> V(sys->vcv->val, k, k);
        const Eigen::VectorXd d = m.R * b - m.r;
        Eigen::LDLT<Eigen::MatrixXd> RVR(m.R * V * m.R.transpose());
        if (RVR.info() == Eigen::Success) {
            const double wald = d.dot(RVR.solve(d));
            print_restrictions(set, prn);
            pprintf(prn, "\nTest statistic: chi^2(%d) = %g, with p-value = %g\n\n", q, wald,
                    models::chisq_pvalue(wald, q));
        }
    }
    // Both are allocated before the old ones are released, so running out of memory leaves the
    // system's earlier restrictions as they were.
    sikvo_matrix *R = sikvo_matrix_alloc(q, k), *r = sikvo_matrix_alloc(q, 1);
    if (R == nullptr || r == nullptr) {
        sikvo_matrix_free(R);
        sikvo_matrix_free(r);
        return ERR_NO_MEMORY;
    }
    for (int i = 0; i < q; i++) {
        for (int j = 0; j < k; j++) sikvo_matrix_set(R, i, j, m.R(i, j));
        r->val[i] = m.r(i);
    }
    sikvo_matrix_free(sys->R);
    sikvo_matrix_free(sys->q);
    // The system takes over both matrices; they do not depend on the restriction set, which may be
    // destroyed afterwards.
    sys->R = R;
    sys->q = r;
    return 0;
}

} // namespace

// Starts a set for one model. A first line that is not the command itself is parsed at once, and
// if that fails the set is deleted and null returned. The caller owns the result and releases it
// with destroy_restriction_set.
sikvo_restriction *eqn_restriction_set_start(const char *line, MODEL *pmod, const dataset_record *dset,
                                             sikvo_opt opt)
{
    if (pmod == nullptr || pmod->coeff == nullptr || pmod->ncoeff <= 0) {
        sikvo_errmsg_set("There is no model to restrict");
        return nullptr;
    }
    if (pmod->vcv == nullptr) {
        sikvo_errmsg_set("The model has no covariance matrix to test restrictions with");
        return nullptr;
    }
    auto *set = new sikvo_restriction_;
    set->pmod = pmod;
    set->opt = opt;
    if (line != nullptr && !is_restrict_line(line) && restriction_set_parse_line(set, line, dset) != 0) {
        delete set;
        return nullptr;
    }
    return set;
}

sikvo_restriction *cross_restriction_set_start(const char *line, equation_system *sys)
{
    if (sys == nullptr || sys->neqns < 1) {
        sikvo_errmsg_set("There is no system to restrict");
        return nullptr;
    }
    auto *set = new sikvo_restriction_;
    set->sys = sys;
    // No dataset is available here, so a first line must give regressors by number or as "const".
    // Lines added later through restriction_set_parse_line can use other names if a dataset is
    // passed there.
    if (line != nullptr && !is_restrict_line(line) && restriction_set_parse_line(set, line, nullptr) != 0) {
        delete set;
        return nullptr;
    }
    return set;
}

// Starts a set on beta and alpha, and insists on estimates being present, since the element
// numbering takes its dimensions from jinfo.
sikvo_restriction *var_restriction_set_start(const char *line, VAR_model *vecm)
{
    if (vecm == nullptr || vecm->ci != VECM || vecm->jinfo == nullptr || vecm->jinfo->Beta == nullptr) {
        sikvo_errmsg_set("There is no VECM to restrict");
        return nullptr;
    }
    auto *set = new sikvo_restriction_;
    set->vecm = vecm;
    if (line != nullptr && !is_restrict_line(line) && restriction_set_parse_line(set, line, nullptr) != 0) {
        delete set;
        return nullptr;
    }
    return set;
}

// Adds one restriction. The command line, blank lines and lines with only a '#' comment succeed
// without adding anything. A row is stored only after it has parsed completely, so a bad line
// leaves the set as it was.
int restriction_set_parse_line(sikvo_restriction *set, const char *line, const dataset_record *dset)
{
    if (set == nullptr || line == nullptr) return ERR_INVALID_ARG;
    if (is_restrict_line(line) || without_spaces(line).empty()) return 0;
    restriction_row row;
    int err = parse_restriction(line, set, dset, row);
    if (!err) set->rows.push_back(row);
    return err;
}

int restriction_set_count(const sikvo_restriction *set)
{
    return set ? (int) set->rows.size() : 0;
}

// Asks for B replications in the next test; 0 cancels a request. The options are ignored.
int sikvo_restriction_set_boot_params(int B, sikvo_opt)
{
    if (B < 0) return ERR_INVALID_ARG;
    boot_replications = B;
    return 0;
}

namespace {

// Tests (and with rvecm estimates) a VECM's restrictions.
int impose_on_vecm(const sikvo_restriction *set, const dataset_record *dset, sikvo_opt opt, PRN *prn,
                   VAR_model **rvecm)
{
    // Checked here as well as in finalize_full, because sikvo_restricted_vecm comes here directly.
    if (set->rows.empty()) {
        sikvo_errmsg_set("No restrictions were specified");
        return ERR_ARG_COUNT;
    }
    restriction_matrices m;
    int err = build_matrices(set, m);
    if (err) return err;
    std::vector<std::string> texts;
    for (const restriction_row &row : set->rows) texts.push_back(row.text);
    return varx::vecm_restrict(set->vecm, m.R, m.r, texts, dset, opt, prn, rvecm);
}

} // namespace

// Estimates the VECM under the restrictions and returns the new model, which the caller owns. err
// may be null; the code then goes to a local variable and only the null result shows the failure.
VAR_model *sikvo_restricted_vecm(sikvo_restriction *set, const dataset_record *dset, sikvo_opt opt, PRN *prn,
                                 int *err)
{
    int myerr = 0;
    int *perr = err ? err : &myerr;
    if (set == nullptr || set->vecm == nullptr) {
        sikvo_errmsg_set("There is no VECM to restrict");
        *perr = ERR_INVALID_ARG;
        return nullptr;
    }
    VAR_model *rv = nullptr;
    *perr = impose_on_vecm(set, dset, opt, prn, &rv);
    if (*perr) {
        // Releases whatever had been built before the failure, so the caller never receives a
        // partial model.
        sikvo_VAR_free(rv);
        return nullptr;
    }
    if (!(opt & OPT_Q)) sikvo_VAR_print(rv, dset, OPT_NONE, prn);
    return rv;
}

// Tests the set and, with OPT_F and rmod, fills in the restricted model. stat and pval are written
// only for a single equation; the system and VECM branches return earlier. They are set before the
// restricted estimation, so they may hold values even when an error is returned.
int sikvo_restriction_finalize_full(sikvo_restriction *set, dataset_record *dset, sikvo_opt opt, PRN *prn,
                                    MODEL *rmod, double *stat, double *pval)
{
    if (set == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    if (set->rows.empty()) {
        sikvo_errmsg_set("No restrictions were specified");
        return ERR_ARG_COUNT;
    }
    // Taken and cleared before the branches, so a request is used up even by a set that runs no
    // bootstrap and cannot leak into a later test.
    const int B = boot_replications;
    boot_replications = 0;
    if (set->sys != nullptr) return impose_on_system(set, opt, prn);
    if (set->vecm != nullptr) return impose_on_vecm(set, dset, opt, prn, nullptr);
    opt |= set->opt;
    // These conditions also guarantee that f_family holds, so the value handed to bootstrap_pvalue
    // is an F statistic.
    if (B > 0 && (!least_squares(set->pmod) || set->pmod->robust != ROBUST_NONE || set->pmod->dfd < 1)) {
        sikvo_errmsg_set("The bootstrap test of restrictions needs least squares with classical standard errors");
        return ERR_INVALID_ARG;
    }
    const MODEL *pmod = set->pmod;
    restriction_matrices m;
    int err = build_matrices(set, m);
    if (err) return err;
    const int q = (int) m.R.rows();
    const Eigen::Map<const Eigen::VectorXd> b(pmod->coeff, pmod->ncoeff);
    const Eigen::MatrixXd V = models::model_vcv(pmod);
    const Eigen::VectorXd d = m.R * b - m.r;
    Eigen::LDLT<Eigen::MatrixXd> RVR(m.R * V * m.R.transpose());
    if (RVR.info() != Eigen::Success || !V.allFinite()) {
        sikvo_errmsg_set("The restrictions cannot be tested: the covariance matrix is not usable");
        return ERR_SINGULAR;
    }
    // The Wald statistic d' (R V R')^-1 d with d = R b - r. Solving with the factor avoids an
    // explicit inverse.
    const double wald = d.dot(RVR.solve(d));
    const bool F = f_family(pmod);
    // Dividing by the number of restrictions gives the F form: a Wald value of 6.4 with q = 2
    // becomes F = 3.2.
    const double value = F ? wald / q : wald;
    const double pv = F ? models::f_pvalue(value, q, pmod->dfd) : models::chisq_pvalue(value, q);
    if (stat) *stat = value;
    if (pval) *pval = pv;

    restricted_fit rf;
    // A model with robust errors needs the restricted fit only when the caller wants a model back;
    // its classical standard errors are not printed.
    const bool estimates = least_squares(pmod) && (pmod->robust == ROBUST_NONE || rmod != nullptr || B > 0);
    if (estimates) {
        err = restricted_ls(pmod, dset, m, rf);
        if (err) return err;
    }
    // a model not fitted by least squares is estimated again by its own
    // estimator under the restrictions; with a log-likelihood that gives
    // the likelihood-ratio test too
    const bool ml_full = (opt & OPT_F) && rmod != nullptr && !least_squares(pmod);
    if (ml_full) {
        err = model_op_refuse(pmod, RESTRICT, OPT_F);
        if (!err) err = models::reestimate_restricted(pmod, dset, m.R, m.r, rmod);
        if (err) return err;
    }
    // NAN marks the test as not available, and the isfinite check below then skips it. With
    // log-likelihoods of -100 and -102.5 the statistic is 2 * 2.5 = 5.
    const double lr = ml_full ? 2.0 * (pmod->lnL - rmod->lnL) : NAN;
    const double bpv = B > 0 ? bootstrap_pvalue(rf, m, value, B) : NAN;
    // Replaces the asymptotic p-value stored above; the printed output shows both.
    if (pval && B > 0) *pval = bpv;
    if (!(opt & OPT_I)) {
        print_restrictions(set, prn);
        if (F) {
            pprintf(prn, "\nTest statistic: F(%d, %d) = %g, with p-value = %g\n", q, pmod->dfd, value, pv);
        } else {
            pprintf(prn, "\nTest statistic: chi^2(%d) = %g, with p-value = %g\n", q, value, pv);
        }
        if (B > 0) pprintf(prn, "Bootstrap p-value = %g (%d replications)\n", bpv, B);
        if (std::isfinite(lr)) {
            // The restricted likelihood cannot exceed the unrestricted one in theory, but
            // iterative estimation may leave a slightly negative difference, which is shown as 0.
            pprintf(prn, "Likelihood ratio test: chi^2(%d) = %g, with p-value = %g\n", q, std::max(lr, 0.0),
                    models::chisq_pvalue(std::max(lr, 0.0), q));
        }
        if (estimates && !(opt & (OPT_Q | OPT_F)) && pmod->robust == ROBUST_NONE) {
            print_restricted(pmod, dset, rf, prn);
        }
        pputc(prn, '\n');
    }
    // Reached only for least squares, since ml_full covers the other models. With rmod given,
    // estimates was true, so rf has been filled.
    if ((opt & OPT_F) && rmod != nullptr && !ml_full) {
        int e = model_op_refuse(pmod, RESTRICT, OPT_F);
        if (e) return e;
        return restricted_model(pmod, dset, rf, q, rmod);
    }
    return 0;
}

// The test alone. The null rmod rules out both ways of building a restricted model, even if the
// set's own options contain OPT_F.
int sikvo_restriction_finalize(sikvo_restriction *set, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    return sikvo_restriction_finalize_full(set, dset, opt & ~OPT_F, prn, nullptr, nullptr, nullptr);
}

// Frees the set and its rows; the model, system or VECM is borrowed and stays untouched. A null
// set is allowed.
void destroy_restriction_set(sikvo_restriction *set)
{
    delete set;
}
