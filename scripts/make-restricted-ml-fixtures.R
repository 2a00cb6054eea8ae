# Reference numbers for restricted estimates of models fitted by maximum
# likelihood: tests/fixtures/models/restricted-ml-results.txt. Each model
# of limdep.txt (all 200 observations, regressors const x1 x2) is fitted
# under two restrictions written into its design: "A", b[x1] = b[x2], by the
# regressor x1 + x2; "B", b[x1] = 0.5, by the offset 0.5 x1. The results
# are the coefficients (const, x1, x2, then the model's other parameters),
# their standard errors (0 for a fixed one) and the log-likelihood; and the
# same for restricted 2SLS, a Heckit model, GARCH and MIDAS. Models whose
# likelihood no R package here fits (multinomial logit and probit,
# bivariate probit) are maximised over the free parameters of the
# restrictions by free_max.
# Run from the top of the tree: Rscript scripts/make-restricted-ml-fixtures.R
suppressMessages({ library(AER); library(survival); library(MASS) })
source("scripts/model-ops-fixtures-common.R")

d$s12 <- d$x1 + d$x2
d$off <- 0.5 * d$x1
# the right-hand side of each case, and its coefficients and standard
# errors (of const and the free slope) spread over const, x1, x2
rhs <- c(A = "~ s12", B = "~ x2 + offset(off)")
spread <- function(case, b) if (case == "A") c(b[1], b[2], b[2]) else c(b[1], 0.5, b[2])
spread_se <- function(case, s) if (case == "A") c(s[1], s[2], s[2]) else c(s[1], 0, s[2])
put <- function(key, case, b, se, extra_b = NULL, extra_se = NULL, lnl) {
  k <- paste0(key, ".", case)
  add(kv(paste0(k, ".coeff"), unname(c(spread(case, b), extra_b))),
      kv(paste0(k, ".se"), unname(c(spread_se(case, se), extra_se))),
      kv(paste0(k, ".lnl"), as.numeric(lnl)))
}
f <- function(lhs, case) as.formula(paste(lhs, rhs[[case]]))
ctl <- glm.control(epsilon = 1e-15, maxit = 200)
sctl <- survreg.control(rel.tolerance = 1e-13, maxiter = 200)

for (case in c("A", "B")) {
  for (link in c("logit", "probit")) {
    m <- glm(f("yb1", case), family = binomial(link), data = d, control = ctl)
    put(link, case, coef(m), sqrt(diag(vcov(m))), lnl = logLik(m))
  }
  m <- glm(f("yc", case), family = poisson, data = d, control = ctl)
  put("poisson", case, coef(m), sqrt(diag(vcov(m))), lnl = logLik(m))
  # with an offset of its own besides the restriction's
  m <- glm(update(f("yc", case), ~ . + offset(log(1 + z1^2))), family = poisson, data = d, control = ctl)
  put("poisson_off", case, coef(m), sqrt(diag(vcov(m))), lnl = logLik(m))

  # negative binomial (NB2): alpha = 1/theta, the covariance from the
  # Hessian of the whole likelihood in (b, log alpha), alpha's by the delta
  # method
  m <- glm.nb(f("yc", case), data = d, control = ctl)
  mf <- model.frame(m)
  Z <- model.matrix(m)
  o <- if (is.null(model.offset(mf))) 0 else model.offset(mf)
  y <- model.response(mf)
  nb_ll <- function(th) {
    mu <- exp(drop(Z %*% th[-length(th)]) + o)
    sum(dnbinom(y, size = exp(-th[length(th)]), mu = mu, log = TRUE))
  }
  th <- c(coef(m), -log(m$theta))
  V <- solve(-optimHess(th, nb_ll, control = list(ndeps = rep(1e-5, length(th)))))
  J <- diag(c(rep(1, length(th) - 1), exp(th[length(th)])))
  s <- sqrt(diag(J %*% V %*% J))
  put("negbin", case, coef(m), s[-length(s)], 1 / m$theta, s[length(s)], lnl = logLik(m))

  # tobit, interval and Weibull duration: sigma is the scale, its standard
  # error scale times that of log scale
  scale_put <- function(key, m, V = vcov(m)) {
    s <- sqrt(diag(V))
    put(key, case, coef(m), s[seq_along(coef(m))], m$scale, m$scale * s[length(s)], lnl = logLik(m))
  }
  mt <- tobit(f("yt", case), left = 0, data = d, control = sctl)
  scale_put("tobit", mt)
  scale_put("tobit_qml", mt, sandwich::sandwich(mt))   # QML standard errors
  scale_put("intreg", survreg(f("Surv(lo, hi, type = 'interval2')", case), data = d, dist = "gaussian",
                              control = sctl))
  scale_put("duration", survreg(f("Surv(dur, 1 - cens)", case), data = d, dist = "weibull", control = sctl))

  # ordered logit and probit: no constant; the cut points follow the slopes
  for (method in c("logistic", "probit")) {
    rh <- if (case == "A") "~ s12" else "~ x2 + offset(off)"
    m <- polr(as.formula(paste("factor(yo)", rh)), data = d, method = method, Hess = TRUE,
              control = list(reltol = 1e-15, maxit = 2000))
    # the covariance from the numeric Hessian of the likelihood in
    # (b, cut points) at polr's estimates
    Z <- if (case == "A") cbind(d$s12) else cbind(d$x2)
    o <- if (case == "A") 0 else d$off
    cdf <- if (method == "logistic") plogis else pnorm
    o_ll <- function(th) {
      eta <- drop(Z %*% th[1]) + o
      cuts <- c(-Inf, th[-1], Inf)
      sum(log(cdf(cuts[d$yo + 2] - eta) - cdf(cuts[d$yo + 1] - eta)))
    }
    th <- c(coef(m), m$zeta)
    s <- sqrt(diag(solve(-optimHess(th, o_ll, control = list(ndeps = rep(1e-5, length(th)))))))
    b <- coef(m)
    bs <- if (case == "A") c(b[1], b[1]) else c(0.5, b[1])
    ss <- if (case == "A") c(s[1], s[1]) else c(0, s[1])
    k <- paste0(if (method == "logistic") "ologit" else "oprobit", ".", case)
    add(kv(paste0(k, ".coeff"), unname(c(bs, m$zeta))), kv(paste0(k, ".se"), unname(c(ss, s[-1]))),
        kv(paste0(k, ".lnl"), as.numeric(logLik(m))))
  }
}

# restricted 2SLS of yt on const x1 x2 with the instruments const x1 z1
# ys: the restrictions written into the regressors (A) or the dependent
# variable (B); no log-likelihood; "tsls" with the classical covariance,
# "tsls_hc1" with HC1 robust standard errors
for (case in c("A", "B")) {
  m <- if (case == "A") ivreg(yt ~ s12 | x1 + z1 + ys, data = d) else ivreg(I(yt - off) ~ x2 | x1 + z1 + ys, data = d)
  for (k in paste0(c("tsls.", "tsls_hc1."), case)) {
    V <- if (grepl("hc1", k)) sandwich::vcovHC(m, type = "HC1") else vcov(m)
    add(kv(paste0(k, ".coeff"), unname(spread(case, coef(m)))),
        kv(paste0(k, ".se"), unname(spread_se(case, sqrt(diag(V))))))
  }
}

# ARIMA of yt with the regressors, exact maximum likelihood: "arima"
# ARIMA(1,0,0); "arima13" AR lags 1 and 3, "arima13ma2" those with the MA
# lag 2, the lags left out fixed at 0. Our order is const, the AR lags, the
# MA lags, x1, x2 (R puts the ARMA coefficients first).
arima_cases <- list(arima = list(p = 1, q = 0, ar = 1, ma = integer(0)),
                    arima13 = list(p = 3, q = 0, ar = c(1, 3), ma = integer(0)),
                    arima13ma2 = list(p = 3, q = 2, ar = c(1, 3), ma = 2))
for (key in names(arima_cases)) {
  ac <- arima_cases[[key]]
  arma_fixed <- c(ifelse(seq_len(ac$p) %in% ac$ar, NA, 0), ifelse(seq_len(ac$q) %in% ac$ma, NA, 0))
  arma_names <- c(paste0("ar", ac$ar), if (length(ac$ma)) paste0("ma", ac$ma))
  for (case in c("A", "B")) {
    xr <- if (case == "A") cbind(s12 = d$s12) else cbind(x1 = d$x1, x2 = d$x2)
    fx <- c(arma_fixed, NA, if (case == "A") NA else c(0.5, NA))
    m <- arima(d$yt, order = c(ac$p, 0, ac$q), xreg = xr, method = "ML", fixed = fx, transform.pars = FALSE,
               optim.control = list(maxit = 5000, reltol = 1e-15))
    b <- coef(m)
    se <- setNames(rep(0, length(b)), names(b))   # a fixed coefficient has none
    se[colnames(m$var.coef)] <- sqrt(diag(m$var.coef))
    k <- paste0(key, ".", case)
    sl <- if (case == "A") c(b["s12"], b["s12"]) else b[c("x1", "x2")]
    ss <- if (case == "A") c(se["s12"], se["s12"]) else se[c("x1", "x2")]
    add(kv(paste0(k, ".coeff"), unname(c(b["intercept"], b[arma_names], sl))),
        kv(paste0(k, ".se"), unname(c(se["intercept"], se[arma_names], ss))),
        kv(paste0(k, ".lnl"), m$loglik))
  }
}

# Heckit by maximum likelihood (yh seen where sel = 1; selection on
# const x1 z1), maximised here in (b, g, atanh rho, log sigma): "A" as
# above on the outcome equation, "C" the selection slope of z1 held at
# 0.5. The coefficients are b, lambda = rho sigma, g.
heck_fit <- function(Xo, oo, Zs, os) {
  s1 <- d$sel == 1
  ko <- ncol(Xo)
  ll <- function(th) {
    b <- th[1:ko]; g <- th[ko + 1:ncol(Zs)]
    rho <- tanh(th[length(th) - 1]); sg <- exp(th[length(th)])
    zg <- drop(Zs %*% g) + os
    e <- (d$yh - drop(Xo %*% b) - oo)[s1] / sg
    sum(pnorm(-zg[!s1], log.p = TRUE)) +
      sum(pnorm((zg[s1] + rho * e) / sqrt(1 - rho^2), log.p = TRUE) + dnorm(e, log = TRUE) - log(sg))
  }
  b0 <- coef(lm.fit(Xo[s1, , drop = FALSE], (d$yh - oo)[s1]))
  g0 <- coef(glm.fit(Zs, d$sel, family = binomial("probit"), offset = os))
  th <- c(b0, g0, 0, log(sd(d$yh[s1])))
  for (i in 1:3) th <- optim(th, ll, method = "BFGS", control = list(fnscale = -1, reltol = 1e-15, maxit = 5000))$par
  # Newton steps on the numeric gradient and Hessian finish the maximum
  gr <- function(th) sapply(seq_along(th), function(j) {
    h <- 1e-6 * (1 + abs(th[j])); e <- replace(0 * th, j, h); (ll(th + e) - ll(th - e)) / (2 * h)
  })
  for (i in 1:5) th <- th - solve(optimHess(th, ll, gr), gr(th))
  V <- solve(-optimHess(th, ll, gr))
  list(th = th, V = V, lnl = ll(th), ko = ko)
}
heck_put <- function(case, f, bmap, gmap) {
  n <- length(f$th); ko <- f$ko
  rho <- tanh(f$th[n - 1]); sg <- exp(f$th[n])
  dl <- replace(0 * f$th, c(n - 1, n), c((1 - rho^2) * sg, rho * sg))
  s <- sqrt(diag(f$V))
  b <- f$th[1:ko]; g <- f$th[ko + 1:(n - 2 - ko)]
  k <- paste0("heckit.", case)
  add(kv(paste0(k, ".coeff"), unname(c(bmap(b), rho * sg, gmap(g)))),
      kv(paste0(k, ".se"), unname(c(bmap(s[1:ko], TRUE), sqrt(drop(dl %*% f$V %*% dl)), gmap(s[ko + 1:(n - 2 - ko)], TRUE)))),
      kv(paste0(k, ".lnl"), f$lnl))
}
one <- rep(1, nrow(d))
d$yh[d$sel == 0] <- 0   # not seen: any number, the likelihood does not use it
Zsel <- cbind(one, d$x1, d$z1)
heck_put("A", heck_fit(cbind(one, d$s12), 0, Zsel, 0), function(b, se = FALSE) c(b[1], b[2], b[2]),
         function(g, se = FALSE) g)
heck_put("C", heck_fit(cbind(one, d$x1, d$x2), 0, cbind(one, d$x1), 0.5 * d$z1), function(b, se = FALSE) b,
         function(g, se = FALSE) c(g, if (se) 0 else 0.5))

# multinomial logit of ym = yb1 + 2 yb2 (base 0), coefficients outcome by
# outcome (const x1 x2 for 1, 2, 3): "M" the slope of x1 equal for
# outcomes 1 and 2 (b[2] = b[5]), "N" that slope for outcome 1 held at 0.5.
# The free parameters t give all nine by full(t); optim then Newton steps
# on the numeric derivatives find the maximum.
d$ym <- d$yb1 + 2 * d$yb2
Xm <- cbind(1, d$x1, d$x2)
mnl_ll <- function(b) {
  E <- cbind(0, Xm %*% matrix(b, 3, 3))
  sum(E[cbind(seq_len(nrow(E)), d$ym + 1)] - log(rowSums(exp(E))))
}
# The maximum of a log-likelihood ll_full over the free parameters t of
# the coefficients full(t): optim (quietly: its line searches may try
# values where a likelihood is not defined), then Newton steps on numeric
# derivatives, the covariance of t from the Hessian.
free_max <- function(ll_full, full, nfree) {
  ll <- function(t) ll_full(full(t))
  t <- suppressWarnings(optim(rep(0, nfree), ll, method = "BFGS",
                              control = list(fnscale = -1, reltol = 1e-15, maxit = 5000))$par)
  gr <- function(t) sapply(seq_along(t), function(j) {
    h <- 1e-6 * (1 + abs(t[j])); e <- replace(0 * t, j, h); (ll(t + e) - ll(t - e)) / (2 * h)
  })
  for (i in 1:5) t <- t - solve(optimHess(t, ll, gr), gr(t))
  stopifnot(max(abs(gr(t))) < 1e-6)
  list(t = t, V = solve(-optimHess(t, ll, gr)), ll = ll(t))
}
# The keys of a restricted fit: full(t), the standard errors of full(t)
# (the free ones, the tied or fixed ones) and the log-likelihood.
put_free <- function(k, f, full) {
  J <- sapply(seq_along(f$t), function(j) full(replace(0 * f$t, j, 1)) - full(0 * f$t))
  add(kv(paste0(k, ".coeff"), full(f$t)), kv(paste0(k, ".se"), sqrt(pmax(diag(J %*% f$V %*% t(J)), 0))),
      kv(paste0(k, ".lnl"), f$ll))
}
mnl_fit <- function(case, full) put_free(paste0("mnl.", case), free_max(mnl_ll, full, 8), full)
mnl_fit("M", function(t) c(t[1:4], t[2], t[5:8]))
mnl_fit("N", function(t) c(t[1], 0.5, t[2:8]))

# bivariate probit of yb1 and yb2, each on const x1 x2, with atanh rho
# last (b[1:3], b[4:6], b[7]): "d" the slopes of x1 equal across the
# equations (b[2] = b[5]), "e" the slope of x2 in the first held at 0.5,
# "r" rho = 0 (the two probits apart). The bivariate normal probabilities
# by Plackett's identity, Phi2(h, k, r) = Phi(h) Phi(k) + the integral over
# 0..r of the bivariate density, with 64-point Gauss-Legendre quadrature.
gl <- local({
  q <- 64; b <- (1:(q - 1)) / sqrt(4 * (1:(q - 1))^2 - 1)
  Jm <- matrix(0, q, q); Jm[cbind(1:(q - 1), 2:q)] <- b; Jm[cbind(2:q, 1:(q - 1))] <- b
  ev <- eigen(Jm, symmetric = TRUE)
  list(x = ev$values, w = 2 * ev$vectors[1, ]^2)
})
pbvn <- function(h, k, r) {
  s <- r * outer(rep(1, length(h)), (gl$x + 1) / 2)   # row i: the nodes over 0..r[i]
  dens <- exp(-(h^2 - 2 * s * h * k + k^2) / (2 * (1 - s^2))) / (2 * pi * sqrt(1 - s^2))
  pnorm(h) * pnorm(k) + r / 2 * drop(dens %*% gl$w)
}
# against the other integral form, over the first variable
for (hkr in list(c(0.3, -0.8, 0.5), c(-1.2, 0.4, -0.6), c(1.5, 1.1, 0.2))) {
  h <- hkr[1]; k <- hkr[2]; r <- hkr[3]
  alt <- integrate(function(x) dnorm(x) * pnorm((k - r * x) / sqrt(1 - r^2)), -Inf, h, rel.tol = 1e-13)$value
  stopifnot(abs(pbvn(h, k, r) - alt) < 1e-12)
}
q1 <- 2 * d$yb1 - 1; q2 <- 2 * d$yb2 - 1
bp_ll <- function(b) {
  rho <- tanh(b[7])
  sum(log(pbvn(q1 * drop(Xm %*% b[1:3]), q2 * drop(Xm %*% b[4:6]), q1 * q2 * rho)))
}
# the restricted fit, and the likelihood-ratio test of rho = 0 under the
# same restrictions (null: the restrictions with atanh rho = 0 besides)
bp_fit <- function(case, full, nfree, null = NULL) {
  f <- free_max(bp_ll, full, nfree)
  k <- paste0("biprobit.", case)
  put_free(k, f, full)
  if (!is.null(null)) add(kv(paste0(k, ".lr_rho"), 2 * (f$ll - free_max(bp_ll, null, nfree - 1)$ll)))
  invisible(f$ll)
}
bp_fit("d", function(t) c(t[1:4], t[2], t[5:6]), 6, function(t) c(t[1:4], t[2], t[5], 0))
bp_fit("e", function(t) c(t[1:2], 0.5, t[3:6]), 6, function(t) c(t[1:2], 0.5, t[3:5], 0))
lr <- bp_fit("r", function(t) c(t, 0), 6)
# with rho = 0 the likelihood is that of the two probits apart
pr <- lapply(c("yb1", "yb2"), function(v) glm(as.formula(paste(v, "~ x1 + x2")), family = binomial("probit"),
                                               data = d, control = ctl))
stopifnot(abs(lr - sum(sapply(pr, logLik))) < 1e-8)

# multinomial probit of the same ym, simulated as the estimator does it
# (the same draws for the restricted fit as for the unrestricted one), under
# the restrictions M and N of the multinomial logit
source("scripts/mnprobit-ghk.R")
mnp <- mnp_simulator(Xm, d$ym, 4)
for (case in c("M", "N")) {
  full <- if (case == "M") function(t) c(t[1:4], t[2], t[5:8]) else function(t) c(t[1], 0.5, t[2:8])
  put_free(paste0("mnp.", case), free_max(mnp$ll, full, 8), full)
}

# multiple-precision least squares: least squares on the restricted designs
# (so for the logistic model on the log-odds of ys / 100); AR(1) errors, by
# Cochrane-Orcutt, at the rho that minimises the sum of squares of the
# quasi-differenced restricted regression (all 200 observations as a time
# series), the standard errors that regression's
d$lodds <- log(d$ys / (100 - d$ys))
co_fit <- function(case) {
  n <- nrow(d)
  qd <- function(v, rho) v[-1] - rho * v[-n]
  fit <- function(rho) {
    y <- qd(d$yt, rho) - if (case == "B") qd(d$off, rho) else 0
    x <- if (case == "A") qd(d$s12, rho) else qd(d$x2, rho)
    lm(y ~ 0 + I(rep(1 - rho, n - 1)) + x)
  }
  rho <- optimize(function(r) sum(resid(fit(r))^2), c(-0.99, 0.99), tol = 1e-12)$minimum
  fit(rho)
}
for (case in c("A", "B")) {
  m <- lm(f("yt", case), data = d)
  put("mpols", case, coef(m), sqrt(diag(vcov(m))), lnl = logLik(m))
  m <- lm(f("lodds", case), data = d)
  add(kv(paste0("logistic.", case, ".coeff"), unname(spread(case, coef(m)))),
      kv(paste0("logistic.", case, ".se"), unname(spread_se(case, sqrt(diag(vcov(m)))))))
  m <- co_fit(case)
  add(kv(paste0("ar1.", case, ".coeff"), unname(spread(case, coef(m)))),
      kv(paste0("ar1.", case, ".se"), unname(spread_se(case, sqrt(diag(vcov(m)))))))
}

# Linear panel models of panel.txt (inv on const value capital; 6 firms,
# 10 years) under "P", b[value] = b[capital] (the regressor value +
# capital), and "Q", b[value] = 0.05 (the offset 0.05 value): pooled OLS;
# fixed effects, the slopes from the regression with a dummy per firm and
# the constant, the mean firm's intercept, from the regression on the
# deviations from the firm means plus the overall means with that
# regression's standard errors rescaled to the dummies' degrees of freedom;
# random effects, by least squares on the data quasi-demeaned with the
# theta of the unrestricted model.
suppressMessages(library(plm))
pd <- read.table(file.path(dir, "panel.txt"), header = TRUE)
pd$s12 <- pd$value + pd$capital
pd$yq <- pd$inv - 0.05 * pd$value
prhs <- c(P = "s12", Q = "capital")
plhs <- c(P = "inv", Q = "yq")
pspread <- function(case, b, se = FALSE) if (case == "P") c(b[1], b[2], b[2]) else c(b[1], if (se) 0 else 0.05, b[2])
pput <- function(key, case, b, s, lnl = NULL) {
  k <- paste0(key, ".", case)
  add(kv(paste0(k, ".coeff"), unname(pspread(case, b))), kv(paste0(k, ".se"), unname(pspread(case, s, TRUE))))
  if (!is.null(lnl)) add(kv(paste0(k, ".lnl"), as.numeric(lnl)))
}
unit_mean <- function(x) ave(x, pd$firm)
for (case in c("P", "Q")) {
  y <- pd[[plhs[[case]]]]; x <- pd[[prhs[[case]]]]
  m <- lm(y ~ x)
  pput("pooled", case, coef(m), sqrt(diag(vcov(m))), logLik(m))

  dum <- lm(y ~ x + factor(pd$firm))
  yw <- y - unit_mean(y) + mean(y); xw <- x - unit_mean(x) + mean(x)
  w <- lm(yw ~ xw)
  stopifnot(abs(coef(w)[2] - coef(dum)[2]) < 1e-10 * abs(coef(dum)[2]))
  sw <- sqrt(diag(vcov(w)) * df.residual(w) / df.residual(dum))
  pput("fe", case, c(coef(w)[1], coef(dum)[2]), c(sw[1], sqrt(diag(vcov(dum)))[2]), logLik(dum))

  re <- plm(inv ~ value + capital, data = pd, index = c("firm", "year"), model = "random")
  th <- as.numeric(ercomp(re)$theta)
  r <- lm(I(y - th * unit_mean(y)) ~ 0 + I(rep(1 - th, nrow(pd))) + I(x - th * unit_mean(x)))
  pput("re", case, coef(r), sqrt(diag(vcov(r))))
}

# GARCH(1,1) of z1 on const x1 x2 (all 200 observations), the likelihood
# written here: h_t = a0 + a1 u_{t-1}^2 + b1 h_{t-1}, with u^2 and h before
# the sample the mean of u^2 at the coefficients. Under "A" and "B" as
# above and "V", alpha(1) + beta(1) = 0.95. Maximised in the free
# parameters t (b = full(t)) from the unrestricted estimates brought onto
# the restrictions, then Newton steps on numeric derivatives; the
# covariance from the numeric Hessian, and for "garch_qml" the sandwich
# H^-1 (G'G) H^-1 with the per-observation scores G.
Xg <- cbind(1, d$x1, d$x2)
garch_contrib <- function(b) {
  v <- b[4:6]
  if (v[1] <= 0 || any(v[2:3] < 0)) return(rep(NA, nrow(d)))
  u <- drop(d$z1 - Xg %*% b[1:3])
  mv <- mean(u^2)
  h <- numeric(length(u))
  for (t in seq_along(u)) h[t] <- v[1] + v[2] * (if (t > 1) u[t - 1]^2 else mv) + v[3] * (if (t > 1) h[t - 1] else mv)
  -0.5 * (log(2 * pi) + log(h) + u^2 / h)
}
garch_ll <- function(b) sum(garch_contrib(b))
num_grad <- function(f, t) sapply(seq_along(t), function(j) {
  h <- 1e-6 * (1 + abs(t[j])); e <- replace(0 * t, j, h); (f(t + e) - f(t - e)) / (2 * h)
})
garch_max <- function(full, t0) {
  ll <- function(t) { r <- garch_ll(full(t)); if (is.na(r)) -1e10 else r }
  t <- t0
  for (m in c("BFGS", "Nelder-Mead", "BFGS")) {
    t <- optim(t, ll, method = m, control = list(fnscale = -1, reltol = 1e-15, maxit = 20000))$par
  }
  gr <- function(t) num_grad(ll, t)
  for (i in 1:5) t <- t - solve(optimHess(t, ll, gr), gr(t))
  t
}
garch_put <- function(key, full, t, robust) {
  ll <- function(t) garch_ll(full(t))
  H <- optimHess(t, ll, function(t) num_grad(ll, t), control = list(ndeps = 1e-5 * (1 + abs(t))))
  V <- solve(-H)
  if (robust) {
    G <- sapply(seq_along(t), function(j) {
      h <- 1e-6 * max(1, abs(t[j])); e <- replace(0 * t, j, h)
      (garch_contrib(full(t + e)) - garch_contrib(full(t - e))) / (2 * h)
    })
    V <- V %*% crossprod(G) %*% V
  }
  J <- sapply(seq_along(t), function(j) full(replace(0 * t, j, 1)) - full(0 * t))
  add(kv(paste0(key, ".coeff"), full(t)), kv(paste0(key, ".se"), sqrt(pmax(diag(J %*% V %*% t(J)), 0))),
      kv(paste0(key, ".lnl"), ll(t)))
}
ols <- lm.fit(Xg, d$z1)
g0 <- c(coef(ols), 0.2 * mean(ols$residuals^2), 0.1, 0.7)
bu <- garch_max(function(t) t, g0)
garch_cases <- list(
  A = list(full = function(t) c(t[1:2], t[2:5]), free = function(b) b[-3]),
  B = list(full = function(t) c(t[1], 0.5, t[2:5]), free = function(b) b[-2]),
  V = list(full = function(t) c(t[1:4], 0.95 - t[5], t[5]), free = function(b) b[-5]))
for (case in names(garch_cases)) {
  gc <- garch_cases[[case]]
  # the unrestricted estimates projected onto the restrictions
  Rm <- gc$full(rep(0, 5)); Nm <- sapply(1:5, function(j) gc$full(replace(rep(0, 5), j, 1)) - Rm)
  t0 <- qr.solve(Nm, bu - Rm)
  t <- garch_max(gc$full, t0)
  garch_put(paste0("garch.", case), gc$full, t, FALSE)
  if (case == "A") garch_put("garch_qml.A", gc$full, t, TRUE)
}

# MIDAS regressions of ym = yt + 1.5 (0.5 z1 + 0.3 dur + 0.2 hx2), hx2 =
# sin(0.7 t), on const x1 x2 and the lags 0-2 of the monthly list
# (z1 dur hx2) of the quarterly data: lag 0 is z1, lag 1 dur, lag 2 hx2.
# "midas" has a coefficient per lag, "midas_ea" a slope times the
# normalized exponential Almon weights of two parameters. Under "A" and
# "B" as above, "H" the coefficients of lags 1 and 2 equal (b[5] = b[6]),
# "S" the second Almon parameter at 0 (b[6] = 0) and "T" the slope at 1.5
# (b[4] = 1.5). Least squares in the free parameters t (p = full(t)) from
# the estimator's own start (the mean of the lags in place of the term)
# brought onto the restrictions, by optim and Gauss-Newton steps; the
# covariance s^2 (J'J)^-1 in t, with s^2 = SSR / (n - free parameters).
hx2 <- sin(0.7 * seq_len(nrow(d)))
ym_ <- d$yt + 1.5 * (0.5 * d$z1 + 0.3 * d$dur + 0.2 * hx2)
Lm_ <- cbind(d$z1, d$dur, hx2)
Xm3_ <- cbind(1, d$x1, d$x2)
nealmon <- function(th, K) {
  s <- rep(0, K)
  for (j in seq_along(th)) s <- s + th[j] * (1:K)^j
  w <- exp(s - max(s))
  w / sum(w)
}
midas_fitted <- function(key, Xm3, Lm) switch(key,
  midas = function(p) drop(Xm3 %*% p[1:3] + Lm %*% p[4:6]),
  midas_ea = function(p) drop(Xm3 %*% p[1:3] + p[4] * Lm %*% nealmon(p[5:6], 3)))
midas_start <- function(key, Xm3, Lm, ym) {
  b <- coef(lm.fit(cbind(Xm3, if (key == "midas") Lm else rowMeans(Lm)), ym))
  if (key == "midas") b else c(b, 0, 0)
}
midas_cases <- list(
  A = function(t) c(t[1:2], t[2:5]),
  B = function(t) c(t[1], 0.5, t[2:5]),
  H = function(t) c(t[1:5], t[5]),
  S = function(t) c(t[1:5], 0),
  T = function(t) c(t[1:3], 1.5, t[4:5]))
midas_jac <- function(f, t) sapply(seq_along(t), function(j) {
  h <- 1e-6 * max(1, abs(t[j])); e <- replace(0 * t, j, h); (f(t + e) - f(t - e)) / (2 * h)
})
midas_put <- function(key, case, Xm3 = Xm3_, Lm = Lm_, ym = ym_, name = key) {
  full <- midas_cases[[case]]
  fit <- function(t) midas_fitted(key, Xm3, Lm)(full(t))
  ssr <- function(t) sum((ym - fit(t))^2)
  b0 <- full(rep(0, 5)); Nm <- sapply(1:5, function(j) full(replace(rep(0, 5), j, 1)) - b0)
  t <- qr.solve(Nm, midas_start(key, Xm3, Lm, ym) - b0)
  for (m in c("BFGS", "Nelder-Mead", "BFGS")) {
    t <- optim(t, ssr, method = m, control = list(reltol = 1e-16, maxit = 20000))$par
  }
  for (i in 1:10) t <- t + qr.solve(midas_jac(fit, t), ym - fit(t))
  J <- midas_jac(fit, t)
  V <- ssr(t) / (length(ym) - length(t)) * solve(crossprod(J))
  k <- paste0(name, ".", case)
  add(kv(paste0(k, ".coeff"), full(t)), kv(paste0(k, ".se"), sqrt(pmax(diag(Nm %*% V %*% t(Nm)), 0))))
}
for (case in c("A", "B", "H")) midas_put("midas", case)
for (case in c("A", "B", "S", "T")) midas_put("midas_ea", case)
# "midas_hx": yt on the lags 2-4 of the list z1 ys dur (dur, then z1 and
# ys of the quarter before) over quarters 2-180, whose Almon weights are
# found inside their range only when the search does not leap from flat
# weights to their edge
prev <- function(v) c(NA, v[-length(v)])
hs <- 2:180
Lh <- cbind(d$dur, prev(d$z1), prev(d$ys))[hs, ]
for (case in c("B", "S")) midas_put("midas_ea", case, Xm3_[hs, ], Lh, d$yt[hs], "midas_hx")

# Least absolute deviations and quantile regression of ys: quantreg's rq on
# the restricted designs, the standard errors by the model's own method
# (the sparsity of the residuals, "iid", or with --robust the local
# densities, "nid")
suppressMessages(library(quantreg))
for (case in c("A", "B")) {
  for (rq_case in list(list("lad", 0.5, "iid"), list("rq25", 0.25, "iid"), list("rq_nid", 0.5, "nid"))) {
    # rq takes no offset: the restriction's goes into the response
    m <- rq(if (case == "A") ys ~ s12 else I(ys - off) ~ x2, tau = rq_case[[2]], data = d)
    s <- summary(m, se = rq_case[[3]], covariance = TRUE)
    k <- paste0(rq_case[[1]], ".", case)
    add(kv(paste0(k, ".coeff"), unname(spread(case, coef(m)))),
        kv(paste0(k, ".se"), unname(spread_se(case, sqrt(diag(s$cov))))))
  }
}

# Heteroskedasticity-corrected and ARCH(1) least squares of yt: weighted
# least squares on the restricted designs at the weights of the
# unrestricted model (from its OLS residuals): for HSK exp(-fitted log u^2)
# on the regressors and their squares, for ARCH 1/h of u^2 on its own lag
# (all 200 observations as a time series, the first one left out)
ols_u <- resid(lm(yt ~ x1 + x2, data = d))
d$w_hsk <- exp(-fitted(lm(log(ols_u^2) ~ x1 + x2 + I(x1^2) + I(x2^2), data = d)))
u2 <- ols_u^2
n <- nrow(d)
h <- fitted(lm(u2[-1] ~ u2[-n]))
da <- d[-1, ]
da$w_arch <- 1 / h
for (case in c("A", "B")) {
  for (w in list(list("hsk", d, "w_hsk"), list("arch", da, "w_arch"))) {
    m <- lm(f("yt", case), data = w[[2]], weights = w[[2]][[w[[3]]]])
    k <- paste0(w[[1]], ".", case)
    add(kv(paste0(k, ".coeff"), unname(spread(case, coef(m)))),
        kv(paste0(k, ".se"), unname(spread_se(case, sqrt(diag(vcov(m)))))))
  }
}

# AR errors at lags 1 and 4 (ar 1 4 ; yt X), by the iterated generalised
# Cochrane-Orcutt of the estimator written out here: least squares on the
# restricted design, the rhos from the autoregression of its residuals at
# the lags (no constant), least squares on the quasi-differenced data
# (observations 5-200), again until the sum of squares settles; the
# standard errors those of the last regression
gco_fit <- function(case) {
  lags <- c(1, 4); p <- max(lags); n <- nrow(d); rows <- (p + 1):n
  y <- d$yt - if (case == "B") d$off else 0
  X <- cbind(1, if (case == "A") d$s12 else d$x2)
  b <- qr.solve(X, y)
  prev <- Inf
  for (it in 1:500) {
    u <- drop(y - X %*% b)
    rho <- qr.solve(sapply(lags, function(l) u[rows - l]), u[rows])
    qd <- function(v) {
      v <- as.matrix(v)
      out <- v[rows, , drop = FALSE]
      for (j in seq_along(lags)) out <- out - rho[j] * v[rows - lags[j], , drop = FALSE]
      out
    }
    m <- lm(qd(y) ~ 0 + qd(X))
    b <- coef(m)
    ess <- sum(resid(m)^2)
    if (abs(ess - prev) <= 1e-15 * ess) break
    prev <- ess
  }
  m
}
for (case in c("A", "B")) {
  m <- gco_fit(case)
  add(kv(paste0("ar14.", case, ".coeff"), unname(spread(case, coef(m)))),
      kv(paste0("ar14.", case, ".se"), unname(spread_se(case, sqrt(diag(vcov(m)))))))
}

# Two-step IV GMM (tsls yt X ; const x1 z1 ys --gmm) restricted at the
# model's weights, the inverse of sum z z' u^2 of the unrestricted 2SLS
# residuals: b_r = b - B R'(R B R')^-1 (R b - q), B = (X'Z W Z'X)^-1, the
# covariance B - B R'(R B R')^-1 R B
Zg <- cbind(1, d$x1, d$z1, d$ys)
Xg <- cbind(1, d$x1, d$x2)
b2sls <- coef(ivreg(yt ~ x1 + x2 | x1 + z1 + ys, data = d))
Wg <- solve(crossprod(Zg * drop(d$yt - Xg %*% b2sls)))
Qg <- crossprod(Zg, Xg)
Bg <- solve(t(Qg) %*% Wg %*% Qg)
bg <- drop(Bg %*% t(Qg) %*% Wg %*% crossprod(Zg, d$yt))
for (case in c("A", "B")) {
  R <- if (case == "A") rbind(c(0, 1, -1)) else rbind(c(0, 1, 0))
  q <- if (case == "A") 0 else 0.5
  BR <- Bg %*% t(R)
  br <- drop(bg - BR %*% solve(R %*% BR, R %*% bg - q))
  Vr <- Bg - BR %*% solve(R %*% BR, t(BR))
  add(kv(paste0("ivgmm.", case, ".coeff"), br), kv(paste0("ivgmm.", case, ".se"), sqrt(pmax(diag(Vr), 0))))
}

# Restricted LIML (tsls yt X ; const x1 z1 ys --liml): the restrictions
# written into the design as for 2SLS, so that the transformed equation
# has one endogenous regressor (s12 or x2) and the constant; its LIML is
# the k-class fit at the least root k of |W'M1 W - k W'MZ W| = 0, W = [y,
# the endogenous regressor], M1 and MZ the residual makers of the constant
# and of the instruments, checked against a direct minimisation of the
# variance ratio u'u / u'MZ u. "liml": the covariance s^2 (G'(I - k MZ)
# G)^-1, s^2 = u'u / (n - 2); "liml_hc1": HC1 on the k-class regressors.
Zl <- cbind(1, d$x1, d$z1, d$ys)
MZ <- function(A) A - Zl %*% qr.solve(Zl, A)
least_root <- function(A, B) {
  Li <- solve(chol(B))
  min(eigen(t(Li) %*% A %*% Li, symmetric = TRUE)$values)
}
for (case in c("A", "B")) {
  y <- if (case == "A") d$yt else d$yt - d$off
  G <- cbind(1, if (case == "A") d$s12 else d$x2)
  W <- cbind(y, G[, 2])
  M1W <- sweep(W, 2, colMeans(W))
  k <- least_root(crossprod(M1W), crossprod(MZ(W)))
  Gs <- G - k * MZ(G)
  Hi <- solve(crossprod(Gs, G))
  b <- drop(Hi %*% crossprod(Gs, y))
  ratio <- function(t) { u <- y - G %*% t; sum(u^2) / sum(MZ(u)^2) }
  direct <- optim(b + c(0.1, -0.1), ratio, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
  stopifnot(max(abs(direct$par - b)) < 1e-5, abs(direct$value - k) < 1e-10)
  u <- drop(y - G %*% b)
  n <- length(y)
  V <- list(liml = sum(u^2) / (n - 2) * Hi,
            liml_hc1 = n / (n - 2) * Hi %*% crossprod(Gs * u) %*% Hi)
  for (key in names(V)) {
    k2 <- paste0(key, ".", case)
    add(kv(paste0(k2, ".coeff"), unname(spread(case, b))),
        kv(paste0(k2, ".se"), unname(spread_se(case, sqrt(diag(V[[key]]))))))
  }
}

writeLines(res, file.path(dir, "restricted-ml-results.txt"))
