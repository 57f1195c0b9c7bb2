# Shared by the end-to-end tests of the command-line tools (sourced, not run).
# Gives a scratch $folder removed at exit, a $failures count, check(),
# expect(), read_test_key, which takes the test-only public key out of the
# unit tests' key header, and run_table, which runs a table of checks on one
# tool.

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

run_table() {  # run_table <tool>: one check a line of standard input, "what|status|pattern|args"
  local tool=$1 what status pattern args
  while IFS='|' read -r what status pattern args; do
    eval "set -- $args"
    check "$what" "$status" "$tool" "$@"
    grep -q -- "$pattern" "$folder/out" || { echo "FAILED: $what: no '$pattern'"; cat "$folder/out"; failures=$((failures + 1)); }
  done
}
