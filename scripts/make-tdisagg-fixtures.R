# Reference values for temporal disaggregation (tests/lib/test_genr_tdisagg.cpp),
# computed here from the textbook formulas: GLS with AR(1) errors (Chow and
# Lin 1971), with random-walk errors (Fernandez 1981), and the first-difference
# movement-preserving benchmark (Denton 1971, without the initial condition).
# Writes tests/fixtures/genr/tdisagg.csv and tdisagg_scalars.csv.
set.seed(20261227)
s <- 4; N <- 16; Tq <- N * s; Tx <- Tq + 2
x <- 50 + cumsum(rnorm(Tx, 0.5, 1))
e <- as.numeric(arima.sim(list(ar = 0.9), Tx, sd = 0.8))
yq <- 3 + 0.7 * x + e
Cm <- function(agg, T, N) {
  C <- matrix(0, N, T)
  for (j in 1:N) {
    cols <- ((j - 1) * s + 1):(j * s)
    if (agg == "sum") C[j, cols] <- 1
    if (agg == "avg") C[j, cols] <- 1 / s
    if (agg == "first") C[j, cols[1]] <- 1
    if (agg == "last") C[j, cols[s]] <- 1
  }
  C
}
C <- Cm("sum", Tx, N)
y <- as.numeric(C %*% yq)

gls <- function(y, X, C, V) {
  Vc <- C %*% V %*% t(C)
  W <- solve(Vc)
  Xl <- C %*% X
  b <- solve(t(Xl) %*% W %*% Xl, t(Xl) %*% W %*% y)
  u <- y - Xl %*% b
  n <- length(y)
  s2 <- as.numeric(t(u) %*% W %*% u) / n
  ll <- -n / 2 * log(2 * pi * s2) - 0.5 * as.numeric(determinant(Vc)$modulus) - n / 2
  list(x = as.numeric(X %*% b + V %*% t(C) %*% W %*% u), b = as.numeric(b), ll = ll,
       se = sqrt(diag(s2 * solve(t(Xl) %*% W %*% Xl))))
}
ar1V <- function(rho, T) rho^abs(outer(1:T, 1:T, "-")) / (1 - rho^2)
rwV <- function(T) outer(1:T, 1:T, pmin)

X <- cbind(1, x)
cl_fixed <- gls(y, X, C, ar1V(0.5, Tx))
opt <- optimize(function(r) gls(y, X, C, ar1V(r, Tx))$ll, c(0, 0.999), maximum = TRUE, tol = 1e-12)
rho_ml <- opt$maximum
cl_ml <- gls(y, X, C, ar1V(rho_ml, Tx))
fern <- gls(y, X, C, rwV(Tx))
# constant plus trend, no covariate, averages
Ca <- Cm("avg", Tq, N)
ya <- y / s
Xt <- cbind(1, 1:Tq)
fern_trend <- gls(ya, Xt, Ca, rwV(Tq))

denton <- function(y, p, C, proportional) {
  T <- length(p); n <- length(y)
  D <- diff(diag(T))
  if (proportional) {
    Pi <- diag(1 / p)
    A <- Pi %*% t(D) %*% D %*% Pi
  } else {
    A <- t(D) %*% D
  }
  K <- rbind(cbind(2 * A, t(C)), cbind(C, matrix(0, n, n)))
  rhs <- c(2 * A %*% p, y)
  solve(K, rhs)[1:T]
}
Cq <- Cm("sum", Tq, N)
xq <- x[1:Tq]
dafd <- denton(y, xq, Cq, FALSE)
dpfd <- denton(y, xq, Cq, TRUE)
dconst <- denton(y, rep(1, Tq), Cq, TRUE)
Cl <- Cm("last", Tq, N)
ylast <- yq[(1:N) * s]
dlast <- denton(ylast, xq, Cl, FALSE)

pad <- function(v) c(v, rep(NA, Tx - length(v)))
out <- data.frame(x = x, yrep = pad(rep(y, each = s)), ylast = pad(rep(ylast, each = s)),
                  cl_fixed = cl_fixed$x, cl_ml = cl_ml$x, fern = fern$x,
                  fern_trend = pad(fern_trend$x), dafd = pad(dafd), dpfd = pad(dpfd),
                  dconst = pad(dconst), dlast = pad(dlast))
write.csv(out, "tests/fixtures/genr/tdisagg.csv", row.names = FALSE)
sc <- data.frame(name = c("rho_ml", "cl_ml_b0", "cl_ml_b1", "cl_ml_se1", "cl_ml_ll", "fern_b1"),
                 value = c(rho_ml, cl_ml$b, cl_ml$se[2], cl_ml$ll, fern$b[2]))
write.csv(sc, "tests/fixtures/genr/tdisagg_scalars.csv", row.names = FALSE)
print(sc)
