#!/bin/bash
# Reading large delimited files with text columns: sikvo's import_csv (what
# "open" runs on a .csv file) beside R's data.table::fread with all
# threads, on time (each timed inside its own process) and on the peak
# resident memory of the whole process (/usr/bin/time -v), in turns
# (median of RUNS runs, 5 by default). Two generated shapes of ROWS rows
# (5,000,000 by default), both unless SHAPES names one ("labels", "ids"):
# - labels: a first text column of 30 labels, a text category of 8
#   values, three numeric columns;
# - ids: unique text ids first, an ISO date, a category of 20 values,
#   four numeric columns with 1% of their cells empty.
# Needs a built tree and the peers (scripts/install-bench-deps.sh).
# Usage: bench/csv_mixed.sh [build-dir]
. "$(dirname "$0")/bench_lib.sh"
build="${1:-$top/build}"
ROWS=${ROWS:-5000000}
SHAPES=${SHAPES:-labels ids}

Rscript -e "suppressMessages(library(data.table)); setDTthreads(0); set.seed(1); n <- $ROWS
  shapes <- strsplit('$SHAPES', ' ')[[1]]
  lab <- sprintf('region_%02d', 1:30); cat8 <- c('alpha','beta','gamma','delta','epsilon','zeta','eta','theta')
  if ('labels' %in% shapes) fwrite(data.table(label = sample(lab, n, TRUE), kind = sample(cat8, n, TRUE),
                    x1 = round(rnorm(n), 6), x2 = round(runif(n) * 1000, 3), x3 = sample(0:999, n, TRUE)),
         '$work/labels.csv')
  miss <- function(x) { x[sample(n, n %/% 100)] <- NA; x }
  cat20 <- sprintf('cat%02d', 1:20)
  if ('ids' %in% shapes) fwrite(data.table(id = sprintf('id%09d', sample(n)),
                    date = format(as.Date('2000-01-01') + sample(0:9000, n, TRUE)),
                    group = sample(cat20, n, TRUE),
                    y1 = miss(round(rnorm(n), 6)), y2 = miss(round(rexp(n), 5)),
                    y3 = miss(sample(1:100000, n, TRUE)), y4 = miss(round(runif(n), 4))),
         '$work/ids.csv', na = '')"

make_csv_readers "$build" "nrow(a) > 0"

# Peak resident memory in MB of the run just made (/usr/bin/time -v output).
peak_mb() {
  awk -F: '/Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$work/time.txt"
}

summary=()
for shape in $SHAPES; do
  csv="$work/$shape.csv"
  ls -l "$csv" | awk -v s="$shape" -v n="$ROWS" '{printf "file %s: %d rows, %.1f MB\n", s, n, $5 / 1e6}'
  cat "$csv" > /dev/null   # the same warm page cache for every reader
  ours=() peer=() ours_mem=() peer_mem=()
  for i in $(seq "$RUNS"); do
    line="$(/usr/bin/time -v -o "$work/time.txt" "$work/csv_read_driver" "$csv")"
    ours+=("$(echo "$line" | sed -E 's/.*: ([0-9.]+) s.*/\1/')")
    ours_mem+=("$(peak_mb)")
    r="$(/usr/bin/time -v -o "$work/time.txt" Rscript "$work/fread.R" "$csv")"
    peer+=("${r% *}")
    peer_mem+=("$(peak_mb)")
    echo "run $i ($shape): sikvo ${ours[-1]} s, ${ours_mem[-1]} MB; fread ${r% *} s (${r#* } threads), ${peer_mem[-1]} MB"
  done
  summary+=("$(ratio_line "$shape: time, import_csv / fread" "$(median "${ours[@]}")" "$(median "${peer[@]}")" 1.0)")
  summary+=("$(ratio_line "$shape: peak memory (MB)" "$(median "${ours_mem[@]}")" "$(median "${peer_mem[@]}")" 1.0)")
  rm -f "$csv"
done
ratio_header
printf '%s\n' "${summary[@]}"
