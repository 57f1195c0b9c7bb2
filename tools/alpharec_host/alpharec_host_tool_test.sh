#!/usr/bin/env bash
# tvo-alpharec-host's command line, and the way from a pen pass to text: a
# simulated pass over a printed line, the delivered line image, the English
# recognizer's plain text on standard output.
set -u
penstream=$1
penreplay=$2
tool=$3
english=$4
. "$(dirname "$0")/../testing/tool_test_lib.sh"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# The whole line is read, its first and last words too.
"$penstream" --font "$font" --text "A pen pass over a line of print" --skew 4 --out "$folder/pass.stream" 2>/dev/null
"$penreplay" --quiet --image "$folder/line" "$folder/pass.stream" >/dev/null
check "a delivered line as text" 0 "$tool" "$english" --bmp "$folder/line-0.bmp" --text
[ "$(wc -l <"$folder/out")" -eq 1 ] && grep -q '^A pen .* print$' "$folder/out" \
  || { echo "FAILED: the line's text: $(cat "$folder/out")"; failures=$((failures + 1)); }
"$tool" "$english" --text --bmp - <"$folder/line-0.bmp" >"$folder/stdin.txt" 2>&1
cmp -s "$folder/out" "$folder/stdin.txt" || { echo "FAILED: the image from standard input"; failures=$((failures + 1)); }
printf '%s\n' "$folder/line-0.bmp" | "$tool" "$english" --batch - >"$folder/batch.txt" 2>&1
cmp -s "$folder/out" "$folder/batch.txt" || { echo "FAILED: a list from standard input"; failures=$((failures + 1)); }
check "the result array" 0 "$tool" "$english" --bmp "$folder/line-0.bmp"
grep -q '^count ' "$folder/out" && grep -q '^text A pen' "$folder/out" \
  || { echo "FAILED: the result array"; cat "$folder/out"; failures=$((failures + 1)); }
mkdir "$folder/dir"
printf 'BM but not a bitmap' >"$folder/junk.bmp"

# what | expected status | arguments | what the output must hold
check_cases "$tool" \
  "help|0|--help|^usage: tvo-alpharec-host" \
  "version|0|--version|^tvo-alpharec-host " \
  "no arguments|2||Try 'tvo-alpharec-host --help'" \
  "no input|2|$english|give one of --bmp, --batch or TEXT" \
  "two inputs|2|$english --bmp $folder/line-0.bmp Ab|give one of --bmp, --batch or TEXT" \
  "size out of range|2|$english --size 0 Ab|--size 0: is outside" \
  "missing image|1|$english --bmp $folder/none.bmp|none.bmp: No such file or directory" \
  "image a folder|1|$english --bmp $folder/dir|dir: Is a directory" \
  "not a bitmap|1|$english --bmp $folder/junk.bmp|junk.bmp: " \
  "missing list|1|$english --batch $folder/none.txt|none.txt: No such file or directory" \
  "missing library|1|$folder/none.so --bmp $folder/line-0.bmp|none.so: cannot open shared object file" \
  "missing font|1|$english --font $folder/none.ttf Ab|none.ttf: No such file or directory"

[ "$failures" -eq 0 ] || exit 1
echo "alpharec_host command line: all passed"
