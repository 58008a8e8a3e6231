#!/usr/bin/env bash
# End to end, as on a desktop: the real console under Xvfb and a real window
# manager (openbox), driven by xdotool. The navigator's right edge is dragged
# 200 px to the right, the message log's top edge 100 px up, and a hover over
# a navigator button shows its tooltip; each is read back from a screenshot.
# Usage: panel_edges.sh VELK TEST_AGENT FIXTURE_DIR OUT_DIR
set -u
velk=$1 test_agent=$2 fixtures=$3 out=$4
rm -rf "$out"; mkdir -p "$out"
cd "$out"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT
fail() { echo "e2e: FAIL: $*"; [ -f velk.err ] && { echo "--- velk stderr"; tail -20 velk.err; }; exit 1; }

command -v openbox >/dev/null || fail "openbox is not installed (scripts/setup installs it)"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>display.txt 2>xvfb.err &
pids+=($!)
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || fail "Xvfb did not start"
export DISPLAY=":$(cat display.txt)"

openbox --sm-disable >openbox.out 2>openbox.err &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"

"$test_agent" "$fixtures/e2e" requests.log >agent.port 2>agent.err &
pids+=($!)
for _ in $(seq 100); do [ -s agent.port ] && break; sleep 0.1; done
[ -s agent.port ] || fail "test agent did not start"
cat >config.toml <<EOF
[agent]
host = "127.0.0.1"
port = $(cat agent.port)
user = "e2e"
password = "e2e-secret"
EOF

export GSETTINGS_BACKEND=memory LIBGL_ALWAYS_SOFTWARE=1 VELK_CONFIG_PATH="$out/config.toml" VELK_LOG_STYLE=never
"$velk" >velk.out 2>velk.err &
velk_pid=$!
pids+=($velk_pid)

window=""
for _ in $(seq 200); do
  for w in $(xdotool search --onlyvisible --name '^Velk$' 2>/dev/null); do
    [ "$(xwininfo -id "$w" | awk '/Width:/ {print $2}')" -gt 100 ] && window=$w
  done
  [ -n "$window" ] && break
  kill -0 $velk_pid 2>/dev/null || fail "velk exited before its window opened"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled Velk"
for _ in $(seq 50); do grep -q ' node-tree ' requests.log 2>/dev/null && break; sleep 0.1; done
grep -q ' node-tree ' requests.log || fail "the console did not ask for the tree"
sleep 1.5

# Where the window manager put the client area, in screen pixels.
geometry() { xwininfo -id "$window" | awk -v k="$1" '$0 ~ k {print $NF}'; }
wx=$(geometry 'Absolute upper-left X') wy=$(geometry 'Absolute upper-left Y')
ww=$(geometry 'Width:') wh=$(geometry 'Height:')
[ "$(xdotool getwindowfocus)" = "$window" ] || echo "e2e: note: the window manager did not focus the console"

park() { xdotool mousemove $((wx + ww * 3 / 4)) $((wy + wh / 2)); sleep 0.5; }
shot() { import -window "$window" "$1" 2>>import.err || fail "screenshot $1 failed"; }
# One row or column of a screenshot as "position r,g,b" lines.
row() { convert "$1" -crop "${ww}x1+0+$2" +repage -depth 8 txt:- | awk -F'[ ,:()]+' 'NR > 1 {print $1, $3 "," $4 "," $5}'; }
column() { convert "$1" -crop "1x${wh}+$2+0" +repage -depth 8 txt:- | awk -F'[ ,:()]+' 'NR > 1 {print $2, $3 "," $4 "," $5}'; }
# The first position at or after `from` whose colour differs from the one at `from`.
first_change() { awk -v from="$1" '$1 >= from { if (bg == "") bg = $2; else if ($2 != bg) { print $1; exit } }'; }
# Pixels that differ between two screenshots inside a box (w h x y).
changed_in() { compare -metric AE -crop "$3x$4+$5+$6" "$1" "$2" null: 2>&1 | awk '{print int($1)}'; }

drag() {  # x0 y0 dx dy, in client pixels, in ten steps with the button held
  local x=$((wx + $1)) y=$((wy + $2))
  xdotool mousemove $x $y; sleep 0.3
  xdotool mousedown 1; sleep 0.2
  for i in $(seq 10); do xdotool mousemove $((x + $3 * i / 10)) $((y + $4 * i / 10)); sleep 0.05; done
  sleep 0.2; xdotool mouseup 1; sleep 0.5
}

# The navigator's edge: the first line right of its empty lower part.
park
shot before.png
probe_y=$((wh * 7 / 10))
edge=$(row before.png $probe_y | first_change 20)
[ -n "$edge" ] || fail "no navigator edge found on row $probe_y"
# Grabbed 3 px right of the line, over the central panel's margin.
drag $((edge + 3)) $probe_y 200 0
park
shot navigator.png
moved=$(row navigator.png $probe_y | first_change 20)
[ -n "$moved" ] && [ $((moved - edge)) -ge 199 ] && [ $((moved - edge)) -le 201 ] ||
  fail "the navigator's edge went from $edge to ${moved:-nowhere}, not 200 px right"

# A hover with no button held shows the tooltip of the navigator's last
# button, the rightmost thing on its first row of controls.
top=$(column navigator.png $((ww - 5)) | first_change 0)
rightmost() { row navigator.png "$1" | awk -v edge="$moved" '$1 < edge - 3 {if (bg == "") bg = $2; else if ($2 != bg) last = $1} END {print last + 0}'; }
first_row=""
for y in $(seq $((top + 2)) $((top + 40))); do [ "$(rightmost $y)" -gt 0 ] && { first_row=$y; break; }; done
[ -n "$first_row" ] || fail "nothing drawn in the navigator's first row"
best_x=0 best_y=0
for y in $(seq $((first_row + 1)) 2 $((first_row + 9))); do
  x=$(rightmost $y)
  [ "$x" -gt "$best_x" ] && { best_x=$x; best_y=$y; }
done
xdotool mousemove $((wx + best_x - 6)) $((wy + best_y)); sleep 1
shot tooltip.png
tip=$(changed_in navigator.png tooltip.png 240 30 $((best_x - 6)) $((best_y + 14)))
[ "$tip" -gt 150 ] || fail "hovering the navigator button at $((best_x - 6)),$best_y showed no tooltip ($tip pixels changed)"

# The message log: shown with the top bar's last button, then its top edge
# (the first line above the empty lower part of the page) dragged up.
bar_y=$(((top - 1) / 2))
toggle=$(row navigator.png $bar_y | awk '{if (bg == "") bg = $2; else if ($2 != bg) last = $1} END {print last + 0}')
[ "$toggle" -gt 0 ] || fail "no top bar button found"
xdotool mousemove $((wx + toggle - 6)) $((wy + bar_y)) click 1; sleep 0.8
park
shot log.png
probe_x=$((ww * 3 / 4))
log_top=$(column log.png $probe_x | first_change $((wh / 2)))
[ -n "$log_top" ] && [ "$log_top" -gt $((wh * 3 / 4)) ] || fail "the message log did not open at the bottom (edge ${log_top:-none})"
drag $probe_x $((log_top + 2)) 0 -100
park
shot log_dragged.png
log_moved=$(column log_dragged.png $probe_x | first_change $((wh / 2)))
[ -n "$log_moved" ] && [ $((log_top - log_moved)) -ge 99 ] && [ $((log_top - log_moved)) -le 101 ] ||
  fail "the message log's edge went from $log_top to ${log_moved:-nowhere}, not 100 px up"

kill -TERM $velk_pid
for _ in $(seq 100); do kill -0 $velk_pid 2>/dev/null || break; sleep 0.1; done
wait $velk_pid; status=$?
[ "$status" = 0 ] || fail "exit status $status after close"
echo "e2e: navigator edge $edge -> $moved, log edge $log_top -> $log_moved, tooltip ($tip pixels) under openbox"
