#!/bin/sh
# Runs a benchmark's smoke test with a temporary folder of its own (TMPDIR),
# removed when it ends, so that what a benchmark leaves does not pile up in
# the system's temporary folder run after run.
#   smoke_run.sh PROGRAM [ARG...]
dir=$(mktemp -d "${TMPDIR:-/tmp}/tvo-bench-smoke-XXXXXX") || exit 2
# The dictd peer drops its privileges and must still reach its files here.
chmod 755 "$dir"
TMPDIR=$dir "$@"
rc=$?
rm -rf "$dir"
exit $rc
