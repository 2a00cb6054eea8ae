# Reference coefficients of regularised least squares from glmnet (Debian
# r-cran-glmnet), for tests/lib/test_models_regls.cpp.
# Writes tests/fixtures/models/regls-data.csv (the data),
# regls-results.csv (one row per case: alpha, lambda fraction, lambda,
# then the intercept and slopes) and regls-path.csv (a LASSO path of 25
# fractions from 1 down to 1e-4 with its 10-fold cross-validation on
# contiguous folds: mean and standard error of the fold MSEs).
library(glmnet)
set.seed(20261228)
n <- 60; k <- 8
Z <- matrix(rnorm(n * k), n, k)
X <- Z
for (j in 2:k) X[, j] <- 0.6 * X[, j - 1] + Z[, j]
X <- sweep(X, 2, c(1, 2, 0.5, 3, 1, 4, 0.2, 1.5), "*")
beta <- c(1.5, -2, 0, 0, 0.8, 0, 0, 0.3)
y <- as.numeric(5 + X %*% beta + rnorm(n, 0, 2))
colnames(X) <- paste0("x", 1:k)
out <- "tests/fixtures/models"
write.csv(data.frame(y = y, X), file.path(out, "regls-data.csv"), row.names = FALSE)

# The largest useful penalty, from its definition: the one where every
# slope becomes zero (standardised regressors, variances over n).
sd1 <- function(v) sqrt(mean((v - mean(v))^2))
Xs <- scale(X, center = TRUE, scale = apply(X, 2, sd1))
lmax <- function(alpha) max(abs(crossprod(Xs, y - mean(y)))) / n / max(alpha, 1e-3)

cases <- data.frame(alpha = c(1, 1, 1, 0, 0, 0.5), lfrac = c(0.5, 0.1, 0.01, 0.5, 0.01, 0.2))
rows <- lapply(seq_len(nrow(cases)), function(i) {
  a <- cases$alpha[i]; lam <- cases$lfrac[i] * lmax(a)
  fit <- glmnet(X, y, family = "gaussian", alpha = a, lambda = lam, standardize = TRUE,
                intercept = TRUE, thresh = 1e-20, maxit = 1e8)
  c(a, cases$lfrac[i], lam, as.numeric(coef(fit)))
})
res <- do.call(rbind, rows)
colnames(res) <- c("alpha", "lfrac", "lambda", "const", colnames(X))
write.csv(res, file.path(out, "regls-results.csv"), row.names = FALSE)

lf <- exp(log(1e-4) * (0:24) / 24)
lam <- lf * lmax(1)
foldid <- floor((0:(n - 1)) * 10 / n) + 1
cv <- cv.glmnet(X, y, family = "gaussian", alpha = 1, lambda = lam, foldid = foldid,
                standardize = TRUE, thresh = 1e-20, maxit = 1e8, type.measure = "mse")
B <- as.matrix(coef(cv$glmnet.fit))
path <- cbind(lfrac = lf, lambda = lam, cvm = cv$cvm, cvsd = cv$cvsd, t(B))
colnames(path)[5] <- "const"
write.csv(path, file.path(out, "regls-path.csv"), row.names = FALSE)
