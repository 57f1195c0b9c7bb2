#!/bin/bash
# tvo-engine correct, conjugate, browse, more and clients end to end, on an
# engine home of two English-German samples, the replier's test glossary
# with English conjugation rules and the lookup demonstration's: what each
# prints, its exit status, and the command line's mistakes.
#   engine_requests_tool_test.sh ENGINE ENGINEKIT REPLIER-SAMPLE LOOKUP-SAMPLE
engine=$1 kit=$2 sample=$3 other=$4
here=$(dirname "$0")
. "$here/../testing/tool_test_lib.sh"
export TVO_ENGINE_LOG="$folder/log/Talvero.log"
home="$folder/home"
"$kit" home "$home" --sample "$sample" --sample "$other" >/dev/null || { echo "FAILED: no engine home"; exit 1; }
cfg="$home/CSConfig.xml"
en='sample!en-de!demo'
de='corr!en-de!a'

check "conjugate: the table of carry" 0 "$engine" conjugate "$cfg" "$de" carry 3
expect "the third person" "^Present, third person singular: carries$"
expect "the present participle" "^Present participle: carrying$"
check "conjugate: a glossary that is not installed" 1 "$engine" conjugate "$cfg" 'corr!none!a' carry 3
expect "the attach code" "0xC0BB0023"
check "conjugate: a word outside the glossary's code page" 1 "$engine" conjugate "$cfg" "$de" $'carr\xCE\xB1' 3
expect "the conversion code" "0x80BB0036"

check "browse forward from the start" 0 "$engine" browse "$cfg" "$de" --first 0 --count 3 --forward
expect "a term of the page" "^term: garden$"
expect "the positions after the browse" "^first: [0-9]"
check "browse: a position past 32 bits is refused" 3 "$engine" browse "$cfg" "$de" --first 4294967296
expect "no page" "^no page$"

check "more: one glossary a page" 0 "$engine" more "$cfg" --text house --click 1 --page 1 --langs 6
expect "the first glossary asked" "^asked: .* (found)$"
expect "the next page" "^next page: "
check "more: the mask's languages" 0 "$engine" more "$cfg" --text house --click 1 --mask 4000 --xml
expect "--xml: the reply as sent" "<CSI_MoreResultsReply>"

check "correct: a reply is made" 3 "$engine" correct "$cfg" --text hause --click 1 --glossary "$en:50"
expect "the summary" "corrections"
check "correct --xml" 3 "$engine" correct "$cfg" --text hause --click 1 --xml
expect "the corrections reply" '"TVO!Corrections!"'

printf '%s' "<DOM_ServerMessage><CSI_RequestGroup><CSI_Requests><CSI_TranslationRequest><CSI_RequestType>\"Translation\"</CSI_RequestType><CSI_ClickContext><CSI_SourceText>\"house\"</CSI_SourceText><CSI_ClickIndexUTF>1</CSI_ClickIndexUTF><CSI_AppName>\"Mail%3CX%3E\"</CSI_AppName></CSI_ClickContext><CSI_TransGlossInfoList><CSI_TransGlossInfo>\"$en\"</CSI_TransGlossInfo></CSI_TransGlossInfoList></CSI_TranslationRequest></CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>" >"$folder/click.xml"
check "clients: the tables of two clicks" 0 "$engine" clients "$cfg" "$folder/click.xml" "$folder/click.xml"
expect "the click contexts" "<caption>Table of click context type counts</caption>"
expect "two lookups by list" "<td align='left'>lookup by list</td><td align='right'>2</td>"
expect "the application, escaped" "<td>Mail&lt;X&gt;</td>"

check "the tool's help names the commands" 0 "$engine" --help
expect "the commands" "correct, conjugate, browse, more, clients"
for command in correct conjugate browse more clients; do
  check "$command --help" 0 "$engine" "$command" --help
  expect "$command usage" "^usage: tvo-engine $command"
done
check_cases "$engine" \
  "correct without text|2|correct $cfg|--text is required" \
  "more with a bad mask|2|more $cfg --text house --mask 123|even number" \
  "more with a bad client|2|more $cfg --text house --client 17|TYPE:COUNTRY" \
  "conjugate without a code|2|conjugate $cfg $de carry|CODE" \
  "clients without requests|2|clients $cfg|REQUEST" \
  "browse with a bad count|2|browse $cfg $de --count x|--count" \
  "a missing configuration|1|browse $folder/none.xml $de|No such file or directory" \
  "a missing request file|1|clients $cfg $folder/none.xml|No such file or directory"
[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
