#!/usr/bin/env bash
# Scenario D: with the detected coding to be confirmed (ConfirmAutodect), a DOS (437) text file
# given on the command line opens through the coding dialog, where DOS US is chosen; the text
# arrives in that coding and is saved as RTF.
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

settings=$home/.config/Corvendale/Quillmar.1_x
mkdir -p "$settings"
printf '; Quillmar settings\n\n[HKEY_CURRENT_USER\\Software\\Corvendale\\Quillmar.1_x\\LoadSave]\n"ConfirmAutodect"=dword:00000001\n' \
  >"$settings/Quillmar.reg"
text=$home/letter.txt
# "Cafe creme" with DOS 437 accents (0x82 e-acute, 0x88 e-circumflex).
printf 'Plain words: Caf\x82 cr\x88me.\r\n' >"$text"
saved=$home/letter.rtf

start_display
start_app "$text"
wait_window '^Open Document As' 20
dlg=$win
shot coding-choice
log "the coding dialog is up: \"$(window_name "$dlg")\""
focus "$dlg"
# The list takes typed text as a search: "DOS U" selects "DOS US (437)".
type_text "DOS U"
shot coding-chosen
keys Return
wait_no_window '^Open Document As' 10
wait_window '^Quillmar 1\.0 - \[letter\.txt\]' 20
main=$win
log "opened: \"$(window_name "$main")\""
shot text-opened

# Save As RTF: the name, then the file type list (Tab from the name field) set to its first entry.
focus "$main"
keys F12
wait_window '^Save Document As' 10
dlg=$win
focus "$dlg"
type_text "$saved"
keys Tab Home
shot text-save-as
keys Return
wait_no_window '^Save Document As' 10
wait_until 10 "Save As did not write $saved" test -s "$saved"
rtf_has "$saved" '{\rtf'
# The accents were read as DOS 437: e-acute and e-circumflex in the RTF's Windows-1252 escapes.
rtf_has "$saved" "Plain words: Caf\\'e9 cr\\'eame."
log "the text came in as DOS US (437) and was saved as RTF"

focus "$main"
opens_popup keys alt+f
keys x
wait_app_exit 10
