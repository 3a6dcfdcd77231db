#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy on the program's sources
# (src/), compiled as the given clang build tree compiles them (its
# compile_commands.json; the tree must be built, for the generated headers):
#   bash scripts/check-tidy.sh [build/clang]
# Any finding fails (WarningsAsErrors in .clang-tidy).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/clang}"
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "check-tidy.sh: no $build/compile_commands.json; build the clang preset first" >&2
  exit 2
fi
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$(pwd -P)/src/"
echo "clang-tidy clean."
