#!/usr/bin/env bash
# Runs one test binary either on Qt's offscreen platform, inside its own
# Xvfb display with a window manager (openbox) and a system tray (trayer), or
# inside a headless Wayland session of its own (sway, sway-session.sh).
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
# those that close each of the three variables, which the verdict below
# depends on: a runtime reads options common to all sanitizers from more than
# one of them, the last read winning (GCC's ASan reads ASAN_OPTIONS, then
# LSAN_OPTIONS; a runtime with UBSan built in reads UBSAN_OPTIONS last).
# - log_path: every sanitized process, the test and each program it starts,
#   writes its report to a file of its own in $sanitizer_logs, read when the
#   test ends (check_sanitizer_logs): a program's report counts even when the
#   test keeps the program's output to itself.
# - exitcode=0: leaks alone leave a process's exit status as it is, so a test
#   of a program's exit status is not upset by them; the verdict on leaks is
#   taken below. abort_on_error=1 (and UBSan's halt_on_error=1): any other
#   report still ends the process.
# - handle_abort=1: GCC's UBSan is a runtime of its own whose report cannot go
#   to a file next to ASan's (its call to set the report file reaches ASan's
#   runtime instead, so ASan writes to $sanitizer_logs/ubsan from then on):
#   its message goes to standard error, then it aborts, and ASan reports that
#   abort, with the stack of the failed check, in the process's log.
# - fast_unwind_on_malloc=0 and a frame format that ends in the frame's module:
#   the verdict reads whole allocation stacks and the module of each frame.
#   The frame-pointer unwinder stops in, or skips frames across, libraries
#   built without frame pointers (libpulse, GLib), so it cannot tell who called
#   them. strip_path_prefix would cut the paths the verdict compares.
#   malloc_context_size: the frames kept of each allocation (ASan's default);
#   a stack of that many may have been cut, so the verdict knows the number.
# - new_delete_type_mismatch=0: the web engine deletes one of its own objects
#   through a pointer to a smaller type, from its own task. ASan's suppressions
#   do not apply to this check: it can only be off for the whole process.
sanitizer_logs="$scratch/sanitizer"
mkdir -p "$sanitizer_logs"
chmod 1777 "$sanitizer_logs"
stack_depth=30
sanitizer_fixed="fast_unwind_on_malloc=0:malloc_context_size=$stack_depth:stack_trace_format='    #%n %p %F %L [%m]':strip_path_prefix=:abort_on_error=1:exitcode=0"
export ASAN_OPTIONS="new_delete_type_mismatch=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}:$sanitizer_fixed:handle_abort=1:log_path=$sanitizer_logs/asan"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=1${LSAN_OPTIONS:+:$LSAN_OPTIONS}:$sanitizer_fixed:handle_abort=1:log_path=$sanitizer_logs/asan"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}:$sanitizer_fixed:halt_on_error=1:log_path=$sanitizer_logs/ubsan"

# Leaks lsan.supp cannot name: the library's functions have no name in the
# stack (stripped, or internal to it), and a "leak:<library>" line there would
# match the library anywhere in the stack, hiding also a leak of our own code
# that the library called (the web engine calls ours). A leak is accepted only
# when the frame that called the allocator lies in one of these libraries:
# - libQt6WebEngineCore: the engine's Chromium code (Debian ships it without
#   symbols) leaves objects of its threads and tasks unreferenced at exit.
# - libfontconfig: a buffer of its configuration parser and what hangs off it,
#   from Qt's first loading of the fonts (internal functions).
# - libwayland-client: the protocol objects Qt's Wayland platform makes for
#   the compositor's globals and requests; closing the connection at exit
#   does not free them. The program never calls the library itself.
own_leak_frame='[(]/[^ )]*/(libQt6WebEngineCore[.]so[.]6|libfontconfig[.]so[.]1|libwayland-client[.]so[.]0)[+]0x'

# Leaks of libraries below Qt (and of those our code calls too): frame #1,
# the code that called the allocator, is neither ours nor Qt's, so a leak
# our code asked the library for and one Qt asked for look alike there and
# even share their allocator's name (GLib's g_malloc). What tells them apart
# is who called into those libraries: the first frame out from the
# allocator that is ours or Qt's must be Qt's. Qt holds what it asked for;
# when our code leaks Qt's object, that object's own allocation shows it.
# Without either on the stack, the stack must be whole (a library's own
# thread, or its start when the loader loads it). Seen so far:
# - GStreamer, under Qt Multimedia's player (Debian 12): its PulseAudio
#   device probe never frees its context, and with gstreamer1.0-plugins-bad
#   the Vulkan device provider leaks the error text of a failed open;
# - FFmpeg, under Qt Multimedia's player (Debian 13): the reader Qt made
#   for a device source is never freed;
# - Mesa's software driver under Qt's Wayland EGL integration: EGL unloads
#   the driver at exit, so its frames have no module by then;
# - GLib's first quark table, left behind on purpose when it grows, from
#   GLib's start at load (Debian 12).
# Qt's own leaks are accepted only when the web engine's code (its frames
# without a name, `engine`) asked Qt's other libraries for them: the
# fallback surface and context Qt WebEngine 6.8 makes and never deletes.
# Everything else Qt leaks, and every leak our code asked Qt for, fails.
qt_module='/(libQt6[^/]*[.]so[.]6|qt6/plugins/[^ ]*[.]so)$'
engine_module='/libQt6WebEngineCore[.]so[.]6$'
# Our code: a frame whose module (or source file) lies in the source tree or
# in the build tree of the program under test (the folder of its
# CMakeCache.txt, wherever it is), or whose function is in namespace melvaro.
our_trees="$(cd "$here/../.." && pwd -P)"
tree="$(cd "$(dirname "${1:-.}")" 2>/dev/null && pwd -P)"
while [[ -n "$tree" && "$tree" != / && ! -f "$tree/CMakeCache.txt" ]]; do
  tree="$(dirname "$tree")"
done
[[ -f "$tree/CMakeCache.txt" ]] && our_trees+=$'\n'"$tree"

# Prints what the test's processes reported; fails on any report but the
# leaks accepted above or suppressed by lsan.supp.
check_sanitizer_logs() {
  local log verdict=0
  for log in "$sanitizer_logs"/*; do
    [[ -f "$log" ]] || continue
    awk -v own="$own_leak_frame" -v qt="$qt_module" -v engine="$engine_module" -v depth="$stack_depth" \
      -v ours="$our_trees" -v process="process ${log##*.}" -f "$here/sanitizer-report.awk" "$log" >&2 || verdict=1
  done
  return $verdict
}

# The test's status, or 1 when it passed but a sanitizer report fails it.
verdict() {
  local status=$1
  check_sanitizer_logs || ((status != 0)) || status=1
  return $status
}

# "verdict PROGRAM LOG...": the verdict on sanitizer logs written before, as
# if PROGRAM's processes had written them (check-leak-verdict.sh tries it on
# recorded stacks); PROGRAM names the build tree that is ours.
if [[ "$mode" == "verdict" ]]; then
  shift
  for log in "$@"; do
    cp -- "$log" "$sanitizer_logs/asan.$(basename "$log" .log)"
  done
  check_sanitizer_logs
  status=$?
  rm -rf "$scratch"
  exit $status
fi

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

if [[ "$mode" == "offscreen" || "$mode" == "sway" ]]; then
  if [[ "$mode" == "offscreen" ]]; then
    export QT_QPA_PLATFORM=offscreen
    run "$@"
  else
    # A headless Wayland session with Xwayland of the test's own.
    run bash "$here/sway-session.sh" "$@"
  fi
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
# The display check program: named by CTest, else found in the build tree of
# the program to run (a benchmark started by hand).
x_ready="${MELVARO_X_READY:-}"
if [[ -z "$x_ready" ]]; then
  build_tree="$(cd "$(dirname "$1")" && pwd)"
  while [[ "$build_tree" != / && ! -f "$build_tree/CMakeCache.txt" ]]; do
    build_tree="$(dirname "$build_tree")"
  done
  x_ready="$build_tree/tests/support/melvaro_x_ready"
fi
[[ -x "$x_ready" ]] || not_ready "no display check program at '$x_ready' (build the melvaro_x_ready target)"
# Xvfb names its display before it takes connections.
"$x_ready" 60 server || not_ready "Xvfb on $DISPLAY does not answer"
openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
wm_pid=$!
# A test of trays that come and go starts its own (MELVARO_XVFB_TRAY=none).
if [[ "${MELVARO_XVFB_TRAY:-trayer}" == none ]]; then
  "$x_ready" 60 wm || not_ready "the window manager of $DISPLAY did not come up"
else
  trayer --edge top --align right --widthtype request --height 24 >"$scratch/trayer.log" 2>&1 &
  tray_pid=$!
  # The window manager and the tray are running (not only started) before the
  # test: a window mapped earlier would be left unmanaged, a tray icon made
  # earlier would find no tray.
  "$x_ready" 60 desktop || not_ready "the desktop of $DISPLAY did not come up"
  kill -0 "$tray_pid" 2>/dev/null || not_ready "trayer ended"
fi
kill -0 "$wm_pid" 2>/dev/null || not_ready "openbox ended"
# A test may split the screen into monitors (MELVARO_XVFB_MONITORS, xrandr's
# monitor geometries, e.g. "left=1280/338x768/203+0+0 *right=1366/361x768/203+1280+0";
# a name starting with * is the primary). The first takes the screen's
# output, so no monitor covers the whole screen. Set once the window manager
# is connected: a server that lost its last client would drop them.
if [[ -n "${MELVARO_XVFB_MONITORS:-}" ]]; then
  output="$(xrandr | awk '/ connected/ { print $1; exit }')"
  for monitor in $MELVARO_XVFB_MONITORS; do
    xrandr --setmonitor "${monitor%%=*}" "${monitor#*=}" "${output:-none}" >>"$scratch/xvfb.log" 2>&1 ||
      not_ready "xrandr could not set the monitor $monitor"
    output=none
  done
  # The window manager places windows on the monitors it knows.
  openbox --reconfigure >>"$scratch/openbox.log" 2>&1
fi
export QT_QPA_PLATFORM=xcb
run "$@"
verdict $?
