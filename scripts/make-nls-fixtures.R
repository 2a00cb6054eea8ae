# Writes the data and reference numbers of the nonlinear estimators (nls,
# mle, gmm) to tests/fixtures/models/nls.txt and nls-results.txt.
# Run from the top of the tree: Rscript scripts/make-nls-fixtures.R
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
rd <- function(name) read.table(file.path(out, name), header = TRUE)
res <- character(0)

# Power curve y = b0 + b1 x^b2 by nonlinear least squares.
set.seed(20261227)
n <- 40
x <- round(runif(n, 1, 10), 3)
y <- round(2 + 3 * x^0.6 + rnorm(n, 0, 0.5), 3)
write.table(data.frame(y = y, x = x), file.path(out, "nls.txt"), row.names = FALSE, quote = FALSE)
mlm <- minpack.lm::nlsLM(y ~ b0 + b1 * x^b2, start = list(b0 = 1, b1 = 1, b2 = 0.5),
                         control = minpack.lm::nls.lm.control(ftol = 1e-15, ptol = 1e-15, maxiter = 200))
m <- nls(y ~ b0 + b1 * x^b2, start = coef(mlm), control = nls.control(tol = 1e-6, maxiter = 200))
stopifnot(max(abs(coef(m) / coef(mlm) - 1)) < 1e-8)
b <- coef(m)
u <- residuals(m)
J <- cbind(1, x^b[3], b[2] * x^b[3] * log(x))
k <- 3
ssr <- sum(u^2)
XtXi <- solve(crossprod(J))
V <- XtXi * ssr / (n - k)
Vr <- XtXi %*% crossprod(J * u) %*% XtXi * n / (n - k)
res <- c(res, kv("nls.coeff", b), kv("nls.se", sqrt(diag(V))), kv("nls.se_summary", summary(m)$coefficients[, 2]),
         kv("nls.hc1", sqrt(diag(Vr))), kv("nls.ssr", ssr),
         kv("nls.rsq", 1 - ssr / sum((y - mean(y))^2)), kv("nls.lnl", logLik(m)))

# Poisson log-likelihood by maximum likelihood on the count table, with
# the three covariance estimators.
d <- rd("count.txt")
g <- glm(yc ~ x1 + x2, family = poisson, data = d, control = glm.control(epsilon = 1e-15, maxit = 100))
X <- model.matrix(g)
b <- coef(g)
mu <- as.vector(exp(X %*% b))
G <- X * (d$yc - mu)
H <- crossprod(X * mu, X)
Hi <- solve(H)
res <- c(res, kv("mle.coeff", b), kv("mle.lnl", sum(d$yc * log(mu) - mu)),
         kv("mle.se_opg", sqrt(diag(solve(crossprod(G))))), kv("mle.se_hessian", sqrt(diag(Hi))),
         kv("mle.se_qml", sqrt(diag(Hi %*% crossprod(G) %*% Hi))))
ml <- maxLik::maxLik(function(p) { e <- as.vector(X %*% p); d$yc * e - exp(e) }, start = c(0, 0, 0),
                     method = "BFGS", control = list(reltol = 1e-15, iterlim = 1000))
stopifnot(max(abs(coef(ml) / b - 1)) < 1e-5)

# Linear IV moments e = y - b0 - b1 x1 - b2 x2 with instruments const, x1,
# x3, wt on the small table: one-step with the 2SLS weights (Z'Z/n)^-1
# (sandwich covariance), two-step and iterated GMM from there with the
# uncentred moment covariance S (covariance (G'S^-1 G)^-1 / n with S at
# the estimates).
d <- rd("small.txt")
n <- nrow(d)
X <- cbind(1, d$x1, d$x2)
Z <- cbind(1, d$x1, d$x3, d$wt)
W0 <- solve(crossprod(Z) / n)
gmm_b <- function(W) solve(t(X) %*% Z %*% W %*% t(Z) %*% X, t(X) %*% Z %*% W %*% t(Z) %*% d$y)
Smat <- function(b) { e <- as.vector(d$y - X %*% b); crossprod(Z * e) / n }
gbar <- function(b) colMeans(Z * as.vector(d$y - X %*% b))
report <- function(key, b, W, efficient) {
  G <- -crossprod(Z, X) / n
  B <- solve(t(G) %*% W %*% G)
  V <- B %*% t(G) %*% W %*% Smat(b) %*% W %*% G %*% B / n
  if (efficient) V <- solve(t(G) %*% solve(Smat(b)) %*% G) / n
  J <- n * as.numeric(t(gbar(b)) %*% W %*% gbar(b))
  c(kv(paste0(key, ".coeff"), b), kv(paste0(key, ".se"), sqrt(diag(V))), kv(paste0(key, ".J"), J))
}
b1 <- gmm_b(W0)
W2 <- solve(Smat(b1))
b2 <- gmm_b(W2)
bi <- b2
Wi <- W2
for (i in 1:1000) {
  Wi <- solve(Smat(bi))
  bn <- gmm_b(Wi)
  if (max(abs(bn - bi)) < 1e-14) break
  bi <- bn
}
res <- c(res, kv("gmm.W0", W0), report("gmm1", b1, W0, FALSE), report("gmm2", b2, W2, TRUE),
         report("gmmi", bi, Wi, TRUE))
# the gmm package with a lag-0 kernel has the same S
hc <- function(type) gmm::gmm(y ~ x1 + x2, ~ x1 + x3 + wt, data = d, type = type, vcov = "HAC",
                              kernel = "Truncated", bw = 0.5, prewhite = 0, centeredVcov = FALSE,
                              crit = 1e-12, itermax = 1000)
g2 <- hc("twoStep")
stopifnot(max(abs(coef(g2) / b2 - 1)) < 1e-9,
          abs(gmm::specTest(g2)$test[1] / (n * sum(gbar(b2) * (W2 %*% gbar(b2)))) - 1) < 1e-9,
          max(abs(sqrt(diag(vcov(g2))) / sqrt(diag(solve(t(crossprod(Z, X) / n) %*% solve(Smat(b2)) %*%
                                                           (crossprod(Z, X) / n)) / n)) - 1)) < 1e-9,
          max(abs(coef(hc("iterative")) / bi - 1)) < 1e-8)
writeLines(res, file.path(out, "nls-results.txt"))
