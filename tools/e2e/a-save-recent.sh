#!/usr/bin/env bash
# Scenario A: type a paragraph, make one word bold with Ctrl+B, save the new document with Save As,
# close it, reopen it from File > Recent Documents and save it again unchanged. On the way: the
# document's context menu and View > Status Bar.
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

doc=$home/letters/first-letter.rtf
mkdir -p "$home/letters"

start_display
start_app
# The title names the program once (Qt must not append it again).
wait_window '^Quillmar 1\.0 - \[Doc01\.rtf\]$'
main=$win
focus "$main"
type_text 'The quick brown fox jumps.'
# Select "brown" with the keyboard and make it bold.
keys Home ctrl+Right ctrl+Right shift+Right shift+Right shift+Right shift+Right shift+Right ctrl+b

# A right click in the text shows one menu of the format and edit commands.
focus "$main"
opens_popup xdotool mousemove --window "$main" 400 300 click 3
shot context-menu
keys Escape
wait_until 5 "the context menu did not close" bash -c "[ \$(xdotool search --onlyvisible --pid $app | wc -l) -eq 1 ]"

# View > Status Bar hides the status bar and shows it again.
if have_import; then
  strip() { import -display "$display" -window "$main" png:- | convert png:- -gravity South -crop 0x14+0+0 +repage rgb:- | md5sum; }
  shown=$(strip)
  focus "$main"
  opens_popup keys alt+v
  keys u
  hidden_strip() { [ "$(strip)" != "$shown" ]; }
  wait_until 5 "View > Status Bar did not hide the status bar" hidden_strip
  shot status-bar-hidden
  hidden=$(strip)
  focus "$main"
  opens_popup keys alt+v
  keys u
  shown_strip() { [ "$(strip)" != "$hidden" ]; }
  wait_until 5 "View > Status Bar did not show the status bar again" shown_strip
  log "View > Status Bar hid the status bar and showed it again"
else
  log "no ImageMagick import: the status bar check and the screenshots are left out"
fi

# Ctrl+S on the new document asks for a name.
save_as "$main" ctrl+s "$doc" save-as-dialog
# Named like any opened document: by its file name, wherever it was saved.
wait_title "$main" '^Quillmar 1\.0 - \[first-letter\.rtf\]$'
shot main-window-saved
head -c 5 "$doc" | grep -qF '{\rtf' || fail "$doc is no RTF: $(head -c 60 "$doc")"
rtf_has "$doc" 'The quick {\b brown} fox jumps.'
log "Save As wrote $doc with the bold word"

# Close it, then reopen it from File > Recent Documents with the keyboard.
focus "$main"
keys ctrl+w
wait_title "$main" '^Quillmar 1\.0$'
focus "$main"
opens_popup keys alt+f
shot file-menu
opens_popup keys r
shot recent-documents-menu
keys Return
wait_title "$main" "^Quillmar 1\.0 - \[.*first-letter\.rtf\]"
log "reopened from Recent Documents: \"$(window_name "$main")\""
shot main-window-reopened

# Saving it again unchanged writes the same file.
cp "$doc" "$work/first-save.rtf"
before=$(mtime "$doc")
sleep 0.05
focus "$main"
keys ctrl+s
rewritten() { [ "$(mtime "$doc")" != "$before" ]; }
wait_until 10 "Ctrl+S did not write $doc again" rewritten
cmp -s "$doc" "$work/first-save.rtf" || fail "the second save differs from the first: $(cmp "$work/first-save.rtf" "$doc")"
log "the second Ctrl+S wrote the same content"

# Exit from the menu; the recent list stays in the settings.
focus "$main"
opens_popup keys alt+f
keys x
wait_app_exit 10
grep -rqF "first-letter.rtf" "$home/.config" || fail "the recent document is not in the settings under $home/.config"
log "the program ended cleanly and kept the recent document in its settings"
