# Writes the reference values of the statistics tests into
# tests/fixtures/stats/. Run from the top of the tree:
#   Rscript scripts/make-stats-fixtures.R
# Needs r-base-core, r-cran-urca, r-cran-tseries, r-cran-nortest, r-cran-plm.
out <- "tests/fixtures/stats"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
fmt <- function(x) sprintf("%.17g", x)

## Distributions: "p|c code parm1 parm2 x-or-alpha value"
dist_lines <- character(0)
add <- function(kind, code, p1, p2, x, v) {
  dist_lines <<- c(dist_lines, paste(kind, code, fmt(p1), fmt(p2), fmt(x), fmt(v)))
}
# right tails, including far ones
for (x in c(-1.5, 0, 1.96, 5, 20)) add("p", 3, 0, 0, x, pnorm(x, lower.tail = FALSE))
for (a in list(c(5, 2.1), c(25, -0.7), c(1, 3), c(5, 30), c(200, 4))) add("p", 4, a[1], 0, a[2], pt(a[2], a[1], lower.tail = FALSE))
for (a in list(c(3, 5.2), c(1, 0.01), c(3, 200), c(50, 49))) add("p", 5, a[1], 0, a[2], pchisq(a[2], a[1], lower.tail = FALSE))
for (a in list(c(3, 20, 2.5), c(1, 1, 0.5), c(3, 20, 100), c(10, 200, 1))) add("p", 6, a[1], a[2], a[3], pf(a[3], a[1], a[2], lower.tail = FALSE))
for (a in list(c(0.5, 10, 8), c(0.1, 40, 15), c(0.3, 5, 0), c(0.5, 10, 10))) add("p", 7, a[1], a[2], a[3], pbinom(a[3] - 1, a[2], a[1], lower.tail = FALSE))
for (a in list(c(4, 7), c(0.5, 6), c(20, 3), c(3, 0))) add("p", 8, a[1], 0, a[2], ppois(a[2] - 1, a[1], lower.tail = FALSE))
for (a in list(c(1.5, 2, 3), c(0.7, 1, 10))) add("p", 10, a[1], a[2], a[3], pweibull(a[3], a[1], a[2], lower.tail = FALSE))
for (a in list(c(2, 3, 4), c(0.5, 1, 12), c(10, 0.2, 1))) add("p", 11, a[1], a[2], a[3], pgamma(a[3], shape = a[1], scale = a[2], lower.tail = FALSE))
add("p", 1, 2, 6, 3, punif(3, 2, 6, lower.tail = FALSE))
# critical values
for (a in c(0.05, 0.0004, 0.009, 0.5)) add("c", 3, 0, 0, a, qnorm(a, lower.tail = FALSE))
for (a in list(c(5, 0.025), c(30, 0.0004), c(1, 0.2))) add("c", 4, a[1], 0, a[2], qt(a[2], a[1], lower.tail = FALSE))
for (a in list(c(3, 0.005), c(70, 0.05))) add("c", 5, a[1], 0, a[2], qchisq(a[2], a[1], lower.tail = FALSE))
for (a in list(c(19, 9, 0.009), c(3, 20, 0.05))) add("c", 6, a[1], a[2], a[3], qf(a[3], a[1], a[2], lower.tail = FALSE))
for (a in list(c(1.5, 2, 0.01), c(2, 3, 0.1))) add("c", 10, a[1], a[2], a[3], qweibull(a[3], a[1], a[2], lower.tail = FALSE))
for (a in list(c(2, 3, 0.05), c(0.5, 1, 0.0004))) add("c", 11, a[1], a[2], a[3], qgamma(a[3], shape = a[1], scale = a[2], lower.tail = FALSE))
add("c", 1, 2, 6, 0.25, qunif(0.25, 2, 6, lower.tail = FALSE))
# discrete: smallest x with P(X >= x) <= alpha, by direct search
crit_disc <- function(tail, a) { x <- 0; while (tail(x) > a) x <- x + 1; x }
for (a in list(c(0.5, 10, 0.05), c(0.2, 30, 0.009), c(0.9, 8, 0.3))) {
  add("c", 7, a[1], a[2], a[3], crit_disc(function(x) pbinom(x - 1, a[2], a[1], lower.tail = FALSE), a[3]))
}
for (a in list(c(4, 0.05), c(0.3, 0.0004), c(12, 0.5))) {
  add("c", 8, a[1], 0, a[2], crit_disc(function(x) ppois(x - 1, a[1], lower.tail = FALSE), a[2]))
}
writeLines(dist_lines, file.path(out, "distributions.txt"))

## A small dataset: "name v1 v2 ..." lines, NA for missing
set.seed(20261221)
n <- 40
x <- round(rnorm(n, 10, 2), 3)
y <- round(0.5 * x + rexp(n), 3)
z <- round(runif(n, -1, 1), 3); z[c(5, 17)] <- NA
w <- round(x + rnorm(n, 0.3, 1), 3)
g <- rep(c(1, 2, 3, 4), each = 10)
h <- rep(c(0, 1), times = 20)
data_lines <- c(paste("x", paste(fmt(x), collapse = " ")),
                paste("y", paste(fmt(y), collapse = " ")),
                paste("z", paste(ifelse(is.na(z), "NA", fmt(z)), collapse = " ")),
                paste("g", paste(fmt(g), collapse = " ")),
                paste("h", paste(fmt(h), collapse = " ")),
                paste("w", paste(fmt(w), collapse = " ")),
                paste("xr", paste(fmt(round(x)), collapse = " ")),
                paste("wr", paste(fmt(round(w)), collapse = " ")),
                paste("zr", paste(ifelse(is.na(z), "NA", fmt(round(z, 1))), collapse = " ")))
writeLines(data_lines, file.path(out, "describe_data.txt"))

vals <- character(0)
put <- function(key, v) vals <<- c(vals, paste(key, fmt(v)))
desc <- function(name, v) {
  v <- v[!is.na(v)]
  m2 <- mean((v - mean(v))^2)
  put(paste0(name, ".mean"), mean(v))
  put(paste0(name, ".median"), median(v))
  put(paste0(name, ".sd"), sd(v))
  put(paste0(name, ".skew"), mean((v - mean(v))^3) / m2^1.5)
  put(paste0(name, ".xkurt"), mean((v - mean(v))^4) / m2^2 - 3)
  put(paste0(name, ".min"), min(v))
  put(paste0(name, ".max"), max(v))
  put(paste0(name, ".cv"), sd(v) / abs(mean(v)))
  put(paste0(name, ".p05"), quantile(v, 0.05, type = 6))
  put(paste0(name, ".p95"), quantile(v, 0.95, type = 6))
  put(paste0(name, ".iqr"), diff(quantile(v, c(0.25, 0.75), type = 6)))
  put(paste0(name, ".n"), length(v))
}
desc("x", x); desc("z", z)
C <- cor(cbind(x, y, z), use = "pairwise.complete.obs")
put("corr.xy", C[1, 2]); put("corr.xz", C[1, 3]); put("corr.yz", C[2, 3])
ok <- complete.cases(cbind(x, y, z))
X <- cbind(x, y, z)[ok, ]
ev <- eigen(cor(X))$values
put("pca.l1", ev[1]); put("pca.l2", ev[2]); put("pca.l3", ev[3])
evc <- eigen(cov(X))$values
put("pcacov.l1", evc[1])
md <- sqrt(mahalanobis(X, colMeans(X), cov(X)))
put("mahal.first", md[1]); put("mahal.max", max(md)); put("mahal.argmax", which(ok)[which.max(md)])
writeLines(vals, file.path(out, "describe_values.txt"))

## Nonparametric tests on the same data: "key value"
np <- character(0)
putn <- function(key, v) np <<- c(np, paste(key, fmt(v)))
putn("sign.w", sum(x > w)); putn("sign.p", binom.test(sum(x > w), sum(x != w))$p.value)
wt <- wilcox.test(x, y, exact = FALSE, correct = FALSE)
putn("ranksum.w", wt$statistic + 40 * 41 / 2); putn("ranksum.p", wt$p.value)
wt <- suppressWarnings(wilcox.test(g, h, exact = FALSE, correct = FALSE))
putn("ranksum.ties.p", wt$p.value)
wt <- wilcox.test(x, w, paired = TRUE, exact = FALSE, correct = FALSE)
putn("signedrank.w", wt$statistic); putn("signedrank.p", wt$p.value)
wt <- suppressWarnings(wilcox.test(round(x), round(w), paired = TRUE, exact = FALSE, correct = FALSE))
putn("signedrank.ties.p", wt$p.value)
suppressPackageStartupMessages(library(tseries))
zz <- z[!is.na(z)]
putn("runs.level.p", runs.test(factor(sign(zz)))$p.value)
putn("runs.diff.p", runs.test(factor(sign(diff(x))))$p.value)
k <- cor.test(x, y, method = "kendall", exact = FALSE, continuity = FALSE)
putn("kendall.tau", k$estimate); putn("kendall.p", k$p.value)
ok2 <- !is.na(z)
k <- cor.test(g[ok2], round(z[ok2], 1), method = "kendall", exact = FALSE, continuity = FALSE)
putn("kendall.ties.tau", k$estimate); putn("kendall.ties.p", k$p.value)
s <- suppressWarnings(cor.test(x, z, method = "spearman", exact = FALSE))
putn("spearman.rho", s$estimate); putn("spearman.p", s$p.value)
writeLines(np, file.path(out, "nonparam_values.txt"))

## Normality tests: "key value"
suppressPackageStartupMessages(library(nortest))
nt <- character(0)
putt <- function(key, v) nt <<- c(nt, paste(key, fmt(v)))
# Doornik and Hansen (1994), from the formulas of the paper
dh <- function(v) {
  n <- length(v); m <- mean(v); m2 <- mean((v - m)^2)
  rb1 <- mean((v - m)^3) / m2^1.5; b2 <- mean((v - m)^4) / m2^2; b1 <- rb1^2
  beta <- 3 * (n^2 + 27 * n - 70) * (n + 1) * (n + 3) / ((n - 2) * (n + 5) * (n + 7) * (n + 9))
  w2 <- -1 + sqrt(2 * (beta - 1)); delta <- 1 / sqrt(log(sqrt(w2)))
  y <- rb1 * sqrt(((w2 - 1) / 2) * ((n + 1) * (n + 3)) / (6 * (n - 2)))
  z1 <- delta * log(y + sqrt(y^2 + 1))
  d <- (n - 3) * (n + 1) * (n^2 + 15 * n - 4)
  a <- (n - 2) * (n + 5) * (n + 7) * (n^2 + 27 * n - 70) / (6 * d)
  c <- (n - 7) * (n + 5) * (n + 7) * (n^2 + 2 * n - 5) / (6 * d)
  k <- (n + 5) * (n + 7) * (n^3 + 37 * n^2 + 11 * n - 313) / (12 * d)
  alpha <- a + b1 * c; chi <- 2 * k * (b2 - 1 - b1)
  z2 <- ((chi / (2 * alpha))^(1 / 3) - 1 + 1 / (9 * alpha)) * sqrt(9 * alpha)
  z1^2 + z2^2
}
for (nm in c("x", "y", "z")) {
  v <- get(nm); v <- v[!is.na(v)]
  s <- dh(v); putt(paste0(nm, ".dh"), s); putt(paste0(nm, ".dh.p"), pchisq(s, 2, lower.tail = FALSE))
  sw <- shapiro.test(v); putt(paste0(nm, ".sw"), sw$statistic); putt(paste0(nm, ".sw.p"), sw$p.value)
  li <- lillie.test(v); putt(paste0(nm, ".lf"), li$statistic); putt(paste0(nm, ".lf.p"), li$p.value)
  jb <- jarque.bera.test(v); putt(paste0(nm, ".jb"), jb$statistic); putt(paste0(nm, ".jb.p"), jb$p.value)
}
sw <- shapiro.test(x[1:7]); putt("x7.sw", sw$statistic); putt("x7.sw.p", sw$p.value)
sw <- shapiro.test(x[1:4]); putt("x4.sw", sw$statistic); putt("x4.sw.p", sw$p.value)
writeLines(nt, file.path(out, "normtest_values.txt"))

## MacKinnon (1996) response-surface coefficients of the Dickey-Fuller
## tau distributions, as published with his urcdist tables, written as
## the C++ source lib/src/stats/urc_tables.cpp (1 to 6 variables; no
## constant, constant, trend, trend squared). Needs r-cran-funitroots,
## which ships the tables.
suppressPackageStartupMessages(library(fUnitRoots))
ns <- asNamespace("fUnitRoots")
probs <- get(".probsUrcval", ns)
src <- c("// Generated by scripts/make-stats-fixtures.R: response-surface",
         "// coefficients of the Dickey-Fuller tau quantiles (MacKinnon 1996).",
         "// Do not edit by hand.",
         "#include \"urc_tables.h\"", "",
         "namespace stats_detail {", "",
         "const double urc_probs[URC_NPROB][2] = {")
src <- c(src, paste0("    {", fmt(probs[, 1]), ", ", fmt(probs[, 2]), "},"), "};", "")
src <- c(src, "const UrcTable urc_tables[URC_NIV][4] = {")
for (niv in 1:6) {
  urc <- get(paste0(".urc", niv), ns)
  src <- c(src, "  {")
  for (itv in 1:4) {
    skip <- 2 + (itv - 1) * 222
    hdr <- strsplit(trimws(urc[skip]), " +")[[1]]
    model <- as.numeric(hdr[4])
    nv <- if (model == 2 || model == 4) 3 else 4
    rows <- t(sapply(urc[(skip + 1):(skip + 221)], function(l) as.numeric(strsplit(trimws(l), " +")[[1]])))
    body <- apply(rows, 1, function(r) {
      b <- c(r[1:nv], rep(0, 4 - nv)); paste0("{", paste(sprintf("%.8e", c(b, r[nv + 1])), collapse = ", "), "},")
    })
    src <- c(src, sprintf("    {%d, {", nv), paste0("      ", body), "    }},")
  }
  src <- c(src, "  },")
}
src <- c(src, "};", "", "} // namespace stats_detail")
writeLines(src, "lib/src/stats/urc_tables.cpp")

## Unit-root and cointegration tests: "key value"
suppressPackageStartupMessages(library(urca))
ur <- character(0)
putu <- function(key, v) ur <<- c(ur, paste(key, fmt(v)))
set.seed(77)
nn <- 120
rw <- round(cumsum(rnorm(nn)), 4)
ar <- numeric(nn); e <- rnorm(nn)
for (t in 2:nn) ar[t] <- 0.6 * ar[t - 1] + e[t]
ar <- round(ar + 0.02 * (1:nn), 4)
cx <- round(cumsum(rnorm(nn)), 4)
cy <- round(1 + 0.8 * cx + rnorm(nn, 0, 0.5), 4)
writeLines(c(paste("rw", paste(fmt(rw), collapse = " ")), paste("ar", paste(fmt(ar), collapse = " ")),
             paste("cx", paste(fmt(cx), collapse = " ")), paste("cy", paste(fmt(cy), collapse = " "))),
           file.path(out, "urtest_data.txt"))
for (s in c("rw", "ar")) {
  v <- get(s)
  for (tp in c("none", "drift", "trend")) {
    for (k in c(0, 4)) {
      d <- ur.df(v, type = tp, lags = k)
      tau <- d@teststat[1]
      case <- c(none = "nc", drift = "c", trend = "ct")[tp]
      nobs <- length(d@res)
      putu(sprintf("%s.adf.%s.%d", s, tp, k), tau)
      putu(sprintf("%s.adf.%s.%d.p", s, tp, k), punitroot(tau, N = nobs, trend = case, statistic = "t"))
    }
  }
  for (tp in c("mu", "tau")) {
    for (k in c(4, 8)) putu(sprintf("%s.kpss.%s.%d", s, tp, k), ur.kpss(v, type = tp, use.lag = k)@teststat)
  }
  for (tp in c("constant", "trend")) {
    putu(sprintf("%s.gls.%s.4", s, tp), ur.ers(v, type = "DF-GLS", model = tp, lag.max = 4)@teststat)
  }
}
# Engle-Granger: cy on cx and a constant, then the residuals' DF with 2 lags
eg <- lm(cy ~ cx)
d <- ur.df(residuals(eg), type = "none", lags = 2)
putu("eg.b0", coef(eg)[1]); putu("eg.b1", coef(eg)[2]); putu("eg.tau", d@teststat[1])
writeLines(ur, file.path(out, "urtest_values.txt"))

## Correlogram, periodogram and cross tabulation of the describe data
ts_vals <- character(0)
putts <- function(key, v) ts_vals <<- c(ts_vals, paste(key, fmt(v)))
a <- acf(y, lag.max = 8, plot = FALSE)$acf[-1]
pa <- pacf(y, lag.max = 8, plot = FALSE)$acf
for (k in c(1, 4, 8)) {
  putts(sprintf("acf.%d", k), a[k]); putts(sprintf("pacf.%d", k), pa[k])
  b <- Box.test(y, lag = k, type = "Ljung-Box")
  putts(sprintf("q.%d", k), b$statistic); putts(sprintf("q.%d.p", k), b$p.value)
}
sp <- spec.pgram(ts(y), taper = 0, detrend = FALSE, demean = TRUE, fast = FALSE, plot = FALSE)
for (j in c(1, 5, 20)) putts(sprintf("pergm.%d", j), sp$spec[j] / (2 * pi))
tb <- table(g, round(x))
ct <- suppressWarnings(chisq.test(tb, correct = FALSE))
putts("xtab.gxr.chi", ct$statistic); putts("xtab.gxr.p", ct$p.value)
tb <- table(round(x), h)
ct <- suppressWarnings(chisq.test(tb, correct = FALSE))
putts("xtab.xrh.chi", ct$statistic); putts("xtab.xrh.df", ct$parameter)
writeLines(ts_vals, file.path(out, "tsstats_values.txt"))

## Gini of y, cross-correlations of x and y, fractional integration of y
lm_vals <- character(0)
putlm <- function(key, v) lm_vals <<- c(lm_vals, paste(key, paste(fmt(v), collapse = " ")))
ys <- sort(y); ny <- length(ys)
putlm("gini", 2 * sum(seq_along(ys) * ys) / (ny * sum(ys)) - (ny + 1) / ny)
xc <- ccf(x, y, lag.max = 3, plot = FALSE)$acf
for (k in -3:3) putlm(sprintf("xcorr.%d", k), xc[k + 4])
m <- floor(sqrt(ny))
I <- (Mod(fft(y - mean(y)))^2 / (2 * pi * ny))[2:(m + 1)]
wj <- 2 * pi * (1:m) / ny
g <- summary(lm(log(I) ~ I(-log(4 * sin(wj / 2)^2))))$coefficients
putlm("gph.d", g[2, 1]); putlm("gph.se", g[2, 2])
Rw <- function(d) log(mean(wj^(2 * d) * I)) - 2 * d * mean(log(wj))
putlm("whittle", optimize(Rw, c(-0.499, 0.999), tol = 1e-12)$minimum)
writeLines(lm_vals, file.path(out, "longmem_values.txt"))

## Two-sample tests, analysis of variance and the BDS test on the
## describe data, the BDS test on the unit-root series, and the
## Levin-Lin-Chu test on a balanced panel of four units and 33 periods
## (seven periods, as in the orange trees, are too few for its long-run
## variance): "key value"
tt_vals <- character(0)
puttt <- function(key, v) tt_vals <<- c(tt_vals, paste(key, fmt(v)))
t1 <- t.test(x, y, var.equal = TRUE)
puttt("meantest.xy.t", t1$statistic); puttt("meantest.xy.p", t1$p.value)
t2 <- t.test(x, z)  # Welch; our degrees of freedom are the integer part
puttt("welch.xz.t", t2$statistic); puttt("welch.xz.df", floor(t2$parameter))
puttt("welch.xz.p", 2 * pt(-abs(t2$statistic), floor(t2$parameter)))
v1 <- var.test(x, y)
puttt("vartest.xy.F", v1$statistic); puttt("vartest.xy.p", v1$p.value)
v2 <- var.test(z, w)
puttt("vartest.zw.F", v2$statistic); puttt("vartest.zw.p", v2$p.value)
a1 <- summary(aov(y ~ factor(g)))[[1]]
puttt("anova1.ss.treat", a1[1, 2]); puttt("anova1.ss.resid", a1[2, 2])
puttt("anova1.F", a1[1, 4]); puttt("anova1.p", a1[1, 5])
a2 <- summary(aov(y ~ factor(g) + factor(h)))[[1]]
puttt("anova2.ss.block", a2[2, 2]); puttt("anova2.ss.resid", a2[3, 2])
puttt("anova2.F", a2[1, 4]); puttt("anova2.p", a2[1, 5])
puttt("anova2.F.block", a2[2, 4]); puttt("anova2.p.block", a2[2, 5])
a3 <- summary(aov(z ~ factor(g)))[[1]]  # z has two missing values
puttt("anova3.F", a3[1, 4]); puttt("anova3.p", a3[1, 5])
suppressPackageStartupMessages(library(tseries))
bds_put <- function(key, s, m, eps) {
  b <- bds.test(s, m = m, eps = eps)
  for (k in 2:m) {
    puttt(sprintf("%s.%d", key, k), b$statistic[k - 1, 1])
    puttt(sprintf("%s.%d.p", key, k), b$p.value[k - 1, 1])
  }
}
# the distance whose first-order correlation integral is c, over the
# first n - m + 1 observations
corr1_eps <- function(s, m, c) {
  N <- length(s) - m + 1
  d <- sort(as.vector(dist(s[1:N])))
  j <- round(c * length(d))
  (d[j] + d[j + 1]) / 2
}
bds_put("bds.y.sd", y, 3, 1.5 * sd(y))
bds_put("bds.x.corr", x, 4, corr1_eps(x, 4, 0.7))
ur <- read.table(text = readLines(file.path(out, "urtest_data.txt")), row.names = 1)
arser <- as.numeric(ur["ar", ])
bds_put("bds.ar.sd", arser, 5, 0.8 * sd(arser))
writeLines(tt_vals, file.path(out, "twosample_values.txt"))

suppressPackageStartupMessages(library(plm))
llc_vals <- character(0)
putllc <- function(key, v) llc_vals <<- c(llc_vals, paste(key, fmt(v)))
llc_put <- function(key, panel, exo, lags) {
  r <- suppressWarnings(purtest(panel, test = "levinlin", exo = exo, lags = lags))
  putllc(paste0(key, ".z"), r$statistic$statistic); putllc(paste0(key, ".p"), r$statistic$p.value)
}
set.seed(20261227)
sim <- sapply(1:4, function(i) round(cumsum(rnorm(33)) + 0.3 * i * (1:33) / 10, 3))
sim_lines <- paste("u", paste(fmt(as.vector(sim)), collapse = " "))
llc_put("sim.n2", as.data.frame(sim), "none", 2)
llc_put("sim.c1", as.data.frame(sim), "intercept", 1)
llc_put("sim.t2", as.data.frame(sim), "trend", 2)
writeLines(sim_lines, file.path(out, "llc_data.txt"))
writeLines(llc_vals, file.path(out, "llc_values.txt"))
