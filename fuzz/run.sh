#!/bin/bash
# fuzz/run.sh SECONDS [HARNESS...]: runs every fuzz harness (or the ones
# named) for SECONDS each and prints the executions and the crashes per
# harness. The harnesses come from a SIKVO_FUZZ build:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSIKVO_FUZZ=ON
#   cmake --build build-fuzz
# Each harness starts from the test fixtures of its kind and from
# fuzz/seeds/<harness>/, and keeps what it finds in the work folder's
# corpus/<harness>, so that a later run goes on from there. Crashes, hangs,
# leaks and sanitizer reports are written to crashes/<harness>/.
# Settings: SIKVO_FUZZ_BUILD (build-fuzz), SIKVO_FUZZ_WORK (the build's
# fuzz-work), SIKVO_FUZZ_JOBS (harnesses at a time, 4), SIKVO_FUZZ_TIMEOUT
# (seconds an input may take before it counts as a hang, 1),
# SIKVO_FUZZ_RUNS (a harness stops after this many executions, even before
# SECONDS), SIKVO_FUZZ_WORKERS (fuzzer processes per harness, 1: more share
# the harness's corpus, each writes its own log under logs/<harness>.jobs,
# and the executions are their sum), SIKVO_FUZZ_MAX_LEN (the longest input made, 16384 bytes: a
# large fixture among the seeds would otherwise set it). Inputs slower than a second are kept as slow-unit-* files and
# counted apart. The exit status is 1 when a crash, a hang, a leak or a
# sanitizer report was found.
set -eu
usage() { echo "usage: $0 SECONDS [HARNESS...]" >&2; exit 2; }
[ $# -ge 1 ] || usage
seconds=$1
shift
case $seconds in '' | *[!0-9]*) usage ;; esac

src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${SIKVO_FUZZ_BUILD:-$src/build-fuzz}" && pwd)
work=${SIKVO_FUZZ_WORK:-$build/fuzz-work}
mkdir -p "$work"
work=$(cd "$work" && pwd)
jobs=${SIKVO_FUZZ_JOBS:-4}
timeout=${SIKVO_FUZZ_TIMEOUT:-1}
runs=${SIKVO_FUZZ_RUNS:--1}
workers=${SIKVO_FUZZ_WORKERS:-1}
max_len=${SIKVO_FUZZ_MAX_LEN:-16384}
fixtures=$src/tests/fixtures
cut='----8<----'

all="native csv octave jmulti dta sav xpt geojson shapefile xlsx ods gnumeric xls session
plotfile plotsafe tuvik database pcgive package objects"
# the GUI's own readers come with a build that has the GUI
for h in settings sessionindex plotedit; do
  if [ -x "$build/bin/fuzz_$h" ]; then all="$all $h"; fi
done
[ $# -gt 0 ] && all=$*
for h in $all; do
  [ -x "$build/bin/fuzz_$h" ] || { echo "$0: no harness $build/bin/fuzz_$h (build with SIKVO_FUZZ=ON)" >&2; exit 2; }
done

# copy_seeds HARNESS FILE...: the existing files among FILE into its seeds.
copy_seeds() {
  dir=$work/seeds/$1
  shift
  for f in "$@"; do
    if [ -f "$f" ]; then cp "$f" "$dir/"; fi
  done
}

# joined OUT A B: A and B as one input of two pieces.
joined() {
  if [ -f "$2" ] && [ -f "$3" ]; then
    { cat "$2"; printf '\n%s\n' "$cut"; cat "$3"; } > "$1"
  fi
}

# fixture_files DIR FIND-TEST...: the files under DIR the test picks, less the
# damaged-file cases, which the unit tests run: some take a reader seconds,
# to a limit it stops at, and a harness would start from them every time.
fixture_files() {
  dir=$1
  shift
  find "$dir" -path "$fixtures/damaged" -prune -o -type f \( "$@" \) -print
}

make_seeds() {
  h=$1
  rm -rf "$work/seeds/$h"
  mkdir -p "$work/seeds/$h"
  if [ -d "$src/fuzz/seeds/$h" ]; then cp "$src/fuzz/seeds/$h"/* "$work/seeds/$h/" 2>/dev/null || true; fi
  case $h in
    native) copy_seeds "$h" "$src"/share/data/*/*.sdx ;;
    csv) copy_seeds "$h" $(fixture_files "$fixtures" -name '*.csv' -o -name '*.txt') ;;
    dta | sav | xpt | xlsx | ods | gnumeric | xls) copy_seeds "$h" $(fixture_files "$fixtures" -name "*.$h") ;;
    shapefile) joined "$work/seeds/$h/regions" "$fixtures/import/regions.shp" "$fixtures/import/regions.dbf" ;;
    plotsafe | plotedit) copy_seeds "$h" "$src"/fuzz/seeds/plotfile/* ;;
    tuvik) copy_seeds "$h" $(fixture_files "$src/tests" -name '*.inp') ;;
    package) copy_seeds "$h" $(fixture_files "$fixtures" -name '*.spk') ;;
  esac
}

run_one() {
  h=$1
  make_seeds "$h"
  mkdir -p "$work/corpus/$h" "$work/crashes/$h" "$work/logs"
  log=$work/logs/$h.log
  # with several workers each writes fuzz-<n>.log in the folder it runs in
  dir=$work/crashes/$h
  several=
  rm -rf "$work/logs/$h.jobs"
  if [ "$workers" -gt 1 ]; then
    dir=$work/logs/$h.jobs
    mkdir -p "$dir"
    several="-jobs=$workers -workers=$workers"
  fi
  (cd "$dir" &&
    "$build/bin/fuzz_$h" -max_total_time="$seconds" -runs="$runs" -timeout="$timeout" \
      -max_len="$max_len" $several -rss_limit_mb=2048 -report_slow_units=1 -print_final_stats=1 \
      -artifact_prefix="$work/crashes/$h/" "$work/corpus/$h" "$work/seeds/$h") > "$log" 2>&1 || true
}

# executions LOG: what the fuzzer that wrote LOG ran.
executions() {
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -1)
  [ -n "$n" ] || n=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$1" | tail -1)
  echo "$n"
}

# executions_of HARNESS: the sum over its workers; empty if none started.
executions_of() {
  if [ -d "$work/logs/$1.jobs" ]; then
    total=
    for f in "$work/logs/$1.jobs"/fuzz-*.log; do
      [ -f "$f" ] || continue
      n=$(executions "$f")
      [ -n "$n" ] && total=$((${total:-0} + n))
    done
    echo "$total"
  else
    executions "$work/logs/$1.log"
  fi
}

# The harnesses write each input to a file: in memory when there is room.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
started=$(date +%s)
stamp=$work/.started
touch "$stamp"
# at most $jobs harnesses at a time
running=0
for h in $all; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$h" &
  running=$((running + 1))
done
wait

found=0
printf '%-10s %12s %8s %6s  %s\n' harness executions crashes slow "what was found"
for h in $all; do
  execs=$(executions_of "$h")
  # a harness that did not start counts as a finding
  [ -n "$execs" ] || found=$((found + 1))
  new=$(find "$work/crashes/$h" -maxdepth 1 -type f -newer "$stamp" ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$work/crashes/$h" -maxdepth 1 -type f -newer "$stamp" -name 'slow-unit-*' | wc -l)
  found=$((found + new))
  files=$(find "$work/crashes/$h" -maxdepth 1 -type f -newer "$stamp" -printf '%f ' | head -c 160)
  printf '%-10s %12s %8s %6s  %s\n' "$h" "${execs:-?}" "$new" "$slow" "$files"
done
echo "$(($(date +%s) - started)) s; logs and findings in $work"
[ "$found" -eq 0 ]
