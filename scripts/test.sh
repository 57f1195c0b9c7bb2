#!/usr/bin/env bash
# Installs what the build needs, builds the dev preset (sanitizers on,
# warnings as errors) and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
./scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev
ctest --preset dev -j"$(nproc)"
