#!/bin/bash
# The data sheet on 100,000 observations x 80 series beside PSPP's data
# editor (psppire) on the same values, under one Xvfb, in turns (median of
# RUNS runs, 5 by default). Figures:
# - sikvo inside the program (bench_sheet): from the call that opens the
#   sheet on the data in memory to its first screen drawn and to the main
#   loop idle (every column made), and from a scroll to the last
#   observation to the grid drawn again;
# - both programs from outside, the same way: from the start of the
#   process, which reads the values from a data file (PSPP's system file,
#   our binary data file), to its data window mapped, and to the first
#   screen of values drawn: the last change of the top left of the grid
#   before it stays still for 0.3 s (bench/paint_probe.c). psppire maps
#   its window on its Variable View and reads the cases it shows when they
#   are shown, so its values are on screen only once its Data View tab is
#   clicked: the probe clicks it as soon as the tab is drawn, and again
#   until psppire takes the click. psppire is given its quickest start: no
#   splash screen, no tips, its window at the size of ours from its
#   settings;
#   and from Ctrl+End (sikvo) or Ctrl+Down (psppire) pressed in the grid to
#   the screen showing the last observation, taken as the last change of
#   the grid area before it stays still for 0.2 s (bench/change_probe.c).
# Needs Xvfb, xdotool, the X11 and XTest headers and psppire
# (scripts/install-bench-deps.sh). Usage: bench/sheet.sh [build-dir]
. "$(dirname "$0")/bench_lib.sh"
build="$(cd "${1:-$top/build}" && pwd)"
cmake --build "$build" --target bench_sheet > /dev/null
gcc -O2 "$top/bench/change_probe.c" -lX11 -lXtst -o "$work/change_probe"
gcc -O2 "$top/bench/paint_probe.c" -lX11 -lXtst -o "$work/paint_probe"
mkdir -p "$work/home-pspp/.config"
# psppire's own settings: its data window where and as large as ours, no tips
cat > "$work/home-pspp/.config/psppirerc" <<RC
[PsppireDataWindow]
maximize=false
height=760
width=1200
x=0
y=0

[startup]
show-user-tips=false
RC

# the values bench_sheet makes, as a PSPP system file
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
run_in_work pspp "$work/make.sps" > /dev/null

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for i in $(seq 50); do
  DISPLAY=$display xdpyinfo > /dev/null 2>&1 && break
  sleep 0.1
done
export DISPLAY=$display
# the same values as our binary data file
"$build/bin/bench_sheet" 100000 80 write "$work/sheet.sdxb" > /dev/null 2>&1

# Seconds from t0 until a visible window's name matches.
wait_window() {
  local t0=$1 name=$2
  until xdotool search --onlyvisible --name "$name" > /dev/null 2>&1; do sleep 0.005; done
  awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.4f\n", b - a }'
}

# The grid area of a 1200 x 760 window at the top left; its top left
# corner, clear of psppire's splash screen, for the first screen drawn.
region="100 150 1000 540"
corner="0 70 310 175"

# Seconds from t0 to the time the paint probe printed (once it ended);
# nan when it saw nothing drawn.
painted() {
  awk -v a="$1" -v b="$(cat "$work/painted")" 'BEGIN { if (b > 0) printf "%.4f\n", b - a; else print "nan" }'
}

ours_outside() {
  local t0 pid open drawn scroll probe
  "$work/paint_probe" $corner > "$work/painted" &
  probe=$!
  sleep 0.3
  t0=$(now)
  "$build/bin/bench_sheet" 100000 80 serve "$work/sheet.sdxb" > /dev/null 2>&1 &
  pid=$!
  open=$(wait_window "$t0" "sikvo: edit data")
  wait "$probe" || true
  drawn=$(painted "$t0")
  sleep 1.5
  xdotool key Escape          # the first cell is being edited
  xdotool mousemove 40 400 click 1
  sleep 0.5
  scroll=$("$work/change_probe" $region Control_L End)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$open $drawn $scroll"
}

pspp_outside() {
  local t0 pid open drawn scroll wid probe
  # the Data View tab, and a point of the line that marks it chosen
  "$work/paint_probe" $corner 54 721 54 704 > "$work/painted" &
  probe=$!
  sleep 0.3
  t0=$(now)
  (cd "$work" && HOME="$work/home-pspp" exec psppire --no-splash "$work/sheet.sav") > /dev/null 2>&1 &
  pid=$!
  open=$(wait_window "$t0" "sheet.sav")
  wait "$probe" || true
  drawn=$(painted "$t0")
  sleep 1.5
  for w in $(xdotool search --name "User Hint" 2>/dev/null); do xdotool windowclose "$w" || true; done
  wid=$(xdotool search --onlyvisible --name "sheet.sav" | head -1)
  xdotool windowsize "$wid" 1200 760
  sleep 0.5
  xdotool mousemove 54 721 click 1   # the Data View tab
  sleep 0.5
  xdotool mousemove 300 400 click 1
  sleep 1
  scroll=$("$work/change_probe" $region Control_L Down)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$open $drawn $scroll"
}

"$build/bin/bench_sheet" > /dev/null 2>&1
pspp_outside > /dev/null
in_open=() in_settled=() in_scroll=() o_open=() o_drawn=() o_scroll=() p_open=() p_drawn=() p_scroll=()
for i in $(seq "$RUNS"); do
  out=$("$build/bin/bench_sheet" 2>/dev/null)
  in_open+=("$(sed -n 's/^open=//p' <<< "$out")")
  in_settled+=("$(sed -n 's/^settled=//p' <<< "$out")")
  in_scroll+=("$(sed -n 's/^scroll=//p' <<< "$out")")
  read -r a b c <<< "$(ours_outside)"
  o_open+=("$a") o_drawn+=("$b") o_scroll+=("$c")
  read -r a b c <<< "$(pspp_outside)"
  p_open+=("$a") p_drawn+=("$b") p_scroll+=("$c")
  echo "run $i (load $(cut -d' ' -f1 /proc/loadavg)): sikvo inside ${in_open[-1]} / ${in_scroll[-1]} s;" \
       "outside sikvo ${o_open[-1]} / ${o_drawn[-1]} / ${o_scroll[-1]} s," \
       "psppire ${p_open[-1]} / ${p_drawn[-1]} / ${p_scroll[-1]} s"
done
printf "\nmedian of %s runs (load: %s)\n" "$RUNS" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-52s %9s %9s %s\n" "100000 obs x 80 series, seconds" sikvo psppire target
printf "%-52s %9.4f %9s %s\n" "inside: open to first screen drawn" "$(median "${in_open[@]}")" "-" "< 1"
printf "%-52s %9.4f %9s %s\n" "inside: open to every column made" "$(median "${in_settled[@]}")" "-" ""
printf "%-52s %9.4f %9s %s\n" "inside: scroll to the end drawn" "$(median "${in_scroll[@]}")" "-" "< 0.1"
printf "%-52s %9.4f %9.4f\n" "outside: process start to data window mapped" \
  "$(median "${o_open[@]}")" "$(median "${p_open[@]}")"
printf "%-52s %9.4f %9.4f %s\n" "outside: process start to first values drawn" \
  "$(median "${o_drawn[@]}")" "$(median "${p_drawn[@]}")" "ratio $(awk -v o="$(median "${o_drawn[@]}")" \
  -v p="$(median "${p_drawn[@]}")" 'BEGIN { printf "%.2f (target <= 1.0)", o / p }')"
printf "%-52s %9.4f %9.4f\n" "outside: key to the last observation on screen" \
  "$(median "${o_scroll[@]}")" "$(median "${p_scroll[@]}")"
