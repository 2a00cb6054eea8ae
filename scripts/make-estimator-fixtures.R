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

# Instrumental variables on the small table: y on const, x1, x2 with
# instruments const, x1, x3, wt (x2 endogenous). LIML as the k-class
# estimator with the smallest root; two-step GMM with the robust weight
# matrix of the 2SLS residuals.
X <- cbind(1, d$x1, d$x2)
Z <- cbind(1, d$x1, d$x3, d$wt)
Z1 <- cbind(1, d$x1)
y <- d$y
Mres <- function(B, A) A - B %*% solve(crossprod(B), crossprod(B, A))
W <- cbind(y, d$x2)
A1 <- crossprod(Mres(Z, W)); A0 <- crossprod(Mres(Z1, W))
kappa <- min(Re(eigen(solve(A1) %*% A0)$values))
EX <- Mres(Z, X); Ey <- Mres(Z, y)
H <- crossprod(X) - kappa * crossprod(EX)
bl <- solve(H, crossprod(X, y) - kappa * crossprod(EX, Ey))
ul <- y - X %*% bl
sel <- sqrt(diag(sum(ul^2) / (n - 3) * solve(H)))
res <- c(res, kv("liml.coeff", bl), kv("liml.se", sel), kv("liml.kappa", kappa))
Xh <- Z %*% solve(crossprod(Z), crossprod(Z, X))
b1 <- solve(crossprod(Xh, X), crossprod(Xh, y))
u1 <- as.vector(y - X %*% b1)
S <- crossprod(Z * u1)
Q <- crossprod(Z, X)
A <- t(Q) %*% solve(S, Q)
bg <- solve(A, t(Q) %*% solve(S, crossprod(Z, y)))
g <- crossprod(Z, y - X %*% bg)
J <- as.numeric(t(g) %*% solve(S, g))
res <- c(res, kv("gmm.coeff", bg), kv("gmm.se", sqrt(diag(solve(A)))), kv("gmm.J", J))

# Multinomial logit of a three-outcome variable on const, x1, x2 (outcome
# 0 the base), by Newton's method on the exact log-likelihood; nnet's
# multinom agrees to its own tolerance.
set.seed(71)
eta1 <- -1 + 0.25 * d$x1 - 0.5 * d$x2
eta2 <- 0.5 - 0.1 * d$x1 + 0.4 * d$x2
pr <- cbind(1, exp(eta1), exp(eta2)); pr <- pr / rowSums(pr)
ym <- apply(pr, 1, function(p) sample(0:2, 1, prob = p))
dm <- data.frame(ym = ym, x1 = d$x1, x2 = d$x2)
writeLines(c("ym x1 x2", apply(dm, 1, function(r) paste(fmt(r), collapse = " "))),
           file.path(out, "mnlogit.txt"))
Xm <- cbind(1, d$x1, d$x2); km <- 3; Jm <- 2
Dm <- sapply(1:Jm, function(j) as.numeric(ym == j))
bm <- rep(0, km * Jm)
for (it in 1:100) {
  B <- matrix(bm, km, Jm)
  E <- exp(Xm %*% B); P <- E / (1 + rowSums(E))
  gr <- as.vector(crossprod(Xm, Dm - P))
  Hm <- matrix(0, km * Jm, km * Jm)
  for (j in 1:Jm) for (l in 1:Jm) {
    w <- P[, j] * ((j == l) - P[, l])
    Hm[(j - 1) * km + 1:km, (l - 1) * km + 1:km] <- -crossprod(Xm, Xm * w)
  }
  step <- solve(Hm, gr)
  bm <- bm - step
  if (max(abs(step)) < 1e-13) break
}
B <- matrix(bm, km, Jm); E <- exp(Xm %*% B); P <- E / (1 + rowSums(E))
llm <- sum(log(cbind(1 - rowSums(P), P)[cbind(1:n, ym + 1)]))
suppressMessages(library(nnet))
mm <- multinom(factor(ym) ~ x1 + x2, data = dm, trace = FALSE, reltol = 1e-14, maxit = 1000)
stopifnot(max(abs(as.vector(t(coef(mm))) - bm)) < 1e-3)
res <- c(res, kv("mnl.coeff", bm), kv("mnl.se", sqrt(diag(solve(-Hm)))), kv("mnl.lnl", llm),
         kv("mnl.counts", tabulate(ym + 1, 3)))

# Counts with an exposure: Poisson and NegBin 2 with the offset log(ex),
# by glm and glm.nb (NegBin standard errors from the Hessian of the full
# likelihood, alpha by the delta method).
set.seed(97)
ex <- round(runif(n, 0.5, 4), 3)
yo <- rnbinom(n, size = 1.5, mu = ex * exp(0.1 + 0.07 * d$x1 - 0.3 * d$x2))
dco <- data.frame(yo = yo, x1 = d$x1, x2 = d$x2, lex = log(ex))
writeLines(c("yo x1 x2 lex", apply(dco, 1, function(r) paste(fmt(r), collapse = " "))),
           file.path(out, "count-offset.txt"))
gpo <- glm(yo ~ x1 + x2 + offset(lex), family = poisson, data = dco,
           control = glm.control(epsilon = 1e-15, maxit = 200))
res <- c(res, kv("poisoff.coeff", coef(gpo)), kv("poisoff.se", summary(gpo)$coefficients[, 2]),
         kv("poisoff.lnl", as.numeric(logLik(gpo))))
Xo <- cbind(1, d$x1, d$x2)
nbo_ll <- function(th) sum(dnbinom(yo, size = exp(-th[4]), mu = exp(Xo %*% th[1:3] + dco$lex), log = TRUE))
suppressMessages(library(MASS))
gno <- glm.nb(yo ~ x1 + x2 + offset(lex), data = dco, control = glm.control(epsilon = 1e-14, maxit = 200))
th <- c(coef(gno), -log(gno$theta))
H <- optimHess(th, nbo_ll, control = list(ndeps = rep(1e-5, 4)))
Jd <- diag(c(1, 1, 1, exp(th[4])))
res <- c(res, kv("nboff.coeff", c(coef(gno), 1 / gno$theta)),
         kv("nboff.se", sqrt(diag(Jd %*% solve(-H) %*% Jd))),
         kv("nboff.lnl", as.numeric(logLik(gno))))

# Quantile regression with robust (local density) standard errors.
suppressMessages(library(quantreg))
for (tau in c(0.2, 0.55, 0.75)) {
  q <- rq(y ~ x1 + x2 + x3, tau = tau, data = d, method = "br")
  res <- c(res, kv(paste0("rqnid", tau * 100, ".se"), summary(q, se = "nid")$coefficients[, 2]))
}

# Principal components of x1, x2, x3 (correlation and covariance), signed
# so that the largest loading of each is positive, and Mahalanobis distances.
Xp <- as.matrix(d[, c("x1", "x2", "x3")])
for (sc in c(TRUE, FALSE)) {
  pc <- prcomp(Xp, scale. = sc)
  sg <- apply(pc$rotation, 2, function(v) sign(v[which.max(abs(v))]))
  S <- pc$x %*% diag(sg)
  key <- if (sc) "pcacorr" else "pcacov"
  res <- c(res, kv(paste0(key, ".eig"), pc$sdev^2), kv(paste0(key, ".pc1"), S[, 1]), kv(paste0(key, ".pc3"), S[, 3]))
}
res <- c(res, kv("mahal", sqrt(mahalanobis(Xp, colMeans(Xp), cov(Xp)))))

writeLines(res, file.path(out, "estim-results.txt"))
