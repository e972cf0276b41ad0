#!/usr/bin/env bash
# Configures build/ once, then builds the given targets (everything when none is given).
# A second run only rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache, where installed, makes rebuilds in other checkouts of the tree cheap.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOF_WERROR=ON "${launcher[@]}"
fi
if [ $# -gt 0 ]; then
  cmake --build build --target "$@"
else
  cmake --build build
fi
