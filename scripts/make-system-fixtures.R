# Writes the data and reference numbers of the equation-system tests to
# tests/fixtures/models/: klein.txt and kmenta.txt (the data) and
# system-results.txt. Run from the top of the tree:
#   Rscript scripts/make-system-fixtures.R
# OLS, 2SLS, SUR (also iterated) and 3SLS come from systemfit with the
# residual covariance E'E/T ("noDfCor"); LIML by its k-class formula;
# FIML by maximising the concentrated log-likelihood with optim.
source("scripts/system-fixtures-common.R")

k <- klein
write.table(k, file.path(out, "klein.txt"), row.names = FALSE, quote = FALSE)
data("Kmenta")
write.table(Kmenta, file.path(out, "kmenta.txt"), row.names = FALSE, quote = FALSE)

T <- nrow(k); G <- 3

put_fit("klein.ols", systemfit(eqs, "OLS", data = k))
put_fit("klein.tsls", systemfit(eqs, "2SLS", inst = inst, data = k))
sur <- systemfit(eqs, "SUR", data = k, control = ctl)
put_fit("klein.sur", sur)
add("klein.sur.lnl", lnl(as.matrix(residuals(sur))))
S <- crossprod(as.matrix(residuals(sur))) / T
R <- cov2cor(S)
add("klein.sur.bp", T * (R[2, 1]^2 + R[3, 1]^2 + R[3, 2]^2))
itsur <- systemfit(eqs, "SUR", data = k,
                   control = systemfit.control(methodResidCov = "noDfCor", maxiter = 500, tol = 1e-12))
put_fit("klein.itsur", itsur)
put_fit("klein.3sls", systemfit(eqs, "3SLS", inst = inst, data = k, control = ctl))
# SUR with the cross-equation restriction that corpProf has the same
# coefficient in the first two equations
Rm <- matrix(0, 1, 12); Rm[1, 2] <- 1; Rm[1, 6] <- -1
put_fit("klein.rsur", systemfit(eqs, "SUR", data = k, control = ctl, restrict.matrix = Rm))

add_klein_liml(k)

# FIML of the Kmenta demand and supply system (no identities)
km <- Kmenta; n <- nrow(km)
kll <- function(b) {
  u1 <- km$consump - b[1] - b[2] * km$price - b[3] * km$income
  u2 <- km$consump - b[4] - b[5] * km$price - b[6] * km$farmPrice - b[7] * km$trend
  Gam <- matrix(c(1, -b[2], 1, -b[5]), 2, 2)   # rows consump, price
  lnl(cbind(u1, u2), Gam)
}
keq <- list(consump ~ price + income, consump ~ price + farmPrice + trend)
k3 <- systemfit(keq, "3SLS", inst = ~ income + farmPrice + trend, data = km, control = ctl)
# rounds of optim from the 3SLS estimates until the likelihood stops rising
maximise <- function(f, start) {
  o <- list(par = start, value = f(start))
  repeat {
    old <- o$value
    for (m in c("BFGS", "Nelder-Mead"))
      o <- optim(o$par, f, method = m, control = list(fnscale = -1, reltol = 1e-16, maxit = 50000,
                                                      parscale = pmax(abs(o$par), 0.01)))
    if (o$value - old < 1e-11) break
  }
  o$hessian <- optimHess(o$par, f, control = list(ndeps = 1e-4 * pmax(abs(o$par), 0.01)))
  o
}
o <- maximise(kll, coef(k3))
add("kmenta.fiml.coeff", o$par)
add("kmenta.fiml.se", sqrt(diag(solve(-o$hessian))))
add("kmenta.fiml.lnl", o$value)
add("kmenta.3sls.coeff", coef(k3))

# FIML of Klein's model with its three identities:
# gnp = consump + invest + govExp, wages = privWage + govWage,
# corpProf = gnp - taxes - privWage
kl3 <- systemfit(eqs, "3SLS", inst = inst, data = k, control = ctl)
fll <- function(b) {
  u1 <- k$consump - b[1] - b[2] * k$corpProf - b[3] * k$corpProfLag - b[4] * k$wages
  u2 <- k$invest - b[5] - b[6] * k$corpProf - b[7] * k$corpProfLag - b[8] * k$capitalLag
  u3 <- k$privWage - b[9] - b[10] * k$gnp - b[11] * k$gnpLag - b[12] * k$trend
  # endogenous: consump invest privWage gnp wages corpProf
  Gam <- matrix(0, 6, 6)
  Gam[, 1] <- c(1, 0, 0, 0, -b[4], -b[2])
  Gam[, 2] <- c(0, 1, 0, 0, 0, -b[6])
  Gam[, 3] <- c(0, 0, 1, -b[10], 0, 0)
  Gam[, 4] <- c(-1, -1, 0, 1, 0, 0)
  Gam[, 5] <- c(0, 0, -1, 0, 1, 0)
  Gam[, 6] <- c(0, 0, 1, -1, 0, 1)
  lnl(cbind(u1, u2, u3), Gam)
}
o <- maximise(fll, coef(kl3))
add("klein.fiml.coeff", o$par)
add("klein.fiml.se", sqrt(diag(solve(-o$hessian))))
add("klein.fiml.lnl", o$value)

writeLines(res, file.path(out, "system-results.txt"))
