#!/usr/bin/env bash
# What an installed copy holds. "install": cmake --install into a scratch
# root; "deb": cpack's package, its control fields, what lintian says of it
# and its files unpacked into a scratch root (dpkg-deb -x, so an ordinary
# user runs it too). Either way the entry and the metainfo must validate.
set -euo pipefail
mode="$1" build="$2" fixtures="${3:-}"
id=example.melvaro.Music
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Any hint counts: desktop-file-validate exits 0 on them, but a hint such
# as two main categories lists the program twice in the menus.
validate_entry() {
  local said
  said=$(desktop-file-validate "$1" 2>&1) && [[ -z "$said" ]] || fail "desktop entry: ${said:-invalid}"
}

# The package that holds a library of this system, found through the
# loader's cache (ldconfig lives in /usr/sbin, off an ordinary user's PATH).
ldconfig_bin=$(PATH="$PATH:/usr/sbin:/sbin" command -v ldconfig) || fail "ldconfig not found"
loader_cache=$("$ldconfig_bin" -p)
owner_of() {
  local soname="$1" path candidate owner
  path=$(awk -v n="$soname" '!found && $1 == n && /x86-64/ {print $NF; found = 1}' <<<"$loader_cache")
  [[ -n "$path" ]] || fail "$soname not found on this system"
  for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr${path}"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) && [[ -n "$owner" ]] && break
  done
  [[ -n "$owner" ]] || fail "no package holds $path ($soname)"
  echo "$owner"
}

# Whether Depends names the package, or a name it provides: a library
# built against another's ABI is depended on by such a name (Debian 13's
# RE2 as libre2-11-absl20240722, provided by libre2-11).
depends_on() {
  local owner="$1" name
  grep -Fxq "$owner" <<<"$depended" && return 0
  for name in $(dpkg-query -W -f='${Provides}' "$owner" | tr ',' '\n' | awk '{print $1}'); do
    grep -Fxq "$name" <<<"$depended" && return 0
  done
  return 1
}

is_elf() { [[ $(head -c4 "$1" | od -An -tx1 | tr -d ' \n') == 7f454c46 ]]; }

if [[ "$mode" == install ]]; then
  cmake --install "$build" --prefix "$scratch/usr" >/dev/null
else
  (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null)
  deb=$(ls "$scratch"/out/melvaro_*.deb)
  [[ $(dpkg-deb -f "$deb" Package) == melvaro ]] || fail "package name"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  depended=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
  twice=$(sort <<<"$depended" | uniq -d | tr '\n' ' ')
  [[ -z "$twice" ]] || fail "Depends names more than once: $twice"
  for needed in libqt6webenginecore6-bin fonts-noto-cjk gstreamer1.0-plugins-base \
    gstreamer1.0-plugins-good gstreamer1.0-libav publicsuffix; do
    grep -Fxq "$needed" <<<"$depended" || fail "Depends lacks $needed"
  done
  # Named by the library, as each release names its package differently
  # (libcurl4 on Debian 12, libcurl4t64 on 13).
  for soname in libQt6WebEngineCore.so.6 libQt6Widgets.so.6 libQt6DBus.so.6 libcurl.so.4 \
    libpsl.so.5 libidn2.so.0; do
    owner=$(owner_of "$soname")
    depends_on "$owner" || fail "Depends lacks $owner ($soname)"
  done
  recommends=$(dpkg-deb -f "$deb" Recommends)
  grep -Fq "onboard | florence | matchbox-keyboard | xvkbd" <<<"$recommends" ||
    fail "Recommends lacks an on-screen keyboard: $recommends"
  # The package installs here: every entry of Depends is met by a package
  # of this release, at the version asked (this release has them all, as
  # scripts/install-deps.sh installs them).
  unmet=$(perl -MDpkg::Deps -e '
    my $facts = Dpkg::Deps::KnownFacts->new();
    open(my $q, "-|", "dpkg-query", "-W", "-f",
         "\${db:Status-Abbrev}\t\${Package}\t\${Version}\t\${Architecture}\t\${Multi-Arch}\t\${Provides}\n")
      or die;
    while (<$q>) {
      chomp;
      my ($status, $name, $version, $arch, $ma, $provides) = split /\t/;
      next unless $status =~ /^ii/;
      $facts->add_installed_package($name, $version, $arch, $ma || "no");
      next unless $provides;
      foreach my $p (deps_parse($provides, union => 1)->get_deps()) {
        $facts->add_provided_package($p->{package}, $p->{relation}, $p->{version}, $name);
      }
    }
    my $deps = deps_parse($ARGV[0]) or die "unparsable Depends\n";
    print join(", ", map { $_->output() } grep { !$_->get_evaluation($facts) } $deps->get_deps());
  ' "$depends")
  [[ -z "$unmet" ]] || fail "Depends not met on this system: $unmet"
  # Every library the programs in the package and the tools the program
  # writes and runs load comes from a package the package depends on.
  dpkg-deb -x "$deb" "$scratch/unpacked"
  binaries=()
  while IFS= read -r -d '' file; do
    is_elf "$file" && binaries+=("$file")
  done < <(find "$scratch/unpacked" -type f -print0)
  [[ ${#binaries[@]} -ge 2 ]] || fail "programs in the package: ${binaries[*]}"
  mapfile -t payloads <"$build/PackagePayloads.txt"
  [[ ${#payloads[@]} -eq 4 ]] || fail "payload list: ${payloads[*]}"
  binaries+=("${payloads[@]}")
  for binary in "${binaries[@]}"; do
    for soname in $(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}'); do
      owner=$(owner_of "$soname")
      depends_on "$owner" ||
        fail "$(basename "$binary") needs $soname from $owner, which Depends lacks"
    done
  done
  # The local player plays every format it is meant for with the decoders
  # of Depends alone.
  player=$(grep '/melvaro_payload_player$' "$build/PackagePayloads.txt") || fail "no player payload"
  bash "$(dirname "$0")/check-player-formats.sh" "$player" "$fixtures" "$depends"
  # Everything lives under /usr; nothing under the build tree.
  if dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$'; then
    fail "files outside /usr"
  fi
  # As a distribution would judge it. Errors and warnings fail; a tag that
  # does not apply is overridden in packaging/lintian-overrides, with why.
  command -v lintian >/dev/null || fail "lintian is missing (scripts/install-deps.sh)"
  lintian --no-cfg --display-info --fail-on error,warning "$deb" || fail "lintian: see above"
  for file in usr/share/doc/melvaro/changelog.gz usr/share/lintian/overrides/melvaro; do
    [[ -s "$scratch/unpacked/$file" ]] || fail "$file missing"
  done
  dpkg-deb -x "$deb" "$scratch"
fi

root="$scratch/usr"
[[ -x "$root/bin/melvaro" ]] || fail "bin/melvaro missing or not executable"
# The content filter's lists and their credits, where the program looks.
for list in easylist.txt easyprivacy.txt urlhaus.txt urlhaus-LICENSE.md CREDITS.txt; do
  [[ -s "$root/share/melvaro/filters/$list" ]] || fail "filter list $list missing"
done
# Each program's manual page, and the licences of what is installed.
for program in "$root"/bin/*; do
  page="$root/share/man/man1/$(basename "$program").1.gz"
  [[ -s "$page" ]] || fail "no manual page for $(basename "$program")"
  gzip -t "$page" || fail "$page is no gzip file"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/share/doc/melvaro/copyright" || fail "copyright file missing or not machine-readable"
entry="$root/share/applications/$id.desktop"
[[ -f "$entry" ]] || fail "desktop entry missing"
validate_entry "$entry"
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
