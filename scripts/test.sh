#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs the whole
# test suite. Tests that need a display start their own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${MELVARO_PRESET:-ci}"
bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j 2
