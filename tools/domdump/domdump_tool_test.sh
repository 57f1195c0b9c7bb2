#!/bin/bash
# End-to-end check of tvo_domdump: a request and a configuration are dumped
# field by field, a password never shows, and bad input is refused.
set -u
tool="$1"
data="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

out="$("$tool" "$data/request.xml")" || fail "request.xml was not dumped"
grep -q '^BDomMessageMain (DOM_ServerMessage)$' <<<"$out" || fail "no message class line"
grep -q 'MessageNumber = 17' <<<"$out" || fail "MessageNumber missing"
grep -q 'UserOrder = 2' <<<"$out" || fail "list items missing"
grep -q 'TargetLanguageMask = 17 bytes 00 FF' <<<"$out" || fail "buffer missing"

cat >"$work/secret.xml" <<'XML'
<DOM_ServerMessage>
  <DOM_SSPI>
    <DOM_User>"ann"</DOM_User>
    <DOM_Password>"s3cret-pw"</DOM_Password>
  </DOM_SSPI>
</DOM_ServerMessage>
XML
out="$("$tool" "$work/secret.xml")" || fail "secret.xml was not dumped"
grep -q 'Password = (hidden)' <<<"$out" || fail "password not marked hidden"
grep -q 'User = "ann"' <<<"$out" || fail "user missing"
if grep -q 's3cret' <<<"$out"; then fail "the password was printed"; fi

"$tool" "$data/config.xml" | grep -q '^BDomCSConfig' || fail "configuration not dumped"

cat >"$work/localize.xml" <<'XML'
<CSI_GlossLocalization><CSI_GlossLocalizedList><CSI_GlossLocalized>
<CSI_GlossURI>"tvd://a"</CSI_GlossURI><CSI_LocalizedValueList><CSI_LocalizedValue>
<CSI_Value>"Title"</CSI_Value><CSI_Localization>"Titre"</CSI_Localization>
</CSI_LocalizedValue></CSI_LocalizedValueList></CSI_GlossLocalized></CSI_GlossLocalizedList></CSI_GlossLocalization>
XML
out="$("$tool" "$work/localize.xml")" || fail "localisation not dumped"
grep -q 'Localization = "Titre"' <<<"$out" || fail "localised value missing"

printf 'not a registry file' >"$work/junk.bin"
if "$tool" "$work/junk.bin" 2>/dev/null; then fail "junk was accepted"; fi
"$tool" "$work/missing.xml" >/dev/null 2>"$work/err"; [ $? -eq 1 ] || fail "a missing file was not refused with 1"
grep -q 'missing.xml: No such file or directory' "$work/err" || fail "the missing file's cause is not named"
"$tool" "$work" >/dev/null 2>"$work/err"; [ $? -eq 1 ] || fail "a folder was not refused with 1"
grep -q 'Is a directory' "$work/err" || fail "the folder's cause is not named"
"$tool" - <"$data/config.xml" | grep -q '^BDomCSConfig' || fail "standard input not dumped"
"$tool" >"$work/out" 2>"$work/err"; [ $? -eq 2 ] || fail "no arguments did not give the usage status"
[ -s "$work/out" ] && fail "no arguments wrote to standard output"
grep -q -- "--help" "$work/err" || fail "no pointer to --help"
"$tool" --help | grep -q '^usage: tvo-domdump' || fail "no help"
echo "domdump tool: all checks passed"
