#!/usr/bin/env bash
# The sanitizer run's verdict on leaks (run-test.sh with lsan.supp), tried on
# a program the web engine calls back and that calls libpulse and GLib: with
# only the engine's and the system libraries' own leaks the run passes, GLib's
# leak of its own code among them; when our handler, called by the engine,
# leaks, or our code leaks what it asked libpulse for, the run fails and its
# report names our function.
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
if ! grep -Eq "allocated by libglib-2[.]0[.]so[.]0's own code, called by .* [(]accepted[)]" <<<"$output"; then
  printf '%s\n' "$output"
  echo "FAIL: GLib's leak of its own code was not there to be accepted"
  exit 1
fi

# Runs the probe with a leak of ours ($1); the run must fail, and the report
# must show the leak's stack through our function ($2, a pattern).
expect_failure() {
  local mode=$1 frame=$2 what=$3
  output=$("$here/run-test.sh" offscreen "$probe" "$mode" 2>&1)
  status=$?
  printf '%s\n' "$output"
  if ((status == 0)); then
    echo "FAIL: the leak $what passed unseen"
    exit 1
  fi
  if ! grep -Eq "$frame" <<<"$output"; then
    echo "FAIL: the run failed, but no report shows the leak $what"
    exit 1
  fi
}

expect_failure leak '#1 .*javaScriptConsoleMessage.* .*leak_probe[.]cpp' "in our handler"
expect_failure pulse '#[0-9]+ .* in .*leakPulseProperties.* .*leak_probe[.]cpp' \
  "of what our code asked libpulse for"
echo "PASS: our leaks fail the run, also through libpulse; the engine's and GLib's own do not"
