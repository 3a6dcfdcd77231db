#!/usr/bin/env bash
# Runs one test binary either on Qt's offscreen platform or inside its own
# Xvfb display with a window manager (openbox) and a system tray (trayer).
set -uo pipefail
mode="$1"; shift

export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --disable-gpu --disable-background-networking --disable-component-update"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
here="$(cd "$(dirname "$0")" && pwd)"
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

# Only read by sanitizer builds. Options given by the caller win, except
# exitcode and log_path, which the verdict below depends on.
# - Every sanitized process, the test and each program it starts, writes its
#   report to a file of its own in $sanitizer_logs, read when the test ends
#   (check_sanitizer_logs): a program's report counts even when the test keeps
#   the program's output to itself.
# - exitcode=0: leaks alone leave a process's exit status as it is, so a test
#   of a program's exit status is not upset by them; the verdict on leaks is
#   taken below. abort_on_error=1: any other report still ends the process.
# - new_delete_type_mismatch=0: the web engine deletes one of its own objects
#   through a pointer to a smaller type, from its own task. ASan's suppressions
#   do not apply to this check: it can only be off for the whole process.
sanitizer_logs="$scratch/sanitizer"
mkdir -p "$sanitizer_logs"
chmod 1777 "$sanitizer_logs"
export ASAN_OPTIONS="new_delete_type_mismatch=0:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}:exitcode=0:log_path=$sanitizer_logs/asan"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=1${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# Leaks lsan.supp cannot name: the library's functions have no name in the
# stack (stripped, or internal to it), and a "leak:<library>" line there would
# match the library anywhere in the stack, hiding also a leak of our own code
# that the library called (the web engine calls ours). A leak is accepted only
# when the frame that called the allocator lies in one of these libraries:
# - libQt6WebEngineCore: the engine's Chromium code (Debian ships it without
#   symbols) leaves objects of its threads and tasks unreferenced at exit.
# - libfontconfig: a buffer of its configuration parser and what hangs off it,
#   from Qt's first loading of the fonts (internal functions; the stack ends
#   in them, as fontconfig keeps no frame pointers).
own_leak_frame='[(]/[^ )]*/(libQt6WebEngineCore[.]so[.]6|libfontconfig[.]so[.]1)[+]0x'

# Prints what the test's processes reported; fails on any report but the
# leaks accepted above or suppressed by lsan.supp.
check_sanitizer_logs() {
  local log verdict=0
  for log in "$sanitizer_logs"/*; do
    [[ -f "$log" ]] || continue
    awk -v own="$own_leak_frame" -v process="process ${log##*.}" \
      -f "$here/sanitizer-report.awk" "$log" >&2 || verdict=1
  done
  return $verdict
}

# The test's status, or 1 when it passed but a sanitizer report fails it.
verdict() {
  local status=$1
  check_sanitizer_logs || ((status != 0)) || status=1
  return $status
}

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
  verdict $?
  status=$?
  rm -rf "$scratch"
  exit $status
fi

# Xvfb picks a free display itself and writes its number to a file, so tests
# running side by side never race for one.
display_file="$(mktemp)"
# A test may ask for another screen size (MELVARO_XVFB_SCREEN, e.g. 1366x768x24).
# -noreset: by default the server resets when its last client leaves, and
# refuses connections meanwhile; the check below is such a client.
Xvfb -displayfd 9 -screen 0 "${MELVARO_XVFB_SCREEN:-1280x800x24}" -nolisten tcp -noreset 9>"$display_file" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
cleanup() {
  [[ -n "${tray_pid:-}" ]] && kill "$tray_pid" 2>/dev/null
  [[ -n "${wm_pid:-}" ]] && kill "$wm_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
# The display is not ready: say why and end before the test starts, so a
# broken desktop reads as that and not as a test failing at its first wait.
not_ready() {
  echo "run-test.sh: $*" >&2
  local log
  kill -0 "$xvfb_pid" 2>/dev/null || echo "Xvfb has ended" >&2
  for log in "$scratch"/xvfb.log "$scratch"/openbox.log "$scratch"/trayer.log; do
    [[ -s "$log" ]] && { echo "--- ${log##*/}:"; cat "$log"; } >&2
  done
  exit 1
}
# A busy machine can take seconds to start a server; a dead one never will.
for _ in $(seq 1 600); do
  [[ -s "$display_file" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || not_ready "Xvfb ended without starting a display"
  sleep 0.05
done
[[ -s "$display_file" ]] || not_ready "Xvfb gave no display number within 30 s"
display=":$(tr -d '[:space:]' < "$display_file")"
rm -f "$display_file"
export DISPLAY="$display"
x_ready="${MELVARO_X_READY:-}"
[[ -x "$x_ready" ]] || not_ready "MELVARO_X_READY does not name the display check program"
# Xvfb names its display before it takes connections.
"$x_ready" 60 server || not_ready "Xvfb on $DISPLAY does not answer"
openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
wm_pid=$!
trayer --edge top --align right --widthtype request --height 24 >"$scratch/trayer.log" 2>&1 &
tray_pid=$!
# The window manager and the tray are running (not only started) before the
# test: a window mapped earlier would be left unmanaged, a tray icon made
# earlier would find no tray.
"$x_ready" 60 desktop || not_ready "the desktop of $DISPLAY did not come up"
kill -0 "$wm_pid" 2>/dev/null || not_ready "openbox ended"
kill -0 "$tray_pid" 2>/dev/null || not_ready "trayer ended"
export QT_QPA_PLATFORM=xcb
run "$@"
verdict $?
