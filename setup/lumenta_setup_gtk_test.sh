#!/bin/bash
# lumenta-setup on GTK, on an X server of its own (scripts/with-display.sh):
# the window is found by its title, a click on the web-page control opens
# its address (through the recording launcher), and a click on the quit
# control ends the program with status 0 within 2 seconds. A bad ini file
# shows two stop alerts and ends the program with status 1.
# Usage: scripts/with-display.sh lumenta_setup_gtk_test.sh LUMENTA_SETUP FIXTURE
setup=$1
fixture=$2
. "$(dirname "$0")/../tools/testing/tool_test_lib.sh"
fail() { echo "FAILED: $*"; [ -f "$folder/run.err" ] && cat "$folder/run.err"; exit 1; }
# Runs the command every 10 ms until it succeeds, at most TRIES times.
until_true() {  # until_true <tries> <command...>
  local tries=$1
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.01
  done
  return 1
}
# Sets $found to the first visible window the xdotool search finds.
found_window() {  # found_window <search words...>
  found=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n 1)
  [ -n "$found" ]
}
ended() { ! kill -0 "$pid" 2>/dev/null; }
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../platform/ui/testdata/toolkit_leaks.supp:print_suppressions=0"
export LANGUAGE=en NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_BACKEND=x11
unset LC_ALL LC_MESSAGES LANG
export TVO_SETUP_LAUNCHER="record:$folder/opened"

"$setup" --data-dir "$fixture" >"$folder/run.out" 2>"$folder/run.err" &
pid=$!
until_true 500 found_window --name '^Setup$' || fail "no window titled Setup"
window=$found

# The web-page control: (40, 100)-(280, 140).
xdotool mousemove --window "$window" 160 120 click 1
until_true 500 grep -q "https://example.org/" "$folder/opened" || fail "the address was not opened"
[ "$(cat "$folder/opened")" = "$(printf 'xdg-open\thttps://example.org/')" ] || fail "opened: $(cat "$folder/opened")"
ended && fail "the web-page control ended the program"

# The quit control: (40, 160)-(280, 200).
start=$(date +%s%N)
xdotool mousemove --window "$window" 160 180 click 1
until_true 200 ended || { kill "$pid"; fail "still running 2 s after the quit control"; }
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo "quit after $((($(date +%s%N) - start) / 1000000)) ms"

# A bad ini file: two stop alerts, each answered with Return, then the end
# with status 1 and no menu window.
mkdir -p "$folder/bad"
printf '[MAIN]\nNumberLang=1\n' >"$folder/bad/setup.ini"
"$setup" --data-dir "$folder/bad" >"$folder/run.out" 2>"$folder/run.err" &
pid=$!
other() { found_window --pid "$pid" && [ "$found" != "$1" ]; }
dialog=""
for alert in 1 2; do
  # Each alert is a window of its own.
  until_true 500 other "$dialog" || fail "alert $alert was not shown"
  dialog=$found
  xdotool mousemove --window "$dialog" 5 5 windowfocus --sync "$dialog" key Return
done
until_true 200 ended || { kill "$pid"; fail "still running after both alerts"; }
wait "$pid" && fail "a bad ini file ended with status 0"
grep -q "Setup.ini error: \[MAIN\] has no key \"Lang1Sname\"" "$folder/run.err" || fail "no refusal on standard error"
found_window --name '^Setup$' && fail "the menu window was shown"
exit 0
