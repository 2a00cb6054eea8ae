#!/bin/bash
# The whole program: sikvocli -b running "open the CSV; ols y const
# x1 ... x10" on 1,000,000 rows, beside Rscript doing data.table::fread
# and lm.fit on the same file, process start included, in turns (median of
# RUNS runs, 5 by default). Usage: bench/end_to_end.sh [build-dir]
. "$(dirname "$0")/bench_lib.sh"
build="${1:-$top/build}"
csv="$work/data.csv"

Rscript -e "suppressMessages(library(data.table)); set.seed(1); n <- 1e6
  X <- matrix(rnorm(n * 10), n, 10); colnames(X) <- paste0('x', 1:10)
  y <- drop(1 + X %*% (1:10) / 10 + rnorm(n))
  fwrite(data.table(y = y, X), '$csv')"
ls -l "$csv" | awk '{printf "file: 1,000,000 x 11, %.1f MB\n", $5 / 1e6}'

cat > "$work/ols.inp" <<INP
open "$csv" --quiet
ols y const x1 x2 x3 x4 x5 x6 x7 x8 x9 x10
INP
cat > "$work/ols.R" <<R
suppressMessages(library(data.table))
d <- fread("$csv", showProgress = FALSE)
f <- lm.fit(cbind(1, as.matrix(d[, -1])), d[["y"]])
print(coef(f))
R

cat "$csv" > /dev/null   # the same warm page cache for both
HOME=$work "$build/bin/sikvocli" -b "$work/ols.inp" > "$work/ours.txt"
grep -q "x10" "$work/ours.txt" || { cat "$work/ours.txt"; exit 1; }
ours=() peer=()
for i in $(seq "$RUNS"); do
  ours+=("$(HOME=$work wall "$build/bin/sikvocli" -b "$work/ols.inp")")
  peer+=("$(wall Rscript "$work/ols.R")")
  echo "run $i: sikvocli ${ours[-1]} s, Rscript ${peer[-1]} s"
done
ratio_header
ratio_line "sikvocli -b open+ols / Rscript fread+lm.fit" "$(median "${ours[@]}")" "$(median "${peer[@]}")" 0.8
