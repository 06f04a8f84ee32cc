#!/usr/bin/env python3
"""Checks that LibreOffice reads Quillmar's RTF output with the same text as the original.

For every RTF file given (default: ../shared/corpus/rtf/*.rtf), converts it with
`quillmar --convert-to rtf`, then has LibreOffice (`soffice --headless --convert-to txt`) turn
both the original and our output into text, and compares the two after normalising white space.
Runs offline; needs the packages libreoffice-writer-nogui (or libreoffice-writer) and a release
build (build-release/quillmar or build/quillmar).

    python3 tools/compare-with-libreoffice.py [--quillmar PATH] [FILE...]

Prints one line per file that differs, with the first place where the texts part, and a summary.
Exit status 0 when every file agrees, 1 otherwise.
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


def find_quillmar():
    """The most recently built binary."""
    found = [os.path.join(ROOT, p, "quillmar") for p in ("build-release", "build")]
    found = [p for p in found if os.access(p, os.X_OK)]
    if not found:
        sys.exit("no quillmar binary: run tools/run.sh or build first")
    return max(found, key=os.path.getmtime)


def soffice_to_text(files, outdir, profile):
    """Converts the files to UTF-8 text in outdir, in batches."""
    os.makedirs(outdir, exist_ok=True)
    for i in range(0, len(files), 40):
        subprocess.run(
            ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
             "--convert-to", "txt:Text (encoded):UTF8", "--outdir", outdir] + files[i:i + 40],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900, check=False)


def normalise(text):
    text = text.replace("\ufeff", "").replace("\u00a0", " ")
    return re.sub(r"\s+", " ", text).strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quillmar", default=None)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    if not shutil.which("soffice"):
        sys.exit("soffice not found: apt-get install -y --no-install-recommends libreoffice-writer-nogui")
    quillmar = args.quillmar or find_quillmar()
    files = args.files or sorted(glob.glob(os.path.join(ROOT, "..", "shared", "corpus", "rtf", "*.rtf")))
    files = [os.path.abspath(f) for f in files]
    work = tempfile.mkdtemp(prefix="qm-lo-")
    try:
        ours = os.path.join(work, "ours")
        os.makedirs(ours)
        converted = []
        for f in files:
            r = subprocess.run([quillmar, "--convert-to", "rtf", "--outdir", ours, "--", f],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
            out = os.path.join(ours, os.path.basename(f))
            if r.returncode == 0 and os.path.exists(out):
                converted.append((f, out))
            else:
                print(f"refused {os.path.basename(f)}: {r.stderr.strip()}")
        profile = os.path.join(work, "profile")
        soffice_to_text([f for f, _ in converted], os.path.join(work, "orig-txt"), profile)
        soffice_to_text([o for _, o in converted], os.path.join(work, "ours-txt"), profile)
        same = differ = unreadable = 0
        for f, _ in converted:
            name = os.path.splitext(os.path.basename(f))[0] + ".txt"
            a_path = os.path.join(work, "orig-txt", name)
            b_path = os.path.join(work, "ours-txt", name)
            if not os.path.exists(a_path) or not os.path.exists(b_path):
                unreadable += 1
                print(f"LibreOffice could not convert {os.path.basename(f)}"
                      f" ({'original' if not os.path.exists(a_path) else 'ours'})")
                continue
            a = normalise(open(a_path, encoding="utf-8", errors="replace").read())
            b = normalise(open(b_path, encoding="utf-8", errors="replace").read())
            if a == b:
                same += 1
                continue
            differ += 1
            i = 0
            while i < min(len(a), len(b)) and a[i] == b[i]:
                i += 1
            start = max(0, i - 30)
            print(f"DIFF {os.path.basename(f)} at {i}:\n  original: {a[start:i + 60]!r}\n  ours:     {b[start:i + 60]!r}")
        print(f"{len(files)} files: {same} same text, {differ} different, {unreadable} not converted by LibreOffice, "
              f"{len(files) - len(converted)} refused by Quillmar")
        return 0 if differ == 0 and unreadable == 0 and len(converted) == len(files) else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
