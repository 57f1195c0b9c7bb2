#!/usr/bin/env bash
# Drives tvo-pixtool end to end on lines made by the line renderer.
set -u
tool=$1
render=$2
. "$(dirname "$0")/../testing/tool_test_lib.sh"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

check "render" 0 "$render" --font "$font" --size 32 --above "line above" --below "line below" \
  --grey "$folder/grey.bmp" --colour "$folder/colour.bmp" --paper tinted --out "$folder/line.bmp" "Scanned text"
for kind in line grey colour; do
  check "info $kind" 0 "$tool" info "$folder/$kind.bmp"
done
"$tool" info "$folder/grey.bmp" | grep -q '^bits per pixel 8$' || { echo "FAILED: grey info"; failures=$((failures + 1)); }
"$tool" info "$folder/colour.bmp" | grep -q '^bits per pixel 24$' || { echo "FAILED: colour info"; failures=$((failures + 1)); }

check "binarize a 1-bit file" 0 "$tool" binarize "$folder/line.bmp" "$folder/same.bmp"
cmp -s "$folder/line.bmp" "$folder/same.bmp" || { echo "FAILED: a 1-bit file is copied as it is"; failures=$((failures + 1)); }
for kind in grey colour; do
  check "binarize $kind" 0 "$tool" binarize "$folder/$kind.bmp" "$folder/$kind.bin.bmp"
  "$tool" info "$folder/$kind.bin.bmp" | grep -q '^bits per pixel 1$' || { echo "FAILED: $kind binarised"; failures=$((failures + 1)); }
done

check "components" 0 "$tool" cc "$folder/line.bmp"
[ "$(grep -vc '^#' "$folder/out")" -ge 10 ] || { echo "FAILED: components listed"; failures=$((failures + 1)); }
check "filter" 0 "$tool" filter "$folder/grey.bmp"
check "group" 0 "$tool" group --charset 0x0600 --layout 17 "$folder/line.bmp"
[ "$(grep -c '^  line' "$folder/out")" -eq 1 ] || { echo "FAILED: one line kept"; cat "$folder/out"; failures=$((failures + 1)); }
[ "$(grep -c '^    char' "$folder/out")" -ge 10 ] || { echo "FAILED: the kept line's characters"; failures=$((failures + 1)); }
check "rotate" 0 "$tool" rotate --code 1 --box 0,9,19,0 "$folder/line.bmp" "$folder/turned.bmp"
"$tool" info "$folder/turned.bmp" | grep -q '^width 10$' || { echo "FAILED: turned width"; failures=$((failures + 1)); }

# More components than the image library holds: the ones listed, and a failure that says so.
python3 - "$folder/dots.bmp" <<'PY'
import struct, sys
w, h = 600, 460  # a dot every other pixel of every other row: 69,000 components
stride = (w + 31) // 32 * 4
row_dots = bytes([0x55] * (w // 8)) + bytes(stride - w // 8)
row_paper = bytes([0xFF] * stride)
pixels = b"".join(row_dots if y % 2 == 0 else row_paper for y in range(h))
palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, len(pixels), 2835, 2835, 2, 2)
offset = 14 + 40 + len(palette)
with open(sys.argv[1], "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + palette + pixels)
PY
check "too many components" 1 "$tool" cc "$folder/dots.bmp"
grep -q "dots.bmp: more components than the image library holds" "$folder/out" ||
  { echo "FAILED: the missing components are not reported"; failures=$((failures + 1)); }
[ "$(grep -vc '^#\|more components' "$folder/out")" -eq 65533 ] ||
  { echo "FAILED: the components that fit are listed"; failures=$((failures + 1)); }

check "no command" 2 "$tool"
check "unknown command" 2 "$tool" paint "$folder/line.bmp"
check "bad box" 2 "$tool" rotate --code 1 --box 0,9,19 "$folder/line.bmp" "$folder/x.bmp"
check "box upside down" 1 "$tool" rotate --code 0 --box 0,0,19,9 "$folder/line.bmp" "$folder/x.bmp"
check "missing file" 1 "$tool" info "$folder/none.bmp"
printf 'BM not a bitmap at all, but long enough to have a header of fifty-four bytes' >"$folder/junk.bmp"
check "damaged file" 1 "$tool" cc "$folder/junk.bmp"

# The standard streams, --help, and files that cannot be read or written.
"$tool" binarize - - <"$folder/grey.bmp" >"$folder/piped.bmp"
cmp -s "$folder/grey.bin.bmp" "$folder/piped.bmp" || { echo "FAILED: binarize - -"; failures=$((failures + 1)); }
mkdir "$folder/dir"
# what | expected status | arguments | what the output must hold
check_cases "$tool" \
  "help|0|--help|^commands:" \
  "a command's help|0|rotate --help|^usage: tvo-pixtool rotate" \
  "version|0|--version|^tvo-pixtool " \
  "rotate without a box|2|rotate --code 1 $folder/line.bmp $folder/x.bmp|rotate needs --code and --box" \
  "info of two files|2|info $folder/line.bmp $folder/line.bmp|unexpected argument" \
  "a bad charset|2|group --charset 0x10000 $folder/line.bmp|--charset 0x10000: is not a whole number" \
  "info of a folder|1|info $folder/dir|dir: Is a directory" \
  "cc of a folder|1|cc $folder/dir|dir: Is a directory" \
  "binarize from a folder|1|binarize $folder/dir $folder/x.bmp|dir: Is a directory" \
  "binarize into a missing folder|1|binarize $folder/line.bmp $folder/none/x.bmp|No such file or directory"
[ ! -e "$folder/x.bmp" ] || { echo "FAILED: a refused run left an image"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "pixtool end to end: all passed"
