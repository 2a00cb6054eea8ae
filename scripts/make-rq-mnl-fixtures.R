# Writes the reference numbers of quantile regressions over several
# quantiles, their rank-inversion confidence intervals and the outcome
# probabilities of a multinomial logit to
# tests/fixtures/models/rq-mnl-results.txt, from the tables that
# make-model-fixtures.R and make-estimator-fixtures.R wrote.
# Run from the top of the tree: Rscript scripts/make-rq-mnl-fixtures.R
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
rd <- function(name) read.table(file.path(out, name), header = TRUE)
res <- character(0)
suppressMessages(library(quantreg))

d <- rd("small.txt")
X <- cbind(1, d$x1, d$x2, d$x3)

# Several quantiles at once: coefficients and iid standard errors, one
# row per coefficient, the quantiles across.
taus <- c(0.3, 0.6, 0.75)
qs <- rq(y ~ x1 + x2 + x3, tau = taus, data = d, method = "br")
se <- sapply(summary(qs, se = "iid"), function(s) s$coefficients[, 2])
res <- c(res, kv("seq.coeff", as.vector(t(coef(qs)))), kv("seq.se", as.vector(t(se))))

# Intervals by inverting the rank test (iid and local-density scales),
# interpolated between the vertices; columns lower then upper.
for (cs in list(c(0.25, 0.9, 1), c(0.6, 0.9, 1), c(0.6, 0.95, 1), c(0.4, 0.9, 0), c(0.75, 0.8, 0))) {
  f <- rq.fit.br(X, d$y, tau = cs[1], alpha = 1 - cs[2], ci = TRUE, iid = cs[3] == 1)
  key <- sprintf("ci.%g.%g.%s", cs[1] * 100, cs[2] * 100, if (cs[3] == 1) "iid" else "nid")
  res <- c(res, kv(paste0(key, ".coeff"), f$coefficients[, 1]),
           kv(paste0(key, ".bounds"), as.vector(f$coefficients[, 2:3])))
}
# intervals over several quantiles
for (tau in c(0.3, 0.7)) {
  f <- rq.fit.br(X, d$y, tau = tau, alpha = 0.1, ci = TRUE)
  res <- c(res, kv(sprintf("seqci.%g", tau * 100), as.vector(f$coefficients[, 2:3])))
}

# Multinomial logit: fitted outcome probabilities from nnet, and the same
# at the exact maximum.
suppressMessages(library(nnet))
dm <- rd("mnlogit.txt")
mm <- multinom(factor(ym) ~ x1 + x2, data = dm, trace = FALSE, reltol = 1e-15, maxit = 2000)
# the exact maximum as make-estimator-fixtures.R found it
est <- strsplit(grep("^mnl.coeff ", readLines(file.path(out, "estim-results.txt")), value = TRUE), " ")[[1]]
bm <- as.numeric(est[-1]); km <- 3; Jm <- 2
Xm <- cbind(1, dm$x1, dm$x2)
B <- matrix(bm, km, Jm); E <- exp(Xm %*% B)
Pex <- cbind(1, E) / (1 + rowSums(E))
stopifnot(max(abs(Pex - fitted(mm))) < 1e-6)
res <- c(res, kv("mnlprob.nnet", as.vector(fitted(mm))), kv("mnlprob.exact", as.vector(Pex)))

writeLines(res, file.path(out, "rq-mnl-results.txt"))
