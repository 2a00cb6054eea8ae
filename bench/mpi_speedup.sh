#!/bin/bash
# Speed-up of sikvompi on a CPU-bound script: 400 wild-bootstrap OLS
# replications (ten coefficients each) on 10,000 observations, split across 1, 2, 4 and 8
# processes. usage: bench/mpi_speedup.sh [build-dir]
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
t1=
for np in 1 2 4 8; do
  start=$(date +%s.%N)
  out=$("${launch[@]}" -n $np "$prog" -q "$script" 2>&1 | grep '^replications' || true)
  end=$(date +%s.%N)
  t=$(echo "$end - $start" | bc -l)
  [ -z "$t1" ] && t1=$t
  printf "%d process%s: %6.2f s  speed-up %4.2fx  (%s)\n" $np "$([ $np = 1 ] && echo "  " || echo es)" \
    "$t" "$(echo "$t1 / $t" | bc -l)" "${out:-no result}"
done
