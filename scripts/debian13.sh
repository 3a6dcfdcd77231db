#!/usr/bin/env bash
# The whole suite on Debian 13 (Qt 6.8, GCC 14) from a Debian 12 machine, as
# CI runs it: a Debian 13 root made with debootstrap, the project's packages
# installed in it, and a copy of the tree built and tested there by an
# ordinary user. Run as root.
#
#   bash scripts/debian13.sh                 make the root, then build and test in it
#   bash scripts/debian13.sh make ROOT       make a root (debootstrap, install-deps.sh, the user)
#   bash scripts/debian13.sh run ROOT CMD    run CMD in ROOT as the user, in its copy of the tree
#   bash scripts/debian13.sh sync ROOT       copy this tree into ROOT for the user
#   bash scripts/debian13.sh build ROOT      build the ci preset in ROOT's copy
#   bash scripts/debian13.sh suite ROOT      run the ci preset's suite there
#   bash scripts/debian13.sh asan ROOT       build the asan preset there and run its suite
#
# The root is entered in mount, network and PID namespaces of its own with
# pivot_root, not chroot: the kernel refuses a chrooted process new user
# namespaces, which the web engine's sandbox needs. The network namespace has
# only loopback, as the tests need, and keeps the host's D-Bus and X sockets out.
set -euo pipefail
cd "$(dirname "$0")/.."
tree="$(pwd -P)"
user=melvaro-ci
mirror="${MELVARO_DEBIAN_MIRROR:-http://deb.debian.org/debian}"

need_root() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "debian13.sh: must run as root (debootstrap and namespaces)" >&2
    exit 2
  fi
}

host_tools() {
  local missing=()
  for p in debootstrap util-linux iproute2 rsync; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# Runs "$@" as root inside ROOT with the network (package installs only).
in_root_online() {
  local root="$1"
  shift
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  unshare --mount --pid --fork -- bash -c '
    root="$1"; shift
    mount --make-rprivate /
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t sysfs sysfs "$root/sys"
    exec chroot "$root" "$@"' _ "$root" "$@"
}

make_root() {
  local root="$1"
  need_root
  host_tools
  rm -rf "$root"
  mkdir -p "$(dirname "$root")"
  debootstrap --variant=minbase --include=ca-certificates trixie "$root" "$mirror"
  cp scripts/install-deps.sh "$root/tmp/install-deps.sh"
  in_root_online "$root" bash /tmp/install-deps.sh
  in_root_online "$root" bash -c "id -u $user >/dev/null 2>&1 || useradd --create-home --shell /bin/bash $user"
}

sync_tree() {
  local root="$1" home
  need_root
  home="$root/home/$user"
  mkdir -p "$home/melvaro"
  # The user's own build trees in the root stay; everything else follows this tree.
  rsync -a --delete --exclude=/build/ "$tree/" "$home/melvaro/"
  chroot "$root" chown -R "$user:" "/home/$user"
}

# Enters ROOT: its own mounts, loopback-only network and PID namespace, the
# root made the namespace's / with pivot_root, then CMD as the ordinary user
# in the copy of the tree, with a plain environment.
run_in_root() {
  local root="$1"
  shift
  need_root
  unshare --mount --net --pid --fork -- bash -c '
    set -euo pipefail
    root="$1" user="$2"; shift 2
    mount --make-rprivate /
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t sysfs sysfs "$root/sys"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mount -t tmpfs -o mode=755 tmpfs "$root/run"
    ip link set lo up
    cd "$root"
    mkdir -p .host
    pivot_root . .host
    umount -l /.host
    cd /
    exec runuser -u "$user" -- env -i HOME="/home/$user" USER="$user" LOGNAME="$user" \
      PATH=/usr/local/bin:/usr/bin:/bin CI="${CI:-}" TERM="${TERM:-dumb}" \
      bash -c "cd ~/melvaro && $*"' _ "$root" "$user" "$@"
}

build_command='cmake --preset ci && cmake --build --preset ci -j "$(nproc)"'
suite_command='ctest --preset ci -j 2'
command="${1:-test}"
case "$command" in
  make) make_root "${2:?root folder}" ;;
  sync) sync_tree "${2:?root folder}" ;;
  run)
    root="${2:?root folder}"
    shift 2
    run_in_root "$root" "$@"
    ;;
  build) run_in_root "${2:?root folder}" "$build_command" ;;
  suite) run_in_root "${2:?root folder}" "$suite_command" ;;
  asan)
    run_in_root "${2:?root folder}" \
      'cmake --preset asan && cmake --build --preset asan -j "$(nproc)" && ctest --preset asan -j 2'
    ;;
  test)
    need_root
    root="$tree/build/debian13/root"
    started=$SECONDS
    make_root "$root"
    echo "Debian 13 root ready in $((SECONDS - started)) s"
    sync_tree "$root"
    run_in_root "$root" "$build_command"
    run_in_root "$root" "$suite_command"
    echo "Debian 13 suite done in $((SECONDS - started)) s"
    ;;
  *)
    echo "usage: debian13.sh [test | make ROOT | sync ROOT | build ROOT | suite ROOT | asan ROOT | run ROOT CMD]" >&2
    exit 2
    ;;
esac
