#!/usr/bin/env bash
# Scenario B: with AutoSave every minute, type text, wait for the safe copy, type more, kill the
# program; the next start offers the safe copy, Yes restores the text typed before the autosave.
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

settings=$home/.config/Corvendale/Quillmar.1_x
mkdir -p "$settings"
printf '; Quillmar settings\n\n[HKEY_CURRENT_USER\\Software\\Corvendale\\Quillmar.1_x\\LoadSave]\n"AutoSave"=dword:00000001\n' \
  >"$settings/Quillmar.reg"
safe=$home/.local/state/quillmar
before='Typed before the autosave.'
after=' Typed after it.'
restored=$home/restored.rtf

start_display
start_app
wait_window '^Quillmar 1\.0 - \[Doc01\.rtf\]'
main=$win
focus "$main"
type_text "$before"
log "typed, waiting for the autosave (one minute after the start)"

# The safe copy: $XDG_STATE_HOME/quillmar/Quillm<n>.qad, only for this user, with the text.
copy=""
safe_copy_written() {
  app_alive || fail "the program ended while waiting for the autosave"
  copy=$(find "$safe" -maxdepth 1 -name 'Quillm*.qad' -size +0 2>/dev/null | head -n 1)
  [ -n "$copy" ] && grep -qF "$before" "$copy"
}
wait_until 75 "no safe copy with the typed text appeared in $safe" safe_copy_written
[ "$(stat -c %a "$copy")" = 600 ] || fail "the safe copy $copy has mode $(stat -c %a "$copy"), not 600"
log "safe copy $copy written"

focus "$main"
type_text "$after"
wait_title "$main" 'Doc01\.rtf'
shot before-kill
kill_app
rtf_lacks "$copy" "$after"
log "killed the program with SIGKILL"

# The next start finds the safe copy and asks (message 640); Alt+Y answers Yes.
start_app
wait_window '^Confirm' 20
question=$win
shot restore-question
focus "$question"
keys alt+y
wait_no_window '^Confirm'
wait_window '^Quillmar 1\.0 - \[.*\(restored\)\]'
main=$win
log "restored: \"$(window_name "$main")\""
shot restored-document

# A restored document counts as never saved: Ctrl+S asks for a name; the file holds the text
# typed before the autosave.
save_as "$main" ctrl+s "$restored" restored-save-as
rtf_has "$restored" "$before"
rtf_lacks "$restored" "$after"
wait_title "$main" '^Quillmar 1\.0 - \[restored\.rtf\]$'
log "Save As wrote the restored text to $restored; the caption no longer says restored"

focus "$main"
opens_popup keys alt+f
keys x
wait_app_exit 10
left=$(find "$safe" -maxdepth 1 -name 'Quillm*.qad' 2>/dev/null)
[ -z "$left" ] || fail "safe copies are left after a clean exit: $left"
log "the program ended cleanly and left no safe copy"
