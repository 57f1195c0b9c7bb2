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

cases=(
  "--skew -10 --end 360"
  "--skew 10 --end 360"
  "--twist 6"
  "--direction rtl"
  "--frame 128x96"
  "--frame 128x96 --direction rtl --skew 4 --start 700 --end 300"
  "--raster 3"
  "--jitter 0.7 --speed-wave 0.3"
)
n=0
for c in "${cases[@]}"; do
  # shellcheck disable=SC2086
  "$penstream" --font "$font" --text "Quick brown foxes jump over the lazy dog" \
    --above "the line above runs along here too" --below "and so does the line below it all" \
    $c --out "$work/p$n.stream" > /dev/null || fail "penstream $c"
  out=$("$penreplay" --quiet --image "$work/line$n" "$work/p$n.stream") || fail "penreplay $c"
  grep -q "^image sequence 0 code 0 " <<< "$out" || fail "no image with code 0 for $c: $out"
  bmp="$work/line$n-0.bmp"
  [[ -s "$bmp" ]] || fail "no line image for $c"
  [[ $(head -c 2 "$bmp") == BM ]] || fail "not a BMP for $c"
  bpp=$(od -An -tu2 -j28 -N2 "$bmp" | tr -d ' ')
  [[ $bpp == 1 ]] || fail "$bpp bits a pixel for $c"
  grep -q "^| .*#" <<< "$out" || fail "no ink in the preview for $c"
  n=$((n + 1))
done

# The command line and its refusals: a file that is not a pen stream, one
# cut short, an image that cannot be written.
cp "$work/p0.stream" "$work/good.stream"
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
