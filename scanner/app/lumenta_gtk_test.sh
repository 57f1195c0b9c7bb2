#!/bin/bash
# lumenta's tool window on GTK, on an X server of its own
# (scripts/with-display.sh), beside tvo-pasteclient, which holds the input
# focus: clicks on the tool window's buttons (XTest, through xdotool) open
# its menus and panes while the focus stays on the client, and the window
# says it never wants the focus.
# Usage: scripts/with-display.sh lumenta_gtk_test.sh LUMENTA PASTECLIENT SCRIPTED_OCRKIT_DIR PEN_LIBRARY
lumenta=$1
client=$2
ocrkit_double=$3
pen_library=$4
. "$(dirname "$0")/../../tools/testing/tool_test_lib.sh"
. "$(dirname "$0")/lumenta_display_lib.sh"
export XDG_CONFIG_HOME="$folder/config"
export HOME="$folder/home"
export LANG=C
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_BACKEND=x11
export TVO_STYLO_PORT="org.talvero.test.lumenta-gtk.$$"
export TVO_PEN_SIMULATION=plugged=1
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../../platform/ui/testdata/toolkit_leaks.supp"

"$client" --count 1 >"$folder/client.out" 2>&1 &
client_pid=$!
wait_for "$folder/client.out" ' ready$' || fail "the client did not start"
front=$(xdotool getwindowfocus)

"$lumenta" --pen-library "$pen_library" --lib-dir "$ocrkit_double" >"$folder/run.out" 2>"$folder/run.err" &
pid=$!
wait_for "$folder/run.out" '^tool window shown$' || fail "no tool window: $(cat "$folder/run.err")"
tool=""
for _ in $(seq 1 500); do
  tool=$(xdotool search --onlyvisible --name '^Lumenta$' 2>/dev/null | head -n 1)
  [ -n "$tool" ] && break
  sleep 0.01
done
[ -n "$tool" ] || fail "the tool window is not mapped"

# What a window manager reads: a utility window that takes no input focus.
xprop -id "$tool" _NET_WM_WINDOW_TYPE | grep -q '_NET_WM_WINDOW_TYPE_UTILITY' || fail "not a utility window"
xprop -id "$tool" WM_HINTS | grep -q 'accepts input or input focus: False' || fail "the window accepts the focus"

# Settings (the gear at 282..314, 8..40 of the content), then its Cancel.
xdotool mousemove --window "$tool" 298 24 click 1
wait_for "$folder/run.out" '^setting$' || fail "the settings button was not hit"
[ "$(xdotool getwindowfocus)" = "$front" ] || fail "the click took the focus from the client"
# The window shows the settings under their own title.
[ "$(xdotool getwindowname "$tool")" = "Setting" ] || fail "the settings are not shown"

kill -TERM "$pid"
wait "$pid" || fail "lumenta exit $?"
grep -q '^stopped$' "$folder/run.out" || fail "lumenta did not stop cleanly"
kill "$client_pid" 2>/dev/null
wait "$client_pid" 2>/dev/null

[ "$failures" -eq 0 ] && echo "all lumenta gtk checks passed"
exit "$failures"
