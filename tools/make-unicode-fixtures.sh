#!/usr/bin/env bash
# Makes tests/data/unicode/*.rtf from the UTF-8 texts beside them with LibreOffice, the most common
# RTF producer on Linux: it writes \ansicpg1252, fonts with \fcharset0 and every character outside
# Windows-1252 as \uN with the fallback \'3f. Needs libreoffice-writer-nogui; runs offline.
#   bash tools/make-unicode-fixtures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/tests/data/unicode"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
soffice -env:UserInstallation="file://$work/profile" --headless --infilter="Text (encoded):UTF8,,," \
  --convert-to rtf --outdir "$work" "$dir"/*.txt >/dev/null
for f in "$work"/*.rtf; do cp "$f" "$dir/"; done
ls "$dir"/*.rtf
