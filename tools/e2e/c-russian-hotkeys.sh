#!/usr/bin/env bash
# Scenario C: hotkeys under a Russian keyboard layout. With only "ru" loaded no key gives a Latin
# letter, so Ctrl+B, Ctrl+S and Ctrl+W must come from the key codes (B=56, S=39, W=25 under evdev).
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

command -v setxkbmap >/dev/null || fail "setxkbmap is not installed (package x11-xkb-utils)"
# A Western code page whatever the runner's locale: typed Cyrillic goes to a Cyrillic font.
export LC_ALL=C.UTF-8
doc=$home/russian-layout.rtf

# What xdotool sends for a keysym under the current layout, as an X client (xev) receives it:
# "state 0x..., keycode N (keysym 0x..., NAME)"; state 0x2000 is the second layout group.
sent_key() {
  local xev_log=$work/xev-$1.log xev_pid xev_win
  xev -display "$display" -event keyboard -name "key probe" >"$xev_log" 2>&1 &
  xev_pid=$!
  poll 5 bash -c "xdotool search --onlyvisible --name '^key probe\$' >/dev/null" || fail "xev did not start"
  xev_win=$(xdotool search --onlyvisible --name '^key probe$' | head -n 1)
  xdotool windowfocus --sync "$xev_win"
  xdotool key "$1"
  poll 5 grep -q KeyRelease "$xev_log" || fail "xev saw no key"
  kill "$xev_pid"
  wait "$xev_pid" 2>/dev/null || true
  grep -A2 KeyPress "$xev_log" | grep -o 'state 0x[0-9a-f]*, keycode [0-9]* ([^)]*)' | head -n 1
}

start_display
start_app
wait_window '^Quillmar 1\.0 - \[Doc01\.rtf\]'
main=$win
focus "$main"
type_text 'Hotkeys under a Russian layout.'

# The program follows the change of the keymap while it runs.
setxkbmap -display "$display" -layout ru
setxkbmap -display "$display" -query | grep -Eq '^layout: +ru$' || fail "setxkbmap did not load the ru layout"
for probe in Cyrillic_i:56 Cyrillic_yeru:39 Cyrillic_tse:25; do
  got=$(sent_key "${probe%%:*}")
  grep -q "keycode ${probe##*:} " <<<"$got" || fail "under ru, ${probe%%:*} is not sent as key code ${probe##*:}: $got"
  log "under ru xdotool sends ${probe%%:*} as $got"
done

# Select "Russian" and press Ctrl+B: xdotool sends the key of Cyrillic_i, key code 56.
focus "$main"
keys Home ctrl+Right ctrl+Right ctrl+Right shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right
keys ctrl+Cyrillic_i
shot bold-under-ru
# Typing under ru gives Cyrillic letters, kept in the font registered with the Cyrillic charset.
keys End space Cyrillic_de Cyrillic_a
# Ctrl+S (key 39, Cyrillic_yeru under ru) asks for a name of the new document.
focus "$main"
keys ctrl+Cyrillic_yeru
wait_window '^Save Document As' 10
dialog=$win
shot save-as-under-ru
# xdotool types Latin letters under ru on borrowed key codes and loses some: the name is typed
# under us, as a user would switch the layout to type it.
setxkbmap -display "$display" -layout us
focus "$dialog"
type_text "$doc"
keys Return
wait_no_window '^Save Document As' 10
wait_until 10 "Save As did not write $doc" test -s "$doc"
setxkbmap -display "$display" -layout ru
rtf_has "$doc" 'Hotkeys under a {\b Russian} layout. '
rtf_has "$doc" "\\u1076\\'e4\\u1072\\'e0"
rtf_has "$doc" '\fcharset204'
log "Ctrl+B and Ctrl+S by key code under ru: $doc holds the bold word, the typed Cyrillic word and no stray letter"

# Ctrl+W (key 25, Cyrillic_tse) closes the saved document.
focus "$main"
keys ctrl+Cyrillic_tse
wait_title "$main" '^Quillmar 1\.0$'
log "Ctrl+W by key code under ru closed the document"

# The usual set-up: us and ru, the ru group active (Caps Lock switches). The File menu's access
# key, Ctrl+B and Ctrl+S by key code.
setxkbmap -display "$display" -layout us,ru -option '' -option grp:caps_toggle
xdotool key ISO_Next_Group
got=$(sent_key Cyrillic_a)
grep -q "^state 0x2000, keycode 41 " <<<"$got" || fail "with us,ru the ru group is not active: Cyrillic_a is sent as $got"
log "us,ru with the ru group active: Cyrillic_a is sent as $got"
focus "$main"
opens_popup keys alt+Cyrillic_a
shot file-menu-us-ru
# Inside an open menu Qt matches the access keys by the typed letter, a Cyrillic one here: the
# arrow keys lead to Recent Documents (the third item).
keys Down Down
opens_popup keys Right
keys Return
wait_title "$main" '^Quillmar 1\.0 - \[.*russian-layout\.rtf\]'
log "Alt+F and the arrow keys under the ru group reopened the document from Recent Documents"
focus "$main"
keys Home shift+End ctrl+Cyrillic_i
before=$(mtime "$doc")
keys ctrl+Cyrillic_yeru
rewritten() { [ "$(mtime "$doc")" != "$before" ]; }
wait_until 10 "Ctrl+S under the ru group did not save $doc" rewritten
rtf_has "$doc" 'Hotkeys under a Russian layout.'
rtf_lacks "$doc" '{\b Russian}'
rtf_has "$doc" '\b Hotkeys'
log "Ctrl+B and Ctrl+S under the ru group: the whole line is bold in $doc"
focus "$main"
opens_popup keys alt+Cyrillic_a
keys Up Return
wait_app_exit 10
log "Alt+F, Exit under the ru group ended the program cleanly"
