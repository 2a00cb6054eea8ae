# Writes the data and reference numbers of the equation-system tests to
# tests/fixtures/models/: klein.txt and kmenta.txt (the data) and
# system-results.txt. Run from the top of the tree:
#   Rscript scripts/make-system-fixtures.R
# OLS, 2SLS, SUR (also iterated) and 3SLS come from systemfit with the
# residual covariance E'E/T ("noDfCor"); LIML by its k-class formula;
# FIML by maximising the concentrated log-likelihood with optim.
suppressMessages(library(systemfit))
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(as.vector(x)), collapse = " "))
res <- character()
add <- function(key, x) res <<- c(res, kv(key, x))

data("KleinI")
k <- KleinI[-1, c("consump", "corpProf", "corpProfLag", "privWage", "invest", "capitalLag",
                  "gnp", "gnpLag", "govWage", "govExp", "taxes", "wages", "trend")]
write.table(k, file.path(out, "klein.txt"), row.names = FALSE, quote = FALSE)
data("Kmenta")
write.table(Kmenta, file.path(out, "kmenta.txt"), row.names = FALSE, quote = FALSE)

eqs <- list(consump ~ corpProf + corpProfLag + wages,
            invest ~ corpProf + corpProfLag + capitalLag,
            privWage ~ gnp + gnpLag + trend)
inst <- ~ govExp + taxes + govWage + trend + capitalLag + corpProfLag + gnpLag
T <- nrow(k); G <- 3

lnl <- function(E, Gam = NULL) {
  S <- crossprod(E) / nrow(E)
  ll <- -nrow(E) / 2 * (ncol(E) * (1 + log(2 * pi)) + log(det(S)))
  if (!is.null(Gam)) ll <- ll + nrow(E) * log(abs(det(Gam)))
  ll
}
put_fit <- function(tag, f) {
  add(paste0(tag, ".coeff"), coef(f))
  add(paste0(tag, ".se"), sqrt(diag(vcov(f))))
  E <- residuals(f)
  add(paste0(tag, ".sigma"), crossprod(as.matrix(E)) / T)
}
ctl <- systemfit.control(methodResidCov = "noDfCor")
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

# LIML, equation by equation: k-class with kappa the smallest root
Xall <- cbind(1, as.matrix(k[, c("govExp", "taxes", "govWage", "trend", "capitalLag",
                                 "corpProfLag", "gnpLag")]))
liml <- function(y, Z, Yend, X1) {
  M <- function(A) diag(nrow(A)) - A %*% solve(crossprod(A), t(A))
  W <- cbind(y, Yend)
  W1 <- t(W) %*% M(X1) %*% W; W0 <- t(W) %*% M(Xall) %*% W
  kap <- min(Re(eigen(solve(W0, W1))$values))
  A <- diag(nrow(Z)) - kap * M(Xall)
  b <- solve(t(Z) %*% A %*% Z, t(Z) %*% A %*% y)
  u <- y - Z %*% b
  V <- sum(u^2) / (nrow(Z) - ncol(Z)) * solve(t(Z) %*% A %*% Z)
  list(b = b, se = sqrt(diag(V)))
}
one <- rep(1, T)
l1 <- liml(k$consump, cbind(one, k$corpProf, k$corpProfLag, k$wages), cbind(k$corpProf, k$wages),
           cbind(one, k$corpProfLag))
l2 <- liml(k$invest, cbind(one, k$corpProf, k$corpProfLag, k$capitalLag), cbind(k$corpProf),
           cbind(one, k$corpProfLag, k$capitalLag))
l3 <- liml(k$privWage, cbind(one, k$gnp, k$gnpLag, k$trend), cbind(k$gnp),
           cbind(one, k$gnpLag, k$trend))
add("klein.liml.coeff", c(l1$b, l2$b, l3$b))
add("klein.liml.se", c(l1$se, l2$se, l3$se))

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
