#!/usr/bin/env bash
# Runs one test binary either on Qt's offscreen platform or inside its own
# Xvfb display with a window manager (openbox) and a system tray (trayer).
set -uo pipefail
mode="$1"; shift

export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --disable-gpu --disable-background-networking --disable-component-update"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# Only read by sanitizer builds: Qt WebEngine itself trips ASan's
# new/delete size check and leaves allocations at exit.
here="$(cd "$(dirname "$0")" && pwd)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-new_delete_type_mismatch=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
# The test and every program it starts get a home, data, config, cache,
# runtime and temporary folder of their own, removed when the test ends:
# nothing is written into the real user's folders or left behind.
scratch="$(mktemp -d)"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Like /tmp: a test that drops to another user still finds its temporary files.
chmod 755 "$scratch"
chmod 1777 "$TMPDIR"

# A session bus of the test's own: without one the web engine would have
# libdbus fork dbus-launch, which can hang a sanitizer build; and tests of
# the desktop integration get a real bus to talk to.
run() {
  if command -v dbus-run-session >/dev/null; then
    dbus-run-session -- "$@"
  else
    DBUS_SESSION_BUS_ADDRESS=disabled: "$@"
  fi
}

if [[ "$mode" == "offscreen" ]]; then
  export QT_QPA_PLATFORM=offscreen
  run "$@"
  status=$?
  rm -rf "$scratch"
  exit $status
fi

# Under X, libraries loaded and unloaded by the xcb platform leave a few
# allocations whose owners LeakSanitizer can no longer name; leaks are still
# checked by the offscreen tests, which run the same program code.
export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"

# Xvfb picks a free display itself and writes its number to a file, so tests
# running side by side never race for one.
display_file="$(mktemp)"
# A test may ask for another screen size (MELVARO_XVFB_SCREEN, e.g. 1366x768x24).
Xvfb -displayfd 9 -screen 0 "${MELVARO_XVFB_SCREEN:-1280x800x24}" -nolisten tcp 9>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  [[ -n "${tray_pid:-}" ]] && kill "$tray_pid" 2>/dev/null
  [[ -n "${wm_pid:-}" ]] && kill "$wm_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
for _ in $(seq 1 200); do
  [[ -s "$display_file" ]] && break
  sleep 0.05
done
display=":$(tr -d '[:space:]' < "$display_file")"
rm -f "$display_file"
export DISPLAY="$display"
for _ in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.05
done
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
tray_pid=$!
export QT_QPA_PLATFORM=xcb
run "$@"
