# Equation systems on data with holes: Klein's model I and Kmenta's
# demand and supply system with missing values punched in, written to
# tests/fixtures/models/ as klein-holes.csv and kmenta-holes.csv (NA for a
# missing value), and the estimates on the observations where every series
# an estimate reads is present, in system-holes-results.txt.
# Run from the top of the tree: Rscript scripts/make-system-holes-fixtures.R
#
# systemfit's own default on such data keeps each equation's complete
# observations (equations of unequal length); the system estimators here
# drop an observation from every equation, so R is given the complete
# rows: those of the equations' series, plus the instruments for the
# instrumental-variable methods.
source("scripts/system-fixtures-common.R")

k <- klein
# a hole in a dependent variable, in a regressor two equations share, in
# a regressor that is also an instrument, in an instrument only, and at
# the start (which only shortens the range)
k$capitalLag[1] <- NA
k$consump[5] <- NA
k$corpProf[9] <- NA
k$trend[13] <- NA
k$govExp[16] <- NA
write.csv(k, file.path(out, "klein-holes.csv"), row.names = FALSE, na = "NA")

eqvars <- c("consump", "corpProf", "corpProfLag", "wages", "invest", "capitalLag",
            "privWage", "gnp", "gnpLag", "trend")
ivvars <- union(eqvars, c("govExp", "taxes", "govWage"))
k_eq <- k[complete.cases(k[, eqvars]), ]
k_iv <- k[complete.cases(k[, ivvars]), ]
add("klein.eq.nobs", nrow(k_eq))
add("klein.iv.nobs", nrow(k_iv))

put_fit("klein.ols", systemfit(eqs, "OLS", data = k_eq), TRUE)
put_fit("klein.tsls", systemfit(eqs, "2SLS", inst = inst, data = k_iv), TRUE)
sur <- systemfit(eqs, "SUR", data = k_eq, control = ctl)
put_fit("klein.sur", sur, TRUE)
E <- as.matrix(residuals(sur))
add("klein.sur.lnl", lnl(E))
R <- cov2cor(crossprod(E) / nrow(E))
add("klein.sur.bp", nrow(E) * (R[2, 1]^2 + R[3, 1]^2 + R[3, 2]^2))
put_fit("klein.3sls", systemfit(eqs, "3SLS", inst = inst, data = k_iv, control = ctl), TRUE)
# the restriction that corpProf has one coefficient in the first two
# equations
Rm <- matrix(0, 1, 12); Rm[1, 2] <- 1; Rm[1, 6] <- -1
put_fit("klein.rsur", systemfit(eqs, "SUR", data = k_eq, control = ctl, restrict.matrix = Rm), TRUE)

add_klein_liml(k_iv)

# FIML of the Kmenta system on its complete rows, by maximising the
# concentrated log-likelihood from the 3SLS estimates
data("Kmenta")
km <- Kmenta
km$price[4] <- NA
km$farmPrice[11] <- NA
km$income[17] <- NA
write.csv(km, file.path(out, "kmenta-holes.csv"), row.names = FALSE, na = "NA")
km <- km[complete.cases(km), ]
add("kmenta.nobs", nrow(km))
kll <- function(b) {
  u1 <- km$consump - b[1] - b[2] * km$price - b[3] * km$income
  u2 <- km$consump - b[4] - b[5] * km$price - b[6] * km$farmPrice - b[7] * km$trend
  Gam <- matrix(c(1, -b[2], 1, -b[5]), 2, 2)   # rows consump, price
  lnl(cbind(u1, u2), Gam)
}
keq <- list(consump ~ price + income, consump ~ price + farmPrice + trend)
k3 <- systemfit(keq, "3SLS", inst = ~ income + farmPrice + trend, data = km, control = ctl)
add("kmenta.3sls.coeff", coef(k3))
o <- list(par = coef(k3), value = kll(coef(k3)))
repeat {
  old <- o$value
  for (m in c("BFGS", "Nelder-Mead"))
    o <- optim(o$par, kll, method = m, control = list(fnscale = -1, reltol = 1e-16, maxit = 50000,
                                                      parscale = pmax(abs(o$par), 0.01)))
  if (o$value - old < 1e-11) break
}
add("kmenta.fiml.coeff", o$par)
add("kmenta.fiml.lnl", o$value)

writeLines(res, file.path(out, "system-holes-results.txt"))
