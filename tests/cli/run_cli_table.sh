#!/usr/bin/env bash
# Drives one tool through its rows of the command-line table (cli_table.txt)
# and checks each run's exit status and output against the row.
#
#   run_cli_table.sh TABLE TOOL EXE [NAME=VALUE]...
#
# A row is "tool | case | status | stream | pattern | arguments". The
# arguments are split at spaces; the pattern is an extended regular
# expression matched against the whole of the stream named (out or err), so
# ".*" reaches across lines and "^" is the stream's first character (it
# cannot hold "|", which separates the columns). Arguments and pattern may
# use these words, replaced before the run (in patterns as literal text):
#   @TOOL@ the tool's name, @VERSION@ the project's version,
#   @MISSING@ a path where nothing is, @DIR@ a folder, @FILE@ a small text
#   file, @UNWRITABLE@ an output path below that file (no folder can be made
#   there, whoever runs the test), @T@ the scratch folder,
#   and every NAME=VALUE given on the command line as @NAME@.
# Every row runs in the scratch folder with no standard input and at most
# ten seconds, and fails when a sanitizer reports an error. A failed row
# prints the row, the status and both outputs.
#
#   run_cli_table.sh --tools TABLE TOOL...
# checks instead that the table has rows for exactly these tools.
set -uo pipefail

rows() {  # rows TABLE: the table's rows without comments and blank lines
  grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' "$1"
}
trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  printf '%s' "${s%"${s##*[![:space:]]}"}"
}

if [ "${1:-}" = "--tools" ]; then
  table=$2
  shift 2
  listed=$(rows "$table" | cut -d'|' -f1 | tr -d ' \t' | sort -u)
  built=$(printf '%s\n' "$@" | sort -u)
  status=0
  for tool in $(comm -13 <(echo "$listed") <(echo "$built")); do
    echo "$tool has no rows in $table"; status=1
  done
  for tool in $(comm -23 <(echo "$listed") <(echo "$built")); do
    echo "$table has rows for $tool, which is not built"; status=1
  done
  [ "$status" -eq 0 ] && echo "the table covers the $# tools"
  exit "$status"
fi

if [ $# -lt 3 ]; then
  echo "usage: run_cli_table.sh TABLE TOOL EXE [NAME=VALUE]..." >&2
  exit 2
fi
table=$1 tool=$2 exe=$3
shift 3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Words for the rows, with their values.
declare -A words=(
  [TOOL]=$tool
  [T]=$scratch
  [MISSING]=$scratch/no-such-file
  [DIR]=$scratch/a-folder
  [FILE]=$scratch/a-file
  [UNWRITABLE]=$scratch/a-file/out
)
for define in "$@"; do
  words[${define%%=*}]=${define#*=}
done

expand() {  # expand TEXT LITERAL: TEXT with the words replaced (as literal regex text when LITERAL is 1)
  local text=$1 name value
  for name in "${!words[@]}"; do
    value=${words[$name]}
    if [ "$2" = 1 ]; then
      value=$(printf '%s' "$value" | sed 's/[][\.*^$+?(){}|/]/\\&/g')
    fi
    text=${text//@$name@/$value}
  done
  printf '%s' "$text"
}

show() {  # show FILE: the first lines of an output, indented
  if [ -s "$1" ]; then
    head -n 12 "$1" | cut -c1-200 | sed 's/^/      | /'
  else
    echo "      (empty)"
  fi
}

passed=0 failed=0
while IFS= read -r row; do
  IFS='|' read -r r_tool r_case r_status r_stream r_pattern r_args <<<"$row"
  [ "$(trim "$r_tool")" = "$tool" ] || continue
  r_case=$(trim "$r_case") r_status=$(trim "$r_status") r_stream=$(trim "$r_stream")
  r_pattern=$(trim "$r_pattern") r_args=$(trim "$r_args")

  # A fresh scratch folder for every row: a row cannot see what another left.
  find "$scratch" -mindepth 1 -delete
  mkdir "${words[DIR]}"
  echo "a line of text" >"${words[FILE]}"

  read -ra args <<<"$(expand "$r_args" 0)"
  pattern=$(expand "$r_pattern" 1)
  (cd "$scratch" && exec timeout 10 "$exe" "${args[@]}") </dev/null >"$scratch/.out" 2>"$scratch/.err"
  status=$?
  # Kept outside the scratch folder's own listing for the next row.
  mv "$scratch/.out" "$scratch.out"; mv "$scratch/.err" "$scratch.err"

  problem=""
  if [ "$status" -eq 124 ]; then
    problem="did not end within 10 seconds"
  elif grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:" "$scratch.err"; then
    # The sanitizers end a run with status 1, which a row may expect.
    problem="a sanitizer reported an error"
  elif [ "$status" -ne "$r_status" ]; then
    problem="exit status $status, expected $r_status"
  else
    case $r_stream in
      out) text=$(cat "$scratch.out") ;;
      err) text=$(cat "$scratch.err") ;;
      *) problem="the row names stream '$r_stream' (out or err)"; text="" ;;
    esac
    if [ -z "$problem" ] && ! [[ $text =~ $pattern ]]; then
      problem="standard $([ "$r_stream" = out ] && echo output || echo error) does not match: $r_pattern"
    fi
  fi
  if [ -z "$problem" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED $tool $r_case: $problem"
    echo "    row:     $row"
    echo "    command: $tool ${args[*]}"
    echo "    status:  $status"
    echo "    stdout:"; show "$scratch.out"
    echo "    stderr:"; show "$scratch.err"
  fi
done < <(rows "$table")
rm -f "$scratch.out" "$scratch.err"

if [ $((passed + failed)) -eq 0 ]; then
  echo "no rows for $tool in $table"
  exit 1
fi
echo "$tool: $passed of $((passed + failed)) rows passed"
[ "$failed" -eq 0 ]
