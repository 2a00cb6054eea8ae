// ARIMA orders and lags: reading the command list, the polynomials of a
// parameter vector and the differenced data.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "arma_internal.h"
#include "models_internal.h"

namespace arima {
namespace {

// Turns a counted list (list[0] holds the number of entries after it) into runs cut at LISTSEP,
// which is itself dropped. The result starts with one empty section, so even a null list gives
// callers a valid sec[0] and sec.back(); a trailing separator leaves an empty last section.
std::vector<std::vector<int>> split_sections(const int *list)
{
    std::vector<std::vector<int>> sec(1);
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        if (list[i] == LISTSEP) sec.emplace_back();
        else sec.back().push_back(list[i]);
    }
    return sec;
}

// "p q" or "p d q" into three orders.
bool read_orders(const std::vector<int> &o, int &p, int &d, int &q)
{
    if (o.size() != 2 && o.size() != 3) return false;
    p = o[0];
    // With two numbers d is taken as 0, and back() is q for either length: "2 1" gives p=2, d=0,
    // q=1.
    d = o.size() == 3 ? o[1] : 0;
    q = o.back();
    return p >= 0 && q >= 0 && d >= 0 && d <= 2 && p <= 99 && q <= 99;
}

std::vector<int> one_to(int n)
{
    std::vector<int> v;
    for (int i = 1; i <= n; i++) v.push_back(i);
    return v;
}

// Needs sp.p and sp.q already set by read_orders. Without an auxiliary list the full sets 1..p and
// 1..q stand and sp.gaps is left alone.
int read_lag_sets(const int *auxlist, spec &sp)
{
    sp.arlags = one_to(sp.p);
    sp.malags = one_to(sp.q);
    if (auxlist == nullptr || auxlist[0] == 0) return 0;
    std::vector<std::vector<int>> sets = split_sections(auxlist);
    if (sets.size() != 2) {
        sikvo_errmsg_set("arima: the specific lags must be given as AR lags ; MA lags");
        return ERR_INVALID_ARG;
    }
    for (int k = 0; k < 2; k++) {
        const int top = k == 0 ? sp.p : sp.q;
        const std::vector<int> &l = sets[(size_t) k];
        for (size_t i = 0; i < l.size(); i++) {
            // Lags must rise strictly within 1..top, which also rules out duplicates.
            if (l[i] < 1 || l[i] > top || (i > 0 && l[i] <= l[i - 1])) {
                sikvo_errmsg_sprintf("arima: invalid %s lag %d", k == 0 ? "AR" : "MA", l[i]);
                return ERR_INVALID_ARG;
            }
        }
        // The highest lag has to equal the order: with p = 3 the set 1,3 passes and 1,2 fails. An
        // empty set is accepted whatever the order.
        if (!l.empty() && l.back() != top) {
            sikvo_errmsg_set("arima: the lag sets do not match the orders");
            return ERR_INVALID_ARG;
        }
    }
    sp.arlags = sets[0];
    sp.malags = sets[1];
    sp.gaps = (int) sp.arlags.size() < sp.p || (int) sp.malags.size() < sp.q;
    return 0;
}

// "1,3" of a lag set.
std::string lags_text(const std::vector<int> &l)
{
    std::string s;
    for (int v : l) s += (s.empty() ? "" : ",") + std::to_string(v);
    return s.empty() ? "-" : s;
}

// Reverses lags_text: "1,3" gives {1, 3}, and the "-" written for an empty set gives an empty
// vector.
std::vector<int> lags_from_text(const std::string &t)
{
    std::vector<int> l;
    std::istringstream in(t);
    for (std::string w; std::getline(in, w, ',');) {
        if (w != "-" && !w.empty()) l.push_back(atoi(w.c_str()));
    }
    return l;
}

// Applies (1-L)^d (1-L^s)^D to the rows of x: the first d + sD rows go.
Eigen::MatrixXd difference(Eigen::MatrixXd x, int d, int D, int s)
{
    for (int i = 0; i < d + D; i++) {
        // Each pass shortens x by its own lag: with d=1, D=1, s=4, 20 rows become 19 and then 15.
        const Eigen::Index k = i < d ? 1 : s, m = x.rows() - k;
        // eval() builds the difference in a temporary, since x is both read and resized by the
        // assignment.
        x = (x.bottomRows(m) - x.topRows(m)).eval();
    }
    return x;
}

// Multiplies the polynomial a (a[0] the constant) by 1 + sum of w_j L^{lag_j}.
std::vector<double> times(const std::vector<double> &a, const std::vector<int> &lags, const std::vector<double> &w)
{
    int top = 0;
    for (int l : lags) top = std::max(top, l);
    std::vector<double> out(a.size() + (size_t) top, 0.0);
    for (size_t i = 0; i < a.size(); i++) {
        out[i] += a[i];
        // Adds rather than assigns, because different products can land on the same power of L.
        for (size_t j = 0; j < lags.size(); j++) out[i + (size_t) lags[j]] += a[i] * w[j];
    }
    return out;
}

// Multiples of the season: n=2, s=4 gives {4, 8}.
std::vector<int> seasonal_lags(int n, int s)
{
    std::vector<int> l;
    for (int j = 1; j <= n; j++) l.push_back(j * s);
    return l;
}

} // namespace

int parse_spec(const int *list, const int *auxlist, const dataset_record *dset, sikvo_opt opt, spec &sp)
{
    sp = spec();
    std::vector<std::vector<int>> sec = split_sections(list);
    if (sec.size() < 2 || sec.size() > 3 || !read_orders(sec[0], sp.p, sp.d, sp.q) ||
        (sec.size() == 3 && !read_orders(sec[1], sp.P, sp.D, sp.Q))) {
        sikvo_errmsg_set("arima: the orders must be given as p d q ; [P D Q ;] followed by the series");
        return ERR_INVALID_ARG;
    }
    const std::vector<int> &vars = sec.back();
    if (vars.empty() || vars[0] <= 0) {
        sikvo_errmsg_set("arima: no dependent variable was given");
        return ERR_ARG_COUNT;
    }
    if (opt & OPT_X) return sikvo_not_implemented("arima --x-12-arima");
    // The period is taken from the data only when a seasonal order is positive; otherwise sp.s
    // keeps the value spec() gave it.
    if (sp.P + sp.D + sp.Q > 0) {
        if (dset == nullptr || dset->pd < 2) {
            sikvo_errmsg_set("arima: seasonal terms need data of a frequency above 1");
            return ERR_INVALID_ARG;
        }
        sp.s = dset->pd;
    }
    int err = read_lag_sets(auxlist, sp);
    if (err) return err;
    sp.yvar = vars[0];
    for (size_t i = 1; i < vars.size(); i++) {
        // Series 0, the constant, is skipped here because sp.ifc alone decides whether there is
        // one.
        if (vars[i] != 0) sp.xvars.push_back(vars[i]);
    }
    sp.ifc = !(opt & OPT_N);
    sp.conditional = (opt & OPT_C) != 0;
    sp.xdiff = !(opt & OPT_Y);
    return 0;
}

// The layout must stay in step with the sscanf format in spec_from_model, e.g. "s=4 ar=1,3 ma=-".
// The "-" matters there, as %s cannot match an empty field.
std::string spec_text(const spec &sp)
{
    return "s=" + std::to_string(sp.s) + " ar=" + lags_text(sp.arlags) + " ma=" + lags_text(sp.malags);
}

// Rebuilds the spec from two places: the orders and variables from the model's list, the period
// and the actual lags from its "ainfo" text.
int spec_from_model(const MODEL *pmod, spec &sp)
{
    const char *t = pmod ? (const char *) sikvo_model_get_data(pmod, "ainfo") : nullptr;
    if (pmod == nullptr || pmod->ci != ARIMA || t == nullptr) {
        sikvo_errmsg_set("The model is not an ARIMA model");
        return ERR_INVALID_ARG;
    }
    sp = spec();
    std::vector<std::vector<int>> sec = split_sections(pmod->list);
    read_orders(sec[0], sp.p, sp.d, sp.q);
    if (sec.size() == 3) read_orders(sec[1], sp.P, sp.D, sp.Q);
    char ar[256] = "", ma[256] = "";
    if (sscanf(t, "s=%d ar=%255s ma=%255s", &sp.s, ar, ma) != 3) {
        sikvo_errmsg_set("The ARIMA model's orders and lags are damaged");
        return ERR_BAD_DATA;
    }
    sp.arlags = lags_from_text(ar);
    sp.malags = lags_from_text(ma);
    sp.gaps = (int) sp.arlags.size() < sp.p || (int) sp.malags.size() < sp.q;
    const std::vector<int> &vars = sec.back();
    sp.yvar = vars.empty() ? -1 : vars[0];
    for (size_t i = 1; i < vars.size(); i++) {
        if (vars[i] != 0) sp.xvars.push_back(vars[i]);
    }
    sp.ifc = pmod->ifc != 0;
    sp.conditional = (pmod->opt & OPT_C) != 0;
    sp.xdiff = !(pmod->opt & OPT_Y);
    return 0;
}

// Fixes the parameter order: constant, phi, Phi, theta, Theta, then the regressors' coefficients.
// Only lags in the sets take an element, so AR lags 1,3 use two, not three.
coefs unpack(const spec &sp, const Eigen::VectorXd &b)
{
    coefs c;
    Eigen::Index i = 0;
    if (sp.ifc) c.mu = b(i++);
    auto take = [&](std::vector<double> &v, size_t n) {
        for (size_t j = 0; j < n; j++) v.push_back(b(i++));
    };
    take(c.phi, sp.arlags.size());
    take(c.Phi, (size_t) sp.P);
    take(c.theta, sp.malags.size());
    take(c.Theta, (size_t) sp.Q);
    c.beta = b.tail((Eigen::Index) sp.xvars.size());
    return c;
}

// Multiplies out (1 - phi)(1 - Phi), then flips the signs past a[0], so a[k] is the weight on the
// series k periods back. With phi=0.5, Phi=0.4, s=4 the result is 1, 0.5, 0, 0, 0.4, -0.2.
std::vector<double> ar_poly(const spec &sp, const coefs &c)
{
    std::vector<double> mphi, mPhi;
    for (double x : c.phi) mphi.push_back(-x);
    for (double x : c.Phi) mPhi.push_back(-x);
    std::vector<double> a = times(times({1.0}, sp.arlags, mphi), seasonal_lags(sp.P, sp.s), mPhi);
    for (size_t k = 1; k < a.size(); k++) a[k] = -a[k];
    return a;
}

// MA terms enter with a plus sign, so unlike ar_poly nothing is negated: 0.5 and 0.4 at s=4 give
// 1, 0.5, 0, 0, 0.4, 0.2.
std::vector<double> ma_poly(const spec &sp, const coefs &c)
{
    return times(times({1.0}, sp.malags, c.theta), seasonal_lags(sp.Q, sp.s), c.Theta);
}

int make_data(const spec &sp, const dataset_record *dset, data &dd)
{
    models::reg_data rd;
    int err = models::gather_data(sp.yvar, sp.xvars, 0, {}, dset, rd, models::incomplete_obs::refuse);
    if (err) return err;
    const Eigen::Index n = rd.y.size(), lost = sp.n_lost();
    const Eigen::Index need = lost + (Eigen::Index) (css_skip(sp) + sp.ncoeff()) + 1;
    // Checked before differencing, so that difference() is not asked for more rows than there are.
    if (n <= need) {
        sikvo_errmsg_set("arima: insufficient observations");
        return ERR_TOO_FEW_OBS;
    }
    dd.w = difference(rd.y, sp.d, sp.D, sp.s);
    const Eigen::Index m = dd.w.size(), k = (Eigen::Index) sp.xvars.size();
    dd.X.resize(m, (sp.ifc ? 1 : 0) + k);
    // The column of ones is added after differencing, which would have turned it to zeros; mu
    // therefore belongs to the differenced series.
    if (sp.ifc) dd.X.col(0).setOnes();
    if (k > 0) {
        // Regressors kept in levels lose their first rows instead, to line up with the rows left
        // in w.
        dd.X.rightCols(k) = sp.xdiff ? difference(rd.X, sp.d, sp.D, sp.s) : Eigen::MatrixXd(rd.X.bottomRows(m));
    }
    // Dropping the same leading entries keeps obs[i] the observation behind row i of w.
    dd.obs.assign(rd.obs.begin() + lost, rd.obs.end());
    return 0;
}

} // namespace arima
