#!/usr/bin/env python3
"""Times Quillmar, unrtf and LibreOffice on the same large RTF files and prints the ratios.

Generates a text-heavy and a formatting-dense RTF of about 20 MB each (the same shapes as
bench/RtfBench), then measures whole-process wall time, median of --runs runs:
  quillmar --convert-to rtf FILE         (read and write RTF)
  unrtf --text FILE                      (read, write text)
  soffice --headless --convert-to txt    (start, read, write text)
(and CPU time, which load on the machine does not change much), and Quillmar's peak resident memory (from /usr/bin/time) over that of converting a tiny file.
Runs offline; needs unrtf, libreoffice-writer-nogui and a release build.

    python3 tools/compare-rtf-speed.py [--quillmar PATH] [--runs N]
"""
import argparse
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZE = 20 << 20


def text_heavy(path):
    rnd = random.Random(1)
    words = ["the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "while", "caf\\'e9", "pages",
             "print", "layout", "text"]
    out = ["{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\\pard\\plain\\f0\\fs24\n"]
    size = 0
    while size < SIZE:
        par = "".join(("{\\b %s} " if rnd.randrange(40) == 0 else "%s ") % rnd.choice(words) for _ in range(80))
        par += "\\par\n"
        out.append(par)
        size += len(par)
    out.append("}")
    with open(path, "w") as f:
        f.write("".join(out))


def formatting_dense(path):
    rnd = random.Random(2)
    out = ["{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}"
           "{\\f2\\fmodern Courier New;}}\\pard\\plain\\f0\\fs24\n"]
    size = n = 0
    while size < SIZE:
        kind = rnd.randrange(3)
        if kind == 0:
            run = "\\f%d" % rnd.randrange(3)
        elif kind == 1:
            run = "\\fs%d" % (16 + 2 * rnd.randrange(8))
        else:
            run = "\\b" if rnd.randrange(2) else "\\b0"
        run += " Forty characters of text in every run. "
        n += 1
        if n % 20 == 0:
            run += "\\par\n"
        out.append(run)
        size += len(run)
    out.append("\\par}")
    with open(path, "w") as f:
        f.write("".join(out))


def timed(cmd, runs, env=None):
    """Medians of the wall time and of the CPU time (user + system) of the process."""
    walls, cpus = [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, check=False)
        walls.append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
        if r.returncode != 0:
            sys.exit(f"{' '.join(cmd)} failed: {r.stderr.decode(errors='replace')[-500:]}")
    return statistics.median(walls), statistics.median(cpus)


def peak_kb(cmd):
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       text=True, check=True)
    return int(r.stderr.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quillmar", default=None)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--lo-runs", type=int, default=1, help="runs of LibreOffice (slow)")
    args = parser.parse_args()
    if args.quillmar:
        quillmar = args.quillmar
    else:
        found = [os.path.join(ROOT, p, "quillmar") for p in ("build-release", "build")]
        found = [p for p in found if os.access(p, os.X_OK)]
        if not found:
            sys.exit("no quillmar binary: build first")
        quillmar = max(found, key=os.path.getmtime)
    for tool in ("unrtf", "soffice"):
        if not shutil.which(tool):
            sys.exit(f"{tool} not found: apt-get install -y --no-install-recommends unrtf libreoffice-writer-nogui")
    work = tempfile.mkdtemp(prefix="qm-speed-")
    try:
        files = {"text-heavy": os.path.join(work, "text-heavy.rtf"), "formatting-dense": os.path.join(work, "dense.rtf")}
        text_heavy(files["text-heavy"])
        formatting_dense(files["formatting-dense"])
        tiny = os.path.join(work, "tiny.rtf")
        with open(tiny, "w") as f:
            f.write("{\\rtf1 tiny\\par}")
        out = os.path.join(work, "out")
        os.makedirs(out)
        profile = "file://" + os.path.join(work, "profile")
        # LibreOffice's first start creates its profile; not part of the measurement.
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "txt",
                        "--outdir", out, tiny], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        base = peak_kb([quillmar, "--convert-to", "rtf", "--outdir", out, tiny])
        print(f"quillmar: {quillmar}; median of {args.runs} runs, wall time of the whole process")
        for name, path in files.items():
            mb = os.path.getsize(path) / (1 << 20)
            q = timed([quillmar, "--convert-to", "rtf", "--outdir", out, path], args.runs)
            u = timed(["unrtf", "--text", path], args.runs)
            lo = timed(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "txt",
                        "--outdir", out, path], args.lo_runs)
            peak = peak_kb([quillmar, "--convert-to", "rtf", "--outdir", out, path])
            print(f"{name} ({mb:.1f} MB):")
            for label, (wall, cpu) in (("quillmar --convert-to rtf", q), ("unrtf --text", u),
                                       ("LibreOffice --convert-to txt", lo)):
                print(f"  {label:30} wall {wall:7.2f} s  cpu {cpu:7.2f} s  (cpu x{cpu / q[1]:.1f} of quillmar's)")
            print(f"  quillmar peak memory over a tiny file: {(peak - base) / 1024:.0f} MB = "
                  f"{(peak - base) * 1024 / os.path.getsize(path):.2f} x the file (reading and writing)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
