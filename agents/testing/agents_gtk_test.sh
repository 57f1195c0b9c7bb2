#!/bin/bash
# The agents on an X server and session bus of their own
# (scripts/with-display.sh), with the accessibility bus that GTK's bridge
# starts: clicks and keys posted with xdotool (XTest) over
# tvo-agent-testapp's window reach talvero-tap, whose lookups arrive in
# tvo-recording-front-end; talvero-select sends the PRIMARY selection
# (owned by xclip). Every wait is for a line of output.
# Usage: scripts/with-display.sh agents_gtk_test.sh TAP SELECT TESTAPP FRONT_END
tap=$1
select_tool=$2
testapp=$3
front_end=$4
. "$(dirname "$0")/../../tools/testing/tool_test_lib.sh"
export XDG_CONFIG_HOME="$folder/config"
export HOME="$folder/home"
export LANG=C.UTF-8 GDK_BACKEND=x11 GSETTINGS_BACKEND=memory
export LSAN_OPTIONS="suppressions=$(dirname "$0")/agent_leaks.supp"
mkdir -p "$XDG_CONFIG_HOME/talvero" "$HOME"
prefs="$XDG_CONFIG_HOME/talvero/org.talvero.Talvero.plist"

fail() {
  echo "FAILED: $1"
  for f in fe tap app; do
    [ -f "$folder/$f.out" ] && sed "s/^/  $f: /" "$folder/$f.out"
  done
  failures=$((failures + 1))
}
# Waits (at most 10 s) until FILE holds at least COUNT lines matching PATTERN.
wait_count() {
  local file=$1 pattern=$2 count=${3:-1}
  for _ in $(seq 1 1000); do
    [ "$(grep -c -- "$pattern" "$file" 2>/dev/null)" -ge "$count" ] && return 0
    sleep 0.01
  done
  return 1
}
opens() { grep -c '^open ' "$folder/fe.out"; }
last_open() { grep '^open ' "$folder/fe.out" | tail -n 1 | sed 's/^open t=[0-9]* //'; }
# The activations file, as the front end writes it (atomically).
write_prefs() {  # write_prefs <dict entries of the Activations array>
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>Activations</key><array>%s</array></dict></plist>\n' \
    "$1" >"$prefs.new" && mv "$prefs.new" "$prefs"
}

# The programs' own options.
check "tap --help" 0 "$tap" --help
expect "tap --help" "-install"
check "tap with a bad argument" 2 "$tap" --bogus
check "select --help" 0 "$select_tool" --help
# Without a display the tap says why and keeps running.
DISPLAY= "$tap" >/dev/null 2>"$folder/nodisplay.out" &
nodisplay=$!
wait_count "$folder/nodisplay.out" 'failed to create event tap: no X display' || fail "no log without a display"
kill "$nodisplay"; wait "$nodisplay" 2>/dev/null
check "install without a session bus" 255 env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$tap" -install
expect "install without a session bus" "making process trusted... failed"

# The paragraphs: a short one, one of 2,000 characters with a word in its
# middle, and one with quotes, a backslash, an accented letter and a
# character above U+FFFF.
long=""
while [ ${#long} -lt 1000 ]; do long+="Words run on and on here. "; done
long+="Zebra crossing ahead now. "
while [ ${#long} -lt 2000 ]; do long+="More words follow on. "; done
long=${long:0:2000}
printf '%s\n%s\n%s\n' 'The quick brown fox jumps over the lazy dog.' "$long" \
  'He said "hi" \ café 😀 end here' >"$folder/text.txt"

"$front_end" >"$folder/fe.out" 2>"$folder/fe.err" &
fe_pid=$!
wait_count "$folder/fe.out" '^ready$' || { fail "the recording front end did not start: $(cat "$folder/fe.err")"; exit 1; }
"$testapp" --text "$folder/text.txt" --mark fox --mark lazy --mark Zebra --mark end >"$folder/app.out" 2>"$folder/app.err" &
app_pid=$!
wait_count "$folder/app.out" '^ready$' || { fail "the test application did not start: $(cat "$folder/app.err")"; exit 1; }
point() { grep "^$1 " "$folder/app.out" | head -n 1 | awk '{print $(NF-1), $NF}'; }
read -r fox_x fox_y <<<"$(point 'mark fox')"
read -r lazy_x lazy_y <<<"$(point 'mark lazy')"
read -r zebra_x zebra_y <<<"$(point 'mark Zebra')"
read -r end_x end_y <<<"$(point 'mark end')"
read -r pass_x pass_y <<<"$(point password)"
read -r button_x button_y <<<"$(point button)"

# Accessibility off, then turned on by the agent.
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<false>' >/dev/null \
  || fail "accessibility could not be turned off"
check "install" 0 "$tap" -install
expect "install" "making process trusted... successful"
[ "$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.freedesktop.DBus.Properties.Get org.a11y.Status IsEnabled)" = "(<true>,)" ] || fail "install did not turn accessibility on"
check "install again" 0 "$tap" -install
expect "install again" "process is trusted, exiting"

"$tap" >/dev/null 2>"$folder/tap.out" &
tap_pid=$!
wait_count "$folder/tap.out" 'talvero-tap: ready$' || fail "the tap did not start"
grep -q 'armed mouse button 3 with Control$' "$folder/tap.out" || fail "the mouse activation is not armed"
grep -q 'armed keycode [0-9]* with Control+Super$' "$folder/tap.out" || fail "the keyboard activation is not armed"
# A second agent finds the combinations taken, says so and runs on.
"$tap" >/dev/null 2>"$folder/second.out" &
second=$!
wait_count "$folder/second.out" 'talvero-tap: ready$' || fail "the second tap did not start"
[ "$(grep -c 'Talvero activation failed to create event tap: .* is taken by another program' "$folder/second.out")" = 2 ] \
  || fail "the second tap did not report its grabs taken: $(cat "$folder/second.out")"
kill "$second"
wait "$second" || fail "the second tap did not end cleanly"

ctrl_click() {  # ctrl_click X Y [modifiers] [button]
  xdotool mousemove "$1" "$2" keydown "${3:-ctrl}" click "${4:-3}" keyup "${3:-ctrl}"
}
# Control-right-click on "fox". The application's accessibility may still
# be registering when it first draws: a click that found nothing is made
# again.
sent=0
for _ in 1 2 3 4 5; do
  ctrl_click "$fox_x" "$fox_y"
  if wait_count "$folder/fe.out" '^open ' 1; then sent=1; break; fi
done
[ "$sent" = 1 ] || fail "Control-right-click sent nothing"
[ "$(last_open)" = 'index=16 length=44 at=[fox jump] text=[The quick brown fox jumps over the lazy dog.]' ] \
  || fail "Control-right-click sent: $(last_open)"
# A plain click gets through; the Control-right-click before it did not.
xdotool mousemove "$lazy_x" "$lazy_y" click 1
wait_count "$folder/app.out" '^press text button=1' || fail "a plain click did not reach the application"
grep -q '^press text button=3' "$folder/app.out" && fail "the application got the Control-right-click"

n=$(opens)
xdotool mousemove "$end_x" "$end_y" key ctrl+super+b
wait_count "$folder/fe.out" '^open ' $((n + 1)) || fail "Control-Super-B sent nothing"
[ "$(last_open)" = 'index=22 length=30 at=[end here] text=[He said "hi" \\ café 😀 end here]' ] \
  || fail "Control-Super-B sent: $(last_open)"
grep -q '^key b ' "$folder/app.out" && fail "the application got Control-Super-B"

# A held key: the presses the server's auto-repeat adds while it is down
# look nothing up (the agent says so once it has had one); the key's next
# press does. The click after them tells when the agent has handled them
# all: its lookup must be the third.
n=$(opens)
xdotool mousemove "$end_x" "$end_y" keydown ctrl+super+b
wait_count "$folder/tap.out" 'the keyboard activation is held: its repeats look nothing up' \
  || fail "no repeated press of the held Control-Super-B was told apart"
xdotool keyup ctrl+super+b key ctrl+super+b
ctrl_click "$zebra_x" "$zebra_y"
wait_count "$folder/fe.out" '^open ' $((n + 3)) || fail "a held Control-Super-B and a click sent $(($(opens) - n)) lookups"
held=$(grep '^open ' "$folder/fe.out" | sed -n "$((n + 1)),$((n + 3))p" | sed 's/^open t=[0-9]* //; s/ text=.*//')
pressed_twice='index=22 length=30 at=[end here]
index=22 length=30 at=[end here]'
[ "$(head -n 2 <<<"$held")" = "$pressed_twice" ] && [[ $(sed -n 3p <<<"$held") == *' at=[Zebra cr]' ]] \
  || fail "a held Control-Super-B looked up other than once a press: $held"
grep -q '^key b ' "$folder/app.out" && fail "the application got the held Control-Super-B"

n=$(opens)
ctrl_click "$zebra_x" "$zebra_y"
wait_count "$folder/fe.out" '^open ' $((n + 1)) || fail "the long paragraph sent nothing"
got=$(last_open)
[[ $got =~ ^index=([0-9]+)\ length=([0-9]+)\ at=\[Zebra\ cr\]\ text=\[(.*)\]$ ]] || fail "the long paragraph sent: $got"
length=${BASH_REMATCH[2]}
cut_text=${BASH_REMATCH[3]}
[ "$length" -le 500 ] && [ "$length" -ge 400 ] || fail "the long paragraph was cut to $length characters"
[[ $long == *"$cut_text"* ]] || fail "the text sent is not a piece of the paragraph"

# Shift-Control-right-click does not match: the application gets it.
n=$(opens)
ctrl_click "$fox_x" "$fox_y" shift+ctrl
wait_count "$folder/app.out" '^press text button=3 state=shift+control$' || fail "Shift-Control-right-click did not reach the application"
# Caps Lock on still matches.
xdotool key Caps_Lock
ctrl_click "$fox_x" "$fox_y"
wait_count "$folder/fe.out" '^open ' $((n + 1)) || fail "Control-right-click with Caps Lock sent nothing"
xdotool key Caps_Lock
[ "$(opens)" = $((n + 1)) ] || fail "Shift-Control-right-click sent a lookup"
grep -q '^press text button=3 state=lock+control' "$folder/app.out" && fail "the application got the click with Caps Lock"

# A hung application: the agent gives up on it within its call timeout
# and reads it again once it answers.
kill -STOP "$app_pid"
ctrl_click "$fox_x" "$fox_y"
wait_count "$folder/tap.out" 'the application under the pointer does not answer' || fail "the hung application was not given up on"
kill -CONT "$app_pid"
n=$(opens)
ctrl_click "$fox_x" "$fox_y"
wait_count "$folder/fe.out" '^open ' $((n + 1)) || fail "nothing sent once the application answered again"
# A button sends its name without an index; the password entry nothing.
n=$(opens)
ctrl_click "$button_x" "$button_y"
wait_count "$folder/fe.out" '^open ' $((n + 1)) || fail "the button sent nothing"
[ "$(last_open)" = 'index=-1 length=7 at=[] text=[Look Up]' ] || fail "the button sent: $(last_open)"
n=$(opens)
ctrl_click "$pass_x" "$pass_y"
wait_count "$folder/tap.out" 'a password field is under the pointer' || fail "the password entry was not refused"

# New activations: Control-Alt-left-click. A PreferencesChanged from
# another program than the front end changes nothing.
write_prefs '<dict><key>name</key><string>mouse</string><key>on</key><true/><key>button</key><integer>0</integer><key>flags</key><integer>12</integer></dict>'
gdbus emit --session --object-path /org/talvero/Talvero --signal org.talvero.Talvero.PreferencesChanged "'Activations'" >/dev/null
wait_count "$folder/tap.out" 'ignored PreferencesChanged from' || fail "a forged PreferencesChanged was not ignored"
ctrl_click "$fox_x" "$fox_y"
wait_count "$folder/fe.out" '^open ' $((n + 1)) || fail "the forged signal changed the activations"
[ "$(opens)" = $((n + 1)) ] || fail "the password entry sent a lookup"
kill -USR1 "$fe_pid"
wait_count "$folder/tap.out" 'preferences read: re-armed' || fail "the front end's PreferencesChanged did not re-arm"
ctrl_click "$fox_x" "$fox_y"
wait_count "$folder/app.out" '^press text button=3 state=control$' || fail "the old activation still holds"
n=$(opens)
ctrl_click "$fox_x" "$fox_y" ctrl+alt 1
wait_count "$folder/fe.out" '^open ' $((n + 1)) || fail "the new activation sent nothing"
[ "$(last_open)" = 'index=16 length=44 at=[fox jump] text=[The quick brown fox jumps over the lazy dog.]' ] \
  || fail "the new activation sent: $(last_open)"

# talvero-select: the selection, unchanged and without an index; nothing
# with the selection lookup off.
n=$(opens)
printf 'sel "q" \\ é 😀' | xclip -selection primary -i -quiet >/dev/null 2>&1 &
xclip_pid=$!
wait_until_owned() {
  for _ in $(seq 1 500); do
    xclip -selection primary -o >/dev/null 2>&1 && return 0
    sleep 0.01
  done
  return 1
}
wait_until_owned || fail "xclip did not take the selection"
check "select" 0 "$select_tool"
wait_count "$folder/fe.out" '^open ' $((n + 1)) || fail "talvero-select sent nothing"
[ "$(last_open)" = 'index=-1 length=13 at=[] text=[sel "q" \\ é 😀]' ] || fail "talvero-select sent: $(last_open)"
write_prefs '<dict><key>name</key><string>contextual</string><key>on</key><false/></dict>'
check "select with the lookup off" 0 "$select_tool"
expect "select with the lookup off" "is off"
[ "$(opens)" = $((n + 1)) ] || fail "talvero-select sent with the lookup off"
kill "$xclip_pid" 2>/dev/null

# Without the front end: the first failure of an outage is logged, the
# next is not; after a lookup that got through, a new outage is logged
# again.
kill "$fe_pid"
wait "$fe_pid" 2>/dev/null
unanswered() { grep -c 'Talvero did not answer' "$folder/tap.out"; }
sending() { grep -c 'sending [0-9]* bytes' "$folder/tap.out"; }
s0=$(sending)
ctrl_click "$fox_x" "$fox_y" ctrl+alt 1
wait_count "$folder/tap.out" 'Talvero did not answer' 1 || fail "no log when the front end is away"
ctrl_click "$fox_x" "$fox_y" ctrl+alt 1
wait_count "$folder/tap.out" 'sending [0-9]* bytes' $((s0 + 2)) || fail "the second lookup was not sent"
"$front_end" >"$folder/fe2.out" 2>"$folder/fe.err" &
fe_pid=$!
wait_count "$folder/fe2.out" '^ready$' || fail "the recording front end did not start again"
ctrl_click "$fox_x" "$fox_y" ctrl+alt 1
wait_count "$folder/fe2.out" '^open ' 1 || fail "no lookup once the front end was back"
[ "$(unanswered)" = 1 ] || fail "one outage was logged $(unanswered) times"
kill "$fe_pid"
wait "$fe_pid" 2>/dev/null
ctrl_click "$fox_x" "$fox_y" ctrl+alt 1
wait_count "$folder/tap.out" 'Talvero did not answer' 2 || fail "a new outage was not logged"

kill "$tap_pid"
wait "$tap_pid" || fail "the tap did not end cleanly"
grep -q 'hunter2\|secret\|quick\|Zebra' "$folder/tap.out" && fail "the tap logged text it read"
kill "$app_pid"
wait "$app_pid" 2>/dev/null
exit "$failures"
