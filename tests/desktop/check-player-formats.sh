#!/usr/bin/env bash
# The local music player plays one file of each format it is meant for with
# no GStreamer plugin but those of the packages DEPENDS brings (recursively,
# as installed here): the plugins of any other package installed on this
# machine are hidden from it, as they are missing where only the package's
# Depends is installed. It is asked over MPRIS, as the desktop asks it.
#
#   check-player-formats.sh PLAYER FIXTURES DEPENDS
# FIXTURES holds tone.<format>, each with the title "tagged-<format>".
set -euo pipefail
player="$1" fixtures="$2" depends="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

names=$(tr ',|' '\n\n' <<<"$depends" | awk 'NF {print $1}' | sort -u)
# shellcheck disable=SC2086 # one name a word
brought=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances $names 2>/dev/null | awk '/^[^ <]/ {print $1}' | sort -u)
[[ -n "$brought" ]] || fail "apt-cache found none of Depends installed: $names"

core=$(dpkg -L libgstreamer1.0-0 | grep '/libgstcoreelements[.]so$' | head -n1)
[[ -n "$core" ]] || fail "GStreamer's plugin folder not found"
plugins_dir=$(dirname "$core")
mkdir "$scratch/plugins"
while IFS= read -r line; do
  owner=${line%%: /*} file="/${line#*: /}"
  if grep -Fxq "${owner%%:*}" <<<"$brought"; then
    ln -s "$file" "$scratch/plugins/"
  fi
done < <(dpkg -S "$plugins_dir"/'*.so' 2>/dev/null)
echo "GStreamer plugins Depends brings: $(find "$scratch/plugins" -type l | wc -l)" \
  "of $(find "$plugins_dir" -maxdepth 1 -name '*.so' | wc -l) here"

export GST_PLUGIN_SYSTEM_PATH_1_0="$scratch/plugins" GST_REGISTRY_1_0="$scratch/registry.bin"
unset GST_PLUGIN_PATH_1_0 GST_PLUGIN_PATH GST_PLUGIN_SYSTEM_PATH
export QT_QPA_PLATFORM=offscreen HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# On a bus of its own: plays FILE (three times over, so that a second of
# sound is not missed between two looks) until the player says it is
# playing it, past its start, by its title; at most 30 s.
play_one() {
  local file="$1" title="$2" pid said="" seen=""
  "$player" "$file" "$file" "$file" >"$scratch/player.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    said=$(playerctl --player=melvaro_player metadata \
      --format '{{status}} {{position}} {{xesam:title}}' 2>/dev/null || true)
    [[ -n "$said" ]] && seen="$said"
    read -r status position name <<<"${said:-none 0 none}"
    if [[ "$status" == Playing && "$position" -gt 200000 && "$name" == "$title" ]]; then
      kill "$pid"
      wait "$pid" 2>/dev/null || true
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "last said over MPRIS: ${seen:-nothing}; the player's output:" >&2
  cat "$scratch/player.log" >&2
  return 1
}
export -f play_one
export player scratch

failed=()
for format in mp3 m4a flac ogg opus wav; do
  file="$fixtures/tone.$format"
  [[ -s "$file" ]] || fail "no $file"
  if dbus-run-session -- bash -c 'play_one "$1" "$2"' _ "$file" "tagged-$format"; then
    echo "plays: $format"
  else
    failed+=("$format")
  fi
done
((${#failed[@]} == 0)) || fail "the player does not play ${failed[*]} with only Depends installed"
