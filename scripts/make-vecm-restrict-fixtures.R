# Writes the reference numbers of restricted VECMs (vecm.txt, lag order
# 2) to tests/fixtures/models/vecm-restrict-results.txt. Run from the top
# of the tree: Rscript scripts/make-vecm-restrict-fixtures.R
# urca's blrtest (beta = H phi) and ablrtest (also alpha = A psi) give the
# likelihood-ratio test, the restricted eigenvalues and the restricted
# vectors, each normalised on its first element.
suppressMessages(library(urca))
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
Y <- as.matrix(read.table(file.path(out, "vecm.txt"), header = TRUE))
res <- character(0)
put <- function(key, t, r) {
  res <<- c(res, kv(paste0(key, ".lr"), c(t@teststat, t@pval[2], t@pval[1])),
            kv(paste0(key, ".lambda"), t@lambda[1:r]),
            kv(paste0(key, ".beta"), t@V[, 1:r]), kv(paste0(key, ".alpha"), t@W[, 1:r]),
            kv(paste0(key, ".pi"), t@W[, 1:r, drop = FALSE] %*% t(t@V[, 1:r, drop = FALSE])))
}
cj <- ca.jo(Y, ecdet = "none", K = 2, spec = "transitory")
# rank 1: b[1] + b[2] = 0
H1 <- matrix(c(1, -1, 0, 0, 0, 1), 3, 2)
put("b12", blrtest(cj, H1, 1), 1)
# rank 1: a[3] = 0, beta free
A3 <- matrix(c(1, 0, 0, 0, 1, 0), 3, 2)
put("a3", ablrtest(cj, diag(3), A3, 1), 1)
# rank 1: both
put("b12a3", ablrtest(cj, H1, A3, 1), 1)
# rank 2: the third series out of both relations, b[1,3] = b[2,3] = 0
H2 <- matrix(c(1, 0, 0, 0, 1, 0), 3, 2)
put("r2b3", blrtest(cj, H2, 2), 2)
# restricted constant (case 2): the constant out of the relation, b[4] = 0
cc <- ca.jo(Y, ecdet = "const", K = 2, spec = "transitory")
H4 <- diag(4)[, 1:3]
put("rc.b4", blrtest(cc, H4, 1), 1)
# rank 2, alpha: the third equation loads on neither term
put("r2a3", ablrtest(cj, diag(3), A3, 2), 2)
# rank 2, restrictions that differ between the vectors: beta = [1 0 x;
# 0 1 -1]', the concentrated likelihood maximised over x by hand
R0 <- cj@R0; R1 <- cj@RK; T <- nrow(R0)
S00 <- crossprod(R0) / T; S01 <- crossprod(R0, R1) / T; S11 <- crossprod(R1) / T
ldet <- function(b) as.numeric(determinant(S00 - S01 %*% b %*% solve(t(b) %*% S11 %*% b, t(b) %*% t(S01)))$modulus)
bx <- function(x) cbind(c(1, 0, x), c(0, 1, -1))
o <- optimize(function(x) ldet(bx(x)), c(-20, 20), tol = 1e-12)
lu <- log(det(S00)) + sum(log(1 - cj@lambda[1:2]))
b <- bx(o$minimum)
a <- S01 %*% b %*% solve(t(b) %*% S11 %*% b)
res <- c(res, kv("r2gen.lr", c(T * (o$objective - lu), 1)), kv("r2gen.beta", b), kv("r2gen.alpha", a),
         kv("r2gen.pi", a %*% t(b)))
# rank 2, restrictions on alpha that differ between its columns:
# beta = [1 0 x; 0 1 y]', alpha[3,1] = alpha[1,2] = 0; log det Omega over
# the six free numbers by BFGS with its analytic gradient, then Newton steps
ab <- function(p) list(b = cbind(c(1, 0, p[1]), c(0, 1, p[2])), a = cbind(c(p[3], p[4], 0), c(0, p[5], p[6])))
resid <- function(m) R0 - R1 %*% m$b %*% t(m$a)
ldp <- function(p) as.numeric(determinant(crossprod(resid(ab(p))) / T)$modulus)
grad <- function(p) {
  m <- ab(p); E <- resid(m)
  C <- -2 * crossprod(R1, E) %*% solve(crossprod(E)) # d/dPi of log det, m1 x n
  gb <- C %*% m$a; ga <- t(C) %*% m$b
  c(gb[3, 1], gb[3, 2], ga[1, 1], ga[2, 1], ga[2, 2], ga[3, 2])
}
b0 <- cj@V[, 1:2] %*% solve(cj@V[1:2, 1:2])
a0 <- S01 %*% b0 %*% solve(t(b0) %*% S11 %*% b0)
p <- c(b0[3, 1], b0[3, 2], a0[1, 1], a0[2, 1], a0[2, 2], a0[3, 2])
for (k in 1:5) p <- optim(p, ldp, grad, method = "BFGS", control = list(reltol = 1e-16, maxit = 10000))$par
for (k in 1:5) p <- p - solve(optimHess(p, ldp, grad), grad(p))
stopifnot(max(abs(grad(p))) < 1e-10)
m <- ab(p)
res <- c(res, kv("r2adiff.lr", c(T * (ldp(p) - lu), 2)), kv("r2adiff.beta", m$b), kv("r2adiff.alpha", m$a),
         kv("r2adiff.pi", m$a %*% t(m$b)))
# the restricted VECM of a3: the short-run coefficients and the
# adjustments with alpha[3] = 0 by generalised least squares given beta,
# iterated on Omega; equations one by one, coefficients then errors
ta <- ablrtest(cj, diag(3), A3, 1)
n <- nrow(Y); rows <- 3:n
dY <- diff(Y)
X <- cbind(1, dY[rows - 2, ], Y[rows - 1, ] %*% ta@V[, 1])
Z0 <- dY[rows - 1, ]
K <- ncol(X); Q <- matrix(0, 3 * K, 3 * 4 + 2)
for (i in 1:3) for (g in 1:4) Q[(i - 1) * K + g, (i - 1) * 4 + g] <- 1
Q[K, 13] <- 1; Q[2 * K, 14] <- 1
E <- Z0 - X %*% solve(crossprod(X), crossprod(X, Z0))
for (it in 1:200) {
  Oi <- solve(crossprod(E) / nrow(E))
  Vt <- solve(t(Q) %*% kronecker(Oi, crossprod(X)) %*% Q)
  th <- Vt %*% t(Q) %*% as.vector(crossprod(X, Z0) %*% Oi)
  Bf <- matrix(Q %*% th, K, 3)
  E <- Z0 - X %*% Bf
}
stopifnot(max(abs(Bf[K, ] - ta@W[, 1])) < 1e-8)
V <- Q %*% Vt %*% t(Q)
res <- c(res, kv("a3full.coeff", Bf), kv("a3full.se", sqrt(diag(V))))
# the unrestricted eigenvalues the statistics compare with
res <- c(res, kv("none.lambda", cj@lambda), kv("const.lambda", cc@lambda))
writeLines(res, file.path(out, "vecm-restrict-results.txt"))
