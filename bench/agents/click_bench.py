# The measuring half of click_bench.sh (see there): starts the recording
# front end with its output on a pipe, posts the clicks with XTest, runs the
# peer's reads in this process, then starts the window and reads its test
# hooks on the session bus.
import ctypes, ctypes.util, os, statistics, subprocess, sys, time

front_end, points_file, clicks, tap_pid, idle = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
rounds, talvero, talvero_log, glossary_name = int(sys.argv[6]), sys.argv[7], sys.argv[8], sys.argv[9]
marked = [line.split() for line in open(points_file) if line.strip()]
points = [(int(x), int(y)) for x, y, _ in marked]
point_words = [word for _, _, word in marked]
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

warm = min(len(points), clicks)

def ours_run():
    times = []
    for i in range(warm + clicks):
        x, y = points[i % len(points)]
        start = click(x, y)
        line = front.stdout.readline()
        if not line.startswith("open t="):
            sys.exit("click_bench: the front end got: " + line)
        received = int(line.split()[1][2:])
        if i >= warm:
            times.append((received - start - DELAY_NS) / 1e6)
    return times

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

def load():
    with open("/proc/loadavg") as average:
        return float(average.read().split()[0])

# Rounds of the three, the order alternating; the peer's moved reads are
# for comparison only: the same reads 10 ms after the pointer moved there,
# when the application has had crossing and motion events to handle, as it
# has when the agent reads.
measured = []  # per round: (ours, peer, peer_moved, load)
for r in range(rounds):
    if r % 2 == 0:
        ours = ours_run()
        peer = peer_run(False)
        peer_moved = peer_run(True)
    else:
        peer_moved = peer_run(True)
        peer = peer_run(False)
        ours = ours_run()
    measured.append((ours, peer, peer_moved, load()))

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
front.wait()

def figures(values):
    return "median %.2f ms, p95 %.2f ms" % (statistics.median(values), percentile(values, 95))

print("clicks: %d a round at %d points, warm, %d rounds interleaved" % (clicks, len(points), rounds))
for r, (ours, peer, peer_moved, at) in enumerate(measured):
    print("round %d (load %.2f): talvero-tap %s; peer %s; peer moved %s; ratio %.2f"
          % (r + 1, at, figures(ours), figures(peer), figures(peer_moved),
             statistics.median(ours) / statistics.median(peer)))

def over_rounds(index, p):
    return statistics.median(statistics.median(m[index]) if p == 50 else percentile(m[index], p) for m in measured)

print("over the rounds, the median of each round's figure:")
print("  talvero-tap, click to Open less its 10 ms delay: median %.2f ms, p95 %.2f ms"
      % (over_rounds(0, 50), over_rounds(0, 95)))
print("  python3-pyatspi, element at the point and text at its offset: median %.2f ms, p95 %.2f ms"
      % (over_rounds(1, 50), over_rounds(1, 95)))
print("  python3-pyatspi, the same 10 ms after moving the pointer there: median %.2f ms, p95 %.2f ms"
      % (over_rounds(2, 50), over_rounds(2, 95)))
ratios = [statistics.median(m[0]) / statistics.median(m[1]) for m in measured]
print("  median ratio ours/peer: %.2f, rounds at most 1: %d of %d (target: at most 1)"
      % (statistics.median(ratios), sum(1 for v in ratios if v <= 1), len(ratios)))
print("talvero-tap wake-ups while idle for %.0f s: %d (target: 0)" % (idle, woke))
sys.stdout.flush()

# The real window: the agent's Open goes to it, its results are read back
# through its test hooks.
from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
NAME, PATH, HOOKS = "org.talvero.Talvero", "/org/talvero/Talvero", "org.talvero.Talvero.Test"

def hook(method, arguments=None, reply="(u)"):
    answer = bus.call_sync(NAME, PATH, HOOKS, method, arguments, GLib.VariantType(reply),
                           Gio.DBusCallFlags.NO_AUTO_START, 20000, None)
    return answer.unpack()[0]

with open(talvero_log, "w") as log:
    window = subprocess.Popen([talvero, "--test-hooks"], stderr=log)
loop = GLib.MainLoop()
owned = []
def appeared(*_):
    owned.append(True)
    loop.quit()
def window_ended(*_):
    loop.quit()
    return False
watch = Gio.bus_watch_name_on_connection(bus, NAME, Gio.BusNameWatcherFlags.NONE, appeared, None)
GLib.child_watch_add(GLib.PRIORITY_DEFAULT, window.pid, window_ended)
loop.run()
Gio.bus_unwatch_name(watch)
if not owned:
    sys.exit("click_bench: talvero ended before it took its bus name (see %s)" % talvero_log)
try:
    # Below the test application's text, which it would cover when it
    # comes to the front.
    subprocess.run(["xdotool", "search", "--sync", "--class", "^talvero$", "windowmove", "%@", "0", "440"],
                   check=True, stdout=subprocess.DEVNULL)
    painted = []
    for i in range(warm + clicks):
        x, y = points[i % len(points)]
        word = point_words[i % len(points)]
        count = hook("RenderCount")
        start = click(x, y)
        # The window's first lookup paints its page twice, the second time
        # perhaps after the next click's count was read: a page painted
        # before the clicked word reached the search field is not its page.
        # (The first clicks are warm-up, not timed.) The field can also take
        # the word a paint before the results come: the click is timed to
        # the paint that shows both.
        for more in range(1, 6):
            hook("WaitRendered", GLib.Variant("(u)", (count + more,)))
            end = now()
            field = hook("FieldText", reply="(s)")
            results = hook("Results", reply="(s)")
            if field == word and "<div" in results:
                break
        if field != word or "<div" not in results:
            sys.exit("click_bench: a click on \"%s\" showed \"%s\" with %d bytes of results" % (word, field, len(results)))
        if i >= warm:
            painted.append((end - start) / 1e6)
finally:
    window.terminate()
    window.wait()
print("talvero, click to results painted (%s, %d clicks, warm, the agent's 10 ms delay included): %s "
      "(target: p95 under 100 ms); load %.2f" % (glossary_name, clicks, figures(painted), load()))
