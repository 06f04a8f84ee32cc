#!/usr/bin/env bash
# Scenario E: session A autosaves an unsaved document; session B (-sn other) starts and is neither
# offered A's safe copy nor deletes it; A gets SIGTERM while its "Save changes?" question is up and
# ends within 2 s with status 0 and its safe copy written; the next start of A's session with a new
# XDG_RUNTIME_DIR (as after a reboot) offers the copy and restores the text typed before SIGTERM.
# Last, the display goes away under a changed document: the safe copy is written, status 0.
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

settings=$home/.config/Corvendale/Quillmar.1_x
mkdir -p "$settings"
printf '; Quillmar settings\n\n[HKEY_CURRENT_USER\\Software\\Corvendale\\Quillmar.1_x\\LoadSave]\n"AutoSave"=dword:00000001\n' \
  >"$settings/Quillmar.reg"
safe=$home/.local/state/quillmar
before='Session A before the autosave.'
after=' Typed after it, then SIGTERM.'
restored=$home/restored.rtf

start_display
start_app
wait_window '^Quillmar 1\.0 - \[Doc01\.rtf\]$'
main=$win
a=$app
focus "$main"
type_text "$before"
log "session A typed, waiting for its autosave (one minute after the start)"
copy=""
safe_copy_written() {
  app_alive || fail "session A ended while waiting for the autosave"
  copy=$(find "$safe" -maxdepth 1 -name 'Quillm*.qad' -size +0 2>/dev/null | head -n 1)
  [ -n "$copy" ] && grep -qF "$before" "$copy"
}
wait_until 75 "no safe copy of session A appeared in $safe" safe_copy_written
log "session A's safe copy: $copy"

# Session B: its own window, no restore question, A's copy untouched.
start_app -sn other
b=$app
wait_window '^Quillmar 1\.0 - <other>'
sleep 2
[ -z "$(visible_window '^Confirm')" ] || fail "session B was offered session A's live safe copy"
grep -qF "$before" "$copy" || fail "session B deleted or changed session A's safe copy $copy"
log "session B started without offering or deleting A's safe copy"
kill -TERM "$b"
app=$b
wait_app_exit 5
app=$a

# A: more text, then Ctrl+W asks "Save changes?"; SIGTERM while the question is up.
focus "$main"
type_text "$after"
focus "$main"
keys ctrl+w
wait_window '^Confirm'
shot question-before-sigterm
sent=$(now_ms)
kill -TERM "$a"
wait_app_exit 2
log "session A ended $(($(now_ms) - sent)) ms after SIGTERM, with status 0"
grep -qF "$before$after" "$copy" || fail "the safe copy does not hold the text typed before SIGTERM: $(tail -c 300 "$copy")"
log "its safe copy holds the text typed before SIGTERM"

# As after a reboot: a new runtime folder. The start offers the copy; Yes restores it.
runtime=$home/run-after-reboot
mkdir -m 700 "$runtime"
start_app
wait_window '^Confirm' 20
question=$win
shot restore-question
focus "$question"
keys alt+y
wait_no_window '^Confirm'
wait_window '^Quillmar 1\.0 - \[.*\(restored\)\]'
main=$win
save_as "$main" ctrl+s "$restored" restored-save-as
rtf_has "$restored" "$before$after"
log "restored after the reboot: $restored holds the text typed before SIGTERM"
focus "$main"
opens_popup keys alt+f
keys x
wait_app_exit 10

# The X server goes: the changed document's safe copy is written and the program ends with status 0.
start_app
wait_window '^Quillmar 1\.0 - \[Doc0[0-9]\.rtf\]$'
main=$win
focus "$main"
lost='Typed before the display went away.'
type_text "$lost"
sleep 0.5
kill "$xvfb"
wait "$xvfb" 2>/dev/null || true
xvfb=""
display=""
wait_app_exit 5
grep -lqF "$lost" "$safe"/Quillm*.qad 2>/dev/null || fail "no safe copy holds the text typed before the display went away"
log "the display went away: the safe copy was written and the program ended with status 0"
