// The unit effects a fixed- or random-effects model forecasts with, read
// back from the model's "ahat" record, so that a forecast after the
// estimation sample carries each unit's own level.
#include <cmath>

#include "panel_internal.h"

namespace panel {

const unit_forecast *unit_effects::find(int u) const
{
    auto it = unit.find(u);
    return it == unit.end() ? nullptr : &it->second;
}

unit_effects model_unit_effects(const MODEL *pmod, const dataset_record *dset, const std::vector<int> &x)
{
    unit_effects ue;
    ue.fixed = (pmod->opt & OPT_U) == 0;
    const auto *m = static_cast<const sikvo_matrix *>(sikvo_model_get_data(pmod, "ahat"));
    if (m == nullptr || m->cols != 2 || dset->pd < 1 || pmod->coeff == nullptr) return ue;
    // the fixed-effects intercepts hold the constant, which x'b adds again
    double b0 = 0.0;
    for (size_t j = 0; ue.fixed && j < x.size(); j++) {
        if (x[j] == 0) b0 = pmod->coeff[j];
    }
    for (int i = 0; i < m->rows; i++) {
        unit_forecast &f = ue.unit[(int) sikvo_matrix_get(m, i, 0)];
        f.shift = sikvo_matrix_get(m, i, 1) - b0;
        f.xbar = Eigen::VectorXd::Zero((Eigen::Index) x.size());
    }
    for (int t = pmod->t1; t <= pmod->t2 && pmod->uhat != nullptr; t++) {
        auto it = ue.unit.find(t / dset->pd);
        if (it == ue.unit.end() || !std::isfinite(pmod->uhat[t])) continue;
        it->second.T++;
        for (size_t j = 0; j < x.size(); j++) it->second.xbar((Eigen::Index) j) += dset->Z[x[j]][t];
    }
    for (auto &kv : ue.unit) {
        if (kv.second.T > 0) kv.second.xbar /= kv.second.T;
    }
    return ue;
}

} // namespace panel
