#!/bin/bash
# tvo-engine query end to end, on an engine home of the FreeDict English-French
# and French-English glossaries and a sample glossary with an icon and three
# embedded files: file requests with their content types from
# /etc/mime.types, a glossary page and a merged words page that libxml2
# parses, page translations with and without the check value, refusals of
# the request context, and the command line's mistakes.
#   engine_query_tool_test.sh ENGINE ENGINEKIT FILES-SAMPLE
engine=$1 kit=$2 sample=$3
. "$(dirname "$0")/../testing/tool_test_lib.sh"
export TVO_ENGINE_LOG="$folder/log/Talvero.log"
home="$folder/home"
# The first 1,500 headwords of each: English "a" to "bet", French "a" to "bavard".
"$kit" home "$home" --glossary freedict:eng-fra:1500 --glossary freedict:fra-eng:1500 --sample "$sample" >/dev/null ||
  { echo "FAILED: no engine home"; exit 1; }
# The MIME types of the system.
cfg="$home/query.xml"
sed 's|<CSI_WebServices>|<CSI_WebServices><CSI_FileServer><CSI_MimeTypesFileName>"/etc/mime.types"</CSI_MimeTypesFileName></CSI_FileServer>|' \
  "$home/CSConfig.xml" >"$cfg"
key=(--stamp-key "$home/stamp_key.txt")
files='uri=sample!files!demo'
eng_fra='FreeDict!freedict-eng-fra!eng-fra'
fra_eng='FreeDict!freedict-fra-eng!fra-eng'

# Output exactly as sent: the header block on standard output, the result on
# standard error.
query() {  # query <name> <query> [options...]: $folder/<name>.out and .err, exit status in $status
  local name=$1 q=$2
  shift 2
  "$engine" query "$cfg" "$q" "${key[@]}" "$@" >"$folder/$name.out" 2>"$folder/$name.err"
  status=$?
}
same() {  # same <what> <file> <expected bytes (printf format)>
  local expected
  expected=$(printf "$3" | od -An -c)
  [ "$(od -An -c <"$2")" = "$expected" ] || { echo "FAILED: $1"; od -c "$2" | head; failures=$((failures + 1)); }
}
has() {  # has <what> <file> <pattern>
  grep -q -- "$3" "$2" || { echo "FAILED: $1: no '$3' in $2"; head -c 600 "$2"; failures=$((failures + 1)); }
}
status_is() {  # status_is <what> <expected>
  [ "$status" -eq "$2" ] || { echo "FAILED: $1: exit $status, expected $2"; failures=$((failures + 1)); }
}

icon=$(grep '^property icon' "$sample" | cut -d' ' -f3 | sed 's/../\\x&/g')
ico=$(awk '$2 == "ico" { print $1 }' /etc/mime.types)
query icon "rt=GetFile&$files&type=1&index=11"
status_is "icon" 0
same "the icon with its caching lines" "$folder/icon.out" \
  "Cache-Control: public\r\nExpires: Sun, 17 Jan 2038 19:14:07 GMT\r\nContent-type: $ico\r\n\r\n$icon"
has "icon result" "$folder/icon.err" "^result: 0x00000000$"

# What /etc/mime.types gives .bmp, or application/bmp where it does not know it.
bmp=$(awk '$2 == "bmp" || $3 == "bmp" { print $1; exit }' /etc/mime.types)
query bmp "rt=GetFile&$files&type=0&index=1"
same "an embedded file" "$folder/bmp.out" "Content-type: ${bmp:-application/bmp}\r\n\r\nBM"
query missing "rt=GetFile&$files&type=2&index=0"
status_is "type 2" 1
same "type 2 sends nothing" "$folder/missing.out" ""
has "type 2 code" "$folder/missing.err" "^result: 0xC0BB006C$"

query page "rt=gp&uri=$eng_fra&cinitial=A&pagesize=20"
status_is "page" 0
has "page header" "$folder/page.out" "^Content-type: text/xml"
has "page reply" "$folder/page.out" "<tvo:GlossaryPageReply xmlns:tvo='urn:schemas-talvero-com:tvo'>"
has "a term" "$folder/page.out" "<tvo:Term>abandon</tvo:Term>"
sed '1,2d' "$folder/page.out" >"$folder/page.xml"
xmllint --noout "$folder/page.xml" || { echo "FAILED: the page does not parse"; failures=$((failures + 1)); }
[ "$(grep -c '<tvo:Term>' "$folder/page.xml")" -eq 20 ] || { echo "FAILED: not 20 terms"; failures=$((failures + 1)); }

query merged "rt=gp&uris=$eng_fra,$fra_eng&cinitial=B&pagesize=1000"
status_is "merged" 0
sed '1,2d' "$folder/merged.out" >"$folder/merged.xml"
xmllint --noout "$folder/merged.xml" || { echo "FAILED: the merged page does not parse"; failures=$((failures + 1)); }
has "an English term" "$folder/merged.xml" "<tvo:Term>bee</tvo:Term>"
has "a French term" "$folder/merged.xml" "<tvo:Term>bavard</tvo:Term>"
[ "$(grep '<tvo:Term>' "$folder/merged.xml" | sort | uniq -d | wc -l)" -eq 0 ] ||
  { echo "FAILED: a term listed twice"; failures=$((failures + 1)); }

url='http://example.org/'
query unchecked "rt=transurl&Url=$url&sl=en&tl=fr" --client 192.0.2.4
status_is "no lv" 1
same "no lv" "$folder/unchecked.out" "Content-type: text/html\r\n\r\n<html><body>Not autorized!!</body></html>"
has "no lv code" "$folder/unchecked.err" "^result: 0xC0B600DA$"
has "the client is logged" "$TVO_ENGINE_LOG" "validation failed (192.0.2.4, )"
# The check value: CRC-32 of the URL and a zero byte from the project's seed.
lv=$(python3 -c 'import sys, zlib; v = zlib.crc32(sys.argv[1].encode() + b"\0", 0x54564F51); print(v - (1 << 32) if v >= 1 << 31 else v)' "$url")
query checked "rt=transurl&Url=$url&sl=en&tl=fr&lv=$lv"
same "the right lv" "$folder/checked.out" \
  "Content-type: text/html\r\n\r\n<html><body>Error Translating URL - 0xc0b600ea</body></html>"
has "no provider" "$folder/checked.err" "^result: 0xC0B600EA$"

query refused "rt=gp&uri=a%zz"
status_is "bad escape" 1
same "a refused request sends nothing" "$folder/refused.out" ""
has "refusal" "$folder/refused.err" 'refused: the query string holds a "%" without two hexadecimal digits'
printf 'uris=%s&cinitial=A&pagesize=1000' "$eng_fra" >"$folder/body"
query body "rt=gp" --body "$folder/body"
has "parameters from the body" "$folder/body.out" "<tvo:Term>abandon</tvo:Term>"

# A lite-client lookup on the fresh home: the words index is built first,
# and the query string and the form body are read alike (the pad "~~~~"
# puts "+" and "==" in the Base64 text). First without phonetic data, when
# the index cannot be built: that is told.
packed="Line=abandon&Ci=0&lv=$(python3 -c 'import zlib; v = zlib.crc32(b"abandon\0", 0); print(v - (1 << 32) if v >= 1 << 31 else v)')&Tlngs=1&pad=~~~~"
inside="rt=inside&query=$(printf '%s' "$packed" | base64 -w0)"
case "$inside" in *+*==) ;; *) echo "FAILED: the Base64 text lacks '+' or '=='"; failures=$((failures + 1)) ;; esac
sed "s|$home/metaphone.dat|$home/missing.dat|" "$cfg" >"$home/no_phonetics.xml"
"$engine" query "$home/no_phonetics.xml" "$inside" "${key[@]}" >"$folder/inside_none.out" 2>"$folder/inside_none.err"
has "inside: an index that cannot be built is told" "$folder/inside_none.err" \
  "warning: the words index cannot be built (.*Metaphones"
query inside_get "$inside"
has "inside by the query string" "$folder/inside_get.out" "tvo:URI='$eng_fra'"
printf '%s' "$inside" >"$folder/inside_body"
query inside_post "" --body "$folder/inside_body"
cmp -s "$folder/inside_get.out" "$folder/inside_post.out" ||
  { echo "FAILED: inside: the body's reply differs"; failures=$((failures + 1)); }

check "help" 0 "$engine" query --help
expect "help names --body" "--body FILE"
expect "help names --app-url" "--app-url URL"
check "no query" 2 "$engine" query "$cfg"
check "missing body file" 1 "$engine" query "$cfg" "rt=gp" --body "$folder/none" "${key[@]}"
expect "missing body file named" "$folder/none"

[ "$failures" -eq 0 ] && echo "all query checks passed"
exit $((failures > 0))
