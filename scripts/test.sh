#!/usr/bin/env bash
# Installs what the build needs, then builds and runs every test twice: in
# the dev preset (sanitizers on, warnings as errors) and in the release
# preset (optimised, as shipped; it also builds the benchmarks).
#
# At the end it prints what each phase cost, in wall time and in processor
# time, and one line with the number of tests passed and failed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/phases.sh

ctest_log=$(mktemp)
summary() {
  local rc=$? passed=0 failed=0 line total bad
  phase_table
  while read -r line; do
    # "100% tests passed, 0 tests failed out of 1494"
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$(( passed + total - bad ))
    failed=$(( failed + bad ))
  done < <(grep -E 'tests? failed out of [0-9]+' "$ctest_log" || true)
  rm -f "$ctest_log"
  echo
  echo "tests: $passed passed, $failed failed"
  exit "$rc"
}
trap summary EXIT

# ctest's output goes to the log as well, for the closing count.
run_tests() {
  ctest --preset "$1" -j"$(nproc)" 2>&1 | tee -a "$ctest_log"
}

phase install ./scripts/install-deps.sh
for preset in dev release; do
  phase "$preset configure" cmake --preset "$preset"
  phase "$preset build" cmake --build --preset "$preset"
  phase "$preset test" run_tests "$preset"
done
