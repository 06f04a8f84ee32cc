#!/usr/bin/env bash
# End-to-end scenarios of the real program, each under its own Xvfb display with a new empty HOME,
# driven by xdotool:
#   A  type, Ctrl+B, Save As, close, reopen from File > Recent Documents, save again unchanged
#      (with the document's context menu and View > Status Bar on the way)
#   B  AutoSave after a minute, SIGKILL, restore of the safe copy at the next start
#   C  Ctrl+B, Ctrl+S, Ctrl+W and the File menu under a Russian keyboard layout
#   D  a Windows-1251 text file opened through the coding dialog
#   E  two sessions: the second leaves the first's live safe copy alone; SIGTERM while a question
#      is up writes the safe copy and ends at once; the next start after a "reboot" restores it
# B and E wait a minute for the autosave, so they run beside the others.
# Usage: tools/e2e-gui.sh BUILD_DIR [A|B|C|D|E ...]
# Screenshots go to $QM_E2E_SHOTS (default: a new folder under /tmp); QM_E2E_KEEP=1 keeps each
# scenario's HOME and program log (a failed scenario's are always kept).
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1/quillmar" ]; then
  echo "usage: $0 BUILD_DIR [A|B|C|D|E ...]  (BUILD_DIR holds the quillmar executable)" >&2
  exit 1
fi
exe=$(cd "$1" && pwd)/quillmar
shift
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(A B C D E)
here=$(cd "$(dirname "$0")" && pwd)/e2e

missing=""
for tool in Xvfb xdotool xwininfo xev setxkbmap; do command -v "$tool" >/dev/null || missing+=" $tool"; done
if [ -n "$missing" ]; then
  echo "e2e: missing tools:$missing (packages xvfb xdotool x11-utils x11-xkb-utils)" >&2
  exit 1
fi
command -v import >/dev/null || echo "e2e: ImageMagick's import is missing: no screenshots, no status bar check" >&2

shots=${QM_E2E_SHOTS:-}
if [ -z "$shots" ]; then shots=$(mktemp -d /tmp/qm-e2e-shots.XXXXXX); fi
mkdir -p "$shots"
logs=$(mktemp -d /tmp/qm-e2e-logs.XXXXXX)

declare -A script=([A]=a-save-recent.sh [B]=b-autosave-restore.sh [C]=c-russian-hotkeys.sh [D]=d-text-coding.sh
                  [E]=e-sessions-sigterm.sh)
declare -A pid=() started=() took=() status=() running=()
cleanup() {
  local s
  for s in "${!running[@]}"; do kill "${pid[$s]}" 2>/dev/null || true; done
  for s in "${!running[@]}"; do wait "${pid[$s]}" 2>/dev/null || true; done
  rm -rf "$logs"
}
trap cleanup EXIT
trap 'echo "e2e: interrupted" >&2; exit 130' INT TERM

now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

start() {
  local s=$1
  [ -n "${script[$s]:-}" ] || { echo "e2e: no scenario $s (A, B, C, D or E)" >&2; exit 1; }
  started[$s]=$(now_ms)
  E2E_NAME=$s QM_EXE=$exe QM_E2E_SHOTS=$shots bash "$here/${script[$s]}" >"$logs/$s.log" 2>&1 &
  pid[$s]=$!
  running[$s]=1
}

finish() {
  local s=$1 rc=0
  wait "${pid[$s]}" || rc=$?
  took[$s]=$(($(now_ms) - ${started[$s]}))
  status[$s]=$rc
  unset "running[$s]"
  if [ "$rc" -eq 0 ]; then
    printf 'e2e: scenario %s passed in %d.%01d s\n' "$s" $((took[$s] / 1000)) $((took[$s] % 1000 / 100))
  else
    printf 'e2e: scenario %s FAILED after %d.%01d s; its log:\n' "$s" $((took[$s] / 1000)) $((took[$s] % 1000 / 100))
    sed 's/^/    /' "$logs/$s.log"
  fi
}

all=$(now_ms)
# The long scenarios first, in the background; the others one after the other beside them.
long() { [ "$1" = B ] || [ "$1" = E ]; }
for s in "${scenarios[@]}"; do long "$s" && start "$s"; done
for s in "${scenarios[@]}"; do
  long "$s" && continue
  start "$s"
  finish "$s"
done
for s in "${scenarios[@]}"; do long "$s" && finish "$s"; done
total=$(($(now_ms) - all))

failed=0
for s in "${scenarios[@]}"; do
  [ "${status[$s]}" -eq 0 ] || failed=1
  if [ -n "${QM_E2E_VERBOSE:-}" ] && [ "${status[$s]}" -eq 0 ]; then sed 's/^/    /' "$logs/$s.log"; fi
done
printf 'e2e: %d.%01d s in all; screenshots in %s\n' $((total / 1000)) $((total % 1000 / 100)) "$shots"
if [ "$failed" -ne 0 ]; then
  echo "e2e: FAILED" >&2
  exit 1
fi
echo "e2e: all scenarios passed (${scenarios[*]})"
