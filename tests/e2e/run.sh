#!/usr/bin/env bash
# End to end: the real console under Xvfb with Mesa, beside the test agent.
# Usage: run.sh VELK TEST_AGENT FIXTURE_DIR OUT_DIR
set -u
velk=$1 test_agent=$2 fixtures=$3 out=$4
rm -rf "$out"; mkdir -p "$out"
cd "$out"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT
fail() { echo "e2e: FAIL: $*"; [ -f velk.err ] && { echo "--- velk stderr"; cat velk.err; }; exit 1; }

# Without any display the window cannot be created: "Error: " and status 1.
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 20 "$velk" >nodisplay.out 2>nodisplay.err
status=$?
[ "$status" = 1 ] || fail "without a display the exit status was $status, not 1"
grep -q '^Error: ' nodisplay.err || fail "without a display stderr lacks 'Error: ': $(cat nodisplay.err)"

# A private X server; -displayfd picks a free display number.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>display.txt 2>xvfb.err &
pids+=($!)
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || fail "Xvfb did not start"
export DISPLAY=":$(cat display.txt)"

# The agent keeps its answer to the status request back, as an agent busy
# with a long query does: the console runs with that request out throughout.
VELK_TEST_AGENT_HOLD=velk-agent-status "$test_agent" "$fixtures/e2e" requests.log >agent.port 2>agent.err &
pids+=($!)
for _ in $(seq 100); do [ -s agent.port ] && break; sleep 0.1; done
[ -s agent.port ] || fail "test agent did not start"
agent_port=$(cat agent.port)

# The settings file names the test agent; VELK_CONFIG_PATH points at it, and a
# decoy in the working directory must not be read.
cat >e2e_config.toml <<EOF
[agent]
host = "127.0.0.1"
port = $agent_port
user = "e2e"
password = "e2e-secret"
EOF
printf '[agent]\nhost = "decoy.invalid"\n' >velk_config.toml

export GSETTINGS_BACKEND=memory LIBGL_ALWAYS_SOFTWARE=1
export VELK_CONFIG_PATH="$out/e2e_config.toml" VELK_LOG=velk::agent=debug VELK_LOG_STYLE=never
# Started with the usual soft limit on open files: the console raises it to
# the hard limit itself, since every request holds a connection of its own
# (under a hard limit below 1024 the soft one is left as it was).
(ulimit -Sn 1024 2>/dev/null; exec "$velk") >velk.out 2>velk.err &
velk_pid=$!
pids+=($velk_pid)

window=""
for _ in $(seq 200); do
  window=$(xdotool search --name '^Velk$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 $velk_pid 2>/dev/null || fail "velk exited before its window opened"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled Velk"

# Input wakes the event loop: move the pointer over the window so that it renders.
sleep 1
xdotool mousemove 400 300 2>/dev/null; sleep 0.5; xdotool mousemove 420 310 2>/dev/null
sleep 1.5
kill -0 $velk_pid 2>/dev/null || fail "velk died"
import -window root screenshot.png 2>import.err || fail "screenshot failed: $(cat import.err)"
colours=$(convert screenshot.png -format '%k' info:)
[ "$colours" -gt 8 ] || fail "screenshot looks blank ($colours colours)"

# The console logged in on its first frame: the agent status, then the login
# with the settings file's user and password (in sending order, by connection).
for _ in $(seq 50); do grep -q ' velk-login ' requests.log 2>/dev/null && break; sleep 0.1; done
sent=$(sort -s -n -k1,1 requests.log | awk '$2 ~ /^velk-(agent-status|login)$/ {print $2}' | head -2 | tr '\n' ' ')
[ "$sent" = "velk-agent-status velk-login " ] || fail "first requests were '$sent'"
login_body='{"name":"velk-login","conn_str":{"host":"127.0.0.1","port":0,"dbname":"velk","user":"e2e","password":"e2e-secret"}}'
grep -qF " velk-login $login_body" requests.log || fail "login body: $(grep velk-login requests.log)"
grep -q decoy requests.log && fail "the working directory's settings file was read"
for _ in $(seq 50); do grep -q 'login window closed' velk.err && break; sleep 0.1; done
grep -q 'velk-login -> ticket received' velk.err || fail "no ticket received"
grep -q 'login window closed' velk.err || fail "the login window did not close"
grep -q 'e2e-secret' velk.err && fail "the password reached the log"

# The login completed in the login window asks for the object tree once, with the ticket.
for _ in $(seq 50); do grep -q ' node-tree ' requests.log && break; sleep 0.1; done
[ "$(grep -c ' node-tree ' requests.log)" = 1 ] || fail "node-tree requests: $(grep ' node-tree ' requests.log)"
grep -qF ' node-tree {"name":"node-tree","ticket":"e2e-ticket"}' requests.log || fail "node-tree body: $(grep ' node-tree ' requests.log)"

soft=$(awk '/^Max open files/ {print $4}' /proc/$velk_pid/limits)
hard=$(awk '/^Max open files/ {print $5}' /proc/$velk_pid/limits)
[ -n "$soft" ] && [ "$soft" = "$hard" ] || fail "open files limit: soft $soft, hard $hard"

# A console whose screen does not move draws nothing and so uses (almost) no
# CPU, though a request is out: the root page shows no spinner for it.
grep -q ' velk-agent-status ' requests.log || fail "no status request was sent"
cpu() { awk '{print $14 + $15}' /proc/$velk_pid/stat; }
before=$(cpu); sleep 5; after=$(cpu)
[ $((after - before)) -le 5 ] || fail "with a request out and nothing moving the console used $((after - before)) CPU ticks in 5 s"

# SDL turns SIGTERM into the same quit event as the window's close button.
kill -TERM $velk_pid
for _ in $(seq 100); do kill -0 $velk_pid 2>/dev/null || break; sleep 0.1; done
kill -0 $velk_pid 2>/dev/null && fail "velk did not exit after close"
wait $velk_pid; status=$?
[ "$status" = 0 ] || fail "exit status $status after close"
if grep -qiE '(^|[^a-z])(error|err)([^a-z]|$)' velk.err; then fail "error records on stderr"; fi

# Quitting with slow requests still out: their replies must never land on the
# app that is going down. Every reply waits 5 s; close while they are out.
VELK_TEST_AGENT_DELAY_MS=5000 "$test_agent" "$fixtures/e2e" slow_requests.log >slow_agent.port 2>slow_agent.err &
pids+=($!)
for _ in $(seq 100); do [ -s slow_agent.port ] && break; sleep 0.1; done
[ -s slow_agent.port ] || fail "slow test agent did not start"
sed "s/^port = .*/port = $(cat slow_agent.port)/" e2e_config.toml >slow_config.toml
VELK_CONFIG_PATH="$out/slow_config.toml" "$velk" >slow_velk.out 2>slow_velk.err &
slow_pid=$!
pids+=($slow_pid)
for _ in $(seq 100); do [ "$(wc -l <slow_requests.log 2>/dev/null || echo 0)" -ge 2 ] && break; sleep 0.1; done
[ "$(wc -l <slow_requests.log)" -ge 2 ] || fail "the console sent no burst to the slow agent"
xdotool mousemove 410 305 2>/dev/null; sleep 0.3
kill -TERM $slow_pid
for _ in $(seq 30); do kill -0 $slow_pid 2>/dev/null || break; sleep 0.1; done
kill -0 $slow_pid 2>/dev/null && fail "velk did not exit within 3 s of close with requests out"
wait $slow_pid; status=$?
[ "$status" = 0 ] || { cat slow_velk.err; fail "exit status $status after close with requests out"; }

echo "e2e: window opened, rendered ($colours colours), logged in, loaded the tree, closed with status 0"
