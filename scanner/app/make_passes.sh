#!/bin/bash
# Writes one stream of simulated pen passes, one a line of text, each
# starting GAP_MS after the one before it ends (the pen's stamps go on), so
# that a paced simulated pen sends them as a hand would: pass, pause, pass.
# Extra tvo-penstream options (the font, --function-presses ...) follow --.
#   make_passes.sh PENSTREAM OUT GAP_MS LINES_FILE [-- PENSTREAM_OPTIONS...]
# LINES_FILE holds the lines, one a line.
set -euo pipefail
penstream=$1 out=$2 gap_ms=$3 lines=$4
shift 4
[ "${1:-}" = -- ] && shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first=1000 k=0
: >"$out.part"
while IFS= read -r text; do
  k=$((k + 1))
  "$penstream" "$@" --text "$text" --first-stamp "$first" --out "$work/pass.stream" --truth "$work/pass.truth" 2>/dev/null
  cat "$work/pass.stream" >>"$out.part"
  last=$(awk '!/^#/ { s = $2 } END { print s }' "$work/pass.truth")
  first=$((last + gap_ms * 1000))
done <"$lines"
mv "$out.part" "$out"
