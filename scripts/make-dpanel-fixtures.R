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

# the periods of the equations in levels (or in differences), and the
# first-step weights (sum of W'HW)^-1, H pgmm's
periods <- function(P, cs) if (cs$tr == "d") nrow(P$W[[1]]) else (nrow(P$W[[1]]) + 1) / 2
first_weights <- function(P, cs) {
  T1 <- periods(P, cs)
  H <- if (cs$tr == "d") {
    G <- diag(2, T1); if (T1 > 1) { G[cbind(1:(T1 - 1), 2:T1)] <- -1; G[cbind(2:T1, 1:(T1 - 1))] <- -1 }; G
  } else as.matrix(plm:::FSM(T1, "full"))
  ginv(Wsum(lapply(P$W, function(W) t(W) %*% H %*% W)))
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
    T1 <- periods(P, cs)
    A <- first_weights(P, cs)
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

# Restricted GMM (pgmm cannot restrict), from pgmm's matrices: each step's
# estimate under R b = q at that step's weights, b - B R'(R B R')^-1 (R b - q),
# with B - B R'(R B R')^-1 R B in place of B = (X'Z A Z'X)^-1; the second
# step at the weights of the unrestricted one-step residuals. One step:
# the robust covariance with the restricted residuals, and the classical
# one with their sigma^2 (the restrictions give degrees of freedom back);
# two steps: Windmeijer's correction, which reproduces pgmm's for the
# unrestricted estimate, and the plain M. The Hansen test at the second-
# step weights, the Sargan test at the first-step ones.
# "U": b[w] + b[w1] = 0; "V": b[k] = 0.3.
score_sum <- function(P, u) Wsum(mapply(function(W, e) t(W) %*% e %*% t(e) %*% W, P$W, u, SIMPLIFY = FALSE))
zu_sum <- function(P, u) Wsum(mapply(crossprod, P$W, u, SIMPLIFY = FALSE))
restrict_step <- function(P, st, A, Rm, q) {
  BR <- st$B %*% t(Rm); G <- Rm %*% BR
  b <- as.vector(st$b - BR %*% solve(G, Rm %*% st$b - q))
  # the same by the free part t of b = b0 + N t
  N <- Null(t(Rm)); b0 <- ginv(Rm) %*% q
  tt <- solve(t(N) %*% t(P$ZX) %*% A %*% P$ZX %*% N, t(N) %*% t(P$ZX) %*% A %*% (P$Zy - P$ZX %*% b0))
  # (system GMM's weights are a generalised inverse: about 1e-8 there)
  stopifnot(max(abs(b - (b0 + N %*% tt))) < 1e-7 * max(abs(b)))
  u <- mapply(function(y, x) as.vector(y - x %*% b), P$y, P$X, SIMPLIFY = FALSE)
  list(b = b, B = st$B - BR %*% solve(G, t(BR)), u = u)
}
windmeijer_v <- function(P, A2, u1, st, V1) {
  We <- zu_sum(P, st$u); lead <- -st$B %*% t(P$ZX) %*% A2
  D <- sapply(seq_len(ncol(P$ZX)), function(j) {
    dS <- -Wsum(mapply(function(W, x, e) {
      zx <- t(W) %*% x[, j]; ze <- t(W) %*% e; zx %*% t(ze) + ze %*% t(zx)
    }, P$W, P$X, u1, SIMPLIFY = FALSE))
    lead %*% dS %*% A2 %*% We
  })
  DB <- D %*% st$B
  st$B + DB + t(DB) + D %*% V1 %*% t(D)
}
add_restricted <- function(cs, form, Rm, q, key) {
  m <- suppressWarnings(pgmm(form, data = p, effect = cs$eff, model = cs$model,
                              transformation = cs$tr, collapse = cs$coll))
  P <- parts(m); A1 <- first_weights(P, cs)
  s1 <- gmm_step(P, A1)
  V1 <- s1$B %*% t(P$ZX) %*% A1 %*% score_sum(P, s1$u) %*% A1 %*% P$ZX %*% s1$B
  A2 <- ginv(score_sum(P, s1$u))
  nc <- ncol(P$ZX); nq <- nrow(Rm)
  if (cs$model == "onestep") {
    stopifnot(max(abs(s1$b - coef(m))) < 1e-7 * max(abs(coef(m))))
    r <- restrict_step(P, s1, A1, Rm, q)
    V <- r$B %*% t(P$ZX) %*% A1 %*% score_sum(P, r$u) %*% A1 %*% P$ZX %*% r$B
    ud <- unlist(r$u)
    s2 <- sum(ud^2) / (2 * (sum(ud != 0) - nc + nq))
    za <- zu_sum(P, r$u)
    add(paste0(key, ".sargan"), c(t(za) %*% A1 %*% za / s2, ncol(P$W[[1]]) - nc + nq))
    asy <- s2 * r$B
  } else {
    u2 <- gmm_step(P, A2)
    stopifnot(max(abs(u2$b - coef(m))) < 1e-7 * max(abs(coef(m))))
    stopifnot(max(abs(sqrt(diag(windmeijer_v(P, A2, s1$u, u2, V1))) / sqrt(diag(vcovHC(m))) - 1)) < 1e-7)
    r <- restrict_step(P, u2, A2, Rm, q)
    V <- windmeijer_v(P, A2, s1$u, r, V1)
    asy <- r$B
  }
  # a coefficient a restriction fixes alone has no variance (here: not
  # rounding's)
  for (i in which(rowSums(Rm != 0) == 1)) {
    j <- which(Rm[i, ] != 0); V[j, ] <- V[, j] <- 0; asy[j, ] <- asy[, j] <- 0
  }
  z <- zu_sum(P, r$u)
  add(paste0(key, ".coeff"), r$b)
  add(paste0(key, ".se"), sqrt(pmax(diag(V), 0)))
  add(paste0(key, ".asyse"), sqrt(pmax(diag(asy), 0)))
  add(paste0(key, ".hansen"), c(t(z) %*% A2 %*% z, ncol(P$W[[1]]) - nc + nq))
}
rform <- n ~ lag(n, 1:2) + w + w1 + k + ys + ys1 | lag(n, 2:99)
for (cs in cases[c(1, 3, 7)]) {
  nc <- if (cs$eff == "twoways") 13 else 7
  RU <- matrix(replace(numeric(nc), 3:4, 1), 1); RV <- matrix(replace(numeric(nc), 5, 1), 1)
  add_restricted(cs, rform, RU, 0, paste0("r.", cs$key, ".U"))
  add_restricted(cs, rform, RV, 0.3, paste0("r.", cs$key, ".V"))
}
writeLines(res, file.path(out, "dpanel-results.txt"))
