# Reference numbers of MIDAS regressions: the data, then each term type
# fitted in R on the same high-frequency lag matrix (lm for the linear
# types, nls for the normalized ones). Writes tests/fixtures/models/midas-results.txt.
# Run: Rscript scripts/make-midas-fixtures.R
n <- 40; m <- 3
h <- 1:(n * m)
x <- sin(0.37 * h) + 0.5 * cos(0.11 * h) + ((7 * h) %% 11) / 10
t <- 1:n
z <- cos(0.2 * t)
e <- 0.3 * (((13 * t) %% 17) / 17 - 0.5)

# Lag L of quarter t is month m*t - L: lag 0 is the quarter's last month.
lagmat <- function(from, to) {
  sapply(from:to, function(L) {
    idx <- m * t - L
    ifelse(idx >= 1, x[pmax(idx, 1)], NA)
  })
}
nealmon <- function(th, K) {
  i <- 1:K
  s <- rep(0, K)
  for (j in seq_along(th)) s <- s + th[j] * i^j
  w <- exp(s - max(s))
  w / sum(w)
}
betaw <- function(a, b, K) {
  eps <- .Machine$double.eps
  xi <- eps + (1 - 2 * eps) * (0:(K - 1)) / (K - 1)
  w <- xi^(a - 1) * (1 - xi)^(b - 1)
  w / sum(w)
}

X <- lagmat(1, 6)
y <- 1 + 0.5 * z + 2 * as.vector(X %*% nealmon(c(0.3, -0.1), 6)) + e
ok <- complete.cases(X)
Xo <- X[ok, ]; yo <- y[ok]; zo <- z[ok]

out <- c()
put <- function(key, v) out <<- c(out, paste(key, paste(sprintf("%.17g", v), collapse = " ")))
put("data.x", x)
put("data.z", z)
put("data.y", y[ok])  # quarters 3 to 40: the first two lack lag 6

# unrestricted, lags 1 to 6
f <- lm(yo ~ zo + Xo)
put("umidas.coeff", coef(f)); put("umidas.se", sqrt(diag(vcov(f))))
put("umidas.ssr", sum(resid(f)^2))

# Almon polynomial of 3 parameters
Q <- outer(1:6, 0:2, "^")
f <- lm(yo ~ zo + I(Xo %*% Q))
put("almonp.coeff", coef(f)); put("almonp.se", sqrt(diag(vcov(f))))

# The normalized types start where the estimator does: flat weights and
# least squares on the mean of the lags.
s0 <- coef(lm(yo ~ zo + rowMeans(Xo)))
# nls, then its optimum polished by optim, then nls evaluated there (no
# further step) for the standard errors.
fit_nls <- function(form, start) {
  f0 <- nls(form, start = start)
  ssr <- function(p) sum((yo - eval(form[[3]], c(as.list(p), list(zo = zo, Xo = Xo))))^2)
  p <- optim(coef(f0), ssr, method = "BFGS", control = list(reltol = 1e-16, maxit = 10000))$par
  p <- optim(p, ssr, method = "Nelder-Mead", control = list(reltol = 1e-18, maxit = 20000))$par
  suppressWarnings(nls(form, start = as.list(p), control = nls.control(maxiter = 0, warnOnly = TRUE)))
}
f <- fit_nls(yo ~ b0 + b1 * zo + beta * as.vector(Xo %*% nealmon(c(p1, p2), 6)),
             list(b0 = s0[[1]], b1 = s0[[2]], beta = s0[[3]], p1 = 0, p2 = 0))
put("nealmon.coeff", coef(f)); put("nealmon.se", summary(f)$coefficients[, 2])
put("nealmon.ssr", sum(resid(f)^2))

f <- fit_nls(yo ~ b0 + b1 * zo + beta * as.vector(Xo %*% betaw(p1, p2, 6)),
             list(b0 = s0[[1]], b1 = s0[[2]], beta = s0[[3]], p1 = 1, p2 = 1))
put("beta0.coeff", coef(f)); put("beta0.se", summary(f)$coefficients[, 2])
put("beta0.ssr", sum(resid(f)^2))

writeLines(out, "tests/fixtures/models/midas-results.txt")
