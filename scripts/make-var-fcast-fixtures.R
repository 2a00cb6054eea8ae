# Writes the reference forecasts of a VAR and a VECM, with the standard
# errors of the dynamic forecasts, to tests/fixtures/models/var-fcast-results.txt.
# Run from the top of the tree: Rscript scripts/make-var-fcast-fixtures.R
# No VAR package here: equations by lm(), the VECM by urca::cajorls, then
# the levels recursion and the moving-average variances by hand.
suppressMessages(library(urca))
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))

# Levels form y_t = sum_l A[[l]] y_{t-l} + det(t); t is 1-based.
# Forecasts of obs t0..t2, lags from forecasts at dyn and later.
recurse <- function(Y, A, det, t0, t2, dyn) {
  F <- Y; F[] <- NA
  for (t in t0:t2) {
    y <- det(t)
    for (l in seq_along(A)) {
      s <- t - l
      lag <- if (s >= dyn && s >= t0) F[s, ] else Y[s, ]
      y <- y + A[[l]] %*% lag
    }
    F[t, ] <- y
  }
  F[t0:t2, , drop = FALSE]
}

ma_se <- function(A, S, k, H) {
  n <- nrow(S); p <- length(A)
  C <- matrix(0, n * p, n * p)
  for (l in 1:p) C[1:n, ((l - 1) * n + 1):(l * n)] <- A[[l]]
  if (p > 1) C[(n + 1):(n * p), 1:(n * (p - 1))] <- diag(n * (p - 1))
  Ci <- diag(n * p); v <- numeric(H); acc <- 0
  for (h in 1:H) {
    psi <- Ci[k, 1:n]
    acc <- acc + sum(psi * (S %*% psi))
    v[h] <- acc
    Ci <- C %*% Ci
  }
  sqrt(v)
}

# A VAR(p) on endogenous columns of Y over rows r1..r2 (1-based), with
# constant, exogenous matrix X, trend and quarterly seasonals S1..S3.
fit_var <- function(Y, p, r1, r2, X = NULL, trend = FALSE, seas = FALSE) {
  n <- ncol(Y); N <- nrow(Y)
  dfun <- function(t) {
    z <- 1
    if (!is.null(X)) z <- c(z, X[t, ])
    if (trend) z <- c(z, t)
    if (seas) z <- c(z, as.numeric(((t - 1) %% 4) == 0:2))
    z
  }
  rows <- r1:r2
  L <- do.call(cbind, lapply(1:p, function(l) Y[rows - l, , drop = FALSE]))
  D <- do.call(rbind, lapply(rows, dfun))
  B <- sapply(1:n, function(i) coef(lm(Y[rows, i] ~ 0 + D + L)))
  E <- Y[rows, ] - cbind(D, L) %*% B
  nd <- ncol(D)
  A <- lapply(1:p, function(l) t(B[nd + ((l - 1) * n + 1):(l * n), ]))
  list(A = A, S = crossprod(E) / length(rows), det = function(t) t(B[1:nd, , drop = FALSE]) %*% dfun(t))
}

lines <- character(0)
emit <- function(key, m, Y, k, t0, t1, t2, dyn) {
  F <- recurse(Y, m$A, m$det, t0, t2, dyn)
  se <- if (dyn > t2) rep(sqrt(m$S[k, k]), t2 - t1 + 1)
        else ma_se(m$A, m$S, k, t2 - dyn + 1)[pmax(0, (t1:t2) - dyn) + 1]
  lines <<- c(lines, kv(paste0(key, ".fc"), F[, k]), kv(paste0(key, ".se"), se))
}

Y <- as.matrix(read.table(file.path(out, "var.txt"), header = TRUE))
# VAR(2), sample obs 3..72 (0-based 2..71); forecasts of y1 and y3.
m <- fit_var(Y, 2, 3, 72)
emit("dyn1", m, Y, 1, 73, 73, 80, 73)            # after the sample
emit("dyn3", m, Y, 3, 67, 67, 80, 67)            # dynamic from inside
emit("static2", m, Y, 2, 61, 61, 80, 1e9)        # one step ahead
# y1 y2 with y3 exogenous, trend and seasonals.
mx <- fit_var(Y[, 1:2], 2, 3, 72, X = Y[, 3, drop = FALSE], trend = TRUE, seas = TRUE)
emit("exo2", mx, Y[, 1:2], 2, 73, 73, 80, 73)

# VECM: lag order 2 in levels, rank 1, unrestricted constant, obs 1..92.
V <- as.matrix(read.table(file.path(out, "vecm.txt"), header = TRUE))
cj <- cajorls(ca.jo(V[1:92, ], ecdet = "none", K = 2, spec = "transitory"), r = 1)
cf <- coef(cj$rlm)
alpha <- cf["ect1", ]; beta <- cj$beta[1:3, 1]
G1 <- t(cf[grep("dl1", rownames(cf)), ])
Pi <- alpha %*% t(beta)
mv <- list(A = list(diag(3) + Pi + G1, -G1), S = crossprod(resid(cj$rlm)) / 90,
           det = function(t) cf["constant", ])
emit("vecm1", mv, V, 1, 93, 93, 100, 93)
emit("vecm3", mv, V, 3, 93, 93, 100, 93)
writeLines(lines, file.path(out, "var-fcast-results.txt"))
