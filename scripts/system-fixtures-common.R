# What the equation-system fixture scripts share: the number format of the
# results file, Klein's model I, the log-likelihood, a systemfit result
# written out, and LIML equation by equation. Sourced from the top of the
# tree by make-system-fixtures.R and make-system-holes-fixtures.R.
suppressMessages(library(systemfit))
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(as.vector(x)), collapse = " "))
res <- character()
add <- function(key, x) res <<- c(res, kv(key, x))

data("KleinI")
klein <- KleinI[-1, c("consump", "corpProf", "corpProfLag", "privWage", "invest", "capitalLag",
                      "gnp", "gnpLag", "govWage", "govExp", "taxes", "wages", "trend")]
eqs <- list(consump ~ corpProf + corpProfLag + wages,
            invest ~ corpProf + corpProfLag + capitalLag,
            privWage ~ gnp + gnpLag + trend)
inst <- ~ govExp + taxes + govWage + trend + capitalLag + corpProfLag + gnpLag
ctl <- systemfit.control(methodResidCov = "noDfCor")

lnl <- function(E, Gam = NULL) {
  S <- crossprod(E) / nrow(E)
  ll <- -nrow(E) / 2 * (ncol(E) * (1 + log(2 * pi)) + log(det(S)))
  if (!is.null(Gam)) ll <- ll + nrow(E) * log(abs(det(Gam)))
  ll
}
# with_uhat1: also the first equation's residuals, to show where they lie
put_fit <- function(tag, f, with_uhat1 = FALSE) {
  add(paste0(tag, ".coeff"), coef(f))
  add(paste0(tag, ".se"), sqrt(diag(vcov(f))))
  E <- as.matrix(residuals(f))
  add(paste0(tag, ".sigma"), crossprod(E) / nrow(E))
  if (with_uhat1) add(paste0(tag, ".uhat1"), E[, 1])
}

# LIML, equation by equation: k-class with kappa the smallest root
liml <- function(d, y, Z, Yend, X1) {
  Xall <- cbind(1, as.matrix(d[, c("govExp", "taxes", "govWage", "trend", "capitalLag",
                                   "corpProfLag", "gnpLag")]))
  M <- function(A) diag(nrow(A)) - A %*% solve(crossprod(A), t(A))
  W <- cbind(y, Yend)
  W1 <- t(W) %*% M(X1) %*% W; W0 <- t(W) %*% M(Xall) %*% W
  kap <- min(Re(eigen(solve(W0, W1))$values))
  A <- diag(nrow(Z)) - kap * M(Xall)
  b <- solve(t(Z) %*% A %*% Z, t(Z) %*% A %*% y)
  u <- y - Z %*% b
  V <- sum(u^2) / (nrow(Z) - ncol(Z)) * solve(t(Z) %*% A %*% Z)
  list(b = b, se = sqrt(diag(V)))
}
add_klein_liml <- function(d) {
  one <- rep(1, nrow(d))
  l1 <- liml(d, d$consump, cbind(one, d$corpProf, d$corpProfLag, d$wages), cbind(d$corpProf, d$wages),
             cbind(one, d$corpProfLag))
  l2 <- liml(d, d$invest, cbind(one, d$corpProf, d$corpProfLag, d$capitalLag), cbind(d$corpProf),
             cbind(one, d$corpProfLag, d$capitalLag))
  l3 <- liml(d, d$privWage, cbind(one, d$gnp, d$gnpLag, d$trend), cbind(d$gnp),
             cbind(one, d$gnpLag, d$trend))
  add("klein.liml.coeff", c(l1$b, l2$b, l3$b))
  add("klein.liml.se", c(l1$se, l2$se, l3$se))
}
