#!/usr/bin/env bash
# Drives tvo-stamp end to end with the test-only key pair.
set -u
tool=$1
. "$(dirname "$0")/../testing/tool_test_lib.sh"
# The test key pair's public half, as the unit tests know it.
read_test_key "$2"

printf 'test-only signature key, never for real files\n' >"$folder/pass"
printf '%s\n' "$test_key" >"$folder/key"
printf 'registry bytes\n' >"$folder/data"

check "public key from a pass file" 0 "$tool" public-key --pass-file "$folder/pass"
[ "$(cat "$folder/out")" = "$test_key" ] || { echo "FAILED: public key differs"; failures=$((failures + 1)); }
check "no pass phrase" 1 env -u TVO_STAMP_PASS_PHRASE "$tool" stamp "$folder/data" --key "$folder/key"
check "pass phrase on the command line" 2 "$tool" stamp "$folder/data" --pass "secret"
check "wrong pass phrase" 1 env TVO_STAMP_PASS_PHRASE=wrong "$tool" stamp "$folder/data" --key "$folder/key"
check "unchanged after refusal" 0 cmp -s "$folder/data" <(printf 'registry bytes\n')
check "stamp from the environment" 0 \
  env TVO_STAMP_PASS_PHRASE='test-only signature key, never for real files' "$tool" stamp "$folder/data" --key "$folder/key"
check "verify with the key file" 0 "$tool" verify "$folder/data" --key "$folder/key"
check "verify with the built-in key" 1 "$tool" verify "$folder/data"
printf 'X' | dd of="$folder/data" bs=1 seek=0 conv=notrunc status=none
check "verify a changed file" 1 "$tool" verify "$folder/data" --key "$folder/key"
check "stamp from a pass file" 0 "$tool" stamp "$folder/data" --key "$folder/key" --pass-file "$folder/pass"
check "verify the new stamp" 0 "$tool" verify "$folder/data" --key "$folder/key"

[ "$failures" -eq 0 ] && echo "stamp tool: all checks passed"
exit "$failures"
