#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need,
# on Debian 12 and 13 alike (the names below exist in both).
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang
  # the checks of formatting and of habits (scripts/check-format.sh, check-tidy.sh)
  clang-format clang-tidy
  # the fuzzers: clang's libFuzzer and sanitizer runtimes (the clang the
  # release has, like clang above)
  libclang-rt-dev
  # Qt 6 and the embedded browser
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev libqt6webenginecore6-bin
  libqt6svg6 qt6-image-formats-plugins
  # Qt's own dialogs, menus and the web engine's pages in Chinese
  qt6-translations-l10n libuemf-dev
  # the bundled music player: Qt Multimedia and the GStreamer decoders and
  # audio output it plays through
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  # GStreamer's gst-launch-1.0, which encodes the player tests' sound files at build time
  gstreamer1.0-tools
  gstreamer1.0-alsa gstreamer1.0-pulseaudio
  # GStreamer's "bad" plugins, which most desktops have: their device
  # providers (Vulkan among them) start with every media player, so the
  # sanitizer run sees what users' machines run
  gstreamer1.0-plugins-bad
  # GStreamer's headers, for the sanitizer run's leak probe, which calls it
  libgstreamer1.0-dev
  # the on-screen keyboard the Home page starts
  onboard
  # HTTP client of the update check
  libcurl4-openssl-dev ca-certificates
  # metafile headers of the picture preview; JPEG headers for the decode budget;
  # PNG read by libpng directly and libtiff's messages routed (damaged files)
  libuemf-dev libjpeg62-turbo-dev libpng-dev libtiff-dev
  # the metafile drawing helper: EMF to SVG, the WMF player, Qt's SVG
  # renderer and the system call filter it locks itself down with
  libemf2svg-dev libwmf-dev qt6-svg-dev libseccomp-dev
  # EXIF thumbnails of camera photos in the picture preview
  libexif-dev
  # volume keys: XTest key injection and the PulseAudio/PipeWire client;
  # a pulseaudio daemon with a null sink and pactl for the volume tests
  libxcb1-dev libxcb-xtest0-dev libpulse-dev pulseaudio pulseaudio-utils
  # the browser the web benchmark compares against
  chromium
  # the content filter's lists (EasyList, EasyPrivacy, URLhaus), copied into
  # our own package at build time
  webext-ublock-origin-chromium
  # the content filter's hosts: internationalised names (libidn2) and sites
  # by the Public Suffix List (libpsl with Debian's list)
  libidn2-dev libpsl-dev publicsuffix
  # regular-expression filter rules: RE2, linear in the address it reads
  libre2-dev
  # fonts: CJK sans and serif, so no Chinese text renders as boxes
  fonts-noto-cjk fonts-noto-cjk-extra fontconfig
  # virtual display, window manager, tray host and screenshots for tests
  xvfb xauth openbox trayer x11-utils x11-apps xdotool imagemagick dbus-daemon
  # monitors of a virtual display (xrandr)
  x11-xserver-utils
  # a Wayland session for the tests: sway (headless, with its bar as a
  # StatusNotifierItem host), Xwayland, Qt's Wayland platform, screenshots,
  # and the client library of the tests' virtual pointer
  sway xwayland qt6-wayland grim libwayland-dev
  # the accessibility bus and a screen reader's view of it, for the tests
  # that read the program as a screen reader does
  at-spi2-core python3-pyatspi
  # a StatusNotifierItem watcher and host for the tray tests
  haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
  # desktop integration: the media-control bridge (D-Bus, web channel), the
  # checks of the desktop entry and metainfo, the Debian package, and the
  # tools the tests drive the media controls with
  qt6-webchannel-dev desktop-file-utils appstream dpkg-dev dbus-bin playerctl
  # the package's checks: lintian judges the package as a distribution
  # would, reading programs with file and manual pages with man-db
  file lintian man-db
  # picture generation for the built-in resources
  python3 python3-pil python3-numpy
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "All packages present."
  exit 0
fi
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
