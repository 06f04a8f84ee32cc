#!/usr/bin/env python3
"""Generates the built-in codings files resources/codings-<ANSI>.qcc.

For each ANSI code page the program runs in, the file lists the codings users of that script meet:
their byte tables to and from the ANSI code page (from iconv where iconv has the coding, else from
Python's codecs), and probability sequences from the letter frequencies of the sample texts in
tools/coding-samples/. Run offline from the repository root:  python3 tools/make-codings.py
"""
import codecs
import collections
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLES = os.path.join(ROOT, "tools", "coding-samples")

# name shown, iconv name (None: not in glibc iconv), Python codec, aliases
CODINGS = {
    "KOI8-R": ("KOI8-R", "koi8_r", "koi8-r,koi8,cskoi8r"),
    "KOI8-U": ("KOI8-U", "koi8_u", "koi8-u"),
    "DOS Cyrillic (866)": ("CP866", "cp866", "cp866,ibm866,866,dos"),
    "ISO-8859-5": ("ISO-8859-5", "iso8859_5", "iso-8859-5,iso8859-5,latin-cyrillic,cyrillic"),
    "Mac Cyrillic": ("MAC-CYRILLIC", "mac_cyrillic", "mac-cyrillic,maccyrillic,x-mac-cyrillic"),
    "ISO-8859-2": ("ISO-8859-2", "iso8859_2", "iso-8859-2,iso8859-2,latin2,l2"),
    "DOS Central European (852)": ("CP852", "cp852", "cp852,ibm852,852,dos"),
    "Mac Central European": ("MAC-CENTRALEUROPE", "mac_latin2", "mac-centraleurope,x-mac-ce,mac-latin2,maccentraleurope"),
    "ISO-8859-1": ("ISO-8859-1", "latin_1", "iso-8859-1,iso8859-1,latin1,l1"),
    "ISO-8859-15": ("ISO-8859-15", "iso8859_15", "iso-8859-15,iso8859-15,latin9,latin-9"),
    "DOS Latin-1 (850)": ("CP850", "cp850", "cp850,ibm850,850"),
    "DOS US (437)": ("CP437", "cp437", "cp437,ibm437,437,dos"),
    "Mac Roman": ("MACINTOSH", "mac_roman", "mac-roman,macroman,macintosh,mac,x-mac-roman"),
    "ISO-8859-7": ("ISO-8859-7", "iso8859_7", "iso-8859-7,iso8859-7,greek"),
    "DOS Greek (737)": ("CP737", "cp737", "cp737,ibm737,737,dos"),
    "Mac Greek": (None, "mac_greek", "mac-greek,macgreek,x-mac-greek"),
    "ISO-8859-9": ("ISO-8859-9", "iso8859_9", "iso-8859-9,iso8859-9,latin5,l5"),
    "DOS Turkish (857)": ("CP857", "cp857", "cp857,ibm857,857,dos"),
    "Mac Turkish": (None, "mac_turkish", "mac-turkish,macturkish,x-mac-turkish"),
}

FILES = {
    1250: (["ISO-8859-2", "DOS Central European (852)", "Mac Central European"], ["pl", "cs", "hu"]),
    1251: (["KOI8-R", "KOI8-U", "DOS Cyrillic (866)", "ISO-8859-5", "Mac Cyrillic"], ["ru", "uk", "bg"]),
    1252: (["ISO-8859-1", "ISO-8859-15", "DOS Latin-1 (850)", "DOS US (437)", "Mac Roman"], ["fr", "de", "es", "da"]),
    1253: (["ISO-8859-7", "DOS Greek (737)", "Mac Greek"], ["el"]),
    1254: (["ISO-8859-9", "DOS Turkish (857)", "Mac Turkish"], ["tr"]),
}


def iconv_decode(name, b):
    r = subprocess.run(["iconv", "-f", name, "-t", "UTF-32LE"], input=bytes([b]), capture_output=True)
    if r.returncode != 0 or len(r.stdout) != 4:
        return None
    return chr(int.from_bytes(r.stdout, "little"))


def decoder(iconv_name, codec):
    """The character of each of the 256 bytes (None where undefined)."""
    table = []
    for b in range(256):
        if iconv_name:
            table.append(iconv_decode(iconv_name, b))
        else:
            try:
                table.append(bytes([b]).decode(codec))
            except UnicodeDecodeError:
                table.append(None)
    return table


def encoder(table):
    enc = {}
    for b in range(255, -1, -1):
        if table[b] is not None:
            enc[table[b]] = b
    return enc


def byte_table(src, dst_enc):
    """Bytes 33..255 of src mapped to dst: the byte of the same character, '?' where dst lacks it."""
    out = bytearray()
    for b in range(33, 256):
        ch = src[b]
        v = dst_enc.get(ch) if ch is not None else None
        out.append(v if v is not None and v >= 32 else ord("?"))
    return bytes(out)


def sequence(freq, enc):
    """The script's letters, most frequent first, as bytes of the coding. A letter the coding lacks
    still takes its place (a repeat of the first byte, which keeps its first weight), so every coding
    gives a letter of the same rank the same weight."""
    out = bytearray()
    for ch, _ in freq:
        b = enc.get(ch)
        if b is not None and b >= 0x80 and b not in out:
            out.append(b)
        else:
            assert out, "the most frequent letter must be in every coding"
            out.append(out[0])
    return bytes(out)


def letter_frequencies(langs):
    count = collections.Counter()
    for lang in langs:
        with open(os.path.join(SAMPLES, lang + ".txt"), encoding="utf-8") as f:
            for ch in f.read():
                if ch.isalpha() and ord(ch) >= 0x80:
                    count[ch] += 1
    # Most frequent first; ties by character for a stable file.
    return sorted(count.items(), key=lambda kv: (-kv[1], kv[0]))


def check_value(v):
    assert b"\r" not in v and b"\n" not in v
    assert not v.endswith((b" ", b"\t")) and not v.startswith((b" ", b"\t", b'"')), v


def make(ansi):
    names, langs = FILES[ansi]
    ansi_table = decoder("CP%d" % ansi, "cp%d" % ansi)
    ansi_enc = encoder(ansi_table)
    freq = letter_frequencies(langs)
    lines = [b"; Codings for Windows code page %d, made by tools/make-codings.py" % ansi, b"[Header]",
             b"CodingCount=%d" % len(names)]
    ansi_seq = sequence(freq, ansi_enc)
    check_value(ansi_seq)
    lines.append(b"ANSI_ProbabilitySequence=" + ansi_seq)
    for k, name in enumerate(names, 1):
        iconv_name, codec, aliases = CODINGS[name]
        table = decoder(iconv_name, codec)
        enc = encoder(table)
        to_ansi = byte_table(table, ansi_enc)
        from_ansi = byte_table(ansi_table, enc)
        seq = sequence(freq, enc)
        for v in (to_ansi, from_ansi, seq):
            check_value(v)
        lines += [b"", b"[Coding%d]" % k, b"CodingName=" + name.encode("ascii"),
                  b"OpenSaveFilterName=" + ("%s Text Files (*.txt)" % name).encode("ascii"),
                  b"OpenSaveFilter=*.txt", b"DefaultExtension=txt",
                  b"ToAnsi_TransformationTable=" + to_ansi,
                  b"FromAnsi_TransformationTable=" + from_ansi,
                  b"ProbabilitySequence=" + seq,
                  b"Aliases=" + aliases.encode("ascii")]
    path = os.path.join(ROOT, "resources", "codings-%d.qcc" % ansi)
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")
    print("wrote", os.path.relpath(path, ROOT))


def main():
    for ansi in sorted(FILES):
        make(ansi)
    return 0


if __name__ == "__main__":
    sys.exit(main())
