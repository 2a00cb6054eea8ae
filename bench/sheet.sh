#!/bin/bash
# The data sheet on 100,000 observations x 80 series beside PSPP's data
# editor (psppire) on the same data, under one Xvfb, in turns (median of
# RUNS runs, 5 by default). Two figures each:
# - open: ours from the call that opens the sheet on the data in memory to
#   its first screen drawn; psppire's from the start of the process with
#   the data file to its first top-level window mapped (bench/map_probe.c);
# - scroll to the last observation: ours from the scroll to the grid drawn
#   again; psppire's from Ctrl+End sent to its window to the screen changed
#   (polled, so its figure is at best a few milliseconds coarse).
# Needs Xvfb, xdotool, ImageMagick's import and psppire
# (scripts/install-bench-deps.sh). Usage: bench/sheet.sh [build-dir]
. "$(dirname "$0")/bench_lib.sh"
build="${1:-$top/build}"
cmake --build "$build" --target bench_sheet > /dev/null
gcc -O2 "$top/bench/map_probe.c" -lX11 -o "$work/map_probe"
mkdir -p "$work/home-pspp"

# the same values as bench_sheet makes, as a PSPP system file
cat > "$work/make.sps" <<SPS
INPUT PROGRAM.
VECTOR x(80, F12.6).
LOOP #t = 0 TO 99999.
LOOP #i = 1 TO 80.
COMPUTE x(#i) = SIN(0.001 * #t * #i) * 1000 / (#i + MOD(#t, 7)).
END LOOP.
END CASE.
END LOOP.
END FILE.
END INPUT PROGRAM.
SAVE OUTFILE='$work/sheet.sav'.
SPS
pspp "$work/make.sps" > /dev/null

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for i in $(seq 50); do
  DISPLAY=$display xdpyinfo > /dev/null 2>&1 && break
  sleep 0.1
done
export DISPLAY=$display

shot() {
  import -window root rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

# psppire's scroll: Ctrl+End in its data window, then the screen polled
# until it changes.
pspp_scroll() {
  HOME="$work/home-pspp" psppire "$work/sheet.sav" > /dev/null 2>&1 &
  local pid=$!
  local wid
  wid=$(xdotool search --sync --onlyvisible --name "sheet" | head -1)
  sleep 4
  xdotool windowactivate --sync "$wid" > /dev/null 2>&1 || true
  xdotool mousemove --window "$wid" 300 300 click 1
  sleep 1
  local before t0 t1
  before=$(shot)
  t0=$(now)
  xdotool key --window "$wid" ctrl+End
  while [ "$(shot)" = "$before" ]; do
    t1=$(now)
    if awk -v a="$t0" -v b="$t1" 'BEGIN { exit !(b - a > 10) }'; then break; fi
  done
  t1=$(now)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

"$build/bin/bench_sheet" > /dev/null 2>&1
HOME="$work/home-pspp" "$work/map_probe" psppire "$work/sheet.sav" > /dev/null
open_ours=() scroll_ours=() open_peer=() scroll_peer=()
for i in $(seq "$RUNS"); do
  out=$("$build/bin/bench_sheet" 2>/dev/null)
  open_ours+=("$(sed -n 's/^open=//p' <<< "$out")")
  scroll_ours+=("$(sed -n 's/^scroll=//p' <<< "$out")")
  open_peer+=("$(HOME="$work/home-pspp" "$work/map_probe" psppire "$work/sheet.sav")")
  scroll_peer+=("$(pspp_scroll)")
  echo "run $i: open sikvo ${open_ours[-1]} s, psppire ${open_peer[-1]} s;" \
       "scroll sikvo ${scroll_ours[-1]} s, psppire ${scroll_peer[-1]} s"
done
printf "\n%-40s %9s %9s %s\n" "median of $RUNS runs" sikvo psppire target
printf "%-40s %9.4f %9.4f %s\n" "open 100000 x 80, first screen (s)" \
  "$(median "${open_ours[@]}")" "$(median "${open_peer[@]}")" "sikvo < 1 s"
printf "%-40s %9.4f %9.4f %s\n" "scroll to the last observation (s)" \
  "$(median "${scroll_ours[@]}")" "$(median "${scroll_peer[@]}")" "sikvo < 0.1 s"
