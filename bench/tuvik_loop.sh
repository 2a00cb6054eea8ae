#!/bin/sh
# Times a loop of 1,000,000 scalar assignments in tuvik (sikvocli) beside
# the same loop in R, each timed inside its own program so that start-up
# does not count. Usage: bench/tuvik_loop.sh [path/to/sikvocli]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$here/build/bin/sikvocli}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/loop.inp" <<'INP'
set echo off
set messages off
scalar x = 0
loop 1000000 --quiet
  x = x + 1
endloop
INP
cat > "$tmp/empty.inp" <<'INP'
set echo off
set messages off
INP

# tuvik: the run with the loop less the run without it
start=$(date +%s.%N)
HOME=$tmp "$cli" -b -q "$tmp/empty.inp" > /dev/null
mid=$(date +%s.%N)
HOME=$tmp "$cli" -b -q "$tmp/loop.inp" > "$tmp/out.txt" || { cat "$tmp/out.txt"; exit 1; }
end=$(date +%s.%N)
tuvik=$(echo "($end - $mid) - ($mid - $start)" | bc -l)

if command -v Rscript > /dev/null; then
  r=$(Rscript -e 'x <- 0; t <- system.time(for (i in 1:1000000) x <- x + 1)[["elapsed"]]; cat(t)')
else
  r="(R is not installed)"
fi
printf "tuvik loop, 1e6 scalar assignments: %.3f s\n" "$tuvik"
printf "R loop, 1e6 scalar assignments:     %s s\n" "$r"
