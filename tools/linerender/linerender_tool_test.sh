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

# what | expected status | arguments | what the output must hold
check_cases "$tool" \
  "help|0|--help|^usage: tvo-linerender" \
  "version|0|--version|^tvo-linerender " \
  "no arguments|2||Try 'tvo-linerender --help'" \
  "no font|2|--out $folder/x.bmp Ab|--font is required" \
  "no out|2|--font $font Ab|--out is required" \
  "no text|2|--font $font --out $folder/x.bmp|missing TEXT" \
  "two images on standard output|2|--font $font --out - Ab|--out - needs --boxes" \
  "size out of range|2|--font $font --size 2 --out $folder/x.bmp Ab|--size 2: is outside" \
  "paper unknown|2|--font $font --paper green --out $folder/x.bmp Ab|--paper green: is not one of" \
  "unknown option|2|--font $font --colours x --out $folder/x.bmp Ab|unknown option --colours" \
  "missing font|1|--font $folder/none.ttf --out $folder/x.bmp Ab|none.ttf: No such file or directory" \
  "font a folder|1|--font $folder/dir --out $folder/x.bmp Ab|dir: Is a directory" \
  "out in a missing folder|1|--font $font --out $folder/none/x.bmp Ab|none/x.bmp.*No such file or directory" \
  "boxes to a folder|1|--font $font --out $folder/y.bmp --boxes $folder/dir Ab|dir.*Is a directory"
[ ! -e "$folder/x.bmp" ] || { echo "FAILED: a refused run left an image"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "linerender command line: all passed"
