#!/usr/bin/env bash
# Runs a test inside a headless Wayland session of its own: sway on wlroots'
# headless backend (software rendering, no input devices, one output) with
# Xwayland, as a Wayland desktop offers both to its programs. run-test.sh
# calls it inside the test's own session bus and folders.
#
# The test gets WAYLAND_DISPLAY, DISPLAY (Xwayland), SWAYSOCK (sway's IPC,
# for swaymsg) and XDG_SESSION_TYPE=wayland, as in a desktop session. The
# session declares a bar whose tray is started by the test itself when it
# wants one (`swaybar -b tray`), so a test can run with and without a tray.
# The session always ends with the test; when it does not come up within the
# deadline the test does not run and the reason is printed.
#
#   sway-session.sh <test program> [arguments]
set -uo pipefail

if [[ $(id -u) -eq 0 ]]; then
  # sway refuses to run as root; the test sees this and skips, saying why.
  export MELVARO_SWAY=root
  exec "$@"
fi

session="$(mktemp -d)"
sway_pid=
cleanup() {
  if [[ -n "$sway_pid" ]]; then
    kill "$sway_pid" 2>/dev/null
    wait "$sway_pid" 2>/dev/null
  fi
  rm -rf "$session"
}
trap cleanup EXIT

not_ready() {
  echo "sway-session.sh: $*" >&2
  [[ -s "$session/sway.log" ]] && { echo "--- sway.log:"; tail -n 40 "$session/sway.log"; } >&2
  exit 1
}

command -v sway >/dev/null || not_ready "sway is not installed (scripts/install-deps.sh)"
command -v Xwayland >/dev/null || not_ready "Xwayland is not installed (scripts/install-deps.sh)"
[[ -n "${XDG_RUNTIME_DIR:-}" && -d "$XDG_RUNTIME_DIR" ]] || not_ready "no XDG_RUNTIME_DIR"

export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK I3SOCK
output="${MELVARO_SWAY_OUTPUT:-1366x768}"
# The last exec runs once sway serves its clients; it hands the session's
# variables over.
cat >"$session/config" <<EOF
xwayland force
output HEADLESS-1 resolution $output position 0 0
bar {
  id tray
  swaybar_command true
  position top
  tray_output *
}
exec env >"$session/env.part" && mv "$session/env.part" "$session/env"
EOF
sway -c "$session/config" >"$session/sway.log" 2>&1 &
sway_pid=$!

for _ in $(seq 1 600); do
  [[ -s "$session/env" ]] && break
  kill -0 "$sway_pid" 2>/dev/null || not_ready "sway ended without starting a session"
  sleep 0.1
done
[[ -s "$session/env" ]] || not_ready "sway did not start a session within 60 s"
for name in WAYLAND_DISPLAY DISPLAY SWAYSOCK; do
  value="$(sed -n "s/^$name=//p" "$session/env")"
  [[ -n "$value" ]] || not_ready "sway's session has no $name"
  export "$name=$value"
done
export XDG_SESSION_TYPE=wayland
export MELVARO_SWAY_OUTPUT="$output"
[[ -x "${MELVARO_X_READY:-}" ]] || not_ready "no display check program (MELVARO_X_READY)"
"$MELVARO_X_READY" 60 server || not_ready "Xwayland on $DISPLAY does not answer"
swaymsg -t get_outputs >/dev/null || not_ready "sway does not answer on $SWAYSOCK"

"$@"
status=$?
exit $status
