# Writes the data and the reference numbers of the panel estimators to
# tests/fixtures/models/panel.txt and panel-results.txt.
# Run from the top of the tree: Rscript scripts/make-panel-fixtures.R
suppressMessages({
  library(plm)
  library(lmtest)
  library(sandwich)
})
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))

# Grunfeld's investment data (from plm): six firms over ten years.
data("Grunfeld", package = "plm")
g <- subset(Grunfeld, firm <= 6 & year <= 1944)[, c("firm", "year", "inv", "value", "capital")]
writeLines(c(paste(names(g), collapse = " "),
             apply(g, 1, function(r) paste(fmt(r), collapse = " "))),
           file.path(out, "panel.txt"))

# The unbalanced variant leaves out these rows (the tests mark them missing):
# firm 2 in 1944, firm 4 in 1935 and 1936, firm 5 in 1940.
drop <- (g$firm == 2 & g$year == 1944) | (g$firm == 4 & g$year <= 1936) |
        (g$firm == 5 & g$year == 1940)

res <- character(0)
add <- function(...) res <<- c(res, ...)

one_panel <- function(tag, d) {
  p <- pdata.frame(d, index = c("firm", "year"))
  f <- inv ~ value + capital
  pool <- plm(f, p, model = "pooling")
  fe <- plm(f, p, model = "within")
  be <- plm(f, p, model = "between")
  re_bc <- plm(f, p, model = "random", random.method = "swar")
  ner <- plm(f, p, model = "random", random.method = "nerlove")
  n <- nrow(d); Ti <- as.numeric(table(d$firm)); N <- length(Ti); k <- 2
  se <- function(m) sqrt(diag(vcov(m)))
  # the fixed-effects constant: the intercept of the mean unit
  wi <- within_intercept(fe)
  add(kv(paste0(tag, ".pooled.coeff"), coef(pool)), kv(paste0(tag, ".pooled.se"), se(pool)),
      kv(paste0(tag, ".fe.coeff"), c(wi, coef(fe))), kv(paste0(tag, ".fe.se"), c(attr(wi, "se"), se(fe))),
      kv(paste0(tag, ".fe.ess"), sum(resid(fe)^2)),
      kv(paste0(tag, ".fe.ahat"), fixef(fe)),
      kv(paste0(tag, ".between.coeff"), coef(be)), kv(paste0(tag, ".between.se"), se(be)))
  ft <- pFtest(fe, pool)
  add(kv(paste0(tag, ".fe.ftest"), c(ft$statistic, ft$parameter, ft$p.value)))
  # LSDV log-likelihood
  lsdv <- lm(inv ~ value + capital + factor(firm), d)
  add(kv(paste0(tag, ".fe.lnl"), as.numeric(logLik(lsdv))))
  # Swamy-Arora with the trace correction of the between variance (plm's
  # unbalanced "swar"); the same as the plain one on a balanced panel
  add(kv(paste0(tag, ".re_bc.coeff"), coef(re_bc)), kv(paste0(tag, ".re_bc.se"), se(re_bc)),
      kv(paste0(tag, ".re_bc.sigma2"), ercomp(re_bc)$sigma2))
  # plain Swamy-Arora: between variance less the idiosyncratic one over
  # the harmonic mean of the unit lengths
  s2e <- sum(resid(fe)^2) / (n - N - k)
  s2u <- sum(resid(be)^2) / (N - k - 1) - s2e * mean(1 / Ti)
  theta <- 1 - sqrt(s2e / (s2e + Ti * s2u))
  th <- rep(theta, Ti)
  ys <- d$inv - th * ave(d$inv, d$firm)
  Xs <- cbind(1 - th, d$value - th * ave(d$value, d$firm), d$capital - th * ave(d$capital, d$firm))
  gls <- lm(ys ~ 0 + Xs)
  add(kv(paste0(tag, ".re.coeff"), coef(gls)), kv(paste0(tag, ".re.se"), sqrt(diag(vcov(gls)))),
      kv(paste0(tag, ".re.sigma2"), c(s2e, s2u)))
  # the log-likelihood of the normal random-effects model at the estimate
  u <- d$inv - cbind(1, d$value, d$capital) %*% coef(gls)
  ll <- 0
  for (i in unique(d$firm)) {
    ui <- u[d$firm == i]; T <- length(ui)
    S <- diag(s2e, T) + s2u
    ll <- ll + mvtnorm::dmvnorm(ui, sigma = S, log = TRUE)
  }
  add(kv(paste0(tag, ".re.lnl"), ll))
  # Hausman: within against this random-effects estimate
  b <- coef(fe) - coef(gls)[2:3]
  H <- as.numeric(t(b) %*% solve(vcov(fe) - vcov(gls)[2:3, 2:3]) %*% b)
  add(kv(paste0(tag, ".hausman"), c(H, pchisq(H, 2, lower.tail = FALSE))))
  add(kv(paste0(tag, ".nerlove.coeff"), coef(ner)), kv(paste0(tag, ".nerlove.se"), se(ner)),
      kv(paste0(tag, ".nerlove.sigma2"), ercomp(ner)$sigma2))
  # Breusch-Pagan LM for random effects on the pooled residuals
  e <- resid(pool)
  A <- sum(tapply(e, d$firm, sum)^2) / sum(e^2)
  LM <- n^2 / (2 * sum(Ti * (Ti - 1))) * (A - 1)^2
  add(kv(paste0(tag, ".bp"), c(LM, pchisq(LM, 1, lower.tail = FALSE))))
  # cluster-robust (Arellano) standard errors, no small-sample factor
  add(kv(paste0(tag, ".fe.robse"), sqrt(diag(vcovHC(fe, method = "arellano", type = "HC0")))),
      kv(paste0(tag, ".pooled.robse"), sqrt(diag(vcovHC(pool, method = "arellano", type = "HC0")))))
  # time dummies in the within model
  fet <- plm(inv ~ value + capital + factor(year), p, model = "within")
  add(kv(paste0(tag, ".fe_td.coeff"), coef(fet)[1:2]), kv(paste0(tag, ".fe_td.se"), se(fet)[1:2]))
  # within without capital, for omit
  fev <- plm(inv ~ value, p, model = "within")
  add(kv(paste0(tag, ".fe_value.coeff"), coef(fev)), kv(paste0(tag, ".fe_value.se"), se(fev)))
  # groupwise WLS: weights from the pooled residuals' unit variances
  s2i <- tapply(e, d$firm, function(x) sum(x^2) / length(x))
  wls <- lm(inv ~ value + capital, d, weights = 1 / s2i[as.character(d$firm)])
  add(kv(paste0(tag, ".wls.coeff"), coef(wls)), kv(paste0(tag, ".wls.se"), sqrt(diag(vcov(wls)))))
  # Wald test for groupwise heteroskedasticity of the pooled residuals
  W <- 0; s2 <- sum(e^2) / n
  for (i in unique(d$firm)) {
    ei <- e[d$firm == i]; T <- length(ei); si <- sum(ei^2) / T
    W <- W + (si - s2)^2 / (sum((ei^2 - si)^2) / (T * (T - 1)))
  }
  add(kv(paste0(tag, ".groupwise"), c(W, N, pchisq(W, N, lower.tail = FALSE))))
}
one_panel("bal", g)
one_panel("unb", g[!drop, ])
writeLines(res, file.path(out, "panel-results.txt"))
