#!/usr/bin/env bash
# Drives tvo-regconv end to end: every form and back, names choices, refusals,
# and signed files made with the test-only key pair.
set -u
tool=$1
stamp=$2
. "$(dirname "$0")/../testing/tool_test_lib.sh"
read_test_key "$3"
data=$4
same() {  # same <what> <file> <file>
  cmp -s "$2" "$3" || { echo "FAILED: $1: $2 and $3 differ"; failures=$((failures + 1)); }
}

for form in A B C D; do
  check "config to $form" 0 "$tool" convert "$data/config.xml" "$folder/config.$form" --to $form
  check "config from $form" 0 "$tool" convert "$folder/config.$form" "$folder/config.$form.xml" --to xml
  same "config through $form" "$data/config.xml" "$folder/config.$form.xml"
done
check "request to C" 0 "$tool" convert "$data/request.xml" "$folder/request.C" --to C --node 10006/10
check "request from C" 0 "$tool" convert "$folder/request.C" "$folder/request.xml" --to xml --node 10006/10
# Node flags are not part of the binary form.
sed 's/ tmp_flags="5"//' "$data/request.xml" >"$folder/request.expected"
same "request through C" "$folder/request.expected" "$folder/request.xml"
check "ids only" 0 "$tool" convert "$folder/request.C" "$folder/request.ids.xml" --to xml --names none
grep -q '<N8>' "$folder/request.ids.xml" || { echo "FAILED: ids only names"; failures=$((failures + 1)); }
check "request against the wrong names node" 1 "$tool" convert "$data/request.xml" "$folder/x" --to A
check "unknown names node" 1 "$tool" convert "$data/request.xml" "$folder/x" --to A --node 1/2
check "unknown form" 2 "$tool" convert "$data/config.xml" "$folder/x" --to Z
check "missing input" 1 "$tool" convert "$folder/none.xml" "$folder/x" --to A
expect "missing input" "none.xml: No such file or directory"
check "a folder as input" 1 "$tool" convert "$folder" "$folder/x" --to A
expect "folder" "Is a directory"
check "through the standard streams" 0 bash -c '"$0" convert - - --to C <"$1" | "$0" convert - "$2" --to xml' \
  "$tool" "$data/config.xml" "$folder/piped.xml"
same "through the standard streams" "$data/config.xml" "$folder/piped.xml"
check "no form" 2 "$tool" convert "$data/config.xml" "$folder/x"
check "no arguments" 2 "$tool"
expect "no arguments" "Try 'tvo-regconv --help'"
check "unknown command" 2 "$tool" rewrite "$data/config.xml"
check "help" 0 "$tool" --help
check "help of convert" 0 "$tool" convert --help
expect "help of convert" "--names FILE.none"
printf 'B garbage' >"$folder/garbage"
check "damaged binary" 1 "$tool" convert "$folder/garbage" "$folder/x" --to xml
expect "damaged binary" "garbage: not a valid binary registry file"
[ -e "$folder/x" ] && { echo "FAILED: a refused conversion wrote its output"; failures=$((failures + 1)); }

printf '%s\n' "$test_key" >"$folder/key"
cp "$folder/config.A" "$folder/signed.A"
check "stamp" 0 env TVO_STAMP_PASS_PHRASE='test-only signature key, never for real files' \
  "$stamp" stamp "$folder/signed.A" --key "$folder/key"
check "verify a signed file" 0 "$tool" verify "$folder/signed.A" --key "$folder/key"
check "verify with another key" 1 "$tool" verify "$folder/signed.A"
check "signed input" 0 "$tool" convert "$folder/signed.A" "$folder/signed.xml" --to xml --signed --key "$folder/key"
same "signed content" "$data/config.xml" "$folder/signed.xml"
check "verify a missing file" 1 "$tool" verify "$folder/none.A" --key "$folder/key"
expect "verify a missing file" "none.A: No such file or directory"
check "signed input from standard input" 2 "$tool" convert - "$folder/x" --to xml --signed
check "verify an unsigned file" 1 "$tool" verify "$folder/config.A" --key "$folder/key"
check "unsigned input refused" 1 "$tool" convert "$folder/config.A" "$folder/x" --to xml --signed --key "$folder/key"

[ "$failures" -eq 0 ] && echo "regconv tool: all checks passed"
