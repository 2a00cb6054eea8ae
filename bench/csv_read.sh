#!/bin/bash
# Reading a CSV file of 1,000,000 rows x 10 numeric columns: sikvo's
# import_csv beside R's data.table::fread with all threads, each timed
# inside its own process, in turns (median of RUNS runs, 5 by default).
# Needs a built tree and the peers (scripts/install-bench-deps.sh).
# Usage: bench/csv_read.sh [build-dir]
. "$(dirname "$0")/bench_lib.sh"
build="${1:-$top/build}"
csv="$work/bench.csv"

Rscript -e "suppressMessages(library(data.table)); set.seed(1);
  m <- matrix(rnorm(1e7), ncol = 10); colnames(m) <- paste0('x', 1:10);
  fwrite(as.data.table(m), '$csv')"
ls -l "$csv" | awk '{printf "file: 1,000,000 x 10, %.1f MB\n", $5 / 1e6}'

make_csv_readers "$build" "nrow(a) == 1e6, ncol(a) == 10"

cat "$csv" > /dev/null   # the same warm page cache for every reader
ours=() peer=() mem=()
for i in $(seq "$RUNS"); do
  line="$("$work/csv_read_driver" "$csv")"
  ours+=("$(echo "$line" | sed -E 's/.*: ([0-9.]+) s.*/\1/')")
  mem+=("$(echo "$line" | sed -E 's/.*read grew RSS by ([0-9.]+) MB.*/\1/')")
  r="$(Rscript "$work/fread.R" "$csv")"
  peer+=("${r% *}")
  echo "run $i: sikvo ${ours[-1]} s (RSS +${mem[-1]} MB), fread ${r% *} s (${r#* } threads)"
done
o=$(median "${ours[@]}") p=$(median "${peer[@]}") m=$(median "${mem[@]}")
ratio_header
ratio_line "CSV 1e6 x 10: import_csv / fread" "$o" "$p" 0.8
ratio_line "memory: RSS growth / 80 MB of values (MB)" "$m" 80 1.2
