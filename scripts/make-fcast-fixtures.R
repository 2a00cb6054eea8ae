# Writes the reference forecasts of the estimators to
# tests/fixtures/models/fcast-results.txt, and those of adding and omitting
# regressors and of the probit's normality test to addomit-results.txt,
# from the data tables that make-model-fixtures.R and
# make-estimator-fixtures.R wrote.
# Run from the top of the tree: Rscript scripts/make-fcast-fixtures.R
suppressMessages({ library(MASS); library(quantreg) })
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
rd <- function(name) read.table(file.path(out, name), header = TRUE)
res <- character(0)
est <- 1:25; fc <- 26:30

# Weighted least squares on the first 25 rows of the small table: the
# forecast error variance is sigma^2 / w plus that of the fitted value.
d <- rd("small.txt")
mw <- lm(y ~ x1 + x2 + x3, data = d[est, ], weights = wt)
pw <- predict(mw, d[fc, ], se.fit = TRUE)
res <- c(res, kv("wls.fit", pw$fit), kv("wls.se", sqrt(pw$se.fit^2 + summary(mw)$sigma^2 / d$wt[fc])))

# Two-stage least squares of y on x1, x2 with instruments x1, x3, wt.
X <- cbind(1, d$x1, d$x2); Z <- cbind(1, d$x1, d$x3, d$wt)
Xe <- X[est, ]; Ze <- Z[est, ]
Xh <- Ze %*% solve(crossprod(Ze), crossprod(Ze, Xe))
b <- solve(crossprod(Xh, Xe), crossprod(Xh, d$y[est]))
s2 <- sum((d$y[est] - Xe %*% b)^2) / (length(est) - 3)
V <- s2 * solve(crossprod(Xh))
Xf <- X[fc, ]
res <- c(res, kv("tsls.fit", Xf %*% b), kv("tsls.se", sqrt(s2 + rowSums((Xf %*% V) * Xf))))

# Heteroskedasticity-corrected least squares: weights from the fitted
# log squared residuals on the regressors and their squares; forecasts
# are x'b.
mo <- lm(y ~ x1 + x2 + x3, data = d[est, ])
de <- d[est, ]
aux <- lm(log(residuals(mo)^2) ~ x1 + x2 + x3 + I(x1^2) + I(x2^2) + I(x3^2), data = de)
mh <- lm(y ~ x1 + x2 + x3, data = de, weights = 1 / exp(fitted(aux)))
res <- c(res, kv("hsk.fit", predict(mh, d[fc, ])))

# Least absolute deviations.
ml <- rq(y ~ x1 + x2 + x3, tau = 0.5, data = d[est, ], method = "br")
res <- c(res, kv("lad.fit", predict(ml, d[fc, ])))

# Binary logit and probit: the forecast is the probability.
db <- rd("binary.txt")
for (link in c("logit", "probit")) {
  g <- glm(yb ~ x1 + x2, family = binomial(link = link), data = db[est, ],
           control = glm.control(epsilon = 1e-15, maxit = 200))
  res <- c(res, kv(paste0(link, ".fit"), predict(g, db[fc, ], type = "response")))
}

# Counts with the exposure offset: the forecast is exp(x'b + offset).
dco <- rd("count-offset.txt")
gp <- glm(yo ~ x1 + x2 + offset(lex), family = poisson, data = dco[est, ],
          control = glm.control(epsilon = 1e-15, maxit = 200))
gn <- glm.nb(yo ~ x1 + x2 + offset(lex), data = dco[est, ],
             control = glm.control(epsilon = 1e-14, maxit = 200))
res <- c(res, kv("poisson.fit", predict(gp, dco[fc, ], type = "response")),
         kv("negbin.fit", predict(gn, dco[fc, ], type = "response")))

# Ordered models, whole sample: the forecast is the index x'b (the
# refined estimates of ordered-results.txt).
do <- rd("ordered.txt")
ord <- readLines(file.path(out, "ordered-results.txt"))
for (key in c("ologit", "oprobit")) {
  th <- as.numeric(strsplit(sub(paste0("^", key, "\\.coeff "), "", grep(paste0("^", key, "\\.coeff "), ord, value = TRUE)), " ")[[1]])
  res <- c(res, kv(paste0(key, ".fit"), th[1] * do$x1 + th[2] * do$x2))
}

# Time series: y1 on const, y1(-1), y2 over observations 2..70, then
# forecasts of 71..80, static (predict) and dynamic (the lagged forecast
# in place of y1(-1)). The dynamic forecast error variance at step h is
# x_h'V x_h + s^2 (psi_0^2 + ... + psi_{h-1}^2), psi_i = b_lag^i.
v <- rd("var.txt")
T <- nrow(v)
dd <- data.frame(y = v$y1, yl = c(NA, v$y1[-T]), x = v$y2)
md <- lm(y ~ yl + x, data = dd[2:70, ])
bd <- coef(md); Vd <- vcov(md); sd2 <- summary(md)$sigma^2
ps <- predict(md, dd[71:80, ], se.fit = TRUE)
f <- numeric(0); se <- numeric(0); prev <- v$y1[70]
for (h in 1:10) {
  xr <- c(1, prev, v$y2[70 + h])
  f[h] <- sum(xr * bd)
  se[h] <- sqrt(sum(xr * (Vd %*% xr)) + sd2 * sum(bd[2]^(2 * (0:(h - 1)))))
  prev <- f[h]
}
res <- c(res, kv("ldep.static.fit", ps$fit), kv("ldep.static.se", sqrt(ps$se.fit^2 + sd2)),
         kv("ldep.dyn.fit", f), kv("ldep.dyn.se", se))

# Recursive k-step forecasts (k = 3) of that model for 61..80: each from
# the estimates over 2..t-3, dynamic from t-2 on.
rk <- sapply(61:80, function(t) {
  m <- lm(y ~ yl + x, data = dd[2:(t - 3), ])
  b <- coef(m); prev <- v$y1[t - 3]
  for (s in (t - 2):t) prev <- b[1] + b[2] * prev + b[3] * v$y2[s]
  prev
})
res <- c(res, kv("ldep.rk3", rk))

# AR(1) errors by Cochrane-Orcutt: y1 on const, y2 over 1..70 (rho
# iterated to convergence). Static forecast x'b + rho u(t-1); dynamic
# x'b + rho^h u(70); variances s^2 (1 + rho^2 + ... + rho^(2h-2)) + g'Vg
# with g = x_t - rho^h x_70.
y <- v$y1[1:70]; x <- v$y2[1:70]
rho <- 0
for (it in 1:1000) {
  mt <- lm(I(y[-1] - rho * y[-70]) ~ I(x[-1] - rho * x[-70]))
  a <- coef(mt); a[1] <- a[1] / (1 - rho)
  u <- y - a[1] - a[2] * x
  rn <- sum(u[-1] * u[-70]) / sum(u[-70]^2)
  if (abs(rn - rho) < 1e-15) break
  rho <- rn
}
mt <- lm(I(y[-1] - rho * y[-70]) ~ 0 + I(rep(1 - rho, 69)) + I(x[-1] - rho * x[-70]))
a <- coef(mt); Va <- vcov(mt); sa2 <- summary(mt)$sigma^2
xa <- cbind(1, v$y2)
ua <- v$y1 - xa %*% a
st <- sapply(71:80, function(t) sum(xa[t, ] * a) + rho * ua[t - 1])
sts <- sapply(71:80, function(t) { g <- xa[t, ] - rho * xa[t - 1, ]; sqrt(sa2 + sum(g * (Va %*% g))) })
dy <- sapply(1:10, function(h) sum(xa[70 + h, ] * a) + rho^h * ua[70])
dys <- sapply(1:10, function(h) {
  g <- xa[70 + h, ] - rho^h * xa[70, ]
  sqrt(sa2 * sum(rho^(2 * (0:(h - 1)))) + sum(g * (Va %*% g)))
})
res <- c(res, kv("ar1.rho", rho), kv("ar1.static.fit", st), kv("ar1.static.se", sts),
         kv("ar1.dyn.fit", dy), kv("ar1.dyn.se", dys))

# Forecasts of the level of a logged or differenced dependent variable:
# p = 20 + y1 + y2; log(p) on const, y3 over 1..70, level exp(x'b) for
# 71..80; diff(p) on const, y3 over 2..70, level p(70) plus the
# accumulated forecast changes (dynamic), or p(t-1) plus the change (static).
p <- 20 + v$y1 + v$y2
ml <- lm(log(p[1:70]) ~ v$y3[1:70])
res <- c(res, kv("level.log", exp(coef(ml)[1] + coef(ml)[2] * v$y3[71:80])))
dp <- c(NA, diff(p))
mdp <- lm(dp[2:70] ~ v$y3[2:70])
fdp <- coef(mdp)[1] + coef(mdp)[2] * v$y3[71:80]
res <- c(res, kv("level.diff.dyn", p[70] + cumsum(fdp)), kv("level.diff.static", p[70:79] + fdp))

writeLines(res, file.path(out, "fcast-results.txt"))

# Adding and omitting regressors: the coefficients of the re-estimated
# model and the Wald test of the coefficients added or omitted
# (chi-square for the estimators with asymptotic inference, F =
# chi-square / q otherwise), on the larger model.
res <- character(0)
wald <- function(b, V, idx) as.numeric(t(b[idx]) %*% solve(V[idx, idx, drop = FALSE], b[idx]))
chisq_row <- function(key, coef_small, b, V, idx) {
  W <- wald(b, V, idx)
  c(kv(paste0(key, ".coeff"), coef_small), kv(paste0(key, ".test"), c(W, pchisq(W, length(idx), lower.tail = FALSE))))
}
f_row <- function(key, coef_small, b, V, idx, dfd) {
  F <- wald(b, V, idx) / length(idx)
  c(kv(paste0(key, ".coeff"), coef_small), kv(paste0(key, ".test"), c(F, pf(F, length(idx), dfd, lower.tail = FALSE))))
}

n <- nrow(d)
tsls <- function(y, X, Z) {
  Xh <- Z %*% solve(crossprod(Z), crossprod(Z, X))
  b <- solve(crossprod(Xh, X), crossprod(Xh, y))
  s2 <- sum((y - X %*% b)^2) / (length(y) - ncol(X))
  list(b = as.vector(b), V = s2 * solve(crossprod(Xh)), dfd = length(y) - ncol(X))
}
# tsls y on x1, x2 (instruments const, x1, x3, wt): omit x2, the
# endogenous regressor; add x3, an instrument already.
Z <- cbind(1, d$x1, d$x3, d$wt)
full <- tsls(d$y, cbind(1, d$x1, d$x2), Z)
small <- tsls(d$y, cbind(1, d$x1), Z)
res <- c(res, f_row("tsls.omit", small$b, full$b, full$V, 3, full$dfd))
big <- tsls(d$y, cbind(1, d$x1, d$x2, d$x3), Z)
res <- c(res, f_row("tsls.add", big$b, big$b, big$V, 4, big$dfd))

# hsk: weights from the log squared OLS residuals on the regressors and
# their squares, re-done for the smaller list. Omit x3.
hsk <- function(f, fa, data) {
  mo <- lm(f, data = data)
  data$lu2 <- log(residuals(mo)^2)
  aux <- lm(fa, data = data)
  data$hw <- 1 / exp(fitted(aux))
  lm(f, data = data, weights = hw)
}
hf <- hsk(y ~ x1 + x2 + x3, lu2 ~ x1 + x2 + x3 + I(x1^2) + I(x2^2) + I(x3^2), d)
hs <- hsk(y ~ x1 + x2, lu2 ~ x1 + x2 + I(x1^2) + I(x2^2), d)
res <- c(res, f_row("hsk.omit", coef(hs), coef(hf), vcov(hf), 4, n - 4))

# lad: omit x3, covariance of iid errors.
qf <- rq(y ~ x1 + x2 + x3, tau = 0.5, data = d, method = "br")
qs <- rq(y ~ x1 + x2, tau = 0.5, data = d, method = "br")
sq <- summary(qf, se = "iid", covariance = TRUE)
res <- c(res, chisq_row("lad.omit", coef(qs), coef(qf), sq$cov, 4))

# Binary logit: omit x2; probit: add x2 to yb on x1.
db <- rd("binary.txt")
ctl <- glm.control(epsilon = 1e-15, maxit = 200)
gf <- glm(yb ~ x1 + x2, family = binomial, data = db, control = ctl)
gs <- glm(yb ~ x1, family = binomial, data = db, control = ctl)
res <- c(res, chisq_row("logit.omit", coef(gs), coef(gf), vcov(gf), 3))
pf2 <- glm(yb ~ x1 + x2, family = binomial(link = "probit"), data = db, control = ctl)
res <- c(res, chisq_row("probit.add", coef(pf2), coef(pf2), vcov(pf2), 3))

# Counts with the exposure offset: Poisson omit x2, NegBin 2 omit x1 (its
# covariance from the Hessian of the full likelihood, as the estimator).
dco <- rd("count-offset.txt")
pf <- glm(yo ~ x1 + x2 + offset(lex), family = poisson, data = dco, control = ctl)
ps <- glm(yo ~ x1 + offset(lex), family = poisson, data = dco, control = ctl)
res <- c(res, chisq_row("poisson.omit", coef(ps), coef(pf), vcov(pf), 3))
nf <- glm.nb(yo ~ x1 + x2 + offset(lex), data = dco, control = glm.control(epsilon = 1e-14, maxit = 200))
ns <- glm.nb(yo ~ x2 + offset(lex), data = dco, control = glm.control(epsilon = 1e-14, maxit = 200))
Xo <- cbind(1, dco$x1, dco$x2)
nb_ll <- function(th) sum(dnbinom(dco$yo, size = exp(-th[4]), mu = exp(Xo %*% th[1:3] + dco$lex), log = TRUE))
th <- c(coef(nf), -log(nf$theta))
H <- optimHess(th, nb_ll, control = list(ndeps = rep(1e-5, 4)))
res <- c(res, chisq_row("negbin.omit", c(coef(ns), 1 / ns$theta), th[1:3], solve(-H)[1:3, 1:3], 2))

# AR(1) errors by Cochrane-Orcutt on the time-series table: y1 on const,
# y2, y3, omit y3; Wald F on the quasi-differenced regression.
v <- rd("var.txt")
co <- function(y, X) {
  T <- length(y); rho <- 0
  for (it in 1:1000) {
    b <- coef(lm(I(y[-1] - rho * y[-T]) ~ 0 + I(X[-1, ] - rho * X[-T, ])))
    u <- y - X %*% b
    rn <- sum(u[-1] * u[-T]) / sum(u[-T]^2)
    if (abs(rn - rho) < 1e-15) break
    rho <- rn
  }
  lm(I(y[-1] - rho * y[-T]) ~ 0 + I(X[-1, ] - rho * X[-T, ]))
}
af <- co(v$y1, cbind(1, v$y2, v$y3))
as <- co(v$y1, cbind(1, v$y2))
res <- c(res, f_row("ar1.omit", coef(as), coef(af), vcov(af), 3, df.residual(af)))

# Conditional-moment normality test of the binary probit on yb, x1, x2.
gpn <- glm(yb ~ x1 + x2, family = binomial(link = "probit"), data = db,
           control = glm.control(epsilon = 1e-15, maxit = 200))
Xn <- model.matrix(gpn)
z <- as.vector(Xn %*% coef(gpn))
P <- pnorm(z)
e <- dnorm(z) * (db$yb - P) / (P * (1 - P))
G <- cbind(e * Xn, (2 + z^2) * e, (3 * z + z^3) * e)
one <- rep(1, nrow(G))
LM <- nrow(G) - sum(residuals(lm(one ~ 0 + G))^2)
res <- c(res, kv("probit.cm", c(LM, pchisq(LM, 2, lower.tail = FALSE))))

# LM test of adding x3 to the OLS model of y on x1, x2: n R-squared of
# the residuals on x1, x2, x3.
mo2 <- lm(y ~ x1 + x2, data = d)
lmr <- nrow(d) * summary(lm(residuals(mo2) ~ d$x1 + d$x2 + d$x3))$r.squared
res <- c(res, kv("ols.add.lm", c(lmr, pchisq(lmr, 1, lower.tail = FALSE))))

writeLines(res, file.path(out, "addomit-results.txt"))
