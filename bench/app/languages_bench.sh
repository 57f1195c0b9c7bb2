#!/bin/bash
# Makes two engine homes in a temporary folder (removed at the end): the
# twenty FreeDict pairs of the window's benchmark, each its first 2,000
# index lines (the pane lists the glossaries, so their size does not
# matter and the homes stay small), and the same with 180 slices of
# eng-fra more (tvo-enginekit --many); then runs languages_pane_bench on
# each, on a display and session bus of its own, against dictd serving the
# FreeDict files they were made from:
#   bench/app/languages_bench.sh [SAMPLES]   (default 50)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
case ${1:-} in
  -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
rel="$top/build/release"
folder=$(mktemp -d "${TMPDIR:-/tmp}/languages_bench-XXXXXX")
trap 'rm -rf "$folder"' EXIT
pairs="eng-fra fra-eng eng-deu deu-eng jpn-eng ara-eng eng-spa eng-ita eng-nld eng-por eng-swe eng-rus eng-pol
       eng-ces eng-dan eng-ell eng-hun eng-tur eng-fin eng-hrv"
args=()
for pair in $pairs; do args+=(--glossary "freedict:$pair:2000"); done
for count in 20 200; do
  home="$folder/home_$count"
  many=()
  [ "$count" = 200 ] && many=(--many 180)
  "$rel/tools/enginekit/tvo-enginekit" home "$home" "${args[@]}" "${many[@]}" >/dev/null
  "$top/scripts/with-display.sh" "$rel/bench/app/languages_pane_bench" "$rel/app/headless/talvero-headless" \
    "$rel/app/headless/resources" "$home" "${1:-50}"
  rm -rf "$home"
done
