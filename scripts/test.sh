#!/usr/bin/env bash
# Installs what the build needs, then builds and runs every test twice: in
# the dev preset (sanitizers on, warnings as errors) and in the release
# preset (optimised, as shipped; it also builds the benchmarks).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
./scripts/install-deps.sh
for preset in dev release; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j"$(nproc)"
done
