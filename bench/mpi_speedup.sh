#!/bin/bash
# Speed-up of sikvompi on a CPU-bound script: 400 wild-bootstrap OLS
# replications (ten coefficients each) on 10,000 observations, split across 1, 2, 4 and 8
# processes. usage: [RUNS=n] bench/mpi_speedup.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
prog=$build/bin/sikvompi
[ -x "$prog" ] || { echo "no $prog: build first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
script=$work/boot.inp
cat > "$script" <<'INP'
set echo off
set messages off
nulldata 10000
set seed 3
# nine regressors and a constant
list X = const
loop j = 1..9 --quiet
  series x$j = normal()
  list X = X x$j
endloop
series y = 1 + 0.5*x1 - x2 + 2*x3 + normal()
ols y X --quiet
series yhat0 = $yhat
series u0 = $uhat
series yb = y
scalar R = 400
matrix b = zeros(R, 1)
loop r = 1..R --quiet
  if (r - 1) % $mpisize == $mpirank
    yb = yhat0 + u0 * normal()
    ols yb X --quiet
    b[r] = $coeff[2]
  endif
endloop
matrix b = mpireduce(b, "sum")
if $mpirank == 0
  printf "replications %d, mean of b1 %.4f\n", rows(b), sum(b) / R
endif
INP
launch=(mpiexec --oversubscribe)
[ "$(id -u)" = 0 ] && launch+=(--allow-run-as-root)
export HOME=$work
printf 'set echo off\n' > "$work/empty.inp"

runs=${RUNS:-3}
# seconds of wall time of a job of $1 processes running script $2, the
# best of $runs jobs, since other work on the machine only adds time
job_time() {
  local start end t best=
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "${launch[@]}" -n "$1" "$prog" -q "$2" > "$work/out.txt" 2>&1 || { cat "$work/out.txt"; exit 1; }
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf "%-12s %9s %9s %9s %9s  %s\n" processes "job (s)" "start (s)" "work (s)" speed-up result
w1=
for np in 1 2 4 8; do
  t=$(job_time $np "$script")
  out=$(grep '^replications' "$work/out.txt" || echo "no result")
  t0=$(job_time $np "$work/empty.inp")
  w=$(echo "$t - $t0" | bc -l)
  [ -z "$w1" ] && w1=$w
  printf "%-12d %9.2f %9.2f %9.2f %8.2fx  %s\n" $np "$t" "$t0" "$w" "$(echo "$w1 / $w" | bc -l)" "$out"
done
echo "(work = the job less a job of as many processes running an empty script: MPI start-up does not count)"
