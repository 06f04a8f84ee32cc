#!/usr/bin/env bash
# Makes the expected texts of the Word 6/95/97 corpus files from two independent text extractors,
# antiword and catdoc (Debian packages antiword, catdoc; not project dependencies: a developer runs
# this script offline and commits what it writes).
#   bash tools/make-doc-expectations.sh [CORPUS_DIR]      (default: ../shared/corpus from the repo root)
#
# For every *.doc (any case) in CORPUS_DIR/doc/word6 and CORPUS_DIR/doc/word97 it writes, into
# tests/data/doc/expected/:
#   NAME.txt   (NAME = file name without extension) the normalised text, only when the corpus has no
#              expected text beside the file AND both programs succeed AND their normalised texts are
#              equal. One line, ends with LF; empty file when both agree on no text at all.
#   INDEX.tsv  one line per corpus file, after a "#" header line: FILE <TAB> SOURCE <TAB> DETAIL
#              FILE    word6/NAME.doc or word97/NAME.doc
#              SOURCE  corpus  expected text beside the file: NAME.txt, NAME.body.txt or NAME-text.txt
#                              (DETAIL names it; it was written by other tools and is not normalised here)
#                      oracle  NAME.txt above (DETAIL: number of words)
#                      none    no expectation; DETAIL says why: "antiword failed: MESSAGE",
#                              "catdoc failed: MESSAGE", or "disagree: P% equal words ..." where P is
#                              2*M/(A+C), M the words of the longest common subsequence of the two word
#                              lists (difflib), A and C their lengths, both taken in the second forms of
#                              A4 and C1 below; notes follow when catdoc warned
#                              about a fast-saved file or when one text is a prefix of the other.
# Earlier NAME.txt files in that folder are removed first.
#
# Commands (each with a 120 s timeout, HOME pointed at an empty folder so no user settings apply):
#   antiword -t -w 0 -m UTF-8.txt FILE    plain text, a paragraph per line, UTF-8
#   catdoc -w -d utf-8 FILE               a paragraph per line, UTF-8, ascii format (tab between cells)
# A program fails when it exits non-zero or times out; DETAIL quotes the first line of its stderr.
# An empty output is an empty text (catdoc writes nothing for an empty document).
#
# Normalisation, antiword output only (its own decoration):
#   A1  "[pic]" (its picture marker) is removed everywhere.
#   A2  Tables: a line that starts and ends with "|" is a table line; its cells are the texts between
#       the bars, padded to the column width. antiword wraps long cells over several lines, so a line
#       continues the row of the line before when it has the same cell widths and each of its
#       non-empty cells is the wrapped rest of the cell above: that cell above is non-empty and its
#       text, a space and the first word of this cell would not fit in the column. Otherwise it starts
#       a new row. A row becomes its cells' texts in column order, each cell's pieces joined by a
#       space. (A paragraph break inside a cell reads as a new row; the order then differs from
#       catdoc's and the file gets no expectation rather than a wrong one.)
#   A3  Notes: antiword ends the text with sections for footnotes, endnotes and text boxes, each
#       opened by a line of exactly 23 "-". Those lines are removed. Each label "[N]" (decimal or
#       lower-case roman) that begins a line after the first such line is removed there, and the same
#       "[N]" is removed from the text before it (the reference mark). Brackets elsewhere stay.
#   A4  List labels: antiword writes the number of a numbered paragraph ("1.", "a)", "iii)") that is
#       not in the document's text. A second form of its text drops, from each line that is not a
#       table line, leading spaces and a label of digits, one letter or roman digits followed by "."
#       or ")" and one space. The file agrees when catdoc's text equals either form (a label typed in
#       the document is in catdoc's text too, so dropping it cannot make a false agreement).
# Normalisation, catdoc output only:
#   C1  catdoc prints a field's instruction before its result; antiword prints the result only. A
#       second form of catdoc's text drops instructions of common fields: the field word (HYPERLINK,
#       PAGE, PAGEREF, NUMPAGES, REF, SEQ, TOC, MERGEFIELD, FORMTEXT, FORMCHECKBOX, FORMDROPDOWN, DATE,
#       TIME, CREATEDATE, SAVEDATE, PRINTDATE, AUTHOR, TITLE, FILENAME, FILESIZE, EDITTIME, EQ,
#       INCLUDEPICTURE), for REF, PAGEREF, SEQ and MERGEFIELD one bare argument, and then any run of
#       "quoted" arguments and \switches (a switch's one argument too). The file agrees when either
#       form of catdoc's text equals either form of antiword's (antiword never prints instructions,
#       so text that is dropped here and also missing from antiword's output was an instruction).
#   antiword (text mode) leaves out headers and footers; catdoc prints them, and notes, annotations
#   and text boxes, after the body, and prints field instructions (e.g. HYPERLINK "...") besides the
#   results that antiword shows. Such files disagree and get no expectation; nothing is cut from
#   catdoc's output.
# Normalisation, both outputs:
#   B1  bytes decoded as UTF-8 (invalid bytes become U+FFFD);
#   B2  U+00AD soft hyphen removed (catdoc's ascii format always drops it);
#   B3  every run of white space (str.isspace: includes tab, form feed, the cell/row separators
#       U+001C..U+001F, no-break space, U+2000..U+200A, U+2028/9, U+3000) becomes one space;
#   B4  leading and trailing white space trimmed.
# The texts are compared exactly after that; no case folding, no Unicode normalisation.
# Guard: both programs read 8-bit (Word 6/95) text as cp1252, so a Cyrillic or other non-Western file
# comes out as the same Latin-1 mojibake from both. An agreed text in which more than 30% of the
# letters are in U+00C0..U+00FF is taken as mis-decoded and gets no expectation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$root/../shared/corpus}
out=$root/tests/data/doc/expected
for tool in antiword catdoc python3 timeout; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (apt-get install antiword catdoc)" >&2; exit 1; }
done
[ -d "$corpus/doc/word6" ] && [ -d "$corpus/doc/word97" ] || { echo "no doc/word6, doc/word97 in $corpus" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/home"
HOME="$work/home" LC_ALL=C.UTF-8 python3 - "$corpus/doc" "$out" <<'EOF'
import difflib, os, re, subprocess, sys

docdir, out = sys.argv[1], sys.argv[2]
TIMEOUT = 120
SEPARATOR = '-' * 23
LABEL = r'(?:\d+|[ivxlcdm]+)'


def run(cmd):
    """Returns (text, error, stderr); error is None on success."""
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, f'timed out after {TIMEOUT} s', ''
    stderr = p.stderr.decode('utf-8', 'replace').replace(cmd[-1], os.path.basename(cmd[-1]))
    lines = stderr.strip().splitlines()
    msg = lines[0].strip() if lines else ''
    if p.returncode != 0:
        return None, f'exit {p.returncode}' + (f': {msg}' if msg else ''), stderr
    return p.stdout.decode('utf-8', 'replace'), None, stderr


def cells(line):
    return line[1:-1].split('|')


def untable(lines):
    """Rewrites antiword's table lines (A2) as plain text in reading order."""
    result, rows, prev = [], [], None

    def flush():
        for row in rows:
            result.append(' '.join(' '.join(parts) for parts in row))
        rows.clear()

    for line in lines:
        if len(line) >= 2 and line.startswith('|') and line.endswith('|'):
            cur = cells(line)
            if prev is not None and row_continues(prev, cur):
                for parts, c in zip(rows[-1], cur):
                    if c.strip():
                        parts.append(c.strip())
            else:
                rows.append([[c.strip()] if c.strip() else [] for c in cur])
            prev = cur
        else:
            flush()
            prev = None
            result.append(line)
    flush()
    return result


def row_continues(prev, cur):
    if [len(c) for c in prev] != [len(c) for c in cur]:
        return False
    any_text = False
    for above, here in zip(prev, cur):
        width, here = len(here), here.strip()
        if not here:
            continue
        any_text = True
        above = above.rstrip()
        if not above or len(above) + 1 + len(here.split()[0]) <= width:
            return False
    return any_text


LIST_LABEL = re.compile(r' *(?:\d+|[A-Za-z]|[ivxlcdm]+|[IVXLCDM]+)[.)] ')


def antiword_text(raw, drop_labels):
    raw = raw.replace('[pic]', '')                                          # A1
    lines = raw.split('\n')
    if drop_labels:                                                         # A4
        lines = [l if l.startswith('|') else LIST_LABEL.sub('', l, count=1) if LIST_LABEL.match(l) else l
                 for l in lines]
    lines = untable(lines)                                                  # A2
    if SEPARATOR in lines:                                                  # A3
        first = lines.index(SEPARATOR)
        body, notes = lines[:first], lines[first:]
        labels = set()
        for i, line in enumerate(notes):
            m = re.match(r'\[(' + LABEL + r')\]', line)
            if m:
                labels.add(m.group(0))
                notes[i] = line[m.end():]
        notes = [l for l in notes if l != SEPARATOR]
        if labels:
            mark = re.compile('|'.join(re.escape(l) for l in sorted(labels)))
            body = [mark.sub('', l) for l in body]
        lines = body + notes
    return '\n'.join(lines)


def normalise(text):
    text = text.replace('\u00ad', '')                                       # B2
    return ' '.join(text.split())                                           # B3, B4


FIELD = re.compile(r'(?<!\S)(?:(?:REF|PAGEREF|SEQ|MERGEFIELD)\s+[^\s"\\]+'
                   r'|HYPERLINK|PAGE|NUMPAGES|TOC|FORMTEXT|FORMCHECKBOX|FORMDROPDOWN|DATE|TIME|CREATEDATE'
                   r'|SAVEDATE|PRINTDATE|AUTHOR|TITLE|FILENAME|FILESIZE|EDITTIME|EQ|INCLUDEPICTURE)'
                   r'(?:\s+(?:"[^"]*"|\\[*@#!]?[A-Za-z]*(?:\s+(?:"[^"]*"|[^\s"\\]+))?))*(?!\S)')


def catdoc_text(raw, drop_fields):
    return FIELD.sub(' ', raw) if drop_fields else raw                      # C1


def misdecoded(text):
    letters = [ch for ch in text if ch.isalpha()]
    high = sum(1 for ch in letters if '\u00c0' <= ch <= '\u00ff')
    return letters and high > 0.3 * len(letters), (100 * high // len(letters) if letters else 0)


def share(a, b):
    wa, wb = a.split(), b.split()
    if not wa and not wb:
        return 100.0
    m = sum(x.size for x in difflib.SequenceMatcher(None, wa, wb).get_matching_blocks())
    return 100.0 * 2 * m / (len(wa) + len(wb))


def corpus_expectation(folder, stem):
    for suffix in ('.txt', '.body.txt', '-text.txt'):
        if os.path.isfile(os.path.join(folder, stem + suffix)):
            return stem + suffix
    return None


for name in os.listdir(out):
    if name.endswith('.txt'):
        os.remove(os.path.join(out, name))

index, counts = [], {'corpus': 0, 'oracle': 0, 'none': 0}
stems = {}
for sub in ('word6', 'word97'):
    folder = os.path.join(docdir, sub)
    for name in sorted(os.listdir(folder)):
        if not name.lower().endswith('.doc'):
            continue
        path, stem = os.path.join(folder, name), name[:-4]
        if stem in stems:
            sys.exit(f'two corpus files give {stem}.txt: {stems[stem]} and {sub}/{name}')
        stems[stem] = f'{sub}/{name}'
        given = corpus_expectation(folder, stem)
        if given:
            source, detail = 'corpus', given
        else:
            aw, aerr, _ = run(['antiword', '-t', '-w', '0', '-m', 'UTF-8.txt', path])
            cd, cerr, cwarn = run(['catdoc', '-w', '-d', 'utf-8', path])
            if aerr:
                source, detail = 'none', f'antiword failed: {aerr}'
            elif cerr:
                source, detail = 'none', f'catdoc failed: {cerr}'
            else:
                aforms = [normalise(antiword_text(aw, drop)) for drop in (False, True)]
                cforms = [normalise(catdoc_text(cd, drop)) for drop in (False, True)]
                common = [t for t in aforms if t in cforms]
                a, c = (common[0], common[0]) if common else (aforms[1], cforms[1])
                bad, pct = misdecoded(a)
                if a == c and bad:
                    source, detail = 'none', f'agree, but looks mis-decoded ({pct}% of letters in U+00C0..U+00FF)'
                elif a == c:
                    with open(os.path.join(out, stem + '.txt'), 'w', encoding='utf-8') as f:
                        f.write(a + '\n' if a else '')
                    source, detail = 'oracle', f'{len(a.split())} words'
                    if SEPARATOR in aw.split('\n'):
                        detail += '; ends with note or text-box text'
                else:
                    source = 'none'
                    detail = f'disagree: {share(a, c):.0f}% equal words (antiword {len(a.split())}, catdoc {len(c.split())})'
                    if a and c.startswith(a):
                        detail += '; antiword text is a prefix of catdoc text'
                    elif c and a.startswith(c):
                        detail += '; catdoc text is a prefix of antiword text'
                    if 'fast-saved' in cwarn:
                        detail += '; catdoc: fast-saved file'
        counts[source] += 1
        index.append(f'{sub}/{name}\t{source}\t{detail}')
        print(f'{source:7} {sub}/{name}  {detail}', file=sys.stderr)

with open(os.path.join(out, 'INDEX.tsv'), 'w', encoding='utf-8') as f:
    f.write('# file\tsource\tdetail\n')
    f.write(''.join(line + '\n' for line in index))
print(f"corpus {counts['corpus']}, oracle {counts['oracle']}, none {counts['none']}", file=sys.stderr)
EOF
