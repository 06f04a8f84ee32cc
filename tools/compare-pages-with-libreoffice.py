#!/usr/bin/env python3
"""Compares Quillmar's page counts with LibreOffice's for RTF documents.

For every RTF file given (default: a handful of plain documents of ../shared/corpus/rtf), asks
`quillmar --stats` for the page count and has LibreOffice (`soffice --headless --convert-to pdf`)
print the document, counting the PDF's pages. Runs offline; needs libreoffice-writer-nogui (or
libreoffice-writer) and a build with the quillmar binary (build-release/quillmar, build/quillmar or
--quillmar PATH).

    python3 tools/compare-pages-with-libreoffice.py [--quillmar PATH] [FILE...]

Prints one line per file: name, our pages, LibreOffice's pages, and "ok" when they are at most one
page apart. Exit status 0 when every file is within one page, 1 otherwise.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PLAIN = ["tika__testRTFVarious", "striprtf__Example_text", "rtfparserkit__testTextConversion",
         "tika__testRTFBoldItalic", "striprtf__ansicpg1250", "tika__testRTFListMicrosoftWord",
         "tika__testComment", "poi__message", "striprtf__issue_11"]


def find_quillmar():
    found = [os.path.join(ROOT, p, "quillmar") for p in ("build-release", "build", "build-layout")]
    found = [p for p in found if os.access(p, os.X_OK)]
    if not found:
        sys.exit("no quillmar binary: build it first or give --quillmar")
    return max(found, key=os.path.getmtime)


def pdf_pages(path):
    data = open(path, "rb").read()
    counts = [int(m) for m in re.findall(rb"/Type\s*/Pages\b[^>]*?/Count\s+(\d+)", data)]
    counts += [int(m) for m in re.findall(rb"/Count\s+(\d+)[^>]*?/Type\s*/Pages\b", data)]
    if counts:
        return max(counts)
    return len(re.findall(rb"/Type\s*/Page\b", data))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quillmar", default=None)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    if not shutil.which("soffice"):
        sys.exit("soffice not found: apt-get install -y --no-install-recommends libreoffice-writer-nogui")
    quillmar = args.quillmar or find_quillmar()
    corpus = os.path.join(ROOT, "..", "shared", "corpus", "rtf")
    files = args.files or [os.path.join(corpus, n + ".rtf") for n in PLAIN]
    files = [os.path.abspath(f) for f in files if os.path.exists(f)]
    work = tempfile.mkdtemp(prefix="qm-lo-pages-")
    bad = 0
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                        "--norestore", "--convert-to", "pdf", "--outdir", work] + files,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900, check=False)
        for f in files:
            name = os.path.splitext(os.path.basename(f))[0]
            r = subprocess.run([quillmar, "--stats", "--", f], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, check=False)
            m = re.search(r"^pages: (\d+)$", r.stdout, re.M)
            ours = int(m.group(1)) if m else None
            pdf = os.path.join(work, name + ".pdf")
            theirs = pdf_pages(pdf) if os.path.exists(pdf) else None
            ok = ours is not None and theirs is not None and abs(ours - theirs) <= 1
            bad += 0 if ok else 1
            print(f"{name}: quillmar {ours if ours is not None else '?'}, LibreOffice "
                  f"{theirs if theirs is not None else '?'}{'  ok' if ok else '  DIFFERENT'}")
        return 0 if bad == 0 else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
