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
  for needed in gstreamer1.0-plugins-base gstreamer1.0-plugins-good; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
  done
  recommends=$(dpkg-deb -f "$deb" Recommends)
  grep -Fq "onboard | florence | matchbox-keyboard | xvkbd" <<<"$recommends" ||
    fail "Recommends lacks an on-screen keyboard: $recommends"
  # Every library the program and the tools it writes and runs load comes
  # from a package the package depends on.
  depended=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
  dpkg-deb -x "$deb" "$scratch/unpacked"
  binaries=("$scratch/unpacked/usr/bin/melvaro")
  mapfile -t payloads <"$build/PackagePayloads.txt"
  [[ ${#payloads[@]} -eq 4 ]] || fail "payload list: ${payloads[*]}"
  binaries+=("${payloads[@]}")
  for binary in "${binaries[@]}"; do
    for soname in $(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}'); do
      path=$(ldconfig -p | awk -v n="$soname" '!found && $1 == n && /x86-64/ {print $NF; found = 1}')
      [[ -n "$path" ]] || fail "$(basename "$binary"): $soname not found on this system"
      owner=""
      for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr${path}"; do
        owner=$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) && [[ -n "$owner" ]] && break
      done
      [[ -n "$owner" ]] || fail "$(basename "$binary"): no package holds $path"
      grep -Fxq "$owner" <<<"$depended" ||
        fail "$(basename "$binary") needs $soname from $owner, which Depends lacks"
    done
  done
  # Everything lives under /usr; nothing under the build tree.
  if dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$'; then
    fail "files outside /usr"
  fi
  dpkg-deb -x "$deb" "$scratch"
fi

root="$scratch/usr"
[[ -x "$root/bin/melvaro" ]] || fail "bin/melvaro missing or not executable"
# The content filter's lists and their credits, where the program looks.
for list in easylist.txt easyprivacy.txt urlhaus.txt urlhaus-LICENSE.md CREDITS.txt; do
  [[ -s "$root/share/melvaro/filters/$list" ]] || fail "filter list $list missing"
done
entry="$root/share/applications/$id.desktop"
[[ -f "$entry" ]] || fail "desktop entry missing"
desktop-file-validate "$entry" || fail "desktop entry does not validate"
grep -qx "Exec=melvaro" "$entry" || fail "Exec"
grep -qx "Icon=$id" "$entry" || fail "Icon"
grep -qx "StartupWMClass=melvaro" "$entry" || fail "StartupWMClass"
grep -qx "Categories=AudioVideo;Audio;Player;" "$entry" || fail "Categories"
metainfo="$root/share/metainfo/$id.metainfo.xml"
[[ -f "$metainfo" ]] || fail "metainfo missing"
appstreamcli validate --no-net "$metainfo" || fail "metainfo does not validate"
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [[ -f "$icon" ]] || fail "icon $size missing"
  [[ $(identify -format '%wx%h' "$icon") == "${size}x${size}" ]] || fail "icon $size has the wrong size"
done
echo "OK: $mode"
