#!/bin/bash
# Reading a CSV file of 1,000,000 rows x 10 numeric columns: sikvo's
# import_csv beside R's data.table::fread and read.csv, in one run.
# Needs a built tree (build/) and Rscript with data.table
# (apt-get install r-base-core r-cran-data.table).
# Usage: bench/csv_read.sh [build-dir]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
csv="$work/bench.csv"

echo "making $csv ..."
Rscript -e "suppressMessages(library(data.table)); set.seed(1);
  m <- matrix(rnorm(1e7), ncol = 10); colnames(m) <- paste0('x', 1:10);
  fwrite(as.data.table(m), '$csv')"
ls -l "$csv" | awk '{printf "file size: %.1f MB\n", $5 / 1e6}'

g++ -std=c++20 -O2 -I"$top/lib/include" $(pkg-config --cflags glib-2.0) \
    "$top/bench/csv_read_driver.cpp" -L"$build/lib" -lsikvo -Wl,-rpath,"$build/lib" \
    $(pkg-config --libs glib-2.0) -o "$work/csv_read_driver"

cat "$csv" > /dev/null   # the same warm page cache for every reader
ours="$("$work/csv_read_driver" "$csv")"
echo "$ours"
Rscript -e "suppressMessages(library(data.table));
  t1 <- system.time(a <- fread('$csv'))[['elapsed']];
  t2 <- system.time(b <- read.csv('$csv'))[['elapsed']];
  cat(sprintf('R fread: %.3f s\nR read.csv: %.3f s\n', t1, t2))" | tee "$work/r.txt"

ours_s="$(echo "$ours" | sed -E 's/.*: ([0-9.]+) s.*/\1/')"
rss="$(echo "$ours" | sed -E 's/.*peak RSS ([0-9.]+) MB.*/\1/')"
fread_s="$(sed -nE 's/^R fread: ([0-9.]+) s/\1/p' "$work/r.txt")"
readcsv_s="$(sed -nE 's/^R read.csv: ([0-9.]+) s/\1/p' "$work/r.txt")"
awk -v o="$ours_s" -v f="$fread_s" -v r="$readcsv_s" -v m="$rss" 'BEGIN {
  printf "\n%-28s %10s %10s\n", "", "ratio", "target";
  printf "%-28s %10.2f %10s\n", "sikvo / fread", o / f, "<= 1.5";
  printf "%-28s %10.2f %10s\n", "sikvo / read.csv", o / r, "<= 0.3";
  printf "%-28s %10.2f %10s\n", "peak RSS / 80 MB of values", m / 80, "<= 1.5";
}'
