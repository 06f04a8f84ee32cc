#!/usr/bin/env bash
# Measures what Quillmar costs at rest: starts it under a private Xvfb display with a document,
# focuses the document window (so the caret blinks), waits for start-up to settle, then reads the
# process's CPU time over SECONDS seconds from /proc. Prints the share of one core in percent.
# Usage: tools/measure-idle.sh PATH/TO/quillmar [SECONDS] [MAX_PERCENT]
# With MAX_PERCENT it fails when the share is above it.
set -euo pipefail
exe=$(realpath "$1")
seconds=${2:-10}
max=${3:-}
work=$(mktemp -d)
xvfb="" app=""
cleanup() {
  [ -n "$app" ] && kill -9 "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "${QM_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/home/tmp"
mkdir -m 700 "$work/home/run"
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 A document at rest, its caret blinking.\\par}\n' \
  >"$work/home/rest.rtf"
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do grep -q '[0-9]' "$work/display" && break; sleep 0.1; done
display=:$(tr -dc '0-9' <"$work/display")
(cd "$work/home" && exec env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/home/run" \
  TMPDIR="$work/home/tmp" "$exe" "$work/home/rest.rtf") >"$work/app.log" 2>&1 &
app=$!
disown "$app" 2>/dev/null || true
win=""
for _ in $(seq 150); do
  win=$(DISPLAY=$display xdotool search --onlyvisible --name 'rest\.rtf' 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "measure-idle: the document window did not appear" >&2; exit 1; }
DISPLAY=$display xdotool windowfocus --sync "$win"
sleep 3
ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
kill -0 "$app" 2>/dev/null || { echo "measure-idle: the program ended" >&2; exit 1; }
used=$((after - before))
percent=$(awk -v t="$used" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
echo "idle: $used CPU ticks of $((hz * seconds)) in ${seconds} s = ${percent} % of a core"
if [ -n "$max" ] && awk -v p="$percent" -v m="$max" 'BEGIN { exit !(p > m) }'; then
  echo "measure-idle: at rest the program uses ${percent} % of a core, more than ${max} %" >&2
  exit 1
fi
