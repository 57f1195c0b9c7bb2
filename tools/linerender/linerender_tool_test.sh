#!/usr/bin/env bash
# tvo-linerender's command line: a rendered line and its boxes, the standard
# streams, and the refusals of a wrong command line or an unusable file.
set -u
tool=$1
. "$(dirname "$0")/../testing/tool_test_lib.sh"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

check "render" 0 "$tool" --font "$font" --out "$folder/a.bmp" --boxes "$folder/a.txt" "Ab c"
[ "$(grep -vc '^#' "$folder/a.txt")" -eq 3 ] || { echo "FAILED: three inked boxes"; failures=$((failures + 1)); }
"$tool" --font "$font" --out - --boxes "$folder/b.txt" "Ab c" >"$folder/b.bmp" 2>/dev/null
cmp -s "$folder/a.bmp" "$folder/b.bmp" || { echo "FAILED: --out - writes the same image"; failures=$((failures + 1)); }
"$tool" --font "$font" --out "$folder/c.bmp" "Ab c" >"$folder/c.txt"
cmp -s "$folder/a.txt" "$folder/c.txt" || { echo "FAILED: boxes on standard output"; failures=$((failures + 1)); }
mkdir "$folder/dir"

# what | expected status | arguments
cases=(
  "help|0|--help"
  "version|0|--version"
  "no arguments|2|"
  "no font|2|--out $folder/x.bmp Ab"
  "no out|2|--font $font Ab"
  "no text|2|--font $font --out $folder/x.bmp"
  "two images on standard output|2|--font $font --out - Ab"
  "size out of range|2|--font $font --size 2 --out $folder/x.bmp Ab"
  "paper unknown|2|--font $font --paper green --out $folder/x.bmp Ab"
  "unknown option|2|--font $font --colours x --out $folder/x.bmp Ab"
  "missing font|1|--font $folder/none.ttf --out $folder/x.bmp Ab"
  "font a folder|1|--font $folder/dir --out $folder/x.bmp Ab"
  "out in a missing folder|1|--font $font --out $folder/none/x.bmp Ab"
  "boxes to a folder|1|--font $font --out $folder/y.bmp --boxes $folder/dir Ab"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what expected words <<<"$c"
  # shellcheck disable=SC2086
  check "$what" "$expected" "$tool" $words
  case $expected in
    0) grep -q '^usage: tvo-linerender\|^tvo-linerender ' "$folder/out" || { echo "FAILED: $what prints nothing"; failures=$((failures + 1)); } ;;
    2) grep -q "Try 'tvo-linerender --help'" "$folder/out" || { echo "FAILED: $what: no pointer to --help"; failures=$((failures + 1)); } ;;
    1) grep -q "No such file or directory\|Is a directory" "$folder/out" || { echo "FAILED: $what: no cause"; cat "$folder/out"; failures=$((failures + 1)); } ;;
  esac
done
[ ! -e "$folder/x.bmp" ] || { echo "FAILED: a refused run left an image"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "linerender command line: all passed"
