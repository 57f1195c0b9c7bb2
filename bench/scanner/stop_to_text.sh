#!/bin/bash
# From the pen's stop to the text in the window: PASSES paced passes of the
# simulated pen over rendered English lines, read by the build's recognition
# libraries and pasted by lumenta --output x11 into tvo-pasteclient, each
# timed from lumenta's "pen stop" (--trace) to the client's text (both on
# CLOCK_MONOTONIC); p50, p95 and p99 (the target: p95 under 150 ms). The
# peer, in the same run: each delivered line image (--keep-images) through
# tesseract --psm 7 -l eng (OMP_THREAD_LIMIT=1), xclip -selection clipboard
# and xdotool key ctrl+v into the same client, timed from its start (the
# target: our median at most a third of its). Also: how many pastes equal
# what tvo-ocrline reads from the kept line, and how many lines each reader
# reads as printed, with its character accuracy. Runs on a display of its
# own (scripts/with-display.sh) in a private XDG home; prints the machine's
# load.
# Usage: stop_to_text.sh [BUILD_DIR] [PASSES]   (defaults: build/release, 50)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
case ${1:-} in
  -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
build=$(cd "${1:-$top/build/release}" && pwd)
passes=${2:-50}
if [ -z "${TVO_STOP_TO_TEXT_DISPLAY:-}" ]; then
  TVO_STOP_TO_TEXT_DISPLAY=1 exec "$top/scripts/with-display.sh" bash "$0" "$build" "$passes"
fi
lumenta=$build/scanner/app/lumenta
client=$build/testsupport/pasteclient/tvo-pasteclient
penstream=$build/tools/penstream/tvo-penstream
ocrline=$build/tools/ocrline/tvo-ocrline
pen_library=$build/pen/libStyloCore.so
recognition=$build/ocr/bundle
for program in "$lumenta" "$client" "$penstream" "$ocrline" "$pen_library" "$recognition/libocrkit.so"; do
  [ -e "$program" ] || { echo "stop_to_text.sh: $program is not built" >&2; exit 1; }
done
for tool in tesseract xclip xdotool; do
  command -v "$tool" >/dev/null || { echo "stop_to_text.sh: $tool is not installed (deps/bench.txt)" >&2; exit 1; }
done
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export XDG_CONFIG_HOME="$folder/config" HOME="$folder/home" LANG=C NO_AT_BRIDGE=1
export TVO_STYLO_PORT="org.talvero.bench.stop-to-text.$$"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# PASSES lines of four to seven common words, the same every run.
python3 "$(dirname "$0")/english_lines.py" "$passes" >"$folder/lines.txt"
bash "$top/scanner/app/make_passes.sh" "$penstream" "$folder/passes.stream" 400 "$folder/lines.txt" -- \
  --font /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf

# Starts the client for COUNT texts, its output in FILE; waits until it is ready.
start_client() {
  "$client" --count "$1" >"$2" 2>&1 &
  client_pid=$!
  for _ in $(seq 1 500); do
    grep -q ' ready$' "$2" && return 0
    sleep 0.01
  done
  echo "stop_to_text.sh: the client did not start: $(cat "$2")" >&2
  exit 1
}

# Ours: the passes, paced, through lumenta.
mkdir "$folder/kept"
start_client "$passes" "$folder/ours.out"
TVO_PEN_SIMULATION="stream=$folder/passes.stream,paced=1" "$lumenta" --headless --output x11 --trace \
  --pen-library "$pen_library" --lib-dir "$recognition" --lang en --keep-images "$folder/kept" \
  >"$folder/lumenta.out" 2>"$folder/lumenta.err" &
lumenta_pid=$!
for _ in $(seq 1 $((passes * 50 + 1000))); do
  kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.1
done
kill "$client_pid" 2>/dev/null || true
wait "$client_pid" 2>/dev/null || true
kill -TERM "$lumenta_pid"
wait "$lumenta_pid" || true

# What tvo-ocrline reads from each kept line.
for image in "$folder"/kept/line-*.bmp; do
  "$ocrline" --lib "$recognition" --lang en --text "$image" || echo
done >"$folder/ocrline.txt"

# The peer: the same line images, one at a time, into a new client.
start_client "$passes" "$folder/peer.out"
python3 - "$folder" <<'PY'
import glob, os, subprocess, sys, time
folder = sys.argv[1]
env = dict(os.environ, OMP_THREAD_LIMIT="1")
starts, texts = [], []
for k, image in enumerate(sorted(glob.glob(folder + "/kept/line-*.bmp"))):
    begin = time.monotonic()
    text = subprocess.run(["tesseract", image, "stdout", "--psm", "7", "-l", "eng"], env=env, check=True,
                          capture_output=True, text=True).stdout.strip().replace("\n", " ")
    if not text: text = "?"  # an empty clipboard pastes nothing to wait for
    # xclip stays behind to serve the paste; its complaint when the display
    # goes at the end is not wanted.
    subprocess.run(["xclip", "-selection", "clipboard"], input=text, text=True, check=True,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "key", "ctrl+v"], check=True)
    # Waits for the client's text k+1 (at most 5 s).
    for _ in range(5000):
        with open(folder + "/peer.out") as out:
            got = [line for line in out if " text " in line]
        if len(got) > k: break
        time.sleep(0.001)
    starts.append(begin)
    texts.append(text)
open(folder + "/peer.starts", "w").write("".join("%.6f\n" % s for s in starts))
open(folder + "/tesseract.txt", "w").write("".join(t + "\n" for t in texts))
PY
kill "$client_pid" 2>/dev/null || true
wait "$client_pid" 2>/dev/null || true

python3 - "$folder" "$passes" "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)" <<'PY'
import sys
folder, passes, before, after, cores = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
def lines(name): return open(folder + "/" + name).read().splitlines()
def texts(name): return [(float(l.split(" ", 1)[0]), l.split(" text ", 1)[1]) for l in lines(name) if " text " in l]
stops = [float(l.split(" ", 1)[0]) for l in lines("lumenta.out") if l.endswith(" pen stop")]
ours = texts("ours.out")
peer = texts("peer.out")
starts = [float(s) for s in lines("peer.starts")]
printed, read, tess = lines("lines.txt"), lines("ocrline.txt"), lines("tesseract.txt")
if not (len(stops) == len(ours) == len(read) == passes and len(peer) == len(starts) == passes):
    sys.exit("stop_to_text.sh: %d passes, %d stops, %d pastes, %d kept lines, %d peer pastes" %
             (passes, len(stops), len(ours), len(read), len(peer)))
def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100 * (len(v) - 1))))]
def distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, y in enumerate(b, 1):
            prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (x != y))
    return row[-1]
def accuracy(got):
    chars = sum(len(p) for p in printed)
    return (sum(g == p for g, p in zip(got, printed)),
            100 * (1 - sum(distance(g, p) for g, p in zip(got, printed)) / chars))
us = [1000 * (t - s) for (t, _), s in zip(ours, stops)]
them = [1000 * (t - s) for (t, _), s in zip(peer, starts)]
print("stop to text, %d paced passes of English lines (%d cores; load %s before, %s after):" % (passes, int(cores), before, after))
for name, v in (("lumenta (pen stop to text)", us), ("tesseract + xclip + xdotool (start to text)", them)):
    print("  %-45s p50 %6.1f ms  p95 %6.1f ms  p99 %6.1f ms" % (name, pct(v, 50), pct(v, 95), pct(v, 99)))
print("  our p95 %.1f ms (target under 150 ms); our median %.2f of the peer's (target at most 0.33)" %
      (pct(us, 95), pct(us, 50) / pct(them, 50)))
same = sum(t == r for (_, t), r in zip(ours, read))
print("  pastes equal to what tvo-ocrline reads from the kept line: %d of %d" % (same, passes))
for name, got in (("the recognition libraries (tvo-ocrline)", read), ("tesseract", tess)):
    exact, chars = accuracy(got)
    print("  %-45s %d of %d lines as printed, %.2f %% of the characters" % (name, exact, passes, chars))
PY
