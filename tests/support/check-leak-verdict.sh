#!/usr/bin/env bash
# The sanitizer run's verdict on leaks (run-test.sh with lsan.supp), tried on
# a program the web engine calls back: with only the engine's and the system
# libraries' own leaks the run passes; when our handler, called by the engine,
# leaks, the run fails and its report names the handler.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
probe="$1"

output=$("$here/run-test.sh" offscreen "$probe" 2>&1)
status=$?
if ((status != 0)); then
  printf '%s\n' "$output"
  echo "FAIL: without a leak of ours the run failed (status $status)"
  exit 1
fi

output=$("$here/run-test.sh" offscreen "$probe" leak 2>&1)
status=$?
printf '%s\n' "$output"
if ((status == 0)); then
  echo "FAIL: the leak in our handler passed unseen"
  exit 1
fi
if ! grep -Eq '#1 .*javaScriptConsoleMessage.* .*leak_probe[.]cpp' <<<"$output"; then
  echo "FAIL: the run failed, but no report names our handler"
  exit 1
fi
echo "PASS: our handler's leak fails the run; the engine's own leaks do not"
