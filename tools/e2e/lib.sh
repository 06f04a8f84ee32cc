#!/usr/bin/env bash
# shellcheck shell=bash
# Shared steps of the end-to-end scenarios: a private Xvfb display, a new empty HOME, starting
# Quillmar, waiting for its windows, keys, screenshots. Sourced by tools/e2e/*.sh.
# The caller sets E2E_NAME (short scenario name), QM_EXE (the program) and QM_E2E_SHOTS (folder).
set -euo pipefail

name=${E2E_NAME:?}
exe=${QM_EXE:?}
shots=${QM_E2E_SHOTS:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/qm-e2e-$name.XXXXXX")
home=$work/home
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/tmp"
mkdir -m 700 "$home/run"
display=""
xvfb=""
app=""
now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }
started=$(now_ms)

log() {
  local ms=$(($(now_ms) - started))
  printf 'e2e %s [%3d.%01ds]: %s\n' "$name" $((ms / 1000)) $((ms % 1000 / 100)) "$*"
}

cleanup() {
  local status=$?
  if [ -n "$app" ] && kill -0 "$app" 2>/dev/null; then kill -9 "$app" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  if [ "$status" -eq 1 ] || [ -n "${QM_E2E_KEEP:-}" ]; then
    echo "e2e $name: its HOME and program log are kept in $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT

fail() {
  echo "e2e $name: FAIL: $*" >&2
  if [ -n "$display" ]; then shot "failure" || true; fi
  if [ -s "$work/app.log" ]; then
    echo "e2e $name: the program's output (last lines):" >&2
    tail -n 20 "$work/app.log" >&2
  fi
  exit 1
}

# Polls "$@" every 0.1 s until it succeeds; false after SECONDS.
poll() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -le "$deadline" ] || return 1
    sleep 0.1
  done
}

# Polls "$@" until it succeeds; fails after SECONDS with WHAT.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  poll "$seconds" "$@" || fail "$what (waited ${seconds}s)"
}

xdpyinfo_ok() { xwininfo -root >/dev/null 2>&1; }

start_display() {
  local fdfile=$work/display
  : >"$fdfile"
  # -displayfd picks a free display and writes its number once the server accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$fdfile" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  wait_until 10 "Xvfb did not start" grep -q '[0-9]' "$fdfile"
  display=:$(tr -dc '0-9' <"$fdfile")
  export DISPLAY=$display
  wait_until 10 "Xvfb $display does not answer" xdpyinfo_ok
  log "Xvfb on $display"
}

# The runtime folder of the user's session (a scenario may switch to a new one, as after a reboot).
runtime=$home/run

# Starts Quillmar with the private HOME in the background; the folder it starts in is HOME.
start_app() {
  (cd "$home" && exec env -u WAYLAND_DISPLAY -u SESSION_MANAGER -u XDG_STATE_HOME DISPLAY="$display" \
    QT_QPA_PLATFORM=xcb HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$runtime" TMPDIR="$home/tmp" "$exe" "$@") \
    >>"$work/app.log" 2>&1 &
  app=$!
  log "started quillmar $* (pid $app)"
}

app_alive() { kill -0 "$app" 2>/dev/null; }

# Waits for the program to end by itself; fails unless it ends with status 0.
wait_app_exit() {
  wait_until "${1:-10}" "the program did not end" bash -c "! kill -0 $app 2>/dev/null"
  local status=0
  wait "$app" || status=$?
  app=""
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

kill_app() {
  kill -9 "$app"
  wait "$app" 2>/dev/null || true
  app=""
}

visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }

# Sets win to the visible window whose name matches the regular expression.
wait_window() {
  local regex=$1 seconds=${2:-15}
  win=""
  find_window() {
    app_alive || fail "the program ended while waiting for a window named /$regex/"
    win=$(visible_window "$regex")
    [ -n "$win" ]
  }
  poll "$seconds" find_window || fail "no window named /$regex/ appeared in ${seconds}s; visible: $(window_list)"
}

wait_no_window() {
  wait_until "${2:-10}" "the window /$1/ did not go away" bash -c "[ -z \"\$(xdotool search --onlyvisible --name '$1' 2>/dev/null)\" ]"
}

window_name() { xdotool getwindowname "$1"; }

window_list() {
  local w
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do printf '"%s" ' "$(window_name "$w")"; done
}

# Waits until window W's name matches the regular expression.
wait_title() {
  local w=$1 regex=$2
  title_matches() { window_name "$w" | grep -Eq -- "$regex"; }
  poll "${3:-10}" title_matches || fail "the title of window $w stays \"$(window_name "$w")\", expected /$regex/"
}

# Without a window manager a closed window leaves no focus: focus W before each key sequence.
focus() { xdotool windowfocus --sync "$1"; }

keys() { xdotool key --delay 60 "$@"; }

type_text() { xdotool type --delay 25 -- "$1"; }

# The number of visible windows of the program (menus and popups included).
popup_count() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }

# Runs the command (keys, a click), then waits for one more visible window of the program (a menu).
opens_popup() {
  local before
  before=$(popup_count)
  "$@"
  more_popups() { [ "$(popup_count)" -gt "$before" ]; }
  wait_until 5 "$* opened no menu or window" more_popups
}

have_import() { command -v import >/dev/null; }

shot() {
  have_import || return 0
  local file=$shots/$name-$1.png
  sleep 0.3  # the last paint after the event
  import -display "$display" -window root "$file"
  log "screenshot $file"
}

# The modification time of a file in nanoseconds (0 when missing).
mtime() { if [ -e "$1" ]; then stat -c %.9Y "$1" | tr -d .; else echo 0; fi; }

# Saves the document of window W, a new one, with Save As to PATH (the dialog comes from KEY).
save_as() {
  local w=$1 key=$2 path=$3
  focus "$w"
  keys "$key"
  wait_window '^Save Document As' 10
  local dlg=$win
  shot "${4:-save-as-dialog}"
  focus "$dlg"
  type_text "$path"
  keys Return
  wait_no_window '^Save Document As' 10
  wait_until 10 "Save As did not write $path" test -s "$path"
  win=$w
}

# Asserts that the RTF file holds the text (a fixed string).
rtf_has() { grep -qF -- "$2" "$1" || fail "$1 does not hold \"$2\"; its body: $(tail -c 300 "$1")"; }
rtf_lacks() { ! grep -qF -- "$2" "$1" || fail "$1 holds \"$2\", which it should not; its body: $(tail -c 300 "$1")"; }
