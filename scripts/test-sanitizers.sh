#!/usr/bin/env bash
# The sanitizer step of CI, also run by hand: installs what is missing, builds
# the asan preset (AddressSanitizer, LeakSanitizer and UBSan), runs the whole
# test suite under it, then each libFuzzer target for the given number of
# seconds (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/install-deps.sh
cmake --preset asan
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan
bash scripts/run-fuzzers.sh "$seconds"
