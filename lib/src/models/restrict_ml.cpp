// Restricted estimates of the models estimated by maximum likelihood: the
// model's own estimator run again with the restrictions held by the ML
// drivers, then checked to satisfy them as reported.
#include <cmath>
#include <vector>

#include "ml_constraint.h"

namespace models {

namespace {

// Whether the reported coefficients satisfy R b = q and their covariance
// has no variance along the restricted directions (next to the standard
// errors of the unrestricted model, orig).
bool restrictions_hold(const MODEL *m, const MODEL *orig, const Eigen::MatrixXd &R, const Eigen::VectorXd &q)
{
    if (m->ncoeff != R.cols() || m->vcv == nullptr) return false;
    const Eigen::Map<const Eigen::VectorXd> b(m->coeff, m->ncoeff);
    const Eigen::MatrixXd V = model_vcv(m);
    const Eigen::VectorXd sd = model_vcv(orig).diagonal().cwiseMax(0).cwiseSqrt();
    const Eigen::MatrixXd RVR = R * V * R.transpose();
    for (Eigen::Index i = 0; i < R.rows(); i++) {
        const double scale = (R.row(i).cwiseAbs() * b.cwiseAbs()).sum() + std::fabs(q(i));
        if (!(std::fabs(R.row(i).dot(b) - q(i)) <= 1e-8 * (1 + scale))) return false;
        const double sdscale = R.row(i).cwiseAbs().dot(sd);
        if (!(std::sqrt(std::fabs(RVR(i, i))) <= 1e-6 * sdscale)) return false;
    }
    return true;
}

} // namespace

int reestimate_restricted(const MODEL *pmod, dataset_record *dset, const Eigen::MatrixXd &R, const Eigen::VectorXd &q,
                          MODEL *out)
{
    linear_constraint c;
    int err = make_linear_constraint(R, q, c);
    if (err) return err;
    const std::vector<int> list(pmod->list + 1, pmod->list + 1 + pmod->list[0]);
    {
        constrained_ml hold(c);
        *out = reestimate(pmod, list, dset);
    }
    if (out->errcode) return out->errcode;
    if (!restrictions_hold(out, pmod, R, q)) {
        clear_model(out);
        sikvo_errmsg_set(restrictions_on_other_scale());
        return ERR_INVALID_ARG;
    }
    // the free parameters are those the restrictions leave: the criteria
    // the estimator gave count nr parameters too many (it counts its own,
    // such as a fixed-effects model's unit intercepts)
    const int nr = (int) R.rows();
    out->dfd = pmod->dfd + nr;
    out->dfn = pmod->dfn - nr;
    const double n = out->nobs;
    out->criteria[0] -= 2.0 * nr;
    out->criteria[1] -= nr * std::log(n);
    out->criteria[2] -= 2.0 * nr * std::log(std::log(n));
    return 0;
}

} // namespace models
