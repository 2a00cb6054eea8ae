# Writes the data tables and reference numbers of the univariate
# time-series estimators (arima, garch, arch) to tests/fixtures/tsmodels/.
# Run from the top of the tree: Rscript scripts/make-tsmodel-fixtures.R
suppressMessages(library(fGarch))
out <- "tests/fixtures/tsmodels"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
res <- character(0)

# ARMA(2,1) errors around a constant and a regressor, 200 observations.
set.seed(20261227)
n <- 200
x <- round(cumsum(rnorm(n)) / 4 + rnorm(n), 4)
e <- arima.sim(list(ar = c(0.5, -0.3), ma = 0.4), n = n)
y <- round(2 + 0.8 * x + as.numeric(e), 4)
yd <- round(y - mean(y), 4)
write.table(data.frame(y = y, x = x, yd = yd), file.path(out, "arma.txt"), row.names = FALSE, quote = FALSE)

# the log of the airline passengers, for the seasonal model
lp <- round(log(as.numeric(AirPassengers)), 8)
write.table(data.frame(lp = lp), file.path(out, "airline.txt"), row.names = FALSE, quote = FALSE)

ctl <- list(reltol = 1e-14, maxit = 2000)
# Standard errors from the inverse of minus the Hessian of the
# log-likelihood ll (a function of the parameters) at par, by central
# differences: optim's own Hessian takes steps of 1e-3.
hess_se <- function(ll, par) {
  k <- length(par); H <- matrix(0, k, k)
  h <- 1e-4 * pmax(abs(par), 0.1)
  for (i in 1:k) for (j in 1:k) {
    e <- function(a, b) { p <- par; p[i] <- p[i] + a * h[i]; p[j] <- p[j] + b * h[j]; ll(p) }
    H[i, j] <- (e(1, 1) - e(1, -1) - e(-1, 1) + e(-1, -1)) / (4 * h[i] * h[j])
  }
  sqrt(diag(solve(-H)))
}
# The exact log-likelihood of a fit at fixed parameters (the fit's order).
fixed_ll <- function(x, order, seasonal = c(0, 0, 0), ...) {
  function(p) arima(x, order = order, seasonal = list(order = seasonal, period = 12), fixed = p,
                    transform.pars = FALSE, method = "ML", ...)$loglik
}
put <- function(key, fit, o, se) {
  c(kv(paste0(key, ".coeff"), coef(fit)[o]), kv(paste0(key, ".se"), se[o]),
    kv(paste0(key, ".lnl"), fit$loglik), kv(paste0(key, ".sigma2"), fit$sigma2))
}
exact <- function(key, x, order, o, seasonal = c(0, 0, 0), fixed = NULL, ...) {
  f <- arima(x, order = order, seasonal = list(order = seasonal, period = 12), method = "ML",
             optim.control = ctl, fixed = fixed, transform.pars = is.null(fixed), ...)
  fp <- coef(f)
  free <- if (is.null(fixed)) rep(TRUE, length(fp)) else is.na(fixed)
  ll <- function(p) { q <- fp; q[free] <- p; fixed_ll(x, order, seasonal, ...)(q) }
  se <- rep(0, length(fp)); se[free] <- hess_se(ll, fp[free])
  put(key, f, o, se)
}

# exact ML: ARMA(2,1) with constant and x; R orders the coefficients
# ar, ma, intercept, x: reordered to const, phi, theta, x
res <- c(res, exact("ml21x", y, c(2, 0, 1), c(4, 1, 2, 3, 5), xreg = x))
# a pure AR(1) without constant
res <- c(res, exact("ar1nc", yd, c(1, 0, 0), 1, include.mean = FALSE))
# The airline model (0,1,1)(0,1,1)12 of the log passengers and an
# ARIMA(1,1,0) with drift. Ours is the exact likelihood of the
# differenced series; R's differencing inside arima approximates the
# diffuse start, so the references are fits to the differenced data.
w <- diff(diff(lp), 12)
res <- c(res, exact("airline", w, c(0, 0, 1), 1:2, seasonal = c(0, 0, 1), include.mean = FALSE))
cy <- cumsum(y - mean(y)) / 10
cy <- round(cy, 8)
res <- c(res, exact("ari110", diff(cy), c(1, 0, 0), c(2, 1)))
write.table(data.frame(cy = cy), file.path(out, "arima-levels.txt"), row.names = FALSE, quote = FALSE)
# AR lags 1 and 3 only (lag 2 fixed at zero)
res <- c(res, exact("gap13", y, c(3, 0, 0), c(4, 1, 3), fixed = c(NA, 0, NA, NA)))

# Forecasts of observations 191-200 from fits to the first 190: an AR(1)
# without constant, and the ARIMA(1,1,0) with drift (the trend as a
# regressor of the levels, whose difference is the constant)
fa <- arima(yd[1:190], order = c(1, 0, 0), include.mean = FALSE, method = "ML", optim.control = ctl)
pa <- predict(fa, n.ahead = 10)
fd <- arima(cy[1:190], order = c(1, 1, 0), xreg = 1:190, method = "ML", optim.control = ctl)
pd <- predict(fd, n.ahead = 10, newxreg = 191:200)
res <- c(res, kv("fc.ar1", pa$pred), kv("fc.ar1.se", pa$se), kv("fc.ari110", pd$pred),
         kv("fc.ari110.se", pd$se))

# Conditional sum of squares, ARMA(1,1) with constant. Our conditional
# log-likelihood is -nu/2 (log 2 pi + 1 + log(ssq/nu)) over the nu
# residuals after the first p observations.
css_ll <- function(p) {
  f <- arima(y, order = c(1, 0, 1), method = "CSS", fixed = p, transform.pars = FALSE)
  e <- residuals(f)[-1]; nu <- length(e)
  -nu / 2 * (log(2 * pi) + 1 + log(sum(e^2) / nu))
}
f6 <- arima(y, order = c(1, 0, 1), method = "CSS", optim.control = ctl)
nu <- n - 1
ssq <- sum(residuals(f6)[-1]^2)
o6 <- c(3, 1, 2)
res <- c(res, kv("css11.coeff", coef(f6)[o6]), kv("css11.se", hess_se(css_ll, coef(f6))[o6]),
         kv("css11.lnl", css_ll(coef(f6))), kv("css11.sigma2", ssq / nu))

# GARCH(1,1) with a constant mean, 600 observations
set.seed(77)
ng <- 600
eps <- numeric(ng); h <- numeric(ng); h[1] <- 0.5 / (1 - 0.15 - 0.75)
for (t in 1:ng) {
  if (t > 1) h[t] <- 0.5 + 0.15 * eps[t - 1]^2 + 0.75 * h[t - 1]
  eps[t] <- sqrt(h[t]) * rnorm(1)
}
r <- round(0.3 + eps, 5)
write.table(data.frame(r = r), file.path(out, "garch.txt"), row.names = FALSE, quote = FALSE)
g <- garchFit(~ garch(1, 1), data = r, include.mean = TRUE, cond.dist = "norm", trace = FALSE,
              control = list(tol = 1e-12, rel.tol = 1e-14))
cf <- coef(g)   # mu omega alpha1 beta1
# the log-likelihood contributions of fGarch's recursion: before the
# sample, u^2 and h are the mean of u^2
llt <- function(p) {
  z <- r - p[1]; mv <- mean(z^2)
  hh <- numeric(ng); hh[1] <- p[2] + (p[3] + p[4]) * mv
  for (t in 2:ng) hh[t] <- p[2] + p[3] * z[t - 1]^2 + p[4] * hh[t - 1]
  -0.5 * (log(2 * pi) + log(hh) + z^2 / hh)
}
# the Hessian by central differences (fGarch's own is coarser)
hess <- function(ll, par) {
  k <- length(par); H <- matrix(0, k, k); h <- 1e-4 * pmax(abs(par), 0.1)
  for (i in 1:k) for (j in 1:k) {
    e <- function(a, b) { p <- par; p[i] <- p[i] + a * h[i]; p[j] <- p[j] + b * h[j]; ll(p) }
    H[i, j] <- (e(1, 1) - e(1, -1) - e(-1, 1) + e(-1, -1)) / (4 * h[i] * h[j])
  }
  H
}
H <- hess(function(p) sum(llt(p)), cf)
res <- c(res, kv("garch11.coeff", cf), kv("garch11.se", sqrt(diag(solve(-H)))),
         kv("garch11.lnl", -g@fit$llh), kv("garch11.h", g@h.t[c(1, 2, 300, 600)]))
# QML (sandwich) covariance from the per-observation scores at the estimates
G <- t(sapply(seq_along(cf), function(j) {
  d <- 1e-6 * max(1, abs(cf[j])); pp <- cf; pm <- cf; pp[j] <- pp[j] + d; pm[j] <- pm[j] - d
  (llt(pp) - llt(pm)) / (2 * d)
}))
Hi <- solve(-H)
res <- c(res, kv("garch11.qmlse", sqrt(diag(Hi %*% (G %*% t(G)) %*% Hi))))

# ARCH(2) by feasible GLS: OLS of r on a constant, the squared residuals
# on two of their lags, then weighted least squares with 1 / fitted
m0 <- lm(r ~ 1)
u2 <- residuals(m0)^2
aux <- lm(u2[3:ng] ~ u2[2:(ng - 1)] + u2[1:(ng - 2)])
hf <- fitted(aux)
w <- lm(r[3:ng] ~ 1, weights = 1 / hf)
res <- c(res, kv("arch2.alpha", coef(aux)), kv("arch2.coeff", coef(w)),
         kv("arch2.se", summary(w)$coefficients[, 2]), kv("arch2.rsq", summary(aux)$r.squared))

writeLines(res, file.path(out, "tsmodel-results.txt"))
