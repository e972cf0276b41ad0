#!/usr/bin/env bash
# Installs what is missing, builds, packs the example shop into build/shop-order and opens it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh orderform orderform-tool
build/orderform-tool pack examples/shop.form -o build/shop-order
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No desktop to open the window on (DISPLAY is not set). Start build/shop-order from a"
  echo "desktop session, or try the form headless: build/orderform-tool run examples/shop.form --report"
  exit 1
fi
exec build/shop-order
