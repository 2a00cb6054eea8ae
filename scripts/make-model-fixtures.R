# Writes the reference numbers of the model tests to tests/fixtures/models/.
# Run from the top of the tree: Rscript scripts/make-model-fixtures.R
suppressMessages({
  library(lmtest)
  library(sandwich)
  library(MASS)
})

out <- "tests/fixtures/models"
dir.create(out, showWarnings = FALSE, recursive = TRUE)

w <- function(name, lines) writeLines(lines, file.path(out, name))
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))

# A data table: header of names, then one row per observation.
write_data <- function(name, df) {
  lines <- c(paste(names(df), collapse = " "),
             apply(df, 1, function(r) paste(fmt(r), collapse = " ")))
  w(name, lines)
}

# A small well-conditioned data set of 30 observations, fixed here.
set.seed(20261221)
n <- 30
x1 <- round(rnorm(n, 10, 3), 3)
x2 <- round(runif(n, 0, 5), 3)
x3 <- round(rnorm(n), 3)
y <- round(2 + 0.5 * x1 - 1.2 * x2 + 0.3 * x3 + rnorm(n, 0, 1 + 0.2 * x2), 3)
wt <- round(runif(n, 0.5, 2), 3)
d <- data.frame(y = y, x1 = x1, x2 = x2, x3 = x3, wt = wt)
write_data("small.txt", d)

ols_lines <- function(prefix, m, k) {
  s <- summary(m)
  ll <- as.numeric(logLik(m))
  n <- nobs(m)
  c(kv(paste0(prefix, ".coeff"), coef(m)),
    kv(paste0(prefix, ".se"), s$coefficients[, 2]),
    kv(paste0(prefix, ".pval"), s$coefficients[, 4]),
    kv(paste0(prefix, ".ess"), sum(weighted.residuals(m)^2)),
    kv(paste0(prefix, ".rsq"), s$r.squared),
    kv(paste0(prefix, ".adjrsq"), s$adj.r.squared),
    kv(paste0(prefix, ".F"), s$fstatistic[1]),
    kv(paste0(prefix, ".sigma"), s$sigma),
    kv(paste0(prefix, ".lnl"), ll),
    kv(paste0(prefix, ".aic"), -2 * ll + 2 * k),
    kv(paste0(prefix, ".bic"), -2 * ll + k * log(n)),
    kv(paste0(prefix, ".hqc"), -2 * ll + 2 * k * log(log(n))))
}

m <- lm(y ~ x1 + x2 + x3, data = d)
res <- ols_lines("ols", m, 4)
u <- residuals(m)
res <- c(res, kv("ols.dw", sum(diff(u)^2) / sum(u^2)))
for (hc in c("HC0", "HC1", "HC2", "HC3")) {
  res <- c(res, kv(paste0("ols.", hc), sqrt(diag(vcovHC(m, type = hc)))))
}
res <- c(res, kv("ols.HAC3", sqrt(diag(NeweyWest(m, lag = 3, prewhite = FALSE, adjust = FALSE)))))

mw <- lm(y ~ x1 + x2 + x3, data = d, weights = wt)
res <- c(res, ols_lines("wls", mw, 4))

# Tests on the OLS model.
bp <- bptest(m, studentize = FALSE)
kb <- bptest(m)
wh <- bptest(m, ~ x1 * x2 * x3 - x1:x2:x3 + I(x1^2) + I(x2^2) + I(x3^2))
bg <- bgtest(m, order = 2)
bgF <- bgtest(m, order = 2, type = "F")
rs <- resettest(m, power = 2:3, type = "fitted")
rs2 <- resettest(m, power = 2, type = "fitted")
res <- c(res,
  kv("bp", c(bp$statistic, bp$p.value)),
  kv("koenker", c(kb$statistic, kb$p.value)),
  kv("white", c(wh$statistic, wh$p.value)),
  kv("lm2", c(bg$statistic, bg$p.value)),
  kv("lm2F", c(bgF$statistic, bgF$p.value)),
  kv("reset", c(rs$statistic, rs$p.value)),
  kv("reset2", c(rs2$statistic, rs2$p.value)))

# ARCH(2) LM: T*R^2 of u^2 on its two lags.
u2 <- u^2
a <- lm(u2[3:n] ~ u2[2:(n - 1)] + u2[1:(n - 2)])
archstat <- (n - 2) * summary(a)$r.squared
res <- c(res, kv("arch2", c(archstat, pchisq(archstat, 2, lower.tail = FALSE))))

# Omit x3 (F), add x3 to y ~ x1 + x2.
m0 <- lm(y ~ x1 + x2, data = d)
an <- anova(m0, m)
res <- c(res, kv("omit", c(an$F[2], an$`Pr(>F)`[2])))

# Chow test at observation 16 (split after 15 observations).
d$dum <- as.numeric(seq_len(n) >= 16)
mc <- lm(y ~ (x1 + x2 + x3) * dum, data = d)
ac <- anova(m, mc)
res <- c(res, kv("chow16", c(ac$F[2], ac$`Pr(>F)`[2])))
# The same break for the coefficients of x1 and x3 only.
ml <- lm(y ~ x1 + x2 + x3 + x1:dum + x3:dum, data = d)
al <- anova(m, ml)
res <- c(res, kv("chow16x13", c(al$F[2], al$`Pr(>F)`[2])))

# Wald test of x1 + x2 = 0 (coefficient sum).
V <- vcov(m)
r <- c(0, 1, 1, 0)
cs <- sum(r * coef(m))
res <- c(res, kv("sum12", c(cs, sqrt(t(r) %*% V %*% r))))

# Jarque-Bera style normality of the OLS residuals (Doornik-Hansen is not
# in base R; we check the chi-square(2) form built from skewness and kurtosis).
e <- u - mean(u)
sk <- mean(e^3) / mean(e^2)^1.5
ku <- mean(e^4) / mean(e^2)^2 - 3
jb <- n * (sk^2 / 6 + ku^2 / 24)
res <- c(res, kv("jb", c(jb, pchisq(jb, 2, lower.tail = FALSE))))

# VIFs of x1, x2, x3.
vifs <- sapply(c("x1", "x2", "x3"), function(v) {
  others <- setdiff(c("x1", "x2", "x3"), v)
  1 / (1 - summary(lm(reformulate(others, v), data = d))$r.squared)
})
res <- c(res, kv("vif", vifs))

# Binary logit and probit on a fixed binary outcome.
set.seed(7)
yb <- as.numeric(x1 / 3 - x2 + rnorm(n) > 1.5)
db <- data.frame(yb = yb, x1 = x1, x2 = x2)
write_data("binary.txt", db)
for (link in c("logit", "probit")) {
  g <- glm(yb ~ x1 + x2, family = binomial(link = link), data = db,
           control = glm.control(epsilon = 1e-15, maxit = 200))
  s <- summary(g)
  res <- c(res,
    kv(paste0(link, ".coeff"), coef(g)),
    kv(paste0(link, ".se"), s$coefficients[, 2]),
    kv(paste0(link, ".lnl"), as.numeric(logLik(g))))
}

# Poisson on a count outcome.
set.seed(11)
yc <- rpois(n, exp(0.2 + 0.1 * x1 - 0.2 * x2))
dc <- data.frame(yc = yc, x1 = x1, x2 = x2)
write_data("count.txt", dc)
gp <- glm(yc ~ x1 + x2, family = poisson, data = dc,
          control = glm.control(epsilon = 1e-15, maxit = 200))
res <- c(res, kv("poisson.coeff", coef(gp)),
         kv("poisson.se", summary(gp)$coefficients[, 2]),
         kv("poisson.lnl", as.numeric(logLik(gp))))

# Two-stage least squares of y on x1, x2 with instruments x1, x3, wt.
Z <- cbind(1, d$x1, d$x3, d$wt)
X <- cbind(1, d$x1, d$x2)
Xh <- Z %*% solve(crossprod(Z), crossprod(Z, X))
b <- solve(crossprod(Xh, X), crossprod(Xh, d$y))
e <- d$y - X %*% b
s2 <- sum(e^2) / (n - 3)
se <- sqrt(diag(s2 * solve(crossprod(Xh))))
res <- c(res, kv("tsls.coeff", b), kv("tsls.se", se))

dwt <- dwtest(m)
m2 <- lm(y ~ x1, data = d)
dwt2 <- dwtest(m2)
res <- c(res, kv("dwpval", c(dwt$statistic, dwt$p.value)), kv("dwpval1", c(dwt2$statistic, dwt2$p.value)))
suppressMessages(library(strucchange))
hc <- harvtest(m)
res <- c(res, kv("recresid", recresid(m)), kv("harvey", c(hc$statistic, hc$p.value)))

w("small-results.txt", res)

# Longley: OLS of Employed on the other six series, to 9 significant digits.
lm_l <- lm(Employed ~ ., data = longley)
write_data("longley.txt", longley)
w("longley-results.txt", c(kv("coeff", coef(lm_l)),
                           kv("se", summary(lm_l)$coefficients[, 2]),
                           kv("ess", sum(residuals(lm_l)^2))))

# Belsley-Kuh-Welsch collinearity diagnostics of that regression, by
# hand: the singular values of X with columns scaled to unit length give
# the condition indices; squared right singular vectors over squared
# singular values, normalised by row, give the variance proportions
# (written by singular value, largest first, one line per coefficient).
X <- model.matrix(lm_l)
sv <- svd(sweep(X, 2, sqrt(colSums(X^2)), "/"))
phi <- sv$v^2 / matrix(sv$d^2, ncol(X), ncol(X), byrow = TRUE)
prop <- phi / rowSums(phi)
w("longley-bkw.txt", c(kv("lambda", sv$d^2), kv("cond", max(sv$d) / sv$d),
                       sapply(seq_len(ncol(X)), function(k) kv(sprintf("prop%d", k - 1), prop[k, ]))))

# Forecasts of the last five observations from OLS on the first 25.
mf <- lm(y ~ x1 + x2 + x3, data = d[1:25, ])
pf <- predict(mf, newdata = d[26:30, ], se.fit = TRUE)
fse <- sqrt(pf$se.fit^2 + pf$residual.scale^2)
act <- d$y[26:30]
e <- act - pf$fit
u1 <- sqrt(mean(e^2)) / (sqrt(mean(pf$fit^2)) + sqrt(mean(act^2)))
fstats <- c(mean(e), mean(e^2), mean(abs(e)), 100 * mean(e / act), 100 * mean(abs(e / act)), u1)
w("small-results.txt", c(readLines(file.path(out, "small-results.txt")),
                         kv("fc.fit", pf$fit), kv("fc.se", fse), kv("fc.stats", fstats)))

# A three-variable VAR(2) on 80 quarterly observations, estimated by
# least squares equation by equation; regressors ordered as the program
# orders them: const, then the lags of each variable in turn.
set.seed(4242)
nv <- 80
A1 <- matrix(c(0.5, 0.1, 0.0, 0.2, 0.4, 0.1, -0.1, 0.2, 0.3), 3, byrow = TRUE)
A2 <- matrix(c(0.1, 0.0, 0.05, 0.0, 0.15, 0.0, 0.05, 0.0, 0.1), 3, byrow = TRUE)
Y <- matrix(0, nv, 3)
for (t in 3:nv) Y[t, ] <- 0.3 + A1 %*% Y[t - 1, ] + A2 %*% Y[t - 2, ] + rnorm(3)
Y <- round(Y, 4)
dv <- data.frame(y1 = Y[, 1], y2 = Y[, 2], y3 = Y[, 3])
write_data("var.txt", dv)

var_fit <- function(Y, p, t0, trend = FALSE) {
  # t0: first observation used (1-based), common to every lag order
  T <- nrow(Y) - t0 + 1
  X <- matrix(1, T, 1)
  for (j in 1:ncol(Y)) for (l in 1:p) X <- cbind(X, Y[(t0 - l):(nrow(Y) - l), j])
  if (trend) X <- cbind(X, t0:nrow(Y))
  Yt <- Y[t0:nrow(Y), , drop = FALSE]
  fits <- lapply(1:ncol(Y), function(i) lm.fit(X, Yt[, i]))
  E <- sapply(fits, residuals)
  S <- crossprod(E) / T
  n <- ncol(Y); k <- ncol(X)
  ll <- -T * n / 2 * (1 + log(2 * pi)) - T / 2 * log(det(S))
  list(X = X, Yt = Yt, E = E, S = S, ll = ll, T = T, k = k, n = n,
       B = sapply(fits, coef),
       aic = (-2 * ll + 2 * n * k) / T, bic = (-2 * ll + n * k * log(T)) / T,
       hqc = (-2 * ll + 2 * n * k * log(log(T))) / T)
}

vf <- var_fit(Y, 2, 3)
res <- c(kv("var.ll", vf$ll), kv("var.crit", c(vf$aic, vf$bic, vf$hqc)),
         kv("var.sigma", vf$S))
for (i in 1:3) {
  m <- lm(vf$Yt[, i] ~ vf$X - 1)
  res <- c(res, kv(paste0("var.eq", i, ".coeff"), coef(m)),
           kv(paste0("var.eq", i, ".se"), summary(m)$coefficients[, 2]))
  # F test that both lags of y2 are zero in this equation
  m0 <- lm(vf$Yt[, i] ~ vf$X[, -c(4, 5)] - 1)
  an <- anova(m0, m)
  res <- c(res, kv(paste0("var.eq", i, ".granger2"), c(an$F[2], an$`Pr(>F)`[2])))
}

# Orthogonalised impulse responses from the MA form of the companion.
irf_theta <- function(B, S, p, n, h, ord) {
  A <- matrix(0, n * p, n * p)
  for (l in 1:p) for (j in 1:n) A[1:n, (l - 1) * n + j] <- B[1 + (j - 1) * p + l, ]
  if (p > 1) A[(n + 1):(n * p), 1:(n * (p - 1))] <- diag(n * (p - 1))
  L <- t(chol(S[ord, ord]))
  K <- matrix(0, n, n)
  K[ord, ord] <- L
  Ah <- diag(n * p)
  out <- list()
  for (s in 1:h) { out[[s]] <- Ah[1:n, 1:n] %*% K; Ah <- A %*% Ah }
  out
}
th <- irf_theta(vf$B, vf$S, 2, 3, 6, 1:3)
res <- c(res, kv("var.irf.1.2", sapply(th, function(m) m[1, 2])),
         kv("var.irf.3.1", sapply(th, function(m) m[3, 1])))
tho <- irf_theta(vf$B, vf$S, 2, 3, 6, c(3, 1, 2))
res <- c(res, kv("var.irf_ord.1.2", sapply(tho, function(m) m[1, 2])))
acc <- Reduce(`+`, lapply(th[1:5], function(m) m[2, ]^2), accumulate = TRUE)
fe <- t(sapply(acc, function(a) c(sqrt(sum(a)), 100 * a / sum(a))))
res <- c(res, kv("var.fevd.2", t(fe)))

# Lag selection up to order 4 on the common sample from observation 5.
ls <- t(sapply(1:4, function(p) { f <- var_fit(Y, p, 5); c(f$ll, f$aic, f$bic, f$hqc) }))
lr <- sapply(2:4, function(p) pchisq(2 * (ls[p, 1] - ls[p - 1, 1]), 9, lower.tail = FALSE))
res <- c(res, kv("var.lagsel", t(ls)), kv("var.lagsel.lr", lr))

# With a trend.
vt <- var_fit(Y, 2, 3, trend = TRUE)
res <- c(res, kv("vart.eq1.coeff", vt$B[, 1]), kv("vart.ll", vt$ll))
w("var-results.txt", res)

# LAD and quantile regression on the small data: exact fits and the
# standard errors from the Hall-Sheather sparsity under iid errors.
suppressMessages(library(quantreg))
rqres <- character(0)
# (LAD on the first 29 observations, where the fit is unique)
for (tau in c(0.5, 0.2, 0.55, 0.75)) {
  dd <- if (tau == 0.5) d[1:29, ] else d
  q <- rq(y ~ x1 + x2 + x3, tau = tau, data = dd, method = "br")
  sq <- summary(q, se = "iid")
  key <- paste0("rq", tau * 100)
  rqres <- c(rqres, kv(paste0(key, ".coeff"), coef(q)),
             kv(paste0(key, ".se"), sq$coefficients[, 2]),
             kv(paste0(key, ".check"), sum(residuals(q) * (tau - (residuals(q) < 0)))))
}
w("rq-results.txt", rqres)

# Negative binomial counts (overdispersed): NB2 by MASS::glm.nb, NB1 by
# direct maximisation; standard errors from the Hessian of the full
# likelihood in (beta, log alpha), turned to alpha by the delta method.
set.seed(31)
yn <- rnbinom(n, size = 2, mu = exp(0.3 + 0.08 * x1 - 0.25 * x2))
dn <- data.frame(yn = yn, x1 = x1, x2 = x2)
write_data("negbin.txt", dn)
X <- cbind(1, x1, x2)
nb_ll <- function(th, nb1) {
  b <- th[1:3]; a <- exp(th[4]); mu <- exp(X %*% b)
  if (nb1) { r <- mu / a; sum(lgamma(yn + r) - lgamma(r) - lgamma(yn + 1) - r * log1p(a) + yn * (log(a) - log1p(a))) }
  else sum(dnbinom(yn, size = 1 / a, mu = mu, log = TRUE))
}
nb_gr <- function(th, nb1) {
  b <- th[1:3]; a <- exp(th[4]); mu <- as.vector(exp(X %*% b))
  if (nb1) {
    r <- mu / a; cc <- digamma(yn + r) - digamma(r) - log1p(a)
    c(colSums(X * (r * cc)), sum(a * (-(r / a) * cc - r / (1 + a) + yn / (a * (1 + a)))))
  } else {
    r <- 1 / a
    c(colSums(X * ((yn - mu) / (1 + a * mu))),
      sum(-r * (digamma(yn + r) - digamma(r) + log(r / (r + mu)) + (mu - yn) / (r + mu))))
  }
}
nbres <- character(0)
g2 <- glm.nb(yn ~ x1 + x2, data = dn, control = glm.control(epsilon = 1e-14, maxit = 200))
for (nb1 in c(FALSE, TRUE)) {
  start <- if (nb1) c(coef(g2), 0) else c(coef(g2), -log(g2$theta))
  o <- optim(start, nb_ll, nb_gr, nb1 = nb1, method = "BFGS",
             control = list(fnscale = -1, reltol = 1e-16, maxit = 10000))
  o <- optim(o$par, nb_ll, nb_gr, nb1 = nb1, method = "BFGS",
             control = list(fnscale = -1, reltol = 1e-16, maxit = 10000))
  H <- optimHess(o$par, nb_ll, nb_gr, nb1 = nb1, control = list(ndeps = rep(1e-6, 4)))
  V <- solve(-H)
  J <- diag(c(1, 1, 1, exp(o$par[4])))
  key <- if (nb1) "nb1" else "nb2"
  nbres <- c(nbres, kv(paste0(key, ".coeff"), c(o$par[1:3], exp(o$par[4]))),
             kv(paste0(key, ".se"), sqrt(diag(J %*% V %*% J))),
             kv(paste0(key, ".lnl"), o$value))
}
nbres <- c(nbres, kv("glmnb.coeff", c(coef(g2), 1 / g2$theta)), kv("glmnb.lnl", as.numeric(logLik(g2))))
w("negbin-results.txt", nbres)

# Ordered logit and probit of a four-level outcome by MASS::polr, the
# estimates refined by a direct maximisation and the standard errors from
# the Hessian of the log-likelihood (slopes, then the cut points).
set.seed(53)
yo <- as.numeric(cut(0.4 * x1 - 0.8 * x2 + rlogis(n), c(-Inf, 1, 2.5, 4, Inf))) - 1
do <- data.frame(yo = yo, x1 = x1, x2 = x2)
write_data("ordered.txt", do)
ores <- character(0)
for (link in c("logistic", "probit")) {
  pm <- polr(factor(yo) ~ x1 + x2, data = do, method = link, Hess = TRUE)
  Fz <- if (link == "logistic") plogis else pnorm
  ll <- function(th) {
    cuts <- c(-Inf, th[3:5], Inf); xb <- th[1] * x1 + th[2] * x2
    sum(log(Fz(cuts[yo + 2] - xb) - Fz(cuts[yo + 1] - xb)))
  }
  fz <- if (link == "logistic") dlogis else dnorm
  gr <- function(th) {
    cuts <- c(-Inf, th[3:5], Inf); xb <- th[1] * x1 + th[2] * x2
    hi <- cuts[yo + 2] - xb; lo <- cuts[yo + 1] - xb
    P <- Fz(hi) - Fz(lo); fh <- fz(hi) / P; fl <- fz(lo) / P
    g <- c(-sum(x1 * (fh - fl)), -sum(x2 * (fh - fl)))
    for (j in 1:3) g <- c(g, sum(fh[yo == j - 1]) - sum(fl[yo == j]))
    g
  }
  o <- optim(c(coef(pm), pm$zeta), ll, gr, method = "BFGS", control = list(fnscale = -1, reltol = 1e-16, maxit = 5000))
  o <- optim(o$par, ll, gr, method = "BFGS", control = list(fnscale = -1, reltol = 1e-16, maxit = 5000))
  H <- optimHess(o$par, ll, gr, control = list(ndeps = rep(1e-6, 5)))
  key <- if (link == "logistic") "ologit" else "oprobit"
  ores <- c(ores, kv(paste0(key, ".polr"), c(coef(pm), pm$zeta)),
            kv(paste0(key, ".coeff"), o$par), kv(paste0(key, ".se"), sqrt(diag(solve(-H)))),
            kv(paste0(key, ".lnl"), o$value))
}
w("ordered-results.txt", ores)

# Regression with AR errors at lags 1 and 3 (y1 on y2, y3 of the VAR
# data), iterated generalised Cochrane-Orcutt written out here.
ar_fit <- function(y, X, lags) {
  p <- max(lags); nn <- length(y); m <- nn - p
  b <- qr.solve(X, y); prev <- NA
  for (it in 1:100) {
    u <- as.vector(y - X %*% b)
    L <- sapply(lags, function(l) u[(p - l + 1):(nn - l)])
    ra <- lm.fit(L, u[(p + 1):nn])
    rho <- ra$coefficients
    ys <- y[(p + 1):nn]; Xs <- X[(p + 1):nn, ]
    for (j in seq_along(lags)) {
      ys <- ys - rho[j] * y[(p - lags[j] + 1):(nn - lags[j])]
      Xs <- Xs - rho[j] * X[(p - lags[j] + 1):(nn - lags[j]), ]
    }
    fm <- lm(ys ~ Xs - 1); ess <- sum(residuals(fm)^2)
    b <- coef(fm)
    if (!is.na(prev) && abs(ess - prev) <= 1e-12 * ess) break
    prev <- ess
  }
  s2 <- sum(ra$residuals^2) / (m - length(lags))
  list(b = b, se = summary(fm)$coefficients[, 2], rho = rho,
       rse = sqrt(s2 * diag(solve(crossprod(L)))), ess = ess)
}
af <- ar_fit(dv$y1, cbind(1, dv$y2, dv$y3), c(1, 3))
w("ar-results.txt", c(kv("ar.coeff", af$b), kv("ar.se", af$se), kv("ar.rho", af$rho),
                      kv("ar.rhose", af$rse), kv("ar.ess", af$ess)))
