#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
#   scripts/test.sh              the normal build, in build/
#   scripts/test.sh --sanitize   the whole suite again under the address and undefined-behaviour
#                                sanitizers, in build-asan/ (CI runs both)
#   scripts/test.sh --windows    the Windows programs' tests under Wine, in build-windows/
# Further arguments go to ctest (for example -L unit for the fast tests that need no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [ "${1:-}" = "--windows" ]; then
  shift
  scripts/build-windows.sh build-windows
  cd build-windows
  # Under a loaded machine Wine now and then fails to start a program or hangs in its start
  # (about once in a thousand starts here): such a test gets one more run; a real fault fails
  # twice.
  exec ctest --output-on-failure -j2 --timeout 120 --repeat until-pass:2 "$@"
fi
if [ "${1:-}" = "--sanitize" ]; then
  shift
  if [ ! -f build-asan/build.ninja ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOF_WERROR=ON -DOF_SANITIZE=ON \
      -DOF_BUILD_BENCH=OFF
  fi
  cmake --build build-asan
  cd build-asan
  # The toolkit keeps some allocations until exit on purpose; leaks are not what this run is for.
  export ASAN_OPTIONS=detect_leaks=0
  exec ctest --output-on-failure -j2 --timeout 600 "$@"
fi
scripts/build.sh
cd build
ctest --output-on-failure -j2 --timeout 600 "$@"
