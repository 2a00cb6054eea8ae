# Writes the reference numbers of adding and omitting regressors for the
# estimators beyond least squares to tests/fixtures/models/addomit-results.txt:
# the coefficients of the re-estimated model and the Wald test of the
# coefficients added or omitted (chi-square for the estimators with
# asymptotic inference, F = chi-square / q otherwise), on the larger model.
# Run from the top of the tree: Rscript scripts/make-addomit-fixtures.R
suppressMessages({ library(MASS); library(quantreg) })
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
rd <- function(name) read.table(file.path(out, name), header = TRUE)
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

d <- rd("small.txt"); n <- nrow(d)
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

writeLines(res, file.path(out, "addomit-results.txt"))
