#!/usr/bin/env bash
# Makes MS Word 97 documents from RTF files of the corpus with LibreOffice Writer (Debian package
# libreoffice-writer-nogui; not a project dependency: a developer runs this script offline and
# commits what it writes). The Word reader's test compares each with the RTF it came from, both read
# by our own readers: the same text, and the same page count within one.
#   bash tools/make-libreoffice-docs.sh [CORPUS_DIR]      (default: ../shared/corpus from the repo root)
#
# For every NAME listed below it runs, with a 300 s timeout and HOME pointed at an empty folder so
# no user settings apply,
#   soffice --headless --convert-to 'doc:MS Word 97' --outdir OUT CORPUS_DIR/rtf/NAME.rtf
# and writes tests/data/doc/libreoffice/NAME.doc. The LibreOffice version used is written to
# tests/data/doc/libreoffice/VERSION.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$root/../shared/corpus}
out=$root/tests/data/doc/libreoffice
names=(
  striprtf__Example_text              # long paragraphs of prose
  striprtf__ansicpg1250               # Central European text in code page 1250
  striprtf__issue_29_good             # Cyrillic tables over many pages (row properties in the data stream)
  striprtf__nested_table              # tables inside tables
  tika__testRTFBoldItalic             # character formatting
  tika__testRTFWord2010CzechCharacters
  rtfparserkit__testTextConversion    # special characters and symbols
)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$out"
for name in "${names[@]}"; do
  HOME=$home timeout 300 soffice --headless --convert-to 'doc:MS Word 97' --outdir "$home/out" \
    "$corpus/rtf/$name.rtf" > /dev/null 2>&1
  cp "$home/out/$name.doc" "$out/$name.doc"
done
HOME=$home soffice --version 2>/dev/null | head -1 > "$out/VERSION"
