# Writes the reference numbers of restricted VECMs (vecm.txt, lag order
# 2) to tests/fixtures/models/vecm-restrict-results.txt. Run from the top
# of the tree: Rscript scripts/make-vecm-restrict-fixtures.R
# urca's blrtest (beta = H phi) and ablrtest (also alpha = A psi) give the
# likelihood-ratio test, the restricted eigenvalues and the restricted
# vectors, each normalised on its first element.
suppressMessages(library(urca))
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
Y <- as.matrix(read.table(file.path(out, "vecm.txt"), header = TRUE))
res <- character(0)
put <- function(key, t, r) {
  res <<- c(res, kv(paste0(key, ".lr"), c(t@teststat, t@pval[2], t@pval[1])),
            kv(paste0(key, ".lambda"), t@lambda[1:r]),
            kv(paste0(key, ".beta"), t@V[, 1:r]), kv(paste0(key, ".alpha"), t@W[, 1:r]),
            kv(paste0(key, ".pi"), t@W[, 1:r, drop = FALSE] %*% t(t@V[, 1:r, drop = FALSE])))
}
cj <- ca.jo(Y, ecdet = "none", K = 2, spec = "transitory")
# rank 1: b[1] + b[2] = 0
H1 <- matrix(c(1, -1, 0, 0, 0, 1), 3, 2)
put("b12", blrtest(cj, H1, 1), 1)
# rank 1: a[3] = 0, beta free
A3 <- matrix(c(1, 0, 0, 0, 1, 0), 3, 2)
put("a3", ablrtest(cj, diag(3), A3, 1), 1)
# rank 1: both
put("b12a3", ablrtest(cj, H1, A3, 1), 1)
# rank 2: the third series out of both relations, b[1,3] = b[2,3] = 0
H2 <- matrix(c(1, 0, 0, 0, 1, 0), 3, 2)
put("r2b3", blrtest(cj, H2, 2), 2)
# restricted constant (case 2): the constant out of the relation, b[4] = 0
cc <- ca.jo(Y, ecdet = "const", K = 2, spec = "transitory")
H4 <- diag(4)[, 1:3]
put("rc.b4", blrtest(cc, H4, 1), 1)
# the unrestricted eigenvalues the statistics compare with
res <- c(res, kv("none.lambda", cj@lambda), kv("const.lambda", cc@lambda))
writeLines(res, file.path(out, "vecm-restrict-results.txt"))
