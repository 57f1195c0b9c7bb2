#!/usr/bin/env bash
# Drives tvo_stamp end to end with the test-only key pair.
set -u
tool=$1
# The test key pair's public half, as the unit tests know it.
test_key=$(sed -n 's/^ *"\([0-9a-f]\{64\}\)";$/\1/p' "$2")
[ ${#test_key} -eq 64 ] || { echo "no test key in $2"; exit 1; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
failures=0
check() {  # check <what> <expected exit code> <command...>
  local what=$1 expected=$2
  shift 2
  "$@" >"$folder/out" 2>&1
  local got=$?
  if [ "$got" -ne "$expected" ]; then
    echo "FAILED: $what: exit $got, expected $expected"; cat "$folder/out"; failures=$((failures + 1))
  fi
}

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
