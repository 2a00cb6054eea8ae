// Forecasts of a nonlinear least-squares model: its function evaluated
// at the estimates, observation by observation, wherever the data it
// names are known.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "models_internal.h"
#include "sikvo/forecast.h"
#include "sikvo/genr.h"

namespace {

std::string trimmed(const std::string &s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The right side of the block's first line, "nls y = expression".
int function_text(const MODEL *pmod, std::string *rhs)
{
    // "nlinfo" is the text of the block as fill_common() stored it. From a first line "nls y = a +
    // b*x" the part after the first '=' is kept, "a + b*x". A model without that text ends in the
    // error below.
    const char *info = static_cast<const char *>(sikvo_model_get_data(pmod, "nlinfo"));
    const std::string text = info != nullptr ? info : "";
    const std::string first = text.substr(0, text.find('\n'));
    const size_t eq = first.find('=');
    *rhs = eq != std::string::npos ? trimmed(first.substr(eq + 1)) : "";
    if (rhs->empty()) {
        sikvo_errmsg_set("fcast: the model does not keep its nonlinear function");
        return ERR_INVALID_ARG;
    }
    return 0;
}

// Sets the parameter scalars to the estimates for its lifetime, then
// puts back what they held.
class estimates_in_scalars {
public:
    // Only keeps the pointer; nothing changes until set() is called. The model must outlive this
    // object, because the destructor reads the parameter names from it.
    explicit estimates_in_scalars(const MODEL *pmod) : pmod_(pmod) {}
    ~estimates_in_scalars()
    {
        for (size_t i = 0; i < saved_.size(); i++) sikvo_scalar_set_value(pmod_->params[i], saved_[i]);
    }
    // A copy would restore the scalars a second time, possibly over newer values.
    estimates_in_scalars(const estimates_in_scalars &) = delete;
    estimates_in_scalars &operator=(const estimates_in_scalars &) = delete;

    int set()
    {
        for (int i = 0; i < pmod_->ncoeff; i++) {
            const char *name = pmod_->params != nullptr && i < pmod_->nparams ? pmod_->params[i] : nullptr;
            int err = 0;
            const double old = name != nullptr ? sikvo_scalar_get_value(name, &err) : NAN;
            if (name == nullptr || err || !sikvo_is_scalar(name)) {
                sikvo_errmsg_sprintf("fcast: the parameter %s of the model is no longer a scalar",
                                     name != nullptr ? name : "?");
                return ERR_UNKNOWN_SERIES;
            }
            // The old value is saved just before its scalar is overwritten. If the third parameter
            // turns out to be missing, saved_ holds two values and the destructor restores exactly
            // those two.
            saved_.push_back(old);
            sikvo_scalar_set_value(name, pmod_->coeff[i]);
        }
        return 0;
    }

private:
    const MODEL *pmod_;
    std::vector<double> saved_;
};

} // namespace

namespace models {

// Gives one value per observation of the dataset, indexed by observation number, not by position
// in the sample. Values may be non-finite where data are missing. On an error out is left alone.
int nls_function_values(const MODEL *pmod, dataset_record *dset, std::vector<double> &out)
{
    std::string rhs;
    int err = function_text(pmod, &rhs);
    if (err) return err;
    estimates_in_scalars scalars(pmod);
    err = scalars.set();
    if (err) return err;
    // the whole range, whatever sample is in force
    const int t1 = dset->t1, t2 = dset->t2;
    dset->t1 = 0;
    dset->t2 = dset->n - 1;
    double *x = generate_series(rhs.c_str(), dset, nullptr, &err);
    // The sample is put back before the error is looked at, so a failed evaluation does not leave
    // the dataset with the full range.
    dset->t1 = t1;
    dset->t2 = t2;
    if (!err) out.assign(x, x + dset->n);
    free(x);
    return err;
}

// A function value that is not finite becomes NAN, and the residual with it. The residual is also
// NAN where the actual value is.
int nls_forecast(const MODEL *pmod, dataset_record *dset, FITRESID *fr)
{
    std::vector<double> f;
    int err = nls_function_values(pmod, dset, f);
    for (int t = fr->t0; !err && t <= fr->t2; t++) {
        fr->fitted[t] = std::isfinite(f[(size_t) t]) ? f[(size_t) t] : NAN;
        fr->resid[t] = fr->actual[t] - fr->fitted[t];
    }
    return err;
}

// Last observation that can be forecast without a gap after the estimation sample. If the model
// ends at 9 and the function is finite at 10 to 12 but not at 13, the result is 12, even if 14 is
// finite again.
int nls_forecast_end(const MODEL *pmod, dataset_record *dset)
{
    std::vector<double> f;
    int last = pmod->t2;
    if (nls_function_values(pmod, dset, f) == 0) {
        while (last + 1 < dset->n && std::isfinite(f[(size_t) last + 1])) last++;
    }
    // A failed evaluation is no error here, it only means no extension beyond pmod->t2, so its
    // message must not linger.
    sikvo_error_clear();
    return last;
}

} // namespace models
