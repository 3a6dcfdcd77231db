#!/usr/bin/env bash
# The sanitizer run's verdict on leaks (run-test.sh with lsan.supp), tried
# - on recorded stacks (leak-stacks/): the leaks of libraries under Qt, of
#   Qt's libraries for the web engine and of GLib at its start, as Debian 12
#   and 13 showed them, are accepted (accepted-*.log); the same stacks with
#   our code as the caller, or cut before they show who called, fail
#   (failed-*.log, some of them recorded stacks with their outer frames
#   changed). Being recorded, they are tried whatever versions this machine
#   has;
# - on a program that Qt's media player and the web engine run in, and that
#   calls libpulse, GStreamer and GLib itself: with only the engine's, Qt's
#   and the libraries' own leaks the run passes; when our handler, called by
#   the engine, leaks, or our code leaks what it asked libpulse or GStreamer
#   for, the run fails and its report names our function.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
probe="$1"
failed=0

recorded="$(mktemp -d)"
trap 'rm -rf "$recorded"' EXIT
source_tree="$(cd "$here/../.." && pwd -P)"
build_tree="$(cd "$(dirname "$probe")" && pwd -P)"
while [[ "$build_tree" != / && ! -f "$build_tree/CMakeCache.txt" ]]; do
  build_tree="$(dirname "$build_tree")"
done
for stacks in "$here"/leak-stacks/*.log; do
  name="$(basename "$stacks" .log)"
  sed -e "s|@SOURCE@|$source_tree|g" -e "s|@BUILD@|$build_tree|g" "$stacks" >"$recorded/$name.log"
  output=$("$here/run-test.sh" verdict "$probe" "$recorded/$name.log" 2>&1)
  status=$?
  case "$name" in
    accepted-*)
      if ((status != 0)) || ! grep -q "(accepted)$" <<<"$output"; then
        printf '%s\n' "$output"
        echo "FAIL: the recorded leaks $name were not accepted"
        failed=1
      else
        grep "(accepted)$" <<<"$output" | sed "s/^== process /$name: /"
      fi
      ;;
    failed-*)
      if ((status == 0)) || ! grep -Eq "^(Direct|Indirect) leak of " <<<"$output"; then
        printf '%s\n' "$output"
        echo "FAIL: the recorded leak $name passed unseen"
        failed=1
      else
        echo "$name: fails the run"
      fi
      ;;
  esac
done

output=$("$here/run-test.sh" offscreen "$probe" 2>&1)
status=$?
if ((status != 0)); then
  printf '%s\n' "$output"
  echo "FAIL: without a leak of ours the run failed (status $status)"
  exit 1
fi
grep "(accepted)$" <<<"$output"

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
expect_failure gstreamer '#[0-9]+ .* in .*leakGstreamerUri.* .*leak_probe[.]cpp' \
  "of what our code asked GStreamer for"
if ((failed != 0)); then
  exit 1
fi
echo "PASS: our leaks fail the run, also through libpulse and GStreamer; the engine's, Qt's and the libraries' own do not"
