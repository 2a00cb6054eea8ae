# Writes the reference numbers of the plot-writing commands to
# tests/fixtures/plot/. Run from the top of the tree:
#   Rscript scripts/make-plot-fixtures.R
out <- "tests/fixtures/plot"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
res <- character(0)

# Kernel density of the Old Faithful eruption times: Silverman's rule of
# thumb (R's bw.nrd0) times a scale, 200 points from 3 bandwidths below
# the minimum to 3 above the maximum, the kernel summed exactly.
x <- faithful$eruptions
res <- c(res, kv("kd.data", x), kv("kd.bw", bw.nrd0(x)))
kgauss <- function(u) dnorm(u)
kepan <- function(u) ifelse(abs(u) < sqrt(5), 3 / (4 * sqrt(5)) * (1 - u^2 / 5), 0)
kd <- function(x, h, K) {
  g <- seq(min(x) - 3 * h, max(x) + 3 * h, length.out = 200)
  list(x = g, f = sapply(g, function(a) mean(K((a - x) / h)) / h))
}
k1 <- kd(x, bw.nrd0(x), kgauss)
k2 <- kd(x, 1.5 * bw.nrd0(x), kepan)
res <- c(res, kv("kd.gauss.x", k1$x), kv("kd.gauss.f", k1$f),
         kv("kd.epan.x", k2$x), kv("kd.epan.f", k2$f))
# R's own density() (binned, so close rather than equal) at the same points
d1 <- density(x, bw = bw.nrd0(x), n = 200, from = min(k1$x), to = max(k1$x))
res <- c(res, kv("kd.gauss.rdensity", d1$y))

# Range-mean statistics of the airline passengers, 12 years of 12 months:
# range and mean of each year (trimmed: without its largest and smallest
# month), and the regression of range on mean.
ap <- as.numeric(AirPassengers)
res <- c(res, kv("rm.data", ap))
rm_stats <- function(y, k, trim) {
  g <- split(y, rep(seq_len(length(y) %/% k), each = k))
  if (trim) g <- lapply(g, function(v) sort(v)[2:(length(v) - 1)])
  r <- sapply(g, function(v) max(v) - min(v))
  m <- sapply(g, mean)
  f <- summary(lm(r ~ m))$coefficients
  list(r = r, m = m, coef = f[, 1], se = f[, 2], pv = f[2, 4])
}
for (trim in c(FALSE, TRUE)) {
  s <- rm_stats(ap, 12, trim)
  p <- if (trim) "rm.trim" else "rm"
  res <- c(res, kv(paste0(p, ".range"), s$r), kv(paste0(p, ".mean"), s$m),
           kv(paste0(p, ".coef"), s$coef), kv(paste0(p, ".se"), s$se),
           kv(paste0(p, ".pvalue"), s$pv))
}

# Rescaled range of the yearly sunspot numbers: sub-sample sizes n, n/2,
# n/4, ... down to 8 (integer halving); at each size the mean R/S of the
# non-overlapping sub-samples from the start, S with divisor m; the
# Hurst exponent is the slope of log2(R/S) on log2(size).
ss <- as.numeric(sunspot.year)
res <- c(res, kv("hurst.data", ss))
rs <- function(v) { z <- cumsum(v - mean(v)); (max(z) - min(z)) / sqrt(mean((v - mean(v))^2)) }
n <- length(ss); sizes <- integer(0); m <- n
while (m >= 8) { sizes <- c(sizes, m); m <- m %/% 2 }
avg <- sapply(sizes, function(m) mean(sapply(seq_len(n %/% m), function(j) rs(ss[((j - 1) * m + 1):(j * m)]))))
f <- summary(lm(log2(avg) ~ log2(sizes)))$coefficients
res <- c(res, kv("hurst.sizes", sizes), kv("hurst.rs", avg),
         kv("hurst.coef", f[, 1]), kv("hurst.se", f[, 2]))

# Inverse roots of the VAR(2) of tests/fixtures/models/var.txt: the
# eigenvalues of the companion matrix of the least-squares fit with a
# constant, by decreasing modulus (a complex pair: positive part first).
Y <- as.matrix(read.table("tests/fixtures/models/var.txt", header = TRUE))
p <- 2; nv <- ncol(Y); T <- nrow(Y)
X <- cbind(1, Y[2:(T - 1), ], Y[1:(T - 2), ])
B <- qr.solve(X, Y[3:T, ])
A <- matrix(0, nv * p, nv * p)
A[1:nv, ] <- t(B[-1, ])
A[(nv + 1):(nv * p), 1:(nv * (p - 1))] <- diag(nv * (p - 1))
ev <- eigen(A, only.values = TRUE)$values
ev <- ev[order(-Mod(ev), -Im(ev))]
res <- c(res, kv("var.roots.re", Re(ev)), kv("var.roots.im", Im(ev)), kv("var.roots.mod", Mod(ev)))

writeLines(res, file.path(out, "plot_values.txt"))
