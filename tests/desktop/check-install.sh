#!/usr/bin/env bash
# What an installed copy holds. "install": cmake --install into a scratch
# root; "deb": cpack's package, its control fields and its files unpacked
# into a scratch root. Either way the entry and the metainfo must validate.
set -euo pipefail
mode="$1" build="$2"
id=example.melvaro.Music
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [[ "$mode" == install ]]; then
  cmake --install "$build" --prefix "$scratch/usr" >/dev/null
else
  (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null)
  deb=$(ls "$scratch"/out/melvaro_*.deb)
  [[ $(dpkg-deb -f "$deb" Package) == melvaro ]] || fail "package name"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for needed in libqt6webenginecore6 libqt6webenginecore6-bin libqt6widgets6 libqt6dbus6 libcurl4 fonts-noto-cjk; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
  done
  # Everything lives under /usr; nothing under the build tree.
  if dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$'; then
    fail "files outside /usr"
  fi
  dpkg-deb -x "$deb" "$scratch"
fi

root="$scratch/usr"
[[ -x "$root/bin/melvaro" ]] || fail "bin/melvaro missing or not executable"
entry="$root/share/applications/$id.desktop"
[[ -f "$entry" ]] || fail "desktop entry missing"
desktop-file-validate "$entry" || fail "desktop entry does not validate"
grep -qx "Exec=melvaro" "$entry" || fail "Exec"
grep -qx "Icon=$id" "$entry" || fail "Icon"
grep -qx "StartupWMClass=melvaro" "$entry" || fail "StartupWMClass"
grep -qx "Categories=AudioVideo;Audio;Player;Network;" "$entry" || fail "Categories"
metainfo="$root/share/metainfo/$id.metainfo.xml"
[[ -f "$metainfo" ]] || fail "metainfo missing"
appstreamcli validate --no-net "$metainfo" || fail "metainfo does not validate"
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [[ -f "$icon" ]] || fail "icon $size missing"
  [[ $(identify -format '%wx%h' "$icon") == "${size}x${size}" ]] || fail "icon $size has the wrong size"
done
echo "OK: $mode"
