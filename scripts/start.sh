#!/usr/bin/env bash
# Installs what is missing, builds and starts Melvaro音乐.
# With no display, runs it on a virtual X display, saves a screenshot of the
# main window, prints its path and closes the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target melvaro

# As root the program switches the browser's sandbox off itself, with a warning.
program=build/default/melvaro
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program"
fi

shot="${MELVARO_SCREENSHOT:-$PWD/build/melvaro-screenshot.png}"
display_file="$(mktemp)"
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp 9>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "${app_pid:-}" "${wm_pid:-}" "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do [[ -s "$display_file" ]] && break; sleep 0.05; done
display=":$(tr -d '[:space:]' < "$display_file")"
rm -f "$display_file"
export DISPLAY="$display"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
"$program" &
app_pid=$!
echo "No display found: running Melvaro音乐 on the virtual display $display."
window=""
for _ in $(seq 1 200); do
  window=$(xdotool search --onlyvisible --name "Melvaro" 2>/dev/null | head -1 || true)
  [[ -n "$window" ]] && break
  sleep 0.1
done
if [[ -z "$window" ]]; then
  echo "The main window did not appear." >&2
  exit 1
fi
sleep 3 # let the page area and the help page settle before the picture
xwd -silent -id "$window" | convert xwd:- "$shot"
echo "Screenshot of the main window: $shot"
