# Writes the data tables and reference numbers of the limited dependent
# variable estimators: tests/fixtures/models/limdep.txt (cross-section),
# limdep-panel.txt (a panel of binary outcomes) and limdep-results.txt.
# Missing values in the tables are written as -999.
# Run from the top of the tree: Rscript scripts/make-limdep-fixtures.R
suppressMessages({ library(AER); library(survival) })
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
res <- character(0)
add <- function(...) res <<- c(res, ...)

set.seed(20261227)
n <- 200
x1 <- round(rnorm(n), 4)
x2 <- round(runif(n, 0, 2), 4)
z1 <- round(rnorm(n), 4)
e <- rnorm(n)
ystar <- 1 + 0.8 * x1 - 1.0 * x2 + 1.5 * e
yt <- round(pmax(ystar, 0), 4)
yt2 <- round(pmin(pmax(ystar, 0), 2), 4)

# interval data: exact, left-open, right-open and closed intervals
yi <- 2 + 0.7 * x1 - 0.5 * x2 + rnorm(n)
kind <- sample(1:4, n, replace = TRUE)
lo <- hi <- round(yi, 4)
lo[kind == 2] <- NA; hi[kind == 2] <- ceiling(yi[kind == 2])
hi[kind == 3] <- NA; lo[kind == 3] <- floor(yi[kind == 3])
lo[kind == 4] <- floor(yi[kind == 4]); hi[kind == 4] <- floor(yi[kind == 4]) + 1

# durations with right censoring (cens = 1 censored)
tt <- exp(0.5 + 0.4 * x1 - 0.3 * x2 + 0.7 * log(rexp(n)))
ct <- rexp(n, 0.15)
dur <- round(pmin(tt, ct), 4) + 1e-4
cens <- as.numeric(ct < tt)

# selection: outcome seen when sel = 1
u <- rnorm(n); v <- 0.6 * u + sqrt(1 - 0.36) * rnorm(n)
sel <- as.numeric(0.3 + 1.0 * z1 + 0.5 * x1 + u > 0)
yh <- round(1 + 0.5 * x1 - 0.7 * x2 + 1.2 * v, 4)
yh[sel == 0] <- 0

# two binary outcomes with correlated errors
w1 <- rnorm(n); w2 <- 0.5 * w1 + sqrt(0.75) * rnorm(n)
yb1 <- as.numeric(0.2 + 0.7 * x1 - 0.4 * x2 + w1 > 0)
yb2 <- as.numeric(-0.1 + 0.5 * x1 + 0.6 * z1 + w2 > 0)

# shares in (0, 100) for the logistic model
ys <- round(100 / (1 + exp(-(0.3 + 0.9 * x1 - 0.5 * x2 + 0.4 * rnorm(n)))), 4)

d <- data.frame(x1, x2, z1, yt, yt2, lo, hi, dur, cens, sel, yh, yb1, yb2, ys)
dw <- d; dw[is.na(dw)] <- -999
write.table(dw, file.path(out, "limdep.txt"), row.names = FALSE, quote = FALSE)

# Tobit, left limit 0 and limits 0 and 2: sigma by the delta method
tob <- function(m, key) {
  b <- coef(m); V <- vcov(m); k <- length(b); s <- m$scale
  se <- sqrt(diag(V))
  add(kv(paste0(key, ".coeff"), c(b, s)), kv(paste0(key, ".se"), c(se[1:k], s * se[k + 1])),
      kv(paste0(key, ".lnl"), as.numeric(logLik(m))))
}
tob(tobit(yt ~ x1 + x2, left = 0, data = d), "tobit")
tob(tobit(yt2 ~ x1 + x2, left = 0, right = 2, data = d), "tobit2")
tob(survreg(Surv(lo, hi, type = "interval2") ~ x1 + x2, data = d, dist = "gaussian"), "intreg")

# Conditional-moment test of normality: n R^2 of ones on the scores and
# the conditional third and fourth moments of the standardised error
cmtest <- function(X, lo, hi, b, s) {
  xb <- as.vector(X %*% b); n <- length(xb)
  tz <- function(z, p, k) if (is.finite(z)) z^k * p else 0
  W <- matrix(0, n, ncol(X) + 3)
  for (i in 1:n) {
    if (lo[i] == hi[i]) {
      z <- (lo[i] - xb[i]) / s
      W[i, ] <- c(z / s * X[i, ], z^2 - 1, z^3, z^4 - 3)
    } else {
      a <- (lo[i] - xb[i]) / s; bb <- (hi[i] - xb[i]) / s
      P <- pnorm(bb) - pnorm(a)
      pa <- if (is.finite(a)) dnorm(a) else 0; pb <- if (is.finite(bb)) dnorm(bb) else 0
      M <- c(1, (pa - pb) / P, 0, 0, 0)     # M[k + 1] = E(z^k | a < z < b)
      for (k in 2:4) M[k + 1] <- (k - 1) * M[k - 1] + (tz(a, pa, k - 1) - tz(bb, pb, k - 1)) / P
      W[i, ] <- c((pa - pb) / (s * P) * X[i, ], (tz(a, pa, 1) - tz(bb, pb, 1)) / P, M[4], M[5] - 3)
    }
  }
  n - sum(lm.fit(W, rep(1, n))$residuals^2)
}
X3 <- cbind(1, d$x1, d$x2)
mt <- tobit(yt ~ x1 + x2, left = 0, data = d)
add(kv("tobit.normtest", cmtest(X3, ifelse(d$yt <= 0, -Inf, d$yt), d$yt, coef(mt), mt$scale)))
mi <- survreg(Surv(lo, hi, type = "interval2") ~ x1 + x2, data = d, dist = "gaussian")
add(kv("intreg.normtest", cmtest(X3, ifelse(is.na(d$lo), -Inf, d$lo), ifelse(is.na(d$hi), Inf, d$hi),
                                 coef(mi), mi$scale)))

# Duration models: coefficients of log duration and the scale
for (dist in c("weibull", "exponential", "loglogistic", "lognormal")) {
  m <- survreg(Surv(dur, 1 - cens) ~ x1 + x2, data = d, dist = dist)
  b <- coef(m); V <- vcov(m); k <- length(b); se <- sqrt(diag(V))
  if (dist == "exponential") {
    cf <- b; sc <- se
  } else {
    cf <- c(b, m$scale); sc <- c(se[1:k], m$scale * se[k + 1])
  }
  add(kv(paste0(dist, ".coeff"), cf), kv(paste0(dist, ".se"), sc),
      kv(paste0(dist, ".lnl"), as.numeric(logLik(m))))
  if (dist == "weibull") {
    add(kv("weibull.median1", predict(m, newdata = d[1, ], type = "quantile", p = 0.5)))
  }
}

# Heckman two-step by hand
Z <- cbind(1, d$x1, d$z1)
pr <- glm(sel ~ x1 + z1, family = binomial(link = "probit"), data = d,
          control = glm.control(epsilon = 1e-15, maxit = 100))
g <- coef(pr); Vg <- vcov(pr)
zg <- as.vector(Z %*% g)
lam <- dnorm(zg) / pnorm(zg)
s1 <- d$sel == 1
X <- cbind(1, d$x1, d$x2, lam)[s1, ]
y <- d$yh[s1]
ols <- lm.fit(X, y)
bb <- ols$coefficients
n1 <- sum(s1)
delta <- (lam * (lam + zg))[s1]
s2 <- sum(ols$residuals^2) / n1 + bb[4]^2 * mean(delta)
sig <- sqrt(s2); rho <- bb[4] / sig
XXi <- solve(crossprod(X))
Q <- rho^2 * t(X) %*% (delta * Z[s1, ]) %*% Vg %*% t(Z[s1, ]) %*% (delta * X)
Vb <- s2 * XXi %*% (t(X) %*% ((1 - rho^2 * delta) * X) + Q) %*% XXi
add(kv("heckit2.coeff", c(bb, g)), kv("heckit2.se", c(sqrt(diag(Vb)), sqrt(diag(Vg)))),
    kv("heckit2.rho_sigma", c(rho, sig)))

# Heckman by maximum likelihood: theta = (b, g, atanh rho, log sigma)
Xa <- cbind(1, d$x1, d$x2)
hll <- function(th) {
  b <- th[1:3]; gg <- th[4:6]; r <- tanh(th[7]); s <- exp(th[8])
  zg <- Z %*% gg
  e <- (d$yh - Xa %*% b) / s
  l0 <- pnorm(-zg, log.p = TRUE)
  l1 <- pnorm((zg + r * e) / sqrt(1 - r^2), log.p = TRUE) + dnorm(e, log = TRUE) - log(s)
  sum(ifelse(s1, l1, l0))
}
th0 <- c(bb[1:3], g, atanh(max(min(rho, 0.9), -0.9)), log(sig))
o <- optim(th0, hll, method = "BFGS", control = list(fnscale = -1, reltol = 1e-15, maxit = 2000))
o <- optim(o$par, hll, method = "Nelder-Mead", control = list(fnscale = -1, reltol = 1e-15, maxit = 5000))
o <- optim(o$par, hll, method = "BFGS", control = list(fnscale = -1, reltol = 1e-16, maxit = 2000))
th <- o$par
H <- optimHess(th, hll)
Vt <- solve(-H)
r <- tanh(th[7]); s <- exp(th[8])
# lambda = rho sigma by the delta method
J <- c(s * (1 - r^2), r * s)
vl <- as.numeric(t(J) %*% Vt[7:8, 7:8] %*% J)
add(kv("heckml.coeff", c(th[1:3], r * s, th[4:6])),
    kv("heckml.se", c(sqrt(diag(Vt))[1:3], sqrt(vl), sqrt(diag(Vt))[4:6])),
    kv("heckml.rho_sigma", c(r, s)), kv("heckml.lnl", o$value))

# Bivariate probit: the bivariate normal CDF by integrating its density
# in the correlation
phi2 <- function(h, k, r) exp(-(h^2 - 2 * r * h * k + k^2) / (2 * (1 - r^2))) / (2 * pi * sqrt(1 - r^2))
Phi2 <- function(h, k, r) {
  if (r == 0) return(pnorm(h) * pnorm(k))
  pnorm(h) * pnorm(k) + integrate(function(t) phi2(h, k, t), 0, r, rel.tol = 1e-13, abs.tol = 0)$value
}
X1 <- cbind(1, d$x1, d$x2); X2 <- cbind(1, d$x1, d$z1)
q1 <- 2 * d$yb1 - 1; q2 <- 2 * d$yb2 - 1
bll <- function(th) {
  a <- X1 %*% th[1:3]; b <- X2 %*% th[4:6]; r <- tanh(th[7])
  p <- mapply(function(h, k, rr) Phi2(h, k, rr), q1 * a, q2 * b, q1 * q2 * r)
  sum(log(p))
}
p1 <- glm(yb1 ~ x1 + x2, family = binomial(link = "probit"), data = d)
p2 <- glm(yb2 ~ x1 + z1, family = binomial(link = "probit"), data = d)
o <- optim(c(coef(p1), coef(p2), 0.3), bll, method = "BFGS",
           control = list(fnscale = -1, reltol = 1e-15, maxit = 1000))
o <- optim(o$par, bll, method = "BFGS", control = list(fnscale = -1, reltol = 1e-16, maxit = 1000))
H <- optimHess(o$par, bll)
Vt <- solve(-H)
lr <- 2 * (o$value - as.numeric(logLik(p1)) - as.numeric(logLik(p2)))
add(kv("biprobit.coeff", o$par), kv("biprobit.se", sqrt(diag(Vt))), kv("biprobit.lnl", o$value),
    kv("biprobit.rho_lr", c(tanh(o$par[7]), lr)))

# Logistic model of shares with maximum 100: OLS of the log-odds
lo100 <- log(d$ys / (100 - d$ys))
ml <- lm(lo100 ~ x1 + x2, data = d)
add(kv("logistic.coeff", coef(ml)), kv("logistic.se", sqrt(diag(vcov(ml)))),
    kv("logistic.ess", sum(residuals(ml)^2)))
# with a given maximum of 150
l150 <- log(d$ys / (150 - d$ys))
m150 <- lm(l150 ~ x1 + x2, data = d)
add(kv("logistic150.coeff", coef(m150)), kv("logistic150.se", sqrt(diag(vcov(m150)))))

# Multiple-precision OLS: the Longley data
lg <- longley
mlg <- lm(Employed ~ GNP.deflator + GNP + Unemployed + Armed.Forces + Population + Year, data = lg)
add(kv("longley.coeff", coef(mlg)), kv("longley.se", sqrt(diag(vcov(mlg)))))

# Random-effects probit on a panel of 60 units and 5 periods, by
# Gauss-Hermite quadrature (nodes by the Golub-Welsch method)
gh <- function(q) {
  J <- matrix(0, q, q)
  for (i in 1:(q - 1)) J[i, i + 1] <- J[i + 1, i] <- sqrt(i / 2)
  ev <- eigen(J, symmetric = TRUE)
  list(x = ev$values, w = sqrt(pi) * ev$vectors[1, ]^2)
}
N <- 60; Tp <- 5
unit <- rep(1:N, each = Tp)
px <- round(rnorm(N * Tp), 4)
pz <- round(runif(N * Tp), 4)
a <- rep(rnorm(N, sd = 0.8), each = Tp)
yre <- as.numeric(-0.3 + 0.9 * px - 0.6 * pz + a + rnorm(N * Tp) > 0)
pd <- data.frame(unit, px, pz, yre)
write.table(pd, file.path(out, "limdep-panel.txt"), row.names = FALSE, quote = FALSE)
Xp <- cbind(1, px, pz)
rell <- function(th, q) {
  nodes <- gh(q)
  b <- th[1:3]; su <- exp(th[4])
  xb <- as.vector(Xp %*% b)
  qy <- 2 * yre - 1
  tot <- 0
  for (i in 1:N) {
    idx <- which(unit == i)
    li <- 0
    for (j in seq_along(nodes$x)) {
      li <- li + nodes$w[j] * prod(pnorm(qy[idx] * (xb[idx] + sqrt(2) * su * nodes$x[j])))
    }
    tot <- tot + log(li / sqrt(pi))
  }
  tot
}
for (q in c(12, 32)) {
  f <- function(th) rell(th, q)
  o <- optim(c(coef(glm(yre ~ px + pz, family = binomial(link = "probit"))), log(0.5)), f,
             method = "BFGS", control = list(fnscale = -1, reltol = 1e-15, maxit = 1000))
  o <- optim(o$par, f, method = "BFGS", control = list(fnscale = -1, reltol = 1e-16, maxit = 1000))
  H <- optimHess(o$par, f)
  Vt <- solve(-H)
  su <- exp(o$par[4])
  pooled <- as.numeric(logLik(glm(yre ~ px + pz, family = binomial(link = "probit"))))
  add(kv(paste0("reprobit", q, ".coeff"), c(o$par[1:3], su)),
      kv(paste0("reprobit", q, ".se"), c(sqrt(diag(Vt))[1:3], su * sqrt(Vt[4, 4]))),
      kv(paste0("reprobit", q, ".lnl"), o$value),
      kv(paste0("reprobit", q, ".lr"), 2 * (o$value - pooled)))
}

# The logistic model with unit fixed effects: the dummy-variable
# regression of the log-odds gives the within estimates and their errors
ysh <- round(100 / (1 + exp(-(a + 0.5 * px - 0.3 * pz + 0.3 * rnorm(N * Tp)))), 4)
pd$ysh <- ysh
write.table(pd, file.path(out, "limdep-panel.txt"), row.names = FALSE, quote = FALSE)
fe <- lm(log(ysh / (100 - ysh)) ~ px + pz + factor(unit), data = pd)
add(kv("logisticfe.coeff", coef(fe)[2:3]), kv("logisticfe.se", sqrt(diag(vcov(fe)))[2:3]),
    kv("logisticfe.ess", sum(residuals(fe)^2)))

writeLines(res, file.path(out, "limdep-results.txt"))
