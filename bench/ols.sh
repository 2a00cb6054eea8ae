#!/bin/bash
# OLS of one series on ten regressors and a constant over 1,000,000
# observations: our least squares (lsq) beside R's lm.fit() on the same
# data, each timed inside its own process, in turns (median of RUNS runs,
# 5 by default). Usage: bench/ols.sh [build-dir]
. "$(dirname "$0")/bench_lib.sh"
build="${1:-$top/build}"
dir=$work
Rscript -e '
set.seed(1); n <- 1e6; k <- 10
X <- matrix(rnorm(n * k), n, k)
y <- drop(1 + X %*% seq_len(k) / 10 + rnorm(n))
writeBin(c(y, X), file.path(commandArgs(TRUE)[1], "data.bin"))
f <- lm.fit(cbind(1, X), y)
cat(sprintf("%.17g\n", coef(f)), file = file.path(commandArgs(TRUE)[1], "coef.txt"))
' "$dir"
cat > "$dir/fit.R" <<'R'
d <- readBin(file.path(commandArgs(TRUE)[1], "data.bin"), "double", 11e6)
y <- d[1:1e6]
Xc <- cbind(1, matrix(d[-(1:1e6)], 1e6, 10))
rm(d); invisible(gc())
cat(sprintf("%.4f\n", system.time(f <- lm.fit(Xc, y))[["elapsed"]]))
R
ours=() peer=()
for i in $(seq "$RUNS"); do
  out="$("$build/bin/bench_ols" "$dir/data.bin" "$dir/coef.txt")"
  ours+=("$(echo "$out" | sed -nE 's/^sikvo lsq: *([0-9.]+) s/\1/p')")
  peer+=("$(Rscript "$dir/fit.R" "$dir")")
  echo "run $i: sikvo ${ours[-1]} s, lm.fit ${peer[-1]} s; $(echo "$out" | tail -1)"
done
ratio_header
ratio_line "OLS 1e6 x 11: lsq / lm.fit" "$(median "${ours[@]}")" "$(median "${peer[@]}")" 0.8
