#!/usr/bin/env bash
# Runs the whole test suite N times (default 20) while two busy loops hold
# both cores, as on a loaded CI machine, and prints how often each test
# failed. Builds the preset first (default ci; MELVARO_PRESET=asan for the
# sanitizer suite). Extra arguments go to ctest, e.g. -R test_tray.
#
#   bash scripts/stress-tests.sh 20
#   bash scripts/stress-tests.sh 10 -R 'test_tray|test_capture_tools'
set -uo pipefail
cd "$(dirname "$0")/.."
runs="${1:-20}"
shift || true
preset="${MELVARO_PRESET:-ci}"
cmake --preset "$preset" >/dev/null || exit 1
cmake --build --preset "$preset" -j "$(nproc)" || exit 1

logs="build/$preset/stress"
rm -rf "$logs"
mkdir -p "$logs"
busy=()
stop_busy() { ((${#busy[@]})) && kill "${busy[@]}" 2>/dev/null; wait 2>/dev/null; }
trap stop_busy EXIT
for _ in 1 2; do
  bash -c 'while :; do :; done' &
  busy+=($!)
done

declare -A failures=()
for ((run = 1; run <= runs; ++run)); do
  started=$SECONDS
  ctest --preset "$preset" -j 2 "$@" >"$logs/run-$run.log" 2>&1
  failed=()
  # ctest lists each failed test as "  <n> - <name> (<why>)" at the end.
  while read -r name; do
    failed+=("$name")
    failures[$name]=$((${failures[$name]:-0} + 1))
  done < <(sed -n '/The following tests FAILED:/,$p' "$logs/run-$run.log" |
             sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p')
  echo "run $run/$runs: $((SECONDS - started)) s, ${#failed[@]} failed${failed:+: ${failed[*]}}"
done

echo
if ((${#failures[@]} == 0)); then
  echo "No failure in $runs runs."
  exit 0
fi
echo "Failures in $runs runs (logs in $logs):"
for name in "${!failures[@]}"; do
  printf '  %-40s %d\n' "$name" "${failures[$name]}"
done | sort
exit 1
