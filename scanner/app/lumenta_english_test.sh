#!/bin/bash
# English lines end to end, on an X server of its own (scripts/with-display.sh)
# and in a private XDG home: paced passes of the simulated pen over rendered
# lines, read by the shipped recognition libraries and pasted by lumenta
# through the X11 CLIPBOARD into tvo-pasteclient. Each pasted text must be,
# character for character, what tvo-ocrline reads from the same delivered
# line image (--keep-images): the chain loses and adds nothing on the way,
# whatever the recognizer's own accuracy. The same holds for GTK's text
# view, and online, where each word goes with the keypad's Enter and its
# highlight covers the word's ink in the line image.
# Usage: scripts/with-display.sh lumenta_english_test.sh LUMENTA PASTECLIENT RECOGNITION_DIR PEN_LIBRARY PENSTREAM OCRLINE
lumenta=$1
client=$2
recognition=$3
pen_library=$4
penstream=$5
ocrline=$6
here=$(dirname "$0")
. "$here/../../tools/testing/tool_test_lib.sh"
. "$here/lumenta_display_lib.sh"
export XDG_CONFIG_HOME="$folder/config" HOME="$folder/home" LANG=C
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
export TVO_STYLO_PORT="org.talvero.test.lumenta-english.$$"
# Three times the pen's usual frame rate: the same passes in a third of the time.
pen=(--font /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf --stamp-step 5000)

# Passes of STREAM into the client (CLIENT_ARGS) until it has printed
# EVENTS events (at most 10 s); the delivered lines are kept in
# $folder/WHAT.
run() {
  local what=$1 events=$2 stream=$3
  shift 3
  rm -rf "${folder:?}/$what"
  mkdir "$folder/$what"
  : >"$folder/client.out"
  # shellcheck disable=SC2086
  "$client" --count "$events" $CLIENT_ARGS >"$folder/client.out" 2>&1 &
  local client_pid=$!
  wait_for "$folder/client.out" ' ready$' || { fail "$what: the client did not start"; kill "$client_pid"; return; }
  TVO_PEN_SIMULATION="stream=$stream,paced=1" "$lumenta" --headless --output x11 --pen-library "$pen_library" \
    --lib-dir "$recognition" --lang en --keep-images "$folder/$what" "$@" >"$folder/run.out" 2>&1 &
  local pid=$!
  for _ in $(seq 1 1000); do
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.01
  done
  kill "$client_pid" 2>/dev/null
  wait "$client_pid" 2>/dev/null
  kill -TERM "$pid"
  wait "$pid" || fail "$what: lumenta exit $?"
}

# What tvo-ocrline reads from each kept line of WHAT, one line each.
read_kept() {
  for image in "$folder/$1"/line-*.bmp; do
    "$ocrline" --lib "$recognition" --lang en --text "$image" || echo "(tvo-ocrline failed on $image)"
  done
}

# Several lines, one pass each, a pause between them.
printf '%s\n' "The quick brown fox jumps over the lazy dog" "Pack my box with five dozen jugs" \
  "A pen pass pasted into a window" >"$folder/lines.txt"
bash "$here/make_passes.sh" "$penstream" "$folder/lines.stream" 200 "$folder/lines.txt" -- "${pen[@]}"
CLIENT_ARGS="" run text 3 "$folder/lines.stream"
read_kept text >"$folder/read.txt"
sed -n 's/^[0-9.]* text //p' "$folder/client.out" >"$folder/pasted.txt"
[ "$(wc -l <"$folder/read.txt")" -eq 3 ] || fail "text: $(wc -l <"$folder/read.txt") lines kept, not 3"
# A kept line is a BMP file of the size its header gives, as other readers
# of BMP files want it, not the queue's rounded size.
for image in "$folder"/text/line-*.bmp; do
  [ "$(stat -c %s "$image")" -eq "$(od -An -tu4 -j2 -N4 "$image" | tr -d ' ')" ] || fail "text: $image: not its own size"
done
cmp -s "$folder/read.txt" "$folder/pasted.txt" || fail "text: pasted $(cat -A "$folder/pasted.txt") but read $(cat -A "$folder/read.txt")"

# GTK's view pastes the same.
head -n 1 "$folder/lines.txt" >"$folder/one.txt"
bash "$here/make_passes.sh" "$penstream" "$folder/one.stream" 0 "$folder/one.txt" -- "${pen[@]}"
CLIENT_ARGS="--gtk" run gtk 1 "$folder/one.stream"
[ "$(sed -n 's/^[0-9.]* text //p' "$folder/client.out")" = "$(read_kept gtk)" ] || fail "gtk: not the text read"

# Online: a word, its Enter and its highlight each time, the function
# button stepping to the next word and back to the first.
echo "the cat sat" >"$folder/words.txt"
bash "$here/make_passes.sh" "$penstream" "$folder/words.stream" 0 "$folder/words.txt" -- "${pen[@]}" \
  --buttons --function-presses 3
CLIENT_ARGS="" run online 8 "$folder/words.stream" --online
read -r -a words <<<"$(read_kept online)"
want=""
for k in 0 1 2 0; do want+="text ${words[$k]:-?},KP_Enter,"; done
got=$(sed -n 's/^[0-9.]* \(text .*\|KP_Enter\)$/\1/p' "$folder/client.out" | tr '\n' ,)
[ "${#words[@]}" -eq 3 ] && [ "$got" = "$want" ] || fail "online: the client got '$got', not '$want'"
sed -n 's/^highlight //p' "$folder/run.out" >"$folder/highlights.txt"
python3 - "$folder/online/line-0001.bmp" "$folder/highlights.txt" 3 <<'PY' || fail "online: the highlights miss the words"
# Each highlight (left, top, right, bottom, rows from the top) must hold the
# ink of its word, found as the runs of inked columns split at the widest
# gaps, to within a pixel of the letters' grey edges.
import struct, sys
bmp = open(sys.argv[1], "rb").read()
offset, = struct.unpack("<I", bmp[10:14])
w, h = struct.unpack("<ii", bmp[18:26])
stride = (w + 3) // 4 * 4
ink = [[bmp[offset + (h - 1 - y) * stride + x] < 128 for x in range(w)] for y in range(h)]
cols = [x for x in range(w) if any(ink[y][x] for y in range(h))]
gaps = sorted(range(1, len(cols)), key=lambda i: cols[i] - cols[i - 1], reverse=True)[:int(sys.argv[3]) - 1]
cuts = [0] + sorted(gaps) + [len(cols)]
boxes = []
for a, b in zip(cuts, cuts[1:]):
    xs = cols[a:b]
    ys = [y for y in range(h) if any(ink[y][x] for x in xs)]
    boxes.append((xs[0], ys[0], xs[-1], ys[-1]))
lights = [tuple(map(int, line.split(","))) for line in open(sys.argv[2])]
assert len(lights) == 4, lights
for k, light in enumerate(lights):
    box = boxes[k % len(boxes)]
    l, t, r, b = light
    assert l <= box[0] + 1 and t <= box[1] + 1 and r >= box[2] - 1 and b >= box[3] - 1, (k, light, box)
    # and no more than the word: not reaching the next word's ink
    if k % len(boxes) + 1 < len(boxes): assert r < boxes[k % len(boxes) + 1][0], (k, light, boxes)
PY

[ "$failures" -eq 0 ] && echo "lumenta english: all checks passed"
exit "$failures"
