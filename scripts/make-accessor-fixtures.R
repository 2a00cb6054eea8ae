# Writes the reference numbers of the accessors of VARs and VECMs
# ($coeff, $stderr, $vcv, $sigma) to tests/fixtures/models/accessor-results.txt.
# Run from the top of the tree: Rscript scripts/make-accessor-fixtures.R
suppressMessages({
  library(sandwich)
  library(urca)
})
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
rd <- function(name) read.table(file.path(out, name), header = TRUE)
res <- character(0)

# VAR(2) of var.txt (80 quarters; the equations use observations 3-80) as
# one multivariate regression: vcov() of an mlm is S (x) (X'X)^-1 with
# S = E'E / (T - k), ordered equation by equation.
v <- as.matrix(rd("var.txt"))
N <- nrow(v); rows <- 3:N
X <- cbind(v[rows - 1, 1], v[rows - 2, 1], v[rows - 1, 2], v[rows - 2, 2], v[rows - 1, 3], v[rows - 2, 3])
Y <- v[rows, ]
m <- lm(Y ~ X)
E <- resid(m); T <- nrow(E)
res <- c(res, kv("var.coeff", coef(m)), kv("var.stderr", sqrt(diag(vcov(m)))),
         kv("var.vcv", vcov(m)), kv("var.sigma", crossprod(E) / T))
# the robust VAR on quarterly data: Newey-West, Bartlett kernel, bandwidth
# floor(4 (T/100)^(2/9)), no small-sample factor
L <- floor(4 * (T / 100)^(2 / 9))
res <- c(res, kv("var.hac.vcv", NeweyWest(m, lag = L, prewhite = FALSE, adjust = FALSE)))

# VECM of vecm.txt: lag order 2, rank 1, unrestricted constant. urca's
# short-run regression (ect1, constant, lagged differences) reordered as
# ours: constant, lagged differences, EC term.
Yv <- as.matrix(rd("vecm.txt"))
cj <- ca.jo(Yv, ecdet = "none", K = 2, spec = "transitory")
cr <- cajorls(cj, r = 1)
ord <- c("constant", "y1.dl1", "y2.dl1", "y3.dl1", "ect1")
B <- coef(cr$rlm)[ord, ]
Vf <- vcov(cr$rlm)
nm <- rownames(Vf)
idx <- unlist(lapply(colnames(Yv), function(y) match(paste0(y, ".d:", ord), nm)))
Ev <- resid(cr$rlm)
res <- c(res, kv("vecm.coeff", B), kv("vecm.stderr", sqrt(diag(Vf))[idx]),
         kv("vecm.vcv", Vf[idx, idx]), kv("vecm.sigma", crossprod(Ev) / nrow(Ev)),
         kv("vecm.beta", cr$beta))
writeLines(res, file.path(out, "accessor-results.txt"))
