#!/usr/bin/env bash
# The console's arguments, answered by the real binary without a window.
# Usage: command_line.sh VELK VERSION OUT_DIR
# It runs with no display at all: a binary that went on to open its window
# would fail with "Error: " and status 1 instead of answering.
set -u
velk=$1 version=$2 out=$3
rm -rf "$out"; mkdir -p "$out"
cd "$out"

failures=0
fail() { echo "command_line: FAIL: $*"; failures=$((failures + 1)); }
# Runs the console with the given arguments; leaves status, run.out, run.err.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 20 "$velk" "$@" >run.out 2>run.err
  status=$?
}

# The control: without arguments it does try to open its window.
run
[ "$status" = 1 ] && grep -q '^Error: ' run.err || fail "without arguments: status $status, stderr: $(cat run.err)"

run --version
[ "$status" = 0 ] || fail "--version: status $status"
[ "$(cat run.out)" = "velk $version" ] || fail "--version printed '$(cat run.out)', not 'velk $version'"
[ ! -s run.err ] || fail "--version wrote to stderr: $(cat run.err)"

run --help
[ "$status" = 0 ] || fail "--help: status $status"
for word in 'Usage: velk' --version --help VELK_CONFIG_PATH VELK_LOG VELK_LOG_STYLE velk_config.toml \
            'working directory' 'home folder'; do
  grep -qF -- "$word" run.out || fail "--help does not name '$word'"
done
[ ! -s run.err ] || fail "--help wrote to stderr: $(cat run.err)"

# Anything else: the error naming the (first unexpected) argument in quotes
# and the usage on stderr, nothing on stdout, status 2.
bad_cases=(
  "-h|-h"
  "-v|-v"
  "--verbose|--verbose"
  "config.toml|config.toml"
  "--version=1|--version=1"
  "--version extra|extra"
  "--help --version|--version"
  "|"
)
for entry in "${bad_cases[@]}"; do
  args=${entry%|*} named=${entry#*|}
  read -r -a argv <<<"$args"
  [ -n "$args" ] || argv=("")
  run "${argv[@]}"
  label="arguments '$args'"
  [ "$status" = 2 ] || fail "$label: status $status, not 2"
  [ ! -s run.out ] || fail "$label: wrote to stdout: $(cat run.out)"
  grep -q '^Usage: velk' run.err || fail "$label: no usage on stderr: $(cat run.err)"
  grep -qF -- "'$named'" run.err || fail "$label: stderr does not name '$named': $(cat run.err)"
  ! grep -q '^Error: ' run.err || fail "$label: tried to open the window"
done

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "command_line: all cases passed"
