# Prints the reference values of the forward orthogonal deviations and the
# standardized series used by tests/lib/test_data_transform_commands.cpp.
# Orthogonal deviations come from reversed Helmert contrasts, scaled to unit
# length, so that they are computed apart from the library's own formula.
# Run: Rscript scripts/make-datacmds-fixtures.R
fod <- function(x) {
  T <- length(x)
  H <- contr.helmert(T)
  A <- t(apply(H, 2, rev))           # row j: -1 ... -1 j, reversed
  A <- A / sqrt(rowSums(A^2))
  A <- A[order(-rowSums(A != 0)), , drop = FALSE]   # row t has T - t + 1 terms
  c(A %*% x, NA)
}
x <- c(4, 2, 5, 8, 6, 9, 12, 10)
cat("fod time series:", formatC(fod(x), digits = 17, format = "g"), "\n")
cat("fod panel 2x4:", formatC(c(fod(x[1:4]), fod(x[5:8])), digits = 17, format = "g"), "\n")
cat("stdize:", formatC((x - mean(x)) / sd(x), digits = 17, format = "g"), "\n")
cat("stdize no df:", formatC((x - mean(x)) / sqrt(mean((x - mean(x))^2)), digits = 17, format = "g"), "\n")
