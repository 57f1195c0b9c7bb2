#!/bin/bash
# Builds a dictionary from the test word list, lists it, looks words up and
# checks that a damaged file is refused.
set -euo pipefail
tool="$1"
words="$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

"$tool" build "$dir/dict.dat" --list "$words" 2>"$dir/build.log"
grep -q "25 words written" "$dir/build.log" || { cat "$dir/build.log"; exit 1; }
"$tool" dump "$dir/dict.dat" >"$dir/dump.txt"
test "$(wc -l <"$dir/dump.txt")" -eq 25
# Every listed word is found; capitals find the small-letter entry.
mapfile -t listed <"$dir/dump.txt"
"$tool" lookup "$dir/dict.dat" "${listed[@]}" ΤΟΥ EXAMPLE >/dev/null
# Latin and Greek letters never fold into each other; a missing word is not found.
if "$tool" lookup "$dir/dict.dat" kai >"$dir/miss.txt"; then exit 1; fi
grep -q "not found" "$dir/miss.txt"
# A truncated file is refused with a reason.
head -c 100 "$dir/dict.dat" >"$dir/short.dat"
if "$tool" dump "$dir/short.dat" 2>"$dir/err.txt"; then exit 1; fi
grep -q "not a dictionary" "$dir/err.txt"
echo "alpharec_dict tool: ok"
