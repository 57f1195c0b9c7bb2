#!/bin/bash
# lumenta's tool window on GTK, on a display of its own
# (scripts/with-display.sh), in a private XDG home. First the start: RUNS
# times each, lumenta (the build's recognition libraries and word lists, a
# simulated pen plugged in) and zenity --info (a minimal GTK 3 dialog) are
# started alike and timed from the start to their window mapped and drawn
# (a snapshot of the window with more than a handful of colours); the
# medians, lumenta's against zenity's (the target: at most 1), and the
# median resident size of each when drawn. Then PASSES paced passes of the
# simulated pen over English lines, with the scanned line's area shown,
# each timed from lumenta's "pen stop" to its "line drawn" (--trace, both on
# CLOCK_MONOTONIC): recognition, the hand-over to the main thread and the
# painting (at the latest when the area's redraw timer fires, 0.1 s after
# the line came; on GTK the view is repainted with the scroll bars set
# for the line, sooner); p50 and p95 (the target: p95 under 250 ms). Prints the
# machine's load.
# Usage: window_bench.sh [BUILD_DIR] [RUNS] [PASSES]   (defaults: build/release, 20, 40)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
case ${1:-} in
  -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
build=$(cd "${1:-$top/build/release}" && pwd)
runs=${2:-20}
passes=${3:-40}
if [ -z "${TVO_WINDOW_BENCH_DISPLAY:-}" ]; then
  TVO_WINDOW_BENCH_DISPLAY=1 exec "$top/scripts/with-display.sh" bash "$0" "$build" "$runs" "$passes"
fi
lumenta=$build/scanner/app/lumenta
penstream=$build/tools/penstream/tvo-penstream
pen_library=$build/pen/libStyloCore.so
recognition=$build/ocr/bundle
for program in "$lumenta" "$penstream" "$pen_library" "$recognition/libocrkit.so"; do
  [ -e "$program" ] || { echo "window_bench.sh: $program is not built" >&2; exit 1; }
done
for tool in zenity xdotool; do
  command -v "$tool" >/dev/null || { echo "window_bench.sh: $tool is not installed (deps/)" >&2; exit 1; }
done
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export XDG_CONFIG_HOME="$folder/config" HOME="$folder/home" LANG=C
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_BACKEND=x11
export TVO_STYLO_PORT="org.talvero.bench.window.$$"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# The start: each program RUNS times, from its start to its first window
# mapped (seen as the root's MapNotify) and drawn; one line a run: the
# milliseconds and the resident size then (KiB).
cat >"$folder/start.py" <<'PY'
import ctypes, ctypes.util, os, select, signal, subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
X = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
vp, ul = ctypes.c_void_p, ctypes.c_ulong
X.XOpenDisplay.restype = vp
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = ul
X.XDefaultRootWindow.argtypes = [vp]
X.XSelectInput.argtypes = [vp, ul, ctypes.c_long]
X.XPending.argtypes = [vp]
X.XNextEvent.argtypes = [vp, vp]
X.XConnectionNumber.argtypes = [vp]
X.XGetImage.restype = vp
X.XGetImage.argtypes = [vp, ul, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ul, ctypes.c_int]
X.XGetGeometry.argtypes = [vp, ul] + [vp] * 7
X.XFree.argtypes = [vp]
X.XSync.argtypes = [vp, ctypes.c_int]

class MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ul), ("send_event", ctypes.c_int), ("display", vp),
                ("event", ul), ("window", ul), ("override_redirect", ctypes.c_int)]
class Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", vp), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
# A window that goes while it is read is not this tool's failure.
ignore = ctypes.CFUNCTYPE(ctypes.c_int, vp, vp)(lambda d, e: 0)
X.XSetErrorHandler(ignore)
display = X.XOpenDisplay(None)
if not display: sys.exit("window_bench.sh: cannot open the display")
root = X.XDefaultRootWindow(display)
X.XSelectInput(display, root, 1 << 19)  # SubstructureNotifyMask
event = (ctypes.c_long * 24)()

def colours(window):
    w, h = ctypes.c_uint(), ctypes.c_uint()
    junk_w, junk_i, junk_u = ul(), ctypes.c_int(), ctypes.c_uint()
    if not X.XGetGeometry(display, window, ctypes.byref(junk_w), ctypes.byref(junk_i), ctypes.byref(junk_i),
                          ctypes.byref(w), ctypes.byref(h), ctypes.byref(junk_u), ctypes.byref(junk_u)):
        return 0
    at = X.XGetImage(display, window, 0, 0, w.value, h.value, 0xFFFFFFFF, 2)  # ZPixmap
    if not at: return 0
    image = Image.from_address(at)
    if image.bits_per_pixel != 32:
        X.XFree(image.data); X.XFree(at)
        return 0
    raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    X.XFree(image.data); X.XFree(at)
    return len(set(memoryview(raw).cast("I")))

def resident(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"): return int(line.split()[1])
    return 0

for _ in range(runs):
    X.XSync(display, 1)  # whatever came before is dropped
    begin = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped, deadline = [], begin + 20
    while not mapped and time.monotonic() < deadline:
        if not X.XPending(display):
            select.select([X.XConnectionNumber(display)], [], [], 0.05)
            continue
        X.XNextEvent(display, event)
        e = MapEvent.from_buffer(event)
        if e.type == 19 and not e.override_redirect and e.event == root: mapped.append(e.window)
    drawn = None
    while mapped and time.monotonic() < deadline:
        # Drawn: text and pictures give many shades; a window not yet
        # painted has one or two.
        if colours(mapped[0]) >= 8:
            drawn = time.monotonic()
            break
        time.sleep(0.002)
    rss = resident(child.pid) if drawn else 0
    child.send_signal(signal.SIGTERM)
    try:
        child.wait(10)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    if drawn is None: sys.exit("window_bench.sh: %s: no window mapped and drawn in 20 s" % command[0])
    print("%.1f %d" % (1000 * (drawn - begin), rss))
PY

TVO_PEN_SIMULATION=plugged=1 python3 "$folder/start.py" "$runs" "$lumenta" --pen-library "$pen_library" \
  --lib-dir "$recognition" >"$folder/lumenta.start"
python3 "$folder/start.py" "$runs" zenity --info --text "The scan is done." >"$folder/zenity.start"

# The passes: PASSES lines of four to seven common words, the same every run,
# 400 ms apart; they start once the line's area is shown.
python3 "$(dirname "$0")/english_lines.py" "$passes" >"$folder/lines.txt"
bash "$top/scanner/app/make_passes.sh" "$penstream" "$folder/passes.stream" 400 "$folder/lines.txt" -- \
  --font /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
TVO_PEN_SIMULATION="stream=$folder/passes.stream,paced=1,hold=$folder/scan" "$lumenta" --trace --lang en \
  --pen-library "$pen_library" --lib-dir "$recognition" >"$folder/passes.out" 2>"$folder/passes.err" &
pid=$!
# wait_for FILE PATTERN [COUNT] [SECONDS]: COUNT lines matching, at most SECONDS.
wait_for() {
  local file=$1 pattern=$2 count=${3:-1} seconds=${4:-10}
  for _ in $(seq 1 $((seconds * 100))); do
    [ "$(grep -c -- "$pattern" "$file" 2>/dev/null)" -ge "$count" ] && return 0
    sleep 0.01
  done
  return 1
}
wait_for "$folder/passes.out" ' tool window shown$' || { echo "window_bench.sh: no tool window: $(cat "$folder/passes.err")" >&2; exit 1; }
tool=$(xdotool search --sync --onlyvisible --name '^Lumenta$' | head -n 1)
# The line's area (the button at 214..246, 8..40 of the window's content).
xdotool mousemove --window "$tool" 230 24 click 1
wait_for "$folder/passes.out" ' org image$' || { echo "window_bench.sh: the area was not shown" >&2; exit 1; }
touch "$folder/scan"
wait_for "$folder/passes.out" ' line drawn$' "$passes" $((passes + 20)) \
  || echo "window_bench.sh: only $(grep -c ' line drawn$' "$folder/passes.out") of $passes lines drawn" >&2
kill -TERM "$pid"
wait "$pid" || true

python3 - "$folder" "$passes" "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)" <<'PY'
import statistics, sys
folder, passes, before, after, cores = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
def runs(name): return [tuple(map(float, l.split())) for l in open(folder + "/" + name)]
ours, theirs = runs("lumenta.start"), runs("zenity.start")
def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100 * (len(v) - 1))))]
start_ours = statistics.median(t for t, _ in ours)
start_theirs = statistics.median(t for t, _ in theirs)
print("window bench (%d cores; load %s before, %s after):" % (int(cores), before, after))
print("  start to window mapped and drawn, %d runs each:" % len(ours))
for name, v, med in (("lumenta (tool window)", ours, start_ours), ("zenity --info", theirs, start_theirs)):
    print("    %-24s median %7.1f ms  slowest %7.1f ms  resident %6.1f MiB" %
          (name, med, max(t for t, _ in v), statistics.median(r for _, r in v) / 1024))
print("    lumenta's median %.2f of zenity's (target at most 1)" % (start_ours / start_theirs))
events = [l.split() for l in open(folder + "/passes.out")]
stops = [float(e[0]) for e in events if e[1:] == ["pen", "stop"]]
drawn = [float(e[0]) for e in events if e[1:] == ["line", "drawn"]]
times = []
for stop in stops:
    later = [d for d in drawn if d > stop]
    if later: times.append(1000 * (later[0] - stop))
if len(stops) != passes or len(times) != passes:
    sys.exit("window_bench.sh: %d passes, %d pen stops, %d lines drawn after one" % (passes, len(stops), len(times)))
print("  pen stop to the line drawn in the area, %d paced passes:" % passes)
print("    p50 %6.1f ms  p95 %6.1f ms  slowest %6.1f ms (target: p95 under 250 ms)" %
      (pct(times, 50), pct(times, 95), max(times)))
PY
