// Adding and omitting regressors, collinearity, coefficient sums and
// leverage.
#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdlib>
#include <string>

#include "arma_internal.h"
#include "limdep_internal.h"
#include "models_internal.h"
#include "sikvo/describe.h"
#include "sikvo/estimators.h"
#include "sikvo/modelprint.h"
#include "sikvo/modeltests.h"
#include "sikvo/plot.h"

namespace models {
namespace {

// The option values a re-estimation must see as the model saw them: the
// tobit limits and the logistic ceiling are read from the options in
// force, which later commands may have changed.
void restore_option_values(const MODEL *orig)
{
    auto put = [](int ci, sikvo_opt o, double x) {
        if (std::isfinite(x)) set_optval_double(ci, o, x);
        else set_optval_string(ci, o, "NA");
    };
    if (orig->ci == TOBIT) {
        if (orig->opt & OPT_L) put(TOBIT, OPT_L, limdep::model_scalar(orig, "llimit"));
        if (orig->opt & OPT_M) put(TOBIT, OPT_M, limdep::model_scalar(orig, "rlimit"));
    } else if (orig->ci == LOGISTIC) {
        set_optval_double(LOGISTIC, OPT_M, limdep::model_scalar(orig, "ymax"));
    }
}

// An ARIMA model estimated on a set of lags is estimated again on the
// same set.
MODEL rerun_arima(const MODEL *orig, int *l, dataset_record *dset)
{
    arima::spec sp;
    std::vector<int> sets;
    if (arima::spec_from_model(orig, sp) == 0 && sp.gaps) {
        sets = sp.arlags;
        sets.push_back(LISTSEP);
        sets.insert(sets.end(), sp.malags.begin(), sp.malags.end());
    }
    sikvo_error_clear();
    int *aux = sets.empty() ? nullptr : make_list(sets);
    MODEL m = arma(l, aux, dset, orig->opt, nullptr);
    free(aux);
    return m;
}

// An ARCH model's list is "order ; y x...": its estimator takes the order
// apart.
MODEL rerun_arch(const MODEL *orig, const int *l, dataset_record *dset)
{
    std::vector<int> rest(l + 3, l + 1 + l[0]);
    int *yx = make_list(rest);
    MODEL m = arch_model(yx, l[1], dset, orig->opt);
    free(yx);
    return m;
}

// A model with AR errors is estimated again at its lags: "lags ; y x...".
MODEL rerun_ar(const MODEL *orig, const int *l, dataset_record *dset)
{
    const int *lags = orig->arinfo->arlist;
    std::vector<int> full(lags + 1, lags + 1 + lags[0]);
    full.push_back(LISTSEP);
    full.insert(full.end(), l + 1, l + 1 + l[0]);
    int *fl = make_list(full);
    MODEL m = ar_model(fl, dset, orig->opt, nullptr);
    free(fl);
    return m;
}

// The first observation the estimator needs: for Cochrane-Orcutt and
// Hildreth-Lu one before the first one used, for ARCH its order before,
// for AR errors their longest lag before.
int first_needed(const MODEL *orig)
{
    if (orig->ci == AR1 && !(orig->opt & OPT_P)) return orig->t1 - 1;
    if (orig->ci == ARCH && orig->list != nullptr && orig->list[0] >= 1) return orig->t1 - orig->list[1];
    if (orig->ci == AR && orig->arinfo != nullptr) {
        const int *lags = orig->arinfo->arlist;
        return orig->t1 - *std::max_element(lags + 1, lags + 1 + lags[0]);
    }
    return orig->t1;
}

MODEL run_estimator(const MODEL *orig, int *l, dataset_record *dset)
{
    switch (orig->ci) {
    case TSLS: return ivreg(l, dset, orig->opt);
    case HSK: return hsk_model(l, dset, orig->opt);
    case AR1: return ar1_model(l, dset, orig->opt, nullptr);
    case LAD: return lad_model(l, dset, orig->opt);
    case LOGIT: case PROBIT:
        return logit_probit(l, dset, orig->ci, orig->opt | (orig->ordered ? OPT_D : OPT_NONE), nullptr);
    case POISSON: case NEGBIN: return count_model(l, orig->ci, dset, orig->opt, nullptr);
    case PANEL: return panel_model(l, dset, orig->opt, nullptr);
    case QUANTREG: return quantreg_driver(std::to_string(orig->tau).c_str(), l, dset, orig->opt, nullptr);
    case TOBIT: return tobit_driver(l, dset, orig->opt, nullptr);
    case INTREG: return interval_model(l, dset, orig->opt, nullptr);
    case HECKIT: return heckit_model(l, dset, orig->opt, nullptr);
    case DURATION: return duration_model(l, dset, orig->opt, nullptr);
    case LOGISTIC: return logistic_driver(l, dset, orig->opt | OPT_M);
    case MPOLS: return mp_ols(l, dset, orig->opt);
    case GARCH: return garch(l, dset, orig->opt, nullptr);
    case ARCH: return rerun_arch(orig, l, dset);
    case AR: return orig->arinfo != nullptr ? rerun_ar(orig, l, dset) : lsq(l, dset, orig->ci, orig->opt);
    case ARIMA: return rerun_arima(orig, l, dset);
    case BIPROBIT: return biprobit_model(l, dset, orig->opt, nullptr);
    case MIDASREG: return midas_model(l, midas_terms_text(orig).c_str(), dset, orig->opt, nullptr);
    case DPANEL: return dpd_rerun(orig, dset);
    default: return lsq(l, dset, orig->ci, orig->opt);
    }
}

} // namespace

// Re-runs the model's estimator on a new list over the model's sample.
MODEL reestimate(const MODEL *orig, const std::vector<int> &list, dataset_record *dset)
{
    const int t1 = dset->t1, t2 = dset->t2;
    dset->t1 = first_needed(orig);
    dset->t2 = orig->t2;
    if ((orig->ci == ARIMA || orig->ci == DPANEL) && orig->smpl_kept) {
        // differences, lags and conditional likelihood use observations
        // before the first one fitted: the range the model was given comes
        // back
        dset->t1 = orig->smpl_t1;
        dset->t2 = orig->smpl_t2;
    }
    int *l = make_list(list);
    keep_model_sample keep(orig);
    restore_option_values(orig);
    MODEL m = run_estimator(orig, l, dset);
    free(l);
    dset->t1 = t1;
    dset->t2 = t2;
    return m;
}

namespace {

bool orders_first(const MODEL *pmod)
{
    return pmod->ci == GARCH || pmod->ci == ARIMA || pmod->ci == ARCH;
}

// The list of a model with regressors removed or added.
std::vector<int> head_of(const MODEL *pmod)
{
    std::vector<int> h;
    if (pmod->ci == WLS) h.push_back(pmod->nwt);
    // ARIMA, GARCH and ARCH orders come before the last separator
    for (int i = 1; orders_first(pmod) && i <= pmod->list[0]; i++) {
        if (pmod->list[i] == LISTSEP) h.assign(pmod->list + 1, pmod->list + i + 1);
    }
    h.push_back(model_yvar(pmod));
    // the upper bound of intreg follows the lower one
    if (pmod->ci == INTREG && pmod->list != nullptr && pmod->list[0] >= 2) h.push_back(pmod->list[2]);
    return h;
}

bool contains(const int *list, int v)
{
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        if (list[i] == v) return true;
    }
    return false;
}

// The model's list after its regressors: the separator and instruments
// of tsls, or the offset of a count model (a GARCH list has its orders
// before its regressors).
std::vector<int> tail_of(const MODEL *pmod)
{
    std::vector<int> t;
    if (orders_first(pmod)) return t;
    bool after = false;
    for (int i = 1; pmod->list != nullptr && i <= pmod->list[0]; i++) {
        after = after || pmod->list[i] == LISTSEP;
        if (after) t.push_back(pmod->list[i]);
    }
    return t;
}

// The regressors of a bivariate probit's two equations.
struct two_lists {
    std::vector<int> x1, x2;
};

two_lists biprobit_lists(const MODEL *pmod)
{
    // y1 y2 x1... ; x2...
    const std::vector<std::vector<int>> parts = limdep::list_parts(pmod->list);
    two_lists e;
    if (parts[0].size() > 2) e.x1.assign(parts[0].begin() + 2, parts[0].end());
    if (parts.size() > 1) e.x2 = parts[1];
    return e;
}

// A bivariate probit's list with the added variables in each equation
// that lacks them and the omitted ones out of both.
std::vector<int> biprobit_new_list(const MODEL *pmod, const int *added, const int *omitted)
{
    const two_lists e = biprobit_lists(pmod);
    std::vector<int> l{pmod->list[1], pmod->list[2]};
    for (const std::vector<int> *x : {&e.x1, &e.x2}) {
        if (x == &e.x2) l.push_back(LISTSEP);
        int *have = make_list(*x);
        for (int v : *x) {
            if (!contains(omitted, v)) l.push_back(v);
        }
        for (int i = 1; added != nullptr && i <= added[0]; i++) {
            if (!contains(have, added[i])) l.push_back(added[i]);
        }
        free(have);
    }
    return l;
}

// The regressors in both equations of a bivariate probit.
std::vector<int> both_equations(const MODEL *pmod)
{
    const two_lists e = biprobit_lists(pmod);
    std::vector<int> both;
    int *second = make_list(e.x2);
    for (int v : e.x1) {
        if (contains(second, v)) both.push_back(v);
    }
    free(second);
    return both;
}

// Every regressor of the model, in each of its equations.
std::vector<int> all_regressors(const MODEL *pmod)
{
    if (pmod->ci != BIPROBIT) return model_xvars(pmod);
    two_lists e = biprobit_lists(pmod);
    e.x1.insert(e.x1.end(), e.x2.begin(), e.x2.end());
    return e.x1;
}

// Whether each equation keeps a regressor once vars are omitted.
bool leaves_regressors(const MODEL *pmod, const int *vars)
{
    auto left = [vars](const std::vector<int> &x) {
        return !std::all_of(x.begin(), x.end(), [vars](int v) { return contains(vars, v); });
    };
    if (pmod->ci != BIPROBIT) return left(model_xvars(pmod));
    const two_lists e = biprobit_lists(pmod);
    return left(e.x1) && left(e.x2);
}

// A MIDAS model estimates the lags of a high-frequency term together, so
// the series of a term are neither added nor omitted one by one.
int midas_refusal(const MODEL *pmod, const int *vars, int op, const dataset_record *dset)
{
    for (int i = 1; pmod->ci == MIDASREG && i <= vars[0]; i++) {
        const std::string term = midas_term_holding(pmod, vars[i]);
        const char *name = series_name(dset, vars[i]);
        if (op == OMIT && !term.empty()) {
            sikvo_errmsg_sprintf("omit: %s is in the high-frequency term of %s: estimate the model again "
                                 "without that term", name, term.c_str());
            return ERR_INVALID_ARG;
        }
        if (op == ADD && (!term.empty() || series_get_midas_period(dset, vars[i]) > 0)) {
            sikvo_errmsg_sprintf("add: %s is a high-frequency series: it enters a MIDAS model as a term "
                                 "mds(...) of a new estimate", name);
            return ERR_INVALID_ARG;
        }
    }
    return 0;
}

// The new list: the head, the regressors x, then the tail. A regressor
// added to or omitted from a tsls model is treated as exogenous: it joins
// or leaves the instruments too.
std::vector<int> new_list(const MODEL *pmod, const std::vector<int> &x, const int *added, const int *omitted)
{
    if (pmod->ci == BIPROBIT) return biprobit_new_list(pmod, added, omitted);
    std::vector<int> l = head_of(pmod);
    l.insert(l.end(), x.begin(), x.end());
    std::vector<int> tail = tail_of(pmod);
    if (pmod->ci == TSLS && !tail.empty()) {
        std::vector<int> z{LISTSEP};
        int *zl = make_list(std::vector<int>(tail.begin() + 1, tail.end()));
        for (size_t i = 1; i < tail.size(); i++) {
            if (!contains(omitted, tail[i])) z.push_back(tail[i]);
        }
        for (int i = 1; added != nullptr && i <= added[0]; i++) {
            if (!contains(zl, added[i])) z.push_back(added[i]);
        }
        free(zl);
        tail = z;
    }
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
}

// Wald chi-square that the coefficients at idx are all zero.
int wald_zero(const MODEL *pmod, const std::vector<int> &idx, double *W)
{
    const int q = (int) idx.size();
    Eigen::MatrixXd V = model_vcv(pmod), Vq(q, q);
    Eigen::VectorXd b(q);
    for (int i = 0; i < q; i++) {
        b(i) = pmod->coeff[idx[i]];
        for (int j = 0; j < q; j++) Vq(i, j) = V(idx[i], idx[j]);
    }
    Eigen::LDLT<Eigen::MatrixXd> ldlt(Vq);
    if (ldlt.info() != Eigen::Success || !std::isfinite(Vq.sum())) {
        sikvo_errmsg_set("The covariance matrix of the tested coefficients is singular");
        return ERR_SINGULAR;
    }
    *W = b.dot(ldlt.solve(b));
    return 0;
}

std::vector<int> positions(const MODEL *pmod, const int *vars)
{
    std::vector<int> idx;
    // a bivariate probit's coefficients are those of one equation, then the other's
    std::vector<int> x = all_regressors(pmod);
    // an ARIMA model's regressors follow its constant and ARMA terms
    const int arma_terms = pmod->ci == ARIMA ? arma_model_get_n_arma_coeffs(pmod) : 0;
    int others = 0;
    for (size_t i = 0; i < x.size(); i++) {
        int at = (int) i;
        if (arma_terms > 0) at = x[i] == 0 ? 0 : (pmod->ifc ? 1 : 0) + arma_terms + others++;
        if (contains(vars, x[i])) idx.push_back(at);
    }
    return idx;
}

// The coefficients a test of the variables covers: a multinomial model
// has those of its regressors once per outcome after the first.
std::vector<int> tested_positions(const MODEL *pmod, const int *vars)
{
    const std::vector<int> idx = positions(pmod, vars);
    const int k = (int) model_xvars(pmod).size();
    const bool mnl = (pmod->ci == LOGIT || pmod->ci == PROBIT) && (pmod->opt & OPT_M) && k > 0;
    std::vector<int> all;
    for (int b = 0; b < (mnl ? pmod->ncoeff / k : 1); b++) {
        for (int i : idx) all.push_back(b * k + i);
    }
    return all;
}

// The coefficients of the added variables in the new model: in a
// bivariate probit only those of the equations that lacked them.
std::vector<int> added_positions(const MODEL *orig, const MODEL *newm, const int *addvars)
{
    if (orig->ci != BIPROBIT) return tested_positions(newm, addvars);
    const two_lists was = biprobit_lists(orig), now = biprobit_lists(newm);
    std::vector<int> idx;
    int offset = 0;
    for (int eq = 0; eq < 2; eq++) {
        const std::vector<int> &x = eq == 0 ? now.x1 : now.x2;
        int *had = make_list(eq == 0 ? was.x1 : was.x2);
        for (size_t i = 0; i < x.size(); i++) {
            if (contains(addvars, x[i]) && !contains(had, x[i])) idx.push_back(offset + (int) i);
        }
        free(had);
        offset += (int) x.size();
    }
    return idx;
}

std::string names_of(const int *vars, const dataset_record *dset)
{
    std::string s;
    for (int i = 1; vars != nullptr && i <= vars[0]; i++) s += (i > 1 ? " " : "") + std::string(series_name(dset, vars[i]));
    return s;
}

int report_wald(MODEL *target, const MODEL *unrestricted, const std::vector<int> &idx, int type,
                const int *vars, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    double W;
    int err = wald_zero(unrestricted, idx, &W);
    if (err) return err;
    // asymptotic estimators: W itself; others its F form with the
    // residual degrees of freedom
    const int q = (int) idx.size(), dfd = unrestricted->dfd;
    const bool chisq = reports_z(unrestricted->ci);
    std::string what = names_of(vars, dset);
    ModelTest t{type, chisq ? TESTSTAT_CHISQ : TESTSTAT_F, 0, q, chisq ? 0 : dfd, chisq ? W : W / q,
                chisq ? chisq_pvalue(W, q) : f_pvalue(W / q, q, dfd), const_cast<char *>(what.c_str())};
    if (!(opt & OPT_I)) {
        pprintf(prn, "\nTest on Model %d:\n\n", target->ID);
        print_model_test(&t, prn);
    }
    attach_test(target, opt, type, t.teststat, 0, q, t.dfd, t.value, t.pvalue, what.c_str());
    return 0;
}

// LM test of added regressors on an OLS model: n R^2 of the regression
// of the model's residuals on its regressors and the added ones.
int lm_add_test(MODEL *orig, const int *addvars, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (orig->ci != OLS) {
        sikvo_errmsg_set("add --lm: the LM test is for OLS models");
        return ERR_INVALID_ARG;
    }
    reg_data rd;
    int err = model_data(orig, dset, rd);
    if (err) return err;
    const Eigen::Index n = rd.X.rows(), k = rd.X.cols(), q = addvars[0];
    Eigen::MatrixXd W(n, k + q);
    W.leftCols(k) = rd.X;
    for (Eigen::Index j = 0; j < q; j++) {
        for (Eigen::Index i = 0; i < n; i++) {
            const double v = dset->Z[addvars[j + 1]][rd.obs[(size_t) i]];
            if (!std::isfinite(v)) {
                sikvo_errmsg_set("add: the added variables have missing values in the model's sample");
                return ERR_MISSING_OBS;
            }
            W(i, k + j) = v;
        }
    }
    Eigen::VectorXd u(n);
    for (Eigen::Index i = 0; i < n; i++) u(i) = orig->uhat[rd.obs[(size_t) i]];
    const double ssr = aux_ess(W, u), lm = (double) n * (1.0 - ssr / u.squaredNorm());
    std::string what = names_of(addvars, dset);
    ModelTest t{TEST_ADD, TESTSTAT_CHISQ, 0, (int) q, 0, lm, chisq_pvalue(lm, (double) q), const_cast<char *>(what.c_str())};
    if (!(opt & OPT_I)) {
        pprintf(prn, "\nTest on Model %d:\n\nLM test (n R-squared)\n", orig->ID);
        print_model_test(&t, prn);
    }
    attach_test(orig, opt, TEST_ADD, TESTSTAT_CHISQ, 0, (int) q, 0, lm, t.pvalue, what.c_str());
    return 0;
}

} // namespace
} // namespace models

using namespace models;

int omit_test_full(MODEL *orig, MODEL *newm, const int *omitvars, dataset_record *dset,
                   sikvo_opt opt, PRN *prn)
{
    if (orig == nullptr || orig->coeff == nullptr || omitvars == nullptr || omitvars[0] == 0) {
        sikvo_errmsg_set("omit: no variables were given");
        return ERR_ARG_COUNT;
    }
    int err = model_op_refuse(orig, OMIT, opt & OPT_W);
    if (!err) err = midas_refusal(orig, omitvars, OMIT, dset);
    if (err) return err;
    int *in_model = make_list(all_regressors(orig));
    for (int i = 1; i <= omitvars[0] && !err; i++) {
        if (!contains(in_model, omitvars[i])) {
            sikvo_errmsg_set("omit: a variable to omit is not in the model");
            err = ERR_INVALID_ARG;
        }
    }
    free(in_model);
    if (err) return err;
    err = report_wald(orig, orig, tested_positions(orig, omitvars), TEST_OMIT, omitvars, dset, opt, prn);
    if (err || newm == nullptr || (opt & OPT_W)) return err;
    std::vector<int> x;
    for (int v : model_xvars(orig)) {
        if (!contains(omitvars, v)) x.push_back(v);
    }
    if (!leaves_regressors(orig, omitvars)) {
        sikvo_errmsg_set("omit: no regressors would be left");
        return ERR_INVALID_ARG;
    }
    *newm = reestimate(orig, new_list(orig, x, nullptr, omitvars), dset);
    return newm->errcode;
}

int omit_test(MODEL *pmod, const int *omitvars, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    return omit_test_full(pmod, nullptr, omitvars, dset, opt | OPT_W, prn);
}

int add_test_full(MODEL *orig, MODEL *newm, const int *addvars, dataset_record *dset,
                  sikvo_opt opt, PRN *prn)
{
    if (orig == nullptr || orig->coeff == nullptr || addvars == nullptr || addvars[0] == 0) {
        sikvo_errmsg_set("add: no variables were given");
        return ERR_ARG_COUNT;
    }
    int err = model_op_refuse(orig, ADD, OPT_NONE);
    if (!err) err = midas_refusal(orig, addvars, ADD, dset);
    if (err) return err;
    std::vector<int> x = model_xvars(orig);
    // a bivariate probit takes a variable into the equation that lacks it
    int *ol = make_list(orig->ci == BIPROBIT ? both_equations(orig) : x);
    for (int i = 1; i <= addvars[0] && !err; i++) {
        if (contains(ol, addvars[i])) {
            sikvo_errmsg_sprintf("add: %s is already in the model", series_name(dset, addvars[i]));
            err = ERR_INVALID_ARG;
        }
        x.push_back(addvars[i]);
    }
    free(ol);
    if (err || (opt & OPT_L)) return err ? err : lm_add_test(orig, addvars, dset, opt, prn);
    MODEL tmp;
    MODEL *m = newm ? newm : &tmp;
    *m = reestimate(orig, new_list(orig, x, addvars, nullptr), dset);
    err = m->errcode;
    if (!err && m->nobs != orig->nobs) {
        sikvo_errmsg_set("add: the added variables have missing values in the model's sample");
        err = ERR_MISSING_OBS;
    }
    if (!err) err = report_wald(orig, m, added_positions(orig, m, addvars), TEST_ADD, addvars, dset, opt, prn);
    if (err || newm == nullptr) {
        clear_model(m);
        m->errcode = err;
    }
    return err;
}

int add_test(MODEL *pmod, const int *addvars, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    return add_test_full(pmod, nullptr, addvars, dset, opt, prn);
}

int print_vifs(MODEL *pmod, dataset_record *dset, PRN *prn)
{
    reg_data rd;
    int err = pmod ? model_data(pmod, dset, rd) : ERR_INVALID_ARG;
    if (err) return err;
    std::vector<int> s;
    for (size_t j = 0; j < rd.xvars.size(); j++) {
        if (rd.xvars[j] != 0) s.push_back((int) j);
    }
    if (s.size() < 2) {
        sikvo_errmsg_set("vif: the model needs at least two regressors besides the constant");
        return ERR_INVALID_ARG;
    }
    pputs(prn, "\nVariance Inflation Factors\nMinimum possible value = 1.0\n"
               "Values > 10.0 may indicate a collinearity problem\n\n");
    const Eigen::Index n = rd.X.rows();
    for (int j : s) {
        Eigen::MatrixXd others(n, (Eigen::Index) s.size());
        others.col(0).setOnes();
        for (size_t c = 0, col = 1; c < s.size(); c++) {
            if (s[c] != j) others.col((Eigen::Index) col++) = rd.X.col(s[c]);
        }
        double rsq = NAN;
        aux_ess(others, rd.X.col(j), nullptr, &rsq);
        pprintf(prn, "%12s %8.3f\n", series_name(dset, rd.xvars[j]), 1.0 / (1.0 - rsq));
    }
    pputc(prn, '\n');
    return 0;
}

int sikvo_sum_test(const int *list, MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    (void) opt;
    if (pmod == nullptr || pmod->vcv == nullptr || list == nullptr || list[0] == 0) {
        sikvo_errmsg_set("coeffsum: a model and a list of its regressors are needed");
        return ERR_INVALID_ARG;
    }
    std::vector<int> idx = positions(pmod, list);
    if ((int) idx.size() != list[0]) {
        sikvo_errmsg_set("coeffsum: a variable is not in the model");
        return ERR_INVALID_ARG;
    }
    Eigen::MatrixXd V = model_vcv(pmod);
    double sum = 0, var = 0;
    for (int i : idx) {
        sum += pmod->coeff[i];
        for (int j : idx) var += V(i, j);
    }
    double se = std::sqrt(var), t = sum / se;
    pprintf(prn, "\nVariables: %s\n   Sum of coefficients = %g\n   Standard error = %g\n", names_of(list, dset).c_str(),
            sum, se);
    pprintf(prn, "   %s = %g, with p-value = %g\n\n", reports_z(pmod->ci) ? "z" : "t", t,
            coeff_pval(pmod->ci, t, pmod->dfd));
    return 0;
}

namespace {

// Leverage, influence and DFFITS of each observation, printed; the rows x 3
// matrix of them (its t1 the model's, NaN for skipped observations).
sikvo_matrix *leverage_matrix(MODEL *pmod, dataset_record *dset, PRN *prn, int *err)
{
    reg_data rd;
    *err = pmod ? model_data(pmod, dset, rd) : ERR_INVALID_ARG;
    if (*err) return nullptr;
    ls_fit fit;
    *err = ls_solve(rd.X, rd.y, fit);
    if (*err) return nullptr;
    const int n = (int) rd.y.size(), k = (int) fit.kept.size();
    Eigen::MatrixXd Xk(n, k);
    for (int j = 0; j < k; j++) Xk.col(j) = rd.X.col(fit.kept[j]);
    Eigen::VectorXd h = ((Xk * fit.XtXi).array() * Xk.array()).rowwise().sum();
    const double s2 = fit.ess / (n - k);
    sikvo_matrix *M = sikvo_matrix_alloc(pmod->t2 - pmod->t1 + 1, 3);
    if (M == nullptr) {
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    for (int i = 0; i < M->rows * 3; i++) M->val[i] = NAN;
    sikvo_matrix_set_t1(M, pmod->t1);
    pputs(prn, "\nInfluential observations\n\n");
    pprintf(prn, "%12s %12s %10s %12s %10s\n", "", "residual", "leverage", "influence", "DFFITS");
    pprintf(prn, "%12s %12s %10s %12s\n", "", "u", "0<=h<=1", "u*h/(1-h)");
    char lbl[OBSLEN];
    for (int i = 0; i < n; i++) {
        double u = fit.u(i), hi = h(i);
        double s2i = ((n - k) * s2 - u * u / (1 - hi)) / (n - k - 1);
        double st = u / std::sqrt(s2i * (1 - hi));
        const double infl = u * hi / (1 - hi), dffits = st * std::sqrt(hi / (1 - hi));
        pprintf(prn, "%12s %12.6g %10.3f%s %12.6g %10.3f\n", model_obs_label(dset, rd.obs[i], lbl), u, hi,
                hi > 2.0 * k / n ? "*" : " ", infl, dffits);
        const int r = rd.obs[i] - pmod->t1;
        if (r >= 0 && r < M->rows) {
            sikvo_matrix_set(M, r, 0, hi);
            sikvo_matrix_set(M, r, 1, infl);
            sikvo_matrix_set(M, r, 2, dffits);
        }
    }
    pprintf(prn, "\n('*' indicates a leverage point: h > 2k/n = %.3f)\n\n", 2.0 * k / n);
    return M;
}

// The leverage values against the observations.
int plot_leverage(const sikvo_matrix *M, const dataset_record *dset)
{
    std::vector<int> obs;
    std::vector<double> h;
    const int t1 = sikvo_matrix_get_t1(M);
    for (int r = 0; r < M->rows; r++) {
        if (std::isfinite(sikvo_matrix_get(M, r, 0))) {
            obs.push_back(t1 + r);
            h.push_back(sikvo_matrix_get(M, r, 0));
        }
    }
    if (obs.empty()) return ERR_TOO_FEW_OBS;
    return plot_test_path(PT_LEVERAGE, obs.data(), h.data(), nullptr, nullptr, (int) obs.size(),
                          "Leverage", "leverage", dset);
}

// The "model_leverage" plug-in: the matrix above, printed and plotted.
sikvo_matrix *model_leverage_plugin(MODEL *pmod, dataset_record *dset, sikvo_opt, PRN *prn, int *err)
{
    sikvo_matrix *M = leverage_matrix(pmod, dset, prn, err);
    if (M != nullptr && !sikvo_no_plots()) {
        *err = plot_leverage(M, dset);
        if (*err) {
            sikvo_matrix_free(M);
            M = nullptr;
        }
    }
    return M;
}

const bool leverage_registered = [] {
    register_builtin_plugin("model_leverage", reinterpret_cast<void *>(model_leverage_plugin));
    return true;
}();

} // namespace

int leverage_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    int err = 0;
    sikvo_matrix *M = leverage_matrix(pmod, dset, prn, &err);
    if (M == nullptr) return err;
    if (opt & OPT_S) err = add_leverage_values_to_dataset(dset, M, OPT_NONE, LEV_ALL);
    sikvo_set_last_result_matrix(M);
    return err;
}

int add_leverage_values_to_dataset(dataset_record *dset, const sikvo_matrix *m, sikvo_opt, int choice)
{
    static const struct {
        int bit;
        const char *name, *label;
    } kinds[] = {
        {LEV_LEVERAGE, "lever", "leverage values"},
        {LEV_INFLUENCE, "influ", "influence values"},
        {LEV_DFFITS, "dffits", "DFFITS values"},
    };
    if (dset == nullptr || m == nullptr || m->cols < 3) {
        sikvo_errmsg_set("There are no leverage values to save");
        return ERR_INVALID_ARG;
    }
    const int t1 = sikvo_matrix_get_t1(m);
    if (t1 < 0 || t1 + m->rows > dset->n) {
        sikvo_errmsg_set("The leverage values do not fit the current data");
        return ERR_INVALID_ARG;
    }
    for (int c = 0; c < 3; c++) {
        if (!(choice & kinds[c].bit)) continue;
        std::vector<double> x((size_t) dset->n, NAN);
        for (int r = 0; r < m->rows; r++) x[(size_t) (t1 + r)] = sikvo_matrix_get(m, r, c);
        int v = current_series_index(dset, kinds[c].name);
        if (v > 0) {
            for (int t = 0; t < dset->n; t++) dset->Z[v][t] = x[(size_t) t];
        } else {
            v = dataset_add_named_series(dset, kinds[c].name, x.data());
            if (v < 0) return ERR_NO_MEMORY;
        }
        series_set_label(dset, v, kinds[c].label);
    }
    return 0;
}
