# Writes the reference values of the smoothing tests into
# tests/fixtures/stats/smooth_values.txt. Run from the top of the tree:
#   Rscript scripts/make-smooth-fixtures.R
# Needs only r-base-core (stats::loess; the kernel regression is computed
# directly).
out <- "tests/fixtures/stats"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
fmt <- function(x) ifelse(is.na(x), "NA", sprintf("%.17g", x))
set.seed(20261222)
n <- 40
# unsorted x with a few ties, a curved mean and two outliers
x <- round(runif(n, 0, 10), 1)
x[c(7, 19)] <- x[3]
y <- sin(x) + 0.1 * x^1.5 + rnorm(n, sd = 0.3)
y[c(11, 30)] <- y[c(11, 30)] + c(4, -5)
lines <- c(paste("x", paste(fmt(x), collapse = " ")), paste("y", paste(fmt(y), collapse = " ")))
add <- function(name, v) lines <<- c(lines, paste(name, paste(fmt(v), collapse = " ")))
# loess_<d>_<q>_<robust>
for (cs in list(c(0, 0.5, 0), c(1, 0.5, 0), c(2, 0.5, 0), c(1, 0.3, 0), c(2, 0.75, 0),
                c(1, 1.5, 0), c(1, 0.5, 1), c(2, 0.6, 1), c(0, 0.4, 1))) {
  fam <- if (cs[3] == 1) "symmetric" else "gaussian"
  fit <- loess(y ~ x, degree = cs[1], span = cs[2], family = fam,
               control = loess.control(surface = "direct"))
  add(sprintf("loess_%d_%g_%d", cs[1], cs[2], cs[3]), fitted(fit))
}
# Nadaraya-Watson with a Gaussian kernel cut off beyond trim bandwidths;
# h = 0 is the normal-reference bandwidth 1.06 sd(x) n^(-1/5)
nw <- function(h, loo, trim) {
  if (h == 0) h <- 1.06 * sd(x) * n^(-0.2)
  sapply(seq_len(n), function(i) {
    u <- (x - x[i]) / h
    w <- ifelse(abs(u) <= trim, dnorm(u), 0)
    if (loo) w[i] <- 0
    if (sum(w) > 0) sum(w * y) / sum(w) else NA
  })
}
for (cs in list(c(0.5, 0, 4), c(0.5, 1, 4), c(0, 0, 4), c(0.8, 0, 1.5), c(0.3, 1, 1))) {
  add(sprintf("nw_%g_%d_%g", cs[1], cs[2], cs[3]), nw(cs[1], cs[2], cs[3]))
}
writeLines(lines, file.path(out, "smooth_values.txt"))
