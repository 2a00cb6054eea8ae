#!/bin/bash
# tuvik loops beside the same loops in R: 1,000,000 scalar assignments,
# and 100,000 passes of a series statement on 1,000 observations. The
# tuvik figure is a run of the script with the loop less a run of the same
# script without it, so that start-up does not count; R times its loop
# inside. Ours and R's in turns, median of RUNS runs (5 by default).
# Usage: bench/tuvik_loop.sh [path/to/sikvocli]
. "$(dirname "$0")/bench_lib.sh"
cli=${1:-$top/build/bin/sikvocli}
tmp=$work

# Writes NAME.inp (setup, then the loop) and NAME-empty.inp (setup only).
case_files() {
  local name=$1 setup=$2 loop=$3
  printf 'set echo off\nset messages off\n%s\n' "$setup" > "$tmp/$name-empty.inp"
  { cat "$tmp/$name-empty.inp"; printf '%s\n' "$loop"; } > "$tmp/$name.inp"
}
case_files scalar "scalar x = 0" $'loop 1000000 --quiet\n  x = x + 1\nendloop'
case_files series $'nulldata 1000 --preserve\nseries y = 0' \
  $'loop 100000 --quiet\n  series y = y + 1\nendloop\nprintf "%g\\n", y[1000]'
r_scalar='x <- 0; t <- system.time(for (i in 1:1000000) x <- x + 1)[["elapsed"]]; cat(t)'
r_series='y <- numeric(1000); t <- system.time(for (i in 1:100000) y <- y + 1)[["elapsed"]]; stopifnot(y[1000] == 1e5); cat(t)'

tuvik_run() {
  HOME=$tmp "$cli" -b -q "$1" > "$tmp/out.txt" || { cat "$tmp/out.txt" >&2; exit 1; }
}

run_case() {
  local name=$1 rcode=$2 ours=() peer=() t0 t1 t2
  for i in $(seq "$RUNS"); do
    t0=$(now); tuvik_run "$tmp/$name-empty.inp"
    t1=$(now); tuvik_run "$tmp/$name.inp"
    t2=$(now)
    ours+=("$(awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN { printf "%.4f\n", (c - b) - (b - a) }')")
    peer+=("$(Rscript -e "$rcode")")
    echo "$name run $i: tuvik ${ours[-1]} s, R ${peer[-1]} s" >&2
  done
  echo "$(median "${ours[@]}") $(median "${peer[@]}")"
}

scalar=$(run_case scalar "$r_scalar")
series=$(run_case series "$r_series")
grep -q '^100000$' "$tmp/out.txt" || { echo "the series loop gave $(cat "$tmp/out.txt")"; exit 1; }
ratio_header
ratio_line "loop of 1e6 scalar assignments" ${scalar% *} ${scalar#* } 1.0
ratio_line "loop of 1e5 'series y = y + 1', n=1000" ${series% *} ${series#* } 1.0
