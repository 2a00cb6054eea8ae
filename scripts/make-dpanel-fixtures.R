# Writes Arellano and Bond's UK employment panel (plm's EmplUK: 140 firms,
# 1976-1984, unbalanced) to tests/fixtures/models/empluk.txt and the
# reference numbers of dynamic panel GMM to dpanel-results.txt.
# Run from the top of the tree: Rscript scripts/make-dpanel-fixtures.R
#
# Each case is plm::pgmm (difference GMM, transformation "d", or system
# GMM, "ld"; time dummies with effect "twoways"; one or two steps;
# collapsed instruments), with the robust covariance of summary.pgmm
# (Windmeijer's for two steps), its AR(1)/AR(2) tests with that
# covariance, its Hansen test and the Wald test of the coefficients.
# What pgmm does not offer (the block-diagonal first-step weights of
# system GMM, the classical one-step covariance and Sargan test) is
# computed below from the instrument and data matrices pgmm returns.
suppressMessages({
  library(plm)
  library(MASS)
  library(Matrix)
})
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))

data("EmplUK", package = "plm")
e <- EmplUK
e$n <- log(e$emp); e$w <- log(e$wage); e$k <- log(e$capital); e$ys <- log(e$output)
p <- pdata.frame(e, index = c("firm", "year"))
p$w1 <- lag(p$w); p$ys1 <- lag(p$ys)
# the data file: every firm over 1976-1984, -999 where there is no row
grid <- expand.grid(year = 1976:1984, firm = sort(unique(e$firm)))[, c("firm", "year")]
d <- data.frame(firm = as.numeric(p$firm), year = as.numeric(as.character(p$year)),
                n = p$n, w = p$w, w1 = p$w1, k = p$k, ys = p$ys, ys1 = p$ys1)
g <- merge(grid, d, all.x = TRUE)
g <- g[order(g$firm, g$year), ]
g[is.na(g)] <- -999
writeLines(c(paste(names(g), collapse = " "),
             apply(g, 1, function(r) paste(fmt(r), collapse = " "))),
           file.path(out, "empluk.txt"))

res <- character(0)
add <- function(key, x) res <<- c(res, kv(key, x))

# the pieces of a fitted pgmm
Wsum <- function(f) Reduce("+", f)
parts <- function(m) {
  W <- m$W; yX <- m$model
  X <- lapply(yX, function(x) x[, -1, drop = FALSE]); y <- lapply(yX, function(x) x[, 1])
  list(W = W, X = X, y = y, N = length(W),
       ZX = Wsum(mapply(crossprod, W, X, SIMPLIFY = FALSE)),
       Zy = Wsum(mapply(crossprod, W, y, SIMPLIFY = FALSE)))
}
gmm_step <- function(P, A) {
  B <- solve(t(P$ZX) %*% A %*% P$ZX)
  b <- B %*% t(P$ZX) %*% A %*% P$Zy
  u <- mapply(function(y, x) as.vector(y - x %*% b), P$y, P$X, SIMPLIFY = FALSE)
  list(b = as.vector(b), B = B, u = u)
}
# first-step weights of system GMM for T level periods: "full" (pgmm's)
# or block diagonal ("GI")
fsm_gi <- function(T) {
  G <- diag(2, T - 1); G[cbind(1:(T - 2), 2:(T - 1))] <- -1; G[cbind(2:(T - 1), 1:(T - 2))] <- -1
  as.matrix(bdiag(G, diag(T)))
}

# one case: the fit, its summaries and what is computed from its matrices
add_case <- function(cs, form) {
  m <- suppressWarnings(pgmm(form, data = p, effect = cs$eff, model = cs$model,
                              transformation = cs$tr, collapse = cs$coll))
  s <- summary(m, robust = TRUE, time.dummies = TRUE)
  sa <- summary(m, robust = FALSE, time.dummies = TRUE)
  k <- cs$key
  add(paste0(k, ".coeff"), coef(m))
  add(paste0(k, ".se"), s$coefficients[, 2])
  add(paste0(k, ".ar"), c(s$m1$statistic, s$m1$p.value, s$m2$statistic, s$m2$p.value))
  add(paste0(k, ".hansen"), c(s$sargan$statistic, s$sargan$parameter, s$sargan$p.value))
  add(paste0(k, ".wald"), c(s$wald.coef$statistic, s$wald.coef$parameter))
  P <- parts(m)
  add(paste0(k, ".dims"), c(ncol(P$W[[1]]), sum(colSums(abs(Wsum(lapply(P$W, abs)))) == 0),
                            sum(sapply(m$residuals, function(r) sum(r != 0)))))
  if (cs$model == "twosteps") add(paste0(k, ".asyse"), sa$coefficients[, 2])
  nc <- length(coef(m)); kt <- length(m$args$namest)
  if (cs$eff == "twoways") {
    # the time dummies alone (system GMM: not the intercept, the first of them)
    td <- if (cs$tr == "d") (nc - kt + 1):nc else (nc - kt + 2):nc
    b <- coef(m)[td]; V <- vcovHC(m)[td, td]
    add(paste0(k, ".waldtd"), c(t(b) %*% solve(V) %*% b, length(td)))
  }
  if (cs$model == "onestep") {
    # the classical one-step covariance and Sargan test, sigma^2 from the
    # residuals of the differences (halved) or of the levels
    T1 <- if (cs$tr == "d") nrow(P$W[[1]]) else (nrow(P$W[[1]]) + 1) / 2
    H <- if (cs$tr == "d") {
      G <- diag(2, T1); if (T1 > 1) { G[cbind(1:(T1 - 1), 2:T1)] <- -1; G[cbind(2:T1, 1:(T1 - 1))] <- -1 }; G
    } else as.matrix(plm:::FSM(T1, "full"))
    ZHZ <- Wsum(lapply(P$W, function(W) t(W) %*% H %*% W))
    A <- ginv(ZHZ)
    st <- gmm_step(P, A)
    # (the first-step matrix of system GMM with time dummies is singular:
    # generalised inverses agree to about 1e-7)
    stopifnot(max(abs(st$b - coef(m))) < 1e-6 * max(abs(coef(m))))
    nd <- T1 - (cs$tr == "ld")
    ud <- unlist(lapply(st$u, function(u) u[1:nd])); ul <- unlist(lapply(st$u, function(u) if (cs$tr == "ld") u[-(1:nd)] else numeric(0)))
    if (cs$tr == "d") s2 <- sum(ud^2) / (2 * (sum(ud != 0) - nc)) else s2 <- sum(ul^2) / (sum(ul != 0) - nc)
    z <- Wsum(mapply(crossprod, P$W, st$u, SIMPLIFY = FALSE))
    add(paste0(k, ".asyse"), sqrt(diag(s2 * st$B)))
    add(paste0(k, ".sargan"), c(t(z) %*% A %*% z / s2, ncol(P$W[[1]]) - nc))
    if (cs$tr == "ld") {
      # block-diagonal first-step weights: one step, robust errors
      Ag <- ginv(Wsum(lapply(P$W, function(W) t(W) %*% fsm_gi(T1) %*% W)))
      sg <- gmm_step(P, Ag)
      S <- Wsum(mapply(function(W, u) t(W) %*% u %*% t(u) %*% W, P$W, sg$u, SIMPLIFY = FALSE))
      Vg <- sg$B %*% t(P$ZX) %*% Ag %*% S %*% Ag %*% P$ZX %*% sg$B
      add(paste0(k, ".gi.coeff"), sg$b)
      add(paste0(k, ".gi.se"), sqrt(diag(Vg)))
    }
  }
}

cases <- list(
  list(key = "d1", tr = "d", eff = "individual", model = "onestep", coll = FALSE),
  list(key = "d1td", tr = "d", eff = "twoways", model = "onestep", coll = FALSE),
  list(key = "d2td", tr = "d", eff = "twoways", model = "twosteps", coll = FALSE),
  list(key = "d2c", tr = "d", eff = "individual", model = "twosteps", coll = TRUE),
  list(key = "s1td", tr = "ld", eff = "twoways", model = "onestep", coll = FALSE),
  list(key = "s2td", tr = "ld", eff = "twoways", model = "twosteps", coll = FALSE),
  list(key = "s2", tr = "ld", eff = "individual", model = "twosteps", coll = FALSE),
  list(key = "s2c", tr = "ld", eff = "twoways", model = "twosteps", coll = TRUE)
)
for (cs in cases) {
  add_case(cs, n ~ lag(n, 1:2) + w + w1 + k + ys + ys1 | lag(n, 2:99))
}

# instrument blocks: the GMM-style lags of w (and k) besides those of n;
# the regressors named in no block are their own instruments. In system
# GMM pgmm instruments the levels by the first lagged difference of each
# block's variable.
full <- n ~ lag(n, 1:2) + w + w1 + k + ys + ys1 | lag(n, 2:99) + lag(w, 2:3)
noexo <- n ~ lag(n, 1:2) + w + k | lag(n, 2:99) + lag(w, 2:3) + lag(k, 2:3)
blocks <- list(
  list(key = "g.d1", tr = "d", eff = "individual", model = "onestep", coll = FALSE, f = full),
  list(key = "g.d2td", tr = "d", eff = "twoways", model = "twosteps", coll = FALSE,
       f = n ~ lag(n, 1:2) + w + w1 + k + ys + ys1 | lag(n, 2:4) + lag(w, 2:3)),
  list(key = "g.d2x", tr = "d", eff = "individual", model = "twosteps", coll = FALSE, f = noexo),
  # w predetermined: lagged once and twice
  list(key = "g.d1p", tr = "d", eff = "individual", model = "onestep", coll = FALSE,
       f = n ~ lag(n, 1:2) + w + w1 + k + ys + ys1 | lag(n, 2:99) + lag(w, 1:2)),
  list(key = "g.s1td", tr = "ld", eff = "twoways", model = "onestep", coll = FALSE, f = full),
  list(key = "g.s2c", tr = "ld", eff = "twoways", model = "twosteps", coll = TRUE, f = full),
  list(key = "g.s2x", tr = "ld", eff = "twoways", model = "twosteps", coll = FALSE, f = noexo)
)
for (cs in blocks) add_case(cs, cs$f)
writeLines(res, file.path(out, "dpanel-results.txt"))
