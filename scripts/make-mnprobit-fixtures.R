# Writes a four-outcome choice table to tests/fixtures/models/mnprobit.txt
# and the reference numbers of the multinomial probit (independent
# standard normal utility errors, the lowest outcome the base) to
# mnprobit-results.txt. Run from the top of the tree:
#   Rscript scripts/make-mnprobit-fixtures.R
# The likelihood is simulated as the estimator does: the GHK recursion in
# the differences of the utilities from the outcome chosen, with 200
# Halton draws per observation (bases 2, 3, ..., the n-th draws of
# observation i being elements (i-1)*200 + 1 ... i*200 of the sequence);
# optim maximises it, Newton steps on numDeriv's derivatives polish the
# maximum and give the covariance. The simulated probabilities are
# checked against the exact ones (one-dimensional Gauss-Hermite
# integration over the chosen outcome's error).
suppressMessages(library(numDeriv))
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
set.seed(9119)
N <- 500; J <- 4; R <- 200
x1 <- round(rnorm(N), 4); x2 <- round(runif(N, -1, 1), 4)
X <- cbind(1, x1, x2)
Btrue <- cbind(c(0.3, 0.8, -0.6), c(-0.2, -0.7, 1.0), c(0.1, 0.4, 0.9))
U <- cbind(0, X %*% Btrue) + matrix(rnorm(N * J), N, J)
y <- max.col(U) - 1
write.table(data.frame(y, x1, x2), file.path(out, "mnprobit.txt"), row.names = FALSE, quote = FALSE)

halton <- function(n, b) {
  r <- numeric(length(n)); f <- 1
  while (any(n > 0)) { f <- f / b; r <- r + f * (n %% b); n <- n %/% b }
  r
}
D <- J - 1
draws <- lapply(c(2, 3, 5)[seq_len(D - 1)], function(b) matrix(halton(1:(N * R), b), R, N))
# the differences of the other outcomes' utilities from outcome c, in
# terms of the differences from the base
Mof <- function(c) {
  if (c == 0) return(diag(D))
  M <- matrix(0, D, D); row <- 1
  for (k in 0:(J - 1)) if (k != c) { if (k > 0) M[row, k] <- 1; M[row, c] <- -1; row <- row + 1 }
  M
}
Om <- diag(D) + 1
ghk_class <- function(mu, c, idx) {
  M <- Mof(c); C <- t(chol(M %*% Om %*% t(M)))
  m <- mu[idx, , drop = FALSE] %*% t(M)          # n_c x D
  prod <- matrix(1, R, length(idx)); z <- list()
  for (d in 1:D) {
    t <- matrix(-m[, d], R, length(idx), byrow = TRUE)
    if (d > 1) for (e in 1:(d - 1)) t <- t - C[d, e] * z[[e]]
    p <- pnorm(t / C[d, d])
    prod <- prod * p
    if (d < D) z[[d]] <- qnorm(pmax(draws[[d]][, idx, drop = FALSE] * p, 1e-300))
  }
  colMeans(prod)
}
probs <- function(th) {
  mu <- X %*% matrix(th, 3, D); P <- numeric(N)
  for (c in 0:(J - 1)) { idx <- which(y == c); P[idx] <- ghk_class(mu, c, idx) }
  P
}
ll <- function(th) sum(log(probs(th)))
th <- optim(numeric(3 * D), ll, method = "BFGS", control = list(fnscale = -1, reltol = 1e-14, maxit = 1000))$par
for (it in 1:4) th <- th - solve(hessian(ll, th), grad(ll, th))
stopifnot(max(abs(grad(ll, th))) < 1e-7)
# the simulator against exact probabilities
gh <- function(q) {
  Jm <- matrix(0, q, q)
  for (i in 1:(q - 1)) Jm[i, i + 1] <- Jm[i + 1, i] <- sqrt(i / 2)
  ev <- eigen(Jm, symmetric = TRUE)
  list(x = ev$values, w = sqrt(pi) * ev$vectors[1, ]^2)
}
nodes <- gh(40)
V <- cbind(0, X %*% matrix(th, 3, D))
exact <- sapply(1:N, function(i) {
  c <- y[i] + 1; e <- sqrt(2) * nodes$x
  sum(nodes$w * sapply(e, function(ee) prod(pnorm(V[i, c] - V[i, -c] + ee)))) / sqrt(pi)
})
stopifnot(max(abs(exact - probs(th))) < 5e-3)
res <- c(kv("mnp.coeff", th), kv("mnp.se", sqrt(diag(solve(-hessian(ll, th))))), kv("mnp.lnl", ll(th)),
         kv("mnp.exact_lnl", sum(log(exact))))
writeLines(res, file.path(out, "mnprobit-results.txt"))
