# Shared by the end-to-end tests of the command-line tools (sourced, not run).
# Gives a scratch $folder removed at exit, a $failures count, check(),
# expect(), and read_test_key, which takes the test-only public key out of the unit tests'
# key header.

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

expect() {  # expect <what> <pattern>: the output of the last check holds the pattern
  grep -q -- "$2" "$folder/out" || { echo "FAILED: $1: no '$2'"; cat "$folder/out"; failures=$((failures + 1)); }
}

read_test_key() {  # read_test_key <key header>; sets $test_key or exits
  test_key=$(sed -n 's/^ *"\([0-9a-f]\{64\}\)";$/\1/p' "$1")
  [ ${#test_key} -eq 64 ] || { echo "no test key in $1"; exit 1; }
}
