#!/bin/bash
# lumenta --headless end to end, in a private XDG home: the first start
# writes the default settings (the golden file), a second start reads them,
# SIGTERM ends it quickly with the threads joined and the settings written,
# fed line bitmaps are queued and reported, passes of the simulated pen are
# pasted and its function button steps through the words, a missing pen
# ends it with the hardware alert, and the command line follows the tools'
# contract.
# Usage: lumenta_tool_test.sh LUMENTA GOLDEN_SETTINGS SCRIPTED_OCRKIT_DIR PEN_LIBRARY PENSTREAM PENDEMO
lumenta=$1
golden=$2
ocrkit_double=$3
pen_library=$4
penstream=$5
pendemo=$6
. "$(dirname "$0")/../../tools/testing/tool_test_lib.sh"

export XDG_CONFIG_HOME="$folder/config"
export HOME="$folder/home"
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C
settings="$XDG_CONFIG_HOME/lumenta/LMLUPenConfig.xml"
# A simulated pen that is plugged in and sends nothing, on a port of this
# test's own.
export TVO_PEN_SIMULATION=plugged=1
export TVO_STYLO_PORT="org.talvero.test.lumenta.$$"

# Starts lumenta in the background (standard input from $start_input) with
# its output in $folder/run.out and waits until it has started; $pid is its
# process.
start() {
  # Emptied here, not by the redirection: the child opens it only once it
  # runs, and until then the wait below would read the last start's lines.
  : >"$folder/run.out"
  "$lumenta" --headless --pen-library "$pen_library" "$@" <"${start_input:-/dev/null}" >"$folder/run.out" \
    2>"$folder/run.err" &
  pid=$!
  for _ in $(seq 1 500); do
    grep -q '^\([0-9.]* \)\{0,1\}started' "$folder/run.out" && return 0
    sleep 0.01
  done
  echo "FAILED: lumenta did not start: $(cat "$folder/run.out" "$folder/run.err")"
  failures=$((failures + 1))
}

# Sends SIGTERM and checks that lumenta ends cleanly. How fast it stops is a
# figure for the benchmarks, not for this test: the sanitizer build on a
# loaded machine takes longer than a shipped program. The bound here only
# catches a stop that hangs.
stop_cleanly() {
  local what=$1 begin end status
  begin=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  end=$(date +%s%N)
  [ "$status" -eq 0 ] || { echo "FAILED: $what: exit $status"; failures=$((failures + 1)); }
  [ $(((end - begin) / 1000000)) -lt 5000 ] \
    || { echo "FAILED: $what: took $(((end - begin) / 1000000)) ms to stop"; failures=$((failures + 1)); }
  tail -n 1 "$folder/run.out" | grep -q '^stopped$' \
    || { echo "FAILED: $what: no 'stopped' at the end"; cat "$folder/run.out"; failures=$((failures + 1)); }
}

# First start: the default settings written, in a folder made for the user.
# These starts take their libraries from the test's folder, not the build's
# word lists, which the sanitizers' check at exit would go over too.
start --lib-dir "$ocrkit_double"
stop_cleanly "first start"
cmp -s "$settings" "$golden" || { echo "FAILED: first start: settings differ from the golden file"; diff "$golden" "$settings"; failures=$((failures + 1)); }
grep -q "started: settings $settings, interface language 3" "$folder/run.out" \
  || { echo "FAILED: first start: $(cat "$folder/run.out")"; failures=$((failures + 1)); }
grep -q '^tool window shown$' "$folder/run.out" \
  || { echo "FAILED: first start: no tool window: $(cat "$folder/run.out")"; failures=$((failures + 1)); }
[ "$(stat -c %a "$XDG_CONFIG_HOME/lumenta")" = 700 ] || { echo "FAILED: the settings folder is not private"; failures=$((failures + 1)); }

# Second start reads them: a changed value survives, and the interface
# language follows the environment, not the file.
sed -i 's|<key>Recogn_lang</key>|&|; /<key>Recogn_lang<\/key>/{n;s|100|150|}' "$settings"
LANG=fr_FR.UTF-8 start --lib-dir "$ocrkit_double"
stop_cleanly "second start"
grep -q "interface language 4" "$folder/run.out" || { echo "FAILED: LANG=fr_FR.UTF-8 is not French"; failures=$((failures + 1)); }
grep -A1 '<key>Recogn_lang</key>' "$settings" | grep -q '<string>150</string>' \
  || { echo "FAILED: second start did not keep Recogn_lang 150"; cat "$settings"; failures=$((failures + 1)); }
grep -A1 '<key>UI Lang</key>' "$settings" | grep -q '<string>4</string>' \
  || { echo "FAILED: second start did not write UI Lang 4"; failures=$((failures + 1)); }

# A fed line is queued and reported; SIGINT ends it as well.
printf 'BM' >"$folder/bad.bmp"
python3 "$(dirname "$0")/make_line_bmp.py" 20 4 "$folder/line.bmp"
start_input="$folder/line.bmp" start --feed "$folder/line.bmp" --feed -
for _ in $(seq 1 500); do
  [ "$(grep -c 'image: recognition not available' "$folder/run.out")" -eq 2 ] && break
  sleep 0.01
done
kill -INT "$pid"
wait "$pid" || { echo "FAILED: SIGINT: exit $?"; failures=$((failures + 1)); }
[ "$(grep -c '^queued image 1158 bytes$' "$folder/run.out")" -eq 2 ] || { echo "FAILED: feed"; cat "$folder/run.out"; failures=$((failures + 1)); }
[ "$(grep -c 'image: recognition not available' "$folder/run.out")" -eq 2 ] || { echo "FAILED: feed report"; cat "$folder/run.out"; failures=$((failures + 1)); }
grep -q '^stopping on SIGINT$' "$folder/run.out" || { echo "FAILED: SIGINT"; failures=$((failures + 1)); }

# Runs lumenta with ARGS until LINE shows in its output ($times times, 1
# unless set; or 5 s), then stops it with SIGTERM.
run_until() {
  local line=$1
  shift
  start "$@"
  for _ in $(seq 1 500); do
    [ "$(grep -c -- "$line" "$folder/run.out")" -ge "${times:-1}" ] && break
    sleep 0.01
  done
  kill -TERM "$pid"
  wait "$pid" || { echo "FAILED: $*: exit $?"; failures=$((failures + 1)); }
}

# Recognized through the scripted entry library, the line is pasted.
TVO_TEST_OCRKIT="Hello world" run_until '^pasted' --lib-dir "$ocrkit_double" --feed "$folder/line.bmp" --lang en
grep -q '^pasted "Hello world", ctrl+v$' "$folder/run.out" || { echo "FAILED: recognized paste"; cat "$folder/run.out"; failures=$((failures + 1)); }
# A failed recognition pastes nothing, not the line before it again.
printf 'Hello\nstatus=-101;\n' >"$folder/script"
TVO_TEST_OCRKIT_SCRIPT="$folder/script" run_until 'recognition failed' --lib-dir "$ocrkit_double" \
  --feed "$folder/line.bmp" --feed "$folder/line.bmp"
[ "$(grep -c '^pasted' "$folder/run.out")" -eq 1 ] || { echo "FAILED: failed recognition pasted"; cat "$folder/run.out"; failures=$((failures + 1)); }
# Online: the first word with the keypad's Enter and its highlight.
run_until '^highlight' --feed-text "the cat" --online --lang 110
grep -q '^pasted "the", ctrl+v$' "$folder/run.out" && grep -q '^KP_Enter (word)$' "$folder/run.out" \
  && grep -q '^highlight 0,0,29,15$' "$folder/run.out" || { echo "FAILED: online word"; cat "$folder/run.out"; failures=$((failures + 1)); }

# A pass of the simulated pen: its line is pasted; in online mode the
# function button pastes the next word each time, back to the first after
# the last; otherwise it is an Enter.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
"$penstream" --font "$font" --text "the cat" --buttons --function-presses 3 --out "$folder/pass.stream" 2>/dev/null
TVO_PEN_SIMULATION="stream=$folder/pass.stream" TVO_TEST_OCRKIT="the cat" times=4 \
  run_until ' highlight ' --lib-dir "$ocrkit_double" --online --lang en --trace
words=$(sed -n 's/^[0-9.]* pasted "\(.*\)", ctrl+v$/\1/p' "$folder/run.out" | tr '\n' ,)
[ "$words" = "the,cat,the,cat," ] || { echo "FAILED: pen online: pasted '$words'"; cat "$folder/run.out"; failures=$((failures + 1)); }
[ "$(grep -c ' KP_Enter (word)$' "$folder/run.out")" -eq 4 ] && [ "$(grep -c ' button up $' "$folder/run.out")" -eq 3 ] \
  || { echo "FAILED: pen online: Enters and buttons"; cat "$folder/run.out"; failures=$((failures + 1)); }
# The pen's stop is stamped before its line is queued.
sed -n 's/^[0-9.]* \(pen stop\|queued image\).*/\1/p' "$folder/run.out" | tr '\n' , | grep -q '^pen stop,queued image,$' \
  || { echo "FAILED: pen online: no stop before the image"; cat "$folder/run.out"; failures=$((failures + 1)); }
"$penstream" --font "$font" --text "the cat" --function-presses 1 --out "$folder/one.stream" 2>/dev/null
TVO_PEN_SIMULATION="stream=$folder/one.stream" TVO_TEST_OCRKIT="the cat" \
  run_until '^KP_Enter (btn msg)$' --lib-dir "$ocrkit_double" --lang en
grep -q '^pasted "the cat", ctrl+v$' "$folder/run.out" && grep -q '^KP_Enter (btn msg)$' "$folder/run.out" \
  || { echo "FAILED: pen: the line and the button's Enter"; cat "$folder/run.out"; failures=$((failures + 1)); }

# No pen, a pen another process holds, or no pen framework: the hardware
# alert (messages 3, 5 and 7), and status 1. The check waits 0.1 s here in
# place of a second, and the word lists are not loaded.
alert='^alert "Hardware Error!" "Can.t detect Lumenta hardware. Be sure that Lumenta hardware has been connected." \[OK\]$'
TVO_PEN_SIMULATION=plugged=0 TVO_LUMENTA_HARDWARE_CHECK_MS=100 check "no pen" 1 timeout 10 "$lumenta" --headless \
  --pen-library "$pen_library" --lib-dir "$ocrkit_double"
expect "no pen" "$alert"
TVO_PEN_SIMULATION=plugged=1 "$pendemo" --library "$pen_library" --out "$folder" --turns 1000 \
  >"$folder/pendemo.out" 2>&1 &
holder=$!
for _ in $(seq 1 500); do
  grep -q '^connect 0$' "$folder/pendemo.out" && break
  sleep 0.01
done
TVO_LUMENTA_HARDWARE_CHECK_MS=100 check "pen held" 1 timeout 10 "$lumenta" --headless --pen-library "$pen_library" \
  --lib-dir "$ocrkit_double"
expect "pen held" "pen framework not opened (status 1)"
expect "pen held" "$alert"
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
check "no framework" 1 timeout 10 "$lumenta" --headless --pen-library "$folder/none.so" --lib-dir "$ocrkit_double"
expect "no framework" "none.so: cannot open shared object file"
expect "no framework" "$alert"

# --trace stamps each event, the fed line's "queued" first; --keep-images
# keeps the delivered line image as it was queued.
mkdir "$folder/kept"
TVO_TEST_OCRKIT="Hi" run_until 'pasted' --lib-dir "$ocrkit_double" --feed "$folder/line.bmp" --trace \
  --keep-images "$folder/kept"
grep -vq '^[0-9]*\.[0-9]\{6\} ' "$folder/run.out" && { echo "FAILED: --trace: unstamped lines"; cat "$folder/run.out"; failures=$((failures + 1)); }
grep -q "^[0-9.]* queued $folder/line.bmp\$" "$folder/run.out" && grep -q '^[0-9.]* pasted "Hi", ctrl+v$' "$folder/run.out" \
  || { echo "FAILED: --trace"; cat "$folder/run.out"; failures=$((failures + 1)); }
cmp -s "$folder/kept/line-0001.bmp" "$folder/line.bmp" || { echo "FAILED: --keep-images"; ls "$folder/kept"; failures=$((failures + 1)); }
check "keep-images missing" 1 "$lumenta" --headless --keep-images "$folder/none"
expect "keep-images missing" "none: No such file or directory"
# --lang and --mode are for the run: the settings keep their own values.
cp "$settings" "$folder/settings.before"
run_until '^pasted image' --feed-text "x" --mode image --lang fr
cmp -s "$settings" "$folder/settings.before" || { echo "FAILED: --lang/--mode were saved"; diff "$folder/settings.before" "$settings"; failures=$((failures + 1)); }
# A damaged settings file is kept aside and the defaults are written.
echo "not a property list" >"$settings"
check "damaged settings" 0 "$lumenta" --headless --strings
expect "damaged settings" "LMLUPenConfig.xml.bad"
cmp -s "$settings" "$golden" || { echo "FAILED: damaged settings were not replaced by the defaults"; failures=$((failures + 1)); }
grep -q "not a property list" "$settings.bad" || { echo "FAILED: the damaged file was not kept"; failures=$((failures + 1)); }

# An unwritable settings folder: reported, and the run still stops cleanly.
touch "$folder/plainfile"
check "unwritable settings" 0 "$lumenta" --headless --config-dir "$folder/plainfile/sub" --strings
expect "unwritable settings" "the settings are not saved: .*plainfile/sub/LMLUPenConfig.xml.*Not a directory"

# Strings and the command line.
run_table "$lumenta" <<'ROWS'
help|0|^usage: lumenta|--help
version|0|^lumenta [0-9]|--version
strings in English|0|^79	Scan Image Direction:$|--headless --strings
strings by name|0|^2	Lumenta$|--headless --strings fr
strings by number|0|^30	Français$|--headless --strings 9
unknown language|2|unknown interface language 'xx'|--headless --strings xx
language without strings|2|LANG is given only with --strings|--headless fr
missing feed|1|nothing.bmp: No such file or directory|--headless --feed /nonexistent/nothing.bmp
folder feed|1|Is a directory|--headless --feed /
unknown option|2|--help|--headless --frobnicate
unknown recognition language|2|'xx' is not a recognition language|--headless --lang xx
unknown mode|2|neither text nor image|--headless --mode pdf
ROWS
DISPLAY= WAYLAND_DISPLAY= check "windows without a display" 1 "$lumenta" --lib-dir "$ocrkit_double"
expect "windows without a display" "Cannot start GTK"
check "damaged feed" 1 "$lumenta" --headless --feed "$folder/bad.bmp"
expect "damaged feed" "bad.bmp: shorter than the bitmap headers"
python3 - "$folder/huge.bmp" <<'PY'
import struct, sys
w, h = 2048, 1024
rows = bytes(w * h)
head = struct.pack("<2sIHHI", b"BM", 14 + 40 + 1024 + len(rows), 0, 0, 14 + 40 + 1024)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 11811, 11811, 0, 0)
open(sys.argv[1], "wb").write(head + info + bytes(1024) + rows)
PY
check "feed beyond the ring" 1 "$lumenta" --headless --feed "$folder/huge.bmp"
expect "feed beyond the ring" "huge.bmp: 2098230 bytes, more than the queue takes (2093055)"

[ "$failures" -eq 0 ] && echo "lumenta: all checks passed"
exit "$failures"
