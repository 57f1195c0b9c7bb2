# Shared by the end-to-end tests of the command-line tools (sourced, not run).
# Gives a scratch $folder removed at exit, a $failures count, check(),
# expect(), read_test_key, which takes the test-only public key out of the
# unit tests' key header, and two forms of a table of checks on one tool:
# run_table (rows on standard input) and check_cases (rows as arguments).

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

# One row of a table: the tool run with the words (standard input empty,
# $case_runner before it when set) ends with the status and its output holds
# the pattern (a grep expression).
table_row() {  # table_row <what> <status> <pattern> <tool> <word>...
  local what=$1 expected=$2 pattern=$3
  shift 3
  # shellcheck disable=SC2086
  check "$what" "$expected" ${case_runner:-} "$@" </dev/null
  grep -q -- "$pattern" "$folder/out" \
    || { echo "FAILED: $what: no '$pattern' in: $(cat "$folder/out")"; failures=$((failures + 1)); }
}

run_table() {  # run_table <tool>: one row a line of standard input, "what|status|pattern|args" (args quoted as in shell)
  local tool=$1 what status pattern args
  while IFS='|' read -r what status pattern args; do
    eval "set -- $args"
    table_row "$what" "$status" "$pattern" "$tool" "$@"
  done
}

check_cases() {  # check_cases <tool> <row>...: each row "what|status|arguments|pattern", arguments split at spaces
  local tool=$1 c what expected words pattern
  shift
  for c in "$@"; do
    IFS='|' read -r what expected words pattern <<<"$c"
    # shellcheck disable=SC2086
    table_row "$what" "$expected" "$pattern" "$tool" $words
  done
}
