# Writes the reference numbers of restrictions, the QLR and common factor
# tests and the further estimators to tests/fixtures/models/estim-results.txt,
# from the data tables that make-model-fixtures.R wrote.
# Run from the top of the tree: Rscript scripts/make-estimator-fixtures.R
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
rd <- function(name) read.table(file.path(out, name), header = TRUE)
res <- character(0)

d <- rd("small.txt")
n <- nrow(d)
m <- lm(y ~ x1 + x2 + x3, data = d)
ess_u <- sum(residuals(m)^2)

# Restrictions b[x1] + b[x2] = 0 and b[x3] = 0.5, imposed by substitution.
mr <- lm(I(y - 0.5 * x3) ~ I(x1 - x2), data = d)
ess_r <- sum(residuals(mr)^2)
F2 <- ((ess_r - ess_u) / 2) / (ess_u / (n - 4))
br <- coef(mr)
ser <- summary(mr)$coefficients[, 2]
res <- c(res, kv("restr2.F", c(F2, pf(F2, 2, n - 4, lower.tail = FALSE))),
         kv("restr2.coeff", c(br[1], br[2], -br[2], 0.5)),
         kv("restr2.se", c(ser[1], ser[2], ser[2], 0)))

# const = 2 b[x1]: y = b[x1] (2 + x1) + b[x2] x2 + b[x3] x3.
mr1 <- lm(y ~ 0 + I(2 + x1) + x2 + x3, data = d)
e1 <- sum(residuals(mr1)^2)
F1 <- (e1 - ess_u) / (ess_u / (n - 4))
b1 <- coef(mr1)
se1 <- summary(mr1)$coefficients[, 2]
res <- c(res, kv("restr1.F", c(F1, pf(F1, 1, n - 4, lower.tail = FALSE))),
         kv("restr1.coeff", c(2 * b1[1], b1)), kv("restr1.se", c(2 * se1[1], se1)),
         kv("restr1.ess", e1))

# Wald test of b[x1] + b[x2] = 0 on the logit of the binary table.
db <- rd("binary.txt")
g <- glm(yb ~ x1 + x2, family = binomial, data = db,
         control = glm.control(epsilon = 1e-15, maxit = 200))
r <- c(0, 1, 1)
W <- sum(r * coef(g))^2 / as.numeric(t(r) %*% vcov(g) %*% r)
res <- c(res, kv("logit.wald", c(W, pchisq(W, 1, lower.tail = FALSE))))

# QLR: Chow F at each break in the middle 70 percent (15 percent trimming)
# of the OLS model on the small table; qlr.max holds the largest and the
# number of rows before the break.
lo <- ceiling(0.15 * n); hi <- n - lo
Fs <- sapply(lo:hi, function(tau) {
  d$dum <- as.numeric(seq_len(n) > tau)
  mc <- lm(y ~ (x1 + x2 + x3) * dum, data = d)
  anova(m, mc)$F[2]
})
res <- c(res, kv("qlr.F", Fs), kv("qlr.max", c(max(Fs), lo + which.max(Fs) - 1)))

# Common factor: y1 on const, y2, y3 with AR(1) errors (least squares over
# observations 2..80) against the unrestricted regression
# with one lag of each variable.
v <- rd("var.txt")
T <- nrow(v)
L <- data.frame(y = v$y1[-1], yl = v$y1[-T], x2 = v$y2[-1], x2l = v$y2[-T],
                x3 = v$y3[-1], x3l = v$y3[-T])
mu <- lm(y ~ yl + x2 + x2l + x3 + x3l, data = L)
# restricted: least squares in rho of the quasi-differenced regression
qd_ess <- function(rho) sum(residuals(lm(I(y - rho * yl) ~ I(x2 - rho * x2l) + I(x3 - rho * x3l),
                                         data = L))^2)
opt <- optimize(qd_ess, c(-0.99, 0.99), tol = 1e-12)
ess_cr <- opt$objective
ess_cu <- sum(residuals(mu)^2)
Fc <- ((ess_cr - ess_cu) / 2) / (ess_cu / (T - 1 - 6))
res <- c(res, kv("comfac", c(Fc, pf(Fc, 2, T - 7, lower.tail = FALSE))),
         kv("comfac.rho", opt$minimum))

writeLines(res, file.path(out, "estim-results.txt"))
