# Writes the reference numbers of the cointegration and error-correction
# tests to tests/fixtures/models/. Run from the top of the tree:
#   Rscript scripts/make-vecm-fixtures.R
# The reduced-rank regression is done by hand for the five deterministic
# cases and checked against urca::ca.jo / cajorls where they overlap.
suppressMessages(library(urca))

out <- "tests/fixtures/models"
w <- function(name, lines) writeLines(lines, file.path(out, name))
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))

# Three series sharing one stochastic trend pair: y3 tied to y1 and y2.
set.seed(7171)
N <- 100
e <- matrix(rnorm(3 * N), N, 3)
y1 <- cumsum(0.2 + e[, 1])
y2 <- cumsum(e[, 2])
u <- as.numeric(filter(e[, 3], 0.4, method = "recursive"))
y3 <- 0.5 * y1 - 0.8 * y2 + u
Y <- round(cbind(y1 = y1, y2 = y2, y3 = y3), 4)
w("vecm.txt", c("y1 y2 y3", apply(Y, 1, function(r) paste(fmt(r), collapse = " "))))

# cases: 1 none, 2 restricted constant, 3 unrestricted constant,
# 4 restricted trend, 5 unrestricted trend; p = lag order in levels.
# Trend values: obs t (1-based) has trend t; the restricted trend enters
# with y_{t-1}, i.e. as t-1.
johansen <- function(Y, p, case, r) {
  N <- nrow(Y); n <- ncol(Y)
  rows <- (p + 1):N; T <- length(rows)
  dY <- rbind(NA, diff(Y))
  Z0 <- dY[rows, , drop = FALSE]
  Z1 <- Y[rows - 1, , drop = FALSE]
  if (case == 2) Z1 <- cbind(Z1, rep(1, T))
  if (case == 4) Z1 <- cbind(Z1, rows - 1)
  Z2 <- NULL
  if (case >= 3) Z2 <- matrix(1, T, 1)
  if (p > 1) for (i in 1:(p - 1)) Z2 <- cbind(Z2, dY[rows - i, , drop = FALSE])
  if (case == 5) Z2 <- cbind(Z2, rows)
  resid <- function(A) if (is.null(Z2)) A else A - Z2 %*% qr.solve(Z2, A)
  R0 <- resid(Z0); R1 <- resid(Z1)
  S00 <- crossprod(R0) / T; S01 <- crossprod(R0, R1) / T; S11 <- crossprod(R1) / T
  L <- t(chol(S11)); Li <- solve(L)
  C <- Li %*% t(S01) %*% solve(S00) %*% S01 %*% t(Li)
  ev <- eigen((C + t(C)) / 2, symmetric = TRUE)
  lam <- ev$values[1:n]
  V <- t(Li) %*% ev$vectors
  trace <- sapply(0:(n - 1), function(k) -T * sum(log(1 - lam[(k + 1):n])))
  lmax <- -T * log(1 - lam)
  res <- list(lam = lam, trace = trace, lmax = lmax, T = T)
  if (r > 0) {
    beta <- V[, 1:r, drop = FALSE] %*% solve(V[1:r, 1:r, drop = FALSE])
    ect <- Z1 %*% beta
    X <- cbind(Z2, ect)
    B <- qr.solve(X, Z0)
    E <- Z0 - X %*% B
    S <- crossprod(E) / T
    k2 <- if (is.null(Z2)) 0 else ncol(Z2)
    se <- sqrt(diag(solve(crossprod(X))) * (sum(E[, 1]^2) / (T - ncol(X))))
    ll <- -T * n / 2 * (1 + log(2 * pi)) - T / 2 * log(det(S))
    lljo <- -T * n / 2 * (1 + log(2 * pi)) - T / 2 * (log(det(S00)) + sum(log(1 - lam[1:r])))
    stopifnot(abs(ll - lljo) < 1e-8)
    alpha <- t(B[k2 + 1:r, , drop = FALSE])
    res <- c(res, list(beta = beta, alpha = alpha, B = B, se1 = se, ll = ll, ect = ect))
    # ML covariance of the free elements of beta (rows r+1..m1, by column):
    # (alpha' S^-1 alpha)^-1 (x) (H' S11 H)^-1 / T, checked against the
    # inverse of minus the numerical Hessian of the log-likelihood in those
    # elements with alpha and Omega at their estimates
    m1 <- ncol(Z1)
    H <- diag(m1)[, (r + 1):m1, drop = FALSE]
    vb <- kronecker(solve(t(alpha) %*% solve(S, alpha)), solve(t(H) %*% S11 %*% H)) / T
    ll_phi <- function(phi) {
      b <- beta; b[(r + 1):m1, ] <- phi
      Ep <- R0 - R1 %*% b %*% t(alpha)
      -0.5 * sum(diag(solve(S, crossprod(Ep))))
    }
    vbn <- solve(optimHess(as.vector(beta[(r + 1):m1, ]), function(x) -ll_phi(x)))
    stopifnot(max(abs(vbn - vb)) < 1e-6 * max(abs(vb)))
    res$vbeta <- vb
  }
  res
}

res <- character(0)
for (case in 1:5) {
  j <- johansen(Y, 2, case, 1)
  pre <- paste0("j", case)
  res <- c(res, kv(paste0(pre, ".lambda"), j$lam), kv(paste0(pre, ".trace"), j$trace),
           kv(paste0(pre, ".lmax"), j$lmax), kv(paste0(pre, ".beta"), j$beta),
           kv(paste0(pre, ".alpha"), j$alpha), kv(paste0(pre, ".coeff"), j$B),
           kv(paste0(pre, ".se1"), j$se1), kv(paste0(pre, ".ll"), j$ll),
           kv(paste0(pre, ".vbeta"), j$vbeta))
}
j3 <- johansen(Y, 3, 3, 2)
res <- c(res, kv("p3r2.lambda", j3$lam), kv("p3r2.beta", j3$beta), kv("p3r2.alpha", j3$alpha),
         kv("p3r2.coeff", j3$B), kv("p3r2.ll", j3$ll), kv("p3r2.ect2", j3$ect[, 2]),
         kv("p3r2.vbeta", j3$vbeta))

# The same numbers from urca where its set-ups coincide with ours.
for (m in list(list(case = 2, ecdet = "const"), list(case = 3, ecdet = "none"),
               list(case = 4, ecdet = "trend"))) {
  cj <- ca.jo(Y, ecdet = m$ecdet, K = 2, spec = "transitory", type = "trace")
  j <- johansen(Y, 2, m$case, 1)
  stopifnot(max(abs(cj@lambda[1:3] - j$lam)) < 1e-10)
  stopifnot(max(abs(rev(cj@teststat) - j$trace)) < 1e-8)
  cr <- cajorls(cj, r = 1)
  stopifnot(max(abs(cr$beta - j$beta)) < 1e-8)
  a <- coef(cr$rlm)["ect1", ]
  stopifnot(max(abs(a - j$alpha)) < 1e-8)
}
cj <- ca.jo(Y, ecdet = "none", K = 3, spec = "transitory")
stopifnot(max(abs(cajorls(cj, r = 2)$beta - j3$beta)) < 1e-8)
# urca's tabulated critical values (10, 5 and 1 per cent) for 1 to 10
# common trends, restricted constant (case 2) and restricted trend (case 4)
set.seed(1)
Yr <- apply(matrix(rnorm(300 * 10), 300, 10), 2, cumsum)
colnames(Yr) <- paste0("y", 1:10)
for (m in list(c("const", "2"), c("trend", "4"))) for (type in c("trace", "eigen")) {
  cv <- ca.jo(Yr, ecdet = m[1], type = type, K = 2)@cval
  res <- c(res, kv(sprintf("cval%s.%s", m[2], type), as.vector(t(cv[1:10, ]))))
}
w("vecm-results.txt", res)
