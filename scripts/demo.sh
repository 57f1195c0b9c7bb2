#!/usr/bin/env bash
# Installs what the build needs, builds the release preset and runs the
# system's current end-to-end demonstration on the bundled sample data.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
./scripts/install-deps.sh
echo "== Building the release preset (a first build takes about 3.5 minutes on 2 cores, under a minute on 15; later ones rebuild what changed)"
cmake --preset release
cmake --build --preset release
bin=build/release/tools/textconv/tvo-textconv
sample=tools/textconv/samples/greetings.txt
echo "== Supported code pages"; "$bin" --list
echo "== The engine's case rule"; "$bin" --case "$sample"
echo "== The Russian line in CP1251, as bytes"; grep '^Русский' "$sample" | "$bin" --to CP1251 --hex
echo "== A round trip through CP932 (characters it lacks become ?)"; "$bin" --to CP932 --lenient "$sample" | "$bin" --from CP932

echo "== A simulated pen pass over a printed line, parsed, matched and stitched"
out=$(mktemp -d)
build/release/tools/penstream/tvo-penstream --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
  --text "A pen pass over a line of print" --out "$out/pass.stream" --truth "$out/truth.txt"
build/release/tools/penreplay/tvo-penreplay --quiet --strip "$out/strip" "$out/pass.stream"
echo "(stitched strip: $out/strip-0.pgm)"

echo "== The same kind of pass, skewed by 4 degrees, ending in the deskewed 1-bit line image"
build/release/tools/penstream/tvo-penstream --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
  --text "A pen pass over a line of print" --above "the line above it" --below "and the line below" \
  --skew 4 --end 520 --out "$out/skewed.stream"
build/release/tools/penreplay/tvo-penreplay --quiet --image "$out/line" "$out/skewed.stream"
echo "(line image: $out/line-0.bmp)"

echo "== The pen framework on a simulated pen: a made-up firmware download, one pass, its replay, a second owner refused"
head -c 1500 /dev/urandom > "$out/0A930105.dfu"
TVO_STYLO_RESOURCES="$out" \
TVO_PEN_SIMULATION="stream=$out/pass.stream,download=1,firmware=$out/0A930105.dfu,unplug-at-end=4000" \
  build/release/tools/pendemo/tvo-pendemo --library build/release/pen/libStyloCore.so --out "$out"

echo "== Chinese word segmentation (GB text), words separated by ' / '"
head -3 tools/hanseg_cli/samples/prose.txt | iconv -f UTF-8 -t GBK \
  | build/release/tools/hanseg_cli/tvo-hanseg-cli --gb - | iconv -f GBK -t UTF-8

echo "== Definition markup: tags with byte positions, charset runs and file links"
build/release/tools/markupscan/tvo-markupscan tools/markupscan/samples/definition.txt

echo "== Right-to-left text: reordered markup, a bidirectional paragraph, a word found around a click"
rtl=build/release/tools/rtlshow/tvo-rtlshow
"$rtl" reorder --markup "<b>שלום</b> world 123"
"$rtl" bidi "עברית (english) 42"
"$rtl" parse --pos 6 --delims default "hello world again" "[a-z]+"

echo "== A registry request converted to the compact text envelope and back to XML"
conv=build/release/tools/regconv/tvo-regconv
"$conv" convert engine/registry/testdata/request.xml "$out/request.D" --to D --node 10006/10
cat "$out/request.D"; echo
"$conv" convert "$out/request.D" "$out/request.xml" --to xml --node 10006/10
cat "$out/request.xml"

echo "== Every typed field of a request and of the configuration, read through the accessor classes"
build/release/tools/domdump/tvo-domdump engine/registry/testdata/request.xml
build/release/tools/domdump/tvo-domdump engine/registry/testdata/config.xml

echo "== A rendered Greek line read by the Greek recognition library, loaded by name"
build/release/tools/alpharec_host/tvo-alpharec-host build/release/ocr/alpharecGR/libalpharecGR.so "ΣΩΔλξ ψβγ 58"

echo "== A simulated pen pass over an English line read into text: pen stream, delivered line image, English recognizer"
build/release/tools/penstream/tvo-penstream --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
  --text "A pen reads this English line." --start 0 --end 1300 --out "$out/english.stream"
build/release/tools/penreplay/tvo-penreplay --quiet --image "$out/english" "$out/english.stream" > /dev/null
build/release/tools/alpharec_host/tvo-alpharec-host build/release/ocr/alpharecEN/libalpharec.so \
  --bmp "$out/english-0.bmp" | tail -n 1

echo "== A small compiled glossary (made by the format's test fixture writer), section by section"
build/release/tools/tvddump/tvo-tvddump tools/tvddump/samples/sample.tvd

echo "== The same kind of glossary as its readers see it: properties, and each definition with its terms, term properties and markup events"
build/release/tools/tvddump/tvo-tvddump --properties --terms tools/tvddump/samples/sample_links.tvd

echo "== The clicked word of a line, its neighbours and search terms; a composite line; detected languages"
lex=build/release/tools/lex/tvo-lex
"$lex" --lang 0 --click 6 "Ask John's sister"
"$lex" --lang 13 --click 18 "Dün İstanbul'da geliyordunuz"
"$lex" --composite "ﬁnd the ﬁle" --click 8
"$lex" --detect "Le chat est sur la table" --common-words engine/linguistics/morphology/data/common_words.txt

echo "== Words looked up in a German-English glossary (folded spellings, a multi-word headword, a \$id\$ term, a miss)"
build/release/tools/lookup/tvo-lookup-sample tools/lookup/samples/de-en.txt "$out/de-en.tvd"
build/release/tools/lookup/tvo-lookup "$out/de-en.tvd" STRASSE Baer "new york" Schloss Einhorn
echo "== The same glossary's word link and file link as result XML"
build/release/tools/lookup/tvo-lookup --xml "$out/de-en.tvd" Katze
echo "== The same glossary's words page of letter S (page XML) and the words that begin with 'ha' and 'S'"
build/release/tools/lookup/tvo-lookup "$out/de-en.tvd" --page S 1 20
build/release/tools/lookup/tvo-lookup "$out/de-en.tvd" --complete ha
build/release/tools/lookup/tvo-lookup "$out/de-en.tvd" --complete S --max 3
echo "== A clicked word in a line: the expression around the click (took reaches take care of), then as result XML"
build/release/tools/lookup/tvo-lookup-sample tools/lookup/samples/en-de.txt "$out/en-de.tvd"
build/release/tools/lookup/tvo-lookup --text "$out/en-de.tvd" --line "he took care of it" --click 8
build/release/tools/lookup/tvo-lookup "$out/en-de.tvd" --line "he took care of it" --click 8
echo "== A cross translation through the German-English glossary, and a miss answered by a longer term"
build/release/tools/lookup/tvo-lookup --text --cross "$out/de-en.tvd" "$out/en-de.tvd" --line "my house" --click 4
build/release/tools/lookup/tvo-lookup --text "$out/en-de.tvd" --line "a house boat" --click 9

echo "== The English-French FreeDict sample glossary compiled from its source file, and words looked up in it"
build/release/tools/compile/tvo-compile --phonetic-data build/release/data/metaphone.dat \
  --stamp-key build/release/tools/mkphon/test_key.txt data/samples/freedict-eng-fra.tvg -o "$out/eng-fra.tvd"
build/release/tools/lookup/tvo-lookup "$out/eng-fra.tvd" dog house "house of worship" cat
echo "== Which installed glossaries hold a word: the words-to-glossary index over a folder holding the sample"
mkdir -p "$out/glossaries" && cp "$out/eng-fra.tvd" "$out/glossaries/"
build/release/tools/w2u/tvo-w2u --folder "$out/glossaries" --phonetic-data build/release/data/metaphone.dat \
  --stamp-key build/release/tools/mkphon/test_key.txt build
build/release/tools/w2u/tvo-w2u --folder "$out/glossaries" find "a house of worship" --click 3

echo "== A 100 MB file read from the loopback file server through the remote file client, compared with the original"
served=$(mktemp -d)
head -c 100000000 /dev/urandom >"$served/big.tvd"
build/release/tools/fileserver/tvo-fileserver --root "$served" --port 0 --port-file "$out/fileserver.port" >/dev/null &
fileserver=$!
for _ in $(seq 100); do [ -s "$out/fileserver.port" ] && break; sleep 0.05; done
build/release/tools/fileserver/tvo-netfile get 127.0.0.1 "$(cat "$out/fileserver.port")" big.tvd "$out/big.tvd"
cmp "$served/big.tvd" "$out/big.tvd" && echo "identical"
build/release/tools/fileserver/tvo-netfile stats 127.0.0.1 "$(cat "$out/fileserver.port")"
kill "$fileserver"; wait "$fileserver" 2>/dev/null || true
rm -rf "$served"
echo "== Glossaries placed on the file servers of a configuration (sizes in bytes)"
build/release/tools/fileserver/tvo-netfile place tools/fileserver/samples/servers.cfg --client demo-client \
  general=70 medical=60 legal=50 technical=40
