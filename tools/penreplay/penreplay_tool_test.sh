#!/usr/bin/env bash
# tvo-penstream writes passes over a table of cases; tvo-penreplay --image must turn
# each into one delivered line image, written as a 1-bit BMP.
set -euo pipefail
penstream=$1
penreplay=$2
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
. "$(dirname "$0")/../testing/tool_test_lib.sh"
work=$folder
fail() { echo "FAIL: $*" >&2; exit 1; }

# pass options | the image's code: at 10 degrees the line drifts out of the
# window within 300 pixels, and the image says it was cut there (3).
cases=(
  "--skew -10 --end 360|3"
  "--skew 10 --end 360|3"
  "--twist 6|0"
  "--direction rtl|0"
  "--frame 128x96|0"
  "--frame 128x96 --direction rtl --skew 4 --start 700 --end 300|0"
  "--raster 3|0"
  "--jitter 0.7 --speed-wave 0.3|0"
)
n=0
for entry in "${cases[@]}"; do
  c=${entry%|*}
  code=${entry##*|}
  # shellcheck disable=SC2086
  "$penstream" --font "$font" --text "Quick brown foxes jump over the lazy dog" \
    --above "the line above runs along here too" --below "and so does the line below it all" \
    $c --out "$work/p$n.stream" > /dev/null || fail "penstream $c"
  out=$("$penreplay" --quiet --image "$work/line$n" "$work/p$n.stream") || fail "penreplay $c"
  grep -q "^image sequence 0 code $code " <<< "$out" || fail "no image with code $code for $c: $out"
  bmp="$work/line$n-0.bmp"
  [[ -s "$bmp" ]] || fail "no line image for $c"
  [[ $(head -c 2 "$bmp") == BM ]] || fail "not a BMP for $c"
  bpp=$(od -An -tu2 -j28 -N2 "$bmp" | tr -d ' ')
  [[ $bpp == 1 ]] || fail "$bpp bits a pixel for $c"
  grep -q "^| .*#" <<< "$out" || fail "no ink in the preview for $c"
  n=$((n + 1))
done

# A long pass at 3.5 degrees drifts out of the sensor's window: the image
# ends there and says so; the same stretch passed straight is whole.
long="Quick brown foxes jump over the lazy dog and then back to the old den"
for skew in 3.5 0; do
  "$penstream" --font "$font" --text "$long" --skew "$skew" --end 1300 --out "$work/long$skew.stream" > /dev/null ||
    fail "penstream long pass at $skew"
  out=$("$penreplay" --quiet --image "$work/long$skew" "$work/long$skew.stream") || fail "penreplay long pass at $skew"
  if [[ $skew == 0 ]]; then
    grep -q "^image sequence 0 code 0 size 1[23][0-9][0-9]x" <<< "$out" || fail "straight long pass not whole: $out"
    ! grep -q "^line cut" <<< "$out" || fail "straight long pass reported cut: $out"
  else
    grep -q "^image sequence 0 code 3 " <<< "$out" || fail "no cut code for the skewed long pass: $out"
    grep -q "^line cut: the text left the sensor's window" <<< "$out" || fail "no cut line reported: $out"
  fi
done

# The command line and its refusals: a file that is not a pen stream, one
# cut short, an image that cannot be written.
cp "$work/p2.stream" "$work/good.stream"
head -c 5000 "$work/good.stream" > "$work/cut.stream"
printf 'not a pen stream at all\n' > "$work/junk.stream"
: > "$work/empty.stream"
mkdir "$work/dir"
out=$("$penreplay" --quiet - < "$work/good.stream") || fail "standard input"
grep -q "^image sequence 0 code 0 " <<< "$out" || fail "no image from standard input: $out"
# what | expected status | arguments | what the output must hold
set +e
check_cases "$penreplay" \
  "help|0|--help|^usage: tvo-penreplay" \
  "version|0|--version|^tvo-penreplay " \
  "no arguments|2||Try 'tvo-penreplay --help'" \
  "strip and image|2|--strip $work/s --image $work/i $work/good.stream|cannot go together" \
  "unknown option|2|--frame $work/good.stream|unknown option --frame" \
  "missing file|1|$work/none.stream|none.stream: No such file or directory" \
  "a folder|1|$work/dir|dir: Is a directory" \
  "empty file|1|$work/empty.stream|empty, not a pen stream" \
  "not a pen stream|1|$work/junk.stream|junk.stream: not a pen stream" \
  "cut short|1|--quiet $work/cut.stream|cut.stream: not a pen message at byte" \
  "image not writable|1|--quiet --image $work/none/line $work/good.stream|none/line-0.bmp.*No such file or directory" \
  "strip not writable|1|--quiet --strip $work/none/strip $work/good.stream|none/strip-0.pgm.*No such file or directory" \
  "a good stream|0|--quiet $work/good.stream|0 failed, 1 images"
[ "$failures" -eq 0 ] || exit 1
echo "ok: $n passes and the command lines"
