#!/bin/bash
# tvo-engine end to end: configurations that start and those that do not,
# requests through the C interface, and the command-line contract.
tool=$1
. "$(dirname "$0")/../testing/tool_test_lib.sh"
export TVO_ENGINE_LOG="$folder/log/Talvero.log"

config() {  # config <file> <body of CSI_ContentServerConfig>
  printf '<ROOT><DOM_ROOT><CSI_ContentServerConfig>%s</CSI_ContentServerConfig></DOM_ROOT></ROOT>\n' "$2" >"$folder/$1"
}
config empty.xml ''
config good.xml '<CSI_GlossariesFolder>"/srv/g/"</CSI_GlossariesFolder><CSI_InitialVersion>"99.9"</CSI_InitialVersion><CSI_TextTranslationAllowedItemList><CSI_TextTranslationAllowedItem><CSI_IPAddress>"10.1.*"</CSI_IPAddress><CSI_Code>"s3cret"</CSI_Code></CSI_TextTranslationAllowedItem></CSI_TextTranslationAllowedItemList>'
config major.xml '<CSI_InitialVersion>"100"</CSI_InitialVersion>'
config cache.xml '<CSI_CacheConfiguration><CSI_MaxCacheSize>-1</CSI_MaxCacheSize></CSI_CacheConfiguration>'
config priority.xml '<CSI_CacheConfiguration><CSI_CachePriorityForTVDRecordList><CSI_CachePriorityForTVDRecord>"never"</CSI_CachePriorityForTVDRecord></CSI_CachePriorityForTVDRecordList></CSI_CacheConfiguration>'
config always.xml '<CSI_CacheConfiguration><CSI_CachePriorityForTVDRecordList><CSI_CachePriorityForTVDRecord>"always"</CSI_CachePriorityForTVDRecord></CSI_CachePriorityForTVDRecordList></CSI_CacheConfiguration>'
config level.xml '<CSI_MessageLog><CSI_CacheLogLevel>"verbose"</CSI_CacheLogLevel></CSI_MessageLog>'
printf '<ROOT><DOM_ROOT><CSI_ContentServerConfig>' >"$folder/cut.xml"
printf '<DOM_ServerMessage><CSI_MessageNumber>3</CSI_MessageNumber></DOM_ServerMessage>' >"$folder/req.xml"
mkdir "$folder/dir" "$folder/g"
config home.xml "<CSI_GlossariesFolder>\"$folder/g/\"</CSI_GlossariesFolder>"
printf '<DOM_ServerMessage><CSI_SessionID>8</CSI_SessionID></DOM_ServerMessage>' >"$folder/session.xml"

run_table "$tool" <<ROWS
empty configuration holds the defaults|0|^cache priorities: 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5$|config-check "$folder/empty.xml"
configured priorities are read|0|^cache priorities: 10 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5$|config-check "$folder/always.xml"
configured priorities stay unapplied|0|^cache priorities applied: no: every table is cached at 5 (try)$|config-check "$folder/always.xml"
empty configuration: shared folder false|0|^shared glossary folder: false$|config-check "$folder/empty.xml"
values are printed|0|^installation temporary folder: /srv/g/$|config-check "$folder/good.xml"
version 99.9 starts|0|^initial version: 99.9.0.0$|config-check "$folder/good.xml"
access codes are hidden|0|^text translation allowed: 10.1.\* code (hidden)$|config-check "$folder/good.xml"
major version 100|1|failed: 0xC0BB0030 Sanity check on parameter failed: iMajorVersion >= 0 && iMajorVersion < 100.|config-check "$folder/major.xml"
cache size -1|1|failed: 0xC0BB0030 Sanity check on parameter failed: m_iMaxCacheSize >= 0.|config-check "$folder/cache.xml"
priority never|1|failed: 0xC0B17898 Invalid configuration value for "m_cpCachePriorities\[iTVDRecordNumber\]".|config-check "$folder/priority.xml"
log level verbose|1|FACILITY_LOG_LEVEL(STATUS_FACILITY_CACHE)|config-check "$folder/level.xml"
unparsable configuration|1|cut.xml: not a configuration the registry reads|config-check "$folder/cut.xml"
missing file|1|nothing.xml: No such file or directory|config-check "$folder/nothing.xml"
folder as a file|1|dir: Is a directory|config-check "$folder/dir"
no arguments|2|Try '.*--help'|
unknown command|2|unknown command 'start'|start "$folder/good.xml"
request without requests|2|request needs at least one request file|request "$folder/good.xml"
stats with config-check|2|--stats goes with request only|config-check "$folder/good.xml" --stats "$folder/s.html"
help|0|config-check CFG|--help
version|0|^tvo-engine |--version
request: a glossaries folder that cannot be read stops the start|1|^tvo_init: 8$|request "$folder/good.xml" "$folder/req.xml"
request: requests then answer 5|1|req.xml: 5$|request "$folder/good.xml" "$folder/req.xml"
request: answered end to end|0|req.xml: 0$|request "$folder/home.xml" "$folder/req.xml"
request: the message number is echoed|0|^    3$|request "$folder/home.xml" "$folder/req.xml"
request: the server version|0|"7.5.0.10"|request "$folder/home.xml" "$folder/session.xml"
request: the session id is echoed|0|^    8$|request "$folder/home.xml" "$folder/session.xml"
status: starts|0|^tvo_init: 0$|status "$folder/home.xml"
status: the start-up steps as logged|0|^  0x40BB002D Content server initialized successfully.$|status "$folder/home.xml"
status: the server information reply|0|<CSI_ServerVersion>|status "$folder/home.xml"
status: the installed glossaries|0|^installed glossaries: 0$|status "$folder/home.xml"
status: the optional maps|0|^display templates: none$|status "$folder/home.xml"
status: stopped after|0|^tvo_terminate: 0$|status "$folder/home.xml"
status: a start that fails logs why|1|^  0xC0BB004A Failed to initialize content files map.$|status "$folder/good.xml"
status takes one file|2|status takes one configuration file|status "$folder/home.xml" "$folder/req.xml"
request: unparsable configuration answers 6|1|^tvo_init: 6$|request "$folder/cut.xml" "$folder/req.xml"
ROWS

check "standard input" 0 "$tool" config-check - <"$folder/good.xml"
expect "standard input" "^glossaries folder: /srv/g/$"

check "stats report" 1 "$tool" request "$folder/good.xml" "$folder/req.xml" --stats "$folder/s.html"
grep -q "^Statistics time span: " "$folder/s.html" || { echo "FAILED: no statistics report"; failures=$((failures + 1)); }
[ -s "$TVO_ENGINE_LOG" ] || { echo "FAILED: no log at $TVO_ENGINE_LOG"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ]
