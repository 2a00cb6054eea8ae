# Writes the reference numbers of the residual tests and the Wald omit
# tests of a VAR to tests/fixtures/models/var-tests-results.txt.
# Run from the top of the tree: Rscript scripts/make-var-test-fixtures.R
# There is no VAR package here: every statistic is computed by hand from
# its textbook formula, on the data of scripts/make-model-fixtures.R.
out <- "tests/fixtures/models"
w <- function(name, lines) writeLines(lines, file.path(out, name))
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))

Y <- as.matrix(read.table(file.path(out, "var.txt"), header = TRUE))
N <- nrow(Y); n <- ncol(Y)
t0 <- 0:(N - 1)                       # 0-based observation numbers
xo <- round(cos(0.7 * t0) + ((t0 * 7) %% 11) / 10, 6)  # an exogenous series

# Regressors in the program's order: const, lags of each variable in
# turn, exogenous, trend (obs number, 1-based), seasonal dummies
# (quarterly data starting in the first quarter: S1..S3).
regs <- function(p, const = TRUE, x = NULL, trend = FALSE, seas = FALSE) {
  rows <- (p + 1):N
  X <- matrix(0, length(rows), 0)
  if (const) X <- cbind(X, rep(1, length(rows)))
  for (j in 1:n) for (l in 1:p) X <- cbind(X, Y[rows - l, j])
  if (!is.null(x)) X <- cbind(X, x[rows])
  if (trend) X <- cbind(X, rows)
  if (seas) for (s in 0:2) X <- cbind(X, as.numeric(t0[rows] %% 4 == s))
  list(X = X, Y = Y[rows, , drop = FALSE])
}
fitv <- function(r) {
  B <- qr.solve(r$X, r$Y)
  list(X = r$X, E = r$Y - r$X %*% B, B = B)
}

v <- fitv(regs(2))
E <- v$E; X <- v$X; T <- nrow(E); k <- ncol(X)
res <- character()

# LM (Breusch-Godfrey) test for autocorrelation up to lag h: residuals on
# the regressors and h lags of all residuals (zeros before the sample);
# LM = T (n - tr(Su^-1 Se)) and Rao's F from Wilks' lambda.
for (h in 1:4) {
  L <- NULL
  for (l in 1:h) L <- cbind(L, rbind(matrix(0, l, n), E[1:(T - l), , drop = FALSE]))
  Z <- cbind(X, L)
  Ee <- E - Z %*% qr.solve(Z, E)
  Su <- crossprod(E) / T; Se <- crossprod(Ee) / T
  lm <- T * (n - sum(diag(solve(Su, Se))))
  lam <- det(Se) / det(Su)
  p <- n; q <- n * h
  s <- if (p^2 + q^2 - 5 > 0) sqrt((p^2 * q^2 - 4) / (p^2 + q^2 - 5)) else 1
  r <- (T - k - q) - (p - q + 1) / 2
  df1 <- p * q; df2 <- r * s - p * q / 2 + 1
  F <- (lam^(-1 / s) - 1) * df2 / df1
  res <- c(res, kv(paste0("ac.", h), c(lm, n * n * h, pchisq(lm, n * n * h, lower.tail = FALSE),
                                       F, df1, df2, pf(F, df1, df2, lower.tail = FALSE))))
}

# Multivariate ARCH LM: vech(u u') on a constant and h of its lags;
# LM = T' n (n + 1) / 2 * R2, R2 = 1 - 2 / (n (n + 1)) tr(Om Om0^-1).
vech <- function(u) { m <- u %o% u; m[lower.tri(m, diag = TRUE)] }
V <- t(apply(E, 1, vech))
m <- ncol(V)
for (h in 1:4) {
  rows <- (h + 1):T
  Z <- matrix(1, length(rows), 1)
  for (l in 1:h) Z <- cbind(Z, V[rows - l, , drop = FALSE])
  Vr <- V[rows, , drop = FALSE]
  U <- Vr - Z %*% qr.solve(Z, Vr)
  U0 <- sweep(Vr, 2, colMeans(Vr))
  Tp <- length(rows)
  Om <- crossprod(U) / Tp; Om0 <- crossprod(U0) / Tp
  R2 <- 1 - 2 / (n * (n + 1)) * sum(diag(Om %*% solve(Om0)))
  lm <- 0.5 * Tp * n * (n + 1) * R2
  df <- h * n^2 * (n + 1)^2 / 4
  res <- c(res, kv(paste0("arch.", h), c(lm, df, pchisq(lm, df, lower.tail = FALSE))))
}

# Doornik-Hansen: residuals centred, scaled to unit variance, rotated by
# the inverse square root of their correlation matrix; then the
# transformed skewness z1 and kurtosis z2 of each column.
dh <- function(E) {
  T <- nrow(E)
  Ec <- sweep(E, 2, colMeans(E))
  S <- crossprod(Ec) / T
  Vh <- diag(1 / sqrt(diag(S)))
  C <- Vh %*% S %*% Vh
  ev <- eigen(C, symmetric = TRUE)
  R <- Ec %*% Vh %*% ev$vectors %*% diag(1 / sqrt(ev$values)) %*% t(ev$vectors)
  stat <- 0
  for (j in 1:ncol(R)) {
    x <- R[, j]
    m2 <- mean(x^2); rb1 <- mean(x^3) / m2^1.5; b2 <- mean(x^4) / m2^2
    b1 <- rb1^2; Nn <- T
    beta <- 3 * (Nn^2 + 27 * Nn - 70) * (Nn + 1) * (Nn + 3) /
      ((Nn - 2) * (Nn + 5) * (Nn + 7) * (Nn + 9))
    w2 <- -1 + sqrt(2 * (beta - 1))
    delta <- 1 / sqrt(log(sqrt(w2)))
    y <- rb1 * sqrt(((w2 - 1) / 2) * ((Nn + 1) * (Nn + 3)) / (6 * (Nn - 2)))
    z1 <- delta * log(y + sqrt(y^2 + 1))
    d <- (Nn - 3) * (Nn + 1) * (Nn^2 + 15 * Nn - 4)
    a <- (Nn - 2) * (Nn + 5) * (Nn + 7) * (Nn^2 + 27 * Nn - 70) / (6 * d)
    cc <- (Nn - 7) * (Nn + 5) * (Nn + 7) * (Nn^2 + 2 * Nn - 5) / (6 * d)
    kk <- (Nn + 5) * (Nn + 7) * (Nn^3 + 37 * Nn^2 + 11 * Nn - 313) / (12 * d)
    alpha <- a + b1 * cc
    chi <- 2 * kk * (b2 - 1 - b1)
    z2 <- ((chi / (2 * alpha))^(1 / 3) - 1 + 1 / (9 * alpha)) * sqrt(9 * alpha)
    stat <- stat + z1^2 + z2^2
  }
  c(stat, 2 * ncol(E), pchisq(stat, 2 * ncol(E), lower.tail = FALSE))
}
res <- c(res, kv("dh", dh(E)))

# Wald tests that some regressors are zero in every equation, from the
# equations' OLS covariance: Sigma (df-corrected) kron (X'X)^-1.
wald <- function(r, idx) {
  f <- fitv(r)
  T <- nrow(f$E); k <- ncol(f$X)
  Sig <- crossprod(f$E) / (T - k)
  XtXi <- solve(crossprod(f$X))
  b <- as.vector(f$B[idx, , drop = FALSE])
  Vb <- kronecker(Sig, XtXi[idx, idx, drop = FALSE])
  W <- as.numeric(t(b) %*% solve(Vb, b))
  df <- length(b)
  c(W, df, pchisq(W, df, lower.tail = FALSE))
}
res <- c(res, kv("wald.trend", wald(regs(2, trend = TRUE), 8)),
         kv("wald.seas", wald(regs(2, seas = TRUE), 8:10)),
         kv("wald.x", wald(regs(2, x = xo), 8)),
         kv("wald.constx", wald(regs(2, x = xo), c(1, 8))))
w("var-tests-results.txt", res)
