// ARIMA models: the orders and lags read from a command list, the
// likelihoods (exact by the Kalman filter, conditional by least squares)
// and what forecasts and printing read back from an estimated model.
#ifndef SIKVO_ARMA_INTERNAL_H
#define SIKVO_ARMA_INTERNAL_H

#include <complex>
#include <string>
#include <vector>
#include <Eigen/Dense>

#include "sikvo/model.h"

namespace arima {

// (1 - phi(L))(1 - Phi(L^s)) (1-L)^d (1-L^s)^D (y - x'b - mu) = (1 + theta(L))(1 + Theta(L^s)) e
struct spec {
    int p = 0, d = 0, q = 0;            // highest AR lag, differences, highest MA lag
    int P = 0, D = 0, Q = 0, s = 1;      // seasonal orders and period
    std::vector<int> arlags, malags;     // the non-seasonal lags estimated
    bool gaps = false;                   // some lag below p or q is left out
    int yvar = -1;
    std::vector<int> xvars;              // regressors, without the constant
    bool ifc = true;
    bool conditional = false;            // conditional ML (least squares)
    bool xdiff = true;                   // regressors differenced like y

    int n_arma() const { return (int) (arlags.size() + malags.size()) + P + Q; }
    int ncoeff() const { return (ifc ? 1 : 0) + n_arma() + (int) xvars.size(); }
    int n_lost() const { return d + s * D; }   // observations used up by differencing
};

// Reads "p d q ; [P D Q ;] y x..." (p q alone: no differencing) with the
// specific lags of auxlist ("AR lags ; MA lags"), or NULL.
int parse_spec(const int *list, const int *auxlist, const dataset_record *dset, sikvo_opt opt, spec &sp);
// The orders and lags of an estimated ARIMA model.
int spec_from_model(const MODEL *pmod, spec &sp);
// The text kept with the model for spec_from_model: period, regressor
// differencing and lag sets.
std::string spec_text(const spec &sp);

// The coefficients of a parameter vector, ordered as they are printed:
// constant, phi, Phi, theta, Theta, regressors.
struct coefs {
    double mu = 0;
    std::vector<double> phi, Phi, theta, Theta;
    Eigen::VectorXd beta;
};
coefs unpack(const spec &sp, const Eigen::VectorXd &b);
// The whole AR polynomial as w_t = c_1 w_{t-1} + ... and the MA one as
// e_t + m_1 e_{t-1} + ...: element 0 unused.
std::vector<double> ar_poly(const spec &sp, const coefs &c);
std::vector<double> ma_poly(const spec &sp, const coefs &c);

// The data of the likelihood: the differenced dependent variable and the
// regressors (a column of ones first when there is a constant).
struct data {
    Eigen::VectorXd w;
    Eigen::MatrixXd X;
    std::vector<int> obs;                // dataset index of each row
};
int make_data(const spec &sp, const dataset_record *dset, data &dd);

// Log-likelihoods at b (NaN where they are not defined); the residuals
// (one per row, the first rows of a conditional fit are NaN) into e.
double exact_loglik(const spec &sp, const data &dd, const Eigen::VectorXd &b, Eigen::VectorXd *e,
                    double *s2);
double css_loglik(const spec &sp, const data &dd, const Eigen::VectorXd &b, Eigen::VectorXd *e, double *s2);
// The rows a conditional fit leaves out: the highest AR lag.
int css_skip(const spec &sp);

// The roots of 1 - c_1 z - ... (AR, sign -1) or 1 + m_1 z + ... (MA, +1).
std::vector<std::complex<double>> poly_roots(const std::vector<double> &c, int sign);

} // namespace arima

#endif
