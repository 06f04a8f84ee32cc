#!/usr/bin/env bash
# Starts Quillmar under a private Xvfb display and checks that its main window appears.
# Usage: tools/smoke-gui.sh PATH/TO/quillmar [screenshot.png]
set -euo pipefail
exe=$1
shot=${2:-}
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
home=$(mktemp -d)
cleanup() { kill "$app" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -rf "$home"; }
app=""
trap cleanup EXIT
for _ in $(seq 50); do DISPLAY=$display xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_RUNTIME_DIR=$home "$exe" &
app=$!
found=""
for _ in $(seq 100); do
  if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"Quillmar 1.0"'; then found=1; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$found" ]; then
  echo "smoke: the main window \"Quillmar 1.0\" did not appear" >&2
  exit 1
fi
if [ -n "$shot" ] && command -v import >/dev/null; then
  sleep 1
  DISPLAY=$display import -window root "$shot"
fi
kill -TERM "$app"
status=0
wait "$app" || status=$?
app=""
if [ "$status" -ne 0 ]; then
  echo "smoke: Quillmar did not quit cleanly on SIGTERM (status $status)" >&2
  exit 1
fi
echo "smoke: main window \"Quillmar 1.0\" appeared and the program quit cleanly"
