#!/bin/sh
# OLS of one series on ten regressors and a constant over 1,000,000
# observations: our least squares beside R's lm() and lm.fit(), on the
# same data, in one run.  Usage: bench/ols.sh [build-dir]
set -e
build=${1:-build}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
Rscript -e '
set.seed(1); n <- 1e6; k <- 10
X <- matrix(rnorm(n * k), n, k)
y <- drop(1 + X %*% seq_len(k) / 10 + rnorm(n))
writeBin(c(y, X), file.path(commandArgs(TRUE)[1], "data.bin"))
d <- data.frame(y = y, X)
t_lm <- system.time(m <- lm(y ~ ., data = d))[["elapsed"]]
Xc <- cbind(1, X)
t_fit <- system.time(f <- lm.fit(Xc, y))[["elapsed"]]
cat(sprintf("R lm():     %.3f s\nR lm.fit(): %.3f s\n", t_lm, t_fit))
cat(sprintf("%.17g\n", coef(m)), file = file.path(commandArgs(TRUE)[1], "coef.txt"))
' "$dir"
"$build/bin/bench_ols" "$dir/data.bin" "$dir/coef.txt"
