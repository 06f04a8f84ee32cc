#!/usr/bin/env python3
"""Checks text beyond the Western code page through the real binary, as a user's script would.

1. Every file of ../shared/corpus/text that tests/data/text-corpus.tsv expects to read right (its own
   coding detected, or a coding with the same letters), converted with `--convert-to txt:utf-8`
   under LANG set to a locale of the file's language, gives the text iconv gives from the file's
   own coding. Skipped when the corpus is not beside the project.
2. LibreOffice's RTF of tests/data/unicode keeps every letter of the single-byte scripts; the
   Japanese line becomes its fallback and the converter warns.
3. A PDF of a mixed Russian/Czech/Greek document shows the letters (pdftotext).
4. A conversion that loses nothing prints nothing, also without XDG_RUNTIME_DIR.

    python3 tools/check-text-codings.py [BUILD_DIR]
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(os.path.dirname(ROOT), "shared", "corpus", "text")
DATA = os.path.join(ROOT, "tests", "data")

# A locale of each language of the corpus.
LOCALES = {
    "ar": "ar_EG", "bg": "bg_BG", "cs": "cs_CZ", "da": "da_DK", "de": "de_DE", "el": "el_GR",
    "en": "en_US", "eo": "eo", "es": "es_ES", "fr": "fr_FR", "he": "he_IL", "hu": "hu_HU",
    "ja": "ja_JP", "ko": "ko_KR", "pl": "pl_PL", "ru": "ru_RU", "th": "th_TH", "tr": "tr_TR",
    "uk": "uk_UA", "vi": "vi_VN", "zh": "zh_CN",
}
# Scripts that no single-byte code page holds: their UTF-8 files cannot be read without loss.
NO_CODE_PAGE = {"ja", "ko", "zh"}

failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def normalise(text):
    text = text.replace("\r\n", "\n").replace("\r", "\n")
    # The documents hold no control characters but tabs, line and page breaks.
    text = "".join(c for c in text if c >= " " or c in "\t\n\f")
    if text.startswith("\ufeff"):
        text = text[1:]
    return text.rstrip("\n")


def convert(binary, args, env_extra=None, unset=()):
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    for name in unset:
        env.pop(name, None)
    env.update(env_extra or {})
    return subprocess.run([binary] + args, env=env, capture_output=True, text=True, timeout=120)


def corpus_rows():
    rows = []
    with open(os.path.join(DATA, "text-corpus.tsv"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t") + [""]
            rows.append((fields[0], fields[1], fields[2], fields[3]))
    return rows


def check_corpus(binary, work):
    if not os.path.isdir(CORPUS):
        print("-- corpus: skipped (no ../shared/corpus/text)")
        return
    checked = 0
    for name, ansi, coding, miss in corpus_rows():
        if miss and not miss.startswith("same letters:"):
            continue
        lang, own = name[:-4].split("__")
        if lang in NO_CODE_PAGE and own.startswith("utf"):
            continue
        path = os.path.join(CORPUS, name)
        expected = subprocess.run(["iconv", "-f", own, "-t", "utf-8", path], capture_output=True)
        if expected.returncode != 0:
            fail(f"{name}: iconv cannot read it as {own}")
            continue
        out = os.path.join(work, "corpus", name[:-4])
        r = convert(binary, ["--convert-to", "txt:utf-8", "--outdir", out, path],
                    {"LANG": LOCALES[lang] + ".UTF-8", "LC_ALL": "", "LC_CTYPE": ""})
        if r.returncode != 0:
            fail(f"{name}: exit {r.returncode}: {r.stderr.strip()}")
            continue
        got = normalise(open(os.path.join(out, name), encoding="utf-8", errors="replace").read())
        want = normalise(expected.stdout.decode("utf-8"))
        if got != want:
            at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
            fail(f"{name} under LANG={LOCALES[lang]}: differs from iconv at {at}: "
                 f"{got[max(0, at - 10):at + 20]!r} instead of {want[max(0, at - 10):at + 20]!r}")
            continue
        checked += 1
    print(f"-- corpus: {checked} text files read as iconv reads them")


def check_fixtures(binary, work):
    out = os.path.join(work, "unicode")
    langs = ["ru", "uk", "bg", "el", "cs", "pl", "hu", "tr", "lt", "signs", "mixed"]
    for lang in langs:
        r = convert(binary, ["--convert-to", "txt:utf-8", "--outdir", out,
                             os.path.join(DATA, "unicode", lang + ".rtf")], {"LANG": "en_US.UTF-8"})
        want = normalise(open(os.path.join(DATA, "unicode", lang + ".txt"), encoding="utf-8").read())
        got = normalise(open(os.path.join(out, lang + ".txt"), encoding="utf-8").read()) if r.returncode == 0 else ""
        if r.returncode != 0 or r.stderr or got != want:
            fail(f"unicode/{lang}.rtf: exit {r.returncode}, stderr {r.stderr.strip()!r}, text {got[:60]!r}")
    r = convert(binary, ["--convert-to", "txt:utf-8", "--outdir", out, os.path.join(DATA, "unicode", "ja.rtf")])
    got = normalise(open(os.path.join(out, "ja.txt"), encoding="utf-8").read()) if r.returncode == 0 else ""
    if "warning" not in r.stderr or got != "Japanese: ????????\nLatin text stays: abc.":
        fail(f"unicode/ja.rtf: stderr {r.stderr.strip()!r}, text {got!r}")
    print(f"-- LibreOffice RTF: {len(langs)} scripts kept, Japanese marked as lost")


def check_pdf(binary, work):
    out = os.path.join(work, "pdf")
    r = convert(binary, ["--convert-to", "pdf", "--outdir", out, os.path.join(DATA, "unicode", "mixed.rtf")])
    if r.returncode != 0:
        fail(f"pdf: exit {r.returncode}: {r.stderr.strip()}")
        return
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", os.path.join(out, "mixed.pdf"), "-"],
                          capture_output=True, text=True).stdout
    words = normalise(open(os.path.join(DATA, "unicode", "mixed.txt"), encoding="utf-8").read()).split()
    missing = [w for w in words if w.strip(".,:") not in text]
    if missing:
        fail(f"pdf: pdftotext lacks {missing}")
    else:
        print(f"-- PDF: all {len(words)} words of the Russian, Czech and Greek lines found")


def check_quiet(binary, work):
    path = os.path.join(work, "quiet.txt")
    with open(path, "w") as f:
        f.write("plain text\n")
    for fmt in ("rtf", "pdf"):
        r = convert(binary, ["--convert-to", fmt, "--outdir", os.path.join(work, "quiet"), path],
                    unset=("XDG_RUNTIME_DIR",))
        if r.returncode != 0 or r.stderr or r.stdout:
            fail(f"--convert-to {fmt} is not quiet: {(r.stderr + r.stdout).strip()!r}")
    print("-- quiet: nothing printed by a clean conversion")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    binary = os.path.join(build, "quillmar")
    with tempfile.TemporaryDirectory() as work:
        check_corpus(binary, work)
        check_fixtures(binary, work)
        check_pdf(binary, work)
        check_quiet(binary, work)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
