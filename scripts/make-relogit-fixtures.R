# Writes the reference numbers of the random-effects logit (on the panel
# of limdep-panel.txt: 60 units, 5 periods) to
# tests/fixtures/models/relogit-results.txt. Run from the top of the tree:
#   Rscript scripts/make-relogit-fixtures.R
# The likelihood integrates the normal unit effect out by Gauss-Hermite
# quadrature (nodes by the Golub-Welsch method); optim maximises it,
# Newton steps on Richardson-extrapolated derivatives (numDeriv) polish
# the maximum and give the covariance.
suppressMessages(library(numDeriv))
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
pd <- read.table(file.path(out, "limdep-panel.txt"), header = TRUE)
gh <- function(q) {
  J <- matrix(0, q, q)
  for (i in 1:(q - 1)) J[i, i + 1] <- J[i + 1, i] <- sqrt(i / 2)
  ev <- eigen(J, symmetric = TRUE)
  list(x = ev$values, w = sqrt(pi) * ev$vectors[1, ]^2)
}
X <- cbind(1, pd$px, pd$pz)
y <- pd$yre
units <- split(seq_along(y), pd$unit)
rell <- function(th, q) {
  nodes <- gh(q)
  xb <- as.vector(X %*% th[1:3]); su <- exp(th[4])
  s <- 2 * y - 1
  sum(sapply(units, function(idx) {
    li <- sapply(seq_along(nodes$x), function(j)
      nodes$w[j] * exp(sum(plogis(s[idx] * (xb[idx] + sqrt(2) * su * nodes$x[j]), log.p = TRUE))))
    log(sum(li) / sqrt(pi))
  }))
}
pooled <- glm(yre ~ px + pz, family = binomial, data = pd)
res <- character(0)
for (q in c(12, 24)) {
  f <- function(th) rell(th, q)
  o <- optim(c(coef(pooled), log(0.5)), f, method = "BFGS",
             control = list(fnscale = -1, reltol = 1e-15, maxit = 1000))
  th <- o$par
  for (it in 1:4) th <- th - solve(hessian(f, th), grad(f, th))
  stopifnot(max(abs(grad(f, th))) < 1e-8)
  Vt <- solve(-hessian(f, th))
  su <- exp(th[4])
  ll <- f(th)
  res <- c(res, kv(paste0("relogit", q, ".coeff"), c(th[1:3], su)),
           kv(paste0("relogit", q, ".se"), c(sqrt(diag(Vt))[1:3], su * sqrt(Vt[4, 4]))),
           kv(paste0("relogit", q, ".lnl"), ll),
           kv(paste0("relogit", q, ".lr"), 2 * (ll - as.numeric(logLik(pooled)))))
}
writeLines(res, file.path(out, "relogit-results.txt"))
