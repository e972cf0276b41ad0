#!/usr/bin/env bash
# Makes (once) a minimal Debian 12 root that has what an X11 desktop without Qt has, and prints
# its path. Later calls print the cached root at once. The root is built beside its final place
# and renamed into it, so an interrupted build is started over rather than used half-made.
#   make_test_root.sh [CACHE_DIR]   default: /var/cache/orderform-test-root as root,
#                                   else ${XDG_CACHE_HOME:-~/.cache}/orderform-test-root
set -euo pipefail

if [ $# -ge 1 ]; then
  cache=$1
elif [ "$(id -u)" -eq 0 ]; then
  cache=/var/cache/orderform-test-root
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/orderform-test-root
fi
# Exactly the libraries a desktop brings without Qt; the portable file must carry the rest.
desktop_packages=libx11-6,libx11-xcb1,libxcb1,libxext6,libxrender1,libxkbcommon0,libfontconfig1,libfreetype6,libglib2.0-0,libdbus-1-3,libgl1,libegl1,fonts-dejavu-core
# Changing the package list makes a new root instead of reusing a different one.
stamp=$(printf '%s' "bookworm minbase $desktop_packages" | sha256sum | cut -c1-12)
root=$cache/bookworm-$stamp

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ -x "$root/bin/sh" ]; then
  echo "$root"
  exit 0
fi

command -v debootstrap >/dev/null || { echo "make_test_root: debootstrap is not installed" >&2; exit 1; }
# debootstrap needs root; the root it makes is only read afterwards.
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
partial=$cache/partial-$stamp
$sudo rm -rf "$partial"
started=$(date +%s)
echo "make_test_root: building $root with debootstrap (a few minutes, once per machine)" >&2
$sudo debootstrap --variant=minbase --include="$desktop_packages" bookworm "$partial" \
  "${DEBIAN_MIRROR:-http://deb.debian.org/debian}" >"$cache/debootstrap.log" 2>&1 || {
  echo "make_test_root: debootstrap failed; see $cache/debootstrap.log" >&2
  tail -n 20 "$cache/debootstrap.log" >&2
  exit 1
}
# Downloaded packages are not needed to run anything in the root.
$sudo rm -rf "$partial"/var/cache/apt/archives/*.deb
$sudo mv "$partial" "$root"
echo "make_test_root: built in $(($(date +%s) - started)) s" >&2
echo "$root"
