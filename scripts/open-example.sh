#!/usr/bin/env bash
# Installs what is missing, builds, packs the example shop both ways and opens it:
#   build/shop-order            the plain program, for this machine (needs Qt 6 installed)
#   build/shop-order-portable   the file to give customers: carries Qt, starts on any recent
#                               Linux desktop
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh orderform orderform-tool portable-runtime
build/orderform-tool pack examples/shop.form -o build/shop-order
build/orderform-tool pack --portable examples/shop.form -o build/shop-order-portable
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No desktop to open the window on (DISPLAY is not set). Start build/shop-order-portable from a"
  echo "desktop session, or try the form headless: build/orderform-tool run examples/shop.form --report"
  exit 1
fi
exec build/shop-order-portable
