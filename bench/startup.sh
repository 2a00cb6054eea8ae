#!/bin/bash
# Start-up of sikvo to a mapped main window beside PSPP's psppire, both
# under one Xvfb, in turns (median of RUNS runs, 5 by default, after one
# unmeasured run of each to warm the caches). The time runs from the
# start of the process to the MapNotify of its first top-level window
# (bench/map_probe.c). Needs Xvfb, the X11 headers and psppire
# (scripts/install-bench-deps.sh). Usage: bench/startup.sh [build-dir]
. "$(dirname "$0")/bench_lib.sh"
build="$(cd "${1:-$top/build}" && pwd)"
gcc -O2 "$top/bench/map_probe.c" -lX11 -o "$work/map_probe"
mkdir -p "$work/home-sikvo" "$work/home-pspp"

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for i in $(seq 50); do
  DISPLAY=$display xdpyinfo > /dev/null 2>&1 && break
  sleep 0.1
done

probe() {
  local home=$1; shift
  run_in_work env DISPLAY="$display" HOME="$home" "$work/map_probe" "$@"
}
probe "$work/home-sikvo" "$build/bin/sikvo" > /dev/null
probe "$work/home-pspp" psppire > /dev/null
ours=() peer=()
for i in $(seq "$RUNS"); do
  ours+=("$(probe "$work/home-sikvo" "$build/bin/sikvo")")
  peer+=("$(probe "$work/home-pspp" psppire)")
  echo "run $i: sikvo ${ours[-1]} s, psppire ${peer[-1]} s"
done
ratio_header
ratio_line "start-up to a mapped window: sikvo / psppire" "$(median "${ours[@]}")" "$(median "${peer[@]}")" 0.9
