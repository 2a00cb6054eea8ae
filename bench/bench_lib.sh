# Helpers shared by the bench scripts (sourced, not run): $top is the
# source tree, $work a scratch folder removed on exit. Each figure is the
# median of RUNS runs (5 by default), ours and the peer's taken in turn so
# that both see the same load.
set -euo pipefail
RUNS=${RUNS:-5}
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs a command in $work: the peer programs write journals and histories
# into the folder they run in, which must not be the source tree.
run_in_work() {
  (cd "$work" && "$@")
}

# The median of the numbers given as arguments.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Seconds since the epoch, to the microsecond.
now() {
  echo "${EPOCHREALTIME/,/.}"
}

# Wall time in seconds of one run of the command given.
wall() {
  local t0 t1
  t0=$(now)
  "$@" > /dev/null
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

# One line of the summary: what, ours, the peer's, the ratio and the target.
ratio_line() {
  awk -v w="$1" -v o="$2" -v p="$3" -v t="$4" 'BEGIN {
    r = (p > 0) ? o / p : 0
    printf "%-40s %9.4f %9.4f %7.2f %8s %s\n", w, o, p, r, "<= " t, (r <= t ? "met" : "MISSED") }'
}

ratio_header() {
  printf "\n%-40s %9s %9s %7s %8s\n" "median of $RUNS runs (load: $(cut -d' ' -f1-3 /proc/loadavg))" \
    "ours" "peer" "ratio" "target"
}

# The CSV readers side by side: $work/csv_read_driver times one import_csv
# of a file against the library of build dir $1; $work/fread.R times
# fread with all threads and checks the table read with the R condition $2.
make_csv_readers() {
  g++ -std=c++20 -O2 -I"$top/lib/include" $(pkg-config --cflags glib-2.0) \
      "$top/bench/csv_read_driver.cpp" -L"$1/lib" -lsikvo -Wl,-rpath,"$1/lib" \
      $(pkg-config --libs glib-2.0) -o "$work/csv_read_driver"
  cat > "$work/fread.R" <<R
suppressMessages(library(data.table))
setDTthreads(0)
f <- commandArgs(TRUE)[1]
t <- system.time(a <- fread(f, showProgress = FALSE))[["elapsed"]]
stopifnot($2)
cat(sprintf("%.4f %d\\n", t, getDTthreads()))
R
}
