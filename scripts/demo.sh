#!/usr/bin/env bash
# Installs what the build needs, builds the programs, libraries and data the
# demonstration runs (in the release tree, nothing else of it), and runs the
# system's current end-to-end demonstration on the bundled sample data. Its
# scratch files go to a temporary folder removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

rel=build/release
textconv=$rel/tools/textconv/tvo-textconv
penstream=$rel/tools/penstream/tvo-penstream
penreplay=$rel/tools/penreplay/tvo-penreplay
pendemo=$rel/tools/pendemo/tvo-pendemo
stylocore=$rel/pen/libStyloCore.so
lumenta=$rel/scanner/app/lumenta
pasteclient=$rel/testsupport/pasteclient/tvo-pasteclient
ocrkit=$rel/ocr/bundle/libocrkit.so
hanseg=$rel/tools/hanseg_cli/tvo-hanseg-cli
markupscan=$rel/tools/markupscan/tvo-markupscan
rtl=$rel/tools/rtlshow/tvo-rtlshow
conv=$rel/tools/regconv/tvo-regconv
domdump=$rel/tools/domdump/tvo-domdump
recognize=$rel/tools/alpharec_host/tvo-alpharec-host
greek=$rel/ocr/alpharecGR/libalpharecGR.so
english=$rel/ocr/alpharecEN/libalpharec.so
cjkhost=$rel/tools/cjkrec_host/tvo-cjkrec-host
kanji=$rel/ocr/kanjirec/libkanjirec.so
hanzi=$rel/ocr/hanzirec/libhanzirec.so
ocrline=$rel/tools/ocrline/tvo-ocrline
tvddump=$rel/tools/tvddump/tvo-tvddump
lex=$rel/tools/lex/tvo-lex
lookup=$rel/tools/lookup/tvo-lookup
lookup_sample=$rel/tools/lookup/tvo-lookup-sample
compile=$rel/tools/compile/tvo-compile
correct=$rel/tools/correct/tvo-correct
freedict2tvg=$rel/tools/freedict2tvg/tvo-freedict2tvg
w2u=$rel/tools/w2u/tvo-w2u
fileserver=$rel/tools/fileserver/tvo-fileserver
netfile=$rel/tools/fileserver/tvo-netfile
enginekit=$rel/tools/enginekit/tvo-enginekit
engine=$rel/tools/engine/tvo-engine
headless=$rel/app/headless/talvero-headless
talvero=$rel/app/gui/talvero
phonetic=$rel/data/metaphone.dat
stamp_key=$rel/tools/mkphon/test_key.txt
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
serif=/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
# Besides the programs: the libraries' dictionaries, which they read from
# their own folder, the phonetic data the glossary compiler needs, and the
# folder of the recognition libraries lumenta reads its lines with
# (ocr_bundle).
built=("$textconv" "$penstream" "$penreplay" "$pendemo" "$stylocore" "$lumenta" "$pasteclient" "$ocrkit" "$hanseg" "$markupscan" "$rtl" "$conv"
       "$domdump" "$recognize" "$greek" "$english" "$tvddump" "$lex" "$lookup" "$lookup_sample" "$compile"
       "$correct" "$freedict2tvg" "$w2u" "$fileserver" "$netfile" "$enginekit" "$engine" "$headless" "$talvero" "$phonetic"
       "$rel/segmentation/hanseg.dat" "$rel/segmentation/scut.dat"
       "$rel/ocr/alpharecGR/dict_gr.dat" "$rel/ocr/alpharecEN/dict_eng.dat" "$rel/ocr/alpharecEN/DictEng.dat"
       "$cjkhost" "$kanji" "$rel/ocr/kanjirec/jocr" "$rel/ocr/kanjirec/bphrase.jap" "$ocrline" "$hanzi"
       ocr_bundle)

./scripts/install-deps.sh
echo "== Building the programs of the demonstration (a first build takes about 6 minutes of processor time: about 3 minutes on 2 cores, under 2 on 8; later ones rebuild what changed)"
cmake --preset release >/dev/null
cmake --build --preset release --target "${built[@]#"$rel/"}"

out=$(mktemp -d)
served=$(mktemp -d)
fileserver_pid=""
cleanup() {
  if [ -n "$fileserver_pid" ]; then kill "$fileserver_pid" 2>/dev/null || true; fi
  rm -rf "$out" "$served"
}
trap cleanup EXIT

sample=tools/textconv/samples/greetings.txt
echo "== The code pages the engine converts text between"; "$textconv" --list
echo "== Every line of a sample text with its upper- and lower-cased forms, by the engine's case rule"
"$textconv" --case "$sample"
echo "== The Russian line converted to code page 1251, shown as bytes"
grep '^Русский' "$sample" | "$textconv" --to CP1251 --hex
echo "== A round trip through Japanese code page 932: characters it lacks become ?, and the converter says so"
"$textconv" --to CP932 --lenient "$sample" | "$textconv" --from CP932

echo "== A simulated pen pass over a printed line: the pen's messages, then the frames matched and stitched into"
echo "   one strip (the pass ends at the strip, so its line image is empty: size 0x0)"
"$penstream" --font "$font" --text "A pen pass over a line of print" --out "$out/pass.stream" --truth "$out/truth.txt"
"$penreplay" --quiet --strip "$out/strip" "$out/pass.stream"

echo "== The same kind of pass, skewed by 4 degrees, with lines of print above and below it in the pen's window,"
echo "   ending in the deskewed 1-bit line image (a preview below), then read into text by the English recognizer"
"$penstream" --font "$font" --text "A pen pass over a line of print" --above "the line above it" \
  --below "and the line below" --skew 4 --out "$out/skewed.stream"
"$penreplay" --quiet --image "$out/line" "$out/skewed.stream"
"$recognize" "$english" --bmp "$out/line-0.bmp" --text

echo "== The pen framework on a simulated pen: it loads a made-up firmware into the pen, delivers one pass as an"
echo "   image, replays the recorded bytes into the same image, and turns a second program away while it is in use"
head -c 1500 /dev/urandom > "$out/0A930105.dfu"
TVO_STYLO_RESOURCES="$out" \
TVO_PEN_SIMULATION="stream=$out/pass.stream,download=1,firmware=$out/0A930105.dfu,unplug-at-end=4000" \
  "$pendemo" --library "$stylocore" --out "$out"

echo "== A simulated pen pass pasted into a window on a virtual X server: lumenta takes the pass from the pen"
echo "   framework, has the recognition libraries read it and pastes its text through the X11 clipboard and"
echo "   Ctrl+V into tvo-pasteclient"
"$penstream" --font "$font" --text "A pen pass pasted into a window" --out "$out/paste.stream"
mkdir "$out/paste"
xvfb-run -a scripts/paste_demo.sh "$lumenta" "$pasteclient" "$stylocore" "$(dirname "$ocrkit")" \
  "$out/paste.stream" "A pen pass pasted into a window" "$out/paste" \
  || { echo "demo: the pass was not pasted into the window" >&2; exit 1; }

echo "== Chinese text (in GB code) split into words, shown with ' / ' between words"
head -3 tools/hanseg_cli/samples/prose.txt | iconv -f UTF-8 -t GBK | "$hanseg" --gb - | iconv -f GBK -t UTF-8

echo "== The markup of a glossary definition: its tags with their byte positions, its character-set runs and its file links"
"$markupscan" tools/markupscan/samples/definition.txt

echo "== Right-to-left text: markup reordered for display, a paragraph in visual order, the word around a click"
"$rtl" reorder --markup "<b>שלום</b> world 123"
"$rtl" bidi "עברית (english) 42"
"$rtl" parse --pos 6 --delims default "hello world again" "[a-z]+"

echo "== A translation request in XML converted to the compact text envelope, and back to XML"
"$conv" convert engine/registry/testdata/request.xml "$out/request.D" --to D --node 10006/10
cat "$out/request.D"; echo
"$conv" convert "$out/request.D" "$out/request.xml" --to xml --node 10006/10
cat "$out/request.xml"

echo "== Every field of a request and of a configuration, with its type, as the engine reads them"
"$domdump" engine/registry/testdata/request.xml
"$domdump" engine/registry/testdata/config.xml

echo "== A Greek line, rendered here, read by the Greek recognition library: each character with its score and box"
"$recognize" "$greek" "ΣΩΔλξ ψβγ 58"

echo "== A Japanese line in a face the Japanese recognizer was not trained on, read along its first segmentation:"
echo "   the text, then each character's box and first candidates with their distances; then the same line set"
echo "   vertically and laid along the width, its first character at the left (orientation 1)"
jpserif=/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc
"$cjkhost" "$kanji" --font "$jpserif" "日本語の文字を読む"
"$cjkhost" "$kanji" --font "$jpserif" --orient 1 "日本語の文字を読む" | head -1

echo "== A simulated pen pass over a line of serif print with whole lines of print above and below it in the"
echo "   pen's window, read into text: pen stream, line image, English recognizer"
printed="The quick brown fox jumps over the lazy dog"
"$penstream" --font "$serif" --text "$printed" --above "a line of print above the scanned one" \
  --below "and another line of print below it" --out "$out/english.stream"
"$penreplay" --quiet --image "$out/english" "$out/english.stream" > /dev/null
read_back=$("$recognize" "$english" --bmp "$out/english-0.bmp" --text)
echo "printed: $printed"
echo "read:    $read_back"
if [ "$read_back" != "$printed" ]; then
  echo "demo: the pass over the line with its neighbours was not read into the printed text" >&2
  exit 1
fi

echo "== A simulated pen pass over a Japanese line with lines of print above and below it, read into text through"
echo "   the recognition pipeline (tvo-ocrline: pen stream, line image, Japanese recognizer)"
jpgothic=/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf
japanese="東京都千代田区一番町三号"
"$penstream" --font "$jpgothic" --text "$japanese" --above "上の行の文字" --below "下の行の文字" \
  --out "$out/japanese.stream"
"$penreplay" --quiet --image "$out/japanese" "$out/japanese.stream" > /dev/null
read_back=$("$ocrline" --lib "$rel/ocr/bundle" --lang ja --text "$out/japanese-0.bmp")
echo "printed: $japanese"
echo "read:    $read_back"
if [ "$read_back" != "$japanese" ]; then
  echo "demo: the pen pass over the Japanese line was not read into the printed text" >&2
  exit 1
fi

echo "== Simulated pen passes over a simplified and a traditional Chinese line, lines of print above and below"
echo "   them, read into text through the recognition pipeline (tvo-ocrline: pen stream, line image, Chinese"
echo "   recognizer with the GB and the Big5 templates); then the traditional line set vertically, read by the"
echo "   recognizer alone"
zhfont=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
for pass in "zh-hans 我们的城市在长江边上 上面一行的文字 下面一行的文字" \
            "zh-hant 臺北市中正區重慶南路一段 上面一行的文字 下面一行的文字"; do
  read -r lang chinese above below <<<"$pass"
  "$penstream" --font "$zhfont" --text "$chinese" --above "$above" --below "$below" --out "$out/$lang.stream"
  "$penreplay" --quiet --image "$out/$lang" "$out/$lang.stream" > /dev/null
  read_back=$("$ocrline" --lib "$rel/ocr/bundle" --lang "$lang" --text "$out/$lang-0.bmp")
  echo "printed: $chinese"
  echo "read:    $read_back"
  if [ "$read_back" != "$chinese" ]; then
    echo "demo: the pen pass over the Chinese line ($lang) was not read into the printed text" >&2
    exit 1
  fi
done
"$cjkhost" "$hanzi" --big5 --orient 1 "臺北市中正區重慶南路一段" | head -1

echo "== A small compiled glossary (made by the format's test fixture writer), section by section"
"$tvddump" tools/tvddump/samples/sample.tvd

echo "== The same kind of glossary as its readers see it: its properties, then each definition with its terms,"
echo "   term properties and markup events. A line starting with ! is what the reader refused: the test fixture's"
echo "   first definition carries term properties in a form the reader does not accept."
"$tvddump" --properties --terms tools/tvddump/samples/sample_links.tvd

echo "== The word clicked in a line with its neighbours and search terms; a line with ligatures; detected languages"
"$lex" --lang 0 --click 6 "Ask John's sister"
"$lex" --lang 13 --click 18 "Dün İstanbul'da geliyordunuz"
"$lex" --composite "ﬁnd the ﬁle" --click 8
"$lex" --detect "Le chat est sur la table" --common-words engine/linguistics/morphology/data/common_words.txt

echo "== Words looked up in a German-English glossary: folded spellings, a multi-word headword, a \$id\$ term,"
echo "   and a word the glossary lacks"
"$lookup_sample" tools/lookup/samples/de-en.txt "$out/de-en.tvd"
"$lookup" "$out/de-en.tvd" STRASSE Baer "new york" Schloss Einhorn
echo "== The same glossary's word link and file link, as result XML"
"$lookup" --xml "$out/de-en.tvd" Katze
echo "== The same glossary's page of words for the letter S (page XML), and the words that begin with 'ha' and 'S'"
"$lookup" "$out/de-en.tvd" --page S 1 20
"$lookup" "$out/de-en.tvd" --complete ha
"$lookup" "$out/de-en.tvd" --complete S --max 3
echo "== A word clicked in a line: the expression around the click ('took' reaches 'take care of'), then as result XML"
"$lookup_sample" tools/lookup/samples/en-de.txt "$out/en-de.tvd"
"$lookup" --text "$out/en-de.tvd" --line "he took care of it" --click 8
"$lookup" "$out/en-de.tvd" --line "he took care of it" --click 8
echo "== A translation across two glossaries (German-English, then English-German), and a word the glossary lacks"
echo "   answered by a longer term that holds it"
"$lookup" --text --cross "$out/de-en.tvd" "$out/en-de.tvd" --line "my house" --click 4
"$lookup" --text "$out/en-de.tvd" --line "a house boat" --click 9

echo "== The English-French FreeDict sample glossary compiled from its source file, and words looked up in it"
"$compile" --phonetic-data "$phonetic" --stamp-key "$stamp_key" data/samples/freedict-eng-fra.tvg -o "$out/eng-fra.tvd"
"$lookup" "$out/eng-fra.tvd" dog house "house of worship" cat
echo "== An engine home made of the same sample, and a clicked word of a line translated through the engine's"
echo "   C interface: the expression around the click, then the word, with the selection in the line"
"$enginekit" home "$out/home" --glossary data/samples/freedict-eng-fra.tvg >/dev/null
"$engine" translate "$out/home/CSConfig.xml" --text "two house of worship" --click 5 \
  --glossary 'FreeDict!freedict-eng-fra!eng-fra'
echo "== Spelling corrections from the words of the English-German FreeDict glossary (made by the converter and"
echo "   the compiler): each intended word is offered at the lowest price of its reply (house ties with four"
echo "   others at price 4, which come first by the glossary's word order)"
printf '%s' 'test-only signature key, never for real files' >"$out/pass.txt"
"$freedict2tvg" --pass-file "$out/pass.txt" /usr/share/dictd/freedict-eng-deu "$out/eng-deu.tvg" >/dev/null
"$compile" --phonetic-data "$phonetic" --stamp-key "$stamp_key" "$out/eng-deu.tvg" -o "$out/eng-deu.tvd" >/dev/null
"$correct" --phonetic-data "$phonetic" --stamp-key "$stamp_key" "$out/eng-deu.tvd" hause recieve icecream |
  tee "$out/corrections.txt"
for pair in hause:house recieve:receive icecream:"ice cream"; do
  awk -v word="${pair%%:*}" -v want="${pair#*:}" -F'\t' '
    $0 == word ":" { on = 1; next }
    /^[^ ]/ { on = 0 }
    on { sub(/^  /, "", $1); if (lowest == "") lowest = $2; if ($1 == want && $2 == lowest) found = 1 }
    END { exit !found }' "$out/corrections.txt" ||
    { echo "demo: '${pair#*:}' is not at the lowest price of the corrections of '${pair%%:*}'" >&2; exit 1; }
done
echo "== Which installed glossaries hold a word: the words-to-glossary index over a folder holding the sample"
mkdir -p "$out/glossaries" && cp "$out/eng-fra.tvd" "$out/glossaries/"
"$w2u" --folder "$out/glossaries" --phonetic-data "$phonetic" --stamp-key "$stamp_key" build
"$w2u" --folder "$out/glossaries" find "a house of worship" --click 3

echo "== A 100 MB file read from the loopback file server through the remote file client, compared with the original"
head -c 100000000 /dev/urandom >"$served/big.tvd"
"$fileserver" --root "$served" --port 0 --port-file "$out/fileserver.port" >/dev/null &
fileserver_pid=$!
for _ in $(seq 100); do [ -s "$out/fileserver.port" ] && break; sleep 0.05; done
"$netfile" get 127.0.0.1 "$(cat "$out/fileserver.port")" big.tvd "$out/big.tvd"
cmp "$served/big.tvd" "$out/big.tvd" && echo "identical"
"$netfile" stats 127.0.0.1 "$(cat "$out/fileserver.port")"
kill "$fileserver_pid"; wait "$fileserver_pid" 2>/dev/null || true
fileserver_pid=""
rm -f "$served/big.tvd" "$out/big.tvd"

echo "== Glossaries of the sizes given (in bytes) placed on the file servers of a configuration, largest first, each"
echo "   on the server with the most room left: glossary, server number, server; then each server's room left"
"$netfile" place tools/fileserver/samples/servers.cfg --client demo-client \
  general=70 medical=60 legal=50 technical=30

echo "== The translation application without a window: the English-French sample glossary and a small French-English"
echo "   one installed into a scratch shared folder and recorded, then a word clicked in a line looked up as the"
echo "   lookup window does (the search field's word, the page title, the results page)"
front="$out/frontend"
mkdir -p "$front/run"
"$enginekit" home "$front/kit" --sample app/headless/testdata/fr-en.txt >/dev/null
(
  export TVO_TALVERO_SHARED="$front/shared" XDG_CONFIG_HOME="$front/config" XDG_RUNTIME_DIR="$front/run"
  export XDG_STATE_HOME="$front/state" LANGUAGE=fr:en XKB_DEFAULT_LAYOUT=fr,us
  "$headless" install data/samples/freedict-eng-fra.tvg "$front/kit/glossaries/fr-en.tvd" | grep -v '^progress'
  "$headless" lookup "house, garden!" --index 8
)

echo "== The lookup window on a virtual X server with a session bus of its own: a second talvero hands it a"
echo "   clicked word, and the window with its results is saved as a picture"
(
  export TVO_TALVERO_SHARED="$front/shared" XDG_CONFIG_HOME="$front/config" XDG_RUNTIME_DIR="$front/run"
  export XDG_STATE_HOME="$front/state" LANGUAGE=fr:en XKB_DEFAULT_LAYOUT=fr,us
  xvfb-run -a dbus-run-session -- app/gui/window_demo.sh "$talvero" "$rel/app/headless/resources" "$rel/talvero-window.png"
) || { echo "demo: the lookup window did not show the results" >&2; exit 1; }
