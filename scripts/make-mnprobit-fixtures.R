# Writes a four-outcome choice table to tests/fixtures/models/mnprobit.txt
# and the reference numbers of the multinomial probit (independent
# standard normal utility errors, the lowest outcome the base) to
# mnprobit-results.txt. Run from the top of the tree:
#   Rscript scripts/make-mnprobit-fixtures.R
# The likelihood is simulated as the estimator does (mnprobit-ghk.R);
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

source("scripts/mnprobit-ghk.R")
sim <- mnp_simulator(X, y, J, R)
D <- J - 1
probs <- sim$probs
ll <- sim$ll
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
