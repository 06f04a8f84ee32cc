#!/usr/bin/env bash
# Starts Quillmar under a private Xvfb display with a small document, checks that its main window
# appears, that a second start hands its document to the running copy and ends, and that the
# program quits cleanly on SIGTERM.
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
mkdir -m 700 "$home/run"
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 Smoke test of {\\b Quillmar}.\\par}\n' >"$home/first.rtf"
printf '{\\rtf1\\ansi Second document.\\par}\n' >"$home/second.rtf"
run() {
  DISPLAY=$display HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_RUNTIME_DIR=$home/run exec "$exe" "$@"
}
# Without a display it explains itself and fails.
if out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" "$exe" "$home/first.rtf" 2>&1) ||
  ! grep -q -- "--convert-to" <<<"$out"; then
  echo "smoke: started without a display, Quillmar did not fail with a hint about --convert-to" >&2
  exit 1
fi
run "$home/first.rtf" &
app=$!
found=""
for _ in $(seq 100); do
  if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"Quillmar 1.0 - \[first.rtf\]"'; then found=1; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$found" ]; then
  echo "smoke: the main window \"Quillmar 1.0\" did not appear" >&2
  exit 1
fi
for _ in $(seq 50); do ls "$home/run/quillmar/" 2>/dev/null | grep -q "^instance-$app\$" && break; sleep 0.1; done
# A second copy hands its document over and ends at once.
run "$home/second.rtf" &
second=$!
for _ in $(seq 100); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$second" 2>/dev/null; then
  kill "$second"
  echo "smoke: a second start did not end after handing its document over" >&2
  exit 1
fi
status=0
wait "$second" || status=$?
if [ "$status" -ne 0 ]; then
  echo "smoke: a second start did not hand its document over (status $status)" >&2
  exit 1
fi
if ! kill -0 "$app" 2>/dev/null; then
  echo "smoke: the first copy ended when the second was started" >&2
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
echo "smoke: main window \"Quillmar 1.0\" appeared with a document, a second start handed its document over, and the program quit cleanly"
