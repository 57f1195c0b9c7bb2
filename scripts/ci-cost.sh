#!/usr/bin/env bash
# Measures what CI's worst case pays for the test command: a clean clone of
# this checkout's HEAD in a temporary folder, the test command run there on
# two cores with an empty compiler cache. Prints the test command's own
# table of phases and the whole run's wall and processor time, then removes
# the clone (a clone with its build trees takes several gigabytes).
#
#   scripts/ci-cost.sh [--cores LIST] [--keep] [--commit REV]
#
#   --cores LIST   processors to pin the run to, as taskset takes them
#                  (default 0,1)
#   --commit REV   the commit to measure (default HEAD)
#   --keep         keep the clone and print where it is
set -euo pipefail

usage() {
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
}

cores=0,1
commit=HEAD
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --cores) [ $# -ge 2 ] || { echo "ci-cost.sh: --cores needs a list" >&2; exit 2; }
             cores=$2; shift 2 ;;
    --commit) [ $# -ge 2 ] || { echo "ci-cost.sh: --commit needs a revision" >&2; exit 2; }
              commit=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "ci-cost.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

top=$(cd "$(dirname "$0")/.." && pwd)
rev=$(git -C "$top" rev-parse --verify "$commit^{commit}") \
  || { echo "ci-cost.sh: '$commit' is no commit of $top" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tvo-ci-cost-XXXXXX")
cleanup() {
  if [ "$keep" = 1 ]; then
    echo "ci-cost.sh: the clone is kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

git clone --quiet --no-local "$top" "$work/clone"
git -C "$work/clone" checkout --quiet --detach "$rev"
mkdir "$work/ccache"

echo "ci-cost.sh: $(git -C "$top" log -1 --format='%h %s' "$rev")"
echo "ci-cost.sh: cores $cores, empty compiler cache, in $work/clone"
source "$top/scripts/phases.sh"
rc=0
phase "whole run" env CCACHE_DIR="$work/ccache" CI=true \
  taskset -c "$cores" bash "$work/clone/.ci/run" || rc=$?
phase_table
echo "ci-cost.sh: exit status $rc"
exit "$rc"
