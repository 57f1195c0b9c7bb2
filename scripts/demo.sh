#!/usr/bin/env bash
# Installs what the build needs, builds the release preset and runs the
# system's current end-to-end demonstration on the bundled sample data.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
./scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
echo "Nothing to demonstrate yet."
