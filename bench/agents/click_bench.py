# The measuring half of click_bench.sh (see there): starts the recording
# front end with its output on a pipe, posts the clicks with XTest, and
# runs the peer's reads in this process.
import ctypes, ctypes.util, os, statistics, subprocess, sys, time

front_end, points_file, clicks, tap_pid, idle = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
points = [tuple(int(v) for v in line.split()) for line in open(points_file) if line.strip()]
DELAY_NS = 10_000_000  # the agent's wait before it reads

X = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
XT = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst"))
vp = ctypes.c_void_p
X.XOpenDisplay.restype = vp
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XKeysymToKeycode.argtypes = [vp, ctypes.c_ulong]
X.XFlush.argtypes = [vp]
XT.XTestFakeMotionEvent.argtypes = [vp, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
XT.XTestFakeButtonEvent.argtypes = [vp, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
XT.XTestFakeKeyEvent.argtypes = [vp, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = X.XOpenDisplay(None)
control = X.XKeysymToKeycode(display, 0xFFE3)  # Control_L

def now():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)

def click(x, y):
    XT.XTestFakeMotionEvent(display, -1, x, y, 0)
    XT.XTestFakeKeyEvent(display, control, 1, 0)
    start = now()
    XT.XTestFakeButtonEvent(display, 3, 1, 0)
    X.XFlush(display)
    XT.XTestFakeButtonEvent(display, 3, 0, 0)
    XT.XTestFakeKeyEvent(display, control, 0, 0)
    X.XFlush(display)
    return start

def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]

front = subprocess.Popen([front_end], stdout=subprocess.PIPE, text=True)
if front.stdout.readline().strip() != "ready":
    sys.exit("click_bench: the recording front end did not start")

ours = []
warm = min(len(points), clicks)
for i in range(warm + clicks):
    x, y = points[i % len(points)]
    start = click(x, y)
    line = front.stdout.readline()
    if not line.startswith("open t="):
        sys.exit("click_bench: the front end got: " + line)
    received = int(line.split()[1][2:])
    if i >= warm:
        ours.append((received - start - DELAY_NS) / 1e6)

import pyatspi
coords = pyatspi.DESKTOP_COORDS

def peer_read(x, y):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for frame in app:
            if frame is None or not frame.queryComponent().contains(x, y, coords):
                continue
            element = frame
            while True:
                child = element.queryComponent().getAccessibleAtPoint(x, y, coords)
                if child is None or child == element:
                    break
                element = child
            text = element.queryText()
            offset = text.getOffsetAtPoint(x, y, coords)
            count = text.characterCount
            return text.getText(max(0, offset - 32768), min(count, offset + 32768))
    return None

def peer_run(move):
    times = []
    for i in range(warm + clicks):
        x, y = points[i % len(points)]
        if move:
            XT.XTestFakeMotionEvent(display, -1, x, y, 0)
            X.XFlush(display)
            time.sleep(DELAY_NS / 1e9)
        start = now()
        if peer_read(x, y) is None:
            sys.exit("click_bench: the peer found no text at %d,%d" % (x, y))
        if i >= warm:
            times.append((now() - start) / 1e6)
    return times

peer = peer_run(False)
# For comparison only: the same reads 10 ms after the pointer moved there,
# when the application has had crossing and motion events to handle, as it
# has when the agent reads.
peer_moved = peer_run(True)

def switches(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as status:
            for line in status:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total

before = switches(tap_pid)
time.sleep(idle)
woke = switches(tap_pid) - before
front.terminate()

print("clicks: %d at %d points, warm" % (clicks, len(points)))
print("talvero-tap, click to Open less its 10 ms delay: median %.2f ms, p95 %.2f ms"
      % (statistics.median(ours), percentile(ours, 95)))
print("python3-pyatspi, element at the point and text at its offset: median %.2f ms, p95 %.2f ms"
      % (statistics.median(peer), percentile(peer, 95)))
print("python3-pyatspi, the same 10 ms after moving the pointer there: median %.2f ms, p95 %.2f ms"
      % (statistics.median(peer_moved), percentile(peer_moved, 95)))
ratio = statistics.median(ours) / statistics.median(peer)
print("median ratio ours/peer: %.2f (target: at most 1)" % ratio)
print("talvero-tap wake-ups while idle for %.0f s: %d (target: 0)" % (idle, woke))
