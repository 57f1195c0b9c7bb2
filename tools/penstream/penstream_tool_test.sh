#!/usr/bin/env bash
# tvo-penstream's command line: the default pass runs over the whole line,
# the stream and its truth go where they are told (standard output too),
# and a wrong command line or an unusable file is refused.
set -u
tool=$1
. "$(dirname "$0")/../testing/tool_test_lib.sh"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
line=(--font "$font" --text "A pen pass over a line of print")

check "a pass" 0 "$tool" "${line[@]}" --out "$folder/a.stream" --truth "$folder/a.truth" --page-out "$folder/page.bmp"
width=$(od -An -tu4 -j18 -N4 "$folder/page.bmp" | tr -d ' ')
# The sensor's centre starts on one edge of the page and ends within a step
# (16 pixels) of the other: left to right, or the other way round.
for dir in ltr rtl; do
  check "a $dir pass" 0 "$tool" "${line[@]}" --direction $dir --out "$folder/$dir.stream" --truth "$folder/$dir.truth"
  read -r first last < <(awk '!/^#/ { if (n++ == 0) f = $3; l = $3 } END { print f, l }' "$folder/$dir.truth")
  from=0 to=$((width - 1))
  if [ $dir = rtl ]; then from=$to to=0; fi
  awk -v f="$first" -v l="$last" -v from=$from -v to=$to 'BEGIN { d = l - to; exit !(f == from && d * d < 16 * 16) }' \
    || { echo "FAILED: the $dir pass runs from $first to $last over a page $width wide"; failures=$((failures + 1)); }
done
# --first-stamp moves the pass's stamps, so that a stream sent after another
# (a simulated pen's streams joined) keeps their pace.
check "a later pass" 0 "$tool" "${line[@]}" --first-stamp 2000000 --out "$folder/l.stream" --truth "$folder/l.truth"
paste <(grep -v '^#' "$folder/a.truth") <(grep -v '^#' "$folder/l.truth") | awk '$8 != $2 + 1999000 { bad = 1 } END { exit bad }' \
  || { echo "FAILED: --first-stamp 2000000 does not move each stamp by 1999000"; failures=$((failures + 1)); }
"$tool" "${line[@]}" --out - >"$folder/b.stream" 2>/dev/null
cmp -s "$folder/a.stream" "$folder/b.stream" || { echo "FAILED: --out - writes the same stream"; failures=$((failures + 1)); }
check "over a page" 0 "$tool" --page "$folder/page.bmp" --out "$folder/c.stream"
cmp -s "$folder/a.stream" "$folder/c.stream" || { echo "FAILED: the page gives the same stream"; failures=$((failures + 1)); }
# --margin sets the paper around the line (a quarter of the 40-pixel em, 10,
# by default), so that a pass can start and end off the text.
check "a wide margin" 0 "$tool" "${line[@]}" --margin 64 --out "$folder/m.stream" --page-out "$folder/margin.bmp"
wide=$(od -An -tu4 -j18 -N4 "$folder/margin.bmp" | tr -d ' ')
[ "$wide" -eq $((width + 2 * (64 - 10))) ] \
  || { echo "FAILED: a 64-pixel margin makes the page $wide wide, not $((width + 108))"; failures=$((failures + 1)); }
# --function-presses ends each pass with that many presses and releases of
# the function button: button messages (type 0x3000) of state 2, then 0.
check "function presses" 0 "$tool" "${line[@]}" --function-presses 2 --out "$folder/f.stream"
tail=$(tail -c 28 "$folder/f.stream" | od -An -tx1 | tr -d ' \n')
head -c "$(($(stat -c %s "$folder/f.stream") - 28))" "$folder/f.stream" | cmp -s - "$folder/a.stream" \
  || { echo "FAILED: the presses are not added after the pass"; failures=$((failures + 1)); }
states=$(for i in 0 1 2 3; do echo -n "${tail:$((i * 14 + 8)):6} "; done)
[ "$states" = "003002 003000 003002 003000 " ] \
  || { echo "FAILED: the presses' messages are '$states', not press, release, press, release"; failures=$((failures + 1)); }
mkdir "$folder/dir"

# what | expected status | arguments | what the output must hold
check_cases "$tool" \
  "help|0|--help|^usage: tvo-penstream" \
  "version|0|--version|^tvo-penstream " \
  "no arguments|2||Try 'tvo-penstream --help'" \
  "no out|2|--font $font --text Ab|--out is required" \
  "no text|2|--font $font --out $folder/x.stream|give either --page" \
  "page and font|2|--page $folder/page.bmp --font $font --text Ab --out $folder/x.stream|give either --page" \
  "presses out of range|2|--font $font --text Ab --function-presses 1001 --out $folder/x.stream|--function-presses 1001: is outside" \
  "bad frame|2|--font $font --text Ab --frame 128 --out $folder/x.stream|--frame 128: is not WxH" \
  "negative start|2|--font $font --text Ab --start -5 --out $folder/x.stream|--start -5: is outside" \
  "noise out of range|2|--font $font --text Ab --noise 11 --out $folder/x.stream|--noise 11: is outside" \
  "direction unknown|2|--font $font --text Ab --direction up --out $folder/x.stream|--direction up: is not one of" \
  "missing page|1|--page $folder/none.bmp --out $folder/x.stream|none.bmp: No such file or directory" \
  "page a folder|1|--page $folder/dir --out $folder/x.stream|dir: Is a directory" \
  "missing font|1|--font $folder/none.ttf --text Ab --out $folder/x.stream|none.ttf: No such file or directory" \
  "out in a missing folder|1|--font $font --text Ab --out $folder/none/x.stream|No such file or directory" \
  "truth to a folder|1|--font $font --text Ab --out $folder/y.stream --truth $folder/dir|Is a directory"
[ ! -e "$folder/x.stream" ] || { echo "FAILED: a refused run left a stream"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "penstream command line: all passed"
