# Simulates the asymptotic null distributions of the Johansen trace and
# lambda-max statistics for 1 to 12 common trends in the five
# deterministic cases, and fits response surfaces to their means and
# variances (after Doornik 1998: a gamma distribution with the fitted mean
# and variance approximates each). Prints the coefficient table that
# lib/src/models/johansen_pvalue.cpp holds. Takes several minutes and leaves the moments in johansen-moments.rds:
#   Rscript scripts/make-johansen-surface.R
suppressMessages(library(parallel))
RNGkind("L'Ecuyer-CMRG")
set.seed(20260101)
T <- 400; R <- 5000; nmax <- 12
tt <- 1:T
detrend <- function(A, D) A - D %*% qr.solve(D, A)
one <- matrix(1, T, 1); lin <- cbind(1, tt)
stats <- function(d, case) {
  e <- matrix(rnorm(T * d), T, d)
  W <- rbind(0, apply(e, 2, cumsum)[-T, , drop = FALSE])   # W_{t-1}
  if (case == 1) { F <- W; E <- e }
  if (case == 2) { F <- cbind(W, 1); E <- e }
  if (case == 3) { F <- detrend(cbind(W[, seq_len(d - 1)], tt), one); E <- detrend(e, one) }
  if (case == 4) { F <- detrend(cbind(W, tt), one); E <- detrend(e, one) }
  if (case == 5) { F <- detrend(cbind(W[, seq_len(d - 1)], tt^2), lin); E <- detrend(e, lin) }
  S <- crossprod(F, E)
  ev <- eigen(crossprod(S, solve(crossprod(F), S)), symmetric = TRUE, only.values = TRUE)$values
  c(sum(ev), max(ev))
}
# mean and variance of trace and lambda-max, by case and dimension
jobs <- expand.grid(d = 1:nmax, case = 1:5)
mv <- mclapply(seq_len(nrow(jobs)), function(i) {
  x <- replicate(R, stats(jobs$d[i], jobs$case[i]))
  c(mean(x[1, ]), var(x[1, ]), mean(x[2, ]), var(x[2, ]))
}, mc.cores = 3, mc.set.seed = TRUE)
mom <- array(0, c(5, nmax, 4))
for (i in seq_len(nrow(jobs))) mom[jobs$case[i], jobs$d[i], ] <- mv[[i]]
saveRDS(mom, "johansen-moments.rds")
n <- 1:nmax
Xtr <- cbind(n^2, n, 1, n == 1, n == 2)
Xmx <- cbind(n, 1, sqrt(n), n == 1, n == 2)
cat("// trace mean, trace variance: n^2, n, 1, [n == 1], [n == 2]\n")
cat("// lambda-max mean, variance: n, 1, sqrt(n), [n == 1], [n == 2]\n")
for (case in 1:5) {
  f <- list(qr.solve(Xtr, mom[case, , 1]), qr.solve(Xtr, mom[case, , 2]),
            qr.solve(Xmx, mom[case, , 3]), qr.solve(Xmx, mom[case, , 4]))
  cat(sprintf("    {{%s}},\n", paste(sapply(f, function(b) paste0("{", paste(sprintf("%.6g", b), collapse = ", "), "}")),
                                     collapse = ", ")))
}
