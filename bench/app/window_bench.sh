#!/bin/bash
# Builds the engine home of twenty FreeDict glossaries (once, into
# build/release/window_bench_home) and runs window_bench on a display and
# session bus of its own:
#   bench/app/window_bench.sh [WORDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
rel="$top/build/release"
home="$rel/window_bench_home"
pairs="eng-fra fra-eng eng-deu deu-eng jpn-eng ara-eng eng-spa eng-ita eng-nld eng-por eng-swe eng-rus eng-pol
       eng-ces eng-dan eng-ell eng-hun eng-tur eng-fin eng-hrv"
if [ ! -f "$home/glossaries/freedict-eng-hrv.tvd" ]; then
  args=()
  for pair in $pairs; do args+=(--glossary "freedict:$pair"); done
  "$rel/tools/enginekit/tvo-enginekit" home "$home" "${args[@]}"
fi
exec "$top/scripts/with-display.sh" "$rel/bench/app/window_bench" "$rel/app/gui/talvero" \
  "$rel/app/headless/talvero-headless" "$home" "$rel/app/headless/resources" "${1:-500}"
