#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a native Wayland client under a headless weston: it starts, a second start
# hands its command line to it and it takes it, SIGTERM ends it through the closing steps with
# the window's size saved and its place left as it was; then the window test (Ctrl+Q, sizes)
# runs in the same session. Skips, saying why, where weston is missing or does not start.
#   test_wayland.sh PROGRAM WINDOW_TEST
set -euo pipefail
program=$1
window_test=$2
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v weston >/dev/null || skip "weston is not installed (scripts/install-deps.sh test installs it)"

tmp=$(mktemp -d)
weston_pid=
first=
cleanup() {
  [ -z "$first" ] || kill "$first" 2>/dev/null || true
  [ -z "$weston_pid" ] || kill "$weston_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A runtime folder of its own: there may be none outside a login session, and the
# compositor's socket and the program's hand-off socket stay private to the test.
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=tolmaris-test
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 --width=1280 --height=800 \
  >"$tmp/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || { cat "$tmp/weston.log"; skip "weston did not start"; }
unset DISPLAY
export QT_QPA_PLATFORM=wayland QT_FONT_DPI=96

home="$tmp/home"
mkdir "$home"
# The place and size an X11 session left: 200,150 and 600x400 pixels.
printf '[Setting]\r\nSSTab=1\r\n[Window]\r\nMain=3000,2250,9000,6000\r\n' >"$home/Tolmaris.ini"
export TOLMARIS_HOME="$home"

QT_LOGGING_RULES="tolmaris.handoff.info=true" "$program" >"$tmp/first.log" 2>&1 &
first=$!
# Claimed: the lock is taken, so a second start cannot become the first.
for _ in $(seq 300); do
  # The program's lock, named by a digest; weston's own "tolmaris-test.lock" is not it.
  compgen -G "$XDG_RUNTIME_DIR/tolmaris-[0-9a-f]*.lock" >/dev/null && break
  kill -0 "$first" 2>/dev/null || break
  sleep 0.1
done
if grep -q 'platform plugin "wayland"' "$tmp/first.log"; then
  cat "$tmp/first.log"
  fail "no Qt platform plugin for Wayland (qt6-wayland; scripts/install-deps.sh run installs it)"
fi
kill -0 "$first" 2>/dev/null || { cat "$tmp/first.log"; fail "the program ended at its start"; }

# The second copy hands over and ends; the first takes it once its window is up.
taken=
for _ in $(seq 60); do
  timeout 30 "$program" 'D:\Video\a b.mpg' >"$tmp/second.log" 2>&1 || { cat "$tmp/second.log"; fail "the second start failed"; }
  grep -q "handed over to the running copy" "$tmp/second.log" || { cat "$tmp/second.log"; fail "no hand-off"; }
  sleep 0.5
  if grep -q "hand-off received; bringing the window forward" "$tmp/first.log"; then taken=1; break; fi
done
[ -n "$taken" ] || { cat "$tmp/first.log"; fail "the first copy never took a hand-off with its window shown"; }
kill -0 "$first" 2>/dev/null || { cat "$tmp/first.log"; fail "the first copy ended after the hand-off"; }

kill -TERM "$first"
for _ in $(seq 200); do
  kill -0 "$first" 2>/dev/null || break
  sleep 0.1
done
rc=0
wait "$first" || rc=$?
first=
[ "$rc" -eq 0 ] || { cat "$tmp/first.log"; fail "SIGTERM: the program ended with $rc"; }
main=$(tr -d '\r' <"$home/Tolmaris.ini" | sed -n 's/^Main=//p')
[ "$main" = "3000,2250,9000,6000" ] || fail "after SIGTERM the saved window is '$main'"
echo "start, hand-off and SIGTERM under Wayland: ok"

unset TOLMARIS_HOME
"$window_test" || fail "the window test under Wayland"
