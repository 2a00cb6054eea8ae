# Reference numbers for forecasts and added or omitted regressors of the
# limited dependent variable models: tests/fixtures/models/modelops-results.txt.
# The models are fitted on observations 1-180 of limdep.txt and forecast
# over 181-200; "add z1" is the model with z1, its Wald statistic
# (b/se)^2; "omit x2" the model without x2 and the Wald statistic of x2
# in the original model.
# Run from the top of the tree: Rscript scripts/make-model-ops-fixtures.R
suppressMessages({ library(AER); library(survival); library(MASS); library(quantreg); library(nnet); library(plm) })
source("scripts/model-ops-fixtures-common.R")
est <- d[1:180, ]
out <- d[181:200, ]
X <- function(dd, vars) cbind(1, as.matrix(dd[, vars]))
wald <- function(m, name) unname((coef(m)[name] / sqrt(diag(vcov(m)))[name])^2)

# Forecasts: the latent mean x'b (tobit, intreg), the median duration,
# the logistic curve of the fitted log-odds and the ordered index
mt <- tobit(yt ~ x1 + x2, left = 0, data = est)
add(kv("tobit.fc", X(out, c("x1", "x2")) %*% coef(mt)))
mi <- survreg(Surv(lo, hi, type = "interval2") ~ x1 + x2, data = est, dist = "gaussian")
add(kv("intreg.fc", X(out, c("x1", "x2")) %*% coef(mi)))
md <- survreg(Surv(dur, 1 - cens) ~ x1 + x2, data = est, dist = "weibull")
add(kv("duration.fc", predict(md, newdata = out, type = "quantile", p = 0.5)))
ml <- lm(log(ys / (100 - ys)) ~ x1 + x2, data = est)
add(kv("logistic.fc", 100 / (1 + exp(-predict(ml, newdata = out)))))
mo <- polr(factor(yo) ~ x1 + x2, data = est, method = "logistic")
add(kv("ologit.fc", as.matrix(out[, c("x1", "x2")]) %*% coef(mo)))

# add z1 and omit x2, over all 200 observations
addomit <- function(key, fit) {
  m0 <- fit(~ x1 + x2)
  ma <- fit(~ x1 + x2 + z1)
  mo <- fit(~ x1)
  add(kv(paste0(key, ".add.coeff"), coef(ma)), kv(paste0(key, ".add.wald"), wald(ma, "z1")),
      kv(paste0(key, ".omit.coeff"), coef(mo)), kv(paste0(key, ".omit.wald"), wald(m0, "x2")))
}
rhs <- function(f, lhs) update(f, paste(lhs, "~ ."))
addomit("tobit", function(f) tobit(rhs(f, "yt"), left = 0, data = d))
addomit("intreg", function(f) survreg(rhs(f, "Surv(lo, hi, type = 'interval2')"), data = d, dist = "gaussian"))
addomit("duration", function(f) survreg(rhs(f, "Surv(dur, 1 - cens)"), data = d, dist = "weibull"))
addomit("logistic", function(f) lm(rhs(f, "log(ys / (100 - ys))"), data = d))
# multinomial logit of ym = yb1 + 2 yb2: the coefficients outcome by
# outcome, the Wald statistic of a regressor over all its coefficients
d$ym <- d$yb1 + 2 * d$yb2
mn <- function(f) multinom(f, data = d, trace = FALSE, reltol = 1e-14, maxit = 1000, Hess = TRUE)
mwald <- function(m, name) {
  i <- grep(paste0(":", name, "$"), colnames(vcov(m)))
  b <- as.vector(t(coef(m)))[i]
  unname(drop(t(b) %*% solve(vcov(m)[i, i], b)))
}
mn0 <- mn(ym ~ x1 + x2); mna <- mn(ym ~ x1 + x2 + z1); mno <- mn(ym ~ x1)
add(kv("mnl.add.coeff", as.vector(t(coef(mna)))), kv("mnl.add.wald", mwald(mna, "z1")),
    kv("mnl.omit.coeff", as.vector(t(coef(mno)))), kv("mnl.omit.wald", mwald(mn0, "x2")))
# ARIMA(1,0,0) with regressors by exact maximum likelihood: R orders the
# AR coefficient first, the model here the constant
ar <- function(vars) {
  m <- arima(d$yt, order = c(1, 0, 0), xreg = as.matrix(d[, vars, drop = FALSE]), method = "ML",
             optim.control = list(maxit = 2000, reltol = 1e-14))
  b <- coef(m)
  c(b["intercept"], b["ar1"], b[vars])
}
add(kv("arima.add.coeff", ar(c("x1", "x2", "z1"))), kv("arima.omit.coeff", ar("x1")))
# ARMA lags 1 and 3 only: AR(3) with the second coefficient fixed at
# zero; the Wald statistics from the model with the variable
ar13 <- function(vars) {
  fixed <- c(NA, 0, NA, NA, rep(NA, length(vars)))
  arima(d$yt, order = c(3, 0, 0), xreg = as.matrix(d[, vars, drop = FALSE]), method = "ML", fixed = fixed,
        transform.pars = FALSE, optim.control = list(maxit = 2000, reltol = 1e-14))
}
ar13coef <- function(m, vars) { b <- coef(m); c(b["intercept"], b["ar1"], b["ar3"], b[vars]) }
ma <- ar13(c("x1", "x2", "z1")); m0 <- ar13(c("x1", "x2")); mo <- ar13("x1")
add(kv("arima13.add.coeff", ar13coef(ma, c("x1", "x2", "z1"))), kv("arima13.add.wald", wald(ma, "z1")),
    kv("arima13.omit.coeff", ar13coef(mo, "x1")), kv("arima13.omit.wald", wald(m0, "x2")))
# MIDAS with an unrestricted term mds(HX,1,3,0) on the list HX = dur yt2
# z1 (last sub-period first, so dur is lag 0): lag 1 is yt2, lag 2 z1,
# lag 3 the previous period's dur; the model is then least squares on
# those lags
d$L1 <- d$yt2; d$L2 <- d$z1; d$L3 <- c(NA, d$dur[-nrow(d)])
um <- function(f) lm(rhs(f, "ys"), data = d)
um0 <- um(~ x1 + x2 + L1 + L2 + L3); uma <- um(~ x1 + x2 + yt + L1 + L2 + L3); umo <- um(~ x1 + L1 + L2 + L3)
add(kv("midas.add.coeff", coef(uma)), kv("midas.add.wald", wald(uma, "yt")),
    kv("midas.omit.coeff", coef(umo)), kv("midas.omit.wald", wald(um0, "x2")))
# quantile regression: the coefficients only (the covariance differs by method)
add(kv("rq.add.coeff", coef(rq(ys ~ x1 + x2 + z1, tau = 0.5, data = d))),
    kv("rq.omit.coeff", coef(rq(ys ~ x1, tau = 0.5, data = d))))

# Fixed- and random-effects forecasts after the sample: the panel's firms
# 1-5 over 1935-1941 estimate the model, their years 1942-1944 are
# forecast (firm 6 is not in the sample and has no forecast). Fixed
# effects: the firm's intercept plus the slopes, with the standard error
# of the forecast from the regression on firm dummies; random effects
# (Swamy-Arora): x'b plus the firm's predicted effect, its mean residual
# shrunk by T s2u / (T s2u + s2e).
pd <- read.table(file.path(dir, "panel.txt"), header = TRUE)
pest <- pdata.frame(pd[pd$firm < 6 & pd$year <= 1941, ], index = c("firm", "year"))
pout <- pd[pd$firm < 6 & pd$year > 1941, ]
fe <- plm(inv ~ value + capital, data = pest, model = "within")
add(kv("panel.fe.fc", fixef(fe)[as.character(pout$firm)] + as.matrix(pout[, c("value", "capital")]) %*% coef(fe)))
dum <- lm(inv ~ value + capital + factor(firm), data = as.data.frame(pest))
pf <- predict(dum, newdata = transform(pout, firm = factor(firm)), se.fit = TRUE)
add(kv("panel.fe.se", sqrt(pf$se.fit^2 + pf$residual.scale^2)))
re <- plm(inv ~ value + capital, data = pest, model = "random", random.method = "swar")
s2 <- ercomp(re)$sigma2
e <- as.numeric(pest$inv) - cbind(1, as.numeric(pest$value), as.numeric(pest$capital)) %*% coef(re)
ebar <- tapply(e, as.character(index(pest)$firm), mean)
Ti <- tapply(e, as.character(index(pest)$firm), length)
blup <- Ti * s2["id"] / (Ti * s2["id"] + s2["idios"]) * ebar
add(kv("panel.re.fc", drop(X(pout, c("value", "capital")) %*% coef(re)) + blup[as.character(pout$firm)]))

# Regression with autoregressive errors at lags 1 and 4 (ar 1 4 ; ya X):
# a series of its own, ar-errors.txt, with u = 0.5 u(-1) + 0.3 u(-4) + e.
# Iterated Cochrane-Orcutt converges to the conditional least squares fit,
# which arima's CSS gives with the AR lags 2 and 3 fixed at 0; its
# forecasts of 181-200 carry the errors' autoregression forward.
set.seed(20261229)
na <- 200
ea <- rnorm(na)
ua <- numeric(na)
for (t in 1:na) ua[t] <- ea[t] + (if (t > 1) 0.5 * ua[t - 1] else 0) + (if (t > 4) 0.3 * ua[t - 4] else 0)
xa1 <- round(rnorm(na), 4)
xa2 <- round(runif(na), 4)
ya <- round(1 + 0.5 * xa1 - xa2 + ua, 6)
write.table(data.frame(ya = ya, x1 = xa1, x2 = xa2), file.path(dir, "ar-errors.txt"), row.names = FALSE, quote = FALSE)
xr <- cbind(x1 = xa1, x2 = xa2)
ma <- arima(ya[1:180], order = c(4, 0, 0), xreg = xr[1:180, ], fixed = c(NA, 0, 0, NA, NA, NA, NA),
            method = "CSS", transform.pars = FALSE, optim.control = list(reltol = 1e-14, maxit = 10000))
add(kv("arerr.coeff", coef(ma)[c("intercept", "x1", "x2", "ar1", "ar4")]),
    kv("arerr.fc", predict(ma, n.ahead = 20, newxreg = xr[181:200, ])$pred))

writeLines(res, file.path(dir, "modelops-results.txt"))
