#!/usr/bin/env python3
"""The entry library's requests beside Tesseract on the same lines.

ocrkit_bench writes its rendered 1-bit lines (--write-lines); Tesseract reads
them all, each five times over so that its start is spread thin, with
`tesseract LIST stdout --psm 7 -l eng` and OMP_THREAD_LIMIT=1;
then ocrkit_bench times its whole requests (entry and pipeline, the scripted
segmentation answering at once) on the same lines, 1-bit and in the pen's
8-bit grey form. Both are given as lines per second of processor time (user
and system), so that other work on a shared machine does not enter the
ratio; the medians of --runs runs, and the load average, are printed.

usage: ocrkit_tesseract_compare.py --bench BIN [--runs 5] [--work DIR]
"""

import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def tesseract_rate(listing, lines):
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    before = children_cpu()
    subprocess.run(["tesseract", listing, "stdout", "--psm", "7", "-l", "eng"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return lines / (children_cpu() - before)


def ocrkit_rates(bench, runs):
    out = subprocess.run([bench, "--benchmark_filter=BM_Entry", "--benchmark_format=json",
                          f"--benchmark_repetitions={runs}", "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    rates = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            rates[b["run_name"]] = b["items_per_second"]
    return rates


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", required=True, help="the ocrkit_bench program")
    parser.add_argument("--runs", type=int, default=5, help="runs of each reader (default: 5)")
    parser.add_argument("--work", help="where the lines go (default: a temporary folder, removed)")
    args = parser.parse_args()
    if not shutil.which("tesseract"):
        sys.exit("ocrkit_tesseract_compare.py: tesseract is not installed (deps/bench.txt)")
    work = args.work or tempfile.mkdtemp(prefix="ocrkit_compare_")
    try:
        os.makedirs(work, exist_ok=True)
        subprocess.run([args.bench, "--write-lines", work], check=True)
        with open(os.path.join(work, "list")) as f:
            paths = [line.strip() for line in f if line.strip()]
        # Each line five times, so that loading the model is spread thin.
        listing = os.path.join(work, "list_five_times")
        with open(listing, "w") as f:
            f.write("\n".join(paths * 5) + "\n")
        lines = 5 * len(paths)
        theirs = statistics.median(tesseract_rate(listing, lines) for _ in range(args.runs))
        ours = ocrkit_rates(args.bench, args.runs)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    one, grey = ours.get("BM_Entry/bits:1"), ours.get("BM_Entry/bits:8")
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores; {len(paths)} lines ({lines} for Tesseract), medians of {args.runs} runs")
    print(f"tesseract --psm 7 -l eng: {theirs:10.1f} lines per second per core")
    print(f"ocrkit, 1-bit lines:      {one:10.1f} lines per second per core ({one / theirs:.0f}x)")
    print(f"ocrkit, pen's 8-bit grey: {grey:10.1f} lines per second per core ({grey / theirs:.0f}x)")


if __name__ == "__main__":
    main()
