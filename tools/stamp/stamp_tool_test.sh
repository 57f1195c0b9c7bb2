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
chmod 640 "$folder/data"
check "stamp again" 0 "$tool" stamp "$folder/data" --key "$folder/key" --pass-file "$folder/pass"
[ "$(stat -c %a "$folder/data")" = 640 ] || { echo "FAILED: the stamped file lost its mode"; failures=$((failures + 1)); }
[ -z "$(find "$folder" -name '*.tmp*' -o -name '.*' -type f)" ] || { echo "FAILED: a temporary file was left"; failures=$((failures + 1)); }

check "stamp a missing file" 1 "$tool" stamp "$folder/none" --key "$folder/key" --pass-file "$folder/pass"
expect "stamp a missing file" "none: No such file or directory"
[ -e "$folder/none" ] && { echo "FAILED: stamping made a missing file"; failures=$((failures + 1)); }
check "verify a missing file" 1 "$tool" verify "$folder/none" --key "$folder/key"
expect "verify a missing file" "none: No such file or directory"
check "verify a folder" 1 "$tool" verify "$folder" --key "$folder/key"
expect "verify a folder" "Is a directory"
check "a missing pass file" 1 "$tool" public-key --pass-file "$folder/none"
expect "a missing pass file" "none: No such file or directory"
check "a key file without a key" 1 "$tool" verify "$folder/data" --key "$folder/pass"
expect "no key" "does not hold a public key"
check "no command" 2 "$tool"
expect "no command" "Try 'tvo-stamp --help'"
check "unknown command" 2 "$tool" sign "$folder/data"
check "stamp without a file" 2 "$tool" stamp
check "help" 0 "$tool" --help
expect "help" "TVO_STAMP_PASS_PHRASE"
check "help of stamp" 0 "$tool" stamp --help
expect "help of stamp" "--pass-file FILE"

[ "$failures" -eq 0 ] && echo "stamp tool: all checks passed"
exit "$failures"
