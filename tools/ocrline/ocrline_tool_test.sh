#!/bin/bash
# End-to-end checks of tvo-ocrline: the command line, a rendered English
# line through the shipped libraries, their refusals, and, in a copy of the library folder with the
# scripted segmentation in place, the JSON of a rendered line; with the
# sorting-only corrections in place as well, the text of the double-byte
# and single-byte code pages.
# usage: ocrline_tool_test.sh TOOL BUNDLE SCRIPTED_GLYPHCUT LINERENDER SORTING_FIELDSENSE
tool=$1 bundle=$2 scripted=$3 render=$4 sorting=$5
source "$(dirname "$0")/../testing/tool_test_lib.sh"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

"$render" --font "$font" --size 40 --tracking 4 -o "$folder/hello.bmp" Hello >/dev/null 2>&1 ||
  { echo "cannot render the fixture"; exit 1; }
"$render" --font "$font" --size 40 --tracking 4 -o "$folder/grey1.bmp" --grey "$folder/grey.bmp" ab >/dev/null 2>&1

check "help" 0 "$tool" --help
expect "help names the languages" "en=110"
# The European codes name the recognizers' countries: Western European
# country = code - 109 (France 2 ... Finland 11), Eastern European country =
# code - 121 (Poland 2 ... Croatia 8).
for pair in fr=111 nl=113 es=115 sv=116 pt=117 fi=120 pl=123 hu=124 sl=125 ro=126 cs=127 sk=128 hr=129; do
  expect "help: language $pair" "[ =]$pair\\b"
done
expect "help gives the flags' default" "255"
check "version" 0 "$tool" --version
expect "version" "tvo-ocrline "
check "no image" 2 "$tool" --lib "$bundle"
expect "no image" "Try '"
check "image and batch" 2 "$tool" --lib "$bundle" --batch "$folder/list" "$folder/hello.bmp"
check "bad language" 2 "$tool" --lib "$bundle" --lang xx "$folder/hello.bmp"
check "missing image" 1 "$tool" --lib "$bundle" "$folder/none.bmp"
expect "missing image" "none.bmp: No such file or directory"
check "folder as image" 1 "$tool" --lib "$bundle" "$folder"
expect "folder as image" "Is a directory"
printf 'not a picture' >"$folder/text.bmp"
check "not a BMP" 1 "$tool" --lib "$bundle" "$folder/text.bmp"
expect "not a BMP" "text.bmp: not a BMP file"
check "no library" 1 "$tool" --lib "$folder/nowhere" "$folder/hello.bmp"
expect "no library" "libocrkit.so"

# The shipped segmentation loads the English kernel and reads the line
# through it: entry, dispatch, recognizer and understanding.
check "English line" 0 "$tool" --lib "$bundle" --lang en "$folder/hello.bmp"
expect "English line result" '"result": "0x0000"'
expect "English line text" '"text": "Hello"'
check "English line as text" 0 "$tool" --lib "$bundle" --lang en --text "$folder/hello.bmp"
expect "English line as text" "^Hello$"
# A Japanese line through the Japanese kernel of the folder.
"$render" --font /usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf --size 40 -o "$folder/japanese.bmp" \
  日本語の文字 >/dev/null 2>&1
check "Japanese line as text" 0 "$tool" --lib "$bundle" --lang ja --text "$folder/japanese.bmp"
expect "Japanese line as text" "^日本語の文字$"
# A set whose kernel library is missing is refused with the library and folder.
mkdir -p "$folder/nokanji"
cp "$bundle"/*.so "$folder/nokanji/"
rm "$folder/nokanji/libkanjirec.so"
check "kernel missing" 1 "$tool" --lib "$folder/nokanji" --lang ja "$folder/hello.bmp"
expect "kernel missing reason" "glyphcut: cannot load libkanjirec.so from .*nokanji/"
check "trace of the loading" 0 "$tool" --lib "$bundle" --trace "$folder/hello.bmp"
expect "trace load" "glyphcut: load .*/libalpharec.so"
expect "trace start" "glyphcut: start QRKCtlIni ()"
expect "trace mode" "glyphcut: mode 2"

# The Latin-line detector alone: a rendered Latin word is Latin, its blocks
# classed one by one; a grey image is refused, as is --detect with --batch.
check "detect Latin" 0 "$tool" --lib "$bundle" --detect "$folder/hello.bmp"
expect "detect answer" '"answer": 1, "meaning": "Latin line"'
expect "detect blocks" '{"box": \[[0-9]*, [0-9]*, [0-9]*, [0-9]*\], "class": "Latin"}'
check "detect from standard input" 0 sh -c "\"\$0\" --lib \"\$1\" --detect - < \"\$2\"" "$tool" "$bundle" "$folder/hello.bmp"
expect "detect from standard input" '"answer": 1'
check "detect a grey image" 1 "$tool" --lib "$bundle" --detect "$folder/grey.bmp"
expect "detect a grey image" "grey.bmp: the detector reads 1-bit images"
check "detect a missing image" 1 "$tool" --lib "$bundle" --detect "$folder/none.bmp"
expect "detect a missing image" "none.bmp: No such file or directory"
check "detect with batch" 2 "$tool" --lib "$bundle" --detect --batch "$folder/list"
check "detect without the library" 1 "$tool" --lib "$folder/nowhere" --detect "$folder/hello.bmp"
expect "detect without the library" "liblatindetect.so"

# The word pick near the pen tip: the words in rank order, each with a
# cost no lower than the one before; a hyphen inside a word is dropped from
# its spelling; without the word list nothing is ranked, and the tool says
# which file is missing.
"$render" --font "$font" --size 40 --tracking 4 -o "$folder/cat.bmp" "the cat sat" >/dev/null 2>&1
"$render" --font "$font" --size 40 --tracking 4 -o "$folder/mail.bmp" "e-mail" >/dev/null 2>&1
check "pick" 0 "$tool" --lib "$bundle" --pick "$folder/cat.bmp"
expect "pick: the middle word first" '{"rank": 1, "word": "cat", "cost": [0-9.]*, "dictionary": 1, "box": \[[0-9]*, [0-9]*, [0-9]*, [0-9]*\], "swaps": \[0, 0, 0\]}'
expect "pick: the other words" '"rank": 3, "word": "the"'
costs=$(grep -o '"cost": [0-9.]*' "$folder/out" | cut -d' ' -f2 | tr '\n' ' ')
[ "$(echo "$costs" | tr ' ' '\n' | grep . | sort -g | tr '\n' ' ')" = "$costs" ] ||
  { echo "FAILED: pick: costs out of rank order: $costs"; failures=$((failures + 1)); }
check "pick a hyphenated word" 0 "$tool" --lib "$bundle" --pick "$folder/mail.bmp"
expect "pick a hyphenated word" '"rank": 1, "word": "email"'
mkdir "$folder/nolist"
cp "$bundle"/*.so "$bundle"/*.dat "$folder/nolist/"
rm "$folder/nolist/dict.dat"
check "pick without the word list" 1 "$tool" --lib "$folder/nolist" --pick "$folder/cat.bmp"
expect "pick without the word list" 'nolist/dict.dat: No such file or directory; the word pick stops'
expect "pick without the word list: no words" '"words": \[\]}'
check "pick with batch" 2 "$tool" --lib "$bundle" --pick --batch "$folder/list"
check "pick of another language" 2 "$tool" --lib "$bundle" --pick --lang fr "$folder/cat.bmp"

# The scripted segmentation in a copy of the folder.
mkdir "$folder/lib"
cp "$bundle"/*.so "$folder/lib/"
cp "$scripted" "$folder/lib/libglyphcut.so"
export TVO_TEST_GLYPHCUT="0:Hello"
check "scripted line" 0 "$tool" --lib "$folder/lib" --lang en "$folder/hello.bmp"
expect "result" '"result": "0x0000"'
expect "type" '"type": 1'
expect "text" '"text": "Hello"'
expect "candidates" '{"code": "U+0048", "scores": \[1, 90\]}, {"code": "U+0068"'
check "trace" 0 "$tool" --lib "$folder/lib" --trace "$folder/hello.bmp"
expect "trace layout" "framesplit: layout code 19"
expect "trace lines" "lines kept"
expect "trace before the corrections" "framesplit: after segmentation \[(Hello"
expect "trace after the corrections" "framesplit: after understanding \[(Hello"
# The corrections settle an "l" between two ideographs; the trace shows the
# double-byte codes lead byte first.
export TVO_TEST_GLYPHCUT="0:{D0D6}l{C4CE}"
check "trace of a corrected line" 0 "$tool" --lib "$folder/lib" --lang zh-hans --trace --text "$folder/hello.bmp"
expect "trace before the look-alike rule" "framesplit: after segmentation \[({D6D0}l{CEC4}"
expect "trace after the look-alike rule" "framesplit: after understanding \[({D6D0}1{CEC4}"
expect "corrected text" "^中1文$"
export TVO_TEST_GLYPHCUT="0:Hello"
check "saved image" 0 "$tool" --lib "$folder/lib" --save-image "$folder/out.bmp" "$folder/hello.bmp"
cmp -s <(head -c 2 "$folder/out.bmp") <(printf BM) || { echo "FAILED: no BMP saved"; failures=$((failures + 1)); }
check "standard input" 0 sh -c "'$tool' --lib '$folder/lib' - < '$folder/hello.bmp'"
expect "standard input text" '"text": "Hello"'
export TVO_TEST_GLYPHCUT="0:ab"
check "grey 8-bit image" 0 "$tool" --lib "$folder/lib" --text "$folder/grey.bmp"
expect "grey text" "^ab$"
printf '%s\n%s\n' "$folder/grey1.bmp" "$folder/grey.bmp" >"$folder/list"
check "batch" 0 "$tool" --lib "$folder/lib" --batch "$folder/list" --text
expect "batch progress" "2/2"

# The kernels' codes of every code page come out as UTF-8, and the output
# language turns traditional and simplified Chinese into each other. The
# stand-in corrections refuse double-byte lines, so the sorting ones stand in.
mkdir "$folder/cjk"
cp "$folder/lib"/*.so "$folder/cjk/"
cp "$sorting" "$folder/cjk/libfieldsense.so"
cjk_cases=(
  "Big5|zh-hant|zh-hant|{A1BB}{FAA9}{40A4}|說明一"
  "Big5 to simplified|101|zh-hans|{A1BB}{FAA9}{40A4}|说明一"
  "Big5 trail out of range|zh-hant|zh-hant|{7FA4}{40A4}|□一"
  "GB|zh-hans|zh-hans|{B5CB}{D0D6}|说中"
  "GB to traditional|zh-hans|zh-hant|{B5CB}{D0D6}|說中"
  "GB 103 to the traditional output 104|103|104|{B5CB}|說"
  "GB keeps its forms for the output 101|zh-hans|101|{B5CB}|说"
  "Shift-JIS, the yen sign and the trade mark|ja|ja|{FA93}{7B96}{005C}{0099}|日本¥™"
  "Korean with a symbol|ko|ko|{D1C7}{DBB1}{A2A1}|한글、"
  "Russian|122|122|{00A8}{00F0}{00B9}|Ёр№"
  "Turkish|121|121|{00D0}{00FD}|Ğı"
  "Greek|130|130|{00E1}{00C9}|αΙ"
  "Polish|pl|pl|{00B9}{009C}|ąś"
  "Western European keeps its codes|fr|fr|{00E9}{0099}|é™"
)
for c in "${cjk_cases[@]}"; do
  IFS='|' read -r name lang out codes want <<<"$c"
  export TVO_TEST_GLYPHCUT="0:$codes"
  check "$name" 0 "$tool" --lib "$folder/cjk" --lang "$lang" --out-lang "$out" --text "$folder/hello.bmp"
  expect "$name text" "^$want\$"
done

[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
