# Data with holes and the estimates R makes on their complete observations
# (na.omit, the default of lm, glm, ivreg, tobit, rq and plm), written to
# tests/fixtures/models/: holes-cs.csv (a cross-section), holes-ts.csv (an
# annual series from 1961, holes inside the sample), holes-panel.csv (8
# units over 6 periods) and holes-results.txt.
# Run from the top of the tree: Rscript scripts/make-incomplete-fixtures.R
suppressMessages({
  library(AER)
  library(quantreg)
  library(plm)
})
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
res <- character(0)
add <- function(...) res <<- c(res, ...)

make_data <- function(n) {
  x1 <- round(rnorm(n, 5, 2), 3)
  x2 <- round(runif(n, 0, 4), 3)
  z1 <- round(0.6 * x2 + rnorm(n), 3)
  z2 <- round(rnorm(n), 3)
  v <- rnorm(n)
  x3 <- round(0.5 * x2 + 0.4 * z1 - 0.3 * z2 + 0.5 * v + rnorm(n, 0, 0.5), 3)
  y <- round(1 + 0.8 * x1 - 0.5 * x3 + v + rnorm(n), 3)
  yb <- as.numeric(-1 + 0.3 * x1 - 0.4 * x2 + rlogis(n) > 0)
  yc <- rpois(n, exp(0.1 + 0.15 * x1 - 0.2 * x2))
  yt <- round(pmax(0, -1 + 0.5 * x1 - 0.6 * x2 + rnorm(n, 0, 1.5)), 3)
  data.frame(y, x1, x2, x3, z1, z2, yb, yc, yt)
}

# Holes that each model meets differently: in the regressors every model
# uses, in one dependent variable or instrument only, and one at the start
punch <- function(d) {
  d$x1[c(7, 38)] <- NA
  d$y[15] <- NA
  d$x2[c(1, 30)] <- NA
  d$z1[44] <- NA
  d$yb[52] <- NA
  d$yc[33] <- NA
  d$yt[21] <- NA
  d
}

se <- function(m) sqrt(diag(vcov(m)))
ctl <- glm.control(epsilon = 1e-15, maxit = 200)

fit_all <- function(tag, d) {
  k <- function(what) paste0(tag, ".", what)
  o <- lm(y ~ x1 + x2, data = d)
  add(kv(k("ols.coeff"), coef(o)), kv(k("ols.se"), se(o)), kv(k("ols.nobs"), nobs(o)),
      kv(k("ols.ess"), sum(resid(o)^2)))
  iv <- ivreg(y ~ x1 + x3 | x1 + z1 + z2, data = d)
  add(kv(k("tsls.coeff"), coef(iv)), kv(k("tsls.se"), se(iv)), kv(k("tsls.nobs"), nobs(iv)))
  for (link in c("logit", "probit")) {
    g <- glm(yb ~ x1 + x2, family = binomial(link = link), data = d, control = ctl)
    add(kv(k(paste0(link, ".coeff")), coef(g)), kv(k(paste0(link, ".se")), se(g)),
        kv(k(paste0(link, ".nobs")), nobs(g)), kv(k(paste0(link, ".lnl")), as.numeric(logLik(g))))
  }
  p <- glm(yc ~ x1 + x2, family = poisson, data = d, control = ctl)
  add(kv(k("poisson.coeff"), coef(p)), kv(k("poisson.se"), se(p)), kv(k("poisson.nobs"), nobs(p)),
      kv(k("poisson.lnl"), as.numeric(logLik(p))))
  # the scale's standard error by the delta method, as the program reports sigma
  tb <- tobit(yt ~ x1 + x2, left = 0, data = d)
  s <- tb$scale; V <- vcov(tb); nb <- length(coef(tb))
  add(kv(k("tobit.coeff"), c(coef(tb), s)), kv(k("tobit.se"), c(se(tb)[1:nb], s * sqrt(V[nb + 1, nb + 1]))),
      kv(k("tobit.nobs"), nrow(na.omit(d[, c("yt", "x1", "x2")]))),
      kv(k("tobit.lnl"), as.numeric(logLik(tb))))
  # nls stops at its relative-offset tolerance: Gauss-Newton steps from
  # there pin the minimum down to the last digits
  nl <- nls(y ~ a + b * x1^g, data = d, start = list(a = 1, b = 1, g = 1),
            control = nls.control(tol = 1e-7, maxiter = 200))
  cc <- complete.cases(d[, c("y", "x1")])
  yy <- d$y[cc]; xx <- d$x1[cc]; th <- coef(nl)
  for (i in 1:50) {
    J <- cbind(1, xx^th[3], th[2] * xx^th[3] * log(xx))
    th <- th + solve(crossprod(J), crossprod(J, yy - th[1] - th[2] * xx^th[3]))[, 1]
  }
  J <- cbind(1, xx^th[3], th[2] * xx^th[3] * log(xx))
  s2 <- sum((yy - th[1] - th[2] * xx^th[3])^2) / (length(yy) - 3)
  add(kv(k("nls.coeff"), th), kv(k("nls.se"), sqrt(diag(s2 * solve(crossprod(J))))), kv(k("nls.nobs"), nobs(nl)))
  q <- rq(y ~ x1 + x2, tau = 0.5, data = d, method = "br")
  add(kv(k("lad.coeff"), coef(q)), kv(k("lad.nobs"), length(resid(q))),
      kv(k("lad.sar"), sum(abs(resid(q)))))
}

set.seed(20261228)
cs <- punch(make_data(80))
write.csv(cs, file.path(out, "holes-cs.csv"), row.names = FALSE, na = "NA")
fit_all("cs", cs)

ts <- punch(make_data(60))
write.csv(ts, file.path(out, "holes-ts.csv"), row.names = FALSE, na = "NA")
fit_all("ts", ts)

# Random effects (Swamy-Arora, plm's unbalanced form) on a panel with holes
N <- 8; T <- 6
pd <- data.frame(unit = rep(1:N, each = T), period = rep(1:T, N))
a <- rep(rnorm(N), each = T)
pd$x1 <- round(rnorm(N * T, 2, 1) + 0.5 * a, 3)
pd$x2 <- round(runif(N * T), 3)
pd$y <- round(1 + 0.7 * pd$x1 - 1.1 * pd$x2 + a + rnorm(N * T, 0, 0.8), 3)
pd$y[c(9, 30)] <- NA
pd$x1[c(17, 41)] <- NA
pd$x2[22] <- NA
write.csv(pd, file.path(out, "holes-panel.csv"), row.names = FALSE, na = "NA")
re <- plm(y ~ x1 + x2, data = pdata.frame(pd, index = c("unit", "period")),
          model = "random", random.method = "swar")
add(kv("panel.re.coeff", coef(re)), kv("panel.re.se", se(re)), kv("panel.re.nobs", nobs(re)))

writeLines(res, file.path(out, "holes-results.txt"))
