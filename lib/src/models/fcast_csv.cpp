// Forecasts as comma-separated text, and the fitted line of a simple
// regression as a formula for plots.
#include <cmath>
#include <cstdio>
#include <string>

#include "models_internal.h"
#include "sikvo/datafiles.h"
#include "sikvo/describe.h"
#include "sikvo/forecast.h"
#include "sikvo/modelprint.h"
#include "sikvo/strutils.h"

namespace {

std::string csv_value(double x)
{
    if (!std::isfinite(x)) return get_csv_na_write_string();
    char buf[32];
    snprintf(buf, sizeof buf, "%.15g", x);
    return buf;
}

std::string csv_text(const char *s)
{
    std::string out = "\"";
    for (const char *p = s; *p; p++) {
        if (*p == '"') out += '"';
        out += *p;
    }
    return out + "\"";
}

} // namespace

int csv_print_forecast(const FITRESID *fr, const dataset_record *dset, PRN *prn)
{
    if (fr == nullptr || fr->actual == nullptr || fr->fitted == nullptr || prn == nullptr) {
        sikvo_errmsg_set("There is no forecast to print");
        return ERR_INVALID_ARG;
    }
    const bool ses = fr->sderr != nullptr;
    double crit = 0;
    if (ses) crit = fr->asymp ? models::normal_critval(fr->alpha / 2) : models::t_critval(fr->alpha / 2, fr->df);
    pprintf(prn, "\"obs\",%s,\"prediction\"", csv_text(fr->depvar).c_str());
    if (ses) pputs(prn, ",\"std. error\",\"low\",\"high\"");
    pputc(prn, '\n');
    const int t0 = fr->t0 < fr->t1 ? fr->t0 : fr->t1;
    for (int t = t0; t <= fr->t2 && t < fr->full_n; t++) {
        char label[OBSLEN];
        model_obs_label(dset, t, label);
        pprintf(prn, "%s,%s,%s", csv_text(label).c_str(), csv_value(fr->actual[t]).c_str(),
                csv_value(fr->fitted[t]).c_str());
        if (ses) {
            const double se = fr->sderr[t];
            const bool known = std::isfinite(se) && std::isfinite(fr->fitted[t]);
            pprintf(prn, ",%s,%s,%s", csv_value(se).c_str(),
                    csv_value(known ? fr->fitted[t] - crit * se : NAN).c_str(),
                    csv_value(known ? fr->fitted[t] + crit * se : NAN).c_str());
        }
        pputc(prn, '\n');
    }
    return 0;
}

char *sikvo_model_get_fitted_formula(const MODEL *pmod, int xvar, const dataset_record *)
{
    // a straight line: OLS of y on a constant and xvar alone
    if (pmod == nullptr || pmod->errcode || pmod->ci != OLS || pmod->list == nullptr || pmod->list[0] != 3 ||
        pmod->ncoeff != 2 || pmod->coeff == nullptr) {
        return nullptr;
    }
    const int *l = pmod->list;
    int ci = -1, xi = -1;
    for (int i = 2; i <= 3; i++) {
        if (l[i] == 0) ci = i - 2;
        else if (l[i] == xvar) xi = i - 2;
    }
    if (ci < 0 || xi < 0) return nullptr;
    char buf[128];
    snprintf(buf, sizeof buf, "%.10g%+.10g*x", pmod->coeff[ci], pmod->coeff[xi]);
    return sikvo_strdup(buf);
}

void *get_last_result_data(int *type, int *err)
{
    const sikvo_matrix *m = sikvo_last_result_matrix();
    if (type != nullptr) *type = m != nullptr ? TYPE_MATRIX : 0;
    if (err != nullptr) *err = m != nullptr ? 0 : ERR_NO_DATA;
    return const_cast<sikvo_matrix *>(m);
}
