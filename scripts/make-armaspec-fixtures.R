# Writes the reference values of the ARMA spectrum plot: the spectral
# density an estimated model implies and the sample periodogram of the
# series it describes, at the frequencies 2 pi j / T, j = 1 .. T/2, to
# tests/fixtures/tsmodels/arma-spectrum.txt.
# Run from the top of the tree: Rscript scripts/make-armaspec-fixtures.R
out <- "tests/fixtures/tsmodels"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
ctl <- list(reltol = 1e-14, maxit = 2000)

# density of (1 + ma(L)) e / (1 - ar(L)) with var(e) = s2; ar and ma
# are full coefficient vectors by lag
arma_density <- function(w, ar, ma, s2) {
  z <- exp(-1i * w)
  num <- sapply(z, function(zz) Mod(1 + sum(ma * zz^seq_along(ma)))^2)
  den <- sapply(z, function(zz) Mod(1 - sum(ar * zz^seq_along(ar)))^2)
  if (length(ar) == 0) den <- rep(1, length(w))
  s2 / (2 * pi) * num / den
}
# the raw periodogram of the demeaned series as a density
pgram <- function(x) {
  p <- spec.pgram(as.numeric(x), taper = 0, detrend = FALSE, demean = TRUE,
                  fast = FALSE, plot = FALSE)
  list(w = 2 * pi * p$freq, d = p$spec / (2 * pi))
}
res <- character(0)

# ARMA(2,1) around a constant
y <- read.table(file.path(out, "arma.txt"), header = TRUE)$y
f <- arima(y, order = c(2, 0, 1), method = "ML", optim.control = ctl)
p <- pgram(y)
res <- c(res, kv("arma21.w", p$w), kv("arma21.pgram", p$d),
         kv("arma21.spec", arma_density(p$w, coef(f)[1:2], coef(f)[3], f$sigma2)))

# the airline model (0,1,1)(0,1,1)12: the series is the twice
# differenced log, the MA polynomial (1 + theta L)(1 + Theta L^12)
lp <- read.table(file.path(out, "airline.txt"), header = TRUE)$lp
w <- diff(diff(lp), 12)
f <- arima(w, order = c(0, 0, 1), seasonal = list(order = c(0, 0, 1), period = 12),
           include.mean = FALSE, method = "ML", optim.control = ctl)
ma <- c(coef(f)[1], rep(0, 10), coef(f)[2], coef(f)[1] * coef(f)[2])
p <- pgram(w)
res <- c(res, kv("airline.w", p$w), kv("airline.pgram", p$d),
         kv("airline.spec", arma_density(p$w, numeric(0), ma, f$sigma2)))
writeLines(res, file.path(out, "arma-spectrum.txt"))
