#!/usr/bin/env bash
# Installs what the build needs, builds the release preset and runs the
# system's current end-to-end demonstration on the bundled sample data.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
./scripts/install-deps.sh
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
build/release/tools/penstream/penstream --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
  --text "A pen pass over a line of print" --out "$out/pass.stream" --truth "$out/truth.txt"
build/release/tools/penreplay/penreplay --quiet --strip "$out/strip" "$out/pass.stream"
echo "(stitched strip: $out/strip-0.pgm)"

echo "== The same kind of pass, skewed by 4 degrees, ending in the deskewed 1-bit line image"
build/release/tools/penstream/penstream --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
  --text "A pen pass over a line of print" --above "the line above it" --below "and the line below" \
  --skew 4 --end 520 --out "$out/skewed.stream"
build/release/tools/penreplay/penreplay --quiet --image "$out/line" "$out/skewed.stream"
echo "(line image: $out/line-0.bmp)"

echo "== The pen framework on a simulated pen: a made-up firmware download, one pass, its replay, a second owner refused"
head -c 1500 /dev/urandom > "$out/0A930105.dfu"
TVO_STYLO_RESOURCES="$out" \
TVO_PEN_SIMULATION="stream=$out/pass.stream,download=1,firmware=$out/0A930105.dfu,unplug-at-end=4000" \
  build/release/tools/pendemo/tvo-pendemo --library build/release/pen/libStyloCore.so --out "$out"

echo "== Chinese word segmentation (GB text), words separated by ' / '"
head -3 tools/hanseg_cli/samples/prose.txt | iconv -f UTF-8 -t GBK \
  | build/release/tools/hanseg_cli/hanseg_cli --gb - | iconv -f GBK -t UTF-8

echo "== Definition markup: tags with byte positions, charset runs and file links"
build/release/tools/markupscan/tvo-markupscan tools/markupscan/samples/definition.txt

echo "== Right-to-left text: reordered markup, a bidirectional paragraph, a word found around a click"
rtl=build/release/tools/rtlshow/tvo-rtlshow
"$rtl" reorder --markup "<b>שלום</b> world 123"
"$rtl" bidi "עברית (english) 42"
"$rtl" parse --pos 6 --delims default "hello world again" "[a-z]+"

echo "== A registry request converted to the compact text envelope and back to XML"
conv=build/release/tools/regconv/tvo_regconv
"$conv" convert engine/registry/testdata/request.xml "$out/request.D" --to D --node 10006/10
cat "$out/request.D"; echo
"$conv" convert "$out/request.D" "$out/request.xml" --to xml --node 10006/10
cat "$out/request.xml"

echo "== Every typed field of a request and of the configuration, read through the accessor classes"
build/release/tools/domdump/tvo_domdump engine/registry/testdata/request.xml
build/release/tools/domdump/tvo_domdump engine/registry/testdata/config.xml

echo "== A rendered Greek line read by the Greek recognition library, loaded by name"
build/release/tools/alpharec_host/alpharec_host build/release/ocr/alpharecGR/libalpharecGR.so "ΣΩΔλξ ψβγ 58"

echo "== A small compiled glossary (made by the format's test fixture writer), section by section"
build/release/tools/tvddump/tvo-tvddump tools/tvddump/samples/sample.tvd
