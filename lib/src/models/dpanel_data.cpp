// The equations of a dynamic panel model: the command's list, and for each
// unit its equations in first differences (and in levels for system GMM)
// with their instruments: the GMM-style blocks (by default the lagged
// levels of the dependent variable for the differences, its lagged
// difference for the levels), and the instruments of the kind of the
// regressors in differences and levels.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "dpanel_internal.h"
#include "limdep_internal.h"

namespace dpd {

namespace {

// The kinds of instrument columns.
enum { GMM_DIFF, GMM_LEVEL, IV_DIFF, IV_LEVEL, DUMMY };
// kind, block or instrument, period (-1 collapsed), lag
using inst_key = std::tuple<int, int, int, int>;

int check_series(const std::vector<int> &vars, const dataset_record *dset)
{
    for (int v : vars) {
        if (v < 0 || v >= dset->v) {
            sikvo_errmsg_sprintf("Series number %d is out of range", v);
            return ERR_UNKNOWN_SERIES;
        }
    }
    return 0;
}

int read_lags(const std::vector<int> &part, spec &sp)
{
    if (part.size() == 1) {
        for (int j = 1; j <= part[0]; j++) sp.lags.push_back(j);
    } else {
        sp.lags = part;
    }
    std::sort(sp.lags.begin(), sp.lags.end());
    sp.lags.erase(std::unique(sp.lags.begin(), sp.lags.end()), sp.lags.end());
    if (sp.lags.empty() || sp.lags.front() < 1) {
        sikvo_errmsg_set("dpanel: the lags of the dependent variable must be 1 or more");
        return ERR_INVALID_ARG;
    }
    return 0;
}

// The units' values: series v of unit u at period p (NaN outside the
// unit), the constant being 1.
struct panel_values {
    const dataset_record *dset;
    double operator()(int v, int u, int p) const
    {
        if (p < 0 || p >= dset->pd) return NAN;
        return v == 0 ? 1.0 : dset->Z[v][u * dset->pd + p];
    }
    double diff(int v, int u, int p) const { return (*this)(v, u, p) - (*this)(v, u, p - 1); }
};

// One row before the instrument columns are numbered.
struct raw_row {
    int obs, period;
    bool level;
    double y;
    std::vector<double> x;
    std::vector<std::pair<inst_key, double>> z;
};

bool all_finite(const std::vector<double> &v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

struct builder {
    const spec &sp;
    panel_values val;
    std::vector<int> dummies;    // periods with a time dummy

    void add_inst(raw_row &r, inst_key k, double x) const
    {
        if (std::isfinite(x) && x != 0) r.z.push_back({k, x});
    }

    // The regressors and the dependent variable of the row in differences
    // (level false) or in levels at period p; false when one is missing.
    bool fill(raw_row &r, int u, int p) const
    {
        auto v = [&](int var, int q) { return r.level ? val(var, u, q) : val.diff(var, u, q); };
        r.y = v(sp.yvar, p);
        for (int j : sp.lags) r.x.push_back(v(sp.yvar, p - j));
        for (int var : sp.x) r.x.push_back(var == 0 && !r.level ? 0.0 : v(var, p));
        for (int s : dummies) r.x.push_back(r.level ? (s == p) : (s == p) - (s == p - 1));
        return std::isfinite(r.y) && all_finite(r.x);
    }

    // The block's instruments of the row: for the differences the levels
    // of its series at the lags it names, for the levels the differences.
    void block_instruments(raw_row &r, int u, int kind, int bi) const
    {
        const gmm_block &b = sp.blocks[(size_t) bi];
        const int p = r.period;
        for (int s = b.minlag; s <= b.maxlag && p - s >= 0; s++) {
            const double x = b.level ? val.diff(b.var, u, p - s) : val(b.var, u, p - s);
            add_inst(r, {kind, bi, sp.collapse ? -1 : p, s}, x);
        }
    }

    void diff_instruments(raw_row &r, int u) const
    {
        const int p = r.period;
        for (size_t bi = 0; bi < sp.blocks.size(); bi++) {
            if (!sp.blocks[bi].level) block_instruments(r, u, GMM_DIFF, (int) bi);
        }
        for (size_t j = 0; j < sp.z.size(); j++) {
            if (sp.z[j] != 0) add_inst(r, {IV_DIFF, (int) j, 0, 0}, val.diff(sp.z[j], u, p));
        }
        if (!sp.system) {
            for (int s : dummies) add_inst(r, {DUMMY, s, 0, 0}, (s == p) - (s == p - 1));
        }
    }

    void level_instruments(raw_row &r, int u) const
    {
        const int p = r.period;
        for (size_t bi = 0; bi < sp.blocks.size(); bi++) {
            if (sp.blocks[bi].level) block_instruments(r, u, GMM_LEVEL, (int) bi);
        }
        for (size_t j = 0; j < sp.z.size(); j++) add_inst(r, {IV_LEVEL, (int) j, 0, 0}, val(sp.z[j], u, p));
        for (int s : dummies) add_inst(r, {DUMMY, s, 0, 0}, s == p);
    }

    std::vector<raw_row> unit_rows(int u, int t1, int t2) const
    {
        std::vector<raw_row> rows;
        const int pd = val.dset->pd, first = sp.maxlag();
        for (int level = 0; level <= (sp.system ? 1 : 0); level++) {
            for (int p = first + (level ? 0 : 1); p < pd; p++) {
                const int t = u * pd + p;
                if (t < t1 || t > t2) continue;
                raw_row r{t, p, level == 1, NAN, {}, {}};
                if (!fill(r, u, p)) continue;
                if (level) level_instruments(r, u);
                else diff_instruments(r, u);
                rows.push_back(std::move(r));
            }
        }
        return rows;
    }
};

// The first-step weights of a unit's rows: the covariance of differenced
// white noise (2 on the diagonal, -1 between adjacent periods), the
// identity for the levels, and between a difference and a level +1 at
// the same period and -1 at the one before (zero, DPD style).
Eigen::MatrixXd first_step_weights(const std::vector<raw_row> &rows, bool dpd_style)
{
    const int n = (int) rows.size();
    Eigen::MatrixXd H = Eigen::MatrixXd::Zero(n, n);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            const raw_row &a = rows[(size_t) i], &b = rows[(size_t) j];
            const int gap = a.period - b.period;
            if (!a.level && !b.level) H(i, j) = gap == 0 ? 2 : (std::abs(gap) == 1 ? -1 : 0);
            else if (a.level && b.level) H(i, j) = gap == 0;
            else if (!dpd_style) {
                const raw_row &d = a.level ? b : a, &l = a.level ? a : b;
                H(i, j) = l.period == d.period ? 1 : (l.period == d.period - 1 ? -1 : 0);
            }
        }
    }
    return H;
}

std::vector<std::string> regressor_names(const spec &sp, const std::vector<int> &dummies,
                                         const dataset_record *dset)
{
    std::vector<std::string> names;
    const std::string y = models::series_name(dset, sp.yvar);
    for (int j : sp.lags) names.push_back(y + "(-" + std::to_string(j) + ")");
    for (int v : sp.x) names.push_back(models::series_name(dset, v));
    for (int s : dummies) names.push_back("T" + std::to_string(s + 1));
    return names;
}

} // namespace

namespace {

bool names_var(const std::vector<gmm_block> &blocks, int var, bool level)
{
    return std::any_of(blocks.begin(), blocks.end(),
                       [&](const gmm_block &b) { return b.var == var && b.level == level; });
}

// The blocks the command gives, then for the dependent variable those it
// does not: all its lagged levels from 2 on for the differences and its
// difference lagged once for the levels.
int read_blocks(const char *ispec, const dataset_record *dset, spec &sp)
{
    int err = parse_blocks(ispec, dset, sp.blocks);
    if (err) return err;
    for (const gmm_block &b : sp.blocks) {
        if (b.level && !sp.system) {
            sikvo_errmsg_set("dpanel: GMMlevel(...) instruments the equations in levels: it needs --system");
            return ERR_INVALID_ARG;
        }
    }
    if (!names_var(sp.blocks, sp.yvar, false)) sp.blocks.push_back({sp.yvar, 2, dset->pd, false});
    if (sp.system && !names_var(sp.blocks, sp.yvar, true)) sp.blocks.push_back({sp.yvar, 1, 1, true});
    return 0;
}

// Without a list of them, the regressors that no block instruments are
// their own instruments.
std::vector<int> own_instruments(const spec &sp)
{
    std::vector<int> z;
    for (int v : sp.x) {
        if (!names_var(sp.blocks, v, false) && !names_var(sp.blocks, v, true)) z.push_back(v);
    }
    return z;
}

} // namespace

int parse_spec(const int *list, const int *laglist, const char *ispec, sikvo_opt opt, const dataset_record *dset,
               spec &sp)
{
    sp = spec();
    std::vector<std::vector<int>> parts = limdep::list_parts(list);
    if (laglist != nullptr) {
        parts.insert(parts.begin(), std::vector<int>(laglist + 1, laglist + 1 + laglist[0]));
    }
    if (list == nullptr || parts.size() < 2 || parts.size() > 3 || parts[1].empty()) {
        sikvo_errmsg_set("dpanel: give the lags, ';', the dependent variable and the regressors "
                         "(and optionally ';' and the instruments)");
        return ERR_ARG_COUNT;
    }
    int err = read_lags(parts[0], sp);
    if (!err) err = check_series(parts[1], dset);
    if (!err && parts.size() == 3) err = check_series(parts[2], dset);
    if (err) return err;
    sp.yvar = parts[1][0];
    if (sp.yvar == 0) {
        sikvo_errmsg_set("dpanel: the dependent variable cannot be the constant");
        return ERR_INVALID_ARG;
    }
    sp.x.assign(parts[1].begin() + 1, parts[1].end());
    sp.system = (opt & OPT_L) != 0;
    err = read_blocks(ispec, dset, sp);
    if (err) return err;
    sp.z = parts.size() == 3 ? parts[2] : own_instruments(sp);
    if (!sp.system) {
        // the constant drops out of the differences
        std::erase(sp.x, 0);
        std::erase(sp.z, 0);
    }
    sp.time_dummies = (opt & OPT_D) != 0;
    sp.collapse = (opt & OPT_C) != 0;
    sp.two_step = (opt & OPT_T) != 0;
    sp.asymptotic = (opt & OPT_A) != 0;
    sp.dpd_style = (opt & OPT_X) != 0;
    if (sp.maxlag() > dset->pd - 3) {
        sikvo_errmsg_sprintf("dpanel: lag %d needs more than %d periods", sp.maxlag(), dset->pd);
        return ERR_TOO_FEW_OBS;
    }
    return 0;
}

int build_equations(const spec &sp, const dataset_record *dset, panel_eqs &pe)
{
    pe = panel_eqs();
    builder b{sp, {dset}, {}};
    if (sp.time_dummies) {
        for (int s = sp.maxlag() + 1; s < dset->pd; s++) b.dummies.push_back(s);
    }
    const int pd = dset->pd, u1 = dset->t1 / pd, u2 = dset->t2 / pd;
    std::vector<std::vector<raw_row>> rows;
    std::map<inst_key, int> cols;
    std::vector<char> dummy_used(b.dummies.size(), 0);
    for (int u = u1; u <= u2; u++) {
        std::vector<raw_row> r = b.unit_rows(u, dset->t1, dset->t2);
        if (r.empty()) continue;
        for (const raw_row &row : r) {
            for (const auto &[k, x] : row.z) cols.emplace(k, 0);
            for (size_t j = 0; j < b.dummies.size(); j++) {
                if (b.dummies[j] == row.period && (row.level || !sp.system)) dummy_used[j] = 1;
            }
        }
        rows.push_back(std::move(r));
    }
    if (rows.empty()) {
        sikvo_errmsg_set("dpanel: no unit has the observations the model needs");
        return ERR_TOO_FEW_OBS;
    }
    // time dummies of periods without equations have nothing to estimate
    std::vector<int> keep_x;
    const int nlag = (int) sp.lags.size(), nx = (int) sp.x.size();
    for (int j = 0; j < nlag + nx; j++) keep_x.push_back(j);
    std::vector<int> dummies;
    for (size_t j = 0; j < b.dummies.size(); j++) {
        if (dummy_used[j]) {
            keep_x.push_back(nlag + nx + (int) j);
            dummies.push_back(b.dummies[j]);
        }
    }
    int m = 0;
    for (auto &[k, idx] : cols) idx = m++;
    pe.n_inst = m;
    const int k = (int) keep_x.size();
    for (const std::vector<raw_row> &r : rows) {
        unit_eqs ue;
        const int n = (int) r.size();
        ue.X.resize(n, k);
        ue.Z = Eigen::MatrixXd::Zero(n, m);
        ue.y.resize(n);
        for (int i = 0; i < n; i++) {
            const raw_row &row = r[(size_t) i];
            ue.y(i) = row.y;
            for (int j = 0; j < k; j++) ue.X(i, j) = row.x[(size_t) keep_x[(size_t) j]];
            for (const auto &[key, x] : row.z) ue.Z(i, cols[key]) = x;
            ue.obs.push_back(row.obs);
            ue.period.push_back(row.period);
            ue.nd += !row.level;
        }
        ue.H = first_step_weights(r, sp.dpd_style);
        pe.nd += ue.nd;
        pe.nl += n - ue.nd;
        pe.units.push_back(std::move(ue));
    }
    pe.names = regressor_names(sp, dummies, dset);
    for (int j = 0; j < (int) dummies.size(); j++) pe.dummy_cols.push_back(nlag + nx + j);
    for (int j = 0; j < nx; j++) {
        if (sp.x[(size_t) j] == 0) pe.const_cols.push_back(nlag + j);
    }
    return 0;
}

} // namespace dpd
