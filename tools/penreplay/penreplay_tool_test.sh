#!/usr/bin/env bash
# tvo-penstream writes passes over a table of cases; tvo-penreplay --image must turn
# each into one delivered line image, written as a 1-bit BMP.
set -euo pipefail
penstream=$1
penreplay=$2
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
echo "ok: $n passes"
