# The simulated likelihood of the multinomial probit as the estimator
# computes it: independent standard normal utility errors, the lowest
# outcome the base, the probability of the outcome chosen by the GHK
# recursion in the differences of the utilities from it, with R Halton
# draws per observation (bases 2, 3, ..., the draws of observation i
# being elements (i-1)*R + 1 ... i*R of the sequence). Sourced by
# make-mnprobit-fixtures.R and make-restricted-ml-fixtures.R.
# mnp_simulator(X, y, J) gives probs(th), the simulated probability of each
# observation's outcome (y from 0), and ll(th), their log sum, th the
# coefficients outcome by outcome.
mnp_simulator <- function(X, y, J, R = 200) {
  N <- nrow(X); D <- J - 1; k <- ncol(X)
  halton <- function(n, b) {
    r <- numeric(length(n)); f <- 1
    while (any(n > 0)) { f <- f / b; r <- r + f * (n %% b); n <- n %/% b }
    r
  }
  draws <- lapply(c(2, 3, 5, 7, 11)[seq_len(D - 1)], function(b) matrix(halton(1:(N * R), b), R, N))
  # the differences of the other outcomes' utilities from outcome c, in
  # terms of the differences from the base
  Mof <- function(c) {
    if (c == 0) return(diag(D))
    M <- matrix(0, D, D); row <- 1
    for (o in 0:(J - 1)) if (o != c) { if (o > 0) M[row, o] <- 1; M[row, c] <- -1; row <- row + 1 }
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
    mu <- X %*% matrix(th, k, D); P <- numeric(N)
    for (c in 0:(J - 1)) { idx <- which(y == c); P[idx] <- ghk_class(mu, c, idx) }
    P
  }
  list(probs = probs, ll = function(th) sum(log(probs(th))))
}
