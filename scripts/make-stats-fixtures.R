# Writes the reference values of the statistics tests into
# tests/fixtures/stats/. Run from the top of the tree:
#   Rscript scripts/make-stats-fixtures.R
# Needs r-base-core, r-cran-urca, r-cran-tseries, r-cran-nortest.
out <- "tests/fixtures/stats"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
fmt <- function(x) sprintf("%.17g", x)

## Distributions: "p|c code parm1 parm2 x-or-alpha value"
dist_lines <- character(0)
add <- function(kind, code, p1, p2, x, v) {
  dist_lines <<- c(dist_lines, paste(kind, code, fmt(p1), fmt(p2), fmt(x), fmt(v)))
}
# right tails, including far ones
for (x in c(-1.5, 0, 1.96, 5, 20)) add("p", 3, 0, 0, x, pnorm(x, lower.tail = FALSE))
for (a in list(c(5, 2.1), c(25, -0.7), c(1, 3), c(5, 30), c(200, 4))) add("p", 4, a[1], 0, a[2], pt(a[2], a[1], lower.tail = FALSE))
for (a in list(c(3, 5.2), c(1, 0.01), c(3, 200), c(50, 49))) add("p", 5, a[1], 0, a[2], pchisq(a[2], a[1], lower.tail = FALSE))
for (a in list(c(3, 20, 2.5), c(1, 1, 0.5), c(3, 20, 100), c(10, 200, 1))) add("p", 6, a[1], a[2], a[3], pf(a[3], a[1], a[2], lower.tail = FALSE))
for (a in list(c(0.5, 10, 8), c(0.1, 40, 15), c(0.3, 5, 0), c(0.5, 10, 10))) add("p", 7, a[1], a[2], a[3], pbinom(a[3] - 1, a[2], a[1], lower.tail = FALSE))
for (a in list(c(4, 7), c(0.5, 6), c(20, 3), c(3, 0))) add("p", 8, a[1], 0, a[2], ppois(a[2] - 1, a[1], lower.tail = FALSE))
for (a in list(c(1.5, 2, 3), c(0.7, 1, 10))) add("p", 10, a[1], a[2], a[3], pweibull(a[3], a[1], a[2], lower.tail = FALSE))
for (a in list(c(2, 3, 4), c(0.5, 1, 12), c(10, 0.2, 1))) add("p", 11, a[1], a[2], a[3], pgamma(a[3], shape = a[1], scale = a[2], lower.tail = FALSE))
add("p", 1, 2, 6, 3, punif(3, 2, 6, lower.tail = FALSE))
# critical values
for (a in c(0.05, 0.0004, 0.009, 0.5)) add("c", 3, 0, 0, a, qnorm(a, lower.tail = FALSE))
for (a in list(c(5, 0.025), c(30, 0.0004), c(1, 0.2))) add("c", 4, a[1], 0, a[2], qt(a[2], a[1], lower.tail = FALSE))
for (a in list(c(3, 0.005), c(70, 0.05))) add("c", 5, a[1], 0, a[2], qchisq(a[2], a[1], lower.tail = FALSE))
for (a in list(c(19, 9, 0.009), c(3, 20, 0.05))) add("c", 6, a[1], a[2], a[3], qf(a[3], a[1], a[2], lower.tail = FALSE))
for (a in list(c(1.5, 2, 0.01), c(2, 3, 0.1))) add("c", 10, a[1], a[2], a[3], qweibull(a[3], a[1], a[2], lower.tail = FALSE))
for (a in list(c(2, 3, 0.05), c(0.5, 1, 0.0004))) add("c", 11, a[1], a[2], a[3], qgamma(a[3], shape = a[1], scale = a[2], lower.tail = FALSE))
add("c", 1, 2, 6, 0.25, qunif(0.25, 2, 6, lower.tail = FALSE))
# discrete: smallest x with P(X >= x) <= alpha, by direct search
crit_disc <- function(tail, a) { x <- 0; while (tail(x) > a) x <- x + 1; x }
for (a in list(c(0.5, 10, 0.05), c(0.2, 30, 0.009), c(0.9, 8, 0.3))) {
  add("c", 7, a[1], a[2], a[3], crit_disc(function(x) pbinom(x - 1, a[2], a[1], lower.tail = FALSE), a[3]))
}
for (a in list(c(4, 0.05), c(0.3, 0.0004), c(12, 0.5))) {
  add("c", 8, a[1], 0, a[2], crit_disc(function(x) ppois(x - 1, a[1], lower.tail = FALSE), a[2]))
}
writeLines(dist_lines, file.path(out, "distributions.txt"))
