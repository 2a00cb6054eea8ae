# Writes the reference forecasts of a nonlinear least-squares model to
# tests/fixtures/models/nls-fcast.txt: the power curve of nls.txt
# estimated on its first 34 rows, then predicted for the last 6.
# Run from the top of the tree: Rscript scripts/make-nls-fcast-fixtures.R
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
d <- read.table(file.path(out, "nls.txt"), header = TRUE)
fit <- d[1:34, ]
m <- nls(y ~ b0 + b1 * x^b2, data = fit, start = list(b0 = 1.3, b1 = 3.6, b2 = 0.55),
         control = nls.control(tol = 1e-6, maxiter = 200))
# nls stops at a relative offset of 1e-6: Gauss-Newton steps from there
# take the estimates to the precision of the arithmetic
b <- coef(m)
for (i in 1:50) {
  J <- cbind(1, fit$x^b[3], b[2] * fit$x^b[3] * log(fit$x))
  u <- fit$y - (b[1] + b[2] * fit$x^b[3])
  b <- b + as.vector(solve(crossprod(J), crossprod(J, u)))
}
stopifnot(max(abs(b / coef(m) - 1)) < 1e-4)
new <- d[35:40, ]
res <- c(kv("fcast.coeff", b), kv("fcast.yhat", b[1] + b[2] * new$x^b[3]))
writeLines(res, file.path(out, "nls-fcast.txt"))
