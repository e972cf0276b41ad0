#!/usr/bin/env bash
# Builds the Windows programs (64-bit, static: no DLLs beyond Windows' own) into BUILD_DIR
# (default build-windows/) with Debian's mingw-w64 cross compiler.
#   scripts/build-windows.sh [BUILD_DIR] [TARGET...]
# Installs what is missing, then builds libsodium, libcrypto and libssl for Windows from Debian's
# source packages once per machine, into a cache keyed by their versions
# (OF_WINDOWS_CACHE, default /var/cache/orderform-windows), and makes a Wine prefix there for the
# tests. A second run rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-windows}
[ $# -gt 0 ] && shift

SODIUM_VERSION=1.0.18-1+deb12u1
OPENSSL_VERSION=3.0.20-1~deb12u2      # bookworm's own; the security suite's source is not served
CACHE=${OF_WINDOWS_CACHE:-/var/cache/orderform-windows}
DEPS=$CACHE/x86_64-libsodium-$SODIUM_VERSION-openssl-$OPENSSL_VERSION
MIRROR=${OF_DEBIAN_MIRROR:-http://deb.debian.org/debian}
TRIPLE=x86_64-w64-mingw32

scripts/install-deps.sh --windows

mkdir -p "$CACHE"
# One builder at a time per machine; the others wait and then find the cache filled.
exec 9>"$CACHE/.lock"
flock 9

build_libraries() {
  local work
  work=$(mktemp -d "$CACHE/build.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # The source index lives in a private folder, so the machine's apt sources and lists stay as
  # they were: no deb-src entry is added anywhere.
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $MIRROR bookworm main" \
    > "$work/apt/sources.list"
  local apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=-
                  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
                  -o APT::Get::List-Cleanup=0 -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" update -qq
  (cd "$work" && apt-get "${apt_opts[@]}" source -qq --only-source \
      "libsodium=$SODIUM_VERSION" "openssl=$OPENSSL_VERSION")
  local stage="$work/stage"
  (cd "$work"/libsodium-1.0.18 && ./autogen.sh -s > /dev/null 2>&1 &&
    ./configure -q --host=$TRIPLE --disable-shared --enable-static --prefix="$stage" \
      CC=$TRIPLE-gcc-posix &&
    make -j2 -s && make -s install)
  (cd "$work"/openssl-3.0.20 &&
    ./Configure mingw64 no-shared no-tests no-module --cross-compile-prefix=$TRIPLE- \
      --prefix="$stage" --libdir=lib > /dev/null &&
    make -j2 -s build_generated && make -j2 -s libcrypto.a libssl.a &&
    mkdir -p "$stage/include" "$stage/lib" &&
    cp -r include/openssl "$stage/include/" && cp libcrypto.a libssl.a "$stage/lib/")
  rm -rf "$DEPS"
  mv "$stage" "$DEPS"
  rm -rf "$work"
  trap - EXIT
}

if [ ! -f "$DEPS/lib/libcrypto.a" ] || [ ! -f "$DEPS/lib/libssl.a" ] || [ ! -f "$DEPS/lib/libsodium.a" ]; then
  echo "Building libsodium $SODIUM_VERSION and OpenSSL $OPENSSL_VERSION for Windows into $DEPS"
  build_libraries
fi

# The tests run under Wine in a prefix made once per machine and Wine version.
WINE_VERSION=$(dpkg-query -W -f='${Version}' wine64)
export WINEPREFIX=$CACHE/wine-$WINE_VERSION
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  DISPLAY= wine wineboot --init
  wineserver --wait
fi
flock -u 9
# One Wine server for the build's test discovery and the test run that follows: a program started
# just as the last one's server shuts down can fail to start. It ends a minute after its last use.
wineserver -p 60 2>/dev/null || true  # one running already serves as well

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOF_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DOF_WINDOWS_DEPS="$DEPS" \
    -DOF_WINEPREFIX="$WINEPREFIX" -DOF_BUILD_BENCH=OFF
fi
if [ $# -gt 0 ]; then
  cmake --build "$BUILD_DIR" --target "$@"
else
  cmake --build "$BUILD_DIR"
fi
