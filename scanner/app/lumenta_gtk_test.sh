#!/bin/bash
# lumenta's tool window on GTK, on an X server of its own
# (scripts/with-display.sh), beside tvo-pasteclient, which holds the input
# focus: clicks on the tool window's buttons (XTest, through xdotool) open
# its menus and panes while the focus stays on the client, and the window
# says it never wants the focus; a language chosen in its menu is kept in
# the settings, and the next pass of the simulated pen still pastes its
# text into the client. With WM openbox the same runs under that window
# manager, which also keeps _NET_ACTIVE_WINDOW on the client's window all
# along.
# Usage: scripts/with-display.sh lumenta_gtk_test.sh LUMENTA PASTECLIENT SCRIPTED_OCRKIT_DIR PEN_LIBRARY PENSTREAM [WM]
lumenta=$1
client=$2
ocrkit_double=$3
pen_library=$4
penstream=$5
wm=${6:-none}
. "$(dirname "$0")/../../tools/testing/tool_test_lib.sh"
. "$(dirname "$0")/lumenta_display_lib.sh"
export XDG_CONFIG_HOME="$folder/config"
export HOME="$folder/home"
export LANG=C
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_BACKEND=x11
export TVO_STYLO_PORT="org.talvero.test.lumenta-gtk.$$"
# One pass over a line, held back until the test has clicked.
"$penstream" --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --text "the cat" --out "$folder/pass.stream" \
  2>/dev/null || { echo "FAILED: tvo-penstream"; exit 1; }
export TVO_PEN_SIMULATION="stream=$folder/pass.stream,hold=$folder/scan"
export TVO_TEST_OCRKIT="after the clicks"
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../../platform/ui/testdata/toolkit_leaks.supp"

wm_pid=""
spy_pid=""
case $wm in
  none) ;;
  openbox)
    # Managing the display once it names its check window on the root.
    openbox --sm-disable >"$folder/wm.out" 2>&1 &
    wm_pid=$!
    wait_seconds=20 wait_until sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' \
      || { fail "openbox did not start: $(cat "$folder/wm.out")"; exit "$failures"; }
    ;;
  *) echo "lumenta_gtk_test.sh: unknown window manager '$wm'" >&2; exit 2 ;;
esac

"$client" --count 1 >"$folder/client.out" 2>&1 &
client_pid=$!
# openbox, just started on a loaded machine, can keep a map request it has
# already read until more comes from the server: a property change on the
# root window, which it watches, wakes it.
client_ready() {
  [ -z "$wm_pid" ] || xprop -root -f _TVO_TEST_WAKE 32c -set _TVO_TEST_WAKE 1
  grep -q ' ready$' "$folder/client.out"
}
wait_seconds=20 wait_until client_ready || fail "the client did not start"
front=$(xdotool getwindowfocus)
if [ -n "$wm_pid" ]; then
  # The window manager makes the client the active window; from then on
  # every change of _NET_ACTIVE_WINDOW is written down (xprop -spy prints
  # the value, then each new one).
  active_is_front() { [ "$(window_of_xprop "$(xprop -root _NET_ACTIVE_WINDOW)")" = "$front" ]; }
  wait_seconds=20 wait_until active_is_front || fail "openbox did not make the client active"
  stdbuf -oL xprop -root -spy _NET_ACTIVE_WINDOW >"$folder/active.log" 2>&1 &
  spy_pid=$!
  wait_until test -s "$folder/active.log" || fail "xprop -spy printed nothing"
fi

"$lumenta" --output x11 --pen-library "$pen_library" --lib-dir "$ocrkit_double" >"$folder/run.out" \
  2>"$folder/run.err" &
pid=$!
wait_for "$folder/run.out" '^tool window shown$' 20 || fail "no tool window: $(cat "$folder/run.err")"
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

# The scanned line's area (the button at 214..246, 8..40 of the content).
xdotool mousemove --window "$tool" 230 24 click 1
wait_for "$folder/run.out" '^org image$' || fail "the image button was not hit"
[ "$(xdotool getwindowfocus)" = "$front" ] || fail "the image button took the focus from the client"
# Settings (the gear at 282..314, 8..40), then its Cancel (265..340,
# 193..219 once the pane is at 5, 5).
xdotool mousemove --window "$tool" 298 24 click 1
wait_for "$folder/run.out" '^setting$' || fail "the settings button was not hit"
[ "$(xdotool getwindowfocus)" = "$front" ] || fail "the click took the focus from the client"
# The window shows the settings under their own title.
window_named() { [ "$(xdotool getwindowname "$tool")" = "$1" ]; }
wait_until window_named Setting || fail "the settings are not shown"
xdotool mousemove --window "$tool" 302 206 click 1
wait_until window_named Lumenta || fail "Cancel did not bring the tool window back"
[ "$(xdotool getwindowfocus)" = "$front" ] || fail "Cancel took the focus from the client"

# The recognition language's pop-up (76..176, 12..36): its menu, and a
# click on the first item, English, which the settings keep.
xdotool mousemove --window "$tool" 126 24 click 1
other_window() { xdotool search --onlyvisible --classname lumenta | grep -v "^$tool\$" | head -n 1; }
menu_shown() { [ -n "$(other_window)" ]; }
if wait_until menu_shown; then
  menu=$(other_window)
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  xdotool mousemove --window "$menu" $((WIDTH / 2)) $((HEIGHT / 18)) click 1
  menu_gone() { ! xdotool search --onlyvisible --classname lumenta | grep -q "^$menu\$"; }
  wait_until menu_gone || fail "the menu stayed after its item was clicked"
else
  fail "the language menu did not open"
fi
[ "$(xdotool getwindowfocus)" = "$front" ] || fail "the menu took the focus from the client"

# The next pass goes into the client, which still has the focus.
touch "$folder/scan"
wait_for "$folder/client.out" ' text after the clicks$' || fail "the scan after the clicks did not reach the client"
grep -q '^pasted "after the clicks", ctrl+v$' "$folder/run.out" || fail "the scan was not pasted"

kill -TERM "$pid"
wait "$pid" || fail "lumenta exit $?"
grep -q '^stopped$' "$folder/run.out" || fail "lumenta did not stop cleanly"
grep -A1 '<key>Recogn_lang</key>' "$XDG_CONFIG_HOME/lumenta/LMLUPenConfig.xml" | grep -q '<string>110</string>' \
  || fail "the language chosen in the menu was not kept"
if [ -n "$spy_pid" ]; then
  # The window manager has seen every click and the end of lumenta's
  # windows by now; the active window never left the client.
  kill "$spy_pid" 2>/dev/null
  wait "$spy_pid" 2>/dev/null
  while read -r line; do
    [ "$(window_of_xprop "$line")" = "$front" ] || fail "_NET_ACTIVE_WINDOW left the client: $line"
  done <"$folder/active.log"
fi
kill "$client_pid" 2>/dev/null
wait "$client_pid" 2>/dev/null
if [ -n "$wm_pid" ]; then
  kill "$wm_pid" 2>/dev/null
  wait "$wm_pid" 2>/dev/null
fi

[ "$failures" -eq 0 ] && echo "all lumenta gtk checks passed"
exit "$failures"
