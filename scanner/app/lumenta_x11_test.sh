#!/bin/bash
# lumenta --output x11 into tvo-pasteclient on an X server of its own
# (scripts/with-display.sh), in a private XDG home: a recognized line arrives as the
# client's pasted text (the bare window and GTK's view), image mode pastes
# the line image upright, online mode pastes the first word and presses the
# keypad's Enter, the pen's function button pastes the next word each time
# and wraps to the first, and a terminal in front gets no Enter.
# Usage: scripts/with-display.sh lumenta_x11_test.sh LUMENTA PASTECLIENT SCRIPTED_OCRKIT_DIR PEN_LIBRARY PENSTREAM
lumenta=$1
client=$2
ocrkit_double=$3
pen_library=$4
penstream=$5
. "$(dirname "$0")/../../tools/testing/tool_test_lib.sh"
. "$(dirname "$0")/lumenta_display_lib.sh"
export XDG_CONFIG_HOME="$folder/config"
export HOME="$folder/home"
export LANG=C
# GTK without the accessibility bus or a settings daemon to wait for.
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
export TVO_STYLO_PORT="org.talvero.test.lumenta-x11.$$"

# A 40x12 grey line, wider than high, as the pen writes it.
python3 "$(dirname "$0")/make_line_bmp.py" 40 12 "$folder/line.bmp"

# One pass: the client (CLIENT_ARGS) takes the focus, lumenta runs with
# the rest of the arguments until the client has printed EVENTS events
# (or lumenta has logged UNTIL).
pass() {
  local what=$1 events=$2
  shift 2
  : >"$folder/client.out"
  # shellcheck disable=SC2086
  "$client" --count "$events" $CLIENT_ARGS >"$folder/client.out" 2>&1 &
  local client_pid=$!
  wait_for "$folder/client.out" ' ready$' || { fail "$what: the client did not start"; kill "$client_pid"; return; }
  # Emptied before the start, so that UNTIL is never found in the last
  # pass's lines.
  : >"$folder/run.out"
  "$lumenta" --headless --output x11 --pen-library "$pen_library" "$@" >"$folder/run.out" 2>&1 &
  local pid=$!
  # The client ends after its events (or is stopped after 5 s); with
  # UNTIL, it stays until lumenta has logged that.
  if [ -n "${UNTIL:-}" ]; then
    wait_for "$folder/run.out" "$UNTIL"
    wait_for "$folder/client.out" ' text '
  else
    for _ in $(seq 1 500); do
      kill -0 "$client_pid" 2>/dev/null || break
      sleep 0.01
    done
  fi
  kill "$client_pid" 2>/dev/null
  wait "$client_pid" 2>/dev/null
  kill -TERM "$pid"
  wait "$pid" || fail "$what: lumenta exit $?"
}

# Text through the real clipboard, character for character.
CLIENT_ARGS="" TVO_TEST_OCRKIT="Grüße, world {20AC}" \
  pass "text" 1 --lib-dir "$ocrkit_double" --feed "$folder/line.bmp" --lang en
grep -q ' text Grüße, world €$' "$folder/client.out" || fail "text: not pasted"
grep -q '^pasted "Grüße, world €", ctrl+v$' "$folder/run.out" || fail "text: not logged"

# GTK pastes it itself.
CLIENT_ARGS="--gtk" TVO_TEST_OCRKIT="Hello, GTK" \
  pass "gtk" 1 --lib-dir "$ocrkit_double" --feed "$folder/line.bmp" --lang en
grep -q ' text Hello, GTK$' "$folder/client.out" || fail "gtk: not pasted"

# Image mode: the line image, upright, as PNG.
mkdir "$folder/images"
CLIENT_ARGS="--image --image-dir $folder/images" TVO_TEST_OCRKIT="unused" \
  pass "image" 1 --lib-dir "$ocrkit_double" --feed "$folder/line.bmp" --mode image
grep -q ' image 40x12 ' "$folder/client.out" || fail "image: not pasted 40x12"
python3 - "$folder/images/paste-1.png" "$folder/line.bmp" <<'PY' || fail "image: pixels differ from the line"
import sys, zlib, struct
png = open(sys.argv[1], "rb").read()
at, idat = 8, b""
while at < len(png):
    n, kind = struct.unpack(">I4s", png[at:at + 8])
    if kind == b"IDAT": idat += png[at + 8:at + 8 + n]
    at += 12 + n
raw = zlib.decompress(idat)
w, h = 40, 12
bmp = open(sys.argv[2], "rb").read()[14 + 40 + 1024:]
stride = (w + 3) // 4 * 4
def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c
prior = bytes(w)
for y in range(h):
    kind, row = raw[y * (w + 1)], bytearray(raw[y * (w + 1) + 1:(y + 1) * (w + 1)])
    for x in range(w):
        a = row[x - 1] if x else 0
        b, c = prior[x], prior[x - 1] if x else 0
        row[x] = (row[x] + [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]) & 255
    prior = bytes(row)
    # The bitmap's rows go bottom first; the PNG's top first.
    assert prior == bmp[(h - 1 - y) * stride:(h - 1 - y) * stride + w], y
PY

# Online: the first word, then the keypad's Enter.
CLIENT_ARGS="" pass "online" 2 --feed-text "the cat" --online --lang 110 --mode text
grep -q ' text the$' "$folder/client.out" && grep -q ' KP_Enter$' "$folder/client.out" || fail "online: word and Enter"
grep -q '^KP_Enter (word)$' "$folder/run.out" || fail "online: Enter not logged"

# Online from the pen: the first word, then one word a press of the
# function button, back to the first after the last, each with its Enter.
"$penstream" --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --text "the cat" --buttons \
  --function-presses 2 --out "$folder/pass.stream" 2>/dev/null
TVO_PEN_SIMULATION="stream=$folder/pass.stream" TVO_TEST_OCRKIT="the cat" CLIENT_ARGS="" \
  pass "pen online" 6 --lib-dir "$ocrkit_double" --online --lang en
got=$(sed -n 's/^[0-9.]* \(text .*\|KP_Enter\)$/\1/p' "$folder/client.out" | tr '\n' ,)
[ "$got" = "text the,KP_Enter,text cat,KP_Enter,text the,KP_Enter," ] || fail "pen online: the client got '$got'"

# A terminal in front: the word, but no Enter that would run it.
# The client stays in front until lumenta has decided about the Enter.
UNTIL='Enter' CLIENT_ARGS="--class XTerm" pass "terminal" 2 --feed-text "rm -rf" --online --lang 110 --mode text
grep -q ' text rm$' "$folder/client.out" || fail "terminal: word not pasted"
grep -q ' KP_Enter$' "$folder/client.out" && fail "terminal: got an Enter"
grep -q '^no Enter (word): a terminal (XTerm) is in front$' "$folder/run.out" || fail "terminal: not logged"

# No display: a clear failure.
DISPLAY= check "no display" 1 "$lumenta" --headless --output x11
expect "no display" "cannot open the X display"

[ "$failures" -eq 0 ] && echo "all lumenta x11 checks passed"
exit "$failures"
