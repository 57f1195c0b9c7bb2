#!/usr/bin/python3
"""Makes the benchmark texts of the segmenter from Debian packages.

Three kinds of text, each cut to about --size bytes of UTF-8:
  man      the Chinese manual pages of manpages-zh, converted to plain text
  verse    the Tang and Song poems of fortunes-zh (repeated up to the size: the
           collections hold about 120 KB)
  sayings  the Chinese sayings and quotations of fortunes-zh
For each kind it writes, one line of text per line:
  KIND.utf8   simplified text            KIND.gb    the same lines in GBK
  KIND.tw     traditional text (opencc s2tw of the same lines)
  KIND.big5   the traditional lines in Big5
Lines that have no GBK or no Big5 form are left out of both, so line i of
every file of a kind is the same text.

usage: make_texts.py OUTDIR [--size BYTES] [--man-dir DIR] [--fortunes-dir DIR]
"""
import argparse
import glob
import gzip
import os
import re
import subprocess
import sys

ESCAPES = re.compile(r"\x1b\[[0-9;]*m")
HAN = re.compile(r"[\u4e00-\u9fff]")


def clean(line):
    line = ESCAPES.sub("", line).replace("\u2502", " ").strip()
    return re.sub(r"\s+", " ", line)


def man_lines(man_dir):
    for path in sorted(glob.glob(os.path.join(man_dir, "man*", "*.gz"))):
        with gzip.open(path, "rb") as f:
            source = f.read()
        try:
            out = subprocess.run(["groff", "-k", "-Tutf8", "-mandoc", "-P-cbou"], input=source,
                                 capture_output=True, timeout=20).stdout.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            continue
        for line in out.splitlines():
            line = clean(line)
            if HAN.search(line):
                yield line


def fortune_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = clean(line)
            if line != "%" and HAN.search(line):
                yield line


def s2tw(lines):
    out = subprocess.run(["opencc", "-c", "s2tw.json"], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout.split("\n")
    if len(out) < len(lines):
        sys.exit("opencc lost lines")
    return out[:len(lines)]


def iconv(text, to):
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", to], input=text.encode("utf-8"),
                          capture_output=True, check=True).stdout


def round_trips(lines, codec):
    """Which lines glibc's iconv converts to codec and back unchanged."""
    text = "".join(l + "\n" for l in lines).encode("utf-8")
    there = subprocess.run(["iconv", "-c", "-f", "UTF-8", "-t", codec], input=text, capture_output=True).stdout
    back = subprocess.run(["iconv", "-c", "-f", codec, "-t", "UTF-8"], input=there,
                          capture_output=True).stdout.decode("utf-8", "replace").split("\n")
    if len(back) < len(lines):
        return [False] * len(lines)
    return [a == b for a, b in zip(lines, back)]


def take(lines, size):
    """The first lines, up to a little more than size bytes (sources can be long)."""
    out = []
    total = 0
    for l in lines:
        out.append(l)
        total += len(l.encode("utf-8")) + 1
        if total > size * 3 // 2:
            break
    return out


def write_kind(outdir, kind, lines, size, repeat):
    lines = [l for l in take(lines, size) if "\x1f" not in l]
    lines = [l for l, ok in zip(lines, round_trips(lines, "GBK")) if ok]
    tw = s2tw(lines)
    pairs = [(s, t) for s, t, ok in zip(lines, tw, round_trips(tw, "BIG5")) if ok]
    chosen = []
    total = 0
    while pairs and total < size:
        for s, t in pairs:
            chosen.append((s, t))
            total += len(s.encode("utf-8")) + 1
            if total >= size:
                break
        if not repeat:
            break
    simplified = "".join(s + "\n" for s, _ in chosen)
    traditional = "".join(t + "\n" for _, t in chosen)
    outputs = {"utf8": simplified.encode("utf-8"), "tw": traditional.encode("utf-8"),
               "gb": iconv(simplified, "GBK"), "big5": iconv(traditional, "BIG5")}
    for ext, data in outputs.items():
        if data.count(b"\n") != len(chosen):
            sys.exit(f"{kind}.{ext}: line count changed in conversion")
        with open(os.path.join(outdir, f"{kind}.{ext}"), "wb") as f:
            f.write(data)
    print(f"{kind}: {len(chosen)} lines, {total} bytes of UTF-8")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("outdir")
    p.add_argument("--size", type=int, default=750_000)
    p.add_argument("--man-dir", default="/usr/share/man/zh_CN")
    p.add_argument("--fortunes-dir", default="/usr/share/games/fortunes")
    a = p.parse_args()
    os.makedirs(a.outdir, exist_ok=True)
    write_kind(a.outdir, "man", man_lines(a.man_dir), a.size, False)
    verse = list(fortune_lines(os.path.join(a.fortunes_dir, "tang300")))
    verse += fortune_lines(os.path.join(a.fortunes_dir, "song100"))
    write_kind(a.outdir, "verse", verse, a.size, True)
    write_kind(a.outdir, "sayings", fortune_lines(os.path.join(a.fortunes_dir, "chinese")), a.size, False)


if __name__ == "__main__":
    main()
