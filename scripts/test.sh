#!/usr/bin/env bash
# Installs what the build needs, then builds and runs the tests in three
# builds. Each test program is compiled in one of them only:
#
#   dev      sanitizers (address and undefined behaviour), warnings as
#            errors, in a unity build: every unit test and every fuzz
#            corpus replay, and the tests of the shipped programs.
#   release  optimised as shipped, in a unity build: every shipped program
#            and library, the benchmarks, and only the tests of what behaves
#            otherwise when optimised (the recognizers' clones for wider
#            vector units, chosen as a library loads, and the segmenter's
#            link-time optimised libraries, tested as they load); the tests
#            of the shipped programs run again here, on the optimised
#            programs, and each benchmark runs once at smoke size.
#   tsan     the thread sanitizer, in a unity build: the tests of the
#            code that starts threads only (the pen's engine and capture,
#            the compiler's writer thread, remote glossary files, the
#            registry and its lock, the run loop, message ports, the thread
#            helpers, the engine's C interface with its request collector,
#            the serving-time statistics, and the corrections engine's
#            cases that answer from many threads or build its index).
#
# Every build treats compiler warnings as errors, and a build whose output
# holds any other warning (the linker's, link-time optimisation's) fails
# too. Among the tests of the shipped programs, cli_table.* drives every
# tool through the shared command-line behaviour (tests/cli).
#
# The tests run under an X display and a D-Bus session of their own
# (scripts/with-display.sh). At the end the script prints what each phase
# cost in wall time and in processor time, then one line with the number of
# tests passed and failed. Each GoogleTest program runs whole as one CTest
# test; its cases are counted from the XML it writes (test-results/ of its
# build folder), so the line counts cases and the other tests alike.
set -euo pipefail
case ${1:-} in
  "") ;;
  -h|--help) sed -n '2,33p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "test.sh: takes no arguments (see --help)" >&2; exit 2 ;;
esac
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/phases.sh

ctest_log=$(mktemp)
summary() {
  local rc=$? passed=0 failed=0 line total bad preset xml cases broken
  phase_table
  while read -r line; do
    # "100% tests passed, 0 tests failed out of 1494"
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$(( passed + total - bad ))
    failed=$(( failed + bad ))
  done < <(grep -E 'tests? failed out of [0-9]+' "$ctest_log" || true)
  # A program is one test of CTest's count; its cases replace it. A program
  # that failed without a failing case (a leak found at its exit) stays one
  # failure.
  for preset in dev release tsan; do
    for xml in build/"$preset"/test-results/*.xml; do
      [ -e "$xml" ] || continue
      cases=$(grep -c '<testcase .*status="run"' "$xml" || true)
      # cases with at least one failure (a case holds one per failed check)
      broken=$(awk '/<testcase /{seen=0} /<failure/{if(!seen){n++; seen=1}} END{print n+0}' "$xml")
      if grep -qE "Test +#[0-9]+: $(basename "$xml" .xml) \.+ +Passed" "$ctest_log"; then
        passed=$(( passed - 1 + cases - broken ))
      elif [ "$broken" -gt 0 ]; then
        passed=$(( passed + cases - broken ))
        failed=$(( failed - 1 + broken ))
      else
        passed=$(( passed + cases ))
      fi
    done
  done
  rm -f "$ctest_log"
  echo
  echo "tests: $passed passed, $failed failed"
  exit "$rc"
}
trap summary EXIT

# The build's output goes to a log as well, to be searched for warnings.
build_checked() {
  local log status
  log=$(mktemp)
  cmake --build --preset "$1" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  if grep -q "warning:" "$log"; then
    echo "the $1 build printed warnings:"
    grep -n "warning:" "$log"
    status=1
  fi
  rm -f "$log"
  return "$status"
}

# ctest's output goes to the log as well, for the closing count.
run_tests() {
  rm -rf "build/$1/test-results"
  scripts/with-display.sh ctest --preset "$1" -j"$(nproc)" 2>&1 | tee -a "$ctest_log"
}

phase install ./scripts/install-deps.sh
for preset in dev release tsan; do
  phase "$preset configure" cmake --preset "$preset"
  phase "$preset build" build_checked "$preset"
  phase "$preset test" run_tests "$preset"
done
