# Writes the reference values of the statistical calculator's pages into
# tests/fixtures/calc/. Run from the top of the tree:
#   Rscript scripts/make-calc-fixtures.R
# Needs r-base-core only.
out <- "tests/fixtures/calc"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
fmt <- function(x) sprintf("%.17g", x)
rows <- character(0)
add <- function(...) rows <<- c(rows, paste(...))

## p-value page: "page p1 p2 x value" (right tail; discrete: P(X >= x))
add("pv normal 0 1 1.96", fmt(pnorm(1.96, lower.tail = FALSE)))
add("pv normal 1 2 1.96", fmt(pnorm(1.96, 1, 2, lower.tail = FALSE)))
add("pv normal 0 1 -0.5", fmt(pnorm(-0.5, lower.tail = FALSE)))
add("pv t 10 0 2.1", fmt(pt(2.1, 10, lower.tail = FALSE)))
add("pv chi-square 3 0 7.5", fmt(pchisq(7.5, 3, lower.tail = FALSE)))
add("pv F 3 20 2.5", fmt(pf(2.5, 3, 20, lower.tail = FALSE)))
add("pv gamma 2 3 4", fmt(pgamma(4, shape = 2, scale = 3, lower.tail = FALSE)))
add("pv binomial 0.3 20 8", fmt(pbinom(7, 20, 0.3, lower.tail = FALSE)))
add("pv poisson 4 0 7", fmt(ppois(6, 4, lower.tail = FALSE)))
add("pv weibull 1.5 2 3", fmt(pweibull(3, 1.5, 2, lower.tail = FALSE)))

## critical-value page: "page p1 p2 alpha value"
disc <- function(q, a) { x <- 0; while (q(x) > a) x <- x + 1; x }
add("cv normal 0 1 0.05", fmt(qnorm(0.05, lower.tail = FALSE)))
add("cv normal 10 2 0.05", fmt(qnorm(0.05, 10, 2, lower.tail = FALSE)))
add("cv t 5 0 0.025", fmt(qt(0.025, 5, lower.tail = FALSE)))
add("cv chi-square 3 0 0.005", fmt(qchisq(0.005, 3, lower.tail = FALSE)))
add("cv F 19 9 0.009", fmt(qf(0.009, 19, 9, lower.tail = FALSE)))
add("cv binomial 0.5 10 0.05", fmt(disc(function(x) pbinom(x - 1, 10, 0.5, lower.tail = FALSE), 0.05)))
add("cv poisson 4 0 0.01", fmt(disc(function(x) ppois(x - 1, 4, lower.tail = FALSE), 0.01)))
add("cv weibull 1.5 2 0.01", fmt(qweibull(0.01, 1.5, 2, lower.tail = FALSE)))
add("cv gamma 2 3 0.05", fmt(qgamma(0.05, shape = 2, scale = 3, lower.tail = FALSE)))

## Durbin-Watson bounds at 5 percent: "dw n k dL dU", from the exact
## distributions of the bounding statistics (Imhof's integral)
imhof_upper <- function(c) {
  f <- function(u) sapply(u, function(v) {
    if (v == 0) return(0.5 * sum(c))
    sin(sum(0.5 * atan(c * v))) / (v * exp(sum(0.25 * log1p(c^2 * v^2))))
  })
  0.5 + integrate(f, 0, Inf, subdivisions = 2000L, rel.tol = 1e-12)$value / pi
}
dw_bound <- function(lambda) {
  uniroot(function(d) (1 - imhof_upper(lambda - d)) - 0.05, range(lambda), tol = 1e-12)$root
}
for (nk in list(c(20, 1), c(50, 3), c(15, 2), c(100, 5))) {
  n <- nk[1]; k <- nk[2]; K <- k + 1
  nu <- 2 * (1 - cos(pi * (1:(n - 1)) / n))
  add("dw", n, k, fmt(dw_bound(nu[1:(n - K)])), fmt(dw_bound(nu[K:(n - 1)])))
}
writeLines(rows, file.path(out, "pages.txt"))

## The test pages and the nonparametric tests on one small dataset
set.seed(40)
n <- 40
d <- data.frame(x = round(rnorm(n, 10, 2), 4), y = round(rnorm(n, 9, 3), 4),
                d1 = rbinom(n, 1, 0.45), d2 = rbinom(n, 1, 0.6))
d$z <- round(d$x + rnorm(n, 0, 2), 4)
write.csv(d, file.path(out, "htest.csv"), row.names = FALSE)
x <- d$x; y <- d$y
h <- character(0)
addh <- function(what, v) h <<- c(h, paste(what, fmt(v)))
addh("mean_t", t.test(x, mu = 9.5)$p.value)
addh("mean_z", 2 * pnorm(-abs((mean(x) - 9.5) / (sd(x) / sqrt(n)))))
s2 <- var(x); V0 <- 3
addh("variance", 2 * pchisq((n - 1) * s2 / V0, n - 1, lower.tail = s2 < V0))
addh("proportion", prop.test(sum(d$d1), n, p = 0.5, correct = FALSE)$p.value)
addh("two_means_pooled", t.test(x, y, var.equal = TRUE)$p.value)
w <- t.test(x, y)
addh("two_means_welch", 2 * pt(-abs(w$statistic), floor(w$parameter)))
addh("two_variances", var.test(x, y)$p.value)
addh("two_proportions", prop.test(c(sum(d$d1), sum(d$d2)), c(n, n), correct = FALSE)$p.value)
sel <- d$y >= 9
addh("cond_mean", mean(x[sel]))
addh("cond_sd", sd(x[sel]))
addh("cond_n", sum(sel))
addh("cond_mean_t", t.test(x[sel], mu = 9.5)$p.value)
# nonparametric: sign test, rank-sum and signed-rank (normal forms, no
# ties in these data), runs of x - mean(x), Kendall and Spearman
addh("sign", binom.test(sum(x > y), n)$p.value)
addh("ranksum", wilcox.test(x, y, exact = FALSE, correct = FALSE)$p.value)
addh("signedrank", wilcox.test(x, y, paired = TRUE, exact = FALSE, correct = FALSE)$p.value)
s <- sign(d$z - 10)
s <- s[s != 0]
r <- 1 + sum(s[-1] != s[-length(s)])
n1 <- sum(s > 0); n2 <- sum(s < 0); m <- length(s)
mu <- 1 + 2 * n1 * n2 / m
v <- 2 * n1 * n2 * (2 * n1 * n2 - m) / (m^2 * (m - 1))
addh("runs", 2 * pnorm(-abs((r - mu) / sqrt(v))))
addh("runs_count", r)
addh("kendall", cor(x, d$z, method = "kendall"))
addh("kendall_p", cor.test(x, d$z, method = "kendall", exact = FALSE)$p.value)
rho <- cor(x, d$z, method = "spearman")
addh("spearman", rho)
addh("spearman_p", 2 * pt(-abs(rho * sqrt((n - 2) / (1 - rho^2))), n - 2))
writeLines(h, file.path(out, "htest.txt"))
