// The data of panel regressions by unit: gathering, unit means, the
// within fit, cluster-robust covariances and the panel record of a model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "panel_internal.h"
#include "sikvo/matrix.h"
#include "sikvo/strutils.h"

namespace panel {

// Compares row counts only, not which periods they cover: units observed in periods 1-3 and 2-4
// count as balanced. Without units both extremes are 0 and the result is true.
bool panel_data::balanced() const { return Tmin() == Tmax(); }
// The empty test matters because min_element on an empty range returns the end iterator, which
// must not be dereferenced.
int panel_data::Tmin() const { return T.empty() ? 0 : *std::min_element(T.begin(), T.end()); }
int panel_data::Tmax() const { return T.empty() ? 0 : *std::max_element(T.begin(), T.end()); }

namespace {

// The test is for finite values, so an infinite value excludes a row just as a missing one does.
bool row_complete(const dataset_record *dset, const std::vector<int> &vars, int t)
{
    for (int v : vars) {
        if (!std::isfinite(dset->Z[v][t])) return false;
    }
    return true;
}

} // namespace

// Until the checks on the dataset and series have passed, p is left untouched. After that it is
// rebuilt from scratch, and with too few observations it is returned with its rows indexed but X
// and y not filled.
int gather_panel(int yvar, const std::vector<int> &xvars, const dataset_record *dset, panel_data &p)
{
    if (dset == nullptr || dset->Z == nullptr || dset->n == 0) {
        sikvo_errmsg_set("No data are loaded");
        return ERR_NO_DATA;
    }
    // A pd of at least 1 is also what allows the division by pd below.
    if (!dataset_is_panel(dset) || dset->pd < 1) {
        sikvo_errmsg_set("This estimator requires panel data");
        return ERR_INVALID_ARG;
    }
    std::vector<int> vars{yvar};
    vars.insert(vars.end(), xvars.begin(), xvars.end());
    for (int v : vars) {
        if (v < 0 || v >= dset->v) {
            sikvo_errmsg_sprintf("Series number %d is out of range", v);
            return ERR_UNKNOWN_SERIES;
        }
        int err = series_refuse_text(dset, v);
        if (err) return err;
    }
    p = panel_data();
    models::reg_data &rd = p.rd;
    rd.yvar = yvar;
    rd.xvars = xvars;
    for (int t = dset->t1; t <= dset->t2; t++) {
        if (!row_complete(dset, vars, t)) continue;
        // Each unit occupies pd consecutive observations: with pd = 5, observation 12 belongs to
        // unit 2, which holds 10 to 14.
        const int id = t / dset->pd;
        // Since t ascends, a changed id means a new unit. Units without a complete row get no
        // entry, so every T is at least 1. If only units 0 and 2 have data, unit_id is {0, 2}
        // while their rows carry the compact indices 0 and 1.
        if (p.unit_id.empty() || p.unit_id.back() != id) {
            p.unit_id.push_back(id);
            p.T.push_back(0);
        }
        p.T.back()++;
        p.unit.push_back((int) p.unit_id.size() - 1);
        rd.obs.push_back(t);
    }
    p.N = (int) p.unit_id.size();
    const int n = p.n(), k = (int) xvars.size();
    if (n == 0 || n <= k) {
        sikvo_errmsg_sprintf("Insufficient observations: %d for %d parameters", n, k);
        return ERR_TOO_FEW_OBS;
    }
    // The range shrinks to the first and last complete rows, so incomplete lists just the gaps
    // between them: rows 3, 4 and 6 give t1 = 3, t2 = 6 and incomplete {5}.
    rd.t1 = rd.obs.front();
    rd.t2 = rd.obs.back();
    for (int t = rd.t1; t <= rd.t2; t++) {
        if (!row_complete(dset, vars, t)) rd.incomplete.push_back(t);
    }
    rd.X.resize(n, k);
    rd.y.resize(n);
    for (int i = 0; i < n; i++) {
        const int t = rd.obs[(size_t) i];
        rd.y(i) = dset->Z[yvar][t];
        for (int j = 0; j < k; j++) rd.X(i, j) = dset->Z[xvars[(size_t) j]][t];
    }
    return 0;
}

// Sums each unit's rows, then divides by its own row count, so unbalanced panels need no special
// case. Result rows follow the compact unit index, not the dataset's unit number.
Eigen::MatrixXd unit_means(const panel_data &p, const Eigen::MatrixXd &M)
{
    Eigen::MatrixXd m = Eigen::MatrixXd::Zero(p.N, M.cols());
    for (int i = 0; i < p.n(); i++) m.row(p.unit[(size_t) i]) += M.row(i);
    for (int u = 0; u < p.N; u++) m.row(u) /= p.T[(size_t) u];
    return m;
}

Eigen::MatrixXd expand_means(const panel_data &p, const Eigen::MatrixXd &means)
{
    Eigen::MatrixXd e(p.n(), means.cols());
    for (int i = 0; i < p.n(); i++) e.row(i) = means.row(p.unit[(size_t) i]);
    return e;
}

// Subtracting this from M gives the deviations from unit means that the within regression uses.
Eigen::MatrixXd row_means(const panel_data &p, const Eigen::MatrixXd &M)
{
    return expand_means(p, unit_means(p, M));
}

// Each row of S is one unit's sum of residual times regressors. Summing before taking products
// keeps the correlation between a unit's periods: with x = 1, residuals 1 and 1 contribute 4 to
// S'S, while 1 and -1 contribute 0.
Eigen::MatrixXd cluster_vcv(const panel_data &p, const Eigen::MatrixXd &X, const Eigen::VectorXd &u,
                            const Eigen::MatrixXd &XtXi)
{
    const Eigen::Index k = X.cols();
    Eigen::MatrixXd S = Eigen::MatrixXd::Zero(p.N, k);
    for (int i = 0; i < p.n(); i++) S.row(p.unit[(size_t) i]) += u(i) * X.row(i);
    return XtXi * (S.transpose() * S) * XtXi;
}

// The columns of p.rd.X must correspond to xvars in number and order. The constant is left out
// because demeaning would turn it into zeros; the unit intercepts are recovered at the end.
int fit_within(const panel_data &p, const std::vector<int> &xvars, within_fit &w)
{
    const Eigen::MatrixXd &X = p.rd.X;
    std::vector<int> cols;
    for (int j = 0; j < (int) xvars.size(); j++) {
        if (xvars[(size_t) j] != 0) cols.push_back(j);
    }
    Eigen::MatrixXd Xs(p.n(), (Eigen::Index) cols.size());
    for (size_t j = 0; j < cols.size(); j++) Xs.col((Eigen::Index) j) = X.col(cols[j]);
    const Eigen::MatrixXd Xd = Xs - row_means(p, Xs);
    const Eigen::VectorXd yd = p.rd.y - row_means(p, p.rd.y);
    w = within_fit();
    models::ls_fit fit;
    // columns that do not vary within any unit are all zero here
    std::vector<int> varying;
    for (Eigen::Index j = 0; j < Xd.cols(); j++) {
        // Demeaning can leave rounding noise, so the cutoff scales with the column's size: for
        // values near 1e6 a deviation below about 1e-4 counts as none.
        if (Xd.col(j).cwiseAbs().maxCoeff() > 1e-10 * (1.0 + Xs.col(j).cwiseAbs().maxCoeff())) {
            varying.push_back((int) j);
        }
    }
    if (varying.empty()) {
        sikvo_errmsg_set("No regressor varies within the units");
        return ERR_INVALID_ARG;
    }
    Eigen::MatrixXd Xv(p.n(), (Eigen::Index) varying.size());
    for (size_t j = 0; j < varying.size(); j++) Xv.col((Eigen::Index) j) = Xd.col(varying[j]);
    int err = models::ls_solve(Xv, yd, fit);
    if (err) return err;
    // Three index levels are undone here: kept refers to Xv, varying to Xs and cols to X. If
    // column 0 is the constant and column 2 is fixed within units, cols is {1, 2, 3} and varying
    // {0, 2}; with both kept, w.cols becomes {1, 3}.
    for (int j : fit.kept) w.cols.push_back(cols[(size_t) varying[(size_t) j]]);
    const int kw = (int) w.cols.size();
    // The N unit means use up degrees of freedom too: 50 rows, 10 units and 3 slopes leave 37.
    w.dfd = p.n() - p.N - kw;
    if (w.dfd < 1) {
        sikvo_errmsg_sprintf("Insufficient observations: %d for %d parameters and %d units", p.n(), kw, p.N);
        return ERR_TOO_FEW_OBS;
    }
    w.b = fit.b;
    w.ess = fit.ess;
    w.V = (fit.ess / w.dfd) * fit.XtXi;
    // The intercepts need the regressors in levels, not deviations: each is the unit's mean of y
    // less its mean regressors times the slopes.
    Eigen::MatrixXd Xk(p.n(), kw);
    for (int j = 0; j < kw; j++) Xk.col(j) = X.col(w.cols[(size_t) j]);
    w.ahat = unit_means(p, p.rd.y - Xk * w.b);
    return 0;
}

namespace {

struct info_field {
    const char *key;
    double panel_info::*x;
};
// Writing and reading both loop over these tables, so a statistic added here is covered in both
// directions. Keys must not contain spaces or an equals sign, which delimit the text.
const info_field double_fields[] = {
    {"within_rsq", &panel_info::within_rsq}, {"F", &panel_info::F}, {"s2e", &panel_info::s2e},
    {"s2u", &panel_info::s2u}, {"theta", &panel_info::theta}, {"bp", &panel_info::bp},
    {"hausman", &panel_info::hausman},
};
struct int_info_field {
    const char *key;
    int panel_info::*x;
};
const int_info_field int_fields[] = {
    {"N", &panel_info::N}, {"Tmin", &panel_info::Tmin}, {"Tmax", &panel_info::Tmax},
    {"F_dfn", &panel_info::F_dfn}, {"F_dfd", &panel_info::F_dfd}, {"hausman_df", &panel_info::hausman_df},
};

} // namespace

// Non-finite values are skipped, and from_text then leaves them at their NaN default. Seventeen
// significant digits let a double survive the round trip, and the g_ascii call keeps the decimal
// point independent of the locale.
std::string panel_info::to_text() const
{
    std::string s;
    char buf[64];
    for (const auto &f : int_fields) s += std::string(f.key) + "=" + std::to_string(this->*f.x) + " ";
    for (const auto &f : double_fields) {
        if (!std::isfinite(this->*f.x)) continue;
        s += std::string(f.key) + "=" + g_ascii_formatd(buf, sizeof buf, "%.17g", this->*f.x) + " ";
    }
    return s;
}

// Starts from the defaults, so a null or empty text gives an empty record. Words without an equals
// sign and unknown keys are passed over, and a repeated key takes its last value.
panel_info panel_info::from_text(const char *s)
{
    panel_info info;
    int count = 0;
    char **words = sikvo_string_split(s != nullptr ? s : "", &count, nullptr);
    for (int i = 0; i < count; i++) {
        const char *eq = strchr(words[i], '=');
        if (eq == nullptr) continue;
        const std::string key(words[i], (size_t) (eq - words[i]));
        for (const auto &f : int_fields) {
            if (key == f.key) info.*f.x = atoi(eq + 1);
        }
        for (const auto &f : double_fields) {
            if (key == f.key) info.*f.x = g_ascii_strtod(eq + 1, nullptr);
        }
    }
    strings_array_free(words, count);
    return info;
}

void set_panel_info(MODEL *pmod, const panel_info &info)
{
    sikvo_model_set_string_data(pmod, "panel_info", models::dupstr(info.to_text()));
}

// When it returns false, info is left as the caller had it.
bool get_panel_info(const MODEL *pmod, panel_info &info)
{
    const char *s = static_cast<const char *>(sikvo_model_get_data(pmod, "panel_info"));
    if (s == nullptr) return false;
    info = panel_info::from_text(s);
    return true;
}

// The values in per_unit follow the compact index, but the dataset's unit number is stored beside
// each, so readers can match observations without p. If allocation fails, the model simply has no
// such item.
void set_ahat(MODEL *pmod, const panel_data &p, const Eigen::VectorXd &per_unit)
{
    sikvo_matrix *m = sikvo_matrix_alloc(p.N, 2);
    if (m == nullptr) return;
    for (int u = 0; u < p.N; u++) {
        sikvo_matrix_set(m, u, 0, p.unit_id[(size_t) u]);
        sikvo_matrix_set(m, u, 1, per_unit(u));
    }
    sikvo_model_set_matrix_data(pmod, "ahat", m);
}

} // namespace panel

// The caller owns the returned array and must free it. Null means there is no usable record, the
// dataset's length differs from the model's, or memory ran out.
double *models::ahat_series(const MODEL *pmod, const dataset_record *dset)
{
    const auto *m = static_cast<const sikvo_matrix *>(sikvo_model_get_data(pmod, "ahat"));
    if (m == nullptr || m->cols != 2 || dset == nullptr || dset->pd < 1 || pmod->uhat == nullptr ||
        pmod->full_n != dset->n) {
        return nullptr;
    }
    // At least one element is requested because malloc of zero bytes may itself return null.
    double *x = (double *) malloc(sizeof(double) * (size_t) (dset->n > 0 ? dset->n : 1));
    for (int t = 0; x != nullptr && t < dset->n; t++) {
        x[t] = NAN;
        // A finite residual marks an observation that was used in estimation; the others stay NaN,
        // even within a unit that has an effect.
        if (t < pmod->t1 || t > pmod->t2 || !std::isfinite(pmod->uhat[t])) continue;
        for (int u = 0; u < m->rows; u++) {
            if ((int) sikvo_matrix_get(m, u, 0) == t / dset->pd) x[t] = sikvo_matrix_get(m, u, 1);
        }
    }
    return x;
}
